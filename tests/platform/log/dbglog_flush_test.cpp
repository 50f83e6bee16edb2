// Binary log flush through thread 0: a flush with nothing closed arms the
// flush timer so the current buffer is pushed and the flush completes; with
// closed buffers each upload counts down the pending uploads and only the
// last one completes the flush; the host's reason 0 hands over what waits
// and completes after it, or at once and arming nothing when nothing
// waits; an armed timer is left as it is; with no flush, an expiry hands
// over the whole backlog and the current buffer, up to the in-flight limit,
// and an expiry the limit refuses arms the timer again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_wmi_ops.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/platform/log/dbglog_capture.h"
#include "tests/support/test_support.h"

namespace {

wlan_log_state_t &S = wlan_log_state;

constexpr uint32_t kSyncMsg = 196;   /* a data message queued behind the flush requests */

std::mutex g_lock;
std::vector<wmi_dbglog_call> g_sent;
std::vector<uint32_t> g_flush;       /* wire reasons of the flush-complete events */
kora_sem_t g_sent_sem;
kora_sem_t g_sync_sem;

void observe_log(const wmi_dbglog_call *c)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_sent.push_back(*c);
    }
    kora_sem_up(&g_sent_sem);
}

void observe_flush(uint32_t reason, uint32_t wire)
{
    (void)reason;
    std::lock_guard<std::mutex> g(g_lock);
    g_flush.push_back(wire);
}

void sync_hdlr(void *, void *, uint16_t)
{
    kora_sem_up(&g_sync_sem);
}

/* Returns once thread 0 has run every data message posted before. */
void sync_thread0()
{
    cmnos_thread_blk *t0 = cmnos_thread_get_by_id(0);
    void *p = cmnos_thread_msg_alloc(t0, kSyncMsg, 4);
    memset(p, 0, 4);
    cmnos_thread_msg_post(t0);
    kora_sem_down(&g_sync_sem);
}

wmi_dbglog_call wait_sent(size_t n)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (g_sent.size() >= n)
                return g_sent[n - 1];
        }
        kora_sem_down(&g_sent_sem);
    }
}

std::vector<uint32_t> flushes()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_flush;
}

size_t sent_count()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_sent.size();
}

void wait_armed()
{
    while (__atomic_load_n(&S.flush_timer_armed, __ATOMIC_SEQ_CST) == 0)
        test_support::real_sleep_ms(1);
}

class DbglogFlush : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        dbglog_test::log_fresh();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_sent.clear();
            g_flush.clear();
        }
        kora_sem_init(&g_sent_sem, 0);
        kora_sem_init(&g_sync_sem, 0);
        wmi_dbglog_observer_set(observe_log);
        wmi_flush_observer_set(observe_flush);
        def(0, "WLAN_HIF");
        start();
        wlan_log_init();
        cmnos_thread_msg_data_handler_set(kSyncMsg, sync_hdlr, nullptr);
        /* Armed for real on thread 0: far away, so expiries are the tests'.
         * The init armed it; stopped here on thread 0, it runs again only
         * when a flush or an upload arms it. */
        S.flush_period_ms = 3600u * 1000u;
        S.flush_timer_enabled = 0;
        wlan_log_flush_timer_restart();
        sync_thread0();
        S.flush_timer_enabled = 1;
    }
    void TearDown() override
    {
        wlan_log_deinit();
        Threads::TearDown();
        wmi_dbglog_observer_set(nullptr);
        wmi_flush_observer_set(nullptr);
        g_plat_wmi_ops = g_plat_wmi_ops_default;
    }
    /* Closes the current buffer by making the next record switch. */
    void close_current()
    {
        S.bufs[S.current].fill = WLAN_LOG_BUF_WORDS;
        wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
    }
};

/* Whether n uploads reached the sender within a generous budget. */
bool sent_within(size_t n)
{
    for (int i = 0; i < 20000 && sent_count() < n; i++)
        test_support::real_sleep_ms(1);
    return sent_count() >= n;
}

