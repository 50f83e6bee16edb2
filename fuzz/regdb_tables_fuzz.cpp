// libFuzzer target of the regulatory tables a board data carries: ten
// tables of any record counts and contents reach the plain and extended
// resolutions and the per-channel queries.  Each table is a heap
// allocation of exactly its records and the caller's rule buffers are of
// exactly the room the request names, so any read past a table or write
// past a buffer is caught; result codes stay among those the database
// gives.
//
// Input: ten record counts (one byte each, in the order countries, pairs,
// 2.4 GHz rules and domains, 5 GHz rules and domains, 6 GHz rules and
// domains, superdomains, the domain-code map), the request (cc type, get
// type, maximum rules, two code bytes, a 32-bit code), then the tables'
// bytes in the same order (missing bytes read as zero).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "phy/phyrf/phyrf_regulatory_v2.h"

namespace {

constexpr uint32_t kSizes[10] = {REGDB_COUNTRY_BYTES,
                                 REGDB_PAIR_BYTES,
                                 REGDB_RULE_BYTES,
                                 REGDB_DOMAIN_BYTES,
                                 REGDB_RULE_BYTES,
                                 REGDB_DOMAIN_BYTES,
                                 REGDB_RULE_6G_BYTES,
                                 REGDB_DOMAIN_6G_BYTES,
                                 REGDB_SUPER_BYTES,
                                 REGDB_MAP_BYTES};

bool known(uint32_t r)
{
    return r == REGDB_OK || r == REGDB_WORLD || r == REGDB_MISMATCH || r == REGDB_TOO_MANY_RULES ||
           r == REGDB_6G_FAILED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t head = 10 + 9;
    if (size < head)
        return 0;
    std::vector<std::unique_ptr<uint8_t[]>> tabs;
    const uint8_t *p = data + head;
    size_t left = size - head;
    const uint8_t *ptr[10];
    for (uint32_t i = 0; i < 10; i++) {
        const size_t n = (size_t)data[i] * kSizes[i];
        tabs.emplace_back(new uint8_t[n ? n : 1]());
        const size_t take = n < left ? n : left;
        memcpy(tabs.back().get(), p, take);
        p += take, left -= take;
        ptr[i] = n ? tabs.back().get() : nullptr;
    }
    phyrf_reg_tables t{ptr[0], data[0], ptr[1],  data[1], ptr[2],  ptr[3],  ptr[4],  ptr[5],  ptr[6],  ptr[7], ptr[8],
                       ptr[9], data[2], data[3], data[4], data[5], data[6], data[7], data[8], data[9], 1};
    phyrf_regulatory_Install(&t);

    const uint8_t *q = data + 10;
    const uint32_t max_rules = q[2] % 64u;
    std::unique_ptr<uint8_t[]> rules(new uint8_t[12u * (max_rules ? max_rules : 1)]);
    std::unique_ptr<uint8_t[]> ext(new uint8_t[16u * (max_rules ? max_rules : 1)]);
    uint8_t alpha2[2] = {q[3], q[4]};
    uint32_t country = (uint32_t)q[5] | ((uint32_t)q[6] << 8), domain = country | ((uint32_t)q[7] << 16);
    uint8_t n2 = 0, n5 = 0, min2 = 0, max2 = 0, min5 = 0;
    uint16_t dfs = 0, phy = 0, max5 = 0, prio = 0;
    reg_info_outputs o{alpha2, max_rules, &country,    &domain, &n2, &n5, &dfs, &phy, &min2, &max2,
                       &min5,  &max5,     rules.get(), &prio,   {},  {},  {},   {},   0,     ext.get()};
    reg_info_request req{&o, 2, (uint8_t)(q[1] & 1u), (uint8_t)(q[0] % 4u)};
    const uint32_t r =
        (q[8] & 1u) ? phyrf_regulatory_GetRegInfoExt(nullptr, &req) : phyrf_regulatory_GetRegInfoSimple(nullptr, &req);
    if (!known(r))
        abort();
    if (phyrf_reg_info.n_2g > REGDB_KEPT_RULES || phyrf_reg_info.n_5g > REGDB_KEPT_RULES)
        abort();
    for (uint32_t c = 0; c < 3; c++)
        for (uint32_t m = 0; m < 3; m++)
            if (o.n_6g[c][m] > REGDB_6G_SLOTS)
                abort();
    wal_channel ch{};
    ch.mhz = ch.band_center_freq1 = (uint16_t)(5900 + q[5] * 5);
    ch.phy_mode = q[6] % 34u;
    (void)phyrf_regulatory_Get6GRegPower(&ch, q[7] % 4u);
    (void)phyrf_regulatory_IsRadarChan(ch.band_center_freq1, q[8] >> 7);
    phyrf_regulatory_Set6GDomainCtl(q[7] % 4u);
    uint8_t cca[3];
    phyrf_regulatory_GetCcaRegions(cca, q[1] % 5u);
    return 0;
}
