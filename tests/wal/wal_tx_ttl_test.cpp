/*
 * MSDU time to live and the hardware queue flush, in process on the data
 * engine's soc: host frames queued on a TID of the station expire by the
 * vdev's TTL of their category (a TTL of 0 touches nothing, work in
 * flight defers the pass, an expiry stamped before a wrap of the 12-bit
 * time expires after it), the threshold that never wraps, and the flush
 * of hardware queues through the MAC model's flush registers: a queue
 * already flushing is reported and not written again, one whose done bit
 * is held back is still handed on with an error trace, and the interrupt
 * path's per-queue flush finds the PPDU in flight.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hw_tqm.h"
#include "tests/support/sched_trigger_fixture.h"
#include "wal/wal_monitor.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_ttl.h"

namespace {

using namespace sched_trigger_test;

const char *const kInflightLog = "TTL tid:%d ppdu:%d %d,cmd:%d txq_id:%d,flg:%x %x,caller:%x";
const char *const kDroppedLog = "TTL dropped count:%d, tid:%d";

class TxTtl : public TxSchedTest {
protected:
    void SetUp() override
    {
        TxSchedTest::SetUp();
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        /* The MAC time is past any TTL the tests set (a fresh virtual
         * clock starts at 0, where no frame can have outlived one yet). */
        kora_sim::advance_ticks(kora_us_to_ticks(1000000));
        g_tx_send_ttl_cfg = tx_send_ttl_cfg{};
        tid = tid_of(peer, 0);
        ac = WAL_TID_AC(tid) > 3 ? 0u : WAL_TID_AC(tid);
    }
    void TearDown() override
    {
        for (uint32_t a = 0; a < TX_SEND_TTL_ACS; a++)
            tx_send_vdev_ttl_set(ap, a, 0);
        kora_sim::set_virtual_clock(false);
        TxSchedTest::TearDown();
    }
    /* Queues n host frames on the TID, each with expiry stamp (bits 20-31
     * of word 2; 0 none). */
    void queue(uint32_t n, uint32_t stamp)
    {
        for (uint32_t i = 0; i < n; i++) {
            fr_prm fr = host_frame(peer, 0, 60, 0x00801000u + (queued(tid).size() + 1) * 0x100u);
            ASSERT_EQ(enque(peer, tid, fr), 0u);
            wal_tid_frame *f = tid->frq.tail;
            ASSERT_NE(f, nullptr);
            f->desc[2] = (f->desc[2] & 0xFFFFFu) | stamp << 20;
        }
    }
    uint32_t check()
    {
        uint32_t r = 0xFF;
        on_thread(kSched, [&] { r = tx_send_ttl_check(pdev, tid); });
        return r;
    }
    /* Moves the virtual clock to the next time whose 32 ms count is
     * units (mod 4096). */
    static void clock_to_units(uint32_t units)
    {
        const uint64_t now = cmnos_time_ms();
        uint64_t target = (now & ~0x1FFFFull) + (uint64_t)units * 32u;
        if (target <= now)
            target += 0x20000u;
        /* Half a millisecond more: the tick-to-ms conversion rounds down. */
        kora_sim::advance_ticks(kora_us_to_ticks((target - now) * 1000u + 500u));
    }
    wal_tid *tid = nullptr;
    uint32_t ac = 0;
};

/* A TTL of 0 for the TID's category: 0, the queue untouched. */
TEST_F(TxTtl, ATtlOfZeroLeavesTheQueueAlone)
{
    queue(2, 1);
    const auto before = queued(tid);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(queued(tid), before);
    EXPECT_TRUE(logs(kDroppedLog).empty());
    EXPECT_EQ(g_tx_send_ttl_cfg.expired, 0u);
}

/* PPDUs in the hardware or a pending command: 5, the log with the TID,
 * the counts and the transmit queue, the pass left pending (a TID whose
 * host frames the TQM does not hold). */
