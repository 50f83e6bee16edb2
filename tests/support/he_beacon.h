/*
 * Beacon bytes for the tests of received-beacon parsers: a header from a
 * BSSID, the fixed fields (timestamp, interval, capabilities) and the
 * elements added, each as id, length and body.  HE Operation and BSS Color
 * Change Announcement have builders of their own with the fields named.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace he_beacon {

using bytes = std::vector<uint8_t>;

struct beacon {
    bytes f;
    explicit beacon(const uint8_t bssid[6], uint64_t tsf = 0, uint16_t interval_tu = 100, uint8_t fc0 = 0x80)
    {
        f.assign(24, 0);
        f[0] = fc0;
        for (int i = 0; i < 6; i++) {
            f[4 + i] = 0xFF;
            f[10 + i] = bssid[i];
            f[16 + i] = bssid[i];
        }
        for (int i = 0; i < 8; i++)
            f.push_back((uint8_t)(tsf >> (8 * i)));
        f.push_back((uint8_t)interval_tu);
        f.push_back((uint8_t)(interval_tu >> 8));
        f.push_back(0x01);
        f.push_back(0x00);
    }
    beacon &ie(uint8_t id, const bytes &body)
    {
        f.push_back(id);
        f.push_back((uint8_t)body.size());
        f.insert(f.end(), body.begin(), body.end());
        return *this;
    }
    /* HE Operation: parameters (24 bits), colour 0-63, disabled flag, the
     * basic HE-MCS and NSS set; extra bytes for the optional fields. */
    beacon &he_op(uint32_t params, uint8_t color, bool disabled = false, const bytes &extra = {})
    {
        bytes b = {36,
                   (uint8_t)params,
                   (uint8_t)(params >> 8),
                   (uint8_t)(params >> 16),
                   (uint8_t)((color & 0x3F) | (disabled ? 0x80 : 0)),
                   0xFC,
                   0xFF};
        b.insert(b.end(), extra.begin(), extra.end());
        return ie(255, b);
    }
    beacon &color_change(uint8_t countdown, uint8_t new_color) { return ie(255, {42, countdown, new_color}); }
};

/* HE Operation parameters with the TXOP duration RTS threshold. */
inline uint32_t he_op_rts(uint32_t rts) { return (rts & 0x3FFu) << 4; }

}  // namespace he_beacon
