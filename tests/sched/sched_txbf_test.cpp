// The sounding records of transmit beamforming: the CBF ring's drain into
// records (what is stored, what is counted and dropped), the records'
// lifetimes on the virtual clock, the cleanup of a deleted peer, the
// expiry sweep, the debug command and the default EDCA set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "hw/hw_pcss.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_reset.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_txbf.h"
#include "sched/sched_txbf_prep.h"
#include "tests/support/cbf_report.h"
#include "tests/support/sched_txbf_rig.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_txbf.h"
#include "whal/mac/whal_dev.h"

namespace sched_txbf_test {

using cbf_report_test::cbf_report;
using namespace sched_trigger_test;
using sched_txbf_rig::ring_posted;
using sched_txbf_rig::SchedTxbf;
using sched_txbf_rig::virt_of;

/* The byte layout the drain reads: these bytes are a stored HE SU report
 * of peer 0x0102 at 80 MHz, NR index 3, codebook 1, grouping 2. */
TEST_F(SchedTxbf, HeaderBytesAreReadAtTheirOffsets)
{
    // The id is taken from the live peer and split low byte first below, so the report resolves to
    // this peer whatever id the rig gave it.
    const uint16_t id = peer->sw_peer_id;
    const uint8_t golden[24] = {(uint8_t)id, (uint8_t)(id >> 8),
                                0x04,        0x01,
                                0,           0,
                                0,           0,
                                0x30,        0x32,
                                0x34,        0x12,
                                0x78,        0x56,
                                0x34,        0x12,
                                0x21,        0,
                                0,           0,
                                0xBF,        0x0C,
                                0x0D,        0x00};
    const uint64_t bus = deliver_bytes(std::vector<uint8_t>(golden, golden + sizeof(golden)));
    sched_txbf_rec *r = slot(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sched_txbf_state(r), SCHED_TXBF_ST_COMPLETE);
    EXPECT_EQ(r->phy_class, 4u);                                         /* HE */
    EXPECT_EQ(sched_txbf_field(r->flags, SCHED_TXBF_F_NR_SHIFT, 3), 3u); /* NR */
    EXPECT_EQ(sched_txbf_field(r->flags, SCHED_TXBF_F_BW_SHIFT, 3), 2u); /* 80 MHz */
    EXPECT_EQ(sched_txbf_field(r->flags, SCHED_TXBF_F_CB_SHIFT, 1), 1u);
    EXPECT_EQ(sched_txbf_field(r->flags, SCHED_TXBF_F_NG_SHIFT, 2), 2u);
    EXPECT_EQ(sched_txbf_field(r->flags, SCHED_TXBF_F_FB_SHIFT, 2), 0u);
    EXPECT_EQ(r->first_word, 0xFFFF1234u);
    EXPECT_EQ(r->fb_word2, 0x12345678u);
    EXPECT_EQ(r->asnr, 0x21u);
    // The record points at the very buffer the bytes were delivered in, not at a copy, which is
    // why a stored report costs the pool a buffer.
    EXPECT_EQ(r->cv, virt_of(bus));
}

// One row of the drain test: shape edits a report that would otherwise be stored, so the row's
// single change decides its fate.
struct drain_case {
    const char *name;
    void (*shape)(cbf_report &r, wal_peer *p);
    uint32_t su_sounding;
    // An accessor rather than a member pointer, so that a row can also pick an array element such
    // as by_kind[2].
    uint32_t (*counter)(const sched_txbf_stats &s); /* the counter the report raises */
    bool stored;
};

TEST_F(SchedTxbf, ReportsAreStoredOrCountedAndDropped)
{
    const drain_case cases[] = {
        {"NC index 1",
         [](cbf_report &r, wal_peer *) { r.nc_idx = 1; },
         1,
         [](const sched_txbf_stats &s) { return s.nc_idx_drop; },
         false},
        {"NC 1 is stored as one column",
         [](cbf_report &r, wal_peer *) { r.nc = 1; },
         1,
         [](const sched_txbf_stats &s) { return s.stored; },
         true},
        {"SU sounding switched off",
         [](cbf_report &, wal_peer *) {},
         0,
         [](const sched_txbf_stats &s) { return s.by_kind[2]; },
         false},
        {"no marker",
         [](cbf_report &r, wal_peer *) { r.marker = 0; },
         1,
         [](const sched_txbf_stats &s) { return s.marker_fail; },
         false},
        {"no store mark",
         [](cbf_report &r, wal_peer *) { r.store = false; },
         1,
         [](const sched_txbf_stats &s) { return s.unmarked; },
         false},
        {"no peer",
         [](cbf_report &r, wal_peer *) { r.sw_peer_id = 0xFFFF; },
         1,
         [](const sched_txbf_stats &s) { return s.no_peer; },
         false},
        {"peer id beyond the limit",
         [](cbf_report &r, wal_peer *) { r.sw_peer_id = 0xFFFE; },
         1,
         [](const sched_txbf_stats &s) { return s.no_peer; },
         false},
        {"peer id 0",
         [](cbf_report &r, wal_peer *) { r.sw_peer_id = 0; },
         1,
         [](const sched_txbf_stats &s) { return s.no_peer; },
         false},
    };
    // Each row must leave nothing behind for the next, since all of them run on the same peer,
    // ring and statistics.
    for (const drain_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the record an earlier row stored. Without this, the rows after "NC 1 is stored as
        // one column" would still find it in slot 0 and fail their check for an empty slot.
        sched_txbf_peer_cleanup(peer, pdev);
        // The configuration is global, so every row writes it; the 0 of the switched-off row would
        // otherwise carry over into the rows after it.
        g_sched_txbf_cfg.su_sounding = c.su_sounding;
        // Set by hand so that the checks below can see the drain clear it, both for a stored
        // report and for one dropped because SU sounding is off.
        wal_peer_txbf_of(peer)->state |= WAL_PEER_TXBF_ST_SU_PENDING;
        cbf_report r = report_of(peer);
        c.shape(r, peer);
        // A copy of the whole structure, not a reference, so it keeps the old counts while the
        // drain raises the live ones.
        const sched_txbf_stats before = bf->stats;
        const uint32_t lent = ring_posted();
        // Sampled after the cleanup, so that a buffer the cleanup returned to the pool is not
        // mistaken for an effect of this report.
        const uint32_t free_bufs = bf->token_pool->free_count;
        deliver(r);
        // A dropped report counts here too; the row's own counter then tells why it was dropped or
        // that it was stored.
        EXPECT_EQ(bf->stats.reports, before.reports + 1);
        EXPECT_EQ(c.counter(bf->stats), c.counter(before) + 1);
        /* The ring holds as many buffers as before. */
        EXPECT_EQ(ring_posted(), lent);
        if (c.stored) {
            ASSERT_NE(slot(0), nullptr);
            EXPECT_EQ(sched_txbf_state(slot(0)), SCHED_TXBF_ST_COMPLETE);
            // The field holds an index, not a count: a report with nc = 1 is stored as 0, meaning
            // one column.
            EXPECT_EQ(sched_txbf_field(slot(0)->flags, SCHED_TXBF_F_NC_SHIFT, 3), 0u);
            EXPECT_EQ(slot(0)->fb_word & 0xFu, 0u);
            EXPECT_EQ(sched_txbf_field(slot(0)->flags, SCHED_TXBF_F_CV_SHIFT, 4), 1u);
            EXPECT_FALSE(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_SU_PENDING);
            // The record keeps the delivered buffer while the ring is refilled, so the pool ends
            // one short: 10 free buffers become 9. On a drop the count stays at 10.
            EXPECT_EQ(bf->token_pool->free_count, free_bufs - 1);
        } else {
            EXPECT_EQ(slot(0), nullptr);
            EXPECT_EQ(bf->stats.stored, before.stored);
            EXPECT_EQ(bf->token_pool->free_count, free_bufs);
        }
        if (c.su_sounding == 0) {
            EXPECT_FALSE(wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_SU_PENDING);
        }
    }
}

TEST_F(SchedTxbf, APeerThatIsNotBeamformedToIsCountedAndDropped)
{
    // Ends beamforming to the peer before the report arrives. The report itself is unchanged and
    // well formed, so the peer's state is the only reason left to drop it.
    timers.run([&] { wal_txbf_bfer_update(peer, WAL_TXBF_OP_STOP); });
    const uint32_t before = bf->stats.not_bf_peer;
    deliver(report_of(peer));
    EXPECT_EQ(bf->stats.not_bf_peer, before + 1);
    EXPECT_EQ(slot(0), nullptr);
}

TEST_F(SchedTxbf, AnAddressThatIsNotALentBufferIsNeverRead)
{
    /* The baseband hands back addresses of its own: one far outside the
     * pool, one inside a buffer, and one of a buffer the ring does not
     * hold. */
    uint8_t *unlent = sched_txbf_cbf_buf_alloc(pdev);
    ASSERT_NE(unlent, nullptr);
    // The last address below is a whole number of buffer sizes past the first buffer, so a test of
    // alignment alone would not reject it; 24 bytes into a buffer fails on alignment instead.
    const uint64_t base = sched_txbf_cv_buf_bus(bf->cv_pool->first);
    const uint64_t addrs[] = {
        0x7FFFFFF000ull, base + 24, sched_txbf_cv_buf_bus(unlent), base + 73ull * SCHED_TXBF_CV_BUF_BYTES};
    for (uint64_t a : addrs) {
        SCOPED_TRACE(a);
        const uint32_t bad = bf->stats.bad_addr, lent = ring_posted();
        // Completes a ring entry with the chosen address in place of a lent one; the drain that
        // follows has to recognise it before using it as a pointer.
        ASSERT_TRUE(hw_pcss::cbf_complete_addr(0, a));
        cbf_mimo_ctrl(pdev);
        EXPECT_EQ(bf->stats.bad_addr, bad + 1);
        /* The ring got a fresh buffer in place of the one it lost. */
        EXPECT_EQ(ring_posted(), lent);
        EXPECT_EQ(stored_records(), 0u);
    }
    // The test took this buffer from the pool itself, so the test returns it. The drain was handed
    // its address but never owned it.
    sched_txbf_token_release(pdev, unlent);
}

/* The capture engine's rings share its command registers, and the CBF
 * ring's drain on the scheduler's thread runs while another thread serves
 * the uplink report ring (as the receive thread does): every report the
 * MAC hands over still reaches the drain, and the CBF ring keeps every
 * buffer it lent. */
TEST_F(SchedTxbf, NoReportIsLostWhileAnotherThreadServesAnotherRing)
{
    constexpr uint32_t kReports = 3000;
    const uint32_t posted = ring_posted();
    const uint32_t before = bf->stats.reports, stored = bf->stats.stored;
    // Relaxed loads are enough in the loop below: the flag only ends it and publishes no other
    // data, and join() orders everything else.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            // Reset on every round because the call takes the count by pointer and may change it;
            // the entries are handed back only if it returned a pointer and a nonzero count.
            uint32_t n = 1;
            if (hcaBbCmd_pcssIf_1107(pdev->phy, PHY_PCSS_RING_UL_REPORT, &n) != nullptr && n != 0)
                hcaBbCmd_pcssIf_1109(pdev->phy, PHY_PCSS_RING_UL_REPORT, n);
            (void)hcaBbCmdSel_pcssIf_1113(pdev->phy, PHY_PCSS_RING_UL_REPORT, PHYRF_PCSS_SEL_TAIL);
        }
    });
    uint32_t handed = 0;
    // Stops early once the ring has no buffers left. A leaked buffer per report would thus show up
    // as handed falling short of kReports, not as a loop delivering into an empty ring.
    for (uint32_t i = 0; i < kReports && ring_posted() != 0; i++) {
        handed += hw_pcss::cbf_deliver(0, report_of(peer).bytes()) != 0 ? 1u : 0u;
        cbf_mimo_ctrl(pdev);
    }
    stop = true;
    // Joined before the checks: the thread uses stop by reference, and destroying a std::thread
    // that is still joinable terminates the process.
    other.join();
    EXPECT_EQ(handed, kReports);
    EXPECT_EQ(bf->stats.reports - before, kReports);
    EXPECT_EQ(bf->stats.stored - stored, kReports);
    EXPECT_EQ(ring_posted(), posted);
}

