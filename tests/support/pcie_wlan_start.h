// What the PCIe-radio image's WLAN start needs in a test process: arena 3
// for the platform's WLAN context, an interrupt map of 58 ids that the
// engine does not present (attaching only stores the handlers), an
// empty thread table and no host interface (no copy-engine HIF installed
// nor instance made: the WLAN start installs none and the HIF thread
// starts no pipe, whatever host-memory answer an earlier test gave) and
// the calibration idle (firmware mode 5 starts the cold-boot calibration).
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"
#include "pcie_radio/platform/platform_bdf_cal_testing.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"

namespace pcie_test {

inline void fresh_wlan_start()
{
    alignas(64) static uint8_t arena3[0x4000];
    static cmnos_intr_map_ent unmapped[CMNOS_INTR_MAP_ENTRIES];
    cmnos_allocram_reset();
    cmnos_allocram_arena_init(arena3, sizeof arena3, 3);
    cmnos_intr_reset();
    cmnos_intr_map = unmapped;
    cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
    wlan_thread_tbl_reset();
    hif_ce_reset();
    plat_host_if_type = 0;
    plat_bdf_cal_reset();
}

}  // namespace pcie_test
