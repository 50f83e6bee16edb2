/*
 * The channel manager: switch requests through its state machine, the
 * pause of the current channel's links with its timeout, the CTS-to-self
 * and its release frame, the retune through the WAL, aborts, and the
 * refusals that keep every requester's completion.
 *
 * The test thread plays "WLAN RT0" with a timer list of its own on the
 * virtual clock: timers run only when a test moves the clock and runs the
 * list.  The resource manager, its virtual-channel list, the OCS instance
 * and the links are built by hand around the test's pdev, so that each test
 * sets up exactly the channels and links it needs; the links' pause
 * operations are the test's and record what they are asked.  Frames are
 * caught where they leave for the WAL's management transmit, the retune in
 * the WAL channel change's trace.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "platform/util/sm.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_channel_change_testing.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/resmgr/channel_mgr.h"
#include "wlan/resmgr/channel_mgr_testing.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_mgmt_local_txrx_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_pause_testing.h"

namespace {

using wlan_test::log_rec;
using wlan_test::logs_since;
using wlan_test::trace_idx;

alignas(64) uint8_t g_arena0[256u << 10];
alignas(64) uint8_t g_soc_mem[1u << 20];

/* ---- the test thread as "WLAN RT0" with a timer list ------------------------------------ */

cmnos_thread_blk g_blk;
kora_tls_key_t g_key = -1;
cmnos_thread_blk *g_prev_cur;

void no_wake(cmnos_thread_blk *, uint64_t) {}
void no_stop(cmnos_thread_blk *) {}

/* Gives the test thread a full thread block (the foreign pseudo block has
 * no timer list): the block replaces the pseudo one in the thread's slot. */
void become_rt0()
{
    g_prev_cur = cmnos_thread_get_current();
    cmnos_thread_register_foreign(1, "WLAN RT0");
    void *pseudo = cmnos_thread_get_current();
    memset(&g_blk, 0, sizeof(g_blk));
    g_blk.thread_id = 1;
    g_blk.name = "WLAN RT0";
    g_blk.timers.head = nullptr;
    g_blk.timers.wake_at = no_wake;
    g_blk.timers.now = kora_timer_get_ticks;
    g_blk.timers.stop = no_stop;
    g_blk.timers.us_to_ticks = kora_us_to_ticks;
    for (kora_tls_key_t k = 0; k < 256; k++)
        if (kora_tls_get_specific(k) == pseudo) {
            g_key = k;
            cmnos_thread_set_current(&g_blk);
            return;
        }
    FAIL() << "no thread slot";
}

/* Gives the thread slot back what it held before the test. */
void leave_rt0()
{
    if (g_key >= 0)
        cmnos_thread_set_current(g_prev_cur);
    g_key = -1;
}

/* Moves the virtual clock by us and runs the due timers. */
void run_timers(uint64_t us = 0)
{
    if (us != 0)
        kora_sim::advance_ticks(kora_us_to_ticks(us));
    cmnos_timer_run(&g_blk);
}

/* Moves the virtual clock to tick exactly and runs the due timers. */
void run_to(uint64_t tick)
{
    uint64_t now = kora_timer_get_ticks();
    if ((int64_t)(tick - now) > 0)
        kora_sim::advance_ticks(tick - now);
    cmnos_timer_run(&g_blk);
}

/* ---- logs ----------------------------------------------------------------------------------- */

/* The "old => new" pairs of the state changes since seq. */
std::vector<std::pair<uint32_t, uint32_t>> transitions_since(uint32_t seq)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto &r : logs_since(seq, "CHAN_MANAGER_SM: %d => %d"))
        out.emplace_back(r.args.at(0), r.args.at(1));
    return out;
}

/* ---- the links' operations ---------------------------------------------------------------- */

struct fake_link {
    resmgr_vc_link link{};
    uint32_t paused = 0;          /* what the paused query answers */
    uint32_t pause_calls = 0;
    uint32_t unpause_calls = 0;
    uint32_t last_timeout = 0;
    uint32_t last_module = 0;
    chan_mgr_link_pause_cb cb = nullptr;
    void *ctx = nullptr;
};

std::vector<fake_link *> g_links;

int32_t fake_pause(void *arg, uint32_t max_sw, uint32_t module_id, chan_mgr_link_pause_cb cb, void *ctx)
{
    auto *f = static_cast<fake_link *>(arg);
    f->pause_calls++;
    f->last_timeout = max_sw;
    f->last_module = module_id;
    f->cb = cb;
    f->ctx = ctx;
    return 24;
}
uint32_t fake_paused(void *arg) { return static_cast<fake_link *>(arg)->paused; }
int32_t fake_unpause(void *arg, uint32_t module_id, chan_mgr_link_pause_cb, void *)
{
    auto *f = static_cast<fake_link *>(arg);
    f->unpause_calls++;
    f->last_module = module_id;
    f->paused = 0;
    return 0;
}
const chan_mgr_link_ops k_ops = {fake_pause, fake_paused, fake_unpause};

const chan_mgr_link_ops *fake_ops(resmgr_vc_link *link, void **arg)
{
    for (fake_link *f : g_links)
        if (&f->link == link) {
            *arg = f;
            return &k_ops;
        }
    return nullptr;
}

/* ---- completions -------------------------------------------------------------------------- */

struct done_rec {
    void *arg;
    uint32_t mac;
    int32_t status;
};
std::vector<done_rec> g_done;

void on_done(void *arg, uint32_t mac, int32_t status) { g_done.push_back({arg, mac, status}); }

