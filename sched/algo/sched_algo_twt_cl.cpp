/*
 * What a run of a TWT queue may send.  When the TWT timer runs the
 * scheduler on slot queue 13 or 14 or on the restricted-TWT queue 15, the
 * queue's full master sort takes its TIDs from the TWT peer list instead
 * of from registered TIDs: only peers whose SP (record 0, or record 1 for
 * runs with bit 0x400) overlaps the queue's slot window are offered, and
 * only the TIDs their SP allows.  Every TWT peer in the window offers its
 * TID 0 queue to the downlink sort, and its TID 28 queue to the uplink
 * sort when it can be triggered, so a station without traffic still gets
 * its SP.
 *
 * The per-TID rules the QoS scheduler applies to TWT traffic live here
 * too: whether a TID may be served now, the eligibility code near SP
 * boundaries, whether the end of the SP may be signalled (EOSP), and how
 * much of a slot window an SP covers.
 *
 * Runs on "WLAN_SCHED0" inside a scheduling round; no lock is taken.
 */
#include <cstring>

#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define TWT_LOG_MOD 8u
#define TWT_LOG_DBG 3u
#define TWT_TXQ_RTWT 15u
#define TWT_SEQ_RANGING 12u
// Bits 10 and 11. The non-priority run hands this to sched_algo_select_tx_mode as the excluded
// set, so modes 10 and 11 drop out of its choice when mode_sel is set.
#define TWT_NONPRIO_MODE_FLAGS 0xC00u
#define TWT_HW_TID_EXCLUDED 29u
// Bits 0 to 15 and bit 23: with alt_frame_count set, the first EOSP test counts software frames on
// those TIDs alone.
#define TWT_ALT_TID_MASK 0x80FFFFu

namespace {

bool dbg() { return g_sched_twt_cfg.dbg_log != 0; }

// Null for a null TID as well as for one without an owner or peer, so callers need a single test.
wal_peer *peer_of(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

uint64_t now_of(const sched_pdev_ctxt *ctx)
{
    return sched_twt_ops_get()->pdev_tsf(ctx != nullptr ? ctx->pdev : nullptr);
}

uint64_t now_of_tid(const wal_tid *tid)
{
    const wal_peer *p = peer_of(tid);
    return sched_twt_ops_get()->pdev_tsf(p != nullptr ? p->pdev : nullptr);
}

// A null result reads as record 0, so the per-TID rules also work for callers that have no result
// at hand.
uint32_t rec_of(const sch_result *res) { return res != nullptr && (res->source & TWT_RUN_SP1) ? 1u : 0u; }

bool is_ul_tid(uint32_t tidno) { return tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST; }

/* The DL TIDs of a UL TID's access category (25 BK, 26 BE, 27 VI, 28 VO). */
uint32_t ul_ac_tids(uint32_t tidno)
{
    // Each mask is a pair of TID bits: 27 gives 0x30, TIDs 4 and 5. The 0 for other numbers makes
    // the AND with an SP's uplink mask fail, so such a TID is not offered.
    switch (tidno) {
    case 25: return 0x06u;
    case 26: return 0x09u;
    case 27: return 0x30u;
    case 28: return 0xC0u;
    default: return 0u;
    }
}

// Puts one TID into the queue's sort and returns what the insert returns. A TID without a QoS
// record, or one whose in_sort bit for this queue is already set, gives 0; that bit is what keeps
// a TID from entering the same sort twice.
uint32_t offer(sched_txq_ctxt *q, const sch_result *res, uint32_t list, wal_tid *tid)
{
    sched_qos_tid *qt = sched_algo_qos_tid_find(q->pdev_ctxt, tid);
    if (qt == nullptr || (qt->in_sort & (1u << q->txq_id)) != 0)
        return 0;
    qt->ul_type = (uint8_t)sched_algo_tid_ul_type(tid);
    return sched_algo_qos_master_sort_insert(q, qt, list, res->pass_start_us);
}

/* Frames queued for the peer: in software over the TIDs of sw_mask, in
 * hardware over every TID but 29. */
void frames_of(wal_peer *peer, uint32_t sw_mask, uint32_t *sw, uint32_t *hw)
{
    *sw = *hw = 0;
    // Both totals restart from 0 on each call, so a second call replaces the first result. With
    // mask 0x80FFFF a frame on TID 28 is missing from the software total but still shows in the
    // hardware one.
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t n = WAL_TID_NO(t);
        if ((sw_mask >> n) & 1u)
            *sw += wal_tid_pending_frames(t, 1);
        if (n != TWT_HW_TID_EXCLUDED)
            *hw += t->hw_count;
    }
}

// Counts the vdev's peers but stops at the limit, so a long list costs no more than limit steps.
// With limit 4, three peers return 1 and four return 0; a limit of 0 returns 0. A peer without a
// vdev counts as below the limit.
uint32_t vdev_peers_below(const wal_peer *peer, uint32_t limit)
{
    const wal_vdev *v = peer->vdev;
    if (v == nullptr)
        return 1;
    uint32_t n = 0;
    for (const wal_peer *p = v->peer_head; p != nullptr && n < limit; p = p->next)
        n++;
    return n < limit ? 1u : 0u;
}

}  // namespace

