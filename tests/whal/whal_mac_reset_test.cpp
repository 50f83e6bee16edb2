// The MAC reset through the hardware model: its ordered steps and register
// writes with the lock order, the kept configuration written back although
// the PMAC pulse cleared the MAC window, the latched counters, the
// scheduler skip, the NAV override by cause, the channel class, the timing
// selectors, the counter latches that give up, the DMAC reset's ring stop,
// DMAC-common initialisation and idle check, and the WHAL attach's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hw/hw_mac_reset.h"
#include "hw/hw_mac_xmit.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "platform/platform_init.h"
#include "tests/support/whal_mac_fixture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_beacon.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_mac_init.h"
#include "whal/whal_pdev_ops.h"
#include "whal/whal_sring.h"
#include "whal/whal_wbm.h"
#include "whal/whal_xmit_control.h"

namespace {

using whal_mac_test::MacFixture;

class MacReset : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        ASSERT_TRUE(hw_mac_reset::install());
        chan = wal_channel{5180, 5180, 0, WAL_CHAN_BAND_5G, 10, 0};
        whal_cur_chan_set(dev, &chan, sizeof chan);
    }
    void TearDown() override
    {
        hw_mac_xmit::hold_buf_return_missing(0);
        hw_mac_reset::uninstall();
        MacFixture::TearDown();
    }
    std::vector<uint8_t> steps() const
    {
        uint32_t n = 0;
        const uint8_t *s = whal_mac_reset_steps(0, &n);
        return std::vector<uint8_t>(s, s + n);
    }
    bool has_step(uint8_t s) const
    {
        const std::vector<uint8_t> v = steps();
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    void reset(uint32_t flags, uint32_t cause)
    {
        uint32_t f = flags;
        whal_mac_reset(dev, &chan, &chan, &f, cause);
    }
    /* Index in the write log of the first write to addr (with the bits of
     * mask set in the value when mask is given); -1 when none. */
    static int first_write(uint32_t addr, uint32_t mask = 0)
    {
        const std::vector<hw_model::hw_write> w = hw_model::write_log();
        for (size_t i = 0; i < w.size(); i++)
            if (w[i].addr == addr && (w[i].value & mask) == mask)
                return (int)i;
        return -1;
    }
    wal_channel chan{};
};

TEST_F(MacReset, RunsItsStepsInOrderUnderTheMacMutexThenTheRegisterLock)
{
    hw_model::poke(win(0x11100), 7);
    const uint32_t since = trace_cnt();
    reset(0, 2);
    std::vector<uint8_t> want = {
        WHAL_RST_MAC_MUTEX_TAKEN,
        WHAL_RST_REG_LOCK_TAKEN,
        WHAL_RST_MLO_SAVE,
        WHAL_RST_GTSF_KEPT,
        WHAL_RST_COEX_POST1,
        WHAL_RST_CNT12_LATCH,
        WHAL_RST_PN_LATCH,
        WHAL_RST_BEACON_SAVE,
        WHAL_RST_HWSCH_SAVE,
        WHAL_RST_PMAC_PULSE,
        WHAL_RST_MAC_INIT,
        WHAL_RST_TX_REGS,
        WHAL_RST_MLO_TABLE,
        WHAL_RST_HWSCH_RESTORE,
        WHAL_RST_TIMING_COPY,
        WHAL_RST_ADDRS,
    };
    for (uint32_t slot = 0; slot < WHAL_BSS_SLOTS; slot++) {
        want.push_back(WHAL_RST_BSSID_SLOTS);
        want.push_back(WHAL_RST_MBSSID_PROXY);
    }
    for (uint8_t s : {WHAL_RST_ADDR_B,
                      WHAL_RST_INTR,
                      WHAL_RST_BEACON_CTX,
                      WHAL_RST_XMIT_RESET,
                      WHAL_RST_RECV_INIT,
                      WHAL_RST_TXPCU_IFS,
                      WHAL_RST_COUNTERS_BACK,
                      WHAL_RST_COEX_POST0,
                      WHAL_RST_NAV,
                      WHAL_RST_MODES,
                      WHAL_RST_MLO_RESTORE,
                      WHAL_RST_REG_LOCK_RELEASED,
                      WHAL_RST_MAC_MUTEX_RELEASED})
        want.push_back(s);
    EXPECT_EQ(steps(), want);
    EXPECT_EQ(st->reset_count, 1u);

    /* The register side of the same order: latches, the timers' control
     * cleared, the PMAC pulse, the MAC configuration word, the counter
     * control bit, then the counters written back. */
    const int latch12 = first_write(win(0x10E84), 2), latch_pn = first_write(win(0x10E84), 1);
    const int timers = first_write(win(0x1762C)), pulse = first_write(hw_mac_reset::SOC_RESET_CTRL, 2);
    const int cfg = first_write(win(0x17B38)), cnt_ctrl = first_write(win(0x12008), 2);
    const int pn_back = first_write(win(0x10E88));
    ASSERT_GE(latch12, 0);
    EXPECT_LT(latch12, latch_pn);
    EXPECT_LT(latch_pn, timers);
    EXPECT_LT(timers, pulse);
    EXPECT_LT(pulse, cfg);
    EXPECT_LT(cfg, cnt_ctrl);
    EXPECT_LT(cnt_ctrl, pn_back);
    EXPECT_EQ(reg(0x17B38), 0x298E8u);
    EXPECT_EQ(hw_mac_reset::pmac_pulses(), 1u);
    /* The request and its duration are traced. */
    EXPECT_EQ(trace_count(since, WHAL_RESET_TRACE_REQ | (cmnos_thread_get_current_id() & 0x1Fu) << 8), 1u);
    EXPECT_EQ(trace_count(since, WHAL_RESET_TRACE_TIME | (cmnos_thread_get_current_id() & 0x1Fu) << 8), 1u);
}

