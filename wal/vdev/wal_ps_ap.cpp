/*
 * The WAL's access-point power save (see wal_ps_ap.h).
 *
 * Message 5 arrives on the thread that owns the pdev; the receive path
 * calls wal_ps_ap_peer_pm_update on the same thread, and the beacon alert
 * ("WLAN RT0") reads the bitmap there too, so the tables below have one
 * owner and take no lock.  Each station the power save has met has a
 * context (wal_ps_buf_peer) whose machine (wal_ps_buf_peer_sm.cpp) says
 * whether it sleeps; the vdev's multicast queues stay paused while one
 * station of the vdev does.  The TID pauses go through the connection pause of module 11,
 * which owns the pause counts; this file only decides when.
 */
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_ps_buf_peer_sm.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_msg.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
/* A station's AID is its WLAN peer's. */
#include "wal/wal_wlan_ops.h"

#define WAL_PS_AP_LOG_MODULE 9u
#define WAL_PS_AP_LOG_INFO 3u
#define WAL_PS_AP_LOG_ERR 5u

namespace {

/* Pool sizes of a pdev whose configuration gives no count. */
constexpr uint32_t kPeersDefault = 64;
constexpr uint32_t kVdevsDefault = 64;
/* The largest pool of station contexts (one per software peer id). */
constexpr uint32_t kPeersMax = 4096;
constexpr uint32_t kPoolAlign = 256;
/* A sleeping station's TIDs are all held. */
constexpr uint32_t kSleepTids = WAL_TX_PAUSE_TIDS_ALL;
constexpr uint32_t kMcastTids = (1u << WAL_PS_AP_MCAST_TID_A) | (1u << WAL_PS_AP_MCAST_TID_B);

/* State flags of a station's service. */
constexpr uint32_t PS_F_SEND = WAL_PS_BUF_F_SEND;
constexpr uint32_t PS_F_POLL_PEND = WAL_PS_BUF_F_POLL_PEND;
constexpr uint32_t PS_F_SP_PEND = WAL_PS_BUF_F_SP_PEND;
constexpr uint32_t PS_F_SP_ACTIVE = WAL_PS_BUF_F_SP_ACTIVE;
constexpr uint32_t PS_F_SP_SENT_SHIFT = WAL_PS_BUF_F_SP_SENT_SHIFT;
constexpr uint32_t PS_F_SP_SENT = WAL_PS_BUF_F_SP_SENT;

using sleeper = wal_ps_buf_peer;
/* A service period is armed again for a newer trigger at most this often. */
constexpr uint32_t kEospRetries = 2;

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
/* A grant the pause layer has not taken after this long was refused. */
constexpr uint32_t kGrantLostMs = 100;

/* A vdev's traffic-indication bits: bit AID mod 8 of byte AID / 8 for
 * each sleeping station with frames waiting, and whether they changed
 * since the last wal_ps_ap_tim_update. */
struct tim_state {
    uint8_t bits[WAL_PS_AP_TIM_BYTES];
    uint8_t changed;
    uint16_t nbits;  /* AID bits set */
    uint16_t nsleep; /* sleeping stations of the vdev */
    /* The vdev the context is attached to (compared, never read); null
     * while the vdev has no power-save context. */
    const wal_vdev *vdev;
};

}  // namespace

/* A pool of contexts of one kind: count rows of bytes each (arena 3,
 * 256-byte aligned); the rows from used on have held none since the pool
 * was made. */
struct wal_ps_pool {
    uint8_t *rows;
    uint32_t bytes;
    uint32_t count;
    uint32_t used;
};

