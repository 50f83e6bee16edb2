/*
 * vdev stop and down: the stopped event at once and after a queue drain,
 * the transmit abort and the device reset of a failed abort, the WAL peer
 * event that finishes a waiting stop, down with its events and the move
 * back to MAC 0, the install-key-complete event, the host's stop and down
 * commands with bad ids, and the delete of a started vdev.
 *
 * The test plays "WLAN RT0".  The vdevs are records of the table made
 * "created" by hand over zeroed WAL vdevs; the transmit abort, the
 * resource-manager release and the migration are recorded through the
 * stop's neighbour table, the thread notifications through the vdev
 * manager's.  Queue depths come from the WAL stand-in's table.  Events are
 * caught where they leave for HTC.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/flush_requests.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stop_hw.h"
#include "wal/wal_vdev_stop_hw_testing.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_migrate_testing.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_stop_testing.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

const char kAbortLog[] =
    "VDEV_STOP_ABORT_TX try_to_abort 0x%x abort_fails 0x%x abort_succeeds 0x%x after_abort 0x%x";
const char kStoppedLog[] = "VDEV_SEQ_DBG VDEV_STOPPED_EVT vdev_id %d pdev_id %d HWQ depth= %d, SWQ depth = %d";
const char kPeerEvtLog[] = "WAL Peer event Vdev ID = %d HW Q depth= %d, SW Q depth = %d";
const char kPeerEvtIgnoredLog[] = "WAL Peer event vdevp %d is_free %d, is_vdev_stopping %d";
const char kDownCmdLog[] = "VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id %d pdev_id %d vdev_down_cnt %d";

/* ---- neighbours ---------------------------------------------------------------------- */

struct abort_call {
    wal_pdev *pdev;
    uint32_t reason;
};
std::vector<abort_call> g_aborts;
uint32_t g_abort_result;
std::function<void()> g_during_abort;             /* what the MAC does while it aborts */
std::vector<uint32_t> g_releases;                 /* vdev ids */
std::vector<std::pair<uint32_t, uint32_t>> g_migrations;  /* {vdev id, to MAC} */
std::vector<std::pair<uint32_t, uint32_t>> g_notes;       /* {code, vdev id} of RT notifications */
std::vector<std::pair<uint32_t, uint32_t>> g_vdev_evts;   /* {vdev id, code} */

uint32_t fake_tx_abort(wal_pdev *pdev, uint32_t reason)
{
    g_aborts.push_back({pdev, reason});
    if (g_during_abort)
        g_during_abort();
    return g_abort_result;
}
void fake_release(wlan_vdev *v)
{
    g_releases.push_back(v->vdev_id);
    v->resmgr_link = nullptr;
    v->hp_chreq = nullptr;
}
void fake_migrate(wlan_vdev *v, uint32_t to)
{
    g_migrations.push_back({v->vdev_id, to});
    v->mac_id = (uint8_t)to;
}
std::vector<std::pair<uint32_t, uint32_t>> g_pauses;     /* {vdev id, module} */
int32_t fake_pause(wlan_vdev *v, uint32_t module)
{
    g_pauses.push_back({v->vdev_id, module});
    return 0;
}
const wlan_vdev_stop_ops k_stop_ops = {fake_tx_abort, fake_release, fake_migrate, fake_pause};

/* Thread notifications: word = code << 8 | vdev id (or similar); only
 * counted here. */
uint32_t fake_msg_send(uint32_t, uint32_t msg_id, uint32_t word)
{
    g_notes.push_back({msg_id, word});
    return 0;
}

void record_evt(wlan_vdev *v, void *evt, void *)
{
    g_vdev_evts.push_back({v->vdev_id, static_cast<wlan_vdev_event *>(evt)->code});
}

class VdevStop : public WlanDevTest<8> {
public:
    wal_pdev wal_{};
    wlan_vdev_ops vdev_ops_{};

