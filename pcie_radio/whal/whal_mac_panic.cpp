/*
 * The MAC blocks' panic and error handlers (see whal_mac_panic.h).  Block
 * registers are offsets of the MAC window (dev->base); every log is of
 * module 19 at level 5.
 */
#include "pcie_radio/whal/whal_mac_panic.h"

#include "chips/pcie/mac.h"
#include "chips/pcie/mac_blk_intr.h"
#include "chips/pcie/mac_recovery.h"
#include "hw/hwio.h"
#include "pcie_radio/phyrf/phyrf_debug.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/whal/whal_attach.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/whal/whal_recovery_check.h"
#include "pcie_radio/whal/whal_umac_intr.h"

#define PANIC_LINE(name, dev, mask, count)                                                                             \
    PCIE_LOG(19,                                                                                                       \
             5,                                                                                                        \
             name " panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",                                     \
             whal_dev_mac_id(dev),                                                                                     \
             mask,                                                                                                     \
             count)
#define WDOG_LINE(name, dev, mask, count)                                                                              \
    PCIE_LOG(19,                                                                                                       \
             5,                                                                                                        \
             name " WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",                                \
             whal_dev_mac_id(dev),                                                                                     \
             mask,                                                                                                     \
             count)

whal_panic_settings whal_panic_cfg = {1, 1, 1, 1, 5, 0};

namespace {

constexpr whal_panic_settings k_settings_start = {1, 1, 1, 1, 5, 0};
constexpr uint32_t k_capture_marker = 11u, k_panic_marker = 23u;
constexpr uint32_t k_txpcu_no_reset = 5u;
constexpr uint32_t k_last_panic_word = 23u, k_last_error_word = 17u, k_unused_id = 4u;

/* Fatal (F) and escalation (X) masks of the blocks that use the policy. */
constexpr uint32_t F_TXDMA = 0x10EEu;
constexpr uint32_t F_RXDMA = 0x600006u, F_RXDMA_SRC = 0x3FFC0u, F_RXDMA_DST = 0xFF0u, F_RXDMA1_DST = 0x4u;
constexpr uint32_t F_PDG = 0x21BFu, X_PDG = 0x97u;
constexpr uint32_t F_HWSCH = 0x180C00u, X_HWSCH = 0x7u;
constexpr uint32_t F_MXI = 0x9u, X_MXI = 0x1u;
constexpr uint32_t F_AMPI = 0x7u, X_AMPI = 0x3u;
constexpr uint32_t F_RXOLE = 0x804u, F_SFM = 0x19u;

constexpr uint32_t B0 = 1u << 0, B1 = 1u << 1, B2 = 1u << 2, B3 = 1u << 3, B4 = 1u << 4;

whal_capture_req g_capture;
whal_reset_ctx g_reset_ctx_static;
whal_reset_ctx *g_reset_ctx_at = &g_reset_ctx_static;

whal_mac_intr_state *state(void) { return whal_mac_intr_state_get(); }

/* The block's mask (0 without state or slot) and its count. */
uint32_t panic_mask_of(whal_dev *dev, uint32_t id)
{
    uint32_t m = 0;
    (void)whal_mac_get_panic_mask(dev, id, &m);
    return m;
}
uint32_t error_mask_of(whal_dev *dev, uint32_t id)
{
    uint32_t m = 0;
    (void)whal_mac_get_error_mask(dev, id, &m);
    return m;
}
uint32_t count_of(uint32_t id)
{
    whal_mac_intr_state *s = state();
    return s != nullptr && id < WHAL_BLK_COUNTS ? s->count[id] : 0u;
}

/* Counts one event of a statistics counter (none before the attach). */
void bump(uint32_t whal_mac_stats::*field)
{
    whal_mac_stats *st = whal_mac_stats_get();
    if (st != nullptr)
        st->*field += 1;
}

uint32_t reg(whal_dev *dev, uint32_t off) { return hwio_read(dev->base + off); }

/* The panic policy with fatal mask f and, when has_x, escalation mask x. */
uint32_t policy(whal_dev *dev, uint32_t mask, uint32_t f, uint32_t x, bool has_x)
{
    if ((mask & f) != 0 && dev->panic_trace_mode != 0) {
        switch (dev->panic_trace_mode) {
        case 1: cmnos_error_trace_record(); return 0;
        case 2: return 1;
        case 3: {
            const uint32_t code = (dev->panic_trace_cfg >> 2) & 0xFFu;
            whal_panic_trace_marker(code | (dev->mode & 3u) << 8);
            trace_port_notify_panic(code);
            return 1;
        }
        default: return 0;
        }
    }
    if (whal_panic_cfg.reset_on_panic != 0)
        return 1;
    if (has_x && whal_panic_cfg.escalate_on_panic != 0 && (mask & x) != 0)
        return 1;
    whal_soft_assert((mask & f) == 0 ? 1u : 0u);
    return 0;
}

uint32_t policy_fx(whal_dev *dev, uint32_t mask, uint32_t f, uint32_t x) { return policy(dev, mask, f, x, true); }
uint32_t policy_f(whal_dev *dev, uint32_t mask, uint32_t f) { return policy(dev, mask, f, 0, false); }

bool reset_held(void) { return g_reset_ctx_at->saved_timer[1] != 0; }

/* TXPCU step 4: one bit counted and judged by itself (no escalation). */
bool txpcu_judge(whal_dev *dev, uint32_t bit) { return policy_f(dev, bit, bit) != 0; }

}  // namespace

