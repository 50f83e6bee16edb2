/*
 * The DCS event WAL's interference reports become: golden bytes of the
 * AWGN and OBSS forms, checked against the event's TLV definition.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hostif/wmi/wmi_tlv.h"
#include "wlan/scan/wlan_dcs.h"

namespace {

// Interference events are checked from two directions: built straight into a buffer, then provoked
// on a modelled device through the DCS timer, WAL reports and the unit-test command. The fixture
// links device, WAL pdev, PHY and WHAL records, and the tests steer them through channel,
// interferer level, MAC counters, received frames and station time. No timer expires by itself; a
// test calls the handler once per round. Captured events pile up until complete_all(), while DCS
// state lives on until wlan_dcs_calls_reset(), so each table loop picks what to clear. Payloads
// are compared with golden words, the TLV definition and the host's decoder.
std::vector<uint8_t> le(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    // The low byte goes first whatever the build machine's byte order: 0x3D000C becomes 0C 00 3D
    // 00.
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

// The low half of a header word is the length of what follows it. 0x3D000C covers the 12 bytes of
// type, pdev and a zero word; 0x120018 covers 24 bytes, the 0x3C50014 header and its 20 bytes.
// OBSS has one more empty 0x120000 array in front, so it takes 14 words against 13 for AWGN.
TEST(WlanDcsEvent, AwgnAndObssGoldenBytes)
{
    // Sized for OBSS, the longer form, so one buffer serves both builds.
    uint8_t buf[WLAN_DCS_OBSS_BYTES];
    ASSERT_EQ(WLAN_DCS_AWGN_BYTES, wlan_dcs_intf_event_build(buf, 4, 1, 2, 5180, 5210, 0, 0x2));
    EXPECT_EQ(le({0x3D000C, 4, 1, 0, 0x120000, 0x120000, 0x120018, 0x3C50014, 2, 5180, 5210, 0, 0x2}),
              std::vector<uint8_t>(buf, buf + WLAN_DCS_AWGN_BYTES));
    // The golden words pin the values; this check separately pins the structure, and returns 0
    // when the event fits its definition.
    EXPECT_EQ(0, wmi_tlv_check_event(buf, WLAN_DCS_AWGN_BYTES, WMI_DCS_INTERFERENCE_EVENTID));

    ASSERT_EQ(WLAN_DCS_OBSS_BYTES, wlan_dcs_intf_event_build(buf, 16, 2, 3, 5500, 5530, 5570, 0xF0));
    EXPECT_EQ(le({0x3D000C, 16, 2, 0, 0x120000, 0x120000, 0x120000, 0x120018, 0x4CF0014, 3, 5500, 5530, 5570, 0xF0}),
              std::vector<uint8_t>(buf, buf + WLAN_DCS_OBSS_BYTES));
    EXPECT_EQ(0, wmi_tlv_check_event(buf, WLAN_DCS_OBSS_BYTES, WMI_DCS_INTERFERENCE_EVENTID));

    // Type 1 yields length 0 from this builder. The CW event comes from the timer's path and has
    // its own golden bytes below.
    EXPECT_EQ(0u, wlan_dcs_intf_event_build(buf, 1, 1, 0, 0, 0, 0, 0)) << "CW is not built here";
}

}  // namespace

/* ---- the DCS timer over a device ------------------------------------------------------ */

#include "chips/int/phy.h"
#include "host/wmi_host_dcs.h"
#include "hw/hw_air.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_phy_bb.h"
#include "hw/hw_pktgen.h"
#include "hw/hwio.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_phy_dev_hw.h"
#include "whal/whal_dev.h"
#include "wlan/scan/wlan_dcs_testing.h"

