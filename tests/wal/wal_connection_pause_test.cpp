/*
 * Connection pause and block: the holds of a peer's TIDs by module (their
 * bits, the never-held TIDs, inheritance by new TIDs, the module-12 TID
 * creation on a multi-link link, vdevs of type 3), the TID state machine's
 * drain and its unhandled events, the requests across threads with their
 * responses, send-N, the data-stall watch on the virtual clock, and the
 * refusal of a module without a bit.
 *
 * A whole soc is attached with an access-point vdev and a station vdev;
 * peers are made by peer creation.  The pdev's owner ("WLAN_SCHED0"), "WLAN
 * BE" and the other requesters are stand-in blocks: requests and
 * responses run when the test pumps them, each on a task that plays its
 * thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/sm.h"
#include "sched/sched_algo.h"
#include "sched/twt_ap.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/sched_algo_send_n_double.h"
#include "tests/support/twt_ap_event_double.h"
#include "tests/support/wal_ml_cfg.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

namespace {

using namespace conn_pause_test;

/* ---- holds ------------------------------------------------------------------------------------- */

TEST_F(ConnPause, Holds)
{
    struct row {
        const char *name;
        std::function<void()> run;
    };
    const row rows[] = {
        {"a second module's pause only adds its bit; the first unpause leaves the TID paused, the last makes "
         "it active and registers it",
         [this] {
             wal_tid *t = tid(peer, 5);
             EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
             /* A frame waits on the TID: the scheduler keeps it registered
              * while it is active. */
             t->frq.num_mpdus = 1;
             sched_algo_tid_register(t);
             EXPECT_TRUE(registered(t)) << "a TID without holds is the scheduler's";
             pause(peer, kModA, 1u << 5);
             EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
             EXPECT_FALSE(registered(t));
             EXPECT_EQ(tp(t).pause_module_id_map, bit(kModA));
             const uint32_t seq = wlan_log_mem_written();
             pause(peer, kModB, 1u << 5);
             EXPECT_EQ(tp(t).pause_module_id_map, bit(kModA) | bit(kModB));
             EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
             EXPECT_TRUE(logs_since(seq,
                                    "[SM:RcvEvt] CurS:%x<-Evt:%x mod_id/inst/evt_q=%x vapid =%d "
                                    "ext1/2/3=0x%x/0x%x/0x%x")
                             .empty())
                 << "no second event";
             unpause(peer, kModA, 1u << 5);
             EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
             EXPECT_FALSE(registered(t));
             unpause(peer, kModB, 1u << 5);
             EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
             EXPECT_TRUE(registered(t));
             EXPECT_EQ(tp(t).pause_module_id_map, 0u);
             sched_algo_tid_unregister(t, SCHED_UNREG_IDLE);
             t->frq.num_mpdus = 0;
         }},
        {"all TIDs never touches TID 30, nor 18, 19, 21 and 22, nor 29 except for module 42",
         [this] {
             std::vector<wal_tid *> ts;
             for (uint32_t n : {3u, 18u, 19u, 21u, 22u, 29u, 30u})
                 ts.push_back(tid(peer, n));
             block(peer, kModKey, WAL_TX_PAUSE_TIDS_ALL);
             for (wal_tid *t : ts) {
                 SCOPED_TRACE(WAL_TID_NO(t));
                 const bool held = WAL_TID_NO(t) == 3;
                 EXPECT_EQ(tp(t).block_module_id_map, held ? bit(kModKey) : 0u);
                 EXPECT_EQ(state(t), held ? TX_PAUSE_BLOCKED : TX_PAUSE_ACTIVE);
             }
             pause(peer, kMod42, WAL_TX_PAUSE_TIDS_ALL);
             for (wal_tid *t : ts) {
                 SCOPED_TRACE(WAL_TID_NO(t));
                 const bool held = WAL_TID_NO(t) == 3 || WAL_TID_NO(t) == 29;
                 EXPECT_EQ(tp(t).pause_module_id_map, held ? bit(kMod42) : 0u);
             }
             EXPECT_EQ(state(ts.back()), TX_PAUSE_ACTIVE) << "TID 30";
         }},
        {"a TID created later inherits the hold",
         [this] {
             block(peer, kModKey, WAL_TX_PAUSE_TIDS_ALL);
             pause(peer, kModA, WAL_TX_PAUSE_TIDS_DATA);
             wal_tid *t = tid(peer, 6);
             EXPECT_EQ(tp(t).block_module_id_map, bit(kModKey));
             EXPECT_EQ(tp(t).pause_module_id_map, bit(kModA));
             EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
             EXPECT_FALSE(registered(t));
             wal_tid *mgmt = tid(peer, 17);
             EXPECT_EQ(tp(mgmt).block_module_id_map, bit(kModKey));
             EXPECT_EQ(tp(mgmt).pause_module_id_map, 0u) << "TID 17 is not a data TID";
             unblock(peer, kModKey, WAL_TX_PAUSE_TIDS_ALL);
             EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
             EXPECT_EQ(state(mgmt), TX_PAUSE_ACTIVE);
         }},
        {"a module-12 block of a missing TID of a multi-link link creates it; a pause only traces",
         [this] {
             ml_links(3);
             ASSERT_FALSE(HasFatalFailure());
             ASSERT_EQ(wal_peer_get_tid(peer, 4), nullptr);
             const int8_t before = trace_index();
             pause(peer, WAL_TX_PAUSE_MOD_ML_BA, 1u << 4);
             EXPECT_NE(trace_index(), before);
             EXPECT_EQ(wal_peer_get_tid(peer, 4), nullptr);
             block(peer, WAL_TX_PAUSE_MOD_ML_BA, 1u << 4);
             wal_tid *t = wal_peer_get_tid(peer, 4);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(tp(t).block_module_id_map, bit(WAL_TX_PAUSE_MOD_ML_BA));
             EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
             /* A peer that is no multi-link link gets no TID. */
             wal_peer *single = create(sta, kMonMac);
             ASSERT_NE(single, nullptr);
             pump();
             block(single, WAL_TX_PAUSE_MOD_ML_BA, 1u << 4);
             EXPECT_EQ(wal_peer_get_tid(single, 4), nullptr);
         }},
        {"a request for a vdev of type 3 does nothing",
         [this] {
             wal_vdev *mon = nullptr;
             ASSERT_EQ(wal_vdev_attach_ex(pdev, &mon, kMonMac, WAL_VDEV_TYPE_MONITOR, 3, 0, 1), 0u);
             pump();
             on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_pause(mon, 8, rec_cb, 5), 0u); });
             on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_unpause(mon, 8, rec_cb), 0u); });
             EXPECT_TRUE(pause_requests(threads).empty());
             EXPECT_EQ(mon->block_module_bitmap, 0u);
             EXPECT_TRUE(g_cbs.empty());
             wal_vdev_detach(mon);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        r.run();
    }
}

/* ---- the drain and the state machine --------------------------------------------------------- */

/* The drain ends by the hardware's report, or by the resume of the
 * scheduler's idle sweep: in place on the owner ("WLAN_SCHED0"), posted to
 * it from any other thread. */
TEST_F(ConnPause, PendingCommandsDrainBeforeTheTidSettles)
{
    enum how { HW_REPORT, RESUME_ON_OWNER, RESUME_ELSEWHERE };
    struct row {
        bool block;
        how end;
        uint8_t settled;
    };
    uint32_t tidno = 0;
    for (const row &r : {row{false, HW_REPORT, TX_PAUSE_PAUSED},
                         row{true, HW_REPORT, TX_PAUSE_BLOCKED},
                         row{false, RESUME_ON_OWNER, TX_PAUSE_PAUSED},
                         row{true, RESUME_ON_OWNER, TX_PAUSE_BLOCKED},
                         row{false, RESUME_ELSEWHERE, TX_PAUSE_PAUSED},
                         row{true, RESUME_ELSEWHERE, TX_PAUSE_BLOCKED}}) {
        SCOPED_TRACE(testing::Message() << "block " << r.block << ", end " << r.end);
        wal_tid *t = tid(peer, ++tidno);
        t->hw_count = 2;
        g_cbs.clear();
        if (r.block)
            block(peer, kModA, 1u << tidno, rec_cb);
        else
            pause(peer, kModA, 1u << tidno, rec_cb);
        EXPECT_EQ(state(t), TX_PAUSE_DRAINING);
        EXPECT_FALSE(registered(t));
        pump();
        EXPECT_TRUE(g_cbs.empty()) << "no response while the TID drains";
        t->hw_count = 0;
        if (r.end == HW_REPORT) {
            on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
        } else if (r.end == RESUME_ON_OWNER) {
            owner([&] { wal_connection_pause_tid_resume(t); });
            EXPECT_EQ(state(t), r.settled) << "in place";
        } else {
            on_thread(6, [&] { wal_connection_pause_tid_resume(t); });
            EXPECT_EQ(state(t), TX_PAUSE_DRAINING) << "posted";
        }
        pump();
        EXPECT_EQ(state(t), r.settled);
        ASSERT_EQ(g_cbs.size(), 1u);
        EXPECT_EQ(g_cbs[0].thread, kPauseOwner);
        EXPECT_EQ(g_cbs[0].rsp.rsp_id, r.block ? 1u : 0u);
    }
}

