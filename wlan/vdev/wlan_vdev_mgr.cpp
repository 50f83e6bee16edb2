/*
 * vdev create and delete: the host's commands 0x5001 and 0x5002.
 *
 * The vdev command table calls these on "WLAN RT0".  Create takes the
 * free slot of the host's vdev id, resets the record, attaches the WAL
 * vdev for the operating mode and announces the vdev to the MAC's threads
 * (notification 3); it sends nothing back.  Delete tears the vdev down,
 * marks the delete pending and sends notification 2: the scheduler thread
 * acknowledges through message 8, the RT thread in place, and message 35
 * on "WLAN RT0" completes the delete once both have.  Completion also
 * waits for the last peer and for the beacon context, whose owners call it
 * again, so it may run any number of times: it acts only when every
 * condition holds, sends the delete response (0x5006) and frees the slot.
 *
 * Host input is never trusted: a short fixed part reads as zeros past its
 * end, an id outside the table or the configured vdev count is refused.
 */
#include "wlan/wlan_vdev.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_pps.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_rssi_monitor.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_VDEV_MGR_LOG_MODULE 21u
#define WLAN_VDEV_MGR_LOG_INFO 1u
#define WLAN_VDEV_MGR_LOG_ERR 5u

#define WLAN_VDEV_EVT_CLASS 3u

/* Create command fixed part: byte offsets after the TLV header. */
#define VC_VDEV_ID 0u
#define VC_TYPE 4u
#define VC_SUBTYPE 8u
#define VC_MAC 12u
#define VC_PDEV_ID 24u
#define VC_FLAGS 28u
#define VC_VDEVID_TRANS 32u
#define VC_LAST_BYTE 40u

/* Host vdev types. */
#define WMI_VDEV_TYPE_AP 1u
#define WMI_VDEV_TYPE_STA 2u
#define WMI_VDEV_TYPE_IBSS 3u
#define WMI_VDEV_TYPE_MONITOR 4u

/* WAL vdev types by ic_opmode. */
#define WAL_VDEV_TYPE_AP 0u
#define WAL_VDEV_TYPE_STA 1u
#define WAL_VDEV_TYPE_IBSS 2u
#define WAL_VDEV_TYPE_MONITOR 3u
#define WAL_VDEV_PARAM_MONITOR 0x3Du

/* ctrl_flags and ctrl_flags2 bits create resets. */
#define CREATE_CTRL_CLEAR ((1u << 8) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 15))
#define CREATE_CTRL2_CLEAR ((1u << 28) | (1u << 29) | (1u << 30))
#define CREATE_OFFLD_CLEAR ((1u << 16) | (1u << 28) | (1u << 30))
#define CREATE_STATE_CLEAR 0x98Fu    /* bits 0-3, 7, 8, 11 */
#define COMPLETE_CTRL_CLEAR (WLAN_VDEV_CTRL_BIT13 | WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT)

/* Scheduler flag byte. */
#define SCHED_FLAG_ALL 0x2u
#define SCHED_FLAG_STA_AP 0x8u

/* The WMI event's TLV header of the delete response. */
#define DEL_RESP_LEN 8u

/* ---- the fixed part of a host command ------------------------------------------- */

struct vdev_cmd_view {
    const uint8_t *p;   /* the TLV header */
    uint32_t bytes;     /* bytes after the header the host sent */
};

static bool vdev_cmd_view_get(const wmi_parsed_ent *cmd, vdev_cmd_view *v)
{
    if (cmd == nullptr || cmd[0].value == nullptr)
        return false;
    v->p = static_cast<const uint8_t *>(cmd[0].value);
    v->bytes = (v->p[0] | (uint32_t)v->p[1] << 8);
    return true;
}

/* The word at off after the header, 0 past what the host sent. */
static uint32_t vdev_cmd_word(const vdev_cmd_view *v, uint32_t off)
{
    if (off + 4 > v->bytes)
        return 0;
    const uint8_t *q = v->p + 4 + off;
    return (uint32_t)q[0] | (uint32_t)q[1] << 8 | (uint32_t)q[2] << 16 | (uint32_t)q[3] << 24;
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* ---- neighbours ------------------------------------------------------------------ */

/* wlan_vdev_peer_find walks the peer manager's table (wlan_peer.cpp). */

wmi_evt_buf *wlan_vdev_event_alloc(uint32_t len)
{
    return wmi_event_alloc(WLAN_VDEV_EVT_CLASS, len);
}

/* The scheduler's vdev handler: on vdev events 2 and 3 a pending schedule
 * of the vdev is dropped. */
static void wlan_vdev_sched_evt_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    const uint32_t code = static_cast<const wlan_vdev_event *>(evt)->code;
    if ((code == 2 || code == 3) && vdev->sched_pending != 0)
        vdev->sched_pending = 0;
}

