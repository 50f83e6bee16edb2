/*
 * The WAL device core's soc-wide operations that the platform calls.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/pktlog/pktlog_info.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc_cfg.h"

struct cmnos_thread_blk;

/* The last step of platform_deinit: multi-link shutdown work when the
 * soc's flags ask for it; 0 when there is nothing to do. */
uint32_t wal_shutdown_hook(void);

/* ---- the soc record ---------------------------------------------------------- */

/* Multi-link recovery modes (mlo_recovery_mode). */
#define WAL_MLO_RECOVERY_NONE 0u
#define WAL_MLO_RECOVERY_MODE1 1u
#define WAL_MLO_RECOVERY_MODE2 2u
#define WAL_MLO_RECOVERY_CRASH_ALL 3u

/* ---- pdevs and the soc record ------------------------------------------------ */

#define WAL_SOC_MAX_PDEVS 3u
#define WAL_SOC_RX_RINGS 3u
#define WAL_SOC_RX_RING_REC_BYTES 176u

/* The soc's receive-ring context: the owner thread marks a receive ring
 * ready in bit 0 of its record's first byte; option bits come from the
 * host's receive ring selection. */
struct wal_soc_rx_ring_ctx {
    uint8_t ring[WAL_SOC_RX_RINGS][WAL_SOC_RX_RING_REC_BYTES];
    uint32_t opt_bits;                /* bits 0-4 */
};

/* One of the soc's five small history rings. */
#define WAL_SOC_HIST_RINGS 5u
#define WAL_SOC_HIST_RING_CAP 16u
#define WAL_SOC_HIST_RING_BYTES 512u
struct wal_soc_hist_ring {
    uint8_t index;
    uint8_t capacity;                 /* 16 */
    uint8_t pad[2];
    uint8_t *buf;                     /* 512 bytes */
};

/* A block with a mutex and an empty list. */
struct wal_soc_ctrl_block {
    kora_mutex_t lock;
    void *head;
    void **tail;
};

/* The packet-log/statistics block of the soc. */
struct wal_soc_pktlog_ctx {
    uint32_t counters[16];
};

/* Host scratch-register map. */
#define WAL_SOC_SCRATCH_REGS 24u
struct wal_soc_scratch_ent {
    uint32_t id;
    uint32_t word[2];
};

/* options bits. */
#define WAL_SOC_OPT_HW_BIT0 (1u << 0)      /* cleared during hardware set-up */
/* Peers get no TIDs at creation (they come with the first frame), and
 * the peer records of an access point are taken at priority 1. */
#define WAL_SOC_OPT_NO_CREATE_TIDS (1u << 1)
#define WAL_SOC_OPT_AST_ONCHIP (1u << 7)
/* PPDU-statistics staging buffers come from the packet-information
 * service (hostif/htt/wal_htt_ppdu_stats.h); bits 9-11 are that module's
 * per-MAC first-flag options. */
#define WAL_SOC_OPT_HTT_STATS_EXT_BUF (1u << 8)
/* Bits 11-12: the multi-link mode (0 none). */
#define WAL_SOC_OPT_ML_MODE_SHIFT 11
#define WAL_SOC_OPT_ML_MODE_MASK (3u << WAL_SOC_OPT_ML_MODE_SHIFT)

/* mlo_flags bits. */
#define WAL_MLO_F_ROLE_MASK 0x7u
#define WAL_MLO_F_ROLE_NO_LOCAL 1u
#define WAL_MLO_F_CHIP_IDX_SHIFT 3
#define WAL_MLO_F_CHIP_IDX_MASK (0x3u << 3)
/* Bits 5-7: the group's chip count; either of bits 6 and 7 turns the
 * crash handling of the multi-link device on. */
#define WAL_MLO_F_CHIPS_SHIFT 5
#define WAL_MLO_F_CHIPS_MASK (0x7u << 5)
#define WAL_MLO_F_CHAN_FORM2 ((1u << 6) | (1u << 7))
#define WAL_MLO_F_CRASH_HANDLING WAL_MLO_F_CHAN_FORM2
#define WAL_MLO_F_SHMEM_AREAS (1u << 8)
#define WAL_MLO_F_SUPPORTED (1u << 9)
#define WAL_MLO_F_SETUP_DONE (1u << 10)
#define WAL_MLO_F_HW_CHAN_INIT (1u << 11)
#define WAL_MLO_F_RX_READY (1u << 12)
/* The WSI ring set-up sets the same bit: the rings between the chips are
 * configured. */
