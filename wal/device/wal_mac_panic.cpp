/*
 * MAC panic and error handling (see wal_mac_panic.h).
 *
 * Who drives it:
 *  - wal_pdev_mac_panic_hdlr and wal_pdev_mac_error_hdlr are the pdev's
 *    WAL interrupt bits 31 and 9 (pdev attach binds them); they run on the
 *    MAC's interrupt thread ("WLAN RT0") inside the DSR pass, which has
 *    recorded the blocks' bits in the WHAL's per-MAC interrupt state.
 *  - wal_dmcmn_error_hdlr is signal 31 of "WLAN RT0": it collects the
 *    DMAC-common blocks itself and runs an error pass and a panic pass.
 *  - the UMAC handlers are signals 6, 7 and 8 of "WLAN_TX_DE".
 *
 * Each record is written by its collector and read and cleared by its
 * handler on the same thread.  Reset requests go to the device reset
 * funnel, which serialises them and may refuse them; a refusal is not an
 * error here.  The status words come from the hardware: any bit may be
 * set, and a block number outside a table is skipped.
 *
 * What the HWSCH watchdog path does not do: it neither re-bases a
 * transmit descriptor ring for bits 5-14, nor re-arms the HWSCH for bit 22
 * with the one-shot flag, nor runs the HWSCH-to-TQM state-machine
 * recovery; the WHAL reset preparation before a requested reset is not
 * run either.
 */
#undef FW_SRC_NAME
// Turns recorded hardware panic and error bits into log lines, counters, recovery steps and reset
// requests. Each pass snapshots a summary word, serves the flagged blocks in ascending order,
// reading a block's bits and acknowledging them, and carries at most one reset kind out of the
// loop. reset_step then turns that kind into a pdev or global reset, so the blocks are finished
// before the device is reset. The DMAC-common pass also reads and acknowledges the hardware
// itself, while the UMAC handlers first collect and then serve block by block, and request a
// recovery step rather than a reset. The policy words and the per-MAC tables are plain globals,
// and wal_mac_panic_reset puts them back to their defaults.
#define FW_SRC_NAME "wal_phy_dev_interrupts"

#include "wal/wal_mac_panic.h"
#include "wal/wal_mac_panic_testing.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/umac_recovery.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"
#include "whal/whal_tcl.h"
#include "whal/whal_wbm.h"

#define WAL_PANIC_LOG_MODULE 5u
#define WAL_PANIC_LOG_ERR 1u
#define PLOG(fmt, ...) WLAN_LOG(WAL_PANIC_LOG_MODULE, WAL_PANIC_LOG_ERR, fmt, ##__VA_ARGS__)

// Non-zero freezes the counters that go through count(); the g_counts fields are incremented
// directly and keep running.
uint32_t wal_panic_cnt_disable;
// One bit per receive-side group stops the image on a panic: bit 0 both RXPCU blocks, bit 1 RXDMA,
// bit 2 RXOLE, bit 3 CRYPTO.
uint32_t wal_panic_policy;
// Chooses what a CCA watchdog leads to: 0 reloads the watchdogs without a reset, 1 requests a
// reset with mode 9 and reason 11, 2 asserts, and other values neither reload nor reset.
uint32_t wal_hwsch_cca_policy;
// Non-zero makes the UMAC bits listed as fatal stop the image instead of only being acknowledged.
uint8_t wal_umac_panic_check;
// Only bit 1 is tested: it sends TQM1 panics to the recovery step before the fatal check can stop
// the image.
uint8_t wal_umac_recovery_opt;
uint8_t wal_txdma_dbg_opt;
uint8_t wal_crypto_global_opt;
uint8_t wal_tqm_dbg_opt;
// Indexed by mac_id; a non-zero byte suppresses the resets the HWSCH watchdog would request for
// that MAC.
uint8_t wal_hwsch_recovery_byte[WAL_SOC_MAX_PDEVS];
/* PHY error value the TXPCU watchdog watches (0: none) and the repeat
 * count that adds an error trace record. */
uint32_t wal_txpcu_phy_err_watch;
uint32_t wal_txpcu_phy_err_limit = 3;

