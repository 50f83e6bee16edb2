/*
 * Software beacon-miss detection (see wlan_swbmiss_offload.h).
 *
 * The flow of one station: vdev create attaches the context with the
 * association module's bit set in the disable bitmap; the vdev's up event
 * starts counting and clears the bit, which arms the timer.  Each timer
 * run adds the beacons elapsed since the last run to the current count and
 * moves through the stages: pre-miss when the count comes within
 * max(first / 4, 4) of the first-miss count, first miss at the first-miss
 * count (with a QoS-null probe), a probe at every fifth count after, and
 * the final stage at first + final: one more probe, whose failure reports
 * the final miss (or, past the probe limit, the BSS peer's activity decides
 * at once).  A beacon of the vdev's access point, or an acknowledged
 * probe, clears the count and the stages.  After the final event the
 * timer stays stopped until the next beacon, probe answer or association.
 *
 * Everything runs on the vdev's thread ("WLAN RT0"); the QoS-null's
 * completion comes back on it.  The count is 9 bits wide and the counts
 * 8 bits: every sum is bounded before it is stored.
 */
#include "wlan/wlan_swbmiss_offload.h"

#include <cstring>

#include "phy/phyrf_swbmiss.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_up.h"

#define SWBMISS_LOG_MODULE 6u
#define SWBMISS_LOG_INFO 3u

#define TU_US 1024u
#define DEFAULT_BI_TU 100u
#define CUR_MAX WLAN_SWBMISS_ST_CUR_MASK
#define COUNT_MAX 0xFFu
#define FIRST_MIN 8u
#define PROBE_EVERY 5u
#define CLIENTS_PER_VDEV 4u
#define POOL_FLAGS 0x11u
#define POOL_ALIGN 256u
#define SUBOPMODE_PROBE_ALWAYS 2u
#define SUBOPMODE_EXCLUDED 4u
#define STATS_MAX_INTERVALS 256u
#define RSSI_NF (-96)
#define QOS_NULL_TID WLAN_MGMT_TID_DEFAULT

/* The device's records. */
struct wlan_swbmiss_dev {
    pool_mgr_pool *ctx_pool;
    pool_mgr_pool *client_pool;
    wlan_swbmiss_vdev *head;
    wlan_swbmiss_stats_blk saved[WLAN_SWBMISS_STATS_VDEVS];
};

