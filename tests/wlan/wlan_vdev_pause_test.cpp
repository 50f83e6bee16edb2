/*
 * Vdev pause and unpause: the pause/unpause sequences of AP, IBSS, station
 * and monitor vdevs, the waiters, the pause timer, the WAL confirmations,
 * the power-save completion with its leaky-AP measurement, the queries, the
 * module-to-bit map and the pause history.
 *
 * The test plays "WLAN RT0".  The pause's neighbours (power save, the
 * power-management arbiter, the resource manager, the pause timer) are the
 * test's own recorders; the WAL transmit pause is the transmit path's own:
 * its owner thread ("WLAN_SCHED0") and "WLAN RT0" are stand-in blocks, and
 * the test runs the pause's requests and delivers their responses with
 * wal_complete().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_testing.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_pause_testing.h"

namespace {

using wlan_test::WlanDevTest;

using wlan_test::log_rec;
using wlan_test::logs_since;

/* ---- recorders ------------------------------------------------------------------------- */

struct cb_call {
    std::string who;
    // The status handed to the waiter: 0 for a completed pause or unpause, -1 where the waiter
    // could not be queued or power save was inactive.
    int32_t status;
};
// Completions in the order they were made, so a test can check both which waiters were called and
// which came first.
std::vector<cb_call> g_cbs;
std::vector<uint32_t> g_events;

// The argument is read as a C string and becomes the tag in g_cbs. A test that registers this
// callback therefore has to pass a string; the calls with a null argument also pass a null
// callback.
void rec_cb(wlan_vdev *, void *arg, int32_t status) { g_cbs.push_back({static_cast<const char *>(arg), status}); }
void rec_evt(wlan_vdev *, void *evt, void *) { g_events.push_back(static_cast<wlan_vdev_event *>(evt)->code); }

struct ps_call {
    uint32_t module, timeout;
};
std::vector<ps_call> g_ps_pauses;
// Pending means power save has taken the request and finishes later; the test plays that end with
// wlan_vdev_ps_pause_complete(). A test sets -1 to play a station whose power save is inactive.
int32_t g_ps_pause_ret = WLAN_VDEV_PAUSE_PENDING;
std::vector<uint32_t> g_ps_unpauses;
// Pending here too: the unpause ends when the test calls wlan_vdev_ps_unpause_complete().
int32_t g_ps_unpause_ret = WLAN_VDEV_PAUSE_PENDING;
std::vector<uint32_t> g_votes;
struct param_call {
    uint32_t param, v1, v2;
};
std::vector<param_call> g_params;
struct link_call {
    uint32_t kind, value;
};
std::vector<link_call> g_links;
std::vector<uint32_t> g_ocm;
std::vector<uint32_t> g_cts2s_dur;
std::vector<uint32_t> g_timer_arms;
uint32_t g_timer_disarms;

int32_t fake_ps_pause(wlan_vdev *, uint32_t module, uint32_t timeout)
{
    g_ps_pauses.push_back({module, timeout});
    return g_ps_pause_ret;
}
int32_t fake_ps_unpause(wlan_vdev *, uint32_t module, uint32_t)
{
    g_ps_unpauses.push_back(module);
    return g_ps_unpause_ret;
}
void fake_set_param(wlan_vdev *, uint32_t p, uint32_t v1, uint32_t v2) { g_params.push_back({p, v1, v2}); }
void fake_vote(wlan_vdev *, uint32_t vote) { g_votes.push_back(vote); }
void fake_link(wlan_vdev *, uint32_t kind, uint32_t value, uint32_t) { g_links.push_back({kind, value}); }
void fake_ocm(wlan_vdev *, uint32_t start) { g_ocm.push_back(start); }
void fake_cts2s(wlan_vdev *, uint32_t dur) { g_cts2s_dur.push_back(dur); }
// Records the delay and starts nothing. Time never ends a pause in these tests; a test that wants
// the timeout calls wlan_vdev_pause_timer_handler() itself.
void fake_arm(wlan_vdev *, uint32_t us) { g_timer_arms.push_back(us); }
void fake_disarm(wlan_vdev *) { g_timer_disarms++; }

// Filled by position, so the entries follow the field order of wlan_vdev_pause_ops. The null slots
// have no recorder.
const wlan_vdev_pause_ops k_ops = {fake_ps_pause, fake_ps_unpause, nullptr, fake_set_param, fake_vote,
                                   nullptr,       nullptr,         fake_link, fake_ocm,      fake_cts2s,
                                   nullptr,       fake_arm,        fake_disarm};

// The n-th newest history record. The index names the slot written next, so the newest record is
// one behind it; the ring's length is added first to keep the unsigned subtraction from going
// below zero. With index 0 and n = 1 this gives (0 + 64 - 1) % 64 = 63. The result refers into the
// ring, so a record of a later step needs a new call.
const wlan_vdev_pause_hist_rec &hist_back(uint32_t n = 1)
{
    const wlan_vdev_pause_hist *h = wlan_vdev_pause_hist_get();
    return h->rec[(h->idx + WLAN_VDEV_PAUSE_HIST_LEN - n) % WLAN_VDEV_PAUSE_HIST_LEN];
}

constexpr uint32_t kRt0 = 1;

// Holds up to four vdevs, each with a WAL vdev and a channel of its own. A pause travels from
// _wlan_vdev_pause() as a request to the owner thread, is run there by wal_run_requests(), comes
// back as a response to "WLAN RT0" and is delivered by wal_deliver(). Nothing moves by itself, so
// a test can stop between any two of these steps.
class VdevPause : public WlanDevTest<4> {
protected:
    wal_pdev wal_pdev_{};
    wal_vdev wal_[kVdevs]{};
    // The WAL's view of which vdevs are attached. Setting an entry to null detaches that vdev
    // while its wal_[] object stays in place.
    void *wal_table_[kVdevs] = {};
    wlan_bss_info bss_[kVdevs]{};
    // Lends its address as a non-null bss_peer; it is not a peer, so nothing may be read through
    // that pointer.
    int dummy_peer_ = 0;
    wal_test::stand_in_threads threads_;
    std::vector<wal_test::msg> queued_; /* requests taken from the owner, not yet run */

