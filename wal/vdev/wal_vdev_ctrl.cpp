/*
 * The WAL's per-vdev and per-peer settings of the host's vdev commands
 * (see wal_vdev_ctrl.h).  "WLAN RT0" only; the WMM update takes the
 * vdev's transmit lock because the transmit path reads the records.
 */
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"

#include <cstring>

#include "kora/kora.h"
#include "phy/phyrf_dfs.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ast.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmm_prot.h"
#include "whal/whal_beacon.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_tsf.h"

#define WAL_VDEV_CTRL_LOG_MODULE 2u
#define WAL_VDEV_CTRL_LOG_INFO 2u

static wal_vdev_ctrl_rec g_ctrl;

wal_vdev_ctrl_rec *wal_vdev_ctrl_rec_get(void) { return &g_ctrl; }

static_assert(WAL_VDEV_CTRL_PEERS == WAL_PEER_MAX_SW_PEER_ID, "a row for every sw_peer_id a soc can hand out");
static wal_wmmac_ctx g_wmmac[WAL_VDEV_CTRL_PEERS];

void wal_vdev_ctrl_reset(void)
{
    memset(&g_ctrl, 0, sizeof g_ctrl);
    memset(g_wmmac, 0, sizeof g_wmmac);
}

static bool vdev_ok(const wal_vdev *vdev) { return vdev != nullptr && vdev->vdev_id < WAL_VDEV_CTRL_VDEVS; }

uint32_t wal_vdev_update_wmm_params(wal_vdev *vdev, uint32_t ac, const wal_wmm_params *rec)
{
    if (!vdev_ok(vdev) || rec == nullptr || ac >= WAL_WMM_ACS)
        return WAL_TX_E_BADARG;
    const uint32_t set = rec->type != 0 ? 1u : 0u;
    WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
             WAL_VDEV_CTRL_LOG_INFO,
             "update pdev(%d) vdev(%p) wmm params, type=%d",
             vdev->pdev != nullptr ? vdev->pdev->mac_id : 0u,
             (uint32_t)(uintptr_t)vdev,
             rec->type);
    kora_mutex_lock(&vdev->tx_lock);
    g_ctrl.wmm[vdev->vdev_id][set][ac] = *rec;
    kora_mutex_unlock(&vdev->tx_lock);
    wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(vdev);
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(vdev->pdev);
    if (me == nullptr || wb == nullptr)
        return WAL_TX_OK;
    /* BE, BK, VI, VO: the MU-EDCA block's update-pending bits. */
    static constexpr uint8_t pending[WAL_WMM_ACS] = {0x08, 0x10, 0x04, 0x02};
    kora_mutex_lock(&wb->lock);
    if (set) {
        me->mu[ac] = *rec;
        me->mu_flags |= pending[ac];
        if (me->mu_flags & WAL_MU_EDCA_ENABLE)
            me->edca_mode[ac] = 1;
    } else {
        me->legacy[ac] = *rec;
        wb->legacy[ac] = *rec;
        wb->host_bytes[ac][0] = (uint8_t)rec->acm;
        wb->host_bytes[ac][1] = (uint8_t)rec->no_ack;
        g_ctrl.wmm_hw_status = update_wmm_param_core(vdev, ac);
    }
    kora_mutex_unlock(&wb->lock);
    return WAL_TX_OK;
}

void wal_vdev_set_ac_acm(wal_vdev *vdev, uint32_t ac, uint32_t acm)
{
    if (!vdev_ok(vdev) || ac >= WAL_WMM_ACS)
        return;
    g_ctrl.acm[vdev->vdev_id][ac] = acm != 0 ? 1u : 0u;
    /* VI and VO: the admission the peers' periodic update charges. */
    if (ac == WAL_WMMAC_AC_VI || ac == WAL_WMMAC_AC_VO)
        wal_wmmac_vdev_admit_set(vdev, ac, acm != 0 ? 1u : 0u);
}

/* ---- admission control ------------------------------------------------------------- */

wal_wmmac_ctx *wal_wmmac_ctx_of(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_VDEV_CTRL_PEERS)
        return nullptr;
    return &g_wmmac[peer->sw_peer_id];
}

