/*
 * The WLAN coex policy's core (see wlan_coex_main.h): its context, the
 * module init, the callback slots of the engine's coex device, the vdev
 * notification, the sleep vote, the coex state and BT-activity
 * notifications, the BT-profile report to the host, the beacon flush watch
 * and the deferral of callbacks onto the coex thread.
 *
 * The context lives in this module for the life of the image; a second
 * module init keeps it and stores the callbacks again.  Callers on WLAN
 * threads other than the coex owner post their call as message 12.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_main"

#include "wlan/coex/wlan_coex_main.h"
#include "wlan/coex/wlan_coex_ocs.h"
#include "wlan/coex/wlan_coex_ps.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"

#define WLAN_COEX_NOTE_START 0u
#define WLAN_COEX_NOTE_UP 1u
#define WLAN_COEX_NOTE_DOWN 2u
#define WLAN_COEX_NOTE_STOP 3u
// Marks vdev events the coex policy does not follow; vdev_evt returns on it.
#define WLAN_COEX_NOTE_NONE 0xFFu
#define WLAN_COEX_OP_AP 0u
#define WLAN_COEX_OP_STA 1u
#define WLAN_COEX_OP_OTHER 2u
#define WLAN_COEX_CONN_NONE 0u
#define WLAN_COEX_CONN_CONNECTED 2u

#define WLAN_COEX_PM_MODULE 4u
#define WLAN_COEX_MNGR_STIM 2u
#define WLAN_COEX_MNGR_REASON_INIT 18u
#define WLAN_COEX_BI_TAG 0x27Fu
#define WLAN_COEX_BI_EVT WMI_COEX_BT_INFO_EVENTID
#define WLAN_COEX_BI_LEN 8u
#define WLAN_COEX_BI_ACTIVE 7u
#define WLAN_COEX_BI_IDLE 8u
#define WLAN_COEX_BI_NO_BUF 255u
#define WLAN_COEX_FT_BEACON 0x80u
#define WLAN_COEX_TX_FLUSHED 3u
#define WLAN_COEX_REASON_BCN_PROT 0x2u
// Highest thread id that defer treats as a WLAN thread. A caller with a higher id runs its call in
// place.
#define WLAN_COEX_WLAN_THREADS_LAST 11u
#define WLAN_COEX_PS_ACTIVE 2u
#define WLAN_COEX_PS_INACTIVE 1u

namespace {

// Static storage for the whole policy. g_have tells whether it is live, and the getters return
// null until wlan_coex_module_init has run.
wlan_coex_ctx g_ctx;
wlan_coex_bt_notify g_bt_notify;
wlan_coex_vdev_rec g_vdev_recs[WLAN_COEX_VDEVS];
wlan_coex_ps_mode g_ps_mode;
bool g_have;
uint8_t g_enabled;

/* Deferred operations of message 12. */
struct deferred_call {
    // Selects the case in wlan_coex_deferred_dispatch. The arguments travel as plain 32-bit words,
    // so a signed status is cast on both sides.
    uint32_t id;
    uint32_t arg[3];
};
#define WLAN_COEX_DC_CTS2S_DONE 15u

uint32_t coex_mac(void) { return wal_coex_mac(); }

bool coex_active(void) { return g_have && g_bt_notify.coex_active != 0; }

/* The call runs on the coex thread: true when it was posted there instead. */
bool defer(uint32_t id, uint32_t a0, uint32_t a1, uint32_t a2)
{
    cmnos_thread_blk *owner = wal_coex_owner_thread(coex_mac());
    const uint32_t me = cmnos_thread_get_current_id();
    // False tells the caller to do the work itself: there is no owner thread, the caller is not a
    // WLAN thread, or it already is the owner.
    if (owner == nullptr || me > WLAN_COEX_WLAN_THREADS_LAST || owner->thread_id == me)
        return false;
    const deferred_call rec = {id, {a0, a1, a2}};
    static_assert(sizeof(rec) <= sizeof(wal_coex_deferred_call));
    // The engine's message record may be larger than this one. It is zeroed first so that the
    // bytes after the copied part are defined, and the assertion stops the build if the record
    // outgrows it.
    wal_coex_deferred_call w{};
    memcpy(&w, &rec, sizeof(rec));
    // A failed post also returns false, so the caller handles the completion on its own thread and
    // it is not lost.
    return wal_coex_post_deferred(owner, &w, sizeof(w), 0) != 0;
}