/* A schedule command in flight holds the drain as a PPDU in the hardware
 * does: before its first PPDU is built and after its PPDUs left, until the
 * scheduler takes its completion.  The later of the two ends the drain. */
TEST_F(ConnPause, AScheduleCommandInFlightHoldsTheDrainUntilItsCompletion)
{
    struct row {
        bool block;
        uint32_t ppdus_at_completion; /* PPDUs still in the hardware then */
        uint8_t settled;
    };
    uint32_t tidno = 0;
    for (const row &r : {row{true, 0, TX_PAUSE_BLOCKED},
                         row{false, 0, TX_PAUSE_PAUSED},
                         row{true, 1, TX_PAUSE_BLOCKED},
                         row{false, 1, TX_PAUSE_PAUSED}}) {
        SCOPED_TRACE(testing::Message() << "block " << r.block << ", PPDUs left " << r.ppdus_at_completion);
        wal_tid *t = tid(peer, ++tidno);
        t->sched_cmds = 1;
        t->hw_count = 0;
        g_cbs.clear();
        if (r.block)
            block(peer, kModA, 1u << tidno, rec_cb);
        else
            pause(peer, kModA, 1u << tidno, rec_cb);
        EXPECT_EQ(state(t), TX_PAUSE_DRAINING);
        pump();
        EXPECT_TRUE(g_cbs.empty()) << "no response while the command is in flight";
        /* Reported while the command is still counted: nothing ends. */
        on_thread(6, [&] { wal_tid_tx_pause_sched_drained(t); });
        pump();
        EXPECT_EQ(state(t), TX_PAUSE_DRAINING);
        t->hw_count = r.ppdus_at_completion;
        t->sched_cmds = 0;
        on_thread(6, [&] { wal_tid_tx_pause_sched_drained(t); });
        pump();
        if (r.ppdus_at_completion != 0) {
            EXPECT_EQ(state(t), TX_PAUSE_DRAINING) << "a PPDU is still in the hardware";
            EXPECT_TRUE(g_cbs.empty());
            t->hw_count = 0;
            on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
            pump();
        }
        EXPECT_EQ(state(t), r.settled);
        ASSERT_EQ(g_cbs.size(), 1u);
        EXPECT_EQ(g_cbs[0].rsp.rsp_id, r.block ? 1u : 0u);
    }
}

/* A drain report the owner takes after the TID went active again and
 * took a new command (it was posted before that) ends no hold: the hold
 * settles, and answers, only at that command's completion.  The same for
 * a send-N whose last command is still in flight when a block meets it. */
TEST_F(ConnPause, ALateDrainReportSettlesNoHoldWhileACommandIsInFlight)
{
    enum kind { BLOCK, BLOCK_FILTERED, PAUSE, BLOCK_IN_SEND_N };
    struct row {
        const char *name;
        kind hold;
        uint8_t waiting, settled;
    };
    const row rows[] = {
        {"block", BLOCK, TX_PAUSE_DRAINING, TX_PAUSE_BLOCKED},
        {"filtered block", BLOCK_FILTERED, TX_PAUSE_DRAINING_FILTERED, TX_PAUSE_BLOCKED},
        {"pause", PAUSE, TX_PAUSE_DRAINING, TX_PAUSE_PAUSED},
        {"block of a TID sending its grant", BLOCK_IN_SEND_N, TX_PAUSE_SEND_N, TX_PAUSE_BLOCKED},
    };
    uint32_t tidno = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_tid *t = tid(peer, ++tidno);
        const uint32_t m = 1u << tidno;
        t->sched_cmds = 1;
        t->hw_count = 0;
        if (r.hold == BLOCK_IN_SEND_N) {
            /* Paused by B with a grant; its first command completes and
             * reports, the grant's last command goes out. */
            t->sched_cmds = 0;
            pause(peer, kModB, m);
            owner([&] { wal_peer_tx_send_n_req(peer, tidno, 2, 0); });
            pump();
            ASSERT_EQ(state(t), TX_PAUSE_SEND_N);
            t->tx->pause.sendn_left = 1;
            on_thread(6, [&] { wal_tid_tx_pause_sched_drained(t); });
            t->sched_cmds = 1;
            t->tx->pause.sendn_left = 0;
        } else {
            /* Paused by B while a command is in flight; the command
             * completes and reports; B lets go in place on the owner, and
             * the scheduler gives the TID a new command. */
            pause(peer, kModB, m);
            ASSERT_EQ(state(t), TX_PAUSE_DRAINING);
            t->sched_cmds = 0;
            on_thread(6, [&] { wal_tid_tx_pause_sched_drained(t); });
            unpause(peer, kModB, m);
            ASSERT_EQ(state(t), TX_PAUSE_ACTIVE);
            t->sched_cmds = 1;
        }
        g_cbs.clear();
        if (r.hold == PAUSE)
            pause(peer, kModA, m, rec_cb);
        else
            owner([&] { wal_peer_tx_block_tids(peer, kModA, m, r.hold == BLOCK_FILTERED ? 1u : 0u, rec_cb, 0); });
        ASSERT_EQ(state(t), r.waiting);
        /* The late report. */
        pump();
        EXPECT_EQ(state(t), r.hold == BLOCK_IN_SEND_N ? TX_PAUSE_DRAINING : r.waiting);
        EXPECT_TRUE(g_cbs.empty()) << "no answer while the command is in flight";
        t->sched_cmds = 0;
        on_thread(6, [&] { wal_tid_tx_pause_sched_drained(t); });
        pump();
        EXPECT_EQ(state(t), r.settled);
        ASSERT_EQ(g_cbs.size(), 1u);
        EXPECT_EQ(g_cbs[0].rsp.rsp_id, r.hold == PAUSE ? 0u : 1u);
        if (r.hold == PAUSE)
            unpause(peer, kModA, m);
        else
            unblock(peer, kModA, m);
        if (r.hold == BLOCK_IN_SEND_N)
            unpause(peer, kModB, m);
        pump();
        EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    }
}

TEST_F(ConnPause, HwqEmptyWhereItIsNotHandledIsLoggedAndChangesNothing)
{
    wal_tid *active = tid(peer, 1);
    wal_tid *paused = tid(peer, 2);
    pause(peer, kModA, 1u << 2);
    for (wal_tid *t : {active, paused}) {
        const uint8_t before = state(t);
        const uint32_t maps = tp(t).pause_module_id_map;
        const uint32_t seq = wlan_log_mem_written();
        owner([&] { wal_tid_tx_pause_hwq_empty(t); });
        const auto l = logs_since(seq, "SM: %x :%x :%p : event %d not handled in state %d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], WAL_TX_PAUSE_SM_MODULE);
        EXPECT_EQ(l[0].args[3], TX_PAUSE_EV_HWQ_EMPTY);
        EXPECT_EQ(l[0].args[4], before);
        EXPECT_EQ(state(t), before);
        EXPECT_EQ(tp(t).pause_module_id_map, maps);
    }
}

TEST_F(ConnPause, APausedAndBlockedTidReturnsToPausedAfterTheLastUnblock)
{
    wal_tid *t = tid(peer, 3);
    pause(peer, kModA, 1u << 3);
    block(peer, kModKey, 1u << 3);
    block(peer, kModB, 1u << 3);
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
    unblock(peer, kModKey, 1u << 3);
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
    unblock(peer, kModB, 1u << 3);
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    EXPECT_FALSE(registered(t));
    unpause(peer, kModA, 1u << 3);
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
}

TEST_F(ConnPause, ASecondInitialisationOverHoldsStops)
{
    wal_tid *t = tid(peer, 3);
    block(peer, kModKey, 1u << 3);
    PLAT_EXPECT_STOP(
        {
            t->tx->pause.ext_flags = 0;
            wal_tid_tx_pause_init(t);
        },
        "Assertion \\(tid->block_module_id_map == 0\\) && \\(tid->pause_module_id_map == 0\\) failed");
}

/* ---- across threads ------------------------------------------------------------------------------ */

TEST_F(ConnPause, ARequestOfAnotherThreadIsPostedAndAnsweredOnIt)
{
    wal_tid *t = tid(peer, 5);
    uint32_t st = 0;
    on_thread(kBe, [&] { st = wal_peer_tx_pause_tids(peer, kModA, 1u << 5, 0, rec_cb, 0x77); });
    EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "nothing ran on the requester";
    std::vector<msg> m = threads.take(kPauseOwner);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_TX_PAUSE_REQ_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), 44u);
    wal_tx_pause_req r;
    memcpy(&r, m[0].payload.data(), 44);
    EXPECT_EQ(r.req_id, WAL_PEER_TX_PAUSE_UNPAUSE_REQ);
    EXPECT_EQ(r.thread_id, kBe);
    EXPECT_EQ(r.u.peer.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(r.u.peer.requester_logical_link_id, 0xFFu);
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kPauseOwner, [&] { wal_tx_pause_req_dispatch(nullptr, m[0].payload.data(), 44); });
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    const auto l = logs_since(seq,
                              "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_COMPLETE sent: peer:0x%p, module_id:%d, "
                              "tids_to_pause:0x%x, tids_to_unpause:0x%x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], (uint32_t)(uintptr_t)peer);
    EXPECT_EQ(l[0].args[1], kModA);
    EXPECT_EQ(l[0].args[2], 1u << 5);
    EXPECT_EQ(l[0].args[3], 0u);
    EXPECT_TRUE(g_cbs.empty());
    m = threads.take(kBe);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_TX_PAUSE_RSP_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), 32u);
    on_thread(kBe, [&] { wal_tx_pause_rsp_handler(nullptr, m[0].payload.data(), 32); });
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kBe);
    EXPECT_EQ(g_cbs[0].rsp.rsp_id, WAL_TX_PAUSE_RSP_PEER_PAUSE);
    EXPECT_EQ(g_cbs[0].rsp.cb_arg, 0x77u);
    EXPECT_EQ(g_cbs[0].rsp.u.peer.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(g_cbs[0].rsp.u.peer.module_id, kModA);
    EXPECT_EQ(g_cbs[0].rsp.u.peer.tids_on, 1u << 5);
}

