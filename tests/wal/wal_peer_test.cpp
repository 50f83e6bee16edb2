/*
 * Peer records and lookup, and the peer pools the soc and pdev attach
 * create from the host's resource configuration.
 *
 * The pools come from arenas set up on static buffers; each test starts
 * with fresh arenas and a forgotten peer state.  Peers are laid into the
 * slot table by hand, as creation would leave them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_vdev.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

using wal_test::logs_since;

// The 3 MiB here and the 512 KiB below are the whole room a test's pools have. The
// peers_beyond_memory case counts on 16 MiB of data blocks not fitting, so enlarging these buffers
// that far would turn its expected refusal into a success.
alignas(4096) uint8_t g_soc_arena[0x300000];
alignas(4096) uint8_t g_arena0[0x80000];

/* A resource record with the words the pools read at their byte offsets. */
struct res_block {
    // Zeroed, so a word that make_res does not write reads as 0.
    uint8_t b[WAL_RES_MIN_BYTES] = {};
    // Copies byte by byte because the array has no int32_t alignment. The offset is not checked:
    // it must be at most WAL_RES_MIN_BYTES - 4.
    void set(uint32_t off, int32_t v) { memcpy(b + off, &v, 4); }
};

// The order of the members is part of the contract: k_sample fills them by position and
// bad_case::field counts them from v, so 1 is p, 3 is w12, 5 is w20 and 7 is w192. A member moved
// or inserted shifts both.
struct res_words {
    int32_t v, p, w8, w12, w16, w20, w32, w192, ml;
};

/* V 4, P 10, keys 20, TQM queues 300, W16 10, TIDs 600, W32 6, N 64,
 * multi-link peers 8. */
constexpr res_words k_sample = {4, 10, 20, 300, 10, 600, 6, 64, 8};

res_block make_res(const res_words &w)
{
    // Starts from an all-zero block, then places nine words; each member goes to the offset the
    // pool code reads it from, for example w20 to the TID count and w192 to the bound on
    // sw_peer_ids.
    res_block r;
    r.set(WAL_RES_OFF_VDEVS, w.v);
    r.set(WAL_RES_OFF_PEERS, w.p);
    r.set(WAL_RES_OFF_SW_KEYS, w.w8);
    r.set(WAL_RES_OFF_TQM_QUEUES, w.w12);
    r.set(WAL_RES_OFF_TIDQ_EXT, w.w16);
    r.set(WAL_RES_OFF_TIDS, w.w20);
    r.set(WAL_RES_OFF_W32, w.w32);
    r.set(WAL_RES_OFF_MAX_SW_PEER_ID, w.w192);
    r.set(WAL_RES_OFF_ML_PEERS, w.ml);
    return r;
}

// Has to equal the format of the lookup's log character for character. If it drifted, the test
// that expects no log would still pass; the free-or-stale test, which wants exactly one hit, is
// what catches the drift.
const char k_miss_fmt[] = "[wal_get_qcache_peer] : sw_peer_id %d qcache_peer NULL caller %x caller1 %x";

class WalPeer : public ::testing::Test {
protected:
    // Arenas come first and the peer state is forgotten after them, so nothing made in the
    // previous test's memory is still referenced when create() runs. The dispatcher is reset too,
    // because attaching a pdev registers the peer command table with it.
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_peer_state_reset();
        // Set apart from the reset, so a test that wants another value must write it after SetUp
        // and before create().
        wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 0;
        wmi_dispatch_reset();
    }

    // The record is a local of this helper and is gone when it returns, so a test can read the
    // outcome just from the status, ctx_ and the soc peer state.
    uint32_t create(const res_words &w)
    {
        res_block r = make_res(w);
        return wal_soc_peer_pools_create(nullptr, &ctx_, r.b, sizeof(r.b));
    }

    // Valid for the slots that hold a pool set. Slots 20 and 22 hold a single pool and slot 30 a
    // plain number, so those are read from ctx_ with their own casts.
    pool_mgr_set *set(uint32_t slot) { return (pool_mgr_set *)ctx_.slot[slot]; }

    // Value-initialised to null slots; the checks that a slot was left unset depend on this, since
    // creation need not write such a slot.
    wal_peer_pool_ctx ctx_{};
};

/* ---- pool creation ------------------------------------------------------------------------ */

struct set_row {
    uint32_t slot, elem, c0, c1, c2;
};

/* The sample configuration's pool sets: element size and the counts of
 * the three pools (0: no pool). */
constexpr set_row k_sample_sets[] = {
    {0, 800, 0, 0, 10},   {1, 412, 0, 0, 10},   {4, 1752, 3, 20, 10}, {10, 16, 16, 0, 10},
    {27, 112, 0, 0, 10},  {19, 148, 0, 64, 0},  {2, 152, 8, 0, 0},    {3, 328, 0, 0, 8},
    {21, 4096, 0, 0, 10}, {14, 368, 0, 0, 32},  {24, 768, 3, 2, 18},  {9, 200, 0, 32, 0},
    {5, 176, 0, 516, 84}, {31, 40, 0, 516, 84}, {32, 144, 0, 0, 600}, {6, 76, 0, 256, 344},
    {7, 92, 0, 256, 344}, {8, 120, 0, 256, 0},  {26, 48, 0, 4, 6},    {11, WAL_TQM_QUEUE_DESC_ELEM_BYTES, 0, 256, 44},
    {12, 72, 0, 512, 88}, {13, 28, 0, 512, 88}, {15, 12, 0, 512, 88}, {16, 128, 0, 0, 300},
    {17, 4, 0, 0, 300},   {25, 24, 0, 4, 4},
};

