/*
 * TID-to-link mapping of a multi-link station: the link priority, the
 * selection of a TID's links, the blocking handshake with scripted partner
 * messages (kind 0 through the dispatcher, as the partner's image would
 * deliver them), the host's configuration, the vdev's link disabling, the
 * transmit link of a TID and the link delete trigger.
 *
 * This image is chip 0 with one local link (hardware link 1, the pdev's
 * own); the station's other links sit on partner chip 1 (hardware links 3
 * and 4).  The peer pools are made without a soc and the TIDs are laid by
 * hand; the scheduler thread and the host-command thread are stand-ins
 * whose messages the tests run themselves; what this image sends to a
 * partner link (kind 0) arrives as message 141 on the scheduler thread's
 * stand-in, one software channel per hardware link.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_tlt.h"
#include "tests/support/ml_tlt_msgs.h"
#include "tests/support/wal_ml_cfg.h"
#include "tests/wal/wal_test_env.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

namespace {

using namespace wal_test;

constexpr uint32_t kSched = 8;      /* "WLAN_SCHED0" */
constexpr uint32_t kConfThread = 2; /* "WLAN BE": message 10 */
constexpr uint32_t kIpcMsg = 141;   /* kind 0's inter-thread message */
constexpr uint32_t kOwnHw = 1, kHwB = 3, kHwC = 4;
constexpr uint32_t kMlId = 12;
constexpr uint32_t kPartnerSw = 40, kPartnerSw2 = 41;
constexpr uint32_t kAttrWords = 41 * 16;

int trace_index() { return cmnos_error_trace_get()->index; }

uint32_t rd32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | m[at + 1] << 8 | m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

/* A TID as the TID allocation would leave it, with its transmit state,
 * queue record and TQM queue descriptor. */
struct hand_tid {
    wal_tid t{};
    wal_tid_tx tx{};
    wal_tidq tq{};
    wal_tqm_queue_desc qd{};
};

/* One link of the station a case builds. */
struct link_spec {
    uint32_t chip, hw;
    bool assoc = false, master = false, primary = false;
    uint32_t sw_peer_id = WAL_SW_PEER_ID_NONE; /* a partner link's, as its parameters named it */
};

class WalMlTlt : public WalHandPeerTest {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        if (HasFatalFailure())
            return;
        platform_mlo_reset();
        platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
        m.num_chip_records = 2;
        m.chip_config[0].chip_id = 0;
        m.chip_config[0].num_local_links = 1;
        m.chip_config[1].chip_id = 1;
        m.chip_config[1].num_local_links = 2;
        h_.hw_link_id = kOwnHw;
        pdev_.whal = &h_;
        for (uint32_t l = 0; l < WAL_MLO_HW_LINKS; l++) {
            wal_mlo_ipc_sw_desc_init(&chans_[l], 0, kSched, kIpcMsg);
            pdev_.ipc_prod[0][l] = &chans_[l];
        }
        wal_soc *soc = wal_soc_get();
        for (uint32_t i = 0; i < WAL_SOC_ATTR_LINKS; i++) {
            saved_attr_[i] = soc->ml_peer_attr_tbl[i];
            attr_[i].assign(kAttrWords, 0);
            soc->ml_peer_attr_tbl[i] = attr_[i].data();
        }
        saved_local_ = soc->mlo_tqm_local_delivery;
        wal_ml_peer_tlt_reset();
        sched_tlt_reset();
        threads_.install({kSched});
        threads_.install({kConfThread});
        place(peer2_, q2_, 8, QPEER_T_QOS);
    }
    void TearDown() override
    {
        threads_.restore();
        wal_soc *soc = wal_soc_get();
        for (uint32_t i = 0; i < WAL_SOC_ATTR_LINKS; i++)
            soc->ml_peer_attr_tbl[i] = saved_attr_[i];
        soc->mlo_tqm_local_delivery = saved_local_;
        platform_mlo_reset();
        wal_ml_peer_tlt_reset();
        WalHandPeerTest::TearDown();
    }

    /* The station: link own_idx is peer 7 on this chip; every other link
     * is a partner link whose parameters arrived. */
    wal_ml_peer *station(const std::vector<link_spec> &links, uint32_t own_idx = 0)
    {
        ml_cfg c((uint32_t)links.size(), kMlId, own_idx);
        for (uint32_t i = 0; i < links.size(); i++) {
            ml_link l;
            l.chip = links[i].chip, l.hw = links[i].hw, l.vdev = 1 + i;
            l.assoc = links[i].assoc, l.master = links[i].master, l.primary = links[i].primary;
            c.link(i, l);
        }
        EXPECT_EQ(wal_peer_init_ml_peer(&peer_, c.get(), 0), WAL_ML_OK);
        wal_ml_peer *ml = q_.ml_peer;
        if (ml == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < links.size(); i++) {
            if (i == own_idx)
                continue;
            ml->links[i].peer_word = (links[i].sw_peer_id & 0xFFFFu) | (ml->links[i].peer_word & 0xFF0000u);
            ml->mlo->assoc_ipc |= 1u << i;
        }
        threads_.take(kSched);
        return ml;
    }
    /* The usual station: link 0 here (master, primary, assoc), link 1 on
     * partner chip 1. */
    wal_ml_peer *two_links()
    {
        return station({{0, kOwnHw, true, true, true}, {1, kHwB, false, false, false, kPartnerSw}});
    }
    hand_tid *tid(uint32_t tidno)
    {
        auto t = std::make_unique<hand_tid>();
        t->t.owner = &q_;
        t->t.tid_info = (uint16_t)(tidno << 5 | kSched);
        t->t.tx = &t->tx;
        t->tx.tidq = &t->tq;
        t->tq.tqm_desc = &t->qd;
        kora_mutex_init(&t->t.mutex);
        t->t.next = peer_.tid_head;
        peer_.tid_head = &t->t;
        q_.tid_created_tidmask |= 1u << tidno;
        tids_.push_back(std::move(t));
        return tids_.back().get();
    }
    /* Message 167 for a TID, as its creation posts it, run at once. */
    void activate(hand_tid *t)
    {
        on_thread(kSched, [&] { tid_init_hdlr(nullptr, (uint64_t)(uintptr_t)&t->t, q_.sw_peer_id, kMlId); });
    }
    /* Runs the scheduler thread's messages until none is left; what goes to
     * partner links is kept in sent_. */
    void pump()
    {
        for (int round = 0; round < 32; round++) {
            std::vector<msg> ms = threads_.take(kSched);
            if (ms.empty())
                return;
            for (const msg &m : ms) {
                if (m.id == kIpcMsg) {
                    sent_.push_back(m.payload);
                    continue;
                }
                if (m.payload.size() != 16)
                    continue;
                uint64_t p1;
                uint32_t p2, p3;
                memcpy(&p1, m.payload.data(), 8);
                memcpy(&p2, m.payload.data() + 8, 4);
                memcpy(&p3, m.payload.data() + 12, 4);
                ran_.push_back(m.id);
                on_thread(kSched, [&] {
                    reinterpret_cast<cmnos_msg_call_fn_t>(sched_thread_msg_handler_get(m.id))(nullptr, p1, p2, p3);
                });
            }
        }
        ADD_FAILURE() << "the scheduler thread never ran dry";
    }
    /* A partner's kind-0 message through the dispatcher on the scheduler
     * thread. */
    void partner(const std::vector<uint8_t> &m, uint32_t len = 0)
    {
        std::vector<uint8_t> b = m;
        on_thread(kSched, [&] { wal_mlo_ipc_dispatch_sched(&pdev_, b.data(), (uint16_t)(len != 0 ? len : b.size())); });
    }
    void partner_rt(const std::vector<uint8_t> &m)
    {
        std::vector<uint8_t> b = m;
        on_thread(WLAN_THREAD_ID_RT0, [&] { wal_mlo_ipc_dispatch_rt(&pdev_, b.data(), (uint16_t)b.size()); });
    }
    std::vector<std::vector<uint8_t>> sent_of(uint8_t type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto &m : sent_)
            if (!m.empty() && m[0] == type)
                out.push_back(m);
        return out;
    }
    uint32_t ran(uint32_t id)
    {
        uint32_t n = 0;
        for (uint32_t r : ran_)
            n += r == id ? 1u : 0u;
        return n;
    }
    static uint32_t &state(wal_ml_peer *ml, uint32_t tidno) { return ml->mlo->tlt_state[wal_tlt_state_idx(tidno)]; }
    /* A station whose TID has current bitmap cur, as an earlier selection
     * left it (first and second hardware links given). */
    static void settle(wal_ml_peer *ml, hand_tid *t, uint32_t cur, uint32_t hw0, uint32_t hw1)
    {
        const uint32_t tidno = WAL_TID_NO(&t->t);
        ml->mlo->tlt_active_tids |= 1u << tidno;
        state(ml, tidno) =
            WAL_TLT_ACTIVE | cur | cur << WAL_TLT_NEXT_SHIFT | hw0 << WAL_TLT_HW0_SHIFT | hw1 << WAL_TLT_HW1_SHIFT;
    }
    void attr_set(wal_ml_peer *ml, uint32_t link, uint32_t type, uint32_t v)
    {
        ASSERT_EQ(wal_soc_peer_attr_set(ml, link, type, v), WAL_SOC_ACC_OK);
    }

    whal_dev h_{};
    wal_peer peer2_{};
    qcache_peer q2_{};
    wal_mlo_ipc_desc chans_[WAL_MLO_HW_LINKS] = {};
    std::vector<uint32_t> attr_[WAL_SOC_ATTR_LINKS];
    uint32_t *saved_attr_[WAL_SOC_ATTR_LINKS] = {};
    uint32_t saved_local_ = 0;
    stand_in_threads threads_;
    std::vector<std::unique_ptr<hand_tid>> tids_;
    std::vector<std::vector<uint8_t>> sent_;
    std::vector<uint32_t> ran_;
};

