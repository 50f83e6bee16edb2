/*
 * The TID enqueue in process, on the data engine's soc: admission and the
 * discard of a frame whose peer is not authorised, the MSDU descriptor and
 * the frame queue of an admitted frame, its trigger in the data engine's
 * ring, raw frames to the TQM, sendn ordering, the held list, refused
 * local frames, descriptors that do not exist, and the multi-link relay of
 * TID 31 (message 147 and the inter-chip message 0x3C, with the partner's
 * message checked field by field).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "sched/sched_algo_tlt.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_tqm.h"

namespace {

using namespace sched_trigger_test;

constexpr const char *kDiscardFmt =
    "WAL_DBGID_TX_DISCARD id: %x, flag:%lx, flags %x, frame cntrl %x, tid %x, type %x \n";
constexpr const char *kLocalFmt = "WAL_DBGID_TX_DISCARD local frame discarded error_code=%d";

class TxEnq : public TxSchedTest {};

/* Not authorised by the host, the station's frame is discarded: comp_type
 * 1, the access category's discard counter and the TID's drop counter move,
 * the discard line names the frame, and the host gets its buffer back with
 * 0x2000.  Nothing is queued and no trigger is written. */
TEST_F(TxEnq, AFrameOfAPeerNotAuthorisedIsDiscardedAndItsBufferGivenBack)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    clear_state(peer, QPEER_F_AUTHORIZED);
    fr_prm fr = host_frame(peer, 0, 60, 0x00802000u);
    fr.frame_control = 0x88;
    EXPECT_EQ(enque(peer, t, fr), 0u);
    EXPECT_EQ(fr.disposition, WAL_TX_DE_DISP_DISCARD);
    const tx_q_enque_stats *st = tx_q_enque_stats_get(0);
    EXPECT_EQ(st->discard_ac[WAL_TID_AC(t)], 1u);
    EXPECT_EQ(st->discard, 1u);
    EXPECT_EQ(t->stat_drops, 1u);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_DE), 0u);
    const auto lines = logs(kDiscardFmt);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<uint32_t>{WAL_TX_DE_NO_DESC, 1u, 0u, 0x88u, 0u, 0u}));
    const std::vector<rel> back = releases();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][0], 0x00802000u);
    EXPECT_EQ(back[0][2] & 0xE000u, WAL_TX_DE_REL_DROP);
}

/* Authorised, the frame lands at the tail of the TID's frame queue with
 * its descriptor filled, and one trigger for the TID reaches the data
 * engine's ring. */
TEST_F(TxEnq, AnAdmittedFrameIsQueuedWithItsDescriptorAndWakesTheScheduler)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    t->seq_base = 100;
    fr_prm fr = host_frame(peer, 0, 61);
    EXPECT_EQ(enque(peer, t, fr), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 1);
    EXPECT_EQ(TID_NUM_MPDUS_PENDING(t), 1u);
    EXPECT_EQ(t->frq.pad_last, 3u);
    const std::vector<wal_tid_frame *> q = queued(t);
    ASSERT_EQ(q.size(), 1u);
    const wal_tid_frame *d = q[0];
    EXPECT_EQ(d->desc[0], 1u);
    EXPECT_EQ(d->desc[1] & 0xFFFFu, 61u);
    EXPECT_EQ(d->desc[2] & 0x3FFFu, fr.desc_idx);
    EXPECT_EQ(d->desc[2] >> 20, 0u) << "no enqueue-time offset: bits 20-31 clear";
    EXPECT_EQ(d->desc[3] & 0xFFFFu, 100u + 61u + 4u);
    EXPECT_EQ(releases().size(), 0u) << "the buffer stays queued";
    const std::vector<sched_trigger_msg> trig = ring_take(SCHED_TRIG_RING_DE);
    ASSERT_EQ(trig.size(), 1u);
    EXPECT_EQ(trig[0].sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(trig[0].tid_num, 0u);
    EXPECT_EQ(trig[0].tidq, t);
    EXPECT_NE(t->trig_word & WAL_TID_TRIG_QUEUED, 0u);

    /* With an offset: bit 20 and the low 11 bits of offset + ms. */
    tx_q_enque_cfg *c = tx_q_enque_cfg_get(0);
    c->time_ofs[WAL_ENQ_OFS_GENERAL] = 700;
    c->ofs_valid[WAL_ENQ_OFS_GENERAL] = 1;
    fr_prm fr2 = host_frame(peer, 0, 60, 0x00803000u);
    const uint32_t before = (uint32_t)cmnos_time_ms();
    EXPECT_EQ(enque(peer, t, fr2), 0u);
    const uint32_t after = (uint32_t)cmnos_time_ms();
    const wal_tid_frame *d2 = queued(t).back();
    EXPECT_NE(d2->desc[2] & WAL_MSDU_DESC_TIME_VALID, 0u);
    const uint32_t stamp = d2->desc[2] >> 21;
    EXPECT_LE((stamp - ((700u + before) & 0x7FFu)) & 0x7FFu, after - before);
}

