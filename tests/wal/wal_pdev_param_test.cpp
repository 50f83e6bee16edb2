/*
 * Pdev parameters on an attached soc: clamping and storage as read back
 * by wal_pdev_get_param_by_id, the parameters that request resets (read
 * from a stand-in "WLAN RT0"), the band checks of the power limits, the
 * NAV override's reset guard and the ids that change nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_dstall.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"

namespace {

using namespace wal_test;

constexpr uint32_t kRt0 = 1;
const char *const kSetLog = "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x";

class WalPdevParam : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        test_support::take_call_msgs(threads.blk(kRt0));
    }
    void set(uint32_t id, uint32_t v) { wal_pdev_set_param(pdev, id, v); }
    uint32_t get(uint32_t id) { return wal_pdev_get_param_by_id(pdev, id); }
    /* The resets posted to "WLAN RT0": {mode, reason} pairs. */
    std::vector<std::pair<uint32_t, uint32_t>> resets()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto &m : test_support::take_call_msgs(threads.blk(kRt0)))
            if (m.id == WAL_DEV_RESET_MSG_ID)
                out.push_back({(uint32_t)m.p1, m.p3});
        return out;
    }
};

TEST_F(WalPdevParam, ValuesAreClampedAndReadBack)
{
    const struct {
        uint32_t id, value, read;
    } cases[] = {
        {115, 1001, 1000}, {115, 1000, 1000}, {115, 0xFFFFFFFF, 1000},
        {4, 0x1FF, 0xFF},  {50, 0x12, 0x12},  {114, 7, 7},
        {117, 9, 9},       {116, 3, 3},       {118, 0x12345, 0x2345},
        {119, 5, 5},       {127, 9, 1},       {140, 0x1FF, 0xFF},
        {149, 0xFF, 0x7F}, {150, 0x33, 0x33}, {158, 1, 1},
        {158, 2, 0},       {141, 5, 1},       {142, 3, 1},
        {146, 1, 1},
    };
    for (const auto &c : cases) {
        set(c.id, c.value);
        EXPECT_EQ(get(c.id), c.read) << "id " << c.id << " value " << c.value;
    }
    /* 37 is stored, not read back. */
    const uint32_t b37[][2] = {{0, 4}, {17, 4}, {16, 16}, {1, 1}};
    for (const auto &c : b37) {
        set(37, c[0]);
        EXPECT_EQ(pdev->tuning.b37, c[1]) << "37 with " << c[0];
        EXPECT_EQ(get(37), 0u);
    }
    /* 136 reads the byte 140 set. */
    set(140, 0x44);
    EXPECT_EQ(get(136), 0x44u);
}

TEST_F(WalPdevParam, EveryCallIsLoggedAndTheNavOffsetCapIsLoggedOnlyAboveOneMs)
{
    const char *cap = "NAV offset(%d) is more than 1ms capping it to 1ms";
    uint32_t seq = wlan_log_mem_written();
    set(115, 1000);
    EXPECT_EQ(log_count(seq, cap), 0u);
    set(115, 1001);
    EXPECT_EQ(log_count(seq, cap), 1u);
    set(200, 1);
    const auto logs = logs_since(seq, kSetLog);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[1].args[1], 115u);
    EXPECT_EQ(logs[1].args[2], 1001u);
    EXPECT_EQ(logs[2].args[1], 200u);
}

TEST_F(WalPdevParam, ResetParametersRequestTheirResets)
{
    set(42, 3);
    auto r = resets();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], std::make_pair(3u, 75u));
    for (uint32_t v : {0u, 6u, 0xFFFFFFFFu})
        set(42, v);
    EXPECT_TRUE(resets().empty()) << "42 outside 1-5 does nothing";

    /* 34: mode 0 reason 2 with the restart flag set around the request. */
    const uint32_t flags = pdev->flags;
    set(34, 1);
    r = resets();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], std::make_pair(0u, 2u));
    EXPECT_EQ(pdev->flags & WAL_PDEV_F_RESTART, 0u);
    EXPECT_EQ(pdev->flags, flags);
    /* Delivered, the reset sees the flag cleared again; the request had
     * it set, which the mode-0 handler does not read. */
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 0u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 2u);
}

