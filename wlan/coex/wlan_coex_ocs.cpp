/*
 * Off-channel slots for Bluetooth (see wlan_coex_ocs.h).  The BT request
 * and the calibration request are requests of the coex MAC's off-channel
 * scheduler on any channel; their handles and states live in the
 * policy's context.  The OCS manager turns A2DP's start reports into
 * one-shot periods of 30 ms: it waits for the start (state 5, timer
 * armed), places a request at the expected start (state 1), follows the
 * grant (6) and the period's end (8, or 9 when it ended early).
 */
#include "wlan/coex/wlan_coex_ocs.h"
#include "wlan/coex/wlan_coex_ocs_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"

namespace {

wlan_coex_ocs_mgr g_mgr;
bool g_mgr_ready;

/* The scheduler instance the requests go to. */
resmgr_ocs *g_ocs_override;

constexpr uint8_t kOpSta = 1; /* a station record (opmode 1) */
constexpr uint8_t kOptKeepFuture = RESMGR_CHREQ_OPT_KEEP_FUTURE;
constexpr uint16_t kReqValue6 = 16383;
constexpr uint8_t kPrioHigh = 2;
constexpr uint8_t kPrioNormal = 9;
constexpr uint8_t kPrioCal = 9;
constexpr uint32_t kSleepReasonOcs = 9;
constexpr uint32_t kSleepReasonMgr = 3;

uint32_t now_us() { return (uint32_t)plat_get_time_us(); }
/* t lies before now (wrapping 32-bit time). */
bool is_past(uint32_t t, uint32_t now) { return (int32_t)(t - now) < 0; }

wlan_coex_ctx *ctx() { return wlan_coex_ctx_get(); }

uint32_t mac() { return wal_coex_mac(); }

resmgr_ocs *ocs_inst()
{
    if (g_ocs_override != nullptr)
        return g_ocs_override;
    resmgr *rm = resmgr_get();
    if (rm == nullptr)
        return nullptr;
    wal_pdev *pd = resmgr_mac_pdev(rm, mac());
    return pd != nullptr ? resmgr_ocs_get(rm, pd) : nullptr;
}

uint32_t p7()
{
    const wal_coex_mac_state *ms = wal_coex_mac_state_get(mac());
    return ms != nullptr ? ms->wlan_state : 0u;
}
uint32_t p9()
{
    const wal_coex_mac_state *ms = wal_coex_mac_state_get(mac());
    return ms != nullptr ? ms->byte4 : 0u;
}

/* A valid, connected station record of the engine. */
bool sta_connected(const wal_coex_vdev_rec &r) { return r.valid != 0 && r.opmode == kOpSta && r.conn == 2; }

bool any_connected_sta()
{
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return false;
    for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++)
        if (sta_connected(d->vdev[i]))
            return true;
    return false;
}

/* The leaky-AP null pause follows the duration of a BT request. */
void leaky_by_duration(uint32_t dur_us)
{
    if (!any_connected_sta())
        return;
    if (dur_us > WLAN_COEX_OCS_LEAKY_ON_US)
        wlan_coex_leaky_ap_null(1, WLAN_COEX_OCS_LEAKY_MASK_OCS);
    else if (dur_us < WLAN_COEX_OCS_LEAKY_OFF_US)
        wlan_coex_leaky_ap_null(0, WLAN_COEX_OCS_LEAKY_MASK_OCS);
}

/* Step 3 of the priority: limits while BT takes the air beside a leaky AP. */
void leaky_limit()
{
    if ((p7() & 0x4u) == 0)
        return;
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WLAN_COEX_LEAKYAP: limit max delay and min dur");
    if (resmgr_get() != nullptr)
        resmgr_ocm_set_chan_time(resmgr_get(), mac(), 4801);
}

void fill_params(resmgr_chreq_params *p, uint32_t prio, uint32_t start, uint32_t dur, uint32_t intvl)
{
    *p = resmgr_chreq_params{};
    p->options = kOptKeepFuture;
    p->miss_tolerance = 0; /* requestor 0 */
    p->priority = (uint8_t)prio;
    p->sec_chan_mhz = kReqValue6;
    p->start_tsf = start;
    p->duration_us = dur;
    p->interval_us = intvl;
}

