// Response frame rates and powers: the per-offset power limits, the
// response power programming of an entry (chain-mask code, four chain
// powers, overrides, bandwidth field) as the MAC window receives it, the
// entries it leaves alone, its stops, the legacy rate fallback, the
// response-mode setting and the chain-mask hand-over to the PHY/RF layer.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/whal/whal_xmit_ctl_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_rate.h"
#include "whal/whal_xmit.h"

namespace whal_xmit_test {
namespace {

using wlan_test::logs_since;

class XmitResp : public XmitCtl {
protected:
    void SetUp() override
    {
        XmitCtl::SetUp();
        for (uint32_t r = 0; r < 256; r++)
            for (uint32_t c = 0; c < 2; c++)
                phyrf_bdf_SetTpcTarget(dev.phy_ctx, r, c, 0);
        st->bw_class = 4;
        st->home_chan = 1;
    }
    /* A response entry of the state: rate class t, rate code rc, streams,
     * bandwidth class, override index. */
    void entry(uint32_t e, uint32_t t, uint32_t rc, uint32_t nss, uint32_t bw, uint32_t oi = 0)
    {
        whal_resp_entry &r = st->resp[e];
        r = whal_resp_entry{};
        r.w[0] = t;
        r.w[1] = nss << 12 | oi << 3;
        r.w[2] = rc << 8;
        r.w[4] = bw << 13;
    }
    uint32_t win(uint32_t e, uint32_t w) const { return reg(WHAL_RESP_ENTRY_REG + 20 * e + 4 * w); }
    void targets(uint32_t rix, int16_t c0, int16_t c1)
    {
        phyrf_bdf_SetTpcTarget(dev.phy_ctx, rix, 0, c0);
        phyrf_bdf_SetTpcTarget(dev.phy_ctx, rix, 1, c1);
    }
};

/* The power fields of a programmed entry. */
struct powers {
    uint32_t code, ov, p2, min23, p0, min01, p1, p3;
};
powers powers_of(const whal_resp_entry &r)
{
    return {bits(r.w[2], 0, 8),
            bits(r.w[0], 24, 8),
            bits(r.w[0], 8, 8),
            bits(r.w[0], 16, 8),
            bits(r.w[1], 16, 8),
            bits(r.w[1], 24, 8),
            bits(r.w[2], 16, 8),
            bits(r.w[2], 24, 8)};
}

TEST_F(XmitResp, PowerLimitsFollowTheMaxPowerOfEachModeAndZeroThreeOnTheHomeChannel)
{
    for (uint32_t r = 0; r < 640; r++)
        phyrf_bdf_SetTpcTarget(dev.phy_ctx, r, 0, static_cast<int16_t>(2 * (r % 60) + 2));
    for (uint32_t home : {0u, 1u}) {
        st->home_chan = static_cast<uint8_t>(home);
        whal_xmit_build_power_limits(&dev);
        for (uint32_t k = 0; k < 14; k++) {
            auto p = [&](uint32_t m) { return static_cast<uint32_t>(whal_xmit_get_max_tx_power(&dev, k, m)) & 0xFFu; };
            EXPECT_EQ(reg(0x1C0 + 4 * k), p(0) | p(1) << 8 | p(3) << 16 | p(5) << 24) << "k " << k;
            const uint32_t b = p(6) | (home ? 0u : p(8) << 8 | p(11) << 16 | p(15) << 24);
            EXPECT_EQ(reg(0x1F8 + 4 * k), b) << "k " << k << " home " << home;
        }
    }
    /* The words differ per offset: the test is not reading zeros. */
    EXPECT_NE(reg(0x1C0), reg(0x1C4));
}

TEST_F(XmitResp, EntriesGetTheirChainCodeAndFourPowers)
{
    const uint32_t rix = wal_rate_lookup_by_bw(0, 0);
    ASSERT_NE(rix, WAL_RATE_NONE);
    whal_resp_cm_set set = st->resp_cm;

    struct power_case {
        const char *name;
        uint16_t word, cm;
        int16_t c0, c1;
        powers want;
    };
    const power_case cases[] = {
        /* one chain: chain 0's power everywhere */
        {"mask 1", 0, 1, 20, 16, {1, 1, 20, 20, 20, 20, 20, 20}},
        /* mask 3 queried per chain: two chains beat each single one */
        {"mask 3, two chains", 1, 3, 20, 16, {3, 3, 20, 16, 20, 16, 16, 16}},
        /* chain 2 alone beats both: its power on every chain */
        {"mask 3, chain 2 wins", 1, 3, 4, 30, {2, 2, 30, 30, 30, 30, 30, 30}},
        /* negative powers are kept as signed bytes */
        {"mask 1, negative", 0, 1, -6, 0, {1, 1, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA}},
    };
    for (const power_case &c : cases) {
        SCOPED_TRACE(c.name);
        targets(rix, c.c0, c.c1);
        set.word = c.word;
        set.cm[0] = c.cm;
        entry(2, 0, 0, 0, 0);
        hw_model::write_log_clear();
        whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
        const powers got = powers_of(st->resp[2]);
        EXPECT_EQ(got.code, c.want.code);
        EXPECT_EQ(got.ov, c.want.ov);
        EXPECT_EQ(got.p2, c.want.p2);
        EXPECT_EQ(got.min23, c.want.min23);
        EXPECT_EQ(got.p0, c.want.p0);
        EXPECT_EQ(got.min01, c.want.min01);
        EXPECT_EQ(got.p1, c.want.p1);
        EXPECT_EQ(got.p3, c.want.p3);
        /* Words 0 to 2 reach the window; the bandwidth did not change. */
        for (uint32_t w = 0; w < 3; w++)
            EXPECT_EQ(win(2, w), st->resp[2].w[w]) << "word " << w;
        EXPECT_TRUE(writes_to(WHAL_RESP_ENTRY_REG + 20 * 2 + 12).empty());
    }
}

TEST_F(XmitResp, OverridesBandwidthIndexAndSkippedEntries)
{
    const uint32_t rix0 = wal_rate_lookup_by_bw(0, 0);
    targets(rix0, 10, 12);
    whal_resp_cm_set set = st->resp_cm;

    /* Group 7 (entries 50-54): the bandwidth index is the entry's place;
     * values give the chain mask (low half) and the override (high half).
     * EHT (rate class field 6) has rows up to 320 MHz. */
    for (uint32_t b = 0; b < 5; b++)
        targets(wal_rate_lookup_by_bw(5u << 8, b), 14, 14);
    for (uint32_t e = 50; e <= 54; e++)
        entry(e, 6, 0, 0, 0, 1);
    const uint32_t values[5] = {0x00AA0001, 0x00550001, 0x00330001, 0x00110001, 0x00220001};
    whal_xmit_resp_power_update(&dev, &set, values, 5, 7, 7);
    EXPECT_EQ(bits(st->resp[51].w[4], 13, 3), 1u);
    EXPECT_EQ(bits(st->resp[54].w[4], 13, 3), 4u);
    EXPECT_EQ(bits(st->resp[51].w[0], 24, 8), 0x55u); /* override index 1 */
    EXPECT_EQ(win(54, 4), st->resp[54].w[4]);         /* the changed bandwidth reaches the window */

    /* Skipped: class 1 off the home channel, a bandwidth above the class in
     * force, a bandwidth class above 4, a rate the table does not hold. */
    st->home_chan = 0;
    st->bw_class = 1;
    entry(0, 1, 0, 0, 0);
    entry(1, 0, 0, 0, 2);
    entry(2, 0, 0, 0, 5);
    entry(3, 2, 9, 0, 0); /* HT MCS 9 */
    entry(4, 0, 0, 0, 0);
    whal_resp_entry before[4];
    memcpy(before, st->resp, sizeof(before));
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();
    whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
    EXPECT_EQ(memcmp(before, st->resp, sizeof(before)), 0);
    for (uint32_t e = 0; e < 4; e++)
        EXPECT_TRUE(writes_to(WHAL_RESP_ENTRY_REG + 20 * e).empty()) << "entry " << e;
    const auto invalid = logs_since(seq, "Invalid resp_frm_param");
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_EQ(invalid[0].args[1], 9u);
    EXPECT_EQ(bits(st->resp[4].w[2], 0, 8), 1u); /* the one entry that was programmed */
}

TEST_F(XmitResp, LowPowerIndoorLimitsTheChains)
{
    const uint32_t rix = wal_rate_lookup_by_bw(0, 0);
    targets(rix, 10, 12);
    whal_resp_cm_set set = st->resp_cm;
    set.cm[0] = 3;
    whal_mac_cfg *cfg = whal_mac_cfg_get(0);
    wal_channel c = chan(6115, 6115, 0, 8);
    memcpy(cfg->cur_chan, &c, sizeof(c));
    /* The PHY/RF layer's LPI optimisation on the PHY's 6 GHz channel. */
    lpi_rig::state lpi(6115, true);
    whal_ftm_chan_get()->lpi_word = 0;
    entry(0, 0, 0, 0, 0);
    whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
    EXPECT_EQ(bits(st->resp[0].w[2], 0, 8), 1u); /* single stream: one chain */
    lpi_rig::state::optimisation(false);
    entry(0, 0, 0, 0, 0);
    whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
    EXPECT_EQ(bits(st->resp[0].w[2], 0, 8), 3u);
    lpi_rig::state::optimisation(true);
    lpi_rig::state::power_type(PHYRF_POWER_TYPE_SP);
    entry(0, 0, 0, 0, 0);
    whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
    EXPECT_EQ(bits(st->resp[0].w[2], 0, 8), 3u) << "SP power: no LPI optimisation";
    memset(cfg->cur_chan, 0, sizeof(cfg->cur_chan));
}

TEST_F(XmitResp, ImpossiblePowersStop)
{
    const uint32_t rix = wal_rate_lookup_by_bw(0, 0);
    EXPECT_STOPS_AT(
        {
            targets(rix, 128, 0);
            entry(0, 0, 0, 0, 0);
            whal_xmit_resp_power_update(&dev, &st->resp_cm, nullptr, 0, 0, 0);
        },
        4665,
        "Assertion tpc\\[0\\] < 128 && tpc\\[1\\] < 128 && tpc\\[2\\] < 128 && tpc\\[3\\] < 128 failed",
        "whal_xmit_control");
    EXPECT_STOPS_AT(
        {
            whal_resp_cm_set set = st->resp_cm;
            set.cm[0] = 0;
            entry(0, 0, 0, 0, 0);
            whal_xmit_resp_power_update(&dev, &set, nullptr, 0, 0, 0);
        },
        4666,
        "Assertion chainmask failed",
        "whal_xmit_control");
}

TEST_F(XmitResp, PerChainGroupsResetAndChainMaskHandOver)
{
    whal_resp_cm_set set = st->resp_cm;
    set.cm[0] = 6; /* lowest chain: 2 */
    for (uint32_t e = 90; e <= 94; e++)
        entry(e, 2, 0, 0, 0);
    whal_xmit_resp_power_group(&dev, &set);
    EXPECT_EQ(bits(st->resp[90].w[2], 0, 8), 2u);
    st->resp_chain_override = 5;
    whal_xmit_resp_power_group(&dev, &set);
    EXPECT_EQ(bits(st->resp[90].w[2], 0, 8), 1u);

    /* A reset takes the transceiver's response mask into all six masks. */
    phyrf_trx_resp_chainmask_set(0, 3, 0);
    whal_resp_cm_set r = st->resp_cm;
    r.word = 0x77;
    whal_xmit_resp_power_reset(&dev, &r, 1);
    for (uint16_t cm : st->resp_cm.cm)
        EXPECT_EQ(cm, 3u);
    EXPECT_EQ(st->resp_cm.word, 0x77u);

    /* The new mask goes to the PHY/RF layer as a pdev parameter. */
    uint32_t before = 0;
    phyrf_bdf_last_pdev_param(&before);
    whal_xmit_set_resp_chainmask(&dev, 3, 9);
    uint32_t after = 0;
    const phyrf_pdev_param *pp = phyrf_bdf_last_pdev_param(&after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(pp->param_id, PHYRF_PDEV_PARAM_RESP_CHAINMASK);
    EXPECT_EQ(pp->tx, 3u);
    EXPECT_EQ(pp->rx, 9u);
    EXPECT_EQ(pp->phy, dev.phy_ctx);
}

TEST_F(XmitResp, FallbackMovesLegacyRatesToAllowedOnes)
{
    /* OFDM: blocks 35 and 40 follow template entry 50, 45 and 50 entry 45. */
    auto rate = [&](uint32_t e) { return bits(st->resp[e].w[2], 8, 4); };
    auto set_rate = [&](uint32_t e, uint32_t r) { st->resp[e].w[2] = (st->resp[e].w[2] & ~0xF00u) | r << 8; };
    set_rate(50, 3);
    set_rate(45, 2);
    set_rate(40, 6);
    /* Only bit 7 of N (mask bit 11). */
    whal_xmit_set_resp_fallback(&dev, 1u << 11, 0);
    EXPECT_EQ(dev.legacy_rate_mask, 1ull << 11);
    for (uint32_t e = 35; e < 40; e++) {
        EXPECT_EQ(rate(e), 7u) << e;
        EXPECT_EQ(bits(win(e, 2), 8, 4), 7u) << e;
    }
    EXPECT_EQ(rate(45), 7u); /* template 45 held 2: down from 2 finds T[1] = 7 */

    /* N = 0 with a higher mask bit: every block gets T[c]. */
    set_rate(50, 3);
    set_rate(45, 2);
    set_rate(40, 0);
    whal_xmit_set_resp_fallback(&dev, 0, 1);
    EXPECT_EQ(rate(35), 6u); /* T[3] */
    EXPECT_EQ(rate(45), 2u); /* T[2] */

    /* CCK, groups 0 to 6 by the first entry's rate id. */
    struct cck_case {
        uint32_t field, mask, want;
    };
    for (const cck_case &c : {cck_case{1, 0x8, 3}, {1, 0x1, 0}, {5, 0x8, 3}, {2, 0x2, 1}, {2, 0x4, 2}}) {
        for (uint32_t e = 0; e < 5; e++)
            set_rate(e, c.field);
        whal_xmit_set_resp_fallback(&dev, c.mask, 0);
        for (uint32_t e = 0; e < 5; e++)
            EXPECT_EQ(rate(e), c.want) << "field " << c.field << " mask " << c.mask;
    }
}

TEST_F(XmitResp, ResponseModeSetting)
{
    set_reg(0xF028, 0x8300FFFF);
    st->resp_mode_value = 0x5A;
    uint8_t cfg[WHAL_XMIT_RESP_MODE_LEN] = {1, 1};
    whal_xmit_resp_mode_apply(&dev, cfg, 0);
    EXPECT_EQ(reg(0xF028), 0x0000005Au);
    EXPECT_EQ(reg(0x10B44) & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ(st->resp_mode_pending[0], 1u);

    /* A new value re-applies the pending setting. */
    whal_xmit_set_resp_mode_value(&dev, 0x21);
    EXPECT_EQ(reg(0xF028), 0x00000021u);

    const uint8_t off[WHAL_XMIT_RESP_MODE_LEN] = {2, 0};
    whal_xmit_resp_mode_apply(&dev, off, 1);
    EXPECT_EQ(reg(0xF028) >> 31, 1u);
    EXPECT_EQ(st->resp_mode_pending[1], 1u); /* apply-only keeps the pending one */

    hw_model::write_log_clear();
    const uint8_t none[WHAL_XMIT_RESP_MODE_LEN] = {3, 1};
    whal_xmit_resp_mode_apply(&dev, none, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(st->resp_mode_pending[0], 1u);
}

}  // namespace
}  // namespace whal_xmit_test
