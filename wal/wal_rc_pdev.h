/*
 * Rate control's per-pdev transmit chain masks: one mask per number of
 * spatial streams (entry 0 for one stream, entry 1 for two) and the number
 * of streams they allow.  Set at pdev attach, by the chain-mask change and
 * by the coexistence layer, on the pdev's owning thread.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_RC_TX_CHAIN_MASKS 2u

/* For entry 0, then entry 1, when its bit of index_bits is set: stores
 * masks[entry] and derives the stream count from it. */
void wal_rc_set_tx_chainmask(wal_pdev *pdev, uint32_t index_bits, const uint8_t masks[WAL_RC_TX_CHAIN_MASKS]);

/* The pdev's entries and stream count (0 without a pdev). */
uint8_t wal_rc_tx_chain_mask(const wal_pdev *pdev, uint32_t entry);
uint8_t wal_rc_tx_num_streams(const wal_pdev *pdev);
void wal_rc_pdev_reset(void);
