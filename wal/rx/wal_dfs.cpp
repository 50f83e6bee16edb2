/*
 * The WAL's DFS: what a radar hit does to a pdev.
 *
 * The PHY's radar detector raises signal 16 (or 17) of "WLAN RT0"; the
 * handler asks the detector for its radar record (DFS command kind 0 or 5)
 * and runs wal_dfs_radar_ind: the segment correction, the 20 MHz
 * sub-channels the hit covers, the puncture and operating-bandwidth tests,
 * then, for a hit on the operating channel, message 128 to "WLAN_SCHED0"
 * (which suspends the scheduler at once, while RT0 waits for it) and the
 * WLAN layer's radar callback.  The detector's report of the same radar
 * (wal_dfs_nol_add_chan, its eleven-word record) runs
 * wal_dfs_process_radar_ind, which puts the hit channels on the pdev's
 * non-occupancy list (NOL) for 30 minutes and arms the 550 ms
 * channel-switch timer; its expiry suspends and resumes transmission once
 * so the queues are flushed before the switch.  The NOL expiry timer runs
 * every 3 s while entries exist.
 *
 * NOL queries come from the WLAN layer on "WLAN BE" (vdev start, scan);
 * the list and the timers are not locked: every writer runs on RT0 or on
 * the timer's thread, which the target serialises with the radar signal.
 *
 * Input from the detector is a record of outside origin: a pdev index
 * without pdev ends the detection, any segment, offset and chirp value
 * maps to at most three sub-channels of the current channel (a hit outside
 * it gives none), and the NOL never takes more than its 24 entries.
 */
#include "wal/wal_dfs.h"

#include <cstring>

#include "kora/kora.h"
#include "phy/dfs/phyrf_dfs_config.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_algo_compl.h"
#include "types/wlan_phymode.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "whal/whal_xmit_control.h"

#define WAL_DFS_LOG_MODULE 5u
#define WAL_DFS_LOG_INFO 3u
#define WAL_DFS_LOG_ERR 1u
#define WAL_DFS_FW_MODE_FTM 5u
#define WAL_DFS_ABORT_RESET_REASON 78u
#define WAL_DFS_ABORT_RESET_FLAG 2u
#define WAL_DFS_NOL_WIDTH 20u
/* The radar record's pdev id when no pdev has the PHY. */
#define WAL_DFS_NO_PDEV_ID 0xFFu
#define WAL_DFS_2G_LAST_MHZ 3000u
#define WAL_DFS_6G_FIRST_MHZ 5925u
#define WAL_DFS_6G_LAST_MHZ 7125u
// In a 160 MHz channel this is the distance from the channel's centre to the centre of either 80
// MHz half, so adding or subtracting it re-expresses an offset relative to one half.
#define WAL_DFS_SEG_OFFSET_160 40
#define WAL_DFS_SEG_OFFSET_165 85
#define WAL_DFS_CHAN_F_8080 0x3000u /* channel flag bits 12-13 */
// Steps per 10 MHz of offset. wal_dfs_radar_subchans tests the scaled value for a remainder of 0
// modulo 32, which holds exactly for offsets that are multiples of 10 MHz: 20 gives 64 (remainder
// 0), 15 gives 48 (remainder 16).
#define WAL_DFS_SIDX_STEP 32
#define WAL_DFS_SUSPEND_WAIT_US 200000u
// Both bits must be set before wal_dfs_set_use_nol prefers a vdev; one of them alone does not
// count as up.
#define WAL_DFS_VDEV_UP_BITS (WAL_VDEV_FLAG_STARTED | WAL_VDEV_FLAG_UP)
#define WAL_DFS_PEER_SKIP_FLAGS 0xA0u

/* PHY mode sets: bit n stands for PHY mode n. */
#define WAL_DFS_SET_20_LIST 0x8121093Full
// Modes 2-5 are in the list set above but not here. Such a channel still lists its one
// sub-channel, while candidate_freq finds no case for it and gives no radar frequency.
#define WAL_DFS_SET_20_RADAR 0x81210903ull
// This set uses bit 32, so the sets have to stay 64-bit constants.
#define WAL_DFS_SET_40 0x1024212C0ull
#define WAL_DFS_SET_80 0x4842400ull
#define WAL_DFS_SET_80_WIDER 0x1C1CE400ull
#define WAL_DFS_SET_160 0x1818C000ull
#define WAL_DFS_SET_160_CORR 0x10108000ull
// Both modes of this set are also in WAL_DFS_SET_160, so code that treats 80+80 differently has to
// test this set first.
#define WAL_DFS_SET_8080 0x84000ull
#define WAL_DFS_SET_320 0x60000000ull

// Holds the radar callback and the pulse hook. wal_dfs_ctx_get creates it on first use, and it is
// not replaced after that.
static wal_dfs_ctx *g_dfs_slot0;
// Indexed by mac_id. An entry belongs to a pdev once wal_dfs_pdev_attach has stored the pointer,
// and ctx_of compares that pointer before handing the entry out.
static wal_dfs_pdev_ctx g_dfs[WAL_SOC_MAX_PDEVS];
static wal_dfs_calls g_calls;

/* The soc's USE_NOL state. */
struct wal_dfs_use_nol {
    cmnos_timer timer;       /* the 20-minute window */
    cmnos_timer block_timer; /* one minute of blocked transmission */
    cmnos_thread_blk *timer_blk;
    cmnos_thread_blk *block_timer_blk;
    // Set by wal_dfs_set_use_nol and cleared when the blocked minute ends. While it is set,
    // further commands do not restart the 20-minute window.
    uint32_t running;
    // Bit n stands for the pdev with mac_id n. At the end of the window the timeout handler pauses
    // the vdevs of these pdevs.
    uint32_t pdev_mask;
    uint32_t blocked;
    // Set by the first pdev attach, after both timers have got their handlers. The code that
    // starts or resets the test mode checks it before touching the timers.
    uint32_t prepared;
};
static wal_dfs_use_nol g_use_nol;

// The bound on mode comes before the shift, because shifting a 64-bit value by 64 or more is
// undefined; a mode outside the range is simply in no set.
static bool in_set(uint64_t set, uint32_t mode) { return mode < 64 && ((set >> mode) & 1u) != 0; }

/* The channel the operating bandwidth is read from: the DBW channel when
 * it is on the current primary (the pdev then transmits narrower than the
 * channel it is on), else the current channel. */
static const wal_channel *dfs_chan(wal_pdev *pdev)
{
    const wal_channel *c = &pdev->cur_chan;
    // A zero primary frequency must not match, otherwise an unset DBW channel and an unset current
    // channel would compare equal.
    if (pdev->tuning.dbw_chan.mhz == c->mhz && c->mhz != 0) {
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "dbw channel mhz:%d cf1:%d cf2:%d",
                 pdev->tuning.dbw_chan.mhz,
                 pdev->tuning.dbw_chan.band_center_freq1,
                 pdev->tuning.dbw_chan.band_center_freq2);
        return &pdev->tuning.dbw_chan;
    }
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "current channel mhz:%d cf1:%d cf2:%d",
             c->mhz,
             c->band_center_freq1,
             c->band_center_freq2);
    return c;
}

/* Width (MHz) and 20 MHz sub-channel count of a PHY mode's width class. */
static uint32_t mode_width(uint32_t mode) { return 10u << (whal_xmit_mode_table_lookup(mode) + 1u); }
// Class 0 is 20 MHz, and each class doubles the width: class 2 gives 10 << 3 = 80 MHz and
// therefore 80 / 20 = 4 sub-channels. Class 4, the 320 MHz class, takes the array limit directly.
static uint32_t mode_subchan_count(uint32_t mode)
{
    const uint32_t cls = whal_xmit_mode_table_lookup(mode);
    return cls == 4u ? WAL_DFS_MAX_SUBCHANS : (10u << (cls + 1u)) / 20u;
}

static wal_dfs_pdev_ctx *ctx_of(const wal_pdev *pdev)
{
    // Gives the context only to the very pdev that was attached. Another pdev object with the same
    // mac_id gets null, so callers can use this as their check for null, out-of-range and
    // unattached pdevs at once.
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    wal_dfs_pdev_ctx *d = &g_dfs[pdev->mac_id];
    return d->pdev == pdev ? d : nullptr;
}

static uint32_t ms_now(void) { return (uint32_t)cmnos_time_ms(); }

/* Offsets beyond any channel map outside it all the same; the clamp keeps
 * the arithmetic in range for any record the detector gives. */
#define WAL_DFS_OFFSET_LIMIT 1000
static int32_t offset_clamp(int32_t o)
{
    // Without the limit, the later multiplication by 32 and the additions to a centre frequency
    // could overflow on an arbitrary 32-bit offset; with it the scaled index stays within -3200 to
    // 3200.
    return o > WAL_DFS_OFFSET_LIMIT ? WAL_DFS_OFFSET_LIMIT : (o < -WAL_DFS_OFFSET_LIMIT ? -WAL_DFS_OFFSET_LIMIT : o);
}

