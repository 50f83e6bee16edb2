/*
 * The WAL's record of one virtual device (vdev) of a pdev: an access point,
 * a station, an IBSS member or a monitor interface on one MAC.
 *
 * The WLAN layer attaches one for each host vdev-create command (on
 * "WLAN BE"), the factory test one for its test interface.  The record and
 * its ten sub-records come from the pdev's vdev pools; while attached the
 * vdev sits in the pdev's vdev table and the soc's vdev table at slot
 * vdev_id and in the pdev's vdev list.  Attach and detach take no lock of
 * their own: they run on the thread of the host's vdev commands.  The vdev
 * lock (recursive) guards only the event-handler list.
 *
 * Vdev events (wal_vdev_evt.cpp): handlers register a mask; a published
 * event reaches each matching handler as message 15 on its own thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wal_peer;
struct wal_event_handler;

/* Per-pdev arrays of the record (indexed by MAC id). */
#define WAL_VDEV_MAX_PDEVS 3u
/* No TSF, BSS or station-address slot. */
#define WAL_VDEV_SLOT_NONE 255u
/* vdev ids at or above this never attach, whatever the pdev allows. */
#define WAL_VDEV_ID_LIMIT 128u

/* Vdev types. */
#define WAL_VDEV_TYPE_AP 0u
#define WAL_VDEV_TYPE_STA 1u
#define WAL_VDEV_TYPE_IBSS 2u
#define WAL_VDEV_TYPE_MONITOR 3u
#define WAL_VDEV_TYPE_OTHER 4u

/* Host sub-types that change flags. */
#define WAL_VDEV_SUBTYPE_PROXY_STA 4u
#define WAL_VDEV_SUBTYPE_5 5u
#define WAL_VDEV_SUBTYPE_6 6u

/* Vdev flag bits (flags). */
#define WAL_VDEV_FLAG_STARTED (1u << 0)
#define WAL_VDEV_FLAG_ATTACHED (1u << 7)
#define WAL_VDEV_FLAG_UP (1u << 8)
#define WAL_VDEV_FLAG_PROXY_STA (1u << 14)   /* proxy station */
#define WAL_VDEV_FLAG_BIT18 (1u << 18)
#define WAL_VDEV_FLAG_BIT20 (1u << 20)
#define WAL_VDEV_FLAG_BIT21 (1u << 21)
#define WAL_VDEV_FLAG_BIT22 (1u << 22)
#define WAL_VDEV_FLAG_BIT25 (1u << 25)
#define WAL_VDEV_FLAG_DEFER_MAC (1u << 26)   /* defer_mac_addr_reg */
#define WAL_VDEV_FLAG_DEFER_MAC_ADDR_REG WAL_VDEV_FLAG_DEFER_MAC
#define WAL_VDEV_FLAG_ADDR_REGISTERED (1u << 27)
#define WAL_VDEV_FLAG_ALT_STAID (1u << 29)

/* flags2 bits. */
#define WAL_VDEV_FLAGS2_DELAY_WAKE_ARMED (1u << 1)

/* Status codes. */
#define WAL_VDEV_OK 0u
#define WAL_VDEV_E_NORES 2u
#define WAL_VDEV_E_BADARG 3u

/* ---- sub-records ---------------------------------------------------------- */

/* Statistics: beacon RSSI history and averages (owned by beacon tracking). */
struct wal_vdev_stats {
    int8_t rssi_hist[16];
    uint32_t rssi_idx;
    uint32_t rssi_count;
    int32_t rssi_avg;
    uint8_t rest[36];
};

/* BSS sub-record: channel, colour and the BSS flag set.  The group-key
 * table lives with the key code. */
struct wal_vdev_bss {
    uint8_t bss_color;
    uint8_t bss_param24;
    uint8_t bss_param2;
    uint8_t pad0;
    uint16_t bss_param87;
    uint16_t chan_freq;
    uint16_t prev_chan_freq;
    uint16_t bss_flags[3];        /* 48-bit flag set, bits 0-15, 16-31, 32-47 */
    uint32_t bss_param37;
    uint32_t bss_param84;
    uint32_t wait_obj[2];         /* wait objects; bit 0 of [0]: STA vdev */
    uint32_t bss_tail;
};

