/*
 * Coexistence control as the WLAN threads call it.
 */
#pragma once

#include <cstdint>

/* Powers the coexistence controller down when coexistence is configured
 * and active; otherwise does nothing.  The result is not used. */
int32_t wal_coex_sig_handler(void);