TEST_F(TxTtl, WorkInFlightDefersThePassWithItsLog)
{
    __atomic_fetch_and(&tid->flags, ~WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
    ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 100), 0u);
    /* Stamped to expire now. */
    queue(1, tx_send_ttl_stamp(cmnos_time_ms(), 0));
    tid->hw_count = 2;
    EXPECT_EQ(check(), TX_SEND_TTL_INFLIGHT);
    auto l = logs(kInflightLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 0u);
    EXPECT_EQ(l[0][1], 2u);
    EXPECT_EQ(l[0][3], 0u);
    EXPECT_EQ(l[0][4], WAL_TID_TXQ(tid));
    EXPECT_TRUE(tx_send_ttl_pending(tid));
    EXPECT_EQ(queued(tid).size(), 1u);
    tid->hw_count = 0;
    tid->sched_cmds = 1;
    EXPECT_EQ(check(), TX_SEND_TTL_INFLIGHT);
    tid->sched_cmds = 0;
    EXPECT_EQ(check(), 0u);
    EXPECT_FALSE(tx_send_ttl_pending(tid));
    EXPECT_EQ(queued(tid).size(), 0u);
}

/* Stamped to expire at 0xFFF, just before the wrap: alive at 0xFFE,
 * expired at 0x001 after the wrap; the frame behind it, stamped after the
 * wrap, stays.  The expired frame is completed as dropped and logged. */
TEST_F(TxTtl, AFrameStampedBeforeTheWrapExpiresAfterIt)
{
    ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 64), 0u);
    clock_to_units(0xFFE);
    ASSERT_EQ((cmnos_time_ms() >> 5) & 0xFFFu, 0xFFEu);
    const uint32_t first = tx_send_ttl_stamp(cmnos_time_ms(), 32);
    ASSERT_EQ(first, 0xFFFu);
    queue(1, first);
    queue(1, tx_send_ttl_stamp(cmnos_time_ms(), 3200));
    wal_tid_frame *second = queued(tid)[1];
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(queued(tid).size(), 2u);
    kora_sim::advance_ticks(kora_us_to_ticks(96000));
    ASSERT_EQ((cmnos_time_ms() >> 5) & 0xFFFu, 0x001u);
    EXPECT_EQ(check(), 0u);
    ASSERT_EQ(queued(tid).size(), 1u);
    EXPECT_EQ(queued(tid)[0], second);
    EXPECT_EQ(tid->frq.num_mpdus, 1);
    auto l = logs(kDroppedLog);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 1u);
    EXPECT_EQ(l[0][1], 0u);
    EXPECT_EQ(g_tx_send_ttl_cfg.expired, 1u);
}

/* The wrap-safe comparison over the phase bit. */
TEST_F(TxTtl, TheExpiryComparisonIsWrapSafe)
{
    struct row {
        uint32_t expiry, now_units;
        bool expired;
    };
    const row rows[] = {
        {0xFFF, 0xFFE, false},
        {0xFFF, 0xFFF, true},
        {0xFFF, 0x001, true},
        {0x005, 0xFF0, false},
        {0x005, 0x004, false},
        {0x005, 0x006, true},
        {0x7FF, 0x800, true},
        {0x800, 0x7FF, false},
    };
    for (const row &r : rows)
        EXPECT_EQ(tx_send_ttl_expired(r.expiry, (uint64_t)r.now_units << 5), r.expired)
            << std::hex << r.expiry << " at " << r.now_units;
}

/* Soon after start the MAC time is below the TTL: the threshold is 0,
 * not a wrapped time in the future. */
TEST_F(TxTtl, TheThresholdClampsAtZeroBeforeTheTtlHasPassed)
{
    ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 1000), 0u);
    uint32_t ttl_us = 0;
    EXPECT_EQ(tx_send_ttl_threshold(tid, 500000, &ttl_us), 0u);
    EXPECT_EQ(ttl_us, 1000000u);
    EXPECT_EQ(tx_send_ttl_threshold(tid, 2500000, nullptr), 1500000u);
    EXPECT_EQ(tx_send_vdev_ttl_set(ap, 4, 10), 3u);
}

/* ---- the TQM's expiry of the host frames it holds ----------------------------------------------- */