namespace {

wlan_swbmiss_dev g_dev;
bool g_dev_ready;

/* ---- neighbours ------------------------------------------------------------------------- */

uint32_t default_elapsed(wlan_vdev *vdev) { return swbmiss_GetPsState(vdev); }

uint64_t default_tsf(wlan_vdev *vdev)
{
    return vdev->wal_vdev_ptr != nullptr ? wal_vdev_get_tsf64(vdev->wal_vdev_ptr) : 0;
}

void probe_done(void *ctx, uint32_t status) { wlan_swbmiss_null_send_cmplt(ctx, status); }

int32_t default_send_qos_null(wlan_vdev *vdev, wlan_peer *peer, uint32_t rate1, void *ctx)
{
    const wlan_mgmt_txrx_cmpl c = {probe_done, ctx};
    return wlan_mgmt_send_null_rate(vdev, peer, 1, 0, QOS_NULL_TID, rate1, 0, &c);
}

wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

uint32_t default_last_txrx(wlan_vdev *vdev, uint32_t *now)
{
    wal_pdev *wp = vdev_wal_pdev(vdev);
    *now = wp != nullptr ? (uint32_t)wal_pdev_get_global_tsf64(wp) : 0u;
    const wlan_peer *bss = vdev->bss_peer;
    return bss != nullptr ? wal_peer_get_tsf_delta(bss->wal_peer_ptr, nullptr, WAL_PEER_ACT_ANY, 3) : 0u;
}

const wlan_swbmiss_ops k_default_ops = {default_elapsed, default_tsf, default_send_qos_null, default_last_txrx};
wlan_swbmiss_ops g_ops = k_default_ops;

/* ---- the state word ------------------------------------------------------------------- */

uint32_t cur_of(const wlan_swbmiss_vdev *c)
{
    return (c->state >> WLAN_SWBMISS_ST_CUR_SHIFT) & WLAN_SWBMISS_ST_CUR_MASK;
}

void cur_set(wlan_swbmiss_vdev *c, uint32_t v)
{
    if (v > CUR_MAX)
        v = CUR_MAX;
    c->state = (c->state & ~(WLAN_SWBMISS_ST_CUR_MASK << WLAN_SWBMISS_ST_CUR_SHIFT)) | v << WLAN_SWBMISS_ST_CUR_SHIFT;
}

uint32_t first_of(const wlan_swbmiss_vdev *c) { return c->state & WLAN_SWBMISS_ST_FIRST_MASK; }
uint32_t final_of(const wlan_swbmiss_vdev *c) { return (c->state >> WLAN_SWBMISS_ST_FINAL_SHIFT) & COUNT_MAX; }

void first_set(wlan_swbmiss_vdev *c, uint32_t v)
{
    c->state = (c->state & ~WLAN_SWBMISS_ST_FIRST_MASK) | (v > COUNT_MAX ? COUNT_MAX : v);
}

void final_set(wlan_swbmiss_vdev *c, uint32_t v)
{
    c->state = (c->state & ~(COUNT_MAX << WLAN_SWBMISS_ST_FINAL_SHIFT)) | (v > COUNT_MAX ? COUNT_MAX : v)
                                                                              << WLAN_SWBMISS_ST_FINAL_SHIFT;
}

uint32_t bit(const wlan_swbmiss_vdev *c, uint32_t b) { return (c->state & b) != 0 ? 1u : 0u; }

uint32_t first_default(const wlan_swbmiss_vdev *c) { return c->def_first != 0 ? c->def_first : WLAN_SWBMISS_FIRST_DEF; }
uint32_t final_default(const wlan_swbmiss_vdev *c) { return c->def_final != 0 ? c->def_final : WLAN_SWBMISS_FINAL_DEF; }

uint32_t bi_tu_of(const wlan_vdev *vdev)
{
    const uint32_t b = wlan_vdev_get_beacon_interval(vdev);
    return b != 0 ? b : DEFAULT_BI_TU;
}

uint32_t vdev_chan(const wlan_vdev *vdev) { return vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u; }

void timer_stop(wlan_swbmiss_vdev *c)
{
    if (c->timer_armed)
        (void)cmnos_timer_disarm(&c->timer);
    c->timer_armed = 0;
}

void hist_record(wlan_swbmiss_vdev *c)
{
    const int32_t avg = c->vdev->bcn_rssi_avg;
    wlan_swbmiss_hist &h = c->hist[c->hist_idx % WLAN_SWBMISS_HIST];
    h.rssi = avg == WLAN_RSSI_NONE ? 0u : (uint8_t)(avg - RSSI_NF);
    h.time_ms = (uint32_t)cmnos_time_ms();
    c->hist_idx = (uint8_t)((c->hist_idx + 1u) % WLAN_SWBMISS_HIST);
}

void probe(wlan_swbmiss_vdev *c)
{
    wlan_vdev *vdev = c->vdev;
    if (vdev->bss_peer == nullptr)
        return;
    uint32_t tx = 1, rx = 1;
    if (wal_pdev *wp = vdev_wal_pdev(vdev))
        wal_get_hw_chainmask(wp, &tx, &rx);
    c->cnt.probes_sent++;
    (void)g_ops.send_qos_null(vdev, vdev->bss_peer, wlan_swbmiss_qos_null_rate(vdev_chan(vdev), tx), c);
}

uint32_t below_limit(const wlan_swbmiss_vdev *c) { return c->cons_cnt < c->cons_limit ? 1u : 0u; }

void stats_timer_fn(cmnos_timer *, uint32_t arg)
{
    wlan_swbmiss_cons_bmiss_stats_set(reinterpret_cast<wlan_swbmiss_vdev *>(arg), 1);
}

void swbmiss_timer_cb(cmnos_timer *t, uint32_t arg) { wlan_swbmiss_timer_fn(t, arg); }

uint32_t stats_interval_ms(const wlan_swbmiss_vdev *c)
{
    const uint32_t bi_ms = bi_tu_of(c->vdev) * TU_US / 1000u;
    return (bi_ms * 20480u / 100u) / 32u;
}

void stats_save(const wlan_swbmiss_vdev *c)
{
    const uint32_t id = c->vdev->vdev_id;
    if (id >= WLAN_SWBMISS_STATS_VDEVS)
        return;
    wlan_swbmiss_stats_blk &b = g_dev.saved[id];
    b.pre_evts = c->cnt.pre_evts;
    memcpy(b.hist, c->hist, sizeof(b.hist));
    b.first_evts = c->cnt.first_evts;
    b.final_checks = c->cnt.final_checks;
    b.probes_first = c->cnt.probes_first;
    b.probe_fails = c->cnt.probe_fails;
    b.probes_sent = c->cnt.probes_sent;
    b.final_posted = c->cnt.final_posted;
    b.stats_sum = c->stats_sum;
    b.stats_overflow = c->stats_overflow;
    b.stats_overflow_rem = c->stats_overflow_rem;
    b.total_sec = c->total_sec;
}

}  // namespace