namespace {

// SetUp puts this frequency in the model's channel register and in the WAL channel, and the frames
// and the interferer use it too. They have to agree for the MAC to hear them.
constexpr uint32_t kHome = 5180;

/* MAC 0 on 5180 MHz with a station up, its PHY reading the model's
 * baseband and its WHAL the model's MAC counters. */
class DcsTimer : public wlan_test::WlanDevTest<2> {
protected:
    // The device points at wp_, and wp_ at phy_ and whal_. They are fixture members, so they live
    // until after TearDown has unhooked them.
    wal_pdev wp_{};
    phyrf_phy_ctx phy_{};
    whal_dev whal_{};
    // Log position at the end of SetUp, so that log counts leave out what making the device wrote.
    uint32_t mark_ = 0;
    wal_vdev_sta_time sta_time_{};
    // Lies above 32 bits on purpose: the event carries just the low word, here 0x1000, while steps
    // are worked out on the full value.
    static constexpr uint64_t kStaTsf = 0x500001000ull;
    /* Frames of an outside station on the home channel, good and with a
     * failed FCS. */
    static void air_frames(uint32_t good, uint32_t bad)
    {
        // Good frames go first: with good 4 and bad 1, i = 0 to 3 pass and i = 4 fails its FCS.
        // The frames are otherwise identical.
        for (uint32_t i = 0; i < good + bad; i++) {
            hw_air::rx_frame f;
            f.mhz = kHome;
            f.bytes = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0x0A, 0xF5, 0, 0,   9, 2, 0x0A,
                       0xF5, 0, 0, 9, 0,    0,    0,    0,    0,    0,    0, 0,    0,    0, 100, 0, 0, 0};
            f.has_phy = true;
            f.phy.bad_fcs = i >= good;
            (void)hw_air::send(f);
        }
    }
    void prepare() override
    {
        // The base SetUp resets the hardware model before it calls prepare(), so the models
        // installed here are not wiped by that reset.
        wlan_dcs_calls_reset();
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_phy_bb::install());
        hw_pktgen::install();
    }
    void restore() override
    {
        wlan_dcs_calls_reset();
        hw_pktgen::uninstall();
        hw_phy_bb::uninstall();
        hw_air::reset();
    }
    void SetUp() override
    {
        // Must run first: it resets the model's registers and makes dev_ and pdev_, which the
        // lines below write to.
        WlanDevTest::SetUp();
        hwio_write(hw_air::BASE + hw_air::REG_CHAN, kHome);
        phy_.regs = PHY_BASE(0);
        whal_.regs = hw_mac_cca::MAC_WINDOW;
        wp_.mac_id = 0;
        wp_.cur_chan.mhz = kHome;
        wp_.phy = &phy_;
        wp_.whal = &whal_;
        pdev_->wal_dev = &wp_;
        wlan_vdev *v = up_station(0, &wp_);
        // up_station() sets vdev_state but leaves is_up alone, so it is set here.
        v->is_up = 1;
        /* The station's TSF: its BSS's time stamp when the MAC's TSF read 0. */
        sta_time_.sta_bss_tstamp = kStaTsf;
        wal_vdevs_[0].sta_time = &sta_time_;
        mark_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        // Unhooks the fixture's WAL pdev before the base class takes the device down.
        pdev_->wal_dev = nullptr;
        WlanDevTest::TearDown();
    }
    std::vector<wmi_capture::bytes> dcs_events()
    {
        // Returns copies of the payloads in the order sent, counted from the last complete_all().
        std::vector<wmi_capture::bytes> out;
        for (const auto &e : events(WMI_DCS_INTERFERENCE_EVENTID))
            out.push_back(e.payload());
        return out;
    }
};

