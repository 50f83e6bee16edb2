// Shared builders of the TID enqueue's and the scheduler trigger's tests:
// the data engine's soc (wal_tx_de_fixture.h) with stand-ins of the
// threads whose messages the tests read, an authorised QoS station with
// its TIDs, host frames as the data engine hands them to the enqueue, the
// entries of the scheduler's trigger rings, and a WLAN thread block with a
// timer list on the virtual clock for code that arms timers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger_testing.h"
#include "tests/support/timer_thread.h"
#include "tests/support/trigger_ring.h"
#include "tests/support/wal_tx_de_fixture.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"

namespace sched_trigger_test {

using namespace wal_tx_de_test;

constexpr uint32_t kHif = 0, kRt = 1, kBe = 2, kTxDe = 3, kTqm = 4, kOffloads = 5, kSched = 8;

/* Free elements of a pool set. */
inline uint32_t pool_free(pool_mgr_set *s)
{
    uint32_t n = 0;
    for (pool_mgr_pool *p : s->pool)
        if (p != nullptr)
            n += p->free_count;
    return n;
}

/* The commands a queue's command ring holds, taken as "WLAN TAC0" takes
 * them. */
inline std::vector<sched_cmd *> cmd_ring_drain(sched_pdev_ctxt *ctx, uint32_t q)
{
    std::vector<sched_cmd *> out;
    ring_if *r = ctx->ring_ctxt[q].ring;
    while (auto *e = static_cast<sched_cmd **>(ring_if_get_next(r))) {
        out.push_back(*e);
        ring_if_advance(r, 1, 0);
    }
    return out;
}

using timer_thread_support::timer_thread;

class TxSchedTest : public TxDeTest {
protected:
    sched_pdev_ctxt *ctx = nullptr;

    /* The capability byte and the trigger capability byte of p's data block. */
    static void caps(wal_peer *p, uint8_t cap, uint8_t trig)
    {
        qp(p)->data[WAL_PEER_DATA_CAP_OFF] = cap;
        qp(p)->data[WAL_PEER_DATA_TRIG_CAP_OFF] = trig;
    }

    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kHif, "fake", kFifo},
                {kRt, "fake", kFifo},
                {kBe, "fake", kFifo},
                {kTxDe, "fake", kFifo},
                {kTqm, "fake", kFifo},
                {kOffloads, "fake", kFifo},
                {7, "fake", kFifo},
                {kSched, "fake", kFifo}};
    }
    void SetUp() override
    {
        TxDeTest::SetUp();
        if (HasFatalFailure())
            return;
        /* Rings an earlier test held take entries again. */
        hw_srng::hold(WBM_FW_GROUP, false);
        hw_srng::hold(hw_srng::TQM_CMD_GROUP5, false);
        sched_algo_cfg_reset();
        tx_q_enque_state_reset();
        ctx = sched_pdev_ctxt_get(pdev);
        ASSERT_NE(ctx, nullptr);
        qp(peer)->type_flags |= QPEER_T_QOS;
        set_state(peer, QPEER_F_AUTHORIZED);
    }
    void TearDown() override
    {
        tx_q_enque_state_reset();
        TxDeTest::TearDown();
    }
    /* The peer authorised as the host's command does it: its association
     * hold goes, so a TID whose pause state is set from now on takes no
     * hold from it. */
    void release_assoc_hold(wal_peer *p)
    {
        EXPECT_EQ(wal_peer_assoc_tx_block(p, 0), WAL_TX_PAUSE_POSTED);
        pause_pump(threads, {2, 3, 7}, false);
    }
    /* The peer's TID tidno, made when missing. */
    static wal_tid *tid_of(wal_peer *p, uint32_t tidno)
    {
        wal_tid *t = wal_peer_get_tid(p, tidno);
        if (t == nullptr) {
            EXPECT_EQ(ar_wal_peer_alloc_tid_with_flags(p, tidno, &t, 0), WAL_TID_ALLOC_OK) << "TID " << tidno;
        }
        return t;
    }
    /* A host frame as the data engine hands it over: pool 16 without a
     * descriptor, Ethernet encapsulation, the buffer at buf. */
    static fr_prm host_frame(wal_peer *p, uint32_t tidno, uint32_t len = 60, uint32_t buf = 0x00801000u)
    {
        fr_prm fr{};
        fr.sw_peer_id = p->sw_peer_id;
        fr.msdu_flags = 1u;
        fr.pdev_tid = FR_PRM_PDEV_TID(0, tidno, WAL_TX_DE_QKIND_TQM);
        fr.desc_idx = WAL_TX_DE_NO_DESC;
        fr.buf_addr[0] = buf;
        fr.msdu_len = len;
        fr.override_lo = fr.override_hi = 0xFFFFFFFFu;
        return fr;
    }
    /* What tx_q_enque answers for fr, called on "WLAN_TX_DE". */
    uint32_t enque(wal_peer *p, wal_tid *t, fr_prm &fr)
    {
        uint32_t r = 0xFFFFFFFFu;
        on_thread(kTxDe, [&] { r = tx_q_enque(p, t, &fr, ap, t != nullptr ? WAL_TID_NO(t) : 0u); });
        return r;
    }
    /* Takes every entry of a trigger ring. */
    std::vector<sched_trigger_msg> ring_take(uint32_t which) { return trigger_ring_take(ctx->ring[which]); }
    /* Entries a ring holds. */
    uint32_t ring_used(uint32_t which) const
    {
        return ctx->ring[which]->slots - 1u - ring_if_num_free(ctx->ring[which]);
    }
    /* The frames of a TID's frame queue, in order. */
    static std::vector<wal_tid_frame *> queued(const wal_tid *t)
    {
        std::vector<wal_tid_frame *> out;
        for (wal_tid_frame *f = t->frq.head; f != nullptr; f = f->next)
            out.push_back(f);
        return out;
    }
    static int error_traces() { return cmnos_error_trace_get()->index; }
    /* A user of the pdev's user pool for t of p in res's DL (ul false) or
     * UL list, at the default rate on RU size 5. */
    sched_user_rec *result_user(sch_result *res, wal_peer *p, wal_tid *t, bool ul = false)
    {
        sched_user_rec *u = sched_algo_user_rec_alloc(ctx);
        EXPECT_NE(u, nullptr);
        u->tidq = t;
        u->peer = p;
        u->sw_peer_id = p->sw_peer_id;
        u->tid_num = (uint8_t)WAL_TID_NO(t);
        for (uint32_t b = 0; b < SCHED_BWS; b++) {
            u->rix[b] = rt_code_to_index(SCHED_DEFAULT_RATE_CODE, 0);
            u->ru_size[b] = 5;
        }
        sched_user_list_append(ul ? &res->ul : &res->dl, u);
        res->user_tidq[res->num_users++] = t;
        return u;
    }
    /* The pdev's decision cleared for tx_mode, with its credits flag. */
    sch_result *fresh_result(uint32_t tx_mode)
    {
        sch_result *res = &ctx->result;
        memset(res, 0, sizeof(*res));
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->tx_mode = tx_mode;
        res->candidates = 1;
        res->max_ppdus = 0xFFFF;
        res->credit_flags = SCH_CREDIT_PRIMARY;
        res->bw_mask = 1;
        return res;
    }
    /* Dispatches res on queue q on the scheduler's thread; the command it
     * posted, or null. */
    sched_cmd *dispatch_one(uint32_t q, sch_result *res, uint32_t *status = nullptr)
    {
        uint32_t st = 0xFF;
        on_thread(kSched, [&] { st = sched_algo_dispatch_result(&ctx->txq[q], res); });
        if (status != nullptr)
            *status = st;
        std::vector<sched_cmd *> c = cmd_ring_drain(ctx, q);
        return c.size() == 1 ? c[0] : nullptr;
    }
};

