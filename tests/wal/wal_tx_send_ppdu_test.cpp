// The PPDU post of a sequence command: the users of a data command become
// a PPDU descriptor that the hardware scheduler model takes from the
// queue's command ring; the descriptor type follows the command and its
// users, the ring's room is checked, the MPDU fill writes one entry per
// frame, records are reused, and the contention window of queue type 1
// follows its load on the register log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_model.h"
#include "hw/hw_tqm_msduq.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_compl.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/tx_post_rig.h"
#include "tests/support/tx_seq_cmd.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_xmit_desc.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace sched_trigger_test;

constexpr uint32_t kPos = 1; /* BE */

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

class TxPostTest : public TxSchedTest {
protected:
    tx_send_ctx *tx = nullptr;
    wal_txq *q = nullptr;
    wal_tid *tid = nullptr;
    sched_user_rec users[8] = {};
    sched_cmd cmd{};
    uint8_t *frame = nullptr;

    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        tx_post_rig::start();
        tx = tx_send_ctx_get(pdev);
        ASSERT_NE(tx, nullptr);
        q = &tx->hwqs[tx->hwq.hwq[kPos]];
        tid = tid_of(peer, 0);
        /* An Ethernet frame to the station in DMA memory, as a host buffer. */
        frame = static_cast<uint8_t *>(cmnos_allocram(1, 64, 64));
        ASSERT_NE(frame, nullptr);
        const uint8_t eth[14] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31, 0x08, 0x06};
        memset(frame, 0x5A, 60);
        memcpy(frame, eth, sizeof(eth));
        fr_prm fr = host_frame(peer, 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
        ASSERT_EQ(enque(peer, tid, fr), 0u);
        tx_post_rig::users_of(users, 8, tid, peer);
        cmd = make_cmd(0, 1);
    }
    void TearDown() override
    {
        hw_hwsch::uninstall();
        TxSchedTest::TearDown();
    }
    /* A sequence built for cmd and queued (its own post answered 8),
     * with n more tx_ppdu records. */
    seq_ctrl *queued_seq(uint32_t n)
    {
        g_tx_seq_post_ops.post_ppdu = [](wal_pdev *, seq_ctrl *, void *, wal_txq *, uint32_t) { return 8u; };
        tx_send_seq_construct_sequence(pdev, q, &cmd);
        g_tx_seq_post_ops.post_ppdu = tx_send_post_ppdu;
        seq_ctrl *seq = q->seq_head;
        if (seq != nullptr)
            tx_send_alloc_ppdus(seq, tx_seq_pdev_get(tx), n, nullptr, 0, 0);
        return seq;
    }
    void enque_frame()
    {
        fr_prm fr = host_frame(peer, 0, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
        ASSERT_EQ(enque(peer, tid, fr), 0u);
    }
    sched_cmd make_cmd(uint32_t type, uint32_t nusers) { return tx_seq_test::make_cmd(users, type, nusers, kPos); }

public:
    uint8_t *frame_buf() { return frame; }
    wal_pdev *pdev_of() { return pdev; }
    wal_tid *tid_of0() { return tid; }
    void construct() { tx_send_seq_construct_sequence(pdev, q, &cmd); }
};

TEST_F(TxPostTest, AQueuedFrameIsPostedAsAnUnbrokenTypeOneChainWithOneMpdu)
{
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u) << tx_send_post_stats_get()->drops << " " << tx_send_post_stats_get()->no_room;
    EXPECT_EQ(cmds[0].ring, q->hwq_num);
    EXPECT_EQ(cmds[0].desc.st, hw_ppdu_desc::status::ok);
    EXPECT_EQ(cmds[0].desc.type, 1u);
    /* The user's record counts the one MPDU in byte 10, and the model put
     * it on the air as a QoS Data frame from the DS. */
    const uint64_t area = cmds[0].words[6] | (uint64_t)(cmds[0].words[7] & 0xFFu) << 32;
    const uint8_t *rec = hw_model::region_mem(area + hw_ppdu_desc::records_off(1), 44);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec[10], 1u);
    EXPECT_EQ(hw_hwsch::air_refused(), 0u);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].bytes[0], 0x88u);
    EXPECT_EQ(air[0].bytes[1] & 0x03u, 0x02u);
    EXPECT_EQ(air[0].rate_500k, 12u);
    EXPECT_EQ(air[0].sched_id, q->last_schedule_id);
    /* The frame left the TID's queue with the PPDU. */
    EXPECT_EQ(tid->frq.num_mpdus, 0);
}

// The frame's command from its post to the scheduler: the model completes
// it and leaves its status; the transmit interrupt matches the CMD_STATUS
// to the sequence and its PPDU and hands the PPDU-done to "WLAN TAC0",
// whose completion DSR reaps it as the sequence's last status: the 64-byte
// completion record of the schedule command goes into a 176-byte kind-1
// entry of the scheduler completion ring, "WLAN_SCHED0" signal 3 is
// raised, and the sequence goes back to its pool.
TEST_F(TxPostTest, TheReapedCommandsRecordReachesTheSchedulerCompletionRingAndSignalThree)
{
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    ASSERT_EQ(hw_hwsch::taken().size(), 1u);
    seq_ctrl *s = q->seq_head;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->state.seq_cmds_posted, 1u);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    ring_if *ring = c->sched_compl_ring;
    while (ring_if_get_next(ring) != nullptr)
        ring_if_advance(ring, 1, 0);
    std::thread isr([this] {
        /* The first run registers the interrupt's thread, the second
         * reads the status. */
        (void)isr_hdlr(pdev);
        (void)isr_hdlr(pdev);
    });
    isr.join();
    EXPECT_EQ(s->state.seq_cmds_reaped_isr, 1u) << "the status is matched to the sequence";
    /* The user's element and the schedule-status element, whose TLVs
     * were read, reach "WLAN TAC0". */
    std::vector<const isr_status *> elems;
    for (uint32_t i = 0; i < ring_if_get_commit_idx(c->isr_ring); i++)
        elems.push_back(static_cast<const isr_status *>(ring_if_entry_addr(c->isr_ring, i)));
    ASSERT_EQ(elems.size(), 2u);
    EXPECT_EQ(elems[0]->type, TX_ISR_USER_DONE);
    EXPECT_EQ(elems[1]->type, TX_ISR_PPDU_DONE);
    EXPECT_EQ(elems[1]->seq_ctrl, s);
    EXPECT_EQ(elems[1]->flags & TX_ISR_EF_NO_TLVS, 0u);
    cmnos_thread_blk *sched = cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0);
    ASSERT_NE(sched, nullptr);
    (void)kora_signal64_clear(sched->sig, 1ull << SCHED_SIG_COMPL);
    (void)tx_send_completion_dsr_hdlr(pdev);
    EXPECT_NE(kora_signal64_get(sched->sig) & 1ull << SCHED_SIG_COMPL, 0u);
    std::vector<sched_compl_cmd_rec> recs;
    while (const void *e = ring_if_get_next(ring)) {
        sched_compl_cmd_rec r;
        memcpy(&r, e, sizeof(r));
        if (r.kind == SCHED_COMPL_KIND_CMD)
            recs.push_back(r);
        ring_if_advance(ring, 1, 0);
    }
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].cmd, &cmd);
    EXPECT_EQ(recs[0].txq_id, (uint8_t)q->txqid);
    EXPECT_EQ(recs[0].rec.sched_id, cmd.sched_id);
    EXPECT_EQ(recs[0].rec.flags & TX_SEQ_COMPL_F_NEVER_REPOSTED, TX_SEQ_COMPL_F_NEVER_REPOSTED);
    EXPECT_EQ(recs[0].rec.mode_class, 3u);
    EXPECT_NE(recs[0].rec.status_word, 0xFFFFFFFFu) << "the status that ended the sequence";
    EXPECT_EQ(q->seq_head, nullptr);
    EXPECT_EQ(q->pool_used, 0u);
}

TEST_F(TxPostTest, TheModelSendsTheUsersRateSeries)
{
    /* HE MCS 7, two streams, 3.2 us GI at 20 MHz: the rate series the post
     * wrote is what the model puts the MPDU on the air with. */
    const uint16_t rix = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 1, 7), 0);
    ASSERT_LT(rix, RATE_TABLE_SIZE);
    users[0].rix[0] = rix;
    users[0].rc_flags[0] = WAL_RATE_GI_3_2 << WAL_RC_FLAG_GI_SHIFT | 0x3u;
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u) << tx_send_post_stats_get()->drops;
    EXPECT_EQ(air[0].phy.preamble, WAL_RATE_PREAMBLE_HE);
    EXPECT_EQ(air[0].phy.mcs, 7u);
    EXPECT_EQ(air[0].phy.nss, 2u);
    EXPECT_EQ(air[0].phy.bw, 0u);
    EXPECT_EQ(air[0].phy.gi, WAL_RATE_GI_3_2);
    EXPECT_FALSE(air[0].phy.ampdu);
    EXPECT_EQ(air[0].rate_500k, 0u);
}

TEST_F(TxPostTest, TheMpdusOfAnAggregatingUserGoAsOneAmpdu)
{
    enque_frame();
    __atomic_fetch_or(&tid->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    ASSERT_NE(tid->tx, nullptr);
    tid->tx->win[0] = 8;
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 2u) << tx_send_post_stats_get()->drops;
    EXPECT_TRUE(air[0].phy.ampdu);
    EXPECT_FALSE(air[0].phy.ampdu_last);
    EXPECT_TRUE(air[1].phy.ampdu);
    EXPECT_TRUE(air[1].phy.ampdu_last);
    EXPECT_EQ(air[0].sched_id, air[1].sched_id);
    EXPECT_EQ(air[1].rate_500k, 12u);
}

/* A TID above 16 on the first PPDU of a type-0 sequence has the post's
 * latency logged; a data TID has not. */
TEST_F(TxPostTest, ThePostsLatencyIsLoggedForTidsAboveSixteen)
{
    const char *fmt = "POST_PPDU_TO_HW: latency=%d fc=0x%0x pdev=%u, ppdu_id=0x%x";
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    const uint32_t f = TX_POST_F_LAST | TX_POST_F_CLOSE;
    const uint16_t info = tid->tid_info;
    tid->tid_info = (uint16_t)((info & ~(0x1Fu << 5)) | 18u << 5);
    uint32_t seq0 = wlan_log_mem_written();
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, f, 0), TX_POST_OK);
    tid->tid_info = info;
    const auto logs = wal_test::logs_since(seq0, fmt);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[1], 0x0288u); /* QoS Data from the DS */
    EXPECT_EQ(logs[0].args[2], pdev->mac_id);
    /* A data TID's post is not measured. */
    enque_frame();
    seq->state.iteration = 0;
    seq0 = wlan_log_mem_written();
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, f, 0), TX_POST_OK);
    EXPECT_TRUE(wal_test::logs_since(seq0, fmt).empty());
}

