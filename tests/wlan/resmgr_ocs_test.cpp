/*
 * The off-channel scheduler on its own: one instance with its pools, a
 * settable 32-bit clock and a timer list whose clock stands still, so that
 * an armed timer's expiry is its timeout.  The test plays the timers (it
 * runs the scheduler when a timer would fire) and the channel manager (it
 * answers a switch request through the switched handler).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/wlan/resmgr_test_env.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"

namespace {

// Time moves here by assignment alone: SetUp points resmgr_ocs_time at fake_time, so a run at an
// unchanged g_now takes no time. The type is 32 bits wide, so sums such as t0 + 21000 wrap as they
// do on the clock being imitated.
uint32_t g_now;
uint32_t fake_time() { return g_now; }

using resmgr_test::no_stop;
using resmgr_test::no_wake;
using resmgr_test::still_clock;
using resmgr_test::us_ticks;

// One callback as it arrived. The request pointer serves as a key to compare with and is not
// followed, so a record stays usable after its request has been freed.
struct cb_rec {
    resmgr_chreq *chreq;
    uint32_t event;
    uint32_t time;
};
std::vector<cb_rec> g_cbs;
// Optional hook that runs inside the scheduler's callback, for tests that call back into the
// scheduler from there. Its lambda may capture the fixture, so SetUp and TearDown both clear it.
std::function<void(resmgr_chreq *, uint32_t)> g_on_cb;

void record_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    (void)arg;
    // Recorded before the hook runs, so an event is kept even when the hook deletes the request.
    g_cbs.push_back({chreq, event, g_now});
    if (g_on_cb)
        g_on_cb(chreq, event);
}

// Counts records written since seq, which the caller takes from wlan_log_mem_written() before the
// action it watches. The format is compared as a whole string, so every letter and space in the
// tests' literals has to match the log descriptor; a record that cannot be read is skipped.
int log_count(uint32_t seq, const char *fmt)
{
    int n = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            n++;
    }
    return n;
}

// Returns the arguments of the nth matching record, counted from 0. The nth-- sits last in the &&
// chain, so it counts down on matches alone: with nth = 1 the first match sees 1 and leaves 0, and
// the second is returned. No match gives an empty vector, which looks the same as a record without
// arguments.
std::vector<uint32_t> log_args(uint32_t seq, const char *fmt, int nth = 0)
{
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt && nth-- == 0)
            return std::vector<uint32_t>(r.args, r.args + r.nargs);
    }
    return {};
}

// Compared before and after a call to see that a refusal has left an error record.
int err_trace_index() { return cmnos_error_trace_get()->index; }

// A free function because OcsEnvTest does not derive from OcsTest and so has no events_of. Each
// comparison adds 0 or 1.
size_t events_of_any(const resmgr_chreq *r)
{
    size_t n = 0;
    for (auto &c : g_cbs)
        n += c.chreq == r;
    return n;
}

// Planned length of a channel switch, 1000 us in the numbers of this file. A request without a
// fixed start that needs a switch is planned this much later, so its window is this much longer.
constexpr uint32_t kSw = RESMGR_OCS_DEF_CHAN_SWITCH_US;

// Base fixture. A call such as start, stop or update leaves the work to a later scheduler run, so
// a test makes its calls, runs fire() for a single step or settle() for all that is due now, and
// then looks at flags, states, timer and recorded callbacks.
class OcsTest : public ::testing::Test {
public:
    static uint8_t *soc_mem()
    {
        // Static, so every test gets the same megabyte; SetUp sets the arena over it anew each
        // time, and TearDown releases none of what was built in between.
        alignas(64) static uint8_t m[1u << 20];
        return m;
    }

    resmgr_ocm ocm_{};
    resmgr_ocs_pools *pools_ = nullptr;
    resmgr_ocs *ocs_ = nullptr;
    cmnos_thread_blk *blk_ = nullptr;
    resmgr_ocs_time_fn saved_time_ = nullptr;
    // Free counts taken once the scheduler exists, so anything it took for itself is not counted.
    // Tests compare against them to show that a request or an allocation went back to its pool.
    uint32_t chreq_free_ = 0;
    uint32_t alloc_free_ = 0;

    void SetUp() override
    {
        // Set before the pools and the scheduler are created below.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem(), 1u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        // The clock hook is a global that outlives the fixture. It is saved before it is replaced
        // and put back in TearDown, or tests after this one would run on g_now.
        saved_time_ = resmgr_ocs_time;
        g_now = 0x1000;
        resmgr_ocs_time = fake_time;
        g_cbs.clear();
        g_on_cb = nullptr;
        blk_ = resmgr_test::still_rt0_blk();
        pools_ = resmgr_ocs_pools_create(4, 4);
        ocs_ = resmgr_ocs_create(nullptr, &ocm_, pools_, nullptr, 0);
        // From here on the scheduler's two timers are armed on the test's own list. Its clock does
        // not advance, and that is what lets tsf_timeout() read the expiry as a plain timeout.
        ocs_->timer_blk = blk_;
        chreq_free_ = pools_->chreq->free_count;
        alloc_free_ = pools_->alloc->free_count;
    }
    void TearDown() override
    {
        resmgr_ocs_time = saved_time_;
        g_on_cb = nullptr;
        // The fixture owns the thread block it got from still_rt0_blk().
        delete blk_;
    }

    // Everything not passed in stays zero: no miss tolerance, no lateness allowance, no DTIM, no
    // end time. Tests that need one of these set it on the returned copy before calling add().
    static resmgr_chreq_params params(uint8_t prio, uint32_t start, uint32_t dur, uint32_t interval = 0,
                                      uint8_t options = 0)
    {
        resmgr_chreq_params p{};
        p.priority = prio;
        p.start_tsf = start;
        p.duration_us = dur;
        p.interval_us = interval;
        p.options = options;
        return p;
    }
    // Creates a request and, unless told otherwise, starts it. Nothing is granted here; that takes
    // at least one run. A refused create returns nullptr and is left to the caller, as the
    // priority and pool tests expect one. The fixture pointer passed as callback argument is
    // ignored by record_cb.
    resmgr_chreq *add(uint16_t mhz, const resmgr_chreq_params &p, bool start = true)
    {
        const resmgr_chan c = {mhz, 0, 0};
        resmgr_chreq *r = resmgr_ocs_chreq_create(ocs_, &c, &p, record_cb, this);
        if (r != nullptr && start) {
            EXPECT_EQ(resmgr_ocs_chreq_start(ocs_, r), 0);
        }
        return r;
    }

    // A timer counts as armed while it is linked in a list; the marker in next stands for being in
    // none.
    bool tsf_armed() const { return ocs_->tsf_timer.next != CMNOS_TIMER_NOT_LISTED; }
    uint32_t tsf_timeout() const { return (uint32_t)ocs_->tsf_timer.expiry; }
    bool defer_armed() const { return (ocs_->flags & RESMGR_OCS_F_DEFER_ARMED) != 0; }

    /* One timer expiry: the deferred run when armed, else the TSF timer. */
    void fire()
    {
        // The flag is cleared before the run, so a deferred run armed during it can be seen
        // afterwards. The scheduler runs even when neither timer is due, which tests use to show
        // that an early run changes nothing.
        if (defer_armed()) {
            cmnos_timer_disarm_on(blk_, &ocs_->defer_timer);
            ocs_->flags &= (uint16_t)~RESMGR_OCS_F_DEFER_ARMED;
        }
        resmgr_ocs_run(ocs_);
    }
    /* Fires what is due now and answers switch requests with success. */
    void settle()
    {
        // The clock stands still here, so the loop ends once all remaining work lies in the
        // future. A new one-shot takes a run that plans, a run that asks for the channel, the
        // answer, and a run that grants; then the TSF timeout is above 0 and the loop returns. The
        // bound of 32 turns a scheduler that keeps finding work into a failure instead of a hang.
        for (int i = 0; i < 32; i++) {
            if (ocs_->flags & RESMGR_OCS_F_SWITCH_REQ) {
                resmgr_ocs_chan_switched(ocs_, 0, 0);
                continue;
            }
            if (!defer_armed() && !(tsf_armed() && tsf_timeout() == 0))
                return;
            fire();
        }
        ADD_FAILURE() << "scheduler does not settle";
    }
    // Sets the clock to an absolute time and forces one run before settling. A timer that would
    // have expired on the way is not played at its own time: the scheduler sees the new time
    // alone.
    void advance_to(uint32_t t)
    {
        g_now = t;
        fire();
        settle();
    }
    // Events of one request in order of arrival, matched by address. The request itself is not
    // read, so this works for one that has been freed.
    std::vector<uint32_t> events_of(const resmgr_chreq *r) const
    {
        std::vector<uint32_t> v;
        for (auto &c : g_cbs)
            if (c.chreq == r)
                v.push_back(c.event);
        return v;
    }
    // 0 stands for no chosen window.
    uint16_t cur_mhz() const { return ocs_->cur_alloc != nullptr ? ocs_->cur_alloc->chan.chan_mhz : 0; }
};

