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

struct wal_peer;
struct wal_vdev;
/* The rate parameters of a peer's self-generated (non-data) frames, the
 * first of the three notify work areas (48 bytes, cleared by the
 * caller). */
struct wal_rc_nd_params {
    uint32_t rate_code; /* 16-bit rate_code */
    uint32_t rc_flags;  /* chain mask in bits 0-7, bandwidth from bit 21 */
    uint32_t tries;
    uint32_t nss; /* spatial streams of the rate (1-8) */
    uint32_t reserved[8];
};
static_assert(sizeof(wal_rc_nd_params) == 48, "the rate parameter work area is 48 bytes");
/* The non-data rate code of a peer on its vdev: 6 Mbit/s OFDM on a 5 or
 * 6 GHz pdev, 1 Mbit/s CCK on a 2.4 GHz one, one stream. */
uint32_t wal_rc_peer_non_data_rate_code(const wal_peer *peer, const wal_vdev *vdev);
/* Fills p for the peer's self-generated frames: the non-data rate code,
 * one try, one stream and the pdev's default transmit chain mask (entry
 * 0) at 20 MHz.  It does not take the peer's negotiated rates into
 * account. */
void wal_rc_peer_non_data_rc_param_setup(const wal_peer *peer, const wal_vdev *vdev, wal_rc_nd_params *p);
