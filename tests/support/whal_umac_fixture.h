// Shared builders of the UMAC ring tests: one DMA block in the image's
// memory-region table that holds the allocation arenas the ring memory
// comes from (3, 0, 1, 5 and 14); an attached WHAL with the SRNG, TCL, TQM
// and WBM models installed; readers of the register write log, the error
// trace and the log; and the death-test wrapper that prints the assertion
// a child stopped with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hw_write_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_sring.h"

namespace whal_umac_test {

constexpr uint32_t kMemBytes = 1024 * 1024;
alignas(128) inline uint8_t g_mem[kMemBytes];

inline uint32_t rd32(const void *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void wr32(void *p, uint32_t v) { memcpy(p, &v, 4); }
inline uint64_t bus_of(const void *p) { return platform_virt_to_phys((uint32_t) reinterpret_cast<uintptr_t>(p)); }

/* Runs body in a child that stops through the assertion path and expects
 * the assertion text msg (a regular expression), source src and line. */
#define EXPECT_UMAC_STOPS(body, msg, src, line)                                                                        \
    PLAT_EXPECT_STOP(body, std::string("desc line=") + (line) + " msg=<" + (msg) + "> file=<" + (src) + ">")

class UmacFixture : public ::testing::Test {
protected:
    /* Layout of g_mem: the arenas, then memory the tests hand out. */
    static constexpr uint32_t kArena3 = 0, kArena3Bytes = 96 * 1024;
    static constexpr uint32_t kArena0 = kArena3 + kArena3Bytes, kArena0Bytes = 320 * 1024;
    static constexpr uint32_t kArena1 = kArena0 + kArena0Bytes, kArena1Bytes = 192 * 1024;
    static constexpr uint32_t kArena5 = kArena1 + kArena1Bytes, kArena5Bytes = 48 * 1024;
    static constexpr uint32_t kArena14 = kArena5 + kArena5Bytes, kArena14Bytes = 32 * 1024;
    static constexpr uint32_t kFree = kArena14 + kArena14Bytes;

    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t) reinterpret_cast<uintptr_t>(g_mem), sizeof(g_mem));
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem + kArena3, kArena3Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + kArena0, kArena0Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(1, g_mem + kArena1, kArena1Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(5, g_mem + kArena5, kArena5Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(14, g_mem + kArena14, kArena14Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        hw_model::reset();
        hw_srng::install();
        hw_tcl::install();
        hw_tqm::install();
        hw_wbm::install();
        hw_tcl::clear();
        hw_tqm::clear();
        hw_wbm::clear();
        saved_flags2_ = whal_cfg_flags2;
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
    }
    void TearDown() override
    {
        hw_tcl::uninstall();
        hw_tqm::uninstall();
        hw_wbm::uninstall();
        whal_detach();
        whal_cfg_flags2 = saved_flags2_;
        platform_mlo_reset();
        platform_mem_region_reset();
    }

    /* The UMAC ring set-up with the register log cleared before it. */
    void rings_up(uint32_t count = 1)
    {
        hw_model::write_log_clear();
        whal_umac_ring_setup(count);
    }

    uint8_t *dma(uint32_t n)
    {
        n = (n + 127) & ~127u;
        EXPECT_LE(kFree + next_ + n, kMemBytes);
        uint8_t *p = g_mem + kFree + next_;
        next_ += n;
        return p;
    }

    static bool in_arena(uint64_t va, uint32_t off, uint32_t bytes)
    {
        auto b = reinterpret_cast<uintptr_t>(g_mem) + off;
        return va >= b && va < b + bytes;
    }

    static std::vector<uint32_t> writes_to(uint32_t addr) { return hw_write_log::writes_to(addr); }
    static bool wrote_in(uint32_t lo, uint32_t hi) { return hw_write_log::wrote_in(lo, hi); }

    /* The error-path trace ring's write index: it moves with each entry. */
    static int error_trace_index() { return cmnos_error_trace_get()->index; }

    /* Log records of format fmt since seq, with their argument words. */
    static std::vector<std::vector<uint32_t>> logs(uint32_t seq, const char *fmt)
    {
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
                out.emplace_back(r.args, r.args + r.nargs);
        }
        return out;
    }

    whal_dev *dev = nullptr;

private:
    uint32_t saved_flags2_ = 0;
    uint32_t next_ = 0;
};

}  // namespace whal_umac_test
