/*
 * The MLO manager and the link state machine: ML BSSs and their links
 * (logical ids, the fifth link, links of vanished vdevs, known hardware
 * links, the anchor and its move, the ML BSS's end), event callbacks and
 * id conversions, link-bitmap requests one link at a time, the state lock,
 * the mended module bits, the state machine's sequences, the vdev-event
 * bridge and the two trace rings.
 *
 * The test plays "WLAN RT0" with a timer list on a virtual clock, so that
 * the state-lock timer runs when the test runs it.  The home-channel
 * resume and suspend of the link vdevs are stood in for through the state
 * machine's table: done at once or left under way, as each case needs;
 * their completions arrive as the events the vdev would send.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/vdev/wlan_vdev_pause.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_config_test.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
const uint8_t kPeerMld[6] = {0x02, 0x50, 0x4D, 0x4C, 0x44, 0x02};

/* The home channel as the state machine sees it: done at once or under way. */
bool g_resume_sync = true, g_suspend_sync = true;
std::vector<uint32_t> g_resumes, g_suspends;
uint32_t fake_resume(uint32_t vdev_id)
{
    g_resumes.push_back(vdev_id);
    return g_resume_sync ? 0u : 24u;
}
uint32_t fake_suspend(uint32_t vdev_id)
{
    g_suspends.push_back(vdev_id);
    return g_suspend_sync ? 0u : 24u;
}
const mlo_link_sm_ops k_sm_ops = {fake_resume, fake_suspend};

struct notif_rec {
    uint32_t code, link_id;
};
std::vector<notif_rec> g_notifs;
void record_cb(mlomgr_ml_bss *, void *, const mlomgr_notif *n) { g_notifs.push_back({n->code, n->link_id}); }

struct done_rec {
    int32_t status;
    uint32_t cur_active;
};
std::vector<done_rec> g_done;
void bitmap_done(mlomgr_ml_bss *b, void *, int32_t status) { g_done.push_back({status, b->cur_active_bitmap}); }
std::vector<uint32_t> g_locks;
void lock_cb(mlomgr_ml_bss *b, void *) { g_locks.push_back(b->cur_active_bitmap); }

class MloMgr : public WlanDevTest<8> {
protected:
    virtual_rt0::Thread rt0_;

    void prepare() override
    {
        mlo_link_sm_ops_set(&k_sm_ops);
        g_resume_sync = g_suspend_sync = true;
        g_resumes.clear();
        g_suspends.clear();
        g_notifs.clear();
        g_done.clear();
        g_locks.clear();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt0_.enter());
        (void)mlomgr_init(nullptr, dev_);
    }
    void TearDown() override
    {
        mlomgr_reset();
        rt0_.leave();
        WlanDevTest::TearDown();
    }
    void restore() override { mlo_link_sm_ops_set(nullptr); }

    /* A link of a partner chip (no vdev of this device) of the AP ML BSS. */
    static mlomgr_ml_link *partner(uint32_t hw, uint32_t flags = MLOMGR_CREATE_F_AP, uint32_t *existed = nullptr,
                                   uint8_t opmode = WLAN_IC_OPMODE_AP)
    {
        mlomgr_link_params p{};
        p.vdev_id = (uint8_t)(10 + hw);
        p.opmode = opmode;
        p.hw_link_id = (uint8_t)hw;
        memcpy(p.mld_addr, kMld, 6);
        p.flags = flags;
        return mlomgr_create_link(&p, existed);
    }
    /* The link of vdev id on this chip. */
    mlomgr_ml_link *local(uint32_t id, uint32_t hw, uint8_t opmode = WLAN_IC_OPMODE_AP)
    {
        mlomgr_link_params p{};
        p.vdev_id = (uint8_t)id;
        p.opmode = opmode;
        p.hw_link_id = (uint8_t)hw;
        memcpy(p.mld_addr, kMld, 6);
        p.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_LOCAL;
        return mlomgr_create_link(&p, nullptr);
    }
    void run_timers()
    {
        for (int i = 0; i < 8 && rt0_.next_expiry() != UINT64_MAX; i++)
            rt0_.run();
    }
    static uint32_t logged(uint32_t seq, const std::string &fmt)
    {
        uint32_t n = 0;
        for (const log_rec &r : logs_since(seq, fmt))
            n += r.fmt == fmt ? 1u : 0u;
        return n;
    }
};

