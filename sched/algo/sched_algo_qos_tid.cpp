/*
 * The QoS scheduler's TID registration, airtime accounting and scheme
 * switches.  The scheduler core's registration and unregistration of a TID
 * call the QoS pair here, which classifies the TID's uplink type, links it
 * into its queue's downlink or uplink registered list and keeps the
 * per-peer and per-pdev counters.  The dispatch of a QoS queue's command
 * charges each user's estimated airtime to the TID's remaining-TXOP usage
 * (rtxop) and re-sorts its container; the completion books the measured
 * share on an ATF-active pdev and, with the service-stamp setting, stamps
 * the service record of each booked user's vdev.
 *
 * Runs on "WLAN_SCHED0".  The latency switch may run on any thread: it
 * changes the scheme word and raises the scheme count atomically, and the
 * next QoS pass re-selects its metric preset.  A registered TID takes its
 * vdev's latency row and, in ATF group mode, counts in its group's active
 * ACs.  Not kept here: SSID-group priority counts, SAWF accounting, the
 * operator burst budgets and the drain counters.
 */
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_qos.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

// These defaults seed g_sched_qos_cfg at start-up and are copied over it again by
// sched_algo_qos_cfg_reset; fields not set here stay zero from the value initialization.
const sched_qos_cfg k_qos_cfg_default = [] {
    sched_qos_cfg c{};
    c.sort_age_ms = 400;
    c.sort_need_conts = 10;
    c.sort_need_tids = 10;
    c.container_cap = SCHED_QOS_HEAP_MAX;
    c.window_ewma = 60;
    c.window_len_ms = 1000;
    c.txop_factor_ul = 100.0f;
    c.txop_factor_dl = 100.0f;
    c.ul_removal_feature = 1;
    c.ul_removal_en = 1;
    c.ul_idle_ms = 2000;
    c.pending_thresh = 8;
    c.mumimo_compl = 1;
    c.mumimo_pct = 100;
    c.compl_pct = 100;
    c.repeat_cnt = 1;
    c.repeat_pct = 50;
    c.elig_cache = 1;
    return c;
}();

// Holds how many ATF bookings were made and the usage of the last one. Both booking paths,
// dispatch and completion, reach it through sched_atf_usage_book.
sched_atf_book_rec g_atf_book;

/* A TID of an ATF peer: its record says so, or the host configured its
 * peer's share. */
bool atf_peer(sched_pdev_ctxt *ctx, const sched_qos_tid *qt)
{
    if (qt->word & SCHED_QT_ATF_PEER)
        return true;
    const sched_atf_peer *pe = sched_atf_peer_of(ctx, qt->sw_peer_id);
    return pe != nullptr && (__atomic_load_n(&pe->flags, __ATOMIC_SEQ_CST) & SCHED_ATF_PF_PEER);
}

// Hashes the TID's address. The low four bits are dropped before the modulo, so addresses ending
// in 0x1230 and 0x1240 give 0x123 and 0x124 and fall into neighbouring buckets.
uint32_t hash_of(const wal_tid *tid) { return ((uint32_t)(uintptr_t)tid >> 4) % SCHED_QOS_TID_HASH; }

const uint8_t *peer_data(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? e->data : nullptr;
}

// A TID without an owner or without peer data reads as capability 0, so the tests built on this
// class it as neither EHT nor HE.
uint8_t peer_cap(const wal_tid *tid)
{
    const uint8_t *d = peer_data(tid);
    return d != nullptr ? d[WAL_PEER_DATA_CAP_OFF] : 0u;
}

uint8_t peer_trig_cap(const wal_tid *tid)
{
    const uint8_t *d = peer_data(tid);
    return d != nullptr ? d[WAL_PEER_DATA_TRIG_CAP_OFF] : 0u;
}

bool is_ul_tidno(uint32_t n) { return n >= WAL_TID_UL_FIRST && n <= WAL_TID_UL_LAST; }

bool is_eht(const wal_tid *tid) { return (peer_cap(tid) & WAL_PEER_CAP_EHT) != 0; }
// The EHT bit is masked out, but an EHT peer that also carries HE bits still passes. Callers that
// need distinct kinds therefore test is_eht first.
bool is_he(const wal_tid *tid) { return (peer_cap(tid) & (WAL_PEER_CAP_HE_ANY & ~WAL_PEER_CAP_EHT)) != 0; }

