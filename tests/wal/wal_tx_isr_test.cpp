// The transmit interrupt and its status processor on a pdev with the
// hardware scheduler model: isr_hdlr's request word, the resume flush, the
// end of a queue's flush, the hand-over of finished PPDUs to "WLAN TAC0",
// message 24, the processor's errors on what the model's rings carry, and
// the PPDU-done accounting of a user's MPDUs.  isr_hdlr runs on a thread
// of its own that plays the interrupt's service thread (registered as
// WLAN thread 12) or a WLAN thread that receives message 24.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

#include "chips/int/mac.h"
#include "chips/int/tx_mpdu.h"
#include "chips/int/tx_ppdu_tlv.h"
#include "chips/int/tx_status_tlv.h"
#include "hw/hw_air.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/paprd_rig.h"
#include "tests/support/paprd_training.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/wal/wal_tx_compl_env.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_isr_testing.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_bw.h"
#include "whal/whal_xmit_desc.h"

namespace {

using tx_compl_test::TxComplTest;

constexpr uint32_t W = hw_hwsch::MAC_WINDOW;

class TxIsr : public TxComplTest {
public:
    void SetUp() override
    {
        TxComplTest::SetUp();
        /* The queue flushes a test starts are the MAC's: put back after. */
        saved_flush_ = *tx_send_hwq_flush_state_get(&pdev_);
        x = c->isr;
        wlan_dbg_trace_init();
        wlan_dbg_trace_set_module_mask(0, 0xFFFFFFFFu);
        wlan_dbg_trace_set_category_mask(WAL_TX_TRACE_MODULE, 0xFFu);
    }
    void TearDown() override
    {
        *tx_send_hwq_flush_state_get(&pdev_) = saved_flush_;
        TxComplTest::TearDown();
    }
    tx_send_hwq_flush_state saved_flush_{};

    /* Runs fn on a thread registered as WLAN thread id (none: left as it
     * is, an RTOS thread outside the table). */
    template <typename F>
    static void on_thread(uint32_t id, F fn)
    {
        std::thread t([&] {
            if (id != CMNOS_THREAD_ID_NONE)
                cmnos_thread_register_current(id, wlan_thread_names[id]);
            fn();
        });
        t.join();
    }
    void isr()
    {
        on_thread(TX_SEND_ISR_THREAD, [this] { (void)isr_hdlr(&pdev_); });
    }
    void process()
    {
        on_thread(TX_SEND_ISR_THREAD, [this] { tx_send_status_process(&pdev_); });
    }

    /* The committed elements of the ISR status ring, oldest first. */
    std::vector<isr_status *> committed()
    {
        std::vector<isr_status *> v;
        for (uint32_t i = 0; i < ring_if_get_commit_idx(c->isr_ring); i++)
            v.push_back(static_cast<isr_status *>(ring_if_entry_addr(c->isr_ring, i)));
        return v;
    }
    uint32_t flags() const { return __atomic_load_n(&c->flags, __ATOMIC_SEQ_CST); }

    /* A command-status-ring entry of the model's ring, as the hardware
     * writes it. */
    void cs_entry(uint32_t tag, std::initializer_list<uint32_t> payload)
    {
        uint32_t w[WHAL_HWSCH_CS_WORDS] = {};
        w[0] = tag << 1 | (WHAL_HWSCH_CS_WORDS * 4 - 8) << 10;
        uint32_t i = 2;
        for (uint32_t p : payload)
            w[i++] = p;
        ASSERT_EQ(hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, w, 1, hwio_read(W + 0x1A15C)), 1u);
    }
    /* A 32-byte TLV of the FES status ring. */
    static std::vector<uint32_t> tlv(uint32_t tag, uint32_t w0 = 0, uint32_t w1 = 0, uint32_t inst = 0)
    {
        std::vector<uint32_t> t(8, 0);
        t[0] = tag << 1 | 24u << 10 | inst << 26;
        t[2] = w0;
        t[3] = w1;
        return t;
    }
    /* Writes TLVs at the model's FES head, then fills the page with
     * accepted TLVs, so that the reader may take them. */
    void fes(std::vector<std::vector<uint32_t>> tlvs)
    {
        std::vector<uint32_t> w;
        for (auto &t : tlvs)
            w.insert(w.end(), t.begin(), t.end());
        while ((hw_hwsch::fes_head() + w.size()) % WHAL_HWSCH_FES_PAGE_WORDS != 0) {
            auto q = tlv(0x48);
            w.insert(w.end(), q.begin(), q.end());
        }
        ASSERT_TRUE(hw_hwsch::inject_fes(w.data(), (uint32_t)w.size()));
    }
    /* The trace records of the interrupt side (id 2) since n records. */
    std::vector<std::array<uint32_t, 3>> isr_traces(uint32_t since)
    {
        const wlan_dbg_trace_ctl *t = wlan_dbg_trace_ctl_get();
        std::vector<std::array<uint32_t, 3>> v;
        for (uint32_t i = since; i < t->wr_cnt; i++) {
            const uint8_t *r = t->recs + (i % t->num_recs) * WLAN_DBG_TRACE_REC_SIZE;
            uint32_t w[5];
            memcpy(w, r, sizeof(w));
            if ((w[0] & 0xFFu) == WAL_TX_TRACE_MODULE && w[1] == WAL_TX_TRACE_ISR)
                v.push_back({w[2], w[3], w[4]});
        }
        return v;
    }

    tx_send_isr_ctx *x = nullptr;
};

TEST_F(TxIsr, TheInterruptThreadRegistersAtItsFirstRequestAndAcknowledgesTheInterrupt)
{
    x->req = TX_ISR_REQ_REGISTER;
    hw_model::poke(W + 0x9258, 3);
    uint32_t id = 0;
    const char *name = nullptr;
    on_thread(CMNOS_THREAD_ID_NONE, [&] {
        (void)isr_hdlr(&pdev_);
        id = cmnos_thread_get_current_id();
        const auto *b = reinterpret_cast<const uint32_t *>(cmnos_thread_get_current());
        name = b != nullptr ? reinterpret_cast<const char *>((uintptr_t)b[3]) : nullptr;
    });
    EXPECT_EQ(id, TX_SEND_ISR_THREAD);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "WLAN_TX_COMPL0");
    EXPECT_STREQ(name, wlan_thread_names[id]);
    EXPECT_EQ(x->req, 0u);
    EXPECT_EQ(x->registered, 1u);
    EXPECT_EQ(hwio_read(W + 0x9258) & 3u, 0u) << "the interrupt is acknowledged";
    EXPECT_EQ(x->st.status_runs, 0u) << "a run with requests reads status only when it was deferred";
}

// The request word and the context flags decide whether the processor
// runs; bit 4 only clears itself, bit 11 lets a run through after requests.
TEST_F(TxIsr, TheRequestWordAndTheFlagsDecideWhetherTheStatusIsRead)
{
    struct row {
        uint32_t req, flags, runs, flags_after;
    };
    const row rows[] = {
        {0, 0, 1, 0},
        {0, 0x2, 0, 0x2},
        {0, 0x80, 0, 0x80},
        {0, 0x12, 0, 0x12},
        {TX_ISR_REQ_DEBUG, 0, 0, 0},
        {TX_ISR_REQ_DEBUG, TX_CTX_F_ISR_DEFERRED, 1, 0},
        {TX_ISR_REQ_DEBUG, TX_CTX_F_ISR_DEFERRED | 0x80, 0, 0x80},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "req " << r.req << " flags " << r.flags);
        c->flags = r.flags;
        x->req = r.req;
        const uint32_t before = x->st.status_runs;
        isr();
        EXPECT_EQ(x->st.status_runs - before, r.runs);
        EXPECT_EQ(x->req, 0u);
        EXPECT_EQ(flags(), r.flags_after);
    }
}

TEST_F(TxIsr, AFlushRequestTakesItsQueuesInIncreasingOrderAndTheProcessorWaitsForIt)
{
    x->flush_queues = 1u << 9 | 1u << 2 | 1u << 5;
    x->req = TX_ISR_REQ_FLUSH_QUEUES;
    const uint32_t since = wlan_dbg_trace_ctl_get()->wr_cnt;
    isr();
    std::vector<uint32_t> queues;
    for (const auto &t : isr_traces(since))
        if (t[0] == WAL_TX_TRACE_ISR && t[1] == TX_ISR_REQ_FLUSH_QUEUES && (t[2] >> 16) != 0)
            queues.push_back(t[2] & 0xFFFFu);
    EXPECT_EQ(queues, (std::vector<uint32_t>{2, 5, 9}));
    EXPECT_EQ(x->flush_queues, 0u);
    EXPECT_EQ(x->flush_bmap, 1u << 9 | 1u << 2 | 1u << 5);
    EXPECT_EQ(x->st.status_runs, 0u);

    /* A processor entered while the request is pending marks itself and
     * leaves the status to the run after the request. */
    x->req = TX_ISR_REQ_FLUSH_QUEUES;
    process();
    EXPECT_EQ(x->st.status_runs, 0u);
    EXPECT_EQ(flags() & TX_CTX_F_ISR_DEFERRED, TX_CTX_F_ISR_DEFERRED);
    isr();
    EXPECT_EQ(x->st.status_runs, 1u);
    EXPECT_EQ(flags() & TX_CTX_F_ISR_DEFERRED, 0u);
}

/* Sequences on a hardware queue's list, owned by the test. */
struct seqs {
    std::vector<seq_ctrl> s;
    explicit seqs(size_t n) : s(n) {}
    void link(tx_send_hwq &q)
    {
        q.seq_head = s.empty() ? nullptr : &s[0];
        for (size_t i = 0; i + 1 < s.size(); i++)
            s[i].next_seq = &s[i + 1];
    }
};

TEST_F(TxIsr, AResumeFlushOverIdleQueuesCommitsOneEndMarker)
{
    c->flags = TX_CTX_F_PAUSE_OFF;
    x->req = TX_ISR_REQ_RESUME;
    isr();
    const auto e = committed();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->type, TX_ISR_SCHED_DONE);
    EXPECT_EQ(e[0]->flags, 0x4000u);
    EXPECT_EQ(e[0]->fes->hwsch_word >> 16, 0xFFFFu);
    EXPECT_EQ(flags() & TX_CTX_F_RESUME_FLUSH, 0u);
}

TEST_F(TxIsr, AResumeFlushEndsEachQueueAtItsFirstSequenceWithoutAbortMarkAndFlushesAQueueOnce)
{
    /* Queue 3 is listed at positions 3 and 4; its sequences: aborted and
     * unfinished, aborted and complete, not aborted, aborted. */
    tx_.hwq.hwq[4] = 3;
    seqs q3(4);
    for (auto &s : q3.s)
        s.posted = 1;
    q3.s[0].abort_seq = 1;
    q3.s[1].abort_seq = 1;
    q3.s[1].seq_ctrl_flags = WAL_TX_SEQ_CTRL_COMPLETE;
    q3.s[2].abort_seq = 0;
    q3.s[3].abort_seq = 1;
    q3.link(tx_.hwqs[3]);
    /* Queue 6: an unposted sequence without users loses its abort mark. */
    seqs q6(1);
    q6.s[0].abort_seq = 1;
    q6.link(tx_.hwqs[6]);
    c->flags = TX_CTX_F_PAUSE_OFF;
    x->req = TX_ISR_REQ_RESUME;
    const uint32_t writes_before = ring_if_get_commit_idx(c->isr_ring);
    isr();
    const auto e = committed();
    ASSERT_EQ(e.size() - writes_before, 2u);
    EXPECT_EQ(e[0]->type, TX_ISR_PPDU_DONE);
    EXPECT_EQ(e[0]->flags, 0x20046u);
    EXPECT_EQ(e[0]->seq_ctrl, &q3.s[0]);
    EXPECT_EQ(ISR_QUEUE_ID(e[0]), 3u);
    EXPECT_EQ(e[0]->ppdu_id, 0xFF000000u);
    EXPECT_EQ(e[0]->fes->hwsch_word >> 16, 0xFFFFu);
    EXPECT_EQ(e[1]->type, TX_ISR_SCHED_DONE);
    EXPECT_EQ(q3.s[0].state.seq_completion_status, 5);
    EXPECT_TRUE(q3.s[0].seq_ctrl_flags & WAL_TX_SEQ_CTRL_COMPLETE);
    EXPECT_EQ(q3.s[3].seq_ctrl_flags, 0u) << "behind the first sequence without abort mark";
    EXPECT_EQ(q6.s[0].abort_seq, 0);
    EXPECT_EQ(q6.s[0].hold_flag & 2u, 2u);
    tx_.hwqs[3].seq_head = nullptr;
    tx_.hwqs[6].seq_head = nullptr;
}

TEST_F(TxIsr, AResumeFlushWhileNoAbortRunsStopsTheImage)
{
    EXPECT_COMPL_STOPS(
        {
            x->req = TX_ISR_REQ_RESUME;
            isr();
        },
        "Assertion 0 failed",
        "wal_tx_isr");
}

// A flush status naming no schedule ends its queue's flush: from the
// scheduler's own flush (word 1 bit 31 clear) the queue is resumed with
// mode 8, or 9 when the queue asks for the flush resume, and a type-6
// element closes it; a flush the hardware reports itself (bit 31) is
// marked 0x1000000 and keeps its status word.
TEST_F(TxIsr, AFlushStatusOfNoScheduleResumesItsQueueAndEndsItsFlush)
{
    struct row {
        uint32_t word1;
        uint8_t unpause_mode;
        std::vector<hw_hwsch::sched_cmd> cmds;
        uint32_t flags;
    };
    const uint32_t q = 5;
    const row rows[] = {
        {0, 0, {{8, q}}, 0x4000u},
        {0, 1, {{9, q}}, 0x4000u},
        {1u << 31, 0, {}, 0x4000u | 0x1000000u},
    };
    uint32_t n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(n);
        hw_hwsch::mac_reset();
        tx_.hwqs[q].flush_byte = r.unpause_mode;
        x->flush_bmap = 1u << q;
        cs_entry(0x14E, {0xFFFFE0FFu | q << 8, r.word1, 0, 0, 1u << q});
        process();
        const auto e = committed();
        ASSERT_EQ(e.size(), n + 1);
        EXPECT_EQ(e[n]->type, TX_ISR_PAUSE);
        EXPECT_EQ(e[n]->flags, r.flags);
        EXPECT_EQ(ISR_QUEUE_ID(e[n]), q);
        EXPECT_EQ(e[n]->flush_word, r.word1 >> 31 ? r.word1 : 0u);
        EXPECT_EQ(hw_hwsch::sched_cmds(), r.cmds);
        EXPECT_EQ(x->flush_bmap, 0u);
        n++;
    }
    /* Any other flush status goes to the flushed-schedule path: here it
     * names no sequence, which is error 0xE. */
    cs_entry(0x14E, {0x00120500u, 0, 0, 0, 1u << q});
    process();
    EXPECT_EQ(x->st.flushed_sched, 1u);
    EXPECT_EQ(x->st.flushed_bad, 1u);
    const auto e = committed();
    ASSERT_EQ(e.size(), n + 1);
    EXPECT_EQ(e[n]->type, TX_ISR_SCHED_RESET);
}

