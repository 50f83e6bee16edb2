/*
 * Channel numbers and centre frequencies (MHz) of the 2.4, 4.9, 5 and
 * 6 GHz bands, and the channel index that folds the 6 GHz channels above
 * 200.  Pure functions of their arguments; any thread.
 */
#pragma once

#include <cstdint>

/* six_ghz non-zero: a 6 GHz channel number. */
uint32_t wal_chan_to_freq(uint32_t chan, uint32_t six_ghz);
/* The channel of a frequency (low 16 bits), as an 8-bit value. */
uint8_t wal_freq_to_chan(uint32_t freq);
uint16_t wal_freq_to_chan_u16(uint32_t freq);
/* The channel plus 200 for 6 GHz frequencies, at most 433. */
uint32_t wal_freq_to_chan_idx(uint32_t freq);
uint32_t wal_chan_idx_to_freq(uint32_t idx);
