// Reading a pcap file of the air (radiotap + 802.11, link type 127, or plain
// 802.11, link type 105) back into its frames, for tests that keep frames as
// capture fixtures.  A file of another format or link type, or one cut short,
// gives the frames before the fault.  And writing frames a test holds as a plain
// 802.11 capture (link type 105, no FCS), for tshark to read.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::vector<uint8_t>> pcap_frames(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&](size_t at) {
        return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
    };
    std::vector<std::vector<uint8_t>> out;
    if (b.size() < 24 || le32(0) != 0xA1B2C3D4u)
        return out;
    const uint32_t link = le32(20);
    if (link != 127 && link != 105)
        return out;
    for (size_t at = 24; at + 16 <= b.size();) {
        const uint32_t caplen = le32(at + 8);
        at += 16;
        if (caplen > b.size() - at)
            break;
        size_t start = at;
        if (link == 127) {
            const uint32_t rt_len = caplen >= 4 ? (uint32_t)b[at + 2] | (uint32_t)b[at + 3] << 8 : caplen + 1;
            if (rt_len > caplen)
                break;
            start += rt_len;
        }
        out.emplace_back(b.begin() + (std::ptrdiff_t)start, b.begin() + (std::ptrdiff_t)(at + caplen));
        at += caplen;
    }
    return out;
}

/* The records as a pcap file of link type link, record i stamped i µs
 * past second 1 (every 1000 µs with ms_apart). */
inline std::vector<uint8_t> pcap_bytes(const std::vector<std::vector<uint8_t>> &records, uint32_t link,
                                       bool ms_apart = false)
{
    std::vector<uint8_t> b;
    auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    p32(0xA1B2C3D4u), p32(2u | 4u << 16), p32(0), p32(0), p32(65535), p32(link);
    uint32_t t = 0;
    for (const auto &f : records) {
        p32(1), p32(ms_apart ? 1000u * t++ : t++), p32((uint32_t)f.size()), p32((uint32_t)f.size());
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

inline bool pcap_write_bytes(const std::string &path, const std::vector<uint8_t> &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return (bool)out;
}

/* Writes frames as a pcap of link type 105 (802.11 without FCS); false
 * when the file cannot be written. */
inline bool pcap_write_80211(const std::string &path, const std::vector<std::vector<uint8_t>> &frames)
{
    return pcap_write_bytes(path, pcap_bytes(frames, 105));
}

}  // namespace test_support
