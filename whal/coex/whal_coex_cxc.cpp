/*
 * Register settings of the coexistence controller (CXC) and its two PTA
 * arbiters (see whal_coex.h): arbiter enables, weights and thresholds, the
 * CXC control bits, the TLV registers that pause a MAC for Bluetooth, the
 * per-MAC coexistence bits in the MAC register window, and the hand-over
 * of coexistence settings to the RF transceiver and the hardware
 * scheduler.
 *
 * Called by the coexistence layer and the power sequences, in the
 * coexistence layer's thread.  Each operation reads the register, changes
 * the named field and writes it back; the only wait is the TLV pause's 10
 * microseconds.  Out-of-range arbiter, MAC and slot numbers change nothing.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex_cxc"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"

#define WHAL_COEX_LOG_MODULE 5u
#define WHAL_COEX_LOG_INFO 2u

namespace {

constexpr uint32_t CXC_CTRL = WHAL_CXC(0x60u);
constexpr uint32_t PTA_CTRL[2] = {WHAL_CXC(0x14Cu), WHAL_CXC(0x174u)};
constexpr uint32_t PTA_WEIGHT[2] = {WHAL_CXC(0x150u), WHAL_CXC(0x178u)};
constexpr uint32_t PTA_THR1[2] = {WHAL_CXC(0x154u), WHAL_CXC(0x17Cu)};
constexpr uint32_t PTA_THR2[2] = {WHAL_CXC(0x158u), WHAL_CXC(0x180u)};
constexpr uint32_t PTA_ARB[2] = {WHAL_CXC(0x15Cu), WHAL_CXC(0x184u)};
constexpr uint32_t PTA_ON[2] = {WHAL_CXC(0x164u), WHAL_CXC(0x18Cu)};
constexpr uint32_t CXC_TLV_M0 = WHAL_CXC(0x234u);
constexpr uint32_t CXC_TLV_M1 = WHAL_CXC(0x238u);

uint32_t cxc_mac_ctrl(uint32_t mac) { return mac == 0 ? WHAL_CXC(0x58u) : WHAL_CXC(0x5Cu); }

/* The TLV registers of TLV 0 to 10, and their values at initialisation. */
constexpr uint32_t TLV_REG[WHAL_CXC_TLVS] = {CXC_TLV_M0,
                                             CXC_TLV_M1,
                                             WHAL_CXC(0x21Cu),
                                             WHAL_CXC(0x220u),
                                             WHAL_CXC(0x224u),
                                             WHAL_CXC(0x228u),
                                             WHAL_CXC(0x22Cu),
                                             WHAL_CXC(0x230u),
                                             WHAL_CXC(0x23Cu),
                                             WHAL_CXC(0x240u),
                                             WHAL_CXC(0x244u)};
constexpr uint32_t TLV_INIT[WHAL_CXC_TLVS] = {0, 0, 2052, 2044, 0, 0, 0, 0, 0, 0, 4};
constexpr uint32_t TLV_EXTRA_REG = WHAL_CXC(0x258u);
constexpr uint32_t TLV_PAUSE = 7;

/* The coexistence MAC's handle: the one named by the coexistence PHY
 * index, or null. */
whal_dev *coex_dev(void)
{
    const uint32_t idx = whal_coex_phy_index();
    if (idx >= WHAL_MAX_MACS)
        return nullptr;
    whal_dev *dev = &whal_get_soc_ctx()[idx];
    return dev->regs != 0 ? dev : nullptr;
}

uint32_t mac_reg(const whal_dev *dev, uint32_t off) { return (uint32_t)dev->regs + off; }

}  // namespace

/* ---- PTA arbiters -------------------------------------------------------------------------- */

void whal_pta_enable(uint32_t pta, uint32_t on)
{
    if (pta > 1)
        return;
    if (on) {
        whal_coex_reg_set(PTA_CTRL[pta], whal_coex_bit(0));
        whal_coex_reg_field(PTA_ARB[pta], 10, 2, 2);
        whal_coex_reg_set(PTA_ON[pta], whal_coex_bit(27));
        if (pta == 0)
            whal_coex_reg_field(WHAL_CXC(0x168u), 0, 16, 0);
    } else {
        whal_coex_reg_clr(PTA_CTRL[pta], whal_coex_bit(0));
        whal_coex_reg_field(PTA_ARB[pta], 10, 2, 3);
        whal_coex_reg_clr(PTA_ON[pta], whal_coex_bit(27));
    }
}

void whal_pta_set_arb(uint32_t pta, uint32_t v)
{
    if (pta > 1)
        return;
    whal_coex_reg_field(PTA_ARB[pta], 10, 2, v);
    whal_coex_reg_field(PTA_CTRL[pta], 6, 2, 2);
}

