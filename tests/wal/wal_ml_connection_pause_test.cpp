/*
 * Multi-link connection pause with a partner chip played by the test: the
 * request (type 0) on the pdev's inter-chip channel byte by byte, the
 * request ids, the callback after the local and the partner's responses,
 * a request without callback, a request for a link whose peer is gone,
 * the partner's malformed or stale messages, the partner's TID creation,
 * the primary link's free and the recovery block.
 *
 * The access point's peer is the primary link (link 0, hardware link 1)
 * of multi-link peer 3; link 1 (hardware link 4) lives on partner chip 1,
 * whose channel the test reads and whose messages it hands to the
 * multi-link dispatch on "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_soc.h"

namespace {

using namespace conn_pause_test;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kOwnHw = 1, kPartnerHw = 4, kGoneHw = 2;

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}
uint32_t u16(const std::vector<uint8_t> &m, size_t at) { return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8; }
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        m[at + i] = (uint8_t)(v >> (8 * i));
}
void put16(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    m[at] = (uint8_t)v;
    m[at + 1] = (uint8_t)(v >> 8);
}

/* A partner message of len bytes from hardware link kPartnerHw to kOwnHw:
 * type, request id, multi-link peer, request type and module. */
std::vector<uint8_t> partner_head(size_t len, uint8_t msg_type, uint32_t id, uint32_t type, uint32_t module)
{
    std::vector<uint8_t> m(len, 0);
    m[0] = msg_type;
    m[1] = (uint8_t)(1u << kOwnHw);
    m[2] = (uint8_t)kPartnerHw;
    put16(m, 4, id);
    put16(m, 6, kMlId);
    put32(m, 8, type);
    put32(m, 12, module);
    return m;
}

/* A type-1 response of the partner's link. */
std::vector<uint8_t> partner_rsp(uint32_t id, uint32_t type, uint32_t module, uint32_t on, uint32_t off,
                                 uint32_t link = 1)
{
    std::vector<uint8_t> m = partner_head(WAL_ML_PAUSE_IPC_RSP_BYTES, WAL_ML_PAUSE_IPC_RSP_TYPE, id, type, module);
    put32(m, 16, on);
    put32(m, 20, off);
    put32(m, 24, 0xDEADBEEFu); /* whatever the partner echoes: never used as memory */
    m[28] = (uint8_t)link;
    m[29] = 0;
    return m;
}

/* A type-0 request of the partner (link 1 the initiator) for link dest. */
std::vector<uint8_t> partner_req(uint32_t dest, uint32_t type, uint32_t enable, uint32_t module, uint32_t bitmap,
                                 uint32_t want, uint32_t id = 0x2345)
{
    std::vector<uint8_t> m = partner_head(WAL_ML_PAUSE_IPC_REQ_BYTES, WAL_ML_PAUSE_IPC_REQ_TYPE, id, type, module);
    put32(m, 16, bitmap);
    put32(m, 20, enable);
    put32(m, 24, 0);
    put32(m, 28, want);
    put32(m, 32, 0x77777777u);
    m[36] = 1;
    m[37] = (uint8_t)dest;
    return m;
}

constexpr uint32_t kTqm = 4; /* "WLAN_TQM" */

class MlPause : public ConnPause {
protected:
    mlo_ipc_test::far_end far;

    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = ConnPause::stand_ins();
        v.push_back({kTqm, "fake", kFifo});
        return v;
    }

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        /* Chip 0 is this chip; the partner's link on chip 1 has a
         * channel. */
        for (uint8_t &st : soc->chip_state)
            st = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far.open(pdev, WAL_ML_PAUSE_IPC_KIND, kPartnerHw);
        ASSERT_EQ(wal_mlo_ipc_chan_get(pdev, WAL_ML_PAUSE_IPC_KIND, kPartnerHw), far.chan());
        ml_link l2;
        l2.hw = kGoneHw, l2.vdev = 2; /* a link of this chip whose peer is gone */
        ml_links(kMlId, &l2);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(ml(), nullptr);
        /* Only links 0 and 1 take part unless a test adds link 2. */
        ml()->links[2].link_word &= ~WAL_ML_LINK_VALID;
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    void TearDown() override
    {
        far.close();
        ConnPause::TearDown();
    }
    /* Everything this chip sent to the partner since the last call (whole
     * slots). */
    std::vector<std::vector<uint8_t>> partner_take() { return far.take(); }
    /* The partner's message through the multi-link dispatch of its kind. */
    void partner_send(const std::vector<uint8_t> &m)
    {
        std::vector<uint8_t> v = m;
        on_thread(kRt0, [&] { wal_mlo_ipc_dispatch_sched(pdev, v.data(), (uint16_t)v.size()); });
    }
    /* The partner's TID creation as the TQM path hands it to this pdev. */
    void partner_tqm(const std::vector<uint8_t> &m)
    {
        on_thread(kRt0, [&] { tid_create_ipc_hldr(pdev, m.data(), (uint32_t)m.size()); });
    }
};

