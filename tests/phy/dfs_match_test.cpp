// The pulse-matching routines of the radar detection loop: rounding, the
// staggered and multiple PRI tests, the PRI margin and its scaling by the
// channel load, the PRI variance (with a zero reference, an empty line and
// sums past 32 bits) and the bin check of a filter's delay line.
#include <gtest/gtest.h>

#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/dfs/phyrf_dfs_config.h"
#include "tests/support/log_records.h"

namespace {

class DfsMatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        phyrf_dfs_load_flags_set(0);
    }
    void TearDown() override { phyrf_dfs_load_flags_set(0); }
    static dfs_delayline line(const std::vector<uint32_t> &pris, uint32_t dur = 1)
    {
        dfs_delayline dl;
        dfs_DelayLineReset(&dl);
        uint32_t ts = 0;
        for (uint32_t p : pris) {
            ts += p;
            const dfs_dl_elem e{p, dur, 0, 20, 0, ts};
            dfs_DelayLineAdd(&dl, &e);
        }
        return dl;
    }
    static dfs_match_filter variable(uint32_t numpulses = 18)
    {
        return dfs_match_filter{numpulses, 1000, 2000, DFS_PATTERN_VARIABLE, 4, 1, 1};
    }
};

TEST_F(DfsMatch, RoundingStaggeredAndMultipleTests)
{
    const struct {
        int32_t x, want;
    } rounds[] = {{149, 1}, {150, 2}, {-5, 0}, {0, 0}, {49, 0}, {50, 1}, {250, 3}, {-150, 0}};
    for (const auto &r : rounds)
        EXPECT_EQ(dfs_RoundDiv100(r.x), r.want) << r.x;
    const struct {
        uint32_t a, b, c, p, want;
    } staggered[] = {{100, 200, 300, 310, 0},
                     {100, 200, 300, 330, 1},
                     {100, 200, 300, 319, 0},
                     {100, 200, 300, 320, 1},
                     {300, 200, 100, 81, 0},
                     {300, 200, 100, 80, 1}};
    for (const auto &s : staggered)
        EXPECT_EQ(dfs_IsStaggeredPri(s.a, s.b, s.c, s.p), s.want) << s.p;
    const struct {
        uint32_t p, q, want;
    } multiples[] = {{300, 100, 1},
                     {305, 100, 1},
                     {306, 100, 0},
                     {603, 200, 1},
                     {700, 200, 0},
                     {100, 0, 0},
                     {50, 100, 0},
                     {100, 100, 1},
                     {0xFFFFFFFFu, 0x80000000u, 0}};
    for (const auto &m : multiples)
        EXPECT_EQ(dfs_IsPriMultiple(m.p, m.q), m.want) << m.p << " / " << m.q;
}

TEST_F(DfsMatch, TheMarginShrinksAndValuesGrowWithTheLoadAboveThirtyPercent)
{
    const struct {
        uint32_t flags;
        int32_t load;
        uint32_t variable, fixed, scaled10, scaled1000;
    } rows[] = {{DFS_LOAD_FLAGS, 50, 5, 4, 12, 1200},
                {DFS_LOAD_FLAGS, 30, 6, 4, 10, 1000},
                {DFS_LOAD_FLAGS, 100, 2, 2, 17, 1700},
                {DFS_LOAD_FLAGS, 250, 2, 2, 17, 1700},
                {2, 50, 6, 4, 10, 1000},
                {DFS_LOAD_FLAGS, -1, 6, 4, 10, 1000}};
    for (const auto &r : rows) {
        phyrf_dfs_load_flags_set(r.flags);
        phyrf_dfs_load_report_set(r.load);
        EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_VARIABLE), r.variable) << r.load;
        EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_STAGGERED), r.variable) << r.load;
        EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_FIXED), r.fixed) << r.load;
        EXPECT_EQ(dfs_ScaleByLoad(10), r.scaled10) << r.load;
        EXPECT_EQ(dfs_ScaleByLoad(1000), r.scaled1000) << r.load;
    }
    /* A report without a value keeps the last good load while it is current. */
    phyrf_dfs_load_flags_set(DFS_LOAD_FLAGS);
    phyrf_dfs_load_report_set(50);
    EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_VARIABLE), 5u);
    phyrf_dfs_load_report_set(-1);
    EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_VARIABLE), 5u);
    kora_sim::advance_ticks(kora_us_to_ticks(1000ull * (DFS_LOAD_CURRENT_MS + 1)));
    EXPECT_EQ(dfs_PriMargin(DFS_PATTERN_VARIABLE), 6u) << "the last load is no longer current";
}

