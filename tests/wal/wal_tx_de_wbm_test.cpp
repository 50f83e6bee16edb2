// The transmit data engine's ring 13: buffers the WBM model hands back to
// the firmware are dispatched by their kind, completed to the host through
// the WBM model's end of ring 16, or given to their owners; a completion
// without room in ring 16 holds the ring and reads the entry again.
#include <gtest/gtest.h>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wal_tx_de_fixture.h"
#include "tests/support/whal_pool_return_call_double.h"
#include "wal/wal_monitor.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_de_mgmt_testing.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_tx_peer_ps_testing.h"

using namespace wal_tx_de_test;

namespace {

/* A ring-13 entry: buffer address, kind, cookie, link id, word 2. */
struct wbm_entry {
    uint32_t w[8] = {};
    wbm_entry(uint32_t addr, uint32_t kind, uint32_t cookie = 0, uint32_t link = 0)
    {
        w[0] = addr;
        w[1] = (kind & 0xFu) << 28 | (link & 7u) << 25 | (cookie & 0x1FFFu) << 12;
    }
    wbm_entry &word(uint32_t i, uint32_t v)
    {
        w[i] = v;
        return *this;
    }
};

class TxDeWbm : public TxDeTest {
protected:
    void SetUp() override
    {
        TxDeTest::SetUp();
        /* The WBM takes ring 16 as it comes, whatever an earlier test held. */
        hw_srng::hold(WBM_FW_GROUP, false);
        releases();
    }
    static uint32_t give(const std::vector<wbm_entry> &es)
    {
        std::vector<uint32_t> words;
        for (const wbm_entry &e : es)
            words.insert(words.end(), e.w, e.w + 8);
        return hw_wbm::release_to_fw(words.data(), (uint32_t)es.size());
    }
    static uint32_t give(const wbm_entry &e) { return give(std::vector<wbm_entry>{e}); }
    static uint32_t run13() { return wal_tx_de_wbm2fw_handler(nullptr); }
    /* Entries of ring 13 the firmware has not consumed. */
    static uint32_t unread13()
    {
        whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_WBM2FW);
        return (r->ring_sz / r->entry_size - 1u) - free_of(WAL_TX_DE_RING_WBM2FW);
    }
};

TEST_F(TxDeWbm, EachBufferKindGoesWhereItsKindSays)
{
    struct row {
        const char *what;
        uint32_t kind;
        bool to_host;
    } rows[] = {
        {"kind 9: nothing", 9, false},
        {"kind 1: host frame", 1, true},
        {"kind 4: host frame", 4, true},
        {"kind 5: host frame", 5, true},
        {"kind 8: host frame", 8, true},
        {"kind 0: local frame", 0, false},
        {"kind 2: local frame", 2, false},
        {"kind 3: local frame", 3, false},
        {"kind 12: local frame", 12, false},
    };
    uint32_t addr = 0x40000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(give(wbm_entry(addr, r.kind, 0x55).word(7, peer->sw_peer_id | 3u << 16)), 1u);
        EXPECT_EQ(run13(), WAL_TX_DE_OK);
        EXPECT_EQ(unread13(), 0u);
        std::vector<rel> rs = releases();
        if (r.to_host) {
            ASSERT_EQ(rs.size(), 1u);
            EXPECT_EQ(rs[0][0], addr);
            EXPECT_EQ(rs[0][5], (peer->sw_peer_id | 3u << 16 | 1u << 28));
            EXPECT_EQ(rs[0][3] & 0xFFu, 0x19u);
        } else {
            EXPECT_TRUE(rs.empty());
        }
        addr += 0x100;
    }
    /* kind 13: back to its pool */
    EXPECT_TRUE(whal_pool_returns().empty());
    give(wbm_entry(addr, 13));
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    EXPECT_EQ(whal_pool_returns(), (std::vector<void *>{(void *)(uintptr_t)platform_phys_to_virt(addr)}));
    EXPECT_EQ(wal_tx_de_get()->cnt.pool_buf_returned, 1u);
    EXPECT_TRUE(releases().empty());
}

