/*
 * The receive path's EVM capture (see wal_rx_evm.h).
 */
#include "wal/wal_rx_evm.h"

#include <cstring>

// Holds the latest frame's pilot bytes, with the history below keeping those of 20 frames; a start
// arms the capture, and each frame then fills it until hold is set.
wal_rx_evm_cap walRxEvmCap;

namespace {

/* Set and cleared on the test commands' thread, read on the receive
 * path's. */
wal_rx_test_tap_fn g_tap;

}  // namespace
uint8_t walRxEvmHist[WAL_EVM_HIST_ROWS][WAL_EVM_HIST_ROW_BYTES];

void wal_rx_evm_start(void)
{
    // Pilots and history keep their old bytes, so rows from an earlier run stay until overwritten.
    walRxEvmCap.nFrames = 0;
    walRxEvmCap.startIdx = WAL_EVM_FIRST_ROW_FRAME;
    walRxEvmCap.flags[WAL_EVM_HOLD] = 0;
    walRxEvmCap.flags[WAL_EVM_COLLECTING] = 1;
}

void wal_rx_evm_capture(uint32_t n_chains, uint32_t bytes_per_chain, const uint8_t *pilots)
{
    wal_rx_evm_cap &c = walRxEvmCap;
    if (c.flags[WAL_EVM_COLLECTING] == 0 || c.flags[WAL_EVM_HOLD] != 0 || pilots == nullptr)
        return;
    c.nChains = (uint8_t)n_chains;
    // Only the recorded size is clamped; the copies below take 64 bytes per kept chain regardless.
    c.bytesPerChain = (uint8_t)(bytes_per_chain < WAL_EVM_PILOTS ? bytes_per_chain : WAL_EVM_PILOTS);
    const uint32_t kept = n_chains < WAL_EVM_CHAINS ? n_chains : WAL_EVM_CHAINS;
    for (uint32_t ch = 0; ch < kept; ch++)
        memcpy(c.pilots[ch], pilots + ch * WAL_EVM_PILOTS, WAL_EVM_PILOTS);
    // nFrames still excludes this frame: 20 gives row 0, 39 row 19, 40 none.
    if (c.nFrames >= c.startIdx && (uint32_t)(c.nFrames - c.startIdx) < WAL_EVM_HIST_ROWS) {
        uint8_t *row = walRxEvmHist[c.nFrames - c.startIdx];
        for (uint32_t ch = 0; ch < kept; ch++)
            memcpy(row + ch * WAL_EVM_PILOTS, pilots + ch * WAL_EVM_PILOTS, WAL_EVM_PILOTS);
    }
    // Stops at 65535, since a wrap would reach 20 again and overwrite the history.
    if (c.nFrames != 0xFFFFu)
        c.nFrames++;
}

void wal_rx_evm_reset(void)
{
    wal_rx_test_tap_set(nullptr);
    memset(&walRxEvmCap, 0, sizeof walRxEvmCap);
    memset(walRxEvmHist, 0, sizeof walRxEvmHist);
}

void wal_rx_test_tap_set(wal_rx_test_tap_fn fn) { __atomic_store_n(&g_tap, fn, __ATOMIC_RELEASE); }

void wal_rx_test_tap_call(const wal_rx_test_ppdu *ppdu)
{
    // Loaded once, so a clear between test and call cannot yield a null call.
    const wal_rx_test_tap_fn fn = __atomic_load_n(&g_tap, __ATOMIC_ACQUIRE);
    if (fn != nullptr && ppdu != nullptr)
        fn(ppdu);
}
