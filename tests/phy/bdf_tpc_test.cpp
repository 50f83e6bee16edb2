// The TPC tables built from board data: GLUT point frames (golden bytes of
// the transceiver's GLUT point block), the ALUT of a chain's CLPC points
// with its CLPC threshold, and the conversions of bins, channels and
// piers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_bdf_tpc.h"
#include "tests/support/log_records.h"

namespace {

/* A pier's GLUT record with chain c's point i at power pw[i] and gain
 * index 40 + i. */
std::vector<uint8_t> glut_record(uint32_t c, const std::vector<uint16_t> &pw)
{
    std::vector<uint8_t> r(PHYRF_TPC_GLUT_RECORD_BYTES, 0);
    // Powers past the sixteenth are ignored, and points without a power stay zero.
    for (size_t i = 0; i < pw.size() && i < PHYRF_TPC_GLUT_POINTS; i++) {
        // A chain's points fill 64 bytes at 4 bytes each, so chain 1's point 2 starts at byte 72.
        const size_t at = 64 * c + 4 * i;
        r[at] = (uint8_t)pw[i];
        r[at + 1] = (uint8_t)(pw[i] >> 8);
        r[at + 2] = (uint8_t)(40 + i);
        // The fourth byte gets a value that appears nowhere in the golden frame, so copying it
        // into the frame by mistake would show.
        r[at + 3] = 0xEE;
    }
    return r;
}

TEST(BdfTpc, AGlutPointFrameCarriesPowerGainStepAndSegment)
{
    const std::vector<uint8_t> rec = glut_record(1, {100, 120, 130});
    // The initialiser is positional: handle, chain, the value added into the step, maximum index,
    // power offset, table offset and segment.
    phyrf_tpc_glut_in in{0x11223344u, 1, 3, 2, 0, 0x0102, 1};
    uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES];
    // The fill makes a byte that the function leaves unwritten differ from the golden zeros.
    memset(frames, 0xCC, sizeof frames);
    uint8_t rise = 0xFF;
    phyrf_tpc_GlutFrames(rec.data(), in, frames, &rise);
    // Byte 13 is the step to the next point: 120 - 100 + 3 - 8 = 15. Bytes 16 to 19 hold the table
    // offset 0x0102, low byte first, and the last four hold the segment.
    const uint8_t golden0[24] = {0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0, 100, 0, 3, 40,
                                 0,    15,   80,   0,    2, 1, 0, 0, 1,   0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(frames[0], frames[0] + 24), std::vector<uint8_t>(golden0, golden0 + 24));
    EXPECT_EQ(frames[1][13], (uint8_t)(130 - 120 + 3 - 8)) << "below the maximum index";
    // The maximum index is 2, so only points 0 and 1 have a step. From point 2 on the byte is the
    // fixed 128, whatever the powers are.
    for (uint32_t i = 2; i < PHYRF_TPC_GLUT_POINTS; i++)
        EXPECT_EQ(frames[i][13], 128) << i;
    EXPECT_EQ(rise, 1) << "point 1's next point is higher";
}

TEST(BdfTpc, GlutOffsetsAddToEveryPointsPower)
{
    const std::vector<uint8_t> rec = glut_record(0, {100, 90});
    const struct {
        int16_t offset;
        uint16_t want0, want1;
    } rows[] = {{0, 100, 90}, {-8, 92, 82}, {24, 124, 114}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.offset);
        phyrf_tpc_glut_in in{0, 0, 8, 16, r.offset, 0, 0};
        uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES];
        uint8_t rise = 0xFF;
        phyrf_tpc_GlutFrames(rec.data(), in, frames, &rise);
        EXPECT_EQ(frames[0][8] | frames[0][9] << 8, r.want0);
        EXPECT_EQ(frames[1][8] | frames[1][9] << 8, r.want1);
        // The offset moves both neighbours and cancels out of the step, which is -10 in all three
        // rows and is stored as the byte 246.
        EXPECT_EQ(frames[0][13], (uint8_t)(90 - 100 + 8 - 8));
        EXPECT_EQ(rise, 0) << "no point rises";
    }
}