    /* The WAL pause requests with a completion that wait for the owner. */
    uint32_t wal_pending()
    {
        // Taking messages empties the owner's queue, so they are moved to queued_; otherwise
        // looking at the count would lose the requests that wal_run_requests() has to run later.
        for (wal_test::msg &m : threads_.take(wal_test::kPauseOwner))
            queued_.push_back(m);
        uint32_t n = 0;
        for (const wal_test::msg &m : queued_) {
            // Starts from zeros and copies no more than the payload holds, so a short message
            // leaves the callback null and is not counted.
            wal_tx_pause_req r = {};
            memcpy(&r, m.payload.data(), m.payload.size() < sizeof(r) ? m.payload.size() : sizeof(r));
            // A request without a callback is left out of the count. That is why a pause with
            // timeout 0 shows 0 pending although the WAL was asked.
            n += m.id == WAL_TX_PAUSE_REQ_MSG_ID && r.cb != nullptr ? 1u : 0u;
        }
        return n;
    }
    /* Runs the WAL's pause requests on the owner and delivers the responses
     * to "WLAN RT0" until none is left: the number of responses delivered. */
    uint32_t wal_complete()
    {
        (void)wal_pending();
        uint32_t rsps = 0;
        // Starts at 1 to enter the loop once. Handling a response may post another request, so the
        // rounds go on until one neither runs a request nor delivers a response. For one pause the
        // first round runs 1 and delivers 1, the second finds nothing, and the result is 1.
        for (uint32_t n = 1; n != 0;) {
            const uint32_t reqs = wal_run_requests();
            const uint32_t delivered = wal_deliver();
            rsps += delivered;
            n = reqs + delivered;
        }
        return rsps;
    }
    /* Runs the requests waiting for the owner, once each; their responses
     * stay queued for "WLAN RT0".  The number run. */
    uint32_t wal_run_requests()
    {
        // The requests already looked at by wal_pending() go first and the ones still in the
        // owner's queue follow, which keeps the order of posting. The swap empties queued_ before
        // anything runs, so no request is run twice.
        std::vector<wal_test::msg> reqs;
        reqs.swap(queued_);
        for (wal_test::msg &m : threads_.take(wal_test::kPauseOwner))
            reqs.push_back(m);
        uint32_t n = 0;
        for (wal_test::msg &m : reqs) {
            // Messages with another id were taken from the queue as well; they are dropped and not
            // counted.
            if (m.id != WAL_TX_PAUSE_REQ_MSG_ID)
                continue;
            // The dispatch runs under the owner's identity, as the pause belongs to that thread,
            // and the response runs under that of "WLAN RT0".
            wal_test::on_thread(wal_test::kPauseOwner, [&] {
                wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size());
            });
            n++;
        }
        return n;
    }
    /* Delivers the responses queued for "WLAN RT0": the number delivered. */
    uint32_t wal_deliver()
    {
        uint32_t n = 0;
        // The queue is emptied before the first response is handled, so whatever a handler posts
        // waits for the next call.
        for (wal_test::msg &m : threads_.take(kRt0)) {
            if (m.id != WAL_TX_PAUSE_RSP_MSG_ID)
                continue;
            wal_test::on_thread(
                kRt0, [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            n++;
        }
        return n;
    }

    bool with_wmi() const override { return false; }
    // Puts the state shared between tests back to its start: the module map, the WAL's pause
    // state, the history and the recorders. The map matters because it gives new modules their
    // index in the order they are first asked for, and tests check those bits.
    void prepare() override
    {
        plat_module_idx_reset();
        wal_vdev_tx_pause_asked_forget();
        /* The WAL's pause state: its pools, and the pdev's machine. */
        wal_tx_pause_soc_attach(nullptr, 8, kVdevs, 1, 0);
        wal_pdev_.mac_id = 0;
        wal_pdev_.vdev_table = wal_table_;
        wal_pdev_.max_vdevs = kVdevs;
        // The table, the number of vdevs and this pool are set before the pdev is handed to
        // wal_tx_pause_pdev_attach().
        wal_pdev_.cmd_pool = pool_mgr_create(sizeof(wal_event_handler), 4, 0, 0, 0x100u);
        wal_tx_pause_pdev_attach(&wal_pdev_, 0);
        queued_.clear();
        wal_vdev_tid18_trigger_reset();
        wlan_vdev_pause_reset();
        wlan_vdev_pause_ops_set(&k_ops);
        g_cbs.clear();
        g_events.clear();
        g_ps_pauses.clear();
        g_ps_unpauses.clear();
        g_votes.clear();
        g_params.clear();
        g_links.clear();
        g_ocm.clear();
        g_cts2s_dur.clear();
        g_timer_arms.clear();
        g_timer_disarms = 0;
        g_ps_pause_ret = WLAN_VDEV_PAUSE_PENDING;
        g_ps_unpause_ret = WLAN_VDEV_PAUSE_PENDING;
    }
    // The base SetUp() has to come first: dev_ and its pdevs are used right after it, and a fatal
    // failure there would leave them unusable.
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        dev_->pdevs[0]->wal_dev = &wal_pdev_;
        threads_.install({wal_test::kPauseOwner, "WLAN_SCHED0", wal_test::kFifoSlots});
        threads_.install({kRt0, "WLAN RT0", wal_test::kFifoSlots});
    }
    void restore() override
    {
        wlan_vdev_pause_ops_set(nullptr);
        wal_vdev_tx_pause_asked_forget();
    }
    void TearDown() override
    {
        threads_.restore();
        WlanDevTest::TearDown();
        plat_module_idx_reset();
    }

    /* A created, up vdev of the mode on channel chan. */
    wlan_vdev *make(uint32_t id, uint32_t opmode, uint16_t chan = 5180)
    {
        wlan_vdev *v = wlan_vdev_get(id);
        // Assigned, not or-ed, so a second make() for the same id also drops a paused or free
        // state left by an earlier row.
        v->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = (uint8_t)opmode;
        // The largest value means no limit on the pause delay; tests of the limit lower it
        // afterwards.
        v->max_pause_delay_us = 0xFFFFFFFFu;
        wal_[id].vdev_id = id;
        // The WAL type tells just monitor from the rest: stations and IBSS vdevs get the
        // access-point type here as well, and their differences come from ic_opmode.
        wal_[id].vdev_type = opmode == WLAN_IC_OPMODE_MONITOR ? WAL_VDEV_TYPE_MONITOR : WAL_VDEV_TYPE_AP;
        wal_[id].pdev = &wal_pdev_;
        wal_table_[id] = &wal_[id];
        // Allocated once per WAL vdev and kept when make() runs again for the same id.
        if (wal_[id].pending_cmds == nullptr)
            wal_[id].pending_cmds = wal_tx_pause_alloc_handle();
        wal_[id].bss_peer = reinterpret_cast<wal_peer *>(&dummy_peer_);
        v->wal_vdev_ptr = &wal_[id];
        bss_[id].chan_mhz = chan;
        bss_[id].band_center_freq1 = chan;
        v->bss_info = &bss_[id];
        // Adds a registration on each call, so the tests that loop over make() with one id
        // unregister rec_evt at the end of each round.
        EXPECT_EQ(wlan_vdev_event_handler_register(v, rec_evt, nullptr), 0u);
        return v;
    }
};

/* ---- pause and unpause sequences ------------------------------------------------------------- */

TEST_F(VdevPause, TwoModulesFirstUnpauseWaitsForSecondAndWal)
{
    // An access point, whose pause goes through the WAL. Modules 8 and 16 hold it together, and
    // the test follows both through one WAL pause and one WAL unpause.
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"p8"), 24);
    EXPECT_EQ(g_timer_arms, std::vector<uint32_t>{12000});
    EXPECT_EQ(_wlan_vdev_pause(v, 12000, 16, rec_cb, (void *)"p16"), 24);
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_JOIN);
    EXPECT_EQ(wal_pending(), 1u) << "the second module joins the pending pause";
    // The cookie is the pause's sequence number. It is still 1 after the second module, which
    // shows that joining starts no new pause.
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_cookie, 1u);
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);

    // One WAL response ends the pause for both modules; their waiters are called in the order they
    // asked, and the timer is disarmed.
    ASSERT_EQ(wal_complete(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[0].who, "p8");
    EXPECT_EQ(g_cbs[1].who, "p16");
    EXPECT_EQ(g_cbs[1].status, 0);
    EXPECT_EQ(g_timer_disarms, 1u);
    g_cbs.clear();

    // Module 16 still holds the vdev, so the WAL is not asked yet and the callback of module 8 is
    // kept.
    EXPECT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u8"), 24);
    EXPECT_EQ(hist_back().a, WLAN_PAUSE_HIST_OTHERS_HOLD);
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_EQ(_wlan_vdev_unpause(v, 16, rec_cb, (void *)"u16"), 24);
    EXPECT_TRUE(g_cbs.empty()) << "the callbacks wait for the WAL";
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    // The last holder's unpause is the one that reaches the WAL. Until its response arrives the
    // vdev counts as paused.
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->unpauses, 1u);

    ASSERT_EQ(wal_complete(), 1u);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[0].who, "u8");
    EXPECT_EQ(g_cbs[0].status, 0);
    EXPECT_EQ(g_cbs[1].who, "u16");
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    EXPECT_EQ(v->pause_bitmap, 0u);
    // Two modules paused and unpaused, yet each event came once: they follow the vdev's state and
    // not the modules.
    EXPECT_EQ(g_events, (std::vector<uint32_t>{8, 9, 10}));
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_WAL_UNPAUSED);
}

TEST_F(VdevPause, PauseOfPausedVdevReturnsZeroAtOnce)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, nullptr, nullptr), 24);
    ASSERT_EQ(wal_complete(), 1u);
    // The vdev is paused already, so the callback is called with status 0 before the function
    // returns; module 16 has nothing to wait for.
    EXPECT_EQ(_wlan_vdev_pause(v, 12000, 16, rec_cb, (void *)"again"), 0);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].status, 0);
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_ALREADY);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->pauses, 1u) << "no second WAL pause";
}