// A reading from -71 to 0 counts as high, and the third in a row sends the event and starts the
// count again. In -60, -60, -72, -60, -60, -60 the -72 clears a count of two, so the event comes
// in round 6 and not in round 4.
TEST_F(DcsTimer, ParameterArmsTheSecondTimerAndTheThirdHighCwReadingInARowSendsOneEvent)
{
    wlan_dcs_enable_set(dev_, WLAN_DCS_EN_CW, 1);
    const wlan_dcs_ctx *c = wlan_dcs_ctx_get(0);
    EXPECT_EQ(c->armed_us, 1000000u);
    struct cw_case {
        const char *name;
        std::vector<int32_t> levels;      /* one per round; -200: no interferer */
        std::vector<uint32_t> sent_after; /* rounds (1-based) after which an event went out */
    };
    const cw_case cases[] = {
        {"two rounds send nothing, the third sends", {-60, -60, -60}, {3}},
        {"-72 resets the count", {-60, -60, -72, -60, -60, -60}, {6}},
        {"-71 and 0 are high, +1 is not", {-71, 0, 1, -71, 0, -71}, {6}},
        {"the count starts again after an event", {-60, -60, -60, -60, -60, -60}, {3, 6}},
        {"no interferer: the noise floor", {-200, -200, -200, -200}, {}},
    };
    for (const cw_case &k : cases) {
        SCOPED_TRACE(k.name);
        complete_all();
        // Drops the count of high readings left by the case before. The enable has to follow the
        // reset, not precede it.
        wlan_dcs_calls_reset();
        wlan_dcs_enable_set(dev_, WLAN_DCS_EN_CW, 1);
        std::vector<uint32_t> sent_after;
        for (size_t r = 0; r < k.levels.size(); r++) {
            // A level of -200 in the table is passed on as NOT_UP_DBM, which leaves the reading at
            // the noise floor.
            hw_phy_bb::cw(kHome, k.levels[r] == -200 ? hw_phy_bb::NOT_UP_DBM : k.levels[r]);
            // Events accumulate over the rounds of a case, so a round is judged by whether the
            // number grew.
            const size_t before = dcs_events().size();
            wlan_dcs_timer_hdlr(0);
            if (dcs_events().size() != before)
                sent_after.push_back((uint32_t)r + 1);
        }
        EXPECT_EQ(sent_after, k.sent_after);
    }
    /* The event: golden bytes, its definition, the host's reading. */
    complete_all();
    wlan_dcs_calls_reset();
    wlan_dcs_enable_set(dev_, WLAN_DCS_EN_CW, 1);
    hw_phy_bb::cw(kHome, -60);
    const uint32_t m = wlan_log_mem_written();
    for (int r = 0; r < 3; r++)
        wlan_dcs_timer_hdlr(0);
    const auto ev = dcs_events();
    ASSERT_FALSE(ev.empty());
    // The first array holds 8 bytes, the 0x3E0004 header and the frequency. The two arrays after
    // it stay empty but must still be there, since the reader finds arrays by position.
    EXPECT_EQ(ev.back(), le({0x3D000C, 1, 1, 0, 0x120008, 0x3E0004, kHome, 0x120000, 0x120000}));
    EXPECT_EQ(0, wmi_tlv_check_event(ev.back().data(), (uint32_t)ev.back().size(), WMI_DCS_INTERFERENCE_EVENTID));
    host::wmi_dcs d;
    ASSERT_TRUE(host::wmi_dcs_decode(ev.back().data(), ev.back().size(), d));
    EXPECT_EQ(d.type, 1u);
    EXPECT_TRUE(d.have_cw);
    EXPECT_EQ(d.cw_mhz, kHome);
    const auto logs = wlan_test::logs_since(m, "WLAN_DCS_DBGID_WMI_CWINT");
    ASSERT_FALSE(logs.empty());
    // The cases above sent five events; a count of 1 here shows that the reset cleared it.
    EXPECT_EQ(logs.back().args.at(0), 1u) << "counted since the reset";
}

TEST_F(DcsTimer, APhyThatIsNotUpReadsNothingHigh)
{
    wlan_dcs_enable_set(dev_, WLAN_DCS_EN_CW, 1);
    hw_phy_bb::cw(kHome, -60);
    // The interferer stays at -60, so the missing PHY alone must keep the readings low. Four
    // rounds are one more than an event needs.
    wp_.phy = nullptr;
    for (int r = 0; r < 4; r++)
        wlan_dcs_timer_hdlr(0);
    EXPECT_TRUE(dcs_events().empty());
    // -110 lies below the lowest high level, -71, so it can never add to the count.
    EXPECT_EQ(phyrf_reset_BbResetCmd555_k1(nullptr, 0), -110);
    wp_.phy = &phy_;
    // The PHY is back in place, so only the zero channel can lead to -110 now.
    hwio_write(hw_air::BASE + hw_air::REG_CHAN, 0);
    EXPECT_EQ(phyrf_reset_BbResetCmd555_k1(&phy_, 0), -110) << "a MAC without a channel";
}