/* The debug history: a stored report leaves a snapshot of the record it
 * filled and its placement in the peer's slot; each reference and its
 * release add an event with the busy count; the rings keep the newest
 * entries once they wrap. */
TEST_F(SchedTxbf, TheHistoryRingsKeepTheNewestSnapshotsAndEvents)
{
    // A reference to the live history, so its counters move with the deliveries below, while snaps
    // and events keep the starting values.
    const sched_txbf_hist &h = bf->hist;
    const uint32_t snaps = h.snap_next, events = h.event_next;
    deliver(report_of(peer));
    ASSERT_NE(slot(0), nullptr);
    ASSERT_EQ(h.snap_next, snaps + 1);
    // snap_next is a running count and not an index. The newest entry is one before it, reduced
    // modulo the ring size; the event ring works the same way.
    const sched_txbf_hist_snap &sn = h.snap[(h.snap_next - 1) % SCHED_TXBF_HIST];
    EXPECT_EQ(sn.sw_peer_id, peer->sw_peer_id);
    EXPECT_EQ(sn.su_expiry_ms, slot(0)->su_expiry_ms);
    EXPECT_EQ(sn.fb_word, slot(0)->fb_word);
    EXPECT_EQ(sn.first_word, slot(0)->first_word);
    // The snapshot is taken before the record is marked complete, so its state differs from that
    // of slot 0, although the other fields compared here agree.
    EXPECT_EQ(sched_txbf_field(sn.flags, SCHED_TXBF_F_STATE_SHIFT, 3), SCHED_TXBF_ST_FILLING) << "as filled";
    ASSERT_EQ(h.event_next, events + 1);
    const sched_txbf_hist_event &st = h.event[(h.event_next - 1) % SCHED_TXBF_HIST];
    EXPECT_EQ(st.event, SCHED_TXBF_EV_STORE);
    EXPECT_EQ(st.index, 0u);
    EXPECT_EQ(st.rec, slot(0));
    EXPECT_EQ(st.sw_peer_id, peer->sw_peer_id);
    // Each pair logs two events, so 40 pairs add 80. With the store's one, the counter ends at
    // events + 81, the last release sits at count events + 80 and its reference at events + 79,
    // both modulo the ring size.
    constexpr uint32_t kPairs = 40;
    for (uint32_t i = 0; i < kPairs; i++) {
        sched_txbf_rec *ref = sched_txbf_sounding_ref(peer, 0);
        ASSERT_NE(ref, nullptr);
        sched_txbf_sounding_release(pdev, &ref);
    }
    ASSERT_EQ(h.event_next, events + 1 + 2 * kPairs);
    const sched_txbf_hist_event &last = h.event[(h.event_next - 1) % SCHED_TXBF_HIST];
    const sched_txbf_hist_event &before = h.event[(h.event_next - 2) % SCHED_TXBF_HIST];
    EXPECT_EQ(before.event, SCHED_TXBF_EV_REF);
    EXPECT_EQ(before.index, 0u);
    EXPECT_EQ(before.v0, 1u) << "busy after the reference";
    EXPECT_EQ(last.event, SCHED_TXBF_EV_UNREF);
    EXPECT_EQ(last.v0, 0u) << "busy after the release";
    EXPECT_EQ(last.rec, slot(0));
}

