/*
 * Coexistence power and link control (see whal_coex.h): the MCI power-up,
 * the CXC reset for MAC 0, coexistence power-up, power-on and power-down
 * of one MAC with their bounded waits on the power message handler (PMH),
 * the re-evaluation of the coexistence layer's request, the PTA path's
 * enable and disable, the CXC power-down, the BMH initialisation and the
 * reapply after a MAC reset.
 *
 * Everything runs in the coexistence layer's thread, except
 * whal_coex_post_reset, which runs in the thread that resets the MAC.  The
 * interrupt services may run at the same time and share the records
 * without locks; only the calibration hook takes the coexistence mutex.
 * Every wait is bounded by the poll limit and delay; a MAC that does not
 * come up is retried once after a link recovery and a forced power-down,
 * and a second failure powers the controller down.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_coex_power"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "whal/whal_coex_reg.h"
#include "whal/whal_dev.h"

#define WHAL_COEX_LOG_MODULE 5u
#define WHAL_COEX_LOG_INFO 2u

namespace {

constexpr uint32_t CXC_MAC_CTRL0 = WHAL_CXC(0x58u);
constexpr uint32_t CXC_MAC_CTRL1 = WHAL_CXC(0x5Cu);
constexpr uint32_t CXC_CTRL = WHAL_CXC(0x60u);

bool powered(const whal_coex_cfg *cfg, uint32_t mac)
{
    return mac < 3 && (cfg->mac_state & WHAL_COEX_MAC_POWERED(mac)) != 0;
}
void mark_powered(whal_coex_cfg *cfg, uint32_t mac, bool on)
{
    if (mac >= 3)
        return;
    if (on)
        cfg->mac_state |= (uint8_t)WHAL_COEX_MAC_POWERED(mac);
    else
        cfg->mac_state &= (uint8_t)~WHAL_COEX_MAC_POWERED(mac);
}

void poll_wait(const whal_mci_state *st) { cmnos_delay_us(st->poll_delay); }

void link_ctrl_apply(const whal_mci_state *st, const whal_coex_cfg *cfg)
{
    whal_coex_set_link_ctrl(cfg->coex_mac != WHAL_COEX_MAC_NONE ? st->opt_link_ctrl : 1u);
}

/* Register 0x15034 of the MAC's window: MAC 0 the handle the coexistence
 * PHY index names, MAC 1 the second MAC's (none in this image). */
void mac_reg_bit7_set(uint32_t mac)
{
    const uint32_t idx = mac == 0 ? whal_coex_phy_index() : 1u;
    if (idx >= WHAL_MAX_MACS)
        return;
    const whal_dev *dev = &whal_get_soc_ctx()[idx];
    if (dev->regs != 0)
        whal_coex_reg_set((uint32_t)dev->regs + 0x15034u, whal_coex_bit(7));
}

void bmh_mask_defaults(whal_coex_cfg *cfg)
{
    cfg->bmh_mask_def[WHAL_COEX_BMH_MAIN] = 0;
    cfg->bmh_mask_def[WHAL_COEX_BMH_RXMSG] = 2;
    cfg->bmh_mask_def[WHAL_COEX_BMH_SEC] = 32;
}

void pta_both_off(void)
{
    whal_pta_enable(0, 0);
    whal_pta_enable(1, 0);
    whal_coex_reg_set(WHAL_CXC(0x15Cu), 3u << 10);
    whal_coex_reg_set(WHAL_CXC(0x184u), 3u << 10);
    hwio_write_masked(WHAL_CXC(0x14Cu), 3u << 6, 2u << 6);
    hwio_write_masked(WHAL_CXC(0x174u), 3u << 6, 2u << 6);
}

}  // namespace

/* ---- MCI power-up and the CXC reset -------------------------------------------------------- */