    void prepare() override
    {
        wlan_vdev_start_reset();
        wlan_vdev_up_reset();
        wlan_vdev_sched_reset();
        wlan_vdev_stop_ops_set(&k_stop_ops);
        wlan_vdev_stop_calls_reset();
        wlan_vdev_migrate_reset();
        wal_vdev_stop_hw_reset();
        resmgr_reset();
        g_aborts.clear();
        g_abort_result = 1;
        g_during_abort = nullptr;
        g_releases.clear();
        g_migrations.clear();
        g_notes.clear();
        g_vdev_evts.clear();
        g_pauses.clear();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        pdev_->wal_dev = &wal_;
        vdev_ops_ = *wlan_vdev_ops_get();
        vdev_ops_.msg_send = fake_msg_send;
        wlan_vdev_ops_set(&vdev_ops_);
        bind_wal_vdevs();
    }
    void restore() override
    {
        wlan_vdev_ops_set(nullptr);
        wlan_vdev_stop_ops_set(nullptr);
        wlan_vdev_stop_calls_reset();
        wal_vdev_stop_hw_reset();
        wlan_vdev_start_reset();
        wlan_vdev_up_reset();
        wlan_vdev_sched_reset();
        wlan_vdev_migrate_reset();
    }
    wlan_vdev *started(uint32_t id, uint8_t opmode, bool up)
    {
        wlan_vdev *v = created(id, opmode);
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE | (up ? WLAN_VDEV_STATE_UP : 0u);
        v->is_up = up ? 1 : 0;
        return v;
    }
    static std::vector<bytes> events_of(uint32_t id)
    {
        std::vector<bytes> out;
        for (const auto &e : g_sent)
            if (e.id() == id)
                out.push_back(e.payload());
        return out;
    }
    /* One peer of the WAL vdev with one TID holding hw frames in the
     * hardware queues and sw frames of the firmware's own. */
    wal_peer queued_peer_[8]{};
    wal_tid queued_tid_[8]{};
    void queue(uint32_t vdev_id, uint32_t hw, uint32_t sw)
    {
        wal_vdev &wv = wal_vdevs_[vdev_id];
        wal_peer &p = queued_peer_[vdev_id];
        wal_tid &t = queued_tid_[vdev_id];
        t.hw_count = hw;
        t.sw_count = sw;
        if (wv.peer_head == &p)
            return;
        p.vdev = &wv;
        p.tid_head = p.tid_tail = &t;
        p.next = wv.peer_head;
        wv.peer_head = &p;
    }
    void peer_event(uint32_t vdev_id)
    {
        wal_peer peer{};
        peer.vdev = &wal_vdevs_[vdev_id];
        wal_peer_event ev{};
        ev.event = WLAN_VDEV_STOP_PEER_EVT_MASK;
        wlan_vdev_stop_peer_evt_handler(&peer, &ev);
    }
};

bytes stopped_bytes(uint8_t id) { return bytes{0x04, 0x00, 0x29, 0x00, id, 0, 0, 0}; }

/* ---- stop command ----------------------------------------------------------------------- */

TEST_F(VdevStop, IdleVdevGetsStoppedEventAtOnceAndNothingElse)
{
    wlan_vdev *v = created(3, WLAN_IC_OPMODE_AP);
    const uint32_t cf = v->ctrl_flags;
    const uint16_t st = v->vdev_state;
    wlan_vdev_stop_cmd(v);
    const auto ev = events_of(WLAN_VDEV_STOPPED_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], stopped_bytes(3));
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(v->ctrl_flags, cf);
    EXPECT_EQ(v->vdev_state, st);
    EXPECT_EQ(wal_vdevs_[3].flags & WLAN_VDEV_WAL_STOPPING, 0u);
    EXPECT_TRUE(g_aborts.empty());
    EXPECT_TRUE(g_releases.empty());
    EXPECT_EQ(wlan_vdev_stop_calls_get()->stops_active, 0u);
}