TEST_F(VdevPause, ApTimeoutZeroCompletesThroughTimer)
{
    // With timeout 0 the WAL is asked without a callback, so no response will end the pause. The
    // timer, armed with 0, is what completes it and calls the waiter with status 0.
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(_wlan_vdev_pause(v, 0, 8, rec_cb, (void *)"t0"), 24);
    EXPECT_EQ(g_timer_arms, std::vector<uint32_t>{0});
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_had_cb, 0u);
    EXPECT_EQ(wal_pending(), 0u);
    EXPECT_TRUE(g_cbs.empty());
    // The timer's argument is the vdev's address in 32 bits, the same value that is bound to the
    // timer when the vdev table is set up.
    wlan_vdev_pause_timer_handler(&v->pause_timer, (uint32_t)(uintptr_t)v);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].status, 0);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    EXPECT_EQ(g_events, (std::vector<uint32_t>{8, 9}));
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_TIMER);
}

TEST_F(VdevPause, PauseTimerIsBoundToVdevAtTableInit)
{
    // The binding and the two averages below are checked as the vdev table left them; make() sets
    // neither.
    wlan_vdev *v = make(1, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(v->pause_timer.handler, wlan_vdev_pause_timer_handler);
    EXPECT_EQ(v->pause_timer.arg, (uint32_t)(uintptr_t)v);
    EXPECT_NE(v->pause_timer.flags & CMNOS_TIMER_F_ARM_REARM, 0u);
    EXPECT_EQ(v->avg_data_null_tx_delay, 9000u);
    EXPECT_EQ(v->avg_rx_leak_window, 6000u);
}

TEST_F(VdevPause, ModuleAbove150IsRejected)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    // Kept to show that a refused module writes no history record either.
    const uint32_t idx = wlan_vdev_pause_hist_get()->idx;
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 151, rec_cb, (void *)"x"), -1);
    EXPECT_EQ(_wlan_vdev_unpause(v, 151, rec_cb, (void *)"x"), -1);
    EXPECT_EQ(v->pause_bitmap, 0u);
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(wlan_vdev_pause_hist_get()->idx, idx);
    // The debug word does change: it holds the refused module in its top byte, 151 << 24, with the
    // lower 24 bits zero.
    EXPECT_EQ(wlan_vdev_pause_dbg_get()->last_pause, 151u << 24);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->pauses, 0u);
}

TEST_F(VdevPause, SequenceNumberWrapsToOne)
{
    struct row {
        uint16_t before, after;
    };
    // The number is 16 bits wide and skips 0 when it wraps: 0xFFFE goes to 0xFFFF, and 0xFFFF goes
    // to 1.
    for (const row &r : {row{0, 1}, row{1, 2}, row{0xFFFE, 0xFFFF}, row{0xFFFF, 1}}) {
        // An IBSS vdev set up by hand instead of through make(), so the loop registers no event
        // handler. Its pause goes through the WAL too, which is what makes the cookie visible.
        wlan_vdev *v = wlan_vdev_get(0);
        v->pause_seq = r.before;
        v->vdev_state = WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = WLAN_IC_OPMODE_IBSS;
        wal_[0].vdev_id = 0;
        wal_[0].pdev = &wal_pdev_;
        wal_table_[0] = &wal_[0];
        if (wal_[0].pending_cmds == nullptr)
            wal_[0].pending_cmds = wal_tx_pause_alloc_handle();
        v->wal_vdev_ptr = &wal_[0];
        ASSERT_EQ(_wlan_vdev_pause(v, 500, 8, nullptr, nullptr), 24);
        EXPECT_EQ(v->pause_seq, r.after) << r.before;
        EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_cookie, r.after) << "the cookie is the sequence number";
        ASSERT_EQ(wal_complete(), 1u);
        EXPECT_EQ(wlan_vdev_is_paused(v), 1u) << r.before;
        // Every row ends unpaused; otherwise the next row's pause would join or find the vdev
        // paused and take no new number.
        ASSERT_EQ(_wlan_vdev_unpause(v, 8, nullptr, nullptr), 24);
        ASSERT_EQ(wal_complete(), 1u);
        EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    }
}

TEST_F(VdevPause, StaleCookieIsIgnoredAndAPauseTheWalDoesNotAnswerWaitsForTimer)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_EQ(_wlan_vdev_pause(v, 9000, 8, rec_cb, (void *)"p"), 24);
    // A response built by hand that names the right WAL vdev with the wrong number: the pending
    // pause has number 1 and the response carries 2.
    wal_tx_pause_rsp stale = {};
    stale.rsp_id = WAL_TX_PAUSE_RSP_VDEV_PAUSE;
    stale.u.vdev.vdev = &wal_[0];
    stale.u.vdev.cookie = (uint16_t)(v->pause_seq + 1);
    wlan_vdev_tx_pause_cb(&stale);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    /* A response naming another WAL vdev is refused too. */
    wal_tx_pause_rsp other = stale;
    // The reverse case, the right number with the wrong WAL vdev. Both have to match before a
    // response may pause the vdev.
    other.u.vdev.vdev = &wal_[1];
    other.u.vdev.cookie = v->pause_seq;
    wlan_vdev_tx_pause_cb(&other);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    /* The WAL's request is not run: no response, the timer decides. */
    EXPECT_EQ(wal_pending(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u) << "without the WAL's response the timer decides";
    EXPECT_TRUE(g_cbs.empty());
    // The waiter was not lost to the two refused responses; the timer still completes the pause
    // and calls it.
    wlan_vdev_pause_timer_handler(&v->pause_timer, (uint32_t)(uintptr_t)v);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
}

/* The WAL answers a request whose WAL vdev is no longer attached as
 * refused: the answer changes nothing.  The pause stays pending for its
 * timer, which completes it; the unpause leaves the vdev paused until an
 * unpause the WAL runs. */
TEST_F(VdevPause, ARefusedWalAnswerLeavesThePauseToItsTimerAndTheVdevPaused)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"p"), 24);
    // Taken before the answer arrives, to show that a refused pause does not disarm the timer.
    // That timer is the one way left for the waiter to be called.
    const uint32_t disarms = g_timer_disarms;
    g_events.clear();
    // Detached after the request was queued, so the WAL finds no vdev when the owner runs it and
    // answers with a refusal.
    wal_table_[0] = nullptr;
    ASSERT_EQ(wal_complete(), 1u) << "the refused pause is answered";
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    EXPECT_TRUE(g_cbs.empty()) << "the waiter waits on";
    EXPECT_TRUE(g_events.empty()) << "no paused event";
    EXPECT_EQ(g_timer_disarms, disarms) << "the timer stays armed";
    wlan_vdev_pause_timer_handler(&v->pause_timer, (uint32_t)(uintptr_t)v);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].status, WLAN_VDEV_PAUSE_OK);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);

    ASSERT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u"), 24);
    ASSERT_EQ(wal_complete(), 1u) << "the refused unpause is answered";
    EXPECT_EQ(g_cbs.size(), 1u) << "the unpause's waiter waits on";
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    // The newest record is still the request for the unpause, since the WAL never ran it.
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_UNPAUSE_REQ) << "no WAL unpause recorded";
    /* Attached again, the next unpause runs and releases the vdev. */
    wal_table_[0] = &wal_[0];
    ASSERT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u2"), 24);
    ASSERT_EQ(wal_complete(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    // Two callbacks in all, those of "p" and "u2". The waiter "u" of the refused unpause is not
    // called when the later unpause of the same module succeeds.
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[1].who, "u2");
    EXPECT_EQ(g_cbs[1].status, WLAN_VDEV_PAUSE_OK);
}

/* A WAL answer still queued for the vdev manager when its vdev was deleted
 * and its WAL vdev detached and freed finds its vdev by the id the request
 * carried, and only compares the WAL vdev's address: whether that memory
 * is gone or already holds the WAL vdev of another vdev with a pause of
 * the same number waiting, the answer pauses nothing and calls no waiter. */
