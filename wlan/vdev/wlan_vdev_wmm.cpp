/*
 * vdev WMM parameters, traffic streams, key installation and information
 * elements.
 *
 * The vdev command table calls these on "WLAN RT0" (0x5009 install key,
 * 0x500b and 0x500c traffic streams, 0x500d WMM parameters, 0x5013 set
 * IE); wlan_peer_ptk_handler runs where the WAL delivers the peer's EAPOL
 * transmit completion (posted to "WLAN RT0", which registered it).  Each
 * command finds its vdev through the checked lookup and reads only what
 * its TLVs hold: the install key's length is checked against the key TLV
 * and the largest key before anything is copied, the set IE's element
 * lengths against the bytes that remain before each element is read.
 *
 * The vdev's WMM table and element store live here, one row per vdev id.
 */
#include "wlan/wlan_vdev_wmm.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WMM_LOG_MODULE 6u
#define WMM_LOG_ERR 1u
#define WMM_LOG_INFO 3u

using le::rd32;

static wlan_vdev *cmd_vdev(const wmi_parsed_ent *cmd, uint32_t need)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, need);
    if (f == nullptr)
        return nullptr;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, rd32(f));
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

static wal_pdev *wal_pdev_of(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

/* ---- WMM parameters ------------------------------------------------------------------ */

static wal_wmm_params g_wmm_tbl[WLAN_VDEV_TBL_SLOTS][2][WLAN_WMM_ACS];

const wal_wmm_params *wlan_vdev_wmm_entry(const wlan_vdev *vdev, uint32_t type, uint32_t ac)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || type > 1 || ac >= WLAN_WMM_ACS)
        return nullptr;
    return &g_wmm_tbl[vdev->vdev_id][type][ac];
}

void wlan_vdev_set_wmm_params_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 8);
    if (f == nullptr)
        return;
    const uint32_t vdev_id = rd32(f), type = rd32(f + 4);
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_ERR, "Invalid VDEV in WMI_VDEV_SET_WMM_PARAMS_CMDID, VDEV ID = %d", vdev_id);
        return;
    }
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv == nullptr) {
        WLAN_LOG(
            WMM_LOG_MODULE, WMM_LOG_ERR, "Invalid WAL VDEV in WMI_VDEV_SET_WMM_PARAMS_CMDID, VDEV ID = %d", vdev_id);
        return;
    }
    if (type > 1)
        return;
    /* Exactly four records, each {header, cw_min, cw_max, aifs, txop, acm,
     * no-ack}: the parser refuses any other count. */
    const uint8_t *recs = static_cast<const uint8_t *>(cmd[1].value);
    if (recs == nullptr || cmd[1].count != WLAN_WMM_ACS)
        return;
    for (uint32_t ac = 0; ac < WLAN_WMM_ACS; ac++) {
        const uint8_t *r = recs + ac * WLAN_WMM_REC_BYTES + 4;
        wal_wmm_params p;
        p.cw_min = rd32(r);
        p.cw_max = rd32(r + 4);
        p.aifs = rd32(r + 8);
        p.txop_limit = rd32(r + 12);
        const uint32_t acm = rd32(r + 16);
        p.acm = 0;
        p.no_ack = rd32(r + 20);
        p.type = type;
        WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "WMI_VDEV_SET_WMM_PARAMS_CMDID type=%d", type);
        WLAN_LOG(WMM_LOG_MODULE,
                 WMM_LOG_INFO,
                 "WMI_VDEV_SET_WMM_PARAMS_CMDID ac[31-16]/acm[15-0] = 0x%x cw_min = 0x%x cw_max = 0x%x "
                 "txop_limit[31-16]/aifs[15-0] = 0x%x",
                 ac << 16 | (acm & 0xFFFFu),
                 p.cw_min,
                 p.cw_max,
                 p.txop_limit << 16 | (p.aifs & 0xFFFFu));
        (void)wal_vdev_update_wmm_params(wv, ac, &p);
        if (type == 1) {
            wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_MU_EDCA);
            wal_tx_wmm_param_enable(wal_pdev_of(vdev), 1);
        }
        wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_WMM_SET);
        if (vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
            g_wmm_tbl[vdev->vdev_id][type][ac] = p;
        if (ac >= 2)
            wal_vdev_set_ac_acm(wv, ac, acm);
    }
}