namespace {

/* A pdev's power-save record: how many of its vdevs have a context,
 * the bits of the vdevs with station contexts (bit vdev id), the bits
 * the last hold of event 0x10000 posted held, the hold's state (0 none
 * yet, 1 held, 2 let go), and its pools of station contexts (one per peer
 * the pdev supports) and vdev contexts (one per vdev, by vdev id). */
struct pdev_rec {
    uint32_t use;
    uint32_t vdev_bits;
    uint32_t held;
    uint8_t state;
    uint32_t ml_fwd_drops; /* multi-link PM forwards lost to a full queue */
    wal_ps_pool peers;
    wal_ps_pool vdevs;
};
pdev_rec g_pdev_rec[WAL_SOC_MAX_PDEVS];
/* Queue-cache flags of a peer that takes no power-save context: its
 * scheduling suspended (bit 5) or excluded (bit 7). */
constexpr uint32_t kAttachExcluded = 0xA0u;
/* Queue-cache flags under which an attached station does not start
 * asleep: migrating (bit 4), deletion confirmed (bit 9). */
constexpr uint32_t kAttachNoSleep = 0x210u;

/* The stations' contexts live in their pdev's pool: a free one has no
 * peer.  U-APSD configuration (bits 0-19 of uapsd) and service-period
 * length stay with the context whether or not the station sleeps; the
 * peer is compared, never read, before it is known to be one of a
 * context. */
sleeper *peer_row(const pdev_rec &r, uint32_t i) { return reinterpret_cast<sleeper *>(r.peers.rows) + i; }
tim_state *vdev_row(const pdev_rec &r, uint32_t i) { return reinterpret_cast<tim_state *>(r.vdevs.rows) + i; }

/* Calls f on every station context ever taken (used rows of every pdev). */
template <class F>
void each_ctx(F f)
{
    for (pdev_rec &r : g_pdev_rec)
        for (uint32_t i = 0; r.peers.rows != nullptr && i < r.peers.used; i++)
            f(*peer_row(r, i));
}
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
/* Answers of wal_ps_ap_in_tx_window that allowed a send. */
uint32_t g_in_window;
/* Suspends and resumes of the vdevs' service that changed it. */
wal_ps_ap_pause_stats g_pause_stats;
/* The PM bit of each station's last frame, as the receive side saw it
 * (bit 1 says it is known): one byte per software peer id, compared and
 * written on the receive side; the owner forgets it when the station is
 * taken awake otherwise (its next frame then tells its state again). */
constexpr uint32_t kPmMirrors = 4096;
uint8_t g_pm_mirror[kPmMirrors];

void mirror_forget(const wal_peer *peer)
{
    if (peer->sw_peer_id < kPmMirrors)
        __atomic_store_n(&g_pm_mirror[peer->sw_peer_id], (uint8_t)0, __ATOMIC_RELAXED);
}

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
void pspoll_req(sleeper *s);

bool known_cmd(uint32_t c)
{
    return c == WAL_PS_AP_CMD_PEER_STATE || c == WAL_PS_AP_CMD_VDEV_VALUE || c == WAL_PS_AP_CMD_PEER_PARAM ||
           c == WAL_PS_AP_CMD_CAB_DONE || c == WAL_PS_AP_CMD_CAB_START;
}

sleeper *ctx_of(const wal_peer *peer)
{
    for (pdev_rec &r : g_pdev_rec)
        for (uint32_t i = 0; r.peers.rows != nullptr && i < r.peers.used; i++) {
            sleeper *s = peer_row(r, i);
            if (s->peer != nullptr && s->peer == peer)
                return s;
        }
    return nullptr;
}

bool dozing(const sleeper &s) { return s.peer != nullptr && (s.flags & WAL_PS_BUF_F_IN_PS) != 0; }

/* The context of a sleeping station (asleep or with its service paused). */
sleeper *sleeper_of(const wal_peer *peer)
{
    sleeper *s = ctx_of(peer);
    return s != nullptr && dozing(*s) ? s : nullptr;
}

/* A free row of the pool of the pdev of vdev (a known vdev). */
sleeper *free_row(const wal_vdev *vdev)
{
    if (vdev->pdev == nullptr || vdev->pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    pdev_rec &r = g_pdev_rec[vdev->pdev->mac_id];
    for (uint32_t i = 0; r.peers.rows != nullptr && i < r.peers.count; i++) {
        sleeper *s = peer_row(r, i);
        if (s->peer == nullptr) {
            if (i >= r.peers.used)
                r.peers.used = i + 1;
            return s;
        }
    }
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

uint32_t tid_frames(const wal_tid *t)
{
    if (t == nullptr)
        return 0;
    /* The host's frames that wait on the TID's hardware MSDU queues, as
     * the TQM announced them and the PPDUs have not taken yet. */
    const uint32_t host = (t->sched_flags & WAL_TID_SF_TQM_MSDUQ) ? tx_send_tid_msduq_msdus(t) : 0u;
    /* The transmit path's count of what the TID holds, in software and in
     * the hardware queues; a frame queue filled without it counts too. */
    const uint32_t n = wal_tid_pending_frames(const_cast<wal_tid *>(t), 0);
    if (n != 0)
        return n + host;
    const uint32_t q = t->frq.num_mpdus > 0 ? (uint32_t)t->frq.num_mpdus : 0u;
    return q + t->frq.held_cnt + t->hw_count + host;
}

/* The TID's frames that still wait to go: the frames of a send-N's PPDU
 * the air took stay in its counts until their completion is read, and
 * those are taken off. */
uint32_t tid_waiting(const wal_tid *t) { return tx_settle_waiting(t, tid_frames); }

/* Frames on the peer's TIDs of mask. */
uint32_t frames_on(wal_peer *peer, uint32_t mask)
{
    uint32_t n = 0;
    for (uint32_t tid = 0; tid < 32; tid++)
        if (mask >> tid & 1u)
            n += tid_frames(wal_peer_get_tid(peer, tid));
    return n;
}

tim_state *tim_of(const wal_vdev *vdev)
{
    if (vdev->pdev == nullptr || vdev->pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    const pdev_rec &r = g_pdev_rec[vdev->pdev->mac_id];
    return r.vdevs.rows != nullptr && vdev->vdev_id < r.vdevs.count ? vdev_row(r, vdev->vdev_id) : nullptr;
}

/* The pool of the pdev whose station-context pool holds row s. */
wal_ps_pool *pool_of_peer_row(const sleeper *s)
{
    for (pdev_rec &r : g_pdev_rec) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(s);
        if (r.peers.rows != nullptr && b >= r.peers.rows && b < r.peers.rows + (size_t)r.peers.count * r.peers.bytes)
            return &r.peers;
    }
    return nullptr;
}

void pool_make(wal_ps_pool *pool, uint32_t count, uint32_t bytes)
{
    pool->rows = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, count * bytes, kPoolAlign));
    pool->bytes = bytes;
    pool->count = count;
    pool->used = 0;
}

/* The pdev's two pools, unless made: a station context for each peer the
 * pdev supports, a vdev context for each of its vdevs. */
void pools_make(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    pdev_rec &r = g_pdev_rec[pdev->mac_id];
    if (r.peers.rows == nullptr) {
        const uint32_t peers = pdev->cfg_words[0] != 0 ? pdev->cfg_words[0] : kPeersDefault;
        pool_make(&r.peers, peers < kPeersMax ? peers : kPeersMax, (uint32_t)sizeof(sleeper));
    }
    if (r.vdevs.rows == nullptr)
        pool_make(&r.vdevs, pdev->max_vdevs != 0 ? pdev->max_vdevs : kVdevsDefault, (uint32_t)sizeof(tim_state));
}

/* The vdev's bit in its pdev's record (none past vdev 31). */
uint32_t vdev_bit(const wal_vdev *vdev) { return vdev->vdev_id < 32 ? 1u << vdev->vdev_id : 0u; }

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

uint32_t uapsd_of(const wal_peer *peer)
{
    const sleeper *c = ctx_of(peer);
    return c != nullptr ? c->uapsd & 0xFFFFFu : 0u;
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
void tim_sync(sleeper *s)
{
    const wal_ml_peer *ml = wal_ps_ap_ml_of(s->peer, nullptr);
    if (ml != nullptr) {
        const uint32_t pending = wal_ps_ap_ml_tids_pending(s->peer, s->uapsd);
        const uint32_t awake = wal_ps_ap_ml_sta_awake(s->peer);
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAP_ML_AP_PS: WAL_AP_PS_DBGID_SYNC_TIM vdev_id | AssocID = %d Tids = 0x%x TimSet = %d",
                 (uint32_t)s->vdev->vdev_id << 16 | s->aid,
                 pending != 0 ? tim_mask(s->peer) : 0u,
                 pending != 0 && awake == 0 ? 1u : 0u);
        tim_set(s, pending != 0 && awake == 0);
        return;
    }
    tim_set(s, frames_on(s->peer, tim_mask(s->peer)) != 0);
}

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
        const uint32_t c = tid_waiting(wal_peer_get_tid(s->peer, t));
        if (c == 0)
            continue;
        s->rr = (uint8_t)((s->rr + i + 1) % kPollOrderLen);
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
    s->grant_ms = (uint32_t)cmnos_time_ms();
    wal_peer_tx_send_n_req(s->peer, tid, n, flags);
}

/* Whether the station's grant is still in progress: from the request
 * until its send-N completes.  The pause layer serves the request on its
 * own thread, so a grant whose TID is not (or no longer) in its send-N
 * may simply not be served yet; only a grant left unserved for
 * kGrantLostMs (the pause layer refused it, and no completion will come)
 * ends here. */
bool send_busy(sleeper *s)
{
    if (!(s->flags & PS_F_SEND))
        return false;
    const wal_tid *t = wal_peer_get_tid(s->peer, s->send_tid);
    if (t != nullptr && wal_tid_tx_pause_is(t, TX_PAUSE_SEND_N))
        return true;
    if (t != nullptr && (uint32_t)cmnos_time_ms() - s->grant_ms < kGrantLostMs)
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
    const uint32_t queued = frames_on(s->peer, deliv_of(s->peer));
    const uint32_t room = s->max_sp != 0 ? s->max_sp : 0xFFFFu;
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

}  // namespace

/* Peer event 0x10: a send-N of one of the sleeping station's TIDs ended
 * (on the thread that registered it, the pdev's owner).  The station's
 * own send ends there; a service period whose last frame it was (with
 * End Of Service Period) ends with it, else its next frame goes. */
void wal_ps_ap_send_complete_event(wal_peer *peer, wal_peer_event *evt)
{
    if (evt != nullptr && evt->event != WAL_PEER_EVT_SENDN_DONE) {
        WLAN_LOG(WAL_PS_AP_LOG_MODULE, WAL_PS_AP_LOG_ERR, "error: no WAL_PEER_EVENT_SEND_COMPLETE for BUF_STA");
        return;
    }
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr || evt == nullptr || !(s->flags & PS_F_SEND))
        return;
    uint32_t tid = 0;
    memcpy(&tid, evt->payload, sizeof tid);
    if (tid != s->send_tid)
        return;
    wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_SENDN_COMPLETE, 0, nullptr);
}