TEST_F(DfsMatch, TheVarianceIsTheMeanSquaredDistanceFromTheNearestMultiple)
{
    const struct {
        const char *what;
        std::vector<uint32_t> pris;
        uint32_t variance, ref, want;
    } rows[] = {
        {"exact multiples", {5, 1000, 2000, 3000}, 1, 1000, 1},
        /* r = 3, 4, 3: 34 / 4 elements = 8 */
        {"mean 8 below 9", {5, 1003, 2004, 997}, 3, 1000, 1},
        {"mean 8 not below 4", {5, 1003, 2004, 997}, 2, 1000, 0},
        {"half a PRI away", {5, 1500}, 300, 1000, 0},
        {"a zero reference fails", {5, 1000}, 1000, 0, 0},
        {"an empty line fails", {}, 1000, 1000, 0},
        {"one pulse: mean 0", {1000}, 1, 1000, 1},
        /* d = 70000 below half of 200000: r² = 4.9e9, mean 2.45e9 >= 40000² */
        {"squares past 32 bits", {5, 270000}, 40000, 200000, 0},
        /* r = -1431655765 each: 31 squares overflow 64 bits, the mean 1.9857e18 does not */
        {"extreme PRIs, mean below", std::vector<uint32_t>(32, 0xFFFFFFFFu), 1500000000u, 0xAAAAAAAAu, 1},
        {"extreme PRIs, mean above", std::vector<uint32_t>(32, 0xFFFFFFFFu), 1400000000u, 0xAAAAAAAAu, 0},
    };
    for (const auto &r : rows) {
        const dfs_delayline dl = line(r.pris);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(IsVarianceCheckPassed(&dl, r.variance, r.ref), r.want) << r.what;
        const auto logs = log_records::of(seq, "DFS_DUMPS IsVarianceCheckPassed =%d var =%ld pulsevar =%d");
        ASSERT_EQ(logs.size(), 1u) << r.what;
        EXPECT_EQ(logs[0][0], r.want);
    }
    EXPECT_EQ(IsVarianceCheckPassed(nullptr, 10, 1000), 0u);
    dfs_delayline over = line({5, 1000});
    over.count = 1000; /* a count past the slots reads the slots only */
    EXPECT_EQ(IsVarianceCheckPassed(&over, 1, 1000), 1u) << "the empty slots lie on a multiple; nothing read past them";
}

TEST_F(DfsMatch, TheBinCheckCountsThePulsesOnTheReferencePriAndItsMultiples)
{
    const dfs_match_filter f = variable();
    const struct {
        const char *what;
        std::vector<uint32_t> pris;
        uint32_t ref, want;
    } rows[] = {
        {"a clean train", std::vector<uint32_t>(10, 1429), 1429, 11},
        {"a missed pulse is a multiple", {1429, 1429, 2858, 1429}, 1429, 5},
        {"a pulse between two is skipped", {1429, 1429, 700, 729, 1429}, 1429, 5},
        {"a PRI of 0 takes the reference and the next pays it back", {1429, 0, 2858, 1429}, 1429, 5},
        {"off by the margin's double", {1429, 1441}, 1429, 3},
        {"off by more", {1429, 1442}, 1429, 2},
        {"a reference below the filter's PRIs", std::vector<uint32_t>(10, 900), 900, 0},
        {"a reference above them", std::vector<uint32_t>(10, 2100), 2100, 0},
    };
    for (const auto &r : rows) {
        dfs_delayline dl = line(r.pris);
        EXPECT_EQ(dfs_BinCheckWrapper(&f, &dl, r.ref, 1), r.want) << r.what;
        EXPECT_EQ(dl.matched, r.want) << r.what;
    }
    /* Durations 4 away are skipped; 6 away when the filter's limit exceeds 9. */
    dfs_delayline dl = line({1429, 1429, 1429});
    dl.e[(dl.first + 1) % DFS_DL_SLOTS].dur = 5;
    EXPECT_EQ(dfs_BinCheck(&f, &dl, 1429, 1), 3u);
    dfs_match_filter wide = f;
    wide.maxdur = 10;
    EXPECT_EQ(dfs_BinCheck(&wide, &dl, 1429, 1), 4u);
    /* The accepted pulses' RSSI range, spread and flagged counts and times. */
    dl = line({1429, 1429, 1429});
    dl.e[(dl.first + 0) % DFS_DL_SLOTS].rssi = 12;
    dl.e[(dl.first + 2) % DFS_DL_SLOTS].rssi = 40;
    dl.e[(dl.first + 1) % DFS_DL_SLOTS].spread = 4;
    dl.e[(dl.first + 2) % DFS_DL_SLOTS].spread = 17;
    dl.e[(dl.first + 2) % DFS_DL_SLOTS].flags = 1;
    EXPECT_EQ(dfs_BinCheck(&f, &dl, 1429, 1), 4u);
    EXPECT_EQ(dl.rssi_min, 12u);
    EXPECT_EQ(dl.rssi_max, 40u);
    EXPECT_EQ(dl.spread_count, 1u);
    EXPECT_EQ(dl.flagged, 1u);
    EXPECT_EQ(dl.first_ts, 1429u);
    EXPECT_EQ(dl.last_ts, 3u * 1429u);
    EXPECT_EQ(dfs_BinCheck(nullptr, &dl, 1429, 1), 0u);
    EXPECT_EQ(dfs_BinCheck(&f, nullptr, 1429, 1), 0u);
}

