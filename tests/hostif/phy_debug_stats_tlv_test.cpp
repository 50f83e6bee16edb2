/*
 * The PHY debug module's record bodies as the host receives them: a
 * type-37 statistics request through the host peer carries the reset
 * statistics, the reset counters and the transmit power and CTL record,
 * and a type-52 request the calibration timing record.  Golden words of
 * each body, the cached body while the PHY is off, and the 6 GHz-only
 * words of the CTL record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/htt_host.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_phy.h"
#include "tests/support/htt_stats_fixture.h"
#include "tests/support/log_records.h"
#include "tests/support/phy_debug_rig.h"
#include "wal/wal_pdev_stats_tlv.h"

namespace {

/* {word, value} of a body; every other word is 0. */
struct word_at {
    // Words are numbered with the TLV header as word 0, so the first payload word is 1.
    uint32_t word, value;
};

/* The payload bytes (the TLV header left out) of a body of words words. */
std::vector<uint8_t> golden(uint32_t words, std::initializer_list<word_at> set)
{
    // words includes the header word, hence the buffer is one word shorter. Word 2 lands at byte 4
    // * (2 - 1) = 4. Word 0 must not be given, as its offset would wrap below the start.
    std::vector<uint8_t> b(4 * (words - 1), 0);
    for (const word_at &w : set)
        memcpy(&b[4 * (w.word - 1)], &w.value, 4);
    return b;
}

class PhyDebugBodies : public htt_stats_test::HttStatsPdevTest {
protected:
    phy_debug_rig::rig phy_;
    // The calibration table is global and shared with other tests, so its content is set aside and
    // cleared for each test; otherwise old active entries would turn up in the type-52 record.
    phyrf_cal_stat saved_cal_[PHYRF_CAL_CONTEXTS][PHYRF_CAL_TYPES];

    void SetUp() override
    {
        HttStatsPdevTest::SetUp();
        // Set after the base class has done its own setup, so the pdev that answers the requests
        // has the rig's PHY.
        pdev.phy = phy_.phy();
        memcpy(saved_cal_, phyrf_phy_calStats, sizeof saved_cal_);
        memset(phyrf_phy_calStats, 0, sizeof saved_cal_);
    }
    void TearDown() override
    {
        memcpy(phyrf_phy_calStats, saved_cal_, sizeof saved_cal_);
        HttStatsPdevTest::TearDown();
    }
    /* The TLV of tag in the answer to a request of type. */
    std::vector<uint8_t> tlv(uint8_t type, uint16_t tag)
    {
        // An answer may consist of several messages with several TLVs; the first with a matching
        // tag wins. Without a match the failure is recorded and an empty body returned, so a
        // caller's comparison with a golden body fails too.
        for (const auto &c : ask(type))
            for (const auto &t : c.tlvs)
                if (t.tag == tag)
                    return t.value;
        ADD_FAILURE() << "no TLV " << tag;
        return {};
    }
    // Nearly every field gets its own value, so two swapped words would show up; only agileScan
    // and isHome2 are both 1.
    static void reset_state()
    {
        phyrf_reset_struct *r = phyrf_reset_struct_get();
        r->resetFlags = 0x11;
        r->resetKind = 0x22;
        r->resetFlagsCopy = 0x33;
        r->agileScan = 1;
        r->modeChange = 0x44;
        r->isHome2 = 1;
        r->eMlsrActiveCount = 0x55;
        r->eMlsrListenCount = 0x66;
        r->fcsEnableMask = 0x77;
    }
};

TEST_F(PhyDebugBodies, ResetStatisticsCarryTheChannelAndTheResetState)
{
    phy_debug_rig::rig::channel(5180, 5190, 5775, 10, 0x8);
    reset_state();
    g_ani_cca[0] = 0x88;
    // The five channel arguments arrive in words 2 to 6 in the order they were set. Words not
    // listed, such as 7, must be 0.
    const std::vector<uint8_t> want = golden(PHYRF_DBG_RESET_STATS_WORDS,
                                             {{1, 0},
                                              {2, 5180},
                                              {3, 5190},
                                              {4, 5775},
                                              {5, 10},
                                              {6, 0x8},
                                              {8, 0x11},
                                              {9, 0x22},
                                              {10, 0x33},
                                              {11, 1},
                                              {12, 0x44},
                                              {13, 1},
                                              {14, 0},
                                              {27, 0x88},
                                              {33, 0x55},
                                              {34, 0x66},
                                              {36, 0x77}});
    EXPECT_EQ(tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_CAL_LONG), want);
}

