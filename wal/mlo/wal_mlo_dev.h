/*
 * Multi-link device services of the soc and pdev attach: the multi-link
 * soc init that decides the soc's multi-link flags, the soc's multi-link
 * queue table, a pdev's link registration and the soc's multi-link set-up.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_mlo.h"

struct wal_soc;
struct wal_pdev;

/* The soc multi-link queue table: a 20-byte header, the entries (24
 * bytes each, their owner field 0xFFFF while free) and a doubly linked
 * free list of 16-bit (previous, next) index pairs, one per entry, ending
 * in 0xFFFF both ways. */
#define WAL_ML_QUEUE_END 0xFFFFu
#define WAL_ML_QUEUE_MAX_ENTRIES 4096u
struct wal_ml_queue_ent {
    uint16_t owner; /* WAL_ML_QUEUE_END: free */
    uint16_t flags;
    uint32_t words[5];
};
static_assert(sizeof(wal_ml_queue_ent) == 24, "a queue table entry is 24 bytes");
struct wal_ml_queue_table {
    uint16_t entries;
    uint16_t list_len;
    uint8_t opt;
    uint8_t pad;
    uint16_t free_head; /* WAL_ML_QUEUE_END: none */
    wal_ml_queue_ent *ents;
    uint16_t *links; /* entries x (previous, next) */
    uint32_t free_count;
};
static_assert(sizeof(void *) != 4 || sizeof(wal_ml_queue_table) == 20, "the queue table header is 20 bytes");

/* Decides soc->mlo_flags from the platform's multi-link configuration;
 * logs "MLO : wal_mlo_soc_init return. MLO not supported!!" without a
 * multi-link group. */
void wal_mlo_soc_init(wal_soc *soc);
/* Builds the soc multi-link queue table into *out (soc arena): every
 * entry free and on the free list in index order.  Counts from the host
 * above WAL_ML_QUEUE_MAX_ENTRIES (or 0) give a table without entries. */
void wal_mlo_queue_table_alloc(wal_ml_queue_table **out, uint32_t entries, uint32_t list_len, uint8_t opt);
/* Registers the other present links with the MAC's multi-link block. */
void wal_mlo_pdev_link_setup(wal_pdev *pdev);
/* The soc's multi-link set-up after the pdev exists: runs only when the
 * soc supports multi-link and has a local role; logs and returns
 * otherwise. */
void wal_mlo_soc_setup(wal_soc *soc, wal_pdev *pdev);
/* The hardware multi-link recovery: sets the flag the WSI freeze and
 * unfreeze read and enables the WSI interrupts, so that a partner's loss
 * (s1 bit 1) reaches this chip's fast recovery.  The soc set-up enables it
 * once the chip takes part in the group's shared region. */
void wal_hwmlo_recovery_enable(void);
/* The interrupt id of the WSI interrupt. */
#define WAL_MLO_WSI_INTR_ID 67u
/* Period word written into each found chip's area (microseconds). */
#define WAL_MLO_AREA_PERIOD_US 1000000u
/* Link descriptor kind word of this chip. */
#define WAL_MLO_LINK_DESC_KIND 0x2000Cu

/* ---- the device area of the multi-link shared region --------------------------------- */

/* A link's time-sync record (one per hardware link, written by the image
 * that serves the link). */
#define WAL_MLO_TS_CAPABLE (1u << 9)
#define WAL_MLO_TS_MASTER (1u << 11)
#define WAL_MLO_TS_INVALID (1u << 13)
#define WAL_MLO_TS_MASTER_MASK (WAL_MLO_TS_CAPABLE | WAL_MLO_TS_MASTER)
struct wal_mlo_ts_rec {
    uint32_t flags;
    uint32_t period_us;
    uint32_t intr_count;
    int16_t avg_drift;
    uint8_t hold;
    uint8_t pad;
};
static_assert(sizeof(wal_mlo_ts_rec) == 16, "a link's time-sync record is 16 bytes");

/* Chip states in the shared table: the state in bits 0-7 of the chip's
 * word, the recovery state it had in bits 8-15. */
#define WAL_MLO_CHIP_RUNNING 0u
#define WAL_MLO_CHIP_CRASHED 1u
#define WAL_MLO_CHIP_GOING_DOWN 2u
#define WAL_MLO_GROUP_CHIPS 4u
#define WAL_MLO_HW_LINKS 6u
#define WAL_MLO_LINK_NONE 6u
/* The device area: the master-elected word, each chip's state word, each
 * link's time-sync record and each valid link's multi-link time slot. */