// Takes a record off its registered list in constant time. prev holds the address of the pointer
// that leads to this record, either the list head or the previous record's next, so removing the
// first record needs no special case.
void qt_unlink(sched_qos_txq *xq, sched_qos_tid *qt)
{
    // A list value of 0xFF or a null prev means the record is not linked, and the call then
    // changes nothing.
    if (qt->list >= SCHED_QOS_LISTS || qt->prev == nullptr)
        return;
    sched_qos_list &l = xq->list[qt->list];
    *qt->prev = qt->next;
    // When the last record goes, the tail must move back to the slot that led to it; otherwise the
    // next append would write into the removed record.
    if (qt->next != nullptr)
        qt->next->prev = qt->prev;
    else
        l.reg_tail = qt->prev;
    if (l.reg_count != 0)
        l.reg_count--;
    qt->next = nullptr;
    qt->prev = nullptr;
    // 0xFF is the mark that registration and unregistration test to tell whether the TID is on a
    // list.
    qt->list = 0xFF;
}

// Adds a record at the head or the tail. reg_tail holds the address of the final next pointer, or
// of reg_head while the list is empty, so an append is one store through it.
void qt_link(sched_qos_txq *xq, sched_qos_tid *qt, uint32_t list, uint32_t at_tail)
{
    sched_qos_list &l = xq->list[list];
    if (l.reg_tail == nullptr)
        l.reg_tail = &l.reg_head;
    // A head insert into an empty list takes the append path too, because reg_tail must then move
    // to the new record.
    if (at_tail || l.reg_head == nullptr) {
        qt->next = nullptr;
        qt->prev = l.reg_tail;
        *l.reg_tail = qt;
        l.reg_tail = &qt->next;
    } else {
        qt->next = l.reg_head;
        qt->prev = &l.reg_head;
        // The old head's back pointer is set before reg_head is overwritten, since it is reached
        // through reg_head.
        l.reg_head->prev = &qt->next;
        l.reg_head = qt;
    }
    qt->list = (uint8_t)list;
    l.reg_count++;
}

// Adds d, which is 1 or -1, to the total and to exactly one of the EHT, HE and legacy counts.
// Callers run it for a peer's first and last data TID, so the counts are of peers, not of TIDs.
void kinds_count(sched_qos_pdev *p, const wal_tid *tid, int32_t d)
{
    auto add = [&](uint32_t k) { p->kind_cnt[k] = (uint32_t)((int32_t)p->kind_cnt[k] + d); };
    add(SCHED_QK_ALL);
    if (is_eht(tid))
        add(SCHED_QK_EHT);
    else if (is_he(tid))
        add(SCHED_QK_HE);
    else
        add(SCHED_QK_LEGACY);
    // Sixteen HE peers and one legacy peer make the pdev mixed; fifteen HE peers do not, and EHT
    // peers do not count towards it. The airtime charge at dispatch reads this flag.
    p->mixed = p->kind_cnt[SCHED_QK_HE] > 15 && p->kind_cnt[SCHED_QK_LEGACY] > 0;
}

}  // namespace

// Must stay below k_qos_cfg_default: dynamic initialization within one translation unit follows
// definition order, so the defaults are filled before this copy is made.
sched_qos_cfg g_sched_qos_cfg = k_qos_cfg_default;

void sched_algo_qos_cfg_reset(void)
{
    g_sched_qos_cfg = k_qos_cfg_default;
    g_atf_book = sched_atf_book_rec{};
    sched_atf_cfg_reset();
}

// Allocates the pdev's QoS state as one zeroed block and threads its record and container pools
// onto free lists. Returns null when the allocation fails.
sched_qos_pdev *sched_algo_qos_pdev_create(void)
{
    auto *p = static_cast<sched_qos_pdev *>(wal_alloc_soc_mem(sizeof(sched_qos_pdev)));
    if (p == nullptr)
        return nullptr;
    memset(p, 0, sizeof(*p));
    for (uint32_t i = 0; i < SCHED_QOS_TID_RECS; i++) {
        // hash_next doubles as the free-list link while a record is unused. Pushing at the head
        // means the highest index is handed out first.
        p->tid_rec[i].hash_next = p->tid_free;
        p->tid_free = &p->tid_rec[i];
    }
    for (uint32_t i = 0; i < SCHED_QOS_CONTAINERS; i++) {
        p->cont[i].next = p->cont_free;
        p->cont_free = &p->cont[i];
    }
    // Each empty list's tail has to point at its own head. These are addresses inside the block,
    // so the structure must not be copied or moved once set up.
    for (sched_qos_txq &xq : p->txq)
        for (sched_qos_list &l : xq.list)
            l.reg_tail = &l.reg_head;
    // The window length is copied here, so a later change of the configured value does not by
    // itself reach this pdev.
    p->win.len_ms = g_sched_qos_cfg.window_len_ms;
    p->atf.min_units = SCHED_ATF_UNITS_FULL;
    p->atf.common_pct = 100.0f;
    // scheme_cnt starts at 0 from the memset, so this value differs from it and a comparison of
    // the two sees a change even before the first scheme switch.
    p->cached_scheme_cnt = 0xFFFFFFFFu;
    p->pass = sched_algo_qos_pass_create();
    return p;
}

