// The per-packet power of a rate: the transceiver's target power lowered
// in turn by the CTL limit, the regulatory limit, the non-HT offset and
// the power-save reduction, then a debug override; the regulatory step's
// 6 GHz PSD limit, the maximum power of the transmit chain mask and the
// debug dump of a rate index; the packet-log record of each packet.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "phy/dev/phydev.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/tpc_rig.h"

namespace {

// Each test plants targets and limits through tpc_rig into state shared by the PHY, runs one
// packet through GetRateTPCPerChain and compares the power left per chain. Because that state
// outlives a call, the fixtures lay out the PHY before each test and reset the board data after
// it. Later tests follow the same computation outwards: the maximum-power query, the rate dump,
// the command frames to the transceiver, and the 132-byte log record with and without a register
// window. Planting has to come before the call, and a log position or cleared journal has to be
// taken before the output it measures.
constexpr uint32_t k_rix = 40;
// A mask with one bit per chain in the low bits of the rate flags. The channel width code goes
// above it, from bit 21, so the two can be combined with OR.
constexpr uint32_t k_two_chains = 3;

// One row of the step table. The powers wanted are per chain, since a limit may lower one chain
// and leave the other alone.
struct order_case {
    const char *name;
    uint32_t whal_cfg;
    // Only a negative value turns the override on; the rows with 0 and 1 both expect the computed
    // powers.
    int32_t override_flag;
    // With scale_direct set, scale_setting is itself the amount; otherwise it picks an entry of
    // the six-value table in st()->scale. An amount of 2 takes 8 off the regulatory limit: 85
    // becomes 77, giving min(80, 77) - 3 = 74 on chain 0 and 77 on chain 1.
    uint8_t scale_direct, scale_setting;
    uint32_t pwr_save;
    int16_t want0, want1;
};

class TpcPerPacket : public ::testing::Test {
protected:
    phyrf_phy_ctx *phy = nullptr;
    uint32_t log_seq = 0;
    void SetUp() override
    {
        phy = tpc_rig::lay(5180);
        // Taken after the PHY is laid out, so a search from log_seq finds only what the test body
        // logged.
        log_seq = wlan_log_mem_written();
    }
    void TearDown() override { phyrf_bdf_reset(); }
    // Looked up from phy on every call, so a test that lays out another PHY and reassigns phy gets
    // the matching state.
    phyrf_tpc_pkt_state *st() { return phyrf_tpc_pkt_state_get(phy); }
};

TEST_F(TpcPerPacket, EachStepLowersInOrderAndTheOverrideReplaces)
{
    /* target {100, 90}; CTL {80, 95}; regulatory (two chains) 85;
     * non-HT offset {3, 0}. */
    static const order_case k_cases[] = {
        {"all steps", 0, 0, 0, 0, 0, 77, 85},
        {"bit 4 skips CTL and regulatory", 0x10, 0, 0, 0, 0, 97, 90},
        {"bit 6 skips CTL and regulatory", 0x40, 0, 0, 0, 0, 97, 90},
        {"other flags keep them", 0x2F, 0, 0, 0, 0, 77, 85},
        {"negative override replaces higher powers", 0, -1, 0, 0, 0, 120, 121},
        {"positive override flag is off", 0, 1, 0, 0, 0, 77, 85},
        {"direct scaling lowers the regulatory limit", 0, 0, 1, 2, 0, 74, 77},
        {"table scaling", 0, 0, 0, 3, 0, 74, 77},
        {"scaling setting 6 has no table value", 0, 0, 0, 6, 0, 77, 85},
        {"power-save reduction", 0, 0, 0, 0, 5, 72, 80},
        {"override after the reduction", 0, -5, 0, 0, 5, 120, 121},
    };
    // Chain 0 in the first row goes 100, 80 by CTL, still 80 under 85, then 80 - 3 = 77. Chain 1
    // goes 90, 90, 85, 85. With bit 4 or 6 of whal_cfg set, the non-HT offset still applies: 100 -
    // 3 = 97.
    for (const order_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        tpc_rig::lay(5180);
        tpc_rig::target(k_rix, {100, 90});
        tpc_rig::ctl({80, 95});
        // The first argument is the number of chains less one, so index 1 is the limit for a
        // two-chain packet.
        tpc_rig::reg_limit(1, 85);
        tpc_rig::nonht({3, 0});
        st()->ovr = {c.override_flag, {120, 121, 0, 0}};
        st()->scale = {c.scale_direct, c.scale_setting, {0, 9, 9, 2, 9, 9}};
        // The loop only ever switches the reduction on. The two rows that use it stand last and
        // ask for the same 5, so no row without it runs after them.
        if (c.pwr_save != 0)
            phyrf_bdf_EnablePwrSaveReduction(c.pwr_save, 0);
        int16_t p[2] = {};
        const int16_t r = GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, c.whal_cfg);
        EXPECT_EQ(p[0], c.want0);
        EXPECT_EQ(p[1], c.want1);
        // The return value is chain 0's final power, after the override too.
        EXPECT_EQ(r, p[0]);
    }
}

