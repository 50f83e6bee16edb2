/*
 * UMAC recovery: the reset of the shared upper MAC (TCL, TQM, WBM, REO and
 * their rings) in lock-step with the host, through a 12-byte record in
 * host memory that the firmware reads and writes by DMA and the spare
 * SMP2P interrupt that tells the host to look at it.
 *
 * Who drives it: the host's HTT set-up (type 33) and start (type 34) on
 * "WLAN_HIF"; firmware requests (wal_umac_recovery_msg_handler) from any
 * thread; thread messages 175, 181 and 182 on "WLAN RT0", where the
 * pre-reset, the handshakes, the reset steps and the post-reset phases
 * run one after the other.
 *
 * What must never fail: the set-up, the start and the shared record are
 * host input.  A malformed or untimely message is refused, logged and
 * counted; a record with a wrong magic or a handshake bit already set, or
 * one that cannot be copied, is a failed handshake (counted, logged, the
 * sequence goes on) unless the crash option is set.
 *
 * Locking: the context's mutex guards the request counters and the
 * in-progress check; the in-progress counters change atomically; the rest
 * is written on "WLAN RT0" only (the set-up on "WLAN_HIF" before any
 * recovery can run).
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct wal_pdev;

#define UMAC_RECOVERY_SETUP_LEN 20u
#define UMAC_RECOVERY_START_LEN 2u
#define UMAC_RECOVERY_SHMEM_SIZE 12u
#define UMAC_RECOVERY_SHMEM_MAGIC_NUM 0xDEADBEEFu

/* Message bits of the shared record. */
#define UMAC_RECOVERY_MSG_DO_PRE_RESET 0x1u
#define UMAC_RECOVERY_MSG_DO_POST_RESET_START 0x2u
#define UMAC_RECOVERY_MSG_DO_POST_RESET_COMPLETE 0x4u
#define UMAC_RECOVERY_MSG_REQ 0x8u
#define UMAC_RECOVERY_MSG_MLO_REQ 0x10u
#define UMAC_RECOVERY_MSG_HANDSHAKE 0x7u

/* Reasons handed to the pre-reset. */
#define UMAC_RECOVERY_REASON_DBG_HANG 4u
#define UMAC_RECOVERY_REASON_HOST 5u

/* Thread messages on "WLAN RT0". */
#define UMAC_RECOVERY_MSG_PRE_RESET_ID 175u
#define UMAC_RECOVERY_MSG_REQ_HOST_ID 181u
#define UMAC_RECOVERY_MSG_REQ_HOST_MLO_ID 182u

/* State bits 0-3. */
#define UMAC_RECOVERY_STATE_SETUP_RCVD 1u
#define UMAC_RECOVERY_STATE_READY 2u
#define UMAC_RECOVERY_STATE_PRE_RESET 3u
#define UMAC_RECOVERY_STATE_PRE_RESET_WAIT 4u
#define UMAC_RECOVERY_STATE_PRE_RESET_ACK 5u
#define UMAC_RECOVERY_STATE_PRE_RESET_DONE 6u
#define UMAC_RECOVERY_STATE_POST_START_WAIT 7u
#define UMAC_RECOVERY_STATE_POST_START_ACK 8u
#define UMAC_RECOVERY_STATE_POST_DONE_WAIT 9u
#define UMAC_RECOVERY_STATE_POST_DONE_ACK 10u
/* Other state bits. */
#define UMAC_RECOVERY_ST_INITIATOR (1u << 10)
#define UMAC_RECOVERY_ST_NOT_MLO3 (1u << 11)
#define UMAC_RECOVERY_ST_MLO3 (1u << 12)
#define UMAC_RECOVERY_ST_REQ (1u << 13)