namespace {

bool peer_excluded(const wal_peer *peer)
{
    if (peer->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return false;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    return q != nullptr && q->peer == peer && (q->qpeer_flags & kAttachExcluded) != 0;
}

/* Takes a context for peer (AID aid): none for a peer being deleted or
 * excluded, an AID past the bitmap, a vdev without a context or a full
 * table.  The station starts awake. */
sleeper *ctx_attach(wal_peer *peer, uint32_t aid)
{
    if (peer_deleting(peer) || peer_excluded(peer) || aid > WAL_PS_AP_AID_MAX || peer->vdev == nullptr)
        return nullptr;
    const tim_state *vt = tim_of(peer->vdev);
    if (vt == nullptr || vt->vdev != peer->vdev)
        return nullptr;
    sleeper *slot = free_row(peer->vdev);
    if (slot == nullptr)
        return nullptr;
    *slot = sleeper{};
    slot->peer = peer, slot->vdev = peer->vdev, slot->aid = (uint16_t)aid;
    wal_ps_buf_peer_sm_start(slot);
    /* The vdev has a station context: its bit is in the pdev's record. */
    wal_ps_ap_vdev_tid_update(peer->vdev, 1);
    return slot;
}

/* The AID of peer's WLAN peer (0 when it has none). */
uint32_t aid_of(const wal_peer *peer)
{
    /* The WLAN layer keeps the AID. */
    return g_wal_wlan_ops.peer_aid(peer);
}

void trig_dispatch(sleeper *s, bool trigger, bool pspoll, uint32_t now)
{
    wal_ps_buf_peer_trig t{};
    t.trigger = trigger ? 1 : 0;
    t.pspoll = pspoll ? 1 : 0;
    t.time_ms = now;
    wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_TRIGGER, sizeof t, &t);
}

}  // namespace

/* ---- the service the machine's states use ------------------------------------------- */

void wal_ps_buf_peer_set_events(wal_ps_buf_peer *ctx, uint32_t bits)
{
    const uint32_t was = ctx->evt_bits;
    ctx->evt_bits = bits;
    /* The end of each send-N of its frames comes back on this thread. */
    if ((bits & WAL_PS_BUF_EV_SEND_COMPLETE) && !(was & WAL_PS_BUF_EV_SEND_COMPLETE))
        (void)wal_peer_register_event(ctx->peer, nullptr, wal_ps_ap_send_complete_event, WAL_PEER_EVT_SENDN_DONE);
    else if (!(bits & WAL_PS_BUF_EV_SEND_COMPLETE) && (was & WAL_PS_BUF_EV_SEND_COMPLETE))
        (void)wal_peer_unregister_event(ctx->peer, nullptr, wal_ps_ap_send_complete_event);
    /* Each of its frames' completions. */
    if ((bits & WAL_PS_BUF_EV_SEND_COMPLETE) && !(was & WAL_PS_BUF_EV_SEND_COMPLETE))
        (void)wal_peer_register_event(ctx->peer, nullptr, wal_ps_ap_tx_done, WAL_PEER_EVT_TX_FRAME);
    else if (!(bits & WAL_PS_BUF_EV_SEND_COMPLETE) && (was & WAL_PS_BUF_EV_SEND_COMPLETE))
        (void)wal_peer_unregister_event(ctx->peer, nullptr, wal_ps_ap_tx_done);
    /* Its excess retries: the transmit completion's no-response event. */
    if ((bits & WAL_PS_BUF_EV_EXCESS_RETRY) && !(was & WAL_PS_BUF_EV_EXCESS_RETRY))
        (void)wal_peer_register_event(ctx->peer, nullptr, wal_ps_ap_excess_retries, WAL_PEER_EVT_NO_RESP);
    else if (!(bits & WAL_PS_BUF_EV_EXCESS_RETRY) && (was & WAL_PS_BUF_EV_EXCESS_RETRY))
        (void)wal_peer_unregister_event(ctx->peer, nullptr, wal_ps_ap_excess_retries);
}

void wal_ps_buf_peer_set_events_pause(wal_ps_buf_peer *ctx, uint32_t bits, uint32_t tids)
{
    wal_ps_buf_peer_set_events(ctx, bits);
    if (tids != 0)
        (void)wal_peer_tx_pause_tids(ctx->peer, WAL_PS_AP_PAUSE_MODULE, tids, 0, nullptr, 0);
    if (tids != WAL_TX_PAUSE_TIDS_ALL)
        (void)wal_peer_tx_unpause_tids(ctx->peer, WAL_PS_AP_PAUSE_MODULE, ~tids, nullptr, 0);
}

void wal_ps_buf_peer_set_tim(wal_ps_buf_peer *ctx, bool set) { tim_set(ctx, set); }

void wal_ps_buf_peer_sync_tim(wal_ps_buf_peer *ctx) { tim_sync(ctx); }

void wal_ps_buf_peer_mark(wal_ps_buf_peer *ctx, bool asleep) { id_mark(ctx->peer, asleep); }

uint32_t wal_ps_buf_peer_queued(wal_ps_buf_peer *ctx) { return frames_on(ctx->peer, kSleepTids); }

void wal_ps_buf_peer_trigger(wal_ps_buf_peer *ctx, const wal_ps_buf_peer_trig *t)
{
    if (t->pspoll)
        pspoll_req(ctx);
    else if (deliv_of(ctx->peer) != 0)
        sp_start(ctx, t->time_ms);
}

void wal_ps_buf_peer_sp_start(wal_ps_buf_peer *ctx, uint32_t now_ms) { sp_start(ctx, now_ms); }

void wal_ps_buf_peer_send_complete(wal_ps_buf_peer *ctx, const wal_ps_buf_peer_sendc *c)
{
    sleeper *s = ctx;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_SEND_COMPLETE vdev_id | AssocID = %x FrameCtrl | QoSCtrl = 0x%x USPActive = %d "
             "PendingPollResp = %d",
             who(s),
             (c->fc & 0xFFFFu) << 16 | (c->qos & 0xFFFFu),
             (s->flags & PS_F_SP_ACTIVE) ? 1u : 0u,
             (s->flags & PS_F_POLL_PEND) ? 1u : 0u);
    if (!(s->flags & PS_F_SP_ACTIVE)) {
        /* A poll answered by this frame: one that came before it was
         * granted.  A poll that came while the frame was on its way waits
         * for an answer of its own. */
        if ((s->flags & PS_F_POLL_PEND) && (int32_t)(c->comp_ms - s->poll_ms) >= 0 &&
            (int32_t)(s->grant_ms - s->poll_ms) >= 0)
            s->flags &= ~PS_F_POLL_PEND;
    } else if ((c->fc & 0xFCu) == 0x88u && (deliv_of(s->peer) >> (c->qos & 7u) & 1u) && (c->qos & 0x10u)) {
        (void)eosp_done(s, c->comp_ms);
    }
    if (!(s->flags & PS_F_SEND) && s->wait_ms != 0)
        s->wait_ms = frames_on(s->peer, kSleepTids) != 0 ? wait_stamp() : 0u;
}

