/*
 * The EML Operating Mode Notification of a multi-link station (see
 * wlan_powersave_emlsr_protocol.h).
 *
 * Called on "WLAN BE".  The caller's arguments are taken as given but cut
 * to their fields (two link bytes, three delay bits each); the frame's
 * completion only frees its buffer.
 */
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define EMLSR_LOG_MODULE 10u
#define EMLSR_LOG_INFO 3u
#define EMLSR_LOG_ERR 1u
/* The action frame: the 24-byte header, then category, action, dialog
 * token, EML Control, the link bitmap (EMLSR mode) and the delay byte. */
#define EMLSR_HDR_LEN 24u
#define EMLSR_FIXED_LEN 4u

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

uint32_t wlan_emlsr_action_frame_handler(wlan_peer *peer, const uint8_t *frame, uint32_t len)
{
    if (frame == nullptr || len < EMLSR_HDR_LEN + 2)
        return 0;
    const uint8_t *body = frame + EMLSR_HDR_LEN;
    const uint32_t n = len - EMLSR_HDR_LEN;
    WLAN_LOG(EMLSR_LOG_MODULE,
             EMLSR_LOG_INFO,
             "wlan_emlsr_action_frame_handler: cat=%d, act=%d, len=%d",
             (uint32_t)body[0],
             (uint32_t)body[1],
             n);
    if (body[0] != WLAN_EML_OMN_CATEGORY || body[1] != WLAN_EML_OMN_ACTION)
        return 0;
    mlomgr_ml_peer *mp = peer != nullptr ? static_cast<mlomgr_ml_peer *>(wlan_peer_get_ml_peer_record(peer)) : nullptr;
    if (mp == nullptr)
        return 0;
    if (n < EMLSR_FIXED_LEN) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t ctrl = body[3];
    const uint32_t mode = ctrl & WLAN_EML_CTRL_EMLSR;
    uint32_t pos = EMLSR_FIXED_LEN;
    if (mode != 0) {
        if (n < pos + 2) {
            cmnos_error_trace_record();
            return 0;
        }
        pos += 2;
    }
    /* Without the delay byte the station keeps the delays it last told. */
    uint32_t padding = mp->emlsr_padding, transition = mp->emlsr_transition;
    if (n > pos) {
        padding = body[pos] & 7u;
        transition = body[pos] >> 3 & 7u;
    }
    mp->emlsr_mode = (uint8_t)mode;
    mp->emlsr_padding = padding;
    mp->emlsr_transition = (uint16_t)transition;
    if (mp->wal_ml != nullptr) {
        mp->wal_ml->emlsr = (mp->wal_ml->emlsr & ~1u) | mode;
        wal_peer_emlsr_mode_enable_diable(mp->wal_ml, mode, wal_mlo_own_link(), padding, transition);
    }
    resmgr_mlomgr_peer_mlo_eml_omn_ipc(mp, mode, padding, transition);
    return 1;
}