TEST_F(PhyDebugBodies, WhileThePhyIsOffTheLastBodyTakenWhileUpIsSent)
{
    phy_debug_rig::rig::channel(2412, 2412, 0, 3, 0);
    reset_state();
    // This read while the PHY is up fills the cache that the later read relies on.
    const std::vector<uint8_t> up = tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_CAL_LONG);
    ASSERT_FALSE(up.empty());
    // Both the channel and the reset flags change before the PHY goes off, so a body built afresh
    // would differ from the cached one.
    phy_debug_rig::rig::channel(5955, 5965, 0, 24, 0x8);
    phyrf_reset_struct_get()->resetFlags = 0x9999;
    phy_.up(false);
    const uint32_t m = log_records::mark();
    EXPECT_EQ(tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_CAL_LONG), up);
    EXPECT_EQ(log_records::of(m, "GetResetStats Read during PHYOFF returning cached values").size(), 1u);
    /* Up again: the new state. */
    phy_.up(true);
    const std::vector<uint8_t> again = tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_CAL_LONG);
    // The reads below reach byte 31, the end of word 8. Byte 4 is word 2, the frequency, and byte
    // 28 is word 8, the reset flags.
    ASSERT_GE(again.size(), 8u * 4);
    uint32_t freq, flags;
    memcpy(&freq, &again[4], 4);
    memcpy(&flags, &again[28], 4);
    EXPECT_EQ(freq, 5955u);
    EXPECT_EQ(flags, 0x9999u);
}

// Words 2 to 4 come from the reset state belonging to this PHY, words 5 to 7 from the common reset
// struct. 0xBEEF has bit 15 set and must arrive as 0x0000BEEF, not sign-extended.
TEST_F(PhyDebugBodies, ResetCountersCarryThePhyOnOffCounters)
{
    phyrf_reset_struct *r = phyrf_reset_struct_get();
    phyrf_reset_state *st = phyrf_reset_state_get(phy_.phy());
    ASSERT_NE(st, nullptr);
    st->cfActiveLow_Fail_cnt = 3;
    st->cfActiveLow_Pass_cnt = 40;
    st->phyOffThroughVregCnt = 5;
    r->chanSwitchCnt = 0xBEEF;
    r->resetCnt = 0x12345678;
    r->tempReCalCnt = 9;
    const std::vector<uint8_t> want =
        golden(PHYRF_DBG_RESET_CTRS_WORDS, {{1, 0}, {2, 3}, {3, 40}, {4, 5}, {5, 0xBEEF}, {6, 0x12345678}, {7, 9}});
    EXPECT_EQ(tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_CAL_SHORT), want);
}

struct ctl_case {
    const char *name;
    uint16_t mhz;
    bool six_ghz_words;
};

