/*
 * Self-generated PPDUs: frames built by the post path, posted through a
 * double of the post to the hardware scheduler model and read back from
 * the descriptor the model took; NDP announcements, Trigger frames, the
 * post path's ring check and descriptor types, the records, and the
 * counters.  Captures of the frames with their FCS are decoded by tshark.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <fstream>
#include <string>
#include <vector>

#include "chips/int/tx_mpdu.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hw/hw_air.h"
#include "hw/hw_rx_status.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "tests/support/air_uplink.h"
#include "tests/support/selfgen_rig.h"
#include "tests/support/shell.h"
#include "wal/wal_rc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "whal/whal_xmit_desc.h"
#include "whal/whal_xmit_tlv.h"

namespace {

using selfgen_rig::kPeer;
using selfgen_rig::kVdev;
using bytes = std::vector<uint8_t>;

// Tests fill the rig's command block sg and its users, post a command code and then look at what
// the post left behind: the frame in the descriptor, the counters in c, or the air. The helpers
// here assemble expected frames and take little-endian fields apart.
class Selfgen : public selfgen_rig::Rig {
protected:
    // Posts one command and returns the first frame of its descriptor. A refused post or a missing
    // frame gives an empty vector with no fatal failure, so a caller that indexes the result must
    // first assert its size.
    bytes built(uint32_t cmd)
    {
        EXPECT_EQ(post(cmd), 0u);
        const auto f = frames_of_last();
        return f.empty() ? bytes{} : f[0];
    }
    static bytes cat(std::initializer_list<bytes> parts)
    {
        bytes out;
        for (const bytes &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    static bytes a6(const uint8_t *a) { return bytes(a, a + 6); }
    // The offset is not checked: o + 4 must lie within the vector. The top byte is cast before its
    // shift because it would otherwise be promoted to a signed int, and a value such as 0xAB moved
    // up by 24 would not fit. The bytes 04 50 C0 AB read as 0xABC05004.
    static uint32_t le32(const bytes &b, size_t o)
    {
        return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
    }
    // Takes fields of up to eight bytes, such as the whole Common Info of a Trigger or a two-byte
    // Starting Sequence Control. Each byte is widened to 64 bits before the shift, since shifts of
    // 32 and more are not defined on an int.
    static uint64_t le_n(const bytes &b, size_t o, size_t n)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; i++)
            v |= (uint64_t)b[o + i] << (8 * i);
        return v;
    }
    // The process id in the name keeps test processes that share a temporary directory apart.
    // Standard error is dropped, so a run of tshark that fails looks like one that matched
    // nothing; a query that expects an empty answer should be paired with one that expects text
    // from the same frames.
    std::string tshark(const std::string &name, const std::vector<bytes> &frames, const std::string &args)
    {
        const std::string path = ::testing::TempDir() + "/" + name + "_" + std::to_string(getpid()) + ".pcap";
        if (!selfgen_rig::write_pcap_fcs(path, frames))
            return "cannot write";
        return test_support::shell_output("tshark -o wlan.check_fcs:TRUE -r " + path + " " + args + " 2>/dev/null");
    }
};

/* ---- golden frames read back from the posted descriptor ------------------------------------- */

TEST_F(Selfgen, GoldenFramesReadBackFromThePostedDescriptorAndDecodedWithTheirFcs)
{
    // TID 5 and sequence number 0x0ABC show up in the BAR alone: its control word is 0x5004, with
    // the TID in the top four bits, and its Starting Sequence Control is 0x0ABC shifted over the
    // four fragment bits, 0xABC0, sent as C0 AB. The QoS Null keeps a zero QoS Control in spite of
    // the TID.
    wal_tx_selfgen_user &u = user(0);
    u.tid = 5;
    u.ssn = 0x0ABC;
    struct row {
        const char *name;
        uint32_t cmd;
        bytes want;
        const char *subtype; /* wlan.fc.type_subtype */
    };
    const bytes ra = a6(kPeer), ta = a6(kVdev);
    bytes ta_bw = ta;
    // The BFRP Trigger is expected with the group bit set in its transmitter address, the form
    // 802.11 uses for a bandwidth signalling TA. The other three frames carry the plain address.
    ta_bw[0] |= 1;
    bytes peer1 = ra;
    // The rig numbers its peers in the last address byte, so user 0 is kPeer ending in 1.
    peer1[5] = 1;
    const std::vector<row> rows = {
        {"BAR", 3, cat({{0x84, 0x00, 0, 0}, peer1, ta, {0x04, 0x50, 0xC0, 0xAB}}), "0x0018"},
        {"RTS", 4, cat({{0xB4, 0x00, 44, 0}, peer1, ta}), "0x001b"},
        {"QoS Null", 26, cat({{0xC8, 0x02, 0, 0}, peer1, ta, ta, {0, 0, 0, 0}}), "0x002c"},
        {"BFRP", 2, cat({{0x44, 0x00, 0, 0}, peer1, ta_bw, {0xFF}}), "0x0014"},
    };
    std::vector<bytes> frames;
    for (const row &r : rows) {
        const bytes f = built(r.cmd);
        EXPECT_EQ(f, r.want) << r.name;
        frames.push_back(f);
    }
    EXPECT_EQ(frames[0].size(), 20u);
    EXPECT_EQ(frames[1].size(), 16u);
    EXPECT_EQ(frames[2].size(), 26u);
    EXPECT_EQ(frames[3].size(), 17u);
    // The byte comparisons have run by now, so a machine without tshark loses just the decoding. A
    // comparison that failed above still makes the test fail, as a skip does not hide it.
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    // The filter selects malformed frames, expert items of error severity and upward, and frames
    // whose FCS is wrong. An empty list of frame numbers therefore means that none of the four was
    // objected to.
    EXPECT_EQ(tshark("sg_golden",
                     frames,
                     "-Y '_ws.malformed || _ws.expert.severity >= 0x00800000 || wlan.fcs.status == 0' -T fields -e "
                     "frame.number"),
              "");
    std::string want;
    for (const row &r : rows)
        want += std::string(r.subtype) + "\n";
    EXPECT_EQ(tshark("sg_golden", frames, "-T fields -e wlan.fc.type_subtype"), want);
}

/* The control frames go out at the legacy control rate: the model reads
 * a rate series of OFDM 6 Mbit/s (MCS 3) on the first user. */
TEST_F(Selfgen, ControlFramesCarryTheLegacyControlRateSeries)
{
    user(0).tid = 1;
    for (const uint32_t cmd : {3u, 4u, 26u}) {
        SCOPED_TRACE(cmd);
        ASSERT_EQ(post(cmd), 0u);
        const hw_hwsch::command *c = last_cmd();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(selfgen_rig::series_mcs(*c), 3);
    }
}

/* The PPDU's rate is its frame type's: kinds whose rate follows the
 * peer's and the vdev's settings fall back on the default firmware-frame
 * code without a peer, while a trigger kind keeps OFDM 6 Mbit/s. */
TEST_F(Selfgen, EachKindGoesAtItsFrameTypesRate)
{
    // The rate configuration is shared by the whole process, so it is saved here and put back
    // after the loop to keep the changed default from later tests.
    const wal_rc_glob_cfg saved = g_wal_rc_cfg;
    g_wal_rc_cfg.selfgen_default_rc = 0x001; /* OFDM 24 Mbit/s */
    user(0).tid = 1;
    struct row {
        uint32_t cmd;
        int32_t mcs;
    };
    // The rate series holds the hardware's index and not a speed: 1 is the 24 Mbit/s of the
    // default set above and 3 is 6 Mbit/s. Kinds 3, 4 and 26 move with the default, while kind 28
    // stays at 3.
    for (const row r : {row{3, 1}, row{4, 1}, row{26, 1}, row{28, 3}}) {
        SCOPED_TRACE(r.cmd);
        ASSERT_EQ(post(r.cmd), 0u);
        const hw_hwsch::command *c = last_cmd();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(selfgen_rig::series_mcs(*c), r.mcs);
    }
    g_wal_rc_cfg = saved;
}

/* The hardware scheduler model sends a self-generated frame as it was
 * built, alone in its PPDU at the legacy control rate; a protocol
 * analyser decodes the model's capture. */
