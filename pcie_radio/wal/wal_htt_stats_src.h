/*
 * The statistics sources of the PCIe-radio image's WAL that HTT's
 * producers read (source wal_htt_stats_src), in their least form: the
 * pdev statistics block with its main part, its second part (the receive
 * counters) and its tail group, the two pdev words of type 23, and the
 * optional block of type 52.  The receive path and the tests fill them.
 */
#pragma once

#include <cstdint>

#define WAL_PDEV_STATS_MAIN 64u
#define WAL_PDEV_STATS_SECOND 32u
#define WAL_PDEV_STATS_TAIL 4u

struct wal_pdev_stats {
    uint32_t main[WAL_PDEV_STATS_MAIN];
    uint32_t second[WAL_PDEV_STATS_SECOND];
    uint32_t tail[WAL_PDEV_STATS_TAIL];
    uint32_t words23[2];
};
extern wal_pdev_stats wal_pdev_stats0;
/* The source of type 52 (null: none). */
extern uint32_t *wal_stats52_block;
void wal_htt_stats_src_reset(void);