TEST_F(TpcPerPacket, APowerBelowEveryLimitPassesUnchanged)
{
    tpc_rig::target(k_rix, {20, 22});
    tpc_rig::ctl({80, 95});
    tpc_rig::reg_limit(1, 85);
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, 0);
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 22);
    // The kept rows are filled even when no limit bites: row 0 is the target and row 1 the power
    // after CTL.
    const int16_t(&s)[4][2] = st()->step;
    EXPECT_EQ(s[0][0], 20);
    EXPECT_EQ(s[1][1], 22);
}

TEST_F(TpcPerPacket, TheStepsAreKeptForTheRecord)
{
    tpc_rig::target(k_rix, {100, 90});
    // The 17 is an index kept with the CTL limit, not a power; it comes back as lastGlut below.
    tpc_rig::ctl({80, 95}, 17);
    tpc_rig::reg_limit(1, 85);
    tpc_rig::nonht({3, 0});
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, 0);
    // Rows are target, after CTL, after regulatory, after the non-HT offset. Each holds the
    // running power and not the limit, so chain 1 shows 90 in the CTL row although its CTL limit
    // is 95.
    const int16_t want[4][2] = {{100, 90}, {80, 90}, {80, 85}, {77, 85}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(st()->step[i][0], want[i][0]) << i;
        EXPECT_EQ(st()->step[i][1], want[i][1]) << i;
    }
    EXPECT_EQ(st()->lastGlut, 17);
}

// One 6 GHz row; bw is the width code carried in the rate flags, 0 for 20 MHz up to 4 for 320 MHz.
struct psd_case {
    const char *name;
    uint32_t bw;
    int16_t min_psd, eirp;
    uint8_t psd_flag;
    int16_t want;
};

TEST_F(TpcPerPacket, SixGhzPsdAddsTheWidthAndNeverGoesBelowTheFloor)
{
    /* One chain, no antenna gain: 4 x min(minPSD + width term, eirp). */
    static const psd_case k_cases[] = {
        {"320 MHz", 4, 2, 60, 1, 108},
        {"160 MHz", 3, 2, 60, 1, 96},
        {"20 MHz", 0, 2, 60, 1, 60},
        {"eirp below the allowance", 4, 2, 20, 1, 80},
        {"floor", 0, -30, 60, 1, -40},
        {"not a PSD channel", 4, -30, 60, 0, 127},
    };
    // The width term is 13 for 20 MHz, 22 for 160 MHz and 25 for 320 MHz, as ten times log10 of
    // the width gives. So 320 MHz allows 2 + 25 = 27, times 4 is 108, while an eirp of 20 gives
    // 80. In the floor row 4 x (-30 + 13) = -68 is raised to -40.
    for (const psd_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        phy = tpc_rig::lay(6105, 1);
        // Target and regulatory limit are both 127, above every PSD result, so a lower answer can
        // only come from the PSD limit. The row without the PSD flag gets the 127 back.
        tpc_rig::target(k_rix, {127});
        tpc_rig::reg_limit(0, 127);
        st()->cfg.minPSD[0] = c.min_psd;
        // A configured bound of -100 lies below the -68 of the floor row, so it is not what
        // produces the -40 expected there.
        st()->cfg.regLowerBound[0] = -100;
        st()->reg = {c.eirp, 0, 0, c.psd_flag, 1, 0xFFFF};
        int16_t p[1] = {};
        // The width comes from the packet's own flags; the channel laid out is the same for every
        // row.
        const uint32_t rc = 1u | c.bw << WAL_RC_FLAG_BW_SHIFT;
        EXPECT_EQ(GetRateTPCPerChain(phy, &wal_rate_table, k_rix, rc, 0, p, 1, 0), c.want);
    }
}

