/*
 * The WAL's access-point power save (see wal_ps_ap.h).
 *
 * Message 5 arrives on the thread that owns the pdev; the receive path
 * calls wal_ps_ap_peer_pm_update on the same thread, and the beacon alert
 * ("WLAN RT0") reads the bitmap there too, so the tables below have one
 * owner and take no lock.  A sleeping station is a row {peer, vdev, AID};
 * the vdev's multicast queues stay paused while one row of the vdev is
 * in use.  The TID pauses go through the connection pause of module 11,
 * which owns the pause counts; this file only decides when.
 */
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_ap_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define WAL_PS_AP_LOG_MODULE 9u
#define WAL_PS_AP_LOG_INFO 3u

namespace {

constexpr uint32_t kCmdRecs = 64;
constexpr uint32_t kSleepers = 64;
constexpr uint32_t kTimVdevs = 64;
/* A sleeping station's TIDs are all held. */
constexpr uint32_t kSleepTids = WAL_TX_PAUSE_TIDS_ALL;
constexpr uint32_t kMcastTids = (1u << WAL_PS_AP_MCAST_TID_A) | (1u << WAL_PS_AP_MCAST_TID_B);

/* State flags of a sleeping station (its service). */
constexpr uint32_t PS_F_SEND = 1u << 1;      /* a send-N of its frames is in progress */
constexpr uint32_t PS_F_POLL_PEND = 1u << 2; /* a PS-Poll waits for its answer */
constexpr uint32_t PS_F_SP_PEND = 1u << 3;   /* a service period waits to start */
constexpr uint32_t PS_F_SP_ACTIVE = 1u << 4; /* a service period runs */
constexpr uint32_t PS_F_SP_SENT_SHIFT = 5;   /* bits 5-7: frames sent in the period */
constexpr uint32_t PS_F_SP_SENT = 7u << PS_F_SP_SENT_SHIFT;

struct sleeper {
    wal_peer *peer;
    wal_vdev *vdev;
    uint32_t aid;
    uint32_t rr; /* the round robin's next position */
    uint32_t flags;
    uint32_t trig_ms;  /* the last trigger's time */
    uint32_t poll_ms;  /* the last PS-Poll's time */
    uint16_t trig_seq; /* the last trigger's sequence number */
    uint8_t trig_seen;
    uint8_t send_tid; /* the TID of the send-N in progress */
    uint8_t sp_last;  /* that send is the service period's last frame */
    uint8_t sp_more;  /* more were queued than the period takes */
    uint16_t sp_left; /* frames the period still sends */
    uint32_t wait_ms; /* since when buffered frames wait (0: none wait) */
    uint8_t eosp_retry; /* service periods armed again in a row */
};
/* A service period is armed again for a newer trigger at most this often. */
constexpr uint32_t kEospRetries = 2;

/* A station's U-APSD configuration, kept from the host's parameters
 * whether or not it sleeps: bits 0-7 the trigger-enabled TIDs, 8-15 the
 * delivery-enabled TIDs, 16-17 the highest-priority delivery-enabled
 * access category, 18-19 the highest-priority one that is not; and the
 * longest service period in frames (0: no limit).  The peer is compared,
 * never read. */
struct ps_cfg {
    const wal_peer *peer;
    uint32_t uapsd;
    uint32_t max_sp;
};

/* The order in which the TIDs are served. */
constexpr uint8_t kPollOrder[] = {17, 23, 7, 6, 5, 4, 16, 3, 0, 2, 1};
constexpr uint32_t kPollOrderLen = sizeof kPollOrder;
/* Send-N flags of a PS-Poll's answer: one frame, more on that TID, the
 * access category's TID asked when none waits. */
constexpr uint32_t kPollFlagsLast = 48;
constexpr uint32_t kPollFlagsMore = 50;
constexpr uint32_t kPollFlagsEmpty = 1072;
/* Send-N flags of a service period: End Of Service Period on its last
 * frame, whose More Data stays when frames remain beyond the period. */
constexpr uint32_t kSpFlags = 52;
constexpr uint32_t kSpFlagsKeepMoreData = 2;
/* A frame of the period before its last: More Data kept, no EOSP. */
constexpr uint32_t kSpFlagsMore = 50;
/* Null-frame flags that end an empty service period (QoS, non-QoS peer). */
constexpr uint32_t kSpNullFlagsQos = 1028;
constexpr uint32_t kSpNullFlagsNonQos = 1030;
/* A legacy access category's TID (BE, BK, VI, VO). */
constexpr uint8_t kAcTid[4] = {0, 1, 5, 6};
constexpr uint32_t kVdevsSuspended = 16;

/* A vdev's traffic-indication bits: bit AID mod 8 of byte AID / 8 for
 * each sleeping station with frames waiting, and whether they changed
 * since the last wal_ps_ap_tim_update. */
struct tim_state {
    uint8_t bits[WAL_PS_AP_TIM_BYTES];
    uint8_t changed;
    uint16_t nbits;  /* AID bits set */
    uint16_t nsleep; /* sleeping stations of the vdev */
};

wal_ps_ap_cmd_rec g_cmds[kCmdRecs];
sleeper g_sleep[kSleepers];
/* The rows from here on have held no station since the reset. */
uint32_t g_sleep_used;
ps_cfg g_cfg[kSleepers];
tim_state g_tim[kTimVdevs];
/* Access-point vdevs whose power-save service is suspended (while their
 * group frames go after a DTIM beacon); compared, never read. */
const wal_vdev *g_suspended[kVdevsSuspended];
/* The software peer ids of the sleeping stations, one bit each: written
 * by the owner, read by the transmit enqueue on its own thread (atomic
 * words, so that the enqueue posts news only of sleeping stations). */
constexpr uint32_t kIdWords = 128;
uint32_t g_asleep_ids[kIdWords];
/* Messages 5 of other threads that found the owner's queue full. */
uint32_t g_msg_drops;

void id_mark(const wal_peer *peer, bool asleep)
{
    const uint32_t id = peer->sw_peer_id;
    if (id >= kIdWords * 32)
        return;
    const uint32_t bit = 1u << (id % 32);
    if (asleep)
        __atomic_fetch_or(&g_asleep_ids[id / 32], bit, __ATOMIC_RELEASE);
    else
        __atomic_fetch_and(&g_asleep_ids[id / 32], ~bit, __ATOMIC_RELEASE);
}

bool id_asleep(const wal_peer *peer)
{
    const uint32_t id = peer->sw_peer_id;
    return id < kIdWords * 32 && (__atomic_load_n(&g_asleep_ids[id / 32], __ATOMIC_ACQUIRE) >> (id % 32) & 1u) != 0;
}

void tim_set(sleeper *s, bool set);
void sendn_done_cb(wal_peer *peer, wal_peer_event *evt);

bool known_cmd(uint32_t c)
{
    return c == WAL_PS_AP_CMD_PEER_STATE || c == WAL_PS_AP_CMD_VDEV_VALUE || c == WAL_PS_AP_CMD_PEER_PARAM ||
           c == WAL_PS_AP_CMD_CAB_DONE || c == WAL_PS_AP_CMD_CAB_START;
}

sleeper *sleeper_of(const wal_peer *peer)
{
    for (auto &s : g_sleep)
        if (s.peer != nullptr && s.peer == peer)
            return &s;
    return nullptr;
}

sleeper *free_row(void)
{
    for (auto &s : g_sleep)
        if (s.peer == nullptr)
            return &s;
    return nullptr;
}

bool peer_deleting(const wal_peer *peer)
{
    if (peer->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return false;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    return q != nullptr && q->peer == peer && (q->qpeer_flags & QPEER_F_DELETING) != 0;
}

void mcast_pause(wal_vdev *vdev, bool pause)
{
    wal_peer *bss = vdev->bss_peer;
    if (bss == nullptr)
        return;
    if (pause)
        (void)wal_peer_tx_pause_tids(bss, WAL_PS_AP_PAUSE_MODULE, kMcastTids, 0, nullptr, 0);
    else
        (void)wal_peer_tx_unpause_tids(bss, WAL_PS_AP_PAUSE_MODULE, kMcastTids, nullptr, 0);
}

void wake(sleeper *s)
{
    wal_peer *peer = s->peer;
    wal_vdev *vdev = s->vdev;
    tim_set(s, false);
    id_mark(peer, false);
    *s = sleeper{};
    (void)wal_peer_unregister_event(peer, nullptr, sendn_done_cb);
    (void)wal_peer_tx_unpause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kSleepTids, nullptr, 0);
    wal_ps_ap_sleep_sta_dec(vdev);
}

uint32_t tid_frames(const wal_tid *t)
{
    if (t == nullptr)
        return 0;
    /* The transmit path's count of what the TID holds, in software and in
     * the hardware queues; a frame queue filled without it counts too. */
    const uint32_t n = wal_tid_pending_frames(const_cast<wal_tid *>(t), 0);
    if (n != 0)
        return n;
    const uint32_t q = t->frq.num_mpdus > 0 ? (uint32_t)t->frq.num_mpdus : 0u;
    return q + t->frq.held_cnt + t->hw_count;
}

/* Frames on the peer's TIDs of mask. */
uint32_t frames_on(wal_peer *peer, uint32_t mask)
{
    uint32_t n = 0;
    for (uint32_t tid = 0; tid < 32; tid++)
        if (mask >> tid & 1u)
            n += tid_frames(wal_peer_get_tid(peer, tid));
    return n;
}

tim_state *tim_of(const wal_vdev *vdev) { return vdev->vdev_id < kTimVdevs ? &g_tim[vdev->vdev_id] : nullptr; }

/* A waiting time is never 0 (0 means none wait). */
uint32_t wait_stamp(void)
{
    const uint32_t now = (uint32_t)cmnos_time_ms();
    return now != 0 ? now : 1u;
}

/* Sets or clears the station's bit; a change marks the vdev's bitmap. */
void tim_set(sleeper *s, bool set)
{
    /* The waiting time follows the frames, whether or not the AID has a
     * bit: stamped once when frames start to wait, cleared when none do. */
    if (!set)
        s->wait_ms = 0;
    else if (s->wait_ms == 0)
        s->wait_ms = wait_stamp();
    tim_state *t = tim_of(s->vdev);
    if (t == nullptr || s->aid > WAL_PS_AP_AID_MAX)
        return;
    uint8_t &byte = t->bits[s->aid / 8];
    const uint8_t bit = (uint8_t)(1u << (s->aid % 8));
    if (((byte & bit) != 0) == set)
        return;
    byte = set ? (uint8_t)(byte | bit) : (uint8_t)(byte & ~bit);
    t->nbits = (uint16_t)(set ? t->nbits + 1u : t->nbits - 1u);
    t->changed = 1;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_ML_AP_PS: WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = %x IsTimSet = %d",
             (uint32_t)s->vdev->vdev_id << 16 | s->aid,
             set ? 1u : 0u);
}