TEST_F(ConnPause, ModuleThirtyTwoIsAppliedButNotRecorded)
{
    wal_tid *t = tid(peer, 5);
    const uint32_t seq = wlan_log_mem_written();
    pause(peer, WAL_TX_PAUSE_MOD_VDEV, 1u << 5);
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    EXPECT_EQ(wal_tx_pause_pending_count(peer->pause.pending_cmds), 0u);
    EXPECT_TRUE(logs_since(seq,
                           "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ comp: peer:0x%x, mod_id:%d, "
                           "tids_to_pause:0x%x, tids_to_unpause:0x%x, requester_logical_link_id:%d")
                    .empty());
    /* Any other module is recorded and completed: without a callback only
     * its line is logged. */
    pause(peer, kModA, 1u << 5);
    EXPECT_EQ(logs_since(seq,
                         "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ comp: peer:0x%x, mod_id:%d, "
                         "tids_to_pause:0x%x, tids_to_unpause:0x%x, requester_logical_link_id:%d")
                  .size(),
              1u);
    EXPECT_EQ(wal_tx_pause_pending_count(peer->pause.pending_cmds), 0u);
}

TEST_F(ConnPause, UnknownRequestIdsAreLoggedAndDropped)
{
    for (uint32_t id : {(uint32_t)WAL_TX_PAUSE_REQ_IDS, 0xFFFFFFFFu}) {
        wal_tx_pause_req r = {};
        r.req_id = id;
        const uint32_t seq = wlan_log_mem_written();
        on_thread(kPauseOwner, [&] { wal_tx_pause_req_dispatch(nullptr, &r, sizeof(r)); });
        const auto l = logs_since(seq, "Tx_Pause: unsupported request id:%d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], id);
    }
    /* A message shorter than the record's head is no request. */
    uint8_t tiny[8] = {};
    on_thread(kPauseOwner, [&] { wal_tx_pause_req_dispatch(nullptr, tiny, sizeof(tiny)); });
}

TEST_F(ConnPause, APauseNamingTidsThePeerLacksCompletesAtOnce)
{
    ASSERT_EQ(wal_peer_get_tid(peer, 9), nullptr);
    on_thread(kBe, [&] { wal_peer_tx_pause_tids(peer, kModA, 1u << 9, 0, rec_cb, 1); });
    pump();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kBe);
    EXPECT_EQ(wal_tx_pause_pending_count(peer->pause.pending_cmds), 0u);
}

TEST_F(ConnPause, VdevPauseBlocksEveryPeerAndAnswersOnceTheyAreHeld)
{
    wal_tid *t = tid(peer, 5);
    t->hw_count = 1;
    on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_pause(ap, 8, rec_cb, 7), 0u); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_DRAINING_FILTERED) << "the vdev level holds with filter 1";
    EXPECT_TRUE(g_cbs.empty()) << "a peer still drains";
    EXPECT_EQ(ap->block_module_bitmap, bit(8));
    EXPECT_EQ(tp(t).block_module_id_map, bit(WAL_TX_PAUSE_MOD_VDEV));
    EXPECT_EQ(twt_ap_event_get()->count, 1u);
    EXPECT_EQ(twt_ap_event_get()->last.kind, TWT_AP_EVT_VDEV_PAUSED);
    t->hw_count = 0;
    on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
    pump();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kRt0);
    EXPECT_EQ(g_cbs[0].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_PAUSE);
    EXPECT_EQ(g_cbs[0].rsp.u.vdev.vdev, ap);
    EXPECT_EQ(g_cbs[0].rsp.u.vdev.cookie, 7u);
    /* The unpause releases the peers and answers. */
    on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_unpause(ap, 8, rec_cb), 0u); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    EXPECT_EQ(ap->block_module_bitmap, 0u);
    ASSERT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(g_cbs[1].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_UNPAUSE);
    /* A peer made while its vdev is held starts held. */
    on_thread(kRt0, [&] { wal_vdev_tx_pause(ap, 8, nullptr, 0); });
    pump();
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_peer *late = create(ap, mac2);
    ASSERT_NE(late, nullptr);
    wal_pdev_event ev = {};
    ev.event_id = WAL_PDEV_EVT_PEER_CREATE;
    const uint32_t h = (uint32_t)(uintptr_t)late;
    memcpy(ev.payload, &h, 4);
    on_thread(6, [&] { wal_conn_pause_pdev_event_hdlr(pdev, &ev, nullptr); });
    pump();
    EXPECT_NE(late->pause.all_tids_block_module_bitmap & bit(WAL_TX_PAUSE_MOD_VDEV), 0u);
    /* A peer made while the vdev's unpause is on its way to the owner
     * thread: the event comes while the vdev still reads held, the unpause
     * runs first, and the new peer is left free (it was held for good). */
    const uint8_t mac3[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x67};
    wal_peer *racing = create(ap, mac3);
    ASSERT_NE(racing, nullptr);
    on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_unpause(ap, 8, nullptr), 0u); });
    EXPECT_NE(ap->block_module_bitmap, 0u) << "the unpause waits for the owner thread";
    const uint32_t h3 = (uint32_t)(uintptr_t)racing;
    memcpy(ev.payload, &h3, 4);
    on_thread(6, [&] { wal_conn_pause_pdev_event_hdlr(pdev, &ev, nullptr); });
    pump();
    EXPECT_EQ(ap->block_module_bitmap, 0u);
    EXPECT_EQ(racing->pause.all_tids_block_module_bitmap & bit(WAL_TX_PAUSE_MOD_VDEV), 0u);
    EXPECT_EQ(late->pause.all_tids_block_module_bitmap & bit(WAL_TX_PAUSE_MOD_VDEV), 0u);
}

