/*
 * The individual TWT session machine and the service-period timing.
 *
 * One machine per MAC drives every session of that MAC; a session's
 * instance word lives in its record.  Host requests, received frames,
 * transmit completions and the vdev's life cycle reach a session only as
 * events (twt_ap_sm_post); the machine sends the AP's renegotiation,
 * pause, resume and teardown frames, retries them within fixed limits and
 * reports the outcome to the host.  Two timers per session run its SPs
 * and its resume; both are armed on the scheduler thread with option 8
 * (arming again replaces a pending expiry).
 *
 * The deleted state only marks a session: the record is freed once the
 * outermost dispatch on the MAC has returned (twt_ap_sm_reap), so that no
 * handler or queued event ever touches a freed record.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/sm.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"

/* Attempts per renegotiation and per teardown: counts 0 to 3. */
#define TWT_SM_MAX_RETRY 3u
/* The resume timer fires this long before the peer's next TWT. */
#define TWT_SM_RESUME_MARGIN_US 5000
/* Marks a session whose deletion the host has been told of already. */
#define TWT_SESS_SF_QUIET (1u << 12)
#define TWT_SESS_SF_REAP (1u << 13)

static uint32_t g_depth;

/* Longest delay a session timer is armed for: a time further away (a
 * station's next TWT may be any 64-bit value) is looked at again then. */
#define TWT_SM_MAX_DELAY_US 0xFFFFFFFFull

static void arm(cmnos_timer *t, uint64_t us)
{
    cmnos_timer_arm(t, us < TWT_SM_MAX_DELAY_US ? us : TWT_SM_MAX_DELAY_US, 0);
}

static twt_ap_pdev *tpdev_of(twt_ap_twt_session_t *s) { return s->tpeer->tvdev->tpdev; }

static void go(twt_ap_twt_session_t *s, uint8_t state) { sm_state_change(tpdev_of(s)->sess_sm, &s->sm_hdr, s, state); }

static void reap(twt_ap_pdev *tpd)
{
    twt_ap_twt_session_t *s = tpd->sess_head;
    while (s != nullptr) {
        twt_ap_twt_session_t *next = s->mac_next;
        if (s->state_flags & TWT_SESS_SF_REAP)
            twt_ap_session_free(s);
        s = next;
    }
}

static void leave(twt_ap_pdev *tpd)
{
    if (--g_depth == 0)
        reap(tpd);
}

void twt_ap_sm_reap(twt_ap_pdev *tpd)
{
    if (g_depth == 0 && tpd != nullptr)
        reap(tpd);
}

void twt_ap_sm_post(twt_ap_twt_session_t *s, uint16_t event, const void *data, uint16_t len)
{
    twt_ap_pdev *tpd = tpdev_of(s);
    g_depth++;
    sm_dispatch(tpd->sess_sm, &s->sm_hdr, s, event, len, const_cast<void *>(data));
    leave(tpd);
}

static void host_evt(twt_ap_twt_session_t *s, uint32_t type, uint32_t status)
{
    twt_ap_msg_session(s->tpeer->tvdev, s->tpeer->mac, type, s->dialog_id, status, nullptr);
}

/* ---- SP timing ------------------------------------------------------------------------ */

uint64_t twt_ap_next_sp_after(uint64_t start, uint32_t intvl, uint64_t tsf)
{
    if (intvl == 0 || start >= tsf)
        return start;
    const uint64_t n = (tsf - start + intvl - 1) / intvl;
    return start + n * intvl;
}

uint64_t twt_ap_resume_delay(uint64_t next_twt, uint64_t tsf)
{
    /* A next TWT in the past, or nearer than the margin, fires at once. */
    const int64_t d = (int64_t)(next_twt - tsf);
    return d > TWT_SM_RESUME_MARGIN_US ? (uint64_t)(d - TWT_SM_RESUME_MARGIN_US) : 0u;
}

static void sp_start_step(twt_ap_twt_session_t *s)
{
    if (!twt_ap_vdev_beaconing(s->tpeer->tvdev))
        return;
    const uint64_t tsf = twt_ap_vdev_tsf(s->vdev);
    const uint64_t end = s->next_sp_start + s->wake_dura_us;
    arm(&s->sp_timer, (end > tsf ? end : tsf) - tsf);
    s->state_flags |= TWT_SESS_SF_IN_SP;
    twt_ap_sched_sp(s, 1);
}

