// The transmit data engine's input: entries the classifier model writes to
// ring 2 are reaped by the ring handler, classified and settled; releases
// and exceptions come back through the WBM model's end of ring 16 and
// what reached the TID enqueue is read off its entries' double.
#include <gtest/gtest.h>

#include <functional>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/wal_tx_de_fixture.h"
#include "wal/wal_thread.h"

using namespace wal_tx_de_test;

namespace {

// The logs() helper gives one argument list per logged line of this format, so comparing with
// {{code}} demands exactly one discard with that code. A test that sends several frames moves
// log_seq up to wlan_log_mem_written() between them, otherwise the lines of earlier frames would
// be counted again.
constexpr const char *kDiscardFmt = "WAL DBG TX DE DISCARD ERROR_CODE=%d";

// The default op 1 is an ARP request; tests that want a reply pass 2. The low address word
// identifies the frame again in the release entry, and the high part 0x12 comes back in the low
// byte of release word 1.
tcl_entry arp_to(uint32_t md, uint32_t addr, const uint8_t *da = kPeerMac, uint16_t op = 1)
{
    return tcl_entry().buf(addr, 0x12).meta(md).encap(1).ethertype(0x0806).host_owned().frame(eth(da, 0x0806, arp(op)));
}

/* ---- the host's frames: no vdev, ARP, DHCP ------------------------------------------------- */

TEST_F(TxDeTest, FrameNamingNoVdevOrNoPeerIsReleasedWithCode1)
{
    // A frame may name its vdev directly or through a peer. Three of the rows fail in the peer
    // lookup and one in the vdev lookup, yet all four must end the same way: code 1 and the buffer
    // given back.
    struct row {
        const char *what;
        uint32_t md;
    } rows[] = {
        {"vdev id without a vdev", md_vdev(9)},
        {"peer id 0", md_peer(0)},
        {"peer id past the soc's peers", md_peer(0x3FFF)},
        {"peer id of no peer", md_peer(12)},
    };
    uint32_t addr = 0x1000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(post(arp_to(r.md, addr)), 1u);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<rel> rs = releases();
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0][0], addr);
        EXPECT_EQ(rs[0][1] & 0xFFu, 0x12u);
        // Word 2 of a release entry tells the outcomes apart. A dropped frame carries 0x2002 here
        // and in the tests below, while a frame handed to the host for inspection carries 0x6002
        // with a reason in word 3.
        EXPECT_EQ(rs[0][2], 0x2002u);
        EXPECT_EQ(logs(kDiscardFmt), (std::vector<std::vector<uint32_t>>{{1}}));
        log_seq = wlan_log_mem_written();
        EXPECT_TRUE(enqueued().empty());
        addr += 0x100;
    }
    // Each of the four rows adds one, including those that named a peer: without a peer entry
    // there is no vdev to be found either.
    EXPECT_EQ(wal_tx_de_get()->cnt.no_vdev, 4u);
}

/* A frame handed to the input with its vdev and a peer id the soc has no
 * peer for (past the soc's peers, or a free id) is classified as naming
 * no peer: discarded, the image goes on. */
TEST_F(TxDeTest, AnInputPeerIdWithoutPeerIsAnInvalidPeerEntry)
{
    for (const uint32_t id : {0x3FFFu, 12u}) {
        SCOPED_TRACE(id);
        tcl_entry e = arp_to(md_peer(id), 0x1800);
        const uint32_t flags = WAL_TX_DE_IF_RING | WAL_TX_DE_IF_PEER | 2u;
        // The input is called directly, past the ring handler, with ap given as the vdev. Through
        // the ring the same metadata would already stop at the vdev lookup with code 1, as in the
        // test above, and the classifier's own peer check would not be reached.
        ar_wal_tx_de_input(
            ap, e.b() + WAL_TX_DE_FRAME_OFFSET, e.w, (e.w[25] >> 9) & 0xFFFFu, 0, flags, id, 0, e.w, 0, 0xFF);
        std::vector<tx_q_enque_asked> q = enqueued();
        ASSERT_EQ(q.size(), 1u);
        // In the records of the enqueue double, op 1 is a discard that passes through the enqueue
        // and op 0 is a real enqueue. The tests below rely on the same two values.
        EXPECT_EQ(q[0].op, 1u);
        EXPECT_EQ(logs("tx_de_input_tx_classify fail: ast peer entry is invalid").size(), 1u);
        log_seq = wlan_log_mem_written();
        releases();
    }
}

// The same peer is used twice, first without its association and authentication state, then with
// it. The first frame must come back with code 8; the later ones must reach the enqueue on a TID
// chosen by the vdev's ARP class.
TEST_F(TxDeTest, ArpComesBackBeforeAssociationAndIsEnqueuedOnItsClassTidAfter)
{
    clear_state(peer, kAssoc | kAuth);
    ap->de.arp_class = 2;
    post(arp_to(md_peer(peer->sw_peer_id), 0x2000));
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0x2000u);
    EXPECT_EQ(rs[0][2], 0x2002u);
    EXPECT_EQ(logs(kDiscardFmt), (std::vector<std::vector<uint32_t>>{{8}}));

    set_state(peer, kAssoc | kAuth);
    struct row {
        uint8_t cls;
        uint32_t tid;
    } rows[] = {{2, 5}, {7, 0}, {3, 6}};
    // The class picks the TID: class 2 gives TID 5 and class 3 gives TID 6, while 7, which is no
    // access category, falls back to TID 0. The entry itself names no TID, so the result can come
    // from the class alone.
    for (const row &r : rows) {
        ap->de.arp_class = r.cls;
        post(arp_to(md_peer(peer->sw_peer_id), 0x2100, kPeerMac, 2));
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<tx_q_enque_asked> q = enqueued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].op, 0u);
        EXPECT_EQ(q[0].peer, peer);
        EXPECT_EQ(FR_PRM_TID(q[0].fr.pdev_tid), r.tid) << "class " << (int)r.cls;
        // The mask stands on both sides, so all four of its bits (11, 14, 18 and 20) must be set
        // while other flag bits may have any value. The classification test uses the same mask to
        // recognise an ARP frame.
        EXPECT_EQ(q[0].fr.msdu_flags & 0x144800u, 0x144800u);
        EXPECT_EQ(FR_PRM_QKIND(q[0].fr.pdev_tid), WAL_TX_DE_QKIND_TQM);
        EXPECT_EQ(q[0].fr.desc_idx, WAL_TX_DE_NO_DESC);
        /* the enqueue gives the buffer back: nothing of the host is lost */
        rs = releases();
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0][0], 0x2100u);
    }
    // Three replies were sent, one per row. The frame before association was a request and was
    // discarded, so it does not show up in this counter.
    EXPECT_EQ(wal_tx_de_pdev_get(0)->cnt.arp_rep, 3u);
}

// Two conditions together send DHCP to the host: the vdev's inspection option and metadata without
// a peer. The last part keeps the option on and adds a peer, and the frame is then enqueued like
// others.
TEST_F(TxDeTest, DhcpWithoutPeerOnAnInspectingVdevGoesToTheHost)
{
    ap->de.cls_opts = WAL_VDEV_DE_OPT_DHCP_HOST;
    // 0x0044 is port 68 and 0x0043 is port 67, so the two values cover both directions, client to
    // server and server to client, whichever half holds the source port.
    for (uint32_t ports : {0x00440043u, 0x00430044u}) {
        tcl_entry e = tcl_entry().buf(0x3000).meta(md_vdev(1)).encap(1).ethertype(0x0800, 17).ports(ports).host_owned();
        e.frame(eth(kBcast, 0x0800));
        post(e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<rel> rs = releases();
        ASSERT_EQ(rs.size(), 1u) << std::hex << ports;
        EXPECT_EQ(rs[0][0], 0x3000u);
        EXPECT_EQ(rs[0][2], 0x6002u);
        EXPECT_EQ(rs[0][3], 4u);
        EXPECT_EQ(logs("tx_de_input_tx_classify status: DHCP frame needs host inspection").size(), 1u);
        log_seq = wlan_log_mem_written();
    }
    /* with a peer in the metadata the frame is the peer's to send */
    tcl_entry e = tcl_entry().buf(0x3100).meta(md_peer(peer->sw_peer_id)).encap(1).ethertype(0x0800, 17);
    e.ports(0x00430044u).host_owned().frame(eth(kPeerMac, 0x0800));
    post(e);
    run();
    std::vector<tx_q_enque_asked> q = enqueued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].fr.msdu_flags & 0x4800u, 0x4800u);
}

/* ---- run control ----------------------------------------------------------------------------- */

