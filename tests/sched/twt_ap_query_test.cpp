/*
 * What the transmit path and the scheduler's TWT policy learn of a peer's
 * agreements, with queue-cache entries for the rig's stations: the
 * window a frame of the peer may still use, asked through the WAL's
 * transmit-time table as the transmit path asks; the uplink frames that
 * ask the scheduler thread for a trigger (message 103 kind 17); and the
 * SP description the policy reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap_internal.h"
#include "tests/support/twt_ap_rig.h"
#include "wal/wal_event_handler.h"

namespace {

using namespace twt_rig;

/* The agreement a station's default request gives: 8192 µs SPs. */
constexpr uint64_t kDura = 8192;

class TwtQuery : public Rig {
protected:
    static constexpr uint32_t kSlots = 32;
    qcache_peer_slot slots_[kSlots] = {};
    qcache_peer q_[9] = {};
    /* Each station's TIDs 0 and 28, which a registration with the TWT
     * policy takes as the peer's placeholders. */
    wal_tid tids_[9][2] = {};
    qcache_peer_slot *lent_ = nullptr;

    void SetUp() override
    {
        Rig::SetUp();
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        if (s->slots == nullptr) {
            s->slots = slots_;
            s->max_sw_peer_id = kSlots;
            lent_ = slots_;
        }
        for (uint32_t i = 0; i < 9; i++) {
            qcache_peer_slot *slot = &s->slots[peers[i].sw_peer_id];
            q_[i].peer = &peers[i];
            q_[i].sw_peer_id = peers[i].sw_peer_id;
            q_[i].slot = slot;
            kora_rmutex_init(&peers[i].lock);
            const uint32_t nums[2] = {0, 28};
            for (uint32_t k = 0; k < 2; k++) {
                tids_[i][k] = wal_tid{};
                tids_[i][k].tid_info = (uint16_t)(nums[k] << 5);
                tids_[i][k].owner = &q_[i];
                tids_[i][k].next = k == 0 ? &tids_[i][1] : nullptr;
                q_[i].tid_created_tidmask |= 1u << nums[k];
            }
            peers[i].tid_head = &tids_[i][0];
            slot->entry = &q_[i];
            slot->sw_peer_id = peers[i].sw_peer_id;
        }
    }
    void TearDown() override
    {
        Rig::TearDown();
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        for (uint32_t i = 0; i < 9; i++) {
            if (s->slots != nullptr)
                s->slots[peers[i].sw_peer_id] = qcache_peer_slot{};
            peers[i].tid_head = nullptr;
        }
        if (lent_ != nullptr && s->slots == lent_) {
            s->slots = nullptr;
            s->max_sw_peer_id = 0;
        }
        ap_twt_ul_guard_set(0);
        sched_twt_policy_reset();
    }

    /* The transmit path's question for a frame of peer i: descriptor type
     * and first frame-control byte. */
    uint64_t ask(uint32_t i, uint8_t desc_type, uint8_t fc0)
    {
        uint8_t f[32] = {};
        f[0] = fc0;
        f[24] = 6; /* an action frame's category byte: no default of its own */
        const wal_event_frame fr{desc_type, f, sizeof f, &peers[i]};
        uint64_t t = 0;
        run([&] { t = wal_event_handler_time_query(&fr); });
        return t;
    }
    twt_ap_twt_session_t *agreement(uint32_t i, bool trigger)
    {
        req r;
        r.trigger = trigger;
        const size_t n = g_sent.size();
        rx_setup(i, r);
        EXPECT_EQ(g_sent.size(), n + 1);
        if (g_sent.size() != n + 1)
            return nullptr;
        complete(n, 0);
        EXPECT_EQ(setup_of(n).sets[0].setup_cmd, (uint32_t)TWT_CMD_ACCEPT);
        return session(i, setup_of(n).sets[0].flow_id);
    }
};

/* The window of an agreement as the transmit path sees it: a data frame
 * gets the time to the window's end, a trigger frame 2048 µs less (none
 * when less is left), an action frame no limit; a trigger-enabled
 * agreement's window ends the uplink guard early. */
