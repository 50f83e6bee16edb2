/*
 * The pdev's data-stall monitor (see wal_dstall.h).
 *
 * Who drives it: pdev parameter 58 configures it (wal_dstall_config);
 * pdev events 0x400 and 0x200 arm and disarm its once-a-second periodic
 * timer on the pdev's owning thread, whose handler runs one tick.  Every
 * part runs on that thread but the configuration.  The counters it reads
 * are written by the transmit and receive paths on other threads without
 * locks: a torn read only changes one tick's verdict.
 *
 * A tick compares the counters against fixed thresholds; the first
 * detector that fires sends the stall record to the host (when the pdev
 * has an up station vdev), may ask the reset funnel for a mode-2 reset
 * and pauses detection for 60 ticks.  Resets the funnel refuses are
 * ignored.  Queue indexes of the queue records come from the transmit
 * path: an index outside the 21 records is skipped.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_phy_dev"

#include "wal/wal_dstall.h"

#include <cstring>

#include "hostif/wmi/wmi_svc.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_xmit_control.h"

#define DSTALL_LOG_MODULE 5u
#define DSTALL_LOG_INFO 3u
#define DSTALL_LOG_ERR 1u
#define DLOG(fmt, ...) WLAN_LOG(DSTALL_LOG_MODULE, DSTALL_LOG_INFO, fmt, ##__VA_ARGS__)

uint32_t wal_dstall_reset_enable = 1;
uint32_t wal_dstall_fdmt_cal;
uint16_t wal_dstall_time_thresh_s = 2;
uint16_t wal_dstall_fail_thresh = 20;

namespace {

wal_dstall_cfg_rec g_cfg[WAL_SOC_MAX_PDEVS];
wal_dstall_ctx g_ctx[WAL_SOC_MAX_PDEVS];

constexpr uint64_t S = 1000000u;
constexpr uint32_t RESET_MODE = 2;
constexpr uint32_t RESET_MODE_FDMT = 17;
constexpr uint32_t FORCED_RESET_GAP_MS = 400;
constexpr int32_t FORCED_RESET_RSSI = -70;
constexpr uint32_t HOST_BITS = 0x3FEu;

const uint8_t k_types[WAL_DSTALL_TYPES] = {3, 4, 5, 6, 7, 9, 10, 11};

wal_dstall_ctx *ctx_of(const wal_pdev *pdev) { return pdev != nullptr ? wal_dstall_ctx_get(pdev->mac_id) : nullptr; }

wal_vdev *vdev_at(wal_pdev *pdev, uint32_t i)
{
    return pdev->vdev_table != nullptr ? (wal_vdev *)pdev->vdev_table[i] : nullptr;
}

bool sta_up(const wal_vdev *v)
{
    return v != nullptr && v->vdev_type == WAL_VDEV_TYPE_STA && (v->flags & WAL_VDEV_FLAG_UP) != 0;
}

cmnos_thread_blk *owner_of(const wal_pdev *pdev)
{
    return pdev->owner != nullptr ? pdev->owner : cmnos_thread_get_by_id(WAL_DEV_GLOBAL_RESET_THREAD);
}

/* Arms the periodic timer on the pdev's thread.  A thread without a timer
 * list (no timer hooks) holds no timer: then only the flag is set. */
void timer_arm(wal_pdev *pdev, wal_dstall_ctx *c)
{
    cmnos_thread_blk *blk = owner_of(pdev);
    if (cmnos_thread_has_timers(blk) && blk->timers.us_to_ticks != nullptr) {
        if (c->timer.next != CMNOS_TIMER_NOT_LISTED)
            cmnos_timer_disarm_on(blk, &c->timer);
        cmnos_timer_arm_on(blk, &c->timer, WAL_DSTALL_TICK_US, 1);
    }
    c->armed = 1;
}

void timer_disarm(wal_pdev *pdev, wal_dstall_ctx *c)
{
    cmnos_thread_blk *blk = owner_of(pdev);
    if (cmnos_thread_has_timers(blk) && c->timer.next != CMNOS_TIMER_NOT_LISTED)
        cmnos_timer_disarm_on(blk, &c->timer);
    c->armed = 0;
}

void count_type(wal_dstall_ctx *c, uint32_t type)
{
    if (uint32_t *n = wal_dstall_type_count(c, type))
        (*n)++;
}

/* Sends the stall record; false (nothing sent) without an up station. */
bool report(wal_pdev *pdev, uint32_t type, uint32_t rc1, uint32_t rc2, uint32_t rc3)
{
    const uint32_t bitmap = wal_dstall_vdev_bitmap(pdev);
    if (bitmap == 0)
        return false;
    const uint32_t info[5] = {bitmap, type, rc1, rc2, rc3};
    wmi_data_stall_event_send(info);
    return true;
}