/* ---- traffic streams ------------------------------------------------------------------ */

/* {vdev id, AC, medium time (µs), downgrade type}: the station's up vdev
 * with its BSS peer, AC 2 or 3. */
static wlan_peer *ts_peer(const wmi_parsed_ent *cmd, uint32_t *ac, uint32_t *mt, uint32_t *dg, wlan_vdev **out)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 16);
    wlan_vdev *vdev = cmd_vdev(cmd, 16);
    if (vdev == nullptr)
        return nullptr;
    *ac = rd32(f + 4);
    *mt = rd32(f + 8);
    *dg = rd32(f + 12);
    *out = vdev;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA || !(vdev->vdev_state & WLAN_VDEV_STATE_UP) ||
        vdev->bss_peer == nullptr || vdev->bss_peer->wal_peer_ptr == nullptr)
        return nullptr;
    return vdev->bss_peer;
}

void wlan_vdev_wmm_addts_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    uint32_t ac = 0, mt = 0, dg = 0;
    wlan_vdev *vdev = nullptr;
    wlan_peer *peer = ts_peer(cmd, &ac, &mt, &dg, &vdev);
    if (peer == nullptr || (ac != 2 && ac != 3))
        return;
    WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "WMI_CMD_PARAMS AC = %d Med-Time usec = %d DwnGrd_Type = %d", ac, mt, dg);
    (void)wal_wmmac_addts(wal_wmmac_ctx_of(peer->wal_peer_ptr), ac, mt, dg, 0);
}

void wlan_vdev_wmm_delts_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    uint32_t ac = 0, mt = 0, dg = 0;
    wlan_vdev *vdev = nullptr;
    wlan_peer *peer = ts_peer(cmd, &ac, &mt, &dg, &vdev);
    if (peer == nullptr || (ac != 2 && ac != 3))
        return;
    WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "dispatch_wmm_delts_cmd: ac = %d vdev id = %d", ac, vdev->vdev_id);
    wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(peer->wal_peer_ptr);
    if (wal_wmmac_get_ac_param(ctx, ac) == 0)
        return;
    WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "dispatch_wmm_delts_cmd: end");
    (void)wal_wmmac_addts(ctx, ac, 0, 2, 0);
}

/* ---- install key ----------------------------------------------------------------------- */

static uint32_t g_key_option;

void wlan_vdev_key_option_set(uint32_t option) { g_key_option = option; }

/* The command's words after its header: vdev id, MAC (two words), key
 * index, key flags, cipher, key length, transmit and receive MIC lengths,
 * the 16-byte receive counter, the PMF group-key words; then the key bytes
 * (TLV 1).  False, nothing filled, when the key length exceeds the largest
 * key or the bytes sent. */
static bool key_cmd_read(const wmi_parsed_ent *cmd, wlan_install_key_cmd *k)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, WLAN_INSTALL_KEY_FIXED_BYTES - 4);
    if (f == nullptr)
        return false;
    memset(k, 0, sizeof *k);
    k->vdev_id = rd32(f);
    const uint32_t w[2] = {rd32(f + 4), rd32(f + 8)};
    wlan_wmi_mac_addr_from_wmi(w, k->mac);
    k->key_ix = rd32(f + 12);
    k->key_flags = rd32(f + 16);
    k->cipher = rd32(f + 20);
    k->key_len = rd32(f + 24);
    k->key_txmic_len = rd32(f + 28);
    k->key_rxmic_len = rd32(f + 32);
    memcpy(k->key_rsc, f + 36, sizeof k->key_rsc);
    k->is_group_key_valid = rd32(f + 52);
    k->group_key_ix = rd32(f + 56);
    const uint32_t sent = cmd[1].value != nullptr ? cmd[1].count : 0;
    if (k->key_len > WLAN_INSTALL_KEY_MAX_BYTES || k->key_len > sent) {
        WLAN_LOG(WMM_LOG_MODULE,
                 WMM_LOG_ERR,
                 "VDEV_INSTALL_KEY vdev_id %d key_len %d refused, %d bytes sent",
                 k->vdev_id,
                 k->key_len,
                 sent);
        return false;
    }
    if (k->key_len != 0)
        memcpy(k->key, cmd[1].value, k->key_len);
    return true;
}

