/*
 * The TWT adaptor: what the rest of the system learns of the TWT
 * sessions.
 *
 * ap_twt_txpz_arbiter runs after every change that can move a peer's
 * service periods (a session made, changed, paused or freed, an SP begun
 * or ended, a broadcast schedule joined, left or moved).  It folds the
 * peer's individual sessions and the broadcast schedules it belongs to
 * into one in-SP state; at each change of that state it releases or
 * pauses the peer's transmit queues (wal_peer_twt_pause_set), marks its
 * queue-cache entry in or out of its SP (wal_peer_twt_sp_set), tells its
 * AP power-save machine unless the scheduler integrates TWT itself, and
 * sends the vdev's SP notification to the host (message 104 kind 5).  It
 * also keeps the peer's registration with the scheduler's TWT policy
 * (kinds 2 and 3) while integration is in force.
 *
 * The scheduler asks ap_twt_window_query how long a peer's current
 * window lasts; the window of up to eight SP-bearing agreements is
 * computed from their start and end points (ap_twt_sp_window).
 *
 * Everything runs on the pdev's scheduler thread.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/util/sm.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmac_pm.h"

/* Peers above which the scheduler integrates TWT whatever the mode. */
#define TWT_SCHED_INTEG_PEERS 1024u
/* The SP notification names a start this far ahead of it. */
#define TWT_NOTIF_LEAD_US 2000u
/* A first-window window ends at an SP that starts this long after it. */
#define TWT_WIN_FIRST_GAP_US 2048u
/* A trigger frame needs this much of the window left. */
#define TWT_WIN_TRIGGER_US 2048u
#define TWT_FC_ACTION 0xD0u
#define TWT_FC_TRIGGER 0x24u
#define TWT_UL_TRIGGERS_MAX 3u
#define TWT_UL_EVT_A 0x40u
#define TWT_UL_EVT_B 0x40000000u
#define TWT_UL_EVT_C 0x80u
#define TWT_UL_EVT_MASK (TWT_UL_EVT_A | TWT_UL_EVT_B | TWT_UL_EVT_C)
/* The window query's type in the WAL's event-handler table. */
#define TWT_WIN_HANDLER_TYPE 7u

static uint32_t g_ul_guard_us;

void ap_twt_ul_guard_set(uint32_t us) { g_ul_guard_us = us; }

/* ---- host messages ------------------------------------------------------------------ */

static void msg_peer(uint32_t kind, const twt_peer *tp)
{
    twt_ap_msg_peer m = {};
    m.kind = kind;
    m.vdev_id = tp->tvdev->vdev != nullptr ? (uint8_t)tp->tvdev->vdev->vdev_id : 0;
    m.peer_id = tp->peer_id;
    memcpy(m.mac, tp->mac, 6);
    twt_ap_ops_get()->host_msg(&m, sizeof(m));
}

/* The vdev's SP start and stop notification (kind 5). */
static void ap_twt_xgap_sp_start_stop_notif(twt_ap_vdev *tv)
{
    uint64_t earliest = ~0ull;
    uint32_t inside = 0, sessions = 0;
    for (const twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        for (const twt_ap_twt_session_t *s = p->sess_head; s != nullptr; s = s->peer_next) {
            sessions++;
            if (s->next_sp_start < earliest)
                earliest = s->next_sp_start;
            if (s->state_flags & TWT_SESS_SF_IN_SP)
                inside = 1;
        }
    twt_ap_msg_sp m = {};
    m.kind = TWT_AP_MSG_SP;
    m.vdev_id = tv->vdev != nullptr ? tv->vdev->vdev_id : 0u;
    m.inside_sp = inside;
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_INFO,
             "ap_twt_xgap_sp_start_stop_notif cmd_rsp = 0x%x, msg_size = %d, inside_sp = %d",
             TWT_AP_MSG_SP,
             (uint32_t)sizeof(m),
             inside);
    if (sessions != 0 && !inside) {
        const uint64_t now = twt_ap_vdev_tsf(tv->vdev);
        const uint64_t d = (earliest > now ? earliest : now) - now;
        m.next_sp_us = (uint32_t)(d > TWT_NOTIF_LEAD_US ? earliest - TWT_NOTIF_LEAD_US : earliest);
    }
    twt_ap_ops_get()->host_msg(&m, sizeof(m));
}