TEST_F(DcsTimer, PeriodSendsTheWlanEventWithTheCounterDifferences)
{
    // Pdev id 1 from the host is MAC 0 here. The period is in milliseconds, so 200 arms 200000 us.
    wlan_dcs_wmi_cmd(dev_, 1, 1, 200);
    const wlan_dcs_ctx *c = wlan_dcs_ctx_get(0);
    EXPECT_EQ(c->armed_us, 200000u);
    EXPECT_EQ(c->periodic, WLAN_DCS_PERIODIC_BITS);
    // This round sends an event too and takes the starting counter values; the differences under
    // test are in the second event, ev[1].
    wlan_dcs_timer_hdlr(0);
    /* Counter positions of the MAC: 0 tx, 1 rx, 2 busy, 3 own rx, 8 cycles. */
    hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 8, 1000);
    hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 2, 600);
    hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 0, 100);
    hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 1, 300);
    hw_mac_cca::add_cca(hw_mac_cca::MAC_WINDOW, 3, 50);
    wlan_dcs_timer_hdlr(0);
    const auto ev = dcs_events();
    ASSERT_EQ(ev.size(), 2u);
    // The 28 bytes up to the statistics header, 60 bytes of statistics (0x3C) and one empty 4-byte
    // array give 92.
    ASSERT_EQ(ev[1].size(), 92u);
    EXPECT_EQ(0, wmi_tlv_check_event(ev[1].data(), 92, WMI_DCS_INTERFERENCE_EVENTID));
    host::wmi_dcs d;
    ASSERT_TRUE(host::wmi_dcs_decode(ev[1].data(), ev[1].size(), d));
    EXPECT_EQ(d.type, 2u);
    EXPECT_EQ(d.pdev_id, 1u);
    ASSERT_TRUE(d.have_wlan);
    // The event's order is cycles, busy, tx, rx, own rx, which differs from the counter positions
    // 8, 2, 0, 1, 3.
    EXPECT_EQ(std::vector<uint32_t>(d.wlan, d.wlan + 5), (std::vector<uint32_t>{1000, 600, 100, 300, 50}));
    EXPECT_EQ(d.wlan[6], kHome);
    /* The header and the reserved word before the statistics. */
    EXPECT_EQ(std::vector<uint8_t>(ev[1].begin(), ev[1].begin() + 28),
              le({0x3D000C, 2, 1, 0, 0x120000, 0x120040, 0x3F003C}));
    // The TSF step reads +0 because the station's time was not moved between the two rounds.
    EXPECT_EQ(host::wmi_dcs_event_detail({WMI_DCS_INTERFERENCE_EVENTID, ev[1]}),
              "interference: WLAN on pdev 1, 5180 MHz: cycle 1000 busy 600 tx 100 rx 300 rx-for-us 50, tsf 0x1000 (+0 "
              "us), mpdu 0 fcs-err 0");
}

TEST_F(DcsTimer, TheWlanWordsCarryTheStationsTsfAndTheReceiveCountsSinceTheLastRound)
{
    wlan_dcs_wmi_cmd(dev_, 1, 1, 200);
    struct round {
        const char *name;
        uint64_t tsf_step; /* the station's TSF moves on by this */
        uint32_t good, bad;
    };
    const round rounds[] = {
        {"the first round: the counts since start", 0, 4, 1},
        {"200 ms on", 200000, 2, 3},
        {"nothing heard: the counts were cleared", 200000, 0, 0},
        {"a step over 32 bits is held at 2^32 - 1", 0x100000000ull, 1, 0},
    };
    uint64_t tsf = kStaTsf;
    for (const round &r : rounds) {
        SCOPED_TRACE(r.name);
        complete_all();
        tsf += r.tsf_step;
        // The TSF and the frames must be in place before the handler runs, since it reads both and
        // clears the receive counts.
        sta_time_.sta_bss_tstamp = tsf;
        air_frames(r.good, r.bad);
        wlan_dcs_timer_hdlr(0);
        const auto ev = dcs_events();
        ASSERT_EQ(ev.size(), 1u);
        host::wmi_dcs d;
        ASSERT_TRUE(host::wmi_dcs_decode(ev[0].data(), ev[0].size(), d));
        ASSERT_TRUE(d.have_wlan);
        EXPECT_EQ(d.wlan[9], (uint32_t)tsf);
        // The last step of 2^32 leaves the low word at 0x62A80, as in the round before, so only
        // the held value 0xFFFFFFFF shows that time moved on.
        EXPECT_EQ(d.wlan[10], r.tsf_step > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)r.tsf_step) << "0 in the first round";
        EXPECT_EQ(d.wlan[11], r.good);
        EXPECT_EQ(d.wlan[12], r.bad);
    }
    /* Without an up station the MAC's own TSF (0 in the model's window). */
    complete_all();
    vdev(0)->is_up = 0;
    // Vdev 1 is up on MAC 0, but up_station() never set it up, so no station time is bound to it
    // here.
    vdev(1)->is_up = 1;
    vdev(1)->mac_id = 0;
    wlan_dcs_timer_hdlr(0);
    const auto ev = dcs_events();
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_dcs d;
    ASSERT_TRUE(host::wmi_dcs_decode(ev[0].data(), ev[0].size(), d));
    EXPECT_EQ(d.wlan[9], 0u);
}

