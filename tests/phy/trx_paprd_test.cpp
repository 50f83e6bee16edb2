// The transceiver's PAPRD interface and this chip's PAPRD object, reached
// through processCmd of a transceiver whose cal sub-component holds it,
// over a recording chip layer (the PAPRD device commands are chip-layer
// operation 11, their code the block's first byte).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/bdf_image.h"
#include "phy/bdf/phyrf_bdf_view.h"
#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/paprd/phypaprd.h"
#include "phy/phyrf_mc_paprd.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_rig.h"
#include "tests/support/paprd_training.h"

namespace {

constexpr uint32_t k_dev_paprd = 11;
constexpr uint16_t k_home = 0x8;
constexpr uint32_t k_mode_2g = 3, k_mode_5g = 10;

/* A PAPRD object that overrides nothing. */
class bare_paprd final : public HcaHwComponentTrx_paprd {};

/* A PAPRD object whose every slot answers 7. */
class sevens_paprd final : public HcaHwComponentTrx_paprd {
public:
    uint32_t Slot(uint32_t, const uint32_t *) override { return 7; }
};

class PaprdIface : public ::testing::Test {};

TEST_F(PaprdIface, AnObjectOverridingNothingAnswersTheDefaults)
{
    paprd_rig::rig r(new bare_paprd);
    const struct {
        uint32_t id;
        std::vector<uint32_t> words;
        uint32_t want;
    } rows[] = {{0x11220, {1}, 64},
                {0x1121A, {1}, 2},
                {0x11203, {1}, 1},
                {0x11223, {1}, 1},
                {0x11226, {1}, 1},
                {0x11246, {1}, 1},
                {0x11264, {1}, 1},
                {0x11217, {0}, 0},
                {0x11218, {1}, 0},
                {0x11205, {1}, 0},
                {0x11262, {1}, HCA_CMD_UNKNOWN},
                {0x11266, {1}, HCA_CMD_UNKNOWN}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(r.cmd(row.id, row.words), row.want);
    }
    EXPECT_NE(r.cmd(0x11217, {1}), 0u) << "a non-zero argument gets the interface's area";
}

TEST_F(PaprdIface, OnlyTheResultIdsAnswerTheirOperation)
{
    paprd_rig::rig r(new sevens_paprd);
    const struct {
        uint32_t id;
        uint32_t want;
    } rows[] = {{0x11260, 0}, {0x11240, 0}, {0x11236, 0}, {0x1122D, 7}, {0x11265, 7}, {0x1124E, 7}, {0x1124F, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(r.cmd(row.id, {paprd_rig::rig::phy0w(), 0, 0, 0}), row.want);
    }
}

class PaprdChip : public ::testing::Test {
protected:
    void SetUp() override { chip_.in_bytes[k_dev_paprd] = PAPRD_FRAME_BYTES; }
    /* The device command codes run since the last clear. */
    std::vector<uint32_t> codes() const
    {
        std::vector<uint32_t> out;
        for (const auto &c : chip_.calls)
            if (c.id == k_dev_paprd && !c.in.empty())
                out.push_back(c.in[0]);
        return out;
    }
    uint8_t *section() { return hcaPaprdBdf(0)->section; }
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
};

TEST_F(PaprdChip, BoardDataAnswersFollowThePaprdSection)
{
    const uint32_t h = paprd_rig::rig::phy0w();
    EXPECT_EQ(r_.cmd(0x1122D, {h}), 0u);
    EXPECT_EQ(r_.cmd(0x11265, {h}), 0u);
    section()[HCA_PAPRD_BDF_ENABLE] = 1;
    section()[HCA_PAPRD_BDF_THERMAL_SCALING] = 1;
    section()[HCA_PAPRD_BDF_THERMAL_SLOPE] = 23;
    EXPECT_EQ(r_.cmd(0x1122D, {h}), 1u);
    EXPECT_EQ(r_.cmd(0x11265, {h}), 2u) << "the enable mask is the enable shifted to bit 1";
    EXPECT_EQ(r_.cmd(0x11244, {h, 14}), 1u);
    EXPECT_EQ(r_.cmd(0x11238, {h}), 1u);
    EXPECT_EQ(r_.cmd(0x11239, {h}), 23u);
    EXPECT_EQ(r_.cmd(0x11230, {h}), 3u) << "the restore's attempt limit";

    section()[HCA_PAPRD_BDF_ENABLE] = 0;
    phy_paprd_state()->enable = 1;
    EXPECT_EQ(r_.cmd(0x1122D, {h}), 0u) << "mission mode reads the board only";
    platform_set_fw_mode(1);
    EXPECT_EQ(r_.cmd(0x1122D, {h}), 1u) << "factory test: the training state's enable counts";
    EXPECT_EQ(r_.cmd(0x11244, {h, 14}), 1u);
    EXPECT_TRUE(codes().empty());
}

TEST_F(PaprdChip, TemperatureRecalibrationConfiguration)
{
    const struct {
        uint8_t recal, delta;
        uint32_t want;
        uint8_t threshold;
    } rows[] = {{0, 5, 0, 0xAA}, {1, 0, 1, HCA_PAPRD_TEMP_DELTA_DEFAULT}, {1, 5, 1, 5}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.delta);
        section()[HCA_PAPRD_BDF_TEMP_RECAL] = row.recal;
        section()[HCA_PAPRD_BDF_TEMP_DELTA] = row.delta;
        uint8_t thr = 0xAA;
        EXPECT_EQ(hcaTrxCmd_1122F(paprd_rig::rig::phy0w(), hcaPtrWord(&thr)), row.want);
        EXPECT_EQ(thr, row.threshold);
    }
}

TEST_F(PaprdChip, TheDpdChannelRangeNeedsBothEnds)
{
    const struct {
        uint16_t start, end;
        uint32_t want_start, want_end;
    } rows[] = {{5180, 0, 0, 0}, {0, 5320, 0, 0}, {5180, 5320, 5180, 5320}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.start);
        section()[HCA_PAPRD_BDF_DPD_START] = (uint8_t)row.start;
        section()[HCA_PAPRD_BDF_DPD_START + 1] = (uint8_t)(row.start >> 8);
        section()[HCA_PAPRD_BDF_DPD_END] = (uint8_t)row.end;
        section()[HCA_PAPRD_BDF_DPD_END + 1] = (uint8_t)(row.end >> 8);
        uint32_t s = 0xFFFF, e = 0xFFFF;
        (void)r_.cmd(0x1122C, {paprd_rig::rig::phy0w(), hcaPtrWord(&s), hcaPtrWord(&e), 0});
        EXPECT_EQ(s, row.want_start);
        EXPECT_EQ(e, row.want_end);
    }
}

