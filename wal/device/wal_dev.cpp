/*
 * The WAL device's chain-mask, parameter and TSF operations.
 *
 * Chain masks: what was programmed is kept per MAC in a small table, so
 * that the control layer's callers see their changes.
 *
 * Pdev parameters: the host tunes a pdev with numbered parameters (WAL ids
 * 0-158) that the WLAN layer passes on from "WLAN BE".  wal_pdev_set_param
 * validates and clamps each value and stores it in the pdev, its tuning
 * block or the MAC's settings, or runs an action (a reset); every call is
 * logged.  Ids above 158, the ignored ids and values out of range change
 * nothing beyond the clamping; nothing is returned.  Id 156 would carry a
 * channel record as a host word and is refused: wal_pdev_set_dbw_chan
 * takes the record from the WLAN layer.  Id 126 stops the protection
 * domain only while g_wal_pdev_param_fatal_notify_enable is set.  Id 15
 * forces the self-generated responses' chainmask, 16 and 17 set and turn
 * on the transmit control; 90, 98 and 99 are the receive mode control (the
 * mode bits and their timer, the OBSS thresholds), 130 the OBSS-PD
 * settings of the receive block.  The ids whose subordinate layers this
 * image lacks (the transceiver's power setting and transmit channel power)
 * are counted in g_wal_pdev_param_unserved.  Id 94 is the scheduler's setting
 * (sched_pdev_param_set: the access-category queues' policy) and the MU
 * EDCA mode (sched_algo_muedca_mode_set: 0 static, 1 dynamic).  Id 138 sets the
 * PHY's low-power-indoor chain limit; the WHAL power tables are not
 * rebuilt from it (the transmit response path reads the limit when it
 * programs a response).
 * wal_pdev_get_param_by_id reads a subset back; the data path reads the
 * stored values without locks.
 */
#include "wal/wal_dev.h"

#include <cstring>

#include "core/err/err_kvi_client.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_algo.h"
#include "sched/sched_esp.h"
#include "sched/sched_muedca.h"
#include "wal/wal_channel_change_hw.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_dfs.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit.h"

uint32_t g_wal_pdev_param43;
uint32_t g_wal_pdev_param44;
uint16_t g_wal_pdev_param95;
uint32_t g_wal_pdev_cfg_word;
uint32_t g_wal_pdev_param_fatal_notify_enable;
uint32_t g_wal_pdev_param_unserved;

namespace {

struct wal_dev_state {
    uint32_t tx_chainmask;
    uint32_t rx_chainmask;
    uint32_t phymode;
    uint32_t flags;
    uint32_t prog_count;
};

wal_dev_state g_wal_dev_state[WAL_SOC_MAX_PDEVS];
wal_mac_hw_caps g_wal_mac_hw_caps[WAL_SOC_MAX_PDEVS];

wal_dev_state *state_of(const wal_pdev *wp)
{
    if (wp == nullptr || wp->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_wal_dev_state[wp->mac_id];
}

}  // namespace

/* Until the target's capability words are read, every MAC reports none. */
wal_mac_hw_caps *wal_mac_hw_caps_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_wal_mac_hw_caps[mac_id] : nullptr;
}

void wal_mac_hw_caps_attach(uint32_t mac_id)
{
    wal_mac_hw_caps *caps = wal_mac_hw_caps_get(mac_id);
    if (caps == nullptr)
        return;
    /* One channel of each band the phy-mode table knows. */
    const uint16_t band_mhz[] = {2412, 5180};
    uint32_t widest = 0;
    for (uint16_t mhz : band_mhz) {
        wal_channel chan = {};
        chan.mhz = mhz;
        for (uint32_t family = 0; family < WAL_PHY_FAMILIES; family++)
            for (uint32_t bw = WAL_PHY_BW_20; bw < WAL_PHY_BWS; bw++)
                if (wal_phy_mode_lookup(&chan, family, bw) != WAL_PHY_MODE_NONE && bw - WAL_PHY_BW_20 > widest)
                    widest = bw - WAL_PHY_BW_20;
    }
    caps->max_bw_code = widest;
}

void wal_dev_chainmask_kept(const wal_pdev *wp, uint32_t *tx, uint32_t *rx)
{
    const wal_dev_state *s = state_of(wp);
    *tx = s != nullptr ? s->tx_chainmask : 0;
    *rx = s != nullptr ? s->rx_chainmask : 0;
}

