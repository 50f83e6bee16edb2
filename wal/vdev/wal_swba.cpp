/*
 * Software beacon alert (SWBA).
 *
 * wal_swba_set_and_fire (pdev owning thread) chooses the common slot
 * period of the pdev's beaconing vdevs, gives each a beacon slot, a
 * countdown and a reload, publishes pdev event 0x1000 and programs the
 * TBTT timer of the calling vdev's TSF with the SWBA interrupt disabled
 * around it.  swba_intr (interrupt thread, one call per alert) works out
 * which vdevs beacon now, checks the hardware next TBTT against the TSF
 * arithmetic, reprograms the timer when it drifted and publishes pdev
 * event 0x800 with the map.  Everything of a pdev runs on its own threads
 * in that order, so nothing is locked.  A slot period of 0 or one longer
 * than a vdev's interval is refused, never divided by.
 */
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_intr.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"

#define WAL_SWBA_LOG_MODULE 5u
#define WAL_SWBA_LOG_INFO 3u
#define WAL_SWBA_LOG_ERR 1u

static wal_swba_ctx g_swba_ctx[WAL_SOC_MAX_PDEVS];

wal_swba_ctx *wal_swba_ctx_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_swba_ctx[pdev->mac_id];
}

void wal_swba_ctx_reset(void)
{
    memset(g_swba_ctx, 0, sizeof(g_swba_ctx));
}

static uint32_t vdev_slots(const wal_pdev *pdev)
{
    if (pdev->vdev_table == nullptr)
        return 0;
    return pdev->max_vdevs < WAL_SWBA_MAP_VDEVS ? pdev->max_vdevs : WAL_SWBA_MAP_VDEVS;
}

static wal_vdev *vdev_at(const wal_pdev *pdev, uint32_t i) { return (wal_vdev *)pdev->vdev_table[i]; }

bool wal_swba_vdev_beacons(wal_pdev *pdev, const wal_vdev *vdev)
{
    if (vdev == nullptr || !wal_vdev_is_beaconing(vdev))
        return false;
    const wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    return (vdev->flags & WAL_VDEV_FLAG_UP) != 0 || (ctx != nullptr && ctx->bcn_prog_direct != 0);
}

static bool map_test(const uint32_t *map, uint32_t i) { return (map[i / 32] >> (i % 32) & 1u) != 0; }
static void map_set(uint32_t *map, uint32_t i) { map[i / 32] |= 1u << (i % 32); }
static bool map_empty(const uint32_t *map)
{
    for (uint32_t w = 0; w < WAL_SWBA_MAP_WORDS; w++)
        if (map[w] != 0)
            return false;
    return true;
}

static uint32_t gcd(uint32_t a, uint32_t b)
{
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

void wal_swba_bcn_intval_update(wal_pdev *pdev)
{
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    if (ctx == nullptr)
        return;
    uint32_t mn = 0, g = 0;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        const wal_vdev *v = vdev_at(pdev, i);
        if (!wal_swba_vdev_beacons(pdev, v))
            continue;
        const uint32_t iv = wal_vdev_beacon_intval(v);
        mn = mn == 0 || iv < mn ? iv : mn;
        g = g == 0 ? iv : gcd(g, iv);
    }
    ctx->bcn_intval_min = mn;
    ctx->bcn_intval_gcd = g;
}

static void slot_set(wal_vdev_bcn_state *st, uint32_t slot)
{
    st->swba_flags = (uint8_t)((st->swba_flags & 3u) | ((slot & 0x3Fu) << WAL_SWBA_VF_SLOT_SHIFT));
}

static uint32_t slot_of(const wal_vdev_bcn_state *st) { return st->swba_flags >> WAL_SWBA_VF_SLOT_SHIFT; }

/* Gives every up beaconing vdev without a reload its countdown, reload,
 * first beacon time and slot number (see the module block). */