TEST_F(MlPause, ABlockOfATwoLinkPeerAsksThePartnerAndCompletesOnceAfterBothLinks)
{
    wal_tid *t = tid(peer, 5);
    uint32_t st = 0;
    on_thread(kBe, [&] { st = wal_ml_peer_tx_block(peer, kModKey, (1u << 5) | (1u << 6), 0, rec_cb, 0x55); });
    EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
    std::vector<msg> q = threads.take(kPauseOwner);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].payload.size(), WAL_TX_PAUSE_MSG_ML_BYTES);
    on_thread(kPauseOwner,
              [&] { wal_tx_pause_req_dispatch(nullptr, q[0].payload.data(), (uint16_t)q[0].payload.size()); });
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED) << "the local link at once";

    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    ASSERT_GE(m.size(), 40u);
    const uint8_t head[4] = {0, 1u << kPartnerHw, kOwnHw, 0};
    EXPECT_EQ(memcmp(m.data(), head, 4), 0);
    EXPECT_EQ(u16(m, 4), 0x1000u) << "the first ml_request_id";
    EXPECT_EQ(u16(m, 6), kMlId);
    EXPECT_EQ(u32(m, 8), WAL_ML_PAUSE_TYPE_BLOCK);
    EXPECT_EQ(u32(m, 12), kModKey);
    EXPECT_EQ(u32(m, 16), 0x60u);
    EXPECT_EQ(u32(m, 20), 1u) << "enable";
    EXPECT_EQ(u32(m, 24), 0u) << "filter";
    EXPECT_EQ(u32(m, 28), 1u) << "a response is wanted";
    EXPECT_EQ(m[36], 0u) << "source link";
    EXPECT_EQ(m[37], 1u) << "destination link";
    for (size_t i = 38; i < m.size(); i++)
        EXPECT_EQ(m[i], 0u) << i;
    const wal_ml_pause_req *e = wal_ml_pause_req_find(kMlId, 0x1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pending_links, 0x3u);

    /* The local response alone completes nothing. */
    pump();
    EXPECT_TRUE(g_cbs.empty());
    ASSERT_NE(wal_ml_pause_req_find(kMlId, 0x1000), nullptr);
    EXPECT_EQ(wal_ml_pause_req_find(kMlId, 0x1000)->pending_links, 0x2u);

    /* The partner's response: the callback runs once, on "WLAN BE". */
    partner_send(partner_rsp(0x1000, 1, kModKey, 0x60, 0));
    pump();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].thread, kBe);
    EXPECT_EQ(g_cbs[0].rsp.rsp_id, WAL_TX_PAUSE_RSP_PEER_BLOCK);
    EXPECT_EQ(g_cbs[0].rsp.cb_arg, 0x55u);
    EXPECT_EQ(g_cbs[0].rsp.u.peer.cookie, 0x1000u);
    EXPECT_EQ(g_cbs[0].rsp.u.peer.tids_on, 0x60u);
    EXPECT_EQ(wal_ml_pause_req_find(kMlId, 0x1000), nullptr);

    /* The same response again matches nothing: dropped, no second call. */
    const int8_t before = trace_index();
    partner_send(partner_rsp(0x1000, 1, kModKey, 0x60, 0));
    pump();
    EXPECT_EQ(g_cbs.size(), 1u);
    EXPECT_NE(trace_index(), before);
}

TEST_F(MlPause, RequestIdsStartAt0x1000AndFollow0xFFFFWith0x1000)
{
    EXPECT_EQ(wal_ml_pause_next_request_id(), 0x1000u);
    EXPECT_EQ(wal_ml_pause_next_request_id(), 0x1001u);
    uint32_t id = 0;
    while ((id = wal_ml_pause_next_request_id()) != 0xFFFFu)
        ASSERT_GE(id, 0x1000u);
    EXPECT_EQ(wal_ml_pause_next_request_id(), 0x1000u);
}

