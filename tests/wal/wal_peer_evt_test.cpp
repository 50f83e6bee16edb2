/*
 * Peer events: registration (one record per callback, none for a peer
 * being deleted, records from the pdev's event-record pool), the peer and
 * vdev-wide masks with the TID flags they mirror, unregistration while a
 * notifier walks the list, and delivery as message 4: the record size by
 * event bit with the callback and sw_peer_id right after it, the handler's
 * checks, and the watched event.
 *
 * The receiving threads are stand-in thread blocks with a message FIFO that
 * the test reads itself; registrations run on short tasks that carry the
 * thread id they play.  Peers are laid into the slot table by hand, as
 * creation would leave them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};

/* Event records: W32 = 4 gives the pool set counts 0, 4 and 0. */
constexpr uint32_t kEvtRecords = 4;

uint32_t w32(const void *p) { return (uint32_t)(uintptr_t)p; }
uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

/* What the callbacks saw. */
struct seen_call {
    int which;
    wal_peer *peer;
    wal_peer_event rec;
};
std::vector<seen_call> g_seen;
void cb_a(wal_peer *p, wal_peer_event *e) { g_seen.push_back({1, p, *e}); }
void cb_b(wal_peer *p, wal_peer_event *e) { g_seen.push_back({2, p, *e}); }
void cb_c(wal_peer *p, wal_peer_event *e) { g_seen.push_back({3, p, *e}); }
void cb_d(wal_peer *p, wal_peer_event *e) { g_seen.push_back({4, p, *e}); }

/* A peer as creation leaves it: handle, entry in its slot, two TIDs. */
struct hand_peer {
    wal_peer peer = {};
    qcache_peer q = {};
    wal_tid tids[2] = {};
};

/* The soc attached with room for kEvtRecords event records and one
 * station vdev; "WLAN RT0", "WLAN BE" and "WLAN TAC0" are stand-ins. */
class WalPeerEvt : public WalSocTest {
protected:
    wal_vdev *v = nullptr;
    hand_peer peers[2];
    pool_mgr_set *evt_pool = nullptr;

    void configure() override { res.put(WAL_RES_OFF_W32, kEvtRecords); }
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{1}, {2}, {6}}; }

    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_STA, 1, 0, 1), 0u);
        take(2);
        evt_pool = (pool_mgr_set *)wal_soc_peer_state_get()->pools->slot[25];
        ASSERT_NE(evt_pool, nullptr);
        ASSERT_EQ(evt_pool->pool[1]->elem_size, sizeof(wal_peer_event_reg));
        ASSERT_EQ(evt_pool->pool[1]->free_count, kEvtRecords);
        add_peer(0, 3);
        add_peer(1, 4);
        g_seen.clear();
        g_wal_peer_watched_event = WAL_PEER_EVT_PRESEND_PS;
    }
    void TearDown() override
    {
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        for (hand_peer &hp2 : peers)
            ps->slots[hp2.peer.sw_peer_id] = {};
        if (v != nullptr) {
            v->peer_head = v->peer_tail = nullptr;
            wal_vdev_detach(v);
        }
        WalSocTest::TearDown();
    }
    void add_peer(uint32_t i, uint16_t id)
    {
        hand_peer &h = peers[i];
        h.peer.sw_peer_id = id;
        h.peer.vdev = v;
        h.peer.pdev = pdev;
        h.q.peer = &h.peer;
        h.q.sw_peer_id = id;
        h.peer.tid_head = &h.tids[0];
        h.tids[0].next = &h.tids[1];
        h.peer.tid_tail = &h.tids[1];
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        ps->slots[id].sw_peer_id = id;
        ps->slots[id].entry = &h.q;
        if (i == 0) {
            v->peer_head = &h.peer;
        } else {
            v->peer_tail->next = &h.peer;
        }
        v->peer_tail = &h.peer;
    }
    uint32_t reg(uint32_t tid, wal_peer *peer, wal_peer_evt_cb_t cb, uint32_t mask)
    {
        uint32_t st = 0xFF;
        on_thread(tid, [&] { st = wal_peer_register_event(peer, peer ? nullptr : v, cb, mask); });
        return st;
    }
    uint32_t free_records() const { return evt_pool->pool[1]->free_count; }
    uint32_t list_len() const
    {
        uint32_t n = 0;
        for (wal_peer_event_reg *r = v->peer_evt_head; r != nullptr; r = r->next)
            n++;
        return n;
    }
    static void handle(const msg &m)
    {
        wal_peer_event_msg_hdlr(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
    }
};