TEST_F(TpcPerPacket, TwoChainsTakeTheChainGainOffTheSixGhzLimit)
{
    phy = tpc_rig::lay(6105, 3);
    tpc_rig::target(k_rix, {127, 127});
    tpc_rig::reg_limit(1, 127);
    // minPSD is indexed by chains less one, like the regulatory limits. At 20 MHz it gives 2 + 13
    // = 15, below the eirp of 60, and so the 4 x 15 in the sum below.
    st()->cfg.minPSD[1] = 2;
    st()->reg = {60, 0, 1, 1, 1, 1};
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, 3u, 0, p, 2, 0);
    /* 4 x 15 - 2 x (1 + 6) */
    EXPECT_EQ(p[0], 46);
    EXPECT_EQ(p[1], 46);
}

TEST_F(TpcPerPacket, MissingRegulatoryRecordsStopTheImage)
{
    int16_t p[1] = {};
    phyrf_reg_pwr_out out{p, 0};
    const phyrf_reg_pwr_in in{phy, 1, 1, 0, 0};
    // A death test runs its statement in a child process, so the stop does not end the test run;
    // the empty pattern accepts any message.
    EXPECT_DEATH(GetRegulatoryPwrPerChain(nullptr, &out), "");
    EXPECT_DEATH(GetRegulatoryPwrPerChain(&in, nullptr), "");
}

// One maximum-power row: best is the target planted at rix, and want is in units twice as large,
// hence the halving.
struct max_case {
    uint16_t tx_mask;
    uint32_t mhz;
    uint32_t rix;
    int16_t best;
    uint16_t want;
};

TEST_F(TpcPerPacket, MaxPowerAddsTheCombiningGainBeforeHalving)
{
    static const max_case k_cases[] = {
        {7, 5180, 28, 41, 30},  /* (41 + 20) & ~1, halved */
        {3, 5180, 380, 41, 26}, /* (41 + 12) */
        {15, 5180, 7, 41, 32},  /* (41 + 24) */
        {1, 5180, 116, 41, 20},
        {1, 2412, 380, 41, 0}, /* 380 is not asked for below 3 GHz */
        {1, 2412, 3, 41, 20},
    };
    for (const max_case &c : k_cases) {
        SCOPED_TRACE(c.tx_mask);
        phy = tpc_rig::lay(static_cast<uint16_t>(c.mhz), c.tx_mask);
        // The 41 stands on chain 1 with 0 on chain 0, so the query has to take the highest chain,
        // even in the rows whose mask is 1. An odd sum loses its low bit first: 41 alone gives 40,
        // then 20.
        tpc_rig::target(c.rix, {0, c.best});
        /* the regulatory step does not take part */
        tpc_rig::reg_limit(0, 1), tpc_rig::reg_limit(1, 1), tpc_rig::reg_limit(2, 1), tpc_rig::reg_limit(3, 1);
        EXPECT_EQ(GetTpcMaxTxPwr(phy, c.mhz), c.want);
        // The mark lives in the state that packets share, so it has to be clear again once the
        // query returns.
        EXPECT_EQ(st()->computingMax, 0);
    }
}

// For the resource-unit kinds the first argument is the MCS, counted from the group's first index:
// 450 is MCS 6 of a group starting at 444, and 475 is MCS 15 of one starting at 460.
struct dump_case {
    uint32_t rix;
    const char *text;
    std::vector<uint32_t> args;
};