TEST_F(PaprdChip, NextUntrainedIndexWalksTheRange)
{
    using P = HcaHwComponentTrxKeld_Pellor_paprd;
    const struct {
        uint32_t chain, lo, hi, done, want;
    } rows[] = {{0, 4, 7, 0xF0, 8}, {0, 5, 4, 0, 8}, {1, 0, 3, 0x1, 1}, {1, 8, 15, 0x1FF, 9}, {2, 0, 3, 0, 8}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.want);
        phy_paprd_state()->doneMask[row.chain & 1u] = row.done;
        EXPECT_EQ(P::NextUntrainedIndex(row.chain, row.lo, row.hi), row.want);
    }
}

TEST_F(PaprdChip, AFailedTableIsRetrainedWhileRetriesRemain)
{
    const struct {
        int8_t retry;
        uint32_t want;
    } rows[] = {{6, 1}, {7, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.retry);
        PaprdStruct *s = phy_paprd_state();
        s->doneMask[0] = 0x0F, s->failMask[0] = 0;
        s->doneMask[1] = 0x0F, s->failMask[1] = 0x3;
        phyrf_reset_struct_get()->cur_tbl_idx = 0;
        phyrf_mc_PaprdCtx(0)->retry_dpd = row.retry;
        EXPECT_EQ(HcaHwComponentTrxKeld_Pellor_paprd::CheckCalibrationFailure(0), row.want);
        EXPECT_EQ(s->doneMask[1], 0xCu);
        EXPECT_EQ(s->failMask[1], 0u);
        EXPECT_EQ(s->doneMask[0], 0x0Fu) << "chain 0 had no failure";
    }
    EXPECT_EQ(HcaHwComponentTrxKeld_Pellor_paprd::CheckCalibrationFailure(0), 0u) << "no failure left";
}

