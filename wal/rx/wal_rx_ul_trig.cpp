/*
 * Uplink triggers are chosen and completed.  See wal_rx_ul_trig.h.
 */
#include "wal/wal_rx_ul_trig.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"

// Tracks uplink triggers from the decision to send one to the accounting of its answer. Per-AC
// records collect queue depth, fill rate and service deadlines, and records that earn a basic
// trigger join a per-pdev list whose entries are sent as requests to a scheduler ring. Sent
// trigger descriptors come back through a descriptor ring, wait in transmit order on a pending
// list until their answers are in or they grow too old, and then go out in a report or are freed.
// The two halves meet in the station state: null or missing answers counted on completion reset or
// switch off what the first half decided. State lives in static per-pdev tables that are bound to
// a pdev on first use.
#define UT_LOG_MODULE 0x49
#define UT_LOG_INFO 3
#define UT_LOG_DBG 4

namespace {

wal_rx_ul_trig_cfg g_cfg = {1, 1, 1, 0, 0, 5, 5, 10, 0, 10000, 40000, 90000, 200, 2000, 8, 3, 0};
wal_rx_ul_trig_stats g_st;
// An initialised entry holds a pointer into itself, since list_tail starts as the address of its
// own list_head. It must therefore be set up by pdev_start in place and never copied or moved.
wal_rx_ul_trig_pdev g_pdev[WAL_SOC_MAX_PDEVS];
/* Service classes 1-15: {latency metric, two words of the configuration}. */
uint32_t g_svc_metric[16][3];

/* Side record of a pending descriptor (by pdev and descriptor index). */
struct pend_rec {
    // Link of the pending list, leading to the next younger descriptor. It lives here and not in
    // the descriptor, so walking the list means a pend_of lookup for each element.
    wal_tx_selfgen_desc *next;
    uint32_t flags;
    uint32_t tx_time;
    int8_t cmd_result;
    uint8_t bw;
    // On the pending list. It is set when the descriptor is taken from the ring and cleared when
    // it completes, while posted covers the time before that. A descriptor with either one set
    // cannot be posted again.
    uint8_t pending;
    uint8_t posted; /* on the ring, not yet taken */
    /* The marks of answers reaped before the transmit completion handed
     * the descriptor over, for its use of that id: they join its flags
     * when the descriptor is taken from the ring. */
    uint32_t early_flags;
    // The descriptor id that early_flags belong to, 0 for none. A descriptor is reused under the
    // same index, so the id tells marks of the present use from marks of an earlier one.
    uint32_t early_id;
};
// Bounds the descriptor index that can be tracked. A descriptor at index 256 or above gets no
// record from pend_of, and its post is refused.
constexpr uint32_t k_pend_recs = 256;
pend_rec g_pend[WAL_SOC_MAX_PDEVS][k_pend_recs];

// Flag words are changed with atomic read-modify-write, so a change made at the same moment to
// another bit of the same word is not lost.
void set_bit(volatile uint32_t *w, uint32_t b) { __atomic_fetch_or(w, b, __ATOMIC_SEQ_CST); }
void clr_bit(volatile uint32_t *w, uint32_t b) { __atomic_fetch_and(w, ~b, __ATOMIC_SEQ_CST); }

// A null pdev maps to WAL_SOC_MAX_PDEVS, one past the last index, so the range check made by
// callers also rejects null.
uint32_t pidx(const wal_pdev *pdev) { return pdev != nullptr ? pdev->mac_id : WAL_SOC_MAX_PDEVS; }

// Takes the larger of the AC total and the sum of the two TID depths, as either may be the more
// current. With bytes_ac 1500 and TID depths 1000 and 800 the result is 1800.
uint32_t ac_depth(const ul_tid_state *r)
{
    const uint32_t tids = r->qdepth_bytes_tid1 + r->qdepth_bytes_tid2;
    return r->bytes_ac > tids ? r->bytes_ac : tids;
}

uint64_t tsf_of(wal_pdev *pdev) { return wal_pdev_get_global_tsf64(pdev); }
uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

wal_pdev *pdev_of_record(const ul_tid_state *r)
{
    wal_peer *p = wal_rx_ul_owner_of(r->sw_peer_id);
    return p != nullptr ? p->pdev : nullptr;
}

// Both ends get a thread id but only the consumer gets a signal, so the producer is not signalled
// about the ring. Storage comes from the SoC arena.
ring_if *ring_make(uint32_t entry_size, uint32_t entries, uint32_t cons, uint32_t cons_sig, uint32_t prod)
{
    ring_if_params p = {};
    p.entry_size = entry_size;
    p.entries = entries;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *r = ring_if_init(&p);
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, cons, cons_sig);
    ring_if_set_ptr_attr(r, RING_IF_PRODUCER, prod, RING_IF_NO_SIG);
    return r;
}

pend_rec *pend_of(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const uint32_t pi = pidx(pdev);
    if (pi >= WAL_SOC_MAX_PDEVS || d == nullptr)
        return nullptr;
    /* Only a descriptor of the pdev's pool, at an element's own address. */
    const uint32_t i = wal_tx_selfgen_desc_index(pdev, d);
    // The index is turned back into an address and compared, so a pointer into the middle of an
    // element, or a stray value read from the ring, finds no record.
    if (i >= k_pend_recs || wal_tx_selfgen_desc_by_index(pdev, i) != d)
        return nullptr;
    return &g_pend[pi][i];
}

// The trigger word is read as bit fields: reason in bits 4-6, type in bits 7-10, EHT in bit 11 and
// the further count in bits 15-18. For example 0x890 gives type 1, reason 1 and EHT 1.
uint32_t trig_type(const wal_tx_selfgen_desc *d) { return (d->trig_word >> 7) & 0xFu; }
/* The user entry's per-chain power bytes (the FDRSSI report's dBm). */
constexpr uint32_t k_user_pwr_off = 26;

uint32_t trig_reason(const wal_tx_selfgen_desc *d) { return (d->trig_word >> 4) & 7u; }
uint32_t trig_further(const wal_tx_selfgen_desc *d) { return (d->trig_word >> 15) & 0xFu; }
uint32_t trig_eht(const wal_tx_selfgen_desc *d) { return (d->trig_word >> 11) & 1u; }
// Capped at 4 so that loops over users stay within four entries, whatever num_users says.
uint32_t n_users(const wal_tx_selfgen_desc *d) { return d->num_users < 4 ? d->num_users : 4u; }

/* A user entry's sw_peer_id and uplink TID number (0 without an entry). */
uint16_t user_peer(const wal_tx_selfgen_desc *d, uint32_t u)
{
    const uint8_t *b = d->user_buf[u];
    return b != nullptr ? (uint16_t)(b[0] | b[1] << 8) : (uint16_t)0;
}
// The TID number sits in bits 1-5 of the little-endian halfword at bytes 2 and 3. A low byte of
// 0x34 with a zero high byte gives 26. A missing entry reads as TID 0, which falls outside the
// uplink range 25-28.
uint32_t user_tid(const wal_tx_selfgen_desc *d, uint32_t u)
{
    const uint8_t *b = d->user_buf[u];
    return b != nullptr ? ((uint32_t)(b[2] | b[3] << 8) >> 1) & 0x1Fu : 0u;
}

/* The queue-cache entry of a user that is valid and not being removed. */
qcache_peer *user_qpeer(const wal_tx_selfgen_desc *d, uint32_t u)
{
    const uint16_t id = user_peer(d, u);
    if (id == 0)
        return nullptr;
    qcache_peer *q = _wal_get_qcache_peer(id);
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & 0x201u))
        return nullptr;
    return q;
}

}  // namespace

wal_rx_ul_trig_cfg *wal_rx_ul_trig_cfg_get(void) { return &g_cfg; }
wal_rx_ul_trig_stats *wal_rx_ul_trig_stats_get(void) { return &g_st; }

// Class 0 means no service class, so it gets null just like a class above 15. Callers test the
// pointer before they update the metric.
uint32_t *wal_rx_ul_svc_class_metric(uint32_t cls) { return cls != 0 && cls < 16 ? &g_svc_metric[cls][0] : nullptr; }

namespace {
// The timer argument is a pdev index, not a pointer, so a late expiry after a reset finds a null
// pdev and does nothing.
void load_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    if (arg < WAL_SOC_MAX_PDEVS && g_pdev[arg].pdev != nullptr)
        wal_rx_ul_load_update_tick(g_pdev[arg].pdev);
}