/* ---- create ------------------------------------------------------------------------ */

static uint8_t wlan_vdev_type_to_opmode(uint32_t type)
{
    switch (type) {
    case WMI_VDEV_TYPE_AP:
        return WLAN_IC_OPMODE_AP;
    case WMI_VDEV_TYPE_STA:
        return WLAN_IC_OPMODE_STA;
    case WMI_VDEV_TYPE_IBSS:
        return WLAN_IC_OPMODE_IBSS;
    case WMI_VDEV_TYPE_MONITOR:
        return WLAN_IC_OPMODE_MONITOR;
    default:
        cmnos_error_trace_record();
        return WLAN_IC_OPMODE_STA;
    }
}

static void wlan_vdev_reset_record(wlan_vdev *v, uint32_t vdev_id, uint8_t opmode, uint32_t subtype,
                                   uint8_t last_byte, const uint8_t mac[6])
{
    v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
    wlan_vdev_bits_clear(&v->ctrl_flags, CREATE_CTRL_CLEAR);
    wlan_vdev_bits_clear(&v->ctrl_flags2, CREATE_CTRL2_CLEAR);
    v->offload_flags &= ~CREATE_OFFLD_CLEAR;
    v->vdev_id = (uint8_t)vdev_id;
    v->ic_opmode = opmode;
    v->sub_opmode = (uint8_t)subtype;
    v->cmd_last_byte = last_byte;
    memcpy(v->mac_addr, mac, 6);
    memcpy(v->mac_addr2, mac, 6);
    v->mac_id = 0;
    v->max_pause_delay_us = 0xFFFFFFFFu;
    v->pause_delay_us = 0;
    v->vdev_state &= (uint16_t)~CREATE_STATE_CLEAR;
    v->is_up = 0;
    v->tsf_report_en = 0;
    v->has_clients = 0;
    v->bss_peer = nullptr;
    v->bcn_ctxt = nullptr;
    v->del_resp_pending = 0;
    v->del_peer_wait = 0;
    v->sched_pending = 0;
    v->mlo_ctx = nullptr;
    memset(v->mld_addr, 0, sizeof(v->mld_addr));
    if (v->evt_head != nullptr)
        wlan_vdev_evt_handlers_free(v);
    v->evt_head = nullptr;
    v->evt_tail = &v->evt_head;
}

/* The multi-link records: element 0 is {header, MLD address (two words)}. */
static void wlan_vdev_create_mlo(wlan_vdev *v, const wmi_parsed_ent *ml)
{
    if (ml->value == nullptr || ml->count == 0)
        return;
    const uint8_t *e = static_cast<const uint8_t *>(ml->value);
    const uint32_t hdr = (uint32_t)e[0] | (uint32_t)e[1] << 8;
    if (hdr < 8)   /* the element must hold the address after its word */
        return;
    uint32_t w[2];
    memcpy(&w[0], e + 4, 4);
    memcpy(&w[1], e + 8, 4);
    uint8_t mld[6];
    wlan_wmi_mac_addr_from_wmi(w, mld);
    static const uint8_t zero[6] = {};
    if (memcmp(mld, zero, 6) == 0)
        return;
    memcpy(v->mld_addr, mld, 6);
    /* The multi-link context: a zeroed vdev MLO record of the MLO manager
     * with the MLD address (none left: error trace, the vdev runs without). */
    mlomgr_vdev_mlo_info *info = mlomgr_alloc_vdev_mlo_info(v->vdev_id);
    if (info == nullptr)
        return;
    memcpy(info->mld_addr, mld, 6);
    v->mlo_ctx = info;
}

