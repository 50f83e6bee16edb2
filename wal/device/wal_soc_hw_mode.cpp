/*
 * The soc's hardware-mode switch: which MACs run and on which bands.
 *
 * wal_soc_switch_mode quiesces every active pdev, re-arms the pdevs'
 * periodic timers for the new mode's MACs, tells the coexistence engine
 * and the coexistence controller the new MAC map and count, gives the
 * PHY/RF layer the mode's value and activates MAC 0 on its requested
 * channel (on the channel it had when no request names one).  Modes 4 to 7 reconfigure coexistence and the MAC count only:
 * the soc keeps its previous hw_mode.  Every table lookup is bounded by
 * the 8 modes; a larger mode is refused before anything changes.
 *
 * The switch runs on one thread at a time ("WLAN BE" or the WMI init's
 * thread); the in-progress flag is read by others without a lock.
 */
#include <cstring>

#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_hw_mode.h"
#include "wal/wal_tx.h"
#include "wal/wal_wlan_ops.h"
#include "whal/whal_chan_switch.h"
#include "whal/whal_coex.h"
#include "whal/whal_dev.h"

#define WAL_SOC_HWM_LOG_MODULE 5u
#define WAL_SOC_HWM_LOG_INFO 3u
#define WAL_SOC_HWM_LOG_ERR 1u

/* The quiesce and resume requester of the switch. */
#define WAL_SOC_HWM_MODULE 3u

namespace {

/* MACs each mode runs. */
constexpr uint8_t k_mode_macs[WAL_SOC_HW_MODES] = {1, 2, 2, 2, 2, 2, 2, 2};
/* The PHY/RF layer's value of each mode. */
constexpr uint8_t k_mode_phyrf[WAL_SOC_HW_MODES] = {0, 3, 1, 2, 18, 16, 20, 22};
/* Modes whose MACs carry band requests (MAC 0 is then activated). */
constexpr uint32_t k_band_req_modes = 0xEDu;
/* Modes above this one reconfigure coexistence only. */
constexpr uint32_t k_last_full_mode = 3u;

/* The in-progress flag (bit 1 of the soc's mode state word). */
constexpr uint16_t k_state_switching = 0x2u;
uint16_t g_mode_state;

/* The chain masks the capability record describes. */
constexpr uint32_t k_cap_masks[6] = {0xFFu, 0x1F00u, 0x6000u, 0xE00000u, 0x1F8000u, 0x1000000u};
/* Each capability word's mode identifier and extra bits. */
constexpr uint32_t k_cap_mode_bits[3] = {0x2000000u, 0x5400000u | 0x340u, 0x6000000u | 0x3C0u};

uint32_t chains_of(uint32_t mask) { return (uint32_t)__builtin_popcount(mask); }

}  // namespace

uint32_t wal_soc_mode_band_bit(uint32_t mac_id, uint32_t mhz)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return 0;
    if (mhz < 3000u)
        return 1u << mac_id;
    if (mhz >= 4900u && mhz <= 5920u)
        return 1u << (mac_id + 4u);
    if (mhz >= 5925u && mhz <= 7125u)
        return 1u << (mac_id + 8u);
    return 0;
}

uint32_t wal_soc_mode_switching(void) { return (g_mode_state & k_state_switching) != 0 ? 1u : 0u; }

void wal_soc_set_mac_active(const wal_soc_mode_req *reqs, uint32_t last_pdev_state)
{
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (pdev == nullptr || reqs == nullptr || reqs[0].chan == nullptr)
        return;
    const wal_soc_mode_req &r = reqs[0];
    wal_chan_change_req req = {};
    req.chan = r.chan;
    if (r.tx_chainmask != 0 && r.rx_chainmask != 0) {
        whal_reset_phy_cmd(pdev->whal, r.tx_chainmask, r.rx_chainmask);
        WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
                 WAL_SOC_HWM_LOG_INFO,
                 "wal_soc_set_mac_active: nss applied for mac0 -  %d and %d",
                 chains_of(r.tx_chainmask),
                 chains_of(r.rx_chainmask));
        const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {r.tx_chainmask, r.tx_chainmask};
        wal_rc_set_tx_chainmask(pdev, 3, masks);
        req.chainmask_valid = 1;
        req.tx_chainmask = r.tx_chainmask;
        req.rx_chainmask = r.rx_chainmask;
    }
    pdev->mac_active = 1;
    const uint64_t t0 = cmnos_time_us();
    (void)wal_channel_change(pdev, &req, 0);
    const uint32_t dur = (uint32_t)(cmnos_time_us() - t0);
    uint32_t tx_resumed = 0;
    if (last_pdev_state == 1) {
        (void)wal_rx_resume(pdev, WAL_SOC_HWM_MODULE, 0);
        (void)wal_tx_resume(pdev, WAL_SOC_HWM_MODULE);
        tx_resumed = 1;
    }
    const whal_chan_switch_ctx *cs = whal_chan_switch_ctx_get(pdev->mac_id);
    WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
             WAL_SOC_HWM_LOG_INFO,
             "MODE_SWITCH: chan_change_dur = %d, pf_cnt = %d",
             dur,
             cs != nullptr ? cs->last_profile : 0u);
    WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
             WAL_SOC_HWM_LOG_INFO,
             "wal_soc_set_mac_active: mhz=%d mac_id=%d  tx_resumed=%d last_pdev_state=%d dpd_cal=%d",
             (uint32_t)r.chan->mhz,
             pdev->mac_id,
             tx_resumed,
             last_pdev_state,
             0u);
}

