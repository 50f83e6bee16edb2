/*
 * vdev multi-link support: suspension of a link's home channel (the pause
 * for module 87, the end of the vdev's channel requests and link, event
 * 24), resumption through the critical request and its grant (link, HP and
 * LP requests, parked bandwidth updates, the unpause, event 25) or its end
 * without a grant (event 12), and the partner bitmap.
 *
 * The test plays "WLAN RT0".  The vdev pause, the channel requests, the
 * resource-manager link, the HP and LP requests, the pending bandwidth
 * changes and the rate-control posts are stood in for through the
 * module's table; the vdev's handlers are a recording handler.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"

namespace {

using namespace wlan_test;

struct pause_rec {
    uint32_t vdev_id, timeout, module;
};
std::vector<pause_rec> g_pauses;
std::vector<uint32_t> g_unpauses;
// With 24 the pause is still running when the call returns and the test ends it later through
// g_pause_cb; with 0 it ends inside the call.
int32_t g_pause_result = 24;
wlan_vdev_pause_cb_t g_pause_cb;
int32_t fake_pause(wlan_vdev *v, uint32_t timeout, uint32_t module, wlan_vdev_pause_cb_t cb, void *arg)
{
    g_pauses.push_back({v->vdev_id, timeout, module});
    g_pause_cb = cb;
    // On this path the module's completion runs before the suspension has seen the pause's return
    // value.
    if (g_pause_result == 0 && cb != nullptr)
        cb(v, arg, 0);
    return g_pause_result;
}
int32_t fake_unpause(wlan_vdev *, uint32_t module, wlan_vdev_pause_cb_t, void *)
{
    g_unpauses.push_back(module);
    return 0;
}
std::vector<wlan_vdev_chreq_desc> g_reqs;
std::vector<void *> g_deleted;
uint8_t g_req_obj[4], g_link_obj;
// Keeps a copy of the descriptor and hands out a non-null address as the request. The size is read
// after the push, so the first request gets g_req_obj[1] and the fourth wraps to g_req_obj[0]. The
// objects are single bytes: the handles may be compared and passed back, not read through.
void *fake_chreq_create(wlan_vdev *, const wlan_vdev_chreq_desc *d, resmgr_chreq_cb, void *)
{
    g_reqs.push_back(*d);
    return &g_req_obj[g_reqs.size() % 4];
}
void fake_chreq_delete(void *r) { g_deleted.push_back(r); }
uint32_t g_link_creates, g_link_releases, g_hp_lp;
// Returns the link without storing it in the vdev, so a resmgr_link found after a resumption was
// set by the code under test.
void *fake_link_create(wlan_vdev *)
{
    g_link_creates++;
    return &g_link_obj;
}
// Clears the vdev's pointer itself, unlike fake_chreq_delete(), where clearing the request
// pointers is left to the module.
void fake_link_release(wlan_vdev *v)
{
    g_link_releases++;
    v->resmgr_link = nullptr;
}
void fake_hp_lp(wlan_vdev *) { g_hp_lp++; }
uint32_t fake_bw_pending(wlan_peer *p) { return p->aid == 7 ? 1u : 0u; }
std::vector<std::pair<uint32_t, uint32_t>> g_rc;
void fake_rc(wlan_peer *, uint32_t kind, uint32_t word) { g_rc.push_back({kind, word}); }
void no_ie(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
std::vector<uint32_t> g_link_states;
void fake_link_state(wlan_vdev *, uint32_t s) { g_link_states.push_back(s); }
// Filled by position, so the entries must stay in the order of the fields of wlan_vdev_mlo_ops.
const wlan_vdev_mlo_ops k_ops = {fake_pause,
                                 fake_unpause,
                                 fake_chreq_create,
                                 fake_chreq_delete,
                                 fake_link_create,
                                 fake_link_release,
                                 fake_hp_lp,
                                 fake_bw_pending,
                                 fake_rc,
                                 fake_link_state,
                                 no_ie};

std::vector<uint32_t> g_events;
void evt_rec(wlan_vdev *, void *evt, void *) { g_events.push_back(static_cast<wlan_vdev_event *>(evt)->code); }

wlan_peer g_peers[2];
wlan_vdev *g_peer_vdev;
// Leaves *idx on the peer it found, so the caller has to step the index before asking for the next
// one. For a vdev other than g_peer_vdev the index runs to 2 and the answer is null.
wlan_peer *fake_peer_find(const wlan_vdev *v, uint32_t *idx)
{
    for (; *idx < 2; (*idx)++)
        if (v == g_peer_vdev)
            return &g_peers[*idx];
    return nullptr;
}

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x07};

// Vdev 1 is an access point with a multi-link context, an MLD address and two peers, of which the
// first has a bandwidth change waiting. The handler evt_rec() keeps the codes of its events in
// order.
class VdevMlo : public WlanDevTest<8> {
protected:
    wlan_vdev_ops vdev_ops_{};
    wlan_vdev *v_ = nullptr;
    mlomgr_vdev_mlo_info *info_ = nullptr;

    // The pause result goes back to 24 here because suspend_now() leaves it at 0.
    void prepare() override
    {
        wlan_vdev_mlo_ops_set(&k_ops);
        g_pauses.clear();
        g_unpauses.clear();
        g_reqs.clear();
        g_deleted.clear();
        g_rc.clear();
        g_events.clear();
        g_link_states.clear();
        g_link_creates = g_link_releases = g_hp_lp = 0;
        g_pause_result = 24;
        g_pause_cb = nullptr;
        wlan_vdev_sched_reset();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone, so the failure
        // has to be checked before its results are used.
        if (HasFatalFailure())
            return;
        // Copies the current table and replaces one entry, so the other vdev operations stay as
        // they are. The copy is a member because it has to outlast SetUp().
        vdev_ops_ = *wlan_vdev_ops_get();
        vdev_ops_.peer_find = fake_peer_find;
        wlan_vdev_ops_set(&vdev_ops_);
        bind_wal_vdevs();
        v_ = created(1, WLAN_IC_OPMODE_AP);
        info_ = mlomgr_alloc_vdev_mlo_info(1);
        ASSERT_NE(info_, nullptr);
        memcpy(info_->mld_addr, kMld, 6);
        info_->flags |= WLAN_VDEV_MLO_F_IS_MLO;
        v_->mlo_ctx = info_;
        ASSERT_EQ(wlan_vdev_event_handler_register(v_, evt_rec, nullptr), 0u);
        memset(g_peers, 0, sizeof(g_peers));
        g_peer_vdev = v_;
        for (wlan_peer &p : g_peers) {
            p.vdev = v_;
            p.wal_peer_ptr = reinterpret_cast<wal_peer *>(&p);
            p.peer_flags = WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ;
        }
        g_peers[0].aid = 7; /* the one with a parked change */
    }
    void restore() override
    {
        wlan_vdev_mlo_ops_set(nullptr);
        wlan_vdev_ops_set(nullptr);
        g_peer_vdev = nullptr;
    }
    /* Suspends vdev 1 with the pause done at once. */
    void suspend_now()
    {
        // Result 0 runs the whole suspension inside the call. Events and pauses are then dropped
        // so that a test sees just what the resumption adds; g_link_states is kept, which is why
        // the state 1 still leads the list checked after a grant.
        g_pause_result = 0;
        ASSERT_EQ(mlo_vdev_suspend_home_chan(1), 0u);
        ASSERT_TRUE(wlan_vdev_mlo_test_flag2(v_));
        g_events.clear();
        g_pauses.clear();
    }
};

