/*
 * The calibration database's layout, checksum, area acceptance, frequency
 * lookup and restore-or-calibrate decision.  Pure functions over the area
 * and the frequency table they are handed; every offset is checked
 * against the area's length and every row index against the group's rows
 * before it is used.
 */
#include "phy/phyrf/phyrf_caldb_v3.h"

#include "phy/phyrf_caldb_v3_testing.h"
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"

#define CALDB_LOG_MODULE 3u
#define CALDB_LOG_LEVEL 4u
#define CALDB_VALID 1u
#define CALDB_TBL_IDXS 12u

uint8_t phyrf_caldb_dbgLog;

namespace {

caldb_freq_table g_freq;

uint32_t align4(uint32_t v) { return (v + 3u) & ~3u; }

uint32_t xor16(const uint8_t *a)
{
    uint32_t x = 0;
    for (uint32_t i = 0; i < CALDB_CHECKSUM_WORDS; i++)
        x ^= (uint32_t)a[2 * i] | ((uint32_t)a[2 * i + 1] << 8);
    return x & 0xFFFFu;
}

/* Offset and size per chain of a table in a group A or B record. */
bool group_table(caldb_table t, uint32_t group, uint32_t *off, uint32_t *size)
{
    const uint32_t a = group == CALDB_GROUP_A ? 160u : 0u;
    switch (t) {
    case CALDB_T_RXDCO: *off = 0, *size = 1176; return true;
    case CALDB_T_COMBIQ2: *off = 7056, *size = 216; return true;
    case CALDB_T_COMBIQ1: *off = 7488, *size = 408; return true;
    case CALDB_T_COMBIQ0: *off = 8304, *size = 1176; return true;
    case CALDB_T_COMBIQ4: *off = 10656, *size = 80; return true;
    case CALDB_T_COMBIQ3: *off = 10816 + a, *size = 344; return true;
    case CALDB_T_ADC: *off = 11504 + a, *size = 44; return true;
    case CALDB_T_PADROOP: *off = 11768 + a, *size = 160; return true;
    default: return false;
    }
}

}  // namespace

uint32_t phyrf_caldb_GroupAOff(uint32_t nB) { return align4(CALDB_GROUPB_OFF + nB * CALDB_GROUPB_REC_BYTES); }

uint32_t phyrf_caldb_LayoutBytes(uint32_t nB, uint32_t nA)
{
    return phyrf_caldb_GroupAOff(nB) + nA * CALDB_GROUPA_REC_BYTES;
}

uint32_t phyrf_caldb_TableOff(caldb_table t, uint32_t group, uint32_t subband, uint32_t chain, uint32_t tblIdx,
                              uint32_t nB, uint32_t nA)
{
    if (chain >= CALDB_CHAINS || tblIdx >= CALDB_TBL_IDXS || nB > CALDB_FREQ_ROWS || nA > CALDB_FREQ_ROWS)
        return CALDB_NO_TABLE;
    if (t == CALDB_T_DAC) {
        if (group != CALDB_GROUP0 || subband >= CALDB_GROUP0_SUBBANDS)
            return CALDB_NO_TABLE;
        return CALDB_GROUP0_OFF + subband * CALDB_GROUP0_REC_BYTES + 4320u + chain * 136u;
    }
    if (group != CALDB_GROUP_A && group != CALDB_GROUP_B)
        return CALDB_NO_TABLE;
    const uint32_t rows = group == CALDB_GROUP_A ? nA : nB;
    if (subband >= rows)
        return CALDB_NO_TABLE;
    if (t == CALDB_T_DPD_MEMORYLESS || t == CALDB_T_DPD_MEMORY) {
        const bool ml = t == CALDB_T_DPD_MEMORYLESS;
        const uint32_t base = ml ? (group == CALDB_GROUP_A ? CALDB_REGION2_OFF : CALDB_REGION1_OFF)
                                 : (group == CALDB_GROUP_A ? CALDB_REGION4_OFF : CALDB_REGION3_OFF);
        const uint32_t end = ml ? (group == CALDB_GROUP_A ? CALDB_REGION3_OFF : CALDB_REGION2_OFF)
                                : (group == CALDB_GROUP_A ? 1859796u : CALDB_REGION4_OFF);
        const uint32_t off = base + subband * (ml ? CALDB_DPD_ML_SUBBAND : CALDB_DPD_M_SUBBAND) +
                             tblIdx * (ml ? CALDB_DPD_ML_TBL : CALDB_DPD_M_TBL) +
                             chain * (ml ? CALDB_DPD_ML_CHAIN : CALDB_DPD_M_CHAIN);
        /* A sub-band past the region's room has no table. */
        return off + (ml ? CALDB_DPD_ML_CHAIN : CALDB_DPD_M_CHAIN) <= end ? off : CALDB_NO_TABLE;
    }
    uint32_t off = 0, size = 0;
    if (!group_table(t, group, &off, &size))
        return CALDB_NO_TABLE;
    const uint32_t rec = group == CALDB_GROUP_A ? phyrf_caldb_GroupAOff(nB) + subband * CALDB_GROUPA_REC_BYTES
                                                : CALDB_GROUPB_OFF + subband * CALDB_GROUPB_REC_BYTES;
    return rec + off + chain * size;
}