// Input the processor refuses: each is error 0xE, which holds every later
// run (context flags bits 7 and 8) and commits one type-5 element.
TEST_F(TxIsr, BadStatusIsErrorFourteenAndHoldsTheProcessor)
{
    struct row {
        const char *what;
        std::function<void(TxIsr *)> feed;
        uint32_t tx_send_isr_stats::*counter;
    };
    const row rows[] = {
        {"unknown TLV", [](TxIsr *t) { t->fes({tlv(0x30)}); }, &tx_send_isr_stats::bad_tags},
        {"FES start off a page",
         [](TxIsr *t) {
             t->fes({tlv(0x48), tlv(0xB6, 0x0200)});
         },
         &tx_send_isr_stats::misplaced_starts},
        {"backlog",
         [](TxIsr *t) {
             whal_hwsch_fes_ring *r = whal_hwsch_ctx_get(0)->status_cfg;
             *r->HP = 7372;
         },
         &tx_send_isr_stats::overruns},
        {"read position past the hardware's",
         [](TxIsr *t) { whal_hwsch_ctx_get(0)->status_cfg->read_off = 256; },
         &tx_send_isr_stats::pos_errors},
        {"unknown schedule-status tag", [](TxIsr *t) { t->cs_entry(0x55, {}); }, &tx_send_isr_stats::bad_sch_tags},
        {"trigger type 8", [](TxIsr *t) { t->cs_entry(0x134, {8}); }, &tx_send_isr_stats::errors},
        {"flush status of a queue outside the table",
         [](TxIsr *t) {
             t->cs_entry(0x14E, {0xFFFFFFFFu, 0, 0, 0, 0xFFFF});
         },
         &tx_send_isr_stats::errors},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        r.feed(this);
        process();
        EXPECT_EQ(flags() & 0x180u, 0x180u);
        EXPECT_EQ(x->st.errors, 1u);
        EXPECT_GE(x->st.*(r.counter), 1u);
        const auto e = committed();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]->type, TX_ISR_SCHED_RESET);
        EXPECT_EQ(e[0]->flags, 0u);
        EXPECT_EQ(ISR_QUEUE_ID(e[0]), 0u);
        EXPECT_EQ(e[0]->fes->hwsch_word & 0xFFFFu, 0xFFFFu);
        /* Held until the recovery: the next run reads nothing. */
        const uint32_t runs = x->st.status_runs;
        isr();
        EXPECT_EQ(x->st.status_runs, runs);
        EXPECT_EQ(committed().size(), 1u);
    }
}

// The recovery's resume flush ends the hold of a bad status: statuses
// are read again, and the transmit path takes schedule commands again (a
// hold left in place refused every one of them, and the scheduler posted
// the refused TID's command again at once, without end).
TEST_F(TxIsr, TheResumeFlushOfTheRecoveryEndsTheHoldOfABadStatus)
{
    fes({tlv(0x30)});
    process();
    ASSERT_EQ(flags() & TX_CTX_F_HOLD, TX_CTX_F_HOLD);
    /* The reset aborts the transmit path and resumes it. */
    __atomic_fetch_or(&c->flags, TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    x->req = TX_ISR_REQ_RESUME;
    isr();
    EXPECT_EQ(flags() & TX_CTX_F_HOLD, 0u);
    __atomic_fetch_and(&c->flags, ~TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    const uint32_t runs = x->st.status_runs;
    isr();
    EXPECT_EQ(x->st.status_runs, runs + 1u) << "statuses are read again";
}

TEST_F(TxIsr, ASecondFesStartEndsTheTlvPhaseBeforeIt)
{
    fes({tlv(0xB6, 0x0200), tlv(0xB7, 0, 0, 0), tlv(0xB6, 0x0201)});
    process();
    EXPECT_EQ(x->st.fes_starts, 1u);
    EXPECT_EQ(x->st.errors, 0u);
    EXPECT_EQ(whal_hwsch_ctx_get(0)->status_cfg->read_off, 16u) << "the second start stays in the ring";
    EXPECT_EQ(x->cur.schedule_id, 0x0200u);
    EXPECT_EQ(x->cur.queue_id, 2u);
}

TEST_F(TxIsr, TriggerStatusesAreCountedPerType)
{
    for (uint32_t t = 0; t < 8; t++)
        cs_entry(0x134, {t | (t == 3 ? 6u << 5 : 0u)});
    cs_entry(0x1A0, {});
    cs_entry(0xEB, {});
    process();
    for (uint32_t t = 0; t < 8; t++)
        EXPECT_EQ(x->st.trig[t], 1u) << t;
    EXPECT_EQ(x->st.trig_sub[3][5], 1u) << "sub-kinds above 4 share a bucket";
    EXPECT_EQ(x->st.nav, 1u);
    EXPECT_EQ(x->st.events, 1u);
    EXPECT_EQ(x->st.errors, 0u);
    EXPECT_EQ(hw_srng::head(hw_srng::HWSCH_STATUS_GROUP), hwio_read(W + 0x1A15C)) << "all ten taken";
}

// A finished PPDU of a sequence that recycles its ring commits through the
// queue's flush end: the type-6 element follows and both go together.
TEST_F(TxIsr, ARecyclingSequenceCommitsThroughItsQueuesFlushEnd)
{
    for (const bool recycle : {false, true}) {
        SCOPED_TRACE(recycle);
        TearDown();
        SetUp();
        seq_ctrl s{};
        s.seq_ctrl_flags = recycle ? 1u << 6 : 0u;
        isr_status *e = tx_send_get_isr_status_head(&pdev_, c->isr_ring, TX_ISR_PPDU_DONE);
        x->reserved++;
        e->seq_ctrl = &s;
        e->queue_word = 4u << 8;
        tx_status_rec st;
        tx_status_start(&st);
        /* The commit index the reader sees at each later reservation. */
        std::vector<uint32_t> seen;
        tx_send_isr_reserve_observer_set(
            [](ring_if *ring, const isr_status *, void *arg) {
                static_cast<std::vector<uint32_t> *>(arg)->push_back(ring_if_get_commit_idx(ring));
            },
            &seen);
        tx_send_isr_trigger_dsr(c, e, &st);
        tx_send_isr_reserve_observer_set(nullptr, nullptr);
        const auto v = committed();
        ASSERT_EQ(v.size(), recycle ? 2u : 1u);
        if (recycle) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], 0u) << "the PPDU is not committed before its queue's flush end is reserved";
        }
        EXPECT_EQ(v[0], e);
        EXPECT_EQ(e->flags & 0x4001u, 0x4001u);
        if (recycle) {
            EXPECT_EQ(v[1]->type, TX_ISR_PAUSE);
            EXPECT_EQ(ISR_QUEUE_ID(v[1]), 4u);
            EXPECT_EQ(hw_hwsch::sched_cmds(), (std::vector<hw_hwsch::sched_cmd>{{8, 4}}));
        }
    }
}

// Message 24 of kind 3 runs the DSR and then isr_hdlr on the receiving
// thread, and never while the interrupt thread is in isr_hdlr.
TEST_F(TxIsr, MessageTwentyFourRunsTheDsrThenTheInterruptHandlerOneRunAtATime)
{
    const uint32_t empty = ring_if_num_free(c->isr_ring);
    for (uint32_t i = 0; i < 2; i++) {
        isr_status *e = tx_send_get_isr_status_head(&pdev_, c->isr_ring, TX_ISR_SCHED_DONE);
        e->flags = TX_ISR_EF_GROUP_END;
        x->reserved++;
    }
    tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
    /* The sender meets the handler at the global synchronisation object. */
    kora_barrier_init(&cmnos_global_barrier()->barrier, 2);
    const auto send = [this](uint64_t kind) {
        return std::thread([this, kind] {
            cmnos_thread_register_current(WLAN_THREAD_ID_BE, "WLAN BE");
            tx_rx_sync_msg_hdlr(nullptr, kind, (uint32_t)(uintptr_t)&pdev_, 0);
        });
    };
    std::thread t = send(2);
    cmnos_global_obj_sync();
    t.join();
    EXPECT_EQ(c->stats.entries, 0u);
    EXPECT_EQ(x->st.runs, 0u);
    t = send(3);
    cmnos_global_obj_sync();
    t.join();
    EXPECT_EQ(c->stats.entries, 2u) << "the DSR consumed them";
    EXPECT_EQ(ring_if_num_free(c->isr_ring), empty) << "and freed them";
    EXPECT_EQ(x->st.msg24_runs, 1u);
    EXPECT_EQ(x->st.runs, 1u);
    EXPECT_EQ(x->st.status_runs, 1u);

    /* The interrupt thread is inside isr_hdlr (it holds the run). */
    kora_mutex_lock(&x->run_lock);
    t = send(3);
    while (__atomic_load_n(&x->st.msg24_runs, __ATOMIC_SEQ_CST) != 2)
        std::this_thread::yield();
    std::this_thread::yield();
    EXPECT_EQ(x->st.runs, 1u) << "the message's run waits";
    kora_mutex_unlock(&x->run_lock);
    cmnos_global_obj_sync();
    t.join();
    EXPECT_EQ(x->st.runs, 2u);
}

// The PPDU-done accounting of one user: acknowledged MPDUs go to the
// user's free list, the rest back for a requeue in order; the failed
// bitmap is sent XOR acknowledged, aligned to the TID's window start.
TEST_F(TxIsr, AUsersMpdusAreFreedOrRequeuedByTheBitmaps)
{
    struct row {
        uint16_t status_ssn;
        uint32_t sent, acked;
        std::vector<uint16_t> freed, requeued;
        uint32_t failed_bitmap;
    };
    const row rows[] = {
        {100, 0x1F, 0x15, {100, 102, 104}, {101, 103}, 0x0A},
        {102, 0x07, 0x01, {102}, {100, 101, 103, 104}, 0x18},
        {4095 & (100 + 70), 0x1F, 0x1F, {}, {100, 101, 102, 103, 104}, 0},
        {100, 0x1F, 0, {}, {100, 101, 102, 103, 104}, 0x1F},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.status_ssn);
        tx_send_tidq *tq = tid(0, 100);
        for (uint16_t s = 100; s < 105; s++)
            tx_mpdu_list_append(&tq->lists[0], mpdu(s));
        user_status u{};
        tx_mpdu_list_init(&u.free_list);
        tx_mpdu_list_init(&u.requeue_list);
        isr_status e{};
        const uint32_t sent[2] = {r.sent, 0}, acked[2] = {r.acked, 0};
        tx_send_isr_user_account(&u, tq, r.status_ssn, sent, acked, 5, &e);
        std::vector<uint16_t> freed, requeued;
        for (wal_tid_frame *f = u.free_list.head; f != nullptr; f = f->next)
            freed.push_back(f->seqno);
        for (wal_tid_frame *f = u.requeue_list.head; f != nullptr; f = f->next) {
            requeued.push_back(f->seqno);
            EXPECT_TRUE(f->desc[0] & (1u << 15)) << "tried";
        }
        EXPECT_EQ(freed, r.freed);
        EXPECT_EQ(requeued, r.requeued);
        EXPECT_EQ(u.requeue_bitmap[0], r.failed_bitmap);
        EXPECT_EQ(u.counters[0], r.freed.size());
        EXPECT_EQ(u.mpdus_failed, r.requeued.size());
        EXPECT_TRUE(tx_mpdu_list_empty(&tq->lists[0]));
        EXPECT_EQ(e.flags & TX_ISR_EF_ACCOUNTED, TX_ISR_EF_ACCOUNTED);
    }
}

/* A PPDU of one user on hardware queue 2 as the matching of its command
 * status leaves it: the sequence in pool slot 0 with its PPDU, the map,
 * the PPDU's element and the user's, and the TID's three MPDUs in flight
 * (10 and 12 acknowledged of 10 to 12 sent). */
struct ppdu_fixture {
    static constexpr uint32_t q = 2;
    static constexpr uint32_t sched_id = q << 8 | 0x11;
    std::vector<seq_ctrl> pool = std::vector<seq_ctrl>(WAL_TX_SEQ_POOL_ELEMS);
    tx_ppdu ppdu{};
    tx_send_tidq *tq = nullptr;
    isr_status *pe = nullptr, *ue = nullptr;
    tx_status_rec st{};
};

class TxIsrPpdu : public TxIsr {
public:
    void SetUp() override
    {
        TxIsr::SetUp();
        tx_send_hwq &txq = tx_.hwqs[f.q];
        txq.pool = f.pool.data();
        seq_ctrl &s = f.pool[0];
        s.posted = 1;
        f.ppdu.seq = &s;
        f.ppdu.num_users = 1;
        f.ppdu.cmd_idx = 3;
        f.ppdu.ppdu_id = f.sched_id;
        s.ppdu_head = &f.ppdu;
        f.tq = tid(0, 10);
        for (uint16_t n = 10; n < 13; n++)
            tx_mpdu_list_append(&f.tq->lists[0], mpdu(n));
        f.tq->txqid[0] = (uint8_t)txq.txqid;
        f.tq->ppdus_in_hwq[0] = 2;
        x->map.valid = TX_ISR_MAP_VALID;
        x->map.queue_id = f.q;
        x->map.schedule_id = f.sched_id;
        x->map.users = 1;
        uint32_t cs[18] = {f.sched_id};
        f.pe = tx_send_get_isr_sch_status(c, cs, f.q, 1);
        f.ue = tx_send_get_isr_user_status(c, 0, nullptr);
        user_status *u = f.ue->user;
        u->tidq = f.tq;
        u->ssn = 10;
        u->requeue_bitmap[0] = 0x7;
        u->ack_bitmap[0] = 0x5;
        u->mpdus_tried = 3;
        tx_status_start(&f.st);
        f.st.queue_id = f.q;
        f.st.schedule_id = f.sched_id;
        f.st.flags = TX_ST_F_PPDU;
    }
    void TearDown() override
    {
        tx_.hwqs[f.q].pool = nullptr;
        TxIsr::TearDown();
    }
    void done()
    {
        on_thread(TX_SEND_ISR_THREAD, [this] { tx_send_isr_proc_ppdu_done_tqm(&pdev_, &f.st); });
    }
    ppdu_fixture f;
};

