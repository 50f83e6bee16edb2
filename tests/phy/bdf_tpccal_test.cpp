// The transceiver's board-data object serving the transmit power
// calibration over images built with the host's builder: the tables of a
// band come back as laid, an absent band or a band, group or channel out
// of range answers empty, the one-point lists follow the RF capability
// byte, and a channel's calibration record lands in the pier's GLUT and
// CLPC records byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_tpccal.h"
#include "tests/support/bdf_board_rig.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using host::bdf_band;
using host::bdf_builder;

// The rig's use() puts a built image in place, and img_ holds the bytes that the board-data calls
// then read and write.
class BdfTpcCal : public bdf_board_rig::BoardData {};

host::bdf_tpc_tables some_tables()
{
    // Negative numbers and set top bits are mixed in so that a lost sign or a cut-off high half
    // shows. gainGrp[1] differs in its two 32-bit halves for the same reason.
    host::bdf_tpc_tables t;
    t.chans = {5180, 5500, 5745};
    t.numPoints = 3;
    t.gainIdx = {11, 22, 33};
    t.dacGain = {-1, -2, -3};
    t.paCfg = {1, 2, 3};
    t.glutTgt = {300, -20};
    t.plutTgt = {90, 80};
    t.est = {40, -8};
    t.psMode = 1;
    t.psSwitch = 0x1234;
    t.psSel = 0x8001;
    t.psatRelax = 12;
    t.greenTx = 1;
    t.gainGrp[1] = 0x8000000100000002ull;
    t.glutGrp[3] = 0x0F0F;
    t.glutInfo = 9;
    t.extTgt = {-5, 7};
    t.opcChans = {5200, 5600};
    return t;
}

TEST_F(BdfTpcCal, TheTablesOfABandComeBackAsTheBoardLaysThem)
{
    const host::bdf_tpc_tables t = some_tables();
    use(bdf_builder(k_2g | k_5g).tpc_tables(bdf_band::b5g, t).build());
    // fbin starts at 7 so that the expected 0 must have been written. The list compares equal to
    // plain MHz values, not to bins.
    uint32_t n = 0, fbin = 7;
    const uint16_t *chans = static_cast<const uint16_t *>(phyrf_tpc_GetCalChans(nullptr, 0, &n, &fbin));
    ASSERT_NE(chans, nullptr);
    EXPECT_EQ(fbin, 0u);
    // n covers more than the channels laid, since it also takes in the end marker. A reader has to
    // stop at 0xFF, which is checked at entry 3 below, and this assertion keeps that read inside
    // the list.
    ASSERT_GT(n, t.chans.size());
    for (size_t i = 0; i < t.chans.size(); i++)
        EXPECT_EQ(chans[i], t.chans[i]);
    EXPECT_EQ(chans[t.chans.size()], 0xFF) << "the list ends where the board's does";
    const phyrf_tpc_points *p = phyrf_tpc_GetCalPoints(nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->num, t.numPoints);
    // One loop serves the three lists because some_tables gives them equal lengths.
    for (size_t i = 0; i < t.gainIdx.size(); i++) {
        EXPECT_EQ(p->gainIdx[i], t.gainIdx[i]);
        EXPECT_EQ(p->dacGain[i], t.dacGain[i]);
        EXPECT_EQ(p->paCfg[i], t.paCfg[i]);
    }
    EXPECT_EQ(p->glutTgtPwr[0], t.glutTgt[0]);
    EXPECT_EQ(p->glutTgtPwr[1], t.glutTgt[1]);
    EXPECT_EQ(p->plutPdadcTgt[1], t.plutTgt[1]);
    const phyrf_tpc_pwr_est *e = phyrf_tpc_GetPwrEst(nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->num, t.est.size());
    EXPECT_EQ(e->pwr[1], t.est[1]);
    uint8_t mode = 0;
    uint16_t sw = 0, sel = 0;
    // The three values come back through pointers. They start at 0, and the table values are not
    // 0, so a skipped write is noticed.
    phyrf_tpc_GetPowerSave(nullptr, 0, &mode, &sw, &sel);
    EXPECT_EQ(mode, t.psMode);
    EXPECT_EQ(sw, t.psSwitch);
    EXPECT_EQ(sel, t.psSel);
    EXPECT_EQ(phyrf_bdf_TrxCmd1160E_k1(nullptr, 0), t.psatRelax);
    /* Green-TX by band flag 0 (5 GHz): group 2's halves 2 and 6. */
    EXPECT_EQ(phyrf_bdf_TrxCmd1167A_k2(nullptr, 0), t.greenTx);
    // The group is 0x8000000100000002: half 2 is its low word, 2, and half 6 its high word,
    // 0x80000001.
    EXPECT_EQ(phyrf_tpc_GtxGainGrpHalf(0, 2), 2u);
    EXPECT_EQ(phyrf_tpc_GtxGainGrpHalf(0, 6), 0x80000001u);
    // Groups count from 1, so group 4 is element 3 of the array.
    EXPECT_EQ(phyrf_tpc_GtxGlutGrp(0, 4), t.glutGrp[3]);
    EXPECT_EQ(phyrf_bdf_GetGlutInfo(0), t.glutInfo);
    const int16_t *ext = phyrf_tpc_GtxExtTgt(0);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext[0], t.extTgt[0]);
    EXPECT_EQ(ext[1], t.extTgt[1]);
}