TEST_F(Selfgen, TheModelPutsSelfGeneratedFramesOnTheAirAsBuilt)
{
    wal_tx_selfgen_user &u = user(0);
    u.tid = 5;
    u.ssn = 0x0ABC;
    hw_air::reset();
    // The model's count of refused frames runs on across tests, so it is compared with its value
    // before the posts and not with zero.
    const uint32_t refused = hw_hwsch::air_refused();
    struct row {
        uint32_t cmd;
        const char *subtype;
    };
    const row rows[] = {{3, "0x0018"}, {4, "0x001b"}, {26, "0x002c"}};
    std::vector<bytes> want;
    // Building a frame here also posts it, so the order of the rows is the order on the air, and
    // want and the model's list can be compared index by index.
    for (const row &r : rows)
        want.push_back(built(r.cmd));
    EXPECT_EQ(hw_hwsch::air_refused(), refused);
    const auto sent = hw_air::sent();
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < sent.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].bytes, want[i]);
        EXPECT_TRUE(sent[i].sched);
        EXPECT_FALSE(sent[i].same_ppdu);
        EXPECT_FALSE(sent[i].phy.ampdu);
        EXPECT_EQ(sent[i].rate_500k, 12u); /* 6 Mbit/s */
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string path = ::testing::TempDir() + "/sg_air_" + std::to_string(getpid()) + ".pcap";
    ASSERT_TRUE(hw_air::write_pcap(path));
    std::string subtypes;
    for (const row &r : rows)
        subtypes += std::string(r.subtype) + "\n";
    EXPECT_EQ(test_support::shell_output("tshark -r " + path + " -T fields -e wlan.fc.type_subtype 2>/dev/null"),
              subtypes);
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields -e "
                                         "frame.number 2>/dev/null"),
              "");
    // Frame 1 is the BAR, the first row posted. Its type is 2, the compressed variant, its TID is
    // 5 and its starting sequence number is 0x0ABC, which tshark prints in decimal as 2748.
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -Y 'frame.number == 1' -T fields -e wlan.ba.control.ba_type "
                                         "-e wlan.ba.basic.tidinfo -e wlan.fixed.ssc.sequence 2>/dev/null"),
              "0x0002\t0x0005\t2748\n");
}

/* ---- NDP announcements ---------------------------------------------------------------------- */

TEST_F(Selfgen, AnHeNdpaToOneUserWithTheBroadcastBitEndsWithAZeroStaInfo)
{
    user(0).aid = 0x123;
    sg.opt1 = 1u << 8; /* broadcast NDPA */
    sg.bw = 2;
    const bytes f = built(7);
    // The fixed part takes 17 bytes: frame control, duration, two addresses and the token byte.
    // Two STA Info fields of four bytes follow, the user's at offset 17 and the zero one at 21.
    // Without the broadcast bit the same single user gives 21 bytes.
    ASSERT_EQ(f.size(), 25u);
    EXPECT_EQ(bytes(f.begin() + 4, f.begin() + 10), bytes(6, 0xFF));
    EXPECT_EQ(le32(f, 21), 0u);
    // The AID is in the low eleven bits, the end of the partial bandwidth in bits 18 to 24 and the
    // disambiguation bit at 27. For bandwidth code 2, which is 80 MHz, the last of the 37 RUs of
    // 26 tones has index 36.
    const uint32_t info = le32(f, 17);
    EXPECT_EQ(info & 0x7FFu, 0x123u);
    EXPECT_EQ((info >> 18) & 0x7Fu, 36u);
    EXPECT_EQ((info >> 27) & 1u, 1u);
}

// The dialog token is a single counter in the context. Each announcement adds one to it whatever
// its kind, so posts of different kinds never start a count of their own, and a kind 9 that names
// nobody uses up a number too.
TEST_F(Selfgen, OneTokenServesVhtHeAndEhtAndKindNineWithoutUsersStillAdvancesIt)
{
    user(0).sounding_req = 1;
    const uint32_t t0 = c->token;
    const bytes vht = built(0), he = built(7);
    sg.num_users = 0;
    const bytes eht = built(9);
    ASSERT_GE(vht.size(), 17u);
    ASSERT_GE(he.size(), 17u);
    ASSERT_EQ(eht.size(), 17u);
    // The token number sits above two low bits that tell the variants apart: 0 for VHT, 2 for HE
    // and 3 for EHT. Starting from 0 the three bytes are 0x04, 0x0A and 0x0F. The casts follow the
    // counter when it passes 255, since it is kept in one byte.
    EXPECT_EQ(vht[16], (uint8_t)((t0 + 1) << 2));
    EXPECT_EQ(he[16], (uint8_t)((t0 + 2) << 2 | 2));
    EXPECT_EQ(eht[16], (uint8_t)((t0 + 3) << 2 | 3));
    EXPECT_EQ(c->token, (uint8_t)(t0 + 3));
}

// The VHT builder adds a STA Info for a user with sounding_req set, and neither of these two has
// it. The HE builder differs here: it describes a user whose request is not set.
TEST_F(Selfgen, AVhtNdpaWithoutSoundingUsersIsSeventeenBytes)
{
    user(0);
    user(1);
    EXPECT_EQ(built(0).size(), 17u);
}

TEST_F(Selfgen, HeStaInfoEndsItsRuAtTheLastTwentySixToneRuOfTheBand)
{
    user(0);
    // Bandwidth codes 0 to 3 hold 9, 18, 37 and 74 RUs of 26 tones. The indices start at zero, so
    // the last ones are one less than that.
    const uint32_t want[4] = {8, 17, 36, 73};
    for (uint32_t bw = 0; bw < 4; bw++) {
        sg.bw = (uint8_t)bw;
        const bytes f = built(7);
        ASSERT_EQ(f.size(), 21u);
        EXPECT_EQ((le32(f, 17) >> 18) & 0x7Fu, want[bw]) << bw;
        EXPECT_EQ((le32(f, 17) >> 27) & 1u, 1u);
    }
}

// An LTF offset is the running total of the LTFs of the users before it, and r2i_nsts is coded as
// the stream count minus one. Codes 1, 3 and 0 stand for 2, 4 and 1, so the offsets are 0, then 2,
// then 2 + 4 = 6; the last user's own count does not enter.
TEST_F(Selfgen, ARangingNdpaForThreePeersGivesLtfOffsetsZeroTwoSix)
{
    const uint8_t nsts[3] = {1, 3, 0};
    for (uint32_t i = 0; i < 3; i++)
        user(i).r2i_nsts = nsts[i];
    const bytes f = built(30);
    // A leading STA Info with the special AID 2044 stands at offset 17, ahead of the users. That
    // moves the three users to offsets 21, 25 and 29.
    ASSERT_EQ(f.size(), 21u + 12u);
    EXPECT_EQ(le32(f, 17) & 0x7FFu, 2044u);
    const uint32_t want[3] = {0, 2, 6};
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ((le32(f, 21 + 4 * i) >> 11) & 0x3Fu, want[i]) << i;
}

/* ---- Trigger frames ------------------------------------------------------------------------- */

TEST_F(Selfgen, ABasicTriggerForOneUserIsThirtyBytesToTheUserAndBroadcastForTwo)
{
    // The expected 24 bytes are the 16-byte header and the 8-byte Common Info. A user adds 6: five
    // bytes of User Info and one dependent byte of the Basic type.
    user(0).resp[SG_RESP_BASIC].ru_size = 8;
    sg.bw = 2;
    sg.target_dur[0] = 100;
    bytes f = built(14);
    ASSERT_EQ(f.size(), 24u + 6u);
    EXPECT_EQ(bytes(f.begin() + 4, f.begin() + 10), bytes(sg.users[0].addr, sg.users[0].addr + 6));
    EXPECT_EQ(f[0], 0x24);
    // sg.rec holds the descriptor a sequence keeps between posts. It is cleared so that the
    // Trigger for two users starts without one.
    sg.rec = nullptr;
    user(1);
    f = built(14 | SG_CMD_SOLICIT);
    ASSERT_EQ(f.size(), 24u + 12u);
    EXPECT_EQ(bytes(f.begin() + 4, f.begin() + 10), bytes(6, 0xFF));
}

/* Each Trigger marks valid the parameter block of the bandwidth it was
 * built at, in the descriptor its PPDU names; the blocks of the other
 * bandwidths stay unmarked, and the mark is no part of the frame: the
 * same Trigger is built byte for byte again. */
TEST_F(Selfgen, EachTriggerMarksTheParameterBlockOfItsBandwidthValid)
{
    user(0);
    user(1);
    sg.target_dur[0] = 100;
    bytes first;
    // Bandwidth 2 comes first and again last, with the others between. The last round would find a
    // mark left over from an earlier bandwidth, and it gives the second copy that is compared with
    // the first frame.
    for (const uint8_t bw : {2, 0, 1, 3, 4, 2}) {
        SCOPED_TRACE(+bw);
        sg.bw = bw;
        const bytes f = built(14 | SG_CMD_SOLICIT);
        ASSERT_GE(f.size(), 24u);
        // Just the header part of the descriptor is copied, because the little-endian reader works
        // on a vector. The word read holds a valid bit, the index of the Trigger's descriptor and
        // a check byte.
        const uint32_t word =
            le32(bytes(c->last_desc, c->last_desc + WHAL_PPDU_DESC_HDR_LEN), TX_PPDU_HDR_TRIG_DESC_OFF);
        ASSERT_NE(word & TX_PPDU_HDR_TRIG_DESC_VALID, 0u);
        const wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(&pdev, word & TX_PPDU_HDR_TRIG_DESC_INDEX_MASK);
        ASSERT_NE(d, nullptr);
        for (uint32_t b = 0; b < WAL_SELFGEN_BWS; b++)
            EXPECT_EQ((d->params[b].flags & SG_TRIG_PARAMS_VALID) != 0, b == bw) << "block " << b;
        if (first.empty())
            first = f;
        else if (bw == 2)
            EXPECT_EQ(f, first) << "the same Trigger again";
    }
}