// Periods are held in microseconds in 32 bits: 4294967 ms gives 4294967000, just under 2^32, while
// 5000000 ms would give 5000000000.
TEST_F(DcsTimer, PeriodsAndEnablesFromTheHostAreBounded)
{
    struct step {
        const char *name;
        int kind; /* 0 enable parameter, 1 period command */
        uint32_t a, b;
        int32_t want_ret; /* period command */
        uint64_t want_armed;
        uint32_t want_period;
    };
    // The steps form one sequence without a reset between them, so each starts from the state the
    // one before left. Reordering them changes the expected values.
    const step steps[] = {
        {"a period no timer holds is refused", 1, 1, 5000000u, -1, 0, 0},
        {"a period of 0 to enable is refused", 1, 1, 0, -1, 0, 0},
        {"the longest period a timer holds", 1, 1, 4294967u, 0, 4294967000ull, 4294967u},
        {"while it runs only a disable passes", 1, 1, 100, -1, 4294967000ull, 4294967u},
        {"DCS on keeps the period's timer", 0, WLAN_DCS_EN_CW, 1, 0, 4294967000ull, 4294967u},
        {"a disable with DCS on goes back to the second timer", 1, 0, 0, 0, 1000000u, 0},
        {"the same value again changes nothing", 0, WLAN_DCS_EN_CW, 1, 0, 1000000u, 0},
        {"DCS off without a period disarms", 0, 0, 1, 0, 0, 0},
        {"a period alone", 1, 1, 50, 0, 50000u, 50},
        {"its disable with DCS off disarms", 1, 0, 0, 0, 0, 0},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.kind == 0)
            wlan_dcs_enable_set(dev_, s.a, s.b);
        else
            EXPECT_EQ(wlan_dcs_wlan_intf_period_set(dev_, s.a, s.b, 0), s.want_ret);
        // An armed_us of 0 means that no timer is armed.
        EXPECT_EQ(wlan_dcs_ctx_get(0)->armed_us, s.want_armed);
        EXPECT_EQ(wlan_dcs_ctx_get(0)->period_ms, s.want_period);
    }
    EXPECT_EQ(wlan_dcs_wlan_intf_period_set(dev_, 1, 10, 2), -1) << "a MAC out of range";
    // Four calls in this test return -1, yet only two of them write this log.
    EXPECT_EQ(wlan_test::logs_since(mark_, "WLAN_DCS_DBGID_PERIOD_REFUSED").size(), 2u);
}