void wlan_swbmiss_ops_set(const wlan_swbmiss_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

uint32_t wlan_swbmiss_qos_null_rate(uint32_t chan_mhz, uint32_t tx_chainmask)
{
    uint32_t rate = 0x0003u;
    if (chan_mhz != 0 && chan_mhz < 3000u)
        rate = 0x0103u;
    return rate | (tx_chainmask & 0xFFu) << 16 | 0x78000000u;
}

/* ---- the device ------------------------------------------------------------------------ */

void wlan_swbmiss_init(wlan_ctx *dev)
{
    if (dev == nullptr || g_dev_ready)
        return;
    const uint32_t v = dev->res_cfg.num_vdevs != 0 ? dev->res_cfg.num_vdevs : 1u;
    g_dev.ctx_pool = pool_mgr_create(sizeof(wlan_swbmiss_vdev), v, POOL_FLAGS, 0, POOL_ALIGN);
    g_dev.client_pool = pool_mgr_create(sizeof(wlan_swbmiss_client), CLIENTS_PER_VDEV * v, POOL_FLAGS, 0, POOL_ALIGN);
    g_dev.head = nullptr;
    g_dev_ready = true;
}

void wlan_swbmiss_reset(void)
{
    memset(&g_dev, 0, sizeof(g_dev));
    g_dev_ready = false;
    g_ops = k_default_ops;
}

void wlan_swbmiss_stats_blk_clear(uint32_t vdev_id)
{
    if (vdev_id < WLAN_SWBMISS_STATS_VDEVS)
        g_dev.saved[vdev_id] = wlan_swbmiss_stats_blk{};
}

const wlan_swbmiss_stats_blk *wlan_swbmiss_stats_blk_get(uint32_t vdev_id)
{
    return vdev_id < WLAN_SWBMISS_STATS_VDEVS ? &g_dev.saved[vdev_id] : nullptr;
}

/* ---- contexts ----------------------------------------------------------------------------- */

wlan_swbmiss_vdev *wlan_swbmiss_vdev_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || !g_dev_ready || vdev->ic_opmode != WLAN_IC_OPMODE_STA || g_dev.ctx_pool == nullptr)
        return nullptr;
    auto *c = static_cast<wlan_swbmiss_vdev *>(_pool_alloc(g_dev.ctx_pool));
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof(*c));
    if (wlan_vdev_event_handler_register(vdev, wlan_swbmiss_vdev_evt_handler, c) == WLAN_VDEV_NO_MEM) {
        pool_mgr_free_to_pool(g_dev.ctx_pool, c);
        return nullptr;
    }
    c->vdev = vdev;
    c->dev = &g_dev;
    c->disable_bitmap = 1u << WLAN_SWBMISS_MOD_CONN;
    c->flags = WLAN_SWBMISS_F_IN_USE;
    c->cons_limit = WLAN_SWBMISS_CONS_LIMIT_DEF;
    c->rssi_last = WLAN_SWBMISS_RSSI_LAST_NONE;
    first_set(c, WLAN_SWBMISS_FIRST_DEF);
    final_set(c, WLAN_SWBMISS_FINAL_DEF);
    cmnos_timer_setfn(&c->timer, swbmiss_timer_cb, (uint32_t)(uintptr_t)c);
    c->timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    cmnos_timer_setfn(&c->stats_timer, stats_timer_fn, (uint32_t)(uintptr_t)c);
    c->stats_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    c->clients = nullptr;
    c->clients_tail = &c->clients;
    c->evt_ring.recs = c->evt_recs;
    c->evt_ring.count = WLAN_SWBMISS_EVT_RECS;
    c->next = g_dev.head;
    g_dev.head = c;
    vdev->swbmiss = c;
    vdev->has_rssi_mon = 1;
    vdev->bcn_rssi_avg = WLAN_RSSI_NONE;
    (void)offldmgr_register_nondata(
        WLAN_SWBMISS_OFLD_NAME, wlan_swbmiss_offload_handler, &g_dev, OFLD_FRM_BEACON | OFLD_FRM_PROBE_RESP);
    (void)wlan_swbmiss_register_client(c, wlan_vdev_swbmiss_event_hdlr, vdev, WLAN_SWBMISS_EVT_VDEV_MASK);
    return c;
}

void wlan_swbmiss_vdev_free(wlan_swbmiss_vdev *ctx)
{
    if (ctx == nullptr || !g_dev_ready)
        return;
    WLAN_LOG(SWBMISS_LOG_MODULE, SWBMISS_LOG_INFO, "wlan_swbmiss_vdev_free");
    stats_save(ctx);
    for (wlan_swbmiss_client *k = ctx->clients; k != nullptr;) {
        wlan_swbmiss_client *n = k->next;
        pool_mgr_free_to_pool(g_dev.client_pool, k);
        k = n;
    }
    ctx->clients = nullptr;
    timer_stop(ctx);
    (void)cmnos_timer_disarm(&ctx->stats_timer);
    for (wlan_swbmiss_vdev **pp = &g_dev.head; *pp != nullptr; pp = &(*pp)->next)
        if (*pp == ctx) {
            *pp = ctx->next;
            break;
        }
    (void)offldmgr_deregister_nondata(WLAN_SWBMISS_OFLD_NAME);
    if (wlan_vdev *v = ctx->vdev) {
        (void)wlan_vdev_event_handler_unregister(v, wlan_swbmiss_vdev_evt_handler, ctx);
        v->swbmiss = nullptr;
        v->has_rssi_mon = 0;
    }
    pool_mgr_free_to_pool(g_dev.ctx_pool, ctx);
}

bool wlan_swbmiss_allowed(const wlan_swbmiss_vdev *ctx)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return false;
    const wlan_vdev *v = ctx->vdev;
    return (v->vdev_state & WLAN_VDEV_STATE_UP) != 0 && v->ic_opmode == WLAN_IC_OPMODE_STA &&
           v->sub_opmode != SUBOPMODE_EXCLUDED && ctx->disable_bitmap == 0;
}

uint32_t wlan_swbmiss_check_if_bmiss_enabled(wlan_swbmiss_vdev *ctx)
{
    if (!wlan_swbmiss_allowed(ctx))
        return 0;
    if ((ctx->flags & WLAN_SWBMISS_F_HELD) == 0 && !ctx->timer_armed && !ctx->final_done) {
        WLAN_LOG(SWBMISS_LOG_MODULE,
                 SWBMISS_LOG_INFO,
                 "wlan_swbmiss_check_if_bmiss_enabled: vdev id=%d, bmiss timer isn't armed, restart it.",
                 ctx->vdev->vdev_id);
        wlan_swbmiss_timer_set(ctx);
    }
    return 1;
}

