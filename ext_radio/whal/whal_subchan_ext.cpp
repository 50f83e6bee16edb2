/*
 * Subchannel bitmaps and punctured-channel patterns (whal_subchan_ext.h).
 *
 * The vdev channel set-up converts its channel bitmap to primary-first
 * order and programs it; the self-generated PPDU set-up takes the pattern
 * index of its users' bitmaps; the transmit status converts bitmaps back.
 * Conversions move fields by the primary's position: the primary and its
 * neighbour within the 40 MHz pair, the other pair of its 80 MHz, the
 * other half of its 160 MHz, and the other 160 MHz.
 */
#include "ext_radio/whal/whal_subchan_ext.h"

#include <cstdint>

#include "chips/ext/subchan.h"
#include "hw/hwio.h"
#include "whal/whal_dev.h"

namespace {

constexpr uint32_t bits_at(uint32_t v, uint32_t pos, uint32_t width) { return v >> pos & ((1u << width) - 1u); }

uint32_t reverse_bits(uint32_t v, uint32_t width)
{
    uint32_t r = 0;
    for (uint32_t i = 0; i < width; i++)
        r |= (v >> i & 1u) << (width - 1u - i);
    return r;
}

/* 80 MHz: the reversed 4-bit segment 7 to 14. */
constexpr uint8_t k_pattern_80[8] = {1, 0, 0, 0, 2, 0, 3, 4};

struct pattern {
    uint16_t reversed;
    uint8_t index;
};
/* 160 MHz: one 20 MHz subchannel left out (1-8, lowest first), one 40 MHz
 * pair (9-12). */
constexpr pattern k_pattern_160[] = {{0x7F, 1},
                                     {0xBF, 2},
                                     {0xDF, 3},
                                     {0xEF, 4},
                                     {0xF7, 5},
                                     {0xFB, 6},
                                     {0xFD, 7},
                                     {0xFE, 8},
                                     {0x3F, 9},
                                     {0xCF, 10},
                                     {0xF3, 11},
                                     {0xFC, 12}};
/* 320 MHz: high byte the lower 160 MHz, low byte the upper. */
constexpr pattern k_pattern_320[] = {
    {0x3FFF, 1},  {0xCFFF, 2},  {0xF3FF, 3},  {0xFCFF, 4},  {0xFF3F, 5},  {0xFFCF, 6},  {0xFFF3, 7},  {0xFFFC, 8},
    {0x0FFF, 9},  {0xF0FF, 10}, {0xFF0F, 11}, {0xFFF0, 12}, {0x03FF, 13}, {0x0CFF, 14}, {0x0F3F, 15}, {0x0FCF, 16},
    {0x0FF3, 17}, {0x0FFC, 18}, {0x3FF0, 19}, {0xCFF0, 20}, {0xF3F0, 21}, {0xFCF0, 22}, {0xFF30, 23}, {0xFFC0, 24}};

template <size_t N>
uint32_t find(const pattern (&tbl)[N], uint32_t reversed)
{
    for (const pattern &p : tbl)
        if (p.reversed == reversed)
            return p.index;
    return 0;
}

void win_field(whal_dev *dev, uint32_t ofs, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    hwio_write_masked(static_cast<uint32_t>(dev->regs) + ofs, mask, (v << shift) & mask);
}

}  // namespace

uint16_t whal_subchan_bitmap_to_pri(uint16_t bitmap, uint32_t primary)
{
    if (bitmap == 0 || bitmap == WHAL_SUBCHAN_NONE)
        return WHAL_SUBCHAN_NONE;
    const uint32_t p = primary & 0xFu;
    if (p == 0)
        return bitmap;
    uint32_t r = bits_at(bitmap, p, 1);
    r |= bits_at(bitmap, p ^ 1u, 1) << 1;
    r |= bits_at(bitmap, (p & 0xEu) ^ 2u, 2) << 2;
    r |= bits_at(bitmap, (p & 0xCu) ^ 4u, 4) << 4;
    r |= bits_at(bitmap, p < 8 ? 8u : 0u, 8) << 8;
    return static_cast<uint16_t>(r);
}

uint16_t whal_subchan_bitmap_from_pri(uint16_t pri_bitmap, uint32_t primary)
{
    if (pri_bitmap == 0 || pri_bitmap == WHAL_SUBCHAN_NONE)
        return WHAL_SUBCHAN_NONE;
    const uint32_t p = primary & 0xFu;
    if (p == 0)
        return pri_bitmap;
    uint32_t r = bits_at(pri_bitmap, 0, 1) << p;
    r |= bits_at(pri_bitmap, 1, 1) << (p ^ 1u);
    r |= bits_at(pri_bitmap, 2, 2) << ((p & 0xEu) ^ 2u);
    r |= bits_at(pri_bitmap, 4, 4) << ((p & 0xCu) ^ 4u);
    r |= bits_at(pri_bitmap, 8, 8) << (p < 8 ? 8u : 0u);
    return static_cast<uint16_t>(r);
}

uint32_t whal_punct_pattern_index(uint32_t bw_code, uint16_t bitmap, uint32_t primary)
{
    const uint32_t p = primary & 0xFu;
    switch (bw_code) {
    case 2: {
        const uint32_t r = reverse_bits(bits_at(bitmap, p & 12u, 4), 4);
        return r >= 7 && r <= 14 ? k_pattern_80[r - 7] : 0u;
    }
    case 3: return find(k_pattern_160, reverse_bits(bits_at(bitmap, p & 8u, 8), 8));
    case 4: return find(k_pattern_320, reverse_bits(bitmap, 16));
    default: return 0;
    }
}

void whal_set_subchan_bitmap(whal_dev *dev, uint32_t selector, uint32_t v)
{
    (void)selector;
    if (dev == nullptr || v == 0xFFFFFFFFu)
        return;
    const uint32_t lo = v & 0xFFFFu;
    const uint32_t valid = lo != 0 && lo != WHAL_SUBCHAN_NONE ? 1u : 0u;
    win_field(dev, EXT_MAC_SUBCHAN_BITMAP, 16, 16, v);
    win_field(dev, EXT_MAC_SUBCHAN_ENABLE, EXT_SUBCHAN_EN_HI_BIT, 1, valid);
    win_field(dev, EXT_MAC_SUBCHAN_BITMAP, 0, 16, v);
    win_field(dev, EXT_MAC_SUBCHAN_ENABLE, EXT_SUBCHAN_EN_LO_BIT, 1, valid);
}

void whal_set_subchan_bitmap_idx(whal_dev *dev, uint32_t slot, uint32_t v, uint32_t w)
{
    if (dev == nullptr || slot > 3)
        return;
    const uint32_t valid = (w & 0xFFFFu) > 1 ? 1u : 0u;
    win_field(dev, slot < 2 ? EXT_MAC_SUBCHAN_SLOTS01 : EXT_MAC_SUBCHAN_SLOTS23, (slot & 1u) * 16u, 16, v);
    win_field(dev, EXT_MAC_SUBCHAN_ENABLE, slot, 1, valid);
}
