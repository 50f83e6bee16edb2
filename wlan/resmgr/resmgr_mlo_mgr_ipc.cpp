/*
 * The MLO manager's partner-chip messages (layouts in
 * resmgr_mlo_mgr_ipc.h): the dispatcher the set-up command installs as
 * the soc's multi-link receive hook, the senders, the critical-update
 * sync, the per-TBTT count-downs and the beacon module's queries.
 *
 * A partner's vdev start makes its link in the ML BSS of the MLD address
 * (not local, inactive), a partner's link delete removes it, a partner's
 * association fills the sender's link record of the ML peer, a partner's
 * peer delete marks that record deleted.  Critical updates keep, per
 * local vdev and partner link, which announcement runs and how many TBTTs
 * passed since it started; the count-down estimate turns the partner's
 * announced count into this link's remaining count by the ratio of the
 * beacon intervals.
 */
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_up.h"

#define MLOIPC_LOG_MODULE 6u
#define MLOIPC_LOG_INFO 3u
#define MLOIPC_LOG_ERR 1u

/* Bytes each type must carry (header included). */
#define MLOIPC_LEN_VDEV_START 40u
#define MLOIPC_LEN_LINK_DELETE 14u
#define MLOIPC_LEN_ASSOC 24u
#define MLOIPC_LEN_PEER_DELETE 8u
#define MLOIPC_LEN_CU 16u
#define MLOIPC_LEN_EMLSR 16u
#define MLOIPC_LEN_T2LM 60u

#define MLOIPC_EMLSR_PAD_MASK 0xFFFFu
#define MLOIPC_EMLSR_TRANS_MASK 0x1FFu

#define MLOIPC_F31_BRIDGE (1u << 0)
#define MLOIPC_F31_ASSOC (1u << 1)

namespace {

mlomgr_ipc_rx_stats g_stats;
mlomgr_partner_bcn g_partner[WAL_MLO_IPC_LINKS];
/* Elements of a partner's map until the last one arrives. */
mlomgr_t2lm_elem g_t2lm_rx[MLOMGR_T2LM_MAX_ELEMS];

uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void wr32(uint8_t *p, uint32_t v)
{
    wr16(p, v);
    wr16(p + 2, v >> 16);
}
bool mac_zero(const uint8_t a[6])
{
    static const uint8_t z[6] = {};
    return memcmp(a, z, 6) == 0;
}

wlan_vdev *live_vdev(uint32_t vdev_id)
{
    wlan_vdev *v = vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(vdev_id) : nullptr;
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

void drop(void) { g_stats.dropped++; }

/* A partner's hardware link: in the group and not one of this chip's. */
bool partner_link_ok(uint32_t hw_link)
{
    if (hw_link >= WAL_MLO_IPC_LINKS || mlomgr_hw_link_is_local(hw_link))
        return false;
    const uint32_t group = platform_mlo_link_mask();
    return group == 0 || (group & (1u << hw_link)) != 0;
}

/* Every local vdev whose ML BSS is b, in turn. */
template <typename F>
void for_local_vdevs(const mlomgr_ml_bss *b, F f)
{
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || !(l->flags & MLOMGR_LINK_F_LOCAL))
            continue;
        wlan_vdev *v = live_vdev(l->vdev_id);
        mlomgr_vdev_mlo_info *info = v != nullptr ? wlan_vdev_mlo_ctx(v) : nullptr;
        if (info != nullptr)
            f(v, info);
    }
}

/* ---- receive ---------------------------------------------------------------------------------- */