void twt_ap_sp_end_step(twt_ap_twt_session_t *s, uint32_t early)
{
    if (!twt_ap_vdev_beaconing(s->tpeer->tvdev))
        return;
    const uint64_t tsf = twt_ap_vdev_tsf(s->vdev);
    const uint64_t start = s->next_sp_start;
    if (s->wake_intvl_us != 0 && tsf > start)
        s->next_sp_start = tsf - (tsf - start) % s->wake_intvl_us;
    /* An SP without length that started now is over as well: without this
     * its start would be found again at the same time, for ever. */
    if (s->next_sp_start == start && tsf >= start)
        s->next_sp_start = start + s->wake_intvl_us;
    s->state_flags &= (uint16_t) ~(TWT_SESS_SF_IN_SP | TWT_SESS_SF_EARLY_END);
    if (early)
        s->state_flags |= TWT_SESS_SF_EARLY_END;
    /* Without an interval there is no next SP to wait for. */
    if (s->wake_intvl_us != 0)
        arm(&s->sp_timer, s->next_sp_start > tsf ? s->next_sp_start - tsf : 0);
    twt_ap_sched_sp(s, 0);
    if (s->state_flags & TWT_SESS_SF_DEL_AT_SP_END)
        go(s, TWT_SM_DELETED);
}

void twt_ap_sp_rearm(twt_ap_twt_session_t *s)
{
    cmnos_timer_disarm(&s->sp_timer);
    twt_ap_sp_end_step(s, 0);
}

static void sp_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *s = (twt_ap_twt_session_t *)(uintptr_t)arg;
    twt_ap_pdev *tpd = tpdev_of(s);
    g_depth++;
    if (sm_hdr_cur(s->sm_hdr) != TWT_SM_DELETED) {
        const uint64_t tsf = twt_ap_vdev_tsf(s->vdev);
        if (s->state_flags & TWT_SESS_SF_IN_SP)
            twt_ap_sp_end_step(s, 0);
        else if (s->next_sp_start > tsf)
            arm(&s->sp_timer, s->next_sp_start - tsf); /* woken before a far start */
        else
            sp_start_step(s);
    }
    leave(tpd);
}

static void resume_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *s = (twt_ap_twt_session_t *)(uintptr_t)arg;
    const uint64_t d = twt_ap_resume_delay(s->peer_next_twt, twt_ap_vdev_tsf(s->vdev));
    if (d != 0) {
        arm(&s->resume_timer, d); /* woken before a far next TWT */
        return;
    }
    s->state_flags &= (uint16_t)~TWT_SESS_SF_RESUME_TIMER;
    const twt_sm_next n = {s->peer_next_twt, 3, 0};
    twt_ap_sm_post(s, TWT_SM_E_RESUME_TIMER, &n, sizeof(n));
}

static void resume_with(twt_ap_twt_session_t *s, const twt_sm_next *n)
{
    cmnos_timer_disarm(&s->resume_timer);
    s->state_flags &= (uint16_t)~TWT_SESS_SF_RESUME_TIMER;
    s->next_sp_start = n->next_twt;
    s->twt_offset_us = TWT_OFFSET_TWT_GIVEN;
    s->state_flags &= (uint16_t)~TWT_SESS_SF_PAUSED;
    twt_ap_sp_rearm(s);
    twt_ap_sched_notify_peer(s->tpeer);
    host_evt(s, TWT_AP_SESS_RESUMED, TWT_AP_ST_OK);
}

static void apply_params(twt_ap_twt_session_t *s, const d_param_set *p)
{
    s->wake_dura_us = p->wake_dura_us;
    s->wake_intvl_us = p->wake_intvl_us;
    s->mantissa = p->mantissa;
    s->next_sp_start = p->target_wake_time;
    s->twt_offset_us = p->twt_offset_us;
    s->agreement_flags &= (uint8_t) ~(TWT_SESS_AF_TRIGGER | TWT_SESS_AF_UNANNOUNCED | TWT_SESS_AF_PROTECTION);
    if (p->flags & TWT_PS_F_TRIGGER)
        s->agreement_flags |= TWT_SESS_AF_TRIGGER;
    if (p->flags & TWT_PS_F_UNANNOUNCED)
        s->agreement_flags |= TWT_SESS_AF_UNANNOUNCED;
    if (p->flags & TWT_PS_F_PROTECTION)
        s->agreement_flags |= TWT_SESS_AF_PROTECTION;
}