TEST_F(VdevStop, StartedVdevWithEmptyQueueStopsAndReportsAtOnce)
{
    wlan_vdev *v = started(2, WLAN_IC_OPMODE_AP, true);
    wlan_vdev_event_handler_register(v, record_evt, nullptr);
    queue(2, 0, 7);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t resumes = wal_dfs_calls_get()->sched_resumes;
    wlan_vdev_stop_cmd(v);
    EXPECT_EQ(wal_dfs_calls_get()->sched_resumes, resumes + 1);
    const auto ev = events_of(WLAN_VDEV_STOPPED_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], stopped_bytes(2));
    EXPECT_EQ(v->vdev_state & (WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP), 0u);
    EXPECT_EQ(v->is_up, 0u);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_REQ, 0u);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_WAIT, 0u);
    EXPECT_EQ(wal_vdevs_[2].flags & WLAN_VDEV_WAL_STOPPING, 0u);
    EXPECT_EQ(g_releases, (std::vector<uint32_t>{2}));
    EXPECT_EQ(g_pauses, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 16}}));
    EXPECT_TRUE(g_aborts.empty());
    EXPECT_EQ(g_vdev_evts, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}}));
    const auto l = logs_since(seq, kStoppedLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{2, 0, 0, 7}));
}

TEST_F(VdevStop, QueuedFramesAbortTransmitAndEventWaitsForDrain)
{
    wlan_vdev *v = started(4, WLAN_IC_OPMODE_STA, false);
    queue(4, 3, 5);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t resets = wal_dev_reset_last_req()->count;
    wlan_vdev_stop_cmd(v);
    EXPECT_TRUE(events_of(WLAN_VDEV_STOPPED_EVENTID).empty());
    ASSERT_EQ(g_aborts.size(), 1u);
    EXPECT_EQ(g_aborts[0].pdev, &wal_);
    EXPECT_EQ(g_aborts[0].reason, 6u);
    EXPECT_EQ(wal_dev_reset_last_req()->count, resets);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_WAIT, 0u);
    EXPECT_NE(wal_vdevs_[4].flags & WLAN_VDEV_WAL_STOPPING, 0u);
    auto l = logs_since(seq, "VDEV_STOP_ABORT_TX");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, kAbortLog);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0x30005, 0, 0x30005, 0x30005}));

    /* Progress, not yet empty: logged, no event. */
    queue(4, 1, 2);
    peer_event(4);
    EXPECT_TRUE(events_of(WLAN_VDEV_STOPPED_EVENTID).empty());
    l = logs_since(seq, kPeerEvtLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{4, 1, 2}));

    /* Drained: the event goes and the waiting state ends. */
    queue(4, 0, 0);
    peer_event(4);
    const auto ev = events_of(WLAN_VDEV_STOPPED_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], stopped_bytes(4));
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_WAIT, 0u);
    EXPECT_EQ(wal_vdevs_[4].flags & WLAN_VDEV_WAL_STOPPING, 0u);

    /* A late event after the stop ended only logs. */
    const uint32_t seq2 = wlan_log_mem_written();
    peer_event(4);
    EXPECT_EQ(events_of(WLAN_VDEV_STOPPED_EVENTID).size(), 1u);
    l = logs_since(seq2, kPeerEvtIgnoredLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 0u);
    EXPECT_EQ(l[0].args[2], 0u);
}

// The abort empties the queues: whether the drain's peer event comes while
// the MAC aborts (on its own thread, with the wait armed) or never, the
// host gets exactly one stopped event and the wait ends.
TEST_F(VdevStop, AQueueTheAbortDrainsEndsTheStopOnceWithOrWithoutItsPeerEvent)
{
    for (const bool event_during_abort : {true, false}) {
        SCOPED_TRACE(event_during_abort ? "peer event during the abort" : "no peer event");
        g_sent.clear();
        wlan_vdev *v = started(2, WLAN_IC_OPMODE_AP, true);
        queue(2, 4, 1);
        g_during_abort = [&] {
            queue(2, 0, 0);
            if (event_during_abort)
                peer_event(2);
        };
        wlan_vdev_stop_cmd(v);
        const auto ev = events_of(WLAN_VDEV_STOPPED_EVENTID);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0], stopped_bytes(2));
        EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_WAIT, 0u);
        EXPECT_EQ(wal_vdevs_[2].flags & WLAN_VDEV_WAL_STOPPING, 0u);
        /* A later event of the same drain reports nothing more. */
        peer_event(2);
        EXPECT_EQ(events_of(WLAN_VDEV_STOPPED_EVENTID).size(), 1u);
        g_during_abort = nullptr;
    }
}