uint32_t note_of(uint32_t code)
{
    switch (code) {
    case WLAN_VDEV_EVT_HP_START: return WLAN_COEX_NOTE_START;
    case WLAN_VDEV_EVT_UP: return WLAN_COEX_NOTE_UP;
    case WLAN_VDEV_EVT_DOWN: return WLAN_COEX_NOTE_DOWN;
    case WLAN_VDEV_EVT_STOP: return WLAN_COEX_NOTE_STOP;
    default: return WLAN_COEX_NOTE_NONE;
    }
}

// Turns a vdev event into the policy's notifications. Events without a note, and vdevs on a MAC
// other than the coex one, go no further.
void vdev_evt(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    const wlan_vdev_event *ev = (const wlan_vdev_event *)evt;
    if (vdev == nullptr || ev == nullptr || wal_coex_dev_get() == nullptr)
        return;
    const uint32_t note = note_of(ev->code);
    if (note == WLAN_COEX_NOTE_NONE)
        return;
    if (vdev->mac_id != coex_mac()) {
        if (coex_active())
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "WLAN_COEX_VDEV_EVENT: vdev_id(%d), mac_id(%d)",
                     vdev->vdev_id,
                     vdev->mac_id);
        return;
    }
    uint32_t mhz = 0;
    // The event data is read as a pointer to the channel frequency for start and up only. For down
    // and stop mhz stays 0, which also keeps phymode and cfreq1 at 0 below.
    if ((note == WLAN_COEX_NOTE_START || note == WLAN_COEX_NOTE_UP) && ev->data != 0)
        mhz = *(const uint32_t *)ev->data;
    const uint32_t op = vdev->ic_opmode == WLAN_IC_OPMODE_AP    ? WLAN_COEX_OP_AP
                        : vdev->ic_opmode == WLAN_IC_OPMODE_STA ? WLAN_COEX_OP_STA
                                                                : WLAN_COEX_OP_OTHER;
    uint32_t phymode = 0, cfreq1 = 0;
    /* The width comes from the BSS record once the vdev is up, from the
     * start request's channel before. */
    const wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    // A source is used only when its channel equals the event's, so a record left from another
    // channel cannot supply the width. If neither matches, the notification carries zeros.
    if (vdev->bss_info != nullptr && mhz != 0 && vdev->bss_info->chan_mhz == mhz) {
        phymode = vdev->bss_info->phymode;
        cfreq1 = vdev->bss_info->band_center_freq1;
    } else if (si != nullptr && mhz != 0 && si->chan.chan.chan_mhz == mhz) {
        phymode = si->chan.chan.phy_mode;
        cfreq1 = si->chan.chan.band_center_freq1;
    }
    /* A station comes up associated with its BSS peer: one peer, and the
     * record's connection state follows. */
    const bool sta_bss = op == WLAN_COEX_OP_STA && vdev->bss_peer != nullptr;
    const uint32_t peers = note == WLAN_COEX_NOTE_UP && sta_bss ? 1u : 0u;
    wal_pdev *pdev = wal_soc_get_pdev(vdev->mac_id);
    // The connection ends before the vdev goes down and, further below, begins after it is up, so
    // the connected state lies within the time the vdev is up.
    if (note == WLAN_COEX_NOTE_DOWN && op == WLAN_COEX_OP_STA)
        wlan_coex_vdev_conn_notify(vdev->vdev_id, pdev, WLAN_COEX_CONN_NONE);
    wlan_coex_vdev_notify(vdev->vdev_id, note, op, 0, pdev, mhz, peers, phymode, cfreq1);
    if (note == WLAN_COEX_NOTE_UP && sta_bss)
        wlan_coex_vdev_conn_notify(vdev->vdev_id, pdev, WLAN_COEX_CONN_CONNECTED);
}

