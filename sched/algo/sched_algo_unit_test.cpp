/*
 * The scheduler's unit-test command (module 0x47 of the host's unit-test
 * command 0x1F003).
 *
 * Runs on the thread that dispatches unit-test commands.  A command is
 * a count n of 32-bit words and the words: word 0 the case id (group in
 * bits 8 and up, sub-case in bits 0-7), words 1 to 6 its arguments.  The
 * command is logged first; a command of no words, a case this image has
 * no row for, or a count the case does not take does nothing more.  The
 * host is never answered.
 *
 * Setter rows store an argument into a scheduler setting that the
 * scheduler thread reads at its next round:
 *   0x001 {peer}: the QoS-null peer (a sw_peer_id, 0 off): every second
 *         single-user command of that peer on the access-category queues
 *         asks for a QoS Null in place of its data.
 *   0x0B0 {value}: the TWT debug switch (low 8 bits), set through the
 *         setter the TWT module installs.
 *   0x0B1 {value}: g_dbg_disable_triggers_from_wmm_txq, logged.
 *   0x400 on: one case per setting of the scheduler's configuration
 *         blocks (sched_algo_unit_test_setters.cpp).
 *
 * Statistics, reset and action rows, over every pdev with a scheduler:
 *   0x013 the ATF airtime of each pdev, vdev and peer (ms at pdev level,
 *         µs per peer); 0x014 clears them.
 *   0x0EC the uplink decision counters of each access category.
 *   0x168 the latency configuration: the pdev summary, each configured
 *         vdev and each TID with a service interval.
 *   0x0DD the ATF group table and the ATF commands' error counters.
 *   0x0E4 logs that the ATF throughput settings are gone.
 *   0x045 each peer's schedule counts by AID: the schedule commands
 *         posted with it as a user, its completed PPDUs and their enqueued and failed MPDUs
 *         (kept per sw_peer_id, cleared when the peer is deleted).
 *   0x1A7 {sw_peer_id}: the peer's ATF line, "INCORRECT peer id %u" for an
 *         id that names no peer.
 *   0x015 the TID lists of each queue with registered TIDs: the counts,
 *         then each list's registered TIDs by peer.
 *   0x0E0 {sw_peer_id}: tickles the scheduler for the peer's TID 0 (its
 *         trigger word's queued bit set, a trigger sent); "INCORRECT peer
 *         id %u" for an id that names no peer or a peer without TID 0.
 *   0x1AC the average channel-access latency of each pdev and AC.
 *   0x294 each pdev's scheme state: the schemes in force with their change
 *         count, then the SAWF switch, the ATF configuration, the BWF
 *         peers and the latency records that decide them.
 *   0x098 each pdev's RU allocation failures: the requests the downlink
 *         and the uplink modes of the RU allocator served no user, then
 *         per transmit mode the queues that have it disabled.
 *   0x15B each pdev's latency configuration errors: entries naming no
 *         vdev, pdev or peer, TIDs that found no record, entries with no
 *         direction, TID numbers out of range (the AC field has two bits:
 *         none is invalid).
 *   0x193 each pdev's queues with schedule commands outstanding, then
 *         the schedule-to-completion and completion-to-schedule latency
 *         bins of its completions.
 *   0x048 {ms}: the air-time estimate period of every pdev with a
 *         scheduler (sent to its scheduler thread, which logs it).
 *   0x108 {sw_peer_id, tid}: a standalone schedule request: a trigger
 *         for the peer's TID; "STANDALONE INVALID SW PEER ID %d" for a
 *         peer or TID the image lacks, FAILED for a TID being deleted.
 *   0x132 {sw_peer_id, tid}: the TID's flush state: MSDU queues being
 *         flushed, the TQM flush and removal marks, the second flag word.
 *   0x170 {sw_peer_id, tid}: allocates the peer's TID queue and logs the
 *         allocation's status; a QoS data TID of a peer without QoS is
 *         refused.
 *   0x1CC, 0x1F9 {bytes}: each takes one debug buffer of 1 to
 *         SCHED_UT_DBG_BUF_MAX bytes from the soc arena, once; another
 *         size or a second request only logs.
 *   0x295 {sw_peer_id | tid << 16, selector, limit}: posts the scheduler
 *         test message 197 to the TID's pdev's scheduler thread with the
 *         TID the first word names (never a host address) and the other
 *         two words; "INCORRECT peer id %u" when it names no TID.
 *   0x298 each pdev's metric preset: the number of metrics and the weight
 *         bitmap, the metric type of each priority and the priority of each
 *         metric type (the no-index value for a type the preset leaves
 *         out); then how often the eligibility walks reused a container's
 *         kept verdict, checked its TID again with the cache on, and
 *         reused its metric vector.
 */
