/*
 * WiFi radar through the chip layer's API: the capture set-up's register
 * programming and the per-chain variance of a finished capture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/rfa_rig.h"

namespace {

constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t API_RADAR = 231, API_REG_PAIR = 261;
const char *kResult = "rx_gain_cal_get_variance, rxSampDcReal = %f, rxSampDcImag = %f, rxSampDcPwr = %f, rxSampPwr = "
                      "%f, variance = %f";

class WifiRadarTest : public phydev_rig::fixture {
protected:
    uint32_t call(uint32_t id, void *a1, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t field(uint32_t off, uint32_t lo, uint32_t w)
    {
        return (hw_model::peek(B + off) >> lo) & ((1u << w) - 1u);
    }
    phydev_rig::input in_;
};

/* The variance as numpy.var computes it: the mean of |x - mean|^2. */
double two_pass_variance(const std::vector<std::pair<int32_t, int32_t>> &s)
{
    double mr = 0, mi = 0;
    for (const auto &x : s)
        mr += x.first, mi += x.second;
    mr /= s.size(), mi /= s.size();
    double v = 0;
    for (const auto &x : s)
        v += (x.first - mr) * (x.first - mr) + (x.second - mi) * (x.second - mi);
    return v / s.size();
}

TEST_F(WifiRadarTest, SetUpProgramsTheCaptureAndReportsItsAccumulation)
{
    rfa_rig::radar r(3, false);
    r.req[8] = 0x78, r.req[9] = 0x56, r.req[10] = 0x34, r.req[11] = 0x12;
    r.req[12] = 0xAB, r.req[13] = 0xCD, r.req[14] = 9, r.req[15] = 0x2A, r.req[16] = 0x77, r.req[17] = 1;
    r.req[19] = 1, r.req[20] = 0x11, r.req[21] = 0x22, r.req[24] = 0x33, r.req[25] = 1, r.req[26] = 0x44;
    hw_model::poke(B + 0xC90u, 0xFFFFFFFFu);
    hw_model::poke(B + 0x1C8Cu, 0xFFFFFFFFu);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(API_RADAR, r.p()), 1u);
    EXPECT_EQ(field(0x291840u, 0, 11), 480u);
    EXPECT_EQ(field(0x291840u, 15, 2), 1u);
    EXPECT_EQ(hw_model::peek(B + 0x1C8Cu), 0x44330103u);
    EXPECT_EQ(field(0x1C90u, 0, 16), 0xCDABu);
    EXPECT_EQ(hw_model::peek(B + 0xC94u), 0x12345678u);
    EXPECT_EQ(hw_model::peek(B + 0xC90u), 0x2001FFFFu);
    EXPECT_EQ(field(0x2902D4u, 0, 14), 0x2A77u);
    EXPECT_EQ(field(0x2902C8u, 23, 4), 9u);
    EXPECT_EQ(field(0x2902C8u, 6, 1), 1u);
    EXPECT_EQ(field(0x291944u, 18, 10), 0xB4u);
    EXPECT_EQ(log_records::of(m, "phyRfaWiFiRadar_ravel Configured (bwCode:%d, accum:%d, TxG Idx:%d)")[0],
              (std::vector<uint32_t>{0, 480, 0x2A}));
    EXPECT_EQ(log_records::of(m, "RADAR_RX_CHAIN_MASK = 0x%x")[0][0], 3u);
}

