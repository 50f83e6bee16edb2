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

/* Beacon intervals of interval_tu between two beacons, from their TSFs
 * (a beacon the capture lacks still counts its interval). */
inline int64_t bcn_intervals(const bcn_ext &from, const bcn_ext &to, uint32_t interval_tu = 100)
{
    const int64_t us = (int64_t)(to.tsf - from.tsf), per = (int64_t)interval_tu * 1024;
    return (us + per / 2) / per;
}

/* Whether a per-beacon count-down stepped by `step` (in units of `unit`)
 * between two captured beacons: at least one unit (it counts down at every
 * beacon alert, and an alert may come between two TBTTs) and at most one
 * unit per beacon interval between them (a beacon the capture lacks still
 * counts). */
inline bool bcn_step_ok(int64_t step, const bcn_ext &from, const bcn_ext &to, int64_t unit = 1)
{
    const int64_t n = bcn_intervals(from, to);
    return step >= unit && step <= unit * (n > 1 ? n : 1);
}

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