#define WAL_MLO_F_WSI_RINGS WAL_MLO_F_RX_READY

#define WAL_MLO_CHIP_NONE 0xFFu
#define WAL_SOC_MAX_CHIPS 6u
#define WAL_SOC_LINK_ENTRIES 6u
/* Hardware link ids (3 bits). */
#define WAL_SOC_HW_LINKS 8u

/* Highest service-class ids. */
#define WAL_SVC_CLASS_MAX 0x80u
#define WAL_SVC_CLASS_MAX_EXT 0xFFu

struct wal_ast_handle;
struct wal_dfs_soc_ctx;
struct wal_ml_queue_table;
struct wal_peer_pool_ctx;
struct wal_soc_attach_cfg;
struct pool_mgr_pool;

/* The soc's DFS context: 48 bytes zeroed at attach, then two timers
 * prepared unarmed. */
struct wal_dfs_soc_ctx {
    uint8_t opt;                  /* bit 0: the configuration's DFS option */
    uint8_t pad[3];
    uint32_t words[11];
    cmnos_timer nol_timer;        /* NOL transmit time-out */
    cmnos_timer timer2;
};
static_assert(offsetof(wal_dfs_soc_ctx, nol_timer) == 48, "48-byte DFS block before the timers");

/* State shared by every WAL device of the image.  The host-interface part
 * comes first: it is used before the host's WMI init builds the rest, and
 * the soc attach keeps it. */
/* Per-link attribute tables, typed record tables and 16-bit value
 * records the soc keeps pointers to. */
#define WAL_SOC_ATTR_LINKS 4u
#define WAL_SOC_RECORD_TBLS 4u
#define WAL_SOC_RECORD_U16S 8u

struct wal_soc {
    /* ---- host-interface state, valid from start-up ---- */
    uint32_t mlo_recovery_mode;   /* what a partner chip's failure does to this one */
    /* HTT peer indication formats the host asked for: unmap format in
     * bits 0-3, map format in bits 4-7. */
    uint32_t htt_peer_fmt_ver;
    /* Non-zero while the host is in wake-on-wireless suspend: HTT
     * indications then go on the WoW class. */
    uint32_t wow_active;
    /* Non-zero while the soc is suspended. */
    uint32_t suspend_word;
    wal_soc_rx_ring_ctx rx_ring_ctx;

