// The layout of a statistics reply as the host decoded it: each TLV's tag
// and its total size (header included), in order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/htt_host.h"

namespace htt_tlv_layout {

using layout = std::vector<std::pair<uint16_t, uint32_t>>;

inline layout of(const std::vector<host::htt_stats_tlv> &tlvs)
{
    layout l;
    for (const auto &t : tlvs)
        l.emplace_back(t.tag, t.len + 4);
    return l;
}

/* The self-generated frame statistics of one block (type 12): the seven
 * TLVs of the block, then the three of the pdev's scheduler status. */
inline const layout &selfgen()
{
    static const layout l = {{47, 160},
                             {48, 60},
                             {49, 336},
                             {138, 336},
                             {46, 60},
                             {50, 188},
                             {137, 196},
                             {111, 240},
                             {112, 420},
                             {139, 420}};
    return l;
}

}  // namespace htt_tlv_layout
