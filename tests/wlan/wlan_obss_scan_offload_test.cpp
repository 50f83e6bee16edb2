// The overlapping-BSS scan's rules in process: the host's channel lists
// (2.4 GHz only, bounded by the arrays sent and by 14), the scan request
// it builds, what beacons and probe responses heard during the scan add to
// the report, the disable of one of two vdevs, and the Coexistence
// Management frame's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_obss.h"
#include "tests/support/he_beacon.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/wlan_vdev.h"

namespace {

using he_beacon::beacon;
using wlan_test::WlanDevTest;

// kAp is the BSSID that SetUp gives both station vdevs; kOther differs in the last byte and sends
// the frames the tests feed in, so they come from another BSS.
const uint8_t kAp[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01};
const uint8_t kOther[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x09};
// Twenty-six zero bytes make a full-length HT Capabilities body. Bit 14 of its first two bytes,
// the 40 MHz intolerant bit, is clear, so it marks a BSS as HT and no more.
const he_beacon::bytes kHtCap(26, 0);

class ObssScan : public WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt_;
    // The vdevs keep pointers into this array, so it has to live as long as the fixture.
    wlan_bss_info bss_[4]{};

    void prepare() override { wlan_obss_scan_offload_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only; without this check
        // the set-up would go on with a device that was not built.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        wlan_obss_scan_offload_init(dev_);
        // Only vdevs 0 and 1 are created, which is why later tests can use 9 and 77 as vdevs that
        // do not exist.
        for (uint32_t id = 0; id < 2; id++) {
            wlan_vdev *v = created(id, WLAN_IC_OPMODE_STA);
            bss_[id].chan_mhz = 2437;
            memcpy(bss_[id].bssid, kAp, 6);
            v->bss_info = &bss_[id];
        }
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the scan state goes first, while the thread and
        // the device are still there.
        wlan_obss_scan_offload_reset();
        rt_.leave();
        WlanDevTest::TearDown();
    }
    // True means that the parser accepted the command and the handler ran, not that a scan was
    // enabled: an enable for the missing vdev 9 also returns true. Tests have to look at the state
    // for the outcome.
    static bool enable(const host::wmi_obss_enable &e)
    {
        return test_support::wmi_parse_and_run(0x2A001, host::wmi_obss_enable_tlvs(e), wlan_obss_scan_enable_cmd);
    }
    static bool disable(uint32_t vdev_id)
    {
        return test_support::wmi_parse_and_run(
            0x2A002, host::wmi_obss_disable_tlvs(vdev_id), wlan_obss_scan_disable_cmd);
    }
    // Sets the vdev and its channel numbers and leaves the other fields at the host structure's
    // defaults, among them the 300 s interval that the timer test compares with.
    static host::wmi_obss_enable chans(uint32_t vdev_id, std::vector<uint8_t> c)
    {
        host::wmi_obss_enable e;
        e.vdev_id = vdev_id;
        e.chans = std::move(c);
        return e;
    }
    // The buffer borrows the vector's bytes for the duration of the call. The default of 2412 MHz
    // is channel 1.
    static void rx(const std::vector<uint8_t> &f, uint32_t mhz = 2412)
    {
        offldmgr_rxbuf b{};
        b.frame = f.data();
        b.len = (uint32_t)f.size();
        b.chan_mhz = mhz;
        (void)wlan_obss_scan_rx(nullptr, nullptr, &b);
    }
    // in_use is tested as well as the id, because a cleared slot has vdev_id 0 and would otherwise
    // pass for a record of vdev 0.
    static const wlan_obss_vdev_rec *rec(uint32_t vdev_id)
    {
        for (const wlan_obss_vdev_rec &r : wlan_obss_state_get()->pool)
            if (r.in_use && r.vdev_id == vdev_id)
                return &r;
        return nullptr;
    }
    // Gives an empty list both for a missing record and for one without channels; rec tells the
    // two apart.
    static std::vector<uint16_t> mhz_of(uint32_t vdev_id)
    {
        const wlan_obss_vdev_rec *r = rec(vdev_id);
        return r == nullptr ? std::vector<uint16_t>{} : std::vector<uint16_t>(r->chan_mhz, r->chan_mhz + r->num_chan);
    }
};

