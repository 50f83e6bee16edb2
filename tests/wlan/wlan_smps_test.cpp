/*
 * SMPS of virtual channels: the six-state machine over every event, the
 * start and update rules, the configuration change with its queue, time-out,
 * deletion and history, the frames a change puts on the air (decoded by
 * tshark from the air model's capture), the Operating Mode Notification
 * record and the host's SMPS commands built by the host peer and parsed by
 * the image's parser.  The test thread is "WLAN RT0" with its timers on a
 * virtual clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_smps.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/conn_pause_rig.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "tests/wlan/wlan_vdev_cmd_send.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"
#include "wal/wal_peer.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/beacon/wlan_quiet_ie_sta_testing.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_smps_testing.h"
#include "wlan/wlan_rssi_monitor.h"
#include "wlan/wlan_rssi_monitor_testing.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"

namespace {

using namespace wlan_test;

// Collects the completion statuses of one requester in the order they arrive. fn is handed to the
// module as the call back with the answers object as ctx, so that object has to be alive whenever
// the call back can run. Comparing the whole vector also catches a change that is answered twice.
struct answers {
    std::vector<int32_t> status;
    static void fn(void *ctx, int32_t s) { static_cast<answers *>(ctx)->status.push_back(s); }
};

// The state given here is not where the machine starts: reach() finds a new instance idle without
// posting anything. The timeout is in milliseconds, so 20 makes a change end exactly 20000 us
// after it was sent on the virtual clock.
wlan_smps_vc_params params()
{
    wlan_smps_vc_params p{};
    p.state = 3;
    p.timeout = 20;
    p.magic = WLAN_SMPS_VC_MAGIC;
    return p;
}

// rx fills both chainmasks, while the update mask names the fields the request is about. The width
// still matters when the mask leaves it out: an unset width gets a request refused even with the
// default mask.
wlan_smps_cfg_req req(uint16_t rx, uint8_t width = 2, uint32_t mask = WLAN_SMPS_UPD_RX_CHAINMASK)
{
    wlan_smps_cfg_req r{};
    r.cfg.rx_chainmask = rx;
    r.cfg.tx_chainmask = rx;
    r.cfg.channel_width = width;
    r.cfg.ul_mu_disabled = 0;
    r.update_mask = mask;
    return r;
}

/* The station vdev of the air rig, with SMPS on its channel. */
class Smps : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt_;
    wlan_smps_inst *i_ = nullptr;
    uint32_t mark_ = 0;

    // The base environment comes first because the vdev and the air belong to it. The thread has
    // to be entered before the clock is set and the instance made, since the module's timers run
    // on it.
    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        // Instances live in the module and not in the fixture, so any left from an earlier test
        // are dropped before a new one is created.
        wlan_smps_virtual_chan_reset();
        const wlan_smps_vc_params p = params();
        i_ = wlan_smps_virtual_chan_create(&p);
        ASSERT_NE(i_, nullptr);
        // Taken last, so that logs() does not count lines written by the set-up.
        mark_ = wlan_log_mem_written();
    }
    // Set-up undone in reverse: the instances go while this thread still stands in for RT0 and
    // while the vdev they may refer to still exists.
    void TearDown() override
    {
        wlan_smps_virtual_chan_reset();
        rt_.leave();
        MgmtLocalEnv::TearDown();
    }
    void advance(uint64_t us) { rt_.advance(us); }
    // Feeds the machine directly and so passes by the mode rules that start and update apply
    // before they choose an event.
    void post(uint32_t e) { wlan_smps_sm_post(i_, e); }
    /* The instance taken to state s by events from idle. */
    void reach(uint32_t s)
    {
        // Events 3 and 5 enter the pending states, 4 and 6 settle them. Off needs a detour: idle
        // stays idle on event 0, so the machine first goes to static pending, from where event 0
        // leads to off.
        switch (s) {
        case SMPS_STATE_STATIC: post(3), post(4); break;
        case SMPS_STATE_DYNAMIC: post(5), post(6); break;
        case SMPS_STATE_OFF: post(3), post(0); break;
        case SMPS_STATE_STATIC_PENDING: post(3); break;
        case SMPS_STATE_DYNAMIC_PENDING: post(5); break;
        default: break;
        }
        // A failed ASSERT here returns from this helper only; the calling test carries on.
        ASSERT_EQ(i_->state, s);
    }
    // Counts from the end of SetUp and not from the last call, so within a test the numbers add
    // up. A later check that still expects 1 therefore means that no further line was written.
    size_t logs(const std::string &prefix) const { return logs_since(mark_, prefix).size(); }
    /* The station's SMPS instance on the channel. */
    void station_on_channel()
    {
        // The station's instance is made first, then tied to the channel, and the machine is
        // started last, when the channel already has its station.
        STA_SMPS_CREATE_STA_INSTANCE(&vdev_);
        wlan_smps_sta_attach_virtual_chan_ctxt(&vdev_, i_);
        wlan_smps_virtual_chan_start(i_, 1);
    }
};

/* ---- the machine ------------------------------------------------------------------------- */

constexpr int kSame = -1; /* no transition */
// Both negative values demand the same of the machine: state, chain mode and outstanding peers
// stay as they were. Only in the static row does kSame also demand a "dropped ev" log line.
constexpr int kDrop = -2; /* not handled */
// One expected result. {4, 1} means go to state 4 and set mode 1; {1, -1} means go to state 1 and
// leave the mode alone. The modes are the power control values 0 for off, 1 for static and 3 for
// dynamic.
struct step {
    int state;
    int mode; /* -1: no mode set */
};

