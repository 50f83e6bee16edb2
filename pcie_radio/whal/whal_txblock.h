/*
 * Transmit blocking of the PCIe-radio image's MAC: a 32-bit request word
 * whose bits name the parts of the transmit machinery to stop or let go,
 * applied to the MAC's block register pairs and summary, and the
 * acknowledge of the block status word.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

/* The MAC's transmit block state: the summary last written and the
 * request bits blocked. */
struct whal_txblock_state {
    uint32_t txblock_summary;
    uint32_t txblock_flags;
};
whal_txblock_state *whal_txblock_state_get(void);
void whal_txblock_forget(void);

whal_dev *whal_mac_block_tx(whal_dev *dev, uint32_t request);
whal_dev *whal_mac_unblock_tx(whal_dev *dev, uint32_t request);
/* Writes back bits 0-12 of the block status word when any is set. */
void whal_mac_ack_block_status(uint32_t window_base);
