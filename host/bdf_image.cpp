// The host's board-data image builder.  The region sizes are those of the
// image layout the radio's PHY attach carves: a 40960-byte base block,
// region A of 22528 bytes, region B of 59392, region C of 68608, in that
// order, each present when its configuration bit is set.
#include "host/bdf_image.h"

#include <cstdio>

namespace host {

namespace {

constexpr size_t kBase = 40960;
constexpr size_t kRegionA = 22528;
constexpr size_t kRegionB = 59392;
constexpr size_t kRegionC = 68608;

}  // namespace

bdf_regions bdf_image_regions(uint8_t config)
{
    bdf_regions r;
    size_t at = kBase;
    if (config & kBdfRegionA) {
        r.a = at;
        at += kRegionA;
    }
    if (config & kBdfRegionB) {
        r.b = at;
        at += kRegionB;
    }
    if (config & kBdfRegionC)
        r.c = at;
    return r;
}

size_t bdf_image_len(uint8_t config)
{
    return kBase + (config & kBdfRegionA ? kRegionA : 0) + (config & kBdfRegionB ? kRegionB : 0) +
           (config & kBdfRegionC ? kRegionC : 0);
}

uint16_t bdf_xor16(const std::vector<uint8_t> &img, size_t len)
{
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < len && i + 1 < img.size(); i += 2)
        x ^= static_cast<uint16_t>(img[i] | (img[i + 1] << 8));
    return x;
}

std::vector<uint8_t> bdf_image(uint8_t config, uint8_t seed)
{
    const size_t len = bdf_image_len(config);
    std::vector<uint8_t> img(len);
    for (size_t i = 0; i < len; i++)
        img[i] = static_cast<uint8_t>(i * 7 + seed);
    img[kBdfConfigOffset] = config;
    img[len - 2] = 0;
    img[len - 1] = 0;
    const uint16_t fix = static_cast<uint16_t>(bdf_xor16(img, len) ^ 0xFFFFu);
    img[len - 2] = static_cast<uint8_t>(fix);
    img[len - 1] = static_cast<uint8_t>(fix >> 8);
    return img;
}

void bdf_put16(std::vector<uint8_t> &img, size_t at, uint16_t v)
{
    const size_t len = bdf_image_len(img.size() > kBdfConfigOffset ? img[kBdfConfigOffset] : 0);
    if (at + 1 >= img.size() || len < 4 || len > img.size() || at + 2 >= len)
        return;
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
    img[len - 2] = 0;
    img[len - 1] = 0;
    const uint16_t fix = static_cast<uint16_t>(bdf_xor16(img, len) ^ 0xFFFFu);
    img[len - 2] = static_cast<uint8_t>(fix);
    img[len - 1] = static_cast<uint8_t>(fix >> 8);
}

std::vector<uint8_t> bdf_default_image()
{
    std::vector<uint8_t> img = bdf_image(kBdfRegionA, 1);
    bdf_put16(img, kBdfVersion, 0x0102);
    bdf_put16(img, kBdfRefDesign, 0x0403); /* reference design 3, customer 4 */
    bdf_put16(img, kBdfProject, 0x0506);
    bdf_put16(img, kBdfBoardDataRev - 1, static_cast<uint16_t>(img[kBdfBoardDataRev - 1] | (7u << 8)));
    return img;
}

std::vector<uint8_t> caldata_default_image()
{
    std::vector<uint8_t> img = bdf_image(kBdfRegionA, 2);
    bdf_put16(img, kBdfSwCalVersion, 1);
    bdf_put16(img, kBdfMergeMask, 0xFFFF);
    bdf_put16(img, kBdfMergeMask + 2, 0xFFFF);
    bdf_put16(img, kBdfCalDone, 0xFFFF);
    bdf_put16(img, kBdfCalDone + 2, 0xFFFF);
    bdf_put16(img, kBdfBoardDataRev - 1, static_cast<uint16_t>(img[kBdfBoardDataRev - 1] | (8u << 8)));
    /* Identifier A and B as the board data's: no mismatch. */
    const std::vector<uint8_t> bdf = bdf_default_image();
    bdf_put16(img, 58, static_cast<uint16_t>(bdf[58] | (bdf[59] << 8)));
    bdf_put16(img, 60, static_cast<uint16_t>(bdf[60] | (bdf[61] << 8)));
    /* Customer and the pieces after the header keep the board data's
     * values where the merge copies them. */
    bdf_put16(img, kBdfRefDesign, static_cast<uint16_t>(img[kBdfRefDesign] | (4u << 8)));
    return img;
}

std::string bdf_image_describe(const std::vector<uint8_t> &img)
{
    char b[256];
    if (img.size() <= kBdfConfigOffset) {
        snprintf(b, sizeof b, "   board data: %zu bytes, no configuration byte: the radio attaches none", img.size());
        return b;
    }
    const uint8_t config = img[kBdfConfigOffset];
    const size_t len = bdf_image_len(config);
    const bdf_regions r = bdf_image_regions(config);
    std::string regions;
    auto add = [&regions](const char *name, size_t at) {
        if (at == 0)
            return;
        char x[32];
        snprintf(x, sizeof x, "%s%s at %zu", regions.empty() ? "" : ", ", name, at);
        regions += x;
    };
    add("A", r.a);
    add("B", r.b);
    add("C", r.c);
    std::string verdict;
    if (img.size() < len) {
        verdict = "shorter than the " + std::to_string(len) + " bytes it lays out: the radio attaches none";
    } else {
        const uint16_t sum = bdf_xor16(img, len);
        snprintf(
            b, sizeof b, "checksum 0x%04x over %zu bytes%s", sum, len, sum == 0xFFFF ? "" : ": the radio refuses it");
        verdict = b;
    }
    snprintf(b,
             sizeof b,
             "   board data: %zu bytes, byte 402 = 0x%02x (%s%s), ",
             img.size(),
             config,
             regions.empty() ? "no regions" : regions.c_str(),
             (config & kBdfRegionB) ? "; radar detector" : "");
    return b + verdict;
}

}  // namespace host
