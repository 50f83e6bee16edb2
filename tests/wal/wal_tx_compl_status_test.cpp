/*
 * The owner threads' completion-status ring pass: the MPDUs of each
 * tx_status go back (completed in place or through the pdev's requeue
 * lists by the entry's status), the TID's counters fall, a TID with
 * nothing pending is marked drained; stale multi-link entries, TID memory
 * release, deferred requeue work, the histograms and message 29.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "chips/int/wbm_release.h"
#include "hw/hw_tqm.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/sched_algo_compl_entry_double.h"
#include "tests/wal/wal_tx_compl_env.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_enque.h"

namespace {

using tx_compl_test::TxComplTest;

class TxComplStatus : public TxComplTest {
protected:
    /* A TID with a transmit state (so that it can be marked drained) and n
     * MPDUs counted as pending. */
    wal_tid *tid_with(uint32_t tidno, uint32_t pending)
    {
        tx_send_tidq *tq = tid(tidno);
        states_.push_back(std::make_unique<tid_state>());
        tq->tid->tx = &states_.back()->tx;
        tq->tid->num_mpdus_pending = (uint16_t)pending;
        tq->tid->sw_count = pending;
        return tq->tid;
    }
    /* A host frame without a buffer to give back: its descriptor is taken
     * (pool 16), so that a release returns it. */
    wal_tid_frame *frame(uint16_t seq, uint32_t buf = 0)
    {
        wal_tid_frame *f = mpdu(seq);
        f->flags0 = WAL_TID_FRAME_F0_TAKEN;
        f->pool = WAL_ENQ_POOL_RAW;
        f->buf_addr[0] = buf;
        return f;
    }
    /* Commits a tx_status for tid with comp and the two lists. */
    void status(wal_tid *t, uint32_t comp, std::vector<wal_tid_frame *> a, std::vector<wal_tid_frame *> b = {},
                uint32_t session = 0, uint32_t flag_word = 0)
    {
        uint32_t n = 1;
        auto *s = static_cast<tx_status *>(ring_if_reserve(c->data_ring, &n));
        ASSERT_NE(s, nullptr);
        memset(s, 0, sizeof(*s));
        s->a_tail = &s->a_head;
        s->b_tail = &s->b_head;
        for (wal_tid_frame *f : a) {
            f->next = nullptr;
            *s->a_tail = f;
            s->a_tail = &f->next;
        }
        for (wal_tid_frame *f : b) {
            f->next = nullptr;
            *s->b_tail = f;
            s->b_tail = &f->next;
        }
        s->flags = a.empty() && b.empty() ? 0 : TX_STATUS_F_LISTS;
        s->tid = t;
        s->comp = comp;
        s->mlo_session_id = session;
        s->flag_word = flag_word;
        (void)ring_if_write(c->data_ring, 1, 0);
    }
    uint32_t pass()
    {
        uint32_t r = 0;
        wal_test::on_thread(WLAN_THREAD_ID_TX_DE, [&] { r = tx_send_process_compl_status_hdlr(&pdev_); });
        return r;
    }
    /* Log lines written with fmt since mark. */
    static uint32_t logged(uint32_t mark, const char *fmt)
    {
        uint32_t n = 0;
        wlan_log_mem_rec r;
        for (uint32_t s = mark; s < wlan_log_mem_written(); s++)
            if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
                n++;
        return n;
    }
    static bool sem_ready(kora_sem_t *s) { return kora_sem_try_down(s) == 0; }
    static bool drained(wal_tid *t) { return (*wal_tid_tidq_flags(t) & WAL_TIDQ_CF_DRAINED) != 0; }
    /* The WBM release ring a frame with a buffer goes back on, on fresh
     * memory of the test's DMA arena 1 (the fixture's detach takes it);
     * without it a frame with a buffer finds no room. */
    void release_ring()
    {
        rel_ = wal_test::attach_dma_ring(WAL_TX_DE_RING_FW2WBM, true, 1);
        ASSERT_NE(rel_.r, nullptr);
    }
    /* The frames handed back on the release ring since the last call, in
     * order: each entry's buffer address and its release action. */
    std::vector<std::pair<uint32_t, uint32_t>> released()
    {
        std::vector<uint32_t> w;
        const uint32_t n = hw_tqm::consume(rel_.m, &w);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t *e = &w[i * rel_.m.entry_words];
            out.emplace_back(e[0], (e[WBM_REL_SRC_WORD] >> WBM_REL_ACTION_SHIFT) & ((1u << WBM_REL_ACTION_WIDTH) - 1u));
        }
        return out;
    }
    /* The firmware frames completed in place so far, over every access
     * category. */
    uint32_t completed_in_place() const
    {
        uint32_t n = 0;
        for (uint32_t v : c->stats.ppdus_ac)
            n += v;
        return n;
    }
    bool requeue_lists_empty() const
    {
        for (const tx_mpdu_list &l : c->requeue)
            if (l.head != nullptr)
                return false;
        return true;
    }
    /* The entries the data engine's last pass timed, with a TID and without. */
    static std::pair<uint32_t, uint32_t> timed()
    {
        const tx_send_compl_stats *r = tx_send_compl_stats_get(TX_SEND_CLASS_DE, 0);
        uint32_t with = 0, without = 0;
        for (uint32_t i = 0; i < TX_SEND_COMPL_HIST_BINS; i++) {
            with += r->hist_tid[i];
            without += r->hist_no_tid[i];
        }
        return {with, without};
    }
    wal_test::dma_ring rel_;

    struct tid_state {
        wal_tid_tx tx{};
    };
    std::vector<std::unique_ptr<tid_state>> states_;
};

