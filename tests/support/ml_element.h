// Reading a Basic Multi-Link element (IEEE 802.11be) back, from its
// Multi-Link Control on (the bytes tshark gives as the extension element's
// data): its type, presence bitmap, MLD address, link id, MLD capabilities
// and the Per-STA Profiles with their link id, flags, STA address, the STA
// Info's beacon interval, TSF offset and DTIM info, and the profile.
// A reader of its own, written from the standard's layout, so that a test
// does not read the bytes with the code that built them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ml_profile {
    uint32_t link_id = 0;
    bool complete = false;
    bool has_mac = false;
    uint8_t mac[6] = {};
    bool has_bcn = false, has_tsf = false, has_dtim = false, has_change = false;
    uint32_t bcn_intval = 0, dtim_count = 0, dtim_period = 0, change_count = 0;
    uint64_t tsf_offset = 0;
    std::vector<uint8_t> profile; /* the STA Profile: capability, then elements */
};

struct ml_basic {
    uint32_t type = 0;
    uint32_t presence = 0; /* bits 4-15 of the control */
    uint8_t mld[6] = {};
    bool has_link_id = false;
    uint32_t link_id = 0;
    bool has_mld_caps = false;
    uint32_t mld_caps = 0;
    std::vector<ml_profile> profiles;
};

/* False, with why, when the bytes are not a whole Basic element. */
inline bool ml_basic_read(const std::vector<uint8_t> &b, ml_basic &out, std::string &why)
{
    if (b.size() < 3) {
        why = "shorter than its control and common info length";
        return false;
    }
    const uint32_t ctl = b[0] | (uint32_t)b[1] << 8;
    out.type = ctl & 7u;
    out.presence = ctl & 0xFFF0u;
    const size_t common = b[2];
    if (common < 7 || 2 + common > b.size()) {
        why = "common info length " + std::to_string(common) + " does not fit";
        return false;
    }
    for (int i = 0; i < 6; i++)
        out.mld[i] = b[3 + i];
    /* The optional fields in the order of their presence bits: link id
     * info (1), change count (1), medium sync (2), EML caps (2), MLD caps
     * (2). */
    size_t at = 9;
    const size_t sizes[] = {1, 1, 2, 2, 2};
    for (int bit = 0; bit < 5; bit++) {
        if (!(ctl & (1u << (4 + bit))))
            continue;
        if (at + sizes[bit] > 2 + common) {
            why = "common info shorter than its presence bits";
            return false;
        }
        if (bit == 0) {
            out.has_link_id = true;
            out.link_id = b[at] & 0xFu;
        }
        if (bit == 4) {
            out.has_mld_caps = true;
            out.mld_caps = b[at] | (uint32_t)b[at + 1] << 8;
        }
        at += sizes[bit];
    }
    for (at = 2 + common; at < b.size();) {
        if (at + 2 > b.size() || at + 2 + b[at + 1] > b.size()) {
            why = "a subelement runs past the element";
            return false;
        }
        const uint8_t id = b[at], len = b[at + 1];
        const size_t body = at + 2;
        at = body + len;
        if (id != 0)
            continue;
        if (len < 3) {
            why = "a per-STA profile shorter than its control";
            return false;
        }
        ml_profile p;
        const uint32_t sc = b[body] | (uint32_t)b[body + 1] << 8;
        p.link_id = sc & 0xFu;
        p.complete = (sc >> 4) & 1u;
        p.has_mac = (sc >> 5) & 1u;
        const size_t info = b[body + 2];
        if (info < 1 || 2 + info > len) {
            why = "STA info length " + std::to_string(info) + " does not fit";
            return false;
        }
        p.has_bcn = (sc >> 6) & 1u;
        p.has_tsf = (sc >> 7) & 1u;
        p.has_dtim = (sc >> 8) & 1u;
        p.has_change = (sc >> 11) & 1u;
        /* The STA Info's fields in their order, each when present. */
        const size_t need = 1 + (p.has_mac ? 6 : 0) + (p.has_bcn ? 2 : 0) + (p.has_tsf ? 8 : 0) + (p.has_dtim ? 2 : 0) +
                            (p.has_change ? 1 : 0);
        if (info < need) {
            why = "STA info shorter than its control's fields";
            return false;
        }
        size_t f = body + 3;
        if (p.has_mac) {
            for (int i = 0; i < 6; i++)
                p.mac[i] = b[f + i];
            f += 6;
        }
        if (p.has_bcn) {
            p.bcn_intval = b[f] | (uint32_t)b[f + 1] << 8;
            f += 2;
        }
        if (p.has_tsf) {
            for (int i = 7; i >= 0; i--)
                p.tsf_offset = p.tsf_offset << 8 | b[f + (size_t)i];
            f += 8;
        }
        if (p.has_dtim) {
            p.dtim_count = b[f];
            p.dtim_period = b[f + 1];
            f += 2;
        }
        if (p.has_change)
            p.change_count = b[f];
        p.profile.assign(b.begin() + (std::ptrdiff_t)(body + 2 + info), b.begin() + (std::ptrdiff_t)(body + len));
        out.profiles.push_back(p);
    }
    return true;
}

}  // namespace test_support
