/*
 * The WHAL attach: run once when the WAL attaches its soc, before any WLAN
 * thread calls into WHAL.
 *
 * It fills the handle of every MAC (which PMAC from the platform's
 * configuration, the register window, the hardware link id from the
 * multi-link group, the PHY context), builds the link table, and has the
 * reset module initialise the per-MAC mutexes and reset-state records.
 * For now that is all it does; the attaches of the other WHAL modules and
 * the UMAC ring records join it as those modules land.
 */
#include "whal/whal_dev.h"

#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "wal/phyrf_ctx.h"

namespace {

bool g_whal_attached;

/* The link id of this chip's link pmac_id in the multi-link group; the PMAC
 * id itself when the image is in no group (or the group does not list the
 * link). */
uint8_t whal_hw_link_id_of(uint8_t pmac_id)
{
    int link = platform_mlo_chip_link_id(platform_mlo_this_chip_id(), pmac_id);
    if (link < 0 || link >= (int)WHAL_HW_LINKS)
        return pmac_id;
    return (uint8_t)link;
}

void whal_dev_fill(whal_dev *dev, uint8_t mac_id)
{
    *dev = whal_dev{};
    dev->mac_id = mac_id;
    dev->pmac_id = platform_whal_cfg_pmac();
    /* Only PMAC 0's window is known; an image on PMAC 1 has none yet. */
    if (dev->pmac_id == 0) {
        dev->regs = WHAL_PMAC0_REGS;
        dev->regs_bus = WHAL_PMAC0_REGS_BUS;
    }
    dev->hw_link_id = whal_hw_link_id_of(dev->pmac_id);
    dev->phy_ctx = phyrf_GetPhyCtx(0);
}

}  // namespace

void whal_attach(void)
{
    if (g_whal_attached)
        return;
    whal_dev *soc = whal_get_soc_ctx();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++)
        whal_dev_fill(&soc[m], (uint8_t)m);
    whal_hw_link_map_init();
    whal_reset_state_alloc();
    g_whal_attached = true;
}

void whal_detach(void)
{
    whal_dev *soc = whal_get_soc_ctx();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++)
        soc[m] = whal_dev{};
    whal_hw_link_map_clear();
    whal_reset_state_forget();
    g_whal_attached = false;
}