sched_qos_pdev *sched_algo_qos_pdev(sched_pdev_ctxt *ctx) { return ctx != nullptr ? ctx->qos : nullptr; }

// Walks the hash bucket for the record whose tid matches. Null is a normal result for a TID that
// is not registered, and the accounting loops skip such users.
sched_qos_tid *sched_algo_qos_tid_find(sched_pdev_ctxt *ctx, const wal_tid *tid)
{
    sched_qos_pdev *p = ctx != nullptr ? ctx->qos : nullptr;
    if (p == nullptr || tid == nullptr)
        return nullptr;
    for (sched_qos_tid *qt = p->tid_hash[hash_of(tid)]; qt != nullptr; qt = qt->hash_next)
        if (qt->tid == tid)
            return qt;
    return nullptr;
}

// Goes through the TID's current owner, whose id must be below SCHED_QOS_PEERS because it indexes
// the peer array directly.
sched_qos_peer *sched_algo_qos_peer_of(sched_pdev_ctxt *ctx, const wal_tid *tid)
{
    sched_qos_pdev *p = ctx != nullptr ? ctx->qos : nullptr;
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    if (p == nullptr || e == nullptr || e->sw_peer_id >= SCHED_QOS_PEERS)
        return nullptr;
    return &p->peer[e->sw_peer_id];
}

// Classifies a TID: 5 and 6 go to the uplink list and the uplink AC counts, while 0, 2 and 3 go to
// the downlink ones. The result also indexes type_cnt. The TID must not be null.
uint32_t sched_algo_tid_ul_type(const wal_tid *tid)
{
    const uint32_t n = WAL_TID_NO(tid);
    // Tested before the TID number, so a ranging TID counts as uplink whatever its number is.
    if (tid->sched_state2 & WAL_TID_SS2_RANGING)
        return 5;
    // Type 6 needs both the EHT capability and the EHT trigger capability; an uplink TID lacking
    // either one is type 5.
    if (is_ul_tidno(n))
        return is_eht(tid) && (peer_trig_cap(tid) & WAL_PEER_TRIG_CAP_EHT) ? 6u : 5u;
    if (n > SCHED_TID_DATA_LAST)
        return 0;
    if (is_eht(tid))
        return 3;
    if (is_he(tid))
        return 2;
    return 0;
}

/* ---- registration ------------------------------------------------------------------------------ */

