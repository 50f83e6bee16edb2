// Captures of received PPDUs for the air to play (wlanhost --rx-pcap): each
// frame behind a radiotap header whose fields say its PHY the way a
// monitor-mode capture does (Rate and Channel for legacy frames, MCS for
// HT, VHT and HE fields with their STBC, LDPC, DCM and beamforming bits;
// for EHT the U-SIG and EHT TLVs), and a small broadcast data frame to
// carry it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "tests/support/pcap_file.h"

namespace test_support {

struct rx_cap_frame {
    uint32_t mhz = 5180;
    hostlink::air_rx_phy phy;
    std::vector<uint8_t> frame;
    /* Antenna signals (dBm) of antennas 0, 1, ...: with any, the header
     * carries the strongest as its antenna signal and one radiotap
     * namespace with Antenna and antenna signal per antenna. */
    std::vector<int8_t> antennas;
    /* The radiotap Flags say the frame failed its FCS. */
    bool bad_fcs = false;
};

/* A broadcast QoS data frame from ta, sequence number seq. */
inline std::vector<uint8_t> rx_cap_data_frame(const uint8_t ta[6], uint16_t seq)
{
    std::vector<uint8_t> f = {0x88, 0x02, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), ta, ta + 6);
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.push_back(0), f.push_back(0); /* QoS control: TID 0 */
    const uint8_t llc[8] = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00};
    f.insert(f.end(), llc, llc + 8);
    f.resize(f.size() + 32, 0x5A);
    return f;
}

/* An RTS from ta to ra, and a CTS to ra (duration 100 us). */
inline std::vector<uint8_t> rx_cap_rts(const uint8_t ra[6], const uint8_t ta[6])
{
    std::vector<uint8_t> f = {0xB4, 0x00, 100, 0};
    f.insert(f.end(), ra, ra + 6);
    f.insert(f.end(), ta, ta + 6);
    return f;
}
inline std::vector<uint8_t> rx_cap_cts(const uint8_t ra[6])
{
    std::vector<uint8_t> f = {0xC4, 0x00, 100, 0};
    f.insert(f.end(), ra, ra + 6);
    return f;
}

/* A wildcard probe request of station ta (wildcard SSID, the OFDM rates),
 * sequence number seq. */
inline std::vector<uint8_t> rx_cap_probe_request(const uint8_t ta[6], uint16_t seq)
{
    std::vector<uint8_t> f = {0x40, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), ta, ta + 6);
    f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), {1, 8, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    return f;
}

/* n data frames from ta on mhz (OFDM MCS 3, one antenna at signal dBm),
 * every bad_every-th from the first with a bad FCS (none for 0). */
inline std::vector<rx_cap_frame> rx_cap_data_run(const uint8_t ta[6], uint32_t mhz, uint32_t n, uint32_t bad_every,
                                                 int8_t signal)
{
    std::vector<rx_cap_frame> v;
    for (uint32_t i = 0; i < n; i++) {
        rx_cap_frame f;
        f.mhz = mhz;
        f.phy.preamble = 0;
        f.phy.mcs = 3;
        f.frame = rx_cap_data_frame(ta, (uint16_t)i);
        f.antennas = {signal};
        f.bad_fcs = bad_every != 0 && i % bad_every == 0;
        v.push_back(f);
    }
    return v;
}

