// The station's channel-switch offload: announcements in its access
// point's beacons and action frames (CSA, ECSA, the spectrum-management and
// public forms), the rules that refuse them, the wait of count beacon
// intervals and the event to the host, byte for byte, the host's answer,
// and the pause that holds a vdev started on the new channel until the
// access point's first beacon there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/he_beacon.h"
#include "tests/support/ml_frames.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/csa_offload_main_testing.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/testing/resmgr_mlo_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"

namespace {

using he_beacon::beacon;
using wlan_test::WlanDevTest;

const uint8_t kAp[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01};
const uint8_t kOther[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x09};
constexpr uint32_t kBiUs = 100 * 1024;
const char kRefused[] = "_csa_handler: frame is not handled by                  CSA err_status %d";

class Csa : public WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt_;
    wlan_bss_info bss_{};
    wlan_peer ap_{};
    csa_dev_ctx *c_ = nullptr;

    void prepare() override { wlan_csa_offload_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        static wlan_scan_sch sch;
        wlan_scan_sch_init(&sch, nullptr, nullptr);
        const uint16_t chans[] = {5180, 5200, 5240, 6135};
        for (uint32_t i = 0; i < 4; i++)
            sch.chans[i].mhz = chans[i];
        sch.num_chans = 4;
        bind_wal_vdevs();
        wlan_csa_offload_init(dev_);
        wlan_vdev *v = created(1, WLAN_IC_OPMODE_STA);
        v->mac_id = 0;
        bss_.chan_mhz = 5180;
        bss_.bcn_intval = 100;
        memcpy(bss_.bssid, kAp, 6);
        v->bss_info = &bss_;
        memcpy(ap_.mac, kAp, 6);
        ap_.vdev = v;
        v->bss_peer = &ap_;
        c_ = csa_vdev_create(v);
        ASSERT_NE(c_, nullptr);
    }
    void TearDown() override
    {
        csa_vdev_delete(vdev(1));
        wlan_csa_offload_reset();
        wlan_scan_sch_forget();
        rt_.leave();
        WlanDevTest::TearDown();
    }
    static void cmd(uint32_t cmd_id, uint16_t tag, std::vector<uint32_t> words)
    {
        std::vector<uint8_t> b(4 + 4 * words.size());
        const uint32_t hdr = (uint32_t)tag << 16 | (uint32_t)(4 * words.size());
        memcpy(b.data(), &hdr, 4);
        memcpy(b.data() + 4, words.data(), 4 * words.size());
        wmi_parsed_ent ent{b.data(), 1, 0};
        if (cmd_id == 0x5036)
            csa_event_resp_handler(nullptr, cmd_id, &ent, (uint32_t)b.size());
        else
            csa_wmi_handler(nullptr, cmd_id, &ent, (uint32_t)b.size());
    }
    void notify(uint32_t code)
    {
        wlan_vdev_event ev{};
        ev.code = code;
        wlan_vdev_event_notify(vdev(1), &ev);
    }
    /* The offload enabled and the vdev up: its hook is on. */
    void up()
    {
        cmd(0x1A001, 0x92, {1, 1});
        notify(WLAN_VDEV_EVT_UP);
        ASSERT_EQ(c_->registered, 1u);
    }
    void rx(const std::vector<uint8_t> &f, wlan_peer *peer)
    {
        offldmgr_rxbuf b{};
        b.frame = f.data();
        b.len = (uint32_t)f.size();
        b.chan_mhz = bss_.chan_mhz;
        (void)_csa_handler(nullptr, peer, &b);
    }
    void rx(const std::vector<uint8_t> &f) { rx(f, &ap_); }
    static std::vector<uint8_t> action(const std::vector<uint8_t> &body, bool prot = false)
    {
        std::vector<uint8_t> f(24, 0);
        f[0] = 0xD0;
        f[1] = prot ? 0x40 : 0;
        for (int i = 0; i < 6; i++) {
            f[4 + i] = 0x02;
            f[10 + i] = kAp[i];
            f[16 + i] = kAp[i];
        }
        if (prot)
            f.insert(f.end(), 8, 0);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }
    bool paused() const { return c_->paused != 0; }
};

