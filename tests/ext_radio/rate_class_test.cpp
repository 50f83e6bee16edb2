// Bandwidth classes and the attached radio's rate table: every class
// splits into a bandwidth and a punctured mode that give it back, pairs
// without a class fall to the unpunctured class, and every EHT row of the
// 604-row table carries the rate 802.11be gives its (multi-)RU, MCS,
// streams and guard interval, computed here from the standard's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "core/err/err_kvi_client.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "tests/platform/plat_test_util.h"

namespace ext_rate_class {

using plat_test::arm_exit_record;

/* 802.11be: the width in MHz of a bandwidth index and of a punctured mode. */
constexpr uint32_t k_bw_mhz[BW_CNT] = {20, 40, 80, 160, 320};
constexpr uint32_t k_punct_mhz[WAL_PUNCT_MODE_CNT] = {0, 20, 40, 80, 120};

/* Data subcarriers of the (multi-)RU that covers the occupied width: one
 * 996-tone RU (980 data) per 80 MHz, then a 484-tone (468) and a 242-tone
 * (234) RU for what is left (802.11be Table 36-5 ff.). */
uint32_t n_sd_of_width(uint32_t mhz)
{
    uint32_t n = (mhz / 80) * 980;
    mhz %= 80;
    if (mhz >= 40) {
        n += 468;
        mhz -= 40;
    }
    if (mhz >= 20)
        n += 234;
    return n;
}

/* EHT MCS 0-13: bits per subcarrier and the coding rate. */
struct mcs_mod {
    uint32_t bits, num, den;
};
constexpr mcs_mod k_mcs[14] = {{1, 1, 2},
                               {2, 1, 2},
                               {2, 3, 4},
                               {4, 1, 2},
                               {4, 3, 4},
                               {6, 2, 3},
                               {6, 3, 4},
                               {6, 5, 6},
                               {8, 3, 4},
                               {8, 5, 6},
                               {10, 3, 4},
                               {10, 5, 6},
                               {12, 3, 4},
                               {12, 5, 6}};
/* Symbol time in tenths of a µs (12.8 µs + GI) by GI code; EHT lacks 0.4 µs. */
constexpr uint32_t k_sym_tenths[WAL_RATE_GI_CNT] = {136, 0, 144, 160};

TEST(ExtBwClass, EveryClassSplitsAndComesBack)
{
    std::set<std::pair<uint32_t, uint32_t>> seen;
    uint32_t prev_bw = 0;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        uint32_t bw = 99, punct = 99;
        wal_rate_bw_class_split(c, &bw, &punct);
        EXPECT_EQ(bw, wal_rate_bw_class_to_bw(c)) << c;
        EXPECT_EQ(punct, wal_rate_bw_class_to_punct(c)) << c;
        ASSERT_LT(bw, BW_CNT) << c;
        ASSERT_LT(punct, WAL_PUNCT_MODE_CNT) << c;
        EXPECT_EQ(wal_rate_bw_class_get(bw, punct), c) << c;
        EXPECT_TRUE(seen.insert({bw, punct}).second) << "class " << c << " repeats a pair";
        EXPECT_GE(bw, prev_bw) << "classes rise with the bandwidth";
        prev_bw = bw;
        /* The puncture leaves at least one 20 MHz subchannel beyond the
         * next smaller bandwidth, and only 80 MHz and wider puncture. */
        EXPECT_LT(k_punct_mhz[punct], k_bw_mhz[bw] / 2) << c;
        if (punct != 0)
            EXPECT_GE(bw, WAL_RATE_BW_80) << c;
        /* The class's EHT mode holds 32 rows of its class. */
        const uint32_t mode = wal_rate_eht_mode_get(bw, punct);
        ASSERT_LT(mode, RATE_MODE_CNT);
        const uint32_t first = wal_rate_mode_first_rix(mode);
        EXPECT_EQ(wal_rate_table_ext.rows[first].table_class, mode);
        EXPECT_EQ(wal_rate_table_ext.rows[first + WAL_RATE_EXT_EHT_ROWS - 1].table_class, mode);
    }
    EXPECT_EQ(seen.size(), BW_CLASS_CNT);
}

