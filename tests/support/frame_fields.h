// Reading what tshark and the air's capture give back: a line of tshark
// fields split at its separator, and the elements of a beacon or probe
// response behind its fixed fields (36 bytes on), by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> split_fields(const std::string &s, char sep)
{
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    v.push_back(cur);
    return v;
}

/* The elements from byte from on, whole ones only; an extension element
 * (255) by 255 << 8 | its extension id. */
inline std::map<uint32_t, std::vector<uint8_t>> frame_elements(const std::vector<uint8_t> &f, size_t from = 36)
{
    std::map<uint32_t, std::vector<uint8_t>> m;
    for (size_t at = from; at + 2 <= f.size() && at + 2 + f[at + 1] <= f.size(); at += 2 + f[at + 1]) {
        uint32_t id = f[at];
        if (id == 255 && f[at + 1] >= 1)
            id = 255u << 8 | f[at + 2];
        m.emplace(id, std::vector<uint8_t>(f.begin() + (long)at, f.begin() + (long)(at + 2 + f[at + 1])));
    }
    return m;
}

}  // namespace test_support