/* ---- sizes and the message ------------------------------------------------------ */

TEST_F(WalPeerEvt, EachEventBitCarriesItsRecordSizeThenCallbackAndPeerId)
{
    struct {
        uint32_t bit, size;
    } cases[] = {
        {0x1, 12},        {0x2, 120},       {0x4, 12},        {0x8, 12},        {0x10, 12},
        {0x20, 120},      {0x40, 76},       {0x80, 20},       {0x100, 20},      {0x200, 20},
        {0x400, 120},     {0x800, 16},      {0x1000, 120},    {0x2000, 16},     {0x4000, 16},
        {0x8000, 120},    {0x10000, 16},    {0x20000, 28},    {0x40000, 12},    {0x80000, 12},
        {0x100000, 12},   {0x200000, 120},  {0x400000, 120},  {0x800000, 12},   {0x1000000, 16},
        {0x2000000, 32},  {0x4000000, 28},  {0x8000000, 12},  {0x10000000, 36}, {0x20000000, 36},
        {0x40000000, 32}, {0x80000000, 120}, {0x5, 120},      {0x0, 120},
    };
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0xFFFFFFFFu), 0u);
    uint8_t rec[WAL_PEER_EVT_MAX_BYTES];
    for (uint32_t i = 0; i < sizeof(rec); i++)
        rec[i] = (uint8_t)(0x80 + i);
    for (const auto &c : cases) {
        EXPECT_EQ(wal_peer_event_size(c.bit), c.size) << std::hex << c.bit;
        if (c.bit == 0)
            continue;
        g_seen.clear();
        peers[0].peer.presend_ps_pending = 0;
        wal_peer_notify_event(p, rec, c.size, c.bit);
        std::vector<msg> m = take(1);
        ASSERT_EQ(m.size(), 1u) << std::hex << c.bit;
        EXPECT_EQ(m[0].id, WAL_PEER_EVT_MSG_ID);
        const std::vector<uint8_t> &pl = m[0].payload;
        ASSERT_EQ(pl.size(), c.size + 6u) << std::hex << c.bit;
        EXPECT_EQ(get32(pl.data()), c.bit);
        EXPECT_EQ(0, memcmp(pl.data() + 4, rec + 4, c.size - 4)) << std::hex << c.bit;
        EXPECT_EQ(get32(pl.data() + c.size), w32((void *)cb_a)) << std::hex << c.bit;
        EXPECT_EQ(pl[c.size + 4] | pl[c.size + 5] << 8, 3) << std::hex << c.bit;
        handle(m[0]);
        ASSERT_EQ(g_seen.size(), 1u) << std::hex << c.bit;
        const uint8_t *got = (const uint8_t *)&g_seen[0].rec;
        EXPECT_EQ(g_seen[0].peer, p);
        EXPECT_EQ(g_seen[0].rec.event, c.bit);
        EXPECT_EQ(0, memcmp(got + 4, rec + 4, c.size - 4)) << std::hex << c.bit;
        for (uint32_t i = c.size; i < WAL_PEER_EVT_MAX_BYTES; i++)
            ASSERT_EQ(got[i], 0) << std::hex << c.bit << " byte " << std::dec << i;
    }
}