TEST_F(MlPause, ARequestWithoutCallbackIsAppliedOnEveryLinkAndAnsweredByNone)
{
    wal_tid *t = tid(peer, 5);
    on_thread(kBe, [&] { wal_ml_peer_tx_block(peer, kModKey, 1u << 5, 0, nullptr, 0); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(u16(sent[0], 4), 0u) << "no ml_request_id";
    EXPECT_EQ(u32(sent[0], 28), 0u) << "no response wanted";
    EXPECT_EQ(u32(sent[0], 32), 0u);
    EXPECT_EQ(wal_ml_pause_hist_get()->idx, 0u) << "nothing tracked";
    EXPECT_TRUE(g_cbs.empty());
    /* The unblock goes the same way. */
    on_thread(kBe, [&] { wal_ml_peer_tx_unblock(peer, kModKey, 1u << 5, nullptr, 0); });
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);
    ASSERT_EQ(partner_take().size(), 1u);
}

TEST_F(MlPause, AnotherLinkThanThePrimaryDoesNothingAndASingleLinkPeerIsLocal)
{
    ml()->links[0].link_word &= ~WAL_ML_LINK_MASTER;
    EXPECT_EQ(wal_peer_is_primary_link(peer), 0u);
    on_thread(kBe, [&] { EXPECT_EQ(wal_ml_peer_tx_block(peer, kModKey, 1u << 5, 0, rec_cb, 0), 0u); });
    EXPECT_TRUE(pause_requests(threads).empty());
    ml()->links[0].link_word |= WAL_ML_LINK_MASTER;
    /* A peer of the station vdev is no multi-link link: the peer request. */
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x99};
    wal_peer *single = create(sta, mac);
    ASSERT_NE(single, nullptr);
    pump();
    on_thread(kBe, [&] { wal_ml_peer_tx_block(single, kModKey, 1u << 16, 0, rec_cb, 9); });
    const std::vector<wal_tx_pause_req> r = pause_requests(threads);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
    EXPECT_TRUE(partner_take().empty());
}

TEST_F(MlPause, APartnersRequestRunsOnItsLinkAndIsAnswered)
{
    wal_tid *t = tid(peer, 5);
    partner_send(partner_req(0, WAL_ML_PAUSE_TYPE_PAUSE, 1, kModA, WAL_TX_PAUSE_TIDS_DATA, 1));
    EXPECT_NE(ml()->mlo->pause.data_tids_pause_map & bit(kModA), 0u) << "links created later inherit it";
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    ASSERT_GE(m.size(), WAL_ML_PAUSE_IPC_RSP_BYTES);
    EXPECT_EQ(m[0], WAL_ML_PAUSE_IPC_RSP_TYPE);
    EXPECT_EQ(m[1], 1u << kPartnerHw);
    EXPECT_EQ(m[2], kOwnHw);
    EXPECT_EQ(u16(m, 4), 0x2345u);
    EXPECT_EQ(u16(m, 6), kMlId);
    EXPECT_EQ(u32(m, 8), WAL_ML_PAUSE_TYPE_PAUSE);
    EXPECT_EQ(u32(m, 12), kModA);
    EXPECT_EQ(u32(m, 16), WAL_TX_PAUSE_TIDS_DATA);
    EXPECT_EQ(u32(m, 20), 0u);
    EXPECT_EQ(u32(m, 24), 0x77777777u) << "the partner's reference comes back unchanged";
    EXPECT_EQ(m[28], 0u);
    EXPECT_EQ(m[29], 1u);
    for (size_t i = 30; i < WAL_ML_PAUSE_IPC_RSP_BYTES; i++)
        EXPECT_EQ(m[i], 0u) << i;
}

/* A partner's request that arrives while the pdev holds a record behind a
 * full owner's queue is held behind it, runs once after it, and is
 * answered once. */
