/*
 * The device reset funnel on an attached soc: admission and refusals,
 * the repetition bound, the mapping of modes to the MAC reset's flags and
 * cause, completion, the global reset and the bad-input guards.  The
 * request side posts to a stand-in "WLAN RT0" whose messages the tests
 * read and deliver; a fixture of its own runs the same requests on real
 * WLAN threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_mac_recv.h"
#include "hw/hwio.h"
#include "phy/hds/phyrf_hds_engine.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_testing.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_trx.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/hca_rig.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_dev_reset_testing.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

namespace {

using namespace wal_test;

/* The request side's clock, set by the tests. */
uint32_t g_now_ms;
// Has the signature of the wal_dev_reset_time_ms hook. The time it returns stands still until a
// test moves it, so the gap between two requests is exact.
uint32_t test_clock_ms() { return g_now_ms; }
// Replaces the reset code's clock for as long as the object lives. The default initializer of
// saved reads the old hook before the constructor body overwrites it, and the destructor puts it
// back even when an ASSERT leaves the test early.
struct test_clock {
    uint32_t (*saved)(void) = wal_dev_reset_time_ms;
    test_clock()
    {
        // Restarting at 1000 in each object keeps the time one test reached from leaking into the
        // next.
        g_now_ms = 1000;
        wal_dev_reset_time_ms = test_clock_ms;
    }
    ~test_clock() { wal_dev_reset_time_ms = saved; }
    void advance_ms(uint32_t ms) { g_now_ms += ms; }
};

constexpr uint32_t kRt0 = 1;

// Copying with memcpy reads the word at any alignment and avoids looking at a byte buffer through
// a uint32_t pointer. The result is in the byte order of the machine.
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// The log helpers find records by their format text, so these strings must match the logging code
// character for character. The arguments are numbered from 0 in format order: here mode is
// args[1], dis is args[6] and en is args[7].
const char *const kReqLog = "_wal_dev_reset[%u]: mode=%x reason=%x,c0=%lx,c1=%lx,inprog=%d,dis=%d,en=%x";
const char *const kDmacSkipLog = "DMAC is in power down, skip dmac reset";
const char *const kDmacResetLog = "whalDmacReset reset_cause=0x%x reset_flags = 0x%x";
const char *const kGlobalExitLog = "DEV_RESET_DEBUG [exit]_wal_dev_global_reset: mode=%x reason=%x,inprog=%d";

/* A reset message as its handler receives it. */
struct call_msg {
    uint32_t id;
    uint32_t mode;
    uint32_t zero;
    uint32_t object;
    uint32_t reason;
};

// Splits the 64-bit first argument of a message: the low half is the mode, and the high half goes
// into zero, so that a test can check that nothing was packed above the mode.
std::vector<call_msg> calls_of(const std::vector<test_support::call_msg> &msgs)
{
    std::vector<call_msg> out;
    for (const auto &m : msgs)
        out.push_back({m.id, (uint32_t)m.p1, (uint32_t)(m.p1 >> 32), m.p2, m.p3});
    return out;
}

/* The soc attached, "WLAN RT0" a stand-in, the scripted quiesce results
 * back to success and every reset record cleared. */
class WalDevReset : public WalSocTest {
protected:
    // Thread id 1 gets a message queue that no running thread empties, so a posted reset stays
    // there until the test takes it or delivers it.
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the
        // lines below would use a pdev that may never have been attached.
        if (HasFatalFailure())
            return;
        // With mac_active at 0 a reset message would only clear its mode bit, and the tests that
        // look for a MAC reset would see none.
        pdev->mac_active = 1;
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        whal_reset_post_rec_clear();
        wlan_dbg_trace_init();
        // Drops whatever attaching the soc may have queued, so that message counts in the tests
        // start from zero.
        take_calls();
    }
    void TearDown() override
    {
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        WalSocTest::TearDown();
    }
    // Taking empties the queue, so a second call returns only what was posted since the first.
    std::vector<test_support::call_msg> take_calls() { return test_support::take_call_msgs(threads.blk(kRt0)); }
    /* Delivers every message queued for "WLAN RT0" as its thread would. */
    void deliver()
    {
        // The queue is emptied into a list before the first handler runs, so a message posted by a
        // handler waits for the next deliver. Messages with other ids are dropped.
        for (const call_msg &c : calls_of(take_calls())) {
            if (c.id == WAL_DEV_RESET_MSG_ID)
                wal_dev_reset_msg_handler(nullptr, c.mode, c.object, c.reason);
            else if (c.id == WAL_DEV_GLOBAL_RESET_MSG_ID)
                wal_dev_global_reset_msg_handler(nullptr, c.mode, c.object, c.reason);
        }
    }
    /* Runs one reset of mode and reason through the message handler and
     * reports whether the MAC was reset. */
    bool run(uint32_t mode, uint32_t reason)
    {
        // The handler is called directly, without a request before it, so the only sign that the
        // MAC was reset is a change in the double's running count.
        const uint32_t before = whal_reset_last()->count;
        // The object crosses the message as a 32-bit word, so the address of the pdev has to fit
        // in 32 bits for the handler to find it again.
        wal_dev_reset_msg_handler(nullptr, mode, (uint32_t)(uintptr_t)pdev, reason);
        return whal_reset_last()->count != before;
    }
};

/* ---- admission ---------------------------------------------------------------------- */

TEST_F(WalDevReset, AdmittedRequestPostsMessage32AndTheSameModeIsRefusedUntilDone)
{
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_OK);
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_PENDING) << "same mode before completion";
    EXPECT_EQ(_wal_dev_reset(pdev, 4, 1), WAL_DEV_RESET_OK) << "another mode is admitted";
    // Bit n of reset_inprog stands for mode n, so modes 2 and 4 give 0x4 | 0x10 = 0x14. The
    // refused second request for mode 2 changed nothing.
    EXPECT_EQ(pdev->reset_inprog, (1u << 2) | (1u << 4));
    /* Mode 10 is posted with other modes pending and sets no bit. */
    EXPECT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_BARE, 7), WAL_DEV_RESET_OK);
    EXPECT_EQ(pdev->reset_inprog, (1u << 2) | (1u << 4));

    const auto calls = calls_of(take_calls());
    ASSERT_EQ(calls.size(), 3u) << "the refused request posted nothing";
    const uint32_t p = (uint32_t)(uintptr_t)pdev;
    const call_msg want[] = {{32, 2, 0, p, 93}, {32, 4, 0, p, 1}, {32, 10, 0, p, 7}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(calls[i].id, want[i].id);
        EXPECT_EQ(calls[i].mode, want[i].mode);
        EXPECT_EQ(calls[i].zero, 0u);
        EXPECT_EQ(calls[i].object, want[i].object);
        EXPECT_EQ(calls[i].reason, want[i].reason);
    }
    /* Mode 10's handler does nothing: no MAC reset, nothing cleared. */
    EXPECT_FALSE(run(WAL_DEV_RESET_MODE_BARE, 7));
    EXPECT_EQ(pdev->reset_inprog, (1u << 2) | (1u << 4));
    /* Completing mode 2 admits it again. */
    EXPECT_TRUE(run(2, 93));
    // Only mode 2 was run, so this request is admitted while mode 4 is still waiting: pending
    // modes do not block one another.
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_OK);
}

TEST_F(WalDevReset, DisabledPdevRefusesEveryRequestWithFourAndLogsDisOne)
{
    // Parameter 22 at 1 disables the pdev's resets and at 0 allows them again, which the last
    // request of this test confirms.
    wal_pdev_set_param(pdev, 22, 1);
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t mode : {0u, 2u, 7u, 20u, 25u})
        EXPECT_EQ(_wal_dev_reset(pdev, mode, 1), WAL_DEV_RESET_DISABLED) << "mode " << mode;
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(pdev->reset_inprog, 0u);
    const auto logs = logs_since(seq, kReqLog);
    // Five requests give five records: a refusal is logged too, with its status in the last
    // argument.
    ASSERT_EQ(logs.size(), 5u);
    for (const auto &r : logs) {
        EXPECT_EQ(r.args[6], 1u) << "dis";
        EXPECT_EQ(r.args[7], WAL_DEV_RESET_DISABLED) << "en";
    }
    wal_pdev_set_param(pdev, 22, 0);
    EXPECT_EQ(_wal_dev_reset(pdev, 0, 1), WAL_DEV_RESET_OK);
}

