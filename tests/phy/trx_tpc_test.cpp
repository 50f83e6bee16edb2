// The transceiver's TPC sub-component driven through the transceiver's
// commands: the TPC mode EnableCLPC programs for the board's TPC flag and
// channel, the board's CLPC threshold, the GLUT programmed once a chain's
// sixteen points are staged, the thermal readings and whether a channel
// change programs the calibration again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_phy_tpc.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_tpc.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phydev_tpc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/trx_temp.h"
#include "types/wal_channel.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using host::bdf_band;
using host::bdf_builder;

constexpr uint32_t k_set_tpc = PHYDEV_SLOT_CAL(3);

class TrxTpc : public bdf_board_rig::BoardData {
protected:
    void TearDown() override
    {
        phyrf_cs_state_get()->cur_chan.flags = 0;
        BoardData::TearDown();
    }
    static HcaHwComponentTrx *trx() { return static_cast<HcaHwComponentTrx *>(hcaComponentTable[HCA_COMP_TRX]); }
    /* The sub-component the transceiver creates. */
    static HcaHwComponentTrxKeld_Pellor_tpc *tpc()
    {
        return static_cast<HcaHwComponentTrxKeld_Pellor_tpc *>(trx()->tpc);
    }
    uint32_t handle() { return hcaPtrWord(&phy_); }
    /* A 24-byte GLUT point block of the chain, as words. */
    std::vector<uint32_t> point(uint32_t chain, uint16_t power, uint16_t min_dac)
    {
        return {handle(), chain, (uint32_t)power | 3u << 16 | 40u << 24, 15u << 8 | 80u << 16, min_dac, 0};
    }
    phyrf_phy_ctx phy_{};
};

TEST_F(TrxTpc, EnableClpcProgramsTheModeOfTheBoardsTpcFlag)
{
    const struct {
        uint8_t flag;
        bool home;
        uint8_t pdet, skip;
        int mode; /* -1: no TPC set-up */
    } rows[] = {{0, true, 0, 0, -1},
                {0xF8, true, 0, 0, -1},
                {1, true, 4, 0, 3},
                {2, false, 4, 0, 3},
                {2, true, 0, 0, 1},
                {2, true, 4, 0, 6},
                {0xFA, true, 4, 0, 6},
                {2, true, 4, 1, 1},
                {3, true, 4, 0, 2},
                {4, true, 0, 0, 4},
                {5, true, 0, 0, 5},
                {6, true, 0, 0, -1},
                {7, true, 0, 0, -1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.flag) << " home " << r.home << " pdet " << int(r.pdet));
        use(bdf_builder(k_2g | k_5g).tpc_mode(r.flag).build());
        on_channel(5180);
        phyrf_cs_state_get()->cur_chan.flags = r.home ? 1u << 3 : 0u;
        tpc()->pdetMode = r.pdet;
        tpc()->pdetSkip = r.skip;
        chip_rec_rig::recording_chip chip;
        chip.record_cal_slots();
        chip.in_bytes[k_set_tpc] = TPC_IN_BYTES;
        send(0x10801, {handle(), 0, 9});
        std::vector<chip_rec_rig::call> runs;
        for (const auto &c : chip.calls)
            if (c.id == k_set_tpc)
                runs.push_back(c);
        if (r.mode < 0) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].in[TPC_IN_DO_SETUP], 0) << "a calibration run";
        EXPECT_EQ(runs[0].in[TPC_IN_CLPC_MODE], r.mode);
    }
}

TEST_F(TrxTpc, ABoardClpcThresholdOfZeroStandsForTwenty)
{
    const struct {
        uint8_t board, want;
    } rows[] = {{0, 20}, {7, 7}, {255, 255}};
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.board));
        use(bdf_builder(k_2g | k_5g).tpc_mode(4).clpc_threshold(bdf_band::b5g, r.board).build());
        on_channel(5180);
        phyrf_cs_state_get()->cur_chan.flags = 1u << 3;
        chip_rec_rig::recording_chip chip;
        chip.record_cal_slots();
        chip.in_bytes[k_set_tpc] = TPC_IN_BYTES;
        const uint32_t seq = log_records::mark();
        send(0x10801, {handle(), 0, 9});
        ASSERT_EQ(chip.calls.size(), 1u);
        EXPECT_EQ(chip.calls[0].in[TPC_IN_TGT_THR], r.want);
        const auto recs = log_records::of(seq, "TPC_DBG:EnableCLPC (corvel) clpc thresh in alutGen %x out %x");
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0], (std::vector<uint32_t>{9, r.want}));
    }
}