TEST_F(TxDeTest, ARunTakesNineEntriesAndTheNextTheRestWithTheInterruptOnAgain)
{
    std::vector<tcl_entry> es;
    for (uint32_t i = 0; i < 12; i++)
        es.push_back(arp_to(md_peer(peer->sw_peer_id), 0x4000 + i * 0x10));
    ASSERT_EQ(post(es), 12u);
    // The interrupt is switched on first so that its being off after the first run is the run's
    // own doing. While entries are left the handler asks to be run again through WAL_TX_DE_MORE,
    // and the run that empties the ring turns the interrupt back on.
    whal_sring_irq_enable(whal_ring_table_get(WAL_TX_DE_RING_TCL2FW), 1);
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_FALSE(ring2_irq_on());
    EXPECT_EQ(enqueued().size(), 9u);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_TRUE(ring2_irq_on());
    std::vector<tx_q_enque_asked> q = enqueued();
    ASSERT_EQ(q.size(), 3u);
    // The twelfth entry has i = 11, so its address is 0x4000 + 11 * 0x10 = 0x40B0. Finding it last
    // in the second batch shows that the split into nine and three keeps the ring's order.
    EXPECT_EQ(q[2].fr.buf_addr[0], 0x40B0u);
}

TEST_F(TxDeTest, SignalZeroOfTheEngineThreadRunsTheRingHandler)
{
    /* before the ring set-up a run ends at once, the signal consumed */
    whal_sring *r2 = whal_ring_table_get(WAL_TX_DE_RING_TCL2FW);
    // A base of 0 stands for a ring that is not set up yet. The real base has to be back before
    // the post below, since that writes an entry into this ring.
    const uint64_t base = r2->base;
    r2->base = 0;
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_EQ(wal_tx_de_get()->ring_flags, 0u);
    r2->base = base;

    // The handler is taken from the engine thread's signal table and called the way the thread
    // would call it, so this checks the registration as well as the handler: one posted frame has
    // to end up in the enqueue.
    cmnos_sig_handler_t h = wal_thread_sig_handler_get(WLAN_THREAD_ID_TX_DE, 0);
    ASSERT_NE(h, nullptr);
    post(arp_to(md_peer(peer->sw_peer_id), 0x4800));
    EXPECT_EQ(h(nullptr), WAL_TX_DE_OK);
    EXPECT_EQ(enqueued().size(), 1u);
}

// The probe is recognised by its buffer address. One probe and nine ARP frames are posted, so a
// probe that counted against the nine-entry budget would leave one ARP frame behind, and one that
// reached the input would show up in the processed count.
TEST_F(TxDeTest, AProbeDummyFrameRestartsTheWatchdogAndNeverReachesTheInput)
{
    wal_tx_de_state *de = wal_tx_de_get();
    de->dummy_check = 1;
    de->dummy_phys = 0x12345678000ull - 64;
    std::vector<tcl_entry> es;
    // The probe's frame lies 64 bytes past dummy_phys, here at 0x12345678000. That splits into low
    // word 0x45678000 and high part 0x123.
    tcl_entry d = tcl_entry().buf((uint32_t)(de->dummy_phys + 64), (uint32_t)((de->dummy_phys + 64) >> 32));
    // The top four bits of word 1 are no part of the address. Setting all of them shows that the
    // comparison with the probe's address leaves them out.
    d.w[1] |= 15u << 28;
    es.push_back(d);
    for (uint32_t i = 0; i < 9; i++)
        es.push_back(arp_to(md_peer(peer->sw_peer_id), 0x5000 + i * 0x10));
    ASSERT_EQ(post(es), 10u);
    /* The watchdog's argument from before: a start takes the probe's 0. */
    wal_tx_de_mgmt_rec *m = wal_tx_de_mgmt_rec_get();
    m->cur_arg = 0x5A;
    /* nine frames fill the budget; the probe counts against nothing */
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_EQ(enqueued().size(), 9u);
    EXPECT_TRUE(releases().size() == 9u);
    EXPECT_NE(m->wdog_state & WAL_TX_DE_WDOG_ARMED, 0u) << "the watchdog watches again";
    EXPECT_EQ(m->cur_arg, 0u);
    EXPECT_NE(m->pending_bitmap & (1u << WAL_TX_DE_SLOT_PROBE), 0u) << "with a new probe out";
    EXPECT_EQ(de->cnt.dummy_probe, 1u);
    EXPECT_EQ(de->cnt.processed, 9u);
    // The first run returned WAL_TX_DE_MORE although it had taken the last entry: it stopped at
    // its budget before it could see the ring empty. This second run finds nothing and ends
    // normally.
    EXPECT_EQ(run(), WAL_TX_DE_OK);
}

// A frame that must be released cannot leave ring 2 before its release entry has a place in ring
// 16. The run therefore logs the discard, sets the hold flag, leaves the entry where it is and
// asks to be run again.
TEST_F(TxDeTest, AnEntryWithoutRoomToReleaseStaysAndIsReadAgain)
{
    fill_to_free(WAL_TX_DE_RING_FW2WBM, WBM_FW_GROUP, 0);
    post(arp_to(md_vdev(9), 0x6000));
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_NE(wal_tx_de_get()->ring_flags & WAL_TX_DE_RF_HOLD, 0u);
    EXPECT_TRUE(logs(kDiscardFmt).size() == 1u);
    /* the WBM drains the ring: the same entry comes again and is released */
    hw_srng::hold(WBM_FW_GROUP, false);
    // This reads off the entries that filled the ring and throws them away. Without it they would
    // be mixed with the frame's own release, and the check for exactly one below would fail.
    releases();
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0x6000u);
    EXPECT_EQ(wal_tx_de_get()->ring_flags, 0u);
}

}  // namespace

namespace {

/* ---- ring room: the hysteresis of rings 5 and 16 and the TCL hold ---------------------------- */

class TxDeRoom : public TxDeTest {
protected:
    /* Every produced-into ring empty again, ring 2 drained, flags clear. */
    void settle()
    {
        // Both consumers have to run again and the flags have to be clear before the loop below.
        // With ring 5 or 16 still short a run returns WAL_TX_DE_MORE without taking an entry, and
        // the loop would not end.
        hw_srng::hold(hw_srng::TQM_CMD_GROUP5, false);
        hw_srng::hold(WBM_FW_GROUP, false);
        wal_tx_de_get()->ring_flags = 0;
        whal_tcl_hold(0);
        while (run() != WAL_TX_DE_OK) {
        }
        // The results of the drained entries are dropped, so the next row counts just its own
        // frame. This matters after rows whose frame was not reaped, because that frame is still
        // in ring 2 and is enqueued here.
        enqueued();
        releases();
    }
};

// Flag 0x20 marks ring 5 as short and 0x04 is slow mode. Ring 5 becomes short below 6 free entries
// and recovers above 19; in slow mode more than 19 free in ring 5 and more than 307 in ring 16 are
// needed. The gap between the marks keeps a ring that hovers around one of them from switching the
// mode on each run.
TEST_F(TxDeRoom, RingFiveAndSixteenWaterMarksDecideWhetherARunReaps)
{
    struct row {
        const char *what;
        uint32_t flags_before;
        uint32_t n5, n16;
        uint32_t ret, flags_after;
        bool reaped;
    } rows[] = {
        {"ring 5 at its low-water mark is not short", 0, 6, 1023, WAL_TX_DE_OK, 0, true},
        {"one below is short and slow", 0, 5, 1023, WAL_TX_DE_MORE, 0x24, false},
        {"short stays short at the high-water mark", 0x24, 19, 1023, WAL_TX_DE_MORE, 0x24, false},
        {"short ends above it, slow ends with ring 16 high", 0x24, 20, 1023, WAL_TX_DE_OK, 0, true},
        {"slow mode: ring 16 at its high-water mark", 0x04, 63, 307, WAL_TX_DE_MORE, 0x04, false},
        {"slow mode: ring 5 at its high-water mark", 0x04, 19, 1023, WAL_TX_DE_MORE, 0x04, false},
        {"slow mode ends with both above", 0x04, 20, 308, WAL_TX_DE_OK, 0, true},
        {"slow mode: ring 16 under its low-water mark", 0x04, 63, 101, WAL_TX_DE_MORE, 0x04, false},
    };
    uint32_t addr = 0x7000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        settle();
        fill_to_free(WAL_TX_DE_RING_FW2TQM, hw_srng::TQM_CMD_GROUP5, r.n5);
        fill_to_free(WAL_TX_DE_RING_FW2WBM, WBM_FW_GROUP, r.n16);
        ASSERT_EQ(free_of(WAL_TX_DE_RING_FW2TQM), r.n5);
        // The flags are set by hand because the outcome depends on the state before the run. With
        // 19 entries free in ring 5, an engine that is not short would go on reaping, while one
        // that is already short or slow stays there.
        wal_tx_de_get()->ring_flags = r.flags_before;
        post(arp_to(md_peer(peer->sw_peer_id), addr += 0x10));
        EXPECT_EQ(run(), r.ret);
        EXPECT_EQ(wal_tx_de_get()->ring_flags, r.flags_after);
        EXPECT_EQ(enqueued().size(), r.reaped ? 1u : 0u);
        EXPECT_EQ(hw_model::peek(WHAL_TCL_CTRL) & 0x38u, 0u) << "ring 2 is not full";
    }
}

