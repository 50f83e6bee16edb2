/*
 * The PHY/RF layer's statistics answers (see phyrf_stats.h).
 *
 * Called by the WAL's statistics producers on "WLAN_HIF".  On the target
 * the baseband and calibration objects answer; here each answer is the
 * figure last stored, and nothing here reads past its own tables whatever
 * id, item or count a caller passes.
 */
#include "phy/phyrf_stats.h"

#include <cstring>

#define PHYRF_CAL_ZERO_RAW 1024
#define PHYRF_CAL_ITEMS 2u

static uint32_t g_phy_counters[PHYRF_PHY_COUNTERS];
static uint32_t g_cal_raw[PHYRF_CAL_ITEMS][PHYRF_CAL_VALUES];
static phyrf_stats_store g_store;

uint32_t hcaBbCmd_counter_10F(phyrf_phy_ctx *phy, uint32_t id)
{
    if (phy == nullptr || id >= PHYRF_PHY_COUNTERS)
        return 0;
    return g_phy_counters[id];
}

void phyrf_phy_counter_set(uint32_t id, uint32_t value)
{
    if (id < PHYRF_PHY_COUNTERS)
        g_phy_counters[id] = value;
}

static int32_t cal_item_slot(uint32_t item)
{
    if (item == PHYRF_CAL_ITEM_A)
        return 0;
    if (item == PHYRF_CAL_ITEM_B)
        return 1;
    return -1;
}

void phyrf_cal_CopyCalStats(phyrf_phy_ctx *phy, uint32_t item, uint32_t n, int32_t *out)
{
    if (out == nullptr)
        return;
    const int32_t slot = phy != nullptr ? cal_item_slot(item) : -1;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t v = slot >= 0 && i < PHYRF_CAL_VALUES ? g_cal_raw[slot][i] : 0u;
        out[i] = v == 0 ? 1 : ((int32_t)v - PHYRF_CAL_ZERO_RAW) / 2;
    }
}

void phyrf_cal_raw_set(uint32_t item, uint32_t idx, uint32_t raw)
{
    const int32_t slot = cal_item_slot(item);
    if (slot >= 0 && idx < PHYRF_CAL_VALUES)
        g_cal_raw[slot][idx] = raw;
}

void phyrf_reset_cal_counters_long(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CAL_CTR_LONG_WORDS])
{
    if (phy != nullptr)
        memcpy(out, g_store.cal_long, sizeof(g_store.cal_long));
}

void phyrf_reset_cal_counters_short(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CAL_CTR_SHORT_WORDS])
{
    if (phy != nullptr)
        memcpy(out, g_store.cal_short, sizeof(g_store.cal_short));
}

void phyrf_chain_stats_write(phyrf_phy_ctx *phy, uint32_t out[PHYRF_CHAIN_STATS_WORDS])
{
    if (phy != nullptr)
        memcpy(out, g_store.chain, sizeof(g_store.chain));
}

uint32_t phyrf_reset_rec_word(phyrf_phy_ctx *phy, uint32_t idx)
{
    return phy != nullptr && idx < PHYRF_RESET_REC_WORDS ? g_store.reset_rec[idx] : 0u;
}

void phyrf_reset_values(phyrf_phy_ctx *phy, uint32_t out[PHYRF_RESET_VALUES])
{
    if (phy != nullptr)
        memcpy(out, g_store.reset_values, sizeof(g_store.reset_values));
}

phyrf_stats_store *phyrf_stats_store_get(void) { return &g_store; }