// Walks the table above, then checks the slots that are not sets. The counts of a row add up to
// what was asked for: 516 + 84 and 256 + 344 are the 600 TIDs, 256 + 44 the 300 TQM queues.
TEST_F(WalPeer, SampleConfigurationGivesEachSlotItsPools)
{
    // Must precede create(). Rows 4 and 24 of the table expect 3 elements in their first pools, a
    // number that appears nowhere in k_sample.
    wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 3;
    ASSERT_EQ(create(k_sample), WAL_PEER_POOLS_OK);
    for (const set_row &r : k_sample_sets) {
        SCOPED_TRACE("slot " + std::to_string(r.slot));
        pool_mgr_set *s = set(r.slot);
        // An assertion that ends the test, not just an expectation, because the lines below
        // dereference the set.
        ASSERT_NE(s, nullptr);
        const uint32_t want[3] = {r.c0, r.c1, r.c2};
        for (uint32_t i = 0; i < 3; i++) {
            // A count of 0 means that no pool exists at all: a pool object with zero elements
            // would fail here.
            if (want[i] == 0) {
                EXPECT_EQ(s->pool[i], nullptr) << "pool " << i;
                continue;
            }
            ASSERT_NE(s->pool[i], nullptr) << "pool " << i;
            EXPECT_EQ(s->pool[i]->elem_size, r.elem);
            EXPECT_EQ(s->pool[i]->elem_count, want[i]) << "pool " << i;
        }
    }
    /* Single pools: the slot table (N slots of 8 bytes) and the vdev bitmaps
     * (V elements of B bytes). */
    auto *slots = (pool_mgr_pool *)ctx_.slot[20];
    EXPECT_EQ(slots->elem_size, 8u);
    EXPECT_EQ(slots->elem_count, 64u);
    auto *vbm = (pool_mgr_pool *)ctx_.slot[22];
    // One bit per sw_peer_id: 64 ids fill one 64-bit word, which is 8 bytes for each vdev.
    EXPECT_EQ(vbm->elem_size, 8u);
    EXPECT_EQ(vbm->elem_count, 4u);
    // This slot carries a number in the place of a pointer, so it must not be dereferenced or
    // treated as a pool.
    EXPECT_EQ((uintptr_t)ctx_.slot[30], 192u);
    EXPECT_NE(ctx_.slot[29], nullptr);
    for (uint32_t unset : {18u, 23u, 28u})
        EXPECT_EQ(ctx_.slot[unset], nullptr) << "slot " << unset;

    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    EXPECT_EQ(s->max_sw_peer_id, 64u);
    // The ids 0 .. 63 need exactly one 64-bit word; id 64 would need a second.
    EXPECT_EQ(s->peer_bitmap_bytes, 8u);
    /* Multi-link ids run 1 .. 8: the bound is 9, one word of bitmap. */
    EXPECT_EQ(s->max_ml_peers, 8u);
    // Ids start at 1, so the bound is one more than the count: 8 peers give ids up to 8 and a
    // bound of 9, and the bitmap must have room for bits 0 .. 8.
    EXPECT_EQ(s->max_ml_peer_id, 9u);
    EXPECT_EQ(s->ml_peer_bitmap_bytes, 8u);
    // The slot table is the pool's own memory: element number n of the pool is slots[n].
    // SlotGivenBackToItsPoolIsFree relies on this to turn an allocated element into an id.
    EXPECT_EQ(s->slots, (qcache_peer_slot *)slots->first);
    ASSERT_NE(s->soc_peer_bitmap, nullptr);
    EXPECT_EQ(s->soc_peer_bitmap[0], 0u);
    ASSERT_NE(s->ml_peer_id_table, nullptr);
}

/* The TID count is split between the second and third pools of slots 5 and
 * 31 (V 4: V + 512 = 516, 5 V = 20). */
struct tid_case {
    int32_t tids;
    uint32_t t2, t3;
};

class WalPeerTids : public WalPeer, public ::testing::WithParamInterface<tid_case> {};

// Two regimes are covered. Above 20 TIDs the third pool gets at least 20 and the second takes the
// rest up to 516: 516 gives 496 + 20, while 600 gives 516 + 84. At 20 or fewer the second pool
// holds them all and the third still gets its 20, so 7 TIDs make 27 elements.
TEST_P(WalPeerTids, TidCountIsSplitBetweenSecondAndThirdPool)
{
    res_words w = k_sample;
    w.w20 = GetParam().tids;
    ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
    for (uint32_t slot : {5u, 31u}) {
        pool_mgr_set *s = set(slot);
        // A missing pool counts as 0, so a wrongly absent pool shows up as a count mismatch and
        // not as a crash.
        EXPECT_EQ(s->pool[1] ? s->pool[1]->elem_count : 0, GetParam().t2) << "slot " << slot;
        EXPECT_EQ(s->pool[2] ? s->pool[2]->elem_count : 0, GetParam().t3) << "slot " << slot;
    }
    // Slot 32 is not split; its third pool alone must hold as many elements as both pools of slots
    // 5 and 31 together, even where that exceeds the TIDs asked for.
    EXPECT_EQ(set(32)->pool[2]->elem_count, GetParam().t2 + GetParam().t3);
}

