// The host's board-data images byte for byte: the length of each
// configuration, the pattern around the configuration byte, the checksum
// half-word at the end and the region offsets the host expects.
#include <gtest/gtest.h>

#include <vector>

#include "host/bdf_image.h"

namespace bdf_image_test {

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
        ASSERT_EQ(img.size(), r.len) << (int)r.config;
        EXPECT_EQ(host::bdf_image_len(r.config), r.len);
        EXPECT_EQ(std::vector<uint8_t>(img.begin() + 398, img.begin() + 406), r.around_config) << (int)r.config;
        EXPECT_EQ(img[0], 0x01);
        EXPECT_EQ(img[1], 0x08);
        EXPECT_EQ(img[r.len - 2], r.last[0]) << (int)r.config;
        EXPECT_EQ(img[r.len - 1], r.last[1]) << (int)r.config;
        EXPECT_EQ(host::bdf_xor16(img, img.size()), 0xFFFFu);
    }
}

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
    bad[100] ^= 1;
    std::vector<uint8_t> shorter = host::bdf_image(7);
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

}  // namespace bdf_image_test