TEST_F(WalDevReset, EveryRequestButModeTenWritesTheTwentyFourByteTraceRecord)
{
    // The code word of the wanted records: 0x20 from bit 16 up, the low five bits of the calling
    // thread's id from bit 8, and 0xA at the bottom. A request from thread 1 would give 0x20010A.
    const uint32_t code = 0xAu | 0x20u << 16 | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    // Collects the request records written since from. wr_cnt keeps counting while the records lie
    // in a ring, so the slot is the count modulo the number of records. The returned pointers
    // point into the ring itself and hold only until their slots are written again.
    auto records = [&](uint32_t from) {
        std::vector<const uint8_t *> out;
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        for (uint32_t n = from; n < c->wr_cnt; n++) {
            const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
            if (get32(r + 4) == code)
                out.push_back(r);
        }
        return out;
    };
    uint32_t from = wlan_dbg_trace_ctl_get()->wr_cnt;
    ASSERT_EQ(_wal_dev_reset(pdev, 3, 9), WAL_DEV_RESET_OK);
    ASSERT_EQ(_wal_dev_reset(pdev, 3, 9), WAL_DEV_RESET_PENDING);
    auto recs = records(from);
    // The admitted and the refused request each leave a record.
    ASSERT_EQ(recs.size(), 2u);
    /* {c0, c1, time, reset_inprog, status, mode byte}; the capture holds
     * the last request's return addresses and time. */
    EXPECT_EQ(get32(recs[1] + 8), pdev->reset_capture.c0);
    EXPECT_EQ(get32(recs[1] + 12), pdev->reset_capture.c1);
    EXPECT_EQ(get32(recs[1] + 16), pdev->reset_capture.last_reset_ms);
    EXPECT_NE(get32(recs[0] + 8), 0u);
    // The mask in the record is already 0x8, so it is sampled after the admission has set bit 3.
    // The word after it is the status, 0 for the admitted request.
    EXPECT_EQ(get32(recs[0] + 20), 1u << 3);
    EXPECT_EQ(get32(recs[0] + 24), 0u);
    EXPECT_EQ(get32(recs[0] + 28), 3u);
    EXPECT_EQ(get32(recs[1] + 24), WAL_DEV_RESET_PENDING);
    from = wlan_dbg_trace_ctl_get()->wr_cnt;
    ASSERT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_BARE, 9), WAL_DEV_RESET_OK);
    EXPECT_TRUE(records(from).empty());
}

/* A mode is a shift count: 32 and above are refused before any mask or
 * message, whatever the reason. */
TEST_F(WalDevReset, ModesOfThirtyTwoAndAboveAreRefusedWithThree)
{
    // Shifting a 32-bit one by 32 or more is undefined, so the range check has to come before the
    // mask is built. On a processor that takes the count modulo 32, mode 33 would otherwise land
    // on the bit of mode 1.
    for (uint32_t mode : {32u, 33u, 63u, 0x80000000u, 0xFFFFFFFFu}) {
        // Reason 91 is the one that can make a request wait for a pending reset, so the mode must
        // be refused before that path is entered.
        EXPECT_EQ(_wal_dev_reset(pdev, mode, 91), WAL_DEV_RESET_BAD_MODE) << mode;
        EXPECT_EQ(_wal_dev_global_reset_with_reason(mode, 1), WAL_DEV_RESET_BAD_MODE) << mode;
        _wal_dev_global_reset(mode);
    }
    EXPECT_EQ(pdev->reset_inprog, 0u);
    EXPECT_EQ(soc->global_reset_inprog, 0u);
    EXPECT_EQ(soc->global_status, 0u);
    EXPECT_TRUE(take_calls().empty());
    /* Messages with such a mode, or without their object, are dropped. */
    const uint32_t resets = whal_reset_last()->count;
    wal_dev_reset_msg_handler(nullptr, 40, (uint32_t)(uintptr_t)pdev, 1);
    wal_dev_reset_msg_handler(nullptr, 2, 0, 1);
    wal_dev_global_reset_msg_handler(nullptr, 40, (uint32_t)(uintptr_t)soc, 1);
    wal_dev_global_reset_msg_handler(nullptr, 2, 0, 1);
    EXPECT_EQ(whal_reset_last()->count, resets);
}

/* A request that cannot reach its thread gives its bit back. */
TEST_F(WalDevReset, RequestWhoseMessageCannotBeQueuedGivesItsBitBack)
{
    /* A "WLAN RT0" whose queue holds three call messages. */
    threads.restore();
    threads.install({kRt0, "WLAN RT0", 13});
    uint32_t st[4];
    for (uint32_t mode = 0; mode < 4; mode++)
        st[mode] = _wal_dev_reset(pdev, mode, 1);
    EXPECT_EQ(st[0], WAL_DEV_RESET_OK);
    EXPECT_EQ(st[1], WAL_DEV_RESET_OK);
    EXPECT_EQ(st[2], WAL_DEV_RESET_OK);
    EXPECT_EQ(st[3], WAL_DEV_RESET_NO_RESOURCE);
    // Modes 0 to 2 give 0x7. A bit left behind for mode 3 would give 0xF, and mode 3 would then be
    // refused as pending for good, because no message is on its way to clear it.
    EXPECT_EQ(pdev->reset_inprog, 0x7u) << "the refused mode's bit is not left set";
    EXPECT_EQ(take_calls().size(), 3u);
}

/* ---- the repetition bound ------------------------------------------------------------- */

TEST_F(WalDevReset, RequestsFurtherApartOrDifferingNeverCountAsRepetitions)
{
    test_clock clock;
    for (int i = 0; i < 11; i++) {
        ASSERT_EQ(_wal_dev_reset(pdev, 0, 1), WAL_DEV_RESET_OK);
        deliver();
        // A gap of 31 ms is one more than the 30 ms that still count as a repetition in the burst
        // tests below. Eleven rounds would reach the bound if these gaps counted.
        clock.advance_ms(31);
    }
    EXPECT_EQ(pdev->reset_capture.consec_reset_cnt, 0u);
    for (int i = 0; i < 11; i++) {
        // Here the gap of 10 ms is short enough, but the reason alternates 2, 1, 2 and so on. Each
        // request differs from the one before it, and the count stays at 0.
        ASSERT_EQ(_wal_dev_reset(pdev, 0, (i & 1) ? 1u : 2u), WAL_DEV_RESET_OK);
        deliver();
        clock.advance_ms(10);
    }
    EXPECT_EQ(pdev->reset_capture.consec_reset_cnt, 0u);
}

/* One call site: both return addresses of every request are the same. */
__attribute__((noinline)) uint32_t request_mode0(wal_pdev *pdev) { return _wal_dev_reset(pdev, 0, 1); }

// Sends n requests through the one call in request_mode0 and finishes each before the next, since
// a second request would otherwise be refused as pending. Neither function may be inlined: a copy
// of the loop in each caller would change the recorded return addresses, and requests from two
// bursts would no longer look identical. all_ok is only ever cleared, so one refusal in the burst
// sticks.
__attribute__((noinline)) void request_burst(wal_pdev *pdev, int n, test_clock &clock, bool *all_ok)
{
    for (int i = 0; i < n; i++) {
        if (request_mode0(pdev) != WAL_DEV_RESET_OK)
            *all_ok = false;
        /* Complete it, as its thread would. */
        for (const auto &m : test_support::take_call_msgs(cmnos_thread_get_by_id(kRt0)))
            wal_dev_reset_msg_handler(nullptr, m.p1, m.p2, m.p3);
        // The clock also advances after the last request, so a following burst continues at the
        // same 30 ms spacing and its first request counts as a repetition.
        clock.advance_ms(30);
    }
}

TEST_F(WalDevReset, TheEleventhIdenticalRequestWithinThirtyMsStopsTheImage)
{
    test_clock clock;
    bool ok = true;
    request_burst(pdev, 10, clock, &ok);
    EXPECT_TRUE(ok);
    // Ten requests make nine repetitions, because the first has nothing to match. The eleventh
    // request is the tenth repetition, and there the assertion fails.
    EXPECT_EQ(pdev->reset_capture.consec_reset_cnt, 9u);
    std::string rec = plat_test::arm_exit_record();
    // The statement runs in a child process, which must end with code 3 and print the assertion
    // text. The parent keeps its own count and carries on.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            request_burst(pdev, 1, clock, &ok);
        },
        ::testing::ExitedWithCode(3),
        "msg=<Assertion reset_capture->consec_reset_cnt < WAL_DEV_RESET_MAX_CONSEC_CNT failed> file=<wal_phy_dev>");
}

TEST_F(WalDevReset, ARequestAfterTheRepetitionsAreForgottenStartsAFreshCount)
{
    test_clock clock;
    bool ok = true;
    request_burst(pdev, 10, clock, &ok);
    EXPECT_EQ(pdev->reset_capture.consec_reset_cnt, 9u);
    // Without this call the first request of the next burst would be the eleventh in a row and
    // would stop the image.
    wal_dev_reset_repeat_clear(pdev);
    /* Ten more, the eleventh and later of the same burst among them. */
    request_burst(pdev, 10, clock, &ok);
    EXPECT_TRUE(ok);
    // Nine again, not ten: the first request after the clear is not matched against the last one
    // before it.
    EXPECT_EQ(pdev->reset_capture.consec_reset_cnt, 9u);
    wal_dev_reset_repeat_clear(nullptr);
}

/* ---- execution: the mode's MAC reset ------------------------------------------------ */

