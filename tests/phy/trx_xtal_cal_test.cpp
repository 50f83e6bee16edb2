// The transceiver's crystal calibration sub-component, reached through
// processCmd of a transceiver object over a recording chip layer: the
// trim read, write and calibration records, and the offset correction of
// long frames from the trims the chip reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_xtalCal.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

constexpr uint32_t k_dev_run = 164, k_dev_status = 165, k_dev_read = 166, k_dev_write = 167;
/* A 5 GHz 80 MHz phy mode and a 2.4 GHz one. */
constexpr uint32_t k_mode_5g = 10, k_mode_2g = 3;

/* The chip layer's trim read fills the record it is handed: CAPIN then
 * CAPOUT, little-endian. */
void report_trims(chip_rec_rig::recording_chip &chip, uint16_t in, uint16_t out)
{
    chip.handler[k_dev_read] = [in, out](void *rec, void *) {
        uint8_t *b = static_cast<uint8_t *>(rec);
        b[0] = (uint8_t)in, b[1] = (uint8_t)(in >> 8), b[2] = (uint8_t)out, b[3] = (uint8_t)(out >> 8);
        return 1u;
    };
}

class XtalCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        hcaXtalReset();
        trx_.xtalCal = new HcaHwComponentTrxKeld_Pellor_xtalCal;
        saved_chan_ = phyrf_cs_state_get()->cur_chan;
        phyrf_cs_state_get()->cur_chan.phy_mode = k_mode_5g;
        chip_.in_bytes[k_dev_write] = 6;
        chip_.in_bytes[k_dev_run] = 10;
        phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &saved_tx_, &saved_rx_);
    }
    void TearDown() override
    {
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), saved_tx_, saved_rx_);
        hcaXtalReset();
    }
    /* The chip reports the trims (in, out); the correction of x runs. */
    int32_t adjust(uint16_t in, uint16_t out, int32_t x)
    {
        report_trims(chip_, in, out);
        chip_.calls.clear();
        return xtalCal_AdjustXtalForLongPkt(phyrf_GetPhyCtx(0), x);
    }
    /* The trims of the last write record: {mode, CAPIN, CAPOUT, chain mask}. */
    std::vector<uint32_t> written() const
    {
        for (auto c = chip_.calls.rbegin(); c != chip_.calls.rend(); ++c)
            if (c->id == k_dev_write)
                return {c->in[0], (uint32_t)(c->in[1] | c->in[2] << 8), (uint32_t)(c->in[3] | c->in[4] << 8), c->in[5]};
        return {};
    }
    HcaHwComponentTrx trx_;
    hca_rig::slot_swap swap_{HCA_COMP_TRX, &trx_};
    chip_rec_rig::recording_chip chip_;
    wal_channel saved_chan_{};
    uint16_t saved_tx_ = 0, saved_rx_ = 0;
};

TEST_F(XtalCal, NoOffsetOrNoFiveGigahertzModeTouchesNoHardware)
{
    EXPECT_EQ(adjust(384, 0, 0), 0);
    EXPECT_TRUE(chip_.calls.empty());
    phyrf_cs_state_get()->cur_chan.phy_mode = k_mode_2g;
    EXPECT_EQ(adjust(384, 0, 5), 0);
    EXPECT_TRUE(chip_.calls.empty()) << "2.4 GHz: no correction";
}

TEST_F(XtalCal, OffsetsMoveTheTrimsAndSaturate)
{
    const struct {
        const char *what;
        uint16_t in, out;
        int32_t x;
        uint16_t want_in, want_out;
    } rows[] = {
        {"knee: CAPOUT starts at the step", 384, 0, 1, 387, 3},
        {"below the knee: CAPIN stops at it", 380, 0, 2, 384, 0},
        {"below the knee: CAPIN moves", 300, 0, 2, 306, 0},
        {"above the knee without CAPOUT: saturate", 400, 0, 1, 895, 511},
        {"both move", 500, 100, 3, 509, 109},
        {"CAPOUT past 510: saturate", 800, 509, 1, 895, 511},
        {"an offset above 20 takes the last step", 400, 100, 40, 464, 164},
        {"slower: both fall", 500, 100, -3, 491, 91},
        {"slower without CAPOUT left: CAPIN falls", 400, 2, -1, 397, 0},
        {"slower above the floor without CAPOUT: CAPIN falls", 231, 0, -5, 216, 0},
        {"slower at the floor without CAPOUT: CAPIN 230", 200, 0, -5, 230, 0},
        {"slower: CAPIN smaller than the step stops at 0", 5, 100, -4, 0, 88},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        (void)adjust(r.in, r.out, r.x);
        const std::vector<uint32_t> w = written();
        ASSERT_EQ(w.size(), 4u);
        EXPECT_EQ(w[1], r.want_in);
        EXPECT_EQ(w[2], r.want_out);
        EXPECT_EQ(hcaXtalCapIn[0], r.want_in);
        EXPECT_EQ(hcaXtalCapOut[0], r.want_out);
    }
}

