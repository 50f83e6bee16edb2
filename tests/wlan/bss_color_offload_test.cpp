// BSS colour offload: the host's offload switch and collision-detection
// configuration, the colours that beacons of other BSSs mark while a
// colour listen runs, the access point's report to the host at the
// listen's end, a station following its access point's HE Operation and
// colour change, and the Event Report frame a station sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/he_beacon.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/bss_color_offload_int_testing.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_vdev.h"

namespace {

using he_beacon::beacon;
using wlan_test::WlanDevTest;

const uint8_t kOwn[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x61};
const uint8_t kOther[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x07};
const uint8_t kOther2[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x08};
constexpr uint32_t kChan = 5180;

class BssColor : public WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt_;
    wlan_bss_info bss_[4]{};

    void prepare() override { bss_color_offload_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        bind_wal_vdevs();
        bss_color_offload_init(dev_);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < 4; i++)
            bss_color_vdev_detach(vdev(i));
        bss_color_offload_reset();
        rt_.leave();
        WlanDevTest::TearDown();
    }
    bss_color_ctx *make(uint32_t id, uint8_t opmode, const uint8_t *bssid = kOwn, uint32_t chan = kChan)
    {
        wlan_vdev *v = created(id, opmode);
        v->mac_id = 0;
        bss_[id].chan_mhz = (uint16_t)chan;
        bss_[id].bcn_intval = 100;
        memcpy(bss_[id].bssid, bssid, 6);
        v->bss_info = &bss_[id];
        return bss_color_vdev_attach(v);
    }
    static void cmd(uint32_t cmd_id, std::vector<uint32_t> words)
    {
        std::vector<uint8_t> b(4 + 4 * words.size());
        const uint32_t hdr = 0xA0u << 16 | (uint32_t)(4 * words.size());
        memcpy(b.data(), &hdr, 4);
        memcpy(b.data() + 4, words.data(), 4 * words.size());
        wmi_parsed_ent ent{b.data(), 1, 0};
        bss_color_wmi_handler(nullptr, cmd_id, &ent, (uint32_t)b.size());
    }
    static void enable(uint32_t vdev_id, uint32_t on) { cmd(0x700C, {vdev_id, on}); }
    static void config(uint32_t vdev_id, uint32_t type, uint32_t det, uint32_t scan, uint32_t expiry)
    {
        cmd(0x2A003, {vdev_id, 0, type, 0, det, scan, expiry});
    }
    static void rx(const std::vector<uint8_t> &f, uint32_t chan = kChan, uint32_t mac = 0)
    {
        offldmgr_rxbuf b{};
        b.frame = f.data();
        b.len = (uint32_t)f.size();
        b.chan_mhz = chan;
        b.buf_flags = mac << 14;
        (void)bss_color_nondata_hdlr(nullptr, nullptr, &b);
    }
    /* The detection timer is on its thread's list. */
    static bool listed(const cmnos_timer &t) { return t.next != CMNOS_TIMER_NOT_LISTED; }
    /* A beacon one byte short of its fixed fields. */
    static std::vector<uint8_t> short_frame()
    {
        std::vector<uint8_t> f = beacon(kOther).f;
        f.pop_back();
        return f;
    }
    /* The colour listen runs: beacons heard now count. */
    static void listening(bss_color_ctx *c) { c->flags |= BSS_COLOR_F_SCAN_RUNNING; }
};