// Channels 1 to 13 become 2407 + 5 × number MHz, so 11 gives 2462, while 14 stands apart at 2484.
// In the last case sixteen channels are sent and the two past the limit go without a log.
TEST_F(ObssScan, ChannelListsKeepTheirTwoPointFourGigahertzChannels)
{
    const struct {
        const char *what;
        std::vector<uint8_t> chans;
        std::vector<uint32_t> freqs;
        // -1 leaves the count to the length of the array sent; another value is sent as it stands,
        // even if it disagrees with the array.
        int64_t count;
        std::vector<uint16_t> want;
        // For the count of 200 the three channel bytes are padded to four, the count is cut to 4,
        // and the padding's channel 0 is the one drop that is logged.
        size_t dropped_logs;
    } cases[] = {
        {"channel 15 is dropped with the log", {1, 6, 15}, {}, -1, {2412, 2437}, 1},
        {"channel 14 is 2484 MHz", {14, 0x00}, {}, 1, {2484}, 0},
        {"frequencies above 2999 MHz are dropped", {}, {2412, 5180, 3000, 2462}, -1, {2412, 2462}, 2},
        {"frequencies win over channel numbers", {1}, {2462}, 1, {2462}, 0},
        {"a count past the array takes the array (its padding is channel 0)",
         {1, 6, 11},
         {},
         200,
         {2412, 2437, 2462},
         1},
        {"a shorter count takes that many", {1, 6, 11}, {}, 2, {2412, 2437}, 0},
        {"at most 14 channels",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 6},
         {},
         -1,
         {2412, 2417, 2422, 2427, 2432, 2437, 2442, 2447, 2452, 2457, 2462, 2467, 2472, 2484},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_obss_enable e = chans(0, c.chans);
        e.freqs = c.freqs;
        e.count = c.count;
        // Taken before the command, so that drops logged by earlier cases are not counted again.
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(enable(e));
        EXPECT_EQ(mhz_of(0), c.want);
        EXPECT_EQ(wlan_test::logs_since(seq, "Channel not in 2.4 GHz sent").size(), c.dropped_logs);
        // Frees the record, so that the next case builds its channel list from nothing.
        ASSERT_TRUE(disable(0));
        EXPECT_EQ(rec(0), nullptr);
    }
}

TEST_F(ObssScan, TheScanRequestTakesTheFirstRecordsValues)
{
    host::wmi_obss_enable e = chans(1, {1, 11});
    // The three dwell times differ from one another, so a value that ends up in the wrong request
    // field is noticed.
    e.active_dwell = 30;
    e.active_dwell_2g = 40;
    e.passive_dwell = 250;
    e.active_total = 90;
    ASSERT_TRUE(enable(e));
    wlan_obss_scan_start();
    // Pointer and reference look into the live state, so the second start further down is seen
    // through s without fetching it again.
    const wlan_obss_state *s = wlan_obss_state_get();
    const wlan_scan_params &p = s->req;
    EXPECT_EQ(p.vdev_id, 1u);
    EXPECT_EQ(p.dwell_time_active, 30u);
    EXPECT_EQ(p.dwell_time_active_2g, 40u);
    EXPECT_EQ(p.dwell_time_passive, 250u);
    EXPECT_EQ(p.min_rest_time, 110u);
    EXPECT_EQ(p.max_rest_time, 220u);
    EXPECT_EQ(p.repeat_probe_time, 200u);
    EXPECT_EQ(p.max_scan_time, 50000u);
    EXPECT_EQ(p.probe_spacing_time, 45u);
    EXPECT_EQ(s->req_mode, 38u);
    EXPECT_EQ(s->req_rest, 100u);
    EXPECT_EQ(p.scan_flags & WLAN_SCAN_F_PASSIVE, 0u);
    ASSERT_EQ(p.num_chan, 2u);
    EXPECT_EQ(p.chan_list[0], 2412u);
    EXPECT_EQ(p.chan_list[1], 2462u);
    ASSERT_EQ(p.num_bssid, 1u);
    // Six bytes of 0xFF are the broadcast address: the scan asks any BSS to answer.
    EXPECT_EQ(std::vector<uint8_t>(p.bssid[0], p.bssid[0] + 6), std::vector<uint8_t>(6, 0xFF));
    /* With no record left the request is the passive one of zeros. */
    ASSERT_TRUE(disable(1));
    wlan_obss_scan_start();
    EXPECT_EQ(s->req_mode, 44u);
    EXPECT_EQ(s->req.num_chan, 0u);
    EXPECT_NE(s->req.scan_flags & WLAN_SCAN_F_PASSIVE, 0u);
}