whal_mac_intr_state *whal_mac_intr_state_get(void)
{
    return reinterpret_cast<whal_mac_intr_state *>(whal_mac_blk_intr_state());
}

whal_mac_stats *whal_mac_stats_get(void) { return reinterpret_cast<whal_mac_stats *>(whal_stats_rec()); }

uint32_t *whal_mac_panic_slot(whal_mac_intr_state *s, uint32_t id)
{
    if (s == nullptr || id == k_unused_id || (id > k_last_panic_word && id != WHAL_BLK_MCMN)) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &s->panic_mask[id == WHAL_BLK_MCMN ? WHAL_BLK_WORDS - 1 : id];
}

uint32_t *whal_mac_error_slot(whal_mac_intr_state *s, uint32_t id)
{
    if (s == nullptr || id == k_unused_id || id > k_last_error_word) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &s->error_mask[id];
}

uint32_t *whal_mac_get_panic_mask(whal_dev *, uint32_t id, uint32_t *out)
{
    uint32_t *slot = whal_mac_panic_slot(state(), id);
    if (slot != nullptr && out != nullptr)
        *out = *slot;
    return slot;
}

uint32_t *whal_mac_get_error_mask(whal_dev *, uint32_t id, uint32_t *out)
{
    uint32_t *slot = whal_mac_error_slot(state(), id);
    if (slot != nullptr && out != nullptr)
        *out = *slot;
    return slot;
}

void whal_mac_intr_clear(whal_dev *dev, uint32_t id, uint32_t mask, uint32_t is_error)
{
    whal_mac_intr_debug(dev, 0, id, mask, dev != nullptr ? whal_dev_mac_id(dev) : 0u);
    uint32_t *slot = is_error != 0 ? whal_mac_error_slot(state(), id) : whal_mac_panic_slot(state(), id);
    if (slot != nullptr)
        *slot &= ~mask;
}

void whal_mac_error_clear(whal_dev *dev, uint32_t id, uint32_t mask) { whal_mac_intr_clear(dev, id, mask, 1); }

void whal_mac_intr_inject(uint32_t bit, uint32_t mask, uint32_t is_error, uint32_t mac_id)
{
    whal_mac_intr_state *s = state();
    if ((whal_intr_debug.flags & WHAL_INTR_DBG_INJECT) == 0 || s == nullptr || mac_id != 0)
        return;
    uint32_t id = WHAL_BLK_COUNTS;
    for (uint32_t k = 0; k < WHAL_BLK_COUNTS; k++)
        if (bit == 1u << k)
            id = k;
    if (id == WHAL_BLK_COUNTS || (id > k_last_panic_word && id != WHAL_BLK_MCMN))
        return;
    const uint32_t word = id == WHAL_BLK_MCMN ? WHAL_BLK_WORDS - 1 : id;
    if (is_error != 0) {
        s->error_blocks = bit;
        s->error_mask[word] = mask;
    } else {
        s->panic_blocks = bit;
        s->panic_mask[word] = mask;
    }
}