// Tries all 54 pairs of state and event, each on a new instance brought to its state by reach(),
// so one pair cannot influence the next.
TEST_F(Smps, MachineFollowsItsTableForEveryStateAndEvent)
{
    /* [state][event] -> {next state, mode set}; see the module's table. */
    const step table[SMPS_STATES][9] = {
        /* idle */ {
            {kSame, -1}, {kDrop, -1}, {kSame, -1}, {4, 1}, {kDrop, -1}, {5, 3}, {kDrop, -1}, {kSame, -1}, {kDrop, -1}},
        /* static */
        {{3, 0}, {kSame, -1}, {kSame, -1}, {kSame, -1}, {kSame, -1}, {5, 3}, {kSame, -1}, {3, 0}, {kSame, -1}},
        /* dynamic */
        {{3, 0}, {kDrop, -1}, {kDrop, -1}, {4, 1}, {kDrop, -1}, {kDrop, -1}, {kDrop, -1}, {3, 0}, {kDrop, -1}},
        /* off */
        {{kDrop, -1}, {0, -1}, {kDrop, -1}, {4, 1}, {kDrop, -1}, {5, 3}, {kDrop, -1}, {0, -1}, {kDrop, -1}},
        /* static pending */
        {{3, 0}, {kDrop, -1}, {kDrop, -1}, {kDrop, -1}, {1, -1}, {5, 3}, {kDrop, -1}, {3, 0}, {kDrop, -1}},
        /* dynamic pending */
        {{3, 0}, {kDrop, -1}, {kDrop, -1}, {4, 1}, {kDrop, -1}, {kDrop, -1}, {2, -1}, {3, 0}, {kDrop, -1}},
    };
    for (uint32_t s = 0; s < SMPS_STATES; s++)
        for (uint32_t e = 0; e <= 8; e++) {
            // The checks are shared by all pairs; without the trace a failure would not tell which
            // state and event it came from.
            SCOPED_TRACE("state " + std::to_string(s) + " event " + std::to_string(e));
            wlan_smps_virtual_chan_reset();
            const wlan_smps_vc_params p = params();
            i_ = wlan_smps_virtual_chan_create(&p);
            reach(s);
            // 0x7F is none of the modes in the table. With it in place, an event that sets the
            // mode the state already had still shows up, and so does one that wrongly touches the
            // mode.
            i_->vc_chain_mode = 0x7F;
            wlan_smps_peer_set_add(&i_->pending, 700);
            // Taken after reach(), so that only the event under test can add a dropped line.
            const uint32_t m = wlan_log_mem_written();
            post(e);
            const step &t = table[s][e];
            // A negative entry stands for no move, so the expected state is the one the pair began
            // in.
            EXPECT_EQ(i_->state, t.state < 0 ? s : (uint32_t)t.state);
            if (t.mode >= 0) {
                EXPECT_EQ(i_->vc_chain_mode, (uint32_t)t.mode);
                EXPECT_EQ(i_->sm_power_control, (uint32_t)t.mode);
                EXPECT_EQ(i_->pending.count, 0u) << "a mode change clears the outstanding peers";
            } else {
                EXPECT_EQ(i_->vc_chain_mode, 0x7Fu);
                EXPECT_TRUE(wlan_smps_peer_set_has(&i_->pending, 700));
            }
            const auto dropped = logs_since(m, "SMPS_STATE_STATIC_EVENT: chain: %d, dropped ev:%d");
            if (s == SMPS_STATE_STATIC && t.state == kSame) {
                ASSERT_EQ(dropped.size(), 1u);
                // The first argument of that line is the chain mode, the second the event number.
                EXPECT_EQ(dropped[0].args[1], e);
            } else {
                EXPECT_TRUE(dropped.empty());
            }
        }
}

TEST_F(Smps, StartFollowsTheFirstForcedModeAndUpdateOnlyRestartsAStaticChannel)
{
    /* Firmware-forced dynamic without dynamic SMPS: nothing. */
    wlan_smps_set_modes(i_, 0, 0, WLAN_SMPS_MODE_DYNAMIC);
    wlan_smps_virtual_chan_start(i_, 0);
    const auto inv =
        logs_since(mark_, "wlan_smps_virtual_chan_start: INVALID_SMPS_EVENT event=%d, dynamicSMPSSupported=%d");
    ASSERT_EQ(inv.size(), 1u);
    // Event 5 was picked from the forced mode but refused because dynamic support is 0. Had it
    // been posted, idle would have moved to dynamic pending.
    EXPECT_EQ(inv[0].args, (std::vector<uint32_t>{5u, 0u}));
    EXPECT_EQ(i_->state, SMPS_STATE_IDLE);
    /* No mode at all: the start event, accepted by idle. */
    wlan_smps_virtual_chan_stop(i_);
    wlan_smps_set_modes(i_, 0, 0, 0);
    // Cleared by hand, so that the check for 1 below proves that start sets it.
    i_->enabled = 0;
    wlan_smps_virtual_chan_start(i_, 0);
    EXPECT_EQ(i_->enabled, 1u);
    EXPECT_EQ(i_->state, SMPS_STATE_IDLE);
    /* Host-forced static over a configured dynamic: static pending. */
    wlan_smps_virtual_chan_stop(i_);
    // The three modes are passed in the order configured, host-forced, firmware-forced.
    wlan_smps_set_modes(i_, WLAN_SMPS_MODE_DYNAMIC, WLAN_SMPS_MODE_STATIC, 0);
    wlan_smps_virtual_chan_start(i_, 1);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC_PENDING);
    // Static pending turns to static on the done event alone; the chain mode was already set on
    // entry to the pending state.
    post(SMPS_EVT_DONE_FORCED);
    ASSERT_EQ(i_->state, SMPS_STATE_STATIC);
    /* Static with effective mode 2: the update only restarts the chain setting. */
    uint32_t m = wlan_log_mem_written();
    wlan_smps_virtual_chan_update(i_, 0, 0);
    auto r = logs_since(m, "wlan_smps_virtual_chan_update: restart_smps_sm %d");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args[0], 0u);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC);
    /* Otherwise stop, then start again. */
    wlan_smps_set_modes(i_, WLAN_SMPS_MODE_DYNAMIC, 0, 0);
    m = wlan_log_mem_written();
    wlan_smps_virtual_chan_update(i_, 1, 0);
    r = logs_since(m, "wlan_smps_virtual_chan_update: restart_smps_sm %d");
    ASSERT_EQ(r.size(), 1u);
    // The argument is what shows the restart. By the table event 5 would take static straight to
    // dynamic pending, so the final state is the same with or without the stop.
    EXPECT_EQ(r[0].args[0], 1u);
    EXPECT_EQ(i_->state, SMPS_STATE_DYNAMIC_PENDING) << "stopped to off, then started dynamic";
}

