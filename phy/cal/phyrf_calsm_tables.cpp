/*
 * The cal DB shadow tables of the calibration state machines
 * (phyrf_calsm_tables.h).
 */
#include "phy/phyrf_calsm_tables.h"

#include <cstring>

#include "phy/phyrf_caldb.h"

namespace {

constexpr uint32_t kBytes[PHYRF_CALSM_SHADOW_TABLES] = {1184, 288, 3552, 864};
constexpr uint32_t kOffsets[PHYRF_CALSM_SHADOW_TABLES] = {0x1C38D4u, 0x1C3D74u, 0x1C3E94u, 0x1C4C74u};
static_assert(kOffsets[0] == PHYRF_CALDB_TRX_TABLES_OFF, "the first section opens the cal DB's table area");
static_assert(kOffsets[1] == kOffsets[0] + kBytes[0] && kOffsets[2] == kOffsets[1] + kBytes[1] &&
                  kOffsets[3] == kOffsets[2] + kBytes[2],
              "the sections lie back to back");

uint8_t g_t0[1184], g_t1[288], g_t2[3552], g_t3[864];

struct shadow_desc {
    uint8_t *tbl[PHYRF_CALSM_SHADOW_TABLES];
    uint16_t marker;
    uint8_t mark_byte;
    uint8_t rsv[PHYRF_CALSM_SHADOW_DESC_BYTES - 4 * PHYRF_CALSM_SHADOW_TABLES - 3];
};
static_assert(sizeof(shadow_desc) == PHYRF_CALSM_SHADOW_DESC_BYTES || sizeof(void *) != 4,
              "the descriptor is 60 bytes on the 32-bit target");
shadow_desc g_desc;

bool fits(uint32_t t, uint32_t len) { return kOffsets[t] <= len && len - kOffsets[t] >= kBytes[t]; }

}  // namespace

uint32_t phyrf_calsm_ShadowBytes(uint32_t t) { return t < PHYRF_CALSM_SHADOW_TABLES ? kBytes[t] : 0u; }
uint32_t phyrf_calsm_ShadowOffset(uint32_t t) { return t < PHYRF_CALSM_SHADOW_TABLES ? kOffsets[t] : 0u; }
uint8_t *const *phyrf_calsm_ShadowTables(void) { return g_desc.tbl; }
uint16_t phyrf_calsm_ShadowMarker(void) { return g_desc.marker; }
uint8_t phyrf_calsm_ShadowMarkByte(void) { return g_desc.mark_byte; }

void phyrf_calsm_ShadowReset(void)
{
    memset(&g_desc, 0, sizeof g_desc);
    memset(g_t0, 0, sizeof g_t0);
    memset(g_t1, 0, sizeof g_t1);
    memset(g_t2, 0, sizeof g_t2);
    memset(g_t3, 0, sizeof g_t3);
    g_desc.tbl[0] = g_t0;
    g_desc.tbl[1] = g_t1;
    g_desc.tbl[2] = g_t2;
    g_desc.tbl[3] = g_t3;
    g_desc.marker = PHYRF_CALSM_SHADOW_NO_MARK;
    g_desc.mark_byte = 0xFF;
}

uint32_t phyrf_calsm_ShadowReload(void)
{
    if (!masterCalDbExist() || g_desc.tbl[0] == nullptr)
        return 0;
    for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
        if (!fits(t, caldb_tempBinLen))
            return 0;
    for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++)
        memcpy(g_desc.tbl[t], caldb_tempBinFile + kOffsets[t], kBytes[t]);
    return 1;
}

uint32_t phyrf_calsm_ShadowWriteBack(uint8_t *area, uint32_t len)
{
    if (area == nullptr)
        return 0;
    uint32_t written = 0;
    for (uint32_t t = 0; t < PHYRF_CALSM_SHADOW_TABLES; t++) {
        if (!fits(t, len))
            continue;
        if (g_desc.tbl[t] != nullptr)
            memcpy(area + kOffsets[t], g_desc.tbl[t], kBytes[t]);
        else
            memset(area + kOffsets[t], 0, kBytes[t]);
        written++;
    }
    return written == PHYRF_CALSM_SHADOW_TABLES ? 1u : 0u;
}