TEST_F(TxDeWbm, ReleaseReasonIsRewrittenForTheHost)
{
    struct row {
        uint32_t reason, want;
    } rows[] = {{0, 0}, {2, 0x4000}, {1, 0x2000}, {6, 0x2000}};
    for (const row &r : rows) {
        give(wbm_entry(0x9000, 1).word(2, r.reason << 13));
        run13();
        std::vector<rel> rs = releases();
        ASSERT_EQ(rs.size(), 1u) << r.reason;
        EXPECT_EQ(rs[0][2] & 0x1E000u, r.want) << r.reason;
    }
}

TEST_F(TxDeWbm, HostFrameCompletionsAreCountedForThePeersStatistics)
{
    wal_tx_peer_ps_reset();
    for (uint32_t reason : {0u, 1u, 0u}) {
        give(wbm_entry(0x9100, 1).word(2, reason << 13).word(7, peer->sw_peer_id));
        run13();
    }
    EXPECT_EQ(releases().size(), 3u);
    const wal_tx_peer_ps_rec *r = wal_tx_peer_ps_rec_get(peer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->counter[0], 3u);
    EXPECT_EQ(r->counter[1], 1u) << "one was not transmitted";
    EXPECT_TRUE(r->flags & WAL_TX_PEER_REC_COUNTED);
    wal_tx_peer_ps_reset();
}

TEST_F(TxDeWbm, AnInvalidMsduWithoutAReleaseEntryAfter40TriesHoldsInsteadOfStopping)
{
    qp(peer)->tid_created_tidmask |= 1u << 2;
    fill_to_free(WAL_TX_DE_RING_FW2WBM, WBM_FW_GROUP, 0);
    releases();
    give(wbm_entry(0xD200, 1).word(2, 0xE000).word(7, peer->sw_peer_id | 2u << 16));
    EXPECT_EQ(run13(), WAL_TX_DE_MORE);
    EXPECT_TRUE(wal_tx_de_get()->ring_flags & WAL_TX_DE_RF_WBM_HELD);
    EXPECT_EQ(unread13(), 1u) << "the entry stays for the next run";
    hw_srng::hold(WBM_FW_GROUP, false);
    releases();
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0xD200u);
    EXPECT_EQ(rs[0][2], 0x6000u);
}

TEST_F(TxDeWbm, NoRoomInRing16HoldsAndTheEntryIsReadAgainOnce)
{
    fill_to_free(WAL_TX_DE_RING_FW2WBM, WBM_FW_GROUP, 0);
    releases();
    give(wbm_entry(0xA000, 4));
    EXPECT_EQ(run13(), WAL_TX_DE_MORE);
    EXPECT_TRUE(wal_tx_de_get()->ring_flags & WAL_TX_DE_RF_WBM_HELD);
    EXPECT_EQ(unread13(), 1u);
    /* still no room: the run stays held without touching the entry */
    EXPECT_EQ(run13(), WAL_TX_DE_MORE);
    EXPECT_EQ(unread13(), 1u);
    hw_srng::hold(WBM_FW_GROUP, false);
    releases();
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    EXPECT_FALSE(wal_tx_de_get()->ring_flags & WAL_TX_DE_RF_WBM_HELD);
    EXPECT_EQ(wal_tx_de_get()->cnt.wbm_held_resumed, 1u);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0xA000u);
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    EXPECT_TRUE(releases().empty());
}

