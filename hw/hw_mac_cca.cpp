/*
 * The MAC's channel counters in the hardware model (see hw_mac_cca.h).
 */
#include "hw/hw_mac_cca.h"

#include "hw/hw_model.h"

namespace hw_mac_cca {

void set_cca(uint32_t window, uint32_t i, uint32_t value)
{
    if (i < CCA_COUNT)
        hw_model::poke(window + R_CCA0 + 4 * i, value);
}

void add_cca(uint32_t window, uint32_t i, uint32_t delta)
{
    if (i < CCA_COUNT)
        hw_model::poke(window + R_CCA0 + 4 * i, hw_model::peek(window + R_CCA0 + 4 * i) + delta);
}

void set_seg_busy(uint32_t window, uint32_t i, uint32_t value)
{
    if (i < SEG_COUNT)
        hw_model::poke(window + R_SEG_BUSY0 + 4 * i, value & SEG_MASK);
}

void add_seg_busy(uint32_t window, uint32_t i, uint32_t delta)
{
    if (i < SEG_COUNT)
        set_seg_busy(window, i, hw_model::peek(window + R_SEG_BUSY0 + 4 * i) + delta);
}

void add_cycle_tx_rx(uint32_t window, uint32_t cycle, uint32_t tx, uint32_t rx)
{
    hw_model::poke(window + R_CYCLE, hw_model::peek(window + R_CYCLE) + cycle);
    hw_model::poke(window + R_TX, hw_model::peek(window + R_TX) + tx);
    hw_model::poke(window + R_RX, hw_model::peek(window + R_RX) + rx);
}

}  // namespace hw_mac_cca