TEST_F(SchedTxbf, AnEmptyRecordPoolDropsTheReport)
{
    // Holds every record the pool will give, until the take returns null, so that the report below
    // finds none. Its buffer must then go back into use without changing the pool's free count.
    std::vector<sched_txbf_rec *> taken;
    while (sched_txbf_rec *r = sched_txbf_rec_take(bf))
        taken.push_back(r);
    ASSERT_FALSE(taken.empty());
    const uint32_t before = bf->stats.pool_empty, free_bufs = bf->token_pool->free_count;
    deliver(report_of(peer));
    EXPECT_EQ(bf->stats.pool_empty, before + 1);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(bf->token_pool->free_count, free_bufs);
    for (sched_txbf_rec *r : taken)
        sched_txbf_cbf_buf_free(pdev, r);
}

TEST_F(SchedTxbf, ANewerReportOfTheSameShapeReplacesTheOlder)
{
    deliver(report_of(peer));
    sched_txbf_rec *old = slot(0);
    ASSERT_NE(old, nullptr);
    // The reference makes the older record busy, which is what keeps the next report from freeing
    // it at once.
    sched_txbf_rec *ref = sched_txbf_sounding_ref(peer, 0);
    ASSERT_EQ(ref, old);
    deliver(report_of(peer));
    /* The busy older record is stale until its PPDU completes. */
    EXPECT_EQ(sched_txbf_state(old), SCHED_TXBF_ST_STALE);
    // The stale record still occupies slot 0, so the newer report goes to slot 1 and both count as
    // stored for now.
    ASSERT_NE(slot(1), nullptr);
    EXPECT_EQ(sched_txbf_state(slot(1)), SCHED_TXBF_ST_COMPLETE);
    EXPECT_EQ(stored_records(), 2u);
    // Dropping the last reference frees the stale record: the stored count goes from 2 to 1, slot
    // 0 becomes empty and the newer record stays in slot 1. The call also clears the caller's
    // pointer.
    sched_txbf_sounding_release(pdev, &ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(stored_records(), 1u);
    EXPECT_EQ(slot(0), nullptr);
}

struct lifetime_case {
    const char *name;
    // Virtual time between storing the report and dropping its only reference; the age is judged
    // at that release.
    uint32_t complete_after_ms;
    bool released;
};

TEST_F(SchedTxbf, ARecordIsReleasedAtTheCompletionAfterItsLifetime)
{
    /* The default SU lifetime is the peer's own, set at its creation. */
    const lifetime_case cases[] = {
        {"completes within the lifetime", 50, false},
        {"completes 150 ms after creation", 150, true},
    };
    for (const lifetime_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        deliver(report_of(peer));
        sched_txbf_rec *ref = sched_txbf_sounding_ref(peer, 0);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(sched_txbf_busy(ref), 1u);
        // Moving the clock alone frees nothing, because the record is busy. The ull suffix makes
        // the product 64 bits wide: 150 ms becomes 150,000 µs.
        kora_sim::advance_ticks(kora_us_to_ticks(c.complete_after_ms * 1000ull));
        sched_txbf_sounding_release(pdev, &ref);
        EXPECT_EQ(slot(0) == nullptr, c.released);
        EXPECT_EQ(stored_records(), c.released ? 0u : 1u);
    }
}

TEST_F(SchedTxbf, ADeletedPeersBusyRecordIsOrphanedUntilItsPpduCompletes)
{
    deliver(report_of(peer));
    sched_txbf_rec *ref = sched_txbf_sounding_ref(peer, 0);
    ASSERT_NE(ref, nullptr);
    // The cleanup cannot free a busy record, so it empties the peer's slot and clears the record's
    // owner. From here on only the reference held by the test leads to it.
    sched_txbf_peer_cleanup(peer, pdev);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(sched_txbf_state(ref), SCHED_TXBF_ST_ORPHANED);
    EXPECT_EQ(ref->owner, nullptr);
    EXPECT_EQ(stored_records(), 1u);
    /* The sweep leaves a busy record alone. */
    sched_txbf_cv_expiry_sweep(ap, pdev);
    EXPECT_EQ(stored_records(), 1u);
    // Sampled after the cleanup: the orphan still holds its buffer, which the release below gives
    // back, hence one more.
    const uint32_t free_bufs = bf->token_pool->free_count;
    sched_txbf_sounding_release(pdev, &ref);
    EXPECT_EQ(stored_records(), 0u);
    EXPECT_EQ(bf->token_pool->free_count, free_bufs + 1);
}

/* A DL SU result of the peer's TID 0 at HE MCS 7, one stream, 20 MHz,
 * whose beamforming the QoS builder's last step prepares, dispatched into
 * one schedule command: the user's reference to its stored record moves
 * from the result into the command's user.  What the command's release
 * (its completion) then does with the record, by what happened while it
 * was queued. */
struct queued_case {
    const char *name;
    uint32_t queued_ms; /* time from the report to the completion */
    bool peer_deleted;  /* the peer went away while the PPDU was queued */
    bool released;      /* the record is gone after the completion */
};

class SchedTxbfQueued : public SchedTxbf {
protected:
    wal_tid *tid = nullptr;
    // Zero means that SetUp() never got as far as saving the masks, and TearDown() then leaves the
    // hardware's masks alone.
    uint16_t saved_tx = 0, saved_rx = 0;
    void before_pools() override { tid = tid_of(peer, 0); }
    /* Two transmit chains: a one-stream user leaves a chain to steer. */
    void SetUp() override
    {
        SchedTxbf::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // checked before pdev is used here.
        if (HasFatalFailure())
            return;
        phyrf_reset_GetCurChanParams(pdev->whal->phy_ctx, &saved_tx, &saved_rx);
        phyrf_reset_SetChainMask(pdev->whal->phy_ctx, 0x3, 0x3);
        ASSERT_EQ(wal_pdev_get_num_chains(pdev), 2u);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown() even after a failed SetUp(), hence the null checks. The
        // masks are restored before the base class takes its own setup down.
        if (pdev != nullptr && pdev->whal != nullptr && saved_tx != 0)
            phyrf_reset_SetChainMask(pdev->whal->phy_ctx, saved_tx, saved_rx);
        SchedTxbf::TearDown();
    }
};

TEST_F(SchedTxbfQueued, AQueuedPpduHoldsItsUsersRecordUntilItsCommandCompletes)
{
    const queued_case cases[] = {
        {"completes within the lifetime", 50, false, false},
        {"completes 150 ms after the report", 150, false, true},
        {"its peer is deleted meanwhile", 20, true, true},
    };
    for (const queued_case &c : cases) {
        SCOPED_TRACE(c.name);
        sched_txbf_peer_cleanup(peer, pdev);
        // Both pending marks are cleared so that each row starts from the same peer state,
        // whatever the previous row left set.
        wal_peer_txbf_of(peer)->state &= ~(WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING);
        deliver(report_of(peer));
        sched_txbf_rec *rec = slot(0);
        ASSERT_NE(rec, nullptr);
        wal_tid *t = tid;
        ASSERT_NE(t, nullptr);
        const uint32_t q = WAL_TID_TXQ(t);
        sch_result *res = &ctx->result;
        memset(res, 0, sizeof(*res));
        // An empty list's tail points at its own head. The memset has just made it null, so this
        // must follow the memset and come before the append.
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->candidates = 1;
        res->max_ppdus = 0xFFFF;
        res->credit_flags = SCH_CREDIT_PRIMARY;
        res->bw_mask = 1;
        sched_user_rec *u = sched_algo_user_rec_alloc(ctx);
        ASSERT_NE(u, nullptr);
        u->tidq = t;
        u->peer = peer;
        u->sw_peer_id = peer->sw_peer_id;
        // Every bandwidth gets the same rate and RU size, so the outcome does not depend on which
        // entry the builder reads.
        for (uint32_t b = 0; b < SCHED_BWS; b++) {
            u->rix[b] = rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, 0, 7), 0);
            u->ru_size[b] = 5;
        }
        sched_user_list_append(&res->dl, u);
        res->user_tidq[res->num_users++] = t;
        uint32_t steered = 0;
        on_thread(kSched, [&] { steered = sched_txbf_qos_result(ctx, res); });
        ASSERT_EQ(steered, 1u);
        EXPECT_NE(u->uflags & SCHED_UF_TXBF, 0u);
        // The step stores the reference in the result's user and counts it, so the record is busy
        // before any command exists.
        EXPECT_EQ(u->txbf_ref, rec);
        EXPECT_EQ(sched_txbf_busy(rec), 1u);
        on_thread(kSched, [&] { (void)sched_algo_dispatch_result(&ctx->txq[q], res); });
        const std::vector<sched_cmd *> cmds = cmd_ring_drain(ctx, q);
        ASSERT_EQ(cmds.size(), 1u);
        ASSERT_NE(cmds[0]->users, nullptr);
        EXPECT_EQ(cmds[0]->users->txbf_ref, rec) << "the command's user holds the reference";
        // Done after the dispatch, on purpose: had the result kept the reference as well, freeing
        // its lists would drop the busy count to 0 here.
        on_thread(kSched, [&] { sched_algo_free_result_lists(ctx, res); });
        EXPECT_EQ(sched_txbf_busy(rec), 1u) << "freeing the result leaves the command's reference";
        kora_sim::advance_ticks(kora_us_to_ticks(c.queued_ms * 1000ull));
        if (c.peer_deleted) {
            sched_txbf_peer_cleanup(peer, pdev);
            EXPECT_EQ(sched_txbf_state(rec), SCHED_TXBF_ST_ORPHANED);
            EXPECT_EQ(stored_records(), 1u) << "orphaned, not released, while the PPDU is queued";
        }
        /* The record stays while the command is queued, whatever its age. */
        EXPECT_EQ(stored_records(), 1u);
        // Stands for the completion and drops the command's reference. At 50 ms the record returns
        // to idle in slot 0; at 150 ms it has expired; in the deleted row it is only 20 ms old and
        // goes because it is orphaned.
        on_thread(kSched, [&] { sched_algo_cmd_release(&ctx->txq[q], cmds[0]); });
        EXPECT_EQ(stored_records(), c.released ? 0u : 1u);
        if (!c.released) {
            EXPECT_EQ(slot(0), rec);
            EXPECT_EQ(sched_txbf_busy(rec), 0u);
        }
    }
}