/* Asks again from inside the completion: the new request must run. */
chan_mgr *g_again_cm;
resmgr_chan g_again_target;
void on_done_again(void *arg, uint32_t mac, int32_t status)
{
    g_done.push_back({arg, mac, status});
    if (g_again_cm != nullptr) {
        chan_mgr *cm = g_again_cm;
        g_again_cm = nullptr;
        chan_mgr_switch_req_cb(cm, on_done, nullptr, &g_again_target, 0, 0, 1000);
    }
}

/* The transmit path of the fake pdev: its frames and their completions. */
wal_lframe::rig *g_rig;

/* The frames the transmit path took since the test's start. */
uint32_t g_enq_base;
uint32_t frames_sent() { return wal_lframe::enqueued() - g_enq_base; }

/* The frame control of the latest frame the transmit path took. */
uint16_t last_fc() { return wal_lframe::last_msdu().fc; }

/* The bytes of a frame the transmit path holds (its descriptor's buffer). */
std::vector<uint8_t> frame_of(const lframe_desc *d)
{
    if (d == nullptr || d->buf == nullptr)
        return {};
    const uint8_t *f = kbf_frame(d->buf);
    return std::vector<uint8_t>(f, f + kbf_len(d->buf));
}

/* The TID a frame the transmit path holds is queued on (descriptor id
 * bits 9-13). */
uint32_t tid_of(const lframe_desc *d) { return d != nullptr ? (d->id >> 9) & 0x1Fu : 0xFFu; }

/* The transmit path's completion of the frame it was last given (or d). */
void complete_frame(uint32_t status, lframe_desc *d = nullptr)
{
    ASSERT_NE(d != nullptr ? d : g_rig->last_desc(), nullptr);
    g_rig->complete(status, -40, d);
}

constexpr resmgr_chan kA = {5180, 0, 0};
constexpr resmgr_chan kB = {5200, 0, 0};
constexpr resmgr_chan kG = {2412, 0, 0};
constexpr resmgr_chan kAny = {RESMGR_CHAN_ANY, 0, 0};

class ChanMgr : public ::testing::Test {
protected:
    wlan_ctx *dev_ = nullptr;
    wal_pdev wal_{};
    wal_vdev wal_vdev_{};
    wal_lframe::rig rig_;
    resmgr rm_{};
    resmgr_cfg cfg_{};
    resmgr_vcm vcm_{};
    resmgr_vc_list list_{};
    resmgr_ocs *ocs_ = nullptr;
    chan_mgr *cm_ = nullptr;
    virtual_chan vc_[3]{};
    resmgr_vc_chan_param link_chan_{};
    wlan_vdev vdev_{};
    wlan_peer peer_{};

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        become_rt0();
        chan_mgr_reset();
        wal_channel_change_trace_reset();
        wlan_buf_forget();
        wlan_mgmt_local_send_reset();
        g_links.clear();
        g_done.clear();
        g_again_cm = nullptr;
        chan_mgr_link_ops_fn_set(fake_ops);

        wlan_dev_ctx_reset();
        plat_module_idx_reset();
        wlan_vdev_pause_reset();
        wlan_vdev_pause_ops_set(nullptr);
        dev_ = wlan_dev_ctx_create();
        ASSERT_NE(dev_, nullptr);
        dev_->dev_count = 1;
        dev_->resmgr_flags = 0;
        wal_.mac_id = 0;
        rig_.attach(&wal_);
        ASSERT_NE(wal_.tx_ctx, nullptr);
        g_rig = &rig_;
        g_enq_base = wal_lframe::enqueued();
        dev_->pdevs[0]->wal_dev = &wal_;
        /* No chain masks kept from other tests: the retune applies none. */
        wal_set_hw_chainmask(&wal_, 0, 0, 0, 0);

        resmgr_cfg_defaults(&cfg_);
        rm_.dev = dev_;
        rm_.cfg = &cfg_;
        rm_.vcm = &vcm_;
        vcm_.lists = &list_;
        vcm_.num_macs = 1;
        vcm_.rm = &rm_;
        vcm_.dev = dev_;
        list_.vcm = &vcm_;
        list_.pdev = &wal_;
        add_vc(0, kA);
        add_vc(1, kB);
        add_vc(2, kG);

        ocs_ = static_cast<resmgr_ocs *>(cmnos_allocram_soc_arena(sizeof(resmgr_ocs)));
        memset(ocs_, 0, sizeof(*ocs_));
        ocs_->rm = &rm_;
        ocs_->pdev = &wal_;
        ocs_->mac_id = 0;
        ocs_->cur_chan = kAny;
        cm_ = chan_mgr_create(dev_, ocs_);
        ASSERT_NE(cm_, nullptr);

