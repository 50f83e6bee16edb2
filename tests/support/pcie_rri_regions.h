// The PCIe-radio image's DDR regions and register command engine in a test
// process: the chip's windows mapped, regions 0, 1 and 3 laid as arenas
// (arena 3 the soc arena over the SRAM region, with bus addresses), and
// the engine and its model set up afresh.
#pragma once

#include "hw/hw_chip_rri.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_region_arenas.h"

namespace pcie_test {

inline void fresh_rri_regions()
{
    reset_chip();
    map_windows(0);
    plat_main_window = pcie_axi_base;
    plat_chip_variant = 0;
    lay_region_arenas();
    hw_chip::rri_reset();
    plat_rri_init();
}

/* What fresh_rri_regions laid, forgotten. */
inline void forget_rri_regions()
{
    plat_region_reset();
    kora_sim::fixed_map_reset();
}

}  // namespace pcie_test