TEST_F(TxDeWbm, DescriptorCompletionWritesTheHostsCompletion)
{
    const uint32_t idx = wal_tx_de_desc_alloc(0, WAL_TX_DE_QKIND_FW);
    ASSERT_NE(idx, WAL_TX_DE_NO_DESC);
    wal_tx_de_desc *d = &wal_tx_de_pdev_get(0)->desc[1][idx];
    d->sw_peer_id = 0x21;
    d->tid = 6;
    d->buf_addr[0] = 0xB000;
    EXPECT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, idx, 0), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0xB000u);
    EXPECT_EQ(rs[0][2], 2u);
    EXPECT_EQ(rs[0][3], 0x39u);
    EXPECT_EQ(rs[0][5], 0x21u | 6u << 16 | 0x10A00000u);
    EXPECT_EQ(d->in_use, 0u);
    for (uint32_t st : {1u, 3u}) {
        const uint32_t i = wal_tx_de_desc_alloc(0, WAL_TX_DE_QKIND_FW);
        EXPECT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, i, st), WAL_TX_DE_OK);
        rs = releases();
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0][2] & 0x2000u, 0x2000u);
    }
    const uint32_t i = wal_tx_de_desc_alloc(0, WAL_TX_DE_QKIND_FW);
    EXPECT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, i, 2), WAL_TX_DE_BAD);
    EXPECT_TRUE(releases().empty());
    EXPECT_EQ(wal_tx_de_pdev_get(0)->desc[1][i].in_use, 1u);
    /* a descriptor that is not in use, or out of range */
    EXPECT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, WAL_TX_DE_DESCS, 0), WAL_TX_DE_BAD);
    EXPECT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, WAL_TX_DE_DESCS - 1, 0), WAL_TX_DE_BAD);
}

TEST_F(TxDeWbm, DescriptorCompletionTakesKindFiveLatency)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(0);
    ASSERT_EQ(p->lat_min_ms[0], WAL_TX_DE_LAT_MIN_START_MS);
    const uint32_t ages[] = {30, 70, 250};
    for (uint32_t age : ages) {
        const uint32_t idx = wal_tx_de_desc_alloc(0, WAL_TX_DE_QKIND_FW);
        ASSERT_NE(idx, WAL_TX_DE_NO_DESC);
        wal_tx_de_desc *d = &p->desc[1][idx];
        d->sw_peer_id = peer->sw_peer_id;
        d->msdu_len = 100 + age;
        d->alloc_ms = (uint32_t)cmnos_time_ms() - age;
        ASSERT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW, idx, 0), WAL_TX_DE_OK);
    }
    /* The minimum starts at 100: the oldest frame does not lower it. */
    EXPECT_GE(p->lat_min_ms[0], 30u);
    EXPECT_LT(p->lat_min_ms[0], 70u);
    EXPECT_GE(p->lat_max_ms[0], 250u);
    /* Kind 4 frames take no latency. */
    const uint32_t idx = wal_tx_de_desc_alloc(0, WAL_TX_DE_QKIND_FW_PATH);
    p->desc[0][idx].sw_peer_id = peer->sw_peer_id;
    p->desc[0][idx].alloc_ms = (uint32_t)cmnos_time_ms() - 5;
    ASSERT_EQ(wal_tx_de_desc_complete(0, WAL_TX_DE_QKIND_FW_PATH, idx, 0), WAL_TX_DE_OK);
    EXPECT_GE(p->lat_min_ms[0], 30u);
    releases();
}

TEST_F(TxDeWbm, TheDebugSwitchLogsThePdevsTotalsWithEachHostCompletion)
{
    constexpr const char *kTotals = "DE wbm2fw from_host: pdev=%d, tot_enq=%d, tot_compl=%d, tot_wbm2sw=%d";
    give(wbm_entry(0x9000, 1));
    run13();
    EXPECT_TRUE(logs(kTotals).empty());
    wal_tx_de_get()->de_debug = 1;
    wal_tx_de_pdev_get(0)->cnt.enq = 5;
    give(wbm_entry(0x9100, 1));
    run13();
    /* Two completions have come through ring 13. */
    EXPECT_EQ(logs(kTotals), (std::vector<std::vector<uint32_t>>{{0, 5, 2, 0}}));
    EXPECT_EQ(logs("DE wbm2fw from_host: enq_tqm/bypass=%d/%d, enq_disc=%d, compl_tqm/bypass/reinject=%d/%d/%d").size(),
              1u);
    releases();
}

TEST_F(TxDeWbm, BadEntriesAreConsumedWithAnErrorTrace)
{
    /* invalid MSDUs of no peer, and of an unknown hardware link */
    give(std::vector<wbm_entry>{wbm_entry(0xC000, 1).word(2, 0xE000).word(7, 0x3FFF),
                                wbm_entry(0xC100, 0, 1, 7),
                                wbm_entry(0xC200, 10, 1, 6),
                                wbm_entry(0xC300, 7, 0x1FFF)});
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    EXPECT_EQ(unread13(), 0u);
    EXPECT_EQ(wal_tx_de_get()->cnt.bad_entries, 4u);
    EXPECT_TRUE(releases().empty());
}

