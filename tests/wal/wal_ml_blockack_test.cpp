/*
 * Multi-link block-ack: a three-link peer whose link 0 is this pdev's
 * (hardware link 1), link 1 on partner chip 1 (hardware link 4) and link 2
 * a further link (hardware link 2).  The inter-chip double is the far end
 * of each channel (mlo_ipc_far_end.h), which keeps the bodies this chip
 * sends; the partner's bodies go through the multi-link handler.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/mem/platform_allocram.h"
#include "tests/support/blockack_fixture.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/wal_ml_cfg.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send.h"

namespace {

using namespace blockack_test;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kOwnHw = 1, kPartnerHw = 4, kThirdHw = 2;

uint32_t u32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        m[at + i] = (uint8_t)(v >> (8 * i));
}

class MlBlockAck : public BlockAck {
protected:
    mlo_ipc_test::far_end far1, far2, far1_rt, far2_rt;

    void SetUp() override
    {
        BlockAck::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t &s : soc->chip_state)
            s = WAL_MLO_CHIP_NONE;
        soc->chip_state[0] = 0;
        soc->chip_state[kPartnerChip] = 0;
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        far1.open(pdev, 0, kPartnerHw);
        far2.open(pdev, 0, kThirdHw);
        far1_rt.open(pdev, 1, kPartnerHw);
        far2_rt.open(pdev, 1, kThirdHw);
        ml_link l2;
        l2.hw = kThirdHw, l2.vdev = 2;
        ml_links(kMlId, &l2);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(ml(), nullptr);
        drain();
    }
    void TearDown() override
    {
        far1.close();
        far2.close();
        far1_rt.close();
        far2_rt.close();
        BlockAck::TearDown();
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    /* Makes link idx the primary one (this pdev's link 0 then a secondary). */
    void primary(uint32_t idx)
    {
        ml()->id_word = (ml()->id_word & ~(7u << WAL_ML_ID_PRIMARY_IDX_SHIFT)) | idx << WAL_ML_ID_PRIMARY_IDX_SHIFT;
    }
    /* Bodies of type `type` sent towards a far end since the last call. */
    static std::vector<std::vector<uint8_t>> of_type(mlo_ipc_test::far_end &f, uint32_t type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto &m : f.take())
            if (m[0] == type)
                out.push_back(m);
        return out;
    }
    /* A partner's body, from link 1 (hardware link 4), for this ML peer. */
    static std::vector<uint8_t> partner(uint32_t type, uint32_t len, uint32_t tid)
    {
        std::vector<uint8_t> m(len, 0);
        m[0] = (uint8_t)type;
        m[1] = (uint8_t)(1u << kOwnHw);
        m[2] = (uint8_t)kPartnerHw;
        m[4] = (uint8_t)kMlId;
        m[6] = (uint8_t)tid;
        return m;
    }
    void partner_send(std::vector<uint8_t> m)
    {
        on_thread(kRt0, [&] { wal_ml_ba_ipc_recv_handler(pdev, m.data(), (uint32_t)m.size()); });
        drain();
    }
    /* The other links' part of the multi-link pause: every pause request
     * this chip sent them that wants an answer is answered as the link
     * applied it; the block-ack bodies are kept in kept1 and kept2.
     * settle false: the answers' completions stay in the scheduler
     * thread's queue. */
    std::vector<std::vector<uint8_t>> kept1, kept2;
    uint32_t pause_reqs = 0;
    void partners_answer(bool settle = true)
    {
        for (int pass = 0; pass < 8; pass++) {
            bool any = false;
            struct far_link {
                mlo_ipc_test::far_end *f;
                std::vector<std::vector<uint8_t>> *kept;
                uint32_t hw, idx;
            };
            for (const far_link &l : {far_link{&far1, &kept1, kPartnerHw, 1}, far_link{&far2, &kept2, kThirdHw, 2}}) {
                for (auto &m : l.f->take()) {
                    if (m[0] != WAL_ML_PAUSE_IPC_REQ_TYPE) {
                        l.kept->push_back(m);
                        continue;
                    }
                    pause_reqs++;
                    if (u32(m, 28) == 0)
                        continue;
                    const uint32_t bitmap = u32(m, 16), enable = u32(m, 20);
                    std::vector<uint8_t> r(WAL_ML_PAUSE_IPC_RSP_BYTES, 0);
                    r[0] = WAL_ML_PAUSE_IPC_RSP_TYPE;
                    r[1] = (uint8_t)(1u << kOwnHw);
                    r[2] = (uint8_t)l.hw;
                    memcpy(&r[4], &m[4], 12); /* request id, peer, type, module */
                    put32(r, 16, enable ? bitmap : 0);
                    put32(r, 20, enable ? 0 : bitmap);
                    r[28] = (uint8_t)l.idx;
                    on_thread(kRt0, [&] { wal_mlo_ipc_dispatch_sched(pdev, r.data(), (uint16_t)r.size()); });
                    any = true;
                }
            }
            if (!settle)
                return;
            drain();
            if (!any)
                return;
        }
    }
    static std::vector<std::vector<uint8_t>> kept_of(std::vector<std::vector<uint8_t>> &kept, uint32_t type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto &m : kept)
            if (m[0] == type)
                out.push_back(m);
        kept.clear();
        return out;
    }
};

