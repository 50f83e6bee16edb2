/*
 * Fine timing measurement frames as a peer sends them (802.11 action
 * frame, public category, the 20-byte body with the dialog and follow-up
 * tokens, time of departure and arrival in picoseconds and their errors,
 * then elements and, for the WAL's receive, the FCS), the elements the receive side looks at, and a peer at a
 * distance: the four timestamps of a two-sided exchange in the MAC's
 * clock (3 ticks per 3125 ps) and the peer's own time base.  And the
 * 802.11az frames: a ranging NDP Announcement an initiator sends, and the
 * fields of a responder's Location Measurement Report.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rtt_frames {

using bytes = std::vector<uint8_t>;

struct tm_frame {
    const uint8_t *to, *from;
    uint8_t dialog = 0, follow = 0;
    uint64_t tod = 0, toa = 0;
    uint16_t tod_err = 0, toa_err = 0;
    bytes elements;
    /* The four FCS bytes the MAC's receive status counts in the WAL's
     * frame length; the WLAN layer's receive path gives lengths without. */
    bool fcs = true;
};

inline void put48(bytes &b, uint64_t v)
{
    for (int i = 0; i < 6; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

inline bytes build(const tm_frame &f)
{
    bytes b = {0xD0, 0x00, 0x00, 0x00};
    b.insert(b.end(), f.to, f.to + 6);
    b.insert(b.end(), f.from, f.from + 6);
    b.insert(b.end(), f.from, f.from + 6);
    b.push_back(0x10), b.push_back(0x00);
    b.push_back(4);  /* public action */
    b.push_back(33); /* fine timing measurement */
    b.push_back(f.dialog);
    b.push_back(f.follow);
    put48(b, f.tod);
    put48(b, f.toa);
    b.push_back((uint8_t)f.tod_err), b.push_back((uint8_t)(f.tod_err >> 8));
    b.push_back((uint8_t)f.toa_err), b.push_back((uint8_t)(f.toa_err >> 8));
    b.insert(b.end(), f.elements.begin(), f.elements.end());
    if (f.fcs)
        b.insert(b.end(), 4, 0);
    return b;
}

/* An FTM request from `from` to `to` (public action 32) with its trigger
 * and elements, sequence number seq, the retry bit when asked. */
inline bytes ftmr(const uint8_t *to, const uint8_t *from, uint8_t trigger, const bytes &elements, uint16_t seq = 1,
                  bool retry = false)
{
    bytes b = {0xD0, (uint8_t)(retry ? 0x08 : 0x00), 0x00, 0x00};
    b.insert(b.end(), to, to + 6);
    b.insert(b.end(), from, from + 6);
    b.insert(b.end(), to, to + 6);
    b.push_back((uint8_t)(seq << 4)), b.push_back((uint8_t)(seq >> 4));
    b.push_back(4);
    b.push_back(32);
    b.push_back(trigger);
    b.insert(b.end(), elements.begin(), elements.end());
    return b;
}

/* An action frame from `from` to `to` (BSSID `to`): category, action, the
 * rest of the body; fc1 0x40 marks it protected, and then iv bytes of
 * security header (the packet number pn in CCMP's layout) come first. */
inline bytes action(const uint8_t *to, const uint8_t *from, uint8_t category, uint8_t act, const bytes &rest,
                    uint8_t fc1 = 0, uint32_t iv = 0, uint64_t pn = 0)
{
    bytes b = {0xD0, fc1, 0x00, 0x00};
    b.insert(b.end(), to, to + 6);
    b.insert(b.end(), from, from + 6);
    b.insert(b.end(), to, to + 6);
    b.push_back(0x10), b.push_back(0x00);
    if (iv >= 8) {
        const bytes ccmp = {(uint8_t)pn,
                            (uint8_t)(pn >> 8),
                            0,
                            0x20,
                            (uint8_t)(pn >> 16),
                            (uint8_t)(pn >> 24),
                            (uint8_t)(pn >> 32),
                            (uint8_t)(pn >> 40)};
        b.insert(b.end(), ccmp.begin(), ccmp.end());
        b.insert(b.end(), iv - 8, 0);
    } else {
        b.insert(b.end(), iv, 0);
    }
    b.push_back(category);
    b.push_back(act);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

inline bytes element(uint8_t id, const bytes &body)
{
    bytes e = {id, (uint8_t)body.size()};
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

inline bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

/* Fine Timing Measurement Parameters: status 3 with retry-after r, the
 * number-of-bursts exponent e, FTMs per burst n. */
inline bytes ftm_params(uint8_t r, uint8_t e, uint8_t n)
{
    return element(206, {(uint8_t)(3u | r << 2), e, 0, 0, 0, (uint8_t)(n << 3), 0, 0, 0});
}

/* An 802.11az Ranging Parameters element: its seven parameter bytes,
 * then the subelements. */
inline bytes ranging_params(const bytes &subs, const bytes &params = bytes(7, 0))
{
    bytes e = {255, (uint8_t)(1u + params.size() + subs.size()), 101};
    e.insert(e.end(), params.begin(), params.end());
    e.insert(e.end(), subs.begin(), subs.end());
    return e;
}

/* A TB subelement around an availability-window element. */
inline bytes tb_sub(const bytes &window, uint16_t aid = 0x0105)
{
    bytes s = {1, (uint8_t)(4u + window.size()), (uint8_t)aid, (uint8_t)(aid >> 8), 0, 0};
    s.insert(s.end(), window.begin(), window.end());
    return s;
}

/* An NTB subelement: minimum (100 us) and maximum (10 ms) times between
 * measurements. */
inline bytes ntb_sub(uint32_t min_100us, uint32_t max_10ms)
{
    const uint64_t v = (uint64_t)(min_100us & 0x7FFFFFu) << 1 | (uint64_t)(max_10ms & 0xFFFFFu) << 24;
    bytes s = {0, 6};
    for (int i = 0; i < 6; i++)
        s.push_back((uint8_t)(v >> (8 * i)));
    return s;
}

/* A responder's availability-window element of count windows (5 bytes
 * each in the broadcast form, else 4), each {partial TSF, 10, period}. */
inline bytes rsta_awe(uint32_t count, bool broadcast = false, uint16_t ptsf = 0x0100, uint8_t period = 1)
{
    bytes e = {255, 0, 99, (uint8_t)((count & 0x7Fu) | (broadcast ? 0x80u : 0u))};
    for (uint32_t i = 0; i < count; i++) {
        e.push_back((uint8_t)(ptsf + i)), e.push_back((uint8_t)((ptsf + i) >> 8));
        e.push_back(10), e.push_back(period);
        if (broadcast)
            e.push_back(0xA5);
    }
    e[1] = (uint8_t)(e.size() - 2);
    return e;
}

/* An initiator's availability-window element of count slots, all offered. */
inline bytes ista_awe(uint32_t count)
{
    bytes e = {255, 0, 98, (uint8_t)count, (uint8_t)((count >> 8) & 1u)};
    for (uint32_t i = 0; i < (count + 7) / 8; i++)
        e.push_back(0xFF);
    e[1] = (uint8_t)(e.size() - 2);
    return e;
}

/* The seven parameter bytes of a Ranging Parameters element: status,
 * priority byte, format-and-bandwidth with the immediate-feedback bits,
 * repetitions, the two STS/LTF bytes, BSS colour. */
inline bytes rp_params(uint8_t status, uint8_t fmt_bw, uint8_t prio_byte = 0, uint8_t colour = 0)
{
    return {status, prio_byte, fmt_bw, 0, 0, 0, colour};
}

inline bytes vendor(const uint8_t oui[3], uint8_t type, uint8_t subtype, uint8_t version)
{
    return element(221, {oui[0], oui[1], oui[2], type, subtype, version});
}

/* A peer d_ps picoseconds of flight away: exchange k's arrival and
 * acknowledgement departure in the MAC's clock, and what the peer puts in
 * the next frame. */
struct distant_peer {
    uint64_t flight_ps = 100000; /* one way */
    uint64_t peer_offset_ps = 5000000000ull;
    static constexpr uint32_t k_ticks_per_frame = 3000; /* 3125000 ps */
    static constexpr uint32_t k_turnaround_ticks = 30;  /* 31250 ps */
    uint32_t arrival_clk(uint32_t k) const { return k_ticks_per_frame * (k + 1); }
    uint32_t ack_clk(uint32_t k) const { return arrival_clk(k) + k_turnaround_ticks; }
    static uint64_t ps(uint32_t clk) { return (uint64_t)clk * 3125u / 3u; }
    uint64_t t1(uint32_t k) const { return ps(arrival_clk(k)) - flight_ps + peer_offset_ps; }
    uint64_t t4(uint32_t k) const { return ps(ack_clk(k)) + flight_ps + peer_offset_ps; }
};

/* A ranging NDP Announcement from ta to ra: control subtype 5, the
 * sounding dialog token's ranging variant (bits 0-1 = 1) with token in
 * bits 2-7, one STA Info field naming no AID. */
inline bytes ranging_ndpa(const uint8_t *ra, const uint8_t *ta, uint8_t token)
{
    bytes f = {0x54, 0, 0, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    f.push_back((uint8_t)(token << 2 | 1u));
    f.insert(f.end(), {0, 0, 0, 0});
    return f;
}

/* A Location Measurement Report's fields (Action category 34, action 3):
 * its token, time of departure and time of arrival (48 bits, ps). */
struct lmr_fields {
    uint8_t ra[6] = {}, ta[6] = {};
    uint8_t token = 0;
    uint64_t tod_ps = 0, toa_ps = 0;
};
inline bool lmr_read(const bytes &f, lmr_fields *out)
{
    constexpr size_t hdr = 24;
    if (f.size() < hdr + 17 || (f[0] & 0xFCu) != 0xD0u || f[hdr] != 34 || f[hdr + 1] != 3)
        return false;
    auto get48 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 5; i >= 0; i--)
            v = v << 8 | f[at + (size_t)i];
        return v;
    };
    std::copy(f.begin() + 4, f.begin() + 10, out->ra);
    std::copy(f.begin() + 10, f.begin() + 16, out->ta);
    out->token = f[hdr + 2];
    out->tod_ps = get48(hdr + 3);
    out->toa_ps = get48(hdr + 9);
    return true;
}

}  // namespace rtt_frames
