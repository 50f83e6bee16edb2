// The host's board-data images byte for byte: the length of each
// configuration, the pattern around the configuration byte, the checksum
// half-word at the end and the region offsets the host expects.
#include <gtest/gtest.h>

#include <vector>

#include "host/bdf_image.h"

namespace bdf_image_test {

// The bytes around the configuration climb by 7 modulo 256: 0xE3, 0xEA, 0xF1, 0xF8, then 0x06
// after the gap. The pattern would put 0xFF at byte 402, where the configuration stands instead.
// In these rows the first checksum byte is 0xF3 XOR the configuration: 0xF1 for 2 and 0xF4 for 7.
TEST(BdfImage, ImagesOfThreeConfigurationsMatchTheirGoldenBytes)
{
    struct row {
        uint8_t config;
        size_t len;
        std::vector<uint8_t> around_config; /* bytes 398 to 405 */
        uint8_t last[2];
    };
    const row rows[] = {
        {0, 40960, {0xE3, 0xEA, 0xF1, 0xF8, 0x00, 0x06, 0x0D, 0x14}, {0xF3, 0x05}},
        {2, 100352, {0xE3, 0xEA, 0xF1, 0xF8, 0x02, 0x06, 0x0D, 0x14}, {0xF1, 0x05}},
        {7, 191488, {0xE3, 0xEA, 0xF1, 0xF8, 0x07, 0x06, 0x0D, 0x14}, {0xF4, 0x05}},
    };
    for (const row &r : rows) {
        const std::vector<uint8_t> img = host::bdf_image(r.config);
        // Stops the test on a wrong size, because the lines below index up to r.len - 1.
        ASSERT_EQ(img.size(), r.len) << (int)r.config;
        EXPECT_EQ(host::bdf_image_len(r.config), r.len);
        EXPECT_EQ(std::vector<uint8_t>(img.begin() + 398, img.begin() + 406), r.around_config) << (int)r.config;
        EXPECT_EQ(img[0], 0x01);
        EXPECT_EQ(img[1], 0x08);
        EXPECT_EQ(img[r.len - 2], r.last[0]) << (int)r.config;
        EXPECT_EQ(img[r.len - 1], r.last[1]) << (int)r.config;
        // The checksum half-word is part of the sum: it is chosen so that all half-words together
        // XOR to 0xFFFF.
        EXPECT_EQ(host::bdf_xor16(img, img.size()), 0xFFFFu);
    }
}

// Bits 0, 1 and 2 of the configuration select regions A, B and C, packed in that order with no gap
// for one left out. With 6, B starts at 40960 and its 59392 bytes put C at 100352; with 7, A's
// 22528 bytes come first and push B to 63488. Offset 0 belongs to the base block, so it can stand
// for an absent region.
TEST(BdfImage, RegionsFollowTheBaseBlockInOrder)
{
    struct row {
        uint8_t config;
        size_t a, b, c;
    };
    const row rows[] = {{0, 0, 0, 0},
                        {1, 40960, 0, 0},
                        {2, 0, 40960, 0},
                        {4, 0, 0, 40960},
                        {6, 0, 40960, 100352},
                        {7, 40960, 63488, 122880}};
    for (const row &r : rows) {
        const host::bdf_regions g = host::bdf_image_regions(r.config);
        EXPECT_EQ(g.a, r.a) << (int)r.config;
        EXPECT_EQ(g.b, r.b) << (int)r.config;
        EXPECT_EQ(g.c, r.c) << (int)r.config;
    }
}

TEST(BdfImage, TheDescriptionSaysWhatTheRadioMakesOfTheImage)
{
    std::vector<uint8_t> bad = host::bdf_image(0);
    // Byte 100 is the low byte of its half-word, so flipping bit 0 turns the total 0xFFFF into the
    // 0xFFFE told below.
    bad[100] ^= 1;
    std::vector<uint8_t> shorter = host::bdf_image(7);
    // 1000 bytes still include byte 402, so the layout can be named and its 191488 bytes compared
    // with what is there. The 10-byte row ends before that byte and gets no layout at all.
    shorter.resize(1000);
    struct row {
        std::vector<uint8_t> img;
        const char *want;
    };
    const row rows[] = {
        {host::bdf_image(0),
         "   board data: 40960 bytes, byte 402 = 0x00 (no regions), checksum 0xffff over 40960 bytes"},
        {host::bdf_image(7),
         "   board data: 191488 bytes, byte 402 = 0x07 (A at 40960, B at 63488, C at 122880; radar detector), "
         "checksum 0xffff over 191488 bytes"},
        {bad,
         "   board data: 40960 bytes, byte 402 = 0x00 (no regions), checksum 0xfffe over 40960 bytes: the radio "
         "refuses it"},
        {shorter,
         "   board data: 1000 bytes, byte 402 = 0x07 (A at 40960, B at 63488, C at 122880; radar detector), "
         "shorter than the 191488 bytes it lays out: the radio attaches none"},
        {std::vector<uint8_t>(10, 0), "   board data: 10 bytes, no configuration byte: the radio attaches none"},
    };
    for (const row &r : rows)
        EXPECT_EQ(host::bdf_image_describe(r.img), r.want);
}

TEST(BdfImage, TheCalibrationDatabaseAreaHoldsItsHeaderUnusedSummaryRecordsAndASealedChecksum)
{
    std::vector<uint8_t> a = host::caldb_area_image();
    ASSERT_EQ(a.size(), 1889348u);
    /* PHY 0's header: versions 1 and 1, the checksum word at 8-11 with its
     * high half-word 0. */
    const std::vector<uint8_t> head(a.begin(), a.begin() + 12);
    // Read from the image itself, so the comparison below fixes the other header bytes but not the
    // sum; the XOR over the whole area is what proves the sum.
    const uint16_t sum = (uint16_t)(a[8] | a[9] << 8);
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 1, 0, (uint8_t)sum, (uint8_t)(sum >> 8), 0, 0}));
    /* The 944674 half-words XOR to 0xFFFF; one flipped bit breaks it. */
    EXPECT_EQ(host::bdf_xor16(a, 1889348), 0xFFFFu);
    /* Every summary record (140 bytes from 1861092) unused: index 0xFFFF,
     * the rest 0. */
    for (size_t r : {0u, 1u, 199u}) {
        // Record 199 is the last and starts at 1888952. The table ends at 1861092 + 200 * 140 =
        // 1889092, still inside the area, where the check after the loop expects 0 instead of
        // another 0xFF.
        const size_t at = 1861092 + r * 140;
        EXPECT_EQ(std::vector<uint8_t>(a.begin() + at, a.begin() + at + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}))
            << r;
    }
    EXPECT_EQ(a[1861092 + 200 * 140], 0u) << "past the table";
    a[1000] ^= 4;
    EXPECT_NE(host::bdf_xor16(a, 1889348), 0xFFFFu);
    // The area still holds its old checksum here, so sealing has to replace that word and not just
    // add to what is there.
    host::caldb_area_seal(a);
    EXPECT_EQ(host::bdf_xor16(a, 1889348), 0xFFFFu);
}

}  // namespace bdf_image_test