TEST_F(VdevStop, FailedAbortResetsTheDeviceWithReason8)
{
    wlan_vdev *v = started(1, WLAN_IC_OPMODE_AP, true);
    queue(1, 2, 0);
    g_abort_result = 0;
    const uint32_t resets = wal_dev_reset_last_req()->count;
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_stop_cmd(v);
    EXPECT_EQ(wal_dev_reset_last_req()->count, resets + 1);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 8u);
    EXPECT_EQ(wal_dev_reset_last_req()->pdev, &wal_);
    EXPECT_EQ(wlan_vdev_stop_calls_get()->abort_fails, 1u);
    const auto l = logs_since(seq, "VDEV_STOP_ABORT_TX");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0x20000, 0x20000, 0x20000, 0x20000}));
    EXPECT_TRUE(events_of(WLAN_VDEV_STOPPED_EVENTID).empty());
}

TEST_F(VdevStop, SecondStopWhileWaitingStillWaits)
{
    wlan_vdev *v = started(5, WLAN_IC_OPMODE_AP, false);
    queue(5, 1, 0);
    wlan_vdev_stop_cmd(v);
    wlan_vdev_stop_cmd(v); /* not started any more, but the first stop still waits */
    EXPECT_TRUE(events_of(WLAN_VDEV_STOPPED_EVENTID).empty());
    EXPECT_EQ(g_aborts.size(), 2u);
    queue(5, 0, 0);
    peer_event(5);
    EXPECT_EQ(events_of(WLAN_VDEV_STOPPED_EVENTID).size(), 1u);
}

TEST_F(VdevStop, PeerEventsThatFinishNothing)
{
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_stop_peer_evt_handler(nullptr, nullptr);   /* no peer */
    wal_vdev stray{};
    stray.vdev_id = 9;
    wal_peer peer{};
    peer.vdev = &stray;                                   /* no vdev of this WAL vdev */
    wlan_vdev_stop_peer_evt_handler(&peer, nullptr);
    peer_event(6);                                        /* free vdev */
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(logs_since(seq, kPeerEvtIgnoredLog).size(), 3u);
    const auto l = logs_since(seq, kPeerEvtIgnoredLog);
    EXPECT_EQ(l[2].args[1], 1u); /* is_free */
}

TEST_F(VdevStop, StopOfAVdevNotStartedIsHarmless)
{
    wlan_vdev *v = created(2, WLAN_IC_OPMODE_STA);
    wlan_vdev_stop(v);
    wlan_vdev_stop(nullptr);
    EXPECT_TRUE(g_releases.empty());
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(wlan_vdev_stop_calls_get()->stops, 2u);
    EXPECT_EQ(wlan_vdev_stop_calls_get()->stops_active, 0u);
}

TEST_F(VdevStop, RestartStopMarksTheWalVdev)
{
    wlan_vdev *v = started(3, WLAN_IC_OPMODE_AP, false);
    v->vdev_state |= WLAN_VDEV_STATE_RESTART;
    wlan_vdev_stop(v);
    EXPECT_NE(wal_vdevs_[3].flags & WLAN_VDEV_WAL_RESTART_STOP, 0u);
    EXPECT_TRUE(g_pauses.empty()); /* a restart keeps the vdev running */
    EXPECT_EQ(v->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
    EXPECT_FALSE(g_notes.empty());  /* the MAC's threads hear of the stop */
}

TEST_F(VdevStop, StopFlushesEveryTidOfTheBssPeer)
{
    wlan_vdev *v = started(1, WLAN_IC_OPMODE_STA, true);
    wal_peer wp{};
    wp.sw_peer_id = 17;
    wlan_peer bss{};
    bss.wal_peer_ptr = &wp;
    v->bss_peer = &bss;
    const uint32_t from = flush_requests::mark();
    wlan_vdev_stop(v);
    v->bss_peer = nullptr;
    const std::vector<flush_requests::req> asked = flush_requests::since(from);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].sw_peer_id, 17u);
    EXPECT_EQ(asked[0].tid_mask, 0xFFFFFFFFu);
    EXPECT_EQ(asked[0].reason, 0x200u);
    wlan_vdev_flush_peer_tids(nullptr);
    EXPECT_EQ(flush_requests::since(from).size(), 1u);
}