/* ---- scheduler integration ---------------------------------------------------------- */

uint32_t ap_twt_sched_integration(uint32_t ctrl_flags, uint32_t qualifying_peers)
{
    if (ctrl_flags & TWT_AP_CF_SCHED_OFF)
        return 0;
    return qualifying_peers > TWT_SCHED_INTEG_PEERS || (ctrl_flags & TWT_AP_CF_SCHED_ON) != 0 ? 1u : 0u;
}

static bool integrated(const twt_ap_pdev *tpd) { return (tpd->ctrl_flags & TWT_AP_CF_SCHED_REG) != 0; }

static uint32_t qualifying_peers(const twt_ap_pdev *tpd)
{
    uint32_t n = 0;
    for (const twt_ap_vdev *tv = tpd->vdev_head; tv != nullptr; tv = tv->next)
        for (const twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
            if (p->flags & TWT_PEER_F_SCHED_QUAL)
                n++;
    return n;
}

static bool qualifies(const twt_peer *tp)
{
    if (tp->flags & TWT_PEER_F_ALL_SUSPENDED)
        return false;
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next)
        if ((s->state_flags & TWT_SESS_SF_PAUSED) == 0)
            return true;
    for (const twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head; bs != nullptr; bs = bs->vdev_next)
        if (ap_btwt_is_member(tp, bs->btwt_id) && (bs->state_flags & TWT_BS_F_PAUSED) == 0)
            return true;
    return false;
}

static void reg_update(twt_peer *tp)
{
    const bool q = qualifies(tp);
    tp->flags = (uint16_t)((tp->flags & ~TWT_PEER_F_SCHED_QUAL) | (q ? TWT_PEER_F_SCHED_QUAL : 0u));
    if (!integrated(tp->tvdev->tpdev))
        return;
    const bool reg = (tp->flags & TWT_PEER_F_SCHED_REG) != 0;
    if (q && !reg) {
        twt_peer_register(tp->peer);
        msg_peer(TWT_AP_MSG_SCHED_ADD, tp);
        tp->flags |= TWT_PEER_F_SCHED_REG;
    } else if (!q && reg) {
        twt_peer_unregister(tp->peer);
        msg_peer(TWT_AP_MSG_SCHED_DEL, tp);
        tp->flags &= (uint16_t)~TWT_PEER_F_SCHED_REG;
    }
}

static void ps_post(twt_peer *tp, uint32_t event, uint32_t word)
{
    uint8_t d[AP_PS_EVT_DATA_BYTES] = {};
    memcpy(d, &word, sizeof(word));
    ap_ps_peer_sm_post(tp->peer, event, sizeof(d), d);
}

/* Announced-SP state of a peer: any session in SP that is announced. */
struct sp_summary {
    bool in_sp, trigger, announced, early;
};

static sp_summary summarise(const twt_peer *tp)
{
    sp_summary r = {};
    if (tp->flags & TWT_PEER_F_ALL_SUSPENDED)
        return r;
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next) {
        const bool in = (s->state_flags & TWT_SESS_SF_IN_SP) != 0;
        r.in_sp |= in;
        r.trigger |= (s->agreement_flags & TWT_SESS_AF_TRIGGER) != 0;
        r.announced |= in && (s->agreement_flags & TWT_SESS_AF_UNANNOUNCED) == 0;
        r.early |= (s->state_flags & TWT_SESS_SF_EARLY_END) != 0;
    }
    for (const twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head; bs != nullptr; bs = bs->vdev_next) {
        if (!ap_btwt_is_member(tp, bs->btwt_id))
            continue;
        const bool in = (bs->state_flags & TWT_BS_F_IN_SP) != 0;
        r.in_sp |= in;
        r.trigger |= (bs->cur.flags & TWT_BP_F_TRIGGER) != 0;
        r.announced |= in && (bs->cur.flags & TWT_BP_F_UNANNOUNCED) == 0;
    }
    return r;
}

