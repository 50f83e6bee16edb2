// The CTL parameters of a country or domain code from the regulatory
// database's tables, the sub-band CTL rows and the CTL value a channel is
// sent with, the PSD-to-EIRP conversion, the LPI flags of the database
// image and the LPI chain limit of a packet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "tests/support/regdb_tables.h"
#include "tests/support/tpc_rig.h"

namespace {

/* Country 840 "US" on domain 0x3A, country 100 "DE" on domain 0x37, and
 * country 200 without an alpha-2 code; domain 0x3A takes 5 GHz domain row
 * 0 (CTL 0x10, count c5) and 2.4 GHz row 0 (CTL 0x30, count c2); domain
 * 0x37 rows 1 (0xFF) and 1 (0x20). */
regdb_tables::set ctl_tables(uint8_t c5, uint8_t c2)
{
    // Rows are numbered in the order they are added to d5 and d2, and pair() refers to them by
    // that number, so swapping two domain() calls would give the domains each other's CTL values.
    regdb_tables::set s;
    s.country(840, 0x3A, 'U', 'S');
    s.country(100, 0x37, 'D', 'E');
    s.country(200, 0x37, 0, 0);
    s.pair(0x3A, 0, 0);
    s.pair(0x37, 1, 1);
    regdb_tables::set::domain(s.d5, 0x10, 0, c5, {});
    regdb_tables::set::domain(s.d5, 0xFF, 0, 1, {});
    regdb_tables::set::domain(s.d2, 0x30, 0, c2, {});
    regdb_tables::set::domain(s.d2, 0x20, 0, 1, {});
    return s;
}

class RegulatoryCtl : public ::testing::Test {
protected:
    // Lives as long as the fixture, since install() passes its tables to the regulatory code;
    // TearDown installs nullptr before it is destroyed.
    regdb_tables::set tables;
    uint32_t seq = 0;
    void SetUp() override
    {
        tpc_rig::lay(5180);
        // The CTL and LPI states are shared by the whole program, so values from an earlier test
        // would remain without these resets.
        phyrf_regulatory_ctl_reset();
        phyrf_lpi_reset();
        seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        phyrf_regulatory_Install(nullptr);
        phyrf_lpi_reset();
    }
    void install(uint8_t c5, uint8_t c2)
    {
        tables = ctl_tables(c5, c2);
        phyrf_regulatory_Install(tables.tables());
    }
    const phyrf_ctl_state &st() { return *phyrf_regulatory_ctl_state(); }
};

struct code_case {
    const char *name;
    uint32_t code;
    uint8_t c5, c2; /* counts of domain 0x3A's rows */
    uint16_t domain;
    int8_t ctl5, ctl2;
    uint32_t us_logs;
};

TEST_F(RegulatoryCtl, CodesTakeTheirDomainRowsCtlValues)
{
    // Bit 0x8000 marks a country code and the bits below it are the number: 0x8000 | 100 is
    // country 100, whose domain 0x37 gives 0xFF, stored as PHYRF_CTL_NONE, and 0x20. A plain value
    // is a domain and is kept even when unknown, with both CTLs 0 and no log line. The two row
    // counts may add up to 20; at 21 neither CTL is stored.
    static const code_case k_cases[] = {
        {"domain code", 0x3A, 10, 10, 0x3A, 0x10, 0x30, 0},
        {"counts adding to 20", 0x3A, 10, 10, 0x3A, 0x10, 0x30, 0},
        {"counts adding to 21 store no CTL", 0x3A, 11, 10, 0x3A, 0, 0, 0},
        {"unknown domain", 0x99, 1, 1, 0x99, 0, 0, 0},
        {"country code", 0x8000 | 100, 1, 1, 0x37, PHYRF_CTL_NONE, 0x20, 0},
        {"unknown country is US", 0x8000 | 555, 1, 1, 0x3A, 0x10, 0x30, 1},
        {"country without alpha-2 is US", 0x8000 | 200, 1, 1, 0x3A, 0x10, 0x30, 1},
    };
    for (const code_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        // Done for every row because the counts are part of the tables. The row with 21 follows
        // rows that stored 0x10 and 0x30, so its zeros are not simply the state's first values.
        install(c.c5, c.c2);
        const uint32_t s0 = wlan_log_mem_written();
        phyrf_regulatory_SetCountryCode(c.code);
        EXPECT_EQ(st().domain, c.domain);
        EXPECT_EQ(st().ctl5, c.ctl5);
        EXPECT_EQ(st().ctl2, c.ctl2);
        EXPECT_EQ(wlan_test::logs_since(s0, "Invalid country code. Setting to \"US\".").size(), c.us_logs);
    }
}

TEST_F(RegulatoryCtl, StoredParametersAndTheClearingCode)
{
    // Byte 0 is the 5 GHz CTL, byte 1 the 2.4 GHz CTL, and the marker 245 in byte 2 announces nine
    // extension bytes, so ext[8] is the record's last byte. 0xFF is stored as -32, not as the -1 a
    // plain signed copy would give.
    const uint8_t rec[12] = {0xFF, 0x40, 245, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    phyrf_regulatory_StoreCtlParams(0x22, rec, sizeof rec);
    EXPECT_EQ(st().ctl5, -32);
    EXPECT_EQ(st().ctl2, 0x40);
    EXPECT_EQ(st().ext[8], 9);
    /* without the marker the extension bytes stay; a short record is read
     * no further than it reaches */
    const uint8_t shorter[4] = {1, 2, 244, 0xAA};
    phyrf_regulatory_StoreCtlParams(0x22, shorter, sizeof shorter);
    EXPECT_EQ(st().ext[0], 1);
    // With the marker but only one byte behind it, ext[0] becomes 0xAA and ext[1] keeps the 2 of
    // the first record.
    const uint8_t marked[4] = {1, 2, 245, 0xAA};
    phyrf_regulatory_StoreCtlParams(0x22, marked, sizeof marked);
    EXPECT_EQ(st().ext[0], 0xAA);
    EXPECT_EQ(st().ext[1], 2);

    // This row turns power[0] into 0, so that finding the fill value there later proves the clear
    // and not an untouched table.
    const uint8_t row[10] = {0x24, 0x14, 0x50, 0x14, 0, 0, 0, 0, 0, 0x50};
    ASSERT_EQ(phyrf_regulatory_SetSubBandCtl(row, 0), 0);
    EXPECT_EQ(st().power[0], 0);
    // Code 0 selects no domain: it refills the power table, checked at both ends, and empties the
    // sub-band rows.
    phyrf_regulatory_SetCountryCode(0);
    EXPECT_EQ(st().power[0], PHYRF_CTL_POWER_FILL);
    EXPECT_EQ(st().power[PHYRF_CTL_POWER_TABLE_BYTES - 1], PHYRF_CTL_POWER_FILL);
    EXPECT_EQ(st().sub[0].start, 0);
}

TEST_F(RegulatoryCtl, TheChannelsCtlValueByBandAndSubBand)
{
    const uint8_t rec[2] = {0x37, 0x5A};
    phyrf_regulatory_StoreCtlParams(0x10, rec, sizeof rec);
    /* rows 5170-5250 CTL 0x81, 5250-5330 CTL 0 */
    const uint8_t r0[10] = {0x32, 0x14, 0x82, 0x14, 0, 0, 0, 0, 0, 0x81};
    const uint8_t r1[10] = {0x82, 0x14, 0xD2, 0x14, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(phyrf_regulatory_SetSubBandCtl(r0, 0), 0);
    ASSERT_EQ(phyrf_regulatory_SetSubBandCtl(r1, 1), 0);
    // The value sent has its low four bits cleared: 0x81 gives 0x80, 0x37 gives 0x30 and 0x5A
    // gives 0x50. 5250 ends row 0 and starts row 1, and it takes row 1. That row's CTL of 0 means
    // the 5 GHz value applies, as it does for 5745, which lies in no row. 4800 still counts as the
    // lower band.
    const struct {
        uint32_t mhz;
        uint8_t want;
    } k_cases[] = {
        {5180, 0x80},
        {5170, 0x80},
        {5250, 0x30},
        {5280, 0x30},
        {5745, 0x30},
        {2412, 0x50},
        {4800, 0x50},
    };
    for (const auto &c : k_cases)
        EXPECT_EQ(phyrf_regulatory_GetCtlValue(c.mhz), c.want) << c.mhz;
}

TEST_F(RegulatoryCtl, SubBandRowsPastTheTableAreRefused)
{
    const uint8_t row[10] = {0x32, 0x14, 0x82, 0x14, 0, 0, 0, 0, 0, 0x81};
    for (uint32_t i = 0; i < PHYRF_CTL_SUBBAND_ROWS; i++)
        EXPECT_EQ(phyrf_regulatory_SetSubBandCtl(row, i), 0);
    // Copied after the table is full, so the comparison below covers every row and shows that a
    // refused call changes nothing.
    const phyrf_ctl_state before = st();
    EXPECT_EQ(phyrf_regulatory_SetSubBandCtl(row, PHYRF_CTL_SUBBAND_ROWS), -1);
    // The index is unsigned, so this is a huge row number and not -1; it must be refused before it
    // is used to reach a row.
    EXPECT_EQ(phyrf_regulatory_SetSubBandCtl(row, 0xFFFFFFFFu), -1);
    EXPECT_EQ(phyrf_regulatory_SetSubBandCtl(nullptr, 1), -1);
    EXPECT_EQ(memcmp(&before, &st(), sizeof before), 0);
}

TEST_F(RegulatoryCtl, ThePsdOffsetIsTenLogOfTheWidth)
{
    const struct {
        uint32_t code, mhz;
    } k_widths[] = {{0, 20}, {1, 40}, {2, 80}, {3, 160}, {5, 320}};
    // Rounded, the offsets are 13, 16, 19, 22 and 25 dB for 20 to 320 MHz.
    for (const auto &w : k_widths)
        EXPECT_EQ(phyrf_afc_PsdToEirpOffset(w.code, 0), std::lround(10.0 * std::log10(w.mhz))) << w.mhz;
    // Width codes 4 and 99 are not in the list and count as 20 MHz; the second argument is added
    // to the offset, so -3 gives 10 and 1 gives 14.
    EXPECT_EQ(phyrf_afc_PsdToEirpOffset(4, -3), -3 + std::lround(10.0 * std::log10(20)));
    EXPECT_EQ(phyrf_afc_PsdToEirpOffset(99, 1), 1 + std::lround(10.0 * std::log10(20)));
}

TEST_F(RegulatoryCtl, LpiFlagsNeedAnImageThatReachesThem)
{
    // Sized so that the second flag is the very last byte, which makes the image the shortest that
    // is accepted.
    std::vector<uint8_t> img(PHYRF_REGDB_LPI_FLAG1_AT + 1, 0);
    img[PHYRF_REGDB_SELECTED_AT] = 1;
    // Any nonzero byte counts as set and is reported as 1.
    img[PHYRF_REGDB_LPI_FLAG0_AT] = 7;
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(img.data(), (uint32_t)img.size(), 0), 1u);
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(img.data(), (uint32_t)img.size(), 1), 0u);
    img[PHYRF_REGDB_LPI_FLAG1_AT] = 1;
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(img.data(), (uint32_t)img.size(), 1), 1u);
    /* an image one byte short of the second flag holds neither */
    std::vector<uint8_t> shorter(img.begin(), img.end() - 1);
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(shorter.data(), (uint32_t)shorter.size(), 0), 0u);
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(nullptr, 100000, 0), 0u);
    img[PHYRF_REGDB_SELECTED_AT] = 0;
    // The second flag is still 1 in the image, but without the selection byte it reads as 0.
    EXPECT_EQ(phyrf_regulatory_LpiFlagOfImage(img.data(), (uint32_t)img.size(), 1), 0u);
}

