/*
 * Station power save of a connected station vdev over WAL pdev and vdev
 * records: the state machine's null-frame handshakes (the test holds each
 * null frame's completion and chooses its status), the inactivity check on
 * the virtual clock, the vote, the host's commands (built by the host peer,
 * parsed by the image's WMI parser), scheduled power management with its
 * event, the other modules' pause and unpause, the TIM and the handle's
 * life.  The test thread is "WLAN RT0" with its timers on a virtual clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_powersave.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_evt_vdev_rig.h"
#include "tests/support/wal_rx_data_record.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_powersave_sta_testing.h"
#include "wal/wal_ps_msg.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_tx_peer_ps_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_testing.h"
#include "wlan/scan/wlan_scan_types.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"

namespace {

using namespace wlan_test;

// Drives one station's power-save state machine with fakes behind it, so a test sees each null
// frame and PS-Poll the machine asks for and decides what becomes of it. Vdev events, host
// commands and WAL events go in through the fixture's helpers; the machine calls the fakes, which
// record the request in globals or answer from them. Nothing answers by itself: the test hands a
// null frame's context back with a status, posts a receive event, or moves the virtual clock to
// let a timer expire. The globals outlive a test, so the fixture resets them before it attaches
// the station's handle.
struct null_call {
    uint32_t ac;
    uint32_t pm;
    void *ctx;
};
std::vector<null_call> g_nulls;
std::vector<uint32_t> g_polls;
// Answer of fake_null, negative for a refused send. The call is recorded before the answer is
// given, so a refused null frame still adds an entry to g_nulls.
int32_t g_null_ret;
// g_null_buf starts at 1 because 0 means that no buffer is free for a null frame, which keeps the
// inactivity check from sending one. For the other three, 0 is the quiet value.
uint32_t g_blocked, g_queued, g_mac_queued, g_null_buf = 1;

// Keeps only what a test needs to finish the send later. The completion function is ignored: tests
// call wlan_ps_sta_null_cmpl themselves with the recorded context, so a null frame stays
// outstanding for as long as the test likes.
int32_t fake_null(wlan_ps_sta_handle *, uint32_t ac, uint32_t pm, wlan_ps_sta_cmpl_fn, void *ctx)
{
    g_nulls.push_back({ac, pm, ctx});
    return g_null_ret;
}
// Records the poll and reports success, with no answer to follow. A test ends the exchange by
// posting a receive event, or by advancing the clock past the wake window.
int32_t fake_poll(wlan_ps_sta_handle *, uint32_t kind)
{
    g_polls.push_back(kind);
    return 0;
}
uint32_t fake_blocked(wlan_ps_sta_handle *) { return g_blocked; }
uint32_t fake_queued(wlan_ps_sta_handle *) { return g_queued; }
uint32_t fake_mac_queued(wlan_ps_sta_handle *) { return g_mac_queued; }
uint32_t fake_buf(wlan_ps_sta_handle *) { return g_null_buf; }
// Reads the clock that the timers run on, so times the machine stamps and the expiries a test
// reads with due() can be compared directly, in microseconds.
uint64_t fake_now(void) { return virtual_rt0::now_us(); }
// Signed, so that the BSS can also lag. For -500000 the conversion to 64 unsigned bits wraps and
// the addition wraps back: at 1000000 fake_tsf gives 500000.
int64_t g_bss_tsf_ahead;
uint64_t g_ac_last;
uint32_t g_ac_queued, g_peer_state, g_tx_activity;
// A non-zero bss asks for the access point's TSF, which is the vdev's shifted by g_bss_tsf_ahead;
// zero asks for the vdev's own, which is plain virtual time.
uint64_t fake_tsf(wlan_ps_sta_handle *, uint32_t bss)
{
    return virtual_rt0::now_us() + (bss ? (uint64_t)g_bss_tsf_ahead : 0u);
}
// The category is ignored, so one value stands for the last traffic on all of them; fake_ac_queued
// does the same for queued frames.
uint64_t fake_ac_last(wlan_ps_sta_handle *, uint32_t) { return g_ac_last; }
uint32_t fake_ac_queued(wlan_ps_sta_handle *, uint32_t) { return g_ac_queued; }
uint32_t fake_peer_state(wlan_ps_sta_handle *) { return g_peer_state; }
uint32_t fake_tx_activity(wlan_ps_sta_handle *) { return g_tx_activity; }
// Filled by position, so the order must follow the members of wlan_ps_sta_ops. Several entries
// share one signature, and swapping two of those would compile without a word and feed the machine
// the wrong answer.
const wlan_ps_sta_ops k_ops = {fake_null,
                               fake_poll,
                               fake_blocked,
                               fake_queued,
                               fake_mac_queued,
                               fake_buf,
                               fake_now,
                               fake_tsf,
                               fake_ac_last,
                               fake_ac_queued,
                               fake_peer_state,
                               fake_tx_activity};
/* The owner's PS-poll sequences, by outcome. */
std::vector<uint32_t> g_seq_outcomes;
// Not part of k_ops: a test that wants the outcomes stores this in the handle's owner record after
// the attach. Outcomes are kept in the order the sequences finish.
void fake_seq_done(void *, const wlan_ps_sta_pspoll_seq *, uint32_t outcome) { g_seq_outcomes.push_back(outcome); }
/* WAL peer parameters the handle set. */
std::vector<std::pair<uint32_t, uint32_t>> g_wal_params;
// Installed only by the data-pause test, through the peer layer's table of operations. The pairs
// keep call order, so a pause followed by a resume can be told from the reverse.
void fake_wal_set_param(wal_peer *, uint32_t id, uint32_t value) { g_wal_params.push_back({id, value}); }

// Holds one station vdev and its current handle. A test that detaches must attach again and store
// the result in h_, because state(), due() and vdev_event() all work through h_, and TearDown
// detaches v_ once more.
class StaPs : public WlanDevTest<4> {
protected:
    wal_pdev wp_{};
    wlan_pm_arbiter arb_{};
    virtual_rt0::Thread rt_;
    wlan_peer peer_{};
    wlan_bss_info bss_{};
    wlan_vdev *v_ = nullptr;
    wlan_ps_sta_handle *h_ = nullptr;

    // The order matters: the thread's timer list, the fakes and the arbiter are in place before
    // the attach, so that nothing the handle does from then on meets a missing neighbour.
    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        ASSERT_TRUE(rt_.enter());
        // Starting at one second leaves room to subtract. Tests place earlier traffic up to 250000
        // us back, or a BSS TSF 500000 us behind, without passing below zero.
        virtual_rt0::now_us() = 1000000;
        wlan_ps_sta_reset();
        wlan_ps_sta_ops_set(&k_ops);
        g_nulls.clear();
        g_polls.clear();
        g_null_ret = 0;
        g_blocked = g_queued = g_mac_queued = 0;
        g_null_buf = 1;
        g_bss_tsf_ahead = 0;
        g_ac_last = 0;
        g_ac_queued = g_tx_activity = 0;
        g_peer_state = 1;
        g_seq_outcomes.clear();
        g_wal_params.clear();
        mac0_arb_on(&wp_, &arb_);
        v_ = station(1);
        h_ = wlan_ps_sta_vdev_attach(v_);
        ASSERT_NE(h_, nullptr);
    }
    // Undoes SetUp with the handle first: the detach stops timers and withdraws the vote, which
    // needs the timer list and the arbiter to be still there. The fakes go after the handle that
    // calls them.
    void TearDown() override
    {
        wlan_ps_sta_vdev_detach(v_);
        wlan_ps_sta_reset();
        wlan_ps_sta_ops_set(nullptr);
        mac0_arb_off();
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    // Gives the vdev the fixture's single peer_ and bss_, so it suits one station only; a second
    // call would move both records to the later vdev. SetUp passes id 1, which is why the host
    // commands in the tests name vdev 1. The 5180 MHz channel is a default that the scheduled
    // power management test replaces.
    wlan_vdev *station(uint32_t id)
    {
        wlan_vdev *v = up_station(id, &wp_);
        bss_.chan_mhz = 5180;
        v->bss_info = &bss_;
        peer_.vdev = v;
        peer_.aid = 1;
        peer_.mac[0] = 0x02;
        peer_.mac[5] = 0x01;
        v->bss_peer = &peer_;
        return v;
    }
    // Calls the handler directly with h_ rather than raising the event on the vdev, so no other
    // listener hears it and the handler has finished when this returns.
    void vdev_event(uint32_t code, const void *data = nullptr)
    {
        wlan_vdev_event ev{};
        ev.code = code;
        ev.data = (uintptr_t)data;
        wlan_ps_sta_vdev_event_handler(v_, &ev, h_);
    }
    /* Connected with an authorised BSS peer. */
    void connect()
    {
        // The flag has to be set before the UP event. An UP without it leaves the station
        // unauthorised, with the health timer armed to ask for the peer's state later.
        peer_.peer_flags |= WLAN_PEER_F_AUTH;
        vdev_event(WLAN_VDEV_EVT_UP);
    }
    uint8_t state() const { return wlan_ps_sta_sm_state(h_); }
    // Completes the newest null frame. The entry stays in g_nulls, so a second call without a
    // resend in between would hand in the same context again. The ASSERT leaves only this helper,
    // not the test that called it.
    void complete(uint32_t status)
    {
        ASSERT_FALSE(g_nulls.empty());
        wlan_ps_sta_null_cmpl(g_nulls.back().ctx, status);
    }
    /* Connected, power save allowed, no inactivity time: the station is in
     * PS_STA_STATE_SLEEP after one acknowledged null frame. */
    void to_sleep()
    {
        // The inactivity time is set to 0 before power save is allowed. With time left to wait,
        // the request would lead to PS_STA_STATE_ACTIVE and a timer instead of straight to the
        // sleep handshake. g_nulls is emptied at the end, so a caller counts from zero the null
        // frames sent after falling asleep.
        connect();
        wlan_ps_sta_host_param(h_, 3, 0);
        wlan_ps_sta_bmps_request(h_, 0, 1);
        ASSERT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
        complete(0);
        ASSERT_EQ(state(), PS_STA_STATE_SLEEP);
        g_nulls.clear();
    }
    // Walks the thread's list and compares addresses, so it answers for the current handle's timer
    // only. UINT64_MAX means the timer is not armed; check for that before passing the result to
    // advance_to. The list can end in a null pointer or in CMNOS_TIMER_NOT_LISTED, and the second
    // must not be dereferenced.
    uint64_t due(uint32_t t) const
    {
        for (const cmnos_timer *x = rt_.blk.timers.head; x != nullptr && x != CMNOS_TIMER_NOT_LISTED; x = x->next)
            if (x == &h_->timers[t])
                return x->expiry;
        return UINT64_MAX;
    }
    // Takes an absolute time, not a distance. The clock is moved before the timers run, so a
    // handler that arms its timer again counts from t.
    void advance_to(uint64_t t)
    {
        virtual_rt0::now_us() = t;
        rt_.run();
    }
    /* The state changes logged since mark, as "old->new". */
    static std::vector<std::string> changes_since(uint32_t mark)
    {
        // Other state machines log their changes with the same format, so records are kept only
        // when the top byte of the third argument is this machine's module number. States come out
        // in decimal although the format prints hex: PS_STA_STATE_WAKE_PENDING_ALT reads "12", not
        // "c".
        std::vector<std::string> out;
        for (const log_rec &r : logs_since(mark, "[SM:ChgSta] CurS:%x->NxtS:%x"))
            if ((r.args[2] >> 24) == PS_STA_SM_MODULE)
                out.push_back(std::to_string(r.args[0]) + "->" + std::to_string(r.args[1]));
        return out;
    }
    /* A host command built by the host peer, parsed by the image's parser
     * and handed to its handler; false when the parser refuses it. */
    static bool host_cmd(uint32_t id, std::vector<uint8_t> msg)
    {
        constexpr uint32_t kRoom = 512;
        // The length is taken before the buffer grows. A command of n bytes is parsed with length
        // n in a buffer of n + 512 bytes, and the handler is given n too, so the zeroed room never
        // counts as part of the message.
        const uint32_t len = (uint32_t)msg.size();
        msg.resize(msg.size() + kRoom, 0);
        wmi_parsed_ent *ents = nullptr;
        if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) != 0 || ents == nullptr)
            return false;
        switch (id) {
        case WMI_STA_POWERSAVE_MODE_CMDID: wlan_ps_sta_mode_cmd(nullptr, id, ents, len); break;
        case WMI_STA_POWERSAVE_PARAM_CMDID: wlan_ps_sta_param_cmd(nullptr, id, ents, len); break;
        case WMI_STA_UAPSD_AUTO_TRIG_CMDID: wlan_ps_sta_uapsd_auto_trig_cmd(nullptr, id, ents, len); break;
        case WMI_VDEV_PAUSE_CMDID: wlan_ps_wmi_vdev_pause_handler(nullptr, id, ents, len); break;
        default: return false;
        }
        return true;
    }
};