ps_cfg *cfg_of(const wal_peer *peer)
{
    for (auto &c : g_cfg)
        if (c.peer != nullptr && c.peer == peer)
            return &c;
    return nullptr;
}

uint32_t uapsd_of(const wal_peer *peer)
{
    const ps_cfg *c = cfg_of(peer);
    return c != nullptr ? c->uapsd : 0u;
}

uint32_t deliv_of(const wal_peer *peer) { return uapsd_of(peer) >> 8 & 0xFFu; }

/* The TIDs a PS-Poll (and the bit of a station that does not deliver on
 * every category) looks at: those not delivery-enabled, with 17 and 23,
 * and 16 following TID 0. */
uint32_t legacy_mask(uint32_t deliv)
{
    uint32_t m = (~deliv & 0xFFu) | 1u << 17 | 1u << 23;
    if (!(deliv & 1u))
        m |= 1u << 16;
    return m;
}

/* The delivery-enabled TIDs, with 17 and 23, and 16 following TID 0. */
uint32_t deliv_mask(uint32_t deliv)
{
    uint32_t m = deliv | 1u << 17 | 1u << 23;
    if (deliv & 1u)
        m |= 1u << 16;
    return m;
}

/* The TIDs whose frames set a sleeping station's bit. */
uint32_t tim_mask(const wal_peer *peer)
{
    const uint32_t deliv = deliv_of(peer);
    return deliv == 0xFFu ? deliv_mask(deliv) : legacy_mask(deliv);
}

