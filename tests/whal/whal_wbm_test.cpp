// WBM through its model: the idle link-descriptor ring, the release-path
// switches with a ring that never drains and a path that never goes idle,
// the ring enables by size field, ring 16's entries (a full ring, WBM
// taking them), the receive-descriptor reset, and the shared destination
// ring with a partner link that is not a MAC of this image, and the shared
// source rings with their partner select taken from this chip's row of the
// multi-link chip table.
#include <gtest/gtest.h>

#include "platform/platform_mlo.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_tqm.h"
#include "whal/whal_wbm.h"

namespace {

using namespace whal_umac_test;
using namespace mlo_cap_test;

class Wbm : public UmacFixture {};

TEST_F(Wbm, LinkDescriptorRingOfOneEntryWritesNoEntry)
{
    whal_sring *r17 = whal_ring_table_get(17);
    whal_sring_record_init(r17, 17, 3, 2, 1, 0xFF);
    whal_umac_ring_mem_alloc(r17);
    auto *w = reinterpret_cast<uint32_t *>((uintptr_t)r17->base);
    w[0] = w[1] = 0xA5A5A5A5u;
    hw_model::write_log_clear();
    whal_wbm_link_desc_init();
    EXPECT_EQ(w[0], 0xA5A5A5A5u);
    EXPECT_EQ(writes_to(WHAL_WBM_IDLE_LINK_HEAD), std::vector<uint32_t>{0u});
}

TEST_F(Wbm, WbmHoldsTheAttachsDescriptorsLessOne)
{
    whal_sring *r17 = whal_ring_table_get(17);
    whal_umac_ring_mem_alloc(r17);
    hw_wbm::idle_link_ring(bus_of(reinterpret_cast<void *>((uintptr_t)r17->base)), r17->ring_sz);
    whal_wbm_link_desc_init();
    const std::vector<uint64_t> links = hw_wbm::idle_links();
    ASSERT_EQ(links.size(), r17->num_entries - 1u);
    for (size_t i = 0; i < links.size(); i++) {
        EXPECT_EQ(links[i] % 128, 0u);
        if (i > 0) {
            EXPECT_EQ(links[i] - links[i - 1], 128u);
        }
    }
}

TEST_F(Wbm, ReleaseSwitchOffWithARingThatNeverDrainsGivesUpAfterFourMilliseconds)
{
    /* Ring 42: a hardware producer one entry ahead of its consumer. */
    whal_sring r42 = {};
    whal_sring_record_init(&r42, 42, 8, 2, 8, 0);
    auto *ptrs = reinterpret_cast<uint32_t *>(dma(8));
    r42.head_ptr = (uintptr_t)&ptrs[0];
    r42.tail_ptr = (uintptr_t)&ptrs[1];
    ptrs[0] = 2;
    whal_ring_table_set(42, &r42);
    hwio_write(WHAL_WBM_REL_RING_SZ, 64u << 8);
    hwio_write(WHAL_WBM_ENABLE_A, 1u << 5);
    whal_wbm_dev_id_set(0);
    const uint32_t before = whal_wbm_release_timeouts();
    const int trace = error_trace_index();
    uint64_t t0 = cmnos_time_us();
    whal_wbm_release_enable(0);
    uint64_t took = cmnos_time_us() - t0;
    EXPECT_GE(took, 4000u);
    EXPECT_LT(took, 1000000u);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_A) & (1u << 5), 1u << 5);
    EXPECT_EQ(whal_wbm_release_timeouts(), before + 1);
    EXPECT_NE(error_trace_index(), trace);

    /* Drained, the path is switched off; a path held busy is waited for
     * 80 polls of 50 microseconds and traced. */
    ptrs[1] = 2;
    hw_wbm::hold_busy(hw_wbm::idle::release, true);
    t0 = cmnos_time_us();
    whal_wbm_release_enable(0);
    took = cmnos_time_us() - t0;
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_A) & (1u << 5), 0u);
    EXPECT_GE(took, 4000u);
    EXPECT_EQ(whal_wbm_release_timeouts(), before + 2);
    hw_wbm::hold_busy(hw_wbm::idle::release, false);
    whal_wbm_release_enable(1);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_A) & (1u << 5), 1u << 5);
    whal_ring_table_set(42, nullptr);
}

