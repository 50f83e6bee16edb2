/*
 * PPDU completion feedback: the scheduler's completion records, the
 * block-ack request retries, the rate statistics, the TWT leakage
 * histograms and the packet log of a PPDU's raw status.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hostif/pktlog/pktlog.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "tests/wal/wal_tx_compl_env.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"

namespace {

using tx_compl_test::TxComplTest;

// Checks what a finished PPDU leaves behind besides the MPDU records: scheduler records, BAR retry
// state, rate and TWT counters, self-generated frame statistics and packet log records. Tests
// commit user entries, PPDU entries or both and run dsr(); the results are then read from the
// scheduler's completion ring, from the context's counters or from buffers that the test itself
// supplied. Where both entries belong to one PPDU, the user's is committed first, because the
// PPDU's entry gives the frame back. The little-endian readers check record bytes at fixed
// offsets, independent of the member names.
uint32_t rd32(const uint8_t *b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
uint32_t rd16(const uint8_t *b) { return (uint32_t)b[0] | (uint32_t)b[1] << 8; }

class TxComplPpdu : public TxComplTest {
protected:
    /* A rate code with a row at 20 MHz, and one without. */
    static uint16_t rate(bool valid)
    {
        // Searches upwards for the first code that does, or does not, have a table row at
        // bandwidth index 0. If there is none, the caller gets TX_RATE_CODE_NONE and has to check
        // for it where that matters.
        for (uint32_t code = 0; code < TX_RATE_CODE_NONE; code++) {
            const bool has_row = wal_rate_lookup_by_bw(code, 0) <= WAL_RATE_LAST_RIX;
            if (has_row == valid)
                return (uint16_t)code;
        }
        return TX_RATE_CODE_NONE;
    }
    /* The PPDU records written so far on the scheduler's completion ring,
     * taken off it as the scheduler takes them. */
    std::vector<sched_tx_compl_status> records()
    {
        std::vector<sched_tx_compl_status> out;
        ring_if *ring = c->sched_compl_ring;
        // There may be no ring yet, which counts as no records.
        if (ring == nullptr)
            return out;
        while (void *e = ring_if_get_next(ring)) {
            // The first word of a ring element tells its kind. Elements of other kinds are taken
            // off the ring as well but not returned.
            if (*static_cast<const uint32_t *>(e) == SCHED_COMPL_KIND_PPDU)
                out.push_back(*static_cast<const sched_tx_compl_status *>(e));
            // The element is copied before this step, since advancing gives its place back to the
            // ring. As the ring ends up empty, a second call returns just what was written after
            // the first.
            ring_if_advance(ring, 1, 0);
        }
        return out;
    }
};

/* ---- the scheduler's records ------------------------------------------------------------------ */