namespace {

// Indexed by mac_id; the getters below check the range, so users go through them and test for
// null.
wal_pdev_panic_stats g_panic_stats[WAL_SOC_MAX_PDEVS];
wal_hwsch_reset_mark g_hwsch_marks[WAL_SOC_MAX_PDEVS];
wal_mac_panic_counts g_counts;

/* Reset kinds the blocks hand to the reset step. */
constexpr uint32_t KIND_NONE = 0;
constexpr uint32_t KIND_PDEV = 1;
constexpr uint32_t KIND_HWSCH_9 = 3;
constexpr uint32_t KIND_GLOBAL = 4;
constexpr uint32_t KIND_HWSCH_NONE = 5;

constexpr uint32_t RESET_MODE_DEFAULT = 6;
constexpr uint32_t HWSCH_WDOG_LONG = 0x3FFFFu;
constexpr uint32_t HWSCH_WDOG_SHORT = 0xFFFFu;

uint32_t dmcmn_misc(uint32_t id) { return whal_dmcmn_misc_intr(id); }
// This wrapper, dmcmn_aggr and dmcmn_rxmon drop the block id because their WHAL call takes none;
// they fit only their own slots 2, 5 and 15 of the table.
uint32_t dmcmn_dmxi(uint32_t) { return whal_dmcmn_dmxi_panic(); }
uint32_t dmcmn_aggr(uint32_t) { return whal_dmcmn_aggr_wdog_panic(); }
uint32_t dmcmn_rxmon(uint32_t) { return whal_dmcmn_rxmon_panic(); }
uint32_t dmcmn_generic(uint32_t id) { return whal_dmcmn_panic(id); }

// The pristine copy that wal_mac_panic_reset restores from. It must list the same handlers in the
// same order as wal_dmcmn_blk_hdlrs, or a reset would change the dispatch.
const wal_dmcmn_blk_fn_t k_dmcmn_default[16] = {
    dmcmn_misc,
    dmcmn_misc,
    dmcmn_dmxi,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_aggr,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_rxmon,
};

void count(uint32_t *c)
{
    if (wal_panic_cnt_disable == 0)
        (*c)++;
}

/* The bits of per-MAC block b the collectors recorded, taken and
 * acknowledged in both records. */
uint32_t take_block(whal_intr_state *ws, whal_dev *whal, uint32_t b)
{
    uint32_t bits = ws->new_panic[b];
    uint32_t rec = 0;
    whal_mac_panic_get(whal, b, &rec);
    return bits | rec;
}

// Clears only the bits passed in, so a bit recorded in either place but not part of the caller's
// value stays for a later pass.
void ack_block(whal_intr_state *ws, whal_dev *whal, uint32_t b, uint32_t bits)
{
    ws->new_panic[b] &= ~bits;
    whal_mac_panic_clear(whal, b, bits);
}

uint32_t mac_reg(const whal_dev *whal, uint32_t off) { return hwio_read((uint32_t)whal->regs + off); }
void mac_reg_write(const whal_dev *whal, uint32_t off, uint32_t v) { hwio_write((uint32_t)whal->regs + off, v); }

// Used only when the watchdog ends without a reset and the scheduler is to carry on; the reset
// paths leave these three registers alone.
void hwsch_wdog_reload(const whal_dev *whal)
{
    mac_reg_write(whal, WHAL_HWSCH_R_WDOG0, HWSCH_WDOG_LONG);
    mac_reg_write(whal, WHAL_HWSCH_R_WDOG1, HWSCH_WDOG_LONG);
    mac_reg_write(whal, WHAL_HWSCH_R_WDOG2, HWSCH_WDOG_SHORT);
}

/* Block 10: the HWSCH watchdog.  Returns the reset kind (1 a pdev reset
 * with *mode and *reason, 0 none) and leaves the block acknowledged. */
uint32_t hwsch_panic(wal_pdev *pdev, whal_intr_state *ws, whal_dev *whal, wal_pdev_panic_stats *ps, uint32_t *mode,
                     uint32_t *reason)
{
    const uint32_t st = take_block(ws, whal, WHAL_MAC_INT_HWSCH);
    // This default neither reloads the watchdogs nor requests a reset; it holds unless one of the
    // checks below changes it.
    uint32_t k = KIND_HWSCH_NONE;
    const uint32_t cca_wdog = mac_reg(whal, WHAL_HWSCH_R_CCA_WDOG);
    if (cca_wdog != 0) {
        PLOG("hwsch cca_wdog: status=0x%x, IX_0=0x%x, IX_1=0x%x status_cfg(h=0x%x ph=0x%x t=0x%x ht=0x%x)",
             cca_wdog,
             mac_reg(whal, WHAL_HWSCH_R_IX0),
             mac_reg(whal, WHAL_HWSCH_R_IX1),
             mac_reg(whal, WHAL_HWSCH_R_CFG_H),
             mac_reg(whal, WHAL_HWSCH_R_CFG_PH),
             mac_reg(whal, WHAL_HWSCH_R_CFG_T),
             mac_reg(whal, WHAL_HWSCH_R_CFG_HT));
        // Counted before the trace call so that the event carries the new total.
        count(&ps->cnt[WAL_PANIC_CNT_CCA_WDOG]);
        whal_intr_trace_event(0, WHAL_MAC_INT_HWSCH, cca_wdog, ps->cnt[WAL_PANIC_CNT_CCA_WDOG], 0, whal->mac_id);
        switch (wal_hwsch_cca_policy) {
        case 0: k = KIND_NONE; break;
        case 1: k = KIND_HWSCH_9; break;
        // The condition is already known to be false inside this branch, so policy 2 always raises
        // the assertion.
        case 2: A_ASSERT_SRC_AT(cca_wdog == 0, "whal_hwsch_control", 141); break;
        default: k = KIND_HWSCH_NONE; break;
        }
    }
    // The kind logged here is the CCA policy's choice; the checks below can still change it, so a
    // line showing 5 may be followed by a reset.
    PLOG("HWSCH WDOG error interrupt on PDEV ID-%d, mask 0x%x, reset 0x%x, total count 0x%x\n",
         pdev->mac_id,
         st,
         k,
         ws->panic_count[WHAL_MAC_INT_HWSCH]);
    if (st & (1u << 22))
        whal_hwsch_dump_cmd_status(whal);
    // Bit 0 cancels what the CCA policy chose, yet the two checks after it can still ask for a
    // pdev reset.
    if (st & 1u)
        k = KIND_HWSCH_NONE;
    const uint32_t ix0 = mac_reg(whal, WHAL_HWSCH_R_IX0);
    // Needs a non-zero IX0 and all of bits 1, 2 and 7 in IX1: 0x86 or 0x97 qualifies, 0x84 does
    // not. Both registers are then reloaded, even if the recovery byte later suppresses the reset.
    if (ix0 != 0 && (mac_reg(whal, WHAL_HWSCH_R_IX1) & 0x86u) == 0x86u) {
        k = KIND_PDEV;
        mac_reg_write(whal, WHAL_HWSCH_R_IX0, HWSCH_WDOG_LONG);
        mac_reg_write(whal, WHAL_HWSCH_R_IX1, HWSCH_WDOG_SHORT);
    }
    if (st & (1u << 26)) {
        // The control write is made only while the release-idle register reads 0, and it comes
        // before the state read that decides on the reset.
        if (hwio_read(WHAL_WBM_REL_IDLE) == 0)
            whal_wbm_ctrl_write(whal, 0x2Cu);
        // OR-ing in bit 1 accepts exactly the state values 5 and 7; 4 gives 6 and does not match.
        if ((hwio_read(WHAL_WBM_STATE) | 2u) == 7u)
            k = KIND_PDEV;
    }
    ack_block(ws, whal, WHAL_MAC_INT_HWSCH, st);
    count(&ps->cnt[WAL_PANIC_CNT_HWSCH]);

    // A MAC outside the table counts as having resets suppressed, which also keeps the array
    // access in range.
    const uint8_t no_reset = pdev->mac_id < WAL_SOC_MAX_PDEVS ? wal_hwsch_recovery_byte[pdev->mac_id] : 1;
    uint32_t requested = KIND_NONE;
    switch (k) {
    case KIND_NONE:
        // Takes back the increment just made, so an event served without a reset leaves the total
        // as it was, say 4 to 5 and back to 4. It applies only with bit 0 of the reset context's
        // flags set and status bit 26 clear. The disable test matches count(): without an
        // increment there is nothing to take back.
        if (pdev->reset_ctx != nullptr && (pdev->reset_ctx->flags & 1u) && (st & (1u << 26)) == 0 &&
            wal_panic_cnt_disable == 0 && ps->cnt[WAL_PANIC_CNT_HWSCH] != 0)
            ps->cnt[WAL_PANIC_CNT_HWSCH]--;
        hwsch_wdog_reload(whal);
        break;
    case KIND_PDEV:
        if (no_reset == 0) {
            *mode = 6;
            *reason = 0;
            requested = KIND_PDEV;
        }
        break;
    case KIND_HWSCH_9:
        if (no_reset == 0) {
            *mode = 9;
            *reason = 11;
            requested = KIND_PDEV;
            if (pdev->mac_id == 0)
                g_hwsch_marks[0].kind3_count++;
        }
        break;
    default: break;
    }
    // Marks the MAC before the reset is requested by the caller. The flag is set for each request,
    // the time only if status bit 1 or 2 is still up in the hardware, so time_ms may belong to an
    // earlier event.
    if (requested != KIND_NONE) {
        wal_hwsch_reset_mark *m = wal_hwsch_reset_mark_get(pdev);
        if (m != nullptr) {
            m->flag = 1;
            /* the block's status as the hardware holds it now */
            if (hwio_read(WHAL_MAC_INTR_REG(whal->mac_id, WHAL_MAC_INTR_BLK_STATUS(WHAL_MAC_INT_HWSCH))) & 6u)
                m->time_ms = (uint32_t)cmnos_time_ms();
        }
    }
    return requested;
}

/* Block 3: the TXPCU watchdog. */
void txpcu_panic(wal_pdev *pdev, whal_intr_state *ws, whal_dev *whal, wal_pdev_panic_stats *ps)
{
    const uint32_t st = take_block(ws, whal, WHAL_MAC_INT_TXPCU0);
    uint32_t phy_err = 0;
    if (st & (1u << 7)) {
        phy_err = mac_reg(whal, WHAL_TXPCU_R_PHY_ERR);
        // Counts matches in a row. With a limit of 3, the third match and each one after it add a
        // trace record, until a bit-7 event with another value, or with the watch off, restarts
        // the count. Events without bit 7 leave it alone.
        if (wal_txpcu_phy_err_watch != 0 && phy_err == wal_txpcu_phy_err_watch) {
            if (++g_counts.txpcu_phy_err_repeat >= wal_txpcu_phy_err_limit)
                cmnos_error_trace_record();
        } else {
            g_counts.txpcu_phy_err_repeat = 0;
        }
    }
    if (st & (1u << 28))
        whal_wbm_ctrl_write(whal, 0x20u);
    PLOG("TXPCU WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x, PhyErr 0x%x",
         pdev->mac_id,
         st,
         ws->panic_count[WHAL_MAC_INT_TXPCU0],
         phy_err);
    ack_block(ws, whal, WHAL_MAC_INT_TXPCU0, st);
    if ((st & ((1u << 6) | (1u << 7))) == 0)
        count(&ps->cnt[WAL_PANIC_CNT_TXPCU]);
}

/* The WHAL handlers the blocks call, in wal_counted_call's shape. */
uint32_t crypto_wdog_log(whal_dev *w, uint32_t) { return whal_error_wdog_log(w, WHAL_MAC_INT_CRYPTO); }
uint32_t rxdma_wdog_log(whal_dev *w, uint32_t) { return whal_error_wdog_log(w, WHAL_MAC_INT_RXDMA); }
uint32_t rxpcu0_wdog_log(whal_dev *w, uint32_t) { return whal_error_wdog_log(w, WHAL_MAC_INT_RXPCU0); }
uint32_t rxpcu1_wdog_log(whal_dev *w, uint32_t) { return whal_error_rxpcu1_wdog_log(w); }
uint32_t pdg_error_log(whal_dev *w, uint32_t) { return whal_error_mac_log(w, WHAL_MAC_INT_PDG); }
uint32_t ampi_error_log(whal_dev *w, uint32_t) { return whal_error_mac_log(w, WHAL_MAC_INT_AMPI); }
uint32_t txole_error_log(whal_dev *w, uint32_t) { return whal_error_mac_log(w, WHAL_MAC_INT_TXOLE); }
uint32_t rxole_wdog_log(whal_dev *w, uint32_t) { return whal_error_wdog_log(w, WHAL_MAC_INT_RXOLE); }

/* Blocks 0, 2, 5, 6 and 17: counted handler, policy stop or receive
 * recovery step, acknowledge. */
void rx_side_panic(wal_pdev *pdev, whal_intr_state *ws, whal_dev *whal, uint32_t b, uint32_t *counter,
                   uint32_t (*fn)(whal_dev *, uint32_t), uint32_t policy_bit, int32_t rx_step)
{
    wal_counted_call(whal, fn, counter);
    if (wal_panic_policy & (1u << policy_bit))
        wal_panic_check_fail();
    if (rx_step >= 0)
        wal_rx_recovery_dispatch(pdev, (uint32_t)rx_step);
    ack_block(ws, whal, b, take_block(ws, whal, b));
}

/* The reset step after a handler's loop. */
void reset_step(wal_pdev *pdev, uint32_t kind, uint32_t mode, uint32_t reason)
{
    if (kind == KIND_NONE || (pdev->state_flags & WAL_PDEV_SF_RESET_DIS) != 0)
        return;
    if (kind == KIND_GLOBAL) {
        g_counts.global_resets++;
        _wal_dev_global_reset(mode);
        return;
    }
    (void)_wal_dev_reset(pdev, mode, reason);
}

}  // namespace