void _whal_mci_powerup(void)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr)
        return;
    if (st->link_state != WHAL_MCI_LINK_FAILED)
        st->link_state = WHAL_MCI_LINK_DOWN;
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    if (cfg->wlan_prio_hold)
        return;
    bmh_mask_defaults(cfg);
    st->smh_mask_def = 0x38Fu;
    st->pmh_mask_def = 0x1183u;
    st->lmh_mask_def = 0x18000u;
    st->mcim_mask_def = 0x8FFu;
    whal_coex_msg_buffers_reset(1);
    whal_coex_int_clear_all();
    st->link_reset_pending = 0;
    st->loop_limit = 255;
    whal_coex_int_restore();
    whal_coex_trx_enable();
    whal_coex_reg_clr(CXC_MAC_CTRL0, whal_coex_bit(4));
    whal_coex_reg_clr(CXC_MAC_CTRL1, whal_coex_bit(4));
    hwio_write(WHAL_PMH_MAC_CTRL, 0);
    hwio_write(WHAL_PMH_R24, 0);
    if (cfg->coex_band != WHAL_COEX_BAND_UNKNOWN) {
        const uint32_t g2 = cfg->coex_band == 0 ? 1u : 0u;
        whal_coex_enable_bits(g2);
        if (whal_coex_mac_power_on(0, g2)) {
            mark_powered(cfg, 0, true);
            WLAN_LOG(WHAL_COEX_LOG_MODULE,
                     WHAL_COEX_LOG_INFO,
                     "BTCOEX_DBG_MCI_2: _whal_mci_powerup Power up wmac%d, and band is %dG\n",
                     0u,
                     g2 ? 2u : 5u);
        } else {
            whal_coex_history_add(WHAL_COEX_EV_MCI_PUP_END, 0, 0, WHAL_COEX_RES_PUP_FAILED, 0, 0);
        }
    }
    if (st->link_state == WHAL_MCI_LINK_FAILED || (cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL) == 0)
        return;
    if (st->link_reset_pending)
        whal_mci_wake_pulse();
    if (st->cbs.link_up_notice != nullptr)
        st->cbs.link_up_notice(1, 0, 0, 1);
    st->link_state = WHAL_MCI_LINK_UP;
    whal_mci_link_up_notify(0);
    whal_mci_link_up();
}

void whal_coex_restart(void)
{
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    whal_mci_state *st = whal_mci_state_get();
    if (ctx == nullptr || st == nullptr)
        return;
    if (ctx->layer_cb[1] != nullptr)
        ctx->layer_cb[1](1, 0, 0, 1);
    _whal_mci_powerup();
    if (st->loop_limit == 0)
        st->loop_limit = 255;
    whal_coex_reset();
    if (ctx->layer_cb[0] != nullptr)
        ctx->layer_cb[0](1, 0, 0, 1);
}

void whal_coex_reset(void)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr || whal_mci_state_get() == nullptr)
        return;
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    whal_coex_reg_clr(CXC_MAC_CTRL0, whal_coex_bit(4));
    whal_coex_reg_clr(CXC_MAC_CTRL1, whal_coex_bit(4));
    whal_coex_mac_hw_enable(0, 0);
    whal_coex_mac_pause(0, 1);
    whal_coex_reg_clr(CXC_MAC_CTRL0, whal_coex_bit(12));
    whal_coex_mac_off_bit(0, 1);
    hwio_write(WHAL_PMH_MAC_CTRL, 0);
    hwio_write(WHAL_PMH_R24, 0);

    bmh_mask_defaults(cfg);
    whal_coex_msg_buffers_reset(1);
    whal_coex_bmh_init(0);
    whal_coex_int_clear_all();
    pta_both_off();

    if (cfg->coex_band == 0) {
        whal_coex_pta_mode(0);
        whal_coex_reg_put(CXC_CTRL, 29, cfg->wlan_prio_hold != 0);
        whal_mci_mac_wake(0);
        if (whal_coex_mac_state_wait(0) != 0) {
            whal_coex_mac_power_down(0, 8);
            whal_coex_int_clear_all();
            whal_mci_mac_wake(0);
            if (whal_coex_mac_state_wait(0) != 0)
                whal_coex_cxc_power_down();
        }
    }
    whal_coex_reg_set(CXC_MAC_CTRL0, whal_coex_bit(12));
    hwio_write_masked(WHAL_CXC(0x68u), 0xFFFu, 120);
    whal_coex_reg_clr(CXC_CTRL, whal_coex_bit(2));
    hwio_write_masked(WHAL_CXC(0x150u), 0xFFu << 16, 9u << 16);
    hwio_write_masked(WHAL_CXC(0x178u), 0xFFu << 16, 9u << 16);
}

