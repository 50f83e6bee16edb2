// The multi-chain PAPRD layer: the DPD state machine over a PAPRD object
// whose steps leave the next state as the transceiver's do, the PA
// temperature from the chain sensors and the TD value of the PAPRD log
// records.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_mc_paprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_rig.h"

namespace {

constexpr uint16_t k_home = 0x8;
constexpr uint32_t k_mode_2g = 3, k_mode_5g = 10;

/* The slots of the machine's steps. */
enum : uint32_t {
    S_STEP_1124D = 79,
    S_START = 81,
    S_INIT = 82,
    S_RETRIES = 83,
    S_XMIT = 84,
    S_DATA = 85,
    S_NOOP = 86,
    S_ENABLE = 87,
    S_TEARDOWN = 88,
    S_MEM_DPD = 89,
};

/* A PAPRD object whose steps write the state a step of the transceiver
 * leaves; after the data step the next state is `after_data`. */
class stepping_paprd final : public HcaHwComponentTrx_paprd {
public:
    std::vector<uint32_t> slots;
    uint32_t after_data = PHYRF_PAPRD_SM_NEXT_TABLE;
    uint32_t Slot(uint32_t slot, const uint32_t *a) override
    {
        phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
        if (slot >= S_STEP_1124D && slot <= S_MEM_DPD)
            slots.push_back(slot);
        switch (slot) {
        case S_START: c->step = PHYRF_PAPRD_SM_STARTED; break;
        case S_INIT: c->step = PHYRF_PAPRD_SM_NEXT_TABLE; break;
        case S_RETRIES: c->step = PHYRF_PAPRD_SM_SEND_FRAME; break;
        case S_XMIT:
            c->framePending = 1;
            c->step = PHYRF_PAPRD_SM_FRAME_SENT;
            break;
        case S_DATA: c->step = after_data; break;
        case S_ENABLE: c->step = PHYRF_PAPRD_SM_STOP; break;
        case S_TEARDOWN:
            c->framePending = 1;
            c->step = PHYRF_PAPRD_SM_IDLE;
            break;
        case S_MEM_DPD: c->step = PHYRF_PAPRD_SM_ALL_TRAINED; break;
        default: break;
        }
        return HcaHwComponentTrx_paprd::Slot(slot, a);
    }
};

class McPaprd : public ::testing::Test {
protected:
    McPaprd() : paprd_(new stepping_paprd), r_(paprd_) {}
    std::vector<std::vector<uint32_t>> states(uint32_t mark) { return log_records::of(mark, "PAPRD:SM state %d"); }
    stepping_paprd *paprd_;
    paprd_rig::rig r_;
};

TEST_F(McPaprd, ACalibrationRunsFromTheStartToItsFirstFrameAndOnFromEachCompletion)
{
    uint32_t mark = log_records::mark();
    phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0());
    EXPECT_EQ(states(mark), (std::vector<std::vector<uint32_t>>{{5}, {7}, {0}, {2}}));
    EXPECT_EQ(paprd_->slots, (std::vector<uint32_t>{S_START, S_INIT, S_RETRIES, S_XMIT}));

    const struct {
        uint32_t after_data;
        std::vector<std::vector<uint32_t>> states;
        std::vector<uint32_t> slots;
    } rows[] = {
        {PHYRF_PAPRD_SM_NEXT_TABLE, {{3}, {0}, {2}}, {S_DATA, S_RETRIES, S_XMIT}},
        {PHYRF_PAPRD_SM_MEM_DPD, {{3}, {8}, {6}, {4}}, {S_DATA, S_MEM_DPD, S_ENABLE, S_TEARDOWN, S_STEP_1124D}},
        {PHYRF_PAPRD_SM_ALL_TRAINED, {{3}, {6}, {4}}, {S_DATA, S_ENABLE, S_TEARDOWN, S_STEP_1124D}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.after_data);
        phyrf_mc_PaprdCtx(0)->step = PHYRF_PAPRD_SM_FRAME_SENT;
        paprd_->after_data = row.after_data;
        paprd_->slots.clear();
        mark = log_records::mark();
        phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0());
        EXPECT_EQ(states(mark), row.states);
        EXPECT_EQ(paprd_->slots, row.slots);
        EXPECT_EQ(phyrf_mc_PaprdCtx(0)->framePending, 1u);
    }
    EXPECT_EQ(phyrf_mc_PaprdCtx(0)->step, (uint32_t)PHYRF_PAPRD_SM_IDLE) << "the teardown leaves the PHY idle";
}

