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

#include "chips/int/tcl_pktgen.h"
#include "hostif/htt/htt_tgt.h"
#include "hw/hwio.h"
#include "phy/phy_dev.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_obss_edca.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"
#include "whal/whal_umac_cmn.h"

#define WAL_CU_LOG_MODULE 5u
#define WAL_CU_LOG_INFO 3u
/* Receive above this share of the cycles (percent) is high load. */
#define WAL_CU_HIGH_LOAD_PCT 75u

// Optional copy targets, one per MAC. While an entry is null cu_window_close writes nothing for
// that MAC; otherwise it overwrites the target with the raw sums of the window just closed, not
// with percentages.
wal_cu_sample *g_wal_soc_cu_stats[WAL_CU_SOC_MACS];
static wal_pdev_cu_state g_wal_pdev_cu[WAL_CU_MACS];
static wal_pdev_mon_state g_wal_pdev_mon[WAL_CU_MACS];

// Null for a null pdev or a mac_id without a state slot. Callers use this one test as their check
// of pdev too, so it has to come before they dereference pdev.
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
    // The window counter runs down, so it starts full; left at 0 it would wrap on the first
    // decrement but for the range check in wal_pdev_cu_sample.
    cu->win_cnt = WAL_CU_HIST;
    // The MAC number is the position of cu in the array, which lets the monitor state of the same
    // MAC be reset together with the statistics.
    const uint32_t mac = (uint32_t)(cu - g_wal_pdev_cu);
    if (mac < WAL_CU_MACS) {
        wal_pdev_mon_state *m = &g_wal_pdev_mon[mac];
        memset(m, 0, sizeof(*m));
        // Index 0 is a usable slot index in mon_stuck_queues, so the zeroing above is not enough
        // to mark a queue as unmapped.
        memset(m->q_idx, WAL_MON_Q_NONE, sizeof(m->q_idx));
        m->sched_countdown = WAL_MON_SCHED_RING;
        m->pre_rx_bkoff = 1; /* the MAC starts with the back-off on */
    }
}

/* part × 100 / whole, at most 100; whole is non-zero. */
static uint32_t cu_pct(uint64_t part, uint64_t whole)
{
    // The 64-bit product keeps part × 100 from wrapping for 32-bit sums: 3,000,000,000 of
    // 4,000,000,000 gives 75. The quotient rounds down.
    uint64_t v = part * 100u / whole;
    return v > 100u ? 100u : (uint32_t)v;
}

static uint32_t cu_sub0(uint64_t a, uint64_t b) { return a > b ? (uint32_t)(a - b) : 0u; }

/* Closes a window: the shares of its sums go to the scheduler. */
static void cu_window_close(wal_pdev *pdev, wal_pdev_cu_state *cu)
{
    const uint32_t *a = cu->acc.w;
    const uint64_t cycle = a[WAL_CU_CYCLE];
    // A window without cycles would divide by zero in cu_pct. It is counted and the scheduler
    // keeps its previous inputs, while the history shift, the new window and the copy to the soc
    // statistics below still take place.
    if (cycle == 0) {
        cu->windows_skipped++;
    } else if (pdev->mac_id < SCHED_OBSS_EDCA_MACS) {
        // Example with cycle 1000, tx 200, rx 300, my_rx 100 and busy 600: my_rx_time 10,
        // my_tx_time 20, obss_rx_airtime 20, total_rx 30, non_wifi_cu 10, free_channel 40,
        // in_bss_airtime 30 and busy_not_tx 40. The sums are widened to 64 bits so that tx + rx
        // cannot wrap before it is taken from busy.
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
    // The history is kept oldest first, with the newest window in the last entry. The shift must
    // come before the store, or the previous window would be lost.
    memmove(&cu->win_hist[0], &cu->win_hist[1], sizeof(cu->win_hist[0]) * (WAL_CU_HIST - 1));
    cu->win_hist[WAL_CU_HIST - 1] = cu->acc;
    memset(&cu->acc, 0, sizeof(cu->acc));
    cu->win_cnt = WAL_CU_HIST;
    if (pdev->mac_id < WAL_CU_SOC_MACS && g_wal_soc_cu_stats[pdev->mac_id] != nullptr)
        *g_wal_soc_cu_stats[pdev->mac_id] = cu->win_hist[WAL_CU_HIST - 1];
}

// Sums the last WAL_CU_HIST accepted samples anew at every call, a sliding view, whereas
// cu_window_close works on consecutive windows that do not overlap. A which of 1 fills the rc sums
// from the tx and RC words; any other value fills the txctx sums from rx and busy.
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

// Returns 1 when the reading entered the history and 0 when it was dropped. A dropped reading
// leaves the history, the window, the totals and high_load as they were.
uint32_t wal_pdev_cu_sample(wal_pdev *pdev, const wal_cu_sample *reading)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    if (cu == nullptr || reading == nullptr)
        return 0;
    wal_cu_sample d;
    // Unsigned subtraction carries a counter across its wrap: from 0xFFFFFFF0 to 0x10 the delta is
    // 0x20.
    for (uint32_t i = 0; i < WAL_CU_WORDS; i++)
        d.w[i] = reading->w[i] - cu->prev.w[i];
    // For this counter a lower value is not taken as a wrap; the modulo result would be a huge
    // busy time that swamps the whole window.
    if (reading->w[WAL_CU_BUSY] < cu->prev.w[WAL_CU_BUSY])
        d.w[WAL_CU_BUSY] = 0;
    if (reading->w[WAL_CU_PRE_RX] < cu->prev.w[WAL_CU_PRE_RX])
        d.w[WAL_CU_PRE_RX] = 0;
    // The base moves even when the deltas are refused just below, so one bad jump costs one sample
    // and the next reading is measured from the new values. After wal_pdev_cu_init the base is 0,
    // so the first delta is the full counter value.
    cu->prev = *reading;
    if (d.w[WAL_CU_RX] > WAL_CU_MAX_DELTA || d.w[WAL_CU_TX] > WAL_CU_MAX_DELTA)
        return 0;

    d.w[4] = 0;
    d.w[6] = 0;
    d.w[7] = 0;
    memmove(&cu->hist[0], &cu->hist[1], sizeof(cu->hist[0]) * (WAL_CU_HIST - 1));
    cu->hist[WAL_CU_HIST - 1] = d;

    // Words 4 to 7 and 13 are kept out of the window. Words 14 and 15 go into the window but not
    // into the running totals, which end at word 12.
    static const uint8_t acc_words[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 14, 15};
    for (uint8_t i : acc_words) {
        cu->acc.w[i] += d.w[i];
        if (i <= 12)
            cu->totals.w[i] += d.w[i];
    }
    // Also guards the decrement below: from 0 it would wrap and the window would not close for a
    // very long time.
    if (cu->win_cnt == 0 || cu->win_cnt > WAL_CU_HIST)
        cu->win_cnt = WAL_CU_HIST;
    if (--cu->win_cnt == 0)
        cu_window_close(pdev, cu);

    // Judged on this one sample, not on the window. With 100000 cycles the limit is 75000, so an
    // rx of 75001 sets high_load and 75000 does not.
    const uint64_t limit = (uint64_t)d.w[WAL_CU_CYCLE] * WAL_CU_HIGH_LOAD_PCT / 100u;
    cu->high_load = d.w[WAL_CU_RX] > limit ? 1u : 0u;
    // Both pairs are summed after the new sample is in the history, so they include it.
    wal_pdev_window_sums_update(pdev, 0);
    wal_pdev_window_sums_update(pdev, 1);
    return 1;
}