TEST_F(TxIsrPpdu, APpduDoneAccountsItsUserAndHandsThePpduToTheDsr)
{
    done();
    const auto e = committed();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], f.pe);
    EXPECT_EQ(e[1], f.ue);
    EXPECT_EQ(f.pe->seq_ctrl, &f.pool[0]);
    EXPECT_EQ(f.pe->cmd_idx, 3u);
    EXPECT_EQ(f.pe->flags & 0x4001u, 0x4001u);
    const user_status *u = f.ue->user;
    EXPECT_EQ(u->free_list.count, 2u);
    EXPECT_EQ(u->requeue_list.count, 1u);
    EXPECT_EQ(u->requeue_list.head->seqno, 11u);
    EXPECT_EQ(u->requeue_bitmap[0], 0x2u);
    EXPECT_EQ(TIDQ_NUM_PPDUS_IN_HWQ(f.tq, (uint8_t)tx_.hwqs[f.q].txqid), 1u);
    EXPECT_EQ(x->map.valid & TX_ISR_MAP_VALID, 0u) << "the map is cleared";
}

// Send-N: the sequence counts the MPDUs a send-N user's status says were
// tried in place of those the post queued into the PPDU; a count above
// what was queued is a hardware fault, traced and read as the queued
// count, so the allowance never grows from it.  Other users leave the
// count alone.
TEST_F(TxIsrPpdu, ASendNUsersTriedMpdusReplaceItsQueuedOnesInTheSequencesCount)
{
    struct row {
        const char *what;
        uint16_t allow_n, tried;
        uint16_t want; /* sendn_frms_tried after */
        uint32_t over;
    };
    for (const row &r : {row{"fewer tried than queued", TX_USER_ALLOWN_SENDN, 2, 5, 0},
                         row{"all tried", TX_USER_ALLOWN_SENDN, 3, 6, 0},
                         row{"more tried than queued", TX_USER_ALLOWN_SENDN, 9, 6, 1},
                         row{"not a send-N user", 0, 2, 6, 0}}) {
        SCOPED_TRACE(r.what);
        seq_ctrl &s = f.pool[0];
        user_info ui{};
        ui.valid = 1;
        ui.allow_n_flags = r.allow_n;
        f.ppdu.user = &ui;
        f.ppdu.sendn_mpdus_queued = 3;
        s.sendn_frms_tried = 6; /* three earlier, three queued into this PPDU */
        f.ue->user->mpdus_tried = r.tried;
        const uint32_t over = x->st.sendn_over;
        done();
        EXPECT_EQ(s.sendn_frms_tried, r.want);
        EXPECT_EQ(x->st.sendn_over - over, r.over);
        /* The next PPDU-done takes fresh elements. */
        f.ppdu.user = nullptr;
        __atomic_fetch_and(&f.ppdu.flags, ~TX_PPDU_S_ISR_DONE, __ATOMIC_SEQ_CST);
        x->map.valid = TX_ISR_MAP_VALID;
        x->map.queue_id = f.q;
        x->map.schedule_id = f.sched_id;
        x->map.users = 1;
        uint32_t cs[18] = {f.sched_id};
        f.pe = tx_send_get_isr_sch_status(c, cs, f.q, 1);
        f.ue = tx_send_get_isr_user_status(c, 0, nullptr);
        f.ue->user->tidq = f.tq;
        f.tq->ppdus_in_hwq[0] = 2;
        for (uint16_t n = 10; n < 13; n++)
            tx_mpdu_list_append(&f.tq->lists[0], mpdu(n));
    }
}

// A user the MAC made of its TID's TQM MSDU queue has no frame-queue state
// of its own: its completion still settles the TID, through the TID its
// PPDU was built for.  After the PPDU-done and the DSR the MPDUs the user
// tried are no longer pending on a TQM TID (so the scheduler's depth of a
// delivered queue falls to what the queue still holds); a frame-queue
// TID's count is left to its own completion.
TEST_F(TxIsrPpdu, ATqmUsersCompletionSettlesTheMpdusItTriedOnThePpdusTid)
{
    struct row {
        const char *what;
        bool tqm;
        uint16_t tried;
        uint16_t pending_after;
    };
    for (const row &r : {row{"a TQM TID, part of what is pending", true, 4, 6},
                         row{"a TQM TID, all that is pending", true, 10, 0},
                         row{"a frame-queue TID", false, 4, 10}}) {
        SCOPED_TRACE(r.what);
        wal_tid t{};
        wal_tid_tx ttx{};
        sw_msduq sq{};
        kora_mutex_init(&t.mutex);
        t.tid_info = 6u << 5;
        t.tx = &ttx;
        ttx.msduq[0] = &sq;
        sq.tid = &t;
        if (r.tqm) {
            t.flags |= TX_TID_F_TQM_QUEUE;
            t.sched_flags |= WAL_TID_SF_TQM_MSDUQ;
        }
        t.num_mpdus_pending = 10;
        user_info ui{};
        ui.valid = 1;
        ui.ptid = &t;
        f.ppdu.user = &ui;
        user_status *u = f.ue->user;
        u->tidq = nullptr; /* the user's MSDUs came from the TQM, not a frame queue */
        u->mpdus_tried = r.tried;
        x->fes_user_bmap = 0;
        done();
        (void)dsr();
        EXPECT_EQ(t.num_mpdus_pending, r.pending_after);
        /* The next PPDU-done takes fresh elements. */
        f.ppdu.user = nullptr;
        __atomic_fetch_and(&f.ppdu.flags, ~TX_PPDU_S_ISR_DONE, __ATOMIC_SEQ_CST);
        x->map.valid = TX_ISR_MAP_VALID;
        x->map.queue_id = f.q;
        x->map.schedule_id = f.sched_id;
        x->map.users = 1;
        uint32_t cs[18] = {f.sched_id};
        f.pe = tx_send_get_isr_sch_status(c, cs, f.q, 1);
        f.ue = tx_send_get_isr_user_status(c, 0, nullptr);
    }
}

// A user's completion carries the frame control and QoS control its
// sequence built (End Of Service Period and More Data as they went out),
// and asks for the frame's completion event (peer event 0x20000) only
// when a registration of its peer, or of every peer of its vdev, takes it.
TEST_F(TxIsrPpdu, AUsersCompletionCarriesItsFrameFieldsAndAsksForTheFrameEventOnlyWhenRegistered)
{
    struct row {
        const char *what;
        uint32_t peer_mask, vdev_mask;
        bool owner;
        bool want_event;
    };
    for (const row &r : {row{"the peer's registration", WAL_PEER_EVT_TX_FRAME | WAL_PEER_EVT_SENDN, 0, true, true},
                         row{"the vdev's registration", 0, WAL_PEER_EVT_TX_FRAME, true, true},
                         row{"other events only", WAL_PEER_EVT_SENDN, WAL_PEER_EVT_NO_RESP, true, false},
                         row{"a TID without owner", WAL_PEER_EVT_TX_FRAME, 0, false, false}}) {
        SCOPED_TRACE(r.what);
        wal_vdev vd{};
        vd.peer_evt_mask = r.vdev_mask;
        wal_peer wp{};
        wp.vdev = &vd;
        qcache_peer qp{};
        qp.peer = &wp;
        qp.event_mask = r.peer_mask;
        wal_tid t{};
        kora_mutex_init(&t.mutex);
        t.owner = r.owner ? &qp : nullptr;
        user_info ui{};
        ui.valid = 1;
        ui.ptid = &t;
        ui.fc = 0x2288;
        ui.qos = 0x16;
        f.ppdu.user = &ui;
        user_status *u = f.ue->user;
        u->sched_flags = r.want_event ? 0u : SCHED_F_FRAME_EVENT; /* a stale request is not kept */
        done();
        EXPECT_EQ(u->fc, 0x2288u);
        EXPECT_EQ(u->qos_ctrl, 0x16u);
        EXPECT_EQ((u->sched_flags & SCHED_F_FRAME_EVENT) != 0, r.want_event);
        /* The next PPDU-done takes fresh elements. */
        f.ppdu.user = nullptr;
        __atomic_fetch_and(&f.ppdu.flags, ~TX_PPDU_S_ISR_DONE, __ATOMIC_SEQ_CST);
        x->map.valid = TX_ISR_MAP_VALID;
        x->map.queue_id = f.q;
        x->map.schedule_id = f.sched_id;
        x->map.users = 1;
        uint32_t cs[18] = {f.sched_id};
        f.pe = tx_send_get_isr_sch_status(c, cs, f.q, 1);
        f.ue = tx_send_get_isr_user_status(c, 0, nullptr);
        f.ue->user->tidq = f.tq;
        f.tq->ppdus_in_hwq[0] = 2;
        for (uint16_t n = 10; n < 13; n++)
            tx_mpdu_list_append(&f.tq->lists[0], mpdu(n));
    }
}

// A sequence whose post is still finishing is waited for a bounded time;
// then the PPDU-done waits for the next run, and the hold byte saturates.
TEST_F(TxIsrPpdu, APpduDoneOfASequenceStillBeingPostedWaitsBoundedAndThenForTheNextRun)
{
    seq_ctrl &s = f.pool[0];
    s.posted = 0;
    s.hold_flag = 0xF0;
    done();
    EXPECT_EQ(x->st.post_waits, 8u);
    EXPECT_EQ(x->st.post_wait_deferred, 1u);
    EXPECT_EQ(s.hold_flag, 0xFCu) << "saturated, not wrapped";
    EXPECT_EQ(x->deferred_valid, 1u);
    EXPECT_TRUE(committed().empty());
    EXPECT_EQ(f.tq->ppdus_in_hwq[0], 2u);

    /* Posted now: the next run completes it before it reads anything. */
    s.posted = 1;
    process();
    EXPECT_EQ(x->deferred_valid, 0u);
    EXPECT_EQ(committed().size(), 2u);
    EXPECT_EQ(f.tq->ppdus_in_hwq[0], 1u);
}

// The hardware completes a command while its post is still finishing, and
// the processor defers the PPDU-done past its bounded wait: the end of the
// post raises the transmit interrupt (the hardware ring holds nothing more to
// raise it), and that run completes the PPDU.  A post with nothing deferred
// raises nothing.
TEST_F(TxIsrPpdu, TheEndOfAPostRaisesTheInterruptForAPpduDoneDeferredForIt)
{
    ASSERT_NE(x->intr_line, 0u);
    (void)kora_intr_clear(x->intr_line);
    int raised = -1;
    tx_send_isr_post_done(&pdev_);
    ASSERT_EQ(kora_intr_status(x->intr_line, &raised), KORA_EOK);
    EXPECT_EQ(raised, 0) << "nothing deferred";

    seq_ctrl &s = f.pool[0];
    s.posted = 0;
    done();
    ASSERT_EQ(x->deferred_valid, 1u);
    ASSERT_EQ(kora_intr_status(x->intr_line, &raised), KORA_EOK);
    EXPECT_EQ(raised, 0) << "the post has not ended";

    __atomic_store_n(&s.posted, (uint8_t)1, __ATOMIC_SEQ_CST);
    tx_send_isr_post_done(&pdev_);
    ASSERT_EQ(kora_intr_status(x->intr_line, &raised), KORA_EOK);
    EXPECT_EQ(raised, 1);
    (void)kora_intr_clear(x->intr_line);
    process();
    EXPECT_EQ(x->deferred_valid, 0u);
    EXPECT_EQ(committed().size(), 2u);
    EXPECT_EQ(f.tq->ppdus_in_hwq[0], 1u);
}

// A PPDU-done deferred for a post, whose sequence "WLAN TAC0" releases
// before the next run (the release of every sequence at a peer's delete:
// the PPDU list is freed, or the pool slot is complete, or it is already
// reused by a PPDU of another schedule): the hardware's status outlived its
// PPDU.  The run counts it and takes the error path, which marks the
// PPDU's elements and commits them; nothing is accounted against the TID
// and the image goes on.
struct released_seq_row {
    const char *what;
    void (*release)(seq_ctrl &s, tx_ppdu &other);
};
const released_seq_row k_released_rows[] = {
    {"its PPDU list freed", [](seq_ctrl &s, tx_ppdu &) { s.ppdu_head = nullptr; }},
    {"the sequence complete", [](seq_ctrl &s, tx_ppdu &) { s.seq_ctrl_flags |= WAL_TX_SEQ_CTRL_COMPLETE; }},
    {"the slot reused by another schedule",
     [](seq_ctrl &s, tx_ppdu &other) {
         other.seq = &s;
         other.num_users = 1;
         other.ppdu_id = ppdu_fixture::sched_id + 1;
         s.ppdu_head = &other;
     }},
};

class TxIsrPpduReleased : public TxIsrPpdu, public ::testing::WithParamInterface<size_t> {};

TEST_P(TxIsrPpduReleased, ADeferredPpduDoneWhoseSequenceWasReleasedMeanwhileIsCountedAndEndsAsAnError)
{
    const released_seq_row &r = k_released_rows[GetParam()];
    SCOPED_TRACE(r.what);
    seq_ctrl &s = f.pool[0];
    s.posted = 0;
    done();
    ASSERT_EQ(x->deferred_valid, 1u);
    tx_ppdu other{};
    r.release(s, other);
    s.posted = 1;
    const uint32_t errors = x->st.errors;
    process();
    EXPECT_EQ(x->deferred_valid, 0u);
    EXPECT_EQ(x->st.deferred_gone, 1u);
    EXPECT_EQ(x->st.errors, errors + 1);
    EXPECT_EQ(f.tq->ppdus_in_hwq[0], 2u) << "nothing accounted";
    EXPECT_EQ(f.ue->user->free_list.count, 0u);
    EXPECT_NE(f.pe->flags & TX_ISR_EF_ERROR, 0u);
    EXPECT_NE(f.ue->flags & TX_ISR_EF_ERROR, 0u);
    EXPECT_EQ(__atomic_load_n(&f.ppdu.flags, __ATOMIC_SEQ_CST) & TX_PPDU_S_ISR_DONE, 0u);
    const auto e = committed();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front(), f.pe) << "the PPDU's elements are committed, marked";
}
INSTANTIATE_TEST_SUITE_P(Releases, TxIsrPpduReleased, ::testing::Range<size_t>(0, std::size(k_released_rows)));

// A running sequence goes on from the interrupt: the PPDU-done of one of
// its commands posts its next self-generated command while its batch has
// room; a sequence that is not running is left to "WLAN TAC0".
uint32_t g_isr_selfgen_idx = 0xFF;
uint32_t g_isr_selfgen_calls = 0;

