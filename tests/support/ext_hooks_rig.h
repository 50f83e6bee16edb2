// The attached build's selections in the integrated WHAL, made as the
// image makes them at init (ext_whal_hooks_install) and undone again, so
// that a test of the selected behaviour leaves the integrated one behind
// for the next test in any order.
#pragma once

#include "ext_radio/whal/whal_ext_hooks.h"
#include "wal/wal_intr.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"
#include "whal/whal_fips.h"
#include "whal/whal_hwmlo.h"
#include "whal/whal_intr.h"
#include "whal/whal_mac_init.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_reo.h"
#include "whal/whal_umac_cmn.h"

namespace ext_hooks_rig {

/* Installs the build's selections; the destructor puts every one back. */
struct installed {
    void (*attach_step)(void) = whal_attach_build_step;
    whal_mac_init_fn mac_init = whal_mac_init_build;
    void (*fips_step)(void) = whal_fips_enable_build_step;
    uint32_t (*ipc_rings)(uint8_t) = whal_mlo_ipc_rings_build;
    installed() { ext_whal_hooks_install(); }
    ~installed()
    {
        whal_wsi_regs_select(nullptr);
        whal_intr_err_enables_select(nullptr);
        wal_intr_err_src_select(0, 0);
        whal_mlo_ssr_ops_select(nullptr);
        whal_hwmlo_ring_ops_select(nullptr);
        whal_hwmlo_wait_steps_select(nullptr);
        whal_reo_status_reg_select(0);
        whal_cce_recipe_reg_select(0);
        whal_umac_ring_chip_ops_select(nullptr);
        whal_mlo_hw_ring_chip_ops_select(nullptr);
        whal_attach_build_step = attach_step;
        whal_mac_init_build = mac_init;
        whal_fips_enable_build_step = fips_step;
        whal_mlo_ipc_rings_build = ipc_rings;
    }
    installed(const installed &) = delete;
    installed &operator=(const installed &) = delete;
};

}  // namespace ext_hooks_rig
