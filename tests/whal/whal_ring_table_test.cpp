// The WHAL ring tables and the rings-by-number operations: what the attach
// puts in each slot (default types and geometry, the settings and modes that
// change them, the multi-link records), the pool of pointer words it
// creates, and single-entry production and consumption on a ring-table ring
// given memory and a firmware endpoint as its set-up would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/service/wlfw_service_v01.h"
#include "tests/platform/plat_test_util.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_sring.h"

namespace {

alignas(64) uint8_t g_soc_arena[64 * 1024];
alignas(64) uint8_t g_arena0[4 * 1024];
alignas(64) uint8_t g_arena14[8 * 1024];

/* Memory a ring set-up would give ring 0: entries, then its two pointer
 * words. */
alignas(64) uint8_t g_ring_mem[1024];
uint32_t g_head_word;
uint32_t g_tail_word;

template <size_t N>
bool inside(const void *p, const uint8_t (&buf)[N])
{
    auto *b = static_cast<const uint8_t *>(p);
    return b >= buf && b < buf + N;
}

/* A two-chip multi-link group with one link on each chip: multi-link mode 3. */
wlfw_host_cap_req_msg mlo_mode3_cap()
{
    wlfw_host_cap_req_msg c = {};
    c.mlo_capable_valid = 1;
    c.mlo_capable = 1;
    c.mlo_chip_id_valid = 1;
    c.mlo_chip_id = 0;
    c.mlo_num_chips_valid = 1;
    c.mlo_num_chips = 2;
    c.mlo_chip_info_valid = 1;
    c.mlo_chip_info[0] = wlfw_host_mlo_chip_info_s{0, 1, {4, 0}, {1, 0}};
    c.mlo_chip_info[1] = wlfw_host_mlo_chip_info_s{1, 1, {3, 0}, {1, 0}};
    return c;
}

class WhalRingTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_soc_arena, 0xA5, sizeof(g_soc_arena)); /* records must come zeroed */
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_arena, sizeof(g_soc_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(14, g_arena14, sizeof(g_arena14), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        saved_fw_mode_ = platform_get_fw_mode();
        saved_flags2_ = whal_cfg_flags2;
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
    }
    void TearDown() override
    {
        whal_detach();
        platform_mlo_reset();
        platform_set_fw_mode(saved_fw_mode_);
        whal_cfg_flags2 = saved_flags2_;
    }

    /* Gives ring 0 of the table its memory and pointer words, with the
     * firmware as producer (fw_producer) or as consumer. */
    static whal_sring *ring0_with_fw(bool fw_producer)
    {
        whal_sring *r = whal_ring_table_get(0);
        EXPECT_NE(r, nullptr);
        memset(g_ring_mem, 0xA5, sizeof(g_ring_mem));
        g_head_word = 0;
        g_tail_word = 0;
        r->base = (uintptr_t)g_ring_mem;
        r->head_ptr = (uintptr_t)&g_head_word;
        r->tail_ptr = (uintptr_t)&g_tail_word;
        whal_sring_fw_ep_init(&r->ep[fw_producer ? 0 : 1]);
        whal_ring_params_init(&r->ep[fw_producer ? 1 : 0], 0);
        return r;
    }

    uint8_t saved_fw_mode_ = 0;
    uint32_t saved_flags2_ = 0;
};

/* ---- the tables at attach ---------------------------------------------------------------- */

struct ring_row {
    uint32_t ring;
    uint32_t type;
    uint16_t e;
    uint16_t n;
};

void expect_record(const whal_sring *r, const ring_row &want, uint8_t ring_class)
{
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ring_id, want.ring);
    EXPECT_EQ(r->ring_class, ring_class);
    EXPECT_EQ(r->mlo_flag, 0u);
    EXPECT_EQ(r->ring_type, want.type);
    EXPECT_EQ(r->entry_size, want.e);
    EXPECT_EQ(r->num_entries, want.n);
    EXPECT_EQ(r->ring_sz, (uint32_t)want.e * want.n);
    EXPECT_EQ(r->hwm, 0u);
    EXPECT_EQ(r->cfg_a, 0u);
    EXPECT_EQ(r->cfg_b, 0u);
    EXPECT_EQ(r->base, 0u); /* memory is given at the ring set-up */
    EXPECT_EQ(r->head_ptr, 0u);
    EXPECT_EQ(r->tail_ptr, 0u);
}

