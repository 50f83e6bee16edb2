/*
 * The MAC reset as the WAL's device reset calls it, and the calls of the
 * device reset's later steps (see whal_dev.h).  The reset's register
 * sequence is not run here (whal_mac_reset in whal_reset.cpp is the full
 * MAC reset); the transmit PCU pulse, the CFR notes, the chain power and
 * the post-reset hook into the PHY/RF layer do nothing yet.  They sit in a
 * file of their own so that a test can link its own ahead of the WHAL's
 * library.
 */
#include "whal/whal_dev.h"

#include "platform/cmnos/cmnos_assert.h"

uint32_t whal_reset(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t *flags, uint32_t cause)
{
    (void)whal, (void)chan, (void)chan_change_flag, (void)flags;
    const uint32_t reset_cause = cause;
    A_ASSERT(reset_cause);
    return 0;
}

void whal_reset_hook(whal_dev *whal) { (void)whal; }

void whal_tx_mon_txpcu_config(whal_dev *whal, uint32_t enable) { (void)whal, (void)enable; }

void whal_reset_post_note_cfir_group(uint32_t slot) { (void)slot; }

void whal_reset_post_note_cfir_enable(void) {}

void whal_reset_chain_power_set(whal_dev *whal, uint32_t tx_chainmask, uint32_t chain2, int8_t split_qdb)
{
    (void)whal, (void)tx_chainmask, (void)chain2, (void)split_qdb;
}
