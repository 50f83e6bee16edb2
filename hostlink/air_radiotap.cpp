// The PHY word of the air's transmit report and the radiotap header of a
// captured frame (see air_radiotap.h).
#include "hostlink/air_radiotap.h"

#include <cstddef>

namespace hostlink {

namespace {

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
void align(std::vector<uint8_t> &b, size_t n)
{
    while (b.size() % n != 0)
        b.push_back(0);
}

/* Radiotap present bits. */
constexpr uint32_t RT_TSFT = 1u << 0, RT_FLAGS = 1u << 1, RT_RATE = 1u << 2, RT_CHANNEL = 1u << 3, RT_MCS = 1u << 19,
                   RT_AMPDU = 1u << 20, RT_VHT = 1u << 21, RT_HE = 1u << 23, RT_HE_MU = 1u << 24, RT_TLV = 1u << 28,
                   RT_EXT = 1u << 31, RT_SIGNAL = 1u << 5, RT_NOISE = 1u << 6, RT_TX_POWER = 1u << 10,
                   RT_ANTENNA = 1u << 11, RT_NS_RADIOTAP = 1u << 29;
/* The Flags field's bit of a frame that failed its FCS check. */
constexpr uint8_t RT_FLAG_BAD_FCS = 0x40;
/* TLV types of the EHT fields. */
constexpr uint16_t TLV_USIG = 33, TLV_EHT = 34;
/* The punctured-channel indication in the U-SIG value word (U-SIG-2
 * B3-B7). */
constexpr uint32_t USIG_PUNCT_SHIFT = 9, USIG_PUNCT_BITS = 0x1Fu << USIG_PUNCT_SHIFT;

/* The non-OFDMA punctured-channel indications of 802.11be, as the
 * punctured 20 MHz subchannels (bit 0 the lowest) of each index from 1. */
constexpr uint16_t k_punct80[4] = {0x1, 0x2, 0x4, 0x8};
constexpr uint16_t k_punct160[12] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x03, 0x0C, 0x30, 0xC0};
constexpr uint16_t k_punct320[24] = {
    0x0003, 0x000C, 0x0030, 0x00C0, 0x0300, 0x0C00, 0x3000, 0xC000, /* one 40 MHz */
    0x000F, 0x00F0, 0x0F00, 0xF000,                                 /* one 80 MHz */
    0x003F, 0x00CF,                 /* the lowest 80 MHz and a 40 MHz of the lower 160 MHz */
    0x030F, 0x0C0F, 0x300F, 0xC00F, /* the lowest 80 MHz and a 40 MHz of the upper 160 MHz */
    0xF003, 0xF00C, 0xF030, 0xF0C0, /* the highest 80 MHz and a 40 MHz of the lower 160 MHz */
    0xF300, 0xFC00,                 /* the highest 80 MHz and a 40 MHz of the upper 160 MHz */
};

/* Appends TLV type t of the data words. */
void put_tlv(std::vector<uint8_t> &b, uint16_t t, const uint32_t *w, size_t n)
{
    align(b, 4);
    put16(b, t);
    put16(b, (uint32_t)(4 * n));
    for (size_t i = 0; i < n; i++)
        put32(b, w[i]);
}

/* The U-SIG and EHT TLVs of an EHT multi-user frame (air_radiotap.h). */
void put_eht_mu(std::vector<uint8_t> &b, const air_phy &p)
{
    const uint32_t bw = p.bw <= 4 ? p.bw : 0u;
    /* U-SIG: common (PHY version, bandwidth and UL/DL known; EHT,
     * downlink), value (DL OFDMA, the validate bits, the EHT-SIG MCS),
     * mask (U-SIG-1 B25 and U-SIG-2 B0-B10). */
    uint32_t usig[3];
    usig[0] = 0x1u | 0x2u | 0x4u | bw << 15;
    usig[1] = 0x20u | 0x100u | 0x4000u | (uint32_t)(p.sig_mcs & 3u) << 15;
    usig[2] = 0x20u | 0xC0u | 0x100u | 0x3E00u | 0x4000u | 0x18000u;
    put_tlv(b, TLV_USIG, usig, 3);
    /* EHT: known (GI, RU/MRU size and index), data 0-8, one user field. */
    static const uint8_t k_gi[4] = {0, 0, 1, 2};
    uint32_t e[11] = {};
    e[0] = 0x4u | 0x400000u | 0x800000u;
    e[1] = (uint32_t)k_gi[p.gi & 3u] << 7;
    e[2] = (p.ru_size & 0x1Fu) | (uint32_t)p.ru_offset << 5;
    /* Each channel's slot: the word of e (data n is e[n + 1]), the shift
     * of its 9 bits and of its known bit. */
    static const uint8_t k_slot[8][3] = {
        {2, 13, 22}, {3, 0, 9}, {3, 10, 19}, {3, 20, 29}, {4, 0, 9}, {4, 10, 19}, {4, 20, 29}, {5, 0, 9}};
    for (uint32_t ch = 0; ch < p.n_sub && ch < 8; ch++) {
        const uint32_t v = p.sub[ch] | ((p.sub_hi >> ch) & 1u) << 8;
        e[k_slot[ch][0]] |= v << k_slot[ch][1] | 1u << k_slot[ch][2];
    }
    /* user: MCS known, NSS known, data for this user; MCS, NSS */
    e[10] = 0x2u | 0x10u | 0x80u | (uint32_t)(p.mcs & 0xFu) << 21 | (uint32_t)(p.nss & 0xFu) << 25;
    put_tlv(b, TLV_EHT, e, 11);
}

/* Data rate of one stream at 20 MHz with the 0.8 µs guard interval, in
 * 100 kbit/s, of MCS 0-13 (HT's MCS 0-7 of each stream count, VHT's and
 * HE's data MCS). */
constexpr uint32_t k_rate_100k[14] = {65, 130, 195, 260, 390, 520, 585, 650, 780, 867, 975, 1083, 1170, 1300};
/* The bandwidth's data subcarriers over 20 MHz's, in 1/1000. */
constexpr uint32_t k_bw_milli[5] = {1000, 2077, 4500, 9000, 18000};

}  // namespace

