/*
 * The radar detector's attach notification, installed in the detector's
 * interface record: called once by the detector's attach with the
 * detector's capability word, which it fills.  The capability byte keeps
 * its bits 5 to 7.
 */
#include "phy/phyrf_dfs.h"

#include "platform/log/wlan_log.h"

#define OL_IF_DFS_LOG_MODULE 3u
#define OL_IF_DFS_LOG_LEVEL 5u

int ol_if_dfs_attach(dfs_ic *ic, void *caps, dfs_radar_info *info)
{
    WLAN_LOG(
        OL_IF_DFS_LOG_MODULE, OL_IF_DFS_LOG_LEVEL, "%s: called; ptr=%p, radar_info=%p\n", "ol_if_dfs_attach", ic, info);
    if (caps == nullptr)
        return -1;
    ath_dfs *dfs = ic != nullptr ? ic->ic_dfs : nullptr;
    if (dfs == nullptr || caps != &dfs->dfs_caps)
        return -1;
    dfs->dfs_caps = static_cast<uint8_t>((dfs->dfs_caps & 0xE0u) | DFS_CAP_BYTE_BIT);
    dfs->dfs_caps2 = 0;
    return 0;
}
