/*
 * The transmit data engine's input: the host frames that the transmit
 * classifier (TCL) passes to the firmware on its output ring (ring 2).
 *
 * "WLAN_TX_DE" runs wal_tx_de_input_sig_handler on signal 0 (MAC interrupt
 * 17).  The ring handler reaps at most nine entries per run; each entry's
 * peer metadata is decoded into a vdev and a peer, ar_wal_tx_de_input
 * classifies the frame and settles it: enqueued to its TID (tx_q_enque),
 * discarded through the enqueue, returned to the host as an exception or
 * released through the firmware-to-WBM ring (ring 16).  Around this the
 * engine watches the free room of the rings it produces into (5 and 16)
 * and of ring 2 itself, and holds the TCL's output while they are short.
 *
 * Everything here runs on "WLAN_TX_DE" only, except the configuration and
 * counters that tests and the statistics read.  Every field of a ring
 * entry is the host's: a value out of range ends in a release, a discard
 * or an exception with its code, never in a stop or a read past the entry.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/wbm_release.h"

struct wal_tx_pause_rsp;

struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct qcache_peer;

/* ---- rings (WHAL ring table numbers) --------------------------------------------------- */

#define WAL_TX_DE_RING_GSE_STATUS 1u
#define WAL_TX_DE_RING_TCL2FW 2u
#define WAL_TX_DE_RING_FW2TQM 5u
#define WAL_TX_DE_RING_WBM2FW 13u
#define WAL_TX_DE_RING_FW2WBM 16u
#define WAL_TX_DE_RING_UNEXPECTED 14u

/* Sizes the water marks of rings 5 and 2 are taken of (entries). */
#define WAL_TX_DE_FW2TQM_MARK_BASE 64u
#define WAL_TX_DE_TCL2FW_MARK_BASE 16u
/* Entries one run of the ring handler processes (dummy frames aside). */
#define WAL_TX_DE_RUN_BUDGET 9u

/* A ring-2 entry: 80 words; the frame's first bytes from byte 184. */
#define WAL_TX_DE_ENTRY_BYTES 320u
#define WAL_TX_DE_FRAME_OFFSET 184u
#define WAL_TX_DE_FRAME_COPY_BYTES (WAL_TX_DE_ENTRY_BYTES - WAL_TX_DE_FRAME_OFFSET)
/* The host's transmit-parameter block inside the entry. */
#define WAL_TX_DE_HOST_PARAM_OFFSET 120u
#define WAL_TX_DE_HOST_PARAM_BYTES 26u

/* Results of the ring handler and of the per-entry operations. */
#define WAL_TX_DE_OK 0u
#define WAL_TX_DE_MORE 2u    /* work remains: the signal stays raised */
#define WAL_TX_DE_NO_ROOM 8u /* a produced-into ring is full: the entry stays */

/* wal_tx_de_state.ring_flags */
#define WAL_TX_DE_RF_HOLD (1u << 2)      /* slow mode: no entry is reaped */
#define WAL_TX_DE_RF_TQM_SHORT (1u << 5) /* ring 5 under its low-water mark */
#define WAL_TX_DE_RF_WBM_HELD (1u << 13) /* ring-13 handling held: no room in ring 16 */

/* Per-entry result of an unexpected value (the entry is consumed). */
#define WAL_TX_DE_BAD 3u

/* Input flags of ar_wal_tx_de_input. */
#define WAL_TX_DE_IF_SRC_MASK 0xFu /* one-hot encapsulation type */
#define WAL_TX_DE_IF_NO_DROP (1u << 1)
#define WAL_TX_DE_IF_SRC3 (1u << 3)
#define WAL_TX_DE_IF_RING (1u << 4)
#define WAL_TX_DE_IF_PEER (1u << 7)
#define WAL_TX_DE_IF_PARAM (1u << 8)
#define WAL_TX_DE_IF_VDEV (1u << 10)