/* The walk of the frame queue: a frame of 4096 bytes or more ends the
 * user's MPDUs when the TID has the large-MPDU marker and the user its
 * option; a firmware frame opens a PPDU and goes alone. */
TEST_F(TxPostTest, ALargeMpduIsItsUsersLastAndAFirmwareFrameGoesAlone)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    __atomic_fetch_or(&tid->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
    ASSERT_NE(tid->tx, nullptr);
    tid->tx->win[0] = 8;
    seq->uinfo[0].options |= TX_USER_OPT_AGGR;
    seq->uinfo[0].win_credit = 8;
    seq->uinfo[0].rc_subfrm_max = 8;
    /* One post, its record back on the free list: the MPDUs it took. */
    auto post = [&]() -> uint32_t {
        const uint32_t before = (uint32_t)tid->frq.num_mpdus;
        if (whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0) != TX_POST_OK)
            return 0;
        tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
        tx_ppdu *p = seq->ppdu_head;
        seq->ppdu_head = nullptr;
        seq->ppdu_tail_link = &seq->ppdu_head;
        tx_send_release_tx_ppdu(seq, p);
        return before - (uint32_t)tid->frq.num_mpdus;
    };
    ASSERT_EQ(post(), 1u); /* the fixture's frame */
    struct row {
        const char *what;
        bool option;
        uint16_t len[2];
        bool local[2];
        uint32_t want;
    };
    const row rows[] = {
        {"5000 then 1500 bytes", true, {5000, 1500}, {false, false}, 1},
        {"4095 then 1500 bytes", true, {4095, 1500}, {false, false}, 2},
        {"5000 then 1500 bytes, the user without the option", false, {5000, 1500}, {false, false}, 2},
        {"a firmware frame first", false, {60, 60}, {true, false}, 1},
        {"a firmware frame behind another", false, {60, 60}, {false, true}, 1},
    };
    tid->flags2 |= TX_TID_F2_LARGE_MPDU;
    for (const row &r : rows) {
        enque_frame();
        enque_frame();
        ASSERT_EQ(tid->frq.num_mpdus, 2);
        wal_tid_frame *f = tid->frq.head;
        for (uint32_t i = 0; i < 2; i++, f = f->next) {
            f->bytes = r.len[i];
            if (r.local[i])
                f->desc[0] |= WAL_MSDU_F_LOCAL;
        }
        if (r.option)
            seq->uinfo[0].options |= TX_USER_OPT_LARGE_MPDU;
        else
            seq->uinfo[0].options &= ~TX_USER_OPT_LARGE_MPDU;
        EXPECT_EQ(post(), r.want) << r.what;
        while (tid->frq.num_mpdus > 0)
            ASSERT_NE(post(), 0u) << r.what;
    }
    tid->flags2 &= ~TX_TID_F2_LARGE_MPDU;
}

/* A user whose TID the queue manager holds: the descriptor carries the
 * user's TQM command and the queue manager's MPDU-scheduler image with
 * the user's count and the TID's MPDU queue, and the last user slot
 * closes the wait TLV. */
TEST_F(TxPostTest, AQueueManagerUserGetsItsTqmCommandMpduSchedulerImageAndTheWaitTlv)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    const int16_t queued = tid->frq.num_mpdus;
    tid->frq.num_mpdus = 0;
    __atomic_fetch_or(&tid->flags, TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
    seq->uinfo[0].options |= TX_USER_OPT_AGGR;
    seq->uinfo[0].win_credit = 20;
    seq->uinfo[0].rc_subfrm_max = 12;
    /* The host's frames for the TID wait on its MSDU queue in the MAC. */
    hw_tqm_msduq::reset();
    const uint32_t msduq = hw_tqm_msduq::queue_number(tid->owner->sw_peer_id, WAL_TID_NO(tid));
    std::vector<uint8_t> eth(60, 0x33);
    for (uint32_t i = 0; i < 30; i++)
        ASSERT_TRUE(
            hw_tqm_msduq::enqueue(0x1000u * (i + 1), 60, tid->owner->sw_peer_id << 2, 0, WAL_TID_NO(tid), eth.data()));
    ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    /* The MAC took the user's count of them for the PPDU. */
    EXPECT_EQ(hw_tqm_msduq::depth(msduq), 30u - 12u);
    hw_tqm_msduq::reset();
    tid->frq.num_mpdus = queued;
    __atomic_fetch_and(&tid->flags, ~TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].desc.type, 5u);
    EXPECT_EQ(cmds[0].desc.st, hw_ppdu_desc::status::ok);
    const uint64_t mpduq = wal_tqm_tid_mpduq_desc_pa(tid);
    ASSERT_NE(mpduq, 0u);
    std::vector<const hw_ppdu_desc::tlv *> sched, wait, tqm;
    for (const hw_ppdu_desc::tlv &t : cmds[0].desc.tlvs) {
        if (t.tag == 0x093)
            sched.push_back(&t);
        if (t.tag == 141)
            wait.push_back(&t);
        if (t.tag == 0x091)
            tqm.push_back(&t);
    }
    /* The TQM command names the TID's MPDU queue, and the MSDU queue of
     * the peer's TID (type 0) its MPDUs are made of: bit 8 of word 5 and
     * the queue's number in bits 9-28. */
    ASSERT_FALSE(tqm.empty());
    ASSERT_GE(tqm[0]->payload.size(), 28u);
    EXPECT_EQ(rd32(tqm[0]->payload.data() + 8), (uint32_t)mpduq);
    const uint32_t w5 = rd32(tqm[0]->payload.data() + 20);
    EXPECT_EQ(w5 & 0x100u, 0x100u);
    EXPECT_EQ((w5 >> 9) & 0xFFFFFu, hw_tqm_msduq::queue_number(tid->owner->sw_peer_id, WAL_TID_NO(tid)));
    ASSERT_EQ(sched.size(), 2u); /* parts 0 and 2 */
    for (const hw_ppdu_desc::tlv *t : sched) {
        ASSERT_GE(t->payload.size(), 48u);
        EXPECT_EQ(rd32(t->payload.data() + 8), 12u | 12u << 16);
        EXPECT_EQ(rd32(t->payload.data() + 12), (uint32_t)mpduq);
    }
    EXPECT_EQ(rd32(sched[1]->payload.data() + 44) >> 17, 12u);
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_EQ(wait[0]->len, 8u);
    EXPECT_EQ(rd32(wait[0]->payload.data()) & 0x3FFFu, 80u);
    EXPECT_EQ(wait[0]->link, (q->last_schedule_id >> 21) & 7u);
}

TEST_F(TxPostTest, AProtectedUserOfAFixedRateCommandGoesAtRateCodeOne)
{
    cmd.flags1 |= 1u << 18;
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    seq->uinfo[0].options |= 1u << 3;
    ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].rate_500k, 48u); /* OFDM 24 Mbit/s */
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    const uint64_t area = cmds[0].words[6] | (uint64_t)(cmds[0].words[7] & 0xFFu) << 32;
    const uint8_t *rec = hw_model::region_mem(area + hw_ppdu_desc::records_off(1), 44);
    ASSERT_NE(rec, nullptr);
    EXPECT_NE(rd32(rec + 12) & (1u << 26), 0u);
    EXPECT_NE(rd32(rec + 16) & (1u << 21), 0u);
}

// ---- the descriptor type -----------------------------------------------------------------------

