/*
 * The frames of an HE sounding exchange (see hw_air_sound.h).
 */
#include "hw/hw_air_sound.h"

#include <algorithm>
#include <cstring>

namespace hw_air_sound {

namespace {

constexpr uint8_t FC_NDPA = 0x54u;
constexpr uint8_t FC_TRIGGER = 0x24u;
constexpr uint8_t FC_ACTION_NO_ACK = 0xE0u;
// Bit 1 of the token byte; the token itself sits in the six bits above the two variant bits.
constexpr uint8_t TOKEN_HE = 0x02u;
constexpr uint8_t CATEGORY_HE = 30u;
constexpr uint8_t HE_ACTION_CBF = 0u;
constexpr uint32_t TRIGGER_BFRP = 1u;
constexpr uint16_t AID12_PADDING = 4095u;
constexpr size_t HDR_CTRL = 16u; /* FC, duration, RA, TA */
constexpr size_t HDR_MGMT = 24u; /* FC, duration, A1-A3, sequence */
constexpr size_t MIMO_CTRL = 5u;
constexpr size_t BFRP_USER = 6u; /* user info and the segment bitmap */

// The top byte is widened to unsigned before its shift, since as a promoted int it could be
// shifted into the sign bit.
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    put16(b, v);
    put16(b, v >> 16);
}
// Assigns b instead of appending to it, so it has to come before anything else is written to the
// frame.
void ctrl_head(std::vector<uint8_t> &b, uint8_t fc, const uint8_t ra[6], const uint8_t ta[6])
{
    b = {fc, 0, 0, 0};
    b.insert(b.end(), ra, ra + 6);
    b.insert(b.end(), ta, ta + 6);
}

/* The bandwidth of a report: the smallest channel whose 26-tone RUs reach
 * the RU end index. */
uint8_t bw_of_ru_end(uint32_t end) { return end <= 8 ? 0 : end <= 17 ? 1 : end <= 36 ? 2 : 3; }

}  // namespace

bool ndpa_parse(const std::vector<uint8_t> &b, ndpa *out)
{
    // Needs the token byte but no station: an announcement that names none parses with an empty
    // list.
    if (b.size() < HDR_CTRL + 1 || b[0] != FC_NDPA || !(b[HDR_CTRL] & TOKEN_HE))
        return false;
    ndpa n;
    memcpy(n.ra, b.data() + 4, 6);
    memcpy(n.ta, b.data() + 10, 6);
    n.token = b[HDR_CTRL] >> 2;
    // Four bytes a station, with an incomplete tail ignored. Bit 27, which ndpa_frame sets, is
    // skipped here and not checked.
    for (size_t at = HDR_CTRL + 1; at + 4 <= b.size(); at += 4) {
        const uint32_t w = get32(b.data() + at);
        ndpa_sta s;
        s.aid11 = (uint16_t)(w & 0x7FFu);
        s.ru_start = (uint8_t)((w >> 11) & 0x7Fu);
        s.ru_end = (uint8_t)((w >> 18) & 0x7Fu);
        s.fb_ng = (uint8_t)((w >> 25) & 3u);
        s.codebook = (uint8_t)((w >> 28) & 1u);
        s.nc = (uint8_t)((w >> 29) & 7u);
        n.sta.push_back(s);
    }
    *out = std::move(n);
    return true;
}

std::vector<uint8_t> ndpa_frame(const ndpa &n)
{
    std::vector<uint8_t> b;
    ctrl_head(b, FC_NDPA, n.ra, n.ta);
    b.push_back((uint8_t)((n.token & 0x3Fu) << 2 | TOKEN_HE));
    // Each field is masked to its width so that a value too large cannot spill into its neighbour.
    // AID 1 with RUs 0 to 36, nc 1 and the other fields 0 gives 0x28900001, sent as 01 00 90 28.
    for (const ndpa_sta &s : n.sta)
        put32(b,
              (s.aid11 & 0x7FFu) | (uint32_t)(s.ru_start & 0x7Fu) << 11 | (uint32_t)(s.ru_end & 0x7Fu) << 18 |
                  (uint32_t)(s.fb_ng & 3u) << 25 | 1u << 27 | (uint32_t)(s.codebook & 1u) << 28 |
                  (uint32_t)(s.nc & 7u) << 29);
    return b;
}

hostlink::air_phy ndp_phy(const ndpa &n, uint32_t streams)
{
    hostlink::air_phy p;
    p.preamble = 4;
    // A stream count outside 1 to 8 falls back to one stream.
    p.nss = (uint8_t)(streams >= 1 && streams <= 8 ? streams : 1u);
    // The first station's RU end sets the width of the whole NDP: an end of 36 gives code 2, and
    // an announcement without stations gives 0.
    p.bw = n.sta.empty() ? 0u : bw_of_ru_end(n.sta.front().ru_end);
    return p;
}