static uint32_t peer_state(const wlan_peer *p) { return p->assoc_state & 0xFu; }

static qcache_peer *qpeer_of(const wlan_peer *p)
{
    return p->wal_peer_ptr != nullptr ? _wal_get_qcache_peer(p->wal_peer_ptr->sw_peer_id) : nullptr;
}

static void key_complete(const wlan_vdev *vdev, const wlan_install_key_cmd *k, uint32_t status, bool resp)
{
    WLAN_LOG(WMM_LOG_MODULE,
             WMM_LOG_INFO,
             "VDEV_INSTALL_KEY vdev_id %d mac_addr %04x:%08x ret_value %d",
             vdev->vdev_id,
             (uint32_t)k->mac[4] << 8 | k->mac[5],
             (uint32_t)k->mac[0] << 24 | (uint32_t)k->mac[1] << 16 | (uint32_t)k->mac[2] << 8 | k->mac[3],
             status);
    if (resp)
        wlan_vdev_send_install_key_complete(vdev->vdev_id, k->mac, k->key_ix, k->key_flags, status);
}

static void vdev_notify_peer(wlan_vdev *vdev, uint32_t code, wlan_peer *peer)
{
    wlan_vdev_event ev{};
    ev.code = code;
    ev.data = (uintptr_t)peer;
    wlan_vdev_event_notify(vdev, &ev);
}

