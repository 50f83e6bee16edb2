/*
 * Dynamic home-channel scheduling.
 *
 * While a MAC serves two home channels the off-channel scheduler splits
 * its time by their quotas.  This scheduler samples the MAC's CCA counters
 * (the device's channel statistics, brought up to the MAC at each sample
 * and taken in microseconds) between the channel manager's arrival and
 * departure calls, and every period (2048 ms, a periodic timer on
 * "WLAN RT0") turns them into a
 * utilisation per channel and moves quota towards the busier channel,
 * within the limits of the resource manager's configuration.  New quotas
 * go to the scheduler through resmgr_set_ch_param, which also tells the
 * host (event 0x21001, mode 2).
 *
 * It balances only while it is active: the host enabled it (command
 * 0x21001) and no firmware module vetoes it.  The virtual-channel manager
 * restarts it whenever the home-channel count changes.  The counters are
 * free-running 32-bit values; deltas are taken modulo 2^32 and the sums
 * saturate, so a long period or a counter wrap never turns into a wrong
 * quota through overflow.  The first vdev up on the MAC clears the
 * device's counters (wlan_pdev_cca_snapshot); a stay during which that
 * happened is left out of the period, as its two samples count from
 * different starts.
 */
#include "wlan/resmgr/resmgr_dyn_sch.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev_pause.h"

#define RESMGR_DYN_LOG_MODULE 6u
#define RESMGR_DYN_LOG_INFO 3u

/* A lower utilisation at or below this lets the hi channel pass the
 * largest dynamic quota by 10. */
#define RESMGR_DYN_SCH_IDLE_UTIL 9u
#define RESMGR_DYN_SCH_IDLE_BONUS 10u

static uint32_t resmgr_dyn_sch_now(void)
{
    return resmgr_ocs_time != nullptr ? resmgr_ocs_time() : (uint32_t)plat_get_time_us();
}

static uint32_t sat_add(uint32_t a, uint64_t b)
{
    const uint64_t s = (uint64_t)a + b;
    return s > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)s;
}

static void resmgr_dyn_sch_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    resmgr_dyn_sch_period(reinterpret_cast<resmgr_dyn_sch_ctx *>((uintptr_t)arg));
}

static void resmgr_dyn_sch_timer_stop(resmgr_dyn_sch_ctx *ctx)
{
    if (ctx->timer_blk != nullptr)
        cmnos_timer_disarm_on(ctx->timer_blk, &ctx->timer);
}

/* Disarms first: setting the quotas may have restarted the scheduler
 * already (the arbitration releases or vetoes it). */