TEST_F(VdevPause, AnAnswerThatOutlivesItsWalVdevReadsNothingThroughIt)
{
    struct row {
        const char *name;
        uint32_t gone, other; /* other: kVdevs when the memory is freed */
    };
    for (const row &r : {row{"its memory is freed", 0, kVdevs}, row{"its memory holds another WAL vdev", 2, 3}}) {
        SCOPED_TRACE(r.name);
        g_cbs.clear();
        wlan_vdev *v = make(r.gone, WLAN_IC_OPMODE_AP);
        // A copy on the heap, so the WAL vdev's memory can be freed or filled with another one
        // while an answer that names its address is still queued.
        auto *wv = new wal_vdev(wal_[r.gone]);
        v->wal_vdev_ptr = wv;
        wal_table_[r.gone] = wv;
        ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"gone"), 24);
        const uint16_t cookie = v->pause_seq;
        // Stops halfway: the owner has run the request, and the response waits for "WLAN RT0"
        // while the vdev goes away.
        ASSERT_EQ(wal_run_requests(), 1u);
        /* The delete: the vdev's pauses end, its WAL vdev goes. */
        wlan_vdev_pause_release(v);
        v->vdev_state = WLAN_VDEV_STATE_FREE;
        v->wal_vdev_ptr = nullptr;
        wal_table_[r.gone] = nullptr;
        wlan_vdev *o = nullptr;
        if (r.other == kVdevs) {
            delete wv;
            wv = nullptr;
        } else {
            // The other vdev takes over the same address, so the late answer's address alone would
            // match it.
            o = make(r.other, WLAN_IC_OPMODE_AP);
            *wv = wal_[r.other];
            o->wal_vdev_ptr = wv;
            wal_table_[r.other] = wv;
            // One less than the late answer's number, because the pause below adds one. Address
            // and number now both fit the other vdev, and what tells them apart is the vdev id
            // carried by the request.
            o->pause_seq = (uint16_t)(cookie - 1);
            ASSERT_EQ(_wlan_vdev_pause(o, 12000, 8, rec_cb, (void *)"other"), 24);
            ASSERT_EQ(o->pause_seq, cookie) << "the other vdev's pause has the answer's number";
        }
        // Delivers the late answer alone: the other vdev's request has been posted but not run, so
        // it has no response of its own yet.
        ASSERT_EQ(wal_deliver(), 1u) << "the late answer";
        EXPECT_TRUE(g_cbs.empty());
        EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
        if (o != nullptr) {
            EXPECT_EQ(wlan_vdev_is_paused(o), 0u) << "the other vdev waits for its own answer";
            ASSERT_EQ(wal_complete(), 1u);
            EXPECT_EQ(wlan_vdev_is_paused(o), 1u);
            ASSERT_EQ(g_cbs.size(), 1u);
            EXPECT_EQ(g_cbs[0].who, "other");
            wlan_vdev_pause_release(o);
            // The vdev and the table go back to the fixture's own WAL vdev before the heap copy is
            // deleted, so neither keeps a pointer to freed memory.
            o->wal_vdev_ptr = &wal_[r.other];
            wal_table_[r.other] = &wal_[r.other];
            delete wv;
        }
    }
}

/* A WAL unpause answer still queued for the vdev manager when its vdev was
 * deleted lands on the slot's next vdev, whose WAL vdev has the same
 * address: it carries the old pause number, so it neither completes the
 * new vdev's own unpause before the WAL ran it nor reports an unpause of a
 * vdev that never paused. */
TEST_F(VdevPause, AnUnpauseAnswerFromTheSlotsEarlierVdevChangesNothing)
{
    struct row {
        const char *name;
        uint32_t id;
        // True gives the new vdev an unpause in flight, where a wrongly accepted answer would
        // complete it early. False leaves it unpaused, where such an answer would report an
        // unpause that never happened.
        bool new_pause; /* the new vdev paused and asked to unpause */
    };
    for (const row &r :
         {row{"the new vdev waits for its own unpause", 0, true}, row{"the new vdev has nothing paused", 1, false}}) {
        SCOPED_TRACE(r.name);
        g_cbs.clear();
        wlan_vdev *v = make(r.id, WLAN_IC_OPMODE_AP);
        ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"old"), 24);
        ASSERT_EQ(wal_complete(), 1u);
        ASSERT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"old-u"), 24);
        ASSERT_EQ(wal_run_requests(), 1u);
        // Takes the old answer out of the queue and holds it, since wal_complete() below would
        // otherwise deliver it together with the new vdev's responses.
        std::vector<wal_test::msg> late = threads_.take(kRt0);
        ASSERT_EQ(late.size(), 1u) << "the old unpause's answer";
        /* The delete, and the slot's next vdev on the same WAL vdev. */
        wlan_vdev_pause_release(v);
        // Stands for the slot's next vdev. The WAL vdev and the event handler stay as make() set
        // them, so the old answer's address still matches.
        v->vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        g_cbs.clear();
        if (r.new_pause) {
            ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"new"), 24);
            ASSERT_EQ(wal_complete(), 1u);
            // Asked but not run by the WAL: the new vdev is paused with one unpause waiter when
            // the old answer arrives.
            ASSERT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"new-u"), 24);
        }
        // Both states are taken just before the old answer is delivered, so one set of checks
        // serves the two rows, whether the vdev is paused or not.
        const uint32_t ctrl = v->ctrl_flags & WLAN_VDEV_CTRL_WAL_PAUSED, paused = wlan_vdev_is_paused(v);
        const size_t cbs = g_cbs.size();
        g_events.clear();
        // Hands the kept response to the handler directly, on the thread that receives such
        // responses.
        wal_test::on_thread(
            kRt0, [&] { wal_tx_pause_rsp_handler(nullptr, late[0].payload.data(), (uint16_t)late[0].payload.size()); });
        EXPECT_EQ(g_cbs.size(), cbs) << "no waiter is called";
        EXPECT_EQ(wlan_vdev_is_paused(v), paused);
        EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_WAL_PAUSED, ctrl) << "the WAL's hold stays as it was";
        EXPECT_TRUE(g_events.empty()) << "no unpaused event";
        if (r.new_pause) {
            ASSERT_EQ(wal_complete(), 1u) << "the new vdev's own answer";
            EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
            // Exactly one more callback, that of "new-u": the old answer had not used up this
            // waiter.
            ASSERT_EQ(g_cbs.size(), cbs + 1);
            EXPECT_EQ(g_cbs.back().who, "new-u");
        }
        wlan_vdev_pause_release(v);
    }
}

/* A vdev deleted while it holds pauses (a stop's module 16, a pause still
 * pending with its waiter) gives them up: the next vdev of the slot pauses
 * from the unpaused state and hears its own completion. */
TEST_F(VdevPause, ADeletedVdevsPausesEndWithItSoTheNextVdevOfTheSlotPausesAfresh)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    /* A stop's pause, still waiting for the WAL, with its waiter. */
    ASSERT_EQ(_wlan_vdev_pause(v, 12000, 16, rec_cb, (void *)"gone"), 24);
    ASSERT_EQ(wal_pending(), 1u);
    const uint16_t seq = v->pause_seq;
    const uint32_t disarms = g_timer_disarms;
    // Drops all three at once: the module's bit, the waiter without calling it, and the timer,
    // which is disarmed.
    wlan_vdev_pause_release(v);
    EXPECT_EQ(v->pause_bitmap, 0u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    EXPECT_EQ(v->pause_waiters, nullptr);
    EXPECT_EQ(g_timer_disarms, disarms + 1);
    /* The WAL's late answer names the old pause: nothing is paused by it
     * and the waiter that went with the vdev is not called. */
    ASSERT_EQ(wal_complete(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    EXPECT_TRUE(g_cbs.empty());

    /* The slot's next vdev: its pause starts a WAL pause of its own. */
    ASSERT_EQ(_wlan_vdev_pause(v, 12000, 8, rec_cb, (void *)"new"), 24);
    // A request step and not a join or an already-paused step: the slot's next vdev starts from
    // the unpaused state.
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_PAUSE_REQ);
    // The number moves on across the release. If it started over, an answer to the earlier pause
    // could match the new one.
    EXPECT_NE(v->pause_seq, seq);
    ASSERT_EQ(wal_complete(), 1u);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].who, "new");
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    // A null vdev is accepted and the call does nothing that the test would notice.
    wlan_vdev_pause_release(nullptr);
}

