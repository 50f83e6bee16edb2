/*
 * The MAC's receive classification (CCE) rule registers in the hardware
 * model: per rule number 0 to 63 its two match words and its valid bit, at
 * window + 0x1F000 + 12 n (+0 and +4 the match words, +8 bit 0 valid), as
 * the WHAL's rule programming writes them.  The registers are plain
 * storage; here a real MAC classifies received frames with the valid rules,
 * the model only keeps what was written.  Callers: tests, any thread.
 */
#pragma once

#include <cstdint>

namespace hw_mac_cce {

constexpr uint32_t RULES = 64;
constexpr uint32_t RULE_BASE = 0x1F000u;
constexpr uint32_t RULE_STRIDE = 12;

struct rule {
    uint32_t w0 = 0, w1 = 0;
    bool valid = false;
    friend bool operator==(const rule &, const rule &) = default;
};

/* Rule n of the MAC whose register window starts at window (a rule past 63
 * reads all zero). */
rule get(uint32_t window, uint32_t n);

}  // namespace hw_mac_cce