/* Two stations beside the fixture's own peer on its access point, all
 * QoS and authorised, with thread 6 played as well; the stations' MACs
 * are the test's. */
class ThreeStationSchedTest : public TxSchedTest {
protected:
    ThreeStationSchedTest(const uint8_t *mac_b, const uint8_t *mac_c) : mac_b_(mac_b), mac_c_(mac_c) {}
    wal_peer *pb = nullptr, *pc = nullptr;

    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = TxSchedTest::stand_ins();
        v.push_back({6, "fake", kFifo});
        return v;
    }
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        pb = create(ap, mac_b_);
        pc = create(ap, mac_c_);
        ASSERT_TRUE(pb != nullptr && pc != nullptr);
        for (wal_peer *p : {pb, pc, ap_peer}) {
            qp(p)->type_flags |= QPEER_T_QOS;
            set_state(p, kAssoc | kAuth | QPEER_F_AUTHORIZED);
        }
    }

private:
    const uint8_t *mac_b_, *mac_c_;
};

/* A peer's reported uplink queue of one access category, as the receive
 * path keeps it (reported size, the two pending parts); the category's
 * record is the rig's own and is taken back when the rig goes. */
class ul_queue_rig {
public:
    ul_queue_rig(wal_peer *p, uint32_t ac) : st_(wal_rx_ul_state_get(p)), ac_(ac)
    {
        if (st_ != nullptr && ac_ < WAL_RX_UL_ACS) {
            saved_ = st_->ac[ac_];
            st_->ac[ac_] = &rec_;
        }
    }
    ~ul_queue_rig()
    {
        if (st_ != nullptr && ac_ < WAL_RX_UL_ACS)
            st_->ac[ac_] = saved_;
    }
    ul_queue_rig(const ul_queue_rig &) = delete;
    ul_queue_rig &operator=(const ul_queue_rig &) = delete;
    bool ok() const { return st_ != nullptr && ac_ < WAL_RX_UL_ACS; }
    void set(uint32_t reported, uint32_t part1 = 0, uint32_t part2 = 0)
    {
        rec_.bytes_ac = reported;
        rec_.qdepth_bytes_tid1 = part1;
        rec_.qdepth_bytes_tid2 = part2;
    }
    /* The station's last report of the category came at ms. */
    void reported_at(uint32_t ms) { rec_.last_report_ms = ms; }
    /* The record belongs to the station's uplink TID t. */
    void attach(wal_tid *t) { rec_.tid = t; }
    /* The record's flags word (UL_TID_F_*). */
    void flags(uint32_t f) { rec_.flags = f; }

private:
    peer_ul_state *st_;
    uint32_t ac_;
    ul_tid_state *saved_ = nullptr;
    ul_tid_state rec_{};
};

/* Error traces recorded since the ring index was before (the ring keeps
 * the last CMNOS_ERROR_TRACE_ENTRIES, its index wraps). */
inline int traces_since(int before)
{
    const int n = (int)CMNOS_ERROR_TRACE_ENTRIES;
    return ((cmnos_error_trace_get()->index - before) % n + n) % n;
}

}  // namespace sched_trigger_test
