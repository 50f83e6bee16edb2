/*
 * FILS discovery timing of a pdev (see wal_fils.h).
 *
 * The timer is a periodic cmnos timer on the list of the thread that set
 * the period, the pdev's "WLAN RT0"; its expiry and every change of the
 * period run there, so nothing is locked.  The alert goes out as pdev
 * event WAL_PDEV_EVT_DISC_ALERT, whose payload carries the vdev id in its
 * first two bytes.
 */
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_FILS_LOG_MODULE 5u
#define WAL_FILS_LOG_INFO 3u
#define WAL_FILS_LOG_ERR 1u
/* The 6 GHz band. */
#define WAL_FILS_6G_FIRST_MHZ 5925u
#define WAL_FILS_6G_LAST_MHZ 7125u

namespace {

wal_fils_pdev g_fils[WAL_SOC_MAX_PDEVS];
cmnos_thread_blk *g_fils_blk[WAL_SOC_MAX_PDEVS];
bool g_fils_ready[WAL_SOC_MAX_PDEVS];

wal_fils_pdev *fils_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_fils[pdev->mac_id] : nullptr;
}

/* The vdev of id in the pdev's table, or null. */
wal_vdev *vdev_in(const wal_pdev *pdev, uint32_t id)
{
    if (pdev->vdev_table == nullptr || id >= pdev->max_vdevs)
        return nullptr;
    return (wal_vdev *)pdev->vdev_table[id];
}

void fils_timer_fn(cmnos_timer *timer, uint32_t mac_id)
{
    (void)timer;
    (void)wal_fils_timer_intr(wal_soc_get_pdev(mac_id));
}

void fils_disarm(uint32_t mac)
{
    wal_fils_pdev *f = &g_fils[mac];
    if (f->armed && g_fils_blk[mac] != nullptr && g_fils_blk[mac] == cmnos_thread_get_current())
        (void)cmnos_timer_disarm_on(g_fils_blk[mac], &f->timer);
    f->armed = 0;
    g_fils_blk[mac] = nullptr;
}

/* Arms the pdev's timer on the calling thread when it keeps timers (the
 * pdev's own); a thread without a timer list leaves the period set and
 * the timer off. */
void fils_arm(uint32_t mac)
{
    wal_fils_pdev *f = &g_fils[mac];
    if (!g_fils_ready[mac]) {
        /* Once: setting the handler takes the timer off any list. */
        cmnos_timer_setfn(&f->timer, fils_timer_fn, mac);
        f->timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        g_fils_ready[mac] = true;
    }
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (blk == nullptr || !cmnos_thread_has_timers(blk))
        return;
    cmnos_timer_arm_on(blk, &f->timer, f->period_us, 1);
    g_fils_blk[mac] = blk;
    f->armed = 1;
}

}  // namespace

int wal_vdev_set_fils_period(wal_vdev *vdev, uint32_t period_us)
{
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    wal_fils_pdev *f = fils_of(pdev);
    if (f == nullptr)
        return -1;
    const uint32_t mac = pdev->mac_id;
    const bool held = f->vdev_id != WAL_FILS_NO_VDEV && f->period_us != 0;
    if (held && f->vdev_id != vdev->vdev_id && vdev_in(pdev, f->vdev_id) != nullptr) {
        if (period_us != 0) {
            f->refused++;
            WLAN_LOG(WAL_FILS_LOG_MODULE,
                     WAL_FILS_LOG_ERR,
                     "Fils is already enabled on some other vdev. fils_period %d vdev_id %d old_fils_period %d "
                     "old_vdev_id %d",
                     period_us,
                     vdev->vdev_id,
                     f->period_us,
                     f->vdev_id);
            return -1;
        }
        return 0; /* nothing of this vdev's to switch off */
    }
    fils_disarm(mac);
    f->period_us = period_us;
    f->vdev_id = period_us != 0 ? vdev->vdev_id : WAL_FILS_NO_VDEV;
    if (period_us != 0)
        fils_arm(mac);
    return 0;
}

uint32_t wal_fils_timer_intr(wal_pdev *pdev)
{
    wal_fils_pdev *f = fils_of(pdev);
    if (f == nullptr || f->vdev_id == WAL_FILS_NO_VDEV || f->period_us == 0)
        return 0;
    wal_vdev *v = vdev_in(pdev, f->vdev_id);
    if (v == nullptr) {
        /* The vdev went: the timer goes with it. */
        fils_disarm(pdev->mac_id);
        f->period_us = 0;
        f->vdev_id = WAL_FILS_NO_VDEV;
        return 0;
    }
    if (v->vdev_type != WAL_VDEV_TYPE_AP || (v->flags & WAL_VDEV_FLAG_UP) == 0)
        return 0;
    f->last_tsf = wal_vdev_get_bss_tsf64(v);
    f->alerts++;
    wal_pdev_event evt = {};
    const uint32_t id = v->vdev_id;
    memcpy(evt.payload, &id, sizeof(id));
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_DISC_ALERT);
    return 0;
}

uint32_t wal_pdev_fils_supported(const wal_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    const wal_mac_hw_caps *caps = wal_mac_hw_caps_get(pdev->mac_id);
    if (caps != nullptr && (caps->supported_bands & WAL_MAC_BAND_6G))
        return 1;
    return pdev->cur_chan.mhz >= WAL_FILS_6G_FIRST_MHZ && pdev->cur_chan.mhz <= WAL_FILS_6G_LAST_MHZ ? 1u : 0u;
}

const wal_fils_pdev *wal_fils_get(const wal_pdev *pdev) { return fils_of(pdev); }

void wal_fils_reset(void)
{
    for (uint32_t mac = 0; mac < WAL_SOC_MAX_PDEVS; mac++) {
        /* A timer armed on another thread stays on that thread's list:
         * it stays marked armed there, so that a reset (or a period set)
         * on that thread takes it off before the thread goes. */
        const bool elsewhere =
            g_fils[mac].armed && g_fils_blk[mac] != nullptr && g_fils_blk[mac] != cmnos_thread_get_current();
        if (!elsewhere)
            fils_disarm(mac);
        const cmnos_timer t = g_fils[mac].timer;
        memset(&g_fils[mac], 0, sizeof(g_fils[mac]));
        g_fils[mac].timer = t;
        g_fils[mac].armed = elsewhere ? 1 : 0;
        g_fils[mac].vdev_id = WAL_FILS_NO_VDEV;
    }
}