TEST_F(TxDeRoom, TheTclIsHeldOnlyWithRingTwoFullAndReleasedOnTheWayBack)
{
    // Five free entries are one below ring 5's low-water mark, so the runs reap nothing and ring 2
    // can fill up. The fourteen entries posted next leave one place, and the fifteenth takes it.
    fill_to_free(WAL_TX_DE_RING_FW2TQM, hw_srng::TQM_CMD_GROUP5, 5);
    std::vector<tcl_entry> es;
    for (uint32_t i = 0; i < 14; i++)
        es.push_back(arp_to(md_peer(peer->sw_peer_id), 0x8000 + i * 0x10));
    ASSERT_EQ(post(es), 14u);
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_EQ(hw_model::peek(WHAL_TCL_CTRL) & 0x38u, 0u) << "one entry of ring 2 is free";
    ASSERT_EQ(post(arp_to(md_peer(peer->sw_peer_id), 0x80E0)), 1u);
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    // All three bits of mask 0x38 go on together, and the software's own hold mark has to agree
    // with the register. After one entry less the same run had left them clear.
    EXPECT_EQ(hw_model::peek(WHAL_TCL_CTRL) & 0x38u, 0x38u);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 1u);
    /* the classifier writes nothing more while held */
    EXPECT_EQ(hw_tcl::output(arp_to(md_peer(peer->sw_peer_id), 0x9000).w, 1), 0u);
    EXPECT_EQ(hw_tcl::output_held(), 1u);
    EXPECT_TRUE(enqueued().empty());
    /* room again: the hold goes off and the ring drains in two runs */
    hw_srng::hold(hw_srng::TQM_CMD_GROUP5, false);
    // The run that finds room again lifts the hold and takes nine entries, the next one takes the
    // remaining six. That makes fifteen: the frame the classifier tried to write while held was
    // refused and is not among them.
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_EQ(hw_model::peek(WHAL_TCL_CTRL) & 0x38u, 0u);
    EXPECT_EQ(whal_tcl_mgmt_get()->hold, 0u);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_EQ(enqueued().size(), 15u);
    EXPECT_EQ(wal_tx_de_get()->cnt.hold_released, 1u);
}

/* ---- release codes ----------------------------------------------------------------------------- */

TEST_F(TxDeTest, ReleaseCodes)
{
    // The pointer lives outside the table because one row's prep stores the congestion context in
    // it and the same row's undo uses it later. Both capture it by reference.
    tx_cong_ctrl_ctx *cc = nullptr;
    struct row {
        const char *what;
        std::function<tcl_entry()> entry;
        std::function<void()> prep, undo;
        uint32_t code;
        bool released; /* else discarded through the enqueue */
    };
    const uint32_t me = peer->sw_peer_id;
    // A plain EAPOL frame, not a key message. Both rows with code 12 use it because EAPOL is
    // carried in a firmware descriptor, and that is the path where congestion control or an empty
    // pool can refuse a frame.
    auto eapol = [me] {
        return tcl_entry()
            .buf(0xA000)
            .meta(md_peer(me))
            .encap(1)
            .ethertype(0x888E)
            .host_owned()
            .frame(eth(kPeerMac, 0x888E, {2, 0, 0, 4, 1, 2, 3, 4}));
    };
    const row rows[] = {
        {"vdev without pdev",
         [] { return arp_to(md_vdev(1), 0xA000); },
         [&] { ap->pdev = nullptr; },
         [&] { ap->pdev = pdev; },
         2,
         true},
        {"zero ethertype with word 4 bit 21",
         [me] {
             // The helper has already set the ARP ethertype in this word. Assigning instead of
             // or-ing wipes it, which leaves a zero ethertype with just bit 21 set.
             tcl_entry e = arp_to(md_peer(me), 0xA000);
             e.w[4] = 1u << 21;
             return e;
         },
         [] {},
         [] {},
         4,
         true},
        {"host field 9 at the vdev's limit",
         [me] {
             // Metadata bit 1 announces the host's parameter block, which starts at byte 120 with
             // a 32-bit valid word. Byte 121 holds bits 8 to 15 of that word, so the value 2 there
             // is bit 9 and declares the field at byte 129 valid. Its value 5 equals the limit,
             // and reaching the limit is enough for the discard.
             tcl_entry e = arp_to(md_peer(me) | 2u, 0xA000);
             e.b()[120] = 0;
             e.b()[121] = 2; /* valid word bit 9 */
             e.b()[120 + 9] = 5;
             e.b()[57] = 1;
             return e;
         },
         [&] {
             ap->de.txcfg_opts = WAL_VDEV_DE_TXCFG_LIMIT;
             ap->de.field9_limit = 5;
         },
         [&] { ap->de.txcfg_opts = 0; },
         6,
         true},
        {"multi-link peer on another link",
         [me] { return arp_to(md_peer(me), 0xA000); },
         [&] {
             set_state(peer, kMlLink);
             qp(peer)->type_flags |= 1u << QPEER_T_ML_LINK_IDX_SHIFT;
         },
         [&] {
             clear_state(peer, kMlLink);
             // The link index is two bits wide, so the mask 3 clears the whole field and puts the
             // peer back on link 0 for the rows that follow.
             qp(peer)->type_flags &= ~(3u << QPEER_T_ML_LINK_IDX_SHIFT);
         },
         7,
         true},
        {"peer neither associated nor multi-link",
         [me] { return arp_to(md_peer(me), 0xA000); },
         [&] { clear_state(peer, kAssoc); },
         [&] { set_state(peer, kAssoc); },
         8,
         true},
        {"host asks for the discard",
         [me] {
             // The discard request lies in the same parameter block and needs the same metadata
             // bit. This is the one row whose frame goes through the enqueue with a discard
             // disposition instead of being released directly.
             tcl_entry e = arp_to(md_peer(me) | 2u, 0xA000);
             e.b()[120 + 20] = 1;
             return e;
         },
         [] {},
         [] {},
         11,
         false},
        {"congestion drop",
         eapol,
         [&] {
             wal_tx_de_pdev *o = wal_tx_de_pdev_get(0);
             // The room a context offers is its budget less 1144, so 1000 gives -144 and even the
             // first frame finds none. The budgets must be set before the attach, which creates
             // the contexts from them.
             o->base_budget[0] = o->base_budget[1] = 1000;
             wal_tx_de_cong_ctrl_attach(o);
             const uint16_t b[8] = {};
             wal_tx_de_cong_ctrl_cfg(b, o);
             // Context 1 is kept for the undo, which sets its bin count to 0. That switches the
             // control off again; otherwise the next row would get its code 12 from congestion and
             // not from the empty pool.
             cc = o->cc[1];
         },
         [&] { cc->num_bins = 0; },
         12,
         true},
        {"empty descriptor pool",
         eapol,
         [&] {
             for (wal_tx_de_desc &d : wal_tx_de_pdev_get(0)->desc[1])
                 d.in_use = 1;
         },
         [&] {
             for (wal_tx_de_desc &d : wal_tx_de_pdev_get(0)->desc[1])
                 d.in_use = 0;
         },
         12,
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        r.prep();
        post(r.entry());
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        // The undo comes straight after the run and ahead of the checks. A failing ASSERT leaves
        // the test at once, and the teardown should still find the vdev with its pdev and the peer
        // with its states.
        r.undo();
        EXPECT_EQ(logs(kDiscardFmt), (std::vector<std::vector<uint32_t>>{{r.code}}));
        log_seq = wlan_log_mem_written();
        std::vector<tx_q_enque_asked> q = enqueued();
        std::vector<rel> rs = releases();
        // Whichever way the frame went, its buffer has to come back exactly once: directly from
        // the input, or from the enqueue double for the row that is discarded there.
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0][0], 0xA000u);
        EXPECT_EQ(rs[0][2], 0x2002u);
        if (r.released) {
            EXPECT_TRUE(q.empty());
        } else {
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].op, 1u);
            EXPECT_EQ(q[0].fr.disposition, WAL_TX_DE_DISP_DISCARD);
        }
        if (r.code == 7) {
            EXPECT_EQ(wal_tx_de_get()->last_fr_prm.disposition, WAL_TX_DE_DISP_PEER_MISMATCH);
        }
    }
}

