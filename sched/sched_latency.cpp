/*
 * The host's latency and service-class configuration (0x47001 per vdev,
 * 0x47002 per peer) and the latency metric of the master sort.  See
 * sched_latency.h.
 *
 * Everything in a command comes from the host: the parser pads each TLV
 * to its definition's size, so no element field is read past its TLV;
 * a pdev id that names no pdev, a vdev id without a row table and TID
 * numbers above 7 are refused and counted, and the rest of the command is
 * applied.
 */
#include "sched/sched_latency.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "types/wmi_ids.h"
#include "wal/wal_ast.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

// Applies the host's latency commands and scores TIDs from the result. The vdev command fills
// default rows that new TID queues copy through sched_algo_tid_latency_params_set, while the peer
// command writes straight into per-TID records of a fixed pool in the pdev's QoS record. A peer's
// own setting wins over a vdev row, and the latency-set flag of the record decides that. The
// metric functions look the same records up again, and they also change them: they roll the drain
// average, store the uplink rate and mark late TIDs.
#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

// Strides of the two element arrays in bytes. The last word read lies at offset 24 of a vdev
// element and 32 of a peer element, so each read ends exactly at the stride.
constexpr uint32_t k_vdev_elem = 28, k_peer_elem = 36;
/* Flags word of an element. */
constexpr uint32_t k_f_tid_mask = 0xFFu, k_f_ac_shift = 8, k_f_dl = 1u << 10, k_f_ul = 1u << 11;
// The burst mode is a two-bit field at bits 12 and 13. Only the value 2 subtracts; the other three
// add.
constexpr uint32_t k_f_burst_mode_shift = 12, k_f_ul_a = 1u << 18, k_f_ul_b = 1u << 19, k_f_ul_trig = 1u << 20;
constexpr uint32_t k_burst_subtract = 2;
/* The uplink TID of each AC (BE, BK, VI, VO). */
constexpr uint8_t k_ul_tid_of_ac[4] = {26, 25, 27, 28};
/* Trigger-capability bits that allow uplink triggering. */
constexpr uint8_t k_trig_caps = 0x6u;

bool ul_tidno(uint32_t n) { return n >= WAL_TID_UL_FIRST && n <= WAL_TID_UL_LAST; }

// The latency state lives inside the pdev's QoS record, so it exists only when that record does.
// Callers take null as "nothing to configure or score".
sched_lat_pdev *lat_of(sched_pdev_ctxt *ctx)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(ctx);
    return p != nullptr ? &p->lat : nullptr;
}

// Bounds a vdev interval: 3 becomes 10 and 250000 becomes 100000. A zero would become 10 too,
// which is why vdev_cfg drops zero intervals before calling it.
uint32_t clamp_si(uint32_t si)
{
    return si < SCHED_LAT_SI_MIN ? SCHED_LAT_SI_MIN : si > SCHED_LAT_SI_MAX ? SCHED_LAT_SI_MAX : si;
}

/* ---- 0x47001 ---------------------------------------------------------------------------------- */

void vdev_cfg(const wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view fx = wmi_tlv_view_of(&tlvs[0]);
    const uint32_t vdev_id = wmi_tlv_view_word(fx, 8);
    wal_pdev *pdev = wal_soc_get_pdev(0);
    sched_lat_pdev *l = lat_of(sched_pdev_ctxt_get(pdev));
    if (l == nullptr)
        return;
    if (vdev_id >= SCHED_LAT_VDEVS || wal_vdev_get(pdev, vdev_id) == nullptr) {
        l->err.invalid_vdev++;
        return;
    }
    sched_lat_vdev &v = l->vdev[vdev_id];
    const uint32_t n = tlvs[1].value != nullptr ? tlvs[1].count : 0u;
    const uint8_t *arr = static_cast<const uint8_t *>(tlvs[1].value);
    // A refused element is skipped on its own, so the valid ones before and after it still take
    // effect.
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + i * k_vdev_elem;
        const uint32_t si = wmi_le32_get(e + 4), burst = wmi_le32_get(e + 8), flags = wmi_le32_get(e + 24);
        const uint32_t tid = flags & k_f_tid_mask, ac = (flags >> k_f_ac_shift) & 3u;
        // The TID number is checked before it indexes the row tables. The AC needs no check, as
        // its two-bit mask keeps it within 0 to 3.
        if (tid >= SCHED_LAT_TIDS) {
            l->err.invalid_tid++;
            continue;
        }
        // A zero interval leaves the row as it was, so an earlier row cannot be cleared this way.
        if (si == 0)
            continue;
        // One element may set both directions: the downlink row is kept by TID number, the uplink
        // row by AC.
        if (flags & k_f_dl) {
            v.tid_ac[tid] = (uint8_t)ac;
            v.tid[tid] = {clamp_si(si), burst};
        }
        if (flags & k_f_ul)
            v.ul[ac] = {clamp_si(si), burst};
        l->vdev_set[vdev_id] = 1;
    }
}