/* Peer bookkeeping. */
struct wal_vdev_peer_bk {
    uint8_t flags;                /* bit 0 delete_all_peer_in_progress */
    uint8_t remote_peer_count;
    uint8_t flow_nibbles[2];
    uint32_t peer_count;
    uint32_t delete_all_words[4];
    wal_peer *delete_head;
    wal_peer **delete_tail;
};

/* STA time. */
struct wal_vdev_sta_time {
    uint8_t flags;                /* bit 0 cleared at attach, bit 1 parameter 65 */
    uint8_t pad[3];
    uint64_t sta_bss_tstamp;
    uint64_t time_at_sta_bss_tstamp;
};

/* Transmit configuration. */
struct wal_vdev_txcfg {
    uint32_t txcfg_flags;         /* 24-bit flag set */
    uint8_t ac_default;
    uint8_t txcfg_byte4;
    uint8_t txcfg_param21;
    uint8_t txcfg_param35;
    uint8_t ac_byte_a[4];
    uint8_t ac_byte_c[4];
    uint8_t ac_byte_b[4];
    uint16_t vdev_param_buf_size;
    uint16_t ac_half_a[4];
    uint16_t ac_half_b[4];
    uint32_t txcfg_param22;
    uint32_t txcfg_param56;
    uint32_t ac_word[4];
    uint64_t txcfg_param46;
    uint32_t txcfg_pair;
    uint16_t txcfg_flags2;        /* bit 2 txbf_non_qos_enable */
};

/* Scheduler. */
struct wal_vdev_sched {
    uint8_t sched_flags;
    uint8_t prot_default;
    uint8_t sched_param39;
    uint8_t sched_param71;
    uint8_t sched_param54;
    uint8_t pad0;
    uint16_t sched_param55;
    uint32_t sched_param25;
    uint32_t sched_param3;
    uint32_t sched_param83;
    uint8_t prot_profile;
};

/* Transmit (owned by the transmit path beyond these fields). */
struct wal_vdev_tx {
    uint32_t tx_param13;
    uint32_t tx_sta_word;
    uint32_t tx_param60;
};

/* BSS colour and TSF offsets programmed by reconfig. */
struct wal_vdev_bss_color {
    uint32_t words[8];
};

/* Spatial reuse. */
struct wal_vdev_sr {
    uint32_t sr_flags;
    uint32_t sr_saved;
    uint32_t sr_prohibit_time;
    uint32_t sr_prohibit_timer;
};

/* Receive (owned by the receive path). */
struct wal_vdev_rx {
    uint32_t words[8];
};

/* ---- the record ----------------------------------------------------------- */

struct wal_vdev {
    uint32_t vdev_id;             /* 0-127: slot in the pdev and soc vdev tables */
    wal_pdev *pdev;
    uint32_t vdev_type;           /* WAL_VDEV_TYPE_* */
    uint32_t flags;               /* WAL_VDEV_FLAG_* */
    uint8_t mac_addr[6];          /* the vdev's own address */
    uint8_t pad[2];
    wal_peer *peer_head;          /* first peer of the vdev's peer list */
    /* Bit i set while the peer with sw_peer_id i exists on the vdev; the
     * soc's bitmap size (one element of the soc's vdev bitmap pool). */
    uint64_t *vdev_peer_bitmap;

