/*
 * The station keep-alive of one vdev: when a keep-alive is due and for how
 * long the timer is re-armed (mode 0), an interval too large for 32-bit
 * microseconds, a failed send, the AP pass's batch, and
 * the keep-alive report the host reads back (golden bytes).
 *
 * The AP pass over the stations of an access point: the probe event and
 * null frames of an idle station, the kickout of a silent one and when it
 * is reported again, a failed report, and the batch walk.
 *
 * The test plays "WLAN RT0" (with a timer list on a virtual clock for the
 * station's keep-alive).  The MAC's TSF, each WAL peer's activity and
 * buffered frames, the kickout event and the probe's null frame are
 * stand-ins of the keep-alive's ops table; the AP's peers are created by
 * the peer command handler over stand-in records and WAL peers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "host/wmi_host_keepalive.h"
#include "host/wmi_host_peer.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_keepalive_testing.h"
#include "wlan/wlan_vdev_misc.h"

namespace {

using wlan_test::WlanDevTest;
using wmi_capture::bytes;
using wmi_capture::le_words;

uint32_t g_now = 0, g_last = 0;
uint32_t fake_now(wal_pdev *) { return g_now; }
uint32_t fake_last(wal_peer *) { return g_last; }
uint32_t no_buffered(wal_peer *) { return 0; }
int no_kickout(wlan_peer *) { return 0; }
int32_t no_null(wlan_vdev *, wlan_peer *) { return 0; }
const wlan_vdev_ka_ops k_ops = {fake_now, fake_last, no_buffered, no_kickout, no_null};

class StaKeepalive : public WlanDevTest<2> {
protected:
    virtual_rt0::Thread rt_;
    wal_pdev *wal_pdev_ = nullptr;
    wal_peer wal_peer_{};
    wlan_peer peer_{};
    wlan_vdev *v_ = nullptr;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        alignas(8) static uint8_t pdev_mem[sizeof(wal_pdev)];
        wal_pdev_ = reinterpret_cast<wal_pdev *>(pdev_mem);
        pdev_->wal_dev = wal_pdev_;
        v_ = created(0, WLAN_IC_OPMODE_STA);
        wlan_vdev_keepalive_create(v_);
        v_->vdev_state |= WLAN_VDEV_STATE_UP;
        peer_.vdev = v_;
        peer_.wal_peer_ptr = &wal_peer_;
        v_->bss_peer = &peer_;
        wlan_vdev_ka_ops_set(&k_ops);
        g_now = 50000000;
        g_last = 0;
    }
    void TearDown() override
    {
        if (v_ != nullptr)
            wlan_vdev_keepalive_delete(v_);
        wlan_vdev_ka_ops_set(nullptr);
        pdev_->wal_dev = nullptr;
        rt_.leave();
        WlanDevTest::TearDown();
    }
    /* The keep-alive timer's expiry from now (µs), or -1 when not armed. */
    int64_t armed_for() const
    {
        if (v_->keepalive_timer.next == CMNOS_TIMER_NOT_LISTED)
            return -1;
        return (int64_t)(v_->keepalive_timer.expiry - virtual_rt0::now_us());
    }
};

TEST_F(StaKeepalive, ModeZeroIsDueAfterAnIntervalOfSilenceElseWaitsTheRest)
{
    v_->keepalive_interval = 10;
    v_->keepalive_mode = 0;
    struct {
        uint32_t idle_ms;
        uint32_t due;
        int64_t rearm_us;
    } cases[] = {
        {9600, 1, 10000000}, /* within 500 ms of the interval: now, then a full one */
        {3000, 0, 7000000},  /* the rest of the interval */
        {9499, 0, 501000},
        {60000, 1, 10000000}, /* idle beyond the interval counts as the interval */
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.idle_ms);
        g_last = g_now - k.idle_ms * 1000u;
        EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 1), k.due);
        EXPECT_EQ(armed_for(), k.rearm_us);
        EXPECT_EQ(v_->keepalive_start_tsf, g_now);
    }
    /* An activity time in the future counts as a whole interval idle. */
    g_last = g_now + 5000;
    EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 0), 1u);
}