/* ---- null-frame handshakes ----------------------------------------------------------------- */

TEST_F(StaPs, HostCommandsTakeTheStationToSleepAndBackWithOneNullEach)
{
    // The inactivity time goes first, then the mode, so that allowing power save starts the
    // handshake at once and the logged path shows no stop in the active state.
    connect();
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);
    EXPECT_EQ(h_->vote, 3u) << "authorised and not allowed to sleep: awake";
    const uint32_t mark = wlan_log_mem_written();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 3, 0)));
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(1, 1)));
    ASSERT_EQ(g_nulls.size(), 1u);
    EXPECT_EQ(g_nulls[0].ac, 3u);
    EXPECT_EQ(g_nulls[0].pm, 1u);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
    // The awake vote is already withdrawn while the null frame is outstanding; it does not wait
    // for the acknowledgement.
    EXPECT_EQ(h_->vote, 0u);
    complete(0);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    // WAL_PS_STA_F_IN_PS follows the completed handshake: set once the station sleeps, and cleared
    // again after the null frame without power management has been completed.
    EXPECT_NE(h_->wal_ctx->flags & WAL_PS_STA_F_IN_PS, 0u);
    // 0 is PS_STA_STATE_EVAL, 3 PS_STA_STATE_SLEEP_PENDING and 5 PS_STA_STATE_SLEEP. Comparing the
    // whole list also rules out a detour through any other state.
    EXPECT_EQ(changes_since(mark), (std::vector<std::string>{"0->3", "3->5"}));

    const uint32_t mark2 = wlan_log_mem_written();
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(1, 0)));
    ASSERT_EQ(g_nulls.size(), 2u);
    EXPECT_EQ(g_nulls[1].pm, 0u);
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING_ALT);
    complete(0);
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);
    EXPECT_EQ(h_->wal_ctx->flags & WAL_PS_STA_F_IN_PS, 0u);
    EXPECT_EQ(changes_since(mark2), (std::vector<std::string>{"5->12", "12->0"}));
}

// Statuses 0, 1 and 3 end a handshake into sleep as a success, while 2 and 5 lead to a resend.
// After the retry limit the outcome is PS_STA_NULL_FAILED, yet a station on its way out of sleep
// still reaches PS_STA_STATE_EVAL: a lost null frame does not hold it in power save.
TEST_F(StaPs, NullOutcomesByCompletionStatus)
{
    struct row {
        bool to_sleep; /* the handshake into sleep, else out of it */
        std::vector<uint32_t> statuses;
        uint8_t final_state;
        uint32_t outcome;
    };
    const row rows[] = {
        {true, {0}, PS_STA_STATE_SLEEP, PS_STA_NULL_OK},
        {true, {1}, PS_STA_STATE_SLEEP, PS_STA_NULL_OK},
        {true, {3}, PS_STA_STATE_SLEEP, PS_STA_NULL_OK},
        {true, {2, 0}, PS_STA_STATE_SLEEP, PS_STA_NULL_OK},
        {false, {0}, PS_STA_STATE_EVAL, PS_STA_NULL_OK},
        {false, {5, 5, 0}, PS_STA_STATE_EVAL, PS_STA_NULL_OK},
        /* Three resends (the retry limit), then failed. */
        {false, {2, 2, 2, 2}, PS_STA_STATE_EVAL, PS_STA_NULL_FAILED},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.statuses));
        // A newly attached handle for each row, so that the retries and the outcome of the row
        // before do not count in this one.
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        g_nulls.clear();
        if (r.to_sleep) {
            connect();
            wlan_ps_sta_host_param(h_, 3, 0);
            wlan_ps_sta_bmps_request(h_, 0, 1);
        } else {
            to_sleep();
            wlan_ps_sta_bmps_request(h_, 0, 0);
        }
        // Before completion i there must have been i + 1 sends: the first null frame plus one
        // resend for each failure so far. For {2, 2, 2, 2} that is four sends, and the fourth
        // failure brings no fifth. In the wake rows to_sleep() has emptied g_nulls, so the count
        // starts with the wake null.
        for (size_t i = 0; i < r.statuses.size(); i++) {
            ASSERT_EQ(g_nulls.size(), i + 1);
            complete(r.statuses[i]);
        }
        EXPECT_EQ(g_nulls.size(), r.statuses.size()) << "one null a completion, no more";
        EXPECT_EQ(state(), r.final_state);
        EXPECT_EQ(wlan_ps_sta_null_outcome(h_), r.outcome);
    }
}

// A null frame that fails and is resent counts once for each completion, not once for the
// handshake.
TEST_F(StaPs, EachNullCompletionCountsInTheBssPeersNullStatistics)
{
    wal_tx_peer_ps_reset();
    static wal_peer bss{};
    bss.sw_peer_id = 7;
    peer_.wal_peer_ptr = &bss;
    connect();
    wlan_ps_sta_host_param(h_, 3, 0);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    const wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(&bss);
    ASSERT_NE(r, nullptr);
    complete(2);
    complete(2);
    // Failures are kept in the upper 16 bits and successes in the lower: two failures read
    // 0x20000, and the success after them makes 0x20001. null_fail_consec is separate, as it has
    // to fall back to 0.
    EXPECT_EQ(r->null_counts, 2u << 16) << "two failures, no success";
    EXPECT_EQ(r->null_fail_consec, 2u);
    complete(0);
    EXPECT_EQ(r->null_counts, 2u << 16 | 1u);
    EXPECT_EQ(r->null_fail_consec, 0u) << "a success ends the run of failures";
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    // The handle is replaced while wal_peer_ptr still names bss; only then is the pointer cleared
    // and the statistics reset, so no live handle is left over a peer whose record has gone.
    wlan_ps_sta_vdev_detach(v_);
    h_ = wlan_ps_sta_vdev_attach(v_);
    peer_.wal_peer_ptr = nullptr;
    wal_tx_peer_ps_reset();
}

// Each handshake has two pending states that differ in where the completion leads. A change of
// mind while the null frame is in the air switches between them and sends nothing, so a single
// completion settles the newer request.
TEST_F(StaPs, TwinStatesShareOneNullFrame)
{
    connect();
    wlan_ps_sta_host_param(h_, 3, 0);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
    // The pause arrives while the sleep null is outstanding. It alters the destination from
    // PS_STA_STATE_SLEEP to PS_STA_STATE_PAUSED, and the null already sent serves for both.
    ASSERT_EQ(wlan_ps_sta_pause(h_, 17, 10000), 24);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP_PENDING_ALT);
    EXPECT_EQ(g_nulls.size(), 1u);
    complete(0);
    EXPECT_EQ(state(), PS_STA_STATE_PAUSED);
    // The unpause names the same requester, 17, as the pause did. With nothing queued the station
    // returns to sleep without another handshake.
    ASSERT_EQ(wlan_ps_sta_unpause(h_, 17), 0);
    ASSERT_EQ(state(), PS_STA_STATE_SLEEP);

    /* A TIM wakes the station (receive wake policy 0); disallowing power
     * save meanwhile moves to the other wake-pending state. */
    g_nulls.clear();
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    ASSERT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
    ASSERT_EQ(g_nulls.size(), 1u);
    EXPECT_EQ(g_nulls[0].pm, 0u);
    // Without this request the completion would belong to a wake for traffic, with power save
    // still allowed. With it, the same null frame ends in PS_STA_STATE_EVAL.
    wlan_ps_sta_bmps_request(h_, 0, 0);
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING_ALT);
    EXPECT_EQ(g_nulls.size(), 1u);
    complete(0);
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);
}

