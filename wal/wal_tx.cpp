/*
 * The WAL transmit path's entry points on the "WLAN TAC0" thread: the
 * transmit interrupt handler, the completion processing and the TQM
 * transmit-abort step.
 *
 * They run on "WLAN TAC0" from its loop (the abort step on the caller's
 * thread).  tx_send_completion_dsr_hdlr returns non-zero while completions
 * are left, which keeps its signal bit pending; it must never block.
 *
 * This first form has no transmit state: nothing is left to do.  The
 * transmit path's own work completes this module.
 */
#include "wal/wal_tx.h"

uint32_t isr_hdlr(void *arg)
{
    (void)arg;
    return 0;
}

uint32_t tx_send_completion_dsr_hdlr(void *arg)
{
    (void)arg;
    return 0;
}

int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out)
{
    (void)a, (void)b, (void)out;
    return 0;
}

/* No service classes are configured yet: an indication is only counted. */
static uint32_t sawf_ast_ind_cnt;

void sawf_htt_send_ast_ind(const uint8_t *record)
{
    (void)record;
    sawf_ast_ind_cnt++;
}

uint32_t sawf_htt_ast_ind_count(void)
{
    return sawf_ast_ind_cnt;
}