uint16_t air_usig_punct_occupied(uint32_t bw, uint32_t index)
{
    const uint16_t *tbl;
    uint32_t n, all;
    switch (bw) {
    case 2: tbl = k_punct80, n = 4, all = 0xFu; break;
    case 3: tbl = k_punct160, n = 12, all = 0xFFu; break;
    case 4: tbl = k_punct320, n = 24, all = 0xFFFFu; break;
    default: return 0;
    }
    if (index == 0)
        return (uint16_t)all;
    return index <= n ? (uint16_t)(all & ~(uint32_t)tbl[index - 1]) : 0u;
}

uint32_t air_preamble_us(uint32_t mhz, const air_phy *phy)
{
    if (phy == nullptr || phy->preamble <= 1) {
        const bool cck = phy != nullptr ? phy->preamble == 1 : mhz < 3000;
        return cck ? 192u : 20u;
    }
    return phy->preamble == 2 ? 36u : phy->preamble == 3 ? 40u : 48u;
}

uint32_t air_airtime_us(size_t len, uint32_t mhz, const air_phy *phy)
{
    const uint64_t bits = 8u * ((uint64_t)len + 4u); /* the FCS goes on the air */
    if (phy == nullptr || phy->preamble <= 1) {
        const uint32_t r500 = phy != nullptr ? air_phy_rate_500k(*phy) : (mhz < 3000 ? 2u : 12u);
        const bool cck = phy != nullptr ? phy->preamble == 1 : mhz < 3000;
        if (r500 == 0)
            return 0;
        if (cck)
            return (uint32_t)(air_preamble_us(mhz, phy) + (bits * 2u + r500 - 1u) / r500);
        /* OFDM: 20 µs of preamble and SIGNAL, then 4 µs symbols of the
         * SERVICE bits, the PSDU and the tail. */
        const uint64_t per_symbol = 2u * r500; /* bits in 4 µs */
        return (uint32_t)(air_preamble_us(mhz, phy) + 4u * ((16u + bits + 6u + per_symbol - 1u) / per_symbol));
    }
    const uint32_t mcs = phy->mcs < 14 ? phy->mcs : 13u;
    const uint32_t nss = phy->nss != 0 ? phy->nss : 1u;
    const uint32_t bw = phy->bw < 5 ? phy->bw : 0u;
    /* kbit/s, then bits per 4 µs symbol. */
    const uint64_t kbps = (uint64_t)k_rate_100k[mcs] * 100u * nss * k_bw_milli[bw] / 1000u;
    const uint64_t per_symbol = kbps * 4u / 1000u != 0 ? kbps * 4u / 1000u : 1u;
    return (uint32_t)(air_preamble_us(mhz, phy) + 4u * ((16u + bits + 6u + per_symbol - 1u) / per_symbol));
}