TEST_F(TxComplPpdu, SchedulerRecordsFollowTheUserStatus)
{
    struct row {
        const char *name;
        uint32_t compl_status;
        bool valid_rate;
        uint32_t ftype;
        bool record;
        uint32_t elems;
        uint32_t comp_status;
    };
    // The scheduler's status is not the user's own number: 0, 1, 2 and 4 become 0, 1, 3 and 6. A
    // flushed user and one without a rate still give a record, but with no rate element, while a
    // PPDU of frame type 15 gives no record at all.
    const row rows[] = {
        {"acknowledged, with a rate", 0, true, 0, true, 1, 0},
        {"failed", 1, true, 0, true, 1, 1},
        {"no response", 2, true, 0, true, 1, 3},
        {"flushed", 4, true, 0, true, 0, 6},
        {"no rate", 0, false, 0, true, 0, 0},
        {"a block-ack request PPDU", 0, true, 15, false, 0, 0},
    };
    const uint16_t good = rate(true);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tx_send_tidq *tq = tid(5);
        tx_ppdu p{};
        p.ftype = (uint8_t)r.ftype;
        // Any recognisable pointer serves here, as the test just checks that it arrives unchanged
        // in the record's seq.
        p.seq = &p;
        user_status *u = user_done(tq, r.compl_status, &p);
        u->rate_code = r.valid_rate ? good : TX_RATE_CODE_NONE;
        u->mpdus_tried = 4;
        u->mpdus_failed = 1;
        u->valid = 0x4;
        u->fc = 0x0288;
        u->sched_flags = SCHED_F_RATE_UPDATE;
        u->ts_lo = 0x12345;
        u->rc_cookie = 0xC00C1E;
        tx_isr::commit(c);
        EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
        const auto recs = records();
        if (!r.record) {
            EXPECT_TRUE(recs.empty());
            continue;
        }
        ASSERT_EQ(recs.size(), 1u);
        const sched_tx_compl_status &s = recs[0];
        EXPECT_EQ(s.rc.num_elems, r.elems);
        EXPECT_EQ(s.tx_comp_status, r.comp_status);
        EXPECT_EQ(s.fields_valid, 1u);
        EXPECT_EQ(s.tid_num, 5u);
        EXPECT_EQ(s.fc, 0x0288u);
        EXPECT_EQ(s.ts_lo, 0x12345u);
        EXPECT_EQ(s.tidq, tq);
        EXPECT_EQ(s.seq, &p);
        EXPECT_EQ(s.rc.rc_cookie, 0xC00C1Eu);
        EXPECT_EQ(s.sched_flags & SCHED_F_RATE_UPDATE, SCHED_F_RATE_UPDATE);
        if (r.elems != 0) {
            EXPECT_EQ(s.rc.elems[0].rate_code, good);
            EXPECT_EQ(s.rc.elems[0].mpdus_tried, 4u);
            EXPECT_EQ(s.rc.elems[0].mpdus_failed, 1u);
            EXPECT_EQ(s.rc.elems[0].count, 1u);
            // The fail flag marks status 1 alone. A missing response also counts as unsuccessful
            // for the scheduler, with status 3, but its element does not carry the flag.
            EXPECT_EQ((s.rc.elems[0].flags & RC_ELEM_F_FAIL) != 0, r.compl_status == 1);
        }
    }
}

TEST_F(TxComplPpdu, AFlushingTidLosesItsRateUpdate)
{
    tx_send_tidq *tq = tid(2);
    // Flag bit 7 is the one that makes this TID count as flushing for the scheduler's record.
    tq->tid->flags = 1u << 7;
    user_status *u = user_done(tq, 1);
    u->sched_flags = SCHED_F_RATE_UPDATE;
    tx_isr::commit(c);
    const uint32_t seq = wlan_log_mem_written();
    (void)dsr();
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The record itself is still written; it just loses the rate update bit that the user status
    // asked for.
    EXPECT_EQ(recs[0].sched_flags & SCHED_F_RATE_UPDATE, 0u);
    EXPECT_EQ(
        wal_test::log_count(seq, "tx_send_compl_sig_sched_algo: exclude rate update for flush or short TBD (%x, %x)"),
        1u);
}

TEST_F(TxComplPpdu, ARecordLayoutMatchesItsOffsets)
{
    tx_send_tidq *tq = tid(6);
    user_status *u = user_done(tq, 4);
    u->valid = 0x4;
    u->qos_ctrl = 0x0006;
    u->ext_flags = 1u << 19;
    // This value and the one in ppdu_rec[3] are read together: the 30 expected at offset 168 is
    // 130 minus 100.
    u->first_mpdu_rec[0] = 130;
    u->ppdu_rec[3] = 100;
    tx_isr::commit(c);
    (void)dsr();
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    const auto *b = reinterpret_cast<const uint8_t *>(&recs[0]);
    EXPECT_EQ(rd16(b + 146), 0x0006u);
    EXPECT_EQ(rd32(b + 152), 6u);
    EXPECT_EQ(b[156], 1u);
    EXPECT_EQ(rd32(b + 160), 6u);
    EXPECT_EQ(rd32(b + 164), 1u);
    EXPECT_EQ(rd16(b + 168), 30u);
    EXPECT_EQ(rd32(b + 20 + 88), 0u);
}

