// Subchannel bitmaps and punctured-channel patterns: the primary-first
// order and its inverse over every bitmap and primary, the pattern index
// of every pattern 802.11be defines at 80, 160 and 320 MHz (with the
// primary anywhere in the segment), and the bitmap registers of the MAC
// window written field by field in their order, keeping what was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/ext/subchan.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_subchan_ext.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "platform/platform_reg_base.h"
#include "tests/support/ext_chip_rig.h"
#include "whal/whal_dev.h"

namespace ext_subchan {

TEST(SubchanBitmap, PrimaryFirstOrder)
{
    struct row {
        uint16_t b;
        uint32_t p;
        uint16_t want;
    };
    const row rows[] = {
        {0x00F0, 5, 0x000F}, /* primary 5, secondary 4, secondary 40 at 6-7, secondary 80 at 0-3 */
        {0xFF00, 9, 0x00FF}, /* the upper 160 MHz holds the primary */
        {0x1234, 0, 0x1234}, /* primary 0: already in order */
        {0x0001, 1, 0x0002}, /* the primary's neighbour */
        {0x8000, 15, 0x0001},
        {0, 3, WHAL_SUBCHAN_NONE},
        {0xFFFF, 3, WHAL_SUBCHAN_NONE},
    };
    for (const row &r : rows)
        EXPECT_EQ(whal_subchan_bitmap_to_pri(r.b, r.p), r.want) << std::hex << r.b << " primary " << std::dec << r.p;
    EXPECT_EQ(whal_subchan_bitmap_from_pri(0, 7), WHAL_SUBCHAN_NONE);
    EXPECT_EQ(whal_subchan_bitmap_from_pri(0xFFFF, 7), WHAL_SUBCHAN_NONE);
}

TEST(SubchanBitmap, FromPrimaryInvertsToPrimaryForEveryBitmapAndPrimary)
{
    for (uint32_t p = 0; p < 16; p++) {
        for (uint32_t b = 1; b < 0xFFFF; b++) {
            const uint16_t r = whal_subchan_bitmap_to_pri(static_cast<uint16_t>(b), p);
            /* The primary-first bitmap holds the same subchannels... */
            ASSERT_EQ(__builtin_popcount(r), __builtin_popcount(b)) << b << " primary " << p;
            /* ...its bit 0 is the primary... */
            ASSERT_EQ(r & 1u, (b >> p) & 1u) << b << " primary " << p;
            /* ...and it converts back. */
            ASSERT_EQ(whal_subchan_bitmap_from_pri(r, p), b) << b << " primary " << p;
        }
    }
}

/* 802.11be's punctured-channel indication of a non-OFDMA PPDU: the
 * punctured 20 MHz subchannels of each index, counted from the lowest
 * subchannel of the segment. */
struct std_pattern {
    uint32_t index;
    std::vector<uint32_t> punctured;
};
std::vector<std_pattern> standard_patterns(uint32_t mhz)
{
    std::vector<std_pattern> out{{0, {}}};
    if (mhz == 80)
        for (uint32_t k = 0; k < 4; k++)
            out.push_back({1 + k, {k}});
    if (mhz == 160) {
        for (uint32_t k = 0; k < 8; k++)
            out.push_back({1 + k, {k}});
        for (uint32_t k = 0; k < 4; k++)
            out.push_back({9 + k, {2 * k, 2 * k + 1}});
    }
    if (mhz == 320) {
        auto range = [](uint32_t first, uint32_t n, std::vector<uint32_t> v = {}) {
            for (uint32_t i = 0; i < n; i++)
                v.push_back(first + i);
            return v;
        };
        for (uint32_t k = 0; k < 8; k++)
            out.push_back({1 + k, range(2 * k, 2)}); /* one 40 MHz */
        for (uint32_t k = 0; k < 4; k++)
            out.push_back({9 + k, range(4 * k, 4)}); /* one 80 MHz */
        out.push_back({13, range(0, 6)});            /* the lowest 120 MHz */
        out.push_back({14, range(0, 4, {6, 7})});    /* the lowest 80 and the next 80's upper 40 */
        for (uint32_t k = 0; k < 4; k++)
            out.push_back({15 + k, range(0, 4, range(8 + 2 * k, 2))}); /* lowest 80 and a 40 of the upper 160 */
        for (uint32_t k = 0; k < 4; k++)
            out.push_back({19 + k, range(12, 4, range(2 * k, 2))}); /* highest 80 and a 40 of the lower 160 */
        out.push_back({23, range(12, 4, {8, 9})});
        out.push_back({24, range(12, 4, {10, 11})});
    }
    return out;
}

TEST(PunctPattern, EveryStandardPatternAtEveryPrimary)
{
    struct bw {
        uint32_t code, mhz, n;
    };
    for (const bw &w : {bw{2, 80, 4}, bw{3, 160, 8}, bw{4, 320, 16}}) {
        const auto patterns = standard_patterns(w.mhz);
        for (const std_pattern &pat : patterns) {
            /* The segment sits anywhere in the 320 MHz bitmap; the
             * subchannels outside it are never looked at. */
            for (uint32_t seg = 0; seg < 16 / w.n; seg++) {
                uint32_t seg_bits = (w.n == 16 ? 0xFFFFu : (1u << w.n) - 1u);
                for (uint32_t s : pat.punctured)
                    seg_bits &= ~(1u << s);
                for (uint32_t outside : {0x0000u, 0xFFFFu, 0x5A5Au}) {
                    const uint32_t mask = (w.n == 16 ? 0xFFFFu : (1u << w.n) - 1u) << (seg * w.n);
                    const uint16_t b = static_cast<uint16_t>((outside & ~mask) | seg_bits << (seg * w.n));
                    for (uint32_t p = seg * w.n; p < (seg + 1) * w.n; p++) {
                        if (!(b >> p & 1u))
                            continue; /* the primary is never punctured */
                        ASSERT_EQ(whal_punct_pattern_index(w.code, b, p), pat.index)
                            << w.mhz << " MHz bitmap 0x" << std::hex << b << std::dec << " primary " << p;
                    }
                }
            }
        }
        /* Every other segment value is no pattern. */
        uint32_t hits = 0;
        for (uint32_t b = 0; b < (w.n == 16 ? 0x10000u : 1u << w.n); b++)
            hits += whal_punct_pattern_index(w.code, static_cast<uint16_t>(b), 0) != 0;
        EXPECT_EQ(hits, patterns.size() - 1) << w.mhz;
    }
    /* The telling cases and codes without a pattern. */
    EXPECT_EQ(whal_punct_pattern_index(3, 0xFFFE, 0), 1u);
    EXPECT_EQ(whal_punct_pattern_index(3, 0xFFFE, 8), 0u);
    EXPECT_EQ(whal_punct_pattern_index(2, 0xFFFD, 2), 2u);
    EXPECT_EQ(whal_punct_pattern_index(4, 0xFFFC, 5), 1u);
    for (uint32_t code : {0u, 1u, 5u, 0xFFFFFFFFu})
        EXPECT_EQ(whal_punct_pattern_index(code, 0xFFFE, 1), 0u) << code;
}

constexpr uint32_t k_win_ofs = 0xA80000u;

struct SubchanRegs : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        dev = whal_dev{};
        dev.regs = wlsx_reg(k_win_ofs);
        hw_ext::log_clear();
    }
    static uint32_t mac(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + k_win_ofs + ofs); }
    /* The window's writes, as (offset, value) in order. */
    static std::vector<std::pair<uint32_t, uint32_t>> writes()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const hw_ext::access &a : hw_ext::log())
            if (a.write)
                out.push_back({a.addr - ext_rig::k_v - k_win_ofs, a.value});
        return out;
    }
    whal_dev dev{};
};