void wal_wmmac_ctx_clear(const wal_peer *peer)
{
    wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(peer);
    if (ctx != nullptr)
        memset(ctx, 0, sizeof(*ctx));
}

uint32_t wal_wmmac_addts(wal_wmmac_ctx *ctx, uint32_t ac, uint32_t medium_time, uint32_t downgrade, uint32_t flag)
{
    (void)flag;
    if (ctx == nullptr || ac >= WAL_WMM_ACS)
        return 3;
    ctx->addts_calls++;
    const bool remove = medium_time == 0 && downgrade == WAL_WMMAC_ACT_REMOVE;
    ctx->medium_time[ac] = remove ? 0 : medium_time;
    ctx->downgrade[ac] = remove ? 0 : downgrade;
    /* The peer's owning thread applies it to the peer's records. */
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)(ctx - g_wmmac));
    if (q != nullptr && q->peer != nullptr)
        (void)wal_wmmac_admission_post(q->peer, ac, ctx->medium_time[ac], remove ? WAL_WMMAC_ACT_REMOVE : downgrade);
    return 0;
}

uint32_t wal_wmmac_get_ac_param(const wal_wmmac_ctx *ctx, uint32_t ac)
{
    /* Only the video and voice classes keep admission records. */
    return ctx != nullptr && (ac == 2 || ac == 3) && ctx->medium_time[ac] != 0 ? 1u : 0u;
}

void wal_wmmac_peer_enable(wal_wmmac_ctx *ctx, uint32_t flag)
{
    if (ctx != nullptr)
        ctx->enabled = flag != 0 ? 1u : 0u;
}

void wal_wmmac_update_used_time(wal_tid *tid, uint32_t duration_us)
{
    if (tid == nullptr || tid->owner == nullptr || duration_us == 0)
        return;
    /* The control layer's statistic of what its admitted streams used. */
    const uint32_t ac = WAL_TID_AC(tid);
    wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(tid->owner->peer);
    if (ctx != nullptr && WAL_TID_NO(tid) < WAL_NON_QOS_TID && ac < WAL_WMM_ACS && ctx->medium_time[ac] != 0) {
        const uint32_t used = ctx->used_time_us[ac];
        ctx->used_time_us[ac] = duration_us > 0xFFFFFFFFu - used ? 0xFFFFFFFFu : used + duration_us;
    }
    /* The WAL's record, which acts when the admitted time is crossed. */
    wal_wmmac_ppdu_used(tid, duration_us);
}

/* ---- device and vdev settings ------------------------------------------------------ */

int32_t wal_afc_power_update(wal_pdev *pdev, const wal_afc_power_rec *rec)
{
    if (pdev == nullptr || rec == nullptr)
        return -1;
    g_ctrl.afc = *rec;
    return phyrf_afc_power_update(pdev->phy, rec->words, rec->n_words);
}

void wal_vdev_set_sw_retry_th(wal_vdev *vdev, uint32_t ac, uint32_t type, uint32_t threshold)
{
    if (vdev_ok(vdev) && ac < WAL_WMM_ACS && type < 2)
        g_ctrl.retry_th[vdev->vdev_id][type][ac] = (uint8_t)(threshold > 0xFFu ? 0xFFu : threshold);
}

void wal_vdev_set_sr_prohibit(wal_vdev *vdev, uint32_t tid_mask, uint32_t value)
{
    if (!vdev_ok(vdev))
        return;
    g_ctrl.sr_tid_mask[vdev->vdev_id] = tid_mask;
    g_ctrl.sr_value[vdev->vdev_id] = value;
}

void wal_vdev_set_oci_override(wal_vdev *vdev, uint32_t frame_types, uint32_t chan)
{
    if (!vdev_ok(vdev))
        return;
    g_ctrl.oci_frame_types[vdev->vdev_id] = frame_types;
    g_ctrl.oci_chan[vdev->vdev_id] = chan;
}

void wal_vdev_ul_trig_set(wal_vdev *vdev, const wal_ul_trig_rec *rec)
{
    if (!vdev_ok(vdev) || rec == nullptr)
        return;
    g_ctrl.ul_trig[vdev->vdev_id] = *rec;
    if (g_ctrl.ul_trig[vdev->vdev_id].num_peers > WAL_UL_TRIG_MAX_PEERS)
        g_ctrl.ul_trig[vdev->vdev_id].num_peers = WAL_UL_TRIG_MAX_PEERS;
}

