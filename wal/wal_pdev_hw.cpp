/*
 * The pdev hardware layer: channel-utilisation statistics of the pdev's
 * periodic monitor.
 *
 * The pdev's monitor timer (100 ms, repeating) runs on the pdev's WLAN
 * thread while its MAC is active; each pass reads the MAC's CCA counters
 * through the WHAL and takes them as one sample (wal_pdev_cu_sample).
 * Pdev attach registers the timer; wal_pdev_periodic_timer_update arms and
 * disarms it as the soc's active MACs change.  Counters come from
 * the hardware and are never trusted: deltas are taken modulo 2^32, a
 * busy or pre-receive counter that goes backwards gives 0, a window whose
 * cycle count is 0 stores nothing, every share is computed with 64-bit
 * products and never exceeds 100, and differences that would go below 0
 * are 0.
 */
#include "wal/wal_pdev_hw.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "sched/sched_obss_edca.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_cca.h"
#include "whal/whal_umac_cmn.h"

#define WAL_CU_LOG_MODULE 5u
#define WAL_CU_LOG_INFO 3u
/* Receive above this share of the cycles (percent) is high load. */
#define WAL_CU_HIGH_LOAD_PCT 75u

wal_cu_sample *g_wal_soc_cu_stats[WAL_CU_SOC_MACS];
static wal_pdev_cu_state g_wal_pdev_cu[WAL_CU_MACS];

wal_pdev_cu_state *wal_pdev_cu(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_CU_MACS)
        return nullptr;
    return &g_wal_pdev_cu[pdev->mac_id];
}

void wal_pdev_cu_init(wal_pdev_cu_state *cu)
{
    if (cu == nullptr)
        return;
    memset(cu, 0, sizeof(*cu));
    cu->win_cnt = WAL_CU_HIST;
}

/* part × 100 / whole, at most 100; whole is non-zero. */
static uint32_t cu_pct(uint64_t part, uint64_t whole)
{
    uint64_t v = part * 100u / whole;
    return v > 100u ? 100u : (uint32_t)v;
}

static uint32_t cu_sub0(uint64_t a, uint64_t b) { return a > b ? (uint32_t)(a - b) : 0u; }

/* Closes a window: the shares of its sums go to the scheduler. */
static void cu_window_close(wal_pdev *pdev, wal_pdev_cu_state *cu)
{
    const uint32_t *a = cu->acc.w;
    const uint64_t cycle = a[WAL_CU_CYCLE];
    if (cycle == 0) {
        cu->windows_skipped++;
    } else if (pdev->mac_id < SCHED_OBSS_EDCA_MACS) {
        const uint64_t tx = a[WAL_CU_TX], rx = a[WAL_CU_RX], busy = a[WAL_CU_BUSY], my_rx = a[WAL_CU_MY_RX];
        const uint32_t busy_pct = cu_pct(busy, cycle);
        sched_obss_edca_inputs in;
        in.my_rx_time = cu_pct(my_rx, cycle);
        in.my_tx_time = cu_pct(tx, cycle);
        in.obss_rx_airtime = cu_pct(cu_sub0(rx, my_rx), cycle);
        in.total_rx = cu_pct(rx, cycle);
        in.non_wifi_cu = cu_pct(cu_sub0(busy, tx + rx), cycle);
        in.free_channel = 100u - busy_pct;
        in.in_bss_airtime = in.my_rx_time + in.my_tx_time;
        in.busy_not_tx = cu_sub0(busy_pct, in.my_tx_time);
        g_sched_obss_edca[pdev->mac_id] = in;
        if (g_sched_obss_edca_dbg & 0x80u)
            WLAN_LOG(WAL_CU_LOG_MODULE,
                     WAL_CU_LOG_INFO,
                     "OBSS_EDCA_TUNING: free_channel: %d, my_rx_time: %d, my_tx_time: %d, obss_rx_airtime: %d, "
                     "in_bss_airtime:%d, non_wifi_cu:%d , total_rx %d",
                     in.free_channel,
                     in.my_rx_time,
                     in.my_tx_time,
                     in.obss_rx_airtime,
                     in.in_bss_airtime,
                     in.non_wifi_cu,
                     in.total_rx);
    }
    memmove(&cu->win_hist[0], &cu->win_hist[1], sizeof(cu->win_hist[0]) * (WAL_CU_HIST - 1));
    cu->win_hist[WAL_CU_HIST - 1] = cu->acc;
    memset(&cu->acc, 0, sizeof(cu->acc));
    cu->win_cnt = WAL_CU_HIST;
    if (pdev->mac_id < WAL_CU_SOC_MACS && g_wal_soc_cu_stats[pdev->mac_id] != nullptr)
        *g_wal_soc_cu_stats[pdev->mac_id] = cu->win_hist[WAL_CU_HIST - 1];
}

