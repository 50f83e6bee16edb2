/*
 * Vdevs and vdev events: attach refuses bad host fields with a status and
 * leaves what exists intact, an empty pool gives everything back, station
 * ids by vdev type, detach empties both tables and the handler pool, and
 * event delivery as message 15: payload forms, routing to "WLAN BE" and to
 * one target thread, unregistering during a delivery, the peer-forwarding
 * subscription and the remote-peer count.
 *
 * The receiving threads are stand-in thread blocks with a message FIFO that
 * the test reads itself, so nothing drains under the test's eyes; handlers
 * register from short tasks that carry the thread id they play.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/pool_mgr_api.h"
#include "platform/wlan_log_mem.h"
#include "tests/support/test_support.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kSocArenaBytes = 8u << 20;
constexpr uint32_t kOtherArenaBytes = 1u << 20;
alignas(64) uint8_t g_arena[kSocArenaBytes + (CMNOS_ALLOCRAM_ARENAS - 1) * kOtherArenaBytes];

const uint8_t kMac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};

struct res_block {
    uint8_t b[336] = {};
    void put(uint32_t off, uint32_t v) { memcpy(b + off, &v, 4); }
    res_block()
    {
        put(WAL_RES_OFF_VDEVS, 4);
        put(WAL_RES_OFF_PEERS, 8);
        put(WAL_RES_OFF_SW_KEYS, 8);
        put(WAL_RES_OFF_TQM_QUEUES, 16);
        put(WAL_RES_OFF_TIDS, 32);
        put(WAL_RES_OFF_MAX_SW_PEER_ID, 16);
    }
};

/* A thread block with a main FIFO that only the test reads. */
constexpr uint32_t kFifoSlots = 257;
struct fake_thread {
    cmnos_thread_blk blk;
    uint64_t buf[kFifoSlots];
    cmnos_thread_blk *saved;
};

struct msg {
    uint32_t id;
    std::vector<uint8_t> payload;
};

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}

uint32_t w32(const void *p) { return (uint32_t)(uintptr_t)p; }

/* Runs fn on a task that plays the WLAN thread with this id. */
void on_thread(uint32_t tid, const std::function<void()> &fn)
{
    test_support::task t;
    t.start([&] {
        cmnos_thread_register_foreign(tid, "test");
        fn();
    }, "vdev_evt");
    t.join();
}

/* Callbacks that only need to be distinct. */
void cb_a(wal_vdev *, wal_vdev_event *, void *) {}
void cb_b(wal_vdev *, wal_vdev_event *, void *) {}
void cb_c(wal_vdev *, wal_vdev_event *, void *) {}

