/*
 * Memory DPD helpers: NMSE in 0.1 dB from the signal and error sums, the
 * band-edge channels, the standalone coefficients' shift and the memory
 * look-up table words (golden layout, saturated slopes).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "phy/phypaprd.h"

namespace {

TEST(PaprdMemDpd, NmseOfTheSignalToErrorRatio)
{
    struct row {
        uint64_t q;
        int32_t want;
    };
    for (const row r : {row{1, 0}, row{2, -30}, row{3, -48}, row{4, -60}, row{5, -70}, row{0, 0}})
        EXPECT_EQ(phy_dev_MemDpdNmse(r.q << 31, 1ull << 31), r.want) << r.q;
    /* Larger ratios follow -100 log10(q) within the steps of the method. */
    for (const uint64_t q : {10ull, 100ull, 1000ull, 123456ull})
        EXPECT_NEAR(phy_dev_MemDpdNmse(q << 31, 1ull << 31), -100.0 * std::log10((double)q), 12.0) << q;
    /* An error sum below 2^31 does not divide by zero. */
    EXPECT_LT(phy_dev_MemDpdNmse(1ull << 40, 5), -200);
    EXPECT_EQ(phy_dev_MemDpdNmse(0, 0), 0);
}

TEST(PaprdMemDpd, BandEdgesAre2462To2472At20Mhz)
{
    struct row {
        uint32_t f, bw;
        bool edge;
    };
    for (const row r : {row{2462, 0, true},
                        row{2467, 0, true},
                        row{2472, 0, true},
                        row{2457, 0, false},
                        row{2477, 0, false},
                        row{2462, 1, false}})
        EXPECT_EQ(phy_dev_MemDpdIsBandEdge(r.f, r.bw), r.edge) << r.f << " " << r.bw;
}

TEST(PaprdMemDpd, StandaloneShiftBringsTheLargestPartTo11Bits)
{
    struct row {
        int32_t largest;
        int8_t shift;
    };
    for (const row r : {row{0, -7},
                        row{1, -7},
                        row{1024, 0},
                        row{1025, 0},
                        row{2048, 1},
                        row{512, -1},
                        row{-4096, 2},
                        row{1 << 30, 7},
                        row{3, -7}}) {
        int32_t I[6] = {0, 1, 0, 0, 0, 0}, Q[6] = {0};
        if (r.largest == 0)
            I[1] = 0;
        I[3] = r.largest;
        EXPECT_EQ(phy_dev_MemDpdQuantise(I, Q), r.shift) << r.largest;
        if (r.largest != 0 && r.shift > -7 && r.shift < 7) {
            EXPECT_GE(llabs((int64_t)I[3]), 1024) << r.largest;
            EXPECT_LT(llabs((int64_t)I[3]), 2048) << r.largest;
        }
    }
}

TEST(PaprdMemDpd, LookupWordLayoutAndSaturatedSlopes)
{
    int16_t v[16] = {100, 150, -300, 400, 8191, -8192, 0, 0, 5, 4, 3, 2, 1, 0, -1, -2};
    /* Golden words: slope bits 0-9, value 16-29, backward difference 32-41. */
    EXPECT_EQ(phy_dev_MemDpdLutWord(v, 0), 0x00640032ull);                               /* +50, 100, m 0 */
    EXPECT_EQ(phy_dev_MemDpdLutWord(v, 1), (0x1C2ull << 32) | (0x3ED4u << 16) | 0x1FFu); /* 700 -> 511; back 450 */
    EXPECT_EQ(phy_dev_MemDpdLutWord(v, 2), (0x200ull << 32) | (0x1FFFu << 16) | 0x200u); /* -16383 -> -512 */
    EXPECT_EQ(phy_dev_MemDpdLutWord(v, 3), (0x200ull << 32) | 0u);                       /* back -8192 -> -512 */
}

}  // namespace