TEST_F(WalDevReset, EachModeGivesTheMacResetItsFlagsAndCause)
{
    const struct {
        // rx and abort_ok are the scripted answers of the receive suspend and the transmit abort.
        // For both 1 is success; a suspend answer of 7 means it did not drain, and the answer 3
        // adds no cause bit in the rows that use it.
        uint32_t mode, reason, rx, abort_ok;
        // Whether the MAC is reset at all. In rows with false the flags and the cause are not
        // compared.
        bool hw;
        // Causes are built up from bits. Mode 12 gives 0x400002, and a suspend that did not drain
        // adds 0x800000, making 0xC00002. Mode 9 gives 0x802, and reason 96 adds 0x4000000, making
        // 0x4000802. Reason 90 adds 0x100 to the flags of mode 6, so that 0xA becomes 0x10A.
        uint32_t flags, cause;
    } cases[] = {
        {0, 1, 1, 1, true, 2, 2},
        {2, 1, 1, 1, true, 2, 2},
        {3, 1, 1, 1, true, 6, 2},
        {4, 1, 1, 1, true, 2, 0x202},
        {5, 1, 1, 1, true, 6, 0x402},
        {12, 1, 1, 1, true, 2, 0x400002},
        {16, 1, 1, 1, true, 2, 0x8002},
        {17, 1, 1, 1, true, 2, 0x2000802},
        {19, 1, 1, 1, true, 2, 0xB},
        {20, 1, 1, 1, true, 2, 0xB},
        {9, 1, 1, 1, true, 2, 0x802},
        {9, 96, 1, 1, true, 2, 0x4000802},
        {1, 1, 1, 1, false, 0, 0},
        {8, 1, 1, 1, false, 0, 0},
        {14, 1, 1, 1, false, 0, 0},
        {21, 1, 1, 1, false, 0, 0},
        {31, 1, 1, 1, false, 0, 0},
        /* A receive suspend that did not drain adds 0x800000. */
        {0, 1, 7, 1, true, 2, 0x800002},
        {12, 1, 7, 1, true, 2, 0xC00002},
        /* Modes 6, 15, 18 by the suspend's answer, and reason 90. */
        {6, 1, 1, 1, true, 10, 2},
        {6, 1, 7, 1, true, 2, 0x800802},
        {6, 1, 3, 1, true, 2, 2},
        {6, 90, 1, 1, true, 0x10A, 2},
        {15, 90, 7, 1, true, 0x102, 0x1800802},
        {18, 90, 3, 1, true, 0x102, 2},
        /* Mode 7: a successful quiesce pulses the transmit PCU only; a
         * failed abort resets as mode 2. */
        {7, 1, 1, 1, false, 0, 0},
        {7, 1, 1, 0, true, 2, 2},
        {7, 1, 7, 1, true, 2, 0x800002},
        /* Mode 13 keeps its own cause. */
        {13, 1, 1, 1, true, 0x1A, 2},
        {13, 1, 7, 1, true, 0x12, 0x800802},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " reason " + std::to_string(c.reason) + " rx " +
                     std::to_string(c.rx) + " abort " + std::to_string(c.abort_ok));
        // Both answers are set before the request, because deliver runs the quiesce, the reset and
        // the completion in one go.
        wal_tx_abort_script_get()->abort_result = c.abort_ok;
        wal_rx_suspend_script_get()->suspend_result = c.rx;
        ASSERT_EQ(_wal_dev_reset(pdev, c.mode, c.reason), WAL_DEV_RESET_OK);
        // Both counters are read after the request and before delivery, so that a change belongs
        // to the handler and not to the admission.
        const uint32_t n = whal_reset_last()->count;
        const uint32_t pulses = whal_reset_post_last()->txpcu_pulses;
        deliver();
        // Modes 1, 8, 14, 21 and 31 are admitted and completed like the others but never touch the
        // MAC, so their bit must still be given back below.
        EXPECT_EQ(whal_reset_last()->count != n, c.hw);
        if (c.hw) {
            EXPECT_EQ(whal_reset_last()->flags, c.flags);
            EXPECT_EQ(whal_reset_last()->cause, c.cause);
            EXPECT_EQ(whal_reset_last()->whal, pdev->whal);
        }
        // One pulse is expected where mode 7 did not fall back to a MAC reset, and none in the
        // other rows.
        EXPECT_EQ(whal_reset_post_last()->txpcu_pulses - pulses, c.mode == 7 && !c.hw ? 1u : 0u);
        // The restart flag belongs to modes 3 and 5, the same two whose MAC reset flags carry 0x4,
        // giving 6 in place of 2.
        EXPECT_EQ((pdev->flags & WAL_PDEV_F_RESTART) != 0, c.mode == 3 || c.mode == 5);
        // The flag outlasts the reset, so the test drops it by hand. Otherwise mode 4, the row
        // after mode 3, would fail the check above.
        pdev->flags &= ~WAL_PDEV_F_RESTART;
        EXPECT_EQ(pdev->reset_inprog, 0u);
    }
}

/* An escalated mode 7 takes the mode-2 bit while it runs and gives it
 * back at completion, so data-stall recovery (mode 2) keeps working. */
TEST_F(WalDevReset, EscalatedModeSevenClearsItsModeTwoBitAtCompletion)
{
    wal_tx_abort_script_get()->abort_result = 0;
    ASSERT_EQ(_wal_dev_reset(pdev, 7, 1), WAL_DEV_RESET_OK);
    // Only bit 7 is set by the request: the escalation is decided later, in the handler, when the
    // transmit abort fails.
    EXPECT_EQ(pdev->reset_inprog, 1u << 7);
    deliver();
    // Had completion cleared bit 7 alone, 0x4 would be left here and each later mode 2 request
    // would be refused as pending.
    EXPECT_EQ(pdev->reset_inprog, 0u);
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_OK) << "mode 2 is admitted after the escalation";
}

/* ---- completion ---------------------------------------------------------------------- */

void reset_done_cb(void *pdev, void *evt, void *arg)
{
    // arg is the address of the vector given at registration; the callback stores the event id so
    // that the test can check which event arrived and how often.
    auto *seen = static_cast<std::vector<uint32_t> *>(arg);
    (void)pdev;
    seen->push_back(static_cast<wal_pdev_event *>(evt)->event_id);
}

TEST_F(WalDevReset, CompletionResumesNotifiesAndClearsTheModeBit)
{
    // The handler below is registered for delivery on this thread, so the thread needs a queue in
    // which the test can find the event.
    threads.install({WAL_PDEV_EVT_BE_THREAD_ID, "WLAN BE"});
    std::vector<uint32_t> seen;
    ASSERT_EQ(
        wal_pdev_register_event_handler(pdev, reset_done_cb, &seen, WAL_PDEV_EVT_ON_BE | WAL_DEV_RESET_DONE_EVENT), 0u);
    // The doubles keep their call counts in the script structures, so copies taken here let the
    // checks compare differences and not totals.
    const wal_tx_abort_script tx0 = *wal_tx_abort_script_get();
    const wal_rx_suspend_script rx0 = *wal_rx_suspend_script_get();
    const uint32_t completed = pdev->reset_stats.completed;
    /* The receive filter is re-applied from the pdev's receive flags. */
    pdev->rx_flag_word = 0;
    // Bit 15 is switched on in the filter while the pdev's receive flags are 0. It can only
    // disappear if completion works the filter out again from those flags.
    whal_recv_update_rx_filter(pdev->whal, whal_recv_get_rx_filter(pdev->whal) | 1u << 15);
    ASSERT_EQ(_wal_dev_reset(pdev, 4, 1), WAL_DEV_RESET_OK);
    deliver();
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal) & 1u << 15, 0u);
    const wal_tx_abort_script *tx = wal_tx_abort_script_get();
    const wal_rx_suspend_script *rx = wal_rx_suspend_script_get();
    // The abort, the suspend and both resumes must name the same module, 5, so that what the reset
    // stopped under one id is started again under that id.
    EXPECT_EQ(tx->abort_calls - tx0.abort_calls, 1u);
    EXPECT_EQ(tx->last_abort_module, 5u);
    EXPECT_EQ(rx->last_suspend_module, 5u);
    EXPECT_EQ(rx->last_suspend_wait, 1u);
    EXPECT_EQ(rx->resume_calls - rx0.resume_calls, 1u);
    EXPECT_EQ(rx->last_resume_module, 5u);
    EXPECT_EQ(rx->last_resume_arg, 0u);
    EXPECT_EQ(tx->resume_calls - tx0.resume_calls, 1u);
    EXPECT_EQ(tx->last_resume_kind, 1u);
    EXPECT_EQ(tx->last_resume_module, 5u);
    EXPECT_EQ(pdev->reset_inprog, 0u);
    EXPECT_EQ(pdev->reset_stats.completed, completed + 1);
    EXPECT_EQ(pdev->whal->reset_depth, 0u);
    /* Event 0x8000 went to the handler's thread. */
    const auto be = threads.take(WAL_PDEV_EVT_BE_THREAD_ID);
    ASSERT_EQ(be.size(), 1u);
    EXPECT_EQ(be[0].id, WAL_PDEV_EVT_MSG_ID);
    // No thread runs behind this queue, so the event is handed over manually, and the callback
    // fires inside this call. The payload belongs to be, which must stay alive until the call
    // returns.
    wal_pdev_event_msg_handler(nullptr, (void *)be[0].payload.data(), (uint16_t)be[0].payload.size());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], WAL_DEV_RESET_DONE_EVENT);
    // seen is a local variable and the registration holds its address, so the handler has to go
    // before the variable does.
    wal_pdev_unregister_event_handler(pdev, reset_done_cb, &seen);
}

TEST_F(WalDevReset, APdevWhoseMacIsNotUpOnlyHasItsBitCleared)
{
    // Nothing is quiesced for a MAC that is not up, so there is nothing to resume or to count as
    // completed. The mode bit must still be cleared, or the mode would stay refused once the MAC
    // comes up.
    pdev->mac_active = 0;
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t resumes = wal_rx_suspend_script_get()->resume_calls;
    const uint32_t completed = pdev->reset_stats.completed;
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 1), WAL_DEV_RESET_OK);
    deliver();
    EXPECT_EQ(pdev->reset_inprog, 0u);
    EXPECT_EQ(whal_reset_last()->count, resets);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, resumes);
    EXPECT_EQ(pdev->reset_stats.completed, completed);
}