/* ---- configuration changes ------------------------------------------------------------------ */

TEST_F(Smps, ChangesQueueOneDeepAndDeletionAnswersBothRequesters)
{
    wlan_smps_virtual_chan_start(i_, 1);
    answers a, b, c;
    /* Unset fields confirm at once: nothing pending, no call back. */
    wlan_smps_cfg_req bad = req(0xFF);
    // NOT_PENDING tells the requester that the matter is closed and that no call back follows.
    // 0xFF is the unset chainmask, and 15 below is the unset width.
    EXPECT_EQ(wlan_smps_vc_cfg_notify(i_, &bad, answers::fn, &a), WLAN_SMPS_CFG_NOT_PENDING);
    bad = req(0x1, 15);
    EXPECT_EQ(wlan_smps_vc_cfg_notify(i_, &bad, answers::fn, &a), WLAN_SMPS_CFG_NOT_PENDING);
    EXPECT_EQ(logs("wlan_smps_vc_cfg_notify: invalid smps cfg notification value"), 2u);
    EXPECT_TRUE(a.status.empty());
    /* No peer on the channel owes a frame, but the change stays pending
     * while a vdev-level notification is recorded. */
    i_->chain_word |= WLAN_SMPS_CHAIN_VDEV_LEVEL;
    // One request can run and one can wait. The first of three takes the running place, the second
    // the queue, and the third is turned away with NOT_PENDING.
    const wlan_smps_cfg_req one = req(0x1);
    EXPECT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    EXPECT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &b), WLAN_SMPS_CFG_PENDING) << "queued";
    EXPECT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &c), WLAN_SMPS_CFG_NOT_PENDING);
    EXPECT_EQ(logs("wlan_smps_queue_vc_cfg: ERR: something is already queued"), 1u);
    // Whoever was told PENDING is still owed an answer. Deletion gives it to the running and to
    // the queued request, but not to the third, which already had its refusal as the return value.
    STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(i_);
    EXPECT_EQ(a.status, std::vector<int32_t>{WLAN_SMPS_CFG_DELETED});
    EXPECT_EQ(b.status, std::vector<int32_t>{WLAN_SMPS_CFG_DELETED});
    EXPECT_TRUE(c.status.empty());
    EXPECT_EQ(wlan_smps_virtual_chan_count(), 0u);
}

TEST_F(Smps, UnansweredFrameTimesOutWithMinusOneAndTheQueuedRequestRuns)
{
    station_on_channel();
    // Frames are held without an answer, so the time-out is the only thing that can end the first
    // change.
    hw_air::hold(true);
    answers a, b;
    const wlan_smps_cfg_req one = req(0x1);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    const wlan_smps_cfg_req two = req(0x3);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &two, answers::fn, &b), WLAN_SMPS_CFG_PENDING);
    // A request for a single receive chain makes the firmware force static, which takes the
    // machine from its start to static pending.
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC_PENDING);
    /* The air does not answer: no completion before the time-out. */
    advance(19999);
    EXPECT_TRUE(a.status.empty());
    // 19999 + 1 = 20000 us, the 20 ms from params(). The same expiry answers the first request
    // with -1 and takes up the queued one.
    advance(1);
    EXPECT_EQ(a.status, std::vector<int32_t>{-1});
    EXPECT_EQ(logs("wlan_smps_cfg_change_timeout"), 1u);
    EXPECT_EQ(logs("wlan_smps_vc_cfg_notify queued cfg"), 1u);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC) << "event 4 after the firmware-forced change";
    /* A completion of the round that timed out changes nothing. */
    hw_air::hold(false);
    // The held frame completes only now, after its change has ended. A second answer would be
    // appended to the vector, so comparing with a single -1 rules it out.
    hw_air::release();
    (void)air();
    EXPECT_EQ(a.status, std::vector<int32_t>{-1});
}

