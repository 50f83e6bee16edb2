/*
 * Chip-information client of the PCIe-radio image.
 *
 * The image keeps the query set and method numbers of the root domain's
 * "ChipInfo" driver (0x101 to 0x110) but answers from the identity
 * registers of its own PCIe-attached radio chip; only in protection domain
 * 2 does it forward every query to the driver.  ChipInfo_Invoke is the
 * common client's entry, with the same arguments.
 */
#pragma once

#include <cstdint>

#include "core/chipinfo/ChipInfoKVIClient.h"

#define CHIPINFO_NAME_BYTES 32
#define CHIPINFO_NOT_SUPPORTED (-42)

struct chipinfo_local_t {
    uint8_t filled;
    uint32_t part_number;
    uint32_t chip_id;
    uint32_t version; /* major in bits 16-31, minor in bits 0-15 */
    uint32_t version_id;
    uint32_t family_id;
    uint32_t name_index;
    char name[CHIPINFO_NAME_BYTES];
    uint32_t hwrevnum;
    uint32_t soc_hw_version;
    uint32_t unfilled[2]; /* answered as 0 */
};
extern chipinfo_local_t chipinfo_local;

/* Reads the identity through the chip's register window at base, the first
 * time; later calls change nothing.  Returns 0. */
uint32_t chipinfo_local_init(uint32_t base);
/* Init group 2: keeps the protection domain's id. */
void chipinfo_init(void);

/* The configuration tables (rows are chip identifiers). */
struct chipinfo_partnum_row {
    uint32_t part_number;
    uint32_t chip_id;
};
struct chipinfo_chip_row {
    uint32_t chip_id;
    uint32_t name_index;
};
struct chipinfo_name_row {
    const char *name;
    uint32_t family_id;
    uint32_t index;
};
#define CHIPINFO_PARTNUM_ROWS 9
#define CHIPINFO_CHIP_ROWS 10
#define CHIPINFO_NAME_ROWS 10
#define CHIPINFO_FAMILY_ROWS 36
extern const chipinfo_partnum_row chipinfo_partnum_table[CHIPINFO_PARTNUM_ROWS];
extern const chipinfo_chip_row chipinfo_chip_table[CHIPINFO_CHIP_ROWS];
extern const chipinfo_name_row chipinfo_name_table[CHIPINFO_NAME_ROWS];
extern const uint32_t chipinfo_family_table[CHIPINFO_FAMILY_ROWS];
