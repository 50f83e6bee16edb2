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
struct wal_peer_event;
struct wal_peer_event_reg;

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

struct wal_group_key;

/* BSS sub-record: channel, colour and the BSS flag set.  The group-key
 * table lives with the key code (wal_group_key.h). */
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
    wal_group_key *group_keys; /* 128 entries by key index, or none yet */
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
    uint32_t tx_marked; /* peers the transmit side of a delete-all marked */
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
    uint32_t tx_dbg_word; /* debug word set by unit-test command 27 */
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

/* What the transmit data engine reads of a vdev: the classification
 * options and priority classes of its special frames, and the congestion
 * settings.  Zero at attach. */
#define WAL_VDEV_DE_OPT_MCAST_HOST (1u << 3)  /* multicast frames go to the host */
#define WAL_VDEV_DE_OPT_DHCP_HOST (1u << 4)   /* DHCP frames go to the host */
#define WAL_VDEV_DE_OPT_GRP_NOCHECK (1u << 5) /* group frames skip the bss-peer checks */
#define WAL_VDEV_DE_OPT_IP_ONLY (1u << 6)     /* peerless IPv4 to the host, non-IP refused */
#define WAL_VDEV_DE_T_ML (1u << 2)            /* type word: multi-link */
#define WAL_VDEV_DE_T_RANDOM_DROP (1u << 6)
#define WAL_VDEV_DE_T_FW_PATH (1u << 8) /* frames travel in firmware descriptors */
#define WAL_VDEV_DE_T_UNLIMITED (1u << 16)
#define WAL_VDEV_DE_TXCFG_LIMIT (1u << 0) /* host field 9 limit on */
#define WAL_VDEV_DE_TXCFG_NO_M3_BLOCK (1u << 6)
struct wal_vdev_de {
    uint8_t arp_class;
    uint8_t eapol_class;
    uint8_t igmp_class;
    uint8_t cls_opts;     /* WAL_VDEV_DE_OPT_* */
    uint32_t type_word;   /* WAL_VDEV_DE_T_* */
    uint8_t cong_class;   /* 0-3; larger counts as 0 */
    uint8_t prio_level;   /* 5 bits */
    uint8_t bin_override; /* 3 bits */
    uint8_t ml_peer_opt;
    volatile uint32_t class_active;
    uint8_t txcfg_opts; /* WAL_VDEV_DE_TXCFG_* */
    uint8_t field9_limit;
    uint16_t pad;
    uint32_t grp_ac[4]; /* a station's frames of group kind 01b, per access category */
};

/* ---- the record ----------------------------------------------------------- */

/* The vdev's station-kickout configuration (the excessive-retry kickout):
 * sta_kickout_thresh 0 disables the kickout, a per-AC retry threshold of 0
 * its xretry test, fake_sleep_trigger 0 the fake-sleep event; state bits
 * 1-2 the peers' link state (2: left unchanged), flag bit 1 no fake sleep,
 * type bit 5 failures not counted. */
struct wal_vdev_stako_cfg {
    uint16_t sta_kickout_thresh;
    uint8_t ac_retry_thresh[4];
    uint8_t state;
    uint8_t flags;
    uint8_t type_bits;
    uint8_t pad;
    uint32_t fake_sleep_trigger;
};
#define WAL_VDEV_STAKO_LINK_STATE(s) (((s) >> 1) & 3u)
#define WAL_VDEV_STAKO_LINK_KEEP 2u

/* The vdev's beamforming roles and their state (wal_txbf.cpp).  The
 * capabilities are the host's: VHT byte bit 0 SU beamformee, 1 MU
 * beamformee, 2 SU beamformer, 3 MU beamformer; the HE and EHT words bit 0
 * SU beamformee, 1 SU beamformer, 2 MU beamformee, 3 MU beamformer. */