TEST(TxPostDescType, OneTableOfCommandsAndUsers)
{
    struct row {
        const char *what;
        uint32_t cmd_word, users, tid_flags, seq_type, flags2, post_flags, want, list;
    };
    const row rows[] = {
        {"user round robin", 0x63, 3, 0, 0, 0, TX_POST_F_RR, 9, 0},
        {"user round robin, flag word 2 bit 9", 0x63, 3, 0, 0, 1u << 9, TX_POST_F_RR, 2, 0},
        {"two users with command bit 7", 0xA4, 2, 0, 0, 0, 0, 24, 1},
        {"two users without it", 0x24, 2, 0, 0, 0, 0, 21, 1},
        {"three users with it", 0xA4, 3, 0, 0, 0, 0, 25, 1},
        {"five users", 0xA4, 5, 0, 0, 0, 0, 22, 1},
        {"five users without bit 7", 0x24, 5, 0, 0, 0, 0, 22, 1},
        {"0xA3 with one user", 0xA3, 1, 0, 0, 0, 0, 23, 0},
        {"0xE3 with one user", 0xE3, 1, 0, 0, 0, 0, 23, 0},
        {"a firmware-queue TID", 0x63, 1, 0, 0, 0, 0, 1, 0},
        {"single user, flag word 2 bit 9", 0x63, 1, 0, 0, 1u << 9, 0, 2, 0},
        {"a queue-manager TID", 0x63, 1, TX_TID_F_TQM_QUEUE, 0, 0, 0, 5, 0},
        {"a queue-manager TID of sequence type 16", 0x63, 1, TX_TID_F_TQM_QUEUE, 16, 0, 0, 7, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t list = 7;
        EXPECT_EQ(tx_send_desc_type(r.cmd_word, r.users, r.tid_flags, r.seq_type, 0, r.flags2, r.post_flags, 0, &list),
                  r.want);
        EXPECT_EQ(list, r.list);
    }
}

/* The fixture's TID made ready for its TQM MSDU queue: its frame queue
 * emptied and its peer authorised; the queue binding the test makes and
 * everything here are undone at the end of the scope, also when a check
 * stops the test early, for the fixture's other tests. */
struct tqm_bound_tid {
    wal_tid *tid;
    qcache_peer *e;
    int16_t queued;
    uint16_t pending;
    uint32_t hw;
    bool had_msduq;
    uint32_t msduq;

    explicit tqm_bound_tid(wal_tid *t)
        : tid(t), e(t->owner), queued(t->frq.num_mpdus), pending(t->num_mpdus_pending), hw(t->hw_count),
          had_msduq(t->tx->msduq[0] != nullptr),
          msduq(t->owner != nullptr ? hw_tqm_msduq::queue_number(t->owner->sw_peer_id, WAL_TID_NO(t)) : 0)
    {
        tid->frq.num_mpdus = 0;
        if (e != nullptr)
            __atomic_fetch_or(&e->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    }
    ~tqm_bound_tid()
    {
        hw_tqm_msduq::reset();
        if (!had_msduq && tid->tx->msduq[0] != nullptr) {
            const uint32_t hwq = tid->tx->msduq_hwq[0];
            wal_peer_sw_msduq_release(tid->tx->msduq[0]);
            wal_tqm_free_msduq_info(hwq - 1u);
        }
        tid->sched_flags &= (uint8_t)~WAL_TID_SF_TQM_MSDUQ;
        tid->msduq_bmap &= ~1u;
        tid->num_mpdus_pending = pending;
        tid->hw_count = hw;
        tid->frq.num_mpdus = queued;
        if (e != nullptr)
            __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    }
    tqm_bound_tid(const tqm_bound_tid &) = delete;
    tqm_bound_tid &operator=(const tqm_bound_tid &) = delete;
};

/* A user of a TID bound to its hardware queue carries what the firmware
 * knows the queue holds, within its limit, numbered on from the TID's
 * sequence base: told of 5 of the MAC's 30, the user takes 5 from the
 * TID's sequence base (which moves past them, the 5 pending on the TID),
 * and the MAC takes those 5; with nothing left to tell of, the next post
 * gives the user nothing. */
TEST_F(TxPostTest, AUserOfABoundTidTakesWhatItsQueueHoldsNumberedFromTheTidsSequenceBase)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    tqm_bound_tid bound(tid);
    qcache_peer *e = bound.e;
    ASSERT_NE(e, nullptr);
    const uint16_t pending = bound.pending;
    const uint32_t msduq = bound.msduq;
    ASSERT_EQ(wal_tqm_msduq_bind(msduq, 5), WAL_TQM_BIND_BOUND);
    seq->uinfo[0].options |= TX_USER_OPT_AGGR;
    seq->uinfo[0].win_credit = 64;
    seq->uinfo[0].rc_subfrm_max = 64;
    hw_tqm_msduq::reset();
    std::vector<uint8_t> eth(60, 0x33);
    for (uint32_t i = 0; i < 30; i++)
        ASSERT_TRUE(hw_tqm_msduq::enqueue(0x1000u * (i + 1), 60, e->sw_peer_id << 2, 0, WAL_TID_NO(tid), eth.data()));
    tid->seq_base = 4093;
    ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    EXPECT_EQ(seq->uinfo[0].ssn, 4093u);
    EXPECT_EQ(seq->uinfo[0].subfrms_max, 5u);
    EXPECT_EQ(tid->seq_base, (4093u + 5u) & 0xFFFu);
    EXPECT_EQ(tid->num_mpdus_pending, pending + 5u);
    EXPECT_EQ(hw_tqm_msduq::depth(msduq), 30u - 5u) << "the MAC took the user's 5";
    EXPECT_EQ(hw_tqm_msduq::get_counters().taken, 5u);
    EXPECT_EQ(wal_tqm_msduq_reserve(tid, 0, 64, nullptr), 0u) << "the firmware knows of no more";
}

/* A PPDU of two users whose second finds its TID's queue empty is not
 * posted: the first user's reservation goes back (its MSDUs, their
 * numbers, its TID's pending MPDUs and hardware count), so that the next
 * post sends them. */
TEST_F(TxPostTest, APpduDroppedForAnEmptyUserGivesBackWhatItsFirstUserReserved)
{
    cmd = make_cmd(0, 2);
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    seq->cmds[0][0] = (seq->cmds[0][0] & ~0x3Fu) | 36u; /* not the round-robin type */
    seq->num_users_copy = 2;
    tqm_bound_tid bound(tid);
    qcache_peer *e = bound.e;
    ASSERT_NE(e, nullptr);
    const uint16_t pending = bound.pending;
    const uint32_t hw = bound.hw;
    const uint32_t msduq = bound.msduq;
    ASSERT_EQ(wal_tqm_msduq_bind(msduq, 5), WAL_TQM_BIND_BOUND);
    for (uint32_t i = 0; i < 2; i++) {
        seq->uinfo[i].options |= TX_USER_OPT_AGGR;
        seq->uinfo[i].win_credit = 64;
        seq->uinfo[i].rc_subfrm_max = 64;
    }
    hw_tqm_msduq::reset();
    std::vector<uint8_t> eth(60, 0x33);
    for (uint32_t i = 0; i < 5; i++)
        ASSERT_TRUE(hw_tqm_msduq::enqueue(0x1000u * (i + 1), 60, e->sw_peer_id << 2, 0, WAL_TID_NO(tid), eth.data()));
    tid->seq_base = 100;
    /* Both users name the TID: the first takes its 5, the second finds
     * none left. */
    EXPECT_NE(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    EXPECT_TRUE(hw_hwsch::taken().empty()) << "nothing went to the hardware";
    EXPECT_EQ(tid->tx->msduq[0]->count, 5u);
    EXPECT_EQ(tid->num_mpdus_pending, pending);
    EXPECT_EQ(tid->seq_base, 100u);
    EXPECT_EQ(tid->hw_count, hw);

    /* With one user the PPDU goes, its MSDUs numbered from 100. */
    seq->uinfo[1].valid = 0;
    seq->num_users_copy = 1;
    ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    EXPECT_EQ(hw_hwsch::taken().size(), 1u);
    EXPECT_EQ(seq->uinfo[0].ssn, 100u);
    EXPECT_EQ(seq->uinfo[0].subfrms_max, 5u);
    EXPECT_EQ(tid->hw_count, hw + 1u);
    EXPECT_EQ(hw_tqm_msduq::depth(msduq), 0u) << "the MAC took the 5";
}

/* What a user takes of its bound TID's queue stays counted as queued (its
 * MPDUs pending) until the TQM reports the PPDU, so the command's user of
 * the TID holds it as a claim of the TID from the fill on, in every post
 * of the sequence (a loop's later ones too): the TQM's report of the
 * PPDU's user gives it back, and so does a PPDU that never goes to the
 * hardware, with its MSDUs.  Each row: the MSDUs the post takes (two users
 * naming the TID: the second finds none and the PPDU is dropped), those a
 * second post of the sequence takes, then what the report settles. */
TEST_F(TxPostTest, WhatAUserTookOfABoundTidIsHeldByItsCommandUntilTheTqmReportsIt)
{
    struct row {
        const char *what;
        uint32_t users, first, second, report, left;
    };
    const row rows[] = {
        {"posted, all reported", 1, 5, 0, 5, 0},
        {"posted, three reported", 1, 5, 0, 3, 2},
        {"a second post, the first reported", 1, 5, 3, 5, 3},
        {"dropped", 2, 0, 0, 0, 0},
    };
    tqm_bound_tid bound(tid);
    qcache_peer *e = bound.e;
    ASSERT_NE(e, nullptr);
    const auto claimed = [&] { return (uint32_t)(tid->q_state & WAL_TID_Q_CLAIM_MASK); };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t bind = tid->tx->msduq[0] == nullptr ? WAL_TQM_BIND_BOUND : WAL_TQM_BIND_COUNTED;
        ASSERT_EQ(wal_tqm_msduq_bind(bound.msduq, 5), bind);
        hw_tqm_msduq::reset();
        std::vector<uint8_t> eth(60, 0x33);
        for (uint32_t i = 0; i < 5; i++)
            ASSERT_TRUE(
                hw_tqm_msduq::enqueue(0x1000u * (i + 1), 60, e->sw_peer_id << 2, 0, WAL_TID_NO(tid), eth.data()));
        cmd = make_cmd(0, r.users);
        seq_ctrl *seq = queued_seq(2);
        ASSERT_NE(seq, nullptr);
        seq->cmds[0][0] = (seq->cmds[0][0] & ~0x3Fu) | 36u; /* not the round-robin type */
        seq->num_users_copy = (uint8_t)r.users;
        for (uint32_t i = 0; i < r.users; i++) {
            ASSERT_EQ(seq->sched_user_tbl[i], &users[i]);
            users[i].tqm_taken = 0;
            seq->uinfo[i].options |= TX_USER_OPT_AGGR;
            seq->uinfo[i].win_credit = 64;
            seq->uinfo[i].rc_subfrm_max = 64;
        }
        const uint32_t posted = tx_send_post_ppdu(pdev, seq, nullptr, q, 0);
        tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
        EXPECT_EQ(posted == 0, r.first != 0);
        if (r.second != 0) {
            ASSERT_EQ(wal_tqm_msduq_bind(bound.msduq, r.second), WAL_TQM_BIND_COUNTED);
            for (uint32_t i = 0; i < r.second; i++)
                ASSERT_TRUE(
                    hw_tqm_msduq::enqueue(0x8000u * (i + 1), 60, e->sw_peer_id << 2, 0, WAL_TID_NO(tid), eth.data()));
            ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
            tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
        }
        const uint32_t held = r.first + r.second;
        EXPECT_EQ(users[0].tqm_taken, held) << "the first user's hold";
        EXPECT_EQ(claimed(), held);
        if (held != 0) {
            ASSERT_NE(seq->ppdu_head, nullptr);
            wal_tqm_user_tried(tid, r.report);
            tx_ppdu_tqm_settled(seq->ppdu_head, tid, r.report);
            EXPECT_EQ(users[0].tqm_taken, r.left);
            EXPECT_EQ(claimed(), r.left);
            /* A report of another TID gives back nothing; one of more
             * than the user holds gives back what it holds. */
            tx_ppdu_tqm_settled(seq->ppdu_head, tid_of(peer, 1), 5);
            EXPECT_EQ(claimed(), r.left);
            wal_tqm_user_tried(tid, held - r.report);
            tx_ppdu_tqm_settled(seq->ppdu_head, tid, held);
        }
        EXPECT_EQ(users[0].tqm_taken, 0u);
        EXPECT_EQ(claimed(), 0u);
        /* What the post left of the queue goes, for the next row. */
        uint32_t ssn = 0;
        (void)wal_tqm_msduq_reserve(tid, 0, 64, &ssn);
        wal_tqm_user_tried(tid, 64);
        tid->num_mpdus_pending = bound.pending;
        wal_tx_seq_release_all(pdev);
    }
}

// ---- the command-level loop --------------------------------------------------------------------

/* A type-35 command over three slots of queue-manager TIDs posts one
 * user per call, the cursor running 0, 1, 2, 0; each PPDU carries that
 * user's index. */
TEST_F(TxPostTest, ATypeThirtyFiveCommandPostsOneUserPerCallInTurn)
{
    cmd = make_cmd(0, 3);
    seq_ctrl *seq = queued_seq(4);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(SEQ_CMD_TYPE(seq->cmds[0][0]), 35u);
    /* The TID's frames wait in the queue manager. */
    const int16_t queued = tid->frq.num_mpdus;
    tid->frq.num_mpdus = 0;
    __atomic_fetch_or(&tid->flags, TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
    std::vector<uint32_t> cursor;
    for (int i = 0; i < 4; i++) {
        cursor.push_back(seq->state.user_cursor);
        ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
        tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    }
    tid->frq.num_mpdus = queued;
    EXPECT_EQ(cursor, (std::vector<uint32_t>{0, 1, 2, 0}));
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 4u);
    std::vector<uint32_t> idx;
    for (const auto &c : cmds) {
        EXPECT_EQ(c.desc.type, 9u);
        const uint64_t area = c.words[6] | (uint64_t)(c.words[7] & 0xFFu) << 32;
        idx.push_back(hw_model::region_mem(area + hw_ppdu_desc::records_off(9), 44)[0]);
    }
    EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 0}));
}

/* Two users to post over three slots with the middle one empty: the
 * third slot closes the round. */