TEST_F(WalDevReset, CompletionClearsMacControlBitSixOnlyForAnUpPdevWithAFlaggedVdev)
{
    struct row {
        uint32_t mac_id;
        uint32_t power_state;
        uint32_t vdev_flags; /* of the second vdev; the first has none */
        bool cleared;
    };
    // Bit 6 is cleared only with power state 2 and with bit 4 among the vdev's flags. States 1 and
    // 3 lie on either side of 2, and bit 8 alone or no flag at all is not enough.
    const row rows[] = {
        {0, 2, 1u << 4, true},
        {1, 2, 1u << 4 | 1u << 8, true},
        {0, 1, 1u << 4, false},
        {0, 3, 1u << 4, false},
        {0, 2, 1u << 8, false},
        {1, 2, 0, false},
    };
    // Indexed by mac_id; mac_id ^ 1 below picks the register of the other MAC.
    const uint32_t regs[2] = {0xe592123cu, 0xe592423cu};
    const uint32_t saved_mac = pdev->mac_id;
    const uint32_t saved_state = pdev->power_state_done;
    void *const saved_head = pdev->vdev_list_head;
    wal_vdev v[2] = {};
    // The flagged vdev is the second in the list, so a check that looked only at the head would
    // fail the rows that expect a clear.
    v[0].next = &v[1];
    pdev->vdev_list_head = &v[0];
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mac " << r.mac_id << " state " << r.power_state << " flags "
                                        << r.vdev_flags);
        pdev->mac_id = r.mac_id;
        pdev->power_state_done = r.power_state;
        v[1].flags = r.vdev_flags;
        // With each bit set beforehand, the value 0xFFFFFFBF afterwards shows that bit 6 was
        // cleared and no other.
        hwio_write(regs[0], 0xFFFFFFFFu);
        hwio_write(regs[1], 0xFFFFFFFFu);
        ASSERT_EQ(_wal_dev_reset(pdev, 2, 1), WAL_DEV_RESET_OK);
        deliver();
        EXPECT_EQ(hwio_read(regs[r.mac_id]), r.cleared ? ~0x40u : 0xFFFFFFFFu);
        EXPECT_EQ(hwio_read(regs[r.mac_id ^ 1u]), 0xFFFFFFFFu) << "the other MAC is untouched";
        pdev->flags &= ~WAL_PDEV_F_RESTART;
    }
    // The list nodes live in this function's frame, so the real list has to be in place again
    // before the function returns.
    pdev->vdev_list_head = saved_head;
    pdev->mac_id = saved_mac;
    pdev->power_state_done = saved_state;
}

/* ---- global reset --------------------------------------------------------------------- */

TEST_F(WalDevReset, HardwareModeSevenTurnsAPdevResetIntoAGlobalOneWithTheCallersReason)
{
    soc->hw_mode = WAL_DEV_RESET_HW_MODE_GLOBAL;
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 94), WAL_DEV_RESET_OK);
    auto calls = calls_of(take_calls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, WAL_DEV_GLOBAL_RESET_MSG_ID);
    EXPECT_EQ(calls[0].mode, 2u);
    EXPECT_EQ(calls[0].object, (uint32_t)(uintptr_t)soc);
    EXPECT_EQ(calls[0].reason, 94u);
    // The pending bit moves along with the request: mode 2 sets 0x4 in the soc's mask and leaves
    // the pdev's mask at 0.
    EXPECT_EQ(soc->global_reset_inprog, 1u << 2);
    EXPECT_EQ(pdev->reset_inprog, 0u);
    /* With a global reset pending it stays a pdev reset. */
    ASSERT_EQ(_wal_dev_reset(pdev, 3, 95), WAL_DEV_RESET_OK);
    calls = calls_of(take_calls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, WAL_DEV_RESET_MSG_ID);
    EXPECT_EQ(pdev->reset_inprog, 1u << 3);
    soc->hw_mode = 0;
}

/* A reason-91 request that finds its mode pending on pdev 0 stays
 * refused and is counted; the refusal never waits. */
TEST_F(WalDevReset, GlobalReasonOnPdevZeroWithItsModePendingIsRefusedAtOnce)
{
    // Left undelivered, so that bit 2 is still pending when the reason-91 request for the same
    // mode arrives.
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 1), WAL_DEV_RESET_OK);
    const uint32_t refused = pdev->reset_stats.global_refused;
    EXPECT_EQ(_wal_dev_reset(pdev, 2, WAL_DEV_RESET_REASON_GLOBAL), WAL_DEV_RESET_PENDING);
    EXPECT_EQ(pdev->reset_stats.global_refused, refused + 1);
}

/* On a pdev other than 0, a reason-91 request never waits for a reset
 * that would run on its own thread, and waits a bounded time otherwise. */
TEST_F(WalDevReset, GlobalReasonOnAnotherPdevNeverWaitsForItselfAndWaitsBounded)
{
    // A second pdev built by hand. Its owner is the thread its reset would run on, and bit 2 is
    // set as if a mode 2 reset were pending, although no message exists that could finish it.
    wal_pdev p1{};
    p1.mac_id = 1;
    p1.soc = soc;
    p1.owner = threads.blk(kRt0);
    p1.reset_inprog = 1u << 2;
    uint32_t st = 0;
    // The request runs as the owner of p1. Waiting here would never end by completion, since the
    // pending reset could only run on this same thread, so it must be refused at once.
    on_thread(kRt0, [&] { st = _wal_dev_reset(&p1, 2, WAL_DEV_RESET_REASON_GLOBAL); });
    EXPECT_EQ(st, WAL_DEV_RESET_PENDING) << "the pending reset belongs to the calling thread";
    /* From another thread the wait ends at its bound. */
    EXPECT_EQ(_wal_dev_reset(&p1, 2, WAL_DEV_RESET_REASON_GLOBAL), WAL_DEV_RESET_PENDING);
    // The flag that announces a waiting request must be withdrawn when the wait runs out as well.
    EXPECT_EQ(p1.flags & WAL_PDEV_F_GLOBAL_WAIT, 0u);
    /* A reset that completes during the wait admits the request. */
    test_support::task t;
    t.start(
        [&] {
            // Spins until the request announces that it is waiting. Clearing the bit earlier would
            // have the request admitted without any wait, and the wait would go untested.
            while (!(__atomic_load_n(&p1.flags, __ATOMIC_SEQ_CST) & WAL_PDEV_F_GLOBAL_WAIT)) {
            }
            // The mask is changed under reset_lock, so this only gets through if the waiting
            // request does not hold the lock while it waits.
            kora_mutex_lock(&p1.reset_lock);
            p1.reset_inprog = 0;
            kora_mutex_unlock(&p1.reset_lock);
        },
        "completer");
    EXPECT_EQ(_wal_dev_reset(&p1, 2, WAL_DEV_RESET_REASON_GLOBAL), WAL_DEV_RESET_OK);
    t.join();
    // The other thread cleared the bit, so finding it set shows that the admitted request claimed
    // it anew.
    EXPECT_EQ(p1.reset_inprog, 1u << 2);
    // The posted message carries the address of p1, a local variable, so it is taken from the
    // queue before the function ends.
    take_calls();
}

/* ---- the hardware reset of the MAC and its PHY -------------------------------------- */

class WalDevResetHw : public WalDevReset {
protected:
    phyrf_phy_ctx *phy = nullptr;
    phyrf_phy_ctx *saved_phy = nullptr;
    phyrf_reset_state *st = nullptr;
    void SetUp() override
    {
        WalDevReset::SetUp();
        if (HasFatalFailure())
            return;
        saved_phy = pdev->whal->phy_ctx;
        // The whal normally keeps its own PHY context. The tests work on context 0 and TearDown
        // puts the saved one back, after the reset state has been initialised again.
        pdev->whal->phy_ctx = phyrf_GetPhyCtx(0);
        phy = pdev->whal->phy_ctx;
        ASSERT_NE(phy, nullptr);
        phyrf_reset_state_init();
        st = phyrf_reset_state_get(phy);
        // The restore list is global and a hardware reset walks it, so entries from another test
        // would write registers here.
        wal_dbg_restore = wal_dbg_restore_list{};
        phyrf_hds_log_clear();
    }
    void TearDown() override
    {
        wal_dbg_restore = wal_dbg_restore_list{};
        phyrf_reset_state_init();
        pdev->whal->phy_ctx = saved_phy;
        WalDevReset::TearDown();
    }
    /* The calls of kind in the HDS call log. */
    std::vector<phyrf_hds_call> calls(uint32_t kind) const
    {
        // The second loop condition keeps the index inside the array, because the count in the log
        // may be higher than the number of calls it can store.
        std::vector<phyrf_hds_call> out;
        const phyrf_hds_log *l = phyrf_hds_log_get();
        for (uint32_t i = 0; i < l->n && i < PHYRF_HDS_LOG_CALLS; i++)
            if (l->calls[i].kind == kind)
                out.push_back(l->calls[i]);
        return out;
    }
    // Calls the hardware step directly, past admission, messages and quiesce. The call log is
    // cleared first, so calls() afterwards shows this one reset.
    void reset_hw(uint32_t flags, uint32_t cause, uint32_t reason)
    {
        phyrf_hds_log_clear();
        wal_dev_reset_hw(pdev->whal, nullptr, 0, flags, cause, reason);
    }
};