void sched_algo_tid_register_qos(sched_pdev_ctxt *ctx, wal_tid *tid, uint32_t at_tail, sched_txq_ctxt *q)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    // The queue id indexes p->txq below, so it is bounded before anything is recorded.
    if (p == nullptr || tid == nullptr || q == nullptr || q->txq_id >= SCHED_TXQS)
        return;
    sched_algo_pktlog_tid_reg(ctx, q, tid, SCHED_PKTLOG_EV_REG);
    sched_algo_trace_tid(ctx, q, tid, SCHED_PKTLOG_EV_REG, 0);
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, tid);
    // A repeated registration leaves the list and the counters as they are, though the log and
    // trace calls above have already noted it.
    if (qt != nullptr && qt->list != 0xFF)
        return; /* registered already */
    if (qt == nullptr) {
        qt = p->tid_free;
        // With the pool empty the TID stays without a record: the error is traced, no counter
        // moves, and later lookups return null.
        if (qt == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        // The free link must be read before the memset below wipes it.
        p->tid_free = qt->hash_next;
        /* The record's vector stamp goes on from its count. */
        const uint32_t vec_chg = qt->vec_chg;
        memset(qt, 0, sizeof(*qt));
        qt->vec_chg = vec_chg + 1u;
        qt->tid = tid;
        qt->list = 0xFF;
        qt->hash_next = p->tid_hash[hash_of(tid)];
        p->tid_hash[hash_of(tid)] = qt;
        /* The record joins its peer's chain under the id it keeps. */
        qt->sw_peer_id = tid->owner != nullptr ? tid->owner->sw_peer_id : 0xFFFFu;
        // A TID without an owner gets id 0xFFFF; an id outside the peer array is kept in the
        // record but joins no chain.
        if (qt->sw_peer_id < SCHED_QOS_PEERS) {
            qt->peer_next = p->peer[qt->sw_peer_id].tids;
            p->peer[qt->sw_peer_id].tids = qt;
        }
    }
    sched_qos_txq *xq = &p->txq[q->txq_id];
    const uint32_t tidno = WAL_TID_NO(tid);
    const uint32_t type = sched_algo_tid_ul_type(tid);
    uint32_t ac = WAL_TID_AC(tid);
    // ac indexes the per-AC counters, so a value above 3 is folded to 0.
    if (ac > 3)
        ac = 0;
    if (type == 5 || type == 6)
        ac = sched_algo_ul_tid_to_ac(tidno);
    // Type, AC and queue id are stored because unregistration takes them from the record. It then
    // lowers the same counters that are raised here.
    qt->ul_type = (uint8_t)type;
    qt->ac = (uint8_t)ac;
    qt->txq_id = q->txq_id;
    /* An uplink TID's inactivity counts from its registration until the
     * station reports. */
    if (is_ul_tidno(tidno))
        qt->bsr_ms = (uint32_t)cmnos_time_ms();
    // A fresh record has been zeroed, so its usage starts at 1.0, the same value completion falls
    // back to.
    if (qt->rtxop == 0.0f)
        sched_qos_tid_rtxop_set(qt, 1.0f);
    qt_link(xq, qt, type == 5 || type == 6 ? 1u : 0u, at_tail);
    sched_qos_peer *pp = sched_algo_qos_peer_of(ctx, tid);
    if (pp != nullptr && (tidno <= SCHED_TID_DATA_LAST || is_ul_tidno(tidno))) {
        // The first data or uplink TID makes the peer active; the flag keeps further TIDs of the
        // same peer from raising active_peers again.
        if (!(pp->flags & SCHED_QP_COUNTED)) {
            p->active_peers++;
            pp->tid_cnt = 0;
            pp->flags |= SCHED_QP_COUNTED;
            /* A peer counted again (or a new peer of a reused id) starts
             * afresh in the current window. */
            pp->txop_factor = 1.0f;
            sched_qos_peer_window_restart(pp, p->win.id);
        }
        if (ac == 2 || ac == 3)
            pp->vivo_cnt++;
        pp->tid_cnt = (uint8_t)((pp->tid_cnt + 1u) & 0xFu);
    }
    if (pp != nullptr && tidno <= SCHED_TID_DATA_LAST) {
        // The peer's kind is counted on its first data TID only. A peer with TIDs 0 and 5
        // registered adds one to the kind counts, not two.
        if (pp->data_tid_cnt == 0)
            kinds_count(p, tid, 1);
        pp->data_tid_cnt++;
    }
    xq->type_cnt[type]++;
    // Tested before the counts below rise, so the time marks the AC's change from empty to
    // occupied. Unregistration stamps the opposite change in the same field.
    if (xq->ac_dl[ac] == 0 && xq->ac_ul[ac] == 0)
        xq->ac_empty_ms[ac] = (uint32_t)cmnos_time_ms();
    if (type == 5 || type == 6)
        xq->ac_ul[ac]++;
    else
        xq->ac_dl[ac]++;
    /* A new TID queue takes its vdev's latency row. */
    const qcache_peer *owner = tid->owner;
    const wal_vdev *vdev = owner != nullptr && owner->peer != nullptr ? owner->peer->vdev : nullptr;
    if (vdev != nullptr)
        sched_algo_tid_latency_params_set(ctx, vdev->vdev_id, qt->sw_peer_id, WAL_TID_NO(tid));
    // Looked up after the vdev's row has been applied, so a setting made by that row is seen. The
    // flag must be in place before the non-latency count at the end tests it.
    const sched_lat_tid *lt = sched_lat_tid_rec(ctx, qt->sw_peer_id, WAL_TID_NO(tid), false);
    if (lt != nullptr && (lt->flags & SCHED_LAT_F_SET))
        qt->word |= SCHED_QT_LATENCY_CFG;
    sched_atf_ssid_grp_count(ctx, qt, q->txq_id, true);
    // Uplink types do not count in the group's active ACs, and unregistration makes the same
    // exception.
    if ((p->atf.mode & SCHED_ATF_PM_GROUP) && type != 5 && type != 6)
        sched_atf_grp_ac_active_update(ctx, ac, sched_atf_peer_of(ctx, qt->sw_peer_id), 1);
    if ((p->scheme & SCHED_SCHEME_LATENCY) && !(qt->word & SCHED_QT_LATENCY_CFG))
        p->non_latency_tids++;
}