void wlan_swbmiss_enable(wlan_swbmiss_vdev *ctx, uint32_t module_id)
{
    if (ctx == nullptr || ctx->vdev == nullptr || module_id >= WLAN_SWBMISS_MODULES)
        return;
    const uint32_t b = 1u << module_id;
    if ((ctx->disable_bitmap & b) == 0) {
        swbmiss_module_history_record(
            __builtin_return_address(0), ctx, module_id, ctx->disable_bitmap, SWBMISS_HIST_ENABLE);
        (void)wlan_swbmiss_check_if_bmiss_enabled(ctx);
        return;
    }
    ctx->disable_bitmap &= ~b;
    (void)wlan_swbmiss_RecordEvent(
        &ctx->evt_ring, ctx->vdev, WLAN_SWBMISS_EVT_CODE_ENABLE, module_id, ctx->disable_bitmap);
    swbmiss_module_history_record(
        __builtin_return_address(0), ctx, module_id, ctx->disable_bitmap, SWBMISS_HIST_ENABLE);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "SWBMISS_ENABLED: vdev_id=%d, swbmiss_module_id=%d, bmiss_disable_bitmap=0x%x, curr_bmiss_bcnt=%d, "
             "final_bmiss_detected=%d",
             ctx->vdev->vdev_id,
             module_id,
             ctx->disable_bitmap,
             cur_of(ctx),
             bit(ctx, WLAN_SWBMISS_ST_FINAL_DET));
    if (wlan_swbmiss_allowed(ctx) && !ctx->final_done)
        wlan_swbmiss_timer_set(ctx);
}

void wlan_swbmiss_disable(wlan_swbmiss_vdev *ctx, uint32_t module_id)
{
    if (ctx == nullptr || ctx->vdev == nullptr || module_id >= WLAN_SWBMISS_MODULES)
        return;
    const uint32_t b = 1u << module_id;
    const uint32_t before = ctx->disable_bitmap;
    swbmiss_module_history_record(__builtin_return_address(0), ctx, module_id, before | b, SWBMISS_HIST_DISABLE);
    if (before & b)
        return;
    ctx->disable_bitmap = before | b;
    (void)wlan_swbmiss_RecordEvent(
        &ctx->evt_ring, ctx->vdev, WLAN_SWBMISS_EVT_CODE_DISABLE, module_id, ctx->disable_bitmap);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "SWBMISS_DISABLED: vdev_id=%d, swbmiss_module_id=%d, bmiss_disable_bitmap=0x%x, curr_bmiss_bcnt=%d, "
             "cur_disable_bitmask=0x%x",
             ctx->vdev->vdev_id,
             module_id,
             ctx->disable_bitmap,
             cur_of(ctx),
             b);
    if (before == 0)
        timer_stop(ctx);
}

uint32_t wlan_swbmiss_register_client(wlan_swbmiss_vdev *ctx, wlan_swbmiss_cb_t cb, void *arg, uint32_t evt_mask)
{
    if (ctx == nullptr || cb == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    for (const wlan_swbmiss_client *k = ctx->clients; k != nullptr; k = k->next)
        if (k->cb == cb && k->arg == arg)
            return 0;
    auto *k =
        g_dev.client_pool != nullptr ? static_cast<wlan_swbmiss_client *>(_pool_alloc(g_dev.client_pool)) : nullptr;
    if (k == nullptr)
        return WLAN_VDEV_NO_MEM;
    k->evt_mask = evt_mask;
    k->next = nullptr;
    k->cb = cb;
    k->arg = arg;
    *ctx->clients_tail = k;
    ctx->clients_tail = &k->next;
    return 0;
}

uint32_t wlan_swbmiss_client_mask_all(wlan_swbmiss_vdev *ctx, void *arg)
{
    if (ctx == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    for (wlan_swbmiss_client *k = ctx->clients; k != nullptr; k = k->next)
        if (k->arg == arg) {
            k->evt_mask = WLAN_SWBMISS_EVT_ALL;
            return 0;
        }
    return WLAN_VDEV_NOT_FOUND;
}

/* ---- counts ------------------------------------------------------------------------------- */

uint32_t wlan_swbmiss_first_cnt(const wlan_swbmiss_vdev *ctx) { return ctx != nullptr ? first_of(ctx) : 0u; }
uint32_t wlan_swbmiss_final_cnt(const wlan_swbmiss_vdev *ctx) { return ctx != nullptr ? final_of(ctx) : 0u; }
uint32_t wlan_swbmiss_cur_cnt(const wlan_swbmiss_vdev *ctx) { return ctx != nullptr ? cur_of(ctx) : 0u; }

void wlan_swbmiss_set_bmiss_counts(wlan_swbmiss_vdev *ctx, uint32_t wow)
{
    if (ctx == nullptr || ctx->vdev == nullptr || ctx->total_sec == 0 || ctx->total_sec_wow == 0)
        return;
    const uint32_t bi_tu = bi_tu_of(ctx->vdev);
    uint32_t bi_ms = bi_tu * TU_US / 1000u;
    if (bi_ms == 0)
        bi_ms = 1;
    const uint64_t secs = wow ? ctx->total_sec_wow : ctx->total_sec;
    const uint64_t total = secs * 1000u / bi_ms;
    /* Both counts are bytes: a long total miss time saturates them. */
    uint64_t first = total * 33u / 100u;
    if (first > COUNT_MAX)
        first = COUNT_MAX;
    if (first < FIRST_MIN)
        first = FIRST_MIN;
    uint64_t final = first < total ? total - first : 0u;
    if (final > COUNT_MAX)
        final = COUNT_MAX;
    first_set(ctx, (uint32_t)first);
    final_set(ctx, (uint32_t) final);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_swbmiss_set_bmiss_counts: firstBmiss=%d, finalBmiss=%d, total_bmiss_sec=%d, total_bmiss_sec_wow=%d, "
             "bi_ms=%d, bi_tu=%d, hw_bmiss_bcnt=%d",
             (uint32_t)first,
             (uint32_t) final,
             ctx->total_sec,
             ctx->total_sec_wow,
             bi_ms,
             bi_tu,
             0u);
}

uint32_t wlan_swbmiss_set_config(wlan_swbmiss_vdev *ctx, uint32_t id, uint32_t value, uint32_t override)
{
    if (ctx == nullptr)
        return WLAN_VDEV_NOT_FOUND;
    const uint32_t v = value > COUNT_MAX ? COUNT_MAX : value;
    switch (id) {
    case WLAN_SWBMISS_CFG_FIRST: {
        const uint32_t old = first_of(ctx);
        if (!override)
            ctx->def_first = (uint8_t)v;
        const uint32_t now = v != 0 ? v : first_default(ctx);
        first_set(ctx, now);
        /* The count so far keeps its share of the stage; a zero old count
         * has no share to keep. */
        if ((ctx->state & WLAN_SWBMISS_ST_ACTIVE) && old != 0)
            cur_set(ctx, cur_of(ctx) * now / old);
        return 0;
    }
    case WLAN_SWBMISS_CFG_FINAL:
        if (!override)
            ctx->def_final = (uint8_t)v;
        final_set(ctx, v != 0 ? v : final_default(ctx));
        return 0;
    case WLAN_SWBMISS_CFG_TOTAL_SEC:
    case WLAN_SWBMISS_CFG_TOTAL_SEC_WOW:
        if (override)
            return WLAN_VDEV_INVALID;
        if (id == WLAN_SWBMISS_CFG_TOTAL_SEC)
            ctx->total_sec = value;
        else
            ctx->total_sec_wow = value;
        wlan_swbmiss_set_bmiss_counts(ctx, 0);
        return 0;
    default: return WLAN_VDEV_INVALID;
    }
}

/* ---- the timer ------------------------------------------------------------------------------ */

uint32_t wlan_swbmiss_timeout_ms(uint32_t bi_tu, uint64_t tsf, uint32_t elapsed)
{
    if (bi_tu == 0)
        bi_tu = DEFAULT_BI_TU;
    if (elapsed == 0)
        elapsed = 1;
    const uint64_t bi_us = (uint64_t)bi_tu * TU_US;
    const uint64_t us = (uint64_t)bi_tu * 1536u - tsf % bi_us + (uint64_t)(elapsed - 1u) * bi_us;
    return (uint32_t)(us / 1000u);
}

void wlan_swbmiss_timer_set(wlan_swbmiss_vdev *ctx)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    wlan_vdev *vdev = ctx->vdev;
    const uint32_t t = wlan_swbmiss_timeout_ms(bi_tu_of(vdev), g_ops.tsf(vdev), g_ops.elapsed(vdev));
    WLAN_LOG(SWBMISS_LOG_MODULE, SWBMISS_LOG_INFO, "SWBMISS_TIMER_SET: vdev_id=%d, timeout_val=%d", vdev->vdev_id, t);
    ctx->timer_armed = 1;
    cmnos_timer_arm(&ctx->timer, (uint64_t)t * 1000u, 0);
}

