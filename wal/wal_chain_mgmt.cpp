/*
 * Pdev receive-filter mode and the pdev's home-channel record.
 *
 * The receive filter is one word kept by the MAC; each change here reads
 * it back, flips the one bit the mode names and writes the whole word, so
 * that bits other requesters own stay as they are.  The home-channel
 * history keeps the last ten channels the pdev was told to treat as home,
 * with the time and the callers, for post-mortem reading.  Both run on the
 * pdev's owning thread.
 */
#include "wal/wal_beacon.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/wlan_log.h"
#include "wal/phyrf_caldb.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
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
