/*
 * The WAL device's chain-mask, parameter and TSF operations.
 *
 * It keeps what was programmed per MAC in a small table, so that the
 * control layer's callers see their changes; no MAC register is written.  Everything
 * runs on the device's owner thread, so nothing is locked.
 */
#include "wal/wal_dev.h"

#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

namespace {

#define WAL_DEV_PARAMS 256u

struct wal_dev_state {
    uint32_t tx_chainmask;
    uint32_t rx_chainmask;
    uint32_t phymode;
    uint32_t flags;
    uint32_t prog_count;
    uint32_t params[WAL_DEV_PARAMS];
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

void wal_pdev_set_param(wal_pdev *wp, uint32_t id, uint32_t value)
{
    wal_dev_state *s = state_of(wp);
    if (s != nullptr && id < WAL_DEV_PARAMS)
        s->params[id] = value;
}

uint32_t wal_pdev_get_param_by_id(wal_pdev *wp, uint32_t id)
{
    const wal_dev_state *s = state_of(wp);
    return s != nullptr && id < WAL_DEV_PARAMS ? s->params[id] : 0;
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
