/*
 * Service classes: the soc-wide class table and its printer, the binding
 * of a class to a peer's TID and to the TID's MSDU queues, the per-TID
 * latency derivation and the reconfiguration of one MSDU queue.
 *
 * sawf_init runs once, from the WLAN init on the platform thread or the
 * soc attach on "WLAN BE", whichever comes first.  The host's class
 * messages (sawf_htt.cpp) reach the binding on "WLAN_HIF"; the WAL
 * monitor runs the derivation on "WLAN_SCHED0".  The table's lock
 * serialises printing and hook updates; a peer's low-latency flag is
 * recomputed under the peer's lock.
 *
 * The per-peer state (configured class per TID, the TIDs' sawf_flags, the
 * low-latency flag) and the class state of each hardware MSDU queue are
 * kept in this module's tables, keyed by sw_peer_id and TID and by
 * MSDU-queue information index.  The statistics buffers of class queues
 * are not kept: a queue that carries a class only has bit 31 of its
 * software queue's flags set.
 */
#include "wal/sawf.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"

#define SAWF_LOG_MODULE 2u
#define SAWF_LOG_INFO 2u
#define SAWF_LOG_ERR 1u

#define SAWF_SW_MSDUQ_CLASS (1u << 31)
#define SAWF_TID_SLOTS 5u

/* Latency thresholds (writable). */
static uint16_t sawf_svc_interval_thresh_ms = 20;
static uint16_t sawf_delay_tier_ms[3] = {10, 25, 40};

static wal_sawf_ctx wal_sawf;
static bool sawf_inited;

/* Per peer: configured class per TID (stored XOR 0xFF so that zeroed
 * memory reads "none"), sawf_flags per TID (stored XOR 0x80: zeroed
 * memory reads tier 4) and the low-latency flag. */
static_assert(SAWF_PEERS == WAL_PEER_MAX_SW_PEER_ID, "a row for every sw_peer_id a soc can hand out");
static uint8_t sawf_cfg_class[SAWF_PEERS][SAWF_TIDS];
static uint8_t sawf_flags_x[SAWF_PEERS][SAWF_TIDS];
static uint8_t sawf_ll[SAWF_PEERS];
/* Per hardware MSDU queue; initialised on first use. */
static sawf_msduq_state sawf_q[WAL_TQM_MSDUQ_INFO_POOL];
static bool sawf_q_inited;

void sawf_init(void)
{
    if (!sawf_inited) {
        sawf_inited = true;
        const uint32_t bytes = WAL_SAWF_SVC_CLASS_RECS * sizeof(wal_sawf_svc_class);
        wal_sawf_svc_class *t = (wal_sawf_svc_class *)wal_alloc_mem(bytes);
        memset(t, 0, bytes);
        /* Record 254 keeps id 0. */
        for (uint32_t id = 1; id < WAL_SAWF_SVC_CLASS_RECS - 1; id++)
            t[id].svc_class_id = (uint16_t)id;
        kora_mutex_init(&wal_sawf.lock);
        wal_sawf.svc_class = t;
    }
    sawf_htt_register();
}

wal_sawf_ctx *wal_sawf_ctx_get(void) { return &wal_sawf; }

uint32_t sawf_svc_class_max(void)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return WAL_SAWF_SVC_CLASS_RECS;
    const uint32_t m = soc->svc_class_max;
    return m < WAL_SAWF_SVC_CLASS_RECS ? m : WAL_SAWF_SVC_CLASS_RECS;
}

wal_sawf_svc_class *sawf_svc_class_get(uint32_t id)
{
    if (wal_sawf.svc_class == nullptr || id >= sawf_svc_class_max())
        return nullptr;
    return &wal_sawf.svc_class[id];
}

/* ---- printer ---------------------------------------------------------------------------- */

static void print_run_end(int32_t first, uint32_t last)
{
    if (first < 0)
        return;
    if ((uint32_t)first == last)
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_INFO, "svc class %d disabled\n", (uint32_t)first);
    else
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_INFO, "svc classes %d-%d disabled\n", (uint32_t)first, last);
}

static void print_field(const char *name, uint32_t v, uint32_t na)
{
    if (v == na)
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_INFO, "%s: na\n", name);
    else
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_INFO, "%s: %d\n", name, v);
}