void whal_panic_trace_marker(uint32_t value) { whal_debug_marker_write(nullptr, k_panic_marker, value); }

void whal_soft_assert(uint32_t condition)
{
    if (condition == 0)
        cmnos_error_trace_record();
}

void whal_txpcu_debug_dump(whal_dev *dev)
{
    const uint32_t state_w = reg(dev, MAC_TXPCU_DEBUG_STATE) & MAC_TXPCU_DEBUG_STATE_BITS;
    const uint32_t fes0 = reg(dev, MAC_TXPCU_TX_FES_0), fes1 = reg(dev, MAC_TXPCU_TX_FES_1);
    const uint32_t fes2 = reg(dev, MAC_TXPCU_TX_FES_2);
    const uint32_t ie = reg(dev, MAC_TXPCU_INT_OR_ERR) & MAC_TXPCU_INT_OR_ERR_BITS;
    const uint32_t last_mask = reg(dev, MAC_TXPCU_LAST_INT_MASK) & MAC_TXPCU_LAST_INT_MASK_BITS;
    const uint32_t last = reg(dev, MAC_TXPCU_LAST_INT);
    hwio_write(dev->base + MAC_TXPCU_DBG_SEL, MAC_TXPCU_DBG_SEL_VALUE);
    const uint32_t upper = reg(dev, MAC_TXPCU_DBG_FLAG) & MAC_TXPCU_TRACE_UPPER_BITS;
    PCIE_LOG(19,
             5,
             "TXPCU_R1_DEBUG registers : DEBUG_STATE 0x%x TX_FES_0 0x%x TX_FES_1 0x%x TX_FES_2 0x%x "
             "INT_OR_ERR_STATUS 0x%x LAST_INT_OR_ERR_STATUS_MASK 0x%x LAST_INT_OR_ERR_STATUS 0x%x "
             "TRACE_BUS_UPPER 0x%x \n",
             state_w,
             fes0,
             fes1,
             fes2,
             ie,
             last_mask,
             last,
             upper);
}

uint32_t whal_debug_trigger_capture(whal_dev *dev, uint32_t code)
{
    whal_debug_marker_write(dev, k_capture_marker, (whal_dev_mac_id(dev) & 3u) | code << 12);
    g_capture.count++;
    g_capture.last_code = code;
    return 0;
}

const whal_capture_req *whal_capture_req_get(void) { return &g_capture; }

void whal_rxpcu_fsm_status_log(whal_dev *dev)
{
    PCIE_LOG(19,
             5,
             "RXPCU_FSM_STATUS 0/1/2: 0x%x, 0x%x, 0x%x, SFM_R0_AVAILABLE_BUFFERS : 0x%x ",
             reg(dev, MAC_RXPCU_FSM0),
             reg(dev, MAC_RXPCU_FSM1),
             reg(dev, MAC_RXPCU_FSM2),
             reg(dev, MAC_SFM_AVAIL_BUFS) & MAC_SFM_AVAIL_BUFS_BITS);
}

whal_reset_ctx *whal_reset_ctx_get(void) { return g_reset_ctx_at; }

void whal_reset_ctx_install(whal_reset_ctx *ctx)
{
    g_reset_ctx_at = ctx != nullptr ? ctx : &g_reset_ctx_static;
    *g_reset_ctx_at = whal_reset_ctx{};
}

uint32_t whalProcessTxdmaPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_TXDMA);
    PANIC_LINE("TXDMA", dev, mask, count_of(WHAL_BLK_TXDMA));
    uint32_t r;
    if ((mask & B1) != 0) {
        bump(&whal_mac_stats::txdma_panic_stuck);
        r = whal_panic_cfg.reset_on_hang != 0 ? 1u : policy_f(dev, mask, mask);
    } else if ((mask & B2) != 0) {
        bump(&whal_mac_stats::txdma_panic_recovered);
        (void)whal_debug_trigger_capture(dev, 15);
        r = 0;
    } else {
        bump(&whal_mac_stats::txdma_panic_other);
        r = policy_f(dev, mask, F_TXDMA);
    }
    whal_mac_intr_clear(dev, WHAL_BLK_TXDMA, mask, 0);
    return r;
}