void whal_pta_set_arb_field(uint32_t pta, uint32_t v)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_ARB[pta], 18, 6, v);
}

void whal_pta_set_thresholds(uint32_t pta, uint32_t a, uint32_t b)
{
    if (pta > 1)
        return;
    whal_coex_reg_field(PTA_THR1[pta], 16, 7, b);
    whal_coex_reg_field(PTA_THR2[pta], 16, 7, a);
}

void whal_pta_init_counts(uint32_t pta)
{
    if (pta > 1)
        return;
    whal_coex_reg_field(PTA_THR1[pta], 0, 8, 1);
    whal_coex_reg_field(PTA_THR2[pta], 0, 8, 1);
}

void whal_pta_set_weight_hi(uint32_t pta, uint32_t v)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_WEIGHT[pta], 16, 8, v);
}

void whal_pta_set_weight_lo(uint32_t pta, uint32_t v)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_WEIGHT[pta], 0, 8, v);
}

uint32_t whal_pta_get_weight_hi(uint32_t pta) { return pta <= 1 ? (hwio_read(PTA_WEIGHT[pta]) >> 16) & 0xFFu : 0xFFu; }

uint32_t whal_pta_get_weight_lo(uint32_t pta) { return pta <= 1 ? hwio_read(PTA_WEIGHT[pta]) & 0xFFu : 0xFFu; }

void whal_coex_pta_mode(uint32_t mode)
{
    if (mode == 1) {
        whal_coex_reg_set(CXC_CTRL, whal_coex_bit(8));
        whal_coex_reg_field(CXC_CTRL, 23, 2, 1);
        whal_coex_reg_field(CXC_CTRL, 25, 2, 0);
        whal_coex_reg_field(CXC_CTRL, 27, 2, 2);
        whal_coex_reg_set(WHAL_CXC(0x5Cu), whal_coex_bit(4));
    } else if (mode == 0) {
        whal_coex_reg_clr(CXC_CTRL, whal_coex_bit(8));
        whal_coex_reg_field(CXC_CTRL, 23, 2, 0);
        whal_coex_reg_field(CXC_CTRL, 25, 2, 3);
        whal_coex_reg_field(CXC_CTRL, 27, 2, 3);
        whal_coex_reg_set(WHAL_CXC(0x58u), whal_coex_bit(4));
    }
}

/* ---- CXC control --------------------------------------------------------------------------- */

void whal_coex_enable_bits(uint32_t sel)
{
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (sel) {
        whal_coex_reg_set(WHAL_PMH_MAC_CTRL, whal_coex_bit(2) | whal_coex_bit(3));
        hwio_write(CXC_CTRL, (hwio_read(CXC_CTRL) & ~(whal_coex_bit(8) | (3u << 23))) | (0xFu << 25));
        whal_coex_reg_set(WHAL_CXC(0x1D0u), whal_coex_bit(0));
        whal_coex_reg_set(WHAL_CXC(0x58u), whal_coex_bit(4));
        if (cfg != nullptr)
            cfg->coex_mac = 0;
    }
    whal_coex_reg_set(WHAL_PMH_MAC_CTRL, whal_coex_bit(1) | whal_coex_bit(4) | whal_coex_bit(5));
    if (ctx != nullptr)
        ctx->bits_set = 1;
}

void whal_coex_set_wlan_prio_hold(uint32_t v, uint32_t keep)
{
    whal_coex_reg_put(CXC_CTRL, 29, v != 0);
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (keep && cfg != nullptr)
        cfg->wlan_prio_hold = (uint8_t)v;
}

void whal_coex_set_ctrl15(uint32_t v) { whal_coex_reg_put(CXC_CTRL, 15, v == 1); }

void whal_coex_soft_abort_enable(uint32_t v)
{
    const uint32_t b = v & 1u;
    hwio_write_masked(WHAL_CXC(0x6Cu), whal_coex_bit(0) | whal_coex_bit(8), b | (b << 8));
}

void whal_coex_cxc_timing_init(void)
{
    whal_coex_reg_field(WHAL_CXC(0x68u), 12, 8, 0x80);
    whal_coex_reg_field(WHAL_CXC(0x74u), 16, 12, 0xF5);
}

void whal_coex_cxc_cfg_load(const uint32_t *block)
{
    if (block == nullptr)
        return;
    for (uint32_t i = 0; i < 11; i++)
        hwio_write(WHAL_CXC(0x28u) + 4u * i, block[i]);
}

void whal_coex_cxc_slot_init(uint32_t i)
{
    if (i <= 10)
        hwio_write_masked(WHAL_CXC(0xC0u) + 4u * i, 0x00FFFFFFu, 0x00010101u);
}

