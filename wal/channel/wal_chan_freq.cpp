/*
 * Channel and frequency conversion (see wal_chan_freq.h).  The divisions
 * are signed and truncate towards zero, so a frequency off the channel
 * raster gives the channel the raster below or above it would, as the
 * callers have always seen.
 */
#include "wal/wal_chan_freq.h"

uint32_t wal_chan_to_freq(uint32_t chan, uint32_t six_ghz)
{
    if (six_ghz != 0)
        return 5950 + 5 * chan;
    if (chan == 14)
        return 2484;
    if (chan <= 13)
        return 2407 + 5 * chan;
    if (chan <= 26)
        return 2212 + 20 * chan;
    return 5000 + 5 * chan;
}

static int32_t freq_to_chan_signed(uint32_t freq_in)
{
    const int32_t f = (int32_t)(freq_in & 0xFFFFu);
    if (f == 2484)
        return 14;
    if (f < 2484)
        return (f - 2407) / 5;
    if (f <= 4900)
        return 15 + (f - 2512) / 20;
    if (f >= 4941 && f <= 4989)
        return f % 5 == 2 ? (10 * f - 4935) / 50 : (10 * f - 4940) / 50;
    if (f >= 5000 && f <= 5920)
        return (f - 5000) / 5;
    if (f >= 5925 && f <= 7125)
        return (f - 5950) / 5;
    return (f - 4000) / 5;
}

uint8_t wal_freq_to_chan(uint32_t freq) { return (uint8_t)freq_to_chan_signed(freq); }

uint16_t wal_freq_to_chan_u16(uint32_t freq) { return (uint16_t)freq_to_chan_signed(freq); }

uint32_t wal_freq_to_chan_idx(uint32_t freq)
{
    const uint32_t f = freq & 0xFFFFu;
    uint32_t idx = wal_freq_to_chan(f);
    if (f >= 5925 && f <= 7125)
        idx += 200;
    return idx > 433 ? 433u : idx;
}

uint32_t wal_chan_idx_to_freq(uint32_t idx)
{
    if (idx > 200)
        return 5950 + 5 * ((idx + 56) % 256);
    return wal_chan_to_freq(idx, 0);
}