// Binds a table entry to a pdev from scratch. Whatever still refers to the old contents, such as
// armed timers and listed records, must be detached before the memset.
void pdev_start(wal_rx_ul_trig_pdev *c, wal_pdev *pdev, uint32_t pi)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    // Timers are disarmed only on a thread that has timers, and only when listed. Zeroing a timer
    // that is still armed would wreck the link it holds in the timer list.
    if (c->pdev != nullptr && me != nullptr && cmnos_thread_has_timers(me)) {
        if (c->compl_timer.next != CMNOS_TIMER_NOT_LISTED)
            (void)cmnos_timer_disarm(&c->compl_timer);
        if (c->load_timer.next != CMNOS_TIMER_NOT_LISTED)
            (void)cmnos_timer_disarm(&c->load_timer);
    }
    // Records outlive the list, so each one is unlinked and loses its LISTED flag. A flag left set
    // would make wal_rx_ul_tid_list_add skip the record for good. The next link is saved first
    // because it is cleared in the loop.
    for (ul_tid_state *r = c->pdev != nullptr ? c->list_head : nullptr; r != nullptr;) {
        ul_tid_state *n = r->list_next;
        r->list_next = nullptr;
        clr_bit(&r->flags, UL_TID_F_LISTED);
        r = n;
    }
    memset(c, 0, sizeof(*c));
    c->pdev = pdev;
    // An empty list has its tail pointing at the head slot, so an append writes through list_tail
    // without a special case for the first element.
    c->list_tail = &c->list_head;
    c->load_period = 1;
    cmnos_timer_init(&c->compl_timer);
    cmnos_timer_setfn(&c->compl_timer, wal_rx_ul_trig_flush_timer, pi);
    cmnos_timer_init(&c->load_timer);
    cmnos_timer_setfn(&c->load_timer, load_timer_fn, pi);
    // Descriptors noted as posted or pending under the old binding are forgotten, so their indexes
    // can be posted again.
    memset(g_pend[pi], 0, sizeof(g_pend[pi]));
}
/* The pdev's rings, made at their first use. */
wal_rx_ul_trig_pdev *with_rings(wal_rx_ul_trig_pdev *c)
{
    // The descriptor ring pointer stands for both rings, which are made together. The first runs
    // from "WLAN TAC0" to "WLAN BE", the second carries reports from "WLAN BE" to "WLAN_SCHED0".
    if (c != nullptr && c->desc_ring == nullptr) {
        c->desc_ring =
            ring_make(4, UL_TRIG_RING_ENTRIES, WLAN_THREAD_ID_BE, WAL_RX_UL_TRIG_RING_SIG, WLAN_THREAD_ID_TAC0);
        c->rate_pwr_ring = ring_make((uint32_t)sizeof(wal_rx_ul_report),
                                     UL_TRIG_RATE_PWR_ENTRIES,
                                     WLAN_THREAD_ID_SCHED0,
                                     SCHED_SIG_UL_REPORT,
                                     WLAN_THREAD_ID_BE);
    }
    return c;
}
}  // namespace

void wal_rx_ul_trig_pdev_init(wal_pdev *pdev)
{
    const uint32_t pi = pidx(pdev);
    if (pi >= WAL_SOC_MAX_PDEVS)
        return;
    pdev_start(&g_pdev[pi], pdev, pi);
    /* The rings exist before the transmit completion ("WLAN TAC0") and the
     * receive path ("WLAN BE") first reach them. */
    (void)with_rings(&g_pdev[pi]);
}

wal_rx_ul_trig_pdev *wal_rx_ul_trig_pdev_get(wal_pdev *pdev)
{
    const uint32_t pi = pidx(pdev);
    if (pi >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    wal_rx_ul_trig_pdev *c = &g_pdev[pi];
    // An entry bound to another pdev pointer, or to none, is started afresh here. Callers need no
    // init call first, but a changed pointer for the same mac_id drops all state held under the
    // old one.
    if (c->pdev != pdev)
        pdev_start(c, pdev, pi);
    return c;
}

void wal_rx_ul_trig_reset(void)
{
    // Each bound entry goes through pdev_start first, so timers and list flags are undone before
    // the tables are wiped. The memset leaves list_tail null, and the rebind in
    // wal_rx_ul_trig_pdev_get restores it before the list is used.
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        if (g_pdev[i].pdev != nullptr)
            pdev_start(&g_pdev[i], nullptr, i);
    memset(g_pdev, 0, sizeof(g_pdev));
    memset(g_pend, 0, sizeof(g_pend));
    memset(&g_st, 0, sizeof(g_st));
    memset(g_svc_metric, 0, sizeof(g_svc_metric));
}

/* ---- resets ---------------------------------------------------------------------------- */

void wal_rx_ul_smart_trig_reset(ul_tid_state *r)
{
    if (r == nullptr)
        return;
    // Clears the measurement and the result drawn from it together. With ARMED gone as well, the
    // next sight of an empty queue starts a new measurement instead of testing a timeout against
    // the zeroed time.
    clr_bit(&r->flags, UL_TID_F_DEPL_ARMED | UL_TID_F_DEPL_VALID | UL_TID_F_SMART | UL_TID_F_SMART_USED);
    r->buff_filling_interval_bytes = 0;
    r->buff_filling_word = 0;
    r->buffer_depletion_time = 0;
    r->buff_filling_interval_us = 0;
    // The low four bits hold the sample count and the high four the null budget of the
    // deterministic trigger. Only the count is cleared, so a smart reset does not touch the other
    // mechanism.
    r->sample_null = (uint8_t)(r->sample_null & 0xF0u);
    g_st.smart_resets++;
}

void wal_rx_ul_smart_trig_reset_all(uint16_t sw_peer_id)
{
    peer_ul_state *st = wal_rx_ul_state_of(sw_peer_id);
    if (st == nullptr)
        return;
    for (ul_tid_state *r : st->ac)
        if (r != nullptr)
            wal_rx_ul_smart_trig_reset(r);
}

void wal_rx_ul_smart_trig_reset_log(uint16_t sw_peer_id, uint32_t ppdu_id, uint32_t msg, uint32_t aid)
{
    wal_rx_ul_smart_trig_reset_all(sw_peer_id);
    if (msg == 0)
        WLAN_LOG(
            UT_LOG_MODULE,
            UT_LOG_INFO,
            "smart_basic_trig : unreliable basic trig reset smart basic trig params for all ACs ppdu_id=%d aid=%d\n",
            ppdu_id,
            aid);
    else
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "smart_basic_trig : reset parameters due to consecutive QOS NULLs ppdu_id=%d aid=%d\n",
                 ppdu_id,
                 aid);
}

void rx_reset_ul_qdepth(uint16_t sw_peer_id)
{
    peer_ul_state *st = wal_rx_ul_state_of(sw_peer_id);
    if (st == nullptr)
        return;
    wal_pdev *pdev = nullptr;
    if (wal_peer *p = wal_rx_ul_owner_of(sw_peer_id))
        pdev = p->pdev;
    const uint64_t now = tsf_of(pdev);
    for (ul_tid_state *r : st->ac) {
        if (r == nullptr)
            continue;
        // All three depths must go to zero together, since ac_depth takes the larger of the AC
        // total and the TID sum and a leftover in either would still show a queue.
        r->bytes_ac = r->qdepth_bytes_tid1 = r->qdepth_bytes_tid2 = 0;
        r->implicit_pair = 0;
        clr_bit(&r->flags, UL_TID_F_IMPLICIT);
        /* The queue is empty now: the depletion measurement starts. */
        set_bit(&r->flags, UL_TID_F_DEPL_ARMED | UL_TID_F_DEPL_VALID);
        r->buffer_depletion_time = now;
    }
    // Bits 8-23 of trig_outcome count these resets and stop at 0xFFFF. The other bits hold the
    // fail and success runs and are put back unchanged.
    uint32_t n = (st->trig_outcome >> 8) & 0xFFFFu;
    if (n < 0xFFFFu)
        n++;
    st->trig_outcome = (st->trig_outcome & ~(0xFFFFu << 8)) | n << 8;
    g_st.qdepth_resets++;
}

/* ---- the smart basic trigger ------------------------------------------------------------ */