/* A new TID has no transmit link; a frame of a multi-link link's TID
 * takes the link its partner's record gives the TID (hardware link 5 on
 * another chip), and one whose TID no link holds none. */
TEST_F(TxEnq, AFrameOfAMultiLinkLinkSetsItsTidsTransmitLink)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(sched_tlt_tx_link_get(t), SCHED_TLT_HW_NONE) << "set at the TID's allocation";
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    ASSERT_NE(e, nullptr);
    wal_ml_peer ml{};
    wal_ml_peer_mlo mlo{};
    ml.mlo = &mlo;
    ml.id_word = 2;
    mlo.tlt_active_tids = 1u << 0;
    constexpr uint32_t kHw = 5, kChip = 3;
    ml.links[1].link_word =
        WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | kChip << WAL_ML_LINK_CHIP_SHIFT | kHw << WAL_ML_LINK_HW_SHIFT;
    wal_ml_peer *saved_ml = e->ml_peer;
    e->ml_peer = &ml;
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    struct row {
        uint32_t link_state;
        uint32_t hw;
    };
    for (const row &r : {row{1u << 0, kHw}, row{1u << 3, SCHED_TLT_HW_NONE}, row{1u << 0, kHw}}) {
        ml.links[1].link_state = r.link_state;
        fr_prm fr = host_frame(peer, 0, 60);
        EXPECT_EQ(enque(peer, t, fr), 0u);
        EXPECT_EQ(sched_tlt_tx_link_get(t), r.hw) << r.link_state;
    }
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    e->ml_peer = saved_ml;
}

/* A raw frame (msdu_flags bit 3) goes to the TQM's entrance ring and the
 * raw counters; the TID's frame queue does not change. */
TEST_F(TxEnq, ARawFrameGoesToTheTqmNotToTheFrameQueue)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    const uint32_t before = wal_tqm_enqueue_count(0);
    fr_prm fr = host_frame(peer, 0);
    fr.msdu_flags = WAL_MSDU_F_RAW; /* raw encapsulation */
    fr.pdev_tid = FR_PRM_PDEV_TID(0, 0, WAL_TX_DE_QKIND_FW);
    EXPECT_EQ(enque(peer, t, fr), 0u);
    EXPECT_EQ(wal_tqm_enqueue_count(0), before + 1);
    EXPECT_EQ(tx_q_enque_stats_get(0)->raw, 1u);
    EXPECT_EQ(tx_q_enque_stats_get(0)->raw_not_pool16, 1u);
    EXPECT_EQ(t->frq.num_mpdus, 0);
    EXPECT_EQ(ring_used(SCHED_TRIG_RING_DE), 0u);
}

/* A sendn frame goes after the sendn frames at the head, before the
 * normal ones; a holding TID takes every frame onto its held list, newest
 * first, and its main queue's counts stay. */