TEST_F(Csa, AnnouncementsAreRecordedOrRefusedByTheirRules)
{
    const struct {
        const char *what;
        std::vector<uint8_t> frame;
        uint8_t state;
        uint16_t freq;
        bool paused;
        const char *log; /* a log the frame must give, or nullptr */
    } cases[] = {
        {"CSA count 10, mode 1", beacon(kAp).ie(37, {1, 40, 10}).f, CSA_STATE_WAIT, 5200, true, "pause vdev, csa:%x"},
        {"CSA mode 0 waits without pausing", beacon(kAp).ie(37, {0, 40, 10}).f, CSA_STATE_WAIT, 5200, false, nullptr},
        {"count 0 is reported without waiting",
         beacon(kAp).ie(37, {1, 40, 0}).f,
         CSA_STATE_REPORTED,
         5200,
         true,
         "CSA_OFFLOAD_WMI_EVENT_SENT"},
        {"count 50 is accepted", beacon(kAp).ie(37, {1, 48, 50}).f, CSA_STATE_WAIT, 5240, true, nullptr},
        {"count 51 is refused",
         beacon(kAp).ie(37, {1, 48, 51}).f,
         CSA_STATE_IDLE,
         5240,
         false,
         "CSA_OFFLOAD_CSA_RECV_ERROR_IE  vdev_id = %d tbtt_cnt=0x%x csa_ies_valid = %d"},
        {"a channel outside the list is refused",
         beacon(kAp).ie(37, {1, 44, 5}).f,
         CSA_STATE_IDLE,
         5220,
         false,
         "CSA_OFFLOAD_CSA_RECV_ERROR_IE  vdev_id"},
        {"ECSA of a 6 GHz class", beacon(kAp).ie(60, {1, 131, 37, 4}).f, CSA_STATE_WAIT, 6135, true, nullptr},
        {"ECSA wins over CSA",
         beacon(kAp).ie(37, {1, 44, 5}).ie(60, {1, 115, 40, 4}).f,
         CSA_STATE_WAIT,
         5200,
         true,
         nullptr},
        {"CSA element of the wrong length",
         beacon(kAp).ie(37, {1, 40, 10, 0}).f,
         CSA_STATE_IDLE,
         0,
         false,
         "CSA_OFFLOAD_CSA_RECV_ERROR_IE vdev/link id"},
        {"an element running past the frame", beacon(kAp).ie(37, {1, 40}).f, CSA_STATE_IDLE, 0, false, nullptr},
        {"spectrum management action", action({0, 4, 37, 3, 1, 40, 10}), CSA_STATE_WAIT, 5200, true, nullptr},
        {"public extended action",
         action({4, 4, 1, 115, 48, 10}),
         CSA_STATE_WAIT,
         5240,
         true,
         "_csa_action_frame_handler: wbw_ie 0x%x len: %d"},
        {"public action of five bytes", action({4, 4, 1, 115, 48}), CSA_STATE_IDLE, 0, false, nullptr},
        {"spectrum action with a short element", action({0, 4, 37, 2, 1, 40}), CSA_STATE_IDLE, 0, false, nullptr},
        {"protected frame from a peer without PMF",
         action({0, 4, 37, 3, 1, 40, 10}, true),
         CSA_STATE_IDLE,
         0,
         false,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        csa_vdev_delete(vdev(1));
        c_ = csa_vdev_create(vdev(1));
        ASSERT_NE(c_, nullptr);
        up();
        std::vector<uint8_t> f = c.frame;
        if (std::string(c.what) == "an element running past the frame")
            f.pop_back();
        const uint32_t seq = wlan_log_mem_written();
        rx(f);
        EXPECT_EQ(c_->csa_proc_state, c.state);
        if (c.state != CSA_STATE_IDLE || c.freq != 0)
            EXPECT_EQ(c_->chan_freq, c.freq);
        EXPECT_EQ(paused(), c.paused);
        if (c.log != nullptr)
            EXPECT_FALSE(wlan_test::logs_since(seq, c.log).empty()) << c.log;
        notify(WLAN_VDEV_EVT_DOWN);
    }
}

TEST_F(Csa, TheSwitchIsReportedCountIntervalsAfterTheFrameWithItsRecord)
{
    up();
    rx(beacon(kAp).ie(37, {1, 40, 10}).f);
    ASSERT_EQ(c_->csa_proc_state, CSA_STATE_WAIT);
    /* A repeat while it is processed changes nothing. */
    rx(beacon(kAp).ie(37, {1, 44, 9}).f);
    EXPECT_EQ(c_->count, 10u);
    EXPECT_EQ(c_->chan_freq, 5200u);
    rt_.run_to(10 * kBiUs - 1);
    EXPECT_TRUE(events(0x1A001).empty());
    rt_.run_to(10 * kBiUs);
    const auto ev = events(0x1A001);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(c_->csa_proc_state, CSA_STATE_REPORTED);
    std::vector<uint8_t> want(4 + 104 + 4, 0);
    want[0] = 104;
    want[2] = 0x3A;
    want[4] = 0x80; /* frame control and duration */
    for (int i = 0; i < 6; i++) {
        want[8 + i] = 0xFF;    /* address 1 */
        want[16 + i] = kAp[i]; /* address 2 */
    }
    const uint8_t csa[5] = {37, 3, 1, 40, 10};
    memcpy(&want[24], csa, 5);
    want[52] = 0x1; /* present: CSA */
    want[84] = 15;  /* link id: not multi-link */
    want[108] = 0;  /* the wrapper bytes' array: empty */
    want[110] = 0x11;
    EXPECT_EQ(ev[0].payload(), want);
}

TEST_F(Csa, TheHostsAnswerUnpausesUnlessItsStatusIsAnError)
{
    const struct {
        uint32_t status;
        bool paused;
        const char *log;
    } cases[] = {
        {0, false, "csa_dev_ctx->csa_ctrl.csa_proc_state %d vdevp->ifPaused %d"},
        {1, true, "Host has sent incorrect status for vdev id %d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        up();
        rx(beacon(kAp).ie(37, {1, 40, 0}).f);
        ASSERT_EQ(c_->csa_proc_state, CSA_STATE_REPORTED);
        const uint32_t seq = wlan_log_mem_written();
        cmd(0x5036, 0x4B6, {1, c.status});
        EXPECT_EQ(paused(), c.paused);
        EXPECT_EQ(wlan_test::logs_since(seq, c.log).size(), 1u);
        /* The answer stopped the wait for it. */
        rt_.advance(2 * CSA_STD_DELAY_US);
        EXPECT_TRUE(wlan_test::logs_since(seq, "csa_event_resp_timeout_handler").empty());
        notify(WLAN_VDEV_EVT_DOWN);
    }
}

TEST_F(Csa, NoAnswerIsLoggedAfterOneSecond)
{
    up();
    rx(beacon(kAp).ie(37, {1, 40, 0}).f);
    const uint32_t seq = wlan_log_mem_written();
    rt_.advance(CSA_STD_DELAY_US - 1);
    EXPECT_TRUE(wlan_test::logs_since(seq, "csa_event_resp_timeout_handler").empty());
    rt_.advance(1);
    EXPECT_EQ(wlan_test::logs_since(seq, "csa_event_resp_timeout_handler host didnt send any response").size(), 1u);
}

TEST_F(Csa, TheVdevStartedOnTheNewChannelWaitsForItsAccessPointsBeacon)
{
    up();
    rx(beacon(kAp).ie(37, {1, 40, 0}).f);
    ASSERT_EQ(c_->csa_proc_state, CSA_STATE_REPORTED);
    notify(0); /* the host restarts the vdev on 5200 MHz */
    EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
    EXPECT_TRUE(paused());
    cmd(0x5036, 0x4B6, {1, 0});
    EXPECT_TRUE(paused()) << "the answer after the start leaves the start's pause";
    /* Another BSS's beacon is not the access point's. */
    uint32_t seq = wlan_log_mem_written();
    rx(beacon(kOther).f);
    EXPECT_TRUE(paused());
    const auto refused = wlan_test::logs_since(seq, kRefused);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].args, (std::vector<uint32_t>{3}));
    seq = wlan_log_mem_written();
    bss_.chan_mhz = 5200;
    rx(beacon(kAp).f);
    EXPECT_FALSE(paused());
    EXPECT_EQ(wlan_test::logs_since(seq, "unpause vdev id %d").size(), 1u);
}