void wal_set_hw_chainmask(wal_pdev *wp, uint32_t tx, uint32_t rx, uint32_t phymode, uint32_t flags)
{
    wal_dev_state *s = state_of(wp);
    if (s == nullptr)
        return;
    s->tx_chainmask = tx;
    s->rx_chainmask = rx;
    if (wp->whal != nullptr)
        whal_reset_phy_cmd(wp->whal, tx, rx);
    if (phymode != 0)
        s->phymode = phymode;
    s->flags = flags;
    s->prog_count++;
}

uint32_t wal_hw_chainmask_last_phymode(const wal_pdev *wp)
{
    const wal_dev_state *s = state_of(wp);
    return s != nullptr ? s->phymode : 0;
}

uint32_t wal_hw_chainmask_last_flags(const wal_pdev *wp)
{
    const wal_dev_state *s = state_of(wp);
    return s != nullptr ? s->flags : 0;
}

uint32_t wal_hw_chainmask_prog_count(const wal_pdev *wp)
{
    const wal_dev_state *s = state_of(wp);
    return s != nullptr ? s->prog_count : 0;
}

/* ---- pdev parameters ----------------------------------------------------------- */

#define WAL_PARAM_LOG_MODULE 5u
#define WAL_PARAM_LOG_INFO 2u
#define WAL_PARAM_MAX_ID 158u
#define WAL_PARAM_FW_MODE_MISSION 0u
/* Parameter 15's low bits: the forced self-generated chainmask. */
#define WAL_PARAM_SELFGEN_FORCED 2u
/* The receive-mode control timer's period word, in ms. */
#define WAL_PDEV_RXM_PERIOD_US (8u * 1000u)
/* Pdev flag bit 6: the self-generated responses take the automatic
 * chainmask. */
#define WAL_PDEV_F_SELFGEN_AUTO (1u << 6)

/* Ids the set ignores. */
static bool param_ignored(uint32_t id)
{
    static const uint8_t k_ignored[] = {14, 19, 27, 33, 41, 47, 54, 55, 56, 57,  60,  61,  62,  63,  64,  65,  66, 82,
                                        83, 84, 85, 86, 87, 88, 91, 96, 97, 120, 123, 124, 139, 143, 144, 145, 153};
    for (uint8_t i : k_ignored)
        if (i == id)
            return true;
    return false;
}

/* The vdevs of the pdev's table (null slots skipped). */
template <typename F>
static void for_each_vdev(wal_pdev *wp, F fn)
{
    if (wp->vdev_table == nullptr)
        return;
    for (uint32_t i = 0; i < wp->max_vdevs; i++)
        if (auto *v = static_cast<wal_vdev *>(wp->vdev_table[i]))
            fn(v);
}

static uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* The PPDU duration limit of parameters 24, 68 and 89. */
static uint32_t ppdu_dur_clamp(const wal_pdev *wp, uint32_t v)
{
    uint32_t limit;
    if ((wp->flags & (1u << 30)) || (wp->tuning.b92 & 0x80u))
        limit = 4000;
    else if (!(wp->flags & (1u << 31)))
        limit = 5400;
    else
        limit = 4500;
    return min_u32(v, limit);
}

/* Nibble of parameter 92: bits 0 and 1 exchanged. */
static uint8_t swap01(uint32_t n) { return (uint8_t)((n & 0xCu) | (n & 0x1u) << 1 | (n & 0x2u) >> 1); }

static void apply_bdf(wal_pdev *wp, uint32_t kind, uint32_t v)
{
    const uint32_t is_2g = wp->cur_chan.mhz < WAL_CHAN_5G_FIRST_MHZ ? 1u : 0u;
    const phyrf_pdev_param p = {wp, kind, v, is_2g, wp->phy};
    phyrf_bdf_ApplyPdevParam(&p);
}

/* The parameters that store their value in the pdev (clamped or
 * masked where the parameter says); false for any other id. */