TEST_F(SubchanRegs, ChannelBitmapBothHalvesThenEnables)
{
    hw_model::poke(WLSX_BASE_ADDR + k_win_ofs + EXT_MAC_SUBCHAN_ENABLE, 0xF0F0F0F0u);
    whal_set_subchan_bitmap(&dev, WHAL_SUBCHAN_SELECTOR_ALL, 0x00F7u);
    using w = std::pair<uint32_t, uint32_t>;
    /* One read-modify-write per field (the log keeps the field's bits). */
    const std::vector<w> want = {{EXT_MAC_SUBCHAN_BITMAP, 0x00F70000u},
                                 {EXT_MAC_SUBCHAN_ENABLE, 1u << EXT_SUBCHAN_EN_HI_BIT},
                                 {EXT_MAC_SUBCHAN_BITMAP, 0x000000F7u},
                                 {EXT_MAC_SUBCHAN_ENABLE, 1u << EXT_SUBCHAN_EN_LO_BIT}};
    EXPECT_EQ(writes(), want);
    EXPECT_EQ(mac(EXT_MAC_SUBCHAN_BITMAP), 0x00F700F7u);
    EXPECT_EQ(mac(EXT_MAC_SUBCHAN_ENABLE), 0xF0F0F3F0u);

    /* 0 and 0xFFFF are written but not valid; all ones writes nothing. */
    for (uint32_t v : {0u, 0xFFFFu}) {
        whal_set_subchan_bitmap(&dev, 0, v);
        EXPECT_EQ(mac(EXT_MAC_SUBCHAN_BITMAP), v << 16 | v) << v;
        EXPECT_EQ(mac(EXT_MAC_SUBCHAN_ENABLE), 0xF0F0F0F0u) << v;
    }
    hw_ext::log_clear();
    whal_set_subchan_bitmap(&dev, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(hw_ext::log().empty());
}

TEST_F(SubchanRegs, SlotsTakeTheirHalfAndEnable)
{
    struct row {
        uint32_t slot, reg, shift;
    };
    for (const row &r : {row{0, EXT_MAC_SUBCHAN_SLOTS01, 0},
                         row{1, EXT_MAC_SUBCHAN_SLOTS01, 16},
                         row{2, EXT_MAC_SUBCHAN_SLOTS23, 0},
                         row{3, EXT_MAC_SUBCHAN_SLOTS23, 16}}) {
        SCOPED_TRACE(r.slot);
        hw_model::reset();
        whal_set_subchan_bitmap_idx(&dev, r.slot, 0x3C3Cu, 2);
        EXPECT_EQ(mac(r.reg), 0x3C3Cu << r.shift);
        EXPECT_EQ(mac(EXT_MAC_SUBCHAN_ENABLE), 1u << r.slot);
        /* A validity word of 1 or less clears the enable, the bitmap stays. */
        whal_set_subchan_bitmap_idx(&dev, r.slot, 0x1111u, 0x10001u);
        EXPECT_EQ(mac(r.reg), 0x1111u << r.shift);
        EXPECT_EQ(mac(EXT_MAC_SUBCHAN_ENABLE), 0u);
    }
    hw_ext::log_clear();
    whal_set_subchan_bitmap_idx(&dev, 4, 0x1234u, 5);
    whal_set_subchan_bitmap_idx(&dev, 0xFFFFFFFFu, 0x1234u, 5);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_subchan
