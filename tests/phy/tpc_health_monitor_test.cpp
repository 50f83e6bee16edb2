// The TPC health monitor: the ring of distinct power choices of the first
// receive chain, the running sums its filter threshold clears, the checks
// that the GLUT pick follows the target power, and its run from the
// per-packet power while the TPC flag and the PHY's monitor flag are on.
#include <gtest/gtest.h>

#include "phy/tpc/phyrf_tpc_hm.h"
#include "tests/support/log_records.h"
#include "tests/support/tpc_rig.h"

namespace {

constexpr char INCREASE[] = "TPC_HM: Abnormality in GLUT pickup Tx pwr increase case";
constexpr char DECREASE[] = "TPC_HM: Abnormality in GLUT pickup Tx pwr decrease case";
constexpr char FILTER[] =
    "TPC_HM_FILTER phyID %d latest_glut_idx %d tx_pwr_perchain %d latest_tgt_pwr %d rateCode %d rtIdx %d "
    "pwrdel %d tgtdel %d";

struct pick {
    int16_t pwr, tgt;
    uint8_t glut, dac;
};

class TpcHealthMonitor : public ::testing::Test {
protected:
    phyrf_phy_ctx *phy = nullptr;
    void SetUp() override { phy = tpc_rig::lay(5180); }
    void TearDown() override { phyrf_bdf_reset(); }
    phyrf_tpc_hm &hm() { return *phyrf_tpc_hm_get(phy); }
    void update(const pick &p, uint32_t rt = 40)
    {
        const int16_t pwr[4] = {p.pwr, (int16_t)(p.pwr + 1), 0, 0};
        phyrf_tpc_HmGlutUpdate(phy, p.glut, pwr, p.tgt, p.dac, &wal_rate_table, rt);
    }
    static size_t logs(uint32_t seq, const char *fmt) { return log_records::of(seq, fmt).size(); }
};

TEST_F(TpcHealthMonitor, TheRingKeepsEachDistinctChoiceOnce)
{
    hm().threshold = 100;
    const pick seq[] = {{40, 40, 3, 9}, {40, 40, 3, 9}, {41, 40, 3, 9}, {41, 40, 4, 9}, {41, 40, 4, 9}};
    for (const pick &p : seq)
        update(p);
    EXPECT_EQ(hm().updates, 3u) << "a repeat of the last power and GLUT index is not stored";
    EXPECT_EQ(hm().ring[hm().cur].glut, 4u);
    EXPECT_EQ(hm().ring[hm().cur].pwr, 41);
    EXPECT_EQ(hm().ring[hm().cur].rateCode, wal_rate_table.rows[40].rate_code);
    for (int16_t k = 0; k < 12; k++)
        update({(int16_t)(50 + k), 40, 3, 9});
    EXPECT_EQ(hm().updates, 15u);
    EXPECT_LT(hm().cur, PHYRF_TPC_HM_RING) << "the ring wraps";
    const uint32_t before = (hm().cur + PHYRF_TPC_HM_RING - 1) % PHYRF_TPC_HM_RING;
    EXPECT_EQ(hm().ring[before].pwr, 60);
    EXPECT_EQ(hm().ring[hm().cur].pwr, 61);
}

TEST_F(TpcHealthMonitor, TheFirstReceiveChainsPowerIsWatched)
{
    phyrf_reset_SetCurChanMasks(phy, 3, 2);
    update({40, 40, 3, 9});
    EXPECT_EQ(hm().ring[hm().cur].pwr, 41) << "chain 1's power";
}

TEST_F(TpcHealthMonitor, TheFilterClearsTheRunningSumsAtItsThresholdOrADacChange)
{
    struct row {
        const char *what;
        pick second;
        uint32_t filters;
        int32_t pwrdel, tgtdel;
    };
    const row rows[] = {
        {"small changes add up", {42, 41, 3, 9}, 0, 2, 1},
        {"power change reaches the threshold", {44, 40, 3, 9}, 1, 0, 0},
        {"a falling power reaches it too", {36, 40, 3, 9}, 1, 0, 0},
        {"target change reaches it", {41, 44, 3, 9}, 1, 0, 0},
        {"a target change alone is no new choice", {40, 44, 3, 9}, 0, 0, 0},
        {"a DAC gain change", {41, 40, 3, 8}, 1, 0, 0},
    };
    for (const row &r : rows) {
        tpc_rig::lay(5180);
        hm().threshold = 4;
        const uint32_t seq = log_records::mark();
        update({40, 40, 3, 9});
        update(r.second);
        EXPECT_EQ(logs(seq, FILTER), r.filters) << r.what;
        EXPECT_EQ(hm().pwrdel, r.pwrdel) << r.what;
        EXPECT_EQ(hm().tgtdel, r.tgtdel) << r.what;
    }
}

TEST_F(TpcHealthMonitor, AGlutPickAgainstTheTargetsChangeIsAnAbnormality)
{
    struct row {
        const char *what;
        pick prev, cur;
        const char *log; /* null: none */
    };
    const row rows[] = {
        {"higher target, lower GLUT entry", {40, 40, 5, 9}, {41, 44, 4, 9}, INCREASE},
        {"higher target, same entry, lower DAC gain", {40, 40, 5, 9}, {41, 44, 5, 8}, INCREASE},
        {"higher target, higher entry", {40, 40, 5, 9}, {41, 44, 6, 9}, nullptr},
        {"lower target, higher GLUT entry", {40, 40, 5, 9}, {39, 36, 6, 9}, DECREASE},
        {"lower target, same entry, higher DAC gain", {40, 40, 5, 9}, {39, 36, 5, 10}, DECREASE},
        {"lower target, lower entry", {40, 40, 5, 9}, {39, 36, 4, 9}, nullptr},
        {"GLUT index 0 is not judged", {40, 40, 5, 9}, {41, 44, 0, 9}, nullptr},
        {"DAC gain 0 is not judged", {40, 40, 5, 0}, {41, 44, 4, 9}, nullptr},
        {"same target", {40, 40, 5, 9}, {41, 40, 4, 9}, nullptr},
    };
    for (const row &r : rows) {
        tpc_rig::lay(5180);
        hm().threshold = 100;
        update(r.prev);
        const uint32_t seq = log_records::mark();
        update(r.cur);
        EXPECT_EQ(logs(seq, INCREASE), r.log == INCREASE ? 1u : 0u) << r.what;
        EXPECT_EQ(logs(seq, DECREASE), r.log == DECREASE ? 1u : 0u) << r.what;
        EXPECT_EQ(hm().abnormal, r.log != nullptr ? 1u : 0u) << r.what;
        if (r.log != nullptr) {
            const auto prev = log_records::of(seq,
                                              "TPC_HM: Abnormality latest_tgt_pwr[prev] %d latest_glut_idx[prev] %d "
                                              "latest_dac_gain[prev] %d");
            ASSERT_EQ(prev.size(), 1u) << r.what;
            EXPECT_EQ(prev[0], (std::vector<uint32_t>{40, 5, r.prev.dac})) << r.what;
        }
    }
}

TEST_F(TpcHealthMonitor, ThePerPacketPowerFeedsItWhileBothFlagsAreOn)
{
    struct row {
        bool tpc_flag, monitor;
        uint32_t updates;
    };
    for (const row &r : {row{true, true, 1}, row{true, false, 0}, row{false, true, 0}}) {
        tpc_rig::lay(5180);
        tpc_rig::target(40, {100, 90});
        tpc_rig::ctl({80, 95}, 6);
        phyrf_tpc_pkt_state_get(phy)->flags = r.tpc_flag ? PHYRF_TPC_FLAG_HM : 0u;
        hm().on = r.monitor ? 1 : 0;
        int16_t p[2] = {};
        (void)GetRateTPCPerChain(phy, &wal_rate_table, 40, 3, 0, p, 2, 0);
        EXPECT_EQ(hm().updates, r.updates) << r.tpc_flag << r.monitor;
        if (r.updates != 0) {
            EXPECT_EQ(hm().ring[hm().cur].pwr, p[0]) << "the final power";
            EXPECT_EQ(hm().ring[hm().cur].tgt, 100) << "the rate's target power";
            EXPECT_EQ(hm().ring[hm().cur].glut, 6u) << "the CTL step's GLUT index";
        }
    }
}

}  // namespace
