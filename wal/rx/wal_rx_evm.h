/*
 * The receive path's EVM capture of the factory receive test (PHY 0):
 * while collecting, each frame's status gives the number of chains and
 * the EVM bytes per chain and frame; its per-chain pilot EVM bytes (dB,
 * positive) go into the capture, frames 20 on also into the 20-row
 * history (row r = frame 20 + r: chain 0 in the row's first 64 bytes,
 * chain 1 in its second), and the frames are counted.  Nothing is
 * written while the hold flag is set.
 *
 * Runs on the receive path's thread and, for the reads, on the test
 * commands' thread, which holds the capture first; not locked.
 */
#pragma once

#include <cstdint>

#define WAL_EVM_PILOTS 64u
#define WAL_EVM_CHAINS 2u
#define WAL_EVM_HIST_ROWS 20u
#define WAL_EVM_HIST_ROW_BYTES 128u
#define WAL_EVM_FIRST_ROW_FRAME 20u

struct wal_rx_evm_cap {
    uint8_t nChains;
    uint8_t bytesPerChain;
    uint8_t pilots[WAL_EVM_CHAINS][WAL_EVM_PILOTS];
    uint16_t nFrames;
    uint16_t startIdx;
    /* collecting and hold, which one 16-bit store clears together */
    uint8_t flags[2];
};
#define WAL_EVM_COLLECTING 0u
#define WAL_EVM_HOLD 1u
extern wal_rx_evm_cap walRxEvmCap;
extern uint8_t walRxEvmHist[WAL_EVM_HIST_ROWS][WAL_EVM_HIST_ROW_BYTES];

/* Starts a collection: counts from 0, start index 20, not held. */
void wal_rx_evm_start(void);
/* One frame: its chain count and bytes per chain from the frame status,
 * its pilot bytes per chain (chain c at pilots + 64c; chains above 2 are
 * not kept). */
void wal_rx_evm_capture(uint32_t n_chains, uint32_t bytes_per_chain, const uint8_t *pilots);
void wal_rx_evm_reset(void);

/* The receive path's tap of the factory receive test: each PPDU the MAC
 * received without a PHY error, as the PPDU status gives it: its
 * rate-table code (WAL_RATE_NONE: not a CCK, OFDM, HT or VHT single-user
 * rate), its bandwidth class (0 20, 1 40, 2 80, 3 160 MHz), the combined
 * RSSI and each of chains 0 and 1's RSSI on the primary 20 MHz (dBm,
 * -128: no reading), its good MPDUs (1 for a PPDU without user
 * information) and the MPDUs that failed their FCS.  The test sets the
 * tap while it receives and clears it; the receive path calls it on its
 * own thread. */
#define WAL_RX_TEST_RSSI_NONE (-128)
struct wal_rx_test_ppdu {
    uint16_t rate_code;
    uint8_t bw;
    int8_t rssi;
    int8_t chain_rssi[WAL_EVM_CHAINS];
    uint32_t mpdus;
    uint32_t failed;
};
typedef void (*wal_rx_test_tap_fn)(const wal_rx_test_ppdu *ppdu);
void wal_rx_test_tap_set(wal_rx_test_tap_fn fn);
/* Hands one PPDU to the tap when one is set. */
void wal_rx_test_tap_call(const wal_rx_test_ppdu *ppdu);