// The live table, indexed by block id and open to replacement. Slot 12 is called only in the error
// pass, because the panic pass sends that block to rxdma_src_ring.
wal_dmcmn_blk_fn_t wal_dmcmn_blk_hdlrs[16] = {
    dmcmn_misc,
    dmcmn_misc,
    dmcmn_dmxi,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_aggr,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_generic,
    dmcmn_rxmon,
};

wal_pdev_panic_stats *wal_pdev_panic_stats_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_panic_stats[pdev->mac_id] : nullptr;
}

wal_hwsch_reset_mark *wal_hwsch_reset_mark_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_hwsch_marks[pdev->mac_id] : nullptr;
}

wal_mac_panic_counts *wal_mac_panic_counts_get(void) { return &g_counts; }

// Puts the counters, marks, policies and block handlers back to their initial values. The
// phy-error limit returns to 3, since 0 would make every match add a trace record.
void wal_mac_panic_reset(void)
{
    for (auto &s : g_panic_stats)
        s = wal_pdev_panic_stats{};
    for (auto &m : g_hwsch_marks)
        m = wal_hwsch_reset_mark{};
    g_counts = wal_mac_panic_counts{};
    for (uint32_t i = 0; i < 16; i++)
        wal_dmcmn_blk_hdlrs[i] = k_dmcmn_default[i];
    for (auto &b : wal_hwsch_recovery_byte)
        b = 0;
    wal_panic_cnt_disable = 0;
    wal_panic_policy = 0;
    wal_hwsch_cca_policy = 0;
    wal_umac_panic_check = 0;
    wal_umac_recovery_opt = 0;
    wal_txdma_dbg_opt = 0;
    wal_crypto_global_opt = 0;
    wal_tqm_dbg_opt = 0;
    wal_txpcu_phy_err_watch = 0;
    wal_txpcu_phy_err_limit = 3;
}