TEST_F(WalPdevParam, TransmitPowerLimitsAreRefusedOnTheOtherBand)
{
    const char *lim2 = "SET_PDEV_PARAM: TXPOWER_LIMIT2G Invalid Band/PowerLimit";
    const char *lim5 = "SET_PDEV_PARAM: TXPOWER_LIMIT5G Invalid Band/PowerLimit";
    whal_mac_param_rec *mp = whal_mac_param_get(pdev->mac_id);
    ASSERT_NE(mp, nullptr);
    *mp = whal_mac_param_rec{};
    pdev->cur_chan.mhz = 5180;
    uint32_t seq = wlan_log_mem_written();
    set(7, 30);
    set(151, 30);
    EXPECT_EQ(log_count(seq, lim2), 2u);
    EXPECT_EQ(mp->tx_power_limit[1], 0u);
    set(8, 40);
    EXPECT_EQ(mp->tx_power_limit[0], 40u);
    EXPECT_EQ(pdev->tuning.txpower_limit_5g, 40u);

    pdev->cur_chan.mhz = 2412;
    seq = wlan_log_mem_written();
    set(8, 41);
    set(152, 41);
    EXPECT_EQ(log_count(seq, lim5), 2u);
    EXPECT_EQ(mp->tx_power_limit[0], 40u);
    set(7, 31);
    EXPECT_EQ(mp->tx_power_limit[1], 31u);
    EXPECT_EQ(pdev->tuning.txpower_limit_2g, 31u);
    /* 2999 MHz is still 2.4 GHz. */
    pdev->cur_chan.mhz = 2999;
    set(7, 32);
    EXPECT_EQ(mp->tx_power_limit[1], 32u);
}

TEST_F(WalPdevParam, SmallStoresFollowTheirRules)
{
    set(70, 3599);
    EXPECT_EQ(pdev->tuning.mac_word70, 0u) << "3599 is ignored";
    set(70, 3600);
    EXPECT_EQ(pdev->tuning.mac_word70, 3600u);
    set(92, 0x00010002);
    EXPECT_EQ(pdev->tuning.b92, 0x21u);
    set(92, 0x000E000D);
    EXPECT_EQ(pdev->tuning.b92, 0xDEu);
    /* Its bit 7 lowers the PPDU duration limit of 68 to 4000. */
    set(68, 9000);
    EXPECT_EQ(pdev->tuning.ppdu_dur[1], 4000u);
    set(92, 0);
    set(3, 0x5502);
    EXPECT_EQ(pdev->tuning.b3[2], 0x55u);
    set(3, 0x6604);
    EXPECT_EQ(pdev->tuning.b3[2], 0x55u) << "index 4 is ignored";
    set(32, 0xC0000007);
    EXPECT_EQ(pdev->tuning.w32[3], 7u);
    set(0, 100);
    EXPECT_EQ(pdev->tuning.b0, 64u);
    EXPECT_EQ(pdev->ac_cfg_a[3], 64u);
    set(1, 300);
    EXPECT_EQ(pdev->tuning.b1, 200u);
    set(23, 40000);
    EXPECT_EQ(pdev->tuning.w23, 30000u);
    set(112, 9);
    EXPECT_EQ(pdev->tuning.b112, 5u);
    set(68, 9000);
    EXPECT_EQ(pdev->tuning.ppdu_dur[0], 5400u);
    set(22, 7);
    EXPECT_NE(pdev->state_flags & WAL_PDEV_SF_RESET_DIS, 0u);
    set(22, 0);
    EXPECT_EQ(pdev->state_flags & WAL_PDEV_SF_RESET_DIS, 0u);
    /* 58: the data-stall configuration only with a non-zero low field. */
    const uint32_t n = wal_dstall_cfg_get(pdev->mac_id)->count;
    set(58, 0x400);
    EXPECT_EQ(wal_dstall_cfg_get(pdev->mac_id)->count, n);
    EXPECT_EQ(pdev->state_flags & WAL_PDEV_SF_DSTALL, 0u);
    set(58, 0x401);
    EXPECT_EQ(wal_dstall_cfg_get(pdev->mac_id)->count, n + 1);
    EXPECT_EQ(wal_dstall_cfg_get(pdev->mac_id)->value, 0x401u);
    EXPECT_NE(pdev->state_flags & WAL_PDEV_SF_DSTALL, 0u);
}