class WalVdev : public ::testing::Test {
protected:
    wal_soc saved_soc;
    uint8_t saved_fw_mode = 0;
    res_block res;
    wal_soc_attach_cfg cfg = {};
    wal_soc_host_params hp = {};
    wal_soc *soc = nullptr;
    wal_pdev *pdev = nullptr;
    std::unique_ptr<fake_thread> threads[3];
    const uint32_t thread_ids[3] = {1, 2, 6};

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        saved_fw_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        uint8_t *p = g_arena;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const uint32_t bytes = id == CMNOS_ALLOCRAM_SOC_ARENA ? kSocArenaBytes : kOtherArenaBytes;
            cmnos_allocram_arena_set(id, p, bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
            p += bytes;
        }
        platform_mlo_reset();
        wal_peer_state_reset();
        cfg.max_vdevs = 4;
        cfg.max_peers = 8;
        cfg.num_tids = 40;
        cfg.pdev_cmd_count = 16;
        cfg.soc_cmd_count = 16;
        cfg.ast_cfg.table_size = 256;
        cfg.ast_cfg.hash_size = 64;
        cfg.ml_queue_cfg.entries = 4;
        cfg.ml_queue_cfg.list_len = 4;
        cfg.num_hist = 3;
        cfg.res_cfg = res.b;
        cfg.res_cfg_bytes = sizeof(res.b);
        hp.mac_addr = kMac;
        hp.start_chan.mhz = 5180;
        hp.start_chan.band_center_freq1 = 5180;
        ASSERT_EQ(wal_soc_attach(&soc, &hp, &cfg), 0u);
        pdev = wal_soc_get_pdev(0);
        ASSERT_NE(pdev, nullptr);
        for (uint32_t i = 0; i < 3; i++)
            make_thread(i);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < 3; i++)
            cmnos_sig_tbls[thread_ids[i]].blk = threads[i]->saved;
        wal_peer_state_reset();
        platform_mlo_reset();
        *wal_soc_get() = saved_soc;
        g_wal_soc = nullptr;
        platform_set_fw_mode(saved_fw_mode);
    }
    void make_thread(uint32_t i)
    {
        threads[i] = std::make_unique<fake_thread>();
        fake_thread *t = threads[i].get();
        memset(&t->blk, 0, sizeof(t->blk));
        t->blk.thread_id = thread_ids[i];
        t->blk.name = "fake";
        kora_signal64_init(&t->blk.sig_obj);
        t->blk.sig = &t->blk.sig_obj;
        t->blk.main_fifo.buf = t->buf;
        t->blk.main_fifo.size = kFifoSlots;
        t->blk.main_fifo.low_water = kFifoSlots;
        kora_mutex_init(&t->blk.main_fifo.mutex);
        kora_mutex_init(&t->blk.main_fifo.reader_lock);
        t->saved = cmnos_sig_tbls[thread_ids[i]].blk;
        cmnos_sig_tbls[thread_ids[i]].blk = &t->blk;
    }
    /* Takes every message queued for the thread with this id. */
    std::vector<msg> take(uint32_t tid)
    {
        fake_thread *t = nullptr;
        for (uint32_t i = 0; i < 3; i++)
            if (thread_ids[i] == tid)
                t = threads[i].get();
        std::vector<msg> out;
        cmnos_msg_fifo *f = &t->blk.main_fifo;
        uint32_t r = f->read_idx;
        while (r != f->write_idx) {
            uint64_t head = f->buf[r];
            uint32_t lo = (uint32_t)head;
            if ((lo >> 24) == 0xFF) {
                r = 0;
                continue;
            }
            uint32_t len = (uint32_t)(head >> 32);
            const uint8_t *pl = (const uint8_t *)&f->buf[r + 1];
            out.push_back({lo & 0xFFFFFFu, std::vector<uint8_t>(pl, pl + len)});
            r = (r + 1 + (len + 7) / 8) % f->size;
        }
        f->read_idx = f->saved_read_idx = r;
        return out;
    }
    wal_vdev *attach(uint32_t id, uint32_t type, uint32_t subtype = 0, uint32_t defer = 0)
    {
        wal_vdev *v = nullptr;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, type, id, subtype, defer), 0u);
        return v;
    }
    std::vector<pool_mgr_pool *> vdev_pools() const
    {
        return {pdev->vdev_pool,       pdev->vdev_sub_pool_a, pdev->vdev_sub_pool_b, pdev->vdev_sub_pool_c,
                pdev->vdev_sub_pool_d, pdev->vdev_sub_pool_e, pdev->vdev_sub_pool_f, pdev->vdev_sub_pool_g,
                pdev->vdev_sub_pool_h, pdev->vdev_sub_pool_i, pdev->vdev_sub_pool_j, pdev->cmd_pool};
    }
    std::vector<uint32_t> free_counts() const
    {
        std::vector<uint32_t> v;
        for (pool_mgr_pool *p : vdev_pools())
            v.push_back(p->free_count);
        return v;
    }
};

/* ---- attach and detach ---------------------------------------------------------------- */

TEST_F(WalVdev, BadHostFieldsGiveAStatusAndLeaveTheFirstVdevIntact)
{
    wal_vdev *first = attach(1, WAL_VDEV_TYPE_AP, 0, 1);
    ASSERT_NE(first, nullptr);
    const std::vector<uint32_t> before = free_counts();
    struct {
        const char *what;
        uint32_t id, type;
        const uint8_t *mac;
        uint32_t want;
    } cases[] = {
        {"id equal to max_vdevs", 4, WAL_VDEV_TYPE_AP, kVdevMac, 3},
        {"id 128", 128, WAL_VDEV_TYPE_AP, kVdevMac, 3},
        {"id 255", 255, WAL_VDEV_TYPE_STA, kVdevMac, 3},
        {"slot taken", 1, WAL_VDEV_TYPE_STA, kVdevMac, 3},
        {"type beyond the WAL's types", 2, 5, kVdevMac, 3},
        {"no address", 2, WAL_VDEV_TYPE_AP, nullptr, 3},
    };
    for (const auto &c : cases) {
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, c.mac, c.type, c.id, 0, 1), c.want) << c.what;
        EXPECT_EQ(v, nullptr) << c.what;
        EXPECT_EQ(free_counts(), before) << c.what;
        EXPECT_EQ(pdev->vdev_table[1], first) << c.what;
        EXPECT_EQ(soc->vdev_table[1], first) << c.what;
        EXPECT_EQ(first->vdev_type, WAL_VDEV_TYPE_AP) << c.what;
        EXPECT_EQ(memcmp(first->mac_addr, kVdevMac, 6), 0) << c.what;
        EXPECT_EQ(first->attach_done, 1) << c.what;
    }
    EXPECT_EQ(wal_vdev_detach(first), 0u);
}

