// The CRC helpers against the published check values and against a plain
// bitwise reference (polynomial, start, bit order, complement) over bit
// lengths that end inside a byte, the chained forms over a message cut at
// every byte, the zero length and the null pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcie_radio/platform/util/crc.h"
#include "tests/support/pcie_chip.h"

namespace {

// Bit by bit, as the definition reads: bits of data in the given order.
uint32_t reference(uint32_t width, uint32_t poly, bool reflected, uint32_t start, const uint8_t *d, uint32_t bits)
{
    const uint32_t m = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    uint32_t crc = start & m;
    for (uint32_t i = 0; i < bits; i++) {
        const uint8_t byte = d[i / 8];
        const uint32_t in = reflected ? (byte >> (i % 8)) & 1u : (byte >> (7 - i % 8)) & 1u;
        if (reflected) {
            const uint32_t lsb = (crc ^ in) & 1u;
            crc = (crc >> 1) ^ (lsb != 0 ? poly : 0u);
        } else {
            const uint32_t top = ((crc >> (width - 1)) ^ in) & 1u;
            crc = ((crc << 1) ^ (top != 0 ? poly : 0u)) & m;
        }
    }
    return crc & m;
}

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

TEST(PcieCrc, PublishedCheckValuesOverTheNineDigits)
{
    const std::string digits = "123456789";
    EXPECT_EQ(crc16_bits(bytes(digits), 72), 0xD64Eu);
    EXPECT_EQ(crc16_reflected_bits(bytes(digits), 72), 0x906Eu);
    EXPECT_EQ(crc30_bits(bytes(digits), 72), 0x04C34ABFu);
    const std::string abc = "abc";
    EXPECT_EQ(crc16_bits(bytes(abc), 24), 0xAEB5u);
    EXPECT_EQ(crc16_reflected_bits(bytes(abc), 24), 0x9E25u);
    EXPECT_EQ(crc16_chained(bytes(abc) + 1, 2, crc16_chained(bytes(abc), 1, 0)), 0xAEB5u);
}

TEST(PcieCrc, BitLengthsEndingInsideAByteMatchTheBitwiseReference)
{
    std::vector<uint8_t> msg(13);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = static_cast<uint8_t>(0x9D * i + 0x37);
    for (uint32_t bits = 0; bits <= msg.size() * 8; bits++) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(crc16_bits(msg.data(), bits), (uint16_t)~reference(16, 0x1021, false, 0xFFFF, msg.data(), bits));
        EXPECT_EQ(crc16_reflected_bits(msg.data(), bits),
                  (uint16_t)~reference(16, 0x8408, true, 0xFFFF, msg.data(), bits));
        EXPECT_EQ(crc30_bits(msg.data(), bits),
                  ~reference(30, 0x2030B9C7, false, 0x3FFFFFFF, msg.data(), bits) & 0x3FFFFFFFu);
        EXPECT_EQ(crc32_bits(msg.data(), bits, 0x12345678u),
                  reference(32, 0x04C11DB7, false, 0x12345678u, msg.data(), bits));
    }
}

TEST(PcieCrc, ChainedFormsOverAMessageCutAtAnyByteEqualTheWholeMessage)
{
    const std::string s = "The chained check of a WCI-2 frame";
    const uint8_t *d = bytes(s);
    const uint32_t n = static_cast<uint32_t>(s.size());
    const uint16_t whole16 = crc16_bits(d, n * 8), whole16r = crc16_reflected_bits(d, n * 8);
    const uint32_t whole30 = crc30_bits(d, n * 8);
    for (uint32_t cut = 0; cut <= n; cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(crc16_chained(d + cut, n - cut, crc16_chained(d, cut, 0)), whole16);
        EXPECT_EQ(crc16_reflected_chained(d + cut, n - cut, crc16_reflected_chained(d, cut, 0)), whole16r);
        EXPECT_EQ(crc30_chained(d + cut, (n - cut) * 8, crc30_chained(d, cut * 8, 0)), whole30);
        EXPECT_EQ(crc32_bits(d + cut, (n - cut) * 8, crc32_bits(d, cut * 8, 0)), crc32_bits(d, n * 8, 0));
    }
}

TEST(PcieCrc, ZeroLengthGivesTheStartsComplementOrTheStart)
{
    const uint8_t b = 0;
    EXPECT_EQ(crc16_bits(&b, 0), 0x0000u);
    EXPECT_EQ(crc16_reflected_bits(&b, 0), 0x0000u);
    EXPECT_EQ(crc30_bits(&b, 0), 0u);
    EXPECT_EQ(crc16_chained(&b, 0, 0x1234), 0x1234u);
    EXPECT_EQ(crc30_chained(&b, 0, 0x2BCDEF01u), 0x2BCDEF01u);
    EXPECT_EQ(crc32_bits(&b, 0, 0xCAFEF00Du), 0xCAFEF00Du);
}

TEST(PcieCrc, ANullPointerStopsTheImage)
{
    auto s = pcie_test::fatal_child([] { (void)crc16_bits(nullptr, 8); });
    EXPECT_EQ(s.msg, "crc: null data");
    EXPECT_EQ(s.file, "crc");
}

}  // namespace
