/*
 * The pdev's monitor block: the pdev and the TQM command-queue record of
 * its MAC on this chip and on every chip of the multi-link group the soc
 * knows, and the pdev as context of the scheduler thread's signals 5, 6
 * and 13 (the signals that make it yield to the monitor).
 *
 * Built once by the pdev attach on "WLAN BE", after the scheduler's pdev
 * attach has created this chip's record.  A known chip without a record is
 * an impossible state: the image stops.
 *
 * The monitor's per-queue and per-peer decisions (wal_monitor.h) are pure
 * functions here; the timer cycle, the statistics and policy passes and
 * the peer-delete watchdog that would call them are not run: signals 5, 6
 * and 13 keep the pdev as their context only.
 */
#include "wal/wal_monitor.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/sawf.h"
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

/* ---- decisions of the passes ---------------------------------------------------------------- */

uint32_t wal_monitor_period_ms(uint32_t peers, uint32_t override_ms)
{
    if (override_ms != 0)
        return override_ms;
    return peers > 128 ? 2500u : peers > 64 ? 1500u : WAL_MONITOR_PERIOD_MS;
}

wal_monitor_q_update wal_monitor_queue_update(uint32_t qtype, uint16_t host_pair, uint16_t *last_sent,
                                              uint32_t *q_flags, uint32_t threshold, bool host_pair_switch)
{
    wal_monitor_q_update u = {0, 0, 0, threshold};
    if (host_pair_switch && last_sent != nullptr && host_pair != *last_sent) {
        *last_sent = host_pair;
        u.flags |= WAL_MONITOR_CMD_HOST_PAIR;
        u.threshold_1 = host_pair / 3u;
        u.threshold_2 = 2u * host_pair / 3u;
    }
    if (*q_flags & WAL_MONITOR_QF_HOST_THRESH) {
        u.flags |= WAL_MONITOR_CMD_HOST_THRESH;
        *q_flags &= ~WAL_MONITOR_QF_HOST_THRESH;
    }
    if (qtype == 4 && (*q_flags & WAL_MONITOR_QF_UPDATE))
        u.flags |= WAL_MONITOR_CMD_FW_THRESH;
    *q_flags &= ~WAL_MONITOR_QF_UPDATE;
    return u;
}

uint32_t wal_monitor_fw_threshold(uint32_t max_thresh, uint32_t q_deq, uint32_t tot_deq, uint32_t rate_allow,
                                  uint32_t tids_counted, uint32_t vi_floor, bool is_vi)
{
    uint64_t share = tot_deq != 0 ? (uint64_t)max_thresh * q_deq / tot_deq : 32u;
    if (share < 32)
        share = 32;
    uint32_t base = share > max_thresh ? max_thresh : (uint32_t)share;
    if (base > rate_allow)
        base = rate_allow;
    uint32_t extra;
    if (tids_counted > 2) {
        extra = base / tids_counted;
    } else {
        const uint32_t third = max_thresh / 3 < 5000 ? max_thresh / 3 : 5000u;
        extra = base / 2 > third ? base / 2 : third;
    }
    if (base < 1000 && tids_counted < 10 && 1000 - base > extra)
        extra = 1000 - base;
    if (is_vi && vi_floor > base && vi_floor - base > extra)
        extra = vi_floor - base;
    if (extra < 32)
        extra = 32;
    return base + extra;
}

uint32_t wal_monitor_pdev_level_value(uint32_t metric, uint32_t high, uint32_t low)
{
    if (metric >= high && high != 0)
        return 1000;
    if (high == 0 || metric <= low)
        return 0;
    if (high > low)
        return 1000 + (1000 / (high - low)) * (high - metric);
    return 0;
}

uint8_t wal_monitor_sawf_flags_cleanup(uint8_t flags, bool any_class_queue, uint8_t seen, uint32_t min_tier)
{
    if (!any_class_queue)
        return (uint8_t)((flags & 0x08u) | 0x80u);
    uint8_t f = flags;
    if (seen & SAWF_OUT_DELAY_BOUND) {
        f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | (min_tier & 7u) << SAWF_F_TIER_SHIFT);
    } else {
        f = (uint8_t)(f & ~SAWF_F_DELAY_BOUND);
        if (!(seen & SAWF_OUT_UNTIERED))
            f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | 4u << SAWF_F_TIER_SHIFT);
    }
    if (!(seen & SAWF_OUT_LOW_LATENCY))
        f = (uint8_t)(f & ~SAWF_F_LOW_LATENCY);
    if (!(seen & SAWF_OUT_MIN_THRUPUT))
        f = (uint8_t)(f & ~SAWF_F_MIN_THRUPUT);
    return f;
}

bool wal_monitor_peer_idle(uint32_t now_ms, uint32_t last_ms, uint32_t limit_s)
{
    return (now_ms - last_ms) / 1000u > limit_s;
}
