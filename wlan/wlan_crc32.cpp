/*
 * CRC-32 (see wlan_crc32.h), a byte at a time from a 256-entry table
 * built at compile time.
 */
#include "wlan/wlan_crc32.h"

#include <array>

namespace {

constexpr uint32_t kPoly = 0xEDB88320u; /* 0x04C11DB7 reflected */

constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1u) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

}  // namespace

uint32_t wlan_crc32(const uint8_t *bytes, uint32_t length)
{
    if (bytes == nullptr)
        return 0;
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; i++)
        c = kTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
