// The WLAN threads' device-ready step and their small handlers: what each
// thread id does at signal 62 (BE and TQM nothing, 3 and ids above 6 an
// error-path record), RT0's pdev timer (periodic at 100,000 us) and its
// rule for pdev events 0x200 and 0x400 with the 6 GHz second timer, the
// completion DSR with no status ring, the completion
// interrupt of source 15 only, and the offload thread's priority.
#include <gtest/gtest.h>

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/htt/htt_core.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/wal/wal_thread_hdlrs.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/whal/whal_attach.h"
#include "tests/support/htc_pipe_rig.h"

namespace {

struct PcieThreadDev : ::testing::Test {
    void SetUp() override
    {
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
        memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
        /* No MAC layer attached: the completion interrupt finds no ring,
         * not one an earlier test attached in an arena laid again since. */
        whal_attach_forget();
    }
    void TearDown() override
    {
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
    }
};

TEST_F(PcieThreadDev, DeviceReadyByThreadId)
{
    struct dcase {
        uint32_t id;
        uint32_t htt, tx_de, sched, regs, traces;
    };
    const dcase cases[] = {{0, 1, 0, 0, 0, 0},
                           {2, 0, 0, 0, 0, 0},
                           {3, 0, 0, 0, 0, 1},
                           {4, 0, 1, 0, 0, 0},
                           {5, 0, 0, 0, 0, 0},
                           {6, 0, 0, 1, 1, 0},
                           {7, 0, 0, 0, 0, 1},
                           {9, 0, 0, 0, 0, 1}};
    for (const dcase &c : cases) {
        SCOPED_TRACE(c.id);
        wal_thread_hdlrs_reset();
        memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
        htc_rig::thread_as t(c.id);
        wal_dev_rec dev{};
        wal_tx_de.wdog_count = 7;
        htt_ctx.dev = nullptr;
        htt_ctx.dev_ready_calls = 0;
        EXPECT_EQ(wlan_thread_dev_ready(&dev), 0u);
        EXPECT_EQ(htt_ctx.dev_ready_calls, c.htt);
        EXPECT_EQ(htt_ctx.dev, c.htt ? &dev : nullptr);
        EXPECT_EQ(wal_tx_de.wdog_count, c.tx_de ? 0u : 7u);
        EXPECT_EQ(wal_thread_hdlrs.sched_ready, c.sched);
        EXPECT_EQ(wal_thread_hdlrs.evt_regs, c.regs);
        if (c.regs) {
            // The transmit-send code's handler takes the device's up events.
            EXPECT_EQ(wal_thread_hdlrs.evt_mask, WAL_PDEV_EVT_UP);
            EXPECT_EQ(wal_thread_hdlrs.evt_pdev, &dev);
            ASSERT_NE(wal_thread_hdlrs.evt_fn, nullptr);
            const uint32_t up[4] = {0, 0, 0, 2};
            wal_thread_hdlrs.evt_fn(&dev, WAL_PDEV_EVT_UP, up);
            EXPECT_EQ(wal_thread_hdlrs.tx_send_pdev_events, 1u);
            EXPECT_EQ(wal_thread_hdlrs.tx_send_last_event, WAL_PDEV_EVT_UP);
        }
        EXPECT_EQ(cmnos_error_trace.index, c.traces);
    }
}

/* WLAN_TX_DE's step: the watchdog's count cleared and its timer set up
 * (it runs the watchdog once armed); with pdevs the engine's mode word 4
 * and enable byte, and each pdev's two data-engine words 100, unless the
 * device's skip word is set; a second set-up with the watchdog armed
 * leaves the thread's timer list whole. */
TEST_F(PcieThreadDev, DataEngineReadySetsItsRecordAndEachPdev)
{
    struct tcase {
        const char *what;
        bool has_dev;
        uint32_t pdevs, skip;
        uint16_t mode;
        uint8_t enable;
        uint32_t words0, words1, words2;
    };
    const uint32_t untouched = 0xEEEEu;
    const tcase cases[] = {
        {"two pdevs", true, 2, 0, 4, 1, 100, 100, untouched},
        {"three pdevs", true, 3, 0, 4, 1, 100, 100, 100},
        {"skip word set", true, 2, 1, 4, 1, untouched, untouched, untouched},
        {"no pdevs", true, 0, 0, 0, 0, untouched, untouched, untouched},
        {"no device record", false, 0, 0, 0, 0, untouched, untouched, untouched},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        wal_thread_hdlrs_reset();
        htc_rig::thread_as t(4);
        cmnos_thread_blk *me = cmnos_thread_get_current();
        cmnos_timer_thread_init(me);
        wal_rt_pdev p[WAL_RT_PDEVS]{};
        for (wal_rt_pdev &x : p)
            x.tx_de_words[0] = x.tx_de_words[1] = untouched;
        wal_dev_rec dev{c.pdevs, {&p[0], &p[1], &p[2]}, c.skip};
        wal_tx_de.wdog_count = 9;
        EXPECT_EQ(wlan_thread_dev_ready(c.has_dev ? &dev : nullptr), 0u);
        EXPECT_EQ(wal_tx_de.wdog_count, 0u);
        EXPECT_EQ(wal_tx_de.mode, c.mode);
        EXPECT_EQ(wal_tx_de.enable, c.enable);
        const uint32_t want[3] = {c.words0, c.words1, c.words2};
        for (uint32_t i = 0; i < WAL_RT_PDEVS; i++) {
            EXPECT_EQ(p[i].tx_de_words[0], want[i]) << i;
            EXPECT_EQ(p[i].tx_de_words[1], want[i]) << i;
        }
        // The watchdog is set up, not armed; armed, it runs the watchdog.
        EXPECT_EQ(wal_tx_de.wdog_timer.next, CMNOS_TIMER_UNARMED);
        cmnos_timer_arm(&wal_tx_de.wdog_timer, 0, 0);
        kora_sleep_ticks(2);
        cmnos_timer_run();
        EXPECT_EQ(wal_tx_de.wdog_runs, 1u);
        // Armed again and set up again: the list holds only live timers.
        cmnos_timer other{};
        cmnos_timer_setfn(&other, wal_tx_de_wdog_timer_hdlr, nullptr);
        cmnos_timer_arm(&wal_tx_de.wdog_timer, 1000000, 0);
        cmnos_timer_arm(&other, 2000000, 0);
        wlan_thread_dev_ready(c.has_dev ? &dev : nullptr);
        EXPECT_EQ(me->timers, &other);
        EXPECT_EQ(other.next, nullptr);
        cmnos_timer_disarm(&other);
        cmnos_timer_thread_stop(me);
    }
}

TEST_F(PcieThreadDev, RtPdevTimerFollowsThePdevEvents)
{
    htc_rig::thread_as t(1);
    cmnos_thread_blk *me = cmnos_thread_get_current();
    cmnos_timer_thread_init(me);
    wal_rt_pdev p{};
    cmnos_timer second{};
    second.next = CMNOS_TIMER_UNARMED;
    p.timer.next = CMNOS_TIMER_UNARMED;
    wal_dev_rec dev{1, {&p}};
    wlan_thread_dev_ready(&dev);
    EXPECT_EQ(p.count_word, 10u);
    EXPECT_EQ(p.count_byte, 10u);
    EXPECT_EQ(p.timer_flags, 1u | 8u);
    EXPECT_EQ(p.timer.period, kora_us_to_ticks(100000));
    EXPECT_EQ(wal_thread_hdlrs.evt_mask, WAL_PDEV_EVT_CHAN | WAL_PDEV_EVT_UP);
    EXPECT_EQ(wal_thread_hdlrs.evt_fn, wlan_rt_pdev_event_handler);

    // A channel change stops the pdev timer and the second timer, but
    // only a second timer with a handler and a period.
    p.second_timer = &second;
    p.second_handler = 1;
    p.second_period = 0;
    cmnos_timer_setfn(&second, wal_rt_pdev_timer_hdlr, &p);
    cmnos_timer_arm(&second, 20000000, 1);
    const uint32_t chan[4] = {0, 0, 0, 1};
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_CHAN, chan);
    EXPECT_EQ(p.timer_flags, 1u | 4u);
    EXPECT_EQ(p.timer.next, CMNOS_TIMER_UNARMED);
    EXPECT_NE(second.next, CMNOS_TIMER_UNARMED);
    p.second_period = 20;
    const uint32_t chan3[4] = {0, 0, 0, 3};
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_CHAN, chan3);
    EXPECT_EQ(second.next, CMNOS_TIMER_UNARMED);
    // Other event words leave them alone.
    p.timer_flags = 1u | 2u;
    const uint32_t up2[4] = {0, 0, 0, 2};
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_UP, up2);
    const uint32_t chan2[4] = {0, 0, 0, 2};
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_CHAN, chan2);
    EXPECT_NE(p.timer.next, CMNOS_TIMER_UNARMED);
    EXPECT_EQ(p.timer_flags, 1u | 2u | 8u);

    struct ucase {
        uint32_t mhz, caps;
        bool second_runs;
    };
    const ucase ups[] = {{5925, 8, true}, {7125, 8, true}, {7126, 8, false}, {5180, 8, false}, {6000, 0, false}};
    for (const ucase &u : ups) {
        SCOPED_TRACE(u.mhz * 10 + u.caps);
        wal_thread_hdlrs.tx_power_updates = 0;
        cmnos_timer_disarm(&second);
        cmnos_timer_disarm(&p.timer);
        p.timer_flags = 1u | 2u;
        p.chan_mhz = u.mhz;
        p.caps = u.caps;
        const uint32_t up[4] = {0, 0, 0, 2};
        wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_UP, up);
        EXPECT_EQ(p.timer_flags, 1u | 2u | 8u);
        EXPECT_NE(p.timer.next, CMNOS_TIMER_UNARMED);
        EXPECT_EQ(second.next != CMNOS_TIMER_UNARMED, u.second_runs);
        if (u.second_runs)
            EXPECT_EQ(second.period, kora_us_to_ticks(20000));
        EXPECT_EQ(wal_thread_hdlrs.tx_power_updates, u.second_runs ? 1u : 0u);
    }
    // Without bit 0 nothing changes; an up event with bit 1 clear does not arm.
    cmnos_timer_disarm(&p.timer);
    p.timer_flags = 0;
    const uint32_t up[4] = {0, 0, 0, 2};
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_UP, up);
    EXPECT_EQ(p.timer_flags, 0u);
    p.timer_flags = 1u;
    wlan_rt_pdev_event_handler(&p, WAL_PDEV_EVT_UP, up);
    EXPECT_EQ(p.timer.next, CMNOS_TIMER_UNARMED);
    cmnos_timer_disarm(&second);
    cmnos_timer_thread_stop(me);
}

