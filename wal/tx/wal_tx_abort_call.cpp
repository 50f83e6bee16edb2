/*
 * The transmit path's abort and its resume as the WAL's callers reach
 * them (channel change, device reset, receive recovery, vdev stop): both
 * run on the caller's thread (wal_tx_abort_run, wal_tx_abort_resume_run in
 * wal_tx_control.cpp).  They sit in a file of their own so that a test can
 * link its own pair ahead of the WAL's library.
 */
/* One module split by concern: its records name the module. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_tx"

#include "wal/wal_tx.h"

uint32_t wal_tx_abort(wal_pdev *pdev, uint32_t module) { return wal_tx_abort_run(pdev, module); }

uint32_t wal_tx_abort_resume(wal_pdev *pdev, uint32_t kind, uint32_t module)
{
    return wal_tx_abort_resume_run(pdev, kind, module);
}
