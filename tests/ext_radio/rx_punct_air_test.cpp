// Punctured EHT PPDUs from the air to the attached radio's receive decode:
// the U-SIG punctured-channel indication of a frame's radiotap header, the
// occupied-subchannel bitmap and rate-info field the model's status writer
// puts into the uplink common information, the decode's rate from the row
// of the PPDU's bandwidth class and the pdev's counters by punctured mode;
// signalling the model or the air gets wrong falls to mode 0 or counts
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ext_radio/wal/wal_rx_punct_ext.h"
#include "ext_radio/whal/whal_subchan_ext.h"
#include "hostlink/air_radiotap.h"
#include "hw/hw_rx_status.h"
#include "tests/support/log_records.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"

namespace ext_rx_punct_air {

using bytes = std::vector<uint8_t>;
using hw_rx_status::tlv;

void put16(bytes &b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(bytes &b, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/* A radiotap header as a capture of an EHT SU frame has it: only the TLV
 * present bit, then U-SIG (type 33: common with PHY version EHT, the
 * bandwidth and its known bit; value with PPDU type SU in B6-B7 of U-SIG-2
 * and the punctured-channel indication in B9-B13; their mask) and EHT
 * (type 34: the GI, one user field with MCS and streams). */
bytes eht_su_radiotap(uint32_t bw, uint32_t punct, uint32_t mcs, uint32_t nss, uint32_t rt_gi, uint32_t ppdu_type = 1)
{
    bytes b = {0, 0, 0, 0};
    put32(b, 1u << 28);
    put16(b, 33);
    put16(b, 12);
    put32(b, 0x1u | 0x2u | 0x4u | bw << 15);
    put32(b, ppdu_type << 6 | punct << 9 | 1u << 5 | 1u << 8 | 1u << 14);
    put32(b, 0xC0u | 0x3E00u);
    put16(b, 34);
    put16(b, 44);
    const uint32_t e[11] = {0x4u, rt_gi << 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x2u | 0x10u | mcs << 21 | nss << 25};
    for (uint32_t w : e)
        put32(b, w);
    b[2] = static_cast<uint8_t>(b.size());
    b[3] = static_cast<uint8_t>(b.size() >> 8);
    return b;
}

struct RxPunctAir : ::testing::Test {
    void SetUp() override
    {
        saved_hook = wal_rx_eht_rate_hook;
        saved_param_get = wal_pdev_get_param_build;
        ext_wal_hooks_install();
        wal_rx_punct_stats_forget();
        pdev.mac_id = 0;
    }
    void TearDown() override
    {
        wal_rx_eht_rate_hook = saved_hook;
        wal_pdev_get_param_build = saved_param_get;
        wal_rx_punct_stats_forget();
    }
    /* Decodes one PPDU of tlvs as the status walk hands it over: the
     * user-information entries in the record, the buffer for the rest. */
    void run(const std::vector<tlv> &tlvs)
    {
        rec = wal_rx_ppdu_status{};
        buf = hw_rx_status::layout(tlvs);
        ASSERT_FALSE(buf.empty());
        buf.resize(WAL_RX_STAT_BUF_LEN, 0);
        for (const tlv &t : tlvs)
            if (t.tag == hw_rx_status::TAG_UL_USER && rec.n310 < 4) {
                const uint64_t h = hw_rx_status::header(t.tag, static_cast<uint32_t>(t.payload.size()), t.user);
                for (uint32_t i = 0; i < 8; i++)
                    rec.c310[rec.n310][i] = static_cast<uint8_t>(h >> (8 * i));
                memcpy(rec.c310[rec.n310] + 8, t.payload.data(), 32);
                rec.n310++;
            }
        rec.tlv_buf = buf.data();
        wal_rc_rx_rate_decode(&pdev, rec.users, &rec);
    }
    static uint32_t counted(uint32_t mode) { return wal_rx_punct_stats_get(0)->by_mode[mode]; }

    wal_rx_eht_rate_fn saved_hook = nullptr;
    uint32_t (*saved_param_get)(wal_pdev *, uint32_t) = nullptr;
    wal_pdev pdev{};
    wal_rx_ppdu_status rec{};
    bytes buf;
};

TEST_F(RxPunctAir, UsigPunctureReachesTheClassRowAndTheCounters)
{
    struct row {
        const char *name;
        uint32_t bw, punct;
        uint32_t want_mode;
        bool bitmap; /* the model marks a valid bitmap */
    };
    const row rows[] = {
        {"160 MHz, the third 20 MHz out", 3, 3, WAL_PUNCT_20, true},
        {"80 MHz, nothing out", 2, 0, WAL_PUNCT_NONE, true},
        {"80 MHz, the second 20 MHz out", 2, 2, WAL_PUNCT_20, true},
        {"160 MHz, a 40 MHz out", 3, 10, WAL_PUNCT_40, true},
        {"320 MHz, a 40 MHz out", 4, 1, WAL_PUNCT_40, true},
        {"320 MHz, an 80 MHz out", 4, 9, WAL_PUNCT_80, true},
        {"320 MHz, 120 MHz out", 4, 13, WAL_PUNCT_120, true},
        {"160 MHz, an index only 320 MHz has", 3, 13, WAL_PUNCT_NONE, false},
        {"40 MHz has no puncturing", 1, 1, WAL_PUNCT_NONE, false},
    };
    /* Radiotap EHT GI 0 0.8, 1 1.6, 2 3.2 us; the rate-info GI codes 0, 2, 3. */
    const uint32_t rt_gi[3] = {0, 1, 2}, info_gi[3] = {0, 2, 3};
    uint32_t want[WAL_PUNCT_MODE_CNT] = {};
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t g = n++ % 3;
        const bytes rt = eht_su_radiotap(r.bw, r.punct, 9, 2, rt_gi[g]);
        hostlink::air_rx_phy phy;
        size_t hdr = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &phy, nullptr, &hdr));
        ASSERT_EQ(hdr, rt.size());
        ASSERT_EQ(phy.preamble, 5u);
        ASSERT_TRUE(phy.punct_known);
        ASSERT_EQ(phy.punct, r.punct);
        /* The host link carries the indication to the model. */
        uint8_t packed[hostlink::AIR_RX_PHY_BYTES];
        hostlink::air_rx_phy_pack(phy, packed);
        const hostlink::air_rx_phy got = hostlink::air_rx_phy_unpack(packed);
        ASSERT_TRUE(got.punct_known);
        ASSERT_EQ(got.punct, r.punct);

        run(hw_rx_status::phy_tlvs(got, 1));
        EXPECT_EQ((rec.phy_flags >> 14) & 3u, r.bitmap ? 1u : 0u);
        if (r.bitmap)
            EXPECT_EQ(rec.subchan_bitmap, hostlink::air_usig_punct_occupied(r.bw, r.punct));
        const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, 1, 9);
        const uint16_t rix = wal_rate_lookup_by_bw(code, r.bw, r.want_mode);
        ASSERT_LE(rix, WAL_RATE_EXT_LAST_RIX);
        EXPECT_EQ(wal_rate_table_ext.rows[rix].table_class, wal_rate_eht_mode_get(r.bw, r.want_mode));
        EXPECT_EQ(rec.rate_kbps, wal_rate_table_ext.rows[rix].kbps[info_gi[g]]);
        want[r.want_mode]++;
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            EXPECT_EQ(counted(m), want[m]) << "mode " << m;
    }
    /* A punctured class's rate is below its bandwidth's full rate. */
    const uint16_t code = wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 13);
    EXPECT_LT(wal_rate_table_ext.rows[wal_rate_lookup_by_bw(code, 3, WAL_PUNCT_20)].kbps[0],
              wal_rate_table_ext.rows[wal_rate_lookup_by_bw(code, 3, WAL_PUNCT_NONE)].kbps[0]);
}

