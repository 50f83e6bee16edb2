// The PCIe-radio image's memory as the platform thread leaves it before
// the host's first message, for the fuzz targets that feed it host input:
// no region defined, the image's DDR window reserved again, no host memory
// taken, an empty arena and interrupt layer, and the interrupt engine "IE"
// registered with GSLI (deregister it when the input is done).
#pragma once

#include "core/gsli/gsli.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"

namespace pcie_mem_rig {

inline int32_t ie_ok(GSLIRecord *) { return 0; }
inline const GSLISpec k_ie = {241, ie_ok, ie_ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

inline void fresh(void)
{
    plat_region_reset();
    kora_sim::fixed_map_reset();
    kora_sim::fixed_map_reserve(0x4BCD0000u, 0x04330000u);
    plat_host_mem_reset();
    cmnos_allocram_reset();
    cmnos_intr_reset();
    gsli_init();
    GSLIRecord *rec = nullptr;
    RegisterGSLISpec(&k_ie, "IE", &rec);
    plat_main_window = 0x20000000u;
}

}  // namespace pcie_mem_rig