/* ---- the master sort of a TWT queue ------------------------------------------------------- */

uint32_t twt_construct_cl_super_cycle(sched_txq_ctxt *q, sch_result *res, uint32_t dir)
{
    // Walks the TWT peer list once for one direction (0 downlink, 1 uplink) and returns how many
    // TIDs the sort took. For each peer it tests the SP against the slot, derives the TID masks,
    // offers the matching TIDs, then adds the placeholder if the walk did not.
    if (q == nullptr || res == nullptr || q->pdev_ctxt == nullptr || !twt_sched_txq(q->txq_id))
        return 0;
    const sched_twt_pdev &t = q->pdev_ctxt->twt;
    const sched_twt_cfg &c = g_sched_twt_cfg;
    const uint32_t rec = rec_of(res);
    const uint64_t ws = q->twt.slot.start, we = q->twt.slot.end;
    uint32_t offered = 0;
    for (wal_peer *p = t.head; p != nullptr; p = twt_sched_state_of(p)->next) {
        const peer_twt_state *st = twt_sched_state_of(p);
        const twt_sp_info &r = st->sp[rec];
        // Ending the walk here relies on the list being ordered by start time. A record marked
        // is_later may start past the window without saying anything about the peers behind it, so
        // it is only skipped by the next test. For slot 1000..2000 that test drops 500..1000 and
        // 2000..2500, which merely touch the edges.
        if (r.start_time > we && r.is_later == 0)
            break;
        if (r.start_time >= we || r.end_time <= ws)
            continue;
        const bool restricted = (r.tid_word & TWT_SP_RTWT) != 0;
        uint32_t dl, ul;
        if (restricted) {
            if (q->txq_id != TWT_TXQ_RTWT)
                continue;
            dl = TWT_SP_DL_MASK(r.tid_word);
            ul = TWT_SP_UL_MASK(r.tid_word);
            // In the non-priority run a restricted SP offers the TIDs it does not name: a downlink
            // mask of 0x30 becomes 0xCF, TIDs 0 to 3, 6 and 7. The 0xFF keeps the inversion within
            // the eight data TIDs.
            if (q->twt.nonprio) {
                dl = ~dl & 0xFFu;
                ul = ~ul & 0xFFu;
            }
        } else {
            if (q->txq_id == TWT_TXQ_RTWT)
                continue;
            dl = 0xFFFFFFFFu;
            ul = 0xFFu;
        }
        if (dbg())
            WLAN_LOG(TWT_LOG_MOD,
                     TWT_LOG_DBG,
                     "twt_dbg: twt_construct_cl_super_cycle peer_id=%u dl_tidmask:%d ul_tidmask:%d",
                     p->sw_peer_id,
                     dl,
                     ul);
        bool ul_added = false, ph_added = false;
        for (wal_tid *tid = p->tid_head; tid != nullptr; tid = tid->next) {
            const uint32_t n = WAL_TID_NO(tid);
            if (dir == 1) {
                // One allowed TID of the access category is enough: an uplink mask of 0x10 names
                // only TID 4, yet it admits uplink TID 27, whose pair is 0x30.
                if (!is_ul_tid(n) || !c.ul_trig_enable || (ul & ul_ac_tids(n)) == 0)
                    continue;
                if (dbg())
                    WLAN_LOG(TWT_LOG_MOD,
                             TWT_LOG_DBG,
                             "twt_dbg: twt_construct_cl_super_cycle next_tq->tid_num:%d, ul_tidmask:%x",
                             n,
                             ul);
                if (offer(q, res, 1, tid)) {
                    ul_added = true;
                    offered++;
                }
            } else {
                if (n >= WAL_TID_UL_FIRST || ((dl >> n) & 1u) == 0)
                    continue;
                if (dbg())
                    WLAN_LOG(TWT_LOG_MOD,
                             TWT_LOG_DBG,
                             "twt_dbg: twt_construct_cl_super_cycle next_tq->tid_num:%d, dl_tidmask:%x",
                             n,
                             dl);
                if (offer(q, res, 0, tid)) {
                    offered++;
                    // Remembers that the walk itself placed the placeholder, so the tail below
                    // does not offer it again.
                    ph_added |= tid == st->dl_placeholder;
                }
            }
        }
        // A restricted SP gets no placeholder: its masks alone decide what may be offered, and a
        // placeholder would bypass them.
        if (restricted)
            continue;
        const qcache_peer *qp = _wal_get_qcache_peer(p->sw_peer_id);
        const bool triggerable = qp != nullptr && (qp->type_flags & (QPEER_T_HE | QPEER_T_EHT)) != 0;
        if (dir == 1 && c.ul_trig_enable && triggerable && !ul_added && st->ul_placeholder != nullptr)
            offered += offer(q, res, 1, st->ul_placeholder);
        else if (dir == 0 && !ph_added && st->dl_placeholder != nullptr)
            offered += offer(q, res, 0, st->dl_placeholder);
    }
    return offered;
}

