// The channel's TPC table loads from board calibration data: the pier a
// channel's GLUT comes from, the chains programmed and their offsets, and
// the PLUT and ALUT loads of the CLPC points, as the commands the TPC
// sub-component receives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_bdf_tpc.h"
#include "tests/support/log_records.h"
#include "tests/support/tpc_cmd_log.h"

namespace {

/* Three piers whose chain 0 and 1 point 0 power tells the pier: 100 +
 * 10 p (chain 0) and 200 + 10 p (chain 1). */
tpc_cal_data three_piers()
{
    tpc_cal_data d({5180, 5240, 5500});
    // Each point adds one to the power, so with 16 points the piers overlap: chain 0 runs 100 to
    // 115 on pier 0 and 110 to 125 on pier 1. A frame's power therefore names its pier only
    // together with the point number.
    for (uint32_t p = 0; p < 3; p++)
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < PHYRF_TPC_GLUT_POINTS; i++)
                d.glut_point(p, c, i, (uint16_t)(100 * (c + 1) + 10 * p + i), (uint8_t)(40 + i));
    return d;
}

phyrf_tpc_glut_update_in glut_in(uint32_t f, uint32_t mask)
{
    // The braces value-initialise whatever is not set below. The tests rely on that: the unshifted
    // powers they expect, such as 100 for pier 0, need the offsets to start at 0, and a test then
    // sets only the fields it studies.
    phyrf_tpc_glut_update_in in{};
    in.handle = 0xA0B0C0D0u;
    in.search_mhz = f;
    in.chain_mask = mask;
    in.max_index = 7;
    return in;
}

// The power is a 16-bit value at bytes 8 and 9 of the point command, low byte first, after the
// handle and chain words.
uint16_t frame_power(const tpc_cmd_log::cmd &c) { return (uint16_t)(c.args[8] | c.args[9] << 8); }

// The rows sit on both sides of the midpoints between piers. 5210 is 30 MHz from both 5180 and
// 5240 and goes to the lower pier, while 5211 goes to the upper one. 5370 and 5371 do the same
// around the 130 MHz midpoint. Frequencies outside the list take the end pier.
TEST(BdfTpcLoad, TheGlutComesFromThePierNearestTheSearchFrequency)
{
    const struct {
        uint32_t f;
        int32_t pier;
    } rows[] = {{5100, 0}, {5180, 0}, {5210, 0}, {5211, 1}, {5240, 1}, {5370, 1}, {5371, 2}, {5800, 2}};
    const tpc_cal_data d = three_piers();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.f);
        tpc_cmd_log log;
        // 0xFF is no valid point number, so a call that leaves rise unwritten fails the check
        // below.
        uint8_t rise = 0xFF;
        // The return value is the index of the pier used, which lets the test compare it with the
        // pier the powers point to.
        EXPECT_EQ(phyrf_tpc_device_GlutUpdate(d.info(), glut_in(r.f, 1), log, &rise), r.pier);
        const auto pts = log.of(PHYRF_TPC_CMD_GLUT_POINT);
        ASSERT_EQ(pts.size(), PHYRF_TPC_GLUT_POINTS);
        EXPECT_EQ(frame_power(pts[0]), 100 + 10 * r.pier);
        // Point 15 is checked as well as point 0, so a load that switched piers part of the way
        // through would show.
        EXPECT_EQ(frame_power(pts[15]), 115 + 10 * r.pier);
        // With max_index 7 the stepped points are 0 to 6. The powers grow at each of them, so the
        // last point with a higher successor is 6.
        EXPECT_EQ(rise, 6) << "powers rise to the last stepped point";
    }
}

TEST(BdfTpcLoad, ChainsProgrammedFollowTheMasksAndTheInterChainAnswer)
{
    // Only bits 0 and 1 of the mask choose chains: 0x103 acts as 3, and 0x100 programs none even
    // though it is not zero. With mask 0 a set inter_chain brings in both chains.
    const struct {
        uint32_t mask, inter;
        std::vector<uint32_t> chains;
    } rows[] = {{1, 0, {0}}, {2, 0, {1}}, {3, 0, {0, 1}}, {0x103, 0, {0, 1}}, {0x100, 0, {}}, {0, 1, {0, 1}}};
    const tpc_cal_data d = three_piers();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mask);
        tpc_cmd_log log;
        phyrf_tpc_glut_update_in in = glut_in(5180, r.mask);
        in.inter_chain = r.inter;
        in.segment = 1;
        phyrf_tpc_device_GlutUpdate(d.info(), in, log, nullptr);
        const auto offs = log.of(PHYRF_TPC_CMD_TABLE_OFFSET);
        ASSERT_EQ(offs.size(), r.chains.size());
        // A programmed chain takes 17 commands: one table offset, then its 16 GLUT points. The
        // indexing by 17 k + 1 below depends on that order.
        ASSERT_EQ(log.cmds.size(), r.chains.size() * 17);
        for (size_t k = 0; k < r.chains.size(); k++) {
            EXPECT_EQ(offs[k].word(0), in.handle);
            // The offset counts programmed chains, not chain numbers. Mask 2 loads chain 1 alone
            // and still starts at offset 0; with mask 3, chain 1 starts at 256.
            EXPECT_EQ(offs[k].word(4), 256 * k) << "each programmed chain moves the table offset";
            const tpc_cmd_log::cmd &first = log.cmds[17 * k + 1];
            EXPECT_EQ(first.word(4), r.chains[k]);
            EXPECT_EQ(frame_power(first), 100 * (r.chains[k] + 1));
            EXPECT_EQ(first.word(20), 1u) << "segment";
        }
    }
}