// The owner is in bits 22 and 23 of word 18, and bit 23 of word 27 tells that the firmware owns
// the buffer. With that bit set just owner 1, the host, gets the release; with it clear the owner
// does not matter. A refused release still returns WAL_TX_DE_OK and shows in a counter alone.
TEST_F(TxDeTest, OnlyAHostBufferOrOneTheFirmwareDoesNotOwnIsReleased)
{
    struct row {
        uint32_t owner, fw_bit;
        bool released;
    } rows[] = {{0, 1, false}, {2, 1, false}, {1, 1, true}, {0, 0, true}, {1, 0, true}};
    for (const row &r : rows) {
        tcl_entry e = tcl_entry().buf(0xB000);
        e.w[18] = r.owner << 22;
        e.w[27] = r.fw_bit << 23;
        EXPECT_EQ(wal_tx_de_msdu_free(e.w), WAL_TX_DE_OK);
        EXPECT_EQ(releases().size(), r.released ? 1u : 0u) << "owner " << r.owner << " bit " << r.fw_bit;
    }
    EXPECT_EQ(wal_tx_de_get()->cnt.fw_owned_release, 2u);
}

}  // namespace

namespace {

/* ---- classification ---------------------------------------------------------------------------- */

/* An 802.11 data frame: frame control, addresses (four with both DS bits),
 * QoS control for QoS subtypes, HT control with the Order bit, then
 * LLC/SNAP with the ethertype and a payload. */
std::vector<uint8_t> wifi(uint8_t fc0, uint8_t fc1, uint8_t qos, uint16_t et, bool llc = true)
{
    // The fixed part is 24 bytes. Both DS bits add a fourth address (6 bytes), a QoS subtype 2 and
    // the Order bit 4 more. The ethertype is at offset 6 of the LLC/SNAP header: 24 + 2 + 6 = 32
    // for three-address QoS data, and 24 + 6 + 2 + 4 + 6 = 42 for four addresses with Order.
    std::vector<uint8_t> f = {fc0, fc1, 0, 0};
    f.insert(f.end(), kPeerMac, kPeerMac + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    f.push_back(0x10);
    f.push_back(0);
    if ((fc1 & 3) == 3)
        f.insert(f.end(), kApMac, kApMac + 6);
    // The mask looks at the type bits and the QoS bit of the subtype. QoS data (0x88) and QoS Null
    // (0xC8) both match, so both get a QoS control field, and plain data (0x08) does not.
    if ((fc0 & 0x8C) == 0x88) {
        f.push_back(qos);
        f.push_back(0);
        if (fc1 & 0x80)
            f.insert(f.end(), {0, 0, 0, 0});
    }
    if (llc) {
        f.insert(f.end(), {0xAA, 0xAA, 0x03, 0, 0, 0, (uint8_t)(et >> 8), (uint8_t)et});
        f.insert(f.end(), 28, 0);
    }
    return f;
}

// The TID comes from the frame's own QoS control where it has one: QoS Null ends on 5 although its
// entry says 1. ARP is the exception, as its TID follows the vdev's ARP class: both ARP rows carry
// 3 in the QoS control and end on TID 0 for class 0.
TEST_F(TxDeTest, ClassificationOfTheHostsFrames)
{
    const uint32_t me = peer->sw_peer_id;
    ap->de.arp_class = 0;
    /* a 3-address frame whose bytes 42-43 only look like ARP */
    std::vector<uint8_t> decoy = wifi(0x88, 0x01, 0x02, 0x0800);
    // In a three-address QoS frame the payload starts at byte 34, so these two bytes are the ninth
    // and tenth of it. Code that took the four-address offset for every frame would read 0x0806
    // here and treat the frame as ARP.
    decoy[42] = 0x08;
    decoy[43] = 0x06;
    struct row {
        const char *what;
        tcl_entry e;
        uint32_t flags_mask, flags, tid, qkind;
        bool desc;
    } rows[] = {
        {"QoS Null keeps its own TID",
         tcl_entry().meta(md_peer(me)).encap(0).tid(1).frame(wifi(0xC8, 0x01, 0x05, 0, false)),
         0xFFFFFFFFu,
         0x6800u,
         5,
         WAL_TX_DE_QKIND_FW,
         true},
        {"4-address QoS data with Order: ethertype at 42",
         tcl_entry().meta(md_peer(me)).encap(0).frame(wifi(0x88, 0x83, 0x03, 0x0806)),
         0x144800u,
         0x144800u,
         0,
         WAL_TX_DE_QKIND_TQM,
         false},
        {"3-address QoS data: ethertype at 32",
         tcl_entry().meta(md_peer(me)).encap(0).frame(wifi(0x88, 0x01, 0x03, 0x0806)),
         0x144800u,
         0x144800u,
         0,
         WAL_TX_DE_QKIND_TQM,
         false},
        {"4-address QoS data: TID from the QoS control at byte 30",
         tcl_entry().meta(md_peer(me)).encap(0).frame(wifi(0x88, 0x03, 0x06, 0x0800)),
         0x144800u,
         0,
         6,
         WAL_TX_DE_QKIND_TQM,
         false},
        {"3-address QoS data: bytes 42-43 are payload",
         tcl_entry().meta(md_peer(me)).encap(0).frame(decoy),
         0x144800u,
         0,
         2,
         WAL_TX_DE_QKIND_TQM,
         false},
        {"EAPOL travels in a firmware descriptor",
         tcl_entry().meta(md_peer(me)).encap(1).ethertype(0x888E).frame(eth(kPeerMac, 0x888E, {2, 0, 0, 4})),
         3u,
         1u,
         0,
         WAL_TX_DE_QKIND_FW,
         true},
        {"plain data is queued by the TQM",
         tcl_entry().meta(md_peer(me)).encap(1).tid(3).ethertype(0x0800, 6).frame(eth(kPeerMac, 0x0800)),
         3u,
         1u,
         3,
         WAL_TX_DE_QKIND_TQM,
         false},
    };
    uint32_t addr = 0xC000;
    for (row &r : rows) {
        SCOPED_TRACE(r.what);
        r.e.buf(addr += 0x10).host_owned();
        post(r.e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<tx_q_enque_asked> q = enqueued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].op, 0u);
        EXPECT_EQ(q[0].fr.msdu_flags & r.flags_mask, r.flags);
        EXPECT_EQ(FR_PRM_TID(q[0].fr.pdev_tid), r.tid);
        EXPECT_EQ(FR_PRM_QKIND(q[0].fr.pdev_tid), r.qkind);
        // A frame in a firmware descriptor has a real index into the pool, while one the TQM
        // queues as it is has the marker for none. The flag must agree with the queue kind checked
        // above.
        if (r.desc) {
            EXPECT_LT(q[0].fr.desc_idx, WAL_TX_DE_DESCS);
        } else {
            EXPECT_EQ(q[0].fr.desc_idx, WAL_TX_DE_NO_DESC);
        }
        EXPECT_EQ(releases().size(), 1u);
    }
    /* the enqueue gave the descriptor back with the buffer */
    for (const wal_tx_de_desc &d : wal_tx_de_pdev_get(0)->desc[1])
        EXPECT_EQ(d.in_use, 0u);
}

// Vdev 1 is the access point and its metadata names no peer. Group EAPOL is refused through the
// enqueue, multicast goes to the host with reason 9 when the option asks for it, and what remains
// is sent by the bss peer.
TEST_F(TxDeTest, GroupFramesOfAnAccessPoint)
{
    struct row {
        const char *what;
        uint32_t et;
        uint8_t opts;
        const char *log;
        uint32_t word2; /* 0: discarded through the enqueue */
    } rows[] = {
        {"group EAPOL", 0x888E, 0, "tx_de_input_tx_classify: invalid MC/BC EAPOL", 0},
        {"multicast to the host",
         0x0800,
         WAL_VDEV_DE_OPT_MCAST_HOST,
         "tx_de_input_tx_classify MCAST frame needs host inspection",
         0x6002},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ap->de.cls_opts = r.opts;
        post(tcl_entry()
                 .buf(0xD000)
                 .meta(md_vdev(1))
                 .encap(1)
                 .ethertype(r.et)
                 .group()
                 .host_owned()
                 .frame(eth(kBcast, r.et)));
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        EXPECT_EQ(logs(r.log).size(), 1u);
        log_seq = wlan_log_mem_written();
        std::vector<tx_q_enque_asked> q = enqueued();
        std::vector<rel> rs = releases();
        ASSERT_EQ(rs.size(), 1u);
        if (r.word2 == 0) {
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].op, 1u);
            EXPECT_EQ(rs[0][2], 0x2002u);
        } else {
            EXPECT_TRUE(q.empty());
            EXPECT_EQ(rs[0][2], r.word2);
            EXPECT_EQ(rs[0][3], 9u);
        }
    }
    /* other group frames go to the bss peer */
    ap->de.cls_opts = 0;
    post(tcl_entry()
             .buf(0xD100)
             .meta(md_vdev(1))
             .encap(1)
             .ethertype(0x0800)
             .group()
             .host_owned()
             .frame(eth(kBcast, 0x0800)));
    run();
    std::vector<tx_q_enque_asked> q = enqueued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].peer, bss);
}