static void integration_apply(twt_ap_pdev *tpd)
{
    const bool was = integrated(tpd);
    const bool now = ap_twt_sched_integration(tpd->ctrl_flags, qualifying_peers(tpd)) != 0;
    if (was == now)
        return;
    tpd->ctrl_flags = (uint8_t)((tpd->ctrl_flags & ~TWT_AP_CF_SCHED_REG) | (now ? TWT_AP_CF_SCHED_REG : 0u));
    for (twt_ap_vdev *tv = tpd->vdev_head; tv != nullptr; tv = tv->next)
        for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next) {
            const bool in = (p->flags & TWT_PEER_F_IN_SP) != 0;
            if (now) {
                if (in)
                    ps_post(p, AP_PS_EVT_TWT_SP_END, summarise(p).early ? 1u : 0u);
                reg_update(p);
            } else {
                if (p->flags & TWT_PEER_F_SCHED_REG) {
                    twt_peer_unregister(p->peer);
                    msg_peer(TWT_AP_MSG_SCHED_DEL, p);
                }
                p->flags &= (uint16_t) ~(TWT_PEER_F_SCHED_REG | TWT_PEER_F_SCHED_QUAL);
                if (in)
                    ps_post(p, AP_PS_EVT_TWT_SP_START, summarise(p).announced ? 1u : 0u);
            }
        }
}

void ap_twt_sched_mode_set(twt_ap_pdev *tpd, uint32_t mode)
{
    if (tpd == nullptr)
        return;
    uint8_t f = (uint8_t)(tpd->ctrl_flags & ~(TWT_AP_CF_SCHED_ON | TWT_AP_CF_SCHED_OFF));
    if (mode == 1)
        f |= TWT_AP_CF_SCHED_ON;
    else if (mode == 2)
        f |= TWT_AP_CF_SCHED_OFF;
    tpd->ctrl_flags = f;
    integration_apply(tpd);
}

/* ---- the arbiter -------------------------------------------------------------------- */

static bool has_sessions(const twt_peer *tp) { return tp->sess_head != nullptr || tp->btwt_member_bitmap != 0; }

/* The peer's queue-cache entry shows TWT enabled exactly while the peer
 * has a session: the scheduler asks for its window only then. */
static void twt_enable_mark(twt_peer *tp, bool on)
{
    qcache_peer *q = tp->peer != nullptr ? _wal_get_qcache_peer(tp->peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    if (on)
        __atomic_fetch_or(&q->twt_word, QPEER_TWT_ENABLED, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&q->twt_word, ~QPEER_TWT_ENABLED, __ATOMIC_SEQ_CST);
}

/* The transmit path's question about a frame of the peer, through the
 * WAL's event-handler table. */
static uint64_t window_time_cb(wal_vdev *vdev, wal_peer *peer, uint8_t frame_kind)
{
    return ap_twt_window_query(vdev, peer, frame_kind);
}

/* The peer's uplink frames, as its event callbacks deliver them. */
static void ul_frame_evt(wal_peer *peer, wal_peer_event *evt)
{
    if (evt != nullptr)
        ap_twt_ul_frame_cb(peer, evt->event);
}

/* The window query and the uplink-frame callback are registered exactly
 * while the peer has a session. */
static void window_cb_register(twt_peer *tp, bool on)
{
    wal_vdev *vdev = tp->tvdev->vdev;
    if (!on) {
        (void)wal_event_handler_unregister(TWT_WIN_HANDLER_TYPE, vdev, tp->peer);
        if (tp->peer != nullptr)
            (void)wal_peer_unregister_event(tp->peer, vdev, ul_frame_evt);
        return;
    }
    if (wal_event_handler_register(TWT_WIN_HANDLER_TYPE, window_time_cb, vdev, tp->peer, WAL_EVENT_FRAME_ANY) < 0)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT window query not registered", tp->peer_id);
    if (tp->peer != nullptr && wal_peer_register_event(tp->peer, vdev, ul_frame_evt, TWT_UL_EVT_MASK) != 0)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT uplink-frame callback not registered", tp->peer_id);
}

void ap_twt_txpz_arbiter(twt_peer *tp)
{
    if (tp == nullptr || tp->tvdev == nullptr || tp->tvdev->tpdev == nullptr)
        return;
    twt_ap_vdev *tv = tp->tvdev;
    twt_ap_pdev *tpd = tv->tpdev;
    twt_ap_sched_rec *rec = twt_ap_sched_rec_mut();
    rec->notify++;
    rec->last_peer = tp->peer_id;
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "ap_twt_txpz_arbiter peer_twt_flags = 0x%x", tp->flags);
    const sp_summary r = summarise(tp);
    if (!r.announced)
        tp->announ_ul_frame_trigger_count = 0;
    const bool had = (tp->flags & TWT_PEER_F_HAS_SESSION) != 0, has = has_sessions(tp);
    const bool was = (tp->flags & TWT_PEER_F_IN_SP) != 0;
    uint16_t f = (uint16_t)(tp->flags & ~(TWT_PEER_F_IN_SP | TWT_PEER_F_TRIGGER | TWT_PEER_F_HAS_SESSION));
    if (r.in_sp)
        f |= TWT_PEER_F_IN_SP;
    if (r.trigger)
        f |= TWT_PEER_F_TRIGGER;
    if (has)
        f |= TWT_PEER_F_HAS_SESSION;
    tp->flags = f;
    if (had != has) {
        twt_enable_mark(tp, has);
        window_cb_register(tp, has);
    }
    wal_pdev *pdev = tpd->pdev;
    if (r.in_sp && !was) {
        if (wal_wmac_pm_vdev_is_awake(tv->vdev))
            wal_peer_twt_pause_set(tp->peer, 1);
        wal_peer_twt_sp_set(pdev, tp->peer, 0);
        if (!integrated(tpd))
            ps_post(tp, AP_PS_EVT_TWT_SP_START, r.announced ? 1u : 0u);
        rec->sp_start++;
    } else if (!r.in_sp && was) {
        wal_peer_twt_sp_set(pdev, tp->peer, 1);
        wal_peer_twt_pause_set(tp->peer, 0);
        if (!integrated(tpd))
            ps_post(tp, AP_PS_EVT_TWT_SP_END, r.early ? 1u : 0u);
        rec->sp_end++;
    }
    /* A peer without agreements is never held for TWT. */
    if (!has)
        wal_peer_twt_pause_set(tp->peer, 1);
    if (r.in_sp != was)
        ap_twt_xgap_sp_start_stop_notif(tv);
    reg_update(tp);
    integration_apply(tpd);
}

