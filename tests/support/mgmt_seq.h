#pragma once
// One sequence counter shared by a transmitter's beacons and other
// frames, read back from the air in capture order.  A beacon is numbered
// when the firmware writes it at its SWBA alert and goes out at its TBTT,
// so a frame numbered after it may reach the air first; the numbers are
// otherwise one above the last, without gaps or repeats.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mgmt_seq {

struct frame {
    bool beacon;
    uint32_t seq;
};

/* "" when the frames hold one counter as above, else what breaks it. */
inline std::string one_counter(const std::vector<frame> &in)
{
    if (in.empty())
        return "";
    /* Numbers relative to the first, so that a wrap at 4096 stays in
     * order: a held beacon is never more than a few numbers behind. */
    const uint32_t base = (in[0].seq + 4096u - 64u) % 4096u;
    std::vector<uint32_t> rel, sorted;
    for (const frame &f : in) {
        rel.push_back((f.seq + 4096u - base) % 4096u);
        sorted.push_back(rel.back());
    }
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); i++)
        if (sorted[i] != sorted[i - 1] + 1)
            return "numbers " + std::to_string((sorted[i - 1] + base) % 4096u) + " and " +
                   std::to_string((sorted[i] + base) % 4096u) + " are not consecutive";
    /* The beacons among themselves, and the other frames among
     * themselves, keep their order. */
    for (bool beacon : {true, false}) {
        long prev = -1;
        for (size_t i = 0; i < in.size(); i++) {
            if (in[i].beacon != beacon)
                continue;
            if ((long)rel[i] < prev)
                return std::string(beacon ? "a beacon" : "a frame") + " numbered " + std::to_string(in[i].seq) +
                       " comes after a later one";
            prev = (long)rel[i];
        }
    }
    return "";
}

}  // namespace mgmt_seq