// The host moves the vdev with a restart, which takes it down first: a
// restart keeps the reported switch and the pause for the start on the new
// channel, whose pause the access point's first beacon there ends once the
// vdev is up again; a plain down ends the switch and the pause.
TEST_F(Csa, ARestartsDownKeepsTheReportedSwitchForTheStartOnTheNewChannel)
{
    const struct {
        const char *what;
        bool restart;
    } cases[] = {{"restart", true}, {"down", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        bss_.chan_mhz = 5180;
        up();
        rx(beacon(kAp).ie(37, {1, 40, 0}).f);
        ASSERT_EQ(c_->csa_proc_state, CSA_STATE_REPORTED);
        ASSERT_TRUE(paused());
        if (k.restart)
            vdev(1)->vdev_state |= WLAN_VDEV_STATE_RESTART;
        notify(WLAN_VDEV_EVT_STOP);
        notify(WLAN_VDEV_EVT_DOWN);
        EXPECT_EQ(c_->registered, 0u);
        EXPECT_EQ(c_->csa_proc_state, k.restart ? CSA_STATE_REPORTED : CSA_STATE_IDLE);
        EXPECT_EQ(paused(), k.restart);
        uint32_t seq = wlan_log_mem_written();
        notify(0);
        vdev(1)->vdev_state &= ~WLAN_VDEV_STATE_RESTART;
        EXPECT_EQ(wlan_test::logs_since(seq, "csa vdev_start notif").size(), k.restart ? 1u : 0u);
        EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
        EXPECT_EQ(paused(), k.restart);
        cmd(0x5036, 0x4B6, {1, 0});
        notify(WLAN_VDEV_EVT_UP);
        EXPECT_EQ(paused(), k.restart) << "until the beacon on the new channel";
        seq = wlan_log_mem_written();
        bss_.chan_mhz = 5200;
        rx(beacon(kAp).f);
        EXPECT_FALSE(paused());
        EXPECT_EQ(wlan_test::logs_since(seq, "unpause vdev id %d").size(), k.restart ? 1u : 0u);
        notify(WLAN_VDEV_EVT_DOWN);
    }
}

TEST_F(Csa, FramesWithoutPeerOrVdevAreRefusedWithTheirStatus)
{
    up();
    wlan_peer lone{};
    const struct {
        const char *what;
        wlan_peer *peer;
        uint32_t code;
    } cases[] = {{"no peer", nullptr, 1}, {"a peer without vdev", &lone, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        rx(beacon(kAp).ie(37, {1, 40, 10}).f, c.peer);
        const auto l = wlan_test::logs_since(seq, kRefused);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{c.code}));
        EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
    }
}