/* Release entry word 2. */
#define WAL_TX_DE_REL_DROP (WBM_REL_ACTION_DROP << WBM_REL_ACTION_SHIFT)
#define WAL_TX_DE_REL_EXCEPTION (WBM_REL_ACTION_EXCEPTION << WBM_REL_ACTION_SHIFT)
#define WAL_TX_DE_REL_REINJECT (WBM_REL_ACTION_REINJECT << WBM_REL_ACTION_SHIFT)

/* Exception reasons (release word 3). */
#define WAL_TX_DE_EXC_DHCP 4u
#define WAL_TX_DE_EXC_MLO 7u
#define WAL_TX_DE_EXC_OTHER 9u

/* Error codes of "WAL DBG TX DE DISCARD ERROR_CODE=%d". */
#define WAL_TX_DE_ERR_NO_VDEV 1u
#define WAL_TX_DE_ERR_NO_PDEV 2u
#define WAL_TX_DE_ERR_NO_ETHERTYPE 4u
#define WAL_TX_DE_ERR_FIELD9 6u
#define WAL_TX_DE_ERR_LINK 7u
#define WAL_TX_DE_ERR_PEER_STATE 8u
#define WAL_TX_DE_ERR_BAD_FRAME 9u
#define WAL_TX_DE_ERR_HOST_DISCARD 11u
#define WAL_TX_DE_ERR_CONGESTION 12u

/* fr_prm dispositions. */
#define WAL_TX_DE_DISP_ENQ 0u
#define WAL_TX_DE_DISP_DISCARD 1u
#define WAL_TX_DE_DISP_EXCEPTION 2u
#define WAL_TX_DE_DISP_PEER_MISMATCH 4u

/* Queue kinds: 16 the TQM queues the host buffer as it is; 4 and 5 the
 * frame travels in a firmware descriptor. */
#define WAL_TX_DE_QKIND_FW_PATH 4u
#define WAL_TX_DE_QKIND_FW 5u
#define WAL_TX_DE_QKIND_TQM 16u
#define WAL_TX_DE_NO_DESC 0xFFFu

/* fr_prm.pdev_tid fields. */
#define FR_PRM_PDEV(w) ((w)&0xFu)
#define FR_PRM_TID(w) (((w) >> 4) & 0xFFu)
#define FR_PRM_QKIND(w) (((w) >> 15) & 0x1Fu)
#define FR_PRM_PDEV_TID(pdev, tid, kind)                                                                               \
    (((pdev)&0xFu) | ((uint32_t)((tid)&0xFFu) << 4) | ((uint32_t)((kind)&0x1Fu) << 15))

/* MSDU flags the classification sets. */
#define WAL_TX_DE_MF_QOS_NULL 0x6800u
#define WAL_TX_DE_MF_ARP 0x144800u
#define WAL_TX_DE_MF_DHCP 0x4800u
#define WAL_TX_DE_MF_OVERRIDE (1u << 14)
#define WAL_TX_DE_MF_FW_ROUTE (1u << 13)
#define WAL_TX_DE_MF_M3 (1u << 9)
#define WAL_TX_DE_MF_ICMP_MARK (1u << 19)
#define WAL_TX_DE_MF_TQM_WATCH (1u << 3)

/* The frame-parameter record handed to the TID enqueue (68 bytes): the
 * enqueue request of the transmit data engine's frames.  msdu_flags,
 * pdev_tid (the request's buffer word) and desc_idx (its buffer index)
 * sit at bytes 8, 12 and 16, where the enqueue reads them. */
