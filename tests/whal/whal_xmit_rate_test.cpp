/*
 * Rate, power and frame durations: the legacy air times (with the lengths,
 * rates and indexes outside their tables stopping the image), the maximum
 * power of a transmit mode, the per-packet power with the coexistence and
 * firmware limits, the lookups of the rate set-up, the rate series written
 * into the user's 0x0AA TLV, the protection mode, the uplink positions and
 * the fixed 0x0AA fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "phy/phyrf_bdf.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "tests/support/whal_xmit_fixture.h"

namespace {

using namespace whal_xmit_test;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

/* The row of a rate code at 20 MHz in the rate table. */
uint32_t rix_of(uint32_t rate_code) { return rt_code_to_index(rate_code, WAL_RATE_BW_20); }

/* Every board-data rate index of chains 0 and 1 at the same powers. */
void set_all_targets(int16_t c0, int16_t c1)
{
    for (uint32_t r = 0; r < PHYRF_BDF_TPC_RATES; r++) {
        phyrf_bdf_SetTpcTarget(phyrf_GetPhyCtx(0), r, 0, c0);
        phyrf_bdf_SetTpcTarget(phyrf_GetPhyCtx(0), r, 1, c1);
    }
}

class XmitRate : public XmitFixture {
protected:
    void SetUp() override
    {
        XmitFixture::SetUp();
        phyrf_reset_SetCurChanMasks(phyrf_GetPhyCtx(0), 1, 1);
        set_all_targets(0, 0);
        in = whal_xmit_rate_in{};
        in.rate_rec = &rr;
        in.sched = &sched;
        in.rate_table = &wal_rate_table;
        in.sp = &sp;
        in.list = &list;
        in.resp = &resp;
        in.frame = &frame;
        s16(220, rix_of(0x000)); /* protection at OFDM 48 Mbit/s */
    }
    void TearDown() override
    {
        phyrf_reset_SetCurChanMasks(phyrf_GetPhyCtx(0), 1, 1);
        set_all_targets(0, 0);
        XmitFixture::TearDown();
    }
    void s16(uint32_t off, uint32_t v)
    {
        sched.b[off] = static_cast<uint8_t>(v);
        sched.b[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void s32(uint32_t off, uint32_t v) { wr32(sched.b + off, v); }
    /* Response entry k of series 0: rate index, chain word, class, kind. */
    void entry(uint32_t k, uint32_t rix, uint32_t chain, uint32_t cls, uint32_t kind)
    {
        s16(80 + 2 * k, rix);
        s32(120 + 4 * k, chain);
        list.b[12 + k] = static_cast<uint8_t>(cls);
        resp.b[24 + k] = static_cast<uint8_t>(kind);
        list.b[22] = static_cast<uint8_t>(k + 1 > list.b[22] ? k + 1 : list.b[22]);
        s16(200, sched.b[200] | bit(k));
    }

    whal_rate_rec rr{};
    whal_rate_sched sched{};
    whal_xmit_sp sp{};
    whal_resp_list list{};
    whal_resp_rec resp{};
    whal_xmit_frame frame{};
    whal_xmit_rate_in in{};
};

/* ---- air time ------------------------------------------------------------------------------ */

TEST(XmitDuration, LegacyAirTime)
{
    struct row {
        bool ofdm;
        uint32_t rate, length, us;
    };
    const row rows[] = {
        {true, 12, 24, 24},     /* 216 bits at 216 bits per symbol: one symbol */
        {true, 11, 0, 20},      /* 3 x 1365 >> 12 = 0 symbols */
        {true, 11, 21, 48},     /* 24 x 1365 >> 12 = 7: one symbol fewer than ceil(24 / 3) */
        {true, 8, 1500, 272},   /* ceil(12024 / 192) = 63 */
        {true, 15, 100, 112},   /* ceil(824 / 36) = 23 */
        {true, 14, 4095, 1844}, /* the longest legacy frame: ceil(32784 / 72) = 456 */
        {false, 1, 14, 304},    /* ceil(224 / 2) + 192 */
        {false, 7, 14, 107},    /* ceil(224 / 22) + 96 */
        {false, 4, 4095, 3171}, /* ceil(65520 / 22) + 192: no 16-bit wrap */
    };
    for (const row &r : rows) {
        SCOPED_TRACE((r.ofdm ? "ofdm " : "cck ") + std::to_string(r.rate) + " " + std::to_string(r.length));
        EXPECT_EQ(r.ofdm ? whal_xmit_ofdm_frame_duration(r.rate, r.length)
                         : whal_xmit_cck_frame_duration(r.rate, r.length),
                  r.us);
    }
}

TEST(XmitDurationDeathTest, OutsideTheTablesStops)
{
    EXPECT_XMIT_STOPS(whal_xmit_cck_frame_duration(0, 14), "Assertion \\(index >= 1\\) && \\(index <= 7\\) failed");
    EXPECT_XMIT_STOPS(whal_xmit_cck_frame_duration(8, 14), "Assertion \\(index >= 1\\) && \\(index <= 7\\) failed");
    EXPECT_XMIT_STOPS(whal_xmit_cck_frame_duration(1, 4096), "Assertion length <= WHAL_LEGACY_MAX_LEN failed");
    EXPECT_XMIT_STOPS(whal_xmit_ofdm_frame_duration(12, 4096), "Assertion length <= WHAL_LEGACY_MAX_LEN failed");
    EXPECT_XMIT_STOPS_AT(
        whal_xmit_ofdm_frame_duration(7, 10),
        24057,
        "Assertion \\(WIFIOFDM_48_MBPS_E <= rate_code\\) && \\(rate_code <= WIFIOFDM_9_MBPS_E\\) failed");
}

/* ---- lookups ---------------------------------------------------------------------------------- */

TEST(XmitLookup, RateClassRuMaskAndStep)
{
    /* An HE40 row: table class 9, bit 0 set. */
    const wal_rate_row *he = &wal_rate_table.rows[rt_code_to_index(0x405, WAL_RATE_BW_40)];
    struct rc {
        uint32_t pkt, rate, bw;
        const wal_rate_row *entry;
        uint32_t want;
    };
    const rc rcs[] = {
        {0, 2, 0, nullptr, 2},
        {0, 7, 0, nullptr, 3},
        {0, 0, 0, nullptr, 1},
        {0, 8, 0, nullptr, 0},
        {1, 6, 0, nullptr, 0x103},
        {1, 7, 0, nullptr, 0},
        {2, 0, 0, nullptr, 3},
        {2, 13, 0, nullptr, 1},
        {3, 14, 0, nullptr, 0},
        {4, 5, 0, he, 0x400},
        {5, 5, 0, he, 0x500},
        {4, 5, 1, he, 1},
        {6, 0, 0, nullptr, 0},
    };
    for (const rc &r : rcs)
        EXPECT_EQ(whal_xmit_rate_class(r.pkt, r.rate, r.entry, r.bw), r.want)
            << "type " << r.pkt << " rate " << r.rate << " bw " << r.bw;

    struct ru {
        uint32_t size, index, mask;
    };
    const ru rus[] = {
        {0, 17, 0x0002}, {0, 18, 0x000F}, {0, 19, 0x0004}, {0, 129, 0xF000}, {0, 147, 0x8000},
        {0, 148, 0}, /* past the 16 channels */
        {1, 63, 0x8000}, {1, 64, 0},      {3, 5, 0x0004},  {5, 15, 0x8000},  {5, 16, 0},
        {6, 7, 0xC000},  {6, 8, 0}, /* tables of 8, 16, 4, 8, 2, 12, 4, 8 entries */
        {7, 5, 0x00D0},  {7, 16, 0},      {8, 3, 0xF000},  {8, 4, 0},        {9, 5, 0xF3FF & 0xFF00},
        {9, 8, 0},       {10, 0, 0},      {11, 1, 0xFF00}, {11, 2, 0},       {12, 7, 0xFF30},
        {12, 12, 0},     {13, 3, 0x0FFF}, {13, 4, 0},      {14, 7, 0x3FFF},  {14, 8, 0},
        {15, 0, 0xFFFF}, {16, 0, 0},
    };
    for (const ru &r : rus)
        EXPECT_EQ(whal_xmit_ru_chan_mask(r.size, r.index), r.mask) << "size " << r.size << " index " << r.index;

    EXPECT_EQ(whal_xmit_step_value(1), 2u);
    EXPECT_EQ(whal_xmit_step_value(15), 163u);
    EXPECT_EQ(whal_xmit_step_value(0), 1u);
    EXPECT_EQ(whal_xmit_step_value(16), 1u);
}

TEST_F(XmitRate, DescTypeOfAQueueEntry)
{
    whal_xmit_state_reset(0);
    whal_xmit_state *st = whal_xmit_state_get(0);
    EXPECT_EQ(whal_xmit_get_desc_type(0, 0), 2u);
    EXPECT_EQ(whal_xmit_get_desc_type(3u << 15, 0), 3u);
    st->forced_type2 = 3;
    EXPECT_EQ(whal_xmit_get_desc_type(0, 0), 3u);
    st->forced_type = 1;
    EXPECT_EQ(whal_xmit_get_desc_type(3u << 15, 0), 1u);
    st->forced_type = WHAL_XMIT_FORCED_NONE;
    EXPECT_EQ(whal_xmit_get_desc_type(2u << 19, 0), 2u);
    whal_xmit_state_reset(0);

    EXPECT_STOPS_AT(
        {
            whal_xmit_state_get(0)->forced_type = WHAL_XMIT_FORCED_NONE;
            whal_xmit_get_desc_type(0, 0);
        },
        4885,
        "Assertion 0 failed",
        "whal_xmit_control");
}

/* ---- power -------------------------------------------------------------------------------------- */

TEST_F(XmitRate, MaxTxPowerFollowsTheChainMask)
{
    struct row {
        uint16_t mask;
        int16_t c0, c1;
        int32_t want;
    };
    const row rows[] = {
        {0x2, 50, 90, 45},  /* chain 1 only: min(126, 90) >> 1 */
        {0x2, 50, 200, 63}, /* min(126, 200) >> 1 */
        {0x1, 51, 20, 25},
        {0x3, 51, 20, 10},
        {0x3, -8, 20, -4}, /* arithmetic shift */
    };
    for (const row &r : rows) {
        phyrf_reset_SetCurChanMasks(phyrf_GetPhyCtx(0), r.mask, r.mask);
        set_all_targets(r.c0, r.c1);
        for (uint32_t mode : {0u, 5u, 14u, 16u})
            EXPECT_EQ(whal_xmit_get_max_tx_power(&dev, 36, mode), r.want) << "mask " << r.mask << " mode " << mode;
    }
}

TEST_F(XmitRate, PerPacketPowerFollowsTheChainsAndLimits)
{
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, 9, 0, 40);
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, 9, 1, 44);
    struct row {
        uint32_t mask;
        int16_t want[4];
    };
    const row rows[] = {{1, {40, 40, 40, 40}}, {2, {44, 44, 44, 44}}, {3, {40, 44, 40, 44}}, {7, {40, 44, 40, 44}}};
    for (const row &r : rows) {
        whal_tpc_result t{};
        uint32_t lowered = 7;
        whal_xmit_get_tpc_per_packet(&dev, 9, r.mask, 0, &t, &lowered);
        EXPECT_EQ(0, memcmp(t.pwr, r.want, sizeof(t.pwr))) << "mask " << r.mask;
        EXPECT_EQ(lowered, 0u);
    }
    /* The coexistence limit of the band in force lowers chain 1. */
    whal_coex_ctx_get()->tx_limit[1] = 42;
    whal_coex_ctx_get()->tx_limit_en[1] = 1;
    whal_coex_cfg_get()->coex_band = 1;
    whal_tpc_result t{};
    uint32_t lowered = 0;
    whal_xmit_get_tpc_per_packet(&dev, 9, 3, 0, &t, &lowered);
    EXPECT_EQ(t.pwr[0], 40);
    EXPECT_EQ(t.pwr[1], 42);
    EXPECT_EQ(lowered, 1u);