static bool pdev_param_store(wal_pdev *wp, wal_pdev_tuning *t, uint32_t id, uint32_t v)
{
    switch (id) {
    case 2: t->h2 = (uint16_t)v; return true;
    case 4: t->b4 = (uint8_t)v; return true;
    case 6: t->pdev_b[0] = (uint8_t)v; return true;
    case 21: t->pdev_b[1] = (uint8_t)v; return true;
    case 26: t->pdev_b[2] = (uint8_t)v; return true;
    case 28: t->pdev_b[3] = (uint8_t)v; return true;
    case 50: t->pdev_b[4] = (uint8_t)v; return true;
    case 23: t->w23 = min_u32(v, 30000); return true;
    case 80: t->w80 = min_u32(v, 30000); return true;
    case 81: t->w81 = min_u32(v, 30000); return true;
    case 24: t->ppdu_dur_su = (uint16_t)ppdu_dur_clamp(wp, v); return true;
    case 89: t->ppdu_dur_mu = (uint16_t)ppdu_dur_clamp(wp, v); return true;
    case 25: t->w25 = v; return true;
    case 29:
        wp->state_flags = (uint16_t)((wp->state_flags & ~WAL_PDEV_SF_BIT2) | ((v & 1u) ? WAL_PDEV_SF_BIT2 : 0u));
        return true;
    case 30: wp->flags = (wp->flags & ~(1u << 2)) | (v != 0 ? 1u << 2 : 0u); return true;
    case 31: t->w31 = v != 0 ? 1u : 0u; return true;
    case 32: t->w32[v >> 30] = v & 0x3FFFFFFFu; return true;
    case 36:
        t->feature36_on = v != 255 ? 1u : 0u;
        if (v != 255)
            t->feature36 = (uint16_t)v;
        return true;
    case 37: t->b37 = (uint8_t)(v >= 1 && v <= 16 ? v : 4u); return true;
    case 38: t->h38 = (uint16_t)v; return true;
    case 39: t->h39 = (uint16_t)v; return true;
    case 118: t->h118 = (uint16_t)v; return true;
    case 46: wp->flags = (wp->flags & ~(1u << 6)) | ((v & 1u) << 6); return true;
    case 49: t->w49 = v; return true;
    case 69: t->w69 = v; return true;
    case 93: t->w93 = v; return true;
    case 114: t->w114 = v; return true;
    case 117: t->w117 = v; return true;
    case 134: t->w134 = v; return true;
    case 135: t->w135 = v; return true;
    case 51:
        wp->state_flags = (uint16_t)((wp->state_flags & ~WAL_PDEV_SF_BIT3) | ((v & 1u) ? WAL_PDEV_SF_BIT3 : 0u));
        return true;
    case 52: t->ul_mu = v; return true;
    case 59:
        t->w59 = v;
        t->b59_flag = v != 0 ? 1u : 0u;
        return true;
    case 68: t->ppdu_dur[0] = t->ppdu_dur[1] = (uint16_t)ppdu_dur_clamp(wp, v); return true;
    case 70:
        if (v > 3599)
            t->mac_word70 = v;
        return true;
    case 77: t->dfs_word77 = v; return true;
    case 78: t->bit78 = v == 0 ? 1u : 0u; return true;
    case 92: t->b92 = (uint8_t)(swap01(v & 0xFu) | swap01((v >> 16) & 0xFu) << 4); return true;
    case 95: g_wal_pdev_param95 = (uint16_t)v; return true;
    case 43: g_wal_pdev_param43 = v; return true;
    case 44: g_wal_pdev_param44 = v; return true;
    case 112: t->b112 = (uint8_t)min_u32(v, 5); return true;
    case 113: t->b113 = (uint8_t)((t->b113 & 0xF0u) | (v & 0xFu)); return true;
    case 116: t->b116 = (uint8_t)v; return true;
    case 119: t->h119 = (uint16_t)v; return true;
    case 136: t->w136 = v; return true;
    case 121:
        wp->state_flags =
            (uint16_t)((wp->state_flags & ~WAL_PDEV_SF_BIT7) | ((v & 1u) ? WAL_PDEV_SF_BIT7 : 0u) | WAL_PDEV_SF_BIT8);
        return true;
    case 122: t->bit122 = (uint8_t)(v & 1u); return true;
    case 131: t->b131 = (uint8_t)v; return true;
    case 132: t->w132 = (t->w132 & ~0x3FFFFu) | (v & 0x3FFFFu); return true;
    case 133: t->w133 = (t->w133 & ~0x3FFFFu) | (v & 0x3FFFFu); return true;
    case 137: t->b137 = (uint8_t)v; return true;
    case 140: t->b140 = (uint8_t)v; return true;
    case 141: wp->flags = (wp->flags & ~(1u << 24)) | (v != 0 ? 1u << 24 : 0u); return true;
    case 142: t->b142 = (uint8_t)((t->b142 & ~0x1u) | (v & 1u)); return true;
    case 146: t->b142 = (uint8_t)((t->b142 & ~0x4u) | (v & 1u) << 2); return true;
    case 149: t->b149 = (uint8_t)(v & 0x7Fu); return true;
    case 154: g_wal_pdev_cfg_word = (g_wal_pdev_cfg_word & ~(1u << 23)) | (v & 1u) << 23; return true;
    case 155: g_wal_pdev_cfg_word = (g_wal_pdev_cfg_word & ~(1u << 25)) | (v & 1u) << 25; return true;
    case 158: t->b158 = (uint8_t)((t->b158 & ~0x4u) | (v & 1u) << 2); return true;
    case WAL_PARAM_RSSI_TEMP_OFFSET: t->rssi_temp_offset = v; return true;
    default: return false;
    }
}

