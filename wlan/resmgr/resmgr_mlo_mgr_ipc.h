/*
 * The MLO manager's messages with partner chips (kind 1 of the
 * multi-link IPC, "WLAN RT0"), the critical-update sync between partner
 * links, the per-TBTT count-downs of partners' announcements and the
 * beacon module's per-vdev queries.
 *
 * Messages (bytes 0-3 the IPC header: type, destination bitmap, source
 * hardware link in bits 0-2 of byte 2, 0):
 *   31 vdev start (68 bytes): 4 vdev id, 5 operating mode, 6 hardware
 *      link id, 7 bit 0 bridge link, bit 1 association link; 8-13 MLD
 *      address; 14-19 link address; 20-27 two creator words; 28-29 a
 *      creator half-word; 30-31 beacon interval (TU); 32 channel-switch
 *      count, 33 quiet count, 34-35 link-removal count; 36-39 a 24-bit
 *      value (IE 52);
 *   32 link delete (16 bytes): 4 hardware link id, 5 the sender's primary
 *      link, 8-13 MLD address; the receiver deletes its record of the
 *      sender's link of that ML BSS;
 *   33 ML peer association (24 bytes, see wal_ml_peer_send_assoc_ipc);
 *   34 ML peer delete (8 bytes): 4-5 ML peer id, 6 the sender's link
 *      index, 7 the destination hardware link;
 *   45 critical update (16 bytes): 4 the sender's vdev id, 5 flags
 *      (MLOMGR_CU_*), 6 channel-switch count, 7 quiet count, 8-9
 *      link-removal count, 10-11 beacon interval (TU), 12-15 the 24-bit
 *      value;
 *   46 EMLSR mode (16 bytes): 4-5 ML peer id, 6 mode, 7 the sender's link
 *      index, 8-11 padding delay, 12-15 transition delay;
 *   48 broadcast TID-to-link map element (64 bytes): 4 destination vdev
 *      id, 5 element index, 6 element count, 8-11 disabled-link bitmap,
 *      12-59 the element (mlomgr_t2lm_elem).
 * Every field comes from a partner: a type outside the list is ignored;
 * a message shorter than its type, a link index above 3, a hardware link
 * outside the group or this chip's own, a vdev id that names no vdev is
 * dropped and counted (mlomgr_ipc_rx_stats).
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_mlo_mgr.h"

struct wlan_vdev;
struct wlan_peer;

#define MLOMGR_IPC_VDEV_START 31u
#define MLOMGR_IPC_LINK_DELETE 32u
#define MLOMGR_IPC_ML_PEER_ASSOC 33u
#define MLOMGR_IPC_ML_PEER_DELETE 34u
#define MLOMGR_IPC_CU_SYNC 45u
#define MLOMGR_IPC_EMLSR 46u
#define MLOMGR_IPC_BCAST_T2LM 48u
#define MLOMGR_IPC_KIND 1u

/* Critical-update flags of message 45. */
#define MLOMGR_CU_BCN_UPDATE (1u << 0)
#define MLOMGR_CU_CSA (1u << 1)
#define MLOMGR_CU_COUNTDOWN (1u << 2)
#define MLOMGR_CU_COUNTDOWN_OVER (1u << 3)
#define MLOMGR_CU_QUIET (1u << 4)
#define MLOMGR_CU_LINK_REMOVAL (1u << 5)

/* Element ids of the count-down estimate. */
#define MLOMGR_IE_CSA 37u
#define MLOMGR_IE_QUIET 40u
#define MLOMGR_IE_TWT 52u
#define MLOMGR_IE_LINK_REMOVAL 107u

/* The soc's receive hook: one message of the types above (len bytes). */
void resmgr_mlomgr_ipc_rx(void *ctx, const uint8_t *msg, uint32_t len);