void ap_twt_txpz_arbiter_vdev(twt_ap_vdev *tv)
{
    if (tv == nullptr)
        return;
    for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        ap_twt_txpz_arbiter(p);
}

void ap_twt_peer_sched_unregister(twt_peer *tp)
{
    if ((tp->flags & TWT_PEER_F_SCHED_REG) == 0)
        return;
    twt_peer_unregister(tp->peer);
    msg_peer(TWT_AP_MSG_SCHED_DEL, tp);
    tp->flags &= (uint16_t)~TWT_PEER_F_SCHED_REG;
}

void ap_twt_peer_leaves(twt_peer *tp)
{
    if (tp->flags & TWT_PEER_F_IN_SP)
        wal_peer_twt_sp_set(tp->tvdev->tpdev->pdev, tp->peer, 1);
    wal_peer_twt_pause_set(tp->peer, 1);
    if (tp->flags & TWT_PEER_F_HAS_SESSION) {
        twt_enable_mark(tp, false);
        window_cb_register(tp, false);
    }
    if (tp->flags & TWT_PEER_F_SCHED_REG) {
        twt_peer_unregister(tp->peer);
        msg_peer(TWT_AP_MSG_SCHED_DEL, tp);
    }
    tp->flags &= (uint16_t) ~(TWT_PEER_F_IN_SP | TWT_PEER_F_HAS_SESSION | TWT_PEER_F_SCHED_REG | TWT_PEER_F_SCHED_QUAL);
}

/* ---- the window --------------------------------------------------------------------- */

namespace {

struct time_point {
    uint64_t tsf;
    uint32_t is_start;
};

uint64_t gcd64(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

/* The common period of the entries' intervals; 0 when one has none or
 * the product does not fit. */
uint64_t common_period(const twt_ap_sp_ent *e, uint32_t n)
{
    uint64_t l = 1;
    for (uint32_t i = 0; i < n; i++) {
        if (e[i].intvl == 0)
            return 0;
        const uint64_t g = gcd64(l, e[i].intvl);
        const uint64_t m = l / g;
        if (m > ~0ull / e[i].intvl)
            return 0;
        l = m * e[i].intvl;
    }
    return l;
}

bool add_point(time_point *pts, uint32_t *cnt, uint64_t tsf, uint32_t is_start)
{
    if (*cnt >= TWT_WIN_POINTS) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "TWT_ADD_TIME_POINT: tsf_cnt(%u) >= arr_len", *cnt);
        return false;
    }
    pts[(*cnt)++] = time_point{tsf, is_start};
    return true;
}