    /* ---- built by wal_soc_attach ---- */
    wal_ml_queue_table *ml_queue_table;
    wal_ast_handle *ast;
    wal_ast_handle *ast_onchip;
    wal_peer_pool_ctx *peer_pool_ctx;
    pool_mgr_pool *vdev_pool;
    pool_mgr_pool *vdev_sub_pool_a;
    uint32_t chip_id;
    uint32_t hw_mode;
    pool_mgr_pool *cmd_pool;
    void *sched_ctx;
    void *rx_ctx;
    kora_mutex_t soc_lock;
    void *tx_soc_ctx;
    uint32_t tx_soc_ctx_word;
    /* The pdev table's count, 0 until the attach (1 in this image). */
    uint32_t num_pdevs;
    wal_soc_pktlog_ctx *pktlog_ctx;
    pool_mgr_pool *hist_pool;
    wal_soc_attach_cfg *cfg;      /* private copy */
    void **vdev_table;            /* max_vdevs vdev pointers by vdev_id */
    uint8_t cfg_bytes[2];
    uint8_t attached;             /* 1 once soc_lock is initialised */
    /* 1 when the attach stopped half-way: the soc then has no pdev and the
     * WLAN side refuses the host's WMI init. */
    uint8_t attach_failed;
    uint32_t options;             /* WAL_SOC_OPT_* */
    wal_dfs_soc_ctx *dfs_ctx;
    kora_mutex_t stats_lock;
    pool_mgr_pool *vdev_sub_pool_b;
    /* Pdevs by pdev id (MAC id); entry 0 is the image's pdev. */
    wal_pdev *pdevs[WAL_SOC_MAX_PDEVS];
    void *aux_blocks[5];
    void *tx_blocks[3];
    wal_soc_ctrl_block *ctrl_block;
    wal_soc_hist_ring *hist_rings[WAL_SOC_HIST_RINGS];
    uint32_t mlo_flags;           /* WAL_MLO_F_* */
    uint8_t mlo_group;            /* the soc's multi-link group byte */
    void *chip_region[WAL_SOC_MAX_CHIPS];
    void *chip_region2[WAL_SOC_MAX_CHIPS];
    void *chip_region3[WAL_SOC_MAX_CHIPS];
    uint8_t chip_state[WAL_SOC_MAX_CHIPS];   /* 0xFF: chip not found */
    uint8_t num_link_entries;
    uint8_t pad0;
    uint8_t link_entries[WAL_SOC_LINK_ENTRIES][6];
    cmnos_timer tsm_timer;
    kora_mutex_t dev_lock;
    kora_mutex_t dev_lock2;
    pool_mgr_pool *vdev_sub_pool_c;
    pool_mgr_pool *vdev_sub_pool_d;
    pool_mgr_pool *vdev_sub_pool_e;
    pool_mgr_pool *vdev_sub_pool_f;
    pool_mgr_pool *vdev_sub_pool_g;
    pool_mgr_pool *vdev_sub_pool_h;
    pool_mgr_pool *vdev_sub_pool_i;
    pool_mgr_pool *vdev_sub_pool_j;
    uint16_t svc_class_max;
    uint8_t chan_change_flags;
    uint8_t clear_byte;
    uint32_t tqm_flush_bypass;
    /* Non-zero: the TCL's rules 1, 4 and 5 (ARP, DHCP) stay unprogrammed, so
     * that those frames keep the host's special rate. */
    uint32_t tcl_special_rate;
    /* Reset rendezvous thread lists (count 1 each). */
    void *reset_rendezvous[2];
    uint32_t intr_id;             /* 54 */
    uint32_t intr_word;           /* 485 */
    wal_soc_scratch_ent scratch_reg_map[WAL_SOC_SCRATCH_REGS];
    /* Taken around every pdev event dispatch (before a pdev's pdev_lock);
     * a zero-filled mutex is free. */
    kora_mutex_t soc_evt_lock;
    /* Flow configuration every vdev takes at attach: bit 0 configured,
     * bits 1 and 2 enable nibbles 2 and 3 (wal_vdev_flow_config). */
    uint32_t flow_config;
    /* The device's state word under dev_lock: bit 1 stopping (the
     * platform's exit handler sets it before it freezes the MAC). */
    uint32_t dev_state_flags;
    /* MAC operations in flight; the exit handler waits for 0. */
    volatile uint32_t mac_pending_ops;
    /* Global (soc) reset (wal_dev_reset.cpp): global_reset_lock guards
     * global_reset_inprog (bit m: a global reset of mode m pending). */
    kora_mutex_t global_reset_lock;
    uint32_t global_reset_inprog;
    uint32_t global_reset_thread; /* cmnos thread id running it */
    uint8_t reset_state;          /* WAL_SOC_RESET_GLOBAL_QUIESCED */
    /* The soc status byte the MAC interrupt layer reads:
     * WAL_SOC_STATUS_GLOBAL_RESET while a global reset is pending. */
    uint8_t global_status;
    uint8_t reset_restart; /* set while a restarting reset runs */
    uint8_t pad_reset;
    /* Releases of the two reset rendezvous objects by pdev threads that
     * finished their part of a global reset. */
    uint32_t reset_rendezvous_released[2];
    /* The device's address as the host last set it (command 0x400d). */
    uint8_t base_mac[6];
    uint8_t pad_mac[2];
    /* The vdevs' group-key tables by pdev and vdev id (wal_group_key.h):
     * WAL_SOC_MAX_PDEVS x 256 pointers, allocated with the first key. */
    struct wal_group_key **group_key_tables;
    /* Local frame descriptors (wal_tx_send.cpp): per hardware link the
     * chip that owns it and the link's shared descriptor table in the
     * multi-link shared region (null: none), and the management-descriptor
     * pool (an index in a local frame descriptor names an entry). */
    uint8_t lframe_src_chip[WAL_SOC_HW_LINKS];
    struct wal_tx_lframe_shared_tbl *lframe_tbl[WAL_SOC_HW_LINKS];
    struct wal_tx_mgmt_desc_pool *mgmt_desc_pool;
    /* The transmit descriptor pool in the shared region (shared-memory mode). */
    struct pool_mgr_set *shared_desc_pool;
    /* Shared tables of the transmit path (wal_mlo_shmem.h): per link index
     * the multi-link peer attribute table (64-byte entries by ml_peer_id;
     * null: none), the service-class peer table, the typed record tables
     * and the records of the 16-bit values (null: none). */
    uint32_t *ml_peer_attr_tbl[WAL_SOC_ATTR_LINKS];
    uint32_t *sawf_peer_tbl;
    uint32_t sawf_peer_entries;
    uint8_t *record_tbl[WAL_SOC_RECORD_TBLS];
    uint8_t *record_u16[WAL_SOC_RECORD_U16S];
    /* The multi-link kickout's operations (wal_mlo_tx.h): the management
     * BAR send and the WLAN layer's kickout handler (null: none). */
    uint32_t (*mlo_bar_send)(struct wal_peer *peer, uint32_t tidno, uint32_t queued,
                             void (*done)(struct wal_peer *peer, uint32_t status));
    void (*stako_hdlr)(struct wal_peer *peer, uint32_t reason);
    /* Multi-link messages (ar_wal_mlo_ipc.cpp): per hardware link the
     * chip that serves it (0xFF none) and its state in the shared region
     * (null: none); the multi-link manager's handler of its message types
     * with its context; the switch that delivers TQM-path messages on
     * "WLAN RT0" at once. */
    uint8_t mlo_link_chip[WAL_SOC_MAX_CHIPS];
    uint8_t pad_mlo[2];
    struct wal_mlo_link_state *mlo_link_state[WAL_SOC_MAX_CHIPS];
    void (*mlo_ipc_rx_hook)(void *ctx, const uint8_t *msg, uint32_t len);
    void *mlo_ipc_rx_ctx;
    uint32_t mlo_tqm_local_delivery;
    /* Multi-link recovery words (the multi-link device's): 1 while a
     * recovery runs, the bitmap of crashed partner chips, and the bitmap
     * of partner chips whose state is not running.  mlo_recovery_mode is
     * the recovery state. */
    uint32_t mlo_recovery_in_progress;
    uint32_t mlo_crashed_chips;
    uint32_t mlo_partner_down;
    /* The per-TID reconstruction records (wal_mpdu_reconstruct.cpp), made
     * on first use; the soc-level transmit pools (wal_local_req.cpp). */
    struct wal_tid_recon *tid_recon;
    uint32_t tid_recon_count;
    struct wal_soc_tx_pools *tx_pools;
    /* The WLAN layer's access-point null-frame callback (wal_ps_ap.h;
     * null: none). */
    uint32_t (*ps_ap_null_cb)(struct wal_peer *peer, uint32_t flags, uint32_t ac);
    /* Receive-filter flags of the soc: WAL_SOC_RXF_PKTLOG marks the receive
     * filter flag 0x1000 as taken for packet logging. */
    uint32_t rx_filter_flags;
    /* Debug toggles: bit 8 flips on each packet-log enable, bit 9 each
     * time the packet-log decode information is filled. */
    uint16_t dbg_toggle;
    uint16_t pad_dbg;
    /* The host's multi-link set-up (the MLO manager's commands): the
     * multi-link peers per chip and their total over the group, the two
     * pdevs' recovery slots, the teardown state (1 standby, 2 partner
     * failure) and its pending flag. */
    uint32_t mlo_max_ml_peers;
    uint32_t mlo_total_ml_peers;
    uint32_t mlo_recovery_slot[2];
    uint32_t mlo_teardown_state;
    uint32_t mlo_teardown_pending;
};
#define WAL_SOC_RXF_PKTLOG (1u << 17)
#define WAL_SOC_DBG_TOGGLE_PKTLOG_ENABLE (1u << 8)
#define WAL_SOC_DBG_TOGGLE_PKTLOG_DECODE (1u << 9)
#define WAL_SOC_RESET_GLOBAL_QUIESCED 0x2u
#define WAL_SOC_STATUS_GLOBAL_RESET 0x1u
#define WAL_SOC_DEV_STOPPING 0x2u

