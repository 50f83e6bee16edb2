/*
 * The peer WMI commands past create, delete and association (see
 * wlan_peer_wmi.h): each handler reads the command's fixed part and
 * arrays as the parser left them, finds its vdev and peer, and acts
 * through the rate-update messages, the vdev's event handlers and the WAL
 * operations of wlan_peer_wmi_ops.
 *
 * All of it runs on "WLAN RT0" (wlan_peer_wmi_dispatch).  Only the peer
 * query and the two packet-number requests answer the host; a command
 * for a missing vdev or peer is dropped, with its log line where one is
 * named.  A word past what the host sent reads as zero; an entry count is
 * never taken beyond the array the parser found.
 */
#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "wal/wal_ast.h"
#include "wal/wal_mcast_group.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_schedule.h"

#define PEER_WMI_LOG_MODULE 21u
#define PEER_WMI_LOG_INFO 1u
#define PEER_WMI_LOG_ERR 5u

/* WAL peer parameters the commands set. */
#define WAL_PP_ASSOC_STATE 7u
#define WAL_PP_9 9u
#define WAL_PP_MIMO_PS 10u
#define WAL_PP_19 19u
#define WAL_PP_20 20u
#define WAL_PP_25 25u
#define WAL_PP_53 53u
#define WAL_PP_64 64u
#define WAL_PP_77 77u
#define WAL_PP_78 78u
#define WAL_PP_79 79u
#define WAL_PP_90 90u
#define WAL_PP_108 108u
#define WAL_PP_TWT_TIDMAP 116u
#define WAL_PP_TWT_SPS 117u
#define WAL_PP_PHYMODE 119u
#define WAL_PP_SCHED_MODES 121u
#define WAL_PP_FT_ROAM 122u

/* Set-parameter ids. */
#define PP_MIMO_PS 1u
#define PP_AUTHORIZE 3u
#define PP_CHWIDTH 4u
#define PP_NSS 5u
#define PP_EXT_BIT30 9u
#define PP_PHYMODE 13u
#define PP_FIXED_RATE 15u
#define PP_OMI 28u
#define PP_AGGR_TX 29u
#define PP_PTK_M4 33u
#define PP_FT_ROAM 41u
#define PP_LAST 42u

/* Association-state fields of wlan_peer.assoc_state. */
#define ASSOC_CHAIN_SHIFT 6
#define ASSOC_CHAIN_MASK (3u << ASSOC_CHAIN_SHIFT)
#define ASSOC_FULL_SHIFT 8
#define PEER_F_BIT2 (1u << 2)
#define PEER_F_BIT4 (1u << 4)
#define PEER_EXT_F_BIT30 (1u << 30)
/* Peer flags the phymode parameter clears below HT. */
#define PEER_F_HT (1u << 12)
#define PEER_F_HT_ABOVE (WLAN_PEER_F_HE | WLAN_PEER_F_VHT | PEER_F_HT)

/* Rate-code fields of the fixed rate (version in bits 28-31). */
#define RATE_V1_PREAMBLE_SHIFT 6
#define RATE_V2_PREAMBLE_SHIFT 8
#define RATE_PREAMBLE_CCK 1u
#define RATE_CLEAR 0xFFFFu

/* ---- the WAL operations ---------------------------------------------------------------- */

static void dflt_flush_tids(wal_peer *peer, uint32_t mask, uint32_t reason)
{
    _wal_peer_flush_tids(peer, mask, reason, 0);
}

/* The host's WDS commands: an add names the next hop by its peer and asks
 * for the added-address event; an update moves the address to the peer;
 * a removal frees the address's WDS entry. */
static uint32_t dflt_ast_add(wal_peer *peer, const uint8_t addr[6], uint32_t flags)
{
    (void)flags;
    uint8_t mac[6];
    if (peer == nullptr || peer->pdev == nullptr || wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac) != 0)
        return WAL_AST_EINVAL;
    return wal_ast_add_wds_entry(peer->pdev, mac, addr, 1);
}

static uint32_t dflt_ast_update(wal_peer *peer, const uint8_t addr[6], uint32_t flags)
{
    uint8_t mac[6];
    if (peer == nullptr || peer->pdev == nullptr || wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac) != 0)
        return WAL_AST_EINVAL;
    wal_ast_update_wds_entry(peer->pdev, mac, addr, flags);
    return WAL_AST_OK;
}

static uint32_t dflt_ast_remove(wal_vdev *vdev, const uint8_t addr[6])
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return WAL_AST_EINVAL;
    wal_ast_free_wds_entry(vdev->pdev, addr);
    return WAL_AST_OK;
}

static uint16_t dflt_ast_index(wal_peer *peer)
{
    return peer != nullptr ? peer->ast_index : (uint16_t)WAL_AST_INDEX_NONE;
}

static bool dflt_tx_pn(wal_peer *peer, uint32_t key_type, bool group, uint8_t out[16])
{
    (void)key_type;
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || q->data == nullptr)
        return false;
    memset(out, 0, 16);
    if (!group)
        return true;
    /* The group key's packet number is the one of the BSS peer's group TID. */
    uint32_t pn[4] = {0, 0, 0, 0};
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (t->byte_flags & 0x40u) {
            wal_peer_tid_get_pn(peer, pn, (t->tid_info >> 5) & 0x1Fu);
            break;
        }
    memcpy(out, pn, 16);
    return true;
}

static bool dflt_rx_pn(wal_peer *peer, uint8_t out[8])
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || q->data == nullptr)
        return false;
    uint32_t pn[2] = {0, 0};
    wal_peer_get_rx_pn(peer->sw_peer_id, pn);
    memcpy(out, pn, 8);
    return true;
}

static void dflt_peer_value(wal_peer *peer, uint32_t kind, const uint32_t *words, uint32_t n)
{
    if (peer == nullptr || kind != WMI_PEER_PPE_DS_CMDID || n < 5 || peer->sw_peer_key == nullptr)
        return;
    wal_peer_ppe_ds_cfg cfg = {words[0], words[1], words[2], words[3], words[4]};
    (void)wal_peer_set_ppe_ds(peer->sw_peer_key, &cfg);
}

static void dflt_ptk_m4_sent(wal_peer *peer)
{
    if (peer != nullptr)
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_PTK_M4_SENT, __ATOMIC_SEQ_CST);
}

/* The host's fixed rate goes to the peer's rate set: a version-0 word
 * carries the preamble in bits 6-7, the streams minus one in bits 4-5 and
 * the MCS in bits 0-3, a later version the rate_code in bits 0-10; the
 * peer's bandwidth and short-GI capability make the rc_flags.  0xFFFF
 * lifts the fixed rate.  A rate without a row is refused by the WAL. */