// Both cases write the same board data, including the bytes behind words 25 to 27. At 5 GHz those
// three words must still be 0, which shows that the band decides and not the data.
TEST_F(PhyDebugBodies, CtlPowerRecordReadsTheBoardDataAndLogsTheArrayGainCaps)
{
    const ctl_case cases[] = {{"5 GHz", 5180, false}, {"6 GHz", 5955, true}};
    for (const ctl_case &c : cases) {
        SCOPED_TRACE(c.name);
        phy_debug_rig::rig::channel(c.mhz, c.mhz, 0, 10, 0);
        phyrf_reset_struct *r = phyrf_reset_struct_get();
        r->txPowerSetting = 0xA1A2A3A4u;
        r->bbOption = 7;
        r->maxTxPower = 30;
        r->limitBefore = 24;
        // Most 16-bit entries are signed: 0xFFFE becomes 0xFFFFFFFE in word 4 and 0x8000 becomes
        // 0xFFFF8000 in word 6. The one at 0x47A is not, and 0xF000 stays 0xF000 in word 22.
        phy_.bdf16(0xB76, 0xFFFE);
        phy_.bdf16(0x46A, 0x8000);
        phy_.bdf16(0x46C, 12);
        phy_.bdf16(0x46E, 0xFFFF);
        phy_.bdf16(0x470, 1);
        phy_.bdf16(0x47A, 0xF000);
        phy_.bdf8(0x848, 0x11);
        phy_.bdf8(0x849, 0x22);
        phy_.bdf8(0x84A, 0x33);
        // Two tables of 16 entries each. The first is zero-extended into words 28 to 43, the
        // second sign-extended into words 44 to 59: entry 3 is 0xFFF3, or -13, and is sent as
        // 0xFFFFFFF3.
        for (uint16_t i = 0; i < 16; i++) {
            phy_.bdf16(0x84C + 2 * i, (uint16_t)(0x9000 + i));
            phy_.bdf16(0x86C + 2 * i, (uint16_t)(0xFFF0 + i));
        }
        phy_.bdf8(0xB7E, 0xFD); /* -3 */
        phy_.bdf8(0xB80, 6);
        phy_.bdf8(0xB81, 0x80); /* -128 */
        // These four bytes share word 100, lowest byte first, in the order 0xB82, 0xB83, 0xB7C,
        // 0xB7D. That is not address order; the values 1 to 4 make it visible as 0x04030201.
        phy_.bdf8(0xB82, 0x01);
        phy_.bdf8(0xB83, 0x02);
        phy_.bdf8(0xB7C, 0x03);
        phy_.bdf8(0xB7D, 0x04);
        phy_.bdf16(0xB84, 0xFF00);
        phy_.bdf16(0xB86, 0x7FFF);
        std::vector<word_at> set = {{2, 0xA1A2A3A4u},
                                    {3, 7},
                                    {4, 0xFFFFFFFEu},
                                    {6, 0xFFFF8000u},
                                    {7, 12},
                                    {14, 0xFFFFFFFFu},
                                    {15, 1},
                                    {22, 0xF000},
                                    {23, 30},
                                    {24, 24},
                                    {60, 0xFFFFFFFDu},
                                    {61, 6},
                                    {62, 0xFFFFFF80u},
                                    {100, 0x04030201u},
                                    {101, 0xFFFFFF00u},
                                    {102, 0x7FFF}};
        if (c.six_ghz_words) {
            set.push_back({25, 0x11});
            set.push_back({26, 0x22});
            set.push_back({27, 0x33});
        }
        for (uint32_t i = 0; i < 16; i++) {
            set.push_back({28 + i, 0x9000 + i});
            // The cast to int16_t has to come first, since it makes bit 15 the sign that the
            // widening then copies upwards.
            set.push_back({44 + i, (uint32_t)(int32_t)(int16_t)(0xFFF0 + i)});
        }
        // Taken anew for each case, so the three log lines expected below are those of this
        // request alone.
        const uint32_t m = log_records::mark();
        const std::vector<uint8_t> got = tlv(WAL_HTT_STATS_TYPE_PHY, WAL_PSTATS_TAG_PHY_CHAIN);
        ASSERT_EQ(got.size(), 4u * (PHYRF_DBG_CTL_POWER_WORDS - 1));
        /* Words 1 to 108 are the PHY's; the WAL's own follow. */
        std::vector<uint8_t> want(4 * (PHYRF_DBG_CTL_POWER_OWN_WORDS - 1), 0);
        for (const word_at &w : set)
            memcpy(&want[4 * (w.word - 1)], &w.value, 4);
        // Only the leading part is compared, as the golden body does not cover the words that the
        // WAL appends.
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + (long)want.size()), want);
        const auto caps = log_records::of(m, "CTL_ENGINE_Array_Gain_Cap[Ntx: %d][ Nss :%d] %d");
        ASSERT_EQ(caps.size(), 3u);
        // The logged caps are the values of words 60 to 62, in the order one chain with one
        // stream, two with one, two with two.
        EXPECT_EQ(caps[0], (std::vector<uint32_t>{1, 1, 0xFFFFFFFDu}));
        EXPECT_EQ(caps[1], (std::vector<uint32_t>{2, 1, 6}));
        EXPECT_EQ(caps[2], (std::vector<uint32_t>{2, 2, 0xFFFFFF80u}));
    }
}

