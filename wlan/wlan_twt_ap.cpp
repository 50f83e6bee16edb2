/*
 * The host's TWT commands on the access point (see wlan_twt_ap.h).
 *
 * Every command is read through its TLV's own length: a field the host
 * did not send reads as 0.  Ids from the host (pdev, vdev, dialog) are
 * checked before they index anything; a refused add, invite or remove is
 * answered at once with its status.  Requests go through the service's
 * post operation (twt_ap_ops.post_event); a request the scheduler
 * thread's queue has no room for is counted (wlan_twt_ap_lost_requests).
 * Events leave only while the device's suppress flag is clear, from event
 * pool 3 or else pool 2.
 */
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_twt_ap_testing.h"

#include <cstddef>
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_codec.h"
#include "types/wmi_ids.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define TWT_LOG_MOD 6u
#define TWT_LOG_INFO 1u
#define TWT_LOG_ERR 3u

/* The offload manager's action-frame filter is registered by the frame
 * module (wlan_twt.h); the enable keeps it registered. */
#define EVT_POOL_FIRST 3u
#define EVT_POOL_SECOND 2u

#define ENABLE_COPY_BYTES TWT_AP_ENABLE_CMD_BYTES
#define ENABLE_FLAGS_OFF 72u
#define ADD_RTWT_DL_OFF (20u * 4u)
#define ADD_RTWT_UL_OFF (21u * 4u)

#define EVT_PDEV_LEN 12u
#define EVT_DIALOG_LEN 24u
#define EVT_ADD_PARAMS_LEN 56u
#define TLV_PARAM_STRUCT_LEN 24u

#define HE_MAC_TWT_REQ (1u << 1)
#define HE_MAC_TWT_RESP (1u << 2)
#define HE_MAC_BTWT (1u << 20)
#define HE_MAC_BIT30 (1u << 30)

/* Vdev notifications the handler takes */
#define VDEV_EVT_START 0u
#define VDEV_EVT_PEER_ASSOC 5u
#define VDEV_EVT_PEER_DELETED 7u
#define VDEV_EVT_REARM 19u

#define TWT_PEER_NODES 32u