resmgr_chreq *create(uint32_t prio, uint32_t start, uint32_t dur, uint32_t intvl)
{
    resmgr_ocs *o = ocs_inst();
    if (o == nullptr)
        return nullptr;
    resmgr_chreq_params p;
    fill_params(&p, prio, start, dur, intvl);
    const resmgr_chan any = {RESMGR_CHAN_ANY, 0, 0};
    return resmgr_ocs_chreq_create(o, &any, &p, wlan_coex_ocs_req_cb, ctx());
}

/* Starts r with its handle recorded first (a grant may come back from
 * within the start); the handle is forgotten and r deleted when refused. */
bool start_kept(resmgr_chreq *r, void **handle)
{
    *handle = r;
    if (resmgr_ocs_chreq_start(r->ocs, r) == 0)
        return true;
    *handle = nullptr;
    resmgr_ocs_chreq_delete(r->ocs, r);
    return false;
}

/* Restarts the vdevs' own requests: each up vdev of the engine's records
 * is logged (the scheduler keeps their periodic requests running). */
void ocs_restart()
{
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr)
        for (uint32_t i = 0; i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
            if (d->vdev[i].valid == 0)
                continue;
            const int32_t rc = wlan_vdev_get(d->vdev[i].vdev_byte) != nullptr ? 0 : -1;
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "WLAN_OCS_RESTART: rc(%d) vdev_id(%u)",
                     rc,
                     (uint32_t)d->vdev[i].vdev_byte);
        }
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WLAN_OCS_RESTART: rc(%d) vdev_id(%u)", -1, 255u);
}

void sleep_vote(uint32_t awake, uint32_t reason, uint32_t arg) { (void)WAL_COEX_SLEEP(awake, mac(), reason, arg); }

void mgr_timer_arm(uint32_t ms)
{
    if (cmnos_timer_is_armed(&g_mgr.timer))
        cmnos_timer_disarm(&g_mgr.timer);
    if (cmnos_thread_has_timers(cmnos_thread_get_current()))
        plat_timer_arm(&g_mgr.timer, ms * 1000u, 0);
}

void mgr_timer_disarm()
{
    if (cmnos_timer_is_armed(&g_mgr.timer))
        cmnos_timer_disarm(&g_mgr.timer);
}

uint32_t take_err() { return wal_coex_err_take(WAL_COEX_ACC_WLAN, 0); }

}  // namespace

/* ---- set-up ------------------------------------------------------------------------------ */

void wlan_coex_ocs_init(void)
{
    mgr_timer_disarm();
    g_mgr = wlan_coex_ocs_mgr{};
    plat_timer_init(&g_mgr.timer, wlan_coex_ocs_timer_handler, 0);
    g_mgr_ready = true;
    if (wlan_coex_ctx *c = ctx())
        c->ocs_mgr = &g_mgr;
}

void wlan_coex_ocs_forget(void)
{
    if (g_mgr_ready)
        mgr_timer_disarm();
    g_mgr = wlan_coex_ocs_mgr{};
    g_mgr_ready = false;
}

wlan_coex_ocs_mgr *wlan_coex_ocs_mgr_get(void) { return g_mgr_ready ? &g_mgr : nullptr; }

void wlan_coex_ocs_instance_set(resmgr_ocs *ocs) { g_ocs_override = ocs; }

/* ---- priority and the leaky-AP null pause --------------------------------------------------- */

uint32_t wlan_coex_ocs_priority(void)
{
    /* P9 3 asks for the high priority whatever BT's traffic level is. */
    const uint32_t prio = p9() == 3 ? kPrioHigh : kPrioNormal;
    leaky_limit();
    return prio;
}