// At 160 MHz the lower segment holds 37 RUs of 26 tones, so index 40 is number 3 of the upper one.
// The low bit of the result tells whether that segment is the secondary 80 MHz: it is 1 while the
// lower half is the primary and 0 once the upper half is.
TEST_F(Selfgen, HeRuAllocationInTheUpperEightyIsCountedFromItsSegment)
{
    c->lower80_primary = 1;
    const uint32_t ru = wal_tx_selfgen_ru_alloc_he(&pdev, 3, 0, 40);
    EXPECT_EQ(ru >> 1, 3u);
    EXPECT_EQ(ru & 1u, 1u);
    c->lower80_primary = 0;
    EXPECT_EQ(wal_tx_selfgen_ru_alloc_he(&pdev, 3, 0, 40) & 1u, 0u);
}

TEST_F(Selfgen, AResponseLengthOfThreeHundredBecomesThreeHundredOneBeforeNIsComputed)
{
    // The length must leave 1 when divided by 3, and the nearest such value is taken: 300 goes up
    // by one and 302 goes down by one, so both end at 301 and must give the same symbol count.
    user(0).ul_len_fixed = 300;
    sg.opt2 = 1u << 28;
    wal_tx_selfgen_trig_params p{};
    (void)wal_tx_selfgen_compute_lsig_length(&pdev, &sg, 14, SG_TRIG_BASIC, &p);
    /* GI code 0: 13.6 µs symbols; no LTF time for the 0.8 µs GI and 2x LTF; PE 16 µs. */
    const int64_t t301 = ((40 * 301 + 200) / 3 - 200 - 0 - 160) / 136;
    const int64_t t300 = ((40 * 300 + 200) / 3 - 200 - 0 - 160) / 136;
    // The sums are in tenths of a microsecond. For 301 bytes, (12040 + 200) / 3 is 4080; taking
    // off 200 and 160 leaves 3720, which holds 27 whole symbols of 136.
    EXPECT_EQ(p.n_sym, t301);
    (void)t300;
    user(0).ul_len_fixed = 302; /* 302 mod 3 = 2: 301 as well */
    wal_tx_selfgen_trig_params q{};
    (void)wal_tx_selfgen_compute_lsig_length(&pdev, &sg, 14, SG_TRIG_BASIC, &q);
    EXPECT_EQ(q.n_sym, p.n_sym);
}

// The targets run from a short response to durations whose length would not fit the field. The
// length has twelve bits, so the symbol count has to be cut until the value fits, and the duration
// must then be worked out from the symbols that were kept and not from the target.
TEST_F(Selfgen, TheLsigLengthIsOneModThreeAndBelow4096WithADurationToMatch)
{
    user(0).resp[SG_RESP_BASIC].rate_code = 7u << 5; /* eight streams */
    sg.tx_mode = 9;
    sg.users[0].resp[SG_RESP_BASIC].flags = 3u << 15 | 3u << 19; /* 3.2 µs GI, 4x LTF */
    for (uint32_t d : {100u, 2000u, 5360u, 9000u}) {
        sg.target_dur[0] = (uint16_t)d;
        wal_tx_selfgen_trig_params p{};
        const uint32_t l = wal_tx_selfgen_compute_lsig_length(&pdev, &sg, 14, SG_TRIG_BASIC, &p);
        EXPECT_EQ(l % 3, 1u) << d;
        EXPECT_LT(l, 4096u) << d;
        // The length is stored four bits up, which is where the Common Info carries it, so it has
        // to be shifted back before the comparison.
        EXPECT_EQ(p.ul_len >> 4, l);
        /* Duration = SIFS + the TB PPDU of the symbols kept. */
        EXPECT_EQ(p.dur_trig, 10u + (p.n_sym * 160u + 8u * 160u + 160u + 400u + 9u) / 10u) << d;
    }
    sg.target_dur[0] = 5360;
    wal_tx_selfgen_trig_params p{};
    (void)wal_tx_selfgen_compute_lsig_length(&pdev, &sg, 14, SG_TRIG_BASIC, &p);
    // A symbol of 16 µs fits the 5360 µs target 335 times. With eight LTFs and the other fixed
    // parts, 332 symbols still need a length of 4102, over the limit of 4095, while 331 need 4090,
    // which also leaves 1 when divided by 3.
    EXPECT_EQ(p.n_sym, 331u); /* 335 would give 4138 */
}

// Ten bytes are less than the fixed parts of the response take up. In tenths of a microsecond (400
// + 200) / 3 is 200, and taking off 200 and 160 gives -160; the count must stop at zero, as a
// negative number in an unsigned field would become a huge one.
TEST_F(Selfgen, ASmallOverrideGivesNoSymbolsInsteadOfANegativeCount)
{
    user(0);
    g_wal_tx_selfgen_test.ul_len_override = 10;
    wal_tx_selfgen_trig_params p{};
    const uint32_t l = wal_tx_selfgen_compute_lsig_length(&pdev, &sg, 14, SG_TRIG_BASIC, &p);
    EXPECT_EQ(p.n_sym, 0u);
    EXPECT_EQ(l % 3, 1u);
}

TEST_F(Selfgen, CsRequiredFollowsTheUlLengthLimitOfTheTriggerType)
{
    user(0);
    struct row {
        uint32_t kind, dur;
        bool cs;
    };
    /* Basic above 76, MU-BAR above 418. */
    for (const row &r : std::vector<row>{{14, 10, false}, {14, 200, true}, {16, 200, false}, {16, 2000, true}}) {
        sg.rec = nullptr;
        sg.target_dur[0] = (uint16_t)r.dur;
        // Kind 16 reads its own response slot, so it is given the Basic one's settings. The two
        // kinds then differ in their limit and not in their rate.
        user(0).resp[SG_RESP_MUBAR] = user(0).resp[SG_RESP_BASIC];
        const bytes f = built(r.kind);
        ASSERT_GE(f.size(), 24u);
        // The Common Info begins right after the 16-byte header. UL Length is in bits 4 to 15 and
        // CS Required is bit 17. A target of 200 sets the bit for a Basic Trigger and leaves it
        // clear for an MU-BAR.
        const uint64_t ci = le_n(f, 16, 8);
        const uint32_t ul = (ci >> 4) & 0xFFFu;
        EXPECT_EQ(((ci >> 17) & 1u) != 0, r.cs) << r.kind << " " << ul;
    }
}

TEST_F(Selfgen, ChainMaskZeroIsTheErrorCaseOfTheApTxPower)
{
    // The rig's power is in quarter dB, and the result is the power in dBm plus 20. Mask 0
    // therefore gives 20 + 20 = 40, with nothing added for chains, and the two chains of mask 0x3
    // add 3 dB. The setting is global to the rig and is changed again at the end.
    selfgen_rig::g_tpc_q = 80; /* 20 dBm */
    EXPECT_EQ(wal_tx_selfgen_ap_tx_power(&pdev, 0, 0, 0), 40u);
    EXPECT_EQ(wal_tx_selfgen_ap_tx_power(&pdev, 0, 0x3, 0), 43u);
    EXPECT_EQ(wal_tx_selfgen_ap_tx_power(&pdev, 0, 0x1, 1), 36u);
    selfgen_rig::g_tpc_q = 126;
}

TEST_F(Selfgen, UlTargetRssi)
{
    // In range the code is the level plus 110, so -60 dBm becomes 50. The value 127 passes through
    // unchanged. A level of -120 would come out negative and gives 70 instead.
    EXPECT_EQ(wal_tx_selfgen_ul_target_rssi(-120), 70u);
    EXPECT_EQ(wal_tx_selfgen_ul_target_rssi(127), 127u);
    EXPECT_EQ(wal_tx_selfgen_ul_target_rssi(-60), 50u);
}

