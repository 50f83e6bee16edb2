// The tests' PHY entries of a debug request and a debug write: a double of
// wal/device/wal_pdev_phy_debug_call.cpp
// (tests/ftm/wal_pdev_phy_debug_call_double.cpp, linked ahead of the WAL's
// library) that keeps the last request and the last write handed on, with
// a count of each, and, as the image's, programs nothing.  Every test
// starts with both cleared.
#pragma once

#include <cstdint>

#include "wal/wal_pdev_phy.h"

struct wal_phy_debug_asked {
    uint32_t count;
    uint32_t kind;
    uint32_t n;
    uint32_t words[WAL_PHY_DEBUG_WORDS];
};
struct wal_phy_debug_write_asked {
    uint32_t count;
    uint32_t limit;
    uint32_t length;
    uint8_t data[WAL_PHY_DEBUG_WRITE_MAX];
};
/* Copies of what was handed on so far. */
wal_phy_debug_asked wal_phy_debug_asked_get(void);
wal_phy_debug_write_asked wal_phy_debug_write_asked_get(void);