TEST_F(PhyDebugBodies, CalibrationTimingRecordListsTheActiveTypesOfEachContext)
{
    /* Context 0: types 2 and 5 active; context 3: types 0 to 9 active, of
     * which the first eight fit. */
    auto activate = [](uint32_t ctx, uint32_t type) {
        // The numbers are derived from the type and, in spare[1], from the context, so an entry
        // copied from the wrong place in the table is noticed.
        phyrf_cal_stat &s = phyrf_phy_calStats[ctx][type];
        s.active = 1;
        s.runs = 10 + type;
        s.minDuration = 100 + type;
        s.maxDuration = 900 + type;
        s.startOrLast = 500 + type;
        s.spare[1] = 0x5150 + ctx;
        s.spare[2] = 0xDEAD; /* the thirteenth word is not sent */
    };
    activate(0, 2);
    activate(0, 5);
    for (uint32_t t = 0; t < 10; t++)
        activate(3, t);
    const auto cs = ask(52);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 0u);
    ASSERT_EQ(cs[0].tlvs.size(), 1u);
    const std::vector<uint8_t> &v = cs[0].tlvs[0].value;
    ASSERT_EQ(v.size(), 4u * (PHYRF_DBG_COLD_BOOT_CAL_WORDS - 1));
    std::vector<uint8_t> want(v.size(), 0);
    // Offsets count from the start of the TLV, whose 4 header bytes are not in want; 4 is taken
    // off, and byte must be at least 4.
    auto put = [&want](uint32_t byte, uint32_t value) { memcpy(&want[byte - 4], &value, 4); };
    put(12, 2);
    put(16, 0);
    put(20, 0);
    put(24, 8);
    // Each name has a zero-filled field of 32 bytes. Four fields from byte 28 end at 28 + 4 * 32 =
    // 156, where the slots begin.
    const char *names[] = {"COLD_BOOT_CAL", "FULL_CHAN_SWITCH", "SCAN_CHAN_SWITCH", "DPD_SPLIT_CAL"};
    for (uint32_t i = 0; i < 4; i++)
        memcpy(&want[28 + 32 * i - 4], names[i], strlen(names[i]));
    auto slot = [&](uint32_t ctx, uint32_t n, uint32_t type) {
        // A context has 8 slots of 13 words, 52 bytes each. The first slot of context 3 is at 156
        // + 24 * 52 = 1404.
        const uint32_t at = 156 + (ctx * 8 + n) * 52;
        // The twelfth word is spare[1]. The thirteenth is the type number, which the reader needs
        // because a slot's position does not give the type.
        const uint32_t words[13] = {
            1, 10 + type, 100 + type, 900 + type, 500 + type, 0, 0, 0, 0, 0, 0, 0x5150 + ctx, type};
        for (uint32_t w = 0; w < 13; w++)
            put(at + 4 * w, words[w]);
    };
    // Active types are packed without gaps: type 5 takes the second slot of context 0, not the
    // sixth.
    slot(0, 0, 2);
    slot(0, 1, 5);
    // Types 8 and 9 of context 3 are active as well but find no slot; the comparison of the whole
    // body shows that they do not spill over.
    for (uint32_t t = 0; t < 8; t++)
        slot(3, t, t);
    EXPECT_EQ(v, want);
}

TEST_F(PhyDebugBodies, APdevWithoutAPhyGetsACalibrationTlvOfZerosAndAPartialReply)
{
    // An entry is active on purpose: the zeros expected below show that the table is not copied
    // when the pdev has no PHY. The TLV keeps its full size, and status 1 marks the reply as
    // partial.
    phyrf_phy_calStats[0][0].active = 1;
    pdev.phy = nullptr;
    const auto cs = ask(52);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].status, 1u);
    ASSERT_EQ(cs[0].tlvs.size(), 1u);
    EXPECT_EQ(cs[0].tlvs[0].value, std::vector<uint8_t>(4 * (PHYRF_DBG_COLD_BOOT_CAL_WORDS - 1), 0));
}

}  // namespace