const wal_ul_trig_rec *wal_vdev_ul_trig_get(const wal_vdev *vdev)
{
    if (!vdev_ok(vdev))
        return nullptr;
    const wal_ul_trig_rec &r = g_ctrl.ul_trig[vdev->vdev_id];
    return r.num_peers != 0 ? &r : nullptr;
}

bool wal_ul_trig_host_ru(const wal_ul_trig_rec *r, uint16_t sw_peer_id, uint32_t *bw, uint32_t *size, uint32_t *idx)
{
    if (r == nullptr || r->host_bw == 0)
        return false;
    const uint32_t n = r->num_peers < WAL_UL_TRIG_MAX_PEERS ? r->num_peers : WAL_UL_TRIG_MAX_PEERS;
    for (uint32_t k = 0; k < n; k++) {
        if (r->sw_peer_id[k] != sw_peer_id)
            continue;
        *bw = r->host_bw - 1u;
        *size = r->host_ru_size;
        *idx = r->ru_start + k;
        return true;
    }
    return false;
}

uint32_t wal_vdev_ul_trig_sent(wal_vdev *vdev)
{
    if (!vdev_ok(vdev))
        return 0;
    wal_ul_trig_rec &r = g_ctrl.ul_trig[vdev->vdev_id];
    if (r.num_peers == 0)
        return 0;
    if (r.sent < r.count)
        r.sent++;
    return r.count == 0 ? 1u : r.count - r.sent;
}

void wal_vdev_ul_trig_clear(wal_vdev *vdev)
{
    if (vdev_ok(vdev))
        memset(&g_ctrl.ul_trig[vdev->vdev_id], 0, sizeof g_ctrl.ul_trig[0]);
}

/* ---- non-transmitted BSS slots ------------------------------------------------------ */

static uint32_t ctrl_pidx(const wal_pdev *pdev) { return pdev->mac_id < WAL_VDEV_MAX_PDEVS ? pdev->mac_id : 0; }

static bool ctrl_is_sta(const wal_pdev *pdev, const wal_vdev *vdev)
{
    return pdev != nullptr && vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA;
}

void wal_vdev_nontrans_slot_alloc(wal_pdev *pdev, wal_vdev *vdev)
{
    if (!ctrl_is_sta(pdev, vdev))
        return;
    for (uint32_t i = 0; i < WAL_VDEV_NONTRANS_SLOTS; i++) {
        if (pdev->non_trans_bss_map[i] != WAL_VDEV_SLOT_NONE)
            continue;
        pdev->non_trans_bss_map[i] = (uint8_t)vdev->vdev_id;
        vdev->non_trans_bss_id[ctrl_pidx(pdev)] = WAL_VDEV_NONTRANS_FIRST + i;
        return;
    }
}

void wal_vdev_nontrans_slot_free(wal_pdev *pdev, wal_vdev *vdev)
{
    if (!ctrl_is_sta(pdev, vdev))
        return;
    uint32_t &id = vdev->non_trans_bss_id[ctrl_pidx(pdev)];
    if (id >= WAL_VDEV_NONTRANS_FIRST && id < WAL_VDEV_NONTRANS_FIRST + WAL_VDEV_NONTRANS_SLOTS)
        pdev->non_trans_bss_map[id - WAL_VDEV_NONTRANS_FIRST] = WAL_VDEV_SLOT_NONE;
    id = WAL_VDEV_SLOT_NONE;
}

void wal_vdev_nontrans_slots_reset(wal_pdev *pdev, wal_vdev *vdev)
{
    if (!ctrl_is_sta(pdev, vdev))
        return;
    /* Only the vdev's own slots: a slot another station holds stays its
     * own (a fresh vdev holds none, so this clears what a vdev of the same
     * id left behind). */
    for (uint8_t &slot : pdev->non_trans_bss_map)
        if (slot == vdev->vdev_id)
            slot = WAL_VDEV_SLOT_NONE;
    vdev->non_trans_bss_id[ctrl_pidx(pdev)] = WAL_VDEV_SLOT_NONE;
}

