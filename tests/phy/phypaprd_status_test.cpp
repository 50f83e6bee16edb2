/*
 * The training status (command 7) against the training block of the
 * hardware model: the done bit's polls, the signal quality of the SQ bins
 * and its limit, and the bins read into the raw buffer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hw/hw_model.h"
#include "hw/hw_phy_paprd.h"
#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "tests/support/log_records.h"
#include "tests/support/paprd_frames.h"
#include "tests/support/phycal_rig.h"

namespace {

using paprd_frames::frame;
using paprd_frames::send;
constexpr uint32_t SQ_BINS[4] = {11, 23, 35, 47};

class PaprdStatus : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        ASSERT_TRUE(hw_phy_paprd::install());
        frame f(5);
        ASSERT_EQ(send(in_.p(), f), 1u);
    }
    void TearDown() override
    {
        hw_phy_paprd::uninstall();
        phycal_rig::fixture::TearDown();
    }
    uint32_t status()
    {
        frame r(6);
        send(in_.p(), r);
        frame f(7);
        return send(in_.p(), f);
    }
    /* Bins whose SQ bins hold the given counts, the largest average X 1024. */
    static std::vector<uint32_t> sq_bins(const uint32_t (&n)[4])
    {
        std::vector<uint32_t> raw(4 * PAPRD_BINS, 0);
        raw[60] = 10;
        raw[192 + 60] = 10 * 1024;
        for (uint32_t k = 0; k < 4; k++) {
            raw[SQ_BINS[k]] = n[k];
            raw[192 + SQ_BINS[k]] = n[k] * (8 * SQ_BINS[k]);
        }
        return raw;
    }
    phydev_rig::input in_;
};

TEST_F(PaprdStatus, MissingDoneBitFailsAfterItsPolls)
{
    hw_phy_paprd::done_after(hw_phy_paprd::NEVER);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(log_records::of(m, "-Z9-PAPRD-:DPD training Failed. Paprd Done bit is not set in HW!").size(), 1u);
    EXPECT_EQ(hw_phy_paprd::polls_seen(), 5000u);
    EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, 0u);
    /* The bit in the last poll still counts. */
    hw_phy_paprd::done_after(5000);
    hw_phy_paprd::on_done([] { hw_phy_paprd::capture(hw_phy_paprd::linear(), 500.0, 40000, 1.0); });
    EXPECT_EQ(status(), 1u);
}

TEST_F(PaprdStatus, SignalQualityAveragesTheFilledSqBins)
{
    struct row {
        uint32_t n[4];
        uint32_t acc[4];
        uint32_t want;
    };
    /* diffn_k = round(acc / n) at the largest average X of 1024. */
    const row rows[] = {
        {{64, 64, 64, 64}, {6400, 6400, 6400, 6400}, 0}, /* none above 64 */
        {{100, 10, 0, 0}, {1000, 0, 0, 0}, 10},          /* N0 only: diffn_0 */
        {{100, 100, 0, 0}, {1000, 3000, 0, 0}, 10},      /* sq_cnt 1: bin 0 only */
        {{100, 100, 100, 0}, {1000, 3000, 5000, 0}, 20}, /* sq_cnt 2: (10 + 30) / 2 */
        {{100, 100, 100, 100}, {1000, 3000, 5000, 100000}, 30},
        {{100, 0, 0, 0}, {0x3FFFFFFu, 0, 0, 0}, 335544}, /* accumulator masked to 25 bits, SQ to 16 */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.n[0] << " " << r.n[1] << " " << r.n[2] << " " << r.n[3]);
        hw_phy_paprd::load_bins(sq_bins(r.n));
        for (uint32_t k = 0; k < 4; k++)
            hw_phy_paprd::dispersion(k, r.acc[k]);
        const uint32_t sq = phy_paprd_device_TrainingCheckSignalQuality(0, PHY0_BASE);
        EXPECT_EQ(sq, r.want & 0xFFFFu);
    }
}