/* ---- link priority ------------------------------------------------------------------------------- */

struct prio_case {
    const char *name;
    /* Per link of a three-link station (hw 1 here, 3 and 4 on chip 1): its
     * bandwidth code (15: not known yet), discard time-outs pending, and
     * whether it is the assoc link. */
    uint32_t bw[3];
    uint32_t discard[3];
    bool assoc0;
    uint8_t order[3]; /* link indexes, highest weight first */
    bool bw_pending;
    uint32_t discard_logs;
};

class WalMlTltPrio : public WalMlTlt, public ::testing::WithParamInterface<prio_case> {};

TEST_P(WalMlTltPrio, OrdersTheLinksByWeight)
{
    const prio_case &c = GetParam();
    wal_ml_peer *ml = station({{0, kOwnHw, c.assoc0, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, kPartnerSw2}});
    ASSERT_NE(ml, nullptr);
    for (uint32_t i = 0; i < 3; i++) {
        if (c.bw[i] != WAL_TLT_BW_UNKNOWN)
            attr_set(ml, i, WAL_TLT_ATTR_BW, c.bw[i]);
        attr_set(ml, i, WAL_TLT_ATTR_DISCARD, c.discard[i]);
    }
    const uint32_t seq = wlan_log_mem_written();
    compute_link_priority(&q_);
    EXPECT_TRUE(ml->mlo->prio_word & WAL_TLT_PRIO_VALID);
    EXPECT_EQ((ml->mlo->prio_word & WAL_TLT_PRIO_BW_PENDING) != 0, c.bw_pending);
    EXPECT_EQ(std::vector<uint8_t>(ml->mlo->prio_order, ml->mlo->prio_order + 3),
              std::vector<uint8_t>(c.order, c.order + 3));
    const auto logs = logs_since(seq,
                                 "tlt_dbg: compute_link_priority  ml_peer_id:%d, bw_update_pending=%u, bw_max_arr=%u, "
                                 "%u, %u, order=%u:%u:%u");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], kMlId);
    EXPECT_EQ(logs[0].args[1], c.bw_pending ? 1u : 0u);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(logs[0].args[5 + k], c.order[k]) << k;
    const auto d = logs_since(seq, "tlt_dbg: tlt_discard_timeouts_pending for ll_id %d");
    EXPECT_EQ(d.size(), c.discard_logs);
}

INSTANTIATE_TEST_SUITE_P(Weights, WalMlTltPrio,
                         ::testing::Values(
                             /* Equal weights: the larger hardware link first. */
                             prio_case{"equal_weights", {2, 2, 2}, {0, 0, 0}, false, {2, 1, 0}, false, 0},
                             prio_case{"by_bandwidth", {3, 1, 2}, {0, 0, 0}, false, {0, 2, 1}, false, 0},
                             /* A link whose bandwidth is not known yet: the weights are the
         * hardware links, whatever the codes of the others. */
                             prio_case{"bandwidth_unknown", {5, 15, 1}, {0, 0, 0}, false, {2, 1, 0}, true, 0},
                             prio_case{"assoc_link_first", {0, 3, 4}, {0, 0, 0}, true, {0, 2, 1}, false, 0},
                             /* Discard time-outs pending: weight 0, behind a link of code 0. */
                             prio_case{"discard_pending", {0, 1, 5}, {0, 0, 1}, false, {1, 0, 2}, false, 1}),
                         [](const ::testing::TestParamInfo<prio_case> &i) { return std::string(i.param.name); });

/* ---- usable links and the shortlist --------------------------------------------------------------- */

TEST_F(WalMlTlt, ALinkInPowerSaveBlockedDisabledOrOutsideTheTidsMaskIsNotUsable)
{
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, kPartnerSw2}});
    ASSERT_NE(ml, nullptr);
    uint32_t n = 0;
    EXPECT_EQ(wal_ml_peer_tlt_prep(ml, 0, &n), 0x7u);
    EXPECT_EQ(n, 3u);
    struct cut {
        const char *what;
        std::function<void()> apply, undo;
        uint32_t tidno;
        uint32_t usable;
    };
    const cut cuts[] = {
        {"partner link in power save",
         [&] { attr_set(ml, 1, WAL_PEER_ATTR_PM_STATE, 1); },
         [&] { attr_set(ml, 1, WAL_PEER_ATTR_PM_STATE, 0); },
         0,
         0x5u},
        {"own link in power save", [&] { pdev_.link_pm_state = 1; }, [&] { pdev_.link_pm_state = 0; }, 3, 0x6u},
        {"own link peer blocked",
         [&] { peer_.pause.summary |= WAL_PEER_PAUSE_ALL_BLOCKED; },
         [&] { peer_.pause.summary = 0; },
         0,
         0x6u},
        {"link disabled",
         [&] { ml->links[2].link_word |= WAL_ML_LINK_DISABLED; },
         [&] { ml->links[2].link_word &= ~WAL_ML_LINK_DISABLED; },
         0,
         0x3u},
        {"outside the TID's mask",
         [&] { ml->mlo->tid_link_mask[5] = 0x5; },
         [&] { ml->mlo->tid_link_mask[5] = 0xF; },
         5,
         0x5u},
        /* TIDs above 7 have no mask. */
        {"mask of a low TID does not touch TID 9",
         [&] { ml->mlo->tid_link_mask[1] = 0x1; },
         [&] { ml->mlo->tid_link_mask[1] = 0xF; },
         9,
         0x7u},
        {"partner without a known power state (no table)",
         [&] { wal_soc_get()->ml_peer_attr_tbl[2] = nullptr; },
         [&] { wal_soc_get()->ml_peer_attr_tbl[2] = attr_[2].data(); },
         0,
         0x3u},
    };
    for (const cut &c : cuts) {
        c.apply();
        EXPECT_EQ(wal_ml_peer_tlt_prep(ml, c.tidno, &n), c.usable) << c.what;
        EXPECT_EQ(n, (uint32_t)__builtin_popcount(c.usable)) << c.what;
        c.undo();
    }
}

