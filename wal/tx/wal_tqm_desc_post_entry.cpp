/*
 * The entry through which every TQM descriptor the transmit path builds
 * reaches the TQM (see wal_tqm_desc_post in wal_tx.h): it hands the
 * descriptor on.  It sits in a file of its own so that a test can link its
 * own entry ahead of the WAL's library.
 */
#include "wal/wal_tx.h"

uint32_t wal_tqm_desc_post(const void *desc, uint32_t bytes, wal_pdev *pdev)
{
    return wal_tqm_desc_enqueue(desc, bytes, pdev);
}