void sawf_svc_class_print(void)
{
    if (wal_sawf.svc_class == nullptr)
        return;
    kora_mutex_lock(&wal_sawf.lock);
    const uint32_t max = sawf_svc_class_max();
    int32_t run = -1;
    for (uint32_t id = 0; id < max; id++) {
        const wal_sawf_svc_class *c = &wal_sawf.svc_class[id];
        if (!c->configured) {
            if (run < 0)
                run = (int32_t)id;
            continue;
        }
        print_run_end(run, id - 1);
        run = -1;
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_INFO, "svc class %d:\n", id);
        print_field("min_thruput_kbps", c->min_thruput_kbps, 0);
        print_field("max_thruput_kbps", c->max_thruput_kbps, 0xFFFFFFFFu);
        print_field("burst_size_bytes", c->burst_size_bytes, 0);
        print_field("msdu_loss_rate_ppm", c->msdu_loss_rate_ppm, 0);
        print_field("svc_interval_ms", c->svc_interval_ms, 0xFFFF);
        print_field("delay_bound_ms", c->delay_bound_ms, 0xFFFF);
        print_field("time_to_live_ms", c->time_to_live_ms, 0xFFFF);
        print_field("priority", c->priority, 0);
        print_field("tid", c->tid, 0xFFFF);
        print_field("disabled_sched_modes", c->disabled_sched_modes, 0);
        print_field("codel_enabled", c->codel & 3u, 0);
        print_field("codel_latency_target_ms", (uint32_t)c->codel >> 2, 0x3FFF);
        print_field("codel_interval_ms", c->codel_interval_ms, 0xFFFF);
    }
    if (max > 0)
        print_run_end(run, max - 1);
    kora_mutex_unlock(&wal_sawf.lock);
}

void sawf_dump_disabled_sched_modes(uint32_t id, uint8_t modes)
{
    wal_sawf_svc_class *c = sawf_svc_class_get(id);
    if (c == nullptr)
        return;
    c->disabled_sched_modes = modes;
    WLAN_LOG(SAWF_LOG_MODULE,
             SAWF_LOG_INFO,
             "SAWF_DBG: Disabled sched_modes for svc_class_id %d modes %d",
             id,
             (uint32_t)modes);
}

/* ---- per-peer state ------------------------------------------------------------------------ */

uint8_t sawf_peer_tid_class(uint32_t sw_peer_id, uint32_t tid)
{
    if (sw_peer_id >= SAWF_PEERS || tid >= SAWF_TIDS)
        return SAWF_CLASS_NONE;
    return (uint8_t)(sawf_cfg_class[sw_peer_id][tid] ^ 0xFFu);
}

uint8_t sawf_tid_flags(uint32_t sw_peer_id, uint32_t tid)
{
    if (sw_peer_id >= SAWF_PEERS || tid >= SAWF_TIDS)
        return 0;
    return (uint8_t)(sawf_flags_x[sw_peer_id][tid] ^ 0x80u);
}

void sawf_tid_flags_set(uint32_t sw_peer_id, uint32_t tid, uint8_t flags)
{
    if (sw_peer_id < SAWF_PEERS && tid < SAWF_TIDS)
        sawf_flags_x[sw_peer_id][tid] = (uint8_t)(flags ^ 0x80u);
}

bool sawf_peer_low_latency(uint32_t sw_peer_id) { return sw_peer_id < SAWF_PEERS && sawf_ll[sw_peer_id] != 0; }

bool sawf_peer_has_class(uint32_t sw_peer_id)
{
    if (sw_peer_id >= SAWF_PEERS)
        return false;
    for (uint32_t t = 0; t < SAWF_TIDS; t++)
        if (sawf_cfg_class[sw_peer_id][t] != 0)
            return true;
    return false;
}

void sawf_peer_reset(uint32_t sw_peer_id)
{
    if (sw_peer_id >= SAWF_PEERS)
        return;
    memset(sawf_cfg_class[sw_peer_id], 0, SAWF_TIDS);
    memset(sawf_flags_x[sw_peer_id], 0, SAWF_TIDS);
    sawf_ll[sw_peer_id] = 0;
}