namespace {

struct vdev_rec {
    uint8_t in_use;
    uint8_t pad;
    uint16_t bcn_intval; /* the beacon interval last posted with request 5 */
    uint32_t support;    /* the host's TWT-support value (0x3E00C) */
};

struct g_state {
    wlan_twt_pdev_ctx ctx;
    vdev_rec vdevs[WLAN_VDEV_TBL_SLOTS];
    /* Peers that joined and their vdevs' ids (the peers are only compared,
     * never read: a peer that went without its removal event reads as
     * gone). */
    struct node {
        const wlan_peer *peer;
        uint32_t vdev_id;
    } nodes[TWT_PEER_NODES];
    uint32_t lost_requests;
};
g_state g_twt;

uint32_t w(const wmi_tlv_view &v, uint32_t idx) { return wmi_tlv_view_word(v, 4u + 4u * idx); }

void mac_of(const wmi_tlv_view &v, uint32_t idx, uint8_t mac[6])
{
    const uint32_t lo = w(v, idx), hi = w(v, idx + 1);
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(lo >> (8 * i));
    mac[4] = (uint8_t)hi;
    mac[5] = (uint8_t)(hi >> 8);
}

bool is_bcast(const uint8_t mac[6])
{
    for (int i = 0; i < 6; i++)
        if (mac[i] != 0xFF)
            return false;
    return true;
}

wlan_pdev *mac_pdev(uint32_t mac)
{
    wlan_ctx *dev = g_pdev_p;
    return dev != nullptr && mac < WLAN_NUM_MACS ? dev->pdevs[mac] : nullptr;
}

uint32_t mac_count(void)
{
    uint32_t n = 0;
    while (n < WLAN_NUM_MACS && mac_pdev(n) != nullptr)
        n++;
    return n;
}

void post(const twt_ap_event &e, uint32_t len)
{
    twt_ap_ops *o = twt_ap_ops_get();
    if (o->post_event == nullptr || o->post_event(&e, len) != 0)
        g_twt.lost_requests++;
}

void post_simple(uint32_t kind, void *a, void *b)
{
    twt_ap_event e{};
    e.kind = kind;
    e.a = a;
    e.b = b;
    post(e, TWT_AP_EVT_HDR_BYTES);
}

void post_word(uint32_t kind, void *a, void *b, uint32_t value)
{
    twt_ap_event e{};
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.u.value = value;
    post(e, TWT_AP_EVT_HDR_BYTES + 4u);
}

/* ---- events -------------------------------------------------------------------------- */

wmi_evt_buf *evt_alloc(uint32_t len)
{
    if (g_twt.ctx.flags & WLAN_TWT_PDEV_F_EVT_SUPPRESS)
        return nullptr;
    wmi_evt_buf *e = wmi_event_buf_alloc(EVT_POOL_FIRST, len, WMI_EVT_ALLOC_SILENT);
    if (e == nullptr)
        e = wmi_event_buf_alloc(EVT_POOL_SECOND, len, WMI_EVT_ALLOC_SILENT);
    return e;
}

void send_pdev_evt(uint32_t evt_id, uint32_t tag, uint32_t pdev_id, uint32_t status)
{
    wmi_evt_buf *e = evt_alloc(EVT_PDEV_LEN);
    if (e == nullptr)
        return;
    wmi_le32_put(e->payload, tag << 16 | (EVT_PDEV_LEN - 4u));
    wmi_le32_put(e->payload + 4, pdev_id);
    wmi_le32_put(e->payload + 8, status);
    wmi_event_send(e, evt_id, EVT_PDEV_LEN);
}

void send_enable_complete(uint32_t pdev_id, uint32_t status)
{
    send_pdev_evt(WMI_TWT_ENABLE_COMPLETE_EVENTID, WMI_TLV_TAG_TWT_ENABLE_COMPLETE_EVT, pdev_id, status);
}

void send_disable_complete(uint32_t pdev_id, uint32_t status)
{
    send_pdev_evt(WMI_TWT_DISABLE_COMPLETE_EVENTID, WMI_TLV_TAG_TWT_DISABLE_COMPLETE_EVT, pdev_id, status);
}

/* A dialog completion; params (flag word and five words) only for the add. */
void send_dialog_evt(uint32_t evt_id, uint32_t tag, uint32_t vdev_id, const uint8_t mac[6], uint32_t dialog,
                     uint32_t status, const uint32_t *params)
{
    const uint32_t len = params != nullptr ? EVT_ADD_PARAMS_LEN : EVT_DIALOG_LEN;
    wmi_evt_buf *e = evt_alloc(len);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    memset(p, 0, len);
    wmi_le32_put(p, tag << 16 | (EVT_DIALOG_LEN - 4u));
    wmi_le32_put(p + 4, vdev_id);
    if (mac != nullptr) {
        wmi_le32_put(p + 8, (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24);
        wmi_le32_put(p + 12, (uint32_t)mac[4] | (uint32_t)mac[5] << 8);
    }
    wmi_le32_put(p + 16, dialog);
    wmi_le32_put(p + 20, status);
    if (params != nullptr) {
        wmi_le32_put(p + 24, WMI_TLV_TAG_ARRAY_STRUC << 16 | (TLV_PARAM_STRUCT_LEN + 4u));
        wmi_le32_put(p + 28, WMI_TLV_TAG_TWT_ADD_DIALOG_PARAMS << 16 | TLV_PARAM_STRUCT_LEN);
        for (uint32_t i = 0; i < 6; i++)
            wmi_le32_put(p + 32 + 4 * i, params[i]);
    }
    wmi_event_send(e, evt_id, len);
}

void send_add_complete(uint32_t vdev_id, const uint8_t mac[6], uint32_t dialog, uint32_t status,
                       const uint32_t *params = nullptr)
{
    send_dialog_evt(WMI_TWT_ADD_DIALOG_COMPLETE_EVENTID,
                    WMI_TLV_TAG_TWT_ADD_DIALOG_COMPLETE_EVT,
                    vdev_id,
                    mac,
                    dialog,
                    status,
                    params);
}

/* ---- lookups ---------------------------------------------------------------------- */

vdev_rec *vrec(uint32_t vdev_id) { return vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_twt.vdevs[vdev_id] : nullptr; }

bool is_ap(const wlan_vdev *v) { return v != nullptr && v->ic_opmode == WLAN_IC_OPMODE_AP; }

bool has_channel(const wlan_vdev *v) { return v->bss_info != nullptr && v->bss_info->chan_mhz != 0; }

/* A peer of the vdev that is not the vdev itself. */
wlan_peer *real_peer(wlan_vdev *v, const uint8_t mac[6], bool *self)
{
    *self = memcmp(mac, v->mac_addr, 6) == 0;
    if (*self)
        return nullptr;
    return wlan_find_peer(v, mac);
}

/* ---- enable and disable ------------------------------------------------------------- */

/* Whether the MAC's roles already are as the command asks. */
bool role_covered(bool enable, uint32_t mac_flags, uint32_t cmd_flags)
{
    if ((mac_flags & WLAN_TWT_MAC_F_ROLE_VALID) == 0)
        return true;
    const bool resp = (cmd_flags & WLAN_TWT_CMD_F_RESPONDER) != 0;
    const uint32_t bit = resp ? WLAN_TWT_MAC_F_RESP_EN : WLAN_TWT_MAC_F_REQ_EN;
    return enable ? (mac_flags & bit) != 0 : (mac_flags & bit) == 0;
}

/* 0 when the MAC was enabled (or already was), 1 when it was not. */
uint32_t enable_mac(uint32_t mac, const uint8_t *copy, uint32_t cmd_flags)
{
    wlan_twt_mac_rec &m = g_twt.ctx.mac[mac];
    if ((m.flags & WLAN_TWT_MAC_F_ENABLED) && role_covered(true, m.flags, cmd_flags)) {
        send_enable_complete(mac + 1u, WLAN_TWT_ST_ALREADY);
        return 0;
    }
    if (m.flags & WLAN_TWT_MAC_F_DISABLING) {
        send_enable_complete(mac + 1u, WLAN_TWT_ST_DISABLING);
        return 1;
    }
    if (cmd_flags & WLAN_TWT_CMD_F_ROLE) {
        m.flags |= WLAN_TWT_MAC_F_ROLE_VALID;
        const bool resp = (cmd_flags & WLAN_TWT_CMD_F_RESPONDER) != 0;
        const uint32_t en = resp ? WLAN_TWT_MAC_F_RESP_EN : WLAN_TWT_MAC_F_REQ_EN;
        const uint32_t act = resp ? WLAN_TWT_MAC_F_RESP_ACT : WLAN_TWT_MAC_F_REQ_ACT;
        m.flags |= (uint16_t)en;
        if (cmd_flags & WLAN_TWT_CMD_F_ROLE_ACTIVE) {
            const uint32_t roles = WLAN_TWT_MAC_F_REQ_EN | WLAN_TWT_MAC_F_REQ_ACT | WLAN_TWT_MAC_F_RESP_EN |
                                   WLAN_TWT_MAC_F_RESP_ACT | WLAN_TWT_MAC_F_BTWT;
            m.flags = (uint16_t)((m.flags & ~roles) | en | act |
                                 ((cmd_flags & WLAN_TWT_CMD_F_BTWT) ? WLAN_TWT_MAC_F_BTWT : 0u));
        }
    } else {
        m.flags &= (uint16_t)~WLAN_TWT_MAC_F_ROLE_VALID;
    }
    if (m.pending == 0) {
        const bool only_mark = (cmd_flags & WLAN_TWT_CMD_F_ROLE) && (m.flags & WLAN_TWT_MAC_F_RESP_EN) == 0;
        wlan_pdev *pd = mac_pdev(mac);
        if (!only_mark && pd != nullptr) {
            /* The command's words follow the pdev: the request is 88 bytes. */
            twt_ap_enable_req r{};
            r.kind = TWT_AP_EVT_ENABLE;
            r.pdev = pd->wal_dev;
            memcpy(&r.cmd, copy, ENABLE_COPY_BYTES);
            twt_ap_event e{};
            memcpy(&e, &r, sizeof(r));
            post(e, (uint32_t)sizeof(r));
        }
    }
    m.flags |= WLAN_TWT_MAC_F_ENABLED;
    return 0;
}

/* The MAC index of a host pdev id, or -1 after an error trace when the
 * device has no such MAC. */
int32_t pdev_mac(uint32_t pdev_id)
{
    if (pdev_id <= 1)
        return 0;
    cmnos_error_trace_record();
    const uint32_t mac = pdev_id - 1u;
    return mac < mac_count() ? (int32_t)mac : -1;
}

void recompute_pdev(void)
{
    wlan_twt_pdev_ctx &c = g_twt.ctx;
    bool any = false, resp = false;
    for (uint32_t i = 0; i < WLAN_NUM_MACS; i++) {
        const uint32_t f = c.mac[i].flags;
        any = any || (f & WLAN_TWT_MAC_F_ENABLED);
        if (f & WLAN_TWT_MAC_F_ROLE_VALID)
            resp = resp || (f & (WLAN_TWT_MAC_F_REQ_ACT | WLAN_TWT_MAC_F_RESP_ACT));
        else
            resp = resp || (f & WLAN_TWT_MAC_F_SVC);
    }
    c.flags = (uint16_t)((c.flags & ~(WLAN_TWT_PDEV_F_ENABLED | WLAN_TWT_PDEV_F_RESPONDER)) |
                         (any ? WLAN_TWT_PDEV_F_ENABLED : 0u) | (resp ? WLAN_TWT_PDEV_F_RESPONDER : 0u));
}

void cmd_enable(const wmi_tlv_view &v)
{
    const uint32_t pdev_id = w(v, 0), cong = w(v, 1);
    const uint32_t flags = wmi_tlv_view_word(v, 4u + ENABLE_FLAGS_OFF);
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_enable: pdev_id=%d, sta_cong_timer_ms=%d, pdev-flags=0x%x",
             pdev_id,
             cong,
             flags);
    uint8_t copy[ENABLE_COPY_BYTES];
    for (uint32_t i = 0; i < ENABLE_COPY_BYTES / 4u; i++)
        wmi_le32_put(copy + 4 * i, w(v, i));
    if (pdev_id == 0) {
        uint32_t failed = 0;
        const uint32_t n = mac_count();
        for (uint32_t m = 0; m < n; m++)
            failed = enable_mac(m, copy, flags);
        if (n != 0 && failed == 0)
            send_enable_complete(0, WLAN_TWT_ST_OK);
    } else {
        const int32_t m = pdev_mac(pdev_id);
        if (m < 0) {
            WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "wlan_twt_wmi_enable: pdev_id=%d has no MAC", pdev_id);
            send_enable_complete(pdev_id, WLAN_TWT_ST_NO_MAC);
            return;
        }
        (void)enable_mac((uint32_t)m, copy, flags);
    }
    g_twt.ctx.flags = (uint16_t)((g_twt.ctx.flags & ~WLAN_TWT_PDEV_F_RESPONDER) | WLAN_TWT_PDEV_F_ENABLED |
                                 ((flags & 1u) ? WLAN_TWT_PDEV_F_RESPONDER : 0u));
}