void wal_ps_buf_peer_sendn_complete(wal_ps_buf_peer *ctx)
{
    sleeper *s = ctx;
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
    case WAL_PS_AP_CMD_CAB_START: wal_ps_ap_pause(static_cast<const wal_vdev *>(c->handle), 1); return;
    case WAL_PS_AP_CMD_CAB_DONE: wal_ps_ap_resume(static_cast<const wal_vdev *>(c->handle), 1); return;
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

namespace {

/* A peer a message of another thread names: compared with the contexts
 * first; one without a context is read only as a live station of an
 * access-point vdev. */
wal_peer *msg_peer(void *handle, bool need_ctx)
{
    wal_peer *peer = static_cast<wal_peer *>(handle);
    if (ctx_of(peer) != nullptr)
        return peer;
    return !need_ctx && cmd_peer_ok(peer) ? peer : nullptr;
}

/* The frame messages 12 to 19 of the receive side and the offload
 * layer: true when c was one of them. */
bool rx_msg(const wal_ps_ap_cmd *c)
{
    switch (c->command) {
    case WAL_PS_AP_MSG_PM_CHANGE: {
        wal_peer *peer = msg_peer(c->handle, c->param == 0);
        if (peer != nullptr)
            (void)wal_ps_ap_peer_pm_update(peer, aid_of(peer), c->param != 0 ? 1u : 0u);
        return true;
    }
    case WAL_PS_AP_MSG_RX_FRAME: {
        wal_peer *peer = msg_peer(c->handle, true);
        sleeper *s = peer != nullptr ? ctx_of(peer) : nullptr;
        if (s == nullptr)
            return true;
        /* Any frame of a station whose queues are blocked unblocks them. */
        if (s->uapsd & WAL_PS_BUF_CFG_BLOCKED) {
            wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_UNBLOCK, 0, nullptr);
            return true;
        }
        const uint32_t fc = c->param & 0xFFFFu, seq = c->param >> 16;
        const uint32_t qos = c->value & 0xFFFFu, aid = c->value >> 16;
        if ((fc & 0xFFu) == 0xA4u)
            (void)wal_ps_ap_pspoll(peer, aid);
        else if ((fc >> 2 & 3u) == WAL_PS_AP_FC_TYPE_DATA && (fc & 0x80u))
            (void)wal_ps_ap_rx_qos(peer, fc, qos, seq);
        return true;
    }
    case WAL_PS_AP_MSG_SP_REQ: {
        sleeper *s = ctx_of(static_cast<const wal_peer *>(c->handle));
        if (s != nullptr) {
            wal_ps_buf_peer_trig t{};
            t.trigger = 1;
            t.time_ms = c->param;
            wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_SP_REQ, sizeof t, &t);
        }
        return true;
    }
    case WAL_PS_AP_MSG_EXCESS_RETRY: {
        /* A station that stopped answering is taken as asleep (value 1)
         * until its frames say otherwise. */
        wal_peer *peer = msg_peer(c->handle, c->param == 0);
        if (peer != nullptr)
            (void)wal_ps_ap_peer_pm_update(peer, aid_of(peer), c->param != 0 ? 1u : 0u);
        return true;
    }
    case WAL_PS_AP_MSG_UNBLOCK: {
        sleeper *s = ctx_of(static_cast<const wal_peer *>(c->handle));
        if (s != nullptr)
            wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_UNBLOCK, 0, nullptr);
        return true;
    }
    case WAL_PS_AP_MSG_OUT_OF_SYNC: {
        /* The station no longer sleeps as the access point believes: it
         * is taken awake, and what waited for it goes. */
        sleeper *s = ctx_of(static_cast<const wal_peer *>(c->handle));
        if (s != nullptr && dozing(*s)) {
            (void)wal_ps_ap_peer_pm_update(s->peer, s->aid, 0);
            mirror_forget(s->peer);
        }
        return true;
    }
    default: return false;
    }
}

/* The vdev handle names, found among the vdevs of the soc's pdevs
 * (compared, never read before it is found); null for any other. */
wal_vdev *known_vdev(const void *handle)
{
    for (uint32_t mac = 0; mac < WAL_SOC_MAX_PDEVS; mac++) {
        wal_pdev *pdev = wal_soc_get_pdev(mac);
        if (pdev == nullptr || pdev->vdev_table == nullptr)
            continue;
        for (uint32_t i = 0; i < pdev->max_vdevs; i++)
            if (pdev->vdev_table[i] != nullptr && pdev->vdev_table[i] == handle)
                return static_cast<wal_vdev *>(pdev->vdev_table[i]);
    }
    return nullptr;
}

/* The live peer handle names, found in the queue cache (compared, never
 * read before it is found); null for any other. */
wal_peer *known_peer(const void *handle)
{
    for (uint32_t id = 0; id < kPmMirrors && id < WAL_SW_PEER_ID_NONE; id++) {
        const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
        if (q != nullptr && q->peer != nullptr && q->peer == handle)
            return q->peer;
    }
    return nullptr;
}

/* Frees the context of a station that stays: a sleeping one wakes first
 * as its own frame would wake it (its TIDs let go of module 11). */
void ctx_release(sleeper *s)
{
    if (dozing(*s)) {
        wal_ps_buf_peer_pm ev = {0, 0};
        s->pm_mirror = 0;
        wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_PM, sizeof ev, &ev);
    }
    wal_ps_ap_peer_detach(s->peer);
}

/* Messages 0 to 3: a vdev's context made and freed, a station's context
 * made (with its AID) and freed; the stations' only under a vdev with a
 * context. */
void attach_msg(const wal_ps_ap_cmd *c)
{
    switch (c->command) {
    case WAL_PS_AP_MSG_VDEV_ATTACH: {
        wal_vdev *v = known_vdev(c->handle);
        if (v != nullptr)
            (void)wal_ps_ap_vdev_attach(v);
        return;
    }
    case WAL_PS_AP_MSG_VDEV_DETACH: {
        wal_vdev *v = known_vdev(c->handle);
        if (v != nullptr)
            wal_ps_ap_vdev_detach(v);
        return;
    }
    case WAL_PS_AP_MSG_PEER_ATTACH: {
        wal_peer *p = known_peer(c->handle);
        if (p != nullptr && wal_ps_ap_vdev_has_ctx(p->vdev))
            (void)wal_ps_ap_peer_attach(p, c->param);
        return;
    }
    case WAL_PS_AP_MSG_PEER_DETACH: {
        sleeper *s = ctx_of(static_cast<const wal_peer *>(c->handle));
        if (s != nullptr && wal_ps_ap_vdev_has_ctx(s->vdev))
            ctx_release(s);
        return;
    }
    default: return;
    }
}

/* Hands message type (param, value) about peer to the pdev's owner:
 * handled in place on it, else posted; a full queue counts a drop. */
bool owner_msg(wal_peer *peer, uint32_t type, uint32_t param, uint32_t value)
{
    const wal_ps_ap_cmd c = {type, 0, peer, param, value};
    cmnos_thread_blk *t = peer->pdev != nullptr ? peer->pdev->owner : nullptr;
    if (t == nullptr || t == cmnos_thread_get_current()) {
        (void)rx_msg(&c);
        return true;
    }
    const uint32_t size = wal_ps_msg_size(type);
    void *m = cmnos_thread_msg_reserve(t, WAL_PS_AP_MSG_ID, (uint16_t)size);
    if (m == nullptr) {
        __atomic_fetch_add(&g_msg_drops, 1u, __ATOMIC_RELAXED);
        return false;
    }
    memcpy(m, &c, size < sizeof c ? size : sizeof c);
    cmnos_thread_msg_post(t);
    return true;
}

}  // namespace

void wal_ps_ap_rx_frame_event(wal_peer_event *evt, const uint8_t *frame, uint32_t len)
{
    memset(evt, 0, sizeof *evt);
    evt->event = WAL_PEER_EVT_MGMT_RX;
    const uint32_t time = (uint32_t)cmnos_time_ms();
    memcpy(evt->payload, &len, sizeof len);
    memcpy(evt->payload + 8, &time, sizeof time);
    memcpy(evt->payload + WAL_PEER_EVT_MGMT_FRAME_OFF,
           frame,
           len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME);
}

