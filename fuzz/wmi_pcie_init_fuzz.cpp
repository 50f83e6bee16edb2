// libFuzzer target: WMI init commands from the host through the PCIe-radio
// image's WMI dispatcher to its WMI init processing, which must never stop
// the image nor read past the command: any TLV stream (lengths past the
// end, a resource TLV of any length, any resource word, memory chunks,
// hardware-mode configuration, frequency limits, MSDU-queue entries and
// count, the per-pdev flag) is processed or refused, and answered with a
// ready event when it has a resource TLV.
// Input: up to four WMI init commands, each {16-bit length, that many
// bytes of TLVs}; a command past the end of the input is cut to what is
// left.  Each input starts from a fresh device and WMI service.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wlan/wlan_dev_init_cmd.h"
#include "tests/support/pcie_wlan_dev.h"

namespace {

const wmi_pcie_entry k_init[] = {{WMI_PCIE_CMD_INIT, wlan_init_cmd_handler, 0}};
wmi_pcie_dispatch_tbl g_tbl;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pcie_dev::fresh();
    pcie_dev::wmi_on_rig rig;
    /* One region over the rig's arenas, so the tracer finds its bus address. */
    memset(mem_region_tbl, 0, sizeof mem_region_tbl);
    mem_region_tbl[0].vaddr = 0x1000;
    mem_region_tbl[0].paddr = 0x1000;
    mem_region_tbl[0].size = 0xFFFFE000u;
    wlan_dev *dev = pcie_dev::made();
    g_tbl = {nullptr, WMI_PCIE_CMD_INIT, 1, k_init};
    wmi_register_dispatch_table(&g_tbl);
    size_t at = 0;
    for (int cmd = 0; cmd < 4 && at + 2 <= size; cmd++) {
        size_t len = data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (len > size - at)
            len = size - at;
        /* An exact copy, so reading past it is an overread. */
        std::vector<uint8_t> c(data + at, data + at + len);
        (void)wmi_dispatch_cmd(WMI_PCIE_CMD_INIT, c.empty() ? nullptr : c.data(), (uint32_t)len);
        at += len;
        rig.complete();
    }
    (void)dev;
    memset(mem_region_tbl, 0, sizeof mem_region_tbl);
    return 0;
}