        /* vdev 3: started, with a BSS peer that has a WAL peer. */
        vdev_.vdev_id = 3;
        vdev_.dev = dev_;
        vdev_.mac_id = 0;
        vdev_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(vdev_.mac_addr, mac, 6);
        peer_.vdev = &vdev_;
        /* The WAL vdev's own-address peer carries the CTS frames (TID 19). */
        wal_vdev_.vdev_id = 3;
        wal_vdev_.pdev = &wal_;
        wal_vdev_.own_peer[0] = rig_.add_peer(5, &wal_vdev_, {19});
        vdev_.wal_vdev_ptr = &wal_vdev_;
        peer_.wal_peer_ptr = wal_vdev_.own_peer[0];
        vdev_.bss_peer = &peer_;
        dev_->vdev_tbl[3] = &vdev_;
    }
    void TearDown() override
    {
        rig_.restore();
        g_rig = nullptr;
        chan_mgr_link_ops_fn_set(nullptr);
        for (fake_link *f : g_links)
            delete f;
        g_links.clear();
        chan_mgr_reset();
        wlan_dev_ctx_reset();
        plat_module_idx_reset();
        leave_rt0();
    }

    void add_vc(int i, resmgr_chan c)
    {
        virtual_chan &v = vc_[i];
        v.chan.chan_mhz = c.chan_mhz;
        v.chan.phy_mode = 10;
        v.chan.max_bandwidth = 2;
        v.list = &list_;
        if (list_.head == nullptr)
            list_.head = &v;
        else
            list_.tail->next = &v;
        list_.tail = &v;
    }
    /* A link on virtual channel i with link flags, owned by owner_id. */
    fake_link *add_link(int i, uint32_t flags = 0, uint32_t owner_id = 100)
    {
        auto *f = new fake_link;
        f->link.owner_id = owner_id;
        f->link.link_flags = flags;
        f->link.vc = &vc_[i];
        f->link.chan = &link_chan_;
        if (owner_id < WLAN_MAX_VDEVS)
            f->link.cb_arg = dev_->vdev_tbl[owner_id];
        resmgr_vc_link **pp = &vc_[i].link_head;
        while (*pp != nullptr)
            pp = &(*pp)->next;
        *pp = &f->link;
        vc_[i].link_tail = &f->link;
        vc_[i].link_count++;
        g_links.push_back(f);
        return f;
    }
    /* The MAC sits on c: the channel manager's copy and the OCS agree. */
    void place_on(const resmgr_chan &c)
    {
        *cm_->cur = c;
        ocs_->cur_chan = c;
    }
    void request(const resmgr_chan &t, uint32_t sw = 100000, uint16_t sec = 0, uint16_t tert = 0)
    {
        chan_mgr_switch_req_cb(cm_, on_done, this, &t, sec, tert, sw);
    }
    uint8_t state() const { return chan_mgr_sm_get_state(cm_); }
    /* Completes every recorded pause with status and runs the poll. */
    void complete_pauses(int32_t status = 0)
    {
        for (fake_link *f : g_links)
            if (f->cb != nullptr) {
                f->paused = 1;
                chan_mgr_link_pause_cb cb = f->cb;
                f->cb = nullptr;
                cb(nullptr, f->ctx, status);
            }
        run_timers();
    }
};

/* ---- plain switches -------------------------------------------------------------------------- */

TEST_F(ChanMgr, AnyChannelTargetCompletesWithoutPausingOrRetune)
{
    fake_link *other = add_link(1);
    uint32_t mark = wlan_log_mem_written();
    request(kAny);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(g_done[0].mac, 0u);
    EXPECT_EQ(g_done[0].arg, this);
    EXPECT_EQ(state(), CHAN_MGR_IDLE);
    EXPECT_EQ(other->pause_calls, 0u);
    EXPECT_EQ(other->unpause_calls, 0u);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
    EXPECT_EQ(frames_sent(), 0u);
    EXPECT_EQ(transitions_since(mark), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 0}}));
    auto data = logs_since(mark, "CHAN_MANAGER_SM_EVENT_DATA");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].args, (std::vector<uint32_t>{0xFFFF, 0, 100000}));
    auto ev = logs_since(mark, "CHAN_MANAGER_SM_EVENT: ");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].args, (std::vector<uint32_t>{0, CHAN_MGR_EV_SWITCH_REQ}));
    /* Posted by PAUSING's entry while the change into it is completing. */
    EXPECT_EQ(ev[1].args, (std::vector<uint32_t>{0, CHAN_MGR_EV_PAUSED}));
}

TEST_F(ChanMgr, FirstSwitchRetunesOnceAndMakesTargetCurrent)
{
    vc_[1].flags = VC_F_SWITCH_PENDING;
    vc_[1].chan.band_center_freq1 = 5210;
    vc_[1].chan.phy_mode = 10;
    uint32_t mark = wlan_log_mem_written();
    request(kB);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    const wal_chan_change_trace *t = wal_channel_change_trace();
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(t->last_flags, 0u);
    EXPECT_EQ(t->last_chan.mhz, 5200u);
    EXPECT_EQ(t->last_chan.band_center_freq1, 5210u);
    EXPECT_EQ(t->last_chan.band, WAL_CHAN_BAND_5G);
    EXPECT_EQ(t->last_chan.phy_mode, 10u);
    EXPECT_EQ(cm_->cur->chan_mhz, 5200u);
    EXPECT_EQ(list_.cur_vc, &vc_[1]);
    EXPECT_EQ(vc_[1].flags & VC_F_SWITCH_PENDING, 0u);
    EXPECT_EQ(logs_since(mark, "RESMGR_VC_UPDATE_CUR_VC").at(0).args, (std::vector<uint32_t>{5200}));
    auto trig = logs_since(mark, "CHAN_MGR_TRIGGER_CHANNEL_CHANGE");
    ASSERT_EQ(trig.size(), 1u);
    EXPECT_EQ(trig[0].args.at(0), 5200u);
    /* Non-DFS channel: the angle-of-arrival event goes out. */
    EXPECT_EQ(logs_since(mark, "AOA_EVT 1").size(), 1u);
    /* Votes: awake while switching, released at the end. */
    EXPECT_EQ(chan_mgr_pm_vote_get(0), 0u);
}

