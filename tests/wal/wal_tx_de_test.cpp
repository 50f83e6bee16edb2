// The transmit data engine's input: entries the classifier model writes to
// ring 2 are reaped by the ring handler, classified and settled; releases
// and exceptions come back through the WBM model's end of ring 16 and
// enqueues are read where the TID enqueue recorded them.
#include <gtest/gtest.h>

#include "tests/support/wal_tx_de_fixture.h"

using namespace wal_tx_de_test;

namespace {

constexpr const char *kDiscardFmt = "WAL DBG TX DE DISCARD ERROR_CODE=%d";

tcl_entry arp_to(uint32_t md, uint32_t addr, const uint8_t *da = kPeerMac, uint16_t op = 1)
{
    return tcl_entry().buf(addr, 0x12).meta(md).encap(1).ethertype(0x0806).host_owned().frame(eth(da, 0x0806, arp(op)));
}

/* ---- the host's frames: no vdev, ARP, DHCP ------------------------------------------------- */

TEST_F(TxDeTest, FrameNamingNoVdevOrNoPeerIsReleasedWithCode1)
{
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
        EXPECT_EQ(rs[0][2], 0x2002u);
        EXPECT_EQ(logs(kDiscardFmt), (std::vector<std::vector<uint32_t>>{{1}}));
        log_seq = wlan_log_mem_written();
        EXPECT_TRUE(enqueued().empty());
        addr += 0x100;
    }
    EXPECT_EQ(wal_tx_de_get()->cnt.no_vdev, 4u);
}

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
    for (const row &r : rows) {
        ap->de.arp_class = r.cls;
        post(arp_to(md_peer(peer->sw_peer_id), 0x2100, kPeerMac, 2));
        EXPECT_EQ(run(), WAL_TX_DE_OK);
        std::vector<tx_q_enque_rec> q = enqueued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].op, 0u);
        EXPECT_EQ(q[0].peer, peer);
        EXPECT_EQ(FR_PRM_TID(q[0].fr.pdev_tid), r.tid) << "class " << (int)r.cls;
        EXPECT_EQ(q[0].fr.msdu_flags & 0x144800u, 0x144800u);
        EXPECT_EQ(FR_PRM_QKIND(q[0].fr.pdev_tid), WAL_TX_DE_QKIND_TQM);
        EXPECT_EQ(q[0].fr.desc_idx, WAL_TX_DE_NO_DESC);
        /* the enqueue gives the buffer back: nothing of the host is lost */
        rs = releases();
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0][0], 0x2100u);
    }
    EXPECT_EQ(wal_tx_de_pdev_get(0)->cnt.arp_rep, 3u);
}

TEST_F(TxDeTest, DhcpWithoutPeerOnAnInspectingVdevGoesToTheHost)
{
    ap->de.cls_opts = WAL_VDEV_DE_OPT_DHCP_HOST;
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
    std::vector<tx_q_enque_rec> q = enqueued();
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
    whal_sring_irq_enable(whal_ring_table_get(WAL_TX_DE_RING_TCL2FW), 1);
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_FALSE(ring2_irq_on());
    EXPECT_EQ(enqueued().size(), 9u);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    EXPECT_TRUE(ring2_irq_on());
    std::vector<tx_q_enque_rec> q = enqueued();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[2].fr.buf_addr[0], 0x40B0u);
}

TEST_F(TxDeTest, AProbeDummyFrameRestartsTheWatchdogAndNeverReachesTheInput)
{
    wal_tx_de_state *de = wal_tx_de_get();
    de->dummy_check = 1;
    de->dummy_phys = 0x12345678000ull - 64;
    std::vector<tcl_entry> es;
    tcl_entry d = tcl_entry().buf((uint32_t)(de->dummy_phys + 64), (uint32_t)((de->dummy_phys + 64) >> 32));
    d.w[1] |= 15u << 28;
    es.push_back(d);
    for (uint32_t i = 0; i < 9; i++)
        es.push_back(arp_to(md_peer(peer->sw_peer_id), 0x5000 + i * 0x10));
    ASSERT_EQ(post(es), 10u);
    /* nine frames fill the budget; the probe counts against nothing */
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_EQ(enqueued().size(), 9u);
    EXPECT_TRUE(releases().size() == 9u);
    EXPECT_EQ(wal_tx_de_mgmt_rec_get()->wdog_starts, 1u);
    EXPECT_EQ(wal_tx_de_mgmt_rec_get()->last_wdog_arg, 0u);
    EXPECT_EQ(de->cnt.dummy_probe, 1u);
    EXPECT_EQ(de->cnt.processed, 9u);
    EXPECT_EQ(run(), WAL_TX_DE_OK);
}

TEST_F(TxDeTest, AnEntryWithoutRoomToReleaseStaysAndIsReadAgain)
{
    fill_to_free(WAL_TX_DE_RING_FW2WBM, hw_srng::WBM_FW_GROUP, 0);
    post(arp_to(md_vdev(9), 0x6000));
    EXPECT_EQ(run(), WAL_TX_DE_MORE);
    EXPECT_NE(wal_tx_de_get()->ring_flags & WAL_TX_DE_RF_HOLD, 0u);
    EXPECT_TRUE(logs(kDiscardFmt).size() == 1u);
    /* the WBM drains the ring: the same entry comes again and is released */
    hw_srng::hold(hw_srng::WBM_FW_GROUP, false);
    releases();
    EXPECT_EQ(run(), WAL_TX_DE_OK);
    std::vector<rel> rs = releases();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0][0], 0x6000u);
    EXPECT_EQ(wal_tx_de_get()->ring_flags, 0u);
}

}  // namespace