static void dflt_fixed_rate(wal_peer *peer, uint32_t rate, uint32_t bw, uint32_t chainmask, uint32_t sgi)
{
    (void)chainmask;
    if (rate == RATE_CLEAR) {
        wal_rc_peer_clear_fixed_rate(peer);
        return;
    }
    const uint32_t code = (rate >> 28) == 0
                              ? ((rate >> RATE_V1_PREAMBLE_SHIFT) & 3u) << 8 | ((rate >> 4) & 3u) << 5 | (rate & 0xFu)
                              : rate & 0x7FFu;
    const uint32_t flags = bw << WAL_RC_FLAG_BW_SHIFT | (sgi != 0 ? WAL_RATE_GI_0_4 << WAL_RC_FLAG_GI_SHIFT : 0u);
    (void)wal_rc_peer_set_fixed_rate(peer, code, flags);
}

static void dflt_link_authorised(wlan_vdev *vdev) { wlan_vdev_schedule_event_hdlr(vdev, 1); }

/* No MAC of this image has smart antenna. */
static bool dflt_smart_antenna(uint32_t) { return false; }

static const wlan_peer_wmi_ops k_dflt_ops = {
    dflt_flush_tids,
    dflt_ast_add,
    dflt_ast_update,
    dflt_ast_remove,
    dflt_ast_index,
    dflt_tx_pn,
    dflt_rx_pn,
    dflt_peer_value,
    dflt_ptk_m4_sent,
    dflt_fixed_rate,
    dflt_link_authorised,
    dflt_smart_antenna,
};
static const wlan_peer_wmi_ops *g_ops = &k_dflt_ops;

void wlan_peer_wmi_ops_set(const wlan_peer_wmi_ops *ops) { g_ops = ops != nullptr ? ops : &k_dflt_ops; }

const wlan_peer_wmi_ops *wlan_peer_wmi_ops_get(void) { return g_ops; }

static wlan_peer_wmi_counters g_cnt;
static uint32_t g_cw_batch;

const wlan_peer_wmi_counters *wlan_peer_wmi_counters_get(void) { return &g_cnt; }

void wlan_peer_chan_width_batch_set(uint32_t on) { g_cw_batch = on; }

static void wal_param(wal_peer *wp, uint32_t id, uint32_t value)
{
    const wlan_peer_ops *ops = wlan_peer_ops_get();
    void (*const dflt)(wal_peer *, uint32_t, uint32_t) = wal_peer_set_param_active;
    void (*fn)(wal_peer *, uint32_t, uint32_t) =
        ops != nullptr && ops->wal_set_param != nullptr ? ops->wal_set_param : dflt;
    if (wp != nullptr)
        fn(wp, id, value);
}

/* ---- command fields ---------------------------------------------------------------------- */

struct cmd_view {
    const uint8_t *p;
    uint32_t bytes; /* the fixed part's length after its header */
};

static bool view_get(const wmi_parsed_ent *tlvs, cmd_view *v)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    v->p = static_cast<const uint8_t *>(tlvs[0].value);
    v->bytes = (uint32_t)v->p[0] | (uint32_t)v->p[1] << 8;
    return true;
}

/* The word at off after the header; 0 past what the host sent. */
static uint32_t word(const cmd_view *v, uint32_t off) { return off + 4 <= v->bytes ? wmi_le32_get(v->p + 4 + off) : 0; }

static void mac_of_words(uint32_t lo, uint32_t hi, uint8_t mac[6])
{
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(lo >> (8 * i));
    mac[4] = (uint8_t)hi;
    mac[5] = (uint8_t)(hi >> 8);
}

static void mac_at(const cmd_view *v, uint32_t off, uint8_t mac[6])
{
    mac_of_words(word(v, off), word(v, off + 4), mac);
}

/* A created vdev of that id, or null (ids at and above 32 included). */
static wlan_vdev *vdev_by_id(uint32_t id)
{
    wlan_vdev *v = id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(id) : nullptr;
    return v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) ? v : nullptr;
}

/* The peer of mac on the vdev of that id. */
static wlan_peer *peer_on(uint32_t vdev_id, const uint8_t mac[6])
{
    wlan_vdev *v = vdev_by_id(vdev_id);
    return v != nullptr ? wlan_find_peer(v, mac) : nullptr;
}

static wlan_ctx *dev_of_any(void) { return g_pdev_p; }

/* Array i of the command: its elements, bounded by the parser's count. */
static const uint8_t *array_of(const wmi_parsed_ent *tlvs, uint32_t i, uint32_t *count)
{
    *count = tlvs[i].value != nullptr ? tlvs[i].count : 0;
    return static_cast<const uint8_t *>(tlvs[i].value);
}

static void notify(wlan_vdev *vdev, uint32_t code, wlan_peer *peer, uint32_t param_id, uint32_t value)
{
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = code;
    ev.data = (uintptr_t)peer;
    ev.words[0] = param_id;
    ev.words[1] = value;
    wlan_vdev_event_notify(vdev, &ev);
}

/* ---- 0x6003 flush ------------------------------------------------------------------------- */

void wlan_peer_flush_tids_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    wlan_peer *p = peer_on(word(&c, 0), mac);
    if (p == nullptr || p->wal_peer_ptr == nullptr || (p->state & WLAN_PEER_ST_DEL_IN_PROG))
        return;
    g_ops->flush_tids(p->wal_peer_ptr, word(&c, 12), WLAN_PEER_FLUSH_REASON_HOST);
}

/* ---- 0x6004 set parameter ---------------------------------------------------------------- */

uint32_t wlan_peer_chan_width_class(uint32_t w)
{
    static const uint8_t cls[10] = {0, 1, 2, 3, 3, 5, 5, 5, 4, 4};
    return w < 10 ? cls[w] : 5u;
}

static bool param_only_notifies(uint32_t id)
{
    if (id > PP_LAST || id == 0)
        return true;
    switch (id) {
    case 7:
    case 8:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 27:
    case 34:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40: return true;
    default: return false;
    }
}

static uint32_t wal_assoc_state(const wal_peer *wp)
{
    const qcache_peer *q = wp != nullptr ? _wal_get_qcache_peer(wp->sw_peer_id) : nullptr;
    return q != nullptr ? (q->type_flags >> QPEER_T_ASSOC_SHIFT) & 3u : 0u;
}

static bool is_client(const wlan_peer *p)
{
    return p->peer_type != WLAN_PEER_TYPE_BSS && p->peer_type != WLAN_PEER_TYPE_TDLS &&
           p->peer_type != WLAN_PEER_TYPE_INTERNAL && p->peer_type != WLAN_PEER_TYPE_SELF_AP;
}