sawf_msduq_state *sawf_msduq_state_get(uint32_t info_idx)
{
    if (info_idx >= WAL_TQM_MSDUQ_INFO_POOL)
        return nullptr;
    if (!sawf_q_inited) {
        sawf_q_inited = true;
        for (sawf_msduq_state &s : sawf_q)
            s = {SAWF_CLASS_NONE, SAWF_CLASS_NONE, 0, 0};
    }
    return &sawf_q[info_idx];
}

void sawf_msduq_state_clear(uint32_t info_idx)
{
    if (sawf_msduq_state *s = sawf_msduq_state_get(info_idx); s != nullptr)
        *s = {SAWF_CLASS_NONE, SAWF_CLASS_NONE, 0, 0};
}

static void peer_low_latency_update(wal_peer *peer, uint32_t sw_peer_id)
{
    if (sw_peer_id >= SAWF_PEERS)
        return;
    kora_rmutex_lock(&peer->lock);
    uint8_t ll = 0;
    for (uint32_t t = 0; t < SAWF_TIDS; t++)
        if (sawf_tid_flags(sw_peer_id, t) & SAWF_F_LOW_LATENCY)
            ll = 1;
    sawf_ll[sw_peer_id] = ll;
    kora_rmutex_unlock(&peer->lock);
}

/* ---- derivation ------------------------------------------------------------------------------ */

uint32_t sawf_tid_derive(uint32_t sw_peer_id, uint32_t tid, uint32_t class_id, uint8_t *out)
{
    const wal_sawf_svc_class *c = sawf_svc_class_get(class_id);
    if (c == nullptr)
        return 4;
    uint8_t f = sawf_tid_flags(sw_peer_id, tid);
    bool ll = c->tid == 6 || c->tid == 7;
    if (!ll && wal_sawf.ll_hook != nullptr)
        ll = wal_sawf.ll_hook(c->delay_bound_ms, sw_peer_id) != 0;
    if (ll) {
        f |= SAWF_F_LOW_LATENCY;
        if (sw_peer_id < SAWF_PEERS)
            sawf_ll[sw_peer_id] = 1;
    }
    const bool min_thru = c->min_thruput_kbps != 0;
    if (min_thru)
        f |= SAWF_F_MIN_THRUPUT;
    const bool delay = c->delay_bound_ms != 0 && c->delay_bound_ms != 0xFFFF;
    const bool long_si = c->svc_interval_ms > sawf_svc_interval_thresh_ms;
    uint32_t tier = 0;
    bool untiered = false;
    if (delay) {
        f |= SAWF_F_DELAY_BOUND;
        if (long_si) {
            tier = c->delay_bound_ms <= sawf_delay_tier_ms[0]   ? 0
                   : c->delay_bound_ms <= sawf_delay_tier_ms[1] ? 1
                   : c->delay_bound_ms <= sawf_delay_tier_ms[2] ? 2
                                                                : 3;
        } else {
            untiered = true;
        }
    } else if (long_si) {
        tier = 4;
    } else {
        untiered = true;
    }
    if (tier < ((uint32_t)f >> SAWF_F_TIER_SHIFT))
        f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | tier << SAWF_F_TIER_SHIFT);
    sawf_tid_flags_set(sw_peer_id, tid, f);
    if (out != nullptr)
        *out = (uint8_t)((*out & 0x80u) | (delay ? SAWF_OUT_DELAY_BOUND : 0u) | (ll ? SAWF_OUT_LOW_LATENCY : 0u) |
                         (untiered ? SAWF_OUT_UNTIERED : 0u) | tier << SAWF_OUT_TIER_SHIFT |
                         (min_thru ? SAWF_OUT_MIN_THRUPUT : 0u));
    return tier;
}

/* ---- apply and remove ------------------------------------------------------------------------ */

static uint32_t tid_slot_ok(uint32_t tid) { return tid <= 15 || tid == 23; }

/* The class flag value of a queue type: 8, 1 for type 4, 0 for type 3. */
static uint8_t class_flag_of(uint32_t qtype) { return qtype == 4 ? 1 : qtype == 3 ? 0 : 8; }