/* The bit follows the frames waiting on the sleeping station's TIDs. */
void tim_sync(sleeper *s) { tim_set(s, frames_on(s->peer, tim_mask(s->peer)) != 0); }

uint32_t who(const sleeper *s) { return (uint32_t)s->vdev->vdev_id << 16 | s->aid; }

bool vdev_suspended(const wal_vdev *vdev)
{
    for (const wal_vdev *v : g_suspended)
        if (v != nullptr && v == vdev)
            return true;
    return false;
}

/* The next TID of mask with frames in the round robin, and its count;
 * false when none has frames. */
bool rr_pick(sleeper *s, uint32_t mask, uint32_t *tid, uint32_t *n)
{
    for (uint32_t i = 0; i < kPollOrderLen; i++) {
        const uint32_t t = kPollOrder[(s->rr + i) % kPollOrderLen];
        if (!(mask >> t & 1u))
            continue;
        const uint32_t c = tid_frames(wal_peer_get_tid(s->peer, t));
        if (c == 0)
            continue;
        s->rr = (s->rr + i + 1) % kPollOrderLen;
        *tid = t;
        *n = c;
        return true;
    }
    return false;
}

/* Grants n frames of tid (the request is posted to the pause layer on
 * this thread); the send is in progress until its send-N completes. */
void grant(sleeper *s, uint32_t tid, uint32_t n, uint32_t flags)
{
    s->flags |= PS_F_SEND;
    s->send_tid = (uint8_t)tid;
    wal_peer_tx_send_n_req(s->peer, tid, n, flags);
}

/* Whether the station's grant is still in progress.  A grant the pause
 * layer did not take (its TID is not in its send-N once the request was
 * served, before the next frame of the station is) never completes: it
 * ends here. */
bool send_busy(sleeper *s)
{
    if (!(s->flags & PS_F_SEND))
        return false;
    const wal_tid *t = wal_peer_get_tid(s->peer, s->send_tid);
    if (t != nullptr && wal_tid_tx_pause_is(t, TX_PAUSE_SEND_N))
        return true;
    s->flags &= ~(PS_F_SEND | PS_F_SP_ACTIVE);
    return false;
}

void pspoll_resp(sleeper *s)
{
    const uint32_t deliv = deliv_of(s->peer);
    uint32_t mask = legacy_mask(deliv);
    const uint32_t allowed = mask;
    uint32_t tid = 0, n = 0;
    bool found = rr_pick(s, mask, &tid, &n);
    if (!found && deliv == 0xFFu) {
        mask = deliv_mask(deliv);
        found = rr_pick(s, mask, &tid, &n);
    }
    s->flags &= ~PS_F_POLL_PEND;
    if (found) {
        const uint32_t flags = n > 1 ? kPollFlagsMore : kPollFlagsLast;
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = %x Tid = %d Flags = 0x%x legacy_tidmask = 0x%x "
                 "allowed_legacy_tidmask = 0x%x",
                 who(s),
                 tid,
                 flags,
                 mask,
                 allowed);
        grant(s, tid, 1, flags);
        return;
    }
    /* Nothing waits: the TID of the highest-priority legacy category is
     * asked for what it has. */
    const uint32_t ac_tid = kAcTid[uapsd_of(s->peer) >> 18 & 3u];
    wal_peer_tx_send_n_req(s->peer, ac_tid, 1, kPollFlagsEmpty);
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_PSPOLL_ERROR vdev_id | AssocID = %x TidPaused = %d AllowdLegacyTidMask = 0x%x "
             "LegacyTidMask = 0x%x",
             who(s),
             0u,
             allowed,
             mask);
}

/* A PS-Poll of the sleeping station: answered now, or once the send in
 * progress completes (or the vdev's service resumes). */
void pspoll_req(sleeper *s)
{
    s->poll_ms = (uint32_t)cmnos_time_ms();
    if (send_busy(s) || vdev_suspended(s->vdev)) {
        s->flags |= PS_F_POLL_PEND;
        return;
    }
    pspoll_resp(s);
}

/* The service period's next send: one frame of the delivery-enabled TID
 * the round robin picks, granted alone (a send-N of one frame ends with
 * it while the TID stays held), More Data kept.  The period's frames are
 * counted when it starts (what the delivery-enabled TIDs hold, up to its
 * length): the last carries End Of Service Period, keeping More Data when
 * more were queued than the period takes.  Nothing queued: a null frame
 * ends the period. */