TEST_F(WalMlTlt, FourUsableLinksTakeThePrimaryThenTheHighestHardwareLinksUnlessAnOrderIsKnown)
{
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, 2, false, false, false, kPartnerSw},
                               {1, 5, false, false, false, kPartnerSw2}});
    ASSERT_NE(ml, nullptr);
    /* A fourth link (index 3, hardware link 4), as the partner's parameters
     * would add it. */
    ml->links[3].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | 1u << WAL_ML_LINK_CHIP_SHIFT |
                             4u << WAL_ML_LINK_HW_SHIFT | 3u << WAL_ML_LINK_IDX_SHIFT;
    ml->links[3].peer_word = 42;
    ml->mlo->assoc_ipc |= 1u << 3;
    uint32_t n = 0;
    ASSERT_EQ(wal_ml_peer_tlt_prep(ml, 0, &n), 0xFu);
    /* No order: the primary (index 0), then hardware links 5 and 4. */
    EXPECT_EQ(wal_ml_peer_tlt_shortlist(&peer_, ml, 0), 0x1u | 0x4u | 0x8u);
    /* The host's list (hw 2, 4, 1): its first usable links in its order. */
    const uint8_t host[4] = {2, 4, 1, 5};
    ASSERT_EQ(wal_ml_peer_tlt_cfg(&peer_, host, 1), 0u);
    EXPECT_EQ(wal_ml_peer_tlt_shortlist(&peer_, ml, 0), 0x2u | 0x8u | 0x1u);
    /* A computed order goes before the host's. */
    ml->mlo->prio_order[0] = 2, ml->mlo->prio_order[1] = 1, ml->mlo->prio_order[2] = 3;
    ml->mlo->prio_word |= WAL_TLT_PRIO_VALID;
    EXPECT_EQ(wal_ml_peer_tlt_shortlist(&peer_, ml, 0), 0x2u | 0x4u | 0x8u);
    /* The host's transmit bitmap wins as given. */
    ml->mlo->host_tx_link_bitmap = 0x2;
    EXPECT_EQ(wal_ml_peer_tlt_shortlist(&peer_, ml, 0), 0x2u);
}

/* ---- selection ------------------------------------------------------------------------------------ */

TEST_F(WalMlTlt, TwoUsableLinksAndAnEmptyCurrentGiveThreeBitsAndTheTupleOfBoth)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    activate(t);
    const uint32_t st = state(ml, 0);
    EXPECT_TRUE(st & WAL_TLT_ACTIVE);
    EXPECT_EQ(wal_tlt_next(st), 0x7u);
    /* Nothing left a bitmap: no block, the tuple went to the scheduler. */
    EXPECT_EQ(wal_tlt_pend(st), 0u);
    EXPECT_EQ(sched_tlt_tuple_count(), 1u);
    EXPECT_EQ(sched_tlt_tuple_first(&t->t), kOwnHw);
    EXPECT_EQ(sched_tlt_tuple_second(&t->t), kHwB);
    pump();
    EXPECT_EQ(ran(WAL_ML_TLT_UPDATE_STATUS_MSG_ID), 1u);
    EXPECT_EQ(wal_tlt_cur(state(ml, 0)), 0x7u);
    EXPECT_FALSE(state(ml, 0) & WAL_TLT_SEL);
    /* The hardware's queue descriptor and the record hold the bitmap. */
    EXPECT_EQ((t->qd.w[0] >> WAL_TQM_QDESC_W0_TLT_SHIFT) & 7u, 0x7u);
    EXPECT_EQ(ml->tlt_link_bitmap[0], 0x7u);
    /* The partner link learnt it (type 16, golden bytes): sender index 0,
     * TID 0, its sw_peer_id 40, bitmap 7; hardware links 1 and 3. */
    const auto st16 = sent_of(16);
    ASSERT_EQ(st16.size(), 1u);
    const std::vector<uint8_t> want = {16, 1u << kHwB, kOwnHw, 0, 0x00, 0x14, 0x80, 0x03, 0x19, 0, 0, 0};
    EXPECT_EQ(st16[0], want);
}

TEST_F(WalMlTlt, AShortlistInsideTheCurrentBitmapKeepsIt)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(2);
    settle(ml, t, 0x7, kOwnHw, kHwB);
    /* The partner link goes into power save: the shortlist is link 0. */
    attr_set(ml, 1, WAL_PEER_ATTR_PM_STATE, 1);
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kSched, [&] { tuple_update_per_tid(&t->t); });
    EXPECT_EQ(wal_tlt_cur(state(ml, 2)), 0x7u);
    EXPECT_EQ(wal_tlt_next(state(ml, 2)), 0x7u);
    EXPECT_FALSE(state(ml, 2) & WAL_TLT_SEL);
    EXPECT_EQ(sched_tlt_tuple_count(), 0u);
    EXPECT_EQ(log_count(seq, "tlt_dbg: Unsetting in tuple update tlt_selection_in_progress ml_peer_id :%d tid_num:%d"),
              1u);
    pump();
    EXPECT_TRUE(sent_.empty());
}

TEST_F(WalMlTlt, ASecondRequestDuringASelectionRunsOnceAfterItEnds)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    activate(t);
    ASSERT_TRUE(state(ml, 0) & WAL_TLT_SEL);
    const uint32_t seq = wlan_log_mem_written();
    on_thread(kSched, [&] {
        tuple_update_per_tid(&t->t);
        tuple_update_per_tid(&t->t);
    });
    EXPECT_TRUE(state(ml, 0) & WAL_TLT_AGAIN);
    EXPECT_EQ(log_count(seq, "tlt_dbg: returning in tuple_update_per_tid ml_peer_id :%d tid_num:%d"), 2u);
    const uint32_t before = wal_ml_peer_tlt_counts_get()->selections;
    pump();
    /* One selection more, which keeps the bitmap. */
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->selections - before, 1u);
    EXPECT_FALSE(state(ml, 0) & (WAL_TLT_AGAIN | WAL_TLT_SEL));
    EXPECT_EQ(wal_tlt_cur(state(ml, 0)), 0x7u);
}

TEST_F(WalMlTlt, ATidActivatedTwiceRecordsAnErrorTraceAndTidsAboveSevenShareTheirWord)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t0 = tid(0), *t9 = tid(9), *t10 = tid(10);
    activate(t0);
    pump();
    const uint32_t st0 = state(ml, 0);
    int before = trace_index();
    activate(t0);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->double_init, 1u);
    EXPECT_EQ(state(ml, 0), st0);
    /* TID 9 activates the shared word, TID 10 joins it without a trace. */
    activate(t9);
    pump();
    before = trace_index();
    activate(t10);
    pump();
    EXPECT_EQ(trace_index(), before);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->double_init, 1u);
    EXPECT_EQ(wal_tlt_cur(state(ml, 10)), 0x7u);
    EXPECT_EQ(&state(ml, 9), &state(ml, 10));
}

