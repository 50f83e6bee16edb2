/*
 * The receive classification (CCE) rule table of a MAC: 64 rules, each two
 * match words and a valid bit, in the MAC's register window.  The WLAN
 * layer's filter migration programs rules on the MAC a station vdev moves
 * to and invalidates them on the one it leaves.  The layout of the match
 * words is the caller's: the table only stores them.  Callers: "WLAN RT0".
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_CCE_RULES 64u
/* Rule n: match word 0 at WHAL_CCE_RULE_BASE + 12 n, match word 1 at + 4,
 * the valid bit (bit 0) at + 8, offsets in the MAC's register window. */
#define WHAL_CCE_RULE_BASE 0x1F000u
#define WHAL_CCE_RULE_STRIDE 12u
#define WHAL_CCE_RULE_VALID 0x1u

/* Writes rule rule_no's two match words (not its valid bit).  Nothing for a
 * null handle, a handle without a register window or a rule past 63. */
void whal_cce_rule_write(whal_dev *h, uint32_t rule_no, uint32_t w0, uint32_t w1);
/* Sets (valid != 0) or clears rule rule_no's valid bit; the same refusals. */
void whal_program_rule_valid(whal_dev *h, uint32_t rule_no, uint32_t valid);