/* ---- creation ------------------------------------------------------------------------ */

TEST_F(OcsTest, CreateCopiesParametersAndLogs)
{
    const uint32_t seq = wlan_log_mem_written();
    resmgr_chreq_params p = params(7, 0x5000, 30000, 100000,
                                   RESMGR_CHREQ_OPT_FIXED_START | RESMGR_CHREQ_OPT_END_VALID |
                                       RESMGR_CHREQ_OPT_SEC_CHAN);
    p.miss_tolerance = 3;
    p.end_tsf = 0x90000;
    p.sec_chan_mhz = 5200;
    p.sec_band_center_freq2 = 5210;
    p.max_lateness_us = 777;
    p.value = 0xBEEF;
    // The identifier comes from a counter in the ocm: the request gets 0x41 and the counter moves
    // on to 0x42.
    ocm_.req_id = 0x41;
    resmgr_chreq *r = add(5180, p, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_CREATED);
    EXPECT_EQ(r->req_id, 0x41);
    EXPECT_EQ(ocm_.req_id, 0x42);
    EXPECT_EQ(r->priority, 7);
    EXPECT_EQ(r->miss_tolerance, 3);
    // Two of the three options come back as flags. The secondary channel shows in its own fields,
    // checked below.
    EXPECT_EQ(r->flags, RESMGR_CHREQ_F_FIXED_START | RESMGR_CHREQ_F_END_VALID);
    EXPECT_EQ(r->sec_chan_mhz, 5200);
    EXPECT_EQ(r->sec_band_center_freq2, 5210);
    // The occurrence's end is worked out at creation already: 20480 + 30000 = 50480.
    EXPECT_EQ(r->occ_end_tsf, 0x5000u + 30000u);
    EXPECT_EQ(r->max_lateness_us, 777u);
    EXPECT_EQ(r->params->value, 0xBEEF);
    EXPECT_EQ(r->chan->chan_mhz, 5180);
    EXPECT_EQ(r->ocs, ocs_);
    auto a = log_args(seq, "RESMGR_OCS_CHREQ_CREATE: req_id = 0x%x chan_req_addr = 0x%x chan_mhz = %d, sec_chan_mhz = %d prioirty = %d ");
    // Log arguments are 32-bit words, so the address is narrowed the same way before it is
    // compared.
    EXPECT_EQ(a, (std::vector<uint32_t>{0x41, (uint32_t)(uintptr_t)r, 5180, 5200, 7}));
    auto b = log_args(seq, "RESMGR_OCS_CHREQ_CREATE: start_tsf = 0x%x duration_usec = %d interval = %d dtim_start_tsf = 0x%x dtim_period = %d end_tsf = 0x%x");
    EXPECT_EQ(b, (std::vector<uint32_t>{0x5000, 30000, 100000, 0, 0, 0x90000}));
}

TEST_F(OcsTest, DtimAlignedRequestGrowsByTheExtension)
{
    // A start that falls exactly on the DTIM start gets 5000 us more, 20000 becoming 25000. One
    // microsecond apart, 0x8000 against 0x8001, the duration stays as given. Neither request is
    // started, so the extension is already applied by create.
    resmgr_chreq_params p = params(5, 0x8000, 20000, 102400);
    p.dtim_period = 2;
    p.dtim_start_tsf = 0x8000;
    resmgr_chreq *r = add(2412, p, false);
    EXPECT_EQ(r->duration_us, 25000u);
    EXPECT_TRUE(r->flags & RESMGR_CHREQ_F_DTIM_ALIGNED);
    p.dtim_start_tsf = 0x8001;
    resmgr_chreq *s = add(2412, p, false);
    EXPECT_EQ(s->duration_us, 20000u);
    EXPECT_FALSE(s->flags & RESMGR_CHREQ_F_DTIM_ALIGNED);
}

/* Priorities index an 11-entry array: refused at create and at update. */
struct prio_case {
    // Both sides of the limit: 10 is the last level accepted and 11 the first refused, with 255 as
    // the largest value the field holds.
    uint8_t prio;
    bool ok;
};
class OcsPrioTest : public OcsTest, public ::testing::WithParamInterface<prio_case> {};

TEST_P(OcsPrioTest, CreateAndUpdateRefusePrioritiesBeyondTheLevels)
{
    const prio_case c = GetParam();
    const int idx = err_trace_index();
    resmgr_chreq *r = add(2412, params(c.prio, g_now, 20000), false);
    if (c.ok) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->priority, c.prio);
    } else {
        EXPECT_EQ(r, nullptr);
        EXPECT_NE(err_trace_index(), idx);
        // A refused create must not keep an entry of the request pool.
        EXPECT_EQ(pools_->chreq->free_count, chreq_free_);
    }
    // Starts from priority 1, which is valid, so the update path is tested apart from create. The
    // request has not been granted, so an accepted update takes effect at once; a refused one
    // returns 14 and leaves priority 1.
    resmgr_chreq *u = add(2412, params(1, g_now, 20000));
    ASSERT_NE(u, nullptr);
    const resmgr_chreq_params np = params(c.prio, g_now, 20000);
    EXPECT_EQ(resmgr_ocs_chreq_update(ocs_, u, &np), c.ok ? 0u : 14u);
    EXPECT_EQ(u->priority, c.ok ? c.prio : 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, OcsPrioTest,
                         ::testing::Values(prio_case{0, true}, prio_case{10, true}, prio_case{11, false},
                                           prio_case{255, false}));

TEST_F(OcsTest, UpdateOfMissingRequestIs14)
{
    // Each entry point has its own way to refuse a missing argument: update returns 14, start
    // returns -1 and create returns nullptr. Update has to cope with a missing scheduler as well
    // as a missing request.
    const resmgr_chreq_params p = params(1, 0, 1000);
    EXPECT_EQ(resmgr_ocs_chreq_update(ocs_, nullptr, &p), 14u);
    EXPECT_EQ(resmgr_ocs_chreq_update(nullptr, nullptr, &p), 14u);
    EXPECT_EQ(resmgr_ocs_chreq_start(ocs_, nullptr), -1);
    const resmgr_chan c = {2412, 0, 0};
    EXPECT_EQ(resmgr_ocs_chreq_create(ocs_, nullptr, &p, record_cb, nullptr), nullptr);
    EXPECT_EQ(resmgr_ocs_chreq_create(ocs_, &c, nullptr, record_cb, nullptr), nullptr);
}

TEST_F(OcsTest, PoolExhaustionGivesNoRequest)
{
    // The pools give 15 + 3 * 4 = 27 requests, well below the loop bound of 100, so the loop has
    // to end through the nullptr. None of them was started, so each delete frees its request
    // without a scheduler run.
    std::vector<resmgr_chreq *> got;
    for (uint32_t i = 0; i < 100; i++) {
        resmgr_chreq *r = add(2412, params(1, g_now, 1000), false);
        if (r == nullptr)
            break;
        got.push_back(r);
    }
    EXPECT_EQ(got.size(), 15u + 3u * 4u);
    for (auto *r : got)
        resmgr_ocs_chreq_delete(ocs_, r);
    EXPECT_EQ(pools_->chreq->free_count, chreq_free_);
}

/* ---- scenarios with the fake clock ------------------------------------------------------ */