TEST_F(WalPeerEvt, AShortRecordIsReadOnlyToItsEndAndZeroFilledALongOneIsRefused)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0xFFFFFFFFu), 0u);
    /* len: what the caller gives (each record a heap block of exactly
     * that length, so a read past it trips the address sanitizer). */
    struct {
        uint32_t bit, len;
        bool posted;
    } cases[] = {
        {0x8, 8, true},
        {0x800000, 8, true},
        {0x10000, 8, true},
        {0x2, 16, true},
        {0x80000000, 16, true},
        {0x20000, 4, true},
        {0x40, 24, true},
        {0x1000, 119, true},
        {0x10000000, 12, true},
        {0x80, 20, true},
        {0x8, 13, false},
        {0x20000, 32, false},
        {0x40, 120, false},
        {0x1000, 121, false},
        {0x10000, 17, false},
    };
    for (const auto &c : cases) {
        const uint32_t size = wal_peer_event_size(c.bit);
        std::vector<uint8_t> rec(c.len);
        for (uint32_t i = 0; i < c.len; i++)
            rec[i] = (uint8_t)(0x30 + i);
        g_seen.clear();
        p->presend_ps_pending = 0;
        const uint32_t refused = wal_peer_notify_event_refused();
        wal_peer_notify_event(p, rec.data(), c.len, c.bit);
        std::vector<msg> m = take(1);
        if (!c.posted) {
            EXPECT_TRUE(m.empty()) << std::hex << c.bit << " len " << std::dec << c.len;
            EXPECT_EQ(wal_peer_notify_event_refused(), refused + 1) << std::hex << c.bit;
            continue;
        }
        EXPECT_EQ(wal_peer_notify_event_refused(), refused);
        ASSERT_EQ(m.size(), 1u) << std::hex << c.bit;
        ASSERT_EQ(m[0].payload.size(), size + 6u) << std::hex << c.bit;
        EXPECT_EQ(get32(m[0].payload.data() + size), w32((void *)cb_a)) << std::hex << c.bit;
        handle(m[0]);
        ASSERT_EQ(g_seen.size(), 1u) << std::hex << c.bit;
        const uint8_t *got = (const uint8_t *)&g_seen[0].rec;
        EXPECT_EQ(g_seen[0].rec.event, c.bit);
        for (uint32_t i = 4; i < WAL_PEER_EVT_MAX_BYTES; i++)
            ASSERT_EQ(got[i], i < c.len ? rec[i] : 0) << std::hex << c.bit << " byte " << std::dec << i;
    }
    /* No record at all: the event value, then zeros. */
    g_seen.clear();
    wal_peer_notify_event(p, nullptr, 0x10000);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    handle(m[0]);
    ASSERT_EQ(g_seen.size(), 1u);
    const uint8_t *got = (const uint8_t *)&g_seen[0].rec;
    EXPECT_EQ(g_seen[0].rec.event, 0x10000u);
    for (uint32_t i = 4; i < WAL_PEER_EVT_MAX_BYTES; i++)
        ASSERT_EQ(got[i], 0) << "byte " << i;
}

TEST_F(WalPeerEvt, MessageFourGoldenBytes)
{
    wal_peer *p = &peers[1].peer;
    ASSERT_EQ(reg(6, p, cb_b, 0x1), 0u);
    const uint8_t rec[12] = {0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4};
    wal_peer_notify_event(p, rec, 0x1);
    std::vector<msg> m = take(6);
    ASSERT_EQ(m.size(), 1u);
    const uint32_t cb = w32((void *)cb_b);
    const std::vector<uint8_t> want = {0x01, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4,
                                       (uint8_t)cb, (uint8_t)(cb >> 8), (uint8_t)(cb >> 16), (uint8_t)(cb >> 24),
                                       0x04, 0x00};
    EXPECT_EQ(m[0].payload, want);
    EXPECT_TRUE(take(1).empty());
}

TEST_F(WalPeerEvt, ThreadTableBindsMessageFourToTheHandler)
{
    EXPECT_EQ(reinterpret_cast<void *>(wal_thread_msg_handler_get(WAL_PEER_EVT_MSG_ID)),
              reinterpret_cast<void *>(wal_peer_event_msg_hdlr));
}

/* ---- registration ---------------------------------------------------------------- */

TEST_F(WalPeerEvt, DeletingPeerIsRefusedWithALog)
{
    peers[0].peer.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(reg(1, &peers[0].peer, cb_a, 0x1), 3u);
    EXPECT_EQ(logs_since(seq, "peer_delete_in_progress do NOT register event").size(), 1u);
    EXPECT_EQ(list_len(), 0u);
    EXPECT_EQ(free_records(), kEvtRecords);
    EXPECT_EQ(peers[0].q.event_mask, 0u);
}