TEST_F(PaprdChip, ChangeTrainingIndexPicksTheFirstUntrainedTable)
{
    paprd_rig::rig::channel(2412, k_mode_2g, k_home, 3, 3);
    phyrf_reset_struct_get()->cur_tbl_idx = 0;
    PaprdStruct *s = phy_paprd_state();
    s->doneMask[0] = 0x0F;
    s->doneMask[1] = 0x03;
    chip_.calls.clear();
    /* hwsBind fills the band code from the channel: 2.4 GHz tables 0-3. */
    phyDevGetGlobalInput()->bandCode = 1;
    phyDevGetGlobalInput()->txChMask = 3;
    chip_.handler[k_dev_paprd] = [](void *in, void *out) {
        if (static_cast<uint8_t *>(in)[0] == 10 && out != nullptr) {
            static_cast<uint8_t *>(out)[5] = 0x21;
            static_cast<uint8_t *>(out)[6] = 0;
        }
        return 1u;
    };
    EXPECT_EQ(hcaTrxCmdSel_11200(paprd_rig::rig::phy0w(), 27), 0u);
    EXPECT_EQ(s->txChain, 1u);
    EXPECT_EQ(s->tableIndex, 2u);
    EXPECT_EQ(s->tx_gain_idx, 0x21u);
    EXPECT_EQ(phyrf_mc_PaprdCtx(0)->curTable, 2u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(s->calComplete, 0u);

    s->doneMask[1] = 0x0F;
    chip_.calls.clear();
    (void)hcaTrxCmdSel_11200(paprd_rig::rig::phy0w(), 27);
    EXPECT_EQ(s->calComplete, 1u) << "both chains trained: complete";
    EXPECT_TRUE(codes().empty()) << "no training gain is programmed";
    EXPECT_EQ(s->tableIndex, 0u);
}

TEST_F(PaprdChip, TemperatureScalingProgramsOnlyAWordTheDeviceGave)
{
    const struct {
        uint32_t word;
        std::vector<uint32_t> codes;
    } rows[] = {{0x123, {16, 13}}, {0, {16}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.word);
        std::vector<uint32_t> programmed;
        chip_.handler[k_dev_paprd] = [&row, &programmed](void *in, void *out) {
            const uint8_t *b = static_cast<uint8_t *>(in);
            if (b[0] == 16 && out != nullptr)
                phyWr32(static_cast<uint8_t *>(out), row.word);
            if (b[0] == 13)
                programmed.push_back(phyRd32(b + 8));
            return 1u;
        };
        chip_.calls.clear();
        ApplyTempScaling(paprd_rig::rig::phy0(), 23, -3);
        EXPECT_EQ(codes(), row.codes);
        ASSERT_FALSE(chip_.calls.empty());
        EXPECT_EQ(phyRd32(chip_.calls[0].in.data() + 8), 23u) << "the slope";
        EXPECT_EQ((int8_t)chip_.calls[0].in[12], -3) << "the temperature delta";
        if (row.word != 0)
            EXPECT_EQ(programmed, std::vector<uint32_t>{row.word});
    }
}

TEST_F(PaprdChip, HwDisableResetsTablesOnlyInFactoryTest)
{
    (void)hcaTrxCmdSel_11200(paprd_rig::rig::phy0w(), 0);
    platform_set_fw_mode(1);
    (void)hcaTrxCmdSel_11200(paprd_rig::rig::phy0w(), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{2, 3}));
}

}  // namespace

