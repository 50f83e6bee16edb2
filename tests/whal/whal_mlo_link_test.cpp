// Multi-link doorbells, link timestamps, link clock and sync, and the WSI
// around a MAC reset, against the multi-link block and WSI model playing
// the partner chip: doorbell data outside the valid bits, the multi-link
// interrupt acknowledgement, the FTM doorbell and its timer, the register
// freeze and its time-out, the recipe freeze, the WSIB pause and idle, and
// the WSI interrupt handler with its fast recovery.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/whal_wsi_fixture.h"
#include "whal/whal_dev.h"

namespace {

using namespace whal_wsi_test;

constexpr uint32_t kAns = hw_mlo::FREEZE_ANSWER;

class MloLink : public WsiFixture {
protected:
    void TearDown() override
    {
        platform_set_fw_mode(0);
        WsiFixture::TearDown();
    }
    whal_mac_err_stats *stats() { return whal_mac_err_stats_get(0); }
};

/* ---- doorbells -------------------------------------------------------------------------- */

TEST_F(MloLink, DoorbellDataIsTakenThroughItsMaskOrCountedAsCorruption)
{
    struct row {
        uint32_t valid, data, mask;
        uint32_t ret, acked, left;
        bool corrupt;
    };
    const row rows[] = {
        {0xF, 0x3, 0x1, 0x1, 0x1, 0x2, false},
        {0xF, 0x13, 0xF, 0, 0x13, 0, true},  /* a bit outside valid: all of it acknowledged */
        {0xF, 0xF, 0x0, 0, 0x0, 0xF, false}, /* equal to valid, mask 0: 0 written back */
        {0x0, 0x1, 0xF, 0, 0x1, 0, true},    /* nothing valid */
        {0xFF, 0x0, 0xFF, 0, 0x0, 0, false},
    };
    const uint32_t src = 4;
    for (const row &r : rows) {
        SCOPED_TRACE(r.data);
        hwio_write(win(WHAL_MLO_DB_IN(src)), 0xFFFFFFFFu);
        hw_mlo::ring(src, r.data);
        whal_mlo_set_doorbell_mask(dev, 2, r.mask);
        const uint64_t before = stats()->wsi_corruption;
        const uint32_t seq = wlan_log_mem_written();
        hw_model::write_log_clear();
        EXPECT_EQ(whal_mlo_get_pending_doorbell_interrupts(dev, src, 2, r.valid), r.ret);
        EXPECT_EQ(writes_to(win(WHAL_MLO_DB_IN(src))), (std::vector<uint32_t>{r.acked}));
        EXPECT_EQ(rd(WHAL_MLO_DB_IN(src)), r.left);
        EXPECT_EQ(stats()->wsi_corruption - before, r.corrupt ? 1u : 0u);
        const auto l = logs(seq,
                            "whal_mlo_get_pending_doorbell_interrupts() WSI corruption detected in data from "
                            "src_link_id : %d, counter is %d");
        ASSERT_EQ(l.size(), r.corrupt ? 1u : 0u);
        if (r.corrupt) {
            EXPECT_EQ(l[0], (std::vector<uint32_t>{src, (uint32_t)stats()->wsi_corruption}));
        }
    }
    EXPECT_EQ(dev->mlo_rec->db_mask[2], 0xFFu);
    EXPECT_EQ(rd(WHAL_MLO_DB_MASK(2)), 0xFFu);
    EXPECT_EQ(whal_mlo_get_pending_doorbell_interrupts(dev, 6, 0, 0xF), 0u) << "no link 6";
    EXPECT_EQ(whal_mlo_get_pending_doorbell_interrupts(dev, 0, 4, 0xF), 0u) << "no mask 4";
}

/* ---- WSI group registers ------------------------------------------------------------------ */

/* The WSI group registers take the configuration: this chip and the chip
 * count, then per chip record its chip, its local-link count and its
 * links' hardware ids with their valid bits; records the configuration
 * lacks read 0, and after the configuration starts over every register
 * is written 0. */
TEST_F(MloLink, TheWsiGroupRegistersFollowTheConfiguration)
{
    platform_mlo_reset();
    ASSERT_EQ(mlo_cfg_set_chip(1, 2), 0);
    ASSERT_EQ(mlo_cfg_set_chip_info(0, 1, 2, 0, 3, 1), 0);
    ASSERT_EQ(mlo_cfg_set_chip_info(0, 1, 2, 1, 4, 0), 0);
    ASSERT_EQ(mlo_cfg_set_chip_info(1, 2, 1, 0, 5, 1), 0);
    hw_model::write_log_clear();
    whal_mlo_wsi_regs_init(dev);
    EXPECT_EQ(hw_model::write_log(),
              (std::vector<hw_model::hw_write>{{win(WHAL_MLO_WSI_GROUP_CFG), 0x211u},
                                               {win(WHAL_MLO_WSI_CHIP_CFG(0)), 0x48321u},
                                               {win(WHAL_MLO_WSI_CHIP_CFG(1)), 0x8512u},
                                               {win(WHAL_MLO_WSI_CHIP_CFG(2)), 0u},
                                               {win(WHAL_MLO_WSI_CHIP_CFG(3)), 0u}}));
    mlo_cfg_reset();
    hw_model::write_log_clear();
    whal_mlo_wsi_regs_init(dev);
    const auto w = hw_model::write_log();
    ASSERT_EQ(w.size(), 1u + WHAL_MLO_WSI_CHIPS);
    for (const hw_model::hw_write &x : w)
        EXPECT_EQ(x.value, 0u) << std::hex << x.addr;
    hw_model::write_log_clear();
    whal_mlo_wsi_regs_init(nullptr);
    EXPECT_TRUE(hw_model::write_log().empty());
    platform_mlo_reset();
}

TEST_F(MloLink, TheInterruptIsAcknowledgedThroughItsEnable)
{
    struct row {
        uint32_t status, enable, acked, left, pending;
    };
    const row rows[] = {
        {0x11, 0x1F, 0x11, 0, 1},
        {0x10, 0x10, 0x10, 0, 0}, /* not a doorbell bit */
        {0x3, 0x1, 0x1, 0x2, 1},
        {0x4, 0x0, ~0u, 0x4, 0}, /* nothing enabled: no write */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.status);
        hwio_write(win(WHAL_MLO_INTR_STATUS), 0xFFFFFFFFu);
        hw_mlo::raise_intr(r.status);
        hwio_write(win(WHAL_MLO_INTR_ENABLE), r.enable);
        hw_model::write_log_clear();
        uint32_t pending = 7;
        whal_mlo_doorbell_intr_get(dev->regs, &pending);
        EXPECT_EQ(pending, r.pending);
        EXPECT_EQ(writes_to(win(WHAL_MLO_INTR_STATUS)),
                  r.acked == ~0u ? std::vector<uint32_t>{} : std::vector<uint32_t>{r.acked});
        EXPECT_EQ(rd(WHAL_MLO_INTR_STATUS), r.left);
    }
}