/* The image's one soc record: never null.  Before the soc attach it holds
 * the host-interface defaults and no pdev. */
wal_soc *wal_soc_get(void);
/* The chip's power state the host's pdev suspend and resume record:
 * WAL_SOC_CHIP_SUSPENDED or WAL_SOC_CHIP_RUNNING (the state at start). */
#define WAL_SOC_CHIP_RUNNING 0u
#define WAL_SOC_CHIP_SUSPENDED 1u
void wal_soc_chip_state_set(uint32_t state);
uint32_t wal_soc_chip_state_get(void);
/* The global soc pointer: null until the soc attach's first step. */
extern wal_soc *g_wal_soc;
/* The pdev of index idx (its MAC id), or null when there is none: before
 * the attach, after a failed attach, or for idx >= num_pdevs.  Takes no
 * lock; called from every thread. */
wal_pdev *wal_soc_get_pdev(uint32_t idx);
/* The first pdev of index i below the soc's pdev count whose bit i + 1 is
 * set in mask, or null. */
wal_pdev *wal_soc_pdev_by_mask(uint32_t mask);
/* Pdevs in the table (0 before the device attach and after a failed one). */
uint32_t wal_soc_pdev_count(void);
/* Every soc and pdev allocation of the attach: soc arena (arena 3), zeroed. */
void *wal_alloc_soc_mem(uint32_t bytes);
struct wal_vdev;
/* The first vdev of type 4 in the soc's vdev table, or null (also with no
 * vdev table or max_vdevs 0).  Takes no lock. */