/* The descriptors handed to the host so far, in order. */
std::vector<const wlan_log_buf_desc *> sent_descs()
{
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<const wlan_log_buf_desc *> v;
    for (const wmi_dbglog_call &c : g_sent)
        v.push_back(c.desc);
    return v;
}

/* Buffers first to last of the ring, in order. */
std::vector<const wlan_log_buf_desc *> bufs_from(uint32_t first, uint32_t last)
{
    std::vector<const wlan_log_buf_desc *> v;
    for (uint32_t i = first; i <= last; i++)
        v.push_back(&S.bufs[i]);
    return v;
}

// Without a flush, an expiry hands over every closed buffer in ring order
// and then the current one; the in-flight limit stops it, and the next
// expiry goes on where it stopped.  (One buffer an expiry would leave a
// log that fills a buffer a period for ever behind.)
TEST_F(DbglogFlush, AnExpiryWithoutAFlushHandsOverEveryClosedBufferAndThenTheCurrentOne)
{
    for (int i = 0; i < 3; i++)
        close_current();
    ASSERT_EQ(S.current, 4u);
    ASSERT_EQ(S.closed_count, 3u);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    ASSERT_TRUE(sent_within(4)) << sent_count() << " handed over";
    sync_thread0();
    EXPECT_EQ(sent_descs(), bufs_from(1, 4));
    EXPECT_EQ(S.current, 5u);
    EXPECT_EQ(S.last_uploaded, 4u);
    EXPECT_EQ(S.closed_count, 0u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_sent[3].bytes, (12u + 3u) * 4u) << "the current buffer with its one record";
        for (wmi_dbglog_call &c : g_sent)
            c.done(c.desc);
        g_sent.clear();
    }
    EXPECT_EQ(S.in_flight_count, 0u);

    /* Ten closed: seven go (the in-flight limit), the rest and the current
     * one at the expiry after the host took them. */
    for (int i = 0; i < 10; i++)
        close_current();
    ASSERT_EQ(S.current, 15u);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    ASSERT_TRUE(sent_within(WLAN_LOG_MAX_IN_FLIGHT + 1)) << sent_count() << " handed over";
    sync_thread0();
    EXPECT_EQ(sent_descs(), bufs_from(5, 5 + WLAN_LOG_MAX_IN_FLIGHT));
    EXPECT_EQ(S.current, 15u);
    std::vector<wmi_dbglog_call> first;
    {
        std::lock_guard<std::mutex> g(g_lock);
        first = g_sent;
        g_sent.clear();
    }
    for (wmi_dbglog_call &c : first)
        c.done(c.desc);
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    ASSERT_TRUE(sent_within(15 - (5 + WLAN_LOG_MAX_IN_FLIGHT))) << sent_count() << " handed over";
    sync_thread0();
    EXPECT_EQ(sent_descs(), bufs_from(6 + WLAN_LOG_MAX_IN_FLIGHT, 15));
    EXPECT_EQ(S.current, 16u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (wmi_dbglog_call &c : g_sent)
            c.done(c.desc);
    }
}

/* Whether cond() held within a generous budget. */
template <typename F>
bool within(F cond)
{
    for (int i = 0; i < 20000 && !cond(); i++)
        test_support::real_sleep_ms(1);
    return cond();
}

