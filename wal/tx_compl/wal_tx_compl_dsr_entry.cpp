/*
 * The entry through which every pair of completed frame lists reaches the
 * completion path (see _dsr_hdlr in wal_tx.h): it hands the lists on.  It
 * sits in a file of its own so that a test can link its own entry ahead of
 * the WAL's library.
 */
#include "wal/wal_tx.h"

void _dsr_hdlr(wal_pdev *pdev, wal_tid *tid, isr_status *entry, uint32_t caller_word, uint32_t caller_value,
               wal_tid_frame *list_a, wal_tid_frame *list_b, uint32_t frame_event, uint32_t comp, uint32_t cmd_word)
{
    tx_compl_lists_release(pdev, tid, entry, caller_word, caller_value, list_a, list_b, frame_event, comp, cmd_word);
}