TEST_F(SchedTxbf, TheSchedulerSideOfAPeerDeleteReleasesItsIdleRecords)
{
    deliver(report_of(peer));
    ASSERT_NE(slot(0), nullptr);
    const uint32_t free_bufs = bf->token_pool->free_count;
    // No reference is held, so the delete frees the record and its buffer at once, without the
    // orphaned stage a busy record passes through.
    sched_algo_peer_delete(peer);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(stored_records(), 0u);
    EXPECT_EQ(bf->token_pool->free_count, free_bufs + 1);
}

TEST_F(SchedTxbf, TheVdevsSweepReleasesWhatExpired)
{
    deliver(report_of(peer));
    ASSERT_NE(slot(0), nullptr);
    /* The vdev's CV-expiry timer runs the sweep every period. */
    ASSERT_TRUE(ap->txbf.cv_timer_running);
    timers.advance(50000);
    EXPECT_NE(slot(0), nullptr);
    // The steps add up, so this check comes at 150,000 after the report, while the one above came
    // at 50,000.
    timers.advance(100000);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(stored_records(), 0u);
}

TEST_F(SchedTxbf, WithTheExpirySwitchOffRecordsOutliveTheirLifetime)
{
    // Sub-command 3 with value 0 turns expiry off. The record is then given both chances to go,
    // the release of its last reference and the sweep, at 300 ms, twice the age that frees it in
    // the lifetime test.
    const uint32_t args[] = {3, 0};
    ASSERT_EQ(sched_txbf_dbg_cmd(2, args), 0u);
    deliver(report_of(peer));
    sched_txbf_rec *ref = sched_txbf_sounding_ref(peer, 0);
    kora_sim::advance_ticks(kora_us_to_ticks(300000));
    sched_txbf_sounding_release(pdev, &ref);
    sched_txbf_cv_expiry_sweep(ap, pdev);
    EXPECT_NE(slot(0), nullptr);
}