TEST(ExtBwClass, PairsWithoutAClassAndOutsideValues)
{
    struct row {
        const char *name;
        uint32_t bw, punct, want;
    };
    const row rows[] = {
        {"80 MHz, 40 punctured", WAL_RATE_BW_80, WAL_PUNCT_40, wal_rate_bw_class_full(WAL_RATE_BW_80)},
        {"80 MHz, mode 7", WAL_RATE_BW_80, 7, wal_rate_bw_class_full(WAL_RATE_BW_80)},
        {"160 MHz, 80 punctured", WAL_RATE_BW_160, WAL_PUNCT_80, wal_rate_bw_class_full(WAL_RATE_BW_160)},
        {"320 MHz, 20 punctured", WAL_RATE_BW_320, WAL_PUNCT_20, wal_rate_bw_class_full(WAL_RATE_BW_320)},
        {"20 MHz, punctured", WAL_RATE_BW_20, WAL_PUNCT_20, wal_rate_bw_class_full(WAL_RATE_BW_20)},
        {"40 MHz, punctured", WAL_RATE_BW_40, WAL_PUNCT_120, wal_rate_bw_class_full(WAL_RATE_BW_40)},
        {"bandwidth 5", 5, 0, WAL_BW_CLASS_NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(wal_rate_bw_class_get(r.bw, r.punct), r.want);
        if (r.want < BW_CLASS_CNT)
            EXPECT_EQ(wal_rate_bw_class_to_punct(r.want), 0u);
    }
    /* The telling pairs. */
    EXPECT_EQ(wal_rate_bw_class_get(2, 2), 3u);
    EXPECT_EQ(wal_rate_bw_class_get(4, 1), 10u);
    EXPECT_EQ(wal_rate_bw_class_to_bw(3), 2u);
    EXPECT_EQ(wal_rate_bw_class_to_punct(2), 1u);
    /* Classes from outside: no read past the tables. */
    EXPECT_EQ(wal_rate_bw_class_to_punct(11), 0u);
    EXPECT_EQ(wal_rate_bw_class_to_punct(0xFFFFFFFFu), 0u);
    EXPECT_EQ(wal_rate_eht_mode_get(5, 0), WAL_RATE_MODE_NONE);
    EXPECT_EQ(wal_rate_mode_first_rix(WAL_RATE_MODE_NONE), WAL_RATE_EXT_TABLE_SIZE);
}

TEST(ExtRateMode, ModesSymbolTimesAndFlags)
{
    /* VHT and HE have no mode at 320 MHz; a lookup there finds nothing. */
    for (uint32_t p : {WAL_RATE_PREAMBLE_VHT, WAL_RATE_PREAMBLE_HE}) {
        EXPECT_EQ(wal_rate_mode_get(wal_rc_make(p, 0, 0), WAL_RATE_BW_320, 0), WAL_RATE_MODE_NONE) << p;
        EXPECT_EQ(wal_rate_lookup_by_bw(wal_rc_make(p, 0, 0), WAL_RATE_BW_320, 0), WAL_RATE_NONE) << p;
    }
    /* Preambles 6 and 7 have no rows. */
    EXPECT_EQ(wal_rate_lookup_by_bw(6u << WAL_RC_PREAMBLE_SHIFT, 0, 0), WAL_RATE_NONE);
    EXPECT_EQ(wal_rate_lookup_by_bw(7u << WAL_RC_PREAMBLE_SHIFT, 0, 0), WAL_RATE_NONE);

    /* Every EHT mode: 16 µs at GI 3.2, 14.4 at 1.6, 13.6 otherwise; past
     * the last mode the legacy 4 µs. */
    const uint32_t gi3 = WAL_RATE_GI_3_2 << WAL_RC_FLAG_GI_SHIFT, gi2 = WAL_RATE_GI_1_6 << WAL_RC_FLAG_GI_SHIFT;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        const uint32_t m = wal_rate_eht_mode_get(wal_rate_bw_class_to_bw(c), wal_rate_bw_class_to_punct(c));
        EXPECT_EQ(wal_rate_mode_symbol_ns(m, gi3), 16000u) << c;
        EXPECT_EQ(wal_rate_mode_symbol_ns(m, gi2), 14400u) << c;
        EXPECT_EQ(wal_rate_mode_symbol_ns(m, 0), 13600u) << c;
    }
    for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++)
        EXPECT_EQ(wal_rate_mode_symbol_ns(RATE_MODE_CNT, gi << WAL_RC_FLAG_GI_SHIFT), 4000u);

    /* The flags bits of every row name its bandwidth and punctured mode;
     * the last row is valid, the one after it is not. */
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        uint32_t bw, punct;
        wal_rate_bw_class_split(c, &bw, &punct);
        const uint16_t rix = wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 13), bw, punct);
        const uint32_t f = wal_rate_preamble_tbl(&wal_rate_table_ext, rix);
        EXPECT_EQ(wal_rc_flags_bw(f), bw) << c;
        EXPECT_EQ(wal_rc_flags_punct(f), punct) << c;
    }
    EXPECT_EQ(wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 13), 4, 0), WAL_RATE_EXT_LAST_RIX);
    EXPECT_NE(wal_rate_preamble_tbl(&wal_rate_table_ext, WAL_RATE_EXT_LAST_RIX), 0u);
    EXPECT_EQ(wal_rate_preamble_tbl(&wal_rate_table_ext, WAL_RATE_EXT_TABLE_SIZE), 0u);

    /* A flags writer replaces bits 21-26 and nothing else. */
    const uint32_t f = wal_rc_flags_set_bw_punct(0xFFFFFFFFu, WAL_RATE_BW_160, WAL_PUNCT_20);
    EXPECT_EQ(f | WAL_RC_FLAG_BW_PUNCT_BITS, 0xFFFFFFFFu);
    EXPECT_EQ(wal_rc_flags_bw(f), WAL_RATE_BW_160);
    EXPECT_EQ(wal_rc_flags_punct(f), WAL_PUNCT_20);
}

