/*
 * Map from WLAN module ids (0-150) to compact indexes, for per-module tables
 * that only the modules in use occupy.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define PLAT_MODULE_IDX_MODULES 151u
#define PLAT_MODULE_IDX_FIRST_FREE 20u
#define PLAT_MODULE_IDX_NONE 0xFFu

struct plat_module_idx_map {
    uint8_t next_free;                        /* starts at 20 */
    uint8_t count;                            /* 151 */
    uint8_t idx[PLAT_MODULE_IDX_MODULES];     /* 0xFF: not assigned yet */
    kora_mutex_t lock;                        /* serialises assignments */
};

/* Creates the map from the soc arena with the preassigned modules (once). */
void plat_module_idx_init(void);
/* Stores index for module under the map's lock (module 151 and above ignored). */
void plat_module_idx_set(uint32_t module, uint8_t index);
/* The module's index; an unassigned module takes the next free one.  0xFF for
 * a module id above 150 or when the indexes are used up. */
uint8_t plat_module_idx_get(uint32_t module);
/* The dense bit index of a module id, as the connection pause's module
 * maps use it: the same index as plat_module_idx_get. */
uint8_t plat_module_bit_idx_get(uint32_t module);

/* The map, or null before plat_module_idx_init (tests, diagnostics). */
const plat_module_idx_map *plat_module_idx_map_get(void);