void sp_send(sleeper *s)
{
    const uint32_t deliv = deliv_of(s->peer);
    uint32_t sent = (s->flags & PS_F_SP_SENT) >> PS_F_SP_SENT_SHIFT;
    uint32_t tid = 0, n = 0;
    if (s->sp_left == 0 || !rr_pick(s, deliv, &tid, &n)) {
        const qcache_peer *q = _wal_get_qcache_peer(s->peer->sw_peer_id);
        const bool qos = q != nullptr && (q->type_flags & QPEER_T_QOS) != 0;
        (void)wal_ps_ap_send_null(s->peer, qos ? kSpNullFlagsQos : kSpNullFlagsNonQos, uapsd_of(s->peer) >> 16 & 3u);
        sent = sent < 7 ? sent + 1 : 7;
        s->flags = (s->flags & ~(PS_F_SP_SENT | PS_F_SP_ACTIVE)) | sent << PS_F_SP_SENT_SHIFT;
        return;
    }
    const bool last = s->sp_left <= 1;
    s->sp_left--;
    sent = sent < 7 ? sent + 1 : 7;
    s->flags = (s->flags & ~PS_F_SP_SENT) | sent << PS_F_SP_SENT_SHIFT;
    s->sp_last = last ? 1 : 0;
    grant(s, tid, 1, last ? kSpFlags | (s->sp_more ? kSpFlagsKeepMoreData : 0u) : kSpFlagsMore);
}

/* A trigger (at now ms) starts a service period unless one runs; while a
 * send is in progress or the vdev's service is suspended it waits, and a
 * PS-Poll's pending answer goes first. */
void sp_start(sleeper *s, uint32_t now)
{
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_TRIGGER vdev_id | AssocID = %x A_MILLISECONDS = %u USPActive = %d SendNInProgress = %d "
             "flags %d",
             who(s),
             now,
             (s->flags & PS_F_SP_ACTIVE) ? 1u : 0u,
             (s->flags & PS_F_SEND) ? 1u : 0u,
             s->flags);
    const bool busy = send_busy(s);
    if (s->flags & PS_F_SP_ACTIVE)
        return;
    if (busy || vdev_suspended(s->vdev)) {
        s->flags |= PS_F_SP_PEND;
        return;
    }
    if (s->flags & PS_F_POLL_PEND)
        return;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_START_SP vdev_id = %d AssocID = %d A_MILLISECONDS = %u",
             s->vdev->vdev_id,
             s->aid,
             now);
    s->flags = (s->flags & ~(PS_F_SP_ACTIVE | PS_F_SP_SENT)) | PS_F_SP_ACTIVE;
    const ps_cfg *c = cfg_of(s->peer);
    const uint32_t queued = frames_on(s->peer, deliv_of(s->peer));
    const uint32_t room = c != nullptr && c->max_sp != 0 ? c->max_sp : 0xFFFFu;
    s->sp_left = (uint16_t)(queued < room ? queued : room);
    s->sp_more = queued > s->sp_left ? 1 : 0;
    sp_send(s);
}

/* What waits once a send completed or the vdev's service resumed: a
 * pending service period, else a pending PS-Poll's answer, else the
 * running period's next send. */
void next_response(sleeper *s)
{
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_NEXT_RESPONSE vdev_id | AssocID = %x USPActive = %d PendingUSP = %d PendingPollResp = %d",
             who(s),
             (s->flags & PS_F_SP_ACTIVE) ? 1u : 0u,
             (s->flags & PS_F_SP_PEND) ? 1u : 0u,
             (s->flags & PS_F_POLL_PEND) ? 1u : 0u);
    if (s->flags & PS_F_SP_PEND) {
        s->flags &= ~PS_F_SP_PEND;
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_START_SP vdev_id | AssocID = %x last_rx_trigger_time = %u",
                 who(s),
                 s->trig_ms);
        sp_start(s, s->trig_ms);
    } else if (s->flags & PS_F_POLL_PEND) {
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_PSPOLL_RESP vdev_id = %x AssocID = %x ",
                 s->vdev->vdev_id,
                 s->aid);
        pspoll_resp(s);
    } else if (s->flags & PS_F_SP_ACTIVE) {
        sp_send(s);
    }
}

/* The end of a service period completed at comp_ms.  A trigger newer than
 * the completion came while the period ran and found it busy: the period
 * is armed again for it, at most twice in a row. */
bool eosp_done(sleeper *s, uint32_t comp_ms)
{
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = %x tx_comp_ts = %u last_rx_trigger_time = %u",
             who(s),
             comp_ms,
             s->trig_ms);
    /* A trigger already pending (it came while the period's last send
     * was in progress) stays pending. */
    s->flags &= ~PS_F_SP_ACTIVE;
    if ((int32_t)(comp_ms - s->trig_ms) >= 0) {
        s->eosp_retry = 0;
        return false;
    }
    if (++s->eosp_retry > kEospRetries) {
        s->eosp_retry = 0;
        return false;
    }
    s->flags |= PS_F_SP_PEND;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_COMPLETED_EOSP vdev_id | AssocID = %x retried %d",
             who(s),
             s->eosp_retry);
    return true;
}

/* Peer event 0x10: a send-N of one of the sleeping station's TIDs ended
 * (on the thread that registered it, the pdev's owner).  The station's
 * own send ends there; a service period whose last frame it was (with
 * End Of Service Period) ends with it, else its next frame goes. */
void sendn_done_cb(wal_peer *peer, wal_peer_event *evt)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr || evt == nullptr || !(s->flags & PS_F_SEND))
        return;
    uint32_t tid = 0;
    memcpy(&tid, evt->payload, sizeof tid);
    if (tid != s->send_tid)
        return;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_SEND_N_COMPLETE vdev_id | AssocID = %x USPActive = %d PendingPollResp = %d",
             who(s),
             (s->flags & PS_F_SP_ACTIVE) ? 1u : 0u,
             (s->flags & PS_F_POLL_PEND) ? 1u : 0u);
    s->flags &= ~PS_F_SEND;
    if ((s->flags & PS_F_SP_ACTIVE) && s->sp_last)
        (void)eosp_done(s, (uint32_t)cmnos_time_ms());
    next_response(s);
    tim_sync(s);
}

}  // namespace