TEST_F(WalPeerEvt, RegisteringTwiceKeepsOneRecordWithTheNewMask)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0x1), 0u);
    ASSERT_EQ(reg(1, p, cb_a, 0x1), 0u);
    ASSERT_EQ(reg(1, p, cb_a, 0x300), 0u);
    EXPECT_EQ(list_len(), 1u);
    EXPECT_EQ(free_records(), kEvtRecords - 1);
    EXPECT_EQ(peers[0].q.event_mask, 0x300u);
    wal_peer_event_reg *r = wal_peer_event_find(p, nullptr, cb_a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->vdev, v);
    EXPECT_EQ(r->peer, p);
    EXPECT_EQ(r->thread_id, 1u);
    /* Another callback of the same peer, and a vdev-wide one, are records of their own. */
    ASSERT_EQ(reg(2, p, cb_b, 0x1), 0u);
    ASSERT_EQ(reg(2, nullptr, cb_a, 0x10), 0u);
    EXPECT_EQ(list_len(), 3u);
    EXPECT_EQ(peers[0].q.event_mask, 0x301u);
    EXPECT_EQ(peers[1].q.event_mask, 0u);
    EXPECT_EQ(v->peer_evt_mask, 0x10u);
}

TEST_F(WalPeerEvt, ErrorsLeaveTheListAlone)
{
    EXPECT_EQ(wal_peer_register_event(nullptr, nullptr, cb_a, 0x1), 3u);
    EXPECT_EQ(wal_peer_unregister_event(nullptr, nullptr, cb_a), 3u);
    EXPECT_EQ(wal_peer_unregister_event(&peers[0].peer, nullptr, cb_a), 3u);
    /* Every record taken: 2, and the masks stay. */
    const wal_peer_evt_cb_t cbs[] = {cb_a, cb_b, cb_c, cb_d};
    for (wal_peer_evt_cb_t cb : cbs)
        ASSERT_EQ(reg(1, nullptr, cb, 0x2), 0u);
    EXPECT_EQ(free_records(), 0u);
    EXPECT_EQ(reg(1, &peers[0].peer, cb_a, 0x1), 2u);
    EXPECT_EQ(peers[0].q.event_mask, 0u);
    EXPECT_EQ(list_len(), 4u);
    EXPECT_EQ(wal_peer_update_event_registration(&peers[0].peer, nullptr, cb_a, 0x1, 6), 2u);
    for (wal_peer_evt_cb_t cb : cbs)
        EXPECT_EQ(wal_peer_unregister_event(nullptr, v, cb), 0u);
    EXPECT_EQ(free_records(), kEvtRecords);
    EXPECT_EQ(v->peer_evt_mask, 0u);
    EXPECT_EQ(v->peer_evt_head, nullptr);
    EXPECT_EQ(v->peer_evt_tail, nullptr);
}

TEST_F(WalPeerEvt, UpdateRegistrationMovesTheCallbackToAnotherThread)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0x1), 0u);
    EXPECT_EQ(wal_peer_update_event_registration(p, nullptr, cb_a, 0x9, 6), 0u);
    EXPECT_EQ(list_len(), 1u);
    EXPECT_EQ(peers[0].q.event_mask, 0x9u);
    wal_peer_notify_event(p, nullptr, 0x8);
    EXPECT_TRUE(take(1).empty());
    EXPECT_EQ(take(6).size(), 1u);
}

/* ---- delivery ---------------------------------------------------------------------- */

TEST_F(WalPeerEvt, NotifierReachesThePeersOwnAndTheVdevWideRecords)
{
    ASSERT_EQ(reg(1, &peers[0].peer, cb_a, 0x10), 0u);
    ASSERT_EQ(reg(2, &peers[1].peer, cb_a, 0x10), 0u);
    ASSERT_EQ(reg(6, nullptr, cb_b, 0x10), 0u);
    wal_peer_notify_event(&peers[0].peer, nullptr, 0x10);
    std::vector<msg> a = take(1), be = take(2), tac = take(6);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(be.empty());
    ASSERT_EQ(tac.size(), 1u);
    EXPECT_EQ(get32(tac[0].payload.data() + 12), w32((void *)cb_b));
    EXPECT_EQ(tac[0].payload[16], 3);
    /* A bit nobody wants posts nothing. */
    wal_peer_notify_event(&peers[0].peer, nullptr, 0x20);
    EXPECT_TRUE(take(1).empty());
    EXPECT_TRUE(take(6).empty());
    EXPECT_EQ(v->peer_evt_depth, 0u);
}

