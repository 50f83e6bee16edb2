// The WAL tests' MAC reset calls: a double of whal_reset, the post-reset
// hook and the device reset's later steps (tests/wal/whal_reset_double.cpp,
// linked ahead of the WHAL's library).  Like the image's, they program
// nothing (a reset cause of 0 asserts); they keep what they were given and
// run the observer a test sets inside the reset.  Every test starts with
// the records cleared and no observer.
#pragma once

#include <cstdint>

struct whal_dev;

struct whal_reset_rec {
    uint32_t count;
    whal_dev *whal;
    uint32_t mhz; /* 0 without a channel */
    uint32_t chan_change_flag;
    uint32_t flags;
    uint32_t cause;
};
/* What the last MAC reset was given (count: resets so far). */
const whal_reset_rec *whal_reset_last(void);

/* What the device reset's later steps were given since the last
 * whal_reset_post_rec_clear. */
struct whal_reset_post_rec {
    uint32_t txpcu_pulses;
    uint32_t txpcu_last_enable;
    uint32_t cfir_slot_mask; /* bit s: slot s noted */
    uint32_t cfir_enables;
    uint32_t chain_power_writes;
    uint32_t tx_chainmask;
    uint32_t chain2;
    uint16_t chain_power_reg; /* the split in both bytes */
};
const whal_reset_post_rec *whal_reset_post_last(void);
void whal_reset_post_rec_clear(void);

/* Runs of the post-reset hook on the MAC of whal. */
uint32_t whal_reset_hook_count(const whal_dev *whal);

/* Called by whal_reset with its handle and cause once the call is kept
 * (null: none). */
extern void (*whal_reset_observer)(whal_dev *whal, uint32_t cause);