TEST_F(TxDeWbm, InvalidMsduOfALiveTidGoesBackToTheHost)
{
    qp(peer)->tid_created_tidmask |= 1u << 2;
    give(wbm_entry(0xD000, 1).word(2, 0xE000).word(7, peer->sw_peer_id | 2u << 16));
    /* a TID the peer no longer has: consumed, nothing released */
    give(wbm_entry(0xD100, 1).word(2, 0xE000).word(7, peer->sw_peer_id | 9u << 16));
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0xD000u);
    EXPECT_EQ(rs[0][2], 0x6000u);
    EXPECT_EQ(logs("invalid_msdu - about to free to host").size(), 1u);
    EXPECT_EQ(wal_tx_de_get()->cnt.invalid_msdu_dropped, 1u);
}

TEST_F(TxDeWbm, ThirdLeakedReceiveBufferStopsTheImage)
{
    constexpr const char *kLeak =
        "RXDMA buffer leak :  Count : %d  current_time_stamp_in_ms : %u sw_buffer_cookie : %x";
    wal_tx_de_get()->leak.threshold = 3;
    give(std::vector<wbm_entry>{wbm_entry(0xE000, 14, 0x11), wbm_entry(0xE100, 14, 0x12)});
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    std::vector<std::vector<uint32_t>> l = logs(kLeak);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0][0], 1u);
    EXPECT_EQ(l[1][0], 2u);
    EXPECT_EQ(l[1][2], (14u << 16) | 0x12u);
    give(wbm_entry(0xE200, 14, 0x13));
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            run13();
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion g_wal_mac_core_ctrl.dbg.rxdma_buffer_leak_count < "
        "g_wal_mac_core_ctrl.dbg.rxdma_buffer_leak_threshold failed>");
    std::remove(rec.c_str());
}

TEST_F(TxDeWbm, VdevDeleteAllPeersSendsMessage124OnceInEitherOrder)
{
    constexpr const char *kBoth = "wal_tx_de_wbm_complete_handler WAL_VDEV_DEL_ALL_PEER_TCL_DUMMY_FRAME_DONE & "
                                  "WAL_VDEV_DEL_ALL_PEER_TQM_DUMMY_FRAME_DONE vdev_id = %d";
    const uint32_t owner = wal_pdev_peer_thread_id(pdev, 1);
    for (bool tcl_first : {true, false}) {
        SCOPED_TRACE(tcl_first ? "TCL first" : "TQM first");
        ap->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_STATE] = 0;
        take(owner);
        wal_tx_de_pending_req_set(10, ap, WAL_TX_DE_SLOT_VDEV_TCL);
        wal_tx_de_pending_req_set(11, ap, WAL_TX_DE_SLOT_VDEV_TQM);
        const uint32_t first = tcl_first ? 10u : 11u, second = tcl_first ? 11u : 10u;
        give(wbm_entry(0xF000, first, ap->vdev_id));
        run13();
        EXPECT_TRUE(take(owner).empty());
        EXPECT_TRUE(logs(kBoth).empty());
        give(std::vector<wbm_entry>{wbm_entry(0xF000, second, ap->vdev_id), wbm_entry(0xF000, second, ap->vdev_id)});
        run13();
        std::vector<msg> m = take(owner);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].id, WAL_VDEV_DEL_ALL_PEER_MSG);
        EXPECT_EQ(logs(kBoth), (std::vector<std::vector<uint32_t>>{{ap->vdev_id}}));
        log_seq = wlan_log_mem_written();
        EXPECT_EQ(wal_tx_de_mgmt_rec_get()->pending_bitmap & 0x18u, 0u);
    }
}

/* The delete-all's resume queues the vdev's TCL dummy frame.  When the
 * classifier's ring has no room the frame is never sent, so the TQM dummy
 * frame's return alone hands message 124 to the scheduler thread; with the
 * TCL frame out, the TQM return waits for it. */