void maybe_reset(wal_pdev *pdev, uint32_t reason)
{
    if (wal_dstall_reset_enable != 0)
        (void)_wal_dev_reset(pdev, RESET_MODE, reason);
}

/* A detector that fired: event, count, optional reset, pause. */
void fire(wal_pdev *pdev, wal_dstall_ctx *c, uint32_t type, uint32_t rc1, uint32_t rc2, int32_t reset_reason)
{
    if (!report(pdev, type, rc1, rc2, 0))
        return;
    count_type(c, type);
    if (reset_reason >= 0)
        maybe_reset(pdev, (uint32_t)reset_reason);
    wal_dstall_pause(pdev);
}

bool det4(wal_pdev *pdev, wal_dstall_ctx *c)
{
    if ((c->dstall_cfg & WAL_DSTALL_CFG_DET4) == 0)
        return false;
    const uint32_t n = c->type4_count;
    if (n == 0 || n % 5 != 0)
        return false;
    const uint32_t before = c->pause_countdown;
    fire(pdev, c, 4, 0, c->type4_value, -1);
    return c->pause_countdown != before;
}

bool det5(wal_pdev *pdev, wal_dstall_ctx *c)
{
    if ((c->dstall_cfg & WAL_DSTALL_CFG_DET5) == 0)
        return false;
    const uint32_t now = c->type5_count, prev = c->type5_prev;
    c->type5_prev = now;
    if (now == 0 || now <= prev || now - prev <= 512)
        return false;
    const uint32_t before = c->pause_countdown;
    fire(pdev, c, 5, pdev->mac_id, 0, 93);
    return c->pause_countdown != before;
}

bool det6(wal_pdev *pdev, wal_dstall_ctx *c)
{
    if ((c->dstall_cfg & WAL_DSTALL_CFG_DET6) == 0)
        return false;
    static const uint8_t g0[] = {0, 3, 6}, g1[] = {1, 2, 4, 7, 8}, g2[] = {5, 9, 10};
    struct grp {
        const uint8_t *w;
        uint32_t n, code;
    };
    const grp groups[] = {{g0, 3, 2}, {g1, 5, 1}, {g2, 3, 3}};
    uint32_t code = 0;
    for (const grp &g : groups) {
        for (uint32_t i = 0; i < g.n && code == 0; i++) {
            const uint32_t w = g.w[i];
            if (c->hw_err[w] - c->snapshot[w] > 24u && c->hw_err[w] > c->snapshot[w])
                code = g.code;
        }
        if (code != 0)
            break;
    }
    memcpy(c->snapshot, c->hw_err, sizeof(c->snapshot));
    if (code == 0)
        return false;
    const uint32_t before = c->pause_countdown;
    fire(pdev, c, 6, code, 0, 94);
    return c->pause_countdown != before;
}

bool det7(wal_pdev *pdev, wal_dstall_ctx *c)
{
    if ((c->dstall_cfg & WAL_DSTALL_CFG_DET7) == 0)
        return false;
    const uint32_t now = c->type7_count, prev = c->type7_prev;
    c->type7_prev = now;
    if (now <= prev || now - prev <= 14)
        return false;
    const uint32_t before = c->pause_countdown;
    fire(pdev, c, 7, pdev->mac_id, 0, 95);
    return c->pause_countdown != before;
}