void wlan_coex_leaky_ap_null(uint32_t mode, uint32_t mask)
{
    wlan_coex_ctx *c = ctx();
    const wal_coex_dev *d = wal_coex_dev_get();
    if (c == nullptr)
        return;
    bool found = false;
    for (uint32_t i = 0; d != nullptr && i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        if (!sta_connected(d->vdev[i]))
            continue;
        wlan_vdev *v = wlan_vdev_get(d->vdev[i].vdev_byte);
        if (v == nullptr)
            continue;
        found = true;
        uint32_t enable = 0;
        if (mode == 1) {
            c->leaky_null_bm = (uint8_t)(c->leaky_null_bm | mask);
            enable = 1;
            wlan_vdev_set_null_leaky_ap_pause(v, 1, 4);
        } else {
            c->leaky_null_bm = (uint8_t)(c->leaky_null_bm & ~mask);
            if (mode == 0 && c->leaky_null_bm == 0)
                wlan_vdev_set_null_leaky_ap_pause(v, 0, 4);
        }
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_COEX_LEAKYAP_NULL: found(%u) vdev_id = %d, enable_null_pause = %d",
                 1u,
                 (int32_t)d->vdev[i].vdev_byte,
                 (int32_t)enable);
    }
    if (!found)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_COEX_LEAKYAP_NULL: found(%u) vdev_id = %d, enable_null_pause = %d",
                 0u,
                 255,
                 (int32_t)(mode == 1));
    if (mode == 0)
        c->leaky_null_bm = (uint8_t)(c->leaky_null_bm & ~mask);
}

/* ---- the BT request ---------------------------------------------------------------------- */

int32_t wlan_coex_ocs_req_start(uint32_t dur_us, uint32_t intvl_us)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr)
        return -1;
    c->ocs_starting = 1;
    int32_t status = -1;
    uint32_t prio = 0;
    if (c->bt_ocs_req != nullptr) {
        wal_coex_err_set(WAL_COEX_ACC_WLAN, WLAN_COEX_OCS_ERR_EXISTS);
    } else if (mac() != 0) {
        wal_coex_err_set(WAL_COEX_ACC_WLAN, WLAN_COEX_OCS_ERR_NOT_MAC0);
    } else {
        prio = wlan_coex_ocs_priority();
        auto *r = create(prio, now_us(), dur_us, intvl_us);
        bool started = false;
        if (r != nullptr && c->bt_ocs_state == WLAN_COEX_BT_OCS_STARTED)
            resmgr_ocs_chreq_delete(r->ocs, r);
        else if (r != nullptr)
            started = start_kept(r, &c->bt_ocs_req);
        if (started) {
            c->bt_ocs_state = WLAN_COEX_BT_OCS_STARTED;
            status = 0;
        } else {
            wal_coex_err_set(WAL_COEX_ACC_WLAN, WLAN_COEX_OCS_ERR_NO_START);
        }
        if (status == 0)
            leaky_by_duration(dur_us);
    }
    if (wal_coex_dev *d = wal_coex_dev_get())
        d->ocs_trans = 0;
    c->ocs_starting = 0;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WLAN_OCS_REQ: Error(0x%x), status(%d) ocs_req_state(0x%x) bt_req(0x%x) priority(%d)",
             take_err(),
             status,
             (uint32_t)c->bt_ocs_state,
             (uint32_t)(uintptr_t)c->bt_ocs_req,
             (int32_t)prio);
    return status;
}

