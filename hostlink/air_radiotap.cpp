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
                   RT_AMPDU = 1u << 20, RT_VHT = 1u << 21, RT_HE = 1u << 23;

}  // namespace

uint32_t air_phy_word(const air_phy &p)
{
    const uint32_t nss = p.nss >= 1 ? p.nss - 1u : 0u;
    return AIR_PHY_SCHED | air_phy_rate_500k(p) | (p.preamble & 7u) << 8 | (p.mcs & 0x1Fu) << 11 | (nss & 7u) << 16 |
           (p.bw & 7u) << 19 | (p.gi & 3u) << 22 | (p.ampdu ? 1u << 24 : 0u) | (p.ampdu_last ? 1u << 25 : 0u);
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
            present |= RT_HE;
        if (phy->ampdu)
            present |= RT_AMPDU;
    }
    std::vector<uint8_t> b = {0, 0, 0, 0};
    put32(b, present);
    put32(b, (uint32_t)tsf);
    put32(b, (uint32_t)(tsf >> 32));
    b.push_back(0); /* flags: no FCS carried */
    b.push_back(legacy ? rate : 0u);
    put16(b, mhz);
    /* Channel flags: CCK or OFDM, and 2 GHz or 5 GHz spectrum. */
    put16(b, (pre == 1 ? 0x0020u : 0x0040u) | (mhz < 3000 ? 0x0080u : 0x0100u));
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
        /* HE SU; known: data MCS, bandwidth, guard interval. */
        static const uint8_t k_gi[4] = {0, 0, 1, 2};
        align(b, 2);
        put16(b, 0x0020u | 0x4000u);
        put16(b, 0x0002u);
        put16(b, (uint32_t)(phy->mcs & 0xFu) << 8);
        put16(b, 0);
        put16(b, (phy->bw < 4 ? phy->bw : 3u) | (uint32_t)k_gi[phy->gi & 3u] << 4);
        put16(b, phy->nss & 0xFu);
    }
    b[2] = (uint8_t)b.size();
    b[3] = (uint8_t)(b.size() >> 8);
    return b;
}

}  // namespace hostlink