TEST_F(DcsTimer, UnitTestSendsObssAndAwgnEventsAndSetsTheSkipFlag)
{
    wp_.cur_chan.band_center_freq1 = kHome;
    struct ut_case {
        std::vector<uint32_t> args;
        uint32_t want_type; /* 0: no event */
        uint32_t want_bitmap;
    };
    // The first argument picks the action: 3 sends OBSS, 1 sends AWGN, 2 sets the skip flag. An
    // unknown 9 and a 3 without its bitmap send nothing.
    const ut_case cases[] = {
        {{3, 0x5}, 16, 0x5},
        {{1, 0x3}, 4, 0x3},
        {{2, 1}, 0, 0},
        {{9, 1}, 0, 0},
        {{3}, 0, 0},
    };
    for (const ut_case &k : cases) {
        SCOPED_TRACE(k.args[0]);
        complete_all();
        std::vector<uint32_t> a = k.args;
        wlan_dcs_unit_test((uint32_t)a.size(), a.data(), 0);
        const auto ev = dcs_events();
        if (k.want_type == 0) {
            EXPECT_TRUE(ev.empty());
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        host::wmi_dcs d;
        ASSERT_TRUE(host::wmi_dcs_decode(ev[0].data(), ev[0].size(), d));
        EXPECT_EQ(d.type, k.want_type);
        EXPECT_EQ(d.chan.bitmap, k.want_bitmap);
        EXPECT_EQ(d.chan.mhz, kHome);
    }
    EXPECT_EQ(g_wlan_dcs_awgn_skip, 1u);
    EXPECT_EQ(wlan_test::logs_since(mark_, "AWGN_INT_DBG unit_test wrong param").size(), 2u);
    /* With the skip flag a WAL AWGN report gives only the skip log. */
    complete_all();
    // A fresh mark, because the unit test's own AWGN event may have logged already.
    const uint32_t m = wlan_log_mem_written();
    wal_pdev_intf_event r{};
    r.intr_type = WLAN_DCS_TYPE_AWGN;
    r.seg = 0x1;
    wlan_dcs_intf_evt_hdlr(0, &r);
    EXPECT_TRUE(dcs_events().empty());
    EXPECT_EQ(wlan_test::logs_since(m, "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM Skip DCS Event").size(), 1u);
    EXPECT_TRUE(wlan_test::logs_since(m, "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM sent").empty());
}

TEST_F(DcsTimer, WalInterferenceEventsAreTakenByTheirMacAndTypeBits)
{
    wp_.cur_chan.band_center_freq1 = kHome;
    /* The unit test's skip flag cleared, through the vdev of MAC 0. */
    std::vector<uint32_t> clear = {2, 0};
    // With the flag still set, the AWGN rows below would send nothing.
    wlan_dcs_unit_test((uint32_t)clear.size(), clear.data(), 0);
    struct row {
        const char *what;
        uint32_t mac, type;
        std::vector<uint32_t> want_types; /* the events sent, in order */
        size_t want_logs;                 /* "AWGN_INT_DBG pdev_id" lines */
    };
    // With both bits set OBSS goes out before AWGN, hence {16, 4}. The two MAC rows must be turned
    // away before the index is used.
    const row rows[] = {
        {"OBSS", 0, WLAN_DCS_TYPE_OBSS, {16}, 1},
        {"AWGN", 0, WLAN_DCS_TYPE_AWGN, {4}, 1},
        {"both bits", 0, WLAN_DCS_TYPE_OBSS | WLAN_DCS_TYPE_AWGN, {16, 4}, 1},
        {"a type of neither bit: logged only", 0, 0x1, {}, 1},
        {"no type", 0, 0, {}, 1},
        {"a MAC without its DCS context", 2, WLAN_DCS_TYPE_AWGN, {}, 0},
        {"a MAC index far out", 0xFFFFFFFFu, WLAN_DCS_TYPE_OBSS, {}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        complete_all();
        const uint32_t m = wlan_log_mem_written();
        wal_pdev_intf_event e{};
        e.intr_type = r.type;
        e.seg = 0x2;
        // Differs from seg, so an event that took the other kind's segments would show.
        e.oss_cca_seg = 0x4;
        wlan_dcs_intf_evt_hdlr(r.mac, &e);
        std::vector<uint32_t> types;
        for (const auto &ev : dcs_events()) {
            host::wmi_dcs d;
            ASSERT_TRUE(host::wmi_dcs_decode(ev.data(), ev.size(), d));
            types.push_back(d.type);
            EXPECT_EQ(d.chan.bitmap, d.type == 16 ? 0x4u : 0x2u) << "each kind its own segments";
        }
        EXPECT_EQ(types, r.want_types);
        // One line is logged per accepted report, whether it sends two events or none.
        EXPECT_EQ(wlan_test::logs_since(m, "AWGN_INT_DBG pdev_id = ").size(), r.want_logs);
    }
    // A null report must be ignored, even for a MAC that has its context.
    wlan_dcs_intf_evt_hdlr(0, nullptr);
    EXPECT_TRUE(dcs_events().empty());
}

}  // namespace
