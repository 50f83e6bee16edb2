/*
 * UMAC recovery, host side of the handshake: the HTT set-up (type 33) and
 * start pre-reset (type 34) messages.
 *
 * The two handlers run on "WLAN_HIF" with (message, length).  They record
 * what the host asked for and hand a start on as a pending reason; the
 * recovery sequence itself (pre-reset on "WLAN RT0", the reset steps and
 * the post-reset handshakes) is not run.
 */
#pragma once

#include <cstdint>

#define UMAC_RECOVERY_SETUP_LEN 20u
#define UMAC_RECOVERY_START_LEN 2u
#define UMAC_RECOVERY_SHMEM_SIZE 12u

/* Reasons handed to the pre-reset. */
#define UMAC_RECOVERY_REASON_DBG_HANG 4u
#define UMAC_RECOVERY_REASON_HOST 5u

/* State bits 0-3. */
#define UMAC_RECOVERY_STATE_SETUP_RCVD 1u
#define UMAC_RECOVERY_STATE_READY 2u

struct umac_recovery_ctx {
    uint32_t htt_setup_completed;    /* 1 once a valid set-up was accepted */
    uint32_t umac_recovery_state;    /* bits 0-3 state; bit 10 initiator, bit 11 debug hang */
    uint8_t umac_recovery_setup_msg[UMAC_RECOVERY_SETUP_LEN];
    uint32_t shmem_addr[2];          /* bus address of the host's shared record */
    uint32_t setup_rejected;
    uint32_t start_rejected;
    uint32_t start_cnt;
    uint32_t start_ms;               /* time of the last accepted start */
    uint32_t pending_reason;         /* 0 none; else the reason of the last start */
};
umac_recovery_ctx *umac_recovery_ctx_get(void);
void umac_recovery_reset(void);

/* The recovery's statistics, reported as they stand by the HTT statistics
 * type 55 and cleared by its reset.  The host-side handlers count the
 * start-pre-reset requests and the firmware's own requests; the words of
 * the recovery sequence (sequences run, resets, step times, durations,
 * per-reason counts, handshake durations) are written by that sequence,
 * which this image does not run, and stay 0. */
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

void htt_tgt_umac_recovery_setup(uint8_t *msg, uint32_t len);
void htt_tgt_umac_recovery_soc_start_pre_reset(uint8_t *msg, uint32_t len);

/* A recovery step asked for by the firmware itself (a UMAC panic handler).
 * The request is recorded with its time; the step's reset sequence is not
 * run. */
struct umac_recovery_step_rec {
    uint32_t count;
    uint32_t last_step;
    uint32_t last_ms;
};
void umac_recovery_step_request(uint32_t step);
const umac_recovery_step_rec *umac_recovery_step_rec_get(void);
void umac_recovery_step_rec_reset(void);