TEST_F(McPaprd, StateTenRestartsTheTableLoopAndStatesNoStepProducesEndTheRun)
{
    const struct {
        uint32_t state;
        std::vector<std::vector<uint32_t>> states;
        std::vector<uint32_t> slots;
        uint32_t left;
    } rows[] = {
        {PHYRF_PAPRD_SM_RESTART, {{10}, {0}, {2}}, {S_RETRIES, S_XMIT}, PHYRF_PAPRD_SM_FRAME_SENT},
        {PHYRF_PAPRD_SM_UNUSED_1, {{1}}, {}, PHYRF_PAPRD_SM_IDLE},
        {PHYRF_PAPRD_SM_UNUSED_9, {{9}}, {S_NOOP}, PHYRF_PAPRD_SM_IDLE},
        {11, {{11}}, {}, PHYRF_PAPRD_SM_IDLE},
        {0xFFFFFFFFu, {{0xFFFFFFFFu}}, {}, PHYRF_PAPRD_SM_IDLE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.state);
        phyrf_mc_PaprdCtx(0)->step = row.state;
        paprd_->slots.clear();
        const uint32_t mark = log_records::mark();
        phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0());
        EXPECT_EQ(states(mark), row.states);
        EXPECT_EQ(paprd_->slots, row.slots);
        EXPECT_EQ(phyrf_mc_PaprdCtx(0)->step, row.left);
    }
}

TEST_F(McPaprd, ARunCancelsAnArmedRecoveryTimer)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
    c->recoveryArmed = 1;
    const uint32_t mark = log_records::mark();
    phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0());
    EXPECT_EQ(c->recoveryArmed, 0u);
    EXPECT_FALSE(cmnos_timer_is_armed(&c->recoveryTimer));
    EXPECT_EQ(log_records::of(mark, "PAPRD Calibration : Cancel Timer channel %d home chan %d").size(), 1u);
}

class McPaprdTemp : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (uint32_t c = 0; c < 2; c++)
            phyrf_bdf_chain_temp_set(0, c, 255);
    }
    paprd_rig::rig r_;
};

TEST_F(McPaprdTemp, TheTemperatureIsTheWarmestTransmitChain)
{
    phyrf_bdf_chain_temp_set(0, 0, 40);
    phyrf_bdf_chain_temp_set(0, 1, (uint32_t)(uint16_t)-7);
    const struct {
        uint16_t tx;
        int16_t want;
    } rows[] = {{0, -1}, {1, 40}, {2, -7}, {3, 40}, {4, -255}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tx);
        paprd_rig::rig::channel(5180, k_mode_5g, k_home, row.tx, 1);
        EXPECT_EQ(readCurrentTemp(paprd_rig::rig::phy0()), row.want);
    }
    EXPECT_EQ(readCurrentTemp(nullptr), -1);
    phyrf_phy_ctx other = *paprd_rig::rig::phy0();
    other.phy_id = 1;
    EXPECT_EQ(readCurrentTemp(&other), -1);
}

TEST_F(McPaprdTemp, TheTdValueFollowsThePhyRfMode)
{
    const struct {
        uint32_t rf_mode, phy_mode, want, mode_after;
    } rows[] = {{3, k_mode_5g, 0, 3},
                {0, k_mode_2g, 1, 0},
                {0, k_mode_5g, 2, 0},
                {1, k_mode_5g, 1, 1},
                {6, k_mode_2g, 0, 6},
                {9, k_mode_2g, 1, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rf_mode);
        phyRfMode = row.rf_mode;
        paprd_rig::rig::channel(5180, row.phy_mode, k_home, 1, 1);
        EXPECT_EQ(phyrf_mc_PaprdGetTd(paprd_rig::rig::phy0()), row.want);
        EXPECT_EQ(phyRfMode, row.mode_after);
    }
}

}  // namespace