TEST_F(TrxTpc, TheSixteenthGlutResetOfAChainProgramsItsGlutAndRestartsTheCount)
{
    use(bdf_builder(k_2g | k_5g).build());
    on_channel(2412);
    chip_rec_rig::recording_chip chip;
    chip.in_bytes[HCA_TPC_DEV_GLUT_WRITE] = HCA_TPC_GLUT_REC_BYTES;
    auto writes = [&] {
        std::vector<chip_rec_rig::call> w;
        for (const auto &c : chip.calls)
            if (c.id == HCA_TPC_DEV_GLUT_WRITE)
                w.push_back(c);
        return w;
    };
    for (uint32_t i = 0; i < 15; i++) {
        send(0x10803, point(0, (uint16_t)(100 + i), 7));
        send(0x10803, point(1, 50, 7));
    }
    EXPECT_TRUE(writes().empty()) << "fifteen points per chain";
    send(0x10803, point(0, 115, 7));
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    const std::vector<uint8_t> &rec = w[0].in;
    EXPECT_EQ(rec[HCA_TPC_GLUT_REC_LEN], 16);
    EXPECT_EQ(rec[HCA_TPC_GLUT_REC_MASK], 1) << "chain 0";
    EXPECT_EQ(rec[HCA_TPC_GLUT_REC_DONE], 0);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(rec[8 * i] | rec[8 * i + 1] << 8, 100 + i) << i;
        EXPECT_EQ(rec[8 * i + 2], 40) << "gain index";
        EXPECT_EQ(rec[8 * i + 4], 96) << "a 2.4 GHz channel's minimum DAC gain";
    }
    /* Chain 1 counts on its own; chain 0 starts afresh. */
    send(0x10803, point(1, 50, 7));
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[1].in[HCA_TPC_GLUT_REC_MASK], 2);
    for (uint32_t i = 0; i < 15; i++)
        send(0x10803, point(0, 200, 7));
    EXPECT_EQ(writes().size(), 2u);
    send(0x10803, point(0, 200, 7));
    EXPECT_EQ(writes().size(), 3u);
    /* Another PHY's resets stage nothing. */
    phy_.phy_id = 1;
    for (uint32_t i = 0; i < 16; i++)
        send(0x10803, point(0, 200, 7));
    EXPECT_EQ(writes().size(), 3u);
}

TEST_F(TrxTpc, AThermalReadingOf255CountsAsZero)
{
    /* The transceiver's temperature fills one entry per chain of the
     * transmit chain mask and leaves 255 in the others; no sensor
     * reading leaves 255 in both. */
    const struct {
        bool reading;
        int32_t temp;
        uint16_t tx;
        uint8_t want0, want1;
        std::vector<uint32_t> invalid;
    } rows[] = {
        {false, 0, 3, 0, 0, {0, 1}}, {true, 41, 1, 41, 0, {1}}, {true, 30, 3, 30, 30, {}}, {true, 37, 0, 0, 0, {0, 1}}};
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint16_t saved_tx = rs->curTxMask;
    trx_temp::scope temp(0);
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.temp << " on mask " << r.tx);
        if (r.reading)
            trx_temp::reading(r.temp);
        else
            trx_temp::none();
        rs->curTxMask = r.tx;
        uint8_t out[2] = {0xCC, 0xCC};
        const uint32_t seq = log_records::mark();
        send(0x1080D, {handle(), hcaPtrWord(out)});
        EXPECT_EQ(out[0], r.want0);
        EXPECT_EQ(out[1], r.want1);
        std::vector<uint32_t> invalid;
        for (const auto &rec : log_records::of(seq, "OLPC_TEMP_COMP: Invalid latestThermValue[%d]"))
            invalid.push_back(rec[0]);
        EXPECT_EQ(invalid, r.invalid);
    }
    rs->curTxMask = saved_tx;
}

