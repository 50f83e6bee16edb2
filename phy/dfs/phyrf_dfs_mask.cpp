/*
 * The radar sub-channel mask: which 20 MHz sub-channels of the operating
 * channel the radar detector watches, as left and right margins of the
 * band in 1/1024 of its half-width.  See phyrf_dfs_radar.h.
 */
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/phydev.h"
#include "platform/log/wlan_log.h"

#define DFS_LOG_MODULE 3u
#define DFS_LOG_LEVEL 4u
#define DFS_PHY_OP_MASK 115u /* the PHY device's radar sub-channel operation */

namespace {

uint16_t g_mask_status;

// A phymode without an entry yields 0, which makes the mask of valid bits 0 too and sends the
// caller down its full-band path.
uint32_t subchans_of(uint32_t phymode)
{
    switch (phymode) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4:
    case 5: return 16;
    default: return 0;
    }
}

}  // namespace

// The bitmap is widened for two fixed centres, cut to the phymode's sub-channels, and turned into
// margins from the runs of set bits at its two ends. A null channel counts as centre 0, so neither
// widening applies.
uint32_t DfsRadarMaskUnmask(const dfs_chan_rec *chan, uint32_t phymode, uint32_t bitmap, dfs_mask_margins *out)
{
    WLAN_LOG(
        DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS Enter DfsRadarMaskUnmask bitmap=0x%X phymode=%d", bitmap, phymode);
    const uint32_t centre = chan != nullptr ? chan->center : 0u;
    // The widening comes before the all-ones test, so 0x0F becomes 0xFF here and takes the
    // full-band path without a PHY call.
    if (phymode == 3 && centre == 5250)
        bitmap |= 0xF0u;
    if ((phymode == 4 || phymode == 5) && centre == 5650)
        bitmap |= 0x0Fu;
    const uint32_t n = subchans_of(phymode);
    const uint32_t all = n != 0 ? (1u << n) - 1u : 0u;
    const uint32_t m = bitmap & all;
    int32_t lm = -1024, rm = 1024;
    uint32_t result = 0;
    if (n != 0 && m != 0 && m != all) {
        const int32_t step = 2048 / (int32_t)n;
        int32_t top = 0, bottom = 0;
        // Each run ends at the first clear bit or at n / 2, so lm never rises above 0 and rm never
        // falls below it. With n = 8 and m = 0xF0, step is 256, top 4 and bottom 0, giving lm = 0
        // and rm = 1024, the upper half.
        for (int32_t b = (int32_t)n - 1; b >= 0 && top < (int32_t)n / 2 && (m >> b & 1u) != 0; b--)
            top++;
        for (uint32_t b = 0; b < n && bottom < (int32_t)n / 2 && (m >> b & 1u) != 0; b++)
            bottom++;
        lm = -1024 + step * top;
        rm = 1024 - step * bottom;
        WLAN_LOG(
            DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS Exit DfsRadarMaskUnmask LM=%d RM=%d bitmap=0x%X", lm, rm, bitmap);
        int32_t rec[3] = {1, lm, rm};
        result = phyDevApiCall(nullptr, rec, nullptr, DFS_PHY_OP_MASK) & 0xFFu;
    } else {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS for phymode=%d bitmap = 0x%X DfsRadarMaskUnmask not supported/required",
                 phymode,
                 bitmap);
    }
    // This runs on both paths; the full band (-1024, 1024) stores 0x0400.
    g_mask_status = (uint16_t)(((uint32_t)rm & 0xFF00u) | ((uint32_t)lm & 0xFFu));
    if (out != nullptr)
        *out = {lm, rm, g_mask_status, result};
    return result;
}
