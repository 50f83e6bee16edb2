/*
 * Builders of the 6 GHz discovery's air input, as IEEE 802.11 writes it:
 * the TBTT Information fields and Neighbor AP Information fields of a
 * Reduced Neighbor Report (element 201), a Basic Multi-Link element
 * (element 255, extension 107) and a beacon or probe response carrying
 * them.  Lengths can be made to lie, so that the tests and fuzz seeds can
 * feed the parsers what the air may carry.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

using bytes = std::vector<uint8_t>;

/* One TBTT Information field in the layout of 802.11's lengths 7 (BSSID),
 * 11 (BSSID, short SSID), 12 (+ BSS parameters), 13 (+ 20 MHz PSD) and 16
 * (+ MLD parameters {MLD ID, link id}); length 5 is the short SSID alone. */
struct tbtt_info {
    uint8_t bssid[6] = {};
    uint32_t short_ssid = 0;
    uint8_t bss_params = 0;
    uint8_t psd = 0;
    uint8_t mld_id = 0;
    uint8_t link_id = 0;

    bytes encode(uint32_t len) const
    {
        bytes b{0xFF}; /* TBTT offset unknown */
        auto ss = [&] {
            for (uint32_t i = 0; i < 4; i++)
                b.push_back((uint8_t)(short_ssid >> (8 * i)));
        };
        if (len == 5) {
            ss();
            return b;
        }
        if (len >= 7)
            b.insert(b.end(), bssid, bssid + 6);
        if (len >= 11)
            ss();
        if (len >= 12)
            b.push_back(bss_params);
        if (len >= 13)
            b.push_back(psd);
        if (len >= 16) {
            b.push_back(mld_id);
            b.push_back((uint8_t)(link_id & 0x0Fu));
            b.push_back(0);
        }
        b.resize(len, 0);
        return b;
    }
};

/* A Neighbor AP Information field: header {type 0, count - 1, length},
 * operating class, channel, then the fields (each len bytes). */
inline bytes rnr_neighbor(uint8_t op_class, uint8_t chan, uint32_t len, std::initializer_list<tbtt_info> infos)
{
    bytes b;
    const uint32_t count = (uint32_t)infos.size();
    b.push_back((uint8_t)(((count - 1u) & 0xFu) << 4));
    b.push_back((uint8_t)len);
    b.push_back(op_class);
    b.push_back(chan);
    for (const tbtt_info &t : infos) {
        const bytes f = t.encode(len);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

/* The element (id 201) around neighbour fields. */
inline bytes rnr_element(std::initializer_list<bytes> neighbors)
{
    bytes body;
    for (const bytes &n : neighbors)
        body.insert(body.end(), n.begin(), n.end());
    bytes e{201, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

/* The 6 GHz operating class of 20 MHz channels; channel n is at
 * 5950 + 5n MHz. */
constexpr uint8_t kOpClass6g20 = 131;

/* A Basic Multi-Link element: control {type 0, link id present when
 * link_id < 16}, common information {length, MLD address, link id}, then
 * one per-STA profile per link of complete_links with the complete bit. */
inline bytes ml_basic_element(const uint8_t mld_addr[6], uint32_t link_id, uint32_t complete_links)
{
    const bool has_link = link_id < 16;
    bytes body{107, (uint8_t)(has_link ? 0x10 : 0x00), 0x00};
    body.push_back((uint8_t)(has_link ? 8 : 7));
    body.insert(body.end(), mld_addr, mld_addr + 6);
    if (has_link)
        body.push_back((uint8_t)link_id);
    for (uint32_t l = 0; l < 15; l++) {
        if (!(complete_links & (1u << l)))
            continue;
        body.insert(body.end(), {0, 2, (uint8_t)(0x10 | l), 0});
    }
    bytes e{255, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

/* A beacon (fc0 0x80) or probe response (0x50) from bssid with the SSID,
 * the DS channel when ds_chan is non-zero, then the extra elements. */
inline bytes bss_frame(uint8_t fc0, const uint8_t bssid[6], const std::string &ssid, uint8_t ds_chan,
                       std::initializer_list<bytes> extra)
{
    bytes f(36, 0);
    f[0] = fc0;
    memset(&f[4], 0xFF, 6);
    memcpy(&f[10], bssid, 6);
    memcpy(&f[16], bssid, 6);
    f[32] = 100; /* beacon interval */
    f.push_back(0);
    f.push_back((uint8_t)ssid.size());
    f.insert(f.end(), ssid.begin(), ssid.end());
    if (ds_chan != 0)
        f.insert(f.end(), {3, 1, ds_chan});
    for (const bytes &e : extra)
        f.insert(f.end(), e.begin(), e.end());
    return f;
}

}  // namespace test_support
