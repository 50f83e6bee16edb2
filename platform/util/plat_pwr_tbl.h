/*
 * The platform's power table: eight 8-byte entries, each a 16-bit power
 * word, a flag byte and a value word.  Whoever sets a power fills its
 * entry; the WAL's TPC compliance marks (flag bit 0) every entry whose
 * power word is not 0 after the PHY/RF layer took the host's powers.
 * Written and read on the thread that runs the host's power commands.
 */
#pragma once

#include <cstdint>

#define PLAT_PWR_TBL_ENTRIES 8u
#define PLAT_PWR_TBL_F_APPLIED 0x01u

struct plat_pwr_tbl_entry {
    uint16_t power;
    uint8_t flags;
    uint8_t rsvd;
    uint32_t value;
};
static_assert(sizeof(plat_pwr_tbl_entry) == 8, "power table entry is 8 bytes");

/* The table's PLAT_PWR_TBL_ENTRIES entries. */
plat_pwr_tbl_entry *plat_pwr_tbl_get(void);