TEST_F(RxPunctAir, OfdmaUsigAndUnmaskedIndicationsAreNotRead)
{
    /* A DL OFDMA U-SIG's B9-B13 are a per-80 MHz bitmap, not an index. */
    hostlink::air_rx_phy phy;
    bytes rt = eht_su_radiotap(3, 3, 9, 1, 0, 0);
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &phy, nullptr, nullptr));
    EXPECT_FALSE(phy.punct_known);
    /* A mask that does not cover the field. */
    rt = eht_su_radiotap(3, 3, 9, 1, 0);
    rt[rt.size() - 44 - 4 - 4 + 1] = 0; /* the U-SIG mask's second byte: B9-B13 unknown */
    ASSERT_TRUE(hostlink::air_radiotap_parse(rt.data(), rt.size(), &phy, nullptr, nullptr));
    EXPECT_FALSE(phy.punct_known);
    /* Without a known indication the PPDU counts under mode 0 at its
     * unpunctured class. */
    run(hw_rx_status::phy_tlvs(phy, 1));
    EXPECT_EQ((rec.phy_flags >> 14) & 3u, 0u);
    EXPECT_EQ(counted(WAL_PUNCT_NONE), 1u);
    const uint16_t rix = wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 9), 3, WAL_PUNCT_NONE);
    EXPECT_EQ(rec.rate_kbps, wal_rate_table_ext.rows[rix].kbps[0]);
}