/* Timers.  A timer list belongs to one WLAN thread and only that thread
 * may change it, while the DFS is driven from several (RT0, the WLAN
 * layer's threads, the timers' own).  So a timer is armed on the calling
 * thread and remembered with it; a start or stop from another thread
 * leaves that listing alone and the handlers decide from the context's
 * state (the channel-switch deadline, the entries' own expiry times)
 * whether there is anything to do.  A thread without a timer list (a test
 * driver) arms nothing: the NOL check reads the entries' expiry itself. */
static bool timer_listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

static void timer_start(cmnos_timer *t, cmnos_thread_blk **home, uint64_t us)
{
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    // Returning without arming is not reported to the caller. Code that depends on a deadline
    // therefore stores the deadline in the context as well, as csa_start does.
    if (cur == nullptr || !cmnos_thread_has_timers(cur))
        return;
    // A timer that is still listed has to be taken off its list before it is armed again. That is
    // possible only on the thread that listed it, which is why home is compared first and recorded
    // anew after the arming.
    if (timer_listed(t)) {
        if (*home != cur)
            return;
        (void)cmnos_timer_disarm_on(cur, t);
    }
    cmnos_timer_arm_on(cur, t, us, 0);
    *home = cur;
}

static void timer_stop(cmnos_timer *t, cmnos_thread_blk **home)
{
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    // On another thread this does nothing, so the handler can still run after a stop. It must then
    // see from the context that there is no work left.
    if (timer_listed(t) && *home == cur && cur != nullptr)
        (void)cmnos_timer_disarm_on(cur, t);
}

static void csa_start(wal_dfs_pdev_ctx *d)
{
    // The pending flag and the deadline are stored before the timer call because they hold the
    // real state: if the timer is listed on another thread, timer_start leaves it alone and
    // wal_dfs_csa_timeout_hdlr works out the remaining time from the deadline.
    d->csa_pending = 1;
    d->csa_deadline_ms = cmnos_time_ms() + WAL_DFS_CSA_US / 1000u;
    timer_start(&d->csa_timer, &d->csa_timer_blk, WAL_DFS_CSA_US);
}

static void csa_stop(wal_dfs_pdev_ctx *d)
{
    // Clearing the flag is what cancels the switch. Disarming merely spares a wakeup, since the
    // handler returns at once when nothing is pending.
    d->csa_pending = 0;
    timer_stop(&d->csa_timer, &d->csa_timer_blk);
}

/* ---- the list -------------------------------------------------------------------- */

static wal_dfs_nol_entry *nol_find(wal_dfs_pdev_ctx *d, uint32_t freq)
{
    // Expired entries that the upkeep has not yet removed are found too, so nol_add revives such
    // an entry and does not add a second one for the same frequency.
    for (wal_dfs_nol_entry *e = d->head; e != nullptr; e = e->next)
        if (e->freq == freq && e->width == WAL_DFS_NOL_WIDTH)
            return e;
    return nullptr;
}

static wal_dfs_nol_entry *nol_take(wal_dfs_pdev_ctx *d)
{
    // Entries come from the fixed array inside the context, so nothing is allocated when radar
    // hits. Null means that every slot is in use.
    for (wal_dfs_nol_entry &e : d->pool)
        if (e.in_use == 0) {
            // Clearing the slot also sets next to null, which nol_add relies on when it appends
            // the entry as the new end of the list.
            memset(&e, 0, sizeof(e));
            e.in_use = 1;
            return &e;
        }
    return nullptr;
}

static void nol_unlink(wal_dfs_pdev_ctx *d, wal_dfs_nol_entry *e)
{
    *e->back = e->next;
    // Each entry's back is the address of the link that points at it, either the head or the
    // previous entry's next field. That lets the first, a middle and the last entry be removed by
    // the same store; only the tail needs its own case, and falls back to that link when the last
    // entry goes.
    if (e->next != nullptr)
        e->next->back = e->back;
    else
        d->tail = e->back;
    // From here on nol_take may hand the slot out again, and next is cleared just below. A loop
    // that removes entries has to read next before it calls this.
    e->in_use = 0;
    e->next = nullptr;
    e->back = nullptr;
    // The entry is already unlinked at this point; the test only keeps the count from wrapping
    // below zero.
    if (d->nol_count == 0) {
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_ERR, "dfs_nol_count < 0");
        return;
    }
    d->nol_count--;
}

/* Adds or restarts the entry of freq; 0, or 2 when the pool is empty. */
static uint32_t nol_add(wal_dfs_pdev_ctx *d, uint32_t freq)
{
    const uint64_t now = cmnos_time_ms();
    wal_dfs_nol_entry *e = nol_find(d, freq);
    // A repeated hit starts the 30 minutes over without using another slot: a channel hit at
    // minute 0 and again at minute 10 stays listed until minute 40.
    if (e != nullptr) {
        e->start_ms = now;
        e->expiry_ms = now + WAL_DFS_NOL_PERIOD_MS;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "update NOL %d MHz / %d MHz", freq, WAL_DFS_NOL_WIDTH);
        return 0;
    }
    e = nol_take(d);
    if (e == nullptr) {
        d->stats.nol_alloc_failures++;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_ERR, "failed to allocate memory for nol entry");
        return 2;
    }
    // Has to be read before the entry is linked, since the head is not null afterwards.
    const bool was_empty = d->head == nullptr;
    e->timer = &d->nol_timer;
    e->freq = freq;
    e->width = WAL_DFS_NOL_WIDTH;
    e->start_ms = now;
    e->expiry_ms = now + WAL_DFS_NOL_PERIOD_MS;
    // The tail is the address of the last next field, or of the head when the list is empty, so
    // storing through it appends in both cases. The old tail must be saved in back before the tail
    // moves on.
    e->back = d->tail;
    *d->tail = e;
    d->tail = &e->next;
    d->nol_count++;
    // One timer serves the whole list. Later entries need no start of their own, because
    // wal_dfs_nol_expire arms the timer again as long as entries remain.
    if (was_empty)
        timer_start(&d->nol_timer, &d->nol_timer_blk, WAL_DFS_NOL_CHECK_US);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "new NOL channel %d MHz / %d MHz, %llu, threadid = %d",
             freq,
             WAL_DFS_NOL_WIDTH,
             (uint32_t)now,
             (uint32_t)(now >> 32),
             cmnos_thread_get_current_id());
    return 0;
}

static void nol_print(wal_dfs_pdev_ctx *d)
{
    const uint64_t now = cmnos_time_ms();
    uint32_t i = 0;
    for (wal_dfs_nol_entry *e = d->head; e != nullptr; e = e->next, i++) {
        // The comparison comes first because the times are unsigned: subtracting a later now from
        // the expiry time would give a huge number of seconds. An overdue entry prints 0.
        const uint32_t left = e->expiry_ms > now ? (uint32_t)((e->expiry_ms - now) / 1000u) : 0u;
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "DFS_DBG wal_dfs_print_nol pdev_id %d nol:%d channel %d MHz width %d MHz time left %u seconds nol "
                 "starttick %llu timeout=%llums",
                 d->pdev->mac_id,
                 i,
                 e->freq,
                 e->width,
                 left,
                 (uint32_t)e->start_ms,
                 (uint32_t)(e->start_ms >> 32),
                 (uint32_t)e->expiry_ms,
                 (uint32_t)(e->expiry_ms >> 32));
    }
}

/* ---- the scheduler suspend ----------------------------------------------------------- */

/* Message 128 to the scheduler thread, waited for (bounded): the radar
 * must stop the scheduler before RT0 goes on.  On that thread itself the
 * handler runs in place. */
static void send_sched_suspend(wal_dfs_pdev_ctx *d)
{
    // Without a scheduler thread there is nobody to stop and nobody who would raise the semaphore,
    // so waiting would only use up the full timeout.
    cmnos_thread_blk *sched = cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0);
    if (sched == nullptr)
        return;
    /* a handler that came after an earlier wait gave up leaves a count */
    while (kora_sem_try_down(&d->suspend_done) == KORA_EOK) {
    }
    // The pdev pointer travels as the message's 32-bit parameter and becomes a pointer again in
    // wal_dfs_suspend_msg_hdlr. A zero result skips the wait. Otherwise the wait lasts at most 200
    // ms, and its result is ignored, so radar handling goes on even when the scheduler is late.
    if (cmnos_thread_msg_send(sched, WAL_DFS_SUSPEND_MSG_ID, 0, 0, (uint32_t)(uintptr_t)d->pdev, 0) == 0)
        return;
    (void)kora_sem_down_timeout(&d->suspend_done, kora_us_to_ticks(WAL_DFS_SUSPEND_WAIT_US));
}

/* ---- contexts ------------------------------------------------------------------------------- */

wal_dfs_ctx *wal_dfs_ctx_get(wal_dfs_radar_cb_t cb)
{
    // Created on demand so that the WLAN layer's callback and the pdev attaches may come in either
    // order. A null cb only fetches the context and leaves a stored callback in place.
    if (g_dfs_slot0 == nullptr) {
        wal_dfs_ctx *c = (wal_dfs_ctx *)wal_alloc_mem(sizeof(*c));
        c->pdev = nullptr;
        c->radar_cb = nullptr;
        c->pulse_record = nullptr;
        g_dfs_slot0 = c;
    }
    if (cb != nullptr) {
        g_dfs_slot0->radar_cb = cb;
        /* Pdevs attached before the callback came take it too. */
        for (wal_dfs_pdev_ctx &d : g_dfs)
            if (d.pdev != nullptr)
                d.radar_cb = cb;
    }
    return g_dfs_slot0;
}

