// The WAL tests' entry of a WiFi-radar capture request: a double of
// wal/tx/wal_wifiradar_capture_call.cpp
// (tests/wal/wal_wifiradar_capture_call_double.cpp, linked ahead of the
// WAL's library) that, like the image's, runs no capture and keeps each
// request it is handed with its MAC id.  Every test starts with none kept.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/phyrf_wifiradar.h"

struct wal_wifiradar_capture {
    uint32_t mac_id;
    phyrf_wr_capture_req req;
};
/* The requests handed over since the test started, oldest first. */
std::vector<wal_wifiradar_capture> wal_wifiradar_captures(void);