TEST_F(Selfgen, TheAnalyserDecodesCommonInfoAndUserInfoOfEachTriggerKind)
{
    for (uint32_t i = 0; i < 2; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.resp[SG_RESP_BASIC].ru_size = 3;
        u.resp[SG_RESP_BASIC].ru_start = (uint8_t)i;
        u.resp[SG_RESP_BASIC].rate_code = 4;
        // Each Trigger type takes its uplink settings from its own slot, so the Basic slot is
        // copied to the rest and one set-up serves all five kinds. The feedback flag below is for
        // kind 18, the BFRP.
        for (auto &r : u.resp)
            r = u.resp[SG_RESP_BASIC];
        u.bfrp_fb = 1;
    }
    sg.bw = 2;
    sg.target_dur[0] = 300;
    struct row {
        uint32_t kind;
        const char *type;
    };
    // The kinds do not run in the order of the types on the air: 14, 18, 16, 20 and 22 must decode
    // as Basic, BFRP, MU-BAR, MU-RTS and BSRP, numbered 0 to 4.
    const std::vector<row> rows = {{14, "0"}, {18, "1"}, {16, "2"}, {20, "3"}, {22, "4"}};
    std::vector<bytes> frames;
    std::string want;
    for (const row &r : rows) {
        sg.rec = nullptr;
        const bytes f = built(r.kind | SG_CMD_SOLICIT);
        ASSERT_GT(f.size(), 24u) << r.kind;
        frames.push_back(f);
        want += std::string(r.type) + "\t0x0000000000000001,0x0000000000000002\n";
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    EXPECT_EQ(tshark("sg_trig",
                     frames,
                     "-Y '_ws.malformed || _ws.expert.severity >= 0x00800000 || wlan.fcs.status == 0' -T fields -e "
                     "frame.number"),
              "");
    EXPECT_EQ(tshark("sg_trig", frames, "-T fields -e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12"),
              want);
}

/* A Trigger's PPDU names its descriptor in its header, and the air's
 * placed stations that the Trigger names by AID answer it: a Basic
 * Trigger takes their queued bytes, a BSRP leaves them; a silent station
 * keeps its queue, and a PPDU naming no descriptor gets no answer. */
TEST_F(Selfgen, TheAirsStationsAnswerTheTriggersTheirPpdusName)
{
    hw_air::reset();
    uint8_t sta[3][6];
    for (uint32_t i = 0; i < 3; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.resp[SG_RESP_BASIC].ru_size = 3;
        u.resp[SG_RESP_BASIC].ru_start = (uint8_t)i;
        u.resp[SG_RESP_BSRP] = u.resp[SG_RESP_BASIC];
        memcpy(sta[i], u.addr, 6);
        air_uplink::place_with_aid(sta[i], kVdev, u.aid);
        ASSERT_EQ(hw_air::aid_of(sta[i]), u.aid);
        ASSERT_TRUE(hw_air::set_ul_queue(sta[i], 0, 4000));
    }
    // The three stations cover three cases: station 0 has one queue, station 1 gets a second and
    // longer one under TID 5, and station 2 is named by the Triggers but never answers.
    ASSERT_TRUE(hw_air::silence(sta[2], true));
    ASSERT_TRUE(hw_air::set_ul_queue(sta[1], 5, 9000));
    sg.bw = 2;
    sg.target_dur[0] = 300;
    struct row {
        const char *what;
        uint32_t cmd;
        bool names_desc;
        uint32_t tid0[3], tid5_sta1;
    };
    // The rows run in order on the same queues, so each one starts from what the last left.
    // Station 1 gives 6000 of its 9000 bytes of TID 5 to the first Basic Trigger. TID 0, with
    // 4000, is then longer than the 3000 that remain and goes next; the third Trigger takes the
    // 3000.
    const std::vector<row> rows = {
        {"a BSRP leaves the queues", 22 | SG_CMD_SOLICIT, true, {4000, 4000, 4000}, 9000},
        {"a QoS Null names no descriptor", 26, false, {4000, 4000, 4000}, 9000},
        {"a Basic Trigger takes the busiest TID's bytes", 14 | SG_CMD_SOLICIT, true, {0, 4000, 4000}, 3000},
        {"then the next busiest", 14 | SG_CMD_SOLICIT, true, {0, 0, 4000}, 3000},
        {"and the last", 14 | SG_CMD_SOLICIT, true, {0, 0, 4000}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        sg.rec = nullptr;
        ASSERT_EQ(post(r.cmd), 0u);
        const uint32_t word =
            le32(bytes(c->last_desc, c->last_desc + WHAL_PPDU_DESC_HDR_LEN), TX_PPDU_HDR_TRIG_DESC_OFF);
        if (r.names_desc) {
            /* The PPDU's own descriptor: the sequence takes another for its next Trigger. */
            EXPECT_EQ(sg.rec, nullptr);
            ASSERT_NE(word & TX_PPDU_HDR_TRIG_DESC_VALID, 0u);
            const wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(&pdev, word & TX_PPDU_HDR_TRIG_DESC_INDEX_MASK);
            ASSERT_NE(d, nullptr);
            // Beside the index the header word carries the low eight bits of the descriptor's id.
            // The comparison shows that the word belongs to this use of the descriptor and not to
            // an earlier one, since an id changes with each allocation.
            EXPECT_EQ((word >> TX_PPDU_HDR_TRIG_DESC_CHECK_SHIFT) & 0xFFu, d->id & 0xFFu);
            EXPECT_NE(d->id, 0u) << "in use";
        } else {
            EXPECT_EQ(word, 0u);
        }
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(hw_air::ul_queue_of(sta[i], 0), r.tid0[i]) << i;
        EXPECT_EQ(hw_air::ul_queue_of(sta[1], 5), r.tid5_sta1);
    }
    /* The same Basic Trigger in a PPDU that names no descriptor. */
    ASSERT_TRUE(hw_air::set_ul_queue(sta[0], 0, 100));
    // This frame goes straight to the air without a PPDU header, so nothing links it to a
    // descriptor. It names AIDs 1 and 2 like the Triggers before it, yet station 0 keeps its 100
    // bytes.
    hw_air::tx_frame f;
    f.bytes = air_uplink::trigger(kVdev, 0, 2, {1, 2});
    hw_air::transmitted(f);
    EXPECT_EQ(hw_air::ul_queue_of(sta[0], 0), 100u);
    complete_all();
    /* The answers wait in the receive DMA's FIFO (no buffer is posted
     * here): none is left for a later test. */
    hw_rx_status::air_reset();
    hw_air::reset();
}

/* The Basic Trigger the air carries, as tshark reads the model's capture:
 * from the access point, a User Info per station with its AID12, RU,
 * UL HE-MCS and UL Target RSSI, the Common Info's UL BW and the padding
 * its slowest user asks for; both stations answer it, and once its PPDU
 * is done its descriptor is back in the pool. */
TEST_F(Selfgen, TsharkReadsTheBasicTriggerTheAirsStationsAnswer)
{
    static const char kPeerText[] = "02:aa:bb:cc:dd:";
    hw_air::reset();
    const int32_t free0 = c->free_recs;
    uint8_t sta[2][6];
    for (uint32_t i = 0; i < 2; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.resp[SG_RESP_BASIC].ru_size = 2;
        u.resp[SG_RESP_BASIC].ru_start = (uint8_t)i;
        // The two users differ in each setting, so that a mix-up between them would show: MCS 7
        // and 9, target levels of -60 and -70 dBm, which are sent as 50 and 40, and padding codes
        // 1 and 2, of which the larger decides.
        u.resp[SG_RESP_BASIC].rate_code = (uint8_t)(7 + 2 * i);
        u.resp[SG_RESP_BASIC].target_rssi = (int8_t)(-60 - 10 * (int32_t)i);
        u.mac_pad = (uint8_t)(i + 1);
        memcpy(sta[i], u.addr, 6);
        air_uplink::place_with_aid(sta[i], kVdev, u.aid);
        ASSERT_TRUE(hw_air::set_ul_queue(sta[i], 0, 4000));
    }
    sg.bw = 2;
    sg.target_dur[0] = 300;
    const size_t before = hw_air::sent().size();
    ASSERT_EQ(post(14 | SG_CMD_SOLICIT), 0u);
    // The stations answer while the post is still running, so the queues are empty before the PPDU
    // is completed. The descriptor comes back only with the completion that follows.
    EXPECT_EQ(hw_air::ul_queue_of(sta[0], 0), 0u);
    EXPECT_EQ(hw_air::ul_queue_of(sta[1], 0), 0u);
    complete_all();
    EXPECT_EQ(c->free_recs, free0) << "the descriptor is back in its pool";
    hw_rx_status::air_reset();
    const auto sent = hw_air::sent();
    ASSERT_EQ(sent.size(), before + 1);
    if (!test_support::have_tshark()) {
        hw_air::reset();
        GTEST_SKIP() << "tshark is not installed";
    }
    /* The whole air: the Trigger and the stations' answers. */
    const std::string path = ::testing::TempDir() + "/sg_basic_air_" + std::to_string(getpid()) + ".pcap";
    {
        // The capture has to be taken before the air is reset below. The inner block closes the
        // file at its end, so that its contents are written out before tshark opens it.
        const std::vector<uint8_t> pcap = hw_air::air_pcap_bytes(hw_air::air_capture());
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(pcap.data()), (std::streamsize)pcap.size());
    }
    hw_air::reset();
    // Subtype 0x0028 selects the QoS Data of the answers. The frame length is cut from the output,
    // so the comparison rests on the addresses and the TID.
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -Y 'wlan.fc.type_subtype == 0x0028' -T fields -e wlan.ta -e wlan.ra -e "
                                         "wlan.qos.tid -e frame.len 2>/dev/null | cut -f1-3"),
              std::string(kPeerText) + "01\t02:11:22:33:44:55\t0\n" + kPeerText + "02\t02:11:22:33:44:55\t0\n")
        << "both stations answer with QoS Data of TID 0";
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -Y 'wlan.fc.type_subtype == 0x0012' -T fields -e wlan.ta -e wlan.trigger.he.trigger_type -e "
        "wlan.trigger.he.ul_bw -e wlan.trigger.he.user_info.aid12 -e wlan.trigger.he.mcs -e "
        "wlan.trigger.he.target_rssi -e wlan.trigger.he.padding 2>/dev/null");
    /* UL BW 2 is 80 MHz; UL Target RSSI codes -110 dBm as 0; the
     * analyser reads the padding's first two 0xFF bytes as AID12 4095. */
    EXPECT_EQ(
        out,
        "02:11:22:33:44:55\t0\t2\t0x0000000000000001,0x0000000000000002\t0x0000000000000007,0x0000000000000009\t50,"
        "40\tffffffffffffffffffff\n");
    // What is compared here is that two values are present, and not what they are.
    const std::string ru = test_support::shell_output(
        "tshark -r " + path +
        " -Y 'wlan.fc.type_subtype == 0x0012' -T fields -e wlan.trigger.he.ru_allocation 2>/dev/null");
    EXPECT_NE(ru.find(','), std::string::npos) << "an RU for each user: " << ru;
}