/* g_whal_umac_reset.opt bits the recovery reads. */
#define UMAC_RECOVERY_OPT_ALL_FOOTPRINTS (1u << 4)
#define UMAC_RECOVERY_OPT_TQM_WAIT (1u << 5)
#define UMAC_RECOVERY_OPT_CRASH_ON_HANDSHAKE (1u << 6)
#define UMAC_RECOVERY_OPT_IGNORE_MLO3 (1u << 8)
#define UMAC_RECOVERY_OPT_LOG_FOOTPRINTS (1u << 9)
#define UMAC_RECOVERY_OPT_LIMIT_TRACE (1u << 10)

/* The shared record's copy: (destination, source, length, flags) -> 0,
 * or non-zero with nothing copied.  The HIF's DMA copy (mode 2) by
 * default; tests put a host of their own behind it. */
typedef int (*umac_recovery_copy_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags);
extern umac_recovery_copy_fn g_umac_recovery_copy;
#define UMAC_RECOVERY_DMA_MODE 2u

/* How the host hears of a change of the shared record: the spare SMP2P
 * interrupt (its number) by default; an image whose host sits behind PCIe
 * raises its host interrupt of that number instead. */
typedef void (*umac_recovery_host_int_fn)(uint32_t spare_int);
extern umac_recovery_host_int_fn g_umac_recovery_host_int;

#define UMAC_RECOVERY_STEPS 30u
#define UMAC_RECOVERY_FOOTPRINTS 30u

/* One footprint: {start ms, end ms, duration ms, value 1, step, TQM
 * reference timestamp}. */
struct umac_recovery_footprint {
    uint32_t start_ms;
    uint32_t end_ms;
    uint32_t delta_ms;
    uint32_t val1;
    uint32_t step;
    uint32_t tqm_ref_ts;
};
static_assert(sizeof(umac_recovery_footprint) == 24, "a footprint is 24 bytes");

/* One handshake's timing (13 words). */
struct umac_recovery_hs_rec {
    uint32_t start_ms;
    uint32_t post_ms;
    uint32_t last_dl_ms;
    uint32_t total_dl_ms;
    uint32_t last_ul_ms;
    uint32_t total_ul_ms;
    uint32_t last_int_ms;
    uint32_t total_int_ms;
    uint32_t posted_at_ms;
    uint32_t handshake_ms;
    uint32_t poll_dl_ms;
    uint32_t poll_check_ms;
    uint32_t polls;
};
static_assert(sizeof(umac_recovery_hs_rec) == 52, "a handshake record is 13 words");

struct umac_recovery_ctx {
    uint32_t htt_setup_completed;    /* 1 once a valid set-up was accepted */
    uint32_t umac_recovery_state;    /* bits 0-3 state, 4-9 last step, 10-13 flags */
    uint8_t umac_recovery_setup_msg[UMAC_RECOVERY_SETUP_LEN];
    uint32_t shmem_addr[2];          /* bus address of the host's shared record */
    uint32_t setup_rejected;
    uint32_t start_rejected;
    uint32_t start_cnt;
    uint32_t start_ms;               /* time of the last accepted start */
    uint32_t pending_reason;         /* the reason of the last start */
    /* the recovery */
    uint32_t umac_recovery_done_bits;
    uint32_t post_reset_start_flag; /* 0xFF while DO_POST_RESET_START runs */
    uint8_t *shmem_local;           /* 12-byte local copy of the shared record */
    kora_mutex_t mutex;
    uint32_t mutex_ready;
    uint32_t req_cnt;      /* firmware requests taken */
    uint32_t req_busy;     /* ... refused while a recovery ran */
    uint32_t req_no_setup; /* ... refused before the set-up */
    uint32_t req_ms;
    uint32_t start_pre_reset_cnt;
    uint32_t pre_reset_inprog;  /* atomic */
    uint32_t inprog2;           /* atomic */
    uint32_t recoveries_inprog; /* under the mutex */
    uint32_t reason5_cnt, reason6_cnt, reason_above6_cnt, reason_other_cnt;
    uint32_t nfootprints;
    umac_recovery_footprint footprints[UMAC_RECOVERY_FOOTPRINTS];
    umac_recovery_hs_rec hs[3];
    uint32_t hs_acked;      /* handshakes the host acknowledged */
    uint32_t hs_timeouts;   /* ... that ran out of time */
    uint32_t hs_bad_record; /* ... that met a bad record (magic, word, copy) */
    uint32_t posts;         /* request bits posted */
    uint32_t completed;
    uint32_t last_delta_ms;
    uint32_t max_delta_ms;
    uint32_t global_resets;
    uint32_t tqm_wait_sent; /* option bit 5: TQM commands sent before the post-reset complete */
    uint32_t tqm_wait_done; /* ... whose completion ran it */
};
umac_recovery_ctx *umac_recovery_ctx_get(void);

