/*
 * Peer creation: ids (never 0), the slot/entry/handle invariant and the
 * three bitmaps, the unwinding of every failure with each pool run empty,
 * own-address peers and the BSS peer, creation-time TIDs by peer and vdev
 * type, the association block, pdev events 0x2 and 0x8, the peer map
 * message and the debug-trace record.
 *
 * A whole soc is attached on static arenas; the threads that receive pdev
 * events ("WLAN BE") and the peer map ("WLAN_HIF") are stand-in thread
 * blocks whose message FIFOs the test reads itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_ast.h"
#include "wal/wal_ba.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"

namespace {

using namespace wal_test;

// The access point vdev's own address. The station vdev's, set in SetUp, differs from it only in
// the last byte (0x02 against 0x01), and the further addresses ending in 0x09 and 0x0A collide
// with neither.
const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kStaMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kStaMac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

constexpr uint32_t kCreateFifoSlots = 513;

// Copies the four bytes instead of casting the pointer, since payloads and trace records are plain
// byte buffers with no promised alignment. The value comes out in the host's byte order.
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Does nothing on purpose: the tests look at the queued event messages, not at the effect of a
// handler.
void evt_cb(void *, void *, void *) {}

/* Pool slots creation takes from. */
constexpr uint32_t kSlots[] = {WAL_PEER_POOL_HANDLE, WAL_PEER_POOL_EXT,     WAL_PEER_POOL_QCACHE,
                               WAL_PEER_POOL_DATA,   WAL_PEER_POOL_SW_KEY,  WAL_PEER_POOL_SCHED_REC,
                               WAL_PEER_STATS_POOL,  WAL_PEER_POOL_TID,     WAL_PEER_POOL_TIDQ,
                               WAL_PEER_POOL_TID_TX, WAL_PEER_POOL_TCL_FLOW};

// The fixture has one access point and one station vdev on the same pdev, so both share one
// address table. Tests that expect success go through create(), which books the peer for TearDown.
// Tests that expect a failure call wal_peer_alloc directly and have nothing to give back.
class WalPeerCreate : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    wal_vdev *sta = nullptr;
    // Peers that TearDown still has to destroy, in creation order. A test that destroys one itself
    // must also take it out of here, otherwise it is released twice.
    std::vector<wal_peer *> made;

    void configure() override { peer_records_configure(*this); }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        // The first number is the index that take() uses later: 0 holds the peer map messages and
        // 2 the pdev events.
        return {{0, "fake", kCreateFifoSlots}, {2, "fake", kCreateFifoSlots}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the vdevs would be attached to a pdev that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kVdevMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        const uint8_t sta_mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta, sta_mac, WAL_VDEV_TYPE_STA, 2, 0, 1), 0u);
        wlan_dbg_trace_init();
        // Empties both FIFOs of whatever the attach queued, so that message counts in a test start
        // from nothing.
        take(0);
        take(2);
    }
    void TearDown() override
    {
        // The newest peer goes first, and all peers go before their vdevs, because destroy()
        // reaches the list through p->vdev.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        for (wal_vdev *v : {sta, ap}) {
            if (v != nullptr) {
                // Clears the list before the detach, so a peer left linked by a test that stopped
                // halfway is not found there. Either vdev may be null if SetUp ended early.
                v->peer_head = v->peer_tail = nullptr;
                wal_vdev_detach(v);
            }
        }
        WalSocTest::TearDown();
        peer_create_restore();
    }
    /* Unwinds a live peer the way its deletion's confirmation ends. */
    void destroy(wal_peer *p)
    {
        // The order matters: address entries go first, then the list link, the TIDs and the
        // resources. The records come last because every earlier step still reads p. After the
        // last call p must not be used.
        wal_vdev *v = p->vdev;
        wal_peer_free_ast_entries(p);
        wal_peer *prev = nullptr;
        for (wal_peer *q = v->peer_head; q != nullptr; prev = q, q = q->next) {
            // No predecessor means that p is the head. With the list b1, b2, destroying b2 sets
            // b1->next to null and the tail back to b1; destroying a lone peer leaves both head
            // and tail null.
            if (q == p) {
                (prev ? prev->next : v->peer_head) = q->next;
                if (v->peer_tail == q)
                    v->peer_tail = prev;
                break;
            }
        }
        // Each call has to unlink the TID it frees, since the loop ends only when the head becomes
        // null.
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    uint32_t create(wal_vdev *v, const uint8_t *mac, uint32_t type, wal_peer **out, const uint8_t *mld = nullptr)
    {
        // The fixture itself is passed as the owner, which gives the tests a known pointer to
        // compare p->owner with.
        const uint32_t st = wal_peer_alloc(v, out, mac, mld, this, type, pdev);
        if (st == 0 && *out != nullptr)
            made.push_back(*out);
        return st;
    }
    // Valid only for slots that hold a pool set. WAL_PEER_POOL_SLOT_TABLE holds a single pool, so
    // it is cast separately wherever it is used.
    pool_mgr_set *set(uint32_t slot) { return (pool_mgr_set *)wal_soc_peer_state_get()->pools->slot[slot]; }
    std::vector<uint32_t> free_counts()
    {
        // Takes one number per pool rather than a total, with 0 for a missing pool and the slot
        // table last. Comparing two results therefore also catches an element that went back to
        // the wrong pool of its set.
        std::vector<uint32_t> v;
        for (uint32_t slot : kSlots)
            for (pool_mgr_pool *p : set(slot)->pool)
                v.push_back(p != nullptr ? p->free_count : 0);
        v.push_back(((pool_mgr_pool *)wal_soc_peer_state_get()->pools->slot[WAL_PEER_POOL_SLOT_TABLE])->free_count);
        return v;
    }
    uint32_t ast_valid_count()
    {
        // Walks the whole table by index instead of looking addresses up, so an entry left behind
        // under any address changes the count.
        const wal_ast_handle *h = pdev->ast;
        uint32_t n = 0;
        for (uint32_t i = 0; i < h->num_ast_entries; i++)
            n += wal_ast_entry_valid(h, (uint16_t)i) ? 1 : 0;
        return n;
    }
    // Id 70, for example, is bit 6 of word 1. A missing map reads as a clear bit, so a test that
    // expects the bit fails instead of crashing.
    static bool bit(const uint64_t *map, uint32_t id) { return map != nullptr && ((map[id / 64] >> (id % 64)) & 1u); }
    // Goes through the id, so it works only while the peer is alive and its id still leads to it.
    qcache_peer *entry(const wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
};

/* ---- ids, the invariant and the bitmaps ------------------------------------------------------------ */

TEST_F(WalPeerCreate, FirstIdSkipsZeroAndTheInvariantAndBitmapsHold)
{
    // The log position before creation; logs_since then returns only what this creation wrote.
    const uint32_t seq = wlan_log_mem_written();
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    ASSERT_NE(p, nullptr);
    const uint16_t id = p->sw_peer_id;
    EXPECT_NE(id, 0u);
    auto reo = logs_since(seq, " REO : sw_peer_id %d");
    ASSERT_EQ(reo.size(), 1u);
    // The logged argument is the id the peer ends up with, not the skipped 0.
    EXPECT_EQ(reo[0].args[0], id);
    EXPECT_EQ(_wal_get_qcache_peer(0), nullptr);
    EXPECT_EQ(wal_get_peer_entry(0), nullptr);

    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    // The links must close in both directions: the slot names the entry, the entry names the peer
    // and points back at its slot, and slot, entry and handle carry the same id. Lookups that
    // start from different ends rely on this agreement.
    qcache_peer *e = s->slots[id].entry;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->peer, p);
    EXPECT_EQ(e->sw_peer_id, id);
    EXPECT_EQ(s->slots[id].sw_peer_id, id);
    EXPECT_EQ(e->slot, &s->slots[id]);
    EXPECT_EQ(wal_get_qcache_peer(id), e);
    EXPECT_EQ(p->owner, this);
    EXPECT_EQ(p->vdev, ap);
    EXPECT_EQ(p->pdev, pdev);
    // The MAC id sits in the low two bits and the vdev id starts at bit 2: MAC id 0 with vdev id 1
    // gives 4.
    EXPECT_EQ(e->location, (pdev->mac_id & 3u) | ap->vdev_id << 2);
    EXPECT_TRUE(bit(ap->vdev_peer_bitmap, id));
    EXPECT_TRUE(bit(wal_peer_pdev_bitmap(p), id));
    EXPECT_TRUE(bit(s->soc_peer_bitmap, id));
    // The id must be marked in its own vdev's map only. The pdev and soc maps cover both vdevs, so
    // they could not reveal a bit set for the wrong one.
    EXPECT_FALSE(bit(sta->vdev_peer_bitmap, id));
    EXPECT_EQ(ap->peer_head, p);
    EXPECT_EQ(ap->peer_tail, p);
    /* The address is in the table under the peer's index, with its record. */
    ASSERT_NE(p->ast_index, WAL_AST_INDEX_NONE);
    // The chain runs from address to index, from index to hardware record, and from the record
    // back to the handle.
    EXPECT_EQ(wal_ast_find_index(pdev, kStaMac), p->ast_index);
    EXPECT_EQ(wal_ast_entry_peer_key(p->ast_index), p->sw_peer_key);
    EXPECT_EQ(wal_sw_peer_key_owner(p->sw_peer_key), p);
    uint8_t mac[6];
    wal_peer_get_mac_addr_dbg(p, mac);
    EXPECT_EQ(memcmp(mac, kStaMac, 6), 0);
    EXPECT_EQ(ap->peer_bk->peer_count, 1u);
    EXPECT_EQ(wal_peer_create_state_get()->pdev[0].peer_count, 1u);
    EXPECT_EQ(wal_peer_create_state_get()->soc_peer_count, 1u);

    /* The next peer takes the next id without the log. */
    const uint32_t seq2 = wlan_log_mem_written();
    wal_peer *p2 = nullptr;
    ASSERT_EQ(create(ap, kStaMac2, 0, &p2), 0u);
    EXPECT_NE(p2->sw_peer_id, id);
    EXPECT_NE(p2->sw_peer_id, 0u);
    EXPECT_TRUE(logs_since(seq2, " REO : sw_peer_id %d").empty());
    // New peers are appended at the tail, so the head stays the first peer.
    EXPECT_EQ(ap->peer_head, p);
    EXPECT_EQ(p->next, p2);
    EXPECT_EQ(ap->peer_tail, p2);
}

