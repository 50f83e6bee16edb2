// The regulatory database: resolutions of two-letter codes, country ids
// and domain codes over the built-in tables and over board-data tables a
// test builds (including counts and indices out of range), the per-channel
// radar and 6 GHz power queries, and the CCA regions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "tests/support/log_records.h"
#include "tests/support/regdb_tables.h"
#include "tests/support/trx_rec_rig.h"

namespace {

// Fixture for database lookups. Requests are built over the member out, which also receives the
// results, so each lookup is checked there before the next one is made.
class RegDb : public ::testing::Test {
protected:
    regdb_tables::outputs out;
    void SetUp() override
    {
        // A test that needs a programmed pair chooses another answer after this. Uninstalling in
        // TearDown keeps that choice out of later tests.
        trx_rec_rig::install(); /* the OTP code reads 0 unless chosen */
        phyrf_regulatory_Install(nullptr);
    }
    void TearDown() override
    {
        trx_rec_rig::uninstall();
        phyrf_regulatory_Install(nullptr);
    }
    // Looks up a two-letter code with a request of type 0 and returns the result code. The rules,
    // counts and codes found are left in out.
    uint32_t by_code(const char *code, uint32_t max_rules = 40, uint8_t get_type = 0)
    {
        reg_info_request *r = out.request(0, max_rules, get_type);
        // alpha2 is input and output at once: a lookup of XX leaves 00 in it. The code is
        // therefore written anew for each request.
        out.alpha2[0] = (uint8_t)code[0];
        out.alpha2[1] = (uint8_t)code[1];
        return phyrf_regulatory_GetRegInfoSimple(nullptr, r);
    }
    static wal_channel chan(uint16_t cf1, uint8_t mode = 0)
    {
        // Zeroes the whole channel first, so a query sees only the frequency and mode set here.
        wal_channel c{};
        c.mhz = c.band_center_freq1 = cf1;
        c.phy_mode = mode;
        return c;
    }
};

/* Two countries (US on pair 231, CA on pair 22), each pair on domain 0 of
 * both bands, which hold one 2.4 GHz and five 5 GHz rules. */
regdb_tables::set two_countries()
{
    regdb_tables::set s;
    s.country(840, 231, 'U', 'S');
    s.country(124, 22, 'C', 'A');
    // The country list and the pair list each end with a row of zeros.
    s.country(0, 0, 0, 0);
    s.pair(231, 0, 0);
    s.pair(22, 0, 0);
    s.pair(0, 0, 0);
    regdb_tables::set::rule(s.r2, 2402, 2472, 40, 0, 30);
    // The five rules are 80 MHz wide and start 100 MHz apart, from 5170-5250 to 5570-5650, so no
    // two overlap.
    for (uint16_t i = 0; i < 5; i++)
        regdb_tables::set::rule(s.r5, (uint16_t)(5170 + 100 * i), (uint16_t)(5250 + 100 * i), 80, 0, 20);
    // A domain names its rules by index, and the count before the list is stated separately, so a
    // test can give a count that disagrees with the list.
    regdb_tables::set::domain(s.d2, 0x10, 0, 1, {0});
    regdb_tables::set::domain(s.d5, 0x10, 1, 5, {0, 1, 2, 3, 4});
    return s;
}

TEST_F(RegDb, TheBuiltInTablesResolveTheUsAndTheWorldDomain)
{
    // XX has no country of its own: it answers REGDB_WORLD with pair 96, country 0 and the code
    // 00.
    const struct {
        const char *code;
        uint32_t result, pair, country, n5;
        const char *alpha;
    } rows[] = {{"US", REGDB_OK, 231, 840, 5, "US"}, {"XX", REGDB_WORLD, 96, 0, 2, "00"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(by_code(r.code), r.result);
        EXPECT_EQ(out.domain, r.pair);
        EXPECT_EQ(out.country, r.country);
        EXPECT_EQ(out.n5, r.n5);
        EXPECT_EQ(std::string((const char *)out.alpha2, 2), r.alpha);
    }
    // Width codes do not rise with the width: 3 gives 160 MHz, 4 drops to 20 MHz and 5 gives 320
    // MHz.
    EXPECT_EQ(phyrf_regulatory_BwCodeToMhz(4), 20u);
    EXPECT_EQ(phyrf_regulatory_BwCodeToMhz(5), 320u);
    EXPECT_EQ(phyrf_regulatory_BwCodeToMhz(3), 160u);
}

TEST_F(RegDb, AProgrammedPairRefusesACountryOfAnotherPair)
{
    regdb_tables::set s = two_countries();
    phyrf_regulatory_Install(s.tables());
    trx_rec_rig::answer_set(0x10411, 231); /* OTP: pair 231 */
    // CA is on pair 22, not the programmed 231, so it is refused when the get type is 1. US is on
    // 231 and passes.
    EXPECT_EQ(by_code("CA", 40, 1), REGDB_MISMATCH);
    EXPECT_EQ(out.n5, 0u) << "no rules";
    // 0xEE is the value that untouched buffer entries hold, so finding it at the start shows that
    // no rule was written.
    EXPECT_EQ(out.rules[0], 0xEEu);
    EXPECT_EQ(by_code("US", 40, 1), REGDB_OK);
    EXPECT_EQ(by_code("CA", 40, 0), REGDB_OK) << "get type 0 is not constrained";
}

TEST_F(RegDb, MoreRulesThanTheCallersMaximumGiveResultFourAndNoRules)
{
    // The maximum covers both bands together: 1 + 5 = 6 rules do not fit in 5. A maximum of
    // exactly 6 is enough, as the last check shows.
    EXPECT_EQ(by_code("US", 5), REGDB_TOO_MANY_RULES) << "one 2.4 GHz and five 5 GHz rules";
    EXPECT_EQ(out.rules[0], 0xEEu);
    EXPECT_EQ(by_code("US", 6), REGDB_OK);
}

TEST_F(RegDb, RuleCountsAndIndicesFromTheBoardStayInsideTheirTables)
{
    // Three counts are followed: stored is the number reported to the caller, out_rules the number
    // written to the buffer, and kept the number held in phyrf_reg_info, at most 10. A skipped
    // index lowers the last two only: {0, 200, 1} reports 3 but writes 2.
    const struct {
        const char *what;
        uint8_t count;
        std::vector<uint8_t> idx;
        uint32_t stored, out_rules, kept;
    } rows[] = {
        {"twelve rules", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 12, 10},
        {"a count of 20 is clamped to 14", 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 14, 14, 10},
        {"indices past the rule table are skipped", 3, {0, 200, 1}, 3, 2, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        regdb_tables::set s = two_countries();
        s.d5.clear();
        s.r5.clear();
        for (uint16_t i = 0; i < 14; i++)
            regdb_tables::set::rule(s.r5, (uint16_t)(5170 + 20 * i), (uint16_t)(5190 + 20 * i), 20, 0, 20);
        // The list is left empty and the indices are written straight into the row from byte 6 on,
        // so a count of 20 can stand beside only 14 indices.
        regdb_tables::set::domain(s.d5, 0x10, 1, r.count, {});
        for (size_t i = 0; i < r.idx.size(); i++)
            s.d5[6 + i] = r.idx[i];
        phyrf_regulatory_Install(s.tables());
        EXPECT_EQ(by_code("US"), REGDB_OK);
        EXPECT_EQ(out.n5, r.stored);
        EXPECT_EQ(phyrf_reg_info.n_5g, r.kept);
        /* The caller's buffer: the 2.4 GHz rule, then the 5 GHz rules, then untouched. */
        const uint32_t used = 1 + r.out_rules;
        // A rule takes 12 entries of the buffer. With twelve 5 GHz rules used is 13, so entry 144
        // starts the last rule and entry 156 must still be untouched.
        EXPECT_NE(out.rules[12 * (used - 1)], 0xEEu);
        EXPECT_EQ(out.rules[12 * used], 0xEEu);
    }
    /* A pair naming a domain past its table fills nothing. */
    regdb_tables::set s = two_countries();
    // The first row is pair 231, the one US uses. Its code fills bytes 0 and 1, so byte 2 now
    // names domain 9, where the set has only domain 0. The lookup still succeeds.
    s.pairs[2] = 9;
    phyrf_regulatory_Install(s.tables());
    EXPECT_EQ(by_code("US"), REGDB_OK);
    EXPECT_EQ(out.n5, 0u);
}

TEST_F(RegDb, DomainCode243ResolvesPair237AndSuperdomain7)
{
    reg_info_request *r = out.request(2, 40);
    // A request of type 2 takes its code from domain, and the answer overwrites it: the pair in
    // the low 16 bits and the superdomain above, here 0x700ED.
    out.domain = 243;
    (void)phyrf_regulatory_GetRegInfoExt(nullptr, r);
    EXPECT_EQ(out.domain & 0xFFFFu, 237u);
    EXPECT_EQ(out.domain >> 16, 7u);
}

TEST_F(RegDb, RadarRulesIncludeTheirEdgesAndSixGhzRulesExcludeThem)
{
    ASSERT_EQ(by_code("US"), REGDB_OK); /* rule 22: 5250-5330 MHz, radar */
    // These outcomes fit a test of the centre minus 10 MHz against the rule with both edges
    // included: 5260 gives 5250 and 5340 gives 5330, both inside, while 5259 and 5341 miss by 1
    // MHz.
    const struct {
        uint32_t centre, radar;
    } radar[] = {{5260, 1}, {5340, 1}, {5341, 0}, {5259, 0}, {5180, 0}};
    for (const auto &r : radar)
        EXPECT_EQ(phyrf_regulatory_IsRadarChan(r.centre, 0), r.radar) << r.centre;

    reg_info_request *req = out.request(0, 40);
    out.alpha2[0] = 'U', out.alpha2[1] = 'S';
    // The extended lookup runs before the 6 GHz queries below, which answer from the rules it
    // selects.
    ASSERT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, req), REGDB_OK); /* superdomain 1, AP LPI domain 1 */
    const struct {
        uint16_t cf1;
        bool found;
    } six[] = {{5945, false}, {6425, false}, {6000, true}, {6105, true}};
    for (const auto &c : six) {
        // These start values are unlike the expected answers, so an eirp still at 0xAA shows that
        // no rule matched and the output was left alone.
        uint8_t eirp = 0xAA, flag = 0xAA;
        int8_t psd = 0x55;
        const wal_channel ch = chan(c.cf1);
        phyrf_regulatory_Get6GRulePower(&ch, 0, 0, &eirp, &psd, &flag);
        EXPECT_EQ(eirp != 0xAA, c.found) << c.cf1;
        if (c.found) {
            EXPECT_EQ(eirp, 30u);
            EXPECT_EQ(psd, 5);
            EXPECT_EQ(flag, 1u);
        }
    }
    const wal_channel in = chan(6105), out_of_rules = chan(7200);
    EXPECT_EQ(phyrf_regulatory_Get6GRegPower(&out_of_rules, 0), REGDB_POWER_NONE);
    EXPECT_NE(phyrf_regulatory_Get6GRegPower(&in, 0), REGDB_POWER_NONE);
}

TEST_F(RegDb, ASixGhzDomainKeepsFiveRulesAndTheExtendedBufferIsBounded)
{
    regdb_tables::set s = two_countries();
    s.countries[4] = 1; /* US in superdomain 1 */
    // Seven adjoining rules, two more than a domain keeps. The sixth covers 6445-6545 MHz, which
    // is why the query below uses its middle, 6495.
    for (uint16_t i = 0; i < 7; i++)
        s.rule6((uint16_t)(5945 + 100 * i), (uint16_t)(6045 + 100 * i), 0, 20, 0);
    s.domain6(0x10, 7, {0, 1, 2, 3, 4, 5, 6});
    s.super(1, 0, 0, 0);
    phyrf_regulatory_Install(s.tables());
    reg_info_request *req = out.request(0, 60);
    out.alpha2[0] = 'U', out.alpha2[1] = 'S';
    EXPECT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, req), REGDB_OK);
    EXPECT_EQ(out.o.n_6g[0][0], 5u) << "five slots per client type and mode";
    uint8_t eirp = 0;
    const wal_channel sixth = chan(6495);
    // The last two outputs are passed as null, so a caller may ask for the eirp alone.
    phyrf_regulatory_Get6GRulePower(&sixth, 0, 0, &eirp, nullptr, nullptr);
    EXPECT_EQ(eirp, 0u) << "the sixth rule is not kept";

    /* Room for 8 rules: six 2.4/5 GHz rules and 45 6 GHz rules do not fit. */
    req = out.request(0, 8);
    out.alpha2[0] = 'U', out.alpha2[1] = 'S';
    EXPECT_EQ(phyrf_regulatory_GetRegInfoExt(nullptr, req), REGDB_TOO_MANY_RULES);
    // An extended rule takes 16 entries, so entry 128 is the first one past eight rules.
    EXPECT_EQ(out.ext[16 * 8], 0xEEu) << "nothing past the caller's maximum";
}

TEST_F(RegDb, CcaRegionsAreCopiedUpToThreeBytes)
{
    ASSERT_EQ(by_code("US"), REGDB_OK);
    uint8_t cca[4] = {9, 9, 9, 9};
    const uint32_t seq = log_records::mark();
    // Four bytes is one more than allowed: the call is logged as refused and the 9s stay in place.
    phyrf_regulatory_GetCcaRegions(cca, 4);
    EXPECT_EQ(log_records::of(seq, "REGDB:: size/Null check failed for input size=%d").size(), 1u);
    EXPECT_EQ(cca[0], 9u);
    phyrf_regulatory_GetCcaRegions(cca, 3);
    EXPECT_EQ(cca[0], 0u);
    EXPECT_EQ(cca[3], 9u);
    phyrf_regulatory_GetCcaRegions(nullptr, 2);
    // The count runs from the same mark, so it holds the refused size of 4 and this null pointer.
    // The copy of three bytes logged nothing.
    EXPECT_EQ(log_records::of(seq, "REGDB:: size/Null check failed for input size=%d").size(), 2u);
}

}  // namespace