TEST_F(ChanMgr, ChannelChangeRunsOncePerSwitch)
{
    vc_[0].flags = VC_F_SWITCH_PENDING;
    vc_[1].flags = VC_F_SWITCH_PENDING;
    const struct {
        resmgr_chan target;
        uint32_t count;    /* channel changes after the request */
        uint16_t mhz;      /* the WAL's last channel */
    } steps[] = {
        {kA, 1, 5180},
        {kB, 2, 5200},
        {kB, 2, 5200},     /* already there, nothing pending: no retune */
        {kA, 3, 5180},
        {kAny, 3, 5180},   /* off channel without retune */
        {kA, 3, 5180},     /* back: the copy still says A */
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(s.target.chan_mhz));
        g_done.clear();
        request(s.target);
        ASSERT_EQ(g_done.size(), 1u);
        EXPECT_EQ(g_done[0].status, 0);
        EXPECT_EQ(wal_channel_change_trace()->count, s.count);
        EXPECT_EQ(wal_channel_change_trace()->last_chan.mhz, s.mhz);
        ocs_->cur_chan = *cm_->cur;
    }
}

TEST_F(ChanMgr, UnknownTargetFailsAndResumesCurrentLinks)
{
    place_on(kA);
    fake_link *l = add_link(0);
    request({5745, 0, 0});
    EXPECT_EQ(l->pause_calls, 1u);
    complete_pauses();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_EQ(l->unpause_calls, 1u);
    EXPECT_EQ(l->last_module, CHAN_MGR_PAUSE_MODULE_ID);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
    EXPECT_EQ(cm_->cur->chan_mhz, 5180u);
}

TEST_F(ChanMgr, SecondaryWithoutVirtualChannelFails)
{
    request(kB, 100000, 5745, 0);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
}

TEST_F(ChanMgr, PhyMode320StepsDownToWhatTheChainsCarry)
{
    /* The test pdev reports no chain masks: chain count 0. */
    vc_[1].chan.phy_mode = 30;
    request(kB);
    EXPECT_EQ(wal_channel_change_trace()->last_chan.phy_mode, 24u);
}

/* ---- pausing ------------------------------------------------------------------------------------ */

TEST_F(ChanMgr, PausesCurrentLinksAndWaitsForAllOfThem)
{
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    fake_link *a = add_link(0);
    fake_link *b = add_link(0);
    fake_link *far = add_link(1);
    uint32_t mark = wlan_log_mem_written();
    request(kB, 150000);
    EXPECT_EQ(state(), CHAN_MGR_PAUSING);
    for (fake_link *f : {a, b}) {
        EXPECT_EQ(f->pause_calls, 1u);
        EXPECT_EQ(f->last_timeout, 150000u);
        EXPECT_EQ(f->last_module, CHAN_MGR_PAUSE_MODULE_ID);
        EXPECT_EQ(f->ctx, cm_);
    }
    EXPECT_EQ(far->pause_calls, 0u);
    EXPECT_EQ(chan_mgr_pm_vote_get(0), 3u);
    auto p = logs_since(mark, "CHAN_MGR_VDEV_PAUSE:");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].args.at(0), 5180u);
    EXPECT_EQ(p[0].args.at(3), 150000u);

    /* One completion: the poll finds b not yet paused. */
    a->paused = 1;
    a->cb(nullptr, a->ctx, 0);
    EXPECT_NE(cm_->flags & CHAN_MGR_F_POLL_ARMED, 0u);
    run_timers();
    EXPECT_EQ(cm_->flags & CHAN_MGR_F_POLL_ARMED, 0u);
    EXPECT_EQ(state(), CHAN_MGR_PAUSING);
    /* The second completes the pause phase and the switch. */
    b->paused = 1;
    b->cb(nullptr, b->ctx, 0);
    run_timers();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(wal_channel_change_trace()->count, 1u);
    /* A's links stay paused while the MAC is on B; B's are resumed. */
    EXPECT_EQ(a->unpause_calls, 0u);
    EXPECT_EQ(b->unpause_calls, 0u);
    EXPECT_EQ(logs_since(mark, "CHAN_MGR_PAUSE_CMPL_CB").size(), 2u);
    EXPECT_EQ(chan_mgr_pm_vote_get(0), 0u);

    /* Back to A: B's link pauses, A's links resume. */
    ocs_->cur_chan = kB;
    vc_[0].flags = VC_F_SWITCH_PENDING;
    g_done.clear();
    request(kA);
    EXPECT_EQ(far->pause_calls, 1u);
    EXPECT_EQ(a->pause_calls, 1u);
    complete_pauses();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(a->unpause_calls, 1u);
    EXPECT_EQ(b->unpause_calls, 1u);
    EXPECT_EQ(far->unpause_calls, 0u);
}