TEST_F(MlBlockAck, TwoStartsOnASecondaryLinkWithin50msSendOneStartRequest)
{
    primary(1);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    kora_sim::advance_ticks(19200ull * 49);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    auto sent = of_type(far1, ML_BA_TX_START_REQUEST);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(wal_mlo_ipc_sw_size(ML_BA_TX_START_REQUEST), ML_BA_SHORT_BYTES);
    const std::vector<uint8_t> &m = sent[0];
    EXPECT_EQ(m[1], 1u << kPartnerHw);
    EXPECT_EQ(m[2], kOwnHw);
    EXPECT_EQ(m[4] | m[5] << 8, kMlId);
    EXPECT_EQ(m[6], 2u);
    EXPECT_EQ(m[7], 1u) << "the primary link's index";
    EXPECT_EQ(st(2), WAL_BA_TX_IDLE) << "no negotiation on a secondary link";
    kora_sim::advance_ticks(19200ull * 1);
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    EXPECT_EQ(of_type(far1, ML_BA_TX_START_REQUEST).size(), 1u) << "50 ms later it goes again";
}

TEST_F(MlBlockAck, ASessionUpOnThePrimarySendsTheSetUpToEachOtherLink)
{
    on_sched([&] { wal_ml_ba_tx_send_setup_block_ack(peer, 4, 0x123, 256, 1, 1); });
    EXPECT_EQ(wal_peer_get_tid(peer, 4)->tx->win[0], 256u) << "the own link's transmit path first";
    auto to1 = of_type(far1, ML_BA_TX_SEND_SETUP);
    auto to2 = of_type(far2, ML_BA_TX_SEND_SETUP);
    ASSERT_EQ(to1.size(), 1u);
    ASSERT_EQ(to2.size(), 1u);
    EXPECT_EQ(wal_mlo_ipc_sw_size(ML_BA_TX_SEND_SETUP), ML_BA_SETUP_BYTES);
    for (const auto *m : {&to1[0], &to2[0]}) {
        EXPECT_EQ((*m)[6], 4u);
        EXPECT_EQ(u32(*m, 8), 0x123u);
        EXPECT_EQ(u32(*m, 12), 256u);
        EXPECT_EQ(u32(*m, 16), 1u);
        EXPECT_EQ(u32(*m, 20), 1u);
    }
    EXPECT_EQ(to1[0][24], 1u);
    EXPECT_EQ(to2[0][24], 2u);
}