/* ---- power-save mode ------------------------------------------------------------------------- */

void ps_mode_switch(uint32_t active)
{
    // Null until the module init has linked the block, and again after wlan_coex_policy_forget, so
    // early and late calls do nothing.
    wlan_coex_ps_mode *m = g_ctx.ps_mode;
    if (m == nullptr)
        return;
    const wal_coex_dev *d = wal_coex_dev_get();
    // The wanted mode comes from the device configuration alone, and without a device it is the
    // active one. The current mode below follows the argument instead, so the two can differ.
    const uint32_t want = d != nullptr && (d->cfg46 != 0 || d->num_chains2 == d->num_chains) ? WLAN_COEX_PS_INACTIVE
                                                                                             : WLAN_COEX_PS_ACTIVE;
    if (want != m->want_mode) {
        m->want_mode = want;
        m->changes++;
    }
    if (active != 0) {
        // The active mode is entered only when the coex MAC is 0, while leaving it has no such
        // condition.
        if (m->cur_mode != WLAN_COEX_PS_ACTIVE && coex_mac() == 0) {
            m->sta_param = 0;
            m->cur_mode = WLAN_COEX_PS_ACTIVE;
        }
    } else if (m->cur_mode != WLAN_COEX_PS_INACTIVE) {
        m->cur_mode = WLAN_COEX_PS_INACTIVE;
    }
}

void bt_active_notify(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wlan_coex_bt_notify *n = g_ctx.bt_notify;
    if (n == nullptr)
        return;
    n->notify_runs++;
    // The state is read when the timer fires, not when it was armed, so several changes before
    // that reach the clients as one call with the latest value. Clients see 0 or 1 whatever the
    // stored value is.
    for (uint32_t i = 0; i < WLAN_COEX_BT_CLIENTS; i++)
        if (n->fn[i] != nullptr)
            n->fn[i](n->coex_active != 0 ? 1u : 0u, n->arg[i]);
}

/* ---- callbacks with the engine's slot signatures ----------------------------------------- */

int32_t sleep_vote_slot(uint32_t allow_sleep, uint32_t mac, uint32_t reason)
{
    return WLAN_COEX_SLEEP(allow_sleep, mac, reason);
}

// The engine passes one word. It becomes the profile bitmap while on is set and 0 otherwise, and
// the scan bitmap is 0 on this path.
void bt_activity_slot(uint32_t on, uint32_t word) { COEX_BT_ACTIVITY(on != 0 ? word : 0u, 0); }

void coex_nop(uint32_t vdev_id) { (void)vdev_id; }

}  // namespace

/* ---- context and init ------------------------------------------------------------------------ */

wlan_coex_ctx *wlan_coex_ctx_get(void) { return g_have ? &g_ctx : nullptr; }

// Needs a live context as well as its enabled field, whereas wlan_coex_enabled returns the
// separate g_enabled byte.
uint32_t wlan_coex_is_enabled(void) { return g_have && g_ctx.enabled != 0 ? 1u : 0u; }

uint32_t wlan_coex_enabled(void) { return g_enabled; }

const wlan_coex_ps_mode *wlan_coex_ps_mode_get(void) { return g_have ? g_ctx.ps_mode : nullptr; }

wlan_pm_arb_client *wlan_coex_pm_client(uint32_t mac)
{
    return g_have && mac < WLAN_COEX_NUM_MACS ? g_ctx.pm_client[mac] : nullptr;
}

// Undoes the module init. The notify timer sits inside g_bt_notify and has to be disarmed before
// that block is cleared. With g_have false, the entry points that test it return early until the
// next init.
void wlan_coex_policy_forget(void)
{
    if (g_have)
        if (cmnos_timer_is_armed(&g_bt_notify.timer))
            cmnos_timer_disarm(&g_bt_notify.timer);
    wlan_coex_ocs_forget();
    g_have = false;
    g_ctx = wlan_coex_ctx{};
    g_bt_notify = wlan_coex_bt_notify{};
    g_ps_mode = wlan_coex_ps_mode{};
    memset(g_vdev_recs, 0, sizeof(g_vdev_recs));
}

