// Shared builders of the uplink tests on the air: a placed station learns
// its association id from an Association Response the radio sends it, and
// a Trigger frame (Basic or BSRP) naming stations by AID12, as the air's
// stations read it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/hw_air.h"

namespace air_uplink {

/* The radio's successful Association Response from ap to sta with aid. */
inline std::vector<uint8_t> assoc_resp(const uint8_t sta[6], const uint8_t ap[6], uint16_t aid)
{
    std::vector<uint8_t> b = {0x10, 0x00, 0x00, 0x00};
    b.insert(b.end(), sta, sta + 6);
    b.insert(b.end(), ap, ap + 6);
    b.insert(b.end(), ap, ap + 6);
    b.insert(b.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    b.push_back((uint8_t)aid);
    b.push_back((uint8_t)(0xC0u | (aid >> 8)));
    return b;
}

/* Places sta on the air and has the radio's MAC 0 give it aid. */
inline void place_with_aid(const uint8_t sta[6], const uint8_t ap[6], uint16_t aid, uint32_t mhz = 5180)
{
    hw_air::station s;
    memcpy(s.addr, sta, 6);
    s.mhz = mhz;
    hw_air::place(s);
    hw_air::tx_frame f;
    f.bytes = assoc_resp(sta, ap, aid);
    hw_air::transmitted(f);
}

/* A Trigger of type (0 Basic, 4 BSRP) from ta on bandwidth bw naming the
 * AID12s, each User Info with MCS 7 on 52-tone RU i; a Basic Trigger's
 * users carry their dependent byte. */
inline std::vector<uint8_t> trigger(const uint8_t ta[6], uint32_t type, uint32_t bw, const std::vector<uint16_t> &aids)
{
    static const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> b = {0x24, 0x00, 0x00, 0x00};
    b.insert(b.end(), bcast, bcast + 6);
    b.insert(b.end(), ta, ta + 6);
    const uint32_t common = (type & 0xFu) | 100u << 4 | (bw & 3u) << 18;
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(common >> (8 * i)));
    b.insert(b.end(), 4, 0);
    for (size_t i = 0; i < aids.size(); i++) {
        const uint64_t u = (uint64_t)(aids[i] & 0xFFFu) | (uint64_t)(37 + i) << 12 | 7ull << 21 | 60ull << 32;
        for (int k = 0; k < 5; k++)
            b.push_back((uint8_t)(u >> (8 * k)));
        if (type == 0)
            b.push_back(0);
    }
    return b;
}

}  // namespace air_uplink