/* One walk: 1 and *end when a window was found. */
uint32_t walk(twt_ap_sp_ent *ents, uint32_t n, uint64_t tsf, uint32_t mode, uint64_t *start, uint64_t *end)
{
    time_point pts[TWT_WIN_POINTS];
    uint32_t cnt = 0, inside = 0;
    for (uint32_t i = 0; i < n; i++) {
        twt_ap_sp_ent &e = ents[i];
        if (tsf >= e.start + e.dura) {
            /* An SP without a next one is over for good. */
            if (e.intvl == 0)
                continue;
            e.start += ((tsf - e.start - e.dura) / e.intvl + 1) * e.intvl;
        }
        if (e.start > tsf) {
            if (!add_point(pts, &cnt, e.start, 1)) {
                WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "TWT_ADD_TIME_POINT: tsf_cnt(%u) >= arr_len", cnt);
                continue;
            }
        } else {
            inside++;
        }
        (void)add_point(pts, &cnt, e.start + e.dura, 0);
    }
    if (cnt == 0)
        return 0;
    /* At equal times the first window closes before the next opens; the
     * union lets them join. */
    const uint32_t first_at_tie = mode == TWT_WIN_FIRST ? 0u : 1u;
    for (uint32_t i = 0; i + 1 < cnt; i++)
        for (uint32_t j = 0; j + 1 < cnt - i; j++) {
            const bool swap =
                pts[j].tsf > pts[j + 1].tsf || (pts[j].tsf == pts[j + 1].tsf && pts[j].is_start != first_at_tie &&
                                                pts[j + 1].is_start == first_at_tie);
            if (swap) {
                const time_point t = pts[j];
                pts[j] = pts[j + 1];
                pts[j + 1] = t;
            }
        }
    const uint64_t ws = inside != 0 ? tsf : pts[0].tsf;
    const uint64_t period = common_period(ents, n);
    uint32_t nest = inside;
    for (uint32_t i = 0; i < cnt; i++) {
        const time_point &p = pts[i];
        if (period != 0 && p.tsf >= ws + period) {
            *start = ws;
            *end = p.tsf;
            return 1;
        }
        if (p.is_start) {
            if (mode == TWT_WIN_FIRST && p.tsf > ws + TWT_WIN_FIRST_GAP_US) {
                *start = ws;
                *end = p.tsf;
                return 1;
            }
            nest++;
            continue;
        }
        if (nest == 0) {
            cmnos_error_trace_record();
            continue;
        }
        if (--nest == 0) {
            *start = ws;
            *end = p.tsf;
            return 1;
        }
    }
    return 0;
}

}  // namespace

uint32_t ap_twt_sp_window(twt_ap_sp_ent *ents, uint32_t n, uint64_t tsf, uint32_t mode, uint64_t *start, uint64_t *end)
{
    if (ents == nullptr || n == 0 || start == nullptr || end == nullptr)
        return 0;
    if (n > MAX_TWT_SESSION_PER_STA) {
        cmnos_error_trace_record();
        n = MAX_TWT_SESSION_PER_STA;
    }
    uint64_t s, e;
    if (walk(ents, n, tsf, mode, &s, &e) == 0)
        return 0;
    if (mode == TWT_WIN_UNION)
        for (uint32_t k = 0; k < TWT_WIN_POINTS; k++) {
            twt_ap_sp_ent copy[MAX_TWT_SESSION_PER_STA];
            memcpy(copy, ents, n * sizeof(copy[0]));
            /* An SP in force at the end carries the window on. */
            bool in_force = false;
            for (uint32_t i = 0; i < n; i++) {
                twt_ap_sp_ent &c = copy[i];
                if (c.intvl != 0 && e >= c.start + c.dura)
                    c.start += ((e - c.start - c.dura) / c.intvl + 1) * c.intvl;
                in_force |= c.start <= e && e < c.start + c.dura;
            }
            uint64_t s2, e2;
            if (!in_force || walk(copy, n, e, mode, &s2, &e2) == 0 || e2 <= e)
                break;
            e = e2;
        }
    *start = s;
    *end = e;
    return 1;
}