// Two ways for a null frame to fail without a completion: blocked data stops it before the send is
// tried, and a negative answer from the send refuses it. Both must settle the handshake at once,
// since no completion will come to do so.
TEST_F(StaPs, BlockedDataAndRefusedSendsFailAtOnce)
{
    // Asleep first, so that disallowing power save needs a null frame to get out, and g_nulls is
    // empty when the blocked case is checked.
    to_sleep();
    g_blocked = 1;
    wlan_ps_sta_bmps_request(h_, 0, 0);
    EXPECT_TRUE(g_nulls.empty()) << "nothing is sent for a peer with blocked data";
    EXPECT_EQ(wlan_ps_sta_null_outcome(h_), PS_STA_NULL_FAILED);
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);

    g_blocked = 0;
    g_null_ret = -1;
    wlan_ps_sta_bmps_request(h_, 0, 1);
    EXPECT_EQ(wlan_ps_sta_null_outcome(h_), PS_STA_NULL_FAILED);
    // hist_idx is the slot to be written next, so the last record is one before it in the ring.
    // PS_STA_NULL_HIST is added before the subtraction to keep the unsigned value from going below
    // zero: an index of 0 gives the last slot.
    const wlan_ps_sta_null_rec &last = h_->hist[(h_->hist_idx + PS_STA_NULL_HIST - 1) % PS_STA_NULL_HIST];
    EXPECT_EQ(last.kind, PS_STA_NULL_KIND_REFUSED);
    EXPECT_EQ(last.cmpl_ms, 0u);
    EXPECT_NE(h_->mon_flags & PS_STA_MON_NULL_REFUSED, 0u);
    /* The failed sleep handshake leaves the station awake for one retry
     * period, then it tries again: a refused send never spins. */
    EXPECT_EQ(state(), PS_STA_STATE_ACTIVE);
    ASSERT_EQ(due(PS_STA_TMR_INACT), virtual_rt0::now_us() + 5000);
    // Holds the history index, not a kind. The difference is taken modulo the ring's size, so one
    // new record counts as 1 even when the index has wrapped from the last slot to 0.
    const uint32_t kinds_before = h_->hist_idx;
    advance_to(due(PS_STA_TMR_INACT));
    EXPECT_EQ(state(), PS_STA_STATE_ACTIVE);
    EXPECT_EQ((h_->hist_idx + PS_STA_NULL_HIST - kinds_before) % PS_STA_NULL_HIST, 1u);
    // With sends accepted again, the next expiry starts a normal handshake: the earlier refusals
    // do not stop later attempts.
    g_null_ret = 0;
    advance_to(due(PS_STA_TMR_INACT));
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
}

// Completions are matched by context. A late one for a replaced null frame, or for a handle that
// has been detached, must not be taken for the answer to the current one.
TEST_F(StaPs, ACompletionForAnOlderNullOrADeletedVdevChangesNothing)
{
    connect();
    wlan_ps_sta_host_param(h_, 3, 0);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    void *first = g_nulls.back().ctx;
    complete(2); /* resent */
    ASSERT_EQ(g_nulls.size(), 2u);
    // Status 0 would put the station to sleep if it were accepted. The resend has its own context,
    // so the machine goes on waiting for that one.
    wlan_ps_sta_null_cmpl(first, 0);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
    void *second = g_nulls.back().ctx;
    wlan_ps_sta_vdev_detach(v_);
    // The handle is detached by now, so the call has only the old context to go by and must leave
    // the vdev without a handle.
    wlan_ps_sta_null_cmpl(second, 0);
    EXPECT_EQ(wlan_ps_sta_handle_get(v_), nullptr);
    h_ = wlan_ps_sta_vdev_attach(v_);
}

/* ---- inactivity ------------------------------------------------------------------------------ */

TEST_F(StaPs, InactivityReArmsWhileFramesAreQueuedOrNoBufferIsFree)
{
    // Two causes hold the station awake, with different periods: queued frames re-arm the timer
    // with the pending period, here 7000 us, and a missing null-frame buffer re-arms it with 5000
    // us.
    connect();
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_PENDING_PERIOD, 7000);
    wlan_ps_sta_host_param(h_, 3, 300);
    g_queued = 4;
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_EQ(state(), PS_STA_STATE_ACTIVE);
    const uint64_t t0 = virtual_rt0::now_us();
    EXPECT_EQ(due(PS_STA_TMR_INACT), t0 + 7000);

    g_queued = 0;
    g_null_buf = 0;
    const uint32_t mark = wlan_log_mem_written();
    // The first expiry is at t0 + 7000 and the other 99 follow 5000 us apart, so the loop ends at
    // t0 + 502000, well beyond the 300 ms timeout. Each pass finds no buffer and logs once, which
    // gives the 100 records.
    for (int i = 1; i <= 100; i++) {
        advance_to(due(PS_STA_TMR_INACT));
        ASSERT_EQ(state(), PS_STA_STATE_ACTIVE);
        ASSERT_EQ(due(PS_STA_TMR_INACT), virtual_rt0::now_us() + 5000);
    }
    EXPECT_GT(virtual_rt0::now_us() - t0, 300000u) << "past the timeout, never inactive";
    const auto logs = logs_since(mark, "STA PS vdev_id = %d, No buffers available for null frames");
    EXPECT_EQ(logs.size(), 100u);
    EXPECT_TRUE(g_nulls.empty());
}

// The timer is set to the larger of two waits: what is left of the timeout since any traffic, and
// what is left of 200 ms since unicast traffic.
TEST_F(StaPs, InactivityReArmsForTheRestWithTheUnicastFloor)
{
    struct row {
        uint32_t timeout_ms, since_any_us, since_uc_us;
        uint64_t rearm_us;
    };
    // Row one: 300000 - 100000 leaves 200000, more than the unicast rest of 50000. Row two: 150000
    // - 100000 leaves only 50000, so the unicast rest, 200000 - 100000, wins. Row three: the
    // unicast traffic is 250000 us old, so no floor is left and 150000 - 10000 stands.
    const row rows[] = {
        {300, 100000, 150000, 200000}, /* the rest */
        {150, 100000, 100000, 100000}, /* 200,000 minus the unicast inactivity */
        {150, 10000, 250000, 140000},  /* no floor past 200 ms */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.timeout_ms);
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        connect();
        wlan_ps_sta_host_param(h_, 3, r.timeout_ms);
        const uint64_t now = virtual_rt0::now_us();
        // Written after the connect and before the request, because it is the request that starts
        // the inactivity check and reads both stamps.
        h_->last_txrx_us = now - r.since_any_us;
        h_->last_uc_txrx_us = now - r.since_uc_us;
        wlan_ps_sta_bmps_request(h_, 0, 1);
        ASSERT_EQ(state(), PS_STA_STATE_ACTIVE);
        EXPECT_EQ(due(PS_STA_TMR_INACT), now + r.rearm_us);
    }
    /* Reached: inactive, to PS_STA_STATE_SLEEP_PENDING with a null. */
    advance_to(due(PS_STA_TMR_INACT));
    // The last row is still armed at this point. When its 140000 us are over, the latest traffic
    // is 150000 us old, which is exactly the timeout, and that already counts as inactive.
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
    EXPECT_EQ(g_nulls.size(), 1u);
}

/* ---- the vote -------------------------------------------------------------------------------- */

TEST_F(StaPs, VoteAndReEvaluationFollowTheFlags)
{
    // request is the vote the flags must give and event is the event the machine must receive from
    // the same call. The vote is 3 only for a station that is connected and authorised, and then
    // either because power save is not allowed or because a flag such as PS_STA_F_KEEP_AWAKE
    // overrides the permission.
    struct row {
        uint32_t flags;
        uint32_t request;
        uint32_t event;
    };
    const row rows[] = {
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH | PS_STA_F_PS_ALLOWED, 0, 0},
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH, 3, 1},
        {PS_STA_F_CONNECTED, 0, 1},
        {0, 0, 1},
        {PS_STA_F_AUTH | PS_STA_F_PS_ALLOWED, 0, 1},
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH | PS_STA_F_COEX, 3, 0},
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH | PS_STA_F_BIT4, 3, 0},
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH | PS_STA_F_BIT21, 3, 0},
        {PS_STA_F_CONNECTED | PS_STA_F_AUTH | PS_STA_F_PS_ALLOWED | PS_STA_F_KEEP_AWAKE, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        // Flags are written straight into the handle, which allows combinations that the usual
        // events would not produce, such as authorised but not connected.
        h_->flags = r.flags;
        h_->param[PS_STA_PARAM_INACT] = 100000;
        // Marked after the new attach, so that the first received event in the log is the one this
        // vote posted.
        const uint32_t mark = wlan_log_mem_written();
        wlan_ps_sta_vote(h_);
        EXPECT_EQ(h_->vote, r.request);
        const auto rcv = logs_since(mark, "[SM:RcvEvt] CurS:%x<-Evt:%x");
        ASSERT_FALSE(rcv.empty());
        EXPECT_EQ(rcv.front().args[1], r.event);
        EXPECT_EQ(wlan_pm_arb_is_member(&arb_, PS_STA_SM_MODULE), true);
        // The machine is a member of the arbiter whatever it votes; only a vote of 3 puts an entry
        // on w_list.
        EXPECT_EQ(arb_.w_list != nullptr, r.request == 3);
    }
}

/* ---- the host's commands ------------------------------------------------------------------- */

TEST_F(StaPs, HostParametersMapToTheInternalOnes)
{
    connect();
    struct row {
        uint32_t param, value;
        uint32_t id; /* internal id, 0xFF none */
        uint32_t want;
    };
    // Times given in milliseconds are stored in microseconds and stop at the 32-bit maximum:
    // 4294968 x 1000 is 4294968000, just above 4294967295, so 0xFFFFFFFF is stored. Parameter 2
    // keeps the low 16 bits, 0x12345 becoming 0x2345, while parameter 5 keeps the whole value.
    // Parameter 6 is translated rather than copied: 0, 1 and 2 become 1, 2 and 0.
    const row rows[] = {
        {3, 5, PS_STA_PARAM_INACT, 5000},
        {3, 4294968, PS_STA_PARAM_INACT, 0xFFFFFFFFu}, /* ms x 1000 past 32 bits */
        {12, 0xFFFFFFFFu, PS_STA_PARAM_USER_SPEC, 0xFFFFFFFFu},
        {12, 7, PS_STA_PARAM_USER_SPEC, 7000},
        {6, 0, PS_STA_PARAM_MODE_BYTE, 1},
        {6, 1, PS_STA_PARAM_MODE_BYTE, 2},
        {6, 2, PS_STA_PARAM_MODE_BYTE, 0},
        {0, 0x101, PS_STA_PARAM_RX_WAKE_POLICY, 1},
        {2, 0x12345, PS_STA_PARAM_PSPOLL_LIMIT, 0x2345},
        {5, 0x12345, PS_STA_PARAM_PSPOLL_LIMIT_ALT, 0x12345},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.param);
        const uint32_t mark = wlan_log_mem_written();
        ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, r.param, r.value)));
        EXPECT_EQ(h_->param[r.id], r.want);
        const auto l = logs_since(mark, "PS_STA_SET_PARAM vdev_id = %d param = 0x%x value = 0x%x");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], 1u);
        EXPECT_EQ(l[0].args[1], r.id);
    }
    /* Mode value 3, params 11 and 13 and above, an unknown vdev: logged at
     * most, nothing stored. */
    uint32_t before[PS_STA_PARAMS];
    // Taken after the rows have stored their values, so a command that wrongly wrote 9, or cleared
    // an entry, would show in the comparison.
    memcpy(before, h_->param, sizeof before);
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 6, 3)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 11, 9)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 13, 9)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0xFFFFFFFFu, 9)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(3, 3, 9)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(0xFFFF, 3, 9)));
    EXPECT_EQ(memcmp(before, h_->param, sizeof before), 0);
}

