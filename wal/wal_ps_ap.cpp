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
#include "wal/wal_connection_pause.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kCmdRecs = 64;
constexpr uint32_t kSleepers = 64;
constexpr uint32_t kTimVdevs = 64;
constexpr uint32_t kDataTids = 0xFFu;
constexpr uint32_t kMcastTids = (1u << WAL_PS_AP_MCAST_TID_A) | (1u << WAL_PS_AP_MCAST_TID_B);

struct sleeper {
    wal_peer *peer;
    wal_vdev *vdev;
    uint32_t aid;
};

wal_ps_ap_cmd_rec g_cmds[kCmdRecs];
sleeper g_sleep[kSleepers];
/* Per vdev id: the AID bits the last wal_ps_ap_tim_update set. */
uint8_t g_last_tim[kTimVdevs][WAL_PS_AP_TIM_BYTES];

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
    *s = sleeper{};
    (void)wal_peer_tx_unpause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kDataTids, nullptr, 0);
    if (!wal_ps_ap_vdev_any_asleep(vdev))
        mcast_pause(vdev, false);
}

uint32_t tid_frames(const wal_tid *t)
{
    if (t == nullptr)
        return 0;
    const uint32_t q = t->frq.num_mpdus > 0 ? (uint32_t)t->frq.num_mpdus : 0u;
    return q + t->frq.held_cnt + t->hw_count;
}

bool peer_has_frames(wal_peer *peer)
{
    for (uint32_t n = 0; n < 8; n++)
        if (tid_frames(wal_peer_get_tid(peer, n)) != 0)
            return true;
    return false;
}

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
    if (c.handle == nullptr || !known_cmd(c.command))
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
    memset(g_last_tim, 0, sizeof g_last_tim);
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
    *slot = {peer, peer->vdev, aid};
    (void)wal_peer_tx_pause_tids(peer, WAL_PS_AP_PAUSE_MODULE, kDataTids, 0, nullptr, 0);
    if (first)
        mcast_pause(peer->vdev, true);
    return 1;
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
    *s = sleeper{};
    if (!wal_ps_ap_vdev_any_asleep(vdev))
        mcast_pause(vdev, false);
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
    const uint32_t room = len < WAL_PS_AP_TIM_BYTES ? len : WAL_PS_AP_TIM_BYTES;
    uint8_t now[WAL_PS_AP_TIM_BYTES] = {};
    for (const auto &s : g_sleep) {
        if (s.peer == nullptr || s.vdev != vdev || s.aid > WAL_PS_AP_AID_MAX || s.aid / 8 >= room)
            continue;
        if (peer_has_frames(s.peer))
            now[s.aid / 8] |= (uint8_t)(1u << (s.aid % 8));
    }
    for (uint32_t i = 0; i < room; i++)
        bitmap[i] |= now[i];
    if (vdev->vdev_id >= kTimVdevs)
        return 0;
    uint8_t *last = g_last_tim[vdev->vdev_id];
    if (memcmp(last, now, sizeof now) == 0)
        return 0;
    memcpy(last, now, sizeof now);
    return 1;
}

/* ---- multicast queues ---------------------------------------------------------------- */

uint32_t wal_ps_ap_mcast_queued(const wal_vdev *vdev, uint32_t tid)
{
    if (vdev == nullptr || vdev->bss_peer == nullptr)
        return 0;
    return tid_frames(wal_peer_get_tid(vdev->bss_peer, tid));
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