/* ---- down ------------------------------------------------------------------------------------ */

TEST_F(VdevStop, DownOfAnUpVdevStopsThenGoesDown)
{
    wlan_vdev *v = started(2, WLAN_IC_OPMODE_AP, true);
    wlan_vdev_event_handler_register(v, record_evt, nullptr);
    v->ctrl_flags |= WLAN_VDEV_CTRL_UP_DONE;
    memcpy(v->mac_addr2, "\x02\x11\x22\x33\x44\x55", 6);
    memcpy(v->mac_addr, "\x02\xAA\xAA\xAA\xAA\xAA", 6);
    wlan_vdev_down_cmd(v);
    EXPECT_EQ(g_vdev_evts, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {2, 2}}));
    EXPECT_EQ(v->vdev_state & (WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP), 0u);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_DOWN_REQ, 0u);
    EXPECT_EQ(v->ctrl_flags & (WLAN_VDEV_CTRL_STOP_REQ | WLAN_VDEV_CTRL_UP_DONE | WLAN_VDEV_CTRL_STOP_WAIT), 0u);
    EXPECT_EQ(0, memcmp(v->mac_addr, "\x02\x11\x22\x33\x44\x55", 6));
    EXPECT_TRUE(g_migrations.empty());
    EXPECT_TRUE(g_sent.empty()); /* down sends no event */
}

TEST_F(VdevStop, StopEndsTheFilsModeAndFreesThePdevsFilsTimer)
{
    wal_fils_reset();
    wlan_vdev *v = started(2, WLAN_IC_OPMODE_AP, true);
    wal_vdevs_[2].pdev = &wal_;
    wlan_vdev_params_get(v)->fils_period_us = 20480;
    wlan_vdev_bits_set(&v->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_HOST);
    wlan_vdev_fils_set_period(v);
    ASSERT_EQ(wal_fils_get(&wal_)->vdev_id, 2u);
    wlan_vdev_stop(v);
    EXPECT_EQ(wlan_vdev_bits_get(&v->ctrl_flags2) & (WLAN_VDEV_CTRL2_FILS_FW | WLAN_VDEV_CTRL2_FILS_HOST), 0u);
    EXPECT_EQ(wlan_vdev_fils_period(v), 0u);
    EXPECT_EQ(wal_fils_get(&wal_)->vdev_id, WAL_FILS_NO_VDEV);
    EXPECT_EQ(wal_fils_get(&wal_)->period_us, 0u);
    wal_vdevs_[2].pdev = nullptr;
    wal_fils_reset();
}