// Each client has its own bit, which is set while that client disallows power save, and power save
// is allowed only when no bit is left. The host's mode 1 clears the host's bit alone, so the
// station stays awake until client 1 gives its consent too.
TEST_F(StaPs, AnotherBmpsClientKeepsPowerSaveDisallowed)
{
    connect();
    wlan_ps_sta_bmps_request(h_, 1, 0); /* another client holds bit 1 */
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(1, 0)));
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(1, 1)));
    EXPECT_EQ(h_->flags & PS_STA_F_PS_ALLOWED, 0u);
    EXPECT_EQ(h_->vote, 3u);
    wlan_ps_sta_bmps_request(h_, 1, 1);
    EXPECT_NE(h_->flags & PS_STA_F_PS_ALLOWED, 0u);
    EXPECT_EQ(h_->vote, 0u);
    /* A vdev without a handle, or no vdev: nothing. */
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(2, 1)));
    ASSERT_TRUE(host_cmd(0x9001, host::wmi_sta_ps_mode_tlvs(200, 1)));
    EXPECT_EQ(wlan_ps_sta_handles_in_use(), 1u);
}

TEST_F(StaPs, UapsdAutoTriggerReadsOnlyTheRecordsPresent)
{
    connect();
    const uint32_t mark = wlan_log_mem_written();
    /* NumAC 9 with two records: only the two are read. */
    ASSERT_TRUE(
        host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 9, {{1, 2, 20, 0x12345, 30}, {5, 5, 1, 1, 1}})));
    // The record's first field, the category, selects the row of uapsd_intv, and its last three
    // fields fill the columns. Only the stored value is limited to 0xFFFF; the log keeps the
    // 0x12345 the host sent.
    EXPECT_EQ(h_->uapsd_intv[1][0], 20u);
    EXPECT_EQ(h_->uapsd_intv[1][1], 0xFFFFu) << "above 0xFFFF stored as 0xFFFF";
    EXPECT_EQ(h_->uapsd_intv[1][2], 30u);
    EXPECT_NE(h_->flags & PS_STA_F_AUTO_TRIG, 0u);
    const auto per_ac = logs_since(mark, "PS_STA_UAPSD_AUTO_TRIG_PER_AC");
    ASSERT_EQ(per_ac.size(), 2u);
    EXPECT_EQ(per_ac[0].args, (std::vector<uint32_t>{1, 1, 2, 20, 0x12345, 30}));
    EXPECT_EQ(per_ac[1].args[1], 5u) << "an AC above 3 is logged and skipped";
    EXPECT_EQ(logs_since(mark, "PS_STA_UAPSD_AUTO_TRIG VdevID").at(0).args, (std::vector<uint32_t>{1, 9}));
    /* All intervals 0: auto trigger off. */
    ASSERT_TRUE(host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 1, {{1, 2, 0, 0, 0}})));
    EXPECT_EQ(h_->flags & PS_STA_F_AUTO_TRIG, 0u);
    /* NumAC 0 with records, no records with NumAC 4: nothing read. */
    ASSERT_TRUE(host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 0, {{2, 2, 9, 9, 9}})));
    ASSERT_TRUE(host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 4, {})));
    // The record for category 2 was present, but a count of 0 wins over it. Both limits apply: the
    // count given by the host and the number of records that arrived.
    EXPECT_EQ(h_->uapsd_intv[2][0], 0u);
    /* 0x5035 only logs. */
    const uint32_t mark2 = wlan_log_mem_written();
    ASSERT_TRUE(host_cmd(0x5035, host::wmi_vdev_pause_tlvs(1, 2, 30)));
    ASSERT_TRUE(host_cmd(0x5035, host::wmi_vdev_pause_tlvs(99, 2, 30)));
    EXPECT_EQ(logs_since(mark2, "wlan_ps_wmi_vdev_pause_handler: pause_type").at(0).args,
              (std::vector<uint32_t>{2, 30}));
    EXPECT_EQ(logs_since(mark2, "wlan_ps_wmi_vdev_pause_handler: Failed").size(), 1u);
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);
}

/* ---- scheduled power management ----------------------------------------------------------- */

TEST_F(StaPs, ScheduledPmEndsWithAnEventTheHostDecodes)
{
    connect();
    complete_all();
    struct row {
        uint32_t mhz;
        bool second_vdev_up;
        uint32_t status;
    };
    // On 2437 MHz the status is 0 whether or not the other vdev is up. On 5180 MHz it depends on
    // that vdev: 2 when it is an access point that is up, 3 when the station is alone.
    const row rows[] = {{2437, false, 0}, {2437, true, 0}, {5180, true, 2}, {5180, false, 3}};
    wlan_vdev *other = wlan_vdev_find_vdev(dev_, 2);
    for (const row &r : rows) {
        SCOPED_TRACE(r.mhz);
        bss_.chan_mhz = (uint16_t)r.mhz;
        other->ic_opmode = WLAN_IC_OPMODE_AP;
        other->mac_id = 0;
        other->vdev_state = r.second_vdev_up ? WLAN_VDEV_STATE_UP : 0;
        // Enabling sends no event by itself; the resync that follows finds that scheduled power
        // management cannot go on, reports the status and clears sched_flags. That is why the
        // second resync, further down, has nothing to report.
        wlan_ps_sta_sched_pm_enable(h_, 0);
        PS_STA_RESYNC(0);
        const auto ev = events(0x27007);
        ASSERT_EQ(ev.size(), 1u);
        const std::vector<uint8_t> p = ev[0].payload();
        ASSERT_EQ(p.size(), 32u);
        host::wmi_sched_pm_status s;
        std::string why;
        ASSERT_TRUE(host::wmi_sched_pm_decode(p.data(), p.size(), s, &why)) << why;
        const uint8_t want[28] = {0x08, 0, 0x4F, 0x03, 16, 0, 0,  0, 2, 0, 0,  0, 16, 0,
                                  0x11, 0, 1,    0,    4,  0, 32, 0, 0, 0, 63, 0, 4,  0};
        // The first 28 bytes are the same in every row. The last four of the 32 are left out here
        // because the status that varies by row is in them, and the host's decoder reads it.
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 28), std::vector<uint8_t>(want, want + 28));
        EXPECT_EQ(s.status, r.status);
        EXPECT_EQ(h_->sched_flags, 0u);
        complete_all();
        PS_STA_RESYNC(0);
        EXPECT_TRUE(events(0x27007).empty()) << "disabled: nothing more";
    }
    // Put back to free, as the loop leaves the second vdev's state changed.
    other->vdev_state = WLAN_VDEV_STATE_FREE;
}

/* ---- other modules ------------------------------------------------------------------------- */

TEST_F(StaPs, UnpauseAnswersByConnectionAndHandshake)
{
    // The answer tells the caller what to expect: -1 when there is no connection, 0 when the
    // unpause is finished on return, 24 when a handshake still has to complete.
    EXPECT_EQ(wlan_ps_sta_unpause(h_, 17), -1) << "not connected";
    to_sleep();
    ASSERT_EQ(wlan_ps_sta_pause(h_, 17, 10000), 24);
    ASSERT_EQ(state(), PS_STA_STATE_PAUSED);
    EXPECT_EQ(wlan_ps_sta_unpause(h_, 17), 0) << "back to sleep at once";
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    ASSERT_EQ(wlan_ps_sta_pause(h_, 17, 10000), 24);
    // Queued frames make going back to sleep pointless, so the unpause starts a wake handshake and
    // its end comes later.
    g_queued = 2;
    EXPECT_EQ(wlan_ps_sta_unpause(h_, 17), 24) << "frames queued: a wake handshake";
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
}

// Enters by the vdev layer rather than by the power-save call, so both layers' ideas of "paused"
// are compared, after the pause and again after the unpause.
TEST_F(StaPs, AVdevPauseOfAConnectedStationGoesThroughPowerSave)
{
    to_sleep();
    const uint32_t mark = wlan_log_mem_written();
    // Static because the callback has to be a plain function pointer, and only a lambda without
    // captures converts to one. It is cleared by hand since it would keep its entries if the test
    // ran again in the same process.
    static std::vector<int32_t> done;
    done.clear();
    auto cb = [](wlan_vdev *, void *, int32_t status) { done.push_back(status); };
    // The callback has already run by the time 24 is returned, so a caller must have its state
    // ready before it calls and must not read 24 as "the callback is still to come".
    const int32_t r = _wlan_vdev_pause(v_, 0, 17, cb, nullptr);
    EXPECT_EQ(r, 24);
    EXPECT_EQ(done, (std::vector<int32_t>{0})) << "the pause's caller hears once";
    EXPECT_EQ(state(), PS_STA_STATE_PAUSED);
    EXPECT_NE(wlan_vdev_is_paused(v_), 0u) << "the owner was told doze";
    EXPECT_EQ(wlan_ps_sta_vdev_is_paused(v_), 1u);
    EXPECT_EQ(changes_since(mark), (std::vector<std::string>{"5->4"}));
    EXPECT_EQ(h_->tim_wake_reason, 0u);
    EXPECT_EQ(_wlan_vdev_unpause(v_, 17, nullptr, nullptr), 0);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    EXPECT_EQ(wlan_vdev_is_paused(v_), 0u);
}

TEST_F(StaPs, TimInSleepWakesOrPolls)
{
    to_sleep();
    /* A TIM without the station's traffic, as the machine sees it: still
     * asleep. */
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_TIM, 0);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    EXPECT_TRUE(g_nulls.empty());
    /* The MAC's TIM match, as the WAL's message delivers it (no data): the
     * station's traffic is buffered. */
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    // The event's word1 is 0 here, where other tests set 1. Delivery through the WAL event is
    // enough to mean buffered traffic; the raw machine event above, posted with 0, is not.
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
    ASSERT_EQ(g_nulls.size(), 1u);
    EXPECT_EQ(g_nulls[0].pm, 0u);
    EXPECT_EQ(h_->tim_bcn_total, 1u);
    EXPECT_EQ(h_->tim_tsf, wal_vdev_get_tsf64(v_->wal_vdev_ptr));

    // The wake null of the first half is still outstanding. A new handle drops it, so the second
    // half starts from a clean sleep under the other wake policy.
    wlan_ps_sta_vdev_detach(v_);
    h_ = wlan_ps_sta_vdev_attach(v_);
    to_sleep();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* receive wake policy 1 */
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    EXPECT_TRUE(g_nulls.empty());
    EXPECT_EQ(g_polls.size(), 1u);
    /* The answer ends the exchange: back to sleep. */
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_DATA, 0);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
}