/* EAPOL-Key frames (version, type 3, length, descriptor type 2, key
 * information, key length, replay counter, nonce, ...) with the key
 * information values a WPA2 4-way and group handshake carries. */
std::vector<uint8_t> eapol_key(uint16_t key_info, bool nonce)
{
    // The length field says 95, and with the 4 header bytes the frame has 99: 9 here, 8 of replay
    // counter, 32 of nonce and 50 of zeros. The key information is at bytes 5 and 6 and the nonce
    // at bytes 17 to 48.
    std::vector<uint8_t> k = {2, 3, 0, 95, 2, (uint8_t)(key_info >> 8), (uint8_t)key_info, 0, 16};
    k.insert(k.end(), 8, 0);
    for (uint32_t i = 0; i < 32; i++)
        k.push_back(nonce ? (uint8_t)(0xA0 + i) : 0);
    k.insert(k.end(), 50, 0);
    return k;
}

TEST(TxDeEapol, KeyMessagesOfTheHandshakes)
{
    // The pairwise bit (0x0008) is set in the M rows and clear in the G rows, and the Ack bit
    // (0x0080) is set in M1, M3 and G1, which the access point sends. The last row looks like a
    // group message but lacks Secure (0x0200), so it counts as no key message.
    struct row {
        const char *what;
        uint16_t key_info;
        bool nonce;
        uint32_t code;
    } rows[] = {
        {"M1", 0x008A, true, 1},
        {"M2", 0x010A, true, 2},
        {"M3", 0x13CA, true, 3},
        {"M4", 0x030A, false, 4},
        {"G1", 0x1382, true, 5},
        {"G2", 0x0302, false, 6},
        {"group key without Secure", 0x0082, true, 0},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> k = eapol_key(r.key_info, r.nonce);
        EXPECT_EQ(wal_tx_de_eapol_key_msg(k.data(), (uint32_t)k.size()), r.code) << r.what;
    }
    /* fields past the frame's end are not read: a shorter frame is non-key */
    std::vector<uint8_t> m2 = eapol_key(0x010A, true);
    EXPECT_EQ(wal_tx_de_eapol_key_msg(m2.data(), 6), 0u);
    // The nonce ends with byte 48, so a frame needs 49 bytes to hold it completely. At 48 the last
    // nonce byte is missing and the answer is 0; at 49 the same frame is M2. The length 6 above
    // already cuts the key information in half.
    EXPECT_EQ(wal_tx_de_eapol_key_msg(m2.data(), 48), 0u);
    EXPECT_EQ(wal_tx_de_eapol_key_msg(m2.data(), 49), 2u);
    std::vector<uint8_t> start = {2, 1, 0, 0};
    EXPECT_EQ(wal_tx_de_eapol_key_msg(start.data(), 4), 0u);
}

TEST_F(TxDeTest, ThirdMessageBlocksThePeerUntilTheBlockCompletes)
{
    const uint32_t me = peer->sw_peer_id;
    // Returns the EAPOL word of the enqueued frame, or all ones when nothing was enqueued, a value
    // that none of the expected message numbers can equal.
    auto send = [&](uint16_t key_info, bool nonce) {
        post(tcl_entry()
                 .buf(0xE000)
                 .meta(md_peer(me))
                 .encap(1)
                 .ethertype(0x888E)
                 .host_owned()
                 .frame(eth(kPeerMac, 0x888E, eapol_key(key_info, nonce))));
        /* On "WLAN_TX_DE": the block's completion comes back there. */
        uint32_t st = 0xDEAD;
        on_thread(3, [&] { st = run(); });
        EXPECT_EQ(st, WAL_TX_DE_OK);
        std::vector<tx_q_enque_asked> q = enqueued();
        releases();
        return q.empty() ? 0xFFFFFFFFu : q[0].fr.eapol;
    };
    // The peer needs TIDs 16 and 24 before the block is run. The request names TIDs 0 to 16 and 24
    // (0x101FFFF), but the mask checked later shows just these two.
    for (uint32_t t : {16u, 24u}) {
        wal_tid *tid = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, t, &tid, 0), WAL_TID_ALLOC_OK);
    }
    // Requests and completions are to stay in their queues until the test takes them. It can then
    // look at the state between the block, its completion and the unblock, which would otherwise
    // run through in one go.
    pause_pump(threads, {2, 3, 7}, false);
    EXPECT_EQ(send(0x008A, true), 1u);
    EXPECT_EQ(peer->de_key_state, 1u);
    EXPECT_TRUE(pause_requests(threads).empty());
    // M3 reaches the enqueue itself and is not held by the block it starts. Its message number is
    // in the low byte and a further 3 is in the second byte, where M1 had 0.
    EXPECT_EQ(send(0x13CA, true), 3u | 3u << 8);
    EXPECT_EQ(peer->de_key_state, 3u);
    /* A block of "WLAN_TX_DE" for the owner thread; its completion comes
     * back to "WLAN_TX_DE", which drops the data and unblocks. */
    std::vector<wal_tx_pause_req> reqs = pause_requests(threads);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
    EXPECT_EQ(reqs[0].thread_id, 3u);
    EXPECT_EQ(reqs[0].u.peer.module_id, 20u);
    EXPECT_EQ(reqs[0].u.peer.tids_on, 0x101FFFFu);
    EXPECT_EQ(reqs[0].cb, wal_tx_de_eapol_block_done);
    pause_run(reqs[0]);
    EXPECT_EQ(wal_tx_block_mask(me, 20), (1u << 16) | (1u << 24));
    EXPECT_NE(qp(peer)->qpeer_flags & kAuth, 0u) << "the data waits for the completion";
    // The order matters here: running the block stops the TIDs but leaves the peer authorised, and
    // only the completion on thread 3 takes the authorisation away and then asks for the unblock.
    // That second request has no callback, so the chain ends with it.
    ASSERT_EQ(pause_respond(threads, 3), 1u) << "the completion";
    EXPECT_EQ(qp(peer)->qpeer_flags & kAuth, 0u);
    reqs = pause_requests(threads);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
    EXPECT_EQ(reqs[0].u.peer.tids_off, 0x101FFFFu);
    EXPECT_EQ(reqs[0].cb, nullptr);
    pause_run(reqs[0]);
    EXPECT_EQ(wal_tx_block_mask(me, 20), 0u);
    /* G1 is logged as G1 */
    set_state(peer, kAuth);
    // The completion cleared the authorisation, so it is set again above. The result 5 is the
    // internal number of G1; the log splits it into an M column and a G column, giving 0 and 1.
    EXPECT_EQ(send(0x1382, true), 5u);
    std::vector<std::vector<uint32_t>> l =
        logs("security: WAL_DBGID_TX_EAPOL_PKT sw_peer_id:%d  M%d or G%d  key_type:%d key_val:0x%x packet type %d, "
             "eapol_type %d");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[2][1], 0u);
    EXPECT_EQ(l[2][2], 1u);
    EXPECT_EQ(l[0][1], 1u);
}

/* ---- metadata versions ----------------------------------------------------------------------- */

TEST_F(TxDeTest, MetadataLayoutFollowsTheHostsVersion)
{
    // The same peer id is written at two positions and read under different host versions. A
    // layout taken from the wrong version does not fail visibly; it yields another peer id, which
    // is why each row states where the frame has to go.
    const uint32_t me = peer->sw_peer_id;
    struct row {
        const char *what;
        uint16_t version;
        uint32_t md;
        wal_peer *to; /* null: released, no vdev */
    } rows[] = {
        {"version 1: peer in bits 2-15", 1, md_peer(me), peer},
        {"version 1 reads a version-2 peer as another id", 1, me << 3, nullptr},
        {"version 2, type 0: peer in bits 3-15", 2, me << 3, peer},
        {"version 21 as 2", 21, me << 3, peer},
        {"version 2, type 1: vdev in bits 3-10", 2, 1u | 1u << 3 | 1u << 13, nullptr},
        {"an unknown version reads as 21", 7, me << 3, peer},
    };
    uint32_t addr = 0xF000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        htt_version(r.version);
        post(arp_to(r.md, addr += 0x10));
        run();
        std::vector<tx_q_enque_asked> q = enqueued();
        if (r.to != nullptr) {
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].peer, r.to);
        } else if (r.md & 1u) {
            /* the vdev with a peer flag but no peer entry: no admission */
            EXPECT_TRUE(q.empty() || q[0].op == 1u);
        } else {
            // Version 1 reads the id from bit 2 on, so me << 3 comes out as twice the id. Whether
            // that number belongs to some peer is left open; the frame just must not reach this
            // one.
            EXPECT_TRUE(q.empty() || q[0].peer != peer);
        }
        releases();
    }
}

