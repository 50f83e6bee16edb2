/*
 * Individual TWT negotiation: the TWT frames stations send, the AP's
 * answers and its own frames, and their transmit completions.
 *
 * Received frames arrive decoded, as event kind 12, on the scheduler
 * thread.  A station's request is accepted or refused here; an accepted
 * new agreement is answered with a setup frame whose acknowledgement
 * creates the session (a lost answer frees the id again).  Every frame the
 * AP sends goes through the soc's TWT frame send operation with a
 * completion context, and the completion callback turns the transmit
 * status into events of the session machine.  The frames a completion
 * hands back are decoded again before they are used: their octets are the
 * only record of what was sent.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_vdev.h"

// Requests from stations and from the host both end in a setup frame that claims a session id
// first, and only the completion of that frame turns the claim into a session. Frames received and
// frames completed share the same teardown logic, which posts events to the session machine
// instead of changing the session itself. One static details buffer serves the builders here and
// the setup completion decoder, so its contents last only until the next of them runs. Nothing
// here takes a lock, so the functions rely on running on the one scheduler thread.
#define TWT_TWT_63_BITS 0x7FFFFFFFFFFFFFFFull

// Its contents hold for one frame only: ap_twt_add_i_session and individual_request build in it,
// and ap_twt_setup_tx_completion decodes over it. Keep no pointer into it across another send or
// completion.
static twt_setup_details g_scratch;
static twt_ap_accept_ent g_hist[TWT_AP_ACCEPT_HIST];
// Slot the next entry goes to. Once the ring has wrapped, this is also the oldest entry.
static uint32_t g_hist_next;

twt_setup_details *twt_ap_scratch(void) { return &g_scratch; }

// Hands out the live ring, not a copy. Reading from *next with wrap-around gives oldest first once
// the ring is full; before that, the slots from *next onward are still zero.
const twt_ap_accept_ent *twt_ap_accept_hist(uint32_t *next)
{
    *next = g_hist_next;
    return g_hist;
}

// Called by answer() before the send, so rejects are recorded as well as accepts, and so are
// answers whose send then fails.
static void hist_add(const twt_peer *tp, const twt_setup_details *det)
{
    twt_ap_accept_ent *e = &g_hist[g_hist_next];
    e->time_us = cmnos_time_us();
    e->ie_flags = det->twt_ie.flags;
    e->flow_id = det->sets[0].flow_id;
    e->peer_id = tp->peer_id;
    // Wraps within the ten entries: after slot 9 comes slot 0.
    g_hist_next = (g_hist_next + 1) % TWT_AP_ACCEPT_HIST;
}

/* ---- sending -------------------------------------------------------------------------- */

static uint32_t send(twt_peer *tp, uint32_t kind, const twt_ap_tx_content *c, uint32_t ctx)
{
    const twt_ap_ops *o = twt_ap_ops_get();
    if (o->send_frame == nullptr)
        return TWT_AP_TX_NO_OP;
    // The completion record and the content are stack objects of this call chain, so the send
    // operation must take what it needs from them before it returns. Callers read a zero result as
    // handed over.
    const twt_ap_tx_compl cr = {ctx, twt_ap_tx_completion};
    return o->send_frame(tp->tvdev->vdev, tp->peer, kind, c, &cr);
}

uint32_t twt_ap_send_setup(twt_peer *tp, const twt_setup_details *det, uint32_t ctx)
{
    twt_ap_tx_content c = {};
    c.setup = det;
    return send(tp, TWT_AP_TX_SETUP, &c, ctx);
}

uint32_t twt_ap_send_teardown(twt_peer *tp, uint32_t flow, uint32_t all)
{
    twt_ap_tx_content c = {};
    c.teardown.flow_id = (uint8_t)flow;
    c.teardown.all = (uint8_t)all;
    // The context is fixed because teardown_tx_completion ignores a teardown completed under
    // another one.
    return send(tp, TWT_AP_TX_TEARDOWN, &c, TWT_AP_CTX_TEARDOWN);
}