TEST_F(VdevStop, DownGivesTheAstVdevRoleBack)
{
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "not held");
        wlan_vdev *v = started(3, WLAN_IC_OPMODE_STA, true);
        if (held)
            wlan_vdev_bits_set(&v->ctrl_flags2, WLAN_VDEV_CTRL2_AST_VDEV);
        wal_vdev_param_calls_clear();
        wlan_vdev_down(v);
        EXPECT_EQ(wlan_vdev_bits_get(&v->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
        wal_vdev_param_call calls[WAL_VDEV_PARAM_LOG];
        const uint32_t n = wal_vdev_param_calls(calls, WAL_VDEV_PARAM_LOG);
        std::vector<uint32_t> ast;
        for (uint32_t i = 0; i < n; i++)
            if (calls[i].vdev == &wal_vdevs_[3] && calls[i].param_id == WLAN_VDEV_WAL_PARAM_AST)
                ast.push_back(calls[i].value);
        EXPECT_EQ(ast, held ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
}

TEST_F(VdevStop, DownOfANotStartedVdevSendsNoVdevEvent)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_event_handler_register(v, record_evt, nullptr);
    wlan_vdev_down(v);
    wlan_vdev_down(nullptr);
    EXPECT_TRUE(g_vdev_evts.empty());
    EXPECT_EQ(wlan_vdev_stop_calls_get()->downs, 2u);
}

struct mac_case {
    const char *name;
    bool restart;
    uint32_t migrations;
    uint8_t mac_after;
    uint32_t traces;
};

TEST_F(VdevStop, DownOnMac1MovesToMac0UnlessRestarting)
{
    const mac_case cases[] = {
        {"plain down", false, 1, 0, 0},
        {"restart keeps the MAC (not a MAC of this device: error trace)", true, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_migrations.clear();
        wlan_vdev *v = started(3, WLAN_IC_OPMODE_STA, true);
        v->mac_id = 1;
        v->vdev_state = (uint16_t)((v->vdev_state & ~WLAN_VDEV_STATE_RESTART) |
                                   (c.restart ? WLAN_VDEV_STATE_RESTART : 0u));
        const uint32_t tr = trace_idx();
        wlan_vdev_down(v);
        EXPECT_EQ(g_migrations.size(), c.migrations);
        if (c.migrations) {
            EXPECT_EQ(g_migrations[0], (std::pair<uint32_t, uint32_t>{3, 0}));
        }
        EXPECT_EQ(v->mac_id, c.mac_after);
        EXPECT_EQ(traces_since(tr), c.traces);
    }
}

TEST_F(VdevStop, DefaultMigrationMovesTheVdevToMac0)
{
    /* A device of two MACs: the vdev on MAC 1 moves back to MAC 0. */
    wlan_pdev mac1{};
    mac1.mac_id = 1;
    plat_timer_init(&mac1.bcn_timer, wlan_vdev_bcn_timer_fn, 1);
    dev_->pdevs[1] = &mac1;
    dev_->dev_count = 2;
    wlan_vdev_stop_ops_set(nullptr);
    wlan_vdev *v = created(5, WLAN_IC_OPMODE_STA);
    v->mac_id = 1;
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_down(v);
    dev_->pdevs[1] = nullptr;
    dev_->dev_count = 1;
    EXPECT_EQ(v->mac_id, 0u);
    /* One move, of vdev 5 alone, from MAC 1 to MAC 0. */
    const auto moved = logs_since(seq, "wlan_vdev_migrate vdev_id[31-16]/from_mac[15-8]/to_mac[7-0] 0x%x");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].args[0], 5u << 16 | 1u << 8 | 0u);
}

TEST_F(VdevStop, DownCommandClearsRestartAndCounts)
{
    wlan_vdev *v = started(2, WLAN_IC_OPMODE_STA, false);
    v->vdev_state |= WLAN_VDEV_STATE_RESTART;
    v->ctrl_flags |= WLAN_VDEV_CTRL_STOP_REQ;
    bytes fixed;
    put_le(fixed, 0x2Au << 16 | 4);
    put_le(fixed, 2);
    wmi_parsed_ent ent[2]{};
    ent[0] = {fixed.data(), 1, 0};
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_down_cmd_hdlr(ent, (uint32_t)fixed.size());
    wlan_vdev_down_cmd_hdlr(ent, (uint32_t)fixed.size());
    EXPECT_EQ(v->vdev_state & WLAN_VDEV_STATE_RESTART, 0u);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_DOWN_REQ, 0u);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_STOP_REQ, 0u);
    EXPECT_EQ(wlan_vdev_up_info_get(v)->vdev_down_cnt, 2u);
    const auto l = logs_since(seq, kDownCmdLog);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{2, 0, 2}));
}

/* ---- the host's commands with bad input ---------------------------------------------------- */

struct bad_cmd_case {
    const char *name;
    bool with_fixed;
    uint32_t words;               /* payload words after the header */
    uint32_t vdev_id;
};

