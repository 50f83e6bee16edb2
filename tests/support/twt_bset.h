/*
 * The broadcast parameter sets of a TWT element (a beacon's or a frame's),
 * read octet by octet as a station reads them, for the unit and the
 * end-to-end tests alike.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace twt_rig {

constexpr uint8_t kTwtElementId = 216;

/* One broadcast parameter set of a beacon's element, read octet by octet. */
struct bset {
    uint32_t request, cmd, trigger, last, unannounced, recommendation, exp;
    uint32_t twt16, dur, mantissa, rtwt, sched, id, persistence;
};
/* The sets of a TWT element (id, length, control, sets); empty when the
 * element is not a broadcast one or its length does not hold whole sets. */
inline std::vector<bset> bsets(const std::vector<uint8_t> &ie)
{
    std::vector<bset> v;
    if (ie.size() < 3 || ie[0] != kTwtElementId || ie[1] + 2u != ie.size() || ((ie[2] >> 2) & 3u) < 2 ||
        (ie[1] - 1u) % 9u != 0)
        return v;
    for (size_t at = 3; at + 9 <= ie.size(); at += 9) {
        const uint32_t rt = ie[at] | ie[at + 1] << 8, info = ie[at + 7] | ie[at + 8] << 8;
        v.push_back(bset{rt & 1u,
                         (rt >> 1) & 7u,
                         (rt >> 4) & 1u,
                         (rt >> 5) & 1u,
                         (rt >> 6) & 1u,
                         (rt >> 7) & 7u,
                         (rt >> 10) & 31u,
                         (uint32_t)(ie[at + 2] | ie[at + 3] << 8),
                         ie[at + 4],
                         (uint32_t)(ie[at + 5] | ie[at + 6] << 8),
                         info & 1u,
                         (info >> 1) & 3u,
                         (info >> 3) & 31u,
                         info >> 8});
    }
    return v;
}

}  // namespace twt_rig
