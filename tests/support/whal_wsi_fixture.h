// Shared builders of the multi-link reset, doorbell and WSI tests: the UMAC
// fixture with the multi-link block and WSI model installed, an attach in
// multi-link mode 3 (a two-chip group: this chip's link 4, the partner's
// link 3), the event trace ring in an arena of its own, and readers of the
// hardware-tracer markers the recipe writes and of the event trace.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "hw/hw_mlo.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/platform_mlo.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/whal_umac_fixture.h"
#include "whal/whal_hwmlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_mlo_link_testing.h"
#include "whal/whal_umac_cmn.h"
#include "whal/whal_umac_cmn_testing.h"

namespace whal_wsi_test {

using namespace whal_umac_test;

alignas(64) inline uint8_t g_trace_arena[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 4096];

/* One marker of the recipe: its code and 12-bit value. */
struct marker {
    uint32_t code;
    uint32_t value;
    friend bool operator==(const marker &, const marker &) = default;
};

class WsiFixture : public UmacFixture {
protected:
    void SetUp() override
    {
        UmacFixture::SetUp();
        hw_mlo::install();
        whal_mlo_link_reset();
        whal_umac_reset_cfg_init();
        whal_mlo_recovery_started_set(0);
        /* The trace ring takes arena 1 for itself; the rings get theirs back. */
        cmnos_allocram_arena_set(1, g_trace_arena, sizeof(g_trace_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wlan_dbg_trace_init();
        cmnos_allocram_arena_set(1, g_mem + kArena1, kArena1Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        hw_mlo::uninstall();
        whal_mlo_link_reset();
        whal_umac_reset_cfg_init();
        whal_mlo_recovery_started_set(0);
        UmacFixture::TearDown();
    }

    /* Attaches again inside a two-chip multi-link group (mode 3). */
    void attach_mode3()
    {
        whal_detach();
        memset(g_mem, 0, kFree);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_mem + kArena3, kArena3Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_mem + kArena0, kArena0Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(14, g_mem + kArena14, kArena14Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        using namespace mlo_cap_test;
        const wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 4, 1), chip(1, 1, 3, 1)});
        platform_mlo_host_cap_parse(&c);
        ASSERT_EQ(platform_mlo_get_mode(), 3);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
        hw_model::write_log_clear();
    }

    static uint32_t win(uint32_t off) { return WHAL_PMAC0_REGS + off; }
    static uint32_t rd(uint32_t off) { return hwio_read(win(off)); }

    /* The recipe's markers (tracer block 50) since the log was cleared. */
    static std::vector<marker> markers()
    {
        std::vector<marker> out;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == HW_TRACER_MAILBOX && ((w.value >> 20) & 0x3Fu) == WHAL_HWMLO_TRACER_BLOCK)
                out.push_back({(w.value >> 12) & 0xFFu, w.value & 0xFFFu});
        return out;
    }
    /* The markers without the words and register markers of failure
     * dumps (codes 0xF0, 0xFF). */
    static std::vector<marker> steps()
    {
        std::vector<marker> out;
        for (const marker &m : markers())
            if (m.code != WHAL_HWMLO_MARKER_WORD && m.code != 0xFFu)
                out.push_back(m);
        return out;
    }
    static bool has_marker(uint32_t code)
    {
        for (const marker &m : markers())
            if (m.code == code)
                return true;
        return false;
    }

    /* Event-trace records of event id ev since the ring was set up: the
     * module word and the data. */
    static std::vector<std::pair<uint32_t, std::vector<uint8_t>>> traces(uint32_t ev, uint32_t len)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        for (uint32_t i = 0; i < c->wr_cnt && i < c->num_recs; i++) {
            const uint8_t *r = c->recs + i * c->rec_size;
            if (rd32(r + 4) == ev)
                out.emplace_back(rd32(r) & WLAN_DBG_TRACE_W0_MODULE_MASK, std::vector<uint8_t>(r + 8, r + 8 + len));
        }
        return out;
    }

    whal_hwmlo_state *state() const { return dev->hwmlo_state; }
};

}  // namespace whal_wsi_test