/* ---- ML BSS and links --------------------------------------------------------------------- */

TEST_F(MloMgr, AFifthLinkGetsLogicalIdFourAndIsNotCreated)
{
    for (uint32_t hw = 0; hw < 4; hw++) {
        mlomgr_ml_link *l = partner(hw);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->link_id, hw);
    }
    mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(kMld);
    ASSERT_NE(b, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(partner(4), nullptr);
    auto ids = logs_since(seq, "resmgr_mlomgr_alloc_ml_link_id");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].args[0], 4u);
    EXPECT_EQ(b->valid_link_bitmap, 0xFu);
    EXPECT_EQ(mlomgr_find_link_by_hw_link_id(b, 4), nullptr);
}

TEST_F(MloMgr, LinksOfVanishedVdevsBadHardwareIdsAndKnownLinks)
{
    /* A link of this chip for a vdev no longer in the table. */
    EXPECT_EQ(local(5, 0), nullptr);
    EXPECT_EQ(mlomgr_ml_bss_count(), 0u);
    /* Hardware link ids above 5. */
    EXPECT_EQ(partner(6), nullptr);
    EXPECT_EQ(mlomgr_ml_bss_count(), 0u);
    /* An existing hardware link id keeps its link. */
    mlomgr_ml_link *a = partner(2);
    uint32_t existed = 0;
    EXPECT_EQ(partner(2, MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_COPY, &existed), a);
    EXPECT_EQ(existed, 1u);
    EXPECT_TRUE(a->flags & MLOMGR_LINK_F_CREATOR);
    EXPECT_EQ(mlomgr_find_ml_bss_by_ml_bssid(kMld)->valid_link_bitmap, 1u);
}

TEST_F(MloMgr, StationLinksStartActiveAccessPointLinksInactiveWithTheirAnchorMarks)
{
    mlomgr_ml_link *ap = partner(0, MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_ANCHOR);
    ASSERT_NE(ap, nullptr);
    mlomgr_ml_bss *b = ap->ml_bss;
    EXPECT_EQ(b->opmode, MLOMGR_OPMODE_AP);
    EXPECT_EQ(ap->current, 0u);
    EXPECT_EQ(ap->state, MLO_LINK_INACTIVE);
    EXPECT_EQ(ap->flags & 0xFu, 0xFu);
    EXPECT_EQ(b->anchor_link_id, 0u);
    mlomgr_ml_link *plain = partner(1);
    EXPECT_EQ(plain->flags & 0xFu, MLOMGR_LINK_F_AP);
    EXPECT_EQ(b->cur_active_bitmap, 0u);
    /* Deleting the anchor with no active link leaves none. */
    mlomgr_delete_link(ap);
    EXPECT_EQ(b->anchor_link_id, MLOMGR_ANCHOR_NONE);

    const uint8_t sta_mld[6] = {0x02, 0x53, 0x54, 0x41, 0, 1};
    mlomgr_link_params p{};
    p.opmode = WLAN_IC_OPMODE_STA;
    memcpy(p.mld_addr, sta_mld, 6);
    mlomgr_ml_link *s[3];
    for (uint32_t i = 0; i < 3; i++) {
        p.vdev_id = (uint8_t)(20 + i);
        p.hw_link_id = (uint8_t)i;
        s[i] = mlomgr_create_link(&p, nullptr);
        ASSERT_NE(s[i], nullptr);
        EXPECT_EQ(s[i]->current, 1u);
        EXPECT_EQ(s[i]->state, MLO_LINK_ACTIVE);
    }
    mlomgr_ml_bss *sb = s[0]->ml_bss;
    EXPECT_EQ(sb->opmode, MLOMGR_OPMODE_STA);
    EXPECT_EQ(sb->cur_active_bitmap, 0x7u);
    mlomgr_set_anchor_link(sb, 1);
    EXPECT_EQ(sb->anchor_link_id, 1u);
    /* Deleting the anchor moves it to the lowest active link. */
    mlomgr_delete_link(s[1]);
    EXPECT_EQ(sb->anchor_link_id, 0u);
    EXPECT_TRUE(s[0]->flags & MLOMGR_LINK_F_ANCHOR);
}

