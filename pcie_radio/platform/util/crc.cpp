/*
 * CRC helpers (see crc.h): one 256-entry table per polynomial and bit
 * order, built from the polynomial at its first use.
 */
#include "pcie_radio/platform/util/crc.h"

#include "core/err/err.h"

namespace {

// Four lookup tables, each filled on first use, feed one bit-exact loop that returns the raw
// register; the exported functions differ in the table they pick, the starting value and the final
// complement. Whole bytes go through the table and up to seven leftover bits are shifted in
// singly. Every call starts at the first bit of a byte, so in a chained message each piece but the
// last must be a whole number of bytes.
struct crc_kind {
    uint32_t width;
    uint32_t poly; /* reflected for the least-significant-bit-first kinds */
    bool reflected;
    uint32_t table[256];
};

// Width 32 is handled apart because shifting a 32-bit word by 32 is undefined; width 16 gives
// 0x10000 - 1 = 0xFFFF.
uint32_t mask_of(uint32_t width) { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

void build(crc_kind &k)
{
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c;
        if (k.reflected) {
            c = b;
            for (int i = 0; i < 8; i++)
                c = (c & 1u) != 0 ? (c >> 1) ^ k.poly : c >> 1;
        } else {
            // The byte enters at the top of the register, and bits shifted past the width stay
            // until the store masks them. For width 16 and b = 1, c goes from 0x0100 to 0x8000 in
            // seven shifts; the eighth gives 0x10000 ^ 0x1021 = 0x11021, stored as 0x1021.
            c = b << (k.width - 8);
            for (int i = 0; i < 8; i++)
                c = (c & (1u << (k.width - 1))) != 0 ? (c << 1) ^ k.poly : c << 1;
        }
        k.table[b] = c & mask_of(k.width);
    }
}

crc_kind &kind16(void)
{
    static crc_kind k = [] {
        crc_kind c{16, 0x1021u, false, {}};
        build(c);
        return c;
    }();
    return k;
}

crc_kind &kind16r(void)
{
    static crc_kind k = [] {
        crc_kind c{16, 0x8408u, true, {}};
        build(c);
        return c;
    }();
    return k;
}

crc_kind &kind30(void)
{
    static crc_kind k = [] {
        crc_kind c{30, 0x2030B9C7u, false, {}};
        build(c);
        return c;
    }();
    return k;
}

crc_kind &kind32(void)
{
    static crc_kind k = [] {
        crc_kind c{32, 0x04C11DB7u, false, {}};
        build(c);
        return c;
    }();
    return k;
}

/* The register after bits of data, from crc. */
uint32_t run(const crc_kind &k, uint32_t crc, const uint8_t *data, uint32_t bits)
{
    if (data == nullptr)
        ERR_FATAL("crc: null data", bits, 0, 0);
    const uint32_t m = mask_of(k.width);
    const uint32_t bytes = bits / 8;
    for (uint32_t i = 0; i < bytes; i++) {
        if (k.reflected)
            crc = (crc >> 8) ^ k.table[(crc ^ data[i]) & 0xFFu];
        else
            crc = ((crc << 8) ^ k.table[((crc >> (k.width - 8)) ^ data[i]) & 0xFFu]) & m;
    }
    // With 20 bits, two bytes go through the table and four bits come from data[2]; with no
    // remainder, data[bytes] is not read.
    const uint32_t rest = bits % 8;
    for (uint32_t b = 0; b < rest; b++) {
        const uint8_t last = data[bytes];
        if (k.reflected) {
            const uint32_t in = (last >> b) & 1u;
            crc = ((crc ^ in) & 1u) != 0 ? (crc >> 1) ^ k.poly : crc >> 1;
        } else {
            const uint32_t in = (last >> (7 - b)) & 1u;
            const uint32_t top = ((crc >> (k.width - 1)) ^ in) & 1u;
            crc = ((crc << 1) ^ (top != 0 ? k.poly : 0u)) & m;
        }
    }
    return crc & m;
}

}  // namespace

uint16_t crc16_bits(const uint8_t *data, uint32_t bits)
{
    return static_cast<uint16_t>(~run(kind16(), 0xFFFFu, data, bits));
}

uint16_t crc16_reflected_bits(const uint8_t *data, uint32_t bits)
{
    return static_cast<uint16_t>(~run(kind16r(), 0xFFFFu, data, bits));
}

uint32_t crc30_bits(const uint8_t *data, uint32_t bits)
{
    return ~run(kind30(), 0x3FFFFFFFu, data, bits) & 0x3FFFFFFFu;
}

uint32_t crc30_chained(const uint8_t *data, uint32_t bits, uint32_t value)
{
    // Complementing value recovers the raw register of the piece before; a value of 0 becomes
    // 0x3FFFFFFF, the start that crc30_bits uses.
    return ~run(kind30(), ~value & 0x3FFFFFFFu, data, bits) & 0x3FFFFFFFu;
}

uint16_t crc16_chained(const uint8_t *data, uint32_t bytes, uint16_t value)
{
    // The inner cast drops the ones that integer promotion puts above bit 15, so value 0 starts at
    // 0xFFFF.
    return static_cast<uint16_t>(~run(kind16(), static_cast<uint16_t>(~value), data, bytes * 8));
}

uint16_t crc16_reflected_chained(const uint8_t *data, uint32_t bytes, uint16_t value)
{
    return static_cast<uint16_t>(~run(kind16r(), static_cast<uint16_t>(~value), data, bytes * 8));
}

uint32_t crc32_bits(const uint8_t *data, uint32_t bits, uint32_t value) { return run(kind32(), value, data, bits); }
