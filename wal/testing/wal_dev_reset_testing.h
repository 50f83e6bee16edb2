/*
 * Test seam of the device reset: the millisecond clock the request side
 * reads (low word of cmnos_time_ms unless a test sets another).
 */
#pragma once

#include <cstdint>

extern uint32_t (*wal_dev_reset_time_ms)(void);
