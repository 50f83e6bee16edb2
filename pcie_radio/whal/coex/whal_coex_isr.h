/*
 * The coexistence source of the UMAC interrupt summary: its sub-blocks'
 * handlers run with every coexistence interrupt disabled, the cellular
 * coexistence messages drained a bounded number of passes, and the
 * enables put back afterwards.  Runs on WLAN RT0.
 */
#pragma once

#include <cstdint>

void whal_mws_wci2_isr(void);
