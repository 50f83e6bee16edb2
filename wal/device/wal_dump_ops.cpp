/*
 * The WAL's sections of the platform's debug machinery, registered at the
 * soc attach: the device stop the crash dump runs before it takes the
 * MAC's locks, the multi-link crash notice, the soc's pdevs (the live
 * dump's objects, the latency profile's counters, the PHY crash injection)
 * and the host channel the trace ring's chunks go out on.
 */
#include "platform/cmnos/cmnos_delay.h"
#include "platform/debug/plat_dump_ops.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_wmac_pm.h"

#define WAL_DUMP_MAC_DRAIN_CHECKS 10
#define WAL_DUMP_MAC_DRAIN_DELAY_US 5000

namespace {

/* Marks the device stopping; true once its MACs drained.  A thread that
 * failed while holding the device lock must not hang its own dump: the
 * stopping flag is set without it after as long as a MAC gets to drain. */
bool dev_stop(void)
{
    wal_soc *soc = wal_soc_get();
    if (soc->attached == 0)
        return false;
    bool dev_locked = false;
    for (int i = 0; i < WAL_DUMP_MAC_DRAIN_CHECKS && !dev_locked; i++) {
        dev_locked = kora_mutex_try_lock(&soc->dev_lock) == KORA_EOK;
        if (!dev_locked)
            cmnos_delay_us(WAL_DUMP_MAC_DRAIN_DELAY_US);
    }
    soc->dev_state_flags |= WAL_SOC_DEV_STOPPING;
    if (dev_locked)
        kora_mutex_unlock(&soc->dev_lock);
    if (soc->num_pdevs == 0)
        return false;
    for (int i = 0; soc->mac_pending_ops != 0; i++) {
        if (i == WAL_DUMP_MAC_DRAIN_CHECKS)
            return false;
        cmnos_delay_us(WAL_DUMP_MAC_DRAIN_DELAY_US);
    }
    return true;
}

void mac_wake(void) { (void)wal_wmac_pm_hook(); }

void pkt_info_post(void *data, uint32_t type, uint32_t length)
{
    wal_soc_pkt_info_post_ext(&data, type, length, 0, 0, 0);
}

const plat_dump_wal_ops k_dump_ops = {
    dev_stop, wal_ml_crash_notify, wal_soc_pdev_count, wal_soc_get_pdev, mac_wake, pkt_info_post};

}  // namespace

void wal_dump_ops_register(void) { plat_dump_wal_ops_register(&k_dump_ops); }