TEST_F(MlPause, APartnersRequestBehindAHeldRecordWaitsForItAndRunsOnceAfterIt)
{
    wal_tid *t = tid(peer, 5);
    const char *vdev_rcvd = "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ rcvd: vdev_id:%d, module_id:%d, block:%d, filter:%d";
    const char *peer_rcvd = "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ rcvd: peer:0x%p, mod_id:%d, tids_to_pause:0x%x, "
                            "tids_to_unpause:0x%x, filter:%d";
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_LE(fill_owner_queue(sta), kFifo) << "the queue is full";
    on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_pause(sta, WAL_TX_PAUSE_MOD_VDEV_MGR, rec_cb, 0x33), 0u); });
    ASSERT_EQ(wal_tx_pause_held_count(pdev), 1u);
    std::vector<msg> queued = threads.take(kPauseOwner);
    partner_send(partner_req(0, WAL_ML_PAUSE_TYPE_PAUSE, 1, kModA, 1u << 5, 1));
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 2u) << "held behind the vdev pause";
    EXPECT_TRUE(threads.take(kPauseOwner).empty()) << "nothing passes the held pause";
    for (msg &m : queued)
        owner([&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    pump();
    EXPECT_EQ(wal_tx_pause_held_count(pdev), 0u);
    EXPECT_EQ(state(t), TX_PAUSE_PAUSED);
    EXPECT_EQ(logs_since(seq, peer_rcvd).size(), 1u) << "it ran once";
    const uint32_t dev_at = first_log_at(seq, vdev_rcvd), at = first_log_at(seq, peer_rcvd);
    EXPECT_NE(dev_at, UINT32_MAX);
    EXPECT_GT(at, dev_at) << "after the record held before it";
    uint32_t answers = 0;
    for (const std::vector<uint8_t> &m : partner_take())
        answers += m.size() >= WAL_ML_PAUSE_IPC_RSP_BYTES && m[0] == WAL_ML_PAUSE_IPC_RSP_TYPE && u16(m, 4) == 0x2345u;
    EXPECT_EQ(answers, 1u);
    on_thread(kBe, [&] { EXPECT_EQ(wal_vdev_tx_unpause(sta, WAL_TX_PAUSE_MOD_VDEV_MGR, nullptr), 0u); });
    unpause(peer, kModA, 1u << 5);
    pump();
}

TEST_F(MlPause, ARequestForALinkWhosePeerIsGoneIsAnsweredAtOnce)
{
    ml()->links[2].link_word |= WAL_ML_LINK_VALID;
    partner_send(partner_req(2, WAL_ML_PAUSE_TYPE_BLOCK, 1, kModKey, 0x1FFu, 1, 0x3000));
    EXPECT_TRUE(pause_requests(threads).empty()) << "no peer request";
    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(m[0], WAL_ML_PAUSE_IPC_RSP_TYPE);
    EXPECT_EQ(m[1], 1u << kPartnerHw);
    EXPECT_EQ(m[2], kGoneHw) << "on the gone link's behalf";
    EXPECT_EQ(u16(m, 4), 0x3000u);
    EXPECT_EQ(u32(m, 8), WAL_ML_PAUSE_TYPE_BLOCK);
    EXPECT_EQ(u32(m, 16), 0x1FFu) << "the request's TID bitmap";
    EXPECT_EQ(m[28], 2u);
    EXPECT_EQ(m[29], 1u);
    /* Without a response wanted nothing is sent. */
    partner_send(partner_req(2, WAL_ML_PAUSE_TYPE_BLOCK, 1, kModKey, 0x1FFu, 0));
    EXPECT_TRUE(partner_take().empty());
}

/* The partner holds the multi-link peer while this chip's link 2 has no
 * peer yet: the link peer made later takes every kind of hold into its
 * TIDs, the data TIDs' ones into its data TIDs only.  A TID the TQM
 * thread makes there is covered by the blocks before its pause state is
 * set. */
TEST_F(MlPause, ALinkMadeLaterTakesEveryHoldThePartnerPutOnTheMultiLinkPeer)
{
    constexpr uint32_t kModData = 68;
    struct row {
        const char *name;
        uint32_t type, module, bitmap;
        bool block, data_only;
    };
    const row rows[] = {
        {"all TIDs blocked", WAL_ML_PAUSE_TYPE_BLOCK, kModKey, WAL_TX_PAUSE_TIDS_ALL, true, false},
        {"data TIDs blocked", WAL_ML_PAUSE_TYPE_BLOCK, kModB, WAL_TX_PAUSE_TIDS_DATA, true, true},
        {"all TIDs paused", WAL_ML_PAUSE_TYPE_PAUSE, kModA, WAL_TX_PAUSE_TIDS_ALL, false, false},
        {"data TIDs paused", WAL_ML_PAUSE_TYPE_PAUSE, kModData, WAL_TX_PAUSE_TIDS_DATA, false, true},
    };
    ml()->links[2].link_word |= WAL_ML_LINK_VALID;
    for (const row &r : rows) {
        partner_send(partner_req(2, r.type, 1, r.module, r.bitmap, 1, 0x3100));
        ASSERT_EQ(partner_take().size(), 1u) << r.name << ": answered on the missing link's behalf";
    }
    static const uint8_t kLink2Mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    wal_peer *link2 = create(sta, kLink2Mac);
    ASSERT_NE(link2, nullptr);
    qp(link2)->type_flags |= QPEER_T_QOS;
    EXPECT_EQ(wal_peer_assoc_tx_block(link2, 0), WAL_TX_PAUSE_POSTED);
    pump();
    ml_link l2;
    l2.hw = kGoneHw, l2.vdev = sta->vdev_id;
    ml_links(kMlId, &l2, link2, 2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(qp(link2)->ml_peer, ml());
    /* Made on "WLAN_TQM", which tells the pause of a new TID only when a
     * block covers it. */
    wal_tid *data = nullptr;
    on_thread(kTqm, [&] { ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(link2, 5, &data, 0), WAL_TID_ALLOC_OK); });
    ASSERT_NE(data, nullptr);
    pump();
    wal_tid *other = tid(link2, 24);
    ASSERT_NE(other, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (wal_tid *t : {data, other}) {
            const bool takes = !r.data_only || t == data;
            const uint32_t map = r.block ? tp(t).block_module_id_map : tp(t).pause_module_id_map;
            EXPECT_EQ((map & bit(r.module)) != 0, takes) << "TID " << WAL_TID_NO(t);
        }
    }
    EXPECT_EQ(state(data), TX_PAUSE_BLOCKED);
    EXPECT_EQ(state(other), TX_PAUSE_BLOCKED);
    EXPECT_FALSE(registered(data));
    /* The partner lets go of every hold on the link: it transmits again. */
    for (const row &r : rows)
        partner_send(partner_req(2, r.type, 0, r.module, r.bitmap, 0));
    pump();
    EXPECT_EQ(state(data), TX_PAUSE_ACTIVE);
    EXPECT_EQ(state(other), TX_PAUSE_ACTIVE);
}

/* After the primary link moved, a hold the old master (the partner) put on
 * every link is lifted by this chip's link, now the master: a TID this link
 * makes afterwards is free to transmit.  A hold the partner still keeps is
 * taken by it, and one this link puts on and the partner lifts is gone. */
TEST_F(MlPause, AHoldOneLinkPutOnAndAnotherLiftedLeavesNothingForATidMadeLater)
{
    struct row {
        const char *name;
        uint32_t type, bitmap;
        bool partner_holds, own_lifts, own_holds, partner_lifts, held;
    };
    const uint32_t B = WAL_ML_PAUSE_TYPE_BLOCK, P = WAL_ML_PAUSE_TYPE_PAUSE;
    const uint32_t all = WAL_TX_PAUSE_TIDS_ALL, key = 0x101ffffu;
    const row rows[] = {
        {"key block put on here, lifted by the partner", B, key, false, false, true, true, false},
        {"key block by the partner, still held", B, key, true, false, false, false, true},
        {"key block by the partner, lifted here", B, key, true, true, false, false, false},
        {"all-TID block by the partner, lifted here", B, all, true, true, false, false, false},
        {"all-TID pause by the partner, lifted here", P, all, true, true, false, false, false},
        {"data-TID pause by the partner, lifted here", P, WAL_TX_PAUSE_TIDS_DATA, true, true, false, false, false},
    };
    qp(peer)->type_flags |= QPEER_T_QOS;
    uint32_t tidno = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto own = [&](uint32_t enable) {
            on_thread(kBe, [&] {
                wal_ml_connection_pause_block_enable_disable(
                    peer, r.type, enable, kModKey, r.bitmap, 0, nullptr, 0, cmnos_thread_get_current_id());
            });
            pump();
        };
        if (r.partner_holds)
            partner_send(partner_req(0, r.type, 1, kModKey, r.bitmap, 0));
        pump();
        if (r.own_holds)
            own(1);
        if (r.own_lifts)
            own(0);
        if (r.partner_lifts)
            partner_send(partner_req(0, r.type, 0, kModKey, r.bitmap, 0));
        pump();
        (void)partner_take();
        /* Made on "WLAN_TQM" as the host's first frame of the TID makes it. */
        wal_tid *t = nullptr;
        on_thread(kTqm, [&] { ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, tidno, &t, 0), WAL_TID_ALLOC_OK); });
        ASSERT_NE(t, nullptr);
        pump();
        const uint32_t map = r.type == B ? tp(t).block_module_id_map : tp(t).pause_module_id_map;
        EXPECT_EQ((map & bit(kModKey)) != 0, r.held) << "TID " << tidno;
        if (r.held) {
            EXPECT_NE(state(t), TX_PAUSE_ACTIVE);
            partner_send(partner_req(0, r.type, 0, kModKey, r.bitmap, 0));
            pump();
        }
        EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "TID " << tidno;
        tidno++;
    }
}