/* ---- bad input ------------------------------------------------------------------------------------------ */

TEST_F(WalPeerCreate, HostAddressesThatNoPeerCanHaveAreRefused)
{
    const uint8_t group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zero[6] = {};
    const auto before = free_counts();
    struct {
        const char *name;
        const uint8_t *mac;
        const uint8_t *mld;
        uint32_t type;
    } cases[] = {
        {"group MAC", group, nullptr, 0},  {"broadcast MAC", bcast, nullptr, 0}, {"zero MAC", zero, nullptr, 0},
        {"no MAC", nullptr, nullptr, 0},   {"group MLD", kStaMac, group, 0},     {"zero MLD", kStaMac, zero, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The out pointer starts as a non-null value, so finding null afterwards proves that the
        // failed call wrote it.
        wal_peer *p = (wal_peer *)this;
        EXPECT_EQ(wal_peer_alloc(ap, &p, c.mac, c.mld, nullptr, c.type, pdev), 3u);
        EXPECT_EQ(p, nullptr);
    }
    // Compared once after the loop, so a leak in any of the cases shows up here.
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(wal_peer_alloc(ap, nullptr, kStaMac, nullptr, nullptr, 0, pdev), 3u);
    /* An unknown type is an ordinary peer; a valid MLD address becomes address type A. */
    wal_peer *p = nullptr;
    const uint8_t mld[6] = {0x02, 0x99, 0x88, 0x77, 0x66, 0x55};
    ASSERT_EQ(create(sta, kStaMac, 0x42, &p, mld), 0u);
    // The type 0x42 leaves every bit of the QPEER_T_NOT_ORDINARY mask clear.
    EXPECT_EQ(entry(p)->type_flags & QPEER_T_NOT_ORDINARY, 0u);
    EXPECT_EQ(memcmp(entry(p)->data + WAL_PEER_DATA_ADDR_A_OFF, mld, 6), 0);
    // A peer on the access point vdev is made before the snapshot, so anything a first peer there
    // leaves behind cannot appear as a difference from mid.
    wal_peer *warm = nullptr;
    ASSERT_EQ(create(ap, kStaMac2, 0, &warm), 0u);
    /* The same MAC again: the table's status, nothing kept. */
    const auto mid = free_counts();
    wal_peer *again = (wal_peer *)this;
    // kStaMac belongs to a peer of the station vdev and this call is for the access point vdev. An
    // address is therefore unique per pdev table, not per vdev.
    EXPECT_EQ(wal_peer_alloc(ap, &again, kStaMac, nullptr, nullptr, 0, pdev), WAL_AST_EEXIST);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(free_counts(), mid);
}

/* ---- every pool empty in turn --------------------------------------------------------------------------- */

struct empty_case {
    const char *name;
    uint32_t slot;       /* pool set slot, or the slot table */
    // With 1 left, the creation gets its first hardware record and fails on the second, which
    // means that a record already taken has to be unwound as well.
    uint32_t leave;      /* elements left free */
    uint32_t type;
    // Chooses the vdev, because an own-address peer is built differently on an access point and on
    // a station.
    bool on_ap;
    uint32_t status;
};

TEST_F(WalPeerCreate, EveryFailureUnwindsWithTheOutPointerNone)
{
    /* A first peer takes slot 0 for good, so the ids below are ordinary. */
    wal_peer *first = nullptr;
    ASSERT_EQ(create(ap, kStaMac2, 0, &first), 0u);
    // The status depends on what ran out: a missing data block gives 3, while the other pools in
    // this table give 2.
    const empty_case cases[] = {
        {"handle pool", WAL_PEER_POOL_HANDLE, 0, 0, true, 2},
        {"extension pool", WAL_PEER_POOL_EXT, 0, 0, true, 2},
        {"queue-cache pool", WAL_PEER_POOL_QCACHE, 0, 0, true, 2},
        {"slot pool", WAL_PEER_POOL_SLOT_TABLE, 0, 0, true, 2},
        {"data blocks", WAL_PEER_POOL_DATA, 0, 0, true, 3},
        {"scheduler records", WAL_PEER_POOL_SCHED_REC, 0, 0, true, 2},
        {"hardware peer records", WAL_PEER_POOL_SW_KEY, 0, 0, true, 2},
        {"second hardware record of a BSS peer", WAL_PEER_POOL_SW_KEY, 1, WAL_PEER_TYPE_SELF, true, 2},
        {"second hardware record of a station's self peer", WAL_PEER_POOL_SW_KEY, 1, WAL_PEER_TYPE_SELF, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the drained elements so that they can be returned at the end of the round; each
        // case must start with only its own pool empty.
        std::vector<void *> held;
        if (c.slot == WAL_PEER_POOL_SLOT_TABLE) {
            auto *pool = (pool_mgr_pool *)wal_soc_peer_state_get()->pools->slot[c.slot];
            while (void *e = _pool_alloc(pool))
                held.push_back(e);
        } else {
            // Allocates until the set returns null, so the creation meets a set that is exhausted
            // for this priority, not just one empty pool.
            while (void *e = pool_mgr_alloc_by_prio(set(c.slot), 1))
                held.push_back(e);
        }
        for (uint32_t i = 0; i < c.leave && !held.empty(); i++) {
            pool_mgr_free(set(c.slot), held.back());
            held.pop_back();
        }
        wal_vdev *v = c.on_ap ? ap : sta;
        // Taken after draining, so the expected level of the tested pool is its drained one and
        // not its full one.
        const auto before = free_counts();
        const uint32_t ast_before = ast_valid_count();
        const uint32_t peer_count = ap->peer_bk->peer_count;
        wal_peer *head = v->peer_head, *bss = v->bss_peer;
        // Copies just the first word of the bitmap, which covers ids 0 to 63.
        std::vector<uint64_t> soc_map(wal_soc_peer_state_get()->soc_peer_bitmap,
                                      wal_soc_peer_state_get()->soc_peer_bitmap + 1);
        // This count must survive a failure too: freeing a record marked as remote while the count
        // is 0 stops the image, as a later test shows.
        const uint32_t remote = wal_soc_peer_state_get()->remote_sw_key_in_local;

        wal_peer *p = (wal_peer *)this;
        EXPECT_EQ(wal_peer_alloc(v, &p, kStaMac, nullptr, nullptr, c.type, pdev), c.status);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(free_counts(), before);
        EXPECT_EQ(ast_valid_count(), ast_before);
        // A leftover entry would also spoil the next round, which uses the same address and would
        // then get WAL_AST_EEXIST instead of its own status.
        EXPECT_EQ(wal_ast_find_index(pdev, kStaMac), WAL_AST_INDEX_NONE);
        EXPECT_EQ(ap->peer_bk->peer_count, peer_count);
        EXPECT_EQ(v->peer_head, head);
        // Matters for the own-address cases, where a failed creation must not leave the vdev
        // pointing at a peer that was freed.
        EXPECT_EQ(v->bss_peer, bss);
        EXPECT_EQ(wal_soc_peer_state_get()->soc_peer_bitmap[0], soc_map[0]);
        EXPECT_EQ(wal_soc_peer_state_get()->remote_sw_key_in_local, remote);

        for (void *e : held) {
            if (c.slot == WAL_PEER_POOL_SLOT_TABLE)
                pool_mgr_free_to_pool((pool_mgr_pool *)wal_soc_peer_state_get()->pools->slot[c.slot], e);
            else
                pool_mgr_free(set(c.slot), e);
        }
    }
    /* With every pool back, the same peer is made. */
    wal_peer *p = nullptr;
    // Proves that the failures left nothing that blocks this address, which each round above tried
    // and failed to use.
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    EXPECT_NE(p->sw_peer_id, 0u);
}

TEST_F(WalPeerCreate, AnOwnAddressPeersTableFailureIsLoggedWithItsStatus)
{
    /* The station's own MAC is taken already: the self peer's entry fails. */
    wal_peer *other = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &other), 0u);
    const auto before = free_counts();
    const uint32_t seq = wlan_log_mem_written();
    wal_peer *p = (wal_peer *)this;
    EXPECT_EQ(wal_peer_alloc(sta, &p, kStaMac, nullptr, nullptr, WAL_PEER_TYPE_SELF, pdev), WAL_AST_EEXIST);
    EXPECT_EQ(p, nullptr);
    auto fail = logs_since(seq, "WAL_ALLOC_PEER_AST_FAIL peer_addr 0x04%x08%x peer_type:%d, error:%d");
    ASSERT_EQ(fail.size(), 1u);
    // The address is logged as two little-endian words: bytes 00 11 22 33 read as 0x33221100, and
    // the last two, 44 55, as 0x5544.
    EXPECT_EQ(fail[0].args[0], 0x33221100u);
    EXPECT_EQ(fail[0].args[1], 0x5544u);
    EXPECT_EQ(fail[0].args[2], WAL_PEER_TYPE_SELF);
    EXPECT_EQ(fail[0].args[3], WAL_AST_EEXIST);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(sta->bss_peer, nullptr);
    // The unwinding may remove only what the failed call added. The entry that caused the conflict
    // belongs to the other peer and must still resolve to it.
    EXPECT_EQ(wal_ast_find_index(pdev, kStaMac), other->ast_index);

    /* A second own-address peer (0x80) whose own entry fails gives the vdev's own-MAC entry back. */
    EXPECT_EQ(wal_peer_alloc(sta, &p, kStaMac, nullptr, nullptr, WAL_PEER_TYPE_OWN_80, pdev), WAL_AST_EEXIST);
    EXPECT_EQ(p, nullptr);
    // The table lookup and the vdev's own_ast_valid flag have to agree. If only one of them were
    // reset, the vdev would either claim an entry that is gone or lose track of one that exists.
    EXPECT_EQ(wal_ast_find_index(pdev, sta->mac_addr), WAL_AST_INDEX_NONE);
    EXPECT_EQ(sta->own_ast_valid, 0u);
    EXPECT_EQ(free_counts(), before);
}