TEST_F(MloMgr, TheMlBssGoesWithItsLastLinkAndPeer)
{
    mlomgr_ml_peer_pool_init(2);
    mlomgr_ml_link *l = partner(0);
    mlomgr_ml_bss *b = l->ml_bss;
    mlomgr_ml_peer *mp = mlomgr_wlan_ml_peer_alloc(b, kPeerMld, 3);
    ASSERT_NE(mp, nullptr);
    wlan_peer peer{};
    peer.ml_peer = mp;
    mp->links[0].flags = MLOMGR_PEER_LINK_F_VALID;
    mp->links[0].peer = &peer;
    mp->link_cnt = 1;
    const uint32_t seq = wlan_log_mem_written();
    mlomgr_delete_link(l);
    EXPECT_EQ(mlomgr_ml_bss_count(), 1u);
    mlomgr_wlan_ml_peer_teardown(&peer);
    EXPECT_EQ(mlomgr_ml_bss_count(), 0u);
    EXPECT_EQ(logged(seq, "mlomgr_ml_bss_free ml_bss = 0x%x"), 1u);
}

/* ---- callbacks and conversions ------------------------------------------------------------- */

template <int N>
void cb_n(mlomgr_ml_bss *, void *, const mlomgr_notif *)
{}
template <int... N>
std::vector<mlomgr_event_cb> cbs(std::integer_sequence<int, N...>)
{
    return {cb_n<N>...};
}

TEST_F(MloMgr, CallbacksGetEveryNotificationInOrder)
{
    mlomgr_ml_link *a = partner(0);
    mlomgr_ml_bss *b = a->ml_bss;
    EXPECT_EQ(mlomgr_register_event_callback(b, record_cb, nullptr), MLOMGR_OK);
    EXPECT_EQ(mlomgr_register_event_callback(b, record_cb, nullptr), MLOMGR_E_ALREADY);
    EXPECT_EQ(mlomgr_register_event_callback(nullptr, record_cb, nullptr), MLOMGR_E_INVALID);
    mlomgr_ml_link *c = partner(1);
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 1u << c->link_id, c->link_id, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 1u << a->link_id, MLOMGR_ANCHOR_NONE, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    run_timers();
    mlomgr_delete_link(c);
    std::vector<uint32_t> codes;
    for (const notif_rec &n : g_notifs)
        codes.push_back(n.code);
    /* created, activation started, active, anchor set, deactivation
     * started, inactive, (the other link) activation started, active,
     * deleted. */
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 2, 3, 6, 4, 5, 2, 3, 1}));
    EXPECT_EQ(mlomgr_deregister_event_callback(b, record_cb, nullptr), MLOMGR_OK);
    EXPECT_EQ(mlomgr_deregister_event_callback(b, record_cb, nullptr), MLOMGR_E_NOT_FOUND);
    /* The records run out. */
    auto all = cbs(std::make_integer_sequence<int, MLOMGR_EVT_CB_POOL + 1>{});
    int32_t last = MLOMGR_OK;
    for (mlomgr_event_cb cb : all)
        last = mlomgr_register_event_callback(b, cb, nullptr);
    EXPECT_EQ(last, MLOMGR_E_NO_MEM);
}