TEST_F(MlBlockAck, AReceiveSetUpBeforeAllLinksExistIsAppliedOnceTheLinksReport)
{
    static const char *const kApplied = "Set RX BA params for partner links tid %d, seq_st %d, win_sz %d, state %d";
    static const uint8_t kLink2Mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    ml()->links[2].link_word &= ~WAL_ML_LINK_VALID;
    tid(peer, 9);
    for (uint32_t t : {3u, 9u}) {
        on_thread(kRt0, [&] {
            wal_ba_rx_evt e = {(uint16_t)(64u | 0x8000u), 1, 40, WAL_BA_RX_EV_START, 0};
            wal_ml_rx_setup_block_ack(peer, t, &e);
        });
    }
    EXPECT_TRUE(far1_rt.take().empty());
    EXPECT_TRUE(far2_rt.take().empty());
    EXPECT_EQ(wal_ast_reo_window(peer, 3).ba_win, 64u) << "the own link's queue is set up at once";

    /* The third link, on this chip (the station vdev), is created: its
     * TIDs' reorder queues hold a session end (window 1, mode 0). */
    wal_peer *link2 = create(sta, kLink2Mac);
    ASSERT_NE(link2, nullptr);
    connect(link2);
    for (uint32_t t : {3u, 9u})
        tid(link2, t);
    ml()->links[2].link_word |= WAL_ML_LINK_VALID;
    ml_link l2;
    l2.hw = kThirdHw, l2.vdev = sta->vdev_id;
    ml_links(kMlId, &l2, link2, 2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(qp(link2)->ml_peer, ml());
    ASSERT_EQ(wal_ast_update_reo_queue(pdev, kLink2Mac, 1u << 3 | 1u << 9, 0, 0, 0, 0, 1), WAL_AST_OK);
    for (uint32_t t : {3u, 9u})
        ASSERT_EQ(wal_ast_reo_window(link2, t).ba_win, 1u);

    /* A partner reports its parameters to the new link: TID 3's set-up
     * reaches the new link's reorder queue, once, and none of TID 9 (above
     * the eight slots). */
    const uint32_t seq = wlan_log_mem_written();
    wal_test::ml_cfg from1(3, kMlId, 2);
    from1.partner(0x55, 1);
    ASSERT_EQ(wal_peer_init_ml_peer(link2, from1.get(), 0), WAL_ML_OK);
    auto applied = logs_since(seq, kApplied);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(applied[0].args, applied[0].args + 4), (std::vector<uint32_t>{3, 40, 64, 1}));
    EXPECT_EQ(wal_ast_reo_window(link2, 3).ba_win, 64u);
    EXPECT_EQ(wal_ast_reo_window(link2, 3).ba_mode, 1u);
    EXPECT_EQ(wal_ast_reo_window(link2, 9).ba_win, 1u);
    EXPECT_EQ(wal_ast_reo_window(link2, 9).ba_mode, 0u);
    /* A second partner report applies nothing again. */
    const uint32_t seq2 = wlan_log_mem_written();
    wal_test::ml_cfg from0(3, kMlId, 2);
    from0.partner(peer->sw_peer_id, 0);
    ASSERT_EQ(wal_peer_init_ml_peer(link2, from0.get(), 0), WAL_ML_OK);
    EXPECT_TRUE(logs_since(seq2, kApplied).empty());

    /* With every link there, a set-up goes to the other valid links on the
     * receive-path channel and waits for nothing. */
    on_thread(kRt0, [&] {
        wal_ba_rx_evt e = {(uint16_t)(64u | 0x8000u), 1, 41, WAL_BA_RX_EV_START, 0};
        wal_ml_rx_setup_block_ack(peer, 5, &e);
    });
    auto sent = of_type(far1_rt, ML_BA_RX_SETUP_RT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], 5u);
    EXPECT_EQ(u32(sent[0], 8), 41u);
    EXPECT_EQ(u32(sent[0], 12), 64u);
    EXPECT_EQ(u32(sent[0], 16), 1u);
    EXPECT_EQ(sent[0][20], 1u);
    EXPECT_EQ(of_type(far2_rt, ML_BA_RX_SETUP_RT).size(), 1u);
    const uint32_t seq3 = wlan_log_mem_written();
    wal_test::ml_cfg again(3, kMlId, 0);
    again.partner(0x66, 2);
    ASSERT_EQ(wal_peer_init_ml_peer(peer, again.get(), 0), WAL_ML_OK);
    EXPECT_TRUE(logs_since(seq3, kApplied).empty()) << "a set-up sent does not wait";
}