uint32_t twt_ap_send_info(twt_peer *tp, uint32_t flow, uint32_t all, uint32_t size, uint64_t next, uint32_t ctx)
{
    twt_ap_tx_content c = {};
    c.info.flow_id = (uint8_t)flow;
    c.info.all = (uint8_t)all;
    c.info.size = (uint8_t)size;
    c.info.next_twt = next;
    return send(tp, TWT_AP_TX_INFO, &c, ctx);
}

uint32_t ap_twt_check_send_del_all_frame(twt_peer *tp)
{
    // Only a frame that was handed over counts as an attempt. With the counter at 3 a fourth frame
    // goes out and the counter becomes 4; the next call sends nothing and returns 0, which makes
    // teardown_outcome give up.
    if (tp->del_all_retries < 4 && twt_ap_send_teardown(tp, 0, 1) == 0) {
        tp->del_all_retries++;
        return 1;
    }
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_ERR,
             "ap_twt_check_send_del_all_frame FAIL for peer:%d after %d attempts",
             tp->peer_id,
             tp->del_all_retries);
    return 0;
}

/* ---- host-initiated sessions ---------------------------------------------------------- */

void twt_ap_host_params_2_d_param_set(d_param_set *s, const twt_ap_dialog_params *p)
{
    // Clears flow_id too, so a caller must set the flow id after this call, as
    // ap_twt_add_i_session does.
    memset(s, 0, sizeof(*s));
    s->setup_cmd = p->setup_cmd & TWT_RT_CMD_MASK;
    // Only trigger, unannounced and protection are taken from the host. Implicit is always set,
    // and the request flag stays clear because the AP is not the requester.
    s->flags =
        (uint8_t)((p->flags & (TWT_PS_F_TRIGGER | TWT_PS_F_UNANNOUNCED | TWT_PS_F_PROTECTION)) | TWT_PS_F_IMPLICIT);
    // The field has 16 bits, so a longer duration is capped at 0xFF00 = 65280 µs, which is 255
    // units of 256 µs. Without the cap 70000 would be cut by the cast to 4464; 65535 still passes
    // unchanged.
    s->wake_dura_us = (uint16_t)(p->wake_dura_us > 0xFFFFu ? 0xFF00u : p->wake_dura_us);
    s->wake_intvl_us = p->wake_intvl_us;
    s->mantissa = p->mantissa;
    s->twt_offset_us = p->twt_offset_us;
    // The target is symbolic, not a TSF value: a non-zero offset gives low byte 0xFF (beacon
    // reference plus offset), and offset 0 gives 0xFE, leaving the time to the AP.
    s->target_wake_time = TWT_TWT_SYMBOLIC_MASK | (p->twt_offset_us != 0 ? TWT_TWT_SYM_OFFSET : TWT_TWT_SYM_AP_CHOICE);
    s->link_id_bitmap = p->link_id_bitmap;
    s->rtwt_dl_tids = p->rtwt_dl_tids;
    s->rtwt_ul_tids = p->rtwt_ul_tids;
    s->btwt_id = p->btwt_id;
}

bool twt_ap_peer_uapsd(const twt_peer *tp)
{
    // Either source is enough. A record without a WLAN peer is judged by its capability word
    // alone.
    return (tp->caps & TWT_PEER_CAP_UAPSD) != 0 || (tp->peer != nullptr && wal_ps_ap_is_uapsd(tp->peer) != 0);
}

