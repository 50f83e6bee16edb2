/*
 * The PDG notification slots of the attached soc's pdev: peers with one
 * value share a slot, which is freed only when the last of them leaves it;
 * eight values fill the table; a multi-link peer without a value takes its
 * vdev's when the vdev overrides.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/conn_pause_rig.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

namespace wal_test {
namespace {

/* A peer of the test's vdev with its queue-cache entry (multi-link when
 * ml is set). */
struct pdg_peer {
    wal_peer peer{};
    qcache_peer entry{};
    alignas(8) uint8_t data[WAL_PEER_DATA_BYTES] = {};
};

class PeerPdg : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        vdev.pdev = pdev;
        slots = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->pdg;
        wal_peer_pdg_feature_set(1);
    }
    void TearDown() override
    {
        wal_peer_pdg_feature_set(0);
        for (auto &p : peers)
            wal_peer_pdg_value_set(&p->peer, WAL_PEER_PDG_NONE);
        WalSocTest::TearDown();
    }
    /* Peer sw_peer_id id with value (WAL_PEER_PDG_NONE: none). */
    wal_peer *make(uint16_t id, uint32_t value, uint32_t qflags = 0)
    {
        peers.push_back(std::make_unique<pdg_peer>());
        pdg_peer &p = *peers.back();
        p.peer.sw_peer_id = id;
        p.peer.vdev = &vdev;
        p.peer.pdev = pdev;
        kora_rmutex_init(&p.peer.lock);
        p.entry.qpeer_flags = qflags;
        conn_pause_rig::peer_slot(&p.peer, &p.entry, p.data);
        wal_peer_pdg_value_set(&p.peer, value);
        return &p.peer;
    }
    static bool held(const wal_peer *p) { return (p->notify_byte & WAL_PEER_NOTIFY_ACC_EN) != 0; }
    static uint32_t slot_of(const wal_peer *p) { return (p->notify_byte >> WAL_PEER_NOTIFY_REG_SHIFT) & 7u; }

    wal_vdev vdev{};
    wal_tx_pdg_slot *slots = nullptr;
    std::vector<std::unique_ptr<pdg_peer>> peers;
};

/* Two peers of one value share its slot; the slot stays until both left
 * it.  A peer whose value changes moves to the new value's slot. */
TEST_F(PeerPdg, PeersOfOneValueShareASlotFreedByTheLastRelease)
{
    wal_peer *a = make(1, 0x21), *b = make(2, 0x21), *c = make(3, 0x33);
    const uint32_t seq = wlan_log_mem_written();
    for (wal_peer *p : {a, b, c})
        wal_peer_pdg_notify_set(p);
    ASSERT_TRUE(held(a) && held(b) && held(c));
    EXPECT_EQ(slot_of(a), slot_of(b));
    EXPECT_NE(slot_of(a), slot_of(c));
    EXPECT_EQ(slots[slot_of(a)].value, 0x21u);
    EXPECT_EQ(slots[slot_of(a)].refcnt, 2u);
    EXPECT_EQ(wlan_test::logs_since(seq, "set_pdg_notify_reg_set ").size(), 2u) << "one per slot taken";
    /* Set again with the same value: nothing moves. */
    wal_peer_pdg_notify_set(a);
    EXPECT_EQ(slots[slot_of(a)].refcnt, 2u);
    const uint32_t shared = slot_of(a);
    wal_peer_notify_reg_release(a);
    EXPECT_FALSE(held(a));
    EXPECT_EQ(slots[shared].value, 0x21u);
    EXPECT_EQ(slots[shared].refcnt, 1u);
    wal_peer_notify_reg_release(b);
    EXPECT_EQ(slots[shared].value, WAL_TX_PDG_SLOT_FREE);
    EXPECT_EQ(slots[shared].flags & WAL_TX_PDG_IN_USE, 0u);
    /* c's value changes: its old slot is freed and the new value taken. */
    const uint32_t old = slot_of(c);
    wal_peer_pdg_value_set(c, 0x44);
    wal_peer_pdg_notify_set(c);
    EXPECT_NE(slot_of(c), old) << "the first free slot, the shared one's";
    EXPECT_EQ(slots[old].value, WAL_TX_PDG_SLOT_FREE);
    EXPECT_EQ(slots[slot_of(c)].value, 0x44u);
    EXPECT_EQ(slots[slot_of(c)].refcnt, 1u);
}