TEST_F(MlBlockAck, AnUnknownTypeIsIgnoredAfterItsLog)
{
    const uint32_t seq = wlan_log_mem_written();
    const int traces = trace_index();
    partner_send(partner(9, 28, 1));
    const auto l = logs_since(seq, "MLO_BA_LOG wal_ml_ba_ipc_recv_handler msg_type %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 9u);
    EXPECT_EQ(trace_index(), traces);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(MlBlockAck, APartnersSetUpIsCheckedBeforeItReachesTheTransmitPath)
{
    struct row {
        const char *name;
        uint32_t len;
        uint32_t tid;
        uint32_t link;
        uint32_t window;
        uint32_t want; /* TID 5's window after it, 0: unchanged */
    };
    const row rows[] = {
        {"a window above 1024 is taken as 1024", 28, 5, 0, 5000, 1024},
        {"a TID above 15 is dropped", 28, 16, 0, 64, 0},
        {"a short body is dropped", 27, 5, 0, 64, 0},
        {"a link index above 3 is dropped", 28, 5, 4, 64, 0},
        {"a window of 64 is taken", 28, 5, 0, 64, 64},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t before = wal_peer_get_tid(peer, 5)->tx->win[0];
        std::vector<uint8_t> m = partner(ML_BA_TX_SEND_SETUP, r.len, r.tid);
        put32(m, 8, 7);
        put32(m, 12, r.window);
        put32(m, 16, 1);
        if (r.len > 24)
            m[24] = (uint8_t)r.link;
        partner_send(m);
        EXPECT_EQ(wal_peer_get_tid(peer, 5)->tx->win[0], r.want != 0 ? r.want : before);
    }
}

TEST_F(MlBlockAck, APartnersReceiveSetUpIsCheckedBeforeItReachesThisLinksReorderQueue)
{
    static const char *const kShort = "MLO_BA_LOG num_bytes less then the sizeof ml_ba_rx_setup_ipc_msg + ipc_msg_hdr";
    static const char *const kLink = "MLO_BA_LOG link_idx is greater than the MAX_MLO_LINKS";
    constexpr uint32_t kRt = ML_BA_RX_SETUP_RT, kSt = ML_BA_RX_SETUP;
    struct row {
        const char *name;
        uint32_t type, len, tid, link, window, start;
        bool taken;
        uint32_t win, mode; /* TID 5's queue after a taken body */
        const char *log;    /* the line a dropped body leaves, or none */
        bool trace;         /* a dropped body records an error trace */
    };
    const row rows[] = {
        {"a window above 1024 is taken as 1024", kRt, 24, 5, 0, 5000, 1, true, 1024, 1, nullptr, false},
        {"a short body on the receive-path channel: its line", kRt, 23, 5, 0, 64, 1, false, 0, 0, kShort, false},
        {"a link above 3 on the receive-path channel: its line", kRt, 24, 5, 4, 64, 1, false, 0, 0, kLink, false},
        {"a short body: an error trace", kSt, 23, 5, 0, 64, 1, false, 0, 0, nullptr, true},
        {"a link index above 3: an error trace", kSt, 24, 5, 4, 64, 1, false, 0, 0, nullptr, true},
        {"a TID above 15 is dropped", kSt, 24, 16, 0, 64, 1, false, 0, 0, nullptr, false},
        {"a session end sets mode 0", kSt, 24, 5, 0, 64, 0, true, 64, 0, nullptr, false},
        {"a window of 256 is taken", kSt, 24, 5, 0, 256, 1, true, 256, 1, nullptr, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const wal_ast_reo_win before = wal_ast_reo_window(peer, 5);
        const uint32_t code_before = wal_ba_rx_win_code(qp(peer));
        const uint32_t seq = wlan_log_mem_written();
        const int traces = trace_index();
        std::vector<uint8_t> m = partner(r.type, r.len, r.tid);
        if (r.len >= 20) {
            put32(m, 8, 9);
            put32(m, 12, r.window);
            put32(m, 16, r.start);
        }
        if (r.len > 20)
            m[20] = (uint8_t)r.link;
        partner_send(m);
        const wal_ast_reo_win after = wal_ast_reo_window(peer, 5);
        if (r.taken) {
            EXPECT_EQ(after.ba_win, r.win);
            EXPECT_EQ(after.ba_mode, r.mode);
            /* TID 5's access category (video) holds the window's code. */
            const uint32_t code = r.win <= 64 ? 0u : r.win <= 256 ? 1u : r.win <= 512 ? 2u : 3u;
            EXPECT_EQ((wal_ba_rx_win_code(qp(peer)) >> 4) & 3u, code);
        } else {
            EXPECT_EQ(after.ba_win, before.ba_win);
            EXPECT_EQ(after.ba_mode, before.ba_mode);
            EXPECT_EQ(wal_ba_rx_win_code(qp(peer)), code_before);
        }
        if (r.log != nullptr)
            EXPECT_EQ(logs_since(seq, r.log).size(), 1u);
        EXPECT_EQ(trace_index() != traces, r.trace);
    }
}

TEST_F(MlBlockAck, AnErrorCountOf11TearsTheSessionDownOnThePrimary)
{
    /* On a secondary link the teardown goes to the primary. */
    primary(1);
    on_sched([&] { wal_ml_ba_tx_send_setup_block_ack(peer, 0, 0, 64, 1, 0); });
    (void)far1.take();
    for (int i = 0; i < 10; i++)
        wal_ba_tid_err_count_add(peer, 0);
    on_sched([&] { wal_ba_tid_err_check(peer, 0); });
    EXPECT_TRUE(of_type(far1, ML_BA_TEARDOWN).empty()) << "10 is not yet over the limit";
    wal_ba_tid_err_count_add(peer, 0);
    on_sched([&] { wal_ba_tid_err_check(peer, 0); });
    auto td = of_type(far1, ML_BA_TEARDOWN);
    ASSERT_EQ(td.size(), 1u);
    EXPECT_EQ(td[0][6], 0u);
    EXPECT_EQ(td[0][7], 1u);
    EXPECT_EQ(wal_ba_tid_err_count(peer, 0), 0u) << "the count is cleared";
}

/* The originator on the primary link of a multi-link peer: the TID is
 * blocked through the multi-link pause on every link (never at once), the
 * request goes out once the other links have answered, and the session's
 * set-up goes to both other links; the teardown runs through the pause
 * again and sends the ended set-up. */
TEST_F(MlBlockAck, TheOriginatorOfAMultiLinkPeerRunsThroughTheMultiLinkPause)
{
    (void)far1.take();
    (void)far2.take();
    on_sched([&] { wal_ml_ba_start(peer, 2); });
    EXPECT_EQ(st(2), WAL_BA_TX_PAUSING) << "waits for the other links";
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_REQ), 0u);
    partners_answer();
    EXPECT_NE(pause_reqs, 0u) << "the block went to the other links";
    EXPECT_EQ(st(2), WAL_BA_TX_REQ_QUEUED);
    ASSERT_EQ(count(WAL_BA_ACTION_ADDBA_REQ), 1u);
    EXPECT_TRUE(blocked(2)) << "the block lasts until the session is up";
    req_sent();
    rx(ba_frames::addba_rsp(kApMac, kPeerMac, {next_seq++}, 1, 0, ba_frames::addba_param(2, 32, 1)));
    partners_answer();
    EXPECT_EQ(st(2), WAL_BA_TX_ESTABLISHED);
    EXPECT_FALSE(blocked(2));
    auto to1 = kept_of(kept1, ML_BA_TX_SEND_SETUP);
    auto to2 = kept_of(kept2, ML_BA_TX_SEND_SETUP);
    ASSERT_EQ(to1.size(), 1u);
    ASSERT_EQ(to2.size(), 1u);
    EXPECT_EQ(u32(to1[0], 12), 32u) << "the smaller window";
    EXPECT_EQ(u32(to1[0], 16), 1u) << "established";
    EXPECT_EQ(to1[0][24], 1u);
    EXPECT_EQ(to2[0][24], 2u);

    /* The peer's DELBA: no block-ack check for a multi-link peer, the
     * TID is blocked again and the end goes to the other links. */
    rx(ba_frames::delba(kApMac, kPeerMac, {next_seq++}, 2, 0, 39));
    EXPECT_EQ(st(2), WAL_BA_TX_TEARING_DOWN);
    partners_answer();
    EXPECT_EQ(st(2), WAL_BA_TX_IDLE);
    to1 = kept_of(kept1, ML_BA_TX_SEND_SETUP);
    ASSERT_EQ(to1.size(), 1u);
    EXPECT_EQ(u32(to1[0], 12), 2u);
    EXPECT_EQ(u32(to1[0], 16), 0u) << "ended";
    EXPECT_FALSE(blocked(2));
}

/* A multi-link block completion that reaches the machine's callback off
 * the scheduler thread (here: delivered on "WLAN BE") is relayed to the
 * scheduler thread as message 165, where the request is sent. */
TEST_F(MlBlockAck, ABlockCompletionOffTheSchedulerThreadIsRelayedAsMessage165)
{
    g_ml_pause_msgs = 0;
    on_sched([&] { wal_ml_ba_start(peer, 6); });
    ASSERT_EQ(st(6), WAL_BA_TX_PAUSING);
    partners_answer(false);
    size_t relayed = 0;
    for (msg &m : take(kPauseOwner)) {
        if (m.id == WAL_TX_PAUSE_RSP_MSG_ID) {
            relayed++;
            on_thread(kBe, [&] { run_msg(m); });
        } else {
            sched.run([&] { run_msg(m); });
        }
    }
    ASSERT_EQ(relayed, 1u);
    EXPECT_EQ(st(6), WAL_BA_TX_PAUSING) << "nothing runs on the wrong thread";
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_REQ), 0u);
    drain();
    EXPECT_EQ(g_ml_pause_msgs, 1u);
    EXPECT_EQ(st(6), WAL_BA_TX_REQ_QUEUED);
    EXPECT_EQ(count(WAL_BA_ACTION_ADDBA_REQ), 1u);
    /* A relayed record that is short or of another response changes
     * nothing. */
    const size_t sent = g_sent.size();
    std::vector<uint8_t> r(sizeof(wal_tx_pause_rsp), 0);
    wal_tx_pause_rsp rsp = {};
    rsp.rsp_id = WAL_TX_PAUSE_RSP_PEER_BLOCK + 1;
    rsp.cb_arg = (uint32_t)(uintptr_t)peer;
    rsp.u.peer.sw_peer_id = peer->sw_peer_id;
    rsp.u.peer.tids_on = 1u << 7;
    memcpy(r.data(), &rsp, sizeof(rsp));
    on_sched([&] { wal_ba_ml_pause_msg(nullptr, r.data(), (uint16_t)r.size()); });
    on_sched([&] { wal_ba_ml_pause_msg(nullptr, r.data(), (uint16_t)(r.size() - 1)); });
    EXPECT_EQ(g_sent.size(), sent);
    EXPECT_EQ(st(7), WAL_BA_TX_IDLE);
}

