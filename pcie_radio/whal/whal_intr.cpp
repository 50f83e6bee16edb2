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

#include "hw/hwio.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

constexpr uint32_t k_kind0_flag[4] = {0xA3C118, 0xA3C170, 0xA3C380, 0xA3C3D8};
constexpr uint32_t k_kind0_count[4] = {0xA3C124, 0xA3C17C, 0xA3C38C, 0xA3C3E4};
constexpr uint32_t k_kind1_flag[2] = {0xA34924, 0xA3497C};
constexpr uint32_t k_kind1_count[2] = {0xA34930, 0xA34988};

uint32_t pending(uint32_t flag, uint32_t count)
{
    if (hwio_read(plat_main_window + flag) == 0)
        return 0;
    return hwio_read(plat_main_window + count) & 0xFFFFu;
}

}  // namespace

uint32_t whal_ring_pending_kind0(uint32_t ring)
{
    return ring < 4 ? pending(k_kind0_flag[ring], k_kind0_count[ring]) : 0;
}

uint32_t whal_ring_pending_kind1(uint32_t ring)
{
    return ring == 4 || ring == 5 ? pending(k_kind1_flag[ring - 4], k_kind1_count[ring - 4]) : 0;
}

uint32_t whal_intr_src_map(uint32_t ring_kind, uint32_t ring)
{
    if (ring_kind == 0)
        return whal_ring_pending_kind0(ring);
    if (ring_kind == 1)
        return whal_ring_pending_kind1(ring);
    return 0;
}