static void wlan_vdev_create_wal(wlan_ctx *dev, wlan_vdev *v)
{
    static const uint8_t wal_type[4] = {WAL_VDEV_TYPE_IBSS, WAL_VDEV_TYPE_STA, WAL_VDEV_TYPE_AP,
                                        WAL_VDEV_TYPE_MONITOR};
    const bool monitor = v->ic_opmode == WLAN_IC_OPMODE_MONITOR;
    if (monitor)
        v->offload_flags |= WLAN_VDEV_OFFLD_MONITOR;
    wlan_pdev *pdev = wlan_get_pdev(dev, v->mac_id);
    wal_vdev *wv = nullptr;
    uint32_t st = 3u;
    if (pdev != nullptr)
        st = wlan_vdev_wal_attach(
            pdev->wal_dev, &wv, v->mac_addr, wal_type[v->ic_opmode], v->vdev_id, v->sub_opmode, monitor ? 0u : 1u);
    if (st != 0 || wv == nullptr) {
        WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_ERR, "VDEV_SEQ_DBG wal vdev attach failed vdev_id %d status %d",
                 v->vdev_id, st);
        cmnos_error_trace_record();
        v->wal_vdev_ptr = nullptr;
        return;
    }
    v->wal_vdev_ptr = wv;
    rc_vdev_create(wv);
    if (monitor)
        wal_vdev_set_param(wv, WAL_VDEV_PARAM_MONITOR, 3);
}

void wlan_vdev_create(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_ctx *dev = g_pdev_p;
    vdev_cmd_view c;
    if (dev == nullptr || !vdev_cmd_view_get(cmd, &c)) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = vdev_cmd_word(&c, VC_VDEV_ID);
    const uint32_t type = vdev_cmd_word(&c, VC_TYPE);
    const uint32_t subtype = vdev_cmd_word(&c, VC_SUBTYPE);
    const uint32_t mac_w[2] = {vdev_cmd_word(&c, VC_MAC), vdev_cmd_word(&c, VC_MAC + 4)};
    const uint32_t flags = vdev_cmd_word(&c, VC_FLAGS);
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(mac_w, mac);
    const uint8_t opmode = wlan_vdev_type_to_opmode(type);

    wlan_vdev *v = wlan_vdev_find_vdev(dev, vdev_id);
    if (v == nullptr || !(v->vdev_state & WLAN_VDEV_STATE_FREE)) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t trans = vdev_cmd_word(&c, VC_VDEVID_TRANS);
    WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_INFO,
             "VDEV_SEQ_DBG VDEV_CREATE_CMD vdev_id %d pdev_id %d opmode 0x%x sub_opmode 0x%x vdevid_trans %d flag 0x%x",
             vdev_id, 0u, opmode, subtype, trans, flags);
    wlan_vdev_reset_record(v, vdev_id, opmode, subtype, (uint8_t)vdev_cmd_word(&c, VC_LAST_BYTE), mac);
    wlan_vdev_params_reset(v);
    wlan_vdev_create_mlo(v, &cmd[1]);

    wlan_vdev_create_wal(dev, v);
    /* Every vdev but a monitor: the beacon context with its arbiter client
     * and resync clients. */
    if (opmode != WLAN_IC_OPMODE_MONITOR)
        (void)wlan_beacon_vdev_attach(v);
    /* The keep-alive timer of every vdev; a station's keep-alive event
     * handler and its beacon-miss context (none when the pool is empty). */
    wlan_vdev_keepalive_create(v);
    v->swbmiss = opmode == WLAN_IC_OPMODE_STA ? wlan_swbmiss_vdev_attach(v) : nullptr;
    /* A station's RSSI monitor context (none when the records are used up). */
    if (opmode == WLAN_IC_OPMODE_STA)
        (void)rssi_monitor_attach(v);
    /* A station's packet power-save record (none when the pool is empty). */
    v->pps = nullptr;
    if (opmode == WLAN_IC_OPMODE_STA)
        (void)wlan_pps_vdev_attach(v);
    /* A station's power-save handle (none when the pool is empty). */
    v->ps_sta = nullptr;
    if (opmode == WLAN_IC_OPMODE_STA)
        (void)wlan_ps_sta_vdev_attach(v);
    /* An access point's power-save context (none when the pool is empty). */
    if (opmode == WLAN_IC_OPMODE_AP)
        (void)wlan_ps_ap_vdev_attach(v);
    /* The vdev's SMPS instance: STA for a station, non-STA for an access point. */
    if (opmode == WLAN_IC_OPMODE_STA)
        STA_SMPS_CREATE_STA_INSTANCE(v);
    else if (opmode == WLAN_IC_OPMODE_AP)
        STA_SMPS_CREATE_NON_STA_INSTANCE(v);

    /* An access point's or a station's BSS colour context. */
    (void)bss_color_vdev_attach(v);
    /* An access point's TWT context and its vdev event handler. */
    wlan_twt_ap_vdev_attach(v);
    /* A station's channel-switch context. */
    (void)csa_vdev_create(v);

    v->vdev_flags = flags;
    v->thresholds[0] = -50;
    v->thresholds[1] = -70;
    if (opmode == WLAN_IC_OPMODE_AP)
        v->vdevid_trans = trans;
    v->min_idle_inactive_time_secs = 100;
    v->max_idle_inactive_time_secs = 400;
    v->max_unresponsive_time_secs = 405;
    v->ap_operate_bw = 5;
    v->req_bw = 0;
    v->leaky_ap_flags = 0;
    memset(v->stats_words, 0, sizeof(v->stats_words));

    wlan_vdev_rt_notify(WLAN_VDEV_RT_CREATE, vdev_id);
    if (opmode == WLAN_IC_OPMODE_STA)
        wlan_vdev_bits_set(&v->ctrl_flags2, WLAN_VDEV_CTRL2_STA_BIT9);

    if (opmode == WLAN_IC_OPMODE_STA || opmode == WLAN_IC_OPMODE_AP)
        v->sched_flags |= SCHED_FLAG_STA_AP;
    v->sched_flags |= SCHED_FLAG_ALL;
    (void)wlan_vdev_event_handler_register(v, wlan_vdev_sched_evt_handler, nullptr);
    wlan_coex_vdev_attach(v);
}

