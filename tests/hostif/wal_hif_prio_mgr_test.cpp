/*
 * HIF event back-pressure: thresholds from shares, the admission table
 * (share shifting, low-priority drops, a queue of no capacity), the drop
 * ring and its saturation, the dump lines, episodes and their history, and
 * the WMI event send hook alone and through the WMI event send path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hostif/hif/wal_hif_prio_mgr.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_init.h"
#include "wlan/offldmgr.h"

namespace {

constexpr uint32_t kLowId = 0x1D011;    /* debug log */
constexpr uint32_t kLowId2 = 0x9001;    /* statistics */
constexpr uint32_t kHighId = 0x5001;    /* vdev start response */

class PrioMgr : public ::testing::Test {
protected:
    wal_hif_prio_state *s = nullptr;
    void SetUp() override
    {
        wal_hif_prio_mgr_init();
        wal_hif_prio_mgr_notify_register(0, nullptr);
        wal_hif_prio_mgr_notify_register(1, nullptr);
        s = wal_hif_prio_mgr_get();
    }
    void TearDown() override
    {
        wal_hif_prio_mgr_notify_register(0, nullptr);
        wal_hif_prio_mgr_notify_register(1, nullptr);
        wal_hif_prio_mgr_init();
    }
};

/* Arguments of every in-memory log record with format fmt, newest last. */
std::vector<std::vector<uint32_t>> logs_since(uint32_t from, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    uint32_t n = wlan_log_mem_written();
    for (uint32_t i = from; i < n; i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        if (strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

/* ---- shares and thresholds ---------------------------------------------------------- */

struct share_case {
    uint32_t a, b;
    uint8_t lp_on, lp_off, hp_on, hp_off;
};

TEST_F(PrioMgr, ThresholdsFollowTheShares)
{
    const share_case cases[] = {
        {40, 40, 36, 28, 32, 28},
        {30, 50, 27, 21, 40, 35},
        {0, 80, 0, 0, 64, 56},
        {100, 100, 90, 70, 80, 70},
    };
    for (const share_case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.a << "," << k.b);
        wal_hif_prio_mgr_set_shares(k.a, k.b);
        EXPECT_EQ(s->lp_share, k.a);
        EXPECT_EQ(s->hp_share, k.b);
        EXPECT_EQ(s->lp_on, k.lp_on);
        EXPECT_EQ(s->lp_off, k.lp_off);
        EXPECT_EQ(s->hp_on, k.hp_on);
        EXPECT_EQ(s->hp_off, k.hp_off);
    }
}

TEST_F(PrioMgr, InitGivesQueueCapacityAndStartingShares)
{
    wal_hif_prio_mgr_set_shares(10, 70);
    wal_hif_prio_mgr_set_capacity(0);
    wal_hif_prio_mgr_init();
    EXPECT_EQ(s->capacity, WAL_HIF_PRIO_QUEUE_LEN);
    EXPECT_EQ(s->lp_share, 40u);
    EXPECT_EQ(s->hp_share, 40u);
    EXPECT_EQ(s->hp_on, 32u);
    EXPECT_EQ(s->lp_on, 36u);
}

/* ---- admission ------------------------------------------------------------------------ */

struct admit_case {
    const char *what;
    uint32_t capacity;
    uint32_t a, b;                 /* shares before */
    uint32_t hp_p, lp_p;           /* flags before */
    uint32_t hp_wmi, hp_htt, lp_wmi;
    uint32_t high;                 /* the item's priority */
    uint32_t drop;
    uint32_t a_after, b_after, hp_p_after, lp_p_after;
};

TEST_F(PrioMgr, AdmissionTable)
{
    const admit_case cases[] = {
        {"hp fill 33 over 32 moves 10 points", 100, 40, 40, 0, 0, 11, 0, 0, 1, 0, 30, 50, 1, 0},
        {"hp fill 30 under 32 leaves all", 100, 40, 40, 0, 0, 10, 0, 0, 1, 0, 40, 40, 0, 0},
        {"hp fill 32 is not over 32", 100, 40, 40, 0, 0, 4, 4, 0, 1, 0, 40, 40, 0, 0},
        {"hp fill 33 below 35 moves back, clears", 100, 30, 50, 1, 0, 11, 0, 0, 1, 0, 40, 40, 0, 0},
        {"hp fill 34 below 35 moves back, clears", 100, 30, 50, 1, 0, 3, 5, 0, 1, 0, 40, 40, 0, 0},
        {"hp fill 35 is not below 35", 100, 30, 50, 1, 0, 0, 7, 0, 1, 0, 30, 50, 1, 0},
        {"back from (20, 60) keeps the flag", 100, 20, 60, 1, 0, 0, 0, 0, 1, 0, 30, 50, 1, 0},
        {"hp share stops at 90", 100, 0, 90, 1, 0, 0, 20, 0, 1, 0, 0, 90, 1, 0},
        {"low share never below 0", 100, 0, 80, 1, 0, 0, 13, 0, 1, 0, 0, 80, 1, 0},
        {"lp fill 37 over 36 drops low", 8, 40, 40, 0, 0, 0, 0, 1, 0, 1, 40, 40, 0, 1},
        {"lp fill 37: high still queued", 8, 40, 40, 0, 0, 0, 0, 1, 1, 0, 40, 40, 0, 1},
        {"lp fill 36 is not over 36", 25, 40, 40, 0, 0, 0, 0, 3, 0, 0, 40, 40, 0, 0},
        {"lp pressure holds at 30", 100, 40, 40, 0, 1, 0, 0, 10, 0, 1, 40, 40, 0, 1},
        {"lp pressure ends under 28", 100, 40, 40, 0, 1, 0, 0, 9, 0, 0, 40, 40, 0, 0},
        {"capacity 0 counts as full", 0, 40, 40, 0, 0, 0, 0, 0, 0, 1, 30, 50, 1, 1},
    };
    for (const admit_case &k : cases) {
        SCOPED_TRACE(k.what);
        wal_hif_prio_mgr_init();
        wal_hif_prio_mgr_set_capacity(k.capacity);
        wal_hif_prio_mgr_set_shares(k.a, k.b);
        s->hp_pressure = k.hp_p;
        s->lp_pressure = k.lp_p;
        s->active = (k.hp_p || k.lp_p) ? 1 : 0;
        s->hp_wmi = k.hp_wmi;
        s->hp_htt = k.hp_htt;
        s->lp_wmi = k.lp_wmi;
        EXPECT_EQ(wal_hif_prio_mgr_admit(k.high, nullptr), k.drop);
        EXPECT_EQ(s->lp_share, k.a_after);
        EXPECT_EQ(s->hp_share, k.b_after);
        EXPECT_EQ(s->hp_pressure, k.hp_p_after);
        EXPECT_EQ(s->lp_pressure, k.lp_p_after);
    }
}

TEST_F(PrioMgr, HttAdmissionNeverDropsAndCountsTheIndication)
{
    wal_hif_prio_mgr_set_capacity(8);
    s->lp_wmi = 1;                    /* low-priority pressure */
    for (uint32_t i = 1; i <= 3; i++) {
        EXPECT_EQ(wal_hif_prio_mgr_htt_admit(nullptr), 0u);
        EXPECT_EQ(s->hp_htt, i);
        EXPECT_EQ(s->htt_offers, i);
        EXPECT_EQ(s->posted[WAL_HIF_PRIO_MSG_PEER_ADD_DEL], i);
    }
    EXPECT_EQ(s->lp_pressure, 1u);
    for (uint32_t i = 0; i < 4; i++)
        wal_hif_prio_mgr_peer_event_handled();
    EXPECT_EQ(s->hp_htt, 0u) << "never below zero";
    EXPECT_EQ(s->handled[WAL_HIF_PRIO_MSG_PEER_ADD_DEL], 4u);
}

/* ---- episodes ---------------------------------------------------------------------------- */

std::vector<uint32_t> g_notes;
void note(uint32_t state) { g_notes.push_back(state); }

TEST_F(PrioMgr, EpisodeNotifiesAndKeepsItsHistory)
{
    g_notes.clear();
    wal_hif_prio_mgr_notify_register(0, note);
    wal_hif_prio_mgr_notify_register(1, note);
    wal_hif_prio_mgr_set_capacity(100);
    s->lp_wmi = 13;                   /* low fill 39 */
    s->hp_wmi = 2;                    /* high fill 6 */
    EXPECT_EQ(wal_hif_prio_mgr_admit(0, nullptr), 1u);
    EXPECT_EQ(wal_hif_prio_mgr_admit(0, nullptr), 1u);
    EXPECT_EQ(wal_hif_prio_mgr_admit(1, nullptr), 0u);
    EXPECT_EQ(g_notes, std::vector<uint32_t>({0}));
    const wal_hif_prio_hist &h = s->hist[0];
    EXPECT_EQ(h.drops, 2u);
    EXPECT_EQ(h.lp_offers, 2u);
    EXPECT_EQ(h.hp_offers, 1u);
    EXPECT_EQ(h.lp_wmi_start, 13u);
    EXPECT_EQ(h.hp_wmi_start, 2u);
    EXPECT_EQ(s->hist_idx, 0u);

    s->lp_wmi = 0;
    s->hp_wmi = 0;
    EXPECT_EQ(wal_hif_prio_mgr_admit(0, nullptr), 0u);
    EXPECT_EQ(g_notes, std::vector<uint32_t>({0, 1}));
    EXPECT_EQ(s->hist_idx, 1u);
    EXPECT_EQ(s->hist[1].lp_offers, 0u) << "nothing counted outside an episode";
}

/* ---- drops ---------------------------------------------------------------------------------- */

TEST_F(PrioMgr, SameIdDropped300TimesLeavesOneEntryOf255)
{
    for (int i = 0; i < 300; i++)
        wal_hif_prio_mgr_record_drop(kLowId);
    EXPECT_EQ(s->wmi_drops, 300u);
    uint32_t used = 0;
    for (const auto &d : s->drop)
        if (d.count) {
            used++;
            EXPECT_EQ(d.event_id, kLowId);
            EXPECT_EQ(d.count, 255u);
        }
    EXPECT_EQ(used, 1u);
}

struct drop_case {
    std::vector<uint32_t> ids;
    uint32_t entries;
    uint32_t last_count;
};

TEST_F(PrioMgr, DropRingTable)
{
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 31; i++)
        many.push_back(0x9000 + i);
    const drop_case cases[] = {
        {{kLowId, kLowId}, 1, 2},
        {{kLowId, kLowId2, kLowId}, 3, 1},
        {many, 30, 1},          /* the 31st overwrites the oldest */
    };
    for (const drop_case &k : cases) {
        wal_hif_prio_mgr_init();
        for (uint32_t id : k.ids)
            wal_hif_prio_mgr_record_drop(id);
        uint32_t used = 0;
        for (const auto &d : s->drop)
            used += d.count != 0;
        EXPECT_EQ(used, k.entries);
        EXPECT_EQ(s->drop[s->drop_idx].event_id, k.ids.back());
        EXPECT_EQ(s->drop[s->drop_idx].count, k.last_count);
    }
    /* 31 distinct ids: the first one is gone. */
    for (const auto &d : s->drop)
        EXPECT_NE(d.event_id, 0x9000u);
}

TEST_F(PrioMgr, DumpWritesEveryDroppedIdWithItsCount)
{
    wal_hif_prio_mgr_record_drop(kLowId2);
    wal_hif_prio_mgr_record_drop(kLowId2);
    wal_hif_prio_mgr_record_drop(kLowId);
    uint32_t from = wlan_log_mem_written();
    wal_hif_prio_mgr_dump();
    auto lines = logs_since(from, "WMI_Event 0x%x\tDrop_cnt %d");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::vector<uint32_t>({kLowId2, 2}));
    EXPECT_EQ(lines[1], std::vector<uint32_t>({kLowId, 1}));
    auto head = logs_since(from, "htt_in %d, wmi_drop %d, htt_drop %d, max_hif_ele %d, max_full_per %d bp_time:%d");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0][1], 3u);
    auto hist = logs_since(from,
                           "bp_dur %u, drop_cnt %d, hp_ingress %d, lp_ingress %d, ce1 %d, ce2 %d, fifo_ele_max %d, "
                           "fifo_max %d, evt_enqd_cnt %d");
    EXPECT_EQ(hist.size(), WAL_HIF_PRIO_HIST_RECS);
}