/* A module whose index does not fit the 32-bit maps: no link could apply
 * or answer it, so this chip refuses it before anything is tracked or
 * sent, and answers a partner's request for it without applying it (the
 * partner's entry would wait for this link for ever otherwise). */
TEST_F(MlPause, AModuleWithoutABitIsRefusedBeforeAnyEntryAndAPartnersRequestForItIsAnswered)
{
    wal_tid *t = tid(peer, 5);
    const uint32_t module = module_without_bit();
    ASSERT_NE(module, 0u);
    uint32_t st = 0;
    on_thread(kBe, [&] { st = wal_ml_peer_tx_block(peer, module, 1u << 5, 0, rec_cb, 1); });
    EXPECT_EQ(st, WAL_TX_PAUSE_E_INVAL);
    EXPECT_TRUE(pause_requests(threads).empty()) << "nothing posted";
    /* A record naming it that reaches the owner all the same. */
    wal_tx_pause_req r = {};
    r.req_id = WAL_ML_PEER_TX_PAUSE_BLOCK_REQ;
    r.thread_id = kBe;
    r.cb = rec_cb;
    r.u.ml.sw_peer_id = peer->sw_peer_id;
    r.u.ml.req_type = WAL_ML_PAUSE_TYPE_BLOCK;
    r.u.ml.enable = 1;
    r.u.ml.module_id = module;
    r.u.ml.tid_bitmap = 1u << 5;
    owner([&] { st = wal_ml_connection_pause_req_handler(&r); });
    EXPECT_EQ(st, WAL_ML_PAUSE_BAD_MODULE);
    EXPECT_EQ(wal_ml_pause_req_find(kMlId, 0x1000), nullptr) << "no entry";
    EXPECT_EQ(wal_ml_pause_next_request_id(), 0x1000u) << "no request id taken";
    EXPECT_TRUE(partner_take().empty());
    pump();
    EXPECT_TRUE(g_cbs.empty());
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE);

    partner_send(partner_req(0, WAL_ML_PAUSE_TYPE_BLOCK, 1, module, 1u << 5, 1, 0x3100));
    pump();
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "not applied";
    const auto sent = partner_take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], WAL_ML_PAUSE_IPC_RSP_TYPE);
    EXPECT_EQ(u16(sent[0], 4), 0x3100u);
    EXPECT_EQ(u32(sent[0], 16), 1u << 5);
    EXPECT_EQ(sent[0][28], 0u) << "from link 0";
}