uint32_t wal_ps_ap_rx_parse(const wal_peer_event *evt, const uint8_t ta[6], wal_ps_ap_rx_note *out)
{
    *out = wal_ps_ap_rx_note{};
    uint32_t fc = 0, seq = 0, qos = 0, aid = 0, time = 0;
    bool own = true;
    const uint8_t *p = evt->payload;
    if (evt->event == WAL_PEER_EVT_RX_DATA) {
        /* The receive status's record, read after its u64 event id. */
        uint16_t f, sq, q;
        memcpy(&f, p + WAL_RX_PEER_EVT_DATA_FC - 8, 2);
        memcpy(&sq, p + WAL_RX_PEER_EVT_DATA_SEQ - 8, 2);
        memcpy(&q, p + WAL_RX_PEER_EVT_DATA_QOS - 8, 2);
        memcpy(&time, p + WAL_RX_PEER_EVT_DATA_TIME - 8, 4);
        fc = f, seq = sq, qos = q;
    } else if (evt->event == WAL_PEER_EVT_MGMT_RX) {
        uint32_t len;
        memcpy(&len, p, 4);
        memcpy(&time, p + 8, 4);
        const uint8_t *frame = p + WAL_PEER_EVT_MGMT_FRAME_OFF;
        const uint32_t have = len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME;
        /* Frame control, duration or AID, the receiver and the transmitter;
         * a data or management frame has its sequence control too, a QoS
         * data frame its QoS control. */
        if (have < 16)
            return 0;
        fc = (uint32_t)frame[0] | (uint32_t)frame[1] << 8;
        if ((fc & 0xFCu) == 0xE0u)
            return 0;
        const uint32_t type = fc >> 2 & 3u;
        if (type != 1u && have < 24)
            return 0;
        if (type != 1u)
            seq = (uint32_t)frame[22] | (uint32_t)frame[23] << 8;
        if (type == WAL_PS_AP_FC_TYPE_DATA && (fc & 0x80u)) {
            if (have < 26)
                return 0;
            qos = (uint32_t)frame[24] | (uint32_t)frame[25] << 8;
        }
        if ((fc & 0xFFu) == 0xA4u)
            aid = ((uint32_t)frame[2] | (uint32_t)frame[3] << 8) & 0x3FFFu;
        own = memcmp(frame + 10, ta, 6) == 0;
    } else {
        return 0;
    }
    const uint32_t type = fc >> 2 & 3u;
    out->fc = fc, out->seq = seq, out->qos = qos, out->aid = aid, out->time = time;
    /* Data frames always give the power state; management frames only of
     * the subtypes that carry it and only when the station sent them. */
    out->pm_known = type == WAL_PS_AP_FC_TYPE_DATA || (wal_ps_ap_frame_has_pm(fc) && own) ? 1 : 0;
    out->pm = (fc & 0x1000u) ? 1 : 0;
    out->poll = (fc & 0xFFu) == 0xA4u || (type == WAL_PS_AP_FC_TYPE_DATA && (fc & 0x80u)) ? 1 : 0;
    return 1;
}

void wal_ps_buf_peer_rx_event_handler(wal_peer *peer, wal_peer_event *evt)
{
    if (peer == nullptr || evt == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_AP ||
        peer == peer->vdev->bss_peer || peer->sw_peer_id >= kPmMirrors)
        return;
    uint8_t mac[6];
    (void)wal_peer_get_mac_addr_dbg(peer, mac);
    wal_ps_ap_rx_note n;
    if (!wal_ps_ap_rx_parse(evt, mac, &n))
        return;
    if (evt->event == WAL_PEER_EVT_RX_DATA)
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "wal_ps_buf_peer_rx_event_handler(DATA_PPDU): aid | fc=0x%x, seq | qos=0x%x, timestamp_us=%u",
                 n.fc,
                 n.qos,
                 n.time);
    else
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "wal_ps_buf_peer_rx_event_handler(RX): aid | fc=0x%x, seq=%d, timestamp_us=%u",
                 n.fc,
                 n.seq >> 4,
                 n.time);
    if (n.pm_known) {
        uint8_t *mirror = &g_pm_mirror[peer->sw_peer_id];
        const uint8_t was = __atomic_load_n(mirror, __ATOMIC_RELAXED);
        if (was != (uint8_t)(2u | n.pm)) {
            WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                     WAL_PS_AP_LOG_INFO,
                     "PS_STATE_CHANGE wal_ps_buf_peer_rx_event_handler assoc_id:%d, ps_enabled_mirror:%d pwrmgmt:%d",
                     n.aid,
                     was & 1u,
                     n.pm);
            /* A change lost to a full queue is told again by the next frame. */
            const bool told = owner_msg(peer, WAL_PS_AP_MSG_PM_CHANGE, n.pm, 0);
            __atomic_store_n(mirror, told ? (uint8_t)(2u | n.pm) : (uint8_t)0, __ATOMIC_RELAXED);
        }
    }
    if (n.poll)
        (void)owner_msg(peer, WAL_PS_AP_MSG_RX_FRAME, (n.fc & 0xFFFFu) | n.seq << 16, n.qos | n.aid << 16);
}

void wal_ps_soc_attach(wal_soc *) { (void)wal_ps_buf_peer_sm_create(); }

void wal_ps_pdev_attach(wal_pdev *pdev)
{
    wal_ps_soc_attach(pdev != nullptr ? pdev->soc : nullptr);
    pools_make(pdev);
    cmnos_thread_msg_data_handler_set(WAL_PS_AP_MSG_ID, wal_ps_ap_sa_msg_handler, nullptr);
}

void wal_ps_ctx_free(wal_ps_pool *pool, void *ctx, wal_peer *)
{
    uint8_t *row = static_cast<uint8_t *>(ctx);
    if (pool == nullptr || pool->rows == nullptr || row < pool->rows ||
        row >= pool->rows + (size_t)pool->count * pool->bytes || (size_t)(row - pool->rows) % pool->bytes != 0)
        return;
    memset(row, 0, pool->bytes);
    /* The used rows end at the last one taken. */
    const auto empty = [&](uint32_t i) {
        const uint8_t *b = pool->rows + (size_t)i * pool->bytes;
        for (uint32_t k = 0; k < pool->bytes; k++)
            if (b[k] != 0)
                return false;
        return true;
    };
    while (pool->used != 0 && empty(pool->used - 1))
        pool->used--;
}

uint32_t wal_ps_pool_count(const wal_pdev *pdev, uint32_t vdevs)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    const pdev_rec &r = g_pdev_rec[pdev->mac_id];
    return vdevs ? r.vdevs.count : r.peers.count;
}

void wal_ps_ap_sa_msg_handler(void *, void *payload, uint16_t length)
{
    /* A message holds at least its type's size (and always its subject);
     * what the command layout has beyond it reads zero. */
    if (payload == nullptr || length < WAL_PS_MSG_HEAD_BYTES)
        return;
    uint32_t type;
    memcpy(&type, payload, sizeof type);
    uint32_t need = wal_ps_msg_size(type);
    need = need < offsetof(wal_ps_ap_cmd, param) ? (uint32_t)offsetof(wal_ps_ap_cmd, param) : need;
    need = need > sizeof(wal_ps_ap_cmd) ? (uint32_t)sizeof(wal_ps_ap_cmd) : need;
    if (length < need)
        return;
    wal_ps_ap_cmd c{};
    memcpy(&c, payload, need);
    if (c.handle == nullptr)
        return;
    if (rx_msg(&c))
        return;
    attach_msg(&c);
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
    const uint32_t aid = aid_of(peer);
    const uint32_t id = (uint32_t)(peer->vdev != nullptr ? peer->vdev->vdev_id : 0u) << 16 | aid;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGIG_SET_PARAM vdev_id | AssocID = %x Param = %d Value = %d",
             id,
             param,
             value);
    if (param != WAL_PS_AP_PARAM_UAPSD && param != WAL_PS_AP_PARAM_MAX_SP)
        return;
    sleeper *c = ctx_of(peer);
    if (c == nullptr && (wal_ps_ap_vdev_attach(peer->vdev) == 0 || (c = ctx_attach(peer, aid)) == nullptr))
        return;
    if (param == WAL_PS_AP_PARAM_MAX_SP) {
        c->max_sp = value >= 1 && value <= 3 ? 2 * value : 0u;
        return;
    }
    c->uapsd = (c->uapsd & ~0xFFFFFu) | (wal_ps_ap_uapsd_cfg(c->uapsd, value) & 0xFFFFFu);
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
    const sleeper *c = ctx_of(peer);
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
    wal_ps_buf_peer_sm_forget();
    memset(g_suspended, 0, sizeof g_suspended);
    /* The pools go with the soc's arena: the next pdev attach makes them. */
    memset(g_pdev_rec, 0, sizeof g_pdev_rec);
    g_pause_stats = wal_ps_ap_pause_stats{};
    g_in_window = 0;
    memset(g_asleep_ids, 0, sizeof g_asleep_ids);
    memset(g_pm_mirror, 0, sizeof g_pm_mirror);
}