static void param_authorize(wlan_vdev *vdev, wlan_peer *p, uint32_t value)
{
    if (vdev->ic_opmode == 6u)
        return;
    if (value != 0) {
        p->peer_flags |= WLAN_PEER_F_AUTH;
        wal_param(p->wal_peer_ptr, WAL_PP_ASSOC_STATE, 2);
        wal_peer_authorize(p->wal_peer_ptr, 1);
        if (vdev->ic_opmode != WLAN_IC_OPMODE_AP || !is_client(p))
            return;
        uint32_t idx = 0;
        wlan_peer *o = nullptr;
        for (uint32_t next = 0; wlan_peer_get_next(vdev, idx, &next, &o); idx = next + 1)
            if (o != p && is_client(o) && !(o->peer_flags & WLAN_PEER_F_AUTH))
                return;
        g_ops->link_authorised(vdev);
        return;
    }
    p->peer_flags &= ~WLAN_PEER_F_AUTH;
    wal_peer_authorize(p->wal_peer_ptr, 0);
    if (p->wal_peer_ptr != nullptr && wal_assoc_state(p->wal_peer_ptr) != 0)
        wal_param(p->wal_peer_ptr, WAL_PP_ASSOC_STATE, 1);
}

static void param_mimo_ps(wlan_peer *p, uint32_t value)
{
    const uint16_t full = (uint16_t)((p->assoc_state >> ASSOC_FULL_SHIFT) & 3u);
    const uint16_t old = (uint16_t)((p->assoc_state & ASSOC_CHAIN_MASK) >> ASSOC_CHAIN_SHIFT);
    uint16_t mask = full;
    if (value == 1) {
        wal_param(p->wal_peer_ptr, WAL_PP_MIMO_PS, 0);
        mask = 1;
    } else {
        wal_param(p->wal_peer_ptr, WAL_PP_MIMO_PS, value == 2 ? 1u : 0u);
    }
    p->assoc_state = (uint16_t)((p->assoc_state & ~ASSOC_CHAIN_MASK) | mask << ASSOC_CHAIN_SHIFT);
    if (mask != old) {
        const uint32_t m = mask;
        (void)wlan_peer_rate_msg_post(p, WLAN_PEER_MIMO_PS, &m, sizeof(m));
    }
}

static void param_phymode(wlan_peer *p, uint32_t phymode)
{
    rc_node *node = static_cast<rc_node *>(p->rc_node);
    if ((p->assoc_state & WLAN_PEER_ASSOC_STATE_MASK) != WLAN_PEER_ASSOC_STATE_ASSOC || node == nullptr)
        return;
    uint32_t f = p->peer_flags & ~PEER_F_HT_ABOVE;
    if (phymode >= 16)
        f |= WLAN_PEER_F_HE | WLAN_PEER_F_VHT | PEER_F_HT;
    else if (phymode >= 8)
        f |= WLAN_PEER_F_VHT | PEER_F_HT;
    else if (phymode >= 4)
        f |= PEER_F_HT;
    p->peer_flags = f;
    wal_param(p->wal_peer_ptr, WAL_PP_PHYMODE, phymode);
    const uint32_t m = phymode;
    (void)wlan_peer_rate_msg_post(p, WLAN_PEER_CHANGE_PHYMODE, &m, sizeof(m));
}

static uint32_t vdev_chan_mhz(const wlan_vdev *vdev)
{
    return vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u;
}

/* 0 set, -1 refused. */
static int32_t param_fixed_rate(wlan_vdev *vdev, wlan_peer *p, uint32_t rate)
{
    if (rate == RATE_CLEAR) {
        g_ops->fixed_rate(p->wal_peer_ptr, RATE_CLEAR, 0, 0, 0);
        return 0;
    }
    const uint32_t version = rate >> 28;
    const uint32_t preamble =
        version == 0 ? (rate >> RATE_V1_PREAMBLE_SHIFT) & 3u : (rate >> RATE_V2_PREAMBLE_SHIFT) & 7u;
    if (preamble == RATE_PREAMBLE_CCK && vdev_chan_mhz(vdev) > 2999u) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "Invalid sta_fixed_rate: Found CCK rate in 5G\n");
        return -1;
    }
    uint32_t bw = 0;
    if (p->peer_flags & WLAN_PEER_F_160MHZ)
        bw = 3;
    else if (p->peer_flags & WLAN_PEER_F_80MHZ)
        bw = 2;
    else if (p->peer_flags & WLAN_PEER_F_40MHZ)
        bw = 1;
    const uint32_t chainmask = (p->assoc_state >> ASSOC_FULL_SHIFT) & 3u;
    const uint32_t sgi = (p->htcap & (WLAN_PEER_HTCAP_SGI_20 | WLAN_PEER_HTCAP_SGI_40)) != 0 ? 1u : 0u;
    g_ops->fixed_rate(p->wal_peer_ptr, rate, bw, chainmask, sgi);
    return 0;
}

/* The host's operating-mode indication for an access point's station
 * (bits 0-2 Rx NSS, 3-4 width, 5 UL MU disable, 6-8 Tx NSTS, 9 ER SU
 * disable, 10 UL MU data disable, 11-12 width extension) goes to the
 * station in an OMI frame; the width extension 1 is 320 MHz, the
 * extended form's width 4, and any other extension is a width the frame
 * cannot carry: the sender logs it and sends nothing. */
static int32_t omi_to_peer(wlan_peer *p, uint32_t value)
{
    const uint32_t ext = (value >> 11) & 3u;
    const uint32_t width = ext != 0 ? 3u + ext : (value >> 3) & 3u;
    return _wlan_local_send_peer_change_omi(
        p, (value >> 5) & 1u, (value >> 10) & 1u, width, value & 7u, (value >> 6) & 7u, (value >> 9) & 1u, nullptr, 1);
}

