// Shared builders of the PPDU descriptor filler tests: a MAC handle, DMA
// memory in the image's memory-region table (descriptors, MPDU queues and
// buffers must have bus addresses), a laid-out descriptor with its id word,
// word and TLV readers, and the death-test wrapper that prints the
// assertion a child stopped with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/err/err_kvi_client.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/hca_rig.h"
#include "whal/whal_coex.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"

namespace whal_xmit_test {

constexpr uint32_t kLink = 5;   /* the handle's hardware link id */
constexpr uint32_t kIdLink = 3; /* link bits 21-23 of the descriptor id word */
constexpr uint32_t kIdWord = 0x00612A55u | kIdLink << 21;
constexpr uint32_t kDmaBytes = 3 * 8192;

/* DMA memory: the descriptor block at 0, further buffers from 8192. */
alignas(64) inline uint8_t g_dma[kDmaBytes];
/* The soc arena the transmit state comes from (one state per test). */
alignas(64) inline uint8_t g_xmit_arena[32 * 1024];

inline uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
inline uint32_t bits(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1ull << width) - 1); }
inline uint64_t bus_of(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

/* Runs body in a child that stops through the assertion path and expects
 * the assertion text msg (a regular expression) from source file. */
#define EXPECT_STOPS_IN(body, msg, file)                                                                               \
    PLAT_EXPECT_STOP(body, std::string("msg=<") + (msg) + "> file=<" + (file) + ">")

/* Runs body in a child that stops through the assertion path and expects
 * the assertion text msg (a regular expression) from source "whal_xmit". */
#define EXPECT_XMIT_STOPS(body, msg) PLAT_EXPECT_STOP(body, std::string("msg=<") + (msg) + "> file=<whal_xmit>")

/* Runs body in a child that stops through the assertion path and expects
 * the crash record to name source file and line with the assertion text
 * msg (a regular expression); the exit record must show the recorded stop. */
#define EXPECT_STOPS_AT(body, line, msg, file)                                                                         \
    do {                                                                                                               \
        const std::string rec_path_ = plat_test::arm_exit_record();                                                    \
        EXPECT_EXIT(                                                                                                   \
            {                                                                                                          \
                errPdInit();                                                                                           \
                plat_test::print_desc_on_exit();                                                                       \
                body;                                                                                                  \
                fprintf(stderr, "still running\n");                                                                    \
                exit(0);                                                                                               \
            },                                                                                                         \
            testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),                                                       \
            "desc line=" + std::to_string(line) + " msg=<" + (msg) + "> file=<" + (file) + ">\n$");                    \
        const host::exit_record r_ = plat_test::read_record(rec_path_);                                                \
        EXPECT_EQ(r_.status, plat_test::EXIT_STATUS);                                                                  \
        EXPECT_EQ(r_.u32(plat_test::ERR_FLAGS), plat_test::FLAGS_RECORDED);                                            \
        EXPECT_NE(r_.u32(plat_test::ERR_DESC), 0u);                                                                    \
    } while (0)

/* EXPECT_STOPS_AT for source "whal_xmit". */
#define EXPECT_XMIT_STOPS_AT(body, line, msg) EXPECT_STOPS_AT(body, line, msg, "whal_xmit")

class XmitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_dma, 0, sizeof(g_dma));
        platform_mem_region_set(MEM_REGION_SLOT8, bus_of(g_dma), sizeof(g_dma));
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, g_xmit_arena, sizeof(g_xmit_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_xmit_state_alloc();
        g_whal_xmit_dbg = whal_xmit_dbg{};
        whal_coex_forget();
        whal_coex_attach();
        dev.mac_id = 0;
        dev.pmac_id = 1;
        dev.hw_link_id = kLink;
        dev.regs = WHAL_PMAC0_REGS;
        dev.regs_bus = WHAL_PMAC0_REGS_BUS;
        dev.phy_ctx = phyrf_GetPhyCtx(0);
        /* The component objects as the PHY/RF attach leaves them: the
         * transceiver answers the per-packet power's commands. */
        hca_rig::components_lay();
    }
    void TearDown() override
    {
        whal_xmit_state_forget();
        platform_mem_region_reset();
    }

    /* A descriptor of type laid out for users, with the test's id word. */
    uint8_t *lay_out(uint32_t type, uint32_t users, uint32_t id = kIdWord)
    {
        whal_xmit_ppdu_desc_init(&dev, g_dma, type, 0, users);
        wr32(g_dma + WHAL_PPDU_DESC_ID_OFF, id);
        return g_dma;
    }
    /* DMA memory for queues and buffers, n bytes, 64-byte aligned. */
    uint8_t *dma(uint32_t n)
    {
        n = (n + 63) & ~63u;
        EXPECT_LE(next_ + n, kDmaBytes);
        uint8_t *p = g_dma + next_;
        next_ += n;
        return p;
    }

    static uint32_t type_of(const uint8_t *d) { return d[WHAL_PPDU_DESC_TYPE_OFF]; }
    static uint32_t hw(const uint8_t *d, uint32_t n) { return rd32(d + 4 * n); }
    /* Header address of the TLV at TLV offset off (plus add). */
    static uint8_t *tlv_at(uint8_t *d, uint32_t off) { return d + WHAL_PPDU_DESC_HDR_LEN + off; }
    static uint8_t *tlv(uint8_t *d, const uint16_t *table, uint32_t add = 0)
    {
        return tlv_at(d, table[type_of(d)] + add);
    }
    static uint32_t hdr(const uint8_t *t) { return rd32(t); }
    static uint32_t tag(const uint8_t *t) { return bits(rd32(t), 1, 9); }
    static uint32_t len(const uint8_t *t) { return bits(rd32(t), 10, 12); }
    static uint32_t pw(const uint8_t *t, uint32_t n) { return rd32(t + 8 + 4 * n); }
    static void set_pw(uint8_t *t, uint32_t n, uint32_t v) { wr32(t + 8 + 4 * n, v); }
    /* The 44-byte per-user record idx of the block. */
    static uint8_t *user_rec(uint8_t *d, uint32_t idx)
    {
        return d + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_user_rec_offset[type_of(d)] + 44 * idx;
    }

    whal_dev dev{};

private:
    uint32_t next_ = 8192;
};

}  // namespace whal_xmit_test