TEST_F(MloLink, DoorbellStatusShowsTheLinksThatRang)
{
    hw_mlo::ring(1, 0x8);
    hw_mlo::ring(5, 0x1);
    EXPECT_EQ(whal_mlo_get_doorbell_status(dev), (1u << 1) | (1u << 5));
}

uint32_t g_hook_args;
uint32_t record_hook(whal_dev *, uint32_t arg)
{
    g_hook_args = g_hook_args * 10 + arg;
    return 5;
}

TEST_F(MloLink, TheFtmDoorbellReachesThePartnerAndArmsItsTimerOnceInFactoryMode)
{
    const uint32_t seq = wlan_log_mem_written();
    whal_mlo_doorbell_send(dev, 3, 0x101);
    EXPECT_EQ(hw_mlo::doorbells_out(), (std::vector<hw_mlo::doorbell>{{3, 0x101}}));
    EXPECT_EQ(logs(seq, "FTM_MLO  dest_link_id=%d val=%d p_whal_mac_struct->hw_link_id=%d "),
              (std::vector<std::vector<uint32_t>>{{3, 0x101, dev->hw_link_id}}));
    EXPECT_EQ(dev->ftm_pending, 0u) << "not in factory mode";

    virtual_rt0::Thread rt0;
    ASSERT_TRUE(rt0.enter());
    platform_set_fw_mode(1);
    g_hook_args = 0;
    dev->mlo_rec->doorbell_hook = record_hook;
    whal_mlo_doorbell_send(dev, 2, 0x100);
    EXPECT_EQ(dev->ftm_pending, 0u);
    whal_mlo_doorbell_send(dev, 2, 0x101);
    EXPECT_EQ(dev->ftm_pending, 1u);
    virtual_rt0::now_us() += 50000;
    whal_mlo_doorbell_send(dev, 2, 0x101); /* while waiting: the timer stays as armed */
    EXPECT_EQ(rt0.next_expiry(), virtual_rt0::now_us() + 50000);
    virtual_rt0::now_us() += 50000;
    rt0.run();
    EXPECT_EQ(dev->ftm_pending, 0u);
    EXPECT_EQ(g_hook_args, 1u) << "the hook once, with 1";
    EXPECT_EQ(rt0.next_expiry(), UINT64_MAX);
    rt0.leave();
    EXPECT_EQ(whal_mlo_doorbell_hook(dev, 4), 5u);
    dev->mlo_rec->doorbell_hook = nullptr;
    EXPECT_EQ(whal_mlo_doorbell_hook(dev, 4), 0u);
    whal_mlo_doorbell_send(dev, 6, 1); /* no link 6 */
    EXPECT_EQ(hw_mlo::doorbells_out().size(), 4u);
}