TEST(BdfTpcLoad, TheBoardsTpcByteOneDropsTheOnePointGlutOffset)
{
    // The wanted power is 100 plus the offsets that apply. With byte 0 the first row gives 100 +
    // 16 + 4 = 120; with byte 1 the 16 is dropped and 104 remains. Byte 2 keeps the GLUT offset
    // (100 - 8 = 92), and the fourth row shows that the other two offsets stay: 100 - 4 + 8 = 104.
    const struct {
        uint8_t tpc_byte;
        int8_t glut, tpc;
        uint8_t power;
        uint16_t want;
    } rows[] = {{0, 16, 4, 0, 120}, {1, 16, 4, 0, 104}, {2, -8, 0, 0, 92}, {1, -8, -4, 8, 104}, {0, 0, 0, 24, 124}};
    const tpc_cal_data d = three_piers();
    for (const auto &r : rows) {
        // The casts to int make the byte-sized fields print as numbers; streamed as they are, they
        // would print as characters.
        SCOPED_TRACE(testing::Message() << int(r.tpc_byte) << " " << int(r.glut) << " " << int(r.tpc));
        tpc_cmd_log log;
        phyrf_tpc_glut_update_in in = glut_in(5180, 1);
        in.tpc_byte = r.tpc_byte;
        in.glut_offset[0] = r.glut;
        in.tpc_offset[0] = r.tpc;
        in.power_offset[0] = r.power;
        phyrf_tpc_device_GlutUpdate(d.info(), in, log, nullptr);
        const auto pts = log.of(PHYRF_TPC_CMD_GLUT_POINT);
        ASSERT_FALSE(pts.empty());
        EXPECT_EQ(frame_power(pts[0]), r.want);
    }
}

TEST(BdfTpcLoad, ABandWithoutPiersLoadsNoGlut)
{
    // The second row has a usable 5180 behind the 255. It must not be found, because the first 255
    // ends the pier list.
    const struct {
        const char *what;
        tpc_cal_data data;
    } rows[] = {{"all piers 255", tpc_cal_data({})}, {"a pier after the first 255", tpc_cal_data({255, 5180}, 3)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The mark is taken before the call, so that the search below counts only what this row
        // logs.
        const uint32_t seq = log_records::mark();
        tpc_cmd_log log;
        phyrf_tpc_glut_update_in in = glut_in(5180, 3);
        // A band other than 0 proves that the logged argument is the band asked for and not a
        // default.
        in.band = 2;
        EXPECT_EQ(phyrf_tpc_device_GlutUpdate(r.data.info(), in, log, nullptr), -1);
        EXPECT_TRUE(log.cmds.empty());
        const auto recs = log_records::of(seq, "Zero TPC FreqPiers for the band %d \r\n");
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0], std::vector<uint32_t>{2});
    }
    /* Missing records load nothing, and say nothing of piers. */
    tpc_cal_data d = three_piers();
    // The change is made to a copy of the info, so the piers in d stay valid and the missing
    // record is the one reason for the -1.
    phyrf_tpc_cal_info info = d.info();
    info.byte185 = nullptr;
    tpc_cmd_log log;
    EXPECT_EQ(phyrf_tpc_device_GlutUpdate(info, glut_in(5180, 3), log, nullptr), -1);
    EXPECT_TRUE(log.cmds.empty());
}

/* Two piers with CLPC points on both chains: pier 0 {(200, 100), (100, 60)},
 * pier 1 {(200, 120), (150, 100), (50, 60)}. */