void wlan_coex_ops_install(wal_coex_dev *d)
{
    // Needs both the engine's device and a live context. Called before the module init, it leaves
    // the slots as they were.
    if (d == nullptr || !g_have)
        return;
    wal_coex_ops &o = d->ops;
    o.sleep_vote = sleep_vote_slot;
    o.coex_nop = coex_nop;
    o.cts2s_event = wlan_coex_cts2s_cb;
    o.cts2s_schedule = wlan_coex_cts2s_schedule;
    o.cts2s_is_idle = wlan_coex_cts2s_is_idle;
    o.bt_activity = bt_activity_slot;
    o.bt_info_report = COEX_REPORT_BT_INFO_TO_HOST;
    o.coex_state_notify = wlan_coex_state_notify;
    o.is_enabled = wlan_coex_is_enabled;
    o.psp_get_state = wlan_coex_psp_get_state;
    o.psp_set_params = wlan_coex_psp_set_params;
    o.psp_vdev_enable = wlan_coex_psp_vdev_enable;
    o.psp_stop = wlan_coex_psp_stop;
    o.ocs_req_start = wlan_coex_ocs_req_start;
    o.ocs_req_update = wlan_coex_ocs_req_update;
    o.ocs_stop = wlan_coex_ocs_stop_slot;
    o.ocs_mgr_event = WLAN_COEX_OCS_MGR;
    o.concurrency_notify = wlan_coex_concurrency_notify;
    d->coex_enabled = 1;
    const uint32_t m = coex_mac();
    // Raised after the slots are filled, so that whatever the manager runs in response finds them
    // in place. The mask has one bit per MAC, 0x2 for MAC 1; the test avoids a shift by 32 or
    // more, which C++ leaves undefined.
    WAL_COEX_MNGR(WLAN_COEX_MNGR_STIM, WLAN_COEX_MNGR_REASON_INIT, m < 32 ? 1u << m : 0u);
    g_ctx.mngr_raised++;
}

