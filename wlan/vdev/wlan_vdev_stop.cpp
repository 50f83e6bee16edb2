/*
 * vdev stop and down.
 *
 * Stop takes a started vdev off its channel: it clears its started and up
 * state with their counts, gives back its channel requests and its
 * resource-manager link, tells the vdev's event handlers (event 3) and the
 * MAC's threads, and stops the WAL vdev.  Down does the stop and then takes
 * the vdev out of service: the WAL vdev goes down, the vdev's handlers see
 * event 2, and a vdev on another MAC goes back to MAC 0 unless a restart
 * is running.  Both are called by start and restart to clear the previous
 * state, so both do nothing harmful on a vdev that is not in that state.
 *
 * The host's stop command must not report the vdev stopped while frames of
 * it are still in the hardware queue: with a non-empty queue the MAC's
 * transmission is aborted (a failed abort resets the device) and the
 * stopped event waits for the WAL peer event that reports the drain.
 *
 * Everything runs on "WLAN RT0", the WAL peer event callback included.
 */
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_stop_testing.h"
#include "wlan/wlan_vdev_tbtt.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_stop_hw.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define VDEV_STOP_LOG_MODULE 21u
#define VDEV_STOP_LOG_INFO 1u
#define VDEV_STOP_LOG_ERR 3u

/* Vdev events of stop and down. */
#define VDEV_EVT_DOWN 2u
#define VDEV_EVT_STOP 3u

static wlan_vdev_stop_calls g_stop_calls;

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
static uint64_t g_stop_cmd_time[WLAN_VDEV_TBL_SLOTS];

/* ---- neighbours ------------------------------------------------------------------------ */

static uint32_t default_tx_abort(wal_pdev *pdev, uint32_t reason)
{
    return wal_tx_abort(pdev, reason);
}

static void chreq_release(resmgr *rm, void **req)
{
    if (*req == nullptr)
        return;
    resmgr_chreq *r = static_cast<resmgr_chreq *>(*req);
    *req = nullptr;
    if (rm == nullptr)
        return;
    resmgr_chreq_stop_delete(rm, r, RESMGR_CHREQ_STOP);
    resmgr_chreq_stop_delete(rm, r, 0);
}

/* Channel requests first: they fire on the link's virtual channel. */
static void default_resmgr_release(wlan_vdev *vdev)
{
    resmgr *rm = resmgr_get();
    chreq_release(rm, &vdev->hp_chreq);
    if (wlan_vdev_sched *s = wlan_vdev_sched_get(vdev)) {
        chreq_release(rm, &s->hp_req);
        chreq_release(rm, &s->lp_req);
        chreq_release(rm, &s->bmiss_req);
        chreq_release(rm, &s->crit_req);
    }
    if (vdev->resmgr_link != nullptr) {
        resmgr_vc_link *link = static_cast<resmgr_vc_link *>(vdev->resmgr_link);
        vdev->resmgr_link = nullptr;
        if (wlan_smps_vdev_get(vdev) != nullptr)
            wlan_smps_sta_attach_virtual_chan_ctxt(vdev, nullptr);
        if (rm != nullptr)
            resmgr_vc_link_delete(rm, link);
    }
}

static void default_migrate(wlan_vdev *vdev, uint32_t to_mac)
{
    uint32_t bitmap = 1u << (vdev->vdev_id % 32u);
    wlan_vdev_migrate(&bitmap, vdev->dev != nullptr ? vdev->dev : g_pdev_p, to_mac);
}

static int32_t default_pause(wlan_vdev *vdev, uint32_t module_id)
{
    return _wlan_vdev_pause(vdev, 0, module_id, nullptr, nullptr);
}

static const wlan_vdev_stop_ops k_default_ops = {default_tx_abort, default_resmgr_release, default_migrate,
                                                 default_pause};
static wlan_vdev_stop_ops g_ops = k_default_ops;

void wlan_vdev_release_chreqs(wlan_vdev *vdev)
{
    if (vdev != nullptr)
        g_ops.resmgr_release(vdev);
}

void wlan_vdev_stop_ops_set(const wlan_vdev_stop_ops *ops)
{
    g_ops = ops != nullptr ? *ops : k_default_ops;
}

/* ---- helpers ------------------------------------------------------------------------ */

static wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    if (vdev->wal_vdev_ptr != nullptr && vdev->wal_vdev_ptr->pdev != nullptr)
        return vdev->wal_vdev_ptr->pdev;
    wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    if (dev == nullptr || vdev->mac_id >= WLAN_NUM_MACS || dev->pdevs[vdev->mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[vdev->mac_id]->wal_dev;
}

static bool is_restart(const wlan_vdev *vdev)
{
    return (vdev->vdev_state & WLAN_VDEV_STATE_RESTART) != 0;
}

static void wal_flags_set(wlan_vdev *vdev, uint32_t bits)
{
    if (vdev->wal_vdev_ptr != nullptr)
        vdev->wal_vdev_ptr->flags |= bits;
}

static void wal_flags_clear(wlan_vdev *vdev, uint32_t bits)
{
    if (vdev->wal_vdev_ptr != nullptr)
        vdev->wal_vdev_ptr->flags &= ~bits;
}

/* Clears ifUp (and is_up) and the active state with their counts. */
static void clear_up_active(wlan_vdev *vdev)
{
    wlan_vdev_start_deactivate(vdev);
    wlan_vdev_up_uncount(vdev);
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    vdev->is_up = 0;
}

static void notify(wlan_vdev *vdev, uint32_t code)
{
    wlan_vdev_event ev{};
    ev.code = code;
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    ev.data = info != nullptr ? (uintptr_t)&info->chan.chan : 0u;
    wlan_vdev_event_notify(vdev, &ev);
    wlan_vdev_mlo_sched_event_hdlr(vdev, code);
}

/* ---- stop -------------------------------------------------------------------------------- */

/* A multi-link vdev leaves its ML BSS: an access point deletes its link
 * in the MLO manager (the ML BSS goes with its last link and peer), and
 * the context forgets the link and the ML BSS.  A restart keeps them. */
static void stop_mlo(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr || is_restart(vdev))
        return;
    info->flags |= WLAN_VDEV_MLO_F_STOPPED;
    WLAN_LOG(VDEV_STOP_LOG_MODULE,
             VDEV_STOP_LOG_INFO,
             "mlo_vdev_stop vdev_id|opmode = 0x%08x, ml_bss = 0x%x, ml_link = 0x%x, emlsr = %d",
             (uint32_t)vdev->vdev_id << 16 | vdev->ic_opmode,
             (uint32_t)(uintptr_t)info->ml_bss,
             (uint32_t)(uintptr_t)info->link,
             0u);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && info->link != nullptr) {
        resmgr_mlomgr_link_delete_ipc(vdev);
        mlomgr_delete_link(info->link);
    }
    info->link = nullptr;
    info->link_info = nullptr;
    info->ml_bss = nullptr;
    wlan_vdev_mlo_del_resume_chreq(vdev);
}

void wlan_vdev_flush_peer_tids(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    _wal_peer_flush_tids(peer, 0xFFFFFFFFu, WLAN_VDEV_FLUSH_REASON, WLAN_VDEV_FLUSH_WITH_COMPLETION);
}

void wlan_vdev_stop(wlan_vdev *vdev)
{
    g_stop_calls.stops++;
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0)
        return;
    g_stop_calls.stops_active++;

    /* The FILS discovery mode ends with the start: the WAL vdev's period
     * goes to 0, which frees its pdev's FILS timer for another vdev. */
    if (wlan_vdev_bits_take(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW | WLAN_VDEV_CTRL2_FILS_HOST))
        wlan_vdev_fils_set_period(vdev);
    /* Its beacon offloads end with the BSS. */
    wlan_beacon_offload_list_release(vdev);
    clear_up_active(vdev);
    if (is_restart(vdev))
        wal_flags_set(vdev, WLAN_VDEV_WAL_RESTART_STOP);
    else {
        /* Nothing of the vdev transmits until a start releases it. */
        wlan_vdev_bits_clear(&vdev->ctrl_flags2, 1u);
        (void)g_ops.pause(vdev, WLAN_PAUSE_MOD_VDEV_STOP);
    }
    /* What the BSS peer still queues would go out after the stop. */
    if (vdev->bss_peer != nullptr)
        wlan_vdev_flush_peer_tids(vdev->bss_peer->wal_peer_ptr);

    /* The requests and the link go before the vdev can be freed: a request
     * left behind would call back into a slot that no longer holds it. */
    g_ops.resmgr_release(vdev);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK | (3u << 11));

    notify(vdev, VDEV_EVT_STOP);
    stop_mlo(vdev);
    resmgr_concurrency_mgr_vdev_notify(vdev->ic_opmode, RESMGR_CONC_VDEV_DOWN, vdev->mac_id);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        wlan_vdev_sta_concurrency_deregister(vdev);
    /* The BSS peer's management queue keeps moving while the AP pauses. */
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && vdev->wal_vdev_ptr != nullptr)
        wal_vdev_trigger_bss_tid18(vdev->wal_vdev_ptr);
    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_stop(vdev->wal_vdev_ptr);
    /* The access points left on the MAC place their beacons again. */
    wlan_vdev_ap_tbtt_config(vdev->mac_id);
    wlan_vdev_rt_notify(WLAN_VDEV_RT_STOP, vdev->vdev_id);
}