void sched_algo_tid_unregister_qos(sched_pdev_ctxt *ctx, wal_tid *tid, sched_txq_ctxt *q)
{
    // Undoes registration from the values kept in the record, then returns the record to the pool.
    // A TID that is unknown or already off its list is ignored, so a second call does nothing.
    sched_qos_pdev *p = ctx != nullptr ? ctx->qos : nullptr;
    sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, tid);
    if (p == nullptr || qt == nullptr || qt->list == 0xFF)
        return;
    sched_algo_pktlog_tid_reg(ctx, q, tid, SCHED_PKTLOG_EV_UNREG);
    sched_algo_trace_tid(ctx, q, tid, SCHED_PKTLOG_EV_UNREG, 0);
    // The queue comes from the record rather than from q, which is tested for null before its
    // timer is touched.
    sched_qos_txq *xq = &p->txq[qt->txq_id % SCHED_TXQS];
    const uint32_t type = qt->ul_type, ac = qt->ac & 3u, tidno = WAL_TID_NO(tid);
    qt_unlink(xq, qt);
    // Containers point at the record, so they have to go before it returns to the pool; one left
    // behind would later refer to whichever TID reuses the record.
    sched_algo_tid_containers_remove(ctx, qt);
    if ((p->atf.mode & SCHED_ATF_PM_GROUP) && type != 5 && type != 6)
        sched_atf_grp_ac_active_update(ctx, ac, sched_atf_peer_of(ctx, qt->sw_peer_id), 0);
    if (g_sched_qos_cfg.ul_dbg && is_ul_tidno(tidno))
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ul_dbg_tid_unregister_qos: qpeer=0x%x, tid_num=%d",
                 (uint32_t)(uintptr_t)tid->owner,
                 tidno);
    sched_qos_peer *pp = sched_algo_qos_peer_of(ctx, tid);
    if (pp != nullptr && (tidno <= SCHED_TID_DATA_LAST || is_ul_tidno(tidno))) {
        if ((ac == 2 || ac == 3) && pp->vivo_cnt != 0)
            pp->vivo_cnt--;
        if (pp->tid_cnt != 0)
            pp->tid_cnt--;
        // When the last counted TID leaves, the peer stops being active. Clearing the flag lets
        // its next registration start the window and factor afresh.
        if (pp->tid_cnt == 0 && (pp->flags & SCHED_QP_COUNTED)) {
            pp->flags &= (uint8_t)~SCHED_QP_COUNTED;
            if (p->active_peers != 0)
                p->active_peers--;
        }
    }
    // The decrement sits last in the condition, so it runs only for a data TID with a count above
    // zero; the peer leaves its kind count when the result is 0.
    if (pp != nullptr && tidno <= SCHED_TID_DATA_LAST && pp->data_tid_cnt != 0 && --pp->data_tid_cnt == 0)
        kinds_count(p, tid, -1);
    if (xq->type_cnt[type] != 0)
        xq->type_cnt[type]--;
    uint16_t &c = type == 5 || type == 6 ? xq->ac_ul[ac] : xq->ac_dl[ac];
    if (c != 0)
        c--;
    if (xq->ac_dl[ac] == 0 && xq->ac_ul[ac] == 0)
        xq->ac_empty_ms[ac] = (uint32_t)cmnos_time_ms();
    /* The queue's timer is the scheduler thread's: a TID freed on another
     * thread leaves it to that thread's next lapse. */
    if (xq->list[0].reg_head == nullptr && xq->list[1].reg_head == nullptr && q != nullptr &&
        q->timer.next != CMNOS_TIMER_NOT_LISTED && cmnos_thread_get_current_id() == ctx->sched_algo_thread_id)
        (void)cmnos_timer_disarm(&q->timer);
    // Looks at the downlink list alone: the queue's idle time is stamped even while uplink TIDs
    // remain registered.
    if (xq->list[0].reg_head == nullptr)
        xq->idle_ms = (uint32_t)cmnos_time_ms();
    sched_atf_ssid_grp_count(ctx, qt, qt->txq_id, false);
    // The latency scheme may have been switched since this TID registered, so the TID may never
    // have been counted; the zero test keeps the count from wrapping.
    if ((p->scheme & SCHED_SCHEME_LATENCY) && !(qt->word & SCHED_QT_LATENCY_CFG) && p->non_latency_tids != 0)
        p->non_latency_tids--;
    /* The record goes back to the pool, out of its peer's chain. */
    for (sched_qos_tid **pp2 = &p->tid_hash[hash_of(tid)]; *pp2 != nullptr; pp2 = &(*pp2)->hash_next)
        if (*pp2 == qt) {
            *pp2 = qt->hash_next;
            break;
        }
    if (qt->sw_peer_id < SCHED_QOS_PEERS)
        for (sched_qos_tid **pp2 = &p->peer[qt->sw_peer_id].tids; *pp2 != nullptr; pp2 = &(*pp2)->peer_next)
            if (*pp2 == qt) {
                *pp2 = qt->peer_next;
                break;
            }
    qt->peer_next = nullptr;
    qt->tid = nullptr;
    // hash_next becomes the free link again, which is why the record had to leave its hash chain
    // first. vec_chg is left alone so that the next user of the record continues from it.
    qt->hash_next = p->tid_free;
    p->tid_free = qt;
}

/* ---- schemes ----------------------------------------------------------------------------------- */