static void slot_assign(wal_pdev *pdev, wal_swba_ctx *ctx, uint64_t base, uint32_t p)
{
    const uint32_t n_slots = vdev_slots(pdev);
    const bool burst_each =
        ctx->cfg.mode == WAL_SWBA_MODE_BURST && ctx->burst_owner == nullptr && ctx->burst_restricted == 0;
    for (uint32_t i = 0; i < n_slots; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (v == nullptr || (v->flags & WAL_VDEV_FLAG_UP) == 0 || !wal_vdev_is_beaconing(v))
            continue;
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        if (st == nullptr || st->reload != 0)
            continue;
        const uint32_t iv = wal_vdev_beacon_intval(v);
        const uint32_t n = iv / p;
        uint32_t c = (st->swba_flags & WAL_SWBA_VF_BASE) != 0 ? 1u : (uint32_t)((iv - base % iv) / p + 1u);
        st->reload = n;
        st->countdown = c;
        st->next_beacon_tsf = base + (uint64_t)(c - 1u) * p;
        slot_set(st, 0);
        if (burst_each) {
            st->countdown = 1;
            continue;
        }
        uint32_t k = 0, s = 0;
        for (uint32_t j = i + 1; j < n_slots; j++) {
            wal_vdev *w = vdev_at(pdev, j);
            if (w == nullptr || (w->flags & WAL_VDEV_FLAG_UP) == 0 || !wal_vdev_is_beaconing(w))
                continue;
            wal_vdev_bcn_state *ws = wal_vdev_bcn_state_get(w);
            if (ws == nullptr || ws->reload != 0 || wal_vdev_beacon_intval(w) != iv)
                continue;
            k++;
            s = s + 1u == n ? 0u : s + 1u;
            ws->countdown = c + k;
            ws->reload = n;
            ws->next_beacon_tsf = base + (uint64_t)(c + k - 1u) * p;
            slot_set(ws, s);
        }
    }
}

static void timer_program(wal_vdev *vdev, uint64_t next, uint32_t period)
{
    whal_dev *h = vdev->pdev->whal;
    whal_tbtt_timer_rec rec = {};
    rec.next_tbtt = next;
    rec.period = period;
    rec.pre_alert = WHAL_TBTT_PRE_ALERT_US;
    rec.kind = vdev->vdev_type == WAL_VDEV_TYPE_AP ? WHAL_TBTT_KIND_AP : 0u;
    whal_intr_disable(h, 1u << WHAL_INTR_SWBA_BIT);
    whal_tbtt_timer_program(h, vdev->tsf_id, &rec);
    whal_intr_enable(h, 1u << WHAL_INTR_SWBA_BIT);
}

static void publish_prog(wal_pdev *pdev, wal_swba_ctx *ctx, const uint32_t *map)
{
    wal_pdev_event evt = {};
    wal_swba_prog_evt *p = (wal_swba_prog_evt *)evt.payload;
    p->mode = ctx->cfg.mode;
    p->slot_period = ctx->slot_period;
    memcpy(p->map, map, sizeof(p->map));
    for (uint32_t i = 0; ctx->cfg.mode == WAL_SWBA_MODE_STAGGERED && i < WAL_SWBA_PROG_TIMES && i < vdev_slots(pdev);
         i++) {
        const wal_vdev *v = vdev_at(pdev, i);
        if (v == nullptr || !map_test(map, i))
            continue;
        const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        p->first_time[i] = ctx->cfg.sta_offset + ctx->slot_period * slot_of(st);
    }
    ctx->last_prog = *p;
    ctx->prog_evts++;
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_BCN_PROG);
}

