/*
 * The scheduler benchmarks' rig: one pdev with its scheduler context and
 * pools on the benchmark's own soc arena, an access-point vdev, 1024
 * authorised peers with 4 TID queues each (4096 TIDs, one frame queued on
 * every one), all on transmit queue 0.  A benchmark enters it (registers
 * its TIDs as "WLAN_SCHED0", the pdev as the soc's only one) and leaves it
 * as it found it.  One rig serves every benchmark file (inline).
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/util/ring_if.h"
#include "sched/ratectrl.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_vdev.h"

namespace sched_bench {

alignas(4096) inline uint8_t g_mem[4u << 20];
alignas(64) inline uint8_t g_blk_mem[256];
inline constexpr uint32_t kTidsPerPeer = 4;
inline constexpr uint32_t kPeers = 1024;
inline constexpr uint32_t kMaxTids = kPeers * kTidsPerPeer;

struct rig {
    wal_soc saved_soc{};
    wal_pdev pdev{};
    wal_vdev ap{};
    wal_peer peer[kPeers]{};
    qcache_peer q[kPeers]{};
    wal_tid tid[kMaxTids]{};
    wal_tx_pdev_ctx tx{};
    tx_send_compl_ctx cc{};
    tx_send_tidq tq{};
    sched_pdev_ctxt *ctx = nullptr;
    cmnos_thread_blk *prev_cur = nullptr;
    int key = -1;

    rig()
    {
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem, sizeof(g_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_tx_inter_thread_rings_forget();
        wal_tx_inter_thread_rings_init();
        wal_tx_ring_notify_setup(&pdev);
        memset(tx.hwq.hwq, WAL_TX_HWQ_NONE, sizeof(tx.hwq.hwq));
        tx.hwq.hwq[0] = 0; /* queue position 0 on hardware queue 0 */
        pdev.tx_ctx = &tx;
        ctx = sched_algo_pdev_ctxt_create(&pdev);
        sched_algo_pdev_pools_attach(&pdev, ctx);
        ring_if_params rp = {};
        rp.entry_size = SCHED_COMPL_REC_BYTES;
        rp.entries = TX_SEND_SCHED_COMPL_ENTRIES;
        rp.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        cc.sched_compl_ring = ring_if_init(&rp);
        a.restore();
        (void)kora_signal_init(&cc.sched_drain_sig);
        cc.flags = TX_CTX_F_ABORT; /* no reruns: each iteration runs its own round */
        tx.compl_ctx = &cc;
        pdev.sched_ctx = ctx;
        ap.vdev_id = 1;
        ap.pdev = &pdev;
        for (uint32_t p = 0; p < kPeers; p++) {
            peer[p].sw_peer_id = (uint16_t)(p + 1);
            peer[p].vdev = &ap;
            peer[p].pdev = &pdev;
            q[p].peer = &peer[p];
            q[p].sw_peer_id = (uint16_t)(p + 1);
            q[p].qpeer_flags = QPEER_F_AUTHORIZED | QPEER_F_DATA_ALLOWED;
        }
        for (uint32_t i = 0; i < kMaxTids; i++) {
            wal_tid &t = tid[i];
            t.tid_info = (uint16_t)((i % kTidsPerPeer) << 5);
            t.owner = &q[i / kTidsPerPeer];
            t.frq.num_mpdus = 1;
            t.frq.bytes = 1500;
        }
        sched_txq_ctxt &t0 = ctx->txq[0];
        t0.cmd_limit = 1;
        t0.flag_word = 0;
        tq.tid = &tid[0];
    }
    /* The completion as the transmit path reports it: the command out of
     * the ring, stamped as "WLAN TAC0" stamps it, and its kind-1 record. */
    void report()
    {
        ring_if *r = ctx->ring_ctxt[0].ring;
        while (auto *e = static_cast<sched_cmd **>(ring_if_get_next(r))) {
            sched_cmd *c = *e;
            ring_if_advance(r, 1, 0);
            c->tac_time_us = c->post_time_us + 150;
            c->tac_sig_time_us = (uint32_t)cmnos_time_us();
            uint32_t n = 1;
            auto *rec = static_cast<sched_compl_cmd_rec *>(ring_if_reserve(cc.sched_compl_ring, &n));
            if (rec == nullptr)
                return;
            memset(rec, 0, SCHED_COMPL_REC_BYTES);
            rec->kind = SCHED_COMPL_KIND_CMD;
            rec->cmd = c;
            rec->rec.sched_id = c->sched_id;
            ring_if_write(cc.sched_compl_ring, 1, 0);
        }
    }
    /* n PPDU records of TID 0's single-user PPDUs. */
    void ppdu_records(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t k = 1;
            auto *rec = static_cast<sched_tx_compl_status *>(ring_if_reserve(cc.sched_compl_ring, &k));
            if (rec == nullptr)
                return;
            memset(rec, 0, SCHED_COMPL_REC_BYTES);
            rec->tidq = &tq;
            rec->ppdu_id = (uint16_t)(ppdu_id++);
            rec->chan_acc_lat_us = 120;
            rec->duration_us = 300;
            rec->num_users = 1;
            rec->rc.elems[0].mpdus_tried = 2;
            ring_if_write(cc.sched_compl_ring, 1, 0);
        }
    }
    uint32_t ppdu_id = 1;
    /* Registers n TIDs on queue 0, as "WLAN_SCHED0": the first n, or with
     * stride 4 TID 0 of each of the first n peers. */
    void enter(uint32_t n, uint32_t stride = 1)
    {
        wal_soc *s = wal_soc_get();
        saved_soc = *s;
        s->pdevs[0] = &pdev;
        s->num_pdevs = 1;
        prev_cur = cmnos_thread_get_current();
        bench::arenas a = bench::arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_blk_mem, sizeof(g_blk_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(WLAN_THREAD_ID_SCHED0, "WLAN_SCHED0");
        a.restore();
        void *pseudo = cmnos_thread_get_current();
        for (int k = 0; k < 256; k++)
            if (kora_tls_get_specific(k) == pseudo) {
                key = k;
                break;
            }
        for (uint32_t i = 0; i < n; i++)
            sched_algo_tid_register(&tid[i * stride]);
    }
    void leave(uint32_t n, uint32_t stride = 1)
    {
        for (uint32_t i = 0; i < n; i++)
            sched_algo_tid_unregister(&tid[i * stride], SCHED_UNREG_FREE);
        if (key >= 0)
            cmnos_thread_set_current(prev_cur);
        key = -1;
        *wal_soc_get() = saved_soc;
    }
    /* The completion's part: the command out of the ring and back. */
    void complete()
    {
        sched_txq_ctxt &t0 = ctx->txq[0];
        ring_if *r = ctx->ring_ctxt[0].ring;
        while (auto *e = static_cast<sched_cmd **>(ring_if_get_next(r))) {
            sched_cmd *c = *e;
            ring_if_advance(r, 1, 0);
            /* It comes back unfilled: the frames it claimed are offered again. */
            sched_algo_cmd_claims_release_all(c);
            for (sched_user_rec *u = c->users; u != nullptr; u = u->next)
                u->tidq->sched_cmds = 0;
            sched_algo_cmd_release(&t0, c);
        }
        t0.cmds_in_flight = 0;
    }
};

