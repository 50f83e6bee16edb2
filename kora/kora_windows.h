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