// The vdev forgets its handle without a detach. The next attach must find the old handle again
// instead of taking a second one, and must stop its timers, which would otherwise fire into a
// machine that has just been reset.
TEST_F(StaPs, AHandleLeftBehindIsTakenOverWithItsTimersStopped)
{
    connect();
    wlan_ps_sta_host_param(h_, 3, 300);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_NE(due(PS_STA_TMR_INACT), UINT64_MAX);
    // Compared after the second attach: an unchanged count shows that the WAL context was reused
    // and not allocated beside the old one.
    const uint32_t ctxs = wal_ps_sta_ctx_count();
    v_->ps_sta = nullptr; /* a vdev record made afresh, as after WLAN went down */
    wlan_ps_sta_handle *h = wlan_ps_sta_vdev_attach(v_);
    ASSERT_EQ(h, h_);
    EXPECT_EQ(due(PS_STA_TMR_INACT), UINT64_MAX);
    EXPECT_EQ(wal_ps_sta_ctx_count(), ctxs);
    EXPECT_EQ(state(), PS_STA_STATE_EVAL);
    EXPECT_EQ(wlan_ps_sta_handles_in_use(), 1u);
}

TEST_F(StaPs, RepeatedHostCommandsAndVdevEventsReArmTheirTimers)
{
    /* Up twice before the peer is authorised: the health monitor once. */
    vdev_event(WLAN_VDEV_EVT_UP);
    vdev_event(WLAN_VDEV_EVT_UP);
    EXPECT_EQ(due(PS_STA_TMR_HEALTH), virtual_rt0::now_us() + PS_STA_HEALTH_US);
    to_sleep();
    /* The speculative period twice while asleep, and U-APSD twice. */
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_TRIG_INTVL, 2000);
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_UAPSD, 0xF0);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 8, 30000)));
        ASSERT_TRUE(host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 1, {{0, 0, 20, 0, 0}})));
    }
    // Parameter 8 is taken in microseconds as it stands, unlike parameters 3 and 12, which are
    // multiplied by 1000. The second command of each pair moves the deadline instead of putting
    // the timer on the list twice.
    EXPECT_EQ(due(PS_STA_TMR_SPEC), virtual_rt0::now_us() + 30000);
    // The deadline comes from PS_STA_PARAM_TRIG_INTVL, 2000 us, and not from the 20 in the host's
    // record.
    EXPECT_EQ(due(PS_STA_TMR_DELIVERY), virtual_rt0::now_us() + 2000);
}

// A timer left in the list after the detach would later run on a returned handle, so the list is
// searched for any of the handle's timers, not just the one known to be armed.
TEST_F(StaPs, DeleteStopsTheTimersAndReturnsTheHandle)
{
    connect();
    wlan_ps_sta_host_param(h_, 3, 300);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_NE(due(PS_STA_TMR_INACT), UINT64_MAX);
    ASSERT_TRUE(wlan_pm_arb_is_member(&arb_, PS_STA_SM_MODULE));
    const uint32_t ctxs = wal_ps_sta_ctx_count();
    wlan_ps_sta_vdev_detach(v_);
    // Looks for addresses inside the handle's timer array; h_ still holds the old address, which
    // is all that this comparison uses. Both arbiter lists must be empty as well, or the vote
    // would outlive its voter.
    for (const cmnos_timer *x = rt_.blk.timers.head; x != nullptr && x != CMNOS_TIMER_NOT_LISTED; x = x->next)
        EXPECT_FALSE(x >= h_->timers && x < h_->timers + PS_STA_TIMERS);
    EXPECT_EQ(arb_.w_list, nullptr);
    EXPECT_EQ(arb_.s_list, nullptr);
    EXPECT_EQ(wal_ps_sta_ctx_count(), ctxs - 1);
    EXPECT_EQ(wlan_ps_sta_handles_in_use(), 0u);
    EXPECT_EQ(v_->ps_sta, nullptr);
    h_ = wlan_ps_sta_vdev_attach(v_);
}

/* ---- U-APSD trigger, speculative polls, the receive accounting -------------------------------- */

constexpr uint32_t kFcQosData = 0x0088u;
// Differs from QoS data only in bit 0x40 of the frame control, which marks a data frame that
// carries no data. The machine tells an empty answer from a real one by it.
constexpr uint32_t kFcQosNull = 0x00C8u;

TEST_F(StaPs, UapsdTriggerWaitsOutRecentTrafficThenSendsAQosNullWithPowerManagement)
{
    to_sleep();
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_TRIG_INTVL, 20000);
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_UAPSD, 0x3F); /* delivery AC 0-3, trigger AC 0 and 1 */
    ASSERT_TRUE(host_cmd(0x1C004, host::wmi_sta_uapsd_auto_trig_tlvs(1, 1, {{1, 0, 20, 0, 0}})));
    const uint64_t t0 = virtual_rt0::now_us();
    ASSERT_EQ(due(PS_STA_TMR_DELIVERY), t0 + 20000);
    /* Traffic on a trigger category 5 ms before the expiry: the rest of
     * the interval is waited out, no trigger. */
    g_ac_last = t0 + 15000;
    // The last traffic was at t0 + 15000, so 5000 of the 20000 us have passed and 15000 remain:
    // the timer moves to t0 + 35000. The station waits in PS_STA_STATE_POLL although it has sent
    // nothing.
    advance_to(t0 + 20000);
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    EXPECT_TRUE(g_nulls.empty());
    EXPECT_EQ(due(PS_STA_TMR_DELIVERY), t0 + 35000);
    /* Queued on a trigger TID at the expiry: still no trigger. */
    g_ac_queued = 1;
    // By now the traffic is exactly 20000 us old and would no longer hold the trigger back; the
    // queued frame alone does, and the station goes back to sleep.
    advance_to(t0 + 35000);
    EXPECT_TRUE(g_nulls.empty());
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    g_ac_queued = 0;
    /* Quiet for the interval: the trigger goes out on the highest trigger
     * category with Power Management, and the delivery ends the exchange. */
    const uint64_t t1 = due(PS_STA_TMR_DELIVERY);
    ASSERT_NE(t1, UINT64_MAX);
    advance_to(t1);
    ASSERT_EQ(g_nulls.size(), 1u);
    // Categories 0 and 1 are trigger-enabled, and the higher of the two is used. Power Management
    // stays set, so the station asks for delivery without leaving power save.
    EXPECT_EQ(g_nulls[0].ac, 1u);
    EXPECT_EQ(g_nulls[0].pm, 1u);
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_DATA, PS_STA_RX_WORD(kFcQosData, 0));
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
}

TEST_F(StaPs, SpeculativePollsAreCountedAndGiveWayToAWakeWhenMostGoUnanswered)
{
    h_->owner.pspoll_done = fake_seq_done;
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 12, 40))); /* user-defined wake, 40 ms */
    const uint32_t mark = wlan_log_mem_written();
    to_sleep();
    ASSERT_EQ(due(PS_STA_TMR_SPEC), virtual_rt0::now_us() + 40000);
    /* The first speculative poll is answered with a QoS Null: no data. */
    advance_to(due(PS_STA_TMR_SPEC));
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    ASSERT_EQ(g_polls.size(), 1u);
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosNull, 0));
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    EXPECT_EQ(h_->spec_nodata, 1u);
    /* Then none is answered: each waits one wake window and the station
     * sleeps again, until more than 9 polls have more than half timed out. */
    uint32_t timeouts = 0;
    // The bound of 20 keeps a machine that never gives up from looping for ever. Each pass lets
    // the speculative timer send a poll, then lets its wake window run out unanswered.
    while (state() == PS_STA_STATE_SLEEP && timeouts < 20) {
        advance_to(due(PS_STA_TMR_SPEC));
        ASSERT_EQ(state(), PS_STA_STATE_POLL);
        advance_to(virtual_rt0::now_us() + PS_STA_SPEC_WAKE_WIN_US);
        timeouts++;
    }
    // The first poll was answered, so polls 2 to 10 make nine timeouts. After the ninth poll 8 of
    // 9 had timed out, but nine polls are not more than 9; after the tenth it is 9 of 10, both
    // conditions hold, and the station wakes.
    EXPECT_EQ(timeouts, 9u);
    EXPECT_EQ(g_polls.size(), 10u);
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
    ASSERT_EQ(g_nulls.size(), 1u);
    EXPECT_EQ(g_nulls[0].pm, 0u);
    EXPECT_EQ(h_->spec_polls, 10u);
    EXPECT_EQ(h_->spec_total, 10u);
    const std::vector<log_rec> t = logs_since(mark, "SPEC_PSPOLL_TIMEOUT: vdevid=%d, spec=%d, timeout=%d");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().args[2], 9u);
    // Every poll closes one sequence. The QoS Null counts as an answer here even though it brought
    // no data; that shortfall is kept apart, in spec_nodata.
    ASSERT_EQ(g_seq_outcomes.size(), 10u);
    EXPECT_EQ(g_seq_outcomes[0], PS_STA_PSPOLL_ANSWERED);
    EXPECT_EQ(g_seq_outcomes[9], PS_STA_PSPOLL_TIMEOUT);
    EXPECT_FALSE(logs_since(mark, "WLAN_PS_STA_F3_USER_DEF_SPEC_WAKE  =%d").empty());
    EXPECT_EQ(logs_since(mark,
                         "PS_STA_PSPOLL_SEQ_DONE vdev_id = %d QueueTime = %d CompleteTime = %d ResponseTime = %d "
                         "ResponseDuration = %d ResponseFrameCtrl/QosCtrl = 0x%x")
                  .size(),
              10u);
}

TEST_F(StaPs, TheRunningTotalOfSpeculativePollsRestartsAtItsMaximum)
{
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 12, 40)));
    to_sleep();
    // One poll short of overflow. Instead of wrapping to 0 the total restarts, and the poll being
    // sent is counted, which gives 1.
    h_->spec_total = UINT32_MAX;
    const uint32_t mark = wlan_log_mem_written();
    advance_to(due(PS_STA_TMR_SPEC));
    EXPECT_EQ(h_->spec_total, 1u);
    EXPECT_EQ(logs_since(mark, "total_spec_pspoll_count reaches MAX: reset it").size(), 1u);
}