TEST_F(Csa, WithTheOffloadDisabledTheVdevUpRegistersNoHook)
{
    cmd(0x1A001, 0x92, {1, 0});
    notify(WLAN_VDEV_EVT_UP);
    EXPECT_EQ(c_->registered, 0u);
    EXPECT_EQ(csa_offload_enabled(), 0u);
    rx(beacon(kAp).ie(37, {1, 40, 10}).f);
    EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
}

TEST_F(Csa, ChannelNumbersToFrequencies)
{
    const struct {
        uint32_t chan, op_class, cur, mhz;
    } cases[] = {
        {40, 0, 5180, 5200},
        {1, 0, 2437, 2412},
        {14, 0, 2437, 2484},
        {36, 115, 2437, 5180},
        {1, 131, 5180, 5955},
        {37, 136, 5180, 6135},
        {0, 0, 5180, 0},
        {234, 131, 5180, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csa_chan_to_freq(c.chan, c.op_class, c.cur), c.mhz) << c.chan << "/" << c.op_class;
}

/* ---- a multi-link station ------------------------------------------------------------ */

const uint8_t kStaMld[6] = {0x02, 0x5a, 0x4d, 0x4c, 0x44, 0x01};
const uint8_t kApMld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x01};

/* Vdev 1 is link IEEE 0 of a station MLD; the other links are given as
 * {IEEE link id, local vdev id or -1 for a link on standby}. */
