/*
 * The PPDU post of a sequence command (see wal_tx_seq.h).
 *
 * Called on "WLAN TAC0" by the sequence post for commands above 34.  It
 * records each call (sequence, command index and type) and answers the
 * record's result, or what the record's answer callback returns when one
 * is set; it lays out no descriptor and hands nothing to the hardware
 * scheduler's command ring.
 */
#include "wal/wal_tx_seq.h"

namespace {
tx_send_post_rec g_post;
}

uint32_t tx_send_post_ppdu(wal_pdev *pdev, seq_ctrl *seq, void *user, wal_txq *txq, uint32_t idx)
{
    (void)pdev, (void)user, (void)txq;
    g_post.calls++;
    g_post.last_idx = idx;
    g_post.last_seq = seq;
    if (seq != nullptr && idx < WAL_TXSEND_MAX_SEQLEN)
        g_post.types[SEQ_CMD_TYPE(seq->cmds[idx][0])]++;
    if (g_post.answer != nullptr)
        return g_post.answer(seq, idx);
    return g_post.result;
}

tx_send_post_rec *tx_send_post_rec_get(void) { return &g_post; }

void tx_send_post_rec_reset(void) { g_post = tx_send_post_rec{}; }
