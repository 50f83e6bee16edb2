/*
 * The device reset funnel: every recovery of a MAC asks for a reset of one
 * pdev, or of the whole soc, by mode (what kind of reset, a bit index into
 * the pending masks) and reason (a code for diagnosis and the hardware
 * reset).  Requests come from any thread; the reset runs later on the
 * pdev's owning thread (message 32) or on "WLAN RT0" (message 150).
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Status codes of the request side. */
#define WAL_DEV_RESET_OK 0u
#define WAL_DEV_RESET_NO_RESOURCE 2u /* the owning thread could not be told */
#define WAL_DEV_RESET_BAD_MODE 3u    /* mode outside 0-31 */
#define WAL_DEV_RESET_DISABLED 4u    /* reset_dis is set */
#define WAL_DEV_RESET_PENDING 5u     /* a reset of this mode is pending */

/* Messages {mode, 0, object, reason}. */
#define WAL_DEV_RESET_MSG_ID 32u
#define WAL_DEV_GLOBAL_RESET_MSG_ID 150u
#define WAL_DEV_GLOBAL_RESET_THREAD 1u /* "WLAN RT0" */

/* Modes and reasons with rules of their own. */
#define WAL_DEV_RESET_MODE_MAX 31u
#define WAL_DEV_RESET_MODE_TABLE_MAX 20u
#define WAL_DEV_RESET_MODE_BARE 10u    /* a bare message to the owning thread */
#define WAL_DEV_RESET_MODE_ESCALATE 7u /* transmit PCU pulse, else a mode-2 reset */
#define WAL_DEV_RESET_MODE_ESCALATED 2u
#define WAL_DEV_RESET_MODE_DMAC_ONLY 18u
#define WAL_DEV_RESET_MODE_RX_RINGS 13u /* completion resets the receive rings */
#define WAL_DEV_RESET_REASON_GLOBAL 91u
#define WAL_DEV_RESET_REASON_90 90u
#define WAL_DEV_RESET_HW_MODE_GLOBAL 7u

/* Repetition bound: this many identical requests, each within
 * WAL_DEV_RESET_REPEAT_MS of the previous one, stop the image. */
#define WAL_DEV_RESET_MAX_CONSEC_CNT 10
#define WAL_DEV_RESET_REPEAT_MS 30u

/* Pdev event published when a reset completes. */
#define WAL_DEV_RESET_DONE_EVENT 0x8000u

/* Requests a reset of pdev: 0 posted, 3 mode above 31, 4 disabled,
 * 5 already pending, 2 the owning thread's queue refused the message. */
uint32_t _wal_dev_reset(wal_pdev *pdev, uint32_t mode, uint32_t reason);
/* Forgets the repetitions the reset record counts: a sequence of resets the
 * host asks for in one command is not a reset storm. */
void wal_dev_reset_repeat_clear(wal_pdev *pdev);
/* Global reset with reason 91; a pending one of the same mode is logged. */
void _wal_dev_global_reset(uint32_t mode);
/* 0 posted, 3 mode above 31, 5 a global reset of this mode is pending,
 * 2 "WLAN RT0" could not be told. */
uint32_t _wal_dev_global_reset_with_reason(uint32_t mode, uint32_t reason);
/* Admission under reset_lock: 4 disabled, 5 pending, else sets bit mode
 * of reset_inprog and returns 0.  mode must be below 32. */
uint32_t wal_dev_reset_begin(wal_pdev *pdev, uint32_t mode);

/* Message 32 and message 150 (call form: p1 = mode, p2 = object, p3 =
 * reason), registered by the "WLAN RT0" thread init. */
void wal_dev_reset_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_dev_global_reset_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* The per-pdev execution on the owning thread, and the completion. */
void wal_dev_reset_exec(wal_pdev *pdev, uint32_t mode, uint32_t reason);
void wal_dev_reset_complete(wal_pdev *pdev, uint32_t mode, uint32_t reason);
/* Pre-step of a global reset while the soc's hw_mode is 7. */
void wal_dev_global_reset_quiesce(void);

/* Every request made through _wal_dev_reset, admitted or not: the count
 * and the last one's arguments (tests, dumps). */
struct wal_dev_reset_req {
    uint32_t count;
    wal_pdev *pdev;
    uint32_t mode;
    uint32_t reason;
};
const wal_dev_reset_req *wal_dev_reset_last_req(void);