uint32_t phyrf_caldb_VerifyChecksum(const uint8_t *area, uint32_t len)
{
    if (area != nullptr && len >= CALDB_CHECKSUM_WORDS * 2u && xor16(area) == 0xFFFFu)
        return 1;
    if (phyrf_caldb_dbgLog)
        WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "ERROR: CalDB checksum failure\n");
    return 0;
}

void phyrf_caldb_UpdateChecksum(uint8_t *area, uint32_t len)
{
    if (area == nullptr || len < CALDB_CHECKSUM_WORDS * 2u)
        return;
    for (uint32_t i = 0; i < 4; i++)
        area[CALDB_CHECKSUM_OFF + i] = 0;
    const uint32_t c = ~xor16(area) & 0xFFFFu;
    area[CALDB_CHECKSUM_OFF] = (uint8_t)c;
    area[CALDB_CHECKSUM_OFF + 1] = (uint8_t)(c >> 8);
}

uint32_t phyrf_caldb_AreaUsable(const uint8_t *area, uint32_t len, uint32_t nB, uint32_t nA)
{
    if (area == nullptr || nB > CALDB_FREQ_ROWS || nA > CALDB_FREQ_ROWS || len < phyrf_caldb_LayoutBytes(nB, nA))
        return 0;
    return phyrf_caldb_VerifyChecksum(area, len);
}

caldb_freq_table *phyrf_caldb_freq_table(void) { return &g_freq; }

