// The ring-index words of shared memory: read and written little-endian at
// every offset, and a store changes its own four bytes and no others.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "hostlink/hostlink.h"

namespace {

// One row serves both directions: the bytes, lowest address first, are written out by hand, so
// load and store are each checked against them and not against each other.
struct word_case {
    const char *name;
    std::array<uint8_t, 4> bytes;
    uint32_t value;
};

// Only unequal bytes show the order: 0x78 first must give 0x12345678, where big-endian reading
// would give 0x78563412.
const word_case kWords[] = {
    {"zero", {0x00, 0x00, 0x00, 0x00}, 0x00000000u},
    {"low byte only", {0xFC, 0x00, 0x00, 0x00}, 0x000000FCu},
    {"carried into the second byte", {0x00, 0x01, 0x00, 0x00}, 0x00000100u},
    {"every byte different", {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
    {"top bit", {0x00, 0x00, 0x00, 0x80}, 0x80000000u},
    {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
};

TEST(HostlinkWord, ReadsAndWritesLittleEndianAtEveryOffsetTouchingOnlyItsFourBytes)
{
    for (const word_case &c : kWords) {
        for (uint32_t off = 0; off < 4; off++) {
            SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(off));
            // The alignment makes off the word's real misalignment; at offset 3 the word fills
            // mem[7] to mem[10], still inside the array with a byte to spare.
            alignas(4) uint8_t mem[12];
            for (uint8_t &b : mem)
                b = 0xA5;
            for (uint32_t i = 0; i < 4; i++)
                mem[4 + off + i] = c.bytes[i];
            EXPECT_EQ(hostlink::word_load(mem + 4 + off), c.value);

            // Refilled, or the bytes placed for the load would hide a store that wrote nothing.
            for (uint8_t &b : mem)
                b = 0xA5;
            hostlink::word_store(mem + 4 + off, c.value);
            for (uint32_t i = 0; i < sizeof(mem); i++) {
                // At offset 1, bytes 5 to 8 are inside; no row contains 0xA5, so a table byte
                // written outside them shows.
                const bool inside = i >= 4 + off && i < 8 + off;
                EXPECT_EQ(mem[i], inside ? c.bytes[i - 4 - off] : 0xA5) << "byte " << i;
            }
        }
    }
}

}  // namespace