void wal_rx_ul_smart_basic_trig_update(qcache_peer *q, uint32_t resp, uint32_t qos_valid, uint32_t qos_mask,
                                       uint32_t bsr_mask, uint32_t ppdu_id, uint32_t rx_bytes_q)
{
    wal_rx_ul_stats_get()->smart_updates++;
    if (!g_cfg.smart_on || q == nullptr || q->peer == nullptr)
        return;
    if (resp != UL_RESP_BASIC && resp != UL_RESP_MUBAR && resp != UL_RESP_BSRP && resp != UL_RESP_HE &&
        resp != UL_RESP_EHT)
        return;
    peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    if (st == nullptr)
        return;
    // Received bytes count towards the refill only when the answer carried valid QoS data. An
    // answer to a BSRP counts as zero, leaving the reported depth alone to close the measurement.
    const uint32_t counted = resp != UL_RESP_BSRP && qos_valid ? rx_bytes_q : 0u;
    const uint64_t now = tsf_of(q->peer->pdev);
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        ul_tid_state *r = st->ac[ac];
        if (r == nullptr || !((qos_mask | bsr_mask) & (1u << ac)))
            continue;
        const uint32_t depth = ac_depth(r);
        const bool valid = (r->flags & UL_TID_F_DEPL_VALID) != 0;
        // The queue is empty and no measurement is open, so one starts now. If an earlier one had
        // been armed and its start is older than the timeout, the AC has been idle too long for
        // its averages to hold and they are dropped instead.
        if (depth == 0 && !valid) {
            if ((r->flags & UL_TID_F_DEPL_ARMED) && g_cfg.depletion_timeout_us != 0 &&
                now - r->buffer_depletion_time >= g_cfg.depletion_timeout_us) {
                wal_rx_ul_smart_trig_reset(r);
                continue;
            }
            r->buffer_depletion_time = now;
            set_bit(&r->flags, UL_TID_F_DEPL_ARMED | UL_TID_F_DEPL_VALID);
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_DBG,
                     "smart_basic_trig_log_buf_depletion_time : link_idx=%d ppdu_id=%d ul_resp_type=%d ac=%d aid=%d "
                     "flags=%d buffer_depletion_time=%lu\n",
                     q->peer->pdev != nullptr ? q->peer->pdev->mac_id : 0u,
                     ppdu_id,
                     resp,
                     ac,
                     q->sw_peer_id,
                     r->flags,
                     (uint32_t)now);
            continue;
        }
        bool closed = false;
        uint64_t interval = 0;
        uint32_t bytes = 0;
        // Data has shown up, either still queued or just received, so the open measurement closes.
        // If the queue emptied at 1,000,000 us and at 1,020,000 us the depth is 3000 with 1000
        // bytes received, the sample is 4000 bytes in 20,000 us. With neither, the clock keeps
        // running.
        if (valid && (depth != 0 || counted != 0)) {
            interval = now - r->buffer_depletion_time;
            bytes = depth + counted;
            clr_bit(&r->flags, UL_TID_F_DEPL_VALID);
            closed = true;
        }
        // Intervals outside the configured range are discarded, though VALID is already cleared,
        // so the next empty queue begins a new measurement.
        if (closed && bytes > 0 && interval >= g_cfg.fill_min_us && interval <= g_cfg.fill_max_us) {
            const uint32_t n = UL_TID_SAMPLES(r);
            if (n == 0) {
                r->buff_filling_interval_bytes = bytes;
                r->buff_filling_interval_us = interval;
            } else {
                // A running average with weight 41/50 on the old value and 9/50 on the new one:
                // 1000 followed by 2000 gives (41000 + 18000) / 50 = 1180. The 64-bit constants
                // keep the products from overflowing 32 bits.
                r->buff_filling_interval_bytes =
                    (uint32_t)((41ull * r->buff_filling_interval_bytes + 9ull * bytes) / 50u);
                r->buff_filling_interval_us = (41u * r->buff_filling_interval_us + 9u * interval) / 50u;
            }
            // The count stops at the configured number, which keeps the equality test below true
            // on later calls. The limit of 15 protects the null budget in the upper four bits.
            if (n < g_cfg.samples && n < 15)
                r->sample_null = (uint8_t)((r->sample_null & 0xF0u) | (n + 1));
            g_st.smart_samples++;
        }
        if (UL_TID_SAMPLES(r) == g_cfg.samples) {
            // Averages are thrown away when the refill is larger than the limit or the station is
            // counted as unreliable, so SMART is set only for a station that answers its triggers.
            if (r->buff_filling_interval_bytes > g_cfg.fill_max_bytes || (st->null_counted & UL_STA_NULL_R0))
                wal_rx_ul_smart_trig_reset(r);
            else {
                set_bit(&r->flags, UL_TID_F_SMART);
                if (!(r->flags & UL_TID_F_LIST_EXEMPT) && r->tid != nullptr)
                    wal_rx_ul_tid_list_add(r->tid);
            }
        }
    }
}

/* ---- the deterministic basic trigger ---------------------------------------------------- */

uint32_t wal_rx_ul_deter_trig_due(const wal_tid *tid, const ul_tid_state *r, uint64_t now_us)
{
    // Two independent reasons make a trigger due. With a 20 ms service interval it is due once
    // 20,000 us have passed since the stamp. Before that, or with no interval, it is due while the
    // window throughput is below the configured minimum.
    if (tid == nullptr || r == nullptr)
        return 0;
    if (r->service_interval_ms != 0 &&
        now_us - r->last_deter_basic_trig_tstamp_us >= (uint64_t)r->service_interval_ms * 1000u)
        return 1;
    if (r->sawf_ul_min_tput_cfg != 0)
        return (int32_t)r->tput_kbps_sch_win < (int32_t)r->sawf_ul_min_tput_cfg ? 1u : 0u;
    return 0;
}

namespace {
/* The AC record that belongs to an uplink TID (null for another TID). */
ul_tid_state *record_of_tid(const wal_tid *tid)
{
    if (tid == nullptr || tid->owner == nullptr)
        return nullptr;
    peer_ul_state *st = wal_rx_ul_state_of(tid->owner->sw_peer_id);
    // Matching by TID pointer means that a TID which is not the one bound to an AC record gets
    // null, even if its owner has uplink state.
    for (uint32_t ac = 0; st != nullptr && ac < WAL_RX_UL_ACS; ac++)
        if (st->ac[ac] != nullptr && st->ac[ac]->tid == tid)
            return st->ac[ac];
    return nullptr;
}
}  // namespace

uint32_t wal_rx_ul_deter_trig_wanted(const wal_tid *tid, uint32_t *si_ms)
{
    // Reads only, with relaxed atomic loads of the flags and the stamp. The service interval is
    // reported even when the answer is NONE.
    const ul_tid_state *r = record_of_tid(tid);
    if (si_ms != nullptr)
        *si_ms = r != nullptr ? r->service_interval_ms : 0u;
    const uint32_t flags = r != nullptr ? __atomic_load_n(&r->flags, __ATOMIC_RELAXED) : 0u;
    if (!(flags & UL_TID_F_DETER_ON))
        return WAL_RX_UL_DETER_NONE;
    const uint64_t stamp = __atomic_load_n(&r->last_deter_basic_trig_tstamp_us, __ATOMIC_RELAXED);
    // A stamp of 0 means no response has started the schedule yet. Without this test the elapsed
    // time would count from zero and the trigger would look overdue at once.
    if (stamp == 0 || !wal_rx_ul_deter_trig_due(tid, r, tsf_of(pdev_of_record(r))))
        return WAL_RX_UL_DETER_NONE;
    return (flags & UL_TID_F_DETER_OUT) ? WAL_RX_UL_DETER_OUTSTANDING : WAL_RX_UL_DETER_DUE;
}

// Marks a trigger as outstanding. The flag goes away when wal_rx_ul_latency_metric_update accepts
// a response or when wal_rx_ul_deter_unreliable_check uses up a null answer. Until then a due TID
// is reported as OUTSTANDING and not DUE.
void wal_rx_ul_deter_trig_sent(const wal_tid *tid)
{
    ul_tid_state *r = record_of_tid(tid);
    if (r != nullptr && (__atomic_load_n(&r->flags, __ATOMIC_RELAXED) & UL_TID_F_DETER_ON))
        set_bit(&r->flags, UL_TID_F_DETER_OUT);
}