/* ---- 0x47002 ---------------------------------------------------------------------------------- */

void tid_apply(sched_pdev_ctxt *ctx, wal_peer *peer, uint32_t tidno, const uint8_t *e)
{
    sched_lat_pdev *l = lat_of(ctx);
    const uint32_t flags = wmi_le32_get(e + 32);
    uint32_t si = wmi_le32_get(e + 12);
    const uint32_t change = wmi_le32_get(e + 16), delay = wmi_le32_get(e + 20), min_tput = wmi_le32_get(e + 28);
    const bool trig = (flags & k_f_ul_trig) != 0, ul = ul_tidno(tidno);
    // Takes a record when the TID has none yet, so the configuration can come before the queue.
    sched_lat_tid *t = sched_lat_tid_rec(ctx, peer->sw_peer_id, tidno, true);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "LATENCY_CFG: peerid: %d tid_num: %d latency_tid_info: %d latency_info->service_interval: %d "
             "burst_size_diff: %d burst_size_sum: %d ",
             peer->sw_peer_id,
             tidno,
             flags,
             si,
             change,
             t != nullptr ? t->burst : 0u);
    if (t == nullptr) {
        l->err.no_rec++;
        return;
    }
    uint32_t burst = t->burst;
    if (ul) {
        // The two uplink bits are replaced by an atomic clear and an atomic set, which leave the
        // other bits of the shared flags byte alone.
        __atomic_fetch_and(&t->flags, (uint8_t) ~(SCHED_LAT_F_UL_A | SCHED_LAT_F_UL_B), __ATOMIC_SEQ_CST);
        __atomic_fetch_or(
            &t->flags,
            (uint8_t)(((flags & k_f_ul_a) ? SCHED_LAT_F_UL_A : 0u) | ((flags & k_f_ul_b) ? SCHED_LAT_F_UL_B : 0u)),
            __ATOMIC_SEQ_CST);
    }
    bool cleared = false;
    // Without the trigger flag, a zero interval means "remove": the set flag goes and the burst
    // falls to 0, whatever change the element carries. Another interval is raised to at least 10,
    // so 4 becomes 10 and marks ull_present, while 40 stays as it is.
    if (!trig) {
        if (si == 0) {
            __atomic_fetch_and(&t->flags, (uint8_t)~SCHED_LAT_F_SET, __ATOMIC_SEQ_CST);
            burst = 0;
            cleared = true;
        } else {
            si = si > SCHED_LAT_SI_MIN ? si : SCHED_LAT_SI_MIN;
            if (si <= SCHED_LAT_SI_MIN)
                l->ull_present = 1;
        }
    }
    if (!cleared) {
        // Subtraction stops at 0 instead of wrapping: from a stored 3000, a change of 1000 leaves
        // 2000 and a change of 4000 leaves 0.
        if (change != 0) {
            if (((flags >> k_f_burst_mode_shift) & 3u) == k_burst_subtract)
                burst = burst > change ? burst - change : 0u;
            else
                burst += change;
        }
        if (si != 0 || min_tput != 0)
            __atomic_fetch_or(&t->flags, (uint8_t)SCHED_LAT_F_SET, __ATOMIC_SEQ_CST);
        else
            si = 0;
    }
    t->si = si;
    t->burst = burst;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "LATENCY_CFG: peer_id: %d, tid_num: %d, state->service_interval: %d, state->burst_size: %d lat_set: %u",
             peer->sw_peer_id,
             tidno,
             si,
             burst,
             (t->flags & SCHED_LAT_F_SET) ? 1u : 0u);
    if (ul) {
        // Both values are kept in 16 bits and saturate, so 70000 is stored as 65535 rather than
        // losing its high bits. The threshold is taken from the saturated value: a minimum of 1000
        // gives 750.
        t->min_tput = (uint16_t)(min_tput > 0xFFFFu ? 0xFFFFu : min_tput);
        t->delay_bound = (uint16_t)(delay > 0xFFFFu ? 0xFFFFu : delay);
        __atomic_store_n(&t->tput_thresh, (uint32_t)((float)t->min_tput * 0.75f), __ATOMIC_SEQ_CST);
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "LATENCY_CFG: peer_id: %d, tid_num: %d, min_tput: 0x%x delay_bound: %d",
                 peer->sw_peer_id,
                 tidno,
                 t->min_tput,
                 t->delay_bound);
    }
    // The index is one-based, since 0 marks a TID without one, and a TID keeps the index it first
    // got. Rows are handed out in turn and wrap after the tenth. Peer 5 with TID 6 packs as
    // 0x06005000.
    if (!trig && t->idx == 0) {
        t->idx = (uint8_t)(l->idx_next + 1u);
        l->idx[l->idx_next].packed = ((uint32_t)(peer->sw_peer_id & 0xFFFu) << 12) | (tidno << 24);
        l->idx_next = (l->idx_next + 1u) % SCHED_LAT_IDX_ROWS;
    }
    if (!trig || !ul)
        return;
    const uint32_t ac = (flags >> k_f_ac_shift) & 3u, id = peer->sw_peer_id < 1088u ? peer->sw_peer_id : 0u;
    // Nothing asked for switches uplink triggering of the AC off. The burst tested is the total
    // after the change was applied, so an element whose own fields are zero does not reach this
    // while a burst is still stored.
    if (min_tput == 0 && burst == 0 && si == 0 && delay == 0) {
        l->ul_mask[id] &= (uint8_t) ~(1u << ac);
        l->deter_si[id] = 0;
        /* The receive path's deterministic trigger of the AC goes too. */
        (void)wal_rx_ul_deter_cfg(peer, ac, 0, 0);
        return;
    }
    // The deterministic interval goes with a minimum throughput; without one the earlier interval
    // stays.
    if (min_tput != 0)
        l->deter_si[id] = si;
    l->ul_mask[id] |= (uint8_t)(1u << ac);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "LATENCY_CFG: peer_id: %d, tid_num: %d, min_tput: 0x%x resetting deterministic basic trigger params",
             peer->sw_peer_id,
             tidno,
             t->min_tput);
    __atomic_fetch_and(&t->flags, (uint8_t)~SCHED_LAT_F_DETER_MASK, __ATOMIC_SEQ_CST);
    /* The receive path's record of the AC takes the interval and the
     * minimum throughput its deterministic basic trigger follows, with
     * that trigger's state started again. */
    if (wal_rx_ul_deter_cfg(peer, ac, si, min_tput) == nullptr)
        l->err.no_rec++;
    /* The uplink TID's queue (allocated when the station has none yet)
     * tells the scheduler its new parameters. */
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    // A failed allocation is only counted. The record and the trigger mask written above stay in
    // place, though no message goes out.
    if (tid == nullptr && ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0) != WAL_TID_ALLOC_OK)
        tid = nullptr;
    if (tid == nullptr) {
        l->err.no_tid++;
        return;
    }
    const sched_trigger_msg m = {(uint16_t)peer->sw_peer_id, (uint8_t)tidno, 0, tid, 0};
    sched_algo_send_trigger(tid, &m);
}