// Maps the WHAL's counter order to the word order of a wal_cu_sample. Returns 3 without touching
// out when an argument is null or the read fails. Not every word is written on success, so the
// caller has to clear the buffer first.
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

/* ---- the channel statistics for the host ---------------------------------------------- */

uint32_t wal_pdev_chan_stats_update(wal_pdev *pdev, uint64_t out[WAL_CHAN_STATS_COUNTERS])
{
    static_assert(WAL_CHAN_STATS_COUNTERS == WHAL_CHAN_COUNTERS, "one total per channel counter");
    uint32_t now[WHAL_CHAN_COUNTERS];
    // A failed read returns before the totals and the previous values change, so the next good
    // read still covers the whole span.
    if (pdev == nullptr || whal_get_chan_counters(pdev->whal, now) != 0)
        return 3;
    wal_chan_stats *s = &pdev->chan_stats;
    // The completed-reset count tells that the counters started again from 0. With a previous
    // value of 5000 and 200 now, clearing prev adds 200; without it the modulo difference would
    // add 4294962496.
    if (s->resets != pdev->reset_stats.completed) {
        memset(s->prev, 0, sizeof(s->prev));
        s->resets = pdev->reset_stats.completed;
    }
    for (uint32_t i = 0; i < WAL_CHAN_STATS_COUNTERS; i++) {
        // The difference is cut to 32 bits before it is added to the wider total, so a counter
        // wrap between two calls adds the right amount. Calls must be frequent enough that a
        // counter wraps at most once in between.
        s->total[i] += (uint32_t)(now[i] - s->prev[i]);
        s->prev[i] = now[i];
    }
    // A null out is allowed and just brings the totals up to date.
    if (out != nullptr)
        memcpy(out, s->total, sizeof(s->total));
    return 0;
}

/* ---- the receive counters ---------------------------------------------------------------- */

/* Per MAC the counts at the last clear. */
static uint32_t g_wal_rx_mpdu_base[TCL_PKTGEN_CNT_MACS][WAL_RX_MPDU_WORDS];

// Gives the raw register values, without the base of the last clear. Returns 3 for a null argument
// or a mac_id without counter registers.
uint32_t wal_pdev_rx_mpdu_counts(const wal_pdev *pdev, uint32_t out[WAL_RX_MPDU_WORDS])
{
    if (pdev == nullptr || out == nullptr || pdev->mac_id >= TCL_PKTGEN_CNT_MACS)
        return 3;
    const uint32_t b = TCL_PKTGEN_CNT(pdev->mac_id);
    out[0] = hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_OK);
    out[1] = hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_FAIL);
    return 0;
}

// Clears by moving the software base; the hardware registers are not written. A refused call
// leaves out and the base unchanged.
uint32_t wal_pdev_rx_mpdu_counts_clear(wal_pdev *pdev, uint32_t out[WAL_RX_MPDU_WORDS])
{
    uint32_t now[WAL_RX_MPDU_WORDS];
    if (out == nullptr || wal_pdev_rx_mpdu_counts(pdev, now) != 0)
        return 3;
    // The index is in range because wal_pdev_rx_mpdu_counts has already refused a larger mac_id.
    uint32_t *base = g_wal_rx_mpdu_base[pdev->mac_id];
    /* A count below its base went back (the MAC was reset): all it holds
     * came since. */
    for (uint32_t i = 0; i < WAL_RX_MPDU_WORDS; i++) {
        // With a base of 100, a count of 130 gives 30, and a count of 20 gives 20.
        out[i] = now[i] >= base[i] ? now[i] - base[i] : now[i];
        base[i] = now[i];
    }
    return 0;
}

