/*
 * Transmit monitor configuration: programs which TLVs of transmitted
 * management, control and data frames the MAC uploads to the host, and
 * switches the transmit monitor on and off.  Each PMAC has its own bank of
 * transmit-monitor registers (PMAC 0's at the PMAC 1 address minus
 * 0x1B00); a common bank serves both.
 *
 * Callers: the WAL monitor code, with a configuration it filled from the
 * host's request (every field is masked to its width here).  The switch
 * off waits, bounded, for the PMAC to go idle and forces it when it does
 * not; it never hangs on the hardware.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "whal/whal_dev.h"

#define WHAL_TX_MON_CMN TXMON_CMN
#define WHAL_TX_MON_PMAC1 TXMON_PMAC1
#define WHAL_TX_MON_PMAC0 (WHAL_TX_MON_PMAC1 - 0x1B00u)
#define WHAL_TX_MON_CFG_WORDS 11u

/* The upload configuration record: eleven 32-bit words. */
struct whal_tx_mon_upload_cfg {
    uint32_t w[WHAL_TX_MON_CFG_WORDS];
};

void whalProgTxMonUploadCfg(const whal_dev *dev, const whal_tx_mon_upload_cfg *cfg);
void whal_tx_mon_enable(const whal_dev *dev, uint32_t on);
/* Mode 1: the transmit PCU's monitor bits; any other mode pulses bit 16 of
 * window 0x9290. */
void whal_tx_mon_cfg(const whal_dev *dev, uint32_t mode);
uint32_t whal_tx_mon_bits_low(uint32_t init, uint32_t bits, uint32_t n, const uint32_t *table);
uint32_t whal_tx_mon_bits_high(uint32_t first, uint32_t bits, const uint32_t *table);
/* Forced stops of a PMAC's transmit monitor (it did not go idle). */
uint32_t whal_tx_mon_forced_stops(uint32_t pmac);
