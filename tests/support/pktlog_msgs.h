/* Packet-log messages as the image sends them to the host: the HTT word
 * {type 8, pdev byte, record length + 48}, the 16-byte packet-log header
 * {flags, missed, type, 0, fragment length, timestamp, meta}, the 32-byte
 * time-sync block, then the fragment's bytes.  The meta holds the index
 * in bits 0-2, "more follow" in bit 3 and the subtype in bits 24-31. */
#pragma once

#include <cstdint>
#include <vector>

#include "host/pktlog_host.h"

namespace test_support {

/* Fragment index of a record of total bytes of type (its bytes value,
 * value + 1, ...), carrying bytes [from, from + len). */
inline std::vector<uint8_t> pktlog_fragment(uint8_t type, uint8_t subtype, uint32_t total, uint32_t index,
                                            uint32_t from, uint32_t len, bool more, uint8_t value)
{
    std::vector<uint8_t> m(host::PKTLOG_HOST_HDR + len, 0);
    const uint32_t htt = host::PKTLOG_HOST_HTT_TYPE | 0x04u << 8 | (total + 48u) << 16;
    for (int i = 0; i < 4; i++)
        m[i] = (uint8_t)(htt >> (8 * i));
    uint8_t *h = m.data() + 4;
    h[4] = type;
    h[6] = (uint8_t)len, h[7] = (uint8_t)(len >> 8);
    const uint32_t meta = (index & 7u) | (more ? 8u : 0u) | (uint32_t)subtype << 24;
    for (int i = 0; i < 4; i++)
        h[12 + i] = (uint8_t)(meta >> (8 * i));
    for (uint32_t i = 0; i < len; i++)
        m[host::PKTLOG_HOST_HDR + i] = (uint8_t)(value + from + i);
    return m;
}

}  // namespace test_support