// Offers the station an unsolicited agreement. No session exists on return: sessions_create makes
// it when the frame is acknowledged. The refusals up to the agreement limit come before the bind,
// so they leave no id to give back.
void ap_twt_add_i_session(twt_peer *tp, const twt_ap_dialog_params *p)
{
    if ((tp->flags & TWT_PEER_F_REQUESTER) == 0)
        return;
    if (twt_ap_peer_uapsd(tp)) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: UAPSD+TWT Not allowed", tp->peer_id);
        return;
    }
    const uint32_t id = twt_ap_first_free_session_id(tp);
    if (tp->session_count > TWT_AP_MAX_SESSIONS || id == TWT_AP_NO_SESSION_ID)
        return;
    if (twt_ap_sp_agreements(tp) >= MAX_TWT_SESSION_PER_STA) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: more than %d TWT agreements", tp->peer_id, MAX_TWT_SESSION_PER_STA);
        return;
    }
    twt_ap_dialog_bind(tp, p->dialog_id, id);
    twt_ap_dialog_ent *d = twt_ap_dialog_ent_of(tp, id);
    if (d == nullptr)
        return;
    // Kept with the dialog because sessions_create works from the decoded frame and reads the
    // host's offset back from here.
    d->twt_offset_us = p->twt_offset_us;
    twt_setup_details *det = twt_ap_scratch();
    // Clears the header and the first set, 16 + 48 = 64 bytes. Later sets keep old contents, which
    // is why num_sets must be 1. The dialog token stays 0.
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(1));
    det->twt_ie.flags = TWT_IE_F_UNSOLICITED;
    det->twt_ie.num_sets = 1;
    twt_ap_host_params_2_d_param_set(&det->sets[0], p);
    det->sets[0].flow_id = (uint8_t)id;
    // Uses the same context as an accepted request, so both kinds of new agreement are completed
    // by sessions_create.
    const uint32_t st = twt_ap_send_setup(tp, det, TWT_AP_CTX_ACCEPT);
    if (st != 0) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "ap_twt_add_i_session(send_failed): status=%d", st);
        /* No frame will complete: the id and the dialog are free again. */
        twt_ap_dialog_release(tp, id);
    }
}

/* ---- received frames ------------------------------------------------------------------ */

static twt_peer *rx_peer(const twt_ap_event *e, uint32_t kind)
{
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", kind);
        return nullptr;
    }
    // The event names both a vdev and a peer. A pair that does not match is dropped, since the
    // handlers go on to use tp->tvdev and must act on the vdev the event named.
    if (tp->tvdev == nullptr || tp->tvdev->vdev != (wal_vdev *)e->a)
        return nullptr;
    return tp;
}

// Turns a copy of the station's request into the AP's answer and sends it. det is changed in
// place; the caller has already set the command and, for an accept, the bound flow id.
static void answer(twt_peer *tp, twt_setup_details *det, uint32_t ctx)
{
    det->sets[0].flags &= (uint8_t)~TWT_PS_F_REQUEST;
    // These two bits came with the copied request and are the station's, so they are not echoed.
    det->twt_ie.flags &= (uint8_t) ~(TWT_IE_F_INFO_DIS | TWT_IE_F_WAKE_DUR_UNIT);
    // individual_request copies only the first set, so a larger count from the station would send
    // stale sets.
    det->twt_ie.num_sets = 1;
    hist_add(tp, det);
    const uint32_t st = twt_ap_send_setup(tp, det, ctx);
    // With no frame on its way, no completion will free the id. A reject has bound none, so only
    // an accept releases.
    if (st != 0 && ctx == TWT_AP_CTX_ACCEPT)
        twt_ap_dialog_release(tp, det->sets[0].flow_id);
}