// A DS element (3) decides the channel before the receive frequency does. An HT Capabilities
// element (45) keeps the BSS off the list, and with bit 14 set counts it as intolerant. The last
// case has 35 bytes, one less than the 24 of the MAC header plus the 12 of timestamp, interval and
// capabilities.
TEST_F(ObssScan, FramesHeardAddNonHtChannelsAndCountIntolerantBsss)
{
    const struct {
        const char *what;
        std::vector<uint8_t> frame;
        uint32_t mhz;
        uint32_t listed, non_ht, intolerant;
        wlan_obss_chan_ent first;
    } cases[] = {
        {"a non-HT beacon lists its DS channel", beacon(kOther).ie(3, {6}).f, 2437, 1, 1, 0, {6, 0}},
        {"without a DS element the MAC's channel", beacon(kOther).f, 2462, 1, 1, 0, {11, 0}},
        {"the supported operating classes' byte 2",
         beacon(kOther).ie(3, {1}).ie(59, {81, 83}).f,
         2412,
         1,
         1,
         0,
         {1, 83}},
        {"a short operating-class element gives class 0",
         beacon(kOther).ie(3, {1}).ie(59, {81}).f,
         2412,
         1,
         1,
         0,
         {1, 0}},
        {"a probe response counts as a beacon", beacon(kOther, 0, 100, 0x50).ie(3, {1}).f, 2412, 1, 1, 0, {1, 0}},
        {"an HT BSS is not listed", beacon(kOther).ie(3, {1}).ie(45, kHtCap).f, 2412, 0, 0, 0, {}},
        {"an intolerant HT BSS is counted", beacon(kOther).ie(3, {1}).ie(45, {0x00, 0x40}).f, 2412, 0, 0, 1, {}},
        {"a short HT Capabilities element is HT but not intolerant",
         beacon(kOther).ie(45, {0x00}).f,
         2412,
         0,
         0,
         0,
         {}},
        {"an element past the frame's end is not read",
         [] {
             // The appended header promises 26 bytes of HT Capabilities and the frame ends there.
             // If it were taken, the BSS would count as HT and drop off the list.
             std::vector<uint8_t> f = beacon(kOther).ie(3, {1}).f;
             f.push_back(45);
             f.push_back(26);
             return f;
         }(),
         2412,
         1,
         1,
         0,
         {1, 0}},
        {"a beacon heard on 5 GHz is ignored", beacon(kOther).ie(3, {36}).f, 5180, 0, 0, 0, {}},
        {"a beacon heard on 6 GHz is ignored", beacon(kOther).f, 5955, 0, 0, 0, {}},
        {"other frames are ignored", beacon(kOther, 0, 100, 0x40).f, 2412, 0, 0, 0, {}},
        {"a frame shorter than a beacon's fixed fields is ignored", std::vector<uint8_t>(35, 0x80), 2412, 0, 0, 0, {}},
    };
    wlan_obss_state *s = wlan_obss_state_get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reception adds to these counters, so each case starts them at zero. The old entries in
        // reported stay, which is why the first one is compared only when something was listed.
        s->num_reported = s->non_ht = s->intolerant = 0;
        rx(c.frame, c.mhz);
        EXPECT_EQ(s->num_reported, c.listed);
        EXPECT_EQ(s->non_ht, c.non_ht);
        EXPECT_EQ(s->intolerant, c.intolerant);
        if (c.listed != 0) {
            EXPECT_EQ(s->reported[0].chan, c.first.chan);
            EXPECT_EQ(s->reported[0].op_class, c.first.op_class);
        }
    }
}

TEST_F(ObssScan, TheListHoldsEachPairOnceAndAtMostFifty)
{
    wlan_obss_state *s = wlan_obss_state_get();
    rx(beacon(kOther).ie(3, {1}).f);
    rx(beacon(kOther).ie(3, {1}).f);
    rx(beacon(kOther).ie(3, {1}).ie(59, {81, 81}).f);
    EXPECT_EQ(s->num_reported, 2u) << "{1, 0} once and {1, 81}";
    // Only the list is emptied; non_ht keeps the 3 frames above, hence the 51 + 3 at the end.
    s->num_reported = 0;
    // Channels 1 to 51: the fiftieth fills entry 49 and the next finds the list full, yet it still
    // counts as a non-HT BSS.
    for (uint32_t i = 0; i < 51; i++)
        rx(beacon(kOther).ie(3, {(uint8_t)(i + 1)}).f);
    EXPECT_EQ(s->num_reported, 50u);
    EXPECT_EQ(s->reported[49].chan, 50u);
    EXPECT_EQ(s->non_ht, 51u + 3u);
}