TEST_F(WalPeerEvt, HandlerDropsWhatNoLongerApplies)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0x10), 0u);
    wal_peer_notify_event(p, nullptr, 0x10);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    const msg good = m[0];
    struct {
        const char *what;
        std::function<void()> make, undo;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"delete in progress", [&] { peers[0].q.qpeer_flags = QPEER_F_DELETE_IN_PROGRESS; },
         [&] { peers[0].q.qpeer_flags = 0; }, good.payload},
        {"delete confirmed", [&] { peers[0].q.qpeer_flags = QPEER_F_DELETE_CONFIRMED; },
         [&] { peers[0].q.qpeer_flags = 0; }, good.payload},
        {"no entry", [&] { wal_soc_peer_state_get()->slots[3].entry = nullptr; },
         [&] { wal_soc_peer_state_get()->slots[3].entry = &peers[0].q; }, good.payload},
        {"mask lost the bit", [&] { peers[0].q.event_mask = 0x1; }, [&] { peers[0].q.event_mask = 0x10; },
         good.payload},
        {"short message", [] {}, [] {}, std::vector<uint8_t>(good.payload.begin(), good.payload.end() - 1)},
        {"a record size of another bit", [] {}, [] {},
         [&] {
             std::vector<uint8_t> x = good.payload;
             x[0] = 0x40;
             return x;
         }()},
        {"header only", [] {}, [] {}, std::vector<uint8_t>(good.payload.begin(), good.payload.begin() + 4)},
    };
    for (auto &c : cases) {
        c.make();
        wal_peer_event_msg_hdlr(nullptr, c.payload.data(), (uint16_t)c.payload.size());
        c.undo();
        EXPECT_TRUE(g_seen.empty()) << c.what;
        g_seen.clear();
    }
    handle(good);
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(WalPeerEvt, DeletingPeerGetsNoNotification)
{
    ASSERT_EQ(reg(1, &peers[0].peer, cb_a, 0x10), 0u);
    peers[0].peer.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    wal_peer_notify_event(&peers[0].peer, nullptr, 0x10);
    EXPECT_TRUE(take(1).empty());
}

TEST_F(WalPeerEvt, UnregisterDuringAWalkMarksAndTheWalkFrees)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0x10), 0u);
    ASSERT_EQ(reg(6, p, cb_b, 0x10), 0u);
    /* A notifier on another thread is walking the list. */
    v->peer_evt_depth = 1;
    EXPECT_EQ(wal_peer_unregister_event(p, nullptr, cb_a), 0u);
    wal_peer_event_reg *r = v->peer_evt_head;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->callback, cb_a);
    EXPECT_EQ(r->remove_pending, 1);
    /* Registering again before the walk ends clears the mark. */
    ASSERT_EQ(reg(1, p, cb_a, 0x10), 0u);
    EXPECT_EQ(r->remove_pending, 0);
    EXPECT_EQ(list_len(), 2u);
    EXPECT_EQ(wal_peer_unregister_event(p, nullptr, cb_a), 0u);
    EXPECT_EQ(r->remove_pending, 1);
    /* The marked record gets nothing; the last walker frees it. */
    v->peer_evt_depth = 0;
    wal_peer_notify_event(p, nullptr, 0x10);
    EXPECT_TRUE(take(1).empty());
    EXPECT_EQ(take(6).size(), 1u);
    EXPECT_EQ(list_len(), 1u);
    EXPECT_EQ(v->peer_evt_head->callback, cb_b);
    EXPECT_EQ(v->peer_evt_tail, v->peer_evt_head);
    EXPECT_EQ(free_records(), kEvtRecords - 1);
    EXPECT_EQ(wal_peer_unregister_event(p, nullptr, cb_a), 3u);
}

TEST_F(WalPeerEvt, EventPostedBeforeUnregisteringIsDropped)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, 0x10), 0u);
    wal_peer_notify_event(p, nullptr, 0x10);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    handle(m[0]);
    EXPECT_EQ(wal_peer_unregister_event(p, nullptr, cb_a), 0u);
    EXPECT_EQ(peers[0].q.event_mask, 0u);
    /* Posted before the unregistration, handled after: dropped. */
    g_seen.clear();
    handle(m[0]);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(free_records(), kEvtRecords);
}

