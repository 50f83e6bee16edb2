// Queue windows, CBF response rates and transmit traces: the per-queue
// transmit windows against the MAC model's global TSF, the per-queue flag
// bits, the TSF by identifier, the response entries of compressed
// beamforming feedback, the MAC switches of the reset, and trace events 4
// and 5 as the event trace ring keeps them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hw/hw_mac_xmit.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "tests/whal/whal_xmit_ctl_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_rate.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"

namespace whal_xmit_test {
namespace {

using wlan_test::logs_since;

class XmitQueue : public XmitCtl {};

TEST_F(XmitQueue, WindowsOpenAndCloseAgainstTheGlobalTsf)
{
    struct window_case {
        const char *name;
        uint32_t q, start, end;
        uint32_t want_ret;
    };
    const window_case cases[] = {
        {"start = end closes", 3, 50, 50, 0},
        {"start before end opens", 3, 10, 100, WHAL_XMIT_WINDOW_OPEN},
        {"start after end closes", 9, 100, 10, 0},
        {"queue 0 opens", 0, 0, 1, WHAL_XMIT_WINDOW_OPEN},
    };
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        set_reg(0x15454, c.want_ret ? 0u : 0x3FFu);
        const uint32_t before = static_cast<uint32_t>(hw_mac_xmit::global_tsf());
        EXPECT_EQ(whal_xmit_set_queue_window(&dev, c.q, c.start, c.end), c.want_ret);
        const uint32_t after = static_cast<uint32_t>(hw_mac_xmit::global_tsf());
        const uint32_t s = reg(0x154A8 + 4 * c.q), e = reg(0x154D0 + 4 * c.q);
        EXPECT_GE(s, before + c.start);
        EXPECT_LE(s, after + c.start);
        EXPECT_EQ(e - s, c.end - c.start);
        EXPECT_EQ((reg(0x15454) >> c.q) & 1u, c.want_ret ? 1u : 0u);
        EXPECT_EQ(reg(0x15454) & ~(1u << c.q), c.want_ret ? 0u : 0x3FFu & ~(1u << c.q));
    }

    /* The transmit window: start 0 closes but still writes both registers. */
    set_reg(0x15454, 0x3FF);
    hw_model::write_log_clear();
    whal_xmit_set_queue_tx_window(&dev, 2, 0, 30);
    EXPECT_EQ(writes_to(0x154A8 + 8).size(), 1u);
    EXPECT_EQ(reg(0x154D0 + 8) - reg(0x154A8 + 8), 30u);
    EXPECT_EQ(reg(0x15454), 0x3FBu);
    whal_xmit_set_queue_tx_window(&dev, 2, 20, 30);
    EXPECT_EQ(reg(0x154D0 + 8) - reg(0x154A8 + 8), 30u);
    EXPECT_EQ(reg(0x15454), 0x3FFu);

    /* Queues above 9 have no window registers. */
    hw_model::write_log_clear();
    whal_xmit_set_queue_tx_window(&dev, 10, 5, 5);
    EXPECT_EQ(whal_xmit_set_queue_window(&dev, 12, 1, 5), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(XmitQueue, FlagBitsFollowEachQueuesMask)
{
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 1), 3u);
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 1), 4u);
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 1), 5u);
    st->queue_flag_mask[3] = 8;
    st->queue_flag_mask[5] = 8 | 4;
    st->queue_flag_mask[6] = 8; /* a free queue: never touched */
    set_reg(0x154F8, 0);
    set_reg(0x154FC, 0);

    whal_xmit_set_queue_flag_bits(&dev, 8, 1);
    EXPECT_EQ(reg(0x154F8), 1u << (24 + 7)); /* queue 3: byte 3 bit 7 */
    EXPECT_EQ(reg(0x154FC), 1u << (8 + 7));  /* queue 5: byte 1 bit 7 */
    EXPECT_EQ(st->queue_flags[3], 8u);
    EXPECT_EQ(st->queue_flags[4], 0u);
    EXPECT_EQ(st->queue_flags[6], 0u);
    whal_xmit_set_queue_flag_bits(&dev, 4, 1);
    EXPECT_EQ(reg(0x154FC), 1u << (8 + 7) | 1u << (8 + 6));
    EXPECT_EQ(st->queue_flags[5], 12u);
    whal_xmit_set_queue_flag_bits(&dev, 8, 0);
    EXPECT_EQ(reg(0x154F8), 0u);
    EXPECT_EQ(reg(0x154FC), 1u << (8 + 6));
    EXPECT_EQ(st->queue_flags[5], 4u);

    /* A window of queue 5 flags the queues whose mask has bit 5. */
    st->queue_flag_mask[4] = 1u << 5;
    whal_xmit_set_queue_window(&dev, 5, 1, 2);
    EXPECT_EQ(st->queue_flags[4], 1u << 5);
}