TEST_F(BdfTpcCal, ABandOrIndexOutsideTheTablesAnswersEmpty)
{
    // Only the 5 GHz section is built, which makes bands 1 and 2 absent but valid, while 3 and 255
    // are no bands at all. The four have to answer alike.
    use(bdf_builder(k_5g).tpc_tables(bdf_band::b5g, some_tables()).build());
    const struct {
        const char *what;
        uint32_t band;
    } bands[] = {{"absent 2.4 GHz section", 1}, {"absent 6 GHz section", 2}, {"band 3", 3}, {"band 255", 255}};
    for (const auto &b : bands) {
        // n starts at 9 because a refused call must also reset the count; a caller looping up to n
        // would otherwise walk a null list.
        uint32_t n = 9;
        EXPECT_EQ(phyrf_tpc_GetCalChans(nullptr, b.band, &n, nullptr), nullptr) << b.what;
        EXPECT_EQ(n, 0u) << b.what;
        EXPECT_EQ(phyrf_tpc_GetCalPoints(nullptr, b.band), nullptr) << b.what;
        EXPECT_EQ(phyrf_tpc_GetPwrEst(nullptr, b.band), nullptr) << b.what;
        uint8_t mode = 9;
        // Null is accepted for outputs the caller does not need, here the two power-save words.
        phyrf_tpc_GetPowerSave(nullptr, b.band, &mode, nullptr, nullptr);
        EXPECT_EQ(mode, 0u) << b.what;
        EXPECT_EQ(phyrf_bdf_TrxCmd1160E_k1(nullptr, b.band), PHYRF_TPC_NO_RELAX) << b.what;
    }
    /* Band flag 1 is the absent 2.4 GHz section; halves and groups
     * outside 1-8 and 1-4 hold nothing. */
    const struct {
        uint32_t flag, half, grp;
    } groups[] = {{1, 2, 4}, {2, 2, 4}, {0, 0, 0}, {0, 9, 5}, {0, 255, 255}};
    for (const auto &g : groups) {
        EXPECT_EQ(phyrf_tpc_GtxGainGrpHalf(g.flag, g.half), 0u) << g.flag << "/" << g.half;
        EXPECT_EQ(phyrf_tpc_GtxGlutGrp(g.flag, g.grp), 0u) << g.flag << "/" << g.grp;
    }
    EXPECT_EQ(phyrf_tpc_GtxExtTgt(1), nullptr);
}

TEST_F(BdfTpcCal, TheOnePointListsFollowTheCapabilityByte)
{
    const host::bdf_tpc_tables t = some_tables();
    // Bit 0 of the capability byte decides alone: 0x3 lists the channels and 0x2 does not.
    const struct {
        uint16_t cap;
        bool listed;
    } rows[] = {{0x1, true}, {0x3, true}, {0x2, false}, {0x0, false}};
    for (const auto &w : rows) {
        use(bdf_builder(k_2g | k_5g).rf_capability(w.cap, 0).tpc_tables(bdf_band::b5g, t).build());
        // The arrays are left uninitialised, so the call has to fill the entries compared below
        // even when it lists nothing.
        uint16_t g2[PHYRF_OPC_CHANS_2G], g5[PHYRF_OPC_CHANS], g6[PHYRF_OPC_CHANS];
        phyrf_bdf_GetOpcChans(nullptr, g2, g5, g6);
        for (size_t i = 0; i < PHYRF_OPC_CHANS; i++) {
            // Entries past the two channels laid, and the whole list when bit 0 is clear, read
            // 0xFFFF.
            const uint16_t want = w.listed && i < t.opcChans.size() ? t.opcChans[i] : 0xFFFFu;
            EXPECT_EQ(g5[i], want) << "cap " << w.cap << " entry " << i;
            EXPECT_EQ(g6[i], 0xFFFFu) << "no 6 GHz section";
        }
    }
}

