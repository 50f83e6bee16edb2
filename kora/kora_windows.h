/*
 * The image's fixed address windows, shared by the stand-in's own files (not
 * for image code): the table, their reservation and lookups.
 *
 * A window is reserved inaccessible (PROT_NONE) so that nothing else of the
 * process can land there and a stray direct access faults at once; memory
 * blocks inside it are mapped read-write over that reservation later.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace kora_windows {

struct window {
    const char *name;
    uint32_t base;
    uint32_t size;
};

/* The windows, in a fixed order.  Plain constant data, so that code which
 * runs before the sanitizer runtime has started may read it. */
inline constexpr window k_table[] = {
    {"WLSX_BASE_ADDR", 0xE5000000u, 0x1100000u},
    {"GCC_CLK_CTL_REG_BASE_ADDR", 0xA1800000u, 0x200000u},
    {"EDPD_CAL_ACC_BASE_ADDR", 0xA0058000u, 0x8000u},
    {"NONSECURE_CE_REGION", 0x4C0E0000u, 0x30000u},
    {"SECURE_CE_REGION", 0x4C110000u, 0x30000u},
    {"HOST_MEMORY_WINDOW", 0xB0000000u, 0x10000000u},
};
inline constexpr size_t k_table_count = sizeof(k_table) / sizeof(k_table[0]);

/* The table, in a fixed order. */
const window *table(size_t *count);

/* Reserves every window not yet reserved; true when all are held. */
bool reserve_all(void);

/* The reserved window that holds [addr, addr + size) entirely, or nullptr. */
const window *reserved_window_holding(uint32_t addr, uint32_t size);

/* Reserves [base, base + size) inaccessible, only when nothing is mapped
 * there; false otherwise (nothing is changed then). */
bool reserve_range(uint32_t base, uint32_t size);

}  // namespace kora_windows