/* A gain-step record: reference ref, every step `step`, second offset d. */
std::vector<uint8_t> gain_rec(uint8_t ref, uint8_t step, uint8_t d)
{
    std::vector<uint8_t> r(PHYRF_TPC_GAIN_REC_BYTES, 0);
    r[0] = 1;
    r[2] = ref;
    for (size_t j = 0; j < 15; j++)
        r[6 + j] = step;
    r[21] = d;
    return r;
}

/* CLPC points (reading, power) of one chain. */
std::vector<uint8_t> clpc(const std::vector<std::pair<uint8_t, uint8_t>> &pts)
{
    std::vector<uint8_t> r(PHYRF_TPC_CLPC_CHAIN_BYTES, 0);
    // Nothing limits the number of points here, so a caller must keep the list within one chain's
    // record. Points not given read as (0, 0).
    for (size_t i = 0; i < pts.size(); i++) {
        r[4 * i] = pts[i].first;
        r[4 * i + 1] = pts[i].second;
    }
    return r;
}

struct alut {
    uint32_t made;
    uint16_t v[PHYRF_TPC_ALUT_SLOTS], g[PHYRF_TPC_ALUT_SLOTS];
    int16_t thr;
};
alut run(const std::vector<uint8_t> &pts, const std::vector<uint8_t> &rec, int16_t o, uint32_t floor)
{
    alut a{};
    // -1 is a value the generation never answers in these tests, so it tells a threshold that was
    // left alone from one that was written.
    a.thr = -1;
    // The input only borrows the gain record's pointer; rec has to live until the generation
    // returns.
    phyrf_tpc_alut_in in{rec.data(), nullptr, o, floor};
    a.made = phyrf_tpc_device_AlutGeneration(pts.data(), in, a.v, a.g, &a.thr);
    return a;
}

TEST(BdfTpc, TheAlutSplitsIntoMiddleUpperAndLowerSlots)
{
    /* First power 100 (o = 0): U = 10; last power 60: L = 7. */
    const alut a = run(clpc({{200, 100}, {150, 80}, {100, 60}}), gain_rec(4, 8, 0), 0, 0);
    ASSERT_EQ(a.made, 1u);
    // Both edges belong to the middle: slots 7 and 10 themselves carry the reference gain 4 and
    // the neutral value 128.
    for (uint32_t s = 7; s <= 10; s++) {
        EXPECT_EQ(a.g[s], 4) << s;
        EXPECT_EQ(a.v[s], 128) << s;
    }
    for (uint32_t s = 11; s < 32; s++) {
        EXPECT_GT(a.g[s], 4) << "upper slot " << s;
        EXPECT_GT(a.v[s], 128) << s;
        // Neighbouring upper slots may be equal, but a value must not fall as the slot number
        // rises.
        EXPECT_GE(a.v[s], a.v[s - 1]) << s;
    }
    for (uint32_t s = 0; s < 7; s++)
        EXPECT_LT(a.v[s], 128) << "below the middle " << s;
    EXPECT_GE(a.thr, 0);
}