/* ---- the monitor's watches ------------------------------------------------------------------ */

#define WAL_MON_TX_TIMEOUT_MODE 9u
#define WAL_MON_TX_TIMEOUT_REASON 15u
#define WAL_MON_STUCK_Q_MODE 6u
#define WAL_MON_STUCK_Q_REASON 16u
#define WAL_MON_STUCK_RX_MODE 9u
#define WAL_MON_STUCK_RX_REASON 0x5Cu
#define WAL_MON_BUSY_LIMIT 990000u
#define WAL_MON_COMPL_IDLE_MS 1000u
#define WAL_MON_STUCK_RX_PRE_RX 99000u
#define WAL_MON_TRACE_STUCK_Q 0x10014u

// Tunables read during the passes. Zero works as a switch in several: tx_timeout_ms stops both
// transmit watches, toggle_divisor stops the periodic turn-off of the feature, and dcca_dbg_period
// silences the dynamic CCA lines together with the stuck-receive check that runs beside them.
wal_mon_cfg g_wal_mon_cfg = {600, 20, 500000, 10, 0, 0, 70, 0, 1};
wal_mon_soc_stats g_wal_mon_soc_stats;

wal_pdev_mon_state *wal_pdev_mon(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_CU_MACS)
        return nullptr;
    return &g_wal_pdev_mon[pdev->mac_id];
}

// Without any soc the MAC is counted; otherwise its mac_id must lie below the soc's number of
// pdevs. This affects the tx_timeouts statistic and not the recovery.
static bool mon_mac_counted(const wal_pdev *pdev)
{
    const wal_soc *soc = pdev->soc != nullptr ? pdev->soc : wal_soc_get();
    return soc == nullptr || pdev->mac_id < soc->num_pdevs;
}

// Detects a transmitter that has work but makes no progress. All must hold: something is pending,
// the last transmit is older than tx_timeout_ms, no completion came for more than 1000 ms, and a
// microcode count is above the busy limit. With a timeout of 600 and now at 5000, a transmit at
// 4300 and a completion at 3900 meet both age tests.
static void mon_tx_timeout(wal_pdev *pdev, wal_pdev_mon_state *m, const uint32_t *snap, uint32_t now)
{
    const uint32_t thr = g_wal_mon_cfg.tx_timeout_ms;
    if (thr == 0 || m->tx_pending == 0 || now - m->last_tx_ms <= thr ||
        now - m->last_compl_ms <= WAL_MON_COMPL_IDLE_MS ||
        !(snap[WAL_UCODE_SNAP_CNT2] > WAL_MON_BUSY_LIMIT || snap[WAL_UCODE_SNAP_BUSY] > WAL_MON_BUSY_LIMIT))
        return;
    if (mon_mac_counted(pdev))
        m->tx_timeouts++;
    if (!m->no_recovery) {
        // The error trace is recorded less often than the reset: with a limit of 3, on the fourth
        // timeout, after which the count starts over. The reset below follows on each timeout
        // while recovery is allowed.
        if (++m->timeout_cnt > g_wal_mon_cfg.timeout_limit) {
            cmnos_error_trace_record();
            m->timeout_cnt = 0;
        }
        m->tx_timeout_resets++;
        // The soc-wide count follows MAC 0 alone; the other MACs show up just in their own state.
        if (pdev->mac_id == 0)
            g_wal_mon_soc_stats.tx_timeout_resets++;
        (void)_wal_dev_reset(pdev, WAL_MON_TX_TIMEOUT_MODE, WAL_MON_TX_TIMEOUT_REASON);
    }
    WLAN_LOG(WAL_CU_LOG_MODULE, WAL_CU_LOG_INFO, "WAL_DBGID_DEV_TX_TIMEOUT  0x%x", now - m->last_tx_ms);
}

static void mon_feature_toggle(wal_pdev *pdev, wal_pdev_mon_state *m, uint32_t busy)
{
    if (!(m->feature & WAL_MON_FEATURE_EN))
        return;
    const uintptr_t base = pdev->whal != nullptr ? pdev->whal->regs : 0;
    // START is a one-time request. The PHY is switched on first, then START is exchanged for ON in
    // a single atomic step, so that bits changed elsewhere in the meantime are not overwritten. A
    // failed exchange reloads old, and the loop tries again with the new value.
    if (m->feature & WAL_MON_FEATURE_START) {
        phy_dev_feature_set(pdev->mac_id, base, g_wal_mon_cfg.feature_index, 1);
        uint32_t old = __atomic_load_n(&m->feature, __ATOMIC_RELAXED);
        while (!__atomic_compare_exchange_n(&m->feature,
                                            &old,
                                            (old & ~WAL_MON_FEATURE_START) | WAL_MON_FEATURE_ON,
                                            true,
                                            __ATOMIC_ACQ_REL,
                                            __ATOMIC_RELAXED)) {
        }
    }
    const uint32_t div = g_wal_mon_cfg.toggle_divisor;
    if (div == 0)
        return;
    const uint32_t was = m->toggle_cnt;
    // The count runs 1 to div and around again, and the test below passes when the old value was 0
    // or div. With a divisor of 3 that is the first, fourth and seventh pass, and the feature goes
    // off there if the busy count is within the idle limit.
    m->toggle_cnt = (uint8_t)(was % div + 1u);
    if (was % div == 0 && busy <= g_wal_mon_cfg.feature_idle_limit) {
        phy_dev_feature_set(pdev->mac_id, base, g_wal_mon_cfg.feature_index, 0);
        __atomic_fetch_and(&m->feature, ~WAL_MON_FEATURE_ON, __ATOMIC_ACQ_REL);
    }
}