TEST_F(TrxTpc, AChannelChangeOntoTheStagedChannelProgramsOnlyWhatItMust)
{
    use(bdf_builder(k_2g | k_5g).build());
    on_channel(5180);
    send(0x10803, point(0, 100, 7));
    const struct {
        const char *what;
        uint16_t bcf1;
        uint32_t cause;
        uint8_t cfg;
        uint32_t want;
    } rows[] = {{"same channel", 5180, 0, 0, 0},
                {"same channel, reset cause", 5180, 1, 0, 2},
                {"same channel, always programmed", 5180, 0, 4, 3},
                {"same channel, always and a cause", 5180, 1, 4, 3},
                {"another channel", 5200, 0, 0, 1},
                {"another channel, reset cause", 5200, 1, 0, 3}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        tpc()->tpcConfig[2] = r.cfg;
        wal_channel ch{};
        ch.mhz = ch.band_center_freq1 = r.bcf1;
        EXPECT_EQ(send(0x1080F, {0, handle(), hcaPtrWord(&ch), r.cause, 3}), r.want);
    }
}

TEST_F(TrxTpc, TheTransceiverCreatesItsTpcSubComponent)
{
    ASSERT_NE(trx()->tpc, nullptr);
    EXPECT_NE(dynamic_cast<HcaHwComponentTrxKeld_Pellor_tpc *>(trx()->tpc), nullptr);
}

/* Blocks shorter than an operation's arguments, as other callers send them:
 * the words the block does not carry (a handle, a channel record, an output
 * place) are never taken for pointers. */
TEST_F(TrxTpc, ABlockWithoutAnOperationsArgumentsIsAnsweredWithoutReadingThem)
{
    use(bdf_builder(k_2g | k_5g).tpc_mode(2).build());
    on_channel(5180);
    phyrf_cs_state_get()->cur_chan.flags = 1u << 3;
    const struct {
        const char *what;
        uint32_t id;
        std::vector<uint32_t> words; /* sent as words; empty: the reset path's 13-byte block */
        uint32_t opt;
        uint32_t want;
    } rows[] = {
        {"calibration decision from the channel switch, option 4", 0x1080F, {}, 4, 3},
        {"calibration decision from the channel switch, option 0", 0x1080F, {}, 0, 3},
        {"calibration decision, three words", 0x1080F, {0, 4, 4}, 0, 3},
        {"thermal values without an output place", 0x1080D, {4}, 0, 0},
        {"GLUT point of five words", 0x10803, {4, 0, 100, 0, 7}, 0, 0},
        {"CLPC enable of two words", 0x10801, {4, 0}, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip_rec_rig::recording_chip chip;
        chip.record_cal_slots();
        uint32_t got;
        if (r.words.empty())
            got = hcaTrxCmd_1080F(0x4000u, 0x4u, r.opt, 0);
        else
            got = send(r.id, r.words);
        EXPECT_EQ(got, r.want);
        EXPECT_TRUE(chip.calls.empty()) << "no chip work from a short block";
    }
    /* The short blocks staged no GLUT point: sixteen full ones program the GLUT once. */
    chip_rec_rig::recording_chip chip;
    chip.in_bytes[HCA_TPC_DEV_GLUT_WRITE] = HCA_TPC_GLUT_REC_BYTES;
    for (uint32_t i = 0; i < 16; i++)
        send(0x10803, point(0, 100, 7));
    EXPECT_EQ(chip.calls.size(), 1u);
}

/* The transmit gain command keeps the gain settings a running test
 * transmission takes, for masks of chains 0 and 1; another mask or none
 * is refused and leaves the settings kept before.  The DAC gain is
 * signed. */
TEST_F(TrxTpc, TheTransmitGainCommandKeepsTheSettingsOfTheMasksChains)
{
    const struct {
        const char *what;
        uint32_t is2g, mask, gain, pa;
        int32_t dac;
        bool kept;
    } rows[] = {
        {"chain 0 at 5 GHz", 0, 1, 20, 1, -2, true},
        {"both chains at 2.4 GHz", 1, 3, 33, 7, 5, true},
        {"chain 2 is refused", 0, 4, 40, 2, 0, false},
        {"chains 0 and 2 are refused", 0, 5, 41, 2, 0, false},
        {"no chain is refused", 0, 0, 42, 2, 0, false},
        {"chain 1", 0, 2, 12, 0, -7, true},
    };
    HcaHwComponentTrxKeld_Pellor_tpc::tx_gain want{};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(hcaTrxCmd_10802(handle(), r.is2g, r.mask, r.gain, (uint32_t)r.dac, r.pa, 0), 0u);
        if (r.kept)
            want = {1, (uint8_t)r.is2g, (uint8_t)r.mask, (uint8_t)r.gain, (int8_t)r.dac, (uint8_t)r.pa};
        const HcaHwComponentTrxKeld_Pellor_tpc::tx_gain &got = tpc()->txGain;
        EXPECT_EQ(got.applied, want.applied);
        EXPECT_EQ(got.is2g, want.is2g);
        EXPECT_EQ(got.chainMask, want.chainMask);
        EXPECT_EQ(got.gainIdx, want.gainIdx);
        EXPECT_EQ(got.dacGain, want.dacGain);
        EXPECT_EQ(got.paCfg, want.paCfg);
    }
}