/* ---- own-address peers ------------------------------------------------------------------------------------ */

TEST_F(WalPeerCreate, ABssPeerHasASecondRecordAndASecondOneReplacesIt)
{
    wal_peer *b1 = nullptr;
    ASSERT_EQ(create(ap, kVdevMac, WAL_PEER_TYPE_SELF, &b1), 0u);
    qcache_peer *e1 = entry(b1);
    EXPECT_EQ(ap->bss_peer, b1);
    EXPECT_TRUE(e1->type_flags & QPEER_T_TYPE1);
    EXPECT_TRUE(e1->type_flags & QPEER_T_MCAST_ENTRY);
    EXPECT_TRUE(e1->qpeer_flags & QPEER_F_OWN_ADDR);
    /* The handle holds the second record (the multicast entry's); the first is the unicast entry's. */
    uint16_t mcast_idx = WAL_AST_INDEX_NONE;
    // Here the argument 1 selects the multicast entry. The same address has two entries, so a
    // lookup has to say which one it wants.
    void *mkey = wal_ast_find_peer_key(pdev, kVdevMac, 1, &mcast_idx, 0);
    ASSERT_NE(mkey, nullptr);
    EXPECT_EQ(b1->sw_peer_key, mkey);
    void *ukey = wal_ast_entry_peer_key(b1->ast_index);
    ASSERT_NE(ukey, nullptr);
    EXPECT_NE(ukey, mkey);
    /* Own-address peers are neither counted nor blocked until association. */
    EXPECT_EQ(ap->peer_bk->peer_count, 0u);
    EXPECT_EQ(wal_tx_peer_asked_get()->assoc_block, 0u);
    // Bits 16 to 20 are set, against the single bit 17 (0x20000) that an ordinary peer starts
    // with.
    EXPECT_EQ(e1->tid_created_tidmask, 0x1F0000u);
    EXPECT_NE(ap->vdev_flow, nullptr);
    EXPECT_TRUE(b1->peer_flgs & WAL_PEER_FLGS_NO_TQM);
    /* Address types: A = MAC, B = broadcast, C = MAC. */
    const uint8_t *a = e1->data + WAL_PEER_DATA_ADDR_A_OFF;
    const uint8_t bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(a, kVdevMac, 6), 0);
    EXPECT_EQ(memcmp(a + 6, bcast, 6), 0);
    EXPECT_EQ(memcmp(a + 12, kVdevMac, 6), 0);

    const uint8_t mac2[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x09};
    wal_peer *b2 = nullptr;
    // The first BSS peer is replaced but not freed. It loses its role flag, stays on the vdev's
    // list and is destroyed in TearDown like the others.
    ASSERT_EQ(create(ap, mac2, WAL_PEER_TYPE_SELF, &b2), 0u);
    EXPECT_EQ(ap->bss_peer, b2);
    EXPECT_FALSE(e1->type_flags & QPEER_T_TYPE1);
    EXPECT_TRUE(entry(b2)->type_flags & QPEER_T_TYPE1);

    /* On an access point a multicast entry already there is accepted: the
     * peer keeps its first record and no multicast entry of its own. */
    const uint8_t mac3[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x0A};
    uint16_t idx = WAL_AST_INDEX_NONE;
    // Puts a multicast entry for mac3 in place under b2's record, so that the next creation finds
    // the address already taken for multicast.
    ASSERT_EQ(wal_ast_alloc_peer(pdev, mac3, b2->sw_peer_key, &idx, b2->sw_peer_id, WAL_AST_FLAG_MCAST), 0u);
    wal_peer *b3 = nullptr;
    ASSERT_EQ(create(ap, mac3, WAL_PEER_TYPE_SELF, &b3), 0u);
    EXPECT_EQ(ap->bss_peer, b3);
    EXPECT_FALSE(entry(b3)->type_flags & QPEER_T_MCAST_ENTRY);
    // The test allocated this entry by hand and b3 did not adopt it, so the test frees it.
    wal_ast_free_entry(pdev->ast, idx);
}

