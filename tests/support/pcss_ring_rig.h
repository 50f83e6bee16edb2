// PCSS 0's rings over the M3 model: the model's ring-set area and
// doorbell installed, a PHY handle of PHY 0, and a soc arena mapped to a
// bus address for the buffer rings' DMA buffers.  Tests that set up the
// rings derive from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_pcss_ipc.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace pcss_ring_rig {

constexpr uint64_t kArenaBus = 0x4C000000u;
constexpr uint32_t kArenaBytes = 64u * 1024u;

class Rig : public ::testing::Test {
protected:
    alignas(64) static inline uint8_t arena_[kArenaBytes];
    mem_region saved_row_{};
    phyrf_phy_ctx phy_{};

    void SetUp() override
    {
        phyrf_pcss_ipc_reset();
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_row_set(
            MEM_REGION_SLOT8,
            mem_region{.vaddr = (uint32_t)(uintptr_t)arena_, .paddr = kArenaBus, .size = kArenaBytes});
        memset(arena_, 0, sizeof arena_);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena_, sizeof arena_, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ASSERT_TRUE(hw_pcss_ipc::install());
        phy_.phy_id = 0;
        phy_.regs = PHY0_BASE;
    }
    void TearDown() override
    {
        hw_pcss_ipc::uninstall();
        phyrf_pcss_ipc_reset();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
    }
    /* The area's words, as the model holds them. */
    static std::vector<uint32_t> area()
    {
        std::vector<uint32_t> w;
        for (uint32_t off = 0; off < PHY_PCSS_RINGSET_BYTES; off += 4)
            w.push_back(hw_pcss_ipc::word(off));
        return w;
    }
    /* The header offset (from the area) of ring r; 0 when absent. */
    static uint32_t hdr(uint32_t r)
    {
        const uint32_t o = hw_pcss_ipc::word(PHY_PCSS_HDR_TABLE_OFF + 4u * r);
        return o == 0 ? 0u : o - PHY_PCSS_RINGSET_OFF;
    }
    static std::vector<uint32_t> header(uint32_t r)
    {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 10; i++)
            w.push_back(hw_pcss_ipc::word(hdr(r) + 4u * i));
        return w;
    }
};

}  // namespace pcss_ring_rig
