/*
 * The calibration statistics of each PHY: per calibration profile a valid
 * word, the calibration types the profile uses and their number, and per
 * profile and type the counts of runs {triggered, failed, on a fast
 * channel switch, failed on a fast channel switch}; the periodic
 * calibrations count {triggered, failed} per periodic type.
 *
 * The profile lists are set when a profile's calibration list is laid;
 * the counters grow with each run and are cleared by the reset, which
 * keeps the lists.
 */
#pragma once

#include <cstdint>

#define PHYRF_CAL_STATS_PROFILES 10u
#define PHYRF_CAL_STATS_TYPES 26u
#define PHYRF_CAL_STATS_PERIODIC 3u

/* Counter slots of a profile's type. */
enum phyrf_cal_stats_ctr : uint32_t {
    PHYRF_CAL_STATS_TRIGGERED,
    PHYRF_CAL_STATS_FAILED,
    PHYRF_CAL_STATS_FCS,
    PHYRF_CAL_STATS_FCS_FAILED,
    PHYRF_CAL_STATS_CTRS,
};

struct phyrf_cal_stats_counters {
    uint32_t cnt[PHYRF_CAL_STATS_PROFILES][PHYRF_CAL_STATS_TYPES][PHYRF_CAL_STATS_CTRS];
    uint32_t periodic[PHYRF_CAL_STATS_PERIODIC][2];
};

struct phyrf_cal_stats {
    uint32_t valid[PHYRF_CAL_STATS_PROFILES];
    uint32_t used[PHYRF_CAL_STATS_PROFILES][PHYRF_CAL_STATS_TYPES];
    uint32_t num_types[PHYRF_CAL_STATS_PROFILES];
    phyrf_cal_stats_counters ctr;
};

/* The block of PHY phy_id; null for a PHY this image does not have. */
phyrf_cal_stats *phyrf_cal_stats_get(uint32_t phy_id);
/* Marks profile valid with the n types of list (types above the last
 * known are skipped). */
void phyrf_cal_stats_SetProfile(uint32_t phy_id, uint32_t profile, const uint8_t *types, uint32_t n);
/* A calibration of type triggered in profile: the profile becomes valid,
 * the type one it uses, and the run is counted. */
void phyrf_cal_stats_Triggered(uint32_t phy_id, uint32_t profile, uint32_t type);
/* Counts one run of type in profile; failed and fcs pick the counters. */
void phyrf_cal_stats_Count(uint32_t phy_id, uint32_t profile, uint32_t type, bool failed, bool fcs);
/* Counts one periodic calibration run of periodic type ptype. */
void phyrf_cal_stats_CountPeriodic(uint32_t phy_id, uint32_t ptype, bool failed);
/* Clears the counters of the PHY; the profile lists stay. */
void phyrf_cal_stats_ResetCounters(uint32_t phy_id);
/* Forgets every PHY's block (start-up). */
void phyrf_cal_stats_forget(void);