bool bfrp_parse(const std::vector<uint8_t> &b, std::vector<uint16_t> *aids)
{
    if (b.size() < HDR_CTRL + 8 || b[0] != FC_TRIGGER || (b[HDR_CTRL] & 0xFu) != TRIGGER_BFRP)
        return false;
    // Cleared only once the frame is accepted, so a rejected frame leaves the caller's list as it
    // was.
    aids->clear();
    // The 8-byte Common Info comes first, then 6 bytes a station. This stride belongs to this
    // trigger type; a ranging trigger uses 5 or 7.
    for (size_t at = HDR_CTRL + 8; at + BFRP_USER <= b.size(); at += BFRP_USER) {
        const uint16_t aid = (uint16_t)((b[at] | b[at + 1] << 8) & 0xFFFu);
        if (aid == AID12_PADDING)
            break;
        aids->push_back(aid);
    }
    return true;
}

std::vector<uint8_t> bfrp_frame(const uint8_t ra[6], const uint8_t ta[6], const std::vector<uint16_t> &aids)
{
    std::vector<uint8_t> b;
    ctrl_head(b, FC_TRIGGER, ra, ta);
    // The trigger type is in the low four bits, the ones bfrp_parse tests; the rest of the Common
    // Info stays 0.
    put32(b, TRIGGER_BFRP);
    put32(b, 0);
    for (uint16_t aid : aids) {
        // These four bytes and the two below make up BFRP_USER. An AID of 4095 would read back as
        // padding and end the list.
        put32(b, aid & 0xFFFu);
        b.push_back(0);
        b.push_back(0xFF); /* every feedback segment */
    }
    return b;
}

report answer(const ndpa &n, const ndpa_sta &s, const uint8_t sta_addr[6], uint32_t sta_nss, uint32_t sta_sts)
{
    report r;
    memcpy(r.ra, n.ta, 6);
    memcpy(r.ta, sta_addr, 6);
    memcpy(r.bssid, n.ta, 6);
    // Counts are carried as one less than their value, and a station with 0 streams is treated as
    // having one instead of wrapping below zero.
    const uint32_t own_nc = sta_nss != 0 ? sta_nss - 1 : 0;
    // The report never has more columns than the announcement asks for or the station can receive:
    // a request of 3 (four columns) to a two-stream station gives nc 1.
    r.nc = (uint8_t)std::min<uint32_t>(s.nc, own_nc);
    // Capped at 7, the most the 3-bit field of the report holds.
    r.nr = (uint8_t)std::min<uint32_t>(sta_sts != 0 ? sta_sts - 1 : 0, 7);
    r.bw = bw_of_ru_end(s.ru_end);
    // fb_ng carries two things: its low bit is the grouping, and its high bit selects feedback
    // type 1 below. A value of 3 therefore gives grouping 1 and type 1.
    r.grouping = s.fb_ng & 1u;
    r.codebook = s.codebook;
    r.fb_type = s.fb_ng >= 2 ? 1u : 0u;
    r.ru_start = s.ru_start;
    r.ru_end = s.ru_end;
    r.token = n.token;
    // One value a column, falling by 2 from 20. report_parse counts on exactly nc + 1 of them.
    for (uint32_t c = 0; c <= r.nc; c++)
        r.snr.push_back((int8_t)(20 - 2 * (int)c));
    // Eight bytes for each pair of column and row: nc 1 and nr 3 give 64.
    const uint32_t n_angles = 8u * (r.nc + 1u) * (r.nr + 1u);
    // A repeatable pattern, not angles computed from a channel. It starts at the token, so reports
    // to different tokens differ: token 5 gives 5, 18, 31 and so on, modulo 256.
    for (uint32_t i = 0; i < n_angles; i++)
        r.angles.push_back((uint8_t)(i * 13u + r.token));
    return r;
}

std::vector<uint8_t> report_frame(const report &r, uint16_t seq)
{
    std::vector<uint8_t> b = {FC_ACTION_NO_ACK, 0, 0, 0};
    b.insert(b.end(), r.ra, r.ra + 6);
    b.insert(b.end(), r.ta, r.ta + 6);
    b.insert(b.end(), r.bssid, r.bssid + 6);
    put16(b, (uint32_t)(seq & 0xFFFu) << 4);
    b.push_back(CATEGORY_HE);
    b.push_back(HE_ACTION_CBF);
    // The fields take 36 bits and the token crosses bit 32, hence the 64-bit arithmetic. Bit 15 is
    // always set, and report_parse does not look at it.
    const uint64_t m = (uint64_t)(r.nc & 7u) | (uint64_t)(r.nr & 7u) << 3 | (uint64_t)(r.bw & 3u) << 6 |
                       (uint64_t)(r.grouping & 1u) << 8 | (uint64_t)(r.codebook & 1u) << 9 |
                       (uint64_t)(r.fb_type & 3u) << 10 | 1ull << 15 | (uint64_t)(r.ru_start & 0x7Fu) << 16 |
                       (uint64_t)(r.ru_end & 0x7Fu) << 23 | (uint64_t)(r.token & 0x3Fu) << 30;
    for (size_t i = 0; i < MIMO_CTRL; i++)
        b.push_back((uint8_t)(m >> (8 * i)));
    // No count is written: the reader derives it from nc, so an snr list of any other length than
    // nc + 1 would shift the boundary with the angles.
    for (int8_t s : r.snr)
        b.push_back((uint8_t)s);
    b.insert(b.end(), r.angles.begin(), r.angles.end());
    return b;
}