TEST_F(Wbm, SecondReleasePathSwitchesOnlyWithARingSize)
{
    whal_wbm_release2_enable(1);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_B), 0u);
    hwio_write(WHAL_WBM_REL2_RING_SZ, 8u << 8);
    whal_wbm_release2_enable(1);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_B), 1u << 4);
    hw_wbm::hold_busy(hw_wbm::idle::release2, true);
    const uint32_t before = whal_wbm_release_timeouts();
    whal_wbm_release2_enable(0);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_B), 0u);
    EXPECT_EQ(whal_wbm_release_timeouts(), before + 1);
}

TEST_F(Wbm, EnableRingsEnablesExactlyTheRingsWithASize)
{
    struct row {
        uint32_t ring_reg, value;
    };
    /* Sizes in bits 8-23 (bits 8-27 for the wide ones); bits outside do
     * not count. */
    const row rows[] = {{0xE5A34308u, 1u << 8},
                        {0xE5A34560u, 0xFF000000u},
                        {0xE5A34A10u, 0x00FFFF00u},
                        {0xE5A34E0Cu, 1u << 27},
                        {0xE5A350DCu, 1u << 8},
                        {0xE5A34D94u, 0xFFu}};
    for (const row &r : rows)
        hwio_write(r.ring_reg, r.value);
    hwio_write(WHAL_WBM_ENABLE_A, 0xFFFFFFFFu);
    whal_wbm_enable_rings();
    EXPECT_EQ(hwio_read(WHAL_WBM_CTRL) & 0x7Du, 0x7Du);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_A), 1u << 2);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_B), 1u << 1);
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_C), 1u << 1 | 1u << 8);

    /* After the UMAC ring set-up the firmware-to-WBM ring has its size. */
    rings_up(1);
    whal_wbm_enable_rings();
    EXPECT_EQ(hwio_read(WHAL_WBM_ENABLE_A) & (1u << 4), 1u << 4);
}

TEST_F(Wbm, FullRingSixteenGivesNoEntry)
{
    rings_up(1);
    whal_sring *r16 = whal_ring_table_get(16);
    hw_srng::hold(WBM_FW_GROUP, true);
    for (uint32_t i = 0; i + 1 < r16->num_entries; i++) {
        auto *e = static_cast<uint32_t *>(whal_wbm_alloc_entry());
        ASSERT_NE(e, nullptr) << i;
        e[0] = i;
        whal_wbm_post_entry(e);
    }
    EXPECT_EQ(whal_wbm_alloc_entry(), nullptr);
    EXPECT_EQ(r16->ep[0].rw_state.idle, 1u);
    /* WBM runs again and takes them all, in order. */
    hw_srng::hold(WBM_FW_GROUP, false);
    const std::vector<uint32_t> taken = hw_wbm::fw_entries();
    ASSERT_EQ(taken.size(), 8u * (r16->num_entries - 1u));
    EXPECT_EQ(taken[8 * 5], 5u);
    EXPECT_NE(whal_wbm_alloc_entry(), nullptr);
}

TEST_F(Wbm, ReceiveDescriptorReset)
{
    uint32_t d[10] = {6u << 4, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    whal_wbm_rx_desc_reset(d);
    EXPECT_EQ(d[8], 0u);
    EXPECT_EQ(d[9], 0xFFFFFF00u);
    EXPECT_UMAC_STOPS(
        {
            uint32_t bad[10] = {5u << 4};
            whal_wbm_rx_desc_reset(bad);
        },
        "Assertion \\(rx_desc_t != NULL\\) && \\(rx_desc_t->descriptor_header.buffer_type == 6\\) failed",
        "whal_wbm_mgmt",
        "553");
}

TEST_F(Wbm, SharedDestinationRingOnAForeignLinkIsRefused)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 42, 11, 8, 8, 0);
    rec.base = bus_of(dma(256));
    rec.head_ptr = bus_of(dma(4));
    rec.tail_ptr = bus_of(dma(4));
    const uint32_t refused = whal_wbm_fwd_refusals();
    const int trace = error_trace_index();
    hw_model::write_log_clear();
    EXPECT_EQ(whal_wbm_mlo_dst_ring_setup(&rec, 0, 4, 0), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_wbm_fwd_refusals(), refused + 1);
    EXPECT_NE(error_trace_index(), trace);
    EXPECT_FALSE(wrote_in((uint32_t)dev->regs + 0x21000u, (uint32_t)dev->regs + 0x21200u));
    EXPECT_EQ(hwio_read(0xE5A34018u), 0u);

    /* A local link: channel 9 programmed, bit 2 of 0xE5A34018 set. */
    EXPECT_EQ(whal_wbm_mlo_dst_ring_setup(&rec, 2, dev->hw_link_id, 1), WHAL_FWD_OK);
    EXPECT_EQ(whal_ring_table_get(43), &rec);
    EXPECT_EQ(hwio_read((uint32_t)dev->regs + WHAL_FWD_TARGET(9) + WHAL_FWD_CFG), 2u << 1 | 0x41u);
    EXPECT_EQ(hwio_read(0xE5A34018u), 1u << 2);
    whal_ring_table_set(42, nullptr);
    whal_ring_table_set(43, nullptr);
}