struct scenario {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be unique and made of letters, digits or underscores.
    const char *name;
    uint32_t t0;
    /* runs the scenario; returns the request the expectations are about */
    std::function<resmgr_chreq *(OcsTest *, class OcsScenarioTest *)> run;
    std::vector<uint32_t> events;
    // 0 skips the check. DeleteGranted needs this, as its request is freed by then and must not be
    // read.
    uint8_t state;
};

// Gives the scenario functions, which are free functions holding a pointer to the fixture, the few
// values they check.
class OcsScenarioTest : public OcsTest, public ::testing::WithParamInterface<scenario> {
public:
    using OcsTest::add;
    using OcsTest::advance_to;
    using OcsTest::ocs_;
    using OcsTest::params;
    using OcsTest::pools_;
    using OcsTest::settle;
    uint32_t free_chreqs() const { return pools_->chreq->free_count; }
    uint32_t initial_free() const { return chreq_free_; }
    bool idle_timer() const
    {
        // All three parts are needed. A scheduler waiting for a slow channel switch has the same
        // timeout with the idle flag clear, as SlowSwitchKeepsTheWindow shows.
        return tsf_armed() && tsf_timeout() == RESMGR_OCS_TSF_TIMEOUT_US && (ocs_->flags & RESMGR_OCS_F_IDLE);
    }
    uint32_t timeout() const { return tsf_timeout(); }
};

TEST_P(OcsScenarioTest, Runs)
{
    const scenario &s = GetParam();
    // Replaces the time set by SetUp before the scenario adds its first request.
    g_now = s.t0;
    resmgr_chreq *r = s.run(this, this);
    if (HasFatalFailure())
        return;
    ASSERT_NE(r, nullptr);
    // Compares addresses alone, so it also holds for the freed request of DeleteGranted; the
    // request's state is read further down, and then just when the table names one.
    EXPECT_EQ(events_of(r), s.events);
    if (s.state != 0) {
        EXPECT_EQ(r->state, s.state);
    }
}

/* A one-shot: the MAC moves, one grant, one completion, then state 6 and
 * nothing more to do. */
resmgr_chreq *one_shot(OcsScenarioTest *t)
{
    // With t0 = 0xFFFFC000 the wrap is 16384 us away, so the grant's end at t0 + 21000 comes out
    // as 4616. The same checks then cover an end that is numerically smaller than the start.
    const uint32_t t0 = g_now;
    const uint32_t seq = wlan_log_mem_written();
    resmgr_chreq *r = t->add(2412, OcsTest::params(5, t0, 20000));
    t->settle();
    EXPECT_EQ(t->ocs_->cur_chan.chan_mhz, 2412);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    // Two grants are logged but one callback is recorded: the scheduler's own switch request does
    // not reach record_cb.
    EXPECT_EQ(g_cbs.size(), 1u);
    /* the switch request's grant comes first */
    EXPECT_EQ(log_args(seq, "CHREQ_GRANT cur_time=0x%x chreq=0x%x"),
              (std::vector<uint32_t>{t0, (uint32_t)(uintptr_t)&t->ocs_->switch_req}));
    EXPECT_EQ(log_args(seq, "CHREQ_GRANT cur_time=0x%x chreq=0x%x", 1),
              (std::vector<uint32_t>{t0, (uint32_t)(uintptr_t)r}));
    /* the grant came after the switch (switch time), ends after its duration */
    EXPECT_EQ(r->entry->end, t0 + kSw + 20000u);
    EXPECT_EQ(t->timeout(), kSw + 20000u);
    // One microsecond before the end the grant still stands, which pins the end to exactly 21000
    // us after t0.
    t->advance_to(t0 + kSw + 19999u);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    t->advance_to(t0 + kSw + 20000u);
    EXPECT_TRUE(t->idle_timer());
    EXPECT_EQ(log_count(seq, "RESMGR_OCS_CHREQ_COMPLETE  curr_time = 0x%x ch_req_addr = 0x%x"), 2); /* switch + r */
    // A late extra run; any further event it caused would show up in the event list compared by
    // Runs.
    t->advance_to(t0 + 500000u);
    return r;
}

/* Fixed start three intervals in the past and no lateness allowed: the
 * missed occurrence completes, the next one is the next multiple after
 * now, not now. */
resmgr_chreq *periodic_in_past(OcsScenarioTest *t)
{
    const uint32_t t0 = g_now;
    const uint32_t iv = 100000;
    // The start lies 305000 us back, so the occurrence at start + 3 * iv began 5000 us ago and the
    // next begins at start + 4 * iv, 95000 us ahead. With t0 = 0x10000 the start is 65536 -
    // 305000, which wraps below zero, while the next one comes out at 160536.
    const uint32_t start = t0 - 3 * iv - 5000;
    resmgr_chreq *r = t->add(2412, OcsTest::params(5, start, 20000, iv, RESMGR_CHREQ_OPT_FIXED_START));
    t->settle();
    EXPECT_EQ(r->start_tsf, start + 4 * iv);
    // One miss is counted and one completion reported, however many intervals have gone by.
    EXPECT_EQ(r->consec_miss, 1);
    EXPECT_EQ(g_cbs.size(), 1u);
    /* served at its start */
    t->advance_to(start + 4 * iv);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    EXPECT_EQ(g_cbs.back().time, start + 4 * iv);
    t->advance_to(start + 4 * iv + 20000);
    EXPECT_EQ(r->start_tsf, start + 5 * iv);
    // An occurrence that was served clears the run of misses.
    EXPECT_EQ(r->consec_miss, 0);
    return r;
}

/* Deleting a granted request stops it: event 2 at its completion, and the
 * purge frees it in the same run. */
resmgr_chreq *delete_granted(OcsScenarioTest *t)
{
    resmgr_chreq *r = t->add(2412, OcsTest::params(5, g_now, 20000));
    t->settle();
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    resmgr_ocs_chreq_delete(t->ocs_, r);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_STOP);
    // The delete itself makes no callback; the stopped event comes from the next run, which
    // settle() plays below.
    EXPECT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(t->free_chreqs(), t->initial_free() - 1);
    t->settle();
    EXPECT_EQ(t->free_chreqs(), t->initial_free());
    EXPECT_TRUE(t->idle_timer());
    return r; /* freed: only the recorded events are looked at */
}

/* An update of a granted request waits for the occurrence's end. */
resmgr_chreq *update_parked(OcsScenarioTest *t)
{
    const uint32_t t0 = g_now;
    resmgr_chreq *r = t->add(5180, OcsTest::params(5, t0 + 2000, 20000, 100000, RESMGR_CHREQ_OPT_FIXED_START));
    t->advance_to(t0 + 2000);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    // Differs from the running request in priority, start and duration, so each field shows
    // whether it was applied too early.
    const resmgr_chreq_params np = OcsTest::params(6, t0 + 52000, 8000, 100000, RESMGR_CHREQ_OPT_FIXED_START);
    EXPECT_EQ(resmgr_ocs_chreq_update(t->ocs_, r, &np), 0u);
    EXPECT_EQ(r->duration_us, 20000u);
    EXPECT_EQ(r->priority, 5);
    EXPECT_TRUE(r->flags & RESMGR_CHREQ_F_UPDATE_PENDING);
    EXPECT_EQ(r->entry->end, t0 + 22000u);
    t->advance_to(t0 + 22000);
    EXPECT_EQ(r->duration_us, 8000u);
    EXPECT_EQ(r->priority, 6);
    // The parked start wins over the periodic step, which would have given t0 + 102000.
    EXPECT_EQ(r->start_tsf, t0 + 52000u);
    EXPECT_FALSE(r->flags & RESMGR_CHREQ_F_UPDATE_PENDING);
    t->advance_to(t0 + 52000);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    EXPECT_EQ(r->entry->end, t0 + 60000u);
    return r;
}