uint64_t ap_twt_window_left(uint64_t end, uint64_t tsf, uint32_t fc)
{
    if (fc == TWT_FC_ACTION || tsf > end)
        return TWT_WIN_UNLIMITED;
    if (fc == TWT_FC_TRIGGER)
        return end - tsf > TWT_WIN_TRIGGER_US ? end - tsf - TWT_WIN_TRIGGER_US : 0;
    return end - tsf;
}

/* The peer's SP-bearing agreements that are not paused, at most eight;
 * *trig_first: the earliest is trigger-enabled; *first_mode: some is
 * announced or trigger-enabled. */
static uint32_t collect(const twt_peer *tp, twt_ap_sp_ent *ents, bool *trig_first, bool *first_mode)
{
    uint32_t n = 0;
    uint64_t earliest = ~0ull;
    bool more = false;
    *trig_first = false;
    *first_mode = false;
    auto add = [&](uint64_t start, uint32_t dura, uint32_t intvl, bool trig, bool unann) {
        if (n >= MAX_TWT_SESSION_PER_STA) {
            more = true;
            return;
        }
        ents[n++] = twt_ap_sp_ent{start, dura, intvl};
        if (start < earliest) {
            earliest = start;
            *trig_first = trig;
        }
        *first_mode |= trig || !unann;
    };
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next)
        if ((s->state_flags & TWT_SESS_SF_PAUSED) == 0 && sm_hdr_cur(s->sm_hdr) != TWT_SM_PAUSED)
            add(s->next_sp_start,
                s->wake_dura_us,
                s->wake_intvl_us,
                (s->agreement_flags & TWT_SESS_AF_TRIGGER) != 0,
                (s->agreement_flags & TWT_SESS_AF_UNANNOUNCED) != 0);
    for (const twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head; bs != nullptr; bs = bs->vdev_next)
        if (ap_btwt_is_member(tp, bs->btwt_id) && (bs->state_flags & TWT_BS_F_PAUSED) == 0)
            add(bs->cur.target_wake_time,
                bs->cur.wake_dura_us,
                bs->cur.wake_intvl_us,
                (bs->cur.flags & TWT_BP_F_TRIGGER) != 0,
                (bs->cur.flags & TWT_BP_F_UNANNOUNCED) != 0);
    /* More agreements than the window takes: the first eight are used. */
    if (more)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: more than %d TWT agreements", tp->peer_id, MAX_TWT_SESSION_PER_STA);
    return n;
}

uint64_t ap_twt_window_query(wal_vdev *vdev, wal_peer *peer, uint32_t fc)
{
    if (peer == nullptr)
        return TWT_WIN_UNLIMITED;
    twt_peer *tp = twt_ap_peer_of(peer);
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (tp == nullptr || q == nullptr || tp->tvdev == nullptr)
        return TWT_WIN_UNLIMITED;
    const uint64_t tsf = twt_ap_vdev_tsf(vdev);
    if (tsf == 0 || (fc & 0xFFu) == TWT_FC_ACTION || (q->twt_word & QPEER_TWT_ENABLED) == 0)
        return TWT_WIN_UNLIMITED;
    twt_ap_sp_ent ents[MAX_TWT_SESSION_PER_STA];
    bool trig_first, first_mode;
    /* The transmit path may ask from another thread: the session lists
     * are read under the MAC's mutex. */
    twt_ap_pdev *tpd = tp->tvdev->tpdev;
    kora_mutex_lock(&tpd->lock);
    const uint32_t n = collect(tp, ents, &trig_first, &first_mode);
    kora_mutex_unlock(&tpd->lock);
    uint64_t start, end;
    if (n == 0 || ap_twt_sp_window(ents, n, tsf, first_mode ? TWT_WIN_FIRST : TWT_WIN_UNION, &start, &end) == 0)
        return TWT_WIN_UNLIMITED;
    if (trig_first && end > g_ul_guard_us && end - g_ul_guard_us > start)
        end -= g_ul_guard_us;
    if (end <= start)
        cmnos_error_trace_record();
    return ap_twt_window_left(end, tsf, fc & 0xFFu);
}

/* ---- SP description ----------------------------------------------------------------- */