TEST_F(TxComplStatus, AnEmptyRingEndsThePassAtOnce)
{
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(tx_send_compl_stats_get(TX_SEND_CLASS_DE, 0)->ring_entries, 0u);
    EXPECT_EQ(timed(), (std::pair<uint32_t, uint32_t>{0, 0}));
}

/* Host frames are not completed in place: the whole list goes to the
 * requeue list of the status's reason, the TID's counters fall by its
 * length, the pass hands each frame back (its buffer on the release ring,
 * done for reason 0 and dropped for the others) and the TID is drained.
 * The passes run the lists in the order of their reasons. */
TEST_F(TxComplStatus, TheStatusChoosesTheRequeueReason)
{
    struct row {
        uint32_t comp, reason;
    };
    const row rows[] = {{0, 0}, {1, 3}, {3, 3}, {2, 1}, {6, 1}, {9, 1}};
    release_ring();
    auto action_of = [](uint32_t reason) { return reason == 0 ? 0u : WBM_REL_ACTION_DROP; };
    for (const row &r : rows) {
        SCOPED_TRACE(r.comp);
        tx_send_compl_status_reset();
        wal_tid *t = tid_with(0, 3);
        wal_tid_frame *f1 = frame(1, 0x1100), *f2 = frame(2, 0x1200), *f3 = frame(3, 0x1300);
        status(t, r.comp, {f1, f2}, {f3});
        EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
        const uint32_t a = action_of(r.reason);
        EXPECT_EQ(released(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x1100, a}, {0x1200, a}, {0x1300, a}}));
        EXPECT_EQ(t->num_mpdus_pending, 0u);
        EXPECT_EQ(t->sw_count, 0u);
        EXPECT_TRUE(drained(t));
        /* Each descriptor is back in its pool. */
        for (const wal_tid_frame *f : {f1, f2, f3})
            EXPECT_EQ(f->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
        EXPECT_EQ(c->requeue[r.reason].head, nullptr);
    }
    /* One pass over an entry of each status: the frames come back by
     * their lists' reasons, in the entries' order within one reason. */
    tx_send_compl_status_reset();
    wal_tid *t = tid_with(0, (uint32_t)(sizeof(rows) / sizeof(rows[0])));
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (uint32_t reason = 0; reason < TX_SEND_REQUEUE_REASONS; reason++)
        for (uint32_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++)
            if (rows[i].reason == reason)
                want.emplace_back(0x2000 + 0x100 * i, action_of(reason));
    for (uint32_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++)
        status(t, rows[i].comp, {frame((uint16_t)i, 0x2000 + 0x100 * i)});
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(released(), want);
}

/* Firmware frames complete in place: counted as purged, both counters
 * fall by the list's length, nothing is requeued. */