// Looks for transmit queue slots that have been pending longer than tx_timeout_ms and resets the
// pdev for them. It does nothing when recovery is off or the HOLD status bit is set.
static void mon_stuck_queues(wal_pdev *pdev, wal_pdev_mon_state *m, uint32_t now)
{
    const uint32_t thr = g_wal_mon_cfg.tx_timeout_ms;
    if (thr == 0 || m->no_recovery || (m->rc_status & WAL_MON_RC_STATUS_HOLD))
        return;
    for (uint32_t q = 0; q < WAL_MON_TXQ; q++) {
        const uint32_t idx = m->q_idx[q];
        // Queues 7 and 12 are not watched. The index test also drops unmapped queues before slot
        // is indexed.
        if (q == 7 || q == 12 || idx >= WAL_MON_Q_INDEXES)
            continue;
        for (uint32_t sl = 0; sl < 2; sl++) {
            const wal_mon_q_slot &e = m->slot[idx][sl];
            if (e.pending == 0)
                continue;
            uint32_t t = now;
            // A slot may have been stamped after the pass took its time. With a stamp of 1005 and
            // now at 1000 the difference would wrap to 4294967291 and look like a stuck queue, so
            // the clock is read again, and a stamp still ahead of it is skipped.
            if (e.stamp_ms > t)
                t = (uint32_t)cmnos_time_ms();
            if (e.stamp_ms > t || t - e.stamp_ms <= thr)
                continue;
            m->q_stuck[idx]++;
            const uint64_t us = cmnos_time_us();
            const uint32_t rec[6] = {q, sl, e.stamp_ms, t, (uint32_t)us, (uint32_t)(us >> 32)};
            // Bits 8 to 15 carry the current thread id and bits 28 and 29 the MAC: thread 5 on MAC
            // 1 gives 0x10010514.
            const uint32_t code =
                WAL_MON_TRACE_STUCK_Q | (cmnos_thread_get_current_id() & 0xFFu) << 8 | (pdev->mac_id & 3u) << 28;
            wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof(rec));
            cmnos_error_trace_record();
            (void)_wal_dev_reset(pdev, WAL_MON_STUCK_Q_MODE, WAL_MON_STUCK_Q_REASON);
        }
    }
}

// Every WAL_MON_SCHED_RING-th pass stores how far the scheduler's counters moved since the
// previous entry, in a ring of WAL_MON_SCHED_RING entries.
static void mon_sched_counters(wal_pdev *pdev, wal_pdev_mon_state *m, uint32_t now)
{
    if (m->sched_countdown == 0 || m->sched_countdown > WAL_MON_SCHED_RING)
        m->sched_countdown = WAL_MON_SCHED_RING;
    if (--m->sched_countdown != 0 || pdev->mac_id >= SCHED_OBSS_EDCA_MACS)
        return;
    m->sched_countdown = WAL_MON_SCHED_RING;
    // One local copy serves both the deltas and the generations saved at the end, so a change
    // during the loop cannot split them.
    const sched_pdev_counters c = g_sched_pdev_counters[pdev->mac_id];
    // Advanced before the write, so sched_idx names the newest entry. After initialisation the
    // first entry goes to index 1.
    m->sched_idx = (uint8_t)((m->sched_idx + 1u) % WAL_MON_SCHED_RING);
    uint32_t *e = m->sched_ring[m->sched_idx];
    for (uint32_t i = 0; i < SCHED_PDEV_COUNTERS; i++) {
        const uint32_t g = sched_pdev_counter_group(i);
        // A changed generation means the group's counters started over, so the count itself is the
        // delta: from 40 to 55 gives 15, but 6 in a new generation gives 6. A counter without a
        // group is always subtracted, and testing that first keeps gen from being read past its
        // end.
        const bool same = g == SCHED_PDEV_COUNTER_GROUPS || c.gen[g] == m->sched_prev_gen[g];
        e[i] = same ? c.cnt[i] - m->sched_prev[i] : c.cnt[i];
        m->sched_prev[i] = c.cnt[i];
    }
    e[SCHED_PDEV_COUNTERS] = now;
    // Saved after the loop, because all counters of a group must be compared with the old
    // generation; saving inside the loop would make the later ones look unchanged.
    memcpy(m->sched_prev_gen, c.gen, sizeof(m->sched_prev_gen));
}

/* ---- dynamic CCA ---------------------------------------------------------------------------- */

/* The dynamic CCA's state line; reset: the pass reset the pdev. */
static void dcca_state_log(const wal_pdev_mon_state *m, uint32_t reset)
{
    const uint64_t since = cmnos_time_us() - m->last_lt_exp_us;
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "dynamic_cca_algo: pre_rx_bkoff=%d, lt_exp_pre_rx_dis=%d, rx_det_pre_rx_en=%d, consec_lt_exp=%04d, "
             "time_since_last_lt_exp_us=%08X:%08X, trig_phy_reset=%d",
             m->pre_rx_bkoff,
             m->lt_exp_pre_rx_dis,
             m->rx_det_pre_rx_en,
             m->consec_lt_exp,
             (uint32_t)since,
             (uint32_t)(since >> 32),
             reset);
}