#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_sawf.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_unit_test.h"
#include "sched/sched_atf.h"
#include "sched/sched_latency.h"
#include "sched/sched_muedca.h"
#include "sched/sched_pmlo.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tqm.h"
#include "wal/wal_vdev.h"

#define SCHED_UT_LOG_MODULE 8u
#define SCHED_UT_LOG_INFO 3u

namespace {

struct ut_case {
    uint16_t id;
    uint8_t words; /* the count n the case takes, its case word included */
    void (*run)(const uint32_t *args);
};

void set_qnull_peer(const uint32_t *args)
{
    __atomic_store_n(&g_sched_round_cfg.qnull_peer_id, (uint16_t)args[1], __ATOMIC_SEQ_CST);
}

void set_twt_dbg(const uint32_t *args)
{
    if (g_sched_twt_dbg_set_fn != nullptr)
        g_sched_twt_dbg_set_fn((uint8_t)args[1]);
}

void set_twt_wmm_trig(const uint32_t *args)
{
    __atomic_store_n(&g_sched_twt_cfg.dbg_disable_wmm_trig, args[1], __ATOMIC_SEQ_CST);
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "twt_dbg: g_dbg_disable_triggers_from_wmm_txq = %u", args[1]);
}

/* Calls fn for every pdev with a scheduler context. */
template <typename F>
void each_sched_pdev(F fn)
{
    for (uint32_t i = 0; i < wal_soc_pdev_count(); i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        sched_pdev_ctxt *ctx = pdev != nullptr ? sched_pdev_ctxt_get(pdev) : nullptr;
        if (ctx != nullptr && sched_algo_qos_pdev(ctx) != nullptr)
            fn(pdev, ctx, sched_algo_qos_pdev(ctx));
    }
}

/* Calls fn for every vdev of pdev. */
template <typename F>
void each_vdev(const wal_pdev *pdev, F fn)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->vdev_table == nullptr || soc->cfg == nullptr)
        return;
    for (uint32_t v = 0; v < soc->cfg->max_vdevs; v++) {
        wal_vdev *vdev = static_cast<wal_vdev *>(soc->vdev_table[v]);
        if (vdev != nullptr && vdev->pdev == pdev)
            fn(vdev);
    }
}

void atf_peer_line(sched_qos_pdev *q, wal_peer *peer)
{
    if (peer->sw_peer_id >= SCHED_QOS_PEERS)
        return;
    const sched_atf_peer &pe = q->peer[peer->sw_peer_id].atf;
    const uint64_t total = q->atf.total_us;
    const uint32_t actual = total != 0 ? (uint32_t)(((uint64_t)pe.tx_us + pe.rx_us) * 1000u / total) : 0u;
    uint8_t m[6] = {};
    (void)wal_peer_get_mac_addr_dbg(peer, m);
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "peer %d, mac %x %x, tx resource consumption %u, rx resource consumption %u, atf units: expected %d "
             "actual %d \n",
             peer->sw_peer_id,
             (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24,
             (uint32_t)m[4] | (uint32_t)m[5] << 8,
             pe.tx_us,
             pe.rx_us,
             (int32_t)(pe.pct * 10.0f),
             actual);
}

void atf_stats(const uint32_t *)
{
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "ATF stats \n");
    each_sched_pdev([](wal_pdev *pdev, sched_pdev_ctxt *, sched_qos_pdev *q) {
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "atf pdev %d tx resource consumption %d, rx resource consumption %d \n",
                 pdev->mac_id,
                 (uint32_t)(q->atf.total_us / 1000u),
                 (q->atf.rx_tot[0] + q->atf.rx_tot[1]) / 1000u);
        each_vdev(pdev, [q](wal_vdev *vdev) {
            WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "atf vdev %d \n", vdev->vdev_id);
            for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next)
                atf_peer_line(q, p);
        });
    });
}

