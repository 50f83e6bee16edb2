// Builders of the multi-link part of a host capability request: one chip
// entry, the chip list of TLV 0x26 (v1) and the list with adjacent chips
// of TLV 0x2F (v2).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/service/wlfw_service_v01.h"

namespace mlo_cap_test {

inline wlfw_host_mlo_chip_info_s chip(uint8_t id, uint8_t n, uint8_t hw0, uint8_t v0, uint8_t hw1 = 0, uint8_t v1 = 0)
{
    return wlfw_host_mlo_chip_info_s{id, n, {hw0, hw1}, {v0, v1}};
}

/* TLV 0x21 set, TLV 0x22 self, TLV 0x24 value, TLV 0x25 count, TLV 0x26 chips. */
inline wlfw_host_cap_req_msg cap_v1(uint16_t self, uint8_t count, uint16_t value,
                                    std::vector<wlfw_host_mlo_chip_info_s> chips)
{
    wlfw_host_cap_req_msg c = {};
    c.mlo_capable_valid = 1;
    c.mlo_capable = 1;
    c.mlo_chip_id_valid = 1;
    c.mlo_chip_id = self;
    c.max_mlo_peer_valid = 1;
    c.max_mlo_peer = value;
    c.mlo_num_chips_valid = 1;
    c.mlo_num_chips = count;
    c.mlo_chip_info_valid = 1;
    for (size_t i = 0; i < chips.size() && i < WLFW_MAX_MLO_CHIP; i++)
        c.mlo_chip_info[i] = chips[i];
    return c;
}

struct v2_entry {
    wlfw_host_mlo_chip_info_s self;
    std::vector<wlfw_host_mlo_chip_info_s> adj;
};

/* TLV 0x21 set, TLV 0x23 self, TLV 0x24 value, TLV 0x25 count, TLV 0x2F. */
inline wlfw_host_cap_req_msg cap_v2(uint8_t self, uint8_t count, uint16_t value, std::vector<v2_entry> entries)
{
    wlfw_host_cap_req_msg c = {};
    c.mlo_capable_valid = 1;
    c.mlo_capable = 1;
    c.mlo_chip_id_valid = 1;
    c.mlo_chip_id = 0x77; /* kept, not used for the word */
    c.mlo_group_id_valid = 1;
    c.mlo_group_id = self;
    c.max_mlo_peer_valid = 1;
    c.max_mlo_peer = value;
    c.mlo_num_chips_valid = 1;
    c.mlo_num_chips = count;
    c.mlo_chip_v2_info_valid = 1;
    for (size_t i = 0; i < entries.size() && i < WLFW_MAX_MLO_CHIP_V2; i++) {
        c.mlo_chip_v2_info[i].mlo_chip_info = entries[i].self;
        c.mlo_chip_v2_info[i].num_adj_chips = (uint8_t)entries[i].adj.size();
        for (size_t j = 0; j < entries[i].adj.size() && j < WLFW_MAX_MLO_ADJ_CHIP; j++)
            c.mlo_chip_v2_info[i].adj_mlo_chip_info[j] = entries[i].adj[j];
    }
    return c;
}

}  // namespace mlo_cap_test