    uint8_t pdev_id;              /* MAC id of pdev */
    uint8_t hw_beacon;
    uint8_t chain_bytes[2];       /* both from the pdev's chain count */
    wal_peer *bss_peer;
    uint32_t subtype;             /* host sub-type, unchanged */
    uint32_t tsf_id;              /* 0, 1 or WAL_VDEV_SLOT_NONE */
    uint32_t bss_id[WAL_VDEV_MAX_PDEVS];
    uint32_t sta_id[WAL_VDEV_MAX_PDEVS];
    void *tx_ctx_ref;
    wal_vdev_stats *stats;
    uint32_t tx_word;
    wal_vdev *next;               /* pdev's vdev list */
    wal_peer *peer_tail;
    wal_event_handler *handler_head;
    wal_event_handler *handler_tail;
    kora_mutex_t lock;            /* recursive; guards the handler list */
    kora_mutex_t tx_lock;
    void *txq_head[3];
    void *txq_tail[3];
    uint32_t event_mask;          /* union of every handler's mask */
    uint32_t spoof_sta_id[WAL_VDEV_MAX_PDEVS];
    uint8_t spoof_mac[WAL_VDEV_MAX_PDEVS][6];
    uint8_t spoof_type[WAL_VDEV_MAX_PDEVS];
    uint8_t evt_0x80000_sent;
    cmnos_timer vdev_timer;
    uint32_t rssi_depth;
    uint8_t bssid[6];
    uint16_t assoc_id;
    uint32_t migrating;
    wal_pdev *home_pdev;
    uint8_t flags2;               /* WAL_VDEV_FLAGS2_* */
    int8_t rssi_beacon;
    uint8_t event_depth;          /* deliveries of this vdev's events running */
    uint8_t vdev_param38;
    uint32_t mbssid_multi_group_flag;
    uint32_t mbssid_multi_group_id;
    cmnos_timer delay_wake_timer;
    uint16_t delay_wake_word;     /* 8 for a STA */
    uint8_t trans_bssid[6];
    uint32_t non_trans_bss_id[WAL_VDEV_MAX_PDEVS];
    uint8_t profile_idx;
    uint8_t profile_num;
    uint16_t flow_config_hi;
    uint32_t tx_sta_word_saved;
    uint32_t stale_period_sec;
    uint8_t mcast_dra_enabled;
    uint8_t hw_notify_value;
    uint8_t hw_notify_enable;
    uint8_t suspended;
    uint32_t final_bmiss_cnt_in_wow;
    uint8_t attach_done;
    uint8_t vdev_param92;
    uint16_t vdev_param93;
    uint8_t vdev_param94;
    uint8_t pad2;
    uint16_t ext_half[3];         /* 0xFFFF at attach; other layers' fields */
    uint32_t ext_word3;           /* 3 at attach */
    uint32_t ext_atomic;          /* 0x1F at attach, changed atomically */
    wal_vdev_rx *rx;
    wal_vdev_bss *bss;
    wal_vdev_peer_bk *peer_bk;
    wal_vdev_sta_time *sta_time;
    wal_vdev_txcfg *txcfg;
    wal_vdev_sched *sched;
    wal_vdev_tx *tx;
    wal_vdev_bss_color *bss_color;
    wal_vdev_sr *sr;
};
static_assert(sizeof(wal_vdev) <= 1024, "vdev record fits its pool element");

/* ---- attach and detach ---------------------------------------------------- */

/* Factory test: wal_vdev_attach_ex with no deferral. */
uint32_t wal_vdev_attach(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                         uint32_t vdev_id, uint32_t subtype);
/* 0, 2 (a pool is empty: *out_vdev is null and nothing stays taken) or 3
 * (vdev_id out of range or taken, type out of range, no pdev or no MAC
 * address). */
uint32_t wal_vdev_attach_ex(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                            uint32_t vdev_id, uint32_t subtype, uint32_t defer_mac_addr_reg);
uint32_t wal_vdev_detach(wal_vdev *vdev);
void wal_vdev_link_to_pdev(wal_vdev *vdev, wal_pdev *pdev);
void wal_vdev_unlink_from_pdev(wal_vdev *vdev);
void wal_vdev_peer_bitmap_alloc(wal_vdev *vdev, uint32_t bytes);
void wal_vdev_peer_bitmap_free(wal_vdev *vdev);
void wal_vdev_config_proxy_sta(wal_vdev *vdev, uint32_t enable);
/* Deferred address registration: takes the vdev's station slot (none for a
 * proxy station) and sets flag bit 27; unregister frees it and clears the
 * bit.  Both do nothing when already in that state. */
