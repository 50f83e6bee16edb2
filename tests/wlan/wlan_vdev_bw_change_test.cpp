/*
 * vdev bandwidth change without a restart: the host width table, the
 * clamps to the start channel and the AP operating bandwidth, the order of
 * peers and channel when a station or an AP widens and narrows, the
 * unchanged width, the leaky-AP start mode, and the deferral of a
 * suspended multi-link vdev until the MLO manager reports its link active.
 *
 * The test plays "WLAN RT0".  The BSS peer's bandwidth change, the
 * resource-manager link update and the MAC's placement pass are stood in
 * for through the module's table; each records into one ordered list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_bw_change.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"

namespace {

using namespace wlan_test;

/* "peer N" (class N), "link M" (PHY mode M), "sched". */
std::vector<std::string> g_steps;
void fake_peer_bw(wlan_peer *p, uint32_t cls, uint32_t, uint32_t)
{
    g_steps.push_back("peer " + std::to_string(cls));
    wlan_peer_phy_class_to_flags(cls, &p->peer_flags, &p->ext_flags);
}
uint32_t fake_link(wlan_vdev *, const resmgr_vc_chan_param *c)
{
    g_steps.push_back("link " + std::to_string(c->phy_mode));
    return 0;
}
void fake_sched(uint32_t) { g_steps.push_back("sched"); }
const wlan_vdev_bw_ops k_ops = {fake_peer_bw, fake_link, fake_sched};

constexpr uint32_t kVht20 = 8, kVht40 = 9, kVht80 = 10, kVht160 = 15;

class VdevBwChange : public WlanDevTest<4> {
protected:
    wlan_peer bss_{};
    void prepare() override
    {
        wlan_vdev_bw_ops_set(&k_ops);
        wlan_vdev_start_reset();
        g_steps.clear();
    }
    void restore() override { wlan_vdev_bw_ops_set(nullptr); }
    /* An up vdev started on 5180 MHz at PHY mode start_mode. */
    wlan_vdev *up(uint32_t id, uint8_t opmode, uint32_t start_mode)
    {
        wlan_vdev *v = created(id, opmode);
        v->vdev_state |= WLAN_VDEV_STATE_UP;
        v->ap_operate_bw = WLAN_BW_CODE_NONE;
        wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
        info->chan.hdr[0] = 1;
        info->chan.chan.chan_mhz = 5180;
        info->chan.chan.band_center_freq1 = 5210;
        info->chan.chan.phy_mode = start_mode;
        info->saved_chan = info->chan.chan;
        const uint32_t bw = wlan_phymode_table_lookup(start_mode, 0);
        info->bcn_mode_words[0] = info->bcn_mode_words[1] = bw;
        if (opmode == WLAN_IC_OPMODE_STA) {
            bss_.vdev = v;
            wlan_peer_phy_class_to_flags(bw, &bss_.peer_flags, &bss_.ext_flags);
            v->bss_peer = &bss_;
        }
        return v;
    }
    uint32_t chan_mode(wlan_vdev *v) { return wlan_vdev_start_info_get(v)->chan.chan.phy_mode; }
    uint32_t bcn(wlan_vdev *v) { return wlan_vdev_start_info_get(v)->bcn_mode_words[0]; }
};

using steps = std::vector<std::string>;

TEST(VdevBwCodes, HostWidthsValidCodesAndPeerPhyTypes)
{
    EXPECT_EQ(wlan_bw_code_valid(0), 0u);
    for (uint32_t c = 1; c <= 4; c++)
        EXPECT_EQ(wlan_bw_code_valid(c), c);
    EXPECT_EQ(wlan_bw_code_valid(5), 0u);
    EXPECT_EQ(wlan_bw_code_valid(0xFF), 0u);

    const struct {
        uint32_t flags, ext;
        uint32_t kind0, kind1, kind2;
    } rows[] = {
        {0, 0, 0, 0, 0},
        {1u << 12, 0, 0, 0, 1},                             /* HT only */
        {(1u << 12) | (1u << 13), 0, 1, 1, 1},              /* HT 40 */
        {(1u << 25) | (1u << 26), 0, 2, 2, 3},              /* VHT 80 */
        {(1u << 10) | (1u << 30) | (1u << 26), 0, 3, 3, 7}, /* HE 160 */
        {(1u << 10), (1u << 0) | (1u << 1), 4, 9, 11},      /* EHT 320 */
    };
    for (const auto &r : rows) {
        wlan_peer p{};
        p.peer_flags = r.flags;
        p.ext_flags = r.ext;
        SCOPED_TRACE(r.flags);
        EXPECT_EQ(wlan_peer_get_rc_phy_type(&p, 0), r.kind0);
        EXPECT_EQ(wlan_peer_get_rc_phy_type(&p, 1), r.kind1);
        EXPECT_EQ(wlan_peer_get_rc_phy_type(&p, 2), r.kind2);
    }
    EXPECT_EQ(wlan_peer_get_rc_phy_type(nullptr, 0), 0u);
}