/* ---- multiple-BSSID profile, BSS colours ------------------------------------------- */

static const uint8_t k_ctrl_zero_addr[6] = {};

static uint32_t ctrl_bss_slot(const wal_vdev *vdev) { return vdev->bss_id[ctrl_pidx(vdev->pdev)]; }

static uint32_t ctrl_ntx_slot(const wal_vdev *vdev) { return vdev->non_trans_bss_id[ctrl_pidx(vdev->pdev)]; }

/* The colour a slot carries: the vdev's while its BSS colour is enabled. */
static uint32_t ctrl_color(const wal_vdev *vdev)
{
    if (vdev->bss == nullptr || !(vdev->bss->bss_flags[0] & WAL_VDEV_BSSF_COLOR))
        return 0;
    return vdev->bss->bss_color;
}

static void ctrl_color_write(wal_vdev *vdev, uint32_t slot, uint32_t value)
{
    if (slot != WAL_VDEV_SLOT_NONE)
        whal_bss_color_cfg(vdev->pdev->whal, slot, value, vdev->rssi_beacon, vdev->rssi_beacon);
}

static void ctrl_mbssid_write(wal_vdev *vdev, const uint8_t *bssid)
{
    whal_set_mbssid(vdev->pdev->whal,
                    ctrl_bss_slot(vdev),
                    bssid,
                    vdev->assoc_id,
                    ctrl_ntx_slot(vdev),
                    vdev->trans_bssid,
                    vdev->profile_idx,
                    vdev->profile_num);
}

static void ctrl_mbssid_clear(wal_vdev *vdev)
{
    whal_set_mbssid(
        vdev->pdev->whal, ctrl_bss_slot(vdev), k_ctrl_zero_addr, 0, WAL_VDEV_SLOT_NONE, k_ctrl_zero_addr, 0, 0);
}

static uint32_t ctrl_addr_word(const uint8_t *a)
{
    return (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
}

void wal_vdev_mbssid_update(wal_vdev *vdev, const uint8_t *bssid)
{
    if (vdev == nullptr || bssid == nullptr)
        return;
    memcpy(vdev->bssid, bssid, 6);
    wal_pdev *pdev = vdev->pdev;
    if (pdev == nullptr)
        return;
    if (!vdev->suspended) {
        wal_vdev_nontrans_slot_free(pdev, vdev);
        wal_vdev_nontrans_slot_alloc(pdev, vdev);
        ctrl_mbssid_write(vdev, bssid);
        ctrl_color_write(vdev, ctrl_ntx_slot(vdev), ctrl_color(vdev));
    }
    const uint32_t color = vdev->bss != nullptr ? vdev->bss->bss_color : 0u;
    WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
             WAL_VDEV_CTRL_LOG_INFO,
             "wal_vdev_mbssid_update: bss_color|suspended|pdev_id|assoc_id=%x bssid=%x trans_bssid=%x "
             "profile_idx(H16)|profile_num(L16)=%x non_trans_bss_id(H16)|trans_bss_id(L16)=%x",
             (color & 0xFFu) << 24 | (vdev->suspended & 1u) << 20 | (pdev->mac_id & 0xFu) << 16 | vdev->assoc_id,
             ctrl_addr_word(bssid),
             ctrl_addr_word(vdev->trans_bssid),
             (uint32_t)vdev->profile_idx << 16 | vdev->profile_num,
             (ctrl_ntx_slot(vdev) & 0xFFFFu) << 16 | (ctrl_bss_slot(vdev) & 0xFFFFu));
    wal_peer *bp = vdev->bss_peer;
    if (bp == nullptr || vdev->profile_num == 0 || vdev->profile_idx == 0)
        return;
    for (uint32_t flags : {WAL_VDEV_AST_TRANS_BSSID_A, WAL_VDEV_AST_TRANS_BSSID_B}) {
        uint16_t idx = 0xFFFF;
        const uint32_t st = wal_ast_alloc_entry(pdev, vdev->trans_bssid, bp->sw_peer_key, &idx, bp->sw_peer_id, flags);
        if (st != 0)
            WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
                     WAL_VDEV_CTRL_LOG_INFO,
                     "wal_vdev_mbssid_update: vdev_id %d trans_bssid ast flags 0x%x status %d",
                     vdev->vdev_id,
                     flags,
                     st);
    }
}