uint32_t whalProcessRxdmaPanicInt(whal_dev *dev, uint32_t form)
{
    uint32_t id, f;
    uint32_t mask;
    switch (form) {
    case 0:
        id = WHAL_BLK_RXDMA, f = F_RXDMA, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA", dev, mask, count_of(id));
        break;
    case 1:
        id = WHAL_BLK_RXDMA1_DST_RNG, f = F_RXDMA1_DST, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA1_DST_RNG", dev, mask, count_of(id));
        break;
    case 2:
        id = WHAL_BLK_RXDMA_DST_RNG, f = F_RXDMA_DST, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA_DST_RNG", dev, mask, count_of(id));
        break;
    case 3:
        id = WHAL_BLK_RXDMA_SRC_RNG, f = F_RXDMA_SRC, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA_SRC_RNG", dev, mask, count_of(id));
        break;
    default: cmnos_error_trace_record(); return 0;
    }
    const uint32_t r = policy_f(dev, mask, f);
    whal_mac_intr_clear(dev, id, mask, 0);
    return r;
}

uint32_t whalProcessTxpcuPanicInt(whal_dev *dev)
{
    uint32_t mask = panic_mask_of(dev, WHAL_BLK_TXPCU0);
    whal_txpcu_debug_dump(dev);
    PANIC_LINE("TXPCU0", dev, mask, count_of(WHAL_BLK_TXPCU0));
    if ((mask & B3) != 0) {
        whal_mac_intr_clear(dev, WHAL_BLK_TXPCU0, mask, 0);
        return k_txpcu_no_reset;
    }
    if ((mask & (B0 | B1)) != 0 && whal_panic_cfg.reset_on_panic != 0) {
        if ((mask & B0) != 0)
            bump(&whal_mac_stats::txpcu_bit0);
        if ((mask & B1) != 0)
            bump(&whal_mac_stats::txpcu_bit1);
        whal_mac_stats *st = whal_mac_stats_get();
        if (whal_panic_cfg.txpcu_count_consecutive != 0 && st != nullptr &&
            ++st->txpcu_consecutive > whal_panic_cfg.txpcu_consecutive_limit)
            cmnos_error_trace_record();
        (void)whal_debug_trigger_capture(dev, 12);
        whal_mac_intr_clear(dev, WHAL_BLK_TXPCU0, mask, 0);
        return k_txpcu_no_reset;
    }
    bool reset = false;
    if ((mask & B4) != 0) {
        bump(&whal_mac_stats::txpcu_bit4);
        if (whal_txpcu_recovery_check(dev) != 0)
            (void)whal_debug_trigger_capture(dev, 13);
        else if (!reset_held())
            reset |= txpcu_judge(dev, B4);
        mask &= ~B4;
    }
    if ((mask & B0) != 0) {
        bump(&whal_mac_stats::txpcu_bit0);
        reset |= txpcu_judge(dev, B0);
        mask &= ~B0;
    }
    if ((mask & B1) != 0) {
        bump(&whal_mac_stats::txpcu_bit1);
        reset |= txpcu_judge(dev, B1);
        mask &= ~B1;
    }
    whal_mac_intr_clear(dev, WHAL_BLK_TXPCU0, mask, 0);
    return reset ? 1u : k_txpcu_no_reset;
}

uint32_t whalProcessRxpcu0PanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_RXPCU);
    PANIC_LINE("RXPCU0", dev, mask, count_of(WHAL_BLK_RXPCU));
    whal_mac_intr_clear(dev, WHAL_BLK_RXPCU, mask, 0);
    return whal_panic_cfg.reset_on_panic;
}