/* ---- the send hook ------------------------------------------------------------------------- */

struct hook_case {
    uint32_t id;
    uint32_t lp_pressure_fill;     /* 1: low-priority fill over its threshold */
    uint32_t result;
    uint32_t high;
};

TEST_F(PrioMgr, SendHookTable)
{
    const hook_case cases[] = {
        {kLowId, 1, WAL_HIF_PRIO_STATUS_DROP, 0},
        {kLowId2, 1, WAL_HIF_PRIO_STATUS_DROP, 0},
        {kHighId, 1, 0, 1},
        {kLowId, 0, 0, 0},
        {WMI_SERVICE_READY_EVENTID, 0, 0, 1},
    };
    for (const hook_case &k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.id);
        wal_hif_prio_mgr_init();
        wal_hif_prio_mgr_set_capacity(8);
        s->lp_wmi = k.lp_pressure_fill;
        uint32_t hp0 = s->hp_wmi, lp0 = s->lp_wmi;
        wmi_evt_buf e = {};
        EXPECT_EQ(wmi_event_send_hook(nullptr, k.id, &e, 4), k.result);
        if (k.result != 0) {
            EXPECT_EQ(e.owner_cb, nullptr);
            EXPECT_EQ(s->wmi_drops, 1u);
            EXPECT_EQ(s->drop[s->drop_idx].event_id, k.id);
            EXPECT_EQ(s->lp_wmi, lp0);
            continue;
        }
        EXPECT_EQ(e.owner_cb, wal_hif_prio_mgr_event_done);
        EXPECT_EQ(e.owner_arg, (void *)(uintptr_t)k.high);
        EXPECT_EQ(s->hp_wmi, hp0 + k.high);
        EXPECT_EQ(s->lp_wmi, lp0 + (1 - k.high));
        /* The completion takes it back, once. */
        e.owner_cb(e.owner_arg, WMI_EVT_STATUS_OK);
        EXPECT_EQ(s->hp_wmi, hp0);
        EXPECT_EQ(s->lp_wmi, lp0);
        e.owner_cb(e.owner_arg, WMI_EVT_STATUS_OK);
        uint32_t before = k.high ? hp0 : lp0;
        EXPECT_EQ(k.high ? s->hp_wmi : s->lp_wmi, before > 0 ? before - 1 : 0) << "never below zero";
    }
}