TEST_F(TxIsrPpdu, APpduDoneOfARunningSequencePostsItsNextSelfGeneratedCommand)
{
    seq_ctrl &s = f.pool[0];
    sched_cmd cmd{};
    cmd.sched_seq_type = 17;
    cmd.round_count = 1;
    s.sched_cmd = &cmd;
    const uint32_t types[] = {30, 31, 32, 33, SEQ_CMD_LOOP | 6u << 24, SEQ_CMD_END, SEQ_CMD_JUMP};
    for (uint32_t t : types)
        ASSERT_TRUE(tx_seq_cmd_append(&s, t, 0xFF000000u));
    s.post_batch = 3;
    const tx_seq_post_ops saved = g_tx_seq_post_ops;
    g_tx_seq_post_ops.post_selfgen = [](wal_pdev *, seq_ctrl *, wal_txq *, uint32_t idx) {
        g_isr_selfgen_calls++;
        g_isr_selfgen_idx = idx;
        return 0u;
    };
    struct row {
        const char *what;
        int8_t status;
        uint32_t calls, posted;
    };
    for (const row &r : {row{"not running", 0, 0, 2}, row{"running", WAL_TX_ISR_SCHED_IN_PROGRESS, 1, 3}}) {
        SCOPED_TRACE(r.what);
        g_isr_selfgen_calls = 0;
        s.state.seq_completion_status = r.status;
        s.state.seq_cmds_posted = 2;
        s.state.seq_cmds_reaped_isr = 0;
        s.state.seq_cmd_indx_next = 2;
        __atomic_fetch_and(&f.ppdu.flags, ~TX_PPDU_S_ISR_DONE, __ATOMIC_SEQ_CST);
        done();
        EXPECT_EQ(s.state.seq_cmds_reaped_isr, 1u);
        EXPECT_EQ(g_isr_selfgen_calls, r.calls);
        EXPECT_EQ(s.state.seq_cmds_posted, r.posted);
        if (r.calls != 0) {
            EXPECT_EQ(g_isr_selfgen_idx, 2u);
        }
        /* The next PPDU-done takes fresh elements. */
        x->map.valid = TX_ISR_MAP_VALID;
        x->map.queue_id = f.q;
        x->map.schedule_id = f.sched_id;
        x->map.users = 1;
        uint32_t cs[18] = {f.sched_id};
        f.pe = tx_send_get_isr_sch_status(c, cs, f.q, 1);
        f.ue = tx_send_get_isr_user_status(c, 0, nullptr);
        f.ue->user->tidq = f.tq;
        f.tq->ppdus_in_hwq[0] = 2;
    }
    g_tx_seq_post_ops = saved;
}

// Before a PPDU is taken, the ring must hold users + 2 free elements;
// short of that the status stays in the hardware ring until "WLAN TAC0"
// frees elements.
TEST_F(TxIsr, AStatusWaitsInTheHardwareRingUntilTheIsrRingHasRoomForItsUsers)
{
    /* Leave four free elements; the command status names three users. */
    while (ring_if_num_free(c->isr_ring) > 4) {
        isr_status *e = tx_send_get_isr_status_head(&pdev_, c->isr_ring, TX_ISR_SCHED_DONE);
        e->flags = TX_ISR_EF_GROUP_END;
        x->reserved++;
    }
    tx_send_update_isr_status_head_and_trigger_tac(c->isr_ring, &x->reserved);
    cs_entry(WHAL_HWSCH_TAG_CMD_STATUS, {0x0211u, 2u << 17, 3u << 5});
    const uint32_t tail = hwio_read(W + 0x1A15C);
    process();
    EXPECT_EQ(x->st.held_for_room, 1u);
    EXPECT_EQ(x->st.cmd_status, 0u);
    EXPECT_EQ(hwio_read(W + 0x1A15C), tail) << "the entry stays in the hardware ring";
    EXPECT_EQ(x->room_wait, 1u);

    (void)dsr();
    EXPECT_EQ(x->room_wait, 0u) << "the DSR's frees wake the interrupt side";
    isr();
    EXPECT_EQ(x->st.cmd_status, 1u);
    EXPECT_EQ(hwio_read(W + 0x1A15C), tail + WHAL_HWSCH_CS_WORDS);
}

/* ---- the command status (tag 0xEA) and the catch-up read ------------------------------------ */

// A catch-up status entry (0x10B) names a range of the TLV ring: the
// range is read, and when it holds response information (0xE2, 0xE3) the
// entry's payload goes to "WLAN TAC0" as one response-statistics element,
// committed with the PPDU-done flags, whose response type the DSR counts.
// A range without response information hands nothing on.
TEST_F(TxIsr, ACatchUpEntryWithResponseInformationHandsItsPayloadToTac0)
{
    struct row {
        const char *what;
        uint32_t tags[2];
        size_t elements;
    };
    for (const row &r : {row{"response information", {0xE2, 0xE3}, 1}, row{"none", {0x48, 0x49}, 0}}) {
        SCOPED_TRACE(r.what);
        const uint32_t first = hw_hwsch::fes_head();
        fes({tlv(r.tags[0]), tlv(r.tags[1])});
        const uint32_t reads = x->st.catchup_reads, resp3 = c->stats.resp[3];
        const uint32_t commit0 = ring_if_get_commit_idx(c->isr_ring);
        cs_entry(0x10B, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, first | (first + 8) << 16});
        process();
        EXPECT_EQ(x->st.catchup_reads, reads + 1);
        EXPECT_EQ(x->st.errors, 0u);
        std::vector<isr_status *> resp;
        const uint32_t commit1 = ring_if_get_commit_idx(c->isr_ring);
        for (uint32_t i = commit0; i != commit1; i = (i + 1) % c->isr_ring->slots) {
            auto *e = static_cast<isr_status *>(ring_if_entry_addr(c->isr_ring, i));
            if (e->type == TX_ISR_RESP_STATS)
                resp.push_back(e);
        }
        ASSERT_EQ(resp.size(), r.elements);
        if (r.elements != 0) {
            EXPECT_EQ(resp[0]->flags & TX_ISR_EF_PPDU_DONE, TX_ISR_EF_PPDU_DONE);
            EXPECT_EQ(resp[0]->fes->resp_word, 3u) << "the entry's payload";
        }
        EXPECT_EQ(x->last_catchup, nullptr);
        (void)dsr();
        EXPECT_EQ(c->stats.resp[3], resp3 + (uint32_t)r.elements);
    }
}

class TxIsrCmdStatus : public TxIsr {
public:
    static constexpr uint32_t q = 2;
    static constexpr uint32_t sid = q << 8 | 0x11;
    void SetUp() override
    {
        TxIsr::SetUp();
        tx_.hwqs[q].pool = pool.data();
        seq_ctrl &s = pool[0];
        s.posted = 1;
        ppdu.seq = &s;
        ppdu.num_users = 1;
        ppdu.ppdu_id = sid;
        s.ppdu_head = &ppdu;
    }
    void TearDown() override
    {
        tx_.hwqs[q].pool = nullptr;
        TxIsr::TearDown();
    }
    /* A command status entry: schedule id, queue, result, TLV range. */
    struct cs {
        uint32_t w[WHAL_HWSCH_CS_WORDS] = {};
        cs(uint32_t id, uint32_t queue, uint32_t result, uint32_t range)
        {
            w[0] = WHAL_HWSCH_TAG_CMD_STATUS << 1 | (WHAL_HWSCH_CS_WORDS * 4 - 8) << 10;
            w[2] = id;
            w[3] = queue << 17;
            w[4] = result << 27 | 1u << 5;
            w[12] = range;
        }
    };
    uint32_t run(const cs &e, tx_status_rec *st)
    {
        tx_status_start(st);
        return tx_send_proc_cmd_status_tlv(&pdev_, e.w, st);
    }
    std::vector<seq_ctrl> pool = std::vector<seq_ctrl>(WAL_TX_SEQ_POOL_ELEMS);
    tx_ppdu ppdu{};
};

// The checks of a command status, one row each: what the handler returns,
// and what it leaves in the pairing word and the reserved elements.
TEST_F(TxIsrCmdStatus, TheChecksOfACommandStatus)
{
    struct row {
        const char *name;
        uint32_t id, queue, result, range;
        uint32_t guard_before;
        uint32_t want; /* result of the handler */
        uint32_t guard_after;
        bool element; /* a schedule status element is reserved */
    };
    const row rows[] = {
        {"no TLV range leaves the pairing word and is processed",
         sid,
         q,
         7,
         0xFFFFFFFFu,
         0x12345678u & ~1u,
         0,
         0x12345678u & ~1u,
         true},
        {"a schedule id of none", 0xFFFFFFFFu, q, 0, 0xFFFFFFFFu, 0, TX_STATUS_ERR, 0, false},
        {"a queue above 20", sid, 21, 0, 0xFFFFFFFFu, 0, TX_STATUS_ERR, 0, false},
        {"a pool slot whose sequence has no PPDU", sid | 1u << 13, q, 0, 0xFFFFFFFFu, 0, TX_STATUS_ERR, 0, false},
        {"a PPDU of another schedule", q << 8 | 0x12, q, 0, 0xFFFFFFFFu, 0, TX_STATUS_ERR, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tx_send_clear_ppdu_map(x);
        x->guard = r.guard_before;
        x->in_a_row = 0;
        const uint32_t before = ring_if_get_reserve_idx(c->isr_ring);
        const int8_t traces = cmnos_error_trace_get()->index;
        tx_status_rec st;
        EXPECT_EQ(run(cs(r.id, r.queue, r.result, r.range), &st), r.want);
        const bool bad_schedule = r.id == 0xFFFFFFFFu || r.queue > 20;
        EXPECT_EQ(cmnos_error_trace_get()->index != traces, bad_schedule) << "error traces";
        EXPECT_EQ(x->guard, r.guard_after);
        EXPECT_EQ(ring_if_get_reserve_idx(c->isr_ring) != before, r.element);
        ring_if_write(c->isr_ring, x->reserved, 0);
        x->reserved = 0;
        (void)dsr();
    }
}

// A sequence that sends several PPDUs (a burst of single-user PPDUs to
// several users) keeps them on its list until it ends: a command status
// names the sequence's current PPDU, the first whose status the interrupt
// side has not taken, and the next PPDU's status matches once the first
// is done.
TEST_F(TxIsrCmdStatus, AStatusMatchesTheFirstPpduOfItsSequenceWhoseStatusIsNotTakenYet)
{
    constexpr uint32_t second_sid = q << 8 | 0x12;
    tx_ppdu second{};
    second.seq = &pool[0];
    second.num_users = 1;
    second.ppdu_id = second_sid;
    ppdu.next = &second;
    struct row {
        const char *name;
        bool first_done;
        uint32_t id;
        uint32_t want;
    };
    const row rows[] = {
        {"the first PPDU's status while it is current", false, sid, 0},
        {"the second PPDU's status before the first is done", false, second_sid, TX_STATUS_ERR},
        {"the second PPDU's status once the first is done", true, second_sid, 0},
        {"the first PPDU's status again once it is done", true, sid, TX_STATUS_ERR},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ppdu.flags = r.first_done ? TX_PPDU_S_ISR_DONE : 0u;
        tx_send_clear_ppdu_map(x);
        x->in_a_row = 0;
        const uint32_t others = x->st.cs_other_sched;
        tx_status_rec st;
        EXPECT_EQ(run(cs(r.id, q, 7, 0xFFFFFFFFu), &st), r.want);
        EXPECT_EQ(x->st.cs_other_sched - others, r.want == 0 ? 0u : 1u);
        ring_if_write(c->isr_ring, x->reserved, 0);
        x->reserved = 0;
        (void)dsr();
    }
    ppdu.next = nullptr;
}

// While an FES end waits for its command status, statuses of other
// schedules in a row are counted: the fifth ends the run with error 0xE.
TEST_F(TxIsrCmdStatus, AFifthCommandStatusInARowWhileAnFesEndWaitsIsAnError)
{
    x->fes_start.schedule_id = sid;
    x->fes_start.read_pos = 0;
    x->guard = 1;
    uint32_t r = 0;
    for (uint32_t i = 0; i < 5; i++) {
        tx_send_clear_ppdu_map(x);
        tx_status_rec st;
        r = run(cs(sid, q, 7, 0x00400010u), &st);
        if (i < 4) {
            EXPECT_EQ(r, 0u) << i;
        }
        ring_if_write(c->isr_ring, x->reserved, 0);
        x->reserved = 0;
        (void)dsr();
    }
    EXPECT_EQ(r, TX_STATUS_ERR);
    EXPECT_EQ(x->st.cs_in_a_row, 1u);
}

// Statuses that wait together: the first train is read by the TLV phase,
// the later ones by their statuses' catch-up reads, which take them out
// of the ring.  A later run's TLV phase then reads only new trains: a
// train left behind would be taken again as a new one, its FES end would
// wait for a status that came long before, and the fifth status after it
// would end the run with error 0xE (and the MAC would be reset).
TEST_F(TxIsrCmdStatus, TrainsReadByTheirStatusesAreNotTakenAgainByALaterRun)
{
    constexpr uint32_t n = 8;
    std::vector<tx_ppdu> ppdus(n);
    for (uint32_t i = 0; i < n; i++) {
        ppdus[i].seq = &pool[0];
        ppdus[i].num_users = 1;
        ppdus[i].ppdu_id = q << 8 | (0x11 + i);
        ppdus[i].next = i + 1 < n ? &ppdus[i + 1] : nullptr;
    }
    pool[0].ppdu_head = &ppdus[0];
    /* A PPDU's train (FES start, user, FES end) and its command status. */
    auto complete = [&](uint32_t i) {
        const uint32_t id = ppdus[i].ppdu_id;
        const uint32_t start = hw_hwsch::fes_head();
        fes({tlv(0xB6, id, q << 16), tlv(0xB7, id, 0, 0), tlv(0xB9, id)});
        cs e(id, q, 0, (start & 0xFFFFu) | (start + 16) << 16);
        e.w[16] = 1u | (start / WHAL_HWSCH_FES_PAGE_WORDS) << 16;
        uint32_t w[WHAL_HWSCH_CS_WORDS];
        memcpy(w, e.w, sizeof(w));
        ASSERT_EQ(hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, w, 1, hwio_read(W + 0x1A15C)), 1u);
    };
    whal_hwsch_fes_ring *r = whal_hwsch_ctx_get(0)->status_cfg;
    /* Three PPDUs' statuses wait when the interrupt runs. */
    for (uint32_t i = 0; i < 3; i++)
        complete(i);
    process();
    EXPECT_EQ(x->st.cs_matched, 3u);
    EXPECT_EQ(x->st.fes_starts, 1u) << "the TLV phase took the first train only";
    EXPECT_EQ(r->read_off, hw_hwsch::fes_head()) << "every train is out of the ring";
    /* Then one at a time. */
    for (uint32_t i = 3; i < n; i++) {
        SCOPED_TRACE(i);
        complete(i);
        process();
        EXPECT_EQ(x->st.errors, 0u);
        EXPECT_EQ(x->st.cs_matched, i + 1u);
        EXPECT_EQ(x->guard & 1u, 0u) << "no FES end waits for its status";
    }
    EXPECT_EQ(x->st.cs_in_a_row, 0u);
    for (const tx_ppdu &p : ppdus)
        EXPECT_NE(p.flags & TX_PPDU_S_ISR_DONE, 0u);
    pool[0].ppdu_head = &ppdu;
}