static uint32_t tid_queue_info_idx(wal_tid *t, uint32_t qtype)
{
    if (t->tx == nullptr || qtype >= SAWF_TID_SLOTS || t->tx->msduq_hwq[qtype] == 0)
        return WAL_TQM_MSDUQ_INFO_NONE;
    return (uint32_t)t->tx->msduq_hwq[qtype] - 1u;
}

uint32_t sawf_tid_msduq_class(wal_tid *t, uint32_t qtype)
{
    sw_msduq *sq = t != nullptr && qtype < SAWF_TID_SLOTS ? wal_tid_sw_msduq_get(t, qtype) : nullptr;
    const sawf_msduq_state *st = sq != nullptr ? sawf_msduq_state_get(tid_queue_info_idx(t, qtype)) : nullptr;
    if (st == nullptr || !(__atomic_load_n(&sq->flags, __ATOMIC_RELAXED) & SAWF_SW_MSDUQ_CLASS))
        return SAWF_CLASS_NONE;
    const wal_sawf_svc_class *c = sawf_svc_class_get(st->follows);
    return c != nullptr && c->configured ? st->follows : SAWF_CLASS_NONE;
}

void sawf_svc_class_apply(uint32_t sw_peer_id, uint32_t tid, uint32_t class_id, bool remove)
{
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (!tid_slot_ok(tid) || q == nullptr || q->peer == nullptr || sw_peer_id >= SAWF_PEERS) {
        WLAN_LOG(SAWF_LOG_MODULE, SAWF_LOG_ERR, "SAWF: class %d peer %d tid %d refused", class_id, sw_peer_id, tid);
        return;
    }
    wal_peer *peer = q->peer;
    sawf_cfg_class[sw_peer_id][tid] = (uint8_t)((remove ? SAWF_CLASS_NONE : class_id) ^ 0xFFu);
    wal_tid *t = wal_peer_get_tid(peer, tid);
    if (t == nullptr) {
        sawf_htt_stats_get()->no_tid++;
        return;
    }
    const wal_sawf_svc_class *c = sawf_svc_class_get(class_id);
    for (uint32_t qt = 0; qt < SAWF_TID_SLOTS; qt++) {
        sw_msduq *sq = wal_tid_sw_msduq_get(t, qt);
        sawf_msduq_state *st = sawf_msduq_state_get(tid_queue_info_idx(t, qt));
        if (sq == nullptr || st == nullptr)
            continue;
        if (remove) {
            st->flag_bits = 0;
            if (st->follows == class_id) {
                st->follows = SAWF_CLASS_NONE;
                __atomic_and_fetch(&sq->flags, ~SAWF_SW_MSDUQ_CLASS, __ATOMIC_SEQ_CST);
            }
        } else {
            st->flag_bits = class_flag_of(qt);
            st->follows = (uint8_t)class_id;
            if (c != nullptr && c->configured)
                __atomic_or_fetch(&sq->flags, SAWF_SW_MSDUQ_CLASS, __ATOMIC_SEQ_CST);
        }
    }
    if (!remove) {
        (void)sawf_tid_derive(sw_peer_id, tid, class_id, nullptr);
    } else {
        const sawf_msduq_state *st1 = sawf_msduq_state_get(tid_queue_info_idx(t, 1));
        const uint8_t old = sawf_tid_flags(sw_peer_id, tid);
        if (wal_tid_sw_msduq_get(t, 1) != nullptr && st1 != nullptr && st1->follows != SAWF_CLASS_NONE) {
            uint8_t out = 0;
            (void)sawf_tid_derive(sw_peer_id, tid, st1->follows, &out);
            uint8_t f = sawf_tid_flags(sw_peer_id, tid);
            const uint32_t out_tier = (uint32_t)(out >> SAWF_OUT_TIER_SHIFT) & 7u;
            if (out & SAWF_OUT_DELAY_BOUND)
                f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | (out_tier < 4 ? out_tier : 4u) << SAWF_F_TIER_SHIFT);
            else if (!(out & SAWF_OUT_UNTIERED))
                f = (uint8_t)((f & ~(SAWF_F_TIER_MASK | SAWF_F_DELAY_BOUND)) | 4u << SAWF_F_TIER_SHIFT);
            else
                f = (uint8_t)(f & ~SAWF_F_DELAY_BOUND);
            if (!(out & SAWF_OUT_LOW_LATENCY))
                f = (uint8_t)(f & ~SAWF_F_LOW_LATENCY);
            sawf_tid_flags_set(sw_peer_id, tid, f);
        } else {
            sawf_tid_flags_set(sw_peer_id, tid, (uint8_t)((old & 0x19u) + 0x80u));
        }
    }
    peer_low_latency_update(peer, sw_peer_id);
}