void whal_coex_set_cxc_param(uint32_t a, uint32_t b)
{
    whal_coex_reg_field(WHAL_CXC(0x100u), 16, 8, a);
    whal_coex_reg_field(WHAL_CXC(0x100u), 8, 8, b);
}

void whal_coex_set_slot_times(uint32_t i, uint32_t a, uint32_t b)
{
    if (i > 2)
        return;
    whal_coex_reg_field(WHAL_CXC(0x1F4u) + 4u * i, 0, 12, a);
    whal_coex_reg_field(WHAL_CXC(0x1F4u) + 4u * i, 16, 12, b);
}

void whal_coex_set_link_ctrl(uint32_t v)
{
    whal_coex_reg_set(WHAL_CXC(0x1C0u), whal_coex_bit(1));
    whal_coex_reg_put(WHAL_CXC(0x1C0u), 0, v != 0);
}

void whal_coex_set_pta_ctrl(uint32_t mac, uint32_t v)
{
    if (mac <= 1)
        whal_coex_reg_put(mac == 0 ? SOC_CMN_PTA_CTRL_MAC0 : SOC_CMN_PTA_CTRL_MAC1, 11, (v & 1u) != 0);
}

void whal_coex_cxc_clear_ctrl(void)
{
    whal_coex_reg_clr(CXC_CTRL, whal_coex_bit(1) | whal_coex_bit(4) | whal_coex_bit(5));
    whal_coex_reg_clr(WHAL_CXC(0x64u), whal_coex_bit(11));
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr)
        return;
    for (uint32_t mac = 0; mac <= 1; mac++) {
        if ((cfg->mac_state & WHAL_COEX_MAC_POWERED(mac)) == 0)
            continue;
        if (cfg->coex_mac == mac)
            whal_coex_reg_clr(cxc_mac_ctrl(mac), whal_coex_bit(10));
        whal_coex_reg_clr(cxc_mac_ctrl(mac), whal_coex_bit(11));
    }
}

/* ---- MAC pause and TLV --------------------------------------------------------------------- */

void whal_coex_tlv_init(whal_cxc_tlv *tlv)
{
    if (tlv == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_CXC_TLVS; i++) {
        tlv->tlv[i] = TLV_INIT[i];
        hwio_write(TLV_REG[i], TLV_INIT[i]);
    }
    tlv->extra = 0;
    hwio_write(TLV_EXTRA_REG, 0);
    tlv->hold = 0;
}

void whal_coex_tlv_set(uint32_t i, uint32_t value)
{
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (i > 1 || (ctx != nullptr && ctx->tlv != nullptr && ctx->tlv->hold == 1))
        return;
    hwio_write(i == 0 ? CXC_TLV_M0 : CXC_TLV_M1, value);
}

namespace {

uint32_t tlv_value(uint32_t mac)
{
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    return ctx != nullptr && ctx->tlv != nullptr && mac <= 1 ? ctx->tlv->tlv[mac] : 0u;
}

}  // namespace

void whal_coex_mac_pause(uint32_t mac, uint32_t paused)
{
    if (mac > 1)
        return;
    whal_coex_reg_put(cxc_mac_ctrl(mac), 0, paused != 0);
    if (paused == 0)
        whal_coex_tlv_set(mac, tlv_value(mac));
}

void whal_coex_mac_ctrl12(uint32_t mac, uint32_t v)
{
    if (mac <= 1)
        whal_coex_reg_put(cxc_mac_ctrl(mac), 12, v != 0);
}

void whal_coex_cxc_tlv_config(uint32_t pause)
{
    uint32_t dis[2];
    for (uint32_t mac = 0; mac <= 1; mac++) {
        dis[mac] = hwio_read(cxc_mac_ctrl(mac)) & 1u;
        if (dis[mac] == 0)
            whal_coex_tlv_set(mac, pause ? TLV_PAUSE : tlv_value(mac));
    }
    if (pause)
        cmnos_delay_us(10);
    WLAN_LOG(WHAL_COEX_LOG_MODULE,
             WHAL_COEX_LOG_INFO,
             "WLAN_COEX_CXC_TLV: PAUSE:%d, WMAC1_DIS:%d, WMAC2_DIS:%d, R0_CTRL:0x%x, TLV_M1:0x%x, TLV_M2:0x%x, "
             "Time:0x%x",
             pause,
             dis[0],
             dis[1],
             hwio_read(CXC_CTRL),
             hwio_read(CXC_TLV_M0),
             hwio_read(CXC_TLV_M1),
             0u);
}

/* ---- per-MAC coexistence registers --------------------------------------------------------- */