void disable_mac(uint32_t mac, uint32_t cmd_flags, bool alone)
{
    wlan_twt_mac_rec &m = g_twt.ctx.mac[mac];
    if ((m.flags & WLAN_TWT_MAC_F_ENABLED) == 0 && role_covered(false, m.flags, cmd_flags)) {
        if (alone)
            send_disable_complete(mac + 1u, WLAN_TWT_ST_OK);
        return;
    }
    if ((cmd_flags & WLAN_TWT_CMD_F_ROLE_ACTIVE) == 0) {
        const bool resp = (cmd_flags & WLAN_TWT_CMD_F_RESPONDER) != 0;
        m.flags &= (uint16_t) ~(resp ? (WLAN_TWT_MAC_F_RESP_EN | WLAN_TWT_MAC_F_RESP_ACT)
                                     : (WLAN_TWT_MAC_F_REQ_EN | WLAN_TWT_MAC_F_REQ_ACT));
    }
    const bool roles_left =
        (m.flags & WLAN_TWT_MAC_F_ROLE_VALID) && (m.flags & (WLAN_TWT_MAC_F_REQ_EN | WLAN_TWT_MAC_F_RESP_EN));
    if (!roles_left)
        m.flags &= (uint16_t)~WLAN_TWT_MAC_F_ENABLED;
    wlan_pdev *pd = mac_pdev(mac);
    if (pd != nullptr && twt_ap_session_count(pd->wal_dev) != 0) {
        m.flags |= WLAN_TWT_MAC_F_DISABLING;
        m.pending = 1;
        g_twt.ctx.flags |= WLAN_TWT_PDEV_F_DISABLE_PENDING;
    }
    const bool skip = (cmd_flags & WLAN_TWT_CMD_F_ROLE) &&
                      ((m.flags & WLAN_TWT_MAC_F_RESP_EN) || (cmd_flags & WLAN_TWT_CMD_F_RESPONDER) == 0);
    if (!skip && pd != nullptr) {
        twt_ap_disable_req r{};
        r.kind = TWT_AP_EVT_DISABLE;
        r.pdev = pd->wal_dev;
        r.reason = g_twt.ctx.disable_reason;
        r.value = cmd_flags;
        twt_ap_event e{};
        memcpy(&e, &r, sizeof(r));
        post(e, (uint32_t)sizeof(r));
    }
}