int32_t wlan_coex_ocs_req_update(uint32_t dur_us, uint32_t intvl_us)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr)
        return 0xFF;
    auto *r = static_cast<resmgr_chreq *>(c->bt_ocs_req);
    int32_t status = 0xFF;
    uint32_t prio = 0;
    if (r == nullptr || c->bt_ocs_state != WLAN_COEX_BT_OCS_STARTED) {
        wal_coex_err_set(WAL_COEX_ACC_WLAN, WLAN_COEX_OCS_ERR_EXISTS);
    } else {
        const uint32_t now = now_us();
        const uint32_t old_start = r->start_tsf, old_dur = r->duration_us, old_intvl = r->interval_us;
        const bool past = is_past(old_start, now);
        const uint32_t old_gap = old_intvl - old_dur, new_gap = intvl_us - dur_us;
        uint32_t start = old_start;
        if (dur_us == old_dur && new_gap != old_gap && past) {
            const bool running = r->state == RESMGR_CHREQ_STATE_SCHEDULED || r->state == RESMGR_CHREQ_STATE_GRANTED;
            start = running ? old_start + old_dur + new_gap : now;
        } else if (dur_us < old_dur && past) {
            start = old_start + old_intvl;
        } else if (dur_us > old_dur) {
            start = now;
        }
        prio = wlan_coex_ocs_priority();
        resmgr_chreq_params p;
        fill_params(&p, prio, start, dur_us, intvl_us);
        status = resmgr_ocs_chreq_update(r->ocs, r, &p) == 0 ? 0 : -1;
        if (dur_us > old_dur)
            ocs_restart();
        leaky_by_duration(dur_us);
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WLAN_OCS_UPDATE: Error(0x%x) status(%d) ocs_req_state(0x%x) bt_req(0x%x) priority(%d)",
             take_err(),
             status,
             (uint32_t)c->bt_ocs_state,
             (uint32_t)(uintptr_t)c->bt_ocs_req,
             (int32_t)prio);
    return status;
}

void wlan_coex_ocs_req_pause(void)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || c->bt_ocs_req == nullptr)
        return;
    auto *r = static_cast<resmgr_chreq *>(c->bt_ocs_req);
    resmgr_ocs_chreq_stop(r->ocs, r);
    c->bt_ocs_state = WLAN_COEX_BT_OCS_PAUSED;
}

int32_t wlan_coex_ocs_stop(void)
{
    wlan_coex_ctx *c = ctx();
    wal_coex_dev *d = wal_coex_dev_get();
    if (c == nullptr || c->bt_ocs_req == nullptr) {
        if (d != nullptr)
            d->ocs_trans = 0;
        return -1;
    }
    wlan_coex_leaky_ap_null(0, WLAN_COEX_OCS_LEAKY_MASK_OCS);
    auto *r = static_cast<resmgr_chreq *>(c->bt_ocs_req);
    c->bt_ocs_req = nullptr;
    c->bt_ocs_state = WLAN_COEX_BT_OCS_NONE;
    resmgr_ocs_chreq_stop(r->ocs, r);
    resmgr_ocs_chreq_delete(r->ocs, r);
    if (d != nullptr)
        d->ocs_trans = 0;
    sleep_vote(0, kSleepReasonOcs, 24);
    if (cmnos_timer_is_armed(&c->ocs_kick_timer))
        cmnos_timer_disarm(&c->ocs_kick_timer);
    if (c->ocs_kick_timer.handler != nullptr && cmnos_thread_has_timers(cmnos_thread_get_current()))
        plat_timer_arm(&c->ocs_kick_timer, 0, 0);
    return 0;
}

int32_t wlan_coex_ocs_stop_slot(uint32_t reason, uint32_t arg)
{
    (void)reason;
    (void)arg;
    return wlan_coex_ocs_stop();
}

/* ---- the calibration request ------------------------------------------------------------- */

int32_t wlan_coex_cal_ocs_start(void)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr)
        return -1;
    if (c->bt_cal_ocs_req != nullptr) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_OCS_REQ: OCS Start: COEX_OCS_START_ERROR (0x%x), ocs_cal_req_state(0x%x) bt_cal_req(0x%x)",
                 29u,
                 (uint32_t)c->bt_cal_state,
                 (uint32_t)(uintptr_t)c->bt_cal_ocs_req);
        return -1;
    }
    auto *r = create(kPrioCal, now_us(), WLAN_COEX_OCS_CAL_US, 0);
    if (r == nullptr)
        return -1;
    if (!start_kept(r, &c->bt_cal_ocs_req))
        return -1;
    c->bt_cal_state = 1;
    ocs_restart();
    return 0;
}