/* ---- commands ------------------------------------------------------------------------ */

namespace {

/* A peer the command names: on an access-point vdev and not being deleted
 * (the WLAN layer posts its commands before the deletion's own messages,
 * so the peer is still there). */
bool cmd_peer_ok(const wal_peer *peer)
{
    return peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_AP && peer != peer->vdev->bss_peer &&
           !peer_deleting(peer);
}

void vdev_suspend(const wal_vdev *vdev, bool on)
{
    const wal_vdev **free_slot = nullptr;
    for (const wal_vdev *&v : g_suspended) {
        if (v == vdev) {
            if (!on)
                v = nullptr;
            return;
        }
        if (v == nullptr && free_slot == nullptr)
            free_slot = &v;
    }
    if (on && free_slot != nullptr)
        *free_slot = vdev;
}

/* Commands 20 and 5 suspend and resume the vdev's power-save service
 * (its group frames go after the DTIM beacon); the resume serves what
 * waited.  Command 4 sets a peer's parameter. */
void cmd_apply(const wal_ps_ap_cmd *c)
{
    switch (c->command) {
    case WAL_PS_AP_CMD_CAB_START: vdev_suspend(static_cast<const wal_vdev *>(c->handle), true); return;
    case WAL_PS_AP_CMD_CAB_DONE:
        if (!vdev_suspended(static_cast<const wal_vdev *>(c->handle)))
            return;
        vdev_suspend(static_cast<const wal_vdev *>(c->handle), false);
        for (auto &s : g_sleep)
            if (s.peer != nullptr && s.vdev == c->handle && !(s.flags & PS_F_SEND))
                next_response(&s);
        return;
    case WAL_PS_AP_CMD_PEER_PARAM: {
        wal_peer *peer = static_cast<wal_peer *>(c->handle);
        if (cmd_peer_ok(peer))
            wal_ps_ap_set_param(peer, c->param, c->value);
        return;
    }
    default: return;
    }
}

}  // namespace

void wal_ps_pdev_attach(wal_pdev *)
{
    cmnos_thread_msg_data_handler_set(WAL_PS_AP_MSG_ID, wal_ps_ap_sa_msg_handler, nullptr);
}

void wal_ps_ap_sa_msg_handler(void *, void *payload, uint16_t length)
{
    if (payload == nullptr || length < sizeof(wal_ps_ap_cmd))
        return;
    wal_ps_ap_cmd c;
    memcpy(&c, payload, sizeof c);
    if (c.handle == nullptr)
        return;
    if (c.command == WAL_PS_AP_CMD_PSPOLL) {
        /* Compared first: only a sleeping station's peer is read. */
        if (sleeper_of(static_cast<const wal_peer *>(c.handle)) != nullptr)
            (void)wal_ps_ap_pspoll(static_cast<wal_peer *>(c.handle), c.param);
        return;
    }
    if (c.command == WAL_PS_AP_CMD_PEER_ENQ) {
        /* The handle is only compared, never read: the peer may be gone. */
        sleeper *s = sleeper_of(static_cast<const wal_peer *>(c.handle));
        if (s != nullptr)
            tim_sync(s);
        return;
    }
    if (!known_cmd(c.command))
        return;
    cmd_apply(&c);
    wal_ps_ap_cmd_rec *free_rec = nullptr;
    for (auto &r : g_cmds) {
        if (r.handle == c.handle && r.command == c.command) {
            r.count++, r.param = c.param, r.value = c.value;
            return;
        }
        if (r.handle == nullptr && free_rec == nullptr)
            free_rec = &r;
    }
    if (free_rec != nullptr)
        *free_rec = {c.handle, c.command, 1, c.param, c.value};
}

const wal_ps_ap_cmd_rec *wal_ps_ap_cmd_rec_get(const void *handle, uint32_t command)
{
    for (const auto &r : g_cmds)
        if (handle != nullptr && r.handle == handle && r.command == command)
            return &r;
    return nullptr;
}

uint32_t wal_ps_ap_uapsd_cfg(uint32_t old, uint32_t value)
{
    static const uint32_t k_deliv[4] = {0x900, 0x600, 0x3000, 0xC000};
    static const uint32_t k_trig[4] = {0x9, 0x6, 0x30, 0xC0};
    /* Access categories from the highest priority: VO, VI, BE, BK. */
    static const uint8_t k_prio[4] = {3, 2, 0, 1};
    uint32_t c = 0;
    for (uint32_t ac = 0; ac < 4; ac++) {
        if (value >> (2 * ac) & 1u)
            c |= k_deliv[ac];
        if (value >> (2 * ac + 1) & 1u)
            c |= k_trig[ac];
    }
    bool have_deliv = false, have_legacy = false;
    for (uint8_t ac : k_prio) {
        const bool deliv = (value >> (2 * ac) & 1u) != 0;
        if (deliv && !have_deliv) {
            c |= (uint32_t)ac << 16;
            have_deliv = true;
        } else if (!deliv && !have_legacy) {
            c |= (uint32_t)ac << 18;
            have_legacy = true;
        }
    }
    return (old & ~0xFFFFFu) | c;
}