void wal_dfs_pulse_ind(const uint32_t *report)
{
    // The hook starts out null, so pulse reports are dropped until something stores one in the
    // context.
    if (report == nullptr || g_dfs_slot0 == nullptr || g_dfs_slot0->pulse_record == nullptr)
        return;
    g_dfs_slot0->pulse_record(report);
}

void wal_dfs_pdev_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    wal_dfs_pdev_ctx *d = &g_dfs[pdev->mac_id];
    // A non-null pdev marks an earlier attach. Its timers may be on the calling thread's list, and
    // the memset below would wipe the links that list still uses.
    if (d->pdev != nullptr) {
        timer_stop(&d->nol_timer, &d->nol_timer_blk);
        timer_stop(&d->csa_timer, &d->csa_timer_blk);
    }
    memset(d, 0, sizeof(*d));
    d->pdev = pdev;
    // The empty form of the list: the tail points at the head, so the first append writes the
    // head. The memset leaves the tail null, and nol_add would store through that null pointer
    // without this line.
    d->tail = &d->head;
    d->nol_period_s = WAL_DFS_NOL_PERIOD_MS / 1000u;
    d->dfs_use_nol = 1;
    d->subchan_marking = 1;
    // All 16 sub-channels count as enabled, so the complement that wal_dfs_subchan_punctured takes
    // is 0 and no hit is treated as punctured.
    d->enabled_subchans = 0xFFFFu;
    // May still be null here. wal_dfs_ctx_get hands a callback that arrives later to the pdevs
    // attached by then.
    d->radar_cb = g_dfs_slot0 != nullptr ? g_dfs_slot0->radar_cb : nullptr;
    // Starts at 0 because the semaphore counts finished suspends: send_sched_suspend sleeps on it
    // until the message handler raises it.
    kora_sem_init(&d->suspend_done, 0);
    cmnos_timer_setfn(&d->nol_timer, wal_dfs_nol_timer_hdlr, (uint32_t)(uintptr_t)pdev);
    cmnos_timer_setfn(&d->csa_timer, wal_dfs_csa_timeout_hdlr, (uint32_t)(uintptr_t)pdev);
    /* The pulse detector reports through the radar report below; its
     * filters start as FCC's until the host names the domain, and PHY 0
     * lends its PHY-error buffers to the radar ring. */
    phyrf_dfs_report_set(wal_dfs_radar_report);
    if (phyrf_dfs_domain_get() == 0)
        (void)dfs_InitRadarFilters(DFS_DOMAIN_FCC);
    if (pdev->mac_id == 0)
        phyrf_dfs_ring_prime(pdev->phy);
    // These two timers are shared by the pdevs, so only the first attach sets them up. Doing it
    // again for a second pdev could disturb a test window that is already running.
    if (g_use_nol.prepared == 0) {
        cmnos_timer_setfn(&g_use_nol.timer, wal_dfs_disable_nol_tx_timeout_hdlr, 0);
        cmnos_timer_setfn(&g_use_nol.block_timer, wal_dfs_block_all_timeout_hdlr, 0);
        g_use_nol.prepared = 1;
    }
    cmnos_thread_msg_handler_set(WAL_DFS_SUSPEND_MSG_ID, wal_dfs_suspend_msg_hdlr, nullptr);
}

wal_dfs_pdev_ctx *wal_dfs_pdev_ctx_get(const wal_pdev *pdev) { return ctx_of(pdev); }

void wal_dfs_set_pdev_ctx(wal_pdev *pdev, uint32_t keep_disabled)
{
    // The call is counted, and its argument kept, even when the pdev has no context.
    g_calls.bind_calls++;
    g_calls.bind_last = keep_disabled;
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return;
    // Besides fetching the callback, this call makes sure the shared context exists, which the
    // store to g_dfs_slot0 below depends on.
    d->radar_cb = wal_dfs_ctx_get(nullptr)->radar_cb;
    if (pdev->mac_id == 0)
        g_dfs_slot0->pdev = pdev;
    if (keep_disabled == 0)
        (void)phyrf_dfs_cmd(pdev->phy, PHYRF_DFS_CMD_ENABLE, nullptr);
}

void wal_dfs_set_domain(wal_pdev *pdev, uint32_t domain, uint32_t ieee_chan, uint32_t cfg, const wal_channel *chan)
{
    g_calls.domain_calls++;
    g_calls.domain_last = domain;
    g_calls.domain_chan_last = ieee_chan;
    g_calls.domain_cfg_last = cfg;
    if (pdev == nullptr)
        return;
    // The channel is copied by value, and missing frequencies are filled from each other: with mhz
    // 0 and a first centre of 5210, both the primary and the centre go to the PHY as 5210. An
    // explicit chan wins over the pdev's current channel.
    const wal_channel c = chan != nullptr ? *chan : pdev->cur_chan;
    const uint32_t mhz = c.mhz != 0 ? c.mhz : c.band_center_freq1;
    const uint32_t cf1 = c.band_center_freq1 != 0 ? c.band_center_freq1 : mhz;
    const uint32_t width = wlan_phymode_to_bw_mhz(c.phy_mode, c.flags);
    // The special 80+80 code needs both an 80+80 mode and a second centre. A mode without a known
    // width is passed on as 20 MHz.
    const uint32_t code = in_set(WAL_DFS_SET_8080, c.phy_mode) && c.band_center_freq2 != 0 ? DFS_WIDTH_CODE_8080
                          : width != 0                                                     ? width
                                                                                           : 20u;
    (void)phyrf_dfs_LogRegDomain(pdev->phy, cf1, c.band_center_freq2, mhz, code, cf1, 0, cfg, 0, domain);
    WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "DFS Domain=%d ", domain);
}

int32_t wal_dfs_get_pdev_id(const void *phy_dfs_handle)
{
    // The null test on the handle matters: a pdev without a PHY also has a null pointer there and
    // would otherwise match a null handle.
    for (const wal_dfs_pdev_ctx &d : g_dfs)
        if (d.pdev != nullptr && phy_dfs_handle != nullptr && (const void *)d.pdev->phy == phy_dfs_handle)
            return (int32_t)d.pdev->mac_id;
    return -1;
}

int32_t wal_dfs_nol_timer_check(const void *phy_handle)
{
    // Unlike wal_dfs_get_pdev_id, this searches the soc's pdevs and not the DFS contexts, so a
    // pdev is found even before its DFS attach.
    const wal_soc *soc = g_wal_soc;
    if (soc == nullptr || phy_handle == nullptr)
        return -1;
    // A soc that reports no pdevs is still searched at index 0, and the count is capped so that a
    // larger number cannot run past the pdevs array.
    uint32_t n = soc->num_pdevs != 0 ? soc->num_pdevs : 1u;
    if (n > WAL_SOC_MAX_PDEVS)
        n = WAL_SOC_MAX_PDEVS;
    for (uint32_t i = 0; i < n; i++) {
        const wal_pdev *p = soc->pdevs[i];
        // The id is narrowed to 8 bits before it is widened to signed, so a match is in 0-255 and
        // cannot be mistaken for the -1 of no match.
        if (p != nullptr && (const void *)p->phy == phy_handle)
            return (int32_t)(uint8_t)p->mac_id;
    }
    return -1;
}

/* ---- the radar signals ------------------------------------------------------------------- */

/* The detector here does no pulse analysis and so sends no report of its
 * own: the command's answer is both the indication and, once the
 * indication has run, the report (wal_dfs_nol_add_chan) that a detector
 * confirming the radar sends. */
