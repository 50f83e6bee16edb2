/*
 * The power-save layer's side of the software beacon miss: how many
 * beacon intervals a station's beacon-miss timer covers per run, and the
 * history of the detector's disable bitmap.
 *
 * The beacon-miss detector of the WLAN layer calls both on the thread that
 * owns the vdev.  The history is a ring a crash dump reads; the lock-free
 * writer assumes that one thread writes it.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

/* Beacon intervals elapsed since the vdev's beacon-miss timer last ran
 * (at least 1).  A station of this image never sleeps through beacons
 * (no power-save state of its own wakes it less often), so each run
 * covers one interval. */
uint32_t swbmiss_GetPsState(const wlan_vdev *vdev);

/* Operations of the module history. */
#define SWBMISS_HIST_ENABLE 1u
#define SWBMISS_HIST_DISABLE 2u
#define SWBMISS_HIST_RECS 16u
struct swbmiss_module_hist_rec {
    const void *owner;
    const void *ctx;
    uint32_t module_id;
    uint32_t bitmap; /* the bitmap after the change */
    uint32_t op;     /* SWBMISS_HIST_* */
};
/* Records a change of a disable bitmap (owner: the caller's tag). */
void swbmiss_module_history_record(const void *owner, const void *ctx, uint32_t module_id, uint32_t bitmap,
                                   uint32_t op);
/* The ring and the index of the next record to write. */
const swbmiss_module_hist_rec *swbmiss_module_history_get(uint32_t *next_idx);
