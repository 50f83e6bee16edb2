/*
 * The WMI layer's attach to the WLAN device (see wlan_wmi_attach.h).
 */
#include "pcie_radio/wlan/wlan_wmi_attach.h"

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

namespace {

// Holds the one WMI-layer context, whose parts wlan_wmi_attach takes from the soc arena, and
// serves the offload manager inside it. The module and hook functions go through
// wlan_offldmgr_get, so before the first attach they find no manager and refuse or do nothing.
wlan_wmi_ctx *g_wmi_ctx;

}  // namespace

wlan_wmi_ctx *wlan_wmi_attach(wlan_dev *dev)
{
    g_wmi_ctx = static_cast<wlan_wmi_ctx *>(cmnos_allocram_soc_arena(sizeof(wlan_wmi_ctx)));
    g_wmi_ctx->block = static_cast<wlan_wmi_block *>(cmnos_allocram_soc_arena(sizeof(wlan_wmi_block)));
    g_wmi_ctx->offldmgr = static_cast<wlan_offldmgr *>(cmnos_allocram_soc_arena(sizeof(wlan_offldmgr)));
    g_wmi_ctx->dev = dev;
    *g_wmi_ctx->block = {};
    *g_wmi_ctx->offldmgr = {};
    return g_wmi_ctx;
}

wlan_offldmgr *wlan_offldmgr_get(void) { return g_wmi_ctx != nullptr ? g_wmi_ctx->offldmgr : nullptr; }

bool wlan_offldmgr_module_registered(uint32_t id)
{
    const wlan_offldmgr *m = wlan_offldmgr_get();
    if (m == nullptr)
        return false;
    // Looks only at the first module_count slots, the ones filled so far.
    for (uint32_t i = 0; i < m->module_count; i++)
        if (m->module_ids[i] == id)
            return true;
    return false;
}

int wlan_offldmgr_module_register(uint32_t id)
{
    wlan_offldmgr *m = wlan_offldmgr_get();
    if (m == nullptr)
        return -1;
    // Tested before the room check: a repeated id answers 0 even when the 16 slots are full, and
    // takes no second one.
    if (wlan_offldmgr_module_registered(id))
        return 0;
    if (m->module_count >= WLAN_OFFLDMGR_MODULES)
        return -1;
    m->module_ids[m->module_count++] = id;
    return 0;
}

void wlan_offldmgr_mgmt_hooks_set(wlan_offldmgr_rx_hook rx, wlan_offldmgr_txcomp_hook txcomp)
{
    wlan_offldmgr *m = wlan_offldmgr_get();
    if (m == nullptr)
        return;
    m->rx_hook = rx;
    m->txcomp_hook = txcomp;
}