uint32_t phyrf_caldb_MapFrequency(const caldb_freq_table *t, uint32_t group, uint32_t bw, uint32_t freq,
                                  uint32_t calType, caldb_lookup *out)
{
    *out = caldb_lookup{CALDB_GROUP_B, 0, 1, 0, t != nullptr ? t->firstA : 0u};
    uint32_t result = 0;
    if (freq >= 2485u && freq < 4900u) {
        if (phyrf_caldb_dbgLog) {
            WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "ERROR: invalid band of %d\n", freq);
            WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "ERROR: illegal band access detected! asserting here\n");
        }
    } else {
        out->is2G = freq < 2485u ? 1u : 0u;
        bool found = false;
        if (t != nullptr && group < 3 && bw < CALDB_BW_INDEXES) {
            /* Rows of a group: group B from row 0, group A from its first
             * row; a range or remap index outside them fails the lookup. */
            const uint32_t lo = group == CALDB_GROUP_B ? 0u : t->firstA;
            const uint32_t n = group == CALDB_GROUP_B ? t->nB : t->nA;
            const uint32_t hi = lo + n < CALDB_FREQ_ROWS ? lo + n : CALDB_FREQ_ROWS;
            const uint32_t first = t->range[group][bw][0], last = t->range[group][bw][1];
            if (group == CALDB_GROUP0 || (first >= lo && last < hi && first <= last)) {
                const uint32_t end = last < CALDB_FREQ_ROWS ? last : CALDB_FREQ_ROWS - 1u;
                for (uint32_t r = first; r <= end && !found; r++) {
                    const uint32_t *w = t->row[r];
                    if (freq < w[0] || freq > w[1])
                        continue;
                    const uint32_t remap = group != CALDB_GROUP0 && w[7] == 1u ? w[8] : w[3];
                    const uint32_t rows = group == CALDB_GROUP0 ? CALDB_GROUP0_SUBBANDS : n;
                    if (remap >= rows)
                        break;
                    found = true;
                    *out = caldb_lookup{group, remap, out->is2G, 0, r};
                }
            }
        }
        if (found) {
            static const uint16_t k_range[4][2] = {{5260, 5720}, {5230, 5690}, {5210, 5570}, {5580, 5570}};
            const uint32_t b = bw < 4 ? bw : 0u;
            out->inRange = freq >= k_range[b][0] && freq <= k_range[b][1] ? 1u : 0u;
            result = 1;
        } else if (phyrf_caldb_dbgLog) {
            WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "ERROR: illegal channel access detected! asserting here\n");
        }
    }
    WLAN_LOG(CALDB_LOG_MODULE,
             CALDB_LOG_LEVEL,
             ":::: frequency=%d, bandw:%d calTypeIdx=%d,  *mapToCalGroupIdx=%d, *rfsub =%d, *sequentialSubBandIdx=%d\n",
             freq,
             bw,
             calType,
             out->group,
             out->remap,
             out->seq);
    return result;
}

uint32_t phyrf_caldb_FcsDecide(const caldb_ptr_rec *r, uint32_t chainMask)
{
    uint32_t result = CALDB_FCS_NOTHING;
    for (uint32_t c = 0; c < CALDB_CHAINS; c++) {
        if ((chainMask & (1u << c)) == 0)
            continue;
        if (r->prev[c] == r->cur[c] && r->prevValid[c] == CALDB_VALID)
            continue;
        result =
            r->curValid[c] == CALDB_VALID && result != CALDB_FCS_CALIBRATE ? CALDB_FCS_RESTORE : CALDB_FCS_CALIBRATE;
    }
    return result;
}

uint32_t phyrf_caldb_FcsRxdco(const caldb_ptr_rec *r, uint32_t chainMask, uint32_t override)
{
    if (override) {
        WLAN_LOG(CALDB_LOG_MODULE,
                 CALDB_LOG_LEVEL,
                 "CheckRXDCOForFCS: Skipping restore from CALDB for RxDCO cal via debug command\n");
        return CALDB_FCS_CALIBRATE;
    }
    return phyrf_caldb_FcsDecide(r, chainMask);
}

/* ---- the database in use ---- */

uint32_t phyrf_caldb_fcsOverride;

namespace {

struct caldb_state {
    uint8_t *base;
    uint32_t len;
    uint32_t taken_addr, taken_len; /* the download last looked at */
    uint32_t update_mask;
    caldb_ptr_rec simple[7][CALDB_TBL_INDEXES];
    caldb_ptr_rec comb[CALDB_TBL_INDEXES][CALDB_COMB_TABLES];
};
caldb_state g_db;

/* Types with tables and their slot among the simple records. */
int slot_of(uint32_t calType)
{
    switch (calType) {
    case 0: return 0;  /* ADC */
    case 1: return 1;  /* DAC */
    case 4: return 2;  /* RXDCO */
    case 13: return 3; /* DPD_MEMORYLESS */
    case 14: return 4; /* DPD_MEMORY */
    case 23: return 5; /* PADROOP */
    default: return -1;
    }
}
constexpr uint32_t k_comb_type = 5;

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

caldb_table table_of(uint32_t calType, uint32_t combTable)
{
    static const caldb_table k_comb[CALDB_COMB_TABLES] = {
        CALDB_T_COMBIQ0, CALDB_T_COMBIQ1, CALDB_T_COMBIQ2, CALDB_T_COMBIQ3, CALDB_T_COMBIQ4};
    switch (calType) {
    case 0: return CALDB_T_ADC;
    case 1: return CALDB_T_DAC;
    case 4: return CALDB_T_RXDCO;
    case 13: return CALDB_T_DPD_MEMORYLESS;
    case 14: return CALDB_T_DPD_MEMORY;
    case 23: return CALDB_T_PADROOP;
    default: return k_comb[combTable < CALDB_COMB_TABLES ? combTable : 0];
    }
}

uint32_t tables_of(uint32_t calType) { return calType == k_comb_type ? CALDB_COMB_TABLES : 1u; }

}  // namespace

