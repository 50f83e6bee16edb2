/*
 * MPDU reconstruction: the peer being deleted that is left alone, the TIDs
 * that are not blocked (software-queued, already reconstructing, freed),
 * the one block request for pause module 68 and its completion, which
 * stores the block time and flushes with reasons 16 and 1024, a second
 * request that blocks nothing again, the reason counters and the trace
 * records 14 and 15.
 *
 * The soc and peer are the connection pause's; reconstruction runs on a
 * task playing "WLAN RT0", the pause's owner answers when the test pumps
 * it, and the flushes the completion posts are read off the scheduler
 * thread's stand-in FIFO.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/debug/wlan_dbg_trace.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/flush_requests.h"
#include "wal/wal_mpdu_reconstruct.h"
#include "wal/wal_tx_flush.h"

namespace {

using namespace conn_pause_test;

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

struct flush_req {
    uint32_t reason, mode, mask;
};

class MpduRecon : public ConnPause {
protected:
    wal_tid *t5 = nullptr, *t6 = nullptr, *t7 = nullptr;
    std::vector<wal_tx_pause_req> reqs;
    std::vector<flush_req> flushes;
    uint32_t flush_from = 0; /* the log's mark at the set-up */

    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        wlan_dbg_trace_init();
        t5 = tid(peer, 5);
        t6 = tid(peer, 6);
        t7 = tid(peer, 7);
        ASSERT_TRUE(t5 && t6 && t7);
        /* 5 and 6 are queued in the TQM, 7 by the firmware itself. */
        t5->flag_byte6 |= 1;
        t6->flag_byte6 |= 1;
        for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
            if (t != t5 && t != t6)
                t->flag_byte6 &= (uint8_t)~1u;
        flush_from = flush_requests::mark();
        drain();
    }
    void drain()
    {
        for (uint32_t t : {0u, kRt0, kBe, kTxDe, 6u, 7u, kPauseOwner})
            (void)take(t);
    }
    void recon(uint32_t reason = 0)
    {
        on_thread(kRt0, [&] { mpdu_reconstruct(peer, reason); });
    }
    /* Runs the owner's requests, the responses to "WLAN RT0" and collects
     * the flush requests (message 53) posted to the owner. */
    void run()
    {
        for (uint32_t pass = 0; pass < 8; pass++) {
            uint32_t n = 0;
            for (msg &m : take(kPauseOwner)) {
                if (m.id == WAL_TX_PAUSE_REQ_MSG_ID) {
                    wal_tx_pause_req r{};
                    memcpy(&r, m.payload.data(), m.payload.size() < sizeof(r) ? m.payload.size() : sizeof(r));
                    reqs.push_back(r);
                    on_thread(kPauseOwner, [&] {
                        wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size());
                    });
                    n++;
                } else if (m.id == WAL_TID_FLUSH_MSG_ID && m.payload.size() >= 24) {
                    flushes.push_back({rd32(&m.payload[8]), rd32(&m.payload[16]), rd32(&m.payload[20])});
                }
            }
            for (msg &m : take(kRt0)) {
                if (m.id != WAL_TX_PAUSE_RSP_MSG_ID)
                    continue;
                on_thread(kRt0,
                          [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
                n++;
            }
            if (n == 0)
                break;
        }
    }
    /* The data words of the trace records of kind since before. */
    std::vector<std::vector<uint32_t>> traces(uint32_t before, uint32_t kind)
    {
        std::vector<std::vector<uint32_t>> out;
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        const uint32_t code = 0x3000Au + (kRt0 << 8) + ((pdev->mac_id & 3u) << 28);
        for (uint32_t n = before; n < c->wr_cnt; n++) {
            const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
            if (rd32(r + 4) != code || rd32(r + 8) != kind)
                continue;
            std::vector<uint32_t> w;
            for (uint32_t i = 0; i < 5; i++)
                w.push_back(rd32(r + 8 + 4 * i));
            out.push_back(w);
        }
        return out;
    }
};

wal_tid_recon *R(const wal_tid *t)
{
    static wal_tid_recon none;
    wal_tid_recon *r = wal_tid_recon_get(t);
    EXPECT_NE(r, nullptr);
    return r != nullptr ? r : &none;
}

constexpr uint32_t kMask56 = (1u << 5) | (1u << 6);
const char kNoTids[] = "reconstruct_tqm_mpdus: no TIDs to block";

TEST_F(MpduRecon, BlocksTheTqmQueuedTidsAndFlushesOnceBlocked)
{
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    R(t5)->words[1] = 0x55;
    R(t5)->flags = 0x3;
    recon(2);
    EXPECT_EQ(wal_peer_recon_mask(peer), kMask56);
    EXPECT_EQ(R(t5)->words[1], 0u);
    EXPECT_EQ(R(t5)->flags, 0x2u) << "bit 0 cleared";
    EXPECT_EQ(R(t5)->cnt[2], 1u);
    EXPECT_EQ(R(t7)->cnt[2], 0u);
    EXPECT_NE(t5->flags & WAL_TID_F_REPORT_QEMPTY, 0u) << "reports its empty queue";
    EXPECT_EQ(t7->flags & WAL_TID_F_REPORT_QEMPTY, 0u);
    EXPECT_TRUE(flushes.empty());

    run();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].u.peer.module_id, WAL_RECON_PAUSE_MODULE);
    EXPECT_EQ(reqs[0].u.peer.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(reqs[0].cb_arg, peer->sw_peer_id);
    ASSERT_EQ(flushes.size(), 2u) << "flushed once the block is in place";
    EXPECT_EQ(flushes[0].reason, 16u);
    EXPECT_EQ(flushes[1].reason, 1024u);
    for (const flush_req &f : flushes) {
        EXPECT_EQ(f.mode, 3u);
        EXPECT_EQ(f.mask, kMask56);
    }
    EXPECT_NE(R(t5)->block_us, 0u);
    EXPECT_GE(R(t5)->block_us, R(t5)->req_us);
    EXPECT_EQ(R(t7)->block_us, 0u);

    const auto req = traces(before, WAL_RECON_TRACE_REQ);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0][2], qp(peer)->qpeer_flags);
    EXPECT_EQ(req[0][3], peer->sw_peer_id);
    EXPECT_EQ(req[0][4], kMask56) << "the block mask, deleted bit clear";
    const auto blk = traces(before, WAL_RECON_TRACE_BLOCKED);
    ASSERT_EQ(blk.size(), 1u);
    EXPECT_EQ(blk[0][4], kMask56);
}