TEST_F(ObssScan, DisablingOneOfTwoVdevsKeepsTheTimer)
{
    ASSERT_TRUE(enable(chans(0, {1, 6, 11})));
    host::wmi_obss_enable e = chans(1, {6});
    e.interval_s = 10;
    ASSERT_TRUE(enable(e));
    wlan_obss_state *s = wlan_obss_state_get();
    EXPECT_EQ(s->enabled, 2u);
    EXPECT_EQ(s->min_interval, 10u) << "the shorter of 300 and 10 s";
    // Armed by hand so that there is a listed timer to observe. The test does not advance the
    // clock, so it stays pending until a disable takes it out.
    cmnos_timer_arm(&s->timer, 10000000, 0);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(disable(0));
    const auto logs = wlan_test::logs_since(seq, "obss scan stop, refer cnt:%d, status");
    ASSERT_EQ(logs.size(), 1u);
    // The first value is the number of vdevs still enabled after the stop, here vdev 1.
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{1, 0}));
    EXPECT_NE(s->timer.next, CMNOS_TIMER_NOT_LISTED);
    ASSERT_TRUE(disable(1));
    EXPECT_EQ(s->enabled, 0u);
    EXPECT_EQ(s->timer.next, CMNOS_TIMER_NOT_LISTED);
    /* A second disable, or one of a vdev that does not exist, changes
     * nothing. */
    ASSERT_TRUE(disable(1));
    ASSERT_TRUE(disable(77));
    EXPECT_EQ(s->enabled, 0u);
}

TEST_F(ObssScan, EnablesOfMissingVdevsAndAFullPoolTakeNothing)
{
    EXPECT_TRUE(enable(chans(9, {1})));
    EXPECT_EQ(wlan_obss_state_get()->enabled, 0u);
    wlan_obss_state *s = wlan_obss_state_get();
    // Marks all slots as held by vdev 200, so that vdev 0 finds neither a record of its own nor a
    // free one. The fixture's reset clears them afterwards.
    for (wlan_obss_vdev_rec &r : s->pool)
        r.in_use = 1, r.vdev_id = 200;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_TRUE(enable(chans(0, {1})));
    EXPECT_EQ(wlan_test::logs_since(seq, "obss scan vdev pool alloc failed: vdev_id=%d").size(), 1u);
    EXPECT_EQ(s->enabled, 0u);
}

TEST_F(ObssScan, TheCoexistenceFrameBytes)
{
    wlan_obss_state *s = wlan_obss_state_get();
    s->intolerant = 1;
    s->num_reported = 3;
    s->reported[0] = {1, 0};
    s->reported[1] = {3, 83};
    s->reported[2] = {11, 81};
    const uint8_t own[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x32};
    uint8_t f[64] = {};
    ASSERT_EQ(wlan_obss_coex_frame_build(kAp, own, kAp, 0x123, 81, 1, f, sizeof f), 24u + 2 + 3 + 2 + 3);
    // The sequence number 0x123 is shifted over the four fragment bits to 0x1230 and sent low byte
    // first as 0x30, 0x12. Element 73 has length 3: class 81 and channels 1 and 11. Channel 1 has
    // class 0 and is reported under 81; channel 3 of class 83 is left out.
    const std::vector<uint8_t> want = {0xD0,         0x00, 0x00, 0x00, 0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01, 0x02, 0x0a,
                                       0xf5,         0x10, 0x20, 0x32, 0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01, 0x30, 0x12,
                                       /* body */ 4, 0,    72,   1,    0x06, 73,   3,    81,   1,    11};
    EXPECT_EQ(std::vector<uint8_t>(f, f + want.size()), want);
    EXPECT_EQ(wlan_obss_report_needed(81, 0), 1u);
    s->intolerant = 0;
    s->num_reported = 1;
    s->reported[0] = {3, 83};
    EXPECT_EQ(wlan_obss_report_needed(81, 1), 0u) << "only another class's channel";
    EXPECT_EQ(wlan_obss_report_needed(83, 0), 1u);
    // One class 83 channel needs 24 + 2 + 3 + 4 = 33 bytes and the buffer has 32; the builder then
    // returns 0 instead of a cut frame.
    EXPECT_EQ(wlan_obss_coex_frame_build(kAp, own, kAp, 0, 83, 0, f, 24 + 2 + 3 + 3), 0u) << "one byte short";
}

}  // namespace