// Finds the pdev and then, for each element, the peer by its MAC, and passes the element to
// tid_apply once per direction. An element that fails a check is counted under its reason and the
// loop goes on.
void peer_cfg(const wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view fx = wmi_tlv_view_of(&tlvs[0]);
    const uint32_t pdev_id = wmi_tlv_view_word(fx, 4);
    // The host numbers pdevs from 1, so 0 names none and 1 is the first.
    wal_pdev *pdev = pdev_id != 0 ? wal_soc_get_pdev(pdev_id - 1u) : nullptr;
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    sched_lat_pdev *l = lat_of(ctx);
    if (l == nullptr) {
        cmnos_error_trace_record();
        // Without a latency record of the named pdev there is nowhere to count, so the error goes
        // to the first pdev's record.
        if (sched_lat_pdev *l0 = lat_of(sched_pdev_ctxt_get(wal_soc_get_pdev(0))))
            l0->err.invalid_pdev++;
        return;
    }
    const uint32_t n = tlvs[1].value != nullptr ? tlvs[1].count : 0u;
    const uint8_t *arr = static_cast<const uint8_t *>(tlvs[1].value);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + i * k_peer_elem;
        const uint32_t lo = wmi_le32_get(e + 4), hi = wmi_le32_get(e + 8), flags = wmi_le32_get(e + 32);
        // The MAC comes as two little-endian words: 0x04030201 and 0x0605 give the bytes 1, 2, 3,
        // 4, 5, 6.
        const uint8_t mac[6] = {
            (uint8_t)lo, (uint8_t)(lo >> 8), (uint8_t)(lo >> 16), (uint8_t)(lo >> 24), (uint8_t)hi, (uint8_t)(hi >> 8)};
        wal_peer *peer = nullptr;
        uint32_t ast_flags = 0;
        wal_ast_lookup_mac(pdev, mac, &peer, &ast_flags);
        if (peer == nullptr) {
            l->err.no_peer++;
            continue;
        }
        if (!(flags & (k_f_dl | k_f_ul))) {
            l->err.no_dir++;
            continue;
        }
        const uint32_t tidno = flags & k_f_tid_mask, ac = (flags >> k_f_ac_shift) & 3u;
        // Only downlink uses the element's TID number. Uplink derives its TID from the AC, so AC 2
        // becomes TID 27.
        if ((flags & k_f_dl) && tidno >= SCHED_LAT_TIDS) {
            l->err.invalid_tid++;
            continue;
        }
        if (flags & k_f_ul) {
            const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
            // A peer without a cached record counts as having no trigger capability, so its uplink
            // setting is ignored.
            const uint8_t cap = q != nullptr ? q->data[WAL_PEER_DATA_TRIG_CAP_OFF] : 0u;
            if (!(cap & k_trig_caps)) {
                l->err.ul_ignored++;
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "SAWF_DBG: Ignoring UL trigger set for peer %u ac %u tid %u",
                         peer->sw_peer_id,
                         ac,
                         (uint32_t)k_ul_tid_of_ac[ac]);
                continue;
            }
            tid_apply(ctx, peer, k_ul_tid_of_ac[ac], e);
        }
        if (flags & k_f_dl)
            tid_apply(ctx, peer, tidno, e);
    }
}

}  // namespace