/* Group Q.  Returns true when it sent an event. */
bool group_q(wal_pdev *pdev, wal_dstall_ctx *c)
{
    bool active = false, long_stall = false;
    uint32_t type = 0, type_q = 0;
    const uint64_t thr_t = (uint64_t)wal_dstall_time_thresh_s * S;
    const uint32_t thr_n = wal_dstall_fail_thresh;
    for (uint32_t p = 0; p < WAL_DSTALL_QUEUES && type == 0; p++) {
        const uint32_t q = c->queue_idx[p];
        if (q >= WAL_DSTALL_QUEUES)
            continue;
        bool mark = false;
        if (c->t_us[0][q] >= S && c->n_fail[0][q] > 99) {
            active = mark = true;
        } else if (c->t_us[1][q] >= 2 * S && c->n_fail[1][q] > 99) {
            long_stall = mark = true;
        } else if (c->t_us[2][q] >= S && c->n_fail[2][q] > 99) {
            active = mark = true;
        } else if (c->t_us[3][q] >= S && c->n_fail[3][q] >= thr_n) {
            active = mark = true;
        }
        if (!mark)
            continue;
        const uint32_t cfg = c->dstall_cfg;
        if ((cfg & WAL_DSTALL_CFG_DET3) && c->t_us[0][p] >= 10 * S && c->n_fail[0][q] > 255)
            type = 3;
        else if ((cfg & WAL_DSTALL_CFG_DET9) && c->t_us[2][p] >= 5 * S && c->n_fail[2][q] > 49)
            type = 9;
        else if ((cfg & WAL_DSTALL_CFG_DET10) && c->t_us[1][p] >= 5 * S && c->n_fail[1][q] > 49)
            type = 10;
        else if ((cfg & WAL_DSTALL_CFG_DET11) && c->t_us[3][p] >= thr_t && c->n_fail[3][q] >= thr_n)
            type = 11;
        if (type != 0) {
            type_q = q;
            count_type(c, type);
        }
    }
    if (active || long_stall) {
        const uint32_t now = (uint32_t)cmnos_time_ms();
        bool forced = false;
        for (uint32_t i = 0; i < pdev->max_vdevs && !forced; i++) {
            wal_vdev *v = vdev_at(pdev, i);
            if (!sta_up(v) || (int32_t)wal_vdev_get_bcn_rssi(v) <= FORCED_RESET_RSSI)
                continue;
            if ((pdev->reset_stats.completed != 0 && now - pdev->reset_stats.last_complete_ms <= FORCED_RESET_GAP_MS) ||
                wal_dstall_reset_enable == 0)
                continue;
            forced = true;
            if (long_stall && wal_dstall_fdmt_cal != 0) {
                WLAN_LOG(DSTALL_LOG_MODULE, DSTALL_LOG_ERR, "Data stall force reset condition met, cal fdmt");
                (void)_wal_dev_reset(pdev, RESET_MODE_FDMT, 1);
            } else {
                WLAN_LOG(DSTALL_LOG_MODULE, DSTALL_LOG_ERR, "Data stall force reset condition met, phy_warm_rst=%d", 0);
                (void)_wal_dev_reset(pdev, RESET_MODE, 1);
            }
        }
        if (forced)
            memset(c->t_us, 0, sizeof(c->t_us));
    }
    if (type == 0 || c->pause_countdown != 0)
        return false;
    if (wal_dstall_vdev_bitmap(pdev) == 0)
        return false;
    /* A MAC without transmit state has no EDCA parameters: logged as 0. */
    const whal_xmit_state *xs = whal_xmit_state_get(pdev->mac_id);
    const whal_xmit_queue *xq = xs != nullptr && type_q < WHAL_NUM_TX_QUEUES ? &xs->queue[type_q] : nullptr;
    DLOG("DATA_STALL_EDCA_PARAM:  cw_min = 0x%x cw_max = 0x%x aifs_n = 0x%x",
         xq != nullptr ? xq->cwmin : 0u,
         xq != nullptr ? xq->cwmax : 0u,
         xq != nullptr ? xq->aifs : 0u);
    const uint32_t info[5] = {wal_dstall_vdev_bitmap(pdev), type, pdev->mac_id, type_q, 0};
    wmi_data_stall_event_send(info);
    const uint32_t n = c->hist_len < WAL_DSTALL_HIST_WORDS ? c->hist_len : WAL_DSTALL_HIST_WORDS;
    for (uint32_t i = 0; i < n; i++)
        DLOG("DATA_STALL: Type=%d FAIL_CNT[%d]=%d", type, i, c->hist[i]);
    wal_dstall_pause(pdev);
    return true;
}

}  // namespace

wal_dstall_ctx *wal_dstall_ctx_get(uint32_t mac_id) { return mac_id < WAL_SOC_MAX_PDEVS ? &g_ctx[mac_id] : nullptr; }

const wal_dstall_cfg_rec *wal_dstall_cfg_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_cfg[mac_id] : nullptr;
}

uint32_t *wal_dstall_type_count(wal_dstall_ctx *c, uint32_t type)
{
    for (uint32_t i = 0; c != nullptr && i < WAL_DSTALL_TYPES; i++) {
        if (k_types[i] == type)
            return &c->det_count[i];
    }
    return nullptr;
}

void wal_dstall_reset_all(void)
{
    for (uint32_t m = 0; m < WAL_SOC_MAX_PDEVS; m++) {
        g_cfg[m] = wal_dstall_cfg_rec{};
        memset(&g_ctx[m], 0, sizeof(g_ctx[m]));
        cmnos_timer_init(&g_ctx[m].timer);
        cmnos_timer_setfn(&g_ctx[m].timer, wal_dstall_monitor_timeout, m);
        for (uint32_t p = 0; p < WAL_DSTALL_QUEUES; p++)
            g_ctx[m].queue_idx[p] = p;
    }
    wal_dstall_reset_enable = 1;
    wal_dstall_fdmt_cal = 0;
    wal_dstall_time_thresh_s = 2;
    wal_dstall_fail_thresh = 20;
}