namespace {

class PaprdSteps : public ::testing::Test {
protected:
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
};

TEST_F(PaprdSteps, AnAbortOfAnIdlePhyOnlyLogs)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
    const uint32_t mark = log_records::mark();
    (void)hcaTrxCmdSel_11200(paprd_rig::rig::phy0w(), 4);
    EXPECT_EQ(log_records::of(mark,
                              "PAPRD: DPD calibration aborted on chain %d, tableIdx %d, channel %d, state %d, "
                              "new_channel_change_request %d home %d ")
                  .size(),
              1u);
    EXPECT_TRUE(log_records::of(mark, "PAPRD: DPD calibration aborted on channel %d").empty());
    EXPECT_EQ(c->abortFlag, 0u);
    EXPECT_EQ(c->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
    EXPECT_TRUE(log_records::of(mark, "PAPRD:SM state %d").empty()) << "the machine does not run";
}

TEST_F(PaprdSteps, RetriesAreCheckedAgainstTheLimit)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
    paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
    c->retryLimit = 6;
    c->txErrCount = 2;
    const struct {
        int8_t retry;
        uint32_t step;
        size_t excess_logs;
    } rows[] = {{5, PHYRF_PAPRD_SM_SEND_FRAME, 0}, {6, PHYRF_PAPRD_SM_STOP, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.retry);
        c->retry_dpd = row.retry;
        c->step = PHYRF_PAPRD_SM_NEXT_TABLE;
        const uint32_t mark = log_records::mark();
        (void)hcaTrxCmd_11251(paprd_rig::rig::phy0w());
        EXPECT_EQ(c->step, row.step);
        const auto logs = log_records::of(mark, "PAPRD: Aborting Excess Retries. retry_dpd %d, Tx_Err %d");
        ASSERT_EQ(logs.size(), row.excess_logs);
        if (!logs.empty())
            EXPECT_EQ(logs[0], (std::vector<uint32_t>{6, 2}));
    }
}

TEST_F(PaprdSteps, RestoreTakesOnlyTheCalibrationTypeOfTheDpdKind)
{
    const struct {
        uint8_t cal_type, paprd_type;
        size_t invalid, restored;
    } rows[] = {{12, 0, 1, 0}, {13, 1, 0, 0}, {14, 0, 0, 0}, {13, 0, 0, 1}, {14, 1, 0, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cal_type * 10 + row.paprd_type);
        phyrf_mc_PaprdCtx(0)->paprdType = row.paprd_type;
        phy_paprd_state()->paprdType = 7;
        const uint32_t mark = log_records::mark();
        (void)hcaTrxCmdSel_11216(paprd_rig::rig::phy0w(), row.cal_type, 5);
        EXPECT_EQ(log_records::of(mark, "RestorePaprd : Invalid caltype %d ").size(), row.invalid);
        EXPECT_EQ(log_records::of(mark, "RestorePaprd : caltype %d ").size(), row.restored);
        EXPECT_EQ(phy_paprd_state()->paprdType, row.cal_type == 14 && row.restored ? row.paprd_type : 7u);
    }
    EXPECT_TRUE(chip_.calls.empty());
}

TEST_F(PaprdSteps, AFrameStartCountsOnlyAFrameThatWentOut)
{
    phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
    chip_.status[k_dev_paprd] = 1;
    chip_.in_bytes[k_dev_paprd] = 1;
    const struct {
        phyrf_paprd_frame_start ev;
        uint32_t status_word, abort_flag;
        std::vector<uint32_t> codes;
    } rows[] = {{{0, 0, 0, 0, 1}, 7, 0, {}},
                {{1, 0, 0, 0, 1}, 1, 0, {7}},
                {{1, 1, 0, 0, 1}, 0, 1, {}},
                {{1, 0, 0, 0, 0}, 0, 1, {}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.ev.status * 100 + row.ev.abort * 10 + row.ev.homeChannel);
        c->trainingStatus = 7;
        c->abortFlag = 0;
        chip_.calls.clear();
        (void)r_.cmd(0x1125B, {paprd_rig::rig::phy0w(), hcaPtrWord(&row.ev)});
        EXPECT_EQ(c->trainingStatus, row.status_word);
        EXPECT_EQ(c->abortFlag, row.abort_flag);
        std::vector<uint32_t> codes;
        for (const auto &call : chip_.calls)
            codes.push_back(call.in.at(0));
        EXPECT_EQ(codes, row.codes);
    }
}