TEST_F(Wbm, InternalRingHasBothEndsInOneGroupAndNoPointerLocations)
{
    whal_sring rec = {};
    whal_sring_record_init(&rec, 15, 8, 2, 18, 0xFF);
    whal_umac_ring_mem_alloc(&rec);
    whal_wbm_internal_ring_setup(&rec);
    EXPECT_EQ(rec.head_ptr, 0u);
    EXPECT_EQ(rec.tail_ptr, 0u);
    EXPECT_EQ(rec.flags & 6u, 6u);
    EXPECT_EQ(rec.ep[0].hw.regs, 0xE5A34D3Cu);
    EXPECT_EQ(rec.ep[1].hw.regs, 0xE5A34D3Cu);
    EXPECT_EQ(hwio_read(0xE5A34D3Cu + SRNG_R_ENTRY_SZ), 2u);
    EXPECT_EQ(hwio_read(0xE5A34D3Cu + SRNG_R_BASE_HI) >> 8, 36u);
}

}  // namespace

namespace {

/* A shared source ring record with its memory. */
struct shared_src {
    whal_sring rec = {};
    explicit shared_src(uint8_t *mem)
    {
        whal_sring_record_init(&rec, 44, 11, 8, 8, 0);
        rec.base = bus_of(mem);
    }
};

/* Writes of the forwarding channels and the WBM control registers, in order. */
std::vector<hw_model::hw_write> fwd_and_ctrl_writes(const whal_dev *dev)
{
    std::vector<hw_model::hw_write> out;
    const uint32_t lo = (uint32_t)dev->regs + 0x21000u, hi = (uint32_t)dev->regs + 0x21200u;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if ((w.addr >= lo && w.addr < hi) || (w.addr >= WHAL_WBM_CTRL && w.addr < WHAL_WBM_CTRL + 0x40u))
            out.push_back(w);
    return out;
}

TEST_F(Wbm, SharedSourceRingsSelectThePartnerOfThisChipsRow)
{
    struct row {
        const char *name;
        wlfw_host_cap_req_msg cap;
        uint32_t sel_a, sel_b; /* partner select written by set-up a, b */
        bool two_chips;
    };
    const row rows[] = {
        /* chip 1 next to chip 3 (slot 0) and chip 0 (slot 1) */
        {"three chips, partners 3 and 0",
         cap_v2(1,
                3,
                0,
                {{chip(1, 1, 1, 1), {chip(3, 1, 3, 1), chip(0, 1, 0, 1)}},
                 {chip(3, 1, 3, 1), {}},
                 {chip(0, 1, 0, 1), {}}}),
         0x19u,
         0x03u,
         false},
        /* chip 1 next to chip 2 only: slot 1 empty */
        {"two chips, partner 2",
         cap_v2(1, 2, 0, {{chip(1, 1, 1, 1), {chip(2, 1, 2, 1)}}, {chip(2, 1, 2, 1), {}}}),
         0x07u,
         0x01u,
         true},
        /* no multi-link configuration: this chip has no row */
        {"no configuration", wlfw_host_cap_req_msg{}, 0x01u, 0x01u, false},
    };
    const uint64_t src_a = whal_sring_reg_bus(0xE5A35360u), src_b = whal_sring_reg_bus(0xE5A353F0u);
    const uint32_t ta = (uint32_t)dev->regs + WHAL_FWD_TARGET(2), tb = (uint32_t)dev->regs + WHAL_FWD_TARGET(8);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        platform_mlo_host_cap_parse(&r.cap);
        for (uint32_t reg : {WHAL_WBM_FWD_SEL_A, WHAL_WBM_FWD_SEL_B, WHAL_WBM_ENABLE_C})
            hwio_write(reg, 0);
        shared_src a(dma(256)), b(dma(256));
        hw_model::write_log_clear();
        ASSERT_EQ(whal_wbm_mlo_ring_setup(&a.rec, dev->hw_link_id, 2, 0), WHAL_FWD_OK);
        ASSERT_EQ(whal_wbm_mlo_ring_setup(&b.rec, dev->hw_link_id, 5, 1), WHAL_FWD_OK);
        std::vector<hw_model::hw_write> want = {
            {ta + WHAL_FWD_CFG, 2u << 1 | 0xB1u},
            {ta + WHAL_FWD_ENABLE, 1},
            {ta + WHAL_FWD_SRC_LO, (uint32_t)src_a},
            {ta + WHAL_FWD_SRC_HI, (uint32_t)(src_a >> 32) & 0xFFu},
            {ta + WHAL_FWD_ENABLE, 1},
            {WHAL_WBM_FWD_SEL_A, r.sel_a},
        };
        if (r.two_chips)
            want.push_back({WHAL_WBM_FWD_SEL_B, 0}); /* bit 0 cleared of a register still 0 */
        want.push_back({WHAL_WBM_ENABLE_C, 1u << 9});
        for (const hw_model::hw_write &w :
             std::vector<hw_model::hw_write>{{tb + WHAL_FWD_CFG, 5u << 1 | 0x51u},
                                             {tb + WHAL_FWD_ENABLE, 1},
                                             {tb + WHAL_FWD_SRC_LO, (uint32_t)src_b},
                                             {tb + WHAL_FWD_SRC_HI, (uint32_t)(src_b >> 32) & 0xFFu},
                                             {tb + WHAL_FWD_ENABLE, 1},
                                             {WHAL_WBM_FWD_SEL_B, r.sel_b}})
            want.push_back(w);
        if (r.two_chips)
            want.push_back({WHAL_WBM_FWD_SEL_A, r.sel_a & ~1u});
        want.push_back({WHAL_WBM_ENABLE_C, 1u << 9 | 1u << 10});
        EXPECT_EQ(fwd_and_ctrl_writes(dev), want);

        /* Each ring's producer is in its group, forwarding into its channel. */
        EXPECT_EQ(a.rec.ep[0].hw.regs, 0xE5A352E8u);
        EXPECT_EQ(b.rec.ep[0].hw.regs, 0xE5A35378u);
        EXPECT_EQ(hwio_read(0xE5A352E8u + SRNG_R_FWD_ADDR_LO), (uint32_t)(dev->regs_bus + WHAL_FWD_TARGET(2)));
        EXPECT_EQ(hwio_read(0xE5A35378u + SRNG_R_FWD_ADDR_LO), (uint32_t)(dev->regs_bus + WHAL_FWD_TARGET(8)));
    }
}

