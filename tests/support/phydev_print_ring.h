// The chip layer's debug print ring for a test: an arena of its own in
// allocation arena 0 with its bus window in memory-region slot 8, the
// ring installed by debug command 0 and enabled through the control word,
// and what the prints left in it.  The arena and the region row are put
// back when the ring goes; the chip layer's print state is forgotten.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "phy/phydev.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace phydev_rig {

class print_ring {
public:
    print_ring()
    {
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        saved_arena_ = *cmnos_allocram_arena_get(0);
        cmnos_allocram_arena_set(0, arena_, sizeof(arena_), 8, 0);
        platform_mem_region_row_set(
            MEM_REGION_SLOT8, mem_region{.vaddr = (uint32_t)(uintptr_t)arena_, .paddr = kBus, .size = sizeof(arena_)});
        phydev_print_forget();
        const uint32_t args[1] = {0};
        phyDbgCmdInput c{1, args};
        EXPECT_EQ(phyDevApiCall(nullptr, &c, nullptr, 83), 1u);
        uint8_t b[4];
        phyWr32(b, 1u << 28);
        phyDevApiCall(nullptr, (void *)7, b, 365);
    }
    ~print_ring()
    {
        phydev_print_forget();
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        cmnos_allocram_arena_set(
            0, (void *)(uintptr_t)saved_arena_.start, saved_arena_.size, saved_arena_.align, saved_arena_.fallback);
    }
    print_ring(const print_ring &) = delete;
    print_ring &operator=(const print_ring &) = delete;
    /* Everything printed since the ring was installed (no wrap). */
    std::string text() const
    {
        uint8_t out[8] = {};
        phyDevApiCall(nullptr, (void *)7, out, 364);
        const uint32_t used = (phyRd32(out) >> 8) & 0xFFFFFu;
        const uint8_t *ring = phydev_print_buffer();
        return ring == nullptr ? std::string() : std::string((const char *)ring, used);
    }

private:
    static constexpr uint32_t kBus = 0x40000000u;
    alignas(64) static inline uint8_t arena_[PHY_DBG_PRINT_BYTES + 256];
    mem_region saved_row_{};
    cmnos_allocram_arena saved_arena_{};
};

}  // namespace phydev_rig