/* The partner's originator messages, in order on one peer whose own link
 * is the primary: start requests (type 4), forwarded events (type 5) and
 * teardowns (type 8), each good one acted on and each bad one dropped
 * with an error trace. */
TEST_F(MlBlockAck, ThePartnersStartEventAndTeardownMessagesReachThePrimarysMachine)
{
    auto evt = [](uint32_t tid, uint32_t id, uint32_t w12, uint32_t b16, uint32_t w20, uint32_t len = 28) {
        std::vector<uint8_t> m = partner(ML_BA_TX_SM_EVENT, len, tid);
        put32(m, 8, id);
        m[12] = (uint8_t)w12, m[13] = (uint8_t)(w12 >> 8);
        m[16] = (uint8_t)b16;
        m[20] = (uint8_t)w20, m[21] = (uint8_t)(w20 >> 8);
        if (len > 24)
            m[24] = 0;
        return m;
    };
    auto short_msg = [](uint32_t type, uint32_t tid, uint32_t idx, uint32_t len = 8) {
        std::vector<uint8_t> m = partner(type, len, tid);
        if (len > 7)
            m[7] = (uint8_t)idx;
        return m;
    };
    struct row {
        const char *name;
        std::function<void()> prep;
        std::vector<uint8_t> body;
        bool dropped; /* an error trace and nothing else */
        std::function<void()> check;
    };
    const row rows[] = {
        {"a start request starts the TID",
         [] {},
         short_msg(ML_BA_TX_START_REQUEST, 2, 0),
         false,
         [&] {
             EXPECT_EQ(st(2), WAL_BA_TX_REQ_QUEUED);
             ASSERT_NE(last(WAL_BA_ACTION_ADDBA_REQ), nullptr);
             EXPECT_EQ((last(WAL_BA_ACTION_ADDBA_REQ)->p[0] >> 2) & 0xFu, 2u);
         }},
        {"a start request shorter than 8 bytes",
         [] {},
         short_msg(ML_BA_TX_START_REQUEST, 3, 0, 7),
         true,
         [&] { EXPECT_EQ(st(3), WAL_BA_TX_IDLE); }},
        {"a start request with a link index above 3",
         [] {},
         short_msg(ML_BA_TX_START_REQUEST, 3, 4),
         true,
         [&] { EXPECT_EQ(st(3), WAL_BA_TX_IDLE); }},
        {"a start request naming a link that is not primary",
         [] {},
         short_msg(ML_BA_TX_START_REQUEST, 3, 1),
         true,
         [&] { EXPECT_EQ(st(3), WAL_BA_TX_IDLE); }},
        {"a SUCCESS sets the session up with the partner's window",
         [] {},
         evt(2, WAL_BA_TX_EV_SUCCESS, 32, 1, 0),
         false,
         [&] {
             EXPECT_EQ(st(2), WAL_BA_TX_ESTABLISHED);
             EXPECT_EQ(wal_peer_get_tid(peer, 2)->tx->win[0], 32u);
         }},
        {"an event shorter than 28 bytes",
         [] {},
         evt(2, WAL_BA_TX_EV_TEARDOWN, 0, 0, 39, 27),
         true,
         [&] { EXPECT_EQ(st(2), WAL_BA_TX_ESTABLISHED); }},
        {"an event naming a link that is not primary",
         [] {},
         [&] {
             std::vector<uint8_t> m = evt(2, WAL_BA_TX_EV_TEARDOWN, 0, 0, 39);
             m[24] = 1;
             return m;
         }(),
         true,
         [&] { EXPECT_EQ(st(2), WAL_BA_TX_ESTABLISHED); }},
        {"a TEARDOWN ends the session without a DELBA",
         [] {},
         evt(2, WAL_BA_TX_EV_TEARDOWN, 0, 0, 39),
         false,
         [&] {
             EXPECT_EQ(st(2), WAL_BA_TX_IDLE);
             EXPECT_EQ(count(WAL_BA_ACTION_DELBA), 0u);
         }},
        {"a FAILURE with status 0 counts an attempt",
         [&] {
             start(5);
             partners_answer();
             ASSERT_EQ(st(5), WAL_BA_TX_REQ_QUEUED);
         },
         evt(5, WAL_BA_TX_EV_FAILURE, 0, 0, 0),
         false,
         [&] {
             EXPECT_EQ(st(5), WAL_BA_TX_IDLE);
             EXPECT_EQ(wal_ba_retry_count(peer, 5), 1u);
         }},
        {"a teardown with a link index above 3",
         [&] {
             start(6);
             partners_answer();
             req_sent();
             rx(ba_frames::addba_rsp(kApMac, kPeerMac, {next_seq++}, 1, 0, ba_frames::addba_param(6, 64)));
             partners_answer();
             ASSERT_EQ(st(6), WAL_BA_TX_ESTABLISHED);
         },
         short_msg(ML_BA_TEARDOWN, 6, 4),
         true,
         [&] { EXPECT_EQ(st(6), WAL_BA_TX_ESTABLISHED); }},
        {"a teardown sends DELBA reason 37",
         [] {},
         short_msg(ML_BA_TEARDOWN, 6, 0),
         false,
         [&] {
             const sent_frame *d = last(WAL_BA_ACTION_DELBA);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->p[0], 1u << 11 | 6u << 12);
             EXPECT_EQ(d->p[1], 37u);
             EXPECT_EQ(st(6), WAL_BA_TX_ESTABLISHED) << "until the DELBA is transmitted";
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        r.prep();
        const size_t sent = g_sent.size();
        const int traces = trace_index();
        partner_send(r.body);
        partners_answer();
        if (r.dropped) {
            EXPECT_NE(trace_index(), traces);
            EXPECT_EQ(g_sent.size(), sent);
        }
        r.check();
    }
}

/* On a peer that is not multi-link (the primary's own case) the session
 * ends here with DELBA reason 37. */
TEST_F(BlockAck, AnErrorCountOf11TearsTheSessionDownWithReason37)
{
    establish(3);
    for (int i = 0; i < 11; i++)
        wal_ba_tid_err_count_add(peer, 3);
    on_sched([&] { wal_ba_tid_err_check(peer, 3); });
    const sent_frame *d = last(WAL_BA_ACTION_DELBA);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->p[0], 1u << 11 | 3u << 12);
    EXPECT_EQ(d->p[1], 37u);
    complete(WAL_BA_ACTION_DELBA, d->p[0], 0);
    EXPECT_EQ(st(3), WAL_BA_TX_IDLE);
}

}  // namespace