TEST_F(ChanMgr, PauseTimeoutIsTwiceTheSwitchTimeAtLeast300ms)
{
    const struct {
        uint32_t sw_us;
        uint64_t timeout_ms;
    } cases[] = {
        {100000, 300}, {200000, 400}, {0, 300}, {149999, 300}, {150500, 301}, {0xFFFFFFFFu, 8589934},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.sw_us));
        chan_mgr_reset();
        chan_mgr_link_ops_fn_set(fake_ops);
        for (fake_link *f : g_links)
            delete f;
        g_links.clear();
        vc_[0].link_head = nullptr;
        cm_ = chan_mgr_create(dev_, ocs_);
        place_on(kA);
        fake_link *l = add_link(0);
        uint64_t t0 = kora_timer_get_ticks();
        request(kB, c.sw_us);
        ASSERT_EQ(l->pause_calls, 1u);
        EXPECT_EQ(cm_->pause_timer.expiry - t0, kora_us_to_ticks(c.timeout_ms * 1000));
        if (c.timeout_ms > 1000)
            continue;
        uint32_t mark = wlan_log_mem_written();
        uint32_t traces = trace_idx();
        run_to(t0 + kora_us_to_ticks(c.timeout_ms * 1000) - 1);
        EXPECT_TRUE(logs_since(mark, "chan mgr pause complete timeout").empty());
        run_to(t0 + kora_us_to_ticks(c.timeout_ms * 1000));
        EXPECT_EQ(logs_since(mark, "chan mgr pause complete timeout").size(), 1u);
        EXPECT_NE(trace_idx(), traces);
        /* No event: the machine keeps waiting for the links. */
        EXPECT_EQ(state(), CHAN_MGR_PAUSING);
        EXPECT_TRUE(g_done.empty());
        /* The OCS gives up: the abort waits for the pause, then fails. */
        chan_mgr_sm_event(cm_, CHAN_MGR_EV_ABORT, 0, nullptr);
        EXPECT_EQ(state(), CHAN_MGR_ABORT_PAUSING);
        complete_pauses();
        ASSERT_EQ(g_done.size(), 1u);
        EXPECT_EQ(g_done[0].status, -1);
        g_done.clear();
    }
}

TEST_F(ChanMgr, FailedPauseAbortsTheSwitch)
{
    place_on(kA);
    fake_link *l = add_link(0);
    request(kB);
    uint32_t mark = wlan_log_mem_written();
    complete_pauses(-1);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
    EXPECT_EQ(l->unpause_calls, 1u);
    EXPECT_EQ(transitions_since(mark), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {3, 0}}));
    EXPECT_EQ(logs_since(mark, "CHAN_MGR_PAUSE_CMPL_CB").at(0).args.at(0), 0xFFFFFFFFu);
}

TEST_F(ChanMgr, MarksOfLinksDeletedWhilePausedDoNotRunOut)
{
    vc_[1].flags = VC_F_SWITCH_PENDING;
    for (int i = 0; i < 80; i++) {
        SCOPED_TRACE(i);
        place_on(kA);
        fake_link *l = add_link(0);
        g_done.clear();
        request(kB);
        ASSERT_EQ(l->pause_calls, 1u);
        complete_pauses();
        ASSERT_EQ(g_done.size(), 1u);
        /* The owner deletes its link while the MAC is away. */
        vc_[0].link_head = nullptr;
        vc_[0].link_tail = nullptr;
    }
}

TEST_F(ChanMgr, LastSecondaryValueSkipsPauseAndCts)
{
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    fake_link *l = add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    cm_->last_sec_chan = 5200;
    request(kB);
    EXPECT_EQ(l->pause_calls, 0u);
    EXPECT_EQ(frames_sent(), 0u);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(wal_channel_change_trace()->count, 1u);
    EXPECT_EQ(cm_->last_sec_chan, 0u);
}

/* ---- CTS-to-self ---------------------------------------------------------------------------------- */

TEST_F(ChanMgr, CtsToSelfProtectsTheAbsenceAndIsReleasedOnReturn)
{
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    fake_link *l = add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    uint32_t mark = wlan_log_mem_written();
    request(kB);
    complete_pauses();
    EXPECT_EQ(state(), CHAN_MGR_CTS2SELF);
    EXPECT_EQ(frames_sent(), 1u);
    EXPECT_EQ(last_fc(), 0x00C4u) << "a CTS";
    ASSERT_NE(rig_.last_desc(), nullptr);
    EXPECT_EQ(rig_.last_desc()->rate_lo, 0x3u);
    EXPECT_EQ(rig_.last_desc()->owner_pdev, &wal_);
    EXPECT_EQ(tid_of(rig_.last_desc()), 19u);
    EXPECT_EQ(rig_.last_desc()->sw_peer_id, wal_vdev_.own_peer[0]->sw_peer_id) << "through the vdev's own peer";
    /* CTS: frame control, duration 30000 us, RA = the vdev itself. */
    const std::vector<uint8_t> golden = {0xC4, 0x00, 0x30, 0x75, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(frame_of(rig_.last_desc()), golden);
    EXPECT_NE(vc_[0].flags & CHAN_MGR_VC_F_CTS2S_SENT, 0u);
    auto sent = logs_since(mark, "RESMGR_CHMGR_SEND_CTS2SELF: cur_vc");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args.at(2), 24u);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);

    complete_frame(0);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(wal_channel_change_trace()->count, 1u);
    EXPECT_EQ(transitions_since(mark), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 2}, {2, 0}}));
    /* The guard time no longer matters. */
    uint32_t done_before = (uint32_t)g_done.size();
    run_timers(10000);
    EXPECT_EQ(g_done.size(), done_before);

    /* Return to A: links resume and a CF-End releases the NAV. */
    ocs_->cur_chan = kB;
    vc_[0].flags |= VC_F_SWITCH_PENDING;
    g_done.clear();
    request(kA);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(l->unpause_calls, 1u);
    EXPECT_EQ(vc_[0].flags & CHAN_MGR_VC_F_CTS2S_SENT, 0u);
    EXPECT_EQ(frames_sent(), 2u);
    EXPECT_EQ(last_fc(), 0x00E4u) << "a CF-End";
    const std::vector<uint8_t> cf_end = {
        0xE4, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(frame_of(rig_.last_desc()), cf_end);
    EXPECT_EQ(tid_of(rig_.last_desc()), 19u);
    complete_frame(0);
}