/* Priority 11 is refused by update with 14 and changes nothing. */
resmgr_chreq *update_prio_11(OcsScenarioTest *t)
{
    resmgr_chreq *r = t->add(2412, OcsTest::params(5, g_now, 20000));
    const resmgr_chreq_params np = OcsTest::params(11, g_now, 5000);
    EXPECT_EQ(resmgr_ocs_chreq_update(t->ocs_, r, &np), 14u);
    EXPECT_EQ(r->priority, 5);
    EXPECT_EQ(r->duration_us, 20000u);
    // No run was played, so the request is still pending and the table expects an empty event
    // list.
    return r;
}

/* Nothing to do: the TSF timer waits 0x7FFC0000 us. */
resmgr_chreq *idle(OcsScenarioTest *t)
{
    resmgr_chreq *r = t->add(2412, OcsTest::params(5, g_now, 1000), false);
    resmgr_ocs_chreq_start(t->ocs_, r);
    // Stopped before any run has looked at it: settle() then delivers the stopped event without a
    // grant before it.
    resmgr_ocs_chreq_stop(t->ocs_, r);
    t->settle();
    EXPECT_TRUE(t->idle_timer());
    EXPECT_EQ(t->ocs_->pm_vote, 0u);
    return r;
}

/* An end time that has passed terminates a waiting one-shot (event 4). */
resmgr_chreq *terminated(OcsScenarioTest *t)
{
    resmgr_chreq_params p = OcsTest::params(5, g_now + 200000, 1000, 0,
                                            RESMGR_CHREQ_OPT_FIXED_START | RESMGR_CHREQ_OPT_END_VALID);
    // Already behind the clock while the start is 200000 us ahead, so the request is ended while
    // it waits and is not granted.
    p.end_tsf = g_now - 1;
    resmgr_chreq *r = t->add(2412, p);
    t->settle();
    EXPECT_EQ(r->interval_us, 0u);
    return r;
}

/* Priority 2 re-armed after a zero-length occurrence: no division by zero. */
resmgr_chreq *prio2_zero_duration(OcsScenarioTest *t)
{
    const uint32_t t0 = g_now;
    resmgr_chreq *r = t->add(2412, OcsTest::params(2, t0, 0, 50000, RESMGR_CHREQ_OPT_FIXED_START));
    t->settle();
    /* served at t0 (zero length), the next occurrence is scheduled */
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_SCHEDULED);
    // With a duration of 0 the gap is the whole interval, counted from the end of the entry: t0 +
    // 0 + 50000.
    EXPECT_EQ(r->start_tsf, t0 + 50000u);
    return r;
}

// The start times matter for the wrap cases: 0xFFFFC000 puts the end of the one-shot past the
// wrap, and 0x10000 puts the periodic start before zero. The remaining values are just places on
// the clock away from those edges.
INSTANTIATE_TEST_SUITE_P(
    Ocs, OcsScenarioTest,
    ::testing::Values(
        scenario{"OneShot", 0x1000, [](OcsTest *, OcsScenarioTest *t) { return one_shot(t); },
                 {RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE}, RESMGR_CHREQ_STATE_DONE},
        scenario{"OneShotAcrossTheWrap", 0xFFFFC000u, [](OcsTest *, OcsScenarioTest *t) { return one_shot(t); },
                 {RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE}, RESMGR_CHREQ_STATE_DONE},
        scenario{"PeriodicStartInThePast", 0x400000,
                 [](OcsTest *, OcsScenarioTest *t) { return periodic_in_past(t); },
                 {RESMGR_CHREQ_EV_COMPLETE, RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE},
                 RESMGR_CHREQ_STATE_SCHEDULED},
        scenario{"PeriodicStartInThePastAcrossTheWrap", 0x10000,
                 [](OcsTest *, OcsScenarioTest *t) { return periodic_in_past(t); },
                 {RESMGR_CHREQ_EV_COMPLETE, RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE},
                 RESMGR_CHREQ_STATE_SCHEDULED},
        scenario{"DeleteGranted", 0x1000, [](OcsTest *, OcsScenarioTest *t) { return delete_granted(t); },
                 {RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_STOPPED}, 0},
        scenario{"UpdateOfGrantedIsParked", 0xFFFF0000u,
                 [](OcsTest *, OcsScenarioTest *t) { return update_parked(t); },
                 {RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE, RESMGR_CHREQ_EV_GRANT},
                 RESMGR_CHREQ_STATE_GRANTED},
        scenario{"UpdatePriority11", 0x1000, [](OcsTest *, OcsScenarioTest *t) { return update_prio_11(t); }, {},
                 RESMGR_CHREQ_STATE_PENDING},
        scenario{"IdleTimer", 0x1000, [](OcsTest *, OcsScenarioTest *t) { return idle(t); },
                 {RESMGR_CHREQ_EV_STOPPED}, RESMGR_CHREQ_STATE_STOP},
        scenario{"EndTimePassed", 0x1000, [](OcsTest *, OcsScenarioTest *t) { return terminated(t); },
                 {RESMGR_CHREQ_EV_TERMINATED}, RESMGR_CHREQ_STATE_DONE},
        scenario{"Priority2ZeroDuration", 0x1000,
                 [](OcsTest *, OcsScenarioTest *t) { return prio2_zero_duration(t); },
                 {RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE}, RESMGR_CHREQ_STATE_SCHEDULED}),
    [](const ::testing::TestParamInfo<scenario> &i) { return std::string(i.param.name); });

/* ---- window choice ------------------------------------------------------------------------ */

struct win_req {
    uint16_t mhz;
    uint8_t prio;
    // Signed, then cast and added to the unsigned clock, so a negative value would give a start in
    // the past through the wrap.
    int32_t start;     /* relative to now */
    uint32_t dur;
    uint8_t options;
    uint32_t latency;  /* given to the request's allocation (0: none) */
};

struct win_case {
    const char *name;
    std::vector<win_req> reqs;
    // Channel of the allocation whose window is chosen by the first run.
    uint16_t winner_mhz;
    uint32_t win_len;               /* window length the recompute logs */
    // In the order of reqs. The requests served in the chosen window are scheduled and the rest
    // stay pending.
    std::vector<uint8_t> states;    /* per request after the recompute */
};

class OcsWindowTest : public OcsTest, public ::testing::WithParamInterface<win_case> {};

TEST_P(OcsWindowTest, ChoosesTheWindow)
{
    const win_case &c = GetParam();
    const uint32_t t0 = g_now;
    std::vector<resmgr_chreq *> rs;
    for (const auto &w : c.reqs)
        rs.push_back(add(w.mhz, params(w.prio, t0 + (uint32_t)w.start, w.dur, 0, w.options)));
    // A request gets its allocation when it is added, so the budget can be set no earlier; it has
    // to be there before fire(), where the choice is made.
    for (size_t i = 0; i < c.reqs.size(); i++)
        if (c.reqs[i].latency != 0)
            rs[i]->alloc->latency = c.reqs[i].latency;
    const uint32_t seq = wlan_log_mem_written();
    // One run and no settle(): the choice has been made but nothing is granted yet, so the states
    // still show who was picked.
    fire();
    EXPECT_EQ(cur_mhz(), c.winner_mhz);
    auto a = log_args(seq, "RESMGR_OCS_WIN_CAT_DUR  duration = %d, chan_mhz = %d");
    EXPECT_EQ(a, (std::vector<uint32_t>{c.win_len, c.winner_mhz}));
    for (size_t i = 0; i < rs.size(); i++)
        EXPECT_EQ(rs[i]->state, c.states[i]) << "request " << i;
    // The scheduler begins on RESMGR_CHAN_ANY, so whichever channel wins needs a switch.
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
}

constexpr uint8_t FIX = RESMGR_CHREQ_OPT_FIXED_START;
constexpr uint8_t WHOLE = RESMGR_CHREQ_OPT_WHOLE_DURATION;
constexpr uint8_t S2 = RESMGR_CHREQ_STATE_PENDING;
constexpr uint8_t S3 = RESMGR_CHREQ_STATE_SCHEDULED;

