/*
 * The WAL transmit path as the WLAN threads call it.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

/* The transmit interrupt handler; returns a thread-loop result code. */
uint32_t isr_hdlr(void *arg);
/* Transmit completion processing; non-zero while work is left. */
uint32_t tx_send_completion_dsr_hdlr(void *arg);
/* The TQM layer's transmit-abort step. */
int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out);

/* The service-class address-search indication of a peer event (kind 4);
 * the record is the peer-event record posted to "WLAN_HIF". */
void sawf_htt_send_ast_ind(const uint8_t *record);
/* How many address-search indications were asked for. */
uint32_t sawf_htt_ast_ind_count(void);

/* ---- start-up ------------------------------------------------------------------ */

/* The local-frame record: pools and descriptors of the frames the firmware
 * builds itself. */
struct wal_local_frames {
    uint32_t pools;          /* pools created */
    uint32_t descs;          /* descriptors created */
};
/* Creates the record once (soc arena); a later call keeps the first. */
void wal_local_frames_init(void);
/* Null before wal_local_frames_init. */
wal_local_frames *wal_local_frames_get(void);

/* The management buffer context: one per image, sized by the MACs. */
struct wlan_buf_ctx {
    uint32_t num_macs;
};
/* Creates the context once for num_macs MACs (soc arena). */
void wlan_buf_init(uint32_t num_macs);
/* Null before wlan_buf_init. */
wlan_buf_ctx *wlan_buf_ctx_get(void);

/* ---- service classes --------------------------------------------------------------- */

#define WAL_SAWF_SVC_CLASS_RECS 255u

/* One service class of the soc-wide table, indexed by class id (40 bytes). */
struct wal_sawf_svc_class {
    uint8_t configured;
    uint8_t pad0[3];
    uint32_t min_thruput_kbps;
    uint32_t max_thruput_kbps;
    uint32_t burst_size_bytes;
    uint32_t msdu_loss_rate_ppm;
    uint16_t svc_interval_ms;
    uint16_t delay_bound_ms;
    uint16_t time_to_live_ms;
    uint16_t priority;
    uint16_t tid;
    uint16_t svc_class_id;
    uint16_t codel;               /* bits 0-1 enabled, bits 2-15 latency target ms */
    uint16_t codel_interval_ms;
    uint8_t disabled_sched_modes; /* low 4 bits */
    uint8_t pad1[3];
};
static_assert(sizeof(wal_sawf_svc_class) == 40, "service-class record is 40 bytes");

typedef bool (*wal_sawf_svc_class_id_valid_fn)(uint32_t id);

/* The transmit path's service-class context: the table and the check that
 * the configuration layer installs for ids the host may name. */
struct wal_sawf_ctx {
    wal_sawf_svc_class *svc_class;      /* WAL_SAWF_SVC_CLASS_RECS records */
    kora_mutex_t lock;
    wal_sawf_svc_class_id_valid_fn id_valid;  /* null until installed */
};
/* Creates the table once per image: records 1 to 254 carry their id. */
void wal_htt_stats_init(void);
/* The context (its table null before wal_htt_stats_init). */
wal_sawf_ctx *wal_sawf_ctx_get(void);

/* ---- soc and pdev attach ------------------------------------------------------ */

struct wal_soc;
struct wal_pdev;

/* One-time init of the service-class table. */
void wal_tx_svc_class_table_init(void);
/* Transmit-path soc init with a 16-bit configuration field. */
void wal_tx_soc_init(wal_soc *soc, uint16_t cfg);
/* The seven per-soc inits of the interrupt set-up (transmit part). */
void wal_tx_soc_intr_init(wal_soc *soc);
/* The transmit path's soc context. */
void *wal_tx_soc_ctx_create(wal_soc *soc);
/* Soc inits that need the peer count. */
void wal_tx_soc_peer_init(wal_soc *soc, uint32_t max_peers, uint8_t cfg_byte);
/* The per-MAC transmit context of a pdev. */
void *wal_tx_pdev_attach(wal_pdev *pdev, uint32_t cfg_word);

/* Stops the pdev's transmission for a requester module; non-zero when
 * stopped. */
uint32_t wal_tx_abort(wal_pdev *pdev, uint32_t module);
/* Lets the pdev transmit again for a requester module; 0 when resumed. */
uint32_t wal_tx_resume(wal_pdev *pdev, uint32_t module);

/* ---- pdev attach: the per-MAC transmit context ------------------------------------ */

/* Limits of the transmit context, written by the pdev attach. */
struct wal_tx_ctx_limits {
    uint16_t max_a;          /* 32 */
    uint16_t max_b;          /* 8 */
    uint32_t vdev_tids;      /* num_tids less max_peers */
    uint32_t peer_tids;      /* the rest of num_tids */
    uint16_t four;           /* 4 */
    uint16_t zero[3];
    uint16_t cfg_h[4];       /* four configuration halfwords */
    uint16_t marker[2];      /* 0xFFFF each */
};

/* One slot of the PDG notification table. */
#define WAL_TX_PDG_SLOTS 8u
#define WAL_TX_PDG_SLOT_FREE 0xFFu
struct wal_tx_pdg_slot {
    uint8_t value;           /* WAL_TX_PDG_SLOT_FREE: free */
    uint8_t refcnt;
    uint8_t flags;           /* bit 0: in use */
    uint8_t pad;
    uint16_t rsv;
    uint16_t last;
};

/* The per-MAC transmit context wal_tx_pdev_attach returns. */
struct wal_tx_pdev_ctx {
    wal_tx_ctx_limits lim;
    wal_tx_pdg_slot pdg[WAL_TX_PDG_SLOTS];
};

/* Per-queue init (queues 0 to 5), statistics init, the pdev hook, the
 * pdev init and the pdev finish of the attach, in that order. */
void wal_tx_queue_init(wal_pdev *pdev, uint32_t queue);
void wal_tx_stats_init(wal_pdev *pdev);
void wal_tx_pdev_hook(wal_pdev *pdev);
void wal_tx_pdev_init(wal_pdev *pdev);
void wal_tx_pdev_finish(wal_pdev *pdev);
/* What the attach asked of the transmit path so far (tests, dumps). */
struct wal_tx_pdev_rec {
    uint32_t queue_mask;     /* bit q: queue q initialised */
    uint32_t stats;
    uint32_t hook;
    uint32_t init;
    uint32_t finish;
};
const wal_tx_pdev_rec *wal_tx_pdev_rec_get(void);
void wal_tx_pdev_rec_reset(void);