uint32_t whalProcessRxpcu1PanicInt(whal_dev *dev)
{
    uint32_t mask = panic_mask_of(dev, WHAL_BLK_RXPCU1);
    PANIC_LINE("RXPCU1", dev, mask, count_of(WHAL_BLK_RXPCU1));
    if ((mask & B0) != 0) {
        bump(&whal_mac_stats::rxpcu1_pmi_error);
        PCIE_LOG(19, 5, "RXPCU_R1_PMI_ERROR_STATUS 0x%x\n", reg(dev, MAC_RXPCU1_PMI_ERR) & MAC_RXPCU1_PMI_ERR_BITS);
        if ((whal_panic_cfg.rxpcu1_break & WHAL_RXPCU1_BREAK) != 0) {
            phyrf_debug_BbDebugCmdD00_k6(dev->phy);
            cmnos_assert_fail("whal_interrupt", "whalProcessRxpcu1PanicInt", 4547);
        }
        mask &= ~B0;
    }
    whal_mac_intr_clear(dev, WHAL_BLK_RXPCU1, mask, 0);
    return whal_panic_cfg.reset_on_panic;
}

uint32_t whalProcessPdgPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_PDG);
    PANIC_LINE("PDG", dev, mask, count_of(WHAL_BLK_PDG));
    const uint32_t cause = reg(dev, MAC_PDG_WDOG_CAUSE);
    whal_mac_stats *st = whal_mac_stats_get();
    uint32_t r;
    if ((mask & B0) != 0 && (cause & MAC_PDG_FLUSH_MASK) == MAC_PDG_FLUSH) {
        const uint32_t n = st != nullptr ? ++st->pdg_flush : 0u;
        PCIE_LOG(19, 5, "PDG WDOG due to flush %d", n);
        (void)whal_debug_trigger_capture(dev, 17);
        r = 0;
    } else if ((mask & B0) != 0 && (cause >> MAC_PDG_TRIG_SHIFT & MAC_PDG_TRIG_MASK) == MAC_PDG_TRIG_FLUSH) {
        const uint32_t n = st != nullptr ? ++st->pdg_flush_trigger : 0u;
        PCIE_LOG(19, 5, "PDG WDOG due to flush while receiving ofdma_trigger_details %d", n);
        (void)whal_debug_trigger_capture(dev, 18);
        whal_pdg_trigger_bit(dev, 1);
        whal_pdg_trigger_bit(dev, 0);
        r = 0;
    } else if ((mask & B2) != 0) {
        bump(&whal_mac_stats::pdg_panic_bit2);
        r = whal_panic_cfg.reset_on_hang != 0 ? 1u : policy_f(dev, mask, mask);
    } else {
        bump(&whal_mac_stats::pdg_panic_other);
        r = reset_held() ? 0u : policy_fx(dev, mask, F_PDG, X_PDG);
    }
    whal_mac_intr_clear(dev, WHAL_BLK_PDG, mask, 0);
    return r;
}

uint32_t whalProcessHwschPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_HWSCH);
    PANIC_LINE("HWSCH", dev, mask, count_of(WHAL_BLK_HWSCH));
    uint32_t r;
    if (whal_hwsch_hang_check(dev->base) != 0) {
        r = 1;
    } else {
        bump(&whal_mac_stats::hwsch_panic);
        r = policy_fx(dev, mask, F_HWSCH, X_HWSCH);
    }
    whal_mac_intr_clear(dev, WHAL_BLK_HWSCH, mask, 0);
    return r;
}

uint32_t whalProcessMxiPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_MXI);
    PCIE_LOG(19,
             5,
             "MXI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x GXI-err-stats-reg 0x%x\n",
             whal_dev_mac_id(dev),
             mask,
             count_of(WHAL_BLK_MXI),
             reg(dev, MAC_MXI_GXI_ERR) & MAC_MXI_GXI_ERR_BITS);
    bump(&whal_mac_stats::mxi_panic);
    uint32_t r;
    if ((mask & B3) != 0 && (mask & B0) == 0 && whal_mxi_recovery_check(dev) != 0)
        r = 0;
    else
        r = policy_fx(dev, mask, F_MXI, X_MXI);
    whal_mac_intr_clear(dev, WHAL_BLK_MXI, mask, 0);
    return r;
}