// How the lengths come about: EarlierStartFirst stops one switch time before the rival's start,
// 40000 - 1000 - 5000 = 34000, and the last case likewise gives 30000 - 1000 - 0 = 29000, too
// short for a request running from 15000 to 45000. Uncut windows are the duration, 20000, for a
// fixed start, and 30000 + 1000 with a switch ahead of a start that may move. A latency budget
// caps the window, 20000 or 30000, but a budget of 5000 is raised to 10240.
INSTANTIATE_TEST_SUITE_P(
    Ocs, OcsWindowTest,
    ::testing::Values(
        /* no overlap beats priority */
        win_case{"NoOverlapFirst",
                 {{2412, 3, 5000, 20000, FIX, 0}, {5180, 8, 60000, 20000, FIX, 0}},
                 2412, 20000, {S3, S2}},
        /* overlapping: the earlier one goes, cut before the later one */
        win_case{"EarlierStartFirst",
                 {{2412, 3, 5000, 40000, FIX, 0}, {5180, 3, 40000, 30000, FIX, 0}},
                 2412, 34000, {S3, S2}},
        /* equal starts: the higher priority */
        win_case{"HigherPriorityAtEqualStart",
                 {{2412, 3, 0, 30000, 0, 0}, {5180, 7, 0, 30000, 0, 0}},
                 5180, 30000 + kSw, {S2, S3}},
        /* equal starts and priorities: the smaller latency budget goes first */
        win_case{"SmallerBudgetFirst",
                 {{2412, 5, 0, 50000, 0, 20000}, {5180, 5, 0, 50000, 0, 60000}},
                 2412, 20000, {S3, S2}},
        win_case{"SmallerBudgetFirstOtherOrder",
                 {{2412, 5, 0, 50000, 0, 60000}, {5180, 5, 0, 50000, 0, 30000}},
                 5180, 30000, {S2, S3}},
        /* a budget below the minimum catch-up still gets 10240 us */
        win_case{"SliceAtLeastMinimumCatchUp",
                 {{2412, 5, 0, 50000, 0, 5000}, {5180, 5, 0, 50000, 0, 60000}},
                 2412, RESMGR_OCS_MIN_CAT_DUR_US, {S3, S2}},
        /* equal starts and priorities with whole-duration requests: the
         * request order (a tie keeps the first), served to their end */
        win_case{"WholeDurationTieKeepsTheFirst",
                 {{2412, 5, 0, 30000, WHOLE, 0}, {5180, 5, 0, 30000, WHOLE, 0}},
                 2412, 30000 + kSw, {S3, S2}},
        /* a whole-duration request that does not fit the chosen window
         * stays pending; its shorter neighbour is served */
        win_case{"WholeDurationThatDoesNotFitStaysPending",
                 {{2412, 5, 0, 20000, 0, 0}, {2412, 5, 15000, 30000, (uint8_t)(FIX | WHOLE), 0},
                  {5180, 8, 30000, 20000, FIX, 0}},
                 2412, 29000, {S3, S2, S2}}),
    [](const ::testing::TestParamInfo<win_case> &i) { return std::string(i.param.name); });

/* ---- channel switch ------------------------------------------------------------------------ */

TEST_F(OcsTest, SwitchRequestGoesFirstAndAsksForTheChannel)
{
    const uint32_t t0 = g_now;
    resmgr_chreq *r = add(5180, params(5, t0, 20000));
    // This run only plans: the switch takes the first 1000 us as an entry of its own and the
    // request is placed behind it. The TSF timeout of 0 below makes the next run follow at once,
    // and that run sends the request to the channel manager.
    fire();
    ASSERT_TRUE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    EXPECT_EQ(ocs_->next_chan.chan_mhz, 5180);
    EXPECT_EQ(ocs_->cur_alloc->win->head, &ocs_->switch_entry);
    EXPECT_EQ(ocs_->switch_entry.start, t0);
    EXPECT_EQ(ocs_->switch_entry.end, t0 + kSw);
    EXPECT_EQ(r->entry->start, t0 + kSw);
    EXPECT_EQ(tsf_timeout(), 0u);
    const uint32_t seq = wlan_log_mem_written();
    fire();
    EXPECT_EQ(log_count(seq, "RESMGR_OCS_CH_SWITCH_REQ"), 1);
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_SWITCH_REQ);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_SCHEDULED); /* waits for the channel */
    // The current channel is not updated on asking, but on the successful answer below.
    EXPECT_EQ(ocs_->cur_chan.chan_mhz, RESMGR_CHAN_ANY);
    resmgr_ocs_chan_switched(ocs_, 0, 0);
    EXPECT_EQ(log_args(seq, "RESMGR_OCS_CHANNEL_SWITCHED  status = %d"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(ocs_->cur_chan.chan_mhz, 5180);
    EXPECT_FALSE(ocs_->flags & (RESMGR_OCS_F_CHAN_CHANGE | RESMGR_OCS_F_SWITCH_REQ));
    // The clock has not moved, so the switch took no time and the start comes forward by 1000 us.
    // The end does not come with it, which is why one_shot still expects t0 + 21000.
    EXPECT_EQ(r->entry->start, t0); /* moved to now */
    settle();
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
}

TEST_F(OcsTest, FailedSwitchCompletesTheWindowAndRecomputes)
{
    resmgr_chreq *r = add(5180, params(5, g_now, 20000));
    fire();
    fire();
    ASSERT_TRUE(ocs_->flags & RESMGR_OCS_F_SWITCH_REQ);
    resmgr_ocs_chan_switched(ocs_, 0, -1);
    // The request gets a completion without a grant before it. As a one-shot it is then done and
    // is not tried again on the channel.
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_COMPLETE}));
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_DONE);
    EXPECT_EQ(ocs_->cur_chan.chan_mhz, RESMGR_CHAN_ANY);
    // The answer handler asks for a new choice of window, which the next run makes.
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_RECOMPUTE);
    EXPECT_FALSE(ocs_->flags & (RESMGR_OCS_F_CHAN_CHANGE | RESMGR_OCS_F_SWITCH_REQ));
    settle();
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_IDLE);
}

TEST_F(OcsTest, SecondRequestOnTheCurrentChannelNeedsNoSwitch)
{
    resmgr_chreq *a = add(2412, params(5, g_now, 20000));
    settle();
    // Past the end at 21000 us, so the first request is done while the MAC stays on 2412.
    advance_to(g_now + 30000);
    ASSERT_EQ(a->state, RESMGR_CHREQ_STATE_DONE);
    resmgr_chreq *b = add(2412, params(5, g_now, 10000));
    fire();
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    // No switch entry stands in front, so the start is now and not 1000 us later. One more run is
    // enough for the grant.
    EXPECT_EQ(b->entry->start, g_now);
    fire();
    EXPECT_EQ(b->state, RESMGR_CHREQ_STATE_GRANTED);
}

TEST_F(OcsTest, StoppingTheOnlyRequestDuringTheSwitchAbortsIt)
{
    resmgr_chreq *r = add(5180, params(5, g_now, 20000));
    fire();
    // Between planning and asking: the window empties before the channel manager has heard of the
    // switch.
    resmgr_ocs_chreq_stop(ocs_, r);
    fire();
    /* not yet asked: the switch is dropped as failed */
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_STOPPED}));
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    EXPECT_EQ(ocs_->switch_call, 0);
}

TEST_F(OcsTest, StoppingTheOnlyRequestAfterTheSwitchWasAskedWaitsForTheAbort)
{
    resmgr_chreq *r = add(5180, params(5, g_now, 20000));
    fire();
    fire();
    ASSERT_TRUE(ocs_->flags & RESMGR_OCS_F_SWITCH_REQ);
    resmgr_ocs_chreq_stop(ocs_, r);
    fire();
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_STOPPED}));
    /* the channel manager ends it (here: at once, aborted) */
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    EXPECT_TRUE(tsf_armed());
    resmgr_ocs_chan_switched(ocs_, 0, -1);
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    settle();
    EXPECT_TRUE(ocs_->flags & RESMGR_OCS_F_IDLE);
    // The failed answer completes a window this request has left, so no second event follows the
    // stopped one.
    EXPECT_EQ(events_of(r).size(), 1u);
}