struct wal_tx_flow_q;
struct fr_prm {
    uint16_t disposition; /* WAL_TX_DE_DISP_*: the enqueue's comp_type */
    uint16_t reason;      /* exception or discard reason */
    uint16_t sw_peer_id;
    uint16_t frame_control; /* 802.11 frame control (logged) */
    uint32_t msdu_flags;
    uint32_t pdev_tid;    /* FR_PRM_PDEV_TID */
    uint32_t desc_idx;    /* bits 0-13; WAL_TX_DE_NO_DESC without a descriptor */
    uint32_t buf_addr[2]; /* words 0 and 1 of the ring entry */
    uint32_t buf_ts;      /* word 26 bits 0-18 */
    uint32_t override_lo; /* rate-and-power override; all ones: none */
    uint32_t override_hi;
    wal_tx_flow_q *flow_q;
    uint32_t msdu_len;
    uint8_t host_tid;
    uint8_t svc_class;    /* service-class byte, 0xFF none */
    int8_t desc_override; /* negative: its low 7 bits go to descriptor word 1 bits 22-28 */
    uint8_t notify;       /* bit 4: mark the queue-cache peer after the enqueue */
    uint32_t host_field9; /* host parameter bytes 9-11 */
    uint16_t eapol;       /* bits 0-2 EAPOL-Key message code, bits 8-15 EAPOL flags */
    uint16_t input_flags;
    uint16_t pn_index;  /* packet-number slot */
    uint16_t ext_flags; /* to descriptor word 3 bits 16-25 with msdu_flags bit 16 */
    uint16_t seq_delta; /* added to (seq_op != 1) or taken from the TID's sequence base */
    uint8_t seq_op;
    uint8_t pad;
};
static_assert(offsetof(fr_prm, msdu_flags) == 8 && offsetof(fr_prm, pdev_tid) == 12 && offsetof(fr_prm, desc_idx) == 16,
              "the enqueue's words of the request");
static_assert(sizeof(void *) != 4 || sizeof(fr_prm) == 68, "fr_prm is 68 bytes");

/* ---- configuration and state ----------------------------------------------------------- */

struct wal_tx_de_ring_cfg {
    uint8_t low_pct;         /* 10 */
    uint8_t high_pct;        /* 30 */
    uint16_t fw2wbm_entries; /* 1024 */
    uint16_t wbm2fw_entries; /* 32 */
};

/* Per-pdev counters (classification failures by reason). */
enum wal_tx_de_fail {
    WAL_TX_DE_F_BCAST_INVALID,
    WAL_TX_DE_F_PEER_DELETING,
    WAL_TX_DE_F_VDEV_TYPE,
    WAL_TX_DE_F_NO_BSS_PEER,
    WAL_TX_DE_F_MCAST_HOST,
    WAL_TX_DE_F_MCAST_EAPOL,
    WAL_TX_DE_F_QCACHE_INVALID,
    WAL_TX_DE_F_MLO_ROUTING,
    WAL_TX_DE_F_UCAST_BSS,
    WAL_TX_DE_F_AP_VDEV,
    WAL_TX_DE_F_AST_PEER,
    WAL_TX_DE_F_NOT_IP,
    WAL_TX_DE_F_NEEDS_HOST,
    WAL_TX_DE_F_PEER_NOT_VALID,
    WAL_TX_DE_F_NO_WAL_PEER,
    WAL_TX_DE_F_NOT_ASSOC,
    WAL_TX_DE_F_NO_DATA,
    WAL_TX_DE_F_DHCP_HOST,
    WAL_TX_DE_F_COUNT
};

struct wal_tx_de_pdev_counters {
    uint32_t enq;
    uint32_t enq_discard;
    uint32_t exceptions;
    uint32_t release[16]; /* by error code */
    uint32_t fail[WAL_TX_DE_F_COUNT];
    uint32_t arp_req, arp_rep, dhcp;
    uint32_t eapol_type[5];
    uint32_t eapol_msg[7];
    uint32_t param_fields[32]; /* by valid-word bit */
    uint32_t param_blocks;
    uint32_t cong_active_total; /* queue classes active */
    uint16_t cong_active_ac[4];
};