TEST_F(Smps, TheCompletionOfAPeerThatLeftIsNotSentAgainAndEndsTheChange)
{
    station_on_channel();
    // The peer flags choose the kind of frame: bit 12 gives the HT power save action, bit 25 the
    // VHT operating mode notification.
    bss_.peer_flags = 1u << 12; /* HT */
    hw_air::hold(true);
    answers a;
    const wlan_smps_cfg_req one = req(0x1);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    ASSERT_EQ(i_->pending.count, 1u);
    /* The access point's peer goes before the air answers. */
    wlan_peer *gone = vdev_.bss_peer;
    // Stands for a peer that leaves while its frame is out. The pointer is put back right after
    // the air has run, so that the rest of the test and the tear-down find the vdev as it was.
    vdev_.bss_peer = nullptr;
    hw_air::hold(false);
    hw_air::release();
    const auto f = air();
    vdev_.bss_peer = gone;
    EXPECT_EQ(f.size(), 1u) << "nothing is sent again to a peer that left";
    EXPECT_EQ(i_->pending.count, 0u);
    // Only the number of answers is checked, not the status: the change has to end once, whatever
    // its result.
    ASSERT_EQ(a.status.size(), 1u);
    EXPECT_EQ(i_->cfg_change_stage, 0u);
    EXPECT_EQ(logs("wlan_smps_cfg_change_timeout"), 0u);
    // Five times the time-out. A timer still running after the change had ended would add a second
    // answer here.
    advance(100000);
    EXPECT_EQ(a.status.size(), 1u) << "the time-out has nothing left to end";
}

TEST(SmpsPeerSet, EveryWalPeerIdIsItsOwnMemberWithoutAliasing)
{
    /* The channel's and the access point's outstanding peers: ids beyond
     * 63 neither alias the low ones nor get lost. */
    wlan_smps_peer_set s{};
    // The ids sit on the edges of 64-bit words. With a single 64-bit mask 64 would fall on bit 0,
    // since 64 mod 64 = 0, and 700 would be lost or land on another peer.
    const uint32_t ids[] = {0u, 63u, 64u, 127u, 700u, WLAN_SMPS_PEER_IDS - 1u};
    for (uint32_t id : ids)
        wlan_smps_peer_set_add(&s, id);
    // Neither a repeated id nor one past the range may raise the count: eight adds leave six
    // members.
    wlan_smps_peer_set_add(&s, 700u);
    wlan_smps_peer_set_add(&s, WLAN_SMPS_PEER_IDS); /* no WAL peer has this id */
    EXPECT_EQ(s.count, 6u);
    EXPECT_FALSE(wlan_smps_peer_set_has(&s, 1u));
    EXPECT_FALSE(wlan_smps_peer_set_has(&s, WLAN_SMPS_PEER_IDS));
    EXPECT_TRUE(wlan_smps_peer_set_del(&s, 64u));
    EXPECT_TRUE(wlan_smps_peer_set_has(&s, 0u)) << "64 is not 0";
    EXPECT_FALSE(wlan_smps_peer_set_del(&s, 64u)) << "a completion seen twice leaves once";
    // 64 is already gone, so this loop asks for it a second time. The count must not drop for it,
    // or the unsigned value would pass zero and not end at 0.
    for (uint32_t id : ids)
        (void)wlan_smps_peer_set_del(&s, id);
    EXPECT_EQ(s.count, 0u);
    wlan_smps_vdev ap{};
    static_assert(sizeof(ap.omn_pending) == sizeof(s), "the access point's peers are the same set");
}

TEST_F(Smps, HistoryWrapsAfterTwentyRecords)
{
    wlan_smps_virtual_chan_start(i_, 1);
    // With a vdev-level notification recorded the change stays pending without any peer having to
    // answer, and each request leaves a record of that stage.
    i_->chain_word |= WLAN_SMPS_CHAIN_VDEV_LEVEL;
    answers a;
    const wlan_smps_cfg_req one = req(0x1);
    uint32_t idx = 0;
    (void)wlan_smps_hist_get(&idx);
    EXPECT_EQ(idx, 0u);
    for (uint32_t k = 0; k < 21; k++) {
        // Call back and stage are cleared by hand so that each round counts as a new change.
        // Otherwise the second request would be queued and the third refused.
        i_->cb = nullptr;
        i_->cfg_change_stage = 0;
        ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    }
    const wlan_smps_hist_rec *h = wlan_smps_hist_get(&idx);
    // The index is the next slot to write. After 20 records it is back at 0, and the 21st goes
    // into slot 0 and moves it to 1.
    EXPECT_EQ(idx, 1u) << "21 records: the 21st is written over the first";
    EXPECT_EQ(h[0].stage, (uint32_t)WLAN_SMPS_HIST_VDEV_PENDING);
    EXPECT_EQ(h[19].stage, (uint32_t)WLAN_SMPS_HIST_VDEV_PENDING);
    EXPECT_EQ(h[0].req[0] & 0xFFu, 0x1u);
}

/* ---- frames ----------------------------------------------------------------------------------- */

TEST_F(Smps, HtStationSendsSmPowerSaveAndItsAcknowledgementCompletesTheChange)
{
    station_on_channel();
    bss_.peer_flags = 1u << 12; /* HT */
    bss_.sw_peer_id = 700;      /* beyond a 64-bit mask */
    answers a;
    const wlan_smps_cfg_req one = req(0x1);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    // The peer is entered when the frame is sent and leaves with its completion, so this has to be
    // checked before the air runs.
    EXPECT_TRUE(wlan_smps_peer_set_has(&i_->pending, 700));
    const auto f = air();
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].bytes.size(), 27u);
    // The first 24 bytes are the management header. The body is category 7 (HT), action 1 (SM
    // Power Save) and control 1: power save enabled in its static form. Dynamic would be 3.
    EXPECT_EQ(std::vector<uint8_t>(f[0].bytes.begin() + 24, f[0].bytes.end()), (std::vector<uint8_t>{7, 1, 1}));
    EXPECT_EQ(a.status, std::vector<int32_t>{0}) << "the acknowledgement completes the change";
    EXPECT_EQ(i_->curr.rx_chainmask, 0x1u);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC);
    EXPECT_EQ(i_->pending.count, 0u);

    /* A zero peer address is refused: the change fails at once. */
    memset(bss_.mac, 0, 6);
    answers b;
    const wlan_smps_cfg_req three = req(0x3);
    // The return value is still PENDING although the change has already failed: the call back ran
    // with -1 inside this call. A caller must therefore be ready for its answer before the
    // function returns.
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &three, answers::fn, &b), WLAN_SMPS_CFG_PENDING);
    EXPECT_EQ(b.status, std::vector<int32_t>{-1});
    EXPECT_EQ(logs("wlan_smps_sta_send_action_frame: could not send action frame NULL mac address"), 1u);
    memcpy(bss_.mac, kAp, 6);
}