/* ---- delete ------------------------------------------------------------------------ */

void wlan_vdev_delete_cmd_hdlr(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    vdev_cmd_view c;
    if (!vdev_cmd_view_get(cmd, &c) || c.bytes < 4) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev *v = wlan_vdev_get(vdev_cmd_word(&c, 0));
    if (v == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev_delete(v);
}

void wlan_vdev_free_check(wlan_vdev *vdev)
{
    /* A stop's pause (module 16) and any other the vdev still holds end
     * with it: the next vdev of the slot starts unpaused. */
    wlan_vdev_pause_release(vdev);
    /* Peers that still name the vdev: their owners free them later, the
     * completion waits for them. */
    uint32_t idx = 0;
    while (wlan_peer *p = wlan_vdev_peer_walk(vdev, &idx)) {
        uint32_t w[2];
        wlan_wmi_mac_addr_to_wmi(p->mac, w);
        WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_ERR, "VDEV free error, peer addr:0x%x, mac:0x%x 0x%x",
                 (uint32_t)(uintptr_t)p, w[0], w[1]);
        cmnos_error_trace_record();
        idx++;
    }
}

void wlan_vdev_delete(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->vdev_del_cnt++;
    if ((vdev->vdev_state & WLAN_VDEV_STATE_FREE) ||
        (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING))
        return;
    WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_INFO,
             "VDEV_SEQ_DBG VDEV_DELETE_CMD vdev_id %d pdev_id %d opmode %d sub_opmode %d vdev 0x%x", vdev->vdev_id, 0u,
             vdev->ic_opmode, vdev->sub_opmode, (uint32_t)(uintptr_t)vdev);
    /* The vdev's keys and key seeds go with it. */
    wlan_keymgmt_free_all(vdev);
    /* A started vdev should have been stopped first; the delete goes on,
     * but only after stop and down: its channel requests and link would
     * otherwise outlive the slot and call back into it. */
    if (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) {
        cmnos_error_trace_record();
        wlan_vdev_down(vdev);
    }

    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA) {
        wlan_swbmiss_vdev_free(vdev->swbmiss);
        rssi_monitor_free(vdev);
        wlan_pps_vdev_delete(vdev->pps);
    }
    wlan_ps_sta_vdev_detach(vdev);
    wlan_ps_ap_vdev_detach(vdev);
    wlan_quiet_ie_sta_free(vdev);
    wlan_quiet_ie_ap_cancel(vdev);
    bss_color_vdev_detach(vdev);
    wlan_twt_ap_vdev_detach(vdev);
    csa_vdev_delete(vdev);
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA)
        STA_SMPS_DELETE_STA_INSTANCE(vdev);
    else if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        STA_SMPS_DELETE_NON_STA_INSTANCE(vdev);
    wlan_vdev_keepalive_delete(vdev);
    wlan_beacon_vdev_detach(vdev);

    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_PENDING);
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_DEL_ACK_RT);
    wlan_vdev_free_check(vdev);
    memset(vdev->stats_words, 0, sizeof(vdev->stats_words));
    wlan_vdev_rt_notify(WLAN_VDEV_RT_DELETE, vdev->vdev_id);
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_vdev_sched_evt_handler, nullptr);
}

