/*
 * The calibration timing statistics of the PHY/RF layer: one record per
 * calling context and calibration type.  The start-up initialises them;
 * the calibration state machine updates them and the PHY debug reports
 * read them.  Durations are in microseconds.
 */
#pragma once

#include <cstdint>

#define PHYRF_CAL_CONTEXTS 4u
#define PHYRF_CAL_TYPES 26u
#define PHYRF_CAL_MIN_INIT 0xFFFFFFFFu
#define PHYRF_CAL_THRESHOLD_INIT 2000u

struct phyrf_cal_stat {
    uint32_t active;
    uint32_t runs;
    uint32_t minDuration;
    uint32_t maxDuration;
    uint32_t startOrLast; /* the start time, then the last duration */
    uint32_t totalDuration;
    uint32_t threshold;
    uint32_t hist[3]; /* below the threshold, below twice it, the rest */
    uint32_t spare[3];
};
static_assert(sizeof(phyrf_cal_stat) == 52, "a statistics record is thirteen words");

extern phyrf_cal_stat phyrf_phy_calStats[PHYRF_CAL_CONTEXTS][PHYRF_CAL_TYPES];

/* Zeroes the table, then sets every minimum and threshold to its start. */
void phyrf_phy_InitCalStats(void);