// Second attempt for a run whose first one left both lists empty. While nonprio is 1,
// twt_construct_cl_super_cycle inverts the masks of restricted SPs; the flag must be cleared
// before returning, or the queue's next normal sort would invert them too.
void twt_sched_qos_run_nonprio(sched_txq_ctxt *q, sch_result *res)
{
    if (q == nullptr || res == nullptr || q->pdev_ctxt == nullptr)
        return;
    const sched_twt_cfg &c = g_sched_twt_cfg;
    const uint32_t mac = q->pdev_ctxt->pdev != nullptr ? q->pdev_ctxt->pdev->mac_id : 0u;
    sched_txq_pass *tp = sched_algo_txq_pass(q);
    q->twt.nonprio = 1;
    for (uint32_t dir = 0; dir < SCHED_QOS_LISTS; dir++) {
        // Uplink needs the global trigger switch and this MAC's bit: ul_nonprio_mask 0x2 admits
        // mac_id 1 only. Leaving the loop is enough because uplink is the last direction.
        if (dir == 1 && !(c.ul_trig_enable && ((c.ul_nonprio_mask >> (mac & 7u)) & 1u)))
            break;
        q->twt.dir = (uint8_t)dir;
        if (tp != nullptr)
            tp->dir = (uint8_t)dir;
        /* A fresh sort with the inverted masks. */
        sched_qos_pdev *p = sched_algo_qos_pdev(q->pdev_ctxt);
        if (p != nullptr)
            p->txq[q->txq_id].list[dir].flags |= SCHED_QOS_LIST_FULL;
        // The sort has to come first, since mode selection reads the candidates it recorded. The
        // chosen mode is dropped; the result that matters is the candidate list built in the
        // queue's pass record.
        sched_algo_qos_master_sort(q, res, dir);
        (void)sched_algo_select_tx_mode(q, res, q->twt.mode_sel ? TWT_NONPRIO_MODE_FLAGS : 0u, 0, 1, dir);
    }
    q->twt.nonprio = 0;
}

