/*
 * The WAL's per-vdev and per-peer settings of the host's vdev commands
 * (see wal_vdev_ctrl.h).  "WLAN RT0" only; the WMM update takes the
 * vdev's transmit lock because the transmit path reads the records.
 */
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmm_prot.h"

#define WAL_VDEV_CTRL_LOG_MODULE 2u
#define WAL_VDEV_CTRL_LOG_INFO 2u

static wal_vdev_ctrl_rec g_ctrl;

wal_vdev_ctrl_rec *wal_vdev_ctrl_rec_get(void) { return &g_ctrl; }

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
    g_ctrl.wmm_calls++;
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

void wal_wmmac_update_used_time(const wal_tid *tid, uint32_t duration_us)
{
    if (tid == nullptr || tid->owner == nullptr || WAL_TID_NO(tid) >= WAL_NON_QOS_TID)
        return;
    const uint32_t ac = WAL_TID_AC(tid);
    wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(tid->owner->peer);
    if (ctx == nullptr || ac >= WAL_WMM_ACS || ctx->medium_time[ac] == 0)
        return;
    const uint32_t used = ctx->used_time_us[ac];
    ctx->used_time_us[ac] = duration_us > 0xFFFFFFFFu - used ? 0xFFFFFFFFu : used + duration_us;
    wal_wmmac_used_add(tid->owner->peer, ac, duration_us);
}

/* ---- device and vdev settings ------------------------------------------------------ */

void wal_afc_power_update(wal_pdev *pdev, const wal_afc_power_rec *rec)
{
    if (pdev == nullptr || rec == nullptr)
        return;
    g_ctrl.afc = *rec;
    g_ctrl.afc_calls++;
}

void wal_spectral_scan_config(wal_pdev *pdev, uint32_t w0, uint32_t w1, uint32_t w2)
{
    if (pdev == nullptr)
        return;
    g_ctrl.spectral[0] = w0;
    g_ctrl.spectral[1] = w1;
    g_ctrl.spectral[2] = w2;
    g_ctrl.spectral_calls++;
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
    g_ctrl.ul_trig_calls++;
}

void wal_vdev_ul_trig_clear(wal_vdev *vdev)
{
    if (vdev_ok(vdev))
        memset(&g_ctrl.ul_trig[vdev->vdev_id], 0, sizeof g_ctrl.ul_trig[0]);
}

void wal_vdev_mbssid_update(wal_vdev *vdev, const uint8_t *bssid)
{
    if (vdev == nullptr || bssid == nullptr)
        return;
    memcpy(vdev->bssid, bssid, 6);
    g_ctrl.mbssid_calls++;
}