TEST_F(StaPs, SpeculativeModeArmsThePollTimerExceptAfterALongActivePeriod)
{
    h_->flags |= PS_STA_F_SPEC_MODE;
    to_sleep();
    // No period was set by the host, so entering sleep in speculative mode stores the default in
    // the parameter and arms the timer with it.
    EXPECT_EQ(h_->param[PS_STA_PARAM_SPEC_PERIOD], PS_STA_SPEC_PERIOD_US);
    EXPECT_EQ(due(PS_STA_TMR_SPEC), virtual_rt0::now_us() + PS_STA_SPEC_PERIOD_US);

    wlan_ps_sta_vdev_detach(v_);
    h_ = wlan_ps_sta_vdev_attach(v_);
    h_->flags |= PS_STA_F_SPEC_MODE;
    connect();
    wlan_ps_sta_host_param(h_, 3, 300);
    wlan_ps_sta_bmps_request(h_, 0, 1);
    ASSERT_EQ(state(), PS_STA_STATE_ACTIVE);
    // The station has been awake for the full 300 ms before it sleeps. After so long an active
    // period the sleep entry leaves the speculative timer unarmed, although the mode flag is still
    // set.
    advance_to(virtual_rt0::now_us() + 300000);
    ASSERT_EQ(state(), PS_STA_STATE_SLEEP_PENDING);
    complete(0);
    ASSERT_EQ(state(), PS_STA_STATE_SLEEP);
    EXPECT_EQ(due(PS_STA_TMR_SPEC), UINT64_MAX);
}

TEST_F(StaPs, PollExchangeFollowsMoreDataAndEndsInAWakeAtTheReceiveThreshold)
{
    to_sleep();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* poll instead of waking */
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    const uint32_t mark = wlan_log_mem_written();
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    ASSERT_EQ(state(), PS_STA_STATE_POLL);
    ASSERT_EQ(g_polls.size(), 1u);
    /* More Data: polled again; the last frame without it ends the exchange. */
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosData | PS_STA_FC_MORE_DATA, 5));
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    EXPECT_EQ(g_polls.size(), 2u);
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosData, 5));
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    const std::vector<log_rec> rx =
        logs_since(mark, "sleep_awake_event_rx: MD=%d, pspoll_count=%d, is_qos_null:%d, nodata_count=%d");
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0].args[0], 1u);
    EXPECT_EQ(rx[1].args[0], 0u);
    // Two polls belong to this exchange: the one for the TIM and the one for More Data.
    EXPECT_EQ(rx[1].args[1], 2u);

    /* Frames without data are counted, with their maximum. */
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    // More Data is obeyed even on a frame without data, so the exchange goes on after the first
    // QoS Null and ends with the second. Both count, which gives 2 for the count and for its
    // maximum.
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosNull | PS_STA_FC_MORE_DATA, 0));
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosNull, 0));
    EXPECT_EQ(h_->nodata_count, 2u);
    EXPECT_EQ(h_->nodata_max, 2u);
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);

    /* Receive wake threshold 2: the second data frame of one exchange
     * takes the station out of power save. */
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 1, 2)));
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosData | PS_STA_FC_MORE_DATA, 0));
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    // This frame has More Data and would bring another poll, but it is the second data frame of
    // the exchange and reaches the threshold, so the station wakes to fetch the rest.
    wlan_ps_sta_sm_post(h_, PS_STA_EVT_RX_FRAME, PS_STA_RX_WORD(kFcQosData | PS_STA_FC_MORE_DATA, 0));
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
}

/* Message 6 as the WAL posts its station receive events (kinds 9 and 10):
 * the head, the subject peer, then the peer's data-PPDU event record. */
std::vector<uint8_t> ps_rx_msg(uint32_t kind, wal_peer *peer, uint32_t event, uint16_t fc, uint16_t qos)
{
    // Sized by the WAL's own function and zeroed, so fields not written here read as 0. The peer
    // travels as a raw pointer value, which sets where the record starts. Within the record the
    // event comes first and the frame's data 8 bytes in; memcpy is used because these offsets need
    // not be aligned for the types.
    std::vector<uint8_t> m(wal_ps_msg_size(kind), 0);
    memcpy(m.data(), &kind, 4);
    memcpy(m.data() + WAL_PS_MSG_HEAD_BYTES, &peer, sizeof peer);
    uint8_t *rec = m.data() + WAL_PS_MSG_HEAD_BYTES + sizeof peer;
    memcpy(rec, &event, 4);
    memcpy(rec + 8 + WAL_PS_STA_RXD_FC, &fc, 2);
    memcpy(rec + 8 + WAL_PS_STA_RXD_QOS, &qos, 2);
    return m;
}

TEST_F(StaPs, TheWalsRelayedReceiveEventsReachTheMachineWithTheirFrameAndQosControl)
{
    /* The frame filter's frames (kind 9) are the machine's received-frame
     * event, the receive hook's (kind 10: the first frame after sleeping,
     * a leaky access point) its received-data event; other peers' and
     * other events change nothing. */
    static wal_peer bss{}, other{};
    struct row {
        const char *name;
        bool polling; /* in the poll exchange (else asleep) */
        uint32_t kind;
        wal_peer *peer;
        uint32_t event;
        uint16_t fc;
        uint8_t want_state;
        size_t want_polls;
    };
    // In the polling rows one poll is the TIM's own, so 2 means that the frame caused another and
    // 1 that it did not. In the rows that start asleep any poll comes from the message itself. The
    // last two rows differ from the accepted one in a single field each, the peer and the event.
    const row rows[] = {
        {"filtered_more_data",
         true,
         WAL_PS_MSG_STA_RX_BUF,
         &bss,
         WAL_PEER_EVT_RX_DATA,
         (uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA),
         PS_STA_STATE_POLL,
         2},
        {"filtered_last",
         true,
         WAL_PS_MSG_STA_RX_BUF,
         &bss,
         WAL_PEER_EVT_RX_DATA,
         (uint16_t)kFcQosData,
         PS_STA_STATE_SLEEP,
         1},
        {"leaky_ap", false, WAL_PS_MSG_STA_RX, &bss, WAL_PEER_EVT_RX_DATA, (uint16_t)kFcQosData, PS_STA_STATE_POLL, 1},
        {"other_peer",
         false,
         WAL_PS_MSG_STA_RX,
         &other,
         WAL_PEER_EVT_RX_DATA,
         (uint16_t)kFcQosData,
         PS_STA_STATE_SLEEP,
         0},
        {"not_a_receive_event",
         false,
         WAL_PS_MSG_STA_RX,
         &bss,
         WAL_PEER_EVT_CONN,
         (uint16_t)kFcQosData,
         PS_STA_STATE_SLEEP,
         0},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        // Set before the station connects: the message's subject peer is compared with the BSS
        // peer, and that is what separates bss from other.
        peer_.wal_peer_ptr = &bss;
        to_sleep();
        ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* poll instead of waking */
        g_polls.clear();
        if (w.polling) {
            wal_vdev_event tim{};
            tim.event = PS_STA_WAL_EVT_TIM;
            tim.word1 = 1;
            wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
            ASSERT_EQ(state(), PS_STA_STATE_POLL);
        }
        std::vector<uint8_t> m = ps_rx_msg(w.kind, w.peer, w.event, w.fc, 5);
        // Station receive messages arrive at the same handler as the access point's power-save
        // messages, so the test enters there rather than at the machine.
        wlan_ps_ap_msg_handler(nullptr, m.data(), (uint16_t)m.size());
        EXPECT_EQ(state(), w.want_state);
        EXPECT_EQ(g_polls.size(), w.want_polls);
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        g_nulls.clear();
    }
    peer_.wal_peer_ptr = nullptr;
}

/* A received data frame of the access point as the receive status hands
 * it to the BSS peer's registrations (sequence number 16, the PPDU's
 * timestamp the virtual clock's). */
std::vector<uint8_t> rx_data_record(uint16_t fc, uint16_t qos)
{
    // The low four bits of the sequence control are the fragment number, so sequence number 16 is
    // passed as 256.
    return wal_rx_data::record(fc, qos, 16u << 4, (uint32_t)virtual_rt0::now_us());
}

TEST_F(StaPs, AConnectedStationsBssPeerCarriesTheWalsReceiveHooksUntilTheStationDisconnects)
{
    /* The BSS peer is a WAL peer of the station's WAL vdev: connecting
     * registers the WAL's receive hook and frame filter on it, so the
     * access point's frames reach the machine through message 6 (a frame
     * with More Data keeps the poll exchange going); reconnecting
     * registers them once; disconnecting takes them off, and the frames
     * reach no one. */
    wal_evt_vdev::rig wal;
    ASSERT_TRUE(wal.attach(&wp_, v_->wal_vdev_ptr));
    wal_peer *bss = wal.add_peer(3);
    peer_.wal_peer_ptr = bss;
    struct row {
        const char *name;
        bool reconnect;     /* disconnected and connected again first */
        bool disconnect;    /* disconnected before the frame */
        uint32_t delivered; /* registrations the frame reached */
        uint8_t want_state;
        size_t want_polls;
    };
    // A frame reaches two registrations while connected, and still two, not four, after a
    // reconnect. After the disconnect it reaches none: the one poll left is the TIM's, and the
    // state is the one the DOWN event led to.
    const row rows[] = {
        {"connected", false, false, 2, PS_STA_STATE_POLL, 2},
        {"reconnected", true, false, 2, PS_STA_STATE_POLL, 2},
        {"disconnected", false, true, 0, PS_STA_STATE_EVAL, 1},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        to_sleep();
        if (w.reconnect) {
            vdev_event(WLAN_VDEV_EVT_DOWN);
            wlan_ps_sta_vdev_detach(v_);
            h_ = wlan_ps_sta_vdev_attach(v_);
            to_sleep();
        }
        ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* poll instead of waking */
        g_polls.clear();
        wal_vdev_event tim{};
        tim.event = PS_STA_WAL_EVT_TIM;
        tim.word1 = 1;
        wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
        ASSERT_EQ(state(), PS_STA_STATE_POLL);
        if (w.disconnect) {
            vdev_event(WLAN_VDEV_EVT_DOWN);
            // Both hooks are looked up by their function, so a registration left behind is found
            // even if no frame would have reached it.
            EXPECT_EQ(wal_peer_event_find(bss, nullptr, wal_ps_sta_frame_event), nullptr);
            EXPECT_EQ(wal_peer_event_find(bss, nullptr, wal_ps_sta_rx_event_handler), nullptr);
        }
        (void)wal.owner_take();
        /* QoS data on a delivery-enabled TID without end of service
         * period: the frame filter tells of it, the receive hook does
         * not. */
        wal_ps_sta_set_uapsd(h_->wal_ctx, 3, 1, 1); /* VO delivers: TIDs 6 and 7 */
        const std::vector<uint8_t> rec = rx_data_record((uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA), 6);
        EXPECT_EQ(wal.notify(bss, rec.data(), (uint32_t)rec.size(), WAL_PEER_EVT_RX_DATA), w.delivered);
        /* What the WAL posted to the radio's thread goes to the offload
         * layer's handler of message 6, as that thread runs it. */
        uint32_t filtered = 0;
        // Both hooks hear the frame, but only the filter posts its kind of message. The payload is
        // then handed on by the test, since no radio thread is running to do it.
        for (stand_in::msg &m : wal.owner_take()) {
            ASSERT_EQ(m.id, WAL_PS_MSG_ID_OFFLD);
            uint32_t kind;
            memcpy(&kind, m.payload.data(), 4);
            filtered += kind == WAL_PS_MSG_STA_RX_BUF ? 1u : 0u;
            wlan_ps_ap_msg_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size());
        }
        EXPECT_EQ(filtered, w.delivered != 0 ? 1u : 0u);
        EXPECT_EQ(state(), w.want_state);
        EXPECT_EQ(g_polls.size(), w.want_polls);
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        g_nulls.clear();
    }
    // The rig is local to the test and is gone before TearDown detaches the station, so the peer
    // must not keep pointing into it.
    peer_.wal_peer_ptr = nullptr;
}

