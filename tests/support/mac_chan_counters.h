// The channel counters of a MAC register window in the hardware model, as
// the channel statistics read them: CCA busy and own-BSS receive (CCA
// counters), cycles, transmit and receive (the window's own counters).
// Tests set them, add to them (a stay on the channel), and put them back
// to 0 when they end.
#pragma once

#include <cstdint>

#include "chips/int/mac.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"

namespace mac_chan_counters {

struct counts {
    uint32_t busy = 0, cycle = 0, tx = 0, rx = 0, rx_bss = 0;
};

inline void set(uint32_t win, const counts &c)
{
    hw_mac_cca::set_cca(win, MAC_CCA_BUSY_IDX, c.busy);
    hw_mac_cca::set_cca(win, MAC_CCA_OWN_RX_IDX, c.rx_bss);
    hw_model::poke(win + MAC_CYCLE_CNT_OFF, c.cycle);
    hw_model::poke(win + MAC_TX_CNT_OFF, c.tx);
    hw_model::poke(win + MAC_RX_CNT_OFF, c.rx);
}

/* us microseconds on the channel during which the MAC sent tx, heard
 * rx_bss from its own BSS and rx_other from others; the medium was busy
 * with all of it. */
inline void stay(uint32_t win, uint32_t us, uint32_t tx, uint32_t rx_bss, uint32_t rx_other)
{
    const uint32_t rx = rx_bss + rx_other;
    hw_mac_cca::add_cca(win, MAC_CCA_BUSY_IDX, tx + rx);
    hw_mac_cca::add_cca(win, MAC_CCA_OWN_RX_IDX, rx_bss);
    hw_mac_cca::add_cycle_tx_rx(win, us, tx, rx);
}

inline void clear(uint32_t win) { set(win, counts{}); }

}  // namespace mac_chan_counters
