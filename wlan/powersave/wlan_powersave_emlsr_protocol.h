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
 *
 * On the access point's side wlan_emlsr_action_frame_handler takes the
 * notification a multi-link station sent on one of its links (the
 * management receive path hands it every Protected EHT action frame of a
 * known peer, on "WLAN RT0"): the station's EMLSR mode and delays are kept
 * in its ML peer, applied to this chip's link and sent to every partner
 * link of the station (the MLO manager's EMLSR mode message).  A frame
 * shorter than its fields, or from a peer without an ML peer, changes
 * nothing.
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

/* Action frames of this category and action are EML notifications. */
#define WLAN_EML_OMN_CATEGORY 37u
#define WLAN_EML_OMN_ACTION 6u

/* A received Protected EHT action frame (whole, from its 24-byte header)
 * of peer: 1 when it was an EML notification taken, else 0. */
uint32_t wlan_emlsr_action_frame_handler(wlan_peer *peer, const uint8_t *frame, uint32_t len);

/* The multi-link record of MAC mac_id (null outside the MACs). */
const wlan_emlsr_pdev_ml *wlan_emlsr_pdev_ml_get(uint32_t mac_id);