struct wal_tx_de_counters {
    uint32_t reaped;
    uint32_t processed;
    uint32_t no_vdev;
    uint32_t tqm_room_recovered;
    uint32_t hold_released;
    uint32_t dummy_probe, dummy_peer, dummy_other;
    uint32_t drops_kind4, drops_other;
    uint32_t fw_owned_release;
    uint32_t release_no_room;
    uint32_t no_desc;
    /* ring 13 */
    uint32_t wbm_held_resumed;       /* holds ended */
    uint32_t wbm_held_resumed_short; /* of them, ended by a short ring 13 */
    uint32_t pool_buf_returned;
    uint32_t invalid_msdu_dropped; /* consumed: the TID is no longer the peer's */
    uint32_t invalid_msdu_released;
    uint32_t peer_dummy_done[2]; /* kind 6, kind 7 */
    uint32_t vdev_dummy_done[2]; /* kind 10, kind 11 */
    uint32_t desc_completed;
    uint32_t bad_entries;   /* consumed with an error trace */
    uint32_t gse_hold_done; /* TCL hold answers seen */
};

/* Receive buffers leaked by the receive DMA (ring 13 kind 14). */
#define WAL_TX_DE_LEAK_TIMES 10u
#define WAL_TX_DE_LEAK_THRESHOLD 32u /* leaks that stop the image */
struct wal_tx_de_leak_rec {
    uint8_t count;
    uint8_t threshold;
    uint32_t times_ms[WAL_TX_DE_LEAK_TIMES]; /* indexed by count modulo 10 */
};

/* A firmware descriptor of a queue-kind 4 or 5 frame. */
struct wal_tx_de_desc {
    uint8_t kind;
    uint8_t tid;
    uint16_t sw_peer_id;
    uint32_t buf_addr[2];
    uint32_t buf_ts;
    uint32_t msdu_flags;
    uint32_t host_field9;
    uint32_t bin; /* congestion bin the frame was admitted to */
    uint32_t in_use;
    uint32_t msdu_len;
    uint32_t alloc_ms; /* when the descriptor was taken */
};
#define WAL_TX_DE_DESCS 64u

#define WAL_TX_DE_MAX_PDEVS 3u
/* Where the latency minimums start, and go back to on a statistics reset. */
#define WAL_TX_DE_LAT_MIN_START_MS 100u

struct tx_cong_ctrl_ctx;
/* The engine's per-pdev transmit state: counters, the two congestion
 * contexts (kinds 4 and 5) with their base budgets, and the descriptor
 * pools of kinds 4 and 5. */
struct wal_tx_de_pdev {
    wal_tx_de_pdev_counters cnt;
    tx_cong_ctrl_ctx *cc[2];
    uint16_t base_budget[2];
    uint8_t intra_bss_block;
    uint8_t eapol_outstanding; /* EAPOL frames in firmware descriptors */
    uint32_t compl_from_wbm;   /* descriptor frames completed through ring 13 */
    uint32_t compl_bypass;     /* ... and through the transmit completion */
    uint32_t invalid_msdu;     /* invalid MSDUs released */
    /* Completion latency (ms) of kind-5 descriptor frames: [0] through the
     * transmit completion, [1] through ring 13.  The minimums are the
     * statistics words P130 and P136. */
    uint32_t lat_min_ms[2];
    uint32_t lat_max_ms[2];
    /* With the debug switch on: descriptor frames completed through the
     * transmit completion, and host buffers released to the host by a
     * link of kind 2 (ring 13). */
    uint32_t dbg_compl_bypass;
    uint32_t dbg_wbm2sw;
    uint32_t desc_taken; /* firmware descriptors taken (frames enqueued through them) */
    wal_tx_de_desc desc[2][WAL_TX_DE_DESCS];
};