uint32_t whalProcessAmpiPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_AMPI);
    PANIC_LINE("AMPI", dev, mask, count_of(WHAL_BLK_AMPI));
    const uint32_t r = policy_fx(dev, mask, F_AMPI, X_AMPI);
    whal_mac_intr_clear(dev, WHAL_BLK_AMPI, mask, 0);
    return r;
}

uint32_t whalProcessRxolePanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_RXOLE);
    PANIC_LINE("RXOLE", dev, mask, count_of(WHAL_BLK_RXOLE));
    if ((mask & B1) != 0) {
        PCIE_LOG(19, 5, "RXOLE_R1_SM_STATES:0x%x", reg(dev, MAC_RXOLE_SM_STATES) & MAC_RXOLE_SM_STATES_BITS);
        bump(&whal_mac_stats::rxole_sm_error);
    }
    const uint32_t r = policy_f(dev, mask, F_RXOLE);
    whal_mac_intr_clear(dev, WHAL_BLK_RXOLE, mask, 0);
    return r;
}

uint32_t whalProcessSfmPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_SFM);
    PANIC_LINE("SFM", dev, mask, count_of(WHAL_BLK_SFM));
    bump(&whal_mac_stats::sfm_panic);
    const uint32_t r = policy_fx(dev, mask, F_SFM, F_SFM);
    whal_mac_intr_clear(dev, WHAL_BLK_SFM, mask, 0);
    return r;
}

uint32_t whalProcessMcmnPanicInt(whal_dev *dev)
{
    const uint32_t mask = panic_mask_of(dev, WHAL_BLK_MCMN);
    PANIC_LINE("MCMN", dev, mask, count_of(WHAL_BLK_MCMN));
    bump(&whal_mac_stats::mcmn_panic);
    const uint32_t r = policy_f(dev, mask, 0);
    whal_mac_intr_clear(dev, WHAL_BLK_MCMN, mask, 0);
    return r;
}

uint32_t whalProcessRxpcuWdogInt(whal_dev *dev, uint32_t form)
{
    if (form == 0) {
        WDOG_LINE("RXPCU", dev, error_mask_of(dev, WHAL_BLK_RXPCU), count_of(WHAL_BLK_RXPCU));
    } else if (form == 1) {
        WDOG_LINE("RXOLE", dev, error_mask_of(dev, WHAL_BLK_RXOLE), count_of(WHAL_BLK_RXOLE));
    } else {
        cmnos_error_trace_record();
        return 0;
    }
    whal_rxpcu_fsm_status_log(dev);
    return 0;
}

uint32_t whalProcessRxdmaWdogInt(whal_dev *dev)
{
    WDOG_LINE("RXDMA", dev, error_mask_of(dev, WHAL_BLK_RXDMA), count_of(WHAL_BLK_RXDMA));
    return 0;
}

uint32_t whalProcessAuxBlockInt(whal_dev *dev, uint32_t form)
{
    uint32_t id, mask, is_error;
    switch (form) {
    case 0:
        id = WHAL_BLK_TXOLE, is_error = 1, mask = error_mask_of(dev, id);
        WDOG_LINE("TXOLE", dev, mask, count_of(id));
        break;
    case 1:
        id = WHAL_BLK_RXDMA1_SRC_RNG, is_error = 0, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA1_SRC_RNG", dev, mask, count_of(id));
        break;
    case 2:
        id = WHAL_BLK_RXDMA1, is_error = 0, mask = panic_mask_of(dev, id);
        PANIC_LINE("RXDMA1", dev, mask, count_of(id));
        break;
    case 3:
        id = WHAL_BLK_AMPI, is_error = 1, mask = error_mask_of(dev, id);
        WDOG_LINE("AMPI", dev, mask, count_of(id));
        break;
    default: cmnos_error_trace_record(); return 0;
    }
    whal_mac_intr_clear(dev, id, mask, is_error);
    return 0;
}