TEST_F(OcsTest, KeepFutureRequestIsGrantedEarlyWithinTheWindow)
{
    resmgr_chreq *a = add(2412, params(5, g_now, 5000));
    settle();
    // Puts the MAC on 2412 with nothing left to do, so that no switch stands between the two
    // requests and an early grant.
    advance_to(g_now + kSw + 5000);
    ASSERT_EQ(a->state, RESMGR_CHREQ_STATE_DONE);
    const uint32_t t1 = g_now;
    resmgr_chreq *b = add(2412, params(5, t1 + 8000, 5000, 0, RESMGR_CHREQ_OPT_KEEP_FUTURE));
    resmgr_chreq *c = add(2412, params(5, t1 + 12000, 5000, 0, RESMGR_CHREQ_OPT_KEEP_FUTURE));
    fire(); /* recompute: no switch, the MAC is there */
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    EXPECT_EQ(b->entry->start, t1 + 8000);
    fire();
    EXPECT_EQ(b->state, RESMGR_CHREQ_STATE_GRANTED); /* 8000 us early: within 10240 */
    // The entry's start is pulled forward to the time of the grant.
    EXPECT_EQ(b->entry->start, t1);
    EXPECT_EQ(c->state, RESMGR_CHREQ_STATE_SCHEDULED); /* 12000 us: too early */
}

TEST_F(OcsTest, AnyChannelWorkFoldsIntoA5GHzWindow)
{
    resmgr_chreq *h = add(5180, params(5, g_now, 50000));
    resmgr_chreq *s = add(RESMGR_CHAN_ANY, params(5, g_now, 10000));
    EXPECT_EQ(resmgr_ocs_chreq_is_any_chan(s), 1u);
    EXPECT_EQ(resmgr_ocs_chreq_is_any_chan(h), 0u);
    // A request for any channel does not count as a real channel allocation but in cb_count. It is
    // served inside the 5180 window, so the MAC needs no move of its own for it.
    EXPECT_EQ(ocs_->real_alloc_count, 1);
    EXPECT_EQ(ocs_->cb_count, 1);
    fire();
    EXPECT_EQ(cur_mhz(), 5180);
    EXPECT_EQ(ocs_->next_chan.chan_mhz, 5180);
    EXPECT_EQ(s->state, RESMGR_CHREQ_STATE_SCHEDULED);
    settle();
    EXPECT_EQ(events_of(s), (std::vector<uint32_t>{RESMGR_CHREQ_EV_GRANT}));
    EXPECT_EQ(ocs_->cur_chan.chan_mhz, 5180);
}

TEST_F(OcsTest, AnyChannelWorkMovesOffA24GHzChannel)
{
    resmgr_chreq *h = add(2412, params(5, g_now, 20000));
    settle();
    // Leaves the MAC idle on 2412. Unlike on 5180 above, any-channel work is not served there: the
    // scheduler first switches to RESMGR_CHAN_ANY and keeps 2412 as the previous channel.
    advance_to(g_now + kSw + 20000);
    ASSERT_EQ(h->state, RESMGR_CHREQ_STATE_DONE);
    resmgr_chreq *s = add(RESMGR_CHAN_ANY, params(5, g_now, 10000));
    fire();
    EXPECT_EQ(ocs_->next_chan.chan_mhz, RESMGR_CHAN_ANY);
    settle();
    EXPECT_EQ(s->state, RESMGR_CHREQ_STATE_GRANTED);
    EXPECT_EQ(ocs_->cur_chan.chan_mhz, RESMGR_CHAN_ANY);
    EXPECT_EQ(ocs_->prev_chan.chan_mhz, 2412);
}

TEST_F(OcsTest, DtimStartAdvancesByWholeDtimPeriods)
{
    const uint32_t t0 = g_now;
    // With an interval of 100000 and a period of 2, a DTIM falls on every second occurrence. The
    // one at t0 is extended to 25000 us; the one at t0 + 100000 lies between two DTIMs and goes
    // back to 20000, while the DTIM start moves on to t0 + 200000.
    resmgr_chreq_params p = params(5, t0, 20000, 100000, FIX);
    p.dtim_period = 2;
    p.dtim_start_tsf = t0;
    resmgr_chreq *r = add(2412, p);
    settle();
    ASSERT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    EXPECT_EQ(r->entry->end, t0 + 25000u);
    advance_to(t0 + 25000);
    EXPECT_EQ(r->start_tsf, t0 + 100000u);
    EXPECT_EQ(r->dtim_start_tsf, t0 + 200000u);
    EXPECT_EQ(r->duration_us, 20000u); /* this occurrence is off the DTIM */
    EXPECT_FALSE(r->flags & RESMGR_CHREQ_F_DTIM_ALIGNED);
}

TEST_F(OcsTest, DtimStepBeyond32BitsLeavesTheDtimStart)
{
    const uint32_t t0 = g_now;
    // Interval times period is 0x40000000 * 255, far more than 32 bits hold. The start still moves
    // on by one interval, but the DTIM start, already 10 us behind, stays where it is rather than
    // take a truncated step.
    resmgr_chreq_params p = params(5, t0, 20000, 0x40000000u, FIX);
    p.dtim_period = 255;
    p.dtim_start_tsf = t0 - 10;
    resmgr_chreq *r = add(2412, p);
    settle();
    advance_to(t0 + kSw + 20000);
    EXPECT_EQ(r->start_tsf, t0 + 0x40000000u);
    EXPECT_EQ(r->dtim_start_tsf, t0 - 10);
}

/* ---- passes and bad input ------------------------------------------------------------------ */

TEST_F(OcsTest, HugeLatenessNeverWrapsIntoLate)
{
    resmgr_chreq_params p = params(5, g_now - 1000, 20000, 100000, FIX);
    // Added to the start in 32 bits, this allowance would wrap to 16 us before the start and make
    // any request look late. The request is 1000 us late, well within the allowance, so it has to
    // be granted.
    p.max_lateness_us = 0xFFFFFFF0u;
    resmgr_chreq *r = add(2412, p);
    settle();
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_GRANT}));
}

TEST_F(OcsTest, LatenessCompletesAMissedFixedStart)
{
    resmgr_chreq_params p = params(5, g_now - 1000, 500, 0, FIX);
    // The request is 1000 us behind its start, 200 us more than allowed, so the first run
    // completes it without a grant or a switch.
    p.max_lateness_us = 800;
    resmgr_chreq *r = add(2412, p);
    const uint32_t seq = wlan_log_mem_written();
    fire();
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_COMPLETE}));
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_DONE);
    EXPECT_EQ(log_args(seq, "RESMGR_OCS_CHREQ_COMPLETE  curr_time = 0x%x ch_req_addr = 0x%x"),
              (std::vector<uint32_t>{g_now, (uint32_t)(uintptr_t)r}));
}

struct gap_case {
    uint32_t interval, duration, entry_len, gap;
};
class OcsGapTest : public OcsTest, public ::testing::WithParamInterface<gap_case> {};

/* Floor: switch time 1000 + minimum catch-up 10240 + 4096 = 15336. */
TEST_P(OcsGapTest, Priority2Gap)
{
    // The gap keeps the airtime share of the request: entry_len * interval / duration - entry_len,
    // with the floor as lower limit. An entry of 10000 gives 50000 - 10000 = 40000; one of 1000
    // gives 4000 and is raised to 15336. A duration at or above the interval also ends at the
    // floor, and a duration of 0 gives the interval. The last row's product does not fit 32 bits
    // and still expects interval minus duration.
    const gap_case c = GetParam();
    EXPECT_EQ(resmgr_ocs_prio2_gap(ocs_, c.interval, c.duration, c.entry_len), c.gap);
}

INSTANTIATE_TEST_SUITE_P(Ocs, OcsGapTest,
                         ::testing::Values(gap_case{100000, 20000, 20000, 80000},
                                           gap_case{100000, 20000, 10000, 40000},
                                           gap_case{100000, 20000, 1000, 15336},
                                           gap_case{100000, 0, 5000, 100000},          /* duration 0 */
                                           gap_case{100000, 150000, 150000, 15336},    /* duration > interval */
                                           gap_case{100000, 100000, 100000, 15336},
                                           gap_case{0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFEu}));