struct wal_tx_de_state {
    wal_tx_de_ring_cfg cfg;
    uint32_t ring_flags;        /* WAL_TX_DE_RF_* */
    uint32_t fw2tqm_free;       /* ring 5 free entries, last read */
    const uint32_t *last_entry; /* the entry being processed */
    uint32_t last_kind;         /* its word 2 bits 23-26, 0 between entries */
    uint32_t stats_hold;        /* non-zero: no counter moves */
    uint8_t dummy_check;        /* dummy-frame recognition on */
    uint8_t test_override;      /* the global host-parameter block replaces the entry's */
    uint8_t sec_debug;
    uint8_t cce_rules;   /* classifier-engine rule matches are honoured */
    uint64_t dummy_phys; /* bus address of the engine's dummy buffer */
    uint8_t test_params[WAL_TX_DE_HOST_PARAM_BYTES];
    uint32_t arp_count;
    uint32_t cc_idle_us; /* congestion-control idle timer */
    fr_prm last_fr_prm;  /* the last record handed on */
    uint64_t fw_buf_pattern; /* address | return-buffer-manager << 40 of the firmware's own buffers */
    uint8_t de_debug;        /* the engine's debug switch */
    wal_tx_de_leak_rec leak;
    uint32_t gse_last[8]; /* the last TCL_GSE_STATUS_RING entry */
    uint32_t gse_time_us; /* time spent in the GSE status handler */
    uint32_t unexpected_last[8];
    wal_tx_de_counters cnt;
    wal_tx_de_pdev pdev[WAL_TX_DE_MAX_PDEVS];
};

/* The engine's state (never null). */
wal_tx_de_state *wal_tx_de_get(void);
/* Puts the state back to its start-up values (start-up and tests). */
void wal_tx_de_reset(void);
/* The per-pdev state of pdev id, null at or above WAL_TX_DE_MAX_PDEVS. */
wal_tx_de_pdev *wal_tx_de_pdev_get(uint32_t pdev_id);
/* The metadata layout in use: 1, or 2/21 after the host's version message. */
uint8_t wal_tx_de_peer_meta_data_version(void);

/* ---- interfaces --------------------------------------------------------------------- */

/* Signal 0 of "WLAN_TX_DE"; the argument is unused (the soc is global). */
uint32_t wal_tx_de_input_sig_handler(void *soc_ptr);
/* Processes ring 2: 0 when the ring was emptied (interrupt on again), 2
 * when work remains (interrupt left off). */
uint32_t wal_tx_de_tcl2fw_handler(void *soc);
/* Settles one frame; see the file's opening block. */
uint32_t ar_wal_tx_de_input(wal_vdev *vdev, const uint8_t *frame, const uint32_t *buf_addr, uint32_t msdu_len,
                            uint32_t host_tid, uint32_t flags, uint32_t sw_peer_id, uint32_t aux_id,
                            const uint32_t *entry, uint32_t extra_flag, uint32_t service_class);
/* Releases the entry's buffer (0x2000) unless the firmware owns it. */
uint32_t wal_tx_de_msdu_free(const uint32_t *entry);
/* Posts one 8-word release entry to ring 16: 0, or 8 when there is no
 * room (it never waits). */
uint32_t wal_tx_de_fw2wbm_release_ring_enq(uint32_t pdev_id, const uint32_t *buf_addr, uint32_t *release_entry);

/* ---- buffers the WBM hands back (ring 13) ---------------------------------------- */

/* A 32-byte ring-13 entry's fields. */
#define WAL_TX_DE_WBM_KIND(e) ((e)[WBM_REL_INFO_WORD] >> WBM_REL_KIND_SHIFT)
#define WAL_TX_DE_WBM_COOKIE(e) (((e)[WBM_REL_INFO_WORD] >> WBM_REL_COOKIE_SHIFT) & ((1u << WBM_REL_COOKIE_WIDTH) - 1u))
#define WAL_TX_DE_WBM_LINK(e) (((e)[WBM_REL_INFO_WORD] >> WBM_REL_LINK_SHIFT) & ((1u << WBM_REL_LINK_WIDTH) - 1u))
#define WAL_TX_DE_WBM_RBM(e) (((e)[WBM_REL_INFO_WORD] >> WBM_REL_RBM_SHIFT) & ((1u << WBM_REL_RBM_WIDTH) - 1u))
/* Buffer kinds (the cookie's bits 28-31). */
#define WAL_TX_DE_BUF_NONE 9u
#define WAL_TX_DE_BUF_PEER_TCL_DUMMY 6u
#define WAL_TX_DE_BUF_PEER_TQM_DUMMY 7u
#define WAL_TX_DE_BUF_VDEV_TCL_DUMMY 10u
#define WAL_TX_DE_BUF_VDEV_TQM_DUMMY 11u
#define WAL_TX_DE_BUF_POOL 13u
#define WAL_TX_DE_BUF_RXDMA_LEAK 14u
#define WAL_TX_DE_BUF_PROBE 15u