uint32_t ap_twt_sp_desc(twt_peer *tp, twt_ap_sp_desc *d, uint64_t start, uint64_t end, const twt_ap_twt_session_t *s,
                        const twt_ap_btwt_session_t *bs)
{
    if (tp == nullptr || d == nullptr || tp->peer == nullptr || _wal_get_qcache_peer(tp->peer->sw_peer_id) == nullptr)
        return 1;
    if (end <= start)
        cmnos_error_trace_record();
    memset(d, 0, sizeof(*d));
    d->start = start;
    d->end = end;
    bool trig, unann;
    if (bs != nullptr) {
        d->flags |= TWT_SPD_F_BCAST;
        if (bs->cur.recommendation == TWT_B_RECOMMEND_RTWT)
            d->flags |= TWT_SPD_F_RTWT;
        d->dl_tids = tp->rtwt_dl_tids[bs->btwt_id & (TWT_BTWT_IDS - 1)];
        d->ul_tids = tp->rtwt_ul_tids[bs->btwt_id & (TWT_BTWT_IDS - 1)];
        trig = (bs->cur.flags & TWT_BP_F_TRIGGER) != 0;
        unann = (bs->cur.flags & TWT_BP_F_UNANNOUNCED) != 0;
    } else if (s != nullptr) {
        trig = (s->agreement_flags & TWT_SESS_AF_TRIGGER) != 0;
        unann = (s->agreement_flags & TWT_SESS_AF_UNANNOUNCED) != 0;
    } else {
        return 1;
    }
    if (trig) {
        d->flags |= TWT_SPD_F_TRIGGER;
        const qcache_peer *q = _wal_get_qcache_peer(tp->peer->sw_peer_id);
        const uint64_t ul = (uint64_t)q->twt_last_ul_tsf[1] << 32 | q->twt_last_ul_tsf[0];
        if (ul < start || ul > end)
            d->flags |= TWT_SPD_F_NO_UL;
    }
    if (!unann)
        d->flags |= TWT_SPD_F_ANNOUNCED;
    return 0;
}

/* ---- sessions for the scheduler's SP tracking ---------------------------------------- */

static uint32_t g_sess_dropped;

uint32_t ap_twt_sessions_dropped(void) { return g_sess_dropped; }

uint32_t ap_twt_peer_sessions(const twt_peer *tp, twt_ap_sess_ent *ents, uint32_t max, uint32_t *uniform,
                              uint32_t *dropped)
{
    uint32_t n = 0, over = 0;
    *uniform = 1;
    auto add = [&](const twt_ap_sess_ent &e) {
        if (n >= max) {
            over++;
            return;
        }
        ents[n++] = e;
    };
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next) {
        if (s->state_flags & TWT_SESS_SF_PAUSED)
            continue;
        if (s->wake_intvl_us == 0)
            *uniform = 0;
        add(twt_ap_sess_ent{s->next_sp_start, s->wake_dura_us, s->wake_intvl_us, s, nullptr});
    }
    if (tp->tvdev != nullptr)
        for (const twt_ap_btwt_session_t *bs = tp->tvdev->btwt_head; bs != nullptr; bs = bs->vdev_next) {
            if ((bs->state_flags & TWT_BS_F_PAUSED) || !ap_btwt_is_member(tp, bs->btwt_id))
                continue;
            if (bs->cur.wake_intvl_us == 0)
                *uniform = 0;
            add(twt_ap_sess_ent{bs->cur.target_wake_time, bs->cur.wake_dura_us, bs->cur.wake_intvl_us, nullptr, bs});
        }
    /* A station may join more sessions than the scheduler's records hold:
     * the first ones (individual sessions first) are used. */
    if (over != 0) {
        cmnos_error_trace_record();
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "%d: %d TWT sessions beyond %d left out of SP tracking",
                 tp->peer_id,
                 over,
                 max);
        g_sess_dropped += over;
    }
    if (dropped != nullptr)
        *dropped = over;
    return n;
}