namespace {

/* The one-line entries of the handlers that serve several blocks. */
uint32_t rxole_error_entry(whal_dev *dev) { return whalProcessRxpcuWdogInt(dev, 1); }
uint32_t rxpcu_error_entry(whal_dev *dev) { return whalProcessRxpcuWdogInt(dev, 0); }
uint32_t txole_error_entry(whal_dev *dev) { return whalProcessAuxBlockInt(dev, 0); }
uint32_t ampi_error_entry(whal_dev *dev) { return whalProcessAuxBlockInt(dev, 3); }
uint32_t rxdma_panic_entry(whal_dev *dev) { return whalProcessRxdmaPanicInt(dev, 0); }
uint32_t rxdma1_panic_entry(whal_dev *dev) { return whalProcessAuxBlockInt(dev, 2); }
uint32_t rxdma1_src_rng_panic_entry(whal_dev *dev) { return whalProcessAuxBlockInt(dev, 1); }
uint32_t rxdma_src_rng_panic_entry(whal_dev *dev) { return whalProcessRxdmaPanicInt(dev, 3); }
uint32_t rxdma_dst_rng_panic_entry(whal_dev *dev) { return whalProcessRxdmaPanicInt(dev, 2); }
uint32_t rxdma1_dst_rng_panic_entry(whal_dev *dev) { return whalProcessRxdmaPanicInt(dev, 1); }

}  // namespace

const whal_block_hdlr_entry whal_block_hdlr_entries[] = {
    {WHAL_BLK_TXDMA, 0, whalProcessTxdmaPanicInt},
    {WHAL_BLK_RXDMA, 0, rxdma_panic_entry},
    {WHAL_BLK_TXPCU0, 0, whalProcessTxpcuPanicInt},
    {WHAL_BLK_RXPCU, 0, whalProcessRxpcu0PanicInt},
    {WHAL_BLK_RXPCU1, 0, whalProcessRxpcu1PanicInt},
    {WHAL_BLK_PDG, 0, whalProcessPdgPanicInt},
    {WHAL_BLK_HWSCH, 0, whalProcessHwschPanicInt},
    {WHAL_BLK_MXI, 0, whalProcessMxiPanicInt},
    {WHAL_BLK_AMPI, 0, whalProcessAmpiPanicInt},
    {WHAL_BLK_RXOLE, 0, whalProcessRxolePanicInt},
    {WHAL_BLK_SFM, 0, whalProcessSfmPanicInt},
    {WHAL_BLK_RXDMA1, 0, rxdma1_panic_entry},
    {WHAL_BLK_RXDMA_SRC_RNG, 0, rxdma_src_rng_panic_entry},
    {WHAL_BLK_RXDMA_DST_RNG, 0, rxdma_dst_rng_panic_entry},
    {WHAL_BLK_RXDMA1_SRC_RNG, 0, rxdma1_src_rng_panic_entry},
    {WHAL_BLK_RXDMA1_DST_RNG, 0, rxdma1_dst_rng_panic_entry},
    {WHAL_BLK_MCMN, 0, whalProcessMcmnPanicInt},
    {WHAL_BLK_RXDMA, 1, whalProcessRxdmaWdogInt},
    {WHAL_BLK_RXPCU, 1, rxpcu_error_entry},
    {WHAL_BLK_AMPI, 1, ampi_error_entry},
    {WHAL_BLK_TXOLE, 1, txole_error_entry},
    {WHAL_BLK_RXOLE, 1, rxole_error_entry},
};
const uint32_t whal_block_hdlr_entry_count = sizeof whal_block_hdlr_entries / sizeof whal_block_hdlr_entries[0];

const whal_block_hdlr_entry *whal_block_hdlr_find(uint32_t id, uint32_t is_error)
{
    for (const whal_block_hdlr_entry &e : whal_block_hdlr_entries)
        if (e.id == id && e.is_error == (is_error != 0 ? 1u : 0u))
            return &e;
    return nullptr;
}

void whal_mac_panic_forget(void)
{
    whal_panic_cfg = k_settings_start;
    g_capture = whal_capture_req{};
    whal_reset_ctx_install(nullptr);
}