void own_cb(void *, uint32_t) {}

TEST_F(PrioMgr, SendHookKeepsASendersOwnCompletionUncounted)
{
    wmi_evt_buf e = {};
    e.owner_cb = own_cb;
    EXPECT_EQ(wmi_event_send_hook(nullptr, kHighId, &e, 4), 0u);
    EXPECT_EQ(e.owner_cb, own_cb);
    EXPECT_EQ(s->hp_wmi, 0u);
}

/* ---- through the WMI event path ------------------------------------------------------------- */

struct msg_rec {
    uint32_t thread, id;
    uint64_t p1;
    uint32_t p2, p3;
};
std::vector<msg_rec> g_msgs;
std::vector<wmi_evt_buf *> g_sent;
uint32_t g_tid;

int fake_htc_send(uint32_t, uint32_t, hif_nbuf *buf)
{
    g_sent.push_back(reinterpret_cast<wmi_evt_buf *>(buf));
    return 0;
}
uint32_t fake_msg_send(uint32_t thread, uint32_t id, uint64_t p1, uint32_t p2, uint32_t p3)
{
    g_msgs.push_back({thread, id, p1, p2, p3});
    return 1;
}
uint32_t fake_tid(void) { return g_tid; }

class PrioMgrWmi : public PrioMgr {
protected:
    std::unique_ptr<wmi_svc_ctx> ctx_;
    std::vector<uint8_t> bufs_;
    wmi_evt_buf log_[WMI_LOG_DESCS] = {};
    wmi_svc_ctx *saved_ = nullptr;
    uint8_t saved_mode_ = 0;