/* ---- timestamps, clock and sync -------------------------------------------------------------- */

TEST_F(MloLink, TimestampsReadAndLoadTheLinkTime)
{
    hw_mlo::link_ts_set(0x0000000500000007ull, 0x1234);
    uint64_t ts = 0;
    uint16_t ext = 0;
    whal_mlo_get_link_timestamps(dev, &ts, &ext);
    EXPECT_EQ(ts, 0x0000000500000007ull);
    EXPECT_EQ(ext, 0x1234u);
    /* The local time is the MAC's global TSF, which runs. */
    auto local = [] { return rd(WHAL_MLO_LOCAL_TS_LO) | (uint64_t)rd(WHAL_MLO_LOCAL_TS_HI) << 32; };
    const uint64_t before = local();
    const uint64_t g = whal_mlo_get_global_ts(dev);
    const uint64_t m = whal_mlo_get_mlo_ts(dev);
    const uint64_t after = local();
    EXPECT_GE(g - ts, before);
    EXPECT_LE(m - ts, after);
    EXPECT_LE(g, m);
    hw_model::write_log_clear();
    whal_mlo_set_link_timestamps(dev, 0xAABBCCDD11223344ull, 0x55);
    const std::vector<hw_model::hw_write> want = {
        {win(WHAL_MLO_TS_LOAD_LO), 0x11223344u},
        {win(WHAL_MLO_TS_LOAD_HI), 0xAABBCCDDu},
        {win(WHAL_MLO_TS_LOAD_EXT), 0x55u},
        {win(WHAL_MLO_TS_LOAD), 1},
    };
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(MloLink, TheLinkClockFollowsTheMacClock)
{
    struct row {
        uint32_t c, a2, b2;
    };
    for (const row &r : {row{160, 2, 208}, row{320, 2, 418}, row{384, 2, 502}}) {
        SCOPED_TRACE(r.c);
        whal_reset_state_get(0)->timing0 = r.c;
        dev->mlo_rec->link_clk_sel = 5;
        whal_mlo_link_clk_init(dev);
        EXPECT_EQ(rd(WHAL_MLO_LINK_CLK2), r.a2 << 10 | r.b2);
        EXPECT_EQ(rd(WHAL_MLO_LINK_CLK), (r.c - 1) | 5u << 10 | 1u << 13);
    }
    EXPECT_EQ(whal_reset_state_get(0)->timing0 = WHAL_RESET_TIMING0_DEFAULT, 160u);
}

TEST_F(MloLink, SyncPartnerAndLinkEnableSettersKeepTheirValues)
{
    whal_mlo_set_sync_cfg(dev, 0xFFFFFFFFu);
    EXPECT_EQ(rd(WHAL_MLO_SYNC_VALUE), 0x3FFFFFu);
    EXPECT_EQ(dev->mlo_rec->sync_value, 0xFFFFFFFFu);
    whal_mlo_set_sync_window(dev, 0x3FF, 0xFFFF);
    EXPECT_EQ(rd(WHAL_MLO_SYNC_WINDOW), 0x3FFFFFFu);
    EXPECT_EQ(dev->mlo_rec->sync_win_b, 0xFFFFu);
    whal_mlo_sync_enable(dev);
    EXPECT_EQ(rd(WHAL_MLO_SYNC_CTRL), 1u);
    EXPECT_EQ(dev->mlo_rec->sync_enabled, 1u);
    whal_mlo_set_link_enable(dev, 3);
    EXPECT_EQ(rd(WHAL_MLO_LINK_CTRL), 1u << 12);
    EXPECT_EQ(dev->mlo_rec->link_enable, 3u);
    for (uint32_t chip = 0; chip < 6; chip++)
        whal_mlo_add_partner_chip(dev->mlo_rec, chip + 10);
    EXPECT_EQ(dev->mlo_rec->partner_count, 5u) << "five at most";
    EXPECT_EQ(dev->mlo_rec->partner_chip[4], 14u);
    EXPECT_EQ(dev->mlo_rec->partner_valid[4], 1u);
    whal_mlo_nonpartner_mask(dev);
    EXPECT_EQ(rd(WHAL_MLO_PARTNER_CFG), 0x200A9u | 0x3Fu << 9) << "no group: no partner";
}

/* ---- freeze around a MAC reset -------------------------------------------------------------------- */

TEST_F(MloLink, SaveWithoutTheMultiLinkHardwareDoesNothing)
{
    ASSERT_EQ(dev->mlo_hw, 0u);
    hw_mlo::link_ts_set(99, 9);
    whal_mlo_reset_save(dev);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(dev->mlo_rec->saved_link_ts, 0u);
}

TEST_F(MloLink, RestoreOutsideModeThreeNeitherUnfreezesNorLoads)
{
    dev->mlo_hw = 1;
    whal_mlo_reset_save(dev);
    ASSERT_EQ(rd(WHAL_MLO_FREEZE_COMMIT), 1u);
    hw_model::write_log_clear();
    whal_mlo_reset_restore(dev);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(state()->reg_unfreezes, 0u);
}

TEST_F(MloLink, TheRegisterFreezeCommitsAndTheUnfreezeClearsInOrder)
{
    attach_mode3();
    ASSERT_EQ(dev->mlo_hw, 1u);
    hw_mlo::link_ts_set(0x0000000100000002ull, 0x77);
    whal_mlo_reset_save(dev);
    /* Each field goes in by read-modify-write: once bits 9-11 are set the
     * answering model's status bits are read back with them. */
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_CTRL)),
              (std::vector<uint32_t>{0xE00u, 0x1DE00u | kAns, 0x1DE0Fu | kAns, 0x1DEFFu | kAns}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_COMMIT)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(state()->reg_freezes, 1u);
    /* The MAC reset loads something else meanwhile. */
    hw_mlo::link_ts_set(0, 0);
    hw_model::write_log_clear();
    whal_mlo_reset_restore(dev);
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_COMMIT)), (std::vector<uint32_t>{0}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_CTRL)), (std::vector<uint32_t>{0x1D0FFu | kAns, 0xFFu, 0xF0u, 0}));
    EXPECT_EQ(state()->reg_unfreezes, 1u);
    /* The saved link timestamps come back through the load registers. */
    EXPECT_EQ(writes_to(win(WHAL_MLO_TS_LOAD_LO)), (std::vector<uint32_t>{2}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_TS_LOAD_HI)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_TS_LOAD_EXT)), (std::vector<uint32_t>{0x77}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_TS_LOAD)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(hw_mlo::ts_loads(), (std::vector<hw_mlo::ts_load>{{0x0000000100000002ull, 0x77}}));
}

