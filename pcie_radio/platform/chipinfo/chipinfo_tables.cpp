/*
 * The chip-information client's configuration: which part numbers name
 * which chips, the chips' names and families.  Read-only.
 */
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient.h"

const chipinfo_partnum_row chipinfo_partnum_table[CHIPINFO_PARTNUM_ROWS] = {
    {0x2001, 0x1A1},
    {0x2002, 0x1A2},
    {0x2003, 0x1A3},
    {0x2004, 0x1A4},
    {0x2005, 0x1A5},
    {0x2006, 0x1A6},
    {0x2007, 0x1A7},
    {0x2008, 0x1A8},
    {0x2012, 0x1B2},
};

const chipinfo_chip_row chipinfo_chip_table[CHIPINFO_CHIP_ROWS] = {
    {0, 0},
    {0x1A1, 1},
    {0x1A2, 2},
    {0x1A3, 3},
    {0x1A4, 4},
    {0x1A5, 5},
    {0x1A6, 6},
    {0x1A7, 7},
    {0x1A8, 8},
    {0x1B2, 9},
};

const chipinfo_name_row chipinfo_name_table[CHIPINFO_NAME_ROWS] = {
    {"UNKNOWN", 0, 0},
    {"PRADIO1100", 0x61, 1},
    {"PRADIO1200", 0x61, 2},
    {"PRADIO1300", 0x62, 3},
    {"PRADIO1400", 0x62, 4},
    {"PRADIO2100", 0x63, 5},
    {"PRADIO2200", 0x63, 6},
    {"PRADIO2300", 0x64, 7},
    {"PRADIO2400", 0x64, 8},
    {"PRADIO3200-DUAL-BAND-ACCESS-POINT", 0x65, 9},
};

const uint32_t chipinfo_family_table[CHIPINFO_FAMILY_ROWS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x66,
};