TEST_F(WalMlTlt, ATupleWhoseStatusCannotBePostedEndsTheSelectionWithAnErrorTrace)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    /* A scheduler thread whose FIFO is full. */
    threads_.restore();
    threads_.install({kSched, "full", 2});
    on_thread(kSched, [&] {
        for (int i = 0; i < 4; i++)
            cmnos_thread_msg_send(cmnos_thread_get_by_id(kSched), 99, 0, 0, 0, 0);
    });
    const int before = trace_index();
    const uint32_t word = t->t.sched_word;
    activate(t);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->tuple_unposted, 1u);
    EXPECT_EQ(sched_tlt_tuple_count(), 0u);
    /* The scheduler keeps the tuple it had. */
    EXPECT_EQ(t->t.sched_word, word);
    EXPECT_FALSE(state(ml, 0) & (WAL_TLT_SEL | WAL_TLT_POSTED));
    /* The next request chooses again. */
    threads_.restore();
    threads_.install({kSched});
    on_thread(kSched, [&] { tuple_update_per_tid(&t->t); });
    EXPECT_EQ(sched_tlt_tuple_count(), 1u);
    pump();
    EXPECT_EQ(wal_tlt_cur(state(ml, 0)), 0x7u);
}

TEST_F(WalMlTlt, OnlyTheMastersTidsAreActivated)
{
    wal_ml_peer *ml = station({{1, kHwB, true, true, true, kPartnerSw}, {0, kOwnHw}}, 1);
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    const int before = trace_index();
    activate(t);
    EXPECT_EQ(trace_index(), before);
    EXPECT_EQ(ml->mlo->tlt_active_tids, 0u);
    EXPECT_EQ(state(ml, 0), 0u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->selections, 0u);
    /* Its transmit link follows once the master's bitmap came: this link
     * owns TID 0. */
    ml->links[0].link_state = 0;
    ml->links[1].link_state = 1u;
    EXPECT_EQ(wal_ml_peer_tid_tx_link(&t->t), WAL_TLT_HW_NONE);
    partner(ml_tlt::status(kHwB, kOwnHw, 0, 0, q_.sw_peer_id, 0x3, kHwB, kOwnHw));
    EXPECT_EQ(wal_ml_peer_tid_tx_link(&t->t), kOwnHw);
}

/* ---- the handshake -------------------------------------------------------------------------------- */

TEST_F(WalMlTlt, TheHostsBitmapBlocksTheLeavingLinkAndTheAppliedBitmapReachesIt)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    activate(t);
    pump();
    ASSERT_EQ(wal_tlt_cur(state(ml, 0)), 0x7u);
    sent_.clear();
    ran_.clear();
    /* The host names link 0 (hardware link 1) only. */
    const uint8_t ids[4] = {kOwnHw, kHwB, 0xFF, 0xFF};
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x1), 0u);
    EXPECT_EQ(ml->mlo->host_tx_link_bitmap, 0x1u);
    pump();
    EXPECT_EQ(ran(WAL_ML_TLT_PEER_UPDATE_MSG_ID), 1u);
    /* Link 1 leaves: type 17 (golden bytes: master index 0, receiver
     * index 1, TID 0, the receiver's sw_peer_id 40). */
    const auto b = sent_of(17);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], (std::vector<uint8_t>{17, 1u << kHwB, kOwnHw, 0, 0x04, 0x50, 0, 0}));
    EXPECT_EQ(wal_tlt_pend(state(ml, 0)), 0x2u);
    EXPECT_EQ(wal_tlt_next(state(ml, 0)), 0x1u);
    EXPECT_EQ(sched_tlt_tuple_count(), 1u);
    /* The partner confirms. */
    partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 0, q_.sw_peer_id));
    EXPECT_EQ(wal_tlt_pend(state(ml, 0)), 0u);
    EXPECT_EQ(sched_tlt_tuple_count(), 2u);
    EXPECT_EQ(sched_tlt_tuple_first(&t->t), kOwnHw);
    EXPECT_EQ(sched_tlt_tuple_second(&t->t), WAL_TLT_HW_NONE);
    pump();
    EXPECT_EQ(wal_tlt_cur(state(ml, 0)), 0x1u);
    EXPECT_EQ((t->qd.w[0] >> WAL_TQM_QDESC_W0_TLT_SHIFT) & 7u, 0x1u);
    const auto s = sent_of(16);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(rd32(s[0], 4), 0u | kPartnerSw << 7 | 1u << 23);
    EXPECT_EQ(rd32(s[0], 8), kOwnHw | WAL_TLT_HW_NONE << 3);
}

TEST_F(WalMlTlt, TheBlockOfTheTidsAboveSevenNamesTidThirtyOneSoItsConfirmationEndsTheSelection)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    /* A station with only its high TIDs (as right after association): the
     * first of them activates the shared state word. */
    hand_tid *t28 = tid(28);
    hand_tid *t31 = tid(31);
    activate(t28);
    pump();
    ASSERT_EQ(wal_tlt_cur(state(ml, 28)), 0x7u);
    sent_.clear();
    const uint8_t ids[4] = {kOwnHw, kHwB, 0xFF, 0xFF};
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x1), 0u);
    pump();
    const auto b = sent_of(17);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ((rd32(b[0], 4) >> 4) & 0x1Fu, 31u);
    ASSERT_EQ(wal_tlt_pend(state(ml, 28)), 0x2u);
    /* The partner confirms the TID it was asked about. */
    const uint32_t tuples = sched_tlt_tuple_count();
    const int before = trace_index();
    partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, (rd32(b[0], 4) >> 4) & 0x1Fu, q_.sw_peer_id));
    EXPECT_EQ(trace_index(), before);
    EXPECT_EQ(wal_tlt_pend(state(ml, 28)), 0u);
    EXPECT_EQ(sched_tlt_tuple_count(), tuples + 1);
    EXPECT_EQ(sched_tlt_tuple_first(&t31->t), kOwnHw);
    pump();
    EXPECT_EQ(wal_tlt_cur(state(ml, 28)), 0x1u);
    ASSERT_EQ(sent_of(16).size(), 1u);
    EXPECT_EQ(rd32(sent_of(16)[0], 4) >> 23 & 7u, 0x1u);
}

TEST_F(WalMlTlt, TheMastersOwnLinkConfirmsOnceItsCommandsDrained)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(1);
    settle(ml, t, 0x7, kOwnHw, kHwB);
    /* The host names link 1 only: this link leaves with a command out. */
    t->t.sched_cmds = 1;
    const uint8_t ids[4] = {kOwnHw, kHwB, 0xFF, 0xFF};
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x2), 0u);
    pump();
    EXPECT_TRUE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
    EXPECT_EQ(wal_tlt_pend(state(ml, 1)), 0x1u);
    EXPECT_TRUE(sent_of(17).empty());
    EXPECT_EQ(sched_tlt_tuple_count(), 0u);
    /* A drain message while the command is still out changes nothing. */
    on_thread(kSched, [&] { ownership_clear_handler(nullptr, (uint64_t)(uintptr_t)&t->t, q_.sw_peer_id, kMlId); });
    EXPECT_EQ(wal_tlt_pend(state(ml, 1)), 0x1u);
    t->t.sched_cmds = 0;
    on_thread(kSched, [&] { ownership_clear_handler(nullptr, (uint64_t)(uintptr_t)&t->t, q_.sw_peer_id, kMlId); });
    EXPECT_EQ(wal_tlt_pend(state(ml, 1)), 0u);
    EXPECT_EQ(sched_tlt_tuple_count(), 1u);
    EXPECT_EQ(sched_tlt_tuple_first(&t->t), kHwB);
    pump();
    EXPECT_EQ(wal_tlt_cur(state(ml, 1)), 0x2u);
    /* The own link is not in the bitmap: the TID stays blocked here. */
    EXPECT_TRUE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
}