/* ---- trigger padding -------------------------------------------------------------------------- */

TEST(TrigPadding, TheSlowestUserOrTheOverrideSetsThePaddingUpToTheFrameLimit)
{
    struct row {
        const char *what;
        std::vector<uint8_t> codes;
        uint32_t kbps, min_us, override_us, len, cap, added;
    };
    // A padding code stands for that many times 8 µs, and the largest among the users counts: code
    // 2 at 6 Mbit/s is 96 bits, or 12 bytes. Code 3 at 6.5 Mbit/s is 156 bits, 19.5 bytes, and
    // becomes 20. The result is then cut so that the frame does not pass 261 bytes or the end of
    // the buffer.
    const std::vector<row> rows = {
        {"codes 1 and 2 at 6 Mbit/s: 16 us, 96 bits", {1, 2}, 6000, 0, 0, 40, 300, 12},
        {"cut at 261 bytes", {1, 2}, 6000, 0, 0, 255, 300, 6},
        {"the override rules a code-2 user", {2}, 6000, 0, 8, 40, 300, 6},
        {"the caller's minimum without users", {}, 6000, 16, 0, 40, 300, 12},
        {"a longer minimum wins", {1}, 6000, 24, 0, 40, 300, 18},
        {"rounded to the nearest byte", {3}, 6500, 0, 0, 40, 300, 20}, /* 156 bits */
        {"no duration: none", {0, 0}, 6000, 0, 0, 40, 300, 0},
        {"the buffer's end", {3}, 6000, 0, 0, 40, 44, 4},
        {"a frame at the limit gets none", {3}, 6000, 0, 0, 261, 300, 0},
        {"a frame past the limit gets none", {3}, 6000, 0, 0, 280, 300, 0},
        {"only the two code bits count", {0xFD}, 6000, 0, 0, 40, 300, 6},
    };
    for (const row &r : rows) {
        // The buffer is longer than the largest cap and filled with a pattern, so a byte written
        // before the old end of the frame or beyond the padding is found by the loop below.
        std::vector<uint8_t> f(320, 0x11);
        uint32_t len = r.len;
        // The override is a global and takes the place of what the users ask for, so it is set for
        // the one call and cleared directly after it.
        g_wal_trig_pad_override_us = r.override_us;
        const uint32_t added =
            wal_trig_padding_fill(r.kbps, r.codes.data(), (uint32_t)r.codes.size(), r.min_us, f.data(), &len, r.cap);
        g_wal_trig_pad_override_us = 0;
        EXPECT_EQ(added, r.added) << r.what;
        EXPECT_EQ(len, r.len + r.added) << r.what;
        for (uint32_t i = 0; i < f.size(); i++)
            ASSERT_EQ(f[i], i >= r.len && i < r.len + r.added ? 0xFFu : 0x11u) << r.what << " byte " << i;
    }
}

TEST_F(Selfgen, ABasicTriggerCarriesThePaddingItsSlowestUserAsksFor)
{
    for (uint32_t i = 0; i < 2; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.resp[SG_RESP_BASIC].ru_size = 3;
        u.resp[SG_RESP_BASIC].ru_start = (uint8_t)i;
        // Codes 1 and 2 ask for 8 and 16 µs. The longer time is used and not the sum, which gives
        // 12 bytes at 6 Mbit/s.
        u.mac_pad = (uint8_t)(i + 1);
    }
    sg.bw = 2;
    sg.target_dur[0] = 300;
    const bytes f = built(14 | SG_CMD_SOLICIT);
    /* Common Info, two User Info fields with their dependent byte, then
     * 16 us at the 6 Mbit/s control rate. */
    ASSERT_EQ(f.size(), 24u + 12u + 12u);
    EXPECT_EQ(bytes(f.end() - 12, f.end()), bytes(12, 0xFF));
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    /* The analyser reads the first two 0xFF bytes as the start of padding
     * (AID12 4095) and the other ten as the padding. */
    EXPECT_EQ(tshark("sg_trig_pad",
                     {f},
                     "-T fields -e wlan.trigger.he.trigger_type -e wlan.trigger.he.user_info.aid12 -e "
                     "wlan.trigger.he.padding"),
              "0\t0x0000000000000001,0x0000000000000002\tffffffffffffffffffff\n");
}

/* ---- the post path -------------------------------------------------------------------------- */

TEST_F(Selfgen, WithoutRoomInTheDescriptorRingThePostReturnsEightAndPostsNothing)
{
    ring_if_params p{};
    p.entry_size = 8;
    p.entries = 12;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    c->desc_ring = ring_if_init(&p);
    c->desc_ring_id = 35;
    c->desc_reserve = 3;
    user(0);
    const uint32_t free_n = ring_if_num_free(c->desc_ring);
    // A post for n users needs n + 9 free entries on top of the reserve. With a reserve of free_n
    // - 10 one user needs exactly free_n and gets through; a reserve one larger asks for one entry
    // too many.
    c->desc_reserve = free_n - 10; /* exactly n + 9 + reserve with n = 1 */
    EXPECT_EQ(post(4), 0u);
    c->desc_reserve = free_n - 9;
    // The first post is completed so that its slot and its buffer are back before the counts are
    // taken; the comparisons below then show the refused posts alone.
    complete_all();
    const uint32_t before = selfgen_rig::g_posted;
    const size_t taken = hw_hwsch::taken().size();
    const uint32_t msdus_free = c->msdu_pool->free_count;
    const uint8_t token = c->token;
    EXPECT_EQ(post(4), 8u);
    EXPECT_EQ(post(0), 8u);
    /* Nothing is built, taken or handed on. */
    EXPECT_EQ(selfgen_rig::g_posted, before);
    EXPECT_EQ(hw_hwsch::taken().size(), taken);
    EXPECT_EQ(c->msdu_pool->free_count, msdus_free);
    EXPECT_EQ(c->ppdu_busy, 0u);
    // Command 0 would have advanced the token. That it has not shows that the ring is checked
    // before building starts, so a refused post leaves no gap in the numbers.
    EXPECT_EQ(c->token, token);
    // The full rings are kept as a bit map of 32-bit words, and ring 35 is bit 3 of word 1.
    EXPECT_EQ(c->ring_full[1], 1u << 3);
    EXPECT_EQ(c->ring_full[0], 0u);
    EXPECT_EQ(c->tx_events & (1u << 15), 1u << 15);
    c->desc_ring = nullptr;
}