TEST_F(Wbm, SharedSourceRingGetsPointerWordsOnceAndRefusesAForeignLink)
{
    shared_src s(dma(256));
    const uint32_t refused = whal_wbm_fwd_refusals();
    const int trace = error_trace_index();
    hw_model::write_log_clear();
    EXPECT_EQ(whal_wbm_mlo_ring_setup(&s.rec, 5, 1, 0), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_wbm_mlo_ring_setup(&s.rec, 5, 1, 1), WHAL_FWD_FOREIGN_LINK);
    EXPECT_EQ(whal_wbm_fwd_refusals(), refused + 2);
    EXPECT_NE(error_trace_index(), trace);
    EXPECT_TRUE(fwd_and_ctrl_writes(dev).empty());
    EXPECT_EQ(s.rec.ep[0].hw.fwd_mode, 0u);

    /* The pointer words came from the multi-link arena and stay. */
    const uint64_t hp = s.rec.head_ptr, tp = s.rec.tail_ptr;
    EXPECT_TRUE(in_arena(platform_phys_to_virt(hp), kArena14, kArena14Bytes));
    EXPECT_TRUE(in_arena(platform_phys_to_virt(tp), kArena14, kArena14Bytes));
    EXPECT_NE(hp, tp);
    EXPECT_EQ(s.rec.flags & 7u, 7u);
    EXPECT_EQ(whal_wbm_mlo_ring_setup(&s.rec, dev->hw_link_id, 1, 0), WHAL_FWD_OK);
    EXPECT_EQ(s.rec.head_ptr, hp);
    EXPECT_EQ(s.rec.tail_ptr, tp);
}

}  // namespace