TEST_F(WalPdevParam, NavOverrideIsRefusedWhileAResetIsPendingAndProgrammedOtherwise)
{
    const char *busy = "Reset in progress. Failed to update NAV_OVERRIDE_CTRL";
    *whal_mac_param_get(pdev->mac_id) = whal_mac_param_rec{};
    /* The MAC's register window, which the WHAL attach would give it. */
    const uintptr_t saved_regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    hwio_write(WHAL_PMAC0_REGS + 0x17698u, 0);
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 1), WAL_DEV_RESET_OK);
    const uint32_t before = get(79);
    uint32_t seq = wlan_log_mem_written();
    hw_model::write_log_clear();
    set(79, 0x7);
    EXPECT_EQ(log_count(seq, busy), 1u);
    EXPECT_EQ(get(79), before);
    for (const hw_model::hw_write &w : hw_model::write_log())
        EXPECT_NE(w.addr, (uint32_t)pdev->whal->regs + 0x17698u) << "the refused value reached the register";
    pdev->reset_inprog = 0;
    /* mode 3, value 0x1234: bits 9-10 the mode, 11-26 the value, bit 0. */
    set(79, 3u | 0x1234u << 2);
    EXPECT_EQ(get(79) & 0x7FFFFFFu, 0x1234u << 11 | 3u << 9 | 1u);
    EXPECT_EQ(pdev->tuning.nav_override_set, 1u);
    pdev->whal->regs = saved_regs;
}

TEST_F(WalPdevParam, ChipCapabilityFollowsTheHardwareVariant)
{
    whal_mac_param_rec *mp = whal_mac_param_get(pdev->mac_id);
    ASSERT_NE(mp, nullptr);
    const uint32_t want[4] = {37, 16, 8, 4};
    for (uint32_t v = 0; v < 4; v++) {
        mp->hw_variant = v;
        EXPECT_EQ(get(123), want[v]) << "variant " << v;
    }
    mp->hw_variant = 0;
}

/* Ids above 158 and the ignored ids change nothing a getter, the pdev or
 * its tuning block shows; 156 (a channel record) is refused. */
TEST_F(WalPdevParam, AniPeriodsAndSettingReachThePhyAndAZeroPeriodIsIgnored)
{
    ASSERT_NE(pdev->phy, nullptr);
    const phyrf_ani_settings *a = phyrf_ani_settings_get(pdev->phy);
    ASSERT_NE(a, nullptr);
    const phyrf_ani_settings saved = *a;
    struct row {
        uint32_t id, v;
        uint32_t listen, poll;
        uint8_t cfg;
    };
    /* Each row starts from listen 100, poll 200, setting 3. */
    const row rows[] = {
        {11, 500, 500, 200, 3},
        {11, 0x12340064u, 100, 200, 3}, /* only the low 16 bits count */
        {11, 0x10000u, 100, 200, 3},    /* low 16 bits 0: unchanged */
        {12, 0xFFFFu, 100, 0xFFFF, 3},
        {12, 0, 100, 200, 3},
        {13, 0x1FFu, 100, 200, 0xFF},
        {13, 0, 100, 200, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << " v 0x" << std::hex << r.v);
        phyrf_ani_set_listen_period(pdev->phy, 100);
        phyrf_ani_set_poll_period(pdev->phy, 200);
        phyrf_ani_set_cfg(pdev->phy, 3);
        set(r.id, r.v);
        EXPECT_EQ(a->listen_period, r.listen);
        EXPECT_EQ(a->poll_period, r.poll);
        EXPECT_EQ(a->cfg, r.cfg);
    }
    phyrf_ani_set_listen_period(pdev->phy, saved.listen_period);
    phyrf_ani_set_poll_period(pdev->phy, saved.poll_period);
    phyrf_ani_set_cfg(pdev->phy, saved.cfg);
}