/* ---- reconfiguration of one peer's MSDU queue --------------------------------------------------- */

uint32_t sawf_msduq_recfg_peer(uint32_t sw_peer_id, uint32_t info_idx, uint32_t class_id, bool deactivate)
{
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return SAWF_RECFG_NO_PEER;
    const bool deleting = (q->qpeer_flags & QPEER_F_DELETING) || (q->peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS);
    const msduq_info *info = wal_tqm_msduq_info_at(info_idx);
    sawf_msduq_state *st = sawf_msduq_state_get(info_idx);
    if (info == nullptr || st == nullptr)
        return deleting ? SAWF_RECFG_DELETING : SAWF_RECFG_NO_QUEUE;
    if (deleting)
        return SAWF_RECFG_DELETING;
    const uint32_t tidno = (info->w2 >> 14) & 0x1Fu, qtype = (info->w2 >> 19) & 0xFu;
    wal_tid *t = wal_peer_get_tid(q->peer, tidno);
    if (t == nullptr)
        return SAWF_RECFG_NO_TID;
    sw_msduq *sq = qtype < SAWF_TID_SLOTS ? wal_tid_sw_msduq_get(t, qtype) : nullptr;
    if (sq == nullptr)
        return SAWF_RECFG_NO_SW_MSDUQ;
    const wal_sawf_svc_class *c = sawf_svc_class_get(class_id);
    if (class_id == SAWF_CLASS_NONE || c == nullptr || !c->configured)
        return SAWF_RECFG_BAD_CLASS;
    const uint32_t ml_id =
        q->ml_peer != nullptr ? ((q->ml_peer->id_word & WAL_ML_ID_ID_MASK) >> WAL_ML_ID_ID_SHIFT) : WAL_ML_PEER_ID_NONE;
    if (deactivate) {
        if (st->svc_class != SAWF_CLASS_NONE && st->svc_class != class_id)
            return SAWF_RECFG_BAD_CLASS;
        if (__atomic_load_n(&st->deactivated, __ATOMIC_SEQ_CST))
            return SAWF_RECFG_ALREADY_DEACTIVATED;
        __atomic_store_n(&st->deactivated, 1, __ATOMIC_SEQ_CST);
        st->flag_bits = 0;
        st->svc_class = SAWF_CLASS_NONE;
        if (ml_id != WAL_ML_PEER_ID_NONE && tidno < WAL_SAWF_PEER_TIDS && qtype < WAL_SAWF_PEER_QUEUES)
            wal_sawf_peer_info_set(ml_id, tidno, qtype, 0);
        return SAWF_RECFG_OK;
    }
    if (!__atomic_load_n(&st->deactivated, __ATOMIC_SEQ_CST))
        return SAWF_RECFG_NOT_DEACTIVATED;
    if (st->follows != class_id)
        st->follows = (uint8_t)class_id;
    (void)sawf_tid_derive(sw_peer_id, tidno, class_id, nullptr);
    sawf_tid_flags_set(sw_peer_id, tidno, (uint8_t)(sawf_tid_flags(sw_peer_id, tidno) | SAWF_F_QUEUE_CLASS));
    st->svc_class = (uint8_t)class_id;
    st->flag_bits = class_flag_of(qtype);
    if (ml_id != WAL_ML_PEER_ID_NONE && tidno < WAL_SAWF_PEER_TIDS && qtype < WAL_SAWF_PEER_QUEUES)
        wal_sawf_peer_info_set(ml_id, tidno, qtype, class_id | (qtype & 1u) << 8 | (qtype >> 1) << 9 | 0x800u);
    __atomic_store_n(&st->deactivated, 0, __ATOMIC_SEQ_CST);
    return SAWF_RECFG_OK;
}