// A descriptor belongs to its PPDU until completion, as the hardware may still read it. The test
// fills the slots, keeps a copy of each descriptor and checks that neither a refused post nor the
// reuse of one slot changes the others.
TEST_F(Selfgen, PpdusInFlightKeepTheirDescriptorsUntilTheyComplete)
{
    user(0);
    std::vector<const uint8_t *> descs;
    std::vector<bytes> copies;
    for (uint32_t i = 0; i < WAL_SELFGEN_PPDUS; i++) {
        ASSERT_EQ(post_keep(4), 0u) << i;
        descs.push_back(c->last_desc);
        copies.emplace_back(c->last_desc, c->last_desc + 1024);
    }
    /* Every slot is in flight: the next post builds nothing and says no room. */
    const uint32_t msdus_free = c->msdu_pool->free_count;
    const size_t taken = hw_hwsch::taken().size();
    EXPECT_EQ(post_keep(4), 8u);
    EXPECT_EQ(c->ppdu_none_free, 1u);
    EXPECT_EQ(hw_hwsch::taken().size(), taken);
    EXPECT_EQ(c->msdu_pool->free_count, msdus_free);
    for (uint32_t i = 0; i < descs.size(); i++) {
        EXPECT_EQ(bytes(descs[i], descs[i] + 1024), copies[i]) << i;
        for (uint32_t j = 0; j < i; j++)
            EXPECT_NE(descs[i], descs[j]);
    }
    /* The completion of one gives its block and its frame back. */
    tx_ppdu *first = selfgen_rig::g_in_flight.front();
    // The first completion releases the slot and the frame buffer and says so; a repeat finds
    // nothing to release and returns false. The free count rising by one, and not by two, shows
    // that the buffer went back once.
    EXPECT_TRUE(wal_tx_selfgen_ppdu_done(&pdev, first));
    EXPECT_FALSE(wal_tx_selfgen_ppdu_done(&pdev, first));
    EXPECT_EQ(c->msdu_pool->free_count, msdus_free + 1);
    // The PPDU was completed by hand, so it is taken off the rig's list before complete_all goes
    // through the rest.
    selfgen_rig::g_in_flight.erase(selfgen_rig::g_in_flight.begin());
    ASSERT_EQ(post_keep(4), 0u);
    EXPECT_EQ(c->last_desc, descs[0]);
    for (uint32_t i = 1; i < descs.size(); i++)
        EXPECT_EQ(bytes(descs[i], descs[i] + 1024), copies[i]) << i;
    complete_all();
    EXPECT_EQ(c->ppdu_busy, 0u);
    EXPECT_EQ(c->msdu_pool->free_count, 8u);
}

TEST_F(Selfgen, TriggerDescriptorTypesByUsersAndControlBlockWordEight)
{
    struct row {
        uint32_t n, basic, bfrp;
    };
    // The type grows with the number of users: one, up to two, up to four and then more, with one
    // type for Basic and the next for BFRP until both share 22. No users at all counts as the
    // two-user case and not as the single one.
    for (const row &r :
         std::vector<row>{{1, 15, 16}, {0, 17, 18}, {2, 17, 18}, {3, 19, 20}, {4, 19, 20}, {5, 22, 22}}) {
        EXPECT_EQ(wal_tx_selfgen_desc_type(c, &sg, 14, r.n), r.basic) << r.n;
        EXPECT_EQ(wal_tx_selfgen_desc_type(c, &sg, 18, r.n), r.bfrp) << r.n;
    }
    user(0);
    user(1);
    user(2);
    for (auto &u : sg.users)
        u.bfrp_fb = 1;
    ASSERT_EQ(post(14 | SG_CMD_SOLICIT), 0u);
    const hw_hwsch::command *cmd = last_cmd();
    ASSERT_NE(cmd, nullptr);
    const uint8_t *d = c->last_desc;
    EXPECT_EQ(d[8], 19u);
    uint32_t w8;
    // The control block of type 19 starts at its table offset after the first 128 bytes, and 32
    // bytes into it is its word 8. It is copied out because the byte pointer carries no promise of
    // alignment.
    memcpy(&w8, d + 128 + whal_ppdu_desc_user_rec_offset[19] + 32, 4);
    EXPECT_EQ(w8, 0x40u);
}

TEST_F(Selfgen, AFullCopyRingDropsTheCopyAndTheFrameStillGoesOut)
{
    ring_if_params p{};
    p.entry_size = 16;
    p.entries = 1;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *r = ring_if_init(&p);
    htt_ppdu_stats_ring_attach(2, r);
    // The ring holds one entry and nobody reads it, so the second post finds it full. The copy is
    // an extra for the host: losing it is logged once with the ring's id, and the post still
    // returns 0.
    c->copy_ring_id[0] = 2;
    c->capture_byte = 0x20;
    user(0);
    const uint32_t seq0 = wlan_log_mem_written();
    EXPECT_EQ(post(4), 0u); /* takes the only entry: the ring is full */
    EXPECT_EQ(post(4), 0u);
    EXPECT_EQ(logs(seq0, "Dropped self gen ppdu tlv due to ring full ring_id:%d"),
              (std::vector<std::vector<uint32_t>>{{2}}));
    EXPECT_EQ(frames_of_last().size(), 1u);
    // The ring table outlives the fixture, so the entry is taken out again and later tests do not
    // write into this ring.
    htt_ppdu_stats_ring_attach(2, nullptr);
}

TEST_F(Selfgen, AnOversizedTemplateIsRefusedAndAShortOneToo)
{
    static uint8_t big[1024], small[20];
    c->tmpl.frames[0] = big;
    c->tmpl.len = 255;
    c->msdu_elem = 640;
    user(0);
    /* 255 fits a 640-byte buffer; a template longer than the buffer does not. */
    c->tmpl.len = 200;
    EXPECT_EQ(post(24), 0u);
    uint8_t f[100];
    uint16_t fc;
    // The template's 200 bytes are measured against the size of the caller's buffer, here 100. A
    // length of zero means that it was refused, not that an empty frame was built. The 20-byte
    // template below is refused by the same return value although it would fit.
    EXPECT_EQ(wal_tx_selfgen_build_from_template(&pdev, 0, f, sizeof(f), &fc), 0u);
    c->tmpl.frames[0] = small;
    c->tmpl.len = sizeof(small);
    EXPECT_EQ(wal_tx_selfgen_build_from_template(&pdev, 0, f, sizeof(f), &fc), 0u);
}

TEST_F(Selfgen, ManyUserTriggersNeverWritePastTheirBuffer)
{
    for (uint32_t i = 0; i < WAL_SELFGEN_MAX_USERS; i++)
        user(i);
    // The builders are told of 80 bytes and the last 16 are guards. Too many users make them
    // return 0 for the frame as a whole instead of a frame with some users left out, and the
    // guards must keep their pattern.
    uint8_t f[80 + 16];
    memset(f, 0xA5, sizeof(f));
    uint16_t fc;
    EXPECT_EQ(wal_tx_selfgen_build_trigger(&pdev, &sg, 16, f, 80, &fc), 0u);
    for (uint32_t i = 80; i < sizeof(f); i++)
        EXPECT_EQ(f[i], 0xA5);
    EXPECT_EQ(wal_tx_selfgen_build_he_ndpa(&sg, f, 80, &fc), 0u);
    for (uint32_t i = 80; i < sizeof(f); i++)
        EXPECT_EQ(f[i], 0xA5);
}

/* ---- sequence-number patching and response buffers ------------------------------------------ */

TEST_F(Selfgen, MuBarUsersLinkTheirQueuesAtTheirStartingSequenceControl)
{
    // Finds the user's queue command in the last descriptor and takes the patch offset from its
    // word 3. All ones mean that the descriptor type has no such place for the user, which cannot
    // be confused with the zero of a queue that is not linked.
    auto ssn_off = [&](uint32_t user) {
        uint8_t *t = whal_ppdu_desc_pos(
            c->last_desc, whal_ppdu_desc_tqm_cmd_part1_offset, nullptr, WHAL_PPDU_DESC_091_STRIDE, user);
        if (t == nullptr)
            return 0xFFFFFFFFu;
        uint32_t w3;
        memcpy(&w3, whal_pl(t, 3), 4);
        return (w3 >> WHAL_TQM_SSN_OFF_SHIFT) & ((1u << WHAL_TQM_SSN_OFF_BITS) - 1u);
    };
    user(0).ssn = 0x123;
    user(1).ssn = 0x456;
    struct row {
        uint32_t kind, feature, first;
    };
    // In kind 16 the first Starting Sequence Control follows 24 bytes of header and Common Info, 5
    // of User Info and 2 of BAR control, hence 31. A user takes 9 bytes, so the second is at 40.
    // Kind 17 has both nine bytes later. Either feature bit leaves the offsets at zero.
    for (const row &r : std::vector<row>{{16, 0, 31}, {17, 0, 40}, {16, 1u << 24, 0}, {16, 1u << 23, 0}}) {
        SCOPED_TRACE(r.kind);
        c->feature = r.feature;
        sg.rec = nullptr;
        const bytes f = built(r.kind | SG_CMD_SOLICIT);
        ASSERT_EQ(c->last_desc[WHAL_PPDU_DESC_TYPE_OFF], 17u);
        EXPECT_EQ(ssn_off(0), r.first);
        EXPECT_EQ(ssn_off(1), r.first == 0 ? 0u : r.first + 9);
        if (r.first == 0)
            continue;
        /* The offsets name each user's Starting Sequence Control in the frame. */
        ASSERT_GE(f.size(), r.first + 11);
        EXPECT_EQ(le_n(f, r.first, 2), 0x123u << 4);
        EXPECT_EQ(le_n(f, r.first + 9, 2), 0x456u << 4);
    }
    /* A BAR goes in descriptor type 1 and links nothing; WoW links nothing. */
    c->feature = 0;
    EXPECT_EQ(wal_tx_selfgen_setup_ssn_patch(&pdev, c->last_desc, 1, &sg, 3), 0u);
    EXPECT_EQ(wal_tx_selfgen_setup_ssn_patch(&pdev, c->last_desc, 17, &sg, 3), 1u);
    // The same descriptor and type gave a link just before, so this bit of opt1 alone switches it
    // off. It is cleared again so that the last check depends on in_wow.
    sg.opt1 = 1u << 17;
    EXPECT_EQ(wal_tx_selfgen_setup_ssn_patch(&pdev, c->last_desc, 17, &sg, 3), 0u);
    sg.opt1 = 0;
    c->in_wow = 1;
    EXPECT_EQ(wal_tx_selfgen_setup_ssn_patch(&pdev, c->last_desc, 17, &sg, 16), 0u);
    c->in_wow = 0;
}