// Every policy or panic-check stop ends in this one assertion, so its reported location does not
// tell which block caused it; the log line of the block does.
void wal_panic_check_fail(void) { cmnos_assert_fail("Assertion panic_check failed", "whal_debug", 1535); }

// The counter moves only after the handler has returned, so a handler that does not return is not
// counted.
uint32_t wal_counted_call(whal_dev *whal, uint32_t (*fn)(whal_dev *, uint32_t), uint32_t *counter)
{
    const uint32_t r = fn(whal, 0);
    count(counter);
    return r;
}

// Both return values, 14 for a null pdev and 0 otherwise, differ from the KEEP and AGAIN statuses,
// so the dispatcher clears the bit's deferred state.
uint32_t wal_pdev_mac_panic_hdlr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    if (pdev == nullptr)
        return 14;
    whal_dev *whal = pdev->whal;
    whal_intr_state *ws = whal_intr_state_get(pdev->mac_id);
    wal_pdev_panic_stats *ps = wal_pdev_panic_stats_get(pdev);
    // Leaving here acknowledges nothing: the recorded block bits stay set.
    if (whal == nullptr || ws == nullptr || ps == nullptr || whal_mac_int_state_get(pdev->mac_id) == nullptr)
        return 0;
    // The snapshot fixes which blocks this pass serves and, at the end, which summary bits it
    // clears.
    const uint32_t blocks = ws->new_panic_blocks & ((1u << WHAL_MAC_INT_IDS) - 1u);
    uint32_t kind = KIND_NONE, mode = RESET_MODE_DEFAULT, reason = 0;
    for (uint32_t b = 0; b < WHAL_MAC_INT_IDS; b++) {
        if ((blocks & (1u << b)) == 0)
            continue;
        switch (b) {
        case WHAL_MAC_INT_CRYPTO:
            rx_side_panic(pdev, ws, whal, b, &ps->cnt[WAL_PANIC_CNT_B0], crypto_wdog_log, 3, -1);
            break;
        case WHAL_MAC_INT_TXDMA: {
            count(&ps->cnt[WAL_PANIC_CNT_TXDMA]);
            const uint32_t st = take_block(ws, whal, b);
            PLOG("TXDMA WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
                 pdev->mac_id,
                 st,
                 ws->panic_count[b]);
            // The WHAL check runs only with the debug option on and bit 7 set; a non-zero verdict
            // asks for a global reset. Otherwise TXDMA is just counted, logged and acknowledged.
            if (wal_txdma_dbg_opt != 0 && (st & (1u << 7))) {
                g_counts.txdma_bit7++;
                const uint32_t verdict = whal_error_txdma_panic(whal);
                if (verdict == 0 && (st & 0x2D0u) == 0)
                    cmnos_error_trace_record();
                else if (verdict != 0)
                    kind = KIND_GLOBAL;
            }
            ack_block(ws, whal, b, st);
            break;
        }
        case WHAL_MAC_INT_RXDMA:
            rx_side_panic(pdev, ws, whal, b, &ps->cnt[WAL_PANIC_CNT_B2], rxdma_wdog_log, 1, 3);
            break;
        case WHAL_MAC_INT_TXPCU0: txpcu_panic(pdev, ws, whal, ps); break;
        case WHAL_MAC_INT_RXPCU0:
            rx_side_panic(pdev, ws, whal, b, &ps->cnt[WAL_PANIC_CNT_RXPCU], rxpcu0_wdog_log, 0, 0);
            break;
        case WHAL_MAC_INT_RXPCU1:
            rx_side_panic(pdev, ws, whal, b, &ps->cnt[WAL_PANIC_CNT_RXPCU], rxpcu1_wdog_log, 0, 1);
            break;
        case WHAL_MAC_INT_PDG:
            wal_counted_call(whal, pdg_error_log, &ps->cnt[WAL_PANIC_CNT_B7]);
            ack_block(ws, whal, b, take_block(ws, whal, b));
            break;
        case WHAL_MAC_INT_HWSCH: {
            // Working copies keep the default mode 6 and reason 0 in place unless the watchdog
            // really requests a reset.
            uint32_t m = mode, r = reason;
            if (hwsch_panic(pdev, ws, whal, ps, &m, &r) != KIND_NONE) {
                kind = KIND_PDEV;
                mode = m;
                reason = r;
            }
            break;
        }
        case WHAL_MAC_INT_MXI: {
            const uint32_t st = take_block(ws, whal, b);
            PLOG("MXI WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
                 pdev->mac_id,
                 st,
                 ws->panic_count[b]);
            // The status is read before the check and acknowledged after it, so bits recorded
            // during the check are not lost with it.
            const uint32_t verdict = whal_error_mxi_ampi_panic(whal, WHAL_MAC_INT_MXI);
            ack_block(ws, whal, b, st);
            // Only WHAL_PANIC_RESET_ALL becomes a global reset; any other non-zero verdict is a
            // pdev reset with the mode and reason held so far.
            if (verdict != KIND_NONE)
                kind = verdict == WHAL_PANIC_RESET_ALL ? KIND_GLOBAL : KIND_PDEV;
            count(&ps->cnt[WAL_PANIC_CNT_MXI]);
            break;
        }
        case WHAL_MAC_INT_AMPI:
            wal_counted_call(whal, ampi_error_log, &ps->cnt[WAL_PANIC_CNT_B12_16]);
            ack_block(ws, whal, b, take_block(ws, whal, b));
            break;
        case WHAL_MAC_INT_TXOLE:
            wal_counted_call(whal, txole_error_log, &ps->cnt[WAL_PANIC_CNT_B12_16]);
            ack_block(ws, whal, b, take_block(ws, whal, b));
            break;
        case WHAL_MAC_INT_RXOLE:
            rx_side_panic(pdev, ws, whal, b, &ps->cnt[WAL_PANIC_CNT_B17], rxole_wdog_log, 2, 2);
            break;
        default:
            /* a block without a handler here: acknowledged */
            ack_block(ws, whal, b, take_block(ws, whal, b));
            break;
        }
    }
    // One request covers the whole pass, made after every flagged block has been acknowledged.
    reset_step(pdev, kind, mode, reason);
    ws->new_panic_blocks &= ~blocks;
    return 0;
}