struct wal_mlo_dev_area {
    uint32_t master_elected;
    uint32_t chip_state[WAL_MLO_GROUP_CHIPS];
    uint32_t pad[3];
    wal_mlo_ts_rec link_ts[WAL_MLO_HW_LINKS];
    uint64_t link_time[WAL_MLO_HW_LINKS];
};
static_assert(sizeof(wal_mlo_dev_area) == 176, "the device area is 176 bytes");
#define WAL_MLO_DEV_AREA_OFF 0x3000u
/* The device area (null without a mapped region). */
wal_mlo_dev_area *wal_mlo_dev_area_get(void);
/* A chip's state (bits 0-7 of its word); running for a chip out of range
 * or without the region. */
uint32_t wal_mlo_chip_state_get(uint32_t chip);

/* ---- multi-link device services -------------------------------------------------------- */

/* 1 when a partner chip's state is not running. */
uint32_t wal_mlo_partner_chip_down(void);
/* Refreshes the crashed-chip bitmap (per partner: state 1 sets its bit,
 * state 0 clears it while no recovery runs) for caller (0-3) and returns
 * its population. */
uint32_t wal_mlo_crashed_chip_count(uint32_t caller);
/* Starts the multi-link recovery once: the links of the multi-link peers
 * on the crashed chips are marked lost and their connections blocked. */
void wal_mlo_recovery(void);
uint32_t wal_mlo_recovery_count(void);
/* Ends the recovery; returns the crashed-chip count. */
uint32_t wal_mlo_recovery_done(void);
/* This chip's crash and going-down marks for the partners. */
void wal_mlo_crash_reason_set(void);
void wal_mlo_chip_going_down(void);
/* The time-sync-master election and the partner-crash handling. */
void wal_mlo_tsm_check(void);
void wal_dev_mlo_handle_partner_chip_crash(uint32_t chip);
void wal_mlo_make_new_time_sync_master(uint32_t hw_link);
void wal_mlo_mark_as_invalid_time_sync_master(void);
/* Relay and timer-offset timers, their bodies, and a partner's record. */
void wal_mlo_ts_timers_start(wal_pdev *pdev);
void periodic_wal_mlo_fw_time_sync_relay(wal_pdev *pdev);
void wal_mlo_timer_offset_send(wal_pdev *pdev);
void wal_mlo_timer_offset_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_link_halt(wal_pdev *pdev, uint32_t halted);
void wal_mlo_partner_time_sync(cmnos_timer *timer, uint32_t arg);
/* The WSI ring set-up of the multi-link start. */
void wal_mlo_wsi_ring_setup(void);
/* Message types of the multi-link device. */
#define WAL_MLO_PING_REQ_TYPE 11u
#define WAL_MLO_PING_RESP_TYPE 12u
#define WAL_MLO_TIMER_OFFSET_TYPE 47u
#define WAL_MLO_TIME_REC_BYTES 40u
/* Thread messages: the ping start and stop on "WLAN_SCHED0", the
 * time-sync statistics to the host interface. */
#define WAL_MLO_PING_START_MSG_ID 157u
#define WAL_MLO_PING_STOP_MSG_ID 158u
#define WAL_MLO_TS_STATS_MSG_ID 149u
#define WAL_MLO_TS_STATS_BYTES 32u
/* The WSI ping (wal_mlo_wsi_ping.cpp): its period (ms) and the unanswered
 * requests that make a link losing, when the state gives none. */
#define WAL_MLO_PING_PERIOD_MS_DEFAULT 50u
#define WAL_MLO_PING_LOSS_DEFAULT 7u
#define WAL_MLO_PING_DBG_LOSS_LOG (1u << 6)
void wal_mlo_wsi_ping_post(wal_pdev *pdev);
void wal_mlo_wsi_ping_start(wal_pdev *pdev);
void wal_mlo_wsi_ping_stop(wal_pdev *pdev);
void wal_mlo_wsi_ping_start_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_mlo_wsi_ping_stop_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_mlo_wsi_ping_timer(cmnos_timer *timer, uint32_t arg);
void wal_mlo_wsi_ping_req_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_mlo_wsi_ping_resp_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);