TEST_F(VdevMlo, SuspensionPausesForModule87EndsTheRequestsAndTheLink)
{
    // Three requests and one link are in place, which accounts for the three deletions and the
    // single release counted below.
    v_->hp_chreq = &g_req_obj[0];
    v_->resmgr_link = &g_link_obj;
    wlan_vdev_sched *s = wlan_vdev_sched_get(v_);
    s->hp_req = &g_req_obj[1];
    s->lp_req = &g_req_obj[2];
    EXPECT_EQ(mlo_vdev_suspend_home_chan(1), 24u);
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].module, 87u);
    EXPECT_EQ(g_pauses[0].timeout, 20000u);
    // The suspended flag and link state 1 are set while the pause is still pending; the requests
    // and the link wait for its end.
    EXPECT_TRUE(wlan_vdev_mlo_test_flag2(v_));
    EXPECT_EQ(g_link_states, (std::vector<uint32_t>{1}));
    /* Nothing ends before the vdev is paused. */
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(g_link_releases, 0u);
    // Plays the end of the pause with status 0. Event 31 has to come before event 24.
    g_pause_cb(v_, nullptr, 0);
    EXPECT_EQ(v_->hp_chreq, nullptr);
    EXPECT_EQ(s->hp_req, nullptr);
    EXPECT_EQ(s->lp_req, nullptr);
    EXPECT_EQ(g_deleted.size(), 3u);
    EXPECT_EQ(g_link_releases, 1u);
    EXPECT_EQ(g_events, (std::vector<uint32_t>{31, 24}));

    /* A suspended link is suspended again with nothing changed. */
    g_pauses.clear();
    g_events.clear();
    EXPECT_EQ(mlo_vdev_suspend_home_chan(1), 0u);
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(wlan_vdev_mlo_test_flag2(v_));
}

