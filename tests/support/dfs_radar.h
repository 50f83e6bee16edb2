// The DFS tests' builders: a pdev's operating channel, a radar event as
// the detector reports it, and the NOL of a pdev read back in order.
#pragma once

#include <cstdint>
#include <vector>

#include "wal/wal_dfs.h"
#include "wal/wal_pdev.h"

namespace dfs_radar {

struct chan {
    uint32_t phy_mode;
    uint16_t mhz, cf1, cf2;
    uint32_t flags = 0;
};

inline void set_chan(wal_pdev *pdev, const chan &c)
{
    pdev->cur_chan = wal_channel{};
    pdev->cur_chan.mhz = c.mhz;
    pdev->cur_chan.band_center_freq1 = c.cf1;
    pdev->cur_chan.band_center_freq2 = c.cf2;
    pdev->cur_chan.phy_mode = (uint8_t)c.phy_mode;
    pdev->cur_chan.flags = c.flags;
    pdev->tuning.dbw_chan = wal_channel{};
}

inline wal_dfs_radar_event event(uint32_t pdev_idx, int32_t offset, uint8_t chirp = 0, uint8_t seg = 0,
                                 uint8_t detector = 0, uint32_t flags = 0)
{
    wal_dfs_radar_event e{};
    e.pdev_idx = pdev_idx;
    e.flags = flags;
    e.detector_id = detector;
    e.seg_id = seg;
    e.chirp = chirp;
    e.freq_offset = offset;
    return e;
}

/* The NOL's frequencies, head first. */
inline std::vector<uint32_t> nol(wal_pdev *pdev)
{
    std::vector<uint32_t> out;
    const wal_dfs_pdev_ctx *d = wal_dfs_pdev_ctx_get(pdev);
    if (d == nullptr)
        return out;
    for (const wal_dfs_nol_entry *e = d->head; e != nullptr; e = e->next)
        out.push_back(e->freq);
    return out;
}

}  // namespace dfs_radar