TEST_F(MloLink, AFreezeTimeOutWithAToleratedCauseIsTracedCountedAndCommitted)
{
    hw_mlo::freeze_answer(false);
    hw_mlo::freeze_status_add(WHAL_MLO_FRZ_ST_A | WHAL_MLO_FRZ_ST_27);
    hwio_write(win(WHAL_MLO_WSI_LINK_STATUS), 0x4u << 17);
    const uint32_t before = stats()->wsi_freeze_timeout;
    whal_mlo_wsi_freeze(dev);
    EXPECT_EQ(stats()->wsi_freeze_timeout - before, 1u);
    EXPECT_EQ(rd(WHAL_MLO_FREEZE_COMMIT), 1u);
    const auto t = traces(0x10013u | 0x1F00u, 8);
    ASSERT_EQ(t.size(), 1u) << "the test thread is no WLAN thread: id bits all set";
    EXPECT_EQ(rd32(t[0].second.data()), 0xFu | 0u << 4 | 1u << 9);
    EXPECT_EQ(rd32(t[0].second.data() + 4), 0x4u << 17);
}

TEST_F(MloLink, AFreezeTimeOutWithoutAToleratedCauseStopsTheImage)
{
    hw_mlo::freeze_answer(false);
    whal_dev *d = dev;
    EXPECT_UMAC_STOPS(whal_mlo_wsi_freeze(d), "Assertion 0 failed", "whal_mlo", "712");
}

