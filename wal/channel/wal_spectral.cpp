/*
 * Spectral scan of a pdev, driven by the host's spectral commands and
 * stopped and resumed around a real-time pause on "WLAN RT0".
 *
 * The scan's state is kept per MAC; no sampling is done.
 */
#include "wal/wal_spectral.h"
#include "wal/wal_spectral_testing.h"

#include "wal/wal_pdev.h"

#define WAL_SPECTRAL_MACS 2u

static wal_spectral_state wal_spectral_states[WAL_SPECTRAL_MACS];

wal_spectral_state *wal_spectral_state_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SPECTRAL_MACS)
        return nullptr;
    return &wal_spectral_states[pdev->mac_id];
}

bool wal_spectral_scan_is_running(wal_pdev *pdev)
{
    const wal_spectral_state *s = wal_spectral_state_get(pdev);
    return s != nullptr && s->running != 0;
}

void wal_spectral_scan_abort(wal_pdev *pdev)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    if (s == nullptr || s->running == 0)
        return;
    s->running = 0;
    s->aborts++;
}

void wal_spectral_scan_resume(wal_pdev *pdev)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    if (s == nullptr || s->running != 0)
        return;
    s->running = 1;
    s->resumes++;
}

void wal_spectral_ctx_stop(wal_pdev *pdev, uint32_t ctx)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    if (s == nullptr || ctx >= WAL_SPECTRAL_CTXS)
        return;
    s->ctx_stops[ctx]++;
}

void wal_spectral_state_reset(void)
{
    for (auto &s : wal_spectral_states)
        s = wal_spectral_state{};
}