TEST_F(WalVdev, IdsFrom128NeverAttachWhateverThePdevAllows)
{
    wal_peer_state_reset();
    cfg.max_vdevs = 200;
    ASSERT_EQ(wal_soc_attach(&soc, &hp, &cfg), 0u);
    pdev = wal_soc_get_pdev(0);
    ASSERT_EQ(pdev->max_vdevs, 200u);
    for (uint32_t id : {128u, 150u, 199u}) {
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, id, 0, 1), 3u) << id;
        EXPECT_EQ(v, nullptr) << id;
        EXPECT_EQ(pdev->vdev_table[id], nullptr) << id;
    }
    wal_vdev *v = attach(127, WAL_VDEV_TYPE_AP, 0, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(wal_vdev_detach(v), 0u);
}

TEST_F(WalVdev, EmptyVdevPoolGivesNoResource)
{
    std::vector<void *> held;
    while (void *e = _pool_alloc(pdev->vdev_pool))
        held.push_back(e);
    const std::vector<uint32_t> before = free_counts();
    wal_vdev *v = (wal_vdev *)0x1;
    EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_STA, 0, 0, 1), 2u);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(pdev->vdev_table[0], nullptr);
    for (void *e : held)
        pool_mgr_free_to_pool(pdev->vdev_pool, e);
}

/* An empty sub-record pool hands back the record and every sub-record
 * already taken, and no half-built vdev reaches the caller. */
TEST_F(WalVdev, EmptySubRecordPoolReturnsEverythingTaken)
{
    for (uint32_t i = 1; i <= 10; i++) {
        pool_mgr_pool *pool = vdev_pools()[i];
        std::vector<void *> held;
        while (void *e = _pool_alloc(pool))
            held.push_back(e);
        const std::vector<uint32_t> before = free_counts();
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_STA, 2, 0, 1), 2u) << "pool " << i;
        EXPECT_EQ(v, nullptr) << "pool " << i;
        EXPECT_EQ(free_counts(), before) << "pool " << i;
        EXPECT_EQ(pdev->vdev_table[2], nullptr) << "pool " << i;
        EXPECT_EQ(soc->vdev_table[2], nullptr) << "pool " << i;
        for (void *e : held)
            pool_mgr_free_to_pool(pool, e);
    }
}

TEST_F(WalVdev, StationIdByTypeAndRegistration)
{
    struct {
        const char *what;
        uint32_t type, subtype, defer;
        bool at_attach, after_register;
    } cases[] = {
        {"monitor", WAL_VDEV_TYPE_MONITOR, 0, 0, true, true},
        {"access point from the WLAN layer", WAL_VDEV_TYPE_AP, 0, 1, false, true},
        {"station from the WLAN layer", WAL_VDEV_TYPE_STA, 0, 1, false, true},
        {"IBSS from the WLAN layer", WAL_VDEV_TYPE_IBSS, 0, 1, false, true},
        {"proxy station, deferred", WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 1, false, false},
        {"proxy station, not deferred", WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 0, false, false},
    };
    for (const auto &c : cases) {
        uint8_t map_before[4];
        memcpy(map_before, pdev->pdev_sta_id_map, 4);
        wal_vdev *v = attach(3, c.type, c.subtype, c.defer);
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_EQ(v->sta_id[0] != WAL_VDEV_SLOT_NONE, c.at_attach) << c.what;
        wal_vdev_register_mac_addr(pdev, v);
        EXPECT_EQ(v->sta_id[0] != WAL_VDEV_SLOT_NONE, c.after_register) << c.what;
        EXPECT_EQ((v->flags & WAL_VDEV_FLAG_ADDR_REGISTERED) != 0, c.after_register) << c.what;
        EXPECT_EQ((v->flags & WAL_VDEV_FLAG_PROXY_STA) != 0, c.subtype == WAL_VDEV_SUBTYPE_PROXY_STA) << c.what;
        EXPECT_EQ(wal_vdev_detach(v), 0u) << c.what;
        /* Detach gives the slot back; a proxy station touched nothing. */
        EXPECT_EQ(memcmp(pdev->pdev_sta_id_map, map_before, 3), 0) << c.what;
    }
}

