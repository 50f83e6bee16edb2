// The EML Operating Mode Notification a multi-link station sends to its
// access point on one link: a Protected EHT action frame (category 37,
// action 6) with the dialog token, the EML Control byte, the 16-bit link
// bitmap when EMLSR mode is on and, when given, the delay byte (padding
// delay in bits 0-2, transition delay in bits 3-5).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace eml_test {

struct omn {
    uint8_t sta[6] = {};
    uint8_t ap[6] = {};
    uint8_t token = 1;
    uint8_t control = 0; /* bit 0 EMLSR mode */
    uint16_t links = 0;  /* sent with EMLSR mode */
    int delays = -1;     /* the delay byte, or none */
};

inline std::vector<uint8_t> omn_frame(const omn &o)
{
    std::vector<uint8_t> f(24, 0);
    f[0] = 0xD0; /* management, action */
    memcpy(&f[4], o.ap, 6);
    memcpy(&f[10], o.sta, 6);
    memcpy(&f[16], o.ap, 6);
    f.insert(f.end(), {37, 6, o.token, o.control});
    if (o.control & 1u) {
        f.push_back((uint8_t)o.links);
        f.push_back((uint8_t)(o.links >> 8));
    }
    if (o.delays >= 0)
        f.push_back((uint8_t)o.delays);
    return f;
}

}  // namespace eml_test