// Runs after the normal pass and looks only at the lengths of its two lists. One entry in either
// direction ends it; the non-priority run starts only when both are empty. The last log reads the
// counts afresh because that run may have filled the lists.
void twt_sched_algo_qos(sched_txq_ctxt *q, sch_result *res)
{
    const sched_txq_pass *tp = sched_algo_txq_pass(q);
    if (tp == nullptr)
        return;
    const uint32_t dl = tp->cl[SCHED_CL_DL].count, ul = tp->cl[SCHED_CL_UL].count;
    if (dl + ul != 0) {
        if (dbg())
            WLAN_LOG(TWT_LOG_MOD,
                     TWT_LOG_DBG,
                     "twt_dbg: Prio tids scheduled for: txqid=%d, DL CL num_entries: %d UL CL num_entries: %d",
                     q->txq_id,
                     dl,
                     ul);
        return;
    }
    twt_sched_qos_run_nonprio(q, res);
    if (dbg())
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg: Tried to schedule non prio tids for: txqid=%d, DL CL num_entries: %d UL CL num_entries: %d",
                 q->txq_id,
                 tp->cl[SCHED_CL_DL].count,
                 tp->cl[SCHED_CL_UL].count);
}

// Drops the peer's containers from every TWT queue, whichever of them it was sorted on, so that no
// TWT sort goes on holding them. A peer without a pdev or scheduler context is left alone.
void twt_sched_cl_purge_peer(wal_peer *peer)
{
    sched_pdev_ctxt *ctx = peer != nullptr && peer->pdev != nullptr ? sched_pdev_ctxt_get(peer->pdev) : nullptr;
    if (ctx == nullptr)
        return;
    for (uint32_t id = SCHED_TXQ_TWT_FIRST; id <= SCHED_TXQ_TWT_LAST; id++)
        sched_algo_qos_peer_containers_purge(&ctx->txq[id], peer);
}

/* ---- the per-TID rules --------------------------------------------------------------------- */

uint32_t twt_sched_tid_in_sp(wal_tid *tid, const sch_result *res)
{
    wal_peer *peer = peer_of(tid);
    if (peer == nullptr || (peer->twt_flags & WAL_PEER_TWT_REGISTERED) == 0)
        return 0;
    const peer_twt_state *st = twt_sched_state_of(peer);
    if (st == nullptr)
        return 0;
    const twt_sp_info &r = st->sp[rec_of(res)];
    // Only the end is tested, so a TID whose SP has not begun passes here;
    // twt_sched_eligibility_adjust deals with the time ahead of the SP. An end equal to the
    // current time still counts as inside.
    if (r.end_time < now_of_tid(tid))
        return 0;
    return st->sp_mode != TWT_SP_MODE_HELD && st->sp_mode != TWT_SP_MODE_MARK ? 1u : 0u;
}

void twt_sched_eligibility_adjust(sched_txq_ctxt *q, wal_tid *tid, uint32_t *code, const sch_result *res)
{
    if (q == nullptr || code == nullptr)
        return;
    // Only these four codes are open to change. Any other code leaves as it came, so a refusal
    // made earlier is not turned into a permission.
    if (*code != 15 && *code != 16 && *code != 18 && *code != 37)
        return;
    const wal_peer *peer = peer_of(tid);
    const peer_twt_state *st = peer != nullptr ? twt_sched_state_of(peer) : nullptr;
    if (st == nullptr)
        return;
    const twt_sp_info &r = st->sp[rec_of(res)];
    const uint64_t now = now_of(q->pdev_ctxt);
    const uint64_t lead = g_sched_twt_cfg.timer_period_us;
    // The start is compared with now before the subtraction because the values are unsigned and
    // would wrap for an SP already begun. With a period of 1000 and now at 5000, a start at 6200
    // is refused, one at 5800 goes on, and an end at 4999 is refused.
    if ((r.start_time > now && r.start_time - now > lead) || r.end_time < now) {
        *code = SCHED_TID_NOT_NOW;
        return;
    }
    if (r.start_time >= now) {
        /* Ahead of its SP the TID goes out only into a MAC that holds the
         * peer's PPDUs until the SP begins: sent now, they would reach a
         * station still asleep and be lost. */
        if (r.start_time != now && wal_peer_twt_mac_holds(peer) == 0) {
            *code = SCHED_TID_NOT_NOW;
            return;
        }
        // An SP that starts inside the slot, after its beginning, forces code 15. If it starts
        // exactly now, or no later than the slot does, the incoming code stands.
        if (r.start_time > q->twt.slot.start && r.start_time != now)
            *code = 15;
        return;
    }
    // The SP is under way here. With a slot end of 9000, an SP ending at 9000 keeps its code and
    // one ending at 8000 gets code 15; uplink TIDs keep theirs in both cases.
    if (r.end_time >= q->twt.slot.end || is_ul_tid(WAL_TID_NO(tid)))
        return;
    *code = 15;
}