int32_t wlan_coex_cal_ocs_stop(void)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || c->bt_cal_ocs_req == nullptr)
        return -1;
    auto *r = static_cast<resmgr_chreq *>(c->bt_cal_ocs_req);
    c->bt_cal_ocs_req = nullptr;
    c->bt_cal_state = 0;
    resmgr_ocs_chreq_stop(r->ocs, r);
    resmgr_ocs_chreq_delete(r->ocs, r);
    return 0;
}

/* ---- the OCS manager ----------------------------------------------------------------------- */

int32_t wlan_coex_ocs_oneshot_start(uint32_t start_us)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr)
        return -1;
    const uint32_t prio = wlan_coex_ocs_priority();
    if (c->bt_ocs_req != nullptr) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_OCS_REQ: OCS Start: COEX_OCS_START_ERROR (0x%x), ocs_req_state(0x%x) bt_req(0x%x) priority(%d)",
                 29u,
                 (uint32_t)c->bt_ocs_state,
                 (uint32_t)(uintptr_t)c->bt_ocs_req,
                 (int32_t)prio);
        return -1;
    }
    auto *r = create(prio, start_us, WLAN_COEX_OCS_ONESHOT_US, 0);
    if (r == nullptr)
        return -1;
    if (!start_kept(r, &c->bt_ocs_req))
        return -1;
    c->bt_ocs_state = WLAN_COEX_BT_OCS_STARTED;
    ocs_restart();
    return 0;
}

int32_t wlan_coex_ocs_oneshot_update(uint32_t start_us)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr)
        return -1;
    auto *r = static_cast<resmgr_chreq *>(c->bt_ocs_req);
    if (r == nullptr || c->bt_ocs_state != WLAN_COEX_BT_OCS_STARTED) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_OCS_REQ: OCS Start: COEX_OCS_START_ERROR (0x%x), ocs_req_state(0x%x) bt_req(0x%x) priority(%d)",
                 28u,
                 (uint32_t)c->bt_ocs_state,
                 (uint32_t)(uintptr_t)c->bt_ocs_req,
                 0);
        return -1;
    }
    resmgr_chreq_params p;
    fill_params(&p, r->priority, start_us, WLAN_COEX_OCS_ONESHOT_US, 0);
    return resmgr_ocs_chreq_update(r->ocs, r, &p) == 0 ? 0 : -1;
}