TEST_F(VdevPause, MonitorPausesAtOnce)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_MONITOR);
    // A monitor vdev changes state inside the call: both directions return 0, call the waiter and
    // leave the timer unarmed.
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 8, rec_cb, (void *)"m"), 0);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    EXPECT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"m"), 0);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_TRUE(g_timer_arms.empty());
}

TEST_F(VdevPause, UnpauseOfUnpausedVdevIsDone)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    // With nothing paused the unpause counts as done: the waiter is called at once, and the
    // history gives both the reason and the outcome.
    EXPECT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u"), 0);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(hist_back().a, WLAN_PAUSE_HIST_NOTHING_PAUSED);
    EXPECT_EQ(hist_back().b, WLAN_PAUSE_HIST_UNPAUSE_DONE);
}

TEST_F(VdevPause, InconsistentPausedFlagIsRepaired)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    // The paused flag is set while no module holds the vdev, which contradicts itself. The pause
    // logs this, clears the flag and starts normally, so it returns 24 and not the 0 of a vdev
    // that is really paused.
    v->vdev_state |= WLAN_VDEV_STATE_PAUSED;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 8, nullptr, nullptr), 24);
    EXPECT_EQ(logs_since(seq, "VDEV_PAUSE_FAIL ifPaused set").size(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
}

TEST_F(VdevPause, QuietModuleKicksTid18AndUnpauseReleasesIt)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    // With this flag set on an access point, module 8's pause gives no TID 18 trigger and module
    // 17's does.
    wlan_vdev_set_coex_ap_pause_flag(v, 1);
    ASSERT_EQ(_wlan_vdev_pause(v, 1000, 8, nullptr, nullptr), 24);
    EXPECT_EQ(wal_vdev_tid18_trigger_count(0), 0u) << "coexistence AP flag set: only module 17 kicks";
    ASSERT_EQ(_wlan_vdev_pause(v, 1000, 17, nullptr, nullptr), 24);
    EXPECT_EQ(wal_vdev_tid18_trigger_count(0), 1u);
    ASSERT_EQ(_wlan_vdev_unpause(v, 8, nullptr, nullptr), 24);
    EXPECT_EQ(wal_vdev_tid18_trigger_count(0), 1u) << "module 17 still holds";
    // The last holder's unpause triggers once more, taking the count from 1 to 2, and clears the
    // flag. wal_complete() is not called in this test, so the triggers come with the calls and not
    // with the WAL's responses.
    ASSERT_EQ(_wlan_vdev_unpause(v, 17, nullptr, nullptr), 24);
    EXPECT_EQ(wal_vdev_tid18_trigger_count(0), 2u);
    EXPECT_EQ(v->pause_flags & WLAN_VDEV_PAUSE_F_TID18_KICK, 0u);
}

/* ---- stations ------------------------------------------------------------------------------------ */

TEST_F(VdevPause, StationPausesThroughPowerSaveOrWal)
{
    struct row {
        const char *name;
        uint32_t no_null, module, timeout;
        // Whether the pause is handed to power save; where it is not, it goes to the WAL and sets
        // WLAN_VDEV_CTRL_WAL_PAUSED.
        bool via_ps;
        uint32_t ps_timeout;
        int32_t ret;
    };
    // A connected station pauses through power save, and its timeout 0 is passed on as 1000. Null
    // frames not allowed, or module 28, send the pause to the WAL instead. In the last row neither
    // null frames nor time are given: the WAL is asked, but the call returns 0 at once.
    const row rows[] = {
        {"connected", 0, 8, 0, true, 1000, 24},
        {"connected with timeout", 0, 8, 7000, true, 7000, 24},
        {"no null to AP", 1, 8, 7000, false, 0, 24},
        {"module 28", 0, 28, 7000, false, 0, 24},
        {"no null, no timeout", 1, 8, 0, false, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlan_vdev *v = wlan_vdev_get(0);
        make(0, WLAN_IC_OPMODE_STA);
        // The rows leave their pauses unfinished, so the holders, the paused flag and the control
        // flags are cleared by hand; a leftover bit would turn the next pause into a join.
        v->pause_bitmap = 0;
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_PAUSED;
        v->ctrl_flags = 0;
        v->no_null_to_ap_bitmap = r.no_null;
        g_ps_pauses.clear();
        wal_vdev_tx_pause_asked_forget();
        EXPECT_EQ(_wlan_vdev_pause(v, r.timeout, r.module, nullptr, nullptr), r.ret);
        if (r.via_ps) {
            ASSERT_EQ(g_ps_pauses.size(), 1u);
            EXPECT_EQ(g_ps_pauses[0].timeout, r.ps_timeout);
            EXPECT_EQ(wal_vdev_tx_pause_asked_get()->pauses, 0u);
            EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_WAL_PAUSED, 0u);
        } else {
            EXPECT_TRUE(g_ps_pauses.empty());
            EXPECT_EQ(wal_vdev_tx_pause_asked_get()->pauses, 1u);
            EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_WAL_PAUSED, 0u);
        }
        wlan_vdev_event_handler_unregister(v, rec_evt, nullptr);
    }
}

TEST_F(VdevPause, StationWhoseLinkLeavesExtraTimePausesThroughWal)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    resmgr_vc_link link{};
    // This link flag alone moves a connected station's pause from power save to the WAL.
    link.link_flags = RESMGR_LINK_F_LEAVE_EXTRA;
    v->resmgr_link = &link;
    v->ctrl_flags |= WLAN_VDEV_CTRL_LEAKYAP_CTS2S;
    EXPECT_EQ(_wlan_vdev_pause(v, 3000, 8, nullptr, nullptr), 24);
    EXPECT_TRUE(g_ps_pauses.empty());
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->pauses, 1u);
    // With the leaky-AP flag set, a pause of 3000 us asks for a CTS-to-self of 8000 us, and the
    // start of the pause is noted.
    EXPECT_EQ(g_cts2s_dur, std::vector<uint32_t>{8000}) << "leaky AP: CTS-to-self covers the pause";
    EXPECT_NE(v->pause_start_us, 0u);
    // The link is a local of this test, so the vdev must let go of it before the function returns.
    v->resmgr_link = nullptr;
}

TEST_F(VdevPause, StationWithInactivePowerSaveIsPausedWithMinusOne)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    // Power save refuses the pause because it is not active. The vdev still ends up paused, and
    // the -1 reaches both the caller and the waiter: here -1 does not mean that the pause failed.
    g_ps_pause_ret = -1;
    EXPECT_EQ(_wlan_vdev_pause(v, 0, 8, rec_cb, (void *)"s"), -1);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].status, -1);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
}

TEST_F(VdevPause, StationPowerSaveUnpauseCompletes)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    ASSERT_EQ(_wlan_vdev_pause(v, 0, 6, rec_cb, (void *)"p6"), 24);
    // Plays the end of the power-save pause: status 0, then 1000 us until the null frame was sent
    // and 500 us of traffic received after it.
    wlan_vdev_ps_pause_complete(v, 0, 1000, 500);
    EXPECT_EQ(wlan_vdev_is_module6_paused(v), 1u);
    EXPECT_EQ(g_votes.back(), 3u) << "module 6 holds: stay awake";
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_PS_PAUSED);
    // The unpause has to clear this flag; it is set by hand to show that.
    v->offload_flags |= WLAN_VDEV_OFFLD_FORCE_UNPAUSE;
    EXPECT_EQ(_wlan_vdev_unpause(v, 6, rec_cb, (void *)"u6"), 24);
    EXPECT_EQ(g_ps_unpauses, std::vector<uint32_t>{6});
    EXPECT_EQ(v->offload_flags & WLAN_VDEV_OFFLD_FORCE_UNPAUSE, 0u);
    // The unpause is pending until this call; it releases the vdev, calls "u6" and brings event
    // 10.
    wlan_vdev_ps_unpause_complete(v, 0);
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[1].who, "u6");
    EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_PS_UNPAUSED);
    EXPECT_EQ(g_events, (std::vector<uint32_t>{8, 9, 10}));
}

