// The FDMT estimation core: saturation protection of the DFT results, the
// image-rejection estimate and stop test, the timing search with its tie
// rule and derotation, and the regularised per-tone division against
// values computed independently in floating point (numpy).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "phy/phycal_fdmt_est.h"
#include "tests/support/phycal_rig.h"

namespace {

class FdmtEst : public phycal_rig::fixture {
protected:
    std::unique_ptr<fdmtEst> e{new fdmtEst()};
    void classOf(uint32_t cls, uint32_t engines = 1)
    {
        memset(e.get(), 0, sizeof(fdmtEst));
        e->bwClass = cls;
        e->T = fdmtNumTones(cls);
        e->N = 2u * e->T + 3u;
        e->numEngines = engines;
        e->baseDelay = 20;
    }
    /* DFT words of one measurement: every tone {re, im} and mirror {re, im}. */
    static std::vector<uint32_t> words(uint32_t T, uint32_t k, int32_t re, int32_t im)
    {
        std::vector<uint32_t> w(4u * (T + 2u), 0);
        const uint32_t lo = (uint32_t)re & 0xFFFFFFu, hi = (uint32_t)im & 0xFFFFFFu;
        w[4u * k] = lo | (hi << 24);
        w[4u * k + 1u] = hi >> 8;
        return w;
    }
};

TEST_F(FdmtEst, SaturationNeedOfA24BitValue)
{
    struct need_case {
        uint32_t v;
        uint32_t bits;
    };
    for (const need_case &c : {need_case{0x7FFFFF, 8},
                               need_case{0x800000, 8},
                               need_case{0x008000, 1},
                               need_case{0x007FFF, 0},
                               need_case{0xFF8000, 0},
                               need_case{0xFF7FFF, 1},
                               need_case{0x010000, 2}})
        EXPECT_EQ(fdmtSatNeed(c.v), c.bits) << std::hex << c.v;
}

TEST_F(FdmtEst, AWideValueShiftsTheEngineStoredValuesAndItself)
{
    classOf(0);
    const uint32_t T = e->T;
    auto w1 = words(T, 2, 0x1234, -0x400);
    fdmtStoreDft(e.get(), 0, 1, w1.data());
    EXPECT_EQ(e->eng[0].shift, 0u);
    EXPECT_EQ(e->eng[0].buf[0][2].re, 0x1234);
    auto w2 = words(T, 3, 0x7FFFFF, 0x100);
    fdmtStoreDft(e.get(), 0, 2, w2.data());
    EXPECT_EQ(e->eng[0].shift, 8u);
    EXPECT_EQ(e->eng[0].buf[0][2].re, 0x12);
    EXPECT_EQ(e->eng[0].buf[0][2].im, -4);
    EXPECT_EQ(e->eng[1 - 1].buf[1][3].re, 0x7FFF);
    EXPECT_EQ(e->eng[0].buf[1][3].im, 1);
    /* A value the shift already covers raises nothing. */
    auto w3 = words(T, 4, 0x008000, 0);
    fdmtStoreDft(e.get(), 0, 3, w3.data());
    EXPECT_EQ(e->eng[0].shift, 8u);
    EXPECT_EQ(e->eng[0].buf[2][4].re, 0x80);
    EXPECT_EQ(e->eng[0].buf[0][2].re, 0x12);
}

TEST_F(FdmtEst, RsbFloorFailsTheEngineAtTwentyNine)
{
    phyCalDbgFlags = PHYCAL_DBG_FDMT;
    struct rsb_case {
        int16_t extra;
        uint32_t rsb;
        uint8_t failed;
    };
    for (const rsb_case &c : {rsb_case{0, 29, 1}, rsb_case{1, 30, 0}}) {
        classOf(0);
        e->eng[0].buf[0][2] = {5, 2};       /* signal power 29 */
        e->eng[0].buf[0][4] = {c.extra, 0}; /* + 1 */
        e->eng[0].buf[0][3] = {1, 0};       /* image power 1 */
        const uint32_t seq = log_records::mark();
        fdmt_rsb_estimate(e.get());
        EXPECT_EQ(e->eng[0].rsbEst, c.rsb);
        EXPECT_EQ(e->eng[0].failed, c.failed);
        EXPECT_EQ(e->calFailed, c.failed);
        EXPECT_EQ(log_records::of(seq, "Z9_FDMT: eng%dRun%d fail !!!\n").size(), c.failed);
    }
}

TEST_F(FdmtEst, StopTestNeedsTheSecondIterationAndMoreThanTheThreshold)
{
    struct done_case {
        uint32_t iteration, rsb;
        uint32_t done;
    };
    for (const done_case &c :
         {done_case{1, 141253, 0}, done_case{1, 141254, 1}, done_case{0, 141254, 0}, done_case{2, 1000000, 1}}) {
        classOf(0);
        e->iteration = c.iteration;
        e->eng[0].rsbEst = c.rsb;
        EXPECT_EQ(fdmt_all_done(e.get()), c.done) << c.rsb << " " << c.iteration;
        EXPECT_EQ(e->eng[0].done, c.done);
    }
    /* A failed engine counts as finished. */
    classOf(0, 2);
    e->iteration = 1;
    e->eng[0].failed = 1;
    e->eng[1].rsbEst = 141254;
    EXPECT_EQ(fdmt_all_done(e.get()), 1u);
}

/* numpy: (a + jb) / (c + jd) x 32768 and 100 log10(rsbEst). */
TEST_F(FdmtEst, PerToneDivisionAndRsbInTenthsOfDbAgreeWithFloatingPoint)
{
    struct div_case {
        int32_t a, b, c, d;
        double re, im;
    };
    const div_case cases[] = {
        {-9742, 15281, -4623, -2655, 5149.29, -111269.56},
        {-18617, 9086, -11961, 13642, 34506.04, 14463.79},
        {8962, -15534, 5121, -15583, 35070.57, 7320.18},
        {1297, -16888, 13989, -4220, 13722.79, -35418.96},
        {-6640, -16078, 5641, 14853, -35861.38, 1029.12},
        {2838, 17208, 8407, 10554, 36980.93, 20646.49},
        {-2479, 4185, -2150, 4995, 29068.65, 3750.61},
        {-14983, 11961, 678, -1667, -304527.21, -170661.96},
    };
    for (const div_case &c : cases) {
        const fdmtC32 q = fdmtCdiv({c.a, c.b}, {c.c, c.d});
        const double p = (double)c.c * c.c + (double)c.d * c.d;
        const double dq = std::floor((p + 16384.0) / 32768.0);
        const double rel = 1.0 / dq + 16384.0 / p;
        EXPECT_NEAR(q.re, c.re, 1.0 + std::fabs(c.re) * rel) << c.a;
        EXPECT_NEAR(q.im, c.im, 1.0 + std::fabs(c.im) * rel) << c.a;
    }
    /* A small divisor: no division at all. */
    const fdmtC32 raw = fdmtCdiv({3, 4}, {10, 0});
    EXPECT_EQ(raw.re, 30);
    EXPECT_EQ(raw.im, 40);
    struct db_case {
        uint32_t rsb;
        double db10;
    };
    for (const db_case &c : {db_case{30, 147.71},
                             db_case{31, 149.14},
                             db_case{100, 200.00},
                             db_case{1000, 300.00},
                             db_case{141254, 515.00},
                             db_case{1048576, 602.06},
                             db_case{123456789, 809.15}})
        EXPECT_NEAR(fdmtRsbDb10(c.rsb), c.db10, 3.5) << c.rsb;
}

/* Values of a loopback delayed by delay samples at every position. */
void ramp(fdmtEst &e, uint32_t b, uint32_t len, double delay, double amp)
{
    for (uint32_t p = 0; p < e.N; p++) {
        const double th = -2.0 * M_PI * fdmtPosPhase(e.T, p, len) * delay / 1536.0;
        e.eng[0].buf[b][p] = {(int16_t)std::lround(amp * std::cos(th)), (int16_t)std::lround(amp * std::sin(th))};
    }
}

TEST_F(FdmtEst, DelaySearchFindsTheLoopbackDelayAndDerotatesIt)
{
    for (uint32_t cls : {0u, 1u}) {
        for (int32_t delay : {20, 3, 57, -20}) {
            SCOPED_TRACE(std::to_string(cls) + " delay " + std::to_string(delay));
            classOf(cls);
            const uint32_t len = cls == 0 ? 192u : 384u;
            ramp(*e, 0, len, delay, 8000);
            EXPECT_EQ(fdmt_delay_search(e.get(), 0, 0, len), delay);
            for (uint32_t p = 2; p + 1u < e->N; p += 2) {
                const fdmtCplx v = e->eng[0].buf[0][p];
                EXPECT_GT(v.re, 0) << p;
                EXPECT_LE(std::abs(v.im), std::abs(v.re) / 25 + 2) << p;
            }
        }
    }
}

TEST_F(FdmtEst, DelaySearchTiesGoToTheCandidateMetFirst)
{
    classOf(0);
    /* All-zero values: every candidate ties, the first (d 0, negative) wins. */
    EXPECT_EQ(fdmt_delay_search(e.get(), 0, 0, 192), 19);
    /* A ramp of base + 50 aliases exactly onto base + 50 - 96 (the phase
     * steps of 20 MHz repeat every 96 candidates): the alias is met at
     * d = 45 before the delay itself at d = 50. */
    classOf(0);
    ramp(*e, 0, 192, 70, 8000);
    EXPECT_EQ(fdmt_delay_search(e.get(), 0, 0, 192), 70 - 96);
}

}  // namespace