uint32_t wlan_swbmiss_check_txrx_activity(wlan_swbmiss_vdev *ctx, uint64_t threshold_us)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return 0;
    uint32_t now = 0;
    const uint32_t last = g_ops.last_txrx(ctx->vdev, &now);
    const uint32_t inactive = last != 0 ? now - last : 0xFFFFFFFFu;
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_swbmiss_check_txrx_activity: vdev_id=%d, last_txrx_time_us=%d, now_us=%d, inactive_time_us=%d, "
             "inactive_threshold_us=%d",
             ctx->vdev->vdev_id,
             last,
             now,
             inactive,
             (uint32_t)threshold_us);
    return last != 0 && (uint64_t)inactive < threshold_us ? 1u : 0u;
}

void wlan_swbmiss_deliver_evt(wlan_swbmiss_vdev *ctx, uint32_t evt, uint32_t arg)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    wlan_swbmiss_evt e;
    e.evt_type = evt;
    e.vdev = ctx->vdev;
    e.arg = arg;
    e.bcn_rssi_avg = ctx->vdev->bcn_rssi_avg;
    e.bcn_rssi_last = ctx->rssi_last;
    e.cons_bmiss_cnt = ctx->cons_cnt;
    e.below_limit = below_limit(ctx);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_swbmiss_deliver_evt: vdev_id=%d, evt_type=0x%x, bcn_rssi_avg=%d, bcn_rssi_last=%d",
             ctx->vdev->vdev_id,
             evt,
             (uint32_t)e.bcn_rssi_avg,
             e.bcn_rssi_last);
    /* A client may register another while it runs: the next pointer is
     * read after the call, so a new one at the tail is called too. */
    for (wlan_swbmiss_client *k = ctx->clients; k != nullptr; k = k->next)
        if (k->evt_mask & evt)
            k->cb(ctx->vdev, &e, k->arg);
}

void wlan_swbmiss_post_bcn_evt(wlan_swbmiss_vdev *ctx, uint32_t evt, uint32_t is_qnull_success)
{
    if (ctx == nullptr)
        return;
    ctx->evt_arg = is_qnull_success;
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_swbmiss_post_bcn_evt: evt=%d, is_qnull_success=%d, final_bmiss_cnt_in_wow=%d",
             evt,
             is_qnull_success,
             ctx->final_cnt_wow);
    wlan_swbmiss_deliver_evt(ctx, evt, is_qnull_success);
    if (evt == WLAN_SWBMISS_EVT_FINAL && ctx->vdev != nullptr)
        wlan_beacon_resync_release_all(ctx->vdev);
    ctx->evt_arg = 0;
}