/* Defers the command on the peer: 1 deferred, 0 no record (error trace). */
static uint32_t key_defer(wlan_peer *peer, const wlan_install_key_cmd *k, bool resp)
{
    wlan_keymgmt_defer *d = wlan_keymgmt_defer_alloc(peer);
    if (d == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    d->valid = 1;
    d->resp_wanted = resp ? 1u : 0u;
    d->cmd = *k;
    qcache_peer *q = qpeer_of(peer);
    const uint32_t qf = q != nullptr ? q->qpeer_flags : 0u;
    WLAN_LOG(
        WMM_LOG_MODULE, WMM_LOG_INFO, "security: DELAY key install peer_id:%d qpeer_flags:0x%x", peer->sw_peer_id, qf);
    if (q != nullptr)
        __atomic_fetch_or(&q->qpeer_flags, QPEER_F_SET_KEY_PENDING, __ATOMIC_SEQ_CST);
    return 1;
}

static void install_key(wlan_install_key_cmd *k, uint32_t from_host);

static bool no_peer_waiting(wlan_vdev *vdev, const wlan_peer *except)
{
    uint32_t idx = 0;
    for (wlan_peer *p = wlan_vdev_peer_find(vdev, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(vdev, &idx))
        if (p != except && p != vdev->bss_peer && peer_state(p) == 3 && (p->key_word & 1u) == 0)
            return false;
    return true;
}

static void install_key(wlan_install_key_cmd *k, uint32_t from_host)
{
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, k->vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE)) {
        cmnos_error_trace_record();
        return;
    }
    const bool resp = from_host != 0;
    const bool group = (k->key_flags & WLAN_KEY_FLAG_GROUP) != 0;
    wlan_peer *peer = wlan_find_peer(vdev, k->mac);
    const wlan_vdev_param_rec *pr = wlan_vdev_params_get(vdev);
    if (!(vdev->offload_flags & (1u << 31)) && pr != nullptr && pr->param_77 > 1 && group)
        wlan_keymgmt_add_key(vdev, peer, k);
    if (peer == nullptr || (peer->state & WLAN_PEER_ST_DEL_IN_PROG) || peer->wal_peer_ptr == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_peer *wp = peer->wal_peer_ptr;
    const bool sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA, ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;
    if (sta || ap) {
        WLAN_LOG(WMM_LOG_MODULE,
                 WMM_LOG_INFO,
                 "11w PMF vdevId=%d key_ix=%d cipher=%d is_group_key_valid %d group_key_ix %d",
                 vdev->vdev_id,
                 k->key_ix,
                 k->cipher,
                 k->is_group_key_valid,
                 k->group_key_ix);
        if (k->cipher <= 15 && ((WLAN_PMF_CIPHER_MASK >> k->cipher) & 1u) && group) {
            /* The key's two trailing length words (8 bytes) are not key
             * material: a shorter key carries no management key. */
            if (k->key_len >= 8) {
                const uint32_t mlen = k->key_len - 8u;
                wlan_vdev_pmf_rx_counter_set(vdev, rd32(k->key_rsc));
                wlan_pmf_set_bip_cipher(vdev->vdev_id, k->cipher);
                if (k->key_ix == 4 || k->key_ix == 5 || k->key_ix == 255)
                    wlan_pmf_update_igtk(vdev->vdev_id, k->key_ix, mlen, k->key_rsc, k->key);
                else if (k->key_ix == 6 || k->key_ix == 7)
                    wlan_pmf_update_bigtk(vdev->vdev_id, k->key_ix, mlen, k->key_rsc, k->key);
            }
            /* The group management keys are the PMF offload's (the WAL's
             * key slots hold none of them): 0 once it holds this key. */
            if (k->key_ix >= WAL_KEY_SLOTS) {
                const wlan_pmf_key *held = wlan_pmf_key_get(vdev->vdev_id, k->key_ix);
                const bool kept = held != nullptr && k->key_len >= 8 && held->len == k->key_len - 8u &&
                                  memcmp(held->key, k->key, held->len) == 0;
                key_complete(vdev, k, kept ? 0u : 3u, resp);
                return;
            }
        }
    }
    if (!group)
        (void)wal_peer_register_event(wp, vdev->wal_vdev_ptr, wlan_peer_ptk_handler, WAL_PEER_EVT_PM4_SENT);
    if (!group) {
        qcache_peer *q = qpeer_of(peer);
        if (sta && peer_state(peer) == 3 && (wp->peer_flgs & WAL_PEER_FLGS_WAIT_M4) &&
            (wp->peer_flgs & WAL_PEER_FLGS_B13)) {
            wlan_keymgmt_defer *old = wlan_keymgmt_defer_of_vdev(vdev);
            if (old != nullptr)
                wlan_keymgmt_defer_free(old);
            if (k->cipher == 0) {
                key_complete(vdev, k, 0, resp);
                return;
            }
            if (key_defer(peer, k, resp))
                return;
        } else if (q != nullptr && (q->qpeer_flags & QPEER_F_B31)) {
            if (key_defer(peer, k, resp))
                return;
        }
        (void)wal_peer_unregister_event(wp, vdev->wal_vdev_ptr, wlan_peer_ptk_handler);
    }
    uint32_t status = 0;
    const uint32_t r = KEYMGMT_ADD_PEER_ENTRY(peer, vdev, k);
    if (r != 0) {
        status = 3;
        if (r == WLAN_KEYMGMT_ALREADY) {
            key_complete(vdev, k, status, resp);
            return;
        }
    }
    if (g_key_option == 1 && vdev->sub_opmode == 5 && group) {
        uint32_t idx = 0;
        for (wlan_peer *p = wlan_vdev_peer_find(vdev, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(vdev, &idx))
            if (p != peer)
                (void)KEYMGMT_ADD_PEER_ENTRY(p, vdev, k);
    }
    if (peer_state(peer) == 3 && (ap ? k->cipher != 0 : (!group || (wp->peer_flgs & WAL_PEER_FLGS_WAIT_M4)))) {
        peer->key_word |= 1u;
        if ((wp->peer_flgs & 0x405u) == 1u && (peer->peer_flags & (1u << 6)) && vdev->mlo_ctx == nullptr) {
            WLAN_LOG(WMM_LOG_MODULE,
                     WMM_LOG_INFO,
                     "WAL_DBGID_SET_M4_SENT_MANUALLY  VDEV ID = %d, peer = 0x%x",
                     vdev->vdev_id,
                     peer->mac_w[0]);
            wal_peer_set_ptk_m4_sent(wp);
            wal_peer_notify_event(wp, nullptr, WAL_PEER_EVT_PM4_SENT);
        }
        if (!(k->cipher == 1 && group))
            wlan_peer_wal_set_param(wp, 7, 2);
    }
    if (peer->peer_type == WLAN_PEER_TYPE_PASN) {
        peer->peer_flags |= 1u << 27;
        wlan_peer_wal_set_param(wp, 0x4C, 1);
        peer->assoc_state |= 1u << 2;
        wlan_pdev_set_param(g_pdev_p, (uint8_t)(vdev->mac_id + 1u), 0x22, 1);
        wlan_peer_wal_set_param(wp, 7, 3);
    }
    vdev_notify_peer(vdev, 6, peer);
    if (ap && peer != vdev->bss_peer && vdev->hp_chreq != nullptr && no_peer_waiting(vdev, peer))
        wlan_vdev_end_start_chreq(vdev);
    key_complete(vdev, k, status, resp);
}

void wlan_vdev_install_key_cmd(const wmi_parsed_ent *cmd, uint32_t len, uint32_t from_host)
{
    (void)len;
    wlan_install_key_cmd k;
    if (!key_cmd_read(cmd, &k))
        return;
    install_key(&k, from_host);
}

void wlan_peer_ptk_handler(wal_peer *wp, wal_peer_event *evt)
{
    if (wp == nullptr || evt == nullptr || evt->event != WAL_PEER_EVT_PM4_SENT)
        return;
    wlan_peer *peer = wlan_peer_of_wal_peer(wp);
    if (peer == nullptr)
        return;
    wlan_keymgmt_defer *d = wlan_keymgmt_defer_of(peer);
    if (d == nullptr) {
        WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_ERR, "wlan_peer_ptk_handler keymgmt_ctxt is NULL");
        return;
    }
    if (!d->valid)
        return;
    qcache_peer *q = qpeer_of(peer);
    if (q != nullptr)
        __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_SET_KEY_PENDING, __ATOMIC_SEQ_CST);
    uint32_t tx_status = 0;
    memcpy(&tx_status, evt->payload, 4);
    wlan_install_key_cmd k = d->cmd;
    const bool resp = d->resp_wanted != 0;
    wlan_vdev *vdev = peer->vdev;
    wal_vdev *wv = vdev->wal_vdev_ptr;
    memset(d, 0, sizeof *d);
    wlan_keymgmt_defer_free(d);
    (void)wal_peer_unregister_event(wp, wv, wlan_peer_ptk_handler);
    if (tx_status == 0) {
        WLAN_LOG(WMM_LOG_MODULE,
                 WMM_LOG_INFO,
                 "security: wlan_peer_ptk_handler INSTALLING after eapol tx comp peer_id:%d",
                 peer->sw_peer_id);
        /* The saved command is installed as the host sent it; its answer
         * is the one the host waits for. */
        install_key(&k, resp ? 1u : 0u);
        return;
    }
    WLAN_LOG(WMM_LOG_MODULE,
             WMM_LOG_ERR,
             "security: WAL_DBGID_TX_EAPOL_PKT: NOT INSTALLING KEY !!! resp_event:%d peer_id:%d",
             resp ? 1u : 0u,
             peer->sw_peer_id);
    if (resp)
        wlan_vdev_send_install_key_complete(vdev->vdev_id, k.mac, k.key_ix, k.key_flags, 3);
}

