// The airtime of the HE single-user PPDUs of a capture, read with tshark:
// each frame's PSDU length at the rate its radiotap HE fields give (data
// MCS, bandwidth, guard interval, space-time streams), in data symbols of
// 12.8 µs plus the guard interval.  The preamble is left out: it is the
// same for every PPDU, so shares of airtime do not depend on it.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace test_support {

struct he_ppdu {
    std::string ra;
    unsigned target = 0; /* the ARP request's target host number, 0 for others */
    double airtime_us = 0;
};

/* Data subcarriers of an HE RU spanning 20, 40, 80 and 160 MHz; coded bits
 * per subcarrier and coding rate of each HE MCS (the 802.11ax tables). */
inline double he_data_rate_bits_per_symbol(unsigned mcs, unsigned bw, unsigned nss)
{
    static const unsigned sd[4] = {234, 468, 980, 1960};
    static const unsigned bpscs[12] = {1, 2, 2, 4, 4, 6, 6, 6, 8, 8, 10, 10};
    static const double rate[12] = {
        1 / 2.0, 1 / 2.0, 3 / 4.0, 1 / 2.0, 3 / 4.0, 2 / 3.0, 3 / 4.0, 5 / 6.0, 3 / 4.0, 5 / 6.0, 3 / 4.0, 5 / 6.0};
    if (mcs > 11 || bw > 3)
        return 0;
    return sd[bw] * bpscs[mcs] * rate[mcs] * (nss != 0 ? nss : 1);
}

inline unsigned hex_or_dec(const std::string &s) { return s.empty() ? 0u : (unsigned)std::stoul(s, nullptr, 0); }

/* The HE PPDUs of pcap that carry ARP requests, in capture order. */
inline std::vector<he_ppdu> he_arp_ppdus(const std::string &pcap)
{
    std::istringstream rows(shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -E occurrence=f -e wlan.ra -e arp.dst.proto_ipv4 -e frame.len"
        " -e radiotap.length -e radiotap.he.data_3.data_mcs -e radiotap.he.data_5.data_bw_ru_allocation"
        " -e radiotap.he.data_5.gi -e radiotap.he.data_6.nsts -Y 'arp && radiotap.he.data_1' 2>/dev/null"));
    static const double gi_us[4] = {0.8, 1.6, 3.2, 3.2};
    std::vector<he_ppdu> out;
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> v;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            v.push_back(x);
        v.resize(8);
        he_ppdu p;
        p.ra = v[0];
        p.target = v[1].empty() ? 0u : (unsigned)std::stoul(v[1].substr(v[1].rfind('.') + 1));
        const unsigned psdu = hex_or_dec(v[2]) - hex_or_dec(v[3]);
        const double bits = he_data_rate_bits_per_symbol(hex_or_dec(v[4]), hex_or_dec(v[5]), hex_or_dec(v[7]));
        if (bits <= 0)
            continue;
        const double symbols = (double)(unsigned long)((16 + 8.0 * psdu + 6 + bits - 1) / bits);
        p.airtime_us = symbols * (12.8 + gi_us[hex_or_dec(v[6]) & 3u]);
        out.push_back(p);
    }
    return out;
}

/* Each station's airtime over the PPDUs [first, last). */
inline std::map<std::string, double> airtime_by_station(const std::vector<he_ppdu> &ppdus, size_t first, size_t last)
{
    std::map<std::string, double> m;
    for (size_t i = first; i < last && i < ppdus.size(); i++)
        m[ppdus[i].ra] += ppdus[i].airtime_us;
    return m;
}

}  // namespace test_support
