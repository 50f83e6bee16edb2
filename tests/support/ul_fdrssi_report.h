/*
 * Builders of the baseband's uplink FDRSSI and EVM reports on ring 11:
 * a report for a trigger descriptor (index and check byte), with users'
 * chain bytes and raw EVM words, as the hardware model writes it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "hw/hw_pcss.h"

namespace ul_fdrssi_test {

/* A report of users users for the descriptor at index with check byte
 * check; every user's chains 0 and 1 measured at chain_byte. */
inline hw_pcss::ul_report report(uint32_t index, uint32_t check, uint32_t users, uint8_t chain_byte = 0x20)
{
    hw_pcss::ul_report r;
    r.desc_index = (uint8_t)index;
    r.check = (uint8_t)check;
    r.num_ul_user = (uint8_t)users;
    r.pwr_ref = 0x40;
    for (uint32_t u = 0; u < users && u < 4; u++)
        r.fdrssi[u][0] = r.fdrssi[u][1] = chain_byte;
    return r;
}

/* n raw EVM words of value raw. */
inline std::vector<uint32_t> evm_words(uint32_t n, uint32_t raw) { return std::vector<uint32_t>(n, raw); }

}  // namespace ul_fdrssi_test