/* ---- one MAC ------------------------------------------------------------------------------- */

void whal_coex_mac_power_up(uint32_t mac, uint32_t mode)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr)
        return;
    whal_coex_history_add(WHAL_COEX_EV_PUP_START, mode, mac, 0, 0, 0);
    if (st->link_state != WHAL_MCI_LINK_UP || cfg->wlan_prio_hold) {
        WLAN_LOG(WHAL_COEX_LOG_MODULE,
                 WHAL_COEX_LOG_INFO,
                 "BTCOEX_DBG_MCI_2: Trying to power up. due to POWERUP_FAILURE, return \n");
        whal_coex_history_add(WHAL_COEX_EV_PUP_END, mode, mac, WHAL_COEX_RES_LINK_NOT_UP, 0, 0);
        whal_coex_reset();
        return;
    }
    if (mode != 1 && powered(cfg, mac)) {
        whal_coex_history_add(WHAL_COEX_EV_PUP_END, mode, mac, WHAL_COEX_RES_ALREADY_POWERED, 0, 0);
        return;
    }
    if (!whal_coex_mac_power_on(mac, mac == cfg->coex_mac)) {
        whal_mci_link_up_notify(1);
        st->link_state = WHAL_MCI_LINK_DOWN;
        whal_coex_history_add(WHAL_COEX_EV_PUP_END, mode, mac, WHAL_COEX_RES_PUP_FAILED, 0, 0);
        return;
    }
    const bool first = (cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL) == 0;
    mark_powered(cfg, mac, true);
    if (first) {
        if (st->link_reset_pending) {
            whal_mci_wake_pulse();
            poll_wait(st);
        }
        if (mode != 0 && mode != 2)
            whal_coex_int_clear_all();
        whal_coex_int_restore();
        st->bus_paused = 0;
        if (st->cbs.wake_followup != nullptr) {
            whal_mci_send_sys_type(3);
            st->cbs.wake_followup();
        }
        if (st->cbs.first_powerup != nullptr && ctx->first_powerup_en == 1)
            st->cbs.first_powerup();
        whal_mci_send_sys_type(3);
        whal_mci_send_sys_type(0);
        whal_mci_send_sys_word(9);
    }
    whal_mci_link_up_notify(0);
    st->link_state = WHAL_MCI_LINK_UP;
    mac_reg_bit7_set(mac);
    whal_coex_history_add(WHAL_COEX_EV_PUP_END, mode, mac, WHAL_COEX_RES_DONE, 0, 0);
}