TEST_F(WalPeerCreate, AFailedBssPeerReplacementKeepsTheOldBssPeer)
{
    wal_peer *b1 = nullptr;
    ASSERT_EQ(create(sta, kStaMac, WAL_PEER_TYPE_SELF, &b1), 0u);
    ASSERT_EQ(sta->bss_peer, b1);
    // The double makes the WMM allocation return 2, and that status has to come back unchanged
    // from wal_peer_alloc.
    wal_tx_peer_wmm_alloc_refuse_with(2);
    wal_peer *b2 = (wal_peer *)this;
    EXPECT_EQ(wal_peer_alloc(sta, &b2, kStaMac2, nullptr, nullptr, WAL_PEER_TYPE_SELF, pdev), 2u);
    EXPECT_EQ(b2, nullptr);
    EXPECT_EQ(sta->bss_peer, b1);
    // Both sides of the relation must hold after the failure: the vdev names b1, and b1 still
    // carries the BSS flag. Checking only the pointer would miss a flag cleared on the way.
    EXPECT_TRUE(entry(b1)->type_flags & QPEER_T_TYPE1);
    EXPECT_EQ(sta->peer_head, b1);
    EXPECT_EQ(sta->peer_tail, b1);
    // The refusal stays in force until it is lifted, so it has to be reset before anything else
    // creates a peer that needs WMM parameters.
    wal_tx_peer_wmm_alloc_refuse_with(0);
}