TEST_F(VdevPause, LeakAbove6000DetectsLeakyAp)
{
    struct row {
        uint32_t leak, max_delay;
        bool leaky;
        uint32_t delay;
    };
    // The limit is exceeded, not reached: 6001 is leaky and 6000 is not. A leaky access point
    // gives a delay of 4000 us, cut to the vdev's own maximum, so a maximum of 3000 gives 3000.
    for (const row &r : {row{6001, 0xFFFFFFFFu, true, 4000}, row{6001, 3000, true, 3000}, row{6000, 0xFFFFFFFFu, false, 0}}) {
        SCOPED_TRACE(r.leak);
        wlan_vdev *v = wlan_vdev_get(0);
        make(0, WLAN_IC_OPMODE_STA);
        v->max_pause_delay_us = r.max_delay;
        // Each row starts as an unpaused vdev with no leak seen before. The averages are set again
        // too, because a completed pause moves them and the next row would be measured against
        // other values.
        v->pause_bitmap = 0;
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_PAUSED;
        v->ctrl_flags = 0;
        v->pause_delay_us = 0;
        v->consec_detect_leaky_ap_cnt = 0;
        v->avg_rx_leak_window = 6000;
        v->avg_data_null_tx_delay = 9000;
        g_links.clear();
        g_params.clear();
        g_events.clear();
        g_cbs.clear();
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_EQ(_wlan_vdev_pause(v, 0, 8, rec_cb, (void *)"s"), 24);
        wlan_vdev_ps_pause_complete(v, 0, 1000, r.leak);
        ASSERT_EQ(g_cbs.size(), 1u);
        EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
        EXPECT_EQ((v->ctrl_flags & WLAN_VDEV_CTRL_LEAKYAP_CTS2S) != 0, r.leaky);
        if (r.leaky) {
            EXPECT_EQ(v->pause_delay_us, r.delay);
            EXPECT_EQ(v->consec_detect_leaky_ap_cnt, 1u);
            // A leaky result posts two changes to the link: kind 1, then kind 4 with the new
            // delay. The same delay goes out as the second value of parameter 9.
            ASSERT_EQ(g_links.size(), 2u);
            EXPECT_EQ(g_links[0].kind, 1u);
            EXPECT_EQ(g_links[1].kind, 4u);
            EXPECT_EQ(g_links[1].value, r.delay);
            ASSERT_EQ(g_params.size(), 1u);
            EXPECT_EQ(g_params[0].param, 9u);
            EXPECT_EQ(g_params[0].v2, r.delay);
            // Event 26 tells of the leaky access point before event 9 reports the vdev as paused.
            EXPECT_EQ(g_events, (std::vector<uint32_t>{8, 26, 9}));
            auto l = logs_since(seq, "VDEV_MGR_VDEV_PAUSE_COMP: vdev_id = %d pause_status = LEAKY");
            ASSERT_EQ(l.size(), 1u);
            // Logged in this order: vdev id, null-frame delay, leak, new pause delay, and the
            // number of leaky results in a row.
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 1000, r.leak, r.delay, 1}));
            EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 0), 1u);
        } else {
            /* 6000 is not above the average either: a success. */
            EXPECT_EQ(g_links.back().kind, 16u);
            EXPECT_EQ(g_links.back().value, 0u);
            EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 0), 0u);
        }
        EXPECT_EQ(hist_back().step, WLAN_PAUSE_HIST_PS_PAUSED);
        wlan_vdev_event_handler_unregister(v, rec_evt, nullptr);
    }
}

TEST_F(VdevPause, LeakDetectionOffWhenNullLeakyPauseSetOrSubmode2)
{
    // Two ways to turn the detection off, tried with a leak of 7000 us that would otherwise count
    // as leaky: the null-frame setting in the first round, sub-mode 2 in the second.
    for (int c = 0; c < 2; c++) {
        wlan_vdev *v = wlan_vdev_get(0);
        make(0, WLAN_IC_OPMODE_STA);
        v->pause_bitmap = 0;
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_PAUSED;
        v->ctrl_flags = 0;
        if (c == 0)
            wlan_vdev_set_null_leaky_ap_pause(v, 1, WLAN_NULL_LEAKY_REQ_HOST);
        else
            v->sub_opmode = 2;
        ASSERT_EQ(_wlan_vdev_pause(v, 0, 8, nullptr, nullptr), 24);
        wlan_vdev_ps_pause_complete(v, 0, 1000, 7000);
        EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_LEAKYAP_CTS2S, 0u) << c;
        // Both settings are undone so that the second round tests the sub-mode alone.
        v->sub_opmode = 0;
        v->enable_null_leaky_ap_pause = 0;
        wlan_vdev_event_handler_unregister(v, rec_evt, nullptr);
    }
}

TEST_F(VdevPause, PowerSaveFailureRaisesAveragesAndUpdatesDelay)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    v->avg_data_null_tx_delay = 3000;
    v->avg_rx_leak_window = 1000;
    // The delay the pause is measured against: 4000 for the null frame, 3000 of leak and 2000 on
    // top make 9000, more than 6000, so this counts as a failure although the status passed is 0.
    v->pause_delay_us = 6000;
    ASSERT_EQ(_wlan_vdev_pause(v, 0, 8, nullptr, nullptr), 24);
    wlan_vdev_ps_pause_complete(v, 0, 4000, 3000);
    /* leak 3000 > 1000: 5000; delay 4000 > 3000 and maximum unlimited: 6000. */
    EXPECT_EQ(v->avg_rx_leak_window, 5000u);
    EXPECT_EQ(v->avg_data_null_tx_delay, 6000u);
    /* min(max(min(5000 + 2000 + 6000, 12000), 4000), max) */
    EXPECT_EQ(v->pause_delay_us, 12000u);
    ASSERT_EQ(g_links.size(), 2u);
    EXPECT_EQ(g_links[0].kind, 16u);
    EXPECT_EQ(g_links[0].value, 16u) << "4000 + 3000 + 2000 > 6000";
    EXPECT_EQ(g_links[1].kind, 4u);
    // The two values posted, 7000 and 5000, add up to the new delay of 12000.
    EXPECT_EQ(g_params.back().v1, 7000u);
    EXPECT_EQ(g_params.back().v2, 5000u);
    EXPECT_EQ(wlan_vdev_max_sta_pause_delay(dev_), 12000u);
}

TEST_F(VdevPause, PowerSaveSuccessMovesAveragesBySixteenth)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    // A success moves each average down by a sixteenth of its distance to the measurement: (9000 -
    // 1000) / 16 = 500 and (6000 - 2000) / 16 = 250.
    v->avg_data_null_tx_delay = 9000;
    v->avg_rx_leak_window = 6000;
    ASSERT_EQ(_wlan_vdev_pause(v, 0, 8, nullptr, nullptr), 24);
    wlan_vdev_ps_pause_complete(v, 0, 1000, 2000);
    EXPECT_EQ(v->avg_data_null_tx_delay, 9000u - 500u);
    EXPECT_EQ(v->avg_rx_leak_window, 6000u - 250u);
    EXPECT_EQ(v->consec_pause_ok, 1u);
}

/* ---- queries and settings ------------------------------------------------------------------------ */

TEST_F(VdevPause, PauseDuration)
{
    wlan_vdev *sta = make(0, WLAN_IC_OPMODE_STA);
    wlan_vdev *ap = make(1, WLAN_IC_OPMODE_AP, 5180);
    // On another channel than the access point, so pairing the two adds no pause time. The station
    // on 5180 shares the channel, and pairing it gives the access point that station's 12000.
    wlan_vdev *other = make(2, WLAN_IC_OPMODE_STA, 2412);
    EXPECT_EQ(wlan_vdev_pause_duration_us(sta), 12000u);
    EXPECT_EQ(wlan_vdev_pause_duration_us(ap), 0u);
    ap->paired_vdev[1] = other;
    EXPECT_EQ(wlan_vdev_pause_duration_us(ap), 0u);
    ap->paired_vdev[0] = sta;
    EXPECT_EQ(wlan_vdev_pause_duration_us(ap), 12000u);
    EXPECT_EQ(wlan_vdev_pause_duration_us(nullptr), 0u);
}