int32_t WLAN_COEX_OCS_MGR(uint32_t stimulus, uint32_t time_us)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || !g_mgr_ready)
        return 0xFF;
    wlan_coex_ocs_mgr &m = g_mgr;
    if (stimulus == 4)
        return m.state;
    if (stimulus == 6) {
        mgr_timer_disarm();
        m.exp_start_us = m.exp_deadline_us = 0;
        m.state = WLAN_COEX_OCS_ST_IDLE;
        (void)wlan_coex_ocs_stop();
        c->ocs_starting = 0;
        sleep_vote(0, kSleepReasonMgr, 11);
        if (c->leaky_null_bm != 0)
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "COEX_GENERIC_ERROR: Defer the Disable NULL for Leaky AP Pause due to A2DP Stop during Scan to "
                     "SCAN_COMPLETE !");
        return 0;
    }
    int32_t status = 0;
    if (m.state == WLAN_COEX_OCS_ST_IDLE) {
        if (stimulus == 5) {
            c->ocs_starting = 2;
            m.state = WLAN_COEX_OCS_ST_A2DP_WAIT;
            if (mac() == 0 && (p7() & 0x4u) != 0 && any_connected_sta() &&
                (c->leaky_null_bm & WLAN_COEX_OCS_LEAKY_MASK_SCAN) == 0) {
                WLAN_LOG(WAL_COEX_LOG_MODULE,
                         WAL_COEX_LOG_INFO,
                         "COEX_GENERIC_ERROR: Enable NULL for Leaky AP Pause due to A2DP Start during Scan !");
                wlan_coex_leaky_ap_null(1, WLAN_COEX_OCS_LEAKY_MASK_SCAN);
            }
            leaky_limit();
            sleep_vote(1, kSleepReasonMgr, 12);
            if (time_us == 0)
                m.no_start_time = 1;
            mgr_timer_arm(time_us);
        } else {
            status = 0xFF;
        }
    } else if (stimulus == 0) {
        m.exp_start_us = time_us;
        m.exp_deadline_us = time_us + WLAN_COEX_OCS_DEADLINE_US;
        m.state = WLAN_COEX_OCS_ST_PENDING;
        /* A refused start is tried once more at the expected start moved
         * 23 ms on (a start time of 0 would place it at once). */
        if (wlan_coex_ocs_oneshot_start(m.exp_start_us) == -1) {
            m.exp_start_us += WLAN_COEX_OCS_RETRY_US;
            (void)wlan_coex_ocs_oneshot_start(m.exp_start_us);
        }
    } else if (m.state != WLAN_COEX_OCS_ST_A2DP_WAIT && stimulus == 3) {
        m.exp_start_us = time_us;
        m.state = WLAN_COEX_OCS_ST_PENDING;
        (void)wlan_coex_ocs_oneshot_update(time_us);
    } else if (m.state != WLAN_COEX_OCS_ST_A2DP_WAIT && stimulus == 2) {
        m.state = WLAN_COEX_OCS_ST_PAUSED;
        wlan_coex_ocs_req_pause();
    } else if (m.state != WLAN_COEX_OCS_ST_A2DP_WAIT && stimulus == 1) {
        m.state = WLAN_COEX_OCS_ST_ONESHOT;
        const wal_coex_dev *d = wal_coex_dev_get();
        if (d != nullptr && d->ocs_slot_active != 0 && d->ops.cts2s_schedule != nullptr)
            (void)d->ops.cts2s_schedule(0, time_us + WLAN_COEX_OCS_ONESHOT_US, (void *)d);
        (void)wlan_coex_ocs_oneshot_start(time_us);
    }
    const uint32_t now = now_us();
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WLAN_COEX_OCS_MGR: Stimulus(%u) Status(%u) State(0x%x) ExpBtStartTime(%d) now(%u) delta(%d)",
             stimulus,
             (uint32_t)status,
             (uint32_t)m.state,
             (int32_t)m.exp_start_us,
             now,
             (int32_t)(m.exp_start_us - now));
    return status;
}

void wlan_coex_ocs_timer_handler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || !g_mgr_ready)
        return;
    mgr_timer_disarm();
    if (g_mgr.state == WLAN_COEX_OCS_ST_A2DP_WAIT) {
        (void)WLAN_COEX_OCS_MGR(0, now_us() + WLAN_COEX_OCS_REARM_US);
        return;
    }
    (void)wlan_coex_ocs_stop();
    c->ocs_starting = 0;
    sleep_vote(0, kSleepReasonMgr, 11);
}

/* ---- the scheduler's callback ------------------------------------------------------------ */

void wlan_coex_ocs_req_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || arg != c || chreq == nullptr || (chreq != c->bt_ocs_req && chreq != c->bt_cal_ocs_req))
        return;
    const bool active = g_mgr_ready && g_mgr.state != WLAN_COEX_OCS_ST_IDLE;
    switch (event) {
    case RESMGR_CHREQ_EV_GRANT:
        sleep_vote(1, kSleepReasonOcs, 22);
        if (g_mgr.state == WLAN_COEX_OCS_ST_PENDING || g_mgr.state == WLAN_COEX_OCS_ST_ONESHOT)
            g_mgr.state = WLAN_COEX_OCS_ST_RUNNING;
        g_mgr.no_start_time = 0;
        break;
    case RESMGR_CHREQ_EV_STOPPED:
        if (active) {
            (void)wlan_coex_ocs_stop();
            g_mgr.state = WLAN_COEX_OCS_ST_ENDED;
        }
        sleep_vote(0, kSleepReasonOcs, 24);
        break;
    case RESMGR_CHREQ_EV_COMPLETE:
    case 3:
        if (active) {
            (void)wlan_coex_ocs_stop();
            g_mgr.state = WLAN_COEX_OCS_ST_ENDED_EARLY;
        }
        sleep_vote(0, kSleepReasonOcs, 23);
        break;
    default: break;
    }
}