// May run more than once. The context, the arbiter clients and the registered callbacks survive a
// second run, while the vdev records, the CTS state and the power-save block start afresh.
void wlan_coex_module_init(wlan_ctx *dev)
{
    /* The context and its blocks. */
    if (!g_have) {
        g_ctx = wlan_coex_ctx{};
        g_ctx.num_macs = (uint8_t)wal_soc_get_num_macs();
        g_have = true;
    }
    g_ctx.bt_notify = &g_bt_notify;
    wlan_coex_cts2s_init();
    wlan_coex_psp_reset();
    /* The OCS manager and its timer, the OCS-kick timer. */
    wlan_coex_ocs_init();
    // Setting up a timer that is still armed would overwrite it in use, so it is disarmed first;
    // the notify timer below gets the same treatment.
    if (cmnos_timer_is_armed(&g_ctx.ocs_kick_timer))
        cmnos_timer_disarm(&g_ctx.ocs_kick_timer);
    plat_timer_init(&g_ctx.ocs_kick_timer, wlan_coex_ocs_kick, 0);
    /* The BT-activity notify timer. */
    if (cmnos_timer_is_armed(&g_bt_notify.timer))
        cmnos_timer_disarm(&g_bt_notify.timer);
    plat_timer_init(&g_bt_notify.timer, bt_active_notify, 0);
    /* The pdev, the per-vdev records and one arbiter client per MAC. */
    if (dev != nullptr)
        g_ctx.pdev = dev;
    for (uint32_t v = 0; v < WLAN_COEX_VDEVS; v++) {
        g_vdev_recs[v] = wlan_coex_vdev_rec{};
        // Number of consecutive flushed beacons that WLAN_COEX_TXRX_CB tolerates on this vdev
        // before it asks for beacon protection.
        g_vdev_recs[v].limit = WLAN_COEX_BCN_FLUSH_LIMIT;
        g_ctx.vdev[v] = &g_vdev_recs[v];
    }
    // A client is created only where none exists, so a repeated init does not add a second one.
    // MACs whose pdev or arbiter is not there yet are skipped and can be filled by
    // wlan_coex_pm_clients_attach.
    for (uint32_t m = 0; m < WLAN_COEX_NUM_MACS && g_ctx.pdev != nullptr; m++) {
        wlan_pdev *pd = g_ctx.pdev->pdevs[m];
        if (pd != nullptr && pd->pm_arb != nullptr && g_ctx.pm_client[m] == nullptr)
            g_ctx.pm_client[m] = wlan_pm_arb_client_create(pd->pm_arb, WLAN_COEX_PM_MODULE, WLAN_PM_ARB_NO_VDEV);
    }
    /* State and the coex-enabled byte. */
    g_ctx.bt_ocs_state = g_ctx.bt_cal_state = g_ctx.ocs_starting = 0;
    g_ctx.enabled = 1;
    g_enabled = 1;
    /* The engine's slots are filled, and its manager told, by the
     * engine's attach, which comes after this init. */
    if (wal_coex_dev_get() != nullptr)
        wal_coex_dev_get()->coex_enabled = g_enabled;
    /* The power-save mode block. */
    g_ps_mode = wlan_coex_ps_mode{};
    // Current and wanted mode start equal, so the first ps_mode_switch counts a change only if the
    // configuration asks for the active mode.
    g_ps_mode.cur_mode = g_ps_mode.want_mode = WLAN_COEX_PS_INACTIVE;
    g_ctx.ps_mode = &g_ps_mode;
    /* Message 12. */
    cmnos_thread_msg_data_handler_set(WLAN_COEX_DEFERRED_MSG, wlan_coex_deferred_dispatch, nullptr);
    /* The resource manager's events, once. */
    (void)wlan_coex_resmgr_register();
    g_ctx.init_runs++;
}

// Sets the client of each MAC from the given device, replacing what was stored. A MAC without a
// pdev or arbiter gets null, which WLAN_COEX_SLEEP tests before it votes. It has no effect before
// the module init.
void wlan_coex_pm_clients_attach(wlan_ctx *dev)
{
    if (!g_have || dev == nullptr)
        return;
    g_ctx.pdev = dev;
    for (uint32_t m = 0; m < WLAN_COEX_NUM_MACS; m++) {
        wlan_pdev *pd = dev->pdevs[m];
        g_ctx.pm_client[m] = pd != nullptr && pd->pm_arb != nullptr
                                 ? wlan_pm_arb_client_create(pd->pm_arb, WLAN_COEX_PM_MODULE, WLAN_PM_ARB_NO_VDEV)
                                 : nullptr;
    }
}

void wlan_coex_vdev_attach(wlan_vdev *vdev)
{
    if (vdev != nullptr)
        (void)wlan_vdev_event_handler_register(vdev, vdev_evt, nullptr);
}

void wlan_coex_deferred_dispatch(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    // The payload may be longer than the record, as defer sends the engine's larger structure; a
    // shorter one is dropped. It is copied out so that its alignment does not matter.
    if (payload == nullptr || length < sizeof(deferred_call))
        return;
    deferred_call c;
    memcpy(&c, payload, sizeof(c));
    switch (c.id) {
    // Already on the coex thread, so the completion is handled directly rather than through
    // cts_cmpl, which would test for deferral again. The vdev may have gone since the post; the
    // lookup result is passed on even when null.
    case WLAN_COEX_DC_CTS2S_DONE: wlan_coex_cts2s_done(wlan_vdev_get(c.arg[0]), (int32_t)c.arg[1]); break;
    default: break;
    }
}

/* ---- sleep, state, BT activity ------------------------------------------------------------- */

