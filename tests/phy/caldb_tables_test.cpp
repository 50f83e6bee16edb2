// The calibration database in use: the host's area taken only when it is
// long enough for its layout and its checksum holds, the table-pointer
// records pointed at the current channel's sub-band tables and their valid
// words, the per-type restore-or-calibrate decision over them, the debug
// override, and the update mask of new valid tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "tests/support/caldb_rig.h"
#include "tests/support/log_records.h"

namespace {

using caldb_rig::rig;

TEST(CaldbTables, TheHostsAreaIsTakenOnlyWholeAndWithItsChecksum)
{
    rig r;
    EXPECT_EQ(phyrf_caldb(), nullptr) << "nothing downloaded";
    r.lend();
    EXPECT_EQ(phyrf_caldb(), r.area.data());
    EXPECT_EQ(phyrf_caldb_Len(), r.area.size());
    const char *absent =
        "calDbPtr is a Null pointer: the host's area of %d bytes is short of its layout or fails its checksum";
    /* One byte short of the layout: absent. */
    uint32_t mark = log_records::mark();
    r.lend((uint32_t)r.area.size() - 1);
    EXPECT_EQ(phyrf_caldb(), nullptr);
    EXPECT_EQ(log_records::of(mark, absent).size(), 1u);
    /* A flipped byte in the covered part: absent, checked once. */
    std::vector<uint8_t> other = r.area;
    other[1000] ^= 1;
    mark = log_records::mark();
    phyrf_caldb_area_override(other.data(), (uint32_t)other.size());
    EXPECT_EQ(phyrf_caldb(), nullptr);
    EXPECT_EQ(phyrf_caldb(), nullptr);
    EXPECT_EQ(log_records::of(mark, absent).size(), 1u);
}

TEST(CaldbTables, TheCurrentRecordsPointAtTheSubBandsTablesAndDecidePerChain)
{
    rig r;
    r.valid(CALDB_T_RXDCO, CALDB_GROUP_A, 1, 0, 1);
    r.lend();
    phyrf_caldb_GetTablePtrs(nullptr, 4);
    const caldb_ptr_rec *rx = phyrf_caldb_PtrRec(4, 0);
    ASSERT_NE(rx, nullptr);
    EXPECT_EQ(rx->cur[0], r.addr(CALDB_T_RXDCO, CALDB_GROUP_A, 1, 0));
    EXPECT_EQ(rx->cur[1], r.addr(CALDB_T_RXDCO, CALDB_GROUP_A, 1, 1));
    EXPECT_EQ(rx->curValid[0], 1u);
    EXPECT_EQ(rx->curValid[1], 0u);
    uint32_t d = 99;
    /* Chain 0 restores, chain 1 calibrates: calibrate; chain 0 alone
     * restores; once committed it is kept. */
    EXPECT_EQ(phyrf_caldb_FcsCheck(nullptr, 3, 4, &d), 1u);
    EXPECT_EQ(d, CALDB_FCS_CALIBRATE);
    phyrf_caldb_FcsCheck(nullptr, 1, 4, &d);
    EXPECT_EQ(d, CALDB_FCS_RESTORE);
    phyrf_caldb_Commit(4, 1);
    phyrf_caldb_FcsCheck(nullptr, 1, 4, &d);
    EXPECT_EQ(d, CALDB_FCS_NOTHING);
    /* The debug override calibrates, logged. */
    phyrf_caldb_fcsOverride = 1u << 4;
    const uint32_t mark = log_records::mark();
    phyrf_caldb_FcsCheck(nullptr, 1, 4, &d);
    EXPECT_EQ(d, CALDB_FCS_CALIBRATE);
    EXPECT_EQ(
        log_records::of(mark, "CheckRXDCOForFCS: Skipping restore from CALDB for RxDCO cal via debug command\n").size(),
        1u);
    phyrf_caldb_fcsOverride = 0;

    /* The DAC tables of the group-0 records, at the row's sub-band; the
     * DPD memory tables of region 4 at table index 0. */
    phyrf_caldb_GetTablePtrs(nullptr, 1);
    EXPECT_EQ(phyrf_caldb_PtrRec(1, 0)->cur[0], (uint32_t)(uintptr_t)r.area.data() + 84u + 1u * 5416u + 4320u);
    phyrf_caldb_GetTablePtrs(nullptr, 14);
    EXPECT_EQ(phyrf_caldb_PtrRec(14, 0)->cur[1], (uint32_t)(uintptr_t)r.area.data() + 1323852u + 1u * 52224u + 2176u);
    /* On 2.4 GHz the records move to sub-band 0. */
    rig::on(2437);
    phyrf_caldb_GetTablePtrs(nullptr, 4);
    EXPECT_EQ(rx->cur[0], r.addr(CALDB_T_RXDCO, CALDB_GROUP_A, 0, 0));
    EXPECT_EQ(rx->curValid[0], 0u);
}

TEST(CaldbTables, ATypeWithoutTablesOnlyLooksUpAndDecidesNothing)
{
    rig r;
    r.lend();
    phyrf_caldb_GetTablePtrs(nullptr, 4);
    phyrf_caldb_GetTablePtrs(nullptr, 5);
    std::vector<caldb_ptr_rec> before;
    for (uint32_t t : {0u, 1u, 4u, 13u, 14u, 23u})
        before.push_back(*phyrf_caldb_PtrRec(t, 0));
    for (uint32_t k = 0; k < CALDB_COMB_TABLES; k++)
        before.push_back(*phyrf_caldb_PtrRec(5, 0, k));
    const uint32_t mark = log_records::mark();
    phyrf_caldb_GetTablePtrs(nullptr, 3);
    EXPECT_EQ(log_records::of(mark,
                              ":::: frequency=%d, bandw:%d calTypeIdx=%d,  *mapToCalGroupIdx=%d, *rfsub =%d, "
                              "*sequentialSubBandIdx=%d\n")
                  .size(),
              1u);
    std::vector<caldb_ptr_rec> after;
    for (uint32_t t : {0u, 1u, 4u, 13u, 14u, 23u})
        after.push_back(*phyrf_caldb_PtrRec(t, 0));
    for (uint32_t k = 0; k < CALDB_COMB_TABLES; k++)
        after.push_back(*phyrf_caldb_PtrRec(5, 0, k));
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(memcmp(before.data(), after.data(), before.size() * sizeof(caldb_ptr_rec)), 0);
    EXPECT_EQ(phyrf_caldb_PtrRec(3, 0), nullptr);
    uint32_t d = 99;
    phyrf_caldb_FcsCheck(nullptr, 3, 3, &d);
    EXPECT_EQ(d, CALDB_FCS_NOTHING);
}

TEST(CaldbTables, TheCombinedTablesDecideTogetherAndNewValidTablesMarkTheUpdateMask)
{
    rig r;
    r.valid(CALDB_T_COMBIQ0, CALDB_GROUP_A, 1, 0, 1);
    r.valid(CALDB_T_COMBIQ1, CALDB_GROUP_A, 1, 0, 1);
    r.lend();
    phyrf_caldb_GetTablePtrs(nullptr, 5);
    uint32_t d = 0;
    phyrf_caldb_FcsCheck(nullptr, 1, 5, &d);
    EXPECT_EQ(d, CALDB_FCS_CALIBRATE) << "table 2 has nothing valid";
    r.valid(CALDB_T_COMBIQ2, CALDB_GROUP_A, 1, 0, 1);
    phyrf_caldb_GetTablePtrs(nullptr, 5);
    phyrf_caldb_FcsCheck(nullptr, 1, 5, &d);
    EXPECT_EQ(d, CALDB_FCS_RESTORE);

    EXPECT_EQ(phyrf_caldb_GetUpdateMask(), 0u);
    phyrf_caldb_GetTablePtrs(nullptr, 0);
    phyrf_caldb_SetValid(0, 1, 1);
    EXPECT_EQ(phyrf_caldb_PtrRec(0, 0)->curValid[1], 1u);
    const uint32_t off = phyrf_caldb_TableOff(CALDB_T_ADC, CALDB_GROUP_A, 1, 1, 0, caldb_rig::kNB, caldb_rig::kNA);
    EXPECT_EQ(r.area[off], 1u) << "the table's valid word";
    phyrf_caldb_GetTablePtrs(nullptr, 23);
    phyrf_caldb_SetValid(23, 0, 1);
    phyrf_caldb_SetValid(4, 0, 1); /* RxDCO has no bit */
    EXPECT_EQ(phyrf_caldb_GetUpdateMask(), 1u << 3 | 1u << 18);
}

TEST(CaldbTables, TheGroupOfATypeAndTheSplitModeFollowTheContextAndTheModeIndex)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    const uint32_t saved = phyRfMode;
    /* mode: the PHY/RF mode index before the call; an index past 7 reads
     * as 0 and is left 0. */
    const struct {
        bool ctx;
        uint32_t mode, type;
        uint32_t group, sbs, mode_after;
    } cases[] = {
        {true, 0, 1, CALDB_GROUP0, 0, 0},
        {true, 0, 2, CALDB_GROUP0, 0, 0},
        {true, 0, 15, CALDB_GROUP0, 0, 0},
        {true, 0, 16, CALDB_GROUP0, 0, 0},
        {true, 0, 4, CALDB_GROUP_A, 0, 0},
        {true, 0, 0, CALDB_GROUP_A, 0, 0},
        {true, 0, 3, CALDB_GROUP_A, 0, 0},
        {true, 5, 14, CALDB_GROUP_A, 1, 5},
        {true, 5, 1, CALDB_GROUP0, 1, 5},
        {true, 4, 1, CALDB_GROUP0, 0, 4},
        {true, 13, 1, CALDB_GROUP0, 0, 0},
        {false, 5, 1, CALDB_GROUP_A, 0, 5},
        {false, 9, 2, CALDB_GROUP_A, 0, 0},
    };
    for (const auto &c : cases) {
        phyrf_phy_ctx *ctx = c.ctx ? phy : nullptr;
        phyRfMode = c.mode;
        EXPECT_EQ(phyrf_caldb_GetCalGroup(ctx, c.type), c.group) << c.ctx << " " << c.mode << " " << c.type;
        EXPECT_EQ(phyRfMode, c.mode_after) << c.mode;
        phyRfMode = c.mode;
        EXPECT_EQ(phyrf_cal_IsSbs(ctx), c.sbs) << c.ctx << " " << c.mode;
        EXPECT_EQ(phyRfMode, c.mode_after) << c.mode;
    }
    phyRfMode = saved;
}

}  // namespace