TEST_F(VdevPause, Cts2sOnMacAndMaxDelay)
{
    wlan_vdev *a = make(0, WLAN_IC_OPMODE_STA);
    wlan_vdev *b = make(1, WLAN_IC_OPMODE_STA);
    // With two pdevs a vdev counts for its own MAC only: the flag on a vdev of MAC 1 is not seen
    // for MAC 0. With a count of one, the MAC number is ignored.
    dev_->pdev_count = 2;
    a->mac_id = 1;
    EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 1), 0u);
    a->ctrl_flags |= WLAN_VDEV_CTRL_LEAKYAP_CTS2S;
    EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 1), 1u);
    EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 0), 0u);
    dev_->pdev_count = 1;
    EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 0), 1u) << "single MAC: any vdev counts";
    a->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    EXPECT_EQ(wlan_vdev_any_cts2s_on_mac(dev_, 0), 0u);

    a->pause_delay_us = 5000;
    b->pause_delay_us = 20000;
    // The largest delay is 20000 but the answer is capped at 12000. Once that vdev is free it is
    // skipped and 5000 is left, although the remaining station is no longer up.
    EXPECT_EQ(wlan_vdev_max_sta_pause_delay(dev_), 12000u);
    b->vdev_state |= WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wlan_vdev_max_sta_pause_delay(dev_), 5000u);
}

TEST_F(VdevPause, NullLeakyApPauseRequesters)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    struct row {
        uint32_t enable, requester, want;
    };
    // The rows build on each other. Requester 4 sets 0x2 and requester 1 adds 0x8; requester 2
    // changes nothing in 0xA. Clearing for 4 leaves 0x8, and clearing for 1 leaves 0 even though 2
    // had asked as well.
    for (const row &r : {row{1, 4, 0x2}, row{1, 1, 0xA}, row{1, 2, 0xA}, row{0, 4, 0x8}, row{0, 1, 0x0}})
    {
        wlan_vdev_set_null_leaky_ap_pause(v, r.enable, r.requester);
        EXPECT_EQ(v->enable_null_leaky_ap_pause, r.want) << r.requester;
    }
    // The vdev is put into the leaky state first, because enabling the null-frame pause has to end
    // it: the flag and the count go, the delay rises to the vdev's maximum of 10000, and event 26
    // announces the change.
    v->ctrl_flags |= WLAN_VDEV_CTRL_LEAKYAP_CTS2S;
    v->consec_detect_leaky_ap_cnt = 3;
    v->max_pause_delay_us = 10000;
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_set_null_leaky_ap_pause(v, 1, WLAN_NULL_LEAKY_REQ_COEX);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_LEAKYAP_CTS2S, 0u);
    EXPECT_EQ(v->consec_detect_leaky_ap_cnt, 0u);
    EXPECT_EQ(v->pause_delay_us, 10000u);
    EXPECT_EQ(g_ocm, std::vector<uint32_t>{0});
    EXPECT_EQ(g_params.back().v1, 6000u);
    EXPECT_EQ(g_events.back(), 26u);
    auto l = logs_since(seq, "Disable leaky AP CTS2S");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 10000}));
}

TEST_F(VdevPause, CoexApFlagOnlyOnAp)
{
    wlan_vdev *sta = make(0, WLAN_IC_OPMODE_STA);
    wlan_vdev *ap = make(1, WLAN_IC_OPMODE_AP);
    // Setting the flag on a station is ignored without an error, so the caller has to know the
    // mode if it matters.
    wlan_vdev_set_coex_ap_pause_flag(sta, 1);
    wlan_vdev_set_coex_ap_pause_flag(ap, 1);
    EXPECT_EQ(sta->ctrl_flags & WLAN_VDEV_CTRL_COEX_AP_PAUSE, 0u);
    EXPECT_NE(ap->ctrl_flags & WLAN_VDEV_CTRL_COEX_AP_PAUSE, 0u);
    wlan_vdev_set_coex_ap_pause_flag(ap, 0);
    EXPECT_EQ(ap->ctrl_flags & WLAN_VDEV_CTRL_COEX_AP_PAUSE, 0u);
}

/* ---- the module-to-bit map ------------------------------------------------------------------------ */

TEST_F(VdevPause, ModuleBitsFollowPlatformMap)
{
    // Modules 6, 8 and 87 have fixed places in the map. Module 40 has none and gets the next free
    // index when first asked for, then keeps it; the number 20 holds because prepare() reset the
    // map.
    EXPECT_EQ(wlan_module_id_to_bit(6), 0u);
    EXPECT_EQ(wlan_module_id_to_bit(8), 1u);
    EXPECT_EQ(wlan_module_id_to_bit(87), 14u);
    EXPECT_EQ(wlan_module_id_to_bit(40), 20u) << "first new module takes the next free index";
    EXPECT_EQ(wlan_module_id_to_bit(40), 20u);
    EXPECT_EQ(wlan_module_id_to_bit(151), WLAN_MODULE_BIT_NONE);
    // A module without a bit has an empty mask, so using the mask touches no other module's pause.
    EXPECT_EQ(wlan_module_id_to_mask(151), 0u);
}

TEST_F(VdevPause, ModuleIndexBeyond31IsRefused)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    /* New modules take the next free indexes until one lands on 32. */
    uint32_t m = 40;
    uint32_t last_fit = 0;
    // Asking for an index also assigns one, so the loop itself fills the map. It stops at the
    // first module beyond index 31, and last_fit is then the holder of the last usable bit.
    for (; m <= 150; m++) {
        if (plat_module_idx_get(m) >= 32)
            break;
        last_fit = m;
    }
    ASSERT_LE(m, 150u);
    EXPECT_EQ(plat_module_idx_get(m), 32u);
    // The pause bitmap has 32 bits, so index 32 has no place in it. The module number itself is
    // below the limit of 150, which makes this a second reason to refuse a pause.
    EXPECT_EQ(wlan_module_id_to_bit(m), WLAN_MODULE_BIT_NONE);
    EXPECT_EQ(wlan_module_id_to_bit(last_fit), 31u);
    // Refused like a number above 150: -1 for both calls, no bit set and no callback.
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, m, rec_cb, (void *)"x"), -1);
    EXPECT_EQ(_wlan_vdev_unpause(v, m, rec_cb, (void *)"x"), -1);
    EXPECT_EQ(v->pause_bitmap, 0u);
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, last_fit, nullptr, nullptr), 24);
    // Index 31 is still good and uses the top bit of the bitmap.
    EXPECT_EQ(v->pause_bitmap, 1u << 31);
}

/* ---- waiters -------------------------------------------------------------------------------------- */

TEST_F(VdevPause, WaiterPoolExhaustedCallsBackWithMinusOne)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    std::vector<void *> held;
    // Takes entries until the pool returns null, so that no waiter can be stored from here on.
    while (void *e = _pool_alloc(wlan_vdev_aux_pool()))
        held.push_back(e);
    ASSERT_FALSE(held.empty());
    // The pause starts although its waiter cannot be queued. The waiter is told at once with -1,
    // which means that it will not hear of the completion, not that the pause failed.
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 8, rec_cb, (void *)"p8"), 24);
    ASSERT_EQ(g_cbs.size(), 1u) << "the waiter is not dropped";
    EXPECT_EQ(g_cbs[0].status, -1);
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 16, rec_cb, (void *)"p16"), 24);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[1].status, -1);
    /* The pause itself goes on. */
    ASSERT_EQ(wal_complete(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    // An unpause treats its waiter the same way; module 16 still holds, so the call returns 24.
    EXPECT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u8"), 24);
    ASSERT_EQ(g_cbs.size(), 3u);
    EXPECT_EQ(g_cbs[2].status, -1);
    EXPECT_EQ(g_cbs.size(), 3u);
    // The entries were taken from a pool shared with the vdev code, so they go back before the
    // test ends.
    for (void *e : held)
        pool_mgr_free_to_pool(wlan_vdev_aux_pool(), e);
}

TEST_F(VdevPause, RepausedModuleReplacesItsUnpauseWaiter)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_EQ(_wlan_vdev_pause(v, 1000, 8, nullptr, nullptr), 24);
    ASSERT_EQ(_wlan_vdev_pause(v, 1000, 16, nullptr, nullptr), 24);
    ASSERT_EQ(wal_complete(), 1u);
    // Module 16 still holds the vdev, so this waiter stays queued and has not been called when
    // module 8 changes its mind.
    ASSERT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u8"), 24);
    /* Module 8 pauses again: its unpause waiter goes, the pause is immediate. */
    EXPECT_EQ(_wlan_vdev_pause(v, 1000, 8, rec_cb, (void *)"p8"), 0);
    ASSERT_EQ(_wlan_vdev_unpause(v, 16, nullptr, nullptr), 24);
    ASSERT_EQ(_wlan_vdev_unpause(v, 8, nullptr, nullptr), 24);
    // Module 8 holds again until its own second unpause, so one WAL unpause follows after both
    // have let go. "u8" is never called: its unpause was overtaken by the new pause.
    ASSERT_EQ(wal_complete(), 1u);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].who, "p8");
}