// Combines the two conditions into the back-off setting and hands it to the WHAL. The recorded
// state and the toggle count change only when that call returns non-zero; otherwise
// wal_pdev_dynamic_cca still sees a difference and can ask again on a later pass.
void wal_pdev_dynamic_cca_apply(wal_pdev *pdev)
{
    wal_pdev_mon_state *m = wal_pdev_mon(pdev);
    if (m == nullptr)
        return;
    const uint32_t on = m->lt_exp_pre_rx_dis == 0 && m->rx_det_pre_rx_en == 1 ? 1u : 0u;
    if (whal_set_pre_rx_bkoff(pdev->whal, on) != 0) {
        m->pre_rx_bkoff = on;
        m->num_pre_rx_toggle++;
    }
    if (g_wal_mon_cfg.dcca_dbg_period != 0)
        dcca_state_log(m, 0);
}

/* The first peer of the pdev that the debug lines and the stuck-receive
 * check look at: on an access point a peer that is neither type 1 nor
 * the vdev's own; on a station a type 1 peer.  Peers whose queue-cache
 * entry is already gone (deleted on another thread) are skipped. */
static bool dcca_has_peer(const wal_pdev *pdev)
{
    for (const wal_vdev *v = (const wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        if ((v->vdev_type != WAL_VDEV_TYPE_AP && v->vdev_type != WAL_VDEV_TYPE_STA) || v->vdev_peer_bitmap == nullptr)
            continue;
        // The search resumes at id + 1; starting at id again would find the same peer for ever.
        for (uint32_t id = wal_peer_bitmap_next(v->vdev_peer_bitmap, 0, WAL_PEER_BITMAP_SW); id != WAL_SW_PEER_ID_NONE;
             id = wal_peer_bitmap_next(v->vdev_peer_bitmap, id + 1, WAL_PEER_BITMAP_SW)) {
            const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
            if (q == nullptr)
                continue;
            const uint32_t t = q->type_flags;
            if (v->vdev_type == WAL_VDEV_TYPE_AP ? !(t & (QPEER_T_TYPE1 | QPEER_T_SELF)) : (t & QPEER_T_TYPE1) != 0)
                return true;
        }
    }
    return false;
}

// Switches the pre-receive back-off by the share of airtime this pdev uses itself. It reads the
// newest history entry, so it belongs after wal_pdev_cu_sample in the pass; if that reading was
// refused, it works on the last accepted one.
void wal_pdev_dynamic_cca(wal_pdev *pdev)
{
    wal_pdev_cu_state *cu = wal_pdev_cu(pdev);
    wal_pdev_mon_state *m = wal_pdev_mon(pdev);
    if (cu == nullptr || m == nullptr)
        return;
    const uint32_t *r = cu->hist[WAL_CU_HIST - 1].w;
    if (platform_get_fw_mode() == 1 || r[WAL_CU_CYCLE] == 0)
        return;
    // Own airtime in percent: tx 20000 and my_rx 30000 of 100000 cycles give 50, which is below a
    // threshold of 70.
    const uint32_t share = (uint32_t)(((uint64_t)r[WAL_CU_TX] + r[WAL_CU_MY_RX]) * 100u / r[WAL_CU_CYCLE]);
    const uint32_t accuracy = r[WAL_CU_PRE_RX] != 0 ? (uint32_t)((uint64_t)r[WAL_CU_RX] * 100u / r[WAL_CU_PRE_RX]) : 0u;
    if (m->dcca_enable != 0) {
        const bool below = share < g_wal_mon_cfg.dcca_thresh;
        // Growing one streak clears the other, so the setting changes after five passes in a row
        // on the same side and a share that flips around the threshold changes nothing. The streak
        // stops at 0xFF, since a wrap to 0 would interrupt it.
        uint8_t *grown = below ? &m->dcca_below : &m->dcca_above;
        (below ? m->dcca_above : m->dcca_below) = 0;
        if (*grown < 0xFF)
            (*grown)++;
        if (*grown > 4) {
            m->rx_det_pre_rx_en = below ? 0u : 1u;
            if (m->pre_rx_bkoff != m->rx_det_pre_rx_en)
                wal_pdev_dynamic_cca_apply(pdev);
        }
    }
    const uint32_t period = g_wal_mon_cfg.dcca_dbg_period;
    // win_cnt moves by one with each accepted sample, which spaces the lines by the period. The
    // period is tested before the modulo to avoid a division by zero. The stuck-receive check
    // below shares this condition and so runs just on passes that log.
    if (dcca_has_peer(pdev) && period != 0 && cu->win_cnt % period == 0) {
        WLAN_LOG(WAL_CU_LOG_MODULE,
                 WAL_CU_LOG_INFO,
                 "dynamic_cca_algo: pdev_id=%u, tx= %u, my_rx=%u, rx=%u, pre_rx=%u, cycle_cnt=%u,cca_busy=%u, "
                 "rx_frame_det_accuracy=%u, virt_cca=%u",
                 pdev->mac_id,
                 r[WAL_CU_TX],
                 r[WAL_CU_MY_RX],
                 r[WAL_CU_RX],
                 r[WAL_CU_PRE_RX],
                 r[WAL_CU_CYCLE],
                 r[WAL_CU_BUSY],
                 accuracy,
                 r[WAL_CU_VIRT_CCA]);
        WLAN_LOG(WAL_CU_LOG_MODULE,
                 WAL_CU_LOG_INFO,
                 "dynamic_cca_algo: num_gi_corr_toggle=%u, num_pre_rx_toggle=%u, a_ms=%u, durxrssi=%d, dur=%u, "
                 "rssi=%d, ed_cca_thr_p20=%d",
                 m->num_gi_corr_toggle,
                 m->num_pre_rx_toggle,
                 (uint32_t)cmnos_time_ms(),
                 m->durxrssi,
                 m->dur,
                 0u,
                 0u);
        uint32_t reset = 0;
        // More than 99000 of pre-receive time that equals the receive time exactly is taken as a
        // stuck receiver. Without stuck_rx_recovery it is neither counted nor reset.
        if (r[WAL_CU_PRE_RX] > WAL_MON_STUCK_RX_PRE_RX && r[WAL_CU_RX] == r[WAL_CU_PRE_RX] &&
            g_wal_mon_cfg.stuck_rx_recovery) {
            m->stuck_rx++;
            m->stuck_rx_resets++;
            if (pdev->mac_id == 0)
                g_wal_mon_soc_stats.stuck_rx_resets++;
            (void)_wal_dev_reset(pdev, WAL_MON_STUCK_RX_MODE, WAL_MON_STUCK_RX_REASON);
            reset = 1;
        }
        dcca_state_log(m, reset);
    }
    m->durxrssi = 0;
    m->dur = 0;
}

/* ---- microcode counters --------------------------------------------------------------------- */

static void mon_ucode_log(wal_pdev *pdev)
{
    phyrf_phy_ctx *phy = pdev->phy;
    // Reads one counter of this pdev's PHY by its number. The numbers in each list below must stay
    // in the order of the labels in the format string.
    auto c = [phy](uint32_t id) { return phyrf_reset_BbResetCmd55F_k0(phy, id); };
    const uint32_t mac = pdev->mac_id;
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):RX 11a=%08X,11b=%08X,11n=%08X,11ac=%08X,11ax=%08X,11be=%08X,gf=%08X",
             mac,
             c(6),
             c(7),
             c(8),
             c(9),
             c(10),
             c(11),
             c(12));
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):CRC-PASS 11a=%08X,11b=%08X,11n=%08X,11ac=%08X,11ax=%08X,11be=%08X,gf=%08X",
             mac,
             c(15),
             c(16),
             c(17),
             c(18),
             c(19),
             c(20),
             c(21));
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):TX 11a=%08X,11b=%08X,11n=%08X,11ac=%08X,11ax=%08X,11be=%08X,gf=%08X",
             mac,
             c(24),
             c(25),
             c(26),
             c(27),
             c(28),
             c(29),
             c(30));
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):ofdma_t_err=%0x,sizing1_evt=%08X,blk_err_unknown=%08X",
             mac,
             c(35),
             c(36),
             c(65));
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):BLK_ERR rxtd_ota=%08X, rxtd_fatal=%08X, demf=%08X,robe=%08X,pmi=%08X,txfd=%08X,"
             "txtd=%08X, phyrf=%08X",
             mac,
             c(70),
             c(71),
             c(72),
             c(73),
             c(74),
             c(75),
             c(76),
             c(77));
    WLAN_LOG(WAL_CU_LOG_MODULE,
             WAL_CU_LOG_INFO,
             "ucode_stats(%d):TX_ABORT pre_phy_des_tlv=%08X,phy_des_tlv=%08X,lsiga_tlv=%08X,lsigb_tlv=%08X,"
             "per_usr_tlv=%08X,hesigb_tlv=%08X,service_tlv=%08X,pkt_end_tlv=%08X",
             mac,
             c(49),
             c(50),
             c(51),
             c(52),
             c(53),
             c(54),
             c(55),
             c(56));
}