    struct lim {
        whal_tpc_limits l;
        uint32_t rc_flags;
        uint32_t reason;
        int16_t p0, p1;
    };
    const lim lims[] = {
        {{0, 0, 0, 0, {0, 0}}, 0, 0, 40, 42},
        {{30, 10, 0, 0, {0, 0}}, 0, 1, 25, 25},      /* 30 - 10 / 2 */
        {{0, 4, 38, 0, {0, 0}}, 0, 5, 36, 36},       /* 38 - 4 / 2 */
        {{20, 0, 5, 0, {0, 0}}, bit(27), 3, 40, 40}, /* 2 x 20 */
        {{0, 0, 0, 33, {0, 0}}, bit(27), 4, 33, 33},
        {{0, 0, 0, 0, {39, 50}}, 0, 6, 39, 42},
    };
    for (const lim &x : lims) {
        whal_tpc_result r{};
        whal_xmit_tpc_override(&dev, 9, 3, x.rc_flags, &x.l, &r);
        EXPECT_EQ(r.reason, x.reason);
        EXPECT_EQ(r.pwr[0], x.p0) << "reason " << x.reason;
        EXPECT_EQ(r.pwr[1], x.p1) << "reason " << x.reason;
        EXPECT_EQ(r.pwr[2], x.p0);
        EXPECT_EQ(r.pwr[3], x.p1);
    }
}

