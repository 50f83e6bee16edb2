/*
 * The UMAC interrupt summary (see whal_umac_intr.h).  Registers are chip
 * offsets in the radio's common register window.
 */
#include "pcie_radio/whal/whal_umac_intr.h"

#include <cstring>

#include "chips/pcie/coex.h"
#include "chips/pcie/umac.h"
#include "hw/hwio.h"
#include "pcie_radio/phyrf/phyrf_debug.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/whal/whal_dbg_dump.h"

whal_intr_debug_cfg whal_intr_debug = {0x1014u, 0, 0, 0, {}};
whal_intr_trace_cfg whal_intr_trace = {1, 1, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

whal_umac_intr_ctx *g_ctx;
uint8_t *g_blk_state;
constexpr uint32_t k_ctx_bytes = 240u, k_blk_state_bytes = 428u;
constexpr uint32_t k_fatal_result = 2u;

constexpr uint32_t SRC_TCL0 = 11, SRC_TCL1 = 12, SRC_TQM0 = 13, SRC_TQM1 = 14, SRC_TQM2 = 15, SRC_GXI = 16;
constexpr uint32_t GXI_DROPPED = 0xF000u;   /* bits 12-15 */
constexpr uint32_t TQM2_COUNTED = 0x1FFFEu; /* bits 1-16 */
constexpr uint32_t TQM2_UNCOUNTED = 0x1u;

/* Per source: the bits looked at and the fatal bits. */
struct src_row {
    uint32_t looked, fatal;
};
constexpr src_row k_src[WHAL_UMAC_SOURCES] = {
    {0x001FFFFFu, 0},
    {0x7Fu, 0},
    {0x0000000Fu, 0},
    {0xFF3FFFFFu, 0x003FDFFEu},
    {0x1FFFFFFFu, 0x0003FFFFu},
    {0x1FFFFFFFu, 0x1FFFFFFFu},
    {0x0000FFFFu, 0},
    {0xFFFF000Fu, 0},
    {0xFFFFFFFFu, 0},
    {0x00FFFFFFu, 0x00000008u},
    {0x0000FFFFu, 0},
    {0x0003FFFFu, 0x0003FFFFu},
    {0x00003FFFu, 0x00000001u},
    {0x003FFFFFu, 0x002EFFFFu},
    {0x0FFF0CFFu, 0x0FFF0CFFu},
    {0x0001FFFFu, 0x00006000u},
    {0xFFFF0FFFu, 0x00000EAEu},
};
constexpr uint8_t k_misc_order[] = {16, 7, 6, 8, 9, 10, 3, 4, 5, 2, 0};
constexpr uint8_t k_tcl_order[] = {SRC_TCL0, SRC_TCL1};
constexpr uint8_t k_tqm_order[] = {SRC_TQM2, SRC_TQM1, SRC_TQM0};

uint32_t common(uint32_t off) { return plat_main_window + off; }

uint32_t summary(void)
{
    if (g_ctx == nullptr)
        return 0;
    return hwio_read(common(UMAC_SUMMARY)) & g_ctx->enable_mask;
}

/* One source: acknowledge what status AND enable has, gather it; true
 * when it had fatal bits. */
bool handle_source(uint32_t k)
{
    uint32_t s =
        hwio_read(common(UMAC_SRC_STATUS + 4 * k)) & hwio_read(common(UMAC_SRC_ENABLE + 4 * k)) & k_src[k].looked;
    if (k == SRC_GXI)
        s &= ~GXI_DROPPED;
    const uint32_t fatal = s & k_src[k].fatal;
    if (k == SRC_TQM2 && fatal != 0) {
        whal_mac_dbg_capture_group(WHAL_DUMP_COMMON_F, false);
        whal_dump_umac_status();
    }
    hwio_write(common(UMAC_SRC_STATUS + 4 * k), s);
    const bool counted = k == SRC_TQM2 ? (s & TQM2_COUNTED) != 0 : s != 0;
    if (counted) {
        g_ctx->status_sources |= 1u << k;
        g_ctx->status_bits[k] |= k == SRC_TQM2 ? s & ~TQM2_UNCOUNTED : s;
        g_ctx->count[k]++;
        whal_intr_evt_trace_status(k, s, g_ctx->count[k]);
    }
    if (fatal == 0)
        return false;
    g_ctx->fatal_sources |= 1u << k;
    g_ctx->fatal_bits[k] |= fatal;
    whal_intr_evt_trace_fatal(k, fatal);
    return true;
}

uint32_t handle_group(const uint8_t *order, uint32_t n)
{
    const uint32_t sum = summary();
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; i++)
        if ((sum & 1u << order[i]) != 0 && handle_source(order[i]))
            result = k_fatal_result;
    return result;
}

}  // namespace