void atf_reset(const uint32_t *)
{
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "Resetting ATF stats \n");
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        q->atf.total_us = 0;
        q->atf.rx_tot[0] = q->atf.rx_tot[1] = 0;
        for (sched_qos_peer &p : q->peer)
            p.atf.tx_us = p.atf.rx_us = 0;
    });
}

void ul_dec_stats(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *pdev, sched_pdev_ctxt *, sched_qos_pdev *) {
        const sched_muedca_pdev *m = sched_muedca_get(pdev);
        if (m == nullptr)
            return;
        for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++)
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "UL_SCHED_DEC_STATS: ac: %u, count: %u, latency_sensitive: %u, psd_boost: %u, "
                     "collision_reduction: %u",
                     ac,
                     m->ul_dec[ac].count,
                     m->ul_dec[ac].latency_sensitive,
                     m->ul_dec[ac].psd_boost,
                     m->ul_dec[ac].collision_reduction);
    });
}

void latency_cfg(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        const sched_lat_pdev &l = q->lat;
        uint32_t in_use = 0, min_si = 0;
        for (const sched_lat_tid &t : l.rec)
            if (t.flags & SCHED_LAT_F_IN_USE) {
                in_use++;
                if (min_si == 0 || t.si < min_si)
                    min_si = t.si;
            }
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "LATENCY_DBG: Latency Config Enable : %d, Min service_interval_set : %d, Num active non-Latency "
                 "Tid: %d, Num Sched Non-Latency tid: %d ",
                 in_use != 0 ? 1u : 0u,
                 min_si,
                 q->non_latency_tids,
                 q->non_latency_tids);
        for (uint32_t v = 0; v < SCHED_LAT_VDEVS; v++)
            if (l.vdev_set[v])
                WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "LATENCY_DBG: VDEV ID : %d", v);
        for (const sched_lat_tid &t : l.rec)
            if (t.flags & SCHED_LAT_F_IN_USE)
                WLAN_LOG(SCHED_UT_LOG_MODULE,
                         SCHED_UT_LOG_INFO,
                         "LATENCY_DBG: SW Peer ID : %d, AID : %d, Tid : %d, service_interval : %u, burst_size: %u",
                         t.sw_peer_id,
                         0u,
                         t.tidno,
                         t.si,
                         t.burst);
    });
}

/* The ATF group table: each configured group (units in tenths of a
 * percent, the per-AC shares as configured), then the error counters of
 * the ATF commands. */
void atf_groups(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        for (const sched_atf_group &g : q->atf.grp) {
            if (g.flags == 0 && g.pct == 0.0f)
                continue;
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "ATM: group_id %d, group_units %d, flags %d, wmm_be_units %d, wmm_bk_units %d, wmm_vo_units %d, "
                     "wmm_vi_units %d",
                     g.id,
                     (int32_t)(g.pct * 10.0f),
                     g.flags,
                     g.ac_cfg[0],
                     g.ac_cfg[1],
                     g.ac_cfg[3],
                     g.ac_cfg[2]);
        }
        const sched_atf_err &e = q->atf.err;
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "ATM: ERR_STATS Ivalid grp_id %d, Invalid group %d, Invalid group units %d, Invalid peer %d Invalid "
                 "atf cmd %d",
                 e.invalid_grp_id,
                 e.invalid_grp,
                 e.invalid_units,
                 e.invalid_peer,
                 e.invalid_cmd);
    });
}

void atf_tput_note(const uint32_t *)
{
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "ATF Throughput improvement related variables are removed as they are enabled by default in the code");
}

void peer_atf(const uint32_t *args)
{
    wal_peer *peer = args[1] <= 0xFFFFu ? wal_get_peer_entry((sw_peer_id_t)args[1]) : nullptr;
    wal_pdev *pdev = peer != nullptr && peer->vdev != nullptr ? peer->vdev->pdev : nullptr;
    sched_pdev_ctxt *ctx = pdev != nullptr ? sched_pdev_ctxt_get(pdev) : nullptr;
    sched_qos_pdev *q = ctx != nullptr ? sched_algo_qos_pdev(ctx) : nullptr;
    if (q == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "INCORRECT peer id %u", args[1]);
        return;
    }
    atf_peer_line(q, peer);
}

