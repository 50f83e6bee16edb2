// The EHT receive rate of the attached radio: the punctured mode of a
// PPDU from its occupied subchannels, the rate of its bandwidth class's
// row at its guard interval, the pdev's counters by mode, and signalling
// from the air that counts nothing (an impossible punctured count) or
// falls to mode 0.
#include <gtest/gtest.h>

#include <string>

#include "ext_radio/wal/wal_rx_punct_ext.h"
#include "tests/support/log_records.h"

namespace ext_rx_punct {

constexpr const char *k_err_fmt = "RX punctured count invalid: err %d count %d bw %d";

/* A rate-info word: the bitmap field and the GI code. */
uint16_t rate_info(uint32_t field, uint32_t gi = 0)
{
    return static_cast<uint16_t>(field << WAL_RX_RATE_INFO_SUBCHAN_SHIFT | gi << WAL_RX_RATE_INFO_GI_SHIFT);
}

struct RxPunct : ::testing::Test {
    void SetUp() override { wal_rx_punct_stats_forget(); }
    void TearDown() override { wal_rx_punct_stats_forget(); }
};

TEST_F(RxPunct, PpduLandsOnItsClassRowAndIsCountedByMode)
{
    struct row {
        const char *name;
        uint16_t info;
        uint16_t bitmap;
        uint8_t bw;
        uint32_t want_mode; /* the mode counted and looked up */
    };
    const row rows[] = {
        {"160 MHz, 7 of 8 occupied", rate_info(1), 0x00FE, WAL_RATE_BW_160, WAL_PUNCT_20},
        {"80 MHz, all 4 occupied", rate_info(1), 0x000F, WAL_RATE_BW_80, WAL_PUNCT_NONE},
        {"80 MHz, 3 of 4", rate_info(1, 2), 0x000D, WAL_RATE_BW_80, WAL_PUNCT_20},
        {"160 MHz, 6 of 8", rate_info(1, 3), 0x00F3, WAL_RATE_BW_160, WAL_PUNCT_40},
        {"320 MHz, 12 of 16", rate_info(1), 0xFF0F, WAL_RATE_BW_320, WAL_PUNCT_80},
        {"320 MHz, 10 of 16", rate_info(1), 0xFFC0, WAL_RATE_BW_320, WAL_PUNCT_120},
        {"320 MHz, 14 of 16", rate_info(1), 0xFFFC, WAL_RATE_BW_320, WAL_PUNCT_40},
        {"field 0", rate_info(0), 0x00FE, WAL_RATE_BW_160, WAL_PUNCT_NONE},
        {"field 2", rate_info(2), 0x00FE, WAL_RATE_BW_160, WAL_PUNCT_NONE},
        {"field 3", rate_info(3), 0x00FE, WAL_RATE_BW_160, WAL_PUNCT_NONE},
        {"empty bitmap", rate_info(1), 0x0000, WAL_RATE_BW_160, WAL_PUNCT_NONE},
        {"40 MHz", rate_info(1), 0x0001, WAL_RATE_BW_40, WAL_PUNCT_NONE},
        {"more occupied than 80 MHz has", rate_info(1), 0x001F, WAL_RATE_BW_80, WAL_PUNCT_NONE},
    };
    uint32_t counted[WAL_PUNCT_MODE_CNT] = {};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_rx_rate_rec rec{};
        rec.rate_info = r.info;
        rec.subchan_bitmap = r.bitmap;
        rec.bw = r.bw;
        rec.mcs = 9;
        rec.nss = 1;
        wal_rc_rx_rate_decode_eht(0, &rec);
        counted[r.want_mode]++;
        EXPECT_EQ(rec.punct_mode, r.want_mode);
        const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 9);
        ASSERT_EQ(rec.rix, wal_rate_lookup_by_bw(code, r.bw, r.want_mode));
        const wal_rate_row &row = wal_rate_table_ext.rows[rec.rix];
        EXPECT_EQ(row.table_class, wal_rate_eht_mode_get(r.bw, r.want_mode));
        EXPECT_EQ(rec.rate_kbps, row.kbps[r.info >> WAL_RX_RATE_INFO_GI_SHIFT & 3u]);
        EXPECT_EQ(rec.rate_code, code);
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            EXPECT_EQ(wal_rx_punct_stats_get(0)->by_mode[m], counted[m]) << "mode " << m;
    }
    /* The other pdev counted nothing. */
    for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
        EXPECT_EQ(wal_rx_punct_stats_get(1)->by_mode[m], 0u);
    /* 160 MHz with 7 occupied is the class-5 row; 80 MHz full the class 3. */
    EXPECT_EQ(wal_rate_bw_class_get(WAL_RATE_BW_160, WAL_PUNCT_20), 5u);
    EXPECT_EQ(wal_rate_bw_class_get(WAL_RATE_BW_80, WAL_PUNCT_NONE), 3u);
}