/* The transmit-power, board-data and ANI parameters, handed to the PHY;
 * false for any other id. */
static bool pdev_param_phy(wal_pdev *wp, wal_pdev_tuning *t, uint32_t id, uint32_t v)
{
    switch (id) {
    case 7:
    case 151:
        if (wp->cur_chan.mhz >= WAL_CHAN_5G_FIRST_MHZ) {
            WLAN_LOG(
                WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "SET_PDEV_PARAM: TXPOWER_LIMIT2G Invalid Band/PowerLimit");
            return true;
        }
        t->txpower_limit_2g = (uint16_t)v;
        whal_set_tx_power_limit(wp->whal, v, 1);
        if (wp->phy != nullptr)
            phyrf_reset_SetTxChanPower(wp->phy, v);
        return true;
    case 8:
    case 152:
        if (wp->cur_chan.mhz < WAL_CHAN_5G_FIRST_MHZ) {
            WLAN_LOG(
                WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "SET_PDEV_PARAM: TXPOWER_LIMIT5G Invalid Band/PowerLimit");
            return true;
        }
        t->txpower_limit_5g = (uint16_t)v;
        whal_set_tx_power_limit(wp->whal, v, 0);
        if (wp->phy != nullptr)
            phyrf_reset_SetTxChanPower(wp->phy, v);
        return true;
    case 9: apply_bdf(wp, PHYRF_PDEV_PARAM_WAL_KIND1, v); return true;
    case 35: apply_bdf(wp, PHYRF_PDEV_PARAM_WAL_KIND1, v | 1u << 28); return true;
    case 20:
    case 67: apply_bdf(wp, PHYRF_PDEV_PARAM_WAL_KIND3, v & ~(1u << 15)); return true;
    case 10:
        if (wp->phy != nullptr)
            phyrf_ani_EnableAni(wp->phy, v != 0 ? 1u : 0u);
        return true;
    case 11:
        if ((v & 0xFFFFu) != 0)
            phyrf_ani_set_listen_period(wp->phy, v & 0xFFFFu);
        return true;
    case 12:
        if ((v & 0xFFFFu) != 0)
            phyrf_ani_set_poll_period(wp->phy, v & 0xFFFFu);
        return true;
    case 13: phyrf_ani_set_cfg(wp->phy, (uint8_t)v); return true;
    case 138: phyrf_reset_lpi_chain_limit(wp->phy, v & 0xFFu); return true;
    case 157: phyrf_bdf_EnablePwrSaveReduction(v & 0xFFu, 0); return true;
    default: return false;
    }
}

/* The parameters that reach the MAC, the resets, the vdevs, the
 * scheduler or the receive path; false for any other id. */

/* Receive setting indexes of whal_recv_set_param that parameters 90 and
 * 130 program: the two OBSS thresholds, and the non-SRG and SRG OBSS-PD
 * enables with their values. */
#define RXS_OBSS_THRESH 0u
#define RXS_SRG_THRESH 1u
#define RXS_NON_SRG_EN 0x10u
#define RXS_NON_SRG_VAL 0x11u
#define RXS_SRG_EN 0x12u
#define RXS_SRG_VAL 0x13u