TEST_F(PaprdSteps, RecoveryIsAllowedUnlessTheDebugFlagForbidsIt)
{
    phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    const uint32_t saved = d->flags;
    const struct {
        uint32_t arg, flags, want;
    } rows[] = {{0, 1u << 31, 1}, {1, 0, 1}, {1, 1u << 31, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.want);
        d->flags = row.flags;
        EXPECT_EQ(hcaTrxCmdSel_1121A(paprd_rig::rig::phy0w(), 2) /* 0x1125F without argument */, 1u);
        EXPECT_EQ(r_.cmd(0x1125F, {paprd_rig::rig::phy0w(), row.arg}), row.want);
    }
    d->flags = saved;
}

}  // namespace

namespace {

/* The requests the transmit path took, and the refusal it answers. */
std::vector<std::vector<uint8_t>> g_requests;
uint32_t g_refusal;
uint32_t take_request(const uint8_t *req)
{
    g_requests.emplace_back(req, req + PHYRF_PAPRD_TREQ_BYTES);
    return g_refusal;
}

class PaprdTraining : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_requests.clear();
        g_refusal = 0;
        phyrf_mc_SetTrainingSender(take_request);
        chip_.in_bytes[k_dev_paprd] = PAPRD_FRAME_BYTES;
    }
    void TearDown() override { phyrf_mc_SetTrainingSender(nullptr); }
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
};

std::vector<uint8_t> le(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (uint32_t b = 0; b < 4; b++)
            out.push_back((uint8_t)(w >> (8 * b)));
    return out;
}

TEST_F(PaprdTraining, TheTrainingRequestCarriesTheFrameOfTheBand)
{
    const struct {
        const char *what;
        uint16_t mhz;
        uint32_t phy_mode;
        uint8_t band_code, bw_code, paprd_type, chain, table;
        uint32_t dur, mcs, flags;
    } rows[] = {{"2.4 GHz memoryless", 2412, k_mode_2g, 1, 0, 0, 1, 2, 3000, 5, 2},
                {"5 GHz 20 MHz memory DPD", 5180, 0, 0, 0, 1, 0, 4, 3000, 10, 15},
                {"5 GHz 80 MHz", 5210, k_mode_5g, 0, 2, 0, 0, 0, 5000, 10, 14}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        g_requests.clear();
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(paprd_training::send(
                      chip_, {row.mhz, row.phy_mode, row.band_code, row.bw_code, row.paprd_type, row.chain, row.table}),
                  0u)
            << "0x11252 answers 0";
        ASSERT_EQ(g_requests.size(), 1u);
        const std::vector<uint8_t> &q = g_requests[0];
        std::vector<uint8_t> want = {0, row.table, row.chain, (uint8_t)(1u << row.chain), 0x28, 0x23, 9, 3};
        /* the duration, mode 1 (the flags choose the rate), the PHY input,
         * the handle, the channel; the flags at 36, the MCS at 38 */
        for (uint8_t b : le({row.dur,
                             1,
                             hcaPtrWord(phyDevGetGlobalInput()),
                             paprd_rig::rig::phy0w(),
                             row.mhz,
                             0,
                             0,
                             row.flags | row.mcs << 16,
                             0}))
            want.push_back(b);
        EXPECT_EQ(q, want);
        EXPECT_EQ(log_records::of(mark, " PAPRD: send_cfg_flags 0x%x, mcs %u, ppdu_duration %u"),
                  (std::vector<std::vector<uint32_t>>{{row.flags, row.mcs, row.dur}}));
        EXPECT_EQ(phyrf_mc_PaprdCtx(0)->framePending, 1u);
        EXPECT_EQ(phyrf_mc_PaprdCtx(0)->step, (uint32_t)PHYRF_PAPRD_SM_FRAME_SENT);
    }
}