void wal_pdev_window_sums_update(wal_pdev *pdev, uint32_t which)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    if (cu == nullptr)
        return;
    uint32_t a = 0, b = 0;
    const uint32_t wa = which == 1 ? WAL_CU_TX : WAL_CU_RX;
    const uint32_t wb = which == 1 ? WAL_CU_RC_WORD : WAL_CU_BUSY;
    for (uint32_t i = 0; i < WAL_CU_HIST; i++) {
        a += cu->hist[i].w[wa];
        b += cu->hist[i].w[wb];
    }
    if (which == 1) {
        cu->rc_tx_sum = a;
        cu->rc_word12_sum = b;
    } else {
        cu->txctx_rx_sum = a;
        cu->txctx_busy_sum = b;
    }
}

uint32_t wal_pdev_cu_sample(wal_pdev *pdev, const wal_cu_sample *reading)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    if (cu == nullptr || reading == nullptr)
        return 0;
    wal_cu_sample d;
    for (uint32_t i = 0; i < WAL_CU_WORDS; i++)
        d.w[i] = reading->w[i] - cu->prev.w[i];
    if (reading->w[WAL_CU_BUSY] < cu->prev.w[WAL_CU_BUSY])
        d.w[WAL_CU_BUSY] = 0;
    if (reading->w[WAL_CU_PRE_RX] < cu->prev.w[WAL_CU_PRE_RX])
        d.w[WAL_CU_PRE_RX] = 0;
    cu->prev = *reading;
    if (d.w[WAL_CU_RX] > WAL_CU_MAX_DELTA || d.w[WAL_CU_TX] > WAL_CU_MAX_DELTA)
        return 0;

    d.w[4] = 0;
    d.w[6] = 0;
    d.w[7] = 0;
    memmove(&cu->hist[0], &cu->hist[1], sizeof(cu->hist[0]) * (WAL_CU_HIST - 1));
    cu->hist[WAL_CU_HIST - 1] = d;

    static const uint8_t acc_words[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 14, 15};
    for (uint8_t i : acc_words) {
        cu->acc.w[i] += d.w[i];
        if (i <= 12)
            cu->totals.w[i] += d.w[i];
    }
    if (cu->win_cnt == 0 || cu->win_cnt > WAL_CU_HIST)
        cu->win_cnt = WAL_CU_HIST;
    if (--cu->win_cnt == 0)
        cu_window_close(pdev, cu);

    const uint64_t limit = (uint64_t)d.w[WAL_CU_CYCLE] * WAL_CU_HIGH_LOAD_PCT / 100u;
    cu->high_load = d.w[WAL_CU_RX] > limit ? 1u : 0u;
    wal_pdev_window_sums_update(pdev, 0);
    wal_pdev_window_sums_update(pdev, 1);
    return 1;
}