int32_t WLAN_COEX_SLEEP(uint32_t enable, uint32_t mac, uint32_t reason)
{
    // An unknown MAC or a missing context returns 0, the same value as a refused sleep, and leaves
    // no log line.
    if (!g_have || mac >= g_ctx.num_macs || mac >= WLAN_COEX_NUM_MACS)
        return 0;
    const wal_coex_dev *d = wal_coex_dev_get();
    const bool psp = d != nullptr && d->ops.psp_get_state != nullptr && d->ops.psp_get_state() != 0;
    uint32_t status = 1;
    // An active PSP state refuses only a request to allow sleep. A request to stay awake still
    // reaches the arbiter.
    if (enable != 0 && psp) {
        status = 0;
    } else {
        wlan_pdev *pd = g_ctx.pdev != nullptr ? g_ctx.pdev->pdevs[mac] : nullptr;
        // A vote of 0 withdraws the coex hold and WLAN_PM_ARB_AWAKE places it. Without an arbiter
        // or client no vote is cast, yet the status stays 1.
        if (pd != nullptr && pd->pm_arb != nullptr && g_ctx.pm_client[mac] != nullptr)
            (void)wlan_pm_arb_vote(pd->pm_arb, g_ctx.pm_client[mac], enable != 0 ? 0u : WLAN_PM_ARB_AWAKE);
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WLAN_COEX_SLEEP: status(%u) enable(%u) mac(%u) reason(%u)",
             status,
             enable,
             mac,
             reason);
    return (int32_t)status;
}

void wlan_coex_state_notify(uint32_t value)
{
    // Repeated values are dropped here. The raw value is compared, so going from 1 to 2 counts as
    // a change although the clients are told 1 both times.
    if (!g_have || value == g_bt_notify.coex_active)
        return;
    g_bt_notify.coex_active = value;
    g_bt_notify.rearms++;
    if (cmnos_timer_is_armed(&g_bt_notify.timer))
        cmnos_timer_disarm(&g_bt_notify.timer);
    // The zero delay makes the clients run from the timer and not inside the caller. On a thread
    // without timers nothing is armed, but the new state is stored and the power-save switch below
    // still happens.
    if (cmnos_thread_has_timers(cmnos_thread_get_current()))
        plat_timer_arm(&g_bt_notify.timer, 0, 0);
    ps_mode_switch(value);
}

void wlan_coex_bt_client_set(uint32_t index, wlan_coex_bt_client_fn fn, void *arg)
{
    if (!g_have || index >= WLAN_COEX_BT_CLIENTS)
        return;
    // A null function empties the slot, because bt_active_notify skips such entries. Setting a
    // used index replaces its client.
    g_bt_notify.fn[index] = fn;
    g_bt_notify.arg[index] = arg;
}

void wlan_coex_bt_activity_client_set(wlan_coex_activity_fn fn, uint32_t arg)
{
    if (!g_have)
        return;
    g_ctx.bt_act_fn = fn;
    g_ctx.bt_act_arg = arg;
}

void COEX_BT_ACTIVITY(uint32_t prof_bitmap, uint32_t scan_bitmap)
{
    if (!g_have)
        return;
    // The state is unchanged here; the call lets the wanted power-save mode follow the current
    // device configuration.
    ps_mode_switch(g_bt_notify.coex_active);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_BT_ACTIVITY: prof_bitmap(0x%x), scan_bitmap(0x%x)",
             prof_bitmap,
             scan_bitmap);
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    // Activity is judged by the BT device's own count and the scan bitmap; the profile bitmap is
    // only logged. Without a BT device the count is 0.
    const uint32_t raw = bt != nullptr ? bt->active_count : 0u;
    const uint32_t active = raw != 0 || scan_bitmap != 0 ? 1u : 0u;
    // The client hears only about changes between idle and active. A count going from 0 to 2 calls
    // it with 1, 2 and 0; going on from 2 to 3 does not call it.
    if (active == g_ctx.bt_act_last)
        return;
    const uint32_t prev = g_ctx.bt_act_last;
    // Stored before the callback, so if the client leads back into this function it is compared
    // with the new state.
    g_ctx.bt_act_last = active;
    if (g_ctx.bt_act_fn != nullptr)
        g_ctx.bt_act_fn(g_ctx.bt_act_arg, active, raw, prev);
}