void whal_coex_mac_power_down(uint32_t mac, uint32_t reason)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (st == nullptr || cfg == nullptr)
        return;
    whal_coex_history_add(WHAL_COEX_EV_PDOWN_START, reason, mac, 0, 0, 0);
    st->pwr_down_marker = 1;
    const bool forced = reason == 1 || reason == 4 || reason == 8;
    if (!forced && !powered(cfg, mac)) {
        whal_coex_history_add(WHAL_COEX_EV_PDOWN_END, reason, mac, WHAL_COEX_RES_NOT_POWERED, 0, 0);
        return;
    }
    whal_coex_reg_clr(WHAL_PMH_HANDSHAKE, whal_coex_bit(5));
    whal_coex_mac_hw_enable(mac, 0);
    whal_coex_reg_set(WHAL_PMH_HANDSHAKE, whal_coex_bit(26));
    mark_powered(cfg, mac, false);
    if ((cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL) == 0 && reason != 8) {
        if (st->link_state == WHAL_MCI_LINK_UP) {
            whal_mci_send_sys_type(2);
            mark_powered(cfg, mac, true);
            st->bus_paused = 1;
            if (st->tx_busy)
                whal_mci_wait_send_done();
            whal_mci_sleep_pulse();
            cmnos_delay_us(40);
            whal_coex_int_disable_all();
            mark_powered(cfg, mac, false);
        } else {
            whal_coex_int_disable_all();
        }
    }
    cmnos_delay_us(1);
    whal_coex_mac_pause(mac, 1);
    whal_coex_mac_ctrl12(mac, 0);
    const uint32_t rel = mac == 0 ? whal_coex_bit(0) : whal_coex_bit(1);
    whal_coex_reg_clr(WHAL_PMH_HANDSHAKE, rel);
    whal_coex_reg_set(WHAL_PMH_HANDSHAKE, rel);
    if ((hwio_read(WHAL_PMH_HANDSHAKE) & whal_coex_bit(26)) == 0)
        whal_mci_sys_indication(1, hwio_read(WHAL_CXC_TIMESTAMP));
    for (int32_t n = 0; whal_coex_mac_power_ack(mac) == 8 && n < st->poll_limit; n++)
        poll_wait(st);
    whal_coex_history_add(WHAL_COEX_EV_PDOWN_END, reason, mac, WHAL_COEX_RES_DONE, 0, 0);
}

uint32_t whal_coex_mac_power_on(uint32_t mac, uint32_t primary)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr)
        return 0;
    whal_coex_reg_put(CXC_CTRL, 29, cfg->wlan_prio_hold != 0);
    whal_coex_reg_clr(CXC_CTRL, whal_coex_bit(9));
    whal_mci_mac_wake(mac);
    if (whal_coex_mac_state_wait(mac) != 0) {
        whal_mci_link_recover();
        whal_coex_mac_power_down(mac, 4);
        whal_coex_int_clear_all();
        whal_mci_mac_wake(mac);
        if (whal_coex_mac_state_wait(mac) != 0) {
            whal_coex_cxc_power_down();
            return 0;
        }
    }
    if (primary) {
        whal_coex_mac_pause(mac, 0);
        whal_coex_mac_ctrl12(mac, mac < 8 ? (ctx->mac_mask >> mac) & 1u : 0u);
        whal_coex_mac_hw_enable(mac, 1);
        whal_coex_hwsch_apply(mac);
    }
    whal_coex_reg_put(CXC_CTRL, 9, (st->opt_r60_b9 & 1u) != 0);
    whal_coex_reg_set(WHAL_PMH_R2C, 0xFFu);
    whal_coex_set_pta_ctrl(mac, primary == 0 ? 1u : 0u);
    link_ctrl_apply(st, cfg);
    return 1;
}

uint32_t whal_coex_mac_power_state(uint32_t mac)
{
    const uint32_t v = hwio_read(WHAL_PMH_MAC_CTRL);
    if (mac == 0)
        return (v & whal_coex_bit(24)) ? 8u : (v >> 25) & 7u;
    if (mac == 1)
        return (v & whal_coex_bit(28)) ? 8u : (v >> 29) & 7u;
    return 9;
}

uint32_t whal_coex_mac_power_ack(uint32_t mac)
{
    if (mac > 1)
        return 9;
    return (hwio_read(WHAL_PMH_HANDSHAKE) & (mac == 0 ? whal_coex_bit(15) : whal_coex_bit(21))) ? 8u : 9u;
}

uint32_t whal_coex_mac_state_wait(uint32_t mac)
{
    const whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return 9;
    uint32_t r = whal_coex_mac_power_state(mac);
    for (int32_t n = 0; r == 8 && n < st->poll_limit; n++) {
        poll_wait(st);
        r = whal_coex_mac_power_state(mac);
    }
    if (r == 0 && ((hwio_read(WHAL_PMH_GRANT) >> (4 + 2 * mac)) & 3u) != 3u)
        return 10;
    return r;
}

/* ---- the coexistence layer's request ---------------------------------------------------------- */

void whal_coex_power_request(uint32_t word, uint32_t mode)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (st == nullptr || cfg == nullptr)
        return;
    if (st->init_complete == 0 && cfg->pta_enabled == 0)
        return;
    cfg->req_mode = word;
    cfg->mode_flags = 0;
    whal_coex_power_reeval(mode);
}