TEST_F(BdfTpcCal, AChannelRecordLandsInThePiersGlutAndClpcRecords)
{
    use(bdf_builder(k_5g).tpc_tables(bdf_band::b5g, some_tables()).build());
    phyrf_chan_cal rec{};
    // 5500 is entry 1 of the band's channel list, which is why the write below uses channel index
    // 1 and the result is looked for in the second pier record.
    rec.freq = 5500;
    rec.nChains = 2;
    for (uint32_t c = 0; c < 2; c++) {
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_GLUT; i++)
            rec.chain[c].glut[i] = {(int16_t)(0x100 * c + i), (uint8_t)(20 + i), (int8_t)-i, 1, 2, 3};
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_GLUT_EXT; i++)
            rec.chain[c].ext[i] = {(int16_t)(-1 - (int)i), (uint8_t)(60 + i)};
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_PLUT; i++)
            rec.chain[c].plut[i] = {(int16_t)(i == 0 ? 300 : i == 1 ? -4 : 50), (uint8_t)(100 + i)};
    }
    uint8_t bytes[PHYRF_CHAN_CAL_BYTES];
    phyrf_chan_cal_pack(rec, bytes);
    // The copy is taken after the image is in place and before any write, so it serves both the
    // refused calls and the untouched piers.
    const std::vector<uint8_t> before = img_;
    /* A channel index past the pier list and a band outside the bands are
     * refused and write nothing. */
    EXPECT_EQ(phyrf_bdf_WriteChanCal(nullptr, 0, 24, bytes), 1u);
    EXPECT_EQ(phyrf_bdf_WriteChanCal(nullptr, 3, 1, bytes), 1u);
    EXPECT_EQ(phyrf_bdf_WriteChanCal(nullptr, 0, 1, nullptr), 1u);
    EXPECT_TRUE(img_ == before);
    ASSERT_EQ(phyrf_bdf_WriteChanCal(nullptr, 0, 1, bytes), 0u);
    // The section mask must be the one the image was built with, or the offsets would point into
    // other data.
    const host::bdf_tpc_places at = host::bdf_tpc_places_of(k_5g, bdf_band::b5g);
    const uint8_t *g = &img_[at.glut + host::kBdfGlutRecBytes];
    /* Chain 0's first GLUT points, the last GLUT entry, then the first
     * extension entry in point 12; chain 1 from byte 64. */
    const uint8_t glut0[] = {0, 0, 20, 0, 1, 0, 21, 255, 2, 0, 22, 254};
    EXPECT_EQ(0, memcmp(g, glut0, sizeof glut0));
    // Byte 44 is point 11. Its last byte is -11, or 245, and the extension entry that follows has
    // power -1 (255, 255), gain index 60 and a zero fourth byte.
    const uint8_t glut_11_12[] = {11, 0, 31, 245, 255, 255, 60, 0};
    EXPECT_EQ(0, memcmp(g + 44, glut_11_12, sizeof glut_11_12));
    const uint8_t glut1[] = {0, 1, 20, 0};
    EXPECT_EQ(0, memcmp(g + 64, glut1, sizeof glut1));
    /* CLPC points: {PDADC, power clamped to a byte, power}. */
    const uint8_t *l = &img_[at.clpc + host::kBdfClpcRecBytes];
    // 300 is clamped to 255 in the power byte, yet stays whole in the word behind it as 44 + 256.
    // -4 is clamped to 0 and kept as 252, 255.
    const uint8_t clpc0[] = {100, 255, 44, 1, 101, 0, 252, 255, 102, 50, 50, 0};
    EXPECT_EQ(0, memcmp(l, clpc0, sizeof clpc0));
    EXPECT_EQ(l[40], 100) << "chain 1's points from byte 40";
    /* Pier 0 and pier 2 are untouched. */
    EXPECT_EQ(0, memcmp(&img_[at.glut], &before[at.glut], host::kBdfGlutRecBytes));
    // Both neighbours are compared, because a wrong record size or pier index would spill to one
    // side or the other.
    EXPECT_EQ(0,
              memcmp(&img_[at.glut + 2 * host::kBdfGlutRecBytes],
                     &before[at.glut + 2 * host::kBdfGlutRecBytes],
                     host::kBdfGlutRecBytes));
}

}  // namespace