TEST_F(ConnPause, PdevPauseHoldsEveryVdevAndKeepsItsHistory)
{
    wal_tid *t = tid(peer, 5);
    on_thread(kRt0, [&] { wal_pdev_tx_pause_req_send(pdev, 7); });
    pump();
    EXPECT_EQ(pdev->pause->block_module_bitmap, bit(7));
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
    EXPECT_EQ(wal_tx_pause_pending_count(pdev->pause->pending_cmds), 0u) << "completed";
    on_thread(kRt0, [&] { wal_pdev_tx_unpause_req_send(pdev, 7); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    EXPECT_EQ(pdev->pause->hist_idx, 2u);
    EXPECT_EQ(pdev->pause->hist[1].req.req_id, WAL_PDEV_TX_UNPAUSE_REQ);
}

TEST_F(ConnPause, VdevResetReleasesEveryHoldAndAnswersTheWaitingRequestAsRefused)
{
    wal_tid *t = tid(peer, 5);
    t->hw_count = 1;
    on_thread(kRt0, [&] { wal_vdev_tx_pause(ap, 8, rec_cb, 1); });
    pump();
    EXPECT_EQ(wal_tx_pause_pending_count(ap->pending_cmds), 1u);
    t->hw_count = 0;
    on_thread(kRt0, [&] { wal_connection_unpause_all(ap); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    EXPECT_EQ(tp(t).block_module_id_map, 0u);
    EXPECT_EQ(ap->block_module_bitmap, 0u);
    EXPECT_EQ(wal_tx_pause_pending_count(ap->pending_cmds), 0u);
    ASSERT_EQ(g_cbs.size(), 1u) << "the waiting pause is answered once";
    EXPECT_EQ(g_cbs[0].thread, kRt0);
    EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
}

/* ---- send-N ------------------------------------------------------------------------------------- */

std::vector<wal_peer_event> g_events;
void evt_cb(wal_peer *, wal_peer_event *e) { g_events.push_back(*e); }

TEST_F(ConnPause, SendNOfAPausedTidAndItsEnd)
{
    g_events.clear();
    wal_tid *t = tid(peer, 5);
    wal_tid *other = tid(peer, 6);
    uint32_t st = 1;
    on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, evt_cb, WAL_PEER_EVT_SENDN_DONE); });
    ASSERT_EQ(st, 0u);
    pause(peer, kModA, 1u << 5);
    /* A send-N is always posted, even from the owner. */
    owner([&] { wal_peer_tx_send_n_req(peer, 5, 3, 0x40); });
    EXPECT_EQ(sched_algo_send_n_get()->count, 0u);
    pump();
    EXPECT_EQ(sched_algo_send_n_get()->count, 1u);
    EXPECT_EQ(sched_algo_send_n_get()->tid, t);
    EXPECT_EQ(sched_algo_send_n_get()->num_frames, 3u);
    EXPECT_EQ(sched_algo_send_n_get()->flags, 0x40u);
    EXPECT_EQ(state(t), TX_PAUSE_SEND_N);
    EXPECT_EQ(peer->pause.sendn_pending, 1u);
    const uint32_t seq = wlan_log_mem_written();
    unpause(peer, kModA, 1u << 5);
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    const auto l = logs_since(seq, "Tx_Pause: WAL_PEER_EVENT_SEND_N_COMPLETE sent: peer:0x%x, tid_num:%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[1], 5u);
    EXPECT_EQ(peer->pause.sendn_pending, 0u);
    pump();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, WAL_PEER_EVT_SENDN_DONE);
    uint32_t tidno;
    memcpy(&tidno, g_events[0].payload, 4);
    EXPECT_EQ(tidno, 5u);

    /* A TID that is not paused gets no send and no answer. */
    owner([&] { wal_peer_tx_send_n_req(peer, 6, 2, 0); });
    pump();
    EXPECT_EQ(sched_algo_send_n_get()->count, 1u);
    EXPECT_EQ(state(other), TX_PAUSE_ACTIVE);
    EXPECT_EQ(g_events.size(), 1u);
    /* Nor does a paused TID the scheduler will not serve. */
    pause(peer, kModA, 1u << 6);
    sched_algo_send_n_refuse(1);
    owner([&] { wal_peer_tx_send_n_req(peer, 6, 2, 0); });
    pump();
    EXPECT_EQ(state(other), TX_PAUSE_PAUSED);
    EXPECT_EQ(g_events.size(), 1u);
    sched_algo_send_n_refuse(0);
}

TEST_F(ConnPause, ASendNForABlockedTidIsServedOnceTheBlockLifts)
{
    /* A sleeping station's TID (paused by A) is blocked by B while its
     * block-ack session is set up; a service period's grant comes in
     * between. */
    struct row {
        const char *name;
        bool draining;   /* the block still waits for a frame in the hardware */
        bool newer;      /* a second grant follows the first */
        bool wake_first; /* A lets go before B does */
    };
    const row rows[] = {
        {"blocked: the grant goes when the block lifts", false, false, false},
        {"blocked: of two grants the newer goes, once", false, true, false},
        {"draining towards the block: the grant waits for the drain and the block", true, false, false},
        {"the TID goes active instead: the grant is dropped", false, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_tid *t = tid(peer, 6);
        pause(peer, kModA, 1u << 6);
        ASSERT_EQ(state(t), TX_PAUSE_PAUSED);
        if (r.draining) {
            /* An earlier grant's frame is still in the hardware. */
            owner([&] { wal_peer_tx_send_n_req(peer, 6, 1, 0x30); });
            pump();
            ASSERT_EQ(state(t), TX_PAUSE_SEND_N);
            t->hw_count = 1;
            t->tx->pause.sendn_left = 0;
            owner([&] { wal_tid_tx_pause_hwq_empty(t); });
            ASSERT_EQ(state(t), TX_PAUSE_PAUSED);
            pump();
        }
        g_events.clear();
        const uint32_t base = sched_algo_send_n_get()->count;
        uint32_t st = 1;
        on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, evt_cb, WAL_PEER_EVT_SENDN_DONE); });
        ASSERT_EQ(st, 0u);
        block(peer, kModB, 1u << 6);
        ASSERT_EQ(state(t), r.draining ? TX_PAUSE_DRAINING : TX_PAUSE_BLOCKED);
        owner([&] { wal_peer_tx_send_n_req(peer, 6, 2, 0x402); });
        if (r.newer)
            owner([&] { wal_peer_tx_send_n_req(peer, 6, 1, 0x30); });
        pump();
        EXPECT_EQ(sched_algo_send_n_get()->count, base) << "nothing goes while the TID is blocked";
        if (r.draining) {
            t->hw_count = 0;
            on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
            pump();
            ASSERT_EQ(state(t), TX_PAUSE_BLOCKED);
            EXPECT_EQ(sched_algo_send_n_get()->count, base);
        }
        if (r.wake_first)
            unpause(peer, kModA, 1u << 6);
        unblock(peer, kModB, 1u << 6);
        pump();
        if (r.wake_first) {
            EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
            EXPECT_EQ(sched_algo_send_n_get()->count, base) << "an active TID takes no grant";
            pause(peer, kModA, 1u << 6);
            pump();
            EXPECT_EQ(state(t), TX_PAUSE_PAUSED) << "nor does it keep one for its next pause";
            EXPECT_EQ(sched_algo_send_n_get()->count, base);
        } else {
            ASSERT_EQ(sched_algo_send_n_get()->count, base + 1);
            EXPECT_EQ(sched_algo_send_n_get()->tid, t);
            EXPECT_EQ(sched_algo_send_n_get()->num_frames, r.newer ? 1u : 2u);
            EXPECT_EQ(sched_algo_send_n_get()->flags, r.newer ? 0x30u : 0x402u);
            EXPECT_EQ(state(t), TX_PAUSE_SEND_N);
            /* Its end is reported like any other grant's. */
            t->tx->pause.sendn_left = 0;
            owner([&] { wal_tid_tx_pause_hwq_empty(t); });
            EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
            pump();
            ASSERT_EQ(g_events.size(), 1u);
            uint32_t tidno = 0;
            memcpy(&tidno, g_events[0].payload, 4);
            EXPECT_EQ(tidno, 6u);
            EXPECT_EQ(sched_algo_send_n_get()->count, base + 1) << "served once";
        }
        unpause(peer, kModA, 1u << 6);
        pump();
        ASSERT_EQ(state(t), TX_PAUSE_ACTIVE);
        on_thread(kBe, [&] { (void)wal_peer_unregister_event(peer, nullptr, evt_cb); });
    }
}

TEST_F(ConnPause, SendNEndsWhenTheGrantedFramesAreGone)
{
    wal_tid *t = tid(peer, 5);
    pause(peer, kModA, 1u << 5);
    owner([&] { wal_peer_tx_send_n_req(peer, 5, 2, 0); });
    pump();
    ASSERT_EQ(state(t), TX_PAUSE_SEND_N);
    /* Frames left: the drain report keeps the send. */
    owner([&] { wal_tid_tx_pause_hwq_empty(t); });
    EXPECT_EQ(state(t), TX_PAUSE_SEND_N);
    t->tx->pause.sendn_left = 0;
    owner([&] { wal_tid_tx_pause_hwq_empty(t); });
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
}