TEST_F(WalMlTlt, TheMastersOwnLinkWithNothingOutIsBlockedWithoutWaiting)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(1);
    settle(ml, t, 0x3, kOwnHw, kHwB);
    const uint8_t ids[4] = {kOwnHw, kHwB, 0xFF, 0xFF};
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x2), 0u);
    pump();
    EXPECT_TRUE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
    EXPECT_EQ(wal_tlt_cur(state(ml, 1)), 0x2u);
    /* Back to both: the applied bitmap holds the own link again. */
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x3), 0u);
    pump();
    EXPECT_EQ(wal_tlt_cur(state(ml, 1)), 0x3u);
    EXPECT_FALSE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
}

/* A non-master link of this chip: the station's master link 0 sits on
 * partner chip 1 (hardware link 3), this image's link is index 1. */
TEST_F(WalMlTlt, ANonMasterLinkBlocksConfirmsAndAppliesTheMastersBitmap)
{
    wal_ml_peer *ml = station({{1, kHwB, true, true, true, kPartnerSw}, {0, kOwnHw}}, 1);
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(4);
    partner(ml_tlt::block(kHwB, kOwnHw, 0, 1, 4, q_.sw_peer_id));
    EXPECT_TRUE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
    pump();
    const auto c = sent_of(18);
    ASSERT_EQ(c.size(), 1u);
    /* Golden: confirming index 1, master index 0, TID 4, master's id 40. */
    EXPECT_EQ(c[0], (std::vector<uint8_t>{18, 1u << kHwB, kOwnHw, 0, 0x41, 0x50, 0, 0}));
    /* The master's new bitmap holds this link: the TID runs again. */
    partner(ml_tlt::status(kHwB, kOwnHw, 0, 4, q_.sw_peer_id, 0x3, kHwB, kOwnHw));
    EXPECT_FALSE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK);
    EXPECT_EQ(wal_tlt_cur(state(ml, 4)), 0x3u);
    EXPECT_EQ(wal_tlt_hw0(state(ml, 4)), kHwB);
    EXPECT_EQ(wal_tlt_hw1(state(ml, 4)), kOwnHw);
    EXPECT_EQ((t->qd.w[0] >> WAL_TQM_QDESC_W0_TLT_SHIFT) & 7u, 0x3u);
    /* A block while a command is out waits for the drain (message 169). */
    t->t.sched_cmds = 2;
    sent_.clear();
    partner(ml_tlt::block(kHwB, kOwnHw, 0, 1, 4, q_.sw_peer_id));
    pump();
    EXPECT_TRUE(sent_of(18).empty());
    t->t.sched_cmds = 0;
    on_thread(kSched, [&] { ownership_clear_handler(nullptr, (uint64_t)(uintptr_t)&t->t, q_.sw_peer_id, kMlId); });
    pump();
    EXPECT_EQ(sent_of(18).size(), 1u);
}

TEST_F(WalMlTlt, OnTheMastersChipTheSharedStateIsLeftAsTheMasterWroteIt)
{
    /* Master link 0 on this chip too (hardware link 2), this link index 1. */
    platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
    m.chip_config[0].num_local_links = 2;
    wal_ml_peer *ml = station({{0, 2, true, true, true, kPartnerSw}, {0, kOwnHw}}, 1);
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(3);
    state(ml, 3) = WAL_TLT_ACTIVE | 0x3;
    const uint32_t seq = wlan_log_mem_written();
    partner(ml_tlt::status(2, kOwnHw, 0, 3, q_.sw_peer_id, 0x1, 2, 7));
    EXPECT_EQ(state(ml, 3), WAL_TLT_ACTIVE | 0x3u);
    EXPECT_EQ(log_count(seq,
                        "tlt_dbg: tlt_update_status (non master) not updating as primary on same chip - "
                        "ml_peer_id:%d, chip:%d sw_peer_id=%u, tid_num:%d, tlt_link_bitmap=0x%x"),
              1u);
    /* The hardware's descriptor of this link still gets the bitmap. */
    EXPECT_EQ((t->qd.w[0] >> WAL_TQM_QDESC_W0_TLT_SHIFT) & 7u, 0x1u);
}

TEST_F(WalMlTlt, TidThirtyOneStandsForTheTidsAboveSevenAndTidsEightToThirtyAreNotConfirmed)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t31 = tid(31);
    settle(ml, t31, 0x3, kOwnHw, kHwB);
    state(ml, 31) = (state(ml, 31) & ~(7u << WAL_TLT_NEXT_SHIFT)) | 0x1u << WAL_TLT_NEXT_SHIFT | WAL_TLT_SEL |
                    1u << (WAL_TLT_PEND_SHIFT + 1);
    int before = trace_index();
    partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 12, q_.sw_peer_id));
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_tlt_pend(state(ml, 31)), 0x2u);
    partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 31, q_.sw_peer_id));
    EXPECT_EQ(wal_tlt_pend(state(ml, 31)), 0u);
    EXPECT_EQ(sched_tlt_tuple_count(), 1u);
    /* A confirmation for TID 5, which the peer does not have (it has 6). */
    tid(6);
    state(ml, 5) = WAL_TLT_ACTIVE | 1u << (WAL_TLT_PEND_SHIFT + 1);
    before = trace_index();
    partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 5, q_.sw_peer_id));
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_tlt_pend(state(ml, 5)), 0x2u);
}

TEST_F(WalMlTlt, APartnerLinkWithoutItsSwPeerIdIsLeftOutOfTheStatusWithAnErrorTrace)
{
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, WAL_SW_PEER_ID_NONE}});
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    activate(t);
    const int before = trace_index();
    pump();
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->no_partner_peer, 1u);
    /* The link that has one still learns the bitmap. */
    const auto s = sent_of(16);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0][1], 1u << kHwB);
    EXPECT_EQ(wal_tlt_cur(state(ml, 0)), 0x7u);
}

TEST_F(WalMlTlt, APartnersTriggerRunsTheMastersSelectionOfEveryActiveTid)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *a = tid(0), *b = tid(5);
    settle(ml, a, 0x7, kOwnHw, kHwB);
    settle(ml, b, 0x7, kOwnHw, kHwB);
    attr_set(ml, 1, WAL_PEER_ATTR_PM_STATE, 1);
    ml->mlo->host_tx_link_bitmap = 0x1;
    const uint32_t before = wal_ml_peer_tlt_counts_get()->selections;
    partner(ml_tlt::trigger(kHwB, kOwnHw, 1, 0, q_.sw_peer_id));
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->selections - before, 2u);
    pump();
    EXPECT_EQ(sent_of(17).size(), 2u);
}

/* ---- bad partner messages ----------------------------------------------------------------------- */