TEST_F(BssColor, DetectionConfigurationStoresWhatItsTypeAsks)
{
    const struct {
        const char *what;
        uint32_t type;
        bool detect;
        uint32_t det, scan, expiry; /* after the command */
        bool timer;
    } cases[] = {
        {"type 1 keeps the earlier expiry", 1, true, 200, 50, 7, true},
        {"type 2 stores the expiry", 2, true, 200, 50, 600, true},
        {"type 0 stops and keeps the periods", 0, false, 11, 22, 7, false},
        {"a type beyond four bits is no type", 17, false, 11, 22, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bss_color_ctx *x = make(0, WLAN_IC_OPMODE_AP);
        ASSERT_NE(x, nullptr);
        x->det_period = 11;
        x->scan_period = 22;
        x->expiry = 7;
        const uint32_t seq = wlan_log_mem_written();
        config(0, c.type, 200, 50, 600);
        EXPECT_EQ((x->flags & BSS_COLOR_F_DETECT) != 0, c.detect);
        EXPECT_EQ(x->det_period, c.det);
        EXPECT_EQ(x->scan_period, c.scan);
        EXPECT_EQ(x->expiry, c.expiry);
        EXPECT_EQ(listed(x->det_timer), c.timer);
        const auto cfg = wlan_test::logs_since(seq, "bss color vdev cfg: det_per=%d scan_per=%d expiry_per=%d");
        ASSERT_EQ(cfg.size(), 1u);
        EXPECT_EQ(cfg[0].args, (std::vector<uint32_t>{c.det, c.scan, c.expiry}));
        bss_color_vdev_detach(vdev(0));
    }
}

TEST_F(BssColor, TheDetectionTimerRunsEveryPeriodAndClearsThePeriodsColours)
{
    bss_color_ctx *x = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_NE(x, nullptr);
    config(0, 1, 200, 50, 0);
    x->bitmap = 0xF0;
    x->flags |= BSS_COLOR_F_COLLISION;
    const uint32_t seq = wlan_log_mem_written();
    rt_.advance(199999);
    EXPECT_EQ(x->bitmap, 0xF0u);
    rt_.advance(1);
    EXPECT_EQ(x->bitmap, 0u);
    EXPECT_EQ(x->flags & BSS_COLOR_F_COLLISION, 0u);
    rt_.advance(400000);
    EXPECT_EQ(wlan_test::logs_since(seq, "bss color: obss clr colli det timeout hdlr").size(), 3u);
}

TEST_F(BssColor, TheOffloadSwitchAndUnknownVdevs)
{
    bss_color_ctx *x = make(1, WLAN_IC_OPMODE_STA);
    ASSERT_NE(x, nullptr);
    uint32_t seq = wlan_log_mem_written();
    enable(1, 1);
    EXPECT_NE(x->flags & BSS_COLOR_F_OFFLOAD, 0u);
    auto on = wlan_test::logs_since(seq, "bss color offload: vdev id:%d, enable=%d");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].args, (std::vector<uint32_t>{1, 1}));
    enable(1, 0);
    EXPECT_EQ(x->flags & BSS_COLOR_F_OFFLOAD, 0u);
    seq = wlan_log_mem_written();
    enable(3, 1);
    config(3, 1, 100, 10, 0);
    EXPECT_EQ(wlan_test::logs_since(seq, "bss color offload: not support: vdev id:%d").size(), 2u);
    /* Monitor vdevs get no context. */
    EXPECT_EQ(make(2, WLAN_IC_OPMODE_MONITOR), nullptr);
}

TEST_F(BssColor, CommandsShorterThanTheirFieldsAreRefused)
{
    bss_color_ctx *x = make(0, WLAN_IC_OPMODE_AP);
    ASSERT_NE(x, nullptr);
    const uint32_t t = wlan_test::trace_idx();
    cmd(0x700C, {0});
    cmd(0x2A003, {0, 0, 1, 0, 100, 10});
    EXPECT_EQ(wlan_test::traces_since(t), 2u);
    EXPECT_EQ(x->flags & (BSS_COLOR_F_OFFLOAD | BSS_COLOR_F_DETECT), 0u);
}