// Finds a record by peer and TID number with a linear scan. The whole pool is searched before a
// free record is taken, because a match can lie behind a free slot; stopping at the first gap
// would create a second record for the same TID.
sched_lat_tid *sched_lat_tid_rec(sched_pdev_ctxt *ctx, uint32_t sw_peer_id, uint32_t tidno, bool make)
{
    sched_lat_pdev *l = lat_of(ctx);
    if (l == nullptr)
        return nullptr;
    sched_lat_tid *free_rec = nullptr;
    for (sched_lat_tid &t : l->rec) {
        if (!(t.flags & SCHED_LAT_F_IN_USE)) {
            if (free_rec == nullptr)
                free_rec = &t;
            continue;
        }
        if (t.sw_peer_id == sw_peer_id && t.tidno == tidno)
            return &t;
    }
    if (!make || free_rec == nullptr)
        return nullptr;
    // Zeroing first drops any earlier state, so a new record starts with no index, burst or set
    // flag.
    memset(free_rec, 0, sizeof(*free_rec));
    free_rec->sw_peer_id = (uint16_t)sw_peer_id;
    free_rec->tidno = (uint8_t)tidno;
    free_rec->flags = SCHED_LAT_F_IN_USE;
    return free_rec;
}

// Gives a TID its vdev's default row. A record that took a row carries the set flag as well, so a
// later call keeps the first row even if the vdev's rows have changed since.
void sched_algo_tid_latency_params_set(sched_pdev_ctxt *ctx, uint32_t vdev_id, uint32_t sw_peer_id, uint32_t tidno)
{
    sched_lat_pdev *l = lat_of(ctx);
    if (l == nullptr || vdev_id >= SCHED_LAT_VDEVS || !l->vdev_set[vdev_id])
        return;
    const sched_lat_vdev &v = l->vdev[vdev_id];
    // The row starts at zero and stays so for TID numbers with no row. The zero interval then ends
    // the call before a pool record is used up.
    sched_lat_row row{};
    if (ul_tidno(tidno)) {
        for (uint32_t ac = 0; ac < 4; ac++)
            if (k_ul_tid_of_ac[ac] == tidno)
                row = v.ul[ac];
    } else if (tidno < SCHED_LAT_TIDS) {
        row = v.tid[tidno];
    }
    if (row.si == 0)
        return;
    sched_lat_tid *t = sched_lat_tid_rec(ctx, sw_peer_id, tidno, false);
    if (t != nullptr && (t->flags & SCHED_LAT_F_SET))
        return; /* the peer's own configuration stands */
    t = t != nullptr ? t : sched_lat_tid_rec(ctx, sw_peer_id, tidno, true);
    if (t == nullptr) {
        l->err.no_rec++;
        return;
    }
    t->si = row.si;
    t->burst = row.burst;
    __atomic_fetch_or(&t->flags, (uint8_t)SCHED_LAT_F_SET, __ATOMIC_SEQ_CST);
}

