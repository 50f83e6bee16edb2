/*
 * The thread side of the transmit abort handshake (see wal_tx_abort_run in
 * wal_tx_control.cpp, which waits on the abort semaphore).
 *
 * Message 28 carries the step in the top four bits of its 64-bit word and
 * the pdev: 7 suspends the scheduler on the pdev's completion thread and,
 * without feature bit 1, forwards step 6 to its MAC thread; 6 marks every
 * queued sequence aborted, flags a pending DPD training packet aborted,
 * re-arms the hardware queues and reports the firmware side done.  The
 * hardware side reports from the transmit interrupt's thread.  The abort
 * is released (the semaphore posted once) by the second of the two
 * reports, in either order: the count is an atomic add.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define TX_SEND_ABORT_STEP_SUSPEND 7u
#define TX_SEND_ABORT_STEP_ABORT 6u
#define TX_SEND_ABORT_STEP_SHIFT 60u

/* The transmit feature word: bit 1 the single-step abort (no forwarding
 * of step 6 from step 7, no marking of the pending-schedule rings).  0x1B
 * at start. */
#define TX_SEND_FEAT_SINGLE_STEP_ABORT (1u << 1)
extern uint32_t g_tx_send_feature;
/* The multi-link flush word: while non-zero, aborted sequences carry
 * abort-reason bit 2 and are counted. */
extern volatile uint32_t g_tx_send_mlo_flush_word;
uint32_t tx_send_mlo_flush_marked(void);

/* Per pdev: the abort's completion count and its statistics. */
struct tx_send_abort_state {
    volatile uint32_t done_cnt;
    uint32_t aborts;
    uint32_t abort_state; /* 2 once the scheduler is suspended for it */
    uint32_t releases;
    uint32_t last_ms; /* MAC 0 only */
};
tx_send_abort_state *tx_send_abort_state_get(const wal_pdev *pdev);

/* tx_send_abort_msg_hdlr (message 28, wal_tx_compl.h) runs the steps. */
void tx_send_abort_step(wal_pdev *pdev);
void tx_send_abort_sched_suspend(wal_pdev *pdev);
void tx_send_halphy_abort_ppdu(wal_pdev *pdev);
/* One report of the abort done; the second releases the waiter. */
void tx_send_abort_done(wal_pdev *pdev);
/* The abort's TQM flush of step 6 and of the hardware's report: with the
 * pdev's completion context flag TX_CTX_F_ABORT_TQM_FLUSH and the soc-wide
 * multi-link switch off, the flush of the scheduler's TQM command queue of
 * the pdev's MAC.  True when a flush was asked. */
bool tx_send_abort_tqm_flush(wal_pdev *pdev);