TEST_F(MloLink, WithTheHardwareRecoveryTheFreezeRunsTheRecipeAndNeverItsFields)
{
    attach_mode3();
    whal_hwmlo_recovery_set(1);
    whal_mlo_reset_save(dev);
    whal_mlo_reset_restore(dev);
    for (uint32_t v : writes_to(win(WHAL_MLO_FREEZE_CTRL)))
        EXPECT_EQ(v & WHAL_MLO_FRZ_REQ_B, 0u) << std::hex << v;
    EXPECT_TRUE(writes_to(win(WHAL_MLO_FREEZE_COMMIT)).empty());
    EXPECT_EQ(state()->recipe_freezes, 1u);
    EXPECT_EQ(state()->recipe_unfreezes, 1u);
    EXPECT_EQ(state()->reg_freezes + state()->reg_unfreezes, 0u);
    const std::vector<marker> s = steps();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], (marker{17, 1}));
    EXPECT_EQ(s[1], (marker{18, 1}));
    EXPECT_EQ(s[2], (marker{1, 0}));
    EXPECT_EQ(s.back(), (marker{34, 1})) << "the unfreeze's own marker after phase 3's";
}

TEST_F(MloLink, TheAlternateFreezeFlushesAndPulsesAndSkipsTheUnfreeze)
{
    attach_mode3();
    dev->mlo_rec->alt_freeze = 1;
    whal_mlo_reset_save(dev);
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_CTRL)),
              (std::vector<uint32_t>{0xE00u, 0x1FE00u | kAns, 0x1FE0Fu | kAns, 0x1FFFFu | kAns}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_FREEZE_COMMIT)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_SFM_CLR)), (std::vector<uint32_t>{0xF}));
    EXPECT_EQ(writes_to(win(WHAL_MLO_LINK_CTRL)), (std::vector<uint32_t>{0x8, 0xC, 0x4, 0}));
    hw_model::write_log_clear();
    whal_mlo_reset_restore(dev);
    EXPECT_TRUE(writes_to(win(WHAL_MLO_FREEZE_COMMIT)).empty());
    EXPECT_EQ(writes_to(win(WHAL_MLO_TS_LOAD)), (std::vector<uint32_t>{1}));
}

/* ---- WSIB ------------------------------------------------------------------------------------------- */