/* ---- suspend and resume ------------------------------------------------------------ */

/* Takes the station off the BSS slot it holds: BSSID and association id,
 * colours, multiple-BSSID registers, non-transmitted slot, TSF pulse,
 * interrupt set (or the vdev timer without a TSF id), receive filter. */
static void ctrl_leave_slot(wal_vdev *vdev)
{
    wal_pdev *pdev = vdev->pdev;
    whal_dev *whal = pdev->whal;
    const uint32_t slot = ctrl_bss_slot(vdev);
    if (slot < WAL_NUM_BSS_SLOTS)
        whalWriteBssidAssocid(whal, slot, k_ctrl_zero_addr, 0);
    ctrl_color_write(vdev, ctrl_ntx_slot(vdev), 0);
    ctrl_mbssid_clear(vdev);
    wal_vdev_nontrans_slot_free(pdev, vdev);
    if (slot < WAL_NUM_BSS_SLOTS) {
        whal_tsf_sync_pulse(whal, slot);
        ctrl_color_write(vdev, slot, 0);
    }
    if (vdev->tsf_id == WAL_VDEV_SLOT_NONE)
        cmnos_timer_disarm(&vdev->vdev_timer);
    else
        wal_vdev_sta_intr_set(vdev, vdev->tsf_id, 0);
    wal_vdev_rx_filter_update(vdev, 0);
}

void wal_vdev_suspend(wal_vdev *vdev, uint32_t suspend)
{
    if (vdev == nullptr || vdev->pdev == nullptr || (suspend != 0) == (vdev->suspended != 0))
        return;
    wal_pdev *pdev = vdev->pdev;
    whal_dev *whal = pdev->whal;
    if (suspend) {
        vdev->suspended = 1;
        ctrl_leave_slot(vdev);
    } else if (vdev->tsf_id == WAL_VDEV_SLOT_NONE) {
        /* The suspend already took it off its slot: BSS slot 2 is only a
         * name while suspended, and clearing it again would clear whoever
         * holds that slot, and take its receive filter off twice. */
        cmnos_timer_disarm(&vdev->vdev_timer);
    }
    tsf_free(pdev, vdev);
    if (!suspend)
        vdev->suspended = 0;
    tsf_alloc(pdev, vdev);
    if (suspend)
        return;
    /* Back on a BSS slot of its own. */
    const uint32_t now = ctrl_bss_slot(vdev);
    if (now <= 1)
        wal_vdev_sta_intr_set(vdev, now, 1);
    wal_vdev_rx_filter_update(vdev, 1);
    if (now < WAL_NUM_BSS_SLOTS)
        whalWriteBssidAssocid(whal, now, vdev->bssid, vdev->assoc_id);
    wal_vdev_nontrans_slot_alloc(pdev, vdev);
    ctrl_mbssid_write(vdev, vdev->bssid);
    ctrl_color_write(vdev, ctrl_ntx_slot(vdev), ctrl_color(vdev));
    if (now < WAL_NUM_BSS_SLOTS) {
        whal_tsf_sync_pulse(whal, now);
        ctrl_color_write(vdev, now, ctrl_color(vdev));
    }
}

/* ---- a station's transmit word ------------------------------------------------------ */

void wal_vdev_sta_tx_word(wal_vdev *vdev, uint32_t op, uint32_t value)
{
    if (vdev == nullptr || vdev->tx == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_STA)
        return;
    switch (op) {
    case WAL_VDEV_STA_TX_WORD_SAVE: vdev->tx_sta_word_saved = vdev->tx->tx_sta_word; break;
    case WAL_VDEV_STA_TX_WORD_SET: vdev->tx->tx_sta_word = value; break;
    case WAL_VDEV_STA_TX_WORD_CLEAR: vdev->tx->tx_sta_word = 0; break;
    default: break;
    }
}

/* ---- per-vdev defaults ---------------------------------------------------------------- */

wal_vdev_default_cfg g_wal_vdev_default_cfg;
static_assert(sizeof(wal_vdev_default_cfg) == WAL_VDEV_CFG_DEFAULT_BYTES, "the configuration holds a vdev's defaults");