namespace {
uint8_t *g_override;
uint32_t g_override_len;
}  // namespace

void phyrf_caldb_area_override(uint8_t *area, uint32_t len)
{
    g_override = area;
    g_override_len = area != nullptr ? len : 0u;
}

uint8_t *phyrf_caldb(void)
{
    uint32_t len = g_override_len;
    const uint32_t addr = g_override != nullptr ? hcaPtrWord(g_override) : plat_get_cal_data_area(7, &len);
    if (addr != g_db.taken_addr || len != g_db.taken_len) {
        /* A new download (or none): taken once, checked once. */
        g_db.taken_addr = addr;
        g_db.taken_len = len;
        uint8_t *a = reinterpret_cast<uint8_t *>((uintptr_t)addr);
        const caldb_freq_table &t = g_freq;
        g_db.base = addr != 0 && phyrf_caldb_AreaUsable(a, len, t.nB, t.nA) ? a : nullptr;
        g_db.len = g_db.base != nullptr ? len : 0u;
        if (addr != 0 && g_db.base == nullptr)
            WLAN_LOG(CALDB_LOG_MODULE,
                     CALDB_LOG_LEVEL,
                     "calDbPtr is a Null pointer: the host's area of %d bytes is short of its layout or fails its "
                     "checksum",
                     len);
    }
    return g_db.base;
}

uint32_t phyrf_caldb_Len(void) { return phyrf_caldb() != nullptr ? g_db.len : 0u; }

void phyrf_caldb_Forget(void) { g_db = caldb_state{}; }

void *phyrf_caldb_GetEdpdBuffer(void)
{
    static void *buf;
    if (buf == nullptr) {
        buf = cmnos_allocram(1u, CALDB_EDPD_BUFFER_BYTES, 32u);
        WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "eDPD ptr %u", (uint32_t)(uintptr_t)buf);
    }
    return buf;
}

caldb_ptr_rec *phyrf_caldb_PtrRec(uint32_t calType, uint32_t tblIdx, uint32_t combTable)
{
    if (tblIdx >= CALDB_TBL_INDEXES)
        return nullptr;
    if (calType == k_comb_type)
        return combTable < CALDB_COMB_TABLES ? &g_db.comb[tblIdx][combTable] : nullptr;
    const int s = slot_of(calType);
    return s >= 0 ? &g_db.simple[s][tblIdx] : nullptr;
}

uint32_t phyrf_caldb_GetCalGroup(const phyrf_phy_ctx *ctx, uint32_t calType)
{
    (void)phyrf_ModeIndex();
    if (ctx == nullptr)
        return CALDB_GROUP_A;
    return calType == 1 || calType == 2 || calType == 15 || calType == 16 ? CALDB_GROUP0 : CALDB_GROUP_A;
}

uint32_t phyrf_cal_IsSbs(const phyrf_phy_ctx *ctx)
{
    const uint32_t mode = phyrf_ModeIndex();
    return ctx != nullptr && mode == CALDB_SBS_MODE_IDX ? 1u : 0u;
}