TEST_F(TpcPerPacket, TheDumpNamesTheKindOfRate)
{
    const dump_case k_cases[] = {
        {476, "TPC_DUMP DumpTpcPerPacket : RATE_DUP_CCK, rtIdx=%d\n", {476}},
        {480, "TPC_DUMP DumpTpcPerPacket : RATE_XR, rtIdx=%d\n", {480}},
        {450, "TPC_DUMP DumpTpcPerPacket : RATE_RU106 MCS%d, rtIdx=%d\n", {6, 450}},
        {412, "TPC_DUMP DumpTpcPerPacket : RATE_RU26 MCS%d, rtIdx=%d\n", {0, 412}},
        {475, "TPC_DUMP DumpTpcPerPacket : RATE_RU_OTHER MCS%d, rtIdx=%d\n", {15, 475}},
    };
    for (const dump_case &c : k_cases) {
        const uint32_t seq = wlan_log_mem_written();
        phyrf_bdf_DumpRateIdx(&wal_rate_table, c.rix);
        const auto l = wlan_test::logs_since(seq, "TPC_DUMP");
        ASSERT_EQ(l.size(), 1u) << c.rix;
        EXPECT_EQ(l[0].fmt, c.text);
        EXPECT_EQ(l[0].args, c.args);
    }
    // Index 480 is still named above, but 481 logs nothing, and neither does a null rate table.
    const uint32_t seq = wlan_log_mem_written();
    phyrf_bdf_DumpRateIdx(&wal_rate_table, 481);
    phyrf_bdf_DumpRateIdx(nullptr, 3);
    EXPECT_TRUE(wlan_test::logs_since(seq, "TPC_DUMP").empty());
}

TEST_F(TpcPerPacket, APacketInTheDumpRangeIsDumped)
{
    st()->flags = PHYRF_TPC_FLAG_DUMP;
    st()->dumpOn = 1;
    // The flag and dumpOn are both set, so the range decides: 476 lies within 470 to 477 and is
    // dumped, 479 is not.
    st()->dumpLo = 470, st()->dumpHi = 477;
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, 476, k_two_chains, 0, p, 2, 0);
    (void)GetRateTPCPerChain(phy, &wal_rate_table, 479, k_two_chains, 0, p, 2, 0);
    const auto l = wlan_test::logs_since(log_seq, "TPC_DUMP");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, "TPC_DUMP DumpTpcPerPacket : RATE_DUP_CCK, rtIdx=%d\n");
    EXPECT_EQ(wlan_test::logs_since(log_seq, "DumpTpcPerPacket: Get Rate target").size(), 1u);
}

TEST_F(TpcPerPacket, OutOfRangeInputsAnswerWithoutReading)
{
    int16_t p[4] = {1, 1, 1, 1};
    EXPECT_EQ(GetRateTPCPerChain(phy, &wal_rate_table, 100000, k_two_chains, 0, p, 2, 0), 0);
    EXPECT_EQ(GetRateTPCPerChain(phy, nullptr, 3, k_two_chains, 0, nullptr, 2, 0), 0);
    // Mask and count both ask for eight chains, and the fives show which entries were written.
    // Flags 0x50 skip the CTL and regulatory limits, so the planted 9 arrives unchanged.
    int16_t wide[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    tpc_rig::target(3, {9, 9, 9, 9});
    (void)GetRateTPCPerChain(phy, nullptr, 3, 0xFF, 0, wide, 8, 0x50);
    EXPECT_EQ(wide[3], 9);
    EXPECT_EQ(wide[4], 5); /* never past the chains a PHY has */
}

}  // namespace