inline rig &the_rig()
{
    static rig r;
    return r;
}

/* The timer benchmarks' "WLAN_SCHED0": a thread block whose timer list
 * stands still (tick 0, a tick a microsecond, arming and stopping do
 * nothing), made the calling thread's own while the rig is entered. */
inline uint64_t standing_ticks_now() { return 0; }
inline uint64_t standing_us_ticks(uint64_t us) { return us; }
inline void standing_wake(cmnos_thread_blk *, uint64_t) {}
inline void standing_stop(cmnos_thread_blk *) {}

inline void sched0_standing_thread(rig &r, cmnos_thread_blk &blk)
{
    blk.thread_id = WLAN_THREAD_ID_SCHED0;
    blk.name = "WLAN_SCHED0";
    blk.timers.wake_at = standing_wake;
    blk.timers.now = standing_ticks_now;
    blk.timers.stop = standing_stop;
    blk.timers.us_to_ticks = standing_us_ticks;
    if (r.key >= 0)
        cmnos_thread_set_current(&blk);
}

/* TID 0 of the first n peers as HE stations: the HE capability in the
 * peer's data, a block-ack session, 1 to 61 frames queued (so that the
 * metric vectors differ), a rate-control node holding HE MCS 7 (for the
 * peers whose sw_peer_id rate control's node table covers: below 512), the RU allocator on the pdev and a
 * user cap of 8 on queue 0.  Construct before the rig registers the TIDs;
 * everything, the QoS and pass records and settings included, is put back
 * on destruction (after the TIDs left the rig). */