TEST_F(TxEnq, SendnFramesGoAheadAndAHoldingTidHoldsNewestFirst)
{
    wal_tid *t = tid_of(peer, WAL_NON_QOS_TID);
    ASSERT_NE(t, nullptr);
    std::vector<fr_prm> frs;
    const uint32_t flags[4] = {0, WAL_ENQ_F_SENDN, WAL_ENQ_F_SENDN, 0};
    std::vector<uint32_t> idx;
    for (uint32_t i = 0; i < 4; i++) {
        fr_prm fr = host_frame(peer, WAL_NON_QOS_TID, 40 + i);
        uint32_t r = 0xFF;
        on_thread(kTxDe, [&] { r = tx_q_enque_tid(peer, t, &fr, flags[i]); });
        EXPECT_EQ(r, 0u) << i;
        idx.push_back(fr.desc_idx);
    }
    std::vector<uint32_t> order;
    for (const wal_tid_frame *f : queued(t))
        order.push_back(f->index);
    EXPECT_EQ(order, (std::vector<uint32_t>{idx[1], idx[2], idx[0], idx[3]}));
    EXPECT_EQ(t->frq.tail->index, idx[3]);
    EXPECT_EQ(t->frq.num_mpdus, 4);

    t->hold_cnt = 1;
    std::vector<uint32_t> held;
    for (uint32_t i = 0; i < 3; i++) {
        fr_prm fr = host_frame(peer, WAL_NON_QOS_TID, 50);
        on_thread(kTxDe, [&] { (void)tx_q_enque_tid(peer, t, &fr, i == 1 ? WAL_ENQ_F_SENDN : 0u); });
        held.push_back(fr.desc_idx);
    }
    std::vector<uint32_t> got;
    for (const wal_tid_frame *f = t->frq.held_head; f != nullptr; f = f->next)
        got.push_back(f->index);
    EXPECT_EQ(got, (std::vector<uint32_t>{held[2], held[1], held[0]}));
    EXPECT_EQ(t->frq.held_cnt, 3u);
    EXPECT_EQ(t->frq.num_mpdus, 4);
    EXPECT_EQ(TID_NUM_MPDUS_PENDING(t), 4u);
    EXPECT_EQ(queued(t).size(), 4u);
}

/* A local frame the admission refuses stays with its caller: the discard
 * answers 3 with the local line (code 1), the TID part 2, and nothing is
 * released. */
TEST_F(TxEnq, ARefusedLocalFrameStaysWithItsCaller)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    clear_state(peer, QPEER_F_AUTHORIZED);
    fr_prm fr = host_frame(peer, 0);
    fr.msdu_flags |= WAL_MSDU_F_LOCAL;
    fr.pdev_tid = FR_PRM_PDEV_TID(0, 0, 0);
    fr_prm copy = fr;
    EXPECT_EQ(tx_q_discard(ap, &copy, 0), 3u);
    uint32_t r = 0;
    on_thread(kTxDe, [&] { r = tx_q_enque_tid(peer, t, &fr, 0); });
    EXPECT_EQ(r, 2u);
    const auto lines = logs(kLocalFmt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<uint32_t>{1u}));
    EXPECT_TRUE(releases().empty());
    EXPECT_EQ(tx_q_enque_stats_get(0)->discard_local, 2u);
}

/* A pool id or index that names no descriptor is refused with an error
 * trace and the frame discarded: its buffer comes back. */
TEST_F(TxEnq, ADescriptorThatDoesNotExistIsADiscardNotAStop)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    struct row {
        const char *name;
        uint32_t pool;
        uint32_t idx;
    } rows[] = {
        {"pool 5, index not taken by the engine", WAL_TX_DE_QKIND_FW, 3},
        {"pool 4, index past the pool", WAL_TX_DE_QKIND_FW_PATH, 200},
        {"pool 9: no pool", 9, 0},
        {"pool 16 with an index of its own", WAL_TX_DE_QKIND_TQM, 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const int traces = error_traces();
        fr_prm fr = host_frame(peer, 0, 60, 0x00804000u);
        fr.pdev_tid = FR_PRM_PDEV_TID(0, 0, r.pool);
        fr.desc_idx = r.idx;
        EXPECT_EQ(enque(peer, t, fr), 0u);
        EXPECT_NE(error_traces(), traces);
        EXPECT_EQ(t->frq.num_mpdus, 0);
        const std::vector<rel> back = releases();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0][0], 0x00804000u);
    }
    EXPECT_EQ(tx_q_enque_stats_get(0)->no_desc, 4u);
}

