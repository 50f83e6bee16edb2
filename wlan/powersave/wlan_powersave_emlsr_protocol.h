/*
 * The EML Operating Mode Notification of a multi-link station: the frame
 * that tells the access point MLD which links the station listens on in
 * EMLSR (or EMLMR) mode and, with a parameter update, its padding and
 * transition delays.
 *
 * wlan_elmsr_send_elmsr_omn_frame runs on "WLAN BE"; deciding when a
 * station enters or leaves EMLSR is not this module's.  The frame is built by
 * the frame builders, numbered from the vdev's sequence counter and sent
 * as a local frame on TID 31; the EMLSR mode and link bitmap are kept in
 * the multi-link record of the vdev's MAC.  When EMLSR mode is off the
 * peer's transmit block of module 2 (bit 17 of the TID mask) is released.
 * Nothing here waits for the access point's answer.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;

/* The frame's TID, and the transmit block it releases. */
#define WLAN_EMLSR_OMN_TID 31u
#define WLAN_EMLSR_BLOCK_MODULE 2u
#define WLAN_EMLSR_BLOCK_TIDS (1u << 17)

/* EML Control bits. */
#define WLAN_EML_CTRL_EMLSR 0x01u
#define WLAN_EML_CTRL_EMLMR 0x04u

/* What a MAC's multi-link record keeps of the last notification. */
struct wlan_emlsr_pdev_ml {
    uint8_t emlsr_mode;
    uint8_t pad;
    uint16_t link_bitmap;
};

/* Builds and sends the notification: 0 sent, -1 refused (no vdev or peer,
 * no buffer, the WAL did not take it). */
int32_t wlan_elmsr_send_elmsr_omn_frame(wlan_vdev *vdev, wlan_peer *peer, uint32_t link_bitmap, uint32_t emlsr_mode,
                                        uint32_t emlmr, uint32_t dialog_token, uint32_t param_update,
                                        uint32_t padding_delay, uint32_t transition_delay);

/* The multi-link record of MAC mac_id (null outside the MACs). */
const wlan_emlsr_pdev_ml *wlan_emlsr_pdev_ml_get(uint32_t mac_id);