namespace {

uint32_t rd16(const std::vector<uint8_t> &a, size_t at) { return (uint32_t)a[at] | (uint32_t)a[at + 1] << 8; }
uint32_t rd32(const std::vector<uint8_t> &a, size_t at) { return rd16(a, at) | rd16(a, at + 2) << 16; }

TEST(CaldbSynopsis, ARecordHoldsTheChannelItsStampsAndItsCurrentTablesUpToTheLastIndex)
{
    rig r;
    (*phyrf_caldb_freq_table()).row[3][6] = 5200; /* group A's 5 GHz row maps TPC to 5200 */
    r.valid(CALDB_T_RXDCO, CALDB_GROUP_A, 1, 1, 1);
    r.lend();
    phyrf_caldb_GetTablePtrs(nullptr, 4);
    ASSERT_EQ(phyrf_caldb_UpdateSynopsis(3, 5180, 5190, 0, 0, 1000, 4500), 1u);
    const size_t at = 1861092u + 3u * 140u;
    EXPECT_EQ(rd16(r.area, at), 3u);
    EXPECT_EQ(r.area[at + 2], 0u);
    EXPECT_EQ(rd32(r.area, at + 4), 1000u);
    EXPECT_EQ(rd32(r.area, at + 8), 4500u);
    EXPECT_EQ(rd16(r.area, at + 12), 5180u);
    EXPECT_EQ(rd16(r.area, at + 14), 5190u);
    EXPECT_EQ(rd16(r.area, at + 18), 5200u);
    EXPECT_EQ(rd32(r.area, at + 24), r.addr(CALDB_T_RXDCO, CALDB_GROUP_A, 1, 1));
    EXPECT_EQ(r.area[at + 29], 1u);
    EXPECT_EQ(r.area[at + 28], 0u);
    /* The channel's TPC frequency: the row's, its own outside the rows. */
    uint32_t f = 0, cls = 9;
    phyrf_caldb_GetTpcFreq(5180, 0, &f, &cls);
    EXPECT_EQ(f, 5200u);
    EXPECT_EQ(cls, 0u);
    phyrf_caldb_GetTpcFreq(5900, 0, &f, &cls);
    EXPECT_EQ(f, 5900u);
    phyrf_caldb_GetTpcFreq(2412, 0, &f, &cls);
    EXPECT_EQ(f, 2412u) << "a row without a TPC frequency";
    /* 199 is the last index; 200 is refused and logged. */
    EXPECT_EQ(phyrf_caldb_UpdateSynopsis(199, 2412, 2412, 0, 0, 0, 1), 1u);
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_caldb_UpdateSynopsis(200, 2412, 2412, 0, 0, 0, 1), 0u);
    EXPECT_EQ(log_records::of(mark, "update Failed for calChTablEntry:%d chan:%d phymode:%d"),
              (std::vector<std::vector<uint32_t>>{{200, 2412, 0}}));
    /* Without a database nothing is written. */
    phyrf_caldb_area_override(nullptr, 0);
    EXPECT_EQ(phyrf_caldb_UpdateSynopsis(0, 2412, 2412, 0, 0, 0, 1), 0u);
}