// Restarts the service schedule of each AC with a latency or throughput target when a trigger
// response arrives, and switches its deterministic trigger on. ACs that fail one of the three skip
// tests keep their stamp and flags.
void wal_rx_ul_latency_metric_update(qcache_peer *q, uint32_t resp, uint32_t rx_bytes_q, uint64_t now, uint64_t ppdu_ts)
{
    wal_rx_ul_stats_get()->latency_updates++;
    if (!g_cfg.latency_on || q == nullptr || q->peer == nullptr)
        return;
    if (resp != UL_RESP_BASIC && resp != UL_RESP_MUBAR && resp != UL_RESP_HE && resp != UL_RESP_EHT)
        return;
    peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(q->peer->pdev);
    if (st == nullptr || c == nullptr || st->qos_ctrl_qsize_valid_ac_bitmask == 0 || !c->deter_on)
        return;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        ul_tid_state *r = st->ac[ac];
        if (r == nullptr || r->tid == nullptr)
            continue;
        if (r->service_interval_ms == 0 && r->sawf_ul_min_tput_cfg == 0)
            continue;
        const uint32_t depth = ac_depth(r);
        const uint64_t si = (uint64_t)r->service_interval_ms * 1000u;
        const uint64_t delay = now - r->last_deter_basic_trig_tstamp_us;
        // A small response with nothing left queued says little about the AC, so it is passed over
        // unless a deterministic trigger is outstanding, in which case it is that trigger's
        // answer.
        bool skip = depth == 0 && rx_bytes_q <= g_cfg.small_resp_bytes && !(r->flags & UL_TID_F_DETER_OUT);
        // After being switched off for null answers, an AC stays off until the backoff time has
        // passed since its last stamp.
        if (!skip && (r->flags & UL_TID_F_DETER_OFF) && delay < (uint64_t)g_cfg.backoff_ms * 1000u)
            skip = true;
        // While the trigger is on, a response that comes before the next one is due must not move
        // the stamp, or steady traffic would keep pushing the deadline away.
        if (!skip && (r->flags & UL_TID_F_DETER_ON) &&
            !(r->last_deter_basic_trig_tstamp_us != 0 && wal_rx_ul_deter_trig_due(r->tid, r, now)))
            skip = true;
        if (skip) {
            if (!(r->flags & UL_TID_F_DETER_ON))
                WLAN_LOG(UT_LOG_MODULE,
                         UT_LOG_DBG,
                         "latency_metric not_eligible ul_resp_type=%u, received_ok_bytes_quantized=%u, flags=%u, "
                         "time_now_us=%lx, last_deter_basic_trig_tstamp_us=%lx, service_interval=%d, delay=%lx "
                         "sawf_ul_min_tput_cfg=%u, tput_kbps_sch_win=%u",
                         resp,
                         rx_bytes_q,
                         r->flags,
                         (uint32_t)now,
                         (uint32_t)r->last_deter_basic_trig_tstamp_us,
                         r->service_interval_ms,
                         (uint32_t)delay,
                         (uint32_t)(int32_t)r->sawf_ul_min_tput_cfg,
                         r->tput_kbps_sch_win);
            continue;
        }
        (void)__atomic_exchange_n(&r->last_deter_basic_trig_tstamp_us, ppdu_ts, __ATOMIC_SEQ_CST);
        // Signed average of how far the depth lies below the byte target, with weight 6/8 on the
        // old value. A metric of 800 and a gap of 400 give (4800 + 800) / 8 = 700. The gap can be
        // negative, hence the signed casts.
        if (uint32_t *m = wal_rx_ul_svc_class_metric(r->svc_class)) {
            const int64_t gap = (int64_t)r->byte_target - (int64_t)depth;
            *m = (uint32_t)((6 * (int64_t)(int32_t)*m + 2 * gap) / 8);
        }
        // A response that is late by less than one interval has the stamp pulled back by the
        // lateness, so delays do not add up. With a 10,000 us interval and a delay of 13,000 us it
        // moves back 3000 us. A longer delay restarts from the PPDU time, and a zero interval
        // never matches.
        if (si < delay && delay < 2u * si)
            (void)__atomic_fetch_sub(&r->last_deter_basic_trig_tstamp_us, delay - si, __ATOMIC_SEQ_CST);
        set_bit(&r->flags, UL_TID_F_DETER_ON);
        clr_bit(&r->flags, UL_TID_F_DETER_OUT | UL_TID_F_DETER_OFF);
        // Each accepted response refills the null budget, so only null answers without a good one
        // between them use it up.
        r->sample_null = (uint8_t)((r->sample_null & 0x0Fu) | (g_cfg.null_budget & 0xFu) << 4);
        g_st.deter_on++;
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "latency_metric aid=%u ac=%u qdepth_curr=%u cur_hw_link_id=%u",
                 q->sw_peer_id,
                 ac,
                 depth,
                 q->peer->pdev != nullptr ? q->peer->pdev->mac_id : 0u);
    }
}

// Charges a null answer to the ACs whose deterministic trigger is on, outstanding and due again. A
// budget of 3 covers three such answers, each restarting the interval, and the fourth switches the
// trigger off.
void wal_rx_ul_deter_unreliable_check(qcache_peer *q, uint64_t ppdu_ts)
{
    if (q == nullptr || q->peer == nullptr)
        return;
    peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    if (st == nullptr)
        return;
    const uint64_t now = tsf_of(q->peer->pdev);
    bool examined = false;
    for (ul_tid_state *r : st->ac) {
        if (r == nullptr || r->tid == nullptr || (r->service_interval_ms == 0 && r->sawf_ul_min_tput_cfg == 0))
            continue;
        examined = true;
        const uint32_t both = UL_TID_F_DETER_ON | UL_TID_F_DETER_OUT;
        if ((r->flags & both) != both || !wal_rx_ul_deter_trig_due(r->tid, r, now))
            continue;
        g_st.deter_null++;
        const uint32_t budget = UL_TID_NULL_BUDGET(r);
        if (g_cfg.stamp_always) {
            (void)__atomic_exchange_n(&r->last_deter_basic_trig_tstamp_us, ppdu_ts, __ATOMIC_SEQ_CST);
        } else if (budget >= 1) {
            (void)__atomic_exchange_n(&r->last_deter_basic_trig_tstamp_us, ppdu_ts, __ATOMIC_SEQ_CST);
            clr_bit(&r->flags, UL_TID_F_DETER_OUT);
            r->sample_null = (uint8_t)((r->sample_null & 0x0Fu) | (budget - 1) << 4);
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_INFO,
                     "latency_metric unreliable_check deterministic_trig ON flags=%u, null_resp_count=%u, "
                     "null_response=%u",
                     r->flags,
                     budget - 1,
                     1u);
        } else {
            g_st.deter_off++;
            // Both flags go and OFF takes their place, which starts the backoff that
            // wal_rx_ul_latency_metric_update enforces. The stamp is not touched here, so the
            // backoff runs from the last one set.
            clr_bit(&r->flags, both);
            set_bit(&r->flags, UL_TID_F_DETER_OFF);
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_INFO,
                     "latency_metric unreliable_check deterministic_trig OFF flags=%u, null_resp_count=%u, "
                     "null_response=%u",
                     r->flags,
                     budget,
                     1u);
        }
        // A station that answered with nothing is taken to have no backlog on this AC. The per-TID
        // depths are left as they are, so ac_depth may still be above zero.
        r->bytes_ac = 0;
    }
    // The station leaves the unreliable count once one of its targeted ACs has been looked at. The
    // flag and the counter change together, so it is not subtracted twice.
    if (examined && (st->null_counted & UL_STA_NULL_R0)) {
        wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(q->peer->pdev);
        if (c != nullptr && c->unreliable_r0 != 0)
            c->unreliable_r0--;
        st->null_counted = (int8_t)(st->null_counted & ~UL_STA_NULL_R0);
    }
}

/* ---- null responses to basic triggers -------------------------------------------------- */

void wal_rx_ul_basic_trig_resp_update(wal_pdev *pdev, qcache_peer *q, wal_tx_selfgen_desc *d,
                                      const wal_rx_ppdu_status *rec, uint32_t user)
{
    if (q == nullptr || q->peer == nullptr || d == nullptr || rec == nullptr || user >= WAL_RX_PPDU_USERS)
        return;
    peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    if (st == nullptr || c == nullptr)
        return;
    const wal_rx_ppdu_user *u = &rec->users[user];
    // A null response is a QoS-less HT null with no failed MPDU. A failed MPDU may have carried
    // data, so such an answer counts as a real one.
    const bool null_resp =
        (u->valid & WAL_RX_UV_HT_NULL) && !(u->valid & WAL_RX_UV_QOS) && wal_rx_user_mpdu_fail(u) == 0;
    const uint32_t eht = trig_eht(d);
    // Triggers with a non-zero reason keep their own null counter and unreliable count, and they
    // leave the smart and deterministic state alone.
    if (trig_reason(d) != 0) {
        if (null_resp) {
            g_st.null_basic[eht]++;
            const int8_t before = st->null_resp1;
            if (st->null_resp1 < 15)
                st->null_resp1++;
            // The test uses the value before the increment, so from zero the tenth null in a row
            // counts the station. The flag lets it enter the pdev's count only once, even as the
            // counter sits at 15.
            if (before > 8 && !(st->null_counted & UL_STA_NULL_RN)) {
                c->unreliable_rn++;
                st->null_counted = (int8_t)(st->null_counted | UL_STA_NULL_RN);
            }
        } else {
            if (st->null_resp1 > 0)
                st->null_resp1--;
            if (st->null_counted & UL_STA_NULL_RN) {
                if (c->unreliable_rn != 0)
                    c->unreliable_rn--;
                st->null_counted = (int8_t)(st->null_counted & ~UL_STA_NULL_RN);
            }
        }
        return;
    }
    if (null_resp) {
        g_st.null_basic[eht]++;
        // The depth is cleared before the checks below, so the depletion clock starts at this null
        // answer. If the limits are reached as well, the smart reset that follows wipes that start
        // again.
        if (g_cfg.qdepth_reset_null)
            rx_reset_ul_qdepth(q->sw_peer_id);
        if (st->null_resp0 < 15)
            st->null_resp0++;
        // Good answers lower the counter by one each instead of clearing it, so after ten nulls
        // and one good answer a single further null reaches the limit again.
        if (st->null_resp0 >= 10) {
            wal_rx_ul_smart_trig_reset_log(q->sw_peer_id, rec->ppdu_id, 0, q->sw_peer_id);
            if (!(st->null_counted & UL_STA_NULL_R0)) {
                c->unreliable_r0++;
                st->null_counted = (int8_t)(st->null_counted | UL_STA_NULL_R0);
            }
            // Must run after the station has been counted above, since
            // wal_rx_ul_deter_unreliable_check may take it out of the count again.
            if (c->deter_on)
                wal_rx_ul_deter_unreliable_check(q, rec->ppdu_timestamp);
            if (g_cfg.uncount_at_once && wal_rx_ul_cfg_get()->qos_ctrl_time && (st->null_counted & UL_STA_NULL_R0)) {
                if (c->unreliable_r0 != 0)
                    c->unreliable_r0--;
                st->null_counted = (int8_t)(st->null_counted & ~UL_STA_NULL_R0);
            }
        }
        // One bit per trigger with a non-zero further field, newest in bit 0: 1 for a null answer,
        // 0 for a real one.
        if (trig_further(d) != 0)
            st->null_hist = st->null_hist << 1 | 1u;
        // Unlike null_resp0, which sinks slowly, this counter wants consecutive nulls, as one real
        // answer sets it to zero.
        if (++st->qos_null_cnt >= g_cfg.qos_null_limit) {
            wal_rx_ul_smart_trig_reset_log(q->sw_peer_id, rec->ppdu_id, 1, q->sw_peer_id);
            st->qos_null_cnt = 0;
        }
        return;
    }
    if (st->null_resp0 > 0)
        st->null_resp0--;
    if (st->null_counted & UL_STA_NULL_R0) {
        if (c->unreliable_r0 != 0)
            c->unreliable_r0--;
        st->null_counted = (int8_t)(st->null_counted & ~UL_STA_NULL_R0);
    }
    if (trig_further(d) != 0)
        st->null_hist <<= 1;
    st->qos_null_cnt = 0;
}

