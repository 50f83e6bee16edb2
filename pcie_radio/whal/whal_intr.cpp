/*
 * The ring-pending query of the PCIe-radio image's MAC layer (see
 * whal_intr.h), read through the radio's common register window
 * (plat_main_window).  Called from the interrupt layer's service routine,
 * outside the WLAN threads: it only reads registers.
 *
 * whal_intr_src_map answers the two ring kinds the interrupt layer asks
 * about and nothing more; the MAC interrupt summary is not read here.
 */
#include "pcie_radio/whal/whal_intr.h"

#include "chips/pcie/umac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

uint32_t pending(uint32_t flag, uint32_t count)
{
    if (hwio_read(plat_main_window + flag) == 0)
        return 0;
    return hwio_read(plat_main_window + count) & UMAC_RING_COUNT_BITS;
}

}  // namespace

uint32_t whal_ring_pending_kind0(uint32_t ring)
{
    return ring < 4 ? pending(UMAC_RING_KIND0_FLAG[ring], UMAC_RING_KIND0_COUNT[ring]) : 0;
}

uint32_t whal_ring_pending_kind1(uint32_t ring)
{
    return ring == 4 || ring == 5 ? pending(UMAC_RING_KIND1_FLAG[ring - 4], UMAC_RING_KIND1_COUNT[ring - 4]) : 0;
}

uint32_t whal_intr_src_map(uint32_t ring_kind, uint32_t ring)
{
    if (ring_kind == 0)
        return whal_ring_pending_kind0(ring);
    if (ring_kind == 1)
        return whal_ring_pending_kind1(ring);
    return 0;
}