TEST_F(MpduRecon, TwoRequestsInARowBlockOnce)
{
    recon();
    const uint32_t seq = wlan_log_mem_written();
    recon(1);
    EXPECT_EQ(logs_since(seq, kNoTids).size(), 1u) << "everything is already reconstructing";
    run();
    EXPECT_EQ(reqs.size(), 1u);
    EXPECT_EQ(flushes.size(), 2u);
    EXPECT_EQ(R(t5)->cnt[0], 1u);
    EXPECT_EQ(R(t5)->cnt[1], 0u);
}

TEST_F(MpduRecon, NothingToBlock)
{
    const struct {
        const char *name;
        std::function<void()> setup;
    } cases[] = {
        {"all software-queued", [this] { t5->flag_byte6 &= (uint8_t)~1u, t6->flag_byte6 &= (uint8_t)~1u; }},
        {"freed", [this] { peer->deleted_tidmask |= kMask56; }},
        {"deletion requested", [this] { qp(peer)->delete_requested_tidmask |= kMask56; }},
        {"mixed", [this] { peer->deleted_tidmask |= 1u << 5, t6->flag_byte6 &= (uint8_t)~1u; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t saved_del = peer->deleted_tidmask, saved_req = qp(peer)->delete_requested_tidmask;
        c.setup();
        const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
        const uint32_t seq = wlan_log_mem_written();
        recon();
        EXPECT_EQ(logs_since(seq, kNoTids).size(), 1u);
        run();
        EXPECT_TRUE(reqs.empty());
        EXPECT_EQ(wal_peer_recon_mask(peer), 0u);
        const auto req = traces(before, WAL_RECON_TRACE_REQ);
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0][4], 0u);
        peer->deleted_tidmask = saved_del;
        qp(peer)->delete_requested_tidmask = saved_req;
        t5->flag_byte6 |= 1;
        t6->flag_byte6 |= 1;
    }
}

TEST_F(MpduRecon, PeerBeingDeleted)
{
    qcache_peer *q = qp(peer);
    const uint32_t saved = q->qpeer_flags;
    q->qpeer_flags = (saved | QPEER_F_DELETE_IN_PROGRESS) & ~(1u << 3);
    const uint32_t seq = wlan_log_mem_written();
    recon();
    run();
    EXPECT_EQ(wlan_log_mem_written(), seq) << "left alone: not even logged";
    EXPECT_EQ(wal_peer_recon_mask(peer), 0u);
    EXPECT_TRUE(reqs.empty());
    /* With bit 3 it is reconstructed. */
    q->qpeer_flags = saved | QPEER_F_DELETE_CONFIRMED | (1u << 3);
    recon();
    EXPECT_EQ(wal_peer_recon_mask(peer), kMask56);
    /* ... and the completion stops at a peer being deleted: no flush. */
    run();
    EXPECT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(flushes.empty());
    q->qpeer_flags = saved;
}

TEST_F(MpduRecon, CompletionForAnUnknownPeerFlushesNothing)
{
    wal_tx_pause_rsp rsp{};
    rsp.cb_arg = 0xFFFF;
    rsp.u.peer.tids_on = kMask56;
    mpdu_reconstruct_block_cb(&rsp);
    rsp.cb_arg = 0x12345;
    mpdu_reconstruct_block_cb(&rsp);
    mpdu_reconstruct_block_cb(nullptr);
    EXPECT_TRUE(flush_requests::since(flush_from).empty());
    /* An id in range whose peer is gone: trace 15 names it with the
     * 0xDEAD0000 flags word and nothing is flushed. */
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    const uint32_t gone = peer->sw_peer_id + 40u;
    ASSERT_EQ(_wal_get_qcache_peer((sw_peer_id_t)gone), nullptr);
    rsp.cb_arg = gone;
    on_thread(kRt0, [&] { mpdu_reconstruct_block_cb(&rsp); });
    const auto blk = traces(before, WAL_RECON_TRACE_BLOCKED);
    ASSERT_EQ(blk.size(), 1u);
    EXPECT_EQ(blk[0], (std::vector<uint32_t>{WAL_RECON_TRACE_BLOCKED, 0u, 0xDEAD0000u, gone, kMask56}));
    EXPECT_TRUE(flush_requests::since(flush_from).empty());
    recon(0xFFFFFFFFu);
    EXPECT_EQ(wal_peer_recon_mask(peer), kMask56) << "a reason past the counters is counted nowhere";
    for (uint32_t r = 0; r < WAL_RECON_REASONS; r++)
        EXPECT_EQ(R(t5)->cnt[r], 0u);
}

}  // namespace