TEST_F(Selfgen, SolicitingCommandsWriteTheResponseBuffersOfTheirUsers)
{
    for (uint32_t i = 0; i < 2; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.tid = (uint8_t)(3 + i);
        u.peer_cap = 2;
        u.bw_code = 2;
        u.resp[SG_RESP_BASIC].rate_code = (uint8_t)(0x20 | (7 + i)); /* NSS 2, MCS 7 + i */
        u.resp[SG_RESP_BASIC].ru_start = (uint8_t)(10 + i);
        u.resp[SG_RESP_BASIC].ru_size = 3;
        u.resp[SG_RESP_BASIC].byte = (uint8_t)(0x50 + i);
    }
    ASSERT_EQ(post(14 | SG_CMD_SOLICIT), 0u);
    /* The Trigger's descriptor, which its PPDU names. */
    const uint32_t word = le32(bytes(c->last_desc, c->last_desc + WHAL_PPDU_DESC_HDR_LEN), TX_PPDU_HDR_TRIG_DESC_OFF);
    const wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(&pdev, word & TX_PPDU_HDR_TRIG_DESC_INDEX_MASK);
    ASSERT_NE(word & TX_PPDU_HDR_TRIG_DESC_VALID, 0u);
    ASSERT_NE(d, nullptr);
    for (uint32_t i = 0; i < 2; i++) {
        const uint8_t *b = d->user_buf[i];
        ASSERT_NE(b, nullptr);
        const bytes buf(b, b + WAL_SELFGEN_USER_BUF_LEN);
        EXPECT_EQ(le32(buf, 0), (10u + i) | 1u << 16 | (3u + i) << 17 | i << 22) << i;
        // Word 3 packs the MCS in the low bits, the stream count minus one from bit 4, the RU
        // start from bit 11 and the RU size from bit 18. The rate code 0x27 of user 0 is split
        // into MCS 7 and a 1 for two streams, and its whole word is 0xC5117.
        EXPECT_EQ(le32(buf, 4 * 3), (7u + i) | 1u << 4 | 2u << 7 | (10u + i) << 11 | 3u << 18) << i;
        EXPECT_EQ(buf[24], 0x50 + i);
    }
    /* A soliciting NDP announcement fills word 0 only of the sequence's
     * descriptor: it has no uplink response details. */
    complete_all();
    ASSERT_NE(wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC), nullptr);
    // The pattern tells a word that was written from one that was left alone: word 0 must change,
    // and the word after it must still hold 0xEE in each byte.
    memset(sg.rec->user_buf[1], 0xEE, WAL_SELFGEN_USER_BUF_LEN);
    sg.users[1].sounding_req = 1;
    ASSERT_EQ(post(7 | SG_CMD_SOLICIT), 0u);
    ASSERT_NE(sg.rec, nullptr) << "an announcement leaves the descriptor to the sequence";
    const bytes b1(sg.rec->user_buf[1], sg.rec->user_buf[1] + WAL_SELFGEN_USER_BUF_LEN);
    EXPECT_EQ(le32(b1, 0), 11u | 1u << 16 | 4u << 17 | 1u << 22);
    EXPECT_EQ(le32(b1, 4), 0xEEEEEEEEu);
    // The sequence still owns this descriptor after an announcement, and the completion of the
    // PPDU does not return it, so the test frees it by hand.
    wal_tx_selfgen_desc_free(&pdev, sg.rec, 0);
    sg.rec = nullptr;
}

// Each user's values are shifted by its index, so a TLV filled from the wrong user shows. The
// array index picks the byte in the word: ert_thr[3] lands in the top byte of word 1 and ert_b[1]
// in the second byte of word 2. Mode and threshold go to word 9 of the other TLV.
TEST_F(Selfgen, ASolicitingTriggerGivesEachUserItsEarlyReceiveTerminationTlv)
{
    for (uint32_t i = 0; i < 3; i++) {
        wal_tx_selfgen_user &u = user(i);
        u.ert_field[0] = (uint8_t)(5 + i);
        u.ert_thr[3] = (uint8_t)(40 + i);
        u.ert_b[1] = (uint8_t)(0x90 + i);
        u.ert_peer.mode = (uint8_t)(3 + i);
        u.ert_peer.threshold = (uint16_t)(1000 + i);
    }
    auto word = [&](const uint16_t *tbl, uint32_t stride, uint32_t user, uint32_t w) {
        uint8_t *t = whal_ppdu_desc_pos(c->last_desc, tbl, nullptr, stride, user);
        uint32_t v = 0xFFFFFFFFu;
        if (t != nullptr)
            memcpy(&v, whal_pl(t, w), 4);
        return v;
    };
    ASSERT_EQ(post(14 | SG_CMD_SOLICIT), 0u);
    ASSERT_EQ(c->last_desc[WHAL_PPDU_DESC_TYPE_OFF], 19u);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(word(whal_ppdu_desc_tlv1f1_offset, WHAL_PPDU_DESC_1F1_STRIDE, i, 0), 3u | (5u + i) << 4);
        EXPECT_EQ(word(whal_ppdu_desc_tlv1f1_offset, WHAL_PPDU_DESC_1F1_STRIDE, i, 1), (40u + i) << 24);
        EXPECT_EQ(word(whal_ppdu_desc_tlv1f1_offset, WHAL_PPDU_DESC_1F1_STRIDE, i, 2), (0x90u + i) << 8);
        const uint32_t w9 = word(whal_ppdu_desc_tlv0db_offset, WHAL_PPDU_DESC_0DB_STRIDE, i, 9);
        EXPECT_EQ((w9 >> 9) & 0x1Fu, 3u + i);
        EXPECT_EQ((w9 >> 16) & 0x3FFFu, 1000u + i);
    }
    uint8_t *t1f0 = whal_ppdu_desc_pos(c->last_desc, whal_ppdu_desc_tlv1f0_offset, nullptr, 0, 0);
    ASSERT_NE(t1f0, nullptr);
    uint32_t w0;
    memcpy(&w0, whal_pl(t1f0, 0), 4);
    EXPECT_EQ(w0 & 0x13Fu, 0x100u | 3u);
    /* Without the solicit bit nothing is configured. */
    ASSERT_EQ(post(14), 0u);
    t1f0 = whal_ppdu_desc_pos(c->last_desc, whal_ppdu_desc_tlv1f0_offset, nullptr, 0, 0);
    // Command 14 without the solicit bit may use a descriptor type that has no such TLV. That is
    // accepted as well, and the bits are looked at only where the TLV exists.
    if (t1f0 != nullptr) {
        memcpy(&w0, whal_pl(t1f0, 0), 4);
        EXPECT_EQ(w0 & 0x13Fu, 0u);
    }
}

/* ---- records -------------------------------------------------------------------------------- */

TEST_F(Selfgen, TheRecordIdWrapsPastZeroAndRecordsAreFreedWithTheirUserBuffers)
{
    user(0);
    user(1);
    // The id is eight bits wide and zero is kept for a descriptor not in use, so after 255 the
    // next id is 1. Starting at 254 takes two allocations across that step.
    wal_tx_selfgen_set_rec_id(254);
    wal_tx_selfgen_desc *a = wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 255u);
    sg.rec = nullptr;
    wal_tx_selfgen_desc *b = wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, 1u);
    EXPECT_NE(b->user_buf[1], nullptr);
    const int32_t free0 = c->free_recs;
    wal_tx_selfgen_desc_free(&pdev, a, 0);
    wal_tx_selfgen_desc_free(&pdev, b, 1);
    EXPECT_EQ(c->free_recs, free0 + 2);
    /* All four records and their buffers come back. */
    std::vector<wal_tx_selfgen_desc *> all;
    // The pool has four records. Four allocations in a row succeed, each with a buffer for the
    // second user, only if both records freed above came back with their user buffers. Clearing
    // sg.rec each time makes the call take a new record.
    for (uint32_t i = 0; i < 4; i++) {
        sg.rec = nullptr;
        all.push_back(wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BASIC));
        ASSERT_NE(all.back(), nullptr);
        EXPECT_NE(all.back()->user_buf[1], nullptr);
    }
    for (auto *r : all)
        wal_tx_selfgen_desc_free(&pdev, r, 0);
}