/* Signal 3 of "WLAN_TX_DE" (MAC interrupt 21), and the watchdog timer:
 * 0 when ring 13 is empty, 2 when work remains. */
uint32_t wal_tx_de_wbm2fw_handler(void *arg);
/* One ring-13 entry: 0 consumed, 8 no room in ring 16 (the entry stays),
 * 3 an unexpected value (consumed after an error trace). */
uint32_t wal_tx_de_wbm_complete_handler(const uint32_t *entry);
/* A host frame in a firmware descriptor (kinds 1, 4, 5, 8): 0, 3 or 8. */
uint32_t wal_tx_de_msdu_complete(const uint32_t *entry);
/* A descriptor frame that the transmit completion reports: status 0 sent,
 * 1 and 3 dropped; another status gives 3.  8 when ring 16 has no room
 * (the descriptor stays), else 0 and the descriptor is freed. */
uint32_t wal_tx_de_desc_complete(uint32_t pdev_id, uint32_t kind, uint32_t idx, uint32_t status);
/* Signal 9 of "WLAN_TX_DE" (MAC interrupt 36): the TCL's GSE status ring. */
uint32_t wal_tx_de_gse_status_handler(void *arg);
/* Signal 4 of "WLAN_TX_DE" (MAC interrupt 22): ring 14, whose entries are
 * never expected: one stops the image. */
uint32_t wal_tx_de_unexpected_ring_handler(void *arg);

/* Logs "WAL DBG TX DE DISCARD ERROR_CODE=%d" and counts the code. */
void wal_tx_de_discard_log(uint32_t pdev_id, uint32_t code);

/* Descriptor pool of kind 4 or 5: the index taken, or WAL_TX_DE_NO_DESC
 * when the pool is empty; wal_tx_de_desc_free gives one back. */
uint32_t wal_tx_de_desc_alloc(uint32_t pdev_id, uint32_t kind);
void wal_tx_de_desc_free(uint32_t pdev_id, uint32_t kind, uint32_t idx);

/* ---- the classification ------------------------------------------------------------ */

/* Verdicts. */
#define WAL_TX_DE_V_ENQ 0u
#define WAL_TX_DE_V_DISCARD 1u
#define WAL_TX_DE_V_EXCEPTION 2u
#define WAL_TX_DE_V_RELEASE 3u /* buffer released, code in reason */

/* What ar_wal_tx_de_input hands the classification and gets back. */
struct wal_tx_de_frame {
    wal_vdev *vdev;
    const uint8_t *frame; /* the frame copy */
    uint32_t copy_len;    /* bytes of the copy that hold frame bytes */
    const uint32_t *entry;
    uint32_t flags; /* input flags */
    uint32_t sw_peer_id;
    uint32_t extra_flag;
    uint32_t host_tid;
    /* results */
    uint32_t verdict;
    uint32_t reason;
    uint32_t tid;
    uint32_t qkind;
    uint32_t ethertype;
    uint32_t special;
    uint32_t eapol_code;
    wal_peer *peer;
    qcache_peer *qpeer;
};

/* The frame classification inside ar_wal_tx_de_input: fills fr and the
 * results of f. */
void tx_de_input_tx_classify(wal_tx_de_frame *f, fr_prm *fr);
/* The EAPOL-Key message code (1 M1 .. 4 M4, 5 G1, 6 G2) of an EAPOL
 * frame whose EAPOL header starts at hdr, with len bytes of it present;
 * 0 for a non-key frame or one too short to hold the fields read. */
uint32_t wal_tx_de_eapol_key_msg(const uint8_t *hdr, uint32_t len);
/* The completion of the M3 block: clears the data-allowed bit of the
 * peer's queue-cache entry and unblocks it. */
struct wal_tx_block_cb_data;
void wal_tx_de_eapol_block_done(const wal_tx_pause_rsp *rsp);