void cmd_disable(const wmi_tlv_view &v)
{
    const uint32_t pdev_id = w(v, 0), flags = w(v, 1), reason = w(v, 2);
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_disable: pdev_id=%d, flags=0x%x, reason_code = %d ",
             pdev_id,
             flags,
             reason);
    g_twt.ctx.disable_reason = reason;
    if (pdev_id == 0) {
        const uint32_t n = mac_count();
        for (uint32_t m = 0; m < n; m++)
            disable_mac(m, flags, false);
        if ((g_twt.ctx.flags & WLAN_TWT_PDEV_F_DISABLE_PENDING) == 0)
            send_disable_complete(0, WLAN_TWT_ST_OK);
    } else {
        const int32_t m = pdev_mac(pdev_id);
        if (m < 0) {
            WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "wlan_twt_wmi_disable: pdev_id=%d has no MAC", pdev_id);
            send_disable_complete(pdev_id, WLAN_TWT_ST_NO_MAC);
            return;
        }
        disable_mac((uint32_t)m, flags, true);
    }
    recompute_pdev();
}

/* ---- dialogs ------------------------------------------------------------------------- */

wlan_vdev *cmd_vdev(uint32_t vdev_id)
{
    wlan_vdev *v = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        v = nullptr;
    if (v == nullptr)
        cmnos_error_trace_record();
    return v;
}

uint32_t vdev_support(const wlan_vdev *v)
{
    const vdev_rec *r = vrec(v->vdev_id);
    return r != nullptr ? r->support : 0u;
}

void cmd_add(const wmi_tlv_view &v)
{
    const uint32_t vdev_id = w(v, 0), dialog = w(v, 3), intvl = w(v, 4), mant = w(v, 5);
    const uint32_t dura = w(v, 6), offset = w(v, 7), flags = w(v, 8);
    uint8_t mac[6];
    mac_of(v, 1, mac);
    wlan_vdev *vd = cmd_vdev(vdev_id);
    if (vd == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MOD, TWT_LOG_INFO, "wlan_twt_wmi_add_dialog: vdev_id=%d, id=%d", vdev_id, dialog);
    const bool bcast = (flags & WLAN_TWT_ADD_F_BCAST) != 0;
    uint32_t exp = 0;
    if (mant == 0 || mant > 0xFFFFu || (dura & ~0xFF00u) != 0 || (flags & WLAN_TWT_ADD_F_PROTECTION) ||
        (bcast && (intvl % 1024u) != 0) || !twt_intvl_2_exponent(intvl, mant, &exp)) {
        send_add_complete(vdev_id, mac, dialog, WLAN_TWT_ST_INVALID);
        return;
    }
    const uint32_t support = vdev_support(vd);
    WLAN_LOG(
        TWT_LOG_MOD, TWT_LOG_INFO, "wlan_twt_wmi_add_dialog: cmd_flags:%x, existingtwt_support:%d", flags, support);
    const uint32_t mac_flags = vd->mac_id < WLAN_NUM_MACS ? g_twt.ctx.mac[vd->mac_id].flags : 0u;
    if (is_ap(vd) && bcast) {
        if ((mac_flags & WLAN_TWT_MAC_F_RESP_ACT) == 0 || support < 2) {
            send_add_complete(vdev_id, mac, dialog, WLAN_TWT_ST_BTWT_NOT_ALLOWED);
            return;
        }
        const uint32_t both = WLAN_TWT_MAC_F_RESP_ACT | WLAN_TWT_MAC_F_BTWT;
        if ((flags & WLAN_TWT_ADD_F_CMD_MASK) == WLAN_TWT_ADD_CMD_DEMAND &&
            ((mac_flags & both) != both || support <= 2)) {
            send_add_complete(vdev_id, mac, dialog, WLAN_TWT_ST_NOT_SUPPORTED);
            return;
        }
    }
    const uint32_t rdl = wmi_tlv_view_word(v, 4u + ADD_RTWT_DL_OFF), rul = wmi_tlv_view_word(v, 4u + ADD_RTWT_UL_OFF);
    if (support < 3 && (rdl != 0 || rul != 0)) {
        send_add_complete(vdev_id, mac, dialog, WLAN_TWT_ST_NOT_SUPPORTED);
        return;
    }
    if (!is_ap(vd))
        return;
    if (!has_channel(vd)) {
        send_add_complete(vdev_id, nullptr, dialog, WLAN_TWT_ST_NO_CHANNEL);
        return;
    }
    bool self = false;
    wlan_peer *p = real_peer(vd, mac, &self);
    if (p == nullptr && !bcast) {
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "AP TWT: Cant find peer lsb_mac=%x:%x:%x", mac[3], mac[4], mac[5]);
        send_add_complete(vdev_id, mac, dialog, WLAN_TWT_ST_INVALID);
        return;
    }
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_ADD_DIALOG;
    e.a = vd->wal_vdev_ptr;
    e.b = p != nullptr ? p->wal_peer_ptr : nullptr;
    twt_ap_dialog_params &dp = e.u.add.p;
    dp.dialog_id = (uint8_t)dialog;
    dp.setup_cmd = (uint8_t)(flags & WLAN_TWT_ADD_F_CMD_MASK);
    dp.flags = (uint8_t)(((flags & WLAN_TWT_ADD_F_TRIGGER) ? TWT_PS_F_TRIGGER : 0u) |
                         ((flags & WLAN_TWT_ADD_F_UNANNOUNCED) ? TWT_PS_F_UNANNOUNCED : 0u));
    dp.btwt_id = (uint8_t)dialog;
    dp.wake_intvl_us = intvl;
    dp.wake_dura_us = dura;
    dp.mantissa = (uint16_t)mant;
    dp.twt_offset_us = offset;
    dp.b_twt_recommendation = (uint8_t)w(v, 10);
    dp.link_id_bitmap = (uint16_t)w(v, 13);
    dp.rtwt_dl_tids = (uint8_t)rdl;
    dp.rtwt_ul_tids = (uint8_t)rul;
    e.u.add.flags = bcast ? TWT_AP_ADD_F_BROADCAST : 0u;
    e.u.add.persistence = w(v, 9);
    post(e, TWT_AP_EVT_HDR_BYTES + (uint32_t)sizeof(e.u.add));
}

