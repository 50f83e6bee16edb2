// Readers of the hardware model's register write log that the register
// tests share.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace hw_write_log
