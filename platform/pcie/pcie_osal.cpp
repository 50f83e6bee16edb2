/*
 * The PCIe windows of this protection domain onto the radio chip.
 *
 * pcie_osal_init runs once, as step 2 of init group 0, on the start-up
 * thread and before any other thread touches the chip: it attaches the
 * system timer and the interrupt controller for the OSAL, asks the root
 * domain's "pcie_host" driver which root port the chip hangs on, and maps
 * that port's two windows at their fixed addresses.  A window the kernel
 * places anywhere but at its address would send every register access
 * astray, so that, and every other failure here, stops the protection
 * domain.  Protection domain 2 has no radio chip of its own: there nothing
 * is attached or mapped and pcie_axi_base stays 0.
 */
#include "platform/pcie/pcie_osal.h"

#include "core/err/err.h"
#include "kora/kora.h"
#include "platform/mhi/mhi_kvi_client.h"

uint32_t pcie_axi_base;
pcie_osal_ctx_t pcie_osal_ctx;

const pcie_axi_window_row pcie_axi_window[PCIE_AXI_INDEXES] = {
    {{"PCIE_0_AXI_BASE_0", 0x20000000u, 0x03B21000u}, {"PCIE_0_AXI_BASE_2", 0x23B40000u, 0x004C0000u}},
    {{"PCIE_1_AXI_BASE_0", 0x18000000u, 0x03B21000u}, {"PCIE_1_AXI_BASE_2", 0x1BB40000u, 0x004C0000u}},
    {{"PCIE_2_AXI_BASE_0", 0x10000000u, 0x03B21000u}, {"PCIE_2_AXI_BASE_2", 0x13B40000u, 0x004C0000u}},
};

namespace {

/* Device memory, read and write, as the platform encodes them. */
constexpr uint32_t k_window_attr = 3;
constexpr uint32_t k_window_perm = 0x14;
constexpr uint32_t k_intc_device = 0x02000004u;

uint32_t map_region(const pcie_axi_region &r)
{
    return kora_mem_region_map_fixed(r.name, r.va, r.bytes, k_window_attr, k_window_perm, 0);
}

/* Maps the root port's windows; each fatal text is the system's own, the
 * one of index 1 with its two blanks. */
void map_windows(int pid, uint8_t index)
{
    const pcie_axi_window_row &w = pcie_axi_window[index];
    uint32_t got = map_region(w.region0);
    if (got != w.region0.va) {
        if (index == 1)
            ERR_FATAL("pcie axi region 0  map failed", got, pid, w.region0.va);
        ERR_FATAL("pcie axi region 0 map failed", got, pid, w.region0.va);
    }
    pcie_axi_base = w.region0.va;
    got = map_region(w.region2);
    if (got != w.region2.va)
        ERR_FATAL("pcie axi region 2 map failed", got, pid, w.region2.va);
}

}  // namespace

void pcie_osal_init(void)
{
    int pid = kora_process_get_id();
    if (pid == 2 || pcie_osal_ctx.initialised)
        return;
    DALResult r = DAL_StringDeviceAttach("SystemTimer", &pcie_osal_ctx.timetick);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: failed to attach to DAL timetick, %d", r, 0, 0);
    r = DAL_DeviceAttach(k_intc_device, &pcie_osal_ctx.intc);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: failed to attach to DAL int controller, %d", r, 0, 0);

    uint8_t index = 0;
    int status = pcie_host_get_pcie_index((uint32_t)pid, &index);
    if (status != 0)
        ERR_FATAL("Invalid PID input to get PCIE index, %d, %d, %d", pid, status, index);

    pcie_axi_base = 0;
    if (index < PCIE_AXI_INDEXES)
        map_windows(pid, index);
    if (pcie_axi_base == 0)
        ERR_FATAL("No map for pcie axi region ", pid, index, 0);
    pcie_osal_ctx.initialised = 1;
}
