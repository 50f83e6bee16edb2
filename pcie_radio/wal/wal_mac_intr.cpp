/*
 * The WAL's MAC interrupt handlers (see wal_mac_intr.h).
 */
#include "pcie_radio/wal/wal_mac_intr.h"

#include "chips/pcie/umac.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/coex/whal_coex_isr.h"
#include "pcie_radio/whal/whal_umac_intr.h"

// A UMAC interrupt is split by its summary word into source groups, and each group with a source
// raised runs its handler once. When a TCL, TQM or misc handler reports a fatal result, the
// pending fatal sources are logged, judged against the stop setting below and cleared. Reset
// requests are only recorded here, as a count and a last reason, for others to read. The setting,
// the REO3 counter and the reset record are plain globals shared by all callers.
uint32_t wal_umac_stop_on_fatal = 1;

namespace {

constexpr uint32_t k_fatal_result = 2u;
constexpr uint32_t SRC_REO3 = 9u, REO3_SM_BIT = 0x8u;
constexpr uint32_t SRC_TCL0 = 11u, SRC_TQM0 = 13u;
constexpr uint32_t k_tcl_sources = 0x3u << 11, k_tqm_sources = 0x7u << 13, k_coex_source = 1u << 1;
// Misc is whatever the three other groups leave. With 17 sources, for example, 0x1FFFF without
// 0xF802 gives 0x107FD, which is sources 0, 2 to 10 and 16.
constexpr uint32_t k_misc_sources = ((1u << WHAL_UMAC_SOURCES) - 1u) & ~(k_tcl_sources | k_tqm_sources | k_coex_source);
uint32_t g_reo3_sm;
wal_reset_req g_reset;

/* The fatal line of source id, by its name. */
void log_fatal(uint32_t id, uint32_t bits, uint32_t count)
{
    // Source 1, the coexistence source, and ids above 16 print nothing, though the caller still
    // judges and clears them.
    switch (id) {
    case 0: PCIE_LOG(0, 5, "APB panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 2: PCIE_LOG(0, 5, "MEM panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 3: PCIE_LOG(0, 5, "WBM0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 4: PCIE_LOG(0, 5, "WBM1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 5: PCIE_LOG(0, 5, "WBM2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 6: PCIE_LOG(0, 5, "RE0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 7: PCIE_LOG(0, 5, "REO1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 8: PCIE_LOG(0, 5, "REO2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 9: PCIE_LOG(0, 5, "REO3 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 10: PCIE_LOG(0, 5, "REO4 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 11: PCIE_LOG(0, 5, "TCL0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 12: PCIE_LOG(0, 5, "TCL1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 13: PCIE_LOG(0, 5, "TQM0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 14: PCIE_LOG(0, 5, "TQM1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 15: PCIE_LOG(0, 5, "TQM2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    case 16: PCIE_LOG(0, 5, "GXI panic interrupt mask : 0x%x, total count 0x%x\n", bits, count); break;
    default: break;
    }
}

}  // namespace

uint32_t wal_umac_intr_hdlr(uint32_t group, uint32_t source_id)
{
    uint32_t r;
    if (group == WAL_UMAC_TCL)
        r = whalProcessUmacTclHdlr();
    else if (group == WAL_UMAC_TQM)
        r = whalProcessUmacTqmHdlr();
    else
        r = whalProcessUmacMiscIntrHdlr(source_id);
    whal_umac_intr_ctx *c = whal_umac_intr_ctx_get();
    // The inject debug flag forces the scan below even when the handler's result is not fatal.
    if (c == nullptr || (r != k_fatal_result && (whal_intr_debug.flags & WHAL_INTR_DBG_INJECT) == 0))
        return r;
    // The scan covers the pending fatal sources of any group, so a TCL interrupt can also log and
    // clear a TQM one.
    for (uint32_t id = 0; id < WHAL_UMAC_SOURCES; id++) {
        if ((c->fatal_sources & 1u << id) == 0)
            continue;
        uint32_t bits = 0;
        // A source without a fatal record is skipped with its pending bit left set.
        if (whal_umac_intr_get_fatal(id, &bits) == nullptr)
            continue;
        log_fatal(id, bits, c->count[id]);
        // Under stop-on-fatal, REO3's bit 3 is logged with a state register, cleared and counted,
        // then taken out before the judgement: bits 0x9 are judged as 0x1. With the setting off,
        // the bit goes through the common clear and is not counted.
        if (wal_umac_stop_on_fatal != 0 && id == SRC_REO3 && (bits & REO3_SM_BIT) != 0) {
            PCIE_LOG(0, 5, "SM_IX_2 value:%x", hwio_read(plat_main_window + UMAC_REO_SM_IX2));
            whal_umac_intr_clear_fatal(id, REO3_SM_BIT);
            bits &= ~REO3_SM_BIT;
            g_reo3_sm++;
        }
        // The judgement comes before the clear, so the remaining fatal bits are still recorded
        // when the assert is raised.
        if (wal_umac_stop_on_fatal != 0 && whal_umac_intr_is_fatal(id, bits) != 0)
            cmnos_assert_fail("whal_debug", "whal_debug_test_panic", 6148);
        whal_umac_intr_clear_fatal(id, bits);
        c->fatal_sources &= ~(1u << id);
    }
    return r;
}

uint32_t wal_umac_intr_dispatch(void)
{
    // The summary is read once, so the choice of groups is fixed for this call. TCL0 and TCL1
    // raised together still give one TCL call.
    const uint32_t sum = whal_umac_intr_summary();
    if ((sum & k_tcl_sources) != 0)
        (void)wal_umac_intr_hdlr(WAL_UMAC_TCL, SRC_TCL0);
    if ((sum & k_tqm_sources) != 0)
        (void)wal_umac_intr_hdlr(WAL_UMAC_TQM, SRC_TQM0);
    if ((sum & k_coex_source) != 0)
        (void)wal_coex_umac_intr_hdlr();
    if ((sum & k_misc_sources) != 0)
        (void)wal_umac_intr_hdlr(WAL_UMAC_MISC, 0);
    return 0;
}

uint32_t wal_coex_umac_intr_hdlr(void)
{
    whal_mws_wci2_isr();
    return 0;
}

uint32_t wal_umac_reo3_sm_count(void) { return g_reo3_sm; }

// The pdev is ignored: there is one record for the whole image, and a later request overwrites the
// reason while the count goes on.
void wal_dev_reset_capture(void *, uint32_t reason)
{
    g_reset.requests++;
    g_reset.last_reason = reason;
}

const wal_reset_req *wal_dev_reset_req(void) { return &g_reset; }

int32_t whal_reset_full(uint32_t block, uint32_t chan_mhz, whal_timing_params *record)
{
    // The band edge is inclusive: 2999 gives band 1, 3000 gives band 2.
    return whal_reset_timing_init(block, chan_mhz <= 2999 ? 1u : 2u, record);
}

void wal_mac_intr_forget(void)
{
    // Stop-on-fatal goes back to 1 here, so a caller that wants it off must clear it again
    // afterwards.
    wal_umac_stop_on_fatal = 1;
    g_reo3_sm = 0;
    g_reset = wal_reset_req{};
}