uint32_t air_phy_word(const air_phy &p)
{
    const uint32_t nss = p.nss >= 1 ? p.nss - 1u : 0u;
    return AIR_PHY_SCHED | air_phy_rate_500k(p) | (p.preamble & 7u) << 8 | (p.mcs & 0x1Fu) << 11 | (nss & 7u) << 16 |
           (p.bw & 7u) << 19 | (p.gi & 3u) << 22 | (p.ampdu ? 1u << 24 : 0u) | (p.ampdu_last ? 1u << 25 : 0u) |
           (p.mu ? AIR_PHY_MU : 0u) | (p.beamformed ? AIR_PHY_TXBF : 0u) | (p.tx_chains != 0 ? AIR_PHY_CHAINS : 0u);
}

void air_phy_mu_pack(const air_phy &p, uint8_t out[AIR_PHY_MU_BYTES])
{
    out[0] = p.ru_size;
    out[1] = p.ru_offset;
    out[2] = p.n_sub <= 8 ? p.n_sub : 8u;
    out[3] = p.centre26;
    out[4] = p.sig_mcs;
    out[5] = p.sub_hi;
    out[6] = p.eht_sig ? 1u : 0u;
    out[7] = 0;
    for (size_t i = 0; i < 8; i++)
        out[8 + i] = p.sub[i];
}

void air_phy_mu_unpack(const uint8_t in[AIR_PHY_MU_BYTES], air_phy *p)
{
    p->mu = true;
    p->ru_size = in[0];
    p->ru_offset = in[1];
    p->n_sub = in[2] <= 8 ? in[2] : 8u;
    p->centre26 = in[3];
    p->sig_mcs = in[4];
    p->sub_hi = in[5];
    p->eht_sig = (in[6] & 1u) != 0;
    for (size_t i = 0; i < 8; i++)
        p->sub[i] = in[8 + i];
}

air_phy air_phy_of(uint32_t w)
{
    air_phy p;
    p.preamble = (uint8_t)((w >> 8) & 7u);
    p.mcs = (uint8_t)((w >> 11) & 0x1Fu);
    p.nss = (uint8_t)(((w >> 16) & 7u) + 1u);
    p.bw = (uint8_t)((w >> 19) & 7u);
    p.gi = (uint8_t)((w >> 22) & 3u);
    p.ampdu = (w >> 24) & 1u;
    p.ampdu_last = (w >> 25) & 1u;
    p.beamformed = (w & AIR_PHY_TXBF) != 0;
    return p;
}

uint8_t air_phy_rate_500k(const air_phy &p)
{
    /* OFDM in code order 48, 24, 12, 6, 54, 36, 18, 9 Mbit/s; CCK 11, 5.5,
     * 2, 1 Mbit/s (bit 2: the short-preamble variant). */
    static const uint8_t k_ofdm[8] = {96, 48, 24, 12, 108, 72, 36, 18};
    static const uint8_t k_cck[4] = {22, 11, 4, 2};
    if (p.preamble == 0)
        return p.mcs < 8 ? k_ofdm[p.mcs] : 0u;
    if (p.preamble == 1)
        return k_cck[p.mcs & 3u];
    return 0;
}