/* What the partner sends is outside input: each of these is traced and
 * changes nothing. */
TEST_F(MlPause, MalformedAndStalePartnerMessagesAreTracedAndDropped)
{
    wal_tid *t = tid(peer, 5);
    /* A tracked request waits for the partner. */
    on_thread(kBe, [&] { wal_ml_peer_tx_block(peer, kModKey, 1u << 5, 0, rec_cb, 1); });
    pump();
    ASSERT_EQ(partner_take().size(), 1u);
    ASSERT_NE(wal_ml_pause_req_find(kMlId, 0x1000), nullptr);

    struct row {
        const char *name;
        std::vector<uint8_t> m;
    };
    std::vector<row> rows;
    {
        std::vector<uint8_t> m = partner_req(0, 0, 1, kModA, 1u << 5, 1);
        m.resize(39);
        rows.push_back({"a request under 40 bytes", m});
    }
    {
        std::vector<uint8_t> m = partner_req(0, 0, 1, kModA, 1u << 5, 1);
        m[37] = 4;
        rows.push_back({"a destination link index above 3", m});
    }
    {
        std::vector<uint8_t> m = partner_req(0, 0, 1, kModA, 1u << 5, 1);
        m[36] = 0xFF;
        rows.push_back({"a source link index above 3", m});
    }
    {
        std::vector<uint8_t> m = partner_req(0, 0, 1, kModA, 1u << 5, 1);
        put32(m, 8, 7);
        rows.push_back({"a request type other than 0 and 1", m});
    }
    {
        std::vector<uint8_t> m = partner_req(0, 0, 1, kModA, 1u << 5, 0);
        put16(m, 6, 0xFFF);
        rows.push_back({"a multi-link peer that does not exist", m});
    }
    {
        std::vector<uint8_t> m = partner_rsp(0x1000, 1, kModKey, 1u << 5, 0);
        m.resize(31);
        rows.push_back({"a response under 32 bytes", m});
    }
    rows.push_back({"a response naming no request", partner_rsp(0x1234, 1, kModKey, 1u << 5, 0)});
    {
        std::vector<uint8_t> m = partner_rsp(0x1000, 1, kModKey, 1u << 5, 0);
        put16(m, 6, 9);
        rows.push_back({"a response for another multi-link peer", m});
    }
    rows.push_back({"a response from a link index above 3", partner_rsp(0x1000, 1, kModKey, 1u << 5, 0, 5)});
    {
        std::vector<uint8_t> m = partner_rsp(0x1000, 1, kModKey, 1u << 5, 0);
        put32(m, 8, 2);
        rows.push_back({"a response type other than 0 and 1", m});
    }
    rows.push_back({"an unknown message type", std::vector<uint8_t>(40, 0xEE)});
    rows.push_back({"an empty message", std::vector<uint8_t>()});
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const int8_t before = trace_index();
        partner_send(r.m);
        pump();
        EXPECT_NE(trace_index(), before);
        EXPECT_TRUE(g_cbs.empty());
        EXPECT_TRUE(partner_take().empty());
        EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
        EXPECT_EQ(tp(t).pause_module_id_map, 0u);
        const wal_ml_pause_req *e = wal_ml_pause_req_find(kMlId, 0x1000);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->pending_links, 0x2u);
    }
}