/* The vdev's own peers are never authorised by the host: the bss peer,
 * which carries the group frames, has its frames admitted all the same;
 * an ordinary peer is admitted once authorised (or while its delete steps
 * run, so that its frames reach its flush). */
TEST_F(TxEnq, TheVdevsBssPeerNeedsNoAuthorisation)
{
    wal_tid *t = tid_of(bss, WAL_NON_QOS_TID);
    ASSERT_NE(t, nullptr);
    clear_state(bss, QPEER_F_AUTHORIZED);
    fr_prm fr = host_frame(bss, WAL_NON_QOS_TID);
    EXPECT_EQ(enque(bss, t, fr), 0u);
    EXPECT_EQ(t->frq.num_mpdus, 1);
    EXPECT_TRUE(releases().empty());

    wal_tid *s = tid_of(peer, 0);
    ASSERT_NE(s, nullptr);
    clear_state(peer, QPEER_F_AUTHORIZED);
    set_state(peer, QPEER_F_DEL_STEP0);
    fr_prm fr2 = host_frame(peer, 0);
    EXPECT_EQ(enque(peer, s, fr2), 0u);
    EXPECT_EQ(s->frq.num_mpdus, 1);
    clear_state(peer, QPEER_F_DEL_STEP0);
}

/* A TID freed with frames queued gives their descriptors back to their
 * pools and leaves the scheduler. */
TEST_F(TxEnq, AFreedTidGivesItsDescriptorsBackAndLeavesTheScheduler)
{
    wal_tid *t = tid_of(peer, 0);
    ASSERT_NE(t, nullptr);
    fr_prm fr = host_frame(peer, 0);
    EXPECT_EQ(enque(peer, t, fr), 0u);
    ASSERT_NE(wal_tx_msdu_desc_get(0, WAL_ENQ_POOL_RAW, fr.desc_idx), nullptr);
    sched_algo_tid_register(t);
    const uint32_t q = WAL_TID_TXQ(t);
    ASSERT_EQ(ctx->txq[q].num_tids, 1u);
    wal_peer_tid_free_mem(peer, t);
    EXPECT_EQ(wal_tx_msdu_desc_get(0, WAL_ENQ_POOL_RAW, fr.desc_idx), nullptr);
    EXPECT_EQ(ctx->txq[q].num_tids, 0u);
    EXPECT_EQ(qp(peer)->sched_tid_word & QPEER_SCHED_TIDS_MASK, 0u);
}

/* A frame for a TID the peer does not have goes back to the host instead
 * of being lost. */
TEST_F(TxEnq, AFrameWithoutATidIsGivenBack)
{
    fr_prm fr = host_frame(peer, 3);
    EXPECT_EQ(enque(peer, nullptr, fr), 3u);
    EXPECT_EQ(releases().size(), 1u);
}

/* ---- multi-link TID 31 ----------------------------------------------------------------- */

/* A multi-link peer laid by hand: links on chip 0 (this one, hardware link
 * 0) and chip 1 (hardware link 2, the primary, when owner is 1). */