TEST_F(WalPeerCreate, AnOrdinaryApPeerIsBlockedAndGetsTheManagementTid)
{
    wal_peer *bss = nullptr;
    // The BSS peer has to exist first, because the ordinary peer takes its address types A and C
    // from it, as checked below.
    ASSERT_EQ(create(ap, kVdevMac, WAL_PEER_TYPE_SELF, &bss), 0u);
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    const wal_tx_peer_asked *tx = wal_tx_peer_asked_get();
    EXPECT_EQ(tx->assoc_block, 1u);
    EXPECT_EQ(tx->assoc_block_peer, p);
    EXPECT_EQ(tx->assoc_block_value, 1u);
    EXPECT_NE(p->pause.all_tids_block_module_bitmap & wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_ASSOC), 0u)
        << "every TID created from now on starts blocked";
    // Only bit 17 is set, and the lookup of WAL_MGMT_TID on the next line has to find a real TID
    // behind the mask.
    EXPECT_EQ(entry(p)->tid_created_tidmask, 0x20000u);
    EXPECT_NE(wal_peer_get_tid(p, WAL_MGMT_TID), nullptr);
    EXPECT_EQ(wal_peer_needs_assoc_block(p->sw_peer_id), 1u);
    /* A = the BSS peer's MAC, B = the peer, C = the BSS peer's MAC. */
    const uint8_t *a = entry(p)->data + WAL_PEER_DATA_ADDR_A_OFF;
    EXPECT_EQ(memcmp(a, kVdevMac, 6), 0);
    EXPECT_EQ(memcmp(a + 6, kStaMac, 6), 0);
    EXPECT_EQ(memcmp(a + 12, kVdevMac, 6), 0);
    EXPECT_NE(entry(p)->stats, nullptr);
    EXPECT_EQ(wal_peer_param_asked_get()->peer, p);
    EXPECT_EQ(wal_peer_param_asked_get()->id, 0x36u);
}

