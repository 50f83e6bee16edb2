// Readers of the hardware model's register write log that the register
// tests share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chips/int/regs.h"
#include "hw/hw_model.h"

namespace hw_write_log {

/* Values written to addr since the log was cleared, in order. */
inline std::vector<uint32_t> writes_to(uint32_t addr)
{
    std::vector<uint32_t> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == addr)
            out.push_back(w.value);
    return out;
}

/* Whether any write landed in [lo, hi). */
inline bool wrote_in(uint32_t lo, uint32_t hi)
{
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr >= lo && w.addr < hi)
            return true;
    return false;
}

/* The addresses the MAC of register window base was told to evict from
 * its address cache since the log was cleared: each high-word write with
 * the go bit, with the low word written before it. */
inline std::vector<std::array<uint8_t, 6>> ast_evictions(uint32_t base)
{
    std::vector<std::array<uint8_t, 6>> out;
    uint32_t lo = 0;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        if (w.addr == base + MAC_AST_EVICT_LO_OFF)
            lo = w.value;
        if (w.addr == base + MAC_AST_EVICT_HI_OFF && (w.value & MAC_AST_EVICT_GO))
            out.push_back({(uint8_t)lo,
                           (uint8_t)(lo >> 8),
                           (uint8_t)(lo >> 16),
                           (uint8_t)(lo >> 24),
                           (uint8_t)w.value,
                           (uint8_t)(w.value >> 8)});
    }
    return out;
}

}  // namespace hw_write_log