/* Parameter 90.  A non-negative value cancels the pending M1 mark and
 * commits the current modes again.  A negative one with bit 29 programs the
 * OBSS threshold from bits 0-7 (and, with bit 30, the SRG threshold from
 * bits 8-15); without bit 29 its low byte is kept in the pdev. */
static void pdev_param_rx_thresholds(wal_pdev *wp, uint32_t v)
{
    if ((int32_t)v >= 0) {
        wp->rx_mode_ctrl &= (uint8_t)~WAL_PDEV_RXM_PEND1;
        const uint8_t c = wp->rx_mode_ctrl;
        wal_pdev_rx_mode_apply(wp, c & WAL_PDEV_RXM_M1, c & WAL_PDEV_RXM_M2, c & WAL_PDEV_RXM_M3);
        return;
    }
    if (!(v & WAL_PDEV_RXS_PROGRAM)) {
        wp->rx_mode_aux = (uint8_t)v;
        return;
    }
    whal_recv_set_param(wp->whal, v & 0xFFu, RXS_OBSS_THRESH);
    if (v & WAL_PDEV_RXS_SECOND)
        whal_recv_set_param(wp->whal, (v >> 8) & 0xFFu, RXS_SRG_THRESH);
}

/* Parameter 130: the OBSS-PD settings of the receive block.  A
 * non-negative value sets the non-SRG enable from bits 0-7 and, with bit
 * 30, the SRG value and then its enable from bits 8-15; a negative one
 * writes the non-SRG value from bits 0-7 and then turns the non-SRG enable
 * on, so that the register is programmed with the new value. */
static void pdev_param_obss_pd(wal_pdev *wp, uint32_t v)
{
    if ((int32_t)v < 0) {
        whal_recv_set_param(wp->whal, v & 0xFFu, RXS_NON_SRG_VAL);
        whal_recv_set_param(wp->whal, 1, RXS_NON_SRG_EN);
        return;
    }
    whal_recv_set_param(wp->whal, v & 0xFFu, RXS_NON_SRG_EN);
    if (v & WAL_PDEV_RXS_SECOND) {
        whal_recv_set_param(wp->whal, (v >> 8) & 0xFFu, RXS_SRG_VAL);
        whal_recv_set_param(wp->whal, (v >> 8) & 0xFFu, RXS_SRG_EN);
    }
}

