/*
 * Peer rate and bandwidth updates: the WLAN layer's side of a peer's
 * rate-control view after association.
 *
 * The WMI and vdev-manager paths ("WLAN RT0") only post rate-control
 * messages; the pdev's owning thread runs wlan_peer_rate_update_dispatch
 * (ids 0-9, through rate control's message handler), which is the only code
 * that changes a peer's rate-control node, always through rc_node_update.
 */
#pragma once

#include <cstdint>

#include "sched/ratectrl.h"

struct wlan_vdev;
struct wlan_peer;
struct wal_peer;
struct wal_pdev;
struct qcache_peer;

/* Bandwidth classes. */
#define WLAN_PEER_BW_20 0u
#define WLAN_PEER_BW_40 1u
#define WLAN_PEER_BW_80 2u
#define WLAN_PEER_BW_160 3u
#define WLAN_PEER_BW_320 4u

/* Class bits of the flags words. */
#define WLAN_PEER_F_AUTH (1u << 0)
#define WLAN_PEER_F_HE (1u << 10)
#define WLAN_PEER_F_40MHZ (1u << 13)
#define WLAN_PEER_F_VHT (1u << 25)
#define WLAN_PEER_F_80MHZ (1u << 26)
#define WLAN_PEER_F_160MHZ (1u << 30)
#define WLAN_PEER_F_BW_MASK (WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ | WLAN_PEER_F_160MHZ)
#define WLAN_PEER_EXT_F_EHT (1u << 0)
#define WLAN_PEER_EXT_F_320MHZ (1u << 1)

/* Short-GI bits of the block's capability words. */
#define WLAN_PEER_HTCAP_SGI_20 (1u << 5)
#define WLAN_PEER_HTCAP_SGI_40 (1u << 6)
#define WLAN_PEER_VHTCAP_SGI_80 (1u << 5)
#define WLAN_PEER_VHTCAP_SGI_160 (1u << 6)

#define WLAN_PEER_ASSOC_STATE_MASK 0xFu
#define WLAN_PEER_ASSOC_STATE_ASSOC 3u
#define WLAN_PEER_CCK_RATES 0xFu

/* Thread message of the deferred association confirmation. */
#define WLAN_PEER_ASSOC_CONF_MSG 136u
#define WLAN_PEER_ASSOC_CONF_COPY_BYTES 128u

/* WAL peer parameters this module sets. */
#define WAL_PEER_PARAM_CHWIDTH_40 39u
#define WAL_PEER_PARAM_CHWIDTH_80 40u
#define WAL_PEER_PARAM_CHWIDTH_160 41u
#define WAL_PEER_PARAM_CHWIDTH_320 42u
#define WAL_PEER_PARAM_NSS 43u
#define WAL_PEER_PARAM_NSS_M1 69u
#define WAL_PEER_PARAM_RC_FLAGS 119u

/* The class the flag words stand for. */
uint32_t wlan_peer_flags_to_phy_class(uint32_t flags, uint32_t ext_flags);
/* flags/ext_flags with their class bits replaced by those of class cls. */
void wlan_peer_phy_class_to_flags(uint32_t cls, uint32_t *flags, uint32_t *ext_flags);
/* The phymode a peer of phymode moves to at class cls (unchanged when the
 * table has no entry, or cls is above 4). */
uint32_t wlan_peer_phymode_for_class(uint32_t cls, uint32_t phymode);

/* The one gate to rate control: 0, or -1 (logged "rc_node_update: ABORT")
 * when the peer, its WAL peer or its queue-cache peer is missing, or the
 * peer is being deleted. */
int32_t rc_node_update(wlan_peer *peer, wlan_vdev *vdev, rc_peer_params *block, uint32_t msg_id);

/* Host- and vdev-driven bandwidth change (on "WLAN RT0"). */
void wlan_vdev_dispatch_peer_change_bw(wlan_peer *peer, uint32_t cls, uint32_t unused, uint32_t mac_id);
/* Dispatcher of rate-control messages 0-9 on the pdev's thread. */
void wlan_peer_rate_update_dispatch(rc_msg *msg, uint32_t id);
/* Rate control's batched width change: {count, count x {sw_peer_id u16,
 * class u8, spare u8}}; len bytes in all (entries past it are ignored). */