// Refuses the request, passes it to an existing session as a renegotiation, or accepts it under a
// new id. Only the first parameter set is considered.
static void individual_request(twt_peer *tp, const twt_setup_details *rx)
{
    twt_ap_vdev *tv = tp->tvdev;
    if ((tp->flags & TWT_PEER_F_REQUESTER) == 0)
        return;
    const d_param_set *req = &rx->sets[0];
    // Noted before the decision, so the flag is kept even when the request is refused. A later
    // request without the bit does not clear it here.
    if (rx->twt_ie.flags & TWT_IE_F_INFO_DIS)
        tp->flags |= TWT_PEER_F_INFO_DIS;
    // The session count may equal the maximum, so a station with all its sessions can still
    // renegotiate one; whether a new one fits is decided by the id search further down. A
    // trigger-enabled request also needs the station's capability for it.
    const bool accepted = twt_ap_enabled(tv->tpdev) && !twt_ap_peer_uapsd(tp) &&
                          tp->session_count <= TWT_AP_MAX_SESSIONS && (req->flags & TWT_PS_F_REQUEST) != 0 &&
                          tv->twt_mode != 0 &&
                          ((req->flags & TWT_PS_F_TRIGGER) == 0 || (tp->caps & TWT_PEER_CAP_TRIG_TWT) != 0);
    twt_setup_details *det = twt_ap_scratch();
    // The copy carries the station's dialog token into the answer. The request itself stays
    // untouched, and a renegotiation passes on the set from there.
    memcpy(det, rx, TWT_SETUP_DETAILS_BYTES(1));
    if (!accepted) {
        // A vdev that is not beaconing sends no Reject; the request is dropped silently.
        if (!twt_ap_vdev_beaconing(tv))
            return;
        det->sets[0].setup_cmd = TWT_CMD_REJECT;
        answer(tp, det, TWT_AP_CTX_REJECT);
        return;
    }
    // A flow id with a live session means renegotiation. The session machine takes over, so no
    // answer is sent here and the agreement limit is not applied.
    twt_ap_twt_session_t *s = twt_ap_find_session(tp, req->flow_id);
    if (s != nullptr) {
        twt_sm_params d = {};
        d.token = rx->dialog_token;
        d.set = *req;
        twt_ap_sm_post(s, TWT_SM_E_RENEG_PEER, &d, sizeof(d));
        return;
    }
    d_param_set *a = &det->sets[0];
    // A plain Request leaves the wake time to the AP, while Suggest and Demand keep the station's
    // time. This must be tested before setup_cmd is overwritten with the answer.
    if (a->setup_cmd == TWT_CMD_REQUEST)
        a->target_wake_time = TWT_TWT_AP_CHOICE;
    /* A station that already holds its 8 SP-bearing agreements (sessions
     * and broadcast memberships) gets a Reject, as without a free id. */
    const uint32_t id =
        twt_ap_sp_agreements(tp) < MAX_TWT_SESSION_PER_STA ? twt_ap_first_free_session_id(tp) : TWT_AP_NO_SESSION_ID;
    uint32_t ctx = TWT_AP_CTX_REJECT;
    if (id != TWT_AP_NO_SESSION_ID) {
        a->setup_cmd = TWT_CMD_ACCEPT;
        // The AP assigns its own free id, which may differ from the flow id the station asked for.
        a->flow_id = (uint8_t)id;
        // No host dialog stands behind a station's request, so the session id doubles as the
        // dialog id. The bind must come before the answer, as sessions_create refuses an id that
        // is not bound.
        twt_ap_dialog_bind(tp, id, id);
        ctx = TWT_AP_CTX_ACCEPT;
    } else {
        a->setup_cmd = TWT_CMD_REJECT;
    }
    answer(tp, det, ctx);
}

static void setup_rx(twt_peer *tp, const twt_setup_details *rx)
{
    if (rx->twt_ie.num_sets == 0)
        return;
    // Only the last token is remembered, for broadcast and individual frames together: of tokens
    // 5, 5, 6, 5 the second is dropped and the fourth is handled.
    if (rx->dialog_token == tp->last_token) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "AP TWT duplicate dialog token(%d) received", rx->dialog_token);
        return;
    }
    // Stored before the command is looked at, so a frame with an unexpected command uses up its
    // token too.
    tp->last_token = rx->dialog_token;
    const bool bcast = (rx->twt_ie.flags & TWT_IE_F_BROADCAST) != 0;
    // The first set's command decides for the whole frame.
    const uint32_t cmd = rx->sets[0].setup_cmd;
    switch (cmd) {
    case TWT_CMD_REQUEST:
    case TWT_CMD_SUGGEST:
    case TWT_CMD_DEMAND:
        if (bcast)
            ap_btwt_setup_frame_handler(tp, rx, &rx->sets[0]);
        else
            individual_request(tp, rx);
        return;
    // A Reject from the station ends what it names: a broadcast membership, or an individual
    // session just as a received teardown would. If no such session exists, it is ignored.
    case TWT_CMD_REJECT:
        if (bcast) {
            ap_btwt_peer_leave(tp, rx->sets[0].btwt_id);
        } else {
            twt_ap_twt_session_t *s = twt_ap_find_session(tp, rx->sets[0].flow_id);
            if (s != nullptr)
                twt_ap_sm_post(s, TWT_SM_E_PEER_TEARDOWN, nullptr, 0);
        }
        return;
    default: WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "TWT AP Unexpected command %d", cmd); return;
    }
}