/* ---- block-ack requests -------------------------------------------------------------------------- */

TEST_F(TxComplPpdu, ABarFailingItsRetryLimitInARowLogsOnceAndClearsTheBarFlag)
{
    struct row {
        const char *name;
        bool marked_vdev;
        uint32_t limit;
    };
    // The limit is 250 failures in a row, or 16 when the vdev's type is marked in the
    // configuration.
    const row rows[] = {{"an ordinary vdev", false, 250}, {"a marked vdev type", true, 16}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The configuration holds one bit per vdev type, so the test marks the type of its own
        // vdev, or clears the mask for the ordinary case.
        tx_send_compl_cfg_get()->bar_marked_vdev_types = r.marked_vdev ? 1u << vdev_.vdev_type : 0u;
        tx_send_tidq *tq = tid(1);
        tq->tid->flags = TX_TID_F_BAR_PENDING;
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t fails_before = peer_.consec_fail;
        // The same PPDU serves all the retries. It is declared outside the loop because entries
        // that point to it can wait over many iterations before the DSR runs.
        tx_ppdu p{};
        for (uint32_t i = 1; i <= r.limit; i++) {
            (void)user_done(tq, 1, &p, TX_ISR_F_BAR);
            tx_isr::commit(c);
            // Running the DSR every 100 entries keeps the number of waiting entries bounded. The
            // extra runs just before and at the limit make the state on both sides of it visible:
            // for 250 the runs come at 100, 200, 249 and 250, for 16 at 15 and 16.
            if (i % 100 == 0 || i == r.limit - 1 || i == r.limit)
                (void)dsr();
            if (i == r.limit - 1) {
                // One failure short of the limit, the BAR is still pending and nothing has been
                // logged.
                EXPECT_NE(tq->tid->flags & TX_TID_F_BAR_PENDING, 0u);
                EXPECT_EQ(wal_test::log_count(seq, "Retried BAR for %d times, clear BAR flag\n"), 0u);
            }
        }
        EXPECT_EQ(tq->tid->flags & TX_TID_F_BAR_PENDING, 0u);
        const auto logs = wal_test::logs_since(seq, "Retried BAR for %d times, clear BAR flag\n");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], r.limit);
        // The retry count starts again from 0, so a later BAR has the full limit before it.
        EXPECT_EQ(tq->bar_retry, 0u);
        /* Each failed BAR is handed to the excessive-retry accounting: it
         * counts as the peer's consecutive failure at the BAR stage, and
         * again as the failed data PPDU it ended. */
        EXPECT_EQ(peer_.consec_fail - fails_before, 2 * r.limit);
    }
}

TEST_F(TxComplPpdu, AnAcknowledgedBarClearsTheFlagAndReportsASuccess)
{
    tx_send_tidq *tq = tid(1);
    tq->tid->flags = TX_TID_F_BAR_PENDING;
    // Earlier failed retries are simulated, so that the acknowledgement has a count to clear.
    tq->bar_retry = 7;
    /* The peer's failures so far, which a success reported to the
     * excessive-retry accounting clears. */
    peer_.consec_fail = 5;
    // The index is the TID number, the same TID 1 that the BAR below belongs to.
    peer_.tid_retry_fail[1] = 3;
    (void)user_done(tq, 0, nullptr, TX_ISR_F_BAR);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(tq->tid->flags & TX_TID_F_BAR_PENDING, 0u);
    EXPECT_EQ(tq->bar_retry, 0u);
    EXPECT_EQ(peer_.consec_fail, 0u);
    EXPECT_EQ(peer_.tid_retry_fail[1], 0u) << "the success is the BAR's TID's";
}