TEST_F(WalDevResetHw, TheCauseAndReasonSelectTheSequenceProfile)
{
    // With cause 2 the default profile is 0x35. Reasons 0x10 and 0x20 give 1, reason 85 or a
    // forced calibration gives 7, and a home channel gives 3. A cause with 0x800 gives 2, except
    // that 0x1800 with reason 9 gives 0x22, and cause 0xB gives 0.
    const struct {
        uint32_t cause, reason, home;
        uint8_t force;
        uint32_t profile;
        // True for profiles 3, 7 and 0x35, the ones in this table that configure the calibration.
        bool calsm;
    } cases[] = {
        {0x800, 0, 0, 0, 2, false},
        {0x1800, 9, 0, 0, 0x22, false},
        {0x1800, 0, 0, 0, 2, false},
        {0x800802, 3, 0, 0, 2, false},
        {0xB, 1, 0, 0, 0, false},
        {2, 1, 0, 0, 0x35, true},
        {2, 0x20, 0, 0, 1, false},
        {2, 0x41, 0, 0, 0x35, true},
        {2, 0x10, 0, 0, 1, false},
        {2, 85, 0, 0, 7, true},
        {2, 86, 1, 0, 3, true},
        {2, 1, 0, 1, 7, true},
        {0x8002, 1, 1, 0, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("cause " + std::to_string(c.cause) + " reason " + std::to_string(c.reason));
        /* The PHY's current channel, a home channel of the table or not. */
        phyrf_reset_Init();
        wal_channel cur = {};
        cur.mhz = cur.band_center_freq1 = 5180;
        cur.flags = c.home != 0 ? PHYRF_RESET_F_HOME : 0u;
        // A home row needs both parts: the flag on the current channel and an entry for that
        // channel in the PHY's table.
        if (c.home != 0)
            phyrf_reset_SetHomeChannel(pdev->phy, &cur, 1);
        phyrf_cs_state_get()->cur_chan = cur;
        st->force_cal_req = c.force;
        reset_hw(2, c.cause, c.reason);
        const auto run = calls(PHYRF_HDS_RUN_SEQUENCE);
        ASSERT_EQ(run.size(), 1u);
        const auto ctx = calls(PHYRF_HDS_SET_CONTEXT);
        ASSERT_EQ(ctx.size(), 1u);
        EXPECT_EQ(ctx[0].arg[0], c.profile);
        EXPECT_EQ(st->rec_profile, c.profile);
        EXPECT_EQ(calls(PHYRF_HDS_CALSM_CONFIGURE).empty(), !c.calsm);
        // The state becomes 1 through a forced request or through cause bit 0x8000. The last row
        // gets it from the cause alone, with no request.
        EXPECT_EQ(st->force_cal_state, c.force == 1 || (c.cause & 0x8000) ? 1u : 0u);
    }
}

TEST_F(WalDevResetHw, TheResetRunsItsProfileUnderThePhyContextMutexAndKeepsItAsCurrent)
{
    phyrf_cs_state *cs = phyrf_cs_state_get();
    // The values 9 here and 11 below differ from what the reset should leave, so the checks at the
    // end can see the old profile move to pre_sw_profile and the calling context change to 1.
    cs->cur_sw_profile = 9;
    phyrf_curCallingCtx = 11;
    // Taken by the test before the second thread starts, so that the reset there runs into a held
    // mutex.
    phyrf_LockPhyCtxMutex();
    std::atomic<bool> done{false};
    std::thread second([&] {
        reset_hw(2, 0x800, 0);
        done = true;
    });
    /* The second reset waits for the mutex before it chooses its profile. */
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    // An empty log says more than an unfinished reset: the profile has not even been chosen yet,
    // so it cannot be based on state that the mutex holder is still changing.
    EXPECT_TRUE(calls(PHYRF_HDS_SET_CONTEXT).empty());
    phyrf_UnlockPhyCtxMutex();
    // After the join the writes of the second thread are visible here and the log can be read
    // without a race.
    second.join();
    const auto ctx = calls(PHYRF_HDS_SET_CONTEXT);
    ASSERT_EQ(ctx.size(), 1u);
    EXPECT_EQ(ctx[0].arg[0], 2u);
    EXPECT_EQ(calls(PHYRF_HDS_RUN_SEQUENCE).size(), 1u);
    EXPECT_EQ(phyrf_curCallingCtx, 1u); /* profile 2's calling context */
    EXPECT_EQ(st->reset_profile, 2u);
    EXPECT_EQ(cs->cur_sw_profile, 2u);
    EXPECT_EQ(cs->pre_sw_profile, 9u);
}

TEST_F(WalDevResetHw, ACalibrationProfileWithoutBitZeroSkipsThePhyAndSetsFlagBitThree)
{
    // Profile 2 has bit 0 clear. The reset then skips the PHY sequence and adds 0x8 to the MAC
    // flags, so 2 becomes 0xA.
    st->cal_profile = 2;
    phyrf_reset_struct_get()->resetFlags = 0xDEADu;
    reset_hw(2, 2, 1);
    EXPECT_EQ(whal_reset_last()->flags, 0xAu);
    EXPECT_TRUE(calls(PHYRF_HDS_RUN_SEQUENCE).empty());
    EXPECT_EQ(phyrf_reset_struct_get()->resetFlags, 0xDEADu) << "the channel is not recorded as a PHY reset";
}

TEST_F(WalDevResetHw, TheBandwidthClassFollowsThePhyMode)
{
    const struct {
        // Phy mode 15 gives class 3, but class 6 once cf2 holds a frequency. Channel flag 1 or 2
        // forces class 0 whatever the mode: mode 6 falls from 1 and mode 14 from 6. The unknown
        // mode 99 gives 0 as well.
        uint32_t phy_mode, chan_flags, cf2, cls;
    } cases[] = {
        {6, 0, 0, 1},
        {14, 0, 0, 6},
        {8, 0, 0, 0},
        {10, 0, 0, 2},
        {15, 0, 0, 3},
        {15, 0, 5955, 6},
        {29, 0, 0, 5},
        {6, 1, 0, 0},
        {14, 2, 0, 0},
        {99, 0, 0, 0},
    };
    for (const auto &c : cases) {
        st->phy_mode = c.phy_mode;
        st->chan_flags = c.chan_flags;
        st->cf2 = c.cf2;
        reset_hw(2, 2, 1);
        const auto ctx = calls(PHYRF_HDS_SET_CONTEXT);
        ASSERT_EQ(ctx.size(), 1u);
        EXPECT_EQ(ctx[0].arg[1], c.cls) << "phy mode " << c.phy_mode << " flags " << c.chan_flags;
    }
}

TEST_F(WalDevResetHw, TheChainPowerSplitFollowsTheTransmitChainCount)
{
    const struct {
        // What matters is the number of set bits, not their position: 0x3 and 0x5 both have two
        // chains and both give -12.
        uint16_t tx;
        int8_t split;
    } cases[] = {{0x1, 0}, {0x3, -12}, {0x7, -19}, {0x5, -12}};
    for (const auto &c : cases) {
        phyrf_reset_SetCurChanMasks(phy, c.tx, c.tx);
        reset_hw(2, 2, 1);
        // The byte is taken before the halves are joined, since a negative value would fill the
        // upper half with sign bits. For -12 the byte is 0xF4 and the register 0xF4F4; for -19 it
        // is 0xED and 0xEDED.
        const uint8_t b = (uint8_t)c.split;
        EXPECT_EQ(whal_reset_post_last()->chain_power_reg, (uint16_t)(b | b << 8)) << "tx 0x" << std::hex << c.tx;
        EXPECT_EQ(whal_reset_post_last()->tx_chainmask, c.tx);
    }
    phyrf_reset_SetCurChanMasks(phy, 1, 1);
}

TEST_F(WalDevResetHw, ASubsystemRestartRunsThePhyDebugCommandsAndAbortsTheRadarCalibration)
{
    const char *const kRadarLog = "wifiradar:M3 SSR needed so Abort Wifi Radar Cal if in progress";
    struct row {
        uint32_t cause;
        bool ssr;
    };
    // Bit 0x1000 decides, alone or together with other bits. The neighbouring 0x800 does not count
    // as a restart.
    const row rows[] = {{0x1000, true}, {0x1002, true}, {0x2, false}, {0x800, false}};
    /* The baseband object keeps the journal the commands are read from;
     * alone this test finds none made yet. */
    hca_rig::components_lay();
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "cause 0x" << std::hex << r.cause);
        // Set before each row, so that a restart shows by clearing it and the other causes by
        // leaving it at 1.
        wal_reset_hw_radar_cal_marker = 1;
        const phyrf_trx_reset_calls trx = *phyrf_trx_reset_calls_get();
        const uint32_t seq = wlan_log_mem_written();
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        reset_hw(2, r.cause, 1);
        const auto d0d = hca_rig::frames(HCA_COMP_BB, 0xD0D);
        ASSERT_EQ(d0d.size(), r.ssr ? 1u : 0u);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0xD0B).size(), r.ssr ? 1u : 0u);
        // Only a restart leaves a frame to look into; in the other rows d0d is empty and must not
        // be indexed.
        if (r.ssr) {
            EXPECT_EQ(d0d[0][1], 15u) << "the value byte after the PHY handle";
        }
        EXPECT_EQ(phyrf_trx_reset_calls_get()->radar_abort - trx.radar_abort, r.ssr ? 1u : 0u);
        EXPECT_EQ(log_count(seq, kRadarLog), r.ssr ? 1u : 0u);
        EXPECT_EQ(wal_reset_hw_radar_cal_marker, r.ssr ? 0u : 1u) << "pdev 0's MAC";
        EXPECT_EQ(phyrf_trx_reset_calls_get()->post_reset - trx.post_reset, 1u) << "every reset";
        EXPECT_EQ(phyrf_trx_reset_calls_get()->last_phy, phy);
    }
    wal_reset_hw_radar_cal_marker = 0;
}

