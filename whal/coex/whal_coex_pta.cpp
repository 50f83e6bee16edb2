/*
 * The coex arbiter's weight registers, the PTA interfaces' mode, slot and
 * priority fields, the PTA band mode handed to the RF transceiver and MAC
 * 0's hardware-mode settings (see whal_coex.h).
 *
 * The PTA enable itself, the BT priority time (whal_pta_set_arb_field),
 * the BT channel reference (whal_pta_set_thresholds), the weight
 * selection register (whal_coex_set_cxc_param), soft abort and the
 * shared-LNA bit (whal_coex_set_wlan_prio_hold) are the controller's
 * operations in whal_coex_cxc.cpp.  Called on the coex owner thread.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex_pta"

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "phy/phyrf_trx.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"

namespace {

constexpr uint32_t CXC_WGHT_FIRST = CXC_WGHT_W0;
constexpr uint32_t PTA_CTRL[2] = {CXC_PTA0_CTRL, CXC_PTA1_CTRL};
constexpr uint32_t PTA_PRIO[2] = {CXC_PTA0_PRIO, CXC_PTA1_PRIO};
constexpr uint32_t PTA_MODE_LO = 1u; /* control bits 1-2: the mode */
constexpr uint32_t PTA_MODE_BITS = 2u;
constexpr uint32_t PTA_MODE_EN = 3u;   /* control bit 3: the mode enable */
constexpr uint32_t PTA_SLOT_LO = 24u;  /* control bits 24-31: the first slot time */
constexpr uint32_t PTA_PRIO_BITS = 8u; /* priority register bits 0-7 */
constexpr uint32_t TRX_CMD_BAND_MODE = 0x10216u;
constexpr uint32_t ALL_ONES = 0xFFFFFFFFu;
constexpr uint32_t SUM_TOP_COEX = 0x2u;
constexpr uint32_t SUM_SERVICES = 0x7Fu;
constexpr uint32_t CXC_HW_MODE = CXC_CTRL1; /* bits 0-7: MAC 0's hardware-mode settings */

constexpr uint32_t AGGR_MACS = 2u;
uint32_t g_aggr_lim[AGGR_MACS];
uint32_t g_wght_programs;
uint32_t g_wght_words[WHAL_COEX_WGHT_WORDS];
whal_coex_hw_mode_state g_hw_mode;

bool coex_powered(void)
{
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    return cfg != nullptr && (cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL) != 0;
}

}  // namespace

void whal_coex_weights_program(const uint32_t *set)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_COEX_WGHT_WORDS; i++) {
        g_wght_words[i] = set[i];
        hwio_write(CXC_WGHT_FIRST + 4u * i, set[i]);
    }
    whal_mci_state *st = whal_mci_state_get();
    if (st != nullptr)
        st->cxc_cfg = g_wght_words;
    g_wght_programs++;
}

uint32_t whal_coex_weights_programs(void) { return g_wght_programs; }

uint32_t whal_coex_band_mode_set(uint32_t mac, uint32_t mode)
{
    phyrf_phy_ctx *trx = whal_coex_trx_obj(mac);
    if (trx == nullptr)
        return ALL_ONES;
    (void)hcaTrxCmdRaw(TRX_CMD_BAND_MODE, hcaPtrWord(trx), mode & 0xFFu);
    return 0;
}

uint32_t whal_pta_start(uint32_t pta)
{
    if (pta > 1 || !coex_powered())
        return 0;
    whal_pta_enable(pta, 1);
    return 1;
}

void whal_pta_stop(uint32_t pta) { whal_pta_enable(pta, 0); }

void whal_pta_mode_set(uint32_t pta, uint32_t mode)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_CTRL[pta], PTA_MODE_LO, PTA_MODE_BITS, mode);
}

void whal_pta_mode_enable(uint32_t pta, uint32_t on)
{
    if (pta <= 1)
        whal_coex_reg_put(PTA_CTRL[pta], PTA_MODE_EN, on != 0);
}

void whal_pta_first_slot_set(uint32_t pta, uint32_t t)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_CTRL[pta], PTA_SLOT_LO, 8, t);
}

void whal_pta_priority_set(uint32_t pta, uint32_t prio)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_PRIO[pta], 0, PTA_PRIO_BITS, prio);
}

uint32_t whal_coex_hw_mode_set(uint32_t settings, uint32_t zero)
{
    (void)zero;
    g_hw_mode.settings = (uint8_t)settings;
    g_hw_mode.pending = 1;
    return whal_coex_hw_mode_reprogram();
}

uint32_t whal_coex_hw_mode_reprogram(void)
{
    if (g_hw_mode.pending == 0)
        return 1;
    const whal_coex_cfg *cfg = whal_coex_cfg_get();
    const bool active = cfg != nullptr && (cfg->coex_mac != WHAL_COEX_MAC_NONE || cfg->pta_enabled != 0);
    if (!active)
        return 0;
    whal_coex_reg_field(CXC_HW_MODE, 0, 8, g_hw_mode.settings);
    g_hw_mode.pending = 0;
    g_hw_mode.programs++;
    return 1;
}