/* The AP vdev with a channel and the known peer a dialog command names. */
wlan_peer *dialog_peer(wlan_vdev *vd, const uint8_t mac[6])
{
    if (!is_ap(vd) || !has_channel(vd))
        return nullptr;
    bool self = false;
    return real_peer(vd, mac, &self);
}

void cmd_del(const wmi_tlv_view &v)
{
    const uint32_t vdev_id = w(v, 0), dialog = w(v, 3), persist = w(v, 4);
    uint8_t mac[6];
    mac_of(v, 1, mac);
    wlan_vdev *vd = cmd_vdev(vdev_id);
    if (vd == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_del_dialog: vdev_id=%d, id=%d, b_twt_persistence=%d",
             vdev_id,
             dialog,
             persist);
    if (!is_ap(vd))
        return;
    const bool all = is_bcast(mac);
    bool self = false;
    wlan_peer *p = all ? nullptr : real_peer(vd, mac, &self);
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_DEL_DIALOG;
    e.a = vd->wal_vdev_ptr;
    e.b = p != nullptr ? p->wal_peer_ptr : nullptr;
    e.u.del.dialog_id = dialog & 0xFFFFu;
    e.u.del.all = all ? 1u : 0u;
    e.u.del.persistence = persist;
    post(e, TWT_AP_EVT_HDR_BYTES + (uint32_t)sizeof(e.u.del));
}

void cmd_pause(const wmi_tlv_view &v)
{
    const uint32_t vdev_id = w(v, 0), dialog = w(v, 3);
    uint8_t mac[6];
    mac_of(v, 1, mac);
    wlan_vdev *vd = cmd_vdev(vdev_id);
    if (vd == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MOD, TWT_LOG_INFO, "wlan_twt_wmi_pause_dialog: vdev_id=%d, id=%d", vdev_id, dialog);
    wlan_peer *p = dialog_peer(vd, mac);
    if (p == nullptr)
        return;
    post_word(TWT_AP_EVT_PAUSE_DIALOG, vd->wal_vdev_ptr, p->wal_peer_ptr, dialog);
}

void cmd_resume(const wmi_tlv_view &v)
{
    const uint32_t vdev_id = w(v, 0), dialog = w(v, 3), offset = w(v, 4), size = w(v, 5);
    uint8_t mac[6];
    mac_of(v, 1, mac);
    wlan_vdev *vd = cmd_vdev(vdev_id);
    if (vd == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_resume_dialog: vdev_id=%d, id=%d, next_twt_size=%d",
             vdev_id,
             dialog,
             size);
    if (size < 1 || size > 3)
        return;
    wlan_peer *p = dialog_peer(vd, mac);
    if (p == nullptr)
        return;
    twt_ap_event e{};
    e.kind = TWT_AP_EVT_RESUME_DIALOG;
    e.a = vd->wal_vdev_ptr;
    e.b = p->wal_peer_ptr;
    e.u.dialog.dialog_id = dialog;
    e.u.dialog.next_twt_offset_us = offset;
    e.u.dialog.size = size;
    post(e, TWT_AP_EVT_HDR_BYTES + (uint32_t)sizeof(e.u.dialog));
}