TEST_F(WalPeerCreate, SelfPeerTidMasksFollowTheVdevType)
{
    // Every row has bits 30 and 19. Type 6 adds bit 17 (0x400A0000), the access point adds none
    // (0x40080000), and type 4 adds bits 17, 21 and 22 (0x406A0000).
    struct {
        const char *name;
        uint32_t vdev_type;
        uint32_t mask;
        bool loc12;
    } cases[] = {
        {"vdev type 6", 6, 0x400A0000u, false},
        {"access point", WAL_VDEV_TYPE_AP, 0x40080000u, true},
        {"vdev type 4", WAL_VDEV_TYPE_OTHER, 0x406A0000u, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ap->vdev_type = c.vdev_type;
        // Clears the calls recorded so far; otherwise the checks on the control request and the
        // association block could pass or fail on an earlier round's values.
        wal_tx_peer_asked_forget();
        wal_peer *p = nullptr;
        ASSERT_EQ(create(ap, kStaMac, WAL_PEER_TYPE_SELF_81, &p), 0u);
        qcache_peer *e = entry(p);
        EXPECT_EQ(e->tid_created_tidmask, c.mask);
        EXPECT_TRUE(e->type_flags & QPEER_T_SELF);
        EXPECT_EQ((e->location & QPEER_LOC_NO_ASSOC_BLOCK) != 0, c.loc12);
        EXPECT_EQ(ap->own_peer[pdev->mac_id], p);
        // This kind of self peer has no entry in the address table, unlike the WAL_PEER_TYPE_SELF
        // peers above.
        EXPECT_EQ(p->ast_index, WAL_AST_INDEX_NONE);
        EXPECT_EQ(wal_tx_peer_asked_get()->ctrl_req_request, 0xDu);
        // The mask is bit 30, the one TID bit that lies far above the others in every row.
        EXPECT_EQ(wal_tx_peer_asked_get()->ctrl_req_mask, 0x40000000u);
        EXPECT_EQ(wal_tx_peer_asked_get()->assoc_block, 0u);
        // The peer must be gone before the next vdev type is tried, since own_peer has one place
        // per MAC id. It is the newest one in made, so pop_back removes exactly this peer.
        destroy(p);
        made.pop_back();
        EXPECT_EQ(ap->own_peer[pdev->mac_id], nullptr);
    }
    // Restores the type the vdev was attached with before TearDown detaches it.
    ap->vdev_type = WAL_VDEV_TYPE_AP;
}

TEST_F(WalPeerCreate, AStationsSelfPeerChainsItsRecordsAndFailsOnWmm)
{
    wal_peer *p = nullptr;
    ASSERT_EQ(create(sta, kStaMac, WAL_PEER_TYPE_SELF, &p), 0u);
    qcache_peer *e = entry(p);
    EXPECT_EQ(sta->bss_peer, p);
    EXPECT_TRUE(e->type_flags & QPEER_T_MCAST_ENTRY);
    // On a station the handle keeps the first record and the multicast one hangs behind it. On an
    // access point the handle holds the multicast record itself, so code that walks from the
    // handle finds different things on the two.
    void *next = wal_sw_peer_key_next(p->sw_peer_key);
    ASSERT_NE(next, nullptr);
    uint16_t mi = WAL_AST_INDEX_NONE;
    EXPECT_EQ(wal_ast_find_peer_key(pdev, kStaMac, 1, &mi, 0), next);
    EXPECT_NE(e->stats, nullptr);
    EXPECT_EQ(e->tid_created_tidmask, 0x20000u);
    EXPECT_EQ(memcmp(sta->bssid, kStaMac, 6), 0);
    void *own_state = nullptr;
    // The pointer is stored at a byte offset inside the data block, so it is copied out instead of
    // being read through a cast.
    memcpy(&own_state, e->data + WAL_PEER_DATA_OWN_STATE_OFF, sizeof(own_state));
    EXPECT_EQ(own_state, sta->own_addr_state);
    /* The station's self peer holds a rate-control slot until its final free. */
    EXPECT_NE(p->hw_slot, 0u);
    EXPECT_NE(wal_peer_hw_slot_bitmap(pdev->mac_id), 0u);
    destroy(p);
    made.pop_back();
    EXPECT_EQ(wal_peer_hw_slot_bitmap(pdev->mac_id), 0u);

    // Taken after the first peer was destroyed, so the failing creation below starts from a vdev
    // without peers and must leave it that way.
    const auto before = free_counts();
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_peer_wmm_alloc_refuse_with(2);
    wal_peer *q = (wal_peer *)this;
    EXPECT_EQ(wal_peer_alloc(sta, &q, kStaMac, nullptr, nullptr, WAL_PEER_TYPE_SELF, pdev), 2u);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(logs_since(seq, "PEER_ALLOC: peer_id=%d: Fail to allocate wmm_param").size(), 1u);
    wal_tx_peer_wmm_alloc_refuse_with(0);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(wal_ast_find_index(pdev, kStaMac), WAL_AST_INDEX_NONE);
    EXPECT_EQ(sta->peer_head, nullptr);
    EXPECT_EQ(sta->bss_peer, nullptr);
}

/* ---- announcements ---------------------------------------------------------------------------------------- */

TEST_F(WalPeerCreate, PdevEventsAndThePeerMapAnnounceThePeer)
{
    /* Only this test's handler takes the events on "WLAN BE". */
    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, wal_ba_peer_event_hdlr, nullptr), 0u);
    // WAL_PDEV_EVT_ON_BE has the events queued to the thread whose FIFO is read with take(2),
    // which lets the test inspect the raw messages.
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, evt_cb, nullptr,
                                              WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_PEER_CREATE | WAL_PDEV_EVT_PEER_MAP),
              0u);
    /* Links of a multi-link pdev get a multicast entry too: 0x8 then goes twice. */
    wal_peer_create_state_get()->pdev[0].link_word = 1;
    // Has to be set before the creation, which is when the peer's entries are made.
    ap->flags |= WAL_VDEV_FLAG_BIT20;
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    ASSERT_TRUE(entry(p)->type_flags & QPEER_T_MCAST_ENTRY);
    uint16_t mi = WAL_AST_INDEX_NONE;
    ASSERT_NE(wal_ast_find_peer_key(pdev, kStaMac, 1, &mi, 0), nullptr);

    std::vector<msg> be = take(2);
    // One creation event and two map events, one for each address entry, in that order.
    ASSERT_EQ(be.size(), 3u);
    // The message carries the low 32 bits of the handle, split here into little-endian bytes.
    const uint32_t h = (uint32_t)(uintptr_t)p;
    const uint8_t hb[4] = {(uint8_t)h, (uint8_t)(h >> 8), (uint8_t)(h >> 16), (uint8_t)(h >> 24)};
    // The first map event names the peer by its sw_peer_id, the second by the index of its
    // multicast entry.
    const uint32_t ids[2] = {p->sw_peer_id, mi};
    for (const msg &m : be)
        EXPECT_EQ(m.id, WAL_PDEV_EVT_MSG_ID);
    // The payload starts with the pdev at offset 0 and the event at offset 4; the event's own data
    // follows at offset 8.
    EXPECT_EQ(get32(be[0].payload.data()), (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(get32(be[0].payload.data() + 4), WAL_PDEV_EVT_PEER_CREATE);
    EXPECT_EQ(std::vector<uint8_t>(be[0].payload.begin() + 8, be[0].payload.begin() + 12),
              std::vector<uint8_t>(hb, hb + 4));
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const msg &m = be[1 + i];
        EXPECT_EQ(get32(m.payload.data() + 4), WAL_PDEV_EVT_PEER_MAP);
        // The layout is a 16-bit id, two zero bytes and the handle. An id of 0x0102 would give 02
        // 01 00 00 ahead of the handle's four bytes.
        const std::vector<uint8_t> golden = {(uint8_t)ids[i], (uint8_t)(ids[i] >> 8), 0, 0, hb[0], hb[1], hb[2], hb[3]};
        EXPECT_EQ(std::vector<uint8_t>(m.payload.begin() + 8, m.payload.begin() + 16), golden);
    }
    /* The host's peer map: one message 63 to "WLAN_HIF". */
    std::vector<msg> hif = take(0);
    uint32_t maps = 0;
    // Counts by message id, so other traffic to the same thread does not disturb the result.
    for (const msg &m : hif)
        maps += m.id == WAL_AST_PEER_MAP_MSG_ID ? 1 : 0;
    EXPECT_EQ(maps, 1u);
    EXPECT_EQ(wal_ast_peer_stats_get()->map_sent, 1u);

    /* A self peer publishes 0x2 only and sends no map. */
    wal_peer *s = nullptr;
    ASSERT_EQ(create(ap, kStaMac2, WAL_PEER_TYPE_SELF_81, &s), 0u);
    be = take(2);
    ASSERT_EQ(be.size(), 1u);
    EXPECT_EQ(get32(be[0].payload.data() + 4), WAL_PDEV_EVT_PEER_CREATE);
    // Still the 1 from the ordinary peer: the counter is a running total, so an unchanged value
    // means that no map was sent.
    EXPECT_EQ(wal_ast_peer_stats_get()->map_sent, 1u);
    wal_pdev_unregister_event_handler(pdev, evt_cb, nullptr);
}

TEST_F(WalPeerCreate, TheDebugTraceRecordsThePeerCreated)
{
    // A running write count, not a ring position. The records written by this creation are those
    // from here up to the new count.
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    /* The creation record: code word 0xA with the thread and MAC id, MAC,
     * sw_peer_id, peer_flgs, thread and pdev id. */
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    // The thread id starts at bit 8 and the MAC id at bit 28: thread 3 on MAC 1 would give
    // 0x1000030A.
    const uint32_t code = 0xAu | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (pdev->mac_id & 3u) << 28;
    uint32_t found = 0;
    for (uint32_t n = before; n < c->wr_cnt; n++) {
        // Record n lies at n modulo the number of records, so the scan also works when the ring
        // wraps during the creation.
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        if (get32(r + 4) != code)
            continue;
        found++;
        EXPECT_EQ(get32(r) & WLAN_DBG_TRACE_W0_MODULE_MASK, code & WLAN_DBG_TRACE_W0_MODULE_MASK);
        EXPECT_EQ(memcmp(r + 8, kStaMac, 6), 0);
        // The id follows the six address bytes that start at offset 8, low byte first.
        EXPECT_EQ((uint32_t)r[14] | (uint32_t)r[15] << 8, p->sw_peer_id);
        EXPECT_EQ(get32(r + 16), p->peer_flgs);
        EXPECT_EQ(get32(r + 24), pdev->mac_id);
    }
    EXPECT_EQ(found, 1u);
}