TEST_F(VdevMlo, ResumingAnActiveLinkDoesNothing)
{
    EXPECT_EQ(mlo_vdev_resume_home_chan(1), 0u);
    EXPECT_TRUE(g_reqs.empty());
    EXPECT_EQ(g_link_creates, 0u);
    /* A vdev without a context has nothing to suspend either. */
    created(2, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(mlo_vdev_suspend_home_chan(2), 0u);
    EXPECT_TRUE(g_pauses.empty());
}

TEST_F(VdevMlo, ResumptionPostsTheCriticalRequestAndItsGrantBringsTheLinkBack)
{
    suspend_now();
    // The two clock readings bracket the call, since the request's start time is taken somewhere
    // between them.
    const uint32_t before = (uint32_t)plat_get_time_us();
    EXPECT_EQ(mlo_vdev_resume_home_chan(1), 24u);
    const uint32_t after = (uint32_t)plat_get_time_us();
    ASSERT_EQ(g_reqs.size(), 1u);
    const wlan_vdev_chreq_desc &d = g_reqs[0];
    EXPECT_EQ(d.type, 8u);
    EXPECT_EQ(d.priority, 9u);
    EXPECT_GE(d.start_us, before);
    EXPECT_LE(d.start_us, after);
    // The second start lies 1.5 s after the first; the unsigned difference holds even if the
    // 32-bit time wraps between them.
    EXPECT_EQ(d.start2_us - d.start_us, 1500000u);
    EXPECT_EQ(d.duration_us, 30000u);
    EXPECT_EQ(d.interval_us, 30000u);
    EXPECT_EQ(g_link_creates, 1u);
    /* A second resume while the request waits posts no other. */
    EXPECT_EQ(mlo_vdev_resume_home_chan(1), 24u);
    EXPECT_EQ(g_reqs.size(), 1u);

    const uint32_t seq = wlan_log_mem_written();
    // Cleared by hand so that a non-null link after the callback proves the grant put it there.
    v_->resmgr_link = nullptr;
    // Status 0 is the grant. Everything checked from here to the events happens inside this one
    // call.
    mlo_vdev_resume_cb(static_cast<resmgr_chreq *>(info_->resume_req), 0, v_);
    EXPECT_NE(v_->resmgr_link, nullptr);
    EXPECT_EQ(g_hp_lp, 1u);
    auto bw = logs_since(seq, "CHANGE_BW: peer 0x%x");
    ASSERT_EQ(bw.size(), 1u);
    EXPECT_EQ(bw[0].args[0], (uint32_t)(uintptr_t)&g_peers[0]);
    EXPECT_EQ(bw[0].args[4], (uint32_t)WLAN_PEER_BW_80);
    // The peer with aid 7 gets two posts, kind 6 and then kind 2, both with the 80 MHz width its
    // flags allow. The other peer has aid 0, for which fake_bw_pending() answers 0, so it gets
    // none.
    EXPECT_EQ(g_rc, (std::vector<std::pair<uint32_t, uint32_t>>{{6, WLAN_PEER_BW_80}, {2, WLAN_PEER_BW_80}}));
    EXPECT_EQ(g_unpauses, (std::vector<uint32_t>{87}));
    EXPECT_EQ(g_events, (std::vector<uint32_t>{11, 25}));
    EXPECT_FALSE(wlan_vdev_mlo_test_flag2(v_));
    EXPECT_EQ(g_link_states, (std::vector<uint32_t>{1, 0}));
    /* The request stays until the first beacon. */
    EXPECT_NE(info_->resume_req, nullptr);
    wlan_vdev_mlo_first_beacon_recv(v_);
    EXPECT_EQ(info_->resume_req, nullptr);
}

TEST_F(VdevMlo, AResumeRequestEndingWithoutStartLeavesTheLinkSuspended)
{
    suspend_now();
    ASSERT_EQ(mlo_vdev_resume_home_chan(1), 24u);
    // Kept in a local because the callback clears info_->resume_req, and the late call below needs
    // the same handle.
    void *req = info_->resume_req;
    // Status 2 ends the request without a grant: module 87 keeps its pause, and a later resume
    // would find no request waiting.
    mlo_vdev_resume_cb(static_cast<resmgr_chreq *>(req), 2, v_);
    EXPECT_EQ(g_events, (std::vector<uint32_t>{12}));
    EXPECT_TRUE(wlan_vdev_mlo_test_flag2(v_));
    EXPECT_EQ(info_->resume_req, nullptr);
    EXPECT_TRUE(g_unpauses.empty());
    /* After the vdev's delete the callback is ignored. */
    v_->mlo_ctx = nullptr;
    const uint32_t seq = wlan_log_mem_written();
    // The status is a grant, yet without a context the callback just logs.
    mlo_vdev_resume_cb(static_cast<resmgr_chreq *>(req), 0, v_);
    EXPECT_EQ(logs_since(seq, "ignoring mlo_vdev_resume_cb after vdev delete").size(), 1u);
    v_->mlo_ctx = info_;
}

TEST_F(VdevMlo, PartnerBitmapsFollowTheMldAddress)
{
    wlan_vdev *o = created(3, WLAN_IC_OPMODE_AP);
    mlomgr_vdev_mlo_info *oi = mlomgr_alloc_vdev_mlo_info(3);
    memcpy(oi->mld_addr, kMld, 6);
    o->mlo_ctx = oi;
    created(4, WLAN_IC_OPMODE_AP);
    // The bitmap has one bit per vdev id and leaves out the vdev asked about: vdev 1 sees 1 << 3 =
    // 8, vdev 3 sees 1 << 1 = 2. Vdev 4 has no context and so no partners.
    EXPECT_EQ(wlan_vdev_mlo_partner_bitmap(1), 1u << 3);
    EXPECT_EQ(wlan_vdev_mlo_partner_bitmap(3), 1u << 1);
    EXPECT_EQ(wlan_vdev_mlo_partner_bitmap(4), 0u);
    // Ids 0 to 31 fit the 32-bit bitmap; 32 has no bit and gives 0.
    EXPECT_EQ(wlan_vdev_mlo_partner_bitmap(32), 0u);
    EXPECT_EQ(wlan_vdev_mlo_mld_match(o, kMld), 1u);
    // With its address cleared, vdev 3 no longer equals kMld and loses its partner.
    memset(oi->mld_addr, 0, 6);
    EXPECT_EQ(wlan_vdev_mlo_partner_bitmap(3), 0u);
    EXPECT_EQ(wlan_vdev_mlo_mld_match(o, kMld), 0u);
}

}  // namespace
