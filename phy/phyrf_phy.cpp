/*
 * The calibration timing statistics table (phyrf_phy.h), initialised once
 * by the PHY/RF start-up on the WHAL attach's thread.
 */
#include "phy/phyrf_phy.h"

#include <cstring>

#include "phy/phyrf_cal_stats.h"

phyrf_cal_stat phyrf_phy_calStats[PHYRF_CAL_CONTEXTS][PHYRF_CAL_TYPES];

void phyrf_phy_InitCalStats(void)
{
    memset(phyrf_phy_calStats, 0, sizeof phyrf_phy_calStats);
    phyrf_cal_stats_forget();
    for (auto &ctx : phyrf_phy_calStats)
        for (phyrf_cal_stat &s : ctx) {
            s.minDuration = PHYRF_CAL_MIN_INIT;
            s.threshold = PHYRF_CAL_THRESHOLD_INIT;
        }
}