static uint32_t radar_sig(void *arg, uint32_t kind)
{
    (void)arg;
    // The signal does not say which pdev it concerns, so every attached pdev's detector is asked.
    for (const wal_dfs_pdev_ctx &d : g_dfs) {
        if (d.pdev == nullptr)
            continue;
        /* The PHY-error buffers of the radar ring, on the pdev's channel as
         * it is now. */
        if (kind == PHYRF_DFS_CMD_RADAR && d.pdev->mac_id == 0) {
            const wal_channel &c = d.pdev->cur_chan;
            const uint32_t width = wlan_phymode_to_bw_mhz(c.phy_mode, c.flags);
            phyrf_dfs_configure_channel(
                c.mhz, c.band_center_freq1 != 0 ? c.band_center_freq1 : c.mhz, width != 0 ? width : 20u);
            /* A PHY no pdev of the soc has still gets its elements back;
             * its radar records name no pdev and so end quietly. */
            const int32_t id = wal_dfs_nol_timer_check(d.pdev->phy);
            // The ring is processed before the command loop below, so that radar found in these
            // buffers can be fetched during this same signal.
            if (phyrf_pcss_ipc_ring_irq_awake(d.pdev->phy))
                (void)dfs_process_ring(d.pdev->phy, id < 0 ? WAL_DFS_NO_PDEV_ID : (uint8_t)id, DFS_PHYERR_RING);
        }
        phyrf_dfs_radar_rec r;
        // One signal may stand for several records, so the detector is asked until it answers 0.
        // Stopping after the first record would leave the others waiting for the next signal.
        while (phyrf_dfs_cmd(d.pdev->phy, kind, &r) != 0) {
            const uint32_t width = wlan_phymode_to_bw_mhz(d.pdev->cur_chan.phy_mode, d.pdev->cur_chan.flags);
            // The event keeps the detector's raw flags, including the no-suspend bit that
            // wal_dfs_radar_ind tests, and a second copy with that bit removed. The pdev is chosen
            // later by r.pdev_idx and not by the loop's own context.
            wal_dfs_radar_event ev{r.pdev_idx,
                                   r.flags,
                                   r.detector_id,
                                   r.seg_id,
                                   r.subchan_idx,
                                   r.chirp,
                                   r.freq_offset,
                                   r.flags & ~WAL_DFS_EVT_F_NO_SUSPEND,
                                   d.pdev->cur_chan.mhz,
                                   width != 0 ? width : 20u,
                                   (uint32_t)cmnos_time_us()};
            wal_dfs_radar_ind(&ev);
            // The record is built from r and not from ev, because wal_dfs_radar_ind has by now
            // rewritten the event's segment and offset. Its flag word is 0, so the second pass
            // makes the segment correction once more from the raw values; starting from the
            // corrected ones would shift the hit twice.
            const uint32_t rec[WAL_DFS_NOL_REC_WORDS] = {r.pdev_idx,
                                                         0,
                                                         d.pdev->cur_chan.mhz,
                                                         0,
                                                         0,
                                                         r.detector_id,
                                                         0,
                                                         r.seg_id,
                                                         r.chirp,
                                                         (uint32_t)r.freq_offset,
                                                         r.subchan_idx};
            wal_dfs_nol_add_chan(rec);
        }
    }
    return 0;
}

void wal_dfs_radar_report(const uint32_t *rec)
{
    if (rec == nullptr)
        return;
    // Reads the eleven-word record by position: word 0 the pdev index in its low byte, 1 the
    // flags, 5 the detector, 7 the segment, 8 the chirp, 9 the signed offset and 10 the
    // sub-channel. The no-suspend bit is removed here, so a report of this kind cannot hold back
    // the scheduler suspend.
    wal_dfs_radar_event ev{rec[0] & 0xFFu,
                           rec[1] & ~WAL_DFS_EVT_F_NO_SUSPEND,
                           (uint8_t)rec[5],
                           (uint8_t)rec[7],
                           (uint8_t)rec[10],
                           (uint8_t)rec[8],
                           (int32_t)rec[9],
                           rec[1] & ~WAL_DFS_EVT_F_NO_SUSPEND,
                           rec[2],
                           rec[4],
                           rec[6]};
    // The indication must run first: it sets skip and radar_in_progress for this hit, and the list
    // update in the next call reads both. The record itself is passed on unchanged, so the update
    // works from uncorrected values.
    wal_dfs_radar_ind(&ev);
    wal_dfs_nol_add_chan(rec);
}

void wal_dfs_nol_add_chan(const uint32_t *rec)
{
    // Only the low byte of word 0 is the index. The value 0xFF used for a PHY without pdev fails
    // this test, so such a record has no effect.
    if (rec == nullptr || (rec[0] & 0xFFu) >= WAL_SOC_MAX_PDEVS)
        return;
    wal_pdev *pdev = g_dfs[rec[0] & 0xFFu].pdev;
    if (pdev == nullptr)
        return;
    // The event fields not named here start as zero. The list update uses just the segment,
    // detector, chirp and offset of the event.
    wal_dfs_radar_event ev{rec[0] & 0xFFu,
                           rec[1] & ~WAL_DFS_EVT_F_NO_SUSPEND,
                           (uint8_t)rec[5],
                           (uint8_t)rec[7],
                           (uint8_t)rec[10],
                           (uint8_t)rec[8],
                           (int32_t)rec[9]};
    wal_dfs_process_radar_ind(pdev, &ev);
}

uint32_t wal_dfs_debug_cmd(wal_pdev *pdev, uint32_t cmd)
{
    if (pdev == nullptr)
        return 0;
    return phyrf_dfs_Dumps(pdev->phy, cmd);
}

uint32_t wal_dfs_radar_sig_hdlr(void *arg) { return radar_sig(arg, PHYRF_DFS_CMD_RADAR); }
uint32_t wal_dfs_radar_sig2_hdlr(void *arg) { return radar_sig(arg, PHYRF_DFS_CMD_RADAR2); }

/* ---- the radar mapping -------------------------------------------------------------------- */

void wal_dfs_adjust_segment(const wal_channel *chan, uint32_t chan_flags, wal_dfs_radar_event *ev)
{
    // For 160 MHz the detector's offset is relative to the centre of the whole channel. This turns
    // it into an offset from the centre of one 80 MHz half and sets seg_id to 1 when the hit lies
    // in the half without the primary channel; wal_dfs_radar_subchans picks the matching centre
    // from seg_id.
    const uint32_t mode = chan->phy_mode;
    const bool is160 = in_set(WAL_DFS_SET_160, mode);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "detector_id = %d  160Mhz = %d freq_offset = %d\n",
             ev->detector_id,
             is160 ? 1u : 0u,
             (uint32_t)ev->freq_offset);
    // The flag makes the correction happen once per event, however often the event passes through
    // here; a second pass would move the offset by another 40 MHz. Hits of detector 1 are left as
    // reported.
    if (ev->detector_id == 1 || (ev->flags & WAL_DFS_EVT_F_SEG_CORRECTED) != 0)
        return;
    ev->flags |= WAL_DFS_EVT_F_SEG_CORRECTED;
    ev->freq_offset = offset_clamp(ev->freq_offset);
    // True when the primary channel lies above the second centre frequency, that is in the upper
    // half of a 160 MHz channel.
    const bool above = chan->mhz > chan->band_center_freq2;
    if (is160) {
        // Take primary 5180, first centre 5210 and second centre 5250. An offset of +30 (5280)
        // becomes -10 in segment 1, whose centre is 5290; an offset of -30 (5220) becomes +10 and
        // keeps the segment, with centre 5210. Offset 0 goes to the lower half as +40, its upper
        // edge.
        if (ev->freq_offset > 0) {
            ev->freq_offset -= WAL_DFS_SEG_OFFSET_160;
            if (!above)
                ev->seg_id = 1;
        } else {
            ev->freq_offset += WAL_DFS_SEG_OFFSET_160;
            if (above)
                ev->seg_id = 1;
        }
    }
    const int32_t off = ev->freq_offset;
    // Applies to offsets that still lie more than 40 MHz from the half's centre after the step
    // above. With the primary below the second centre, a raw offset of 90 becomes 50 and then 50 -
    // 85 = -35 in segment 1; with the primary above, -90 becomes -50 and then +35.
    if (in_set(WAL_DFS_SET_160_CORR, mode) && (chan_flags & WAL_DFS_CHAN_F_8080) != 0 &&
        (off > WAL_DFS_SEG_OFFSET_160 || off < -WAL_DFS_SEG_OFFSET_160)) {
        ev->seg_id = 1;
        ev->freq_offset = above ? off + WAL_DFS_SEG_OFFSET_165 : off - WAL_DFS_SEG_OFFSET_165;
    }
}

uint32_t wal_dfs_chan_subchans(wal_pdev *pdev, uint32_t seg, uint32_t detector, uint32_t *out)
{
    // Fills out with the 20 MHz centre frequencies of the current channel and returns their
    // number. The caller must provide room for WAL_DFS_MAX_SUBCHANS entries, since a 320 MHz mode
    // fills them all. A mode in none of the sets gives 0.
    if (pdev == nullptr || out == nullptr)
        return 0;
    const wal_channel *c = &pdev->cur_chan;
    const uint32_t mode = c->phy_mode;
    const uint32_t cf2 = c->band_center_freq2;
    // For the modes up to 80 MHz and for 80+80 the segment selects the centre. The 160 and 320 MHz
    // cases below ignore it and list the whole channel around the second centre.
    const uint32_t centre = seg != 0 ? cf2 : c->band_center_freq1;
    uint32_t n = 0;
    if (in_set(WAL_DFS_SET_20_LIST, mode)) {
        out[n++] = centre;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "b20MHZ=0x%x", centre);
    } else if (in_set(WAL_DFS_SET_40, mode)) {
        out[n++] = centre - 10;
        out[n++] = centre + 10;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "b40MHZ=0x%x", centre);
    } else if (in_set(WAL_DFS_SET_80, mode)) {
        // The four centres lie 20 MHz apart around the middle: 5210 gives 5180, 5200, 5220 and
        // 5240. The sum is done in signed arithmetic because k starts below zero.
        for (int32_t k = -30; k <= 30; k += 20)
            out[n++] = (uint32_t)((int32_t)centre + k);
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "b80MHZ=0x%x", centre);
    } else if (detector == 1) {
        // For modes wider than 80 MHz, detector 1 yields no sub-channels, so its hits there match
        // nothing and put nothing on the list.
        n = 0;
    } else if (in_set(WAL_DFS_SET_8080, mode)) {
        // Tested before the 160 MHz set, which contains these modes too. In the other order an
        // 80+80 channel would be listed as one contiguous block of eight sub-channels.
        for (int32_t k = -30; k <= 30; k += 20)
            out[n++] = (uint32_t)((int32_t)centre + k);
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "NOL - 80_80 MHz %d %d %d %d\n", out[0], out[1], out[2], out[3]);
    } else if (in_set(WAL_DFS_SET_160, mode)) {
        // Eight centres around the second centre: 5250 gives 5180 to 5320.
        for (int32_t k = -70; k <= 70; k += 20)
            out[n++] = (uint32_t)((int32_t)cf2 + k);
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "b160MHZ=0x%x", cf2);
    } else if (in_set(WAL_DFS_SET_320, mode)) {
        for (uint32_t k = 0; k < WAL_DFS_MAX_SUBCHANS; k++)
            out[n++] = cf2 - 150u + 20u * k;
    }
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "cur_pri_chan =%d ,center_freq1 = %d, center_freq2 = %d, phymode = %d",
             c->mhz,
             c->band_center_freq1,
             cf2,
             mode);
    return n;
}