static bool pdev_param_mac(wal_pdev *wp, wal_pdev_tuning *t, uint32_t id, uint32_t v)
{
    switch (id) {
    case SCHED_PDEV_PARAM_POLICY:
        /* The one id carries the queues' policy (1, 2) and the MU EDCA
         * mode (0 static, 1 dynamic). */
        (void)sched_pdev_param_set(wp, v);
        sched_algo_muedca_mode_set(wp, v);
        return true;
    case 0:
        t->b0 = (uint8_t)min_u32(v, 64);
        for (uint32_t ac = 0; ac < 4; ac++)
            wp->ac_cfg_a[ac] = t->b0;
        for_each_vdev(wp, [&](wal_vdev *vd) {
            if (vd->txcfg != nullptr)
                memset(vd->txcfg->ac_byte_a, t->b0, 4);
        });
        return true;
    case 1:
        t->b1 = (uint8_t)min_u32(v, 200);
        for (uint32_t ac = 0; ac < 4; ac++)
            wp->ac_cfg_b[ac] = t->b1;
        for_each_vdev(wp, [&](wal_vdev *vd) {
            if (vd->txcfg != nullptr)
                memset(vd->txcfg->ac_byte_b, t->b1, 4);
        });
        return true;
    case 3:
        if ((v & 0xFFu) <= 3)
            t->b3[v & 0xFFu] = (uint8_t)(v >> 8);
        return true;
    case 5: whal_mac_param_set(wp->whal, v); return true;
    case 22:
        kora_mutex_lock(&wp->reset_lock);
        if (v != 0)
            wp->state_flags |= WAL_PDEV_SF_RESET_DIS;
        else
            wp->state_flags &= (uint16_t)~WAL_PDEV_SF_RESET_DIS;
        kora_mutex_unlock(&wp->reset_lock);
        return true;
    case 34:
        __atomic_or_fetch(&wp->flags, WAL_PDEV_F_RESTART, __ATOMIC_SEQ_CST);
        (void)_wal_dev_reset(wp, 0, 2);
        __atomic_and_fetch(&wp->flags, ~WAL_PDEV_F_RESTART, __ATOMIC_SEQ_CST);
        return true;
    case 42:
        if (v >= 1 && v <= 5)
            (void)_wal_dev_reset(wp, v, v + 72);
        return true;
    case 45:
        t->ext_cfg45 = v <= 0xFFFFFFu ? 0u : v;
        wp->ext_cfg_word = t->ext_cfg45;
        whal_restore_ext_cfg(wp->whal, wp->mac_id, t->ext_cfg45);
        return true;
    case 53:
    case 147:
        if ((v & 0xFFFFu) != 0)
            whal_reset_set_mode(wp->whal, id == 53 ? 1u : 3u, v & 0xFFFFu);
        if (v > 0xFFFFu)
            whal_reset_set_mode(wp->whal, id == 53 ? 2u : 4u, v >> 16);
        return true;
    case 58:
        if ((v & 0x3FFu) == 0) {
            WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "SET_PDEV_PARAM: DATA_STALL flag param=%d", v);
            return true;
        }
        wp->state_flags |= WAL_PDEV_SF_DSTALL;
        wal_dstall_config(wp, v);
        return true;
    case 76:
        WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "WAL_PDEV_PARAM_SET_USE_NOL");
        t->dfs_word76 = v;
        wal_dfs_set_use_nol(wp, v);
        return true;
    case 79: {
        kora_mutex_lock(&wp->reset_lock);
        const uint32_t pending = wp->reset_inprog;
        kora_mutex_unlock(&wp->reset_lock);
        if (pending != 0) {
            WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "Reset in progress. Failed to update NAV_OVERRIDE_CTRL");
            return true;
        }
        whalSetMACNAVOverrideCfg(wp->whal, v & 3u, (v >> 2) & 0xFFFFu);
        t->nav_override_set = 1;
        return true;
    }
    case 115:
        if (v > 1000) {
            WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "NAV offset(%d) is more than 1ms capping it to 1ms", v);
            t->nav_offset = 1000;
        } else {
            t->nav_offset = (uint16_t)v;
        }
        return true;
    case 15:
        /* Value 2 hands the self-generated responses' chainmask to the
         * forced mask of bits 8-11; anything else gives it back. */
        if ((v & 3u) == WAL_PARAM_SELFGEN_FORCED)
            wp->flags &= ~WAL_PDEV_F_SELFGEN_AUTO;
        else
            wp->flags |= WAL_PDEV_F_SELFGEN_AUTO;
        wal_pdev_force_selfgen_chainmask(wp, (v >> 8) & 0xFu);
        return true;
    case 98:
        wal_pdev_rx_mode_apply(wp, wp->rx_mode_ctrl & WAL_PDEV_RXM_M1, wp->rx_mode_ctrl & WAL_PDEV_RXM_M2, v);
        return true;
    case 99:
        if (v != 0) {
            /* Created once: a second request keeps the timer it has. */
            if (!(wp->rx_mode_ctrl & WAL_PDEV_RXM_CREATED)) {
                cmnos_timer_init(&wp->rx_mode_timer);
                cmnos_timer_setfn(&wp->rx_mode_timer, wal_pdev_rx_mode_timer, wp->mac_id);
                wp->rx_mode_ctrl |= WAL_PDEV_RXM_CREATED;
            }
            return true;
        }
        /* A timer never created is not armed. */
        if (!(wp->rx_mode_ctrl & WAL_PDEV_RXM_CREATED))
            return true;
        if (cmnos_timer_is_armed(&wp->rx_mode_timer))
            cmnos_timer_disarm(&wp->rx_mode_timer);
        cmnos_timer_arm(&wp->rx_mode_timer, WAL_PDEV_RXM_PERIOD_US, 0);
        wp->rx_mode_ctrl |= WAL_PDEV_RXM_ARMED;
        return true;
    case 90: pdev_param_rx_thresholds(wp, v); return true;
    case 130: pdev_param_obss_pd(wp, v); return true;
    case 16: wal_tx_ctrl_set_param(wp, v); return true;
    case 17: wal_tx_ctrl_enable(wp, v); return true;
    case 125: whal_recv_set_flag(wp->whal, v & 1u); return true;
    case 126:
        /* The host may stop the protection domain only with the debug
         * option on. */
        if (g_wal_pdev_param_fatal_notify_enable != 0)
            err_user_pd_fatal_notify((uint8_t)(v & 0xFFu));
        else
            WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "SET_PDEV_PARAM: fatal notify refused value=0x%x", v);
        return true;
    case 127:
        t->w127 = v != 0 ? 1u : 0u;
        WLAN_LOG(WAL_PARAM_LOG_MODULE,
                 WAL_PARAM_LOG_INFO,
                 "SET_PDEV_PARAM: WAL_PDEV_PARAM_SCAN_RADIO_TX_ON_DFS value=0x%x",
                 v);
        return true;
    case 128: t->w128 = (t->w128 & ~(0xFFFFu << 9)) | (v & 0xFFFFu) << 9; return true;
    case 129: t->w128 = (t->w128 & ~(1u << 8)) | (v != 0 ? 1u << 8 : 0u); return true;
    case 148:
        t->mac_word148 = v;
        whal_mac_cfg_apply(wp->whal, 0);
        return true;
    case 150:
        t->b150 = (uint8_t)v;
        WLAN_LOG(WAL_PARAM_LOG_MODULE,
                 WAL_PARAM_LOG_INFO,
                 "REG_DOMAIN WAL_PDEV_PARAM_REG_DOMAIN_INFO_CCA reg_domain 0x%x",
                 v);
        return true;
    case 156: WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "SET_PDEV_PARAM: param=%d refused", id); return true;
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
    case 109:
    case 110:
    case 111: whal_recv_set_param(wp->whal, v, id - 98); return true;
    default: return false;
    }
}