TEST_F(TwtQuery, TheTransmitPathAsksForThePeersWindow)
{
    struct row {
        const char *name;
        bool trigger;
        uint32_t guard;
        int64_t at; /* TSF relative to the agreement's next SP start */
        uint8_t desc, fc;
        uint64_t left; /* relative to the SP's end when not all ones */
        bool unlimited;
    };
    constexpr uint8_t kData = WAL_EVENT_DESC_FRAME, kMgmt = WAL_EVENT_DESC_MGMT, kTrig = WAL_EVENT_DESC_TRIGGER_FIRST;
    const row rows[] = {
        {"data frame before the SP", false, 0, -10000, kData, 0x88, 10000 + kDura, false},
        {"data frame inside", false, 0, 100, kData, 0x88, kDura - 100, false},
        {"trigger 1500 µs before the end", false, 0, (int64_t)kDura - 1500, kTrig, 0, 0, false},
        {"trigger 5000 µs before the end", false, 0, (int64_t)kDura - 5000, kTrig, 0, 5000 - 2048, false},
        {"action frame", false, 0, 100, kMgmt, 0xD0, 0, true},
        {"the guard leaves an agreement without triggers alone", false, 1000, 100, kData, 0x88, kDura - 100, false},
        {"a trigger-enabled agreement ends the guard early", true, 1000, 100, kData, 0x88, kDura - 100 - 1000, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        ap_up();
        sta(0, 1u | TWT_PEER_CAP_TRIG_TWT);
        twt_ap_twt_session_t *s = agreement(0, r.trigger);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(q_[0].twt_word & QPEER_TWT_ENABLED, 0u) << "the queue-cache entry shows TWT";
        ap_twt_ul_guard_set(r.guard);
        g_tsf_us = (uint64_t)((int64_t)s->next_sp_start + r.at);
        const uint64_t t = ask(0, r.desc, r.fc);
        if (r.unlimited)
            EXPECT_EQ(t, WAL_EVENT_TIME_NONE);
        else
            EXPECT_EQ(t, r.left);
    }
}

/* Without its queue-cache TWT mark, and once its last agreement is gone,
 * the peer's frames have no TWT limit; another peer's agreement does not
 * limit it either. */
TEST_F(TwtQuery, OnlyAPeerWithAnAgreementIsLimited)
{
    ap_up();
    sta(0);
    sta(1);
    twt_ap_twt_session_t *s = agreement(0, false);
    ASSERT_NE(s, nullptr);
    g_tsf_us = s->next_sp_start + 100;
    EXPECT_EQ(ask(0, WAL_EVENT_DESC_FRAME, 0x88), kDura - 100);
    EXPECT_EQ(ask(1, WAL_EVENT_DESC_FRAME, 0x88), WAL_EVENT_TIME_NONE) << "no agreement of its own";
    q_[0].twt_word &= ~QPEER_TWT_ENABLED;
    EXPECT_EQ(ask(0, WAL_EVENT_DESC_FRAME, 0x88), WAL_EVENT_TIME_NONE);
    q_[0].twt_word |= QPEER_TWT_ENABLED;
    del_dialog(0, s->dialog_id);
    complete_last(0);
    ASSERT_EQ(tpeer(0)->sess_head, nullptr);
    EXPECT_EQ(q_[0].twt_word & QPEER_TWT_ENABLED, 0u);
    EXPECT_EQ(ask(0, WAL_EVENT_DESC_FRAME, 0x88), WAL_EVENT_TIME_NONE);
}

/* The uplink frames of a peer inside an announced SP ask the scheduler
 * thread for a trigger (message 103 kind 17) while the scheduler
 * integrates TWT, four times per SP at most; the policy takes the record. */
TEST_F(TwtQuery, UplinkFramesInAnAnnouncedSpAskTheSchedulerForTriggers)
{
    struct row {
        const char *name;
        uint32_t event;
        bool integrated;
        uint32_t twt_bits; /* queue-cache bits 8-11 */
        int window;        /* 0 none, 1 around the TSF, -1 ended before it */
        bool in_sp;
        bool asks;
    };
    const row rows[] = {
        {"management frame", 0x40, true, QPEER_TWT_ANNOUNCED, 0, true, true},
        {"event 0x40000000", 0x40000000, true, QPEER_TWT_ANNOUNCED, 0, true, true},
        {"event 0x80", 0x80, true, QPEER_TWT_ANNOUNCED, 0, true, true},
        {"another event", 0x20, true, QPEER_TWT_ANNOUNCED, 0, true, false},
        {"without integration", 0x40, false, QPEER_TWT_ANNOUNCED, 0, true, false},
        {"outside the SP", 0x40, true, QPEER_TWT_ANNOUNCED, 0, false, false},
        {"inside the window: SP0 bits", 0x40, true, QPEER_TWT_ANNOUNCED, 1, true, true},
        {"inside the window, SP0 already heard",
         0x40,
         true,
         QPEER_TWT_ANNOUNCED | QPEER_TWT_UL_RECEIVED,
         1,
         true,
         false},
        {"past the window: SP1 bits", 0x40, true, QPEER_TWT_ANNOUNCED_SP1, -1, true, true},
        {"past the window without SP1 bits", 0x40, true, QPEER_TWT_ANNOUNCED, -1, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        ap_up();
        sta(0);
        twt_ap_twt_session_t *s = agreement(0, false);
        ASSERT_NE(s, nullptr);
        if (r.integrated)
            post(TWT_AP_EVT_SCHED_MODE, &pdev, nullptr, 1);
        if (r.in_sp)
            advance(s->next_sp_start - g_tsf_us);
        ASSERT_EQ((tpeer(0)->flags & TWT_PEER_F_IN_SP) != 0, r.in_sp);
        /* The policy keeps bits 8-11 from the SPs it tracks; the row sets them. */
        constexpr uint32_t kSpBits =
            QPEER_TWT_ANNOUNCED | QPEER_TWT_UL_RECEIVED | QPEER_TWT_ANNOUNCED_SP1 | QPEER_TWT_UL_RECEIVED_SP1;
        q_[0].twt_word = (q_[0].twt_word & ~kSpBits) | r.twt_bits;
        uint64_t win[2] = {g_tsf_us - 10, g_tsf_us + 10};
        if (r.window < 0) {
            win[0] = g_tsf_us - 100;
            win[1] = g_tsf_us - 50;
        }
        run([&] { tpeer(0)->sp_window = r.window != 0 ? win : nullptr; });
        g_posted.clear();
        const uint32_t before = sched_twt_policy_rec_get()->sp_updates;
        for (int n = 0; n < 6; n++)
            run([&] { ap_twt_ul_frame_cb(&peers[0], r.event); });
        run([&] { tpeer(0)->sp_window = nullptr; });
        if (!r.asks) {
            EXPECT_TRUE(g_posted.empty());
            continue;
        }
        ASSERT_EQ(g_posted.size(), 4u) << "four triggers per SP";
        twt_ap_event e{};
        memcpy(&e, g_posted[0].data(), g_posted[0].size() < sizeof e ? g_posted[0].size() : sizeof e);
        EXPECT_EQ(e.kind, (uint32_t)TWT_AP_EVT_SP_UPDATE);
        EXPECT_EQ(e.u.value & 0xFFFFu, peers[0].sw_peer_id);
        /* The records run on the scheduler thread and reach the policy. */
        for (auto &b : g_posted) {
            twt_ap_event p{};
            memcpy(&p, b.data(), b.size() < sizeof p ? b.size() : sizeof p);
            post(p, (uint32_t)b.size() - TWT_AP_EVT_HDR_BYTES);
        }
        EXPECT_EQ(sched_twt_policy_rec_get()->sp_updates, before + 4);
        EXPECT_EQ(sched_twt_policy_rec_get()->last_sp_peer, peers[0].sw_peer_id);
        /* The SP ends: the count starts again in the next. */
        advance(kDura);
        advance(s->next_sp_start - g_tsf_us);
        g_posted.clear();
        q_[0].twt_word = (q_[0].twt_word & ~kSpBits) | r.twt_bits;
        run([&] { tpeer(0)->sp_window = r.window != 0 ? win : nullptr; });
        if (r.window != 0) {
            win[0] = r.window > 0 ? g_tsf_us - 10 : g_tsf_us - 100;
            win[1] = r.window > 0 ? g_tsf_us + 10 : g_tsf_us - 50;
        }
        run([&] { ap_twt_ul_frame_cb(&peers[0], r.event); });
        run([&] { tpeer(0)->sp_window = nullptr; });
        EXPECT_EQ(g_posted.size(), 1u) << "a new SP asks again";
    }
}

/* A record the scheduler thread cannot take is not counted. */
TEST_F(TwtQuery, ATriggerRequestThatFindsNoRoomIsNotCounted)
{
    ap_up();
    sta(0);
    twt_ap_twt_session_t *s = agreement(0, false);
    ASSERT_NE(s, nullptr);
    post(TWT_AP_EVT_SCHED_MODE, &pdev, nullptr, 1);
    advance(s->next_sp_start - g_tsf_us);
    q_[0].twt_word |= QPEER_TWT_ANNOUNCED;
    const uint32_t traces = cmnos_error_trace_get()->index;
    g_post_status = 1;
    run([&] { ap_twt_ul_frame_cb(&peers[0], 0x40); });
    EXPECT_NE(cmnos_error_trace_get()->index, traces);
    EXPECT_EQ(tpeer(0)->announ_ul_frame_trigger_count, 0u);
    g_post_status = 0;
    run([&] { ap_twt_ul_frame_cb(&peers[0], 0x40); });
    EXPECT_EQ(tpeer(0)->announ_ul_frame_trigger_count, 1u);
}

/* The SP description the TWT policy reads: broadcast and restricted TWT
 * with the peer's TID bitmaps of that schedule, announced, trigger-enabled
 * and whether the peer's last uplink frame fell inside the SP. */
TEST_F(TwtQuery, SpDescriptionFlags)
{
    struct row {
        const char *name;
        bool bcast;
        uint32_t flags; /* agreement flags, or the schedule's block flags */
        uint32_t recommendation;
        uint64_t last_ul; /* relative to the SP start */
        uint32_t want;
        uint8_t dl, ul;
    };
    const row rows[] = {
        {"announced agreement", false, 0, 0, 0, TWT_SPD_F_ANNOUNCED, 0, 0},
        {"unannounced agreement", false, TWT_SESS_AF_UNANNOUNCED, 0, 0, 0, 0, 0},
        {"trigger-enabled, nothing heard in the SP",
         false,
         TWT_SESS_AF_TRIGGER,
         0,
         5000,
         TWT_SPD_F_ANNOUNCED | TWT_SPD_F_TRIGGER | TWT_SPD_F_NO_UL,
         0,
         0},
        {"trigger-enabled, heard in the SP",
         false,
         TWT_SESS_AF_TRIGGER,
         0,
         500,
         TWT_SPD_F_ANNOUNCED | TWT_SPD_F_TRIGGER,
         0,
         0},
        {"broadcast schedule", true, TWT_BP_F_UNANNOUNCED, 0, 0, TWT_SPD_F_BCAST, 0x0F, 0xF0},
        {"restricted schedule, triggers, heard at its end",
         true,
         TWT_BP_F_TRIGGER,
         4,
         1000,
         TWT_SPD_F_BCAST | TWT_SPD_F_RTWT | TWT_SPD_F_ANNOUNCED | TWT_SPD_F_TRIGGER,
         0x0F,
         0xF0},
    };
    ap_up();
    sta(0);
    const uint64_t start = 2000000, end = start + 1000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        twt_ap_twt_session_t s{};
        twt_ap_btwt_session_t bs{};
        s.agreement_flags = (uint8_t)r.flags;
        bs.btwt_id = 3;
        bs.cur.flags = (uint8_t)r.flags;
        bs.cur.recommendation = (uint8_t)r.recommendation;
        const uint64_t ul = start + r.last_ul;
        q_[0].twt_last_ul_tsf[0] = (uint32_t)ul;
        q_[0].twt_last_ul_tsf[1] = (uint32_t)(ul >> 32);
        twt_ap_sp_desc d{};
        uint32_t rc = 1;
        run([&] {
            twt_peer *tp = twt_ap_peer_of(&peers[0]);
            tp->rtwt_dl_tids[3] = 0x0F;
            tp->rtwt_ul_tids[3] = 0xF0;
            rc = ap_twt_sp_desc(tp, &d, start, end, r.bcast ? nullptr : &s, r.bcast ? &bs : nullptr);
        });
        ASSERT_EQ(rc, 0u);
        EXPECT_EQ(d.start, start);
        EXPECT_EQ(d.end, end);
        EXPECT_EQ(d.flags, r.want);
        EXPECT_EQ(d.dl_tids, r.dl);
        EXPECT_EQ(d.ul_tids, r.ul);
    }
    /* An SP that does not end after it starts is traced; a peer without a
     * queue-cache entry gets no description. */
    twt_ap_twt_session_t s{};
    twt_ap_sp_desc d{};
    const uint32_t traces = cmnos_error_trace_get()->index;
    run([&] { (void)ap_twt_sp_desc(tpeer(0), &d, start, start, &s, nullptr); });
    EXPECT_NE(cmnos_error_trace_get()->index, traces);
    wal_soc_peer_state_get()->slots[peers[0].sw_peer_id] = qcache_peer_slot{};
    uint32_t rc = 0;
    run([&] { rc = ap_twt_sp_desc(tpeer(0), &d, start, end, &s, nullptr); });
    EXPECT_EQ(rc, 1u);
}

}  // namespace