/* ---- rate statistics -------------------------------------------------------------------------- */

TEST_F(TxComplPpdu, ARateWithoutATableRowIsNotCounted)
{
    const uint16_t good = rate(true);
    const uint16_t bad = rate(false);
    // Without this check a table with a row for every code would hand back TX_RATE_CODE_NONE, and
    // the test would cover a missing rate instead of an unknown one.
    ASSERT_NE(bad, TX_RATE_CODE_NONE);
    tx_send_tidq *tq = tid(3);
    // The unknown code stands between two good ones, so the test also shows that counting goes on
    // after it.
    for (uint16_t code : {good, bad, good}) {
        user_status *u = user_done(tq, 0);
        u->rate_code = code;
        tx_isr::commit(c);
    }
    (void)dsr();
    EXPECT_EQ(c->stats.rate_rix[wal_rate_lookup_by_bw(good, 0)], 2u);
    EXPECT_EQ(c->stats.rate_unknown, 1u);
    // The sum over all rows shows that the unknown rate did not slip into some other row's
    // counter.
    uint32_t counted = 0;
    for (uint32_t n : c->stats.rate_rix)
        counted += n;
    EXPECT_EQ(counted, 2u);
    EXPECT_EQ(tx_send_peer_compl_get(&pdev_, 7)->last_rate_code, good);
}

/* ---- TWT service periods -------------------------------------------------------------------------- */

TEST_F(TxComplPpdu, TwtLeakageFallsIntoHundredMicrosecondBins)
{
    struct row {
        uint32_t leak_us;
        uint32_t bin;
    };
    // No leak falls into bin 0. Anything above that goes to bin leak / 100 + 1, up to bin 9: 99
    // gives 1, 100 gives 2, 799 gives 8, and both 800 and 5000 give 9.
    const row rows[] = {{0, 0}, {1, 1}, {99, 1}, {100, 2}, {799, 8}, {800, 9}, {5000, 9}};
    for (const row &r : rows)
        EXPECT_EQ(tx_send_twt_leak_bin(r.leak_us), r.bin) << r.leak_us << " us";

    /* A user that completes 99 µs after its service period ends, and one in time. */
    c->twt_sp_end_us = 10000;
    tx_send_tidq *tq = tid(4);
    // 10099 is 99 past the end at 10000, which is bin 1.
    user_done(tq, 0)->ts_lo = 10099;
    tx_isr::commit(c);
    // A completion before the end of the period must count as no leak, bin 0. Taken as an unsigned
    // difference, 9000 minus 10000 would be huge and land in the last bin.
    user_done(tq, 0)->ts_lo = 9000;
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(c->stats.twt_dl_leak[1], 1u);
    EXPECT_EQ(c->stats.twt_dl_leak[0], 1u);
}

/* ---- type 3 -------------------------------------------------------------------------------- */

TEST_F(TxComplPpdu, ASelfGeneratedDescriptorOfNoPoolIsLeftAloneAndCounted)
{
    /* A basic Trigger's words, at no element of the pdev's record pool. */
    uint32_t desc[2] = {0, 0x0503u};
    // The freed and posted counters are compared with their values before the run, so earlier
    // activity does not matter.
    const uint32_t freed = wal_tx_selfgen_desc_freed();
    const uint32_t posted = wal_rx_ul_trig_stats_get()->posted;
    isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
    fes_status *st = tx_isr::fes(e);
    // The descriptor lies on the test's stack, so it matches no pool element. Giving it back to
    // the pool would corrupt the pool's list.
    st->selfgen_desc = desc;
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(c->stats.selfgen_foreign, 1u);
    EXPECT_EQ(wal_tx_selfgen_desc_freed(), freed);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->posted, posted);
    // The foreign descriptor does not stop the rest of the completion: the PPDU is still counted.
    EXPECT_EQ(c->stats.ppdus, 1u);
}