void wlan_swbmiss_bcn_reset(wlan_swbmiss_vdev *ctx)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "SWBMISS_BCON_RECVED: vdev_id=%d, IS_HWBMISS=%d",
             ctx->vdev->vdev_id,
             bit(ctx, WLAN_SWBMISS_ST_HWBMISS));
    timer_stop(ctx);
    cur_set(ctx, 0);
    ctx->state &= ~(WLAN_SWBMISS_ST_FIRST_DET | WLAN_SWBMISS_ST_FINAL_DET | WLAN_SWBMISS_ST_PRE_DET);
    ctx->final_done = 0;
}

/* The final stage reached: one more probe while the count allows it, else
 * the BSS peer's activity answers at once. */
static void final_stage(wlan_swbmiss_vdev *ctx, uint32_t cur, uint32_t bi_tu)
{
    ctx->state |= WLAN_SWBMISS_ST_FINAL_DET;
    ctx->cnt.final_checks++;
    if (below_limit(ctx)) {
        probe(ctx);
        return;
    }
    const uint32_t active = wlan_swbmiss_check_txrx_activity(ctx, (uint64_t)cur * bi_tu * TU_US);
    timer_stop(ctx);
    wlan_swbmiss_post_bcn_evt(ctx, WLAN_SWBMISS_EVT_FINAL, active);
    ctx->cnt.final_posted++;
    wlan_swbmiss_bcn_reset(ctx);
    ctx->final_done = 1;
}

void wlan_swbmiss_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *ctx = reinterpret_cast<wlan_swbmiss_vdev *>(arg);
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    ctx->timer_armed = 0;
    if (ctx->flags & WLAN_SWBMISS_F_HELD)
        return;
    wlan_vdev *vdev = ctx->vdev;
    if (ctx->flags & WLAN_SWBMISS_F_DUMP_PS)
        WLAN_LOG(SWBMISS_LOG_MODULE, SWBMISS_LOG_INFO, "wal_ps_dump_registers");
    const uint32_t bi_tu = bi_tu_of(vdev);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "SWBMISS_TIMER_FN: vdev_id=%d, curr_bmiss_bcnt=%d, pre_bmiss_detected=%d, first_bmiss_detected=%d, "
             "final_bmiss_detected=%d, b_timeout=%d, cons_bmiss_count = %d ",
             vdev->vdev_id,
             cur_of(ctx),
             bit(ctx, WLAN_SWBMISS_ST_PRE_DET),
             bit(ctx, WLAN_SWBMISS_ST_FIRST_DET),
             bit(ctx, WLAN_SWBMISS_ST_FINAL_DET),
             1u,
             ctx->cons_cnt);
    uint32_t e = g_ops.elapsed(vdev);
    if (e == 0)
        e = 1;
    const uint32_t cons = (uint32_t)ctx->cons_cnt + e;
    ctx->cons_cnt = (uint8_t)(cons > COUNT_MAX ? COUNT_MAX : cons);
    if (ctx->disable_bitmap != 0)
        return;
    const uint32_t first = first_of(ctx), final = final_of(ctx);
    if ((ctx->state & WLAN_SWBMISS_ST_ACTIVE) && first + final > cur_of(ctx))
        cur_set(ctx, cur_of(ctx) + e);
    const uint32_t cur = cur_of(ctx);

    if (!bit(ctx, WLAN_SWBMISS_ST_PRE_DET)) {
        const uint32_t margin = first / 4u > 4u ? first / 4u : 4u;
        if (first <= margin + cur) {
            ctx->state |= WLAN_SWBMISS_ST_PRE_DET;
            ctx->final_done = 0;
            wlan_swbmiss_deliver_evt(ctx, WLAN_SWBMISS_EVT_PRE, 0);
            ctx->cnt.pre_evts++;
            hist_record(ctx);
        }
    } else if (!bit(ctx, WLAN_SWBMISS_ST_FIRST_DET)) {
        if (first <= cur) {
            ctx->state |= WLAN_SWBMISS_ST_FIRST_DET;
            wlan_swbmiss_deliver_evt(ctx, WLAN_SWBMISS_EVT_FIRST, 0);
            if (below_limit(ctx) || vdev->sub_opmode == SUBOPMODE_PROBE_ALWAYS) {
                probe(ctx);
                ctx->cnt.probes_first++;
            }
            ctx->cnt.first_evts++;
        }
    } else if (bit(ctx, WLAN_SWBMISS_ST_FINAL_DET)) {
        /* The final probe's answer never came: the miss is final now. */
        timer_stop(ctx);
        wlan_swbmiss_post_bcn_evt(ctx, WLAN_SWBMISS_EVT_FINAL, 0);
        ctx->cnt.final_posted++;
        wlan_swbmiss_bcn_reset(ctx);
        ctx->final_done = 1;
    } else if (first + final <= cur) {
        final_stage(ctx, cur, bi_tu);
    } else if (cur % PROBE_EVERY == 0) {
        probe(ctx);
    }
    if (!ctx->final_done && wlan_swbmiss_allowed(ctx))
        wlan_swbmiss_timer_set(ctx);
}