/* ---- the uplink trigger list ------------------------------------------------------------ */

void wal_rx_ul_tid_list_add(wal_tid *tid)
{
    if (tid == nullptr || tid->owner == nullptr)
        return;
    // Uplink TIDs are numbers 25 to 28, one for each AC. Other TIDs have no AC record and are
    // ignored.
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno < 25 || tidno > 28)
        return;
    peer_ul_state *st = wal_rx_ul_state_of(tid->owner->sw_peer_id);
    ul_tid_state *r = nullptr;
    for (uint32_t ac = 0; st != nullptr && ac < WAL_RX_UL_ACS; ac++)
        if (st->ac[ac] != nullptr && st->ac[ac]->tid == tid)
            r = st->ac[ac];
    // Without a record the pdev is null, which makes the context null too, so the check below also
    // guards the use of r after it.
    wal_pdev *pdev = r != nullptr ? pdev_of_record(r) : nullptr;
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    if (c == nullptr)
        return;
    // A record sits on a list at most once, with LISTED as the guard. Adding it again only tries
    // another flush, which helps when the scheduler ring was full before.
    if (!(r->flags & UL_TID_F_LISTED)) {
        r->list_next = nullptr;
        *c->list_tail = r;
        c->list_tail = &r->list_next;
        set_bit(&r->flags, UL_TID_F_LISTED);
        wal_rx_ul_stats_get()->list_adds++;
    }
    wal_rx_ul_tid_list_flush();
}

namespace {
/* The scheduler ring that takes a pdev's requests: its own scheduler
 * context's, else the ring of the pdev "WLAN_SCHED0" serves. */
ring_if *sched_ring_of(wal_pdev *pdev)
{
    sched_pdev_ctxt *s = sched_pdev_ctxt_get(pdev);
    if (s != nullptr && s->ring[SCHED_TRIG_RING_BE] != nullptr)
        return s->ring[SCHED_TRIG_RING_BE];
    return sched_algo_trigger_ring(SCHED_TRIG_RING_BE);
}

// Moves records to the scheduler ring in list order until the list is empty or the ring refuses
// one. It returns whether at least one record went out.
bool flush_one(wal_rx_ul_trig_pdev *c)
{
    bool moved = false;
    ring_if *ring = sched_ring_of(c->pdev);
    while (c->list_head != nullptr) {
        ul_tid_state *r = c->list_head;
        sched_trigger_msg m = {};
        m.sw_peer_id = r->sw_peer_id;
        m.tid_num = (uint8_t)(r->tid != nullptr ? WAL_TID_NO(r->tid) : 0u);
        m.tidq = r->tid;
        // The message is placed before the record is unlinked, so on a full ring the record stays
        // at the head, still LISTED, and the next flush tries it again.
        if (sched_algo_trigger_msg_alloc(ring, &m, 0) != 0) {
            g_st.list_ring_full++;
            break;
        }
        c->list_head = r->list_next;
        // With the list empty the tail would still point into the record just removed, and the
        // next append would be written there and lost from the list.
        if (c->list_head == nullptr)
            c->list_tail = &c->list_head;
        r->list_next = nullptr;
        clr_bit(&r->flags, UL_TID_F_LISTED);
        g_st.list_sent++;
        moved = true;
    }
    return moved;
}
}  // namespace

void wal_rx_ul_tid_list_flush(void)
{
    /* Every pdev's list: an enqueue appends to the list of the TID's own
     * pdev, so each list goes to the scheduler. */
    bool moved = true;
    // Passes repeat as long as one of them sends something. A full ring makes flush_one return
    // false when nothing was sent, so the loop ends with the remaining records waiting on their
    // lists.
    while (moved) {
        moved = false;
        for (wal_rx_ul_trig_pdev &c : g_pdev)
            if (c.pdev != nullptr && c.list_head != nullptr && flush_one(&c))
                moved = true;
    }
}

uint32_t wal_rx_ul_tid_list_sig_handler(void *arg)
{
    (void)arg;
    wal_rx_ul_tid_list_flush();
    return CMNOS_SIG_RES_CONTINUE;
}

// The record may sit on the list of a pdev other than its owner's present one, so all lists are
// searched. The LISTED flag spares the search for a record that is on none.
void wal_rx_ul_tid_list_unlink(ul_tid_state *r)
{
    if (r == nullptr || !(r->flags & UL_TID_F_LISTED))
        return;
    for (wal_rx_ul_trig_pdev &c : g_pdev) {
        if (c.pdev == nullptr)
            continue;
        // Walks the addresses of the links, so removing the head needs no special case. When the
        // record was last, the tail moves back to the link that led to it.
        for (ul_tid_state **pp = &c.list_head; *pp != nullptr; pp = &(*pp)->list_next) {
            if (*pp != r)
                continue;
            *pp = r->list_next;
            if (c.list_tail == &r->list_next)
                c.list_tail = pp;
            r->list_next = nullptr;
            clr_bit(&r->flags, UL_TID_F_LISTED);
            return;
        }
    }
}

uint32_t wal_rx_ul_tid_list_len(wal_pdev *pdev)
{
    const uint32_t pi = pidx(pdev);
    if (pi >= WAL_SOC_MAX_PDEVS || g_pdev[pi].pdev != pdev)
        return 0;
    uint32_t n = 0;
    for (const ul_tid_state *r = g_pdev[pi].list_head; r != nullptr; r = r->list_next)
        n++;
    return n;
}

void wal_rx_ul_peer_list_unlink(wal_peer *peer)
{
    g_st.remove_calls++;
    if (peer == nullptr)
        return;
    // An id may already belong to another peer, and then its records must stay listed. Only the
    // peer that still owns the id has its records taken off.
    if (wal_rx_ul_owner_of(peer->sw_peer_id) == peer)
        if (peer_ul_state *st = wal_rx_ul_state_of(peer->sw_peer_id))
            for (ul_tid_state *r : st->ac)
                if (r != nullptr && r->tid != nullptr && r->tid->owner != nullptr &&
                    r->tid->owner->sw_peer_id == peer->sw_peer_id)
                    wal_rx_ul_tid_list_unlink(r);
    wal_rx_ul_tid_list_check(peer);
}

// Looks for listed records that still point at one of the peer's uplink TIDs. Run after the
// unlinking, it should find none, and each one found is counted and leaves an error trace.
void wal_rx_ul_tid_list_check(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t no = WAL_TID_NO(t);
        if (no < 25 || no > 28)
            continue;
        for (const wal_rx_ul_trig_pdev &c : g_pdev)
            for (const ul_tid_state *r = c.pdev != nullptr ? c.list_head : nullptr; r != nullptr; r = r->list_next)
                if (r->tid == t) {
                    g_st.list_check_errors++;
                    cmnos_error_trace_record();
                }
    }
}