TEST_F(MloMgr, IeeeAndLogicalIdsConvertAnd255ForUnknownIds)
{
    mlomgr_ml_link *a = partner(3);
    mlomgr_ml_bss *b = a->ml_bss;
    mlomgr_link_prop e{};
    e.ieee_link_id = 9;
    EXPECT_EQ(mlomgr_set_link_props(b, 0, &e), MLOMGR_OK);
    EXPECT_EQ(mlomgr_set_link_props(b, 4, &e), MLOMGR_E_INVALID);
    EXPECT_EQ(mlomgr_logical_to_ieee(b, 0), 9u);
    EXPECT_EQ(mlomgr_ieee_to_logical(b, 9), 0u);
    EXPECT_EQ(mlomgr_logical_bmap_to_ieee(b, 0x1u), 1u << 9);
    EXPECT_EQ(mlomgr_ieee_bmap_to_logical(b, 1u << 9), 0x1u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(mlomgr_logical_to_ieee(b, 2), 255u);
    EXPECT_EQ(mlomgr_ieee_to_logical(b, 7), 255u);
    EXPECT_EQ(logged(seq, "resmgr_mlomgr_logical_link_id_to_ieee_link_id link_id %d not valid"), 1u);
    EXPECT_EQ(logged(seq, "resmgr_mlomgr_ieee_link_id_to_logical_link_id ieee_link_id %d not found"), 1u);
}

/* ---- link-bitmap requests and the state lock --------------------------------------------- */

TEST_F(MloMgr, InvalidAndCurrentBitmapsCompleteAtOnce)
{
    mlomgr_ml_link *a = partner(0);
    mlomgr_ml_bss *b = a->ml_bss;
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x2u, 0, bitmap_done, nullptr), MLOMGR_OK);
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x1u, 0, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[0].status, MLOMGR_E_INVALID);
    EXPECT_EQ(g_done[1].status, MLOMGR_OK);
    EXPECT_EQ(b->cur_active_bitmap, 0x1u);
    /* Equal to the current bitmap: only the anchor is set. */
    g_done.clear();
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x1u, 0, bitmap_done, nullptr), MLOMGR_OK);
    const size_t activations = g_resumes.size();
    mlomgr_process_link_bitmap_requests(b);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, MLOMGR_OK);
    EXPECT_EQ(g_resumes.size(), activations);
    EXPECT_EQ(b->anchor_link_id, 0u);
}

TEST_F(MloMgr, LinksLeaveOneAtATimeThenTheRequestedOnesJoin)
{
    mlomgr_ml_link *l[3] = {partner(0), partner(1), partner(2)};
    mlomgr_ml_bss *b = l[0]->ml_bss;
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x3u, 0, nullptr, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    run_timers();
    ASSERT_EQ(b->cur_active_bitmap, 0x3u);

    g_resume_sync = g_suspend_sync = false;
    g_suspends.clear();
    g_resumes.clear();
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x4u, 2, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    EXPECT_EQ(g_suspends, (std::vector<uint32_t>{10}));
    /* A further request is held while links move. */
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x1u, 0, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    EXPECT_EQ(logs_since(seq, "resmgr_mlomgr_allow_new_active_bitmap_req DO NOT ALLOW").size(), 1u);

    mlo_link_sm_post(l[0], MLO_LINK_EV_SUSPENDED);
    run_timers();
    EXPECT_EQ(g_suspends, (std::vector<uint32_t>{10, 11}));
    EXPECT_TRUE(g_resumes.empty());
    mlo_link_sm_post(l[1], MLO_LINK_EV_SUSPENDED);
    run_timers();
    EXPECT_EQ(g_resumes, (std::vector<uint32_t>{12}));
    EXPECT_TRUE(g_done.empty());
    mlo_link_sm_post(l[2], MLO_LINK_EV_RESUMED);
    ASSERT_GE(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, MLOMGR_OK);
    EXPECT_EQ(g_done[0].cur_active, 0x4u);
    EXPECT_EQ(b->anchor_link_id, 2u);
}

