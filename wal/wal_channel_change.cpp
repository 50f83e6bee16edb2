/*
 * Channel change of a pdev.
 *
 * It notes the request, applies a request's chain masks to the PHY through
 * WHAL, records the channel as the pdev's current one, tunes the MAC's
 * hand-off port to it and, unless the request only changes chain masks,
 * re-programs the MAC's transmit side for the channel (whalXmitReset) under
 * the MAC mutex.  It does not pause or resume the pdev, retune the PHY or
 * send events.  Runs on the pdev's owning thread.
 */
#include "wal/wal_channel_change.h"

#include <cstring>

#include "wal/wal_tx.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_control.h"

namespace {

wal_chan_change_trace g_trace;

}  // namespace

/* Notes the request, applies its chain masks, records the channel and
 * re-programs the transmit side; never resets the MAC, so the result is
 * always 0. */
uint32_t wal_channel_change(wal_pdev *pdev, wal_chan_change_req *req, uint32_t flags)
{
    if (pdev == nullptr || req == nullptr)
        return 0;
    g_trace.count++;
    g_trace.last_flags = flags;
    g_trace.last_mac_id = pdev->mac_id;
    g_trace.last_req = *req;
    g_trace.last_chan = req->chan != nullptr ? *req->chan : wal_channel{};
    g_trace.last_req.chan = &g_trace.last_chan;
    if (req->chainmask_valid != 0)
        whal_reset_phy_cmd(pdev->whal, req->tx_chainmask, req->rx_chainmask);
    if (req->chan != nullptr) {
        pdev->cur_chan = *req->chan;
        wal_tx_air_chan_set(pdev, req->chan->mhz);
        if ((flags & WAL_CHAN_CHANGE_F_NO_RETUNE) == 0 && pdev->whal != nullptr) {
            whal_cur_chan_set(pdev->whal, &pdev->cur_chan, sizeof(pdev->cur_chan));
            whal_mac_mutex_lock_by_id(pdev->mac_id);
            whalXmitReset(pdev->whal, 0, &pdev->cur_chan, 0);
            whal_mac_mutex_unlock_by_id(pdev->mac_id);
        }
    }
    return 0;
}

const wal_chan_change_trace *wal_channel_change_trace(void)
{
    return &g_trace;
}

void wal_channel_change_trace_reset(void)
{
    memset(&g_trace, 0, sizeof(g_trace));
}

/* ---- what the transmit reset reads of the WAL ------------------------------------- */

namespace {

uint64_t g_excluded_phymodes;
uint32_t g_xmit_reset_log;

}  // namespace

uint64_t wal_chan_excluded_phymodes(void) { return g_excluded_phymodes; }

void wal_chan_excluded_phymodes_set(uint64_t mask) { g_excluded_phymodes = mask; }

uint32_t wal_xmit_reset_log_on(void) { return g_xmit_reset_log; }

void wal_xmit_reset_log_set(uint32_t on) { g_xmit_reset_log = on; }