void rx_vdev_start(const uint8_t *m, uint32_t src)
{
    const uint32_t hw = m[6];
    const bool bridge = (m[7] & MLOIPC_F31_BRIDGE) != 0;
    WLAN_LOG(MLOIPC_LOG_MODULE,
             MLOIPC_LOG_INFO,
             " MLO_MGR_DBG vdev_start_ipc_handler is_link_local= %d is_bridge_link = %d link_params.hw_link_id = %d  ",
             mlomgr_hw_link_is_local(hw) ? 1u : 0u,
             bridge ? 1u : 0u,
             hw);
    if (hw != src || !partner_link_ok(hw) || m[5] != WLAN_IC_OPMODE_AP || mac_zero(m + 8)) {
        drop();
        return;
    }
    if (mac_zero(m + 14)) {
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_ERR,
                 " mlomgr_create_link : Link Mac is Zero mac hw_link_id = %x, vdev_id = %x, src_hw_link_id = %x",
                 hw,
                 m[4],
                 src);
        drop();
        return;
    }
    mlomgr_link_params p;
    memset(&p, 0, sizeof(p));
    p.vdev_id = m[4];
    p.opmode = WLAN_IC_OPMODE_AP;
    p.hw_link_id = (uint8_t)hw;
    p.mac_id = 0xFF;
    memcpy(p.mld_addr, m + 8, 6);
    memcpy(p.link_addr, m + 14, 6);
    p.words[0] = rd32(m + 20);
    p.words[1] = rd32(m + 24);
    p.half = rd16(m + 28);
    p.flags = MLOMGR_CREATE_F_AP | (bridge ? MLOMGR_CREATE_F_BRIDGE : 0u);
    mlomgr_partner_bcn &pb = g_partner[hw];
    pb.bcn_intval = rd16(m + 30);
    pb.csa_count = m[32];
    pb.quiet_count = m[33];
    pb.removal_count = rd16(m + 34);
    pb.value24 = rd32(m + 36) & 0xFFFFFFu;
    uint32_t existed = 0;
    mlomgr_ml_link *l = mlomgr_create_link(&p, &existed);
    if (existed)
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 " mlomgr_create_link : ml link is not null. is_link_local = %x, hw_link_id = %x, src_hw_link_id = %x",
                 0u,
                 hw,
                 src);
    if (l != nullptr)
        mlomgr_update_primary_link(l->ml_bss);
}

void rx_link_delete(const uint8_t *m, uint32_t src)
{
    const uint32_t hw = m[4];
    if (hw != src || !partner_link_ok(hw)) {
        drop();
        return;
    }
    /* The sender's primary link (byte 5) is one of the sender's own links,
     * never one of this chip's: the link goes whatever this chip's primary
     * is, once it is this chip's record of the sender's link. */
    mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(m + 8);
    mlomgr_ml_link *l = b != nullptr ? mlomgr_find_link_by_hw_link_id(b, hw) : nullptr;
    if (l == nullptr || (l->flags & MLOMGR_LINK_F_LOCAL))
        return;
    mlomgr_delete_link(l);
}

void rx_assoc(const uint8_t *m, uint32_t src)
{
    const uint32_t ml_peer_id = rd32(m + 12) & 0xFFFu;
    const uint32_t w4 = rd32(m + 16), w5 = rd32(m + 20);
    const uint32_t src_idx = w4 & 3u;
    const uint32_t dest_vdev = (w4 >> 7) & 0xFFu;
    WLAN_LOG(MLOIPC_LOG_MODULE,
             MLOIPC_LOG_INFO,
             "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_ipc ml_peer_id %d setup_link_id %d, src_idx %d",
             ml_peer_id,
             (w5 & (1u << 19)) ? src_idx : 0xFFu,
             src_idx);
    wlan_vdev *v = live_vdev(dest_vdev);
    if (!partner_link_ok(src) || ml_peer_id >= MLOMGR_ML_PEER_ID_NONE || v == nullptr || mac_zero(m + 4)) {
        drop();
        return;
    }
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(v);
    if (v->ic_opmode != WLAN_IC_OPMODE_AP || info == nullptr) {
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_ERR,
                 "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_assoc_hdlr vdev_id = %d",
                 dest_vdev);
        drop();
        return;
    }
    mlomgr_ml_bss *b = info->ml_bss;
    if (b == nullptr) {
        b = mlomgr_find_ml_bss_by_ml_bssid(info->mld_addr);
        if (b == nullptr)
            b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_AP, info->mld_addr);
        if (b == nullptr) {
            drop();
            return;
        }
        info->ml_bss = b;
    }
    mlomgr_ml_peer *mp = mlomgr_wlan_ml_peer_alloc(b, m + 4, ml_peer_id);
    if (mp == nullptr) {
        drop();
        return;
    }
    mlomgr_ml_peer_link &pl = mp->links[src_idx];
    if (!(pl.flags & MLOMGR_PEER_LINK_F_VALID) || pl.deleted)
        mp->link_cnt++;
    pl.flags = MLOMGR_PEER_LINK_F_VALID | ((w5 & (1u << 19)) ? MLOMGR_PEER_LINK_F_ANCHOR : 0u);
    pl.hw_link_id = (uint8_t)src;
    pl.chip_id = (uint8_t)wal_mlo_link_state_byte(src);
    pl.link_idx = (uint8_t)src_idx;
    pl.deleted = 0;
    pl.peer = nullptr;
    mlomgr_ml_peer_attach_partner(mp, src_idx, rd32(m + 12) >> 16, w5);
}