TEST_F(MlPause, APartnersTidCreationMakesTheTidOnThisChipsLink)
{
    /* A queue descriptor in memory a region row holds (the soc arena). */
    void *qdesc = cmnos_allocram_soc_arena(64);
    const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)qdesc);
    ASSERT_EQ(wal_peer_get_tid(peer, 7), nullptr) << "TID 7 is not there yet";
    auto msg23 = [&](uint32_t ml_id, uint32_t tidno, uint32_t links, uint64_t addr, uint32_t start) {
        std::vector<uint8_t> m(60, 0);
        m[0] = WAL_ML_TID_CREATE_IPC_TYPE;
        put32(m, 4, ml_id | tidno << 16 | links << 24);
        put32(m, 8, (uint32_t)addr);
        put32(m, 12, (uint32_t)(addr >> 32));
        put32(m, 16, start);
        return m;
    };
    struct row {
        const char *name;
        std::vector<uint8_t> m;
    };
    std::vector<uint8_t> shortm = msg23(kMlId, 7, 1, pa, 1);
    shortm.resize(19);
    const row bad[] = {
        {"short", shortm},
        {"a TID above 31", msg23(kMlId, 40, 1, pa, 1)},
        {"an unknown multi-link peer", msg23(0x77, 7, 1, pa, 1)},
        {"an address no region holds", msg23(kMlId, 7, 1, 0xFFFFF00000ull, 1)},
    };
    for (const row &r : bad) {
        SCOPED_TRACE(r.name);
        const int8_t before = trace_index();
        partner_tqm(r.m);
        EXPECT_NE(trace_index(), before);
        EXPECT_EQ(wal_peer_get_tid(peer, 7), nullptr);
    }
    partner_tqm(msg23(kMlId, 7, 1, pa, 1));
    wal_tid *t = wal_peer_get_tid(peer, 7);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tp(t).ext_flags & WAL_TID_PAUSE_EXT_QSTART, 0u);
    /* A link of another chip is not this chip's to create. */
    partner_tqm(msg23(kMlId, 8, 2, pa, 1));
    EXPECT_EQ(wal_peer_get_tid(peer, 8), nullptr);
}

/* A multi-link block-ack block of a TID the link lacks makes the TID; a
 * peer without QoS has no QoS data TID to make, and the block is traced. */