class TqmTtl : public TxTtl {
protected:
    void SetUp() override
    {
        TxTtl::SetUp();
        if (HasFatalFailure())
            return;
        hw_tqm::clear();
        __atomic_fetch_or(&tid->flags, WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
        ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 100), 0u);
    }
    void TearDown() override
    {
        for (uint32_t q = 0; q < 5; q++)
            if (tid->tx != nullptr && tid->tx->msduq_hwq[q] != 0) {
                wal_tqm_free_msduq_info(tid->tx->msduq_hwq[q] - 1u);
                tid->tx->msduq_hwq[q] = 0;
            }
        tid->msduq_bmap = 0;
        hw_tqm::clear();
        TxTtl::TearDown();
    }
    /* MSDU queue q of the TID with msdus MSDUs in it; returns its
     * information index. */
    uint32_t msduq(uint32_t q, uint32_t msdus)
    {
        const uint32_t idx = wal_tqm_alloc_msduq_info(peer->sw_peer_id, WAL_TID_NO(tid), q);
        EXPECT_NE(idx, WAL_TQM_MSDUQ_INFO_NONE);
        wal_tqm_msduq_info_at(idx)->w1 = msdus & WAL_TQM_MSDUQ_INFO_COUNT_MASK;
        tid->tx->msduq_hwq[q] = (uint16_t)(idx + 1u);
        tid->msduq_bmap |= 1u << q;
        return idx;
    }
    /* The TQM commands the scheduler thread's queue sent, as the TQM got
     * them (word 7 the sub-operation). */
    std::vector<std::vector<uint32_t>> sent()
    {
        on_thread(kTqm, [] {
            uint32_t more = 0;
            wal_tqm_dispatch_cmd(0, 0, &more);
        });
        return hw_tqm::commands();
    }
    static uint32_t sub_ops(const std::vector<std::vector<uint32_t>> &cmds, uint32_t sub)
    {
        uint32_t n = 0;
        for (const auto &c : cmds)
            n += c.size() > 7 && c[7] == sub;
        return n;
    }
};

/* With a PPDU of the TID in flight, a TID whose host frames the TQM holds
 * has its queues expired by the TQM: one expiry per live MSDU queue (not
 * the one being flushed), then the TID's flush; the pass is not left
 * pending.  A second check at once is not forced and sends nothing. */
TEST_F(TqmTtl, InFlightTqmFramesGetAnExpiryPerQueueAndTheFlush)
{
    msduq(0, 40);
    msduq(1, 40);
    msduq(2, 40);
    tid->msduq_bmap |= 1u << (5 + 2); /* queue 2 is being flushed */
    tid->hw_count = 1;
    EXPECT_EQ(check(), TX_SEND_TTL_INFLIGHT);
    EXPECT_FALSE(tx_send_ttl_pending(tid));
    auto cmds = sent();
    EXPECT_EQ(sub_ops(cmds, TX_SEND_TQM_SUB_MSDUQ_EXPIRE), 2u);
    EXPECT_EQ(sub_ops(cmds, TX_SEND_TQM_SUB_TTL_FLUSH), 1u);
    EXPECT_EQ(g_tx_send_ttl_cfg.tqm_expiries, 2u);
    EXPECT_EQ(g_tx_send_ttl_cfg.tqm_flushes, 1u);
    hw_tqm::clear();
    EXPECT_EQ(check(), TX_SEND_TTL_INFLIGHT);
    EXPECT_TRUE(sent().empty());
    tid->hw_count = 0;
}

/* The expiry's threshold is the oldest time a frame may have been queued
 * at: now minus the TTL, in microseconds, in the command's parameters. */