/* ---- states --------------------------------------------------------------------------- */

/* Events every state from active to resuming takes alike. */
static bool common_event(twt_ap_twt_session_t *s, uint16_t event)
{
    if (event == TWT_SM_E_DELETE) {
        if ((s->tpeer->flags & TWT_PEER_F_DEL_ALL) == 0)
            twt_ap_sm_post(s, TWT_SM_E_TEARDOWN_SEND, nullptr, 0);
        go(s, TWT_SM_DELETING);
        return true;
    }
    if (event == TWT_SM_E_PEER_TEARDOWN) {
        s->state_flags |= TWT_SESS_SF_PEER_TORN_DOWN;
        twt_ap_sm_post(s, TWT_SM_E_PEER_TEARDOWN, nullptr, 0);
        go(s, TWT_SM_DELETING);
        return true;
    }
    return false;
}

/* Pause-side events of the active and renegotiating states. */
static bool pause_event(twt_ap_twt_session_t *s, uint16_t event, uint16_t len, void *data)
{
    switch (event) {
    case TWT_SM_E_PAUSE_HOST: twt_ap_sm_post(s, TWT_SM_E_PAUSE_SEND, nullptr, 0); break;
    case TWT_SM_E_PEER_SUSPEND:
    case TWT_SM_E_PAUSE_ALL_ACK:
    case TWT_SM_E_PEER_NEXT: twt_ap_sm_post(s, event, data, len); break;
    case TWT_SM_E_VDEV_DOWN: go(s, TWT_SM_PAUSED); return true;
    default: return false;
    }
    go(s, TWT_SM_PAUSING);
    return true;
}

static int st_init(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (event != TWT_SM_E_SETUP || len < sizeof(twt_sm_params))
        return 0;
    const twt_sm_params *p = (const twt_sm_params *)data;
    apply_params(s, &p->set);
    if (p->unsolicited)
        s->agreement_flags |= TWT_SESS_AF_UNSOLICITED;
    plat_timer_init(&s->sp_timer, sp_timer_fn, (uint32_t)(uintptr_t)s);
    plat_timer_init(&s->resume_timer, resume_timer_fn, (uint32_t)(uintptr_t)s);
    s->sp_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    s->resume_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    twt_ap_sp_rearm(s);
    ap_smartwt_slot_mark(tpdev_of(s), s, 1);
    twt_ap_sched_notify_peer(s->tpeer);
    go(s, TWT_SM_ACTIVE);
    return 1;
}

static int st_active(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (common_event(s, event))
        return 1;
    if (event == TWT_SM_E_RENEG_HOST || event == TWT_SM_E_RENEG_PEER) {
        twt_ap_sm_post(s, TWT_SM_E_RENEG_SEND, data, len);
        go(s, TWT_SM_RENEG);
        return 1;
    }
    return pause_event(s, event, len, data) ? 1 : 0;
}

static void reneg_entry(void *arg) { ((twt_ap_twt_session_t *)arg)->retry_count = 0; }
static void reneg_exit(void *arg)
{
    ((twt_ap_twt_session_t *)arg)->state_flags &= (uint16_t)~TWT_SESS_SF_RENEG_PENDING;
}

static uint32_t reneg_send(twt_ap_twt_session_t *s, const twt_sm_params *p)
{
    if (s->retry_count > TWT_SM_MAX_RETRY)
        return 1;
    s->retry_count++;
    twt_setup_details *det = twt_ap_scratch();
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(1));
    det->dialog_token = p->token;
    det->twt_ie.num_sets = 1;
    d_param_set *set = &det->sets[0];
    *set = p->set;
    set->flow_id = s->session_id;
    if (set->setup_cmd == TWT_CMD_REQUEST)
        set->target_wake_time = TWT_TWT_AP_CHOICE;
    set->setup_cmd = TWT_CMD_ACCEPT;
    set->flags &= (uint8_t)~TWT_PS_F_REQUEST;
    return twt_ap_send_setup(s->tpeer, det, TWT_AP_CTX_RENEG);
}