class CsaMl : public Csa {
protected:
    struct link_spec {
        uint8_t ieee;
        int vdev;
    };
    mlomgr_ml_bss *bss_ml_ = nullptr;
    mlomgr_ml_link *links_[MLOMGR_MAX_LINKS] = {};
    wlan_bss_info pbss_[4]{};
    wlan_peer pap_[4]{};

    void TearDown() override
    {
        for (uint32_t id = 0; id < 4; id++)
            if (id != 1)
                csa_vdev_delete(vdev(id));
        for (uint32_t id = 0; id < 4; id++)
            vdev(id)->mlo_ctx = nullptr;
        mlomgr_reset();
        Csa::TearDown();
    }
    mlomgr_ml_link *make_link(uint8_t hw, int vdev_id, uint8_t ieee)
    {
        mlomgr_link_params p{};
        p.vdev_id = (uint8_t)(vdev_id >= 0 ? vdev_id : 20 + hw);
        p.opmode = WLAN_IC_OPMODE_STA;
        p.hw_link_id = hw;
        memcpy(p.mld_addr, kStaMld, 6);
        p.flags = vdev_id >= 0 ? MLOMGR_CREATE_F_LOCAL : 0u;
        mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
        if (l == nullptr)
            return nullptr;
        mlomgr_link_prop e{};
        e.ieee_link_id = ieee;
        (void)mlomgr_set_link_props(l->ml_bss, l->link_id, &e);
        l->current = l->target = 1;
        return l;
    }
    void attach(wlan_vdev *v, mlomgr_ml_link *l)
    {
        mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(v->vdev_id);
        ASSERT_NE(info, nullptr);
        memcpy(info->mld_addr, kStaMld, 6);
        info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
        info->link = l;
        info->ml_bss = l->ml_bss;
        v->mlo_ctx = info;
    }
    void ml(std::initializer_list<link_spec> others)
    {
        (void)mlomgr_init(nullptr, dev_);
        links_[0] = make_link(0, 1, 0);
        ASSERT_NE(links_[0], nullptr);
        bss_ml_ = links_[0]->ml_bss;
        attach(vdev(1), links_[0]);
        uint8_t hw = 1;
        for (const link_spec &o : others) {
            if (o.vdev >= 0)
                (void)created((uint32_t)o.vdev, WLAN_IC_OPMODE_STA);
            mlomgr_ml_link *l = make_link(hw, o.vdev, o.ieee);
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(l->ml_bss, bss_ml_);
            links_[hw++] = l;
            if (o.vdev < 0)
                continue;
            wlan_vdev *v = vdev((uint32_t)o.vdev);
            v->mac_id = 0;
            wlan_bss_info &b = pbss_[o.vdev];
            b.chan_mhz = 5180;
            b.bcn_intval = 100;
            memcpy(b.bssid, ap_link(o.ieee), 6);
            v->bss_info = &b;
            memcpy(pap_[o.vdev].mac, ap_link(o.ieee), 6);
            pap_[o.vdev].vdev = v;
            v->bss_peer = &pap_[o.vdev];
            ASSERT_NE(csa_vdev_create(v), nullptr);
            attach(v, l);
        }
    }
    static const uint8_t *ap_link(uint8_t ieee)
    {
        static uint8_t a[16][6];
        memcpy(a[ieee], kAp, 6);
        a[ieee][5] = (uint8_t)(0x10 + ieee);
        return a[ieee];
    }
    void up_all()
    {
        up();
        for (uint32_t id = 0; id < 4; id++)
            if (id != 1 && csa_ctx_of(vdev(id)) != nullptr) {
                wlan_vdev_event ev{};
                ev.code = WLAN_VDEV_EVT_UP;
                wlan_vdev_event_notify(vdev(id), &ev);
            }
    }
    /* A complete per-STA profile of link ieee with its AP's address and
     * the elements given. */
    static test_ml::bytes profile(uint8_t ieee, const test_ml::bytes &ies)
    {
        test_ml::sta s;
        s.control = (uint16_t)(ieee | WLAN_ML_STA_COMPLETE | WLAN_ML_STA_MAC);
        memcpy(s.mac, ap_link(ieee), 6);
        s.profile = {0x01, 0x00};
        s.profile.insert(s.profile.end(), ies.begin(), ies.end());
        return test_ml::sta_profile(s);
    }
    /* The own link's beacon with its Basic Multi-Link element. */
    static std::vector<uint8_t> ml_beacon(beacon b, const std::vector<test_ml::bytes> &profiles)
    {
        test_ml::common c;
        memcpy(c.mld, kApMld, 6);
        const test_ml::bytes e = test_ml::basic_element(c, profiles);
        b.f.insert(b.f.end(), e.begin(), e.end());
        return b.f;
    }
    static uint32_t word(const std::vector<uint8_t> &payload, uint32_t w)
    {
        uint32_t v = 0;
        memcpy(&v, &payload[4 + 4 * (w - 1)], 4);
        return v;
    }
};

