/*
 * The host's TWT commands on the access point (WMI group 0x3E).
 *
 * The commands are checked here, on "WLAN BE", and turned into the AP TWT
 * service's requests (sched/twt_ap.h), which cross to the scheduler thread
 * as message 103.  The service's results come back as message 104 and
 * leave as the WMI completion events.  Vdev and peer events of AP vdevs
 * feed the service the same way.  Only the per-MAC enable state is kept
 * here; the agreements live in the service.
 */
#pragma once

#include <cstdint>

#include "wlan/wlan_dev.h"

struct wlan_vdev;
struct wlan_peer;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

/* Per-device flags */
#define WLAN_TWT_PDEV_F_ENABLED (1u << 0)
#define WLAN_TWT_PDEV_F_EVT_SUPPRESS (1u << 1)
#define WLAN_TWT_PDEV_F_DISABLE_PENDING (1u << 2)
#define WLAN_TWT_PDEV_F_RESPONDER (1u << 3)

/* Per-MAC flags */
#define WLAN_TWT_MAC_F_ENABLED (1u << 0)
#define WLAN_TWT_MAC_F_DISABLING (1u << 2)
#define WLAN_TWT_MAC_F_SVC (1u << 4)
#define WLAN_TWT_MAC_F_ROLE_VALID (1u << 5)
#define WLAN_TWT_MAC_F_REQ_EN (1u << 6)
#define WLAN_TWT_MAC_F_REQ_ACT (1u << 7)
#define WLAN_TWT_MAC_F_RESP_EN (1u << 8)
#define WLAN_TWT_MAC_F_RESP_ACT (1u << 9)
#define WLAN_TWT_MAC_F_BTWT (1u << 11)

/* Enable and disable command flags */
#define WLAN_TWT_CMD_F_ROLE (1u << 3)
#define WLAN_TWT_CMD_F_RESPONDER (1u << 4)
#define WLAN_TWT_CMD_F_ROLE_ACTIVE (1u << 5)
#define WLAN_TWT_CMD_F_BTWT (1u << 6)

/* Add-dialog command flags: bits 0-2 the setup command, then these. */
#define WLAN_TWT_ADD_F_CMD_MASK 0x7u
#define WLAN_TWT_ADD_F_BCAST (1u << 8)
#define WLAN_TWT_ADD_F_TRIGGER (1u << 9)
#define WLAN_TWT_ADD_F_UNANNOUNCED (1u << 10)
#define WLAN_TWT_ADD_F_PROTECTION (1u << 11)
/* The host's demand setup. */
#define WLAN_TWT_ADD_CMD_DEMAND 4u

/* Completion statuses */
#define WLAN_TWT_ST_OK 0u
#define WLAN_TWT_ST_ALREADY 1u
#define WLAN_TWT_ST_DISABLING 2u
/* enable and disable of a pdev id the device has no MAC for */
#define WLAN_TWT_ST_NO_MAC 3u
#define WLAN_TWT_ST_INVALID 3u
#define WLAN_TWT_ST_NO_CHANNEL 4u
#define WLAN_TWT_ST_BTWT_NOT_ALLOWED 16u
#define WLAN_TWT_ST_NOT_SUPPORTED 17u
#define WLAN_TWT_ST_NO_PEER 2u /* invite and remove */

/* Module init: the tables, the completion message and the vdev pools. */
void wlan_twt_ap_init(wlan_ctx *dev);
void wlan_twt_wmi_register(void);
const wmi_dispatch_tbl *wlan_twt_wmi_tbl_get(void);

/* The handler of every command of the group (dispatch table). */
void wlan_twt_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* Vdev creation and deletion: the vdev's TWT context and its event
 * handler (AP vdevs only). */
void wlan_twt_ap_vdev_attach(wlan_vdev *vdev);
void wlan_twt_ap_vdev_detach(wlan_vdev *vdev);
/* 1 when the vdev has a TWT context. */
uint32_t wlan_twt_ap_vdev_enabled(const wlan_vdev *vdev);
/* The vdev event handler (start, up, peer associated and removed, 19). */
void wlan_twt_ap_vdev_event(wlan_vdev *vdev, void *evt, void *arg);
/* A peer that may take part in TWT: its one request 8. */
void wlan_twt_ap_peer_join(wlan_vdev *vdev, wlan_peer *peer);
/* The capability bits of request 8 from the peer's HE MAC capability
 * word (wlan_peer.he_mac_caps, kept by the association). */
uint32_t wlan_twt_ap_peer_caps(uint32_t he_mac_caps);

/* Message 104 from the scheduler thread (on "WLAN BE"). */
void wlan_twt_ap_complete(void *arg, void *payload, uint16_t len);

/* The add-dialog parameter flag word of an accepted session's first set. */
struct twt_setup_details;
uint32_t wlan_twt_ap_param_flags(const twt_setup_details *det);

/* Per-device and per-MAC state, for the tests and the statistics. */
struct wlan_twt_mac_rec {
    uint16_t flags; /* WLAN_TWT_MAC_F_* */
    uint8_t pending;
    uint8_t pad;
};
struct wlan_twt_pdev_ctx {
    uint16_t flags; /* WLAN_TWT_PDEV_F_* */
    uint16_t pad;
    uint32_t disable_reason;
    uint32_t mac_count;
    wlan_twt_mac_rec mac[WLAN_NUM_MACS];
};
wlan_twt_pdev_ctx *wlan_twt_ap_ctx(void);
/* Requests the scheduler thread's queue had no room for. */
uint32_t wlan_twt_ap_lost_requests(void);
/* Forgets every context (a soc laid afresh). */
void wlan_twt_ap_forget(void);