void wlan_swbmiss_null_send_cmplt(void *arg, uint32_t status)
{
    auto *ctx = static_cast<wlan_swbmiss_vdev *>(arg);
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    const uint32_t ok = status == 0 ? 1u : 0u;
    const uint32_t first = bit(ctx, WLAN_SWBMISS_ST_FIRST_DET), final = bit(ctx, WLAN_SWBMISS_ST_FINAL_DET);
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "SWBMISS_NULL_SEND_CMPLT: vdev_id=%d, isQosNullSuccess=%d, isFinalBmiss=%d, first_bmiss_detected=%d, "
             "final_bmiss_detected=%d, fbmiss_evnt_posted=%d, vbmiss->connected = %d, cons_bmiss_count = %d ",
             ctx->vdev->vdev_id,
             ok,
             first & final,
             first,
             final,
             ctx->final_done,
             bit(ctx, WLAN_SWBMISS_ST_ACTIVE),
             ctx->cons_cnt);
    if (ctx->final_done || (ctx->flags & WLAN_SWBMISS_F_IN_USE) == 0)
        return;
    if (final)
        timer_stop(ctx);
    if (ok) {
        /* The access point answered: as good as a beacon. */
        wlan_swbmiss_bcn_reset(ctx);
        ctx->cons_cnt = 0;
        if (wlan_swbmiss_allowed(ctx))
            wlan_swbmiss_timer_set(ctx);
        return;
    }
    ctx->cnt.probe_fails++;
    if (final) {
        wlan_swbmiss_post_bcn_evt(ctx, WLAN_SWBMISS_EVT_FINAL, 0);
        ctx->cnt.final_posted++;
        wlan_swbmiss_bcn_reset(ctx);
        ctx->final_done = 1;
    }
    ctx->state &= ~WLAN_SWBMISS_ST_FINAL_DET;
}

/* ---- the beacon path ---------------------------------------------------------------------------- */

int32_t wlan_rssi_avg(int32_t avg_dbm, int32_t new_dbm)
{
    const bool have_avg = avg_dbm != WLAN_RSSI_NONE;
    const bool have_new = new_dbm != WLAN_RSSI_NONE;
    if (!have_new)
        return have_avg ? avg_dbm : WLAN_RSSI_NONE;
    const int32_t in_db = new_dbm - RSSI_NF;
    const int32_t avg_db = have_avg ? avg_dbm - RSSI_NF : 0;
    int32_t x = have_avg ? (in_db * 128 + avg_db * 896) / 8 : in_db * 128;
    if (x < 0)
        x = 0;
    int32_t out_db = x / 128 + ((x & 0x40) != 0 ? 1 : 0);
    const int32_t out_dbm = out_db + RSSI_NF;
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_rssi_avg : avg_db = %d, new_db = %d, in_db = %d, out_db = %d, out_dbm = %d, noise_floor = %d",
             (uint32_t)avg_db,
             (uint32_t)in_db,
             (uint32_t)x,
             (uint32_t)out_db,
             (uint32_t)out_dbm,
             (uint32_t)RSSI_NF);
    return out_dbm;
}

namespace {

/* The strongest chain that carries a reading (0x80 and 0x20 carry none). */
int32_t frame_rssi(const offldmgr_rxbuf *buf)
{
    int32_t best = WLAN_RSSI_NONE;
    for (uint32_t c = 0; c < OFLDMGR_RX_CHAINS; c++) {
        const int32_t r = buf->rssi_chain[c];
        if (r == -128 || r == 0x20)
            continue;
        if (r > best)
            best = r;
    }
    return best;
}

const uint8_t *vdev_bssid(const wlan_vdev *v)
{
    if (v->bss_info != nullptr)
        return v->bss_info->bssid;
    return v->bss_peer != nullptr ? v->bss_peer->mac : nullptr;
}

void beacon_rx(wlan_swbmiss_vdev *vbmiss, const offldmgr_rxbuf *buf)
{
    A_ASSERT(vbmiss->vdev);
    wlan_vdev *vdev = vbmiss->vdev;
    wlan_swbmiss_bcn_reset(vbmiss);
    vbmiss->cons_cnt = 0;
    const int32_t rssi = frame_rssi(buf);
    if (buf->chan_mhz == vdev_chan(vdev) && rssi != WLAN_RSSI_NONE) {
        const int32_t last = vdev->bcn_rssi_avg;
        vdev->bcn_rssi_avg = wlan_rssi_avg(last, rssi);
        vbmiss->rssi_last = (uint8_t)(rssi - RSSI_NF > 127 ? 127 : (rssi - RSSI_NF < 0 ? 0 : rssi - RSSI_NF));
        WLAN_LOG(SWBMISS_LOG_MODULE,
                 SWBMISS_LOG_INFO,
                 "RSSI_MONITOR_UPDATE_BEACON_RSSI: vdevid=%d, mac_id=%u, rssi_last_recv=%u, rssi_avg_last=%d "
                 "rssi_new=%d rssi_avg_new=%d sw_dtim_enabled = %d, forced_sw_dtim = %d ",
                 vdev->vdev_id,
                 vdev->mac_id,
                 vbmiss->rssi_last,
                 (uint32_t)last,
                 (uint32_t)rssi,
                 (uint32_t)vdev->bcn_rssi_avg,
                 0u,
                 0u);
        if (vdev->wal_vdev_ptr != nullptr)
            wal_vdev_record_beacon_rssi(vdev->wal_vdev_ptr, 0, rssi, 0);
    }
    vbmiss->bcn_evts++;
    if (wlan_swbmiss_allowed(vbmiss))
        wlan_swbmiss_timer_set(vbmiss);
    wlan_swbmiss_deliver_evt(vbmiss, WLAN_SWBMISS_EVT_BCN, 0);
}

}  // namespace

