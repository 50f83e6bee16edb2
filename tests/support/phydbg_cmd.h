// The host's PHY debug command as the unit-test path hands it to the
// dispatcher: an argument list (a[0] the sub-command) run through
// phyrf_debug_HalphyDebugDispatch, and what it logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "phy/phyrf_debug.h"
#include "tests/support/log_records.h"

namespace phydbg_cmd {

/* Runs the command; the formats it logged, in order. */
inline std::vector<std::string> run(std::vector<uint32_t> a)
{
    const uint32_t seq = log_records::mark();
    phyrf_debug_HalphyDebugDispatch((uint32_t)a.size(), a.empty() ? nullptr : a.data());
    return log_records::formats(seq);
}

/* True when the formats hold fmt. */
inline bool logged(const std::vector<std::string> &formats, const std::string &fmt)
{
    for (const std::string &f : formats)
        if (f == fmt)
            return true;
    return false;
}

}  // namespace phydbg_cmd
