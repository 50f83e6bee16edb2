// The image's register writes, in order, read back from the hardware
// model's trace (the image run with KORA_TRACE=1): one "hwio write 0xADDR =
// 0xVALUE" line each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

struct reg_write {
    uint32_t addr, value;
};

inline std::vector<reg_write> reg_writes(const std::string &log)
{
    std::vector<reg_write> out;
    const std::string key = "hwio write 0x";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        unsigned a = 0, v = 0;
        if (std::sscanf(log.c_str() + at, "hwio write 0x%x = 0x%x", &a, &v) == 2)
            out.push_back({a, v});
    }
    return out;
}

/* The values written to addr, in order. */
inline std::vector<uint32_t> reg_values(const std::vector<reg_write> &w, uint32_t addr)
{
    std::vector<uint32_t> out;
    for (const reg_write &x : w)
        if (x.addr == addr)
            out.push_back(x.value);
    return out;
}

}  // namespace e2e