TEST_F(MacReset, ResetCauseZeroStopsTheImage)
{
    EXPECT_HWSCH_STOPS(reset(0, 0), "Assertion \\(reset_cause\\) failed", "whal_reset", "1916");
}

TEST_F(MacReset, KeptConfigurationIsInTheRegistersAgainAfterThePulseClearedTheWindow)
{
    /* A first reset gives the MAC its timing, from which queues are
     * programmed. */
    reset(0, 2);
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t addr_b[6] = {0x06, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    const uint8_t bssid0[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
    const uint8_t bssid1[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x02};
    whal_set_mac_addr(dev, mac);
    whal_set_addr_b(dev, addr_b);
    whalWriteBssidAssocid(dev, 0, bssid0, 5);
    whalWriteBssidAssocid(dev, 1, bssid1, 9);
    const uint32_t q = whal_xmit_alloc_queue(dev, 1);
    whal_xmit_queue_params p{0, 0, 3, 7, 63, 4, 0, 0};
    hw_model::write_log_clear();
    ASSERT_EQ(whal_xmit_set_queue_params(dev, q, &p, 0), 0u);
    std::vector<uint32_t> queue_regs;
    for (const hw_model::hw_write &w : hw_model::write_log())
        queue_regs.push_back(w.addr);
    const uint32_t tbtt[6] = {0x1000, 0, 102400, 0, 5000, 0};
    whal_tbtt_start(dev, 0, tbtt);
    /* A register nothing writes again. */
    set_reg(0x3FF00, 0xDEADBEEF);

    struct kept {
        uint32_t addr, value;
    };
    std::vector<kept> before;
    for (uint32_t off : {0xC050u,
                         0xC054u,
                         0xC3D4u,
                         0xC3D8u,
                         0x9218u,
                         0x921Cu,
                         0xC000u,
                         0xC004u,
                         (uint32_t)WHAL_BCN_TBTT0_NEXT,
                         (uint32_t)WHAL_BCN_TBTT0_PERIOD})
        before.push_back({win(off), hwio_read(win(off))});
    /* The queue's registers that hold a value of its own. */
    for (uint32_t a : queue_regs)
        if (hwio_read(a) != 0)
            before.push_back({a, hwio_read(a)});

    hw_model::poke(win(0x11100), 0x89ABCDEFu);
    hw_model::poke(win(0x11104), 0x00001234u);
    hw_model::poke(win(0x11108), 0xABCu);
    reset(0, 2);
    EXPECT_EQ(hw_mac_reset::pmac_pulses(), 2u);
    EXPECT_EQ(reg(0x3FF00), 0u) << "the pulse cleared the window";
    for (const kept &k : before)
        EXPECT_EQ(hwio_read(k.addr), k.value) << std::hex << "register 0x" << k.addr;
    EXPECT_EQ(st->aid[0], 5u);
    EXPECT_EQ(st->aid[1], 9u);
    /* Both latched counters back. */
    EXPECT_EQ(reg(0x10E88), 0x89ABCDEFu);
    EXPECT_EQ(field(0x10E8C, 0, 16), 0x1234u);
    EXPECT_EQ(field(0x10EA8, 0, 12), 0xABCu);
}

TEST_F(MacReset, CountersAreNotWrittenBackWhenThePacketNumberReadZero)
{
    hw_model::poke(win(0x11108), 0xABCu);
    reset(0, 2);
    EXPECT_TRUE(writes_to(win(0x10E88)).empty());
    EXPECT_TRUE(writes_to(win(0x10EA8)).empty());
    EXPECT_FALSE(has_step(WHAL_RST_COUNTERS_BACK));
}

TEST_F(MacReset, FlagsBit6SkipsTheSchedulerSaveAndRestore)
{
    reset(0x40, 2);
    EXPECT_FALSE(has_step(WHAL_RST_HWSCH_SAVE));
    EXPECT_FALSE(has_step(WHAL_RST_HWSCH_RESTORE));
    EXPECT_TRUE(has_step(WHAL_RST_PMAC_PULSE));
    reset(0, 2);
    EXPECT_TRUE(has_step(WHAL_RST_HWSCH_SAVE));
    EXPECT_TRUE(has_step(WHAL_RST_HWSCH_RESTORE));
}

TEST_F(MacReset, NavOverrideIsWrittenBackOrTakenByCauseBit0)
{
    st->nav_override = 0x1235u;
    reset(0, 2);
    EXPECT_EQ(reg(0x17698), 0x1235u) << "cause bit 0 clear: the kept value is written";
    st->nav_override = 0x777u;
    reset(0, 3);
    EXPECT_EQ(st->nav_override, reg(0x17698)) << "cause bit 0 set: the register is kept";
    EXPECT_NE(st->nav_override, 0x777u);
    EXPECT_NE(dev->flags & WHAL_DEV_F_RESET_CAUSE0, 0u);
}

TEST_F(MacReset, ChannelClassOutsideItsPhyModesChangesNothing)
{
    chan.phy_mode = 2;
    whal_cur_chan_set(dev, &chan, sizeof chan);
    st->class_value = 0;
    hw_model::write_log_clear();
    whal_reset_apply_chan_class(dev, 9);
    EXPECT_EQ(st->class_value, 0u);
    EXPECT_TRUE(writes().empty());
    chan.phy_mode = 11;
    whal_cur_chan_set(dev, &chan, sizeof chan);
    whal_reset_apply_chan_class(dev, 9);
    EXPECT_EQ(st->class_value, 9u);
    EXPECT_FALSE(writes().empty());
}

TEST_F(MacReset, TimingCopyFillsTheSelectorsAndSel3IsZero)
{
    reset(0, 2);
    const whal_mac_timing *t = whal_mac_timing_get(0);
    EXPECT_EQ(whal_reset_get_timing(0, 0), t->sifs);
    EXPECT_EQ(whal_reset_get_timing(0, 1), t->slot2m1);
    EXPECT_EQ(whal_reset_get_timing(0, 2), t->slot);
    EXPECT_NE(whal_reset_get_timing(0, 0), 0u);
    EXPECT_EQ(whal_reset_get_timing(0, 3), 0u);
    EXPECT_EQ(st->timing0, t->clock_mhz);
}

TEST_F(MacReset, CounterLatchesThatNeverClearAreRecordedAndTheResetGoesOn)
{
    hw_mac_reset::hold_latch(hw_mac_reset::LATCH_PN | hw_mac_reset::LATCH_CNT12, true);
    const uint32_t since = trace_cnt();
    reset(0, 2);
    hw_mac_reset::hold_latch(hw_mac_reset::LATCH_PN | hw_mac_reset::LATCH_CNT12, false);
    EXPECT_EQ(st->latch_giveups, 2u);
    EXPECT_EQ(st->last_latch_giveup, 3u);
    EXPECT_TRUE(has_step(WHAL_RST_PN_GAVE_UP));
    EXPECT_TRUE(has_step(WHAL_RST_CNT12_GAVE_UP));
    EXPECT_TRUE(has_step(WHAL_RST_MAC_MUTEX_RELEASED)) << "the reset goes on";
    EXPECT_EQ(trace_count(since, WHAL_RESET_TRACE_LATCH | (cmnos_thread_get_current_id() & 0x1Fu) << 8), 2u);
    reset(0, 2);
    EXPECT_EQ(st->last_latch_giveup, 0u);
    EXPECT_EQ(st->latch_giveups, 2u);
}

/* ---- DMAC reset ------------------------------------------------------------------------ */

class DmacReset : public MacReset {
protected:
    void SetUp() override
    {
        MacReset::SetUp();
        /* An REO command ring with a size, its enables on. */
        hwio_write(0xE5A3809Cu, 0x100u);
        hwio_write(0xE5A38000u, 0xE00u);
        /* WBM's release path belongs to MAC 0 (the UMAC ring set-up). */
        whal_wbm_dev_id_set(0);
        hw_model::write_log_clear();
    }
};

TEST_F(DmacReset, CauseBit28LeavesTheRingsStoppedAndTheReoEnablesOff)
{
    const whal_dmac_rec before = *whal_dmac_rec_get();
    whalDmacReset((1u << 28) | 1u, 0, 1);
    const whal_dmac_rec *d = whal_dmac_rec_get();
    EXPECT_EQ(d->stops, before.stops + 1);
    EXPECT_EQ(d->starts, before.starts);
    EXPECT_EQ(d->pulses, before.pulses + 1);
    EXPECT_EQ(hwio_read(0xE5A38000u) & 0xE00u, 0u);
    EXPECT_EQ(hw_mac_reset::dmac_pulses(), 1u);
    whalDmacReset(1u, 0, 1);
    EXPECT_EQ(d->starts, before.starts + 1);
    EXPECT_EQ(hwio_read(0xE5A38000u) & 0xE00u, 0xE00u);
}

TEST_F(DmacReset, CauseBit0RunsTheDmacCommonInitialisation)
{
    whalDmacReset(1u, 0, 0);
    EXPECT_FALSE(writes_to(0xE591E018u).empty()) << "the DMAC-common initialisation ran";
    hw_model::write_log_clear();
    /* Leaking but idle receive DMA: no stop, and no initialisation. */
    hw_mac_xmit::hold_buf_return_missing(0x7Fu);
    hwio_write(0xE5906020u, 0x20u);
    hwio_write(0xE5909020u, 0x20u);
    hwio_write(0xE59030A4u, 0x10u);
    EXPECT_EQ(whalRxdmaCheckIdle(), 1u);
    whalDmacReset(2u, 0, 0);
    EXPECT_TRUE(writes_to(0xE591E018u).empty());
}

TEST_F(DmacReset, BusyReceiveDmaWithALeakStopsTheImage)
{
    /* Busy but leak-free: no stop. */
    whalDmacReset(2u, 0, 0);
    hw_mac_xmit::hold_buf_return_missing(1u << 5);
    EXPECT_EQ(whalRxBufLeakDetect(), 1u << 5);
    EXPECT_HWSCH_STOPS(whalDmacReset(2u, 0, 0),
                       "Assertion whalRxdmaCheckIdle\\(\\) \\|\\| !whalRxBufLeakDetect\\(\\) failed",
                       "whal_recv_recipes",
                       "1679");
}

/* ---- attach --------------------------------------------------------------------------- */

TEST_F(MacReset, AttachRunsTheModuleAttachesInOrderAndTheBoardDataAttachLast)
{
    whal_detach();
    /* A fresh arena for the records of the second attach. */
    memset(whal_hwsch_test::g_mem + kArena3, 0, kArena3Bytes);
    cmnos_allocram_arena_set(
        CMNOS_ALLOCRAM_SOC_ARENA, whal_hwsch_test::g_mem + kArena3, kArena3Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    uint8_t mac[6] = {};
    const uint8_t bdf[4] = {1, 2, 3, 4};
    const uint32_t bdf_calls = phyrf_bdf_attach_last()->count;
    whal_attach(bdf, mac);
    uint32_t n = 0;
    const uint8_t *s = whal_attach_steps(&n);
    const std::vector<uint8_t> want = {
        WHAL_ATT_HANDLES,     WHAL_ATT_PHY_EARLY,  WHAL_ATT_BEACON,     WHAL_ATT_INTR,         WHAL_ATT_RECV_STATE,
        WHAL_ATT_RESET_STATE, WHAL_ATT_XMIT_STATE, WHAL_ATT_RTT_CHAINS, WHAL_ATT_MCI,          WHAL_ATT_PTA_STATS,
        WHAL_ATT_COEX,        WHAL_ATT_LINK_REGS,  WHAL_ATT_HWSCH,      WHAL_ATT_RING_RECORDS, WHAL_ATT_POINTER_POOL,
        WHAL_ATT_HOOK_TCL,    WHAL_ATT_LOCKS,      WHAL_ATT_MLO,        WHAL_ATT_BDF,
    };
    EXPECT_EQ(std::vector<uint8_t>(s, s + n), want);
    EXPECT_EQ(phyrf_bdf_attach_last()->count, bdf_calls + 1);
    EXPECT_EQ(phyrf_bdf_attach_last()->bdf, bdf);
    EXPECT_EQ(phyrf_bdf_attach_last()->mac_out, mac);
    EXPECT_EQ(whal_pmac_to_mac(0), 0u);
    EXPECT_EQ(whal_pmac_to_mac(1), WHAL_HW_LINK_NONE);
    EXPECT_NE(dev->flags & WHAL_DEV_F_ATTACHED, 0u);
    EXPECT_EQ(phyrf_GetPhyCtx(0)->thread_word, (uint8_t)cmnos_thread_get_current_id());
    ASSERT_NE(whal_exit_hook_rec_get(), nullptr);
    EXPECT_EQ(whal_exit_hook_rec_get()->dump, nullptr);
    /* Outside multi-link mode 3 the multi-link slots stay empty. */
    for (uint32_t r = 34; r <= 41; r++)
        EXPECT_EQ(whal_ring_table_get(r), nullptr) << r;
    for (uint32_t r = 3; r <= 6; r++)
        EXPECT_EQ(whal_ring2_table_get(r), nullptr) << r;
    /* A second attach changes nothing. */
    whal_attach(bdf, mac);
    EXPECT_EQ(phyrf_bdf_attach_last()->count, bdf_calls + 1);
}

}  // namespace

namespace {

/* ---- UMAC soft reset and the factory test's relink ------------------------------------- */

TEST_F(MacReset, UmacSoftResetPulsesTheBlockAndIsCounted)
{
    hwio_write(0xE5A3C000u, 0xFFu);
    const uint32_t n = whal_umac_soft_reset_count();
    hw_model::write_log_clear();
    whal_umac_soft_reset();
    EXPECT_EQ(writes_to(0xE5A40008u), (std::vector<uint32_t>{0x8F0u, 0u}));
    EXPECT_EQ(hwio_read(0xE5A3C000u), 0xF6u) << "bits 3 and 0 cleared";
    EXPECT_EQ(whal_umac_soft_reset_count(), n + 1);
}

TEST_F(MacReset, UmacSoftResetInProgressStopsTheImage)
{
    EXPECT_HWSCH_STOPS(
        {
            hwio_write(0xE5A40008u, 0x8F0u);
            whal_umac_soft_reset();
        },
        "Assertion !soft_reset_reg_value failed",
        "whal_reset",
        "3640");
}

TEST_F(MacReset, RelinkTakesTheFactoryTestLinkIdAndProgramsTheLinkRegistersAgain)
{
    wal_pdev pdev{};
    pdev.whal = dev;
    /* The handle comes through the operations the WAL's pdev attach
     * registers: without them the relink leaves the MAC alone. */
    whal_pdev_ops_register(nullptr);
    hw_model::write_log_clear();
    whal_reset_relink(&pdev);
    EXPECT_TRUE(writes_to(win(0x2130C)).empty());
    wal_pdev_whal_hooks_register();
    const uint8_t before = dev->hw_link_id;
    hw_model::write_log_clear();
    whal_reset_relink(&pdev);
    EXPECT_EQ(dev->hw_link_id, before) << "no factory-test link: kept";
    EXPECT_EQ(writes_to(win(0x2130C)), (std::vector<uint32_t>{0x010203FFu}));
    ASSERT_EQ(platform_mlo_ftm_config_set(platform_mlo_this_chip_id(), 0, 4), 0);
    whal_reset_relink(&pdev);
    EXPECT_EQ(dev->hw_link_id, 4u);
}

}  // namespace