// An expiry on thread 0's timer that the in-flight limit refuses hands
// over nothing and arms the timer again itself: with the host done with
// the buffers in flight, the current buffer goes up one flush period
// later, with no flush and no backlog to push it.
TEST_F(DbglogFlush, AnExpiryTheInFlightLimitRefusesArmsTheTimerAgainAndTheCurrentBufferGoesAPeriodLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            S.flush_period_ms = WLAN_LOG_FLUSH_PERIOD_MS;
            const uint64_t period = kora_us_to_ticks(WLAN_LOG_FLUSH_PERIOD_MS * 1000u);
            for (uint32_t i = 0; i <= WLAN_LOG_MAX_IN_FLIGHT; i++)
                close_current();
            const wlan_log_buf_desc *cur = &S.bufs[S.current];
            /* Every closed buffer goes up, which reaches the limit; their
             * uploads arm the timer. */
            wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
            wait_sent(WLAN_LOG_MAX_IN_FLIGHT + 1);
            sync_thread0();
            const uint32_t throttled = __atomic_load_n(&S.throttle_count, __ATOMIC_SEQ_CST);
            kora_sim::advance_ticks(period);
            const bool refused =
                within([&] { return __atomic_load_n(&S.throttle_count, __ATOMIC_SEQ_CST) > throttled; });
            const bool rearmed = within([] { return __atomic_load_n(&S.flush_timer_armed, __ATOMIC_SEQ_CST) != 0; });
            std::vector<wmi_dbglog_call> held;
            {
                std::lock_guard<std::mutex> g(g_lock);
                held = g_sent;
            }
            for (wmi_dbglog_call &c : held)
                c.done(c.desc);
            sync_thread0();
            const size_t early = sent_count() - held.size();
            kora_sim::advance_ticks(period);
            const bool went = sent_within(held.size() + 1) && wait_sent(held.size() + 1).desc == cur;
            fprintf(stderr, "refused=%d rearmed=%d early=%zu current_went=%d\n", refused, rearmed, early, went);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "refused=1 rearmed=1 early=0 current_went=1");
}

TEST_F(DbglogFlush, FlushWithNothingClosedArmsTheTimerAndCompletesOnTheCurrentBuffersUpload)
{
    wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
    ASSERT_EQ(S.flush_timer_armed, 0u) << "the fixture stopped the init's timer";
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);   /* from this thread: handed to thread 0 */
    sync_thread0();
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
    EXPECT_EQ(S.pending_count, 1u);
    EXPECT_EQ(S.flush_timer_armed, 1u);
    EXPECT_NE(S.flush_timer.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(sent_count(), 0u);
    EXPECT_TRUE(flushes().empty());

    /* The expiry: the current buffer goes up. */
    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wmi_dbglog_call c = wait_sent(1);
    EXPECT_EQ(c.desc, &S.bufs[1]);
    EXPECT_EQ(c.bytes, (12u + 3u) * 4u);
    EXPECT_TRUE(flushes().empty()) << "not before the host has the buffer";
    c.done(c.desc);
    EXPECT_EQ(flushes(), std::vector<uint32_t>{0x1000u + WLAN_LOG_FLUSH_REASON_VDEV_DOWN});
    /* Without an event buffer the flush state is reset at once. */
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
    EXPECT_EQ(S.pending_count, 0u);
}

TEST_F(DbglogFlush, FlushWithClosedBuffersCompletesAfterTheLastOfThemAndTheCurrentOne)
{
    close_current();
    close_current();
    ASSERT_EQ(S.current, 3u);
    ASSERT_EQ(S.closed_count, 2u);
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
    sync_thread0();
    EXPECT_EQ(S.pending_count, 3u);
    EXPECT_EQ(S.flush_timer_armed, 1u);

    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);   /* oldest closed: buffer 1 */
    wmi_dbglog_call c1 = wait_sent(1);
    EXPECT_EQ(c1.desc, &S.bufs[1]);
    c1.done(c1.desc);   /* the upload check sends the next closed one */
    wmi_dbglog_call c2 = wait_sent(2);
    EXPECT_EQ(c2.desc, &S.bufs[2]);
    EXPECT_EQ(S.pending_count, 2u);
    c2.done(c2.desc);
    EXPECT_EQ(S.pending_count, 1u);
    EXPECT_TRUE(flushes().empty());
    sync_thread0();
    EXPECT_EQ(sent_count(), 2u) << "the current buffer waits for the timer";

    wlan_log_flush_timer_hdlr(&S.flush_timer, 0);
    wmi_dbglog_call c3 = wait_sent(3);
    EXPECT_EQ(c3.desc, &S.bufs[3]);
    c3.done(c3.desc);
    EXPECT_EQ(flushes(), std::vector<uint32_t>{0x1004u});
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
}