TEST_F(WalDevResetHw, ASavedExtendedConfigurationAboveTwentyFourBitsIsWrittenBackAsItsLowBits)
{
    whal_mac_cfg *c = whal_mac_cfg_get(pdev->whal->mac_id);
    ASSERT_NE(c, nullptr);
    const uint32_t saved = c->ext_cfg;
    // Pairs of the value before the reset and the value after it, which is the low 24 bits:
    // 0x01234567 becomes 0x00234567, and 0x01000000 becomes 0.
    const uint32_t cases[][2] = {{0x01234567u, 0x00234567u},
                                 {0x01000000u, 0u},
                                 {0x00FFFFFFu, 0x00FFFFFFu},
                                 {0x5u, 0x5u},
                                 {0xFFFFFFFFu, 0xFFFFFFu}};
    for (const auto &k : cases) {
        c->ext_cfg = k[0];
        reset_hw(2, 2, 1);
        EXPECT_EQ(c->ext_cfg, k[1]) << std::hex << k[0];
    }
    c->ext_cfg = saved;
}

TEST_F(WalDevResetHw, TheDebugRestoreListIsWalkedByAccessTypeAndItsCountIsBounded)
{
    constexpr uint32_t kReg = WAL_SOC_HW_DBG_REG0;
    hwio_write(kReg, 0x12345678);
    // A count used as it stands would lead the walk past the end of ent.
    wal_dbg_restore.n = 200; /* more than the list holds */
    // The fields are access type, address, value, mask and shift. Type 3 reads the whole register
    // into value. Type 5 reads a field: (0x12345678 & 0xFF00) >> 8 = 0x56.
    wal_dbg_restore.ent[0] = {3, kReg, 0, 0, 0};
    wal_dbg_restore.ent[1] = {5, kReg, 0, 0xFF00, 8};
    // Type 6 writes a field: 0xA << 4 = 0xA0 goes into the bits of mask 0xF0, so the low byte 0x78
    // becomes 0xA8 and the rest of the register stays. The shifted 0xA0 is also what the entry
    // holds afterwards.
    wal_dbg_restore.ent[2] = {6, kReg, 0xA, 0xF0, 4};
    wal_dbg_restore.ent[3] = {7, kReg, 0, 0, 0};
    wal_dbg_restore.ent[4] = {5, kReg, 0, 0xFF, 40}; /* shift out of range */
    const uint32_t seq = wlan_log_mem_written();
    reset_hw(2, 2, 1);
    // The whole value read here is still the old one, so entry 0 ran before entry 2 wrote: the
    // list is worked through in order.
    EXPECT_EQ(wal_dbg_restore.ent[0].value, 0x12345678u);
    EXPECT_EQ(wal_dbg_restore.ent[1].value, 0x56u);
    EXPECT_EQ(wal_dbg_restore.ent[2].value, 0xA0u);
    EXPECT_EQ(hwio_read(kReg), 0x123456A8u);
    EXPECT_EQ(logs_since(seq, "DEBUG_RESTORE::Read::addr=0x%x, value=0x%x\n").size(), 1u);
    EXPECT_EQ(logs_since(seq, "DEBUG_RESTORE::Bitmask Read::addr=0x%x, bitmask=%d, bitshift=%d, value=0x%x \n").size(),
              1u);
    EXPECT_EQ(logs_since(seq, "DEBUG_RESTORE::Bitmask Write::addr=0x%x, bitmask=%d, bitshift=%d, value=0x%x \n").size(),
              1u);
    const auto bad = logs_since(seq, "DEBUG_RESTORE::Invalid num_args_type at idx = %d\n");
    // The unknown type 7 at index 3 and the shift of 40 at index 4 end in the same message, each
    // with its own index.
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].args[0], 3u);
    EXPECT_EQ(bad[1].args[0], 4u);
    /* Type 4 writes the value. */
    wal_dbg_restore.n = 1;
    wal_dbg_restore.ent[0] = {4, kReg, 0xCAFE, 0, 0};
    reset_hw(2, 2, 1);
    EXPECT_EQ(hwio_read(kReg), 0xCAFEu);
    EXPECT_EQ(logs_since(seq, "DEBUG_RESTORE::Write::addr=0x%x, value=0x%x \n").size(), 1u);
    hwio_write(kReg, WAL_SOC_HW_DBG_REG0_VAL);
}

TEST_F(WalDevResetHw, ColdAndRestartCausesWaitForTheTlvAcknowledgementAndCfrIsRearmed)
{
    const struct {
        uint32_t cause;
        // How many PHY-off requests the cause must produce. For 0 the expected list is empty, so
        // any request at all fails the row.
        uint32_t waits;
    } cases[] = {{1, 1}, {0x1000, 1}, {2, 0}};
    ASSERT_TRUE(hw_mac_recv::install());
    for (const auto &c : cases) {
        whal_reset_post_rec_clear();
        // Forgets the requests of the previous row, which would otherwise be counted again in this
        // one.
        hw_mac_recv::reset();
        reset_hw(2, c.cause, 1);
        /* The PHY-off request (kind 2) reaches the PMM. */
        EXPECT_EQ(hw_mac_recv::pmm_requests(), std::vector<uint32_t>(c.waits, 2u)) << c.cause;
        EXPECT_EQ(whal_reset_post_last()->cfir_slot_mask, 0xFFFFu);
        EXPECT_EQ(whal_reset_post_last()->cfir_enables, 1u);
    }
    hw_mac_recv::uninstall();
}

/* "WLAN RT0"'s thread init takes the reset handlers for messages 32 and 150. */
TEST(WalDevResetThreadTable, TheRt0MessageTableRunsTheResetHandlers)
{
    EXPECT_EQ(wal_thread_msg_handler_get(WAL_DEV_RESET_MSG_ID), cmnos_msg_fn_call(wal_dev_reset_msg_handler));
    EXPECT_EQ(wal_thread_msg_handler_get(WAL_DEV_GLOBAL_RESET_MSG_ID),
              cmnos_msg_fn_call(wal_dev_global_reset_msg_handler));
    // In the ring tests below this message is handled on "WLAN BE", yet its handler is found
    // through the same lookup by message id.
    EXPECT_EQ(wal_thread_msg_handler_get(WAL_RX_RINGS_RESET_MSG_ID), cmnos_msg_fn_call(wal_rx_rings_reset));
}

/* ---- on the image's threads -------------------------------------------------------------- */

constexpr uint32_t kMarkMsg = 197;
// Raised by whichever thread handles kMarkMsg. Messages queued ahead of the mark have been handled
// by then, so a test that gets past the down knows the thread has caught up.
kora_sem_t g_mark;
void mark_msg(void *, uint64_t, uint32_t, uint32_t) { kora_sem_up(&g_mark); }

/* The soc attached and real threads: "WLAN RT0" owns pdev 0 and runs
 * messages 32, 150 and the pdev event deliveries. */
class WalDevResetThreads : public thr_test::Threads, protected soc_env {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        soc_prepare();
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        pdev->mac_active = 1;
        /* The receive suspend and transmit abort succeed, scripted. */
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        deliveries_reset();
        kora_sem_init(&g_mark, 0);
        // The handlers are in place before start() lets the threads run, so a message cannot
        // arrive ahead of its handler.
        cmnos_thread_msg_data_handler_set(WAL_PDEV_EVT_MSG_ID, wal_pdev_event_msg_handler, nullptr);
        cmnos_thread_msg_handler_set(WAL_DEV_RESET_MSG_ID, wal_dev_reset_msg_handler, nullptr);
        cmnos_thread_msg_handler_set(WAL_DEV_GLOBAL_RESET_MSG_ID, wal_dev_global_reset_msg_handler, nullptr);
        cmnos_thread_msg_handler_set(kMarkMsg, mark_msg, nullptr);
        def(kRt0, "WLAN RT0").main_msgs = 64;
        start();
        // The thread's block is looked up after start() and then made the pdev's owner, which is
        // where the pdev's reset messages are run.
        rt0 = cmnos_thread_get_by_id(kRt0);
        pdev->owner = rt0;
        // Registered without WAL_PDEV_EVT_ON_BE, so the event is delivered on "WLAN RT0", as the
        // first test below checks by thread id.
        ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, nullptr, WAL_DEV_RESET_DONE_EVENT), 0u);
    }
    void TearDown() override
    {
        // The threads go first, so that no handler is still using the soc when soc_restore runs.
        Threads::TearDown();
        soc_restore();
    }
    /* Waits until "WLAN RT0" has handled everything posted before. */
    void drain()
    {
        // The mark queues behind the messages already posted, so the down returns once those are
        // done.
        ASSERT_EQ(cmnos_thread_msg_send(rt0, kMarkMsg, 0, 0, 0, 0), 1u);
        kora_sem_down(&g_mark);
    }
    cmnos_thread_blk *rt0 = nullptr;
};

