/*
 * Access-point power save: the messages to and from the WAL's power-save
 * code, the peer null-frame callback and the beacon's traffic-indication
 * record (see wlan_powersave_ap.h).
 *
 * Message 5 goes to the thread that owns the pdev of the vdev or peer; the
 * WAL's events come back as message 6 on "WLAN BE".  The TIM record is
 * built on "WLAN RT0", where the beacon alert is handled, from the WAL's
 * bitmap; built anywhere else it would read the WAL's sleep state from a
 * thread that does not own it, so nothing is built there.
 */
#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_msg.h"
#include "wal/wal_vdev.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_sm.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define PS_AP_LOG_MODULE 8u
#define PS_AP_LOG_INFO 1u
#define PS_AP_LOG_ERR 3u

namespace {

using le::rd32;

/* Posts the five-word record to the pdev's owner thread. */
uint32_t post(wal_pdev *pdev, uint32_t command, void *handle, uint32_t param, uint32_t value)
{
    cmnos_thread_blk *t = pdev != nullptr ? pdev->owner : nullptr;
    auto *m = t != nullptr
                  ? static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, WAL_PS_AP_MSG_ID, sizeof(wal_ps_ap_cmd)))
                  : nullptr;
    if (m == nullptr) {
        WLAN_LOG(PS_AP_LOG_MODULE, PS_AP_LOG_ERR, "wlan_ps_ap_send_message: null cmd_data");
        return 3;
    }
    wal_ps_ap_cmd c = {command, 0, handle, param, value};
    memcpy(m, &c, sizeof c);
    cmnos_thread_msg_post(t);
    return 0;
}

}  // namespace

uint32_t wlan_ps_ap_send_message(wlan_vdev *vdev, uint32_t command, void *handle, uint32_t param, uint32_t value)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || command == 0 || handle == nullptr) {
        WLAN_LOG(PS_AP_LOG_MODULE,
                 PS_AP_LOG_ERR,
                 "wlan_ps_ap_send_message: is_vdev_valid:%d, is_command_data_valid:%d",
                 vdev != nullptr && vdev->wal_vdev_ptr != nullptr ? 1u : 0u,
                 command != 0 && handle != nullptr ? 1u : 0u);
        return 2;
    }
    if (param == 3 || param == 4) {
        WLAN_LOG(PS_AP_LOG_MODULE, PS_AP_LOG_INFO, "wlan_ps_ap_send_message: dropped command id: %d", param);
        return 1;
    }
    return post(vdev->wal_vdev_ptr->pdev, command, handle, param, value);
}

/* ---- message 6 ----------------------------------------------------------------------------- */

void wlan_ps_ap_msg_handler(void *, void *payload, uint16_t length)
{
    if (payload == nullptr || length < WAL_PS_MSG_HEAD_BYTES)
        return;
    const auto *m = static_cast<const uint8_t *>(payload);
    /* The WAL's bitmap of the vdevs whose host frames are held (kind 6,
     * its own size): {set, bitmap} after the head. */
    if (rd32(m) == WLAN_PS_AP_MSG_HOST_TX_PAUSE) {
        if (length >= wal_ps_msg_size(WAL_PS_MSG_TID_BITMAP))
            WLAN_LOG(PS_AP_LOG_MODULE,
                     PS_AP_LOG_INFO,
                     "AP_PS_DBGID_HOST_TX_PAUSE vdev_map = %0x, pause: %d",
                     rd32(m + WAL_PS_MSG_HEAD_BYTES + 4),
                     rd32(m + WAL_PS_MSG_HEAD_BYTES));
        return;
    }
    if (length < sizeof(wal_ps_ap_cmd))
        return;
    const uint32_t kind = rd32(m), v1 = rd32(m + 12), v2 = rd32(m + 16);
    void *handle;
    memcpy(&handle, m + 8, sizeof handle);
    switch (kind) {
    case WLAN_PS_AP_MSG_STA_PEER_A:
    case WLAN_PS_AP_MSG_STA_PEER_B: {
        auto *peer = static_cast<wal_peer *>(handle);
        if (v1 == WAL_PEER_EVT_TX_PS || v1 == WAL_PEER_EVT_SENDN) {
            wlan_ps_sta_wal_peer_hook(peer, v1);
            return;
        }
        /* A receive event of the peer: the event record follows the
         * subject, as much of it as the message holds. */
        const uint32_t at = WAL_PS_MSG_HEAD_BYTES + (uint32_t)sizeof handle;
        wal_peer_event evt{};
        memcpy(&evt, m + at, length - at < sizeof evt ? length - at : sizeof evt);
        wal_ps_sta_rx_note n;
        if (wal_ps_sta_rx_fields(&evt, &n) == 1)
            wlan_ps_sta_wal_rx_hook(peer,
                                    kind == WLAN_PS_AP_MSG_STA_PEER_A ? PS_STA_EVT_RX_FRAME : PS_STA_EVT_RX_DATA,
                                    (n.fc & 0xFFFFu) | (n.qos & 0xFFFFu) << 16);
        return;
    }
    case WLAN_PS_AP_MSG_PEER_QUEUE: {
        auto *peer = static_cast<wal_peer *>(handle);
        if (peer != nullptr)
            (void)post(peer->pdev, WLAN_PS_AP_MSG_PEER_QUEUE, peer, v1, v2);
        return;
    }
    default: return;
    }
}