TEST_F(SchedTxbf, ABusyCountNeverPassesItsMaximum)
{
    deliver(report_of(peer));
    std::vector<sched_txbf_rec *> refs;
    // Takes references until one is refused with null, which marks the maximum. The limit of 64
    // only keeps the loop finite should no refusal come.
    while (sched_txbf_rec *r = sched_txbf_sounding_ref(peer, 0)) {
        refs.push_back(r);
        ASSERT_LE(refs.size(), 64u);
    }
    EXPECT_EQ(sched_txbf_busy(slot(0)), refs.size());
    EXPECT_EQ(sched_txbf_sounding_ref(peer, 3), nullptr);
    // Iterates by reference because the release clears the pointer it is given. No virtual time
    // has passed, so the idle record stays in slot 0 for the check below.
    for (sched_txbf_rec *&r : refs)
        sched_txbf_sounding_release(pdev, &r);
    EXPECT_EQ(sched_txbf_busy(slot(0)), 0u);
}

struct dbg_case {
    const char *name;
    std::vector<uint32_t> args;
    uint32_t want;
};

TEST(SchedTxbfDbg, TheDebugCommandSetsItsSwitchesAndParameters)
{
    sched_txbf_cfg_reset();
    const sched_txbf_cfg defaults = g_sched_txbf_cfg;
    // The rows run in order on one global configuration and their effects add up; they are checked
    // together after the loop. A return of 0 means accepted, 3 rejected.
    const dbg_case cases[] = {
        {"option on", {1, 1}, 0},
        {"parameter 4", {2, 4, 999}, 0},
        {"parameter 5 is out of range", {2, 5, 1}, 3},
        {"expiry off", {3, 0}, 0},
        {"short sub-command 2", {2, 1}, 3},
        {"unknown sub-command", {9, 1}, 3},
        {"nothing", {}, 3},
    };
    for (const dbg_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sched_txbf_dbg_cmd((uint32_t)c.args.size(), c.args.data()), c.want);
    }
    EXPECT_TRUE(g_sched_txbf_cfg.sched_options & (1u << 20));
    EXPECT_EQ(g_sched_txbf_cfg.params[4], 999u);
    // Covers the rejected rows too: neither the out-of-range parameter 5 nor the short sub-command
    // 2 may have written a neighbouring parameter.
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(g_sched_txbf_cfg.params[i], defaults.params[i]) << i;
    EXPECT_EQ(g_sched_txbf_cfg.expiry_on, 0u);
    const uint32_t off[] = {1, 0};
    EXPECT_EQ(sched_txbf_dbg_cmd(2, off), 0u);
    EXPECT_FALSE(g_sched_txbf_cfg.sched_options & (1u << 20));
    /* The neighbouring modules take the command and change nothing. */
    sched_txbf_cfg_reset();
    // Sets parameter 0 to 7. Modules 0x68, 0x6A and 0x6F answer 0 but leave it at its default,
    // 0x69 applies it, and 0x70 answers 3.
    const uint32_t set[] = {2, 0, 7};
    for (uint32_t m : {0x68u, 0x6Au, 0x6Fu}) {
        EXPECT_EQ(sched_txbf_dbg_cmd_module(m, 3, set), 0u) << m;
        EXPECT_EQ(g_sched_txbf_cfg.params[0], defaults.params[0]) << m;
    }
    EXPECT_EQ(sched_txbf_dbg_cmd_module(0x69u, 3, set), 0u);
    EXPECT_EQ(g_sched_txbf_cfg.params[0], 7u);
    EXPECT_EQ(sched_txbf_dbg_cmd_module(0x70u, 3, set), 3u);
    // Puts the defaults back, as the configuration is global and would otherwise reach later tests
    // in the same process.
    sched_txbf_cfg_reset();
}