TEST_F(WalPdevParam, LpiChainLimitTakesTheLowByteOfTheValue)
{
    ASSERT_NE(pdev->phy, nullptr);
    const uint32_t saved = phyrf_reset_lpi_chain_mask(pdev->phy);
    const uint32_t cases[][2] = {{3, 3}, {0x1FF, 0xFF}, {0x100, 0}, {0, 0}, {0xFFFFFF02u, 2}};
    for (const auto &c : cases) {
        phyrf_reset_lpi_chain_limit(pdev->phy, 7);
        set(138, c[0]);
        EXPECT_EQ(phyrf_reset_lpi_chain_mask(pdev->phy), c[1]) << std::hex << c[0];
    }
    phyrf_reset_lpi_chain_limit(pdev->phy, saved);
}

TEST_F(WalPdevParam, PowerSaveReductionTakesTheLowByteAndIsNotEnabled)
{
    const uint32_t cases[][2] = {{8, 8}, {0x1FF, 0xFF}, {0x300, 0}};
    for (const auto &c : cases) {
        const uint32_t calls = phyrf_bdf_pwr_red_get()->calls;
        set(157, c[0]);
        EXPECT_EQ(phyrf_bdf_pwr_red_get()->calls, calls + 1);
        EXPECT_EQ(phyrf_bdf_pwr_red_get()->value, c[1]) << std::hex << c[0];
        EXPECT_EQ(phyrf_bdf_pwr_red_get()->application, 0u);
        EXPECT_EQ(phyrf_bdf_pwr_red_get()->enabled[0], c[1] != 0 ? 1u : 0u);
        EXPECT_EQ(phyrf_bdf_pwr_red_get()->values[0], c[1]);
    }
}

/* Parameter 15: value 2 in its low bits takes the self-generated
 * responses off the automatic chainmask (pdev flag bit 6) and any other
 * gives it back; bits 8-11 are the mask forced on every response slot,
 * none when 0. */
TEST_F(WalPdevParam, SelfGeneratedChainmaskIsForcedFromBits8To11)
{
    struct row {
        uint32_t value;
        bool auto_bit;
        uint32_t mask; /* what every slot holds after */
    };
    const row rows[] = {
        {0x0502, false, 5},
        {0x0301, true, 3},
        {0x0F03, true, 15},
        {0x0002, false, 15},
        {0xF0A02, false, 10},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        set(15, r.value);
        EXPECT_EQ((pdev->flags >> 6) & 1u, r.auto_bit ? 1u : 0u);
        for (uint32_t slot = 0; slot < WHAL_SELFGEN_RESP_SLOTS; slot++)
            EXPECT_EQ(whal_selfgen_resp_chainmask(pdev->whal, slot), r.mask) << slot;
    }
}

/* Receive mode control: 98 programs M1 and M2 (kept) with M3 from the
 * value into the receive block; 99 with a value creates the timer once,
 * 99 with 0 arms it; the timer applies the pending marks only while the
 * hold bit is clear. */