// Three PPDUs of a TID whose MSDUs the TQM holds complete in a row before
// the interrupt runs: the TLV phase reads the first train only, the other
// two come with their statuses' catch-up reads.  Each PPDU-done takes its
// user's MPDUs sent from its own train's FES user TLV, so each user
// element counts what its PPDU sent, and after the DSR the TID no longer
// counts as pending any MPDU the MAC sent.
TEST_F(TxIsrCmdStatus, EachPpduDoneTakesItsUsersMpdusSentFromItsOwnTrain)
{
    constexpr uint32_t n = 3;
    const uint16_t sent[n] = {5, 9, 3};
    wal_tid t{};
    wal_tid_tx ttx{};
    sw_msduq sq{};
    kora_mutex_init(&t.mutex);
    t.tid_info = 6u << 5;
    t.tx = &ttx;
    ttx.msduq[0] = &sq;
    sq.tid = &t;
    t.flags |= TX_TID_F_TQM_QUEUE;
    t.sched_flags |= WAL_TID_SF_TQM_MSDUQ;
    user_info ui{};
    ui.valid = 1;
    ui.ptid = &t;
    std::vector<tx_ppdu> ppdus(n);
    for (uint32_t i = 0; i < n; i++) {
        ppdus[i].seq = &pool[0];
        ppdus[i].num_users = 1;
        ppdus[i].ppdu_id = q << 8 | (0x11 + i);
        ppdus[i].next = i + 1 < n ? &ppdus[i + 1] : nullptr;
        ppdus[i].user = &ui;
        t.num_mpdus_pending = (uint16_t)(t.num_mpdus_pending + sent[i]); /* what the post reserved */
    }
    pool[0].ppdu_head = &ppdus[0];
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = ppdus[i].ppdu_id;
        const uint32_t start = hw_hwsch::fes_head();
        std::vector<uint32_t> user = tlv(0xB7, id, 0, 0);
        user[TX_STATUS_PAYLOAD_WORD + TX_FES_USER_MPDUS_WORD] = sent[i] | (uint32_t)sent[i] << TX_FES_USER_ACKED_SHIFT;
        fes({tlv(0xB6, id, q << 16), user, tlv(0xB9, id)});
        cs e(id, q, 0, (start & 0xFFFFu) | (start + 16) << 16);
        e.w[16] = 1u | (start / WHAL_HWSCH_FES_PAGE_WORDS) << 16;
        ASSERT_EQ(hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, e.w, 1, hwio_read(W + 0x1A15C)), 1u);
    }
    process();
    EXPECT_EQ(x->st.errors, 0u);
    EXPECT_EQ(x->st.cs_matched, n);
    EXPECT_EQ(x->st.fes_starts, 1u) << "the TLV phase took the first train only";
    std::vector<uint32_t> tried;
    for (const isr_status *e : committed())
        if (e->type == TX_ISR_USER_DONE)
            tried.push_back(e->user->mpdus_tried);
    EXPECT_EQ(tried, (std::vector<uint32_t>{sent[0], sent[1], sent[2]}));
    (void)dsr();
    EXPECT_EQ(t.num_mpdus_pending, 0u) << "every MPDU sent is off the TID";
    pool[0].ppdu_head = &ppdu;
}

// Two PPDUs of two sequences of one queue complete in a row while the
// first sequence's post is still finishing on "WLAN TAC0": the first
// PPDU-done is deferred past its bounded wait and holds the PPDU map, so
// the run ends there and the second status waits in the hardware ring.
// Once the post has ended, the next run completes the first PPDU and then
// reads the second status: both PPDUs complete once, with their own
// elements, and nothing is an error.
TEST_F(TxIsrCmdStatus, AStatusAfterAPpduDoneDeferredForItsPostWaitsUntilThatPpduIsClosed)
{
    constexpr uint32_t second_sid = sid | 1u << 13; /* pool slot 1 */
    tx_ppdu second{};
    second.seq = &pool[1];
    second.num_users = 1;
    second.ppdu_id = second_sid;
    pool[1].posted = 1;
    pool[1].ppdu_head = &second;
    pool[0].posted = 0;
    auto complete = [&](uint32_t id) {
        const uint32_t start = hw_hwsch::fes_head();
        fes({tlv(0xB6, id, q << 16), tlv(0xB7, id, 0, 0), tlv(0xB9, id)});
        cs e(id, q, 0, (start & 0xFFFFu) | (start + 16) << 16);
        e.w[16] = 1u | (start / WHAL_HWSCH_FES_PAGE_WORDS) << 16;
        uint32_t w[WHAL_HWSCH_CS_WORDS];
        memcpy(w, e.w, sizeof(w));
        ASSERT_EQ(hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, w, 1, hwio_read(W + 0x1A15C)), 1u);
    };
    complete(sid);
    complete(second_sid);
    process();
    EXPECT_EQ(x->st.post_wait_deferred, 1u);
    EXPECT_EQ(x->deferred_valid, 1u);
    EXPECT_EQ(x->st.cmd_status, 1u) << "the second status is not read while the first PPDU is open";
    EXPECT_EQ(x->st.errors, 0u);
    EXPECT_EQ(ppdu.flags & TX_PPDU_S_ISR_DONE, 0u);
    EXPECT_EQ(second.flags & TX_PPDU_S_ISR_DONE, 0u);

    __atomic_store_n(&pool[0].posted, (uint8_t)1, __ATOMIC_SEQ_CST);
    process();
    EXPECT_EQ(x->deferred_valid, 0u);
    EXPECT_EQ(x->st.errors, 0u);
    EXPECT_EQ(x->st.cs_matched, 2u);
    EXPECT_EQ(x->st.ppdu_done, 3u) << "the deferred one twice, the second once";
    EXPECT_NE(ppdu.flags & TX_PPDU_S_ISR_DONE, 0u);
    EXPECT_NE(second.flags & TX_PPDU_S_ISR_DONE, 0u);
    EXPECT_EQ(pool[0].state.seq_cmds_reaped_isr, 1u);
    EXPECT_EQ(pool[1].state.seq_cmds_reaped_isr, 1u);
    EXPECT_EQ(x->map.valid & TX_ISR_MAP_VALID, 0u) << "both PPDUs are closed";
    /* Each PPDU's done element reaches the DSR with its own sequence. */
    std::vector<const void *> seqs;
    for (isr_status *e : committed())
        if (e->type == TX_ISR_PPDU_DONE)
            seqs.push_back(e->seq_ctrl);
    EXPECT_EQ(seqs, (std::vector<const void *>{&pool[0], &pool[1]}));
    (void)dsr();
    pool[1].ppdu_head = nullptr;
    pool[1].posted = 0;
}

// Result 5 or 6 for a command the hardware still holds in its command ring
// (the ring slot the status names carries the status's schedule id) ends
// the run without error: the status is taken again later.  Another
// result, or a slot that holds another schedule, is processed.
TEST_F(TxIsrCmdStatus, AStatusOfACommandStillInItsRingEndsTheRunWithoutError)
{
    whal_hwsch_ring_cfg *cfg = whal_hwsch_ctx_get(0)->ring_cfg[q];
    ASSERT_NE(cfg, nullptr);
    whal_hwsch_sub_ring saved = cfg->sub_ring_info[0];
    std::vector<uint8_t> ring(16 * WHAL_HWSCH_CMD_LEN, 0);
    cfg->sub_ring_info[0].base = ring.data();
    cfg->sub_ring_info[0].size = 16;
    struct row {
        uint32_t result;
        uint32_t in_slot; /* schedule id in the command ring's slot 3 */
        uint32_t want;
    };
    const row rows[] = {
        {5, sid, TX_STATUS_HOLD},
        {6, sid, TX_STATUS_HOLD},
        {5, q << 8 | 0x12, 0},
        {7, sid, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "result " << r.result << " slot " << std::hex << r.in_slot);
        memcpy(&ring[3 * WHAL_HWSCH_CMD_LEN], &r.in_slot, 4);
        tx_send_clear_ppdu_map(x);
        x->in_a_row = 0;
        const uint32_t held = x->st.cs_in_ring, errors = x->st.errors;
        cs e(sid, q, r.result, 0xFFFFFFFFu);
        e.w[13] = 3u | 3u << 16; /* slot 3, echoed */
        tx_status_rec st;
        EXPECT_EQ(run(e, &st), r.want);
        EXPECT_EQ(x->st.cs_in_ring - held, r.want == TX_STATUS_HOLD ? 1u : 0u);
        EXPECT_EQ(x->st.errors, errors);
        EXPECT_EQ(flags() & TX_CTX_F_STATUS_HELD, 0u);
        ring_if_write(c->isr_ring, x->reserved, 0);
        x->reserved = 0;
        (void)dsr();
    }
    cfg->sub_ring_info[0] = saved;
}

// A status whose TLV range the hardware has not written yet: the read
// polls the TLV ring's head 59 times at most, then marks the ring stalled
// and reads what is there.  A range without the PPDU's FES start is
// error 0xE (before, the matching's check of the PPDU map stopped the
// image on this hardware input).
TEST_F(TxIsrCmdStatus, ARangeNotYetWrittenIsPolledAtMost59TimesThenTheTlvRingIsMarkedStalled)
{
    const uint32_t start = hw_hwsch::fes_head();
    x->cur.last_schedule_id = 0;
    tx_status_rec st;
    EXPECT_EQ(run(cs(sid, q, 0, (start & 0xFFFFu) | (start + 16) << 16), &st), TX_STATUS_ERR);
    EXPECT_EQ(x->st.catchup_polls, 59u);
    EXPECT_EQ(x->st.catchup_stalls, 1u);
    EXPECT_EQ(x->tlv_stalled, 1u);
    EXPECT_EQ(x->st.cs_no_map, 1u);
    EXPECT_EQ(x->st.cs_matched, 0u);

    /* A range already written is read without a poll. */
    TearDown();
    SetUp();
    const uint32_t start2 = hw_hwsch::fes_head();
    fes({tlv(0xB6, sid, q << 16, 1u << 4), tlv(0xB7, sid, 0, 0), tlv(0xB9, sid)});
    x->cur.last_schedule_id = 0;
    EXPECT_EQ(run(cs(sid, q, 0, (start2 & 0xFFFFu) | (start2 + 16) << 16), &st), 0u);
    EXPECT_EQ(x->st.catchup_polls, 0u);
    EXPECT_EQ(x->tlv_stalled, 0u);
}

