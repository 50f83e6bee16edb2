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
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define WAL_PS_AP_LOG_MODULE 9u
#define WAL_PS_AP_LOG_INFO 3u

namespace {

constexpr uint32_t kCmdRecs = 64;
constexpr uint32_t kSleepers = 64;
constexpr uint32_t kTimVdevs = 64;
/* A sleeping station's TIDs are all held; its bit is set for frames on
 * its data TIDs 0 to 7, its non-QoS TID 16, its management TID 17 and
 * TID 23. */
constexpr uint32_t kSleepTids = WAL_TX_PAUSE_TIDS_ALL;
constexpr uint32_t kTimTids = 0xFFu | 1u << 16 | 1u << 17 | 1u << 23;
constexpr uint32_t kMcastTids = (1u << WAL_PS_AP_MCAST_TID_A) | (1u << WAL_PS_AP_MCAST_TID_B);

struct sleeper {
    wal_peer *peer;
    wal_vdev *vdev;
    uint32_t aid;
    uint32_t rr; /* the PS-Poll round robin's next position */
};

/* The order in which a PS-Poll's answer is taken from the TIDs. */
constexpr uint8_t kPollOrder[] = {17, 23, 7, 6, 5, 4, 16, 3, 0, 2, 1};
constexpr uint32_t kPollOrderLen = sizeof kPollOrder;
/* Send-N flags of a PS-Poll's answer: one frame, more on that TID, the
 * access category's TID asked when none waits. */
constexpr uint32_t kPollFlagsLast = 48;
constexpr uint32_t kPollFlagsMore = 50;
constexpr uint32_t kPollFlagsEmpty = 1072;

/* A vdev's traffic-indication bits: bit AID mod 8 of byte AID / 8 for
 * each sleeping station with frames waiting, and whether they changed
 * since the last wal_ps_ap_tim_update. */
struct tim_state {
    uint8_t bits[WAL_PS_AP_TIM_BYTES];
    uint8_t changed;
};

wal_ps_ap_cmd_rec g_cmds[kCmdRecs];
sleeper g_sleep[kSleepers];
tim_state g_tim[kTimVdevs];
/* The software peer ids of the sleeping stations, one bit each: written
 * by the owner, read by the transmit enqueue on its own thread (atomic
 * words, so that the enqueue posts news only of sleeping stations). */
constexpr uint32_t kIdWords = 128;
uint32_t g_asleep_ids[kIdWords];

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

void tim_set(const sleeper *s, bool set);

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
    const qcache_peer *q = wal_get_qcache_peer(peer->sw_peer_id);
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
    (void)wal_peer_tx_unpause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kSleepTids, nullptr, 0);
    if (!wal_ps_ap_vdev_any_asleep(vdev))
        mcast_pause(vdev, false);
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

bool peer_has_frames(wal_peer *peer) { return frames_on(peer, kTimTids) != 0; }

tim_state *tim_of(const wal_vdev *vdev) { return vdev->vdev_id < kTimVdevs ? &g_tim[vdev->vdev_id] : nullptr; }

/* Sets or clears the station's bit; a change marks the vdev's bitmap. */
void tim_set(const sleeper *s, bool set)
{
    tim_state *t = tim_of(s->vdev);
    if (t == nullptr || s->aid > WAL_PS_AP_AID_MAX)
        return;
    uint8_t &byte = t->bits[s->aid / 8];
    const uint8_t bit = (uint8_t)(1u << (s->aid % 8));
    if (((byte & bit) != 0) == set)
        return;
    byte = set ? (uint8_t)(byte | bit) : (uint8_t)(byte & ~bit);
    t->changed = 1;
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_ML_AP_PS: WAL_AP_PS_DBGID_UPDATE_TIMvdev_id | AssocID = %x IsTimSet = %d",
             (uint32_t)s->vdev->vdev_id << 16 | s->aid,
             set ? 1u : 0u);
}

/* The bit follows the frames waiting on the sleeping station's TIDs. */
void tim_sync(const sleeper *s) { tim_set(s, peer_has_frames(s->peer)); }

}  // namespace

/* ---- commands ------------------------------------------------------------------------ */

void wal_ps_pdev_attach(wal_pdev *)
{
    cmnos_thread_msg_data_handler_set(WAL_PS_AP_MSG_ID, wal_ps_ap_cmd_hdlr, nullptr);
}