#define WAL_TXBF_VHT_SU_BFEE (1u << 0)
#define WAL_TXBF_VHT_MU_BFEE (1u << 1)
#define WAL_TXBF_VHT_SU_BFER (1u << 2)
#define WAL_TXBF_VHT_MU_BFER (1u << 3)
#define WAL_TXBF_X_SU_BFEE (1u << 0)
#define WAL_TXBF_X_SU_BFER (1u << 1)
#define WAL_TXBF_X_MU_BFEE (1u << 2)
#define WAL_TXBF_X_MU_BFER (1u << 3)
struct wal_vdev_txbf {
    uint8_t vht_caps;
    uint8_t type_value; /* 0 access point, 1 station: the CBF response rates differ */
    uint16_t he_caps;
    uint16_t eht_caps;
    uint16_t n_txbfer;        /* peers this vdev beamforms towards */
    uint16_t n_txbfee;        /* peers that beamform towards this vdev */
    uint16_t bfee_dis_bitmap; /* bit 0: beamformee reception disabled by request */
    uint32_t mu_rx_word;      /* non-zero: beamformee reception stays off on enable */
    uint8_t cv_timer_running;
    uint8_t cbf_timer_running;
    uint8_t nss; /* the vdev's streams, for the CBF response rate */
    uint8_t pad;
    cmnos_timer cv_timer;  /* the sounding records' expiry sweep */
    cmnos_timer cbf_timer; /* the CBF response-rate refresh */
    /* The threads whose timer lists hold the two timers (wal_txbf.cpp). */
    cmnos_thread_blk *cv_owner;
    cmnos_thread_blk *cbf_owner;
};

/* The per-vdev defaults of the image's configuration, and the cleared
 * word pairs and bytes that go with them. */
#define WAL_VDEV_CFG_DEFAULT_BYTES 8u
#define WAL_VDEV_DEFAULT_PAIRS 8u
#define WAL_VDEV_DEFAULT_ZERO_BYTES 32u

/* The EMLSR context of a multi-link station vdev: protection on (flag
 * bit 3), the anchor link's next TBTT (vdev TSF, low word), the abort in
 * progress (flag word bit 8), the link the station listens on, and the
 * counters of the protection cycles. */
