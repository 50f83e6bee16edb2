/*
 * The attached chip's multi-link SSR steps on its bridge (WSIB): the
 * pause, which ends in the separate reset, the reset pulse with the
 * master sync raised, and the idle check on the recorded WSIB state.
 * The integrated steps dispatch here once ext_whal_hooks_install selected
 * whal_mlo_ssr_ext_ops.
 *
 * Both waits run the SSR delay word's wait steps (bits 16-31 of
 * g_whal_umac_reset.wsib_wait, whal_umac_cmn.h): one read of the bridge
 * status and 1 us per step, the status discarded.  They run on the thread
 * of their caller (the WAL debug command handler or the multi-link
 * recovery) without a lock of their own.
 */
#pragma once

#include <cstdint>

#include "whal/whal_mlo_link.h"

/* The pause and idle bodies of this build. */
extern const whal_mlo_ssr_ops whal_mlo_ssr_ext_ops;

/* Bit 7 of the bridge control = pause, logged; a pause then waits and
 * resets the bridge (whal_mlo_ssr_wsib_reset). */
void whal_mlo_ssr_ext_pause(uint32_t pause);
/* Sets the reset bit, 100 us, clears it, writes 1 to the master sync and
 * logs. */
void whal_mlo_ssr_wsib_reset(void);
/* Waits; a recorded state without the busy bit lowers the master sync and
 * logs, a busy one stops the image ("Assertion wsib_idle failed"). */
void whal_mlo_ssr_ext_idle(void);
/* The wait steps the delay word asks for; returns how many ran. */
uint32_t whal_mlo_ssr_ext_wait(void);

/* The WSIB state byte the multi-link recovery records (bit 7: not idle);
 * 0 at start. */
extern uint8_t g_whal_wsib_state;

constexpr int32_t WHAL_WSIB_RESET_HOLD_US = 100;