TEST_F(ChanMgr, LateReleaseFrameDoesNotEndTheNextCtsToSelf)
{
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    request(kB);
    complete_pauses();
    complete_frame(0);
    /* Back on A: the CF-End goes out and stays in the air. */
    ocs_->cur_chan = kB;
    vc_[0].flags |= VC_F_SWITCH_PENDING;
    request(kA);
    ASSERT_EQ(last_fc(), 0x00E4u);
    lframe_desc *rel = rig_.last_desc();
    /* Leave A again with a new CTS-to-self. */
    ocs_->cur_chan = kA;
    vc_[1].flags |= VC_F_SWITCH_PENDING;
    g_done.clear();
    request(kB);
    complete_pauses();
    ASSERT_EQ(state(), CHAN_MGR_CTS2SELF);
    ASSERT_EQ(last_fc(), 0x00C4u);
    lframe_desc *cts = rig_.last_desc();
    complete_frame(0, rel);
    EXPECT_NE(vc_[0].flags & CHAN_MGR_VC_F_CTS2S_SENT, 0u);
    EXPECT_EQ(state(), CHAN_MGR_CTS2SELF);
    complete_frame(0, cts);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(cm_->cur->chan_mhz, 5200u);
}

TEST_F(ChanMgr, CtsToSelfOn24GhzUsesCckRate)
{
    place_on(kG);
    add_link(2, RESMGR_LINK_F_F10, 3);
    request(kB);
    complete_pauses();
    ASSERT_NE(rig_.last_desc(), nullptr);
    EXPECT_EQ(rig_.last_desc()->rate_lo, 0x103u);
    complete_frame(0);
    EXPECT_EQ(g_done.size(), 1u);
}

TEST_F(ChanMgr, AbortDuringCtsToSelfWaitsForItsCompletionThenFails)
{
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    fake_link *l = add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    request(kB);
    complete_pauses();
    ASSERT_EQ(state(), CHAN_MGR_CTS2SELF);
    uint32_t mark = wlan_log_mem_written();
    chan_mgr_sm_event(cm_, CHAN_MGR_EV_ABORT, 0, nullptr);
    EXPECT_EQ(state(), CHAN_MGR_ABORT_CTS2SELF);
    EXPECT_TRUE(g_done.empty());
    complete_frame(1);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
    EXPECT_EQ(cm_->cur->chan_mhz, 5180u);
    /* Still on A: its links resume at once. */
    EXPECT_EQ(l->unpause_calls, 1u);
    EXPECT_EQ(transitions_since(mark), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}, {4, 0}}));
    auto comp = logs_since(mark, "CHAN_MGR_CTS2S_TX_COMP");
    ASSERT_EQ(comp.size(), 1u);
    EXPECT_EQ(comp[0].args.at(0), 0xFFFFFFFFu);
}

TEST_F(ChanMgr, GuardTimeEndsACtsToSelfWhoseCompletionIsLost)
{
    place_on(kA);
    vc_[0].flags = VC_F_LEAVE_EXTRA;   /* guard 4000 us */
    vc_[1].flags = VC_F_SWITCH_PENDING;
    add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    request(kB);
    complete_pauses();
    ASSERT_EQ(state(), CHAN_MGR_CTS2SELF);
    EXPECT_EQ(cm_->cts2s_guard_us, 4000u);
    const uint64_t t0 = kora_timer_get_ticks();
    run_to(t0 + kora_us_to_ticks(4000) - 1);
    EXPECT_TRUE(g_done.empty());
    run_to(t0 + kora_us_to_ticks(4000));
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(wal_channel_change_trace()->count, 1u);
    /* The late completion changes nothing. */
    complete_frame(0);
    EXPECT_EQ(g_done.size(), 1u);
    EXPECT_EQ(state(), CHAN_MGR_IDLE);
}

TEST_F(ChanMgr, CtsToSelfNotSentGoesStraightToTheChannelChange)
{
    struct {
        const char *name;
        uint16_t vdev_state;
        bool peer;
        uint32_t frames;
        uint32_t status_log;
    } cases[] = {
        {"not started", WLAN_VDEV_STATE_UP, true, 0, 0},
        {"no BSS peer", WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE, false, 0, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        place_on(kA);
        vc_[1].flags = VC_F_SWITCH_PENDING;
        for (fake_link *f : g_links)
            delete f;
        g_links.clear();
        vc_[0].link_head = nullptr;
        add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
        vdev_.vdev_state = c.vdev_state;
        vdev_.bss_peer = c.peer ? &peer_ : nullptr;
        g_enq_base = wal_lframe::enqueued();
        wal_channel_change_trace_reset();
        g_done.clear();
        uint32_t mark = wlan_log_mem_written();
        request(kB);
        complete_pauses();
        ASSERT_EQ(g_done.size(), 1u);
        EXPECT_EQ(g_done[0].status, 0);
        EXPECT_EQ(frames_sent(), c.frames);
        EXPECT_EQ(wal_channel_change_trace()->count, 1u);
        EXPECT_EQ(vc_[0].flags & CHAN_MGR_VC_F_CTS2S_SENT, 0u);
        EXPECT_EQ(logs_since(mark, "RESMGR_CHMGR_SEND_CTS2SELF: cur_vc").at(0).args.at(2), c.status_log);
    }
}

TEST_F(ChanMgr, StayingOnAnUnchangedChannelNeedsNoCts)
{
    place_on(kA);
    add_link(0, RESMGR_LINK_F_LEAVE_EXTRA, 3);
    request(kA);
    complete_pauses();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(frames_sent(), 0u);
    EXPECT_EQ(wal_channel_change_trace()->count, 0u);
}

/* ---- refusals that keep the completion --------------------------------------------------------------- */

TEST_F(ChanMgr, SecondRequestWhileSwitchingIsRefusedWithItsOwnCompletion)
{
    place_on(kA);
    add_link(0);
    request(kB);
    ASSERT_EQ(state(), CHAN_MGR_PAUSING);
    int other = 0;
    chan_mgr_switch_req_cb(cm_, on_done, &other, &kG, 0, 0, 1000);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].arg, &other);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_EQ(state(), CHAN_MGR_PAUSING);
    complete_pauses();
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[1].arg, this);
    EXPECT_EQ(g_done[1].status, 0);
    EXPECT_EQ(cm_->cur->chan_mhz, 5200u);
}