#define WAL_VDEV_EMLSR_PROT_EN (1u << 3)
#define WAL_VDEV_EMLSR_F_ABORT (1u << 8)
#define WAL_VDEV_EMLSR_ENDS 4u
struct wal_vdev_emlsr_ctx {
    uint8_t flags;
    uint8_t active_link; /* link index the station listens on */
    uint8_t pad[2];
    uint32_t next_tbtt;
    uint32_t flag_word;
    uint32_t stamp_us;  /* time of the last start */
    uint32_t start_cnt; /* starts */
    uint32_t abort_cnt;
    uint32_t ok_cnt, fail_cnt;
    uint32_t end_cnt[WAL_VDEV_EMLSR_ENDS];
};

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
    wal_vdev_stako_cfg stako;     /* the excessive-retry kickout's configuration */
    wal_peer *peer_tail;
    kora_mutex_t peer_list_lock; /* guards linking into and draining the peer list */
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
    uint8_t delay_wake_cancel;    /* its next expiry tells no station (atomic) */
    cmnos_thread_blk *delay_wake_owner; /* the thread whose list holds the armed timer */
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
    /* Peer event registrations (wal_peer_evt.cpp): the list, its recursive
     * mutex, the OR of the vdev-wide records' masks and the deliveries
     * walking the list. */
    wal_peer_event_reg *peer_evt_head;
    wal_peer_event_reg *peer_evt_tail;
    kora_rmutex_t peer_evt_lock;
    uint32_t peer_evt_mask;
    uint32_t peer_evt_depth;
    void *tx_handle;              /* the transmit path's per-vdev handle */
    /* Connection pause (wal_connection_pause.cpp): the module bits holding
     * the vdev's peers and the vdev's pending requests. */
    uint32_t pause_module_bitmap;
    uint32_t block_module_bitmap;
    struct wal_tx_pause_handle *pending_cmds;
    /* Alternate address and its station slot per pdev (flags bit 29 while
     * held; used while the vdev moves between pdevs). */
    uint8_t alt_mac_addr[6];
    uint8_t pad3[2];
    uint32_t alt_sta_id[WAL_VDEV_MAX_PDEVS];
    /* The vdev's QoS byte: non-zero when its peers' data carries QoS headers. */
    uint8_t qos;
    /* ---- own-address peers (wal_peer_create.cpp) ---- */
    /* The vdev's own-address peer (type 0x81) of each pdev, and its second
     * own-address peer (type 0x80). */
    wal_peer *own_peer[WAL_VDEV_MAX_PDEVS];
    wal_peer *own_peer2;
    /* AST index of the vdev's own MAC on a station (valid while own_ast_valid). */
    uint16_t own_ast_index;
    uint8_t own_ast_valid;
    /* Non-zero: every peer of the vdev starts with peer_flgs bit 17. */
    uint8_t peer_cfg_byte6;
    /* A station's own-address state, which its own-address peer's data block points at. */
    uint8_t own_addr_state[66];
    uint8_t pad4[2];
    /* The vdev-level MSDU flow of an access point's BSS peer (TID 16). */
    struct wal_tcl_flow *vdev_flow;
    /* Subtype-3 access points: the time (microseconds) and vdev TSF at up. */
    uint64_t up_time_us;
    uint64_t up_tsf;
    /* ---- transmit data engine (wal_tx_de_fast.cpp, tx_cong_ctrl.cpp) ---- */
    wal_vdev_de de;
    /* ---- local frames (wal_tx_send.cpp) ---- */
    /* Peers being deleted whose local frames are still in flight (atomic). */
    int32_t lframe_del_peers;
    /* The vdev's rate option: host frames go out at no fixed rate. */
    uint8_t no_fixed_rate;
    /* ---- peer services (wal_peer_services.cpp): option bits whose value 0
     * the masked setters leave to each peer ---- */
    uint32_t peer_opt;
    /* ---- address entries (wal_ast_wds.cpp, wal_ast_mlo.cpp) ---- */
    /* Non-zero: the vdev carries four-address frames (WDS entries get bit 10). */
    uint8_t four_addr;
    /* The vdev's multi-link partner list: records [0, ml_partner_cnt) of
     * {hardware link, that link's vdev id (255: the entry's own)}. */
    uint8_t ml_partner_cnt;
    uint8_t ml_partner_link[4];
    uint8_t ml_partner_vdev[4];
    /* ---- receive (wal_rx_control.cpp) ---- */
    /* The vdev's multicast hash words filter0 and filter1, which the WLAN
     * layer fills and the receive control programs while the vdev is the
     * pdev's only up vdev. */
    uint32_t mcast_filter[2];
    /* ---- idle peers (wal_monitor_policy.cpp) ---- */
    /* The idle limit in seconds (0: none), the peers over it in the monitor
     * cycle `cycle` and the last of them: its sw_peer_id, its last activity
     * (ms) and the limit it passed. */
    uint32_t idle_limit_s;
    uint32_t idle_cycle;
    uint16_t idle_peer_cnt;
    uint16_t idle_peer_id;
    uint32_t idle_peer_last_ms;
    uint32_t idle_peer_limit_s;
    /* ---- transmit beamforming (wal_txbf.cpp) ---- */
    wal_vdev_txbf txbf;
    /* ---- multi-link security (wal_ml_peer_setup.cpp) ---- */
    /* Bits 7-9: the three key-aspect flags a partner link last reported
     * for a station of this vdev. */
    uint32_t sec_word;
    /* ---- PDG notification (wal_peer_pdg.cpp) ---- */
    /* The vdev's PDG value, the override byte that makes multi-link peers
     * without a value of their own take it, and the vdev's 16-bit
     * multi-link mode value. */
    uint16_t pdg_value;
    uint8_t pdg_override;
    uint8_t bss_notify_update; /* the BSS notify register wants re-programming */
    uint16_t ml_mode_value;
    uint16_t pad_pdg2;
    /* The per-vdev defaults a vdev takes from the image's configuration
     * (wal_vdev_defaults_init), and the word pairs and bytes that start
     * cleared with them. */
    uint8_t cfg_defaults[WAL_VDEV_CFG_DEFAULT_BYTES];
    uint32_t default_pairs[WAL_VDEV_DEFAULT_PAIRS][2];
    uint8_t default_zero[WAL_VDEV_DEFAULT_ZERO_BYTES];
    /* EMLSR beacon protection of a multi-link station (wal_vdev_emlsr.cpp). */
    wal_vdev_emlsr_ctx emlsr;
};
#define WAL_VDEV_SEC_ML_ASPECTS_SHIFT 7
static_assert(sizeof(wal_vdev) <= 1024, "vdev record fits its pool element");

/* ---- attach and detach ---------------------------------------------------- */