TEST_F(TxPostTest, WithTheMiddleOfThreeSlotsEmptyTheThirdClosesTheRound)
{
    cmd = make_cmd(0, 3);
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    seq->cmds[0][0] = (seq->cmds[0][0] & ~0x3Fu) | 36u; /* not the round-robin type */
    seq->uinfo[1].valid = 0;
    seq->num_users_copy = 2;
    const int16_t queued = tid->frq.num_mpdus;
    tid->frq.num_mpdus = 0;
    __atomic_fetch_or(&tid->flags, TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
    ASSERT_EQ(tx_send_post_ppdu(pdev, seq, nullptr, q, 0), 0u);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    tid->frq.num_mpdus = queued;
    EXPECT_EQ(seq->state.users_done, 0u);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds.back().desc.type, 21u);
    const uint64_t area = cmds.back().words[6] | (uint64_t)(cmds.back().words[7] & 0xFFu) << 32;
    const uint8_t *rec = hw_model::region_mem(area + hw_ppdu_desc::records_off(21), 88);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec[0], 0u);
    EXPECT_EQ(rec[44], 2u); /* the third slot's user, in the second record */
}

// ---- ring room ---------------------------------------------------------------------------------

TEST_F(TxPostTest, RingRoomForUsersOnePlusReserveAndEightIsEnough)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    /* The ring's 16 entries leave 15 free: one user + 1 + 5 + 8 fits. */
    tx_send_post_stats *st = tx_send_post_stats_get();
    st->wait_bitmap = 0;
    st->ctx_flags = 0;
    g_tx_send_post_cfg.ring_reserve = 6;
    EXPECT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0),
              TX_POST_NO_ROOM);
    EXPECT_NE(st->ctx_flags & (1u << 15), 0u);
    const uint32_t key = cmnos_thread_get_current_id();
    if (key < 32) {
        EXPECT_NE(st->wait_bitmap & (1u << key), 0u);
    }
    EXPECT_TRUE(hw_hwsch::taken().empty());
    g_tx_send_post_cfg.ring_reserve = 5;
    EXPECT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0),
              TX_POST_OK);
    tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
    EXPECT_EQ(hw_hwsch::taken().size(), 1u);
    /* Queue type 5 is never refused for room. */
    enque_frame();
    g_tx_send_post_cfg.ring_reserve = 200;
    const int8_t type = q->txqid;
    q->txqid = 5;
    EXPECT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0),
              TX_POST_OK);
    q->txqid = type;
    g_tx_send_post_cfg.ring_reserve = 0;
}

// ---- send-N --------------------------------------------------------------------------------------

TEST_F(TxPostTest, SendNSetsEospAndClearsMoreDataAtTheLimit)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    user_info *u = &seq->uinfo[0];
    u->allow_n_flags = TX_USER_ALLOWN_SENDN | TX_USER_ALLOWN_EOSP;
    u->sendn_frms_allowed = 3;
    seq->sendn_frms_tried = 1;
    u->fc |= TX_FC_MORE_DATA;
    u->win_credit = 2;
    u->rc_subfrm_max = 2;
    u->options |= TX_USER_OPT_AGGR;
    enque_frame();
    ASSERT_EQ(tid->frq.num_mpdus, 2);
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, u, 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0), TX_POST_OK);
    EXPECT_EQ(u->subfrms_max, 2u);
    EXPECT_NE(u->qos & TX_QOS_EOSP, 0u);
    EXPECT_EQ(u->fc & TX_FC_MORE_DATA, 0u);
    EXPECT_EQ(seq->sendn_frms_tried, 3u);
    /* With bit 1 More Data stays. */
    seq->sendn_frms_tried = 1;
    u->allow_n_flags |= TX_USER_ALLOWN_KEEP_MORE_DATA;
    u->fc |= TX_FC_MORE_DATA;
    enque_frame();
    enque_frame();
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, u, 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0), TX_POST_OK);
    EXPECT_NE(u->fc & TX_FC_MORE_DATA, 0u);
}

/* A TID may have two schedule commands in flight, and the transmit thread
 * may walk the second while the first one's PPDU is still in the hardware:
 * the MPDUs that PPDU took are gone from the send-N's allowance by then,
 * so a grant of one frame sends one frame, and the second command is
 * refused with the TID's other frame left queued. */
TEST_F(TxPostTest, ASendNsMpdusLeaveItsAllowanceWhenPostedSoACommandWalkedBeforeTheirCompletionSendsNoMore)
{
    enque_frame();
    ASSERT_EQ(tid->frq.num_mpdus, 2);
    const uint8_t psf = tid->tx->pause.sched_flags;
    tid->tx->pause.sched_flags |= WAL_TID_PAUSE_SF_SENDN;
    tid->sendn_frms_allowed = 1;
    const size_t before = hw_hwsch::taken().size();
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    ASSERT_EQ(hw_hwsch::taken().size(), before + 1) << "the first command's PPDU";
    EXPECT_EQ(tid->frq.num_mpdus, 1);
    EXPECT_EQ(tid->sendn_frms_allowed, 0u) << "charged by the post, before any completion";
    sched_cmd second = make_cmd(0, 1);
    second.sched_id = (uint16_t)(cmd.sched_id + 1);
    tx_send_seq_construct_sequence(pdev, q, &second);
    EXPECT_EQ(hw_hwsch::taken().size(), before + 1) << "nothing more for a grant of one frame";
    EXPECT_EQ(tid->frq.num_mpdus, 1);
    ASSERT_NE(q->seq_head, nullptr);
    EXPECT_EQ(q->seq_head->next_seq, nullptr) << "refused, not waiting behind the first with the whole grant";
    tid->tx->pause.sched_flags = psf;
}

/* Queue type 6: a queue-manager TID of depth 1 loses More Data and gets
 * state bit 5 (and a depth of at most 3 marks the sequence); a
 * firmware-queue TID of depth 1 within its TTL keeps More Data. */
TEST_F(TxPostTest, OnQueueTypeSixANearlyEmptyQueueManagerTidEndsItsService)
{
    seq_ctrl *seq = queued_seq(4);
    ASSERT_NE(seq, nullptr);
    user_info *u = &seq->uinfo[0];
    const int8_t type = q->txqid;
    q->txqid = 6;
    struct row {
        const char *what;
        bool tqm;
        bool more_data;
    };
    for (const row r : {row{"firmware queue", false, true}, row{"queue manager", true, false}}) {
        SCOPED_TRACE(r.what);
        while (tx_send_tid_queue_depth(tid, 0) < 2)
            enque_frame(); /* two queued: one goes, depth 1 stays */
        u->options &= ~TX_USER_OPT_AGGR;
        const uint32_t saved = tid->flags;
        if (r.tqm)
            __atomic_fetch_or(&tid->flags, TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&tid->flags, ~TX_TID_F_TQM_QUEUE, __ATOMIC_SEQ_CST);
        __atomic_fetch_and(&tid->sched_state, ~(1u << 5), __ATOMIC_SEQ_CST);
        seq->seq_ctrl_flags &= ~(1u << 19);
        u->fc |= TX_FC_MORE_DATA;
        ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, u, 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0), TX_POST_OK);
        tid->flags = saved;
        EXPECT_EQ(tx_send_tid_queue_depth(tid, 0), 1u);
        EXPECT_EQ((u->fc & TX_FC_MORE_DATA) != 0, r.more_data);
        EXPECT_EQ((tid->sched_state & (1u << 5)) != 0, !r.more_data);
        EXPECT_EQ((seq->seq_ctrl_flags & (1u << 19)) != 0, r.tqm);
        /* The remaining frame leaves with the next round. */
        ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, u, 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0), TX_POST_OK);
    }
    q->txqid = type;
}

// ---- the MPDU fill -------------------------------------------------------------------------------

TEST(TxPostFill, LimitsOfAUser)
{
    user_info u{};
    u.win_credit = 5;
    u.rc_subfrm_max = 64;
    EXPECT_EQ(tx_send_fill_limit(&u, 0, 10), 1u) << "without aggregation one MPDU";
    u.options = TX_USER_OPT_AGGR;
    EXPECT_EQ(tx_send_fill_limit(&u, 0, 10), 5u);
    u.win_credit = 64;
    EXPECT_EQ(tx_send_fill_limit(&u, 0, 10), 7u) << "at most 7";
    EXPECT_EQ(tx_send_fill_limit(&u, 3, 10), 4u) << "a repost with 3 placed";
    EXPECT_EQ(tx_send_fill_limit(&u, 9, 10), 0u) << "more placed than the limit: none, not a wrap";
    EXPECT_EQ(tx_send_fill_limit(&u, 0, 2), 2u) << "what is queued";
    u.allow_n_flags = TX_USER_ALLOWN_SENDN;
    u.sendn_frms_allowed = 3;
    EXPECT_EQ(tx_send_fill_limit(&u, 0, 10), 3u) << "the send-N allowance";
    /* The queue-manager path: rc_subfrm_max 600 with credit 1024 gives 511. */
    user_info m{};
    m.win_credit = 1024;
    m.rc_subfrm_max = 600;
    m.options = TX_USER_OPT_AGGR;
    EXPECT_EQ(wal_tx_mpdu_subframe_limit(&m, nullptr), 511u);
}

TEST(TxPostFill, PacketNumbersStopBeforeTheFortyEightBitsRepeat)
{
    uint64_t ctr = 0xFFFFFFFFFFFEull, pn = 0;
    EXPECT_TRUE(tx_send_pn_take(&ctr, &pn));
    EXPECT_EQ(pn, 0xFFFFFFFFFFFEull);
    EXPECT_TRUE(tx_send_pn_take(&ctr, &pn));
    EXPECT_EQ(pn, 0xFFFFFFFFFFFFull);
    EXPECT_FALSE(tx_send_pn_take(&ctr, &pn)) << "2^48 would go on the air as 0";
    EXPECT_EQ(ctr, 0x1000000000000ull);
}