void rx_peer_delete(const uint8_t *m, uint32_t src)
{
    const uint32_t ml_peer_id = rd16(m + 4);
    const uint32_t idx = m[6];
    if (idx >= MLOMGR_MAX_LINKS || !partner_link_ok(src)) {
        drop();
        return;
    }
    mlomgr_ml_peer *mp = mlomgr_find_ml_peer_by_id(ml_peer_id, nullptr);
    WLAN_LOG(MLOIPC_LOG_MODULE,
             MLOIPC_LOG_INFO,
             "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_delete_ipc_hdlr  ML_PEER_DELETE src_hw_link_id %d "
             "dest_hw_link_id %d link_idx_src %d ml_peer_id %d ml_peer 0x%x",
             src,
             m[7],
             idx,
             ml_peer_id,
             (uint32_t)(uintptr_t)mp);
    mlomgr_ml_peer_partner_link_gone(mp, idx, src);
}

/* The sender's entry of one local vdev's record. */
void cu_apply(wlan_vdev *v, mlomgr_vdev_mlo_info *info, uint32_t idx, uint32_t flags)
{
    mlomgr_vdev_partner &e = info->partner[idx];
    if (flags & MLOMGR_CU_BCN_UPDATE)
        info->update_flags |= MLOMGR_UPD_BCN_REFRESH;
    if (flags & MLOMGR_CU_CSA) {
        e.csa_tbtt = 0;
        e.cu_flags |= MLOMGR_CU_F_CSA;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "MLO_CSA : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d",
                 v->vdev_id);
    }
    if (flags & MLOMGR_CU_COUNTDOWN) {
        e.cu_flags |= MLOMGR_CU_F_COUNTDOWN;
        if (!(flags & MLOMGR_CU_CSA))
            info->switch_time_ms = (uint32_t)cmnos_time_ms();
    }
    if (flags & MLOMGR_CU_COUNTDOWN_OVER)
        e.cu_flags &= (uint16_t)~MLOMGR_CU_F_COUNTDOWN;
    if (flags & MLOMGR_CU_QUIET) {
        e.quiet_tbtt = 0;
        e.cu_flags |= MLOMGR_CU_F_QUIET;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "MLO_QUIET : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d",
                 v->vdev_id);
    }
    if (flags & MLOMGR_CU_LINK_REMOVAL) {
        e.removal_tbtt = 0;
        e.cu_flags |= MLOMGR_CU_F_LINK_REMOVAL;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "DYN_LINK_REM : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d",
                 v->vdev_id);
    }
}

void rx_cu(const uint8_t *m, uint32_t src)
{
    if (!partner_link_ok(src)) {
        drop();
        return;
    }
    mlomgr_partner_bcn &pb = g_partner[src];
    pb.csa_count = m[6];
    pb.quiet_count = m[7];
    pb.removal_count = rd16(m + 8);
    pb.bcn_intval = rd16(m + 10);
    pb.value24 = rd32(m + 12) & 0xFFFFFFu;
    const uint32_t flags = m[5];
    /* The ML BSSs that hold the sender's link of that vdev. */
    for (uint32_t s = 0; s < MLOMGR_MAX_ML_BSS; s++) {
        mlomgr_ml_bss *b = mlomgr_ml_bss_at(s);
        mlomgr_ml_link *l = b != nullptr ? mlomgr_find_link_by_hw_link_id(b, src) : nullptr;
        if (l == nullptr || l->vdev_id != m[4] || (l->flags & MLOMGR_LINK_F_LOCAL))
            continue;
        const uint32_t idx = l->link_id;
        for_local_vdevs(b, [&](wlan_vdev *v, mlomgr_vdev_mlo_info *info) { cu_apply(v, info, idx, flags); });
    }
}

/* The hardware link of this chip's own link of the ML peer's ML BSS (its
 * first local link), else the WAL's own link. */
uint32_t local_hw_link(const mlomgr_ml_peer *mp)
{
    const mlomgr_ml_bss *b = mp->ml_bss;
    for (uint32_t i = 0; b != nullptr && i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l != nullptr && (l->flags & MLOMGR_LINK_F_LOCAL))
            return l->hw_link_id;
    }
    return wal_mlo_own_link();
}

