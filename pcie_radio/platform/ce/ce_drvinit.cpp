/*
 * Copy-engine driver start of the PCIe-radio image: init group 2, on the
 * start-up thread (see ce_msi.h).
 *
 * Outside protection domain 2 it registers with the MHI client as 0x110B
 * (the device callback opens the chip's MHI device later, on the root
 * domain's callback thread) and hands the driver its PCIe operations; in
 * protection domain 2 it checks the engines' register region instead.  In
 * every domain it creates the driver's locks and its dump and
 * common-register areas; a failed allocation returns 4 in the driver's
 * start status and leaves the driver without them.
 */
#include "core/err/err.h"
#include "hostif/ce/ce_drv_internal.h"
#include "kora/kora.h"
#include "pcie_radio/platform/ce/ce_msi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"

using namespace ce_int;

/* The driver's log writes nothing in this image. */
ce_int::ce_log_fn ce_int::g_log = nullptr;

namespace {

constexpr uint32_t k_pd2_region_bytes = 0x1C000u;

}  // namespace

void ce_drvinit(void)
{
    g_pd = kora_process_get_id();
    ce_msi_drv.pd = g_pd;
    g_drvinit_status = CE_SUCCESS;
    if (g_pd == 2) {
        uint32_t va = 0, size = 0;
        if (kora_mem_named_region("CE_WFSS_CE_REG_BASE", &va, &size) != KORA_EOK || size < k_pd2_region_bytes)
            ERR_FATAL("ce: register window missing", va, size, 0);
        ce_reg_window_base = va;
    } else {
        ce_pcie_form_install();
        const mhi_cb_info info = {nullptr, ce_mhi_dev_cb};
        uint8_t r = mhi_register(CE_MHI_CLIENT_ID, &info);
        if (r != 0)
            CE_LOG(CE_LOG_MODULE, CE_LOG_ERR, "ce_init: MHI registration failed, err:%d", r);
    }
    kora_mutex_init(&ce_msi_drv.lock[0]);
    kora_mutex_init(&ce_msi_drv.lock[1]);
    drv_areas_init();
}

int ce_drvinit_status(void) { return g_drvinit_status; }