void COEX_REPORT_BT_INFO_TO_HOST(uint32_t flag)
{
    const uint32_t value = flag != 0 ? WLAN_COEX_BI_ACTIVE : WLAN_COEX_BI_IDLE;
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_COEX_BI_LEN);
    // Without a buffer the event is dropped, not retried; the log shows 255 where the value would
    // be.
    if (e == nullptr) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_REPORT_BT_INFO_TO_HOST: coex_profile_evt(%d)",
                 WLAN_COEX_BI_NO_BUF);
        return;
    }
    // The first word holds the tag in the upper half and, in the lower half, the length without
    // the word itself: 0x027F0004.
    const uint32_t words[2] = {WLAN_COEX_BI_TAG << 16 | (WLAN_COEX_BI_LEN - 4), value};
    for (uint32_t w = 0; w < 2; w++)
        for (uint32_t b = 0; b < 4; b++)
            e->payload[4 * w + b] = (uint8_t)(words[w] >> (8 * b));
    wmi_event_send(e, WLAN_COEX_BI_EVT, WLAN_COEX_BI_LEN);
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_REPORT_BT_INFO_TO_HOST: coex_profile_evt(%d)", value);
}

/* ---- beacon flush watch ------------------------------------------------------------------- */

uint32_t WLAN_COEX_TXRX_CB(uint32_t vdev_id, uint32_t frame_type, uint32_t status)
{
    wal_coex_dev *d = wal_coex_dev_get();
    // The vdev id comes from the caller and indexes the table, so it is checked against the bound
    // before the entry is read.
    if (!g_have || d == nullptr || vdev_id >= WLAN_COEX_VDEVS || g_ctx.vdev[vdev_id] == nullptr)
        return 0;
    wlan_coex_vdev_rec *r = g_ctx.vdev[vdev_id];
    const bool flush = status == WLAN_COEX_TX_FLUSHED;
    if (coex_active())
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WLAN_COEX_TXRX_CB: frameType 0x%x vdev %d txSt 0x%x flush %d consFlshCnt %d",
                 frame_type,
                 vdev_id,
                 status,
                 flush ? 1u : 0u,
                 (uint32_t)r->flushed);
    // Other frame types neither raise nor reset the count, so a flushed data frame has no effect
    // on beacon protection.
    if (frame_type != WLAN_COEX_FT_BEACON || g_enabled == 0)
        return 0;
    if (flush) {
        // Stops at 255; wrapping to 0 would look like a beacon that had gone out.
        if (r->flushed < 0xFFu)
            r->flushed++;
        // Returns 1 while the run of flushes is within the limit. With a limit of 3, flushes one
        // to three return 1, and the fourth sets the protection bit and returns 0.
        if (r->flushed <= r->limit)
            return 1;
        d->reason_bits = (uint8_t)(d->reason_bits | WLAN_COEX_REASON_BCN_PROT);
        return 0;
    }
    // One beacon with any status other than flushed ends the vdev's run.
    r->flushed = 0;
    // The vdevs share the protection bit, so it is cleared only when no vdev has a run in
    // progress, even one still within its limit.
    for (uint32_t v = 0; v < WLAN_COEX_VDEVS; v++)
        if (g_ctx.vdev[v] != nullptr && g_ctx.vdev[v]->flushed != 0)
            return 0;
    d->reason_bits = (uint8_t)(d->reason_bits & ~WLAN_COEX_REASON_BCN_PROT);
    return 0;
}

/* ---- deferral of the CTS completion --------------------------------------------------------- */

bool wlan_coex_defer_cts2s_done(uint32_t vdev_id, int32_t status)
{
    // The status is carried as an unsigned word and cast back in wlan_coex_deferred_dispatch, so
    // negative values survive the trip.
    return defer(WLAN_COEX_DC_CTS2S_DONE, vdev_id, (uint32_t)status, 0);
}