TEST_F(StaKeepalive, IntervalZeroIsOffAndAHugeOneIsBounded)
{
    v_->keepalive_interval = 0;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), -1);
    g_last = g_now - 100000000u;
    EXPECT_EQ(wlan_vdev_sta_keepalive_check(v_, 1), 0u);
    EXPECT_EQ(armed_for(), -1);
    /* Seconds x 1,000,000 would wrap 32 bits: the timer is bounded to
     * what the TSF differences measure. */
    v_->keepalive_interval = 0xFFFFFFFFu;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), (int64_t)WLAN_KA_INTERVAL_MAX_S * 1000000);
    v_->keepalive_interval = 5000;
    EXPECT_EQ(wlan_vdev_keepalive_interval_ms(v_), (uint64_t)WLAN_KA_INTERVAL_MAX_S * 1000u);
    v_->keepalive_interval = 4295;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_GT(armed_for(), (int64_t)4000000000LL / 2);
}

TEST_F(StaKeepalive, AVdevThatIsNotUpArmsNothing)
{
    v_->keepalive_interval = 10;
    v_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    wlan_vdev_keepalive_restart(v_);
    EXPECT_EQ(armed_for(), -1);
}

TEST_F(StaKeepalive, AFailedSendThatCannotBeRepeatedMarksTheKeepaliveFailedUntilOneSucceeds)
{
    v_->keepalive_interval = 10;
    v_->keepalive_method = 7; /* no frame of that method: the resend fails at once */
    wlan_vdev_sta_keepalive_comp(v_, 1);
    EXPECT_EQ(v_->keepalive_retry, 1u);
    EXPECT_NE(v_->keepalive_flags & WLAN_VDEV_KA_F_FAILED, 0u);
    wlan_vdev_sta_keepalive_comp(v_, 0);
    EXPECT_EQ(v_->keepalive_flags & WLAN_VDEV_KA_F_FAILED, 0u);
    EXPECT_EQ(v_->keepalive_retry, 0u);
}

TEST(ApKeepalive, BatchOfAPass)
{
    const struct {
        uint32_t set, batch;
    } cases[] = {{0, 100}, {150, 100}, {1, 1}, {99, 99}, {100, 100}, {0xFFFFFFFFu, 100}};
    for (const auto &k : cases)
        EXPECT_EQ(wlan_vdev_ap_keepalive_batch(k.set), k.batch) << k.set;
}

class KeepaliveReport : public WlanDevTest<2> {};