std::vector<uint8_t> air_radiotap(uint64_t tsf, uint32_t mhz, const air_phy *phy, uint32_t ampdu_ref)
{
    return air_radiotap(tsf, mhz, phy, ampdu_ref, nullptr);
}

air_phy air_phy_of_rx(const air_rx_phy &r)
{
    air_phy p;
    p.preamble = r.preamble;
    p.mcs = r.preamble == 1 ? (uint8_t)(3u - (r.mcs & 3u)) : r.mcs;
    p.nss = r.nss != 0 ? r.nss : 1u;
    if (r.preamble == 2) {
        p.mcs = (uint8_t)(r.mcs % 8u);
        p.nss = (uint8_t)(r.mcs / 8u + 1u);
    }
    p.bw = r.bw;
    p.gi = r.gi;
    p.ampdu = r.ampdu;
    return p;
}

std::vector<uint8_t> air_radiotap(uint64_t tsf, uint32_t mhz, const air_phy *phy, uint32_t ampdu_ref,
                                  const air_rx_report *rx)
{
    /* A frame of the hand-off port goes at the band's lowest rate: 1 Mbit/s
     * CCK below 3 GHz, 6 Mbit/s OFDM above. */
    const bool port_cck = phy == nullptr && mhz < 3000;
    const uint32_t pre = phy != nullptr ? phy->preamble : (port_cck ? 1u : 0u);
    const bool legacy = pre <= 1;
    const uint8_t rate = phy != nullptr ? air_phy_rate_500k(*phy) : (port_cck ? 2u : 12u);
    uint32_t present = RT_TSFT | RT_FLAGS | RT_CHANNEL | (legacy ? RT_RATE : 0u);
    if (phy != nullptr) {
        if (pre == 2)
            present |= RT_MCS;
        if (pre == 3)
            present |= RT_VHT;
        if (pre == 4)
            present |= RT_HE | (phy->mu ? RT_HE_MU : 0u);
        if (pre == 5 && phy->mu)
            present |= RT_TLV;
        if (phy->ampdu)
            present |= RT_AMPDU;
        if (phy->tx_power_known)
            present |= RT_TX_POWER;
    }
    /* A received frame: its signals, and a namespace per chain with its
     * signal; a transmitted one whose chains are known: a namespace per
     * chain it went out on, with the antenna only. */
    uint8_t chains[8];
    size_t n_chains = 0;
    if (rx != nullptr) {
        present |= RT_SIGNAL | RT_NOISE;
        for (uint8_t c = 0; c < 4 && (present & RT_TLV) == 0; c++)
            if (rx->chain[c] != -128)
                chains[n_chains++] = c;
    } else if (phy != nullptr && (present & RT_TLV) == 0) {
        for (uint8_t c = 0; c < 8; c++)
            if (phy->tx_chains & (1u << c))
                chains[n_chains++] = c;
    }
    if (n_chains != 0)
        present |= RT_NS_RADIOTAP | RT_EXT;
    const uint32_t chain_signal = rx != nullptr ? RT_SIGNAL : 0u;
    std::vector<uint8_t> b = {0, 0, 0, 0};
    put32(b, present);
    for (size_t i = 0; i < n_chains; i++)
        put32(b, chain_signal | RT_ANTENNA | (i + 1 < n_chains ? RT_NS_RADIOTAP | RT_EXT : 0u));
    align(b, 8);
    put32(b, (uint32_t)tsf);
    put32(b, (uint32_t)(tsf >> 32));
    b.push_back(rx != nullptr && rx->bad_fcs ? RT_FLAG_BAD_FCS : 0u); /* flags: no FCS carried */
    b.push_back(legacy ? rate : 0u);
    put16(b, mhz);
    /* Channel flags: CCK or OFDM, and 2 GHz or 5 GHz spectrum. */
    put16(b, (pre == 1 ? 0x0020u : 0x0040u) | (mhz < 3000 ? 0x0080u : 0x0100u));
    if (rx != nullptr) {
        b.push_back((uint8_t)rx->signal);
        b.push_back((uint8_t)rx->noise);
    }
    if (present & RT_TX_POWER)
        b.push_back((uint8_t)phy->tx_power_dbm);
    if (present & RT_MCS) {
        /* Known: bandwidth, MCS index, guard interval. */
        b.push_back(0x07);
        b.push_back((uint8_t)((phy->bw == 1 ? 1u : 0u) | (phy->gi == 1 ? 0x04u : 0u)));
        b.push_back((uint8_t)(phy->mcs + 8u * (phy->nss - 1u)));
    }
    if (present & RT_AMPDU) {
        align(b, 4);
        put32(b, ampdu_ref);
        put16(b, 0x0004u | (phy->ampdu_last ? 0x0008u : 0u)); /* last subframe known, this one last */
        b.push_back(0);
        b.push_back(0);
    }
    if (present & RT_VHT) {
        static const uint8_t k_bw[5] = {0, 1, 4, 11, 11};
        align(b, 2);
        put16(b, 0x0044u); /* known: guard interval, bandwidth */
        b.push_back(phy->gi == 1 ? 0x04u : 0u);
        b.push_back(k_bw[phy->bw < 5 ? phy->bw : 0]);
        b.push_back((uint8_t)(phy->mcs << 4 | (phy->nss & 0xFu)));
        b.push_back(0);
        b.push_back(0);
        b.push_back(0);
        b.push_back(0); /* coding */
        b.push_back(0); /* group id */
        put16(b, 0);    /* partial AID */
    }
    if (present & RT_HE) {
        /* HE SU, or MU with the user's RU; known: data MCS, bandwidth or
         * RU, guard interval, beamformed (and for MU the direction,
         * downlink, and the RU offset). */
        static const uint8_t k_gi[4] = {0, 0, 1, 2};
        const bool mu = phy->mu;
        const uint32_t bw = phy->bw < 4 ? phy->bw : 3u;
        align(b, 2);
        put16(b, 0x0020u | 0x4000u | (mu ? 0x0002u | 0x0010u : 0u));
        put16(b, 0x0002u | 0x0010u | (mu ? 0x4000u | (uint32_t)(phy->ru_offset & 0x3Fu) << 8 : 0u));
        put16(b, (uint32_t)(phy->mcs & 0xFu) << 8);
        put16(b, 0);
        put16(b,
              (mu ? 4u + (phy->ru_size <= 6 ? phy->ru_size : 6u) : bw) | (uint32_t)k_gi[phy->gi & 3u] << 4 |
                  (phy->beamformed ? 0x4000u : 0u));
        put16(b, phy->nss & 0xFu);
    }
    if (present & RT_HE_MU) {
        /* Flags 1: SIG-B MCS known, channel 1's RUs known, channel 2's
         * from 40 MHz, the centre 26-tone bits from 80 MHz; flags 2: the
         * bandwidth (known). */
        const uint32_t bw = phy->bw < 4 ? phy->bw : 3u;
        uint32_t f1 = (phy->sig_mcs & 0xFu) | 0x0010u | 0x0100u;
        uint32_t f2 = bw | 0x0004u;
        if (bw >= 1)
            f1 |= 0x0200u;
        if (bw >= 2) {
            f1 |= 0x1000u | 0x0080u | ((phy->centre26 & 1u) ? 0x2000u : 0u);
            f2 |= (phy->centre26 & 2u) ? 0x0800u : 0u;
        }
        align(b, 2);
        put16(b, f1);
        put16(b, f2);
        for (uint32_t cc = 0; cc < 2; cc++)
            for (uint32_t k = 0; k < 4; k++) {
                const uint32_t ch = 2 * k + cc;
                b.push_back(ch < phy->n_sub && ch < 8 ? phy->sub[ch] : 0u);
            }
    }
    if (present & RT_TLV)
        put_eht_mu(b, *phy);
    for (size_t i = 0; i < n_chains; i++) {
        if (rx != nullptr)
            b.push_back((uint8_t)rx->chain[chains[i]]);
        b.push_back(chains[i]);
    }
    b[2] = (uint8_t)b.size();
    b[3] = (uint8_t)(b.size() >> 8);
    return b;
}

