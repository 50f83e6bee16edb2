/*
 * The hardware scheduler's coexistence fields (see whal_hwsch_coex.h),
 * written in the MAC window of the handle given.
 */
#include "pcie_radio/whal/coex/whal_hwsch_coex.h"

#include "chips/pcie/coex.h"
#include "hw/hwio.h"
#include "pcie_radio/whal/whal_dev.h"

namespace {

uint8_t g_coex_byte;

struct prio_row {
    uint8_t selector;
    uint8_t shift;
    bool reg_b;
};
constexpr prio_row k_prio[] = {{13, 0, true},
                               {14, 2, false},
                               {15, 2, true},
                               {24, 4, true},
                               {25, 6, true},
                               {31, 6, false},
                               {37, 16, false},
                               {42, 10, false},
                               {43, 12, false},
                               {67, 8, false},
                               {69, 4, false}};

void rmw(whal_dev *dev, uint32_t reg, uint32_t clear, uint32_t set)
{
    const uint32_t a = dev->base + reg;
    hwio_write(a, (hwio_read(a) & ~clear) | set);
}

}  // namespace

void whal_hwsch_set_coex_prio(whal_dev *dev, uint32_t value, uint32_t selector)
{
    if (dev == nullptr)
        return;
    for (const prio_row &r : k_prio) {
        if (r.selector != selector)
            continue;
        const uint32_t m = 3u << r.shift;
        rmw(dev,
            r.reg_b ? HWSCH_COEX_PRIO_B : HWSCH_COEX_PRIO_A,
            m | (r.reg_b ? HWSCH_COEX_PRIO_B_CLEARED : 0),
            (value << r.shift) & m);
        return;
    }
}

void whal_hwsch_set_coex_byte(whal_dev *dev, uint32_t value)
{
    if (dev == nullptr)
        return;
    rmw(dev, HWSCH_COEX_BYTE, 0xFFu << 8, (value & 0xFFu) << 8);
    g_coex_byte = static_cast<uint8_t>(value);
}

uint8_t whal_hwsch_coex_byte(void) { return g_coex_byte; }

void whal_hwsch_set_coex_cfg(whal_dev *dev, uint32_t a, uint32_t b)
{
    if (dev == nullptr)
        return;
    const uint32_t r = dev->base + MAC_COEX_2A030;
    hwio_write(r, 0xF00u | (hwio_read(r) & 0x30F8u));
    hwio_write(dev->base + HWSCH_COEX_CFG_A, a);
    hwio_write(dev->base + HWSCH_COEX_CFG_B, b);
}
