/*
 * Test seam of the TQM command queues: rings given by the caller in place
 * of the ring table's command and status rings (benchmarks and tests that
 * run without a WHAL attach).  Null restores the ring table.
 */
#pragma once

struct whal_sring;

void wal_tqm_rings_pin(whal_sring *cmd0, whal_sring *cmd1, whal_sring *status0, whal_sring *status1);

#include <cstdint>

/* Ring-1 lists: filled, only recorded (the firmware's own or not for the
 * hardware scheduler), and refused (no waiting slot, wrong parity, or a
 * queue number naming no TID). */
struct wal_tqm_ring1_list_counts {
    uint32_t filled;
    uint32_t recorded;
    uint32_t no_slot;
    uint32_t parity;
    uint32_t unresolved;
};
const wal_tqm_ring1_list_counts *wal_tqm_ring1_list_counts_get(void);

/* Queues the flow helpers found not initialised on their link. */
uint32_t wal_tqm_flow_not_init_count(void);