void whal_coex_power_reeval(uint32_t mode)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr)
        return;
    const bool was0 = powered(cfg, 0), was1 = powered(cfg, 1);
    if (was0)
        whal_coex_mac_power_down(0, mode);
    if (was1)
        whal_coex_mac_power_down(1, mode);
    whal_coex_mode_refresh();
    if ((cfg->mac_state & WHAL_COEX_MAC_WANTED(0)) && (was0 || mode == 0))
        whal_coex_mac_power_up(0, mode);
    if ((cfg->mac_state & WHAL_COEX_MAC_WANTED(1)) && (was1 || mode == 0))
        whal_coex_mac_power_up(1, mode);
}

void whal_coex_mode_refresh(void)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (st == nullptr || cfg == nullptr)
        return;
    st->link_reset_pending = 0;
    cfg->mac_state &= (uint8_t) ~(WHAL_COEX_MAC_WANTED(0) | WHAL_COEX_MAC_WANTED(1));
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    hwio_write(WHAL_PMH_MAC_CTRL, 0);
    whal_coex_reg_clr(CXC_MAC_CTRL0, whal_coex_bit(4));
    whal_coex_reg_clr(CXC_MAC_CTRL1, whal_coex_bit(4));
    if (cfg->mode_flags & WHAL_COEX_MODE_MAC0) {
        cfg->mac_state |= (uint8_t)WHAL_COEX_MAC_WANTED(0);
        whal_coex_enable_bits(cfg->mode_flags & WHAL_COEX_MODE_PTA);
    }
    if ((cfg->mode_flags & WHAL_COEX_MODE_PTA) == 0) {
        if (cfg->pta_enabled) {
            whal_pta_enable(0, 0);
            whal_pta_enable(1, 0);
        }
        st->link_reset_pending = 1;
    } else if (cfg->pta_enabled) {
        whal_pta_enable(0, 1);
        whal_pta_enable(1, 1);
    }
}

void whal_coex_cxc_power_down(void)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr)
        return;
    WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_INFO, "BTCOEX_DBG_MCI_2: Calling cxc power down\n");
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    whal_coex_mac_power_down(0, 7);
    whal_coex_int_disable_all();
    whal_mci_link_up_notify(0);
}

/* ---- the PTA path --------------------------------------------------------------------------- */

uint32_t whal_coex_enable(uint32_t mac)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    whal_pta_stats *pta = whal_pta_stats_get();
    if (cfg == nullptr)
        return 0;
    if (cfg->pta_enabled)
        return 1;
    if (whal_coex_mac_state_wait(mac) != 0)
        return 0;
    whal_coex_int_clear_all();
    cfg->pta_enabled = 1;
    whal_pta_int_mask_set();
    if (pta != nullptr)
        for (whal_pta_stats_half &h : pta->pta)
            for (uint32_t &c : h.cnt)
                c = 0;
    whal_coex_mac_off_bit(mac, 0);
    whal_coex_mac_pause(mac, 0);
    whal_coex_int_restore();
    whal_coex_mac_hw_enable(mac, 1);
    whal_coex_reg_set(CXC_CTRL, whal_coex_bit(7));
    cfg->coex_mac = (uint8_t)mac;
    mark_powered(cfg, mac, true);
    return 1;
}

void whal_coex_disable(void)
{
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr || cfg->pta_enabled == 0)
        return;
    cfg->pta_enabled = 0;
    pta_both_off();
    const uint32_t mac = cfg->coex_mac;
    if (mac <= 1) {
        whal_coex_mac_hw_enable(mac, 0);
        whal_coex_mac_pause(mac, 1);
        whal_coex_mac_off_bit(mac, 1);
    }
    whal_coex_int_disable_all();
    whal_pta_int_mask_set();
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    if (mac <= 1)
        cfg->mac_state &= (uint8_t)~WHAL_COEX_MAC_WANTED(mac);
}

