// The attached chip's log of watched register writes (WLANFW_EXT_WATCH_LOG),
// read back as writes in order or as the registers' last values: each line
// "0xOFS = 0xVALUE" writes the word, "0xOFS & 0xMASK = 0xVALUE" the masked
// bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ext_watch_log {

struct write {
    uint32_t ofs, mask, value; /* mask 0xFFFFFFFF for a whole word */
};

/* The writes of the log's text, in order; lines that are not writes are
 * passed over. */
inline std::vector<write> writes(const std::string &text)
{
    std::vector<write> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        unsigned ofs = 0, mask = 0, value = 0;
        if (std::sscanf(line.c_str(), "0x%x & 0x%x = 0x%x", &ofs, &mask, &value) == 3)
            out.push_back({ofs, mask, value & mask});
        else if (std::sscanf(line.c_str(), "0x%x = 0x%x", &ofs, &value) == 2)
            out.push_back({ofs, 0xFFFFFFFFu, value});
    }
    return out;
}

/* Offset -> last value, from the log's text. */
inline std::map<uint32_t, uint32_t> last_values(const std::string &text)
{
    std::map<uint32_t, uint32_t> out;
    for (const write &w : writes(text))
        out[w.ofs] = (out[w.ofs] & ~w.mask) | w.value;
    return out;
}

}  // namespace ext_watch_log