TEST_F(WalPeerEvt, UnregisterAllRemovesOnlyThatPeersRecords)
{
    ASSERT_EQ(reg(1, &peers[0].peer, cb_a, 0x4), 0u);
    ASSERT_EQ(reg(1, &peers[0].peer, cb_b, 0x1), 0u);
    ASSERT_EQ(reg(1, &peers[1].peer, cb_a, 0x1), 0u);
    ASSERT_EQ(reg(1, nullptr, cb_a, 0x2), 0u);
    wal_peer_unregister_all_events(&peers[0].peer);
    EXPECT_EQ(list_len(), 2u);
    EXPECT_EQ(free_records(), 2u);
    EXPECT_EQ(peers[0].q.event_mask, 0u);
    EXPECT_EQ(peers[0].tids[0].flags & WAL_TID_F_EVT4, 0u);
    for (wal_peer_event_reg *r = v->peer_evt_head; r != nullptr; r = r->next)
        EXPECT_NE(r->peer, &peers[0].peer);
    EXPECT_EQ(v->peer_evt_tail->peer, nullptr);
    /* During a walk they are only marked. */
    v->peer_evt_depth = 1;
    wal_peer_unregister_all_events(&peers[1].peer);
    EXPECT_EQ(list_len(), 2u);
    EXPECT_EQ(v->peer_evt_head->remove_pending, 1);
    v->peer_evt_depth = 0;
    wal_peer_event_reap(v);
    EXPECT_EQ(list_len(), 1u);
    EXPECT_EQ(free_records(), 3u);
}

TEST_F(WalPeerEvt, DrainedPeerEventReachesTheVdevListenersAsVdevEvent)
{
    auto vdev_cb = [](wal_vdev *, wal_vdev_event *, void *) {};
    on_thread(1, [&] { ASSERT_EQ(wal_vdev_register_event_handler(v, vdev_cb, nullptr, WAL_VDEV_EVT_DRAINED), 0u); });
    ASSERT_NE(wal_peer_event_find(&peers[1].peer, nullptr, wal_vdev_peer_evt_forward), nullptr);
    EXPECT_EQ(peers[1].q.event_mask, 0x4u);
    wal_peer_notify_event(&peers[1].peer, nullptr, 0x4);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].id, WAL_PEER_EVT_MSG_ID);
    handle(m[0]);
    m = take(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_VDEV_EVT_MSG_ID);
    EXPECT_EQ(get32(m[0].payload.data() + 4), WAL_VDEV_EVT_DRAINED);
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, vdev_cb, nullptr), 0u);
    EXPECT_EQ(peers[1].q.event_mask, 0u);
}

/* ---- TID flags ----------------------------------------------------------------------- */

TEST_F(WalPeerEvt, LastVdevWideListenerLeavingClearsTidFlagOnlyWherePeerLacksIt)
{
    const uint32_t f8 = 1u << 8, f9 = 1u << 9;
    ASSERT_EQ(reg(1, &peers[0].peer, cb_a, 0x4), 0u);
    for (const wal_tid &t : peers[0].tids)
        EXPECT_EQ(t.flags & (f8 | f9), f8);
    for (const wal_tid &t : peers[1].tids)
        EXPECT_EQ(t.flags & (f8 | f9), 0u);
    ASSERT_EQ(reg(2, nullptr, cb_a, 0x4 | 0x8 | 0x40), 0u);
    ASSERT_EQ(reg(2, nullptr, cb_b, 0x4), 0u);
    for (const hand_peer &h : peers)
        for (const wal_tid &t : h.tids)
            EXPECT_EQ(t.flags & (f8 | f9), f8 | f9);
    /* One vdev-wide 0x4 listener is left: nothing moves for 0x4. */
    ASSERT_EQ(wal_peer_unregister_event(nullptr, v, cb_a), 0u);
    for (const hand_peer &h : peers)
        for (const wal_tid &t : h.tids)
            EXPECT_EQ(t.flags & (f8 | f9), f8);
    /* The last one leaves: the peer that listens itself keeps bit 8. */
    ASSERT_EQ(wal_peer_unregister_event(nullptr, v, cb_b), 0u);
    for (const wal_tid &t : peers[0].tids)
        EXPECT_EQ(t.flags & (f8 | f9), f8);
    for (const wal_tid &t : peers[1].tids)
        EXPECT_EQ(t.flags & (f8 | f9), 0u);
    /* The peer's own listener leaving while a vdev-wide one stays keeps it. */
    ASSERT_EQ(reg(2, nullptr, cb_b, 0x4), 0u);
    ASSERT_EQ(wal_peer_unregister_event(&peers[0].peer, nullptr, cb_a), 0u);
    EXPECT_EQ(peers[0].tids[0].flags & f8, f8);
    /* Other TID flags are never touched. */
    peers[1].tids[1].flags = peers[1].tids[1].flags | 0x80000001u;
    ASSERT_EQ(wal_peer_unregister_event(nullptr, v, cb_b), 0u);
    EXPECT_EQ(peers[1].tids[1].flags, 0x80000001u);
    EXPECT_EQ(peers[0].tids[0].flags & f8, 0u);
}