TEST_F(WalVdev, DetachEmptiesBothTablesAndReturnsHandlerRecords)
{
    const std::vector<uint32_t> before = free_counts();
    wal_vdev *v = attach(2, WAL_VDEV_TYPE_STA, 0, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(pdev->vdev_table[2], v);
    EXPECT_EQ(soc->vdev_table[2], v);
    EXPECT_EQ(pdev->vdev_list_head, v);
    on_thread(1, [&] {
        EXPECT_EQ(wal_vdev_register_event_handler(v, cb_a, nullptr, 0x8), 0u);
        EXPECT_EQ(wal_vdev_register_event_handler(v, cb_b, nullptr, 0x10), 0u);
    });
    EXPECT_EQ(pdev->cmd_pool->free_count, before.back() - 3);   /* own handler and two */
    EXPECT_EQ(wal_vdev_detach(v), 0u);
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        EXPECT_NE(pdev->vdev_table[i], v);
        EXPECT_NE(soc->vdev_table[i], v);
    }
    EXPECT_EQ(pdev->vdev_list_head, nullptr);
    EXPECT_EQ(free_counts(), before);
}

/* ---- events ----------------------------------------------------------------------------- */

class WalVdevEvt : public WalVdev {
protected:
    wal_vdev *v = nullptr;
    void SetUp() override
    {
        WalVdev::SetUp();
        v = attach(1, WAL_VDEV_TYPE_STA, 0, 1);
        ASSERT_NE(v, nullptr);
        take(2);
    }
    void TearDown() override
    {
        if (v != nullptr)
            wal_vdev_detach(v);
        WalVdev::TearDown();
    }
};

TEST_F(WalVdevEvt, PayloadFormByEventBit)
{
    void *arg = (void *)0x5A5A0001;
    const uint32_t bits[] = {0x1, 0x20, 0x800, 0x20000, 0x100, 0x80000, 0x100000,
                             0x200000, 0x40000, 0x4000000, 0x10000000};
    uint32_t mask = 0;
    for (uint32_t b : bits)
        mask |= b;
    on_thread(1, [&] { EXPECT_EQ(wal_vdev_register_event_handler(v, cb_a, arg, mask), 0u); });
    wal_vdev_event rec = {};
    rec.word1 = 0x11111111;
    rec.word2 = 0x22222222;
    rec.target_thread = 0x33333333;
    const uint8_t data[8] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
    for (uint32_t b : bits) {
        memcpy(rec.data, data, 8);
        wal_vdev_deliver_event(v, &rec, b);
        std::vector<msg> m = take(1);
        ASSERT_EQ(m.size(), 1u) << std::hex << b;
        EXPECT_EQ(m[0].id, 15u);
        std::vector<uint8_t> want;
        put32(want, w32(v));
        put32(want, b);
        if (b == 0x100 || b == 0x80000 || b == 0x100000) {
            want.insert(want.end(), data, data + 4);
        } else if (b == 0x200000) {
            want.insert(want.end(), data, data + 2);
        } else if (!(b & 0x3FEFFu)) {
            put32(want, b);
            put32(want, rec.word1);
            put32(want, rec.word2);
            put32(want, rec.target_thread);
            want.insert(want.end(), data, data + 8);
        }
        put32(want, w32((void *)cb_a));
        put32(want, w32(arg));
        EXPECT_EQ(m[0].payload, want) << std::hex << b;
    }
    EXPECT_TRUE(take(2).empty());
}