/* A record counted as a remote record held locally while the count is 0
 * is a broken count: its free stops the image. */
TEST_F(WalPeerCreate, FreeingAnUncountedRemoteRecordStops)
{
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    // Armed before the child process starts, so that the parent can read what the child recorded
    // on its way out.
    std::string rec = plat_test::arm_exit_record();
    // The block runs in a child process. The flag and the zeroed count change only there, so
    // TearDown in the parent still destroys an intact peer.
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            auto *key = (uint8_t *)p->sw_peer_key;
            key[WAL_SW_PEER_KEY_ALLOC_FLAGS] |= WAL_SW_PEER_KEY_AF_REMOTE_LOCAL;
            wal_soc_peer_state_get()->remote_sw_key_in_local = 0;
            ar_wal_sw_peer_key_free(key, pdev);
        },
        ::testing::ExitedWithCode(3),
        "desc line=[0-9]+ msg=<Assertion WAL_SOC_GET_REMOTE_SW_PEER_KEY_CNT_IN_LOCAL_MEM\\(\\) failed> "
        "file=<wal_peer_create>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

}  // namespace

TEST_F(WalPeerCreate, CreationMarksQueueDescriptorsAndSeedsTheRecords)
{
    wal_peer *bss = nullptr;
    ASSERT_EQ(create(ap, kVdevMac, WAL_PEER_TYPE_SELF, &bss), 0u);
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    /* Every queue descriptor the record points at: bits 0 and 4 set, bit 1 clear. */
    uint32_t marked = 0;
    // Each group has nine places of 12 bytes, hence the 108. Place 2 of group 1, for instance,
    // lies 108 + 24 = 132 bytes after the start of the queue blocks.
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
        for (uint32_t pos = 0; pos < 9; pos++) {
            wal_flow_slot slot;
            memcpy(&slot, (uint8_t *)p->sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS + g * 108 + pos * 12, sizeof(slot));
            // A place whose low address word and control bits 16 to 23 are all zero points at
            // nothing, and none of the three mark bits may be set on it.
            if (slot.addr_lo[0] == 0 && ((slot.ctrl >> 16) & 0xFFu) == 0) {
                EXPECT_EQ(slot.ctrl & 0x13u, 0u) << g << "/" << pos;
                continue;
            }
            // The mask 0x13 picks bits 0, 1 and 4, so the value 0x11 means that bits 0 and 4 are
            // set and bit 1 is clear.
            EXPECT_EQ(slot.ctrl & 0x13u, 0x11u) << g << "/" << pos;
            marked++;
        }
    }
    // Without this, a record with only empty places would pass the loop without checking a single
    // descriptor.
    EXPECT_GT(marked, 0u);
    /* The handle's seeds, and the entry keeps the address index. */
    for (wal_peer *q : {bss, p}) {
        EXPECT_EQ(q->all_ones64, ~0ull);
        EXPECT_EQ(q->start_word, -1);
        EXPECT_EQ(entry(q)->ast_index, q->ast_index);
        EXPECT_NE(q->ast_index, WAL_AST_INDEX_NONE);
    }
    /* Own-address peers start with the two rate factors; others keep none. */
    EXPECT_EQ(entry(bss)->rate_factor, 100.0f);
    EXPECT_EQ(entry(bss)->rate_factor2, 1.0f);
    EXPECT_EQ(entry(p)->rate_factor, 0.0f);
    EXPECT_EQ(entry(p)->rate_factor2, 0.0f);
}

/* A peer without QoS has one queue: each TID place of every queue block
 * names the non-QoS place's flows (the TIDs' own flows go back to the
 * pool), QoS gives each TID flows of its own again, and the peer's release
 * returns every flow once whichever mode it ended in. */
TEST_F(WalPeerCreate, APeerWithoutQosHasTheNonQosFlowsInEveryTidPlaceAndReleasesEachFlowOnce)
{
    // Returns a copy of one place. Place 0 is the non-QoS one and places 1 to 8 belong to TIDs 0
    // to 7, which is why the loops below read t + 1.
    const auto place = [](const wal_peer *p, uint32_t g, uint32_t pos) {
        wal_flow_slot s;
        memcpy(&s,
               (const uint8_t *)p->sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS + g * WAL_FLOW_SLOT_GROUP_BYTES +
                   pos * sizeof(wal_flow_slot),
               sizeof(s));
        return s;
    };
    const auto flow_free = [&] {
        uint32_t n = 0;
        for (pool_mgr_pool *p : set(WAL_PEER_POOL_TCL_FLOW)->pool)
            n += p != nullptr ? p->free_count : 0;
        return n;
    };
    struct row {
        const char *what;
        std::vector<uint32_t> modes; /* QoS values in turn */
    };
    const row rows[] = {{"without QoS", {0}},
                        {"without, then with QoS", {0, 1}},
                        {"with, without, with and without QoS", {1, 0, 1, 0}}};
    /* The pdev's first peer takes a flow the pdev keeps: one peer first. */
    {
        // Made without create(), so made does not list it and the test must destroy it itself. The
        // peers in the loop below work the same way.
        wal_peer *p = nullptr;
        ASSERT_EQ(wal_peer_alloc(ap, &p, kStaMac, nullptr, this, 0, pdev), 0u);
        destroy(p);
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t before = flow_free();
        wal_peer *p = nullptr;
        ASSERT_EQ(wal_peer_alloc(ap, &p, kStaMac, nullptr, this, 0, pdev), 0u);
        // The level with the peer in place and each TID still holding its own flows; the later
        // counts are measured from here.
        const uint32_t created = flow_free();
        uint32_t blocks = 0;
        for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++)
            blocks += place(p, g, 0).addr_lo[0] != 0 ? 1u : 0u;
        ASSERT_GT(blocks, 0u) << "the peer's record has non-QoS flows";
        for (uint32_t qos : r.modes) {
            wal_peer_key_tid_slots_qos(pdev, p, p->sw_peer_key, qos);
            for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
                const wal_flow_slot d = place(p, g, 0);
                // A block without a non-QoS flow has nothing to share or compare, so it is
                // skipped, as it was when blocks was counted.
                if (d.addr_lo[0] == 0)
                    continue;
                for (uint32_t t = 0; t < 8; t++) {
                    const wal_flow_slot s = place(p, g, t + 1);
                    if (qos == 0) {
                        // The whole slot is compared, not just the address, since sharing a queue
                        // means that the control word matches as well.
                        EXPECT_EQ(memcmp(&s, &d, sizeof(s)), 0) << "block " << g << " TID " << t;
                    } else {
                        EXPECT_NE(s.addr_lo[0], 0u) << "block " << g << " TID " << t;
                        EXPECT_NE(s.addr_lo[0], d.addr_lo[0]) << "block " << g << " TID " << t;
                    }
                }
            }
            // Without QoS each block returns the flows of its eight TIDs, so two blocks leave
            // created + 16 free. Going back to QoS takes them again and the level returns to
            // created.
            EXPECT_EQ(flow_free(), created + (qos == 0 ? 8u * blocks : 0u)) << "qos " << qos;
        }
        destroy(p);
        // A peer that ends without QoS has nine places naming the same flow. A release that freed
        // it once per place would end above this level, and one that forgot the TIDs' flows would
        // end below it.
        EXPECT_EQ(flow_free(), before) << "every flow back once";
    }
}

