/*
 * The attached build's WHAL selections and engine routes
 * (whal_ext_hooks.h).
 */
#include "ext_radio/whal/whal_ext_hooks.h"

#include "chips/ext/regs.h"
#include "chips/ext/reo.h"
#include "chips/ext/wsib.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/whal/whal_fips_ext.h"
#include "ext_radio/whal/whal_hwmlo_ext.h"
#include "ext_radio/whal/whal_intr_ext.h"
#include "ext_radio/whal/whal_mac_init_ext.h"
#include "ext_radio/whal/whal_mlo_ssr_ext.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "wal/wal_intr.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"
#include "whal/whal_fips.h"

const whal_wsi_regs ext_wsi_regs = {WLSX_BASE_ADDR + EXT_WSI_S1_STATUS,
                                    WLSX_BASE_ADDR + EXT_WSI_S1_ENABLE,
                                    WLSX_BASE_ADDR + EXT_WSI_P_ENABLE,
                                    WLSX_BASE_ADDR + EXT_WSI_P_STATUS,
                                    /* The partner's WSI events come as an MSI of the interrupt engine. */
                                    0};

const whal_intr_err_enables ext_intr_err_enables = {EXT_PMAC_ISR1_EVENTS, 0x3FFFFE00u, 0x7FC0u};

const ext_ie_route ext_ie_routes[] = {
    {EXT_IE_WSI, EXT_CMNOS_WSI_IRQ},
};
const uint32_t ext_ie_route_count = sizeof ext_ie_routes / sizeof ext_ie_routes[0];

void ext_ie_deliver(uint32_t n)
{
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        if (ext_ie_routes[i].source == n) {
            cmnos_intr_isr(ext_ie_routes[i].cmnos_id);
            return;
        }
}

void ext_whal_attach_step(void)
{
    /* Edge-triggered: the engine acknowledges before the handler, so a
     * source raised while its thread works is not lost. */
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        (void)ie_intr_register(ext_ie_routes[i].source, ext_ie_deliver, 1);
    whal_mlo_link_id_setup();
    whal_wsi_intr_setup();
    /* MAC 0 comes up initialised for the band this radio serves, at the
     * MAC clock its timing record holds (160 MHz when none). */
    whal_dev *dev = whal_get_soc_ctx();
    if (dev != nullptr && dev->regs != 0)
        (void)whal_mac_hw_init(dev, EXT_WHAL_BAND_CLASS, whal_mac_timing_get(dev->mac_id), 0, 0);
}

void ext_whal_hooks_install(void)
{
    whal_wsi_regs_select(&ext_wsi_regs);
    whal_intr_err_enables_select(&ext_intr_err_enables);
    wal_intr_err_src_select(ext_intr_err_enables.mac_err14, ext_intr_err_enables.mac_err15);
    whal_attach_build_step = ext_whal_attach_step;
    whal_mac_init_build = whal_mac_hw_init;
    whal_fips_enable_build_step = whal_fips_enable_hold_release;
    whal_mlo_ssr_ops_select(&whal_mlo_ssr_ext_ops);
    whal_hwmlo_ring_ops_select(&whal_hwmlo_ext_ring_ops);
    whal_hwmlo_wait_steps_select(whal_hwmlo_reset_wait_steps);
    whal_reo_status_reg_select(WLSX_BASE_ADDR + EXT_REO_STATUS);
    whal_cce_recipe_reg_select(WLSX_BASE_ADDR + EXT_CCE_RECIPE_CTRL);
}
