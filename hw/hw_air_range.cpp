/*
 * 802.11az ranging frames on the air (see hw_air_range.h).
 */
#include "hw/hw_air_range.h"

#include <cstring>

namespace hw_air_range {

namespace {

constexpr uint64_t C_M_PER_S = 299'792'458;
constexpr uint64_t MASK48 = 0xFFFF'FFFF'FFFFull;
// Frame Control, Duration, three addresses and Sequence Control: 2 + 2 + 18 + 2 bytes. The body of
// an Action frame starts at this offset.
constexpr uint32_t HDR = 24;

// Low byte first, the order get48 reads back; bits 48 and up of v are never written.
void put48(std::vector<uint8_t> &b, uint64_t v)
{
    for (uint32_t i = 0; i < 6; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}
uint64_t get48(const uint8_t *p)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < 6; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}

}  // namespace

bool ndpa_parse(const std::vector<uint8_t> &b, ranging_ndpa *out)
{
    // The 16-byte header and the token byte make 17, and the size test comes first so that b[16]
    // exists. Low bits of exactly 1 keep this apart from the HE announcement, whose parser in
    // hw_air_sound wants bit 1 set: no frame passes both.
    if (b.size() < 17 || b[0] != 0x54u || (b[16] & 3u) != 1u)
        return false;
    memcpy(out->ra, b.data() + 4, 6);
    memcpy(out->ta, b.data() + 10, 6);
    out->token = (uint8_t)(b[16] >> 2);
    return true;
}

std::vector<uint8_t> ndpa_frame(const ranging_ndpa &n)
{
    std::vector<uint8_t> f = {0x54, 0, 0, 0};
    f.insert(f.end(), n.ra, n.ra + 6);
    f.insert(f.end(), n.ta, n.ta + 6);
    // Token 5 gives 0x15, and ndpa_parse shifts it back to 5. A token above 63 loses its upper
    // bits in the cast.
    f.push_back((uint8_t)(n.token << 2 | 1u));
    /* one STA Info field naming no AID: the receiver address names it */
    f.insert(f.end(), {0, 0, 0, 0});
    return f;
}

bool ranging_trigger_parse(const std::vector<uint8_t> &b, ranging_trigger *out)
{
    /* Frame Control, Duration, RA, TA, the 8-byte Common Info, then the
     * Ranging Common Info byte and the User Info fields. */
    constexpr size_t k_common = 16, k_ranging = 24, k_users = 25, k_user = 5;
    constexpr uint32_t k_type_ranging = 8, k_padding = 0xFFFu;
    // 25 bytes reach the end of the Ranging Common Info byte, so a trigger without any User Info
    // still parses, with aids empty.
    if (b.size() < k_users || b[0] != 0x24u || (b[k_common] & 0xFu) != k_type_ranging)
        return false;
    ranging_trigger t;
    memcpy(t.ra, b.data() + 4, 6);
    memcpy(t.ta, b.data() + 10, 6);
    t.subtype = (uint8_t)(b[k_ranging] & 0xFu);
    // The subtype has to be known before the first User Info is read, since it sets the stride: 7
    // bytes for a secure sounding, 5 otherwise. A wrong stride would take AIDs from the middle of
    // a field.
    const size_t step = k_user + (t.subtype == RTRIG_SECURE_SOUNDING ? 2u : 0u);
    // A tail shorter than one whole User Info is ignored rather than failing the frame.
    for (size_t at = k_users; at + step <= b.size(); at += step) {
        // The AID is the low 12 bits of two bytes, low byte first: 0x05 0x30 is 0x3005, which
        // gives AID 5.
        const uint16_t aid = (uint16_t)((b[at] | b[at + 1] << 8) & 0xFFFu);
        if (aid == k_padding)
            break;
        t.aids.push_back(aid);
    }
    *out = std::move(t);
    return true;
}

std::vector<uint8_t> poll_answer_frame(const uint8_t ap[6], const uint8_t sta[6], uint16_t seq)
{
    // A QoS Null with To DS set, which is why the access point's address stands both first
    // (receiver) and third (destination).
    std::vector<uint8_t> f = {0xC8, 0x01, 0, 0};
    f.insert(f.end(), ap, ap + 6);
    f.insert(f.end(), sta, sta + 6);
    f.insert(f.end(), ap, ap + 6);
    // The sequence number takes the upper 12 bits and the fragment number stays 0: seq 0x123 is
    // sent as 0x30 0x12.
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.insert(f.end(), {0, 0}); /* QoS Control: TID 0 */
    return f;
}

std::vector<uint8_t> lmr_frame(const lmr &r, uint16_t seq)
{
    std::vector<uint8_t> f = {0xD0, 0, 0, 0};
    f.insert(f.end(), r.ra, r.ra + 6);
    f.insert(f.end(), r.ta, r.ta + 6);
    f.insert(f.end(), r.ra, r.ra + 6);
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.push_back(LMR_CATEGORY);
    f.push_back(LMR_ACTION);
    f.push_back(r.token);
    // Times travel modulo 2^48 ps, about 281 seconds, so a reader has to take differences under
    // the same mask, as ntb_round_trip_ps does.
    put48(f, r.tod_ps & MASK48);
    put48(f, r.toa_ps & MASK48);
    f.push_back(r.err[0]);
    f.push_back(r.err[1]);
    return f;
}

namespace {

/* The LMR body after the category and action bytes, under either of the
 * two action frames that carry it. */
bool lmr_body_parse(const std::vector<uint8_t> &b, uint8_t category, uint8_t action, lmr *out)
{
    // The mask ignores the two protocol version bits but still tells Action from Action No Ack
    // (0xE0). The size test covers the last byte read, HDR + 16, and longer frames are accepted.
    if (b.size() < HDR + LMR_BODY_BYTES || (b[0] & 0xFCu) != 0xD0u || b[HDR] != category || b[HDR + 1] != action)
        return false;
    memcpy(out->ra, b.data() + 4, 6);
    memcpy(out->ta, b.data() + 10, 6);
    out->token = b[HDR + 2];
    out->tod_ps = get48(b.data() + HDR + 3);
    out->toa_ps = get48(b.data() + HDR + 9);
    out->err[0] = b[HDR + 15];
    out->err[1] = b[HDR + 16];
    return true;
}

}  // namespace

bool lmr_parse(const std::vector<uint8_t> &b, lmr *out) { return lmr_body_parse(b, LMR_CATEGORY, LMR_ACTION, out); }

bool ntb_answer_parse(const std::vector<uint8_t> &b, uint32_t *min_100us)
{
    constexpr uint8_t k_cat_public = 4, k_act_ftm = 33, k_eid_ext = 255, k_ext_ranging = 101;
    // 44 bytes: the elements start right after the two 2-byte error fields.
    constexpr size_t k_fixed = HDR + 3 + 1 + 6 + 6 + 2 + 2; /* category .. max errors */
    constexpr size_t k_params = 7;                          /* the element's fixed bytes after its id */
    if (b.size() < k_fixed || (b[0] & 0xFCu) != 0xD0u || b[HDR] != k_cat_public || b[HDR + 1] != k_act_ftm ||
        b[HDR + 2] == 0)
        return false;
    // Walks the elements by id and length. One that claims more bytes than the frame has left
    // fails the whole frame, and *min_100us is written only on success.
    for (size_t off = k_fixed; off + 2 <= b.size();) {
        const size_t n = b[off + 1];
        if (off + 2 + n > b.size())
            return false;
        if (b[off] == k_eid_ext && n >= 1 + k_params && b[off + 2] == k_ext_ranging) {
            // The first Ranging Parameters element decides: with another status, or without a
            // usable NTB subelement, no later element is tried.
            if ((b[off + 3] & 3u) != 1u)
                return false;
            // Subelements start after the extension id and the 7 fixed bytes, and are bounded by
            // the element's own end, not the frame's.
            for (size_t sub = off + 3 + k_params; sub + 2 <= off + 2 + n;) {
                const size_t m = b[sub + 1];
                if (sub + 2 + m > off + 2 + n)
                    return false;
                if (b[sub] == 0 && m >= 3) {
                    // 24 bits, low byte first, of which bit 0 is not part of the time: the bytes
                    // 0x15 0 0 are 21, which gives 10 units, or 1 ms.
                    const uint32_t v = (uint32_t)b[sub + 2] | (uint32_t)b[sub + 3] << 8 | (uint32_t)b[sub + 4] << 16;
                    *min_100us = v >> 1;
                    return true;
                }
                sub += 2 + m;
            }
            return false;
        }
        off += 2 + n;
    }
    return false;
}

bool public_lmr_parse(const std::vector<uint8_t> &b, lmr *out)
{
    constexpr uint8_t k_cat_public = 4;
    return lmr_body_parse(b, k_cat_public, PUBLIC_LMR_ACTION, out);
}

// The span is in the station's time and the turnaround is a difference within the report's clock,
// so the two clocks need no common origin.
uint64_t ntb_round_trip_ps(uint32_t ndpa_airtime_us, uint32_t sifs_us, uint32_t distance_cm, const lmr &report)
{
    /* t4 - t1: the flight there, the announcement's air time and the SIFS
     * at the image, the flight back. */
    const uint64_t span = 2 * flight_ps(distance_cm) + (uint64_t)(ndpa_airtime_us + sifs_us) * 1'000'000u;
    // The mask keeps the difference right when the clock wraps between the two times: an arrival
    // 6,000,000 ps before the wrap and a departure at 10,000,000 give 16,000,000.
    const uint64_t turn = (report.tod_ps - report.toa_ps) & MASK48;
    return span >= turn ? span - turn : 0u;
}

// Adding half the divisor rounds to the nearest ps: 100 cm is 3335.64 ps and gives 3336.
uint64_t flight_ps(uint32_t distance_cm)
{
    /* cm / (m/s) = 1e-2 s per (m/s); in ps: distance_cm * 1e10 / c */
    return ((uint64_t)distance_cm * 10'000'000'000ull + C_M_PER_S / 2) / C_M_PER_S;
}

// The inverse of twice flight_ps: one exchange of 66,712 ps is 999.99 cm and gives 1000.
uint32_t range_cm(uint64_t sum_ps, uint32_t count)
{
    if (count == 0)
        return 0;
    /* cm = ps * c[m/s] / 1e10 / 2, of the mean */
    const double cm = (double)sum_ps / (double)count * (double)C_M_PER_S / 2e10;
    // Clamped first, because converting a double beyond the range of uint32_t is undefined.
    return cm >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)(cm + 0.5);
}

// The turnaround is exactly SIFS_PS and both error bytes stay 0. The times are not cut to 48 bits
// here; lmr_frame does that when it writes them.
lmr answer(const ranging_ndpa &n, const uint8_t sta[6], uint32_t distance_cm, uint64_t t1_ps)
{
    lmr r;
    memcpy(r.ra, n.ta, 6);
    memcpy(r.ta, sta, 6);
    r.token = n.token;
    r.toa_ps = t1_ps + flight_ps(distance_cm);
    r.tod_ps = r.toa_ps + SIFS_PS;
    return r;
}

answer_status ndp_answer_status(uint32_t tod_clk, uint32_t ltfs, uint32_t clk_per_us)
{
    answer_status a;
    a.txs = ANSWER_RANGING_NDP;
    a.ppdu0 = 0;
    a.ranging = 1;
    a.start_clk = tod_clk;
    // Two training fields last 52 µs, so 80 ticks per µs put the end 4160 ticks after the start.
    // The sum wraps at 32 bits, so the end can be numerically below the start while their unsigned
    // difference still holds.
    a.end_clk = tod_clk + ndp_airtime_us(ltfs) * clk_per_us;
    a.loc[0] = LOC_VALID | LOC_PRESENT;
    return a;
}

}  // namespace hw_air_range