TEST_F(WifiRadarTest, AbsentRequestAndZeroBase)
{
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(API_RADAR, nullptr), 0u);
    EXPECT_EQ(log_records::of(m, "wifiradar: wifiRadarInput is NULL").size(), 1u);
    phyWr32(in_.in.phyBase, 0);
    rfa_rig::radar r(1, false);
    hw_model::write_log_clear();
    EXPECT_EQ(call(API_RADAR, r.p()), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WifiRadarTest, VarianceOfEachChainInTheMask)
{
    struct row {
        const char *name;
        uint32_t mask, n;
        uint32_t seed; /* 0: constant (3, -4) samples */
    };
    const row rows[] = {
        {"constant", 3, 480, 0}, {"random both", 3, 480, 7}, {"chain 1 only", 2, 100, 11}, {"chain 0 only", 1, 7, 5}};
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.name);
        std::mt19937 gen(rw.seed);
        std::uniform_int_distribution<int32_t> d(-20000, 20000);
        std::vector<std::pair<int32_t, int32_t>> chain[2];
        rfa_rig::radar r(rw.mask, true);
        r.samples(rw.n, [&](uint32_t c, uint32_t) {
            const std::pair<int32_t, int32_t> s = rw.seed == 0 ? std::make_pair(3, -4) : std::make_pair(d(gen), d(gen));
            chain[c].push_back(s);
            return s;
        });
        hw_model::poke(B + 0x291840u, rw.n);
        double var[2] = {-1.0, -1.0};
        const uint32_t m = log_records::mark();
        EXPECT_EQ(call(API_RADAR, r.p(), var), 1u);
        const auto recs = log_records::of(m, kResult);
        ASSERT_EQ(recs.size(), (size_t)__builtin_popcount(rw.mask));
        for (uint32_t c = 0; c < 2; c++) {
            if (!(rw.mask & (1u << c))) {
                EXPECT_EQ(var[c], -1.0);
                continue;
            }
            const double want = two_pass_variance(chain[c]);
            EXPECT_NEAR(var[c], want, 1e-6 * (want + 1.0));
        }
        if (rw.seed == 0)
            EXPECT_EQ(recs[0], (std::vector<uint32_t>{3, 0xFFFFFFFCu, 25, 25, 0}));
        if (rw.mask == 2)
            EXPECT_EQ(log_records::of(m,
                                      "rx_gain_cal_get_variance, reading ddr memory for phyId %d, chainIdx %d, "
                                      "bufferAddress 0x%08x")[0][2],
                      (uint32_t)(uintptr_t)(r.buf.data() + 24 + 8 * rw.n));
    }
}

TEST_F(WifiRadarTest, LogWordsOfExtremeCapturesAreTheClampedValues)
{
    /* Full-scale samples: the DC is -2^31 on both axes and the powers reach
     * 2^63, past a signed 64-bit integer; the log's words are the values
     * clamped to 64 bits, then truncated to 32, and the doubles are exact. */
    rfa_rig::radar r(1, true);
    r.samples(8, [](uint32_t, uint32_t) { return std::make_pair(INT32_MIN, INT32_MIN); });
    hw_model::poke(B + 0x291840u, 8);
    double var[2] = {-1.0, -1.0};
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(API_RADAR, r.p(), var), 1u);
    EXPECT_EQ(var[0], 0.0);
    const auto recs = log_records::of(m, kResult);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{0x80000000u, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}));
}

TEST_F(WifiRadarTest, ZeroAccumulationComputesNothing)
{
    rfa_rig::radar r(3, true);
    r.samples(4, [](uint32_t, uint32_t) { return std::make_pair(1, 1); });
    hw_model::poke(B + 0x291840u, 0);
    double var[2] = {-1.0, -1.0};
    const uint32_t m = log_records::mark();
    EXPECT_EQ(call(API_RADAR, r.p(), var), 1u);
    EXPECT_EQ(var[0], -1.0);
    EXPECT_EQ(var[1], -1.0);
    EXPECT_TRUE(log_records::of(m, kResult).empty());
}

TEST_F(WifiRadarTest, RegisterPairWriteSplitsTheRecord)
{
    uint8_t rec[12] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(call(API_REG_PAIR, rec), 1u);
    EXPECT_EQ(hw_model::peek(B + 0x2D4244u), 0x44332211u);
    EXPECT_EQ(hw_model::peek(B + 0x2D424Cu), 0x44332211u);
    EXPECT_EQ(hw_model::peek(B + 0x2D4248u), 0x88776655u);
    EXPECT_EQ(hw_model::peek(B + 0x2D4250u), 0x88776655u);
}

}  // namespace
