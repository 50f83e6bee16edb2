/*
 * MAC error and panic handling (see whal_error_handler.h).
 *
 * The WAL interrupt layer walks the error and panic summaries of the
 * interrupt records (whal_intr.cpp) in ascending source id and calls, on the
 * interrupt thread ("WLAN RT0" for per-MAC sources, the panic signal for
 * the DMAC-common ones), the handler of each source with pending bits.  A
 * handler takes the source's pending panic bits, logs them with the
 * source's error count, drops the bits the hardware is known to raise
 * without a real fault (counting them, and asking the MAC for a recovery
 * step where one exists), and treats what remains: it stops the image
 * through the assertion path, or returns 1 (reset this MAC) or 4 (reset all
 * MACs) when a recovery setting asks for it.  It then clears the bits it
 * kept from the record; dropped bits stay pending and are seen again by the
 * next panic of the source.
 *
 * No handler stops the image while a MAC reset is in progress, except the
 * DMAC-common ones under dmcmn_panic_assert.  The handlers take no lock but
 * the HWMLO handler, which holds the MAC's register lock around its write.
 * The status words come from the hardware: any bit may be set, and a bit no
 * table names is neither fatal nor tolerated, only cleared.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_error_handler"

#include "whal/whal_error_handler.h"
#include "whal/whal_error_handler_testing.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "phy/phyrf_debug.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_sring.h"
#include "whal/whal_wbm.h"

#define WHAL_ERR_LOG_MODULE 12u
#define WHAL_ERR_LOG_ERR 1u
#define ELOG(fmt, ...) WLAN_LOG(WHAL_ERR_LOG_MODULE, WHAL_ERR_LOG_ERR, fmt, ##__VA_ARGS__)

uint32_t panic_tolerate = 1;
uint8_t dmac_panic_recover = 1;
uint32_t dmcmn_panic_recover = 0;
uint32_t dmcmn_panic_assert = 0;
uint32_t crypto_recover = 0;
uint32_t whal_cfg_flags = WHAL_CFG_FLAGS_DEFAULT;
uint32_t whal_cfg_flags2 = WHAL_CFG_FLAGS2_DEFAULT;
uint32_t rxole_aggr_err_count;
uint32_t whal_dmac_idle_count;

namespace {

whal_mac_err_stats g_mac_err_stats[WHAL_MAX_MACS];

/* Hardware command codes the handlers issue. */
constexpr uint32_t HW_CMD_PDG_TESTBUS = 15;
constexpr uint32_t HW_CMD_TXPCU_WDOG = 22;
constexpr uint32_t HW_CMD_TXPCU_STATE = 42;
constexpr uint32_t HW_CMD_TXDMA_DUMP = 45;

bool reset_in_progress(void)
{
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        const whal_reset_state *r = whal_reset_state_get(m);
        if (r != nullptr && (r->flags & WHAL_RESET_FLAG_RESET) != 0)
            return true;
    }
    return false;
}

whal_mac_err_stats *stats_of(const whal_dev *whal)
{
    static whal_mac_err_stats s_spare;
    whal_mac_err_stats *s = whal_mac_err_stats_get(whal->mac_id);
    return s != nullptr ? s : &s_spare;
}

uint32_t reg(const whal_dev *whal, uint32_t off) { return hwio_read((uint32_t)whal->regs + off); }

uint32_t mac_count(const whal_dev *whal, uint32_t id)
{
    const whal_mac_int_state *s = whal_mac_int_state_get(whal->mac_id);
    return s != nullptr && id < WHAL_MAC_INT_IDS ? s->count[id] : 0u;
}

uint32_t dmcmn_count(uint32_t id)
{
    const whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    return s != nullptr && id < WHAL_DMCMN_INT_IDS ? s->count[id] : 0u;
}

/* Takes the pending panic bits of a per-MAC source and logs them with the
 * source's line. */