TEST_F(TqmTtl, TheExpiryCarriesTheThreshold)
{
    msduq(0, 40);
    kora_sim::advance_ticks(kora_us_to_ticks(500000));
    uint64_t lo = 0, hi = 0;
    on_thread(kSched, [&] {
        const uint64_t now = cmnos_time_us();
        lo = tx_send_ttl_threshold(tid, now, nullptr);
        EXPECT_EQ(tx_send_tqm_msdu_ttl(pdev, tid, 1), 0u);
        hi = tx_send_ttl_threshold(tid, cmnos_time_us(), nullptr);
    });
    auto cmds = sent();
    ASSERT_EQ(sub_ops(cmds, TX_SEND_TQM_SUB_MSDUQ_EXPIRE), 1u);
    const auto &c = cmds[0];
    bool found = false;
    for (size_t w = 0; w + 1 < c.size(); w++) {
        const uint64_t v = (uint64_t)c[w] | (uint64_t)c[w + 1] << 32;
        found = found || (v >= lo && v <= hi && v != 0);
    }
    EXPECT_TRUE(found) << "threshold between " << lo << " and " << hi;
}

/* A queue that drains fast (more than 99 dequeues and no more MSDUs than
 * dequeues x TTL(us) / 2^20) has nothing old: no expiry for it. */
TEST_F(TqmTtl, AFastDrainingQueueIsSkipped)
{
    const uint32_t fast = msduq(0, 10);
    msduq(1, 10);
    wal_monitor_msduq_count(fast, 0, 200, 0); /* 200 x 100000 / 2^20 = 19 */
    on_thread(kSched, [&] { EXPECT_EQ(tx_send_tqm_msdu_ttl(pdev, tid, 1), 0u); });
    EXPECT_EQ(sub_ops(sent(), TX_SEND_TQM_SUB_MSDUQ_EXPIRE), 1u);
    *wal_monitor_msduq_get(fast) = wal_monitor_msduq{};
}

/* Schedule commands still in flight: the expiries go out, the flush waits
 * (the pass is marked pending). */
TEST_F(TqmTtl, PendingCommandsHoldTheFlushBack)
{
    msduq(0, 40);
    tid->sched_cmds = 1;
    on_thread(kSched, [&] { EXPECT_EQ(tx_send_tqm_msdu_ttl(pdev, tid, 1), 0u); });
    tid->sched_cmds = 0;
    auto cmds = sent();
    EXPECT_EQ(sub_ops(cmds, TX_SEND_TQM_SUB_MSDUQ_EXPIRE), 1u);
    EXPECT_EQ(sub_ops(cmds, TX_SEND_TQM_SUB_TTL_FLUSH), 0u);
    EXPECT_TRUE(tx_send_ttl_pending(tid));
}