struct he_stations {
    rig &r;
    uint32_t n;
    sched_qos_pdev *p;
    sched_qos_pass *ps;
    sched_qos_cfg qcfg = g_sched_qos_cfg;
    sched_txmode_cfg tcfg = g_sched_txmode_cfg;
    sched_qos_run_cfg rcfg = g_sched_qos_run_cfg;
    ru_alloc_ctx *saved_ru;
    uint8_t saved_cap;
    static sched_qos_pdev &saved_p()
    {
        static sched_qos_pdev s;
        return s;
    }
    static sched_qos_pass &saved_ps()
    {
        static sched_qos_pass s;
        return s;
    }
    static uint8_t (&data())[kPeers][64]
    {
        static uint8_t d[kPeers][64];
        return d;
    }
    static ru_alloc_ctx &ractx()
    {
        static ru_alloc_ctx c;
        return c;
    }
    wlan_peer wp[kPeers]{};
    rc_rate_obj rs[kPeers]{};
    rc_node *node[kPeers] = {};
    rc_rate_obj *own_rs[kPeers] = {};

    static wal_tid *tid0(rig &r, uint32_t i) { return &r.tid[i * kTidsPerPeer]; }

    he_stations(rig &rr, uint32_t nn)
        : r(rr), n(nn), p(sched_algo_qos_pdev(rr.ctx)), ps(sched_algo_qos_pass(rr.ctx)), saved_ru(rr.ctx->ru_ctx),
          saved_cap(rr.ctx->txq[0].user_cap)
    {
        memcpy((void *)&saved_p(), (const void *)p, sizeof(*p));
        memcpy((void *)&saved_ps(), (const void *)ps, sizeof(*ps));
        static uint8_t work48[48];
        ru_alloc_ctx &c = ractx();
        memset((void *)&c, 0, sizeof(c));
        c.pdev = &r.pdev;
        c.category = 2;
        c.n_rx_chains = 1;
        c.work48 = work48;
        r.ctx->ru_ctx = &c;
        r.ctx->txq[0].user_cap = 8;
        const uint16_t he7 = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
        for (uint32_t i = 0; i < n; i++) {
            memset(data()[i], 0, sizeof(data()[i]));
            data()[i][WAL_PEER_DATA_CAP_OFF] = 0x20;
            r.q[i].data = data()[i];
            wal_tid *t = tid0(r, i);
            __atomic_fetch_or(&t->flags, WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            t->frq.num_mpdus = (int16_t)(1u + (i * 37u) % 61u);
            node[i] = rc_node_alloc(&wp[i], r.q[i].sw_peer_id, RC_RATE_LIMIT_NONE);
            if (node[i] != nullptr) {
                own_rs[i] = node[i]->rs;
                rc_rate_obj_init(&rs[i]);
                rs[i].su.group_mask = 1;
                rs[i].su.groups[0].cur_rix = (int16_t)he7;
                node[i]->rs = &rs[i];
            }
        }
    }
    ~he_stations()
    {
        for (uint32_t i = 0; i < n; i++) {
            if (node[i] != nullptr) {
                node[i]->rs = own_rs[i];
                rc_node_free(&wp[i]);
            }
            r.q[i].data = nullptr;
            wal_tid *t = tid0(r, i);
            __atomic_fetch_and(&t->flags, ~WAL_TID_F_BA_SESSION, __ATOMIC_SEQ_CST);
            t->frq.num_mpdus = 1;
        }
        r.ctx->ru_ctx = saved_ru;
        r.ctx->txq[0].user_cap = saved_cap;
        memcpy((void *)p, (const void *)&saved_p(), sizeof(*p));
        memcpy((void *)ps, (const void *)&saved_ps(), sizeof(*ps));
        g_sched_qos_cfg = qcfg;
        g_sched_txmode_cfg = tcfg;
        g_sched_qos_run_cfg = rcfg;
    }
    he_stations(const he_stations &) = delete;
    he_stations &operator=(const he_stations &) = delete;
};

}  // namespace sched_bench
