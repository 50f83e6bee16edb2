/*
 * Latency and service-class configuration of the QoS scheduler: the
 * host's per-vdev latency rows (per TID and, for uplink, per AC) that new
 * TID queues of the vdev's peers take, the per-peer, per-TID latency
 * state (service interval, burst size, the latency-set flag, the latency
 * index; for the uplink TIDs 25 to 28 the minimum throughput, delay bound
 * and the peer's uplink-trigger AC mask), and the latency metric of the
 * master sort.
 *
 * The two commands (0x47001 vdev, 0x47002 peer) run on the WMI command
 * thread; "WLAN_SCHED0" reads the rows at registration and each pass.
 * Per-TID records come from a fixed pool of the pdev's QoS record, keyed
 * by peer and TID number, so a TID configured before its queue exists
 * keeps its configuration.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wmi_parsed_ent;
struct sched_pdev_ctxt;
struct sched_qos_tid;

#define SCHED_LAT_VDEVS 16u
#define SCHED_LAT_TIDS 8u
#define SCHED_LAT_ACS 4u
#define SCHED_LAT_IDX_ROWS 10u
#define SCHED_LAT_RECS 256u
/* A vdev row's service interval is kept within these bounds (ms). */
#define SCHED_LAT_SI_MIN 10u
#define SCHED_LAT_SI_MAX 100000u

struct sched_lat_row {
    uint32_t si;
    uint32_t burst;
};
struct sched_lat_vdev {
    sched_lat_row tid[SCHED_LAT_TIDS];
    uint8_t tid_ac[SCHED_LAT_TIDS];
    sched_lat_row ul[SCHED_LAT_ACS];
};

/* Flags of a per-TID record. */
#define SCHED_LAT_F_IN_USE (1u << 0)
#define SCHED_LAT_F_SET (1u << 1)  /* the latency-set flag */
#define SCHED_LAT_F_UL_A (1u << 2) /* the element's two uplink-state flags */
#define SCHED_LAT_F_UL_B (1u << 3)
/* The deterministic-trigger state of an uplink TID (cleared whenever the
 * host sets its uplink parameters). */
#define SCHED_LAT_F_DETER_MASK (7u << 4)
struct sched_lat_tid {
    uint16_t sw_peer_id;
    uint8_t tidno;
    volatile uint8_t flags;
    uint32_t si;
    uint8_t idx; /* 1-10, 0 none */
    uint8_t pad[3];
    uint32_t burst;
    uint16_t min_tput;
    uint16_t delay_bound;
    uint32_t tput_thresh; /* min_tput x 0.75 */
    uint32_t drained;     /* bytes drained since the last update */
    uint32_t upd_ms;
    /* The uplink minimum-throughput ratio's state: the last rate (kbps),
     * the service accumulated while late, and the SAWF state bits. */
    uint32_t ul_rate;
    uint32_t served_acc;
    volatile uint16_t sawf_state;
    uint16_t pad2;
};
/* SAWF state bits of a per-TID record: armed, served late. */
#define SCHED_LAT_SAWF_ARMED 0x080u
#define SCHED_LAT_SAWF_LATE 0x100u
#define SCHED_LAT_SAWF_MASK 0x180u
struct sched_lat_idx_row {
    uint32_t unused;
    uint32_t drain_avg;
    uint32_t packed; /* AID bits 0-11, sw_peer_id 12-23, TID 24-31 */
};
struct sched_lat_err {
    uint32_t invalid_tid;
    uint32_t invalid_vdev;
    uint32_t invalid_pdev;
    uint32_t no_peer;
    uint32_t no_dir;
    uint32_t no_rec;
    uint32_t ul_ignored;
    uint32_t no_tid; /* an uplink TID queue that could not be allocated */
};
struct sched_lat_pdev {
    sched_lat_vdev vdev[SCHED_LAT_VDEVS];
    uint8_t vdev_set[SCHED_LAT_VDEVS];
    sched_lat_idx_row idx[SCHED_LAT_IDX_ROWS];
    uint32_t idx_next;
    uint8_t ull_present; /* a TID with a service interval of at most 10 */
    uint8_t pad[3];
    uint8_t ul_mask[1088];   /* per sw_peer_id: the ACs with uplink triggering */
    uint32_t deter_si[1088]; /* per sw_peer_id: the deterministic trigger's interval, 0 none */
    sched_lat_tid rec[SCHED_LAT_RECS];
    sched_lat_err err;
    uint32_t ul_late;     /* armed uplink TIDs found below their minimum throughput */
    float ul_ratio_floor; /* ratios below it count as 0 (0 by default) */
};

void sched_latency_wmi_register(void);
const struct wmi_dispatch_tbl *sched_latency_wmi_tbl_get(void);
void sched_latency_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The latency record of a peer's TID, or null; with make a free one is
 * taken when there is none (null when the pool is exhausted). */
sched_lat_tid *sched_lat_tid_rec(sched_pdev_ctxt *ctx, uint32_t sw_peer_id, uint32_t tidno, bool make);
/* A new TID queue of a peer of vdev_id takes the vdev's row: TIDs 25 to
 * 28 the row of their AC, others the row of their TID number. */
void sched_algo_tid_latency_params_set(sched_pdev_ctxt *ctx, uint32_t vdev_id, uint32_t sw_peer_id, uint32_t tidno);
/* The latency metric of a registered TID (0 without configuration). */
float sched_algo_tid_latency_metric(sched_pdev_ctxt *ctx, const sched_qos_tid *qt, uint64_t now_us);
/* The minimum-throughput ratio of a registered uplink TID: its rate is
 * queued bytes x 8000 / µs since win_start_us (kbps); below the TID's
 * minimum throughput the ratio is minimum / rate, else 0.  The rate is
 * kept in the TID's record; an armed TID found below its minimum
 * accumulates its service interval and is marked late. */
float sched_algo_ul_min_tput_ratio(sched_pdev_ctxt *ctx, const sched_qos_tid *qt, uint32_t queued,
                                   uint64_t win_start_us, uint64_t now_us);