TEST_F(MloLink, AWsibPauseOfZeroOnlyClearsThePauseBit)
{
    hwio_write(WHAL_WSIB_PAUSE_REG, 0xFFu);
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();
    whal_mlo_ssr_wsib_pause(0);
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_model::hw_write>{{WHAL_WSIB_PAUSE_REG, 0x7Fu}}));
    EXPECT_EQ(logs(seq, "MLO_SSR WSIB-pause:%u done"), (std::vector<std::vector<uint32_t>>{{0}}));
}

TEST_F(MloLink, AWsibPausePulsesTheResetAndRaisesTheMasterSync)
{
    const uint32_t seq = wlan_log_mem_written();
    whal_mlo_ssr_wsib_pause(1);
    EXPECT_EQ(writes_to(WHAL_WSIB_RESET_REG), (std::vector<uint32_t>{0x4, 0}));
    EXPECT_EQ(writes_to(WHAL_WSIB_MASTER_SYNC), (std::vector<uint32_t>{1}));
    EXPECT_EQ(logs(seq, "MLO_SSR WSIB Reset done & Master sync high").size(), 1u);
    /* The paused bridge reads idle: the idle step lowers the sync. */
    whal_mlo_ssr_wsib_idle();
    EXPECT_EQ(writes_to(WHAL_WSIB_MASTER_SYNC), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(logs(seq, "MLO_SSR WSIB-idle:%u & Master sync low"), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(MloLink, ABridgeThatStaysBusyStopsTheIdleStepOnlyWithOptionBitSeven)
{
    hw_mlo::wsib_hold(0x4);
    const uint32_t seq = wlan_log_mem_written();
    const uint64_t t0 = cmnos_time_us();
    whal_mlo_ssr_wsib_idle();
    EXPECT_GE(cmnos_time_us() - t0, 20u) << "the wait of bits 16-31 of wsib_wait";
    EXPECT_EQ(logs(seq, "MLO_SSR WSIB-idle:%u & Master sync low"), (std::vector<std::vector<uint32_t>>{{0}}));
    g_whal_umac_reset.opt |= WHAL_UMAC_OPT_WSIB_IDLE_PANIC;
    EXPECT_UMAC_STOPS(whal_mlo_ssr_wsib_idle(), "Assertion wsib_idle failed", "whal_mlo_ssr", "[0-9]+");
}

/* ---- the WSI interrupt handler ------------------------------------------------------------------------ */

class WsiIntr : public MloLink {
protected:
    void SetUp() override
    {
        MloLink::SetUp();
        /* What the WAL's hardware recovery enable writes. */
        hwio_write(WHAL_WSI_P_STATUS, 2);
        hwio_write(WHAL_WSI_S1_STATUS, 63);
        hwio_write(WHAL_WSI_P_ENABLE, 2);
        hwio_write(WHAL_WSI_S1_ENABLE, 63);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_wsi_regs_select(nullptr);
        MloLink::TearDown();
    }
};

TEST_F(WsiIntr, EachLinkStatusBitAdvancesItsCounterAndIsAcknowledged)
{
    struct row {
        uint32_t bit, counter;
    };
    for (const row &r : {row{5, WHAL_WSI_CNT_S1_B5},
                         row{4, WHAL_WSI_CNT_S1_B4},
                         row{2, WHAL_WSI_CNT_S1_B2},
                         row{0, WHAL_WSI_CNT_S1_B0}}) {
        SCOPED_TRACE(r.bit);
        const uint32_t before = g_whal_wsi_cnt[r.counter], handled = g_whal_wsi_cnt[WHAL_WSI_CNT_HANDLED];
        hw_mlo::wsi_raise(1u << r.bit, 2);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(whal_wsi_intr_handler(), 0u);
        EXPECT_EQ(g_whal_wsi_cnt[r.counter] - before, 1u);
        EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_HANDLED] - handled, 1u);
        EXPECT_EQ(hwio_read(WHAL_WSI_S1_STATUS), 0u);
        EXPECT_EQ(hwio_read(WHAL_WSI_P_STATUS), 0u);
        EXPECT_EQ(logs(seq, "Before clearing the isr mask, isr_p_wsi : 0x%x, PMAC_PMCMN_R0_MCMN_ISR_S20 : 0x%x")[0][0],
                  2u);
        EXPECT_EQ(logs(seq,
                       "After clearing the isr mask, isr_s1_wsi : 0x%x, isr_p_wsi : 0x%x, "
                       "PMAC_PMCMN_R0_MCMN_ISR_S20 : 0x%x")[0][0],
                  0u);
        EXPECT_EQ(stats()->wsi_cnt[r.counter - 1], g_whal_wsi_cnt[r.counter]);
    }
    const auto t = traces(0x6000Fu | 0x1F00u, 40);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(rd32(t[3].second.data() + 8), 1u) << "the status (s1 bit 0)";
    EXPECT_EQ(rd32(t[3].second.data() + 12), g_whal_wsi_cnt[WHAL_WSI_CNT_HANDLED]);
    EXPECT_EQ(rd32(t[3].second.data() + 16 + 4 * 5), g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0]);
}