TEST_F(RxPunctAir, ImpossiblePuncturedCountKeepsTheDefaultRateAndCountsNothing)
{
    struct row {
        const char *name;
        uint32_t bw, field;
        uint16_t bitmap;
        bool error;
        uint32_t mode; /* counted when no error */
    };
    const row rows[] = {
        {"320 MHz, 13 occupied", 4, 1, 0x1FFF, true, 0},
        {"160 MHz, 5 occupied", 3, 1, 0x001F, true, 0},
        {"rate-info field 2", 3, 2, 0x001F, false, WAL_PUNCT_NONE},
        {"rate-info field 3", 4, 3, 0x1FFF, false, WAL_PUNCT_NONE},
    };
    uint32_t none = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hostlink::air_rx_phy phy;
        phy.preamble = 5, phy.mcs = 7, phy.nss = 1, phy.bw = static_cast<uint8_t>(r.bw);
        std::vector<tlv> t = hw_rx_status::phy_tlvs(phy, 1);
        bool patched = false;
        for (tlv &x : t)
            if (x.tag == RX_TLV_UL_COMMON) {
                const uint32_t w3 = r.field << RX_UL_COMMON_SUBCHAN_FIELD_SHIFT | static_cast<uint32_t>(r.bitmap)
                                                                                      << RX_UL_COMMON_BITMAP_SHIFT;
                for (uint32_t i = 0; i < 4; i++)
                    x.payload[RX_UL_COMMON_W3_OFS + i] = static_cast<uint8_t>(w3 >> (8 * i));
                patched = true;
            }
        ASSERT_TRUE(patched);
        const uint32_t seq = log_records::mark();
        run(t);
        const auto logs = log_records::of(seq, "RX punctured count invalid: err %d count %d bw %d");
        if (r.error) {
            EXPECT_EQ(rec.rate_kbps, WAL_RX_RATE_DEFAULT_KBPS);
            ASSERT_FALSE(logs.empty());
            EXPECT_EQ(logs[0][0], WAL_RX_PUNCT_ERR_VALUE);
        } else {
            EXPECT_TRUE(logs.empty());
            none++;
            const uint16_t rix = wal_rate_lookup_by_bw(wal_rc_make(WAL_RATE_PREAMBLE_EHT, 0, 7), r.bw, r.mode);
            EXPECT_EQ(rec.rate_kbps, wal_rate_table_ext.rows[rix].kbps[0]);
        }
        for (uint32_t m = 0; m < WAL_PUNCT_MODE_CNT; m++)
            EXPECT_EQ(counted(m), m == WAL_PUNCT_NONE ? none : 0u) << "mode " << m;
    }
}

TEST(PunctPatternOfTheAir, EveryIndicationGivesItsIndexBackAtEveryPrimary)
{
    /* The model's bitmaps of the standard's indications (the air's view)
     * against the pattern index the WHAL computes for a PPDU's U-SIG. */
    struct bw {
        uint32_t code, n, indices;
    };
    for (const bw &w : {bw{2, 4, 5}, bw{3, 8, 13}, bw{4, 16, 25}}) {
        SCOPED_TRACE(w.code);
        for (uint32_t idx = 0; idx < w.indices; idx++) {
            const uint16_t occ = hostlink::air_usig_punct_occupied(w.code, idx);
            ASSERT_NE(occ, 0u) << idx;
            EXPECT_EQ(occ >> w.n, 0u) << idx;
            for (uint32_t p = 0; p < w.n; p++)
                if (occ >> p & 1u)
                    EXPECT_EQ(whal_punct_pattern_index(w.code, occ, p), idx) << "index " << idx << " primary " << p;
        }
        EXPECT_EQ(hostlink::air_usig_punct_occupied(w.code, w.indices), 0u);
        EXPECT_EQ(hostlink::air_usig_punct_occupied(w.code, 31), 0u);
    }
    for (uint32_t code : {0u, 1u, 5u})
        EXPECT_EQ(hostlink::air_usig_punct_occupied(code, 1), 0u);
}

}  // namespace ext_rx_punct_air
