// The UMAC ring set-up against the SRNG model: the order in which the
// rings' register groups are programmed, what one group holds, ring memory
// by type and settings, ring 24 by count; and the receive-side and IPC ring
// set-ups, with a partner link that is not one of this image's MACs.
#include <gtest/gtest.h>

#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_reo.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"

namespace {

using namespace whal_umac_test;

class UmacRings : public UmacFixture {};

/* The group of each ring, in the order the set-up steps program them. */
TEST_F(UmacRings, SetUpProgramsTheGroupsInStepOrder)
{
    rings_up(1);
    const std::vector<uint32_t> groups = hw_srng::known_groups();
    std::vector<uint32_t> order;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        for (uint32_t g : groups)
            if (w.addr == g + SRNG_R_BASE_LO)
                order.push_back(g);
        if (w.addr == WHAL_TQM_ATTACH_A)
            order.push_back(w.addr);
    }
    const std::vector<uint32_t> want = {
        0xE5A44BE0u,       0xE5A44D48u, 0xE5A44E38u,                           /* steps 1-3: TCL */
        0xE5A3C19Cu,       0xE5A3C124u, 0xE5A3C0ACu, 0xE5A3C304u, 0xE5A3C37Cu, /* steps 4-8: TQM 3, 4, 5, 7, 6 */
        WHAL_TQM_ATTACH_A,                                                     /* step 9 */
        0xE5A44CD0u,       0xE5A3C034u,                                        /* step 10: ring 8 */
        0xE5A34994u,       0xE5A3C214u,                                        /* step 11: ring 9 */
        0xE5A3428Cu,       0xE5A3C28Cu,                                        /* step 12: ring 10 */
        0xE5A34B74u,       0xE5942438u,                                        /* step 13: second 2 */
        0xE5A3455Cu,       0xE5942780u,                                        /* step 14: second 0 */
        0xE5A34A0Cu,       0xE5A38230u,                                        /* step 15: ring 11 */
        0xE5A34304u,       0xE5A38A28u,                                        /* step 16: ring 12 */
        0xE5A34D90u,       0xE5A35150u, 0xE5A344E4u,                           /* steps 17-19 */
        0xE5A38098u,       0xE59425A0u,                                        /* step 20: second 1 */
        0xE5A389B0u,                                                           /* step 21: ring 24 */
    };
    EXPECT_EQ(order, want);
}

TEST_F(UmacRings, TheCommandRingsGroupHoldsItsGeometryAndPointerWord)
{
    rings_up(1);
    whal_sring *r0 = whal_ring_table_get(0);
    ASSERT_NE(r0, nullptr);
    const uint32_t g = TCL_DATA_GROUP0;
    const uint64_t base = bus_of(reinterpret_cast<void *>((uintptr_t)r0->base));
    EXPECT_EQ(hwio_read(g + SRNG_R_BASE_LO), (uint32_t)base);
    EXPECT_EQ(hwio_read(g + SRNG_R_BASE_HI), (uint32_t)(base >> 32) | (16u * 8u) << 8);
    EXPECT_EQ(hwio_read(g + SRNG_R_ENTRY_SZ), 8u);
    EXPECT_NE(hwio_read(g + SRNG_R_MISC) & hw_srng::MISC_ENABLE, 0u);
    /* The firmware's head goes to TCL's head register; TCL's tail comes
     * back in the pointer word the group names. */
    EXPECT_EQ(r0->head_ptr, (uint64_t)WHAL_TCL_HEAD_REG0);
    EXPECT_EQ(r0->ep[0].type, SRING_ENDPOINT_FW);
    EXPECT_EQ(r0->ep[1].type, SRING_ENDPOINT_HW);
    const uint64_t tp = hwio_read(g + SRNG_R_TP_ADDR_LO) | (uint64_t)hwio_read(g + SRNG_R_TP_ADDR_HI) << 32;
    EXPECT_EQ(tp, bus_of(reinterpret_cast<void *>((uintptr_t)r0->tail_ptr)));
    EXPECT_EQ(r0->base % 64, 0u);
    EXPECT_TRUE(in_arena(r0->base, kArena1, kArena1Bytes)); /* type 8: arena 1 */
}

