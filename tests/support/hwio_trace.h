// The image's register writes as the hardware model traces them
// (KORA_TRACE, wlanhost --trace): every "hwio write 0xA = 0xV" line of a
// process's output, in order.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace hwio_trace {

struct write {
    uint32_t addr, value;
};

inline std::vector<write> writes(const std::string &out)
{
    std::vector<write> w;
    const std::regex re("hwio write 0x([0-9a-f]{8}) = 0x([0-9a-f]{8})");
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        w.push_back({(uint32_t)std::stoul((*it)[1], nullptr, 16), (uint32_t)std::stoul((*it)[2], nullptr, 16)});
    return w;
}

/* The values written to addr, in order. */
inline std::vector<uint32_t> values_to(const std::vector<write> &w, uint32_t addr)
{
    std::vector<uint32_t> out;
    for (const write &x : w)
        if (x.addr == addr)
            out.push_back(x.value);
    return out;
}

}  // namespace hwio_trace