/* A station vdev's access point is laid without flows of its own.  Without
 * QoS it gets the non-QoS TID's flows, which every TID place then names
 * (one queue for all its host data); with QoS first it stays without;
 * QoS after gives each TID flows of its own; its release gives every flow
 * back once. */
TEST_F(WalPeerCreate, AStationVdevsAccessPointWithoutQosGetsOneQueueForEveryTidAndGivesItsFlowsBackOnce)
{
    const auto place = [](const wal_peer *p, uint32_t g, uint32_t pos) {
        wal_flow_slot s;
        memcpy(&s,
               (const uint8_t *)p->sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS + g * WAL_FLOW_SLOT_GROUP_BYTES +
                   pos * sizeof(wal_flow_slot),
               sizeof(s));
        return s;
    };
    const auto flow_free = [&] {
        uint32_t n = 0;
        for (pool_mgr_pool *p : set(WAL_PEER_POOL_TCL_FLOW)->pool)
            n += p != nullptr ? p->free_count : 0;
        return n;
    };
    const auto blocks_with_flows = [&](const wal_peer *p) {
        uint32_t n = 0;
        for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++)
            n += place(p, g, 0).addr_lo[0] != 0 ? 1u : 0u;
        return n;
    };
    struct row {
        const char *what;
        std::vector<uint32_t> modes; /* QoS values in turn */
    };
    const row rows[] = {{"without QoS", {0}}, {"with QoS", {1}}, {"with, without, with and without QoS", {1, 0, 1, 0}}};
    /* The pdev's first peer takes a flow the pdev keeps: one peer first. */
    {
        wal_peer *p = nullptr;
        ASSERT_EQ(wal_peer_alloc(ap, &p, kStaMac, nullptr, this, 0, pdev), 0u);
        destroy(p);
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t before = flow_free();
        wal_peer *p = nullptr;
        ASSERT_EQ(wal_peer_alloc(sta, &p, kStaMac, nullptr, this, WAL_PEER_TYPE_SELF, pdev), 0u);
        ASSERT_EQ(blocks_with_flows(p), 0u) << "laid without flows";
        ASSERT_EQ(flow_free(), before);
        // Becomes true at the first switch to no QoS and stays true, because the non-QoS flows are
        // kept afterwards. The modes 1, 0, 1, 0 give false, true, true, true.
        bool had = false;
        for (uint32_t qos : r.modes) {
            wal_peer_key_tid_slots_qos(pdev, p, p->sw_peer_key, qos);
            had = had || qos == 0;
            EXPECT_EQ(blocks_with_flows(p) != 0, had) << "qos " << qos;
            for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
                const wal_flow_slot d = place(p, g, 0);
                // As long as QoS is all the peer has seen, every block is skipped here, and the
                // check on blocks_with_flows is the one that counts.
                if (d.addr_lo[0] == 0)
                    continue;
                for (uint32_t t = 0; t < 8; t++) {
                    const wal_flow_slot s = place(p, g, t + 1);
                    if (qos == 0)
                        EXPECT_EQ(memcmp(&s, &d, sizeof(s)), 0) << "block " << g << " TID " << t;
                    else
                        EXPECT_NE(s.addr_lo[0], d.addr_lo[0]) << "block " << g << " TID " << t;
                }
            }
        }
        destroy(p);
        EXPECT_EQ(flow_free(), before) << "every flow back once";
    }
}

namespace {

TEST_F(WalPeerCreate, APeerGetsAReceiveStateOfItsOwnPoolUntilItsRelease)
{
    wal_peer *p = nullptr;
    ASSERT_EQ(create(ap, kStaMac, 0, &p), 0u);
    ASSERT_NE(p->rx_dup_state, nullptr);
    // Read while the state is still held, so that its release must lower the number by exactly
    // one.
    const uint32_t used = data_rx_peer_states_used();
    const uint8_t *lo = reinterpret_cast<const uint8_t *>(p);
    const uint8_t *st = reinterpret_cast<const uint8_t *>(p->rx_dup_state);
    // The state must start outside the bytes of the handle, so it is no part of the peer record.
    EXPECT_TRUE(st < lo || st >= lo + sizeof(wal_peer)) << "kept apart from the peer record";
    EXPECT_EQ(p->rx_dup_state->peer_id, p->sw_peer_id);
    EXPECT_EQ(p->rx_dup_state->tid[0].win_start, DATA_RX_WIN_START_NONE);
    // Only the receive state is released here. The peer itself stays in made, and TearDown
    // destroys it afterwards with this pointer already null.
    wal_rx_peer_delete(p);
    EXPECT_EQ(p->rx_dup_state, nullptr);
    EXPECT_EQ(data_rx_peer_states_used(), used - 1);
}

}  // namespace