// Works like the panic pass but on the error records, and the blocks' return values serve directly
// as reset kinds: 4 gives a global reset, another non-zero value a pdev reset with mode 6 and
// reason 0.
uint32_t wal_pdev_mac_error_hdlr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    if (pdev == nullptr)
        return 14;
    // Counts each call with a pdev, even one that returns below for want of WHAL state.
    g_counts.error_calls++;
    whal_dev *whal = pdev->whal;
    whal_intr_state *ws = whal_intr_state_get(pdev->mac_id);
    if (whal == nullptr || ws == nullptr || whal_mac_int_state_get(pdev->mac_id) == nullptr)
        return 0;
    const uint32_t blocks = ws->new_error_blocks & ((1u << WHAL_MAC_INT_IDS) - 1u);
    uint32_t kind = KIND_NONE;
    for (uint32_t b = 0; b < WHAL_MAC_INT_IDS; b++) {
        if ((blocks & (1u << b)) == 0)
            continue;
        uint32_t bits = ws->new_error[b], rec = 0;
        whal_mac_err_get(whal, b, &rec);
        bits |= rec;
        uint32_t r = KIND_NONE;
        switch (b) {
        case WHAL_MAC_INT_CRYPTO:
            PLOG("CRYPTO panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
                 pdev->mac_id,
                 bits,
                 ws->panic_count[b]);
            // The order sets the priority: with bits 5 and 6 both up (0x60) only the bit-6 check
            // runs.
            if (bits & (1u << 6)) {
                if (whal_error_crypto_recover_check(pdev->mac_id) != 0)
                    r = KIND_GLOBAL;
            } else if (bits & (1u << 5)) {
                // A non-zero result leads to receive recovery step 0 and no reset, because r stays
                // KIND_NONE.
                if (whalRxpcuWdogInterruptWar(whal) != 0)
                    wal_rx_recovery_dispatch(pdev, 0);
            } else if (bits & 0x160u) {
                // Bits 5 and 6 were taken by the branches above, so of the mask 0x160 only bit 8
                // can lead here. It asserts unless wal_crypto_global_opt is set, which turns it
                // into a global reset.
                if (wal_crypto_global_opt == 0)
                    cmnos_assert_fail("Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_CRYPTO_ASSERT_INT_MASK) failed",
                                      "whal_error_handler",
                                      1096);
                r = KIND_GLOBAL;
            }
            break;
        case WHAL_MAC_INT_RXDMA:
        case WHAL_MAC_INT_RXPCU0:
        case WHAL_MAC_INT_RXOLE: r = whal_error_wdog_log(whal, b); break;
        case WHAL_MAC_INT_RXPCU1: r = whal_error_rxpcu1_wdog_log(whal); break;
        default: r = whal_error_mac_log(whal, b); break;
        }
        ws->new_error[b] = 0;
        whal_mac_err_clear(whal, b, bits);
        if (r != KIND_NONE)
            kind = r;
    }
    reset_step(pdev, kind, RESET_MODE_DEFAULT, 0);
    ws->new_error_blocks &= ~blocks;
    return 0;
}