/* ---- the pass ------------------------------------------------------------------------------- */

static wal_pdev_chan_stats_hook_t g_chan_stats_hook;

// Swaps the hook atomically and returns the previous one, so a caller can put it back later. Null
// turns the hook off.
wal_pdev_chan_stats_hook_t wal_pdev_chan_stats_hook_set(wal_pdev_chan_stats_hook_t fn)
{
    return __atomic_exchange_n(&g_chan_stats_hook, fn, __ATOMIC_ACQ_REL);
}

void wal_pdev_ucode_stats_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_pdev_mon_state *m = wal_pdev_mon(pdev);
    // wal_pdev_cu returns null for a null pdev, so it has to be tested before mac_active is read.
    if (wal_pdev_cu(pdev) == nullptr || m == nullptr || pdev->mac_active != 1 || whal_get_global_state_word() != 0)
        return;
    if (!m->counter_freeze)
        whal_update_mac_counters(pdev->whal);
    uint32_t snap[WAL_PDEV_UCODE_STATS_WORDS];
    wal_pdev_ucode_stats_snapshot(pdev, snap);
    // One time is shared by the watches of this pass, so their ages are measured against the same
    // moment.
    const uint32_t now = (uint32_t)cmnos_time_ms();
    mon_tx_timeout(pdev, m, snap, now);
    mon_feature_toggle(pdev, m, snap[WAL_UCODE_SNAP_BUSY]);
    mon_stuck_queues(pdev, m, now);

    wal_cu_sample s;
    memset(&s, 0, sizeof(s));
    if (wal_pdev_get_cca_counters_ext(pdev, s.w) == 0) {
        // Counts passes with a successful counter read, also when wal_pdev_cu_sample then refuses
        // the sample. The hook's interval is based on this count.
        wal_pdev_cu(pdev)->passes++;
        wal_pdev_cu_sample(pdev, &s);
        // Loaded once into a local, so the hook cannot become null between the test and the call.
        const wal_pdev_chan_stats_hook_t hook = __atomic_load_n(&g_chan_stats_hook, __ATOMIC_ACQUIRE);
        if (hook != nullptr && wal_pdev_cu(pdev)->passes % WAL_CHAN_STATS_HOOK_PASSES == 0)
            hook(pdev);
    }
    mon_sched_counters(pdev, m, now);
    wal_pdev_dynamic_cca(pdev);
    if (g_wal_mon_cfg.ucode_stats)
        mon_ucode_log(pdev);
    wal_pdev_peer_report(pdev);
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
    /* Only the owner's own thread may change its timer list. */
    cmnos_thread_blk *blk = pdev->owner;
    const bool on_thread = cmnos_thread_has_timers(blk) && blk == cmnos_thread_get_current();
    if (active) {
        cu->timer_flags |= WAL_MON_TIMER_ACTIVE;
        // A timer that is already armed is left running, so repeating the call does not restart
        // its period.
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

// With all at 0 the timer of every attached pdev is made active and mac_mask is ignored. Otherwise
// the mask decides: 0x5 activates MACs 0 and 2 and stops MAC 1.
void wal_pdev_periodic_timer_update(uint32_t all, uint32_t mac_mask)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = soc->pdevs[i];
        if (pdev == nullptr)
            continue;
        // The range test comes first because shifting a 32-bit mask by 32 or more is undefined.
        const uint32_t active = all == 0 || (pdev->mac_id < 32 && ((mac_mask >> pdev->mac_id) & 1u));
        wal_pdev_periodic_timer_set(pdev, active);
    }
}