void wal_ps_ap_set_param(wal_peer *peer, uint32_t param, uint32_t value)
{
    if (peer == nullptr)
        return;
    sleeper *asleep = sleeper_of(peer);
    const wlan_peer *wp = wlan_peer_of_wal_peer(peer);
    const uint32_t aid = wp != nullptr ? wp->aid : 0u;
    const uint32_t id = (uint32_t)(peer->vdev != nullptr ? peer->vdev->vdev_id : 0u) << 16 | aid;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = %x Param = %d Value = %d",
             id,
             param,
             value);
    if (param != WAL_PS_AP_PARAM_UAPSD && param != WAL_PS_AP_PARAM_MAX_SP)
        return;
    ps_cfg *c = cfg_of(peer);
    if (c == nullptr) {
        for (auto &r : g_cfg)
            if (r.peer == nullptr) {
                c = &r;
                break;
            }
        if (c == nullptr)
            return;
        *c = {peer, 0, 0};
    }
    if (param == WAL_PS_AP_PARAM_MAX_SP) {
        c->max_sp = value >= 1 && value <= 3 ? 2 * value : 0u;
        return;
    }
    c->uapsd = wal_ps_ap_uapsd_cfg(c->uapsd, value);
    WLAN_LOG(
        WAL_PS_AP_LOG_MODULE,
        WAL_PS_AP_LOG_INFO,
        "WAL_AP_PS_DBGIG_UAPSD_CFG vdev_id | AssocID = %x UAPSDTriggerTids | UAPSDDeliveryTids = 0x%x, LegacyAC 0x%x",
        id,
        c->uapsd & 0xFFFFu,
        c->uapsd >> 18 & 3u);
    /* A sleeping station's bit follows the TIDs it now polls for. */
    if (asleep != nullptr)
        tim_sync(asleep);
}

uint32_t wal_ps_ap_peer_uapsd(const wal_peer *peer) { return uapsd_of(peer); }

uint32_t wal_ps_ap_peer_max_sp(const wal_peer *peer)
{
    const ps_cfg *c = cfg_of(peer);
    return c != nullptr ? c->max_sp : 0u;
}

uint32_t wal_ps_ap_is_uapsd(const wal_peer *peer) { return (uapsd_of(peer) & 0xFFFFu) != 0; }

uint32_t wal_ps_ap_is_out_of_sync_sta(wal_peer *peer, uint32_t thresh_ms)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    /* A station that takes everything in service periods never polls. */
    if (s == nullptr || (uapsd_of(peer) >> 8 & 0xFFu) == 0xFFu)
        return 0;
    const uint32_t depth = frames_on(peer, kSleepTids);
    if (depth == 0) {
        s->wait_ms = 0;
        return 0;
    }
    if (s->wait_ms == 0)
        return 0;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    const uint32_t waited = now - s->wait_ms;
    if (waited < thresh_ms)
        return 0;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "wal_ps_ap_is_out_of_sync_sta: AssocID=%d, Timestamp=%d, OldestTxBufferedWaitingMs=%d, detect_thresh=%d, "
             "QDepeth=%d",
             s->aid,
             now,
             waited,
             thresh_ms,
             depth);
    return 1;
}

uint32_t wal_ps_ap_frame_has_pm(uint32_t fc)
{
    const uint32_t type = fc >> 2 & 3u, subtype = fc >> 4 & 0xFu;
    if (type == WAL_PS_AP_FC_TYPE_DATA)
        return 1;
    return type == WAL_PS_AP_FC_TYPE_MGMT && (WAL_PS_AP_PM_MGMT_SUBTYPES >> subtype & 1u) != 0 ? 1u : 0u;
}

void wal_ps_ap_reset(void)
{
    memset(g_cfg, 0, sizeof g_cfg);
    memset(g_suspended, 0, sizeof g_suspended);
    memset(g_cmds, 0, sizeof g_cmds);
    memset(g_sleep, 0, sizeof g_sleep);
    g_sleep_used = 0;
    memset(g_tim, 0, sizeof g_tim);
    memset(g_asleep_ids, 0, sizeof g_asleep_ids);
}

/* ---- sleeping stations --------------------------------------------------------------- */

uint32_t wal_ps_ap_peer_pm_update(wal_peer *peer, uint32_t aid, uint32_t pm)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_AP ||
        peer == peer->vdev->bss_peer)
        return 0;
    sleeper *s = sleeper_of(peer);
    if (!pm) {
        if (s == nullptr)
            return 0;
        wake(s);
        return 1;
    }
    if (s != nullptr || peer_deleting(peer))
        return 0;
    sleeper *slot = free_row();
    if (slot == nullptr)
        return 0;
    *slot = sleeper{};
    slot->peer = peer, slot->vdev = peer->vdev, slot->aid = aid;
    if ((uint32_t)(slot - g_sleep) >= g_sleep_used)
        g_sleep_used = (uint32_t)(slot - g_sleep) + 1u;
    id_mark(peer, true);
    /* The end of each send-N of its frames comes back on this thread. */
    (void)wal_peer_register_event(peer, nullptr, sendn_done_cb, WAL_PEER_EVT_SENDN_DONE);
    (void)wal_peer_tx_pause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kSleepTids, 0, nullptr, 0);
    wal_ps_ap_sleep_sta_inc(peer->vdev);
    tim_sync(slot);
    return 1;
}

uint32_t wal_ps_ap_pspoll(wal_peer *peer, uint32_t aid)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_PSPOLL_REQ AssocID = %d Aid = %d PeerPSEnabled = %d SendNInProgress = %d",
             s != nullptr ? s->aid : 0u,
             aid,
             s != nullptr ? 1u : 0u,
             s != nullptr && (s->flags & PS_F_SEND) ? 1u : 0u);
    if (s == nullptr || aid != s->aid)
        return 0;
    pspoll_req(s);
    return 1;
}