TEST_F(PaprdStatus, SqAtTheLimitFailsOneBelowPasses)
{
    /* SQ = round(acc / 100); the limit is 150. */
    struct row {
        uint32_t acc;
        uint32_t result;
    };
    for (const row r : {row{15000, 0}, row{14900, 1}, row{14949, 1}, row{14950, 0}, row{0, 0}, row{100, 1}}) {
        SCOPED_TRACE(r.acc);
        const uint32_t n[4] = {100, 0, 0, 0};
        hw_phy_paprd::on_done([&] {
            hw_phy_paprd::load_bins(sq_bins(n));
            hw_phy_paprd::dispersion(0, r.acc);
        });
        EXPECT_EQ(status(), r.result);
        EXPECT_EQ(phy_paprd_state()->training_done_for_curr_table_idx, r.result);
        EXPECT_EQ(phy_paprd_state()->SQ, (r.acc + 50) / 100);
    }
}

TEST_F(PaprdStatus, PassingTrainingReadsTheBinsAsTheHardwareHoldsThem)
{
    const std::vector<uint32_t> want = hw_phy_paprd::bins_of(hw_phy_paprd::rapp(400.0, -300.0), 700.0, 60000);
    hw_phy_paprd::done_after(17);
    hw_phy_paprd::on_done([] { hw_phy_paprd::capture(hw_phy_paprd::rapp(400.0, -300.0), 700.0, 60000, 1.0); });
    EXPECT_EQ(status(), 1u);
    EXPECT_EQ(hw_phy_paprd::polls_seen(), 17u);
    const uint32_t *raw = phy_paprd_raw();
    for (uint32_t i = 0; i < 4 * PAPRD_BINS; i++)
        EXPECT_EQ(raw[i], want[i]) << i;
    /* The memoryless table follows from them (command 14 on a training
     * that passed), and the phase turn is inverted. */
    phy_paprd_state()->paprdType = 0;
    frame c(14);
    uint8_t resp[PAPRD_RESP_BYTES] = {};
    EXPECT_EQ(send(in_.p(), c, resp), 1u);
    EXPECT_GT(paprd_entry_q(phy_paprd_state()->paprdTable[40]), 0);
    EXPECT_EQ(phy_paprd_state()->doneMask[0], 1u);
}

}  // namespace

namespace {

/* The status keeps the training receiver's gain, AGC2 power and DC
 * estimates from their fields; the completion stops the capture and puts
 * back the forced-TPC word the static settings saved and the measurement
 * forcing. */
TEST_F(PaprdStatus, StatusKeepsTheReceiverFieldsAndCompletionRestoresTheForcing)
{
    hw_phy_paprd::done_after(3);
    hw_model::poke(hw_phy_paprd::STATUS, (9u << 3) | (0xF0u << 10));
    hw_model::poke(PHY0_BASE + 0x2919A8u, 0x3FDu | (5u << 16));
    status();
    const PaprdStruct *s = phy_paprd_state();
    EXPECT_EQ(s->trainingRxGain, 9u);
    EXPECT_EQ(s->agc2Power, -16);
    EXPECT_EQ(s->dcEstI, -3);
    EXPECT_EQ(s->dcEstQ, 5);
    /* The static settings saved the forced-TPC word as it was. */
    hw_model::poke(PHY0_BASE + 0x290250u, 0x1234u);
    frame st(5);
    ASSERT_EQ(send(in_.p(), st), 1u);
    hw_model::poke(PHY0_BASE + 0x290250u, 0x60000u);
    hw_model::poke(PHY0_BASE + 0x2EA0A4u, 0xFFFFFFFFu);
    const uint32_t at = log_records::mark();
    frame c(14);
    uint8_t resp[PAPRD_RESP_BYTES] = {};
    send(in_.p(), c, resp);
    EXPECT_EQ(hw_model::peek(PHY0_BASE + 0x290250u), 0x1234u);
    EXPECT_EQ(hw_model::peek(PHY0_BASE + 0x2EA0A4u), 0x0F07FE0Fu);
    EXPECT_EQ(log_records::of(at, "phy_dev_phydbg_capture_stop").size(), 1u);
    EXPECT_EQ(log_records::of(at, "-Z9-PAPRD-:txChain %d tableIndex %d").size(), 1u);
}

}  // namespace