// The pdev selector is in word 14 from bit 14, and the vdev index is in word 27 from bit 10.
// Selectors 0 and 3 are accepted and 1 and 2 are not. Index 0x81 is found, while 0x83, 0x85 and
// 0xFF must end in the discard for a missing vdev.
TEST_F(TxDeTest, TypeThreeMetadataChecksTheHostsPdevAndVdevIndex)
{
    htt_version(2);
    struct row {
        uint32_t pdev_sel, vdev_idx;
        bool found;
    } rows[] = {{0, 0x81, true},
                {3, 0x81, true},
                {1, 0x81, false},
                {2, 0x81, false},
                {0, 0x83, false},
                {0, 0x85, false},
                {0, 0xFF, false}};
    for (const row &r : rows) {
        tcl_entry e = arp_to(3u | 4u, 0xF800);
        e.w[27] = 1u << 17 | (r.vdev_idx & 0xFFu) << 10;
        e.w[14] = r.pdev_sel << 14;
        post(e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        releases();
        std::vector<tx_q_enque_asked> q = enqueued();
        // The last discard code decides. Any code other than 1, or no discard at all, means that
        // the vdev was found, so a frame that is stopped later for a different reason still counts
        // as found.
        const bool no_vdev = !logs(kDiscardFmt).empty() && logs(kDiscardFmt).back() == std::vector<uint32_t>{1};
        EXPECT_EQ(no_vdev, !r.found) << r.pdev_sel << " " << r.vdev_idx;
        log_seq = wlan_log_mem_written();
    }
}

}  // namespace

namespace {

/* ---- congestion control ---------------------------------------------------------------------- */

void timer_wake_at(cmnos_thread_blk *, uint64_t) {}
// The two hooks do nothing because no thread waits on this timer block. The tests move the clock
// and run the due timers themselves.
void timer_stop(cmnos_thread_blk *) {}

// Gives the congestion tests their own timer block on a virtual clock and two contexts with known
// budgets, 2000 and 3000. The expected limits in the tests derive from these two numbers.
class TxDeCong : public TxDeTest {
protected:
    wal_tx_de_pdev *o = nullptr;
    cmnos_thread_blk blk{};

    void SetUp() override
    {
        TxDeTest::SetUp();
        // A fatal failure in the base SetUp ends just that function, so it has to be asked for
        // here. Going on would use a pdev and vdevs that may not exist.
        if (HasFatalFailure())
            return;
        kora_sim::set_virtual_clock(true);
        blk.thread_id = 3;
        blk.timers.head = nullptr;
        blk.timers.wake_at = timer_wake_at;
        blk.timers.now = kora_timer_get_ticks;
        blk.timers.stop = timer_stop;
        blk.timers.us_to_ticks = kora_us_to_ticks;
        tx_cong_ctrl_timer_blk_set(&blk);
        o = wal_tx_de_pdev_get(0);
        o->base_budget[0] = 2000;
        o->base_budget[1] = 3000;
        wal_tx_de_cong_ctrl_attach(o);
        ASSERT_TRUE(o->cc[0] != nullptr && o->cc[1] != nullptr);
    }
    void TearDown() override
    {
        // The block is a member of this fixture and goes away with it. The congestion code must
        // give up its pointer first, before the base teardown and before the object is destroyed.
        tx_cong_ctrl_timer_blk_set(nullptr);
        TxDeTest::TearDown();
    }
    void cfg(std::array<uint16_t, 8> b) { wal_tx_de_cong_ctrl_cfg(b.data(), o); }
    void advance_and_run(uint64_t us)
    {
        // The clock has to move before the timers are run, because the run compares each expiry
        // with the current tick.
        kora_sim::advance_ticks(kora_us_to_ticks(us));
        cmnos_timer_run(&blk);
    }
};

TEST_F(TxDeCong, BudgetsGiveTheBinsAndTheRandomDropParameters)
{
    // Context 0 has 2000 - 1144 = 856. Budgets 4, 6 and 7 are taken off for classes 1, 2 and 3:
    // 856 - 40 = 816. Budget 5 belongs to class 0: 856 - 100 = 756, modulus 756 / 10 = 75 and
    // threshold 756 - 75 = 681. With budget 5 at 0 the modulus is 856 / 2 = 428. No class falls
    // below 30, so 856 - 840 gives 30, not 16.
    struct row {
        std::array<uint16_t, 8> b;
        uint32_t ctx;
        uint32_t modulus, drop_thresh;
        int16_t class_upper[4];
    } rows[] = {
        /* a class-0 budget of 0: modulus (B - 1144) / 2 */
        {{0, 0, 0, 0, 40, 0, 60, 80}, 0, 428, 428, {856, 816, 796, 776}},
        {{0, 0, 0, 0, 40, 0, 60, 80}, 1, 928, 928, {1856, 1816, 1796, 1776}},
        {{0, 0, 0, 0, 0, 100, 0, 0}, 0, 75, 681, {756, 856, 856, 856}},
        {{0, 0, 0, 0, 900, 840, 2000, 0}, 0, 3, 27, {30, 30, 30, 856}},
    };
    for (const row &r : rows) {
        cfg(r.b);
        tx_cong_ctrl_ctx *c = o->cc[r.ctx];
        EXPECT_EQ(c->modulus, r.modulus);
        EXPECT_EQ(c->drop_thresh, r.drop_thresh);
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(c->bins[c->class_bin[k]].upper, r.class_upper[k]) << "class " << k;
        const int32_t a = (int32_t)c->base_budget - 1144;
        EXPECT_EQ(c->limit, a);
        EXPECT_EQ(c->thresh[0], a / 3);
        EXPECT_EQ(c->bins[c->head_bin].upper, (int16_t)c->base_budget);
        EXPECT_EQ(c->bins[c->catch_all_bin].upper, 256);
        EXPECT_EQ(c->bins[c->cur_bin].upper, (int16_t)c->base_budget);
        EXPECT_EQ(c->num_bins, 8u);
    }
}

// One active class is the idle state, and a second one makes it multi. When the second leaves, the
// context waits for the idle timer before it is idle again, so a class that comes and goes quickly
// does not switch the state each time.
TEST_F(TxDeCong, ClassStatesFollowActiveClassesAndTheIdleTimer)
{
    cfg({0, 0, 0, 0, 40, 0, 60, 80});
    tx_cong_ctrl_ctx *c = o->cc[0];
    ap->de.cong_class = 0;
    sta->de.cong_class = 1;
    wal_tx_de_cong_ctrl_activate(c, ap);
    EXPECT_EQ(c->state, TX_CC_IDLE);
    wal_tx_de_cong_ctrl_activate(c, sta);
    EXPECT_EQ(c->state, TX_CC_MULTI);
    wal_tx_de_cong_ctrl_deactivate(c, sta);
    EXPECT_EQ(c->state, TX_CC_IDLE_WAIT);
    EXPECT_NE(c->timer.next, CMNOS_TIMER_NOT_LISTED);
    /* 2 -> 1: a second class again stops the timer */
    wal_tx_de_cong_ctrl_activate(c, sta);
    EXPECT_EQ(c->state, TX_CC_MULTI);
    EXPECT_EQ(c->timer.next, CMNOS_TIMER_NOT_LISTED);
    wal_tx_de_cong_ctrl_deactivate(c, sta);
    EXPECT_EQ(c->state, TX_CC_IDLE_WAIT);
    // The two steps bracket the expiry: 10 us before it the context still waits, and 10 us after
    // it the state has changed. Both use the configured idle time, so the test holds for any value
    // well above 10.
    advance_and_run(wal_tx_de_get()->cc_idle_us - 10);
    EXPECT_EQ(c->state, TX_CC_IDLE_WAIT);
    advance_and_run(20);
    EXPECT_EQ(c->state, TX_CC_IDLE);
    EXPECT_EQ(o->cnt.cong_active_total, 1u);
    EXPECT_EQ(ap->de.class_active & 1u, 1u);
    EXPECT_EQ(sta->de.class_active & 1u, 0u);
    /* class 2 narrows the extra limit while active */
    sta->de.cong_class = 2;
    wal_tx_de_cong_ctrl_activate(c, sta);
    // An active class 2 costs a further 400: the limit falls from 2000 - 1144 = 856 to 2000 - 1544
    // = 456, and it returns in full as soon as the class is inactive.
    EXPECT_EQ(c->limit, 2000 - 1544);
    wal_tx_de_cong_ctrl_deactivate(c, sta);
    EXPECT_EQ(c->limit, 2000 - 1144);
}

TEST_F(TxDeCong, RandomDropOnlyPastTheThresholdAndAlwaysWithoutRoom)
{
    cfg({0, 0, 0, 0, 40, 0, 60, 80});
    tx_cong_ctrl_ctx *c = o->cc[1];
    ap->de.type_word = WAL_VDEV_DE_T_RANDOM_DROP;
    wal_cc_bin *b0 = &c->bins[c->class_bin[0]];
    uint32_t bin = 0xFF;
    b0->cur = (int16_t)(c->drop_thresh - 1);
    for (uint32_t i = 0; i < 20; i++) {
        // Fill and credit are set anew before each call, so every call sees the same state
        // whatever the earlier ones added. One below the threshold no frame may be dropped, in any
        // of the twenty tries.
        b0->cur = (int16_t)(c->drop_thresh - 1);
        b0->credit = 0;
        EXPECT_EQ(tx_cong_ctrl(c, ap, 0, &bin), 0u);
        EXPECT_EQ(bin, c->class_bin[0]);
    }
    b0->cur = b0->upper;
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(tx_cong_ctrl(c, ap, 0, &bin), 1u);
    /* past the threshold the drops are random: some of many pass */
    uint32_t passed = 0;
    for (uint32_t i = 0; i < 200; i++) {
        // In context 1 the upper bound is 1856 and modulus and threshold are both 928, so this
        // fill is 1856 - 464 = 1392, halfway between threshold and bound. About half of the 200
        // frames should pass, and the bounds 40 and 160 leave the random source ample room.
        b0->cur = (int16_t)(b0->upper - (int16_t)(c->modulus / 2));
        b0->credit = 0;
        passed += tx_cong_ctrl(c, ap, 0, &bin) == 0 ? 1u : 0u;
    }
    EXPECT_GT(passed, 40u);
    EXPECT_LT(passed, 160u);
}

TEST_F(TxDeCong, FramesWithoutLimitsGoToTheCreditTestWithOrWithoutNoDrop)
{
    cfg({0, 0, 0, 0, 40, 0, 60, 80});
    tx_cong_ctrl_ctx *c = o->cc[1];
    ap->de.type_word = WAL_VDEV_DE_T_UNLIMITED;
    uint32_t bin = 0xFF;
    // The cast gives both list elements the same type, without which the loop's braced list would
    // not compile. A missing vdev is treated like one without limits: its frames go to the current
    // bin.
    for (wal_vdev *v : {ap, (wal_vdev *)nullptr}) {
        EXPECT_EQ(tx_cong_ctrl(c, v, 0, &bin), 0u);
        EXPECT_EQ(bin, c->cur_bin);
        EXPECT_EQ(tx_cong_ctrl(c, v, WAL_TX_DE_IF_NO_DROP, &bin), 0u);
    }
    // Being without limits spares a frame the class bins but not the last test. With the current
    // bin filled to its bound and no credit left, the frame is dropped.
    c->bins[c->cur_bin].cur = c->bins[c->cur_bin].upper;
    c->bins[c->cur_bin].credit = 0;
    EXPECT_EQ(tx_cong_ctrl(c, ap, 0, &bin), 1u);
}

}  // namespace