void whal_intr_attach(void)
{
    g_ctx = static_cast<whal_umac_intr_ctx *>(cmnos_allocram_soc_arena(k_ctx_bytes));
    memset(g_ctx, 0, sizeof *g_ctx);
    g_ctx->enable_mask = (1u << WHAL_UMAC_SOURCES) - 1u;
    g_blk_state = static_cast<uint8_t *>(cmnos_allocram_soc_arena(k_blk_state_bytes));
    memset(g_blk_state, 0, k_blk_state_bytes);
}

whal_umac_intr_ctx *whal_umac_intr_ctx_get(void) { return g_ctx; }
uint32_t whal_umac_intr_summary(void) { return summary(); }
uint8_t *whal_mac_blk_intr_state(void) { return g_blk_state; }

uint32_t whalProcessUmacMiscIntrHdlr(uint32_t source_id)
{
    if (source_id == SRC_TCL0 || source_id == SRC_TCL1)
        cmnos_assert_fail("whal_interrupt", "whalProcessUmacMiscIntrHdlr", 501);
    if (source_id >= SRC_TQM0 && source_id <= SRC_TQM2)
        cmnos_assert_fail("whal_interrupt", "whalProcessUmacMiscIntrHdlr", 504);
    if (source_id == 1)
        cmnos_assert_fail("whal_interrupt", "whalProcessUmacMiscIntrHdlr", 506);
    if ((summary() & ((1u << WHAL_UMAC_SOURCES) - 1u)) == 0)
        return 0;
    return handle_group(k_misc_order, sizeof k_misc_order);
}

uint32_t whalProcessUmacTclHdlr(void) { return handle_group(k_tcl_order, sizeof k_tcl_order); }
uint32_t whalProcessUmacTqmHdlr(void) { return handle_group(k_tqm_order, sizeof k_tqm_order); }

uint32_t *whal_umac_intr_fatal_slot(uint32_t source_id)
{
    if (source_id >= WHAL_UMAC_SOURCES || g_ctx == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &g_ctx->fatal_bits[source_id];
}

uint32_t *whal_umac_intr_get_fatal(uint32_t source_id, uint32_t *out)
{
    uint32_t *slot = whal_umac_intr_fatal_slot(source_id);
    if (slot != nullptr && out != nullptr)
        *out = *slot;
    return slot;
}

void whal_umac_intr_clear_fatal(uint32_t source_id, uint32_t bits)
{
    whal_mac_intr_debug(nullptr, 1, source_id, bits, 1);
    uint32_t *slot = whal_umac_intr_fatal_slot(source_id);
    if (slot != nullptr)
        *slot &= ~bits;
}

uint32_t whal_umac_intr_is_fatal(uint32_t source_id, uint32_t bits)
{
    if (source_id < SRC_TQM0 || source_id >= WHAL_UMAC_SOURCES)
        return 0;
    return bits & k_src[source_id].fatal;
}

uint32_t whal_tqm_clear_recoverable(uint32_t source_id, uint32_t bits)
{
    uint32_t recoverable;
    if (source_id == SRC_TQM1)
        recoverable = 0x800u;
    else if (source_id == SRC_TQM0)
        recoverable = 0x10000u;
    else
        return 0;
    whal_umac_intr_clear_fatal(source_id, recoverable);
    return bits & ~recoverable;
}

void whal_umac_intr_inject(uint32_t bit, uint32_t mask)
{
    if ((whal_intr_debug.flags & WHAL_INTR_DBG_INJECT) == 0 || g_ctx == nullptr)
        return;
    for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++) {
        if (bit == 1u << k) {
            g_ctx->fatal_sources = bit;
            g_ctx->fatal_bits[k] = mask;
            return;
        }
    }
}

