// Shared builders of the hardware scheduler tests: one DMA block in the
// image's memory-region table that holds the allocation arenas, the command
// rings and the descriptors; an attached WHAL with the scheduler model and
// the SRNG model installed; ring and report-ring set-up; a PPDU descriptor
// whose header names its TLV area; readers of the debug trace and the log;
// and the death-test wrapper that prints the assertion a child stopped with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "tests/platform/plat_test_util.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_sring.h"
#include "whal/whal_xmit_desc.h"

namespace whal_hwsch_test {

constexpr uint32_t kMemBytes = 512 * 1024;
alignas(64) inline uint8_t g_mem[kMemBytes];
/* The debug-trace ring: allocated once per process, outside g_mem. */
alignas(64) inline uint8_t g_trace_mem[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 64];

inline uint32_t rd32(const void *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void wr32(void *p, uint32_t v) { memcpy(p, &v, 4); }
inline uint64_t bus_of(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

/* Runs body in a child that stops through the assertion path and expects
 * the assertion text msg (a regular expression), source src and line. */
#define EXPECT_HWSCH_STOPS(body, msg, src, line)                                                                       \
    PLAT_EXPECT_STOP(body, std::string("desc line=") + (line) + " msg=<" + (msg) + "> file=<" + (src) + ">")

class HwschFixture : public ::testing::Test {
protected:
    /* Layout of g_mem: arenas 3, 0 and 1, then memory the tests hand out. */
    static constexpr uint32_t kArena3 = 0, kArena3Bytes = 36 * 1024;
    static constexpr uint32_t kArena0 = kArena3 + kArena3Bytes, kArena0Bytes = 16 * 1024;
    static constexpr uint32_t kArena1 = kArena0 + kArena0Bytes, kArena1Bytes = 192 * 1024;
    static constexpr uint32_t kFree = kArena1 + kArena1Bytes;

    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)bus_of(g_mem), sizeof(g_mem));
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem + kArena3, kArena3Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + kArena0, kArena0Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        if (wlan_dbg_trace_ctl_get()->recs == nullptr) {
            cmnos_allocram_arena_set(1, g_trace_mem, sizeof(g_trace_mem), 8, 1);
            wlan_dbg_trace_init();
        }
        cmnos_allocram_arena_set(1, g_mem + kArena1, kArena1Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        hw_model::reset();
        hw_srng::install();
        hw_hwsch::install();
        hw_hwsch::mac_reset();
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
        ctx = whal_hwsch_ctx_get(0);
        g_whal_hwsch_fes_tail_redirect[0] = 0;
        g_whal_hwsch_drain_wait_on = 1;
        g_whal_hwsch_ring_override_mask = 0;
    }
    void TearDown() override
    {
        hw_hwsch::set_status_writer(nullptr, nullptr);
        hw_hwsch::uninstall();
        whal_detach();
        platform_mlo_reset();
        platform_mem_region_reset();
    }

    uint8_t *dma(uint32_t n)
    {
        n = (n + 63) & ~63u;
        EXPECT_LE(kFree + next_ + n, kMemBytes);
        uint8_t *p = g_mem + kFree + next_;
        next_ += n;
        return p;
    }

    /* Ring r: sub-ring 0 of size0 entries and sub-ring 1 of size1 entries
     * in DMA memory, programmed into the scheduler. */
    void ring(uint32_t r, uint32_t size0, uint32_t size1 = 0)
    {
        whal_hwsch_ring_cfg *cfg = ctx->ring_cfg[r];
        cfg->sub_ring_info[0].base = dma(size0 * WHAL_HWSCH_CMD_LEN);
        cfg->sub_ring_info[0].size = (uint16_t)size0;
        if (size1 != 0) {
            cfg->sub_ring_info[1].base = dma(size1 * WHAL_HWSCH_CMD_LEN);
            cfg->sub_ring_info[1].size = (uint16_t)size1;
            hw_hwsch::set_sub1_base(r, bus_of(cfg->sub_ring_info[1].base));
        }
        whal_hwsch_ring_program(dev, r, size1 != 0);
    }

    void report_rings()
    {
        whal_hwsch_fes_ring_init(dev);
        whal_hwsch_cmd_status_ring_init(dev);
    }

    /* A laid-out descriptor of type whose header words 48 and 52 name its
     * TLV area (bus address, length / 128 in bits 23-31). */
    uint8_t *desc(uint32_t type, uint32_t users = 1)
    {
        uint8_t *d = dma(whal_ppdu_desc_size[type]);
        whal_xmit_ppdu_desc_init(dev, d, type, 0, users);
        const uint32_t area = (whal_ppdu_desc_user_rec_offset[type] + 127u) / 128u;
        wr32(d + 48, (uint32_t)bus_of(d + WHAL_PPDU_DESC_HDR_LEN));
        wr32(d + 52, area << 23);
        return d;
    }

    uint32_t reg(uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }
    void set_reg(uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }

    /* Debug-trace records whose code word is code, since the ring's write
     * count since_cnt. */
    static uint32_t trace_count(uint32_t since_cnt, uint32_t code)
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        uint32_t n = 0;
        for (uint32_t i = since_cnt; i < c->wr_cnt; i++) {
            const uint8_t *r = c->recs + (i % c->num_recs) * c->rec_size;
            if (rd32(r + 4) == code)
                n++;
        }
        return n;
    }
    static uint32_t trace_cnt() { return wlan_dbg_trace_ctl_get()->wr_cnt; }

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
    whal_hwsch_ctx *ctx = nullptr;

private:
    uint32_t next_ = 0;
};

}  // namespace whal_hwsch_test