TEST_F(XmitQueue, TsfByIdentifier)
{
    set_reg(WHAL_TSF_LO_OFS(0), 0x11111111);
    set_reg(WHAL_TSF_HI_OFS(0), 0x2);
    set_reg(WHAL_TSF_LO_OFS(1), 0x33333333);
    set_reg(WHAL_TSF_HI_OFS(1), 0x4);
    EXPECT_EQ(whal_get_tsf64_by_id(&dev, 0), 0x211111111ull);
    EXPECT_EQ(whal_get_tsf64_by_id(&dev, 1), 0x433333333ull);
    const uint64_t before = hw_mac_xmit::global_tsf();
    const uint64_t g = whal_get_tsf64_by_id(&dev, 2);
    EXPECT_GE(g, before);
    EXPECT_LE(g, hw_mac_xmit::global_tsf());
    /* Identifier 2 reads the global counter; any above 2 reads nothing. */
    uint32_t reads = hw_mac_xmit::global_tsf_reads();
    (void)whal_get_tsf64_by_id(&dev, 2);
    EXPECT_GT(hw_mac_xmit::global_tsf_reads(), reads);
    reads = hw_mac_xmit::global_tsf_reads();
    EXPECT_EQ(whal_get_tsf64_by_id(&dev, 3), 0u);
    EXPECT_EQ(whal_get_tsf64_by_id(&dev, 0xFF), 0u);
    EXPECT_EQ(hw_mac_xmit::global_tsf_reads(), reads);
    /* The 32-bit read is the low word of the same counter. */
    const uint32_t lo = whal_get_global_tsf32(&dev);
    EXPECT_LE(lo - static_cast<uint32_t>(g), 1000000u);
    whal_dev none{};
    EXPECT_EQ(whal_get_global_tsf64(&none), 0u);
}

TEST_F(XmitQueue, CbfRatesFillTheirGroupOnly)
{
    st->bw_class = 4;
    struct cbf_case {
        const char *name;
        uint32_t rate_code, flags, first, code;
        bool su;
    };
    const cbf_case cases[] = {
        {"VHT (type 3): entries 185-189", 3u << 8 | 1u << 5 | 7, 1u << 8 | 1u << 14 | 3u << 15, 185, 3, false},
        {"HE (type 4): entries 190-194", 4u << 8 | 2u << 5 | 5, 0, 190, 4, true},
        {"HT (type 2): entries 200-204", 2u << 8 | 3, 1u << 16, 200, 2, false},
    };
    for (const cbf_case &c : cases) {
        SCOPED_TRACE(c.name);
        whal_resp_entry before[WHAL_RESP_ENTRY_COUNT];
        memcpy(before, st->resp, sizeof(before));
        const uint32_t seq = wlan_log_mem_written();
        whalSetupCbfRateParams(&dev, c.rate_code, c.flags);
        EXPECT_EQ(logs_since(seq, "whalSetupCbfRateParams").size(), 1u);
        for (uint32_t e = 0; e < WHAL_RESP_ENTRY_COUNT; e++) {
            if (e >= c.first && e < c.first + 5)
                continue;
            EXPECT_EQ(memcmp(&before[e], &st->resp[e], sizeof(whal_resp_entry)), 0) << "entry " << e;
        }
        const uint32_t mcs = c.rate_code & 0xF, nss = (c.rate_code >> 5) & 7;
        for (uint32_t k = 0; k < 5; k++) {
            const whal_resp_entry &r = st->resp[c.first + k];
            EXPECT_EQ(bits(r.w[0], 0, 4), c.code) << k;
            EXPECT_EQ(bits(r.w[0], 6, 1), (c.flags >> 8) & 1u) << k;
            EXPECT_EQ(bits(r.w[0], 5, 1), ((c.flags >> 14) & 1u) | (c.su && k > 0 ? 1u : 0u)) << k;
            EXPECT_EQ(bits(r.w[1], 0, 3), nss);
            EXPECT_EQ(bits(r.w[1], 3, 3), k);
            EXPECT_EQ(bits(r.w[1], 6, 2), (c.flags >> 15) & 3u);
            EXPECT_EQ(bits(r.w[1], 8, 4), mcs);
            EXPECT_EQ(bits(r.w[1], 12, 3), nss);
            EXPECT_EQ(bits(r.w[2], 8, 4), mcs);
            EXPECT_EQ(bits(r.w[3], 6, 2), c.su ? 3u : 0u);
            EXPECT_EQ(bits(r.w[4], 13, 3), k);
            /* Programmed into the MAC window with a chain-mask code where
             * the rate exists at the entry's bandwidth (VHT and HT have
             * no 320 MHz rates: entry 4 keeps its powers). */
            if (wal_rate_lookup_by_bw(mcs | nss << 5 | c.code << 8, k) != WAL_RATE_NONE) {
                EXPECT_EQ(reg(WHAL_RESP_ENTRY_REG + 20 * (c.first + k) + 8), r.w[2]) << k;
                EXPECT_NE(bits(r.w[2], 0, 8), 0u) << k;
            } else {
                EXPECT_EQ(bits(r.w[2], 0, 8), 0u) << k;
            }
            /* The second table carries the same rate. */
            EXPECT_EQ(bits(st->cbf2[k].w[2], 8, 4), mcs);
            EXPECT_EQ(bits(st->cbf2[k].w[4], 13, 3), k);
            if (c.code == 4) {
                /* Type 4 marks its second table's words 1 and 3 and the later entries. */
                EXPECT_EQ(bits(st->cbf2[k].w[1], 6, 2), 3u);
                EXPECT_EQ(bits(st->cbf2[k].w[3], 6, 2), 3u);
                EXPECT_EQ(bits(st->cbf2[k].w[0], 5, 1), k > 0 ? 1u : 0u);
            }
        }
    }

    /* The forcing switch replaces the second table's MCS only. */
    st->cbf_force = 1;
    st->cbf_force_mcs = 9;
    const uint32_t seq = wlan_log_mem_written();
    whalSetupCbfRateParams(&dev, 3u << 8 | 4, 0);
    EXPECT_EQ(logs_since(seq, "PF4: change to force PERM").size(), 1u);
    EXPECT_EQ(bits(st->cbf2[1].w[2], 8, 4), 9u);
    EXPECT_EQ(bits(st->resp[186].w[2], 8, 4), 4u);
}