/* ---- trigger completion ------------------------------------------------------------------ */

bool wal_rx_ul_trig_desc_post(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t tx_time, int32_t cmd_result, uint32_t bw,
                              uint32_t flags)
{
    // Hands a transmitted trigger descriptor from the transmit side to the receive side. A false
    // return means it was not taken over: no context, no record, no ring slot, or a descriptor
    // already posted or pending, which would otherwise be linked into the list twice.
    wal_rx_ul_trig_pdev *c = with_rings(wal_rx_ul_trig_pdev_get(pdev));
    pend_rec *p = pend_of(pdev, d);
    if (c == nullptr || p == nullptr || p->pending || p->posted) {
        g_st.post_refused++;
        return false;
    }
    uint32_t n = 1;
    auto *slot = static_cast<uint8_t *>(ring_if_reserve(c->desc_ring, &n));
    if (slot == nullptr || n == 0) {
        g_st.post_refused++;
        return false;
    }
    // The record is filled before the ring write publishes the descriptor, since the consumer may
    // run right after it. Early marks are left alone, as answers may have come in first.
    p->next = nullptr;
    p->tx_time = tx_time;
    p->cmd_result = (int8_t)cmd_result;
    p->bw = (uint8_t)(bw < WAL_SELFGEN_BWS ? bw : 0u);
    // Only these two flags may come from the caller. The others tell how far the completion has
    // got and are set by the code that observes it.
    p->flags = flags & (UL_TRIG_F_NO_POST | UL_TRIG_F_ABORTED);
    p->posted = 1;
    // A ring entry is four bytes, so the address travels as a 32-bit value and descriptors must
    // lie within that range.
    const uint32_t v = (uint32_t)(uintptr_t)d;
    memcpy(slot, &v, 4);
    (void)ring_if_write(c->desc_ring, 1, 1);
    g_st.posted++;
    return true;
}

// Takes posted descriptors from the ring, appends them to the pending list and then tries to
// complete from its head. The list keeps ring order, which mark_before and the age timer rely on.
void wal_rx_ul_trig_ring_handler(wal_pdev *pdev)
{
    wal_rx_ul_trig_pdev *c = with_rings(wal_rx_ul_trig_pdev_get(pdev));
    if (c == nullptr)
        return;
    uint32_t n = 0;
    while (const void *e = ring_if_get_next(c->desc_ring)) {
        n++;
        uint32_t v;
        memcpy(&v, e, 4);
        auto *d = reinterpret_cast<wal_tx_selfgen_desc *>((uintptr_t)v);
        /* Only a descriptor the transmit path posted, once. */
        pend_rec *p = pend_of(pdev, d);
        // Skipped entries still count in n, so their slots are given back with the rest.
        if (p == nullptr || p->pending || !p->posted)
            continue;
        p->posted = 0;
        /* No second MAC relays this pdev's status: relayed at once.  Its
         * answers may have been reaped already. */
        p->flags |= UL_TRIG_F_STATUS_DONE | UL_TRIG_F_IPC_DONE;
        // Marks kept under another id come from an earlier use of the same descriptor. They are
        // dropped here, not joined.
        if (p->early_id != 0 && p->early_id == d->id)
            p->flags |= p->early_flags;
        p->early_flags = 0;
        p->early_id = 0;
        p->next = nullptr;
        p->pending = 1;
        if (c->pend_tail != nullptr)
            pend_of(pdev, c->pend_tail)->next = d;
        else
            c->pend_head = d;
        c->pend_tail = d;
        c->pend_count++;
    }
    // The slots are given back in one step after the loop, when no entry is read any more.
    if (n != 0)
        ring_if_advance(c->desc_ring, n, 0);
    // Runs even if the ring was empty, so descriptors that have grown too old are also completed
    // here.
    wal_rx_ul_trig_status_process(pdev, nullptr, nullptr);
}

uint32_t wal_rx_ul_trig_ring_sig(void *arg)
{
    (void)arg;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        if (wal_pdev *p = wal_soc_get_pdev(i))
            wal_rx_ul_trig_ring_handler(p);
    return CMNOS_SIG_RES_CONTINUE;
}

// Records progress on a descriptor without completing it. The list moves on only at the next
// wal_rx_ul_trig_status_process.
void wal_rx_ul_trig_mark(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t flags)
{
    pend_rec *p = pend_of(pdev, d);
    if (p == nullptr)
        return;
    const uint32_t f = flags & (UL_TRIG_F_RX_DONE | UL_TRIG_F_STATUS_COPIED | UL_TRIG_F_IPC_DONE | UL_TRIG_F_FDRSSI_RX);
    if (p->pending) {
        p->flags |= f;
        return;
    }
    /* The Trigger's answers came before its transmit completion handed
     * the descriptor over (the answers come a SIFS after the Trigger, the
     * completion after the whole exchange): kept for this use of the
     * descriptor until it is taken. */
    if (d->id == 0)
        return;
    if (p->early_id != d->id) {
        p->early_id = d->id;
        p->early_flags = 0;
    }
    // IPC_DONE is left out because wal_rx_ul_trig_ring_handler sets it for each descriptor it
    // takes.
    p->early_flags |= f & ~UL_TRIG_F_IPC_DONE;
}

uint32_t wal_rx_ul_trig_bw(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const pend_rec *p = pend_of(pdev, d);
    return p != nullptr ? p->bw : 0u;
}

uint32_t wal_rx_ul_trig_flags(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const pend_rec *p = pend_of(pdev, d);
    return p != nullptr ? p->flags : 0u;
}

bool wal_rx_ul_trig_pending(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const pend_rec *p = pend_of(pdev, d);
    return p != nullptr && p->pending != 0;
}

// True from the post until completion, while wal_rx_ul_trig_pending turns true only once the
// descriptor has left the ring.
bool wal_rx_ul_trig_held(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const pend_rec *p = pend_of(pdev, d);
    return p != nullptr && (p->pending != 0 || p->posted != 0);
}

namespace {

// The record and the per-user results are wiped before the free, because once freed the descriptor
// can be handed out again and must not inherit them.
void release(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    if (pend_rec *p = pend_of(pdev, d))
        *p = pend_rec{};
    wal_rx_ul_trig_user_clear(pdev, d);
    g_st.released++;
    wal_tx_selfgen_desc_free(pdev, d, 1);
}

bool on_list(wal_rx_ul_trig_pdev *c, wal_tx_selfgen_desc *d)
{
    for (wal_tx_selfgen_desc *e = c->pend_head; d != nullptr && e != nullptr; e = pend_of(c->pdev, e)->next)
        if (e == d)
            return true;
    return false;
}

// Triggers are answered in order, so news about one descriptor means that older ones without the
// done flag have missed theirs. With A, B and C pending and C reported, A and B get the done and
// missing flags, while C itself is not changed here.
void mark_before(wal_rx_ul_trig_pdev *c, wal_tx_selfgen_desc *d, uint32_t done, uint32_t missing)
{
    if (d == nullptr)
        return;
    /* A descriptor that is not pending lets every entry be marked. */
    const bool listed = on_list(c, d);
    for (wal_tx_selfgen_desc *e = c->pend_head; e != nullptr;) {
        pend_rec *p = pend_of(c->pdev, e);
        if (listed && e == d)
            break;
        if (!(p->flags & done))
            p->flags |= done | missing;
        e = p->next;
    }
}

// Sets the completion timer for the oldest pending descriptor, so that one whose answer never
// comes still leaves the list. On a thread without timers nothing is armed and only the count goes
// up.
void timer_rearm(wal_rx_ul_trig_pdev *c, uint32_t now)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    const bool own = me != nullptr && cmnos_thread_has_timers(me);
    if (!own) {
        if (c->pend_head != nullptr)
            g_st.timer_no_thread++;
        return;
    }
    if (c->compl_timer.next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm(&c->compl_timer);
    if (c->pend_head == nullptr)
        return;
    const uint32_t age = now - pend_of(c->pdev, c->pend_head)->tx_time;
    // The wait is the remaining time in whole milliseconds and at least one. With 2500 us left it
    // is 2 ms, and the next rearm covers the rest. The first test keeps the unsigned subtraction
    // from wrapping when the age is past the limit.
    const uint32_t ms = age > UL_TRIG_MAX_AGE_US - 1u ? 1u : (UL_TRIG_MAX_AGE_US - age) / 1000u;
    cmnos_timer_arm(&c->compl_timer, (uint64_t)(ms != 0 ? ms : 1u) * 1000u, 0);
}

}  // namespace

