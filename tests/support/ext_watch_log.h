// The attached chip's log of watched register writes (WLANFW_EXT_WATCH_LOG),
// read back as the registers' last values: each line "0xOFS = 0xVALUE"
// sets the word, "0xOFS & 0xMASK = 0xVALUE" the masked bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace ext_watch_log {

/* Offset -> last value, from the log's text; lines that are not writes are
 * passed over. */
inline std::map<uint32_t, uint32_t> last_values(const std::string &text)
{
    std::map<uint32_t, uint32_t> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        unsigned ofs = 0, mask = 0, value = 0;
        if (std::sscanf(line.c_str(), "0x%x & 0x%x = 0x%x", &ofs, &mask, &value) == 3)
            out[ofs] = (out[ofs] & ~mask) | (value & mask);
        else if (std::sscanf(line.c_str(), "0x%x = 0x%x", &ofs, &value) == 2)
            out[ofs] = value;
    }
    return out;
}

}  // namespace ext_watch_log