TEST_F(TxComplPpdu, ACompletedSelfGeneratedPpduGivesBackItsDescriptorSlotAndItsFrame)
{
    /* The selfgen blocks come from the soc arena, which here is put on the
     * top of the DMA memory the models reach (arena 1 stays well below
     * it), and given back as it was at the end. */
    auto *soc = const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA));
    // A copy is needed, because setting the arena below overwrites the structure that the pointer
    // refers to.
    const cmnos_allocram_arena saved = *soc;
    constexpr uint32_t kSocBytes = 256u << 10;
    // The borrowed block is cut from the top of arena 1's memory, so arena 1 must not have grown
    // that far. Asking for twice its size, 512 KiB for a block of 256 KiB, keeps a margin between
    // the two.
    ASSERT_GE(cmnos_allocram_arena_get(1)->remaining, 2 * kSocBytes);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA,
                             tx_compl_test::g_dma + tx_compl_test::kArena1Bytes - kSocBytes,
                             kSocBytes,
                             8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    // The destructor puts the arena back on every way out of the test, including an early return
    // from a failed ASSERT.
    struct restore {
        cmnos_allocram_arena *a;
        cmnos_allocram_arena v;
        ~restore() { *a = v; }
    } restore_soc{soc, saved};
    ASSERT_TRUE(wal_tx_selfgen_attach(&pdev_, 4, 256, 1));
    wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(&pdev_);
    // Posting to the hardware is replaced by an empty function, so the PPDU stays outstanding
    // until the test commits its completion itself.
    sgc->ops.post_to_hw = [](wal_pdev *, wal_txq *, tx_ppdu *, uint8_t *) {};
    seq_ctrl seq{};
    wal_tx_selfgen_seq sg{};
    seq.selfgen = &sg;
    sg.num_users = 1;
    sg.users[0].valid = 1;
    seq.cmds[0][0] = 4; /* an RTS */
    ASSERT_EQ(tx_send_selfgen_post(&pdev_, &seq, nullptr, 0), 0u);
    // The post does not return the PPDU, so it is picked up from the context to be named in the
    // completion entry.
    tx_ppdu *p = sgc->last_ppdu;
    EXPECT_EQ(sgc->ppdu_busy, 1u);
    // One of the four descriptors is in use while the PPDU is outstanding; after the completion
    // all four are free again.
    EXPECT_EQ(sgc->msdu_pool->free_count, 3u);
    isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
    e->ppdu = p;
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(sgc->ppdu_busy, 0u);
    EXPECT_EQ(sgc->msdu_pool->free_count, 4u);
    // The context is marked invalid before the destructor restores the arena from which its blocks
    // were allocated.
    sgc->valid = 0;
}

/* The completion of a self-generated PPDU feeds its statistics: the
 * user's status counts the answered frame, the PPDU's status the failed
 * one, each against the sequence that posted it. */