namespace {

TEST_F(TpcPerPacket, TheWhalQueriesAnswerFromThePerPacketPower)
{
    tpc_rig::target(k_rix, {100, 90});
    tpc_rig::ctl({80, 95});
    int16_t want[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, want, 2, 0);
    int16_t pair[2] = {};
    // The query returns one power for the whole packet, with 6 added for two chains. The
    // single-chain call below gets its 90 back with nothing added, and chain 0, outside its mask,
    // is answered as 0.
    EXPECT_EQ(phyrf_bdf_PerPktTpcLog(phy, nullptr, k_rix, k_two_chains, 0, pair, 2, 0), 80 + 6);
    EXPECT_EQ(pair[0], want[0]);
    EXPECT_EQ(pair[1], want[1]);
    /* flags that skip the limits reach the computation */
    EXPECT_EQ(phyrf_bdf_PerPktTpcLog(phy, nullptr, k_rix, 2u, 0, pair, 2, 0x10), 90);
    EXPECT_EQ(pair[0], 0);

    // The counter runs on across calls, so only the difference counts: one command for each of the
    // two entries.
    const uint32_t sent = phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_INFO);
    int16_t info[2] = {-1, -1};
    EXPECT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, k_rix, info, 2), 0);
    EXPECT_EQ(phyrf_tpc_trx_sent(PHYRF_TPC_TRX_CMD_INFO) - sent, 2u);
    // This is the bare target: the CTL limit of 80 planted above does not lower it.
    EXPECT_EQ(info[0], 100);
    EXPECT_EQ(info[1], 90);
}

/* A transceiver whose target powers are the test's: it answers command
 * 0x11675 by writing them into the frame's power array (the count the
 * frame names, at most four) and hands every other frame to the object it
 * stands over. */
class target_transceiver final : public HcaHwComponent {
public:
    // Takes over the transceiver slot for the object's lifetime and remembers the previous holder.
    // The list may have at most four values, the size of pwr_.
    explicit target_transceiver(std::initializer_list<int16_t> p) : held_(hcaComponentTable[HCA_COMP_TRX])
    {
        uint32_t i = 0;
        for (const int16_t v : p)
            pwr_[i++] = v;
        hcaComponentTable[HCA_COMP_TRX] = this;
    }
    ~target_transceiver() override { hcaComponentTable[HCA_COMP_TRX] = held_; }
    // A copy would write the slot a second time when it is destroyed, hence no copying.
    target_transceiver(const target_transceiver &) = delete;
    target_transceiver &operator=(const target_transceiver &) = delete;
    uint32_t asked = 0;

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f->cmdId != 0x11675)
            return held_ != nullptr ? held_->processCmd(f) : HCA_CMD_UNKNOWN;
        asked++;
        const auto *b = reinterpret_cast<const uint8_t *>(f->args);
        uint32_t out_word = 0;
        uint16_t n = 0;
        // The output address is the 32-bit word at byte 16 and the count the half word at byte 20,
        // the same places the test below checks as words 4 and 5.
        memcpy(&out_word, b + 16, 4);
        memcpy(&n, b + 20, 2);
        int16_t *out = hcaWordPtr<int16_t>(out_word);
        for (uint32_t c = 0; c < n && c < 4; c++)
            out[c] = pwr_[c];
        // Widened through int32_t so that a negative power keeps its sign in the 32-bit answer.
        return (uint32_t)(int32_t)pwr_[0];
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }

private:
    HcaHwComponent *held_;
    int16_t pwr_[4] = {};
};