// The recovery's resume flush ends the pairing of the reset hardware's
// FES ends with their statuses: after a fifth status in a row reset the
// MAC, the FES end that waited is forgotten, and the next status of the
// running hardware is processed (left waiting, it counted as the sixth
// in a row and reset the MAC again).
TEST_F(TxIsrCmdStatus, TheResumeFlushOfTheRecoveryEndsTheWaitOfAnFesEnd)
{
    x->fes_start.schedule_id = sid;
    x->fes_start.read_pos = 0;
    x->guard = 1;
    x->in_a_row = 5;
    __atomic_fetch_or(&c->flags, TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    x->req = TX_ISR_REQ_RESUME;
    isr();
    __atomic_fetch_and(&c->flags, ~TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    EXPECT_EQ(x->guard & 3u, 0u);
    EXPECT_EQ(x->in_a_row, 0u);
    (void)dsr();
    tx_status_rec st;
    EXPECT_EQ(run(cs(q << 8 | 0x11, q, 7, 0x00400010u), &st), 0u);
    EXPECT_EQ(x->st.cs_in_a_row, 0u);
}

// What "WLAN TAC0" can see while the interrupt side reserves elements: at
// every reservation the observer notes the element's type and the ring's
// committed write index.  Two PPDUs of one sequence finish while the
// interrupt runs, and two aborted sequences of queue 3 wait unfinished.
// In a plain run the first PPDU's elements are committed at its end, so
// the second PPDU's reservations already see them.  In a resume flush the
// same PPDUs, the flushed sequences and the end marker are all reserved
// with nothing committed, and one commit after the end marker hands the
// reader the whole flush.
TEST_F(TxIsrCmdStatus, AResumeFlushCommitsNothingBeforeItsEndMarker)
{
    struct seen {
        int8_t type;
        uint32_t commit;
    };
    std::vector<seen> log;
    tx_send_isr_reserve_observer_set(
        [](ring_if *ring, const isr_status *e, void *arg) {
            static_cast<std::vector<seen> *>(arg)->push_back({e->type, ring_if_get_commit_idx(ring)});
        },
        &log);
    struct unset {
        ~unset() { tx_send_isr_reserve_observer_set(nullptr, nullptr); }
    } unset_at_end;
    constexpr uint32_t second_sid = q << 8 | 0x12;
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume flush" : "plain run");
        TearDown();
        pool.assign(WAL_TX_SEQ_POOL_ELEMS, seq_ctrl{});
        ppdu = tx_ppdu{};
        SetUp();
        tx_ppdu second{};
        second.seq = &pool[0];
        second.num_users = 1;
        second.ppdu_id = second_sid;
        ppdu.next = &second;
        seqs q3(2);
        for (auto &s : q3.s) {
            s.posted = 1;
            s.abort_seq = 1;
        }
        q3.link(tx_.hwqs[3]);
        for (const uint32_t id : {sid, second_sid}) {
            uint32_t w[WHAL_HWSCH_CS_WORDS];
            memcpy(w, cs(id, q, 7, 0xFFFFFFFFu).w, sizeof(w));
            ASSERT_EQ(hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, w, 1, hwio_read(W + 0x1A15C)), 1u);
        }
        const uint32_t commit0 = ring_if_get_commit_idx(c->isr_ring);
        log.clear();
        if (resume) {
            __atomic_fetch_or(&c->flags, TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
            x->req = TX_ISR_REQ_RESUME;
            isr();
            __atomic_fetch_and(&c->flags, ~TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
        } else {
            process();
        }
        EXPECT_EQ(x->st.cs_matched, 2u);
        EXPECT_NE(second.flags & TX_PPDU_S_ISR_DONE, 0u);
        std::vector<int8_t> types;
        for (const seen &v : log)
            types.push_back(v.type);
        const uint32_t commit1 = ring_if_get_commit_idx(c->isr_ring);
        EXPECT_EQ(commit1 - commit0, log.size()) << "every reserved element is committed";
        if (!resume) {
            EXPECT_EQ(types,
                      (std::vector<int8_t>{TX_ISR_USER_DONE, TX_ISR_PPDU_DONE, TX_ISR_USER_DONE, TX_ISR_PPDU_DONE}));
            ASSERT_EQ(log.size(), 4u);
            EXPECT_EQ(log[1].commit, commit0);
            EXPECT_EQ(log[2].commit, commit0 + 2u) << "the first PPDU is visible before the second is taken";
        } else {
            EXPECT_EQ(types,
                      (std::vector<int8_t>{TX_ISR_USER_DONE,
                                           TX_ISR_PPDU_DONE,
                                           TX_ISR_USER_DONE,
                                           TX_ISR_PPDU_DONE,
                                           TX_ISR_PPDU_DONE,
                                           TX_ISR_PPDU_DONE,
                                           TX_ISR_SCHED_DONE}));
            for (size_t i = 0; i < log.size(); i++)
                EXPECT_EQ(log[i].commit, commit0) << "nothing is committed before the end marker, element " << i;
            const auto e = committed();
            ASSERT_EQ(e.size(), commit1);
            EXPECT_EQ(e[commit0 + 4]->seq_ctrl, &q3.s[0]);
            EXPECT_EQ(e[commit0 + 5]->seq_ctrl, &q3.s[1]);
            EXPECT_EQ(e[commit1 - 1]->type, TX_ISR_SCHED_DONE) << "the end marker is the last element";
            EXPECT_EQ(flags() & TX_CTX_F_RESUME_FLUSH, 0u);
        }
        tx_.hwqs[3].seq_head = nullptr;
        ppdu.next = nullptr;
    }
}

// A flush status naming the schedule of an aborting sequence: its schedule
// status element is reserved with flag bit 19 and no TLVs, the sequence's
// recycle bit is set, and the PPDU-done ends the queue's flush through its
// type-6 element, after a flush element for the sequence.  A schedule
// without such a sequence, or of a sequence that is not being aborted, is
// error 0xE.
TEST_F(TxIsrCmdStatus, AFlushStatusOfAnAbortingSequencesScheduleRecyclesItsQueue)
{
    struct row {
        const char *name;
        uint32_t id;
        int8_t abort;
        bool ok;
    };
    const row rows[] = {
        {"the schedule of an aborting sequence", sid, 1, true},
        {"a sequence that is not being aborted", sid, 0, false},
        {"a pool slot without a PPDU", sid | 1u << 13, 1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        seq_ctrl &s = pool[0];
        s.abort_seq = r.abort;
        s.state.seq_cmds_posted = 2; /* a second command's status never comes */
        pool[1].abort_seq = r.abort;
        tx_.hwqs[q].seq_head = &s;
        cs_entry(0x14E, {r.id, 0, 0, 0, 1u << q});
        process();
        EXPECT_EQ(x->st.flushed_sched, 1u);
        const auto e = committed();
        if (!r.ok) {
            EXPECT_EQ(x->st.errors, 1u);
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0]->type, TX_ISR_SCHED_RESET);
            tx_.hwqs[q].seq_head = nullptr;
            continue;
        }
        EXPECT_EQ(x->st.errors, 0u);
        EXPECT_NE(s.seq_ctrl_flags & (1u << 6), 0u) << "the recycle bit";
        /* The user, the schedule status, the sequence's flush element and
         * the queue's flush end, committed together. */
        ASSERT_EQ(e.size(), 4u);
        EXPECT_EQ(e[0]->type, TX_ISR_USER_DONE);
        EXPECT_EQ(e[1]->type, TX_ISR_PPDU_DONE);
        EXPECT_NE(e[1]->flags & TX_ISR_EF_FLUSHED_SCHED, 0u);
        EXPECT_NE(e[1]->flags & TX_ISR_EF_NO_TLVS, 0u);
        EXPECT_EQ(e[1]->seq_ctrl, &s);
        EXPECT_EQ(e[1]->fes->compl_word >> 27, 3u) << "result 3";
        EXPECT_EQ(e[2]->type, TX_ISR_PPDU_DONE);
        EXPECT_EQ(e[2]->flags, TX_ISR_EF_FLUSHED_SEQ);
        EXPECT_EQ(e[3]->type, TX_ISR_PAUSE);
        EXPECT_EQ(ISR_QUEUE_ID(e[3]), q);
        EXPECT_NE(ppdu.flags & TX_PPDU_S_ISR_DONE, 0u);
        tx_.hwqs[q].seq_head = nullptr;
    }
}

// A status whose range is not read (result 7) yields a schedule status
// element with flags bit 18 and the TLV position word all ones.
TEST_F(TxIsrCmdStatus, AStatusWhoseRangeIsNotReadHasNoTlvs)
{
    tx_status_rec st;
    ASSERT_EQ(run(cs(sid, q, 7, 0xFFFFFFFFu), &st), 0u);
    ASSERT_NE(x->map.cur, nullptr);
    EXPECT_NE(x->map.cur->flags & (1u << 18), 0u);
    EXPECT_EQ(x->map.cur->fes->hwsch_word, 0xFFFFFFFFu);
    EXPECT_NE(st.flags & TX_ST_F_MAP_SET, 0u) << "it reaches the PPDU-done through the map";
}

// The catch-up read records the FES start, the user TLV and the FES end of
// the range the status names: presence bits 0, 4 and 10, TLV count 3, and
// the schedule status element has TLVs read (no bit 18).
TEST_F(TxIsrCmdStatus, TheCatchUpReadRecordsTheFesStartTheUserAndTheFesEnd)
{
    const uint32_t start = hw_hwsch::fes_head();
    ASSERT_EQ(start % WHAL_HWSCH_FES_PAGE_WORDS, 0u);
    fes({tlv(0xB6, sid, q << 16, 1u << 4), tlv(0xB7, sid, 0, 0), tlv(0xB9, sid)});
    x->cur.last_schedule_id = 0;
    tx_status_rec st;
    cs e(sid, q, 0, (start & 0xFFFFu) | (start + 16) << 16);
    e.w[16] = 1u | (start / WHAL_HWSCH_FES_PAGE_WORDS) << 16;
    ASSERT_EQ(run(e, &st), 0u);
    EXPECT_EQ(x->catchup_presence, (1u << 0) | (1u << 4) | (1u << 10));
    EXPECT_EQ(x->map.tlv_count, 3u);
    EXPECT_NE(st.flags & TX_ST_F_PPDU, 0u);
    ASSERT_NE(x->map.cur, nullptr);
    EXPECT_EQ(x->map.cur->flags & (1u << 18), 0u);
    EXPECT_EQ(x->st.cs_block_mismatch, 0u);
    EXPECT_NE(x->user_bmap & 1u, 0u) << "user 0's element";
}

// A 0x168 TLV whose eight records all have bit 31 clear records none but
// still sets presence bit 15 and counts once; a second 0x1B9 for one user
// replaces the first and is counted once.
TEST_F(TxIsrCmdStatus, UserRecordTlvs)
{
    const uint32_t start = hw_hwsch::fes_head();
    /* Eight 32-byte records, padded to whole 32-byte TLV slots. */
    std::vector<uint32_t> recs(72, 0);
    recs[0] = 0x168u << 1 | 280u << 10;
    auto b9a = tlv(0x1B9, 1), b9b = tlv(0x1B9, 2);
    fes({tlv(0xB6, sid, q << 16, 1u << 4), recs, b9a, b9b, tlv(0xB9, sid)});
    x->cur.last_schedule_id = 0;
    tx_status_rec st;
    const uint32_t end = start + 8 + 72 + 16;
    ASSERT_EQ(run(cs(sid, q, 0, (start & 0xFFFFu) | end << 16), &st), 0u);
    EXPECT_NE(x->catchup_presence & (1u << 15), 0u);
    EXPECT_EQ(x->user_tlv[0][4], nullptr);
    EXPECT_EQ(x->st.user_rec_repeats, 1u);
    ASSERT_NE(x->user_tlv[0][3], nullptr);
    EXPECT_EQ(x->user_tlv[0][3][0], 2u) << "the second replaces the first";
    EXPECT_EQ(x->map.tlv_count, 4u) << "start, 0x168, one 0x1B9, end";
}

}  // namespace

namespace {

// The bandwidth TLV (0xED) of a catch-up range goes to the bandwidth
// hand-off: a code of 0 to 4 is taken, a code above 4 ends the read.
TEST_F(TxIsrCmdStatus, TheCatchUpReadHandsTheBandwidthTlvOn)
{
    pdev_.cur_chan.mhz = 5955;
    struct row {
        uint32_t code;
        uint32_t want;
    };
    const row rows[] = {{1, 0}, {4, 0}, {5, TX_STATUS_ERR}, {7, TX_STATUS_ERR}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        tx_send_clear_ppdu_map(x);
        tx_send_reset_cur_sch_ctxt(x);
        const uint32_t start = hw_hwsch::fes_head();
        auto ed = tlv(TX_TLV_PPDU_TX_START);
        ed[2 + 3] = r.code << 24; /* payload byte 15 */
        fes({tlv(0xB6, sid, q << 16, 1u << 4), ed, tlv(0xB9, sid)});
        x->cur.last_schedule_id = 0;
        tx_status_rec st;
        EXPECT_EQ(run(cs(sid, q, 0, (start & 0xFFFFu) | (start + 16) << 16), &st), r.want);
        EXPECT_NE(st.catchup & (1u << 2), 0u) << "recorded either way";
    }
}

}  // namespace

/* ---- DPD packets on the HALPHY queue, through the scheduler model ------------------------------- */

// A DPD request goes out as a descriptor on the DPD queue's command ring
// (position 7): the model puts each of its MPDUs on the air as the
// buffer's frame, and its statuses come back through the interrupt and
// the completion DSR: the DPD start TLV brings message 121 once, the
// completion message 72 with the result, both to "WLAN RT0".
class TxIsrDpd : public TxIsr {
public:
    static constexpr uint32_t q = TX_HWQ_TXQID_PAPRD;
    void SetUp() override
    {
        TxIsr::SetUp();
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        threads_.install({WLAN_THREAD_ID_RT0, "WLAN RT0"});
        whal_hwsch_fes_ring_init(dev);
        whal_hwsch_cmd_status_ring_init(dev);
        whal_hwsch_ring_cfg *cfg = whal_hwsch_ctx_get(0)->ring_cfg[q];
        ASSERT_NE(cfg, nullptr);
        cfg->sub_ring_info[0].base = static_cast<uint8_t *>(cmnos_allocram(1, 16 * WHAL_HWSCH_CMD_LEN, 64));
        cfg->sub_ring_info[0].size = 16;
        whal_hwsch_ring_program(dev, q, 0);
        ASSERT_EQ(tx_.hwqs[q].txqid, (int8_t)TX_HWQ_TXQID_PAPRD);
        pdev_.cur_chan.mhz = 5180;
        /* The buffer's 802.11 header: QoS data, sequence number 0x123. */
        buf_ = static_cast<uint8_t *>(cmnos_allocram(1, WAL_HALPHY_MPDU_BYTES, 64));
        memset(buf_, 0x5A, WAL_HALPHY_MPDU_BYTES);
        const uint8_t hdr[24] = {0x88, 0x00, 0,    0,    0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02, 0x11,
                                 0x22, 0x33, 0x44, 0x55, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x30, 0x12};
        memcpy(buf_, hdr, sizeof(hdr));
        buf_[24] = 0;
        buf_[25] = 0;
        wal_tx_halphy_attach(&pdev_, buf_, (uint64_t)(uintptr_t)buf_);
        h = wal_tx_halphy_ctx_get(&pdev_);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override
    {
        threads_.restore();
        hw_air::reset();
        hw_hwsch::set_auto_complete(true);
        TxIsr::TearDown();
    }
    /* A request as the PAPRD requester lays it out: mode 1, flags 0. */
    void request(uint16_t len)
    {
        uint8_t r[WAL_HALPHY_REQ_BYTES] = {};
        r[WAL_HALPHY_REQ_LEN] = (uint8_t)len;
        r[WAL_HALPHY_REQ_LEN + 1] = (uint8_t)(len >> 8);
        r[WAL_HALPHY_REQ_MODE] = 1;
        on_thread(WLAN_THREAD_ID_TAC0,
                  [&] { wal_tx_halphy_send_req_hdlr(nullptr, r, (uint16_t)WAL_HALPHY_REQ_BYTES); });
    }
    /* The interrupt side reads the statuses, then the DSR runs. */
    void complete()
    {
        isr();
        (void)dsr();
    }
    /* {id, status word, time word} of the messages queued for "WLAN RT0". */
    std::vector<std::array<uint32_t, 3>> replies()
    {
        std::vector<std::array<uint32_t, 3>> out;
        for (const wal_test::msg &m : threads_.take(WLAN_THREAD_ID_RT0)) {
            EXPECT_EQ(m.payload.size(), WAL_HALPHY_MSG_BYTES);
            if (m.payload.size() < WAL_HALPHY_MSG_BYTES)
                continue;
            uint32_t st, t;
            memcpy(&st, m.payload.data() + WAL_HALPHY_MSG_STATUS_OFF, 4);
            memcpy(&t, m.payload.data() + WAL_HALPHY_MSG_TIME_OFF, 4);
            out.push_back({m.id, st, t});
        }
        return out;
    }
    wal_test::stand_in_threads threads_;
    uint8_t *buf_ = nullptr;
    halphy_send_ctx *h = nullptr;
};

TEST_F(TxIsrDpd, ARequestOf3000BytesPutsTwoMpdusOnTheAirAndCompletesToTheRequester)
{
    request(3000);
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].ring, q);
    const uint32_t sid = cmds[0].words[0];
    EXPECT_EQ((sid >> 13) & 3u, WAL_HALPHY_SUB_RING);
    EXPECT_EQ((sid >> 15) & 0x3Fu, WAL_HALPHY_FES_TYPE);
    EXPECT_EQ(hw_hwsch::air_refused(), 0u);
    /* The air carries the buffer's frame once per MPDU. */
    std::vector<std::vector<uint8_t>> frames;
    for (const hw_air::tx_frame &f : hw_air::sent())
        frames.push_back(f.bytes);
    ASSERT_EQ(frames.size(), 2u);
    for (const auto &f : frames)
        EXPECT_EQ(f.size(), WAL_HALPHY_MPDU_BYTES);
    if (test_support::have_tshark()) {
        const std::string path = test_support::run_path("dpd_air.pcap");
        ASSERT_TRUE(test_support::pcap_write_80211(path, frames));
        EXPECT_EQ(test_support::shell_output("tshark -r " + path + " -T fields -e wlan.fc -e wlan.seq 2>/dev/null"),
                  "0x8800\t291\n0x8800\t291\n");
    }
    const uint32_t seq = wlan_log_mem_written();
    complete();
    const auto r = replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], WAL_HALPHY_START_MSG_ID);
    EXPECT_EQ(r[0][1], WAL_HALPHY_ST_DPD_START);
    EXPECT_EQ(wal_test::logs_since(seq, "PAPRD dpd start tlv event : start evt latency %d").size(), 1u);
    EXPECT_EQ(r[1][0], WAL_HALPHY_COMPL_MSG_ID);
    EXPECT_EQ(r[1][1], WAL_HALPHY_RES_OK) << "the packet went out";
    EXPECT_EQ(h->completions, 1u);
    EXPECT_EQ(h->hwq_pending, 0u);
}