static uint32_t g_pmf_rx_counter[WLAN_VDEV_TBL_SLOTS];

void wlan_vdev_pmf_rx_counter_set(const wlan_vdev *vdev, uint32_t counter)
{
    if (vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
        g_pmf_rx_counter[vdev->vdev_id] = counter;
}

uint32_t wlan_vdev_pmf_rx_counter(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_pmf_rx_counter[vdev->vdev_id] : 0;
}

/* ---- information elements ------------------------------------------------------------- */

static wlan_vdev_ie_store g_ie[WLAN_VDEV_TBL_SLOTS];

const wlan_vdev_ie_store *wlan_vdev_ie_store_get(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_ie[vdev->vdev_id] : nullptr;
}

void wlan_vdev_ie_store_reset(const wlan_vdev *vdev)
{
    if (vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
        memset(&g_ie[vdev->vdev_id], 0, sizeof g_ie[0]);
}

static void ie_keep(wlan_vdev_ie *slot, const uint8_t *ie, uint32_t len, uint32_t limit)
{
    const uint32_t n = len < limit ? len : limit;
    slot->len = (uint16_t)n;
    if (n != 0)
        memcpy(slot->bytes, ie, n);
}

void vdev_set_mandatory_ie(wlan_vdev *vdev, uint32_t ie_id, const uint8_t *ie, uint32_t len)
{
    WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "vdev_set_mandatory_ie: ie_id=%d, id_len=%d", ie_id, len);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || (ie == nullptr && len != 0)) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev_ie_store &s = g_ie[vdev->vdev_id];
    wlan_vdev_ie *slot;
    uint32_t limit = WLAN_VDEV_IE_MAX;
    switch (ie_id) {
    case WLAN_EID_PWR_CAP: slot = &s.pwr_cap; break;
    case WLAN_EID_SUPP_CHAN: slot = &s.supp_chan; break;
    case WLAN_EID_SUPP_OP_CLASS: slot = &s.supp_op_class; break;
    case WLAN_EID_RM_CAP: slot = &s.rm_cap; break;
    case WLAN_EID_EXT_CAP:
        slot = &s.ext_cap;
        limit = WLAN_VDEV_EXT_CAP_MAX;
        break;
    case WLAN_EID_RSNX: slot = &s.rsnx; break;
    case WLAN_EID_EXT: slot = &s.ext; break;
    default: WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "vdev_set_mandatory_ie: not handled ie_id=%d", ie_id); return;
    }
    ie_keep(slot, ie, len, limit);
    if (ie_id == WLAN_EID_EXT_CAP)
        s.ext_cap_len = slot->len;
}