TEST_F(UmacRings, MemoryFollowsTheRingType)
{
    whal_sring rec = {};
    struct row {
        uint32_t type;
        uint32_t alt;
        uint32_t arena_off, arena_bytes, align;
    };
    const row rows[] = {
        {1, 0, kArena1, kArena1Bytes, 64},
        {8, 1, kArena1, kArena1Bytes, 64},
        {2, 0, kArena5, kArena5Bytes, 8},
        {7, 1, kArena0, kArena0Bytes, 8},
        {7, 0, kArena0, kArena0Bytes, 8},
        {3, 0, kArena0, kArena0Bytes, 8},
        {12, 0, kArena0, kArena0Bytes, 8},
    };
    for (const row &r : rows) {
        whal_sring_record_init(&rec, 40, r.type, 2, 8, 0);
        rec.flags = r.alt ? SRING_ALLOC_ALT : 0;
        whal_umac_ring_mem_alloc(&rec);
        SCOPED_TRACE(r.type);
        EXPECT_TRUE(in_arena(rec.base, r.arena_off, r.arena_bytes));
        EXPECT_EQ(rec.base % r.align, 0u);
        EXPECT_EQ(rec.flags & SRING_BASE_DMA_ADDR_VALID, 0u);
    }
    /* Type 11: a bus address from arena 14 and flag bit 0. */
    whal_sring_record_init(&rec, 40, 11, 2, 8, 0);
    rec.flags = 0;
    whal_umac_ring_mem_alloc(&rec);
    EXPECT_EQ(rec.flags & SRING_BASE_DMA_ADDR_VALID, SRING_BASE_DMA_ADDR_VALID);
    const uint32_t va = platform_phys_to_virt(rec.base);
    EXPECT_TRUE(in_arena(va, kArena14, kArena14Bytes));
    EXPECT_EQ(rec.base, bus_of(reinterpret_cast<void *>((uintptr_t)va)));
}