static void post_all(twt_peer *tp, uint16_t event, const void *data, uint16_t len)
{
    twt_ap_twt_session_t *s = tp->sess_head;
    while (s != nullptr) {
        // Read before the post, so the walk goes on even if handling the event takes s off the
        // list.
        twt_ap_twt_session_t *next = s->peer_next;
        twt_ap_sm_post(s, event, data, len);
        s = next;
    }
}

static twt_ap_twt_session_t *flow_session(twt_peer *tp, uint32_t flow)
{
    twt_ap_twt_session_t *s = twt_ap_find_session(tp, flow);
    // A miss is only logged. Callers must check for null and drop the frame.
    if (s == nullptr)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: session not found: session_id=%d", tp->peer_id, flow);
    return s;
}

/* Ends every session of the peer at once after a teardown-all that was
 * never acknowledged, and tells the host once. */
static void del_all_give_up(twt_peer *tp)
{
    // Tells the host whether a teardown-all ever went out: a non-zero counter means frames were
    // sent without success, zero means none was handed over. It must be read before the counter is
    // reset below.
    const uint32_t st = tp->del_all_retries != 0 ? TWT_AP_ST_FAILED : TWT_AP_ST_NOT_SENT;
    twt_ap_twt_session_t *s = tp->sess_head;
    while (s != nullptr) {
        twt_ap_twt_session_t *next = s->peer_next;
        // Drops without a report, since one delete event for all dialogs follows the loop. The
        // next pointer is read first because s is freed here.
        twt_ap_session_drop(s);
        s = next;
    }
    tp->del_all_retries = 0;
    ap_twt_send_del_event(tp, TWT_AP_DIALOG_ALL, 0, st);
}

// Serves received teardowns and completions of the AP's own. When received is true, acked has no
// effect.
static void teardown_outcome(twt_peer *tp, const twt_teardown *td, bool received, bool acked)
{
    if (td->broadcast) {
        /* The AP sends no broadcast teardown: only a station's counts. */
        if (!received)
            return;
        if (td->all)
            ap_btwt_peer_leave_all(tp);
        else
            ap_btwt_peer_leave(tp, td->btwt_id);
        return;
    }
    if (!td->all) {
        twt_ap_twt_session_t *s = flow_session(tp, td->flow_id);
        if (s == nullptr)
            return;
        twt_ap_sm_post(s,
                       received ? TWT_SM_E_PEER_TEARDOWN : (acked ? TWT_SM_E_TEARDOWN_ACK : TWT_SM_E_TEARDOWN_NOACK),
                       nullptr,
                       0);
        return;
    }
    if (received || acked) {
        post_all(tp, received ? TWT_SM_E_PEER_TEARDOWN : TWT_SM_E_TEARDOWN_ACK, nullptr, 0);
        return;
    }
    // An unacknowledged teardown-all is sent again, and its completion comes back here. Once no
    // further frame can be handed over, the sessions are dropped without the station's consent.
    if (!ap_twt_check_send_del_all_frame(tp))
        del_all_give_up(tp);
}

/* The next TWT of a received information frame, its upper bits from the TSF. */
static uint64_t full_next_twt(const twt_info *inf, wal_vdev *vdev)
{
    uint64_t mask;
    // The size code says how many low bits the station sent: 32, 48 or, for the rest, 63, so bit
    // 63 comes from the TSF. Size 0 does not get here, as info_rx treats it as a suspend.
    switch (inf->size) {
    case 1: mask = 0xFFFFFFFFull; break;
    case 2: mask = 0xFFFFFFFFFFFFull; break;
    default: mask = TWT_TWT_63_BITS; break;
    }
    // With size 1, a TSF of 0x500001000 and a received value of 0x2000 give 0x500002000.
    return (twt_ap_vdev_tsf(vdev) & ~mask) | (inf->next_twt & mask);
}