TEST_F(TxPostTest, TheMpduDetailsEntryCarriesLengthAndTheBufferEntryTheFrame)
{
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    const hw_ppdu_desc::tlv *e = nullptr;
    for (const auto &t : cmds[0].desc.tlvs)
        if (t.tag == 0x0A9 && e == nullptr)
            e = &t;
    ASSERT_NE(e, nullptr);
    const uint8_t *pl = e->payload.data();
    EXPECT_EQ((rd32(pl + 8) >> 4) & 0x3FFFu, 60u);
    EXPECT_EQ(rd32(pl + 12), 0u) << "not encrypted: no packet number";
    EXPECT_EQ(rd32(pl + 16) & 0xFFFFu, 0u);
    EXPECT_NE(rd32(pl + 16) & (1u << 16), 0u);
    const uint64_t list = rd32(pl) | (uint64_t)(rd32(pl + 4) & 0xFFu) << 32;
    const uint8_t *b = hw_model::region_mem(list, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rd32(b), (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
    EXPECT_EQ((rd32(b + 12) >> 3) & 0x3FFFu, 60u);
}

/* A firmware frame holds its whole 802.11 frame: its MPDU-details entry
 * counts the FCS the MAC appends (the buffer entry does not), the model
 * sends it as written, and its user's MPDUs are acknowledged as the air
 * answers its receiver: a placed station does, an absent one does not. */
void firmware_frame_goes_as_written(TxPostTest &t, bool placed)
{
    static const uint8_t kRa[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
    const bool had_air = hw_air::install();
    ASSERT_TRUE(had_air);
    struct air_off {
        ~air_off()
        {
            hw_air::reset();
            hw_air::remove();
        }
    } off;
    if (placed) {
        hw_air::station sta;
        memcpy(sta.addr, kRa, 6);
        sta.mhz = 5180;
        hw_air::place(sta);
    }
    /* A deauthentication written over the fixture's queued buffer. */
    uint8_t *f = t.frame_buf();
    memset(f, 0, 26);
    f[0] = 0xC0;
    memcpy(f + 4, kRa, 6);
    memcpy(f + 10, t.pdev_of()->mac_addr, 6);
    memcpy(f + 16, t.pdev_of()->mac_addr, 6);
    f[24] = 3;
    wal_tid *tid = t.tid_of0();
    tid->frq.head->desc[0] |= WAL_MSDU_F_LOCAL;
    tid->frq.head->bytes = 26;
    t.construct();
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].unacked, placed ? 0u : 1u);
    const hw_ppdu_desc::tlv *e = nullptr;
    for (const auto &x : cmds[0].desc.tlvs)
        if (x.tag == 0x0A9 && e == nullptr)
            e = &x;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((rd32(e->payload.data() + 8) >> 4) & 0x3FFFu, 30u) << "the frame and its FCS";
    const uint64_t list = rd32(e->payload.data()) | (uint64_t)(rd32(e->payload.data() + 4) & 0xFFu) << 32;
    const uint8_t *b = hw_model::region_mem(list, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((rd32(b + 12) >> 3) & 0x3FFFu, 26u) << "the buffer";
    const auto air = hw_air::sent();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].bytes, std::vector<uint8_t>(f, f + 26)) << "as written";
    EXPECT_EQ(air[0].status, placed ? hw_air::STATUS_OK : hw_air::STATUS_NO_ACK);
    EXPECT_EQ(tid->frq.num_mpdus, 0);
}

TEST_F(TxPostTest, AFirmwareFrameToAStationTheAirPlaysGoesAsWrittenAndIsAcknowledged)
{
    firmware_frame_goes_as_written(*this, true);
}

TEST_F(TxPostTest, AFirmwareFrameToAnAbsentStationGoesAsWrittenAndIsNotAcknowledged)
{
    firmware_frame_goes_as_written(*this, false);
}

/* A firmware frame whose length and FCS would not fit the MPDU entry's 14
 * bits is not taken: the post sends nothing and the frame stays queued. */
TEST_F(TxPostTest, AFirmwareFrameTooLongForTheMpduEntryWithItsFcsIsNotTaken)
{
    tid->frq.head->desc[0] |= WAL_MSDU_F_LOCAL;
    tid->frq.head->bytes = 0x3FFFu - 3u;
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    EXPECT_TRUE(hw_hwsch::taken().empty());
    EXPECT_TRUE(hw_air::sent().empty());
    EXPECT_EQ(tid->frq.num_mpdus, 1);
    /* One byte shorter, it fits and is posted. */
    tid->frq.head->bytes = 0x3FFFu - 4u;
    tx_send_seq_construct_sequence(pdev, q, &cmd);
    EXPECT_EQ(hw_hwsch::taken().size(), 1u);
    EXPECT_EQ(tid->frq.num_mpdus, 0);
}

/* The 802.11 sequence numbers of the frames on the air from index from. */
std::vector<uint32_t> air_seqs(size_t from)
{
    std::vector<uint32_t> out;
    const auto air = hw_air::sent();
    for (size_t i = from; i < air.size(); i++)
        if (air[i].bytes.size() >= 24)
            out.push_back((uint32_t)(air[i].bytes[22] | air[i].bytes[23] << 8) >> 4);
    return out;
}

class TxPostSeq : public TxPostTest {
protected:
    seq_ctrl *seq = nullptr;
    void SetUp() override
    {
        TxPostTest::SetUp();
        if (HasFatalFailure())
            return;
        seq = queued_seq(2);
        ASSERT_NE(seq, nullptr);
        __atomic_fetch_or(&tid->flags, WAL_TID_F_BIT2, __ATOMIC_SEQ_CST);
        ASSERT_NE(tid->tx, nullptr);
        tid->tx->win[0] = 8;
        seq->uinfo[0].options |= TX_USER_OPT_AGGR;
        seq->uinfo[0].win_credit = 8;
        seq->uinfo[0].rc_subfrm_max = 8;
    }
    /* One post through the model, its record back on the free list: the
     * sequence numbers of the MPDUs it put on the air. */
    std::vector<uint32_t> post()
    {
        const size_t from = hw_air::sent().size();
        if (whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, TX_POST_F_LAST | TX_POST_F_CLOSE, 0) != TX_POST_OK)
            return {};
        tx_send_trig_hwsch_cmd_ring(pdev, q, seq);
        tx_ppdu *p = seq->ppdu_head;
        seq->ppdu_head = nullptr;
        seq->ppdu_tail_link = &seq->ppdu_head;
        tx_send_release_tx_ppdu(seq, p);
        return air_seqs(from);
    }
};

using seqs = std::vector<uint32_t>;

/* Each new frame of a TID takes the TID's next number when it first goes
 * out, across PPDUs, and the numbers wrap at 4096; the start an ADDBA
 * request or a BAR names follows the counter. */
TEST_F(TxPostSeq, ATidsNewFramesCountUpAcrossPpdusAndWrapAt4096)
{
    EXPECT_EQ(post(), (seqs{0}));
    for (int i = 0; i < 3; i++)
        enque_frame();
    EXPECT_EQ(post(), (seqs{1, 2, 3}));
    EXPECT_EQ(wal_tx_tid_ba_ssn_get(tid), 4u);
    EXPECT_EQ(wal_peer_tid_sched_check(peer, 0), 4u);
    tid->seq_base = 4094;
    for (int i = 0; i < 3; i++)
        enque_frame();
    EXPECT_EQ(post(), (seqs{4094, 4095, 0}));
    EXPECT_EQ(wal_tx_tid_ba_ssn_get(tid), 1u);
    EXPECT_EQ(hw_hwsch::air_refused(), 0u);
}

/* A retried frame keeps its number: it is the TID's window start while it
 * waits, and a new frame whose number does not follow it waits for the
 * next PPDU (the MAC numbers a user's MPDUs by position).  A firmware
 * frame takes no number from the TID. */
TEST_F(TxPostSeq, ARetriedFrameKeepsItsNumberAndANumberThatDoesNotFollowWaits)
{
    EXPECT_EQ(post(), (seqs{0}));
    enque_frame();
    enque_frame();
    wal_tid_frame *retried = tid->frq.head;
    retried->seqno = 7;
    retried->flags1 |= WAL_TID_FRAME_F1_SN;
    EXPECT_EQ(wal_tx_tid_ba_ssn_get(tid), 7u);
    EXPECT_EQ(post(), (seqs{7}));
    EXPECT_EQ(post(), (seqs{1}));
    EXPECT_EQ(wal_tx_tid_ba_ssn_get(tid), 2u);
    enque_frame();
    tid->frq.head->desc[0] |= WAL_MSDU_F_LOCAL;
    EXPECT_FALSE(tx_send_frame_takes_tid_sn(tid->frq.head));
    (void)post();
    EXPECT_EQ(tid->frq.num_mpdus, 0);
    EXPECT_EQ(tid->seq_base, 2u);
}

/* A BAR's user starts at its TID's window: the retried frame's number
 * while it waits, then the next new one. */
TEST_F(TxPostSeq, ABarOfTheSequenceStartsAtItsTidsWindow)
{
    ASSERT_TRUE(wal_tx_selfgen_ctx(pdev)->valid);
    EXPECT_EQ(post(), (seqs{0}));
    enque_frame();
    tid->frq.head->seqno = 0;
    tid->frq.head->flags1 |= WAL_TID_FRAME_F1_SN;
    const auto bar_ssn = [&]() -> uint32_t {
        if (!wal_tx_selfgen_seq_prepare(pdev, seq))
            return 0xFFFFu;
        const uint32_t ssn = seq->selfgen->users[0].ssn;
        wal_tx_selfgen_seq_release(seq);
        return ssn;
    };
    EXPECT_EQ(bar_ssn(), 0u);
    EXPECT_EQ(post(), (seqs{0}));
    EXPECT_EQ(bar_ssn(), 1u);
}

/* A schedule user's Trigger names it by the association id the host
 * gave its peer, on the RU the allocator placed it at and at the rate of
 * its bandwidth, for a Basic Trigger and a BSRP alike. */
TEST_F(TxPostSeq, TheSequencesTriggerUsersTakeTheirAidRuAndRateFromTheSchedule)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 0xC805); /* AID 5 and the two top bits */
    EXPECT_EQ(wal_rx_ul_peer_aid(peer->sw_peer_id), 5u);
    sched_user_rec *u = seq->sched_users[0];
    ASSERT_NE(u, nullptr);
    u->bw_idx = 2;
    u->ru_idx = 9;
    u->ru_size[2] = 4;
    uint32_t rix = WAL_RATE_LAST_RIX + 1;
    for (uint32_t i = 0; i <= WAL_RATE_LAST_RIX && rix > WAL_RATE_LAST_RIX; i++)
        if ((wal_rate_table.rows[i].caps & 0xFFu) == 2 && wal_rc_mcs(wal_rate_table.rows[i].rate_code) == 7)
            rix = i;
    ASSERT_LE(rix, WAL_RATE_LAST_RIX) << "a two-stream MCS 7 row";
    u->rix[2] = (uint16_t)rix;
    ASSERT_TRUE(wal_tx_selfgen_seq_prepare(pdev, seq));
    const wal_tx_selfgen_user &su = seq->selfgen->users[0];
    EXPECT_EQ(su.aid, 5u);
    for (uint32_t t : {SG_RESP_BASIC, SG_RESP_BSRP}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(su.resp[t].ru_start, 9u);
        EXPECT_EQ(su.resp[t].ru_size, 4u);
        EXPECT_EQ(su.resp[t].bw, 2u);
        EXPECT_EQ(su.resp[t].rix, rix);
        EXPECT_EQ(su.resp[t].rate_code, 7u | 1u << 5) << "MCS 7, NSS field 1";
    }
    wal_tx_selfgen_seq_release(seq);
    /* A peer without an association id, and a rate past the table. */
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 0);
    u->rix[2] = 0xFFFF;
    ASSERT_TRUE(wal_tx_selfgen_seq_prepare(pdev, seq));
    EXPECT_EQ(seq->selfgen->users[0].aid, 0u);
    EXPECT_EQ(seq->selfgen->users[0].resp[SG_RESP_BASIC].rate_code, 0u);
    wal_tx_selfgen_seq_release(seq);
}