wal_vdev *wal_soc_find_type4_vdev(void);
/* The five history rings of the soc. */
void wal_soc_hist_rings_init(wal_soc *soc);
/* The soc's attach of the packet information: the on/off algorithm's
 * samples cleared and the packet log's hooks registered. */
void wal_soc_pkt_info_algo_init(wal_soc *soc);
/* Gives the packet log the soc's hooks (wal_soc_pkt_info_hooks): the
 * current pdev's MAC id and receive filter, the soc's packet-log receive
 * mark and decode-information toggle. */
void wal_soc_pktlog_hooks_register(void);

/* ---- HTT -------------------------------------------------------------------- */

/* Writes the 20-byte body of the mask-count indication that follows the
 * HTT version confirmation. */
void htt_tgt_fill_mask_counts(uint8_t *msg);

/* ---- start-up records ----------------------------------------------------------- */

/* Memory for the WAL's start-up records: soc arena (arena 3).  Never null:
 * the arena stops the image when it runs out. */
void *wal_alloc_mem(uint32_t bytes);

/* The hardware channel-change context: what a channel change in progress
 * keeps between its hardware steps. */
struct wal_chan_change_hw_ctx {
    uint32_t in_progress;   /* a hardware channel change has started */
    uint32_t changes;       /* channel changes completed */
    uint32_t last_freq;     /* MHz; 0 before the first change */
};

/* Creates the context once (soc arena) with its defaults; a later call
 * keeps the first.  Returns it. */
wal_chan_change_hw_ctx *wal_channel_change_hw_init(void);
/* The context, null before wal_channel_change_hw_init. */
wal_chan_change_hw_ctx *wal_channel_change_hw_ctx_get(void);

/* ---- hardware-mode switch -------------------------------------------------------- */

/* Stops the pdev's transmit and receive for the soc mode switch; when
 * either does not stop cleanly, resets the MAC's hardware. */
void wal_pdev_quiesce_for_mode_switch(wal_pdev *pdev);
/* The reset the quiesce needs after the abort (non-zero: stopped) and the
 * receive suspend's result: false when none, else its kind and flags. */
bool wal_pdev_quiesce_reset_args(uint32_t abort_ok, uint32_t rx_result, uint32_t *kind, uint32_t *flags);

/* The soc's entry of a chip of the multi-link group: its shared-region
 * area, or null for a chip the soc does not know. */
void *wal_soc_find_chip_entry(uint32_t chip_id);

/* The WAL's multi-link crash routine: returns at once unless the soc's
 * multi-link flags ask for it (the exit handler, after it froze the MAC). */
void wal_ml_crash_notify(void);
