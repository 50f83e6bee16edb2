/*
 * The block-ack tests' soc: the connection pause's access point with its
 * QoS peer (conn_pause_fixture.h), connected and aggregating, its TIDs 0-7
 * made, a timer-list block playing "WLAN_SCHED0" on the virtual clock, and
 * a recording double as the action-frame sender, which keeps the parameter
 * words of every frame asked for, and one as the Block Ack Request sender.  drain() runs what the block-ack path
 * posts to the stand-in threads; message 70 records are kept in htt.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "kora/kora_sim.h"
#include "sched/sched_algo_req.h"
#include "tests/support/ba_frames.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/timer_thread.h"
#include "wal/blockack.h"
#include "wal/mlo_blockack.h"
#include "wal/mlo_blockack_testing.h"
#include "wal/wal_peer_mgmt.h"

namespace blockack_test {

using namespace conn_pause_test;
using timer_thread_support::timer_thread;

struct sent_frame {
    uint32_t action;
    uint32_t token;
    uint16_t p[3];
    wal_ba_frame *frame; /* the record handed to the outstanding list (queued frames) */
};
inline std::vector<sent_frame> g_sent;
inline uint32_t g_send_ok = 1;
/* The frames the double queued; a deque keeps every record in place for
 * the lists that point at it. */
inline std::deque<wal_ba_frame> g_frames;
/* Block completions relayed to the scheduler thread as message 165. */
inline uint32_t g_ml_pause_msgs;

inline uint32_t rec_sender(wal_peer *peer, uint32_t, uint32_t action, uint32_t token, const uint16_t *params,
                           const wal_ba_tx_cmpl *)
{
    sent_frame s = {
        action, token, {params[0], params[1], action == WAL_BA_ACTION_DELBA ? (uint16_t)0 : params[2]}, nullptr};
    if (g_send_ok) {
        g_frames.push_back({nullptr, (uint8_t)action, 0, params[0]});
        s.frame = &g_frames.back();
        wal_ba_kbf_list_add(peer, s.frame);
    }
    g_sent.push_back(s);
    return g_send_ok;
}

/* The Block Ack Requests the BAR double was asked for. */
struct sent_bar {
    wal_peer *peer;
    uint32_t tid, ssn;
};
inline std::vector<sent_bar> g_bars;
inline uint32_t rec_bar_sender(wal_peer *peer, uint32_t tid, uint32_t ssn)
{
    g_bars.push_back({peer, tid, ssn});
    return g_send_ok;
}

inline const char *const kDupLog = "RX_BA_LOG drop dup frame: type %d peer %d dropped %d";
inline const char *const kNoStartLog =
    "TX_BA_LOG: return from EV_START: peer 0x%x, mac %x, tid %d, aggr %d, qos_en %d, conn_st %d";