void air_rx_phy_pack(const air_rx_phy &phy, uint8_t out[AIR_RX_PHY_BYTES])
{
    out[0] = phy.preamble;
    out[1] = phy.mcs;
    out[2] = phy.nss;
    out[3] = phy.bw;
    out[4] = phy.gi;
    out[5] = phy.he_format;
    out[6] = phy.he_ltf;
    out[7] = phy.group_id;
    out[8] =
        (uint8_t)((phy.short_preamble ? 1u : 0u) | (phy.stbc ? 2u : 0u) | (phy.ldpc ? 4u : 0u) | (phy.dcm ? 8u : 0u) |
                  (phy.beamformed ? 0x10u : 0u) | (phy.ampdu ? 0x20u : 0u) | (phy.bad_fcs ? 0x40u : 0u));
    out[9] = phy.punct_known ? (uint8_t)(0x80u | (phy.punct & 0x1Fu)) : 0u;
    out[10] = out[11] = 0;
}

air_rx_phy air_rx_phy_unpack(const uint8_t in[AIR_RX_PHY_BYTES])
{
    air_rx_phy p;
    p.preamble = in[0];
    p.mcs = in[1];
    p.nss = in[2];
    p.bw = in[3];
    p.gi = in[4];
    p.he_format = in[5];
    p.he_ltf = in[6];
    p.group_id = in[7];
    p.short_preamble = (in[8] & 1u) != 0;
    p.stbc = (in[8] & 2u) != 0;
    p.ldpc = (in[8] & 4u) != 0;
    p.dcm = (in[8] & 8u) != 0;
    p.beamformed = (in[8] & 0x10u) != 0;
    p.ampdu = (in[8] & 0x20u) != 0;
    p.bad_fcs = (in[8] & 0x40u) != 0;
    p.punct_known = (in[9] & 0x80u) != 0;
    p.punct = p.punct_known ? (uint8_t)(in[9] & 0x1Fu) : 0u;
    return p;
}