void tid_lists(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        for (uint32_t t = 0; t < SCHED_TXQS; t++) {
            const sched_qos_txq &xq = q->txq[t];
            if (xq.list[0].reg_count == 0 && xq.list[1].reg_count == 0)
                continue;
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "SCHED_LOGS: Num active tids in txq %d %d, %d, %d, %d \n",
                     t,
                     xq.list[0].reg_count,
                     xq.list[1].reg_count,
                     (uint32_t)xq.list[0].count,
                     (uint32_t)xq.list[1].count);
            for (uint32_t l = 0; l < SCHED_QOS_LISTS; l++) {
                if (xq.list[l].reg_count == 0)
                    continue;
                WLAN_LOG(
                    SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_LOGS: Registered tids in txq %d list %d \n", t, l);
                uint32_t left = xq.list[l].reg_count;
                for (const sched_qos_tid *qt = xq.list[l].reg_head; qt != nullptr && left != 0; qt = qt->next, left--)
                    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_LOGS: peer id %d \n", qt->sw_peer_id);
            }
        }
    });
}

void tickle(const uint32_t *args)
{
    wal_peer *peer = args[1] != 0 && args[1] < 0xFFFFu ? wal_peer_handle_by_sw_id((sw_peer_id_t)args[1]) : nullptr;
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, 0) : nullptr;
    if (tid == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "INCORRECT peer id %u", args[1]);
        return;
    }
    __atomic_fetch_or(&tid->trig_word, WAL_TID_TRIG_QUEUED, __ATOMIC_SEQ_CST);
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "STANDALONE : TICKLE SCHEDULER %d thread id %d ",
             args[1],
             cmnos_thread_get_current_id());
    const sched_trigger_msg trig{peer->sw_peer_id, 0, 0, tid, 0};
    sched_algo_send_trigger(tid, &trig);
}

void chan_lat(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *pdev, sched_pdev_ctxt *ctx, sched_qos_pdev *) {
        for (uint32_t ac = 0; ac < 4; ac++)
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "Average channel access latency for pdev %d, ac %d: %d",
                     pdev->mac_id,
                     ac,
                     (uint32_t)ctx->chan_lat[ac].avg_chan_lat);
    });
}

void scheme_state(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *pdev, sched_pdev_ctxt *, sched_qos_pdev *q) {
        const uint32_t scheme = __atomic_load_n(&q->scheme, __ATOMIC_SEQ_CST);
        const uint32_t cnt = __atomic_load_n(&q->scheme_cnt, __ATOMIC_SEQ_CST);
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_DBG : rt_txde_sawf_sch_en %d, rt_atf_sch_en %d, rt_bwf_sch_en %d, rt_latency_sch_en %d, "
                 "sched_scheme_cnt %d",
                 q->sawf_en,
                 (scheme & SCHED_SCHEME_ATF) != 0 ? 1u : 0u,
                 (scheme & SCHED_SCHEME_BWF) != 0 ? 1u : 0u,
                 (scheme & SCHED_SCHEME_LATENCY) != 0 ? 1u : 0u,
                 cnt);
        const sched_sawf_state *sw = sched_algo_sawf_state(pdev);
        uint32_t bwf_peers = 0, lat_recs = 0;
        for (const sched_qos_peer &pe : q->peer)
            bwf_peers += pe.atf.bwf_tput != 0 ? 1u : 0u;
        for (const sched_lat_tid &t : q->lat.rec)
            lat_recs += (t.flags & SCHED_LAT_F_IN_USE) != 0 ? 1u : 0u;
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_DBG : sawf_sched_en %d, ATF_ENABLED %d, BWF_ENABLED %d, Latency config %d, sched_scheme_cnt %d",
                 sw != nullptr ? __atomic_load_n(&sw->enable, __ATOMIC_SEQ_CST) : 0u,
                 q->atf_cfg,
                 bwf_peers != 0 ? 1u : 0u,
                 lat_recs != 0 ? 1u : 0u,
                 sw != nullptr ? sw->sched_scheme_cnt : 0u);
    });
}

