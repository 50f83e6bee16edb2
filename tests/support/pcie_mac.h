// MAC 0 of the PCIe-radio image in a test process: the chip's windows
// mapped, the common window set, the MAC model's state cleared and MAC 0's
// handle set up over the window; and the model's log of writes to one of
// the MAC window's registers.
#pragma once

#include <cstdint>
#include <vector>

#include "chips/pcie/mac.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/whal_dev.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/pcie_chip.h"

namespace pcie_mac {

inline whal_dev *fresh_mac0()
{
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    plat_main_window = pcie_axi_base;
    hw_chip::mac_reset();
    hw_model::write_log_clear();
    return whal_dev_setup_mac0(0);
}

/* Values written to MAC 0's register reg since the log was cleared. */
inline std::vector<uint32_t> writes_to(uint32_t reg) { return hw_write_log::writes_to(whal_default_dev()->base + reg); }

/* Whether anything was written in MAC 0's window since the log was
 * cleared. */
inline bool wrote_window()
{
    uint32_t b = whal_default_dev()->base;
    return hw_write_log::wrote_in(b, b + MAC_WINDOW_BYTES);
}

}  // namespace pcie_mac
