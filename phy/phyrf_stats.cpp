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

#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"

#define PHYRF_CAL_ZERO_RAW 1024
#define PHYRF_CAL_ITEMS 2u

static uint32_t g_phy_counters[PHYRF_PHY_COUNTERS];
static uint32_t g_cal_raw[PHYRF_CAL_ITEMS][PHYRF_CAL_VALUES];
static phyrf_stats_store g_store;

uint32_t phyrf_phy_counter_get(phyrf_phy_ctx *phy, uint32_t id)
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

/* The fixed per-chain values of the kinds the transceiver does not
 * measure here: kind 64 reads 512, kind 16 reads 812. */
#define PHYRF_CAL_KIND_FIXED_A 64u
#define PHYRF_CAL_KIND_FIXED_B 16u
#define PHYRF_CAL_FIXED_CHAINS 2u

int32_t phyrf_cal_CopyCalStats(phyrf_phy_ctx *phy, uint32_t item, uint32_t n, int32_t *out)
{
    if (out == nullptr || phy == nullptr)
        return -1;
    const int32_t slot = cal_item_slot(item);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v;
        if (slot >= 0)
            v = i < PHYRF_CAL_VALUES ? g_cal_raw[slot][i] : 0u;
        else if ((item == PHYRF_CAL_KIND_FIXED_A || item == PHYRF_CAL_KIND_FIXED_B) && i < PHYRF_CAL_FIXED_CHAINS)
            v = item == PHYRF_CAL_KIND_FIXED_A ? 512u : 812u;
        else
            v = (uint32_t)out[i];
        out[i] = v == 0 ? 1 : ((int32_t)v - PHYRF_CAL_ZERO_RAW) / 2;
    }
    /* The stored items answer any count of their values; the per-chain
     * kinds one or two chains, any other count being converted all the
     * same but reported. */
    return slot >= 0 || n == 1 || n == 2 ? 0 : -1;
}

int32_t phyrf_cal_GetNfRegPerChain(phyrf_phy_ctx *phy, uint32_t item, uint32_t n, uint32_t *out)
{
    if (out == nullptr || phy == nullptr)
        return -1;
    const int32_t slot = cal_item_slot(item);
    for (uint32_t i = 0; i < n; i++)
        out[i] = slot >= 0 && i < PHYRF_CAL_VALUES ? g_cal_raw[slot][i] : 0u;
    return 0;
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

/* ---- noise floor, transceiver word, baseband debug commands ------------------------- */

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "platform/log/wlan_log.h"
#include "platform/util/last_calls.h"

#define PHYRF_STATS_NF_LOG_MODULE 12u
#define PHYRF_STATS_NF_LOG_INFO 3u

static uint32_t g_trx_rssi_dbm_offset;

int32_t phyrf_reset_GetHwNf(phyrf_phy_ctx *phy, uint32_t dbm)
{
    /* No PHY: -110.  A PHY that is not up answers its fixed floor without
     * a frame: -96 dBm, or -110.  An up PHY's floor is the baseband's
     * (BB 0x518 {handle, in dBm}, as s16). */
    int32_t nf;
    if (phy == nullptr)
        nf = PHYRF_HW_NF_NOT_UP;
    else if (phyrf_IsCalProfileBitSet(phy, 0) == 0)
        nf = dbm != 0 ? PHYRF_HW_NF_DBM : PHYRF_HW_NF_NOT_UP;
    else
        nf = hcaBbCmdSel_reset_555(hcaPtrWord(phy), dbm, 0);
    if (g_halphy_debug_mask & PHYRF_HW_NF_DEBUG_BIT)
        WLAN_LOG(PHYRF_STATS_NF_LOG_MODULE,
                 PHYRF_STATS_NF_LOG_INFO,
                 "phyrf_reset_GetHwNf value = %d, isdBm = %u",
                 (uint32_t)nf,
                 dbm);
    return nf;
}

#define PHYRF_THERM_CHAINS 2u
#define PHYRF_THERM_NONE 255u

uint32_t phyrf_therm_latest(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    uint32_t t[PHYRF_THERM_CHAINS] = {PHYRF_THERM_NONE, PHYRF_THERM_NONE};
    (void)phyrf_bdf_ReadTrxArray(phy, t, PHYRF_THERM_CHAINS);
    uint32_t packed = 0;
    for (uint32_t c = 0; c < PHYRF_THERM_CHAINS; c++)
        if (t[c] != PHYRF_THERM_NONE)
            packed |= (t[c] & 0xFFu) << (8 * c);
    return packed;
}

uint32_t phyrf_therm_by_chain(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    const uint32_t entries = phyrf_therm_latest(phy);
    uint16_t tx = 3, rx = 3;
    if (phy->phy_id == 0)
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    uint32_t packed = 0, k = 0;
    for (uint32_t c = 0; c < PHYRF_THERM_CHAINS && k < PHYRF_THERM_CHAINS; c++)
        if ((tx & (1u << c)) != 0)
            packed |= ((entries >> (8 * k++)) & 0xFFu) << (8 * c);
    return packed;
}

uint32_t phyrf_trx_rssi_dbm_offset(phyrf_phy_ctx *phy) { return phy != nullptr ? g_trx_rssi_dbm_offset : 0u; }

void phyrf_trx_rssi_dbm_offset_set(uint32_t value) { g_trx_rssi_dbm_offset = value; }

static phyrf_bb_dbg_call g_bb_dbg[PHYRF_BB_DBG_LOG];
static uint32_t g_bb_dbg_count;

void phyrf_bb_debug_issue(phyrf_phy_ctx *phy, uint32_t cmd, uint32_t kind, const uint32_t *w, uint32_t n)
{
    phyrf_bb_dbg_call c{phy, cmd, kind, n < PHYRF_BB_DBG_WORDS ? n : PHYRF_BB_DBG_WORDS, {}};
    for (uint32_t i = 0; i < c.n && w != nullptr; i++)
        c.w[i] = w[i];
    g_bb_dbg[g_bb_dbg_count % PHYRF_BB_DBG_LOG] = c;
    g_bb_dbg_count++;
}

uint32_t phyrf_bb_debug_calls(phyrf_bb_dbg_call *out, uint32_t max)
{
    return last_calls_copy(g_bb_dbg, g_bb_dbg_count, out, max);
}

void phyrf_bb_debug_calls_clear(void) { g_bb_dbg_count = 0; }

uint32_t phyrf_bb_bit_width(phyrf_phy_ctx *phy)
{
    (void)phy;
    return 0;
}

static uint32_t g_lpi;

uint32_t phyrf_regulatory_GetLpiFlag(phyrf_phy_ctx *phy) { return phy != nullptr ? g_lpi : 0u; }

void phyrf_regulatory_lpi_set(uint32_t on) { g_lpi = on != 0; }