int32_t ap_twt_sp_search(const twt_ap_sess_ent *ents, uint32_t n, uint64_t after, uint32_t starting, uint64_t *start,
                         uint64_t *end)
{
    int32_t best = -1;
    uint64_t bs = 0, be = 0;
    for (uint32_t i = 0; i < n; i++) {
        const twt_ap_sess_ent &e = ents[i];
        uint64_t s = e.next_sp;
        /* The SP to look at ends after after (starting: begins at or after
         * it); earlier ones move on by whole intervals, and without an
         * interval the session is over for good. */
        const uint64_t lim = starting ? after : (after >= e.dura ? after - e.dura + 1u : 0u);
        if (s < lim) {
            if (e.intvl == 0)
                continue;
            const uint64_t k = (lim - s + e.intvl - 1u) / e.intvl;
            if (k > (~0ull - s) / e.intvl)
                continue;
            s += k * e.intvl;
        }
        if (s > ~0ull - e.dura)
            continue;
        if (best < 0 || s < bs) {
            best = (int32_t)i;
            bs = s;
            be = s + e.dura;
        }
    }
    if (best >= 0) {
        *start = bs;
        *end = be;
    }
    return best;
}

uint32_t ap_twt_peer_next_sps(wal_peer *peer, twt_ap_sp_desc *d)
{
    twt_peer *tp = peer != nullptr ? twt_ap_peer_of(peer) : nullptr;
    if (tp == nullptr || tp->tvdev == nullptr || _wal_get_qcache_peer(peer->sw_peer_id) == nullptr)
        return 0;
    twt_ap_sess_ent ents[MAX_TWT_SESSION_PER_STA];
    uint32_t uniform = 1;
    const uint32_t n = ap_twt_peer_sessions(tp, ents, MAX_TWT_SESSION_PER_STA, &uniform, nullptr);
    if (n == 0)
        return 0;
    memset(d, 0, 2 * sizeof(*d));
    const uint64_t tsf = twt_ap_vdev_tsf(tp->tvdev->vdev);
    uint64_t s, e;
    int32_t i = ap_twt_sp_search(ents, n, tsf, 0, &s, &e);
    if (i < 0)
        return 1;
    (void)ap_twt_sp_desc(tp, &d[0], s, e, ents[i].s, ents[i].bs);
    i = ap_twt_sp_search(ents, n, e, 1, &s, &e);
    if (i >= 0)
        (void)ap_twt_sp_desc(tp, &d[1], s, e, ents[i].s, ents[i].bs);
    return 1;
}

/* ---- uplink frames ------------------------------------------------------------------ */

void ap_twt_ul_frame_cb(wal_peer *peer, uint32_t event)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    twt_peer *tp = q != nullptr ? twt_ap_peer_of(peer) : nullptr;
    if (tp == nullptr || tp->tvdev == nullptr)
        return;
    bool bits = true;
    const uint32_t w = q->twt_word;
    if (tp->sp_window != nullptr) {
        const uint64_t tsf = twt_ap_vdev_tsf(tp->tvdev->vdev);
        const bool in = tsf > tp->sp_window[0] && tsf < tp->sp_window[1];
        bits = in ? (w & QPEER_TWT_ANNOUNCED) != 0 && (w & QPEER_TWT_UL_RECEIVED) == 0
                  : (w & QPEER_TWT_ANNOUNCED_SP1) != 0 && (w & QPEER_TWT_UL_RECEIVED_SP1) == 0;
    }
    const twt_ap_pdev *tpd = tp->tvdev->tpdev;
    const bool ev = event == TWT_UL_EVT_A || event == TWT_UL_EVT_B || event == TWT_UL_EVT_C;
    if ((tp->flags & TWT_PEER_F_HAS_SESSION) && (tp->flags & TWT_PEER_F_SCHED_QUAL) && summarise(tp).announced &&
        bits && tp->announ_ul_frame_trigger_count <= TWT_UL_TRIGGERS_MAX && integrated(tpd) &&
        wal_wmac_pm_vdev_is_awake(tp->tvdev->vdev) && ev) {
        twt_ap_event e = {};
        e.kind = TWT_AP_EVT_SP_UPDATE;
        e.u.value = tp->peer_id;
        if (twt_ap_ops_get()->post_event(&e, TWT_AP_EVT_HDR_BYTES + sizeof(uint32_t)) != 0)
            cmnos_error_trace_record();
        else
            tp->announ_ul_frame_trigger_count++;
        return;
    }
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_INFO,
             "twt_dbg: peer=%d is_announced=%d is_ul_frame_received=%d",
             tp->peer_id,
             (w & QPEER_TWT_ANNOUNCED) != 0,
             (w & QPEER_TWT_UL_RECEIVED) != 0);
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_INFO,
             "twt_dbg: peer_flags=0x%x trigger_count=%d",
             tp->flags,
             tp->announ_ul_frame_trigger_count);
}