TEST_F(WalDevResetThreads, RequestsAreAdmittedOnAnyThreadAndCompleteOnTheOwner)
{
    /* Hold "WLAN RT0" so that nothing completes while the test asks. */
    cmnos_thread_signal_raise(rt0->sig, thr_test::kBlockBit);
    // Returns when the thread is inside its blocking handler. From here until the release the
    // posted resets pile up, and the second mode 2 request is certain to find the first one
    // pending.
    kora_sem_down(&thr_test::g_block_entered);
    const uint32_t resets = whal_reset_last()->count;
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_OK);
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_PENDING);
    EXPECT_EQ(_wal_dev_reset(pdev, 5, 1), WAL_DEV_RESET_OK);
    EXPECT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_BARE, 1), WAL_DEV_RESET_OK);
    kora_sem_up(&thr_test::g_block_release);
    // Three requests were admitted but only two events come, since mode 10 reports no completion.
    for (int i = 0; i < 2; i++) {
        const delivery d = next_delivery();
        EXPECT_EQ(d.thread_id, kRt0);
        EXPECT_EQ(d.rec.event_id, WAL_DEV_RESET_DONE_EVENT);
    }
    // The two events do not show that the message of mode 10 has been handled too; the mark behind
    // it does.
    drain();
    EXPECT_EQ(whal_reset_last()->count, resets + 2) << "modes 2 and 5; mode 10 does nothing";
    EXPECT_EQ(pdev->reset_inprog, 0u);
    pdev->flags &= ~WAL_PDEV_F_RESTART;
    EXPECT_EQ(_wal_dev_reset(pdev, 2, 93), WAL_DEV_RESET_OK);
    // Waits for this last reset as well, so that its event is not left for the teardown.
    next_delivery();
}

TEST_F(WalDevResetThreads, GlobalResetRunsPdevZeroResetsTheDmaSideAndClearsItsFlags)
{
    /* The DMAC reset stops the receive rings of the active MAC (its receive
     * DMA mode drops to 0) before it starts them again. */
    ASSERT_NE(whal_recv_state_get(0), nullptr);
    const uint32_t rxdma_mode = whal_recv_state_get(0)->rxdma_mode;
    whal_recv_state_get(0)->rxdma_mode = 2;
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t resets = whal_reset_last()->count;
    cmnos_thread_signal_raise(rt0->sig, thr_test::kBlockBit);
    // The thread is held so that the status and the pending bit can be read before the reset
    // clears them.
    kora_sem_down(&thr_test::g_block_entered);
    _wal_dev_global_reset(2);
    EXPECT_EQ(soc->global_status & WAL_SOC_STATUS_GLOBAL_RESET, WAL_SOC_STATUS_GLOBAL_RESET);
    EXPECT_EQ(soc->global_reset_inprog, 1u << 2);
    _wal_dev_global_reset(2); /* pending: only logged */
    kora_sem_up(&thr_test::g_block_release);
    const delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_DEV_RESET_DONE_EVENT);
    drain();
    EXPECT_EQ(whal_reset_last()->count, resets + 1);
    EXPECT_EQ(whal_reset_last()->cause, 2u);
    const auto dmac = logs_since(seq, kDmacResetLog);
    ASSERT_EQ(dmac.size(), 1u);
    EXPECT_EQ(dmac[0].args[0], 2u) << "cause";
    EXPECT_EQ(dmac[0].args[1], 2u) << "flags";
    EXPECT_EQ(whal_recv_state_get(0)->rxdma_mode, 0u) << "MAC 0's rings were stopped";
    // The reset left this at 0, and the value found at the start is put back for later tests.
    whal_recv_state_get(0)->rxdma_mode = rxdma_mode;
    EXPECT_EQ(soc->global_status & WAL_SOC_STATUS_GLOBAL_RESET, 0u);
    EXPECT_EQ(soc->global_reset_inprog, 0u);
    EXPECT_EQ(soc->global_reset_thread, kRt0);
    EXPECT_EQ(pdev->reset_inprog, 0u);
    // Two calls leave one such record, in keeping with the second one being only logged.
    EXPECT_EQ(logs_since(seq, "_wal_dev_global_reset: mode=%x inprog=%d").size(), 1u);
    const auto exits = logs_since(seq, kGlobalExitLog);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].args[0], 2u);
    // _wal_dev_global_reset takes no reason from its caller, and the exit record shows the global
    // reason in its place.
    EXPECT_EQ(exits[0].args[1], WAL_DEV_RESET_REASON_GLOBAL);
    // The mask is printed after the mode's bit has been cleared, hence 0 and not 0x4.
    EXPECT_EQ(exits[0].args[2], 0u);
}

TEST_F(WalDevResetThreads, GlobalResetOfModeEighteenLeavesItsBitSet)
{
    const uint32_t seq = wlan_log_mem_written();
    _wal_dev_global_reset(WAL_DEV_RESET_MODE_DMAC_ONLY);
    drain();
    const auto dmac = logs_since(seq, kDmacResetLog);
    ASSERT_EQ(dmac.size(), 1u);
    EXPECT_EQ(dmac[0].args[0], 0x10000002u) << "cause";
    EXPECT_EQ(dmac[0].args[1], 2u) << "flags";
    // The DMAC reset has run by now, and yet 1 << 18 = 0x40000 remains set. For mode 18 the bit
    // therefore does not show that work is outstanding.
    EXPECT_EQ(soc->global_reset_inprog, 1u << WAL_DEV_RESET_MODE_DMAC_ONLY);
    EXPECT_EQ(soc->reset_rendezvous_released[0], 0u) << "pdev 0 ran on the global thread";
}

TEST_F(WalDevResetThreads, GlobalResetOfADisabledPdevZeroSkipsTheDmacAndClearsItsBit)
{
    wal_pdev_set_param(pdev, 22, 1);
    const uint32_t seq = wlan_log_mem_written();
    _wal_dev_global_reset(2);
    drain();
    EXPECT_TRUE(logs_since(seq, kDmacResetLog).empty());
    // The global reset still runs to its end and only leaves out the DMAC step. Its bit and its
    // status must be cleared even so, or the next global mode 2 request would be refused.
    EXPECT_EQ(logs_since(seq, kDmacSkipLog).size(), 1u);
    EXPECT_EQ(soc->global_reset_inprog, 0u);
    EXPECT_EQ(soc->global_status, 0u);
    wal_pdev_set_param(pdev, 22, 0);
}

/* Mode 13 completes only after "WLAN BE" has reset the receive rings. */
class WalDevResetRxRings : public WalDevResetThreads {
protected:
    void SetUp() override
    {
        // Defined and given its handler before the base SetUp, because that one calls start(). The
        // thread's block can only be looked up afterwards.
        def(WAL_RX_RINGS_RESET_THREAD, "WLAN BE");
        cmnos_thread_msg_handler_set(WAL_RX_RINGS_RESET_MSG_ID, wal_rx_rings_reset, nullptr);
        WalDevResetThreads::SetUp();
        be = cmnos_thread_get_by_id(WAL_RX_RINGS_RESET_THREAD);
        ASSERT_NE(be, nullptr);
    }
    cmnos_thread_blk *be = nullptr;
};

TEST_F(WalDevResetRxRings, ModeThirteenWaitsForTheReceiveRingResetOnWlanBe)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t rings = pdev->rx_rings_reset_cnt;
    ASSERT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_RX_RINGS, 1), WAL_DEV_RESET_OK);
    const delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_DEV_RESET_DONE_EVENT);
    drain();
    // The event has already arrived at this point, so the ring reset was part of the completion
    // and not something that follows it.
    EXPECT_EQ(pdev->rx_rings_reset_cnt, rings + 1) << "answered before the reset-done event";
    EXPECT_EQ(pdev->rx_rings_reset_reason, 0u);
    const auto logs = logs_since(seq, "wal_rx_rings_reset pdev:%d, cnt:%d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], pdev->mac_id);
    EXPECT_EQ(log_count(seq, "wal_dev_reset_complete[%u]: rx rings reset not answered"), 0u);
    EXPECT_EQ(pdev->reset_inprog, 0u);
    /* Another mode does not involve "WLAN BE". */
    ASSERT_EQ(_wal_dev_reset(pdev, 2, 1), WAL_DEV_RESET_OK);
    next_delivery();
    drain();
    // The count has not moved since the mode 13 reset, so mode 2 posted nothing to "WLAN BE".
    EXPECT_EQ(pdev->rx_rings_reset_cnt, rings + 1);
}