// The model ends a held DPD packet as a test asks: a flush at a TBTT
// (reason 5 or 7) completes it with result 9 and the TBTT log, an abort
// (reason 6) while it is pending with result 1 and the abort log; a
// flush without a status afterwards finds nothing pending and sends
// nothing.
TEST_F(TxIsrDpd, AFlushAtTbttOrAnAbortOfTheHeldPacketCompletesWithItsResultAndLog)
{
    struct row {
        uint32_t reason;
        uint32_t result;
        const char *log;
    };
    const row rows[] = {{5, WAL_HALPHY_RES_TBTT_FLUSH, " HALPHY_TX_TBTT_FLUSH : DPD packet is flushed out "},
                        {7, WAL_HALPHY_RES_TBTT_FLUSH, " HALPHY_TX_TBTT_FLUSH : DPD packet is flushed out "},
                        {6, WAL_HALPHY_RES_FLUSHED, " HALPHY_TX_ABORT : DPD packet is  aborted"}};
    for (const row &r : rows) {
        SCOPED_TRACE("reason " + std::to_string(r.reason));
        hw_hwsch::set_auto_complete(false);
        hw_air::reset();
        const uint32_t seq = wlan_log_mem_written();
        request(1500);
        ASSERT_EQ(hw_hwsch::outstanding(q, 0), 1u);
        EXPECT_EQ(hw_air::sent().size(), 1u) << "one MPDU of 1500 bytes";
        ASSERT_EQ(hw_hwsch::end_held(q, 0, {FES_CODE_FLUSH, r.reason}), 1u);
        complete();
        const auto m = replies();
        std::vector<uint32_t> ids, results;
        for (const auto &x : m) {
            ids.push_back(x[0]);
            if (x[0] == WAL_HALPHY_COMPL_MSG_ID)
                results.push_back(x[1]);
        }
        EXPECT_EQ(results, std::vector<uint32_t>{r.result});
        EXPECT_EQ(wal_test::logs_since(seq, r.log).size(), 1u);
        EXPECT_EQ(h->hwq_pending, 0u);
        /* Nothing is pending any more: a flush without status sends nothing. */
        tx_halphy_dpd_compl(&pdev_, nullptr);
        EXPECT_TRUE(replies().empty());
        hwio_write(W + WHAL_HWSCH_R_PENDING(0), 0xFFFFFFFFu);
    }
}

// Each send counts the packet where the pdev keeps it: the DPD queue's
// outstanding count and the pdev's pending PPDU count go up by one until
// its completion, however it ends (sent, flushed at a TBTT, aborted,
// flushed without a status); the PAPRD transmit statistics the PHY/RF
// layer reads count it queued once, the DPD start time is the first
// send's, on the virtual clock, and the queue's kick is the sequences'
// (counted).  The last transmit status of the queue is kept (a flush
// without one keeps the one before).
TEST_F(TxIsrDpd, EachSendIsCountedPendingUntilItsCompletionAndQueuedInThePaprdStatistics)
{
    enum class end { sent, tbtt, abort, no_status };
    struct row {
        const char *what;
        end how;
        uint32_t result;
    };
    const row rows[] = {
        {"sent", end::sent, WAL_HALPHY_RES_OK},
        {"flushed at a TBTT", end::tbtt, WAL_HALPHY_RES_TBTT_FLUSH},
        {"aborted", end::abort, WAL_HALPHY_RES_FLUSHED},
        {"taken back by a MAC abort, flushed without a status", end::no_status, WAL_HALPHY_RES_FLUSHED}};
    tx_seq_pdev sp{};
    tx_.seq = &sp;
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(19200ull * 7);
    const uint32_t t0 = (uint32_t)cmnos_time_ms();
    ASSERT_EQ(wal_paprd_get_tx_stats(pdev_.mac_id + 1u), nullptr) << "no pdev of that MAC";
    const auto *stats = reinterpret_cast<const wal_paprd_tx_stats *>(wal_paprd_get_tx_stats(pdev_.mac_id));
    ASSERT_EQ(stats, &h->paprd_stats);
    uint32_t queued = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hw_hwsch::set_auto_complete(r.how == end::sent);
        request(1500);
        queued++;
        EXPECT_EQ(h->sends, queued);
        EXPECT_EQ(stats->hw_queued, queued);
        EXPECT_EQ(stats->start_set, 1u);
        EXPECT_EQ(stats->start_ms, t0) << "the first send's time";
        EXPECT_EQ(h->hwq_pending, 1u);
        EXPECT_EQ(sp.pend_ppdus, 1u);
        EXPECT_EQ(sp.kicks, queued);
        const isr_status kept = h->last_status;
        if (r.how == end::tbtt)
            ASSERT_EQ(hw_hwsch::end_held(q, 0, {FES_CODE_FLUSH, 5}), 1u);
        if (r.how == end::abort)
            ASSERT_EQ(hw_hwsch::end_held(q, 0, {FES_CODE_FLUSH, 6}), 1u);
        if (r.how == end::no_status) {
            /* the MAC abort takes it back: no status comes for it */
            tx_send_halphy_abort_ppdu(&pdev_);
            tx_halphy_dpd_compl(&pdev_, nullptr);
        } else {
            complete();
        }
        std::vector<uint32_t> results;
        for (const auto &x : replies())
            if (x[0] == WAL_HALPHY_COMPL_MSG_ID)
                results.push_back(x[1]);
        EXPECT_EQ(results, std::vector<uint32_t>{r.result});
        EXPECT_EQ(h->hwq_pending, 0u);
        EXPECT_EQ(sp.pend_ppdus, 0u);
        EXPECT_EQ(stats->hw_queued, queued) << "a completion queues nothing";
        if (r.how == end::no_status) {
            EXPECT_EQ(memcmp(&h->last_status, &kept, sizeof kept), 0);
        } else {
            EXPECT_EQ(h->last_status.type, TX_ISR_PPDU_DONE);
            EXPECT_EQ(ISR_QUEUE_ID(&h->last_status), q);
            EXPECT_EQ(h->last_status.ppdu_id, h->post_sched_id & 0xFFFFFFu);
        }
        if (r.how == end::tbtt || r.how == end::abort)
            hwio_write(W + WHAL_HWSCH_R_PENDING(0), 0xFFFFFFFFu);
        kora_sim::advance_ticks(19200ull * 5);
    }
    /* A completion of a packet the counts never took leaves them at 0. */
    isr_status e{};
    e.type = TX_ISR_PPDU_DONE;
    e.queue_word = q << 8;
    tx_halphy_dpd_compl(&pdev_, &e);
    (void)replies();
    EXPECT_EQ(h->hwq_pending, 0u);
    EXPECT_EQ(sp.pend_ppdus, 0u);
    kora_sim::set_virtual_clock(was_virtual);
    tx_.seq = nullptr;
}

// The completion run flushes the DPD queue without a status whenever some
// queue completed a schedule command.  A packet the MAC still holds is
// not flushed by that (the PHY would take it as lost and end its
// calibration, and the packet's own status would complete it a second
// time): it waits for its status, and one message 72 answers it.  A packet
// no status will come for (the MAC never got it, or a MAC abort took it
// back) is flushed.
TEST_F(TxIsrDpd, APacketTheMacHoldsIsCompletedOnceByItsOwnStatusNotByAnotherQueuesCompletion)
{
    hw_hwsch::set_auto_complete(false);
    request(1500);
    ASSERT_EQ(hw_hwsch::outstanding(q, 0), 1u);
    /* a data queue's schedule command completes meanwhile */
    tx_isr::reserve(c, TX_ISR_SCHED_DONE, 2);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_TRUE(replies().empty()) << "nothing completes the packet the MAC holds";
    EXPECT_EQ(h->dpd_pending, 1u);
    EXPECT_EQ(h->flushed, 0u);
    ASSERT_EQ(hw_hwsch::release(q, 0, 1, {FES_CODE_OK, 0}), 1u);
    complete();
    std::vector<uint32_t> results;
    for (const auto &x : replies())
        if (x[0] == WAL_HALPHY_COMPL_MSG_ID)
            results.push_back(x[1]);
    EXPECT_EQ(results, std::vector<uint32_t>{WAL_HALPHY_RES_OK}) << "one completion: its own";
    EXPECT_EQ(h->completions, 1u);

    /* A packet the MAC never got (its buffer unmapped) is flushed by the
     * same run. */
    std::vector<uint8_t> unmapped(WAL_HALPHY_MPDU_BYTES, 0);
    h->buffer = unmapped.data();
    request(1500);
    EXPECT_EQ(h->post_refused, 1u);
    tx_isr::reserve(c, TX_ISR_SCHED_DONE, 2);
    tx_isr::commit(c);
    (void)dsr();
    results.clear();
    for (const auto &x : replies())
        if (x[0] == WAL_HALPHY_COMPL_MSG_ID)
            results.push_back(x[1]);
    EXPECT_EQ(results, std::vector<uint32_t>{WAL_HALPHY_RES_FLUSHED});
    EXPECT_EQ(h->flushed, 1u);
    h->buffer = buf_;
}

// The PHY layer's training frame marks the request as the requester's
// and stamps it with the MAC's TSF of its taking, on the virtual clock.
TEST_F(TxIsrDpd, TheRequesterStampsItsRequestWithTheMacsTsf)
{
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    kora_sim::advance_ticks(19200ull * 1234);
    const uint32_t tsf = whal_get_global_tsf32(dev);
    ASSERT_NE(tsf, 0u);
    uint8_t r[WAL_HALPHY_REQ_BYTES] = {};
    r[WAL_HALPHY_REQ_LEN] = 0xDC; /* 1500 */
    r[WAL_HALPHY_REQ_LEN + 1] = 0x05;
    r[WAL_HALPHY_REQ_MODE] = 1;
    threads_.install({WLAN_THREAD_ID_TAC0, "WLAN TAC0"});
    EXPECT_EQ(h->req_mark, 0u);
    EXPECT_EQ(wal_tx_halphy_training_take(r), 0u);
    EXPECT_EQ(h->req_mark, 1u);
    EXPECT_EQ(h->req_time, tsf);
    EXPECT_EQ(threads_.take(WLAN_THREAD_ID_TAC0).size(), 1u) << "message 71";
    kora_sim::set_virtual_clock(was_virtual);
}

// A status of the HALPHY queue with flag bit 5 resumes the queue
// (scheduler command 8 with the queue); one without it sends no command.
TEST_F(TxIsrDpd, AStatusWithFlagBit5ResumesTheHalphyQueue)
{
    for (const uint32_t flags : {0u, 1u << 5}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const size_t before = hw_hwsch::sched_cmds().size();
        isr_status e{};
        e.type = TX_ISR_PPDU_DONE;
        e.flags = flags;
        e.queue_word = q << 8;
        tx_halphy_dpd_compl(&pdev_, &e);
        const auto cmds = hw_hwsch::sched_cmds();
        ASSERT_GE(cmds.size(), before);
        const std::vector<hw_hwsch::sched_cmd> added(cmds.begin() + (ptrdiff_t)before, cmds.end());
        if (flags != 0)
            EXPECT_EQ(added, (std::vector<hw_hwsch::sched_cmd>{{8, q}}));
        else
            EXPECT_TRUE(added.empty());
        (void)replies();
    }
}

/* A PPDU of data queue 2 through the model, in the two fixtures below:
 * the sequence of pool slot 0 (queued at 80 MHz) posted it. */
class TxIsrWidth : public TxIsrDpd {
public:
    static constexpr uint32_t dq = 2;
    void SetUp() override
    {
        TxIsrDpd::SetUp();
        if (HasFatalFailure())
            return;
        whal_hwsch_ring_cfg *cfg = whal_hwsch_ctx_get(0)->ring_cfg[dq];
        ASSERT_NE(cfg, nullptr);
        cfg->sub_ring_info[0].base = static_cast<uint8_t *>(cmnos_allocram(1, 16 * WHAL_HWSCH_CMD_LEN, 64));
        cfg->sub_ring_info[0].size = 16;
        whal_hwsch_ring_program(dev, dq, 0);
        pool_.assign(WAL_TX_SEQ_POOL_ELEMS, seq_ctrl{});
        tx_.hwqs[dq].pool = pool_.data();
        pool_[0].max_queued_bw = 2;
        desc_ = static_cast<uint8_t *>(cmnos_allocram(1, whal_ppdu_desc_size[1], 128));
        tx_6g_bw_recipe_reset(&pdev_);
        tx_6g_bw_recipe_cfg_get(&pdev_)->pdev_flags = TX_BW_RECIPE_PDEV_ENABLE;
        st = tx_6g_bw_recipe_state_get(&pdev_);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        hw_mac_cca::noise_stop();
        whal_set_max_tx_bw(dev, WHAL_MAX_TX_BW_NONE);
        tx_6g_bw_recipe_reset(&pdev_);
        tx_.hwqs[dq].pool = nullptr;
        kora_sim::set_virtual_clock(false);
        TxIsrDpd::TearDown();
    }
    /* Posts the PPDU and lets the interrupt side read its statuses. */
    void post()
    {
        whal_xmit_ppdu_desc_init(dev, desc_, 1, 0, 1);
        const uint64_t area = (uint64_t)(uintptr_t)(desc_ + WHAL_PPDU_DESC_HDR_LEN);
        const uint32_t w48 = (uint32_t)area, w52 = ((whal_ppdu_desc_user_rec_offset[1] + 127u) / 128u) << 23;
        memcpy(desc_ + 48, &w48, 4);
        memcpy(desc_ + 52, &w52, 4);
        const uint32_t sid = whal_hwsch_set_schedule_id(desc_, 0, dev->hw_link_id, dq, 0, 0, 0, 0);
        tx_ppdu ppdu{};
        ppdu.seq = &pool_[0];
        ppdu.num_users = 1;
        ppdu.ppdu_id = sid;
        ppdu.desc = desc_;
        pool_[0].posted = 1;
        pool_[0].ppdu_head = &ppdu;
        _whal_hwsch_post_cmd(dev, dq, desc_, 0);
        whal_hwsch_trig_cmd_ring(dev, dq, 0);
        isr();
        pool_[0].ppdu_head = nullptr;
    }
    std::vector<seq_ctrl> pool_;
    uint8_t *desc_ = nullptr;
    const tx_6g_bw_recipe_state *st = nullptr;
};