TEST_F(WalMlTlt, PartnerMessagesWithAFieldOutOfRangeAreDroppedWithAnErrorTrace)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    settle(ml, t, 0x3, kOwnHw, kHwB);
    state(ml, 0) |= WAL_TLT_SEL | 1u << (WAL_TLT_PEND_SHIFT + 1);
    const uint32_t sw = q_.sw_peer_id;
    struct bad {
        const char *what;
        std::vector<uint8_t> m;
        uint32_t len;
    };
    const bad cases[] = {
        {"confirmation too short", ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 0, sw), 6},
        {"confirmation for an unknown sw_peer_id", ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 0, 0xFFFE), 0},
        {"confirmation for a peer that is no link", ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 0, 8), 0},
        {"confirmation naming a master that is not", ml_tlt::block_conf(kHwB, kOwnHw, 0, 1, 0, sw), 0},
        {"confirmation from another hardware link", ml_tlt::block_conf(kHwC, kOwnHw, 1, 0, 0, sw), 0},
        {"confirmation from a link index without a record", ml_tlt::block_conf(kHwB, kOwnHw, 3, 0, 0, sw), 0},
        {"confirmation from a link index that is not valid", ml_tlt::block_conf(kHwB, kOwnHw, 2, 0, 0, sw), 0},
        {"status to the master", ml_tlt::status(kHwB, kOwnHw, 1, 0, sw, 0x2, kHwB, 7), 0},
        {"status too short", ml_tlt::status(kHwB, kOwnHw, 0, 0, sw, 0x2, kHwB, 7), 10},
        {"status naming hardware link 6", ml_tlt::status(kHwB, kOwnHw, 0, 0, sw, 0x2, 6, 7), 0},
        {"block from a link that is not the master", ml_tlt::block(kHwB, kOwnHw, 1, 0, 0, sw), 0},
        {"block to the wrong link index", ml_tlt::block(kHwB, kOwnHw, 0, 2, 0, sw), 0},
        {"trigger to a link that is not the master", ml_tlt::trigger(kHwB, kOwnHw, 0, 1, sw), 0},
        {"trigger for an unknown sw_peer_id", ml_tlt::trigger(kHwB, kOwnHw, 1, 0, 0xFFFF), 0},
    };
    const uint32_t st = state(ml, 0);
    for (const bad &c : cases) {
        const uint32_t bad_before = wal_ml_peer_tlt_counts_get()->bad;
        const int before = trace_index();
        partner(c.m, c.len);
        EXPECT_NE(trace_index(), before) << c.what;
        EXPECT_EQ(wal_ml_peer_tlt_counts_get()->bad - bad_before, 1u) << c.what;
        EXPECT_EQ(state(ml, 0), st) << c.what;
        EXPECT_FALSE(t->t.sched_state & WAL_TID_SS_TLT_BLOCK) << c.what;
    }
    EXPECT_EQ(sched_tlt_tuple_count(), 0u);
    pump();
    EXPECT_TRUE(sent_.empty());
}

TEST_F(WalMlTlt, AStationBeingDeletedOrFreedIsSkippedSilently)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    settle(ml, t, 0x3, kOwnHw, kHwB);
    state(ml, 0) |= WAL_TLT_SEL | 1u << (WAL_TLT_PEND_SHIFT + 1);
    const uint32_t st = state(ml, 0);
    for (uint32_t f : {WAL_ML_F_FREEING, WAL_ML_F_NO_LOCAL}) {
        __atomic_fetch_or(&ml->flags, f, __ATOMIC_SEQ_CST);
        const int before = trace_index();
        partner(ml_tlt::block_conf(kHwB, kOwnHw, 1, 0, 0, q_.sw_peer_id));
        on_thread(kSched, [&] { tuple_update_per_tid(&t->t); });
        EXPECT_EQ(trace_index(), before);
        EXPECT_EQ(state(ml, 0), st);
        __atomic_fetch_and(&ml->flags, ~f, __ATOMIC_SEQ_CST);
    }
}

/* ---- host configuration and vdev-wide changes ---------------------------------------------------- */

TEST_F(WalMlTlt, TheHostsTransmitBitmapIsStoredOnlyOnTheMasterOfAStationSpanningChips)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(0);
    settle(ml, t, 0x1, kOwnHw, 7);
    const uint8_t ids[4] = {kHwB, kOwnHw, 0xFF, 0xFF};
    /* The same bitmap as TID 0's: stored, nothing posted. */
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x2), 0u);
    EXPECT_EQ(ml->mlo->host_tx_link_bitmap, 0x1u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->peer_updates_posted, 0u);
    /* A different one posts message 170 for the peer. */
    ASSERT_EQ(process_wmi_tlt_update(&peer_, ids, 0x1), 0u);
    EXPECT_EQ(ml->mlo->host_tx_link_bitmap, 0x2u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->peer_updates_posted, 1u);
    /* A hardware link the station does not have selects nothing. */
    const uint8_t none[4] = {5, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(process_wmi_tlt_update(&peer_, none, 0xF), 0u);
    EXPECT_EQ(ml->mlo->host_tx_link_bitmap, 0u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->peer_updates_posted, 2u);
    /* Not the master: refused, nothing stored. */
    ml->links[0].link_word &= ~WAL_ML_LINK_MASTER;
    EXPECT_EQ(process_wmi_tlt_update(&peer_, ids, 0x1), WAL_ML_TLT_E_NO_PEER);
    EXPECT_EQ(ml->mlo->host_tx_link_bitmap, 0u);
    ml->links[0].link_word |= WAL_ML_LINK_MASTER;
    /* A station on one chip only: refused. */
    g_platform_mlo_cfg_buf.chip_config[0].num_local_links = 2;
    EXPECT_EQ(process_wmi_tlt_update(&peer_, ids, 0x1), WAL_ML_TLT_E_NO_PEER);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->peer_updates_posted, 2u);
    /* The priority list is kept as given and cleared by enable 0. */
    const uint8_t prio[4] = {3, 1, 0xFF, 0xFF};
    ASSERT_EQ(wal_ml_peer_tlt_cfg(&peer_, prio, 1), 0u);
    EXPECT_EQ(std::vector<uint8_t>(ml->mlo->host_prio, ml->mlo->host_prio + 4), std::vector<uint8_t>(prio, prio + 4));
    EXPECT_EQ(ml->mlo->host_prio_valid, 1u);
    ASSERT_EQ(wal_ml_peer_tlt_cfg(&peer_, prio, 0), 0u);
    EXPECT_EQ(ml->mlo->host_prio_valid, 0u);
    EXPECT_EQ(wal_ml_peer_tlt_cfg(&peer2_, prio, 1), WAL_ML_TLT_E_NO_PEER);
}

TEST_F(WalMlTlt, DisablingLinksOfAVdevNarrowsTheLowTidsAndPostsItsUpdate)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    vdev_.peer_head = &peer_;
    peer_.next = nullptr;
    kora_mutex_init(&vdev_.peer_list_lock);
    void *table[4] = {nullptr, &vdev_, nullptr, nullptr};
    pdev_.vdev_table = table;
    pdev_.max_vdevs = 4;
    hand_tid *t = tid(0);
    settle(ml, t, 0x3, kOwnHw, kHwB);
    EXPECT_EQ(wal_vdev_trigger_tlt_udpate(nullptr, 0x2), WAL_ML_TLT_E_NO_VDEV);
    ASSERT_EQ(wal_vdev_trigger_tlt_udpate(&vdev_, 0x2), 0u);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(ml->mlo->tid_link_mask[i], 0xDu) << i;
    pump();
    EXPECT_EQ(ran(WAL_ML_TLT_VDEV_UPDATE_MSG_ID), 1u);
    EXPECT_EQ(ran(WAL_ML_TLT_PEER_UPDATE_MSG_ID), 0u);
    /* Link 1 left TID 0's bitmap. */
    EXPECT_EQ(sent_of(17).size(), 1u);
    pdev_.vdev_table = nullptr;
    vdev_.peer_head = nullptr;
}

