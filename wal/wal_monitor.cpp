/*
 * The pdev's monitor block: the pdev and the TQM command-queue record of
 * its MAC on this chip and on every chip of the multi-link group the soc
 * knows, and the pdev as context of the scheduler thread's signals 5, 6
 * and 13 (the signals that make it yield to the monitor).
 *
 * Built once by the pdev attach on "WLAN BE", after the scheduler's pdev
 * attach has created this chip's record.  A known chip without a record is
 * an impossible state: the image stops.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/wal_soc.h"

#define WAL_MONITOR_LOG_MODULE 5u
#define WAL_MONITOR_LOG_INFO 2u

/* "WLAN_SCHED0": the scheduler thread of MAC 0. */
#define WAL_MONITOR_SCHED_THREAD_ID 8u
static const uint8_t wal_monitor_sched_sigs[] = {5, 6, 13};
static_assert(WAL_MAX_CHIPS == SCHED_TQM_CMDQ_CHIPS, "one record per chip of the group");

void wal_pdev_monitor_init(wal_pdev *pdev)
{
    wal_pdev_monitor *m = (wal_pdev_monitor *)wal_alloc_soc_mem(sizeof(*m));
    m->pdev = pdev;
    const uint32_t dev_id = pdev->mac_id;
    A_ASSERT(dev_id < SCHED_TQM_CMDQ_MACS);
    for (uint32_t chip_id = 0; chip_id < WAL_MAX_CHIPS; chip_id++) {
        m->tqm_cmdq[chip_id] = nullptr;
        if (chip_id != pdev->chip_id && wal_soc_find_chip_entry(chip_id) == nullptr)
            continue;
        A_ASSERT_AT(g_sched_tqm_cmdq_info[dev_id][chip_id], 237);
        m->tqm_cmdq[chip_id] = g_sched_tqm_cmdq_info[dev_id][chip_id];
    }
    pdev->monitor = m;
    for (uint8_t sig : wal_monitor_sched_sigs)
        cmnos_thread_signal_handler_set(WAL_MONITOR_SCHED_THREAD_ID, sig, pdev);
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    int32_t cur_id = cur != nullptr ? (int32_t)cur->thread_id : -1;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE, WAL_MONITOR_LOG_INFO,
             "wal_monitor_signal_set: %d send signal=%d to thread=%d to yield \n", (uint32_t)cur_id, 5u,
             WAL_MONITOR_SCHED_THREAD_ID);
}