uint32_t wlan_swbmiss_offload_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg;
    (void)peer;
    if (buf == nullptr || buf->frame == nullptr || buf->len < 24)
        return OFLD_RES_NONE;
    const uint8_t fc0 = buf->frame[0];
    if ((fc0 & 0x0Cu) != 0 || (fc0 != 0x80u && fc0 != 0x50u))
        return OFLD_RES_NONE;
    const uint32_t mac = (buf->buf_flags >> 14) & 3u;
    const uint8_t *ta = buf->frame + 10, *bssid = buf->frame + 16;
    for (wlan_swbmiss_vdev *c = g_dev.head; c != nullptr;) {
        wlan_swbmiss_vdev *next = c->next;
        wlan_vdev *v = c->vdev;
        const uint8_t *own = v != nullptr ? vdev_bssid(v) : nullptr;
        /* A station on a non-transmitted BSSID learns its set from the
         * first beacon that describes it, and hears its access point in
         * the beacons of the set's transmitted BSSID from then on. */
        if (v != nullptr && v->mac_id == mac)
            (void)wlan_vdev_mbssid_detect(v, buf->frame, buf->len);
        const wal_vdev *wv = v != nullptr ? v->wal_vdev_ptr : nullptr;
        const bool of_set = wv != nullptr && wv->profile_num != 0 && memcmp(wv->trans_bssid, bssid, 6) == 0 &&
                            memcmp(wv->trans_bssid, ta, 6) == 0;
        if ((c->flags & WLAN_SWBMISS_F_IN_USE) && (c->state & WLAN_SWBMISS_ST_ACTIVE) &&
            (v == nullptr || (v->mac_id == mac && own != nullptr &&
                              ((memcmp(own, bssid, 6) == 0 && memcmp(own, ta, 6) == 0) || of_set)))) {
            beacon_rx(c, buf);
            /* The station's beacon schedule follows its access point's
             * beacons (and a resync hold ends with one). */
            if (c->vdev != nullptr && fc0 == 0x80u)
                wlan_beacon_sta_beacon_rx(c->vdev);
        }
        c = next;
    }
    return OFLD_RES_NONE;
}

/* ---- the vdev's events -------------------------------------------------------------------------- */

void wlan_swbmiss_cons_bmiss_stats_set(wlan_swbmiss_vdev *ctx, uint32_t rearm)
{
    if (ctx == nullptr || ctx->vdev == nullptr)
        return;
    const uint64_t now = cmnos_time_us();
    const uint64_t bi_us = (uint64_t)bi_tu_of(ctx->vdev) * TU_US;
    if (ctx->stats_last_us != 0 && now > ctx->stats_last_us) {
        uint64_t n = (now - ctx->stats_last_us) / bi_us;
        if (n > STATS_MAX_INTERVALS) {
            ctx->stats_overflow++;
            ctx->stats_overflow_rem += (uint32_t)(n - STATS_MAX_INTERVALS);
            n = STATS_MAX_INTERVALS;
        }
        ctx->stats_sum += (uint32_t)n;
    }
    ctx->stats_last_us = now;
    if (!rearm)
        return;
    const uint32_t ms = stats_interval_ms(ctx);
    WLAN_LOG(SWBMISS_LOG_MODULE, SWBMISS_LOG_INFO, "wlan_swbmiss_cons_bmiss_stats_set: timeout_interval_ms %d", ms);
    cmnos_timer_arm(&ctx->stats_timer, (uint64_t)ms * 1000u, 0);
}

void wlan_swbmiss_vdev_evt_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *ctx = static_cast<wlan_swbmiss_vdev *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (ctx == nullptr || e == nullptr || vdev == nullptr || ctx->vdev != vdev)
        return;
    const uint32_t notif = e->code;
    if (notif != WLAN_VDEV_EVT_UP && notif != WLAN_VDEV_EVT_DOWN && notif != WLAN_VDEV_EVT_STOP &&
        notif != WLAN_SWBMISS_VDEV_EVT_PEER_DELETED && notif != WLAN_SWBMISS_VDEV_EVT_ASSOC)
        return;
    WLAN_LOG(SWBMISS_LOG_MODULE,
             SWBMISS_LOG_INFO,
             "wlan_swbmiss_vdev_evt_handler: vdev_id=%d, mac_id=%d, notif=%d, bmiss_disable_bitmap=0x%x, HWBmiss=%d",
             vdev->vdev_id,
             vdev->mac_id,
             notif,
             ctx->disable_bitmap,
             bit(ctx, WLAN_SWBMISS_ST_HWBMISS));
    switch (notif) {
    case WLAN_VDEV_EVT_UP:
        cur_set(ctx, 0);
        ctx->state |= WLAN_SWBMISS_ST_ACTIVE;
        ctx->final_done = 0;
        ctx->cons_cnt = 0;
        wlan_swbmiss_set_bmiss_counts(ctx, 0);
        wlan_swbmiss_enable(ctx, WLAN_SWBMISS_MOD_CONN);
        ctx->stats_last_us = cmnos_time_us();
        wlan_swbmiss_cons_bmiss_stats_set(ctx, 1);
        return;
    case WLAN_SWBMISS_VDEV_EVT_ASSOC: ctx->assoc_evt = 1; return;
    case WLAN_SWBMISS_VDEV_EVT_PEER_DELETED:
        if (vdev->bss_peer == nullptr || e->data != (uintptr_t)vdev->bss_peer)
            return;
        break;
    default: break;
    }
    if (ctx->state & WLAN_SWBMISS_ST_ACTIVE)
        wlan_swbmiss_disable(ctx, WLAN_SWBMISS_MOD_CONN);
    ctx->evt_arg = 0;
    ctx->final_done = 0;
    ctx->cons_cnt = 0;
    ctx->assoc_evt = 0;
    ctx->state &= ~(0x1FFFu << WLAN_SWBMISS_ST_CUR_SHIFT);
    timer_stop(ctx);
    (void)cmnos_timer_disarm(&ctx->stats_timer);
    wlan_swbmiss_cons_bmiss_stats_set(ctx, 0);
    ctx->stats_last_us = 0;
}
