// The WAL tests' run of a UMAC recovery step the firmware asked for: a
// double of wal/device/umac_recovery_step_call.cpp
// (tests/wal/umac_recovery_step_call_double.cpp, linked ahead of the WAL's
// library) that, like the image's, runs no reset sequence and keeps each
// step it is handed.  Every test starts with none kept.
#pragma once

#include <cstdint>
#include <vector>

/* The steps handed over since the test started, oldest first. */
std::vector<uint32_t> umac_recovery_steps_run(void);