TEST_F(CsaMl, AnnouncementsOfTheOwnAndAPartnerLinkPauseBothLinksWithTheLockAndReportTheirLinks)
{
    ml({{1, 2}});
    ASSERT_FALSE(HasFatalFailure());
    up_all();
    csa_dev_ctx *pc = csa_ctx_of(vdev(2));
    rx(ml_beacon(beacon(kAp).ie(37, {1, 40, 10}), {profile(1, {37, 3, 1, 48, 5})}));
    EXPECT_EQ(c_->csa_proc_state, CSA_STATE_WAIT);
    EXPECT_EQ(pc->csa_proc_state, CSA_STATE_WAIT);
    EXPECT_TRUE(paused());
    EXPECT_EQ(pc->paused, 1u);
    EXPECT_EQ(pc->chan_freq, 5240u);
    EXPECT_EQ(csa_link_bitmap(), 0x3u);
    EXPECT_EQ(csa_partner_entries_in_use(), 0u);
    EXPECT_NE(bss_ml_->lock_held, 0u);
    /* A repeat while both are processed changes nothing. */
    rx(ml_beacon(beacon(kAp).ie(37, {1, 36, 9}), {profile(1, {37, 3, 1, 36, 4})}));
    EXPECT_EQ(c_->chan_freq, 5200u);
    EXPECT_EQ(pc->chan_freq, 5240u);
    EXPECT_EQ(pc->count, 5u);

    rt_.run_to(5 * kBiUs);
    auto ev = events(0x1A001);
    ASSERT_EQ(ev.size(), 1u);
    const auto p = ev[0].payload();
    EXPECT_EQ(word(p, 4) | word(p, 5), 0u); /* no address 2 on a multi-link vdev */
    EXPECT_EQ(p[4 + 20], 37u);
    EXPECT_EQ(p[4 + 23], 48u);
    EXPECT_EQ(word(p, 21), 1u); /* the partner's link id */
    EXPECT_EQ(0, memcmp(&p[4 + 84], kStaMld, 6));
    EXPECT_EQ(0, memcmp(&p[4 + 92], ap_link(1), 6));
    EXPECT_EQ(word(p, 26), 0x7u);
    rt_.run_to(10 * kBiUs);
    ev = events(0x1A001);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(word(ev[1].payload(), 21), 0u);
    EXPECT_EQ(0, memcmp(&ev[1].payload()[4 + 92], kAp, 6));

    /* The answers clear the links' bits; the last one lets the lock go. */
    cmd(0x5036, 0x4b6, {2, 0});
    EXPECT_EQ(pc->paused, 0u);
    EXPECT_EQ(csa_link_bitmap(), 0x1u);
    EXPECT_NE(bss_ml_->lock_held, 0u);
    cmd(0x5036, 0x4b6, {1, 0});
    EXPECT_FALSE(paused());
    EXPECT_EQ(csa_link_bitmap(), 0u);
    EXPECT_EQ(bss_ml_->lock_held, 0u);
}

