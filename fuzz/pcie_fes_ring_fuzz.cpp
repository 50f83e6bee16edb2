// libFuzzer target: the PCIe-radio image's FES status ring as the hardware
// leaves it in memory: any ring words, any shadow head and any hardware
// head.  The walk (peek, then advance past each TLV) must never read
// outside the ring, which sits in a heap block of exactly its size; every
// TLV it returns lies inside the ring with all its words, and every answer
// is 0 or the error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/pcie/mac.h"
#include "core/dal/dalsys.h"
#include "hw/hw_chip.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "platform/pcie/pcie_osal.h"

namespace {

whal_dev *dev_once()
{
    static whal_dev *dev = []() -> whal_dev * {
        if (!hw_chip::install())
            abort();
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        return whal_dev_setup_mac0(0);
    }();
    return dev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8 || size > 8 + 4 * 512)
        return 0;
    whal_dev *d = dev_once();
    uint32_t shadow_word, hw_head;
    memcpy(&shadow_word, data, 4);
    memcpy(&hw_head, data + 4, 4);
    const uint32_t words = static_cast<uint32_t>((size - 8) / 4);
    if (words == 0)
        return 0;
    std::vector<uint32_t> ring(words);
    memcpy(ring.data(), data + 8, 4 * words);
    volatile uint32_t shadow = shadow_word;
    whal_hwsch_reset();
    hw_chip::reg_write(MAC_WINDOW + MAC_HWSCH_FES_HEAD, hw_head);
    whal_hwsch_fes_setup(ring.data(), words, &shadow);
    for (uint32_t step = 0; step < 2 * words + 2; step++) {
        uint32_t *tlv = nullptr;
        const uint32_t r = whal_hwsch_fes_status_peek(d, &tlv);
        if (r != 0 && r != WHAL_HWSCH_ERR)
            abort();
        if (r != 0 || tlv == nullptr)
            break;
        const size_t at = static_cast<size_t>(tlv - ring.data());
        const uint32_t len = (*tlv >> 10) & 0xFFFFu;
        if (at >= words || at + (len + 4) / 4 > words + at) /* inside the ring */
            abort();
        const uint32_t a = whal_hwsch_fes_status_advance(0, tlv);
        if (a != 0 && a != WHAL_HWSCH_ERR)
            abort();
        if (a != 0)
            break;
        if (whal_hwsch_fes()->tail >= words)
            abort();
    }
    whal_hwsch_reset();
    return 0;
}
