/*
 * What the radar intake and the detector share inside the PHY/RF layer's
 * DFS files (not for other callers).
 */
#pragma once

#include <cstdint>

#include "phy/dfs/phyrf_dfs_radar.h"

#define DFS_EVENTS 256u
#define DFS_EVENTS_PER_CALL 100u

namespace dfs_int {

/* The free list and the event queue. */
dfs_pulse_event *event_take(void);
void event_queue(dfs_pulse_event *e);
/* Clears an event and puts it on the free list. */
void event_free(dfs_pulse_event *e);
/* Empties the queue into the free list (dfs_reset_eventq). */
void reset_eventq(void);

/* The flow word of the current buffer. */
void flow_set(uint32_t bit);
void flow_clear(uint32_t bit);
uint32_t flow_word(void);
void flow_end_buffer(void);

/* The hold-off the report starts. */
void holdoff_start(void);

/* The detector over the queued events of pdev (busy bit set by the caller). */
void process_radarevent(uint8_t pdev_id);

dfs_stats &stats(void);

/* Hands an eleven-word radar record to the WAL's report hook. */
void report_record(const uint32_t *rec);

}  // namespace dfs_int
