// Basic Multi-Link elements of an access point MLD as the air carries them
// (IEEE 802.11be 9.4.2.312): {255, length, 107, Multi-Link Control, common
// information, Per-STA Profile subelements}, with the fragmentation of
// 9.4.2.1.1 and 9.4.2.312.1: a body past 255 bytes continues in Fragment
// elements (242), a subelement past 255 bytes in Fragment subelements
// (254).  Written from the standard's layout, not from the code under
// test.
#pragma once

#include <cstdint>
#include <vector>

namespace test_ml {

using bytes = std::vector<uint8_t>;

/* id, then body split into 255-byte chunks, each after the first under
 * frag_id. */
inline bytes fragmented(uint8_t id, const bytes &body, uint8_t frag_id)
{
    bytes out;
    size_t off = 0;
    bool first = true;
    do {
        const size_t n = body.size() - off > 255 ? 255 : body.size() - off;
        out.push_back(first ? id : frag_id);
        out.push_back((uint8_t)n);
        out.insert(out.end(), body.begin() + (long)off, body.begin() + (long)(off + n));
        off += n;
        first = false;
    } while (off < body.size());
    return out;
}

struct common {
    uint16_t presence = 0x0010 | 0x0020; /* link id info, change count */
    uint8_t mld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x01};
    uint8_t link_id = 0, change_count = 0, ap_mld_id = 0;
    uint16_t msd = 0, eml = 0, mld_cap = 0, ext_mld_cap = 0;
    int ci_len = -1; /* the length byte; -1 the fields' own */
    uint8_t type = 0;
};

inline bytes common_info(const common &c)
{
    bytes ci{0};
    ci.insert(ci.end(), c.mld, c.mld + 6);
    if (c.presence & 0x10)
        ci.push_back(c.link_id);
    if (c.presence & 0x20)
        ci.push_back(c.change_count);
    if (c.presence & 0x40)
        ci.insert(ci.end(), {(uint8_t)c.msd, (uint8_t)(c.msd >> 8)});
    if (c.presence & 0x80)
        ci.insert(ci.end(), {(uint8_t)c.eml, (uint8_t)(c.eml >> 8)});
    if (c.presence & 0x100)
        ci.insert(ci.end(), {(uint8_t)c.mld_cap, (uint8_t)(c.mld_cap >> 8)});
    if (c.presence & 0x200)
        ci.push_back(c.ap_mld_id);
    if (c.presence & 0x400)
        ci.insert(ci.end(), {(uint8_t)c.ext_mld_cap, (uint8_t)(c.ext_mld_cap >> 8)});
    ci[0] = c.ci_len < 0 ? (uint8_t)ci.size() : (uint8_t)c.ci_len;
    return ci;
}

/* A Per-STA Profile: STA Control, STA Info (its length byte, the MAC
 * address when control bit 5), then the profile's bytes. */
struct sta {
    uint16_t control = 0;
    uint8_t mac[6] = {};
    int info_len = -1; /* -1 the fields' own */
    bytes info_extra;  /* the other STA Info fields, as control says */
    bytes profile;     /* capability (complete profile) and elements */
};

inline bytes sta_profile(const sta &s)
{
    bytes b{(uint8_t)s.control, (uint8_t)(s.control >> 8), 0};
    if (s.control & 0x20)
        b.insert(b.end(), s.mac, s.mac + 6);
    b.insert(b.end(), s.info_extra.begin(), s.info_extra.end());
    b[2] = s.info_len < 0 ? (uint8_t)(b.size() - 2) : (uint8_t)s.info_len;
    b.insert(b.end(), s.profile.begin(), s.profile.end());
    return fragmented(0, b, 254);
}

/* The whole element, its body fragmented past 255 bytes. */
inline bytes basic_element(const common &c, const std::vector<bytes> &subelements)
{
    bytes body{107, (uint8_t)((c.presence & 0xFFF0) | c.type), (uint8_t)(c.presence >> 8)};
    const bytes ci = common_info(c);
    body.insert(body.end(), ci.begin(), ci.end());
    for (const bytes &s : subelements)
        body.insert(body.end(), s.begin(), s.end());
    return fragmented(255, body, 242);
}

/* Elements of n bytes in all (n at least 2): vendor elements (221) with a
 * running byte, the last one ending with tag. */
inline bytes filler_elements(size_t n, uint8_t tag)
{
    bytes b;
    uint8_t v = 0;
    while (b.size() < n) {
        const size_t left = n - b.size();
        size_t body = left - 2 > 200 ? 200 : left - 2;
        if (left - 2 - body == 1)
            body--; /* never leave a single byte */
        b.push_back(221);
        b.push_back((uint8_t)body);
        for (size_t i = 0; i < body; i++)
            b.push_back(v++);
    }
    b.back() = tag;
    return b;
}

}  // namespace test_ml