bool report_parse(const std::vector<uint8_t> &b, report *out)
{
    const size_t body = HDR_MGMT + 2;
    if (b.size() < body + MIMO_CTRL || b[0] != FC_ACTION_NO_ACK || b[HDR_MGMT] != CATEGORY_HE ||
        b[HDR_MGMT + 1] != HE_ACTION_CBF)
        return false;
    uint64_t m = 0;
    for (size_t i = 0; i < MIMO_CTRL; i++)
        m |= (uint64_t)b[body + i] << (8 * i);
    report r;
    memcpy(r.ra, b.data() + 4, 6);
    memcpy(r.ta, b.data() + 10, 6);
    memcpy(r.bssid, b.data() + 16, 6);
    r.nc = (uint8_t)(m & 7u);
    r.nr = (uint8_t)((m >> 3) & 7u);
    r.bw = (uint8_t)((m >> 6) & 3u);
    r.grouping = (uint8_t)((m >> 8) & 1u);
    r.codebook = (uint8_t)((m >> 9) & 1u);
    r.fb_type = (uint8_t)((m >> 10) & 3u);
    r.ru_start = (uint8_t)((m >> 16) & 0x7Fu);
    r.ru_end = (uint8_t)((m >> 23) & 0x7Fu);
    r.token = (uint8_t)((m >> 30) & 0x3Fu);
    const size_t snr_at = body + MIMO_CTRL;
    // A second length test, since the number of SNR bytes is known only after nc is decoded. *out
    // is still untouched if it fails.
    if (b.size() < snr_at + r.nc + 1u)
        return false;
    for (uint32_t c = 0; c <= r.nc; c++)
        r.snr.push_back((int8_t)b[snr_at + c]);
    // Everything after the SNRs counts as angles: with nc 1 the SNRs are bytes 31 and 32 and the
    // angles start at 33.
    r.angles.assign(b.begin() + (std::ptrdiff_t)(snr_at + r.nc + 1u), b.end());
    *out = std::move(r);
    return true;
}

std::vector<uint8_t> cv_buffer(const report &r, uint16_t sw_peer_id, uint32_t col, uint32_t buf_bytes)
{
    std::vector<uint8_t> b;
    // A buffer without room for the header gives an empty result, not a cut header.
    if (buf_bytes < CV_HDR_BYTES)
        return b;
    put16(b, sw_peer_id);
    b.push_back((uint8_t)(1u << 2 | (col & 7u) << 5)); /* HE preamble, the column */
    b.push_back(1);                                    /* store */
    put32(b, 0);                                       /* no punctured subchannel */
    // The same values as in the frame's MIMO control but at other positions and widths (nc has
    // four bits here, three there), so neither word can be copied to the other.
    put32(b,
          (r.nc & 0xFu) | (uint32_t)(r.nr & 0xFu) << 4 | (uint32_t)(r.bw & 7u) << 8 |
              (uint32_t)(r.grouping & 3u) << 11 | (uint32_t)(r.codebook & 1u) << 13 | (uint32_t)(r.fb_type & 3u) << 14 |
              (uint32_t)r.token << 16);
    put32(b, r.ru_start | (uint32_t)r.ru_end << 8);
    // The cast to uint8_t keeps a negative SNR from filling the upper bits: -2 is stored as 0xFE.
    // A column the report does not have gives 0.
    put32(b, col < r.snr.size() ? (uint8_t)r.snr[col] : 0u);
    put32(b, CV_MARKER);
    // The header written above is 24 bytes, and this is the true room left only while CV_HDR_BYTES
    // equals that.
    const size_t room = buf_bytes - CV_HDR_BYTES;
    // Each column's buffer gets the angles from their start, cut to the room. Fewer angles leave
    // the result shorter than buf_bytes, without padding.
    b.insert(b.end(), r.angles.begin(), r.angles.begin() + (std::ptrdiff_t)std::min(room, r.angles.size()));
    return b;
}

}  // namespace hw_air_sound