TEST_F(OcsTest, Priority2ReArmLeavesTheGapAfterTheEntry)
{
    const uint32_t t0 = g_now;
    resmgr_chreq *r = add(2412, params(2, t0, 20000, 100000, FIX));
    settle();
    ASSERT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    advance_to(t0 + 20000);
    // The entry ran for the full duration, so end plus gap meets the plain period, t0 + 100000.
    // The entry has a fixed start and ends at t0 + 20000 without the switch time on top.
    EXPECT_EQ(r->start_tsf, t0 + 20000u + 80000u);
}

TEST_F(OcsTest, DuplicateDeleteAndDeleteOfCreatedAreHarmless)
{
    resmgr_chreq *a = add(2412, params(5, g_now, 1000), false);
    resmgr_ocs_chreq_delete(ocs_, a); /* freed at once */
    EXPECT_EQ(pools_->chreq->free_count, chreq_free_);
    resmgr_chreq *b = add(2412, params(5, g_now + 500000, 1000, 0, FIX));
    resmgr_ocs_chreq_delete(ocs_, b);
    resmgr_ocs_chreq_delete(ocs_, b);
    // A request that was started is only marked by delete and is freed by the next run, so it can
    // still be read here. The second delete finds it in that condition and changes nothing; the
    // free counts below would show an entry given back twice.
    EXPECT_TRUE(b->marks & RESMGR_CHREQ_M_PURGE);
    settle();
    EXPECT_EQ(pools_->chreq->free_count, chreq_free_);
    EXPECT_EQ(pools_->alloc->free_count, alloc_free_);
    // The allocation goes with its last request: it leaves the scheduler's list as well as
    // returning to its pool.
    EXPECT_EQ(ocs_->alloc_head, nullptr);
}

TEST_F(OcsTest, PausedSchedulerAcknowledgesAndSchedulesNothing)
{
    ocm_.paused = 1;
    ocm_.pause_req_bits = 0x1;
    resmgr_chreq *r = add(2412, params(5, g_now, 1000));
    const uint32_t seq = wlan_log_mem_written();
    fire();
    EXPECT_EQ(log_args(seq, "RESMGR_OCS %d has been paused"), (std::vector<uint32_t>{0}));
    // The run clears this scheduler's bit to acknowledge the pause, and leaves the started request
    // pending.
    EXPECT_EQ(ocm_.pause_req_bits, 0);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_PENDING);
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_CHAN_CHANGE);
    ocm_.paused = 0;
    const resmgr_chreq_params np = params(5, g_now, 1000);
    // The test ends the pause by writing the field, which arms no timer. The update makes a run
    // due, so that settle() has something to fire.
    resmgr_ocs_chreq_update(ocs_, r, &np);
    settle();
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
}

TEST_F(OcsTest, IdleSchedulerAcknowledgesAPauseAtOnce)
{
    ocm_.paused = 1;
    ocm_.pause_req_bits = 0x1;
    // With no request at all, the first run must still clear the bit, or whoever waits for the
    // pause would wait on.
    fire();
    EXPECT_EQ(ocm_.pause_req_bits, 0);
}

TEST_F(OcsTest, RequestBeforeItsVirtualChannelSharesTheAllocation)
{
    resmgr_chreq *a = add(2412, params(5, g_now, 1000));
    resmgr_chreq *b = add(2412, params(3, g_now, 1000));
    resmgr_chreq *c = add(2437, params(3, g_now, 1000));
    // Allocations go by channel, not by priority: two requests on 2412 share one, and 2437 gets
    // its own.
    EXPECT_EQ(a->alloc, b->alloc);
    EXPECT_NE(a->alloc, c->alloc);
    EXPECT_EQ(ocs_->real_alloc_count, 2);
}

TEST_F(OcsTest, SlowSwitchKeepsTheWindow)
{
    resmgr_chreq *r = add(5180, params(5, g_now, 20000));
    fire();
    fire();
    ASSERT_TRUE(ocs_->flags & RESMGR_OCS_F_SWITCH_REQ);
    /* the switch takes longer than planned */
    g_now += 5 * kSw;
    fire();
    EXPECT_FALSE(ocs_->flags & RESMGR_OCS_F_IDLE);
    // The answer, not a timer, moves things on now, so the timer waits its longest time while the
    // window is kept.
    EXPECT_EQ(tsf_timeout(), RESMGR_OCS_TSF_TIMEOUT_US);
    resmgr_ocs_chan_switched(ocs_, 0, 0);
    fire();
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    /* a start already behind stays: the occurrence keeps its planned end */
    EXPECT_EQ(r->entry->start, 0x1000u + kSw);
    // The grant comes 5000 us after the start of the switch instead of 1000, so 4000 of the 20000
    // us are lost to the request.
    EXPECT_EQ(r->entry->end, 0x1000u + kSw + 20000u);
}

TEST_F(OcsTest, FarFutureWindowIsDeferred)
{
    const uint32_t t0 = g_now;
    resmgr_chreq *r = add(2412, params(5, t0 + 300000, 1000, 0, FIX));
    const uint32_t seq = wlan_log_mem_written();
    fire();
    // The start is too far off to choose a window for it yet. No allocation becomes current, and
    // the timer is set for exactly the 300000 us that remain.
    EXPECT_EQ(log_args(seq, "RESMGR_OCS_TSF_TIMEOUT_US defer_sch_time = %x"), (std::vector<uint32_t>{t0 + 300000}));
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_PENDING);
    EXPECT_EQ(tsf_timeout(), 300000u);
    EXPECT_EQ(ocs_->cur_alloc, nullptr);
    fire(); /* an early run changes nothing */
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_PENDING);
    advance_to(t0 + 300000);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_GRANT}));
}

/* ---- trace ring ----------------------------------------------------------------------------- */

TEST_F(OcsTest, TraceRingRecordsEveryCall)
{
    // Creating the scheduler may already have left records, so positions are counted from here,
    // modulo the ring size.
    const uint8_t i0 = resmgr_ocs_trace_index(ocs_);
    resmgr_chreq *r = add(5180, params(4, 0x7000, 3000), false);
    resmgr_ocs_chreq_start(ocs_, r);
    const resmgr_chreq_params np = params(4, 0x8000, 4000);
    resmgr_ocs_chreq_update(ocs_, r, &np);
    resmgr_ocs_chreq_stop(ocs_, r);
    resmgr_ocs_chreq_delete(ocs_, r);
    const uint32_t types[] = {RESMGR_OCS_TRACE_CREATE, RESMGR_OCS_TRACE_START, RESMGR_OCS_TRACE_UPDATE,
                              RESMGR_OCS_TRACE_STOP, RESMGR_OCS_TRACE_DELETE};
    for (uint32_t k = 0; k < 5; k++) {
        const resmgr_ocs_trace_rec *t = resmgr_ocs_trace_get(ocs_, (i0 + k) % RESMGR_OCS_TRACE_RECS);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->type, types[k]);
        EXPECT_EQ(t->time, g_now);
        EXPECT_EQ(t->ocs, ocs_);
        EXPECT_EQ(t->chan.chan_mhz, 5180);
        // Compares the address; the request has been deleted by now and is not read.
        EXPECT_EQ(t->chreq, r);
    }
    EXPECT_EQ(resmgr_ocs_trace_get(ocs_, i0)->arg1, 0x7000u);
    EXPECT_EQ(resmgr_ocs_trace_get(ocs_, i0)->arg2, 3000u);
    EXPECT_EQ(resmgr_ocs_trace_get(ocs_, (i0 + 2) % 128)->arg1, 0x8000u);
    // 128 is the first index outside the ring, and asking for it gives nullptr rather than
    // wrapping to record 0.
    EXPECT_EQ(resmgr_ocs_trace_get(ocs_, 128), nullptr);
    /* 128 calls later the index is back where it was */
    const uint8_t i1 = resmgr_ocs_trace_index(ocs_);
    EXPECT_EQ(i1, (uint8_t)((i0 + 5) % 128));
    // Start is refused for a missing request but still leaves a record, so 128 such calls go once
    // round the ring and overwrite every older record.
    for (int k = 0; k < 128; k++)
        resmgr_ocs_chreq_start(ocs_, nullptr);
    EXPECT_EQ(resmgr_ocs_trace_index(ocs_), i1);
    EXPECT_EQ(resmgr_ocs_trace_get(ocs_, i1)->type, RESMGR_OCS_TRACE_START);
}

