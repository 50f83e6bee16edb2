// The WAL device the host's WMI init makes: one pdev record per MAC (at
// most three), nothing armed; the eight TCL rules in MAC 0's window; the
// transmit-completion interrupt's handler and context, whose call with
// source 15 runs the completion work with the WAL transmit context; and
// the WLAN device's ready step: every thread with a signal-62 row gets the
// record as that row's argument and the signal raised, the others nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chips/pcie/tcl.h"
#include "hw/hw_model.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/wal/wal_dev_attach.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"

namespace {

constexpr uint32_t k_mac = 0x40000000u;

struct PcieWalDevAttach : ::testing::Test {
    void SetUp() override
    {
        hw_model::reset();
        cmnos_intr_reset();
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
        wal_dev_forget();
        /* The completion handler walks the scheduler's status ring: the
         * MAC layer's own, not one an earlier test laid on its arena. */
        whal_hwsch_reset();
        /* The error-path ring from its first entry (it wraps at ten). */
        memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
    }
    void TearDown() override
    {
        wal_dev_forget();
        wlan_thread_tbl_reset();
        wal_thread_hdlrs_reset();
        cmnos_intr_reset();
        whal_hwsch_reset();
        hw_model::reset();
        memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
    }
};

TEST_F(PcieWalDevAttach, LaysThePdevsWritesTheRulesAndInstallsTheCompletionInterrupt)
{
    struct pcase {
        uint32_t macs, pdevs;
    };
    const pcase cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const pcase &c : cases) {
        SCOPED_TRACE(c.macs);
        hw_model::reset();
        const wal_dev_attach_cfg cfg = {c.macs, k_mac, 0};
        wal_dev_rec *rec = wal_dev_attach(&cfg);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(wal_dev_get(), rec);
        EXPECT_EQ(rec->pdev_count, c.pdevs);
        for (uint32_t i = 0; i < WAL_RT_PDEVS; i++) {
            if (i >= c.pdevs) {
                EXPECT_EQ(rec->pdev[i], nullptr) << i;
                continue;
            }
            ASSERT_NE(rec->pdev[i], nullptr) << i;
            EXPECT_EQ(rec->pdev[i]->timer.next, CMNOS_TIMER_UNARMED) << i;
            EXPECT_EQ(rec->pdev[i]->timer_flags, 0u) << i;
            for (uint32_t j = 0; j < i; j++)
                EXPECT_NE(rec->pdev[i], rec->pdev[j]);
        }
        /* The rules, once, whatever the pdev count. */
        const std::vector<hw_model::hw_write> log = hw_model::write_log();
        ASSERT_EQ(log.size(), TCL_LCE_RULES);
        for (uint32_t i = 0; i < TCL_LCE_RULES; i++)
            EXPECT_EQ(log[i].addr, k_mac + TCL_LCE_RULE(i)) << i;
    }
    /* No MAC window: no rule written. */
    hw_model::reset();
    const wal_dev_attach_cfg none = {1, 0, 0};
    ASSERT_NE(wal_dev_attach(&none), nullptr);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(wal_dev_attach(nullptr), nullptr);
}

TEST_F(PcieWalDevAttach, TheCompletionInterruptsHandlerRunsTheWorkForSource15Only)
{
    EXPECT_EQ(cmnos_intr_handler_get(WAL_TX_COMPL_INTR), nullptr);
    const wal_dev_attach_cfg cfg = {1, 0, 0};
    ASSERT_NE(wal_dev_attach(&cfg), nullptr);
    auto *isr = reinterpret_cast<void (*)(uint32_t)>(cmnos_intr_handler_get(WAL_TX_COMPL_INTR));
    ASSERT_NE(isr, nullptr);
    const uint32_t traces = cmnos_error_trace.index;
    isr(14);
    EXPECT_EQ(wal_thread_hdlrs.isr_calls, 0u);
    EXPECT_EQ(cmnos_error_trace.index, traces + 1);
    {
        /* The attach asked the interrupt's first run for its thread's
         * WLAN identity: the run leaves the calling thread with it. */
        htc_rig::thread_as t(0);
        EXPECT_EQ(wal_tx_isr.req, WAL_TX_ISR_REQ_IDENTITY);
        isr(WAL_TX_COMPL_INTR);
        ASSERT_NE(cmnos_thread_get_current(), nullptr);
        EXPECT_EQ(cmnos_thread_get_current_id(), WAL_TX_ISR_THREAD_ID);
        EXPECT_EQ(wal_tx_isr.req, 0u);
    }
    EXPECT_EQ(wal_thread_hdlrs.isr_calls, 1u);
    EXPECT_EQ(wal_thread_hdlrs.isr_ctx, &wal_tx_ctx);
    EXPECT_EQ(wal_tx_isr.runs, 1u) << "the handler ran behind the request";
    /* Forgotten: no handler, no context. */
    wal_dev_forget();
    EXPECT_EQ(cmnos_intr_handler_get(WAL_TX_COMPL_INTR), nullptr);
    EXPECT_EQ(wlan_tx_compl_ctx, nullptr);
    EXPECT_EQ(wal_dev_get(), nullptr);
}