/* The ESP parameters go to the scheduler: 71 the report period in
 * seconds (sent in ms with the include flag, at most 65535 ms), 72 the
 * sample period in ms, 73-75 the element's settings. */
#define WAL_PARAM_ESP_REPORT_PERIOD 71u
#define WAL_PARAM_ESP_SAMPLE_PERIOD 72u
#define WAL_PARAM_ESP_LAST 75u
namespace {
void pdev_param_esp(wal_pdev *wp, uint32_t id, uint32_t v)
{
    if (id == WAL_PARAM_ESP_REPORT_PERIOD)
        (void)esp_report_period_set(wp, v > 65u ? 65000u : v * 1000u, 1);
    else if (id == WAL_PARAM_ESP_SAMPLE_PERIOD)
        (void)esp_sample_period_set(wp, v);
    else
        (void)esp_setting_set(wp, id, v);
}
}  // namespace

/* Parameter 156 carries a channel record and is refused here: the WLAN
 * layer hands the record to wal_pdev_set_dbw_chan. */
void wal_pdev_set_param(wal_pdev *wp, uint32_t id, uint32_t value)
{
    if (wp == nullptr)
        return;
    WLAN_LOG(WAL_PARAM_LOG_MODULE,
             WAL_PARAM_LOG_INFO,
             "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x",
             wp->mac_id,
             id,
             value);
    if ((id == 90 || id == 98 || id == 99) && platform_get_fw_mode() != WAL_PARAM_FW_MODE_MISSION)
        return;
    if (id > WAL_PARAM_MAX_ID || (param_ignored(id) && id != WAL_PARAM_RSSI_TEMP_OFFSET))
        return;
    wal_pdev_tuning *t = &wp->tuning;
    const uint32_t v = value;
    if (id >= WAL_PARAM_ESP_REPORT_PERIOD && id <= WAL_PARAM_ESP_LAST) {
        pdev_param_esp(wp, id, v);
        return;
    }
    if (!pdev_param_store(wp, t, id, v) && !pdev_param_phy(wp, t, id, v) && !pdev_param_mac(wp, t, id, v)) {
        /* 18, 40, 48: their subordinate layers are not part of this
         * image. */
        g_wal_pdev_param_unserved++;
    }
}

void wal_pdev_set_dbw_chan(wal_pdev *wp, const wal_channel *chan)
{
    if (wp == nullptr || chan == nullptr || !(chan->flags & WAL_CHAN_FLAG_DBW))
        return;
    wp->tuning.dbw_chan = *chan;
    WLAN_LOG(WAL_PARAM_LOG_MODULE,
             WAL_PARAM_LOG_INFO,
             "set pdev dbw dbw_chan.mhz=%d ccf1=%d cf2=%d phy_mode=%d flags=%d",
             chan->mhz,
             chan->band_center_freq1,
             chan->band_center_freq2,
             chan->phy_mode,
             chan->flags);
}