/* ---- the null-frame callback --------------------------------------------------------------- */

uint32_t wlan_ps_ap_peer_null_cb(wal_peer *peer, uint32_t flags, uint32_t ac)
{
    wlan_peer *p = peer != nullptr ? wlan_peer_of_wal_peer(peer) : nullptr;
    wlan_vdev *v = p != nullptr ? p->vdev : nullptr;
    if (wlan_ps_ap_ctx_get(v) == nullptr)
        return 3;
    /* flags bit 0: a QoS null on the access category's TID. */
    static const uint8_t k_ac_tid[4] = {0, 1, 5, 7};
    const uint32_t qos = flags & 1u;
    const uint32_t tid = qos ? k_ac_tid[ac & 3u] : wlan_mgmt_null_frame_tid(p);
    return wlan_mgmt_send_null_ht_ctrl(v, p, qos, 0, nullptr, tid) == 0 ? 0u : 3u;
}

/* ---- the beacon's TIM ---------------------------------------------------------------------- */

uint32_t wlan_ps_ap_tim_offset(const uint8_t *bitmap, uint32_t start)
{
    if (bitmap == nullptr || start >= WAL_PS_AP_TIM_BYTES || bitmap[start] != 0)
        return start;
    uint32_t i = start + 1;
    /* 16 bytes at a time while they are left, then byte by byte. */
    for (uint32_t w[4]; i + 16u <= WAL_PS_AP_TIM_BYTES; i += 16u) {
        memcpy(w, bitmap + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            break;
    }
    while (i < WAL_PS_AP_TIM_BYTES && bitmap[i] == 0)
        i++;
    if (i >= WAL_PS_AP_TIM_BYTES)
        return start;
    /* Same parity as the start. */
    return ((i ^ start) & 1u) ? i - 1 : i;
}

uint32_t wlan_ps_ap_tim_build(wlan_vdev *vdev, uint32_t dtim_word, uint16_t bcn_value, wlan_ps_ap_tim *out)
{
    const cmnos_thread_blk *me = cmnos_thread_get_current();
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || out == nullptr || me == nullptr || me->name == nullptr ||
        strcmp(me->name, "WLAN RT0") != 0)
        return 1;
    uint8_t bm[WAL_PS_AP_TIM_BYTES] = {};
    wal_vdev *wv = vdev->wal_vdev_ptr;
    const uint32_t changed = wal_ps_ap_tim_update(wv, bm, sizeof bm);
    *out = wlan_ps_ap_tim{};
    memcpy(out->bitmap, bm, sizeof out->bitmap);
    out->len = sizeof out->bitmap;
    const wlan_ps_ap_ops *ops = wlan_ps_ap_ops_get();
    const bool queued =
        ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_A) != 0 || ops->mcast_queued(wv, WAL_PS_AP_MCAST_TID_B) != 0;
    out->mcast = queued && (dtim_word & WLAN_PS_AP_BCN_DTIM) ? 1 : 0;
    for (uint8_t b : bm)
        out->any |= b != 0 ? 1 : 0;
    out->changed = (uint8_t)changed;
    out->bcn_value = bcn_value;
    return 0;
}
