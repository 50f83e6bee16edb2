// The calibration database's area as the host lends it: where each table
// lies (against the sums of the record sizes and strides), the checksum
// over the covered part, an area too short for its layout, the frequency
// lookup with host-filled rows, and the per-chain restore-or-calibrate
// decision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phy/phyrf/phyrf_caldb_v3.h"
#include "tests/support/log_records.h"

namespace {

bool logged(uint32_t mark, const char *fmt) { return !log_records::of(mark, fmt).empty(); }

TEST(CaldbLayout, TablesLieWhereTheRecordStridesPutThem)
{
    const uint32_t nB = 5, nA = 4;
    for (uint32_t s = 0; s < 4; s++) {
        EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_DPD_MEMORY, CALDB_GROUP_A, s, 1, 0, nB, nA),
                  1323852u + s * 52224 + 2176);
        EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_A, s, 1, 0, nB, nA),
                  1889348u + nB * 12728 + s * 12888 + 11664 + 44);
        EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_B, s, 1, 0, nB, nA), 1889348u + s * 12728 + 11504 + 44);
    }
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_DAC, CALDB_GROUP0, 2, 0, 0, nB, nA), 84u + 2 * 5416 + 4320);
    /* From combined IQ table 3 on, group A tables lie 160 bytes further
     * into their record than group B's; the tables before it do not. */
    const uint32_t recA = phyrf_caldb_GroupAOff(nB), recB = 1889348u;
    const struct {
        caldb_table t;
        uint32_t shift;
    } cases[] = {{CALDB_T_RXDCO, 0},
                 {CALDB_T_COMBIQ2, 0},
                 {CALDB_T_COMBIQ1, 0},
                 {CALDB_T_COMBIQ0, 0},
                 {CALDB_T_COMBIQ4, 0},
                 {CALDB_T_COMBIQ3, 160},
                 {CALDB_T_ADC, 160},
                 {CALDB_T_PADROOP, 160}};
    for (const auto &c : cases) {
        const uint32_t a = phyrf_caldb_TableOff(c.t, CALDB_GROUP_A, 0, 0, 0, nB, nA) - recA;
        const uint32_t b = phyrf_caldb_TableOff(c.t, CALDB_GROUP_B, 0, 0, 0, nB, nA) - recB;
        EXPECT_EQ(a - b, c.shift) << c.t;
        /* Both chains' tables end inside their record. */
        EXPECT_LT(phyrf_caldb_TableOff(c.t, CALDB_GROUP_B, 0, 1, 0, nB, nA) - recB, 12728u) << c.t;
        EXPECT_LT(phyrf_caldb_TableOff(c.t, CALDB_GROUP_A, 0, 1, 0, nB, nA) - recA, 12888u) << c.t;
    }
    /* Past the group's rows, past the second chain or a group without the
     * table: no table. */
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_A, nA, 0, 0, nB, nA), CALDB_NO_TABLE);
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_B, nB, 0, 0, nB, nA), CALDB_NO_TABLE);
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_B, 0, 2, 0, nB, nA), CALDB_NO_TABLE);
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_DAC, CALDB_GROUP_A, 0, 0, 0, nB, nA), CALDB_NO_TABLE);
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_DAC, CALDB_GROUP0, 3, 0, 0, nB, nA), CALDB_NO_TABLE);
    EXPECT_EQ(phyrf_caldb_TableOff(CALDB_T_DPD_MEMORY, CALDB_GROUP_A, 0, 0, 12, nB, nA), CALDB_NO_TABLE);
    /* The group A records follow group B's, whole. */
    EXPECT_EQ(phyrf_caldb_LayoutBytes(nB, nA), 1889348u + nB * 12728 + nA * 12888);
}

class CaldbArea : public ::testing::Test {
protected:
    void SetUp() override { phyrf_caldb_dbgLog = 1; }
    void TearDown() override { phyrf_caldb_dbgLog = 0; }
};