TEST_F(VdevBwChange, HostWidthsMapToCodesAndInvalidOnesChangeNothing)
{
    wlan_vdev *v = up(0, WLAN_IC_OPMODE_AP, kVht160);
    /* Host widths 0-4, 8 and 9 and the code each stores. */
    const uint32_t ok[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {8, 3}, {9, 3}};
    for (const auto &w : ok) {
        SCOPED_TRACE(w[0]);
        wlan_vdev_change_bw_with_notify(v, w[0]);
        /* 320 MHz (8, 9) is clamped to the 160 MHz start channel. */
        EXPECT_EQ(v->req_bw, w[1]);
    }
    const uint32_t before = v->req_bw;
    for (uint32_t w : {5u, 6u, 7u, 10u, 0xFFFFFFFFu}) {
        g_steps.clear();
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_change_bw_with_notify(v, w);
        auto l = logs_since(mark, "wlan_vdev_change_bw_with_notify invalid VDEV or wmi_chan_width %d is invalid");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, std::vector<uint32_t>{w});
        EXPECT_TRUE(g_steps.empty());
        EXPECT_EQ(v->req_bw, before);
    }
    /* A vdev that is not up, a free one and none at all. */
    wlan_vdev *down = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev *free_slot = vdev(2);
    for (wlan_vdev *x : {down, free_slot, static_cast<wlan_vdev *>(nullptr)}) {
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_change_bw_with_notify(x, 0);
        EXPECT_EQ(logs_since(mark, "wlan_vdev_change_bw_with_notify invalid VDEV").size(), 1u);
    }
    EXPECT_TRUE(g_steps.empty());
}

TEST_F(VdevBwChange, WiderThanTheStartChannelOrTheApOperatingWidthIsClamped)
{
    wlan_vdev *v = up(0, WLAN_IC_OPMODE_AP, kVht80);
    wlan_vdev_change_bw_with_notify(v, 3);
    EXPECT_EQ(v->req_bw, 2u);
    EXPECT_TRUE(g_steps.empty()); /* 80 MHz already */

    v->ap_operate_bw = 1;
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_change_bw_with_notify(v, 2);
    EXPECT_EQ(v->req_bw, 1u);
    EXPECT_EQ(chan_mode(v), kVht40);
    EXPECT_EQ(bcn(v), 1u);
    auto l = logs_since(mark, "wlan_vdev_start_bw_change: vdev_id=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, kVht80, 1, kVht80, kVht40, 2, 1, 0, 0}));
}

TEST_F(VdevBwChange, AnApNarrowsTheBeaconFirstAndWidensItFirst)
{
    wlan_vdev *v = up(0, WLAN_IC_OPMODE_AP, kVht80);
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_change_bw_with_notify(v, 0);
    EXPECT_EQ(bcn(v), 0u);
    EXPECT_EQ(chan_mode(v), kVht20);
    EXPECT_EQ(g_steps, (steps{"link 8", "sched"}));
    auto s = logs_since(mark, "wlan_vdev_bw_change_smps_compl_cb status %d");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, std::vector<uint32_t>{17});

    g_steps.clear();
    wlan_vdev_change_bw_with_notify(v, 2);
    EXPECT_EQ(bcn(v), 2u);
    EXPECT_EQ(chan_mode(v), kVht80);
    EXPECT_EQ(g_steps, (steps{"link 10", "sched"}));

    /* The same width again: nothing, unless the channel's mode differs. */
    g_steps.clear();
    wlan_vdev_change_bw_with_notify(v, 2);
    EXPECT_TRUE(g_steps.empty());
    /* A 20 MHz beacon on the 80 MHz channel asked for 20 MHz: the peers
     * already use it, the channel is narrowed. */
    wlan_vdev_start_info_get(v)->bcn_mode_words[0] = 0;
    wlan_vdev_change_bw_with_notify(v, 0);
    EXPECT_EQ(g_steps, (steps{"link 8", "sched"}));
}

