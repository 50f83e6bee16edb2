// The PCIe-radio MAC layer's attach in a test process: the coexistence
// rig (chip, arenas, MAC 0) with the attach's own state and the
// board-data component forgotten, and readers of the common window's
// write log by chip offset.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pcie_radio/phyrf/phyrf_bdf.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/whal/whal_attach.h"
#include "tests/support/pcie_coex.h"

namespace pcie_attach {

struct Attach : pcie_coex::Coex {
    void SetUp() override
    {
        pcie_coex::Coex::SetUp();
        whal_attach_forget();
        phyrf_bdf_reset();
        plat_ctx.fw_mode = 0;
    }
    void TearDown() override
    {
        whal_attach_forget();
        phyrf_bdf_reset();
        plat_ctx.fw_mode = 0;
        pcie_coex::Coex::TearDown();
    }
};

/* Writes in the common window at chip offsets [lo, hi), as {offset,
 * value}, in order. */
inline std::vector<std::pair<uint32_t, uint32_t>> chip_writes(uint32_t lo, uint32_t hi)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr >= plat_main_window + lo && w.addr < plat_main_window + hi)
            out.push_back({w.addr - plat_main_window, w.value});
    return out;
}

/* Values written at one chip offset, in order. */
inline std::vector<uint32_t> chip_writes_to(uint32_t off) { return hw_write_log::writes_to(plat_main_window + off); }

}  // namespace pcie_attach