void metric_preset(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_DBG: Num metrics %d, Qos weight btmap %d",
                 q->n_metrics,
                 q->bitmap);
        for (uint32_t i = 0; i < SCHED_QOS_METRICS; i++)
            WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_DBG: idx %d, wt_pri_order %d", i, q->order[i]);
        for (uint32_t t = 0; t < SCHED_QOS_METRIC_TYPES; t++)
            WLAN_LOG(
                SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_DBG: idx %d, wt_type_to_pri_idx %d", t, q->type_idx[t]);
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_DBG: kept verdicts %u, checked again %u, kept vectors %u",
                 q->elig_hits,
                 q->elig_misses,
                 q->vec_hits);
    });
}

void ru_alloc_fail(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *ctx, sched_qos_pdev *) {
        uint32_t dl = 0, ul = 0;
        if (const ru_alloc_ctx *ru = ctx->ru_ctx)
            for (uint32_t m = 0; m < RU_MODES; m++)
                (ru_alloc_mode_is_ul(m) ? ul : dl) += ru->nothing[m];
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.dl_mode_allocation_failed: %d",
                 dl);
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.ul_mode_allocation_failed: %d",
                 ul);
        for (uint32_t mode = 0; mode < SCHED_TX_MODES; mode++) {
            uint32_t queues = 0;
            for (const sched_txq_ctxt &q : ctx->txq)
                queues += (q.disabled_modes >> mode) & 1u;
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "SCHED_RU_ALLOC_DBG: g_sched_algo_cfg.dbg.cnt.sched_mode_disabled[%d]: %d",
                     mode,
                     queues);
        }
    });
}

void latency_errors(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *, sched_qos_pdev *q) {
        const sched_lat_err &e = q->lat.err;
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "LATENCY_DBG:Invalid latency info %d, tid alloc failure %d, invalid state %d, invalid tid_num %d, "
                 "invalid AC %d",
                 e.invalid_vdev + e.invalid_pdev + e.no_peer,
                 e.no_rec,
                 e.no_dir,
                 e.invalid_tid,
                 0u);
    });
}

void pending_cmds(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *, sched_pdev_ctxt *ctx, sched_qos_pdev *) {
        for (const sched_txq_ctxt &q : ctx->txq) {
            const uint32_t n = __atomic_load_n(&q.cmds_in_flight, __ATOMIC_SEQ_CST);
            if (n != 0)
                WLAN_LOG(SCHED_UT_LOG_MODULE,
                         SCHED_UT_LOG_INFO,
                         "SCHED_ALGO_LATENCY: Num outstanding Pending SchedCmd %d : %d \n",
                         q.txq_id,
                         n);
        }
        const sched_compl_stats &c = ctx->compl_stats;
        for (uint32_t b = 0; b < SCHED_LAT_BINS; b++)
            WLAN_LOG(SCHED_UT_LOG_MODULE,
                     SCHED_UT_LOG_INFO,
                     "SCHED_ALGO_LATENCY: bin %d sched_to_compl %d compl_to_sched %d",
                     b,
                     c.sched2tac[b],
                     c.tac2sched[b]);
    });
}

/* The live peer and, when it has one, its TID tidno (host words). */
wal_peer *ut_peer(uint32_t sw_peer_id)
{
    return sw_peer_id != 0 && sw_peer_id < 0xFFFFu ? wal_peer_handle_by_sw_id((sw_peer_id_t)sw_peer_id) : nullptr;
}
wal_tid *ut_tid(wal_peer *peer, uint32_t tidno)
{
    return peer != nullptr && tidno < WAL_MAX_TIDS ? wal_peer_get_tid(peer, tidno) : nullptr;
}

void est_period(const uint32_t *args)
{
    each_sched_pdev(
        [args](wal_pdev *pdev, sched_pdev_ctxt *, sched_qos_pdev *) { (void)pmlo_stats_period_set(pdev, args[1]); });
}

void standalone(const uint32_t *args)
{
    wal_peer *peer = ut_peer(args[1]);
    wal_tid *tid = ut_tid(peer, args[2]);
    if (tid == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "STANDALONE INVALID SW PEER ID %d", args[1]);
        return;
    }
    if (__atomic_load_n(&tid->sched_state, __ATOMIC_SEQ_CST) & WAL_TID_SS_DELETE) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "STANDALONE SEND MSG FAILED ");
        return;
    }
    const sched_trigger_msg trig{peer->sw_peer_id, (uint8_t)args[2], 0, tid, 0};
    sched_algo_send_trigger(tid, &trig);
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "STANDALONE SEND MSG SUCCESSFUL");
}