/* Factory test: wal_vdev_attach_ex with no deferral. */
uint32_t wal_vdev_attach(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                         uint32_t vdev_id, uint32_t subtype);
/* 0, 2 (a pool is empty: *out_vdev is null and nothing stays taken) or 3
 * (vdev_id out of range or taken, type out of range, no pdev, no MAC
 * address or a group address).  Any sub-type attaches; only 4, 5 and 6
 * change flags. */
uint32_t wal_vdev_attach_ex(wal_pdev *pdev, wal_vdev **out_vdev, const uint8_t *mac_addr, uint32_t type,
                            uint32_t vdev_id, uint32_t subtype, uint32_t defer_mac_addr_reg);
/* 0; 3 for no vdev or one that is not attached to a pdev. */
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
void wal_vdev_peer_evt_forward(wal_peer *peer, wal_peer_event *peer_event);
void wal_vdev_up_timer_fn(cmnos_timer *timer, uint32_t arg);
/* Handler of a station's delay-wake timer (arg: the vdev;
 * wal_vdev_bcn_track.cpp): vdev event 0x20 to every started station of
 * the vdev's BSS slot, and the armed bit cleared. */
void wal_vdev_delay_wake_timer_fn(cmnos_timer *timer, uint32_t arg);
/* Takes the delay-wake timer off.  Only the thread that armed it touches
 * its list: there the timer goes at once (true); on any other thread the
 * timer is only marked, so that its expiry on its own thread tells no
 * station and ends the armed state (false).  The vdev's delete is
 * acknowledged on that thread, which takes the timer off before the
 * records can go. */
bool wal_vdev_delay_wake_disarm(wal_vdev *vdev);

/* ---- parameters and flow configuration ------------------------------------ */

/* Stores a numbered vdev parameter (wal_vdev_param.cpp; attach sets 22 to
 * 512, vdev start 60 to the beacon interval in µs).  0, or 3 for a null
 * vdev, one without pdev, an id outside 1 to 95, the ids 8, 17 and 57 and
 * a value the parameter refuses. */
uint32_t wal_vdev_set_param(wal_vdev *vdev, uint32_t param_id, uint32_t value);
/* Writes the value of a readable parameter (ids 8 to 94) to *out and
 * leaves it unchanged for the others; always 0. */
uint32_t wal_vdev_get_param(wal_vdev *vdev, uint32_t param_id, uint32_t *out);
/* Records one call of a parameter setter (wal_vdev_param_calls). */
void wal_vdev_param_note(wal_vdev *vdev, uint32_t id, uint32_t value);
/* Applies a flow-config word to the vdev (pdev may be null) when the soc's
 * flow word says flows are configured: its nibbles 0 to 3 go, permuted, to
 * the peers' bookkeeping (2 and 3 as the soc's word enables them) and its
 * upper 16 bits to flow_config_hi.  Every call is recorded. */
void wal_vdev_flow_config(wal_pdev *pdev, wal_vdev *vdev, uint32_t flow_config);
/* The last calls of both, oldest first (a ring of WAL_VDEV_PARAM_LOG);
 * flow-config calls carry WAL_VDEV_PARAM_FLOW as their id. */
struct wal_vdev_param_call {
    wal_vdev *vdev;
    uint32_t param_id;
    uint32_t value;
};
#define WAL_VDEV_PARAM_LOG 32u
#define WAL_VDEV_PARAM_FLOW 0xFFFFFFFFu
/* The beacon interval in µs (vdev start sets the host's TU x 1024). */
#define WAL_VDEV_PARAM_BCN_INTVAL 60u
uint32_t wal_vdev_param_calls(wal_vdev_param_call *out, uint32_t max);
void wal_vdev_param_calls_clear(void);

/* Small setters of the WLAN layer (wal_vdev_param.cpp).  An access
 * category above 3 and a null vdev change nothing. */
void wal_vdev_set_ac_byte_a(wal_vdev *vdev, uint32_t ac, uint32_t value);
void wal_vdev_set_ac_byte_b(wal_vdev *vdev, uint32_t ac, uint32_t value);
void wal_vdev_set_tx_word(wal_vdev *vdev, uint32_t value);
/* txcfg_flags bit 2 of a station whose subtype is not 2; others keep it. */
void wal_vdev_sta_feature_bit(wal_vdev *vdev, uint32_t on);
/* Stores the second chain byte and writes it into bits 16-17 of every
 * peer's rate field (the queue-cache entry's rate_opt). */