void cmd_btwt_member(const wmi_tlv_view &v, bool invite)
{
    const uint32_t vdev_id = w(v, 0), dialog = w(v, 3), bytes = w(v, 4);
    uint8_t mac[6];
    mac_of(v, 1, mac);
    wlan_vdev *vd = cmd_vdev(vdev_id);
    if (vd == nullptr)
        return;
    if (invite)
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_INFO, "wlan_twt_wmi_btwt_invite_sta: vdev_id=%d, id=%d", vdev_id, dialog);
    else
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_INFO, "wmi_twt_btwt_remove_sta: vdev_id=%d, id=%d", vdev_id, dialog);
    bool self = false;
    wlan_peer *p = real_peer(vd, mac, &self);
    if (self && invite)
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_ERR,
                 "wlan_twt_wmi_btwt_invite_sta: WMI_PEER_TYPE_SELF: lsb_mac=%x:%x:%x",
                 mac[3],
                 mac[4],
                 mac[5]);
    else if (self)
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_ERR,
                 "wmi_twt_btwt_remove_sta: WMI_PEER_TYPE_SELF: lsb_mac=%x:%x:%x",
                 mac[3],
                 mac[4],
                 mac[5]);
    else if (p == nullptr)
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "AP TWT: Cant find peer: lsb_mac=%x:%x:%x", mac[3], mac[4], mac[5]);
    if (p == nullptr || !is_ap(vd)) {
        send_dialog_evt(invite ? WMI_TWT_BTWT_INVITE_STA_COMPLETE_EVENTID : WMI_TWT_BTWT_REMOVE_STA_COMPLETE_EVENTID,
                        invite ? WMI_TLV_TAG_TWT_BTWT_INVITE_COMPLETE_EVT : WMI_TLV_TAG_TWT_BTWT_REMOVE_COMPLETE_EVT,
                        vdev_id,
                        mac,
                        dialog,
                        WLAN_TWT_ST_NO_PEER,
                        nullptr);
        return;
    }
    twt_ap_event e{};
    e.kind = invite ? TWT_AP_EVT_BTWT_INVITE : TWT_AP_EVT_BTWT_REMOVE;
    e.a = vd->wal_vdev_ptr;
    e.b = p->wal_peer_ptr;
    e.u.member.btwt_id = dialog & 0xFFu;
    e.u.member.dl_tids = (uint8_t)bytes;
    e.u.member.ul_tids = (uint8_t)(bytes >> 8);
    post(e, TWT_AP_EVT_HDR_BYTES + (uint32_t)sizeof(e.u.member));
}

void cmd_nudge(const wmi_tlv_view &v)
{
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_nudge_dialog: vdev_id=%d, id=%d, suspend_duration_ms=%d, next_twt_size=%d",
             w(v, 0),
             w(v, 3),
             w(v, 4),
             w(v, 5));
}

void cmd_vdev_config(const wmi_tlv_view &v)
{
    const uint32_t pdev_id = w(v, 0), vdev_id = w(v, 1), support = w(v, 2);
    WLAN_LOG(TWT_LOG_MOD,
             TWT_LOG_INFO,
             "wlan_twt_wmi_vdev_config: pdev_id=%d, vdev_id=%d, twt_support=0x%d",
             pdev_id,
             vdev_id,
             support);
    if (mac_pdev(0) == nullptr) {
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "wlan_twt_wmi_vdev_config error: wlan_pdev value NULL");
        return;
    }
    if (pdev_id == 2 || pdev_id == 3) {
        WLAN_LOG(TWT_LOG_MOD,
                 TWT_LOG_ERR,
                 "wlan_twt_wmi_vdev_config error: Mac_id %d is wrong. Max mac value:%d",
                 pdev_id - 1u,
                 1u);
        return;
    }
    if (pdev_id != 1) {
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "wlan_twt_wmi_vdev_config error: Pdev id setby host out of order");
        return;
    }
    wlan_vdev *vd = cmd_vdev(vdev_id);
    vdev_rec *r = vrec(vdev_id);
    if (vd == nullptr || r == nullptr)
        return;
    r->support = support;
    post_word(TWT_AP_EVT_VDEV_CONFIG, vd->wal_vdev_ptr, nullptr, support);
}

const wmi_dispatch_entry k_entries[] = {
    {wlan_twt_wmi_handler, WMI_TWT_ENABLE_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_DISABLE_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_ADD_DIALOG_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_DEL_DIALOG_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_PAUSE_DIALOG_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_RESUME_DIALOG_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_BTWT_INVITE_STA_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_BTWT_REMOVE_STA_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_NUDGE_DIALOG_CMDID, 0, 0},
    {wlan_twt_wmi_handler, WMI_TWT_VDEV_CONFIG_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

void wlan_twt_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    switch (cmd_id) {
    case WMI_TWT_ENABLE_CMDID: cmd_enable(v); break;
    case WMI_TWT_DISABLE_CMDID: cmd_disable(v); break;
    case WMI_TWT_ADD_DIALOG_CMDID: cmd_add(v); break;
    case WMI_TWT_DEL_DIALOG_CMDID: cmd_del(v); break;
    case WMI_TWT_PAUSE_DIALOG_CMDID: cmd_pause(v); break;
    case WMI_TWT_RESUME_DIALOG_CMDID: cmd_resume(v); break;
    case WMI_TWT_BTWT_INVITE_STA_CMDID: cmd_btwt_member(v, true); break;
    case WMI_TWT_BTWT_REMOVE_STA_CMDID: cmd_btwt_member(v, false); break;
    case WMI_TWT_NUDGE_DIALOG_CMDID: cmd_nudge(v); break;
    case WMI_TWT_VDEV_CONFIG_CMDID: cmd_vdev_config(v); break;
    default: cmnos_error_trace_record(); break;
    }
}

void wlan_twt_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }
const wmi_dispatch_tbl *wlan_twt_wmi_tbl_get(void) { return &g_tbl; }

/* ---- completions ------------------------------------------------------------------------- */