TEST_F(PaprdTraining, ARefusedFrameIsLoggedWithItsStatus)
{
    const struct {
        bool sender;
        uint32_t refusal;
    } rows[] = {{false, 0}, {true, PHYRF_PAPRD_TX_PENDING}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.refusal);
        phyrf_mc_SetTrainingSender(row.sender ? take_request : nullptr);
        g_refusal = row.refusal;
        const uint32_t mark = log_records::mark();
        (void)hcaTrxCmd_11252(paprd_rig::rig::phy0w());
        EXPECT_EQ(log_records::of(mark, " PAPRD: XmitTrainingFrame failed. Status %d \n"),
                  (std::vector<std::vector<uint32_t>>{{row.sender ? row.refusal : PHYRF_PAPRD_TX_NO_DEVICE}}));
        EXPECT_TRUE(log_records::of(mark, " PAPRD: XmitTrainingFrame tx_count %d\n").empty());
    }
}

TEST_F(PaprdTraining, ACalibrationTrainsEachTableWithOneFrameAndTellsTheWaitingHost)
{
    paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
    phyrf_reset_struct_get()->cur_tbl_idx = 0;
    hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_ENABLE] = 1;
    /* The device: every command succeeds, a checked result trains the
     * current table, the completion is the complete flag. */
    chip_.handler[k_dev_paprd] = [](void *in, void *) {
        PaprdStruct *s = phy_paprd_state();
        phyDevGetGlobalInput()->bandCode = 1;
        phyDevGetGlobalInput()->txChMask = 1;
        const uint8_t code = static_cast<uint8_t *>(in)[0];
        if (code == 14)
            s->doneMask[s->txChain & 1u] |= 1u << (s->tableIndex & 31u);
        if (code == 12)
            return s->calComplete != 0 ? 1u : 2u;
        return 1u;
    };
    phyrf_mc_SetDpdStatusSink([](uint32_t, uint32_t) {});
    phyrf_mc_PaprdChannel(paprd_rig::rig::phy0(), 2412, 1);
    ASSERT_EQ(phyrf_mc_DpdStatusRequested(0), 1u) << "the host waits for the calibration";
    EXPECT_EQ(phyrf_mc_DpdStatus(paprd_rig::rig::phy0()), 0u);

    uint32_t mark = log_records::mark();
    phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0());
    EXPECT_EQ(log_records::of(mark, "PAPRD:SM state %d"), (std::vector<std::vector<uint32_t>>{{5}, {7}, {0}, {2}}));
    for (uint32_t table = 1; table <= 4 && phyrf_mc_PaprdCtx(0)->step != PHYRF_PAPRD_SM_IDLE; table++)
        phyrf_mc_PaprdRunSm(paprd_rig::rig::phy0()); /* each completion */
    EXPECT_EQ(g_requests.size(), 4u) << "tables 0-3 of chain 0";
    for (uint32_t t = 0; t < g_requests.size(); t++)
        EXPECT_EQ(g_requests[t][PHYRF_PAPRD_TREQ_TABLE], t);
    EXPECT_EQ(phyrf_mc_PaprdCtx(0)->step, (uint32_t)PHYRF_PAPRD_SM_IDLE);
    EXPECT_EQ(phy_paprd_state()->calComplete, 1u);
    EXPECT_EQ(phyrf_mc_PaprdCtx(0)->paprd_done[0], 0x0Fu);
    EXPECT_EQ(phyrf_mc_DpdStatusRequested(0), 0u) << "the teardown answered the host";
    EXPECT_EQ(phyrf_mc_DpdStatus(paprd_rig::rig::phy0()), 1u);
    phyrf_mc_SetDpdStatusSink(nullptr);
}

}  // namespace