void wal_vdev_set_peer_nss(wal_vdev *vdev, uint32_t value);
/* Access points that are started and up along a vdev list. */
uint32_t wal_vdev_count_up_aps(const wal_vdev *first);
/* True for pdev 0 only, when the vdev's spoofed address there is set and
 * equal to mac. */
bool wal_vdev_spoof_mac_matches(const wal_vdev *vdev, const uint8_t mac[6], uint32_t pdev_id);

/* ---- MAC notify register ---------------------------------------------------- */

/* Offset in the MAC window of the register that hears of a vdev coming and
 * going: attach and detach write hw_notify_value, then the same with bit 6. */
#define WAL_VDEV_HW_NOTIFY_OFS 0xC0F8u
#define WAL_VDEV_HW_NOTIFY_DONE (1u << 6)

/* ---- services for the WLAN layer and the transmit path ----------------------- */

/* The pdev's channel report to the host (event 0x4030): a 64-byte payload,
 * little-endian words: TLV header 0x04D0003C, MAC id + 1, the channel-width
 * code, WAL_VDEV_CHAN_RPT_VALUES words of the pdev's report table, the
 * transmit chain mask and the receive chain mask, two bits each. */
#define WAL_VDEV_CHAN_RPT_BYTES 64u
#define WAL_VDEV_CHAN_RPT_TLV 0x04D0003Cu
#define WAL_VDEV_CHAN_RPT_VALUES 11u
/* Sets one value of the pdev's report table (run time); 3 for an index
 * out of range or no pdev. */
uint32_t wal_vdev_chan_rpt_value_set(wal_pdev *pdev, uint32_t idx, uint32_t value);
/* Fills buf (at least 64 bytes) and returns 64; 0 with nothing written for
 * no pdev, no buffer or a buffer too small. */
uint32_t wal_vdev_chan_rpt_fill(wal_pdev *pdev, uint32_t chan_width, uint8_t *buf, uint32_t buf_bytes);

/* A selector word and two entries: the selector picks entry 0 (selector 0)
 * or entry 1 (any other value). */
struct wal_vdev_entry_pair {
    uint32_t selector;
    uint32_t entry[2];
};
/* The chosen entry; 0 for no record. */
uint32_t wal_vdev_entry_select(const wal_vdev_entry_pair *rec);

/* ---- delete all peers of a vdev ---------------------------------------------------- */

/* The exchange that releases every queued peer of a vdev on the threads
 * that hold peer state ("WLAN BE", "WLAN_TX_DE", "WLAN_SCHED0"), each
 * reporting by one confirmation bit.  The peer bookkeeping sub-record
 * keeps the in-progress bit, the delete list, the pending count
 * (WAL_VDEV_DEL_ALL_W_PENDING) and the tid-release count
 * (WAL_VDEV_DEL_ALL_W_TID_RELEASE); the rest lives here, by vdev id,
 * because the sub-record's pool element has no room for it. */
struct wal_vdev_del_all_tid_rec {
    uint32_t tid_freed;                 /* peers whose last TID was freed */
    uint32_t done;                      /* the same, since the last batch message */
    uint32_t expected;                  /* peers the delete-all releases through their TIDs */
    uint32_t expected_other;            /* the batch the scheduler thread waits for */
    volatile uint32_t marker;           /* 0xDEADBEEF when a batch message went out */
    uint32_t confirm_mask;              /* confirmation bits reported (atomic) */
    uint32_t local_frames;              /* local frames still queued */
    uint32_t progress[2];               /* progress markers */
    uint32_t dbg[6];                    /* WAL_VDEV_DEL_ALL_DBG_* counters */
    uint32_t batch_wait;                /* peers of the batch with frames outstanding */
};
/* The six counters of the confirmation's log line. */
#define WAL_VDEV_DEL_ALL_DBG_RT 0u
#define WAL_VDEV_DEL_ALL_DBG_BE 1u
#define WAL_VDEV_DEL_ALL_DBG_TX_DE 2u
#define WAL_VDEV_DEL_ALL_DBG_SCHED 3u /* peers the scheduler thread processed */
#define WAL_VDEV_DEL_ALL_DBG_TQM 4u   /* peers the scheduler thread released */
#define WAL_VDEV_DEL_ALL_DBG_CONF 5u
/* Progress markers: at the start, after every tenth peer, after the last. */
#define WAL_VDEV_DEL_ALL_MARK_START 0xDEADBEEFu
#define WAL_VDEV_DEL_ALL_MARK_TENTH 0xCCCCCCCCu
#define WAL_VDEV_DEL_ALL_MARK_LAST 0xBBBBBBBBu
/* Confirmation bits: the receive release on "WLAN BE", the TID release
 * (or the scheduler thread), the scheduler thread's last peer, no local
 * frame left.  Bit 2 is not needed for a monitor vdev. */