TEST_F(PcieThreadDev, CompletionHandlers)
{
    /* No status ring laid: nothing to take (the DSR over its ring is
     * PcieTxSend's). */
    EXPECT_EQ(wlan_tac_tx_compl_dsr(&wal_tx_ctx), 0u);

    int ctx = 0;
    wlan_tx_compl_isr(15); /* no context yet */
    EXPECT_EQ(cmnos_error_trace.index, 1u);
    wlan_tx_compl_ctx = &ctx;
    wlan_tx_compl_isr(14);
    EXPECT_EQ(cmnos_error_trace.index, 2u);
    EXPECT_EQ(wal_thread_hdlrs.isr_calls, 0u);
    {
        /* The interrupt's own thread, which has its WLAN identity. */
        htc_rig::thread_as t(WAL_TX_ISR_THREAD_ID);
        wlan_tx_compl_isr(15);
    }
    EXPECT_EQ(wal_thread_hdlrs.isr_calls, 1u);
    EXPECT_EQ(wal_thread_hdlrs.isr_ctx, &ctx);

    wlan_thread_sig_ctxs[3].priority = 100;
    wlan_thread_sig_ctxs[1].priority = 80;
    wlan_offload_prio_apply(); /* thread 3 has no block: nothing */
    EXPECT_EQ(cmnos_error_trace.index, 2u);
}