TEST_F(BssColor, BeaconsOfOtherBssMarkTheirColoursWhileTheListenRuns)
{
    const struct {
        const char *what;
        std::vector<uint8_t> frame;
        bool listening;
        uint32_t chan;
        uint64_t bitmap;
        bool collision;
        const char *log; /* a log the frame gives, or nullptr */
    } cases[] = {
        {"another BSS's colour", beacon(kOther).he_op(0, 5).f, true, kChan, 1ull << 5, false, nullptr},
        {"colour 63", beacon(kOther).he_op(0, 63).f, true, kChan, 1ull << 63, false, nullptr},
        {"the own colour is a collision", beacon(kOther).he_op(0, 9).f, true, kChan, 1ull << 9, true, nullptr},
        {"a probe response counts", beacon(kOther, 0, 100, 0x50).he_op(0, 5).f, true, kChan, 1ull << 5, false, nullptr},
        {"the own BSS does not", beacon(kOwn).he_op(0, 5).f, true, kChan, 0, false, nullptr},
        {"no listen, no mark", beacon(kOther).he_op(0, 5).f, false, kChan, 0, false, nullptr},
        {"another channel", beacon(kOther).he_op(0, 5).f, true, 5200, 0, false, nullptr},
        {"no HE Operation", beacon(kOther).ie(0, {'a'}).f, true, kChan, 0, false, nullptr},
        {"HE Operation one byte short",
         beacon(kOther).ie(255, {36, 0, 0, 0, 5, 0xFC}).f,
         true,
         kChan,
         0,
         false,
         "FRMPARSE_WARN"},
        {"optional VHT information missing",
         beacon(kOther).he_op(1u << 14, 5).f,
         true,
         kChan,
         0,
         false,
         "FRMPARSE_WARN"},
        {"optional VHT information present",
         beacon(kOther).he_op(1u << 14, 5, false, {0, 0, 0}).f,
         true,
         kChan,
         1ull << 5,
         false,
         nullptr},
        {"an element running past the frame",
         beacon(kOther).ie(255, {36, 0, 0, 0, 5, 0xFC, 0xFF, 0, 0}).f,
         true,
         kChan,
         0,
         false,
         nullptr},
        {"35 bytes", short_frame(), true, kChan, 0, false, "bss color: len wrong:%d"},
        {"an action frame",
         beacon(kOther, 0, 100, 0xD0).he_op(0, 5).f,
         true,
         kChan,
         0,
         false,
         "bss color: wrong type:%d, sub:%d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bss_color_ctx *x = make(0, WLAN_IC_OPMODE_AP);
        ASSERT_NE(x, nullptr);
        x->cur_color = 9;
        config(0, 1, 200, 50, 0);
        if (c.listening)
            listening(x);
        std::vector<uint8_t> f = c.frame;
        if (std::string(c.what) == "an element running past the frame")
            f.resize(f.size() - 3);
        const uint32_t seq = wlan_log_mem_written();
        rx(f, c.chan);
        EXPECT_EQ(x->bitmap, c.bitmap);
        EXPECT_EQ((x->flags & BSS_COLOR_F_COLLISION) != 0, c.collision);
        if (c.log != nullptr)
            EXPECT_EQ(wlan_test::logs_since(seq, c.log).size(), 1u);
        bss_color_vdev_detach(vdev(0));
    }
}

TEST_F(BssColor, TheAccessPointReportsAtTheListensEndAsItsTypeSays)
{
    const struct {
        const char *what;
        uint32_t type;
        uint64_t bitmap;
        bool collision;
        uint32_t expiry, period;
        bool report;
        uint64_t reported;
    } cases[] = {
        {"type 1 with a collision", 1, 1ull << 5 | 1ull << 9, true, 0, 200, true, 1ull << 5 | 1ull << 9},
        {"type 1 without", 1, 1ull << 5 | 1ull << 9, false, 0, 200, false, 0},
        {"type 1, all colours, no collision", 1, ~0ull, false, 0, 200, false, 0},
        {"type 2 reports the colours heard", 2, 1ull << 40 | 1, false, 1000, 200, true, 1ull << 40 | 1},
        {"type 2, all colours, expiry not yet below", 2, ~0ull, false, 200, 200, false, 0},
        {"type 2, all colours, expiry below the period", 2, ~0ull, false, 199, 200, true, ~0ull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        complete_all();
        bss_color_ctx *x = make(0, WLAN_IC_OPMODE_AP);
        ASSERT_NE(x, nullptr);
        config(0, c.type, c.period, 50, c.expiry);
        x->bitmap = c.bitmap;
        if (c.collision)
            x->flags |= BSS_COLOR_F_COLLISION;
        bss_color_check_collision(x);
        const auto ev = events(0x2A001);
        ASSERT_EQ(ev.size(), c.report ? 1u : 0u);
        EXPECT_EQ(listed(x->det_timer), !c.report) << "a report ends detection";
        if (c.report) {
            const std::vector<uint8_t> want = {0x10,
                                               0x00,
                                               0xD3,
                                               0x02,
                                               0,
                                               0,
                                               0,
                                               0,
                                               (uint8_t)c.type,
                                               0,
                                               0,
                                               0,
                                               (uint8_t)c.reported,
                                               (uint8_t)(c.reported >> 8),
                                               (uint8_t)(c.reported >> 16),
                                               (uint8_t)(c.reported >> 24),
                                               (uint8_t)(c.reported >> 32),
                                               (uint8_t)(c.reported >> 40),
                                               (uint8_t)(c.reported >> 48),
                                               (uint8_t)(c.reported >> 56)};
            EXPECT_EQ(ev[0].payload(), want);
        }
        bss_color_vdev_detach(vdev(0));
    }
}

TEST_F(BssColor, AStationFollowsItsAccessPointsHeOperation)
{
    bss_color_ctx *x = make(1, WLAN_IC_OPMODE_STA, kOther);
    ASSERT_NE(x, nullptr);
    config(1, 1, 200, 50, 0);
    ASSERT_TRUE(listed(x->det_timer));
    uint32_t seq = wlan_log_mem_written();
    rx(beacon(kOther).he_op(he_beacon::he_op_rts(300), 12).f);
    EXPECT_EQ(x->cur_color, 12u);
    EXPECT_EQ(x->rts_thres, 300u);
    auto rts = wlan_test::logs_since(seq, "bss color he op ie: new_rts_thres=%d curr_rts_thres=%d");
    ASSERT_EQ(rts.size(), 1u);
    EXPECT_EQ(rts[0].args[0], 300u);
    /* The same element again changes nothing. */
    seq = wlan_log_mem_written();
    rx(beacon(kOther).he_op(he_beacon::he_op_rts(300), 12).f);
    EXPECT_TRUE(wlan_test::logs_since(seq, "bss color he op ie").empty());
    /* Colours disabled: detection stops until they come back. */
    rx(beacon(kOther).he_op(he_beacon::he_op_rts(300), 12, true).f);
    EXPECT_NE(x->flags & BSS_COLOR_F_AP_DISABLED, 0u);
    EXPECT_FALSE(listed(x->det_timer));
    rx(beacon(kOther).he_op(he_beacon::he_op_rts(300), 12).f);
    EXPECT_EQ(x->flags & BSS_COLOR_F_AP_DISABLED, 0u);
    EXPECT_TRUE(listed(x->det_timer));
    /* Another BSS's element is not followed. */
    rx(beacon(kOther2).he_op(0, 33).f);
    EXPECT_EQ(x->cur_color, 12u);
}

TEST_F(BssColor, AColourChangeAppliesCountIntervalsAfterTheAnnouncingTbtt)
{
    const struct {
        const char *what;
        uint8_t count;
        uint64_t tsf; /* the announcing beacon's timestamp */
        bool offload;
        uint8_t after;
    } cases[] = {
        {"count 5 on the TBTT", 5, 3 * 102400ull, true, 17},
        {"count 5, 1000 us after the TBTT", 5, 3 * 102400ull + 1000, true, 17},
        {"count 1", 1, 102400ull + 7, true, 17},
        {"offload off: no change", 5, 3 * 102400ull, false, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bss_color_ctx *x = make(1, WLAN_IC_OPMODE_STA, kOther);
        ASSERT_NE(x, nullptr);
        enable(1, c.offload ? 1 : 0);
        rx(beacon(kOther).he_op(0, 12).f);
        const uint64_t start = virtual_rt0::now_us();
        rx(beacon(kOther, c.tsf).he_op(0, 12).color_change(c.count, 17).f);
        ASSERT_NE(x->flags & BSS_COLOR_F_CHG_PENDING, 0u);
        const uint64_t fire = start + (c.tsf - c.tsf % 102400) + c.count * 102400ull - c.tsf;
        /* A repeat while it is pending changes nothing. */
        rx(beacon(kOther, c.tsf + 102400).he_op(0, 12).color_change(c.count - 1, 17).f);
        rt_.run_to(fire - 1);
        EXPECT_EQ(x->cur_color, 12u);
        const uint32_t seq = wlan_log_mem_written();
        rt_.run_to(fire);
        EXPECT_EQ(wlan_test::logs_since(seq, "bss color: bss clr chg timeout hdlr vdev_id=%d").size(), 1u);
        EXPECT_EQ(x->cur_color, c.after);
        EXPECT_EQ((x->flags & BSS_COLOR_F_CHG_PENDING) != 0, !c.offload);
        bss_color_vdev_detach(vdev(1));
    }
}

TEST_F(BssColor, AShortColourChangeElementIsSkipped)
{
    bss_color_ctx *x = make(1, WLAN_IC_OPMODE_STA, kOther);
    ASSERT_NE(x, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    rx(beacon(kOther).ie(255, {42, 5}).f);
    EXPECT_EQ(x->flags & BSS_COLOR_F_CHG_PENDING, 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "FRMPARSE_WARN").size(), 1u);
}

TEST_F(BssColor, TheEventReportFrameBytes)
{
    const uint8_t ap[6] = {0x02, 0x0a, 0xf5, 0, 0, 1}, own[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x32};
    const uint64_t tsf = 0x0102030405060708ull, bitmap = 1ull << 5 | 1ull << 40;
    for (uint32_t pmf : {0u, 1u}) {
        SCOPED_TRACE(pmf);
        uint8_t f[BSS_COLOR_EVT_REPORT_LEN + 4];
        ASSERT_EQ(bss_color_evt_report_build(ap, own, ap, pmf, 0x123, tsf, bitmap, f, sizeof f),
                  BSS_COLOR_EVT_REPORT_LEN);
        const std::vector<uint8_t> want = {0xD0,
                                           (uint8_t)(pmf ? 0x41 : 0x01),
                                           0,
                                           0,
                                           0x02,
                                           0x0a,
                                           0xf5,
                                           0,
                                           0,
                                           1,
                                           0x02,
                                           0x0a,
                                           0xf5,
                                           0x10,
                                           0x20,
                                           0x32,
                                           0x02,
                                           0x0a,
                                           0xf5,
                                           0,
                                           0,
                                           1,
                                           0x30,
                                           0x12,
                                           /* body */
                                           10,
                                           1,
                                           0,
                                           79,
                                           19,
                                           0,
                                           4,
                                           0,
                                           0x08,
                                           0x07,
                                           0x06,
                                           0x05,
                                           0x04,
                                           0x03,
                                           0x02,
                                           0x01,
                                           0x20,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0x01,
                                           0,
                                           0};
        EXPECT_EQ(std::vector<uint8_t>(f, f + BSS_COLOR_EVT_REPORT_LEN), want);
        EXPECT_EQ(bss_color_evt_report_build(ap, own, ap, pmf, 0, tsf, bitmap, f, BSS_COLOR_EVT_REPORT_LEN - 1), 0u);
    }
}

TEST_F(BssColor, AStationWithoutItsPeerLogsTheFailedReportAndKeepsTheCollision)
{
    bss_color_ctx *x = make(1, WLAN_IC_OPMODE_STA, kOther);
    ASSERT_NE(x, nullptr);
    config(1, 1, 200, 50, 0);
    x->flags |= BSS_COLOR_F_COLLISION;
    vdev(1)->bss_peer = nullptr;
    const uint32_t seq = wlan_log_mem_written();
    bss_color_check_collision(x);
    const auto l = wlan_test::logs_since(seq, "bss color: Send evt report vdevId=%d, tx_status=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, 0xFFFFFFFFu}));
    EXPECT_NE(x->flags & BSS_COLOR_F_COLLISION, 0u);
    EXPECT_TRUE(events(0x2A001).empty());
}

}  // namespace