TEST(BdfTpc, TheClpcThresholdIsNeverNegativeAndTwoOn320)
{
    // The last column is a lower bound, not the exact threshold. Since run starts thr at -1, even
    // the rows with bound 0 fail if no threshold is written. The floor of 2 in the second row must
    // hold with the same points and offset as the first.
    const struct {
        const char *what;
        uint8_t p0, plast, d;
        uint32_t floor;
        int16_t min;
    } rows[] = {
        {"a large second offset", 100, 90, 250, 0, 0},
        {"a 320 MHz channel", 100, 90, 250, 2, 2},
        {"low powers", 20, 18, 0, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const alut a = run(clpc({{10, r.p0}, {5, r.plast}}), gain_rec(2, 4, r.d), 0, r.floor);
        ASSERT_EQ(a.made, 1u);
        EXPECT_GE(a.thr, r.min);
    }
}

TEST(BdfTpc, NoPdadcReadingMakesNoAlut)
{
    const uint32_t seq = log_records::mark();
    // The first point's reading decides. It is 0 here and the 5 in the second point does not help,
    // while other tests leave later readings at 0 and still get a table.
    const alut a = run(clpc({{0, 100}, {5, 50}}), gain_rec(2, 4, 0), 0, 0);
    EXPECT_EQ(a.made, 0u);
    EXPECT_EQ(a.thr, -1) << "the threshold is left";
    const auto recs = log_records::of(
        seq, "return from phyrf_tpc_device_AlutGeneration as pdadc meas seems to be zero %d %d %d %d %d");
    ASSERT_EQ(recs.size(), 1u);
    // The five logged values are the readings of the first five points, in order.
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{0, 5, 0, 0, 0}));
}

TEST(BdfTpc, BoardBytesOutsideTheTablesAreClamped)
{
    /* A first power far below the offset makes the upper edge negative, a
     * reference byte of 200 names no gain entry: every slot stays in the
     * table and every gain index names one of its 32 entries. */
    const struct {
        const char *what;
        uint8_t p0;
        int16_t o;
        uint8_t ref;
    } rows[] = {
        {"negative upper edge", 1, -200, 2}, {"reference past the table", 100, 0, 200}, {"both", 0xFF, 300, 255}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const alut a = run(clpc({{9, r.p0}, {3, 1}}), gain_rec(r.ref, 30, 7), r.o, 0);
        ASSERT_EQ(a.made, 1u);
        // A gain index is used to pick one of 32 entries, so 31 is the highest that may come out
        // even with a reference of 200 or 255.
        for (uint32_t s = 0; s < 32; s++)
            EXPECT_LT(a.g[s], 32) << s;
        EXPECT_GE(a.thr, 0);
    }
}

TEST(BdfTpc, ConversionsOfBinsChannelsAndPiers)
{
    // The rows fit 2300 + bin for band 1, 4800 + 5 x 76 = 5180 for band 0 and 5900 + 5 x 11 = 5955
    // for band 2. Bins 0 and 255 are not converted and come back as they are.
    const struct {
        uint32_t bin, band, mhz;
    } bins[] = {{255, 0, 255}, {0, 1, 0}, {12, 1, 2312}, {76, 0, 5180}, {11, 2, 5955}};
    for (const auto &b : bins)
        EXPECT_EQ(phyrf_bdf_Fbin2Freq(b.bin, b.band), b.mhz) << b.bin << "/" << b.band;
    // 2484 and 5935 are the exceptions to the 5 MHz grid of their bands, with channels 14 and 2. A
    // frequency that names no channel, such as 5940 or 4000, gives 0.
    const struct {
        uint32_t mhz, chan;
    } chans[] = {{2412, 1}, {2437, 6}, {2484, 14}, {5180, 36}, {5935, 2}, {5955, 1}, {6115, 33}, {5940, 0}, {4000, 0}};
    for (const auto &c : chans)
        EXPECT_EQ(phyrf_bdf_Freq2Chan(c.mhz), c.chan) << c.mhz;
    const uint16_t piers[] = {5180, 5240, 5500, 5745};
    // The answer is 1 when one pier is enough, on an exact match or beyond either end, and both
    // indexes are then equal. Between piers it is 0 and the indexes enclose the frequency: 5600
    // lies between 5500 and 5745, so 2 and 3.
    const struct {
        uint32_t f, one;
        uint16_t lo, hi;
    } finds[] = {{5100, 1, 0, 0}, {5180, 1, 0, 0}, {5210, 0, 0, 1}, {5240, 1, 1, 1}, {5600, 0, 2, 3}, {5900, 1, 3, 3}};
    for (const auto &f : finds) {
        uint16_t lo = 9, hi = 9;
        EXPECT_EQ(phyrf_bdf_FindPierIndex(f.f, piers, 4, &lo, &hi), f.one) << f.f;
        EXPECT_EQ(lo, f.lo) << f.f;
        EXPECT_EQ(hi, f.hi) << f.f;
    }
}