TEST_F(TxComplStatus, AListOfDoneMpdusIsPurgedAndRequeuesNothing)
{
    release_ring();
    wal_tid *t = tid_with(2, 4);
    std::vector<wal_tid_frame *> fs;
    for (uint16_t i = 0; i < 3; i++) {
        wal_tid_frame *f = frame(i, 0x1000 + 0x100u * i);
        f->desc[0] = WAL_MSDU_F_LOCAL;
        fs.push_back(f);
    }
    const uint32_t in_place = completed_in_place();
    status(t, 0, fs);
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(completed_in_place() - in_place, 3u);
    EXPECT_TRUE(released().empty()) << "no frame went back through a requeue list";
    EXPECT_EQ(t->num_mpdus_pending, 1u);
    EXPECT_EQ(t->sw_count, 1u);
    EXPECT_FALSE(drained(t));
    for (const wal_tid_frame *f : fs)
        EXPECT_EQ(f->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
}

/* The record of a send-N's frames the air took lowers its TID's counts
 * and the TID's settling frames together, whether its frames are handed
 * back or completed in place; a plain record of the same TID leaves the
 * settling frames alone. */
TEST_F(TxComplStatus, ASettlingRecordLowersItsTidsCountsAndItsSettlingFramesTogether)
{
    struct row {
        const char *what;
        bool local;    /* firmware frames, completed in place */
        bool settling; /* the record says its frames are settling */
        uint32_t left; /* settling frames of the TID after the pass */
    };
    const row rows[] = {
        {"host frames", false, true, 0},
        {"firmware frames", true, true, 0},
        {"a plain record", false, false, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        tx_send_compl_status_reset();
        wal_tid *t = tid_with(0, 3);
        ASSERT_TRUE(tx_settle_add(t, 2));
        wal_tid_frame *f1 = frame(1), *f2 = frame(2);
        if (r.local)
            f1->desc[0] = f2->desc[0] = WAL_MSDU_F_LOCAL;
        status(t, TX_COMP_OK, {f1, f2}, {}, 0, r.settling ? TX_STATUS_FW_SETTLING | 2u : 0u);
        EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
        EXPECT_EQ(t->sw_count, 1u);
        EXPECT_EQ(t->num_mpdus_pending, 1u);
        EXPECT_EQ(tx_settle_count(t), r.left);
        tx_settle_forget(t);
    }
}

/* A read of a TID's waiting frames that comes while the reader lowers a
 * settling record's counts waits until its settling went with them: it
 * never sees the frames gone from both or from neither. */
TEST(TxSettle, AReadOfTheWaitingFramesWaitsForARecordBeingReleased)
{
    static wal_tid t;
    t = wal_tid{};
    t.sw_count = 3;
    ASSERT_TRUE(tx_settle_add(&t, 1));
    auto frames = [](const wal_tid *x) { return __atomic_load_n(&x->sw_count, __ATOMIC_SEQ_CST); };
    EXPECT_EQ(tx_settle_waiting(&t, frames), 2u);
    static std::atomic<uint32_t> seen;
    static std::atomic<bool> done;
    static std::thread reader;
    seen = 0xFFFFFFFFu;
    done = false;
    /* Inside the release: the count went down, the settling not yet; a
     * read started now returns only after the release. */
    tx_settle_release(
        &t,
        1,
        [](wal_tid *x, uint32_t n) {
            __atomic_sub_fetch(&x->sw_count, n, __ATOMIC_SEQ_CST);
            reader = std::thread([] {
                seen = tx_settle_waiting(
                    &t, [](const wal_tid *y) { return __atomic_load_n(&y->sw_count, __ATOMIC_SEQ_CST); });
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(done.load()) << "the read waits for the release";
        },
        1);
    reader.join();
    EXPECT_EQ(seen.load(), 2u);
    EXPECT_EQ(tx_settle_count(&t), 0u);
    EXPECT_EQ(tx_settle_waiting(&t, frames), 2u);
}

/* The enqueue clears the drained mark that a completion set. */
TEST_F(TxComplStatus, ADrainedTidStaysDrainedUntilItsNextEnqueue)
{
    wal_tid *t = tid_with(0, 1);
    status(t, 0, {frame(1)});
    (void)pass();
    EXPECT_TRUE(drained(t));
    status(t, 0, {});
    (void)pass();
    EXPECT_TRUE(drained(t));
}

TEST_F(TxComplStatus, StatusFiveReleasesTheTidsMemoryWithoutPurging)
{
    wal_tid *t = tid_with(5, 2);
    t->owner->peer = &peer_;
    const uint32_t in_place = completed_in_place();
    status(t, 5, {});
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_NE(peer_.deleted_tidmask & (1u << 5), 0u);
    /* Nothing purged: no frame completed in place or waiting for requeue. */
    EXPECT_EQ(completed_in_place(), in_place);
    EXPECT_TRUE(requeue_lists_empty());
    EXPECT_EQ(ring_if_num_pending(c->data_ring), 0u);
}

/* A multi-link TID's entry from another recovery session is dropped with
 * the log line and counted; its MPDUs still go back, as released. */
TEST_F(TxComplStatus, AStaleRecoverySessionSkipsTheEntryButReleasesItsMpdus)
{
    wal_tid *t = tid_with(3, 2);
    __atomic_or_fetch(wal_tid_tidq_flags(t), (uint16_t)WAL_TIDQ_CF_MLO_UR, __ATOMIC_SEQ_CST);
    tx_send_mlo_ur_session_set(2);
    release_ring();
    const char *const skipped = "MLO_U.R tx_send_purge_mpdus skipped for MLO U.R Session ID mismatch.";
    const uint32_t mark = wlan_log_mem_written();
    wal_tid_frame *f1 = frame(1, 0x1100), *f2 = frame(2, 0x1200);
    status(t, 0, {f1}, {f2}, 1);
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(logged(mark, skipped), 1u);
    /* Released as dropped, although the status said the peer took them. */
    EXPECT_EQ(
        released(),
        (std::vector<std::pair<uint32_t, uint32_t>>{{0x1100, WBM_REL_ACTION_DROP}, {0x1200, WBM_REL_ACTION_DROP}}));
    EXPECT_EQ(f1->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
    EXPECT_EQ(f2->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
    /* An entry of the running session is processed (while the TID has
     * frames pending: with none, the entry is skipped as well). */
    t->num_mpdus_pending = 1;
    status(t, 0, {frame(3, 0x1300)}, {}, 2);
    (void)pass();
    EXPECT_EQ(logged(mark, skipped), 1u);
    EXPECT_EQ(released(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x1300, 0u}}));
}

/* No room to give a buffer back (no release ring here): the pass stops,
 * sets the pdev's bit and returns 2; later passes go on draining the ring
 * (the deferred work waits for the input ring's watermarks), and once a
 * pass finishes every list the bit is cleared. */
TEST_F(TxComplStatus, RequeueWorkThatCannotFinishIsDeferredAndTheRingStillDrains)
{
    wal_tid *t = tid_with(0, 3);
    wal_tid_frame *blocked = frame(1, 0x1000);
    status(t, 0, {blocked});
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_AGAIN);
    EXPECT_NE(tx_send_requeue_pending_get() & 1u, 0u);
    EXPECT_EQ(c->requeue[0].head, blocked);
    EXPECT_NE(blocked->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
    /* The ring is read all the same: the new entry's frame waits on the
     * list of its reason behind the blocked one. */
    wal_tid_frame *f2 = frame(2);
    status(t, 1, {f2});
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_AGAIN);
    EXPECT_EQ(ring_if_num_pending(c->data_ring), 0u);
    EXPECT_EQ(c->requeue[0].head, blocked);
    EXPECT_EQ(c->requeue[3].head, f2);
    /* Room again, but the quiet input ring leaves the deferred work
     * waiting: a pass with no entry hands nothing back. */
    blocked->buf_addr[0] = 0;
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_AGAIN);
    EXPECT_EQ(c->requeue[0].head, blocked);
    EXPECT_NE(blocked->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
    /* The next pass that has requeue work finishes every list. */
    wal_tid_frame *f3 = frame(3);
    status(t, 1, {f3});
    EXPECT_EQ(pass(), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(tx_send_requeue_pending_get() & 1u, 0u);
    EXPECT_TRUE(requeue_lists_empty());
    for (const wal_tid_frame *f : {blocked, f2, f3})
        EXPECT_EQ(f->flags0 & WAL_TID_FRAME_F0_TAKEN, 0u);
}

TEST_F(TxComplStatus, AStatusOfFourStops)
{
    wal_tid *t = tid_with(0, 1);
    status(t, 4, {frame(1)});
    EXPECT_COMPL_STOPS((void)pass(), "Assertion 0 failed", "wal_tx_compl_status");
}

/* Histogram buckets: 300 µs each after rounding down to 4 µs, above
 * 2999 µs the last. */
TEST(TxComplStatusHist, BucketsAreThreeHundredMicrosecondsWide)
{
    struct row {
        uint64_t us;
        uint32_t bucket;
    };
    const row rows[] = {{0, 0},
                        {299, 0},
                        {300, 1},
                        {302, 1},
                        {303, 1},
                        {599, 1},
                        {600, 2},
                        {2699, 8},
                        {2700, 9},
                        {2999, 9},
                        {3000, 10},
                        {1000000, 10}};
    for (const row &r : rows)
        EXPECT_EQ(tx_send_compl_hist_bucket(r.us), r.bucket) << r.us;
}

TEST_F(TxComplStatus, EachEntryIsTimedAndAVerySlowPassIsSnapshotted)
{
    status(tid_with(0, 1), 0, {frame(1)});
    status(nullptr, 2, {});
    (void)pass();
    const tx_send_compl_stats *r = tx_send_compl_stats_get(TX_SEND_CLASS_DE, 0);
    EXPECT_EQ(r->ring_entries, 2u);
    EXPECT_EQ(r->thread_id, (uint32_t)WLAN_THREAD_ID_TX_DE);
    EXPECT_EQ(timed(), (std::pair<uint32_t, uint32_t>{1, 1}));
    EXPECT_EQ(r->in_progress, 0u);
    /* A pass of 5 000 000 µs is not snapshotted, one longer is. */
    tx_send_compl_pass_end(TX_SEND_CLASS_DE, 0, TX_SEND_COMPL_SLOW_PASS_US);
    EXPECT_EQ(tx_send_compl_stats_snapshot_get(0)->ring_entries, 0u);
    tx_send_compl_pass_end(TX_SEND_CLASS_COMPL, 0, TX_SEND_COMPL_SLOW_PASS_US + 1);
    EXPECT_EQ(tx_send_compl_stats_snapshot_get(0)->ring_entries, 0u);
    tx_send_compl_pass_end(TX_SEND_CLASS_DE, 0, TX_SEND_COMPL_SLOW_PASS_US + 1);
    EXPECT_EQ(tx_send_compl_stats_snapshot_get(0)->ring_entries, 2u);
}

/* Signals 1 and 2 of "WLAN_TX_DE" serve the rings of MAC 0 and MAC 1; the
 * attach gives signal 1 the pdev of MAC 0. */
TEST_F(TxComplStatus, TheDataEngineServesTheRingOfEachMacOnItsOwnSignal)
{
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_TX_DE, 1), tx_send_process_compl_status_hdlr);
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_TX_DE, 2), tx_send_process_compl_status_hdlr);
    EXPECT_EQ(tx_send_de_status_sig(&pdev_), 1u);
    wal_pdev other{};
    other.mac_id = 1;
    EXPECT_EQ(tx_send_de_status_sig(&other), 2u);
}