TEST_F(WalVdevEvt, ShortRecordOfARaiserIsNotOverRead)
{
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0x40000); });
    /* A raiser with only the event word and one more. */
    uint32_t small[2] = {0, 0xCAFEF00D};
    wal_vdev_publish_event(v, small, sizeof(small), 0x40000);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].payload.size(), 40u);
    std::vector<uint8_t> rec(m[0].payload.begin() + 8, m[0].payload.begin() + 32);
    std::vector<uint8_t> want(24, 0);
    want[0] = 0x00, want[1] = 0x00, want[2] = 0x04;
    want[4] = 0x0D, want[5] = 0xF0, want[6] = 0xFE, want[7] = 0xCA;
    EXPECT_EQ(rec, want);
}

TEST_F(WalVdevEvt, MaskBit31DeliversOnWlanBe)
{
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0x80000008u); });
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_b, nullptr, 0x8); });
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> be = take(2), rt = take(1), tac = take(6);
    ASSERT_EQ(be.size(), 1u);
    EXPECT_EQ(be[0].payload.size(), 16u);
    EXPECT_EQ(be[0].payload[8] | be[0].payload[9] << 8 | be[0].payload[10] << 16 | (uint32_t)be[0].payload[11] << 24,
              w32((void *)cb_a));
    EXPECT_TRUE(rt.empty());
    EXPECT_EQ(tac.size(), 1u);
}

TEST_F(WalVdevEvt, TargetedEventReachesOnlyTheHandlerOfThatThread)
{
    struct {
        uint32_t bit, target;
        size_t on1, on6;
    } cases[] = {
        {0x400000, 6, 0, 1},
        {0x400000, 1, 1, 0},
        {0x400000, 2, 0, 0},
        {0x800000, 1, 1, 0},
    };
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0xC00000); });
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_b, nullptr, 0xC00000); });
    for (const auto &c : cases) {
        wal_vdev_event rec = {};
        rec.target_thread = c.target;
        wal_vdev_deliver_event(v, &rec, c.bit);
        EXPECT_EQ(take(1).size(), c.on1) << std::hex << c.bit << " to " << c.target;
        EXPECT_EQ(take(6).size(), c.on6) << std::hex << c.bit << " to " << c.target;
    }
}

TEST_F(WalVdevEvt, UnregisterDuringADeliveryMarksAndTheDeliveryFrees)
{
    on_thread(1, [&] {
        wal_vdev_register_event_handler(v, cb_a, nullptr, 0x8);
        wal_vdev_register_event_handler(v, cb_b, nullptr, 0x8);
    });
    const uint32_t free_before = pdev->cmd_pool->free_count;
    /* A delivery of this vdev is running (as one on another thread would). */
    v->event_depth = 1;
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 0u);
    EXPECT_EQ(pdev->cmd_pool->free_count, free_before);
    bool marked = false;
    for (wal_event_handler *h = v->handler_head; h; h = h->next)
        if (h->callback == (void (*)(void *, void *, void *))cb_a)
            marked = h->deleted == 1;
    EXPECT_TRUE(marked);
    /* The marked record gets nothing; the delivery frees it at its end. */
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].payload[8] | m[0].payload[9] << 8 | m[0].payload[10] << 16 | (uint32_t)m[0].payload[11] << 24,
              w32((void *)cb_b));
    EXPECT_EQ(pdev->cmd_pool->free_count, free_before + 1);
    for (wal_event_handler *h = v->handler_head; h; h = h->next)
        EXPECT_NE(h->callback, (void (*)(void *, void *, void *))cb_a);
    EXPECT_EQ(v->event_depth, 1);
    v->event_depth = 0;
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 2u);
}

TEST_F(WalVdevEvt, RegistrationErrors)
{
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_c, nullptr), 2u);
    std::vector<void *> held;
    while (void *e = _pool_alloc(pdev->cmd_pool))
        held.push_back(e);
    const uint32_t mask = v->event_mask;
    EXPECT_EQ(wal_vdev_register_event_handler(v, cb_c, nullptr, 0x8), 2u);
    EXPECT_EQ(v->event_mask, mask);
    for (void *e : held)
        pool_mgr_free_to_pool(pdev->cmd_pool, e);
    /* An event no handler wants posts nothing and leaves the depth alone. */
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x4);
    EXPECT_TRUE(take(1).empty());
    EXPECT_TRUE(take(2).empty());
    EXPECT_EQ(v->event_depth, 0);
}

