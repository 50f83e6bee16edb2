// Shared builders of the CCE rule tests: a fresh rule block (the model
// installed, its registers and the WHAL's cached counts back to 0, the
// write log cleared) and readers of the block at the chip's absolute
// addresses, written out here so that a test checks where the firmware
// really writes.
#pragma once

#include <cstdint>
#include <vector>

#include "hw/hw_mac_cce.h"
#include "hw/hw_model.h"
#include "tests/support/hw_write_log.h"
#include "whal/whal_cce_testing.h"

namespace cce_block {

constexpr uint32_t kCtrl = 0xE5930000u;
constexpr uint32_t kRuleCount = 0xE5930018u;
constexpr uint32_t kGroupMax = 0xE593001Cu;
constexpr uint32_t kValidLo = 0xE5930020u;
constexpr uint32_t kValidHi = 0xE5930024u;
constexpr uint32_t kGroupValid = 0xE5930028u;
constexpr uint32_t kRecipe = 0xE591E01Cu;
constexpr uint32_t kStrobes[5] = {0xE591F038u, 0xE591F03Cu, 0xE591F040u, 0xE591F044u, 0xE591F048u};
constexpr uint32_t kMacEnable[2] = {0xE5921000u, 0xE5924000u};
constexpr uint32_t kDmacStatus[2] = {0xE5906020u, 0xE5909020u};
constexpr uint32_t kPpduEnd[2] = {0xE5906030u, 0xE5909030u};
constexpr uint32_t kEnableWord = 0xE5930004u;
constexpr uint32_t kStart = 0xE5930008u;
constexpr uint32_t kPending = 0xE591E020u;
constexpr uint32_t kSuperRules = 0xE5931000u; /* 32 x 32 bytes */
constexpr uint32_t lsb_addr(uint32_t n) { return 0xE5930100u + 8u * n; }
constexpr uint32_t super_addr(uint32_t n, uint32_t w) { return kSuperRules + 32u * n + 4u * w; }

/* The model installed with nothing committed and nothing held, every CCE
 * register 0 (the idle and PPDU-end bits set) and the write log empty.
 * False when the model could not claim its block. */
inline bool fresh_model()
{
    hw_model::clear_plain(kCtrl, 0x300u, nullptr);
    hw_model::clear_plain(kSuperRules, 0x400u, nullptr);
    hw_model::poke(kPending, 0);
    for (uint32_t a : kStrobes)
        hw_model::poke(a, 0);
    for (uint32_t a : {kRecipe, kMacEnable[0], kMacEnable[1], kDmacStatus[0], kDmacStatus[1], kPpduEnd[0], kPpduEnd[1]})
        hw_model::poke(a, 0);
    const bool ok = hw_mac_cce::install();
    hw_model::write_log_clear();
    return ok;
}

/* fresh_model() with the WHAL's cached rule counts back to 0 too. */
inline bool fresh()
{
    whal_cce_reset();
    return fresh_model();
}

/* The model removed and the status words it set back to 0, so that the
 * tests that run after see the plain registers they expect. */
inline void leave()
{
    hw_mac_cce::uninstall();
    for (uint32_t a : {kDmacStatus[0], kDmacStatus[1], kPpduEnd[0], kPpduEnd[1]})
        hw_model::poke(a, 0);
}

/* Rule n as the block's registers hold it: its two words at
 * 0xE5930100 + 8 n and its bit in the valid registers. */
inline hw_mac_cce::rule at(uint32_t n)
{
    const uint32_t valid = hw_model::peek(n < 32 ? kValidLo : kValidHi);
    return hw_mac_cce::rule{
        hw_model::peek(lsb_addr(n)), hw_model::peek(lsb_addr(n) + 4), ((valid >> (n % 32)) & 1u) != 0};
}

/* Whether any write since the log was cleared touched the valid bits or
 * the rule count. */
inline bool wrote_valid_or_count()
{
    return !hw_write_log::writes_to(kValidLo).empty() || !hw_write_log::writes_to(kValidHi).empty() ||
           !hw_write_log::writes_to(kRuleCount).empty();
}

}  // namespace cce_block
