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

/* ---- the event ring and the miss count ------------------------------------------ */

/* One event of the detector (24 bytes): the raw 64-bit system timer count
 * when it was recorded, the two values of the call, the vdev word (word 3
 * of the vdev record, bits 30 and 31 cleared) and the event code; the last
 * three bytes are not written. */
struct wlan_swbmiss_evt_rec {
    uint64_t time;
    uint32_t value_b;
    uint32_t value_a;
    uint32_t vdev_word;
    uint8_t code;
    uint8_t pad[3];
};
static_assert(sizeof(wlan_swbmiss_evt_rec) == 24, "event record is 24 bytes");

/* The detector's event ring: count records, written at next, wrapping. */
struct wlan_swbmiss_evt_ring {
    wlan_swbmiss_evt_rec *recs;
    uint16_t next;
    uint16_t count;
};

/* Writes one record at the ring's next index and advances the index,
 * wrapping to 0 after the last record; returns the time recorded.  A ring
 * without records, or whose index is not below its count, is written
 * nothing and its index goes back to 0. */
uint64_t wlan_swbmiss_RecordEvent(wlan_swbmiss_evt_ring *ring, const void *vdev_rec, uint8_t code, uint32_t value_a,
                                  uint32_t value_b);

/* The vdev's miss-count configuration: the mode, the count of mode 3
 * (low byte used), the count of the other modes (low 12 bits used), a time
 * span in microseconds (0: none) and the beacon interval in TU. */
#define WLAN_SWBMISS_MODE_SPAN 3u
struct wlan_swbmiss_bmiss_cfg {
    uint16_t mode;
    uint16_t count_mode3;
    uint16_t count;
    uint32_t span_us;
    uint16_t bi_tu;
};
/* Consecutive missed beacons that make a beacon miss, 1 to 4095: mode 3
 * with a span counts the beacon intervals in the span (1 with no
 * interval), mode 3 without one takes its own count (2 when 0), another
 * mode takes the configured count; 0 becomes 1.  A null record gives 1. */
uint32_t wlan_swbmiss_GetBmissCount(const wlan_swbmiss_bmiss_cfg *cfg);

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
