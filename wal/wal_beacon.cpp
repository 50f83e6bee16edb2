/*
 * Vdev beacon timing and beacon RSSI thresholds.
 *
 * Power save arms a station's beacon timer here so that the MAC wakes the
 * station for its beacons: the station's TSF slot (0 or 1) gets a next
 * wake-up TSF, a period and a sleep count.  The MAC counts the period down
 * from the duration already programmed, so a new duration must be non-zero
 * and divide any larger one in place; the caller is power save on the
 * pdev's owning thread, and a value outside that rule is refused with a
 * status rather than programmed.
 */
#include "wal/wal_beacon.h"

#include <cstring>

#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"

#define WAL_BT_LONG_PERIOD 1023999u   /* above this the duration is the period */
#define WAL_BT_MAX_SLEEP_COUNT 50u

/* Beacon state of each vdev id (vdev ids are unique in the soc). */
struct wal_vdev_bcn_state {
    uint32_t intval;        /* µs; 0 unset */
    uint32_t sleep_dur;     /* last station sleep duration accepted */
    int8_t rssi_val;
    int8_t rssi_lo;
    int8_t rssi_hi;
};
static wal_vdev_bcn_state g_bcn_state[WAL_VDEV_ID_LIMIT];

static wal_vdev_bcn_state *bcn_state(const wal_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WAL_VDEV_ID_LIMIT ? &g_bcn_state[vdev->vdev_id] : nullptr;
}

static uint32_t bt_period(const wal_sta_bt_cfg *cfg)
{
    if (cfg->sleep_dur > WAL_BT_LONG_PERIOD || cfg->kind == 4)
        return cfg->sleep_dur;
    if (cfg->kind == 3)
        return cfg->period2;
    return cfg->cfg_period;
}

uint32_t wal_sta_bt_sleep_config(wal_vdev *vdev, const wal_sta_bt_cfg *cfg)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || cfg == nullptr || vdev->pdev == nullptr)
        return WAL_BT_EBADARG;
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA || vdev->tsf_id > 1) {
        st->sleep_dur = cfg->sleep_dur;
        return WAL_BT_OK;
    }
    whal_dev *h = vdev->pdev->whal;
    const whal_sta_bt_rec *cur = whal_sta_bt_get(h, vdev->tsf_id);
    if (cfg->sleep_dur == 0)
        return WAL_BT_EINVAL;
    if (cur != nullptr && cur->sleep_dur > cfg->sleep_dur && cur->sleep_dur % cfg->sleep_dur != 0)
        return WAL_BT_EINVAL;
    st->sleep_dur = cfg->sleep_dur;
    const uint32_t period = bt_period(cfg);
    uint32_t count = cfg->sleep_count;
    if (cfg->flags & 0x2u) {
        const uint64_t c = (uint64_t)count * (period / 1000u + 1u);
        count = c < WAL_BT_MAX_SLEEP_COUNT ? (uint32_t)c : WAL_BT_MAX_SLEEP_COUNT;
    }
    whal_sta_bt_program(h, vdev->tsf_id, cfg->next_tsf, period, cfg->flags, count, cfg->kind);
    return WAL_BT_OK;
}

void wal_vdev_bcn_rssi_thresh_set(wal_vdev *vdev, int32_t value, int32_t lo, int32_t hi)
{
    wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || vdev->pdev == nullptr)
        return;
    st->rssi_val = (int8_t)value;
    st->rssi_lo = (int8_t)lo;
    st->rssi_hi = (int8_t)hi;
    whal_bss_color_cfg(vdev->pdev->whal, vdev->tsf_id, (uint32_t)value, lo, hi);
}

uint32_t wal_vdev_beacon_intval(const wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    if (st == nullptr || st->intval == 0)
        return WAL_BCN_INTVAL_DEFAULT;
    return st->intval;
}

void wal_vdev_beacon_intval_set(wal_vdev *vdev, uint32_t us)
{
    if (wal_vdev_bcn_state *st = bcn_state(vdev))
        st->intval = us;
}

uint32_t wal_vdev_sleep_dur(const wal_vdev *vdev)
{
    const wal_vdev_bcn_state *st = bcn_state(vdev);
    return st != nullptr ? st->sleep_dur : 0;
}

void wal_vdev_bcn_state_reset(void)
{
    memset(g_bcn_state, 0, sizeof(g_bcn_state));
}