TEST_F(ConnPause, ABlockWaitsForTheSendNFrameStillInTheHardware)
{
    wal_tid *t = tid(peer, 16);
    pause(peer, kModA, 1u << 16);
    owner([&] { wal_peer_tx_send_n_req(peer, 16, 1, 0x30); });
    pump();
    ASSERT_EQ(state(t), TX_PAUSE_SEND_N);
    /* The granted frame is in the hardware; the scheduler's command for
     * it is done, so the send ends with the frame still there. */
    t->hw_count = 1;
    t->tx->pause.sendn_left = 0;
    owner([&] { wal_tid_tx_pause_hwq_empty(t); });
    ASSERT_EQ(state(t), TX_PAUSE_PAUSED);
    /* A block (a vdev down) waits for the frame's completion. */
    g_cbs.clear();
    block(peer, kModB, 1u << 16, rec_cb);
    EXPECT_EQ(state(t), TX_PAUSE_DRAINING);
    pump();
    EXPECT_TRUE(g_cbs.empty()) << "no response while the frame is in the hardware";
    t->hw_count = 0;
    on_thread(6, [&] { _ar_wal_peer_tidq_empty(peer, t); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].rsp.rsp_id, 1u);
}

TEST_F(ConnPause, ABlockOfAPausedTidWithFramesInTheHardwareThatNoSendNLeftStops)
{
    wal_tid *t = tid(peer, 4);
    pause(peer, kModA, 1u << 4);
    ASSERT_EQ(state(t), TX_PAUSE_PAUSED);
    PLAT_EXPECT_STOP(
        {
            t->hw_count = 1;
            block(peer, kModB, 1u << 4);
        },
        "Assertion tx_send_get_num_frames\\(tidq, TRUE\\) == TID_NUM_SCHED_CMDS_PENDING_IN_TWT\\(tidq\\) failed");
}

/* ---- the data-stall watch ------------------------------------------------------------------------ */

TEST_F(ConnPause, DataStallIsReportedOncePerRunAfterTenSeconds)
{
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(19200ull * 1000);
    const uint8_t ap_mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    wal_peer *bss = create(sta, ap_mac);
    ASSERT_NE(bss, nullptr);
    qp(bss)->type_flags |= QPEER_T_QOS;
    pump();
    sta->flags |= WAL_VDEV_FLAG_UP;
    wal_tid *a = tid(bss, 1);
    wal_tid *b = tid(bss, 2);
    pause(bss, kModA, (1u << 1) | (1u << 2));
    const char *fmt = "tid_pause_data_stall tid_num:%d pause_module_id_map:%d block_module_id_map:%d peer:0x%x";
    /* Held and empty: the watch notes the time. */
    owner([&] { EXPECT_EQ(wal_tx_pause_data_stall_check(pdev), 0u); });
    a->host_count = b->host_count = 1;
    uint32_t seq = wlan_log_mem_written();
    kora_sim::advance_ticks(19200ull * 9999);
    owner([&] { wal_tx_pause_data_stall_check(pdev); });
    EXPECT_TRUE(logs_since(seq, fmt).empty()) << "9999 ms is not yet a stall";
    /* Past ten seconds: the millisecond clock's fixed-point conversion
     * reads a span of whole milliseconds as one more or one less depending
     * on the tick it starts at, so the step goes 2 ms beyond. */
    kora_sim::advance_ticks(19200ull * 2);
    owner([&] { wal_tx_pause_data_stall_check(pdev); });
    const auto l = logs_since(seq, fmt);
    ASSERT_EQ(l.size(), 1u) << "one report per run";
    EXPECT_EQ(l[0].args[1], bit(kModA));
    EXPECT_EQ(l[0].args[3], (uint32_t)(uintptr_t)bss);
    EXPECT_EQ(pdev->pause->data_stall_cnt, 1u);
    a->host_count = b->host_count = 0;
}

/* ---- refused modules ------------------------------------------------------------------------------ */

/* A module's bit is 1 << its dense index in 32-bit maps: a module whose
 * index is 32 or more has none and is refused. */
TEST_F(ConnPause, AModuleWhoseIndexDoesNotFitTheMapsIsRefused)
{
    wal_tid *t = tid(peer, 5);
    const uint32_t module = module_without_bit();
    ASSERT_NE(module, 0u);
    EXPECT_EQ(wal_tx_pause_module_bit(module), 0u);
    owner([&] { EXPECT_EQ(wal_peer_tx_pause_tids(peer, module, 1u << 5, 0, rec_cb, 0), WAL_TX_PAUSE_E_INVAL); });
    on_thread(kBe,
              [&] { EXPECT_EQ(wal_peer_tx_block_tids(peer, module, 1u << 5, 0, rec_cb, 0), WAL_TX_PAUSE_E_INVAL); });
    on_thread(kRt0, [&] { EXPECT_EQ(wal_vdev_tx_pause(ap, module, rec_cb, 1), WAL_TX_PAUSE_E_INVAL); });
    /* A posted record naming it is refused by the owner too: nothing is
     * held, and its requester is answered so. */
    wal_tx_pause_req r = {};
    r.req_id = WAL_PEER_TX_BLOCK_UNBLOCK_REQ;
    r.thread_id = kBe;
    r.cb = rec_cb;
    r.u.peer.sw_peer_id = peer->sw_peer_id;
    r.u.peer.module_id = module;
    r.u.peer.tids_on = 1u << 5;
    pause_run(r);
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    EXPECT_EQ(tp(t).block_module_id_map | tp(t).pause_module_id_map, 0u);
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kBe);
    EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
    EXPECT_EQ(g_cbs[0].rsp.u.peer.tids_on, 0u);
}

/* A peer request neither the owner's queue nor the held list has room for
 * is never answered: its builder says so instead of 9, and the pdev counts
 * it.  Every request told 9 is answered once, in the order they came. */
TEST_F(ConnPause, APeerRequestNeitherTheQueueNorTheHeldListTakesIsRefusedToItsBuilder)
{
    const uint32_t dropped = pdev->pause->held_dropped;
    uint32_t posted = 0, st = WAL_TX_PAUSE_POSTED;
    while (st == WAL_TX_PAUSE_POSTED && posted <= 2 * kFifo) {
        on_thread(kBe, [&] { st = wal_peer_tx_block_tids(peer, kModA, 1u << 5, 0, rec_cb, posted); });
        if (st == WAL_TX_PAUSE_POSTED)
            posted++;
    }
    EXPECT_EQ(st, WAL_TX_PAUSE_E_INVAL);
    EXPECT_EQ(pdev->pause->held_dropped, dropped + 1);
    const uint32_t held = wal_tx_pause_held_count(pdev);
    EXPECT_GT(held, 0u);
    std::vector<msg> queued = threads.take(kPauseOwner);
    EXPECT_LT(queued.size(), kFifo + 1) << "the queue took no more than it holds";
    EXPECT_EQ(queued.size() + held, posted) << "every request told 9 is queued or held";
    for (msg &m : queued)
        owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    pump();
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
    ASSERT_EQ(g_cbs.size(), posted) << "each told 9 is answered once, the refused one never";
    for (uint32_t i = 0; i < posted; i++) {
        EXPECT_EQ(g_cbs[i].rsp.cb_arg, i) << "in the order they came";
        EXPECT_FALSE(wal_tx_pause_rsp_refused(&g_cbs[i].rsp));
    }
    unblock(peer, kModA, 1u << 5);
}

/* A vdev request the owner's queue has no room for waits in the pdev's
 * held list, and the requests after it wait behind it even once there is
 * room again; when the owner has drained its queue each runs once, in the
 * order they came, and is answered as it ran.  Only a request the held
 * list cannot take either is refused at once (a pause counted in the
 * pdev's failures), and the requests held before it still run. */