void rx_emlsr(const uint8_t *m, uint32_t src)
{
    const uint32_t ml_peer_id = rd16(m + 4);
    mlomgr_ml_peer *mp = mlomgr_find_ml_peer_by_id(ml_peer_id, nullptr);
    WLAN_LOG(MLOIPC_LOG_MODULE,
             MLOIPC_LOG_INFO,
             "MLO_MGR_DBG resmgr_mlomgr_peer_emlsr_mode_hdlr ml_peer_id %d ml_peer 0x%x",
             ml_peer_id,
             (uint32_t)(uintptr_t)mp);
    if (!partner_link_ok(src) || m[7] >= MLOMGR_MAX_LINKS) {
        drop();
        return;
    }
    if (mp == nullptr)
        return;
    mp->emlsr_mode = m[6] & 1u;
    mp->emlsr_padding = rd32(m + 8) & MLOIPC_EMLSR_PAD_MASK;
    mp->emlsr_transition = rd32(m + 12) & MLOIPC_EMLSR_TRANS_MASK;
    /* The WAL's word of the local links: bit 0 the mode, bits 1-16 the
     * padding delay, bits 17-25 the transition delay; the mode applies to
     * this chip's own link of the station. */
    if (mp->wal_ml != nullptr) {
        mp->wal_ml->emlsr = (mp->wal_ml->emlsr & ~1u) | mp->emlsr_mode;
        wal_peer_emlsr_mode_enable_diable(
            mp->wal_ml, mp->emlsr_mode, local_hw_link(mp), mp->emlsr_padding, mp->emlsr_transition);
    }
}

void rx_t2lm(const uint8_t *m, uint32_t src)
{
    const uint32_t vdev_id = m[4], idx = m[5], count = m[6];
    wlan_vdev *v = live_vdev(vdev_id);
    if (!partner_link_ok(src) || count < 1 || count > MLOMGR_T2LM_MAX_ELEMS || idx >= count) {
        drop();
        return;
    }
    memcpy(&g_t2lm_rx[idx], m + 12, sizeof(mlomgr_t2lm_elem));
    if (idx + 1 != count)
        return;
    mlomgr_vdev_mlo_info *info = v != nullptr ? wlan_vdev_mlo_ctx(v) : nullptr;
    if (info == nullptr || !(v->vdev_state & WLAN_VDEV_STATE_UP) || !(info->flags & WLAN_VDEV_MLO_F_IS_MLO) ||
        (info->map_present & MLOMGR_T2LM_F_APPLIED))
        return;
    (void)resmgr_mlomgr_update_bcast_tid_to_link_map(vdev_id, g_t2lm_rx, count, rd32(m + 8));
}

struct msg_row {
    uint32_t type;
    uint32_t len;
    void (*fn)(const uint8_t *m, uint32_t src);
};
const msg_row k_rows[] = {
    {MLOMGR_IPC_VDEV_START, MLOIPC_LEN_VDEV_START, rx_vdev_start},
    {MLOMGR_IPC_LINK_DELETE, MLOIPC_LEN_LINK_DELETE, rx_link_delete},
    {MLOMGR_IPC_ML_PEER_ASSOC, MLOIPC_LEN_ASSOC, rx_assoc},
    {MLOMGR_IPC_ML_PEER_DELETE, MLOIPC_LEN_PEER_DELETE, rx_peer_delete},
    {MLOMGR_IPC_CU_SYNC, MLOIPC_LEN_CU, rx_cu},
    {MLOMGR_IPC_EMLSR, MLOIPC_LEN_EMLSR, rx_emlsr},
    {MLOMGR_IPC_BCAST_T2LM, MLOIPC_LEN_T2LM, rx_t2lm},
};

/* The vdev's pdev, or pdev 0. */
wal_pdev *pdev_of(const wlan_vdev *v)
{
    wal_pdev *p = v != nullptr ? wal_soc_get_pdev(v->mac_id) : nullptr;
    return p != nullptr ? p : wal_soc_get_pdev(0);
}

uint32_t send_from(wal_pdev *pdev, uint32_t dest, uint8_t *msg)
{
    const uint32_t own = wal_mlo_own_link();
    wal_mlo_ipc_msg m;
    memcpy(m.bytes, msg, sizeof(m.bytes));
    m.hdr.dest_bmap = (uint8_t)(dest < 8 ? 1u << dest : 0u);
    m.hdr.src = (uint8_t)(own & 7u);
    const uint32_t st = wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, MLOMGR_IPC_KIND, dest), &m);
    if (st == WAL_MLO_IPC_OK)
        g_stats.sent++;
    else
        g_stats.send_failed++;
    return st;
}

}  // namespace