TEST_F(TpcPerPacket, TheTargetPowerIsTheTransceiversAnswer)
{
    tpc_rig::ctl({80, 95});
    tpc_rig::reg_limit(1, 85);
    /* The kept targets are not what the packet gets: the transceiver's
     * answer is. */
    tpc_rig::target(k_rix, {10, 10});
    {
        // Scoped so that the original transceiver is back before the frame checks further down.
        target_transceiver trx({70, 120});
        int16_t p[2] = {};
        EXPECT_EQ(GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, 0), 70);
        EXPECT_EQ(p[0], 70);
        EXPECT_EQ(p[1], 85) << "the transceiver's 120 lowered by CTL 95 and regulatory 85";
        EXPECT_EQ(trx.asked, 1u);
        // The kept target row holds the 120 as answered, before CTL and regulatory lower it.
        EXPECT_EQ(st()->step[0][1], 120);
    }
    /* The command's fields, to the board-data sub-component that answers
     * from the kept targets. */
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    // The -7 is no planted power, so an entry left unwritten would show.
    int16_t p[2] = {-7, -7};
    const uint32_t flags = k_two_chains | 2u << 21;
    EXPECT_EQ(GetRateTPCPerChain(phy, &wal_rate_table, k_rix, flags, 3, p, 2, 0x50), 10);
    const hca_rig::words f = hca_rig::frames(HCA_COMP_TRX, 0x11675);
    ASSERT_EQ(f.size(), 1u);
    ASSERT_GE(f[0].size(), 6u) << "24 argument bytes";
    EXPECT_EQ(f[0][0], hcaPtrWord(phy));
    EXPECT_EQ(f[0][1], k_rix);
    EXPECT_EQ(f[0][2], flags);
    EXPECT_EQ(f[0][3] & 0xFFu, 3u) << "transmit mode";
    EXPECT_EQ(f[0][4], hcaPtrWord(p));
    EXPECT_EQ(f[0][5] & 0xFFFFu, 2u) << "count";
    EXPECT_EQ(p[1], 10);
    /* Without a transceiver every chain has no power. */
    hca_rig::slot_swap none(HCA_COMP_TRX, nullptr);
    int16_t q[2] = {-7, -7};
    EXPECT_EQ(GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, q, 2, 0x50), 0);
    // An explicit 0 replaces the -7: with no transceiver the outputs are written, not left as they
    // were.
    EXPECT_EQ(q[1], 0);
}

TEST_F(TpcPerPacket, TheTpcInformationIsOneTransceiverCommandPerEntry)
{
    tpc_rig::target(k_rix, {100, 90});
    // frames is the number of commands expected for n entries asked, and flag the top byte of each
    // command's last word.
    struct info_case {
        const char *name;
        uint8_t phy_mode;
        uint32_t n;
        uint32_t frames, flag;
        int16_t want0, want1;
    };
    /* 27 is the one phy mode without a channel width: the TPC layer has
     * no powers for it, and the transceiver leaves the entries as given. */
    static const info_case k_cases[] = {
        {"both chains", 0, 2, 2, 0, 100, 90},
        {"one entry", 0, 1, 1, 0, 100, -1},
        {"never past two chains", 0, 5, 2, 0, 100, 90},
        {"an EHT 320 MHz mode", 29, 2, 2, 0, 100, 90},
        {"a phy mode without TPC powers", 27, 2, 2, 1, -1, -1},
    };
    for (const info_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        // The mode is set in the channel state that other code shares, which is why it goes back
        // to 0 after the loop.
        phyrf_cs_state_get()->cur_chan.phy_mode = c.phy_mode;
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        // Five entries give the row asking for five room enough; the third must stay -1 because
        // only two chains are answered.
        int16_t info[5] = {-1, -1, -1, -1, -1};
        ASSERT_EQ(phyrf_bdf_GetTpcInfo(phy, &wal_rate_table, k_rix, info, c.n), 0);
        EXPECT_EQ(info[0], c.want0);
        EXPECT_EQ(info[1], c.want1);
        EXPECT_EQ(info[2], -1);
        const hca_rig::words f = hca_rig::frames(HCA_COMP_TRX, 0x11617);
        ASSERT_EQ(f.size(), c.frames);
        for (uint32_t i = 0; i < f.size(); i++) {
            ASSERT_EQ(f[i].size(), 4u) << "16 argument bytes";
            EXPECT_EQ(f[i][0], hcaPtrWord(&info[i]));
            EXPECT_EQ(f[i][1], hcaPtrWord(phy));
            EXPECT_EQ(f[i][2], hcaPtrWord(&wal_rate_table));
            // Index in the low 16 bits, entry from bit 16, flag from bit 24: entry 1 of the mode
            // 27 row gives 0x01010028.
            EXPECT_EQ(f[i][3], k_rix | i << 16 | c.flag << 24) << "rate index, entry index, flag";
        }
    }
    phyrf_cs_state_get()->cur_chan.phy_mode = 0;
    /* Without a transceiver object no entry is answered. */
    {
        hca_rig::slot_swap none(HCA_COMP_TRX, nullptr);
        int16_t info[2] = {-1, -1};
        // A missing transceiver still returns 0, unlike the refusals below, which return -1; the
        // untouched entries are the only sign of it.
        EXPECT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, k_rix, info, 2), 0);
        EXPECT_EQ(info[0], -1);
        EXPECT_EQ(info[1], -1);
    }
    /* Refused before any command: a rate index past the table, no pair. */
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    int16_t info[2] = {-1, -1};
    EXPECT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, PHYRF_BDF_TPC_RATES, info, 2), -1);
    EXPECT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, k_rix, nullptr, 2), -1);
    EXPECT_EQ(hcaJournalGet(HCA_COMP_TRX)->n, 0u);
    EXPECT_EQ(info[0], -1);
}