void wlan_peer_set_param_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t vdev_id = word(&c, 0);
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    const uint32_t id = word(&c, 12), value = word(&c, 16);
    wlan_vdev *vdev = vdev_by_id(vdev_id);
    wlan_peer *p = vdev != nullptr ? wlan_find_peer(vdev, mac) : nullptr;
    if (p == nullptr || p->peer_type == WLAN_PEER_TYPE_INTERNAL)
        return;
    wal_peer *wp = p->wal_peer_ptr;
    if (param_only_notifies(id)) {
        notify(vdev, WLAN_VDEV_EVT_PEER_PARAM, p, id, value);
        return;
    }
    switch (id) {
    case PP_MIMO_PS: param_mimo_ps(p, value); break;
    case 2: wal_param(wp, WAL_PP_77, value); break;
    case PP_AUTHORIZE:
        param_authorize(vdev, p, value);
        /* A station's handlers (power save) learn that its BSS peer's
         * state changed. */
        if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && p == vdev->bss_peer)
            notify(vdev, WLAN_VDEV_EVT_PEER_PARAM, p, id, value);
        break;
    case PP_CHWIDTH: {
        const uint32_t cls = wlan_peer_chan_width_class(value);
        if (cls == 5u) {
            /* No known width: the peer falls back to 20 MHz. */
            p->peer_flags &= ~WLAN_PEER_F_BW_MASK;
            p->ext_flags &= ~WLAN_PEER_EXT_F_320MHZ;
        }
        vdev->peer_bw_req = (uint8_t)cls;
        wlan_vdev_dispatch_peer_change_bw(p, cls, 0, vdev->mac_id);
        break;
    }
    case PP_NSS: wlan_peer_txbf_update_nss(p, value, value, 0); break;
    case 6: wal_param(wp, WAL_PP_25, value); break;
    case PP_EXT_BIT30: {
        p->ext_flags = value != 0 ? (p->ext_flags | PEER_EXT_F_BIT30) : (p->ext_flags & ~PEER_EXT_F_BIT30);
        notify(vdev, WLAN_VDEV_EVT_PEER_EXT_BIT30, p, id, value);
        break;
    }
    case 11: wal_param(wp, WAL_PP_53, value != 0 ? 1u : 0u); break;
    case PP_PHYMODE: param_phymode(p, value); break;
    case 14: wal_param(wp, WAL_PP_9, value); break;
    case PP_FIXED_RATE:
        if (param_fixed_rate(vdev, p, value) != 0)
            return;
        break;
    case 19: wal_param(wp, WAL_PP_64, value); break;
    case 25:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && (p->peer_flags & WLAN_PEER_F_HE))
            wal_peer_set_key_cfg_0(wp, value);
        break;
    case 26:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_AP) {
            if (p->peer_flags & WLAN_PEER_F_HE)
                wal_peer_set_key_cfg_1(wp, value);
            else if (p->peer_flags & WLAN_PEER_F_VHT)
                wal_peer_set_flag_mfp(wp, value);
        }
        break;
    case PP_OMI:
        if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
            WLAN_LOG(
                PEER_WMI_LOG_MODULE,
                PEER_WMI_LOG_INFO,
                "OMI WMI from host rx_nss = 0x%lx, bw = 0x%lx, ulmu disable = 0x%lx, tx_nss = 0x%lx, er_su disable "
                "%d, ulmu_data_disable = 0x%lx bw_ext = 0x%x\n",
                value & 7u,
                (value >> 3) & 3u,
                (value >> 5) & 1u,
                (value >> 6) & 7u,
                (value >> 9) & 1u,
                (value >> 10) & 1u,
                (value >> 11) & 3u);
        if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
            (void)omi_to_peer(p, value);
        else
            wal_param(wp, WAL_PP_78, value);
        break;
    case PP_AGGR_TX:
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "WMI_PEER_PARAM_DISABLE_AGGRESSIVE_TX:peer %x value %x mac_address %x:%x:%x:%x:%x:%x",
                 (uint32_t)p->sw_peer_id,
                 value,
                 mac[0],
                 mac[1],
                 mac[2],
                 mac[3],
                 mac[4],
                 mac[5]);
        break;
    case 30: wal_param(wp, WAL_PP_79, value); break;
    case 31:
        p->peer_flags |= PEER_F_BIT2;
        wal_param(wp, WAL_PP_19, 1);
        break;
    case 32:
        p->peer_flags |= PEER_F_BIT4;
        wal_param(wp, WAL_PP_20, 1);
        break;
    case PP_PTK_M4: g_ops->ptk_m4_sent(wp); break;
    case 35: wal_param(wp, WAL_PP_90, value); break;
    case PP_FT_ROAM:
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "WMI_PEER_FT_ROAMING_PEER_UPDATE:peer %x value %x mac_address 0:31=0x%x 32:47=0x%x",
                 (uint32_t)p->sw_peer_id,
                 value,
                 word(&c, 4),
                 word(&c, 8) & 0xFFFFu);
        wal_param(wp, WAL_PP_FT_ROAM, 0);
        break;
    case PP_LAST: wal_param(wp, WAL_PP_108, value); break;
    default: break;
    }
    notify(vdev, WLAN_VDEV_EVT_PEER_PARAM, p, id, value);
}

/* ---- 0x6006, 0x600c, 0x6007 address-search (WDS) entries ------------------------------ */

static bool delete_all_running(const wlan_vdev *v)
{
    return v->wal_vdev_ptr != nullptr && v->wal_vdev_ptr->peer_bk != nullptr &&
           (v->wal_vdev_ptr->peer_bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS) != 0;
}

void wlan_peer_wds_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t wds[6], mac[6];
    mac_at(&c, 0, wds);
    mac_at(&c, 8, mac);
    const uint32_t flags = word(&c, 16);
    wlan_vdev *vdev = vdev_by_id(word(&c, 20));
    const bool update = cmd_id == WMI_PEER_UPDATE_WDS_ENTRY_CMDID;
    if (vdev == nullptr && update)
        return;
    if (vdev != nullptr && delete_all_running(vdev))
        return;
    wlan_peer *p = vdev != nullptr ? wlan_find_peer(vdev, mac) : wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
    if (p == nullptr || p->wal_peer_ptr == nullptr || (wds[0] & 1u) != 0)
        return;
    if (update || g_ops->ast_add(p->wal_peer_ptr, wds, flags) == WAL_AST_EEXIST)
        (void)g_ops->ast_update(p->wal_peer_ptr, wds, flags);
}

void wlan_peer_remove_wds_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t addr[6];
    mac_at(&c, 0, addr);
    wlan_vdev *vdev = vdev_by_id(word(&c, 8));
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr)
        return;
    (void)g_ops->ast_remove(vdev->wal_vdev_ptr, addr);
}

void wlan_peer_group_remove_wds(wlan_vdev *vdev, const uint8_t *list, uint32_t count)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr || list == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t lo = wmi_le32_get(list + 8 * i), hi = wmi_le32_get(list + 8 * i + 4) & 0xFFFFu;
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID: WMI_PEER_REMOVE_WDS_ENTRY_CMDID mac_addr31to0 = 0x%x "
                 "mac_addr47to32 = 0x%x",
                 lo,
                 hi);
        uint8_t addr[6];
        mac_of_words(lo, hi, addr);
        (void)g_ops->ast_remove(vdev->wal_vdev_ptr, addr);
    }
}

/* ---- 0x6008 multicast group membership ---------------------------------------------- */

#define MCAST_F_ADD 0x1u
#define MCAST_F_FLUSH 0x2u