void wal_swba_set_and_fire(wal_vdev *vdev, wal_swba_cfg *cfg, uint32_t tbtt_offset)
{
    if (vdev == nullptr || cfg == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    if (ctx == nullptr)
        return;
    whal_dev *h = pdev->whal;
    ctx->cfg = *cfg;
    ctx->runs++;
    ctx->last_vdev = vdev;
    ctx->last_tbtt_offset = tbtt_offset;
    ctx->burst_restricted = 0;
    ctx->alerted_tbtt = 0;
    wal_swba_bcn_intval_update(pdev);

    uint32_t map[WAL_SWBA_MAP_WORDS] = {};
    uint32_t n = 0, n_base = 0;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (!wal_swba_vdev_beacons(pdev, v))
            continue;
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        n++;
        map_set(map, i);
        if ((v->flags & WAL_BCN_VFLAG_23) != 0)
            ctx->burst_restricted = 1;
        st->countdown = 0;
        st->reload = 0;
        st->swba_flags &= (uint8_t) ~(WAL_SWBA_VF_BASE | WAL_SWBA_VF_PENDING);
        if (wal_vdev_beacon_intval(v) == ctx->bcn_intval_min) {
            st->swba_flags |= WAL_SWBA_VF_BASE;
            n_base++;
        }
    }
    cfg->num_bcn_vdevs = n;
    ctx->cfg.num_bcn_vdevs = n;
    whal_intr_disable(h, 1u << WHAL_INTR_SWBA_BIT);
    if (n == 0)
        return;

    const uint32_t mn = ctx->bcn_intval_min;
    uint32_t p = 0;
    switch (cfg->mode) {
    case WAL_SWBA_MODE_STAGGERED:
    case WAL_SWBA_MODE_SINGLE: p = ctx->bcn_intval_gcd == mn ? mn / n_base : ctx->bcn_intval_gcd; break;
    case WAL_SWBA_MODE_BURST:
        if (ctx->bcn_prog_direct == 0) {
            uint32_t cnt = 0;
            memset(map, 0, sizeof(map));
            wal_swba_burst_map(pdev, &cnt, map);
        }
        p = ctx->burst_owner != nullptr || ctx->burst_restricted != 0 ? ctx->bcn_intval_gcd : cfg->param;
        break;
    default: p = cfg->period; break;
    }
    if (p == 0 || p > mn) {
        WLAN_LOG(
            WAL_SWBA_LOG_MODULE, WAL_SWBA_LOG_ERR, "wal_swba_set_and_fire: slot period %u refused, interval %u", p, mn);
        return;
    }
    ctx->slot_period = p;

    const uint64_t tsf = wal_vdev_get_bss_tsf64(vdev);
    uint32_t until = mn - (uint32_t)(tsf % mn);
    if (until < WAL_SWBA_GUARD_US)
        until += mn;
    const uint64_t next = tsf + cfg->sta_offset + until;
    const uint32_t slot = (uint32_t)(next % mn) / p;
    WLAN_LOG(WAL_SWBA_LOG_MODULE,
             WAL_SWBA_LOG_INFO,
             "wal_swba_set_and_fire: cur_tsf=0x%x, sta_offset=0x%x, next_beacon=0x%x, next_beacon_slot=%u, "
             "time_until_next_tbtt = %u",
             (uint32_t)tsf,
             cfg->sta_offset,
             (uint32_t)next,
             slot,
             until);

    const uint32_t period = cfg->mode == WAL_SWBA_MODE_SINGLE ? 0xFFFFFFFFu : p;
    if (ctx->bcn_prog_direct == 0) {
        slot_assign(pdev, ctx, next, p);
        if (cfg->mode == WAL_SWBA_MODE_BURST) {
            for (uint32_t i = 0; i < vdev_slots(pdev); i++)
                if (map_test(map, i))
                    wal_vdev_bcn_state_get(vdev_at(pdev, i))->next_beacon_tsf = next;
        }
        publish_prog(pdev, ctx, map);
    }
    timer_program(vdev, next, period);
}

uint32_t wal_swba_countdown_step(wal_pdev *pdev, uint32_t map[WAL_SWBA_MAP_WORDS])
{
    uint32_t due = 0;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (!wal_swba_vdev_beacons(pdev, v))
            continue;
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        if (st->reload == 0)
            continue;
        if (st->countdown > 0)
            st->countdown--;
        if (st->countdown == 0) {
            st->countdown = st->reload;
            st->swba_flags |= WAL_SWBA_VF_PENDING;
            map_set(map, i);
            due++;
        }
    }
    return due;
}