/* ---- sleeping stations --------------------------------------------------------------- */

uint32_t wal_ps_ap_peer_pm_update(wal_peer *peer, uint32_t aid, uint32_t pm)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_AP ||
        peer == peer->vdev->bss_peer)
        return 0;
    sleeper *s = ctx_of(peer);
    if (s == nullptr) {
        if (!pm || wal_ps_ap_vdev_attach(peer->vdev) == 0 || (s = ctx_attach(peer, aid)) == nullptr)
            return 0;
    } else if (pm && !dozing(*s) && peer_deleting(peer)) {
        return 0;
    }
    /* An awake station's AID follows its association; one past the
     * bitmap never sleeps. */
    if (!dozing(*s)) {
        if (aid > WAL_PS_AP_AID_MAX)
            return 0;
        s->aid = (uint16_t)aid;
    }
    const bool was = dozing(*s);
    s->pm_mirror = pm ? 1 : 0;
    wal_ps_buf_peer_pm ev = {(uint16_t)(pm ? 1u : 0u), 0};
    wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_PM, sizeof ev, &ev);
    return dozing(*s) != was ? 1u : 0u;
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
    trig_dispatch(s, false, true, (uint32_t)cmnos_time_ms());
    return 1;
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
        trig_dispatch(s, false, true, (uint32_t)cmnos_time_ms());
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
    trig_dispatch(s, true, false, s->trig_ms);
    return 1;
}

const wal_ps_buf_peer *wal_ps_ap_ctx_get(const wal_peer *peer) { return peer != nullptr ? ctx_of(peer) : nullptr; }

uint32_t wal_ps_ap_peer_is_asleep(const wal_peer *peer) { return peer != nullptr && sleeper_of(peer) != nullptr; }

void wal_ps_ap_peer_detach(wal_peer *peer)
{
    sleeper *s = peer != nullptr ? ctx_of(peer) : nullptr;
    if (s == nullptr)
        return;
    /* A sleeping station wakes first; the deletion releases its TIDs, so
     * only the vdev's multicast queues are let go, when no other station
     * sleeps. */
    s->detaching = 1;
    mirror_forget(peer);
    if (dozing(*s))
        wal_ps_buf_peer_sm_change(s, WAL_PS_BUF_PEER_ST_ACTIVE);
    wal_ps_buf_peer_set_events(s, 0);
    wal_vdev *vdev = s->vdev;
    wal_ps_pool *pool = vdev != nullptr ? pool_of_peer_row(s) : nullptr;
    if (pool == nullptr)
        return;
    wal_ps_ctx_free(pool, s, peer);
    /* The vdev's last station context takes its bit out of the pdev's record. */
    bool last = true;
    each_ctx([&](sleeper &o) { last = last && !(o.peer != nullptr && o.vdev == vdev); });
    if (last)
        wal_ps_ap_vdev_tid_update(vdev, 0);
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
    /* The group queues are held or released after the count's line, so
     * the pause layer's line for them never comes before it. */
    if (change)
        mcast_pause(vdev, inc);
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
    bool any = false;
    each_ctx([&](sleeper &o) { any = any || (dozing(o) && o.vdev == vdev); });
    return any ? 1u : 0u;
}

/* ---- the traffic-indication bitmap --------------------------------------------------- */

uint32_t wal_ps_ap_tim_update(wal_vdev *vdev, uint8_t *bitmap, uint32_t len)
{
    if (vdev == nullptr || bitmap == nullptr)
        return 0;
    each_ctx([&](sleeper &o) {
        if (dozing(o) && o.vdev == vdev && o.peer != vdev->bss_peer)
            tim_sync(&o);
    });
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

void wal_ps_ap_twt_sp_event(wal_peer *peer, uint32_t event, uint32_t len, const void *data)
{
    if (peer == nullptr || (event != AP_PS_EVT_TWT_SP_START && event != AP_PS_EVT_TWT_SP_END))
        return;
    uint32_t w = 0;
    if (data != nullptr && len >= sizeof(w))
        memcpy(&w, data, sizeof(w));
    /* The station's machine pauses its service for the period (blocking
     * when it is announced) and resumes it at the end. */
    sleeper *s = ctx_of(peer);
    if (s == nullptr)
        return;
    s->twt_in_sp = event == AP_PS_EVT_TWT_SP_START ? 1 : 0;
    uint8_t b = w != 0 ? 1 : 0;
    wal_ps_buf_peer_sm_dispatch(s, (uint16_t)event, sizeof b, &b);
}

/* ---- vdev and station contexts ------------------------------------------------------- */

uint32_t wal_ps_ap_vdev_attach(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_AP || vdev->pdev == nullptr ||
        vdev->pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    /* A pdev whose attach made no pools (a pool laid afresh) makes them now. */
    pools_make(vdev->pdev);
    tim_state *t = tim_of(vdev);
    if (t == nullptr)
        return 0;
    if (t->vdev == vdev)
        return 1;
    /* A row another vdev of the same id left is laid afresh. */
    *t = tim_state{};
    t->vdev = vdev;
    /* The first vdev with a context hears the pdev's hold events. */
    if (g_pdev_rec[vdev->pdev->mac_id].use++ == 0)
        (void)wal_pdev_register_event_handler(vdev->pdev, wal_ps_ap_pdev_event, nullptr, WAL_PDEV_EVT_PS_HOLD);
    return 1;
}

void wal_ps_ap_vdev_detach(wal_vdev *vdev)
{
    tim_state *t = vdev != nullptr ? tim_of(vdev) : nullptr;
    if (t == nullptr || t->vdev != vdev)
        return;
    each_ctx([&](sleeper &o) {
        if (o.peer != nullptr && o.vdev == vdev)
            ctx_release(&o);
    });
    wal_ps_ap_vdev_tid_update(vdev, 0);
    pdev_rec &r = g_pdev_rec[vdev->pdev->mac_id];
    r.held &= ~vdev_bit(vdev);
    if (r.use != 0 && --r.use == 0)
        (void)wal_pdev_unregister_event_handler(vdev->pdev, wal_ps_ap_pdev_event, nullptr);
    wal_ps_ctx_free(&r.vdevs, t, nullptr);
}

void wal_ps_ap_vdev_tid_update(wal_vdev *vdev, uint32_t add)
{
    if (!wal_ps_ap_vdev_has_ctx(vdev))
        return;
    pdev_rec &r = g_pdev_rec[vdev->pdev->mac_id];
    const uint32_t bit = vdev_bit(vdev);
    const uint32_t was = r.vdev_bits;
    r.vdev_bits = add ? was | bit : was & ~bit;
    if (r.vdev_bits != was)
        (void)wal_ps_ap_post_bitmap(vdev->pdev->mac_id, bit, add ? 1u : 0u);
}

uint32_t wal_ps_ap_pdev_tid_bitmap(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? g_pdev_rec[pdev->mac_id].vdev_bits : 0u;
}

uint32_t wal_ps_ap_pdev_held(const wal_pdev *pdev, uint32_t *state)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    if (state != nullptr)
        *state = g_pdev_rec[pdev->mac_id].state;
    return g_pdev_rec[pdev->mac_id].held;
}

