/*
 * Self-generated PPDUs (see wal_tx_send_selfgen.h).
 *
 * The transmit completion DSR on "WLAN TAC0" returns the descriptors of
 * BFRP and MU-BAR triggers here.  No descriptor pool is kept in this file:
 * a returned descriptor is counted and left to its owner.  The sequence
 * post hands commands 0 to 34 to tx_send_selfgen_post, which builds no
 * frame and refuses each (4), counted in the PPDU post's record.
 */
#include "wal/wal_tx_send_selfgen.h"

#include "wal/wal_tx_seq.h"

namespace {
uint32_t g_freed;
}

void wal_tx_selfgen_desc_free(void *desc)
{
    if (desc != nullptr)
        g_freed++;
}

uint32_t wal_tx_selfgen_desc_freed(void) { return g_freed; }

uint32_t tx_send_selfgen_post(wal_pdev *pdev, seq_ctrl *seq, wal_txq *txq, uint32_t idx)
{
    (void)pdev, (void)txq;
    tx_send_post_rec *r = tx_send_post_rec_get();
    r->selfgen_calls++;
    if (seq != nullptr && idx < WAL_TXSEND_MAX_SEQLEN)
        r->types[SEQ_CMD_TYPE(seq->cmds[idx][0])]++;
    return TX_SEQ_POST_REFUSED;
}