uint32_t wlan_twt_ap_param_flags(const twt_setup_details *det)
{
    const d_param_set &s = det->sets[0];
    const uint32_t rf = det->twt_ie.flags, sb = s.flags;
    return (uint32_t)s.flow_id | ((rf & TWT_IE_F_BROADCAST) ? 1u << 8 : 0u) | ((sb & TWT_PS_F_TRIGGER) ? 1u << 9 : 0u) |
           ((sb & TWT_PS_F_UNANNOUNCED) ? 1u << 10 : 0u) | ((sb & TWT_PS_F_PROTECTION) ? 1u << 11 : 0u) |
           ((rf & TWT_IE_F_INFO_DIS) ? 1u << 13 : 0u) | 1u << 14 | ((rf & TWT_IE_F_RESP_PM) ? 1u << 15 : 0u);
}

void wlan_twt_ap_complete(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < sizeof(twt_ap_msg_pdev))
        return;
    const uint8_t *b = static_cast<const uint8_t *>(payload);
    uint32_t kind;
    memcpy(&kind, b, 4);
    if (kind == TWT_AP_MSG_ENABLE || kind == TWT_AP_MSG_DISABLE) {
        twt_ap_msg_pdev m;
        memcpy(&m, b, sizeof m);
        if (m.pdev_id >= WLAN_NUM_MACS)
            return;
        if (kind == TWT_AP_MSG_ENABLE) {
            send_enable_complete(m.pdev_id + 1u, WLAN_TWT_ST_OK);
            return;
        }
        wlan_twt_mac_rec &mr = g_twt.ctx.mac[m.pdev_id];
        mr.flags &= (uint16_t)~WLAN_TWT_MAC_F_DISABLING;
        mr.pending = 0;
        bool pending = false;
        for (const wlan_twt_mac_rec &r : g_twt.ctx.mac)
            pending = pending || (r.flags & WLAN_TWT_MAC_F_DISABLING);
        if (!pending)
            g_twt.ctx.flags &= (uint16_t)~WLAN_TWT_PDEV_F_DISABLE_PENDING;
        send_disable_complete(m.pdev_id + 1u, WLAN_TWT_ST_OK);
        return;
    }
    if (kind != TWT_AP_MSG_SESSION || len < TWT_AP_MSG_SESS_DETAILS_AT)
        return;
    twt_ap_msg_sess m;
    memcpy(&m, b, sizeof m);
    switch (m.type) {
    case TWT_AP_SESS_ADDED: {
        if (len < TWT_AP_MSG_SESS_DETAILS_AT + TWT_SETUP_DETAILS_BYTES(1) || m.status != TWT_AP_ST_OK) {
            send_add_complete(m.vdev_id, m.mac, m.dialog_id, m.status);
            return;
        }
        alignas(8) twt_setup_details det;
        memcpy(&det, b + TWT_AP_MSG_SESS_DETAILS_AT, TWT_SETUP_DETAILS_BYTES(1));
        const d_param_set &s = det.sets[0];
        const uint32_t params[6] = {wlan_twt_ap_param_flags(&det),
                                    s.wake_intvl_us,
                                    s.wake_dura_us,
                                    s.mantissa,
                                    (uint32_t)s.target_wake_time,
                                    (uint32_t)(s.target_wake_time >> 32)};
        send_add_complete(m.vdev_id, m.mac, m.dialog_id, m.status, params);
        return;
    }
    case TWT_AP_SESS_DELETED:
        send_dialog_evt(WMI_TWT_DEL_DIALOG_COMPLETE_EVENTID,
                        WMI_TLV_TAG_TWT_DEL_DIALOG_COMPLETE_EVT,
                        m.vdev_id,
                        m.mac,
                        m.dialog_id,
                        m.status,
                        nullptr);
        return;
    case TWT_AP_SESS_PAUSED:
        send_dialog_evt(WMI_TWT_PAUSE_DIALOG_COMPLETE_EVENTID,
                        WMI_TLV_TAG_TWT_PAUSE_DIALOG_COMPLETE_EVT,
                        m.vdev_id,
                        m.mac,
                        m.dialog_id,
                        m.status,
                        nullptr);
        return;
    case TWT_AP_SESS_RESUMED:
        send_dialog_evt(WMI_TWT_RESUME_DIALOG_COMPLETE_EVENTID,
                        WMI_TLV_TAG_TWT_RESUME_DIALOG_COMPLETE_EVT,
                        m.vdev_id,
                        m.mac,
                        m.dialog_id,
                        m.status,
                        nullptr);
        return;
    default: return;
    }
}

/* ---- vdevs and peers -------------------------------------------------------------------- */

uint32_t wlan_twt_ap_peer_caps(uint32_t he)
{
    uint32_t caps = 0;
    if (he & (HE_MAC_TWT_REQ | HE_MAC_BTWT))
        caps |= 1u;
    if (he & HE_MAC_TWT_RESP)
        caps |= 1u << 1;
    if (he & HE_MAC_BTWT)
        caps |= 1u << 2;
    if (he & HE_MAC_BIT30)
        caps |= 1u << 3;
    return caps;
}

void wlan_twt_ap_peer_join(wlan_vdev *vdev, wlan_peer *peer)
{
    if (vdev == nullptr || peer == nullptr || peer->wal_peer_ptr == nullptr)
        return;
    int32_t free_slot = -1;
    for (uint32_t i = 0; i < TWT_PEER_NODES; i++) {
        if (g_twt.nodes[i].peer == peer)
            return;
        if (g_twt.nodes[i].peer == nullptr && free_slot < 0)
            free_slot = (int32_t)i;
    }
    if (free_slot < 0) {
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "AP TWT: peer id = %d not TWT enabled", peer->sw_peer_id);
        return;
    }
    g_twt.nodes[free_slot] = {peer, vdev->vdev_id};
    post_word(TWT_AP_EVT_PEER_ADD, vdev->wal_vdev_ptr, peer->wal_peer_ptr, wlan_twt_ap_peer_caps(peer->he_mac_caps));
}