TEST(CaldbSynopsis, TheChannelsRecordIsFoundByItsTpcFrequencyAndClassUntilAnUnusedOne)
{
    rig r;
    r.lend();
    for (uint32_t i = 0; i < 4; i++)
        ASSERT_EQ(phyrf_caldb_UpdateSynopsis(i, 5180 + 20 * i, 5180 + 20 * i, 0, i == 2 ? 6 : 0, 0, 1), 1u);
    phyrf_caldb_InvalidateEntry(4);
    EXPECT_EQ(phyrf_caldb_FindEntry(5220, phyrf_caldb_ModeClass(6)), 2u);
    EXPECT_EQ(phyrf_caldb_FindEntry(5240, 0), 3u);
    EXPECT_EQ(phyrf_caldb_FindEntry(5220, 0), 0u) << "another class";
    phyrf_caldb_InvalidateEntry(2);
    EXPECT_EQ(phyrf_caldb_FindEntry(5240, 0), 0u) << "the search ends before the unused record";
    /* The temperature of a calibration goes into the channel's record. */
    phyrf_caldb_SetCalTemperature(1, 47);
    EXPECT_EQ(phyrf_caldb_CalTemperature(1), 47u);
    EXPECT_EQ(rd16(r.area, 1861092u + 140u + 98u), 47u);
}

}  // namespace