TEST_F(CaldbArea, TheChecksumCoversEverythingBeforeTheGroupRecords)
{
    const uint32_t nB = 2, nA = 2;
    std::vector<uint8_t> a(phyrf_caldb_LayoutBytes(nB, nA));
    for (size_t i = 0; i < a.size(); i++)
        a[i] = (uint8_t)(i * 7u + (i >> 9));
    phyrf_caldb_UpdateChecksum(a.data(), (uint32_t)a.size());
    EXPECT_EQ(phyrf_caldb_VerifyChecksum(a.data(), (uint32_t)a.size()), 1u);
    EXPECT_EQ(phyrf_caldb_AreaUsable(a.data(), (uint32_t)a.size(), nB, nA), 1u);
    const struct {
        uint32_t at;
        uint32_t valid;
    } cases[] = {{0, 0}, {9, 0}, {1000000, 0}, {1889347, 0}, {1889348, 1}, {(uint32_t)a.size() - 1, 1}};
    for (const auto &c : cases) {
        a[c.at] ^= 0x10;
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(phyrf_caldb_VerifyChecksum(a.data(), (uint32_t)a.size()), c.valid) << c.at;
        EXPECT_EQ(logged(mark, "ERROR: CalDB checksum failure\n"), c.valid == 0) << c.at;
        a[c.at] ^= 0x10;
    }
    /* An area shorter than the layout of its rows is no database, also
     * with a valid checksum; one shorter than the covered part is never
     * read past its end. */
    EXPECT_EQ(phyrf_caldb_AreaUsable(a.data(), (uint32_t)a.size() - 1, nB, nA), 0u);
    EXPECT_EQ(phyrf_caldb_AreaUsable(a.data(), (uint32_t)a.size(), nB, nA + 1), 0u);
    EXPECT_EQ(phyrf_caldb_AreaUsable(a.data(), (uint32_t)a.size(), 101, 0), 0u);
    std::vector<uint8_t> shortArea(1000, 0xFF);
    EXPECT_EQ(phyrf_caldb_VerifyChecksum(shortArea.data(), (uint32_t)shortArea.size()), 0u);
    phyrf_caldb_UpdateChecksum(shortArea.data(), (uint32_t)shortArea.size());
    EXPECT_EQ(shortArea[8], 0xFFu);
}

/* Group B rows 0-2, group A rows 3-4. */
caldb_freq_table freq_table()
{
    caldb_freq_table t{};
    auto row = [&](uint32_t r, uint32_t lo, uint32_t hi, uint32_t remap, uint32_t remapped, uint32_t mapped) {
        t.row[r][0] = lo, t.row[r][1] = hi, t.row[r][2] = r, t.row[r][3] = remap;
        t.row[r][7] = remapped, t.row[r][8] = mapped;
    };
    row(0, 2400, 2484, 0, 0, 0);
    row(1, 5170, 5330, 1, 0, 0);
    row(2, 5490, 5730, 2, 1, 0);
    row(3, 2400, 2484, 0, 0, 0);
    row(4, 5170, 5330, 7, 0, 0); /* a remap index past group A's two rows */
    t.firstA = 3, t.nA = 2, t.nB = 3;
    for (uint32_t b = 0; b < CALDB_BW_INDEXES; b++) {
        t.range[CALDB_GROUP_B][b][0] = 0, t.range[CALDB_GROUP_B][b][1] = 2;
        t.range[CALDB_GROUP_A][b][0] = 3, t.range[CALDB_GROUP_A][b][1] = 4;
    }
    t.range[CALDB_GROUP_B][5][1] = 9; /* a range past group B's rows */
    return t;
}