TEST_F(XmitRate, ThePowersProgrammedPerChainAreThePerPacketComputationsOfTheRate)
{
    /* Three rates with their own targets per chain; without board offsets
     * and limits each chain the WHAL programs takes the power the
     * per-packet computation gives that rate and chain. */
    struct rate_row {
        uint32_t rix;
        int16_t c0, c1;
    };
    const rate_row rates[] = {{9, 40, 44}, {rix_of(0x0307), 28, 20}, {rix_of(0x050E), -6, 31}};
    for (const rate_row &r : rates) {
        phyrf_bdf_SetTpcTarget(dev.phy_ctx, r.rix, 0, r.c0);
        phyrf_bdf_SetTpcTarget(dev.phy_ctx, r.rix, 1, r.c1);
    }
    for (const rate_row &r : rates)
        for (const uint32_t mask : {1u, 2u, 3u}) {
            int16_t want[2] = {};
            (void)GetRateTPCPerChain(dev.phy_ctx, &wal_rate_table, r.rix, mask, 0, want, 2, 0);
            whal_tpc_result t{};
            whal_xmit_get_tpc_per_packet(&dev, r.rix, mask, 0, &t, nullptr);
            for (uint32_t c = 0; c < 2; c++)
                if ((mask >> c) & 1u)
                    EXPECT_EQ(t.pwr[c], want[c]) << "rix " << r.rix << " mask " << mask << " chain " << c;
        }
}