const whal_coex_hw_mode_state *whal_coex_hw_mode_get(void) { return &g_hw_mode; }

void whal_coex_wlan_share_set(uint32_t us) { hwio_write(CXC_WLAN_SHARE, us); }

void whal_coex_aggr_lim_set(uint32_t mac, uint32_t us)
{
    if (mac < AGGR_MACS)
        g_aggr_lim[mac] = us;
}

uint32_t whal_coex_aggr_lim_get(uint32_t mac) { return mac < AGGR_MACS ? g_aggr_lim[mac] : 0u; }

void whal_coex_band_init(uint32_t band)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr || band >= WHAL_COEX_BANDS)
        return;
    cfg->wlan1_band = (uint8_t)band;
    cfg->coex_band = (uint8_t)band;
}

void whal_coex_sum_intr_enable(void)
{
    hwio_write(WHAL_COEX_SUM_TOP_ENABLE, SUM_TOP_COEX);
    hwio_write(WHAL_COEX_SUM_ENABLE, SUM_SERVICES);
}

/* ---- OCS end, bandwidth limiter, WSI checks and the PTAs' continuous times -------------------- */

namespace {

constexpr uint32_t OCS_END_BITS = 16u;
constexpr uint32_t BW_LIM_LO = 22u;
constexpr uint32_t WSI_MODE_NONE = 2u;
constexpr uint32_t WSI_STATE_CHECKED = 255u;
constexpr uint32_t PTA_CONT[2] = {CXC_PTA0_CONT, CXC_PTA1_CONT};
uint8_t g_bw_lim[AGGR_MACS];
uint8_t g_wsi_mode = WSI_MODE_NONE;
uint8_t g_wsi_state;

/* The callback slots 3 and 4 of the context (the layer's first two). */
void wsi_callbacks(void)
{
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (ctx == nullptr)
        return;
    for (uint32_t i = 2; i-- > 0;)
        if (ctx->layer_cb[i] != nullptr)
            ctx->layer_cb[i](1, 0, 0, 1);
}

/* 0 when the MCI link is ready, else it is re-synchronised and 1. */
uint32_t wsi_resync(void)
{
    if (whal_mci_ready_get() != 0)
        return 0;
    whal_mci_link_reset_pulse();
    return 1;
}

}  // namespace

void whal_coex_ocs_end_set(uint32_t mac, uint32_t us)
{
    if (mac == 0)
        whal_coex_reg_field(CXC_OCS_END, 0, OCS_END_BITS, us & 0xFFFFu);
}

uint32_t whal_coex_ocs_end_get(void) { return hwio_read(CXC_OCS_END) & 0xFFFFu; }

void whal_coex_bw_lim_store(uint32_t mac, uint32_t v)
{
    if (mac < AGGR_MACS)
        g_bw_lim[mac] = (uint8_t)(v & 3u);
}

void whal_coex_mac_refresh(uint32_t mac)
{
    if (mac >= AGGR_MACS)
        return;
    whal_coex_reg_field(CXC_BW_LIM, BW_LIM_LO, 2, 3u);
    whal_coex_reg_field(CXC_BW_LIM, BW_LIM_LO, 2, 0u);
    whal_coex_reg_field(CXC_BW_LIM, BW_LIM_LO, 2, g_bw_lim[mac]);
}

uint32_t whal_coex_wsi_check_mode0(void)
{
    wsi_callbacks();
    const uint32_t r = wsi_resync();
    if (g_wsi_state == 0)
        g_wsi_state = WSI_STATE_CHECKED;
    wsi_callbacks();
    return r;
}

uint32_t whal_coex_wsi_check_mode1(uint32_t awake_vote)
{
    /* Without the awake vote the link cannot be reached: nothing to check. */
    if (awake_vote != 0)
        return 0;
    return wsi_resync();
}

void whal_coex_wsi_mode_set(uint32_t mode) { g_wsi_mode = (uint8_t)(mode <= WSI_MODE_NONE ? mode : WSI_MODE_NONE); }
uint32_t whal_coex_wsi_mode_get(void) { return g_wsi_mode; }
uint32_t whal_coex_wsi_state_get(void) { return g_wsi_state; }

uint32_t whal_pta_cont_info_delay_get(uint32_t pta) { return pta <= 1 ? hwio_read(PTA_CONT[pta]) & 0xFFFFu : 0u; }

void whal_pta_cont_info_delay_set(uint32_t pta, uint32_t t)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_CONT[pta], 0, 16, t & 0xFFFFu);
}

uint32_t whal_pta_cont_nack_get(uint32_t pta) { return pta <= 1 ? hwio_read(PTA_CONT[pta]) >> 16 : 0u; }

void whal_pta_cont_nack_set(uint32_t pta, uint32_t t)
{
    if (pta <= 1)
        whal_coex_reg_field(PTA_CONT[pta], 16, 16, t & 0xFFFFu);
}