TEST_F(WalPeerEvt, TidEventFlagsForOneNewTid)
{
    wal_tid t = {};
    t.flags = 0x1;
    wal_peer_tids_set_event_flags(&peers[0].peer, &t, 0x4C, 1);
    EXPECT_EQ(t.flags, 0x301u);
    EXPECT_EQ(peers[0].tids[0].flags, 0u);
    wal_peer_tids_set_event_flags(&peers[0].peer, &t, 0x8, 0);
    EXPECT_EQ(t.flags, 0x101u);
}

/* ---- the watched event ------------------------------------------------------------- */

TEST_F(WalPeerEvt, WatchedEventIsLoggedAndOneIsInFlightPerPeer)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, WAL_PEER_EVT_PRESEND_PS), 0u);
    wal_peer_notify_event(p, nullptr, WAL_PEER_EVT_PRESEND_PS);
    EXPECT_EQ(p->presend_ps_pending, 1);
    /* A second one waits until the first is handled. */
    wal_peer_notify_event(p, nullptr, WAL_PEER_EVT_PRESEND_PS);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    const uint32_t seq = wlan_log_mem_written();
    handle(m[0]);
    std::vector<wlan_log_mem_rec> logs = logs_since(seq, "PRESEND_WLAN_PS, peer=%u, event_handler=%p");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 3u);
    EXPECT_EQ(logs[0].args[1], w32((void *)cb_a));
    EXPECT_EQ(p->presend_ps_pending, 0);
    EXPECT_EQ(g_seen.size(), 1u);
    wal_peer_notify_event(p, nullptr, WAL_PEER_EVT_PRESEND_PS);
    EXPECT_EQ(take(1).size(), 1u);
    /* Another event is neither logged nor throttled. */
    ASSERT_EQ(reg(1, p, cb_a, WAL_PEER_EVT_PRESEND_PS | 0x1), 0u);
    const uint32_t seq2 = wlan_log_mem_written();
    wal_peer_notify_event(p, nullptr, 0x1);
    wal_peer_notify_event(p, nullptr, 0x1);
    m = take(1);
    ASSERT_EQ(m.size(), 2u);
    handle(m[0]);
    EXPECT_TRUE(logs_since(seq2, "PRESEND_WLAN_PS, peer=%u, event_handler=%p").empty());
}

TEST_F(WalPeerEvt, WatchedEventOfADeletingPeerIsLoggedButDropped)
{
    wal_peer *p = &peers[0].peer;
    ASSERT_EQ(reg(1, p, cb_a, WAL_PEER_EVT_PRESEND_PS), 0u);
    wal_peer_notify_event(p, nullptr, WAL_PEER_EVT_PRESEND_PS);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    peers[0].q.qpeer_flags = QPEER_F_DELETE_IN_PROGRESS;
    const uint32_t seq = wlan_log_mem_written();
    handle(m[0]);
    EXPECT_EQ(logs_since(seq, "PRESEND_WLAN_PS, peer=%u, event_handler=%p").size(), 1u);
    EXPECT_TRUE(g_seen.empty());
}

}  // namespace

TEST_F(WalPeerEvt, VdevDetachReturnsTheRecordsLeftOnItsList)
{
    wal_vdev *other = nullptr;
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &other, kVdevMac, WAL_VDEV_TYPE_AP, 2, 0, 1), 0u);
    const uint32_t before = free_records();
    uint32_t st = 0xFF;
    on_thread(1, [&] { st = wal_peer_register_event(nullptr, other, cb_a, 0x14); });
    ASSERT_EQ(st, 0u);
    on_thread(1, [&] { st = wal_peer_register_event(nullptr, other, cb_b, 0x1); });
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(free_records(), before - 2);
    EXPECT_EQ(wal_vdev_detach(other), 0u);
    EXPECT_EQ(free_records(), before);
}
