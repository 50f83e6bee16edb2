/*
 * Test seam of the TQM command queues: rings given by the caller in place
 * of the ring table's command and status rings (benchmarks and tests that
 * run without a WHAL attach).  Null restores the ring table.
 */
#pragma once

struct whal_sring;

void wal_tqm_rings_pin(whal_sring *cmd0, whal_sring *cmd1, whal_sring *status0, whal_sring *status1);