/* The extension id of an extension element (its third byte), else 0. */
static uint32_t ext_id_of(uint32_t ie_id, const uint8_t *ie, uint32_t len)
{
    return ie_id == WLAN_EID_EXT && ie != nullptr && len >= 3 ? ie[2] : 0u;
}

void vdev_set_mandatory_ie_by_band(wlan_vdev *vdev, uint32_t ie_id, uint32_t band, const uint8_t *ie, uint32_t len)
{
    WLAN_LOG(
        WMM_LOG_MODULE, WMM_LOG_INFO, "vdev_set_mandatory_ie_by_band: ie_id=%d, band=%d, id_len=%d", ie_id, band, len);
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS) {
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev_ie_store &s = g_ie[vdev->vdev_id];
    wlan_vdev_ie *pair;
    uint32_t limit = WLAN_VDEV_IE_MAX;
    const uint32_t ext = ext_id_of(ie_id, ie, len);
    if (ie_id == WLAN_EID_HT_CAP) {
        pair = s.ht_cap;
    } else if (ie_id == WLAN_EID_VHT_CAP) {
        pair = s.vht_cap;
    } else if (ext == WLAN_EID_EXT_HE_CAP) {
        pair = s.he_cap;
        limit = WLAN_VDEV_HE_CAP_MAX;
    } else if (ext == WLAN_EID_EXT_EHT_CAP) {
        pair = s.eht_cap;
        limit = WLAN_VDEV_EHT_CAP_MAX;
    } else {
        vdev_set_mandatory_ie(vdev, ie_id, ie, len);
        return;
    }
    if (ie == nullptr && len != 0) {
        cmnos_error_trace_record();
        return;
    }
    if (band == WLAN_IE_BAND_2G || band == WLAN_IE_BAND_5G) {
        ie_keep(&pair[band - 1], ie, len, limit);
        return;
    }
    ie_keep(&pair[0], ie, len, limit);
    ie_keep(&pair[1], ie, len, limit);
}