// The host's own flush with records waiting: every buffer it does not
// have yet, the partly filled current one last, goes up without the flush
// timer (which the fixture keeps an hour away), and the flush completes
// only once the host has the last of them.
TEST_F(DbglogFlush, TheHostsFlushHandsOverEveryWaitingBufferWithoutTheTimerAndCompletesAfterTheLast)
{
    for (const uint32_t closed : {0u, 2u}) {
        SCOPED_TRACE(closed);
        const uint32_t first = (S.last_uploaded + 1) % WLAN_LOG_NUM_BUFS;
        for (uint32_t i = 0; i < closed; i++)
            close_current();
        wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
        const uint32_t cur = S.current;
        const size_t sent = sent_count(), done = flushes().size();
        wlan_log_flush(0);
        for (uint32_t k = 0; k <= closed; k++) {
            const wmi_dbglog_call c = wait_sent(sent + k + 1);
            EXPECT_EQ(c.desc, &S.bufs[(first + k) % WLAN_LOG_NUM_BUFS]) << k;
            EXPECT_EQ(flushes().size(), done) << "not before the host has buffer " << k;
            c.done(c.desc);
        }
        EXPECT_EQ(wait_sent(sent + closed + 1).desc, &S.bufs[cur]) << "the current buffer went last";
        EXPECT_EQ(flushes(), [&] {
            std::vector<uint32_t> f(done, 0u);
            f.push_back(0u);
            return f;
        }());
        EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
        sync_thread0();
        EXPECT_EQ(sent_count(), sent + closed + 1) << "nothing more goes up";
    }
}

TEST_F(DbglogFlush, ReasonZeroCompletesAtOnceAndArmsNothing)
{
    wlan_log_flush(0);
    sync_thread0();
    EXPECT_EQ(flushes(), std::vector<uint32_t>{0u});
    EXPECT_EQ(S.flush_timer_armed, 0u);
    EXPECT_EQ(S.flush_timer.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(sent_count(), 0u);
}

TEST_F(DbglogFlush, AnArmedTimerIsNotRearmedByAFlush)
{
    wlan_log_flush_timer_restart();   /* handed to thread 0 */
    wait_armed();
    uint64_t expiry = S.flush_timer.expiry;
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
    sync_thread0();
    EXPECT_EQ(S.pending_count, 1u);
    EXPECT_EQ(S.flush_timer_armed, 1u);
    EXPECT_EQ(S.flush_timer.expiry, expiry);
}

TEST_F(DbglogFlush, ASecondRequestWhileAFlushRunsIsIgnored)
{
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
    sync_thread0();
    wlan_log_flush(3);   /* refused before it is posted */
    wlan_log_flush_req(3, 0);   /* posted, and ignored on thread 0 */
    sync_thread0();
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
    EXPECT_EQ(S.pending_count, 1u);
}

/* The flush-complete events the log asked to send, held as the host
 * interface holds an event until the host has taken it: the test
 * completes each (wlan_log_flush_complete_done) when it chooses. */
std::vector<uint32_t> g_held;

void hold_flush_complete(uint32_t reason, uint8_t *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_held.push_back(reason);
}

size_t held_count()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_held.size();
}