TEST_F(VdevPause, WalPausedStationReleasesWalAtUnpause)
{
    wlan_vdev *v = make(0, WLAN_IC_OPMODE_STA);
    // Without null frames the station's pause goes to the WAL, so its unpause has to go there too
    // and not to power save.
    v->no_null_to_ap_bitmap = 1;
    ASSERT_EQ(_wlan_vdev_pause(v, 5000, 8, nullptr, nullptr), 24);
    ASSERT_EQ(wal_complete(), 1u);
    EXPECT_EQ(wlan_vdev_is_paused(v), 1u);
    EXPECT_EQ(_wlan_vdev_unpause(v, 8, rec_cb, (void *)"u"), 24);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->unpauses, 1u) << "the WAL queues are released";
    EXPECT_TRUE(g_ps_unpauses.empty());
    EXPECT_EQ(wal_pending(), 1u);
    ASSERT_EQ(wal_complete(), 1u);
    // Checks the WAL's own state besides the vdev's: the two could differ if just the vdev's flags
    // were cleared.
    EXPECT_EQ(wal_[0].block_module_bitmap, 0u) << "the WAL released the vdev";
    EXPECT_EQ(wlan_vdev_is_paused(v), 0u);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_WAL_PAUSED, 0u);
    ASSERT_EQ(g_cbs.size(), 1u);
}

/* ---- history ---------------------------------------------------------------------------------------- */

TEST_F(VdevPause, HistoryRecordsGoldenBytes)
{
    wlan_vdev *v = make(3, WLAN_IC_OPMODE_AP);
    ASSERT_EQ(_wlan_vdev_pause(v, 0x1234, 16, nullptr, nullptr), 24);
    const wlan_vdev_pause_hist_rec &r = hist_back();
    // A record is 16 bytes. The first four are the time, which differs from run to run, so they
    // are compared with the field and the other twelve with fixed bytes.
    uint8_t b[16];
    memcpy(b, &r, sizeof(b));
    uint32_t ts;
    memcpy(&ts, b, 4);
    EXPECT_EQ(ts, r.ts);
    /* bitmap 1 << 5 (module 16), step 1, vdev 3, not paused, module 16,
     * a = timeout, b = sequence 1. */
    const uint8_t want[12] = {0x20, 0, 0, 0, 1, 3, 0x00, 16, 0x34, 0x12, 0x01, 0x00};
    EXPECT_EQ(0, memcmp(b + 4, want, sizeof(want)));

    ASSERT_EQ(wal_complete(), 1u);
    // Read through a new call, since r still refers to the record of the first step. The new one
    // has step 3, the paused state, module 0 because no single module caused it, and 1 in both
    // values.
    memcpy(b, &hist_back(), sizeof(b));
    const uint8_t want3[12] = {0x20, 0, 0, 0, 3, 3, 0x01, 0, 0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(0, memcmp(b + 4, want3, sizeof(want3)));

    /* IBSS pauses through the WAL: state bit 4. */
    wlan_vdev *ib = make(2, WLAN_IC_OPMODE_IBSS);
    ASSERT_EQ(_wlan_vdev_pause(ib, 100, 8, nullptr, nullptr), 24);
    memcpy(b, &hist_back(), sizeof(b));
    // Module 8 has bit 1, hence bitmap 0x02. Step 1 and vdev 2 follow, then state 0x10, module 8,
    // the timeout 100 and sequence number 1.
    const uint8_t want_ib[12] = {0x02, 0, 0, 0, 1, 2, 0x10, 8, 100, 0, 1, 0};
    EXPECT_EQ(0, memcmp(b + 4, want_ib, sizeof(want_ib)));
}

TEST_F(VdevPause, HistoryCarriesEveryStepCodeAndWraps)
{
    wlan_vdev *ap = make(0, WLAN_IC_OPMODE_AP);
    wlan_vdev *sta = make(1, WLAN_IC_OPMODE_STA);
    // Records are counted from here, so the checks do not depend on where the index stood at the
    // start.
    const uint32_t start = wlan_vdev_pause_hist_get()->idx;
    _wlan_vdev_pause(ap, 1000, 8, nullptr, nullptr);                   /* 1 */
    _wlan_vdev_pause(ap, 1000, 16, nullptr, nullptr);                  /* 9 */
    wal_complete();                                                    /* 3 */
    // Called after the pause has already completed; the timer still leaves its record.
    wlan_vdev_pause_timer_handler(&ap->pause_timer, (uint32_t)(uintptr_t)ap); /* 2 */
    _wlan_vdev_pause(ap, 1000, 17, nullptr, nullptr);                  /* 8 */
    _wlan_vdev_unpause(ap, 8, nullptr, nullptr);                       /* 5 */
    _wlan_vdev_unpause(ap, 16, nullptr, nullptr);                      /* 5 */
    _wlan_vdev_unpause(ap, 17, nullptr, nullptr);                      /* 5 */
    wal_complete();                                                    /* 7 */
    _wlan_vdev_pause(sta, 0, 8, nullptr, nullptr);                     /* 1 */
    wlan_vdev_ps_pause_complete(sta, 0, 100, 100);                     /* 4 */
    _wlan_vdev_unpause(sta, 8, nullptr, nullptr);                      /* 5 */
    wlan_vdev_ps_unpause_complete(sta, 0);                             /* 6 */
    const uint8_t want[] = {1, 9, 3, 2, 8, 5, 5, 5, 7, 1, 4, 5, 6};
    const wlan_vdev_pause_hist *h = wlan_vdev_pause_hist_get();
    // The ring's length is added before the subtraction so that the difference would also hold
    // across a wrap. Thirteen records are expected.
    ASSERT_EQ((h->idx + WLAN_VDEV_PAUSE_HIST_LEN - start) % WLAN_VDEV_PAUSE_HIST_LEN, sizeof(want));
    for (uint32_t i = 0; i < sizeof(want); i++)
        EXPECT_EQ(h->rec[(start + i) % WLAN_VDEV_PAUSE_HIST_LEN].step, want[i]) << i;
    // Slot 5 is module 8's unpause, with two modules still holding; slot 7 is module 17's, the
    // last holder, which asks the WAL.
    EXPECT_EQ(h->rec[start + 5].a, WLAN_PAUSE_HIST_OTHERS_HOLD);
    EXPECT_EQ(h->rec[start + 7].a, WLAN_PAUSE_HIST_UNPAUSE_DONE);

    /* 64 slots: the index wraps after 63. */
    for (int i = 0; i < 64; i++)
        _wlan_vdev_unpause(ap, 8, nullptr, nullptr);
    // Each of the 64 unpauses of an unpaused vdev writes one record, a full turn of the ring, so
    // the index is back where the thirteen steps had left it.
    EXPECT_EQ(h->idx, (start + sizeof(want)) % 64);
    EXPECT_EQ(sizeof(h->rec), 64u * 16u);
}

}  // namespace