class TxEnqMl : public TxEnq {
protected:
    wal_ml_peer ml{};
    void SetUp() override
    {
        TxEnq::SetUp();
        if (HasFatalFailure())
            return;
        wal_soc_get()->chip_id = 0;
        ml.id_word = 2u | 7u << WAL_ML_ID_ID_SHIFT | 1u << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
        ml.links[0].link_word = WAL_ML_LINK_VALID | 0u << WAL_ML_LINK_CHIP_SHIFT | 0u << WAL_ML_LINK_HW_SHIFT;
        ml.links[0].peer_word = peer->sw_peer_id;
        ml.links[1].link_word = WAL_ML_LINK_VALID | 1u << WAL_ML_LINK_CHIP_SHIFT | 2u << WAL_ML_LINK_HW_SHIFT;
        ml.links[1].peer_word = 0x0021;
        qp(peer)->ml_peer = &ml;
        set_state(peer, QPEER_F_ML_LINK);
        /* The partner's links: 2 on chip 1, 3 on chip 2, each the far end
         * of this chip's kind-3 channel (the rings lie in the arenas). */
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        wal_soc *soc = wal_soc_get();
        memcpy(saved_chips, soc->mlo_link_chip, sizeof(saved_chips));
        memset(soc->mlo_link_chip, WAL_MLO_CHIP_NONE, sizeof(soc->mlo_link_chip));
        soc->mlo_link_chip[0] = 0;
        soc->mlo_link_chip[2] = 1;
        soc->mlo_link_chip[3] = 2;
        to_link2.open(pdev, 3, 2);
        to_link3.open(pdev, 3, 3);
    }
    void TearDown() override
    {
        to_link2.close();
        to_link3.close();
        memcpy(wal_soc_get()->mlo_link_chip, saved_chips, sizeof(saved_chips));
        platform_mem_region_reset();
        clear_state(peer, QPEER_F_ML_LINK);
        qp(peer)->ml_peer = nullptr;
        TxEnq::TearDown();
    }
    uint8_t saved_chips[WAL_SOC_MAX_CHIPS] = {};
    mlo_ipc_test::far_end to_link2, to_link3;
    fr_prm local_frame()
    {
        fr_prm fr = host_frame(peer, 31, 52, 0x00805000u);
        fr.msdu_flags = WAL_MSDU_F_LOCAL | 0x400u;
        fr.pdev_tid = FR_PRM_PDEV_TID(0, 31, 3) | 1u << 12;
        fr.desc_idx = 9;
        fr.frame_control = 0xD0;
        return fr;
    }
};

/* Owned by the other chip, the frame leaves as message 0x3C to that
 * chip's link and never enters a local queue; from another thread it
 * first travels to "WLAN_TX_DE" as message 147 of 84 bytes. */
TEST_F(TxEnqMl, ATid31FrameOfAPeerOwnedByTheOtherChipLeavesAsMessage0x3C)
{
    fr_prm fr = local_frame();
    uint32_t r = 0xFF;
    on_thread(kTxDe, [&] { r = ar_wal_tx_q_enque_ipc_send(peer, nullptr, &fr, nullptr, 31); });
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(wal_peer_get_tid(peer, 31), nullptr) << "no local queue";
    const auto sent = to_link2.take();
    ASSERT_EQ(sent.size(), 1u) << "on the channel to link 2";
    ASSERT_EQ(sent[0].size(), WAL_ENQ_IPC_MSG_BYTES);
    EXPECT_TRUE(to_link3.take().empty());
    wal_tx_enq_ipc_msg m;
    wal_tx_enq_ipc_msg_unpack(sent[0].data(), &m);
    EXPECT_EQ(m.type, 0x3Cu);
    EXPECT_EQ(m.link_bit, 1u << 2);
    EXPECT_EQ(m.src_link, 0u);
    EXPECT_EQ(m.link_idx, 1u);
    EXPECT_EQ(m.ml_peer_id, 7u);
    EXPECT_EQ(m.buf_word, (31u << 4) | (1u << 12) | (3u << 15));
    EXPECT_EQ(m.buf_id, 9u);
    EXPECT_EQ(m.paddr_lo, 0x00805000u);
    EXPECT_EQ(m.len, 52u);

    /* From "WLAN BE": message 147 to "WLAN_TX_DE", whose handler sends it. */
    fr_prm fr2 = local_frame();
    on_thread(kBe, [&] { r = ar_wal_tx_q_enque_ipc_send(peer, nullptr, &fr2, nullptr, 31); });
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(to_link2.take().empty());
    std::vector<msg> msgs = take(kTxDe);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WAL_ENQ_RELAY_MSG_ID);
    ASSERT_EQ(msgs[0].payload.size(), 84u);
    on_thread(kTxDe, [&] { tx_q_enque_relay_hdlr(nullptr, msgs[0].payload.data(), 84); });
    EXPECT_EQ(to_link2.take().size(), 1u);
    EXPECT_EQ(wal_peer_get_tid(peer, 31), nullptr);
}