void wal_vdev_defaults_init(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    memcpy(vdev->cfg_defaults, g_wal_vdev_default_cfg.bytes, sizeof(vdev->cfg_defaults));
    memset(vdev->default_pairs, 0, sizeof(vdev->default_pairs));
    memset(vdev->default_zero, 0, sizeof(vdev->default_zero));
}

/* ---- multi-link peers' power-management attribute ------------------------------------ */

/* Per sw_peer_id: the multi-link peer the value was read for (ml_peer_id
 * + 1, 0 none) and the value; a later peer of the same id reads as
 * unknown until it is read for its own multi-link peer. */
struct ctrl_ml_pm {
    uint16_t ml_id_plus1;
    uint8_t state;
};
static ctrl_ml_pm g_ml_pm[WAL_VDEV_CTRL_PEERS];

/* The multi-link peer of which peer's entry is a link, or none. */
static const wal_ml_peer *ctrl_ml_of(const wal_peer *peer, uint32_t *link_idx)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr || !(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr)
        return nullptr;
    *link_idx = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u;
    return e->ml_peer;
}

uint32_t wal_vdev_ml_peer_attr_refresh(wal_vdev *vdev)
{
    uint32_t link = 0;
    if (vdev == nullptr || ctrl_ml_of(vdev->bss_peer, &link) == nullptr)
        return 0;
    uint32_t read = 0;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        const wal_ml_peer *ml = ctrl_ml_of(p, &link);
        if (ml == nullptr || p->sw_peer_id >= WAL_VDEV_CTRL_PEERS)
            continue;
        uint32_t v = 0;
        if (wal_soc_peer_attr_query(ml, link, WAL_PEER_ATTR_PM_STATE, &v) != WAL_SOC_ACC_OK)
            continue;
        g_ml_pm[p->sw_peer_id] = {(uint16_t)(wal_ml_peer_id_of(ml) + 1u), (uint8_t)v};
        read++;
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
    return read;
}

uint32_t wal_vdev_ml_peer_pm_attr(const wal_peer *peer, uint32_t *state)
{
    uint32_t link = 0;
    const wal_ml_peer *ml = ctrl_ml_of(peer, &link);
    if (ml == nullptr || state == nullptr || peer->sw_peer_id >= WAL_VDEV_CTRL_PEERS)
        return 0;
    const ctrl_ml_pm &m = g_ml_pm[peer->sw_peer_id];
    if (m.ml_id_plus1 != wal_ml_peer_id_of(ml) + 1u)
        return 0;
    *state = m.state;
    return 1;
}

/* ---- band change ----------------------------------------------------------------- */

#define WAL_VDEV_2G_BELOW_MHZ 3000u
#define WAL_VDEV_5G_LO_MHZ 4900u
#define WAL_VDEV_5G_HI_MHZ 5920u

static bool ctrl_in_2g(uint32_t mhz) { return mhz < WAL_VDEV_2G_BELOW_MHZ; }

static bool ctrl_in_5g(uint32_t mhz) { return mhz >= WAL_VDEV_5G_LO_MHZ && mhz <= WAL_VDEV_5G_HI_MHZ; }

uint32_t wal_vdev_is_band_change(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->bss == nullptr)
        return 0;
    const uint32_t prev = vdev->bss->prev_chan_freq, cur = vdev->bss->chan_freq;
    WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
             WAL_VDEV_CTRL_LOG_INFO,
             "vdev_id:%d, prev_channel:%d, current_channel=%d",
             vdev->vdev_id,
             prev,
             cur);
    return (ctrl_in_2g(prev) && ctrl_in_5g(cur)) || (ctrl_in_5g(prev) && ctrl_in_2g(cur)) ? 1u : 0u;
}

/* ---- spatial-reuse prohibit -------------------------------------------------------- */

/* The prohibit timers, by vdev id (the sub-record's pool element has no
 * room for a timer). */
static cmnos_timer g_sr_timer[WAL_VDEV_ID_LIMIT];
static wal_vdev *g_sr_vdev[WAL_VDEV_ID_LIMIT];

cmnos_timer *wal_vdev_sr_prohibit_timer(const wal_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WAL_VDEV_ID_LIMIT ? &g_sr_timer[vdev->vdev_id] : nullptr;
}