void phyrf_caldb_GetTablePtrs(phyrf_phy_ctx *chanCtx, uint32_t calType)
{
    const uint32_t idx = phyrf_reset_struct_get()->cur_tbl_idx;
    const uint32_t mask = phyrf_reset_struct_get()->curRxMask;
    const bool has = phyrf_caldb_PtrRec(calType, 0) != nullptr;
    if (has)
        for (uint32_t k = 0; k < tables_of(calType); k++)
            if (caldb_ptr_rec *r = phyrf_caldb_PtrRec(calType, idx, k))
                for (uint32_t c = 0; c < CALDB_CHAINS; c++)
                    if (mask & (1u << c))
                        r->cur[c] = r->curValid[c] = 0;
    const uint32_t cls = phyrf_cal_GetChanClass(chanCtx);
    /* A caller without a context asks for the default PHY's tables. */
    const uint32_t group = phyrf_caldb_GetCalGroup(chanCtx != nullptr ? chanCtx : phyrf_GetDefaultPhyCtx(), calType);
    caldb_lookup at{};
    const uint32_t found =
        phyrf_caldb_MapFrequency(&g_freq, group, cls, phyrf_cs_state_get()->cur_chan.mhz, calType, &at);
    uint8_t *base = phyrf_caldb();
    if (!has || base == nullptr || idx >= CALDB_TBL_INDEXES || (found == 0 && calType == 1))
        return;
    for (uint32_t k = 0; k < tables_of(calType); k++) {
        caldb_ptr_rec *r = phyrf_caldb_PtrRec(calType, idx, k);
        for (uint32_t c = 0; c < CALDB_CHAINS; c++) {
            if ((mask & (1u << c)) == 0)
                continue;
            const uint32_t off =
                phyrf_caldb_TableOff(table_of(calType, k), at.group, at.remap, c, 0, g_freq.nB, g_freq.nA);
            if (off == CALDB_NO_TABLE || off + 4u > g_db.len)
                continue;
            r->cur[c] = hcaPtrWord(base + off);
            r->curValid[c] = rd32(base + off);
            if (calType == 4 && at.group == CALDB_GROUP_A && phyrf_caldb_dbgLog)
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "groupA address = 0x%08x and valid = 0x%08x\n",
                         r->cur[c],
                         r->curValid[c]);
        }
    }
}

uint32_t phyrf_caldb_FcsCheck(phyrf_phy_ctx *chanCtx, uint32_t chainMask, uint32_t calType, uint32_t *result)
{
    (void)chanCtx;
    uint32_t out = CALDB_FCS_NOTHING;
    const uint32_t idx = phyrf_reset_struct_get()->cur_tbl_idx;
    if (phyrf_caldb_PtrRec(calType, 0) != nullptr && idx < CALDB_TBL_INDEXES) {
        if (calType < 32 && (phyrf_caldb_fcsOverride & (1u << calType)) != 0) {
            switch (calType) {
            case 4:
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "CheckRXDCOForFCS: Skipping restore from CALDB for RxDCO cal via debug command\n");
                break;
            case 23:
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "CheckPADROOPForFCS: Skipping restore from CALDB for PADROOP cal via debug command\n");
                break;
            case 0:
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "CheckADCForFCS: Skipping restore from CALDB for ADC cal via debug command\n");
                break;
            case 1:
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "CheckDACForFCS: Skipping restore from CALDB for DAC cal via debug command\n");
                break;
            case k_comb_type:
                WLAN_LOG(CALDB_LOG_MODULE,
                         CALDB_LOG_LEVEL,
                         "CheckCombCalForFCS: Skipping restore from CALDB for Comb cal via debug command\n");
                break;
            default: break;
            }
            out = CALDB_FCS_CALIBRATE;
        } else {
            /* Over the combined IQ type's first three tables. */
            const uint32_t n = calType == k_comb_type ? 3u : 1u;
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t d = phyrf_caldb_FcsDecide(phyrf_caldb_PtrRec(calType, idx, k), chainMask);
                if (d == CALDB_FCS_CALIBRATE || (d == CALDB_FCS_RESTORE && out == CALDB_FCS_NOTHING))
                    out = d;
            }
        }
    }
    if (result != nullptr)
        *result = out;
    return 1;
}

