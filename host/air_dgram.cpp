// The live link's datagrams (see air_dgram.h).
#include "host/air_dgram.h"

#include <cstring>

#include "hostlink/hostlink.h"

namespace host {

namespace {

uint32_t get16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }
void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

constexpr uint32_t RT_TSFT = 1u << 0, RT_FLAGS = 1u << 1, RT_RATE = 1u << 2, RT_CHANNEL = 1u << 3, RT_SIGNAL = 1u << 5,
                   RT_MCS = 1u << 19, RT_VHT = 1u << 21, RT_HE = 1u << 23, RT_EXT = 1u << 31;
constexpr uint8_t RT_F_FCS = 0x10, RT_F_BAD_FCS = 0x40;

/* The Flags byte of a header of len bytes (already checked to fit and to
 * be version 0): it follows the present words and TSFT, the one field
 * before it.  0 when the header has none or it does not fit. */
uint8_t flags_of(const uint8_t *p, size_t len)
{
    const uint32_t present = get32(p + 4);
    if ((present & RT_FLAGS) == 0)
        return 0;
    size_t at = 8;
    for (uint32_t w = present; (w & RT_EXT) != 0; at += 4) {
        if (at + 4 > len)
            return 0;
        w = get32(p + at);
    }
    if (present & RT_TSFT)
        at = (at + 7) / 8 * 8 + 8;
    return at < len ? p[at] : 0;
}

}  // namespace

const char *air_dgram_refusal_text(air_dgram_refusal r)
{
    switch (r) {
    case air_dgram_refusal::none: return "";
    case air_dgram_refusal::short_datagram: return "datagram shorter than a radiotap header";
    case air_dgram_refusal::long_datagram: return "datagram longer than 65536 bytes";
    case air_dgram_refusal::radiotap_version: return "radiotap header not version 0";
    case air_dgram_refusal::radiotap_length: return "radiotap length under 8 or past the datagram";
    case air_dgram_refusal::frame_short: return "frame shorter than 10 bytes";
    case air_dgram_refusal::frame_long: return "frame longer than 7991 bytes";
    case air_dgram_refusal::bad_fcs: return "frame marked with a failed FCS";
    }
    return "";
}

air_dgram_refusal air_dgram_parse(const uint8_t *p, size_t n, air_dgram_in *out)
{
    if (p == nullptr || n < 8)
        return air_dgram_refusal::short_datagram;
    if (n > AIR_DGRAM_MAX)
        return air_dgram_refusal::long_datagram;
    if (p[0] != 0)
        return air_dgram_refusal::radiotap_version;
    const size_t len = get16(p + 2);
    if (len < 8 || len > n)
        return air_dgram_refusal::radiotap_length;
    air_dgram_in f;
    f.radiotap_len = len;
    /* A header whose fields run past its length still gives the frame
     * behind it: the fields that fit are taken, as a receiver takes them. */
    size_t hdr = 0;
    (void)hostlink::air_radiotap_parse(p, n, &f.phy, &f.mhz, &hdr);
    const uint8_t flags = flags_of(p, len);
    if (flags & RT_F_BAD_FCS)
        return air_dgram_refusal::bad_fcs;
    size_t body = n - len;
    if ((flags & RT_F_FCS) != 0 && body >= 4)
        body -= 4;
    if (body < AIR_DGRAM_FRAME_MIN)
        return air_dgram_refusal::frame_short;
    if (body > AIR_DGRAM_FRAME_MAX)
        return air_dgram_refusal::frame_long;
    f.frame.assign(p + len, p + len + body);
    f.phy.fcs = false;
    const uint32_t present = get32(p + 4);
    f.has_phy = (present & (RT_RATE | RT_MCS | RT_VHT | RT_HE)) != 0;
    hostlink::air_rx_signals s;
    if (hostlink::air_radiotap_signals(p, len, &s)) {
        f.has_signal = true;
        bool chains = false;
        for (int i = 0; i < 4; i++) {
            f.rssi[i] = s.chain[i];
            chains = chains || s.chain[i] != -128;
        }
        if (!chains) {
            f.rssi[0] = s.combined;
            f.rssi[1] = s.combined;
        }
    }
    if (out != nullptr)
        *out = std::move(f);
    return air_dgram_refusal::none;
}

bool air_frame_ta(const std::vector<uint8_t> &frame, uint8_t out[6])
{
    if (frame.size() < 16)
        return false;
    const uint8_t type = (frame[0] >> 2) & 3u, subtype = frame[0] >> 4;
    /* Control frames with only a receiver: CTS (12) and ACK (13). */
    if (type == 1 && (subtype == 12 || subtype == 13))
        return false;
    if (type == 3 || (frame[10] & 1u) != 0)
        return false;
    memcpy(out, frame.data() + 10, 6);
    return true;
}

std::vector<uint8_t> air_dgram_send(const air_dgram_in &f, uint32_t mhz)
{
    int8_t rssi[4] = {-40, -42, -128, -128};
    if (f.has_signal)
        for (int i = 0; i < 4; i++)
            if (f.rssi[i] != -128 || i >= 2)
                rssi[i] = f.rssi[i];
    if (f.has_phy)
        return air_send_phy(mhz, rssi, f.phy, f.frame);
    std::vector<uint8_t> b = {hostlink::AIR_SEND};
    put16(b, mhz);
    for (int8_t r : rssi)
        b.push_back((uint8_t)r);
    b.insert(b.end(), f.frame.begin(), f.frame.end());
    return b;
}

std::vector<uint8_t> air_dgram_tx(const air_tx_report &r)
{
    /* Radiotap: TSFT, flags, rate, channel, and the PHY of a frame the
     * hardware scheduler sent (its report's second rate word with bit 31;
     * the first is its schedule id, the A-MPDU reference). */
    const bool sched = (r.rate_hi & hostlink::AIR_PHY_SCHED) != 0;
    hostlink::air_phy phy = hostlink::air_phy_of(r.rate_hi);
    if (r.has_mu)
        hostlink::air_phy_mu_unpack(r.mu, &phy);
    phy.tx_chains = r.tx_chains;
    std::vector<uint8_t> b = hostlink::air_radiotap(r.tsf, r.mhz, sched ? &phy : nullptr, r.rate_lo);
    b.insert(b.end(), r.frame.begin(), r.frame.end());
    return b;
}

std::vector<uint8_t> air_dgram_rx(uint32_t mhz, const int8_t rssi[4], const uint8_t *frame, size_t n)
{
    int8_t best = -128;
    for (int i = 0; i < 4; i++)
        if (rssi[i] != -128 && (best == -128 || rssi[i] > best))
            best = rssi[i];
    /* Version 0, length 16: Flags (no FCS), pad, Channel (MHz, flags: OFDM,
     * 2 or 5 GHz spectrum), dBm Antenna Signal, pad to a whole word. */
    std::vector<uint8_t> b = {0, 0, 16, 0};
    const uint32_t present = RT_FLAGS | RT_CHANNEL | RT_SIGNAL;
    put16(b, present);
    put16(b, present >> 16);
    b.push_back(0);
    b.push_back(0);
    put16(b, mhz);
    put16(b, 0x0040u | (mhz < 3000 ? 0x0080u : 0x0100u));
    b.push_back((uint8_t)best);
    b.push_back(0);
    if (frame != nullptr)
        b.insert(b.end(), frame, frame + n);
    return b;
}

}  // namespace host