TEST_F(MlPause, ABlockAckBlockMakesAMissingTidOnlyWhereThePeerCanHaveIt)
{
    const uint32_t mod = WAL_TX_PAUSE_MOD_ML_BA;
    auto block = [&](uint32_t tidno) {
        on_thread(kBe, [&] { (void)wal_ml_peer_tx_block(peer, mod, 1u << tidno, 0, rec_cb, 0); });
        for (msg &m : threads.take(kPauseOwner))
            on_thread(kPauseOwner,
                      [&] { wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    };
    qp(peer)->type_flags &= ~QPEER_T_QOS;
    const int8_t before = trace_index();
    block(3);
    EXPECT_EQ(wal_peer_get_tid(peer, 3), nullptr);
    EXPECT_NE(trace_index(), before);
    qp(peer)->type_flags |= QPEER_T_QOS;
    block(3);
    wal_tid *t = wal_peer_get_tid(peer, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tp(t).block_module_id_map & wal_tx_pause_module_bit(mod), 0u);
}

TEST_F(MlPause, TheFreeOfThePrimaryLinkAnswersItsRequestsAsRefused)
{
    on_thread(kBe, [&] { wal_ml_peer_tx_block(peer, kModKey, 1u << 5, 0, rec_cb, 1); });
    pump();
    ASSERT_NE(wal_ml_pause_req_find(kMlId, 0x1000), nullptr);
    wal_ml_connection_pause_block_free_requests(peer);
    EXPECT_EQ(wal_ml_pause_req_find(kMlId, 0x1000), nullptr);
    pump();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
    const wal_ml_pause_hist *h = wal_ml_pause_hist_get();
    ASSERT_EQ(h->idx, 2u);
    EXPECT_EQ(h->ent[0].event, 1u) << "allocated";
    EXPECT_EQ(h->ent[1].event, 3u) << "freed";
}

/* A multi-link request whose requester was told 9 is answered exactly once
 * on its thread: as refused, with nothing held, when its link peer is
 * being deleted as the owner takes it, goes before the partner's link has
 * answered, or is the primary link and is freed while the partner's
 * answer is awaited. */
TEST_F(MlPause, ARequestWhoseLinkPeerGoesIsAnsweredOnceAsRefused)
{
    enum fate { DELETING_WHEN_RUN, DELETING_BEFORE_PARTNER, PRIMARY_FREED };
    struct row {
        const char *name;
        fate what;
    };
    uint32_t id = WAL_ML_PAUSE_REQ_ID_FIRST;
    for (const row &r : {row{"being deleted when the owner runs it", DELETING_WHEN_RUN},
                         row{"being deleted before the partner answers", DELETING_BEFORE_PARTNER},
                         row{"the primary link freed before the partner answers", PRIMARY_FREED}}) {
        SCOPED_TRACE(r.name);
        g_cbs.clear();
        uint32_t st = 0;
        on_thread(kBe, [&] { st = wal_ml_peer_tx_block(peer, kModKey, 1u << 5, 0, rec_cb, 0x66); });
        EXPECT_EQ(st, WAL_TX_PAUSE_POSTED);
        if (r.what == DELETING_WHEN_RUN)
            qp(peer)->qpeer_flags = qp(peer)->qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
        pump();
        (void)partner_take();
        if (r.what != DELETING_WHEN_RUN) {
            EXPECT_TRUE(g_cbs.empty()) << "the partner's link has not answered";
            ASSERT_NE(wal_ml_pause_req_find(kMlId, id), nullptr);
            if (r.what == DELETING_BEFORE_PARTNER) {
                qp(peer)->qpeer_flags = qp(peer)->qpeer_flags | QPEER_F_DELETE_IN_PROGRESS;
                partner_send(partner_rsp(id, WAL_ML_PAUSE_TYPE_BLOCK, kModKey, 1u << 5, 0));
            } else {
                wal_ml_connection_pause_block_free_requests(peer);
            }
            pump();
            EXPECT_EQ(wal_ml_pause_req_find(kMlId, id), nullptr) << "the entry went";
            id++;
        }
        qp(peer)->qpeer_flags = qp(peer)->qpeer_flags & ~QPEER_F_DELETE_IN_PROGRESS;
        pump();
        ASSERT_EQ(g_cbs.size(), 1u) << "exactly one answer";
        EXPECT_EQ(g_cbs[0].thread, kBe);
        EXPECT_EQ(g_cbs[0].rsp.rsp_id, WAL_TX_PAUSE_RSP_PEER_BLOCK);
        EXPECT_EQ(g_cbs[0].rsp.cb_arg, 0x66u);
        EXPECT_EQ(g_cbs[0].rsp.u.peer.sw_peer_id, peer->sw_peer_id);
        EXPECT_TRUE(wal_tx_pause_rsp_refused(&g_cbs[0].rsp));
        EXPECT_EQ(g_cbs[0].rsp.u.peer.tids_on | g_cbs[0].rsp.u.peer.tids_off, 0u);
        /* A late partner answer finds no entry and calls nothing. */
        partner_send(partner_rsp(id - 1, WAL_ML_PAUSE_TYPE_BLOCK, kModKey, 1u << 5, 0));
        pump();
        EXPECT_EQ(g_cbs.size(), 1u);
    }
}

TEST_F(MlPause, RecoveryBlocksTheLinksOfACrashedChip)
{
    wal_tid *t = tid(peer, 5);
    owner([&] { wal_ml_connection_pause_recovery_block(ap); });
    EXPECT_EQ(state(t), TX_PAUSE_ACTIVE) << "no recovery asked for";
    __atomic_fetch_or(&ml()->flags, WAL_ML_F_RECOVERY, __ATOMIC_SEQ_CST);
    ml()->links[1].link_word |= WAL_ML_LINK_LOST;
    const uint32_t seq = wlan_log_mem_written();
    owner([&] { wal_ml_connection_pause_recovery_block(ap); });
    const auto l = logs_since(seq, "wal_mlo_recovery blocking the ML peer connection crashed chip is : %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], kPartnerChip);
    EXPECT_EQ(state(t), TX_PAUSE_BLOCKED);
}

}  // namespace