TEST_F(MloMgr, TheStateLockWaitsForSettledLinksAndReleaseResumesRequests)
{
    mlomgr_ml_link *l[2] = {partner(0), partner(1)};
    mlomgr_ml_bss *b = l[0]->ml_bss;
    /* Steady: locked at once. */
    EXPECT_EQ(mlomgr_acquire_bss_state_lock(b, 40, lock_cb, nullptr), MLOMGR_OK);
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x1u, 0, bitmap_done, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    EXPECT_TRUE(g_done.empty());
    mlomgr_release_bss_state_lock(b, 40);
    run_timers();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(b->cur_active_bitmap, 0x1u);

    /* Moving: queued, called back once the links settle. */
    g_resume_sync = false;
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x3u, 0, nullptr, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    EXPECT_EQ(mlomgr_acquire_bss_state_lock(b, 41, lock_cb, nullptr), MLOMGR_PENDING);
    EXPECT_TRUE(g_locks.empty());
    mlo_link_sm_post(l[1], MLO_LINK_EV_RESUMED);
    EXPECT_EQ(g_locks, (std::vector<uint32_t>{0x3u}));
    EXPECT_NE(b->lock_held, 0u);
}

/* A withdrawn request leaves the queue: when the links settle only the
 * other module's request is called back and holds the lock. */
TEST_F(MloMgr, AWithdrawnLockRequestIsNeverCalledBack)
{
    mlomgr_ml_link *l[2] = {partner(0), partner(1)};
    mlomgr_ml_bss *b = l[0]->ml_bss;
    g_resume_sync = false;
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x3u, 0, nullptr, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    ASSERT_EQ(mlomgr_acquire_bss_state_lock(b, 41, lock_cb, nullptr), MLOMGR_PENDING);
    ASSERT_EQ(mlomgr_acquire_bss_state_lock(b, 42, lock_cb, nullptr), MLOMGR_PENDING);
    mlomgr_withdraw_bss_state_lock(b, 41);
    EXPECT_EQ(b->lock_wanted, wlan_module_id_to_mask(42));
    mlo_link_sm_post(l[0], MLO_LINK_EV_RESUMED);
    mlo_link_sm_post(l[1], MLO_LINK_EV_RESUMED);
    EXPECT_EQ(g_locks, (std::vector<uint32_t>{0x3u}));
    EXPECT_EQ(b->lock_held, wlan_module_id_to_mask(42));
    EXPECT_EQ(b->lock_head, nullptr);
    /* Withdrawing leaves a lock the module holds. */
    mlomgr_withdraw_bss_state_lock(b, 42);
    EXPECT_EQ(b->lock_held, wlan_module_id_to_mask(42));
    mlomgr_release_bss_state_lock(b, 42);
    EXPECT_EQ(b->lock_held, 0u);
}

/* The vdev manager's developer test 8 queues an active-link bitmap with
 * its anchor for the vdev's ML BSS and runs the queue: the links move and
 * the anchor is set; a bitmap of no valid link completes without a change;
 * a vdev without ML BSS or an anchor past a byte queues nothing. */
TEST_F(MloMgr, TheDeveloperTestQueuesTheVdevsActiveLinks)
{
    mlomgr_ml_link *l[2] = {partner(0), partner(1)};
    mlomgr_ml_bss *b = l[0]->ml_bss;
    mlomgr_vdev_mlo_info mi{};
    mi.ml_bss = b;
    wlan_vdev *v = created(0, WLAN_IC_OPMODE_AP);
    const auto run = [](std::vector<uint32_t> a) { return wlan_vdev_config_test((uint32_t)a.size(), a.data(), 0); };
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(run({8, 0x3, 1}), 14u) << "no multi-link context";
    v->mlo_ctx = &mi;
    EXPECT_EQ(run({8, 0x3, 0x100}), 14u) << "an anchor past a byte";
    EXPECT_EQ(b->cur_active_bitmap, 0u);
    EXPECT_EQ(run({8, 0x3, 1}), 0u);
    run_timers();
    EXPECT_EQ(b->cur_active_bitmap, 0x3u);
    EXPECT_EQ(b->anchor_link_id, 1u);
    EXPECT_EQ(run({8, 0x8}), 0u) << "queued, then refused by the MLO manager";
    run_timers();
    EXPECT_EQ(b->cur_active_bitmap, 0x3u);
    EXPECT_EQ(b->anchor_link_id, 1u);
    const auto logs = logs_since(seq, "wlan_vdev_unit_test: mlo_set_active_link_bitmap");
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0xFFFFFFFFu, 0x3, 1}));
    EXPECT_EQ(logs[2].args, (std::vector<uint32_t>{b->slot, 0x3, 1}));
    EXPECT_EQ(logs[3].args, (std::vector<uint32_t>{b->slot, 0x8, 0xFF}));
    v->mlo_ctx = nullptr;
}