namespace {

/* Alignment and size of the radiotap fields of present bits 0-27. */
struct rt_field {
    uint8_t align, size;
};
constexpr rt_field k_fields[28] = {{8, 8}, {1, 1},  {1, 1},  {2, 4},  {1, 2},  {1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2},
                                   {1, 1}, {1, 1},  {1, 1},  {1, 1},  {2, 2},  {2, 2}, {1, 1}, {1, 1}, {4, 8}, {1, 3},
                                   {4, 8}, {2, 12}, {8, 12}, {2, 12}, {2, 12}, {2, 6}, {1, 1}, {2, 4}};

uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t *p) { return (uint32_t)get16(p) | (uint32_t)get16(p + 2) << 16; }

/* A legacy rate in 500 kbit/s: the PHY's preamble and code, false for
 * another rate. */
bool legacy_code(uint8_t rate, air_rx_phy *phy)
{
    static const uint8_t k_ofdm[8] = {96, 48, 24, 12, 108, 72, 36, 18};
    static const uint8_t k_cck[4] = {2, 4, 11, 22};
    for (uint8_t i = 0; i < 4; i++)
        if (k_cck[i] == rate) {
            phy->preamble = 1;
            phy->mcs = i;
            return true;
        }
    for (uint8_t i = 0; i < 8; i++)
        if (k_ofdm[i] == rate) {
            phy->preamble = 0;
            phy->mcs = i;
            return true;
        }
    return false;
}

}  // namespace