TEST_F(WalPdevParam, ReceiveModeParametersProgramTheModesAndArmTheirTimer)
{
    const whal_recv_state *rs = whal_recv_state_get(pdev->mac_id);
    ASSERT_NE(rs, nullptr);
    struct row {
        uint8_t ctrl_before;
        uint32_t v98;
        uint8_t modes[3];
    };
    const row rows[] = {
        {0, 1, {0, 0, 1}},
        {WAL_PDEV_RXM_M1, 0, {1, 0, 0}},
        {WAL_PDEV_RXM_M1 | WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_M3, 2, {1, 1, 1}},
        {WAL_PDEV_RXM_M2, 0x100, {0, 1, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.v98);
        pdev->rx_mode_ctrl = r.ctrl_before;
        const uint32_t commits = rs->rx_mode_commits;
        set(98, r.v98);
        EXPECT_EQ(std::vector<uint8_t>(rs->rx_mode, rs->rx_mode + 3), std::vector<uint8_t>(r.modes, r.modes + 3));
        EXPECT_EQ(rs->rx_mode_commits, commits + 1);
        EXPECT_EQ(rs->rx_mode_enable, 1u);
        const uint8_t want = (r.modes[0] ? WAL_PDEV_RXM_M1 : 0) | (r.modes[1] ? WAL_PDEV_RXM_M2 : 0) |
                             (r.modes[2] ? WAL_PDEV_RXM_M3 : 0);
        EXPECT_EQ(pdev->rx_mode_ctrl & (WAL_PDEV_RXM_M1 | WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_M3), want);
    }

    pdev->rx_mode_ctrl = 0;
    test_support::task t;
    t.start(
        [&] {
            virtual_rt0::Thread rt;
            if (!rt.enter())
                return;
            /* Not created yet: nothing is armed. */
            set(99, 0);
            EXPECT_EQ(rt.next_expiry(), UINT64_MAX);
            set(99, 1);
            EXPECT_NE(pdev->rx_mode_ctrl & WAL_PDEV_RXM_CREATED, 0u);
            set(99, 1);
            EXPECT_EQ(rt.next_expiry(), UINT64_MAX) << "creating arms nothing";
            struct expiry {
                const char *name;
                uint8_t extra;
                bool applies;
            };
            for (const expiry &e : {expiry{"held", WAL_PDEV_RXM_HOLD, false}, expiry{"free", 0, true}}) {
                SCOPED_TRACE(e.name);
                set(99, 0);
                EXPECT_NE(pdev->rx_mode_ctrl & WAL_PDEV_RXM_ARMED, 0u);
                ASSERT_NE(rt.next_expiry(), UINT64_MAX);
                pdev->rx_mode_ctrl = (uint8_t)(WAL_PDEV_RXM_CREATED | WAL_PDEV_RXM_ARMED | WAL_PDEV_RXM_PEND1 |
                                               WAL_PDEV_RXM_M3 | e.extra);
                const uint32_t commits = rs->rx_mode_commits;
                rt.run_to(rt.next_expiry());
                EXPECT_EQ(rs->rx_mode_commits, commits + (e.applies ? 1u : 0u));
                if (e.applies) {
                    EXPECT_EQ(std::vector<uint8_t>(rs->rx_mode, rs->rx_mode + 3), (std::vector<uint8_t>{1, 0, 1}));
                    EXPECT_EQ(pdev->rx_mode_ctrl & (WAL_PDEV_RXM_ARMED | WAL_PDEV_RXM_PEND1 | WAL_PDEV_RXM_PEND2), 0u);
                } else {
                    EXPECT_NE(pdev->rx_mode_ctrl & WAL_PDEV_RXM_PEND1, 0u) << "a held timer keeps its marks";
                }
            }
            rt.leave();
        },
        "rt0");
    t.join();
    pdev->rx_mode_ctrl = 0;
}

/* Parameter 90: a non-negative value drops the pending M1 mark and commits
 * the current modes again; a negative one programs the two OBSS thresholds
 * (the second only with bit 30) when bit 29 is set, and is kept as a byte
 * otherwise.  Parameter 130 sets the OBSS-PD enables and values of the
 * receive block.  Each row starts from a known receive state. */
TEST_F(WalPdevParam, ParametersNinetyAndOneThirtyProgramTheObssSettings)
{
    whal_recv_state *rs = whal_recv_state_get(pdev->mac_id);
    ASSERT_NE(rs, nullptr);
    struct row {
        const char *name;
        uint32_t id, value;
        uint8_t obss, srg, aux;
        uint32_t packed; /* bit 0 non-SRG on, bits 1-8 its value, bit 9 SRG on, bits 10-17 its value */
        bool commits;
    };
    const uint32_t start_packed = 0x5u << 1; /* non-SRG value 5, both off */
    const row rows[] = {
        {"90 positive recommits", 90, 0x0000ABCD, 0x77, 0x66, 0x11, start_packed, true},
        {"90 negative, both thresholds", 90, 0xE000B4C8, 0xC8, 0xB4, 0x11, start_packed, false},
        {"90 negative, first threshold", 90, 0xA000B4C8, 0xC8, 0x66, 0x11, start_packed, false},
        {"90 negative, kept as a byte", 90, 0xC000B4C8, 0x77, 0x66, 0xC8, start_packed, false},
        {"130 positive, non-SRG on", 130, 0x00000003, 0x77, 0x66, 0x11, start_packed | 1u, false},
        {"130 positive, non-SRG off", 130, 0x00000100, 0x77, 0x66, 0x11, start_packed, false},
        {"130 positive with SRG", 130, 0x40002A01, 0x77, 0x66, 0x11, start_packed | 1u | 1u << 9 | 0x2Au << 10, false},
        {"130 negative, non-SRG value then on", 130, 0x80000021, 0x77, 0x66, 0x11, 0x21u << 1 | 1u, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        rs->obss_thresh = 0x77;
        rs->srg_thresh = 0x66;
        rs->sr_packed = start_packed;
        pdev->rx_mode_aux = 0x11;
        pdev->rx_mode_ctrl = WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_PEND1 | WAL_PDEV_RXM_PEND2;
        const uint32_t commits = rs->rx_mode_commits;
        set(r.id, r.value);
        EXPECT_EQ(rs->obss_thresh, r.obss);
        EXPECT_EQ(rs->srg_thresh, r.srg);
        EXPECT_EQ(pdev->rx_mode_aux, r.aux);
        EXPECT_EQ(rs->sr_packed, r.packed);
        EXPECT_EQ(rs->rx_mode_commits, commits + (r.commits ? 1u : 0u));
        if (r.commits) {
            EXPECT_EQ(std::vector<uint8_t>(rs->rx_mode, rs->rx_mode + 3), (std::vector<uint8_t>{0, 1, 0}));
            EXPECT_EQ(pdev->rx_mode_ctrl, WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_PEND2) << "only the M1 mark goes";
        } else {
            EXPECT_EQ(pdev->rx_mode_ctrl, WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_PEND1 | WAL_PDEV_RXM_PEND2);
        }
    }
    pdev->rx_mode_ctrl = 0;
    rs->sr_packed = 0;
}

TEST_F(WalPdevParam, IgnoredAndUnknownIdsChangeNothing)
{
    set(4, 0x21);
    const wal_pdev_tuning tuning = pdev->tuning;
    const uint32_t flags = pdev->flags;
    const uint16_t state = pdev->state_flags;
    for (uint32_t id : {14u, 19u,  33u,  41u,  47u,  54u,  57u,  60u,  66u,  82u,  88u,  91u,        96u,
                        97u, 120u, 123u, 124u, 139u, 143u, 145u, 153u, 156u, 159u, 200u, 0xFFFFFFFFu}) {
        for (uint32_t v : {0u, 1u, 0xFFFFFFFFu})
            set(id, v);
    }
    EXPECT_EQ(memcmp(&pdev->tuning, &tuning, sizeof(tuning)), 0);
    EXPECT_EQ(pdev->flags, flags);
    EXPECT_EQ(pdev->state_flags, state);
    EXPECT_TRUE(resets().empty());
    EXPECT_EQ(get(4), 0x21u);
    for (uint32_t id : {159u, 1000u})
        EXPECT_EQ(get(id), 0u);
}

/* The dynamic-bandwidth channel comes from the WLAN layer as a record. */
TEST_F(WalPdevParam, DynamicBandwidthChannelIsTakenOnlyWithItsFlag)
{
    wal_channel c{5180, 5210, 0, WAL_CHAN_BAND_5G, 10, 0};
    wal_pdev_set_dbw_chan(pdev, &c);
    EXPECT_EQ(pdev->tuning.dbw_chan.mhz, 0u);
    c.flags = WAL_CHAN_FLAG_DBW;
    wal_pdev_set_dbw_chan(pdev, &c);
    EXPECT_EQ(pdev->tuning.dbw_chan.mhz, 5180u);
    EXPECT_EQ(pdev->tuning.dbw_chan.band_center_freq1, 5210u);
    wal_pdev_set_dbw_chan(pdev, nullptr);
    EXPECT_EQ(pdev->tuning.dbw_chan.mhz, 5180u);
}

/* Parameter 126 stops the protection domain only with the debug option. */
TEST_F(WalPdevParam, FatalNotifyIsRefusedWithoutTheDebugOption)
{
    ASSERT_EQ(g_wal_pdev_param_fatal_notify_enable, 0u);
    const uint32_t seq = wlan_log_mem_written();
    set(126, 0xA5);
    EXPECT_EQ(log_count(seq, "SET_PDEV_PARAM: fatal notify refused value=0x%x"), 1u);
}

}  // namespace