static void info_rx(twt_peer *tp, const twt_info *inf)
{
    twt_sm_next d = {};
    uint16_t event = TWT_SM_E_PEER_SUSPEND;
    uint16_t len = 0;
    // Size 0 carries no next TWT and means suspend until further notice, so the event goes without
    // data. Any other size names the time to resume.
    if (inf->size != 0) {
        d.next_twt = full_next_twt(inf, tp->tvdev->vdev);
        d.size = inf->size;
        event = TWT_SM_E_PEER_NEXT;
        len = sizeof(d);
    }
    if (inf->all) {
        post_all(tp, event, &d, len);
        // The peer-wide flag follows the latest all-flows frame: set by a suspend, cleared by a
        // next TWT.
        tp->flags =
            (uint16_t)((tp->flags & ~TWT_PEER_F_ALL_SUSPENDED) | (inf->size == 0 ? TWT_PEER_F_ALL_SUSPENDED : 0u));
        // Comes after the flag update, so the peer is re-evaluated with its new state.
        twt_ap_sched_notify_peer(tp);
        return;
    }
    twt_ap_twt_session_t *s = flow_session(tp, inf->flow_id);
    if (s != nullptr)
        twt_ap_sm_post(s, event, &d, len);
}

void twt_ap_frame_rx(const twt_ap_event *e, uint32_t len)
{
    const uint32_t type = e->u.frame.type;
    twt_peer *tp;
    switch (type) {
    case TWT_AP_FRAME_SETUP: {
        // Ensures the 16-byte header is there before num_sets is read from it.
        if (len < TWT_AP_EVT_FRAME_BYTES + TWT_SETUP_DETAILS_BYTES(0))
            return;
        const twt_setup_details *rx = &e->u.frame.setup;
        // The count is bounded by the size of the sets array before it is used to work out the
        // length. Two sets, for example, need 16 + 96 = 112 bytes after the event's fixed part.
        if (rx->twt_ie.num_sets > TWT_MAX_PARAM_SETS ||
            len < TWT_AP_EVT_FRAME_BYTES + TWT_SETUP_DETAILS_BYTES(rx->twt_ie.num_sets))
            return;
        if ((tp = rx_peer(e, TWT_AP_EVT_FRAME_RX)) != nullptr)
            setup_rx(tp, rx);
        return;
    }
    case TWT_AP_FRAME_TEARDOWN:
        if (len < TWT_AP_EVT_FRAME_BYTES + sizeof(twt_teardown))
            return;
        if ((tp = rx_peer(e, TWT_AP_EVT_FRAME_RX)) != nullptr)
            teardown_outcome(tp, &e->u.frame.teardown, true, true);
        return;
    case TWT_AP_FRAME_INFO:
        if (len < TWT_AP_EVT_FRAME_BYTES + sizeof(twt_info))
            return;
        if ((tp = rx_peer(e, TWT_AP_EVT_FRAME_RX)) != nullptr)
            info_rx(tp, &e->u.frame.info);
        return;
    default: WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "TWT AP Unexpected frame type %d", type); return;
    }
}

/* ---- transmit completions ------------------------------------------------------------- */

static void sm_params_of(twt_sm_params *d, const twt_setup_details *det, const d_param_set *set)
{
    // Also zeroes the padding, so the payload holds no stray stack bytes.
    memset(d, 0, sizeof(*d));
    d->token = det->dialog_token;
    d->unsolicited = (det->twt_ie.flags & TWT_IE_F_UNSOLICITED) ? 1 : 0;
    d->set = *set;
}