TEST_F(WalVdevEvt, DrainedBitAloneMovesThePeerForwarding)
{
    wal_peer p1 = {}, p2 = {};
    p1.vdev = p2.vdev = v;
    p1.next = &p2;
    v->peer_head = &p1;
    v->peer_tail = &p2;
    struct {
        const char *what;
        uint32_t mask;
        bool subscribed;
    } cases[] = {
        {"0x800 alone", 0x800, true},
        {"0x800 with another new bit", 0x808, false},
    };
    for (const auto &c : cases) {
        on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, c.mask); });
        EXPECT_EQ(wal_peer_event_find(&p1, v, wal_vdev_peer_evt_forward) != nullptr, c.subscribed) << c.what;
        EXPECT_EQ(wal_peer_event_find(&p2, v, wal_vdev_peer_evt_forward) != nullptr, c.subscribed) << c.what;
        EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 0u);
        EXPECT_EQ(wal_peer_event_find(&p1, v, wal_vdev_peer_evt_forward), nullptr) << c.what;
        wal_peer_unregister_event(&p1, v, wal_vdev_peer_evt_forward);
        wal_peer_unregister_event(&p2, v, wal_vdev_peer_evt_forward);
    }
    v->peer_head = v->peer_tail = nullptr;
}

TEST_F(WalVdevEvt, RemotePeerCountFollowsJoinAndLeaveAndStopsAtZero)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    ASSERT_GT(ps->max_sw_peer_id, 3u);
    const qcache_peer_slot saved = ps->slots[3];
    qcache_peer q = {};
    wal_peer peer = {};
    peer.sw_peer_id = 3;
    peer.vdev = v;
    q.peer = &peer;
    q.sw_peer_id = 3;
    ps->slots[3].sw_peer_id = 3;
    ps->slots[3].entry = &q;
    struct {
        uint32_t event, qflags;
        uint8_t want;
    } steps[] = {
        {WAL_VDEV_EVT_PEER_LEFT, 0, 0},        {WAL_VDEV_EVT_PEER_JOINED, 0, 1},
        {WAL_VDEV_EVT_PEER_JOINED, 0x2000, 1}, {WAL_VDEV_EVT_PEER_LEFT, 0, 0},
        {WAL_VDEV_EVT_PEER_LEFT, 0, 0},
    };
    for (const auto &s : steps) {
        q.qpeer_flags = s.qflags;
        wal_vdev_event rec = {};
        uint32_t pw = w32(&peer);
        memcpy(rec.data, &pw, 4);
        wal_vdev_deliver_event(v, &rec, s.event);
        /* The vdev's own handler has bit 31: its messages go to "WLAN BE". */
        std::vector<msg> m = take(2);
        ASSERT_EQ(m.size(), 1u);
        ASSERT_EQ(m[0].payload.size(), 20u);
        wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
        EXPECT_EQ(v->peer_bk->remote_peer_count, s.want) << std::hex << s.event << " flags " << s.qflags;
    }
    ps->slots[3] = saved;
}

TEST_F(WalVdevEvt, MessageHandlerDropsBadLengthsAndUnwantedEvents)
{
    static int calls;
    calls = 0;
    auto counting = [](wal_vdev *, wal_vdev_event *, void *) { calls++; };
    on_thread(1, [&] { wal_vdev_register_event_handler(v, counting, nullptr, 0x8); });
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    std::vector<uint8_t> bad = m[0].payload;
    bad.resize(12);
    wal_vdev_event_msg_hdlr(nullptr, bad.data(), (uint16_t)bad.size());
    EXPECT_EQ(calls, 0);
    wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
    EXPECT_EQ(calls, 1);
    /* Unregistered between posting and handling: not called. */
    wal_vdev_unregister_event_handler(v, counting, nullptr);
    wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
    EXPECT_EQ(calls, 1);
}

TEST_F(WalVdevEvt, TsfReallocPublishesTheFlagWord)
{
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_c, nullptr, WAL_VDEV_EVT_TSF_REALLOC); });
    wal_vdev_notify_tsf_realloc(v, 2);
    std::vector<msg> m = take(6);
    ASSERT_EQ(m.size(), 1u);
    std::vector<uint8_t> want;
    put32(want, w32(v));
    put32(want, 0x100000);
    put32(want, 2);
    put32(want, w32((void *)cb_c));
    put32(want, 0);
    EXPECT_EQ(m[0].payload, want);
}

}  // namespace
