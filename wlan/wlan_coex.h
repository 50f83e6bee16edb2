/*
 * Coexistence control as the WLAN threads call it.
 */
#pragma once

#include <cstdint>

/* The coex engine's attach (wal_coex_attach) and its start channel. */
#include "wlan/coex/wal_coex_main.h"

/* Powers the coexistence controller down when coexistence is configured
 * and active; otherwise does nothing.  The result is not used. */
int32_t wal_coex_sig_handler(void);