/* The detector commands read the chain registers of the PHY window the
 * chip layer's input names; the test lays the window and leaves it as it
 * found it. */
class TrxTpcDetector : public TrxTpc {
protected:
    void SetUp() override
    {
        TrxTpc::SetUp();
        saved_base_ = phyRd32(phyDevGetGlobalInput()->phyBase);
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
        ASSERT_TRUE(hw_phy_tpc::detector_install());
    }
    void TearDown() override
    {
        hw_phy_tpc::uninstall();
        phyWr32(phyDevGetGlobalInput()->phyBase, saved_base_);
        TrxTpc::TearDown();
    }
    uint32_t saved_base_ = 0;
};

TEST_F(TrxTpcDetector, APdadcReadTakesTheMasksChainsAndRefusesOtherChains)
{
    hw_phy_tpc::pdadc_script(0, {120, 130});
    hw_phy_tpc::pdadc_script(1, {60});
    const struct {
        uint32_t mask;
        uint8_t want0, want1;
    } rows[] = {{1, 120, 0}, {2, 0, 60}, {3, 130, 60}, {4, 0, 0}, {7, 0, 0}, {0x8001, 0, 0}, {0, 0, 0}};
    for (const auto &r : rows) {
        uint8_t out[2] = {0xCC, 0xCC};
        send(0x10807, {handle(), 5180 & 0xFF, r.mask, hcaPtrWord(out)});
        EXPECT_EQ(out[0], r.want0) << "mask " << r.mask;
        EXPECT_EQ(out[1], r.want1) << "mask " << r.mask;
    }
    EXPECT_EQ(hw_phy_tpc::pdadc_reads(0), 2u) << "refused masks read no chain";
    EXPECT_EQ(hw_phy_tpc::pdadc_reads(1), 2u);
    /* Without the output place or a handle nothing is read. */
    send(0x10807, {handle(), 0, 3, 0});
    uint8_t out[2] = {0xCC, 0xCC};
    send(0x10807, {0, 0, 3, hcaPtrWord(out)});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(hw_phy_tpc::pdadc_reads(0), 2u);
}

TEST_F(TrxTpcDetector, TheGlutWordCommandGivesEachChainsWord)
{
    hw_phy_tpc::glut_word(0, 1020);
    hw_phy_tpc::glut_word(1, 508);
    uint16_t out[2] = {0xCCCC, 0xCCCC};
    (void)hcaTrxCmdSel_10800(handle(), hcaPtrWord(out), 3);
    EXPECT_EQ(out[0], 1020);
    EXPECT_EQ(out[1], 508);
    uint16_t none[2] = {0xCCCC, 0xCCCC};
    send(0x1080C, {0, hcaPtrWord(none)});
    EXPECT_EQ(none[0], 0) << "no handle, no reading";
    EXPECT_EQ(none[1], 0);
}

}  // namespace
