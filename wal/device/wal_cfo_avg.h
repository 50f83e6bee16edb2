/*
 * The WLAN layer's debug command that sets the baseband's CFO averaging.
 *
 * Word 0 names the form: 0 stores words 1 to 6 as the three interval
 * bounds (ms) and the three weights of the filter; any other value stores
 * word 1 (its low 31 bits, with bit 31 set when word 3 is non-zero) as the
 * configuration word (programming interval in ms, bit 31 logs each step)
 * and word 2 as the last argument of the PHY's CFO programming.  Returns
 * 0, or -1 and changes nothing when the command is shorter than its form.
 * Runs on the WLAN thread.
 */
#pragma once

#include <cstdint>

int32_t wal_cfo_avg_config(const uint32_t *words, uint32_t n);