void wal_swba_burst_map(wal_pdev *pdev, uint32_t *count, uint32_t map[WAL_SWBA_MAP_WORDS])
{
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    if (ctx != nullptr && ctx->burst_owner != nullptr) {
        *count = wal_swba_countdown_step(pdev, map);
        return;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        if (!wal_swba_vdev_beacons(pdev, vdev_at(pdev, i)))
            continue;
        map_set(map, i);
        n++;
    }
    *count = n;
}

void wal_swba_tbtt_update(wal_pdev *pdev)
{
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    if (ctx == nullptr || ctx->bcn_intval_min == 0)
        return;
    const uint32_t mn = ctx->bcn_intval_min;
    for (uint32_t slot = 0; slot < WHAL_TBTT_TIMERS; slot++) {
        for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
            wal_vdev *v = vdev_at(pdev, i);
            if (v == nullptr || v->tsf_id != slot || !wal_swba_vdev_beacons(pdev, v))
                continue;
            const uint64_t tsf = wal_vdev_get_bss_tsf64(v);
            uint64_t next = tsf - tsf % mn + mn;
            if (next - tsf < WAL_SWBA_GUARD_US)
                next += mn;
            if (whal_get_next_tbtt(pdev->whal, slot) != next)
                timer_program(v, next, mn);
            break;
        }
    }
}

static void publish_swba(wal_pdev *pdev, wal_swba_ctx *ctx, const uint32_t *map)
{
    wal_pdev_event evt = {};
    wal_swba_evt *e = (wal_swba_evt *)evt.payload;
    e->pdev_idx = pdev->mac_id;
    e->map0 = map[0];
    for (uint32_t w = 1; w < WAL_SWBA_MAP_WORDS; w++)
        e->map_hi[w - 1] = map[w];
    ctx->last_evt = *e;
    ctx->swba_evts++;
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_SWBA);
}

static uint32_t lowest(const uint32_t *map)
{
    for (uint32_t i = 0; i < WAL_SWBA_MAP_VDEVS; i++)
        if (map_test(map, i))
            return i;
    return WAL_SWBA_MAP_VDEVS;
}

/* The vdevs that beacon at next: a pending vdev whose slot number is the
 * slot of next, and a vdev not pending whose next beacon lies within the
 * slot window of next. */
static void slot_map(wal_pdev *pdev, const wal_swba_ctx *ctx, uint64_t next, uint32_t *out)
{
    memset(out, 0, WAL_SWBA_MAP_WORDS * sizeof(uint32_t));
    const uint32_t slot = (uint32_t)(next % ctx->bcn_intval_min) / ctx->slot_period;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (!wal_swba_vdev_beacons(pdev, v))
            continue;
        const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        if (st->reload == 0)
            continue;
        if ((st->swba_flags & WAL_SWBA_VF_PENDING) != 0) {
            if (slot_of(st) == slot)
                map_set(out, i);
            continue;
        }
        const uint64_t d = st->next_beacon_tsf > next ? st->next_beacon_tsf - next : next - st->next_beacon_tsf;
        if (d <= WAL_SWBA_SLOT_WINDOW_US)
            map_set(out, i);
    }
}

/* Whether the interrupt comes before the TBTT the last staggered alert
 * was for, with the hardware timer still on that TBTT: then no alert is
 * due (the interrupt is another source of bit 16), and stepping the
 * countdowns again would make a second alert for one TBTT. */
static bool alert_repeated(wal_pdev *pdev, const wal_swba_ctx *ctx)
{
    if (ctx->alerted_tbtt == 0)
        return false;
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (!wal_swba_vdev_beacons(pdev, v) || v->tsf_id != ctx->alerted_tsf_id)
            continue;
        return wal_vdev_get_bss_tsf64(v) < ctx->alerted_tbtt &&
               whal_get_next_tbtt(pdev->whal, v->tsf_id) == ctx->alerted_tbtt;
    }
    return false;
}