TEST_F(CaldbArea, TheLookupMapsAFrequencyToItsSubBandOrFailsToGroupB)
{
    const caldb_freq_table t = freq_table();
    const struct {
        uint32_t group, bw, freq;
        uint32_t ok, group_out, remap, seq, is2G, inRange;
        const char *error;
    } cases[] = {
        {2, 0, 2484, 1, 2, 0, 0, 1, 0, nullptr},
        {2, 0, 5300, 1, 2, 1, 1, 0, 1, nullptr},
        {2, 1, 5500, 1, 2, 0, 2, 0, 1, nullptr}, /* remapped row: word 8 */
        {1, 0, 2412, 1, 1, 0, 3, 1, 0, nullptr},
        {2, 0, 2485, 0, 2, 0, 3, 1, 0, "ERROR: invalid band of %d\n"},
        {2, 0, 4899, 0, 2, 0, 3, 1, 0, "ERROR: invalid band of %d\n"},
        {2, 0, 5900, 0, 2, 0, 3, 0, 0, "ERROR: illegal channel access detected! asserting here\n"},
        {1, 0, 5200, 0, 2, 0, 3, 0, 0, "ERROR: illegal channel access detected! asserting here\n"},
        {2, 5, 2412, 0, 2, 0, 3, 1, 0, "ERROR: illegal channel access detected! asserting here\n"},
        {2, 255, 2412, 0, 2, 0, 3, 1, 0, "ERROR: illegal channel access detected! asserting here\n"},
    };
    for (const auto &c : cases) {
        const uint32_t mark = log_records::mark();
        caldb_lookup out{};
        EXPECT_EQ(phyrf_caldb_MapFrequency(&t, c.group, c.bw, c.freq, 4, &out), c.ok) << c.freq;
        EXPECT_EQ(out.group, c.group_out) << c.freq;
        EXPECT_EQ(out.remap, c.remap) << c.freq;
        EXPECT_EQ(out.seq, c.seq) << c.freq;
        EXPECT_EQ(out.is2G, c.is2G) << c.freq;
        EXPECT_EQ(out.inRange, c.inRange) << c.freq;
        if (c.error != nullptr)
            EXPECT_TRUE(logged(mark, c.error)) << c.freq;
        EXPECT_EQ(log_records::of(mark,
                                  ":::: frequency=%d, bandw:%d calTypeIdx=%d,  *mapToCalGroupIdx=%d, *rfsub =%d, "
                                  "*sequentialSubBandIdx=%d\n")
                      .size(),
                  1u);
    }
}

TEST(CaldbFcs, EachChainRestoresCalibratesOrKeepsItsTable)
{
    const struct {
        caldb_ptr_rec r;
        uint32_t mask, want;
    } cases[] = {
        {{{0x100, 0x200}, {0x100, 0x200}, {1, 1}, {1, 1}}, 3, CALDB_FCS_NOTHING},
        {{{0x100, 0x200}, {0x900, 0x200}, {1, 1}, {1, 1}}, 3, CALDB_FCS_RESTORE},
        {{{0x100, 0x200}, {0x100, 0x200}, {1, 1}, {0, 1}}, 1, CALDB_FCS_RESTORE},
        {{{0x100, 0x200}, {0x900, 0x200}, {0, 1}, {1, 1}}, 1, CALDB_FCS_CALIBRATE},
        {{{0x100, 0x200}, {0x900, 0x900}, {0, 1}, {1, 1}}, 3, CALDB_FCS_CALIBRATE}, /* chain 0 needs 1 first */
        {{{0x100, 0x200}, {0x900, 0x900}, {1, 0}, {1, 1}}, 3, CALDB_FCS_CALIBRATE},
        {{{0x100, 0x200}, {0x900, 0x900}, {0, 0}, {0, 0}}, 0, CALDB_FCS_NOTHING},
        {{{0x100, 0x200}, {0x100, 0x900}, {1, 0}, {1, 0}}, 1, CALDB_FCS_NOTHING},
    };
    for (const auto &c : cases)
        EXPECT_EQ(phyrf_caldb_FcsDecide(&c.r, c.mask), c.want) << &c - cases;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_caldb_FcsRxdco(&cases[0].r, 3, 1), CALDB_FCS_CALIBRATE);
    EXPECT_TRUE(logged(mark, "CheckRXDCOForFCS: Skipping restore from CALDB for RxDCO cal via debug command\n"));
    EXPECT_EQ(phyrf_caldb_FcsRxdco(&cases[0].r, 3, 0), CALDB_FCS_NOTHING);
}

}  // namespace