void wal_ps_ap_pdev_event(void *pdev, void *evt, void *)
{
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    if (p == nullptr || e == nullptr || p->mac_id >= WAL_SOC_MAX_PDEVS || wal_soc_get_pdev(p->mac_id) != p)
        return;
    pdev_rec &r = g_pdev_rec[p->mac_id];
    const uint8_t sub = e->payload[0];
    if (sub != WAL_PS_AP_HOLD_SET && sub != WAL_PS_AP_HOLD_RELEASE)
        return;
    /* The vdevs of the pdev with station contexts; a release takes only
     * those whose service is not suspended. */
    uint32_t bits = 0;
    for (uint32_t i = 0; r.vdevs.rows != nullptr && i < r.vdevs.count; i++) {
        const tim_state &t = *vdev_row(r, i);
        if (t.vdev != nullptr && t.vdev->pdev == p && (r.vdev_bits & vdev_bit(t.vdev)) &&
            (sub == WAL_PS_AP_HOLD_SET || !vdev_suspended(t.vdev)))
            bits |= vdev_bit(t.vdev);
    }
    if (sub == WAL_PS_AP_HOLD_RELEASE) {
        r.state = WAL_PS_AP_HOLD_RELEASE;
        bits &= r.held;
        if (bits != 0) {
            (void)wal_ps_ap_post_bitmap(p->mac_id, bits, 0);
            r.held &= ~bits;
        }
        return;
    }
    const uint32_t fresh = bits & ~r.held;
    if (fresh != 0)
        (void)wal_ps_ap_post_bitmap(p->mac_id, fresh, 1);
    r.held |= fresh;
    r.state = WAL_PS_AP_HOLD_SET;
}

uint32_t wal_ps_ap_vdev_has_ctx(const wal_vdev *vdev)
{
    const tim_state *t = vdev != nullptr ? tim_of(vdev) : nullptr;
    return t != nullptr && t->vdev == vdev ? 1u : 0u;
}

uint32_t wal_ps_ap_pdev_use(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? g_pdev_rec[pdev->mac_id].use : 0u;
}

uint32_t wal_ps_ap_peer_attach(wal_peer *peer, uint32_t aid)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_AP ||
        peer == peer->vdev->bss_peer || !wal_ps_ap_vdev_has_ctx(peer->vdev) || aid > WAL_PS_AP_AID_MAX)
        return 0;
    sleeper *s = ctx_of(peer);
    if (s != nullptr) {
        /* An awake station's AID follows its association. */
        if (!dozing(*s))
            s->aid = (uint16_t)aid;
        return 1;
    }
    s = ctx_attach(peer, aid);
    if (s == nullptr)
        return 0;
    s->max_sp = 0;
    /* A station the connection pause already knows asleep starts asleep,
     * unless it is migrating or its deletion is confirmed. */
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (peer->pause.ps_state != 0 && q != nullptr && q->peer == peer && !(q->qpeer_flags & kAttachNoSleep)) {
        wal_ps_buf_peer_pm ev = {1, 0};
        s->pm_mirror = 1;
        wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_PM, sizeof ev, &ev);
    }
    return 1;
}

/* ---- the vdev's service suspended and resumed --------------------------------------- */

void wal_ps_ap_pause(const wal_vdev *vdev, uint32_t count)
{
    if (vdev == nullptr || vdev_suspended(vdev))
        return;
    vdev_suspend(vdev, true);
    if (!vdev_suspended(vdev))
        return;
    if (count)
        g_pause_stats.pauses++;
}

void wal_ps_ap_resume(const wal_vdev *vdev, uint32_t count)
{
    if (vdev == nullptr || !vdev_suspended(vdev))
        return;
    vdev_suspend(vdev, false);
    if (count)
        g_pause_stats.resumes++;
    /* What waited meanwhile: the pending periods and PS-Poll answers of
     * the vdev's sleeping stations whose own service is not paused. */
    each_ctx([&](sleeper &o) {
        if (dozing(o) && o.vdev == vdev && !(o.flags & PS_F_SEND) &&
            wal_ps_buf_peer_sm_state(&o) == WAL_PS_BUF_PEER_ST_SLEEP)
            next_response(&o);
    });
}

uint32_t wal_ps_ap_is_paused(const wal_vdev *vdev) { return vdev != nullptr && vdev_suspended(vdev) ? 1u : 0u; }

const wal_ps_ap_pause_stats *wal_ps_ap_pause_stats_get(void) { return &g_pause_stats; }

/* ---- excess retries ------------------------------------------------------------------ */

void wal_ps_ap_excess_retries(wal_peer *peer, wal_peer_event *evt)
{
    if (peer == nullptr || evt == nullptr || evt->event != WAL_PEER_EVT_NO_RESP || peer->sw_peer_id >= kPmMirrors ||
        ctx_of(peer) == nullptr)
        return;
    uint32_t value = 0;
    memcpy(&value, evt->payload, sizeof value);
    const uint8_t pm = value != 0 ? 1 : 0;
    /* The PM mirror holds the pause too: only a new value is told, and
     * the station's next frame with its own bit tells it again. */
    uint8_t *mirror = &g_pm_mirror[peer->sw_peer_id];
    if (__atomic_load_n(mirror, __ATOMIC_RELAXED) == (uint8_t)(2u | pm))
        return;
    const bool told = owner_msg(peer, WAL_PS_AP_MSG_EXCESS_RETRY, pm, 0);
    __atomic_store_n(mirror, told ? (uint8_t)(2u | pm) : (uint8_t)0, __ATOMIC_RELAXED);
}

/* ---- a frame's transmit completion ------------------------------------------------- */

void wal_ps_ap_tx_done(wal_peer *peer, wal_peer_event *evt)
{
    if (peer == nullptr) {
        WLAN_LOG(WAL_PS_AP_LOG_MODULE, WAL_PS_AP_LOG_ERR, "wal_peer is NULL");
        return;
    }
    if (evt == nullptr || evt->event != WAL_PEER_EVT_TX_FRAME)
        return;
    sleeper *s = sleeper_of(peer);
    if (s == nullptr || !(s->evt_bits & WAL_PS_BUF_EV_SEND_COMPLETE))
        return;
    wal_ps_ap_tx_frame f;
    memcpy(&f, evt->payload, sizeof f);
    /* The completion's time is the MAC's; the machine compares times of
     * this thread's clock, on which the completion is no later than now. */
    wal_ps_buf_peer_sendc c{};
    c.fc = f.fc, c.qos = f.qos, c.comp_ms = (uint32_t)cmnos_time_ms();
    wal_ps_buf_peer_sm_dispatch(s, WAL_PS_BUF_PEER_EVT_SEND_COMPLETE, sizeof c, &c);
}

/* ---- the transmit window of a station in power save -------------------------------- */

uint32_t wal_ps_ap_in_tx_window(const wal_peer *peer)
{
    const sleeper *s = peer != nullptr ? ctx_of(peer) : nullptr;
    if (s == nullptr)
        return 0;
    bool in = s->twt_in_sp != 0;
    for (uint32_t tid = 0; !in && tid < 32; tid++) {
        const wal_tid *t = wal_peer_get_tid(const_cast<wal_peer *>(peer), tid);
        in = t != nullptr && wal_tid_tx_pause_is(t, TX_PAUSE_SEND_N) && tid_frames(t) != 0;
    }
    if (!in)
        return 0;
    __atomic_fetch_add(&g_in_window, 1u, __ATOMIC_RELAXED);
    return 1;
}

