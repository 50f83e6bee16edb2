/*
 * The attached build's WHAL selections and engine routes
 * (whal_ext_hooks.h).
 */
#include "ext_radio/whal/whal_ext_hooks.h"

#include <cstring>

#include "chips/ext/regs.h"
#include "chips/ext/reo.h"
#include "chips/ext/wsib.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/whal/whal_dmcmn_ext.h"
#include "ext_radio/whal/whal_fips_ext.h"
#include "ext_radio/whal/whal_hwmlo_ext.h"
#include "ext_radio/whal/whal_intr_ext.h"
#include "ext_radio/whal/whal_mac_init_ext.h"
#include "ext_radio/whal/whal_mlo_ssr_ext.h"
#include "ext_radio/whal/whal_reo_ext.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "ext_radio/whal/whal_umac_ext.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "wal/wal_intr.h"
#include "wal/wal_mac_panic.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"
#include "whal/whal_fips.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_reo.h"
#include "whal/whal_umac_cmn.h"

const whal_wsi_regs ext_wsi_regs = {WLSX_BASE_ADDR + EXT_WSI_S1_STATUS,
                                    WLSX_BASE_ADDR + EXT_WSI_S1_ENABLE,
                                    WLSX_BASE_ADDR + EXT_WSI_P_ENABLE,
                                    WLSX_BASE_ADDR + EXT_WSI_P_STATUS,
                                    /* The partner's WSI events come as an MSI of the interrupt engine. */
                                    0};

const whal_intr_err_enables ext_intr_err_enables = {EXT_PMAC_ISR1_EVENTS, 0x3FFFFE00u, 0x7FC0u};

const ext_ie_route ext_ie_routes[] = {
    {EXT_IE_PMAC0, 15},
    {EXT_IE_TX_STATUS, 11},
    {EXT_IE_RX_STATUS, 9},
    {EXT_IE_TX_COMPL, 33},
    /* The coexistence summary feeds the interrupt multiplexer's parent. */
    {EXT_IE_COEX, 0},
    {EXT_IE_DMCMN, EXT_CMNOS_DMCMN_IRQ},
    {EXT_IE_DOORBELL0, 68},
    {EXT_IE_DOORBELL0 + 1, 69},
    {EXT_IE_DOORBELL0 + 2, 70},
    {EXT_IE_DOORBELL0 + 3, 71},
    {EXT_IE_WSI, EXT_CMNOS_WSI_IRQ},
};
const uint32_t ext_ie_route_count = sizeof ext_ie_routes / sizeof ext_ie_routes[0];

/* The TCL status ring 0 and output ring, the TQM command rings' room, the
 * TQM status rings and the WBM's release ring to the firmware. */
const ext_ie_route ext_ie_ring_routes[] = {
    {1, 36},
    {2, 17},
    {3, 27},
    {4, 28},
    {6, 19},
    {7, 20},
    {13, 21},
};
const uint32_t ext_ie_ring_route_count = sizeof ext_ie_ring_routes / sizeof ext_ie_ring_routes[0];

uint8_t ext_ie_cmnos[32];
static_assert(sizeof ext_ie_cmnos == IE_INTR_COUNT, "one entry per engine interrupt");

namespace {
constexpr uint8_t k_no_route = 0xFF;

/* The engine interrupt of ring id (1 to 26, MSI-capable), or IE_INTR_COUNT. */
uint32_t ring_engine_intr(uint32_t id)
{
    if (id == 0 || id > WHAL_SRING_MSI_IDS || (WHAL_SRING_MSI_RINGS >> (id - 1) & 1u) == 0)
        return IE_INTR_COUNT;
    const uint32_t n = IE_MsiRemap(whal_sring_msi_index[id - 1]);
    return n < IE_INTR_COUNT ? n : IE_INTR_COUNT;
}

void ext_ring_cmd(whal_sring *ring) { whal_tqm_init_cmd_ring(ring); }
void ext_ring_status(whal_sring *ring) { whal_tqm_init_status_ring(ring); }
}  // namespace

const whal_umac_ring_build_ops ext_umac_ring_ops = {ext_ring_cmd, ext_ring_status, ext_ring_msi_step};

void ext_ring_msi_step(whal_sring *ring)
{
    whal_umac_sring_msi_config(ring, 0);
    whal_umac_sring_msi_config(ring, 1);
}

void ext_ie_deliver(uint32_t n)
{
    if (n < IE_INTR_COUNT && ext_ie_cmnos[n] != k_no_route)
        cmnos_intr_isr(ext_ie_cmnos[n]);
}

void ext_ie_routes_bind(void)
{
    memset(ext_ie_cmnos, k_no_route, sizeof ext_ie_cmnos);
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        ext_ie_cmnos[ext_ie_routes[i].source] = ext_ie_routes[i].cmnos_id;
    for (uint32_t i = 0; i < ext_ie_ring_route_count; i++) {
        const uint32_t n = ring_engine_intr(ext_ie_ring_routes[i].source);
        if (n < IE_INTR_COUNT)
            ext_ie_cmnos[n] = ext_ie_ring_routes[i].cmnos_id;
    }
    /* Edge-triggered: the engine acknowledges before the handler, so a
     * source raised while its thread works is not lost.  Every MSI-capable
     * ring's interrupt is bound before the ring set-ups ask for its MSI. */
    for (uint32_t i = 0; i < ext_ie_route_count; i++)
        (void)ie_intr_register(ext_ie_routes[i].source, ext_ie_deliver, 1);
    for (uint32_t id = 1; id <= WHAL_SRING_MSI_IDS; id++) {
        const uint32_t n = ring_engine_intr(id);
        if (n < IE_INTR_COUNT && ie_intr_tbl[n].handler == nullptr)
            (void)ie_intr_register(n, ext_ie_deliver, 1);
    }
}

void ext_whal_attach_step(void)
{
    ext_ie_routes_bind();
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
    whal_umac_ring_build = &ext_umac_ring_ops;
    /* The DMCMN interrupt runs this build's pass with its entries. */
    whal_dmcmn_err_handlers_register();
    wal_dmcmn_error_build = whal_dmcmn_err_intr_handler;
    whal_mac_init_build = whal_mac_hw_init;
    whal_fips_enable_build_step = whal_fips_enable_hold_release;
    whal_mlo_ssr_ops_select(&whal_mlo_ssr_ext_ops);
    whal_hwmlo_ring_ops_select(&whal_hwmlo_ext_ring_ops);
    whal_hwmlo_wait_steps_select(whal_hwmlo_reset_wait_steps);
    whal_reo_status_reg_select(WLSX_BASE_ADDR + EXT_REO_STATUS);
    whal_cce_recipe_reg_select(WLSX_BASE_ADDR + EXT_CCE_RECIPE_CTRL);
    whal_umac_ring_chip_ops_select(&whal_umac_ring_ext_ops);
    whal_mlo_hw_ring_chip_ops_select(&whal_mlo_hw_ring_ext_ops);
    whal_mlo_ipc_rings_build = whal_reo_ext_ipc_rings_setup;
}
