// The beacons of one transmitter in an air capture, each with its TSF and
// the bodies (after the extension id) of its extension elements, read from
// the captured bytes for elements tshark lists without decoding.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pcap_file.h"

namespace test_support {

struct bcn_ext {
    uint64_t tsf = 0;
    /* extension id -> the bodies of its elements, in frame order */
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> ext;
    const std::vector<uint8_t> *first(uint8_t id) const
    {
        auto it = ext.find(id);
        return it == ext.end() || it->second.empty() ? nullptr : &it->second[0];
    }
};

/* ta null: every beacon of the capture. */
inline std::vector<bcn_ext> bcn_ext_elems(const std::string &pcap, const uint8_t *ta = nullptr)
{
    std::vector<bcn_ext> out;
    for (const std::vector<uint8_t> &f : pcap_frames(pcap)) {
        if (f.size() < 36 || f[0] != 0x80 || (ta != nullptr && memcmp(f.data() + 10, ta, 6) != 0))
            continue;
        bcn_ext b;
        for (int i = 7; i >= 0; i--)
            b.tsf = b.tsf << 8 | f[24 + (size_t)i];
        for (size_t p = 36; p + 2 <= f.size() && p + 2 + f[p + 1] <= f.size(); p += 2 + f[p + 1])
            if (f[p] == 255 && f[p + 1] >= 1)
                b.ext[f[p + 2]].emplace_back(f.begin() + (long)p + 3, f.begin() + (long)p + 2 + f[p + 1]);
        out.push_back(b);
    }
    return out;
}

}  // namespace test_support