void wal_ps_ap_cmd_hdlr(void *, void *payload, uint16_t length)
{
    if (payload == nullptr || length < sizeof(wal_ps_ap_cmd))
        return;
    wal_ps_ap_cmd c;
    memcpy(&c, payload, sizeof c);
    if (c.handle == nullptr)
        return;
    if (c.command == WAL_PS_AP_CMD_PEER_ENQ) {
        /* The handle is only compared, never read: the peer may be gone. */
        const sleeper *s = sleeper_of(static_cast<const wal_peer *>(c.handle));
        if (s != nullptr)
            tim_sync(s);
        return;
    }
    if (!known_cmd(c.command))
        return;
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

void wal_ps_ap_reset(void)
{
    memset(g_cmds, 0, sizeof g_cmds);
    memset(g_sleep, 0, sizeof g_sleep);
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
    const bool first = !wal_ps_ap_vdev_any_asleep(peer->vdev);
    *slot = {peer, peer->vdev, aid, 0};
    id_mark(peer, true);
    (void)wal_peer_tx_pause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kSleepTids, 0, nullptr, 0);
    if (first)
        mcast_pause(peer->vdev, true);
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
             0u);
    if (s == nullptr || aid != s->aid)
        return 0;
    const uint32_t who = (uint32_t)s->vdev->vdev_id << 16 | s->aid;
    for (uint32_t i = 0; i < kPollOrderLen; i++) {
        const uint32_t tid = kPollOrder[(s->rr + i) % kPollOrderLen];
        const uint32_t n = tid_frames(wal_peer_get_tid(peer, tid));
        if (n == 0)
            continue;
        const uint32_t flags = n > 1 ? kPollFlagsMore : kPollFlagsLast;
        s->rr = (s->rr + i + 1) % kPollOrderLen;
        WLAN_LOG(WAL_PS_AP_LOG_MODULE,
                 WAL_PS_AP_LOG_INFO,
                 "WAL_AP_PS_DBGID_PSPOLL vdev_id | AssocID = %x Tid = %d Flags = 0x%x legacy_tidmask = 0x%x "
                 "allowed_legacy_tidmask = 0x%x",
                 who,
                 tid,
                 flags,
                 kTimTids,
                 kTimTids);
        wal_peer_tx_send_n_req(peer, tid, 1, flags);
        return 1;
    }
    /* Nothing waits: the best-effort TID is asked for what it has. */
    wal_peer_tx_send_n_req(peer, 0, 1, kPollFlagsEmpty);
    WLAN_LOG(WAL_PS_AP_LOG_MODULE,
             WAL_PS_AP_LOG_INFO,
             "WAL_AP_PS_DBGID_PSPOLL_ERROR vdev_id | AssocID = %x TidPaused = %d AllowdLegacyTidMask = 0x%x "
             "LegacyTidMask = 0x%x",
             who,
             0u,
             kTimTids,
             kTimTids);
    return 0;
}

uint32_t wal_ps_ap_peer_is_asleep(const wal_peer *peer) { return peer != nullptr && sleeper_of(peer) != nullptr; }

void wal_ps_ap_peer_detach(wal_peer *peer)
{
    sleeper *s = peer != nullptr ? sleeper_of(peer) : nullptr;
    if (s == nullptr)
        return;
    /* The deletion releases the peer's TIDs; only the vdev's multicast
     * queues are let go here, when no other station sleeps. */
    wal_vdev *vdev = s->vdev;
    tim_set(s, false);
    id_mark(peer, false);
    *s = sleeper{};
    if (!wal_ps_ap_vdev_any_asleep(vdev))
        mcast_pause(vdev, false);
}

bool wal_ps_ap_peer_dozes(const wal_peer *peer) { return peer != nullptr && id_asleep(peer); }

void wal_ps_peer_enq_event(wal_peer *peer)
{
    /* Called by the transmit enqueue on its own thread: the sleep state
     * belongs to the pdev's owner, so the news goes there as message 5. */
    if (peer == nullptr || peer->pdev == nullptr || !id_asleep(peer))
        return;
    cmnos_thread_blk *t = peer->pdev->owner;
    void *m = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_PS_AP_MSG_ID, sizeof(wal_ps_ap_cmd)) : nullptr;
    if (m == nullptr)
        return;
    const wal_ps_ap_cmd c = {WAL_PS_AP_CMD_PEER_ENQ, 0, peer, 0, 0};
    memcpy(m, &c, sizeof c);
    cmnos_thread_msg_post(t);
}

uint32_t wal_ps_ap_vdev_any_asleep(const wal_vdev *vdev)
{
    for (const auto &s : g_sleep)
        if (s.peer != nullptr && s.vdev == vdev)
            return 1;
    return 0;
}

/* ---- the traffic-indication bitmap --------------------------------------------------- */

uint32_t wal_ps_ap_tim_update(wal_vdev *vdev, uint8_t *bitmap, uint32_t len)
{
    if (vdev == nullptr || bitmap == nullptr)
        return 0;
    for (const auto &s : g_sleep)
        if (s.peer != nullptr && s.vdev == vdev)
            tim_sync(&s);
    tim_state *t = tim_of(vdev);
    if (t == nullptr)
        return 0;
    const uint32_t room = len < WAL_PS_AP_TIM_BYTES ? len : WAL_PS_AP_TIM_BYTES;
    for (uint32_t i = 0; i < room; i++)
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