void wlan_peer_mcast_group_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t flags = word(&c, 0);
    uint8_t mac[6], group[WAL_MCAST_ADDR_BYTES];
    mac_at(&c, 4, mac);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t w = word(&c, 12 + 4 * i);
        memcpy(group + 4 * i, &w, 4);
    }
    if (flags & MCAST_F_FLUSH) {
        const int32_t g = wal_mcast_group_find(group);
        if (g >= 0)
            (void)wal_mcast_group_flush((uint32_t)g);
        return;
    }
    wlan_peer *p = wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
    if (p == nullptr || p->wal_peer_ptr == nullptr)
        return;
    const uint16_t idx = g_ops->ast_index(p->wal_peer_ptr);
    if (idx == WAL_AST_INDEX_NONE)
        return;
    if (flags & MCAST_F_ADD) {
        const int32_t g = wal_mcast_group_get_or_add(group);
        if (g >= 0)
            (void)wal_mcast_group_member_add((uint32_t)g, idx);
        return;
    }
    const int32_t g = wal_mcast_group_find(group);
    if (g >= 0)
        (void)wal_mcast_group_member_remove((uint32_t)g, idx);
}

/* ---- events ---------------------------------------------------------------------------- */

static void send_words(uint32_t evt_id, uint32_t tag, const uint32_t *w, uint32_t n, const uint8_t *tail,
                       uint32_t tail_len)
{
    const uint32_t len = 4 + 4 * n + tail_len;
    wmi_evt_buf *e = wlan_vdev_event_alloc(len);
    if (e == nullptr) {
        wlan_peer_counters_bump()->evt_alloc_fail++;
        cmnos_error_trace_record();
        return;
    }
    wmi_le32_put(e->payload, tag << 16 | (len - 4));
    for (uint32_t i = 0; i < n; i++)
        wmi_le32_put(e->payload + 4 + 4 * i, w[i]);
    if (tail_len != 0)
        memcpy(e->payload + 4 + 4 * n, tail, tail_len);
    wmi_event_send(e, evt_id, len);
}

/* ---- 0x600a query ------------------------------------------------------------------------ */

void wlan_peer_query_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 0, mac);
    const uint32_t given = word(&c, 8), vdev_id = word(&c, 12);
    wlan_peer *p = nullptr;
    if (given != 0) {
        wlan_vdev *v = vdev_by_id(vdev_id);
        p = v != nullptr ? wlan_find_peer(v, mac) : nullptr;
    } else {
        p = wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
    }
    const uint32_t w[5] = {word(&c, 0),
                           word(&c, 4) & 0xFFFFu,
                           0xFFFFFFFFu,
                           p != nullptr ? 1u : 0u,
                           p != nullptr && p->vdev != nullptr ? p->vdev->vdev_id : 0u};
    send_words(WMI_PEER_QUERY_RESP_EVENTID, WMI_TLV_TAG_PEER_QUERY_RESP_EVT, w, 5, nullptr, 0);
}

/* ---- 0x600d silent create ------------------------------------------------------------- */

void wlan_peer_silent_create_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    const uint32_t type = word(&c, 12);
    wlan_vdev *v = vdev_by_id(word(&c, 0));
    static const uint8_t zero[6] = {};
    if (v == nullptr || memcmp(mac, zero, 6) == 0 || type >= WLAN_PEER_TYPE_INTERNAL || delete_all_running(v))
        return;
    uint32_t st = 0;
    (void)wlan_peer_alloc(v, mac, type, &st);
}

/* ---- 0x600e, 0x600f, 0x6010 smart antenna --------------------------------------------- */

#define SA_MAX_VALUES 4u
#define SA_BIT_ENABLED 0x1u
#define SA_BIT_TRAINING 0x8u

void wlan_peer_sa_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    wlan_peer *p = peer_on(word(&c, 0), mac);
    uint32_t n = 0;
    const uint8_t *arr = array_of(tlvs, 1, &n);
    uint32_t vals[SA_MAX_VALUES + 1] = {};
    if (cmd_id == WMI_PEER_SA_TRAINING_CMDID) {
        /* {start, then up to four training records}. */
        const uint32_t recs = n > 1 ? (n - 1 < SA_MAX_VALUES ? n - 1 : SA_MAX_VALUES) : 0;
        for (uint32_t i = 0; i < 1 + recs && i < n; i++)
            vals[i] = wmi_le32_get(arr + 4 * i);
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "SA_DEBUG received Start: %d train_pkts:%d PER_inp: %d PER: %d min_pkt: %d\n",
                 vals[0],
                 vals[1],
                 vals[2],
                 vals[3],
                 vals[4]);
        if (p != nullptr && p->wal_peer_ptr != nullptr && g_ops->smart_antenna(p->mac_id))
            g_ops->peer_value(p->wal_peer_ptr, cmd_id, vals, 1 + recs);
        return;
    }
    if (p == nullptr || p->wal_peer_ptr == nullptr || !g_ops->smart_antenna(p->mac_id))
        return;
    if (cmd_id == WMI_PEER_SA_TX_ANTENNA_CMDID) {
        /* Every second word of the array. */
        const uint32_t k = (n + 1) / 2 < SA_MAX_VALUES ? (n + 1) / 2 : SA_MAX_VALUES;
        for (uint32_t i = 0; i < k; i++)
            vals[i] = wmi_le32_get(arr + 8 * i);
        g_ops->peer_value(p->wal_peer_ptr, cmd_id, vals, k);
        return;
    }
    if (word(&c, 12) != 1)
        return;
    p->sa_bits |= SA_BIT_ENABLED;
    if (n != 0 && ((wmi_le32_get(arr) >> 3) & 7u) != 0)
        p->sa_bits |= SA_BIT_TRAINING;
}

/* ---- 0x6019 TID debug ---------------------------------------------------------------- */

/* Logs the request and checks its vdev, peer and TID; the TID's settings
 * themselves (no-ack, aggregation, retry limit, fixed rate) are not
 * changed here. */
void wlan_peer_tid_debug_dump(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t vdev_id = word(&c, 0), tid = word(&c, 12);
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "PEER_TID_DEBUG: vdev_id:%d mac addr:0x%08x 0x%08x tid_num:%d ",
             vdev_id,
             word(&c, 4),
             word(&c, 8),
             tid);
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "PEER_TID_DEBUG: ack:%d aggr:%d rate:%d rcode:%d sw_retry:%d bitmap:0x%x rts_cts:%d ampdu:%d amsdu:%d ",
             word(&c, 16),
             word(&c, 20),
             word(&c, 24),
             word(&c, 28),
             word(&c, 32),
             word(&c, 36),
             word(&c, 40),
             word(&c, 44),
             word(&c, 48));
}

/* ---- 0x601b channel-width switch list --------------------------------------------------- */

#define CW_ENTRY_BYTES 20u
#define CW_HE160_MCS_WORD 1u

