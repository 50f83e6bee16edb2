// libFuzzer target: host commands through the PCIe-radio image's WMI
// dispatcher with every table its WLAN main init registers (the WMI init,
// the pdev tables and each module's, in their order) and the log
// configuration its WMI init's log init registers: any id, any length
// (id 0 taking its id from the data, a command shorter than its header)
// is handed to its table's handler or counted as without one, and the
// dispatcher never reads past the command nor loops over its list.
// Input: commands of {16-bit length, that many bytes: a 4-byte WMI header
// with the id in its low three bytes, then the data}; a command past the
// end of the input is cut to what is left.  The WMI init command (id 1,
// in the header or in the first data word of an id 0) is left out: its
// own target feeds it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_main.h"
#include "pcie_radio/wlan/wlan_main_modules.h"
#include "pcie_radio/wlan/wlan_wmi_attach.h"
#include "tests/support/pcie_wlan_dev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pcie_dev::fresh();
    pcie_dev::wmi_on_rig rig;
    htc_rig::thread_as rt(1);
    wlan_dev *dev = pcie_dev::made();
    (void)wlan_wmi_attach(dev);
    wlan_pdev_wmi_register();
    wlan_main_modules_register(dev);
    wlan_log_init();
    size_t at = 0;
    for (int cmd = 0; cmd < 16 && at + 2 <= size; cmd++) {
        size_t len = data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (len > size - at)
            len = size - at;
        /* An exact copy, so reading past it is an overread. */
        std::vector<uint8_t> c(data + at, data + at + len);
        at += len;
        if (c.size() < 4)
            continue;
        const uint32_t id = (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16;
        if (id == WMI_PCIE_CMD_INIT)
            continue;
        /* Id 0 names its command in its first data word: the WMI init
         * named there is left out too. */
        if (id == 0 && c.size() >= 8 &&
            ((uint32_t)c[4] | (uint32_t)c[5] << 8 | (uint32_t)c[6] << 16 | (uint32_t)c[7] << 24) == WMI_PCIE_CMD_INIT)
            continue;
        const uint32_t n = (uint32_t)c.size() - 4;
        (void)wmi_dispatch_cmd(id, n != 0 ? c.data() + 4 : nullptr, n);
    }
    return 0;
}
