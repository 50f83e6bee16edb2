/*
 * The receive path's suspend and resume as the WAL's callers reach them
 * (channel change, device reset, hardware-mode change, migrations, vdev
 * and receive recovery): both run on the pdev's owning thread
 * (wal_rx_suspend_run, wal_rx_resume_run in wal_rx_control.cpp).  They sit
 * in a file of their own so that a test can link its own pair ahead of the
 * WAL's library.
 */
#include "wal/wal_rx.h"

uint32_t wal_rx_suspend(wal_pdev *pdev, uint32_t module, uint32_t wait)
{
    return wal_rx_suspend_run(pdev, module, wait);
}

uint32_t wal_rx_resume(wal_pdev *pdev, uint32_t module, uint32_t arg) { return wal_rx_resume_run(pdev, module, arg); }