void phyrf_caldb_SetValid(uint32_t calType, uint32_t chain, uint32_t valid)
{
    caldb_ptr_rec *r = phyrf_caldb_PtrRec(calType, phyrf_reset_struct_get()->cur_tbl_idx);
    if (r == nullptr || chain >= CALDB_CHAINS)
        return;
    r->curValid[chain] = valid;
    uint8_t *base = phyrf_caldb();
    const uint32_t b = hcaPtrWord(base);
    /* The table's valid word, when the record points inside the area. */
    if (base != nullptr && r->cur[chain] >= b && r->cur[chain] - b + 4u <= g_db.len) {
        uint8_t *p = base + (r->cur[chain] - b);
        p[0] = (uint8_t)valid, p[1] = (uint8_t)(valid >> 8), p[2] = (uint8_t)(valid >> 16),
        p[3] = (uint8_t)(valid >> 24);
    }
    static const struct {
        uint8_t type, bit;
    } k_bits[] = {{14, 10}, {13, 9}, {23, 18}, {0, 3}, {1, 17}};
    for (const auto &k : k_bits)
        if (k.type == calType && valid == CALDB_VALID)
            g_db.update_mask |= 1u << k.bit;
}

void phyrf_caldb_Commit(uint32_t calType, uint32_t chainMask)
{
    const uint32_t idx = phyrf_reset_struct_get()->cur_tbl_idx;
    for (uint32_t k = 0; k < tables_of(calType); k++) {
        caldb_ptr_rec *r = phyrf_caldb_PtrRec(calType, idx, k);
        if (r == nullptr)
            return;
        for (uint32_t c = 0; c < CALDB_CHAINS; c++)
            if (chainMask & (1u << c)) {
                r->prev[c] = r->cur[c];
                r->prevValid[c] = r->curValid[c];
            }
    }
}

uint32_t phyrf_caldb_GetUpdateMask(void) { return g_db.update_mask; }

/* ---- channel summary ---- */

namespace {

constexpr uint32_t k_syn_max = 200;
constexpr uint32_t k_find_max = 100;

uint8_t *syn_rec(uint32_t idx)
{
    uint8_t *base = phyrf_caldb();
    if (base == nullptr || idx >= k_syn_max)
        return nullptr;
    const uint32_t at = CALDB_SYNOPSIS_OFF + idx * CALDB_SYNOPSIS_BYTES;
    return at + CALDB_SYNOPSIS_BYTES <= g_db.len ? base + at : nullptr;
}
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void wr32(uint8_t *p, uint32_t v)
{
    wr16(p, v);
    wr16(p + 2, v >> 16);
}
uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

/* The bandwidth class of a phy mode as the lookup's classes order it. */
uint32_t mode_class(uint32_t mode)
{
    const uint64_t b = mode < 64 ? (uint64_t)1u << mode : 0u;
    if (mode == 30)
        return 5;
    if (b & 0x8121093Fu)
        return 0;
    if (b & phyrf_cal_class1ModeMask)
        return 1;
    if (b & 0x04842400u)
        return 2;
    if (b & 0x1818C000u)
        return 3;
    return 0;
}

}  // namespace