/* No TTL for the category, or an empty TID: 4 and nothing sent. */
TEST_F(TqmTtl, NoTtlOrAnEmptyTidSendsNothing)
{
    msduq(0, 40);
    ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 0), 0u);
    on_thread(kSched, [&] { EXPECT_EQ(tx_send_tqm_msdu_ttl(pdev, tid, 1), TX_SEND_TQM_TTL_NONE); });
    ASSERT_EQ(tx_send_vdev_ttl_set(ap, ac, 100), 0u);
    __atomic_fetch_or(&tid->tx->tidq_flags, (uint16_t)WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
    on_thread(kSched, [&] { EXPECT_EQ(tx_send_tqm_msdu_ttl(pdev, tid, 1), TX_SEND_TQM_TTL_NONE); });
    __atomic_fetch_and(&tid->tx->tidq_flags, (uint16_t)~WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
    EXPECT_TRUE(sent().empty());
}

/* ---- hardware queue flush ---------------------------------------------------------------------- */

class HwqFlush : public TxTtl {
protected:
    void SetUp() override
    {
        TxTtl::SetUp();
        if (HasFatalFailure())
            return;
        *tx_send_hwq_flush_state_get(pdev) = tx_send_hwq_flush_state{};
        hw_mac_xmit::reset();
        done_clear();
    }
    void TearDown() override
    {
        hw_mac_xmit::reset();
        *tx_send_hwq_flush_state_get(pdev) = tx_send_hwq_flush_state{};
        TxTtl::TearDown();
    }
    static void done_clear() { hw_model::poke(hw_mac_xmit::QUEUE_FLUSH_DONE_REG, 0); }
    uint32_t flush(uint32_t mask, tx_send_hwq_flush_rec *rec)
    {
        uint32_t r = 0xFFFFFFFFu;
        on_thread(kTac, [&] { r = tx_send_hwq_flush_mask(pdev, mask, rec); });
        return r;
    }
    static constexpr uint32_t kTac = 6;
};

/* Queue 4 flushes once; asked again while it flushes it is returned in
 * the result and not written again; when its flush ends it can flush
 * again. */
TEST_F(HwqFlush, AQueueAlreadyFlushingIsReportedAndNotRequestedAgain)
{
    tx_send_hwq_flush_rec rec{};
    EXPECT_EQ(flush(1u << 4, &rec), 0u);
    EXPECT_EQ(rec.handed, 1u << 4);
    EXPECT_EQ(rec.not_done, 0u);
    EXPECT_EQ(hw_mac_xmit::queue_flushes(), (std::vector<uint32_t>{1u << 4}));
    EXPECT_EQ(flush(1u << 4 | 1u << 6, &rec), 1u << 4);
    EXPECT_EQ(rec.handed, 1u << 6);
    EXPECT_EQ(hw_mac_xmit::queue_flushes(), (std::vector<uint32_t>{1u << 4, 1u << 6}));
    tx_send_hwq_flush_end(pdev, 4);
    EXPECT_EQ(flush(1u << 4, &rec), 0u);
    EXPECT_EQ(hw_mac_xmit::queue_flushes().size(), 3u);
}

/* With the done bit held back the queue is polled three times, handed on
 * all the same and an error trace written. */
TEST_F(HwqFlush, AQueueThatNeverReportsDoneIsStillHandedOnWithAnErrorTrace)
{
    hw_mac_xmit::hold(hw_mac_xmit::answer::queue_flush, true);
    const int before = error_traces();
    tx_send_hwq_flush_rec rec{};
    EXPECT_EQ(flush(1u << 2, &rec), 0u);
    EXPECT_EQ(rec.handed, 1u << 2);
    EXPECT_EQ(rec.not_done, 1u << 2);
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_EQ(tx_send_hwq_flush_state_get(pdev)->not_done, 1u);
}

/* The transmit context stopped: nothing is flushed. */
TEST_F(HwqFlush, AStoppedTransmitContextFlushesNothing)
{
    auto *t = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(t, nullptr);
    const uint8_t saved = t->state;
    t->state = (uint8_t)(saved | 0x2u);
    tx_send_hwq_flush_rec rec{};
    EXPECT_EQ(flush(1u << 3, &rec), 0u);
    EXPECT_EQ(rec.handed, 0u);
    EXPECT_TRUE(hw_mac_xmit::queue_flushes().empty());
    t->state = saved;
}

/* The interrupt path's per-queue flush writes the flush and takes the
 * queue's oldest PPDU still in the hardware as the one in flight; the
 * flushed-queue processing ends the flush. */
TEST_F(HwqFlush, ThePerQueueFlushOfTheInterruptPathFindsThePpduInFlight)
{
    auto *t = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(t, nullptr);
    tx_send_hwq *h = &t->hwqs[5];
    seq_ctrl s{};
    tx_ppdu done{}, flying{}, next{};
    done.next = &flying;
    flying.next = &next;
    flying.flags = TX_PPDU_F_IN_HWQ;
    flying.ppdu_id = 0x1234;
    next.flags = TX_PPDU_F_IN_HWQ;
    s.ppdu_head = &done;
    seq_ctrl *saved = h->seq_head;
    h->seq_head = &s;
    on_thread(kTac, [&] { tx_send_hwq_flush_isr(pdev, 5); });
    h->seq_head = saved;
    const tx_send_hwq_flush_state *st = tx_send_hwq_flush_state_get(pdev);
    EXPECT_EQ(st->in_flight[5], &flying);
    EXPECT_NE(st->flushed & 1u << 5, 0u);
    EXPECT_NE(st->flushing & 1u << 5, 0u);
    EXPECT_EQ(hw_mac_xmit::queue_flushes(), (std::vector<uint32_t>{1u << 5}));
    tx_send_hwq_flush_end(pdev, 5);
    EXPECT_EQ(st->flushing & 1u << 5, 0u);
}

}  // namespace
