// The PCIe-radio image's DDR regions 0, 1 and 3 laid as its arenas, for
// tests, benchmarks and fuzz targets (no test framework needed).
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"

namespace pcie_test {

/* Regions 0, 1 and 3 laid afresh as the image's arenas (arena 3 the soc
 * arena over the SRAM region, with bus addresses). */
inline void lay_region_arenas()
{
    plat_region_reset();
    plat_host_mem_reset();
    cmnos_allocram_reset();
    for (uint32_t id : {REGION_HRAM, REGION_HCRAM, REGION_SRAM})
        plat_region_init(id);
    for (uint32_t id : {REGION_HRAM, REGION_HCRAM, REGION_SRAM})
        plat_arena_register(id);
}

/* The same, once per process: the benchmarks of one executable share the
 * regions (a region once mapped cannot be mapped again). */
inline void lay_region_arenas_once()
{
    static bool laid = false;
    if (!laid)
        lay_region_arenas();
    laid = true;
}

}  // namespace pcie_test