static int st_reneg(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (common_event(s, event))
        return 1;
    switch (event) {
    case TWT_SM_E_RENEG_SEND:
        if (len < sizeof(twt_sm_params))
            return 0;
        if (reneg_send(s, (const twt_sm_params *)data) == 0) {
            s->state_flags |= TWT_SESS_SF_RENEG_PENDING;
            return 1;
        }
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "ap_twt_session_state_renegotiating_event failed after %d attempts for peer=%d session:%d flags:%x",
                 s->retry_count,
                 s->tpeer->peer_id,
                 s->session_id,
                 s->state_flags);
        go(s, TWT_SM_ACTIVE);
        return 1;
    case TWT_SM_E_RENEG_ACK:
        if (len < sizeof(twt_sm_params))
            return 0;
        apply_params(s, &((const twt_sm_params *)data)->set);
        twt_ap_sp_rearm(s);
        twt_ap_sched_notify_peer(s->tpeer);
        s->state_flags &= (uint16_t)~TWT_SESS_SF_RENEG_PENDING;
        go(s, TWT_SM_ACTIVE);
        return 1;
    case TWT_SM_E_RENEG_NOACK: twt_ap_sm_post(s, TWT_SM_E_RENEG_SEND, data, len); return 1;
    default: return pause_event(s, event, len, data) ? 1 : 0;
    }
}

static void pausing_exit(void *arg)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    s->state_flags &= (uint16_t)~TWT_SESS_SF_PAUSE_PENDING;
    if (sm_hdr_next(s->sm_hdr) != TWT_SM_PAUSED)
        cmnos_timer_disarm(&s->resume_timer);
}

static int st_pausing(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (common_event(s, event))
        return 1;
    switch (event) {
    case TWT_SM_E_PAUSE_SEND: {
        const uint32_t st = twt_ap_send_info(s->tpeer, s->session_id, 0, 0, 0, TWT_AP_CTX_PAUSE);
        if (st == 0) {
            s->state_flags |= TWT_SESS_SF_PAUSE_PENDING;
            return 1;
        }
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "sending pause frame failed: status=%d", st);
        host_evt(s, TWT_AP_SESS_PAUSED, TWT_AP_ST_NOT_SENT);
        go(s, TWT_SM_ACTIVE);
        return 1;
    }
    case TWT_SM_E_PAUSE_ACK:
    case TWT_SM_E_PEER_SUSPEND:
    case TWT_SM_E_VDEV_DOWN:
    case TWT_SM_E_PAUSE_ALL_ACK: go(s, TWT_SM_PAUSED); return 1;
    case TWT_SM_E_PAUSE_NOACK:
        host_evt(s, TWT_AP_SESS_PAUSED, TWT_AP_ST_FAILED);
        go(s, TWT_SM_ACTIVE);
        return 1;
    case TWT_SM_E_PEER_NEXT: {
        if (len < sizeof(twt_sm_next))
            return 0;
        s->peer_next_twt = ((const twt_sm_next *)data)->next_twt;
        s->state_flags |= TWT_SESS_SF_RESUME_TIMER;
        arm(&s->resume_timer, twt_ap_resume_delay(s->peer_next_twt, twt_ap_vdev_tsf(s->vdev)));
        go(s, TWT_SM_PAUSED);
        return 1;
    }
    default: return 0;
    }
}

static void paused_entry(void *arg)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    s->state_flags = (uint16_t)((s->state_flags & ~TWT_SESS_SF_IN_SP) | TWT_SESS_SF_PAUSED);
    host_evt(s, TWT_AP_SESS_PAUSED, TWT_AP_ST_OK);
    cmnos_timer_disarm(&s->sp_timer);
    twt_ap_sched_sp(s, 0);
    twt_ap_sched_notify_peer(s->tpeer);
}