TEST_F(RxPunct, CountOfNoModeLogsKeepsTheRateAndCountsNothing)
{
    struct row {
        const char *name;
        uint16_t bitmap;
        uint8_t bw;
        uint32_t count;
    };
    const row rows[] = {
        {"320 MHz, 13 occupied", 0x1FFF, WAL_RATE_BW_320, 3},
        {"320 MHz, 11 occupied", 0x07FF, WAL_RATE_BW_320, 5},
        {"320 MHz, 1 occupied", 0x0001, WAL_RATE_BW_320, 15},
        {"160 MHz, 5 occupied", 0x001F, WAL_RATE_BW_160, 3},
        {"80 MHz, 1 occupied", 0x0001, WAL_RATE_BW_80, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t seq = log_records::mark();
        wal_rx_rate_rec rec{};
        rec.rate_info = rate_info(1);
        rec.subchan_bitmap = r.bitmap;
        rec.bw = r.bw;
        rec.mcs = 3;
        rec.rix = 0x1234;
        rec.rate_code = 0x0ABC;
        rec.rate_kbps = 777;
        rec.punct_mode = 2;
        wal_rc_rx_rate_decode_eht(1, &rec);
        EXPECT_EQ(rec.rix, 0x1234u);
        EXPECT_EQ(rec.rate_code, 0x0ABCu);
        EXPECT_EQ(rec.rate_kbps, 777u);
        EXPECT_EQ(rec.punct_mode, 2u);
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            EXPECT_EQ(wal_rx_punct_stats_get(1)->by_mode[m], 0u) << "mode " << m;
        /* The decode and the statistics each log the value 5. */
        const auto logs = log_records::of(seq, k_err_fmt);
        ASSERT_EQ(logs.size(), 2u);
        for (const auto &l : logs) {
            ASSERT_EQ(l.size(), 3u);
            EXPECT_EQ(l[0], WAL_RX_PUNCT_ERR_VALUE);
            EXPECT_EQ(l[1], r.count);
            EXPECT_EQ(l[2], r.bw);
        }
    }
}

TEST_F(RxPunct, BandwidthAndPdevFromOutside)
{
    /* A SIG bandwidth above 320 MHz gives no rate and never the lookup's
     * assertion; it counts under mode 0. */
    for (uint8_t bw : {5, 7, 255}) {
        wal_rx_rate_rec rec{};
        rec.rate_info = rate_info(1);
        rec.subchan_bitmap = 0x00FE;
        rec.bw = bw;
        wal_rc_rx_rate_decode_eht(2, &rec);
        EXPECT_EQ(rec.rix, WAL_RATE_NONE) << +bw;
        EXPECT_EQ(rec.rate_kbps, 0u) << +bw;
    }
    EXPECT_EQ(wal_rx_punct_stats_get(2)->by_mode[WAL_PUNCT_NONE], 3u);
    /* An MCS from the air past the rows gives no rate. */
    wal_rx_rate_rec rec{};
    rec.bw = WAL_RATE_BW_80;
    rec.mcs = 31;
    wal_rc_rx_rate_decode_eht(0, &rec);
    EXPECT_EQ(rec.rix, WAL_RATE_NONE);
    /* A pdev without counters counts nothing and reads nothing. */
    wal_rc_rx_rate_decode_eht(WAL_RX_PUNCT_PDEVS, &rec);
    EXPECT_EQ(wal_rx_punct_stats_get(WAL_RX_PUNCT_PDEVS), nullptr);
    wal_rc_rx_rate_decode_eht(0, nullptr);
}

}  // namespace ext_rx_punct
