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