void wal_vdev_sr_prohibit(wal_vdev *vdev, uint32_t time, uint32_t prohibit)
{
    cmnos_timer *t = wal_vdev_sr_prohibit_timer(vdev);
    if (t == nullptr || vdev->sr == nullptr)
        return;
    wal_vdev_sr *sr = vdev->sr;
    sr->sr_prohibit_time = time;
    if (prohibit) {
        if (!(sr->sr_flags & WAL_VDEV_SR_TIMER_INIT)) {
            cmnos_timer_init(t);
            cmnos_timer_setfn(t, wal_vdev_sr_prohibit_timer_fn, vdev->vdev_id);
            g_sr_vdev[vdev->vdev_id] = vdev;
            sr->sr_flags |= WAL_VDEV_SR_TIMER_INIT;
        }
        sr->sr_flags |= WAL_VDEV_SR_PROHIBIT;
        if (sr->sr_flags & (WAL_VDEV_SR_NON_SRG_EN | WAL_VDEV_SR_SRG_EN)) {
            sr->sr_saved = (sr->sr_flags & WAL_VDEV_SR_NON_SRG_EN ? WAL_VDEV_SR_SAVED_NON_SRG : 0u) |
                           (sr->sr_flags & WAL_VDEV_SR_SRG_EN ? WAL_VDEV_SR_SAVED_SRG : 0u);
            sr->sr_flags &= ~(WAL_VDEV_SR_NON_SRG_EN | WAL_VDEV_SR_SRG_EN);
            WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
                     WAL_VDEV_CTRL_LOG_INFO,
                     "SR enable prohibit non_srg: %d",
                     (sr->sr_flags & WAL_VDEV_SR_NON_SRG_EN) ? 1u : 0u);
        }
        return;
    }
    if (!(sr->sr_flags & WAL_VDEV_SR_PROHIBIT))
        return;
    /* A timer still running from an earlier release starts again. */
    if (cmnos_timer_is_armed(t))
        cmnos_timer_disarm(t);
    cmnos_timer_arm(t, (uint64_t)time * 1000u, 0);
    sr->sr_flags &= ~WAL_VDEV_SR_PROHIBIT;
    sr->sr_flags |= WAL_VDEV_SR_TIMER_RUNNING;
}

void wal_vdev_sr_prohibit_release(wal_vdev *vdev)
{
    cmnos_timer *t = wal_vdev_sr_prohibit_timer(vdev);
    if (t == nullptr || g_sr_vdev[vdev->vdev_id] != vdev)
        return;
    if (cmnos_timer_is_armed(t))
        cmnos_timer_disarm(t);
    g_sr_vdev[vdev->vdev_id] = nullptr;
    if (vdev->sr != nullptr)
        vdev->sr->sr_flags &= ~(WAL_VDEV_SR_TIMER_INIT | WAL_VDEV_SR_TIMER_RUNNING);
}

void wal_vdev_sr_prohibit_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_vdev *vdev = arg < WAL_VDEV_ID_LIMIT ? g_sr_vdev[arg] : nullptr;
    if (vdev == nullptr || vdev->sr == nullptr)
        return;
    wal_vdev_sr *sr = vdev->sr;
    if (sr->sr_flags & WAL_VDEV_SR_PROHIBIT)
        return;
    sr->sr_flags &= ~WAL_VDEV_SR_TIMER_RUNNING;
    if (sr->sr_saved & WAL_VDEV_SR_SAVED_NON_SRG)
        sr->sr_flags |= WAL_VDEV_SR_NON_SRG_EN;
    if (sr->sr_saved & WAL_VDEV_SR_SAVED_SRG)
        sr->sr_flags |= WAL_VDEV_SR_SRG_EN;
    sr->sr_saved = 0;
    WLAN_LOG(WAL_VDEV_CTRL_LOG_MODULE,
             WAL_VDEV_CTRL_LOG_INFO,
             "SR prohibit timer expired non_srg: %d srg:%d",
             (sr->sr_flags & WAL_VDEV_SR_NON_SRG_EN) ? 1u : 0u,
             (sr->sr_flags & WAL_VDEV_SR_SRG_EN) ? 1u : 0u);
}