TEST_F(Smps, AStateLeftUnderAForcedModeIsReadjustedOnceNoFrameIsOwed)
{
    station_on_channel();
    bss_.peer_flags = 1u << 12; /* HT */
    hw_air::hold(true);
    answers a;
    const wlan_smps_cfg_req one = req(0x1);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    // This forced static is what the next step replaces, so that the completion finds a machine
    // that no longer fits its forced mode.
    ASSERT_EQ(i_->fw_forced_mode, WLAN_SMPS_MODE_STATIC);
    /* Another module forces dynamic SMPS while the frame is out. */
    wlan_smps_set_modes(i_, 0, 0, WLAN_SMPS_MODE_DYNAMIC);
    hw_air::hold(false);
    hw_air::release();
    (void)air();
    EXPECT_EQ(a.status, std::vector<int32_t>{0});
    EXPECT_EQ(logs("STA_SMPS_VC_ACTION_FRAME_TX_COMPL : incorrect state readjustment"), 1u);
    // From static or static pending the table leads to dynamic by event 5, which sets mode 3, and
    // then event 6.
    EXPECT_EQ(i_->state, SMPS_STATE_DYNAMIC) << "taken to the forced dynamic mode";
    EXPECT_EQ(i_->vc_chain_mode, WLAN_SMPS_PWR_CTRL_DYNAMIC);
    /* A machine that fits its forced mode is left alone. */
    answers b;
    const wlan_smps_cfg_req three = req(0x3, 2, WLAN_SMPS_UPD_RX_CHAINMASK | WLAN_SMPS_UPD_WIDTH);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &three, answers::fn, &b), WLAN_SMPS_CFG_PENDING);
    (void)air();
    // The count covers the whole test, so it stays at the one line from the first change.
    EXPECT_EQ(logs("STA_SMPS_VC_ACTION_FRAME_TX_COMPL : incorrect state readjustment"), 1u);
}

TEST_F(Smps, AStaticChangeThePeerNeverTookFallsBackToSmpsOffOnTheFallbackTimer)
{
    station_on_channel();
    bss_.peer_flags = 1u << 12; /* HT */
    answers a;
    const wlan_smps_cfg_req one = req(0x1);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    (void)air();
    ASSERT_EQ(a.status, std::vector<int32_t>{0});
    /* Off again on one chain; the host forces static. */
    post(SMPS_EVT_STOP);
    wlan_smps_set_modes(i_, 0, WLAN_SMPS_MODE_STATIC, 0);
    // With the access point taken off the air nobody acknowledges the frame, unlike the held
    // frames of the tests above, which are answered late.
    ASSERT_TRUE(hw_air::unplace(kAp));
    answers b;
    const wlan_smps_cfg_req two = req(0x3);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &two, answers::fn, &b), WLAN_SMPS_CFG_PENDING);
    // The stop left the machine off. The request uses both chains, so it is the host's forced
    // static that brings it to static pending.
    ASSERT_EQ(i_->state, SMPS_STATE_STATIC_PENDING);
    (void)air(); /* the frame and its one resend go unanswered */
    // air() returns the whole capture and not just what is new: 1 frame of the first change + 1 +
    // 1 resend = 3.
    EXPECT_EQ(air().size(), 3u) << "the first change's frame, then the frame and its one resend";
    EXPECT_EQ(b.status, std::vector<int32_t>{-1});
    EXPECT_EQ(logs("STA_SMPS_VC_ACTION_FRAME_TX_COMPL : fallback on legacy SMPS configuration"), 1u);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC_PENDING);
    advance(19999);
    EXPECT_EQ(i_->state, SMPS_STATE_STATIC_PENDING);
    // The request was answered with -1 well before this, but the machine waits in static pending
    // until the fallback timer ends at 20000 us and only then sets mode 0.
    advance(1);
    EXPECT_EQ(i_->state, SMPS_STATE_OFF);
    EXPECT_EQ(i_->vc_chain_mode, WLAN_SMPS_PWR_CTRL_OFF);
}