/* ---- concurrency ------------------------------------------------------------------------- */

void wlan_coex_concurrency_notify(uint32_t active)
{
    resmgr *rm = resmgr_get();
    if (rm == nullptr)
        return;
    resmgr_conc_evt e{};
    e.module_id = 4;
    e.arg = active != 0 ? 1u : 0u;
    resmgr_concurrency_mgr_notify(rm, &e);
}

/* ---- recompute, kick and the resource manager's events --------------------------------------- */

void WLAN_COEX_OCS_RECOMP(uint32_t chan_value)
{
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || !g_mgr_ready || g_mgr.state == WLAN_COEX_OCS_ST_IDLE || c->bt_notify == nullptr ||
        chan_value != c->bt_notify->coex_active)
        return;
    /* No producer sets BT's A2DP-critical or BT-start-expected indication
     * in this image: both read as clear. */
    const uint32_t a2dp_crit = 0, start_expected = 0;
    const uint32_t now = now_us();
    const uint32_t rearm = start_expected != 0 ? 35000u : WLAN_COEX_OCS_REARM_US;
    switch (g_mgr.state) {
    case WLAN_COEX_OCS_ST_ENDED_EARLY:
    case WLAN_COEX_OCS_ST_ENDED: (void)WLAN_COEX_OCS_MGR(0, now + rearm); break;
    case WLAN_COEX_OCS_ST_PENDING:
        if (a2dp_crit == 0 && start_expected == 0 && (int32_t)(g_mgr.exp_start_us - now) <= 23000 &&
            (int32_t)(g_mgr.exp_deadline_us - now) > 13000)
            (void)WLAN_COEX_OCS_MGR(3, now + WLAN_COEX_OCS_RETRY_US);
        break;
    default: break;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WLAN_COEX_OCS_RECOMP: State(0x%x) A2dpCrit(%u), ExpBtStartTime(%u), ExpBtStartTimeUT(%u), now (%u) "
             "delta(%d) delta_ut(%d)",
             (uint32_t)g_mgr.state,
             a2dp_crit,
             g_mgr.exp_start_us,
             g_mgr.exp_deadline_us,
             now,
             (int32_t)(g_mgr.exp_start_us - now),
             (int32_t)(g_mgr.exp_deadline_us - now));
}

void wlan_coex_resmgr_event(void *arg, const uint32_t *evt)
{
    (void)arg;
    wlan_coex_ctx *c = ctx();
    if (c == nullptr || evt == nullptr)
        return;
    switch (evt[0]) {
    case 3:
    case 4: {
        const uint32_t m = mac();
        WAL_COEX_MNGR(2, 34, m < 32 ? 1u << m : 0u);
        break;
    }
    case RESMGR_EVT_SCHED_RECOMPUTED:
        /* The image's events carry no channel byte: the coex status
         * stands for it. */
        if (g_mgr_ready && g_mgr.state != WLAN_COEX_OCS_ST_IDLE && c->bt_notify != nullptr)
            WLAN_COEX_OCS_RECOMP(c->bt_notify->coex_active);
        break;
    default: break;
    }
}

void wlan_coex_ocs_kick(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    if (g_mgr_ready && g_mgr.state == WLAN_COEX_OCS_ST_ENDED) {
        const uint32_t e[2] = {RESMGR_EVT_SCHED_RECOMPUTED, 0};
        wlan_coex_resmgr_event(nullptr, e);
    }
}

uint32_t wlan_coex_resmgr_register(void)
{
    wlan_coex_ctx *c = ctx();
    resmgr *rm = resmgr_get();
    if (c == nullptr || rm == nullptr)
        return 14;
    const uint32_t st = resmgr_register_evt_hdlr(rm, wlan_coex_resmgr_event, nullptr);
    if (st == 11)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_COEX_RESMGR_REG: handler(0x%x) already registered",
                 (uint32_t)(uintptr_t)wlan_coex_resmgr_event);
    else if (st == 0)
        c->resmgr_registered++;
    return st;
}