TEST_F(MloLink, TheWsiEnableClearsBothStatusesThenEnablesTheRecoveryBitAndEveryLinkBit)
{
    hw_mlo::wsi_raise(0x35u, 2);
    hw_model::write_log_clear();
    whal_wsi_intr_enable();
    /* The statuses are cleared before anything is enabled. */
    const std::vector<uint32_t> order = {WHAL_WSI_P_STATUS, WHAL_WSI_S1_STATUS, WHAL_WSI_P_ENABLE, WHAL_WSI_S1_ENABLE};
    std::vector<uint32_t> seen;
    for (const auto &w : hw_model::write_log())
        if (std::find(order.begin(), order.end(), w.addr) != order.end())
            seen.push_back(w.addr);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(hwio_read(WHAL_WSI_S1_STATUS), 0u);
    EXPECT_EQ(hwio_read(WHAL_WSI_P_STATUS), 0u);
    EXPECT_EQ(hwio_read(WHAL_WSI_P_ENABLE), 2u);
    EXPECT_EQ(hwio_read(WHAL_WSI_S1_ENABLE), 63u);
    /* A partner's loss now reaches the handler's fast recovery. */
    hw_mlo::wsi_raise(1u << 1, 0);
    const uint32_t fast = g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY];
    EXPECT_EQ(whal_wsi_intr_handler(), 0u);
    EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY] - fast, 1u);
    EXPECT_EQ(hwio_read(WHAL_WSI_S1_STATUS), 0u);
    /* The integrated chip's interrupt takes its line; a block without one
     * says so. */
    EXPECT_NE(whal_wsi_intr_line(), 0u);
    const whal_wsi_regs other = {
        SOC_CFG_BASE + 0x704u, SOC_CFG_BASE + 0x708u, SOC_CFG_BASE + 0x70Cu, SOC_CFG_BASE + 0x710u, 0};
    whal_wsi_regs_select(&other);
    EXPECT_EQ(whal_wsi_intr_line(), 0u);
    whal_wsi_regs_select(nullptr);
    hwio_write(WHAL_WSI_P_ENABLE, 0);
    hwio_write(WHAL_WSI_S1_ENABLE, 0);
}

TEST_F(WsiIntr, ABadConnectionStopsTheImage)
{
    hw_mlo::wsi_raise(1u << 3, 0);
    EXPECT_UMAC_STOPS(whal_wsi_intr_handler(), "Assertion BAD_WSI_CONNECTION failed", "whal_interrupt", "3099");
}