/* A message 147 whose request the owner's enqueue refuses (a frame for the
 * TQM without a buffer) never stops the image: a local frame the
 * local-frame path hands to the MAC itself stays with that path, untraced;
 * one to be queued on its TID without a descriptor, or a frame without the
 * local flag, is traced; each is counted as refused. */
TEST_F(TxEnqMl, ARefusedRelayNeverStopsTheImage)
{
    ml.id_word = 2u | 7u << WAL_ML_ID_ID_SHIFT | 0u << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
    struct relay_case {
        const char *what;
        uint32_t msdu_flags;
        uintptr_t how;
        bool traced;
    };
    const relay_case cases[] = {
        {"a local frame the MAC gets from its sender", WAL_MSDU_F_LOCAL | WAL_MSDU_F_RAW, 0x420u, false},
        {"a local frame to be queued, no descriptor", WAL_MSDU_F_LOCAL | WAL_MSDU_F_RAW, 0x1400u, true},
        {"a frame without the local flag", WAL_MSDU_F_RAW, 0x420u, true},
        {"a frame without the local flag or a context", WAL_MSDU_F_RAW, 0u, true},
    };
    for (const relay_case &c : cases) {
        SCOPED_TRACE(c.what);
        fr_prm fr = local_frame();
        fr.msdu_flags = c.msdu_flags;
        fr.buf_addr[0] = fr.buf_addr[1] = 0;
        fr.desc_idx = 0x3FFF;
        const tx_q_enque_stats before = *tx_q_enque_stats_get(0);
        uint32_t r = 0xFF;
        on_thread(kBe, [&] { r = ar_wal_tx_q_enque_ipc_send(peer, nullptr, &fr, (void *)c.how, 31); });
        EXPECT_EQ(r, 0u);
        std::vector<msg> msgs = take(kTxDe);
        ASSERT_EQ(msgs.size(), 1u);
        const int traces = error_traces();
        on_thread(kTxDe, [&] { tx_q_enque_relay_hdlr(nullptr, msgs[0].payload.data(), 84); });
        EXPECT_EQ(error_traces() != traces, c.traced);
        EXPECT_EQ(tx_q_enque_stats_get(0)->relay_refused, before.relay_refused + 1);
        EXPECT_TRUE(to_link2.take().empty()) << "the owner's chip sends nothing to a partner";
    }
}

TEST(TxEnqIpc, Message0x3CGoldenBytes)
{
    wal_tx_enq_ipc_msg m{};
    m.type = 0x3C;
    m.link_bit = 0x04;
    m.src_link = 1;
    m.link_idx = 2;
    m.ml_peer_id = 0x123;
    m.frame[0] = 0x11111111u;
    m.frame[1] = 0x22222222u;
    m.frame[2] = 0x000100D0u;
    m.buf_word = 0x81F0u;
    m.buf_id = 0x2A;
    m.paddr_lo = 0x80001000u;
    m.paddr_hi = 0x5u;
    m.len = 60;
    m.msdu_flags = 0x400u;
    uint8_t b[WAL_ENQ_IPC_MSG_BYTES];
    wal_tx_enq_ipc_msg_pack(&m, b);
    const uint8_t want[WAL_ENQ_IPC_MSG_BYTES] = {
        0x3C, 0x04, 0x01, 0x02, 0x23, 0x01, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22,
        0xD0, 0x00, 0x01, 0x00, 0xF0, 0x81, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
        0x05, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(b, want, sizeof(b)), 0);
    wal_tx_enq_ipc_msg back;
    wal_tx_enq_ipc_msg_unpack(b, &back);
    EXPECT_EQ(memcmp(&back, &m, sizeof(m)), 0);
}