/* The sub-channel centre of one candidate offset, or 0 for none. */
static uint32_t candidate_freq(uint32_t mode, uint32_t c, uint32_t cf2, int32_t o)
{
    const int32_t ci = (int32_t)c;
    if (in_set(WAL_DFS_SET_20_RADAR, mode)) {
        // An offset up to 9 MHz either way is inside the channel itself. Anything further names
        // the neighbour 20 MHz away, which the caller then drops because a 20 MHz channel lists
        // only its own centre.
        const int32_t f = o > 9 ? ci + 20 : (o < -9 ? ci - 20 : ci);
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "20MHZ=%d", (uint32_t)f);
        return (uint32_t)f;
    }
    if (in_set(WAL_DFS_SET_40, mode)) {
        // These offsets sit exactly on a border between two sub-channels, so they name neither.
        // The caller widens such a hit by 10 MHz to each side, and those two candidates find the
        // neighbours: with centre 5190, offset 0 gives nothing, -10 gives 5180 and +10 gives 5200.
        if (o == -20 || o == 0 || o == 20)
            return 0;
        if (o <= -21)
            return (uint32_t)(ci - 30);
        if (o < 0)
            return (uint32_t)(ci - 10);
        if (o < 20)
            return (uint32_t)(ci + 10);
        return (uint32_t)(ci + 30);
    }
    if (in_set(WAL_DFS_SET_80_WIDER, mode)) {
        // Multiples of 20 are sub-channel borders here as well and are left to the widened
        // candidates.
        if (o % 20 == 0 && o >= -40 && o <= 40)
            return 0;
        int32_t f;
        // The result is the centre of the 20 MHz block the offset falls in, such as -25 giving
        // centre - 30. The outermost values of 50 lie beyond this 80 MHz block; they can match
        // when the channel is 160 MHz wide and the neighbouring half is in the list.
        if (o <= -41)
            f = ci - 50;
        else if (o <= -21)
            f = ci - 30;
        else if (o < 0)
            f = ci - 10;
        else if (o < 20)
            f = ci + 10;
        else if (o < 40)
            f = ci + 30;
        else
            f = ci + 50;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "80MHZ offset=%d  centre_freq = %d", (uint32_t)o, (uint32_t)f);
        return (uint32_t)f;
    }
    if (in_set(WAL_DFS_SET_320, mode)) {
        const int32_t c2 = (int32_t)cf2;
        // Multiples of 10 are used as they are: odd ones such as 10 or -30 hit a sub-channel
        // centre, while even ones such as 0 or 20 are borders that match nothing in the list. The
        // caller's widening covers the borders.
        if (o % 10 == 0) {
            WLAN_LOG(WAL_DFS_LOG_MODULE,
                     WAL_DFS_LOG_INFO,
                     "indx = %d offset  =%d , radar_freq = %d, cente_freq = %d",
                     (uint32_t)(o / 10),
                     (uint32_t)o,
                     (uint32_t)(c2 + o),
                     cf2);
            return (uint32_t)(c2 + o);
        }
        /* floor(o / 20) for negative offsets too */
        const int32_t idx = o >= 0 ? o / 20 : -((-o + 19) / 20);
        // The block's lower edge plus 10 MHz is its centre. Offset -25 gives idx -2 and so the
        // second centre - 30; plain division would round toward zero to -1 and name the block next
        // to it.
        const int32_t f = c2 + 20 * idx + 10;
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "rem = %d indx = %d offset  =%d , offset_correction = %d, radar_freq = %d, cente_freq = %d",
                 (uint32_t)(o % 20),
                 (uint32_t)idx,
                 (uint32_t)o,
                 (uint32_t)(20 * idx + 10),
                 (uint32_t)f,
                 cf2);
        return (uint32_t)f;
    }
    // Modes without a rule end here, and the 0 tells the caller to skip the candidate.
    WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_ERR, "channel phy_mode=%d is invalid", mode);
    return 0;
}

uint32_t wal_dfs_radar_subchans(wal_pdev *pdev, const wal_dfs_radar_event *ev, uint32_t *out)
{
    // Turns a corrected event into the channel's sub-channels it touches. Up to three candidate
    // offsets are mapped to frequencies, and those that are also in the channel's own list are
    // kept. The event must have gone through wal_dfs_adjust_segment before.
    if (pdev == nullptr || ev == nullptr || out == nullptr)
        return 0;
    const wal_channel *ch = &pdev->cur_chan;
    const uint32_t mode = ch->phy_mode;
    const uint32_t cf1 = ch->band_center_freq1, cf2 = ch->band_center_freq2;
    uint32_t c = cf1;
    // Segment 1 means the half away from the primary, and its centre follows from the second
    // centre: with centres 5210 and 5250 it is 5290, with 5290 and 5250 it is 5210.
    if (ev->seg_id != 0 && in_set(WAL_DFS_SET_160, mode))
        c = cf1 > cf2 ? cf2 - 40u : cf2 + 40u;
    const int32_t offset = offset_clamp(ev->freq_offset);
    const int32_t sidx = offset * WAL_DFS_SIDX_STEP / 10;
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "seg=%d, sidx=%d, offset=%d, chirp=%d, phy_mode=%d, f=%d",
             ev->seg_id,
             (uint32_t)sidx,
             (uint32_t)offset,
             ev->chirp,
             mode,
             c);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "su_center_chan =%d ,freq1 = %d, freq2 = %d, offset=%d",
             c,
             cf1,
             cf2,
             (uint32_t)offset);
    int32_t o[WAL_DFS_HITS_MAX] = {offset, offset, offset};
    // A chirp, or a hit on a multiple of 10 MHz, may touch more than one sub-channel, so the
    // offsets 10 MHz to either side are tried too. In a 160 MHz channel, a hit in the middle
    // arrives as +40 from 5210; the candidates 40, 30 and 50 then give nothing, 5240 and 5260.
    bool widen = ev->chirp != 0 || sidx % WAL_DFS_SIDX_STEP == 0;
    // In a 20 MHz channel an exact centre hit needs no neighbours, but an edge hit does: offset 10
    // alone would name the channel above, and the widened offset 0 brings back the channel itself.
    if (in_set(WAL_DFS_SET_20_RADAR, mode) && ev->chirp == 0)
        widen = sidx % WAL_DFS_SIDX_STEP == 0 && offset != 0;
    if (widen) {
        o[1] -= 10;
        o[2] += 10;
    }
    if (in_set(WAL_DFS_SET_320, mode))
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "320MHZ offset[0]=%d  offset[1] = %d offset[2] = %d centre_freq = %d",
                 (uint32_t)o[0],
                 (uint32_t)o[1],
                 (uint32_t)o[2],
                 cf2);
    uint32_t list[WAL_DFS_MAX_SUBCHANS];
    const uint32_t nl = wal_dfs_chan_subchans(pdev, ev->seg_id, ev->detector_id, list);
    uint32_t n = 0;
    // Without widening the three offsets are equal, so one hit can fill out with the same
    // frequency three times; offset 5 from 5210 gives 5220 in each place. Callers must cope with
    // such repeats.
    for (uint32_t i = 0; i < WAL_DFS_HITS_MAX; i++) {
        const uint32_t f = candidate_freq(mode, c, cf2, o[i]);
        if (f == 0)
            continue;
        // The comparison with the channel's own list is what bounds the input: whatever offset the
        // detector reports, a frequency outside the current channel is dropped here.
        for (uint32_t k = 0; k < nl; k++)
            if (list[k] == f) {
                WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "sub channel offset=%d, channel=%d", (uint32_t)o[i], f);
                out[n++] = f;
                break;
            }
    }
    for (uint32_t i = 0; i < n; i++)
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "offset=%d, chan_freq=%d, f=%d", (uint32_t)o[i], out[i], c);
    return n;
}