TEST_F(WhalRingTable, AttachGivesEachRingItsDefaults)
{
    whal_attach(nullptr, nullptr);
    const ring_row rows[] = {
        {0, 8, 8, 16},   {1, 8, 8, 8},     {2, 8, 80, 16},  {3, 8, 2, 1024}, {7, 8, 20, 768},
        {9, 2, 2, 128},  {15, 8, 2, 18},   {17, 3, 2, 1280}, {18, 1, 8, 128}, {24, 7, 8, 64},
        {26, 8, 8, 256}, {28, 1, 8, 256},  {31, 0, 12, 16}, {32, 0, 28, 16}, {33, 0, 2, 16},
    };
    for (const ring_row &row : rows) {
        SCOPED_TRACE("ring " + std::to_string(row.ring));
        expect_record(whal_ring_table_get(row.ring), row, 0xFF);
    }
    const ring_row rows2[] = {{0, 2, 8, 64}, {1, 3, 8, 1024}, {2, 2, 2, 64}};
    for (const ring_row &row : rows2) {
        SCOPED_TRACE("second ring " + std::to_string(row.ring));
        expect_record(whal_ring2_table_get(row.ring), row, 0);
    }
}

TEST_F(WhalRingTable, UnlistedRingsStayAsAllocatedAndOtherSlotsEmpty)
{
    whal_attach(nullptr, nullptr);
    for (uint32_t ring : {19u, 20u, 23u, 29u, 30u}) {
        SCOPED_TRACE("ring " + std::to_string(ring));
        const whal_sring *r = whal_ring_table_get(ring);
        ASSERT_NE(r, nullptr);
        whal_sring zero;
        memset(&zero, 0, sizeof(zero));
        EXPECT_EQ(memcmp(r, &zero, sizeof(zero)), 0);
        EXPECT_TRUE(inside(r, g_soc_arena));
    }
    /* Not in multi-link mode 3: no multi-link records; partner slots empty. */
    for (uint32_t ring : {34u, 37u, 38u, 41u, 42u, 0xFFFFFFFFu})
        EXPECT_EQ(whal_ring_table_get(ring), nullptr) << "ring " << ring;
    for (uint32_t ring : {3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(whal_ring2_table_get(ring), nullptr) << "second ring " << ring;
}

struct type_case {
    const char *name;
    uint32_t flags2;
    uint8_t fw_mode;
    uint32_t tqm_type;   /* rings 3, 4, 6, 7 */
    uint32_t ring26_type;
};

TEST_F(WhalRingTable, SettingsChooseTheVariableTypes)
{
    const type_case cases[] = {
        {"defaults", WHAL_CFG_FLAGS2_DEFAULT, 0, 8, 8},
        {"flags2 bit 7", WHAL_CFG_FLAGS2_DEFAULT | 0x80u, 0, 10, 8},
        {"packet-generator mode", WHAL_CFG_FLAGS2_DEFAULT, 1, 8, 3},
    };
    for (const type_case &c : cases) {
        SCOPED_TRACE(c.name);
        whal_detach();
        whal_cfg_flags2 = c.flags2;
        platform_set_fw_mode(c.fw_mode);
        whal_attach(nullptr, nullptr);
        for (uint32_t ring : {3u, 4u, 6u, 7u})
            EXPECT_EQ(whal_ring_table_get(ring)->ring_type, c.tqm_type) << "ring " << ring;
        EXPECT_EQ(whal_ring_table_get(26)->ring_type, c.ring26_type);
        EXPECT_EQ(whal_ring_table_get(5)->ring_type, 8u);
    }
}

TEST_F(WhalRingTable, MultiLinkModeThreeAddsItsRecordsFromTheirArena)
{
    wlfw_host_cap_req_msg cap = mlo_mode3_cap();
    platform_mlo_host_cap_parse(&cap);
    ASSERT_EQ(platform_mlo_get_mode(), 3);
    whal_attach(nullptr, nullptr);

    const ring_row rows[] = {{34, 11, 2, 5120}, {35, 11, 2, 5120}, {36, 11, 8, 4096}, {37, 11, 8, 4096}};
    for (const ring_row &row : rows) {
        SCOPED_TRACE("ring " + std::to_string(row.ring));
        expect_record(whal_ring_table_get(row.ring), row, 0xFF);
        EXPECT_TRUE(inside(whal_ring_table_get(row.ring), g_arena14));
    }
    const ring_row rows2[] = {{3, 11, 8, 2048}, {4, 11, 8, 2048}};
    for (const ring_row &row : rows2) {
        SCOPED_TRACE("second ring " + std::to_string(row.ring));
        expect_record(whal_ring2_table_get(row.ring), row, 0);
        EXPECT_TRUE(inside(whal_ring2_table_get(row.ring), g_arena14));
    }
    EXPECT_TRUE(inside(whal_ring_table_get(33), g_soc_arena));
    for (uint32_t ring : {38u, 41u})
        EXPECT_EQ(whal_ring_table_get(ring), nullptr);
    for (uint32_t ring : {5u, 6u})
        EXPECT_EQ(whal_ring2_table_get(ring), nullptr);
}

TEST_F(WhalRingTable, PartnerSlotsTakeRecordsAndDetachEmptiesAll)
{
    whal_attach(nullptr, nullptr);
    whal_sring partner = {};
    whal_ring_table_set(38, &partner);
    whal_ring2_table_set(5, &partner);
    whal_ring_table_set(WHAL_RING_TABLE_SLOTS, &partner); /* out of range: ignored */
    EXPECT_EQ(whal_ring_table_get(38), &partner);
    EXPECT_EQ(whal_ring2_table_get(5), &partner);
    EXPECT_EQ(whal_ring_table_get(WHAL_RING_TABLE_SLOTS), nullptr);

    whal_detach();
    EXPECT_EQ(whal_ring_table_get(0), nullptr);
    EXPECT_EQ(whal_ring_table_get(38), nullptr);
    EXPECT_EQ(whal_ring2_table_get(0), nullptr);
    EXPECT_EQ(whal_sring_alloc_hp_tp(), 0u);
}

TEST_F(WhalRingTable, AttachCreatesThePointerWordPool)
{
    EXPECT_EQ(whal_sring_alloc_hp_tp(), 0u);
    whal_attach(nullptr, nullptr);
    uintptr_t a = whal_sring_alloc_hp_tp();
    uintptr_t b = whal_sring_alloc_hp_tp();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(inside(reinterpret_cast<void *>(a), g_arena0));
    EXPECT_EQ(*reinterpret_cast<uint32_t *>(a), 0u);
}

/* ---- rings by number ------------------------------------------------------------------------ */

constexpr uint32_t kEntryBytes = 8 * 4; /* ring 0: 8 words an entry, 16 entries */

TEST_F(WhalRingTable, AllocEntryHandsOutAZeroedEntryAndAccessEndPublishes)
{
    whal_attach(nullptr, nullptr);
    whal_sring *r = ring0_with_fw(true);

    auto *e = static_cast<uint8_t *>(whal_tcl_ring_alloc_entry(0));
    ASSERT_EQ(e, g_ring_mem);
    EXPECT_EQ(r->ep[0].rw_state.idle, 0u);
    for (uint32_t k = 0; k < kEntryBytes; k++)
        ASSERT_EQ(e[k], 0u) << "byte " << k;
    EXPECT_EQ(e[kEntryBytes], 0xA5u); /* the next entry is untouched */
    EXPECT_EQ(g_head_word, 0u);       /* nothing visible before the end */

    whal_tcl_ring_access_end(0);
    EXPECT_EQ(g_head_word, 8u);
    EXPECT_EQ(r->ep[0].rw_state.idle, 1u);

    EXPECT_EQ(whal_tcl_ring_alloc_entry(0), g_ring_mem + kEntryBytes);
    whal_tcl_ring_access_end(0);
    EXPECT_EQ(g_head_word, 16u);
}

TEST_F(WhalRingTable, AllocEntryOnAFullRingClosesTheAccess)
{
    whal_attach(nullptr, nullptr);
    whal_sring *r = ring0_with_fw(true);
    /* Head at the last entry, tail at 0: the one free slot stays empty. */
    r->ep[0].rw_state.hp = 15 * 8;
    g_head_word = 0xDEAD;

    EXPECT_EQ(whal_tcl_ring_alloc_entry(0), nullptr);
    EXPECT_EQ(r->ep[0].rw_state.idle, 1u);
    EXPECT_EQ(r->ep[0].rw_state.hp, 15u * 8);
    EXPECT_EQ(g_head_word, 0xDEADu); /* nothing new: nothing published */

    g_tail_word = 8; /* the consumer frees one entry */
    EXPECT_EQ(whal_tcl_ring_alloc_entry(0), g_ring_mem + 15 * kEntryBytes);
    whal_tcl_ring_access_end(0);
    EXPECT_EQ(g_head_word, 0u); /* wrapped */
}

TEST_F(WhalRingTable, TakeEntryAndReapDone)
{
    whal_attach(nullptr, nullptr);
    whal_sring *r = ring0_with_fw(false);

    EXPECT_EQ(whal_tcl_ring_take_entry(0), nullptr); /* empty */
    EXPECT_EQ(r->ep[1].rw_state.idle, 1u);

    g_head_word = 8; /* the producer published one entry */
    EXPECT_EQ(whal_tcl_ring_take_entry(0), g_ring_mem);
    EXPECT_EQ(r->ep[1].rw_state.idle, 0u);
    g_tail_word = 0xBEEF;
    whal_tcl_ring_reap_done(0, 0); /* handed back */
    EXPECT_EQ(g_tail_word, 0u);
    EXPECT_EQ(r->ep[1].rw_state.tp, 0u);
    EXPECT_EQ(r->ep[1].rw_state.idle, 1u);

    EXPECT_EQ(whal_tcl_ring_take_entry(0), g_ring_mem); /* the same entry again */
    whal_tcl_ring_reap_done(0, 1);
    EXPECT_EQ(g_tail_word, 8u);
    EXPECT_EQ(r->ep[1].rw_state.idle, 1u);

    EXPECT_EQ(whal_tcl_ring_take_entry(0), nullptr); /* drained */
}

TEST_F(WhalRingTable, ByNumberOnAStrayOrUnreadyRingDoesNothing)
{
    whal_attach(nullptr, nullptr);
    /* 19: a slot left as allocated; 5: geometry but no memory yet; 38: an
     * empty partner slot; 42 and up: no such slot. */
    for (uint32_t ring : {19u, 5u, 38u, 42u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("ring " + std::to_string(ring));
        EXPECT_EQ(whal_tcl_ring_alloc_entry(ring), nullptr);
        whal_tcl_ring_access_end(ring);
        EXPECT_EQ(whal_tcl_ring_take_entry(ring), nullptr);
        whal_tcl_ring_reap_done(ring, 1);
    }
    const whal_sring *r5 = whal_ring_table_get(5);
    EXPECT_EQ(r5->ep[0].type, SRING_ENDPOINT_HW);
    EXPECT_EQ(r5->hwm, 0u);
}

/* A ring whose producer is hardware (ring 0 turned round here, a status
 * ring after the UMAC ring set-up) gives no entry to produce and one whose
 * consumer is hardware none to take; nothing moves. */
TEST_F(WhalRingTable, ByNumberOperationsRefuseTheHardwaresSide)
{
    whal_attach(nullptr, nullptr);
    whal_sring *r = ring0_with_fw(false); /* the firmware consumes ring 0 */
    EXPECT_EQ(whal_tcl_ring_alloc_entry(0), nullptr);
    whal_tcl_ring_access_end(0);
    EXPECT_EQ(r->ep[1].rw_state.idle, 1u);
    EXPECT_EQ(g_head_word, 0u);

    r = ring0_with_fw(true); /* the firmware produces ring 0 */
    g_head_word = 8;         /* an entry the hardware would own */
    EXPECT_EQ(whal_tcl_ring_take_entry(0), nullptr);
    whal_tcl_ring_reap_done(0, 1);
    EXPECT_EQ(g_tail_word, 0u);
    EXPECT_EQ(r->ep[0].rw_state.idle, 1u);
}

}  // namespace