// With the air's noise on the secondary 20 MHz, the model sends a PPDU of
// queue 2 at 20 MHz and says so in the train's width TLV; the catch-up
// read hands it to the sequence's bandwidth update, whose 6 GHz recipe
// counts a narrower transmission at each level from 20 MHz up to below
// the queued 80 MHz.  Without the noise the train carries no width TLV
// and nothing counts.
TEST_F(TxIsrWidth, TheWidthTlvOfANarrowedPpduReachesTheBandwidthRecipe)
{
    for (const bool noise : {false, true}) {
        SCOPED_TRACE(noise ? "the secondary 20 busy" : "no noise");
        if (noise)
            ASSERT_TRUE(hw_mac_cca::noise(1, 60, 1));
        post();
        EXPECT_EQ(st->num_intereference_at_sec[0], noise ? 1u : 0u);
        EXPECT_EQ(st->num_intereference_at_sec[1], noise ? 1u : 0u);
        EXPECT_EQ(st->num_intereference_at_sec[2], 0u);
        if (noise)
            hw_mac_cca::noise_stop();
    }
}

// 25 PPDUs the noise narrows, over 300 ms of the virtual clock, restrict
// the pdev to the first level that counted them (20 MHz), once: DPD goes
// off for ETSI with its log and the MAC's limit register is programmed;
// the model honours it, so even with the noise gone a PPDU asking for
// 160 MHz goes out at 20 MHz, and the restriction stays.  24 are not
// enough.
TEST_F(TxIsrWidth, TwentyFiveNarrowedPpdusOver300MsRestrictTheMacsWidth)
{
    kora_sim::set_virtual_clock(true);
    tx_6g_bw_recipe_cfg *cfg = tx_6g_bw_recipe_cfg_get(&pdev_);
    cfg->tx_features = TX_BW_RECIPE_FEAT_PROGRAM;
    cfg->debug = 1;
    ASSERT_TRUE(hw_mac_cca::noise(1, 60, 1));
    const uint32_t seq = wlan_log_mem_written();
    constexpr uint32_t n = 25;
    const uint64_t step_us = cfg->window_us / (n - 1);
    for (uint32_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        if (i != 0)
            kora_sim::advance_ticks(kora_us_to_ticks(step_us));
        post();
        if (i + 1 < n) {
            EXPECT_EQ(st->restricted_level, TX_BW_RECIPE_NO_LIMIT);
            EXPECT_EQ(hwio_read(PMAC0_BASE + MAC_TX_MAX_BW_OFF), 0u);
        }
    }
    EXPECT_EQ(st->restricted_level, 0u);
    EXPECT_EQ(st->dpd_disabled, 1u);
    EXPECT_EQ(whal_max_tx_bw_level(dev->mac_id), 0u);
    EXPECT_EQ(hwio_read(PMAC0_BASE + MAC_TX_MAX_BW_OFF), MAC_TX_MAX_BW_ON | 0u);
    EXPECT_EQ(wal_test::logs_since(seq, "tx bw dropping, disable dpd for ETSI").size(), 1u);
    hw_mac_cca::noise_stop();
    EXPECT_EQ(hw_hwsch::air_bw(3), 0u) << "the model keeps to the limit";
    kora_sim::advance_ticks(kora_us_to_ticks(step_us));
    post();
    EXPECT_EQ(st->restricted_level, 0u);
    EXPECT_EQ(st->recovery, 0u) << "a PPDU at the limit is not wider";
    EXPECT_EQ(wal_test::logs_since(seq, "tx bw dropping, disable dpd for ETSI").size(), 1u);
}

// A buffer the platform does not map is never handed to the MAC: the
// packet is laid out and counted sent, but nothing reaches the command
// ring.
TEST_F(TxIsrDpd, APacketWhoseBufferTheMacCannotReachIsNotPosted)
{
    std::vector<uint8_t> unmapped(WAL_HALPHY_MPDU_BYTES, 0);
    wal_tx_halphy_attach(&pdev_, unmapped.data(), (uint64_t)(uintptr_t)unmapped.data());
    h = wal_tx_halphy_ctx_get(&pdev_);
    request(1500);
    EXPECT_EQ(h->sends, 1u);
    EXPECT_EQ(h->post_refused, 1u);
    EXPECT_EQ(h->posted, 0u);
    EXPECT_TRUE(hw_hwsch::taken().empty());
    wal_tx_halphy_attach(&pdev_, buf_, (uint64_t)(uintptr_t)buf_);
}
// The rate the request chooses is the rate the packet goes on the air
// with: the descriptor's rate series carries the rate code, bandwidth
// and chain mask of the request, and the MAC sends every MPDU with it.
TEST_F(TxIsrDpd, TheRequestsRateBandwidthAndChainsAreTheAirs)
{
    struct row {
        const char *name;
        uint32_t mode;
        uint8_t flags, rate, bw, preamble, shift, chain2;
        uint8_t air_preamble, air_mcs, air_bw, chains;
    };
    const row rows[] = {
        {"flags 0: rate 5, preamble 3, 20 MHz", 1, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0x01},
        {"rate from byte 38", 1, 0x02, 0x27, 0, 0, 0, 0, 3, 7, 0, 0x01},
        {"bandwidth from byte 39", 1, 0x04, 0, 2, 0, 0, 0, 3, 5, 2, 0x01},
        {"preamble from byte 40", 1, 0x08, 0, 0, 2, 0, 0, 2, 5, 0, 0x01},
        {"chain shift 1", 1, 0, 0, 0, 0, 1, 0, 3, 5, 0, 0x02},
        {"another mode: the chain mask of byte 2", 2, 0, 0, 0, 0, 2, 0, 3, 5, 0, 0x02},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_air::reset();
        uint8_t q[WAL_HALPHY_REQ_BYTES] = {};
        q[WAL_HALPHY_REQ_LEN] = 0xDC; /* 1500 */
        q[WAL_HALPHY_REQ_LEN + 1] = 0x05;
        q[WAL_HALPHY_REQ_MODE] = (uint8_t)r.mode;
        q[WAL_HALPHY_REQ_FLAGS] = r.flags;
        q[WAL_HALPHY_REQ_RATE] = r.rate;
        q[WAL_HALPHY_REQ_BW] = r.bw;
        q[WAL_HALPHY_REQ_PREAMBLE] = r.preamble;
        q[WAL_HALPHY_REQ_CHAIN_SHIFT] = r.shift;
        q[WAL_HALPHY_REQ_CHAIN2] = r.chain2;
        const size_t before = hw_hwsch::taken().size();
        on_thread(WLAN_THREAD_ID_TAC0, [&] { wal_tx_halphy_send_req_hdlr(nullptr, q, sizeof q); });
        const auto cmds = hw_hwsch::taken();
        ASSERT_EQ(cmds.size(), before + 1);
        const hw_ppdu_desc::tlv *rate = nullptr;
        for (const hw_ppdu_desc::tlv &t : cmds.back().desc.tlvs)
            if (t.tag == TX_RATE_TLV_TAG)
                rate = &t;
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(rate->payload[TX_RATE_ENTRY_OFF + TX_RATE_ENTRY_CHAINS_BYTE], r.chains);
        const auto sent = hw_air::sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].phy.preamble, r.air_preamble);
        EXPECT_EQ(sent[0].phy.mcs, r.air_mcs);
        EXPECT_EQ(sent[0].phy.bw, r.air_bw);
        EXPECT_EQ(sent[0].phy.nss, 1u);
        complete();
        (void)replies();
    }
}

// The PHY layer's DPD training frame as the transmit path reads it: the
// PAPRD object lays its request out (message 71 to "WLAN TAC0", golden
// bytes but for the PHY input and handle addresses), and the send takes
// from it mode 1 (the flags choose the rate), the chain mask of the chain
// trained, the MCS at the flags' preamble and bandwidth, and 9000 bytes as
// six MPDUs of 1500.  On 2.4 GHz the MAC sends every MPDU at VHT MCS 5 on
// that chain; on 5 GHz the flags take the preamble from byte 40, which the
// PHY leaves 0, and the rate table has no legacy code 10.
TEST_F(TxIsrDpd, ThePhysTrainingRequestGoesOutOnTheChainItTrains)
{
    struct row {
        const char *name;
        paprd_training::frame f;
        uint8_t flags, mcs;
        uint32_t rate_code, bw_index, chain_mask;
        bool air; /* the rate table has the code: the MAC sends at it */
        uint8_t air_preamble, air_mcs, air_chains;
    };
    const row rows[] = {
        {"2.4 GHz, chain 0", {2412, paprd_training::k_mode_2g, 1, 0, 0, 0, 2}, 2, 5, 0x305, 0, 0x1, true, 3, 5, 0x1},
        {"2.4 GHz, chain 1", {2412, paprd_training::k_mode_2g, 1, 0, 0, 1, 3}, 2, 5, 0x305, 0, 0x2, true, 3, 5, 0x2},
        {"5 GHz 20 MHz, memory DPD, chain 1", {5180, 0, 0, 0, 1, 1, 0}, 15, 10, 0x00A, 0, 0x2, false, 0, 0, 0},
    };
    threads_.install({WLAN_THREAD_ID_TAC0, "WLAN TAC0"});
    paprd_rig::rig paprd;
    chip_rec_rig::recording_chip chip;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_air::reset();
        phyrf_mc_PaprdCtx(0)->framePending = 0;
        ASSERT_EQ(paprd_training::send(chip, r.f), 0u);
        const std::vector<wal_test::msg> reqs = threads_.take(WLAN_THREAD_ID_TAC0);
        ASSERT_EQ(reqs.size(), 1u);
        ASSERT_EQ(reqs[0].id, WAL_HALPHY_REQ_MSG_ID);
        const std::vector<uint8_t> &q = reqs[0].payload;
        ASSERT_EQ(q.size(), WAL_HALPHY_REQ_BYTES);
        std::vector<uint8_t> want = {
            0, r.f.table, r.f.chain, (uint8_t)(1u << r.f.chain), 0x28, 0x23, 9, 3, 0xB8, 0x0B, 0, 0, 1, 0, 0, 0};
        want.insert(want.end(), q.begin() + 16, q.begin() + 24); /* the PHY input and the handle */
        want.insert(want.end(), {(uint8_t)r.f.mhz, (uint8_t)(r.f.mhz >> 8), 0, 0});
        want.insert(want.end(), 8, 0);
        want.insert(want.end(), {r.flags, 0, r.mcs, 0, 0, 0, 0, 0});
        EXPECT_EQ(q, want);

        const size_t before = hw_hwsch::taken().size();
        on_thread(WLAN_THREAD_ID_TAC0,
                  [&] { wal_tx_halphy_send_req_hdlr(nullptr, (void *)q.data(), (uint16_t)q.size()); });
        const halphy_pkt_plan &p = h->plan;
        EXPECT_EQ(p.option[1], 0x87800u) << "mode 1";
        EXPECT_EQ(p.chain_mask, r.chain_mask);
        EXPECT_EQ(p.chain_word, r.chain_mask | (uint32_t)r.f.table << 8);
        EXPECT_EQ(p.rate_code, r.rate_code);
        EXPECT_EQ(p.bw_index, r.bw_index);
        EXPECT_EQ(p.n_mpdus, 6u);
        EXPECT_EQ(p.mpdu_bytes, 1500u);
        const auto cmds = hw_hwsch::taken();
        ASSERT_EQ(cmds.size(), before + 1);
        const auto sent = hw_air::sent();
        ASSERT_EQ(sent.size(), 6u);
        for (const hw_air::tx_frame &f : sent) {
            if (!r.air)
                break;
            EXPECT_EQ(f.phy.preamble, r.air_preamble);
            EXPECT_EQ(f.phy.mcs, r.air_mcs);
            EXPECT_EQ(f.phy.tx_chains, r.air_chains);
        }
        complete();
        (void)replies();
    }
}

// The descriptor of a 3000-byte packet with its packet number on, as the
// MAC reads it: two MPDU-details entries, each naming the buffer list
// with its last buffer entry (0, 1), the size 1504 in bits 4-17 of word
// 2, the packet number's low 32 bits in word 3 and its high 16 with bit
// 16 in word 4; two buffer entries, each the buffer's bus address with
// 1500 in bits 3-16 of word 3 and bit 1 set; and the rate TLV's series:
// rate code 5 with preamble 3 at 20 MHz in word 6, chain mask 1 in the
// top byte of its first entry's word 2.
TEST_F(TxIsrDpd, GoldenBytesOfThePostedDescriptor)
{
    const uint8_t pn[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    memcpy(h->pn, pn, sizeof pn);
    h->pn_enable = 1;
    const size_t before = hw_hwsch::taken().size();
    request(3000);
    h->pn_enable = 0;
    const auto cmds = hw_hwsch::taken();
    ASSERT_EQ(cmds.size(), before + 1);
    ASSERT_NE(h->desc, nullptr);
    auto bus_bytes = [](const void *p) {
        uint64_t bus = 0;
        EXPECT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &bus));
        return std::vector<uint8_t>{
            (uint8_t)bus, (uint8_t)(bus >> 8), (uint8_t)(bus >> 16), (uint8_t)(bus >> 24), (uint8_t)(bus >> 32)};
    };
    const std::vector<uint8_t> list = bus_bytes(whal_xmit_get_buf_entry(h->desc, 0, 0));
    const std::vector<uint8_t> buf = bus_bytes(buf_);
    std::vector<std::vector<uint8_t>> details, rates;
    for (const hw_ppdu_desc::tlv &t : cmds.back().desc.tlvs) {
        if (t.tag == TX_MPDU_ENTRY_TAG)
            details.push_back(t.payload);
        if (t.tag == TX_RATE_TLV_TAG)
            rates.push_back(t.payload);
    }
    ASSERT_EQ(details.size(), 2u);
    for (uint8_t i = 0; i < 2; i++) {
        SCOPED_TRACE("MPDU " + std::to_string(i));
        const std::vector<uint8_t> want = {list[0], list[1], list[2], list[3], list[4], 0,    0,    0, i, 0x5E, 0, 0,
                                           0x06,    0x05,    0x04,    0x03,    0x02,    0x01, 0x01, 0, 0, 0,    0, 0};
        EXPECT_EQ(details[i], want);
        const uint8_t *e = whal_xmit_get_buf_entry(h->desc, 0, i);
        EXPECT_EQ(
            std::vector<uint8_t>(e, e + WHAL_XMIT_BUF_ENTRY_LEN),
            (std::vector<uint8_t>{buf[0], buf[1], buf[2], buf[3], buf[4], 0, 0, 0, 0, 0, 0, 0, 0xE2, 0x2E, 0, 0}));
    }
    ASSERT_EQ(rates.size(), 1u);
    std::vector<uint8_t> rate(rates[0].size(), 0);
    ASSERT_GE(rate.size(), 44u);
    rate[24] = 0x05;
    rate[27] = 0x03;
    rate[43] = 0x01;
    EXPECT_EQ(rates[0], rate);
}