// Scores how overdue a TID is; 1000 stands for one full service interval without service. Calling
// it for a downlink TID may also close the drain period, so it is more than a read.
float sched_algo_tid_latency_metric(sched_pdev_ctxt *ctx, const sched_qos_tid *qt, uint64_t now_us)
{
    if (qt == nullptr || qt->tid == nullptr)
        return 0.0f;
    const uint32_t tidno = WAL_TID_NO(qt->tid);
    sched_lat_tid *t = sched_lat_tid_rec(ctx, qt->sw_peer_id, tidno, false);
    /* Service intervals are in ms; the metric floor is 5 ms. */
    if (t == nullptr || !(t->flags & SCHED_LAT_F_SET) || t->si < 5u)
        return 0.0f;
    // Taken modulo 2^32, so the difference stays right when the microsecond count wraps between
    // the two times.
    const uint32_t elapsed_us = (uint32_t)now_us - qt->served_us;
    if (ul_tidno(tidno)) {
        // With an interval of 20 ms, 8000 µs give 400, which counts as 0, and 15000 µs give 750.
        // Nothing is reported before half the interval has passed.
        const float m = (float)elapsed_us * 1000.0f / ((float)t->si * 1000.0f);
        return m < 500.0f ? 0.0f : m;
    }
    if (tidno > 15u && tidno != 23u)
        return 0.0f;
    const uint32_t elapsed_ms = elapsed_us / 1000u;
    if (elapsed_ms == 0)
        return 0.0f;
    const uint32_t now_ms = (uint32_t)(now_us / 1000u);
    // Once per service interval the drained bytes enter the average with a weight of one quarter
    // and start again from 0. An average of 800 and 1600 drained bytes give (4800 + 3200) / 8 =
    // 1000.
    if (now_ms - t->upd_ms >= t->si) {
        t->upd_ms = now_ms;
        sched_lat_pdev *l = lat_of(ctx);
        if (t->idx != 0 && t->idx <= SCHED_LAT_IDX_ROWS) {
            sched_lat_idx_row &row = l->idx[t->idx - 1u];
            row.drain_avg = (row.drain_avg * 6u + t->drained * 2u) >> 3;
        }
        __atomic_store_n(&t->drained, 0u, __ATOMIC_SEQ_CST);
    }
    // The score adds a time part and a burst part. At 15 ms of a 20 ms interval the first is 750;
    // a burst of 3000 with 6000 bytes drained adds 500, in all 1250. The divisor is at least 1, so
    // a period with nothing drained gives the largest burst part.
    const float tm = (float)((uint64_t)elapsed_ms * 1000u / t->si);
    const float d = (float)t->burst * 1000.0f / (float)(t->drained > 1u ? t->drained : 1u);
    if (tm < 500.0f && d <= 500.0f)
        return 0.0f;
    return tm + d;
}