TEST_F(MloMgr, ModulesWithoutABitAreRefusedWithAnErrorTrace)
{
    mlomgr_ml_bss *b = partner(0)->ml_bss;
    /* Module ids above 150 have no index at all. */
    uint32_t t0 = trace_idx();
    EXPECT_EQ(mlomgr_acquire_bss_state_lock(b, 151, lock_cb, nullptr), MLOMGR_E_INVALID);
    EXPECT_EQ(mlomgr_request_link_bitmap(b, 200, 1, 0, nullptr, nullptr), MLOMGR_E_INVALID);
    EXPECT_EQ(traces_since(t0), 2u);
    /* A module whose index is 32 or more: no shift past the 32-bit bitmaps.
     * In a fresh map, modules in id order take the indexes until one gets
     * index 32 or above. */
    plat_module_idx_reset();
    uint32_t high = 0;
    for (uint32_t m = 0; m <= 150 && high == 0; m++) {
        const uint8_t idx = plat_module_idx_get(m);
        if (idx != 0xFFu && idx >= 32)
            high = m;
    }
    ASSERT_NE(high, 0u);
    t0 = trace_idx();
    EXPECT_EQ(mlomgr_acquire_bss_state_lock(b, high, lock_cb, nullptr), MLOMGR_E_INVALID);
    EXPECT_EQ(traces_since(t0), 1u);
    EXPECT_EQ(mlomgr_request_link_bitmap(b, high, 1, 0, nullptr, nullptr), MLOMGR_E_INVALID);
    EXPECT_EQ(b->lock_held, 0u);
    EXPECT_EQ(b->lock_wanted, 0u);
    EXPECT_EQ(b->req_head, nullptr);
    plat_module_idx_reset();
}

/* ---- the link state machine ----------------------------------------------------------------- */

struct sm_case {
    const char *name;
    bool resume_sync, suspend_sync;
    uint32_t start;                                   /* 0 inactive, 4 active */
    std::vector<std::pair<uint32_t, uint32_t>> steps; /* {target, event}; target 9 keeps it */
    std::vector<std::pair<uint32_t, uint32_t>> changes;
};

class MloLinkSm : public MloMgr, public ::testing::WithParamInterface<sm_case> {};

TEST_P(MloLinkSm, SequencesOfStates)
{
    const sm_case &c = GetParam();
    g_resume_sync = c.resume_sync;
    g_suspend_sync = c.suspend_sync;
    created(1, WLAN_IC_OPMODE_AP);
    mlomgr_ml_link *l = local(1, 0);
    ASSERT_NE(l, nullptr);
    if (c.start == MLO_LINK_ACTIVE) {
        g_resume_sync = true;
        l->target = 1;
        mlo_link_sm_post(l, MLO_LINK_EV_ACTIVATE);
        g_resume_sync = c.resume_sync;
        ASSERT_EQ(l->state, MLO_LINK_ACTIVE);
    }
    const uint32_t seq = wlan_log_mem_written();
    for (const auto &st : c.steps) {
        if (st.first != 9)
            l->target = st.first;
        mlo_link_sm_post(l, st.second);
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const log_rec &r : logs_since(seq, "MLO_MGR_LINK_SM_%d:  %d => %d")) {
        EXPECT_EQ(r.args[0], 1u) << c.name;
        got.push_back({r.args[1], r.args[2]});
    }
    EXPECT_EQ(got, c.changes) << c.name;
    /* Every posted event is logged with the state it found. */
    EXPECT_GE(logs_since(seq, "MLO_MGR_LINK_SM_%d_EVENT: %d < %d").size(), c.steps.size()) << c.name;
}