TEST(BdfTpc, TheChecksumOfAnOddSizeTakesItsLastByteAsAWord)
{
    const uint8_t b[] = {0x01, 0x02, 0x10, 0x20, 0x05};
    // The checksum is the complement of the XOR of the words, low byte first. For size 5: 0x0201 ^
    // 0x2010 ^ 0x0005 = 0x2214, and its complement is 0xDDEB. An empty range gives 0xFFFF.
    const struct {
        uint32_t size;
        uint16_t want;
    } rows[] = {{0, 0xFFFF},
                {2, (uint16_t)~0x0201},
                {4, (uint16_t) ~(0x0201 ^ 0x2010)},
                {5, (uint16_t) ~(0x0201 ^ 0x2010 ^ 0x0005)}};
    for (const auto &r : rows) {
        uint16_t out = 0;
        phyrf_bdf_CalcChecksum(b, r.size, &out);
        EXPECT_EQ(out, r.want) << r.size;
    }
}

TEST(BdfTpc, ThePlutInterpolatesThePointsByReading)
{
    uint8_t t[256];
    memset(t, 0xCC, sizeof t);
    phyrf_tpc_BuildPlut(clpc({{200, 100}, {100, 50}}).data(), t, 0, 3);
    // The points lie on a line of half the reading. 245 gives 122.5, cut to 122, and 250 gives 122
    // too instead of 125, so the curve is flat there. Below the last point the line runs on
    // towards zero (10 gives 5), but entry 0 is 3.
    const struct {
        uint32_t x, want;
    } rows[] = {{150, 75}, {250, 122}, {245, 122}, {200, 100}, {100, 50}, {10, 5}, {0, 3}};
    for (const auto &r : rows)
        EXPECT_EQ(t[r.x], r.want) << r.x;
    /* An offset moves every power. */
    phyrf_tpc_BuildPlut(clpc({{200, 100}, {100, 50}}).data(), t, 4, 3);
    EXPECT_EQ(t[150], 79);
    /* A low reading whose power byte is above 220 counts as 0. */
    phyrf_tpc_BuildPlut(clpc({{200, 100}, {40, 230}}).data(), t, 0, 3);
    EXPECT_EQ(t[40], 0);
    phyrf_tpc_BuildPlut(clpc({{200, 100}, {40, 200}}).data(), t, 0, 3);
    EXPECT_EQ(t[40], 200);
}

TEST(BdfTpc, ThePowerConversionTableAndTheSmallestByte)
{
    // Powers up to 6 give 0. From 8 on the curve is close to logarithmic, with about 48 per
    // doubling: 16 to 128 is three doublings and adds 209 - 65 = 144.
    const struct {
        uint32_t x, want;
    } rows[] = {{0, 0}, {1, 0}, {6, 0}, {7, 7}, {8, 16}, {16, 65}, {128, 209}, {255, 255}};
    for (const auto &r : rows)
        EXPECT_EQ(phyrf_tpc_PowerConv(r.x), r.want) << r.x;
    const uint8_t b[] = {9, 3, 7};
    // With no bytes to look at, the answer is 255, the value that no byte can exceed.
    EXPECT_EQ(phyrf_tpc_MinByte(b, 0), 255);
    EXPECT_EQ(phyrf_tpc_MinByte(b, 1), 9);
    EXPECT_EQ(phyrf_tpc_MinByte(b, 3), 3);
}

}  // namespace