TEST_F(VdevStop, StopAndDownOfUnknownVdevsDoNothing)
{
    started(1, WLAN_IC_OPMODE_AP, true);
    const bad_cmd_case cases[] = {
        {"no fixed part", false, 0, 1},
        {"fixed part too short", true, 0, 1},
        {"id past the configured vdevs", true, 1, kVdevs},
        {"id past the table", true, 1, 0xFFFFFFFFu},
        {"free slot", true, 1, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes fixed;
        put_le(fixed, 0x2Au << 16 | 4 * c.words);
        if (c.words)
            put_le(fixed, c.vdev_id);
        wmi_parsed_ent ent[2]{};
        if (c.with_fixed)
            ent[0] = {fixed.data(), 1, 0};
        wlan_vdev_stop_cmd_hdlr(ent, (uint32_t)fixed.size());
        wlan_vdev_down_cmd_hdlr(ent, (uint32_t)fixed.size());
        EXPECT_TRUE(g_sent.empty());
        EXPECT_EQ(wlan_vdev_stop_calls_get()->stop_cmds, 0u);
        EXPECT_EQ(wlan_vdev_stop_calls_get()->downs, 0u);
        EXPECT_NE(vdev(1)->vdev_state & WLAN_VDEV_STATE_UP, 0u);
    }
}

TEST_F(VdevStop, StopCommandThroughTheHandler)
{
    started(3, WLAN_IC_OPMODE_AP, true);
    bytes fixed;
    put_le(fixed, 0x2Au << 16 | 4);
    put_le(fixed, 3);
    wmi_parsed_ent ent[2]{};
    ent[0] = {fixed.data(), 1, 0};
    wlan_vdev_stop_cmd_hdlr(ent, (uint32_t)fixed.size());
    const auto ev = events_of(WLAN_VDEV_STOPPED_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], stopped_bytes(3));
    EXPECT_EQ(vdev(3)->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
}

/* ---- install key complete ------------------------------------------------------------------ */

TEST_F(VdevStop, InstallKeyCompleteGoldenBytes)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    wlan_vdev_send_install_key_complete(2, mac, 1, 0x5, 0);
    wlan_vdev_send_install_key_complete(7, nullptr, 3, 0x2, 0xFFFFFFFFu);
    const auto ev = events_of(WLAN_VDEV_INSTALL_KEY_COMPLETE_EVENTID);
    ASSERT_EQ(ev.size(), 2u);
    const bytes with_mac = {0x18, 0x00, 0x2A, 0x00, 0x02, 0, 0, 0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                            0,    0,    0x01, 0,    0,    0, 0x05, 0, 0, 0, 0,    0,    0,    0};
    const bytes no_mac = {0x18, 0x00, 0x2A, 0x00, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0,    0,    0x03, 0,    0,    0, 0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ev[0], with_mac);
    EXPECT_EQ(ev[1], no_mac);
}

/* ---- delete of a started vdev ------------------------------------------------------------------ */

TEST_F(VdevStop, DeleteOfAStartedVdevStopsItFirst)
{
    wlan_vdev *v = started(4, WLAN_IC_OPMODE_AP, true);
    static uint8_t link_obj, chreq_obj;
    v->resmgr_link = &link_obj;
    v->hp_chreq = &chreq_obj;
    const uint32_t tr = trace_idx();
    wlan_vdev_delete(v);
    EXPECT_EQ(traces_since(tr), 1u);            /* still recorded as a host mistake */
    EXPECT_FALSE(g_releases.empty());
    EXPECT_EQ(g_releases[0], 4u);
    EXPECT_EQ(v->resmgr_link, nullptr);
    EXPECT_EQ(v->hp_chreq, nullptr);
    EXPECT_EQ(v->vdev_state & (WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP), 0u);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_DEL_PENDING, 0u);
}

TEST_F(VdevStop, DefaultReleaseDropsRequestsAndLinkWithoutAResourceManager)
{
    wlan_vdev_stop_ops_set(nullptr);
    wlan_vdev *v = started(2, WLAN_IC_OPMODE_STA, false);
    static uint8_t link_obj, chreq_obj, lp_obj;
    v->resmgr_link = &link_obj;
    v->hp_chreq = &chreq_obj;
    wlan_vdev_sched_get(v)->lp_req = &lp_obj;
    wlan_vdev_stop(v);
    EXPECT_EQ(v->resmgr_link, nullptr);
    EXPECT_EQ(v->hp_chreq, nullptr);
    EXPECT_EQ(wlan_vdev_sched_get(v)->lp_req, nullptr);
}

} // namespace