void resmgr_mlomgr_ipc_rx(void *ctx, const uint8_t *msg, uint32_t len)
{
    (void)ctx;
    if (msg == nullptr || len < sizeof(wal_mlo_msg_hdr)) {
        drop();
        return;
    }
    const uint32_t src = WAL_MLO_MSG_SRC_LINK(msg[2]);
    for (const msg_row &r : k_rows) {
        if (r.type != msg[0])
            continue;
        if (len < r.len) {
            drop();
            return;
        }
        g_stats.handled[r.type]++;
        r.fn(msg, src);
        return;
    }
    g_stats.ignored++;
}

const mlomgr_ipc_rx_stats *mlomgr_ipc_stats_get(void) { return &g_stats; }

void mlomgr_ipc_reset(void)
{
    memset(&g_stats, 0, sizeof(g_stats));
    memset(g_partner, 0, sizeof(g_partner));
    memset(g_t2lm_rx, 0, sizeof(g_t2lm_rx));
}

const mlomgr_partner_bcn *mlomgr_partner_bcn_get(uint32_t hw_link_id)
{
    return hw_link_id < WAL_MLO_IPC_LINKS ? &g_partner[hw_link_id] : nullptr;
}

void mlomgr_partner_bcn_set(uint32_t hw_link_id, const mlomgr_partner_bcn *p)
{
    if (hw_link_id < WAL_MLO_IPC_LINKS && p != nullptr)
        g_partner[hw_link_id] = *p;
}

/* ---- senders --------------------------------------------------------------------------------------- */

uint32_t resmgr_mlomgr_ipc_send(uint32_t dest_hw_link, uint8_t *msg)
{
    return send_from(wal_soc_get_pdev(0), dest_hw_link, msg);
}

void resmgr_mlomgr_vdev_start_ipc(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    const mlomgr_ml_link *own = info != nullptr ? info->link : nullptr;
    const mlomgr_ml_bss *b = own != nullptr ? own->ml_bss : nullptr;
    if (b == nullptr)
        return;
    uint8_t m[WAL_MLO_IPC_MSG_MAX];
    memset(m, 0, sizeof(m));
    m[0] = MLOMGR_IPC_VDEV_START;
    m[4] = vdev->vdev_id;
    m[5] = WLAN_IC_OPMODE_AP;
    m[6] = own->hw_link_id;
    m[7] = (own->flags & MLOMGR_LINK_F_ANCHOR) ? MLOIPC_F31_ASSOC : 0u;
    memcpy(m + 8, b->mld_addr, 6);
    memcpy(m + 14, vdev->mac_addr, 6);
    wr32(m + 20, own->words[0]);
    wr32(m + 24, own->words[1]);
    wr16(m + 28, own->half);
    wr16(m + 30, info->bcn_intval);
    m[32] = (uint8_t)info->csa_count;
    m[33] = (uint8_t)info->quiet_count;
    wr16(m + 34, info->removal_tbtt);
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || l == own || (l->flags & MLOMGR_LINK_F_LOCAL) || mlomgr_hw_link_is_local(l->hw_link_id))
            continue;
        (void)send_from(pdev_of(vdev), l->hw_link_id, m);
    }
}

void resmgr_mlomgr_link_delete_ipc(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    const mlomgr_ml_link *own = info != nullptr ? info->link : nullptr;
    const mlomgr_ml_bss *b = own != nullptr ? own->ml_bss : nullptr;
    if (b == nullptr || !(own->flags & MLOMGR_LINK_F_LOCAL))
        return;
    uint8_t m[WAL_MLO_IPC_MSG_MAX];
    memset(m, 0, sizeof(m));
    m[0] = MLOMGR_IPC_LINK_DELETE;
    m[4] = own->hw_link_id;
    m[5] = (uint8_t)mlomgr_primary_hw_link_id(b);
    memcpy(m + 8, b->mld_addr, 6);
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || l == own || (l->flags & MLOMGR_LINK_F_LOCAL) || mlomgr_hw_link_is_local(l->hw_link_id))
            continue;
        (void)send_from(pdev_of(vdev), l->hw_link_id, m);
    }
}