uint32_t take_mac_panic(const whal_dev *whal, uint32_t id)
{
    uint32_t m = 0;
    whal_mac_panic_get(whal, id, &m);
    const uint32_t mac = whal->mac_id, n = mac_count(whal, id);
    switch (id) {
    case WHAL_MAC_INT_TXDMA:
        ELOG("TXDMA panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXDMA:
        ELOG("RXDMA panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_TXPCU0:
        ELOG("TXPCU0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXPCU0:
        ELOG("RXPCU0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXPCU1:
        ELOG("RXPCU1 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_HWSCH:
        ELOG("HWSCH panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_MXI: ELOG("MXI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_AMPI: ELOG("AMPI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_APB0: ELOG("APB0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_APB1: ELOG("APB1 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_TXOLE:
        ELOG("TXOLE panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXOLE:
        ELOG("RXOLE panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_SFM: ELOG("SFM panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_RXDMA1:
        ELOG("RXDMA1 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXDMA_SRC_RNG:
        ELOG("RXDMA_SRC_RNG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXDMA_DST_RNG:
        ELOG("RXDMA_DST_RNG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXDMA1_SRC_RNG:
        ELOG("RXDMA1_SRC_RNG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_RXDMA1_DST_RNG:
        ELOG("RXDMA1_DST_RNG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    case WHAL_MAC_INT_MCMN: ELOG("MCMN panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n); break;
    case WHAL_MAC_INT_HWMLO:
        ELOG("HWMLO panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, m, n);
        break;
    default: break;
    }
    return m;
}

/* The common fatal step of the PMAC handlers. */
uint32_t pmac_fatal(uint32_t mask, uint32_t fatal, const char *expr, uint32_t line)
{
    if (panic_tolerate != 0 && (mask & fatal) != 0)
        return WHAL_PANIC_RESET_MAC;
    whal_error_check_panic(mask, fatal, expr, FW_SRC_NAME, line);
    return WHAL_PANIC_NONE;
}

/* The fatal step of the DMAC-side handlers. */
uint32_t dmac_fatal(uint32_t mask, uint32_t fatal, const char *expr, uint32_t line)
{
    if (dmac_panic_recover != 0 && (mask & fatal) != 0)
        return WHAL_PANIC_RESET_ALL;
    whal_error_check_panic(mask, fatal, expr, FW_SRC_NAME, line);
    return WHAL_PANIC_NONE;
}

uint32_t done(const whal_dev *whal, uint32_t id, uint32_t mask, uint32_t result)
{
    whal_mac_panic_clear(whal, id, mask);
    return result;
}

}  // namespace

whal_mac_err_stats *whal_mac_err_stats_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_mac_err_stats[mac_id] : nullptr;
}

void whal_error_handler_reset(void)
{
    panic_tolerate = 1;
    dmac_panic_recover = 1;
    dmcmn_panic_recover = 0;
    dmcmn_panic_assert = 0;
    crypto_recover = 0;
    whal_cfg_flags = WHAL_CFG_FLAGS_DEFAULT;
    whal_cfg_flags2 = WHAL_CFG_FLAGS2_DEFAULT;
    rxole_aggr_err_count = 0;
    whal_dmac_idle_count = 0;
    for (whal_mac_err_stats &s : g_mac_err_stats)
        s = whal_mac_err_stats{};
}

void whal_error_check_panic(uint32_t panic_mask, uint32_t fatal, const char *expression, const char *file,
                            uint32_t line)
{
    if ((panic_mask & fatal) != 0 && !reset_in_progress())
        cmnos_assert_fail(expression, file, line);
}

uint32_t whal_error_crypto_recover_check(uint32_t mac_id)
{
    if (whal_mac_err_stats *s = whal_mac_err_stats_get(mac_id))
        s->crypto_wdog++;
    return crypto_recover != 0 ? 1u : 0u;
}

uint32_t whal_dmac_is_idle(void)
{
    const uint32_t st = hwio_read(DMAC_IDLE_STATE) & 0xFFu;
    return (st == 8 || st == 9) && (hwio_read(WLSX_INST1_DMAC_BUSY) & 1u) == 0 ? 1u : 0u;
}

/* ---- per-MAC panic handlers ----------------------------------------------------------- */

uint32_t whal_error_txdma_panic(whal_dev *whal)
{
    uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_TXDMA);
    whal_mac_err_stats *st = stats_of(whal);
    if (mask & 1u)
        st->txdma_bit0++;
    bool handled = false;
    if (whal_cfg_flags & (1u << 9)) {
        if (mask & (1u << 2)) {
            whal_wbm_ctrl_write(whal, HW_CMD_TXDMA_DUMP);
            st->txdma_dump++;
            handled = true;
        } else if (mask & 0x2D0u) {
            handled = true;
        }
    }
    if ((mask & (1u << 4)) && (whal_cfg_flags2 & (1u << 15)) == 0) {
        st->txdma_bit4++;
        return done(whal, WHAL_MAC_INT_TXDMA, mask, WHAL_PANIC_RESET_ALL);
    }
    if (handled)
        return done(whal, WHAL_MAC_INT_TXDMA, mask, WHAL_PANIC_NONE);
    const uint32_t r = dmac_fatal(
        mask, 0xF1Du, "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_TXDMA_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_TXDMA, mask, r);
}

uint32_t whal_error_rxdma_panic(whal_dev *whal, uint32_t id)
{
    const uint32_t mask = take_mac_panic(whal, id);
    uint32_t r;
    if (id == WHAL_MAC_INT_RXDMA_SRC_RNG)
        r = dmac_fatal(mask,
                       0xDB6u,
                       "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_RXDMA_SRC_SRNG_ASSERT_INT_MASK) failed",
                       __LINE__);
    else if (id == WHAL_MAC_INT_RXDMA_DST_RNG)
        r = dmac_fatal(mask,
                       0xCu,
                       "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_RXDMA_DEST_SRNG_ASSERT_INT_MASK) failed",
                       __LINE__);
    else
        r = dmac_fatal(
            mask, 0x238u, "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_RXDMA_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, id, mask, r);
}

uint32_t whal_error_txpcu0_panic(whal_dev *whal)
{
    const uint32_t state = reg(whal, 0x11028u);
    const uint32_t fes0 = reg(whal, 0x1102Cu), fes1 = reg(whal, 0x11030u), fes2 = reg(whal, 0x11034u);
    const uint32_t ioe = reg(whal, 0x110C8u), last_mask = reg(whal, 0x110CCu), last = reg(whal, 0x110D0u);
    hwio_write((uint32_t)whal->regs + 0x11038u, 0x01000000u);
    const uint32_t trace = reg(whal, 0x11040u);
    ELOG("TXPCU_R1_DEBUG registers : DEBUG_STATE 0x%x TX_FES_0 0x%x TX_FES_1 0x%x TX_FES_2 0x%x INT_OR_ERR_STATUS 0x%x "
         "LAST_INT_OR_ERR_STATUS_MASK 0x%x LAST_INT_OR_ERR_STATUS 0x%x TRACE_BUS_UPPER 0x%x \n",
         state,
         fes0,
         fes1,
         fes2,
         ioe,
         last_mask,
         last,
         trace);
    const uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_TXPCU0);
    whal_mac_err_stats *st = stats_of(whal);
    const uint32_t sm = state & 0x3Fu;
    uint32_t r = WHAL_PANIC_NONE;
    if (sm == 5 || sm == 2) {
        whal_wbm_ctrl_write(whal, HW_CMD_TXPCU_STATE);
        st->txpcu_state_recover++;
    } else if (mask & 1u) {
        st->txpcu_short_mpdu++;
        if (panic_tolerate != 0)
            r = WHAL_PANIC_RESET_MAC;
        else if (!reset_in_progress())
            cmnos_assert_fail("Assertion !(panic_mask & S3_RECD_LT_MPDU_BMSK) failed", FW_SRC_NAME, __LINE__);
    } else if (mask & 2u) {
        st->txpcu_long_mpdu++;
        if (panic_tolerate != 0)
            r = WHAL_PANIC_RESET_MAC;
        else if (!reset_in_progress())
            cmnos_assert_fail("Assertion !(panic_mask & S3_RECD_GT_MPDU_BMSK) failed", FW_SRC_NAME, __LINE__);
    } else if (mask & 0x10u) {
        if (sm == 0x10 || sm == 4)
            whal_wbm_ctrl_write(whal, HW_CMD_TXPCU_WDOG);
        else if (panic_tolerate != 0)
            r = WHAL_PANIC_RESET_MAC;
        else if (!reset_in_progress())
            cmnos_assert_fail("Assertion !(panic_mask & S3_TXPCU_WD_TOUT_BMSK) failed", FW_SRC_NAME, __LINE__);
    }
    return done(whal, WHAL_MAC_INT_TXPCU0, mask, r);
}

uint32_t whal_error_rxpcu_apb_panic(whal_dev *whal, uint32_t id)
{
    const uint32_t mask = take_mac_panic(whal, id);
    return done(whal, id, mask, WHAL_PANIC_NONE);
}

/* Bit 0 (PMI error) is counted, logged and left pending; with workaround
 * bit 4, while the MAC's 0xC6AC bit 0 is clear, the PHY's baseband debug
 * command and an error-path trace entry follow. */
uint32_t whal_error_rxpcu1_panic(whal_dev *whal)
{
    uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_RXPCU1);
    if (mask & 1u) {
        stats_of(whal)->rxpcu1_pmi_err++;
        ELOG("RXPCU_R1_PMI_ERROR_STATUS 0x%x\n", reg(whal, 0xD1C4u));
        if ((whal_cfg_flags & (1u << 4)) && (reg(whal, 0xC6ACu) & 1u) == 0) {
            phyrf_debug_BbDebugCmdD00_k2(whal->phy_ctx);
            cmnos_error_trace_record();
        }
        mask &= ~1u;
    }
    /* Bit 0 is the only fatal bit and is never left in the mask. */
    return done(whal, WHAL_MAC_INT_RXPCU1, mask, WHAL_PANIC_NONE);
}

uint32_t whal_error_pdg_panic(whal_dev *whal)
{
    uint32_t mask = 0;
    whal_mac_panic_get(whal, WHAL_MAC_INT_PDG, &mask);
    const uint32_t fes = (reg(whal, MAC_HWSCH_FES_HEAD_OFF) & MAC_HWSCH_RING_IDX_MASK) << 16 |
                         (reg(whal, MAC_HWSCH_FES_TAIL_OFF) & MAC_HWSCH_RING_IDX_MASK);
    const uint32_t cmd = (reg(whal, MAC_HWSCH_CS_HEAD_OFF) & MAC_HWSCH_RING_IDX_MASK) << 16 |
                         (reg(whal, MAC_HWSCH_CS_TAIL_OFF) & MAC_HWSCH_RING_IDX_MASK);
    const uint32_t warn = ((reg(whal, 0x1040u) >> 28) | (reg(whal, 0x1018u) << 5)) & 0x3F0001u;
    ELOG("PDG panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x, fes status 0x%x, cmd status 0x%x, wdog "
         "warn 0x%x",
         whal->mac_id,
         mask,
         mac_count(whal, WHAL_MAC_INT_PDG),
         fes,
         cmd,
         warn);
    whal_mac_err_stats *st = stats_of(whal);
    st->pdg_fes_status = fes;
    st->pdg_cmd_status = cmd;
    if (mask & 5u) {
        hwio_write_masked((uint32_t)whal->regs + 0x1008u, 0x1FFu, 1u);
        const uint32_t tb = reg(whal, 0x100Cu);
        ELOG("PDG panic interrupt on PDEV ID-%d pdg_testbus_lower:0x%x pdg_fsm_state0:0x%x pdg_fsm_state1:0x%x",
             whal->mac_id,
             tb,
             reg(whal, 0x1018u),
             reg(whal, 0x101Cu));
        if ((tb & 0x1C00003Fu) == 0x04000000u) {
            whal_wbm_ctrl_write(whal, HW_CMD_PDG_TESTBUS);
            mask &= ~5u;
            st->pdg_testbus_recover++;
            return done(whal, WHAL_MAC_INT_PDG, mask, WHAL_PANIC_NONE);
        }
    }
    if (mask & 4u) {
        st->pdg_wdog++;
        if (whal_cfg_flags & (1u << 3)) {
            mask &= ~4u;
            return done(whal, WHAL_MAC_INT_PDG, mask, WHAL_PANIC_NONE);
        }
    }
    const uint32_t r =
        pmac_fatal(mask, 0x203Du, "Assertion (!(panic_mask & WHAL_PMAC_PMCMN_PDG_ASSERT_INT_MASK)) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_PDG, mask, r);
}

uint32_t whal_error_hwsch_panic(whal_dev *whal)
{
    uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_HWSCH);
    if (mask & (1u << 18)) {
        const whal_hwsch_ctx *ctx = whal_hwsch_ctx_get(whal->mac_id);
        whal_sring *ring = ctx != nullptr ? ctx->cmd_status_ring : nullptr;
        if (ring != nullptr && ring->ring_sz != 0) {
            const uint32_t avail = whal_sring_data_avail(ring, 0) / 4;
            const uint32_t left = ring->ring_sz - avail - 1;
            ELOG("HWSCH status ring panic interrupt on PDEV ID-%d, HP=0x%x TP=0x%x, avail=0x%x,left=0x%x",
                 whal->mac_id,
                 reg(whal, MAC_HWSCH_CS_HEAD_OFF),
                 reg(whal, MAC_HWSCH_CS_TAIL_OFF),
                 avail,
                 left);
            if (left > (uint32_t)ring->entry_size + 80u)
                mask &= ~(1u << 18);
        }
    }
    const uint32_t r = pmac_fatal(
        mask, 0x10F0000u, "Assertion !(panic_mask & WHAL_PMAC_PMCMN_HWSCH2_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_HWSCH, mask, r);
}

uint32_t whal_error_mxi_ampi_panic(whal_dev *whal, uint32_t id)
{
    const uint32_t mask = take_mac_panic(whal, id);
    uint32_t r;
    if (id == WHAL_MAC_INT_MXI)
        r = pmac_fatal(mask, 0x10u, "Assertion !(panic_mask & WHAL_PMAC_PMCMN_MXI_ASSERT_INT_MASK) failed", __LINE__);
    else
        r = pmac_fatal(mask, 0x7u, "Assertion !(panic_mask & WHAL_PMAC_PMCMN_AMPI_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, id, mask, r);
}

uint32_t whal_error_txole_panic(whal_dev *whal)
{
    const uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_TXOLE);
    ELOG("DMAC_IDLE 0x%x, TLV_READY 0x%x, ISR_S7 0x%x, ISR_S8 0x%x, TXOLE_CONFIG 0x%x, TXOLE SM_STATES: MO_R1 0x%x, "
         "M1_R1 0x%x \n",
         hwio_read(DMAC_IDLE),
         hwio_read(DMAC_TLV_READY),
         hwio_read(DMAC_DMCMN_ISR_S7),
         hwio_read(DMAC_DMCMN_ISR_S8),
         hwio_read(DMAC_TXOLE_CONFIG),
         hwio_read(DMAC_TXOLE_M0_R1_SM_STATES),
         hwio_read(DMAC_TXOLE_M1_R1_SM_STATES));
    for (uint32_t pass = 0; pass < 3; pass++) {
        ELOG("CRYPTO Debug Reg: %d. TLV_READY = 0x%x, IDLE_STATUS = 0x%x, TLV_INTF_STATE = 0x%x",
             pass,
             hwio_read(DMAC_TLV_READY),
             hwio_read(LREO_CRYPTO_IDLE_STATUS),
             hwio_read(LREO_CRYPTO_TLV_INTF_STATE));
        cmnos_delay_us(1);
    }
    uint32_t r = WHAL_PANIC_NONE;
    if ((mask & 0x100u) && whal_dmac_is_idle())
        whal_dmac_idle_count++;
    else if ((mask & 0x100u) && (hwio_read(DMAC_DMCMN_ISR_S2) & 4u))
        r = WHAL_PANIC_NONE;
    else
        r = dmac_fatal(
            mask, 0x411FDu, "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_TXOLE_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_TXOLE, mask, r);
}

uint32_t whal_error_rxole_panic(whal_dev *whal)
{
    const uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_RXOLE);
    if (mask & 0x40u)
        ELOG("RXOLE_R1_SM_STATES : 0x%x\n", hwio_read(RXDMA_RXOLE_R1_SM_STATES));
    const uint32_t r = dmac_fatal(
        mask, 0x2240u, "Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_RXOLE_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_RXOLE, mask, r);
}

uint32_t whal_error_sfm_panic(whal_dev *whal)
{
    const uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_SFM);
    whal_mac_err_stats *st = stats_of(whal);
    bool handled = false;
    if (mask & 4u) {
        const uint32_t v = reg(whal, 0x70E4u);
        if (v & 0x20u) {
            st->sfm_ready_timeout++;
            handled = true;
        }
        if (v & 1u) {
            st->sfm_state++;
            handled = true;
        }
    }
    ELOG("SFM panic interrupt ready timeout %d fsm_status %d\n",
         (reg(whal, 0x70C4u) >> 1) & 1u,
         reg(whal, 0x7030u) & 0xFFu);
    uint32_t r;
    if (panic_tolerate != 0) {
        r = handled ? WHAL_PANIC_RESET_ALL : (mask & 0x1C7u) ? WHAL_PANIC_RESET_MAC : WHAL_PANIC_NONE;
    } else if (mask & 1u) {
        st->sfm_bit0++;
        r = WHAL_PANIC_RESET_MAC;
    } else if (handled) {
        r = WHAL_PANIC_RESET_ALL;
    } else {
        whal_error_check_panic(mask,
                               0x1C7u,
                               "Assertion (!(panic_mask & WHAL_PMAC_PMCMN_SFM_ASSERT_INT_MASK)) failed",
                               FW_SRC_NAME,
                               __LINE__);
        r = WHAL_PANIC_NONE;
    }
    return done(whal, WHAL_MAC_INT_SFM, mask, r);
}

uint32_t whal_error_mcmn_panic(whal_dev *whal)
{
    const uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_MCMN);
    stats_of(whal)->mcmn_panic++;
    const uint32_t r =
        pmac_fatal(mask, 0x3u, "Assertion !(panic_mask & WHAL_PMAC_PMCMN_MCMN_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_MCMN, mask, r);
}

/* Bit 1 in the multi-link link state of case (a) is counted and dropped;
 * the multi-link IPC rings are not restarted here. */
uint32_t whal_error_hwmlo_panic(whal_dev *whal)
{
    uint32_t mask = take_mac_panic(whal, WHAL_MAC_INT_HWMLO);
    if (mask & (1u << 7)) {
        whal_lock(whal->mac_id);
        hwio_write_masked((uint32_t)whal->regs + 0x212B8u, 2u, 2u);
        whal_unlock(whal->mac_id);
        mask &= ~((1u << 7) | (1u << 8));
    }
    if (whal_cfg_flags & (1u << 7))
        mask &= ~((1u << 7) | (1u << 8));
    if (mask & 2u) {
        const uint32_t s = reg(whal, 0x16CBCu);
        const uint32_t s5 = s & 0x1Fu;
        const bool link_stuck =
            ((s & 0x1Eu) == 8 || s5 == 10 || s5 == 19 || s5 == 25 || s5 == 26) && (reg(whal, 0x155D8u) & 5u) == 4u;
        if (link_stuck) {
            stats_of(whal)->hwmlo_recover++;
            mask &= ~2u;
        } else if ((reg(whal, 0x2502Cu) & 0xAu) == 0xAu && (reg(whal, 0x25028u) & (1u << 12))) {
            mask &= ~2u;
        } else if (whal_cfg_flags & (1u << 10)) {
            mask &= ~2u;
        }
    }
    const uint32_t r =
        pmac_fatal(mask, 0x182u, "Assertion !(panic_mask & WHAL_PMAC_PMCMN_HWMLO_ASSERT_INT_MASK) failed", __LINE__);
    return done(whal, WHAL_MAC_INT_HWMLO, mask, r);
}

/* ---- DMAC-common panic handlers ----------------------------------------------------------- */

namespace {

uint32_t take_dmcmn_panic(uint32_t id)
{
    uint32_t m = 0;
    whal_dmcmn_panic_get(id, &m);
    const uint32_t n = dmcmn_count(id);
    switch (id) {
    case 0: ELOG("DMCMN APB0 panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 1: ELOG("DMCMN APB1 panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 2: ELOG("DMCMN DMXI panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 3: ELOG("DMCMN DSFM panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 4: ELOG("DMCMN DMCMN panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 5: ELOG("DMCMN AGGR WDOG ERR panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 6: ELOG("DMCMN AGGR WDOG WARN panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 7: ELOG("DMCMN TXDMA panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 8: ELOG("DMCMN TXOLE panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 9: ELOG("DMCMN CRYPTO panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 10: ELOG("DMCMN RXOLE panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 11: ELOG("DMCMN RXDMA panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 12: ELOG("DMCMN RXDMA SRC RING panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 13: ELOG("DMCMN RXDMA DEST RING panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 14: ELOG("DMCMN TXMON panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    case 15: ELOG("DMCMN RXMON panic interrupt mask 0x%x, total count 0x%x\n", m, n); break;
    default: break;
    }
    return m;
}

struct dmcmn_fatal {
    uint32_t bits;
    const char *text;
};

/* Fatal bits and stop text of the ids whal_dmcmn_panic serves. */
dmcmn_fatal dmcmn_fatal_of(uint32_t id)
{
    switch (id) {
    case 3: return {0x1FFu, "Assertion !(panic_mask & WHAL_DMCMN_DSFM_ASSERT_INT_MSK) failed"};
    case 4: return {0x3Fu, "Assertion !(panic_mask & WHAL_DMCMN_DMCMN_ASSERT_INT_MSK) failed"};
    case 5: return {0x3FFu, "Assertion !(panic_mask & WHAL_DMCMN_AGGR_WDOG_ERR_ASSERT_INT_MSK) failed"};
    case 7: return {0x30C2Cu, "Assertion !(panic_mask & WHAL_DMCMN_TXDMA_ASSERT_INT_MSK) failed"};
    case 8: return {0x3FBDFDu, "Assertion !(panic_mask & WHAL_DMCMN_TXOLE_ASSERT_INT_MSK) failed"};
    case 9: return {0x4A8u, "Assertion !(panic_mask & WHAL_DMCMN_CRYPTO_ASSERT_INT_MSK) failed"};
    case 10: return {0xAu, "Assertion !(panic_mask & WHAL_DMCMN_RXOLE_ASSERT_INT_MSK) failed"};
    case 11: return {0xFEF8u, "Assertion !(panic_mask & WHAL_DMCMN_RXDMA_ASSERT_INT_MSK) failed"};
    case 12: return {0xDB6u, "Assertion !(panic_mask & WHAL_DMCMN_RXDMA_SRC_RING_ASSERT_INT_MSK) failed"};
    case 13: return {0xCCCu, "Assertion !(panic_mask & WHAL_DMCMN_RXDMA_DEST_RING_ASSERT_INT_MSK) failed"};
    case 14: return {0x1B000u, "Assertion !(panic_mask & WHAL_DMCMN_TXMON_ASSERT_INT_MSK) failed"};
    default: return {0, ""};
    }
}

/* The two DMAC-common settings applied to fatal bits. */
uint32_t dmcmn_settings(uint32_t mask, const dmcmn_fatal &f, uint32_t line)
{
    if (dmcmn_panic_recover != 0 && (mask & f.bits) != 0)
        return WHAL_PANIC_RESET_ALL;
    if (dmcmn_panic_assert != 0 && (mask & f.bits) != 0)
        cmnos_assert_fail(f.text, FW_SRC_NAME, line);
    return WHAL_PANIC_NONE;
}

}  // namespace

uint32_t whal_dmcmn_misc_intr(uint32_t id)
{
    const uint32_t mask = take_dmcmn_panic(id);
    whal_dmcmn_panic_clear(id, mask);
    if (id == 0) {
        uint32_t e = 0;
        whal_dmcmn_err_get(0, &e);
        if (e != 0) {
            ELOG("DMCMN APB0 error interrupt on  mask 0x%x, total count 0x%x\n", e, dmcmn_count(0));
            whal_dmcmn_err_clear(0, e);
        }
    }
    return WHAL_PANIC_NONE;
}

uint32_t whal_dmcmn_panic(uint32_t id)
{
    const uint32_t mask = take_dmcmn_panic(id);
    const uint32_t r = dmcmn_settings(mask, dmcmn_fatal_of(id), __LINE__);
    whal_dmcmn_panic_clear(id, mask);
    return r;
}

uint32_t whal_dmcmn_aggr_wdog_panic(void)
{
    uint32_t mask = 0;
    whal_dmcmn_panic_get(5, &mask);
    if (mask == 0x40u) {
        rxole_aggr_err_count++;
        ELOG("DMCMN AGGR WDOG ERR panic interrupt rxole err count 0x%x dmcmn_idle_wlan0  0x%x dmcmn_idle_wlan1 0x%x\n",
             rxole_aggr_err_count,
             hwio_read(DMAC_WLAN_STATUS(0)),
             hwio_read(DMAC_WLAN_STATUS(1)));
    }
    take_dmcmn_panic(5);
    uint32_t r = WHAL_PANIC_NONE;
    if (rxole_aggr_err_count != 1)
        r = dmcmn_settings(mask, dmcmn_fatal_of(5), __LINE__);
    whal_dmcmn_panic_clear(5, mask);
    return r;
}

uint32_t whal_dmcmn_dmxi_panic(void)
{
    const uint32_t mask = take_dmcmn_panic(2);
    whal_dev *dev = whal_get_soc_ctx();
    if ((mask & 4u) && whal_dmac_is_idle()) {
        whal_dmac_idle_count++;
        whal_dmcmn_panic_clear(2, mask);
        whal_wdog_disarm(dev, 1);
        return WHAL_PANIC_NONE;
    }
    dmcmn_panic_recover = 0;
    whal_dmcmn_panic_clear(2, mask);
    whal_wdog_disarm(dev, 1);
    return (mask & 0x1F7u) ? WHAL_PANIC_RESET_ALL : WHAL_PANIC_NONE;
}

uint32_t whal_dmcmn_rxmon_panic(void)
{
    const uint32_t mask = take_dmcmn_panic(15);
    uint32_t r = WHAL_PANIC_NONE;
    if (dmac_panic_recover != 0 && (mask & 0x1B000u))
        r = WHAL_PANIC_RESET_ALL;
    else
        whal_error_check_panic(
            mask, 0x1B000u, "Assertion !(panic_mask & WHAL_DMCMN_RXMON_ASSERT_INT_MSK) failed", FW_SRC_NAME, __LINE__);
    whal_dmcmn_panic_clear(15, mask);
    return r;
}

/* ---- error (warning) handlers ----------------------------------------------------------- */

uint32_t whal_error_wdog_log(whal_dev *whal, uint32_t id)
{
    uint32_t e = 0;
    whal_mac_err_get(whal, id, &e);
    const uint32_t mac = whal->mac_id, n = mac_count(whal, id);
    switch (id) {
    case WHAL_MAC_INT_RXPCU0:
        ELOG("RXPCU WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, e, n);
        break;
    case WHAL_MAC_INT_RXDMA:
        ELOG("RXDMA WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, e, n);
        break;
    case WHAL_MAC_INT_CRYPTO:
        ELOG("CRYPTO WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, e, n);
        break;
    case WHAL_MAC_INT_RXOLE:
        ELOG("RXOLE WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, e, n);
        break;
    default: break;
    }
    return 0;
}

uint32_t whal_error_rxpcu1_wdog_log(whal_dev *whal)
{
    uint32_t e = 0;
    whal_mac_err_get(whal, WHAL_MAC_INT_RXPCU1, &e);
    ELOG("RXPCU1 WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
         whal->mac_id,
         e,
         mac_count(whal, WHAL_MAC_INT_RXPCU1));
    return 0;
}

uint32_t whal_error_mac_log(whal_dev *whal, uint32_t id)
{
    const uint32_t mac = whal->mac_id, n = mac_count(whal, id);
    uint32_t b = 0;
    switch (id) {
    case WHAL_MAC_INT_TXOLE:
        whal_mac_err_get(whal, id, &b);
        ELOG("TXOLE WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, b, n);
        whal_mac_err_clear(whal, id, b);
        break;
    case WHAL_MAC_INT_AMPI:
        whal_mac_err_get(whal, id, &b);
        ELOG("AMPI WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, b, n);
        whal_mac_err_clear(whal, id, b);
        break;
    case WHAL_MAC_INT_PDG:
        whal_mac_err_get(whal, id, &b);
        ELOG("PDG WDOG error interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n", mac, b, n);
        whal_mac_err_clear(whal, id, b);
        break;
    case WHAL_MAC_INT_RXDMA1:
    case WHAL_MAC_INT_RXDMA1_SRC_RNG:
    case WHAL_MAC_INT_RXDMA1_DST_RNG:
        b = take_mac_panic(whal, id);
        whal_mac_panic_clear(whal, id, b);
        break;
    default: break;
    }
    return 0;
}

uint32_t whal_dmcmn_error_log(uint32_t id)
{
    uint32_t e = 0;
    whal_dmcmn_err_get(id, &e);
    const uint32_t n = dmcmn_count(id);
    switch (id) {
    case 1: ELOG("DMCMN APB1 error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 2: ELOG("DMCMN DMXI error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 3: ELOG("DMCMN DSFM error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 4: ELOG("DMCMN DMCMN error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 5: ELOG("DMCMN AGGR WDOG error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 6: ELOG("DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 7: ELOG("DMCMN TXDMA error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 8: ELOG("DMCMN TXOLE error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 9: ELOG("DMCMN CRYPTO error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 10: ELOG("DMCMN RXOLE error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 11: ELOG("DMCMN RXDMA error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 13: ELOG("DMCMN RXDMA_DEST_RING error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 14: ELOG("DMCMN TXMON error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    case 15: ELOG("DMCMN RXMON error interrupt on  mask 0x%x, total count 0x%x\n", e, n); break;
    default: return 0;
    }
    whal_dmcmn_err_clear(id, e);
    return 0;
}

uint32_t whalRxpcuWdogInterruptWar(whal_dev *whal)
{
    const uint32_t fsm0 = reg(whal, 0xD0C8u), fsm1 = reg(whal, 0xD0CCu);
    ELOG("whalRxpcuWdogInterruptWar rxpcu_fsm_status_0: 0x%x rxpcu_fsm_status_1: 0x%x", fsm0, fsm1);
    whal_mac_err_stats *st = stats_of(whal);
    const uint32_t lo = fsm0 & 0xFu;
    if ((lo == 7 || lo == 8) && (fsm1 & 0x7000u) == 0x3000u) {
        st->rxpcu_war[0]++;
        return 1;
    }
    if (((fsm0 == 0x60000000u || fsm0 == 0x60000050u) && fsm1 == 0 && (reg(whal, 0xC508u) & (1u << 9))) ||
        (reg(whal, 0xD0D0u) & 0xF0u) == 0xF0u) {
        st->rxpcu_war[1]++;
        return 1;
    }
    return 0;
}