void wlan_peer_chan_width_update_list(const uint8_t *list, uint32_t len);
/* The stream change of the peer set-parameter command and the vdev manager. */
void wlan_peer_txbf_update_nss(wlan_peer *peer, uint32_t nss, uint32_t nss_160, uint32_t ul_nss);
/* Moves a peer's WAL peer to the pdev of MAC mac_id. */
void wlan_peer_move_to_mac(wlan_peer *peer, uint32_t mac_id);
/* Masks (peer state bit 2 set) or restores the peer's CCK rates. */
void wlan_peer_mask_cck_rates(wlan_peer *peer, uint32_t msg_id);
/* Message 13: every peer of the vdev gets its block again. */
void wlan_vdev_migrate_rate_reset(wlan_vdev *vdev);

/* The thread that owns the peer's pdev (its WAL pdev's owner), "WLAN RT0"
 * while the peer has no WAL pdev with an owner. */
uint32_t wlan_peer_rate_thread_of(const wlan_peer *peer);
/* Posts a rate-control message for peer with payload (len bytes, at most
 * 148) to the thread of the peer's pdev; 1 posted. */
uint32_t wlan_peer_rate_msg_post(wlan_peer *peer, uint32_t id, const void *payload, uint32_t len);

/* ---- the ring of node updates ----------------------------------------------------- */

#define WLAN_PEER_RC_RING_ENTRIES 10u
struct wlan_peer_rc_ring_rec {
    uint8_t sw_peer_id;                /* low byte */
    uint8_t msg_id;
    uint8_t bw_bits;                   /* bit 0 always, 1 40, 2 80, 3 160 MHz; bit 4 MAC id */
    uint8_t blk_byte;                  /* block byte 9 */
};
static_assert(sizeof(wlan_peer_rc_ring_rec) == 4, "ring record is 4 bytes");
/* The ring and its next write index. */
const wlan_peer_rc_ring_rec *wlan_peer_rc_ring(uint32_t *next);

/* Debug switch: while on, rc_node_update keeps a copy of each block with
 * byte-1 bit 2 set and byte-33 bit 5 clear; the copy and how many were kept. */
void wlan_peer_rate_dbg_set(uint32_t on);
const rc_peer_params *wlan_peer_rate_dbg_copy(uint32_t *copies);

/* ---- neighbours, in one table so that a test can stand in for them ---------------- */

struct wlan_peer_rate_ops {
    uint32_t (*rc_post)(uint32_t thread_id, const rc_msg *msg);
    void (*rc_apply)(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block);
    qcache_peer *(*qcache_get)(uint16_t sw_peer_id);
    void (*wal_set_param)(wal_peer *peer, uint32_t id, uint32_t value);
    /* Tells the WAL peer its new bandwidth class. */
    void (*wal_set_bw)(wal_peer *peer, uint32_t cls);
    /* Posts thread message 136 with the peer's 128-byte copy; 1 posted. */
    uint32_t (*assoc_conf_post)(const uint8_t *copy, uint32_t len);
    /* The WAL's post-association step and the beamforming set-up. */
    void (*wal_post_assoc)(wal_peer *peer);
    void (*txbf_setup)(wal_peer *peer);
    /* Pause and resume a pdev's transmission for a module. */
    void (*tx_pause)(uint32_t mac_id, uint32_t module);
    void (*tx_unpause)(uint32_t mac_id, uint32_t module);
    /* Power-management votes on all MACs (1 awake, 0 release). */
    void (*pm_vote_all)(uint32_t awake);
    /* Moves the WAL peer to the pdev of mac_id; 0 done. */
    uint32_t (*wal_peer_move)(wal_peer *peer, uint32_t mac_id);
    /* The wlan_peer of a sw_peer_id, or null. */
    wlan_peer *(*peer_by_sw_id)(uint16_t sw_peer_id);
    /* Packet-log event enabled. */
    uint32_t (*pktlog_enabled)(uint32_t event);
};
void wlan_peer_rate_ops_set(const wlan_peer_rate_ops *ops); /* null: defaults */
const wlan_peer_rate_ops *wlan_peer_rate_ops_get(void);

/* Packet-log records that could not be had, by MAC. */
uint32_t wlan_peer_rate_pktlog_fail(uint32_t mac_id);