#define WAL_VDEV_DEL_ALL_CONF_RX 1u
#define WAL_VDEV_DEL_ALL_CONF_TID 2u
#define WAL_VDEV_DEL_ALL_CONF_SCHED 5u
#define WAL_VDEV_DEL_ALL_CONF_LFRAME 6u
/* Peers the scheduler thread takes per batch. */
#define WAL_VDEV_DEL_ALL_SCHED_BATCH 10u
/* The vdev's record (none for no vdev or an id past the table). */
wal_vdev_del_all_tid_rec *wal_vdev_del_all_tid_rec_get(wal_vdev *vdev);
/* start 1: sets in-progress, clears pending, the tid-release count, the
 * confirmation mask and the counters and writes the start markers;
 * start 0: clears in-progress and the local-frame count only. */
void wal_vdev_delete_all_peer_state_reset(wal_vdev *vdev, uint32_t start);
/* Sets confirmation bit flag (a bit already set is ignored); when the
 * needed bits are all in, posts WAL_VDEV_DEL_ALL_PEER_CONF_MSG with the
 * vdev to its pdev's control thread, once. */
void wal_vdev_free_event_confirmation(wal_vdev *vdev, uint32_t flag);
/* Posts msg_id with the vdev to thread thread_id. */
void wal_vdev_msg_send(uint32_t thread_id, uint32_t msg_id, wal_vdev *vdev);
#define WAL_VDEV_DEL_ALL_PEER_MSG 124u

/* ---- start, up, down, stop and reconfig (wal_vdev_up.cpp) ---------------------- */

/* Message to thread 0 ("WLAN_HIF") when the first vdev of a pdev starts and
 * when the last started vdev of all pdevs stops; no data. */
#define WAL_VDEV_FIRST_LAST_MSG_ID 59u

/* STA interrupt sets: bits of BSS slot 0 and slot 1 (enabled at start and
 * reconfig, disabled at stop and reconfig). */
#define WAL_VDEV_STA_INTR_SLOT0 (0x80u | 0x8000u | 0x40u | 0x400u | 0x2000u | 0x20000u)
#define WAL_VDEV_STA_INTR_SLOT1 (0x00800000u | 0x00040000u | 0x00400000u | 0x01000000u | 0x02000000u | 0x00100000u)
/* The pdev's group interrupt (non-station vdevs at up). */
#define WAL_VDEV_GROUP_INTR 0x200000u

/* Pdev up counts are kept for vdev types 0-6. */
#define WAL_VDEV_UP_COUNT_TYPES 7u
/* Highest association id a BSS hands out. */
#define WAL_VDEV_MAX_ASSOC_ID 2007u

/* Reconfig `what` bits. */
#define WAL_VDEV_RECONFIG_DIS_SLOT0 0x1u
#define WAL_VDEV_RECONFIG_DIS_SLOT1 0x2u
#define WAL_VDEV_RECONFIG_EN_SLOT0 0x4u
#define WAL_VDEV_RECONFIG_EN_SLOT1 0x8u
#define WAL_VDEV_RECONFIG_BSS 0x3F0u        /* bits 4-9: reprogram the BSS */
#define WAL_VDEV_RECONFIG_COLOR 0xA0u       /* bits 5 and 7: colour and RSSI threshold */

/* Byte of a peer's data block with its capabilities: bit 3 uplink-response
 * capable, bit 5 HE, bit 6 HE (second form), bit 7 EHT. */