/* ---- the transmit link of a TID ------------------------------------------------------------------- */

TEST_F(WalMlTlt, TheTransmitLinkOfATidFollowsItsLinkAndTheLocalBit)
{
    hand_tid *single = tid(0);
    single->qd.w[0] = 0x12345678u;
    single->t.sched_word = 1u << SCHED_TLT_SW_TX_LINK_SHIFT;
    EXPECT_EQ(wal_ml_peer_tid_tx_link(&single->t), WAL_TLT_HW_NONE);
    EXPECT_EQ(sched_tlt_tx_link_get(&single->t), WAL_TLT_HW_NONE);
    EXPECT_EQ(single->qd.w[0], 0x12345678u);
    peer_.tid_head = nullptr;
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(2);
    /* Not set up: 7, and the local bit with the soc's local delivery. */
    wal_soc_get()->mlo_tqm_local_delivery = 1;
    EXPECT_EQ(wal_ml_peer_tid_tx_link(&t->t), WAL_TLT_HW_NONE);
    EXPECT_TRUE(t->qd.w[0] & WAL_TQM_QDESC_W0_LOCAL);
    ml->mlo->tlt_active_tids |= 1u << 2;
    /* The pdev's own hardware link differs from what the record names. */
    h_.hw_link_id = 2;
    struct row {
        uint32_t state0, state1;
        uint32_t hw;
    };
    const row rows[] = {
        /* The partner link owns TID 2. */
        {0, 1u << 2, kHwB},
        /* This chip's link owns it first: the pdev's own hardware link. */
        {1u << 2, 1u << 2, 2},
        {0, 0, WAL_TLT_HW_NONE},
    };
    for (const row &r : rows) {
        ml->links[0].link_state = r.state0;
        ml->links[1].link_state = r.state1;
        t->qd.w[0] |= WAL_TQM_QDESC_W0_LOCAL;
        EXPECT_EQ(wal_ml_peer_tid_tx_link(&t->t), r.hw);
        EXPECT_EQ(sched_tlt_tx_link_get(&t->t), r.hw);
        EXPECT_FALSE(t->qd.w[0] & WAL_TQM_QDESC_W0_LOCAL);
    }
}

/* The scheduler takes a multi-link TID on the transmit link of its
 * bitmap; a TID marked for deletion is not taken and keeps its field. */
TEST_F(WalMlTlt, TheSchedulerTakesATidOnItsTransmitLink)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    hand_tid *t = tid(2);
    ml->mlo->tlt_active_tids |= 1u << 2;
    /* TID 2 is link 1's (the partner's) alone. */
    ml->links[0].link_state = 0;
    ml->links[1].link_state = 1u << 2;
    sched_algo_tid_register(&t->t);
    EXPECT_EQ(sched_tlt_tx_link_get(&t->t), kHwB);
    ml->links[1].link_state = 0;
    t->t.sched_state |= WAL_TID_SS_DELETE;
    const int before = trace_index();
    sched_algo_tid_register(&t->t);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(sched_tlt_tx_link_get(&t->t), kHwB);
    t->t.sched_state &= ~WAL_TID_SS_DELETE;
    sched_algo_tid_register(&t->t);
    EXPECT_EQ(sched_tlt_tx_link_get(&t->t), WAL_TLT_HW_NONE);
}

/* ---- the link delete trigger --------------------------------------------------------------------- */

TEST_F(WalMlTlt, ALinkDeleteOnTheMasterOfAStationSpanningChipsPostsAnUpdate)
{
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, kPartnerSw2}});
    ASSERT_NE(ml, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    partner_rt(ml_tlt::link_delete(kHwC, kOwnHw, kMlId, 2, 0));
    EXPECT_FALSE(ml->links[2].link_word & WAL_ML_LINK_VALID);
    EXPECT_EQ(ml->mlo->deleted_links, 0x4u);
    EXPECT_EQ(log_count(seq, "tlt_dbg: link_delete_trigger master link: ml_peer_id:%d, sw_peer_id=%u"), 1u);
    pump();
    EXPECT_EQ(ran(WAL_ML_TLT_PEER_UPDATE_MSG_ID), 1u);
    /* No message 10: the primary's own delete steps are not done. */
    EXPECT_TRUE(threads_.take(kConfThread).empty());
    /* A station whose links this chip alone serves gets no update. */
    ran_.clear();
    g_platform_mlo_cfg_buf.chip_config[0].num_local_links = 3;
    partner_rt(ml_tlt::link_delete(kHwB, kOwnHw, kMlId, 1, 0));
    pump();
    EXPECT_EQ(ran(WAL_ML_TLT_PEER_UPDATE_MSG_ID), 0u);
    /* An unknown ml_peer_id changes nothing. */
    partner_rt(ml_tlt::link_delete(kHwB, kOwnHw, kMlId + 1, 0, 0));
    EXPECT_TRUE(ml->links[0].link_word & WAL_ML_LINK_VALID);
}

TEST_F(WalMlTlt, TheDeleteConfirmationIsPostedOnceWhenTheTriggerAndTheLastStepRace)
{
    wal_ml_peer *ml = two_links();
    ASSERT_NE(ml, nullptr);
    const uint32_t steps = QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP2 | QPEER_F_DEL_STEP3 | QPEER_F_DEL_STEP4;
    for (int round = 0; round < 20; round++) {
        /* The peer's deletion waits for its last step (step 0); link 1's
         * deletion arrives at the same time. */
        q_.qpeer_flags = QPEER_F_ML_LINK | QPEER_F_DELETE_IN_PROGRESS | steps;
        ml->mlo->deleted_links = 0;
        ml->links[1].link_word |= WAL_ML_LINK_VALID;
        std::atomic<int> go{0};
        std::thread a([&] {
            while (go.load() == 0) {
            }
            wal_peer_del_step_done(&peer_, QPEER_F_DEL_STEP0);
        });
        std::thread b([&] {
            cmnos_thread_register_foreign(WLAN_THREAD_ID_RT0, "rt");
            std::vector<uint8_t> m = ml_tlt::link_delete(kHwB, kOwnHw, kMlId, 1, 0);
            while (go.load() == 0) {
            }
            wal_mlo_ipc_dispatch_rt(&pdev_, m.data(), (uint16_t)m.size());
        });
        go = 1;
        a.join();
        b.join();
        uint32_t tens = 0;
        for (const msg &m : threads_.take(kConfThread))
            tens += m.id == WAL_PEER_DEL_CONF_MSG ? 1u : 0u;
        EXPECT_EQ(tens, 1u) << round;
        threads_.take(kSched);
    }
    /* With the steps done, the trigger alone posts it. */
    q_.qpeer_flags = QPEER_F_ML_LINK | QPEER_F_DELETE_IN_PROGRESS | steps | QPEER_F_DEL_STEP0;
    const uint32_t before = wal_ml_peer_tlt_counts_get()->delete_confirms;
    partner_rt(ml_tlt::link_delete(kHwB, kOwnHw, kMlId, 1, 0));
    EXPECT_EQ(threads_.take(kConfThread).size(), 1u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->delete_confirms - before, 1u);
    q_.qpeer_flags = QPEER_F_ML_LINK;
}

}  // namespace

/* ---- the preferred link --------------------------------------------------------------------------- */

