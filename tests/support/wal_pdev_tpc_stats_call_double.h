// The host-interface tests' TPC records: a double of
// wal/device/wal_pdev_tpc_stats_call.cpp
// (tests/hostif/wal_pdev_tpc_stats_call_double.cpp, linked ahead of the
// WAL's library) that gives the record a test sets for a pdev index.
// Every test starts with the image's records, every byte 0.
#pragma once

#include <cstdint>

#include "wal/wal_pdev_tpc.h"

/* The record pdev index idx (below WAL_TPC_PDEVS) gives from now on. */
void wal_pdev_tpc_stats_set(uint32_t idx, const wal_tpc_rec &r);
