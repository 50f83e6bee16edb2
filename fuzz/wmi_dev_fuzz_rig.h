// The WMI link and device the WLAN command fuzz targets start from: the
// two arenas the target owns, HTC and the WMI service reset, the sent
// events kept (wmi_evt_keep), the parsed-TLV tables made, and a WLAN
// device made and served over the control endpoint 1.  A target that
// must do something between the link and the device (its host
// capabilities, say) calls the two steps apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/wmi_evt_keep.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace fuzz_rig {

inline void wmi_arenas_set(uint8_t *soc, size_t soc_bytes, uint8_t *arena0, size_t arena0_bytes)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc, soc_bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, arena0, arena0_bytes, 8, 0);
}

inline void wmi_link_fresh()
{
    htc_reset();
    wmi_svc_reset();
    wmi_evt_keep::install();
    wmi_tlv_parsed_tbl_setup();
}

/* The device with its WMI service; with vdevs, its table of that many
 * vdev records too (a table that cannot be made ends the run). */
inline wlan_ctx *wmi_dev_create(uint32_t vdevs = 0)
{
    wlan_ctx *dev = wlan_dev_ctx_create();
    wmi_svc_init(dev);
    wmi_svc_ctx_get()->ep_ctrl = 1;
    if (vdevs != 0) {
        dev->res_cfg.num_vdevs = vdevs;
        if (wlan_vdev_tbl_init(dev, vdevs) != 0)
            abort();
    }
    return dev;
}

}  // namespace fuzz_rig
