/*
 * Module index map.
 *
 * Per-module tables of the WLAN layers (log levels, statistics) are indexed
 * by a compact index instead of the module id, so that only modules that
 * exist take a row.  Twenty modules that are always present have fixed
 * indexes 0-19; any other module gets the next free index the first time
 * anyone asks for it, from any thread.
 *
 * Locking rule: reading an assigned entry takes no lock (an entry changes
 * once, from 0xFF to its index, and a byte store is atomic); assignment
 * takes the map's mutex and re-reads the entry inside it, so two threads
 * asking for the same new module get the same index.  Creation happens once,
 * by the first caller, and stops the image only if the soc arena is
 * exhausted.
 */
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

struct preassigned {
    uint8_t module, index;
};
constexpr preassigned kPreassigned[] = {
    {6, 0},   {8, 1},   {11, 2},  {12, 3},  {13, 4},  {16, 5},   {17, 6},   {32, 7},   {33, 8},   {7, 9},
    {20, 10}, {42, 11}, {68, 12}, {19, 13}, {87, 14}, {88, 15},  {90, 16},  {100, 17}, {103, 18}, {114, 19},
};
static_assert(sizeof(kPreassigned) / sizeof(kPreassigned[0]) == PLAT_MODULE_IDX_FIRST_FREE,
              "indexes below the first free one are all preassigned");

plat_module_idx_map *g_map;
/* 0 none, 1 being created, 2 ready. */
uint32_t g_state;

plat_module_idx_map *map_ready(void)
{
    if (__atomic_load_n(&g_state, __ATOMIC_ACQUIRE) != 2)
        plat_module_idx_init();
    return g_map;
}

}  // namespace

void plat_module_idx_init(void)
{
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&g_state, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        while (__atomic_load_n(&g_state, __ATOMIC_ACQUIRE) != 2)
            kora_futex_wait(&g_state, 1);
        return;
    }
    auto *m = static_cast<plat_module_idx_map *>(cmnos_allocram_soc_arena(sizeof(plat_module_idx_map)));
    m->next_free = PLAT_MODULE_IDX_FIRST_FREE;
    m->count = PLAT_MODULE_IDX_MODULES;
    memset(m->idx, PLAT_MODULE_IDX_NONE, sizeof(m->idx));
    for (const preassigned &p : kPreassigned)
        m->idx[p.module] = p.index;
    cmnos_mutex_init(&m->lock);
    g_map = m;
    __atomic_store_n(&g_state, 2, __ATOMIC_RELEASE);
    kora_futex_wake(&g_state, 0x7FFFFFFF);
}

void plat_module_idx_set(uint32_t module, uint8_t index)
{
    plat_module_idx_map *m = map_ready();
    if (module >= m->count)
        return;
    kora_mutex_lock(&m->lock);
    __atomic_store_n(&m->idx[module], index, __ATOMIC_RELEASE);
    kora_mutex_unlock(&m->lock);
}

uint8_t plat_module_idx_get(uint32_t module)
{
    plat_module_idx_map *m = map_ready();
    if (module >= m->count)
        return PLAT_MODULE_IDX_NONE;
    uint8_t idx = __atomic_load_n(&m->idx[module], __ATOMIC_ACQUIRE);
    if (idx != PLAT_MODULE_IDX_NONE)
        return idx;
    kora_mutex_lock(&m->lock);
    idx = m->idx[module];
    if (idx == PLAT_MODULE_IDX_NONE && m->next_free != PLAT_MODULE_IDX_NONE) {
        idx = m->next_free++;
        __atomic_store_n(&m->idx[module], idx, __ATOMIC_RELEASE);
    }
    kora_mutex_unlock(&m->lock);
    return idx;
}

uint8_t plat_module_bit_idx_get(uint32_t module) { return plat_module_idx_get(module); }

const plat_module_idx_map *plat_module_idx_map_get(void)
{
    return __atomic_load_n(&g_state, __ATOMIC_ACQUIRE) == 2 ? g_map : nullptr;
}

void plat_module_idx_reset(void)
{
    g_map = nullptr;
    __atomic_store_n(&g_state, 0, __ATOMIC_RELEASE);
}