TEST_F(CsaMl, AStandbyLinksAnnouncementIsRememberedAndItsRepeatIgnored)
{
    ml({{2, -1}});
    ASSERT_FALSE(HasFatalFailure());
    up_all();
    const char kNoProc[] = "No processing for standby link  \t\t\t\t\t\t      link id %d and csa freq %d ";
    const struct {
        const char *what;
        test_ml::bytes ie;
        uint32_t freq;
        bool repeat;
    } cases[] = {
        {"a CSA", {37, 3, 1, 48, 6}, 5240, false},
        {"its repeat, another count", {37, 3, 1, 48, 5}, 5240, true},
        {"an ECSA to 6 GHz", {60, 4, 1, 131, 37, 6}, 6135, false},
        {"its repeat", {60, 4, 1, 131, 37, 5}, 6135, true},
        {"the first CSA again, no longer the last", {37, 3, 1, 48, 4}, 5240, false},
        {"its repeat", {37, 3, 1, 48, 3}, 5240, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        rx(ml_beacon(beacon(kAp), {profile(2, c.ie)}));
        /* A repeat names the link and the frequency remembered of the
         * announcement before it. */
        const auto no_proc = wlan_test::logs_since(seq, kNoProc);
        ASSERT_EQ(no_proc.size(), c.repeat ? 1u : 0u);
        if (c.repeat)
            EXPECT_EQ(no_proc[0].args, (std::vector<uint32_t>{2, c.freq}));
        EXPECT_EQ(csa_partner_entries_in_use(), 0u);
        EXPECT_EQ(csa_link_bitmap(), 0u);
        EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
        EXPECT_FALSE(paused());
        EXPECT_TRUE(events(0x1A001).empty());
    }
}

TEST_F(CsaMl, PartnersWaitInThreeEntriesForThePendingLockAndAFourthIsRefused)
{
    ml({{1, 0}, {2, 2}, {3, 3}});
    ASSERT_FALSE(HasFatalFailure());
    up_all();
    /* A link on its way to another state holds the lock back. */
    links_[1]->current = 0;
    const auto frame =
        ml_beacon(beacon(kAp),
                  {profile(1, {37, 3, 1, 48, 5}), profile(2, {37, 3, 1, 40, 5}), profile(3, {60, 4, 1, 131, 37, 5})});
    rx(frame);
    EXPECT_EQ(csa_partner_entries_in_use(), 3u);
    EXPECT_EQ(csa_link_bitmap(), 0xEu);
    for (uint32_t id : {0u, 2u, 3u})
        EXPECT_EQ(csa_ctx_of(vdev(id))->csa_proc_state, CSA_STATE_IDLE) << id;

    const uint32_t seq = wlan_log_mem_written();
    rx(frame);
    EXPECT_EQ(wlan_test::logs_since(seq, "no processing done \t\t\t\t\t   \t        for partner link csa IEs").size(),
              3u);
    EXPECT_EQ(csa_partner_entries_in_use(), 3u);

    links_[1]->current = 1;
    mlomgr_link_state_change_complete(bss_ml_);
    EXPECT_EQ(csa_partner_entries_in_use(), 0u);
    const uint16_t want[] = {5240, 0, 5200, 6135};
    for (uint32_t id : {0u, 2u, 3u}) {
        SCOPED_TRACE(id);
        const csa_dev_ctx *pc = csa_ctx_of(vdev(id));
        EXPECT_EQ(pc->csa_proc_state, CSA_STATE_WAIT);
        EXPECT_EQ(pc->paused, 1u);
        EXPECT_EQ(pc->chan_freq, want[id]);
    }
}

TEST_F(CsaMl, AProfileWithoutAnAnnouncementOrAnInactiveOwnLinkStartsNothing)
{
    ml({{1, 2}});
    ASSERT_FALSE(HasFatalFailure());
    up_all();
    uint32_t seq = wlan_log_mem_written();
    rx(ml_beacon(beacon(kAp), {profile(1, {221, 3, 0x00, 0x50, 0xf2})}));
    EXPECT_EQ(wlan_test::logs_since(
                  seq, "parse_sta_profile_to_find_desired_ies: \t\t\t  \t         chan ie or xchan ie not found")
                  .size(),
              1u);
    EXPECT_EQ(csa_partner_entries_in_use(), 0u);
    EXPECT_EQ(csa_link_bitmap(), 0u);

    links_[0]->current = 0;
    seq = wlan_log_mem_written();
    rx(ml_beacon(beacon(kAp).ie(37, {1, 40, 10}), {profile(1, {37, 3, 1, 48, 5})}));
    const auto l = wlan_test::logs_since(seq, kRefused);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{5}));
    EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
    EXPECT_EQ(csa_ctx_of(vdev(2))->csa_proc_state, CSA_STATE_IDLE);
    EXPECT_EQ(csa_link_bitmap(), 0u);
}

