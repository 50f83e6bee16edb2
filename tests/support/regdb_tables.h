// Shared builder of regulatory table sets as the board data carries them:
// byte tables written field by field (little-endian), so tests can give
// the database counts and indices of their choosing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "phy/phyrf/phyrf_regulatory_v2.h"

namespace regdb_tables {

// Builds regulatory tables as raw bytes and the request used to query them. Each builder method of
// the table set grows one vector by a zero-filled entry and writes its fields at fixed offsets, so
// entries are numbered in call order and refer to each other by that number. tables() then wraps
// the vectors in a structure of pointers and counts, which borrows their storage: call it after
// the last entry is added, and keep the set alive while the result is used. six_ghz() composes a
// ready set, and outputs gives a resolution its destination buffers.
inline void put16(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    // Indexing does not grow the vector, so both bytes must exist already. Bits above 15 are
    // dropped: 320 (0x0140) is stored as 40 01.
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

struct set {
    std::vector<uint8_t> countries, pairs, r2, d2, r5, d5, r6, d6, supers, map;
    phyrf_reg_tables t{};

    void country(int16_t id, uint16_t pair, char a, char b, uint8_t sd = 0, uint8_t bw2 = 40, uint8_t bw5 = 3)
    {
        const size_t at = countries.size();
        countries.resize(at + REGDB_COUNTRY_BYTES);
        put16(countries, at, (uint16_t)id);
        put16(countries, at + 2, pair);
        countries[at + 4] = sd;
        // The two letters are stored twice, at bytes 5-6 and again at 8-9; bytes not written here
        // stay zero from the resize.
        countries[at + 5] = countries[at + 8] = (uint8_t)a;
        countries[at + 6] = countries[at + 9] = (uint8_t)b;
        countries[at + 11] = bw2;
        countries[at + 12] = bw5;
    }
    // The id is the value a country's pair field carries, 231 for both in six_ghz().
    void pair(int16_t id, uint8_t dom5, uint8_t dom2)
    {
        const size_t at = pairs.size();
        pairs.resize(at + REGDB_PAIR_BYTES);
        put16(pairs, at, (uint16_t)id);
        pairs[at + 2] = dom5;
        pairs[at + 3] = dom2;
    }
    // Static with the table as a parameter, so the same layout serves both r2 and r5.
    static void rule(std::vector<uint8_t> &t, uint16_t lo, uint16_t hi, uint16_t bw, uint16_t flags, uint8_t pwr)
    {
        const size_t at = t.size();
        t.resize(at + REGDB_RULE_BYTES);
        put16(t, at, lo), put16(t, at + 2, hi), put16(t, at + 4, bw), put16(t, at + 6, flags);
        t[at + 8] = pwr;
    }
    /* A domain entry with count (as stored) and the rule indices given. */
    static void domain(std::vector<uint8_t> &t, uint8_t ctl, uint8_t dfs, uint8_t count,
                       std::initializer_list<uint8_t> idx)
    {
        const size_t at = t.size();
        t.resize(at + REGDB_DOMAIN_BYTES);
        t[at] = ctl, t[at + 1] = dfs, t[at + 2] = 20, t[at + 4] = count;
        // Indices past the end of the entry are dropped while count is kept as given, so a test
        // can store a count that disagrees with its list.
        size_t k = at + 6;
        for (uint8_t i : idx)
            if (k < at + REGDB_DOMAIN_BYTES)
                t[k++] = i;
    }
    void rule6(uint16_t lo, uint16_t hi, uint8_t psd_flag, uint8_t eirp, int8_t psd)
    {
        const size_t at = r6.size();
        r6.resize(at + REGDB_RULE_6G_BYTES);
        put16(r6, at, lo), put16(r6, at + 2, hi), put16(r6, at + 4, 320);
        // A negative psd is kept as its two's complement byte, -1 as 0xFF.
        r6[at + 8] = psd_flag, r6[at + 9] = eirp, r6[at + 10] = (uint8_t)psd;
    }
    void domain6(uint8_t ctl, uint8_t count, std::initializer_list<uint8_t> idx)
    {
        const size_t at = d6.size();
        d6.resize(at + REGDB_DOMAIN_6G_BYTES);
        // The count sits at byte 3 here, not byte 4 as in domain(), because a 16-bit width
        // occupies bytes 4-5.
        d6[at] = ctl, d6[at + 1] = 2, d6[at + 3] = count;
        put16(d6, at + 4, 320);
        size_t k = at + 6;
        for (uint8_t i : idx)
            if (k < at + REGDB_DOMAIN_6G_BYTES)
                d6[k++] = i;
    }
    /* Superdomain id with AP LPI/SP/VLP domains (clients take the same). */
    void super(uint8_t id, uint8_t lpi, uint8_t sp, uint8_t vlp)
    {
        // The first call also lays an all-zero entry 0, so the first real superdomain has index 1
        // and the count becomes 2.
        if (supers.empty())
            supers.resize(REGDB_SUPER_BYTES);
        const size_t at = supers.size();
        supers.resize(at + REGDB_SUPER_BYTES);
        // The stored order differs from the parameters, SP coming before LPI: super(1, 0, 1, 2)
        // lays 1, 1, 0, 2, 1, 1, 0, 0, 2, 2.
        const uint8_t s[10] = {id, sp, lpi, vlp, sp, sp, lpi, lpi, vlp, vlp};
        for (size_t i = 0; i < 10; i++)
            supers[at + i] = s[i];
    }
    const phyrf_reg_tables *tables()
    {
        // Counts come from whole entries; a vector left empty gives 0.
        auto n = [](const std::vector<uint8_t> &v, uint32_t size) { return (uint16_t)(v.size() / size); };
        t = phyrf_reg_tables{countries.data(),
                             n(countries, REGDB_COUNTRY_BYTES),
                             pairs.data(),
                             n(pairs, REGDB_PAIR_BYTES),
                             r2.data(),
                             d2.data(),
                             r5.data(),
                             d5.data(),
                             r6.data(),
                             d6.data(),
                             supers.data(),
                             map.data(),
                             n(r2, REGDB_RULE_BYTES),
                             n(d2, REGDB_DOMAIN_BYTES),
                             n(r5, REGDB_RULE_BYTES),
                             n(d5, REGDB_DOMAIN_BYTES),
                             n(r6, REGDB_RULE_6G_BYTES),
                             n(d6, REGDB_DOMAIN_6G_BYTES),
                             n(supers, REGDB_SUPER_BYTES),
                             n(map, REGDB_MAP_BYTES),
                             1};
        return &t;
    }
};

/* US in superdomain 1, whose AP LPI, SP and VLP domains are 0, 1 and 2;
 * each domain's one rule covers 6000-6200 MHz with the EIRP given (0: the
 * domain has no rule). */
inline set six_ghz(uint8_t lpi, uint8_t sp, uint8_t vlp, int8_t psd = 0, uint8_t psd_flag = 0)
{
    set s;
    s.country(840, 231, 'U', 'S', 1);
    s.country(0, 0, 0, 0);
    s.pair(231, 0, 0);
    set::rule(s.r2, 2402, 2472, 40, 0, 30);
    set::rule(s.r5, 5170, 5250, 80, 0, 30);
    set::domain(s.d2, 0x10, 0, 1, {0});
    set::domain(s.d5, 0x10, 1, 1, {0});
    const uint8_t e[3] = {lpi, sp, vlp};
    // A rule is added even for EIRP 0, which keeps rule i paired with domain i. With EIRPs 30, 0,
    // 14, domain 1 stores count 0 and domain 2 still names rule 2.
    for (uint8_t i = 0; i < 3; i++) {
        s.rule6(6000, 6200, psd_flag, e[i], psd);
        s.domain6(0x10 + i, e[i] != 0 ? 1 : 0, {i});
    }
    s.super(1, 0, 1, 2);
    return s;
}

/* The outputs of a resolution over buffers of the caller's. */
struct outputs {
    uint8_t alpha2[2] = {};
    uint32_t country = 0, domain = 0;
    uint8_t n2 = 0, n5 = 0, min2 = 0, max2 = 0, min5 = 0;
    uint16_t dfs = 0, phy = 0, max5 = 0, prio = 0;
    std::vector<uint8_t> rules, ext;
    reg_info_outputs o{};
    reg_info_request req{};

    reg_info_request *request(uint8_t cc_type, uint32_t max_rules, uint8_t get_type = 0)
    {
        /* The caller clears its outputs before each resolution. */
        alpha2[0] = alpha2[1] = 0;
        country = domain = 0;
        n2 = n5 = min2 = max2 = min5 = 0;
        dfs = phy = max5 = prio = 0;
        // The 0xEE fill lets a test tell bytes that were never written from zeros that were.
        rules.assign(12u * 40u, 0xEE);
        // One 16-byte entry more than max_rules: 4 rules give 80 bytes.
        ext.assign(16u * (max_rules + 1u), 0xEE);
        // Filled after the assigns, which may move the buffers. The pointers lead into this
        // object, so a copy needs its own request() call.
        o = reg_info_outputs{alpha2, max_rules, &country,     &domain, &n2, &n5, &dfs, &phy, &min2, &max2,
                             &min5,  &max5,     rules.data(), &prio,   {},  {},  {},   {},   0,     ext.data()};
        req = reg_info_request{&o, 2, get_type, cc_type};
        return &req;
    }
};

}  // namespace regdb_tables