namespace {

/* ---- the release entry's bytes ----------------------------------------------------------------- */

TEST_F(TxDeTest, ReleaseEntriesGoldenBytes)
{
    ap->de.cls_opts = WAL_VDEV_DE_OPT_DHCP_HOST;
    /* a drop (no vdev) and a DHCP exception; word 1 travels whole */
    tcl_entry drop = arp_to(md_vdev(9), 0x89ABCDEFu);
    drop.w[1] = 0xF0123456u;
    tcl_entry dhcp = tcl_entry().buf(0x01020304u, 0x05).meta(md_vdev(1)).encap(1).ethertype(0x0800, 17);
    dhcp.ports(0x00440043u).host_owned().frame(eth(kBcast, 0x0800));
    ASSERT_EQ(post({drop, dhcp}), 2u);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 2u);
    // The words are stored low byte first: 0x2002 appears as 02 20 and the exception's 0x6002 as
    // 02 60, with its reason 4 in word 3. The four top bits of the first entry's word 1 (F0) have
    // to survive the way through the engine.
    const uint8_t golden[2][32] = {
        {0xEF, 0xCD, 0xAB, 0x89, 0x56, 0x34, 0x12, 0xF0, 0x02, 0x20, 0, 0, 0, 0, 0, 0,
         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0},
        {0x04, 0x03, 0x02, 0x01, 0x05, 0, 0, 0, 0x02, 0x60, 0, 0, 0x04, 0, 0, 0,
         0,    0,    0,    0,    0,    0, 0, 0, 0,    0,    0, 0, 0,    0, 0, 0},
    };
    for (uint32_t i = 0; i < 2; i++) {
        uint8_t bytes[32];
        memcpy(bytes, rs[i].data(), 32);
        EXPECT_EQ(0, memcmp(bytes, golden[i], 32)) << "entry " << i;
    }
}

}  // namespace

