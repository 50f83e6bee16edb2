/*
 * Pdev chain masks, receive-filter mode and the pdev's home-channel record.
 *
 * Chain masks are read from the MAC (which asks the PHY) and changed by a
 * channel change on the same channel that only re-applies them; the masks
 * read back then feed rate control and pdev event 0x2000.
 *
 * The receive filter is one word kept by the MAC; each change here reads
 * it back, flips the one bit the mode names and writes the whole word, so
 * that bits other requesters own stay as they are.  The home-channel
 * history keeps the last ten channels the pdev was told to treat as home,
 * with the time and the callers, for post-mortem reading.  Both run on the
 * pdev's owning thread.
 */
#include "wal/wal_chain_mgmt.h"
#include "wal/wal_beacon.h"
#include "wal/wal_chain_mgmt_testing.h"

#include <cstring>

#include "phy/phyrf_caldb.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

#define WAL_CHAIN_LOG_MODULE 5u
#define WAL_CHAIN_LOG_INFO 3u

void wal_pdev_set_rx_filter(wal_pdev *pdev, uint32_t mode)
{
    if (pdev == nullptr)
        return;
    uint32_t w = whal_recv_get_rx_filter(pdev->whal);
    switch (mode) {
    case 1: w &= ~(1u << 21); break;
    case 2: w &= ~(1u << 22); break;
    case 3: w |= 1u << 22; break;
    case 4: w |= 1u << 21; break;
    case 5: w &= ~(1u << 15); break;
    default: w |= 1u << 15; break;
    }
    whal_recv_update_rx_filter(pdev->whal, w);
}

void wal_pdev_rx_filter_restore(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    wal_pdev_set_rx_filter(pdev, (pdev->rx_flag_word & WAL_PDEV_RX_FLAG_KEEP_BIT15) ? 0u : 5u);
}

namespace {

struct home_chan_rec {
    wal_home_chan_ent ent[WAL_HOME_CHAN_HIST];
    uint32_t next;
    uint32_t written;
    uint8_t home_flag;
};

home_chan_rec g_home[WAL_SOC_MAX_PDEVS];

}  // namespace

void wal_set_home_channel(wal_pdev *pdev, const wal_channel *chan, uint32_t flag)
{
    if (pdev == nullptr || chan == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    home_chan_rec &r = g_home[pdev->mac_id];
    if (r.written < WAL_HOME_CHAN_HIST)
        r.written++;
    WLAN_LOG(WAL_CHAIN_LOG_MODULE, WAL_CHAIN_LOG_INFO,
             "wal_set_home_channel: num home chans = %d mhz:%d bset:%d ", r.written, chan->mhz, flag);
    if (flag == 1)
        r.home_flag = 1;
    if (r.next > WAL_HOME_CHAN_HIST - 1)
        r.next = 0;
    wal_home_chan_ent &e = r.ent[r.next++];
    memset(&e, 0, sizeof(e));
    static_assert(sizeof(wal_channel) <= sizeof(e.chan), "channel fits the history entry");
    memcpy(e.chan, chan, sizeof(*chan));
    e.time_ms = (uint32_t)cmnos_time_ms();
    e.caller[0] = (uint32_t)(uintptr_t)__builtin_return_address(0);
    phyrf_cal_ReleaseAltTblIdx(pdev->phy, chan, flag);
}

const wal_home_chan_ent *wal_home_chan_hist(uint32_t mac_id, uint32_t *next_idx, uint8_t *home_flag)
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    if (next_idx != nullptr)
        *next_idx = g_home[mac_id].next;
    if (home_flag != nullptr)
        *home_flag = g_home[mac_id].home_flag;
    return g_home[mac_id].ent;
}

void wal_home_chan_reset(void)
{
    memset(g_home, 0, sizeof(g_home));
}

/* ---- chain masks ------------------------------------------------------------------ */

void wal_get_hw_chainmask(wal_pdev *pdev, uint32_t *tx, uint32_t *rx)
{
    uint32_t t = 0, r = 0;
    if (pdev != nullptr && pdev->whal != nullptr) {
        uint16_t t16 = 0, r16 = 0;
        whal_get_chainmask(pdev->whal, &t16, &r16);
        t = t16;
        r = r16;
    } else {
        wal_dev_chainmask_kept(pdev, &t, &r);
    }
    WLAN_LOG(WAL_CHAIN_LOG_MODULE, WAL_CHAIN_LOG_INFO, "WAL_DBGID_GET_HW_CHAINMASK  Tx:0x%x Rx:0x%x", t, r);
    if (tx != nullptr)
        *tx = t;
    if (rx != nullptr)
        *rx = r;
}