TEST(ExtRateTable, EhtRowsFollowTheStandard)
{
    ASSERT_EQ(wal_rate_table_ext.n_rows, WAL_RATE_EXT_TABLE_SIZE);
    /* The rows below EHT are the integrated table's. */
    for (uint32_t rix = 0; rix < EHT_20_RATE_TABLE_INDEX; rix++)
        ASSERT_EQ(0, std::memcmp(&wal_rate_table_ext.rows[rix], &wal_rate_table.rows[rix], sizeof(wal_rate_row)))
            << rix;
    uint32_t rows_seen = 0;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        uint32_t bw, punct;
        wal_rate_bw_class_split(c, &bw, &punct);
        const uint32_t nsd = n_sd_of_width(k_bw_mhz[bw] - k_punct_mhz[punct]);
        for (uint32_t nss = 1; nss <= 2; nss++) {
            for (uint32_t mcs = 0; mcs < 16; mcs++) {
                const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, nss - 1, mcs);
                const uint16_t rix = wal_rate_lookup_by_bw(code, bw, punct);
                SCOPED_TRACE("class " + std::to_string(c) + " nss " + std::to_string(nss) + " mcs " +
                             std::to_string(mcs) + " rix " + std::to_string(rix));
                ASSERT_LE(rix, WAL_RATE_EXT_LAST_RIX);
                const wal_rate_row &r = wal_rate_table_ext.rows[rix];
                EXPECT_EQ(r.rate_code, code);
                EXPECT_EQ(r.table_class, wal_rate_eht_mode_get(bw, punct));
                rows_seen++;
                /* MCS 15 is BPSK-DCM (half the MCS 0 subcarriers), MCS 14
                 * its duplicate (a quarter). */
                const uint32_t bits12 = mcs < 14 ? 12 * nsd * k_mcs[mcs].bits * k_mcs[mcs].num / k_mcs[mcs].den
                                                 : 12 * nsd / (mcs == 15 ? 4 : 8);
                EXPECT_EQ(r.n_dbps, bits12 * nss / 12);
                for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++) {
                    if (k_sym_tenths[gi] == 0) {
                        EXPECT_EQ(r.kbps[gi], 0u);
                        continue;
                    }
                    const double kbps = bits12 * nss / 12.0 * 10000.0 / k_sym_tenths[gi];
                    EXPECT_NEAR(static_cast<double>(r.kbps[gi]), kbps, 100.0) << "GI " << gi;
                }
            }
        }
    }
    EXPECT_EQ(rows_seen, WAL_RATE_EXT_TABLE_SIZE - EHT_20_RATE_TABLE_INDEX);
    /* 80 MHz 1 SS MCS 13 at 0.8 µs: 720.6 Mbit/s; the 484+242-tone MRU of
     * class 2 (702 data subcarriers): 516.2 Mbit/s. */
    const uint16_t mcs13 = wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 13);
    EXPECT_EQ(wal_rate_table_ext.rows[wal_rate_lookup_by_bw(mcs13, 2, 0)].kbps[0], 720600u);
    EXPECT_EQ(wal_rate_table_ext.rows[wal_rate_lookup_by_bw(mcs13, 2, 1)].kbps[0], 516200u);
    /* Each EHT mode opens with MCS 14 of one stream and closes with MCS 13
     * of two. */
    for (uint32_t m = WAL_RATE_MODE_EHT_FIRST; m < RATE_MODE_CNT; m++) {
        const uint32_t first = wal_rate_mode_first_rix(m);
        EXPECT_EQ(wal_rate_table_ext.rows[first].rate_code, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 14)) << m;
        EXPECT_EQ(wal_rate_table_ext.rows[first + 31].rate_code, wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 13)) << m;
    }
}