tpc_cal_data clpc_piers()
{
    tpc_cal_data d({5180, 5240});
    // Both chains get the same points, so an expected power holds whichever chain is loaded.
    for (uint32_t c = 0; c < 2; c++) {
        d.clpc_point(0, c, 0, 200, 100);
        d.clpc_point(0, c, 1, 100, 60);
        d.clpc_point(1, c, 0, 200, 120);
        d.clpc_point(1, c, 1, 150, 100);
        d.clpc_point(1, c, 2, 50, 60);
    }
    return d;
}

std::vector<uint8_t> steps_rec()
{
    std::vector<uint8_t> r(PHYRF_TPC_GAIN_REC_BYTES, 0);
    // Byte 2 is the reference gain index and bytes 6 to 20 are the 15 gain steps. Byte 21, the
    // second offset, stays 0.
    r[0] = 1;
    r[2] = 2;
    for (size_t j = 0; j < 15; j++)
        r[6 + j] = 16;
    return r;
}

// The 80+80 flag removes chain 0 from the mask: mask 3 leaves chain 1, and mask 1 leaves nothing.
// That empty case still returns 1 and still has to replace the -1 in thr.
TEST(BdfTpcLoad, OnEightyPlusEightyOnlyChainOnesPlutAndAlutLoad)
{
    const std::vector<uint8_t> g = steps_rec();
    const struct {
        uint32_t is_8080, mask;
        std::vector<uint32_t> chains;
    } rows[] = {{0, 3, {0, 1}}, {1, 3, {1}}, {0, 1, {0}}, {1, 1, {}}, {1, 2, {1}}};
    const tpc_cal_data d = clpc_piers();
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.is_8080 << "/" << r.mask);
        tpc_cmd_log log;
        phyrf_tpc_clpc_update_in in{};
        in.handle = 0x1234u;
        in.band = 0;
        in.search_mhz = 5180;
        in.chain_mask = r.mask;
        in.mode_class = 2;
        in.tpc_mode = 3;
        in.is_8080 = r.is_8080;
        in.gain_rec = g.data();
        int16_t thr = -1;
        EXPECT_EQ(phyrf_tpc_device_ClpcPlutAlutUpdate(d.info(), in, log, &thr), 1u);
        const auto pluts = log.of(PHYRF_TPC_CMD_PLUT), aluts = log.of(PHYRF_TPC_CMD_ALUT);
        ASSERT_EQ(pluts.size(), r.chains.size());
        ASSERT_EQ(aluts.size(), r.chains.size());
        for (size_t k = 0; k < r.chains.size(); k++) {
            /* {handle, band, chain, 256 table bytes, 80+80 flag}. */
            ASSERT_EQ(pluts[k].args.size(), 12u + 256 + 4);
            EXPECT_EQ(pluts[k].word(0), 0x1234u);
            EXPECT_EQ(pluts[k].word(8), r.chains[k]);
            EXPECT_EQ(pluts[k].word(268), r.is_8080);
            // The table starts after 12 header bytes and is indexed by reading. 5180 is exactly
            // pier 0, whose point (200, 100) puts 100 at entry 200.
            EXPECT_EQ(pluts[k].args[12 + 200], 100) << "the single pier's points";
            /* {handle, band, 32 values, 32 gain indexes, chain, class, flag}. */
            ASSERT_EQ(aluts[k].args.size(), 8u + 128 + 12);
            EXPECT_EQ(aluts[k].word(136), r.chains[k]);
            EXPECT_EQ(aluts[k].word(140), 2u);
            EXPECT_EQ(aluts[k].word(144), r.is_8080);
        }
        EXPECT_GE(thr, 0);
    }
}

TEST(BdfTpcLoad, BetweenTwoPiersTheLowerPiersPointsMoveByTheirPowerDifference)
{
    const std::vector<uint8_t> g = steps_rec();
    const tpc_cal_data d = clpc_piers();
    /* At reading 100 the upper pier's points give 85 against the lower
     * pier's 60: half-way between the piers moves every power by 12. */
    const struct {
        uint32_t f;
        uint8_t at200, at100;
    } rows[] = {{5180, 100, 60}, {5210, 112, 72}, {5228, 120, 80}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.f);
        tpc_cmd_log log;
        phyrf_tpc_clpc_update_in in{};
        in.search_mhz = r.f;
        in.chain_mask = 1;
        in.tpc_mode = 3;
        in.gain_rec = g.data();
        // The threshold pointer may be null when the caller does not want the value.
        ASSERT_EQ(phyrf_tpc_device_ClpcPlutAlutUpdate(d.info(), in, log, nullptr), 1u);
        const auto pluts = log.of(PHYRF_TPC_CMD_PLUT);
        ASSERT_EQ(pluts.size(), 1u);
        EXPECT_EQ(pluts[0].args[12 + 200], r.at200);
        EXPECT_EQ(pluts[0].args[12 + 100], r.at100);
    }
}

}  // namespace