/* The recovery's statistics, reported as they stand by the HTT statistics
 * type 55 and cleared by its reset. */
struct umac_recovery_stats {
    uint32_t completed;
    uint32_t start_pre_reset_req;
    uint32_t trigger_cnt;
    uint32_t pre_reset_run;
    uint32_t soft_reset_cnt;
    uint32_t completed2;
    uint32_t last_trigger_req_ms;
    uint32_t last_start_ms;
    uint32_t recovery_start_ms;
    uint32_t reset_steps_start_ms;
    uint32_t reset_steps_end_ms;
    uint32_t post_reset_start_ms;
    uint32_t complete_ms;
    uint32_t last_delta_ms;
    uint32_t max_delta_ms;
    uint32_t reason_other_cnt;
    uint32_t reason5_cnt;
    uint32_t reason_above6_cnt;
    uint32_t further_ms;
    uint32_t last_fw_req_ms;
    uint32_t handshake_ms[3];
};
static_assert(sizeof(umac_recovery_stats) == 92, "the 92-byte statistics part of the recovery record");
umac_recovery_stats *umac_recovery_stats_get(void);

/* HTT H2T handlers of types 33 and 34 ("WLAN_HIF"). */
void htt_tgt_umac_recovery_setup(uint8_t *msg, uint32_t len);
void htt_tgt_umac_recovery_soc_start_pre_reset(uint8_t *msg, uint32_t len);

/* A firmware request for a recovery (any thread): reason 5 asks for a
 * multi-link recovery (message 182), others for a recovery (181). */
void wal_umac_recovery_msg_handler(uint32_t reason);
/* From the start message: waits, bounded, for a running recovery to end
 * and sends message 175 to "WLAN RT0". */
void wal_umac_recovery_start_pre_reset(uint32_t reason);

/* "WLAN RT0" message handlers (p1: the reason). */
void wal_umac_recovery_pre_reset_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_umac_recovery_request_host_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_umac_recovery_request_host_mlo_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

void wal_umac_recovery_pre_reset(uint32_t reason);
void wal_umac_recovery_request_host(uint32_t reason);
void wal_umac_recovery_request_host_mlo(void);
/* Appends one footprint of step (started at start_ms) to the recovery's
 * ring; the ring keeps the first 30 of a recovery. */
void umac_recovery_footprint_record(uint32_t step, uint32_t start_ms);
/* Steps 10 to 14, run inside the global reset. */
void wal_umac_recovery_reset_steps(void);
void wal_umac_recovery_post_reset_start(wal_pdev *pdev);
void wal_umac_recovery_post_reset_complete(wal_pdev *pdev);

/* A recovery step asked for by the firmware itself (a UMAC panic handler):
 * the statistics keep the request's time, and the step goes to
 * umac_recovery_step_run. */
void umac_recovery_step_request(uint32_t step);
/* The run of a step the firmware asked for.  This image runs no step's
 * reset sequence on its own request: its entry
 * (wal/device/umac_recovery_step_call.cpp) takes the step and does
 * nothing more. */
void umac_recovery_step_run(uint32_t step);