uint32_t wal_soc_switch_mode(uint32_t soc_mode, const wal_soc_mode_req *reqs, uint32_t num_reqs)
{
    wal_soc *soc = wal_soc_get();
    if (soc_mode >= WAL_SOC_HW_MODES) {
        WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
                 WAL_SOC_HWM_LOG_ERR,
                 "wal_soc_switch_mode: mode = %d not supported, current mode = %d",
                 soc_mode,
                 soc->hw_mode);
        cmnos_error_trace_record();
        return WAL_SOC_SWITCH_EINVAL;
    }
    if (reqs == nullptr)
        num_reqs = 0;
    soc->reset_state &= (uint8_t)~WAL_SOC_RESET_GLOBAL_QUIESCED;
    WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
             WAL_SOC_HWM_LOG_INFO,
             "wal_soc_switch_mode: Start switching to mode = %d, current mode = %d",
             soc_mode,
             soc->hw_mode);
    if (soc_mode == soc->hw_mode)
        return WAL_SOC_SWITCH_OK;

    g_mode_state |= k_state_switching;
    const uint32_t macs = k_mode_macs[soc_mode];
    wal_pdev_periodic_timer_update(1, (1u << macs) - 1u);

    const uint32_t npdevs = wal_soc_pdev_count();
    uint32_t last_state0 = 0;
    for (uint32_t i = 0; i < npdevs; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev == nullptr)
            continue;
        const wal_soc_mode_req *r = i < num_reqs ? &reqs[i] : nullptr;
        WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
                 WAL_SOC_HWM_LOG_INFO,
                 "wal_soc_switch_mode: mac_id=%d Tx/Rx chainmask: %d %d pdev_state = %d",
                 pdev->mac_id,
                 r != nullptr ? (uint32_t)r->tx_chainmask : 0u,
                 r != nullptr ? (uint32_t)r->rx_chainmask : 0u,
                 pdev->mac_active);
        if (i == 0)
            last_state0 = pdev->mac_active;
        if (pdev->mac_active != 0) {
            wal_pdev_quiesce_for_mode_switch(pdev);
            pdev->mac_active = 0;
        }
    }

    uint32_t map = 0;
    bool activate = false;
    uint8_t chains[WAL_SOC_MAX_PDEVS] = {};
    if ((k_band_req_modes >> soc_mode & 1u) != 0) {
        uint32_t n = macs < npdevs ? macs : npdevs;
        n = n < num_reqs ? n : num_reqs;
        for (uint32_t i = 0; i < n; i++) {
            chains[i] = (uint8_t)chains_of(reqs[i].tx_chainmask);
            if (reqs[i].chan != nullptr)
                map |= wal_soc_mode_band_bit(i, reqs[i].chan->mhz);
        }
        /* MAC 0 runs again in every such mode, even when no request
         * names a channel for it (below). */
        activate = npdevs != 0;
    }
    if (g_wal_wlan_ops.coex_mode_change != nullptr)
        g_wal_wlan_ops.coex_mode_change(soc_mode, map, chains);
    whal_coex_cxc_tlv_config(1);
    whal_set_num_macs(macs);
    whal_coex_cxc_tlv_config(0);

    if (soc_mode > k_last_full_mode) {
        g_mode_state &= (uint16_t)~k_state_switching;
        return WAL_SOC_SWITCH_OK;
    }
    phyrf_set_hw_mode(k_mode_phyrf[soc_mode]);
    if (activate) {
        /* Without a channel for MAC 0 it comes back on the one it had,
         * with the PHY's chain masks: the switch never leaves the MAC it
         * quiesced stopped for want of a request. */
        wal_pdev *p0 = wal_soc_get_pdev(0);
        wal_channel own_chan = p0 != nullptr ? p0->cur_chan : wal_channel{};
        const wal_soc_mode_req own = {&own_chan, 0, 0};
        const bool requested = num_reqs != 0 && reqs[0].chan != nullptr;
        if (requested)
            wal_soc_set_mac_active(reqs, last_state0);
        else if (own_chan.mhz != 0)
            wal_soc_set_mac_active(&own, last_state0);
        else
            WLAN_LOG(WAL_SOC_HWM_LOG_MODULE,
                     WAL_SOC_HWM_LOG_ERR,
                     "wal_soc_switch_mode: mac_id=%d has no channel to start on",
                     0u);
    }
    if ((soc->reset_state & WAL_SOC_RESET_GLOBAL_QUIESCED) != 0) {
        soc->reset_state &= (uint8_t)~WAL_SOC_RESET_GLOBAL_QUIESCED;
        (void)wal_rx_resume_module(wal_soc_get_pdev(0), WAL_SOC_HWM_MODULE);
    }
    soc->hw_mode = soc_mode;
    g_mode_state &= (uint16_t)~k_state_switching;
    return WAL_SOC_SWITCH_OK;
}

uint32_t wal_soc_current_mode(void) { return wal_soc_get()->hw_mode; }

void wal_soc_hw_mode_caps_fill(uint32_t rec[4])
{
    if (rec == nullptr)
        return;
    rec[0] = 48;
    for (uint32_t w = 0; w < 3; w++) {
        const uint32_t a = chains_of(k_cap_masks[2 * w]), b = chains_of(k_cap_masks[2 * w + 1]);
        rec[1 + w] = 1u | (2u * a) << 1 | 1u << 16 | b << 17 | k_cap_mode_bits[w];
    }
}

wal_pdev *wal_soc_get_single_pdev(uint32_t count)
{
    if (count != 1) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return wal_soc_get_pdev(0);
}
