/*
 * Spectral scan of a pdev: the scan the host runs and the two spectral
 * contexts of the MAC.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_SPECTRAL_CTXS 2u

struct wal_spectral_state {
    uint32_t running;                 /* a scan is in progress */
    uint32_t aborts;
    uint32_t resumes;
    uint32_t ctx_stops[WAL_SPECTRAL_CTXS];
};

/* The pdev's spectral state, null for a MAC outside the soc. */
wal_spectral_state *wal_spectral_state_get(wal_pdev *pdev);
bool wal_spectral_scan_is_running(wal_pdev *pdev);
void wal_spectral_scan_abort(wal_pdev *pdev);
void wal_spectral_scan_resume(wal_pdev *pdev);
/* Stops spectral context ctx (0 or 1) of the pdev. */
void wal_spectral_ctx_stop(wal_pdev *pdev, uint32_t ctx);