void wal_ps_ap_pspoll_rx(wal_peer *peer, uint32_t aid)
{
    if (peer == nullptr || peer->pdev == nullptr)
        return;
    cmnos_thread_blk *t = peer->pdev->owner;
    if (t == nullptr || t == cmnos_thread_get_current()) {
        (void)wal_ps_ap_pspoll(peer, aid);
        return;
    }
    /* A flood of polls fills the owner's queue: the ones that find no room
     * are counted and lost, and the station polls again. */
    void *m = cmnos_thread_msg_reserve(t, WAL_PS_AP_MSG_ID, sizeof(wal_ps_ap_cmd));
    if (m == nullptr) {
        __atomic_fetch_add(&g_msg_drops, 1u, __ATOMIC_RELAXED);
        return;
    }
    const wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PSPOLL, 0, peer, aid, 0};
    memcpy(m, &c, sizeof c);
    cmnos_thread_msg_post(t);
}

uint32_t wal_ps_ap_rx_qos(wal_peer *peer, uint32_t fc, uint32_t qos, uint32_t seq)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr)
        return 0;
    const uint32_t tid = qos & 7u;
    const uint32_t uapsd = uapsd_of(peer);
    const uint32_t trig = uapsd & 0xFFu;
    if (trig == 0) {
        /* A station without trigger-enabled TIDs polls with it. */
        pspoll_req(s);
        return 1;
    }
    if (!(trig >> tid & 1u)) {
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_NO_TRIGGER  AssocID = %d peer_handle->uapsd_trigger_tids = %d Tid = %d",
                 s->aid,
                 trig,
                 tid);
        return 0;
    }
    const uint32_t seqno = seq >> 4 & 0xFFFu;
    const bool retry = (fc & 0x0800u) != 0;
    if (s->trig_seen && retry && seqno == s->trig_seq) {
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_DUPLICATE_TRIGGER  AssocID = %d SeqNO = %d Tid = %d",
                 s->aid,
                 seqno,
                 tid);
        return 0;
    }
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_TRIGGER  AssocID = %d peer_handle->uapsd_trigger_tids = %d Tid = %d seq = %d retry %d",
             s->aid,
             trig,
             tid,
             seqno,
             retry ? 1u : 0u);
    s->trig_seq = (uint16_t)seqno;
    s->trig_seen = 1;
    s->trig_ms = (uint32_t)cmnos_time_ms();
    if ((uapsd >> 8 & 0xFFu) != 0)
        sp_start(s, s->trig_ms);
    return 1;
}

uint32_t wal_ps_ap_peer_is_asleep(const wal_peer *peer) { return peer != nullptr && sleeper_of(peer) != nullptr; }

void wal_ps_ap_peer_detach(wal_peer *peer)
{
    ps_cfg *c = peer != nullptr ? cfg_of(peer) : nullptr;
    if (c != nullptr)
        *c = ps_cfg{};
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr)
        return;
    /* The deletion releases the peer's TIDs; only the vdev's multicast
     * queues are let go here, when no other station sleeps. */
    wal_vdev *vdev = s->vdev;
    tim_set(s, false);
    id_mark(peer, false);
    *s = sleeper{};
    (void)wal_peer_unregister_event(peer, nullptr, sendn_done_cb);
    wal_ps_ap_sleep_sta_dec(vdev);
}

uint32_t wal_ps_buf_peer_eosp_done(wal_peer *peer, uint32_t comp_ms)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr)
        return 0;
    return eosp_done(s, comp_ms) ? 1u : 0u;
}

uint32_t wal_ps_ap_msg_drops(void) { return __atomic_load_n(&g_msg_drops, __ATOMIC_RELAXED); }

bool wal_ps_ap_peer_dozes(const wal_peer *peer) { return peer != nullptr && id_asleep(peer); }

void wal_ps_peer_enq_event(wal_peer *peer)
{
    /* Called by the transmit enqueue on its own thread: the sleep state
     * belongs to the pdev's owner, so the news goes there as message 5. */
    if (peer == nullptr || peer->pdev == nullptr || !id_asleep(peer))
        return;
    cmnos_thread_blk *t = peer->pdev->owner;
    void *m = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_PS_AP_MSG_ID, sizeof(wal_ps_ap_cmd)) : nullptr;
    if (m == nullptr) {
        __atomic_fetch_add(&g_msg_drops, 1u, __ATOMIC_RELAXED);
        return;
    }
    const wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PEER_ENQ, 0, peer, 0, 0};
    memcpy(m, &c, sizeof c);
    cmnos_thread_msg_post(t);
}

/* The vdev's handlers hear the new count with the BSS peer; the first
 * sleeping station holds the multicast queues, the last one awake lets
 * them go. */
static void sleep_sta_changed(wal_vdev *vdev, uint32_t count, bool inc)
{
    wal_peer *bss = vdev->bss_peer;
    wal_vdev_event evt{};
    evt.event = WAL_PS_AP_VDEV_EVT_SLEEP_STA;
    evt.word1 = count;
    evt.word2 = (uint32_t)(uintptr_t)bss;
    wal_vdev_deliver_event(vdev, &evt, WAL_PS_AP_VDEV_EVT_SLEEP_STA);
    const bool change = inc ? count == 1 : count == 0;
    if (change)
        mcast_pause(vdev, inc);
    const uint32_t mask = change ? kMcastTids : 0u;
    wal_tid *nonqos = bss != nullptr ? wal_peer_get_tid(bss, WAL_PS_AP_MCAST_TID_A) : nullptr;
    wal_tid *mgmt = bss != nullptr ? wal_peer_get_tid(bss, WAL_PS_AP_MCAST_TID_B) : nullptr;
    if (inc)
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_SLEEP_STA_INC vdev_id = %d mcast_ps_always_allow:%d num_sleeping_sta:%d "
                 "tid_pause_bitmap:%d non_qos_tidq: %p mgmt_tidq: %p mcbc_tids_pause_bitmap: 0x%x",
                 vdev->vdev_id,
                 0u,
                 count,
                 mask,
                 (uint32_t)(uintptr_t)nonqos,
                 (uint32_t)(uintptr_t)mgmt,
                 count != 0 ? kMcastTids : 0u);
    else
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_SLEEP_STA_DEC vdev_id = %d mcast_ps_always_allow:%d num_sleeping_sta:%d "
                 "tid_pause_bitmap:%d non_qos_tidq: %p mgmt_tidq: %p mcbc_tids_pause_bitmap: 0x%x",
                 vdev->vdev_id,
                 0u,
                 count,
                 mask,
                 (uint32_t)(uintptr_t)nonqos,
                 (uint32_t)(uintptr_t)mgmt,
                 count != 0 ? kMcastTids : 0u);
}

