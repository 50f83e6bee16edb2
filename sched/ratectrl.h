/*
 * Rate control as the WLAN layer reaches it: the attach that the WLAN
 * module init calls once on "WLAN RT0" after the WAL soc and pdevs exist,
 * a peer's rate-control node with its parameter block, and the
 * rate-control messages posted to the thread that owns a peer's pdev.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Attaches rate control for the device; num_host_rc is the number of the
 * host's WMI init parameter elements that ask for host rate control.
 * 0, or 2 (no memory) when its descriptor or pools cannot be had; the
 * module init then stops and reports the status. */
uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc);

/* The result the next rc_attach calls return (0: attach normally).  The
 * pools here cannot run short, so tests force a failure here. */
void rc_attach_result_set(uint32_t status);

/* Attaches that succeeded, and the host count of the last call. */
uint32_t rc_attach_count(void);
uint32_t rc_attach_last_host_rc(void);

/* ---- the rate-control node of a peer ---------------------------------------------- */

struct wlan_vdev;
struct wlan_peer;

/* The parameter block rate control keeps per peer (148 bytes).  The WLAN
 * layer fills it at association and rewrites single fields when a peer's
 * width, streams, phymode, start rate or CCK rates change; rate control
 * reads it in rc_node_update_apply. */
#define RC_PEER_PARAMS_BYTES 148u
#define RC_PEER_OVERRIDE_BYTES 40u
struct rc_peer_params {
    uint32_t ni_flags;                 /* 0: peer flags (bit 13 40, 26 80, 30 160 MHz) */
    uint32_t ni_ext_flags;             /* 4: bit 0 EHT, bit 1 320 MHz */
    uint8_t peer_nss;                  /* 8: spatial streams */
    uint8_t rc_flags;                  /* 9: handed to the WAL as peer parameter 119 */
    uint8_t valid_tx_chainmask;        /* 10 */
    uint8_t phymode;                   /* 11 */
    uint16_t ht_caps;                  /* 12: bit 5 short GI 20, bit 6 short GI 40 */
    uint8_t nss_160;                   /* 14: streams at 160 MHz */
    uint8_t ul_nss;                    /* 15: uplink streams */
    uint32_t vht_caps;                 /* 16: bit 5 short GI 80, bit 6 short GI 160 */
    uint32_t legacy_rate_set;          /* 20: low 4 bits the CCK rates */
    uint8_t ht_mcs_set[10];            /* 24: one bit per HT MCS index (80 bits) */
    uint8_t user_start_rate;           /* 34 */
    uint8_t user_start_rate_valid;     /* 35 */
    uint32_t vht_rx_mcs_map;           /* 36 */
    uint32_t vht_tx_mcs_map;           /* 40 */
    uint32_t chan_mhz;                 /* 44: the vdev's channel */
    uint32_t he_mac_cap[2];            /* 48 */
    uint32_t he_phy_cap[3];            /* 56 */
    uint32_t he_mcs_nss[2];            /* 68 */
    uint32_t he_cap_ext;               /* 76: the further HE word */
    uint32_t eht_mac_cap[2];           /* 80 */
    uint32_t eht_phy_cap[2];           /* 88 */
    uint32_t eht_mcs_nss[2];           /* 96 */
    uint32_t cap_160;                  /* 104: 160 MHz stream capability (2-bit mask) */
    uint8_t override_blk[RC_PEER_OVERRIDE_BYTES]; /* 108: the association's 40-byte block */
};
static_assert(sizeof(rc_peer_params) == RC_PEER_PARAMS_BYTES, "rate-control block is 148 bytes");

/* A rate slot of a node: its rate index (0xFFFF: none yet) and the two
 * limits it starts from. */
#define RC_NODE_RATE_SLOTS 5u
#define RC_RATE_NONE 0xFFFFu
#define RC_RATE_LIMIT_NONE 0xFFFFu
struct rc_rate_slot {
    uint16_t rate_idx;
    uint16_t limit[2];
    uint16_t pad;
    rc_rate_slot *next;
};

/* A peer's rate-control node; rate control grows it beyond the block. */
struct rc_node {
    rc_peer_params peer_params;
    uint32_t updates;                  /* rc_node_update_apply calls on this node */
    uint16_t sw_peer_id;
    uint16_t in_use;
    rc_rate_slot *rates;               /* first of the linked rate slots */
    rc_rate_slot slots[RC_NODE_RATE_SLOTS];
};

/* Nodes the pool holds: one per peer the peer table can keep. */
#define RC_NODE_POOL_SIZE 512u
/* The limit a rate slot starts from when the pdev gives none. */
#define RC_RATE_LIMIT_DEFAULT 0x40u