// The handler table has to be attached first: registration fails for a pdev without one, and the
// result is not looked at here.
void wal_pdev_mac_panic_bind(wal_pdev *pdev)
{
    wal_pdev_register_intr_handler(pdev, 1u << WAL_PDEV_INTR_MAC_PANIC, wal_pdev_mac_panic_hdlr);
}

/* ---- DMAC common ------------------------------------------------------------------- */

namespace {

// Which status bits of a DMAC-common block count as panics and which as errors.
struct dmcmn_bits {
    uint32_t panic;
    uint32_t error;
};
// A bit may be in both masks, and every error bit here is also a panic bit. For block 9, status
// 0x48 gives panic 0x48 and error 0x08. Blocks 0 and 1 have empty masks: their status is written
// back but never recorded.
const dmcmn_bits k_dmcmn_bits[16] = {
    {0, 0},
    {0, 0},
    {0x1F7, 0x1F7},
    {0x1FF, 0x1FF},
    {0x3F, 0x3F},
    {0x3FF, 0x3FF},
    {0x3FF, 0},
    {0x30FFC, 0x30C2C},
    {0x3FBDFF, 0x3FBDFD},
    {0x4E8, 0x4A8},
    {0xB, 0xA},
    {0xFFFF, 0xFEF8},
    {0xDBF, 0xDB6},
    {0xCCC, 0xCCC},
    {0x1B000, 0x1B000},
    {0x1B000, 0x1B000},
};

constexpr uint32_t DMCMN_RXDMA_SRC_RING = 12;

// Hands the ring work to the BE thread instead of doing it here. Bit 0 becomes message value 1 and
// bit 3 value 2, so 0x9 sends 3 and 0x4 sends nothing. The bits are cleared before the send, also
// when there is no BE thread to receive it.
void rxdma_src_ring(void)
{
    uint32_t bits = 0;
    whal_dmcmn_panic_get(DMCMN_RXDMA_SRC_RING, &bits);
    const whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    PLOG(
        "DMCMN RXDMA_SRC_RING error interrupt on  mask 0x%x, total count 0x%x\n", bits, s->count[DMCMN_RXDMA_SRC_RING]);
    whal_dmcmn_panic_clear(DMCMN_RXDMA_SRC_RING, bits);
    const uint32_t v = ((bits & 1u) ? 1u : 0u) | ((bits & 8u) ? 2u : 0u);
    if (v != 0) {
        cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
        if (be != nullptr)
            cmnos_thread_msg_send(be, WAL_DMCMN_RXDMA_RING_MSG_ID, 0, v, 0, 0);
    }
}

}  // namespace