/* With eight values in the table a ninth gets no slot; a value of none
 * never takes one, not even a free one; with the feature off nothing is
 * taken. */
TEST_F(PeerPdg, EightValuesFillTheTable)
{
    for (uint16_t i = 0; i < 8; i++)
        wal_peer_pdg_notify_set(make(1 + i, 0x100 + i));
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_NE(slots[i].flags & WAL_TX_PDG_IN_USE, 0u) << i;
    wal_peer *ninth = make(9, 0x200);
    wal_peer_pdg_notify_set(ninth);
    EXPECT_FALSE(held(ninth));
    wal_peer *shares = make(10, 0x103);
    wal_peer_pdg_notify_set(shares);
    ASSERT_TRUE(held(shares)) << "a value already in the table still shares it";
    EXPECT_EQ(slots[slot_of(shares)].refcnt, 2u);
    wal_peer_notify_reg_release(&peers[0]->peer);
    wal_peer *none = make(11, WAL_PEER_PDG_NONE);
    wal_peer_pdg_notify_set(none);
    EXPECT_FALSE(held(none));
    EXPECT_EQ(slots[0].value, WAL_TX_PDG_SLOT_FREE);
    wal_peer_pdg_feature_set(0);
    wal_peer *off = make(12, 0x300);
    wal_peer_pdg_notify_set(off);
    EXPECT_FALSE(held(off));
}

/* A slot released with a count of 0 records an error trace and is left as
 * it is. */
TEST_F(PeerPdg, AReleaseOfAnEmptySlotIsTraced)
{
    wal_peer *a = make(1, 0x21);
    wal_peer_pdg_notify_set(a);
    ASSERT_TRUE(held(a));
    const uint32_t s = slot_of(a);
    slots[s].refcnt = 0;
    const uint32_t traces = wlan_test::trace_idx();
    wal_peer_notify_reg_release(a);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_FALSE(held(a));
    EXPECT_EQ(slots[s].value, 0x21u);
}

/* Where a peer's value comes from: its own; for a multi-link peer without
 * one, its vdev's when the vdev overrides; 0x500 for a multi-link peer
 * marked for it on a vdev whose multi-link mode value is 24 to 32.  A
 * value of the peer's own becomes the vdev's and ends the override. */
TEST_F(PeerPdg, AMultiLinkPeerWithTheVdevOverrideTakesTheVdevsValue)
{
    const struct row {
        const char *name;
        uint32_t qflags, value;
        uint8_t override;
        uint16_t ml_mode;
        bool takes;
        uint32_t slot_value;
        uint16_t vdev_value_after;
        uint8_t override_after;
    } rows[] = {
        {"own value", 0, 0x21, 1, 0, true, 0x21, 0x21, 0},
        {"multi-link, no value, override", QPEER_F_ML_LINK, WAL_PEER_PDG_NONE, 1, 0, true, 0x77, 0x77, 1},
        {"multi-link, no value, no override", QPEER_F_ML_LINK, WAL_PEER_PDG_NONE, 0, 0, false, 0, 0xFF, 0},
        {"not multi-link, no value, override", 0, WAL_PEER_PDG_NONE, 1, 0, false, 0, 0xFF, 0},
        {"marked, mode 24", QPEER_F_ML_LINK | 0x8u, 0x21, 0, 24, true, 0x500, 0x500, 0},
        {"marked, mode 32", QPEER_F_ML_LINK | 0x8u, 0x21, 0, 32, true, 0x500, 0x500, 0},
        {"marked, mode 33", QPEER_F_ML_LINK | 0x8u, 0x21, 0, 33, true, 0x21, 0x21, 0},
        {"not marked, mode 24", QPEER_F_ML_LINK, 0x21, 0, 24, true, 0x21, 0x21, 0},
    };
    uint16_t id = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        vdev.pdg_value = 0x77;
        vdev.pdg_override = r.override;
        vdev.ml_mode_value = r.ml_mode;
        wal_peer *p = make(id++, r.value, r.qflags);
        wal_peer_pdg_notify_set(p);
        ASSERT_EQ(held(p), r.takes);
        if (r.takes)
            EXPECT_EQ(slots[slot_of(p)].value, r.slot_value);
        EXPECT_EQ(vdev.pdg_value, r.vdev_value_after);
        EXPECT_EQ(vdev.pdg_override, r.override_after);
        wal_peer_notify_reg_release(p);
    }
}

}  // namespace
}  // namespace wal_test