TEST_F(ChanMgr, RequestWithoutTargetGetsFailureAtOnce)
{
    uint32_t traces = trace_idx();
    chan_mgr_switch_req_cb(cm_, on_done, this, nullptr, 0, 0, 1000);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, -1);
    EXPECT_NE(trace_idx(), traces);
    EXPECT_EQ(state(), CHAN_MGR_IDLE);
    chan_mgr_switch_req_cb(nullptr, on_done, this, &kA, 0, 0, 1000);
    EXPECT_EQ(g_done.size(), 1u);
}

TEST_F(ChanMgr, RequestFromTheCompletionRunsNext)
{
    g_again_cm = cm_;
    g_again_target = kA;
    chan_mgr_switch_req_cb(cm_, on_done_again, this, &kB, 0, 0, 1000);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(g_done[1].status, 0);
    EXPECT_EQ(cm_->cur->chan_mhz, 5180u);
    EXPECT_EQ(wal_channel_change_trace()->count, 2u);
}

TEST_F(ChanMgr, EventsAStateDoesNotListAreIgnored)
{
    uint32_t mark = wlan_log_mem_written();
    const uint16_t events[] = {CHAN_MGR_EV_PAUSED, CHAN_MGR_EV_CTS2SELF_DONE, CHAN_MGR_EV_ABORT, 9};
    for (uint16_t ev : events)
        chan_mgr_sm_event(cm_, ev, 0, nullptr);
    EXPECT_EQ(state(), CHAN_MGR_IDLE);
    EXPECT_TRUE(transitions_since(mark).empty());
    EXPECT_TRUE(g_done.empty());
    /* A payload longer than the class's events is refused, not copied. */
    uint8_t big[24] = {};
    uint32_t traces = trace_idx();
    chan_mgr_sm_event(cm_, CHAN_MGR_EV_SWITCH_REQ, sizeof(big), big);
    EXPECT_NE(trace_idx(), traces);
    EXPECT_EQ(state(), CHAN_MGR_IDLE);
}

/* ---- neighbours: the vdev pause and the dynamic scheduler ----------------------------------------- */

TEST_F(ChanMgr, VdevLinksPauseThroughTheVdevPause)
{
    chan_mgr_link_ops_fn_set(nullptr);
    vdev_.ic_opmode = WLAN_IC_OPMODE_MONITOR;
    wlan_vdev_pause_init(&vdev_);
    place_on(kA);
    vc_[1].flags = VC_F_SWITCH_PENDING;
    fake_link *l = add_link(0, 0, 3);
    request(kB);
    EXPECT_EQ(wlan_vdev_is_paused(&vdev_), 1u);
    EXPECT_EQ(wlan_vdev_is_module6_paused(&vdev_), 1u);
    run_timers();
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].status, 0);
    EXPECT_EQ(l->pause_calls, 0u);   /* the test's operations were not used */
    /* Back on A: the vdev resumes. */
    ocs_->cur_chan = kB;
    vc_[0].flags = VC_F_SWITCH_PENDING;
    request(kA);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[1].status, 0);
    EXPECT_EQ(wlan_vdev_is_module6_paused(&vdev_), 0u);
}

