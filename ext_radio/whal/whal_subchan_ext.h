/*
 * Subchannel bitmaps and punctured-channel patterns of the attached chip.
 *
 * A subchannel bitmap has one bit per 20 MHz subchannel of a channel of
 * up to 320 MHz, bit 0 the lowest in frequency, a set bit an occupied
 * subchannel.  The MAC reads it in primary-first order: bit 0 the primary
 * 20 MHz, bit 1 the secondary 20, bits 2-3 the secondary 40, bits 4-7 the
 * secondary 80, bits 8-15 the secondary 160.  0 and 0xFFFF stand for no
 * bitmap in the conversions.  The punctured-channel pattern index (0 to
 * 24, 0 no puncturing) is what a non-OFDMA EHT PPDU's signal field carries
 * for the segment of the bitmap its bandwidth covers.
 *
 * The conversions and the pattern index are pure functions (any thread);
 * primaries and bandwidth codes from outside are bounded (a primary is
 * taken modulo 16).  The two register operations do one read-modify-write
 * per field in the MAC window of the handle, on the thread that owns the
 * MAC.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_SUBCHAN_NONE 0xFFFFu
#define WHAL_SUBCHAN_SELECTOR_ALL 0xFFu

uint16_t whal_subchan_bitmap_to_pri(uint16_t bitmap, uint32_t primary);
uint16_t whal_subchan_bitmap_from_pri(uint16_t pri_bitmap, uint32_t primary);
/* bw_code 2, 3, 4: 80, 160, 320 MHz; any other code gives 0. */
uint32_t whal_punct_pattern_index(uint32_t bw_code, uint16_t bitmap, uint32_t primary);

/* Programs the channel's bitmap v into both halves of the bitmap register
 * and marks them valid when v's low 16 bits are neither 0 nor 0xFFFF; v of
 * 0xFFFFFFFF makes no access.  The selector is not looked at. */
void whal_set_subchan_bitmap(whal_dev *dev, uint32_t selector, uint32_t v);
/* Programs v into slot 0-3 with its enable bit set when w's low 16 bits
 * exceed 1; any other slot makes no access. */
void whal_set_subchan_bitmap_idx(whal_dev *dev, uint32_t slot, uint32_t v, uint32_t w);
