/*
 * Test seam of the receive path: the reset of the DFS calls' records.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Clears the records and the list (tests). */
void wal_dfs_calls_reset(void);
