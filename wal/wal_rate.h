/*
 * The WAL rate table seen from the MAC abstraction: the index of a rate in
 * the 412-row rate table, looked up by rate code and bandwidth index.
 *
 * A rate code is the MCS in bits 0-4, the spatial-stream field in bits 5-7
 * and the packet type (rate kind) in bits 8-10.  Read from any thread; the
 * table is constant.
 */
#pragma once

#include <cstdint>

#define WAL_RATE_TABLE_ROWS 412u
#define WAL_RATE_NONE 0xFFFFu

/* The row of rate_code at bandwidth index bw (0: 20 MHz ... 4: 320 MHz);
 * WAL_RATE_NONE for a code or bandwidth the table does not hold.  arg is
 * not read.
 *
 * The rows are laid out by kind: kinds 0 and 1 (legacy) hold 8 rates at
 * bandwidth index 0 only; kind 2 MCS 0-7, kind 3 MCS 0-9, kind 4 MCS 0-11
 * and kind 5 MCS 0-13, each for streams 0-3 and bandwidth indexes 0-3 (0-4
 * for kinds 4 and 5).  Every bandwidth of one rate shares its row: the
 * rows carry what the bandwidths have in common. */
uint32_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t bw, uint32_t arg);