// Host requests that come while a flush runs, and while its ending event
// is still with the host, are each answered once, and only after the
// record logged before each of them is with the host: the completion of
// one answer never ends a flush begun after it (which then never
// answered).
TEST_F(DbglogFlush, EveryHostRequestIsAnsweredOnceAfterTheRecordsLoggedBeforeIt)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_held.clear();
    }
    g_plat_wmi_ops.log_flush_complete = hold_flush_complete;
    /* Request k (0, 1, 2) comes after record k and while the flush
     * before it runs: held, it goes up with a flush of its own. */
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
        wlan_log_flush(0);
        sync_thread0();
        if (k > 0) {
            EXPECT_EQ(held_count(), k) << "request " << k << " waits while answer " << k - 1 << " is with the host";
            wlan_log_flush_complete_done(0);
        }
        ASSERT_TRUE(sent_within(k + 1)) << "record " << k << " never went up; answers: " << held_count();
        const wmi_dbglog_call c = wait_sent(k + 1);
        EXPECT_EQ(c.bytes, (12u + 3u) * 4u) << "the buffer with record " << k;
        EXPECT_EQ(held_count(), k) << "not answered before the host has record " << k;
        c.done(c.desc);
        EXPECT_EQ(held_count(), k + 1);
    }
    wlan_log_flush_complete_done(0);
    sync_thread0();
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_held, std::vector<uint32_t>(3, 0u));
    }
    EXPECT_EQ(sent_count(), 3u);
    g_plat_wmi_ops.log_flush_complete = g_plat_wmi_ops_default.log_flush_complete;
}

// However many host requests pile up while a flush's answer is with the
// host, each gets its own answer from the flush that follows (a count kept
// in a byte would answer 300 of them with 44, and 256 with none).
TEST_F(DbglogFlush, EveryOneOfManyRequestsHeldOverAFlushGetsItsAnswer)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_held.clear();
    }
    g_plat_wmi_ops.log_flush_complete = hold_flush_complete;
    wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
    wlan_log_flush(0);
    ASSERT_TRUE(sent_within(1));
    wait_sent(1).done(wait_sent(1).desc);
    sync_thread0();
    ASSERT_EQ(held_count(), 1u) << "the first request's answer is with the host";
    for (const size_t held_over : {300u, 256u}) {
        SCOPED_TRACE(held_over);
        const size_t before = held_count();
        const size_t uploads = sent_count();
        wlan_log(1, wlan_log_code(1, 6, 0), nullptr, 0);
        for (size_t i = 0; i < held_over; i++) {
            wlan_log_flush(0);
            if (i % 4 == 3)
                sync_thread0(); /* as the host's credits pace them: thread 0's queue is finite */
        }
        sync_thread0();
        EXPECT_EQ(held_count(), before) << "no answer while the last one is with the host";
        wlan_log_flush_complete_done(0);
        ASSERT_TRUE(sent_within(uploads + 1)) << "the record logged before them never went up";
        const wmi_dbglog_call c = wait_sent(uploads + 1);
        c.done(c.desc);
        sync_thread0();
        EXPECT_EQ(held_count(), before + held_over);
        for (size_t i = 1; i < held_over; i++)
            wlan_log_flush_complete_done(0);
        EXPECT_NE(S.flush_reason, WLAN_LOG_FLUSH_IDLE) << "the flush ends with its last answer";
    }
    wlan_log_flush_complete_done(0);
    sync_thread0();
    EXPECT_EQ(S.flush_reason, WLAN_LOG_FLUSH_IDLE);
    g_plat_wmi_ops.log_flush_complete = g_plat_wmi_ops_default.log_flush_complete;
}

/* The timer on thread 0's list really fires after one flush period. */
TEST_F(DbglogFlush, FlushCompletesHundredMsOfVirtualTimeLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            S.flush_period_ms = WLAN_LOG_FLUSH_PERIOD_MS;
            uint32_t args[1] = {5};
            wlan_log(2, 0x271, args, 1);
            wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
            sync_thread0();
            size_t early = sent_count();
            kora_sim::advance_ticks(100 * 19200);
            wmi_dbglog_call c = wait_sent(1);
            c.done(c.desc);
            std::vector<uint32_t> f = flushes();
            fprintf(stderr, "early=%zu desc_ok=%d flushes=%zu wire=0x%x idle=%d\n", early, c.desc == &S.bufs[1],
                    f.size(), f.empty() ? 0u : f[0], S.flush_reason == WLAN_LOG_FLUSH_IDLE);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "early=0 desc_ok=1 flushes=1 wire=0x1004 idle=1");
}

}  // namespace