void wlan_vdev_send_stopped_event(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    /* Without a buffer the host misses the event, as with every event of
     * the vdev class; the vdev itself is stopped either way. */
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_STOPPED_LEN);
    if (e == nullptr)
        return;
    put32(e->payload, WLAN_VDEV_STOPPED_HDR);
    put32(e->payload + 4, vdev->vdev_id);
    wmi_event_send(e, WLAN_VDEV_STOPPED_EVENTID, WLAN_VDEV_STOPPED_LEN);
    g_stop_calls.stopped_events++;
}

static void stopped_now(wlan_vdev *vdev)
{
    wlan_vdev_send_stopped_event(vdev);
    wal_flags_clear(vdev, WLAN_VDEV_WAL_STOPPING);
}

void wlan_vdev_stop_cmd(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    g_stop_calls.stop_cmds++;
    wal_flags_set(vdev, WLAN_VDEV_WAL_STOPPING);

    const uint32_t cf = wlan_vdev_bits_get(&vdev->ctrl_flags);
    if (!(cf & WLAN_VDEV_CTRL_STOP_WAIT) && !(vdev->vdev_state & (WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE))) {
        stopped_now(vdev);
        return;
    }
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DOWN_REQ);
    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_REQ);
    wlan_vdev_stop(vdev);

    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv != nullptr)
        (void)wal_peer_register_event(nullptr, wv, wlan_vdev_stop_peer_evt_handler, WLAN_VDEV_STOP_PEER_EVT_MASK);
    wal_pdev *pdev = vdev_wal_pdev(vdev);
    const uint32_t dfs_resume = wal_dfs_sched_resume(pdev);

    /* The wait is armed before the queues are read: a completion on the
     * MAC's thread that drains them in between then finds it armed and
     * reports the stop, which would otherwise never come. */
    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_WAIT);
    uint32_t hw = 0, sw = 0;
    (void)wal_vdev_stop_hw(wv, &hw, &sw);
    if (hw == 0) {
        if (!wlan_vdev_bits_take(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_WAIT))
            return; /* the peer event reported it already */
        if (wv != nullptr)
            (void)wal_peer_unregister_event(nullptr, wv, wlan_vdev_stop_peer_evt_handler);
        WLAN_LOG(VDEV_STOP_LOG_MODULE, VDEV_STOP_LOG_INFO,
                 "VDEV_SEQ_DBG VDEV_STOPPED_EVT vdev_id %d pdev_id %d HWQ depth= %d, SWQ depth = %d", vdev->vdev_id,
                 vdev->mac_id, hw, sw);
        stopped_now(vdev);
        return;
    }

    /* Frames still queued: abort the MAC's transmission so that they
     * complete, and wait for the peer event that reports the drain. */
    const uint32_t try_to_abort = hw << 16 | (sw & 0xFFFFu);
    if (dfs_resume != 0)
        cmnos_error_trace_record();
    uint32_t abort_fails = 0;
    g_stop_calls.aborts++;
    if (g_ops.tx_abort(pdev, WLAN_VDEV_STOP_ABORT_REASON) != 1) {
        g_stop_calls.abort_fails++;
        (void)wal_vdev_stop_hw(wv, &hw, &sw);
        abort_fails = hw << 16 | (sw & 0xFFFFu);
        (void)_wal_dev_reset(pdev, 0, WLAN_VDEV_STOP_RESET_REASON);
    }
    (void)wal_vdev_stop_hw(wv, &hw, &sw);
    const uint32_t abort_succeeds = hw << 16 | (sw & 0xFFFFu);
    (void)wal_tx_resume(pdev, WLAN_VDEV_STOP_ABORT_REASON);
    (void)wal_vdev_stop_hw(wv, &hw, &sw);
    const uint32_t after_abort = hw << 16 | (sw & 0xFFFFu);
    WLAN_LOG(VDEV_STOP_LOG_MODULE, VDEV_STOP_LOG_INFO,
             "VDEV_STOP_ABORT_TX try_to_abort 0x%x abort_fails 0x%x abort_succeeds 0x%x after_abort 0x%x",
             try_to_abort, abort_fails, abort_succeeds, after_abort);
    /* Queues the abort emptied without a peer event (or whose event came
     * before the wait was taken here) end the stop now; of this and the
     * peer event, the one that takes the wait reports. */
    if (hw == 0 && wlan_vdev_bits_take(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_WAIT)) {
        if (wv != nullptr)
            (void)wal_peer_unregister_event(nullptr, wv, wlan_vdev_stop_peer_evt_handler);
        stopped_now(vdev);
    }
}