static void wlan_vdev_send_delete_resp(const wlan_vdev *vdev)
{
    WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_INFO,
             "VDEV_SEQ_DBG WMI_VDEV_DELETE_RESP_EVENTID vdev_id %d pdev_id %d vdev_type %d vdev_subtype: %d",
             vdev->vdev_id, 0u, vdev->ic_opmode, vdev->sub_opmode);
    wmi_evt_buf *e = wlan_vdev_event_alloc(DEL_RESP_LEN);
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    put32(e->payload, (uint32_t)WLAN_VDEV_DELETE_RESP_TAG << 16 | (DEL_RESP_LEN - 4));
    put32(e->payload + 4, vdev->vdev_id);
    wmi_event_send(e, WLAN_VDEV_DELETE_RESP_EVENTID, DEL_RESP_LEN);
}

void wlan_vdev_delete_complete(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    /* Both threads' acknowledgements: the peer and beacon paths may call
     * in before the scheduler thread has seen the delete. */
    const uint32_t need = WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT;
    if ((wlan_vdev_bits_get(&vdev->ctrl_flags) & need) != need ||
        !(wlan_vdev_bits_get(&vdev->ctrl_flags2) & WLAN_VDEV_CTRL2_DEL_ACK_SCHED))
        return;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && vdev->bcn_ctxt != nullptr) {
        WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_INFO,
                 "wlan_beacon_tx: vdev id = %d vdev delete return becasue bcn ctxt is not free yet", vdev->vdev_id);
        vdev->del_resp_pending = 1;
        return;
    }
    vdev->del_peer_wait = 0;
    uint32_t idx = 0;
    if (wlan_peer *p = wlan_vdev_peer_walk(vdev, &idx)) {
        vdev->del_peer_wait = (uintptr_t)p | 1u;
        uint32_t w[2];
        wlan_wmi_mac_addr_to_wmi(p->mac, w);
        WLAN_LOG(WLAN_VDEV_MGR_LOG_MODULE, WLAN_VDEV_MGR_LOG_INFO,
                 "VDEV EVT peer not cleared idx=%d vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x "
                 "usage_count = %d",
                 idx, vdev->vdev_id, w[0], w[1], (uint32_t)p->usage_count);
        return;
    }
    /* Five paths call in, on four threads (the RT thread's message, the
     * peer and delete-all confirmations, the beacon and probe-response
     * completions): the one that takes the scheduler thread's
     * acknowledgement completes the delete, any other returns. */
    if (!wlan_vdev_bits_take(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_DEL_ACK_SCHED))
        return;
    wlan_vdev_mlo_del_resume_chreq(vdev);
    mlomgr_free_vdev_mlo_info(static_cast<mlomgr_vdev_mlo_info *>(vdev->mlo_ctx));
    vdev->mlo_ctx = nullptr;
    if (vdev->wal_vdev_ptr != nullptr) {
        rc_vdev_free(vdev->wal_vdev_ptr);
        (void)wlan_vdev_wal_detach(vdev->wal_vdev_ptr);
        vdev->wal_vdev_ptr = nullptr;
    }
    wlan_vdev_evt_handlers_free(vdev);
    wlan_vdev_send_delete_resp(vdev);
    vdev->del_resp_pending = 0;
    wlan_vdev_bits_clear(&vdev->ctrl_flags, COMPLETE_CTRL_CLEAR);
    vdev->tsf_report_en = 0;
    vdev->vdev_state |= WLAN_VDEV_STATE_FREE;
}