// When set, this function replaces the whole DMAC-common pass below, and its result is ignored.
uint32_t (*wal_dmcmn_error_build)(void);

// Works in two stages: first every flagged block is read, acknowledged and recorded, then the
// error pass runs before the panic pass. As error bits are panic bits too, one event can bring the
// same block handler to run in both passes.
uint32_t wal_dmcmn_error_hdlr(void *arg)
{
    (void)arg;
    if (wal_dmcmn_error_build != nullptr) {
        (void)wal_dmcmn_error_build();
        return CMNOS_SIG_RES_CONTINUE;
    }
    whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    if (s == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    // The summary is filtered by the enable word in the software state, the block status below by
    // the hardware's own enable register.
    const uint32_t top = hwio_read(WHAL_DMCMN_INTR_BASE + WHAL_DMCMN_INTR_SUMMARY) & s->enable;
    if (top == 0)
        return CMNOS_SIG_RES_CONTINUE;
    bool any_panic = false, any_error = false;
    for (uint32_t b = 0; b < WHAL_DMCMN_INT_IDS; b++) {
        if ((top & (1u << b)) == 0)
            continue;
        const uint32_t st_addr = WHAL_DMCMN_INTR_BASE + 4u * b;
        // Only enabled bits are taken and written back; a disabled bit that is up in the status is
        // neither recorded nor acknowledged.
        const uint32_t st = hwio_read(st_addr) & hwio_read(st_addr + WHAL_DMCMN_INTR_ENABLE_DIST);
        if (st != 0)
            hwio_write(st_addr, st);
        const uint32_t p = st & k_dmcmn_bits[b].panic, e = st & k_dmcmn_bits[b].error;
        if (p != 0) {
            // panic holds what is still to be served, while total only gathers bits in this
            // function.
            s->panic[b] |= p;
            s->panic_summary |= 1u << b;
            s->total[b] |= p;
            s->total_summary |= 1u << b;
            s->count[b]++;
            whal_intr_trace_event(2, b, p, s->count[b], 0, 0);
            any_panic = true;
        }
        if (e != 0) {
            s->err[b] |= e;
            s->err_summary |= 1u << b;
            whal_intr_trace_event(2, b, e, 0, 1, 0);
            any_error = true;
        }
    }
    if (any_error) {
        // Taken from the stored summary, so error bits left from an earlier call are served along
        // with the new ones.
        const uint32_t blocks = s->err_summary & 0xFFFFu;
        uint32_t last = 0;
        for (uint32_t b = 0; b < WHAL_DMCMN_INT_IDS; b++) {
            if (blocks & (1u << b)) {
                last = wal_dmcmn_blk_hdlrs[b](b);
                uint32_t e = 0;
                whal_dmcmn_err_get(b, &e);
                whal_dmcmn_err_clear(b, e);
            }
        }
        if (last != 0) {
            g_counts.global_resets++;
            _wal_dev_global_reset(RESET_MODE_DEFAULT);
        }
    }
    if (any_panic) {
        const uint32_t blocks = s->panic_summary & 0xFFFFu;
        for (uint32_t b = 0; b < WHAL_DMCMN_INT_IDS; b++) {
            if ((blocks & (1u << b)) == 0)
                continue;
            // The source ring has its own routine, which logs, clears and passes the work on, so
            // the generic clear below is skipped.
            if (b == DMCMN_RXDMA_SRC_RING) {
                rxdma_src_ring();
                continue;
            }
            wal_dmcmn_blk_hdlrs[b](b);
            // Clears what the block handler left recorded; in this pass its return value is not
            // used.
            uint32_t left = 0;
            whal_dmcmn_panic_get(b, &left);
            whal_dmcmn_panic_clear(b, left);
        }
    }
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- UMAC --------------------------------------------------------------------------- */

namespace {

void umac_log(uint32_t id, uint32_t bits, uint32_t n)
{
    switch (id) {
    case WHAL_INT_ID_APB: PLOG("APB panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_MEM: PLOG("MEM panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_WBM0: PLOG("WBM0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_WBM1: PLOG("WBM1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_WBM2: PLOG("WBM2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_REO0: PLOG("RE0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_REO1: PLOG("REO1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_REO2: PLOG("REO2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_REO3: PLOG("REO3 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_REO4: PLOG("REO4 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_TCL0: PLOG("TCL0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_TCL1: PLOG("TCL1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_TQM0: PLOG("TQM0 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_TQM1: PLOG("TQM1 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_TQM2: PLOG("TQM2 panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    case WHAL_INT_ID_GXI: PLOG("GXI panic interrupt mask : 0x%x, total count 0x%x\n", bits, n); break;
    default: break;
    }
}

/* Takes, counts and logs UMAC block id's bits. */
uint32_t umac_take(uint32_t id)
{
    uint32_t bits = 0;
    whal_umac_panic_get(id, &bits);
    if (id < WHAL_UMAC_INT_IDS)
        g_counts.umac_count[id]++;
    umac_log(id, bits, id < WHAL_UMAC_INT_IDS ? g_counts.umac_count[id] : 0);
    return bits;
}

/* Acknowledges the bits unless the panic check finds fatal ones among
 * fatal (then the image stops). */
void umac_ack(uint32_t id, uint32_t bits, uint32_t fatal)
{
    if (wal_umac_panic_check != 0 && (bits & fatal) != 0)
        wal_panic_check_fail();
    whal_umac_panic_clear(id, bits);
}

void umac_block(uint32_t id)
{
    whal_umac_int_state *s = whal_umac_int_state_get();
    // The handlers call this for each block of their group, so a block without a recorded panic
    // has to drop out here.
    if (s == nullptr || (s->panic_summary & (1u << id)) == 0)
        return;
    uint32_t bits = 0;
    switch (id) {
    case WHAL_INT_ID_TCL0:
    case WHAL_INT_ID_TQM2:
        // The report does its own fatal check with the WHAL's mask for the block, which is why the
        // acknowledge passes 0.
        wal_umac_panic_report(id, &bits);
        umac_ack(id, bits, 0);
        break;
    case WHAL_INT_ID_TCL1:
        bits = umac_take(id);
        // The debug register's upper half is saved before the acknowledge, which may stop the
        // image since bit 0 is in the fatal mask 0x1F.
        if (bits & 1u) {
            g_counts.tcl_debug_hi = hwio_read(WHAL_TCL_DEBUG_REG) >> 16;
            g_counts.tcl1_bit0++;
        }
        umac_ack(id, bits, 0x1Fu);
        break;
    case WHAL_INT_ID_TQM0:
        bits = umac_take(id);
        // Bits 12 and 16 lie outside this mask: a status of 0x1000 is only acknowledged even with
        // the panic check on.
        umac_ack(id, bits, 0x2EFFFu);
        break;
    case WHAL_INT_ID_TQM1: {
        bits = umac_take(id);
        // The mask leaves out bit 1, so 0x10 and 0x12 both count as bit 4 alone, while 0x11 goes
        // on to the checks below.
        if ((bits & 0x7FFDu) == (1u << 4)) {
            /* bit 4 alone: counted, fatal only under the panic check */
            if (wal_umac_panic_check != 0)
                wal_panic_check_fail();
            g_counts.tqm1_bit4++;
            if (wal_tqm_dbg_opt != 0)
                g_counts.tqm_debug_events++;
            whal_umac_panic_clear(id, bits);
            break;
        }
        // Any of bits 3-14 asks for the TQM recovery step when the option's bit 1 is set. This
        // stands before the fatal check, so 0x11 recovers instead of stopping; 0x5 has none of
        // these bits and falls through to the acknowledge.
        if ((bits & 0x7FF8u) != 0 && (wal_umac_recovery_opt & 2u) != 0) {
            g_counts.umac_recoveries++;
            g_counts.umac_recovery_ms = (uint32_t)cmnos_time_ms();
            umac_recovery_step_request(WAL_UMAC_RECOVERY_STEP_TQM);
            whal_umac_panic_clear(id, bits);
            break;
        }
        umac_ack(id, bits, 0x7FFDu);
        break;
    }
    case WHAL_INT_ID_REO3:
        bits = umac_take(id);
        umac_ack(id, bits, 1u << 3);
        break;
    default:
        bits = umac_take(id);
        umac_ack(id, bits, 0);
        break;
    }
}

}  // namespace

// Counts, logs and checks the block but does not clear it; the caller does that. out may be null,
// and it is filled before the check can stop the image.
void wal_umac_panic_report(uint32_t id, uint32_t *out)
{
    const uint32_t bits = umac_take(id);
    if (out != nullptr)
        *out = bits;
    if (wal_umac_panic_check != 0 && whal_umac_panic_bits(id, bits) != 0)
        wal_panic_check_fail();
}

// The collect call has to come first, as umac_block works from the recorded summary; without bit 1
// in its result no block is served.
uint32_t wal_umac_tcl_panic_hdlr(void *arg)
{
    (void)arg;
    if ((whal_umac_tcl_intr_collect() & 2u) == 0)
        return CMNOS_SIG_RES_CONTINUE;
    umac_block(WHAL_INT_ID_TCL0);
    umac_block(WHAL_INT_ID_TCL1);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t wal_umac_tqm_panic_hdlr(void *arg)
{
    (void)arg;
    if ((whal_umac_tqm_intr_collect() & 2u) == 0)
        return CMNOS_SIG_RES_CONTINUE;
    umac_block(WHAL_INT_ID_TQM0);
    umac_block(WHAL_INT_ID_TQM1);
    umac_block(WHAL_INT_ID_TQM2);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t wal_umac_misc_panic_hdlr(void *arg)
{
    (void)arg;
    static const uint32_t k_misc[] = {WHAL_INT_ID_APB,
                                      WHAL_INT_ID_MEM,
                                      WHAL_INT_ID_WBM0,
                                      WHAL_INT_ID_WBM1,
                                      WHAL_INT_ID_WBM2,
                                      WHAL_INT_ID_REO0,
                                      WHAL_INT_ID_REO1,
                                      WHAL_INT_ID_REO2,
                                      WHAL_INT_ID_REO3,
                                      WHAL_INT_ID_REO4,
                                      WHAL_INT_ID_GXI};
    uint32_t r = 0;
    // Each block is collected before any is served, and the results are OR-ed, so bit 1 from a
    // single block is enough to start the loop over all of them.
    for (uint32_t id : k_misc)
        r |= whal_umac_intr_collect(id);
    if ((r & 2u) == 0)
        return CMNOS_SIG_RES_CONTINUE;
    for (uint32_t id : k_misc)
        umac_block(id);
    return CMNOS_SIG_RES_CONTINUE;
}