TEST_F(WsiIntr, TheHandlerWorksOnTheSelectedBlockOnly)
{
    /* A block elsewhere in the window, as a chip that places it so. */
    const whal_wsi_regs other = {
        SOC_CFG_BASE + 0x704u, SOC_CFG_BASE + 0x708u, SOC_CFG_BASE + 0x70Cu, SOC_CFG_BASE + 0x710u, 0};
    whal_wsi_regs_select(&other);
    EXPECT_EQ(whal_wsi_regs_get(), &other);
    hwio_write(other.s1_enable, 63);
    hwio_write(other.p_enable, 2);
    hwio_write(other.s1_status, 1u << 4);
    hw_mlo::wsi_raise(1u << 0, 0);
    const uint32_t b0 = g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0], b4 = g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B4];
    EXPECT_EQ(whal_wsi_intr_handler(), 0u);
    EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B4] - b4, 1u);
    EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0], b0) << "the integrated block is not read";
    /* The selected status is written back with its events; the integrated
     * block keeps its bit. */
    const std::vector<uint32_t> w = writes_to(other.s1_status);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), 1u << 4);
    EXPECT_EQ(hwio_read(WHAL_WSI_S1_STATUS), 1u);
    whal_wsi_regs_select(nullptr);
    EXPECT_EQ(whal_wsi_intr_handler(), 0u);
    EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_S1_B0] - b0, 1u);
}

/* Whether MAC 0's register lock was held by the reading thread at each read
 * of the bridge-status register 0x24170 (phase 1 reads it). */
struct lock_probe {
    uint32_t reads = 0, held = 0;
    static bool read(uint32_t addr, uint32_t *value, void *ctx)
    {
        lock_probe *p = static_cast<lock_probe *>(ctx);
        p->reads++;
        if (kora_rmutex_try_lock(whal_reg_lock_get(0)) == KORA_EOK) {
            p->held += whal_reg_lock_get(0)->count > 1 ? 1 : 0;
            kora_rmutex_unlock(whal_reg_lock_get(0));
        }
        *value = hw_model::peek(addr);
        return true;
    }
};

TEST_F(WsiIntr, AFastRecoveryRunsTheRecipeUnderMacZerosLockAndCountsIt)
{
    lock_probe probe;
    const uint32_t at = win(0x24170u);
    ASSERT_TRUE(hw_model::add_block({"lock_probe", at, 4, lock_probe::read, nullptr, &probe, nullptr}));
    const uint32_t seq = wlan_log_mem_written();
    hw_mlo::wsi_raise(1u << 1, 0);
    whal_wsi_intr_handler();
    hw_model::remove_block(at);
    EXPECT_EQ(g_whal_wsib_intr_reset_cnt, 1u);
    EXPECT_EQ(g_whal_wsi_cnt[WHAL_WSI_CNT_FAST_RECOVERY], 1u);
    EXPECT_EQ(probe.reads, 1u);
    EXPECT_EQ(probe.held, 1u) << "the recipe ran with the lock held";
    EXPECT_EQ(whal_reg_lock_get(0)->count, 0u) << "and released it";
    const std::vector<marker> s = steps();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], (marker{0x80, 1}));
    EXPECT_EQ(s[1], (marker{0x81, 1}));
    EXPECT_EQ(s[2], (marker{0x82, 1}));
    EXPECT_EQ(s[3], (marker{1, 0}));
    const std::vector<marker> tail(s.end() - 7, s.end());
    EXPECT_EQ(tail, (std::vector<marker>{{34, 0}, {0x23, 0}, {0x24, 0}, {0x83, 1}, {0x84, 1}, {0x85, 0}, {0x86, 0}}));
    EXPECT_EQ(state()->step, 0x24u);
    EXPECT_EQ(logs(seq,
                   "hwmlo_logging whal_hwmlo_fast_recovery_recipe  mlo_ts:%u, g_dbg_mlo_fast_recovery_entry_ts : "
                   "0x%x, g_whal_wsib_intr_reset_cnt:%d\n")
                  .size(),
              1u);
    EXPECT_EQ(logs(seq,
                   "hwmlo_logging whal_hwmlo_fast_recovery_recipe  mlo_ts:%u, g_dbg_mlo_fast_recovery_exit_ts : "
                   "0x%x g_whal_wsib_intr_reset_cnt:%d\n")
                  .size(),
              1u);
    EXPECT_EQ(hwio_read(WHAL_WSI_S1_STATUS), 0u) << "the request is acknowledged with the rest";
}

}  // namespace