/* ---- rate series --------------------------------------------------------------------------------- */

TEST_F(XmitRate, RateSeriesEntriesByKind)
{
    uint8_t *d = lay_out(1, 1);
    const uint32_t vht7 = rix_of(0x0307);  /* VHT MCS 7 */
    const uint32_t eht14 = rix_of(0x050E); /* EHT MCS 14: the duplicated DCM rate */
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, vht7, 0, 40);
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, vht7, 1, 44);
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, eht14, 0, 30);
    phyrf_bdf_SetTpcTarget(dev.phy_ctx, eht14, 1, 34);
    entry(0, vht7, 0, 0, 0); /* chain mask from the channel */
    entry(1, eht14, 0x3 | bit(14), 2, 2);
    list.b[23] = 0xFF; /* the series mask decides */
    sched.b[216] = 4;  /* retry byte of series 0 */
    sched.b[262] = 0x23, sched.b[263] = 0x7F, sched.b[266] = bit(1);
    rr.w[0] = bit(29);
    in.user = 0;
    whal_xmit_setup_rate_series(&dev, d, &in, 0);

    EXPECT_EQ(bits(hw(d, 7), 25, 4), 3u);
    const uint8_t *aa = tlv(d, whal_ppdu_desc_tlv0aa_offset);
    const uint8_t *x = tlv(d, whal_ppdu_desc_tlv08a_offset);
    EXPECT_EQ(bits(pw(aa, 0), 0, 6), 0u);
    EXPECT_EQ(bits(pw(aa, 2), 0, 5), 3u);
    EXPECT_EQ(pw(aa, 1), bit(29) | 0x7Fu << 3);
    EXPECT_EQ(bits(pw(aa, 6), 0, 4), 7u); /* kind 0: MCS 7 */
    EXPECT_EQ(bits(pw(aa, 6), 8, 4), 0u); /* kind 2: code 0 for MCS 14 */

    const uint8_t *e0 = aa + 8 + 32; /* kind 0 */
    EXPECT_EQ(rd32(e0), 0u);
    EXPECT_EQ(rd32(e0 + 8), 1u << 24 | 40u | 40u << 8);
    const uint8_t *e2 = aa + 8 + 32 + 24; /* kind 2 */
    EXPECT_EQ(rd32(e2), 4u << 8 | bit(20) | 2u << 22 | bit(24));
    EXPECT_EQ(rd32(e2 + 4), 0x000Fu);
    EXPECT_EQ(rd32(e2 + 8), 3u << 24 | 30u | 34u << 8);
    EXPECT_EQ(bits(pw(x, 10), 6, 1), 0u);
    EXPECT_EQ(bits(pw(x, 10), 10, 1), 1u); /* kind 2 at MCS 14 */
    EXPECT_EQ(bits(pw(x, 141), 6, 3), 1u); /* EHT, one stream */
}