TEST_F(XtalCal, TheCorrectedOffsetFollowsTheCapinMove)
{
    /* +3 CAPIN: (3 + 2) * 5 / 16 = 1; -12 CAPIN: (-12 - 2) * 5 / 16 = -4. */
    EXPECT_EQ(adjust(384, 0, 1), 1);
    EXPECT_EQ(adjust(500, 100, -4), -4);
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(adjust(384, 0, 1), 1);
    EXPECT_EQ(log_records::of(mark,
                              "PPM WAR:: AdjustXtalCAPValue::: incoming adjusted ppm X = %d real adjusted ppm Y = %d, "
                              "(X - Y) = %d"),
              (std::vector<std::vector<uint32_t>>{{1, 1, 0}}));
}

TEST_F(XtalCal, AStepIndexOfZeroMovesNothing)
{
    hcaXtalConfigGet()->stepIndex = 21; /* taken modulo the table: step 0 */
    EXPECT_EQ(adjust(384, 0, 5), 0);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(chip_.ids(), std::vector<uint32_t>{k_dev_read});
}

TEST_F(XtalCal, TheTrimWriteSettlesOnTheVirtualClock)
{
    const uint64_t before = cmnos_time_us();
    (void)adjust(384, 0, 1);
    EXPECT_GE(cmnos_time_us() - before, (uint64_t)HCA_XTAL_SETTLE_US);
    EXPECT_GE(hcaXtalLastUpdateUs(0), before + HCA_XTAL_SETTLE_US);
}

TEST_F(XtalCal, TrimReadWriteCalibrationAndStatusRecords)
{
    phyrf_phy_ctx *h = phyrf_GetPhyCtx(0);
    phyrf_reset_SetCurChanMasks(h, 3, 1);
    report_trims(chip_, 700, 300);
    uint16_t in[PHYRF_MAX_PHYS] = {}, out[PHYRF_MAX_PHYS] = {};
    EXPECT_EQ(hcaTrxCmd_10A01(hcaPtrWord(h), 0, hcaPtrWord(in), hcaPtrWord(out)), 300u) << "answers CAPOUT";
    EXPECT_EQ(in[0], 700u);
    EXPECT_EQ(out[0], 300u);

    in[0] = 0x0123, out[0] = 0x01FE;
    /* The write answers 0 when the chip reports the crystal locked on the
     * trims (1), else 1. */
    for (const auto &lock : {std::pair<uint32_t, uint32_t>{1, 0}, {0, 1}, {255, 1}}) {
        chip_.status[k_dev_write] = lock.first;
        EXPECT_EQ(hcaTrxCmd_10A00(hcaPtrWord(h), 2, hcaPtrWord(in), hcaPtrWord(out)), lock.second) << lock.first;
        EXPECT_EQ(written(), (std::vector<uint32_t>{2, 0x0123, 0x01FE, 3}));
    }
    chip_.status.erase(k_dev_write);

    const struct {
        uint8_t mode;
        uint16_t cfg, gain;
        std::vector<uint8_t> rec;
    } runs[] = {{0x81, 0, 0x0102, {0x81, 0, 0, 0, 0, 1, 0, 0x02, 0x01, 0}},
                {0x81, 7, 0x0102, {0x81, 0, 0, 0, 0, 1, 0, 7, 0, 0}},
                {0x80, 7, 0x0102, {0x80, 0, 0, 0, 0, 1, 0, 0x02, 0x01, 0}}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.mode);
        hcaXtalConfigGet()->calGainIdx = r.cfg;
        chip_.calls.clear();
        chip_.status[k_dev_run] = 9;
        EXPECT_EQ(hcaTrxCmd_10A02(hcaPtrWord(h), r.mode, 0, r.gain), 9u);
        ASSERT_EQ(chip_.calls.size(), 1u);
        EXPECT_EQ(chip_.calls[0].in, r.rec);
    }

    chip_.output[k_dev_status] = {5};
    EXPECT_EQ(xtalCal_Status(h), 5u);
    phyrf_phy_ctx other = *h;
    other.phy_id = 1;
    chip_.calls.clear();
    EXPECT_EQ(xtalCal_Status(&other), 0u);
    EXPECT_TRUE(chip_.calls.empty());
}

}  // namespace