bool air_radiotap_parse(const uint8_t *p, size_t n, air_rx_phy *phy, uint32_t *mhz, size_t *hdr_len)
{
    if (p == nullptr || n < 8 || p[0] != 0)
        return false;
    const size_t len = get16(p + 2);
    if (len < 8 || len > n)
        return false;
    const uint32_t present = (uint32_t)get16(p + 4) | (uint32_t)get16(p + 6) << 16;
    size_t at = 8;
    for (uint32_t w = present; (w & RT_EXT) != 0;) {
        if (at + 4 > len)
            return false;
        w = (uint32_t)get16(p + at) | (uint32_t)get16(p + at + 2) << 16;
        at += 4;
    }
    air_rx_phy out;
    uint32_t freq = 0;
    for (uint32_t bit = 0; bit < 28; bit++) {
        if ((present & (1u << bit)) == 0)
            continue;
        const rt_field f = k_fields[bit];
        at = (at + f.align - 1u) / f.align * f.align;
        if (at + f.size > len)
            break;
        const uint8_t *v = p + at;
        at += f.size;
        switch (bit) {
        case 1:
            out.short_preamble = (v[0] & 0x02u) != 0;
            out.fcs = (v[0] & 0x10u) != 0;
            out.bad_fcs = (v[0] & RT_FLAG_BAD_FCS) != 0;
            break;
        case 2:
            if (!legacy_code(v[0], &out)) {
                out.preamble = 0;
                out.mcs = 0xFF;
            }
            break;
        case 3: freq = get16(v); break;
        case 19: /* MCS: known, flags, index */
            out.preamble = 2;
            out.mcs = v[2];
            out.nss = (uint8_t)(v[2] / 8u + 1u);
            out.bw = (v[1] & 3u) == 1u ? 1 : 0;
            out.gi = (v[1] & 0x04u) != 0 ? 1 : 0;
            out.ldpc = (v[1] & 0x10u) != 0;
            out.stbc = (v[1] & 0x60u) != 0;
            break;
        case 20: out.ampdu = true; break;
        case 21: { /* VHT: known, flags, bandwidth, mcs_nss[4], coding, group id, partial AID */
            out.preamble = 3;
            out.stbc = (v[2] & 0x01u) != 0;
            out.gi = (v[2] & 0x04u) != 0 ? 1 : 0;
            out.beamformed = (v[2] & 0x20u) != 0;
            const uint8_t b = v[3];
            out.bw = b == 0 ? 0 : b <= 3 ? 1 : b <= 10 ? 2 : 3;
            out.mcs = (uint8_t)(v[4] >> 4);
            out.nss = (uint8_t)((v[4] & 0xFu) != 0 ? v[4] & 0xFu : 1u);
            out.ldpc = (v[8] & 1u) != 0;
            out.group_id = v[9];
            break;
        }
        case 23: { /* HE: data1 to data6 */
            static const uint8_t k_gi[4] = {0, 2, 3, 0};
            const uint16_t d1 = get16(v), d3 = get16(v + 4), d5 = get16(v + 8), d6 = get16(v + 10);
            out.preamble = 4;
            out.he_format = (uint8_t)(d1 & 3u);
            out.mcs = (uint8_t)((d3 >> 8) & 0xFu);
            out.dcm = (d3 & 0x1000u) != 0;
            out.ldpc = (d3 & 0x2000u) != 0;
            out.stbc = (d3 & 0x8000u) != 0;
            out.bw = (d5 & 0xFu) <= 3u ? (uint8_t)(d5 & 0xFu) : 0;
            out.gi = k_gi[(d5 >> 4) & 3u];
            out.he_ltf = (d5 >> 6 & 3u) != 0 ? (uint8_t)((d5 >> 6 & 3u) - 1u) : 0;
            out.beamformed = (d5 & 0x4000u) != 0;
            out.nss = (uint8_t)((d6 & 0xFu) != 0 ? d6 & 0xFu : 1u);
            break;
        }
        default: break;
        }
    }
    /* The TLVs after the fixed fields of a single present word. */
    if ((present & RT_TLV) != 0 && (present & RT_EXT) == 0) {
        at = (at + 3u) / 4u * 4u;
        while (at + 4 <= len) {
            const uint32_t t = get16(p + at), l = get16(p + at + 2);
            const uint8_t *v = p + at + 4;
            if (at + 4 + l > len)
                break;
            if (t == TLV_USIG && l >= 12) {
                const uint32_t common = get32(v), value = get32(v + 4);
                out.preamble = 5;
                out.bw = (uint8_t)((common >> 15) & 7u) <= 4 ? (uint8_t)((common >> 15) & 7u) : 4u;
                out.he_format = ((value >> 6) & 3u) == 0 ? 2u : 0u;
                /* U-SIG-2 B3-B7 of a non-OFDMA PPDU (SU or MU-MIMO). */
                const uint32_t mask = get32(v + 8), type = (value >> 6) & 3u;
                if ((type == 1u || type == 2u) && (mask & USIG_PUNCT_BITS) == USIG_PUNCT_BITS) {
                    out.punct = (uint8_t)((value & USIG_PUNCT_BITS) >> USIG_PUNCT_SHIFT);
                    out.punct_known = true;
                }
            } else if (t == TLV_EHT && l >= 44) {
                static const uint8_t k_gi[4] = {0, 2, 3, 0};
                const uint32_t user = get32(v + 40);
                out.preamble = 5;
                out.gi = k_gi[(get32(v + 4) >> 7) & 3u];
                out.mcs = (uint8_t)((user >> 21) & 0xFu);
                out.nss = (uint8_t)((user >> 25) & 0xFu) != 0 ? (uint8_t)((user >> 25) & 0xFu) : 1u;
            }
            at += 4 + (l + 3u) / 4u * 4u;
        }
    }
    if (phy != nullptr)
        *phy = out;
    if (mhz != nullptr)
        *mhz = freq;
    if (hdr_len != nullptr)
        *hdr_len = len;
    return true;
}