/* The completion work runs only on a thread with a WLAN identity: a run
 * on any other thread, with no request to take one, stops the image. */
TEST(PcieWalDevAttachDeath, TheCompletionWorkOnAThreadWithoutIdentityStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto s = pcie_test::fatal_child(
        [] {
            pcie_assert::print_on_assert();
            wal_thread_hdlrs_reset();
            wlan_tx_compl_ctx = &wal_tx_ctx;
            wlan_tx_compl_isr(WAL_TX_COMPL_INTR);
            _exit(0);
        },
        pcie_assert::asserted("wal_tx_send_isr", "tx_send_completion_isr_hdlr_wrapper", 670));
    pcie_assert::expect_assert_stop(s, 670);
}

/* A thread's own signal-62 row as its body registers it, on a block
 * outside any thread. */
struct fake_thread {
    cmnos_thread_blk blk{};
    fake_thread(uint32_t id, bool dev_ready_row)
    {
        blk.thread_id = id;
        kora_signal64_init(&blk.sig);
        wlan_thread_sig_ctx &ctx = wlan_thread_sig_ctxs[id];
        ctx.blk = &blk;
        if (dev_ready_row)
            cmnos_sig_tbl_add_hooked(
                &ctx, CMNOS_THREAD_SIG_DEV_READY, wlan_thread_dev_ready, nullptr, wlan_thread_sig_stub(id));
        /* Another hooked row, whose argument stays. */
        cmnos_sig_tbl_add_hooked(&ctx, 57, wlan_thread_dev_ready, &blk, wlan_thread_sig_stub(id));
    }
    ~fake_thread() { kora_signal64_destroy(&blk.sig); }
    void *arg_of(uint32_t signal) const
    {
        const wlan_thread_sig_ctx &ctx = wlan_thread_sig_ctxs[blk.thread_id];
        for (uint32_t i = 0; i < ctx.hooked_count; i++)
            if (ctx.hooked[i].signal == signal)
                return ctx.hooked[i].arg;
        return nullptr;
    }
};

TEST_F(PcieWalDevAttach, TheDeviceReadyStepRaisesSignal62WithTheRecordOnEveryThreadWithTheRow)
{
    std::vector<std::unique_ptr<fake_thread>> threads;
    const bool rows[] = {true, true, true, false, true, true, true, false, false, true};
    for (uint32_t id = 0; id < 10; id++) {
        if (id == 7)
            continue; /* never started: no block */
        threads.push_back(std::make_unique<fake_thread>(id, rows[id]));
    }
    const wal_dev_attach_cfg cfg = {2, 0, 0};
    wal_dev_rec *rec = wal_dev_attach(&cfg);
    EXPECT_EQ(wlan_dev_ready_raise(rec), 7u);
    for (const auto &t : threads) {
        SCOPED_TRACE(t->blk.thread_id);
        const bool row = rows[t->blk.thread_id];
        EXPECT_EQ(kora_signal64_get(&t->blk.sig), row ? 1ull << CMNOS_THREAD_SIG_DEV_READY : 0ull);
        EXPECT_EQ(t->arg_of(CMNOS_THREAD_SIG_DEV_READY), row ? rec : nullptr);
        EXPECT_EQ(t->arg_of(57), &t->blk);
    }
    for (uint32_t id = 0; id < 10; id++)
        wlan_thread_sig_ctxs[id].blk = nullptr;
}

}  // namespace
