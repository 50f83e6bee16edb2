// The PPDUs of a run of frames on the air, from the A-MPDU reference
// radiotap gives each frame (tshark's radiotap.ampdu.reference): frames of
// one reference in a row are one A-MPDU, a frame without one went alone.
#pragma once

#include <string>
#include <vector>

namespace test_support {

/* The number of MPDUs of each PPDU, in air order, of frames whose rows
 * (tshark's fields, separated by '|') end in their A-MPDU reference
 * (empty: none). */
inline std::vector<unsigned> ampdu_sizes(const std::vector<std::string> &rows)
{
    std::vector<unsigned> sizes;
    std::string last;
    for (const std::string &row : rows) {
        const size_t bar = row.rfind('|');
        const std::string r = bar == std::string::npos ? row : row.substr(bar + 1);
        if (!r.empty() && !sizes.empty() && r == last)
            sizes.back()++;
        else
            sizes.push_back(1);
        last = r;
    }
    return sizes;
}

}  // namespace test_support