void whal_intr_evt_trace(uint32_t scope, uint32_t id, uint32_t bits, uint32_t count, uint32_t kind, uint32_t mac_id)
{
    const whal_intr_trace_cfg &t = whal_intr_trace;
    if (((kind & 1u) != 0 ? t.evt_trace_status_on : t.evt_trace_fatal_on) == 0)
        return;
    if ((bits & t.evt_trace_bit_filter) == 0 || id >= 32)
        return;
    const uint32_t thread = (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    uint32_t event;
    if (scope == 0) {
        if (t.evt_trace_mac_on == 0 || mac_id != 0 || (t.evt_trace_mac_blk_filter & 1u << id) == 0)
            return;
        event = WHAL_EVT_MAC | thread | (mac_id & 3u) << 28;
    } else {
        if (t.evt_trace_umac_on == 0 || (t.evt_trace_umac_src_filter & 1u << id) == 0)
            return;
        event = WHAL_EVT_UMAC | thread;
    }
    uint32_t payload[6];
    const uint64_t now = cmnos_time_us();
    memcpy(payload, &now, 8);
    payload[2] = id;
    payload[3] = bits;
    payload[4] = count;
    payload[5] = kind & 1u;
    evt_trace_log(event, 0, 3, payload, sizeof payload);
}

void whal_intr_evt_trace_status(uint32_t id, uint32_t bits, uint32_t count)
{
    whal_intr_evt_trace(1, id, bits, count, 1, 0);
}
void whal_intr_evt_trace_fatal(uint32_t id, uint32_t bits) { whal_intr_evt_trace(1, id, bits, 0, 0, 0); }

void whal_mac_intr_debug(whal_dev *dev, uint32_t kind, uint32_t id, uint32_t mask, uint32_t index)
{
    whal_intr_debug_cfg &d = whal_intr_debug;
    const uint32_t id_bit = id < 32 ? 1u << id : 0u;
    if ((d.flags & WHAL_INTR_DBG_HISTORY) != 0 && index < 2) {
        whal_intr_history &h = d.history[index];
        const uint32_t at = (h.next & 0xFu) % WHAL_INTR_HISTORY;
        h.e[at] = whal_intr_hist_entry{cmnos_time_us(), id_bit, mask, static_cast<uint8_t>(kind & 3u), {}};
        h.next = static_cast<uint8_t>((h.next & 0xF0u) | (at + 1) % WHAL_INTR_HISTORY);
    }
    if ((d.flags & WHAL_INTR_DBG_BREAK) == 0 || kind != d.break_kind || id_bit != d.break_id_bit ||
        (mask & d.break_mask) == 0)
        return;
    d.flags |= WHAL_INTR_DBG_MATCHED;
    if (dev != nullptr)
        phyrf_debug_BbDebugCmdD00_k6(dev->phy);
    if ((d.flags & WHAL_INTR_DBG_MATCHED) != 0)
        cmnos_assert_fail("whal_interrupt", "whal_mac_intr_debug", 5044);
}

void whal_umac_intr_forget(void)
{
    g_ctx = nullptr;
    g_blk_state = nullptr;
    whal_intr_debug = whal_intr_debug_cfg{0x1014u, 0, 0, 0, {}};
    whal_intr_trace = whal_intr_trace_cfg{1, 1, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
}