/* The radiotap header of one received PPDU. */
inline std::vector<uint8_t> rx_cap_radiotap(const rx_cap_frame &c)
{
    static const uint8_t k_ofdm[8] = {96, 48, 24, 12, 108, 72, 36, 18};
    static const uint8_t k_cck[4] = {2, 4, 11, 22};
    const hostlink::air_rx_phy &p = c.phy;
    const bool legacy = p.preamble <= 1;
    uint32_t present = 1u << 1 | 1u << 3 | (legacy ? 1u << 2 : 0u);
    if (p.preamble == 2)
        present |= 1u << 19;
    if (p.preamble == 3)
        present |= 1u << 21;
    if (p.preamble == 4)
        present |= 1u << 23;
    /* An EHT PPDU's U-SIG and EHT TLVs follow the fixed fields of a single
     * present word: its header carries the strongest antenna's signal
     * only, without the per-antenna namespaces. */
    const bool eht = p.preamble == 5;
    const bool signals = !c.antennas.empty();
    const bool chains = signals && !eht;
    if (signals)
        present |= 1u << 5;
    if (chains)
        present |= 1u << 29 | 1u << 31;
    if (eht)
        present |= 1u << 28;
    std::vector<uint8_t> b = {0, 0, 0, 0};
    auto p16 = [&](uint32_t v) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    };
    auto align = [&](size_t n) {
        while (b.size() % n != 0)
            b.push_back(0);
    };
    p16(present), p16(present >> 16);
    for (size_t i = 0; chains && i < c.antennas.size(); i++) {
        const uint32_t w = 1u << 5 | 1u << 11 | (i + 1 < c.antennas.size() ? 1u << 29 | 1u << 31 : 0u);
        p16(w), p16(w >> 16);
    }
    b.push_back((uint8_t)((p.short_preamble ? 0x02 : 0x00) | (c.bad_fcs ? 0x40 : 0x00))); /* flags, no FCS */
    if (legacy)
        b.push_back(p.preamble == 1 ? k_cck[p.mcs & 3u] : k_ofdm[p.mcs & 7u]);
    align(2);
    p16(c.mhz);
    p16((p.preamble == 1 ? 0x0020u : 0x0040u) | (c.mhz < 3000 ? 0x0080u : 0x0100u));
    if (signals) {
        int8_t best = -128;
        for (int8_t a : c.antennas)
            best = a > best ? a : best;
        b.push_back((uint8_t)best);
    }
    if (p.preamble == 2) {
        b.push_back(0x37); /* known: bandwidth, MCS, GI, FEC, STBC */
        b.push_back((uint8_t)((p.bw == 1 ? 1u : 0u) | (p.gi == 1 ? 0x04u : 0u) | (p.ldpc ? 0x10u : 0u) |
                              (p.stbc ? 0x20u : 0u)));
        b.push_back(p.mcs);
    }
    if (p.preamble == 3) {
        static const uint8_t k_bw[4] = {0, 1, 4, 11};
        align(2);
        p16(0x00E5u); /* known: STBC, GI, beamformed, bandwidth, group id */
        b.push_back((uint8_t)((p.stbc ? 0x01u : 0u) | (p.gi == 1 ? 0x04u : 0u) | (p.beamformed ? 0x20u : 0u)));
        b.push_back(k_bw[p.bw & 3u]);
        b.push_back((uint8_t)(p.mcs << 4 | (p.nss & 0xFu)));
        b.push_back(0), b.push_back(0), b.push_back(0);
        b.push_back(p.ldpc ? 1 : 0);
        b.push_back(p.group_id);
        p16(0);
    }
    if (p.preamble == 4) {
        static const uint8_t k_gi[4] = {0, 0, 1, 2};
        align(2);
        /* data1: format, MCS, DCM, coding, STBC, bandwidth known; data2: GI,
         * TxBF known; data3: MCS, DCM, coding, STBC; data5: bandwidth, GI,
         * LTF size, TxBF; data6: NSTS. */
        p16((p.he_format & 3u) | 0x0020u | 0x0040u | 0x0080u | 0x0200u | 0x4000u);
        p16(0x0002u | 0x0010u);
        p16((uint32_t)(p.mcs & 0xFu) << 8 | (p.dcm ? 0x1000u : 0u) | (p.ldpc ? 0x2000u : 0u) | (p.stbc ? 0x8000u : 0u));
        p16(0);
        p16((p.bw & 0xFu) | (uint32_t)k_gi[p.gi & 3u] << 4 | (uint32_t)((p.he_ltf & 3u) + 1u) << 6 |
            (p.beamformed ? 0x4000u : 0u));
        p16(p.nss & 0xFu);
    }
    for (size_t i = 0; chains && i < c.antennas.size(); i++) {
        b.push_back((uint8_t)c.antennas[i]);
        b.push_back((uint8_t)i);
    }
    if (eht) {
        auto p32 = [&](uint32_t v) { p16(v), p16(v >> 16); };
        static const uint8_t k_gi[4] = {0, 0, 1, 2};
        align(4);
        /* U-SIG (33): the bandwidth in the common word; of U-SIG-2 the PPDU
         * type 1, a single user's. */
        p16(33), p16(12);
        p32((uint32_t)(p.bw & 7u) << 15), p32(1u << 6), p32(0);
        /* EHT (34): the guard interval in data 0, one user field with the
         * MCS (bits 21-24) and the streams (bits 25-28). */
        p16(34), p16(44);
        p32(0), p32((uint32_t)k_gi[p.gi & 3u] << 7);
        for (int k = 1; k < 9; k++)
            p32(0);
        p32((uint32_t)(p.mcs & 0xFu) << 21 | (uint32_t)(p.nss & 0xFu) << 25);
    }
    b[2] = (uint8_t)b.size();
    b[3] = (uint8_t)(b.size() >> 8);
    return b;
}

/* The frames as a pcap file of link type 127, 1 ms apart. */
inline std::vector<uint8_t> rx_cap_pcap(const std::vector<rx_cap_frame> &frames)
{
    std::vector<std::vector<uint8_t>> records;
    for (const rx_cap_frame &c : frames) {
        std::vector<uint8_t> r = rx_cap_radiotap(c);
        r.insert(r.end(), c.frame.begin(), c.frame.end());
        records.push_back(std::move(r));
    }
    return pcap_bytes(records, 127, true);
}

inline bool rx_cap_write(const std::string &path, const std::vector<rx_cap_frame> &frames)
{
    return pcap_write_bytes(path, rx_cap_pcap(frames));
}

}  // namespace test_support