void wlan_peer_chan_width_switch_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t num = word(&c, 0);
    const int32_t vdev_id = (int32_t)word(&c, 4);
    wlan_vdev *vdev = nullptr;
    if (vdev_id >= 0) {
        vdev = vdev_by_id((uint32_t)vdev_id);
        if (vdev == nullptr) {
            WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "PEER_CHAN_WIDTH null vdev");
            return;
        }
    }
    uint32_t have = 0;
    const uint8_t *arr = array_of(tlvs, 1, &have);
    uint32_t n = num < WLAN_PEER_CHAN_WIDTH_MAX_ENTRIES ? num : WLAN_PEER_CHAN_WIDTH_MAX_ENTRIES;
    n = n < have ? n : have;
    rc_msg batch;
    memset(&batch, 0, sizeof(batch));
    batch.id = WLAN_PEER_CHAN_WIDTH_BATCH_MSG;
    uint32_t batched = 0;
    wlan_peer *first = nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + CW_ENTRY_BYTES * i;
        const uint32_t lo = wmi_le32_get(e), hi = wmi_le32_get(e + 4) & 0xFFFFu, width = wmi_le32_get(e + 8);
        uint8_t mac[6];
        mac_of_words(lo, hi, mac);
        wlan_peer *p = vdev != nullptr ? wlan_find_peer(vdev, mac) : wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
        rc_node *node = p != nullptr ? static_cast<rc_node *>(p->rc_node) : nullptr;
        if (node == nullptr)
            continue;
        const uint32_t cls = wlan_peer_chan_width_class(width);
        const uint32_t phymode = node->peer_params.phymode;
        if (phymode < 4) {
            WLAN_LOG(PEER_WMI_LOG_MODULE,
                     PEER_WMI_LOG_ERR,
                     "Invalid CHAN_WIDTH_SWITCH: mac_addr31to0 = 0x%x, mac_addr47to32 = 0x%x, phy_mode %d",
                     lo,
                     hi,
                     phymode);
            continue;
        }
        const uint32_t new_mode = wlan_peer_phymode_for_class(cls, phymode);
        if (cls == WLAN_PEER_BW_160 && (p->peer_flags & WLAN_PEER_F_HE) &&
            node->peer_params.he_mcs_nss[CW_HE160_MCS_WORD] == 0) {
            g_cnt.cw_he160_refused++;
            WLAN_LOG(PEER_WMI_LOG_MODULE,
                     PEER_WMI_LOG_ERR,
                     "Invalid CHAN_WIDTH_SWITCH:peer_id = %d  chan_width =0x%X, new_phy_mode= %d old_phy_mode = %d "
                     "he_mcs_nss_160=0x%x",
                     (uint32_t)p->sw_peer_id,
                     width,
                     new_mode,
                     phymode,
                     node->peer_params.he_mcs_nss[CW_HE160_MCS_WORD]);
            continue;
        }
        if (cls > WLAN_PEER_BW_320 || wlan_peer_flags_to_phy_class(p->peer_flags, p->ext_flags) == cls) {
            g_cnt.cw_no_change++;
            continue;
        }
        wlan_peer_phy_class_to_flags(cls, &p->peer_flags, &p->ext_flags);
        wal_peer *wp = p->wal_peer_ptr;
        wal_param(wp, WAL_PEER_PARAM_CHWIDTH_40, cls >= WLAN_PEER_BW_40 ? 1u : 0u);
        wal_param(wp, WAL_PEER_PARAM_CHWIDTH_80, cls >= WLAN_PEER_BW_80 ? 1u : 0u);
        wal_param(wp, WAL_PEER_PARAM_CHWIDTH_160, cls >= WLAN_PEER_BW_160 ? 1u : 0u);
        wal_param(wp, WAL_PEER_PARAM_CHWIDTH_320, cls >= WLAN_PEER_BW_320 ? 1u : 0u);
        if (g_cw_batch == 0) {
            const uint32_t m = cls;
            (void)wlan_peer_rate_msg_post(p, WLAN_PEER_CHANGE_CHAN_WIDTH, &m, sizeof(m));
            continue;
        }
        if (first == nullptr)
            first = p;
        uint8_t *slot = batch.u.bytes + 4 + 4 * batched;
        slot[0] = (uint8_t)p->sw_peer_id;
        slot[1] = (uint8_t)(p->sw_peer_id >> 8);
        slot[2] = (uint8_t)cls;
        batched++;
    }
    if (batched == 0)
        return;
    memcpy(batch.u.bytes, &batched, 4);
    batch.peer = first;
    (void)wlan_peer_rate_ops_get()->rc_post(wlan_peer_rate_thread_of(first), &batch);
}

/* ---- 0x601c, 0x6021 packet numbers -------------------------------------------------------- */

#define KEY_IX_GTK_LO 1u
#define KEY_IX_GTK_HI 2u
#define PN_BYTES_WIDE 16u
#define PN_BYTES 8u

static bool is_bss_peer(const wlan_vdev *v, const wlan_peer *p)
{
    return p->peer_type == WLAN_PEER_TYPE_BSS || v->bss_peer == p;
}

void wlan_peer_tx_pn_request_hdlr(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t vdev_id = word(&c, 0), key_type = word(&c, 12), key_ix = word(&c, 16);
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "WMI_PEER_TX_PN_REQUEST : vdev_id = %d, key_type = %d  ",
             vdev_id,
             key_type);
    wlan_vdev *v = vdev_by_id(vdev_id);
    wlan_peer *p = v != nullptr ? wlan_find_peer(v, mac) : nullptr;
    if (p == nullptr) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "WMI_PEER_TX_PN_REQUEST :  Invalid Peer");
        return;
    }
    if (p->wal_peer_ptr == nullptr) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "WMI_PEER_TX_PN_REQUEST :  Invalid wal_peer");
        return;
    }
    const bool group = (key_ix == KEY_IX_GTK_LO || key_ix == KEY_IX_GTK_HI) && is_bss_peer(v, p);
    uint8_t pn[PN_BYTES_WIDE] = {};
    uint8_t got[PN_BYTES_WIDE] = {};
    if (!g_ops->tx_pn(p->wal_peer_ptr, key_type, group, got)) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "WMI_PEER_TX_PN_REQUEST :  Invalid dcache_Peer");
        return;
    }
    if (group) {
        /* 16 bytes for the two WAPI-style key types, 8 otherwise. */
        const bool wide = key_type == WAL_KEY_TYPE_TKIP_NOMIC || key_type == WAL_KEY_TYPE_WAPI2;
        memcpy(pn, got, wide ? PN_BYTES_WIDE : PN_BYTES);
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "WMI_PEER_TX_PN_REQUEST : GTK cmd->key_ix %d vdev_id = %d, PN:%d:%d:%d:%d:%d:%d",
                 key_ix,
                 vdev_id,
                 pn[0],
                 pn[1],
                 pn[2],
                 pn[3],
                 pn[4],
                 pn[5]);
    }
    /* Every other key index (the beacon-protection keys 6 and 7 too: this
     * image keeps no beacon-protection packet number) answers zero. */
    const uint32_t w[5] = {vdev_id, word(&c, 4), word(&c, 8) & 0xFFFFu, key_type, key_ix};
    send_words(WMI_PEER_TX_PN_RESP_EVENTID, WMI_TLV_TAG_PEER_TX_PN_RESP_EVT, w, 5, pn, PN_BYTES_WIDE);
}