void resmgr_mlomgr_peer_mlo_eml_omn_ipc(mlomgr_ml_peer *mp, uint32_t mode, uint32_t padding_delay,
                                        uint32_t transition_delay)
{
    if (mp == nullptr)
        return;
    uint32_t src_idx = 0;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        if (mp->links[i].peer != nullptr)
            src_idx = i;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_peer_link &l = mp->links[i];
        if (!(l.flags & MLOMGR_PEER_LINK_F_VALID) || l.deleted || l.peer != nullptr ||
            mlomgr_hw_link_is_local(l.hw_link_id))
            continue;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_eml_omn_ipc send ML_PEER_EMLSR_MODE  peer 0x%x src_hw_link_id %d "
                 "dest_hw_link_id %d ml_peer_id %d emlsr_mode %d padding_delay %d transition_delay %d",
                 (uint32_t)(uintptr_t)mp,
                 wal_mlo_own_link(),
                 l.hw_link_id,
                 mp->ml_peer_id,
                 mode,
                 padding_delay,
                 transition_delay);
        uint8_t m[WAL_MLO_IPC_MSG_MAX];
        memset(m, 0, sizeof(m));
        m[0] = MLOMGR_IPC_EMLSR;
        wr16(m + 4, mp->ml_peer_id);
        m[6] = (uint8_t)(mode & 1u);
        m[7] = (uint8_t)src_idx;
        wr32(m + 8, padding_delay);
        wr32(m + 12, transition_delay);
        (void)resmgr_mlomgr_ipc_send(l.hw_link_id, m);
    }
}

void resmgr_mlomgr_bcast_t2lm_sync_ipc(uint32_t vdev_id, const mlomgr_t2lm_elem *e, uint32_t count,
                                       uint32_t disabled_bmap)
{
    wlan_vdev *v = live_vdev(vdev_id);
    const mlomgr_vdev_mlo_info *info = v != nullptr ? wlan_vdev_mlo_ctx(v) : nullptr;
    const mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr || e == nullptr || count < 1 || count > MLOMGR_T2LM_MAX_ELEMS)
        return;
    const uint32_t own_hw = mlomgr_get_hw_link_id(v->mac_id);
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || l->hw_link_id == own_hw || mlomgr_hw_link_is_local(l->hw_link_id))
            continue;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "T2LM_DBG:  bcast_tid_to_link_sync_ipc send vdev_id = %d sr_hw_link_id = %d dest_hw_link_id = %d "
                 "link_id = %d chip_id = %d local_link = %d\n",
                 vdev_id,
                 own_hw,
                 l->hw_link_id,
                 l->link_id,
                 wal_mlo_link_state_byte(l->hw_link_id),
                 0u);
        for (uint32_t k = 0; k < count; k++) {
            uint8_t m[WAL_MLO_IPC_MSG_MAX];
            memset(m, 0, sizeof(m));
            m[0] = MLOMGR_IPC_BCAST_T2LM;
            m[4] = l->vdev_id;
            m[5] = (uint8_t)k;
            m[6] = (uint8_t)count;
            wr32(m + 8, disabled_bmap);
            memcpy(m + 12, &e[k], sizeof(mlomgr_t2lm_elem));
            (void)send_from(pdev_of(v), l->hw_link_id, m);
        }
    }
}

void resmgr_mlomgr_vdev_mlo_cu_sync_ipc(wlan_vdev *vdev, uint32_t flags)
{
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr)
        return;
    if (flags & MLOMGR_CU_BCN_UPDATE)
        info->update_flags |= MLOMGR_UPD_BCN_REFRESH;
    const uint32_t own_hw = mlomgr_get_hw_link_id(vdev->mac_id);
    uint8_t m[WAL_MLO_IPC_MSG_MAX];
    memset(m, 0, sizeof(m));
    m[0] = MLOMGR_IPC_CU_SYNC;
    m[4] = vdev->vdev_id;
    m[5] = (uint8_t)flags;
    m[6] = (uint8_t)info->csa_count;
    m[7] = (uint8_t)info->quiet_count;
    wr16(m + 8, info->removal_tbtt);
    wr16(m + 10, info->bcn_intval);
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || l->hw_link_id == own_hw || (l->flags & MLOMGR_LINK_F_LOCAL) ||
            !(b->valid_link_bitmap & (1u << i)))
            continue;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "resmgr_mlomgr_vdev_mlo_cu_sync_ipc : vdev-%d, HW_LINK_ID = %d, MLO_CSA = %d, MLO_QUIET = %d, "
                 "DYN_LINK_REM = %d",
                 vdev->vdev_id,
                 l->hw_link_id,
                 (flags & MLOMGR_CU_CSA) ? 1u : 0u,
                 (flags & MLOMGR_CU_QUIET) ? 1u : 0u,
                 (flags & MLOMGR_CU_LINK_REMOVAL) ? 1u : 0u);
        (void)send_from(pdev_of(vdev), l->hw_link_id, m);
    }
}

/* ---- count-downs -------------------------------------------------------------------------------- */