static void resmgr_dyn_sch_timer_start(resmgr_dyn_sch_ctx *ctx)
{
    if (ctx->timer_blk == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    cmnos_timer_disarm_on(ctx->timer_blk, &ctx->timer);
    cmnos_timer_arm_on(ctx->timer_blk, &ctx->timer, (uint64_t)ctx->period_ms * 1000u, 1);
}

resmgr_dyn_sch_ctx *resmgr_dyn_sch_create(resmgr *rm, wal_pdev *pdev)
{
    auto *ctx = static_cast<resmgr_dyn_sch_ctx *>(resmgr_alloc(sizeof(resmgr_dyn_sch_ctx)));
    memset(ctx, 0, sizeof(*ctx));
    ctx->flags = RESMGR_DYN_SCH_F_ACTIVE | RESMGR_DYN_SCH_F_HOST_EN;
    ctx->period_ms = RESMGR_DYN_SCH_PERIOD_MS;
    ctx->rm = rm;
    ctx->dev = rm != nullptr ? rm->dev : nullptr;
    ctx->pdev = pdev;
    ctx->fw_veto_bmap = 0;
    plat_timer_init(&ctx->timer, resmgr_dyn_sch_timer_fn, (uint32_t)(uintptr_t)ctx);
    /* The period runs on the creating thread ("WLAN RT0"), whatever thread
     * later restarts it. */
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (cmnos_thread_has_timers(blk))
        ctx->timer_blk = blk;
    return ctx;
}

bool resmgr_dyn_sch_is_balancing(const resmgr_dyn_sch_ctx *ctx)
{
    const uint8_t both = RESMGR_DYN_SCH_F_ACTIVE | RESMGR_DYN_SCH_F_BALANCING;
    return ctx != nullptr && (ctx->flags & both) == both;
}

uint32_t resmgr_dyn_sch_read_counters(const resmgr_dyn_sch_ctx *ctx, uint32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    const wlan_ctx *dev = ctx->dev;
    if (dev == nullptr)
        return 0;
    const uint32_t macs = dev->dev_count < WLAN_NUM_MACS ? dev->dev_count : WLAN_NUM_MACS;
    for (uint32_t m = 0; m < macs; m++) {
        wlan_pdev *p = dev->pdevs[m];
        if (p == nullptr || p->wal_dev != ctx->pdev)
            continue;
        /* Brought up to the MAC's counters; where they cannot be read the
         * device's counters stand as they are. */
        (void)wlan_pdev_chan_stats_update(p);
        for (uint32_t i = 0; i < 3; i++)
            out[i] = (uint32_t)(p->cca.counters[i] / WLAN_PDEV_CCA_SCALE);
        return p->cca_epoch;
    }
    return 0;
}

/* ---- enable and restart ------------------------------------------------------------ */

void resmgr_dyn_sch_enable(resmgr_dyn_sch_ctx *ctx, uint32_t by_fw, uint32_t enable, uint32_t module_id)
{
    if (ctx == nullptr)
        return;
    if (by_fw == 0) {
        if (enable)
            ctx->flags |= RESMGR_DYN_SCH_F_HOST_EN;
        else
            ctx->flags &= (uint8_t)~RESMGR_DYN_SCH_F_HOST_EN;
    } else {
        if (module_id > RESMGR_DYN_SCH_MAX_MODULE_ID)
            return;
        const uint32_t mask = wlan_module_id_to_mask(module_id);
        if (mask == 0) {
            /* The module has no bit in a 32-bit word: nothing to record. */
            cmnos_error_trace_record();
            return;
        }
        if (enable)
            ctx->fw_veto_bmap &= ~mask;
        else
            ctx->fw_veto_bmap |= mask;
    }
    const bool active = (ctx->flags & RESMGR_DYN_SCH_F_HOST_EN) != 0 && ctx->fw_veto_bmap == 0;
    if (active != ((ctx->flags & RESMGR_DYN_SCH_F_ACTIVE) != 0)) {
        ctx->flags ^= RESMGR_DYN_SCH_F_ACTIVE;
        resmgr_dyn_sch_restart(ctx);
    }
    WLAN_LOG(RESMGR_DYN_LOG_MODULE, RESMGR_DYN_LOG_INFO,
             "RESMGR_DYN_SCH_ENABLE  enable = 0x%x fw_disable_bmap = 0x%x",
             (uint32_t)(ctx->flags & RESMGR_DYN_SCH_F_ACTIVE) |
                 ((ctx->flags & RESMGR_DYN_SCH_F_HOST_EN) != 0 ? 0x100u : 0u),
             ctx->fw_veto_bmap);
}

void resmgr_dyn_sch_restart(resmgr_dyn_sch_ctx *ctx)
{
    if (ctx == nullptr)
        return;
    ctx->flags &= (uint8_t)~(RESMGR_DYN_SCH_F_BALANCING | RESMGR_DYN_SCH_F_SAMPLING);
    resmgr_dyn_sch_timer_stop(ctx);
    if ((ctx->flags & RESMGR_DYN_SCH_F_ACTIVE) && ctx->rm != nullptr && ctx->rm->cfg != nullptr) {
        resmgr_chan home[2] = {};
        if (resmgr_vcm_get_link_info(ctx->rm, ctx->pdev, home, 2) == 2) {
            const uint8_t equal = (uint8_t)ctx->rm->cfg->dyn_equal;
            memset(ctx->stats, 0, sizeof(ctx->stats));
            resmgr_ch_param ent[2] = {};
            for (uint32_t i = 0; i < 2; i++) {
                ctx->chan[i].chan_mhz = home[i].chan_mhz;
                ctx->chan[i].band_center_freq2 = home[i].band_center_freq2;
                ctx->chan[i].dfs = home[i].flags & RESMGR_CHAN_F_DFS;
                ctx->stats[i].quota = equal;
                ent[i].chan_mhz = home[i].chan_mhz;
                ent[i].value = equal;
            }
            ctx->flags |= RESMGR_DYN_SCH_F_BALANCING;
            resmgr_set_ch_param(ctx->rm, ctx->pdev, ent, RESMGR_CH_PARAM_QUOTA, 2);
            if (resmgr_dyn_sch_is_balancing(ctx))
                resmgr_dyn_sch_timer_start(ctx);
        }
    }
    WLAN_LOG(RESMGR_DYN_LOG_MODULE, RESMGR_DYN_LOG_INFO, "RESMGR_DYN_SCH_ACTIVE  is_active = %d",
             (ctx->flags & RESMGR_DYN_SCH_F_BALANCING) != 0 ? 1u : 0u);
}

/* ---- sampling ------------------------------------------------------------------------- */

/* Index of the record that is chan, or -1. */
static int32_t resmgr_dyn_sch_match(const resmgr_dyn_sch_ctx *ctx, const resmgr_chan *chan)
{
    if (chan == nullptr)
        return -1;
    for (uint32_t i = 0; i < 2; i++)
        if (ctx->chan[i].chan_mhz == chan->chan_mhz && ctx->chan[i].band_center_freq2 == chan->band_center_freq2 &&
            ctx->chan[i].dfs == (chan->flags & RESMGR_CHAN_F_DFS))
            return (int32_t)i;
    return -1;
}

void resmgr_dyn_sch_chan_arrive(resmgr_dyn_sch_ctx *ctx, const resmgr_chan *chan)
{
    if (!resmgr_dyn_sch_is_balancing(ctx) || resmgr_dyn_sch_match(ctx, chan) < 0)
        return;
    ctx->cnt_epoch = resmgr_dyn_sch_read_counters(ctx, ctx->cnt_snap);
    ctx->arrive_us = resmgr_dyn_sch_now();
    ctx->flags |= RESMGR_DYN_SCH_F_SAMPLING;
}

void resmgr_dyn_sch_chan_depart(resmgr_dyn_sch_ctx *ctx, const resmgr_chan *chan)
{
    if (!resmgr_dyn_sch_is_balancing(ctx) || !(ctx->flags & RESMGR_DYN_SCH_F_SAMPLING))
        return;
    ctx->flags &= (uint8_t)~RESMGR_DYN_SCH_F_SAMPLING;
    const int32_t i = resmgr_dyn_sch_match(ctx, chan);
    if (i < 0)
        return;
    /* When the device's counters were cleared during the stay (a first
     * vdev up on the MAC), the two samples count from different starts and
     * their difference would read as a wrap: the stay is left out. */
    uint32_t c[3];
    if (resmgr_dyn_sch_read_counters(ctx, c) != ctx->cnt_epoch)
        return;
    const uint32_t elapsed = resmgr_dyn_sch_now() - ctx->arrive_us;
    const uint64_t d1 = (uint32_t)(c[0] - ctx->cnt_snap[0]);
    const uint64_t busy = (uint64_t)(uint32_t)(c[1] - ctx->cnt_snap[1]) + (uint32_t)(c[2] - ctx->cnt_snap[2]);
    const uint64_t plus = busy + elapsed;
    resmgr_dyn_sch_stats *st = &ctx->stats[i];
    st->time_on_chan = sat_add(st->time_on_chan, elapsed);
    st->busy = sat_add(st->busy, busy);
    st->total = sat_add(st->total, plus > d1 ? plus - d1 : 0);
}

/* ---- the period --------------------------------------------------------------------- */

static uint8_t resmgr_dyn_sch_util(const resmgr_dyn_sch_stats *st)
{
    if (st->total == 0)
        return 100;
    const uint64_t u = (uint64_t)st->busy * 100u / st->total;
    return u > 100 ? 100 : (uint8_t)u;
}

void resmgr_dyn_sch_period(resmgr_dyn_sch_ctx *ctx)
{
    if (!resmgr_dyn_sch_is_balancing(ctx) || ctx->rm == nullptr || ctx->rm->cfg == nullptr)
        return;
    const resmgr_cfg *cfg = ctx->rm->cfg;
    uint8_t util[2];
    for (uint32_t i = 0; i < 2; i++) {
        util[i] = resmgr_dyn_sch_util(&ctx->stats[i]);
        ctx->stats[i].busy = 0;
        ctx->stats[i].total = 0;
        ctx->stats[i].time_on_chan = 0;
    }
    WLAN_LOG(RESMGR_DYN_LOG_MODULE, RESMGR_DYN_LOG_INFO,
             "RESMGR_DYN_SCH_TOT_UTIL_PER  chan0_mhz = %d chan0_util_percentage = %d chan1_mhz = %d "
             "chan1_util_percentage = %d",
             ctx->chan[0].chan_mhz, util[0], ctx->chan[1].chan_mhz, util[1]);

    const uint32_t hi = util[1] > util[0] ? 1u : 0u;
    const uint32_t lo = 1u - hi;
    const uint32_t uh = util[hi], ul = util[lo];
    const uint32_t total = cfg->dyn_total, equal = cfg->dyn_equal, max = cfg->dyn_max;
    uint32_t qh = ctx->stats[hi].quota, ql = ctx->stats[lo].quota;

    if (uh <= cfg->dyn_busy) {
        qh = ql = equal;
    } else if (ul >= cfg->dyn_both_busy) {
        if (ctx->stats[0].prev_util > cfg->dyn_busy && ctx->stats[1].prev_util > cfg->dyn_busy) {
            /* Both stay busy: the smaller share creeps back towards even. */
            uint32_t *small = qh < ql ? &qh : &ql;
            uint32_t *other = qh < ql ? &ql : &qh;
            const uint32_t grown = *small + cfg->dyn_small_step;
            *small = grown < equal ? grown : equal;
            *other = total > *small ? total - *small : 0;
        } else {
            qh = ql = equal;
        }
    } else if (uh - ul > cfg->dyn_diff) {
        if (!(qh >= ql && ul >= cfg->dyn_keep)) {
            const uint32_t grown = qh + cfg->dyn_step;
            qh = grown < max ? grown : max;
            ql = total > qh ? total - qh : 0;
        }
        if (qh == max && ul <= RESMGR_DYN_SCH_IDLE_UTIL) {
            qh += RESMGR_DYN_SCH_IDLE_BONUS;
            ql = total > qh ? total - qh : 0;
        }
    }
    ctx->stats[0].prev_util = util[0];
    ctx->stats[1].prev_util = util[1];
    WLAN_LOG(RESMGR_DYN_LOG_MODULE, RESMGR_DYN_LOG_INFO,
             "RESMGR_DYN_SCH_HOME_CH_QUOTA  chan0_mhz = %d ch0_new_quota = %d chan1_mhz = %d ch1_new_quota = %d",
             ctx->chan[hi].chan_mhz, qh, ctx->chan[lo].chan_mhz, ql);
    if (qh == ctx->stats[hi].quota)
        return;
    ctx->stats[hi].quota = (uint8_t)qh;
    ctx->stats[lo].quota = (uint8_t)ql;
    const resmgr_ch_param ent[2] = {{ctx->chan[hi].chan_mhz, 0, qh}, {ctx->chan[lo].chan_mhz, 0, ql}};
    resmgr_set_ch_param(ctx->rm, ctx->pdev, ent, RESMGR_CH_PARAM_QUOTA, 2);
}