/* ---- the packet-log record ---------------------------------------------- */

class TpcPktlog : public TpcPerPacket {
protected:
    void SetUp() override
    {
        TpcPerPacket::SetUp();
        tpc_rig::pktlog_install();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, the log before the base fixture.
        tpc_rig::pktlog_uninstall();
        TpcPerPacket::TearDown();
    }
};

TEST_F(TpcPktlog, EachPacketsStepsGoIntoOneRecord)
{
    tpc_rig::target(k_rix, {100, 90});
    tpc_rig::ctl({80, 95}, 7);
    tpc_rig::reg_limit(1, 85);
    tpc_rig::nonht({3, 0});
    // This value comes back near the end of the record, as the power mode byte.
    g_phyrf_power_type6G = 2;
    const uint32_t rc_flags = k_two_chains | 2u << 21;
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, rc_flags, 3, p, 2, 0);
    ASSERT_EQ(tpc_rig::pktlog().records.size(), 1u);
    const tpc_rig::pktlog_record &r = tpc_rig::pktlog().records[0];
    EXPECT_EQ(tpc_rig::pktlog().class_asked, 2u);
    EXPECT_EQ(r.type, 29u);
    EXPECT_EQ(r.subtype, 1u);
    EXPECT_EQ(r.length, 132u);
    EXPECT_EQ(r.mac_id, 0u);
    ASSERT_EQ(r.bytes.size(), 132u);
    const uint16_t rc = wal_rate_table.rows[k_rix].rate_code;
    // Bits 5 to 7 of the rate code hold the stream count less one; the low five bits go into the
    // record on their own.
    const uint8_t streams = (uint8_t)(1 + (rc >> 5 & 7));
    std::vector<uint8_t> want(132, 0);
    // Little-endian half words for bytes 0 to 23, two per step, followed by the final powers from
    // byte 20.
    const uint8_t head[] = {0,   7, 0,  0,               /* GLUT index */
                            100, 0, 90, 0, 80, 0, 90, 0, /* target, CTL */
                            80,  0, 85, 0, 0,  0, 0,  0, /* regulatory */
                            77,  0, 85, 0};              /* final */
    std::memcpy(want.data(), head, sizeof(head));
    // The flags 3 | 2 << 21 are 0x00400003, stored low byte first.
    const uint8_t tail[] = {3,
                            0,
                            0x40,
                            0, /* rcFlags */
                            (uint8_t)k_rix,
                            (uint8_t)rc,
                            0,
                            0,
                            2,
                            streams,
                            (uint8_t)(rc & 0x1F),
                            0,
                            (uint8_t)k_rix,
                            0,
                            0x3c,
                            0x14, /* rtIdx, 5180 MHz */
                            0x3c,
                            0x14,
                            0,
                            0, /* segment 1 centre, phy mode 0 */
                            0,
                            0,
                            0,
                            3, /* transmit mode */
                            0,
                            2,
                            0,
                            0}; /* 6 GHz power mode */
    // Bytes 24 to 87 and everything after byte 115 stay zero in the expected record, so a stray
    // value there fails the comparison too.
    std::memcpy(want.data() + 88, tail, sizeof(tail));
    EXPECT_EQ(r.bytes, want);
}

