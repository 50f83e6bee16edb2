/*
 * Bounded access to the board-data image's sections (phyrf_bdf_view.h).
 */
#include "phy/phyrf_bdf_view.h"

#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_caldb.h"

#include <initializer_list>

namespace {

// Turns a raw board-data image into a view of section pointers and keeps reads inside them.
// phyrf_bdf_view_of lays out the sections from the configuration byte, phyrf_bdf_view_current
// picks the override or the attached image, and the read helpers go through phyrf_bdf_at for the
// bounds test. A view owns nothing and is built afresh at each phyrf_bdf_view_current call, so it
// is good only as long as its image.
constexpr uint32_t k_band_bytes[PHYRF_BDF_BANDS] = {
    PHYRF_BDF_REGION_B_BYTES, PHYRF_BDF_REGION_A_BYTES, PHYRF_BDF_REGION_C_BYTES};
constexpr uint32_t k_6g_above = 5920, k_5g_above = 4800;

constexpr uint64_t bits(std::initializer_list<uint32_t> l)
{
    uint64_t m = 0;
    for (uint32_t b : l)
        m |= 1ull << b;
    return m;
}
constexpr uint64_t range(uint32_t lo, uint32_t hi)
{
    uint64_t m = 0;
    for (uint32_t b = lo; b <= hi; b++)
        m |= 1ull << b;
    return m;
}

// The first six rows place each mode from 0 to 32 in exactly one class. The last two split the
// same modes another way, with mode 2 in neither.
constexpr uint64_t k_mode_masks[] = {
    bits({0, 1, 2, 3, 4, 5, 8, 11, 16, 21, 24, 31}),
    bits({6, 7, 9, 12, 17, 22, 25, 32}),
    bits({10, 13, 18, 23, 26}),
    bits({15, 20, 28}),
    bits({14, 19, 27}),
    bits({29, 30}),
    bits({0, 4, 6, 8, 9, 10}) | range(14, 20) | range(24, 30),
    bits({1, 3, 5, 7, 11, 12, 13, 21, 22, 23, 31, 32}),
};

uint8_t *g_override;
uint32_t g_override_len;

}  // namespace

bool phyrf_bdf_view_of(uint8_t *img, uint32_t len, phyrf_bdf_view *v)
{
    *v = phyrf_bdf_view{};
    if (img == nullptr || len <= PHYRF_BDF_CONFIG_OFFSET)
        return false;
    const uint32_t mask = img[PHYRF_BDF_CONFIG_OFFSET];
    uint32_t need = PHYRF_BDF_BASE_BYTES;
    // Sections lie in the order 2.4, 5, 6 GHz, unlike the band index, and absent ones take no
    // room. With only 5 and 6 GHz present, 5 GHz starts at PHYRF_BDF_BASE_BYTES and 6 GHz right
    // after it.
    const uint32_t order[PHYRF_BDF_BANDS] = {PHYRF_BDF_BAND_2G, PHYRF_BDF_BAND_5G, PHYRF_BDF_BAND_6G};
    const uint32_t mask_bit[PHYRF_BDF_BANDS] = {
        PHYRF_BDF_CONFIG_REGION_A, PHYRF_BDF_CONFIG_REGION_B, PHYRF_BDF_CONFIG_REGION_C};
    uint32_t at[PHYRF_BDF_BANDS] = {};
    for (uint32_t i = 0; i < PHYRF_BDF_BANDS; i++) {
        if ((mask & mask_bit[i]) == 0)
            continue;
        at[order[i]] = need;
        need += k_band_bytes[order[i]];
    }
    // Checked before the view is filled, so a short image yields the empty view and no partial
    // one.
    if (len < need)
        return false;
    v->img = img;
    // Trailing bytes beyond the sections are left out, also from the length handed to the
    // checksum.
    v->len = need;
    for (uint32_t b = 0; b < PHYRF_BDF_BANDS; b++)
        v->sec[b] = at[b] != 0 ? img + at[b] : nullptr;
    return true;
}

phyrf_bdf_view phyrf_bdf_view_current(void)
{
    phyrf_bdf_view v{};
    // A set override is final: if it does not parse, the view stays empty and the attached image
    // is not tried.
    if (g_override != nullptr) {
        (void)phyrf_bdf_view_of(g_override, g_override_len, &v);
        return v;
    }
    const phyrf_attach_ctx *c = g_phyrf_attach_ctx;
    if (c != nullptr && c->bdf != nullptr)
        (void)phyrf_bdf_view_of(const_cast<uint8_t *>(c->bdf), c->bdf_len, &v);
    return v;
}

void phyrf_bdf_view_override(uint8_t *img, uint32_t len)
{
    g_override = img;
    g_override_len = img != nullptr ? len : 0;
}

uint32_t phyrf_bdf_section_bytes(uint32_t s)
{
    if (s == PHYRF_BDF_COMMON)
        return PHYRF_BDF_BASE_BYTES;
    return s < PHYRF_BDF_BANDS ? k_band_bytes[s] : 0u;
}

uint8_t *phyrf_bdf_section(const phyrf_bdf_view &v, uint32_t s)
{
    if (s == PHYRF_BDF_COMMON)
        return v.img;
    return s < PHYRF_BDF_BANDS ? v.sec[s] : nullptr;
}

uint8_t *phyrf_bdf_at(const phyrf_bdf_view &v, uint32_t s, uint32_t off, uint32_t width)
{
    uint8_t *base = phyrf_bdf_section(v, s);
    const uint32_t size = phyrf_bdf_section_bytes(s);
    // Testing width first keeps size - width from wrapping; comparing off with that difference
    // avoids an overflowing off + width.
    if (base == nullptr || width > size || off > size - width)
        return nullptr;
    return base + off;
}

uint32_t phyrf_bdf_rd8(const phyrf_bdf_view &v, uint32_t s, uint32_t off)
{
    const uint8_t *p = phyrf_bdf_at(v, s, off, 1);
    return p != nullptr ? p[0] : 0u;
}

// Zero also stands for a field that is out of reach; a caller that must tell the two apart needs
// the null of phyrf_bdf_at.
uint32_t phyrf_bdf_rd16(const phyrf_bdf_view &v, uint32_t s, uint32_t off)
{
    const uint8_t *p = phyrf_bdf_at(v, s, off, 2);
    return p != nullptr ? (uint32_t)p[0] | (uint32_t)p[1] << 8 : 0u;
}

uint32_t phyrf_bdf_rd32(const phyrf_bdf_view &v, uint32_t s, uint32_t off)
{
    const uint8_t *p = phyrf_bdf_at(v, s, off, 4);
    return p != nullptr ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24 : 0u;
}

uint32_t phyrf_bdf_BandOfFreq(uint32_t f)
{
    if (f > k_6g_above)
        return PHYRF_BDF_BAND_6G;
    return f > k_5g_above ? PHYRF_BDF_BAND_5G : PHYRF_BDF_BAND_2G;
}

bool phyrf_bdf_ModeIn(uint32_t cls, uint32_t phy_mode)
{
    const uint32_t m = phy_mode & 0x7Fu;
    /* The mode is a signed 7-bit value: 64 and above are negative. */
    if (m >= 64u || cls >= sizeof k_mode_masks / sizeof k_mode_masks[0])
        return false;
    return ((k_mode_masks[cls] >> m) & 1u) != 0;
}

uint32_t phyrf_bdf_UpdateImageChecksum(const phyrf_bdf_view &v)
{
    if (v.img == nullptr)
        return 0;
    phyrf_bdf_SetChecksum(v.img, v.len);
    return 1;
}