TEST_F(TxComplPpdu, ASelfGeneratedPpdusCompletionIsCountedInItsStatistics)
{
    auto *soc = const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA));
    const cmnos_allocram_arena saved = *soc;
    constexpr uint32_t kSocBytes = 256u << 10;
    // The same margin is required here as in the test before, since the block again overlaps the
    // top of arena 1's memory.
    ASSERT_GE(cmnos_allocram_arena_get(1)->remaining, 2 * kSocBytes);
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA,
                             tx_compl_test::g_dma + tx_compl_test::kArena1Bytes - kSocBytes,
                             kSocBytes,
                             8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    struct restore {
        cmnos_allocram_arena *a;
        cmnos_allocram_arena v;
        ~restore() { *a = v; }
    } restore_soc{soc, saved};
    ASSERT_TRUE(wal_tx_selfgen_attach(&pdev_, 4, 256, 2));
    wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(&pdev_);
    sgc->ops.post_to_hw = [](wal_pdev *, wal_txq *, tx_ppdu *, uint8_t *) {};
    struct row {
        const char *what;
        uint32_t cmd;
        uint32_t user_status; /* the user's completion status, or none */
        uint32_t code;        /* the PPDU's completion code */
        // Indices into the statistics array, in ascending order, with an index repeated for each
        // count. The last row expects two different words from a single failure.
        std::vector<uint32_t> words;
    };
    constexpr uint32_t kNone = 0xFFu;
    const row rows[] = {
        {"an answered RTS", 4, 0, 0, {257}},
        {"an RTS without answer", 4, 2, 3, {258}},
        {"an acknowledged BAR", 3, 0, 0, {0}},
        {"an answered QoS Null", 26, 0, 0, {4}},
        {"a failed HE BSRP of access category 0", 22, kNone, 3, {169, 237}},
    };
    tx_send_tidq *tq = tid(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        seq_ctrl seq{};
        wal_tx_selfgen_seq sg{};
        seq.selfgen = &sg;
        sg.num_users = 1;
        sg.users[0].valid = 1;
        sg.users[0].addr[0] = 0x02;
        sg.users[0].tid_ampdu_ok = 1; /* a BAR goes to an aggregating TID only */
        seq.cmds[0][0] = r.cmd;
        // The counters are cleared before each post, so the words found afterwards belong to this
        // row alone.
        memset(sgc->stats, 0, sizeof(sgc->stats));
        ASSERT_EQ(tx_send_selfgen_post(&pdev_, &seq, nullptr, 0), 0u);
        tx_ppdu *p = sgc->last_ppdu;
        // The user's status goes in ahead of the PPDU's entry, as the PPDU is released with the
        // latter. The last row has no user status, so its failure must be counted from the PPDU's
        // code alone.
        if (r.user_status != kNone) {
            (void)user_done(tq, r.user_status, p);
            tx_isr::commit(c);
        }
        isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
        tx_isr::set_code(tx_isr::fes(e), r.code);
        e->ppdu = p;
        tx_isr::commit(c);
        (void)dsr();
        EXPECT_EQ(sgc->ppdu_busy, 0u);
        std::vector<uint32_t> counted;
        // Turns the counters into a list of indices: a counter of 2 at word 4 would add 4 twice.
        // Comparing the lists therefore checks the amounts, and also that no other word was
        // touched.
        for (uint32_t w = 0; w < WAL_SELFGEN_STATS_WORDS; w++)
            for (uint32_t k = 0; k < sgc->stats[w]; k++)
                counted.push_back(w);
        EXPECT_EQ(counted, r.words);
    }
    /* A PPDU whose sequence let its part go is not counted. */
    seq_ctrl seq{};
    wal_tx_selfgen_seq sg{};
    seq.selfgen = &sg;
    sg.num_users = 1;
    sg.users[0].valid = 1;
    seq.cmds[0][0] = 4;
    memset(sgc->stats, 0, sizeof(sgc->stats));
    ASSERT_EQ(tx_send_selfgen_post(&pdev_, &seq, nullptr, 0), 0u);
    // The link is cut between the post and the completion, while the sequence itself stays in
    // scope.
    seq.selfgen = nullptr;
    isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
    tx_isr::set_code(tx_isr::fes(e), 3);
    e->ppdu = sgc->last_ppdu;
    tx_isr::commit(c);
    (void)dsr();
    // Skipping the statistics must not skip the release: the PPDU is still given back.
    EXPECT_EQ(sgc->ppdu_busy, 0u);
    // Word 258 is the one an RTS without answer counted in the table above. With its sequence's
    // part gone, the same frame with the same code leaves it at 0.
    EXPECT_EQ(sgc->stats[258], 0u);
    sgc->valid = 0;
}

/* ---- the packet log of a PPDU's raw status ------------------------------------------------------- */