TEST_F(TpcPktlog, NoRecordWhileTheClassIsOffOrThereIsNoRoom)
{
    struct row {
        const char *what;
        bool on, room;
        size_t records;
    };
    const row rows[] = {{"class off", false, true, 0}, {"no room", true, false, 0}, {"both", true, true, 1}};
    for (const row &c : rows) {
        tpc_rig::pktlog_install();
        tpc_rig::pktlog().on = c.on;
        tpc_rig::pktlog().room = c.room;
        tpc_rig::target(k_rix, {20, 22});
        int16_t p[2] = {};
        (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, 0);
        EXPECT_EQ(tpc_rig::pktlog().records.size(), c.records) << c.what;
        // Checked in every row, so a record that could not be written must not change the packet's
        // power.
        EXPECT_EQ(p[0], 20) << c.what << ": the power does not depend on the log";
    }
}

}  // namespace

namespace {

/* The packet-log record with the PHY's register window: the TPC registers
 * the baseband's debug command copies in. */
class TpcPktlogRegs : public phydev_rig::fixture {
protected:
    // Points both the global input and the PHY context at PHY 0's register window, after saving
    // what they held, since neither belongs to the fixture.
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phy = tpc_rig::lay(5180);
        tpc_rig::pktlog_install();
        saved_in_ = *phyDevGetGlobalInput();
        phyInput *g = phyDevGetGlobalInput();
        g->phyId = 0;
        phyWr32(g->phyBase, PHY0_BASE);
        saved_regs_ = phy->regs;
        phy->regs = PHY0_BASE;
    }
    void TearDown() override
    {
        phy->regs = saved_regs_;
        *phyDevGetGlobalInput() = saved_in_;
        tpc_rig::pktlog_uninstall();
        phyrf_bdf_reset();
        phydev_rig::fixture::TearDown();
    }
    phyrf_phy_ctx *phy = nullptr;
    phyInput saved_in_{};
    uint32_t saved_regs_ = 0;
};

// Reads a little-endian word and needs at + 3 within the vector, so callers check the size first.
// The casts keep a top byte of 0x80 or more from shifting into a sign bit.
uint32_t rd32_at(const std::vector<uint8_t> &b, uint32_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST_F(TpcPktlogRegs, TheRecordCarriesTheTpcRegistersBesideTheSteps)
{
    tpc_rig::target(k_rix, {100, 90});
    tpc_rig::ctl({80, 95}, 7);
    // Each register gets a different value, so a field copied to the wrong place in the record
    // would show.
    hw_model::poke(PHY0_BASE + 0x290220u, 0x5A5A0003u); /* TPC_GEN_CTRL_L */
    hw_model::poke(PHY0_BASE + 0x290224u, 0x00300040u);
    hw_model::poke(PHY0_BASE + 0x290238u, 0x11u);
    /* Chain 0's CLPC word: its 10-bit error in bits 19 to 28. */
    hw_model::poke(PHY0_BASE + 0x2A7C58u, 0x3FDu << 19);
    int16_t p[2] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, k_rix, k_two_chains, 0, p, 2, 0);
    ASSERT_EQ(tpc_rig::pktlog().records.size(), 1u);
    const std::vector<uint8_t> &b = tpc_rig::pktlog().records[0].bytes;
    ASSERT_EQ(b.size(), 132u);
    EXPECT_EQ(rd32_at(b, 48), 0x5A5A0003u);
    EXPECT_EQ(rd32_at(b, 56), 0x00300040u);
    EXPECT_EQ(rd32_at(b, 80), 0x11u);
    // The 10-bit field is stored as read: extending its sign would have given 0xFFFD.
    EXPECT_EQ(b[34] | b[35] << 8, 0x3FD) << "chain 0's CLPC error";
    /* The steps stay where they are. */
    EXPECT_EQ(b[4], 100);
    EXPECT_EQ(b[8], 80);
    // No non-HT offset is planted here, so the final powers equal the 80 and 90 left by CTL.
    EXPECT_EQ(b[20], 80);
    EXPECT_EQ(b[22], 90);
    EXPECT_EQ(b[1], 7);
}

}  // namespace