/* A lock the MLO manager does not grant (a link stays on its way to
 * another state) is given up: when the wait runs out (with an error
 * trace), or when the vdev that asked goes down or is deleted.  The
 * request is withdrawn, so the links settling later pause nothing; the
 * partner entry and the links' bits are dropped; and after a time-out the
 * access point's next announcement asks again and is followed. */
TEST_F(CsaMl, ALockThatIsNotGrantedIsGivenUpAndTheNextAnnouncementAsksAgain)
{
    enum class end { wait_runs_out, vdev_down, vdev_deleted };
    const struct {
        const char *what;
        end how;
    } cases[] = {
        {"the wait runs out", end::wait_runs_out},
        {"the vdev that asked goes down", end::vdev_down},
        {"the vdev that asked is deleted", end::vdev_deleted},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.how != cases[0].how) {
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        ml({{1, 2}});
        ASSERT_FALSE(HasFatalFailure());
        up_all();
        links_[1]->current = 0;
        const auto frame = ml_beacon(beacon(kAp).ie(37, {1, 40, 10}), {profile(1, {37, 3, 1, 48, 5})});
        const uint64_t t0 = virtual_rt0::now_us();
        rx(frame);
        ASSERT_NE(bss_ml_->lock_wanted, 0u);
        ASSERT_EQ(csa_link_bitmap(), 0x3u);
        ASSERT_EQ(csa_partner_entries_in_use(), 1u);
        const int8_t trace = cmnos_error_trace_get()->index;
        switch (k.how) {
        case end::wait_runs_out:
            rt_.run_to(t0 + CSA_LOCK_WAIT_US - 1000);
            EXPECT_EQ(csa_link_bitmap(), 0x3u) << "given up before the wait ran out";
            EXPECT_NE(bss_ml_->lock_wanted, 0u);
            rt_.run_to(t0 + CSA_LOCK_WAIT_US);
            break;
        case end::vdev_down: notify(WLAN_VDEV_EVT_DOWN); break;
        case end::vdev_deleted:
            csa_vdev_delete(vdev(1));
            c_ = nullptr;
            break;
        }
        EXPECT_EQ(cmnos_error_trace_get()->index != trace, k.how == end::wait_runs_out);
        EXPECT_EQ(csa_link_bitmap(), 0u);
        EXPECT_EQ(csa_partner_entries_in_use(), 0u);
        EXPECT_EQ(bss_ml_->lock_wanted, 0u);
        EXPECT_EQ(bss_ml_->lock_head, nullptr);
        EXPECT_EQ(bss_ml_->lock_held, 0u);

        /* The links settle: the withdrawn request pauses nothing. */
        links_[1]->current = 1;
        mlomgr_link_state_change_complete(bss_ml_);
        rt_.run_to(t0 + 3 * CSA_LOCK_WAIT_US);
        const csa_dev_ctx *pc = csa_ctx_of(vdev(2));
        EXPECT_EQ(pc->csa_proc_state, CSA_STATE_IDLE);
        EXPECT_EQ(pc->paused, 0u);
        EXPECT_EQ(bss_ml_->lock_held, 0u);
        EXPECT_TRUE(events(0x1A001).empty());
        EXPECT_EQ(cmnos_error_trace_get()->index != trace, k.how == end::wait_runs_out) << "a second trace";
        if (k.how != end::wait_runs_out)
            continue;
        EXPECT_EQ(c_->csa_proc_state, CSA_STATE_IDLE);
        EXPECT_FALSE(paused());

        /* With the links settled the next announcement gets the lock. */
        rx(frame);
        EXPECT_NE(bss_ml_->lock_held, 0u);
        EXPECT_EQ(c_->csa_proc_state, CSA_STATE_WAIT);
        EXPECT_EQ(pc->csa_proc_state, CSA_STATE_WAIT);
        EXPECT_TRUE(paused());
        EXPECT_EQ(pc->paused, 1u);
    }
}

}  // namespace