INSTANTIATE_TEST_SUITE_P(WalPeer, WalPeerTids,
                         ::testing::Values(tid_case{600, 516, 84}, tid_case{516, 496, 20}, tid_case{100, 80, 20},
                                           tid_case{20, 20, 20}, tid_case{7, 7, 20}));

struct bitmap_size_case {
    int32_t n;
    uint32_t bytes;
};

class WalPeerBitmapSize : public WalPeer, public ::testing::WithParamInterface<bitmap_size_case> {};

// Size is the id count rounded up to whole 64-bit words, times 8: 65 ids need 2 words or 16 bytes,
// 200 need 4 or 32, and 4096 need 64 or 512.
TEST_P(WalPeerBitmapSize, BitmapHoldsEveryIdInWholeWords)
{
    res_words w = k_sample;
    w.w192 = GetParam().n;
    ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    EXPECT_EQ(s->peer_bitmap_bytes, GetParam().bytes);
    // Each vdev's bitmap has the same width as the soc's, so one word index and bit serve for
    // both.
    EXPECT_EQ(((pool_mgr_pool *)ctx_.slot[22])->elem_size, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(WalPeer, WalPeerBitmapSize,
                         ::testing::Values(bitmap_size_case{2, 8}, bitmap_size_case{64, 8}, bitmap_size_case{65, 16},
                                           bitmap_size_case{200, 32}, bitmap_size_case{4096, 512}));

// Slot 19 is sized by the bound on sw_peer_ids, not by the peer count, which stays at 10 here. Its
// second pool stops at 562 and the remainder of the 600, 38, overflows into the third.
TEST_F(WalPeer, QueueCacheEntriesBeyond562GoToTheThirdPool)
{
    res_words w = k_sample;
    w.w192 = 600;
    ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
    EXPECT_EQ(set(19)->pool[1]->elem_count, 562u);
    EXPECT_EQ(set(19)->pool[2]->elem_count, 38u);
}

/* No multi-link peers wanted: their two slots stay empty and say so. */
TEST_F(WalPeer, NoMultiLinkPeersLeavesTheirSlotsEmpty)
{
    res_words w = k_sample;
    w.ml = 0;
    // Asking for none is a valid configuration and must succeed, unlike zero vdevs or zero peers.
    ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
    EXPECT_EQ(ctx_.slot[WAL_PEER_POOL_ML_PEER], nullptr);
    EXPECT_EQ(ctx_.slot[3], nullptr);
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    EXPECT_EQ(s->max_ml_peers, 0u);
    EXPECT_EQ(s->soc_ml_peer_bitmap, nullptr);
    EXPECT_EQ(s->ml_peer_id_table, nullptr);
    // The walk gets the null bitmap on purpose. With a bound of 0 there is no id to look at, so it
    // has to answer 0xFFF, the none value for multi-link ids, without touching the map.
    EXPECT_EQ(wal_peer_bitmap_next(s->soc_ml_peer_bitmap, 0, WAL_PEER_BITMAP_ML), 0xFFFu);
}

/* A multi-link peer is also a peer: a host asking for more of them than
 * peers gets P, the first 256 records in the first pool of slot 2 and the
 * rest in its third; ids run 1 .. P. */
TEST_F(WalPeer, MultiLinkPeersBeyondThePeersAreCappedAtThePeers)
{
    // The 1000 asked for is cut to the 260 peers. Slot 2 then splits 256 + 4 and skips its second
    // pool, while slot 3 keeps all 260 in one.
    res_words w = k_sample;
    w.p = 260;
    w.w192 = 300;
    w.ml = 1000;
    ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
    EXPECT_EQ(set(2)->pool[0]->elem_count, 256u);
    EXPECT_EQ(set(2)->pool[1], nullptr);
    EXPECT_EQ(set(2)->pool[2]->elem_count, 4u);
    EXPECT_EQ(set(3)->pool[2]->elem_count, 260u);
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    EXPECT_EQ(s->max_ml_peers, 260u);
    EXPECT_EQ(s->max_ml_peer_id, 261u);
    // The bound of 261 means bits 0 .. 260, which take 5 words of 64 bits or 40 bytes.
    EXPECT_EQ(s->ml_peer_bitmap_bytes, 40u);
    /* The highest id is walkable, the bound is not. */
    s->soc_ml_peer_bitmap[260 / 64] |= 1ull << (260 % 64);
    EXPECT_EQ(wal_peer_bitmap_next(s->soc_ml_peer_bitmap, 1, WAL_PEER_BITMAP_ML), 260u);
    // Starting at the bound itself gives none, which shows that the walk stops before 261 although
    // the fifth word has bits beyond it.
    EXPECT_EQ(wal_peer_bitmap_next(s->soc_ml_peer_bitmap, 261, WAL_PEER_BITMAP_ML), 0xFFFu);

    /* More multi-link peers than the limit, with as many peers, is refused. */
    wal_peer_state_reset();
    // Peers are raised along with the multi-link count so that the cap cannot rescue the request:
    // with 2000 of both nothing is cut, and the limit itself is what refuses.
    w.p = 2000;
    w.w192 = 2048;
    w.ml = 2000;
    EXPECT_EQ(create(w), WAL_PEER_POOLS_BAD_CFG);
}

/* Host input is refused before anything is made, never asserted on. */
struct bad_case {
    // Becomes the suffix of the test's name, so it must be unique and consist of letters, digits
    // and underscores.
    const char *name;
    int field;      /* index into res_words, -1: the block itself */
    int32_t value;
    // A size of 0 also makes the test pass a null block, so no_block covers both at once.
    uint32_t bytes; /* block size given */
    uint32_t status;
};

class WalPeerBadCfg : public WalPeer, public ::testing::WithParamInterface<bad_case> {};

// Takes the valid sample, spoils one thing and expects the given status with no trace left. That
// holds for the out-of-memory case too: a request that passes the range checks but does not fit
// must not leave a few pools behind.
TEST_P(WalPeerBadCfg, RefusedWithoutCreatingAPool)
{
    const bad_case &c = GetParam();
    res_words w = k_sample;
    // Indexes across the struct from its first member, which works because all the members are
    // int32_t and lie one after another.
    if (c.field >= 0)
        (&w.v)[c.field] = c.value;
    res_block r = make_res(w);
    // Both list heads are taken before the call, so the checks compare with what was there and do
    // not assume that the lists were empty.
    pool_mgr_set *sets_before = pool_mgr_set_list();
    pool_mgr_pool *pools_before = pool_mgr_pool_list();
    EXPECT_EQ(wal_soc_peer_pools_create(nullptr, &ctx_, c.bytes ? r.b : nullptr, c.bytes), c.status);
    EXPECT_EQ(pool_mgr_set_list(), sets_before);
    EXPECT_EQ(pool_mgr_pool_list(), pools_before);
    // SetUp reset this bound, and a refused configuration must not have filled in part of the soc
    // state.
    EXPECT_EQ(wal_soc_peer_state_get()->max_sw_peer_id, 0u);
    /* A pdev cannot attach to pools that were never made. */
    wal_pdev pdev{};
    // Attach reports a status here instead of stopping the image, so a refused host configuration
    // stays recoverable at the pdev level as well.
    EXPECT_EQ(wal_pdev_peer_pools_attach(&pdev, false), WAL_PEER_POOLS_BAD_CFG);
}

// Values sit just outside a limit or far beyond it: 65 vdevs, a block one byte short, and -1
// peers, which would turn into a huge count if the word were read as unsigned. 0x40000000 TIDs
// would overflow 32 bits once multiplied by an element size.
INSTANTIATE_TEST_SUITE_P(
    WalPeer, WalPeerBadCfg,
    ::testing::Values(bad_case{"no_block", -1, 0, 0, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"short_block", -1, 0, WAL_RES_MIN_BYTES - 1, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"zero_vdevs", 0, 0, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"too_many_vdevs", 0, 65, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"zero_peers", 1, 0, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"negative_peers", 1, -1, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"huge_peers", 1, 0x7FFFFFFF, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"zero_tqm_queues", 3, 0, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"huge_tids", 5, 0x40000000, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"max_sw_peer_id_1", 7, 1, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      bad_case{"max_sw_peer_id_huge", 7, 0x10040, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_BAD_CFG},
                      /* Within the limits but beyond the arenas' room: 4096
                       * data blocks of 4096 bytes alone are 16 MiB. */
                      bad_case{"peers_beyond_memory", 1, 4096, WAL_RES_MIN_BYTES, WAL_PEER_POOLS_NO_RESOURCE}),
    [](const ::testing::TestParamInfo<bad_case> &i) { return std::string(i.param.name); });

// Attaches two pdevs to one set of soc pools, MAC 0 without filter records and MAC 1 with them,
// and checks that each pdev's tables point to the shared slots and are not copies.
TEST_F(WalPeer, PdevTakesItsSlotsItsBitmapAndRegistersTheCommandTable)
{
    ASSERT_EQ(create(k_sample), WAL_PEER_POOLS_OK);
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter records" : "no filter records");
        wal_pdev pdev{};
        pdev.mac_id = filter ? 1 : 0;
        ASSERT_EQ(wal_pdev_peer_pools_attach(&pdev, filter), WAL_PEER_POOLS_OK);
        const wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev.mac_id);
        // Position in this array is the position in the pdev's own table, so index 4 there is soc
        // slot 19. The ninth entry is checked apart from the loop because it depends on the filter
        // argument.
        const uint8_t pdev_slots[] = {0, 2, 4, 27, 19, 20, 26, 25, 29};
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(ps->pools[i], ctx_.slot[pdev_slots[i]]) << "slot " << (int)pdev_slots[i];
        // Slot 29 exists in the soc either way; without filter records the pdev is simply not
        // given it.
        EXPECT_EQ(ps->pools[8], filter ? ctx_.slot[29] : nullptr);
        const uint8_t tx_slots[] = {5, 31, 32, 6, 7, 8, 9, 10};
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(ps->tx_pools[i], ctx_.slot[tx_slots[i]]) << "slot " << (int)tx_slots[i];
        EXPECT_EQ(pdev.peer_handle_pool, ctx_.slot[0]);
        ASSERT_NE(ps->pdev_peer_bitmap, nullptr);
        // The pdev's bitmap must start empty, because a stray bit would be reported as a valid
        // peer by the bitmap walk.
        EXPECT_EQ(ps->pdev_peer_bitmap[0], 0u);
        EXPECT_EQ(ps->pdev, &pdev);
    }
    const wmi_dispatch_tbl *t = wal_peer_cmd_tbl_get();
    /* Registered: the dispatcher narrowed its id range to the entries. */
    EXPECT_EQ(t->lowest_id, 0x6013u);
    EXPECT_EQ(t->highest_id, 0x6026u);
    EXPECT_EQ(t->exec_mode, 1u);
    ASSERT_EQ(t->count, 4u);
    // The entries are not in ascending order: 0x6026 comes before 0x6018. The highest id above
    // therefore cannot be read from the last entry; it takes a pass over the table.
    const uint32_t ids[] = {0x6013, 0x6014, 0x6026, 0x6018};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(t->entries[i].cmd_id, ids[i]);
    EXPECT_EQ(t->entries[0].handler, &wal_peer_reorder_queue_cmd_handler);
    EXPECT_EQ(t->entries[3].handler, &qdepth_thresh_update_cmd_handler);
}

/* ---- lookups ------------------------------------------------------------------------------- */

/* N 200 (ids 1..199, four bitmap words), max ml_peer_id 100. */
class WalPeerLookup : public WalPeer {
protected:
    // Runs the base SetUp first for fresh arenas, then creates the pools, then attaches the pdev,
    // which is refused if the pools are missing. The vdev is filled in by hand and ends up
    // pointing to the fixture's pdev and bitmap.
    void SetUp() override
    {
        WalPeer::SetUp();
        /* sw_peer_ids below 200; multi-link ids 1 .. 99, below 100. */
        res_words w = k_sample;
        w.w192 = 200;
        // Peers have to rise to 99 together with the multi-link count. With the sample's 10 peers
        // the 99 would be cut to 10 and the bound of 100 that the bitmap cases use would become
        // 11.
        w.p = 99;
        w.ml = 99;
        ASSERT_EQ(create(w), WAL_PEER_POOLS_OK);
        pdev_.mac_id = 0;
        ASSERT_EQ(wal_pdev_peer_pools_attach(&pdev_, false), WAL_PEER_POOLS_OK);
        vdev_.vdev_id = 3;
        vdev_.pdev = &pdev_;
        // Attached by hand, as the vdev here does not go through its own creation. Four words
        // cover the 200 ids.
        vdev_.vdev_peer_bitmap = vbm_;
        const uint8_t own[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(vdev_.mac_addr, own, 6);
    }

    /* Lays a peer with this id into its slot, as creation leaves it. */
    void place(wal_peer &p, qcache_peer &q, uint16_t id)
    {
        // Ties peer, queue-cache entry and slot together in both directions. The id is written to
        // the peer, the entry and the slot, and a lookup accepts the slot just when the entry's id
        // agrees. The id must be below 200 here, since slots[id] is not range-checked.
        p.sw_peer_id = id;
        p.vdev = &vdev_;
        p.pdev = &pdev_;
        q.peer = &p;
        q.sw_peer_id = id;
        qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
        slot->entry = &q;
        slot->sw_peer_id = id;
        q.slot = slot;
    }

    wal_pdev pdev_{};
    wal_vdev vdev_{};
    alignas(8) uint64_t vbm_[4] = {};
};

// Checks that the quiet and the asserting variants agree on a live id. The owner is an opaque
// pointer to the lookup, so the address of a local int will do.
TEST_F(WalPeerLookup, LiveIdFindsItsEntryAndHandle)
{
    wal_peer p{};
    qcache_peer q{};
    int owner = 0;
    p.owner = &owner;
    place(p, q, 5);
    EXPECT_EQ(_wal_get_qcache_peer(5), &q);
    EXPECT_EQ(wal_get_qcache_peer(5), &q);
    EXPECT_EQ(wal_get_peer_entry(5), &p);
    EXPECT_EQ(wal_get_peer_entry_assert(5), &p);
    EXPECT_EQ(wal_peer_handle_by_sw_id(5), &p);
    EXPECT_EQ(wal_peer_get_owner_by_sw_id(5), &owner);
}

TEST_F(WalPeerLookup, IdsThatAreNoPeerGiveNoneWithoutALog)
{
    const uint32_t seq = wlan_log_mem_written();
    // 0 and 0xFFFF stand for no peer, 200 is the bound itself and 201 lies past it. Callers may
    // ask for these in normal running, so they must not fill the log.
    for (uint16_t id : {(uint16_t)0, (uint16_t)0xFFFF, (uint16_t)200, (uint16_t)201}) {
        EXPECT_EQ(_wal_get_qcache_peer(id), nullptr) << id;
        EXPECT_EQ(wal_peer_get_owner_by_sw_id(id), nullptr) << id;
    }
    EXPECT_EQ(wal_peer_handle_by_sw_id(200), nullptr);
    EXPECT_EQ(wal_peer_handle_by_sw_id(0xFFFF), nullptr);
    EXPECT_EQ(wal_get_peer_entry(0), nullptr);
    EXPECT_TRUE(logs_since(seq, k_miss_fmt).empty());
}

/* A free slot and a slot whose entry carries another id are no peer; the
 * log names the id and the caller. */
TEST_F(WalPeerLookup, FreeOrStaleSlotGivesNoneAndLogsTheIdAndCaller)
{
    wal_peer p{};
    qcache_peer q{};
    place(p, q, 9);
    q.sw_peer_id = 10; /* stale: the entry moved on */
    // Id 7 has a slot without an entry; id 9 has one whose entry now says 10. Both must give none,
    // and each attempt has its own log position, so the single expected record belongs to that id.
    for (uint16_t id : {(uint16_t)7, (uint16_t)9}) {
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(_wal_get_qcache_peer(id), nullptr) << id;
        auto logs = logs_since(seq, k_miss_fmt);
        ASSERT_EQ(logs.size(), 1u) << id;
        EXPECT_EQ(logs[0].nargs, 3u);
        EXPECT_EQ(logs[0].args[0], id);
        EXPECT_NE(logs[0].args[1], 0u); /* the caller's return address */
    }
    EXPECT_EQ(wal_peer_get_owner_by_sw_id(7), nullptr);
    EXPECT_EQ(wal_peer_handle_by_sw_id(7), nullptr);
    /* An empty slot reads as no peer, not through its null entry. */
    EXPECT_EQ(wal_get_peer_entry_assert(7), nullptr);
    EXPECT_EQ(wal_get_peer_entry(7), nullptr);
}

/* Slots are pool elements: one taken and given back, and every slot never
 * taken, reads as free although the pool links its free elements through
 * them. */
TEST_F(WalPeerLookup, SlotGivenBackToItsPoolIsFree)
{
    auto *pool = (pool_mgr_pool *)ctx_.slot[WAL_PEER_POOL_SLOT_TABLE];
    auto *slot = (qcache_peer_slot *)_pool_alloc(pool);
    ASSERT_NE(slot, nullptr);
    // The pool may hand out its first element, which is slot 0. That one is kept aside and the
    // next is taken, because lookups refuse id 0 whatever its slot holds.
    if (slot == wal_soc_peer_state_get()->slots)
        slot = (qcache_peer_slot *)_pool_alloc(pool); /* id 0 is never a peer's */
    // Pointer difference in units of slots; it is the id because the pool's elements and the slot
    // table are the same memory.
    const uint16_t id = (uint16_t)(slot - wal_soc_peer_state_get()->slots);
    ASSERT_NE(id, 0u);
    wal_peer p{};
    qcache_peer q{};
    place(p, q, id);
    EXPECT_EQ(_wal_get_qcache_peer(id), &q);
    slot->entry = nullptr; /* the final free empties the slot, then frees it */
    pool_mgr_free_to_pool(pool, slot);
    // Covers the returned slot and those still on the free list. The pool keeps its links inside
    // free elements, so their memory is not all zero, and a link mistaken for an entry pointer
    // would be followed here.
    for (uint16_t i = 1; i < 200; i++) {
        EXPECT_EQ(wal_get_peer_entry(i), nullptr) << i;
        EXPECT_EQ(wal_peer_handle_by_sw_id(i), nullptr) << i;
    }
}

// Belongs inside the EXPECT_EXIT statement. The statement runs in a child process, so the error
// set-up and the exit printer do not leak into the tests that follow in the parent.
void child_setup()
{
    errPdInit();
    print_desc_on_exit();
}

TEST_F(WalPeerLookup, AssertingLookupOfAFreedIdStops)
{
    // Armed before the child starts so that the child inherits it; the parent reads the record
    // back once the child has exited.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_get_qcache_peer(7);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=530 msg=<Assertion qcache_peer failed> file=<wal_peer_mgmt>\n");
    expect_fatal_record(read_record(rec));
}

// 0xFFFF is the none id. Asking for its peer entry through the asserting call is a caller's error
// and stops the image, while the plain lookups answer null for it.
TEST_F(WalPeerLookup, PeerEntryOfTheNoneIdStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_get_peer_entry_assert(0xFFFF);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=446 msg=<Assertion 0 failed> file=<wal_peer_mgmt>\n");
    expect_fatal_record(read_record(rec));
}

/* A vdev without its bitmap cannot hold the id: the check names it. */
TEST_F(WalPeerLookup, SetOnAVdevWithoutItsBitmapStops)
{
    // The peer is placed and the vdev's bitmap removed inside the child, so the parent's fixture
    // is unchanged. The message is a regular expression, hence the escaped parentheses around the
    // checked condition.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            wal_peer p{};
            qcache_peer q{};
            place(p, q, 12);
            vdev_.vdev_peer_bitmap = nullptr;
            wal_peer_set_valid_sw_peer_id_bitmap(&p, 12);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=1871 msg=<Assertion \\(QCACHE_CHK_PEERMAP\\(peer->vdev, sw_peer_id\\)\\) failed> "
        "file=<wal_peer_mgmt>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- TIDs ------------------------------------------------------------------------------------ */

TEST_F(WalPeerLookup, TidIsFoundOnlyWhenCreatedAndNotBeingDeleted)
{
    wal_peer p{};
    qcache_peer q{};
    place(p, q, 11);
    // place() does not touch the peer's lock, so it is initialised here before the TID lookups use
    // the peer.
    kora_rmutex_init(&p.lock);
    wal_tid t0{}, t5{};
    t0.tid_info = 0 << 5;
    // The TID number starts at bit 5: 5 << 5 is 0xA0, and with the low five bits filled the word
    // is 0xBF. A lookup that compared without shifting would miss it.
    t5.tid_info = (uint16_t)((5 << 5) | 0x1F);  /* other bits do not count */
    p.tid_head = &t0;
    t0.next = &t5;
    p.tid_tail = &t5;
    // The list and this mask must agree for a hit; the created bits say which TIDs exist and the
    // list says where they are.
    q.tid_created_tidmask = (1u << 0) | (1u << 5);

    EXPECT_EQ(wal_peer_get_tid(&p, 5), &t5);
    EXPECT_EQ(wal_peer_get_tid(&p, 0), &t0);
    EXPECT_EQ(wal_peer_get_tid(&p, 3), nullptr);  /* never created */
    EXPECT_EQ(wal_peer_get_tid(nullptr, 5), nullptr);

    // Each reason to hide a TID is raised alone and taken back before the next, so a failing line
    // names the condition that is not honoured. The last one, on the peer, hides both TIDs at
    // once.
    q.delete_requested_tidmask = 1u << 5;  /* still listed, but going */
    EXPECT_EQ(wal_peer_get_tid(&p, 5), nullptr);
    q.delete_requested_tidmask = 0;
    p.deleted_tidmask = 1u << 5;
    EXPECT_EQ(wal_peer_get_tid(&p, 5), nullptr);
    p.deleted_tidmask = 0;
    p.flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    EXPECT_EQ(wal_peer_get_tid(&p, 0), nullptr);
    EXPECT_EQ(wal_peer_get_tid(&p, 5), nullptr);
}

/* ---- addresses ---------------------------------------------------------------------------------- */

TEST_F(WalPeerLookup, MacAddressComesFromVdevDataBlockOrAddressTable)
{
    wal_peer self{}, proxied{}, plain{};
    qcache_peer qs{}, qp{}, qn{};
    place(self, qs, 20);
    place(proxied, qp, 21);
    place(plain, qn, 22);
    qs.type_flags = QPEER_T_SELF;
    uint8_t data[16] = {};
    const uint8_t client[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    // A proxied client's address sits 4 bytes into the peer's data block.
    memcpy(data + 4, client, 6);
    qp.data = data;
    qp.type_flags = QPEER_T_TYPE1;
    vdev_.flags = WAL_VDEV_FLAG_PROXY_STA;

    uint8_t mac[6];
    EXPECT_EQ(wal_peer_get_mac_addr_dbg(&self, mac), 0u);
    EXPECT_EQ(memcmp(mac, vdev_.mac_addr, 6), 0);
    wal_peer_get_mac_addr_dbg(&proxied, mac);
    EXPECT_EQ(memcmp(mac, client, 6), 0);
    vdev_.flags = 0;  /* not a proxy station: the address table's entry */
    // The same peer gives another answer once the vdev is no proxy station. No entry was made for
    // it in the address table, so zeros come back.
    wal_peer_get_mac_addr_dbg(&proxied, mac);
    const uint8_t zero[6] = {};
    EXPECT_EQ(memcmp(mac, zero, 6), 0);

    self.next = &proxied;
    proxied.next = &plain;
    // Restored because the search has to resolve the proxied peer's address from its data block
    // again; with the flag clear that peer would read as all zeros.
    vdev_.flags = WAL_VDEV_FLAG_PROXY_STA;
    EXPECT_EQ(wal_peer_find_by_mac(&self, client), &proxied);
    EXPECT_EQ(wal_peer_find_by_mac(&self, vdev_.mac_addr), &self);
    // The search walks next from the peer it is given and does not go back, so starting at the
    // second peer cannot find the first.
    EXPECT_EQ(wal_peer_find_by_mac(&proxied, vdev_.mac_addr), nullptr);
}

/* ---- valid-id bitmaps --------------------------------------------------------------------------- */

struct next_case {
    const char *name;
    std::vector<uint32_t> set;
    // start is inclusive: a set bit at start is the answer. kind selects both the bound and the
    // none value, 0xFFFF for sw_peer_ids and 0xFFF for multi-link ids.
    uint32_t start, kind, want;
};

class WalPeerBitmapNext : public WalPeerLookup, public ::testing::WithParamInterface<next_case> {};

TEST_P(WalPeerBitmapNext, FindsTheNextSetId)
{
    // The map is a local, but the bound comes from the soc state the fixture made: 200 or 100.
    // Four words are needed even for a case with no bits set, as the walk may read that far.
    alignas(8) uint64_t map[4] = {};
    for (uint32_t id : GetParam().set)
        map[id / 64] |= 1ull << (id % 64);
    EXPECT_EQ(wal_peer_bitmap_next(map, GetParam().start, GetParam().kind), GetParam().want);
}

// Id 199 is bit 7 of word 3, reached over three empty words. For the multi-link kind the bound of
// 100 falls inside word 1, so bit 120 lies in a word that is read and must still be dropped.
INSTANTIATE_TEST_SUITE_P(
    WalPeer, WalPeerBitmapNext,
    ::testing::Values(next_case{"empty", {}, 0, WAL_PEER_BITMAP_SW, 0xFFFF},
                      next_case{"empty_ml", {}, 0, WAL_PEER_BITMAP_ML, 0xFFF},
                      next_case{"bit64_from_1", {64}, 1, WAL_PEER_BITMAP_SW, 64},
                      next_case{"start_on_set_id", {3, 70}, 70, WAL_PEER_BITMAP_SW, 70},
                      next_case{"same_word_later_bit", {3, 40}, 4, WAL_PEER_BITMAP_SW, 40},
                      next_case{"skips_empty_words", {199}, 1, WAL_PEER_BITMAP_SW, 199},
                      next_case{"past_the_last", {5}, 6, WAL_PEER_BITMAP_SW, 0xFFFF},
                      next_case{"start_at_bound", {5}, 200, WAL_PEER_BITMAP_SW, 0xFFFF},
                      next_case{"ml_bound_100", {99, 150}, 0, WAL_PEER_BITMAP_ML, 99},
                      next_case{"ml_bits_past_bound", {120}, 0, WAL_PEER_BITMAP_ML, 0xFFF},
                      next_case{"ml_start_at_bound", {}, 100, WAL_PEER_BITMAP_ML, 0xFFF}),
    [](const ::testing::TestParamInfo<next_case> &i) { return std::string(i.param.name); });

TEST_F(WalPeerLookup, SetAndClearMoveTheIdInAndOutOfAllThreeBitmaps)
{
    wal_peer p{};
    qcache_peer q{};
    place(p, q, 130);
    uint64_t *pmap = wal_pdev_peer_state_get(0)->pdev_peer_bitmap;
    uint64_t *smap = wal_soc_peer_state_get()->soc_peer_bitmap;
    // Id 130 is word 2, bit 2, so the mask is 4 in all three bitmaps.
    const uint64_t bit = 1ull << (130 % 64);

    wal_peer_set_valid_sw_peer_id_bitmap(&p, 130);
    EXPECT_EQ(vbm_[2], bit);
    EXPECT_EQ(pmap[2], bit);
    EXPECT_EQ(smap[2], bit);
    EXPECT_EQ(wal_peer_bitmap_next(smap, 1, WAL_PEER_BITMAP_SW), 130u);

    // Taken between set and clear, so the record counted below can only come from the clear.
    const uint32_t seq = wlan_log_mem_written();
    wal_peer_clear_valid_sw_peer_id_bitmap(&p, 130);
    EXPECT_EQ(vbm_[2], 0u);
    EXPECT_EQ(pmap[2], 0u);
    EXPECT_EQ(smap[2], 0u);
    EXPECT_EQ(wal_peer_bitmap_next(smap, 1, WAL_PEER_BITMAP_SW), 0xFFFFu);
    auto logs = logs_since(seq,
                           "CLR_BIT vdev_peer_bitmap:0x%llx pdev_peer_bitmap:0x%llx soc_peer_bitmap:0x%llx "
                           "sw_peer_id:%d mask:0x%llx pdev_id:%d vdev_id:%d");
    ASSERT_EQ(logs.size(), 1u);
    // The arguments follow the order of the format: id at 3, mask at 4 and vdev id at 6, where the
    // 3 comes from the fixture's vdev.
    EXPECT_EQ(logs[0].args[3], 130u);
    EXPECT_EQ(logs[0].args[4], 1u << 2);  /* the mask's half that holds bit 2 */
    EXPECT_EQ(logs[0].args[6], 3u);
}

TEST_F(WalPeerLookup, ClearKeepsOtherIdsAndRecordsTheWordsLeft)
{
    wal_peer a{}, b{};
    qcache_peer qa{}, qb{};
    // Both ids share word 1, as bits 1 and 2. Clearing the first must take out one bit and leave
    // the neighbour, so the word goes from 6 to 4.
    place(a, qa, 65);
    place(b, qb, 66);
    wal_peer_set_valid_sw_peer_id_bitmap(&a, 65);
    wal_peer_set_valid_sw_peer_id_bitmap(&b, 66);
    wal_peer_clear_valid_sw_peer_id_bitmap(&a, 65);
    const uint64_t left = 1ull << 2;
    EXPECT_EQ(vbm_[1], left);
    const wal_pdev_peer_state *ps = wal_pdev_peer_state_get(0);
    EXPECT_EQ(ps->pdev_peer_bitmap[1], left);
    // The debug copies are taken after the bit is cleared, so they hold the remaining 4 and not
    // the earlier 6.
    for (uint64_t w : ps->clr_dbg)
        EXPECT_EQ(w, left);
}

}  // namespace