/* The User Info a schedule user's Basic Trigger carries, byte for byte,
 * HE and EHT alike: its AID, the RU the allocator placed it at, the MCS
 * and streams of the rate the allocator finalised (a notched MCS shows as
 * such) and the UL Target RSSI the allocator gave it (dBm + 110). */
TEST_F(TxPostSeq, ABasicTriggersUserInfoCarriesTheAllocatorsRateAndTargetRssi)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 5);
    sched_user_rec *u = seq->sched_users[0];
    ASSERT_NE(u, nullptr);
    const auto rix_of = [](uint32_t nss, uint32_t mcs) {
        for (uint32_t i = 0; i <= WAL_RATE_LAST_RIX; i++)
            if ((wal_rate_table.rows[i].caps & 0xFFu) == nss && wal_rc_mcs(wal_rate_table.rows[i].rate_code) == mcs &&
                wal_rc_preamble(wal_rate_table.rows[i].rate_code) == WAL_RATE_PREAMBLE_HE)
                return (uint16_t)i;
        return (uint16_t)0xFFFFu;
    };
    struct row {
        const char *what;
        uint32_t kind;     /* 14 HE Basic, 15 EHT Basic */
        uint32_t nss, mcs; /* the allocator's rate */
        int8_t target;     /* the allocator's UL Target RSSI */
        size_t at;         /* where the User Info starts */
        std::vector<uint8_t> ui;
    };
    /* AID 5; the third 52-tone RU of 80 MHz (RU Allocation 39 << 1). */
    const row rows[] = {
        {"HE, two streams at MCS 7, -57 dBm", 14, 2, 7, -57, 24, {0x05, 0xE0, 0xE4, 0x20, 0x35}},
        {"HE, one stream at MCS 0, -110 dBm", 14, 1, 0, -110, 24, {0x05, 0xE0, 0x04, 0x00, 0x00}},
        {"HE, a target past -20 dBm sends 70", 14, 1, 0, -19, 24, {0x05, 0xE0, 0x04, 0x00, 0x46}},
        /* After the Special User Info and the Basic Trigger's common byte. */
        {"EHT, two streams at MCS 7, -60 dBm", 15, 2, 7, -60, 30, {0x05, 0xE0, 0xE4, 0x40, 0x32}},
        {"EHT, a notched MCS 0 at -55 dBm", 15, 1, 0, -55, 30, {0x05, 0xE0, 0x04, 0x00, 0x37}},
    };
    std::vector<uint8_t> f(256);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        u->bw_idx = 2;
        u->ru_idx = 2;
        u->ru_size[2] = 1;
        u->rix[2] = rix_of(r.nss, r.mcs);
        ASSERT_LE(u->rix[2], WAL_RATE_LAST_RIX);
        u->ul_target_rssi = r.target;
        ASSERT_TRUE(wal_tx_selfgen_seq_prepare(pdev, seq));
        wal_tx_selfgen_seq *sg = seq->selfgen;
        EXPECT_EQ(sg->users[0].resp[SG_RESP_BSRP].target_rssi, r.target) << "a BSRP asks for it too";
        uint16_t fc = 0;
        const uint32_t len = wal_tx_selfgen_build_trigger(pdev, sg, r.kind, f.data(), (uint32_t)f.size(), &fc);
        ASSERT_GE(len, r.at + 5);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + (long)r.at, f.begin() + (long)r.at + 5), r.ui);
        if (sg->rec != nullptr)
            wal_tx_selfgen_desc_free(pdev, sg->rec, 0);
        sg->rec = nullptr;
        wal_tx_selfgen_seq_release(seq);
    }
}

/* The Basic Trigger of the host's manual trigger, byte for byte: with
 * the host's bandwidth and RUs in its vdev's record, the Common Info
 * carries the host's UL BW and each User Info the host's RU (the k-th
 * peer of the record on the RU k after the first), encoded in the host's
 * bandwidth; a Trigger the scheduler builds on its own, and one whose
 * user the record does not name, keep the allocator's 52-tone RU 2 of
 * 80 MHz and the sequence's UL BW. */
TEST_F(TxPostSeq, TheHostsManualTriggerCarriesItsUlBandwidthAndRusAndTheSchedulersOwnKeepTheirs)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_AID, 5);
    sched_user_rec *u = seq->sched_users[0];
    ASSERT_NE(u, nullptr);
    ASSERT_NE(peer->vdev, nullptr);
    wal_tx_selfgen_pdev *c = wal_tx_selfgen_ctx(pdev);
    const uint8_t lower80 = c->lower80_primary;
    c->lower80_primary = 1;
    struct row {
        const char *what;
        uint32_t kind; /* 14 HE Basic, 15 EHT Basic */
        bool manual;   /* built for the host's trigger */
        bool named;    /* the record names the user (second of its peers) */
        uint8_t host_bw, host_ru_size, ru_start;
        std::vector<uint8_t> common, user;
    };
    /* Common Info byte 2 holds UL BW in bits 2-3; the User Info's RU
     * Allocation spans bytes 1 (high nibble) and 2 (low nibble). */
    const std::vector<uint8_t> ci20 = {0x60, 0x01, 0x20, 0xD0, 0x02, 0x00, 0xC0, 0x7F};
    const std::vector<uint8_t> ci40 = {0x60, 0x01, 0x24, 0xD0, 0x02, 0x00, 0xC0, 0x7F};
    const std::vector<uint8_t> ci80 = {0x60, 0x01, 0x28, 0xD0, 0x02, 0x00, 0xC0, 0x7F};
    const std::vector<uint8_t> ci160 = {0x60, 0x01, 0x2C, 0xD0, 0x02, 0x00, 0xC0, 0x7F};
    const std::vector<uint8_t> own_ru = {0x05, 0xE0, 0x64, 0x00, 0x46}; /* RU Allocation 39 << 1 */
    const row rows[] = {
        {"the scheduler's own", 14, false, true, 2, 3, 2, ci80, own_ru},
        /* 26-tone RU 4: RU Allocation 4 << 1. */
        {"the host's, 20 MHz, 26-tone RUs from 3", 14, true, true, 1, 0, 3, ci20, {0x05, 0x80, 0x60, 0x00, 0x46}},
        /* 106-tone RU 3: (53 + 3) << 1. */
        {"the host's, 40 MHz, 106-tone RUs from 2", 14, true, true, 2, 3, 2, ci40, {0x05, 0x00, 0x67, 0x00, 0x46}},
        /* 242-tone RU 3: (61 + 3) << 1. */
        {"the host's, 80 MHz, 242-tone RUs from 2", 14, true, true, 3, 5, 2, ci80, {0x05, 0x00, 0x68, 0x00, 0x46}},
        /* 996-tone RU 1, the upper 80 MHz, secondary: 67 << 1 | 1. */
        {"the host's, 160 MHz, 996-tone RUs from 0", 14, true, true, 4, 8, 0, ci160, {0x05, 0x70, 0x68, 0x00, 0x46}},
        {"the host's, a user the record does not name", 14, true, false, 3, 5, 2, ci80, own_ru},
        /* 484-tone RU 2, the first of the upper 80 MHz: 65 << 1 | 1; the
         * EHT Common Info's B54-B55 are 0. */
        {"the host's EHT Trigger, 160 MHz, 484-tone RUs from 1",
         15,
         true,
         true,
         4,
         6,
         1,
         {0x60, 0x01, 0x2C, 0xD0, 0x02, 0x00, 0x00, 0x7F},
         {0x05, 0x30, 0x68, 0x00, 0x46}},
    };
    std::vector<uint8_t> f(256);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        u->bw_idx = 2;
        u->ru_idx = 2;
        u->ru_size[2] = 1;
        seq->bw = 2;
        wal_ul_trig_rec rec{};
        rec.type = 1;
        rec.num_peers = 2;
        rec.sw_peer_id[0] = (uint16_t)(peer->sw_peer_id + 1u);
        rec.sw_peer_id[1] = r.named ? peer->sw_peer_id : (uint16_t)(peer->sw_peer_id + 2u);
        rec.host_bw = r.host_bw;
        rec.host_ru_size = r.host_ru_size;
        rec.ru_start = r.ru_start;
        wal_vdev_ul_trig_set(peer->vdev, &rec);
        cmd.flags2 = r.manual ? cmd.flags2 | SCHED_CMD_F2_MANUAL_UL : cmd.flags2 & ~SCHED_CMD_F2_MANUAL_UL;
        ASSERT_EQ(seq->sched_cmd, &cmd);
        ASSERT_TRUE(wal_tx_selfgen_seq_prepare(pdev, seq));
        wal_tx_selfgen_seq *sg = seq->selfgen;
        uint16_t fc = 0;
        const uint32_t len = wal_tx_selfgen_build_trigger(pdev, sg, r.kind, f.data(), (uint32_t)f.size(), &fc);
        const size_t at = r.kind == 15 ? 30 : 24;
        ASSERT_GE(len, at + 5);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 16, f.begin() + 24), r.common);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + (long)at, f.begin() + (long)at + 5), r.user);
        /* The Special User Info's UL Bandwidth Extension (bits 15-16) is
         * the host's 160 MHz too (1), not the sequence's 80 MHz (0). */
        if (r.kind == 15)
            EXPECT_EQ(std::vector<uint8_t>(f.begin() + 24, f.begin() + 30),
                      (std::vector<uint8_t>{0xD7, 0x87, 0x00, 0xFE, 0x0F, 0x65}));
        if (sg->rec != nullptr)
            wal_tx_selfgen_desc_free(pdev, sg->rec, 0);
        sg->rec = nullptr;
        wal_tx_selfgen_seq_release(seq);
    }
    wal_vdev_ul_trig_clear(peer->vdev);
    cmd.flags2 &= ~SCHED_CMD_F2_MANUAL_UL;
    c->lower80_primary = lower80;
}

/* The non-QoS TID (non-QoS data, and the access point's group-addressed
 * data on its own peer) numbers its frames from the vdev's management
 * sequence counter, the one the WLAN layer builds management frames
 * from: both kinds of frame count up on one 12-bit counter. */