uint32_t wal_pdev_get_cca_counters_ext(wal_pdev *pdev, uint32_t *out)
{
    if (pdev == nullptr || out == nullptr)
        return 3;
    uint32_t c[WHAL_CCA_COUNTERS];
    if (whalGetCCACounters_itr(pdev->whal, c) != 0)
        return 3;
    out[WAL_CU_TX] = c[0];
    out[WAL_CU_RX] = c[1];
    out[WAL_CU_BUSY] = c[2];
    out[WAL_CU_MY_RX] = c[3];
    out[WAL_CU_PRE_RX] = c[4];
    out[6] = 0;
    out[7] = 0;
    out[8] = c[5];
    out[9] = c[6];
    out[10] = c[7];
    out[WAL_CU_CYCLE] = c[8];
    out[WAL_CU_VIRT_CCA] = c[12];
    out[14] = c[13];
    out[15] = c[14];
    return 0;
}

void wal_pdev_ucode_stats_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    if (wal_pdev_cu(pdev) == nullptr || pdev->mac_active != 1 || whal_get_global_state_word() != 0)
        return;
    wal_cu_sample s;
    memset(&s, 0, sizeof(s));
    if (wal_pdev_get_cca_counters_ext(pdev, s.w) != 0)
        return;
    wal_pdev_cu(pdev)->passes++;
    wal_pdev_cu_sample(pdev, &s);
}

void wal_pdev_periodic_timer_register(wal_pdev *pdev)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    if (cu == nullptr)
        return;
    cmnos_timer_setfn(&cu->timer, wal_pdev_ucode_stats_hdlr, (uint32_t)(uintptr_t)pdev);
    cu->timer_flags |= WAL_MON_TIMER_REGISTERED;
}

void wal_pdev_periodic_timer_set(wal_pdev *pdev, uint32_t active)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    if (cu == nullptr)
        return;
    cmnos_thread_blk *blk = pdev->owner;
    const bool on_thread = blk != nullptr && blk->timers.now != nullptr;
    if (active) {
        cu->timer_flags |= WAL_MON_TIMER_ACTIVE;
        if ((cu->timer_flags & WAL_MON_TIMER_REGISTERED) && !(cu->timer_flags & WAL_MON_TIMER_ARMED)) {
            if (on_thread)
                cmnos_timer_arm_on(blk, &cu->timer, WAL_MON_PERIOD_US, 1);
            cu->timer_flags |= WAL_MON_TIMER_ARMED;
        }
    } else {
        cu->timer_flags &= ~WAL_MON_TIMER_ACTIVE;
        if (cu->timer_flags & WAL_MON_TIMER_ARMED) {
            if (on_thread)
                cmnos_timer_disarm_on(blk, &cu->timer);
            cu->timer_flags &= ~WAL_MON_TIMER_ARMED;
        }
    }
}

void wal_pdev_periodic_timer_update(uint32_t all, uint32_t mac_mask)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = soc->pdevs[i];
        if (pdev == nullptr)
            continue;
        const uint32_t active = all == 0 || (pdev->mac_id < 32 && ((mac_mask >> pdev->mac_id) & 1u));
        wal_pdev_periodic_timer_set(pdev, active);
    }
}

/* ---- microcode statistics ------------------------------------------------------------------ */

static uint32_t g_ucode_stats[WAL_SOC_MAX_PDEVS][WAL_PDEV_UCODE_STATS_WORDS];
static kora_mutex_t g_ucode_stats_lock;

void wal_pdev_ucode_stats_snapshot(wal_pdev *pdev, uint32_t out[WAL_PDEV_UCODE_STATS_WORDS])
{
    memset(out, 0, WAL_PDEV_UCODE_STATS_WORDS * 4);
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    kora_mutex_lock(&g_ucode_stats_lock);
    memcpy(out, g_ucode_stats[pdev->mac_id], WAL_PDEV_UCODE_STATS_WORDS * 4);
    kora_mutex_unlock(&g_ucode_stats_lock);
}

void wal_pdev_ucode_stats_store(uint32_t mac_id, const uint32_t words[WAL_PDEV_UCODE_STATS_WORDS])
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    kora_mutex_lock(&g_ucode_stats_lock);
    memcpy(g_ucode_stats[mac_id], words, WAL_PDEV_UCODE_STATS_WORDS * 4);
    kora_mutex_unlock(&g_ucode_stats_lock);
}