TEST_F(KeepaliveReport, AnswersWithTheIntervalAndAZeroThirdWord)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_STA);
    v->keepalive_interval = 10;
    bytes cmd = le_words({(0x6Fu << 16) | 4u, 1});
    wmi_parsed_ent ent[2] = {{cmd.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_vdev_get_keepalive_cmd(ent, (uint32_t)cmd.size());
    const auto ev = events(0x1D00B);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({(56u << 16) | 12u, 1, 10, 0}));
    /* A vdev that does not exist gets no answer. */
    complete_all();
    bytes none = le_words({(0x6Fu << 16) | 4u, 7});
    wmi_parsed_ent ent2[2] = {{none.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_vdev_get_keepalive_cmd(ent2, (uint32_t)none.size());
    EXPECT_TRUE(events(0x1D00B).empty());
}

/* The host's command parsed by the WMI parser, then run by handler; false
 * when the parser refuses it. */
bool run_cmd(uint32_t id, bytes msg, void (*handler)(const wmi_parsed_ent *, uint32_t))
{
    msg.resize(msg.size() + 64, 0);
    wmi_parsed_ent *ents = nullptr;
    if (wmi_tlv_parse_cmd(msg.data(), (uint32_t)msg.size() - 64, (uint32_t)msg.size(), id, &ents) != 0 ||
        ents == nullptr)
        return false;
    handler(ents, (uint32_t)msg.size() - 64);
    return true;
}

TEST_F(StaKeepalive, HostCommandsThroughTheParserWithBadValues)
{
    host::wmi_keepalive_cfg c;
    c.vdev_id = 0;
    c.method = 2; /* ARP request, with its template */
    c.interval_s = 10;
    c.arp_words[0] = 0x0A000001;
    c.arp_mac[0] = 0x02;
    ASSERT_TRUE(run_cmd(0x1C005, host::wmi_vdev_keepalive_cfg_tlvs(c), wlan_vdev_keepalive_cfg_cmd));
    EXPECT_EQ(v_->keepalive_interval, 10u);
    EXPECT_EQ(v_->keepalive_tmpl_words[0], 0x0A000001u);
    EXPECT_EQ(armed_for(), 10000000);
    /* A template shorter than its record is taken padded, never overread. */
    bytes shortt = le_words({(0x6Cu << 16) | 16u, 0, 0, 4, 20, (0x6Du << 16) | 4u, 0x0A000009});
    ASSERT_TRUE(run_cmd(0x1C005, shortt, wlan_vdev_keepalive_cfg_cmd));
    EXPECT_EQ(v_->keepalive_tmpl_words[0], 0x0A000009u);
    EXPECT_EQ(v_->keepalive_tmpl_words[1], 0u);
    /* Without a template, a missing fixed part, an unknown vdev. */
    EXPECT_TRUE(run_cmd(0x1C005, le_words({(0x6Cu << 16) | 16u, 0, 0, 1, 30}), wlan_vdev_keepalive_cfg_cmd));
    EXPECT_EQ(v_->keepalive_interval, 30u);
    EXPECT_FALSE(run_cmd(0x1C005, le_words({(0x6Du << 16) | 16u, 0, 0, 0, 0}), wlan_vdev_keepalive_cfg_cmd));
    c.vdev_id = 200;
    c.interval_s = 1;
    (void)run_cmd(0x1C005, host::wmi_vdev_keepalive_cfg_tlvs(c), wlan_vdev_keepalive_cfg_cmd);
    EXPECT_EQ(v_->keepalive_interval, 30u);
    /* 0x1D006: method 1; interval 0 stops the keep-alive, a huge one is bounded. */
    v_->keepalive_method = 5;
    ASSERT_TRUE(run_cmd(0x1D006, host::wmi_vdev_set_keepalive_tlvs(0, 0), wlan_vdev_set_keepalive_cmd));
    EXPECT_EQ(v_->keepalive_method, WLAN_KA_METHOD_NULL);
    EXPECT_EQ(armed_for(), -1);
    ASSERT_TRUE(run_cmd(0x1D006, host::wmi_vdev_set_keepalive_tlvs(0, 0xFFFFFFFFu), wlan_vdev_set_keepalive_cmd));
    EXPECT_EQ(armed_for(), (int64_t)WLAN_KA_INTERVAL_MAX_S * 1000000);
    (void)run_cmd(0x1D006, host::wmi_vdev_set_keepalive_tlvs(77, 5), wlan_vdev_set_keepalive_cmd);
    EXPECT_EQ(v_->keepalive_interval, 0xFFFFFFFFu);
}

/* ---- the AP pass ------------------------------------------------------------------------ */

constexpr uint32_t kPeers = 8;
wlan_peer g_recs[kPeers];
bool g_rec_used[kPeers];
wal_peer g_wal[kPeers];
bool g_wal_used[kPeers];
uint32_t g_ext;

void *rec_alloc(uint32_t)
{
    for (uint32_t i = 0; i < kPeers; i++)
        if (!g_rec_used[i]) {
            g_rec_used[i] = true;
            return &g_recs[i];
        }
    return nullptr;
}
void rec_free(void *r)
{
    for (uint32_t i = 0; i < kPeers; i++)
        g_rec_used[i] = g_rec_used[i] && r != &g_recs[i];
}
void *ext_alloc(uint32_t) { return &g_ext; }
void ext_free(void *) {}
uint32_t wal_alloc(wal_vdev *, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t, wal_pdev *)
{
    for (uint32_t i = 0; i < kPeers; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal[i] = wal_peer{};
            g_wal[i].owner = owner;
            *out = &g_wal[i];
            return 0;
        }
    return 2;
}
void wal_free(wal_peer *) {}
void wal_conf(wal_peer *p) { g_wal_used[p - g_wal] = false; }
bool conf_ok(const wal_peer *) { return true; }
const wlan_peer_ops k_peer_ops = {rec_alloc, rec_free, ext_alloc, ext_free, wal_alloc, wal_free, wal_conf, conf_ok};

/* What the pass asked and did. */
std::map<const wal_peer *, uint32_t> g_peer_last, g_peer_buffered;
std::vector<const wal_peer *> g_asked;
std::vector<const wlan_peer *> g_kicked, g_nulls, g_probe_evts;
int g_kick_status = 0;

uint32_t pass_last(wal_peer *w)
{
    g_asked.push_back(w);
    return g_peer_last[w];
}
uint32_t pass_buffered(wal_peer *w) { return g_peer_buffered[w]; }
int pass_kickout(wlan_peer *p)
{
    g_kicked.push_back(p);
    return g_kick_status;
}
int32_t pass_null(wlan_vdev *, wlan_peer *p)
{
    g_nulls.push_back(p);
    return 0;
}
const wlan_vdev_ka_ops k_pass_ops = {fake_now, pass_last, pass_buffered, pass_kickout, pass_null};
void probe_evt(wlan_vdev *, void *evt, void *)
{
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (e->code == WLAN_VDEV_EVT_KEEPALIVE_PROBE)
        g_probe_evts.push_back(reinterpret_cast<const wlan_peer *>(e->data));
}

const uint8_t kApMac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
const uint8_t kSta1[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
const uint8_t kSta2[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};
constexpr uint32_t kBase = 100000000; /* µs of the MAC's TSF at the stations' last frames */

class ApPass : public WlanDevTest<2> {
protected:
    wal_vdev_peer_bk bk_[kVdevs]{};
    wlan_vdev *v_ = nullptr;
    wlan_vdev_ka_mac *mac_ = nullptr;
    wlan_peer *sta1_ = nullptr, *sta2_ = nullptr;

    void prepare() override
    {
        memset(g_rec_used, 0, sizeof g_rec_used);
        memset(g_wal_used, 0, sizeof g_wal_used);
        g_peer_last.clear();
        g_peer_buffered.clear();
        g_asked.clear();
        g_kicked.clear();
        g_nulls.clear();
        g_probe_evts.clear();
        g_kick_status = 0;
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        wlan_peer_ops_set(&k_peer_ops);
        wlan_vdev_keepalive_reset();
    }
    void restore() override
    {
        wlan_vdev_ka_ops_set(nullptr);
        wlan_vdev_keepalive_reset();
        wlan_peer_ops_set(nullptr);
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        pdev_->wal_dev = nullptr;
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        for (uint32_t i = 0; i < kVdevs; i++)
            wal_vdevs_[i].peer_bk = &bk_[i];
        alignas(8) static uint8_t pdev_mem[sizeof(wal_pdev)];
        pdev_->wal_dev = reinterpret_cast<wal_pdev *>(pdev_mem);
        v_ = created(0, WLAN_IC_OPMODE_AP);
        memcpy(v_->mac_addr, kApMac, 6);
        create(kApMac);
        sta1_ = create(kSta1);
        sta2_ = create(kSta2);
        ASSERT_NE(sta1_, nullptr);
        ASSERT_NE(sta2_, nullptr);
        for (wlan_peer *p : {sta1_, sta2_}) {
            p->assoc_state = 3;
            g_peer_last[p->wal_peer_ptr] = kBase;
        }
        sta1_->aid = 1;
        sta2_->aid = 2;
        v_->vdev_state |= WLAN_VDEV_STATE_UP;
        v_->min_idle_inactive_time_secs = 2;
        v_->max_idle_inactive_time_secs = 4;
        v_->max_unresponsive_time_secs = 6;
        ASSERT_EQ(wlan_vdev_event_handler_register(v_, probe_evt, nullptr), 0u);
        wlan_vdev_keepalive_init(dev_);
        mac_ = wlan_vdev_ka_mac_get(0);
        ASSERT_NE(mac_, nullptr);
        wlan_vdev_ka_ops_set(&k_pass_ops);
    }
    wlan_peer *create(const uint8_t mac[6])
    {
        bytes b = host::wmi_peer_create_tlvs(0, mac, 0);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
        return wlan_find_peer(v_, mac);
    }
    /* One pass with the MAC's TSF s seconds after the stations' last frames. */
    void pass_at(uint32_t s)
    {
        g_now = kBase + s * 1000000u;
        wlan_vdev_ap_keepalive_hdlr(mac_);
    }
    static size_t count(const std::vector<const wlan_peer *> &v, const wlan_peer *p)
    {
        size_t n = 0;
        for (const wlan_peer *x : v)
            n += x == p;
        return n;
    }
};

TEST_F(ApPass, AnIdleStationIsProbedAndASilentOneKickedOutOnceUntilTenSecondsPass)
{
    /* Station 2 has frames buffered: it is not sent a null frame. */
    g_peer_buffered[sta2_->wal_peer_ptr] = 3;
    std::vector<size_t> nulls, kicks;
    for (uint32_t s = 0; s <= 18; s++) {
        pass_at(s);
        nulls.push_back(count(g_nulls, sta1_));
        kicks.push_back(count(g_kicked, sta1_));
    }
    /* The probe event once a pass and vdev: at 5 s, for the first station
     * of the walk. */
    EXPECT_EQ(g_probe_evts, (std::vector<const wlan_peer *>{sta1_}));
    /* Null frames at 5 and 6 s; none to the station with frames buffered. */
    EXPECT_EQ(nulls[4], 0u);
    EXPECT_EQ(nulls[5], 1u);
    EXPECT_EQ(nulls[6], 2u);
    EXPECT_EQ(nulls[18], 2u);
    EXPECT_EQ(count(g_nulls, sta2_), 0u);
    /* Kicked out past 6 s (reason 2), and again once the silence count
     * moved on by more than 9 s (7 -> 17). */
    EXPECT_EQ(kicks[6], 0u);
    EXPECT_EQ(kicks[7], 1u);
    EXPECT_EQ(kicks[16], 1u);
    EXPECT_EQ(kicks[17], 2u);
    EXPECT_EQ(kicks[18], 2u);
    EXPECT_EQ(sta1_->kickout_reason, 2u);
    EXPECT_EQ(count(g_kicked, sta2_), 2u);
}

TEST_F(ApPass, ASilenceCountThatMovesBackLetsTheKickoutBeSentAgain)
{
    pass_at(8);
    ASSERT_EQ(count(g_kicked, sta1_), 1u);
    pass_at(9);
    EXPECT_EQ(count(g_kicked, sta1_), 1u);
    /* A frame 3 s ago: the count is below the kickout time. */
    g_peer_last[sta1_->wal_peer_ptr] = kBase + 7000000u;
    pass_at(10);
    EXPECT_EQ(sta1_->stako_sent, 0u);
    g_peer_last[sta1_->wal_peer_ptr] = kBase;
    pass_at(11);
    EXPECT_EQ(count(g_kicked, sta1_), 2u);
    /* Heard again (silence below the idle time): everything starts over. */
    g_peer_last[sta1_->wal_peer_ptr] = kBase + 11000000u;
    pass_at(11);
    EXPECT_EQ(sta1_->stako_sent, 0u);
    EXPECT_EQ(sta1_->inactivity_gen, 2u);
}

TEST_F(ApPass, AFailedKickoutIsTriedAgainOnTheNextPass)
{
    g_kick_status = 1;
    pass_at(7);
    pass_at(8);
    EXPECT_EQ(count(g_kicked, sta1_), 2u);
    EXPECT_EQ(sta1_->stako_sent, 0u);
    g_kick_status = 0;
    pass_at(9);
    pass_at(10);
    EXPECT_EQ(count(g_kicked, sta1_), 3u);
    EXPECT_EQ(sta1_->stako_sent, 1u);
}

TEST_F(ApPass, ABatchOfOneResumesAtTheSavedPeerIndex)
{
    mac_->usr_cfg_batch_sz = 1;
    /* The AP's own peer, then the two stations: one peer a pass, and the
     * walk starts over after the last. */
    std::vector<std::vector<const wal_peer *>> asked;
    for (int i = 0; i < 4; i++) {
        g_asked.clear();
        pass_at(1);
        asked.push_back(g_asked);
    }
    const std::vector<const wal_peer *> none, one = {sta1_->wal_peer_ptr}, two = {sta2_->wal_peer_ptr};
    EXPECT_EQ(asked, (std::vector<std::vector<const wal_peer *>>{none, one, two, none}));
    mac_->usr_cfg_batch_sz = 0; /* 100 */
    g_asked.clear();
    pass_at(1);
    EXPECT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(mac_->saved_peer_idx, 0u);
}

}  // namespace