class TxPostSeqNonQos : public TxPostSeq {
protected:
    wlan_ctx *dev = nullptr;
    wlan_vdev wv{};
    wal_tid *nq = nullptr;
    void SetUp() override
    {
        TxPostSeq::SetUp();
        if (HasFatalFailure())
            return;
        dev = new wlan_ctx{};
        dev->res_cfg.num_vdevs = 1;
        dev->vdev_tbl[0] = &wv;
        wv.wal_vdev_ptr = peer->vdev;
        g_pdev_p = dev;
        fr_prm fr = host_frame(peer, WAL_NON_QOS_TID, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
        ASSERT_EQ(enque(peer, tid_of(peer, WAL_NON_QOS_TID), fr), 0u);
        nq = tid_of(peer, WAL_NON_QOS_TID);
        ASSERT_NE(nq, nullptr);
        seq->uinfo[0].ptid = nq;
    }
    void TearDown() override
    {
        g_pdev_p = nullptr;
        delete dev;
        TxPostSeq::TearDown();
    }
    void enque_nq()
    {
        fr_prm fr = host_frame(peer, WAL_NON_QOS_TID, 60, (uint32_t)platform_virt_to_phys((uint32_t)(uintptr_t)frame));
        ASSERT_EQ(enque(peer, nq, fr), 0u);
    }
};

TEST_F(TxPostSeqNonQos, FramesOfTheNonQosTidCountOnTheVdevsManagementCounter)
{
    ASSERT_EQ(tx_send_mgmt_seq_ctr(nq), &wv.mgmt_seq);
    EXPECT_EQ(tx_send_mgmt_seq_ctr(tid), nullptr) << "a QoS TID keeps its own counter";
    wv.mgmt_seq = 0xFFE;
    EXPECT_EQ(post(), (seqs{0xFFE}));
    /* A management frame built meanwhile takes the next number. */
    EXPECT_EQ(wlan_frmgen_next_seq_ctrl(&wv, nullptr, nullptr), 0xFFFu << 4);
    for (int i = 0; i < 3; i++)
        enque_nq();
    EXPECT_EQ(post(), (seqs{0, 1, 2}));
    EXPECT_EQ(wv.mgmt_seq, 3u);
    EXPECT_EQ(wlan_frmgen_next_seq_ctrl(&wv, nullptr, nullptr), 3u << 4);
    EXPECT_EQ(nq->seq_base, 0u) << "the TID's own counter is not used";
    EXPECT_EQ(hw_hwsch::air_refused(), 0u);
}

/* The shared counter gives a following frame of a PPDU its number only
 * when nothing took that number meanwhile; it wraps at 4096. */
TEST(TxPostFill, TheSharedCounterGivesANumberOnlyWhereItStands)
{
    uint16_t ctr = 4095, sn = 0xFFFF;
    EXPECT_FALSE(tx_send_mgmt_seq_take(&ctr, 7, &sn));
    EXPECT_EQ(ctr, 4095u);
    EXPECT_EQ(sn, 0xFFFFu);
    EXPECT_TRUE(tx_send_mgmt_seq_take(&ctr, 4095, &sn));
    EXPECT_EQ(sn, 4095u);
    EXPECT_EQ(ctr, 0u);
    EXPECT_TRUE(tx_send_mgmt_seq_take(&ctr, -1, &sn));
    EXPECT_EQ(sn, 0u);
    EXPECT_EQ(ctr, 1u);
}

TEST(TxPostFill, SequenceNumbersReleaseTheLowestSetBits)
{
    tx_send_sn_bitmap bm{};
    bm.in_use = 10;
    bm.pending = 0xF0F0ull;
    EXPECT_EQ(tx_send_sn_bitmap_release(&bm, 3), 0x0070ull);
    EXPECT_EQ(bm.pending, 0xF080ull);
    EXPECT_EQ(bm.released, 0x0070ull);
    EXPECT_EQ(bm.in_use, 7u);
    bm.pending = 0x8000000000000001ull;
    EXPECT_EQ(tx_send_sn_bitmap_release(&bm, 64), 0x8000000000000001ull);
    EXPECT_EQ(bm.pending, 0u);
    EXPECT_EQ(bm.in_use, 0u);
}

// ---- descriptor reuse ------------------------------------------------------------------------------

class TxPostReuse : public TxPostTest {
protected:
    seq_ctrl seq{};
    sched_cmd c{};
    tx_ppdu rec[4] = {};
    uint8_t *desc[4] = {}; /* DMA memory, as the descriptor pool's */
    void SetUp() override
    {
        TxPostTest::SetUp();
        if (HasFatalFailure())
            return;
        for (uint8_t *&d : desc) {
            d = static_cast<uint8_t *>(cmnos_allocram(1, TX_SEQ_DESC_BYTES, 64));
            ASSERT_NE(d, nullptr);
            memset(d, 0, TX_SEQ_DESC_BYTES);
        }
        seq.sched_cmd = &c;
        seq.ppdu_head = nullptr;
        seq.ppdu_tail_link = &seq.ppdu_head;
        for (uint32_t l = 0; l < 2; l++) {
            seq.state.desc_head[l] = nullptr;
            seq.state.desc_tail[l] = &seq.state.desc_head[l];
        }
        for (uint32_t i = 0; i < 4; i++)
            rec[i].desc = desc[i];
    }
    void laid_out(uint32_t i, uint32_t cmd_type)
    {
        desc[i][8] = 1;
        const uint32_t id = tx_send_fes_type(cmd_type) << 15;
        memcpy(desc[i] + 24, &id, 4);
        rec[i].flags = TX_PPDU_S_VALID;
    }
    void free_list(std::initializer_list<uint32_t> idx)
    {
        for (uint32_t i : idx) {
            *seq.state.desc_tail[1] = &rec[i];
            seq.state.desc_tail[1] = &rec[i].next;
        }
    }
    std::vector<tx_ppdu *> list() const
    {
        std::vector<tx_ppdu *> v;
        for (tx_ppdu *p = seq.state.desc_head[1]; p != nullptr; p = p->next)
            v.push_back(p);
        return v;
    }
};

TEST_F(TxPostReuse, OnlyTheMatchingRecordIsTakenAndTheListKeepsTheOthersInOrder)
{
    laid_out(0, 36);
    laid_out(1, 35);
    laid_out(2, 36);
    free_list({0, 1, 2});
    seq.options = 1;
    seq.state.iteration = 1;
    tx_ppdu *p = tx_ppdu_alloc(&seq, 0, 35);
    EXPECT_EQ(p, &rec[1]);
    EXPECT_NE(p->flags & TX_PPDU_S_REUSED, 0u);
    EXPECT_EQ(list(), (std::vector<tx_ppdu *>{&rec[0], &rec[2]}));
    /* Without the option, or before any hand-over, the head is taken. */
    seq.options = 0;
    EXPECT_EQ(tx_ppdu_alloc(&seq, 0, 36), &rec[0]);
    EXPECT_EQ(rec[0].flags & TX_PPDU_S_REUSED, 0u);
}

TEST_F(TxPostReuse, ATypeZeroSequenceCopiesAnInFlightDescriptorWithItsOwnAreaAddress)
{
    laid_out(3, 35);
    seq.ppdu_head = &rec[3]; /* in flight */
    free_list({0});
    seq.options = 1;
    seq.state.iteration = 1;
    c.sched_seq_type = 0;
    memset(desc[3] + 100, 0xAB, 16);
    tx_ppdu *p = tx_ppdu_alloc(&seq, 0, 35);
    ASSERT_EQ(p, &rec[0]);
    EXPECT_NE(p->flags & TX_PPDU_S_COPIED, 0u);
    EXPECT_EQ(desc[0][100], 0xABu);
    const uint64_t bus = platform_virt_to_phys((uint32_t)(uintptr_t)(desc[0] + 128));
    EXPECT_EQ(rd32(desc[0] + 48), (uint32_t)bus);
    EXPECT_EQ(rd32(desc[0] + 52) & 0xFFu, (uint32_t)(bus >> 32) & 0xFFu);
}

TEST_F(TxPostReuse, ATypeOneSequenceTakesTheHeadAndCopiesNothing)
{
    laid_out(3, 35);
    seq.ppdu_head = &rec[3];
    free_list({0});
    seq.options = 1;
    seq.state.iteration = 1;
    c.sched_seq_type = 1;
    tx_ppdu *p = tx_ppdu_alloc(&seq, 0, 35);
    ASSERT_EQ(p, &rec[0]);
    EXPECT_EQ(p->flags & (TX_PPDU_S_COPIED | TX_PPDU_S_REUSED), 0u);
    EXPECT_EQ(desc[0][8], 0u);
}

/* The second PPDU of a command type takes the first's record back from
 * the free list with its layout: a mark in the laid-out block survives
 * (a fresh layout clears the block), and the patch path rewrites header
 * words 28 and 32. */
TEST_F(TxPostTest, TheSecondPpduOfATypeReusesTheFirstsLayoutAndPatchesItsHeaderWords)
{
    seq_ctrl *seq = queued_seq(2);
    ASSERT_NE(seq, nullptr);
    seq->options = 1;
    const uint32_t f = TX_POST_F_LAST | TX_POST_F_CLOSE;
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, f, 0), TX_POST_OK);
    tx_ppdu *first = seq->ppdu_head;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags & TX_PPDU_S_REUSED, 0u);
    /* It completes and goes back to its free list. */
    seq->ppdu_head = nullptr;
    seq->ppdu_tail_link = &seq->ppdu_head;
    tx_send_release_tx_ppdu(seq, first);
    uint8_t *d = first->desc;
    d[WHAL_PPDU_DESC_HDR_LEN + 4] ^= 0x5A;
    const uint8_t mark = d[WHAL_PPDU_DESC_HDR_LEN + 4];
    memset(d + TX_DESC_PATCH_W32_OFF, 0, 4);
    enque_frame();
    ASSERT_GT(seq->state.iteration, 0u);
    const uint32_t reused = tx_send_post_stats_get()->reused;
    ASSERT_EQ(whal_post_ppdu_to_hw(q, nullptr, seq, &seq->uinfo[0], 0, f, 0), TX_POST_OK);
    ASSERT_EQ(seq->ppdu_head, first);
    EXPECT_NE(first->flags & TX_PPDU_S_REUSED, 0u);
    EXPECT_EQ(d[WHAL_PPDU_DESC_HDR_LEN + 4], mark);
    EXPECT_EQ(tx_send_post_stats_get()->reused, reused + 1u);
    /* No option word 1 bit 18: duration bits all ones; word 3 bit 0 (the
     * first command) gives mode 01 in word 28 and leaves word 32 bit 6. */
    EXPECT_EQ((rd32(d + TX_DESC_PATCH_W32_OFF) >> 16) & 0x3FFFu, 0x3FFFu);
    EXPECT_EQ(rd32(d + TX_DESC_PATCH_W32_OFF) & (1u << 6), 0u);
    EXPECT_EQ((rd32(d + TX_DESC_PATCH_W28_OFF) >> 5) & 3u, 1u);
}

