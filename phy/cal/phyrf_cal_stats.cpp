/*
 * The per-PHY calibration statistics (phyrf_cal_stats.h).
 */
#include "phy/phyrf_cal_stats.h"

#include <cstring>

#include "phy/phyrf_ctx.h"

namespace {

phyrf_cal_stats g_stats[PHYRF_MAX_PHYS];

}  // namespace

phyrf_cal_stats *phyrf_cal_stats_get(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? &g_stats[phy_id] : nullptr; }

void phyrf_cal_stats_SetProfile(uint32_t phy_id, uint32_t profile, const uint8_t *types, uint32_t n)
{
    phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id);
    if (s == nullptr || profile >= PHYRF_CAL_STATS_PROFILES || (types == nullptr && n != 0))
        return;
    memset(s->used[profile], 0, sizeof s->used[profile]);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; i++)
        if (types[i] < PHYRF_CAL_STATS_TYPES && s->used[profile][types[i]] == 0) {
            s->used[profile][types[i]] = 1;
            count++;
        }
    s->num_types[profile] = count;
    s->valid[profile] = 1;
}

void phyrf_cal_stats_Triggered(uint32_t phy_id, uint32_t profile, uint32_t type)
{
    phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id);
    if (s == nullptr || profile >= PHYRF_CAL_STATS_PROFILES || type >= PHYRF_CAL_STATS_TYPES)
        return;
    s->valid[profile] = 1;
    if (s->used[profile][type] == 0) {
        s->used[profile][type] = 1;
        s->num_types[profile]++;
    }
    s->ctr.cnt[profile][type][PHYRF_CAL_STATS_TRIGGERED]++;
}

void phyrf_cal_stats_Count(uint32_t phy_id, uint32_t profile, uint32_t type, bool failed, bool fcs)
{
    phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id);
    if (s == nullptr || profile >= PHYRF_CAL_STATS_PROFILES || type >= PHYRF_CAL_STATS_TYPES)
        return;
    uint32_t *c = s->ctr.cnt[profile][type];
    c[fcs ? PHYRF_CAL_STATS_FCS : PHYRF_CAL_STATS_TRIGGERED]++;
    if (failed)
        c[fcs ? PHYRF_CAL_STATS_FCS_FAILED : PHYRF_CAL_STATS_FAILED]++;
}

void phyrf_cal_stats_CountPeriodic(uint32_t phy_id, uint32_t ptype, bool failed)
{
    phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id);
    if (s == nullptr || ptype >= PHYRF_CAL_STATS_PERIODIC)
        return;
    s->ctr.periodic[ptype][0]++;
    if (failed)
        s->ctr.periodic[ptype][1]++;
}

void phyrf_cal_stats_ResetCounters(uint32_t phy_id)
{
    if (phyrf_cal_stats *s = phyrf_cal_stats_get(phy_id))
        memset(&s->ctr, 0, sizeof s->ctr);
}

void phyrf_cal_stats_forget(void) { memset(g_stats, 0, sizeof g_stats); }