uint32_t resgmr_mlomgr_get_partner_link_count_down_estimate(wlan_vdev *vdev, uint32_t idx, uint32_t ie,
                                                            uint64_t since_us)
{
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    const mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    const mlomgr_ml_link *l = b != nullptr && idx < MLOMGR_MAX_LINKS ? b->links[idx] : nullptr;
    if (l == nullptr || l->hw_link_id >= WAL_MLO_IPC_LINKS)
        return 0;
    const mlomgr_partner_bcn &pb = g_partner[l->hw_link_id];
    const mlomgr_vdev_partner &e = info->partner[idx];
    const uint32_t cur = wlan_vdev_get_beacon_interval(vdev);
    uint32_t count, counter;
    const char *tag;
    switch (ie) {
    case MLOMGR_IE_CSA:
        count = pb.csa_count;
        counter = e.csa_tbtt;
        tag = "MLO_CSA";
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "MLO_CSA : resgmr_mlomgr_get_partner_link_count_down_estimate : vdev-%d, %d, %d",
                 vdev->vdev_id,
                 count,
                 counter);
        break;
    case MLOMGR_IE_QUIET:
        count = pb.quiet_count;
        counter = e.quiet_tbtt;
        tag = "MLO_QUIET";
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "MLO_QUIET : resgmr_mlomgr_get_partner_link_count_down_estimate : vdev-%d, %d, %d",
                 vdev->vdev_id,
                 count,
                 counter);
        break;
    case MLOMGR_IE_LINK_REMOVAL:
        count = pb.removal_count;
        counter = e.removal_tbtt;
        tag = "DYN_LINK_REM";
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "DYN_LINK_REM : resgmr_mlomgr_get_partner_link_count_down_estimate : vdev-%d, %d, %d",
                 vdev->vdev_id,
                 count,
                 counter);
        break;
    case MLOMGR_IE_TWT: {
        /* The partner's 24-bit value less the time since in 1024 µs units. */
        const uint64_t now = cmnos_time_us();
        const uint64_t units = now > since_us ? (now - since_us) / 1024u : 0u;
        return units >= pb.value24 ? 0u : (uint32_t)(pb.value24 - units);
    }
    default: return 0;
    }
    (void)tag;
    if (count == 0)
        return 0;
    /* A partner that announced no beacon interval gives no estimate (no
     * division by zero). */
    const uint32_t elapsed = pb.bcn_intval != 0 ? (uint32_t)((uint64_t)counter * cur / pb.bcn_intval) : count;
    const uint32_t n = elapsed >= count ? 0u : count - elapsed;
    WLAN_LOG(
        MLOIPC_LOG_MODULE,
        MLOIPC_LOG_INFO,
        "resgmr_mlomgr_get_partner_link_count_down_estimate (MLO_CSA | MLO_QUIET | DYN_LINK_REM) vdev-%d new_count "
        "= %d curr_bcn_intvl = %d partner_bcn_intvl = %d",
        vdev->vdev_id,
        n,
        cur,
        pb.bcn_intval);
    return n;
}

void resmgr_mlomgr_foreign_link_inactive(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr)
        return;
    const uint32_t own_hw = mlomgr_get_hw_link_id(vdev->mac_id);
    const bool primary = mlomgr_primary_hw_link_id(b) == own_hw;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        mlomgr_ml_link *l = b->links[i];
        if (l == nullptr || l->hw_link_id == own_hw)
            continue;
        mlomgr_vdev_partner &e = info->partner[i];
        if (e.cu_flags & MLOMGR_CU_F_CSA) {
            e.csa_tbtt++;
            if (resgmr_mlomgr_get_partner_link_count_down_estimate(vdev, i, MLOMGR_IE_CSA, 0) == 0) {
                e.cu_flags &= (uint16_t)~MLOMGR_CU_F_CSA;
                if (primary && !(l->flags & MLOMGR_LINK_F_LOCAL))
                    info->switch_time_ms = (uint32_t)cmnos_time_ms();
            }
        }
        if (e.cu_flags & MLOMGR_CU_F_QUIET) {
            e.quiet_tbtt++;
            if (resgmr_mlomgr_get_partner_link_count_down_estimate(vdev, i, MLOMGR_IE_QUIET, 0) == 0)
                e.cu_flags &= (uint16_t)~MLOMGR_CU_F_QUIET;
        }
        if (e.cu_flags & MLOMGR_CU_F_LINK_REMOVAL) {
            e.removal_tbtt++;
            if (resgmr_mlomgr_get_partner_link_count_down_estimate(vdev, i, MLOMGR_IE_LINK_REMOVAL, 0) == 0) {
                e.cu_flags &= (uint16_t)~MLOMGR_CU_F_LINK_REMOVAL;
                info->update_flags |= MLOMGR_UPD_BCN_REFRESH;
                if (primary) {
                    l->flags |= MLOMGR_LINK_F_FOREIGN_INACTIVE;
                    WLAN_LOG(MLOIPC_LOG_MODULE,
                             MLOIPC_LOG_INFO,
                             "DYN_LINK_REM : foreign link %d has become inactive",
                             l->link_id);
                }
            }
        }
    }
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *bl = b->bridge_links[i];
        if (bl == nullptr)
            continue;
        info->update_flags |= MLOMGR_UPD_BCN_REFRESH;
        if (primary)
            WLAN_LOG(MLOIPC_LOG_MODULE,
                     MLOIPC_LOG_INFO,
                     "DYN_LINK_REM : foreign link %d inactive status %d",
                     bl->link_id,
                     (bl->flags & MLOMGR_LINK_F_FOREIGN_INACTIVE) ? 1u : 0u);
    }
}

