// The WAL tests' MAC reset calls (see tests/support/whal_reset_double.h).
#include "tests/support/whal_reset_double.h"

#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_assert.h"
#include "types/wal_channel.h"
#include "whal/whal_dev.h"

void (*whal_reset_observer)(whal_dev *whal, uint32_t cause);

namespace {

whal_reset_rec g_last;
whal_reset_post_rec g_post;
uint32_t g_hook_calls[WHAL_MAX_MACS];

/* Each test starts with nothing kept and no observer, whatever the test
 * before it ran. */
class reset_records_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_last = {};
        g_post = {};
        for (uint32_t &n : g_hook_calls)
            n = 0;
        whal_reset_observer = nullptr;
    }
};

const bool g_reset_records_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new reset_records_reset);
    return true;
}();

}  // namespace

uint32_t whal_reset(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t *flags, uint32_t cause)
{
    const uint32_t reset_cause = cause;
    // The cause must be non-zero. It is asserted before the count goes up, so a call without a
    // cause is never entered as a reset.
    A_ASSERT(reset_cause);
    g_last.count++;
    g_last.whal = whal;
    // A null channel is recorded as 0 MHz, so a test can tell a reset without a channel from one
    // that named a frequency.
    g_last.mhz = chan != nullptr ? chan->mhz : 0;
    g_last.chan_change_flag = chan_change_flag;
    // The word behind the pointer is copied at the time of the call, since the caller's variable
    // may change or be gone when the test reads the record.
    g_last.flags = flags != nullptr ? *flags : 0;
    g_last.cause = cause;
    // The observer runs last, so it can already read this very call through whal_reset_last().
    if (whal_reset_observer != nullptr)
        whal_reset_observer(whal, cause);
    return 0;
}

const whal_reset_rec *whal_reset_last(void) { return &g_last; }

void whal_reset_hook(whal_dev *whal)
{
    if (whal != nullptr && whal->mac_id < WHAL_MAX_MACS)
        g_hook_calls[whal->mac_id]++;
}

uint32_t whal_reset_hook_count(const whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? g_hook_calls[whal->mac_id] : 0;
}

void whal_tx_mon_txpcu_config(whal_dev *whal, uint32_t enable)
{
    (void)whal;
    // A pulse is counted on its disabling half only: enable 1 and then 0 adds one, and leaves
    // txpcu_last_enable at 0.
    if (enable == 0)
        g_post.txpcu_pulses++;
    g_post.txpcu_last_enable = enable;
}

void whal_reset_post_note_cfir_group(uint32_t slot)
{
    // Shifting a 32-bit word by 32 or more is undefined, so higher slots are dropped. Slot 3 sets
    // 0x8.
    if (slot < 32)
        g_post.cfir_slot_mask |= 1u << slot;
}

void whal_reset_post_note_cfir_enable(void) { g_post.cfir_enables++; }

void whal_reset_chain_power_set(whal_dev *whal, uint32_t tx_chainmask, uint32_t chain2, int8_t split_qdb)
{
    (void)whal;
    // Going through an unsigned byte stops the sign from spreading into the upper half: -2 becomes
    // 0xFE, and the recorded register value 0xFEFE.
    const uint8_t b = (uint8_t)split_qdb;
    g_post.chain_power_writes++;
    g_post.tx_chainmask = tx_chainmask;
    g_post.chain2 = chain2;
    g_post.chain_power_reg = (uint16_t)(b | b << 8);
}

const whal_reset_post_rec *whal_reset_post_last(void) { return &g_post; }

// Clears the post-reset record alone; the last reset and the per-MAC hook counts stay.
void whal_reset_post_rec_clear(void) { g_post = whal_reset_post_rec{}; }