static int st_paused(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (common_event(s, event))
        return 1;
    switch (event) {
    case TWT_SM_E_VDEV_DOWN: return 1;
    case TWT_SM_E_RESUME_HOST: twt_ap_sm_post(s, TWT_SM_E_RESUME_SEND, data, len); break;
    case TWT_SM_E_VDEV_UP:
    case TWT_SM_E_RESUME_ALL_ACK:
    case TWT_SM_E_RESUME_TIMER: twt_ap_sm_post(s, event, data, len); break;
    case TWT_SM_E_PEER_NEXT: twt_ap_sm_post(s, TWT_SM_E_PEER_NEXT_PAUSED, data, len); break;
    default: return 0;
    }
    go(s, TWT_SM_RESUMING);
    return 1;
}

static void resuming_exit(void *arg)
{
    ((twt_ap_twt_session_t *)arg)->state_flags &= (uint16_t)~TWT_SESS_SF_RESUME_PENDING;
}

static bool is_resume_event(uint16_t event)
{
    return event == TWT_SM_E_RESUME_ACK || event == TWT_SM_E_PEER_NEXT_PAUSED || event == TWT_SM_E_VDEV_UP ||
           event == TWT_SM_E_RESUME_ALL_ACK || event == TWT_SM_E_PEER_NEXT || event == TWT_SM_E_RESUME_TIMER;
}

static int st_resuming(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (common_event(s, event))
        return 1;
    if (is_resume_event(event)) {
        if (len < sizeof(twt_sm_next))
            return 0;
        resume_with(s, (const twt_sm_next *)data);
        go(s, TWT_SM_ACTIVE);
        return 1;
    }
    switch (event) {
    case TWT_SM_E_VDEV_DOWN: go(s, TWT_SM_PAUSED); return 1;
    case TWT_SM_E_RESUME_SEND: {
        if (len < sizeof(twt_sm_next))
            return 0;
        const twt_sm_next *n = (const twt_sm_next *)data;
        const uint32_t st = twt_ap_send_info(s->tpeer, s->session_id, 0, n->size, n->next_twt, TWT_AP_CTX_RESUME);
        if (st == 0) {
            s->state_flags |= TWT_SESS_SF_RESUME_PENDING;
            return 1;
        }
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "sending resume frame failed: status=%d", st);
        host_evt(s, TWT_AP_SESS_RESUMED, TWT_AP_ST_FAILED);
        go(s, TWT_SM_PAUSED);
        return 1;
    }
    case TWT_SM_E_RESUME_NOACK:
        host_evt(s, TWT_AP_SESS_RESUMED, TWT_AP_ST_RESUME_NOACK);
        go(s, TWT_SM_PAUSED);
        return 1;
    default: return 0;
    }
}

static void deleting_entry(void *arg) { ((twt_ap_twt_session_t *)arg)->retry_count = 0; }

static void deleting_exit(void *arg)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    s->state_flags &= (uint16_t)~TWT_SESS_SF_TEARDOWN_PENDING;
    if (sm_hdr_next(s->sm_hdr) == TWT_SM_ACTIVE && (s->state_flags & TWT_SESS_SF_PAUSED)) {
        s->state_flags &= (uint16_t)~TWT_SESS_SF_PAUSED;
        twt_ap_sp_rearm(s);
        twt_ap_sched_notify_peer(s->tpeer);
    }
}

/* One teardown attempt: true when a frame is on its way. */
static bool teardown_step(twt_ap_twt_session_t *s)
{
    twt_peer *tp = s->tpeer;
    if (tp->flags & TWT_PEER_F_DEL_ALL)
        return tp->del_all_retries <= TWT_SM_MAX_RETRY;
    if (s->retry_count <= TWT_SM_MAX_RETRY && twt_ap_send_teardown(tp, s->session_id, 0) == 0) {
        s->retry_count++;
        return true;
    }
    ap_twt_send_del_event(tp, s->dialog_id, 0, s->retry_count == 0 ? TWT_AP_ST_NOT_SENT : TWT_AP_ST_FAILED);
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_ERR,
             "ap_twt_check_send_del_frame FAIL for peer:%d session:%d flags:%x after %d attempts",
             tp->peer_id,
             s->session_id,
             s->state_flags,
             s->retry_count);
    return false;
}

