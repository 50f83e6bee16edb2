/*
 * The MAC recovery checks the coexistence code runs after an interrupt
 * storm: whether the MXI bus or the TXPCU is recovering, counted per MAC.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_RECOVERY_MACS 2u

/* 1 when the MXI state's low 12 bits are 529 (counted), else 0; the
 * last state read is kept in whal_mxi_last_state. */
uint32_t whal_mxi_recovery_check(whal_dev *dev);
/* Selects the TXPCU debug word, then 1 when its flag is set and the state
 * is 10 (counted), else 0. */
uint32_t whal_txpcu_recovery_check(whal_dev *dev);
extern uint32_t whal_mxi_last_state;
uint32_t whal_mxi_recovery_count(uint32_t mac);
uint32_t whal_txpcu_recovery_count(uint32_t mac);
void whal_recovery_counts_reset(void);