/* Message 29: kind 7 with the scheduler completion pending runs the
 * scheduler's completion handler and posts the drain semaphore; kind 6
 * runs the DSR only while completions are processed on "WLAN TAC0". */
TEST_F(TxComplStatus, MessageTwentyNineKindSevenRunsTheSchedulerCompletion)
{
    const uint64_t p1 = (uint64_t)TX_SEND_MSG29_COMPL << 60;
    const uint32_t runs = sched_algo_compl_entry_get()->runs;
    tx_send_tac_compl_msg_hdlr(nullptr, p1, (uint32_t)(uintptr_t)&pdev_, 0);
    EXPECT_EQ(sched_algo_compl_entry_get()->runs, runs);
    EXPECT_FALSE(sem_ready(&tx_.sem[WAL_TX_SEM_DRAIN]));
    __atomic_or_fetch(&c->flags, TX_CTX_F_STAMP_AT_END, __ATOMIC_SEQ_CST);
    tx_send_tac_compl_msg_hdlr(nullptr, p1, (uint32_t)(uintptr_t)&pdev_, 0);
    EXPECT_EQ(sched_algo_compl_entry_get()->runs, runs + 1);
    EXPECT_EQ(sched_algo_compl_entry_get()->pdev, &pdev_);
    EXPECT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_DRAIN]));
}

}  // namespace