TEST_F(DfsMatch, AFullLineMovesTheReferenceToTheMeanOfTheNearPris)
{
    /* 18 needed; 19 pulses at 1431 move a reference of 1427 to 1431, so a
     * pulse at 1442 (11 from 1431, 15 from 1427) counts. */
    std::vector<uint32_t> p(19, 1431);
    p.push_back(1442);
    const dfs_match_filter f{18, 1000, 2000, DFS_PATTERN_VARIABLE, 4, 0, 1};
    dfs_delayline dl = line(p);
    EXPECT_EQ(dfs_BinCheck(&f, &dl, 1427, 1), 21u);
    dfs_match_filter no_window = f;
    no_window.ignore_pri_window = 1;
    dl = line(p);
    EXPECT_EQ(dfs_BinCheck(&no_window, &dl, 1427, 1), 20u) << "1442 is 15 from the unmoved reference";
}

TEST_F(DfsMatch, AFixedPatternAcceptsOnlyMultiplesUpToItsVarianceCount)
{
    /* FCC's 3003 Hz row: PRI 333, fixed pattern, variance count 7. */
    const dfs_radar_row row{9, 3, 3003, 3003, 1, 7, 5, 0, 3, 22, 0, 0, 1, 1000, 0, 1};
    const dfs_match_filter f = dfs_MatchFilterOf(&row);
    EXPECT_EQ(f.pattern, DFS_PATTERN_FIXED);
    EXPECT_EQ(f.minpri, 326u);
    EXPECT_EQ(f.maxpri, 340u);
    /* 333, 666 (k 2), 333 and 2331 (k 7) kept; 2664 (k 8) beyond the count. */
    dfs_delayline dl = line({333, 666, 333, 333 * 7, 333 * 8});
    EXPECT_EQ(dfs_BinCheck(&f, &dl, 333, 3), 5u);
    dl = line({333, 500});
    EXPECT_EQ(dfs_BinCheck(&f, &dl, 333, 3), 2u) << "500 is no multiple of 333";
    /* A count of billions (a table's word taken as it is) looks at the
     * multiples near each PRI only: a multiple far out is kept, a PRI
     * between two multiples is not, and the check ends at once. */
    dfs_match_filter any = f;
    any.variance = 0xFFFFFFFFu;
    dl = line({333, 333u * 3000000u, 333, 500});
    EXPECT_EQ(dfs_BinCheck(&any, &dl, 333, 3), 4u);
    /* With the count one short the far pulse is skipped and its time,
     * kept in the gap, puts the next pulse off every counted multiple. */
    any.variance = 2999999;
    dl = line({333, 333u * 3000000u, 333, 500});
    EXPECT_EQ(dfs_BinCheck(&any, &dl, 333, 3), 2u) << "the far multiple lies past the count";
    const dfs_radar_row fcc0{18, 1, 700, 700, 0, 4, 5, 0, 1, 22, 0, 3, 1, 5, 0, 0};
    const dfs_match_filter f0 = dfs_MatchFilterOf(&fcc0);
    EXPECT_EQ(f0.minpri, 1425u);
    EXPECT_EQ(f0.maxpri, 1433u);
}

TEST_F(DfsMatch, TheDelayLineKeepsItsNewestThirtyTwoPulses)
{
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 40; i++)
        p.push_back(1000 + i);
    const dfs_delayline dl = line(p);
    EXPECT_EQ(dl.count, DFS_DL_SLOTS);
    EXPECT_EQ(dl.e[dl.first].pri, 1008u);
    EXPECT_EQ(dl.e[dl.last].pri, 1039u);
    dfs_delayline empty;
    dfs_DelayLineReset(&empty);
    EXPECT_EQ(empty.last, DFS_DL_SLOTS - 1);
    EXPECT_EQ(empty.count, 0u);
}

}  // namespace