/* The staggered mode's alert; false when nothing is to be published. */
static bool staggered(wal_pdev *pdev, wal_swba_ctx *ctx, uint32_t *map)
{
    if (alert_repeated(pdev, ctx)) {
        ctx->not_due++;
        WLAN_LOG(WAL_SWBA_LOG_MODULE,
                 WAL_SWBA_LOG_INFO,
                 "swba_intr: no alert due, tbtt %u already alerted",
                 (uint32_t)ctx->alerted_tbtt);
        return false;
    }
    const uint32_t due = wal_swba_countdown_step(pdev, map);
    if (due == 0) {
        WLAN_LOG(WAL_SWBA_LOG_MODULE, WAL_SWBA_LOG_INFO, "no vaps to send beacon. swba_map is empty");
        memset(ctx->last_swba_map, 0, sizeof(ctx->last_swba_map));
        return false;
    }
    const uint32_t p = ctx->slot_period, mn = ctx->bcn_intval_min;
    if (p == 0 || mn == 0)
        return false;
    wal_vdev *v = vdev_at(pdev, lowest(map));
    const uint64_t tsf = wal_vdev_get_bss_tsf64(v);
    const uint32_t phase = (uint32_t)((tsf - ctx->cfg.sta_offset) % mn);
    const uint32_t until = p - phase % p;
    uint64_t next = tsf + until;

    uint32_t by_slot[WAL_SWBA_MAP_WORDS];
    slot_map(pdev, ctx, next, by_slot);
    if (map_empty(by_slot))
        WLAN_LOG(WAL_SWBA_LOG_MODULE, WAL_SWBA_LOG_ERR, "next beacon tsf slot is not proper");
    for (uint32_t t = 0; t < WAL_SWBA_RESYNC_MAX && !map_empty(by_slot) && memcmp(by_slot, map, sizeof(by_slot)) != 0;
         t++) {
        memset(map, 0, WAL_SWBA_MAP_WORDS * sizeof(uint32_t));
        wal_swba_countdown_step(pdev, map);
    }

    if (mn == ctx->bcn_intval_gcd) {
        const uint64_t hw = whal_get_next_tbtt(pdev->whal, v->tsf_id);
        WLAN_LOG(WAL_SWBA_LOG_MODULE,
                 WAL_SWBA_LOG_INFO,
                 "swba_intr: misc=0x%x,period=%u,tsf=%u,tbtt-curr=%u/next=%u,diff=%u",
                 map[0],
                 p,
                 (uint32_t)tsf,
                 (uint32_t)hw,
                 (uint32_t)next,
                 (uint32_t)(hw > next ? hw - next : next - hw));
        if ((hw > next ? hw - next : next - hw) > WAL_SWBA_DRIFT_US) {
            WLAN_LOG(WAL_SWBA_LOG_MODULE,
                     WAL_SWBA_LOG_ERR,
                     "Staggered beacon drift: next_beacon = %u, next_hw_tbtt = %u, time_until_next_tbtt = %u",
                     (uint32_t)next,
                     (uint32_t)hw,
                     until);
            next = tsf + until;
            WLAN_LOG(WAL_SWBA_LOG_MODULE,
                     WAL_SWBA_LOG_ERR,
                     "Staggered beacon drift recover: next_beacon = %u, beacon_period = %u, until_next_tbtt = %u",
                     (uint32_t)next,
                     p,
                     until);
            timer_program(v, next, p);
            return false;
        }
        WLAN_LOG(WAL_SWBA_LOG_MODULE, WAL_SWBA_LOG_INFO, "cur_tsf %u", (uint32_t)tsf);
    }
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        if (!map_test(map, i))
            continue;
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev_at(pdev, i));
        st->cur_beacon_tsf = next;
        st->next_beacon_tsf = next + wal_vdev_beacon_intval(vdev_at(pdev, i));
        st->swba_flags &= (uint8_t)~WAL_SWBA_VF_PENDING;
    }
    ctx->alerted_tbtt = next;
    ctx->alerted_tsf_id = v->tsf_id;
    return true;
}

/* The burst mode's alert: every vdev of the map is checked against its
 * own TSF's hardware TBTT. */