bool air_radiotap_signals(const uint8_t *p, size_t n, air_rx_signals *out)
{
    constexpr uint32_t RT_NS_VENDOR = 1u << 30;
    if (p == nullptr || n < 8 || p[0] != 0)
        return false;
    const size_t len = get16(p + 2);
    if (len < 8 || len > n)
        return false;
    /* The present words: the first, then one after each with bit 31 (a
     * namespace per chain of up to eight). */
    uint32_t words[12];
    size_t nwords = 0, at = 4;
    for (;;) {
        if (at + 4 > len || nwords == sizeof words / sizeof words[0])
            return false;
        words[nwords++] = (uint32_t)get16(p + at) | (uint32_t)get16(p + at + 2) << 16;
        at += 4;
        if ((words[nwords - 1] & RT_EXT) == 0)
            break;
    }
    air_rx_signals sig;
    bool any = false;
    for (size_t w = 0; w < nwords && at <= len; w++) {
        const uint32_t present = words[w];
        int32_t signal = 128, antenna = -1;
        for (uint32_t bit = 0; bit < 29; bit++) {
            if ((present & (1u << bit)) == 0)
                continue;
            const rt_field f = bit < 28 ? k_fields[bit] : rt_field{0, 0};
            if (f.align != 0)
                at = (at + f.align - 1u) / f.align * f.align;
            if (f.align == 0 || at + f.size > len) {
                at = len + 1; /* nothing after an unknown or cut field */
                break;
            }
            if (bit == 5)
                signal = (int8_t)p[at];
            else if (bit == 11)
                antenna = p[at];
            at += f.size;
        }
        if ((present & RT_SIGNAL) != 0 && signal != 128) {
            if (w == 0 && (present & RT_ANTENNA) == 0) {
                sig.combined = (int8_t)signal;
                any = true;
            } else if (antenna >= 0 && antenna < 4) {
                sig.chain[antenna] = (int8_t)signal;
                any = true;
            }
        }
        /* The next word is read only as a new radiotap namespace. */
        if ((present & RT_NS_RADIOTAP) == 0 || (present & RT_NS_VENDOR) != 0)
            break;
    }
    if (any && out != nullptr)
        *out = sig;
    return any;
}

}  // namespace hostlink
