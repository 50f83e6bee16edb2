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
#include "phy/phyrf_steps.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_rig.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/trx_temp.h"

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

/* The per-chain temperatures come from a recording transceiver. */
class McPaprdTemp : public ::testing::Test {
protected:
    void SetUp() override { trx_rec_rig::install(); }
    void TearDown() override { trx_rec_rig::uninstall(); }
    paprd_rig::rig r_;
};

TEST_F(McPaprdTemp, TheTemperatureIsTheWarmestTransmitChain)
{
    trx_rec_rig::temps_set({40, -7});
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

namespace {

constexpr uint32_t k_dev_paprd = 11;

uint32_t dpd_runs()
{
    const phyrf_step_journal *j = phyrf_step_journal_get();
    uint32_t n = 0;
    for (uint32_t i = 0; i < j->n && i < PHYRF_STEP_JOURNAL; i++)
        n += j->c[i].kind == PHYRF_STEP_CAL_DPD ? 1u : 0u;
    return n;
}

/* A PHY calibrated at 40 °C on 5180 MHz with a drift limit of 5 °C and
 * thermal scaling on, its temperature timer running. */
class McPaprdTempTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        paprd_rig::rig::channel(5180, k_mode_5g, k_home, 1, 1);
        phyrf_paprd_therm *t = phyrf_mc_PaprdTherm(0);
        t->tempTimerStatus = 1;
        t->thermalChannel = 5180;
        t->calTemp = 40;
        t->dpdTemperatureDelta = 5;
        *phyrf_mc_LastTemp() = 40;
        hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_THERMAL_SCALING] = 1;
        hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_THERMAL_SLOPE] = 23;
        chip_.in_bytes[k_dev_paprd] = 1;
        chip_.handler[k_dev_paprd] = [](void *in, void *out) {
            if (static_cast<uint8_t *>(in)[0] == 16 && out != nullptr)
                static_cast<uint8_t *>(out)[0] = 0x11;
            return 1u;
        };
    }
    void tick(int16_t temp)
    {
        trx_temp::reading(temp);
        chip_.calls.clear();
        dpd_temp_timer_handler_0(nullptr, paprd_rig::rig::phy0w());
    }
    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> out;
        for (const auto &c : chip_.calls)
            if (c.id == k_dev_paprd)
                out.push_back(c.in.at(0));
        return out;
    }
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
    trx_temp::scope temp_{40};
};

TEST_F(McPaprdTempTick, ADriftAtTheLimitRetriggersAndOneDegreeLessRescales)
{
    const struct {
        const char *what;
        uint8_t fw_mode;
        int16_t temp;
        uint32_t dpd_runs;
        std::vector<uint32_t> codes;
        uint32_t timer_after;
    } rows[] = {{"one degree less: rescale", 0, 44, 0, {16, 13}, 1},
                {"cooler by one degree less: rescale", 0, 36, 0, {16, 13}, 1},
                {"at the limit: retrigger", 0, 45, 1, {}, 0},
                {"unchanged: nothing", 0, 40, 0, {}, 1},
                {"factory test beyond the limit: rescale only", 1, 50, 0, {16, 13}, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        platform_set_fw_mode(row.fw_mode);
        phyrf_mc_PaprdTherm(0)->tempTimerStatus = 1;
        *phyrf_mc_LastTemp() = 40;
        /* The journal keeps its first calls only: each row starts it empty. */
        *phyrf_step_journal_get() = {};
        const uint32_t runs = dpd_runs(), mark = log_records::mark();
        tick(row.temp);
        EXPECT_EQ(dpd_runs() - runs, row.dpd_runs);
        EXPECT_EQ(codes(), row.codes);
        EXPECT_EQ(phyrf_mc_PaprdTherm(0)->tempTimerStatus, row.timer_after);
        EXPECT_EQ(log_records::of(mark, "wifiradar: Temp DPD retrigger needed so Abort Wifi Radar Cal").size(),
                  row.dpd_runs);
        if (row.fw_mode == 0 && !row.codes.empty())
            EXPECT_EQ(log_records::of(mark, "PAPRD : Apply Temp Scaling tempDiff_scale %d"),
                      (std::vector<std::vector<uint32_t>>{{(uint32_t)(row.temp - 40)}}));
    }
}

TEST_F(McPaprdTempTick, ATickOffTheCalibratedHomeChannelStopsTheSupervision)
{
    const struct {
        uint16_t mhz, flags;
    } rows[] = {{5200, k_home}, {5180, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mhz * 10 + row.flags);
        paprd_rig::rig::channel(row.mhz, k_mode_5g, row.flags, 1, 1);
        phyrf_mc_PaprdTherm(0)->tempTimerStatus = 1;
        phyrf_mc_PaprdTherm(0)->thermalChannel = 5180;
        const uint32_t mark = log_records::mark();
        tick(50);
        EXPECT_EQ(phyrf_mc_PaprdTherm(0)->tempTimerStatus, 0u);
        EXPECT_EQ(phyrf_mc_PaprdTherm(0)->thermalChannel, 0u);
        EXPECT_EQ(
            log_records::of(mark,
                            "PAPRD: Abort TempRecal phy %d Channel %d thermal channel %d  HwDisable %d bHomeChan %d "
                            "isMccLite %d tempTimerStatus %d")
                .size(),
            1u);
        EXPECT_TRUE(codes().empty());
    }
}

TEST_F(McPaprdTempTick, ARetriggerWaitsWhileACalibrationRuns)
{
    phyrf_mc_PaprdCtx(0)->step = PHYRF_PAPRD_SM_FRAME_SENT;
    const uint32_t runs = dpd_runs(), mark = log_records::mark();
    tick(46);
    EXPECT_EQ(dpd_runs(), runs);
    EXPECT_EQ(log_records::of(mark, "Calibration is in progress on other phy, cur phyId %d").size(), 1u);
    EXPECT_EQ(*phyrf_mc_LastTemp(), 40) << "the next tick tries again";
    EXPECT_EQ(phyrf_mc_PaprdTherm(0)->tempTimerStatus, 1u);
}

}  // namespace
