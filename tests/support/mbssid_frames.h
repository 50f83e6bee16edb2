// Beacons of a multiple-BSSID set as the air carries them (IEEE 802.11
// 9.4.2.45): the Multiple BSSID element {71, length, Max BSSID Indicator,
// subelements}, its Nontransmitted BSSID Profile subelements {0, length,
// elements} holding the Nontransmitted BSSID Capability {83, 2, cap}, the
// SSID and the Multiple BSSID-Index {85, 3, index, DTIM period, DTIM
// count}.  Written from the standard's layout, not from the code under
// test, so that tests and fuzz seeds build frames the receive side must
// read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_mbssid {

using bytes = std::vector<uint8_t>;

inline bytes element(uint8_t id, const bytes &body)
{
    bytes b{id, (uint8_t)body.size()};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline bytes ssid_element(const std::string &ssid) { return element(0, bytes(ssid.begin(), ssid.end())); }

/* The elements a profile starts with: Capability, SSID, Multiple
 * BSSID-Index. */
inline bytes profile_elements(uint8_t index, const std::string &ssid, uint8_t dtim_period = 1, uint8_t dtim_count = 0,
                              uint16_t cap = 0x0401)
{
    bytes b = element(83, {(uint8_t)cap, (uint8_t)(cap >> 8)});
    const bytes s = ssid_element(ssid);
    b.insert(b.end(), s.begin(), s.end());
    const bytes i = element(85, {index, dtim_period, dtim_count});
    b.insert(b.end(), i.begin(), i.end());
    return b;
}

/* A Nontransmitted BSSID Profile subelement around elements. */
inline bytes profile(const bytes &elements) { return element(0, elements); }

/* A Multiple BSSID element with Max BSSID Indicator n around subelements. */
inline bytes mbssid_element(uint8_t n, const std::vector<bytes> &subelements)
{
    bytes body{n};
    for (const bytes &s : subelements)
        body.insert(body.end(), s.begin(), s.end());
    return element(71, body);
}

struct mac {
    uint8_t b[6];
};

/* A frame of subtype fc0 (0x80 Beacon, 0x50 Probe Response) from ta with
 * address 3 a3, the 12 fixed bytes, then the given elements. */
inline bytes frame(const mac &ta, const mac &a3, const std::vector<bytes> &elements, uint8_t fc0 = 0x80)
{
    bytes f{fc0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), ta.b, ta.b + 6);
    f.insert(f.end(), a3.b, a3.b + 6);
    f.insert(f.end(), {0x10, 0x00});
    /* Timestamp, Beacon Interval 100 TU, Capability (ESS). */
    f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7, 8, 100, 0, 0x01, 0x00});
    for (const bytes &e : elements)
        f.insert(f.end(), e.begin(), e.end());
    return f;
}

/* A beacon of the transmitted BSSID ta (its own SSID first). */
inline bytes beacon(const mac &ta, const std::string &own_ssid, const std::vector<bytes> &mbssid_elements)
{
    std::vector<bytes> e{ssid_element(own_ssid)};
    e.insert(e.end(), mbssid_elements.begin(), mbssid_elements.end());
    return frame(ta, ta, e);
}

/* What a reader of the standard's layout finds in consecutive elements:
 * each Multiple BSSID element's length and Max BSSID Indicator, and each
 * Multiple BSSID-Index {index, DTIM period, DTIM Count} in the order met.
 * ok is false when an element, subelement or profile element runs past
 * what holds it. */
struct mbssid_read {
    bool ok = true;
    std::vector<uint32_t> element_lens;
    std::vector<uint32_t> indicators;
    std::vector<std::vector<uint32_t>> indexes;
    size_t profiles = 0; /* Nontransmitted BSSID Profile subelements */
};
inline mbssid_read read_elements(const uint8_t *p, size_t n)
{
    mbssid_read r;
    for (size_t at = 0; at + 2 <= n; at += 2u + p[at + 1]) {
        if (p[at + 1] > n - at - 2) {
            r.ok = false;
            break;
        }
        if (p[at] != 71 || p[at + 1] < 1)
            continue;
        r.element_lens.push_back(p[at + 1]);
        r.indicators.push_back(p[at + 2]);
        const size_t end = at + 2 + p[at + 1];
        for (size_t s = at + 3; s + 2 <= end; s += 2u + p[s + 1]) {
            if (p[s + 1] > end - s - 2) {
                r.ok = false;
                return r;
            }
            if (p[s] != 0)
                continue;
            r.profiles++;
            const size_t send = s + 2 + p[s + 1];
            for (size_t e = s + 2; e + 2 <= send; e += 2u + p[e + 1]) {
                if (p[e + 1] > send - e - 2) {
                    r.ok = false;
                    return r;
                }
                if (p[e] == 85 && p[e + 1] >= 3)
                    r.indexes.push_back({p[e + 2], p[e + 3], p[e + 4]});
            }
        }
    }
    return r;
}

}  // namespace test_mbssid
