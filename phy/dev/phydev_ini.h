/*
 * INI tables and their commit engine: rows of register addresses with one
 * value per operating mode, written into a PHY's register window (and
 * mirrored into its second window when it has one and a chain mask is
 * above 3).
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* One row, 28 bytes of little-endian words; a table ends with a row whose
 * first word is 0. */
struct phyIniRow {
    uint32_t data;   /* register offsets (address list) or entries */
    uint32_t values; /* value rows of an address list; 0: an entry row */
    uint32_t count;  /* registers */
    uint8_t cols;    /* columns of a value row or an entry */
    uint8_t pad[3];
    uint32_t layout;   /* layout of the value array (read the same way) */
    uint32_t maskFlag; /* non-zero: each register carries a write mask */
    uint32_t unused;
};
static_assert(sizeof(phyIniRow) == 28, "an INI row is 28 bytes");

void phyIniAgCommitTable(const phyInput *in, const phyIniRow *table, uint32_t col, uint32_t direct, uint32_t again,
                         uint32_t indexed, uint32_t indexBase);
uint32_t phyIniModeIndex(uint32_t bwCode, uint32_t bandCode);
/* The indexed writer's base of the RFA INI and the reset steps' one. */
#define PHY_INI_INDEX_BASE_RFA 0x2C0000u
#define PHY_INI_INDEX_BASE_RESET 0x5C0000u