TEST_F(ChanMgr, DynamicSchedulerHearsArrivalsAndDepartures)
{
    resmgr_ocm ocm{};
    resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_create(&rm_, &wal_);
    ocm.dyn_sch[0] = ds;
    ocm.ocs[0] = ocs_;
    rm_.ocm = &ocm;
    ds->flags |= RESMGR_DYN_SCH_F_BALANCING;
    ds->chan[0] = {5180, 0, 0};
    ds->chan[1] = {5200, 0, 0};
    vc_[0].flags = VC_F_SWITCH_PENDING;
    vc_[1].flags = VC_F_SWITCH_PENDING;
    request(kA);
    EXPECT_NE(ds->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    ocs_->cur_chan = kA;
    run_timers(5000);
    request(kG);
    /* Left A (its time counted), arrived on a channel it does not balance. */
    EXPECT_EQ(ds->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    EXPECT_GE(ds->stats[0].time_on_chan, 4999u);
    ocs_->cur_chan = kG;
    request(kB);
    EXPECT_NE(ds->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    /* An abort on the channel counts as arriving there again. */
    ocs_->cur_chan = kB;
    add_link(1);
    ds->flags &= (uint8_t)~RESMGR_DYN_SCH_F_SAMPLING;
    request(kA);
    chan_mgr_sm_event(cm_, CHAN_MGR_EV_ABORT, 0, nullptr);
    complete_pauses();
    ASSERT_EQ(g_done.back().status, -1);
    EXPECT_NE(ds->flags & RESMGR_DYN_SCH_F_SAMPLING, 0u);
    rm_.ocm = nullptr;
}

/* ---- objects ------------------------------------------------------------------------------------------------ */

TEST_F(ChanMgr, CreateNeedsAPdevOfTheDevice)
{
    wal_pdev stranger{};
    resmgr_ocs other{};
    other.pdev = &stranger;
    EXPECT_EQ(chan_mgr_create(dev_, &other), nullptr);
    other.pdev = nullptr;
    EXPECT_EQ(chan_mgr_create(dev_, &other), nullptr);
    EXPECT_EQ(chan_mgr_create(dev_, nullptr), nullptr);
    chan_mgr *cm = chan_mgr_create(dev_, ocs_);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->ocs, ocs_);
    EXPECT_EQ(cm->dev, dev_);
    EXPECT_EQ(cm->target->chan_mhz, 0u);
    EXPECT_EQ(cm->cur->chan_mhz, 0u);
    EXPECT_EQ(chan_mgr_sm_get_state(cm), CHAN_MGR_IDLE);
    /* Each object is its own instance of the one class. */
    EXPECT_NE(sm_hdr_inst(cm->sm_hdr), sm_hdr_inst(cm_->sm_hdr));
    EXPECT_NE(chan_mgr_sm_class(), nullptr);
}

TEST_F(ChanMgr, VdevLinksAreFoundThroughTheVdevTable)
{
    resmgr_vc_link l{};
    l.owner_id = 3;
    l.cb_arg = &vdev_;
    EXPECT_EQ(chan_mgr_link_vdev(dev_, &l), &vdev_);
    /* Same id, another owner's argument: not the vdev's link. */
    l.cb_arg = &peer_;
    EXPECT_EQ(chan_mgr_link_vdev(dev_, &l), nullptr);
    l.cb_arg = nullptr;
    EXPECT_EQ(chan_mgr_link_vdev(dev_, &l), nullptr);
    l.cb_arg = &vdev_;
    l.owner_id = 4;
    EXPECT_EQ(chan_mgr_link_vdev(dev_, &l), nullptr);
    l.owner_id = WLAN_MAX_VDEVS;
    EXPECT_EQ(chan_mgr_link_vdev(dev_, &l), nullptr);
    EXPECT_EQ(chan_mgr_link_vdev(dev_, nullptr), nullptr);
}

TEST_F(ChanMgr, InitBuildsTheResourceManagerAndEachMacsObject)
{
    resmgr *rm = chan_mgr_init(dev_, 8);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(resmgr_get(), rm);
    EXPECT_EQ(rm->state, 3u);
    ASSERT_NE(rm->chan_mgr_sm, nullptr);
    EXPECT_EQ(rm->chan_mgr_sm, chan_mgr_sm_class());
    resmgr_ocs *ocs = resmgr_ocs_get(rm, &wal_);
    ASSERT_NE(ocs, nullptr);
    ASSERT_NE(ocs->cm, nullptr);
    EXPECT_EQ(ocs->cm->sm, rm->chan_mgr_sm);
    EXPECT_EQ(ocs->cm->ocs, ocs);
    EXPECT_EQ(chan_mgr_sm_get_state(ocs->cm), CHAN_MGR_IDLE);
    resmgr_reset();
}

/* ---- frames the firmware sends for itself ------------------------------------------------------ */

std::vector<int32_t> g_frame_done;
void on_frame(void *, int32_t status) { g_frame_done.push_back(status); }

TEST_F(ChanMgr, LocalControlFramesAreRefusedWithoutACompletion)
{
    g_frame_done.clear();
    const uint32_t sent0 = frames_sent();
    wlan_vdev free_vdev = vdev_;
    free_vdev.vdev_state = WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&free_vdev, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 19, 3, on_frame, this), -1);
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(nullptr, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 19, 3, on_frame, this), -1);
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, 0xB00000u, 100, 19, 3, on_frame, this), -1);
    /* The WAL refuses a pdev without a transmit context, and a TID its
     * peer does not have. */
    void *ctx = wal_.tx_ctx;
    wal_.tx_ctx = nullptr;
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 19, 3, on_frame, this), -1);
    wal_.tx_ctx = ctx;
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 21, 3, on_frame, this), -1);
    EXPECT_EQ(frames_sent(), sent0) << "no refused frame reaches the transmit path";
    const uint32_t smgmt = wlan_mgmt_buf_free_count(1);

    /* Four frames in flight; a fifth is refused until one completes. */
    std::vector<lframe_desc *> inflight;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, WLAN_FRMGEN_CTS2SELF, 40000, 19, 3, on_frame, this), 0);
        inflight.push_back(rig_.last_desc());
    }
    /* The duration field stops at 32767 us. */
    const std::vector<uint8_t> f = frame_of(inflight.back());
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[2], 0xFF);
    EXPECT_EQ(f[3], 0x7F);
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 19, 3, on_frame, this), -1);
    complete_frame(5, inflight[0]);
    EXPECT_EQ(g_frame_done, (std::vector<int32_t>{-1}));
    /* A second completion of the same descriptor is not passed on. */
    complete_frame(0, inflight[0]);
    EXPECT_EQ(g_frame_done.size(), 1u);
    EXPECT_EQ(wlan_mgmt_local_send_ctrl(&vdev_, nullptr, WLAN_FRMGEN_CTS2SELF, 100, 19, 3, on_frame, this), 0);
    EXPECT_EQ(frames_sent() - sent0, 5u);
    /* Every completion gives its buffer back. */
    for (size_t i = 1; i < inflight.size(); i++)
        complete_frame(0, inflight[i]);
    complete_frame(0);
    EXPECT_EQ(wlan_mgmt_buf_free_count(1), smgmt);
}

}  // namespace
