/*
 * MAC 0's handle of the PCIe-radio image (see whal_dev.h).
 */
#include "pcie_radio/whal/whal_dev.h"

#include "chips/pcie/mac.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

whal_dev g_mac0;

}  // namespace

whal_dev *whal_default_dev(void) { return &g_mac0; }

whal_dev *whal_dev_setup_mac0(uint8_t mode)
{
    g_mac0.id_bits &= 0xC0u;
    g_mac0.mode = mode;
    // Only mode 0 places the window here; with another mode base, win_offset and win_desc keep
    // what they held, so base stays 0 if nothing else has set it.
    if (mode == 0) {
        g_mac0.base = plat_main_window + MAC_WINDOW;
        g_mac0.win_offset = MAC_WINDOW;
        g_mac0.win_desc = MAC_WINDOW_DESC;
    }
    return &g_mac0;
}