TEST_F(StaPs, EachFrameOfThePollExchangeReachesTheMachineOnceThroughTheWalsTwoHooks)
{
    /* The BSS peer carries both of the WAL's receive registrations.  A
     * frame with More Data that both would tell of (no TID paused, first-
     * frame counting off, the station awake for the poll exchange) goes to
     * the radio's thread as one message, so the machine polls once for it;
     * a frame only one of them tells of goes once too. */
    wal_evt_vdev::rig wal;
    ASSERT_TRUE(wal.attach(&wp_, v_->wal_vdev_ptr));
    wal_peer *bss = wal.add_peer(3);
    peer_.wal_peer_ptr = bss;
    constexpr uint16_t kFcData = 0x0008u;
    struct row {
        const char *name;
        bool vo_delivers; /* VO delivery-enabled: TIDs 6 and 7 */
        uint16_t fc;
        uint16_t qos;
    };
    // In the second row 0x10 is the end-of-service-period bit beside TID 6. The fourth row has the
    // same TID without it, a frame that the filter alone reports. The expected result is one
    // message in every row.
    const row rows[] = {
        {"data", false, (uint16_t)(kFcData | PS_STA_FC_MORE_DATA), 0},
        {"qos_data_eosp_on_a_delivery_tid", true, (uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA), 6 | 0x10},
        {"qos_data_on_a_legacy_tid", false, (uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA), 0},
        {"qos_data_on_a_delivery_tid", true, (uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA), 6},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        to_sleep();
        ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* poll instead of waking */
        // Only ever switched on here; the detach and attach at the end of the row give the next
        // one a handle without it.
        if (w.vo_delivers)
            wal_ps_sta_set_uapsd(h_->wal_ctx, 3, 1, 1);
        g_polls.clear();
        wal_vdev_event tim{};
        tim.event = PS_STA_WAL_EVT_TIM;
        tim.word1 = 1;
        wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
        ASSERT_EQ(state(), PS_STA_STATE_POLL);
        ASSERT_EQ(g_polls.size(), 1u);
        (void)wal.owner_take();
        /* Two frames, each with More Data: one poll each. */
        for (size_t frame = 1; frame <= 2; frame++) {
            const std::vector<uint8_t> rec = rx_data_record(w.fc, w.qos);
            // 2 is the number of registrations that heard the frame, not the number of messages:
            // the single entry in posted is what shows that the pair told of it once.
            EXPECT_EQ(wal.notify(bss, rec.data(), (uint32_t)rec.size(), WAL_PEER_EVT_RX_DATA), 2u);
            const std::vector<stand_in::msg> posted = wal.owner_take();
            EXPECT_EQ(posted.size(), 1u);
            for (const stand_in::msg &m : posted) {
                ASSERT_EQ(m.id, WAL_PS_MSG_ID_OFFLD);
                std::vector<uint8_t> p = m.payload;
                wlan_ps_ap_msg_handler(nullptr, p.data(), (uint16_t)p.size());
            }
            EXPECT_EQ(state(), PS_STA_STATE_POLL);
            // The 1 is the TIM's poll, so the count is 2 after the first frame and 3 after the
            // second. A frame told twice would already give 3 after the first.
            EXPECT_EQ(g_polls.size(), 1u + frame);
        }
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        g_nulls.clear();
    }
    peer_.wal_peer_ptr = nullptr;
}

TEST_F(StaPs, AReceivedQosDataFrameWithMoreDataReachesTheMachineOnceWithItsOwnFields)
{
    /* The station polls; its access point answers with one QoS data frame
     * with More Data (TID 5, sequence number 16), raised by the receive
     * status on the BSS peer that carries both of the WAL's receive
     * registrations.  The machine hears it once, with its More Data; the
     * WAL's hook tells of it with its frame control, QoS control and the
     * PPDU's timestamp. */
    wal_evt_vdev::rig wal;
    ASSERT_TRUE(wal.attach(&wp_, v_->wal_vdev_ptr));
    wal_peer *bss = wal.add_peer(3);
    peer_.wal_peer_ptr = bss;
    const uint16_t fc = (uint16_t)(kFcQosData | PS_STA_FC_MORE_DATA), qos = 5;
    to_sleep();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1))); /* poll instead of waking */
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    ASSERT_EQ(state(), PS_STA_STATE_POLL);
    (void)wal.owner_take();
    const uint32_t mark = wlan_log_mem_written();
    // Set 17 us off the virtual clock, so a hook that reported the current time instead of the
    // PPDU's would be noticed.
    const uint32_t ppdu_us = (uint32_t)virtual_rt0::now_us() + 17;
    const std::vector<uint8_t> rec = wal_rx_data::record(fc, qos, 16u << 4, ppdu_us);
    EXPECT_EQ(wal.notify(bss, rec.data(), (uint32_t)rec.size(), WAL_PEER_EVT_RX_DATA), 2u);
    for (stand_in::msg &m : wal.owner_take()) {
        ASSERT_EQ(m.id, WAL_PS_MSG_ID_OFFLD);
        wlan_ps_ap_msg_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size());
    }
    const auto rx = logs_since(mark, "sleep_awake_event_rx: MD=%d, pspoll_count=%d, is_qos_null:%d, nodata_count=%d");
    ASSERT_EQ(rx.size(), 1u) << "the frame reaches the machine once";
    EXPECT_EQ(rx[0].args[0], 1u) << "with its More Data";
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    const auto told =
        logs_since(mark, "wal_ps_sta_rx_event_handler: is_mc=%d, frame/qos_control=0x%x, timestamp=%u, flags=0x%x");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].args[0], 0u);
    // Frame control in the low half, QoS control in the high half: TID 5 adds 0x50000 to the frame
    // control.
    EXPECT_EQ(told[0].args[1], (uint32_t)fc | (uint32_t)qos << 16);
    EXPECT_EQ(told[0].args[2], ppdu_us);
    peer_.wal_peer_ptr = nullptr;
}

TEST_F(StaPs, AnUnansweredPollIsRepeatedUntilTheRatioOfWakeWindowsWakesTheStation)
{
    to_sleep();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1)));
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_RATIO_DIV, 2);
    // The limit is the quotient of the two parameters, 6 / 2 = 3 wake windows without an answer.
    PS_STA_SET_PARAM(h_, PS_STA_PARAM_RATIO_NUM, 6); /* ratio 3 */
    h_->owner.pspoll_done = fake_seq_done;
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    ASSERT_EQ(g_polls.size(), 1u);
    /* The TIM's traffic is still owed: each wake window without an answer
     * closes the sequence and polls again, the third wakes the station. */
    for (uint32_t i = 1; i <= 2; i++) {
        advance_to(virtual_rt0::now_us() + PS_STA_SPEC_WAKE_WIN_US);
        EXPECT_EQ(state(), PS_STA_STATE_POLL);
        EXPECT_EQ(g_polls.size(), i + 1);
    }
    // The third window reaches the ratio, so the station starts to wake instead of sending a
    // fourth poll. Three polls therefore stand against three timeouts, the last sequence being
    // closed as well.
    advance_to(virtual_rt0::now_us() + PS_STA_SPEC_WAKE_WIN_US);
    EXPECT_EQ(state(), PS_STA_STATE_WAKE_PENDING);
    EXPECT_EQ(g_polls.size(), 3u);
    EXPECT_EQ(g_seq_outcomes, (std::vector<uint32_t>(3, PS_STA_PSPOLL_TIMEOUT)));
}

TEST_F(StaPs, SleepEntryComparesTheBssTsfWithTheVdevs)
{
    // The limit is exclusive: a lead of 204800 us still gives 2 and one microsecond more gives 3.
    // The negative case shows that the difference is taken as signed, since 500000 us behind read
    // as unsigned would be a huge lead.
    const struct {
        int64_t ahead;
        uint32_t param12;
    } cases[] = {{0, 2}, {204800, 2}, {204801, 3}, {-500000, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ahead);
        wlan_ps_sta_vdev_detach(v_);
        h_ = wlan_ps_sta_vdev_attach(v_);
        g_bss_tsf_ahead = c.ahead;
        to_sleep();
        EXPECT_EQ(h_->param[PS_STA_PARAM_12], c.param12);
    }
}

/* ---- monitors, the owner's data pause, the switches ------------------------------------------ */

TEST_F(StaPs, LongInactivitySamplesTheTsfAndTransmitActivityInRounds)
{
    // Asking for 12 samples is cut to PS_STA_LONG_INACT_SAMPLES, so the sample arrays cannot be
    // overrun. The second call replaces the settings with 3 samples, 100 ms apart.
    wlan_ps_sta_check_long_inactive_duration(h_, 1, 100, 12);
    EXPECT_EQ(h_->long_inact_limit, PS_STA_LONG_INACT_SAMPLES);
    wlan_ps_sta_check_long_inactive_duration(h_, 1, 100, 3);
    to_sleep();
    const uint64_t t0 = virtual_rt0::now_us();
    ASSERT_EQ(due(PS_STA_TMR_LONG_INACT), t0 + 100000);
    const uint32_t tr = trace_idx();
    // Samples are taken at 100, 200, 300 and 400 ms with activity 10, 11, 12 and 13. The fourth
    // overwrites slot 0 and leaves the index at 1, while slots 1 and 2 still hold the first round.
    // One round has been completed, hence one trace.
    for (uint32_t i = 0; i < 4; i++) {
        g_tx_activity = 10 + i;
        advance_to(t0 + 100000 * (i + 1));
    }
    /* Three samples a round: the fourth starts the next round. */
    EXPECT_EQ(h_->long_inact_tsf[0], t0 + 400000);
    EXPECT_EQ(h_->long_inact_tx[0], 13u);
    EXPECT_EQ(h_->long_inact_tsf[2], t0 + 300000);
    EXPECT_EQ(h_->long_inact_tx[1], 11u);
    EXPECT_EQ(h_->long_inact_idx, 1u);
    EXPECT_EQ(traces_since(tr), 1u);
    wlan_ps_sta_check_long_inactive_duration(h_, 0, 100, 3);
    EXPECT_EQ(due(PS_STA_TMR_LONG_INACT), UINT64_MAX);
}