TEST_F(WalDevResetRxRings, AnUnansweredRingResetEndsTheWaitAndALateAnswerIsNotTakenForTheNext)
{
    const uint32_t seq = wlan_log_mem_written();
    // Holds "WLAN BE", so that the ring reset message stays in its queue while "WLAN RT0" waits
    // for the answer.
    cmnos_thread_signal_raise(be->sig, thr_test::kBlockBit);
    kora_sem_down(&thr_test::g_block_entered);
    ASSERT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_RX_RINGS, 1), WAL_DEV_RESET_OK);
    // The event comes although the answer did not: the wait is bounded, and the reset completes
    // and gives its bit back.
    const delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_DEV_RESET_DONE_EVENT);
    drain();
    EXPECT_EQ(log_count(seq, "wal_dev_reset_complete[%u]: rx rings reset not answered"), 1u);
    EXPECT_EQ(pdev->reset_inprog, 0u);
    /* "WLAN BE" answers late; the next mode-13 reset waits for its own answer. */
    const uint32_t rings = pdev->rx_rings_reset_cnt;
    kora_sem_up(&thr_test::g_block_release);
    // drain() only covers "WLAN RT0", so the other thread gets a mark of its own. Once it is
    // handled, the late ring reset has run and the next request starts from a known count.
    ASSERT_EQ(cmnos_thread_msg_send(be, kMarkMsg, 0, 0, 0, 0), 1u);
    kora_sem_down(&g_mark);
    EXPECT_EQ(pdev->rx_rings_reset_cnt, rings + 1);
    pdev->flags &= ~WAL_PDEV_F_RESTART;
    ASSERT_EQ(_wal_dev_reset(pdev, WAL_DEV_RESET_MODE_RX_RINGS, 1), WAL_DEV_RESET_OK);
    next_delivery();
    drain();
    EXPECT_EQ(pdev->rx_rings_reset_cnt, rings + 2);
    // Still the one message from the first reset: the second had its own ring reset answered in
    // time.
    EXPECT_EQ(log_count(seq, "wal_dev_reset_complete[%u]: rx rings reset not answered"), 1u);
}

}  // namespace

/* ---- the EMLSR step after a hardware reset ---------------------------------------------- */

class WalDevResetEmlsr : public WalDevResetHw {
protected:
    void SetUp() override
    {
        WalDevResetHw::SetUp();
        if (HasFatalFailure())
            return;
        trx_rec_rig::install();
        *wal_reset_hw_emlsr_rec_get() = wal_reset_hw_emlsr_rec{};
        // Switches the EMLSR step on for the PHY; with 0 the reset runs none of its profiles, as
        // the last test shows.
        phyrf_cs_state_get()->is_emlsr = 1;
    }
    void TearDown() override
    {
        phyrf_cs_state_get()->is_emlsr = 0;
        // The override table and the profile table are global. Both halves are undone here for
        // each test, also when the test that set them failed half-way.
        phyrf_hds_hdtOverrides[WAL_RESET_HW_EMLSR_PROFILE] = nullptr;
        phyrf_hds_hdtProfiles[WAL_RESET_HW_EMLSR_PROFILE].overrideOn = 0;
        trx_rec_rig::uninstall();
        *wal_reset_hw_emlsr_rec_get() = wal_reset_hw_emlsr_rec{};
        WalDevResetHw::TearDown();
    }
    /* The profiles the sequence engine was set up for, after the reset's
     * own one. */
    std::vector<uint32_t> emlsr_profiles()
    {
        std::vector<uint32_t> out;
        const auto ctx = calls(PHYRF_HDS_SET_CONTEXT);
        // Starts at 1 because the first context is that of the reset itself. With an empty log the
        // loop does not run.
        for (size_t i = 1; i < ctx.size(); i++)
            out.push_back(ctx[i].arg[0]);
        return out;
    }
};

constexpr const char *kPostResetDone =
    "phyrf_reset_HdsEmlsrPostReset: eMlsrResetActiveDone = %d, done = %d, eMLSR_FCS = %d";
constexpr const char *kPostResetListen = "phyrf_reset_HdsEmlsrPostReset: eMlsrResetCount %d, eMlsrListenCount %d";

/* The engine ends profile 0x41 on 0x42: nothing more runs. */
TEST_F(WalDevResetEmlsr, AnActiveEmlsrRunsProfile41OnTheRecordsChannel)
{
    // With the answer 0 the transceiver counts as having EMLSR active; the test of the inactive
    // case scripts 1.
    trx_rec_rig::answer_set(0x1179F, 0);
    // Takes the place of profile 0x41 and leaves 0x42 as the current profile, which is the sign of
    // success the reset looks for. The lambda captures nothing, so it can be stored as a plain
    // function pointer.
    phyrf_hds_hdtOverrides[WAL_RESET_HW_EMLSR_PROFILE] = [](phyrf_phy_ctx *, phyInput *) -> uint32_t {
        phyrf_cs_state_get()->cur_sw_profile = WAL_RESET_HW_EMLSR_PROFILE_DONE;
        return 1;
    };
    phyrf_hds_hdtProfiles[WAL_RESET_HW_EMLSR_PROFILE].overrideOn = 1;
    wal_reset_hw_emlsr_rec_get()->chan.mhz = 5180;
    wal_reset_hw_emlsr_rec_get()->chan.band_center_freq1 = 5180;
    // Different masks for transmit and receive, so that swapping them in the record would show.
    phyrf_reset_SetCurChanMasks(phy, 0x3, 0x7);
    const uint32_t seq = wlan_log_mem_written();
    reset_hw(2, 2, 1);
    EXPECT_EQ(emlsr_profiles(), (std::vector<uint32_t>{WAL_RESET_HW_EMLSR_PROFILE}));
    const auto l = logs_since(seq, kPostResetDone);
    ASSERT_EQ(l.size(), 1u);
    // The three logged words are the active result, done and the FCS result, all 1 when the
    // profile ends on 0x42.
    EXPECT_EQ(std::vector<uint32_t>(l[0].args, l[0].args + 3), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(phyrf_cs_state_get()->cur_chan.mhz, 5180u) << "the record's channel";
    EXPECT_EQ(wal_reset_hw_emlsr_rec_get()->tx_chains, 0x3u);
    EXPECT_EQ(wal_reset_hw_emlsr_rec_get()->rx_chains, 0x7u);
    phyrf_reset_SetCurChanMasks(phy, 1, 1);
}

/* Not ended on 0x42: the retry profile 0x44 follows the baseband step. */
TEST_F(WalDevResetEmlsr, AProfile41ThatDoesNotEndOn42IsFollowedBy44)
{
    trx_rec_rig::answer_set(0x1179F, 0);
    const uint32_t mhz = phyrf_cs_state_get()->cur_chan.mhz;
    const uint32_t seq = wlan_log_mem_written();
    // No override is installed here, so the current profile is not 0x42 after 0x41 has run.
    reset_hw(2, 2, 1);
    EXPECT_EQ(emlsr_profiles(), (std::vector<uint32_t>{WAL_RESET_HW_EMLSR_PROFILE, WAL_RESET_HW_EMLSR_PROFILE_RETRY}));
    const auto l = logs_since(seq, kPostResetDone);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(l[0].args, l[0].args + 3), (std::vector<uint32_t>{1, 0, 0}));
    // The retry sets done to 1 but leaves the FCS word at 0, which tells this outcome from a first
    // run that succeeded.
    EXPECT_EQ(std::vector<uint32_t>(l[1].args, l[1].args + 3), (std::vector<uint32_t>{1, 1, 0}));
    EXPECT_EQ(phyrf_cs_state_get()->cur_chan.mhz, mhz) << "a record without a channel keeps the PHY's";
}

/* EMLSR not active in the transceiver: the reset is counted and the
 * listen profile runs at count 1 (the count then starts again). */
TEST_F(WalDevResetEmlsr, AnInactiveEmlsrCountsTheResetAndRunsTheListenProfile)
{
    trx_rec_rig::answer_set(0x1179F, 1);
    // The second pass shows that the count really starts again: had it stayed at 1, the next reset
    // would make it 2 and run no listen profile.
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        st->cal_word = 1; /* the full variant of the listen profile */
        const uint32_t seq = wlan_log_mem_written();
        reset_hw(2, 2, 1);
        EXPECT_EQ(emlsr_profiles(), (std::vector<uint32_t>{WAL_RESET_HW_EMLSR_PROFILE_LISTEN}));
        const auto l = logs_since(seq, kPostResetListen);
        ASSERT_EQ(l.size(), 1u);
        // The count is already back at 0 when this is logged, while the listen count is 1.
        EXPECT_EQ(l[0].args[0], 0u);
        EXPECT_EQ(l[0].args[1], 1u);
        EXPECT_EQ(wal_reset_hw_emlsr_rec_get()->reset_count, 0u);
    }
    /* A count left above 0 by the last reset runs nothing. */
    wal_reset_hw_emlsr_rec_get()->reset_count = 5;
    reset_hw(2, 2, 1);
    EXPECT_TRUE(emlsr_profiles().empty());
    // The reset is still counted, from 5 to 6, but the profile runs only when the count arrives at
    // 1.
    EXPECT_EQ(wal_reset_hw_emlsr_rec_get()->reset_count, 6u);
}

TEST_F(WalDevResetEmlsr, WithoutEmlsrOnThePhyNothingRuns)
{
    phyrf_cs_state_get()->is_emlsr = 0;
    // The transceiver would answer that EMLSR is active, so it is the PHY's own flag that holds
    // the step back.
    trx_rec_rig::answer_set(0x1179F, 0);
    const uint32_t seq = wlan_log_mem_written();
    reset_hw(2, 2, 1);
    EXPECT_TRUE(emlsr_profiles().empty());
    EXPECT_EQ(logs_since(seq, kPostResetDone).size(), 0u);
}