TEST_F(XmitQueue, ResetSwitchesAndPpduFlag)
{
    g_whal_xmit_dbg.dbg_switch = 0;
    set_reg(0x15280, 0xFFFFFFFFu);
    whal_xmit_apply_tx_regs(&dev);
    EXPECT_EQ(g_whal_xmit_dbg.dbg_switch, 1u << 23);
    EXPECT_EQ(reg(0x15278) & (1u << 24), 1u << 24);
    EXPECT_EQ(reg(0x15280), 0xFFFDFFFFu);
    whal_xmit_set_ppdu_flag(dev.regs, 1);
    EXPECT_EQ(reg(0xC5A8) & 1u, 1u);
    whal_xmit_set_ppdu_flag(dev.regs, 0);
    EXPECT_EQ(reg(0xC5A8) & 1u, 0u);
}

/* ---- trace events 4 and 5 in the event trace ring ----------------------------------------- */

alignas(64) uint8_t g_ring_arena[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 4096];

class XmitTrace : public XmitCtl {
protected:
    void SetUp() override
    {
        XmitCtl::SetUp();
        saved_arena_ = *cmnos_allocram_arena_get(WLAN_DBG_TRACE_ARENA);
        cmnos_allocram_arena_set(WLAN_DBG_TRACE_ARENA, g_ring_arena, sizeof(g_ring_arena), 4, WLAN_DBG_TRACE_ARENA);
        wlan_dbg_trace_init();
    }
    void TearDown() override
    {
        const cmnos_allocram_arena &a = saved_arena_;
        cmnos_allocram_arena_set(WLAN_DBG_TRACE_ARENA, (void *)(uintptr_t)a.start, a.size, a.align, a.fallback);
        XmitCtl::TearDown();
    }
    static const uint8_t *last()
    {
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        return c->recs + c->last_slot * WLAN_DBG_TRACE_REC_SIZE;
    }
    cmnos_allocram_arena saved_arena_{};
};

TEST_F(XmitTrace, TracesCarryTheCallerWordsAndATime)
{
    const uint32_t before = static_cast<uint32_t>(hw_mac_xmit::global_tsf());
    whal_xmit_trace3(&dev, 0xA, 0xB, 0xC);
    const uint8_t *r = last();
    EXPECT_EQ(bits(rd32(r + 4), 16, 8), 4u);
    EXPECT_EQ(rd32(r + 4) & 0xFFu, 1u);
    EXPECT_EQ(rd32(r + 8), 0xAu);
    EXPECT_EQ(rd32(r + 12), 0xBu);
    EXPECT_EQ(rd32(r + 16), 0xCu);
    EXPECT_GE(rd32(r + 20), before);
    EXPECT_LE(rd32(r + 20), static_cast<uint32_t>(hw_mac_xmit::global_tsf()));

    /* With bit 0 of the trace switch the time is the system clock less the
     * handle's delta. */
    g_whal_xmit_dbg.trace_byte = 1;
    dev.global_tsf_delta = cmnos_time_us() - 5000;
    whal_xmit_trace4(&dev, 1, 2, 3, 4);
    r = last();
    EXPECT_EQ(bits(rd32(r + 4), 16, 8), 5u);
    EXPECT_EQ(rd32(r + 20), 4u);
    EXPECT_GE(rd32(r + 24), 5000u);
    EXPECT_LT(rd32(r + 24), 5000u + 1000000u);
    g_whal_xmit_dbg.trace_byte = 0;
}

}  // namespace
}  // namespace whal_xmit_test