TEST_F(XmitRate, RuModeEntry)
{
    uint8_t *d = lay_out(25, 4);
    entry(0, rix_of(0x0402), 0x1, 2, 1); /* HE MCS 2 */
    whal_ru_rec ru{};
    wr32(ru.b + 196, 5); /* RU242 */
    ru.b[188] = 6;
    ru.b[216] = 1;
    ru.b[218] = 0x5C;
    in.ru = &ru;
    rr.w[1] = bit(30);
    list.b[23] = 0xFF;
    in.user = 2;
    whal_xmit_setup_rate_series(&dev, d, &in, 0);
    const uint8_t *aa = tlv(d, whal_ppdu_desc_tlv0aa_offset, 2 * 192);
    const uint8_t *e = aa + 8 + 32 + 12;                    /* kind 1 */
    EXPECT_EQ(bits(rd32(e), 0, 12), 3u << 8 | (37u + 19u)); /* RU242 in class 2: RU type 3, its first unit */
    EXPECT_EQ(rd32(e + 4), 0x40u | 0xAAu << 16 | 0x5Cu << 24);
    EXPECT_EQ(bits(rd32(e + 8), 0, 24), 0x5C5C5Cu);
    EXPECT_EQ(bits(pw(aa, 0), 0, 6), 2u);
}

/* ---- protection ---------------------------------------------------------------------------------- */