    void SetUp() override
    {
        PrioMgr::SetUp();
        saved_ = wmi_svc_ctx_get();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        ctx_ = std::make_unique<wmi_svc_ctx>();
        bufs_.assign(WMI_GEN_DESCS * WMI_EVT_BUF_BYTES, 0);
        wmi_svc_ctx *c = ctx_.get();
        memset(c, 0, sizeof(*c));
        c->gen_count = WMI_GEN_DESCS;
        c->rsv_count = WMI_RSV_DESCS;
        c->log_count = WMI_LOG_DESCS;
        c->log_desc = log_;
        c->gen_bufs = bufs_.data();
        for (uint32_t i = 0; i < WMI_GEN_DESCS; i++) {
            c->gen_desc[i].data = c->gen_bufs + i * WMI_EVT_BUF_BYTES + 8;
            c->gen_desc[i].payload = c->gen_bufs + i * WMI_EVT_BUF_BYTES + 12;
            c->gen_desc[i].w14 = (uint16_t)(WMI_EVT_BUF_BYTES << 4);
        }
        const uint32_t limits[WMI_EVT_CLASSES] = {8, 16, 16, 48, 48, 0, 0, 0, 0};
        for (uint32_t i = 0; i < WMI_EVT_CLASSES; i++)
            c->cls[i].limit = limits[i];
        c->gen_budget = WMI_GEN_DESCS;
        c->ep_ctrl = 1;
        c->ep_diag = WMI_EP_NOT_CONNECTED;
        c->ep_dbg = WMI_EP_NOT_CONNECTED;
        cmnos_mutex_init(&c->evt_mutex);
        wmi_svc_ctx_set(c);
        g_msgs.clear();
        g_sent.clear();
        g_tid = 2;
        static const wmi_evt_ops ops = {fake_htc_send, fake_msg_send, fake_tid};
        wmi_evt_ops_set(&ops);
    }
    void TearDown() override
    {
        wmi_evt_ops_set(nullptr);
        wmi_svc_ctx_set(saved_);
        platform_set_fw_mode(saved_mode_);
        PrioMgr::TearDown();
    }
    void run_msgs()
    {
        while (!g_msgs.empty()) {
            msg_rec m = g_msgs.front();
            g_msgs.erase(g_msgs.begin());
            g_tid = m.thread;
            if (m.id == WMI_MSG_EVT_SEND)
                wmi_evt_send_msg(nullptr, m.p1, m.p2, m.p3);
            else if (m.id == WMI_MSG_EVT_DONE)
                wmi_evt_done_msg(nullptr, m.p1, m.p2, m.p3);
        }
        g_tid = 2;
    }
    void complete_sent()
    {
        g_tid = 0;
        for (wmi_evt_buf *e : g_sent)
            wmi_evt_send_done(1, wmi_evt_nbuf(e));
        g_sent.clear();
        g_tid = 2;
    }
};