/* ---- after a MAC reset ---------------------------------------------------------------------- */

void whal_coex_reapply(uint32_t mac, uint32_t mode)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (st == nullptr || cfg == nullptr)
        return;
    whal_coex_history_add(WHAL_COEX_EV_REAPPLY_START, 0, mac, mode, 0, 0);
    if (!powered(cfg, mac)) {
        whal_coex_history_add(WHAL_COEX_EV_REAPPLY_END, 0, mac, mode, WHAL_COEX_RES_REAPPLY_NOT_POWERED, 0);
        return;
    }
    if (mode == 1) {
        whal_coex_mac_pause(mac, 1);
    } else {
        whal_coex_mac_pause(mac, 0);
        whal_coex_mac_hw_enable(mac, 1);
        whal_coex_hwsch_apply(mac);
        link_ctrl_apply(st, cfg);
    }
    whal_coex_history_add(WHAL_COEX_EV_REAPPLY_END, 0, mac, mode, WHAL_COEX_RES_DONE, 0);
}

void whal_coex_post_reset(whal_dev *dev, uint32_t kind, uint32_t mode)
{
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (ctx == nullptr || dev == nullptr || ctx->layer_cb[1] == nullptr || kind == 1)
        return;
    const uint32_t m = dev->mac_id != 0 ? WHAL_COEX_MAC_NONE : whal_get_soc_ctx()[0].pmac_id;
    whal_coex_reapply(m, mode);
}

/* ---- BMH initialisation and the calibration hook ---------------------------------------------- */

void whal_coex_bmh_init(uint32_t full)
{
    whal_mci_state *st = whal_mci_state_get();
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    const whal_coex_ctx *ctx = whal_coex_ctx_get();
    if (st == nullptr || cfg == nullptr || ctx == nullptr || st->sched_buf == nullptr)
        return;
    for (uint32_t i = 0; i < WHAL_MCI_SCHED_BYTES; i++)
        st->sched_buf[i] = 0xFE;
    whal_coex_reg_set(WHAL_CXC(0x00u), whal_coex_bit(0) | whal_coex_bit(7));
    whal_coex_cxc_cfg_load(st->cxc_cfg);
    for (uint32_t i = 0; i < 11; i++)
        whal_coex_cxc_slot_init(i);
    if (full) {
        whal_coex_reg_clr(WHAL_CXC(0x1B4u), 3u);
        whal_coex_reg_set(WHAL_CXC(0x19Cu), whal_coex_bit(10));
        whal_coex_reg_set(CXC_CTRL, whal_coex_bit(7));
        hwio_write_masked(WHAL_CXC(0x68u), 0xFFFu, 20);
        whal_coex_reg_set(CXC_CTRL, whal_coex_bit(2));
        hwio_write_masked(WHAL_CXC(0xECu), 0xFFFFu, 100);
        hwio_write_masked(WHAL_CXC(0x84u), 0xFFFFu << 16, 100u << 16);
        hwio_write_masked(WHAL_CXC(0x80u), 0xFFFFu << 16, 500u << 16);
        hwio_write_masked(WHAL_CXC(0x78u), 0xFFFFu << 16, 500u << 16);
        hwio_write_masked(WHAL_CXC(0x7Cu), 0xFFFFu, 0xFFFFu);
        hwio_write_masked(WHAL_CXC(0x2000u), 0x3FFu, 79);
        whal_coex_soft_abort_enable(ctx->cxc_option);
        whal_coex_cxc_timing_init();
        for (uint32_t i = 0; i < 3; i++)
            cfg->bmh_mask[i] = cfg->bmh_mask_def[i];
        whal_pta_int_mask_set();
    }
    whal_coex_reg_set(WHAL_CXC(0x570u), whal_coex_bit(0));
}

void whal_coex_cal_hook(void)
{
    whal_mci_state *st = whal_mci_state_get();
    if (st == nullptr)
        return;
    kora_mutex_lock(&st->mutex);
    if (st->cbs.cal_hook != nullptr)
        st->cbs.cal_hook(0);
    kora_mutex_unlock(&st->mutex);
}