TEST_F(XmitRate, ProtectionMode)
{
    const uint32_t vht0 = rix_of(0x0300);
    struct row {
        const char *name;
        uint32_t chain0, chain1; /* flag words of the two entries */
        uint32_t cls1;
        uint32_t w2; /* rate record word 2 */
        uint32_t b115;
        uint32_t type;
        uint32_t mode;
    };
    const row rows[] = {
        {"none", 0, 0, 1, 0, 0, 1, 0},
        {"bit 13", 0, bit(13), 1, 0, 0, 1, 4},
        {"bit 12 with bit 9", 0, bit(12) | bit(9), 1, 0, 0, 1, 1},
        {"classes 0 and 1", 0, bit(12), 1, 0, 0, 1, 2},
        {"classes 0 and 2", 0, bit(12), 2, 0, 0, 1, 3},
        {"request word 2 bit 8", 0, bit(13), 1, bit(8), 0, 1, 0},
        {"byte 115 bit 3", 0, 0, 1, 0, bit(3), 1, 1},
        {"type 14", 0, bit(13), 1, 0, 0, 14, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        uint8_t *d = lay_out(r.type, 1);
        list = whal_resp_list{};
        sched = whal_rate_sched{};
        s16(220, rix_of(0x000));
        entry(0, vht0, r.chain0 | 1, 0, 0);
        entry(1, vht0, r.chain1 | 1, r.cls1, 1);
        rr.w[2] = r.w2;
        sp.b[115] = static_cast<uint8_t>(r.b115);
        whal_xmit_setup_rate_fields(&dev, d, &in, 0);
        const uint8_t *y = tlv(d, whal_ppdu_desc_tlv088_offset);
        const uint8_t *x = tlv(d, whal_ppdu_desc_tlv08a_offset);
        EXPECT_EQ(bits(pw(y, 0), 0, 3), r.mode);
        EXPECT_EQ(pw(x, 8), r.mode ? 16u | bit(18) : 0u);
        EXPECT_EQ(pw(x, 6), r.mode ? 16u | 16u << 16 : 0u);
        EXPECT_EQ(pw(x, 0) & bit(21), r.mode == 2 || r.mode == 3 ? bit(21) : 0u);
    }
}

/* ---- uplink positions and fixed fields ------------------------------------------------------------- */

TEST_F(XmitRate, UplinkUserPositions)
{
    uint8_t *d = lay_out(19, 4);
    rr.w[2] = bit(5) | bit(3);
    rr.w[3] = bit(3);
    entry(0, 1, 1, 1, 0);
    entry(1, 1, 1, 3, 4);
    resp.b[26] = 9; /* a kind above 5 ends the walk */
    list.b[22] = 3;
    uint32_t trig = 0xFFFFFFFFu;
    for (uint32_t pos : {7u, 31u}) {
        rr.w[6] = pos;
        whal_xmit_setup_ul_user_pos(d, &in, &trig);
    }
    const uint8_t *y = tlv(d, whal_ppdu_desc_tlv088_offset);
    EXPECT_EQ(pw(y, 49), bit(7) | bit(31));
    EXPECT_EQ(bits(pw(y, 0), 25, 6), 2u);
    EXPECT_EQ(pw(y, 0) & bit(31), bit(31));
    EXPECT_EQ(bits(trig, 12, 3), 1u);
    EXPECT_EQ(bits(trig, 27, 3), 3u);
    EXPECT_EQ(trig & 1u, 0u);
}

TEST_F(XmitRate, Fixed0aaFields)
{
    uint8_t pl[104];
    memset(pl, 0xFF, sizeof(pl));
    const uint32_t rec[3] = {0, 0, 0xABCDEF};
    rr.w[0] = bit(22);
    rr.w[3] = bit(18);
    rr.w[4] = bit(4);
    uint8_t d[WHAL_PPDU_DESC_HDR_LEN] = {};
    whal_xmit_fill_0aa_misc(pl, d, &rr, 2, rec, nullptr, &sched);
    EXPECT_EQ(rd32(pl + 8), 0xABCDEFu << 8 | 0xFFu);
    EXPECT_EQ(rd32(pl + 16), 0xC0000000u | 10u << 20 | 1u);
    EXPECT_EQ(bits(rd32(pl + 20), 0, 12), 160u);
    EXPECT_EQ(bits(rd32(pl), 10, 1), 1u);
    EXPECT_EQ(bits(rd32(pl + 12), 0, 3), 2u);

    /* Bit 3 of the debug word: the schedule word over the step value of the
     * highest response entry in the series mask. */
    uint32_t ext[64] = {};
    ext[49 + 2] = 5; /* step value 10 */
    s16(200, 0x5);
    s32(80, 1000);
    g_whal_xmit_dbg.misc_dbg = bit(3);
    whal_xmit_fill_0aa_misc(pl, d, &rr, 0, rec, ext, &sched);
    EXPECT_EQ(bits(rd32(pl + 16), 20, 10), (1000u / 10) >> 2);
}

TEST_F(XmitRate, UserRateOfOneUser)
{
    uint8_t *d = lay_out(23, 1);
    entry(0, rix_of(0x0300), 1, 0, 0); /* VHT MCS 0 */
    list.b[23] = 0xFF;
    sp.b[70] = 0x34, sp.b[71] = 0x12;
    in.peer_b248 = bit(1);
    rr.w[3] = bit(23) | bit(16);
    rr.w[2] = bit(21);
    whal_xmit_setup_user_rate(&dev, d, &in);
    const uint8_t *aa = tlv(d, whal_ppdu_desc_tlv0aa_offset);
    EXPECT_EQ(pw(aa, 5) >> 16, 0x1234u);
    EXPECT_EQ(pw(aa, 0) & (bit(27) | bit(21) | bit(17)), bit(27) | bit(21) | bit(17));
    EXPECT_EQ(pw(aa, 9) & bit(26), bit(26));
    EXPECT_EQ(bits(pw(aa, 4), 20, 10), 10u);

    /* Types 0, 2 and 6 carry no rate TLV. */
    for (uint32_t type : {0u, 2u, 6u}) {
        d = lay_out(type, 1);
        std::vector<uint8_t> before(d, d + 4056);
        whal_xmit_setup_user_rate(&dev, d, &in);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), d)) << "type " << type;
    }
}