struct pref_case {
    const char *name;
    uint32_t count;
    uint8_t list[6];
    uint8_t tx_bitmap; /* the link peer's preferred transmit bitmap before */
    uint8_t flag;      /* the preferred flag after */
    uint8_t next;      /* the next preferred hw_link_id after */
    uint8_t above;     /* link indexes ranked above the own link */
    uint8_t kept;      /* the count kept */
};

class WalMlTltPref : public WalMlTlt, public ::testing::WithParamInterface<pref_case> {};

/* The own link is hardware link 1 (index 0); partner links 3 (index 1) and
 * 4 (index 2). */
TEST_P(WalMlTltPref, TheHostsRankingSetsThePreferredBytes)
{
    const pref_case &c = GetParam();
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, kPartnerSw2}});
    ASSERT_NE(ml, nullptr);
    /* What an earlier ranking left. */
    const uint8_t before[4] = {kHwB, kOwnHw, kHwC, 0};
    const uint16_t old_vals[4] = {9, 9, 9, 9};
    wal_ml_peer_link_prio_set(&peer_, 3, before, old_vals, kOwnHw);
    peer_.ml_tx_link_bitmap = c.tx_bitmap;
    const uint16_t vals[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    wal_ml_peer_link_prio_set(&peer_, c.count, c.list, vals, kOwnHw);
    EXPECT_EQ(peer_.pref_flag, c.flag);
    EXPECT_EQ(peer_.pref_next_hw_link, c.next);
    EXPECT_EQ(ml->mlo->prio_ranked_above, c.above);
    EXPECT_EQ(ml->mlo->host_prio_cnt, c.kept);
    if (c.count == 0) {
        EXPECT_EQ(peer_.pref_flag2, 0u);
        return;
    }
    EXPECT_EQ(peer_.pref_flag2, WAL_ML_PREF_NONE);
    EXPECT_EQ(std::vector<uint16_t>(ml->mlo->host_prio_vals, ml->mlo->host_prio_vals + 4),
              std::vector<uint16_t>(vals, vals + 4));
    /* The list holds the ranking up to the own link. */
    for (uint32_t i = 0; i < c.kept; i++) {
        EXPECT_EQ(ml->mlo->host_prio[i], c.list[i]) << i;
        if (c.list[i] == kOwnHw)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rankings, WalMlTltPref,
    ::testing::Values(pref_case{"own_first", 3, {kOwnHw, kHwB, kHwC}, 0, 0, kHwB, 0x0, 3},
                      pref_case{"own_second", 3, {kHwB, kOwnHw, kHwC}, 0, 15, kHwC, 0x2, 3},
                      pref_case{"own_last", 3, {kHwC, kHwB, kOwnHw}, 0, 15, 15, 0x6, 3},
                      pref_case{"own_not_listed", 2, {kHwC, kHwB}, 0, 15, 15, 0x6, 2},
                      /* At most four are taken: the own link fifth is not met. */
                      pref_case{"more_than_four", 6, {kHwC, 5, kHwB, 6, kOwnHw, 2}, 0, 15, 15, 0x6, 4},
                      pref_case{"cleared", 0, {}, 0, 0, 15, 0x0, 0},
                      /* With a preferred transmit bitmap the flag is the walk's: a link
                       * ranked above the own one that is not in the bitmap leaves the own
                       * link preferred; one that is in it does not. */
                      pref_case{"bitmap_without_the_link_above", 3, {kHwB, kOwnHw, kHwC}, 0x5, 0, kHwC, 0x2, 3},
                      pref_case{"bitmap_with_the_link_above", 3, {kHwB, kOwnHw, kHwC}, 0x3, 15, kHwC, 0x2, 3}),
    [](const ::testing::TestParamInfo<pref_case> &i) { return std::string(i.param.name); });

TEST_F(WalMlTlt, ASelectionOfTidZeroThatKeepsItsBitmapTellsEveryLinkItsPreferredBitmap)
{
    wal_ml_peer *ml = station({{0, kOwnHw, true, true, true},
                               {1, kHwB, false, false, false, kPartnerSw},
                               {1, kHwC, false, false, false, WAL_SW_PEER_ID_NONE}});
    ASSERT_NE(ml, nullptr);
    const uint8_t rank[4] = {kHwB, kOwnHw, kHwC, 0};
    const uint16_t vals[4] = {};
    wal_ml_peer_link_prio_set(&peer_, 3, rank, vals, kOwnHw);
    hand_tid *t0 = tid(0), *t1 = tid(1);
    settle(ml, t0, 0x7, kOwnHw, kHwB);
    settle(ml, t1, 0x7, kOwnHw, kHwB);
    const uint32_t seq = wlan_log_mem_written();
    const int before = trace_index();
    on_thread(kSched, [&] { tuple_update_per_tid(&t1->t); });
    pump();
    EXPECT_TRUE(sent_of(WAL_ML_TLT_PREF_LINK_TYPE).empty()) << "only TID 0's selection moves the preferred link";
    on_thread(kSched, [&] { tuple_update_per_tid(&t0->t); });
    pump();
    /* This link takes the bitmap in place, with both partner links in it
     * and link 3 ranked above: not preferred. */
    EXPECT_EQ(peer_.ml_tx_link_bitmap, 0x7u);
    EXPECT_EQ(peer_.pref_flag, WAL_ML_PREF_NONE);
    /* Link 3 gets type 21 with its sw_peer_id; link 4 has none: left out
     * with an error trace. */
    const auto s = sent_of(WAL_ML_TLT_PREF_LINK_TYPE);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0][1], 1u << kHwB);
    EXPECT_EQ(s[0][2] & 7u, kOwnHw);
    EXPECT_EQ(rd32(s[0], 4) & 0xFFFFu, kPartnerSw);
    EXPECT_EQ(s[0][8], 0x7u);
    EXPECT_NE(trace_index(), before);
    const auto logs = logs_since(
        seq, "tlt_dbg ML_SCH_TLT_PREF_LINK_UPDATE ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, next_tx_link_bitmap=%d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[2], 0u);
    EXPECT_EQ(logs[0].args[3], 0x7u);
}

/* A station of two links with the host's ranking, one of three links
 * without it. */
class WalMlTltNoPref : public WalMlTlt, public ::testing::WithParamInterface<bool> {};

TEST_P(WalMlTltNoPref, WithoutTheHostsRankingOrAThirdLinkTheSelectionLeavesThePreferredLinkAlone)
{
    const bool three = GetParam();
    wal_ml_peer *ml = three ? station({{0, kOwnHw, true, true, true},
                                       {1, kHwB, false, false, false, kPartnerSw},
                                       {1, kHwC, false, false, false, kPartnerSw2}})
                            : two_links();
    ASSERT_NE(ml, nullptr);
    if (!three) {
        const uint8_t rank[4] = {kHwB, kOwnHw, 0, 0};
        wal_ml_peer_link_prio_set(&peer_, 2, rank, nullptr, kOwnHw);
    }
    hand_tid *t0 = tid(0);
    settle(ml, t0, 0x7, kOwnHw, kHwB);
    on_thread(kSched, [&] { tuple_update_per_tid(&t0->t); });
    pump();
    EXPECT_TRUE(sent_of(WAL_ML_TLT_PREF_LINK_TYPE).empty());
    EXPECT_EQ(peer_.ml_tx_link_bitmap, 0u);
}

INSTANTIATE_TEST_SUITE_P(Stations, WalMlTltNoPref, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "three_links_unranked" : "two_links_ranked");
                         });
