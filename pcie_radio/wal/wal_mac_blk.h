/*
 * The WAL's MAC block interrupts of the PCIe-radio image: the collector
 * that reads the MAC blocks' panic and error status into the MAC layer's
 * block interrupt state, and the two dispatchers that call each pending
 * block's handler, lowest block first, turning a reset wish into a device
 * reset request (reason 6) unless the pdev holds resets off.  Run on WLAN
 * RT0.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

/* The pdev as the dispatchers see it. */
struct wal_mac_pdev {
    whal_dev *whal;
    uint32_t no_reset; /* nonzero: a handler's reset wish is not acted on */
};
constexpr uint32_t WAL_RESET_MAC_PANIC = 6u;

/* Reads both summaries and every flagged block's status word, acknowledges
 * what it read and gathers it; the number of blocks with new bits. */
uint32_t wal_mac_intr_collect(wal_mac_pdev *pdev);
/* Each dispatcher returns the number of handlers that wished a reset. */
uint32_t wal_mac_panic_dispatch(wal_mac_pdev *pdev);
uint32_t wal_mac_error_dispatch(wal_mac_pdev *pdev);

/* Panics of the blocks the panic dispatcher handles in place. */
struct wal_mac_inplace_counts {
    uint32_t crypto, txole, unhandled;
};
const wal_mac_inplace_counts *wal_mac_inplace_get(void);
void wal_mac_blk_forget(void);