void wlan_vdev_stop_peer_evt_handler(wal_peer *peer, wal_peer_event *evt)
{
    (void)evt;
    wal_vdev *wv = peer != nullptr ? peer->vdev : nullptr;
    wlan_vdev *vdev = wv != nullptr ? wlan_vdev_wal_vdev_to_vdev(wv) : nullptr;
    const uint32_t is_free = vdev != nullptr ? (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0 : 0u;
    const uint32_t stopping =
        vdev != nullptr ? (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_STOP_WAIT) != 0 : 0u;
    if (vdev == nullptr || is_free || !stopping) {
        WLAN_LOG(VDEV_STOP_LOG_MODULE, VDEV_STOP_LOG_INFO, "WAL Peer event vdevp %d is_free %d, is_vdev_stopping %d",
                 (uint32_t)(uintptr_t)vdev, is_free, stopping);
        return;
    }
    uint32_t hw = 0, sw = 0;
    (void)wal_vdev_stop_hw(wv, &hw, &sw);
    WLAN_LOG(VDEV_STOP_LOG_MODULE, VDEV_STOP_LOG_INFO, "WAL Peer event Vdev ID = %d HW Q depth= %d, SW Q depth = %d",
             vdev->vdev_id, hw, sw);
    if (hw != 0 || !wlan_vdev_bits_take(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_WAIT))
        return;
    (void)wal_peer_unregister_event(nullptr, wv, wlan_vdev_stop_peer_evt_handler);
    stopped_now(vdev);
}

/* ---- down -------------------------------------------------------------------------------- */

void wlan_vdev_down(wlan_vdev *vdev)
{
    g_stop_calls.downs++;
    if (vdev == nullptr)
        return;
    const bool was_started = (vdev->vdev_state & (WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP)) != 0;
    const bool restart = is_restart(vdev);
    const bool was_up = (vdev->vdev_state & WLAN_VDEV_STATE_UP) != 0;

    wlan_vdev_release_bss_peer_ast(vdev);
    wlan_vdev_stop(vdev);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_WAIT);
    clear_up_active(vdev);
    /* The station's quiet context lives from up to down. */
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        wlan_quiet_ie_sta_free(vdev);
    /* Group keys end with the BSS; pairwise ones with their peers. */
    wlan_keymgmt_clr_key_entries(vdev);
    g_ops.resmgr_release(vdev);

    if (vdev->wal_vdev_ptr != nullptr)
        (void)wal_vdev_down(vdev->wal_vdev_ptr);
    wlan_bcn_ctxt_free(vdev);
    if (vdev->offload_flags & WLAN_VDEV_OFFLD_PRB_HOOK) {
        vdev->offload_flags &= ~WLAN_VDEV_OFFLD_PRB_HOOK;
        (void)offldmgr_deregister_nondata(WLAN_PRB_OFFLD_NAME_ID);
    }
    if (was_started)
        notify(vdev, VDEV_EVT_DOWN);
    if (was_up)
        wlan_vdev_ap_tbtt_config(vdev->mac_id);

    if (!restart && vdev->wal_vdev_ptr != nullptr)
        wal_connection_unpause_all(vdev->wal_vdev_ptr);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_UP_DONE);
    wlan_vdev_rt_notify(WLAN_VDEV_RT_DOWN, vdev->vdev_id);

    if (!restart && vdev->mac_id != 0)
        g_ops.migrate(vdev, 0);
    if (wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id) == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    /* A restart keeps the address the host gave for it. */
    if (!restart)
        memcpy(vdev->mac_addr, vdev->mac_addr2, sizeof(vdev->mac_addr));
}