void wal_dstall_config(wal_pdev *wp, uint32_t value)
{
    wal_dstall_ctx *c = ctx_of(wp);
    if (c == nullptr)
        return;
    g_cfg[wp->mac_id].count++;
    g_cfg[wp->mac_id].value = value;
    if (c->timer.handler == nullptr) {
        cmnos_timer_init(&c->timer);
        cmnos_timer_setfn(&c->timer, wal_dstall_monitor_timeout, wp->mac_id);
        for (uint32_t p = 0; p < WAL_DSTALL_QUEUES; p++)
            c->queue_idx[p] = p;
    }
    c->dstall_cfg = (value & HOST_BITS) | WAL_DSTALL_CFG_ON | ((value >> 31) ? WAL_DSTALL_CFG_HOST31 : 0u);
    if (c->registered == 0 &&
        wal_pdev_register_event_handler(
            wp, wal_dstall_event_cb, nullptr, WAL_PDEV_EVT_POWER_DOWN | WAL_PDEV_EVT_POWER_UP) == 0)
        c->registered = 1;
    if (wp->power_state_done == WAL_PDEV_POWER_UP)
        timer_arm(wp, c);
    DLOG("dstall configuration %d %x", wp->mac_id, value);
}

void wal_dstall_event_cb(void *obj, void *evt, void *arg)
{
    (void)arg;
    wal_pdev *pdev = (wal_pdev *)obj;
    wal_dstall_ctx *c = ctx_of(pdev);
    if (c == nullptr || evt == nullptr || (c->dstall_cfg & WAL_DSTALL_CFG_ON) == 0)
        return;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    uint32_t state;
    memcpy(&state, e->payload + 4, 4);
    if (e->event_id == WAL_PDEV_EVT_POWER_DOWN && (state == 1 || state == 3)) {
        timer_disarm(pdev, c);
    } else if (e->event_id == WAL_PDEV_EVT_POWER_UP && state == 2) {
        wal_dstall_baseline(pdev);
        timer_arm(pdev, c);
    }
}

void wal_dstall_monitor_timeout(cmnos_timer *timer, uint32_t mac_id)
{
    (void)timer;
    wal_dstall_tick(wal_soc_get_pdev(mac_id));
}

void wal_dstall_pause(wal_pdev *pdev)
{
    wal_dstall_ctx *c = ctx_of(pdev);
    if (c == nullptr)
        return;
    c->pause_countdown = WAL_DSTALL_PAUSE_TICKS;
    DLOG("DATA_STALL detection: PAUSE, pdev_id:%d", pdev->mac_id);
}

uint32_t wal_dstall_vdev_bitmap(wal_pdev *pdev)
{
    uint32_t bitmap = 0;
    for (uint32_t i = 0; pdev != nullptr && i < pdev->max_vdevs; i++) {
        wal_vdev *v = vdev_at(pdev, i);
        if (!sta_up(v) || v->vdev_id >= 32)
            continue;
        bitmap |= 1u << v->vdev_id;
        DLOG("DATA_STALL: rssi:%d vdev_id:%d", (int32_t)wal_vdev_get_bcn_rssi(v), v->vdev_id);
    }
    return bitmap;
}

void wal_dstall_baseline(wal_pdev *pdev)
{
    wal_dstall_ctx *c = ctx_of(pdev);
    if (c == nullptr)
        return;
    memcpy(c->snapshot, c->hw_err, sizeof(c->snapshot));
    c->type5_prev = c->type5_count;
    c->type7_prev = c->type7_count;
}

void wal_dstall_tick(wal_pdev *pdev)
{
    wal_dstall_ctx *c = ctx_of(pdev);
    if (c == nullptr)
        return;
    DLOG("DATA_STALL monitor: TIMEOUT, pdev_id:%d pause_countdown:%d active_vdev_cnt:%d",
         pdev->mac_id,
         c->pause_countdown,
         c->active_vdev_cnt);
    const uint32_t active = pdev->vdev_up_total;
    if (active == 0) {
        c->active_vdev_cnt = 0;
        return;
    }
    if (c->active_vdev_cnt == 0)
        wal_dstall_baseline(pdev);
    c->active_vdev_cnt = active;
    if (c->pause_countdown != 0) {
        if (--c->pause_countdown == 0)
            wal_dstall_baseline(pdev);
        group_q(pdev, c);
        return;
    }
    if (det4(pdev, c) || det5(pdev, c) || group_q(pdev, c) || det6(pdev, c) || det7(pdev, c))
        return;
    wal_tx_stall_check(pdev);
}

void wmi_data_stall_event_send(const uint32_t info[5]) { wlan_debug_mesg_flush_compete(info); }