// Completes the accept context: an acknowledged set becomes a session, an unacknowledged one gives
// its id back.
static void sessions_create(twt_peer *tp, const twt_setup_details *det, bool acked)
{
    if (det->twt_ie.flags & TWT_IE_F_BROADCAST) {
        cmnos_error_trace_record();
        return;
    }
    for (uint32_t i = 0; i < det->twt_ie.num_sets; i++) {
        // The id must lie in 1 to TWT_AP_MAX_SESSIONS; the range is tested before the id is used
        // as a shift count in the bitmap test.
        const d_param_set *set = &det->sets[i];
        /* Only an id this peer's answer bound, and only once. */
        if (set->flow_id == 0 || set->flow_id > TWT_AP_MAX_SESSIONS ||
            (tp->session_bitmap & (1u << set->flow_id)) == 0 || twt_ap_find_session(tp, set->flow_id) != nullptr) {
            cmnos_error_trace_record();
            continue;
        }
        /* A broadcast join between the answer and its completion can
         * take the last SP-bearing place: the agreement is not made. */
        if (!acked || twt_ap_sp_agreements(tp) >= MAX_TWT_SESSION_PER_STA) {
            // A lost frame is ordinary and leaves no trace. Only an acknowledged agreement that no
            // longer fits is recorded as an error.
            if (acked)
                cmnos_error_trace_record();
            twt_ap_dialog_release(tp, set->flow_id);
            continue;
        }
        twt_ap_twt_session_t *s = twt_ap_session_new(tp, set->flow_id);
        if (s == nullptr)
            return;
        // Sent before the setup event is posted, so whatever the session machine reports comes
        // after the host has heard of the session.
        twt_ap_msg_session(tp->tvdev, tp->mac, TWT_AP_SESS_ADDED, s->dialog_id, TWT_AP_ST_OK, det);
        twt_sm_params d;
        sm_params_of(&d, det, set);
        twt_ap_sm_post(s, TWT_SM_E_SETUP, &d, sizeof(d));
        const twt_ap_dialog_ent *de = twt_ap_dialog_ent_of(tp, set->flow_id);
        // Puts back the offset ap_twt_add_i_session stored. Zero means the host gave none and
        // leaves the session's value alone.
        if (de != nullptr && de->twt_offset_us != 0)
            s->twt_offset_us = de->twt_offset_us;
    }
}

static void reneg_completion(twt_peer *tp, const twt_setup_details *det, bool acked)
{
    if (det->twt_ie.flags & TWT_IE_F_BROADCAST)
        return;
    for (uint32_t i = 0; i < det->twt_ie.num_sets; i++) {
        twt_ap_twt_session_t *s = twt_ap_find_session(tp, det->sets[i].flow_id);
        // The session may have ended while the frame was in flight; its set is then skipped.
        if (s == nullptr)
            continue;
        twt_sm_params d;
        sm_params_of(&d, det, &det->sets[i]);
        // An acknowledged renegotiation is reported to the host as an added session with the new
        // parameters. A lost one is reported only to the session machine.
        if (acked) {
            twt_ap_msg_session(tp->tvdev, tp->mac, TWT_AP_SESS_ADDED, s->dialog_id, TWT_AP_ST_OK, det);
            twt_ap_sm_post(s, TWT_SM_E_RENEG_ACK, &d, sizeof(d));
        } else {
            twt_ap_sm_post(s, TWT_SM_E_RENEG_NOACK, &d, sizeof(d));
        }
    }
}

static void ap_twt_setup_tx_completion(uint32_t ctx, twt_peer *tp, const uint8_t *body, uint32_t len, uint32_t status)
{
    twt_setup_details *det = twt_ap_scratch();
    if (twt_parse_setup_frame(det, body, len, tp->tvdev->vdev) != 0) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: ap_twt_setup_tx_completion: parse_setup_frame error", tp->peer_id);
        /* Without the frame's sets there is nothing to complete. */
        return;
    }
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "ap_twt_setup_tx_completion: status=%d, comp_ctxt=%d", status, ctx);
    // The range test needs the broadcast contexts to stay consecutive, from invite to reject. A
    // context that matches no branch needs no action beyond the log.
    if (ctx >= TWT_AP_CTX_BTWT_INVITE && ctx <= TWT_AP_CTX_BTWT_REJECT)
        ap_btwt_setup_tx_completion(ctx, tp, det, status == 0 ? 1u : 0u);
    else if (ctx == TWT_AP_CTX_RENEG)
        reneg_completion(tp, det, status == 0);
    else if (ctx == TWT_AP_CTX_ACCEPT)
        sessions_create(tp, det, status == 0);
}