TEST_F(UmacRings, SettingsBitSevenMakesTheTqmRingsTypeTen)
{
    whal_detach();
    whal_cfg_flags2 |= 0x80u;
    whal_attach(nullptr, nullptr);
    rings_up(1);
    for (uint32_t n : {3u, 4u, 6u, 7u}) {
        whal_sring *r = whal_ring_table_get(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(r->ring_type, 10u);
        EXPECT_TRUE(in_arena(r->base, kArena1, kArena1Bytes)); /* selector 0x101 */
        EXPECT_EQ(r->base % 64, 0u);
    }
}

TEST_F(UmacRings, RingTwentyFourNeedsACountOfAtMostTwo)
{
    rings_up(3);
    EXPECT_EQ(whal_ring_table_get(24)->base, 0u);
    EXPECT_EQ(hwio_read(0xE5A389B0u + SRNG_R_BASE_LO), 0u);
    EXPECT_NE(whal_ring_table_get(33)->base, 0u); /* memory only */
    EXPECT_EQ(whal_ring_table_get(33)->ep[0].hw.regs, 0u);

    whal_detach();
    whal_attach(nullptr, nullptr);
    rings_up(2);
    whal_sring *r24 = whal_ring_table_get(24);
    EXPECT_NE(r24->base, 0u);
    EXPECT_EQ(r24->alt_ptr, 0xE5A3B09Cu);
    EXPECT_EQ(r24->rx_byte, 8u);
    EXPECT_NE(hwio_read(0xE5A389B0u + SRNG_R_BASE_LO), 0u);
}

TEST_F(UmacRings, SetUpRunsOncePerAttach)
{
    rings_up(1);
    const uint64_t base = whal_ring_table_get(0)->base;
    rings_up(1);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(whal_ring_table_get(0)->base, base);
}

/* ---- receive-side and IPC rings ------------------------------------------------------------------- */

TEST_F(UmacRings, MultiLinkOffLeavesNoAlternativePointerWord)
{
    whal_sring rec = {};
    for (uint32_t off : {0u, 1u}) {
        whal_mlo_off_set(off);
        whal_sring_record_init(&rec, 0, 2, 8, 8, 0);
        rec.base = (uintptr_t)dma(256);
        whal_recv_ring_setup_reo_dst(&rec, 1);
        EXPECT_EQ(rec.alt_ptr, off ? 0u : 0xE5A37030u);
        whal_recv_ring_setup_reo_dst(&rec, 0);
        EXPECT_EQ(rec.alt_ptr, off ? 0u : 0xE5A3B000u);
        whal_recv_ring_setup_wbm_link(&rec);
        EXPECT_EQ(rec.alt_ptr, off ? 0u : 0xE5A3709Cu);
    }
    whal_mlo_off_set(0);
    rec.no_fwd = 1;
    whal_recv_ring_setup_wbm_link(&rec);
    EXPECT_EQ(rec.alt_ptr, 0u);
}

TEST_F(UmacRings, IpcProducerKeepsItsPointersAndProgramsSlotZero)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 0, 11, 8, 8, 0);
    rec.base = bus_of(dma(256));
    rec.head_ptr = bus_of(dma(4));
    rec.tail_ptr = bus_of(dma(4));
    const uint64_t hp = rec.head_ptr, tp = rec.tail_ptr;
    hw_model::write_log_clear();
    EXPECT_EQ(whal_reo_ipc_producer_setup(&rec, dev->hw_link_id, 5, 0), WHAL_FWD_OK);
    EXPECT_EQ(rec.head_ptr, hp);
    EXPECT_EQ(rec.tail_ptr, tp);
    EXPECT_EQ(rec.flags & 7u, 7u);
    const uint32_t m = (uint32_t)dev->regs;
    EXPECT_EQ(writes_to(m + WHAL_IPC_CTRL(0)), std::vector<uint32_t>{0x71u | 5u << 1});
    const uint64_t src = whal_sring_reg_bus(0xE5942870u);
    EXPECT_EQ(writes_to(m + WHAL_IPC_ADDR_LO(0)), std::vector<uint32_t>{(uint32_t)src});
    EXPECT_EQ(writes_to(m + WHAL_IPC_ADDR_HI(0)), std::vector<uint32_t>{(uint32_t)(src >> 32)});
    EXPECT_EQ(writes_to(m + WHAL_IPC_ENABLE(0)), std::vector<uint32_t>{1u});
    EXPECT_EQ(rec.ep[0].hw.fwd_addr, dev->regs_bus + WHAL_IPC_FWD_TARGET(0));
    EXPECT_EQ(rec.ep[0].hw.fwd_ctrl & ~0x8180u, 0xA0415u);
    EXPECT_EQ(hwio_read(0xE5944094u) >> 30, 3u);
    const uint8_t bytes[5] = {1, 0, 0, dev->hw_link_id, 5};
    EXPECT_EQ(memcmp(rec.ipc, bytes, 5), 0);

    /* Without pointer locations it takes two words from arena 14. */
    whal_sring fresh = {};
    whal_sring_record_init(&fresh, 1, 11, 8, 8, 0);
    fresh.base = bus_of(dma(256));
    EXPECT_EQ(whal_reo_ipc_producer_setup(&fresh, dev->hw_link_id, 2, 1), WHAL_FWD_OK);
    EXPECT_TRUE(in_arena(platform_phys_to_virt(fresh.head_ptr), kArena14, kArena14Bytes));
    EXPECT_TRUE(in_arena(platform_phys_to_virt(fresh.tail_ptr), kArena14, kArena14Bytes));
    EXPECT_EQ(hwio_read(m + WHAL_IPC_CTRL(6)), 0x11u | 2u << 1);
}

TEST_F(UmacRings, IpcRingOnAForeignLinkIsRefusedAndCounted)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 0, 11, 8, 8, 0);
    rec.base = bus_of(dma(256));
    rec.head_ptr = bus_of(dma(4));
    rec.tail_ptr = bus_of(dma(4));
    const uint32_t refused = whal_reo_fwd_refusals();
    const int trace = error_trace_index();
    hw_model::write_log_clear();
    for (uint32_t variant : {0u, 1u}) {
        EXPECT_EQ(whal_reo_ipc_producer_setup(&rec, 4, 1, variant), WHAL_FWD_FOREIGN_LINK);
        EXPECT_EQ(whal_reo_ipc_consumer_setup(&rec, 4, 1, variant), WHAL_FWD_FOREIGN_LINK);
    }
    EXPECT_EQ(whal_reo_fwd_refusals(), refused + 4);
    EXPECT_NE(error_trace_index(), trace);
    EXPECT_FALSE(wrote_in((uint32_t)dev->regs + 0x21000u, (uint32_t)dev->regs + 0x21200u));
    EXPECT_EQ(hwio_read(0xE5944094u), 0u);
    EXPECT_EQ(rec.ipc[2], 0xFFu);
}

TEST_F(UmacRings, IpcConsumerNeedsBothPointerLocations)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 0, 11, 8, 8, 0);
    EXPECT_UMAC_STOPS(whal_reo_ipc_consumer_setup(&rec, 0, 1, 1),
                      "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed",
                      "whal_reo_control",
                      "819");
}

}  // namespace