uint32_t wal_dfs_subchan_punctured(wal_pdev *pdev, uint32_t detector, uint32_t marking, uint32_t freq)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return 0;
    const wal_channel *c = &pdev->cur_chan;
    const uint32_t width = mode_width(c->phy_mode);
    const uint32_t count = mode_subchan_count(c->phy_mode);
    // A set bit marks a sub-channel that is out of use. An override replaces the computed map
    // altogether; otherwise it is the inverse of the enabled bits, cut to the channel's width:
    // enabled 0xFFFB with four sub-channels leaves 0x4, the third one.
    const uint32_t punct =
        d->punct_override != 0 ? d->punct_override : (uint32_t)(uint16_t)~d->enabled_subchans & ((1u << count) - 1u);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG  ch_width_mhz = %d chan_width_count = %d chan_width = %d ",
             width,
             count,
             whal_xmit_mode_table_lookup(c->phy_mode));
    if (detector == 1 || punct == 0 || marking == 0) {
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "DFS_DBG detec_id = %d punc_bitmap = 0x%x sub_chan_marking = %d",
                 detector,
                 punct,
                 marking);
        return 0;
    }
    const uint32_t centre = whal_xmit_center_freq(c);
    for (uint32_t k = 0; k < count; k++) {
        // Bit 0 is the lowest sub-channel. For an 80 MHz channel centred on 5210, bit 2 stands for
        // 5210 - 40 + 10 + 40 = 5220.
        const uint32_t sub = centre - width / 2u + 10u + 20u * k;
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "DFS_DBG  punc_bitmap = 0x%x mask = 0x%x cur_freq = %d freq = %d",
                 punct,
                 1u << k,
                 sub,
                 freq);
        if ((punct >> k) & 1u && sub == freq)
            return 1;
    }
    return 0;
}

uint32_t wal_dfs_radar_in_obw(wal_pdev *pdev, uint32_t freq)
{
    if (pdev == nullptr)
        return 0;
    const wal_channel *dbw = dfs_chan(pdev);
    const wal_channel *cur = &pdev->cur_chan;
    // Only a DBW channel with a different PHY mode narrows the band. Otherwise the pdev operates
    // on its full channel, and each frequency it is asked about counts as inside.
    if (dbw != cur && dbw->phy_mode != cur->phy_mode) {
        const uint32_t width = mode_width(dbw->phy_mode);
        const uint32_t count = mode_subchan_count(dbw->phy_mode);
        const uint32_t centre = whal_xmit_center_freq(dbw);
        // For a 20 MHz DBW channel at 5180 the band runs from 5170 to 5190, so a hit on
        // sub-channel 5200 of the wider channel is reported as outside.
        const uint32_t start = centre - width / 2u;
        const uint32_t end = start + count * 20u;
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "DFS_DBG start_freq = %d end_freq = %d band_center_freq = %d ch_width_mhz = %d ch_width_count = %d "
                 "chan_width = %d freq = %d",
                 start,
                 end,
                 centre,
                 width,
                 count,
                 whal_xmit_mode_table_lookup(dbw->phy_mode),
                 freq);
        if (freq < start || freq > end)
            return 0;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "DFS_DBG Radar freq %d in OBW(%d %d)", freq, start, end);
        return 1;
    }
    // The log text means that no narrower channel is in force; the answer is still 1.
    WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "DFS_DBG Radar freq %d in Non-OBW", freq);
    return 1;
}

/* ---- radar detection and the NOL update ---------------------------------------------------- */

void wal_dfs_radar_ind(wal_dfs_radar_event *ev)
{
    // First half of the radar handling: it decides whether the hit concerns the channel in use,
    // stops the scheduler if so, and tells the WLAN layer. It leaves skip and radar_in_progress
    // behind for wal_dfs_process_radar_ind. The index check protects the array access that
    // follows.
    if (ev == nullptr || ev->pdev_idx >= WAL_SOC_MAX_PDEVS)
        return;
    wal_dfs_pdev_ctx *d = &g_dfs[ev->pdev_idx];
    wal_pdev *pdev = d->pdev;
    if (pdev == nullptr)
        return;
    d->stats.radar_inds++;
    // Assumed true until the sub-channel test below shows otherwise. With sub-channel marking off,
    // every hit therefore counts as being on the operating channel.
    d->radar_in_progress = 1;
    wal_dfs_adjust_segment(&pdev->cur_chan, pdev->cur_chan.flags, ev);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS segment Id %d offset %d use_nol = %d",
             ev->seg_id,
             (uint32_t)ev->freq_offset,
             d->dfs_use_nol);
    // Belongs to the current hit alone, so the verdict on an earlier hit has to be cleared.
    d->skip = 0;
    if (d->subchan_marking != 0) {
        uint32_t hits[WAL_DFS_HITS_MAX];
        const uint32_t n = wal_dfs_radar_subchans(pdev, ev, hits);
        for (uint32_t i = 0; i < n; i++) {
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "DFS Channel_freq = %d", hits[i]);
            // One punctured sub-channel among the hits is enough to skip the whole event, both for
            // the scheduler suspend below and for the list update.
            if (wal_dfs_subchan_punctured(pdev, ev->detector_id, d->subchan_marking, hits[i]) != 0) {
                WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "Skip DFS Entry add chan");
                d->skip = 1;
                break;
            }
        }
        // A single hit inside the operating bandwidth keeps the radar in progress. With no
        // matching sub-channel at all the flag stays false, so a hit outside the channel suspends
        // nothing.
        bool in_obw = false;
        for (uint32_t i = 0; i < n; i++)
            in_obw = in_obw || wal_dfs_radar_in_obw(pdev, hits[i]) != 0;
        if (!in_obw)
            d->radar_in_progress = 0;
    }
    if (d->radar_cb == nullptr)
        return;
    if (platform_get_fw_mode() != WAL_DFS_FW_MODE_FTM) {
        // The suspend comes before the callback, so the scheduler has stopped, or the bounded wait
        // has run out, by the time the WLAN layer hears of the radar. It needs a hit that is
        // unpunctured, inside the operating bandwidth and not marked no-suspend.
        if ((ev->flags & WAL_DFS_EVT_F_NO_SUSPEND) == 0 && d->skip == 0 && d->radar_in_progress != 0)
            send_sched_suspend(d);
        ev->flags &= ~WAL_DFS_EVT_F_NO_SUSPEND;
    }
    d->stats.radar_cb_calls++;
    // The callback gets the event after the correction, with segment and offset relative to the 80
    // MHz half and not as the detector sent them.
    d->radar_cb(ev);
}

void wal_dfs_process_radar_ind(wal_pdev *pdev, wal_dfs_radar_event *ev)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr || ev == nullptr)
        return;
    // With the list switched off nothing is recorded and no channel-switch timer is started; the
    // indication that ran before has still reached the callback.
    if (d->dfs_use_nol == 0) {
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "wal_dfs_process_radar_ind Skip segment Id %d offset %d",
                 ev->seg_id,
                 (uint32_t)ev->freq_offset);
        return;
    }
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "wal_dfs_process_radar_ind segment Id %d offset %d dfs_use_nol = %d",
             ev->seg_id,
             (uint32_t)ev->freq_offset,
             d->dfs_use_nol);
    wal_dfs_adjust_segment(&pdev->cur_chan, pdev->cur_chan.flags, ev);
    WLAN_LOG(
        WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "DFS segment Id %d offset %d", ev->seg_id, (uint32_t)ev->freq_offset);
    uint32_t list[WAL_DFS_MAX_SUBCHANS];
    // With marking on, only the sub-channels the radar touched are listed. With it off, all those
    // of the segment are.
    const uint32_t n = d->subchan_marking != 0 ? wal_dfs_radar_subchans(pdev, ev, list)
                                               : wal_dfs_chan_subchans(pdev, ev->seg_id, ev->detector_id, list);
    // Returns before the timer is touched, so a record that maps to no sub-channel leaves a
    // running channel-switch deadline as it is.
    if (n == 0 || n > WAL_DFS_MAX_SUBCHANS) {
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_ERR, "Invalid num channels: %d", n);
        return;
    }
    // Stopped here and started again at the end, so that the 550 ms count from the newest hit.
    csa_stop(d);
    uint32_t prev = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t f = list[i];
        // Drops adjacent repeats, which a hit without widening produces, and frequencies that are
        // not DFS channels. A repeat further apart, such as 5220, 5200, 5220 for a chirp at offset
        // 5 from 5210, still gets through, and nol_add merely restarts its entry.
        if (f == 0 || f == prev || phyrf_regulatory_IsDfsChan(f) == 0) {
            prev = f;
            continue;
        }
        prev = f;
        if (d->head == nullptr)
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, " adfs list is empty");
        if (d->skip != 0) {
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "Skip DFS Entry add chan\n");
            continue;
        }
        (void)nol_add(d, f);
    }
    nol_print(d);
    // The flag was set by wal_dfs_radar_ind for this same hit, which is why that call has to come
    // first.
    if (d->radar_in_progress != 0)
        csa_start(d);
    else
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "Radar is in non-operating band");
}

/* ---- NOL queries and upkeep ---------------------------------------------------------------- */