TEST_F(TxDeWbm, ADeleteAllWhoseTclDummyCannotBeQueuedIsHandedOnByTheTqmReturnAlone)
{
    const uint32_t owner = wal_pdev_peer_thread_id(pdev, 1);
    struct row {
        const char *name;
        bool ring_full;
        uint32_t msgs_after_tqm;
    };
    const row rows[] = {
        {"the TCL frame is out", false, 0},
        {"the TCL ring is full", true, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_wbm::hold_fw_returns(true);
        if (r.ring_full)
            fill_to_free(0, TCL_DATA_GROUP0, 0);
        const uint32_t seq = wlan_log_mem_written();
        wal_vdev_delete_all_peer_state_reset(ap, 1);
        wal_vdev_delete_all_peer_resume(ap);
        EXPECT_EQ(logs_since(seq,
                             "wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl: TCL ring full after %d tries, "
                             "vdev = %d, buffer_id = %d")
                      .size(),
                  r.ring_full ? 1u : 0u);
        EXPECT_EQ((ap->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_STATE] & WAL_VDEV_DEL_ALL_TCL_DONE) != 0,
                  r.ring_full)
            << "a frame never sent counts as returned";
        take(owner);
        wal_tx_de_pending_req_set(WAL_TX_DE_BUF_VDEV_TQM_DUMMY, ap, WAL_TX_DE_SLOT_VDEV_TQM);
        give(wbm_entry(0xF000, WAL_TX_DE_BUF_VDEV_TQM_DUMMY, ap->vdev_id));
        run13();
        std::vector<msg> m = take(owner);
        ASSERT_EQ(m.size(), r.msgs_after_tqm);
        if (!m.empty())
            EXPECT_EQ(m[0].id, WAL_VDEV_DEL_ALL_PEER_MSG);
        if (r.ring_full)
            hw_srng::hold(TCL_DATA_GROUP0, false);
        hw_wbm::release_held();
        hw_wbm::hold_fw_returns(false);
        run13();
        take(owner);
        wal_vdev_delete_all_peer_state_reset(ap, 0);
    }
}

TEST_F(TxDeWbm, TheTclsAnswerOnTheGseRingLiftsItsHold)
{
    wal_tx_de_state *de = wal_tx_de_get();
    whal_tcl_hold(1);
    ASSERT_EQ(whal_tcl_mgmt_get()->hold, 1u);
    EXPECT_TRUE(hw_tcl::output_stopped());
    /* Another status on the ring is only traced. */
    const uint32_t other[8] = {0, 0, 0, 0x5A, 0x1234};
    ASSERT_EQ(hw_srng::post(TCL_STATUS_GROUP0, other, 1), 1u);
    EXPECT_EQ(wal_tx_de_gse_status_handler(nullptr), 0u);
    EXPECT_EQ(de->cnt.gse_hold_done, 1u);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 0u);
    EXPECT_FALSE(hw_tcl::output_stopped());
    /* The last entry seen is kept: the other status came after the answer. */
    EXPECT_EQ(de->gse_last[4], 0x1234u);
    EXPECT_EQ(wal_tx_de_gse_status_handler(nullptr), 0u);
    EXPECT_EQ(de->cnt.gse_hold_done, 1u);
}

TEST_F(TxDeWbm, MarkerFramesGoThroughTheTclAndComeBackOnRing13)
{
    wal_tx_de_mgmt_rec *m = wal_tx_de_mgmt_rec_get();
    /* The watchdog's probe: out while armed, found by the next run. */
    wal_tx_de_wdog_start(7);
    EXPECT_NE(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    EXPECT_NE(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PROBE), 0u);
    EXPECT_EQ(m->dummy_failed, 0u);
    EXPECT_EQ(unread13(), 1u);
    run13();
    EXPECT_EQ(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    EXPECT_EQ(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PROBE), 0u);
    /* A peer's TCL dummy frame stays pending until the WBM gives it back,
     * with the peer's id as its cookie. */
    hw_wbm::hold_fw_returns(true);
    wal_peer_queue_dummy_frame_into_tcl(peer, WAL_TX_DE_BUF_PEER_TCL_DUMMY);
    run13();
    EXPECT_NE(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PEER_TCL), 0u);
    EXPECT_EQ(hw_wbm::release_held(), 1u);
    hw_wbm::hold_fw_returns(false);
    run13();
    EXPECT_EQ(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PEER_TCL), 0u);
    EXPECT_NE(qp(peer)->tx_del_state & QPEER_TX_DEL_TCL_DONE, 0u);
    EXPECT_EQ(wal_tx_de_get()->cnt.peer_dummy_done[0], 1u);
}