void whal_coex_mac_hw_enable(uint32_t mac, uint32_t on)
{
    const whal_dev *dev = coex_dev();
    if (mac != 0 || dev == nullptr)
        return;
    whal_coex_reg_put(mac_reg(dev, 0x18u), 3, on != 0);
    hwio_write(mac_reg(dev, 0x177BCu), on ? 0x20003u : 0u);
}

void whal_coex_mac_off_bit(uint32_t mac, uint32_t off)
{
    const whal_dev *dev = coex_dev();
    if (mac == 0 && dev != nullptr)
        whal_coex_reg_put(mac_reg(dev, 0x15034u), 6, off == 1);
}

void whal_coex_set_mac_reg1503c(uint32_t mac, uint32_t v)
{
    const whal_dev *dev = coex_dev();
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (mac == 0 && dev != nullptr && ctx != nullptr && ctx->num_macs >= 1)
        whal_coex_reg_field(mac_reg(dev, 0x1503Cu), 0, 16, v);
}

/* ---- settings handed on -------------------------------------------------------------------- */

phyrf_phy_ctx *whal_coex_trx_obj(uint32_t mac)
{
    const uint32_t idx = whal_coex_phy_index();
    if (idx == 0xFFu || idx >= WHAL_MAX_MACS || (mac != 0 && mac != 0xFFu))
        return nullptr;
    return phyrf_GetPhyCtx(whal_get_soc_ctx()[idx].mac_id);
}

void whal_mci_set_coex_weight(uint32_t weight)
{
    phyrf_phy_ctx *trx = whal_coex_trx_obj(0);
    if (trx != nullptr)
        hcaTrxCmd_10212(hcaPtrWord(trx), weight);
}

int32_t whal_coex_set_bb_param(uint32_t mac, uint32_t v)
{
    phyrf_phy_ctx *phy = whal_coex_trx_obj(mac);
    if (phy == nullptr)
        return -1;
    (void)hcaBbCmdSel_reset_501(hcaPtrWord(phy), v, 8);
    return 0;
}

void whal_coex_trx_enable(void)
{
    phyrf_phy_ctx *trx = whal_coex_trx_obj(0);
    if (trx == nullptr)
        return;
    const uint32_t h = hcaPtrWord(trx);
    if (phyrf_IsCalProfileBitSet(trx, 0))
        hcaTrxCmd_10200(h, 1);
    if (phyrf_IsCalProfileBitSet(trx, 0))
        hcaTrxCmd_10202(h, 1);
    if (phyrf_IsCalProfileBitSet(trx, 0))
        hcaTrxCmd_10201(h, 0);
    if (phyrf_IsCalProfileBitSet(trx, 0))
        hcaTrxCmdSel_10200(h, 0);
}

void whal_coex_hwsch_apply(uint32_t mac)
{
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (ctx == nullptr || mac >= WHAL_MAX_MACS)
        return;
    whal_dev *dev = &whal_get_soc_ctx()[mac];
    whal_hwsch_set_coex_weights(dev, ctx->hwsch_w16, ctx->hwsch_w32);
    whal_hwsch_set_coex_byte(dev, ctx->hwsch_b8);
    if (ctx->hwsch_opt & 2u)
        whal_hwsch_set_cmd_prio(dev, 1, 13);
    if (ctx->hwsch_opt & 1u) {
        static const uint32_t cmds[] = {25, 31, 69, 53};
        for (uint32_t c : cmds)
            whal_hwsch_set_cmd_prio(dev, 1, c);
    }
    whal_coex_reg_set(WHAL_CXC(0x19Cu), whal_coex_bit(6));
    whal_coex_reg_clr(WHAL_CXC(0x6D4u), whal_coex_bit(1) | whal_coex_bit(2));
    hwio_write(WHAL_CXC(0x1F8u), 3);
    hwio_write(WHAL_CXC(0x1FCu), 3);
}

void whal_coex_intvl_stop(void)
{
    whal_coex_reg_clr(WHAL_CXC(0x100u), whal_coex_bit(0));
    whal_coex_reg_set(WHAL_CXC(0x100u), whal_coex_bit(1));
    whal_coex_reg_clr(WHAL_CXC(0x100u), whal_coex_bit(1));
}

void whal_coex_mci_iface_set(uint32_t v) { hwio_write_masked(WHAL_CXC(0x68u), 0xFFFu, v & 0xFFFu); }

void whal_coex_intvl_start(void)
{
    whal_coex_reg_set(WHAL_CXC(0x100u), whal_coex_bit(1));
    whal_coex_reg_clr(WHAL_CXC(0x100u), whal_coex_bit(1));
    whal_coex_reg_set(WHAL_CXC(0x100u), whal_coex_bit(0));
}