namespace {

// The same frame is sent twice and just cce_rules differs, so the override and no-drop flags can
// come from the rule alone. The second half holds the statistics and sends one frame of each kind
// that would otherwise count.
TEST_F(TxDeTest, ClassifierRuleMatchKeepsTheFrameAndTheStatisticsHoldFreezesCounters)
{
    wal_tx_de_state *de = wal_tx_de_get();
    auto rule_frame = [&] {
        /* encapsulation 2: its one-hot input flag is not bit 1 (no_drop) */
        tcl_entry e = tcl_entry().buf(0xE800).meta(md_peer(peer->sw_peer_id)).encap(2).ethertype(0x0800, 6);
        e.host_owned().frame(eth(kPeerMac, 0x0800));
        e.w[25] |= 1u;
        // Bit 31 marks the super rule and the number from bit 16 on is the rule indicator, here 5.
        // The log line below has to show them as 1 and 5 around the metadata 0x77 of word 23.
        e.w[22] = 1u << 31 | 5u << 16;
        e.w[23] = 0x77;
        post(e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<tx_q_enque_asked> q = enqueued();
        releases();
        return q.empty() ? fr_prm{} : q[0].fr;
    };
    fr_prm off = rule_frame();
    EXPECT_EQ(off.msdu_flags & WAL_TX_DE_MF_OVERRIDE, 0u);
    EXPECT_EQ(off.input_flags & WAL_TX_DE_IF_NO_DROP, 0u);
    de->cce_rules = 1;
    fr_prm on = rule_frame();
    EXPECT_NE(on.msdu_flags & WAL_TX_DE_MF_OVERRIDE, 0u);
    EXPECT_NE(on.input_flags & WAL_TX_DE_IF_NO_DROP, 0u);
    EXPECT_EQ(logs("ar_wal_tx_de_input CCE classify match super rule : %d meta data : %d rule ind : %d"),
              (std::vector<std::vector<uint32_t>>{{1, 0x77, 5}}));

    const wal_tx_de_counters before = de->cnt;
    const wal_tx_de_pdev_counters pbefore = wal_tx_de_pdev_get(0)->cnt;
    de->stats_hold = 1;
    // An ARP reply would raise arp_rep and the frame without a vdev would raise no_vdev. Comparing
    // the whole counter blocks also covers the counters no test names, and the enqueue shows that
    // the frames are still handled.
    post(arp_to(md_peer(peer->sw_peer_id), 0xE900, kPeerMac, 2));
    post(arp_to(md_vdev(9), 0xEA00));
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_EQ(enqueued().size(), 1u);
    EXPECT_EQ(0, memcmp(&before, &de->cnt, sizeof(before)));
    EXPECT_EQ(0, memcmp(&pbefore, &wal_tx_de_pdev_get(0)->cnt, sizeof(pbefore)));
    de->stats_hold = 0;
}

/* A station vdev counts its frames whose word 14 bits 8-9 are 01b by
 * the access category of their TID; other values of the two bits are not
 * counted, and the statistics hold stops the count. */
TEST_F(TxDeTest, StationCountsItsGroupKindFramesPerAccessCategory)
{
    struct row {
        uint32_t tid, bits89;
        std::array<uint32_t, 4> after;
    };
    // The expected counts add up from row to row. TIDs 0 and 3 share the first category, 1 and 2
    // the second, 4 and 5 the third, 6 and 7 the last. TID 9 counts in the first: by its low three
    // bits it would be TID 1 and fall in the second.
    const row rows[] = {
        {0, 1, {1, 0, 0, 0}},
        {3, 1, {2, 0, 0, 0}},
        {1, 1, {2, 1, 0, 0}},
        {2, 1, {2, 2, 0, 0}},
        {4, 1, {2, 2, 1, 0}},
        {5, 1, {2, 2, 2, 0}},
        {6, 1, {2, 2, 2, 1}},
        {7, 1, {2, 2, 2, 2}},
        {9, 1, {3, 2, 2, 2}},
        {6, 3, {3, 2, 2, 2}},
        {6, 2, {3, 2, 2, 2}},
        {6, 0, {3, 2, 2, 2}},
    };
    uint32_t addr = 0xD000;
    for (const row &r : rows) {
        SCOPED_TRACE(r.tid * 10 + r.bits89);
        tcl_entry e = tcl_entry().buf(addr += 0x10).meta(md_vdev(2)).encap(1).tid(r.tid).ethertype(0x0800, 6);
        e.host_owned().frame(eth(kApPeerMac, 0x0800));
        e.w[14] |= r.bits89 << 8;
        post(e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        EXPECT_EQ(enqueued().size(), 1u);
        releases();
        EXPECT_EQ(std::vector<uint32_t>(sta->de.grp_ac, sta->de.grp_ac + 4),
                  std::vector<uint32_t>(r.after.begin(), r.after.end()));
    }
    EXPECT_EQ(ap->de.grp_ac[0], 0u);
    wal_tx_de_get()->stats_hold = 1;
    tcl_entry e = tcl_entry().buf(0xDF00).meta(md_vdev(2)).encap(1).ethertype(0x0800, 6);
    e.host_owned().frame(eth(kApPeerMac, 0x0800));
    // This frame would count in the first category, as it names no TID. The value staying at 3 is
    // therefore the work of the hold, not of an unsuitable frame.
    e.w[14] |= 1u << 8;
    post(e);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_EQ(sta->de.grp_ac[0], 3u);
    wal_tx_de_get()->stats_hold = 0;
}

/* With the engine's debug switch on, an enqueue of a frame whose host
 * parameters ask for the firmware path (queue kind 4) logs the pdev's two
 * statistics lines; a frame the TQM queues as it is, or the switch off,
 * logs nothing. */
TEST_F(TxDeTest, DebugSwitchLogsThePdevsStatisticsAfterAFirmwarePathEnqueue)
{
    wal_tx_de_state *de = wal_tx_de_get();
    const char *totals = "DE enq from_host: pdev=%d, tot_enq=%d, tot_compl=%d, tot_wbm2sw=%d";
    const char *parts = "DE enq from_host: enq_tqm/bypass=%d/%d, enq_disc=%d, compl_tqm/bypass/reinject=%d/%d/%d";
    // Returns the queue kind of the one enqueued frame, or 0 if there was not exactly one. Byte
    // 123 is the top byte of the valid word at byte 120, so 0x80 there is its bit 31, the host's
    // wish for the firmware path.
    auto send = [&](uint32_t lo, bool fw_path) {
        tcl_entry e = tcl_entry()
                          .buf(lo)
                          .meta(md_peer(peer->sw_peer_id) | 2u) /* with the extra flag: the block is read */
                          .encap(1)
                          .ethertype(0x0800, 6)
                          .frame(eth(kPeerMac, 0x0800));
        e.host_owned();
        e.b()[123] = fw_path ? 0x80 : 0; /* valid word bit 31 */
        post(e);
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<tx_q_enque_asked> q = enqueued();
        releases();
        return q.size() == 1 ? FR_PRM_QKIND(q[0].fr.pdev_tid) : 0u;
    };
    de->de_debug = 1;
    /* a plain frame first: queued by the TQM, counted, nothing logged */
    tcl_entry plain = tcl_entry().buf(0xF000).meta(md_peer(peer->sw_peer_id)).encap(1).ethertype(0x0800, 6);
    plain.host_owned().frame(eth(kPeerMac, 0x0800));
    post(plain);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    ASSERT_EQ(enqueued().size(), 1u);
    releases();
    EXPECT_TRUE(logs(totals).empty());
    EXPECT_EQ(send(0xF100, false), WAL_TX_DE_QKIND_FW);
    EXPECT_TRUE(logs(totals).empty());
    EXPECT_EQ(send(0xF200, true), WAL_TX_DE_QKIND_FW_PATH);
    /* three enqueues: one through the TQM, two in firmware descriptors */
    const std::vector<std::vector<uint32_t>> t = logs(totals), q = logs(parts);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(t[0][0], 0u);
    EXPECT_EQ(t[0][1], 3u);
    // The total of completions has to equal the sum of the three kinds in the second line,
    // whatever their values are at that moment. The enqueues are fixed: one through the TQM and
    // two past it make the total of 3.
    EXPECT_EQ(t[0][2], q[0][3] + q[0][4] + q[0][5]);
    EXPECT_EQ(q[0][0], 1u);
    EXPECT_EQ(q[0][1], 2u);
    EXPECT_EQ(q[0][2], 0u);
    de->de_debug = 0;
    EXPECT_EQ(send(0xF300, true), WAL_TX_DE_QKIND_FW_PATH);
    // The log position was not moved, so the line from before is still counted. One line in all
    // means that the last frame, sent with the switch off, added none.
    EXPECT_EQ(logs(totals).size(), 1u);
}

}  // namespace

namespace {

/* ---- host frames through the classifier model ------------------------------------------------ */

/* An Ethernet II IPv4 frame with a UDP or TCP header. */
std::vector<uint8_t> ipv4(const uint8_t *da, uint8_t proto, uint16_t sport, uint16_t dport)
{
    // The total length of 48 covers this 20-byte header, 4 bytes of ports and 24 zero bytes. Ports
    // are written high byte first, as on the wire, because the classifier model reads them from
    // the frame itself.
    std::vector<uint8_t> ip = {0x45, 0xB8, 0, 48, 0, 0, 0x40, 0, 64, proto, 0, 0, 10, 0, 0, 1, 255, 255, 255, 255};
    ip.insert(ip.end(), {(uint8_t)(sport >> 8), (uint8_t)sport, (uint8_t)(dport >> 8), (uint8_t)dport});
    ip.insert(ip.end(), 24, 0);
    return eth(da, 0x0800, ip);
}

TEST_F(TxDeTest, HostFramesClassifiedByTheModelCarryTheirOwnIpFields)
{
    ap->de.cls_opts = WAL_VDEV_DE_OPT_DHCP_HOST;
    // The frame is copied into memory with a physical address because the classifier model is
    // given an address and a length, not an entry with ready fields. The returned address is also
    // what the release has to carry later.
    auto host_buf = [](const std::vector<uint8_t> &f) {
        auto *p = static_cast<uint8_t *>(cmnos_allocram(0, (uint32_t)f.size(), 0));
        memcpy(p, f.data(), f.size());
        return platform_virt_to_phys((uint32_t)(uintptr_t)p);
    };
    /* DHCP from the client's port to the server's, no peer */
    const std::vector<uint8_t> dhcp = ipv4(kBcast, 17, 68, 67);
    const uint64_t b1 = host_buf(dhcp);
    ASSERT_EQ(hw_tcl::classify({b1, (uint32_t)dhcp.size(), md_vdev(1), 1, 0, true}), 1u);
    /* TCP to the station, TID 6 */
    const std::vector<uint8_t> tcp = ipv4(kPeerMac, 6, 5001, 80);
    const uint64_t b2 = host_buf(tcp);
    // The last value tells the model whether the frame is meant for the firmware. With true it
    // writes one entry to ring 2; the same frame with false writes none and is counted by
    // not_to_fw() instead.
    ASSERT_EQ(hw_tcl::classify({b2, (uint32_t)tcp.size(), md_peer(peer->sw_peer_id), 1, 6, true}), 1u);
    /* a frame the classifier keeps for the hardware path */
    EXPECT_EQ(hw_tcl::classify({b2, (uint32_t)tcp.size(), md_peer(peer->sw_peer_id), 1, 6, false}), 0u);
    EXPECT_EQ(hw_tcl::not_to_fw(), 1u);

    EXPECT_EQ(run(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0][0], (uint32_t)b1);
    EXPECT_EQ(rs[0][2], 0x6002u);
    EXPECT_EQ(rs[0][3], 4u);
    // Two releases come from one run for different reasons: the DHCP frame's is the exception to
    // the host, and the TCP frame's is the enqueue double giving its buffer back. That is why just
    // one frame is found in the queue below.
    EXPECT_EQ(rs[1][0], (uint32_t)b2);
    std::vector<tx_q_enque_asked> q = enqueued();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].peer, peer);
    EXPECT_EQ(FR_PRM_TID(q[0].fr.pdev_tid), 6u);
    EXPECT_EQ(q[0].fr.msdu_flags & 3u, 1u);
    // The length is that of the whole frame with its Ethernet header, not the IP total length of
    // 48.
    EXPECT_EQ(q[0].fr.msdu_len, (uint32_t)tcp.size());
    EXPECT_EQ(wal_tx_de_pdev_get(0)->cnt.dhcp, 1u);
}

}  // namespace