uint32_t wal_ps_ap_in_tx_window_count(void) { return __atomic_load_n(&g_in_window, __ATOMIC_RELAXED); }

/* ---- an EMLSR station's power state forced -------------------------------------------- */

uint32_t wal_ps_ap_emlsr_peer_force_pm_state(wal_peer *peer, uint32_t pm)
{
    if (peer == nullptr || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_AP ||
        peer == peer->vdev->bss_peer || peer->sw_peer_id >= kPmMirrors)
        return 0;
    const uint8_t bit = pm != 0 ? 1 : 0;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE, WAL_PS_AP_LOG_INFO, "wal_ps_ap_emlsr_peer_force_pm_state pm_state = %d ", bit);
    /* The mirror follows, so the station's next frame with its own bit
     * tells its state again only when it differs. */
    const bool told = owner_msg(peer, WAL_PS_AP_MSG_PM_CHANGE, bit, 0);
    __atomic_store_n(&g_pm_mirror[peer->sw_peer_id], told ? (uint8_t)(2u | bit) : (uint8_t)0, __ATOMIC_RELAXED);
    return told ? 1u : 0u;
}

/* ---- multi-link stations ------------------------------------------------------------- */

wal_ml_peer *wal_ps_ap_ml_of(const wal_peer *peer, uint32_t *own)
{
    if (peer == nullptr || peer->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return nullptr;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->peer != peer || !(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr ||
        e->ml_peer->mlo == nullptr)
        return nullptr;
    if (own != nullptr)
        *own = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    return e->ml_peer;
}

namespace {

/* Links with a sw_peer_id that are valid and active. */
uint32_t ml_active_valid(const wal_ml_peer *ml)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (wal_ml_link_sw_peer_id(&l) != WAL_SW_PEER_ID_NONE &&
            (l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE))
            m |= 1u << i;
    }
    return m;
}

/* The link peer of link i when it lives on this chip. */
wal_peer *ml_local_peer(const wal_ml_peer *ml, uint32_t i)
{
    const wal_ml_link &l = ml->links[i];
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    if (id == WAL_SW_PEER_ID_NONE || wal_ml_link_chip(&l) != platform_mlo_this_chip_id())
        return nullptr;
    const qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
    return e != nullptr && !(e->qpeer_flags & QPEER_F_DELETING) ? e->peer : nullptr;
}

}  // namespace

uint32_t wal_ps_ap_ml_sta_awake(const wal_peer *peer)
{
    const wal_ml_peer *ml = wal_ps_ap_ml_of(peer, nullptr);
    if (ml == nullptr)
        return 0;
    const uint32_t active = ml_active_valid(ml);
    const uint32_t rec = __atomic_load_n(&ml->mlo->ps_link_pm, __ATOMIC_RELAXED);
    /* Awake: a link whose state is known and is not power save. */
    const uint32_t awake = wal_ml_peer_get_link_pm_bitmap(ml, nullptr) & active;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_ML_AP_PS: GET_ML_STA_AWAKE: ml_peer_id:%u AssocID:%d active_valid_bmap:0x%x pm_state_bmap:0x%x "
             "is_ml_sta_awake:%d",
             wal_ml_peer_id_of(ml),
             aid_of(peer),
             active,
             rec & WAL_ML_PS_LINK_PM_MASK,
             awake != 0 ? 1u : 0u);
    return awake != 0 ? 1u : 0u;
}

uint32_t wal_ps_ap_ml_tids_pending(const wal_peer *peer, uint32_t cfg)
{
    const wal_ml_peer *ml = wal_ps_ap_ml_of(peer, nullptr);
    if (ml == nullptr)
        return 0;
    const uint32_t deliv = cfg >> 8 & 0xFFu;
    const uint32_t mask = deliv == 0xFFu ? deliv_mask(deliv) : legacy_mask(deliv);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        wal_peer *p = ml_local_peer(ml, i);
        if (p != nullptr && frames_on(p, mask) != 0)
            return 1;
    }
    return 0;
}

uint32_t wal_ps_ap_ml_update_ps_state(wal_peer *peer, uint32_t pm)
{
    uint32_t own = 0;
    wal_ml_peer *ml = wal_ps_ap_ml_of(peer, &own);
    if (ml == nullptr)
        return 0;
    const uint32_t bit = 1u << own, known = bit << WAL_ML_PS_LINK_KNOWN_SHIFT;
    if (pm != 0) {
        __atomic_fetch_or(&ml->mlo->ps_link_pm, bit | known, __ATOMIC_RELAXED);
    } else {
        __atomic_fetch_or(&ml->mlo->ps_link_pm, known, __ATOMIC_RELAXED);
        __atomic_fetch_and(&ml->mlo->ps_link_pm, ~bit, __ATOMIC_RELAXED);
    }
    /* The partner chips read the link's state from the shared table. */
    (void)wal_soc_peer_attr_set(ml, own, WAL_PEER_ATTR_PM_STATE, pm != 0 ? 1u : 0u);
    uint32_t n = 0;
    const uint32_t awake = wal_ml_peer_get_link_pm_bitmap(ml, &n) & ml_active_valid(ml);
    const uint32_t tlt = wal_tlt_cur(ml->mlo->tlt_state[0]);
    const bool carried = (awake & tlt) != 0;
    if ((tlt & bit) != 0 || !carried)
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "tlt_dbg: update_ps_state: ml_peer_id:%d, sw_peer_id=%u, new_pm=%u, active_link_bitmap=0x%x, "
                 "tlt_bitmap=0x%x, num_active_links=%u",
                 wal_ml_peer_id_of(ml),
                 peer->sw_peer_id,
                 pm != 0 ? 1u : 0u,
                 awake,
                 tlt,
                 n);
    /* No awake link carries the station's traffic but another could:
     * the transmit links are chosen again. */
    if (!carried && (awake & ~tlt) != 0)
        trigger_master_tlt_selection(peer);
    return 1;
}

uint32_t wal_ps_ap_ml_pm_forward(wal_peer *peer, uint32_t pm, uint32_t origin)
{
    const wal_ml_peer *ml = wal_ps_ap_ml_of(peer, nullptr);
    if (ml == nullptr || wal_peer_is_primary_link(peer))
        return 0;
    wal_peer *primary = nullptr;
    for (uint32_t i = 0; primary == nullptr && i < WAL_ML_MAX_LINKS; i++)
        if (ml->links[i].link_word & WAL_ML_LINK_MASTER)
            primary = ml_local_peer(ml, i);
    /* A primary link on a partner chip reads this link's state from the
     * shared table instead. */
    if (primary == nullptr || primary->pdev == nullptr)
        return 0;
    const wal_ps_ap_ml_fwd f = {(uint16_t)(pm != 0 ? 1u : 0u), (uint16_t)origin};
    if (wal_ps_msg_post(primary->pdev->mac_id, WAL_PS_MSG_ML_PM_FWD, peer, &f, sizeof f) != 0) {
        if (peer->pdev != nullptr && peer->pdev->mac_id < WAL_SOC_MAX_PDEVS)
            __atomic_fetch_add(&g_pdev_rec[peer->pdev->mac_id].ml_fwd_drops, 1u, __ATOMIC_RELAXED);
        return 0;
    }
    return 1;
}

uint32_t wal_ps_ap_ml_fwd_drops(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS
               ? __atomic_load_n(&g_pdev_rec[pdev->mac_id].ml_fwd_drops, __ATOMIC_RELAXED)
               : 0u;
}