uint32_t sched_algo_latency_scheme_update(wal_pdev *pdev, uint32_t enable)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(sched_pdev_ctxt_get(pdev));
    if (p == nullptr)
        return 0;
    // Latency can be switched on only with no ATF configuration and no BWF scheme. Otherwise the
    // bit is cleared, even when enable is set.
    if (!p->atf_cfg && !(p->scheme & SCHED_SCHEME_BWF)) {
        if (enable)
            __atomic_fetch_or(&p->scheme, SCHED_SCHEME_LATENCY, __ATOMIC_SEQ_CST);
        else {
            __atomic_fetch_and(&p->scheme, ~SCHED_SCHEME_LATENCY, __ATOMIC_SEQ_CST);
            p->win.lat_sched_cnt = 0;
        }
    } else {
        __atomic_fetch_and(&p->scheme, ~SCHED_SCHEME_LATENCY, __ATOMIC_SEQ_CST);
    }
    // Raised after the scheme word has changed, so a thread that sees the new count also sees the
    // new bit. It rises on each call here, even if the bit kept its value.
    const uint32_t cnt = __atomic_add_fetch(&p->scheme_cnt, 1u, __ATOMIC_SEQ_CST);
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_DBG : Latency enable %d, sched_scheme_cnt %d", enable, cnt);
    return cnt;
}

uint32_t sched_algo_atf_scheme_update(wal_pdev *pdev, uint32_t enable)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(sched_pdev_ctxt_get(pdev));
    if (p == nullptr)
        return 0;
    const bool on = enable != 0;
    // Unlike the latency switch, a request for the state already in force leaves the count alone
    // and returns its current value.
    if (on == ((__atomic_load_n(&p->scheme, __ATOMIC_SEQ_CST) & SCHED_SCHEME_ATF) != 0))
        return __atomic_load_n(&p->scheme_cnt, __ATOMIC_SEQ_CST);
    if (on)
        __atomic_fetch_or(&p->scheme, SCHED_SCHEME_ATF, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&p->scheme, ~SCHED_SCHEME_ATF, __ATOMIC_SEQ_CST);
    const uint32_t cnt = __atomic_add_fetch(&p->scheme_cnt, 1u, __ATOMIC_SEQ_CST);
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_DBG :ATF enable %d, sched_scheme_cnt %d", enable, cnt);
    return cnt;
}

/* ---- accounting -------------------------------------------------------------------------------- */

void sched_atf_usage_book(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float usage)
{
    g_atf_book.count++;
    g_atf_book.last = usage;
    sched_atf_usage_book_peer(ctx, qt, usage, 0);
}

sched_atf_book_rec *sched_atf_book_rec_get(void) { return &g_atf_book; }

// Charges one user's estimated airtime at dispatch by raising rtxop; completion later lowers it
// again. ctx and qt must be valid.
void sched_algo_tid_airtime_consume(sched_pdev_ctxt *ctx, sched_qos_tid *qt, float duration, float share, float ratio)
{
    A_ASSERT_CHECK_(ratio <= 1.0f, "ofdma_bw_ratio <= 1.0", FW_SRC_NAME, __LINE__);
    // For a duration of 2000, a share of 0.5 and a ratio of 1.0, the usage is 2000 * 0.5 / 50 =
    // 20.
    const float usage = duration * share * ratio / 50.0f;
    sched_qos_tid_rtxop_set(qt, qt->rtxop + usage);
    sched_qos_pdev *p = ctx->qos;
    // Under ATF only TIDs of ATF peers are booked; under BWF the peer makes no difference.
    if ((sched_algo_qos_atf_active(p) && atf_peer(ctx, qt)) || (p->scheme & SCHED_SCHEME_BWF))
        sched_atf_usage_book(ctx, qt, usage);
}

/* The PPDU time of one user: the whole duration for the modes with a
 * per-user share (MU-MIMO by streams, OFDMA by RU) or a command with the
 * per-user time flag; otherwise the users of the command share it
 * equally, since each occupied the PPDU in turn. */