void wlan_peer_rx_pn_request_hdlr(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t vdev_id = word(&c, 0), key_type = word(&c, 12), key_ix = word(&c, 16);
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "WMI_PEER_RX_PN_REQUEST : vdev_id = %d, key_type = %d  ",
             vdev_id,
             key_type);
    wlan_vdev *v = vdev_by_id(vdev_id);
    wlan_peer *p = v != nullptr ? wlan_find_peer(v, mac) : nullptr;
    if (p == nullptr) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "RX_PN: WMI_PEER_RX_PN_REQUEST :  Invalid Peer");
        return;
    }
    if (p->wal_peer_ptr == nullptr) {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "WMI_PEER_RX_PN_REQUEST :  Invalid wal_peer");
        return;
    }
    uint8_t pn[PN_BYTES] = {};
    /* Beacon-protection keys (6, 7) of the BSS peer: no receive context
     * for them exists, so they answer zero. */
    const bool bigtk = (key_ix == 6 || key_ix == 7) && is_bss_peer(v, p);
    if (!bigtk && !g_ops->rx_pn(p->wal_peer_ptr, pn))
        memset(pn, 0, sizeof(pn));
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "WMI_PEER_RX_PN_REQUEST : vdev_id = %d, PN:%d:%d:%d:%d:%d:%d",
             vdev_id,
             pn[0],
             pn[1],
             pn[2],
             pn[3],
             pn[4],
             pn[5]);
    const uint32_t w[5] = {vdev_id, word(&c, 4), word(&c, 8) & 0xFFFFu, key_type, key_ix};
    send_words(WMI_PEER_RX_PN_RESP_EVENTID, WMI_TLV_TAG_PEER_RX_PN_RESP_EVT, w, 5, pn, PN_BYTES);
}

/* ---- 0x601d unmap response ----------------------------------------------------------- */

void wlan_peer_unmap_response_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t count = word(&c, 0);
    WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_INFO, "WMI_PEER_UNMAP_RESPONSE_CMDID: %d", count);
    uint32_t have = 0;
    const uint8_t *ids = array_of(tlvs, 1, &have);
    const uint32_t n = count < have ? count : have;
    for (uint32_t i = 0; i < n; i++)
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_INFO, "peer_id[%d]: %d", i, wmi_le32_get(ids + 4 * i));
}

/* ---- 0x601e, 0x601f, 0x6020 values for the WAL peer ---------------------------------- */

void wlan_peer_wal_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 0, mac);
    uint32_t vdev_off = 8, first = 12, n = 1;
    if (cmd_id == WMI_PEER_WAL_SETTING_CMDID) {
        vdev_off = 16;
        first = 8;
        n = 2;
    } else if (cmd_id == WMI_PEER_PPE_DS_CMDID) {
        vdev_off = 24;
        first = 8;
        n = 4;
    }
    wlan_peer *p = peer_on(word(&c, vdev_off), mac);
    if (p == nullptr || p->wal_peer_ptr == nullptr)
        return;
    uint32_t w[5] = {};
    uint32_t k = 0;
    if (cmd_id == WMI_PEER_PPE_DS_CMDID)
        w[k++] = 0;
    for (uint32_t i = 0; i < n; i++)
        w[k++] = word(&c, first + 4 * i);
    g_ops->peer_value(p->wal_peer_ptr, cmd_id, w, k);
}

/* ---- 0x6023 TWT flush policy ------------------------------------------------------------- */

#define TWT_TIDMAP_BITS 0x1FFFFu

void wlan_peer_twt_flush_policy_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    mac_at(&c, 4, mac);
    wlan_peer *p = peer_on(word(&c, 0), mac);
    if (p == nullptr)
        return;
    const uint32_t map = word(&c, 12) & TWT_TIDMAP_BITS, mode = word(&c, 16);
    if (mode == 1) {
        p->twt_flush_tidmap |= map;
        p->twt_sps_to_expire = word(&c, 20);
    } else if (mode == 0) {
        p->twt_flush_tidmap &= ~map;
    } else {
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "PEER flush policy is not correct");
    }
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "twt_flush_tidmap=%d n_TWT_SPs_to_expire = %d \n",
             p->twt_flush_tidmap,
             p->twt_sps_to_expire);
    wal_param(p->wal_peer_ptr, WAL_PP_TWT_TIDMAP, p->twt_flush_tidmap);
    wal_param(p->wal_peer_ptr, WAL_PP_TWT_SPS, p->twt_sps_to_expire);
}

/* ---- 0x6024 scheduling-mode disable ------------------------------------------------------ */

void wlan_peer_sched_mode_disable_hdlr(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const uint32_t num = word(&c, 4);
    WLAN_LOG(PEER_WMI_LOG_MODULE,
             PEER_WMI_LOG_INFO,
             "WMI_PEER_SCHED_MODE_DISABLE_CMDID: pdev_id: %u, num_peer_info: %u\n",
             word(&c, 0),
             num);
    uint32_t have = 0;
    const uint8_t *recs = array_of(tlvs, 1, &have);
    const uint32_t n = num < have ? num : have;
    for (uint32_t i = 0; i < n; i++) {
        /* {header, MAC bits 31-0, MAC bits 47-32, bitmap}. */
        const uint8_t *r = recs + 16 * i;
        const uint32_t lo = wmi_le32_get(r + 4), hi = wmi_le32_get(r + 8), bitmap = wmi_le32_get(r + 12);
        uint8_t mac[6];
        mac_of_words(lo, hi, mac);
        wlan_peer *p = wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
        if (p == nullptr) {
            WLAN_LOG(PEER_WMI_LOG_MODULE,
                     PEER_WMI_LOG_ERR,
                     "WMI_PEER_SCHED_MODE_DISABLE_CMDID: wlan_peer not found for peer with MAC: 0x%08x 0x%08x. "
                     "disabled_sched_modes bitmap: 0x%08x",
                     lo,
                     hi,
                     bitmap);
            continue;
        }
        if (p->wal_peer_ptr == nullptr) {
            WLAN_LOG(PEER_WMI_LOG_MODULE,
                     PEER_WMI_LOG_ERR,
                     "WMI_PEER_SCHED_MODE_DISABLE_CMDID: wal_peer not found for peer with MAC: 0x%08x 0x%08x. "
                     "disabled_sched_modes_bitmap: 0x%08x",
                     lo,
                     hi,
                     bitmap);
            continue;
        }
        wal_param(p->wal_peer_ptr, WAL_PP_SCHED_MODES, bitmap);
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "WMI_PEER_SCHED_MODE_DISABLE_CMDID: updated peer with MAC: 0x%08x 0x%08x, "
                 "disabled_sched_modes_bitmap: 0x%08x",
                 lo,
                 hi,
                 bitmap);
    }
}