class BlockAck : public ConnPause {
protected:
    timer_thread sched{kPauseOwner};
    std::vector<std::vector<uint8_t>> htt; /* message-70 records */
    wal_ba_global_cfg saved_global{};

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        kora_sim::advance_ticks(19200ull * 1000);
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        saved_global = *wal_ba_global_cfg_get();
        *wal_ba_stats_get() = {}; /* the drop counters run for the image's life */
        g_sent.clear();
        g_send_ok = 1;
        wal_ml_ba_recs_reset();
        wal_ba_sender_register(rec_sender);
        g_bars.clear();
        wal_ba_bar_sender_register(rec_bar_sender);
        ASSERT_NE(wal_ba_peer_handle(peer), nullptr) << "the peer's creation gives it its record";
        connect(peer);
        pdev->cur_chan.mhz = 5180;
        wal_ba_vdev_cfg *v = wal_ba_vdev_cfg_get(ap);
        ASSERT_NE(v, nullptr);
        for (uint8_t &n : v->amsdu_ac)
            n = 2;
        for (uint32_t t = 0; t < 8; t++)
            tid(peer, t);
        drain();
        htt.clear();
    }
    void TearDown() override
    {
        wal_ba_sender_register(nullptr);
        wal_ba_bar_sender_register(nullptr);
        if (peer != nullptr)
            wal_ba_peer_detach(peer);
        *wal_ba_global_cfg_get() = saved_global;
        ConnPause::TearDown();
    }

    static void connect(wal_peer *p)
    {
        qp(p)->type_flags |= QPEER_T_QOS | 2u << QPEER_T_ASSOC_SHIFT;
        p->flags |= WAL_PEER_F_AGGR;
    }

    /* Runs what the block-ack path posted to the stand-in threads until
     * nothing is left: the scheduler's messages on the timer block, the
     * receive set-ups on "WLAN RT0", message 70 kept for the test. */
    void drain()
    {
        for (int pass = 0; pass < 64; pass++) {
            uint32_t n = 0;
            for (msg &m : take(kPauseOwner)) {
                n++;
                sched.run([&] { run_msg(m); });
            }
            for (uint32_t t : {kRt0, kBe, kTxDe, 7u}) {
                for (msg &m : take(t)) {
                    n++;
                    on_thread(t, [&] { run_msg(m); });
                }
            }
            for (msg &m : take(0))
                if (m.id == WAL_BA_HTT_MSG_ID)
                    htt.push_back(m.payload);
            if (n == 0)
                return;
        }
        ADD_FAILURE() << "the messages do not settle";
    }
    static void run_msg(msg &m)
    {
        uint8_t *p = m.payload.data();
        const uint16_t len = (uint16_t)m.payload.size();
        switch (m.id) {
        case WAL_TX_PAUSE_REQ_MSG_ID: wal_tx_pause_req_dispatch(nullptr, p, len); return;
        case WAL_TX_PAUSE_RSP_MSG_ID: wal_tx_pause_rsp_handler(nullptr, p, len); return;
        case WAL_PEER_EVT_MSG_ID: wal_peer_event_msg_hdlr(nullptr, p, len); return;
        case WAL_BA_TX_SM_MSG_ID: wal_ml_ba_tx_sm_trigger(p, len); return;
        case WAL_BA_RX_SETUP_MSG_ID: wal_ba_rx_setup_msg(nullptr, p, len); return;
        case WAL_BA_ML_PAUSE_MSG_ID:
            g_ml_pause_msgs++;
            wal_ba_ml_pause_msg(nullptr, p, len);
            return;
        case SCHED_REQ_MSG_ID: sched_algo_req_handler(nullptr, p, len); return;
        case WAL_BA_LINK_MON_MSG_ID:
        case WAL_BA_ACTIVE_TID_MSG_ID: {
            uint64_t p1 = 0;
            uint32_t p2 = 0, p3 = 0;
            memcpy(&p1, p, 8);
            memcpy(&p2, p + 8, 4);
            memcpy(&p3, p + 12, 4);
            (m.id == WAL_BA_LINK_MON_MSG_ID ? wal_ba_link_monitor_msg : wal_ba_active_tid_msg)(nullptr, p1, p2, p3);
            return;
        }
        default: return;
        }
    }
    void on_sched(const std::function<void()> &fn)
    {
        sched.run(fn);
        drain();
    }
    void start(uint32_t t, wal_peer *p = nullptr)
    {
        wal_peer *pp = p != nullptr ? p : peer;
        on_sched([&] { wal_ba_start(pp, t); });
    }
    void complete(uint32_t action, uint32_t ps, uint32_t status)
    {
        on_sched([&] {
            wal_ba_frame f = {nullptr, (uint8_t)action, 0, (uint16_t)ps};
            wal_ba_action_tx_complete(qp(peer), peer, &f, status);
        });
    }
    /* The completion of a frame the double queued. */
    void complete_frame(wal_ba_frame *f, uint32_t status)
    {
        on_sched([&] { wal_ba_action_tx_complete(qp(peer), peer, f, status); });
    }
    /* The last request's completion (status 0: transmitted). */
    void req_sent(uint32_t status = 0) { complete(WAL_BA_ACTION_ADDBA_REQ, g_sent.back().p[0], status); }
    void rx(const std::vector<uint8_t> &f)
    {
        on_thread(kRt0, [&] { wal_ba_rx_frame(peer, f.data(), (uint32_t)f.size()); });
        drain();
    }
    void ms(uint64_t n)
    {
        sched.advance(n * 1000);
        drain();
    }
    uint32_t st(uint32_t t) const { return wal_ba_tx_state(peer, t); }
    uint32_t rxst(uint32_t t) const { return wal_ba_rx_state(peer, t); }
    size_t count(uint32_t action) const
    {
        size_t n = 0;
        for (const sent_frame &s : g_sent)
            n += s.action == action ? 1 : 0;
        return n;
    }
    const sent_frame *last(uint32_t action) const
    {
        for (auto it = g_sent.rbegin(); it != g_sent.rend(); ++it)
            if (it->action == action)
                return &*it;
        return nullptr;
    }
    bool blocked(uint32_t t)
    {
        uint32_t m = 0;
        on_sched([&] { m = wal_peer_tids_blocked_mask(peer->tid_head, 1u << t); });
        return m != 0;
    }
    /* An established originator session on TID t (window offered 1024). */
    void establish(uint32_t t, uint32_t their_win = 64, uint32_t amsdu = 0)
    {
        start(t);
        ASSERT_EQ(st(t), WAL_BA_TX_REQ_QUEUED);
        req_sent();
        rx(ba_frames::addba_rsp(kApMac, kPeerMac, {next_seq++}, 1, 0, ba_frames::addba_param(t, their_win, amsdu)));
        ASSERT_EQ(st(t), WAL_BA_TX_ESTABLISHED);
    }
    /* The recipient's ADDBA Request for TID t, answered and completed. */
    void recipient_session(uint32_t t, uint32_t bufsz = 64)
    {
        rx(ba_frames::addba_req(kApMac, kPeerMac, {next_seq++}, 5, ba_frames::addba_param(t, bufsz), 100));
        ASSERT_EQ(rxst(t), WAL_BA_RX_RSP_QUEUED);
        complete(WAL_BA_ACTION_ADDBA_RSP, last(WAL_BA_ACTION_ADDBA_RSP)->p[0], 0);
        ASSERT_EQ(rxst(t), WAL_BA_RX_ESTABLISHED);
    }
    uint32_t next_seq = 10;
};

}  // namespace blockack_test