static void burst(wal_pdev *pdev, wal_swba_ctx *ctx, uint32_t *map)
{
    uint32_t cnt = 0;
    wal_swba_burst_map(pdev, &cnt, map);
    for (uint32_t i = 0; i < vdev_slots(pdev); i++) {
        if (!map_test(map, i))
            continue;
        wal_vdev *v = vdev_at(pdev, i);
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
        const uint32_t iv = wal_vdev_beacon_intval(v);
        const uint64_t tsf = wal_vdev_get_bss_tsf64(v);
        const uint32_t until = iv - (uint32_t)(tsf % iv);
        uint64_t next = tsf + until;
        const uint64_t hw = whal_get_next_tbtt(pdev->whal, v->tsf_id);
        if (next != hw) {
            uint32_t u = until;
            if (u <= WAL_SWBA_SLOT_WINDOW_US) {
                u += iv;
                next += iv;
                st->swba_late++;
            }
            WLAN_LOG(WAL_SWBA_LOG_MODULE,
                     WAL_SWBA_LOG_ERR,
                     "Burst beacon drift: next_beacon = %u, next_hw_tbtt = %u",
                     (uint32_t)next,
                     (uint32_t)hw);
            WLAN_LOG(WAL_SWBA_LOG_MODULE,
                     WAL_SWBA_LOG_ERR,
                     "Burst beacon drift recover: next_beacon = %u, beacon_period = %u, until_next_tbtt = %u",
                     (uint32_t)next,
                     iv,
                     u);
            timer_program(v, next, ctx->slot_period);
        }
        st->swba_alerts++;
        st->swba_expected = st->cur_beacon_tsf - WAL_SWBA_DRIFT_US;
        st->cur_beacon_tsf = next;
        st->next_beacon_tsf = next + iv;
    }
}

void swba_intr(wal_pdev *pdev)
{
    wal_swba_ctx *ctx = wal_swba_ctx_get(pdev);
    if (ctx == nullptr)
        return;
    ctx->intr_count++;
    uint32_t map[WAL_SWBA_MAP_WORDS] = {};
    if (ctx->tbtt_track_only != 0) {
        wal_swba_tbtt_update(pdev);
        publish_swba(pdev, ctx, map);
        return;
    }
    switch (ctx->cfg.mode) {
    case WAL_SWBA_MODE_STAGGERED:
        if (!staggered(pdev, ctx, map))
            return;
        break;
    case WAL_SWBA_MODE_BURST: burst(pdev, ctx, map); break;
    case WAL_SWBA_MODE_SINGLE: {
        uint32_t cnt = 0;
        for (uint32_t i = 0; i < vdev_slots(pdev); i++)
            if (wal_swba_vdev_beacons(pdev, vdev_at(pdev, i))) {
                map_set(map, i);
                cnt++;
            }
        break;
    }
    default: return;
    }
    if (ctx->cfg.num_bcn_vdevs != 0 && !map_empty(map)) {
        memcpy(ctx->last_swba_map, map, sizeof(ctx->last_swba_map));
        publish_swba(pdev, ctx, map);
    }
}

uint32_t wal_swba_slot16_intr(wal_pdev *pdev, uint32_t first)
{
    (void)first;
    swba_intr(pdev);
    if (pdev->doorbell != nullptr)
        wal_mlo_handle_mlo_ts_sync_int(pdev);
    return 0;
}

void wal_swba_intr_register(wal_pdev *pdev)
{
    if (pdev != nullptr)
        (void)wal_pdev_register_intr_handler(pdev, 1u << WHAL_INTR_SWBA_BIT, wal_swba_slot16_intr);
}

void wal_beacon_vdev_set_rssi_weight(wal_vdev *vdev, uint32_t weight)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    WLAN_LOG(WAL_SWBA_LOG_MODULE, WAL_SWBA_LOG_INFO, "wal_beacon_vdev_set_rssi_weight weight = %d ", weight);
    const uint32_t mac = vdev->pdev->mac_id < WAL_VDEV_MAX_PDEVS ? vdev->pdev->mac_id : 0;
    whal_beacon_set_rssi_weight(vdev->pdev->whal, vdev->bss_id[mac], weight);
}