TEST_F(Smps, VhtStationSendsAnOperatingModeNotificationThatTsharkDecodes)
{
    station_on_channel();
    bss_.peer_flags = 1u << 25; /* VHT */
    // The peer can do two streams, so the single stream in the frame must come from the requested
    // chainmask 0x1.
    bss_.nss = 2;
    answers a;
    const wlan_smps_cfg_req one = req(0x1, 2, WLAN_SMPS_UPD_RX_CHAINMASK | WLAN_SMPS_UPD_WIDTH);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    const auto f = air();
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].bytes.size(), 27u);
    // Category 21 (VHT), action 2 (Operating Mode Notification). In the last byte bits 0-1 hold
    // width 2, which is 80 MHz, and bits 4-6 hold the streams less one, here 0.
    EXPECT_EQ(std::vector<uint8_t>(f[0].bytes.begin() + 24, f[0].bytes.end()), (std::vector<uint8_t>{21, 2, 0x02}));
    EXPECT_EQ(a.status, std::vector<int32_t>{0});
    /* A width change on an HT connection cannot be told. */
    bss_.peer_flags = 1u << 12;
    answers b;
    const wlan_smps_cfg_req w = req(0x1, 1, WLAN_SMPS_UPD_WIDTH);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &w, answers::fn, &b), WLAN_SMPS_CFG_PENDING);
    EXPECT_EQ(b.status, std::vector<int32_t>{-1});
    EXPECT_EQ(logs("wlan_smps_sta_send_action_frame: could not send BW OMN/OMI notification connection is not VHT"),
              1u);

    // The skip stands this late so that the checks on the raw bytes have run even where tshark is
    // absent.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("smps_omn.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    // Type and subtype 0x000d is a management action frame. The other fields must repeat the bytes
    // 21, 2 and 0x02 compared above, this time as an independent decoder reads them.
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.fixed.category_code"
                                         " -e wlan.vht.action -e wlan.vht.operation_mode_notification 2>/dev/null"
                                         " | head -1"),
              "0x000d,21,2,02\n");
}

/* ---- the element record and the host's commands ------------------------------------------------ */

TEST_F(Smps, OmnRecordFollowsTheChannel)
{
    station_on_channel();
    uint8_t ie[4];
    /* SMPS off on the channel: the first byte is 0. */
    wlan_smps_get_omn_ie(&vdev_, ie);
    // Only the first byte is judged: ie was never initialised, and with a length of 0 the
    // remaining bytes carry nothing.
    EXPECT_EQ(ie[0], 0u);
    bss_.peer_flags = 1u << 25;
    answers a;
    const wlan_smps_cfg_req one = req(0x1, 1, WLAN_SMPS_UPD_RX_CHAINMASK | WLAN_SMPS_UPD_WIDTH);
    ASSERT_EQ(wlan_smps_vc_cfg_notify(i_, &one, answers::fn, &a), WLAN_SMPS_CFG_PENDING);
    (void)air();
    wlan_smps_get_omn_ie(&vdev_, ie);
    // 3 bytes follow: element id 199, its length 1 and the mode byte. 0x01 is width 1, 40 MHz,
    // with one stream.
    EXPECT_EQ(std::vector<uint8_t>(ie, ie + 4), (std::vector<uint8_t>{3, 199, 1, 0x01}));
    // The current configuration is written directly, because a request with an unset width would
    // be refused.
    i_->curr.rx_chainmask = 0x3;
    i_->curr.channel_width = WLAN_SMPS_WIDTH_UNSET;
    wlan_smps_get_omn_ie(&vdev_, ie);
    // Chainmask 0x3 gives two streams, so 1 goes into bits 4-6, which is 0x10; with width 3 in the
    // low bits that makes 0x13.
    EXPECT_EQ(ie[3], 0x13u) << "two streams, width unknown: 3";
}

/* ---- the host's commands ------------------------------------------------------------------------ */

class SmpsHost : public WlanDevTest<4> {
protected:
    wal_pdev wp_{};
    virtual_rt0::Thread rt_;
    wlan_vdev *v_ = nullptr;
    wlan_peer peer_{};
    uint32_t mark_ = 0;

    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        // A failed ASSERT in the base set-up returns from that function only, so it has to be
        // looked for here before its vdevs are used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        wlan_smps_virtual_chan_reset();
        wlan_quiet_ie_sta_reset();
        // The quiet module reads time through this hook. It must be the clock that drives the
        // timers, or the time left to the next start would not match what advance() has done.
        wlan_quiet_ie_sta_clock_set([] { return virtual_rt0::now_us(); });
        wal_event_handler_reset();
        v_ = up_station(1, &wp_);
        STA_SMPS_CREATE_STA_INSTANCE(v_);
        mark_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        wlan_quiet_ie_sta_reset();
        wlan_quiet_ie_sta_clock_set(nullptr);
        wal_event_handler_reset();
        wlan_smps_virtual_chan_reset();
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    void advance(uint64_t us) { rt_.advance(us); }
    // Takes a built command through the image's parser to its handler. True means only that the
    // parser accepted it; a handler that ignores the values, as for an absent vdev, still gives
    // true.
    static bool host_cmd(uint32_t id, std::vector<uint8_t> msg)
    {
        const uint32_t len = (uint32_t)msg.size();
        // The parser gets the real length and the size of the enlarged buffer separately, so the
        // zero padding is room behind the message and does not count as part of it.
        msg.resize(msg.size() + 256, 0);
        wmi_parsed_ent *ents = nullptr;
        if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) != 0 || ents == nullptr)
            return false;
        if (id == WMI_STA_SMPS_FORCE_MODE_CMDID)
            wlan_smps_force_mode_cmd(nullptr, id, ents, len);
        else
            wlan_smps_param_cmd(nullptr, id, ents, len);
        return true;
    }
};