TEST(SchedEdca, TheDefaultSetOrdersTheCategoriesByPriority)
{
    sched_edca_ac be{}, bk{}, vi{}, vo{};
    ASSERT_EQ(sched_edca_ac_defaults(&be, 0), 0u);
    ASSERT_EQ(sched_edca_ac_defaults(&bk, 1), 0u);
    ASSERT_EQ(sched_edca_ac_defaults(&vi, 2), 0u);
    ASSERT_EQ(sched_edca_ac_defaults(&vo, 3), 0u);
    /* A higher category never waits longer than a lower one. */
    EXPECT_LE(vo.cwmin, vi.cwmin);
    EXPECT_LE(vi.cwmin, be.cwmin);
    EXPECT_LE(be.cwmax, bk.cwmax);
    EXPECT_LT(be.aifsn, bk.aifsn);
    EXPECT_LE(vo.aifsn, be.aifsn);
    for (const sched_edca_ac *a : {&be, &bk, &vi, &vo}) {
        /* Contention windows are 2^n - 1. */
        EXPECT_EQ(a->cwmin & (a->cwmin + 1), 0);
        // For 2^n - 1, adding one carries through all the set bits, so the AND is 0: 15 & 16 = 0,
        // whereas 10 & 11 = 10.
        EXPECT_EQ(a->cwmax & (a->cwmax + 1), 0);
        EXPECT_LT(a->cwmin, a->cwmax);
    }
    // Nonzero starting values, so that any write by the refused category 4 would show; only 0 to 3
    // are valid.
    sched_edca_ac keep{1, 2, 3, {}};
    EXPECT_EQ(sched_edca_ac_defaults(&keep, 4), 3u);
    EXPECT_EQ(keep.cwmin, 1u);
    EXPECT_EQ(keep.cwmax, 2u);
    EXPECT_EQ(keep.aifsn, 3u);
}

}  // namespace sched_txbf_test