uint32_t (*wal_pdev_get_param_build)(wal_pdev *wp, uint32_t id);

uint32_t wal_pdev_get_param_by_id(wal_pdev *wp, uint32_t id)
{
    return wal_pdev_get_param_build != nullptr ? wal_pdev_get_param_build(wp, id)
                                               : wal_pdev_get_param_by_id_base(wp, id);
}

uint32_t wal_pdev_get_param_by_id_base(wal_pdev *wp, uint32_t id)
{
    if (wp == nullptr)
        return 0;
    const wal_pdev_tuning *t = &wp->tuning;
    switch (id) {
    case 4: return t->b4;
    case 27: return t->rssi_temp_offset;
    case 50: return t->pdev_b[4];
    case 52: return t->ul_mu;
    case 79: return whal_nav_override_get(wp->whal);
    case 114: return t->w114;
    case 115: return t->nav_offset;
    case 116: return t->b116;
    case 117: return t->w117;
    case 118: return t->h118;
    case 119: return t->h119;
    case WAL_PDEV_PARAM_USER_CAP: {
        static const uint8_t k_cap[4] = {37, 16, 8, 4};
        return k_cap[whal_hw_variant_get(wp->whal) & 0x3u];
    }
    case 127: return t->w127;
    case 136:
    case 140: return t->b140;
    case 141: return (wp->flags >> 24) & 1u;
    case 142: return t->b142 & 1u;
    case 146: return (t->b142 >> 2) & 1u;
    case 149: return t->b149;
    case 150: return t->b150;
    case 158: return (t->b158 >> 2) & 1u;
    default: return 0;
    }
}

uint32_t wal_pdev_get_global_tsf32(whal_dev *h)
{
    return (uint32_t)whal_get_tsf64(h, 0);
}

uint64_t wal_pdev_get_global_tsf64(wal_pdev *wp)
{
    if (wp == nullptr || wp->whal == nullptr)
        return 0;
    return whal_get_tsf64(wp->whal, 0);
}

uint64_t wal_pdev_get_tsf64_by_id(wal_pdev *wp, uint32_t id)
{
    if (wp == nullptr || wp->whal == nullptr)
        return 0;
    return whal_get_tsf64_by_id(wp->whal, id);
}

/* ---- receive mode control ---------------------------------------------------------- */

void wal_pdev_rx_mode_apply(wal_pdev *wp, uint32_t m1, uint32_t m2, uint32_t m3)
{
    if (wp == nullptr)
        return;
    const uint8_t modes = (uint8_t)((m1 != 0 ? WAL_PDEV_RXM_M1 : 0u) | (m2 != 0 ? WAL_PDEV_RXM_M2 : 0u) |
                                    (m3 != 0 ? WAL_PDEV_RXM_M3 : 0u));
    wp->rx_mode_ctrl = (uint8_t)((wp->rx_mode_ctrl & ~(WAL_PDEV_RXM_M1 | WAL_PDEV_RXM_M2 | WAL_PDEV_RXM_M3)) | modes);
    whal_recv_mode_set(wp->whal, m1 != 0, m2 != 0, m3 != 0);
    whal_recv_mode_commit(wp->whal, 1, m3 != 0);
}

void wal_pdev_rx_mode_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    const wal_soc *soc = wal_soc_get();
    wal_pdev *wp = soc != nullptr && arg < WAL_SOC_MAX_PDEVS ? soc->pdevs[arg] : nullptr;
    if (wp == nullptr || (wp->rx_mode_ctrl & WAL_PDEV_RXM_HOLD))
        return;
    wp->rx_mode_ctrl &= (uint8_t)~WAL_PDEV_RXM_ARMED;
    const uint8_t c = wp->rx_mode_ctrl;
    if (c & (WAL_PDEV_RXM_PEND1 | WAL_PDEV_RXM_PEND2))
        wal_pdev_rx_mode_apply(wp, c & WAL_PDEV_RXM_PEND1, c & WAL_PDEV_RXM_PEND2, c & WAL_PDEV_RXM_M3);
    wp->rx_mode_ctrl &= (uint8_t)0x3Fu;
}
