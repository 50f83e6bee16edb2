// What tshark reads of a capture's radiotap PHY fields, counted the way the
// image's PHY histograms count: PPDUs per reception kind (0 OFDM, 2 HT,
// 3 VHT, 4 HE), OFDM PPDUs per rate (ascending 6 to 54 Mbit/s), and per
// kind the MCS, NSS field, bandwidth index and GI column (0.8, 0.4, 1.6,
// 3.2 us).  HT MCS indexes count as MCS mod 8 with NSS field MCS / 8.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace test_support {

struct tshark_phy_counts {
    size_t frames = 0;
    uint32_t pre[6] = {};
    uint32_t ofdm[8] = {};
    uint32_t mcs[6][16] = {};
    uint32_t nss[6][2] = {};
    uint32_t bw[6][5] = {};
    uint32_t gi[6][4] = {};
};

inline tshark_phy_counts tshark_phy_counts_of(const std::string &pcap)
{
    const std::string out = shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -E occurrence=f -e radiotap.datarate -e radiotap.mcs.index -e radiotap.mcs.bw"
        " -e radiotap.mcs.gi -e radiotap.vht.mcs.0 -e radiotap.vht.nss.0 -e radiotap.vht.bw -e radiotap.vht.gi"
        " -e radiotap.he.data_3.data_mcs -e radiotap.he.data_5.data_bw_ru_allocation -e radiotap.he.data_5.gi"
        " -e radiotap.he.data_6.nsts 2>/dev/null");
    tshark_phy_counts c;
    auto num = [](const std::string &v) {
        return v == "True" ? 1u : v == "False" ? 0u : (uint32_t)std::stoul(v, nullptr, 0);
    };
    auto flag = [](const std::string &v) { return v == "1" || v == "True"; };
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string v; std::getline(ls, v, ',');)
            f.push_back(v);
        f.resize(12);
        c.frames++;
        /* tshark also gives HT frames a data rate: the PHY fields first. */
        if (!f[8].empty()) {
            static const uint32_t k_gi[3] = {0, 2, 3};
            c.pre[4]++, c.mcs[4][num(f[8])]++, c.nss[4][num(f[11]) - 1]++, c.bw[4][num(f[9])]++;
            c.gi[4][k_gi[num(f[10]) % 3]]++;
        } else if (!f[4].empty()) {
            const uint32_t b = num(f[6]);
            c.pre[3]++, c.mcs[3][num(f[4])]++, c.nss[3][num(f[5]) - 1]++;
            c.bw[3][b == 0 ? 0 : b <= 3 ? 1 : b <= 10 ? 2 : 3]++;
            c.gi[3][flag(f[7]) ? 1 : 0]++;
        } else if (!f[1].empty()) {
            const uint32_t m = num(f[1]);
            c.pre[2]++, c.mcs[2][m % 8]++, c.nss[2][m / 8]++, c.bw[2][num(f[2]) == 1 ? 1 : 0]++;
            c.gi[2][flag(f[3]) ? 1 : 0]++;
        } else if (!f[0].empty()) {
            static const uint32_t k_asc[8] = {6, 9, 12, 18, 24, 36, 48, 54};
            const uint32_t r = num(f[0]);
            for (uint32_t k = 0; k < 8; k++)
                if (k_asc[k] == r)
                    c.ofdm[k]++;
            c.pre[0]++;
            c.bw[0][0]++;
        }
    }
    return c;
}

}  // namespace test_support