const sm_case kSmCases[] = {
    {"synchronous_resume", true, true, 0, {{1, MLO_LINK_EV_ACTIVATE}}, {{0, 1}, {1, 2}, {2, 4}}},
    {"deactivate_while_activating",
     false,
     false,
     0,
     {{1, MLO_LINK_EV_ACTIVATE}, {0, MLO_LINK_EV_DEACTIVATE}, {9, MLO_LINK_EV_RESUMED}, {9, MLO_LINK_EV_SUSPENDED}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {1, 0}}},
    {"activate_while_deactivating",
     true,
     false,
     4,
     {{0, MLO_LINK_EV_DEACTIVATE}, {1, MLO_LINK_EV_ACTIVATE}, {9, MLO_LINK_EV_SUSPENDED}},
     {{4, 3}, {3, 2}, {2, 4}}},
    {"deactivate_when_inactive", true, true, 0, {{0, MLO_LINK_EV_DEACTIVATE}}, {}},
    {"activate_when_active", true, true, 4, {{1, MLO_LINK_EV_ACTIVATE}}, {}},
};
INSTANTIATE_TEST_SUITE_P(Table, MloLinkSm, ::testing::ValuesIn(kSmCases),
                         [](const ::testing::TestParamInfo<sm_case> &i) { return std::string(i.param.name); });

TEST_F(MloMgr, VdevEvents24And25BecomeSuspendedAndResumed)
{
    g_resume_sync = g_suspend_sync = false;
    wlan_vdev *v = created(2, WLAN_IC_OPMODE_AP);
    mlomgr_ml_link *l = local(2, 1);
    ASSERT_NE(l, nullptr);
    l->target = 1;
    mlo_link_sm_post(l, MLO_LINK_EV_ACTIVATE);
    ASSERT_EQ(l->state, MLO_LINK_ACTIVATING);
    wlan_vdev_event ev{};
    ev.code = 25;
    wlan_vdev_event_notify(v, &ev);
    EXPECT_EQ(l->state, MLO_LINK_ACTIVE);
    l->target = 0;
    mlo_link_sm_post(l, MLO_LINK_EV_DEACTIVATE);
    ASSERT_EQ(l->state, MLO_LINK_DEACTIVATING);
    ev.code = 7; /* other vdev events are no link events */
    wlan_vdev_event_notify(v, &ev);
    EXPECT_EQ(l->state, MLO_LINK_DEACTIVATING);
    ev.code = 24;
    wlan_vdev_event_notify(v, &ev);
    EXPECT_EQ(l->state, MLO_LINK_INACTIVE);
    /* The bridge goes with the link. */
    mlomgr_delete_link(l);
    const uint32_t seq = wlan_log_mem_written();
    ev.code = 25;
    wlan_vdev_event_notify(v, &ev);
    EXPECT_TRUE(logs_since(seq, "MLO_MGR_LINK_SM_").empty());
}

TEST_F(MloMgr, TheTraceRingsHoldFiftyAndTwentyRecords)
{
    (void)mlomgr_init(nullptr, dev_);
    for (uint32_t i = 0; i < 51; i++)
        resmgr_conc_trace_link_state(i, 0, 1, 0);
    uint32_t next = 0;
    const resmgr_conc_link_rec *ring = resmgr_conc_trace_link_ring(&next);
    EXPECT_EQ(ring[0].vdev_id, 50u); /* the 51st record replaced the first */
    EXPECT_EQ(ring[1].vdev_id, 1u);
    EXPECT_EQ(ring[49].vdev_id, 49u);
    for (uint32_t i = 0; i < 21; i++)
        resmgr_conc_trace_bitmap(i, 0x3, 2);
    const resmgr_conc_bmap_rec *b = resmgr_conc_trace_bmap_ring(&next);
    EXPECT_EQ(b[0].cur_active, 20u);
    EXPECT_EQ(b[19].cur_active, 19u);
    EXPECT_EQ(b[0].req_anchor, 0x3u | 2u << 12);
}

}  // namespace