/* ---- 0x6025 bulk set ------------------------------------------------------------------------ */

#define BULK_ENTRY_BYTES 20u
#define BULK_PARAM_14 14u

/* The MAC whose pdev the current thread owns (0 when none is found). */
static uint32_t current_mac(void)
{
    const uint32_t me = cmnos_thread_get_current_id();
    for (uint32_t m = 0; m < WLAN_NUM_MACS; m++) {
        const wlan_pdev *pd = wlan_get_pdev(dev_of_any(), m);
        if (pd != nullptr && pd->wal_dev != nullptr && pd->wal_dev->owner != nullptr &&
            pd->wal_dev->owner->thread_id == me)
            return m;
    }
    return 0;
}

void wlan_peer_bulk_set_cmd(wmi_parsed_ent *tlvs)
{
    cmd_view c;
    if (!view_get(tlvs, &c))
        return;
    const int32_t vdev_id = (int32_t)word(&c, 0);
    const uint32_t num = word(&c, 12);
    WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_INFO, "PEER_BULK_SET_CMDID received Num peers:%d", num);
    wlan_vdev *vdev = nullptr;
    if (vdev_id >= 0) {
        vdev = vdev_by_id((uint32_t)vdev_id);
        if (vdev == nullptr) {
            WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_ERR, "PEER_BULK_SET_CMDID null vdev");
            return;
        }
    }
    uint32_t have = 0;
    const uint8_t *arr = array_of(tlvs, 1, &have);
    const uint32_t n = num < have ? num : have;
    const uint32_t me = current_mac();
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + BULK_ENTRY_BYTES * i;
        const uint32_t lo = wmi_le32_get(e), hi = wmi_le32_get(e + 4) & 0xFFFFu;
        const uint32_t id = wmi_le32_get(e + 8), value = wmi_le32_get(e + 12);
        WLAN_LOG(PEER_WMI_LOG_MODULE, PEER_WMI_LOG_INFO, "PEER_BULK_SET_CMDID  index:%d", i);
        uint8_t mac[6];
        mac_of_words(lo, hi, mac);
        wlan_peer *p = vdev != nullptr ? wlan_find_peer(vdev, mac) : wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
        if (p == nullptr || p->vdev == nullptr)
            continue;
        if (p->vdev->mac_id != me) {
            WLAN_LOG(PEER_WMI_LOG_MODULE,
                     PEER_WMI_LOG_ERR,
                     "PEER_BULK_SET_CMDID invalid mac_id:%d peer_mac_id:%d ind:%d  mac_addr31to0 = 0x%x, "
                     "mac_addr47to32 = 0x%x, param_id =%d",
                     me,
                     (uint32_t)p->vdev->mac_id,
                     i,
                     lo,
                     hi,
                     id);
            continue;
        }
        WLAN_LOG(PEER_WMI_LOG_MODULE,
                 PEER_WMI_LOG_INFO,
                 "PEER_BULK_SET_CMDID ind:%d  mac_addr31to0 = 0x%x, mac_addr47to32 = 0x%x, param_id =%d param_value = "
                 "%d",
                 i,
                 lo,
                 hi,
                 id,
                 value);
        if (id == BULK_PARAM_14)
            wal_param(p->wal_peer_ptr, WAL_PP_9, value);
    }
}

/* ---- statistics snapshot ---------------------------------------------------------------- */

#define ST_W_MAC 1u
#define ST_W_FLAGS 3u
#define ST_W_VHTCAP 4u
#define ST_W_EXT 5u
#define ST_W_TWT 6u
#define ST_W_RC 8u
#define ST_W_ML_ADDR 22u
#define ST_W_AID 24u
#define ST_W_CAPS 25u
#define ST_W_MISC 26u
#define ST_W_TYPE 27u
#define ST_W_STATE 82u

/* Writes the WLAN layer's words of the record (1-8, 22-27, 82) and zeroes
 * the others: the WAL peer's, queue-cache, multi-link link and
 * rate-control node words beyond word 8 are not filled. */
uint32_t wlan_peer_fill_stats(const uint8_t *mac, uint32_t sw_peer_id, uint8_t *rec)
{
    if (rec == nullptr)
        return 0;
    wlan_peer *p = nullptr;
    if (mac != nullptr) {
        p = wlan_peer_find_by_macaddr_all(dev_of_any(), mac);
    } else {
        uint32_t idx = 0;
        wlan_peer *o = nullptr;
        for (uint32_t next = 0; wlan_peer_get_next_all(dev_of_any(), idx, &next, &o); idx = next + 1)
            if (o->sw_peer_id == sw_peer_id && o->wal_peer_ptr != nullptr) {
                p = o;
                break;
            }
    }
    if (p == nullptr)
        return 0;
    uint32_t w[WLAN_PEER_STATS_BYTES / 4];
    memset(w, 0, sizeof(w));
    w[0] = WLAN_PEER_STATS_TAG << 16 | (WLAN_PEER_STATS_BYTES - 4);
    w[ST_W_MAC] = p->mac_w[0];
    w[ST_W_MAC + 1] = p->mac_w[1];
    w[ST_W_FLAGS] = p->peer_flags;
    w[ST_W_VHTCAP] = p->vhtcap;
    w[ST_W_EXT] = p->ext_flags;
    w[ST_W_TWT] = p->twt_flush_tidmap;
    w[ST_W_TWT + 1] = p->twt_sps_to_expire;
    const rc_node *node = static_cast<const rc_node *>(p->rc_node);
    w[ST_W_RC] = node != nullptr ? node->sw_peer_id : 0u;
    w[ST_W_AID] = (uint32_t)p->aid | (uint32_t)p->usage_count << 16;
    w[ST_W_CAPS] = (uint32_t)p->capinfo | (uint32_t)p->htcap << 16;
    w[ST_W_MISC] = (p->rx_dup_rec.seq & 0xFFFFu) | (uint32_t)p->saved_cck_rates << 16;
    w[ST_W_TYPE] = (uint32_t)p->peer_type | (uint32_t)p->mac_id << 8 | (uint32_t)p->sw_peer_id << 16;
    const uint32_t a = p->assoc_state;
    w[ST_W_STATE] = ((p->state & WLAN_PEER_ST_DEL_RESP) ? 1u : 0u) | ((p->state & WLAN_PEER_ST_DEL_IN_PROG) ? 2u : 0u) |
                    ((p->state & 0x10u) ? 4u : 0u) | (a & 0xFu) << 3 | ((a >> 4) & 3u) << 8 | ((a >> 6) & 3u) << 16 |
                    ((a >> 8) & 3u) << 24;
    for (uint32_t i = 0; i < WLAN_PEER_STATS_BYTES / 4; i++)
        wmi_le32_put(rec + 4 * i, w[i]);
    return 1;
}
