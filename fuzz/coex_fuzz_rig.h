// The coex engine the coex fuzz targets run on, made once: the soc arena
// and arena 0 the target owns (arena 0 also the slot-8 region), the coex
// block's model, the MCI and PTA state, the MAC coex layer attached and
// configured with its GPM ring, BT awake and MAC 0 powered, and the WLAN
// coex module initialised.  coex_wmi_set_up adds the WAL coex layer on
// 2437 MHz and a WLAN device with two used vdevs for the WMI targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/wmi_dev_fuzz_rig.h"
#include "hw/hw_coex.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "types/wal_channel.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace fuzz_rig {

inline void coex_set_up(uint8_t *soc, size_t soc_bytes, uint8_t *arena0, size_t arena0_bytes)
{
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)arena0, (uint32_t)arena0_bytes);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc, soc_bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, arena0, arena0_bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    hw_coex::install();
    whal_mci_state_alloc();
    whal_pta_stats_alloc();
    whal_coex_attach();
    whal_mci_config({nullptr, nullptr, 0x10, 2, 0});
    whal_coex_gpm_ring_reset();
    hw_coex::bt_awake(true);
    whal_mci_state_get()->init_complete = 1;
    whal_coex_cfg_get()->mac_state |= WHAL_COEX_MAC_POWERED(0);
    whal_coex_cfg_get()->coex_mac = 0;
    wlan_coex_module_init();
}

/* The coex engine, the WAL coex layer on 2437 MHz and a device of vdevs
 * vdevs whose first two are used, vdev i of opmode[i] on mhz[i] with
 * bss[i] as its BSS. */
inline wlan_ctx *coex_wmi_set_up(uint8_t *soc, size_t soc_bytes, uint8_t *arena0, size_t arena0_bytes, uint32_t vdevs,
                                 const uint16_t mhz[2], const uint8_t opmode[2], wlan_bss_info bss[2])
{
    coex_set_up(soc, soc_bytes, arena0, arena0_bytes);
    wal_channel ch{};
    ch.mhz = 2437;
    ch.band = WAL_CHAN_BAND_2G;
    wal_coex_attach(nullptr, &ch);
    wmi_link_fresh();
    wlan_ctx *dev = wmi_dev_create(vdevs);
    for (uint32_t i = 0; i < 2; i++) {
        wlan_vdev *v = dev->vdev_tbl[i];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = opmode[i];
        bss[i].chan_mhz = mhz[i];
        v->bss_info = &bss[i];
    }
    return dev;
}

}  // namespace fuzz_rig