/* ---- microcode statistics ------------------------------------------------------------------ */

static uint32_t g_ucode_stats[WAL_SOC_MAX_PDEVS][WAL_PDEV_UCODE_STATS_WORDS];
// Held by both the store and the snapshot, so a reader never gets a mix of two sets of words.
static kora_mutex_t g_ucode_stats_lock;

void wal_pdev_ucode_stats_snapshot(wal_pdev *pdev, uint32_t out[WAL_PDEV_UCODE_STATS_WORDS])
{
    // Cleared first, since nothing is returned: an invalid pdev yields all zeros, which the
    // transmit timeout reads as not busy.
    memset(out, 0, WAL_PDEV_UCODE_STATS_WORDS * 4);
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    kora_mutex_lock(&g_ucode_stats_lock);
    memcpy(out, g_ucode_stats[pdev->mac_id], WAL_PDEV_UCODE_STATS_WORDS * 4);
    kora_mutex_unlock(&g_ucode_stats_lock);
    out[3] = 0;
    out[4] = 0;
    // Derived from the caller's own copy, so it needs no lock, and it replaces whatever was stored
    // in that word.
    out[WAL_UCODE_SNAP_BUSY] = wal_pdev_ucode_busy(
        out[WAL_UCODE_SNAP_CNT1], out[WAL_UCODE_SNAP_CNT2], out[WAL_UCODE_SNAP_CNT3], out[WAL_UCODE_SNAP_CNT4]);
}

// Takes the amount by which c3 exceeds c4 off c1, then takes off c2, with 0 as the floor. For
// 1000, 400, 300, 200 this is 1000 - 100 = 900, less 400 = 500. Above 989999 in c1 the c2 part
// stays in: 995000, 400, 0, 0 gives 995000.
uint32_t wal_pdev_ucode_busy(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    uint32_t v;
    if (c4 >= c3)
        v = c1;
    else
        v = c1 > c3 - c4 ? c1 - (c3 - c4) : 0u;
    if (c2 >= v)
        return 0;
    return c1 > 989999u ? v : v - c2;
}