void tid_flush_state(const uint32_t *args)
{
    wal_tid *tid = ut_tid(ut_peer(args[1]), args[2]);
    if (tid == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "INCORRECT peer id %u", args[1]);
        return;
    }
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "SCHED_LOGS: peer %d tid %d flushing msduqs 0x%x count %d tqm_flush %d remove_pending %d flags2 0x%x",
             args[1],
             args[2],
             (tid->msduq_bmap >> 5) & 0x1Fu,
             tid->flushing_cnt,
             (__atomic_load_n(&tid->sched_state2, __ATOMIC_SEQ_CST) & WAL_TID_SS2_TQM_FLUSH) != 0 ? 1u : 0u,
             (__atomic_load_n(&tid->flags, __ATOMIC_SEQ_CST) & WAL_TQM_TID_F_REMOVE_PENDING) != 0 ? 1u : 0u,
             tid->flags2);
}

void tid_alloc(const uint32_t *args)
{
    wal_peer *peer = ut_peer(args[1]);
    if (peer == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "INCORRECT peer id %u", args[1]);
        return;
    }
    /* A peer without QoS has no QoS data TID. */
    const qcache_peer *q = wal_get_qcache_peer(peer->sw_peer_id);
    if (args[2] < WAL_MAX_TIDS && WAL_IS_TID_QOS_DATA(args[2]) && (q == nullptr || !(q->type_flags & QPEER_T_QOS))) {
        WLAN_LOG(SCHED_UT_LOG_MODULE,
                 SCHED_UT_LOG_INFO,
                 "SCHED_ALGO_DBG: tid alloc peer %d tid %d refused: no QoS",
                 args[1],
                 args[2]);
        return;
    }
    wal_tid *tid = nullptr;
    const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, args[2], &tid, 0);
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "SCHED_ALGO_DBG: tid alloc peer %d tid %d status %d",
             args[1],
             args[2],
             st);
}

/* The debug buffers of 0x1CC and 0x1F9, one each for the image's life. */
void *g_dbg_buf[2];

void dbg_buf(uint32_t slot, uint32_t bytes)
{
    if (g_dbg_buf[slot] != nullptr || bytes == 0 || bytes > SCHED_UT_DBG_BUF_MAX) {
        WLAN_LOG(
            SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_ALGO_DBG: debug buffer %d of %d bytes refused", slot, bytes);
        return;
    }
    g_dbg_buf[slot] = sched_algo_dbg_alloc(bytes);
    WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "SCHED_ALGO_DBG: debug buffer %d of %d bytes", slot, bytes);
}
void dbg_buf_a(const uint32_t *args) { dbg_buf(0, args[1]); }
void dbg_buf_b(const uint32_t *args) { dbg_buf(1, args[1]); }

void test_msg(const uint32_t *args)
{
    wal_peer *peer = ut_peer(args[1] & 0xFFFFu);
    wal_tid *tid = ut_tid(peer, args[1] >> 16);
    wal_pdev *pdev = peer != nullptr && peer->vdev != nullptr ? peer->vdev->pdev : nullptr;
    sched_pdev_ctxt *ctx = pdev != nullptr ? sched_pdev_ctxt_get(pdev) : nullptr;
    cmnos_thread_blk *t = ctx != nullptr ? cmnos_thread_get_by_id(ctx->sched_algo_thread_id) : nullptr;
    if (tid == nullptr || t == nullptr) {
        WLAN_LOG(SCHED_UT_LOG_MODULE, SCHED_UT_LOG_INFO, "INCORRECT peer id %u", args[1] & 0xFFFFu);
        return;
    }
    const uint32_t sent = cmnos_thread_msg_send(t, TX_CONG_SET_TID_LIMIT_MSG_ID, 0, (uintptr_t)tid, args[2], args[3]);
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "SCHED_ALGO_DBG: test message peer %d tid %d args 0x%x 0x%x sent %d",
             args[1] & 0xFFFFu,
             args[1] >> 16,
             args[2],
             args[3],
             sent);
}