static int st_deleting(void *arg, uint16_t event, uint16_t len, void *data)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    if (is_resume_event(event)) {
        if (len < sizeof(twt_sm_next))
            return 0;
        resume_with(s, (const twt_sm_next *)data);
        return 1;
    }
    switch (event) {
    case TWT_SM_E_VDEV_DOWN:
        s->state_flags = (uint16_t)((s->state_flags & ~TWT_SESS_SF_IN_SP) | TWT_SESS_SF_PAUSED);
        cmnos_timer_disarm(&s->sp_timer);
        twt_ap_sched_notify_peer(s->tpeer);
        return 1;
    case TWT_SM_E_TEARDOWN_SEND:
        if (teardown_step(s)) {
            s->state_flags |= TWT_SESS_SF_TEARDOWN_PENDING;
            return 1;
        }
        go(s, (s->state_flags & TWT_SESS_SF_PAUSED) ? TWT_SM_PAUSED : TWT_SM_ACTIVE);
        return 1;
    case TWT_SM_E_TEARDOWN_ACK:
    case TWT_SM_E_PEER_TEARDOWN:
        if (s->state_flags & TWT_SESS_SF_IN_SP)
            s->state_flags |= TWT_SESS_SF_DEL_AT_SP_END;
        else
            go(s, TWT_SM_DELETED);
        return 1;
    case TWT_SM_E_TEARDOWN_NOACK: twt_ap_sm_post(s, TWT_SM_E_TEARDOWN_SEND, nullptr, 0); return 1;
    default: return 0;
    }
}

static void deleted_entry(void *arg)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    cmnos_timer_disarm(&s->sp_timer);
    cmnos_timer_disarm(&s->resume_timer);
    s->state_flags |= TWT_SESS_SF_REAP;
}

static int st_deleted(void *, uint16_t, uint16_t, void *) { return 1; }

static const sm_state_row k_rows[TWT_SM_STATES] = {
    {TWT_SM_INIT, nullptr, nullptr, st_init},
    {TWT_SM_ACTIVE, nullptr, nullptr, st_active},
    {TWT_SM_RENEG, reneg_entry, reneg_exit, st_reneg},
    {TWT_SM_PAUSING, nullptr, pausing_exit, st_pausing},
    {TWT_SM_PAUSED, paused_entry, nullptr, st_paused},
    {TWT_SM_RESUMING, nullptr, resuming_exit, st_resuming},
    {TWT_SM_DELETING, deleting_entry, deleting_exit, st_deleting},
    {TWT_SM_DELETED, deleted_entry, nullptr, st_deleted},
};
static const sm_desc k_desc = {TWT_SM_INIT, TWT_SM_STATES, k_rows};

/* The transition log's words: pdev and peer, the session and its flags,
 * its duration and interval (1024 µs units), the peer's counts and the
 * first data word of the next-TWT events. */
static void trace_info(void *arg, sm_trace_rec *rec)
{
    auto *s = (twt_ap_twt_session_t *)arg;
    const twt_peer *tp = s->tpeer;
    const twt_ap_pdev *tpd = tp->tvdev->tpdev;
    rec->vdev_id = -1;
    rec->extra =
        (tpd->pdev != nullptr ? (uint32_t)tpd->pdev->mac_id << 24 : 0u) | ((uint32_t)tp->peer_id << 8) | s->session_id;
    rec->extra2 = ((uint32_t)s->agreement_flags << 24) | s->state_flags;
    rec->extra3 = ((uint32_t)s->wake_dura_us << 16) | ((s->wake_intvl_us >> 10) & 0xFFFFu);
    const uint16_t e = rec->event;
    if (rec->data != nullptr && rec->length >= 4 && ((e >= 12 && e <= 17) || (e >= 24 && e <= 26))) {
        uint32_t w;
        memcpy(&w, rec->data, 4);
        rec->extra3 = w;
    } else if (rec->data != nullptr && rec->length >= 1 && e >= 1 && e <= 3) {
        rec->extra3 = *(const uint8_t *)rec->data;
    }
}

sm_obj *twt_ap_sm_create(void)
{
    return sm_create(TWT_SM_POOL_FULL, sizeof(twt_sm_params), TWT_SM_LOG_MODULE, &k_desc, nullptr, trace_info);
}
