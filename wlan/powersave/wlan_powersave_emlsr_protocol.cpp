/*
 * The EML Operating Mode Notification of a multi-link station (see
 * wlan_powersave_emlsr_protocol.h).
 *
 * Called on "WLAN BE".  The caller's arguments are taken as given but cut
 * to their fields (two link bytes, three delay bits each); the frame's
 * completion only frees its buffer.
 */
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"

#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"

#define EMLSR_LOG_MODULE 10u
#define EMLSR_LOG_INFO 3u

namespace {
wlan_emlsr_pdev_ml g_pdev_ml[WLAN_NUM_MACS];
}  // namespace

int32_t wlan_elmsr_send_elmsr_omn_frame(wlan_vdev *vdev, wlan_peer *peer, uint32_t link_bitmap, uint32_t emlsr_mode,
                                        uint32_t emlmr, uint32_t dialog_token, uint32_t param_update,
                                        uint32_t padding_delay, uint32_t transition_delay)
{
    if (vdev == nullptr || peer == nullptr)
        return -1;
    const uint32_t ctrl = (emlsr_mode != 0 ? WLAN_EML_CTRL_EMLSR : 0u) | (emlmr != 0 ? WLAN_EML_CTRL_EMLMR : 0u);
    WLAN_LOG(EMLSR_LOG_MODULE,
             EMLSR_LOG_INFO,
             "wlan_elmsr_send_elmsr_omn_frame: eml_control_field size:%d  mode:%d link_map:%d, vdev:%d",
             1u,
             ctrl,
             link_bitmap & 0xFFFFu,
             (uint32_t)vdev->vdev_id);
    if (vdev->mac_id < WLAN_NUM_MACS) {
        wlan_emlsr_pdev_ml &ml = g_pdev_ml[vdev->mac_id];
        ml.emlsr_mode = emlsr_mode != 0 ? 1 : 0;
        ml.link_bitmap = (uint16_t)link_bitmap;
    }
    /* Out of EMLSR the peer's frames need not wait for a link switch,
     * whether or not the notification goes out. */
    if (emlsr_mode == 0 && peer->wal_peer_ptr != nullptr)
        (void)wal_peer_tx_unblock_tids(peer->wal_peer_ptr, WLAN_EMLSR_BLOCK_MODULE, WLAN_EMLSR_BLOCK_TIDS, nullptr, 0);
    kbf *b = wlan_frmgen_get_eml_omn_setup_v2(
        vdev, peer, dialog_token, ctrl, link_bitmap, param_update, padding_delay, transition_delay);
    if (b == nullptr)
        return -1;
    return wlan_mgmt_txrx_send_from_local(
        vdev, peer, WLAN_EMLSR_OMN_TID, b, WLAN_MGMT_RATE_DEFAULT, WLAN_MGMT_RATE_DEFAULT, 0, nullptr, nullptr);
}

const wlan_emlsr_pdev_ml *wlan_emlsr_pdev_ml_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? &g_pdev_ml[mac_id] : nullptr;
}