/* ---- beacon queries ------------------------------------------------------------------------------ */

namespace {
template <typename F>
void for_up_ap_vdevs(uint32_t mac_id, F f)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = live_vdev(id);
        if (v == nullptr || v->mac_id != mac_id || v->ic_opmode != WLAN_IC_OPMODE_AP ||
            !(v->vdev_state & WLAN_VDEV_STATE_UP))
            continue;
        mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(v);
        if (info != nullptr && info->ml_bss != nullptr)
            if (!f(v, info))
                return;
    }
}
}  // namespace

uint32_t resmgr_mlomgr_get_partner_link_bmaps(uint32_t mac_id, mlomgr_bcn_link_bmap *out, uint32_t cap)
{
    uint32_t n = 0;
    if (out == nullptr)
        return 0;
    for_up_ap_vdevs(mac_id, [&](wlan_vdev *v, mlomgr_vdev_mlo_info *info) {
        const mlomgr_ml_bss *b = info->ml_bss;
        for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++) {
            const mlomgr_ml_link *l = b->links[i];
            if (l == nullptr || (l->flags & MLOMGR_LINK_F_LOCAL))
                continue;
            if (n >= cap)
                return false;
            out[n].vdev_id = v->vdev_id;
            out[n].hw_link_id = l->hw_link_id;
            out[n].link_bmap = (uint16_t)(1u << l->link_id);
            n++;
        }
        return true;
    });
    return n;
}

uint32_t resmgr_mlomgr_get_link_removal_list(uint32_t mac_id, mlomgr_bcn_removal *out, uint32_t cap)
{
    uint32_t n = 0;
    if (out == nullptr)
        return 0;
    for_up_ap_vdevs(mac_id, [&](wlan_vdev *v, mlomgr_vdev_mlo_info *info) {
        if (info->removal_tbtt == 0)
            return true;
        if (n >= cap)
            return false;
        out[n].vdev_id = v->vdev_id;
        out[n].hw_link_id = (uint8_t)mlomgr_get_hw_link_id(v->mac_id);
        out[n].removal_tbtt = (uint16_t)info->removal_tbtt;
        n++;
        return true;
    });
    return n;
}

uint32_t resmgr_mlomgr_get_t2lm_list(uint32_t mac_id, mlomgr_bcn_t2lm *out, uint32_t cap)
{
    uint32_t n = 0;
    if (out == nullptr)
        return 0;
    for_up_ap_vdevs(mac_id, [&](wlan_vdev *v, mlomgr_vdev_mlo_info *info) {
        if (!(info->map_present & MLOMGR_T2LM_F_PRESENT) || info->t2lm_count == 0)
            return true;
        if (n >= cap)
            return false;
        uint32_t dur = 0;
        for (uint32_t k = 0; k < info->t2lm_count && k < MLOMGR_T2LM_MAX_ELEMS; k++)
            if (info->t2lm[k].control & MLOMGR_T2LM_CTRL_EXP_DUR)
                dur = info->t2lm[k].exp_dur;
        WLAN_LOG(MLOIPC_LOG_MODULE,
                 MLOIPC_LOG_INFO,
                 "T2LM_DBG:  vdev_id = %d  exp_dur = %d vdev_exp_dur = 0x%x",
                 v->vdev_id,
                 dur,
                 info->t2lm[0].exp_dur);
        out[n].vdev_id = v->vdev_id;
        out[n].exp_dur = dur;
        n++;
        return true;
    });
    return n;
}