/* This image's one MAC drives the radio's RF chains from chain 0 on, so
 * chain n of the MAC is RF chain n in both directions. */
uint32_t wal_get_shifted_rf_chainmask(wal_pdev *pdev, uint32_t mask, uint32_t rx)
{
    const uint32_t rf = pdev != nullptr ? mask : 0;
    if (rx != 0)
        WLAN_LOG(WAL_CHAIN_LOG_MODULE, WAL_CHAIN_LOG_INFO, "WAL_DBGID_GET_HW_CHAINMASK SHIFTED_RF_CM: Rx:0x%x ", rf);
    else
        WLAN_LOG(WAL_CHAIN_LOG_MODULE, WAL_CHAIN_LOG_INFO, "WAL_DBGID_GET_HW_CHAINMASK SHIFTED_RF_CM: Tx:0x%x ", rf);
    return rf;
}

uint32_t wal_set_hw_chainmask(wal_pdev *pdev, uint32_t tx, uint32_t rx)
{
    if (pdev == nullptr)
        return WAL_CM_EINVAL;
    WLAN_LOG(WAL_CHAIN_LOG_MODULE, WAL_CHAIN_LOG_INFO, "WAL_DBGID_SET_HW_CHAINMASK 0x%x 0x%x 0x%x", pdev->mac_id,
             tx, rx);
    /* Masks wider than 16 bits would be cut short; no radio has that many chains. */
    if (tx > 0xFFFFu || rx > 0xFFFFu)
        return WAL_CM_EINVAL;
    wal_chainmask_change_rec rec = {};
    rec.change = 1;
    rec.chan_valid = 1;
    rec.chan = pdev->cur_chan;
    for (uint32_t b = 0; b < WAL_CM_BANDS; b++) {
        rec.tx_chainmask[b] = (uint16_t)tx;
        rec.rx_chainmask[b] = (uint16_t)rx;
    }
    return wal_chainmask_change(pdev, &rec);
}

uint32_t wal_chainmask_change(wal_pdev *pdev, const wal_chainmask_change_rec *rec)
{
    if (pdev == nullptr || rec == nullptr)
        return WAL_CM_EINVAL;
    const bool change = rec->change != 0;
    if (change != (rec->chan_valid != 0))
        return WAL_CM_EINVAL;
    if (!change)
        return WAL_CM_OK;
    const uint32_t band = rec->chan.mhz < WAL_CHAN_5G_FIRST_MHZ ? WAL_CM_BAND_2G : WAL_CM_BAND_5G;
    const uint16_t want_tx = rec->tx_chainmask[band];
    const uint16_t want_rx = rec->rx_chainmask[band];
    /* A radio with no chain in a direction cannot run: refuse, untouched. */
    if (want_tx == 0 || want_rx == 0)
        return WAL_CM_EINVAL;

    wal_channel chan = rec->chan;
    wal_chan_change_req req = {};
    req.chan = &chan;
    req.chainmask_valid = 1;
    req.tx_chainmask = want_tx;
    req.rx_chainmask = want_rx;
    wal_channel_change(pdev, &req, WAL_CHAN_CHANGE_F_NO_RETUNE);

    /* What the radio took, not what was asked, is what rate control and
     * the listeners must see. */
    uint32_t tx = 0, rx = 0;
    wal_get_hw_chainmask(pdev, &tx, &rx);
    const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {(uint8_t)tx, (uint8_t)tx};
    wal_rc_set_tx_chainmask(pdev, 3, masks);

    wal_pdev_event evt;
    memset(&evt, 0, sizeof(evt));
    evt.payload[0] = (uint8_t)tx;
    evt.payload[1] = (uint8_t)(tx >> 8);
    evt.payload[2] = (uint8_t)rx;
    evt.payload[3] = (uint8_t)(rx >> 8);
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_CHAINMASK);
    return WAL_CM_OK;
}