// Completes pending descriptors strictly from the head. A younger one that is finished waits until
// those ahead of it are done or too old, so reports leave in transmit order.
void wal_rx_ul_trig_status_process(wal_pdev *pdev, wal_tx_selfgen_desc *rx_done, wal_tx_selfgen_desc *relayed)
{
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    if (c == nullptr)
        return;
    mark_before(c, rx_done, UL_TRIG_F_RX_DONE, UL_TRIG_F_NO_RESP);
    mark_before(c, relayed, UL_TRIG_F_IPC_DONE, UL_TRIG_F_NO_STATUS);
    const uint32_t now = (uint32_t)tsf_of(pdev);
    while (c->pend_head != nullptr) {
        wal_tx_selfgen_desc *d = c->pend_head;
        pend_rec *p = pend_of(pdev, d);
        if (!(p->flags & UL_TRIG_F_STATUS_DONE))
            break;
        // Unsigned 32-bit subtraction gives the right age even when the clock has wrapped between
        // the two times.
        const uint32_t age = now - p->tx_time;
        const bool old = age > UL_TRIG_MAX_AGE_US;
        const bool rx = (p->flags & UL_TRIG_F_RX_DONE) != 0, ipc = (p->flags & UL_TRIG_F_IPC_DONE) != 0;
        // A descriptor is normally done when both the receive part and the status relay are in.
        // Command result 4 does not wait for the receive part, and result 7 counts only once
        // aborted or too old.
        bool done = old || (rx && ipc) || (p->cmd_result == 4 && ipc);
        if (p->cmd_result == 7)
            done = (p->flags & UL_TRIG_F_ABORTED) || old;
        if (!done)
            break;
        // A descriptor let through without one of its two parts is marked as lacking it, and the
        // timeout flag tells an aged one from one that ended early.
        if (!rx)
            p->flags |= UL_TRIG_F_NO_RESP | (old ? UL_TRIG_F_TIMED_OUT : 0u);
        if (!ipc)
            p->flags |= UL_TRIG_F_NO_STATUS | (old ? UL_TRIG_F_TIMED_OUT : 0u);
        uint32_t resp = 0;
        for (uint32_t u = 0; u < n_users(d); u++)
            resp += wal_rx_ul_trig_user_resp(pdev, d, u) & 1u;
        if (g_cfg.debug) {
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_DBG,
                     "EARLY_RX_TERM: num_user/resp: [%d/%d], cmd_result/abort: %d/%d \n",
                     d->num_users,
                     resp,
                     (uint32_t)(int32_t)p->cmd_result,
                     (p->flags >> 21) & 1u);
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_DBG,
                     "FDRSSI: rx done %d, ipc done %d, flush out %d.\n",
                     (p->flags >> 1) & 1u,
                     (p->flags >> 3) & 1u,
                     (p->flags >> 11) & 0xFu);
        }
        // Both read the per-user results, so they must run before release, which calls
        // wal_rx_ul_trig_user_clear.
        wal_rx_ul_trig_user_count_stats(pdev, d);
        wal_rx_ul_activity_update(pdev, d);
        c->pend_head = p->next;
        if (c->pend_head == nullptr)
            c->pend_tail = nullptr;
        p->next = nullptr;
        p->pending = 0;
        c->pend_count--;
        g_st.completed++;
        // Copied before the branch below, because release wipes the record and p->flags with it.
        g_st.last_flags = p->flags;
        g_st.last_desc = d;
        // Only basic triggers that finished in time, with result 0 or 4 and no veto from the
        // sender, yield a report. The descriptor then belongs to the report's consumer, which must
        // give it back. All others are freed here.
        if (trig_type(d) == SG_TRIG_BASIC && !old && !(p->flags & UL_TRIG_F_NO_POST) &&
            (p->cmd_result == 0 || p->cmd_result == 4))
            wal_rx_ul_trig_rssi_post(pdev, d);
        else
            release(pdev, d);
    }
    timer_rearm(c, now);
}

void wal_rx_ul_trig_flush_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    if (arg < WAL_SOC_MAX_PDEVS && g_pdev[arg].pdev != nullptr)
        wal_rx_ul_trig_status_process(g_pdev[arg].pdev, nullptr, nullptr);
}

void wal_rx_ul_trig_user_count_stats(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const uint32_t type = trig_type(d);
    if (type == 3 || type > 6 || d->num_users == 0)
        return;
    uint32_t count = 0;
    bool all_ul = type == SG_TRIG_BASIC;
    for (uint32_t u = 0; u < n_users(d); u++) {
        const uint32_t resp = wal_rx_ul_trig_user_resp(pdev, d, u);
        // Bit 0 of the result word says that the user answered and bits 1-9 count its MPDUs, so
        // 0x0B is an answer with 5 MPDUs. An answer without MPDUs does not count as a responder.
        if ((resp & 1u) && ((resp >> 1) & 0x1FFu) != 0)
            count++;
        if (user_tid(d, u) <= 16)
            all_ul = false;
    }
    // The histogram slot is the number of responders less one. Triggers nobody answered are left
    // out.
    if (count >= 1 && count <= 4)
        g_st.user_hist[all_ul ? 0 : 1][trig_eht(d)][count - 1]++;
}

void wal_rx_ul_activity_update(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const uint32_t type = trig_type(d);
    if (type == SG_TRIG_BASIC) {
        // A basic trigger counts only if each of its users is on an uplink TID. The check comes
        // before the updates, so a mixed trigger changes no station, and it keeps the
        // k_ac_of_ul_tid index below within 0-3.
        for (uint32_t u = 0; u < n_users(d); u++) {
            const uint32_t t = user_tid(d, u);
            if (t < 25 || t > 28)
                return;
        }
    } else if (type != SG_TRIG_BSRP) {
        return;
    }
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    const uint32_t now = now_ms();
    for (uint32_t u = 0; u < n_users(d); u++) {
        qcache_peer *q = user_qpeer(d, u);
        peer_ul_state *st = q != nullptr ? wal_rx_ul_state_get(q->peer) : nullptr;
        if (st == nullptr)
            continue;
        const uint32_t resp = wal_rx_ul_trig_user_resp(pdev, d, u);
        const uint32_t mpdus = (resp >> 1) & 0x1FFu;
        if (type == SG_TRIG_BSRP) {
            st->bsrp_sent++;
            if (!(resp & 1u))
                for (ul_tid_state *r : st->ac)
                    if (r != nullptr)
                        r->last_report_ms = now;
        } else {
            st->last_basic_trig_ms = now;
            st->basic_sent++;
            // The low byte of trig_outcome holds two runs, failures in bits 0-3 and successes in
            // bits 4-7. An answer ends one and extends the other. From 0x02, a good answer gives
            // 0x10.
            uint32_t fail = st->trig_outcome & 0xFu, succ = (st->trig_outcome >> 4) & 0xFu;
            if (!(resp & 1u) || mpdus == 0) {
                fail = (fail + 1) & 0xFu;
                succ = 0;
                // Too many failures in a row mean that the known depth and fill rate are stale, so
                // both are dropped and the run starts over.
                if (fail > g_cfg.fail_reset_limit) {
                    wal_rx_ul_smart_trig_reset_all(q->sw_peer_id);
                    rx_reset_ul_qdepth(q->sw_peer_id);
                    fail = 0;
                }
            } else {
                fail = 0;
                if (succ < 15)
                    succ++;
            }
            // The word is read again here because rx_reset_ul_qdepth may just have raised the
            // reset count in bits 8-23, and writing back an older copy would lose that. The
            // failure run is also kept in bits 24-27.
            st->trig_outcome = (st->trig_outcome & 0x00FFFF00u) | fail | succ << 4 | fail << 24;
            // The FAILING flag makes a station enter and leave the pdev's count once for each
            // change, however many triggers fail in between.
            if (fail > g_cfg.fail_count_limit && !(st->flags & UL_STA_F_FAILING)) {
                st->flags = (uint16_t)(st->flags | UL_STA_F_FAILING);
                c->failing_sta++;
            } else if (fail <= g_cfg.fail_count_limit && (st->flags & UL_STA_F_FAILING)) {
                st->flags = (uint16_t)(st->flags & ~UL_STA_F_FAILING);
                if (c->failing_sta != 0)
                    c->failing_sta--;
            }
            static constexpr uint8_t k_ac_of_ul_tid[4] = {
                WAL_RX_UL_AC_BK, WAL_RX_UL_AC_BE, WAL_RX_UL_AC_VI, WAL_RX_UL_AC_VO};
            const uint32_t ac = k_ac_of_ul_tid[user_tid(d, u) - 25];
            ul_tid_state *r = st->ac[ac];
            if (r != nullptr) {
                // Rises with each basic trigger, answered or not, and stops at 255. Above 8 the
                // AC's depth is treated as outdated and reset.
                if (r->stale_count != 0xFF)
                    r->stale_count++;
                if (r->stale_count > 8)
                    wal_rx_ul_ac_qdepth_reset(q->sw_peer_id, ac);
            }
        }
        if (g_cfg.debug)
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_DBG,
                     "ul_trig_activity aid=%u idx=%u fail=%u succ=%u resets=%u basic=%u bsrp=%u resp=%u mpdus=%u",
                     wal_rx_ul_trig_user_aid(pdev, d, u),
                     u,
                     st->trig_outcome & 0xFu,
                     (st->trig_outcome >> 4) & 0xFu,
                     (st->trig_outcome >> 8) & 0xFFFFu,
                     st->basic_sent,
                     st->bsrp_sent,
                     resp & 1u,
                     mpdus);
    }
}