struct lpi_case {
    const char *name;
    uint16_t mhz;
    uint32_t lpi_path;
    uint8_t power_type;
    uint16_t rate_code;
    uint32_t rc_flags;
    uint32_t want;
};

TEST_F(RegulatoryCtl, TheLpiChainLimitOfAPacket)
{
    // The middle argument is the number of streams less one, so 0 makes a one-stream rate and 1 a
    // two-stream rate.
    const uint16_t one_stream = wal_rc_make(4, 0, 7), two_streams = wal_rc_make(4, 1, 7);
    // The limit leaves only the lowest chain of the mask, so 0x6 becomes 0x2 and 0x7 becomes 0x1.
    // It takes a 6 GHz channel, the LPI path, power type 0 or 2, one stream and no TxBF; each
    // other row breaks one of these or has a single chain already.
    const lpi_case k_cases[] = {
        {"5 GHz on the LPI path keeps its mask", 5180, 1, 0, one_stream, 0x7, 0x7},
        {"6 GHz LPI one stream: one chain", 6105, 1, 0, one_stream, 0x6, 0x2},
        {"6 GHz VLP one stream", 6105, 1, 2, one_stream, 0x7, 0x1},
        {"6 GHz SP keeps the mask", 6105, 1, 1, one_stream, 0x7, 0x7},
        {"two streams keep the mask", 6105, 1, 0, two_streams, 0x7, 0x7},
        {"TxBF keeps the mask", 6105, 1, 0, one_stream, 0x7 | PHYRF_LPI_RC_TXBF, 0x7},
        {"one chain stays", 6105, 1, 0, one_stream, 0x4, 0x4},
        {"non-LPI path without the feature", 6105, 0, 0, one_stream, 0x7, 0x7},
    };
    for (const lpi_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        tpc_rig::lay(c.mhz);
        g_phyrf_power_type6G = c.power_type;
        EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(c.lpi_path, phyrf_GetPhyCtx(0), c.rate_code, c.rc_flags), c.want);
    }
    // Taken after the loop so that only the next call is counted; at 5180 the mask is kept, yet
    // the LPI path still logs its line.
    const uint32_t s0 = wlan_log_mem_written();
    tpc_rig::lay(5180);
    (void)phyrf_bdf_LpiChainLimitOpt(1, phyrf_GetPhyCtx(0), one_stream, 7);
    EXPECT_EQ(wlan_test::logs_since(s0, "LPI_CHAINLIMIT_OPTIMIZATION - %d").size(), 1u);
    /* polarisation diversity gives its own mask */
    tpc_rig::lay(6105);
    phyrf_lpi_config_get()->polDiv = 1;
    phyrf_lpi_config_get()->polDivMask = 0x5;
    // The configured 0x5 is used in place of the lowest chain, but TxBF still takes precedence and
    // keeps the full mask.
    EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(1, phyrf_GetPhyCtx(0), one_stream, 7), 0x5u);
    EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(1, phyrf_GetPhyCtx(0), one_stream, 7 | PHYRF_LPI_RC_TXBF), 7u);
}

}  // namespace