TEST_F(ConnPause, AVdevRequestTheOwnersQueueCannotTakeWaitsAndRunsOnceInOrderWhenTheQueueDrains)
{
    const uint32_t mod8 = bit(WAL_TX_PAUSE_MOD_VDEV_MGR);
    {
        SCOPED_TRACE("a pause and the unpause after it");
        const uint32_t fails = pdev->pause->vdev_pause_fail;
        ASSERT_LE(fill_owner_queue(sta), kFifo) << "the queue is full";
        on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_pause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, 0x33), 0u); });
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 1u);
        /* The owner takes its queue (room again) but has not run it: the
         * unpause waits behind the held pause. */
        std::vector<msg> queued = threads.take(kPauseOwner);
        on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_unpause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb), 0u); });
        EXPECT_TRUE(threads.take(kPauseOwner).empty()) << "nothing passes the held pause";
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 2u);
        EXPECT_EQ(ap->block_module_bitmap, 0u) << "nothing ran yet";
        for (msg &m : queued)
            owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
        ASSERT_EQ(g_cbs.size(), 2u) << "each answered once";
        EXPECT_EQ(g_cbs[0].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_PAUSE);
        EXPECT_EQ(g_cbs[0].rsp.u.vdev.cookie, 0x33u);
        EXPECT_EQ(g_cbs[1].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_UNPAUSE);
        for (const cb_call &c : g_cbs) {
            EXPECT_EQ(c.thread, kBe);
            EXPECT_FALSE(wal_tx_pause_rsp_refused(&c.rsp));
        }
        EXPECT_EQ(ap->block_module_bitmap, 0u) << "the unpause ran after the pause";
        EXPECT_EQ(pdev->pause->vdev_pause_fail, fails);
        pump();
        EXPECT_EQ(g_cbs.size(), 2u) << "nothing runs twice";
    }
    {
        SCOPED_TRACE("more pauses than the held list takes");
        g_cbs.clear();
        const uint32_t fails = pdev->pause->vdev_pause_fail;
        ASSERT_LE(fill_owner_queue(sta), kFifo);
        uint16_t cookie = 0;
        while (pdev->pause->vdev_pause_fail == fails && cookie < 4 * kFifo) {
            ++cookie;
            on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_pause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, cookie), 0u); });
        }
        EXPECT_EQ(pdev->pause->vdev_pause_fail, fails + 1);
        const uint32_t held = wal_tx_pause_held_count(pdev);
        EXPECT_EQ(held, cookie - 1u) << "every pause before the refused one is held";
        pump();
        ASSERT_EQ(g_cbs.size(), held + 1u);
        EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp)) << "the refusal came first";
        EXPECT_EQ(g_cbs[0].rsp.u.vdev.cookie, cookie);
        for (uint32_t i = 1; i <= held; i++) {
            EXPECT_FALSE(wal_tx_pause_rsp_refused(&g_cbs[i].rsp));
            EXPECT_EQ(g_cbs[i].rsp.u.vdev.cookie, i) << "in the order they came";
        }
        EXPECT_EQ(ap->block_module_bitmap, mod8);
        on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_unpause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, nullptr), 0u); });
        pump();
        EXPECT_EQ(ap->block_module_bitmap, 0u);
    }
}

/* A held request whose vdev is detached before the owner ran it is
 * answered once as refused at the detach and never runs; the held records
 * of other vdevs keep their order. */
TEST_F(ConnPause, AHeldRequestWhoseVdevIsDetachedIsAnsweredOnceAsRefusedAndTheOthersKeepTheirOrder)
{
    const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xCC, 0x40};
    wal_vdev *v = nullptr;
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, vmac, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);
    pump();
    ASSERT_LE(fill_owner_queue(sta), kFifo);
    on_thread(kBe, [&] {
        EXPECT_EQ(wal_vdev_tx_pause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, 1), 0u);
        EXPECT_EQ(wal_vdev_tx_pause(v, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, 2), 0u);
        EXPECT_EQ(wal_vdev_tx_unpause(ap, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb), 0u);
    });
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 3u);
    ASSERT_EQ(wal_vdev_detach(v), 0u);
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 2u) << "the detached vdev's pause left the list";
    pump();
    ASSERT_EQ(g_cbs.size(), 3u);
    EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
    EXPECT_EQ(g_cbs[0].rsp.u.vdev.cookie, 2u);
    EXPECT_EQ(g_cbs[1].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_PAUSE);
    EXPECT_EQ(g_cbs[1].rsp.u.vdev.cookie, 1u);
    EXPECT_EQ(g_cbs[2].rsp.rsp_id, WAL_TX_PAUSE_RSP_VDEV_UNPAUSE);
    EXPECT_FALSE(wal_tx_pause_rsp_refused(&g_cbs[1].rsp));
    EXPECT_FALSE(wal_tx_pause_rsp_refused(&g_cbs[2].rsp));
    EXPECT_EQ(ap->block_module_bitmap, 0u);
}

/* A peer's record (a pause, a block, a send-N, the power-save
 * pre-request, a TID's creation and its queue's drain) that comes while
 * the held list holds a vdev pause waits behind it, even with room in the
 * owner's queue again, and runs once, after it, when the owner has drained
 * its queue; a request is answered once, as it ran. */
TEST_F(ConnPause, APeerRecordAfterAHeldRequestWaitsBehindItAndRunsOnceAfterItWhenTheQueueDrains)
{
    const char *vdev_rcvd = "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ rcvd: vdev_id:%d, module_id:%d, block:%d, filter:%d";
    struct row {
        const char *name;
        const char *rcvd; /* what the record's run logs */
        std::function<void()> post;
        std::function<void()> ran; /* checks of its effect */
    };
    wal_tid *t5 = tid(peer, 5);
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t5, nullptr);
    ASSERT_NE(t0, nullptr);
    uint32_t sends = 0;
    uint16_t ts = 0;
    /* The one answer of the request whose callback argument is arg. */
    const auto answered_once = [&](uint32_t arg) {
        uint32_t answers = 0;
        for (const cb_call &c : g_cbs)
            if (c.rsp.cb_arg == arg) {
                answers++;
                EXPECT_EQ(c.thread, kBe);
                EXPECT_FALSE(wal_tx_pause_rsp_refused(&c.rsp));
            }
        EXPECT_EQ(answers, 1u);
    };
    const row rows[] = {
        {"peer pause",
         "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ rcvd: peer:0x%p, mod_id:%d, tids_to_pause:0x%x, "
         "tids_to_unpause:0x%x, filter:%d",
         [&] {
             on_thread(kBe, [&] {
                 EXPECT_EQ(wal_peer_tx_pause_tids(peer, kModA, 1u << 5, 0, rec_cb, 0x50), WAL_TX_PAUSE_POSTED);
             });
         },
         [&] {
             EXPECT_EQ(state(t5), TX_PAUSE_PAUSED);
             answered_once(0x50);
             unpause(peer, kModA, 1u << 5);
         }},
        {"peer block",
         "Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_REQ rcvd: peer:0x%x, mod_id:%d, tids_to_block:0x%x, "
         "tids_to_unblock:0x%x, filter:%d, requester_logical_link_id:%d",
         [&] {
             on_thread(kBe, [&] {
                 EXPECT_EQ(wal_peer_tx_block_tids(peer, kModA, 1u << 5, 0, rec_cb, 0x51), WAL_TX_PAUSE_POSTED);
             });
         },
         [&] {
             EXPECT_EQ(state(t5), TX_PAUSE_BLOCKED);
             answered_once(0x51);
             unblock(peer, kModA, 1u << 5);
         }},
        {"send-N",
         "Tx_Pause: WAL_PEER_SEND_N_REQ rcvd: peer:0x%x, tidno:%d, num_frames:%d, flags:0x%x [No_Resp]",
         [&] {
             pause(peer, kModA, 1u << 5);
             sends = sched_algo_send_n_get()->count;
             on_thread(kBe, [&] { wal_peer_tx_send_n_req(peer, 5, 3, 0x40); });
         },
         [&] {
             EXPECT_EQ(sched_algo_send_n_get()->count, sends + 1);
             EXPECT_EQ(sched_algo_send_n_get()->tid, t5);
             EXPECT_EQ(sched_algo_send_n_get()->num_frames, 3u);
             EXPECT_EQ(state(t5), TX_PAUSE_SEND_N);
             unpause(peer, kModA, 1u << 5);
         }},
        {"power-save pre-request",
         "Tx_Pause: WAL_PEER_PS_PRE_REQ rcvd: peer:0x%x, force_ps:%d, pm_ts:%d, paused_tidmask:0x%x  [No_Resp]",
         [&] {
             on_thread(kBe, [&] { EXPECT_EQ(wal_peer_ps_pre_req(peer, 1, 1u << 0, rec_cb, 7), WAL_TX_PAUSE_POSTED); });
             ts = peer->pause.pm_ts;
         },
         [&] {
             EXPECT_EQ(peer->pause.last_pm_ts, ts);
             EXPECT_TRUE(wal_tid_tx_pause_is(t0, TX_PAUSE_PAUSED));
             answered_once(7);
         }},
        {"TID creation",
         "Tx_Pause: WAL_TX_PAUSE_TID_CREATE rcvd: peer:0x%x, tid_num:%d [No_Resp]",
         [&] { on_thread(kBe, [&] { wal_tx_pause_tid_create_req(t5); }); },
         [] {}},
        {"queue drained",
         "Tx_Pause: WAL_TX_PAUSE_HWQ_EMPTY rcvd: tid_num:%d [No_Resp] sw_peer_id: %d",
         [&] { on_thread(kBe, [&] { _ar_wal_peer_tidq_empty(peer, t5); }); },
         [] {}},
        {"multi-link block",
         "ML Tx_Pause Tx_block: req rcvd: peer_id:%u, req_type:%u, enable:%u, module_id:%d, tid_bitmap:0x%lx, "
         "filter:%d, cb_func:%p, cb_data:%p",
         [&] {
             ml_links(3);
             on_thread(kBe, [&] {
                 EXPECT_EQ(wal_ml_peer_tx_block(peer, kModA, 1u << 5, 0, nullptr, 0), WAL_TX_PAUSE_POSTED);
             });
         },
         [&] {
             EXPECT_EQ(state(t5), TX_PAUSE_BLOCKED);
             unblock(peer, kModA, 1u << 5);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_cbs.clear();
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_LE(fill_owner_queue(sta), kFifo) << "the queue is full";
        on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_pause(sta, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, 0x33), 0u); });
        ASSERT_EQ(wal_tx_pause_held_count(pdev), 1u);
        std::vector<msg> queued = threads.take(kPauseOwner);
        r.post();
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 2u) << "held behind the vdev pause";
        EXPECT_TRUE(threads.take(kPauseOwner).empty()) << "nothing passes the held pause";
        EXPECT_EQ(first_log_at(seq, r.rcvd), UINT32_MAX) << "nothing ran yet";
        for (msg &m : queued)
            owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        pump();
        EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
        EXPECT_EQ(logs_since(seq, r.rcvd).size(), 1u) << "it ran once";
        const uint32_t dev_at = first_log_at(seq, vdev_rcvd), at = first_log_at(seq, r.rcvd);
        EXPECT_NE(dev_at, UINT32_MAX);
        EXPECT_GT(at, dev_at) << "after the record held before it";
        r.ran();
        on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_unpause(sta, WAL_TX_PAUSE_MOD_VDEV_MGR, nullptr), 0u); });
        pump();
        EXPECT_EQ(sta->block_module_bitmap, 0u);
    }
}