uint32_t check_eosp_eligibility(wal_tid *tid, const sch_result *res)
{
    if (tid == nullptr || (tid->flags & WAL_TID_F_TWT) == 0)
        return 0;
    wal_peer *peer = peer_of(tid);
    const peer_twt_state *st = peer != nullptr ? twt_sched_state_of(peer) : nullptr;
    if (st == nullptr)
        return 0;
    const sched_twt_cfg &c = g_sched_twt_cfg;
    const twt_sp_info &r = st->sp[rec_of(res)];
    const uint64_t now = now_of_tid(tid);
    // Both spans stop at 0 instead of wrapping. Before the SP starts elapsed is 0, after it ends
    // remaining is 0, and neither can exceed its unsigned minimum, so the verdict stays 0 outside
    // the SP.
    const uint64_t elapsed = now > r.start_time ? now - r.start_time : 0u;
    const uint64_t remaining = r.end_time > now ? r.end_time - now : 0u;
    const uint32_t last = wal_peer_get_tsf_delta(peer, nullptr, WAL_PEER_ACT_ANY, 0);
    // The subtraction is done in 32 bits and survives a counter wrap: last at 0xFFFFFF00 and now
    // at 0x100 give 0x200, or 512 us.
    const uint32_t inactivity = (uint32_t)now - last;
    uint32_t verdict = 0, sw = 0, hw = 0;
    if (elapsed > c.eosp_min_elapsed_us && remaining > c.eosp_min_left_us) {
        if (inactivity > c.eosp_inactive_us) {
            frames_of(peer, c.alt_frame_count ? TWT_ALT_TID_MASK : 0xFFFFFFFFu, &sw, &hw);
            if (sw == 0 && hw == 0)
                verdict = 1;
        }
        // A second way to a positive verdict, judged by its own inactivity limit. It asks for both
        // status bits and a vdev with few peers, and counts software frames on all TIDs, whatever
        // alt_frame_count says.
        if ((st->status & (TWT_PS_REFRESHED | TWT_PS_STATUS1)) == (TWT_PS_REFRESHED | TWT_PS_STATUS1) &&
            inactivity > c.eosp_short_inact_us && vdev_peers_below(peer, c.eosp_peer_limit)) {
            frames_of(peer, 0xFFFFFFFFu, &sw, &hw);
            if (sw == 0 && hw == 0)
                verdict = 1;
        }
    }
    // These vetoes come last so that they override both positive paths.
    if ((r.is_trigger_sp == 1 && r.sp_counter > c.eosp_sp_counter_max) || st->refresh_cnt > c.eosp_refresh_max)
        verdict = 0;
    if (g_sched_twt_cfg.dbg_log) {
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_DBG,
                 "twt_dbg_eosp: check_eosp_eligibility:tid_num=%u, inactivity_time_us=%u, last_activity_ts=%u, "
                 "frms_swq=%u, frms_hwq=%u, elapsed_time=%u, remaining_time=%u",
                 WAL_TID_NO(tid),
                 inactivity,
                 last,
                 sw,
                 hw,
                 (uint32_t)elapsed,
                 (uint32_t)remaining);
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_DBG, "is_eosp_eligible=%u\n", verdict);
    }
    return verdict;
}