TEST(ExtRateLookup, CodesOutsideTheRowsAndOutsideBandwidths)
{
    struct row {
        const char *name;
        uint16_t code;
        uint32_t bw, punct;
    };
    const row rows[] = {
        {"EHT three streams", wal_rc_make(WAL_RATE_PREAMBLE_EHT, 2, 0), 2, 1},
        {"HE MCS 14", wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 14), 1, 0},
        {"VHT MCS 12", wal_rc_make(WAL_RATE_PREAMBLE_VHT, 0, 12), 2, 0},
        {"HT MCS 8", wal_rc_make(WAL_RATE_PREAMBLE_HT, 1, 8), 1, 0},
        {"OFDM MCS 8", wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 8), 0, 0},
        {"CCK MCS 8", wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 8), 0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(wal_rate_lookup_by_bw(r.code, r.bw, r.punct), WAL_RATE_NONE) << r.name;
    /* A bandwidth from outside is checked before the lookup. */
    EXPECT_EQ(wal_rate_lookup_checked(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 0), 5, 0), WAL_RATE_NONE);
    EXPECT_EQ(wal_rate_lookup_checked(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 0), 0xFFFFFFFFu, 0), WAL_RATE_NONE);
    EXPECT_EQ(wal_rate_lookup_checked(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 0), 3, 1),
              wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 0), 3, 1));
    /* CCK's short-preamble flag finds the same row; punctured mode 0 is
     * the unpunctured lookup. */
    EXPECT_EQ(wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 5), 0, 0),
              wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 1), 0, 0));
    EXPECT_EQ(wal_rate_lookup_unpunctured(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 3), 3),
              wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 3), 3, 0));
}

TEST(ExtRateLookupDeathTest, BandwidthPast320MhzStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            wal_rate_lookup_by_bw(0x500, BW_CNT, 0);
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion width < BW_CNT failed> file=<wal_rate_ext>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

}  // namespace ext_rate_class