#define WAL_PEER_DATA_CAP_OFF 26u
#define WAL_PEER_CAP_UL_RESP (1u << 3)
#define WAL_PEER_CAP_HE_ANY 0xE0u
#define WAL_PEER_CAP_EHT (1u << 7)
/* The byte after it: the peer's trigger capabilities (bit 1 HE uplink
 * trigger, bit 2 EHT uplink trigger). */
#define WAL_PEER_DATA_TRIG_CAP_OFF 27u
#define WAL_PEER_TRIG_CAP_HE (1u << 1)
#define WAL_PEER_TRIG_CAP_EHT (1u << 2)

/* Binds the vdev to its MAC: the STA interrupt set of its BSS slot, flag
 * bit 0, message 59 for the pdev's first started vdev.  0; 3 for no vdev
 * or one not attached to a pdev. */
uint32_t wal_vdev_start(wal_vdev *vdev);
/* Joins or forms the BSS.  0; 3 (nothing changed) for no vdev or pdev, a
 * missing BSSID (any type but monitor), a group BSSID for a station or
 * IBSS, or an association id above WAL_VDEV_MAX_ASSOC_ID (bits 14 and 15,
 * which hosts may set, are ignored). */
uint32_t wal_vdev_up(wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id);
/* 0; a vdev that is not up only logs.  3 for no vdev or pdev. */
uint32_t wal_vdev_down(wal_vdev *vdev);
/* 0; a vdev that is not started does nothing.  3 for no vdev or pdev. */
uint32_t wal_vdev_stop(wal_vdev *vdev);
/* Reprograms a started vdev (`what`: WAL_VDEV_RECONFIG_*).  0; 3 for no
 * vdev or pdev, a missing or group BSSID or a bad association id when the
 * BSS is reprogrammed. */
uint32_t wal_vdev_reconfig(wal_vdev *vdev, const uint8_t *bssid, uint32_t assoc_id, uint32_t what);
/* Enables (binding the handlers) or disables the station interrupt set of
 * BSS slot 0 or 1; other slots do nothing. */
void wal_vdev_sta_intr_set(wal_vdev *vdev, uint32_t slot, uint32_t on);
/* bss_flags bit 8 (first 16-bit unit): the BSS colour is enabled. */
#define WAL_VDEV_BSSF_COLOR (1u << 8)
/* Address-entry flags of a station's transmitted BSSID (a multiple-BSSID
 * member's two entries). */
#define WAL_VDEV_AST_TRANS_BSSID_A 0x4001u
#define WAL_VDEV_AST_TRANS_BSSID_B 0x4000u
/* Enables (binding the handler) or disables the station's event-0x1000 and
 * event-0x2000 interrupts of its BSS slot (0 or 1; other slots nothing). */
void wal_vdev_sta_intr_config(wal_vdev *vdev, uint32_t on_0x1000, uint32_t on_0x2000);
/* Frames pending on the TIDs of the peers of a vdev's list starting at
 * first_peer: all but TID 29, or all TIDs. */
uint32_t wal_vdev_peers_pending_count(wal_peer *first_peer);
uint32_t wal_vdev_peers_pending_count_all(wal_peer *first_peer);

/* Raisers bound to interrupts at start and up. */
uint32_t wal_vdev_group_event_broadcast(wal_pdev *pdev);
/* Hardware beacon miss of BSS slot `slot` (wal_vdev_bcn_track.cpp): each
 * started station of the slot arms its delay-wake timer with
 * max(min(BSS TSF - vdev TSF, the MAC TSF of its TSF id), 20480) - 20480
 * µs (low 32 bits, unsigned) and logs it.  0. */
uint32_t wal_vdev_sta_hwbmiss_delay(wal_pdev *pdev, uint32_t slot);

/* Hands TID 18 of the vdev's BSS peer to the scheduler (a pause keeps the
 * peer's management queue moving); nothing without a BSS peer.  The triggers
 * are counted per vdev id; no scheduler trigger is sent. */
void wal_vdev_trigger_bss_tid18(wal_vdev *vdev);
uint32_t wal_vdev_tid18_trigger_count(uint32_t vdev_id);

/* The flush of a vdev's special TIDs that the all-vdev flush request runs
 * on the scheduler thread: counts the calls (the vdev's own TIDs are not
 * flushed here). */
uint32_t wal_vdev_flush_special_tids(wal_pdev *pdev, wal_vdev *vdev);
uint32_t wal_vdev_flush_special_tids_count(void);