/* Sets up the peer's node: a cleared node from the pool carrying
 * sw_peer_id, its rate slots linked, each without a rate and with both
 * limits pdev_limit (RC_RATE_LIMIT_DEFAULT when that is RC_RATE_LIMIT_NONE).
 * The node becomes peer->rc_node.  Null (and the peer keeps none) when
 * the pool is empty: the peer then runs without rate control's view, and
 * every update refuses it. */
rc_node *rc_node_alloc(wlan_peer *peer, uint16_t sw_peer_id, uint16_t pdev_limit);
/* Gives the peer's node back and clears peer->rc_node; nothing for a
 * peer without one. */
void rc_node_free(wlan_peer *peer);
/* Nodes taken from the pool now. */
uint32_t rc_node_in_use(void);

/* Rate control enables CCK rates in HT mode on the peer's pdev (HE peers
 * of station vdevs).  It counts the calls and keeps the last MAC. */
void RATE_EnableCCKRatesInHTMode(uint32_t mac_id);
uint32_t rc_cck_in_ht_count(void);
uint32_t rc_cck_in_ht_last_mac(void);

/* A rate-control message {id, peer, payload}.  Ids 0-9 come back to the
 * peer rate-update dispatcher of the WLAN layer, 11 goes to the
 * legacy-rate adaptor, 13-15 to the vdev rate handler. */
#define RC_MSG_MAX 16u
struct rc_msg {
    uint32_t id;
    wlan_peer *peer;
    union {
        rc_peer_params block;          /* ids 0, 1, 9 */
        uint8_t bytes[RC_PEER_PARAMS_BYTES];
        uint32_t words[RC_PEER_PARAMS_BYTES / 4];
        wlan_vdev *vdev;               /* ids 13-15 */
    } u;
};

/* Copies a peer's parameter block out of its node. */
void rc_params_copy(rc_peer_params *dst, const rc_node *node);

/* Posts msg (copied) to the thread that owns the peer's pdev; 1 posted, 0
 * refused (an id above 15).  The posted messages wait in a queue
 * of RC_POSTED_MAX that rc_posted_deliver hands to rc_peer_msg_hdlr in
 * place of the pdev's thread; a full queue drops the oldest. */
uint32_t rc_node_update_post(uint32_t thread_id, const rc_msg *msg);
#define RC_POSTED_MAX 16u
uint32_t rc_posted_count(void);
/* The i-th queued message (oldest first), or null. */
const rc_msg *rc_posted_at(uint32_t i);
uint32_t rc_posted_thread_at(uint32_t i);
/* Runs rc_peer_msg_hdlr on every queued message in order, then empties the
 * queue; the number handled. */
uint32_t rc_posted_deliver(void);

/* Rate control's message handler on the pdev's thread. */
void rc_peer_msg_hdlr(rc_msg *msg);
/* Messages the handler kept for rate control's own use (ids 10-15 but 13),
 * by id. */
uint32_t rc_msg_kept_count(uint32_t id);

/* The node update itself (called by rc_node_update): makes the
 * block the node's parameters, counts the update and keeps a copy of the
 * last block it was given. */
void rc_node_update_apply(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block);
uint32_t rc_node_update_apply_count(void);
const rc_peer_params *rc_node_update_apply_last(void);

/* ---- the pdev's rate-control operations ------------------------------------------------ */

struct wal_pdev;
/* An operation of a pdev's rate-control table: (pdev, the completion
 * record of sched_algo_completion_hdlr, its transmit mode). */
typedef void (*rc_pdev_op_t)(wal_pdev *pdev, const void *compl_rec, uint32_t tx_mode);
#define RC_PDEV_OP_TX_COMPL 0u
#define RC_PDEV_OPS 1u
/* Slot slot of the pdev's table (never null for a slot below
 * RC_PDEV_OPS). */
rc_pdev_op_t rc_pdev_op(const wal_pdev *pdev, uint32_t slot);
/* Slot 0, the completion update: it records each call (the PER update
 * and rate find are not run). */
void rc_tx_compl_update(wal_pdev *pdev, const void *compl_rec, uint32_t tx_mode);
struct rc_tx_compl_calls {
    uint32_t calls;
    uint32_t by_mode[3]; /* transmit modes 0, 1, 2 */
    wal_pdev *last_pdev;
    uint32_t last_mode;
    uint32_t last_enq, last_failed;
    uint32_t last_ru_size_idx;
};
rc_tx_compl_calls *rc_tx_compl_calls_get(void);