TEST(TxPostPatch, HeaderWordsFollowTheOptionWords)
{
    struct row {
        const char *what;
        uint32_t opt0, opt1, dur, qval, keep;
        uint32_t w28, w32, w52; /* from all-zero words (w52: from 0xFF) */
    };
    const row rows[] = {
        {"nothing set", 0, 0, 0, 0, 0, 0, 0x3FFFu << 16 | 1u << 6, 0xFF},
        {"option 0 bit 0", 1, 0, 0, 0, 0, 1u << 5, 0x3FFFu << 16, 0xFF},
        {"option 0 bit 0, mode kept", 1, 0, 0, 0, 1, 0, 0x3FFFu << 16, 0xFF},
        {"option 0 bit 9", 1u << 9, 0, 0, 0, 0, 1u << 2, 0x3FFFu << 16 | 1u << 6 | 1u << 30, 0xFF},
        {"option 1 bit 18 with a duration", 1, 1u << 18, 0x1234, 0, 0, 1u << 5, (0x1234u >> 2) << 16 | 1u << 4, 0xFF},
        {"option 1 bit 2", 1, 1u << 2, 0, 0, 0, 1u << 5, 0x3FFFu << 16 | 1u << 30, 0xFF},
        {"a queue value", 1, 0, 0, 0x155, 0, 1u << 5, 0x3FFFu << 16, 0xFFu | 0x155u << 14},
    };
    for (const row &r : rows) {
        uint8_t d[64] = {};
        d[TX_DESC_AREA_HI_OFF] = 0xFF;
        d[TX_DESC_PATCH_W28_OFF] = 1u << 3; /* bit 3 is always cleared */
        g_tx_send_post_cfg.patch_keep_mode = (uint8_t)r.keep;
        tx_send_patch_hdr_words(d, r.opt0, r.opt1, r.dur, r.qval);
        EXPECT_EQ(rd32(d + TX_DESC_PATCH_W28_OFF), r.w28) << r.what;
        EXPECT_EQ(rd32(d + TX_DESC_PATCH_W32_OFF), r.w32) << r.what;
        EXPECT_EQ(rd32(d + TX_DESC_AREA_HI_OFF), r.w52) << r.what;
    }
    g_tx_send_post_cfg = tx_send_post_cfg{};
}

// ---- the contention window -----------------------------------------------------------------------

TEST_F(TxPostTest, TheContentionWindowFollowsTheLoadOnTheRegisterLog)
{
    const uint32_t base = (uint32_t)pdev->whal->regs;
    const uint32_t cw_reg = base + 0x150ECu + 4u * q->hwq_num;
    const uint32_t en_reg = base + 0x152A4u;
    const uint32_t bit = 1u << q->hwq_num;
    q->cw_min = q->cw_max = 0;
    q->cw_last_ms = 0;
    hw_model::write_log_clear();
    q->cw_load = 6000;
    txq_cw_adapt(pdev, q, 1000);
    EXPECT_EQ(q->cw_min, 15u);
    EXPECT_EQ(q->cw_max, 63u);
    EXPECT_TRUE(hw_write_log::writes_to(cw_reg).empty());
    q->cw_load = 8000;
    txq_cw_adapt(pdev, q, 1200);
    EXPECT_EQ(hw_write_log::writes_to(cw_reg), (std::vector<uint32_t>{31u << 16 | 31u}));
    const auto en = hw_write_log::writes_to(en_reg);
    ASSERT_EQ(en.size(), 2u);
    EXPECT_EQ(en[0] & bit, 0u);
    EXPECT_NE(en[1] & bit, 0u);
    txq_cw_adapt(pdev, q, 1240); /* at 40 ms nothing changes */
    EXPECT_EQ(q->cw_max, 31u);
    txq_cw_adapt(pdev, q, 1241); /* past 40 ms: cw_max back */
    EXPECT_EQ(q->cw_max, 63u);
    EXPECT_EQ(q->cw_min, 31u);
    txq_cw_adapt(pdev, q, 1251); /* past 50 ms: cw_min back */
    EXPECT_EQ(q->cw_min, 15u);
    EXPECT_EQ(hw_write_log::writes_to(cw_reg).back(), 63u << 16 | 15u);
}

TEST_F(TxPostTest, ALoadAboveTheWindowGivesTheWholeWindowNeverANegativeShare)
{
    for (uint32_t load : {10000u, 20000u, 50000000u}) {
        SCOPED_TRACE(load);
        q->cw_min = q->cw_max = 0;
        q->cw_last_ms = 0;
        q->cw_load = load;
        txq_cw_adapt(pdev, q, 5000);
        EXPECT_EQ(q->cw_share[0], 100u);
        EXPECT_EQ(q->cw_share[1], 0u);
        EXPECT_EQ(q->cw_share[2], 80u);
        EXPECT_EQ(q->cw_share[3], 20u);
    }
}

// ---- MLO timing, response duration, band, link mask -----------------------------------------------

TEST(TxPostMlo, ResponseOptionsOfAUsersRecordWords)
{
    struct row {
        const char *what;
        uint32_t flags1, flags2, seq_flags, posted, max_ppdus, w3_in;
        uint32_t w3, w4, w5;
    };
    const row rows[] = {
        {"flag word 1 bit 0", 1, 0, 0, 0, 4, 0, 1u << 9, 0, 0},
        {"with flag word 2 bit 0 and flag word 1 bit 1", 3, 1, 0, 0, 4, 0, 1u << 9 | 1u << 29, 1u << 18, 0},
        {"a stopping sequence", 1, 0, 1u << 7, 0, 4, 0, 0, 0, 0},
        {"flag word 2 bit 1", 0, 2, 0, 0, 4, 0, 1u << 9, 0, 0},
        {"flag word 2 bit 18 without flag word 1 bit 0", 0, 1u << 18, 0, 0, 4, 0, 1u << 9, 0, 0},
        {"the command's last PPDU with word 3 bit 4", 1, 0, 0, 3, 4, 1u << 4, 1u << 4, 0, 0},
        {"not yet its last", 1, 0, 0, 2, 4, 1u << 4, 1u << 4 | 1u << 9, 0, 0},
        {"word 3 bits 1 and 9 give word 5 bit 21", 1, 0, 0, 0, 4, 1u << 1, 1u << 1 | 1u << 9, 0, 1u << 21},
    };
    for (const row &r : rows) {
        sched_cmd c{};
        seq_ctrl seq{};
        c.flags1 = r.flags1, c.flags2 = r.flags2, c.max_ppdus = (uint16_t)r.max_ppdus;
        seq.sched_cmd = &c;
        seq.seq_ctrl_flags = r.seq_flags;
        seq.state.seq_cmds_posted = (uint8_t)r.posted;
        uint32_t w[3] = {r.w3_in, 0, 0};
        wal_tx_user_resp_opts(&seq, w);
        EXPECT_EQ(w[0], r.w3) << r.what;
        EXPECT_EQ(w[1], r.w4) << r.what;
        EXPECT_EQ(w[2], r.w5) << r.what;
    }
}

TEST(TxPostMlo, TwoDurationsAndBands)
{
    EXPECT_EQ(wal_tx_mlo_t2_duration(17, 2, -1, 0), TX_MLO_T2_BASE_DEFAULT + 100u);
    EXPECT_EQ(wal_tx_mlo_t2_duration(17, 1, -1, 0), 0u);
    EXPECT_EQ(wal_tx_mlo_t2_duration(17, 1, 7, 0), TX_MLO_T2_BASE_DEFAULT + 7u);
    EXPECT_EQ(wal_tx_mlo_t2_duration(34, 1, 7, 123), 123u);
    EXPECT_EQ(wal_tx_mlo_t2_duration(8, 3, 7, 123), 0u);
    for (uint32_t rix : {4u, 11u})
        EXPECT_EQ(wal_tx_resp_duration(rix), 97u) << rix;
    for (uint32_t rix : {3u, 12u})
        EXPECT_EQ(wal_tx_resp_duration(rix), 349u) << rix;
    EXPECT_EQ(wal_tx_mgmt_band(5925), 2u);
    EXPECT_EQ(wal_tx_mgmt_band(5924), 1u);
    EXPECT_EQ(wal_tx_mgmt_band(2999), 0u);
    EXPECT_EQ(wal_tx_mgmt_band(7125), 2u);
    EXPECT_EQ(wal_tx_mgmt_band(7126), 1u);
}

/* The management rate of a user by the channel's band: CCK 1 Mbit/s in
 * 2.4 GHz (OFDM 6 Mbit/s for a user above 20 MHz), OFDM 6 Mbit/s in 5
 * and 6 GHz; only a sequence with its management-rate flag gives an
 * unset user its rate index and the fixed-rate flag, and never for a TID
 * with bit 13 or a sequence with bit 20. */
TEST(TxPostMlo, TheManagementRateFollowsTheBandAndTheSequencesFlag)
{
    struct row {
        const char *what;
        uint32_t mhz, bw_idx, seq_flags, tid_flags;
        uint16_t rix_before;
        uint32_t code;
        bool takes_rix, fixed;
    };
    const uint16_t kSet = 9;
    const row rows[] = {
        {"2.4 GHz", 2412, 0, TX_SEQ_F_MGMT_RATE, 0, TX_RIX_NONE, 0x0103, true, true},
        {"2999 MHz", 2999, 0, TX_SEQ_F_MGMT_RATE, 0, TX_RIX_NONE, 0x0103, true, true},
        {"2.4 GHz at 40 MHz", 2437, 1, TX_SEQ_F_MGMT_RATE, 0, TX_RIX_NONE, 0x0003, true, true},
        {"5 GHz", 5180, 0, TX_SEQ_F_MGMT_RATE, 0, TX_RIX_NONE, 0x0003, true, true},
        {"6 GHz", 5955, 2, TX_SEQ_F_MGMT_RATE, 0, TX_RIX_NONE, 0x0003, true, true},
        {"a rate already chosen", 2412, 0, TX_SEQ_F_MGMT_RATE, 0, kSet, 0x0103, false, true},
        {"no management-rate flag", 2412, 0, 0, 0, TX_RIX_NONE, 0x0103, false, false},
        {"the TID's bit 13", 2412, 0, TX_SEQ_F_MGMT_RATE, 1u << 13, TX_RIX_NONE, 0x0103, false, false},
        {"the sequence's bit 20",
         2412,
         0,
         TX_SEQ_F_MGMT_RATE | SEQ_F_LOOP_REVERT,
         0,
         TX_RIX_NONE,
         0x0103,
         false,
         false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        seq_ctrl seq{};
        seq.seq_ctrl_flags = r.seq_flags;
        wal_tid tid{};
        tid.flags = r.tid_flags;
        user_info u{};
        u.bw_idx = (uint8_t)r.bw_idx;
        u.rix = r.rix_before;
        uint16_t rate_flags = r.fixed ? 0u : TX_RATE_F_FIXED;
        EXPECT_EQ(wal_tx_mgmt_rate_setup(&seq, &tid, &rate_flags, r.mhz, &u), r.code);
        EXPECT_EQ(rate_flags, r.fixed ? TX_RATE_F_FIXED : 0u);
        if (r.takes_rix) {
            EXPECT_EQ(u.rix, rt_code_to_index(r.code, 0));
            EXPECT_EQ(wal_rate_table.rows[u.rix].rate_code, r.code);
            EXPECT_EQ(u.rate_code, r.code);
        } else {
            EXPECT_EQ(u.rix, r.rix_before);
        }
    }
}

TEST(TxPostMlo, ThePeersOwnMacGivesTheLinkNotAStop)
{
    for (uint32_t mac = 0; mac < 3; mac++) {
        tx_ppdu p{};
        wal_tx_ppdu_link_mask_set(&p, mac);
        EXPECT_EQ(p.flags, 1u << (4 + mac)) << mac;
    }
}

}  // namespace