TEST_F(OcsTest, CallbackMayDeleteItsRequestAtCompletion)
{
    resmgr_chreq *r = add(2412, params(5, g_now, 20000, 100000, FIX));
    // The delete comes from inside the scheduler's own completion of a periodic request. The
    // request must not be armed again for its next interval, no stopped event may follow, and its
    // pool entry must be back after the run.
    g_on_cb = [this](resmgr_chreq *c, uint32_t ev) {
        if (ev == RESMGR_CHREQ_EV_COMPLETE)
            resmgr_ocs_chreq_delete(ocs_, c);
    };
    settle();
    advance_to(g_now + kSw + 20000);
    EXPECT_EQ(events_of(r), (std::vector<uint32_t>{RESMGR_CHREQ_EV_GRANT, RESMGR_CHREQ_EV_COMPLETE}));
    settle();
    EXPECT_EQ(pools_->chreq->free_count, chreq_free_);
}

}  // namespace

/* ---- with the resource manager, its virtual channels and the channel manager ----------- */

namespace {

// Runs the scheduler that belongs to a whole resource manager, reached through ocs(), together
// with its virtual channels and channel manager. Requests take their start from the environment's
// clock, resmgr_test::fake_now(), and not from g_now, so the times in g_cbs mean nothing here.
class OcsEnvTest : public resmgr_test::Env {
protected:
    cmnos_thread_blk *blk_ = nullptr;

    void SetUp() override
    {
        // First, because ocs() is needed at the end of this function.
        Env::SetUp();
        g_cbs.clear();
        g_on_cb = nullptr;
        blk_ = new cmnos_thread_blk{};
        blk_->thread_id = 1;
        // The list's clock and wake functions are in place before the scheduler is handed the
        // block to arm timers on.
        blk_->timers.now = still_clock;
        blk_->timers.wake_at = no_wake;
        blk_->timers.stop = no_stop;
        blk_->timers.us_to_ticks = us_ticks;
        ocs()->timer_blk = blk_;
    }
    void TearDown() override
    {
        /* the timers leave the test's list before the record goes */
        cmnos_timer_disarm_on(blk_, &ocs()->tsf_timer);
        cmnos_timer_disarm_on(blk_, &ocs()->defer_timer);
        // Detached before the environment takes the scheduler down, and the block is freed last,
        // so nothing is left pointing at it.
        ocs()->timer_blk = nullptr;
        Env::TearDown();
        delete blk_;
    }
    // Goes through the resource manager's calls rather than the scheduler's own. A failed create
    // is reported here without ending the test, so callers check the result before they use it.
    resmgr_chreq *start_on(uint16_t mhz, uint8_t prio, uint32_t dur)
    {
        const resmgr_chan c = {mhz, 0, 0};
        resmgr_chreq_params p{};
        p.priority = prio;
        p.start_tsf = resmgr_test::fake_now();
        p.duration_us = dur;
        resmgr_chreq *r = resmgr_chreq_create(rm_, &wal_, &c, &p, record_cb, nullptr);
        EXPECT_NE(r, nullptr);
        if (r != nullptr) {
            EXPECT_EQ(resmgr_chreq_start(rm_, r), 0);
        }
        return r;
    }
    // Steps as OcsTest::fire does. There is no settle() here because the channel manager answers
    // switch requests itself.
    void fire()
    {
        resmgr_ocs *o = ocs();
        if (o->flags & RESMGR_OCS_F_DEFER_ARMED) {
            cmnos_timer_disarm_on(blk_, &o->defer_timer);
            o->flags &= (uint16_t)~RESMGR_OCS_F_DEFER_ARMED;
        }
        resmgr_ocs_run(o);
    }
};

TEST_F(OcsEnvTest, RequestsOnHomeChannelsUseTheirVirtualChannelsAndQuotas)
{
    // The home channels exist before the requests, so each allocation finds its virtual channel
    // when it is made.
    add_home(2412);
    add_home(5180);
    resmgr_chreq *a = start_on(2412, 5, 30000);
    resmgr_chreq *b = start_on(5180, 5, 30000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->alloc, b->alloc);
    EXPECT_EQ(a->alloc->vc, vc_of(2412));
    EXPECT_EQ(b->alloc->vc, vc_of(5180));
    EXPECT_TRUE(virtual_chan_is_home(a->alloc->vc));
    /* two home channels: 50 % of the tracking interval each */
    EXPECT_EQ(a->alloc->quota, 51200u);
    EXPECT_EQ(b->alloc->quota, 51200u);
    EXPECT_EQ(resmgr_chreq_is_any_chan(rm_, a), 0u);
    const uint32_t seq = wlan_log_mem_written();
    // Sets a flag and computes nothing yet, so the override written after it still counts in the
    // next run.
    resmgr_ocs_recalc_quota(ocs());
    EXPECT_TRUE(ocs()->flags & RESMGR_OCS_F_RECALC_QUOTA);
    vc_of(5180)->override_pct = 70;
    fire();
    EXPECT_FALSE(ocs()->flags & RESMGR_OCS_F_RECALC_QUOTA);
    // 70 % of the 102400 us tracking interval, where 50 % gave 51200. The override does not take
    // anything from 2412, which keeps its 50 %.
    EXPECT_EQ(b->alloc->quota, 71680u);
    const char *stats =
        "RESMGR_OCS_ALLOCATED_QUOTA_STATS  chan_mhz = %d req_chan_time_percentage = %d chan_time_quota = %d";
    std::vector<std::vector<uint32_t>> got = {log_args(seq, stats, 0), log_args(seq, stats, 1)};
    // Sorted because the order in which the scheduler reports its allocations is not part of what
    // is tested.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<uint32_t>>{{2412, 50, 51200}, {5180, 70, 71680}}));
    /* a second request on 2412 shares the allocation */
    resmgr_chreq *c = start_on(2412, 3, 10000);
    EXPECT_EQ(c->alloc, a->alloc);
    resmgr_chreq_stop_delete(rm_, c, 0);
}

TEST_F(OcsEnvTest, FreedVirtualChannelLeavesTheAllocation)
{
    resmgr_vc_link *l = add_home(5200);
    resmgr_chreq *r = start_on(5200, 5, 30000);
    ASSERT_NE(r, nullptr);
    resmgr_ocs_chan_alloc *a = r->alloc;
    ASSERT_NE(a->vc, nullptr);
    EXPECT_EQ(resmgr_ocs_find_alloc_by_vc(ocs(), a->vc), a);
    EXPECT_TRUE(a->vc_ref);
    // Removing the link clears the allocation's pointer to the virtual channel, so none is left to
    // a freed one. The allocation itself stays, as its request still uses it.
    resmgr_vc_link_delete(rm_, l);
    EXPECT_EQ(a->vc, nullptr);
    EXPECT_FALSE(a->vc_ref);
    /* a new link on the channel: the allocation takes its virtual channel */
    add_home(5200);
    resmgr_chreq *q = start_on(5200, 3, 10000);
    // The allocation is found again by its channel, although it had no virtual channel at that
    // moment, and it then picks up the new one.
    EXPECT_EQ(q->alloc, a);
    EXPECT_EQ(a->vc, vc_of(5200));
}

TEST_F(OcsEnvTest, ChannelManagerMovesTheMacForTheWindow)
{
    add_home(5180);
    resmgr_chreq *r = start_on(5180, 5, 30000);
    ASSERT_NE(r, nullptr);
    // The channel manager answers by itself, so the number of runs up to the grant is left open;
    // the bound of 8 keeps a scheduler that never grants from looping.
    for (int i = 0; i < 8 && r->state != RESMGR_CHREQ_STATE_GRANTED; i++)
        fire();
    EXPECT_EQ(ocs()->cur_chan.chan_mhz, 5180);
    EXPECT_EQ(r->state, RESMGR_CHREQ_STATE_GRANTED);
    // The grant alone: the switch on the way to it brings no event to the request.
    EXPECT_EQ(events_of_any(r), 1u);
}

}  // namespace