uint32_t wal_dfs_nol_check(wal_pdev *pdev, const uint32_t *freqs, uint32_t n, const uint32_t *skip)
{
    // Answers 1 as soon as one of the n frequencies is on the list, else 0. skip, when given, runs
    // parallel to freqs, and a non-zero element leaves that frequency out. An unattached pdev, a
    // disabled or an empty list all answer 0, meaning nothing forbids the channel.
    g_calls.nol_checks++;
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr || freqs == nullptr || n == 0 || d->dfs_use_nol == 0 || d->head == nullptr)
        return 0;
    d->stats.nol_checks++;
    const uint64_t now = cmnos_time_ms();
    uint32_t status = 0;
    for (uint32_t i = 0; i < n && status == 0; i++) {
        if (skip != nullptr && skip[i] != 0)
            continue;
        for (wal_dfs_nol_entry *e = d->head; e != nullptr; e = e->next) {
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "check NOL %d MHz / %d MHz", e->freq, e->width);
            // The entry's own expiry time decides, not its presence: the upkeep runs every 3 s and
            // may be late or not armed at all, and an overdue entry must not block the channel any
            // longer.
            if (e->freq == freqs[i] && e->width == WAL_DFS_NOL_WIDTH && e->expiry_ms > now) {
                WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "NOL check Failed");
                status = 1;
                break;
            }
        }
    }
    if (status != 0) {
        d->stats.nol_hits++;
        g_calls.nol_hits++;
    }
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG wal_dfs_nol_check for pdev_id %d numOfChannels %d,nolcheck_status %d",
             pdev->mac_id,
             n,
             status);
    return status;
}

uint32_t wal_dfs_nol_add(wal_pdev *pdev, uint32_t freq)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    // Adds 1 for a pdev without context to the results of nol_add, which are 0 for added or
    // restarted and 2 for a full pool.
    if (d == nullptr)
        return 1;
    return nol_add(d, freq);
}

void wal_dfs_nol_clear(wal_pdev *pdev)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return;
    WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "Clear NOL list %d", cmnos_thread_get_current_id());
    // On a 2.4 GHz channel the list is left as it is, so the 5 GHz entries outlive a clear made
    // from there. A frequency of 0, no channel set, does clear it.
    if (pdev->cur_chan.mhz != 0 && pdev->cur_chan.mhz < WAL_DFS_2G_LAST_MHZ) {
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "2G band : NOL is invalid");
        return;
    }
    // Each removal moves the head on, so the loop ends with an empty list and the tail back at the
    // head.
    while (d->head != nullptr) {
        wal_dfs_nol_entry *e = d->head;
        WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "removing NOL %d MHz / %d MHz", e->freq, e->width);
        nol_unlink(d, e);
    }
    timer_stop(&d->nol_timer, &d->nol_timer_blk);
}

uint8_t wal_dfs_nol_count(wal_pdev *pdev)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    return d != nullptr ? (uint8_t)d->nol_count : 0u;
}

void wal_dfs_nol_del_freq(wal_pdev *pdev, uint32_t freq)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return;
    wal_dfs_nol_entry *e = d->head;
    while (e != nullptr) {
        // Saved first, because nol_unlink clears the entry's next field and the walk would end at
        // the removed entry.
        wal_dfs_nol_entry *next = e->next;
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 "DFS_DBG delete NOL %d MHz / %d MHz for pdev_id %d",
                 e->freq,
                 e->width,
                 pdev->mac_id);
        if (e->freq == freq && e->width == WAL_DFS_NOL_WIDTH)
            nol_unlink(d, e);
        e = next;
    }
}

void wal_dfs_nol_expire(wal_pdev *pdev, uint64_t now_ms)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return;
    // The timer is taken off first and armed again below only if entries remain. This is what
    // keeps the periodic check going, and what ends it once the list is empty or its use has been
    // switched off.
    timer_stop(&d->nol_timer, &d->nol_timer_blk);
    if (d->dfs_use_nol == 0)
        return;
    uint32_t i = 0;
    wal_dfs_nol_entry *e = d->head;
    while (e != nullptr) {
        wal_dfs_nol_entry *next = e->next;
        // An entry that expires exactly at now_ms stays in the list until the next pass, yet
        // wal_dfs_nol_check already ignores it, since that asks for an expiry later than now.
        if (e->expiry_ms < now_ms) {
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "FreeElem %d", i);
            WLAN_LOG(WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, "removing NOL %d MHz / %d MHz", e->freq, e->width);
            nol_unlink(d, e);
        }
        e = next;
        i++;
    }
    if (d->head != nullptr)
        timer_start(&d->nol_timer, &d->nol_timer_blk, WAL_DFS_NOL_CHECK_US);
}

void wal_dfs_nol_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    // The argument is the pdev pointer given at the attach. If the pdev no longer matches its
    // context, wal_dfs_nol_expire does nothing.
    wal_dfs_nol_expire((wal_pdev *)(uintptr_t)arg, cmnos_time_ms());
}

uint32_t wal_dfs_nol_chan_check(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    // Looks at the primary 20 MHz channel alone; a listed sub-channel elsewhere in a wider channel
    // is not noticed here.
    const uint32_t f = pdev->cur_chan.mhz;
    return wal_dfs_nol_check(pdev, &f, 1, nullptr);
}

uint32_t wal_dfs_get_bw_flag(wal_pdev *pdev)
{
    (void)pdev;
    // Any non-zero answer becomes 1, and the pdev has no influence on it.
    return hcaTrxCmdSel_11764(PHYRF_TRX_KIND_DFS_BW) != 0 ? 1u : 0u;
}

uint32_t wal_dfs_is_dfs_active(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    // One DFS sub-channel makes the whole channel count as DFS, even when the primary is not one.
    // Frequencies from 5925 to 7125 MHz are answered without a lookup.
    const uint32_t f = pdev->cur_chan.mhz;
    if (f >= WAL_DFS_6G_FIRST_MHZ && f <= WAL_DFS_6G_LAST_MHZ)
        return 0;
    uint32_t subs[WAL_DFS_MAX_SUBCHANS];
    const uint32_t n = wal_dfs_chan_subchans(pdev, 0, 0, subs);
    for (uint32_t i = 0; i < n; i++)
        if (phyrf_regulatory_IsDfsChan(subs[i]) != 0)
            return 1;
    // Covers modes for which no sub-channels are listed, where the primary frequency has to
    // decide.
    return phyrf_regulatory_IsDfsChan(f);
}

/* ---- transmission around the channel switch ------------------------------------------------ */

void wal_dfs_suspend_tx(wal_pdev *pdev)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return;
    // The pending switch is cancelled before the other tests, so this happens even when the pdev
    // is already suspended or the list is not in use.
    csa_stop(d);
    if (d->dfs_use_nol == 0 || d->tx_suspended != 0)
        return;
    const uint32_t res = wal_tx_abort(pdev, WAL_DFS_TX_MODULE);
    // Zero means the abort failed. The MAC is then reset, and the pdev is marked suspended in
    // either case, so that a later wal_dfs_resume_tx releases the module again.
    if (res == 0) {
        d->stats.abort_failures++;
        (void)wal_dev_reset_hw(pdev->whal,
                               nullptr,
                               pdev->chan_change_flag,
                               WAL_DFS_ABORT_RESET_FLAG,
                               WAL_DFS_ABORT_RESET_REASON,
                               WAL_DFS_ABORT_RESET_REASON);
    }
    d->tx_suspended = 1;
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG suspend TX pdev_id %d Status=%d tx_abort_result %d abort_refcnt %d ts %dms",
             pdev->mac_id,
             d->tx_suspended,
             res,
             d->stats.abort_failures,
             ms_now());
}

void wal_dfs_resume_tx(wal_pdev *pdev)
{
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr || d->dfs_use_nol == 0)
        return;
    csa_stop(d);
    if (d->tx_suspended == 0)
        return;
    // Uses the same module as the abort in wal_dfs_suspend_tx. The tx_suspended test above keeps
    // the two paired, so a resume without a suspend releases nothing.
    const uint32_t res = wal_tx_abort_resume(pdev, 1, WAL_DFS_TX_MODULE);
    d->tx_suspended = 0;
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG resume TX pdev_id %d Status=%d tx_resume_result %d ts %dms",
             pdev->mac_id,
             d->tx_suspended,
             res,
             ms_now());
}

void wal_dfs_csa_timeout_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    // A stop made on another thread cannot take the timer off this thread's list; the cleared flag
    // is how that stop takes effect.
    if (d == nullptr || d->csa_pending == 0)
        return;
    const uint64_t now = cmnos_time_ms();
    // Example: a first hit at 0 ms lists the timer for 550 ms, and a second one at 300 ms on
    // another thread only moves the deadline to 850 ms. The handler runs at 550 ms, finds 300 ms
    // left and arms the timer for those.
    if (now < d->csa_deadline_ms) {
        /* restarted from another thread since this listing was made */
        timer_start(&d->csa_timer, &d->csa_timer_blk, (d->csa_deadline_ms - now) * 1000u);
        return;
    }
    d->csa_pending = 0;
    d->stats.csa_timeouts++;
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG csa_timeout_hdlr pdev_id %d sched_suspend_status %d dfs_use_nol %d",
             pdev->mac_id,
             d->sched_suspend_status,
             d->dfs_use_nol);
    // A non-zero status means the flush has been done or the scheduler was suspended by request,
    // so there is nothing more to do until wal_dfs_sched_resume clears it.
    if (d->dfs_use_nol == 0 || d->sched_suspend_status != 0)
        return;
    // Suspending aborts what is queued, and resuming directly afterwards opens the queues again.
    // The status is set last, so another timeout does not repeat the flush.
    wal_dfs_suspend_tx(pdev);
    wal_dfs_resume_tx(pdev);
    d->sched_suspend_status = 1;
}