struct mlomgr_ipc_rx_stats {
    uint32_t handled[64]; /* by type */
    uint32_t ignored;     /* types not listed */
    uint32_t dropped;     /* fields out of range or short */
    uint32_t sent;
    uint32_t send_failed;
};
const mlomgr_ipc_rx_stats *mlomgr_ipc_stats_get(void);
void mlomgr_ipc_reset(void);

/* What a partner's messages told of its link (by hardware link id). */
struct mlomgr_partner_bcn {
    uint16_t bcn_intval; /* TU */
    uint8_t csa_count;
    uint8_t quiet_count;
    uint16_t removal_count;
    uint16_t pad;
    uint32_t value24;
};
const mlomgr_partner_bcn *mlomgr_partner_bcn_get(uint32_t hw_link_id);
void mlomgr_partner_bcn_set(uint32_t hw_link_id, const mlomgr_partner_bcn *p);

/* ---- senders ----------------------------------------------------------------------------- */

/* Type 31 for the vdev's local link to every partner link on another
 * chip. */
void resmgr_mlomgr_vdev_start_ipc(wlan_vdev *vdev);
/* Type 32 for the vdev's local link (its hardware link id, the ML BSS's
 * primary link and MLD address) to every partner link on another chip:
 * the partners delete their record of the link.  Sent when the vdev
 * stops, before the link goes. */
void resmgr_mlomgr_link_delete_ipc(wlan_vdev *vdev);
/* Type 46 to each partner link of the ML peer. */
void resmgr_mlomgr_peer_mlo_eml_omn_ipc(mlomgr_ml_peer *mp, uint32_t mode, uint32_t padding_delay,
                                        uint32_t transition_delay);
/* Type 48 to every other non-bridge link of the vdev's ML BSS. */
void resmgr_mlomgr_bcast_t2lm_sync_ipc(uint32_t vdev_id, const mlomgr_t2lm_elem *e, uint32_t count,
                                       uint32_t disabled_bmap);
/* Message 45: handled locally, then sent to every partner link of the
 * vdev's ML BSS that is not this hardware link nor a bridge link. */
void resmgr_mlomgr_vdev_mlo_cu_sync_ipc(wlan_vdev *vdev, uint32_t flags);
/* Sends one kind-1 message to hardware link dest from the vdev's pdev
 * (0 sent). */
uint32_t resmgr_mlomgr_ipc_send(uint32_t dest_hw_link, uint8_t *msg);

/* ---- count-downs -------------------------------------------------------------------------- */

/* The partner entry idx's count-down for ie (37, 40, 107, 52; others 0),
 * since: the start stamp (µs) of IE 52. */
uint32_t resgmr_mlomgr_get_partner_link_count_down_estimate(wlan_vdev *vdev, uint32_t idx, uint32_t ie,
                                                            uint64_t since_us);
/* Per TBTT: the vdev's partner entries count on. */
void resmgr_mlomgr_foreign_link_inactive(wlan_vdev *vdev);

/* ---- beacon queries ----------------------------------------------------------------------- */

struct mlomgr_bcn_link_bmap {
    uint8_t vdev_id;
    uint8_t hw_link_id;
    uint16_t link_bmap; /* logical link ids of the vdev's ML BSS on that partner */
};
/* The partner links of the up access-point vdevs of MAC mac_id; returns
 * the entries written (at most cap). */
uint32_t resmgr_mlomgr_get_partner_link_bmaps(uint32_t mac_id, mlomgr_bcn_link_bmap *out, uint32_t cap);
struct mlomgr_bcn_removal {
    uint8_t vdev_id;
    uint8_t hw_link_id;
    uint16_t removal_tbtt;
};
uint32_t resmgr_mlomgr_get_link_removal_list(uint32_t mac_id, mlomgr_bcn_removal *out, uint32_t cap);
struct mlomgr_bcn_t2lm {
    uint8_t vdev_id;
    uint8_t pad[3];
    uint32_t exp_dur;
};
uint32_t resmgr_mlomgr_get_t2lm_list(uint32_t mac_id, mlomgr_bcn_t2lm *out, uint32_t cap);