void twt_sched_eosp_update(wal_tid *tid, const sch_result *res)
{
    wal_peer *peer = peer_of(tid);
    peer_twt_state *st = peer != nullptr ? twt_sched_state_of(peer) : nullptr;
    if (st == nullptr || tid != st->dl_placeholder || st->sp_mode == TWT_SP_MODE_HELD ||
        st->sp_mode == TWT_SP_MODE_MARK)
        return;
    // Cleared before the check so that a negative verdict leaves no old EOSP mark behind. The
    // atomic operations change this one bit and keep concurrent changes to the other flags. Modes
    // HELD and MARK returned above, so they are not overwritten here.
    __atomic_fetch_and(&tid->flags, ~WAL_TID_F_EOSP, __ATOMIC_SEQ_CST);
    if (check_eosp_eligibility(tid, res)) {
        st->sp_mode = TWT_SP_MODE_EOSP;
        __atomic_fetch_or(&tid->flags, WAL_TID_F_EOSP, __ATOMIC_SEQ_CST);
    } else {
        st->sp_mode = TWT_SP_MODE_NONE;
    }
}

uint32_t twt_sched_sp_window_overlap(sched_txq_ctxt *q, wal_peer *peer, uint32_t flags)
{
    if (q == nullptr || peer == nullptr || twt_sched_state_of(peer) == nullptr)
        return 0;
    /* Ranging SPs are not kept by this image. */
    if (q->twt.seq_kind == TWT_SEQ_RANGING)
        return 0;
    // The result is 1 when the SP covers the whole slot, 2 for a part and 0 for none. For slot
    // 1000..2000, an SP of 900..2000 gives 1, 1500..2500 gives 2 and 2000..2500 gives 0.
    const twt_sp_info &r = twt_sched_state_of(peer)->sp[(flags & TWT_RUN_SP1) ? 1 : 0];
    const uint64_t ws = q->twt.slot.start, we = q->twt.slot.end;
    if (r.start_time <= ws && r.end_time >= we)
        return 1;
    if (r.start_time >= we || r.end_time <= ws)
        return 0;
    // A record whose start and end are both 1500 passes the edge tests for slot 1000..2000, but it
    // has no length and must give 0.
    return r.end_time > r.start_time ? 2u : 0u;
}

uint32_t twt_sched_cmd_window(const sched_txq_ctxt *q, const sch_result *res, uint64_t *start, uint64_t *end)
{
    if (q == nullptr || res == nullptr || !twt_sched_txq(q->txq_id))
        return 0;
    const wal_tid *tid = res->user_tidq[0];
    wal_peer *peer = peer_of(tid);
    if (peer == nullptr)
        return 0;
    uint64_t s = 0, e = 0;
    const tbr_peer_state *tb = tbr_peer_state_of(peer);
    const peer_twt_state *st = twt_sched_state_of(peer);
    // When the result's first TID is the management TID of the peer's TBR state, the window comes
    // from that state and not from the TWT records.
    if (tb != nullptr && tb->mgmt_tid == tid) {
        s = tb->sp_start;
        e = tb->sp_end;
    } else if (st != nullptr) {
        s = st->sp[rec_of(res)].start_time;
        e = st->sp[rec_of(res)].end_time;
    }
    if (e <= s)
        return 0;
    const twt_slot_info &w = q->twt.slot;
    // Clips the SP to the slot: 800..1500 in slot 1000..2000 becomes 1000..1500. An unset slot,
    // whose end is not after its start, clips nothing. The outputs are written only when 1 is
    // returned, so callers must test the result first.
    if (w.end > w.start) {
        s = s > w.start ? s : w.start;
        e = e < w.end ? e : w.end;
        if (e <= s)
            return 0;
    }
    *start = s;
    *end = e;
    return 1;
}

uint32_t twt_sched_dl_allowed(const sched_txq_ctxt *q, const wal_tid *tid)
{
    // A TID without a peer, or whose peer is not registered for TWT, is allowed on any queue. A
    // registered peer gets 0 on TWT queues, and elsewhere gets 0 while the first TWT queue runs
    // the QoS policy.
    const wal_peer *peer = peer_of(tid);
    if (peer == nullptr || (peer->twt_flags & WAL_PEER_TWT_REGISTERED) == 0)
        return 1;
    if (twt_sched_txq(q->txq_id))
        return 0;
    const sched_pdev_ctxt *ctx = q->pdev_ctxt;
    return ctx != nullptr && ctx->txq[SCHED_TXQ_TWT_FIRST].sched_policy == SCHED_POLICY_QOS ? 0u : 1u;
}