// Compares an uplink TID's rate with its minimum. For example, 125000 bytes in 1000000 µs are 1000
// kbps, and a minimum of 2000 gives a ratio of 2. A rate of 0 gives 0, not an infinite ratio.
float sched_algo_ul_min_tput_ratio(sched_pdev_ctxt *ctx, const sched_qos_tid *qt, uint32_t queued,
                                   uint64_t win_start_us, uint64_t now_us)
{
    if (qt == nullptr || qt->tid == nullptr || !ul_tidno(WAL_TID_NO(qt->tid)))
        return 0.0f;
    sched_lat_pdev *l = lat_of(ctx);
    sched_lat_tid *t = l != nullptr ? sched_lat_tid_rec(ctx, qt->sw_peer_id, WAL_TID_NO(qt->tid), false) : nullptr;
    if (t == nullptr)
        return 0.0f;
    // An empty or backward window counts as 1 µs, which keeps the division defined. The 64-bit
    // product and the cap below keep a short window from overflowing the rate.
    const uint64_t span = now_us > win_start_us ? now_us - win_start_us : 1u;
    const uint64_t rate64 = (uint64_t)queued * 8000u / span;
    const uint32_t rate = rate64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)rate64;
    float ratio = 0.0f;
    if (rate != 0 && rate < t->min_tput) {
        ratio = (float)t->min_tput / (float)rate;
        // Matches only armed and not yet late. Setting the late bit ends the match, so one arming
        // adds to served_acc and ul_late once.
        if ((__atomic_load_n(&t->sawf_state, __ATOMIC_SEQ_CST) & SCHED_LAT_SAWF_MASK) == SCHED_LAT_SAWF_ARMED) {
            t->served_acc += t->si != 0 ? t->si : 1000u;
            __atomic_fetch_or(&t->sawf_state, (uint16_t)SCHED_LAT_SAWF_LATE, __ATOMIC_SEQ_CST);
            l->ul_late++;
        }
    }
    t->ul_rate = rate;
    return ratio >= l->ul_ratio_floor ? ratio : 0.0f;
}

// Serves both table entries and tells them apart by command id; other ids of the group are
// ignored.
void sched_latency_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    if (tlvs == nullptr || (cmd_id & ~0xFFFu) != 0x47000u)
        return;
    if (cmd_id == WMI_VDEV_LATENCY_CONFIG_CMDID)
        vdev_cfg(tlvs);
    else if (cmd_id == WMI_PEER_LATENCY_CONFIG_CMDID)
        peer_cfg(tlvs);
}

#define E(id)                                                                                                          \
    {                                                                                                                  \
        sched_latency_wmi_cmd_handler, (id), 0, 0                                                                      \
    }
static const wmi_dispatch_entry k_lat_entries[] = {
    E(WMI_VDEV_LATENCY_CONFIG_CMDID),
    E(WMI_PEER_LATENCY_CONFIG_CMDID),
};
#undef E

static wmi_dispatch_tbl g_lat_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_lat_entries / sizeof k_lat_entries[0],
    k_lat_entries,
    WMI_EXEC_MODE_INLINE,
};

void sched_latency_wmi_register(void) { wmi_register_dispatch_table(&g_lat_tbl); }

const wmi_dispatch_tbl *sched_latency_wmi_tbl_get(void) { return &g_lat_tbl; }