TEST_F(SmpsHost, ThresholdsOptionAndForcedModeFromTheHost)
{
    /* The host's thresholds: 128 kept, -70 + 160. */
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 3, 128)));
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 4, (uint32_t)-70)));
    const wlan_smps_vdev *sv = wlan_smps_vdev_get(v_);
    ASSERT_NE(sv, nullptr);
    // The indexes cross over: parameter 3 sets rssi_thresh[1] and param_word[0], parameter 4 sets
    // rssi_thresh[0] and param_word[1].
    EXPECT_EQ(sv->rssi_thresh[1], 128u);
    // A negative dBm value is stored as an offset from -160: -70 + 160 = 90. The raw word is kept
    // beside it unchanged.
    EXPECT_EQ(sv->rssi_thresh[0], 90u);
    EXPECT_EQ(sv->param_word[1], (uint32_t)-70);
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 5, 1)));
    EXPECT_EQ(wlan_smps_options_get() & WLAN_SMPS_OPT_RSSI_SWITCH, WLAN_SMPS_OPT_RSSI_SWITCH);
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 5, 0)));
    EXPECT_EQ(wlan_smps_options_get() & WLAN_SMPS_OPT_RSSI_SWITCH, 0u);
    /* A vdev that is not there and an unknown parameter change nothing. */
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(31, 3, 7)));
    // An id far outside any vdev table must be turned away just like the merely absent 31.
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(0xFFFFFFFFu, 3, 7)));
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 9, 7)));
    EXPECT_EQ(sv->rssi_thresh[1], 128u);
    /* 0x22001 is accepted and ignored; a short command is refused by the parser. */
    ASSERT_TRUE(host_cmd(0x22001, host::wmi_smps_force_mode_tlvs(1, 2)));
    EXPECT_EQ(sv->param_word[0], 128u);
    EXPECT_FALSE(host_cmd(0x22002, host::wmi_smps_force_mode_tlvs(1, 2)));
}

TEST_F(SmpsHost, StationQuietPausesTheVdevEachPeriodAndReportsToTheHost)
{
    // The counters may already hold pauses from earlier tests, so only the difference from this
    // snapshot is used.
    const wal_vdev_tx_pause_asked before = *wal_vdev_tx_pause_asked_get();
    auto pauses = [&] { return wal_vdev_tx_pause_asked_get()->pauses - before.pauses; };
    auto unpauses = [&] { return wal_vdev_tx_pause_asked_get()->unpauses - before.unpauses; };
    ASSERT_TRUE(vdev_cmd_send(0x5018, host::wmi_vdev_sta_quiet_tlvs(1, 100, 10, 20, 1)));
    const auto l = logs_since(mark_, "QUIET IE STA:vdevId=%d,next_start=%d,period=%d,duration=%d,quiet_enabled=%d");
    ASSERT_EQ(l.size(), 1u);
    // The command gives time units of 1024 us: start 10 is 10240, period 100 is 102400 and
    // duration 20 is 20480.
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1u, 10240u, 102400u, 20480u, 1u}));
    auto ev = events(0x4A001);
    ASSERT_EQ(ev.size(), 1u);
    // The low half of the first word is the length of what follows: 0x1C = 28 bytes, the seven
    // words after it.
    EXPECT_EQ(ev[0].payload(), wmi_capture::le_words({0x040E001Cu, 1, 1, 10240, 102400, 20480, 10, 1}));
    host::wmi_quiet_sta_report r;
    const auto pl = ev[0].payload();
    ASSERT_TRUE(host::wmi_quiet_sta_decode(pl.data(), pl.size(), r));
    EXPECT_EQ(r.duration_us, 20480u);
    complete_all();
    EXPECT_EQ(wal_event_quiet_start_us(), 10240) << "the kind-5 query answers the time to the start";

    advance(10239);
    EXPECT_EQ(pauses(), 0u);
    advance(1);
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_module, 82u);
    advance(20480);
    EXPECT_EQ(unpauses(), 1u);
    // The clock is now at the end of the first interval. The next start is one period after the
    // previous one, so 102400 - 20480 = 81920 us remain.
    EXPECT_EQ(wal_event_quiet_start_us(), 102400 - 20480);
    advance(102400 - 20480);
    EXPECT_EQ(pauses(), 2u) << "the period repeats";
    // 5000 us into the second interval of 20480 us, so the pause is in force when the disable
    // arrives.
    advance(5000);
    /* Disabled inside an interval: the pause goes, the timer stops. */
    ASSERT_TRUE(vdev_cmd_send(0x5018, host::wmi_vdev_sta_quiet_tlvs(1, 100, 10, 20, 0)));
    EXPECT_EQ(unpauses(), 2u);
    EXPECT_EQ(wal_event_quiet_start_us(), -1);
    // complete_all() cleared the first report, so this is the one made for the disable command.
    EXPECT_EQ(events(0x4A001).size(), 1u);
    // Long enough for nine more periods of 102400 us; a timer still running would raise the pause
    // count.
    advance(1000000);
    EXPECT_EQ(pauses(), 2u);
    complete_all();

    /* 32-bit TU values do not wrap; an access-point vdev is not a station. */
    ASSERT_TRUE(vdev_cmd_send(0x5018, host::wmi_vdev_sta_quiet_tlvs(1, 0xFFFFFFFFu, 1, 0x10000000u, 1)));
    const wlan_quiet_sta *q = wlan_quiet_ie_sta_get(v_);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->period_us, 0xFFFFFFFFull * 1024u);
    // 0x10000000 * 1024 is 2^38, which would be 0 in 32 bits, so a product formed before widening
    // would show at once.
    EXPECT_EQ(q->duration_us, 0x10000000ull * 1024u);
    complete_all();
    created(2, WLAN_IC_OPMODE_AP);
    ASSERT_TRUE(vdev_cmd_send(0x5018, host::wmi_vdev_sta_quiet_tlvs(2, 100, 10, 20, 1)));
    EXPECT_TRUE(events(0x4A001).empty());
    EXPECT_EQ(wlan_quiet_ie_sta_get(vdev(2)), nullptr);
}