int32_t sched_algo_qos_ppdu_txtime_account(sched_txq_ctxt *q, uint64_t now_us, sched_cmd *cmd, sch_result *res,
                                           uint32_t ppdu_dur_us)
{
    sched_pdev_ctxt *ctx = q != nullptr ? q->pdev_ctxt : nullptr;
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    if (p == nullptr || cmd == nullptr || res == nullptr)
        return -1;
    const uint32_t mode = res->tx_mode;
    // Modes 1 and 2 add their user count, capped at 3, and other modes add 1: four users in mode 1
    // add 3. The window is checked after this, so the present command is already in the count.
    p->win.sched_cnt += mode == 1 || mode == 2 ? (cmd->num_users < 3 ? cmd->num_users : 3u) : 1u;
    sched_algo_check_window(ctx, now_us);
    if (cmd->num_users > res->num_users) {
        cmnos_error_trace_record();
        return -1;
    }
    const sched_qos_cfg &c = g_sched_qos_cfg;
    const bool latency = (p->scheme & SCHED_SCHEME_LATENCY) != 0;
    uint32_t i = 0;
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next, i++) {
        sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, u->tidq);
        // The command's user list and the result's array must name the same TIDs in the same
        // order. A mismatch ends the accounting with -1, and the users before it keep their
        // charge.
        if (i >= SCHED_MAX_USERS || res->user_tidq[i] != u->tidq || u->bw_idx > 4) {
            cmnos_error_trace_record();
            return -1;
        }
        if (qt == nullptr)
            continue;
        qt->word |= SCHED_QT_DISPATCHED;
        float share = 1.0f, ratio = 1.0f, dur = (float)ppdu_dur_us;
        if (mode == 1 || mode == 2) {
            // The rate code holds the stream count minus one, hence the added 1: a field of 1
            // means two streams and a share of 0.5. The modulo keeps the index inside the table.
            const uint32_t nss = (wal_rc_nss(wal_rate_table.rows[u->rix[u->bw_idx] % RATE_TABLE_SIZE].rate_code)) + 1u;
            share = c.share_by_users ? 1.0f / (float)cmd->num_users : 1.0f / (float)nss;
        } else if (mode == 4 || mode == 8 || mode == 5 || mode == 9) {
            const uint32_t ru = wal_ru_units_get(u->ru_size[u->bw_idx]), bw = wal_bw_ru_units_get(u->bw_idx);
            // A user holding a quarter of the bandwidth's RU units is charged a quarter of the
            // time. A bandwidth of zero units leaves the ratio at 1.0 and avoids the division.
            if (!c.no_ru_ratio && bw != 0)
                ratio = (float)ru / (float)bw;
        } else if (!(cmd->cmd_flags & SCHED_CMD_B_PER_USER_TIME) && cmd->num_users > 1) {
            // Three users in a PPDU time of 3000 are charged 1000 each.
            dur /= (float)cmd->num_users;
        }
        // On a mixed pdev with more commands queued than pending_thresh, nine or more by default,
        // the RU ratio is dropped and the user is charged the full time.
        if (!latency && p->mixed &&
            (((mode == 4 || mode == 5) && q->dl_cmd_count > c.pending_thresh) ||
             (mode >= 8 && mode <= 11 && q->ul_cmd_count > c.pending_thresh)))
            ratio = 1.0f;
        sched_algo_tid_airtime_consume(ctx, qt, dur, share, ratio);
        // The charge above changed rtxop, so the TID's weights are recomputed before its container
        // is moved. With SAWF or the latency scheme on, this step is skipped.
        if (!p->sawf_en && !latency) {
            sched_qos_container *cont = nullptr;
            sched_qos_list &l = p->txq[q->txq_id].list[qt->list < SCHED_QOS_LISTS ? qt->list : 0];
            // Finds the first container of this TID on its list. There may be none, and then there
            // is nothing to move.
            for (sched_qos_container *k = l.head; k != nullptr && cont == nullptr; k = k->next)
                if (k->qt == qt)
                    cont = k;
            if (cont != nullptr) {
                if (sched_algo_qos_weights_calc(q, qt, now_us, cont->vec) < 0)
                    return -1;
                sched_algo_container_reposition(q, cont);
            }
        }
        // Guarded against zero, so win_dec_cnt counts only the decrements really made.
        if (qt->win_cnt != 0) {
            qt->win_cnt--;
            p->win_dec_cnt++;
        }
    }
    return 0;
}

namespace {

/* The service record of u's vdev takes the time of this completion. */
void vdev_svc_stamp(sched_qos_pdev *p, const sched_user_rec *u)
{
    const wal_vdev *v = u->peer != nullptr ? u->peer->vdev : nullptr;
    // The vdev id indexes the service records, so a user without a vdev or with an id out of range
    // is traced and left unstamped.
    if (v == nullptr || v->vdev_id >= SCHED_QOS_VDEVS) {
        cmnos_error_trace_record();
        return;
    }
    p->svc[v->vdev_id].ms = (uint32_t)cmnos_time_ms();
    p->svc[v->vdev_id].set = 1;
}

}  // namespace