TEST_F(Selfgen, ADescriptorTakenBeforeTheFirstPostMakesTheDeferredPools)
{
    /* The soc's attach leaves the pools to the first post. */
    wal_tx_selfgen_attach_deferred(&pdev, 8, 640, 4);
    ASSERT_EQ(c->rec_pool, nullptr);
    user(0);
    // Taking a descriptor has to make the pools when no post has done so yet. The frame buffer
    // pool appears along with the records, and the index and the pointer must lead back to each
    // other, since the PPDU header carries the index.
    wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_alloc(&pdev, &sg, 0, SG_TRIG_BSRP);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(c->msdu_pool, nullptr);
    EXPECT_NE(d->user_buf[0], nullptr);
    EXPECT_EQ(wal_tx_selfgen_desc_by_index(&pdev, wal_tx_selfgen_desc_index(&pdev, d)), d);
    wal_tx_selfgen_desc_free(&pdev, d, 0);
}

/* ---- counters ------------------------------------------------------------------------------- */

TEST_F(Selfgen, AVhtNdpaOfTransmitModeTwoIsNotCountedAsPosted)
{
    user(0).sounding_req = 1;
    sg.tx_mode = 2;
    ASSERT_EQ(post(0), 0u);
    EXPECT_EQ(c->stats[5], 0u);
    sg.tx_mode = 0;
    // The same command in mode 0 is counted, so the zero above comes from the transmit mode and
    // not from a post that failed.
    ASSERT_EQ(post(0), 0u);
    EXPECT_EQ(c->stats[5], 1u);
}

TEST_F(Selfgen, AFailedHeBsrpCountsItsAccessCategory)
{
    struct row {
        uint8_t tid;
        uint32_t word;
    };
    for (const row &r : std::vector<row>{{0, 169}, {4, 163}}) {
        memset(c->stats, 0, sizeof(c->stats));
        user(0).tid = r.tid;
        wal_tx_selfgen_compl st{};
        st.type = 3;
        st.cmd = 22;
        // The completion code is in the top five bits of the word, and a value other than 0 is a
        // failure. Word 237 counts each failed BSRP, and a second word follows the access category
        // of the user's TID: 169 for TID 0 and 163 for TID 4.
        st.fes_compl = 3u << 27;
        st.link = 0xFF;
        wal_tx_selfgen_count_completion(&pdev, &sg, &st);
        EXPECT_EQ(c->stats[237], 1u);
        EXPECT_EQ(c->stats[r.word], 1u) << (int)r.tid;
    }
}

TEST_F(Selfgen, TheBasicPerAcCountersCountOnlyUplinkTids)
{
    sg.opt2 = 1u << 28;
    // TID 26 is counted under the category the test puts in entry 1 of the table, so with 2 there
    // it lands in word 173 + 2. TID 6 is no uplink TID, and the sixteen words of the block must
    // all stay zero.
    g_wal_tx_selfgen_test.tid_ac[1] = 2;
    wal_tx_selfgen_compl st{};
    st.type = 3;
    st.cmd = 14;
    st.link = 0xFF;
    user(0).tid = 26;
    wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    EXPECT_EQ(c->stats[173 + 2], 1u);
    memset(c->stats, 0, sizeof(c->stats));
    user(0).tid = 6;
    wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    for (uint32_t w = 173; w < 189; w++)
        EXPECT_EQ(c->stats[w], 0u) << w;
}

TEST_F(Selfgen, ABsrpPeerThatMissesThreeReportsIsMarkedAndAnAnswerClearsIt)
{
    sg.tx_mode = 2;
    sg.opt1 = 1u << 24;
    wal_tx_selfgen_user &u = user(0);
    u.resp[SG_RESP_BSRP].ul_flags = 1;
    wal_tx_selfgen_compl st{};
    st.type = 2;
    st.cmd = 22;
    st.link = 0xFF;
    st.compl_word = 5;
    std::vector<uint16_t> seen;
    // The low bits count the misses in a row. The third miss sets the mark 0x40 and starts the
    // count at zero again, so a fourth gives 0x41 and the mark stays.
    for (int i = 0; i < 4; i++) {
        wal_tx_selfgen_count_completion(&pdev, &sg, &st);
        seen.push_back(u.ul_ctx_word);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 0x40, 0x41}));
    // Further bits are set first, to show that an answer clears the whole word and not just the
    // count and the mark.
    u.ul_ctx_word |= 0x38;
    st.compl_word = 0;
    wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    EXPECT_EQ(u.ul_ctx_word, 0u);
    /* Not tracked outside transmit mode 2 or without the user's uplink flag. */
    st.compl_word = 5;
    u.resp[SG_RESP_BSRP].ul_flags = 0;
    wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    sg.tx_mode = 4;
    u.resp[SG_RESP_BSRP].ul_flags = 1;
    wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    EXPECT_EQ(u.ul_ctx_word, 0u);
}

TEST_F(Selfgen, AQosNullAnsweringAKickoutProbeClearsTheExcessRetryFlagAndIsCounted)
{
    volatile uint32_t tid_flags = 0x7;
    wal_tx_selfgen_user &u = user(0);
    u.tid = 5;
    u.sw_peer_id = 77;
    u.tid_flags = &tid_flags;
    c->stako_log = 1;
    wal_tx_selfgen_compl st{};
    st.type = 2;
    st.cmd = 26;
    st.entry_flags = 1u << 10;
    st.link = 0xFF;
    struct row {
        uint32_t probe, code;
        uint32_t flags_after, logs;
    };
    // The response is counted in all three rows. Without the probe bit nothing else happens; with
    // it the response is logged, and the flag, bit 2, is cleared only if the code is 0: 0x7
    // becomes 0x3. A failed probe keeps the flag, as the peer has not shown that it is there.
    for (const row &r : std::vector<row>{{0, 0, 0x7, 0}, {1, 3, 0x7, 1}, {1, 0, 0x3, 1}}) {
        tid_flags = 0x7;
        memset(c->stats, 0, sizeof(c->stats));
        sg.opt2 = r.probe ? 1u << 23 : 0u;
        st.user_ppdu_w1 = r.code << 27;
        const uint32_t seq0 = wlan_log_mem_written();
        wal_tx_selfgen_count_completion(&pdev, &sg, &st);
        EXPECT_EQ(c->stats[4], 1u) << r.probe << r.code;
        EXPECT_EQ(tid_flags, r.flags_after) << r.probe << r.code;
        // The log is read from the position noted before the call, so lines of earlier rows are
        // not counted.
        EXPECT_EQ(logs(seq0, "MLO_STAKO_LOG: Xretry qos null response received - tidno = %d, sw peer id = %d\n").size(),
                  r.logs);
    }
}

TEST_F(Selfgen, AnArmedTriggerFailureCounterAdvancesOnItsTypeUntilDone)
{
    user(0);
    g_wal_tx_selfgen_test.trig_fail_state = SG_TRIG_FAIL_ARMED;
    g_wal_tx_selfgen_test.trig_fail_type = SG_TRIG_MUBAR;
    g_wal_tx_selfgen_test.trig_fail_target = 2;
    wal_tx_selfgen_compl st{};
    st.type = 3;
    st.link = 0xFF;
    // Puts the code where the completion word carries it and counts one completion. The calls
    // below share the test block, so their order matters.
    auto complete = [&](uint32_t kind, uint32_t code) {
        st.cmd = kind;
        st.fes_compl = code << 27;
        wal_tx_selfgen_count_completion(&pdev, &sg, &st);
    };
    complete(14, 3); /* a Basic failure: another type */
    complete(16, 0); /* an MU-BAR sent */
    EXPECT_EQ(g_wal_tx_selfgen_test.trig_fail_count, 0u);
    // Kind 17 counts as an MU-BAR too and brings the counter to 1, one short of the target. The
    // next failure reaches 2 and ends the run, and the last call shows that a finished counter
    // stands still.
    complete(17, 3);
    EXPECT_EQ(g_wal_tx_selfgen_test.trig_fail_state, SG_TRIG_FAIL_ARMED);
    complete(16, 7);
    EXPECT_EQ(g_wal_tx_selfgen_test.trig_fail_count, 2u);
    EXPECT_EQ(g_wal_tx_selfgen_test.trig_fail_state, SG_TRIG_FAIL_DONE);
    complete(16, 7);
    EXPECT_EQ(g_wal_tx_selfgen_test.trig_fail_count, 2u);
}

}  // namespace
