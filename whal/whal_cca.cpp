/*
 * The MAC's channel counters (see whal_cca.h).
 */
#include "whal/whal_cca.h"

#include "hw/hwio.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t R_CCA0 = 0x1D000u;
constexpr uint32_t R_CYCLE = 0x1D040u;
constexpr uint32_t R_TX = 0x1D044u;
constexpr uint32_t R_RX = 0x1D048u;
constexpr uint32_t R_SEG_BUSY0 = 0x1D080u;

uint32_t rd(const whal_dev *whal, uint32_t off) { return hwio_read((uint32_t)whal->regs + off); }

}  // namespace

uint32_t whalGetCCACounters_itr(const whal_dev *whal, uint32_t *out)
{
    if (whal == nullptr || out == nullptr)
        return 3;
    for (uint32_t i = 0; i < WHAL_CCA_COUNTERS; i++)
        out[i] = rd(whal, R_CCA0 + 4 * i);
    return 0;
}

uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx)
{
    if (whal == nullptr || cycle == nullptr || tx == nullptr || rx == nullptr)
        return 3;
    *cycle = rd(whal, R_CYCLE);
    *tx = rd(whal, R_TX);
    *rx = rd(whal, R_RX);
    return 0;
}

uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg)
{
    if (whal == nullptr || seg >= WHAL_SEG_BUSY_COUNTERS)
        return 0;
    return rd(whal, R_SEG_BUSY0 + 4 * seg) & WHAL_SEG_BUSY_MASK;
}