/* With the owner's queue and the held list full, a send-N and a
 * power-save pre-request are counted as dropped and never run; the
 * pre-request's requester hears its pause refused, and its builder
 * returns the error.  The records held before them still run. */
TEST_F(ConnPause, ARecordNeitherTheQueueNorTheHeldListTakesIsCountedAndItsRequesterAnswered)
{
    wal_tid *t5 = tid(peer, 5);
    wal_tid *t0 = tid(peer, 0);
    ASSERT_NE(t5, nullptr);
    ASSERT_NE(t0, nullptr);
    pause(peer, kModA, 1u << 5);
    g_cbs.clear();
    const uint32_t seq = wlan_log_mem_written();
    const char *tid_rcvd = "Tx_Pause: WAL_TX_PAUSE_TID_CREATE rcvd: peer:0x%x, tid_num:%d [No_Resp]";
    ASSERT_LE(fill_owner_queue(sta), kFifo);
    const uint32_t dropped = pdev->pause->held_dropped;
    uint32_t held = 0;
    /* TID creations fill the held list; the one it cannot take is dropped. */
    while (pdev->pause->held_dropped == dropped && held < 4 * kFifo) {
        on_thread(kBe, [&] { wal_tx_pause_tid_create_req(t5); });
        held++;
    }
    ASSERT_EQ(pdev->pause->held_dropped, dropped + 1);
    held = wal_tx_pause_held_count(pdev);
    ASSERT_GT(held, 0u);
    const uint32_t sends = sched_algo_send_n_get()->count;
    const uint16_t applied = peer->pause.last_pm_ts;
    on_thread(kBe, [&] {
        wal_peer_tx_send_n_req(peer, 5, 3, 0);
        EXPECT_EQ(wal_peer_ps_pre_req(peer, 1, 1u << 0, rec_cb, 7), WAL_TX_PAUSE_E_INVAL);
    });
    EXPECT_EQ(pdev->pause->held_dropped, dropped + 3);
    EXPECT_EQ(wal_tx_pause_held_count(pdev), held);
    std::vector<msg> queued = threads.take(kPauseOwner);
    for (msg &m : queued)
        owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    pump();
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
    EXPECT_EQ(logs_since(seq, tid_rcvd).size(), held) << "every held record ran";
    EXPECT_EQ(sched_algo_send_n_get()->count, sends) << "the dropped send-N never ran";
    EXPECT_EQ(state(t5), TX_PAUSE_PAUSED);
    EXPECT_EQ(peer->pause.last_pm_ts, applied) << "the dropped pre-request never ran";
    EXPECT_FALSE(wal_tid_tx_pause_is(t0, TX_PAUSE_PAUSED));
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kBe);
    EXPECT_EQ(g_cbs[0].rsp.cb_arg, 7u);
    EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
    unpause(peer, kModA, 1u << 5);
}

/* Every peer request with a callback is answered exactly once on its
 * requester's thread: with its settled masks when it ran, as refused with
 * nothing held when its peer was being deleted or gone when the owner took
 * it, was freed while the request waited for its TID to drain, or lost
 * every hold to a vdev reset meanwhile. */
TEST_F(ConnPause, EveryPeerRequestIsAnsweredOnceAlsoWhenItsPeerGoes)
{
    enum fate { RUNS, DELETING, FREED_BEFORE_RUN, FREED_WHILE_WAITING, RESET_WHILE_WAITING };
    struct row {
        const char *name;
        fate what;
    };
    const row rows[] = {{"runs", RUNS},
                        {"peer being deleted", DELETING},
                        {"peer freed before the owner ran it", FREED_BEFORE_RUN},
                        {"peer freed while the request waited", FREED_WHILE_WAITING},
                        {"vdev reset while the request waited", RESET_WHILE_WAITING}};
    constexpr uint32_t kTid = 5;
    uint8_t last = 0x60;
    for (const row &r : rows) {
        for (bool blocking : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.name << (blocking ? ", block" : ", pause"));
            uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, ++last};
            wal_peer *p = create(ap, mac);
            ASSERT_NE(p, nullptr);
            qp(p)->type_flags |= QPEER_T_QOS;
            EXPECT_EQ(wal_peer_assoc_tx_block(p, 0), WAL_TX_PAUSE_POSTED);
            wal_tid *t = tid(p, kTid);
            ASSERT_NE(t, nullptr);
            const uint16_t sw_peer_id = p->sw_peer_id;
            const bool waits = r.what == FREED_WHILE_WAITING || r.what == RESET_WHILE_WAITING;
            if (waits)
                t->hw_count = 2;
            g_cbs.clear();
            on_thread(kBe, [&] {
                EXPECT_EQ(blocking ? wal_peer_tx_block_tids(p, kModA, 1u << kTid, 0, rec_cb, 0x5A)
                                   : wal_peer_tx_pause_tids(p, kModA, 1u << kTid, 0, rec_cb, 0x5A),
                          WAL_TX_PAUSE_POSTED);
            });
            if (r.what == DELETING)
                qp(p)->qpeer_flags = qp(p)->qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
            if (waits) {
                pump();
                EXPECT_TRUE(g_cbs.empty()) << "no answer while the TID drains";
                t->hw_count = 0;
            }
            if (r.what == FREED_BEFORE_RUN || r.what == FREED_WHILE_WAITING) {
                made.pop_back();
                destroy(p);
            }
            if (r.what == RESET_WHILE_WAITING)
                on_thread(kRt0, [&] { wal_connection_unpause_all(ap); });
            pump();
            pump();
            ASSERT_EQ(g_cbs.size(), 1u) << "exactly one answer";
            const wal_tx_pause_rsp &rsp = g_cbs[0].rsp;
            EXPECT_EQ(g_cbs[0].thread, kBe);
            EXPECT_EQ(rsp.rsp_id, blocking ? WAL_TX_PAUSE_RSP_PEER_BLOCK : WAL_TX_PAUSE_RSP_PEER_PAUSE);
            EXPECT_EQ(rsp.cb_arg, 0x5Au);
            EXPECT_EQ(rsp.u.peer.sw_peer_id, sw_peer_id);
            EXPECT_EQ(rsp.u.peer.module_id, kModA);
            if (r.what == RUNS) {
                EXPECT_FALSE(wal_tx_pause_rsp_refused(&rsp));
                EXPECT_EQ(rsp.u.peer.tids_on, 1u << kTid);
                EXPECT_EQ(state(t), blocking ? TX_PAUSE_BLOCKED : TX_PAUSE_PAUSED);
            } else {
                EXPECT_TRUE(wal_tx_pause_rsp_refused(&rsp));
                EXPECT_EQ(rsp.u.peer.status, WAL_TX_PAUSE_E_INVAL);
                EXPECT_EQ(rsp.u.peer.tids_on | rsp.u.peer.tids_off, 0u) << "nothing held";
            }
            if (r.what == RESET_WHILE_WAITING)
                EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "the reset took the hold";
            if (r.what == DELETING) {
                EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "a deleting peer's TIDs are not held";
                qp(p)->qpeer_flags = qp(p)->qpeer_flags & ~QPEER_F_DELETE_IN_PROGRESS;
            }
        }
    }
}