// Settles a finished command: decides once per command whether and at what percentage to book,
// then lowers each registered user's rtxop by its share.
void sched_algo_qos_completion(sched_pdev_ctxt *ctx, sched_txq_ctxt *q, sched_cmd *cmd, uint32_t status)
{
    sched_qos_pdev *p = ctx != nullptr ? ctx->qos : nullptr;
    if (p == nullptr || q == nullptr || cmd == nullptr)
        return;
    const sched_qos_cfg &c = g_sched_qos_cfg;
    const bool atf = sched_algo_qos_atf_active(p);
    const wal_tid *t0 = cmd->users != nullptr ? cmd->users->tidq : nullptr;
    // The first user's queue depth stands for the whole command; a command without users counts as
    // drained.
    const bool pending = t0 != nullptr && tx_send_tid_queue_depth(t0, 0) != 0;
    const bool drained = !pending || c.drained_kind;
    // With ATF active and atf_compl_skip at 0 the command is booked whatever its status. Otherwise
    // status bit 7 or 9 is enough, while bit 10 counts only once the queue is drained.
    const bool booking =
        (atf && c.atf_compl_skip == 0) || (status & ((1u << 7) | (1u << 9))) || ((status & (1u << 10)) && drained);
    const uint32_t seq = cmd->sched_seq_type;
    // Tests the top bit of the 16-bit value: 0x8001 reads as negative, 0x0001 does not.
    const bool neg_flag = (int16_t)cmd->seq_type < 0;
    uint32_t pct;
    bool mumimo_only = false;
    if (c.mumimo_compl && (seq == 1 || seq == 2 || (seq == 0 && c.mumimo_seq0)) && neg_flag &&
        (drained || c.mumimo_any)) {
        pct = c.mumimo_pct;
        p->mumimo_rule_cnt++;
        // The rule can apply to a command that is not to be booked; its users then get the
        // completion count and burst budget steps but no airtime booking.
        mumimo_only = !booking;
    } else {
        if (!booking)
            return;
        pct = atf ? 100u : c.compl_pct;
    }
    const float base = atf && c.atf_compl_skip == 0 ? 2000.0f : 500.0f;
    const bool ul = seq == 7 || seq == 8 || seq == 9 || seq == 10 || seq == 13 || seq == 14;
    // Marks the command's list for a re-sort once, ahead of the loop, because the bookings below
    // change the usage of its TIDs.
    p->txq[q->txq_id].list[ul ? 1 : 0].flags |= SCHED_QOS_LIST_RESORT;
    for (sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        // A bad bandwidth index skips this user and goes on with the rest, whereas the dispatch
        // accounting stops there.
        if (u->bw_idx > 4) {
            cmnos_error_trace_record();
            continue;
        }
        sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, u->tidq);
        if (qt == nullptr)
            continue;
        // A three-bit counter: after 7 it returns to 0.
        if (!atf && !(qt->word & SCHED_QT_NO_COMPL_CNT))
            qt->compl_cnt = (uint8_t)((qt->compl_cnt + 1u) & 7u);
        if (qt->compl_cnt > c.repeat_cnt)
            pct = c.repeat_pct;
        /* The operator preset's budgets count the downlink airtime of
         * their ACs (the user's part of the TXOP when reported). */
        if (!ul && p->atf.preset)
            sched_atf_burst_budget_consume(&p->atf, qt->ac, u->txop_usr_us != 0 ? u->txop_usr_us : u->txtime_us);
        if (mumimo_only)
            continue;
        float share = 1.0f;
        if (seq == 4 || seq == 5 || seq == 7 || seq == 8) {
            const uint32_t ru = wal_ru_units_get(u->ru_size[u->bw_idx]), bw = wal_bw_ru_units_get(u->bw_idx);
            if (!c.no_ru_ratio && bw != 0)
                share = (float)ru / (float)bw;
        }
        A_ASSERT_CHECK_(share <= 1.0f, "ofdma_bw_ratio <= 1.0", FW_SRC_NAME, __LINE__);
        float time_base = base;
        // Sequence types without a per-user share split the base equally: 500 over two users gives
        // 250 each.
        if (!(seq == 1 || seq == 2 || seq == 4 || seq == 5 || seq == 7 || seq == 8) && cmd->num_users > 1)
            time_base /= (float)cmd->num_users;
        // With a share of 0.5, a base of 500 and 100 percent, the usage is 0.5 * 500 / 50 = 5; at
        // 50 percent it is 2.5.
        const float usage = share * time_base / 50.0f * (float)pct / 100.0f;
        if ((atf && atf_peer(ctx, qt)) || (p->scheme & SCHED_SCHEME_BWF))
            sched_atf_usage_book(ctx, qt, usage);
        qt->word |= SCHED_QT_SERVED;
        qt->served_us = (uint32_t)cmnos_time_us();
        p->txq[qt->txq_id % SCHED_TXQS].served_us = qt->served_us;
        // Takes back what dispatch added. From 30 a usage of 10 leaves 20; from 8 it would go
        // negative, so rtxop returns to 1.0. The strict comparison keeps the result above zero.
        sched_qos_tid_rtxop_set(qt, qt->rtxop > usage ? qt->rtxop - usage : 1.0f);
        if (c.svc_stamp)
            vdev_svc_stamp(p, u);
    }
}