uint32_t wal_dfs_sched_resume(wal_pdev *pdev)
{
    g_calls.sched_resumes++;
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr || d->dfs_use_nol == 0)
        return 0;
    csa_stop(d);
    // Without an earlier suspend no message is sent, so extra calls are harmless to the message
    // flow; the pending channel switch has been cancelled by then all the same.
    if (d->sched_suspend_status == 0)
        return 0;
    const uint32_t st = wal_tx_ctrl_msg_send(pdev);
    d->sched_suspend_status = 0;
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "DFS_DBG resume_SCHED pdev_id %d Status=%d ts %dms",
             pdev->mac_id,
             st,
             ms_now());
    return 0;
}

uint32_t wal_dfs_tx_suspend(wal_pdev *pdev)
{
    g_calls.tx_suspends++;
    wal_dfs_suspend_tx(pdev);
    return 0;
}

uint32_t wal_dfs_sched_suspend(wal_pdev *pdev)
{
    g_calls.sched_suspends++;
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    if (d == nullptr)
        return 0;
    // May block the caller for up to 200 ms while the scheduler thread handles the message. Unlike
    // the radar path, this does not look at dfs_use_nol or at the state of a hit.
    send_sched_suspend(d);
    d->sched_suspend_status = 1;
    return 0;
}

void wal_dfs_suspend_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p3;
    // Undoes the cast made by send_sched_suspend. The handler is meant for the scheduler thread
    // alone, and the assertion below enforces that after logging which thread it ran on.
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)p2;
    const uint32_t tid = cmnos_thread_get_current_id();
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             "%s: thread_id=%lx received DFS_SUSPEND msg\n",
             (uint32_t)(uintptr_t) "wal_dfs_suspend_msg_hdlr",
             tid);
    A_ASSERT(pdev != nullptr);
    if (tid != WLAN_THREAD_ID_SCHED0) {
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_ERR,
                 "WAL_DFS_SCHED_SUSPEND_HNDLR thrd_id = %d pdev_id = %d",
                 tid,
                 pdev->mac_id);
        A_ASSERT(tid == WLAN_THREAD_ID_SCHED0);
    }
    wal_dfs_pdev_ctx *d = ctx_of(pdev);
    // The context is needed for the counter and the semaphore only; the scheduler is suspended
    // even without one.
    if (d != nullptr)
        d->stats.suspend_msgs++;
    (void)sched_algo_pdev_suspend(pdev, WAL_DFS_SCHED_SUSPEND_MASK);
    // Raised after the suspend has returned, so the waiting thread goes on only when the scheduler
    // has really been told to stop. If that thread gave up earlier, the count remains and
    // send_sched_suspend drains it next time.
    if (d != nullptr)
        kora_sem_up(&d->suspend_done);
}

/* ---- USE_NOL ----------------------------------------------------------------------------------- */

void wal_dfs_set_use_nol(wal_pdev *pdev, uint32_t arg)
{
    (void)arg;
    if (g_use_nol.prepared == 0)
        return;
    // A repeated command leaves the running 20-minute window as it is and just adds its pdev to
    // the mask.
    if (g_use_nol.running == 0) {
        g_use_nol.running = 1;
        timer_start(&g_use_nol.timer, &g_use_nol.timer_blk, WAL_DFS_USE_NOL_US);
        WLAN_LOG(
            WAL_DFS_LOG_MODULE, WAL_DFS_LOG_INFO, " DFS WAL_PDEV_PARAM_SET_USE_NOL command received, Triggered Timer");
    }
    // The mask has 32 bits, so a larger mac_id could not be shifted into it.
    if (pdev == nullptr || pdev->mac_id >= 32u)
        return;
    g_use_nol.pdev_mask |= 1u << pdev->mac_id;
    // Leaves one AP vdev of the pdev able to transmit: the first in the list with both up bits
    // set. The other AP vdevs are paused under the test mode's module, and vdevs of other types
    // are passed over.
    wal_vdev *chosen = nullptr;
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        if (v->vdev_type != WAL_VDEV_TYPE_AP)
            continue;
        if (chosen == nullptr && (v->flags & WAL_DFS_VDEV_UP_BITS) == WAL_DFS_VDEV_UP_BITS) {
            chosen = v;
            WLAN_LOG(WAL_DFS_LOG_MODULE,
                     WAL_DFS_LOG_INFO,
                     " DFS WAL_PDEV_PARAM_SET_USE_NOL select AP vdev id %d to be unpaused & rest all paused",
                     v->vdev_id);
            continue;
        }
        (void)wal_vdev_tx_pause(v, WAL_DFS_USE_NOL_MODULE, nullptr, 0);
    }
    // No AP vdev was up, so the loop above has paused them all; the first one in the list is
    // released again. A pdev without AP vdev ends here.
    if (chosen == nullptr) {
        for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next)
            if (v->vdev_type == WAL_VDEV_TYPE_AP) {
                chosen = v;
                break;
            }
        if (chosen == nullptr)
            return;
        (void)wal_vdev_tx_unpause(chosen, WAL_DFS_USE_NOL_MODULE, nullptr);
        WLAN_LOG(WAL_DFS_LOG_MODULE,
                 WAL_DFS_LOG_INFO,
                 " DFS WAL_PDEV_PARAM_SET_USE_NOL use first vdev id %d to be unpaused as all AP vdev are down",
                 chosen->vdev_id);
    }
    // Among the chosen vdev's peers, those with a skip flag are ignored and the first remaining
    // one is spared. Each one after it gets a transmit control request for the test mode's module.
    bool first = true;
    for (wal_peer *p = chosen->peer_head; p != nullptr; p = p->next) {
        if ((p->flags & WAL_DFS_PEER_SKIP_FLAGS) != 0)
            continue;
        if (first) {
            first = false;
            continue;
        }
        (void)wal_peer_tx_ctrl_req_send(p, WAL_DFS_USE_NOL_MODULE, 0xFFFFFFFFu, 1, nullptr, 0);
    }
}

void wal_dfs_disable_nol_tx_timeout_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        // Just the pdevs that asked for the test mode are paused, and this time all their vdevs,
        // including the AP that was left running and those that are not APs.
        if ((g_use_nol.pdev_mask & (1u << i)) == 0 || soc == nullptr || soc->pdevs[i] == nullptr)
            continue;
        for (wal_vdev *v = (wal_vdev *)soc->pdevs[i]->vdev_list_head; v != nullptr; v = v->next)
            (void)wal_vdev_tx_pause(v, WAL_DFS_USE_NOL_MODULE, nullptr, 0);
    }
    g_use_nol.blocked = 1;
    timer_start(&g_use_nol.block_timer, &g_use_nol.block_timer_blk, WAL_DFS_BLOCK_ALL_US);
    WLAN_LOG(WAL_DFS_LOG_MODULE,
             WAL_DFS_LOG_INFO,
             " DFS wal_dfs_disable_nol_tx_timeout_hdlr Blocking all tx activity Timer Triggered for 1 min ");
}

/* The end of the blocked minute: the test mode is over, and transmission
 * stays paused for module 43 (nothing here releases it), so the pdevs do
 * not transmit again on channels the test put out of use. */
void wal_dfs_block_all_timeout_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    // Lets the next wal_dfs_set_use_nol open a new 20-minute window.
    g_use_nol.running = 0;
}

const wal_dfs_calls *wal_dfs_calls_get(void) { return &g_calls; }

/* Tests: every context and the soc state start over; the pdevs attached
 * keep their context, emptied (the pdev itself is not read: a test's
 * hand-made pdev may be gone). */
void wal_dfs_calls_reset(void)
{
    g_calls = wal_dfs_calls{};
    for (wal_dfs_pdev_ctx &d : g_dfs) {
        wal_pdev *pdev = d.pdev;
        if (pdev == nullptr)
            continue;
        timer_stop(&d.nol_timer, &d.nol_timer_blk);
        timer_stop(&d.csa_timer, &d.csa_timer_blk);
        d.csa_pending = 0;
        // Emptying the pool drops the entries without unlinking them, so the head, the tail and
        // the count must be reset along with it; otherwise the list would still lead into cleared
        // slots.
        memset(d.pool, 0, sizeof(d.pool));
        d.head = nullptr;
        d.tail = &d.head;
        d.nol_count = 0;
        d.dfs_use_nol = 1;
        d.subchan_marking = 1;
        d.tx_suspended = 0;
        d.sched_suspend_status = 0;
        d.radar_in_progress = 0;
        d.skip = 0;
        d.enabled_subchans = 0xFFFFu;
        d.punct_override = 0;
        d.stats = wal_dfs_stats{};
    }
    // Before the first pdev attach these timers have no handlers set and are left untouched.
    if (g_use_nol.prepared != 0) {
        timer_stop(&g_use_nol.timer, &g_use_nol.timer_blk);
        timer_stop(&g_use_nol.block_timer, &g_use_nol.block_timer_blk);
    }
    g_use_nol.running = 0;
    g_use_nol.pdev_mask = 0;
    g_use_nol.blocked = 0;
}
