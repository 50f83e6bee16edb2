/*
 * Coexistence control as the WLAN threads call it.
 */
#pragma once

#include <cstdint>

/* Powers the coexistence controller down when coexistence is configured
 * and active; otherwise does nothing.  The result is not used. */
int32_t wal_coex_sig_handler(void);

struct wal_soc;
struct wal_channel;

/* Attaches coexistence to the soc, starting on chan. */
void wal_coex_attach(wal_soc *soc, const wal_channel *chan);
/* The channel of the last coexistence attach (0 MHz before it). */
uint32_t wal_coex_start_mhz(void);
uint32_t wal_coex_start_band(void);