uint32_t phyrf_caldb_UpdateSynopsis(uint32_t idx, uint32_t freq, uint32_t f1, uint32_t f2, uint32_t phyMode,
                                    uint32_t resetStart, uint32_t resetEnd)
{
    if (phyrf_caldb() == nullptr)
        return 0;
    uint8_t *r = syn_rec(idx);
    if (r == nullptr) {
        WLAN_LOG(CALDB_LOG_MODULE, CALDB_LOG_LEVEL, "updating_caldB_synopsis: Error MAX of calChTablEntry reached");
        WLAN_LOG(CALDB_LOG_MODULE,
                 CALDB_LOG_LEVEL,
                 "update Failed for calChTablEntry:%d chan:%d phymode:%d",
                 idx,
                 freq,
                 phyMode);
        return 0;
    }
    std::memset(r, 0, CALDB_SYNOPSIS_BYTES);
    wr16(r, idx);
    r[2] = (uint8_t)phyMode;
    r[3] = 0;
    wr32(r + 4, resetStart);
    wr32(r + 8, resetEnd);
    wr16(r + 12, freq);
    wr16(r + 14, f1);
    wr16(r + 16, f2);
    uint32_t tpc = freq, cls = 0;
    phyrf_caldb_GetTpcFreq(freq, phyMode, &tpc, &cls);
    wr16(r + 18, tpc);
    const uint32_t t =
        phyrf_reset_struct_get()->cur_tbl_idx < CALDB_TBL_INDEXES ? phyrf_reset_struct_get()->cur_tbl_idx : 0u;
    for (uint32_t c = 0; c < CALDB_CHAINS; c++) {
        const caldb_ptr_rec &rx = g_db.simple[2][t];
        wr32(r + 20 + 4 * c, rx.cur[c]);
        r[28 + c] = (uint8_t)rx.curValid[c];
        if (phyrf_caldb_dbgLog)
            WLAN_LOG(CALDB_LOG_MODULE,
                     CALDB_LOG_LEVEL,
                     "updating_caldB_synopsis: RXDCO, \tchainIdx=%d, \tAddr=0x%08x, \tValid=0x%08x\n",
                     c,
                     rx.cur[c],
                     rx.curValid[c]);
        for (uint32_t k = 0; k < 3; k++) {
            const caldb_ptr_rec &cb = g_db.comb[t][k];
            wr32(r + 32 + 8 * k + 4 * c, cb.cur[c]);
            r[56 + 2 * k + c] = (uint8_t)cb.curValid[c];
        }
        const struct {
            uint32_t slot, addr_at, valid_at;
        } k_kinds[] = {{1, 64, 72}, {0, 76, 84}, {5, 88, 96}}; /* DAC, ADC, PADROOP */
        for (const auto &k : k_kinds) {
            const caldb_ptr_rec &p = g_db.simple[k.slot][t];
            wr32(r + k.addr_at + 4 * c, p.cur[c]);
            r[k.valid_at + c] = (uint8_t)p.curValid[c];
        }
    }
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    cur.mhz = (uint16_t)freq;
    cur.band_center_freq1 = (uint16_t)f1;
    cur.band_center_freq2 = (uint16_t)f2;
    cur.phy_mode = (uint8_t)phyMode;
    return 1;
}

void phyrf_caldb_InvalidateEntry(uint32_t idx)
{
    if (uint8_t *r = syn_rec(idx))
        wr16(r, CALDB_SYN_UNUSED);
}

uint32_t phyrf_caldb_FindEntry(uint32_t freq, uint32_t bwClass)
{
    for (uint32_t i = 0; i < k_find_max; i++) {
        const uint8_t *r = syn_rec(i);
        if (r == nullptr || rd16(r) == CALDB_SYN_UNUSED)
            return 0;
        if (rd16(r + 18) == freq && mode_class(r[2]) == bwClass)
            return i;
        const uint8_t *next = syn_rec(i + 1);
        if (next == nullptr || rd16(next) == CALDB_SYN_UNUSED)
            return 0;
    }
    return 0;
}

uint32_t phyrf_caldb_CalTemperature(uint32_t idx)
{
    const uint8_t *r = syn_rec(idx);
    return r != nullptr ? rd16(r + 98) : 255u;
}

void phyrf_caldb_SetCalTemperature(uint32_t idx, uint32_t t)
{
    if (uint8_t *r = syn_rec(idx))
        wr16(r + 98, t);
}

uint32_t phyrf_caldb_ModeClass(uint32_t phyMode) { return mode_class(phyMode); }

void phyrf_caldb_GetTpcFreq(uint32_t mhz, uint32_t phyMode, uint32_t *freq, uint32_t *bwClass)
{
    const uint32_t cls = mode_class(phyMode);
    uint32_t f = mhz;
    caldb_lookup at{};
    if (phyrf_caldb() != nullptr && phyrf_caldb_MapFrequency(&g_freq, CALDB_GROUP_A, cls, mhz, 0, &at) == 1 &&
        at.seq < CALDB_FREQ_ROWS && g_freq.row[at.seq][6] != 0)
        f = g_freq.row[at.seq][6];
    if (freq != nullptr)
        *freq = f;
    if (bwClass != nullptr)
        *bwClass = cls;
}