TEST_F(VdevBwChange, AStationWidensThePeerBeforeTheLinkAndNarrowsItBefore)
{
    wlan_vdev *v = up(0, WLAN_IC_OPMODE_STA, kVht80);
    wlan_vdev_change_bw_with_notify(v, 1);
    EXPECT_EQ(g_steps, (steps{"peer 1", "link 9", "sched"}));
    EXPECT_EQ(wlan_peer_get_rc_phy_type(&bss_, 0), 1u);

    g_steps.clear();
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_change_bw_with_notify(v, 2);
    EXPECT_EQ(g_steps, (steps{"peer 2", "link 10", "sched"}));
    EXPECT_EQ(logs_since(mark, "wlan_vdev_bw_change_smps_compl_cb status %d").size(), 1u);
}

TEST_F(VdevBwChange, LeakyApPendingAppliesTheStartModeInstead)
{
    wlan_vdev *v = up(0, WLAN_IC_OPMODE_AP, kVht80);
    v->leaky_ap_flags = WLAN_VDEV_LEAKY_AP_DETECT_REQ_PEND | WLAN_VDEV_LEAKY_AP_DETECT_ENABLED;
    const uint32_t mark = wlan_log_mem_written();
    wlan_vdev_change_bw_with_notify(v, 0);
    EXPECT_EQ(bcn(v), 0u);
    EXPECT_EQ(g_steps, (steps{"link 10", "sched"}));
    auto l = logs_since(mark, "wlan_vdev_start_bw_change: vdev_id=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[7], 1u);
    EXPECT_EQ(l[0].args[8], 1u);
    /* Equal widths with a mode other than the start's: the start's. */
    g_steps.clear();
    wlan_vdev_start_info_get(v)->chan.chan.phy_mode = 18;
    wlan_vdev_start_info_get(v)->bcn_mode_words[0] = 2;
    wlan_vdev_change_bw_with_notify(v, 2);
    EXPECT_EQ(g_steps, (steps{"link 10", "sched"}));
}

TEST_F(VdevBwChange, ASuspendedLinkChangesOnlyWhenTheMloManagerReportsItActive)
{
    wlan_vdev *v = up(1, WLAN_IC_OPMODE_AP, kVht80);
    const uint8_t mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
    mlomgr_ml_bss *b = mlomgr_ml_bss_alloc(2, mld);
    ASSERT_NE(b, nullptr);
    mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(1);
    ASSERT_NE(info, nullptr);
    info->ml_bss = b;
    info->flags |= WLAN_VDEV_MLO_F_IS_MLO | WLAN_VDEV_MLO_F_SUSPENDED;
    v->mlo_ctx = info;

    wlan_vdev_change_bw_with_notify(v, 0);
    EXPECT_TRUE(g_steps.empty());
    EXPECT_NE(b->cb_head, nullptr);
    EXPECT_EQ(v->req_bw, 0u);

    mlomgr_ml_link link{};
    link.vdev_id = 1;
    const uint32_t mark = wlan_log_mem_written();
    mlomgr_notify_link_state(b, &link, MLOMGR_NOTIF_ACTIVATING);
    EXPECT_TRUE(g_steps.empty());
    info->flags &= ~WLAN_VDEV_MLO_F_SUSPENDED;
    mlomgr_notify_link_state(b, &link, MLOMGR_NOTIF_ACTIVE);
    EXPECT_EQ(g_steps, (steps{"link 8", "sched"}));
    EXPECT_EQ(b->cb_head, nullptr);
    auto l = logs_since(mark, "WLAN_VDEV_BW_CHANGE_NOTIFY_MLO_EVT %d %d");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, MLOMGR_NOTIF_ACTIVATING}));
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{1, MLOMGR_NOTIF_ACTIVE}));

    /* An event of a vdev that is not up is refused. */
    link.vdev_id = 3;
    wlan_vdev_bw_change_mlo_evt_handler(b, nullptr, nullptr);
    const mlomgr_notif n = {MLOMGR_NOTIF_ACTIVE, 0, 3, 0};
    const uint32_t m2 = wlan_log_mem_written();
    wlan_vdev_bw_change_mlo_evt_handler(b, nullptr, &n);
    EXPECT_EQ(logs_since(m2, "wlan_vdev_bw_change_mlo_evt_handler invalid VDEV").size(), 1u);
    v->mlo_ctx = nullptr;
}

}  // namespace