static void teardown_tx_completion(uint32_t ctx, twt_peer *tp, const uint8_t *body, uint32_t len, uint32_t status)
{
    if (ctx != TWT_AP_CTX_TEARDOWN)
        return;
    // Logged but not the end: teardown_outcome needs the failure to retry or to tell the session.
    if (status != 0)
        WLAN_LOG(
            TWT_LOG_MODULE, TWT_LOG_ERR, "ap_twt_teardown_tx_completion err: status=%d, comp_ctxt=%d", status, ctx);
    twt_teardown td;
    if (twt_parse_teardown_frame(&td, body, len) != 0)
        return;
    teardown_outcome(tp, &td, false, status == 0);
}

static void info_tx_completion(uint32_t ctx, twt_peer *tp, const uint8_t *body, uint32_t len, uint32_t status)
{
    // Three octets are the least that hold category, action and the information field, and they
    // keep len - 2 from wrapping.
    if ((ctx != TWT_AP_CTX_PAUSE && ctx != TWT_AP_CTX_RESUME) || len < 3)
        return;
    twt_info inf;
    if (twt_parse_info_field(&inf, body + 2, len - 2) != 0)
        return;
    const bool acked = status == 0;
    twt_ap_twt_session_t *s = nullptr;
    // The lookup is skipped for an all-flows frame, where s stays null and is not used.
    if (!inf.all && (s = flow_session(tp, inf.flow_id)) == nullptr)
        return;
    const twt_sm_next d = {inf.next_twt, inf.size, 0};
    const bool pause = ctx == TWT_AP_CTX_PAUSE;
    if (inf.all) {
        // A lost all-flows frame changes nothing: no event, no flag, no retry from here.
        if (!acked)
            return;
        post_all(tp, pause ? TWT_SM_E_PAUSE_ALL_ACK : TWT_SM_E_RESUME_ALL_ACK, &d, sizeof(d));
        tp->flags =
            (uint16_t)((tp->flags & ~TWT_PEER_F_ALL_SUSPENDED) | (inf.size == 0 ? TWT_PEER_F_ALL_SUSPENDED : 0u));
        twt_ap_sched_notify_peer(tp);
        return;
    }
    // A pause outcome needs no data, while a resume outcome carries the next TWT that was sent.
    if (pause)
        twt_ap_sm_post(s, acked ? TWT_SM_E_PAUSE_ACK : TWT_SM_E_PAUSE_NOACK, nullptr, 0);
    else
        twt_ap_sm_post(s, acked ? TWT_SM_E_RESUME_ACK : TWT_SM_E_RESUME_NOACK, &d, sizeof(d));
}

void twt_ap_tx_completion(uint32_t ctx, wal_peer *peer, const uint8_t *body, uint32_t len, uint32_t status)
{
    twt_peer *tp = twt_ap_peer_of(peer);
    // The peer may have left before its frame completed, so a failed lookup is normal. The length
    // test covers the two octets read below.
    if (tp == nullptr || tp->tvdev == nullptr || body == nullptr || len < 2)
        return;
    // A completion on another thread is recorded as an error but still handled.
    if (cmnos_thread_get_current_id() != WLAN_THREAD_ID_SCHED0)
        cmnos_error_trace_record();
    if (body[0] != TWT_ACTION_CATEGORY)
        return;
    // The action octet of the sent frame picks the handler; each handler then checks the context
    // itself.
    switch (body[1]) {
    case TWT_ACTION_SETUP: ap_twt_setup_tx_completion(ctx, tp, body, len, status); break;
    case TWT_ACTION_TEARDOWN: teardown_tx_completion(ctx, tp, body, len, status); break;
    case TWT_ACTION_INFO: info_tx_completion(ctx, tp, body, len, status); break;
    default: break;
    }
}