void wal_ps_ap_sleep_sta_inc(wal_vdev *vdev)
{
    tim_state *t = vdev != nullptr ? tim_of(vdev) : nullptr;
    if (t == nullptr || t->nsleep == 0xFFFFu)
        return;
    t->nsleep++;
    sleep_sta_changed(vdev, t->nsleep, true);
}

void wal_ps_ap_sleep_sta_dec(wal_vdev *vdev)
{
    tim_state *t = vdev != nullptr ? tim_of(vdev) : nullptr;
    if (t == nullptr || t->nsleep == 0)
        return;
    t->nsleep--;
    sleep_sta_changed(vdev, t->nsleep, false);
}

uint32_t wal_ps_ap_sleep_sta_count(const wal_vdev *vdev)
{
    const tim_state *t = vdev != nullptr ? tim_of(vdev) : nullptr;
    return t != nullptr ? t->nsleep : 0u;
}

uint32_t wal_ps_ap_peer_in_ps(const wal_peer *peer)
{
    const wal_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    if (vdev == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_AP)
        return 0;
    if (peer == vdev->bss_peer)
        return wal_ps_ap_sleep_sta_count(vdev) != 0 ? 1u : 0u;
    return sleeper_of(peer) != nullptr ? 1u : 0u;
}

uint32_t wal_ps_ap_vdev_any_asleep(const wal_vdev *vdev)
{
    for (uint32_t i = 0; i < g_sleep_used; i++)
        if (g_sleep[i].peer != nullptr && g_sleep[i].vdev == vdev)
            return 1;
    return 0;
}

/* ---- the traffic-indication bitmap --------------------------------------------------- */

uint32_t wal_ps_ap_tim_update(wal_vdev *vdev, uint8_t *bitmap, uint32_t len)
{
    if (vdev == nullptr || bitmap == nullptr)
        return 0;
    for (uint32_t i = 0; i < g_sleep_used; i++)
        if (g_sleep[i].peer != nullptr && g_sleep[i].vdev == vdev)
            tim_sync(&g_sleep[i]);
    tim_state *t = tim_of(vdev);
    if (t == nullptr)
        return 0;
    const uint32_t room = len < WAL_PS_AP_TIM_BYTES ? len : WAL_PS_AP_TIM_BYTES;
    for (uint32_t i = 0; t->nbits != 0 && i < room; i++)
        bitmap[i] |= t->bits[i];
    const uint32_t changed = t->changed;
    t->changed = 0;
    return changed;
}

/* ---- multicast queues ---------------------------------------------------------------- */

uint32_t wal_ps_ap_mcast_queued(const wal_vdev *vdev, uint32_t tid)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr)
        return 0;
    return tid < 32 ? frames_on(vdev->bss_peer, 1u << tid) : 0u;
}

void wal_ps_ap_mcast_deliver(wal_vdev *vdev, uint32_t tid, uint32_t nframes, uint32_t flags)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr)
        return;
    wal_peer_tx_send_n_req(vdev->bss_peer, tid, nframes, flags);
}

/* ---- the null-frame callback ---------------------------------------------------------- */

void wal_ps_ap_null_cb_set(wal_ps_ap_null_cb_t cb) { wal_soc_get()->ps_ap_null_cb = cb; }

uint32_t wal_ps_ap_send_null(wal_peer *peer, uint32_t flags, uint32_t ac)
{
    wal_ps_ap_null_cb_t cb = wal_soc_get()->ps_ap_null_cb;
    return cb != nullptr ? cb(peer, flags, ac) : 3u;
}

/* ---- TWT service periods ------------------------------------------------------------------ */

static ap_ps_twt_evt_rec g_ap_ps_twt;

void ap_ps_peer_sm_post(wal_peer *peer, uint32_t event, uint32_t len, const void *data)
{
    if (peer == nullptr || (event != AP_PS_EVT_TWT_SP_START && event != AP_PS_EVT_TWT_SP_END))
        return;
    uint32_t w = 0;
    if (data != nullptr && len >= sizeof(w))
        memcpy(&w, data, sizeof(w));
    if (event == AP_PS_EVT_TWT_SP_START)
        __atomic_fetch_add(&g_ap_ps_twt.starts, 1u, __ATOMIC_RELAXED);
    else
        __atomic_fetch_add(&g_ap_ps_twt.ends, 1u, __ATOMIC_RELAXED);
    g_ap_ps_twt.last_peer = peer;
    g_ap_ps_twt.last_event = event;
    g_ap_ps_twt.last_word = w;
}

const ap_ps_twt_evt_rec *ap_ps_twt_evt_rec_get(void) { return &g_ap_ps_twt; }

void ap_ps_twt_evt_rec_reset(void) { g_ap_ps_twt = ap_ps_twt_evt_rec{}; }