namespace {

class PaprdDone : public ::testing::Test {
protected:
    paprd_rig::rig r_;
    chip_rec_rig::recording_chip chip_;
};

TEST_F(PaprdDone, UntrainedTablesInvalidateTheDpdAndAskForARecovery)
{
    paprd_rig::rig::channel(2412, k_mode_2g, k_home, 1, 1);
    phyrf_reset_struct_get()->cur_tbl_idx = 0;
    /* The expected tables follow the PHY input's band and transmit chains:
     * 2.4 GHz on chain 0, whatever an earlier test left there. */
    const auto saved_in = *phyDevGetGlobalInput();
    phyDevGetGlobalInput()->bandCode = 1;
    phyDevGetGlobalInput()->txChMask = 1;
    chip_.handler[k_dev_paprd] = [](void *, void *) {
        phyDevGetGlobalInput()->bandCode = 1;
        phyDevGetGlobalInput()->txChMask = 1;
        return 1u;
    };
    const struct {
        const char *what;
        uint32_t done;
        uint8_t recoveries, fw_mode;
        uint8_t want_status;
        uint32_t want_recover;
    } rows[] = {{"all four tables", 0x0F, 0, 0, 1, 0},
                {"a table missing", 0x07, 0, 0, 0, 1},
                {"a table missing after three recoveries", 0x07, 3, 0, 0, 0},
                {"a table missing in factory test", 0x07, 0, 1, 0, 0},
                {"trained again", 0x0F, 2, 0, 1, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        platform_set_fw_mode(row.fw_mode);
        phyrf_paprd_ctx *c = phyrf_mc_PaprdCtx(0);
        c->paprd_done[0] = row.done;
        c->dpd_recovery_count = row.recoveries;
        c->recover_dpd = 0;
        EXPECT_EQ(r_.cmd(0x11260, {paprd_rig::rig::phy0w()}), 0u) << "0x11260 answers 0 whatever the status";
        EXPECT_EQ(*phyrf_mc_DpdDoneStatus(0), row.want_status);
        EXPECT_EQ(c->recover_dpd, row.want_recover);
        if (row.want_status == 1)
            EXPECT_EQ(c->dpd_recovery_count, 0u);
    }
    *phyDevGetGlobalInput() = saved_in;
}

TEST_F(PaprdDone, TheFiveGigahertzTablesToTrainComeFromTheBoardsRangeByte)
{
    paprd_rig::rig::channel(5180, k_mode_5g, k_home, 1, 1);
    phyrf_reset_struct_get()->cur_tbl_idx = 0;
    const auto saved_in = *phyDevGetGlobalInput();
    /* 5 GHz on chain 0, whatever an earlier test left there. */
    phyDevGetGlobalInput()->bandCode = 0;
    phyDevGetGlobalInput()->txChMask = 1;
    chip_.handler[k_dev_paprd] = [](void *, void *) {
        phyDevGetGlobalInput()->bandCode = 0;
        phyDevGetGlobalInput()->txChMask = 1;
        return 1u;
    };
    /* A board of the 2.4 and 5 GHz bands. */
    std::vector<uint8_t> img = host::bdf_builder(0x3).build();
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    uint8_t *range = phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_BAND_5G, 4555, 1);
    ASSERT_NE(range, nullptr);
    /* Upper nibble the highest table, lower the lowest (never above the
     * highest); 0 stands for tables 0-7. */
    const struct {
        uint8_t byte;
        uint32_t want_mask;
    } rows[] = {{0x00, 0xFF}, {0x52, 0x3C}, {0x25, 0x04}, {0xF0, 0xFFFF}, {0xFF, 0x8000}};
    for (const auto &row : rows) {
        SCOPED_TRACE((int)row.byte);
        *range = row.byte;
        const struct {
            uint32_t done;
            uint8_t status;
        } passes[] = {{row.want_mask, 1}, {row.want_mask >> 1, 0}};
        for (const auto &pass : passes) {
            phyrf_mc_PaprdCtx(0)->paprd_done[0] = pass.done;
            const uint32_t mark = log_records::mark();
            EXPECT_EQ(r_.cmd(0x11260, {paprd_rig::rig::phy0w()}), 0u);
            const auto logs = log_records::of(mark, "PAPRD: dpd_num_tbl_mask=0x%x g_paprd_fail_case_bmask=%d");
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0][0], row.want_mask);
            EXPECT_EQ(*phyrf_mc_DpdDoneStatus(0), pass.status);
        }
    }
    phyrf_bdf_view_override(nullptr, 0);
    *phyDevGetGlobalInput() = saved_in;
}

}  // namespace