void wal_vdev_register_mac_addr(wal_pdev *pdev, wal_vdev *vdev);
void wal_vdev_unregister_mac_addr(wal_pdev *pdev, wal_vdev *vdev);
/* The vdev in slot vdev_id of the pdev's table, or null. */
wal_vdev *wal_vdev_get(wal_pdev *pdev, uint32_t vdev_id);

/* ---- events --------------------------------------------------------------- */

/* Event bits the WAL raises itself. */
#define WAL_VDEV_EVT_GROUP 0x100u
#define WAL_VDEV_EVT_STA_ALL 0x400u
#define WAL_VDEV_EVT_DRAINED 0x800u
#define WAL_VDEV_EVT_TIMER 0x80000u
#define WAL_VDEV_EVT_TSF_REALLOC 0x100000u
#define WAL_VDEV_EVT_2BYTE 0x200000u
#define WAL_VDEV_EVT_TARGETED_A 0x400000u
#define WAL_VDEV_EVT_TARGETED_B 0x800000u
#define WAL_VDEV_EVT_PEER_JOINED 0x01000000u
#define WAL_VDEV_EVT_PEER_LEFT 0x02000000u
#define WAL_VDEV_EVT_CHAIN_PREF 0x10000000u
/* Mask bit: deliver on "WLAN BE" whatever thread registered. */
#define WAL_VDEV_EVT_MASK_ON_BE 0x80000000u

/* Message 15 carries vdev events. */
#define WAL_VDEV_EVT_MSG_ID 15u

/* The event record a raiser builds and a handler reads. */
struct wal_vdev_event {
    uint32_t event;
    uint32_t word1;
    uint32_t word2;
    uint32_t target_thread;       /* for 0x400000 and 0x800000 */
    uint8_t data[8];              /* a u32, or two u8, by event */
};
static_assert(sizeof(wal_vdev_event) == 24, "event record is 24 bytes");

typedef void (*wal_vdev_evt_cb_t)(wal_vdev *vdev, wal_vdev_event *evt, void *arg);

/* 0, or 2 with no handler record left. */
uint32_t wal_vdev_register_event_handler(wal_vdev *vdev, wal_vdev_evt_cb_t cb, void *arg, uint32_t mask);
/* 0, or 2 when (cb, arg) is not registered. */
uint32_t wal_vdev_unregister_event_handler(wal_vdev *vdev, wal_vdev_evt_cb_t cb, void *arg);
/* Publishes one event to the vdev's matching handlers (one message 15 each). */
void wal_vdev_deliver_event(wal_vdev *vdev, wal_vdev_event *evt, uint32_t event_bit);
/* As wal_vdev_deliver_event for a raiser whose record is rec_bytes long:
 * the 40-byte message form copies only those bytes (the rest zero). */
void wal_vdev_publish_event(wal_vdev *vdev, const void *rec, uint32_t rec_bytes, uint32_t event_bit);
void wal_vdev_update_event_mask(wal_vdev *vdev);
/* Handler of message 15 (payload form); the thread table binds it for
 * "WLAN RT0", "WLAN BE" and "WLAN TAC0". */
void wal_vdev_event_msg_hdlr(void *arg, void *payload, uint16_t length);
/* The vdev's own handler (remote-peer count). */
void wal_vdev_event_handler(wal_vdev *vdev, wal_vdev_event *evt, void *arg);

/* Raisers. */
uint32_t wal_vdev_sta_slot_broadcast(wal_pdev *pdev, uint32_t event_bit, uint32_t slot);
uint32_t wal_vdev_sta_broadcast_all(wal_pdev *pdev);
/* Publishes event 0x100000 (TSF re-allocation of the vdev) with the
 * re-allocation flag as its data word. */
void wal_vdev_notify_tsf_realloc(wal_vdev *vdev, uint32_t flag);
void wal_vdev_notify_0x80000(wal_vdev *vdev, wal_vdev_event *evt);
void wal_vdev_peer_evt_forward(wal_peer *peer, uint32_t peer_event);
void wal_vdev_up_timer_fn(cmnos_timer *timer, uint32_t arg);