void wal_pdev_ucode_stats_store(uint32_t mac_id, const uint32_t words[WAL_PDEV_UCODE_STATS_WORDS])
{
    if (mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    kora_mutex_lock(&g_ucode_stats_lock);
    memcpy(g_ucode_stats[mac_id], words, WAL_PDEV_UCODE_STATS_WORDS * 4);
    kora_mutex_unlock(&g_ucode_stats_lock);
}

/* ---- per-peer report ------------------------------------------------------------------------ */

#define WAL_PEER_RPT_EXCLUDED 0x10u /* queue-cache flag bit 4 */

wal_peer_rpt_cfg g_wal_peer_rpt = {0, 0xFF, 1000, 0, {}, 0, 0, 0};

static void rpt_put32(uint8_t *p, uint32_t v)
{
    // Written byte by byte, low byte first, so p needs no alignment: 0x11223344 is stored as 44 33
    // 22 11.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* The message bytes the host ring has room for (0 when fewer than the
 * header's 32). */
static uint32_t rpt_room(void)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    const htt_tgt_ctx *ctx = htt_tgt_ctx_get();
    if (ring == nullptr || ctx == nullptr)
        return 0;
    const uint32_t space = cmnos_ring_buf_space(ring);
    const uint32_t overhead = htt_tgt_alloc_need(0);
    // An empty message already costs the overhead, so that is taken off the free space. With 600
    // free, 24 of overhead and a max_msg_len of 512 the result is 512.
    const uint32_t room = space > overhead ? space - overhead : 0u;
    if (room < WAL_PEER_RPT_HDR_BYTES)
        return 0;
    return room < ctx->max_msg_len ? room : ctx->max_msg_len;
}

// A report message being filled. A null buf means that none is open; while one is open, used is
// the offset of the next record and does not exceed cap.
struct rpt_msg {
    hif_nbuf *buf = nullptr;
    uint8_t *p = nullptr;
    uint32_t cap = 0;
    uint32_t used = 0;
    uint32_t recs = 0;
};

static bool rpt_open(rpt_msg *m, uint32_t mac)
{
    const uint32_t room = rpt_room();
    // Asks for the header and one record, so that rpt_peer can write into a freshly opened message
    // without checking the space again.
    if (room < WAL_PEER_RPT_HDR_BYTES + WAL_PEER_RPT_REC_BYTES)
        return false;
    m->buf = htt_tgt_msg_alloc(room);
    if (m->buf == nullptr)
        return false;
    m->p = htt_tgt_msg_of(m->buf);
    m->cap = room;
    memset(m->p, 0, WAL_PEER_RPT_HDR_BYTES);
    // The type is in the low bits, the MAC in bits 8 and 9, the format in bits 10 to 14 and the
    // value 3 from bit 19. MAC 1 with format 2 adds 0x180900 to the type.
    rpt_put32(m->p, WAL_PEER_RPT_TYPE | (mac & 3u) << 8 | (uint32_t)(g_wal_peer_rpt.format & 0x1Fu) << 10 | 3u << 19);
    m->used = WAL_PEER_RPT_HDR_BYTES;
    m->recs = 0;
    return true;
}

// Does nothing when no message is open, so the walk can call it unconditionally at its end. The
// record count is known just now, and the buffer was allocated at full room, so it is trimmed to
// the used bytes before sending.
static void rpt_close(rpt_msg *m)
{
    if (m->buf == nullptr)
        return;
    rpt_put32(m->p + 4, m->recs);
    htt_tgt_msg_trim(m->buf, m->used);
    (void)htt_tgt_msg_send(m->buf, m->p, m->used);
    g_wal_peer_rpt.sent++;
    m->buf = nullptr;
}

/* Appends one peer; false when no message could be had (the walk ends). */
static bool rpt_peer(rpt_msg *m, uint32_t mac, qcache_peer *q)
{
    // Opened on the first peer that needs it, so a pdev without matching peers sends no empty
    // message.
    if (m->buf == nullptr && !rpt_open(m, mac))
        return false;
    auto *c = (wal_peer_rpt_counters *)q->stats;
    uint8_t *r = m->p + m->used;
    rpt_put32(r, q->sw_peer_id);
    for (uint32_t i = 0; i < 5; i++) {
        rpt_put32(r + 4 + 4 * i, c->cnt[i]);
        // Cleared once copied, so a report holds the counts since the peer's previous record.
        // Peers that a shortened walk does not reach keep theirs.
        c->cnt[i] = 0;
    }
    m->used += WAL_PEER_RPT_REC_BYTES;
    m->recs++;
    // Closes a message as soon as no further record fits; the next peer then opens a new one.
    if (m->cap - m->used < WAL_PEER_RPT_REC_BYTES)
        rpt_close(m);
    return true;
}

void wal_pdev_peer_report(wal_pdev *pdev)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr || g_wal_peer_rpt.blocked != 0 || !g_wal_peer_rpt.enable || pdev->mac_id >= WAL_CU_MACS)
        return;
    uint32_t &calls = g_wal_peer_rpt.calls[pdev->mac_id];
    calls++;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    // last_ms is shared, so whichever pdev's pass first finds the period over reports the peers of
    // all pdevs, and the others wait for the next period.
    if (now - g_wal_peer_rpt.last_ms < g_wal_peer_rpt.period_ms)
        return;
    // Returns before last_ms is updated, so a full ring delays the report to a later pass instead
    // of skipping a period.
    if (rpt_room() == 0)
        return;
    bool more = true;
    for (uint32_t i = 0; more && i < WAL_SOC_MAX_PDEVS; i++) {
        const wal_pdev *p = soc->pdevs[i];
        const wal_pdev_peer_state *ps = p != nullptr ? wal_pdev_peer_state_get(p->mac_id) : nullptr;
        if (ps == nullptr || ps->pdev_peer_bitmap == nullptr)
            continue;
        // A new message for each pdev, because the header names a single MAC.
        rpt_msg m;
        for (uint32_t id = wal_peer_bitmap_next(ps->pdev_peer_bitmap, 0, WAL_PEER_BITMAP_SW);
             more && id != WAL_SW_PEER_ID_NONE;
             id = wal_peer_bitmap_next(ps->pdev_peer_bitmap, id + 1, WAL_PEER_BITMAP_SW)) {
            qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
            if (q == nullptr || q->stats == nullptr || (q->qpeer_flags & WAL_PEER_RPT_EXCLUDED))
                continue;
            // The type is in bits 2 to 7 of type_flags: 0x0C is type 3, which needs bit 3 of
            // type_mask. Types from 8 up are refused before the shift.
            const uint32_t type = (q->type_flags >> 2) & 0x3Fu;
            if (type >= 8 || !((g_wal_peer_rpt.type_mask >> type) & 1u))
                continue;
            // False means that no message could be opened, and it ends the walk over the peers and
            // over the remaining pdevs.
            more = rpt_peer(&m, p->mac_id, q);
        }
        rpt_close(&m);
    }
    calls = 0;
    g_wal_peer_rpt.last_ms = now;
}