TEST_F(XmitRate, MisuseStops)
{
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(1, 1);
            entry(0, RATE_TABLE_SIZE, 1, 0, 0);
            list.b[23] = 0xFF;
            whal_xmit_setup_rate_series(&dev, d, &in, 0);
        },
        18174,
        "Assertion rix < RATE_TABLE_SIZE failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(1, 1);
            s16(220, RATE_TABLE_SIZE);
            whal_xmit_setup_rate_fields(&dev, d, &in, 0);
        },
        18293,
        "Assertion rate_sched->rts_rix < RATE_TABLE_SIZE failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(1, 1);
            whal_xmit_setup_rate_series(&dev, d, &in, 4);
        },
        19186,
        "Assertion \\(rc_series < 4\\) failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(1, 1);
            entry(0, 1, 1, 0, 6);
            list.b[23] = 0xFF;
            whal_xmit_setup_rate_series(&dev, d, &in, 0);
        },
        19949,
        "Assertion \\(0\\) failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(25, 4);
            whal_ru_rec ru{};
            in.ru = &ru;
            rr.w[1] = bit(30);
            entry(0, 1, 1, 0, 0);
            entry(1, 1, 1, 0, 1);
            list.b[23] = 0xFF;
            whal_xmit_setup_rate_series(&dev, d, &in, 0);
        },
        19228,
        "Assertion !dyn_bw_ppdu failed");
    EXPECT_XMIT_STOPS_AT(
        {
            uint8_t *d = lay_out(19, 4);
            rr.w[2] = bit(5);
            rr.w[6] = 32;
            whal_xmit_setup_ul_user_pos(d, &in, nullptr);
        },
        18600,
        "Assertion userpos < WHAL_MAX_UL_MU_USERS failed");
}

}  // namespace