/* Every field of a partner's message is the partner's: a message that is
 * short, of another type, names a multi-link peer id out of range (this
 * soc keeps none) or a link beyond four, or no local frame, is dropped,
 * counted and completed back to its sender's chip with status 2 (a local
 * frame completion on the sender's link, link 3 of chip 2); none stops
 * the image. */
TEST_F(TxEnqMl, APartnersMessageOutOfRangeIsDroppedAndCompletedBack)
{
    struct row {
        const char *name;
        uint32_t len;
        uint8_t type;
        uint16_t ml_id;
        uint8_t link_idx;
        uint32_t flags;
        bool back;
    } rows[] = {
        {"short", 20, 0x3C, 7, 0, WAL_MSDU_F_LOCAL, false},
        {"another type", 48, 0x3D, 7, 0, WAL_MSDU_F_LOCAL, true},
        {"multi-link id 0", 48, 0x3C, 0, 0, WAL_MSDU_F_LOCAL, true},
        {"multi-link id at the maximum", 48, 0x3C, 0xFFF, 0, WAL_MSDU_F_LOCAL, true},
        {"link index 4", 48, 0x3C, 7, 4, WAL_MSDU_F_LOCAL, true},
        {"link index 255", 48, 0x3C, 7, 255, WAL_MSDU_F_LOCAL, true},
        {"not a local frame", 48, 0x3C, 7, 0, 0, true},
        {"a raw frame with encapsulation", 48, 0x3C, 7, 0, WAL_MSDU_F_LOCAL | WAL_MSDU_F_RAW | 1u, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t dropped = tx_q_enque_stats_get(0)->ipc_dropped;
        wal_tx_enq_ipc_msg m{};
        m.type = r.type;
        m.src_link = 3;
        m.link_idx = r.link_idx;
        m.ml_peer_id = r.ml_id;
        m.frame[0] = 0xC0C0C0C0u;
        m.buf_id = 5;
        m.msdu_flags = r.flags;
        m.paddr_lo = 0xDEAD0000u;
        uint8_t b[WAL_ENQ_IPC_MSG_BYTES];
        wal_tx_enq_ipc_msg_pack(&m, b);
        on_thread(kTxDe, [&] { ar_wal_tx_q_enque_ipc_msg_handler(b, r.len); });
        EXPECT_EQ(tx_q_enque_stats_get(0)->ipc_dropped, dropped + 1);
        EXPECT_TRUE(releases().empty()) << "a partner's buffer is never released here";
        const auto back = to_link3.take();
        EXPECT_TRUE(to_link2.take().empty());
        if (!r.back) {
            EXPECT_TRUE(back.empty());
            continue;
        }
        ASSERT_EQ(back.size(), 1u);
        const uint32_t cookie = WAL_LOCAL_COOKIE(5u, 2u, 0u);
        const uint8_t want[12] = {WAL_ENQ_IPC_COMPL_TYPE,
                                  1u << 3,
                                  0,
                                  0,
                                  (uint8_t)cookie,
                                  (uint8_t)(cookie >> 8),
                                  (uint8_t)(cookie >> 16),
                                  0,
                                  2,
                                  0,
                                  0,
                                  0};
        EXPECT_EQ(memcmp(back[0].data(), want, sizeof(want)), 0);
    }
}

/* A short message 147 (only the firmware sends it) is traced and dropped. */
TEST_F(TxEnq, AShortRelayMessageIsTracedAndDropped)
{
    const int traces = error_traces();
    uint8_t b[40] = {};
    on_thread(kTxDe, [&] { tx_q_enque_relay_hdlr(nullptr, b, sizeof(b)); });
    EXPECT_NE(error_traces(), traces);
}

}  // namespace