volatile uint32_t g_offload_go;
void offload_entry(void *)
{
    while (__atomic_load_n(&g_offload_go, __ATOMIC_ACQUIRE) == 0)
        kora_sleep_ticks(kora_us_to_ticks(100));
}

/* With a block, thread 3 takes its context's priority when it differs
 * from thread 1's, and keeps its own when they are equal. */
TEST_F(PcieThreadDev, OffloadThreadTakesItsContextsPriority)
{
    alignas(8) static uint8_t stack[4096];
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, "offload");
    kora_thread_attr_set_priority(&a, 120);
    kora_thread_attr_set_stack(&a, stack, sizeof stack);
    g_offload_go = 0;
    kora_thread_t tid = 0;
    ASSERT_EQ(kora_thread_create(&tid, &a, offload_entry, nullptr), 0);
    cmnos_thread_blk blk{};
    blk.kora_tid = static_cast<uint32_t>(tid);
    wlan_thread_sig_ctxs[3].blk = &blk;
    wlan_thread_sig_ctxs[3].priority = 80;
    wlan_thread_sig_ctxs[1].priority = 80;
    wlan_offload_prio_apply(); /* equal: the thread keeps its own */
    EXPECT_EQ(kora_thread_get_priority(tid), 120);
    wlan_thread_sig_ctxs[3].priority = 100;
    wlan_offload_prio_apply();
    EXPECT_EQ(kora_thread_get_priority(tid), 100);
    __atomic_store_n(&g_offload_go, 1u, __ATOMIC_RELEASE);
    EXPECT_EQ(kora_thread_join(tid, nullptr), 0);
    wlan_thread_sig_ctxs[3].blk = nullptr;
}

}  // namespace