static void peer_leave(wlan_vdev *vdev, wlan_peer *peer)
{
    for (g_state::node &n : g_twt.nodes)
        if (n.peer == peer) {
            n = {};
            post_simple(TWT_AP_EVT_PEER_DEL, vdev->wal_vdev_ptr, peer->wal_peer_ptr);
            return;
        }
}

void wlan_twt_ap_vdev_event(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    const wlan_vdev_event *ev = static_cast<const wlan_vdev_event *>(evt);
    if (vdev == nullptr || ev == nullptr)
        return;
    if (wlan_twt_ap_vdev_enabled(vdev) == 0) {
        WLAN_LOG(TWT_LOG_MOD, TWT_LOG_ERR, "AP TWT: Vdev id = %d not TWT enabled", vdev->vdev_id);
        return;
    }
    wal_vdev *wv = vdev->wal_vdev_ptr;
    wlan_pdev *pd = mac_pdev(vdev->mac_id);
    wal_pdev *wp = pd != nullptr ? pd->wal_dev : nullptr;
    wlan_peer *peer = reinterpret_cast<wlan_peer *>(ev->data);
    switch (ev->code) {
    case VDEV_EVT_START: {
        const uint32_t bi = vdev->bss_info != nullptr ? vdev->bss_info->bcn_intval : 0u;
        post_word(TWT_AP_EVT_VDEV_UP, wp, wv, bi);
        if (vrec(vdev->vdev_id) != nullptr)
            vrec(vdev->vdev_id)->bcn_intval = (uint16_t)bi;
        break;
    }
    case WLAN_VDEV_EVT_UP: {
        /* The beacon interval the vdev beacons with, when its start did not
         * have it yet. */
        const uint32_t bi = vdev->bss_info != nullptr ? vdev->bss_info->bcn_intval : 0u;
        vdev_rec *r = vrec(vdev->vdev_id);
        if (bi != 0 && r != nullptr && r->bcn_intval != bi) {
            post_word(TWT_AP_EVT_VDEV_UP, wp, wv, bi);
            r->bcn_intval = (uint16_t)bi;
        }
        post_simple(TWT_AP_EVT_VDEV_BEACONING, wp, wv);
        break;
    }
    case VDEV_EVT_PEER_ASSOC: {
        if (peer == nullptr || peer->wal_peer_ptr == nullptr)
            break;
        if (peer->he_mac_caps & (HE_MAC_TWT_REQ | HE_MAC_BTWT))
            wlan_twt_ap_peer_join(vdev, peer);
        break;
    }
    case VDEV_EVT_PEER_DELETED:
        if (peer != nullptr)
            peer_leave(vdev, peer);
        break;
    case VDEV_EVT_REARM: post_simple(TWT_AP_EVT_REARM, wv, nullptr); break;
    default: break;
    }
}

uint32_t wlan_twt_ap_vdev_enabled(const wlan_vdev *vdev)
{
    const vdev_rec *r = vdev != nullptr ? vrec(vdev->vdev_id) : nullptr;
    return r != nullptr && r->in_use ? 1u : 0u;
}

void wlan_twt_ap_vdev_attach(wlan_vdev *vdev)
{
    vdev_rec *r = vdev != nullptr ? vrec(vdev->vdev_id) : nullptr;
    if (r == nullptr || !is_ap(vdev) || r->in_use)
        return;
    if (wlan_vdev_event_handler_register(vdev, wlan_twt_ap_vdev_event, nullptr) == WLAN_VDEV_NO_MEM)
        return;
    r->in_use = 1;
    r->support = 0;
    r->bcn_intval = 0;
    wlan_pdev *pd = mac_pdev(vdev->mac_id);
    post_simple(TWT_AP_EVT_VDEV_CREATE, pd != nullptr ? pd->wal_dev : nullptr, vdev->wal_vdev_ptr);
}

void wlan_twt_ap_vdev_detach(wlan_vdev *vdev)
{
    vdev_rec *r = vdev != nullptr ? vrec(vdev->vdev_id) : nullptr;
    if (r == nullptr || !r->in_use)
        return;
    (void)wlan_vdev_event_handler_unregister(vdev, wlan_twt_ap_vdev_event, nullptr);
    for (g_state::node &n : g_twt.nodes)
        if (n.peer != nullptr && n.vdev_id == vdev->vdev_id)
            n = {};
    post_simple(TWT_AP_EVT_VDEV_DELETE, vdev->wal_vdev_ptr, nullptr);
    r->in_use = 0;
    r->support = 0;
}

/* ---- module ------------------------------------------------------------------------------ */

void wlan_twt_ap_init(wlan_ctx *dev)
{
    (void)dev;
    wlan_twt_ap_forget();
    g_twt.ctx.mac_count = mac_count();
    cmnos_thread_msg_data_handler_set(TWT_AP_HOST_MSG_ID, wlan_twt_ap_complete, nullptr);
}

wlan_twt_pdev_ctx *wlan_twt_ap_ctx(void) { return &g_twt.ctx; }

uint32_t wlan_twt_ap_lost_requests(void) { return g_twt.lost_requests; }

void wlan_twt_ap_forget(void) { memset(&g_twt, 0, sizeof(g_twt)); }

void wlan_twt_ap_vdev_mark(uint32_t vdev_id, uint32_t on)
{
    if (vdev_rec *r = vrec(vdev_id))
        r->in_use = on != 0 ? 1u : 0u;
}
