/*
 * UMAC common state of the WHAL: the global state words that tell the
 * WLAN paths whether a UMAC recovery is running.
 *
 * Read from any WLAN thread.
 */
#pragma once

#include <cstdint>

/* The UMAC-recovery word: non-zero while a recovery runs.  This module
 * keeps no recovery state: the word reads 0. */
uint32_t whal_get_global_state_word(void);