/* Every vdev or pdev request with a callback is answered exactly once on
 * its requester's thread: as it ran, or as refused with nothing held when
 * its vdev was detached before the owner took it, its module has no bit,
 * or its vdev was reset or detached while it waited for a peer's TID to
 * drain.  The pdev's builders take no callback: its rows are posted
 * records. */
TEST_F(ConnPause, EveryVdevAndPdevRequestIsAnsweredOnceAlsoWhenItsObjectGoes)
{
    enum fate { RUNS, GONE, NO_BIT, RESET_WHILE_WAITING, DETACHED_WHILE_WAITING };
    struct row {
        const char *name;
        uint32_t req_id;
        fate what;
    };
    const row rows[] = {
        {"vdev pause runs", WAL_VDEV_TX_PAUSE_REQ, RUNS},
        {"vdev unpause runs", WAL_VDEV_TX_UNPAUSE_REQ, RUNS},
        {"vdev pause, vdev detached before the owner ran it", WAL_VDEV_TX_PAUSE_REQ, GONE},
        {"vdev unpause, vdev detached before the owner ran it", WAL_VDEV_TX_UNPAUSE_REQ, GONE},
        {"vdev pause of a module without a bit", WAL_VDEV_TX_PAUSE_REQ, NO_BIT},
        {"vdev pause, vdev reset while it waited", WAL_VDEV_TX_PAUSE_REQ, RESET_WHILE_WAITING},
        {"vdev pause, vdev detached while it waited", WAL_VDEV_TX_PAUSE_REQ, DETACHED_WHILE_WAITING},
        {"pdev pause runs", WAL_PDEV_TX_PAUSE_REQ, RUNS},
        {"pdev unpause runs", WAL_PDEV_TX_UNPAUSE_REQ, RUNS},
        {"pdev pause of a module without a bit", WAL_PDEV_TX_PAUSE_REQ, NO_BIT},
        {"pdev unpause of a module without a bit", WAL_PDEV_TX_UNPAUSE_REQ, NO_BIT},
    };
    constexpr uint32_t kTid = 5;
    const uint32_t no_bit = module_without_bit();
    ASSERT_NE(no_bit, 0u);
    uint8_t last = 0x10;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bool is_vdev = r.req_id == WAL_VDEV_TX_PAUSE_REQ || r.req_id == WAL_VDEV_TX_UNPAUSE_REQ;
        const bool is_pause = r.req_id == WAL_VDEV_TX_PAUSE_REQ || r.req_id == WAL_PDEV_TX_PAUSE_REQ;
        /* Each row's own access-point vdev with one peer whose TID drains
         * while the row waits. */
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xCC, ++last};
        wal_vdev *v = nullptr;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, vmac, WAL_VDEV_TYPE_AP, 3, 0, 1), 0u);
        pump();
        const uint8_t pmac[6] = {0x00, 0x11, 0x22, 0x33, 0x55, last};
        wal_peer *p = create(v, pmac);
        ASSERT_NE(p, nullptr);
        qp(p)->type_flags |= QPEER_T_QOS;
        EXPECT_EQ(wal_peer_assoc_tx_block(p, 0), WAL_TX_PAUSE_POSTED);
        wal_tid *t = tid(p, kTid);
        ASSERT_NE(t, nullptr);
        const bool waits = r.what == RESET_WHILE_WAITING || r.what == DETACHED_WHILE_WAITING;
        if (waits)
            t->hw_count = 2;
        const uint32_t module = r.what == NO_BIT ? no_bit : WAL_TX_PAUSE_MOD_VDEV_MGR;
        g_cbs.clear();
        if (is_vdev && r.what != NO_BIT) {
            on_thread(kBe, [&] {
                EXPECT_EQ(
                    is_pause ? wal_vdev_tx_pause(v, module, rec_cb, 0x77) : wal_vdev_tx_unpause(v, module, rec_cb), 0u);
            });
        } else {
            /* A record as the owner's queue carries it. */
            wal_tx_pause_req q = {};
            q.req_id = r.req_id;
            q.thread_id = kBe;
            q.cb = rec_cb;
            q.cb_arg = 0x5A;
            q.u.dev.cookie = 0x77;
            q.u.dev.vdev_id = is_vdev ? (uint16_t)v->vdev_id : 0;
            q.u.dev.obj = is_vdev ? (void *)v : (void *)pdev;
            q.u.dev.module_id = module;
            if (is_pause) {
                q.u.dev.filter = 1;
                q.u.dev.block = 1;
                q.u.dev.tid_mask = WAL_TX_PAUSE_TIDS_ALL;
            } else {
                q.u.devu.block = 1;
                q.u.devu.tid_mask = WAL_TX_PAUSE_TIDS_ALL;
            }
            EXPECT_EQ(wal_tx_pause_msg_post(kPauseOwner, WAL_TX_PAUSE_REQ_MSG_ID, &q, sizeof(q)), WAL_TX_PAUSE_POSTED);
        }
        const uint8_t vdev_id = is_vdev ? (uint8_t)v->vdev_id : 0;
        bool detached = false;
        if (r.what == GONE) {
            made.pop_back();
            ASSERT_EQ(wal_vdev_detach(v), 0u);
            detached = true;
        }
        if (waits) {
            pump();
            EXPECT_TRUE(g_cbs.empty()) << "no answer while the TID drains";
            EXPECT_EQ(state(t), TX_PAUSE_DRAINING_FILTERED);
        }
        if (r.what == RESET_WHILE_WAITING)
            on_thread(kRt0, [&] { wal_connection_unpause_all(v); });
        if (r.what == DETACHED_WHILE_WAITING) {
            /* The vdev goes with its peer, the TID still in the hardware. */
            made.pop_back();
            ASSERT_EQ(wal_vdev_detach(v), 0u);
            detached = true;
        }
        pump();
        pump();
        ASSERT_EQ(g_cbs.size(), 1u) << "exactly one answer";
        const wal_tx_pause_rsp &rsp = g_cbs[0].rsp;
        EXPECT_EQ(g_cbs[0].thread, kBe);
        EXPECT_EQ(rsp.rsp_id, r.req_id);
        if (is_vdev) {
            EXPECT_EQ(rsp.u.vdev.vdev, v);
            EXPECT_EQ(rsp.u.vdev.module_id, module);
        } else {
            EXPECT_EQ(rsp.cb_arg, 0x5Au);
            EXPECT_EQ(rsp.u.pdev.pdev, pdev);
            EXPECT_EQ(rsp.u.pdev.module_id, module);
        }
        /* Bytes 12 to 15 of message 17: the cookie, the vdev's id (a pad
         * byte of a pdev's), the status (0, or 14 refused). */
        const uint16_t cookie = is_vdev && !is_pause ? 0 : 0x77;
        const uint8_t head[4] = {(uint8_t)cookie, (uint8_t)(cookie >> 8), vdev_id, (uint8_t)(r.what == RUNS ? 0 : 14)};
        EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t *>(&rsp) + 12, head, sizeof(head)), 0);
        if (r.what == RUNS) {
            EXPECT_FALSE(wal_tx_pause_rsp_refused(&rsp));
            EXPECT_EQ(state(t), is_pause ? TX_PAUSE_BLOCKED : TX_PAUSE_ACTIVE);
        } else {
            EXPECT_TRUE(wal_tx_pause_rsp_refused(&rsp));
            EXPECT_EQ(is_vdev ? rsp.u.vdev.status : rsp.u.pdev.status, WAL_TX_PAUSE_E_INVAL);
            if (is_vdev)
                EXPECT_EQ(rsp.u.vdev.tid_mask, 0u) << "nothing held";
        }
        if (!detached) {
            EXPECT_EQ(wal_tx_pause_pending_count(v->pending_cmds), 0u);
            if (r.what == RESET_WHILE_WAITING || r.what == NO_BIT)
                EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "nothing is held";
            t->hw_count = 0;
            /* The row's holds go with it. */
            if (r.what == RUNS && is_pause)
                on_thread(kRt0, [&] {
                    if (is_vdev)
                        (void)wal_vdev_tx_unpause(v, module, nullptr);
                    else
                        wal_pdev_tx_unpause_req_send(pdev, module);
                });
            pump();
            made.pop_back();
            ASSERT_EQ(wal_vdev_detach(v), 0u);
        }
        EXPECT_EQ(wal_tx_pause_pending_count(pdev->pause->pending_cmds), 0u);
        EXPECT_EQ(pdev->pause->block_module_bitmap | pdev->pause->pause_module_bitmap, 0u);
    }
}

}  // namespace