void vdev_extract_mandatory_ies(wlan_vdev *vdev, const uint8_t *ies, uint32_t *len)
{
    if (ies == nullptr || len == nullptr)
        return;
    const uint32_t total = *len;
    uint32_t off = 0;
    while (total - off >= 2) {
        const uint32_t id = ies[off], elen = ies[off + 1];
        if (id == WLAN_EID_VENDOR)
            break;
        /* The whole element must lie in what remains before it is read. */
        if (2u + elen > total - off) {
            cmnos_error_trace_record();
            break;
        }
        WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_INFO, "vdev_extract_mandatory_ies: id=%d, len=%d", id, elen);
        if (id != WLAN_EID_EXT_CAP)
            vdev_set_mandatory_ie(vdev, id, ies + off, 2u + elen);
        off += 2u + elen;
    }
    *len = total - off;
}

/* The scan's default elements: what remains of the host's list once its
 * mandatory elements are taken out (from the first vendor element on).
 * 0 stored. */
static uint32_t vdev_set_scan_default_ie(wlan_vdev *vdev, const uint8_t *ies, uint32_t len)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || len > WLAN_VDEV_SCAN_IE_MAX)
        return 14;
    wlan_vdev_ie_store &s = g_ie[vdev->vdev_id];
    s.scan_ie_len = (uint16_t)len;
    if (len != 0)
        memcpy(s.scan_ie, ies, len);
    return 0;
}

void wlan_vdev_set_ie_cmd(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, 20);
    if (f == nullptr)
        return;
    const uint32_t ie_id = rd32(f + 4), id_len = rd32(f + 8), source = rd32(f + 12), band = rd32(f + 16);
    WLAN_LOG(WMM_LOG_MODULE,
             WMM_LOG_INFO,
             "dispatch_set_ie_cmd: ie_id = 0x%x, id_len = %d, source=%d, band=%d",
             ie_id,
             id_len,
             source,
             band);
    wlan_vdev *vdev = cmd_vdev(cmd, 20);
    if (vdev == nullptr)
        return;
    const uint8_t *ies = static_cast<const uint8_t *>(cmd[1].value);
    const uint32_t sent = ies != nullptr ? cmd[1].count : 0;
    /* The host's length names the elements' bytes: never more than it sent. */
    if (id_len > sent) {
        WLAN_LOG(WMM_LOG_MODULE, WMM_LOG_ERR, "dispatch_set_ie_cmd: id_len = %d above the %d bytes sent", id_len, sent);
        return;
    }
    if (source == WLAN_IE_SOURCE_SCAN) {
        if (id_len > WLAN_VDEV_SCAN_IE_MAX)
            return;
        uint32_t rest = id_len;
        vdev_extract_mandatory_ies(vdev, ies, &rest);
        const uint32_t st = vdev_set_scan_default_ie(vdev, ies + (id_len - rest), rest);
        WLAN_LOG(WMM_LOG_MODULE,
                 WMM_LOG_INFO,
                 "vdev_set_scan_default_ie status = 0x%x vdev_id=%d prunned_ie_len=%d",
                 st,
                 vdev->vdev_id,
                 rest);
        return;
    }
    vdev_set_mandatory_ie_by_band(vdev, ie_id, band, ies, id_len);
}