/* Each peer's schedule counts, by AID, over the vdevs of every pdev with
 * a scheduler. */
void peer_sched_cnt(const uint32_t *)
{
    each_sched_pdev([](wal_pdev *pdev, sched_pdev_ctxt *, sched_qos_pdev *q) {
        each_vdev(pdev, [q](wal_vdev *vdev) {
            for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
                if (p->sw_peer_id >= SCHED_QOS_PEERS)
                    continue;
                const sched_qos_peer_cnt &c = q->peer[p->sw_peer_id].cnt;
                WLAN_LOG(SCHED_UT_LOG_MODULE,
                         SCHED_UT_LOG_INFO,
                         "SCHED_LOGS: Peer AID %d: num_schedules = %d, ppdus_queued = %d, mpdus_enqueued = %d, "
                         "mpdus_failed = %d\n",
                         (uint32_t)wal_rx_ul_peer_aid(p->sw_peer_id),
                         c.schedules,
                         c.ppdus,
                         c.mpdus_enq,
                         c.mpdus_failed);
            }
        });
    });
}

const ut_case k_cases[] = {
    {SCHED_UT_CASE_PEER_SCHED_CNT, 1, peer_sched_cnt},
    {SCHED_UT_CASE_TID_LISTS, 1, tid_lists},
    {SCHED_UT_CASE_TICKLE, 2, tickle},
    {SCHED_UT_CASE_CHAN_LAT, 1, chan_lat},
    {SCHED_UT_CASE_QNULL_PEER, 2, set_qnull_peer},
    {SCHED_UT_CASE_TWT_DBG, 2, set_twt_dbg},
    {SCHED_UT_CASE_TWT_WMM_TRIG, 2, set_twt_wmm_trig},
    {SCHED_UT_CASE_ATF_STATS, 1, atf_stats},
    {SCHED_UT_CASE_ATF_RESET, 1, atf_reset},
    {SCHED_UT_CASE_UL_DEC_STATS, 1, ul_dec_stats},
    {SCHED_UT_CASE_LATENCY_CFG, 1, latency_cfg},
    {SCHED_UT_CASE_PEER_ATF, 2, peer_atf},
    {SCHED_UT_CASE_ATF_GROUPS, 1, atf_groups},
    {SCHED_UT_CASE_ATF_TPUT_NOTE, 1, atf_tput_note},
    {SCHED_UT_CASE_SCHEME_STATE, 1, scheme_state},
    {SCHED_UT_CASE_METRIC_PRESET, 1, metric_preset},
    {SCHED_UT_CASE_RU_ALLOC_FAIL, 1, ru_alloc_fail},
    {SCHED_UT_CASE_LATENCY_ERRORS, 1, latency_errors},
    {SCHED_UT_CASE_PENDING_CMDS, 1, pending_cmds},
    {SCHED_UT_CASE_EST_PERIOD, 2, est_period},
    {SCHED_UT_CASE_STANDALONE, 3, standalone},
    {SCHED_UT_CASE_TID_FLUSH_STATE, 3, tid_flush_state},
    {SCHED_UT_CASE_TID_ALLOC, 3, tid_alloc},
    {SCHED_UT_CASE_DBG_BUF_A, 2, dbg_buf_a},
    {SCHED_UT_CASE_DBG_BUF_B, 2, dbg_buf_b},
    {SCHED_UT_CASE_TEST_MSG, 4, test_msg},
};

}  // namespace

void sched_algo_unit_test(uint32_t num_args, const uint32_t *args)
{
    if (num_args == 0 || args == nullptr)
        return;
    uint32_t a[7] = {};
    for (uint32_t i = 0; i < 7 && i < num_args; i++)
        a[i] = args[i];
    WLAN_LOG(SCHED_UT_LOG_MODULE,
             SCHED_UT_LOG_INFO,
             "sched_algo_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x",
             a[0],
             num_args,
             a[1],
             a[2],
             a[3],
             a[4],
             a[5],
             a[6]);
    if (sched_algo_ut_setter_run(a[0], num_args, a))
        return;
    for (const ut_case &c : k_cases)
        if (c.id == a[0]) {
            if (num_args == c.words)
                c.run(a);
            return;
        }
}