namespace {

/* The report of a completed basic trigger: the descriptor, its completion
 * flags and, per user, what its response carried (the user entry the
 * trigger was built with, the MPDU counts, RSSI and power headroom the
 * receive path kept). */
void report_build(wal_pdev *pdev, wal_tx_selfgen_desc *d, const pend_rec *p, wal_rx_ul_report *r)
{
    memset(r, 0, sizeof(*r));
    r->kind = UL_REPORT_TRIG_RESP;
    r->desc = d;
    r->ppdu_word = d->id & 0xFFFFFFu;
    r->trig_kind = (uint8_t)trig_type(d);
    r->log_byte = d->seq_byte;
    r->flags = p != nullptr ? p->flags : 0u;
    const uint32_t bw = p != nullptr ? p->bw : 0u;
    uint32_t resp = 0;
    for (uint32_t u = 0; u < n_users(d); u++) {
        wal_rx_ul_report_user &ru = r->users[r->num_users++];
        const uint8_t *b = d->user_buf[u];
        if (b != nullptr) {
            memcpy(&ru.word0, b, 4);
            // The user entry has one rate word for each bandwidth after its first word, so
            // bandwidth 2 is read at byte 12.
            memcpy(&ru.rate_word, b + 4 * (1 + bw), 4);
            ru.target_rssi = (int8_t)b[25];
        }
        const uint32_t rs = wal_rx_ul_trig_user_resp(pdev, d, u);
        const uint32_t ok = (rs >> 1) & 0x1FFu;
        const uint32_t uph = wal_rx_ul_trig_user_uph(pdev, d, u);
        resp += rs & 1u;
        ru.airtime_kind = ok != 0 ? UL_REPORT_AIRTIME_COUNTED : 0u;
        ru.mpdu_failed = (uint16_t)(wal_rx_ul_trig_user_fail(pdev, d, u) & 0x1FFu);
        // The low nine bits carry the MPDU count. Bits 10-15 of the power headroom word are added
        // only when its bit 9 is set, and otherwise stay zero.
        ru.tried_word = (uint16_t)(ok | ((uph & (1u << 9)) ? (uph & 0xFC00u) : 0u));
        ru.aid = (uint16_t)wal_rx_ul_trig_user_aid(pdev, d, u);
        /* The user's own power per chain, as the baseband's FDRSSI report
         * gave it, else the RSSI its answer was received with.  Chains
         * without a reading hold the lowest RSSI, which combining never
         * lets raise the user's. */
        memset(ru.chain_rssi, 0x80, sizeof(ru.chain_rssi));
        uint32_t chains = 0;
        // Readings are packed from the first chain, so a zero byte ends them. The received RSSI is
        // used only if there was none at all.
        for (uint32_t k = 0; b != nullptr && k < UL_REPORT_CHAINS && b[k_user_pwr_off + k] != 0; k++)
            ru.chain_rssi[chains++] = (int8_t)b[k_user_pwr_off + k];
        if (chains == 0 && wal_rx_ul_trig_user_rssi(pdev, d, u, ru.chain_rssi) == 0)
            ru.flags |= UL_REPORT_U_RSSI_INVALID;
    }
    r->sta_resp_cnt = (uint8_t)resp;
    // Holds responders less one, and 0 for none as well, so sta_resp_cnt is needed to tell one
    // responder from none.
    r->cnt_idx = (uint16_t)(resp != 0 ? resp - 1u : 0u);
}

}  // namespace

// Counts the users' power readings for triggers with reason 1, then sends the report. On success
// the descriptor stays held for the consumer of the ring.
void wal_rx_ul_trig_rssi_post(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    const pend_rec *p = pend_of(pdev, d);
    const uint32_t bw = p != nullptr ? p->bw : 0u;
    if (trig_reason(d) == 1) {
        for (uint32_t u = 0; u < n_users(d); u++) {
            const uint8_t *b = d->user_buf[u];
            if (b == nullptr || user_qpeer(d, u) == nullptr)
                continue;
            uint32_t w;
            memcpy(&w, b + 4 * (1 + bw), 4);
            const uint32_t nss = (w >> 4) & 7u;
            const uint32_t aid = wal_rx_ul_trig_user_aid(pdev, d, u);
            for (uint32_t s = 0; s < nss && s < 2; s++) {
                // The bin is the distance below -20 dBm: -50 gives 50 - 20 = 30. A reading of -20
                // gives 0 and a stronger one a negative value, and both are skipped.
                const int32_t bin = (-(int32_t)(int8_t)b[k_user_pwr_off + s] - 20) % 64;
                if (bin < 1 || bin > 63)
                    continue;
                g_st.rssi_pos[u][s][bin]++;
                if (aid >= 1 && aid <= 7)
                    g_st.rssi_aid[aid - 1][s][bin]++;
            }
        }
    }
    wal_rx_ul_trig_pdev *c = with_rings(wal_rx_ul_trig_pdev_get(pdev));
    uint32_t n = 1;
    auto *slot = c != nullptr ? static_cast<uint8_t *>(ring_if_reserve(c->rate_pwr_ring, &n)) : nullptr;
    // Without a slot nobody will receive the descriptor, so it is freed here, or it would be lost
    // to the pool.
    if (slot == nullptr || n == 0) {
        g_st.rate_pwr_full++;
        release(pdev, d);
        return;
    }
    wal_rx_ul_report rep;
    report_build(pdev, d, p, &rep);
    memcpy(slot, &rep, sizeof(rep));
    (void)ring_if_write(c->rate_pwr_ring, 1, 1);
    g_st.rate_pwr_posted++;
}

ring_if *wal_rx_ul_rate_pwr_ring(wal_pdev *pdev)
{
    wal_rx_ul_trig_pdev *c = with_rings(wal_rx_ul_trig_pdev_get(pdev));
    return c != nullptr ? c->rate_pwr_ring : nullptr;
}

// The way back for the consumer of a report: it frees the descriptor the report carried, along
// with its record and user results. A null descriptor is ignored.
void wal_rx_ul_trig_release(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    if (d != nullptr)
        release(pdev, d);
}

// Empties the report ring and returns the number of entries taken. The first two words of an entry
// are its kind and the descriptor address, and the address is also noted in a circular history of
// the ring's size.
uint32_t wal_rx_ul_rate_pwr_drain(wal_pdev *pdev)
{
    wal_rx_ul_trig_pdev *c = with_rings(wal_rx_ul_trig_pdev_get(pdev));
    if (c == nullptr)
        return 0;
    uint32_t n = 0;
    while (const void *e = ring_if_get_next(c->rate_pwr_ring)) {
        uint32_t w[2];
        memcpy(w, e, 8);
        auto *d = reinterpret_cast<wal_tx_selfgen_desc *>((uintptr_t)w[1]);
        g_st.rate_pwr_taken[g_st.rate_pwr_taken_n++ % UL_TRIG_RATE_PWR_ENTRIES] = d;
        n++;
        if (w[0] == 1u)
            release(pdev, d);
    }
    // The entries are given up only after the loop has read them all, so the producer cannot
    // overwrite one in use.
    if (n != 0)
        ring_if_advance(c->rate_pwr_ring, n, 0);
    return n;
}

void wal_rx_ul_load_update_tick(wal_pdev *pdev)
{
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    if (c == nullptr)
        return;
    // Divides the timer tick by load_period. The initial period of 1 updates the load on every
    // tick, and a period of 4 on every fourth.
    c->load_tick++;
    if ((int32_t)c->load_tick < (int32_t)c->load_period)
        return;
    c->load_tick = 0;
    for (uint32_t ac = 0; ac < 4; ac++)
        wal_pdev_ul_traffic_load_update(pdev, ac);
}

void wal_rx_ul_load_tick_start(wal_pdev *pdev)
{
    wal_rx_ul_trig_pdev *c = wal_rx_ul_trig_pdev_get(pdev);
    cmnos_thread_blk *me = cmnos_thread_get_current();
    // Only a thread with timers can arm the tick, and a timer already listed is left running, so
    // repeated calls do no harm.
    if (c == nullptr || me == nullptr || !cmnos_thread_has_timers(me) || c->load_timer.next != CMNOS_TIMER_NOT_LISTED)
        return;
    cmnos_timer_arm(&c->load_timer, UL_TRIG_LOAD_TICK_US, 1);
}