void wlan_vdev_down_cmd(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_RESTART;
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_STOP_REQ);
    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DOWN_REQ);
    wlan_vdev_down(vdev);
    /* The host's down: its log records go to the host now.  Start and
     * restart run wlan_vdev_down too, but only to clear state: the host
     * asked for no flush there. */
    wlan_log_flush(WLAN_LOG_FLUSH_REASON_VDEV_DOWN);
}

/* ---- install key complete ---------------------------------------------------------------- */

void wlan_vdev_send_install_key_complete(uint32_t vdev_id, const uint8_t *mac, uint32_t key_ix, uint32_t key_flags,
                                         uint32_t status)
{
    wmi_evt_buf *e = wlan_vdev_event_alloc(WLAN_VDEV_INSTALL_KEY_COMPLETE_LEN);
    if (e == nullptr)
        return;
    uint32_t w[2] = {0, 0};
    if (mac != nullptr)
        wlan_wmi_mac_addr_to_wmi(mac, w);
    uint8_t *p = e->payload;
    put32(p, WLAN_VDEV_INSTALL_KEY_COMPLETE_HDR);
    put32(p + 4, vdev_id);
    put32(p + 8, w[0]);
    put32(p + 12, w[1]);
    put32(p + 16, key_ix);
    put32(p + 20, key_flags);
    put32(p + 24, status);
    wmi_event_send(e, WLAN_VDEV_INSTALL_KEY_COMPLETE_EVENTID, WLAN_VDEV_INSTALL_KEY_COMPLETE_LEN);
}

/* ---- the host's commands ----------------------------------------------------------------- */

static wlan_vdev *cmd_vdev(const wmi_parsed_ent *cmd)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 4);
    if (f == nullptr)
        return nullptr;
    const uint32_t id = (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, id);
    if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
        return nullptr;
    return v;
}

void wlan_vdev_stop_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev *v = cmd_vdev(cmd);
    if (v == nullptr)
        return;
    if (v->vdev_id < WLAN_VDEV_TBL_SLOTS)
        g_stop_cmd_time[v->vdev_id] = cmnos_time_us();
    wlan_vdev_stop_cmd(v);
}

void wlan_vdev_down_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev *v = cmd_vdev(cmd);
    if (v == nullptr)
        return;
    g_stop_calls.down_cmds++;
    wlan_vdev_up_info *up = wlan_vdev_up_info_get(v);
    if (up != nullptr)
        up->vdev_down_cnt++;
    WLAN_LOG(VDEV_STOP_LOG_MODULE, VDEV_STOP_LOG_INFO, "VDEV_SEQ_DBG VDEV_DOWN_CMD vdev_id %d pdev_id %d vdev_down_cnt %d",
             v->vdev_id, v->mac_id, up != nullptr ? up->vdev_down_cnt : g_stop_calls.down_cmds);
    wlan_vdev_down_cmd(v);
}

/* ---- records ------------------------------------------------------------------------------ */

const wlan_vdev_stop_calls *wlan_vdev_stop_calls_get(void)
{
    return &g_stop_calls;
}

void wlan_vdev_stop_calls_reset(void)
{
    g_stop_calls = wlan_vdev_stop_calls{};
    memset(g_stop_cmd_time, 0, sizeof(g_stop_cmd_time));
}

uint64_t wlan_vdev_stop_cmd_time(uint32_t vdev_id)
{
    return vdev_id < WLAN_VDEV_TBL_SLOTS ? g_stop_cmd_time[vdev_id] : 0u;
}