TEST_F(SmpsHost, TheAuthorisedPeerSetsTheConfigurationAndTheBeaconRssiSwitchesTheStreams)
{
    rssi_monitor_reset();
    v_->bcn_rssi_avg = -60;
    rssi_monitor_ctx *mon = rssi_monitor_attach(v_);
    ASSERT_NE(mon, nullptr);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(v_);
    ASSERT_NE(info, nullptr);
    // Two streams are configured to begin with, so that the drop to one and the return to two can
    // both be seen.
    info->rx_streams[0] = info->rx_streams[1] = 2;
    info->tx_streams[1] = 2;
    wal_peer wp{};
    wp.sw_peer_id = 3;
    peer_.nss = 2;
    peer_.wal_peer_ptr = &wp;
    v_->bss_peer = &peer_;
    v_->ap_operate_bw = 2;
    ASSERT_TRUE(conn_pause_rig::peer_pools(4, 8, 0));
    qcache_peer q{};
    alignas(8) uint8_t qdata[WAL_PEER_DATA_BYTES] = {};
    conn_pause_rig::peer_slot(&wp, &q, qdata);
    /* The host: region 0 below -70 dBm, region 1 back above -65 dBm, switching on. */
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 4, (uint32_t)-70)));
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 3, (uint32_t)-65)));
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 5, 1)));
    // Goes through the vdev's general event path and not straight to the SMPS handler, so it also
    // shows whether a handler is registered.
    auto notify = [&](uint32_t code) {
        wlan_vdev_event e{};
        e.code = code;
        wlan_vdev_event_notify(v_, &e);
    };
    /* Not yet authorised: nothing registered, the configuration unset. */
    notify(WLAN_SMPS_VDEV_NOTIF_UP);
    const wlan_smps_vdev *sv = wlan_smps_vdev_get(v_);
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(sv->peer_is_auth, 0u);
    EXPECT_EQ(mon->head, nullptr);
    const auto l = logs_since(mark_, "wlan_smps_sta_vdev_notif_handler[%d]: type=%d, peer_is_auth=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], WLAN_SMPS_VDEV_NOTIF_UP);

    // The authorisation is read from the queue record behind the WAL peer, so setting it there is
    // enough for the next peer-state event.
    q.qpeer_flags = QPEER_F_AUTHORIZED;
    notify(WLAN_SMPS_VDEV_NOTIF_PEER_STATE);
    EXPECT_EQ(sv->peer_is_auth, 1u);
    const auto init = logs_since(mark_, "wlan_smps_init_sta_curr_config: bandwidth=%d, ul_disablemu=%d rxnss=%d");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(init[0].args.begin(), init[0].args.begin() + 4),
              (std::vector<uint32_t>{2, 0, 2, 2}));
    EXPECT_EQ(sv->curr.channel_width, 2u);
    /* -60 dBm is above the region-0 threshold: one stream, a low threshold. */
    EXPECT_EQ(sv->rssi_region, 0u);
    // The two thresholds leave a gap: region 0 ends below -70 dBm and returns above -65 dBm, so a
    // signal wavering between them does not switch the streams back and forth. Only the threshold
    // that can end the current region is armed.
    EXPECT_EQ(info->rx_streams[0], 1u);
    ASSERT_NE(mon->head, nullptr);
    EXPECT_EQ(mon->head->client_id, WLAN_SMPS_RSSI_CLIENT);
    EXPECT_EQ(mon->head->enable, RSSI_MON_EN_LOW);
    EXPECT_EQ(mon->head->thresh[0], -70);

    /* The signal drops: region 1, every configured stream, a high threshold. */
    v_->bcn_rssi_avg = -75;
    // The average is lowered first and the hardware event raised by hand, so that the value and
    // the event agree when the client is called.
    rssi_monitor_hw_event(mon, RSSI_MON_HW_EVT_LOW);
    EXPECT_EQ(sv->rssi_region, 1u);
    EXPECT_EQ(info->rx_streams[0], 2u);
    EXPECT_EQ(mon->head->enable, RSSI_MON_EN_HIGH);
    EXPECT_EQ(mon->head->thresh[1], -65);
    EXPECT_EQ(mon->head->next, nullptr) << "the client keeps one record";
    v_->bcn_rssi_avg = -60;
    rssi_monitor_hw_event(mon, RSSI_MON_HW_EVT_HIGH);
    EXPECT_EQ(sv->rssi_region, 0u);
    EXPECT_EQ(info->rx_streams[0], 1u);

    /* A disconnect clears the connection and the thresholds. */
    notify(WLAN_SMPS_VDEV_NOTIF_DOWN);
    EXPECT_EQ(sv->peer_is_auth, 0u);
    // The client's record stays in the monitor's list with nothing enabled; it is not removed.
    EXPECT_EQ(mon->head->enable, 0u);
    /* Switching off: a start registers nothing. */
    q.qpeer_flags = QPEER_F_AUTHORIZED;
    ASSERT_TRUE(host_cmd(0x22002, host::wmi_smps_param_tlvs(1, 5, 0)));
    notify(WLAN_SMPS_VDEV_NOTIF_PEER_STATE);
    EXPECT_EQ(mon->head->enable, 0u);
    STA_SMPS_DELETE_STA_INSTANCE(v_);
    notify(WLAN_SMPS_VDEV_NOTIF_PEER_STATE);
    // Four events reached the handler: up, peer state, down and peer state. The fifth came after
    // the deletion and left no line.
    EXPECT_EQ(logs_since(mark_, "wlan_smps_sta_vdev_notif_handler").size(), 4u) << "deleted: no handler";
    rssi_monitor_free(v_);
    // wp, q and peer_ belong to this test, so the pointer to the peer and the WAL peer state are
    // cleared before they go out of scope.
    v_->bss_peer = nullptr;
    wal_peer_state_reset();
    wlan_vdev_start_reset();
}

}  // namespace