/* The per-pdev multi-link record: time sync, then the WSI ping. */
#define WAL_MLO_DRIFT_SAMPLES 10u
struct wal_mlo_pdev_rec {
    uint64_t last_master_ts;
    uint16_t last_ext;
    uint32_t comp_period;
    uint64_t local_ts;
    uint64_t local_ref;
    int16_t dir, step;
    int16_t samples[WAL_MLO_DRIFT_SAMPLES];
    uint8_t idx;
    uint8_t rejects;
    int16_t avg;
    uint32_t ping_sent[WAL_MLO_HW_LINKS];
    uint32_t ping_recv[WAL_MLO_HW_LINKS];
    uint32_t ping_seq_echo[WAL_MLO_HW_LINKS];
    uint8_t conn_good, conn_bad;
    cmnos_timer relay_timer, offset_timer, partner_ts_timer, ping_timer;
};
wal_mlo_pdev_rec *wal_mlo_pdev_rec_get(const wal_pdev *pdev);
/* Whether a timer of the device is on its thread's list (a timer never set
 * up, run or disarmed is not). */
inline bool timer_listed(const cmnos_timer *t) { return t->handler != nullptr && t->next != CMNOS_TIMER_NOT_LISTED; }
/* The soc-wide ping debug record. */
#define WAL_MLO_PING_LOSS_RING 10u
struct wal_mlo_ping_dbg {
    uint8_t opt;
    uint32_t last_losing, last_pinged;
    uint64_t timer_us, last_msg_us, pending_sigs;
    uint32_t loss_count;
    uint32_t loss_ms[WAL_MLO_PING_LOSS_RING];
};
/* The device's soc-wide state. */
struct wal_mlo_dev_state {
    uint8_t time_rec[WAL_MLO_GROUP_CHIPS][WAL_MLO_TIME_REC_BYTES];
    uint32_t participation;
    uint32_t recovery_active, host_ind_enabled, host_ind_sent;
    uint32_t host_ind_flags;
    uint32_t pdev_recovery_flags[4];
    uint64_t crash_count_us[4];
    uint32_t crash_count_bmap[4];
    uint64_t recovery_start_us;
    uint32_t crash_time_ms, crash_bmap, crash_recovery_state;
    uint32_t wsi_configured;
    uint32_t ping_period_ms, loss_threshold;
    uint8_t dbg_opt; /* bit 5: the multi-link ring strobe of the TSM pass */
    wal_mlo_ping_dbg ping;
    /* Partner messages dropped for a link or chip out of range, a record
     * too short, per type (11, 12, 47). */
    uint32_t bad_msgs[3];
    /* Ping requests not answered: from a crashed chip, and while the MAC
     * layer's global state word is set. */
    uint32_t ping_req_crash_drops[WAL_MLO_GROUP_CHIPS];
    uint32_t ping_req_state_drops;
    uint32_t platform_crashes; /* partner crashes handed to the platform */
    uint32_t offset_sends, offset_rx;
    uint32_t area_down; /* partner chips the shared table last showed down */
    /* The group topology of this chip, copied by the soc init from its
     * row of the platform's chip table: the partner chips in the row's
     * order, each with its 6-byte record (chip id, valid, two link ids,
     * two link flags). */
    uint8_t topo_count;
    platform_mlo_partner_slot topo[PLAT_MLO_MAX_PARTNERS];
};
wal_mlo_dev_state *wal_mlo_dev_state_get(void);
/* Hardware link n's chip (0xFF none) and its position among the group's
 * valid links. */
uint32_t wal_mlo_link_slot(uint32_t hw_link);

/* The steps of the host's multi-link set-up (before the partner messages
 * are taken), of its ready and of its standby teardown.  Today they count
 * what they are asked for; the time-sync timers and the inter-chip ping
 * they start are the multi-link device's. */
void wal_mlo_setup(wal_pdev *pdev);
void wal_mlo_ready(wal_pdev *pdev);
void wal_mlo_standby(void);
struct wal_mlo_host_steps {
    uint32_t setups, readies, standbys;
    wal_pdev *last_setup_pdev;
    wal_pdev *last_ready_pdev;
};
const wal_mlo_host_steps *wal_mlo_host_steps_get(void);

/* The time-sync interrupt handler (pdev interrupt bit 16). */
void wal_mlo_handle_mlo_ts_sync_int(wal_pdev *pdev);
/* Inter-chip doorbell context of a pdev. */
struct wal_mlo_doorbell_ctx {
    wal_pdev *pdev;
    void *ring;              /* MAC 0 only */
};
#define WAL_MLO_TS_SYNC_INTR_BIT 16u
/* The completion thread's doorbell signal. */
#define WAL_MLO_DOORBELL_SIG 2u