TEST_F(PrioMgrWmi, RegisteredHookDropsLowAndCountsQueuedEventsBack)
{
    ASSERT_EQ(offldmgr_register_wmi_hook(WAL_HIF_PRIO_HOOK_NAME, wmi_event_send_hook), 0);
    EXPECT_EQ(ctx_->send_hook, wmi_event_send_hook);
    EXPECT_EQ(offldmgr_wmi_hook_name(), WAL_HIF_PRIO_HOOK_NAME);
    wal_hif_prio_mgr_set_capacity(8);

    /* One low-priority event queued: its fill (37) is only seen by the
     * next admission. */
    wmi_evt_buf *e1 = wmi_event_alloc(3, 4);
    ASSERT_NE(e1, nullptr);
    wmi_event_send(e1, kLowId2, 4);
    EXPECT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(s->lp_wmi, 1u);

    wmi_evt_buf *e2 = wmi_event_alloc(3, 4);
    ASSERT_NE(e2, nullptr);
    wmi_event_send(e2, kLowId, 4);
    EXPECT_EQ(g_msgs.size(), 1u) << "dropped, not posted";
    EXPECT_EQ(e2->in_use & 1, 0) << "back in its pool";
    EXPECT_EQ(s->drop[s->drop_idx].event_id, kLowId);

    wmi_evt_buf *e3 = wmi_event_alloc(3, 4);
    ASSERT_NE(e3, nullptr);
    wmi_event_send(e3, kHighId, 4);
    EXPECT_EQ(g_msgs.size(), 2u) << "high priority still queued";
    EXPECT_EQ(s->hp_wmi, 1u);

    run_msgs();
    EXPECT_EQ(g_sent.size(), 2u);
    complete_sent();
    run_msgs();
    EXPECT_EQ(s->lp_wmi, 0u);
    EXPECT_EQ(s->hp_wmi, 0u);
    EXPECT_EQ(e1->in_use & 1, 0);
    EXPECT_EQ(e3->in_use & 1, 0);
}

TEST(Offldmgr, RegistrationNeedsTheWmiService)
{
    wmi_svc_ctx *saved = wmi_svc_ctx_get();
    wmi_svc_ctx_set(nullptr);
    EXPECT_EQ(offldmgr_register_wmi_hook(WAL_HIF_PRIO_HOOK_NAME, wmi_event_send_hook), -1);
    wmi_svc_ctx_set(saved);
}

}  // namespace