struct pkt_buf {
    // Lengths and buffers grow together, so the last element of both belongs to the latest record.
    std::vector<uint32_t> lengths;
    std::vector<std::unique_ptr<uint8_t[]>> bufs;
};
// It has to be global because the provider is a plain function that gets no context pointer.
pkt_buf g_pkt;
void *pkt_alloc(uint32_t type, uint32_t length)
{
    (void)type;
    g_pkt.lengths.push_back(length);
    // The list owns the buffer, so the record's bytes can still be read after the DSR has finished
    // writing them.
    g_pkt.bufs.emplace_back(new uint8_t[length]);
    return g_pkt.bufs.back().get();
}

/* The record reserves what it writes: the header, the summary, every
 * status word between the offsets (wrapping at the ring's end) and the
 * 8-byte tail. */
TEST_F(TxComplPpdu, APacketLogRecordReservesWhatItWrites)
{
    whal_hwsch_fes_ring_init(dev);
    uint32_t *ring = whal_hwsch_ctx_get(0)->status_cfg->base;
    const uint32_t words = whal_hwsch_status_words(dev);
    // Every status word carries its own index, so a copied word tells which place in the ring it
    // came from.
    for (uint32_t i = 0; i < words; i++)
        ring[i] = 0xA0000000u | i;
    pktlog_state *ps = pktlog_state_get();
    ps->pdev_mask = 1;
    ps->ready = 1;
    wal_soc_pkt_info_provider_set(pkt_alloc);
    struct row {
        uint32_t start, end, n;
    };
    // The second row wraps: two words from the end of the ring and three from its start make 5.
    // The last two rows begin outside the ring, one far beyond it and one exactly at its length,
    // and must copy no words.
    const row rows[] = {{10, 20, 10}, {words - 2, 3, 5}, {0xFFFF, 0, 0}, {words, 3, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE("offsets " + std::to_string(r.start) + "-" + std::to_string(r.end));
        isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
        e->flags = TX_ISR_F_HWSCH_DONE;
        fes_status *st = tx_isr::fes(e);
        // The start offset sits in the upper 16 bits and the end offset in the lower 16; the end
        // is exclusive, so 10 to 20 is ten words.
        st->hwsch_word = r.start << 16 | r.end;
        st->retry = 3;
        tx_isr::commit(c);
        (void)dsr();
        ASSERT_FALSE(g_pkt.lengths.empty());
        const uint32_t len = g_pkt.lengths.back();
        const uint8_t *b = g_pkt.bufs.back().get();
        // Status words begin at offset 160 and the 8-byte tail follows them, so ten words give 160
        // + 40 + 8 = 208. Without words the tail is left out too, and the record ends at 160.
        EXPECT_EQ(len, r.n != 0 ? 168 + 4 * r.n : 160u);
        const uint8_t hdr[9] = {0xD4, 0x21, 0x01, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(b + 80, hdr, 9), 0);
        EXPECT_EQ(rd32(b + 88 + 8), 3u);
        if (r.n != 0) {
            EXPECT_EQ(rd32(b + 160), 0xA0000000u | r.start);
            // The last word is checked modulo the ring size. For the wrapping row, words - 2 + 4
            // gives index 2.
            EXPECT_EQ(rd32(b + 160 + 4 * (r.n - 1)), 0xA0000000u | ((r.start + r.n - 1) % words));
            // The tail repeats the header from its second byte on, hence the comparison with hdr +
            // 1 over 8 bytes.
            EXPECT_EQ(memcmp(b + 160 + 4 * r.n, hdr + 1, 8), 0);
        }
        EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->length, len);
        EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->type, 2u);
    }
    /* No room: a drop is counted. */
    wal_soc_pkt_info_provider_set(nullptr);
    isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, 2);
    // The call is made for its effect on the entry, which needs a status part; the returned
    // pointer is not used.
    tx_isr::fes(e);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(c->stats.pktlog_drops, 1u);
    *ps = pktlog_state{};
    // The buffers are global, so they are released here and do not carry over into another test.
    g_pkt = pkt_buf{};
}

}  // namespace