/* ---- the watchdog, message 177 and the DSCP tables ------------------------------------------ */

/* The watchdog's timer lives on "WLAN_TX_DE" (thread 3): the engine's
 * calls run on a block of that id with a timer list on the virtual
 * clock. */
class TxDeWdog : public TxDeWbm {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        TxDeWbm::SetUp();
    }
    void TearDown() override
    {
        de.run([] { wal_tx_de_wdog_stop(); });
        hw_wbm::hold_fw_returns(false);
        TxDeWbm::TearDown();
        kora_sim::set_virtual_clock(false);
    }
    timer_thread_support::timer_thread de{3};
    wal_tx_de_mgmt_rec *m = wal_tx_de_mgmt_rec_get();
};

TEST_F(TxDeWdog, ASecondStartQueuesNoProbeAndALostProbeAsksForRecoveryStep4AtExpiry)
{
    hw_wbm::hold_fw_returns(true);
    de.run([] {
        wal_tx_de_wdog_start(7);
        wal_tx_de_wdog_start(8);
    });
    EXPECT_EQ(hw_wbm::held_count(), 1u) << "a start while armed queues no probe";
    EXPECT_EQ(m->wdog_state, WAL_TX_DE_WDOG_ARMED | WAL_TX_DE_WDOG_RESTART);
    EXPECT_EQ(m->cur_arg, 7u);
    /* The probe comes back: the kept start queues the next one and re-arms
     * once, with its argument. */
    EXPECT_EQ(hw_wbm::release_held(), 1u);
    de.run([] { (void)wal_tx_de_wbm2fw_handler(nullptr); });
    EXPECT_EQ(hw_wbm::held_count(), 1u) << "the next probe is out";
    EXPECT_EQ(m->wdog_state, WAL_TX_DE_WDOG_ARMED);
    EXPECT_EQ(m->cur_arg, 8u);
    /* The second probe is lost: nothing before 1500 ms, recovery step 4
     * at 1500 ms, and the watchdog is idle. */
    de.advance(1499000);
    EXPECT_EQ(m->expiries, 0u);
    de.advance(1000);
    EXPECT_EQ(m->expiries, 1u);
    EXPECT_EQ(m->recovery_requests, 1u);
    EXPECT_EQ(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    de.advance(3000000);
    EXPECT_EQ(m->expiries, 1u) << "no second expiry without a start";
}

TEST_F(TxDeWdog, AProbeBackJustBeforeExpiryIsFoundByTheTimersOwnRun)
{
    de.run([] { wal_tx_de_wdog_start(1); });
    /* The model returns it on ring 13, where nobody has reaped it. */
    EXPECT_EQ(unread13(), 1u);
    de.advance(1500000);
    EXPECT_EQ(unread13(), 0u);
    EXPECT_EQ(m->expiries, 0u);
    EXPECT_EQ(m->recovery_requests, 0u);
    EXPECT_EQ(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    EXPECT_EQ(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PROBE), 0u);
}

TEST_F(TxDeWdog, Message177ReissuesExactlyThePendingFramesAndLeavesTheirBits)
{
    hw_wbm::hold_fw_returns(true);
    wal_tx_de_pending_req_set(WAL_TX_DE_BUF_PEER_TCL_DUMMY, peer, WAL_TX_DE_SLOT_PEER_TCL);
    wal_tx_de_pending_req_set(WAL_TX_DE_BUF_VDEV_TCL_DUMMY, ap, WAL_TX_DE_SLOT_VDEV_TCL);
    const wal_tx_de_counters before = wal_tx_de_get()->cnt;
    de.run([] { wal_tx_de_pending_req_msg(nullptr, 0, 0x55, 0); });
    EXPECT_EQ(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u) << "with frames pending the watchdog is not started";
    EXPECT_EQ(m->pending_bitmap, 1u << WAL_TX_DE_SLOT_PEER_TCL | 1u << WAL_TX_DE_SLOT_VDEV_TCL);
    /* Exactly the two frames went into the TCL and wait in the WBM (no
     * probe among them); back on ring 13 they are the peer's and the
     * vdev's, and end their slots. */
    EXPECT_EQ(hw_wbm::release_held(), 2u);
    de.run([] { (void)wal_tx_de_wbm2fw_handler(nullptr); });
    const wal_tx_de_counters &after = wal_tx_de_get()->cnt;
    EXPECT_EQ(after.peer_dummy_done[0] - before.peer_dummy_done[0], 1u);
    EXPECT_EQ(after.vdev_dummy_done[0] - before.vdev_dummy_done[0], 1u);
    EXPECT_NE(qp(peer)->tx_del_state & QPEER_TX_DEL_TCL_DONE, 0u);
    EXPECT_EQ(m->pending_bitmap, 0u);
    EXPECT_EQ(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    /* With nothing pending it starts the watchdog with its argument. */
    de.run([] { wal_tx_de_pending_req_msg(nullptr, 0, 0x66, 0); });
    EXPECT_EQ(m->cur_arg, 0x66u);
    EXPECT_NE(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u);
    EXPECT_EQ(hw_wbm::held_count(), 1u) << "its probe is out";
}

TEST_F(TxDeWbm, DefaultDscpTableSendsEachClassToItsTidAndTheHostsMapReplacesIt)
{
    const uint8_t *map = wal_tx_de_dscp_tid_map_get(pdev);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[46], 5u);
    EXPECT_EQ(map[63], 7u);
    EXPECT_EQ(map[0], 0u);
    EXPECT_EQ(map[8], 1u);
    /* A class value moves its eight DSCPs. */
    wal_tx_de_dscp_tid_map_set(pdev, 0x28, 6);
    for (uint32_t d = 40; d < 48; d++)
        EXPECT_EQ(map[d], 6u) << d;
    EXPECT_EQ(map[39], 4u);
    /* The host's whole map. */
    std::vector<uint8_t> words(64 * 4, 0);
    for (uint32_t d = 0; d < 64; d++)
        words[4 * d] = (uint8_t)(7 - (d & 7));
    ASSERT_EQ(wal_tx_de_setup_dscp_mapping(pdev, words.data(), (uint32_t)words.size()), 0u);
    EXPECT_EQ(map[46], 1u);
    EXPECT_EQ(map[63], 0u);
}

/* The WAL monitor's ring log reads ring 13 from the hardware: three
 * buffers the WBM handed back and the firmware has not reaped are three
 * free buffers at the ring's head; once reaped, none. */
TEST_F(TxDeWbm, TheMonitorsRingLogCountsTheBuffersTheFirmwareHasNotReaped)
{
    const char *const fmt = "wal_monitor, wbm2sw2 monitor: pdev %d: timestamp(ms)=%d ring hp=%d tp=%d free_buf_cnt=%d";
    ASSERT_NE(pdev->monitor, nullptr);
    const whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_WBM2FW);
    ASSERT_EQ(give({wbm_entry(0x9000, 9), wbm_entry(0x9100, 9), wbm_entry(0x9200, 9)}), 3u);
    uint32_t seq = wlan_log_mem_written();
    wal_monitor_wbm_ring_log(pdev->monitor);
    auto l = logs_since(seq, fmt);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[4], 3u);
    EXPECT_EQ((l[0].args[2] + r->ring_sz - l[0].args[3]) % r->ring_sz, 3u * r->entry_size) << "hp - tp";
    EXPECT_EQ(run13(), WAL_TX_DE_OK);
    seq = wlan_log_mem_written();
    wal_monitor_wbm_ring_log(pdev->monitor);
    l = logs_since(seq, fmt);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[4], 0u);
    EXPECT_EQ(l[0].args[2], l[0].args[3]);
}

}  // namespace