// Covers a missed authorisation: the station came up without the flag, and the monitor asks for
// the peer's state once a period. A state of 1 arms the timer again; 2 sets PS_STA_F_AUTH, stops
// the monitor and lets the vote follow.
TEST_F(StaPs, HealthMonitorAsksForThePeersStateUntilItIsAuthorised)
{
    vdev_event(WLAN_VDEV_EVT_UP);
    const uint64_t t0 = virtual_rt0::now_us();
    ASSERT_EQ(due(PS_STA_TMR_HEALTH), t0 + PS_STA_HEALTH_US);
    advance_to(t0 + PS_STA_HEALTH_US);
    EXPECT_EQ(due(PS_STA_TMR_HEALTH), t0 + 2 * PS_STA_HEALTH_US);
    EXPECT_EQ(h_->flags & PS_STA_F_AUTH, 0u);
    EXPECT_EQ(h_->health_done, 1u);
    g_peer_state = 2;
    wlan_ps_sta_bmps_request(h_, 0, 0); /* the host disallows: authorised means awake */
    advance_to(t0 + 2 * PS_STA_HEALTH_US);
    EXPECT_NE(h_->flags & PS_STA_F_AUTH, 0u);
    EXPECT_EQ(due(PS_STA_TMR_HEALTH), UINT64_MAX);
    EXPECT_EQ(h_->vote, 3u);
}

TEST_F(StaPs, TheOwnersDataPauseHoldsAPollUntilTheResume)
{
    wal_peer *wp = reinterpret_cast<wal_peer *>(&wp_); /* any non-null WAL peer handle */
    peer_.wal_peer_ptr = wp;
    // A copy of the table in use with one entry replaced, so the other peer operations behave as
    // before. The default is put back at the end, or later tests would go on recording into
    // g_wal_params.
    wlan_peer_ops ops = *wlan_peer_ops_get();
    ops.wal_set_param = fake_wal_set_param;
    wlan_peer_ops_set(&ops);
    to_sleep();
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 0, 1)));
    ASSERT_TRUE(host_cmd(0x9002, host::wmi_sta_ps_param_tlvs(1, 2, 4))); /* PS-poll limit */
    EXPECT_EQ(wlan_ps_sta_data_pause(h_, 1), 0);
    EXPECT_NE(h_->flags & PS_STA_F_DATA_PAUSED, 0u);
    wal_vdev_event tim{};
    tim.event = PS_STA_WAL_EVT_TIM;
    tim.word1 = 1;
    wlan_ps_sta_wal_vdev_event_handler(v_->wal_vdev_ptr, &tim, h_);
    // The TIM during the pause is not lost: the station stays asleep with no poll sent, and the
    // resume below sends the poll that was owed.
    EXPECT_EQ(state(), PS_STA_STATE_SLEEP);
    EXPECT_TRUE(g_polls.empty());
    EXPECT_EQ(wlan_ps_sta_data_pause(h_, 0), 0);
    EXPECT_EQ(state(), PS_STA_STATE_POLL);
    EXPECT_EQ(g_polls.size(), 1u);
    // Parameter 49 is set to 1 on the WAL peer by the pause and to 0 by the resume, once each.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{49, 1}, {49, 0}};
    EXPECT_EQ(g_wal_params, want);
    /* A resume with a wake requested while awake waits: 13. */
    wlan_ps_sta_bmps_request(h_, 0, 0);
    ASSERT_NE(state(), PS_STA_STATE_SLEEP);
    h_->flags |= PS_STA_F_WAKE_REQ;
    EXPECT_EQ(wlan_ps_sta_data_pause(h_, 0), PS_STA_DATA_RESUME_LATER);
    wlan_peer_ops_set(nullptr);
    peer_.wal_peer_ptr = nullptr;
}

TEST_F(StaPs, SwitchesKeepAwakeLogAndFlagADataStall)
{
    connect();
    wlan_ps_sta_bmps_request(h_, 0, 1);
    EXPECT_EQ(h_->vote, 0u);
    // Keeping awake overrides a permission already given and takes effect on the vote at once, in
    // both directions, without touching the host's setting.
    wlan_ps_sta_keep_awake(h_, 1);
    EXPECT_EQ(h_->vote, 3u);
    wlan_ps_sta_keep_awake(h_, 0);
    EXPECT_EQ(h_->vote, 0u);
    const uint32_t mark = wlan_log_mem_written();
    wlan_ps_sta_enable_disable_dbg_logs(v_, 1);
    EXPECT_NE(h_->flags2 & PS_STA_F2_DBG_LOGS, 0u);
    // Only the UP bit is cleared and later restored. The second call is then ignored completely:
    // the flag keeps its value and no second record is logged.
    v_->vdev_state &= ~WLAN_VDEV_STATE_UP; /* a vdev that is down is left alone */
    wlan_ps_sta_enable_disable_dbg_logs(v_, 0);
    EXPECT_NE(h_->flags2 & PS_STA_F2_DBG_LOGS, 0u);
    v_->vdev_state |= WLAN_VDEV_STATE_UP;
    EXPECT_EQ(logs_since(mark, "wlan_ps_sta_enable_disable_dbg_logs vdev_id = %d, enable = %d").size(), 1u);
    wlan_ps_sta_force_data_stall_event(h_, 1);
    EXPECT_NE(h_->mon_flags & PS_STA_MON_DATA_STALL, 0u);
    const std::vector<log_rec> ds = logs_since(mark, "wlan_ps_sta_force_data_stall_event: flags_3=0x%x");
    ASSERT_EQ(ds.size(), 1u);
    EXPECT_EQ(ds[0].args[0], h_->mon_flags);
}

// Starts, completions and failures of a scan pause or release scheduled power management through
// the scan client's bit of sched_pause_bitmap.
TEST_F(StaPs, ScanEventsPauseAndReleaseScheduledPm)
{
    connect();
    wlan_vdev *ap = wlan_vdev_get(2);
    const uint16_t low[] = {2412, 2437}, high[] = {2412, 5180};
    const struct {
        uint32_t type;
        const uint16_t *chans;
        uint32_t scan_vdev;
        uint32_t ap_opmode; /* the scanning vdev is an access point */
        uint32_t bitmap;    /* the pause bitmap after it, from paused */
    } cases[] = {
        {WLAN_SCAN_EVT_COMPLETED, low, 1, 0, 0},
        {WLAN_SCAN_EVT_STARTED, high, 2, 1, 1},
        {WLAN_SCAN_EVT_START_FAILED, low, 2, 1, 1}, /* an access point's scan on 5 GHz: ignored */
        {WLAN_SCAN_EVT_START_FAILED, low, 1, 0, 0},
        {WLAN_SCAN_EVT_SUSPENDED, low, 1, 0, 0},
        {WLAN_SCAN_EVT_BSS_CHAN, low, 1, 0, 1}, /* not a pause event */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Each case is enabled and paused afresh, so a result of 0 means that the event released
        // the pause, and 1 that it paused again or was ignored.
        wlan_ps_sta_sched_pm_enable(h_, 1);
        wlan_ps_sta_sched_pm_pause_unpause(h_, PS_STA_SCHED_CLI_SCAN, 1);
        if (ap != nullptr)
            ap->ic_opmode = c.ap_opmode ? WLAN_IC_OPMODE_AP : WLAN_IC_OPMODE_STA;
        wlan_scan_event e{};
        e.type = c.type;
        e.num_chan = 2;
        e.chan_list = c.chans;
        e.vdev_id = c.scan_vdev;
        wlan_ps_sta_scan_evt_handler(nullptr, &e, nullptr);
        EXPECT_EQ(h_->sched_pause_bitmap, c.bitmap);
    }
    /* Released, then a plain start pauses again. */
    wlan_scan_event e{};
    e.type = WLAN_SCAN_EVT_STARTED;
    e.vdev_id = 1;
    // Released first, so that the 1 found after the event can only come from the start. This event
    // has no channel list and a count of 0, and still pauses.
    wlan_ps_sta_sched_pm_pause_unpause(h_, PS_STA_SCHED_CLI_SCAN, 0);
    wlan_ps_sta_scan_evt_handler(nullptr, &e, nullptr);
    EXPECT_EQ(h_->sched_pause_bitmap, 1u);
    /* Disconnected: the handle no longer follows scans. */
    vdev_event(WLAN_VDEV_EVT_DOWN);
    // Enabled again, with no pause set, after the disconnect. The same start event now leaves the
    // bitmap at 0, because the handle is no longer among those that follow scans.
    wlan_ps_sta_sched_pm_enable(h_, 1);
    wlan_ps_sta_scan_evt_handler(nullptr, &e, nullptr);
    EXPECT_EQ(h_->sched_pause_bitmap, 0u);
}

TEST_F(StaPs, AMultiLinkStationKeepsPowerSaveWhenALinkGoesDown)
{
    // Only its address is used, as a non-null multi-link context; the value means nothing.
    int mlo = 0;
    const struct {
        void *mlo_ctx;
        bool kept;
    } cases[] = {{nullptr, false}, {&mlo, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kept);
        wlan_ps_sta_vdev_detach(v_);
        // Changed between the detach and the attach, so each handle lives its whole life with one
        // kind of vdev.
        v_->mlo_ctx = c.mlo_ctx;
        h_ = wlan_ps_sta_vdev_attach(v_);
        connect();
        wlan_ps_sta_bmps_request(h_, 0, 1);
        /* Scheduled PM whose conditions hold (power save allowed, the
         * alternative inactivity time in use). */
        h_->flags |= PS_STA_F_ALT_INACT;
        wlan_ps_sta_sched_pm_enable(h_, 0);
        vdev_event(WLAN_VDEV_EVT_DOWN);
        // A plain station loses its permission, its authorisation and scheduled power management
        // with the link, and the host's disallow bit is set again, so the next connection starts
        // awake. With a multi-link context all four stay as they were.
        EXPECT_EQ((h_->flags & PS_STA_F_PS_ALLOWED) != 0, c.kept);
        EXPECT_EQ((h_->flags & PS_STA_F_AUTH) != 0, c.kept);
        EXPECT_EQ((h_->bmps_bitmap & PS_STA_BMPS_HOST) == 0, c.kept);
        EXPECT_EQ((h_->sched_flags & PS_STA_SCHED_ENABLED) != 0, c.kept);
    }
    // mlo is a local variable, and TearDown still uses the vdev after it has gone.
    v_->mlo_ctx = nullptr;
}

}  // namespace
