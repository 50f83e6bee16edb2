/*
 * Rate control's debug and test commands and the peer rate report (see
 * ratectrl_dbg.h).
 *
 * Values that later feed a division are refused here: command 73 takes a
 * PER percentage of 2 to 100 only (its frame count divides by half of
 * it), and commands 35 and 43 take an averaging weight of 1 to 255 only
 * (the completion update divides by it).
 */
#include "sched/ratectrl_dbg.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_evt_senders.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u
#define RC_LOG_ERR 1u

#define RC_PDEV_PARAM_RATE_CAP 0x84u
#define RC_PDEV_PARAM_8A 0x8Au
#define RC_PDEV_PARAM_MCS_RA 0x92u

namespace {

uint32_t g_bw_probe_changed;
uint8_t g_rc_global_byte;

wal_vdev *vdev_by_id(uint32_t vdev_id)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++)
        if (soc->pdevs[i] != nullptr)
            if (wal_vdev *v = wal_vdev_get(soc->pdevs[i], vdev_id))
                return v;
    return nullptr;
}

wal_pdev *pdev_by_id(uint32_t id) { return wal_soc_get() != nullptr ? wal_soc_get_pdev(id) : nullptr; }

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }

/* ---- the commands with more than one field ---- */

void cmd_rts_debug(const uint32_t *a)
{
    wal_pdev *pdev = pdev_by_id(a[1]);
    if (pdev == nullptr)
        return;
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next) {
        const rc_vdev *r = rc_vdev_get(v);
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RTS_DEBUG: vdev id:8/rts cts type:8/rts cts profile:16 0x%08x rts_rix %d\n",
                 v->vdev_id << 24,
                 r != nullptr ? (uint32_t)(int32_t)r->rts_cur_rix : 0xFFFFFFFFu);
    }
}

void cmd_mcast(const uint32_t *a)
{
    const wal_vdev *v = vdev_by_id(a[2]);
    if (a[1] != 0 || v == nullptr)
        return;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "MCAST_RC: vdev_id: %d, Is mcast dra enabled: %d\nMCAST_RC: stale_period_sec: %d\nMCAST_RC: Number of "
             "stale clients: %d\nMCAST_RC: Default Mcast rate: %d Mbps, rix: %d\nMCAST_RC: Auto Mcast rate: %d Mbps, "
             "rix: %d\n",
             v->vdev_id,
             v->mcast_dra_enabled,
             v->stale_period_sec,
             0u,
             6u,
             7u,
             6u,
             7u);
    for (const wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
        const rc_node *n = rc_node_of_peer_id(p->sw_peer_id);
        const int32_t rix = rc_node_cur_rix(n, 0);
        const uint32_t kbps = rix >= 0 ? wal_rate_table.rows[rix].kbps[0] : 0u;
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "MCAST_DBG_RC: peer id: %d, rate kbps: %d, mcast rate kbps: %d, rix:%d, mcast rix:%d\n",
                 p->sw_peer_id,
                 kbps,
                 kbps,
                 (uint32_t)rix,
                 (uint32_t)rix);
    }
}

void cmd_dbg_rate_add(const uint32_t *a)
{
    const uint32_t pre = a[2], nss = a[3], mcs = a[4], bw = a[6];
    if (pre < 2 || pre > 5 || nss == 0 || nss > 4 || bw >= BW_CNT)
        return;
    const uint16_t rix = rt_code_to_index(wal_rc_make(pre, nss - 1u, mcs), bw);
    if (rix > WAL_RATE_LAST_RIX)
        return;
    rc_cfg &c = g_ratectrl_cfg;
    c.dbg_rate_en = a[1] != 0;
    for (int16_t &slot : c.dbg_rix)
        if (slot == RC_RIX_NONE) {
            slot = (int16_t)rix;
            return;
        }
}

void cmd_profile0(const uint32_t *a)
{
    if (a[2] == 0 || a[2] > 0xFFu)
        return; /* an averaging weight of 0 would divide by zero */
    rc_cfg &c = g_ratectrl_cfg;
    c.rc_rate_max_per_thr[0] = a[1];
    c.beta_exp_avg[0] = (uint8_t)a[2];
    c.rc_probe_period_cur_nss_min[0] = a[3] / 2;
    c.rc_probe_period_cur_nss_max[0] = a[3] * 2;
    c.rc_probe_period_alt_nss_min[0] = a[4];
    c.rc_probe_period_alt_nss_max[0] = a[5];
}

void cmd_profile1(const uint32_t *a)
{
    if (a[5] == 0 || a[5] > 0xFFu)
        return;
    rc_cfg &c = g_ratectrl_cfg;
    c.knob[43] = a[1] != 0;
    c.rc_probe_period_cur_nss_min[1] = a[2] / 2;
    c.rc_probe_period_cur_nss_max[1] = a[2] * 2;
    c.rc_probe_period_alt_nss_min[1] = a[3];
    c.rc_probe_period_alt_nss_max[1] = a[4];
    c.beta_exp_avg[1] = (uint8_t)a[5];
    c.rc_rate_max_per_thr[1] = a[6];
    c.no_ack_thr[1] = a[7];
}

void cmd_peer_caps(const uint32_t *a)
{
    const wal_vdev *v = vdev_by_id(a[2]);
    if (v == nullptr)
        return;
    for (const wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
        const rc_node *n = rc_node_of_peer_id(p->sw_peer_id);
        if (n == nullptr)
            continue;
        const rc_peer_params &pp = n->peer_params;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: low_latency %d", n->low_latency);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: dyn_nss_mask %x\n", n->dyn_nss_mask);
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "PEER_CAPS: aid 0x%x, sw_peer_id: 0x%x, ni_flags: 0x%x, phymode: 0x%x, peer_nss :0x%x\n",
                 0u,
                 n->sw_peer_id,
                 pp.ni_flags,
                 pp.phymode,
                 pp.peer_nss);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: peer_nss_160: 0x%x\n", pp.nss_160);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: peer_ul_nss: 0x%x\n", pp.ul_nss);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: ni_legacy_rate_set: 0x%x\n", pp.legacy_rate_set);
        for (uint32_t i = 0; i < 2; i++)
            WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: ni_ht_mcs_set[%d]: 0x%x\n", i, pp.ht_mcs_set[i]);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: ht_caps: 0x%x\n", pp.ht_caps);
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "PEER_CAPS: ni_vht_mcs_set: 0x%x,  vht_caps: 0x%x\n",
                 pp.vht_rx_mcs_map,
                 pp.vht_caps);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: he_cap_info: 0x%x\n", pp.he_mac_cap[0]);
        for (uint32_t i = 0; i < 3; i++)
            WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "PEER_CAPS: he_cap_phy[%d]: 0x%x\n", i, pp.he_phy_cap[i]);
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t m = i < 2 ? pp.he_mcs_nss[i] : 0u;
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "PEER_CAPS: he_mcs_nss_set.map[%d].rx: 0x%x, he_mcs_nss_set.map[%d].tx: 0x%x\n",
                     i,
                     m & 0xFFFFu,
                     i,
                     m >> 16);
        }
    }
}

void cmd_nss_clamp(const uint32_t *a)
{
    const wal_vdev *v = vdev_by_id(a[2]);
    if (v == nullptr)
        return;
    for (const wal_peer *p = v->peer_head; p != nullptr; p = p->next)
        if (rc_node *n = rc_node_of_peer_id(p->sw_peer_id))
            n->dyn_nss_mask = (uint8_t)a[3];
    WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "NSS_CLAMP: dyn_nss_mask %x\n", a[3]);
}

void cmd_fixed_tpc(const uint32_t *a)
{
    wal_vdev *v = vdev_by_id(a[1]);
    rc_vdev *r = rc_vdev_get(v);
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "rate_ctrl_unit_test use fixed TPC args[0]:%d args[1]:%d args[2]:%d args[3]:%d wal_vdev:0x%x pdev:0x%x",
             a[0],
             a[1],
             a[2],
             a[3],
             (uint32_t)(uintptr_t)v,
             v != nullptr ? (uint32_t)(uintptr_t)v->pdev : 0u);
    if (r == nullptr)
        return;
    r->fixed_tpc_en = (uint8_t)a[2];
    if (a[2] == 1)
        r->fixed_tpc = (uint8_t)a[3];
}

void cmd_rate_cap(const uint32_t *a)
{
    wal_pdev *pdev = pdev_by_id(0);
    if (pdev == nullptr) {
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_ERR, "DBG_RATE_CFG ERROR: PDEV is NULL");
        return;
    }
    const uint32_t nss = a[1] & 0xFFu, mcs = a[2] & 0xFFu;
    const uint32_t v = nss | mcs << 8 | (nss != 0 ? 1u << 16 : 0u) | (mcs != 0 ? 1u << 17 : 0u);
    wal_pdev_set_param(pdev, RC_PDEV_PARAM_RATE_CAP, v);
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "DBG_RATE_CFG after:nss_cap: %d, nss_valid: %d mcs_cap: %d, mcs_valid: %d",
             nss,
             nss != 0 ? 1u : 0u,
             mcs,
             mcs != 0 ? 1u : 0u);
}

void cmd_sawf_per(uint32_t value)
{
    rc_cfg &c = g_ratectrl_cfg;
    c.rc_rate_max_per_thr[1] = value;
    WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_rate_max_per_thr: %d", value);
    const bool low = value <= 5;
    c.rc_probe_period_cur_nss_min[1] = low ? 225u : 75u;
    c.rc_probe_period_cur_nss_max[1] = low ? 900u : 300u;
    c.rc_probe_period_alt_nss_min[1] = low ? 300u : 200u;
    c.rc_probe_period_alt_nss_max[1] = low ? 1200u : 800u;
}

void cmd_profile1_field(uint32_t cmd, uint32_t value)
{
    rc_cfg &c = g_ratectrl_cfg;
    switch (cmd) {
    case 51:
        c.rc_probe_period_cur_nss_min[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_probe_period_cur_nss_min: %d", value);
        return;
    case 52:
        c.rc_probe_period_cur_nss_max[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_probe_period_cur_nss_max: %d", value);
        return;
    case 53:
        c.rc_probe_period_alt_nss_min[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_probe_period_alt_nss_min: %d", value);
        return;
    case 54:
        c.rc_probe_period_alt_nss_max[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_probe_period_alt_nss_max: %d", value);
        return;
    case 55:
        c.rc_probe_succ_per_thr[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_probe_succ_per_thr: %d", value);
        return;
    case 56:
        c.knob[56] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG g_rc_probe_msdu_limit: %d", value);
        return;
    case 57:
        c.no_ack_thr[1] = value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG default_no_ack_wifi_thr: %d", value);
        return;
    default:
        c.rc_reduce_num_mcs = (uint8_t)value;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rc_reduce_num_mcs: %d", value);
        return;
    }
}

void cmd_flag(uint32_t cmd, uint32_t value)
{
    rc_cfg &c = g_ratectrl_cfg;
    const uint8_t on = value != 0;
    switch (cmd) {
    case 72:
        c.en_small_pkt_per_support = on;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG en_small_pkt_per_support: %d", on);
        return;
    case 74:
        c.rts_coll_stats = on;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG rts collision stats: %d", on);
        return;
    case 75:
        c.g_enable_cap_phyrate_support = on;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG g_enable_cap_phyrate_support: %d", on);
        return;
    default:
        c.en_clear_on_rate_mismatxh = on;
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "SAWF_DBG_LOG en_clear_on_rate_mismatxh: %d", on);
        return;
    }
}

void cmd_accum(uint32_t x)
{
    if (x < 2 || x > 100)
        return; /* 100 / (x / 2) divides by zero below 2 */
    rc_cfg &c = g_ratectrl_cfg;
    const uint32_t frames = 100u / (x / 2u);
    c.accum_frames = (uint8_t)frames;
    c.accum_fails = (uint8_t)(x * frames / 100u);
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "SAWF_DBG_LOG :: per :: per_thr_mpdu = %d accumilation_mpdu = %d",
             c.accum_fails,
             c.accum_frames);
}

void cmd_mcs_ra(const uint32_t *a, uint32_t n)
{
    if (a[1] == 1 && n >= 4) {
        wal_pdev *pdev = pdev_by_id(a[2]);
        if (pdev != nullptr)
            wal_pdev_set_param(pdev, RC_PDEV_PARAM_MCS_RA, a[3]);
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RA_DBG_MCS_BASED_RA  pdev id:%d, enable:%d", a[2], a[3]);
    } else if (a[1] == 2 && n >= 4) {
        g_ratectrl_cfg.mcs_ra_hyst[0] = (uint8_t)a[2];
        g_ratectrl_cfg.mcs_ra_hyst[1] = (uint8_t)a[3];
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RA_BDG_MCS_BASED_RA HystMin:%u, HystMax:%u", a[2], a[3]);
    } else {
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RA_BDG_MCS_BASED_RA Invalid Choice");
    }
}

bool is_knob(uint32_t cmd)
{
    static const uint8_t k_knobs[] = {1,  2,  11, 13, 14, 17, 19, 20, 21, 22, 26, 27, 30, 31, 34,
                                      37, 44, 47, 50, 60, 61, 62, 64, 65, 67, 68, 69, 77, 89};
    for (uint8_t k : k_knobs)
        if (k == cmd)
            return true;
    return false;
}

}  // namespace

void _RATE_GTX_dbg(const uint32_t *args)
{
    wal_vdev *v = vdev_by_id(args[1]);
    rc_vdev *r = rc_vdev_get(v);
    if (v == nullptr || r == nullptr) {
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_ERR, "_RATE_GTX_dbg: VDEV ID:%d wal_vdev is NULL", args[1]);
        return;
    }
    const uint32_t sub = args[2], value = args[3];
    switch (sub) {
    case 0:
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "VDEV ID:%d PDEV ID:%d GTX STATUS:%d ",
                 v->vdev_id,
                 v->pdev_id,
                 (r->rc_flags & RC_VDEV_F_GTX_DISABLE) ? 0u : 1u);
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 " gtxPERThreshold:8/gtxPERMargin:8/gtxTPCstep:8/gtxTPCMin:8  :0x%08x   userGtxMask:8/gtxBWMask:8 "
                 "0x%08x\n,",
                 (uint32_t)r->gtxPERThreshold << 24 | (uint32_t)r->gtxPERMargin << 16 | (uint32_t)r->gtxTPCstep << 8 |
                     (uint8_t)r->gtxTPCMin,
                 (r->userGtxMask & 0xFFu) << 8 | r->gtxBWMask);
        return;
    case 1: r->rc_flags = (uint8_t)((r->rc_flags & ~RC_VDEV_F_GTX_LOG) | (value != 0 ? RC_VDEV_F_GTX_LOG : 0u)); return;
    case 2: r->rc_flags = (uint8_t)((r->rc_flags & ~RC_VDEV_F_GTX_SUBMODE) | ((value & 3u) << 1)); return;
    case 3:
        r->rc_flags = (uint8_t)((r->rc_flags & ~RC_VDEV_F_GTX_DISABLE) | (value == 0 ? RC_VDEV_F_GTX_DISABLE : 0u));
        return;
    case 4: g_ratectrl_cfg.gtx_pkt_thr = (uint8_t)value; return;
    case 5: g_ratectrl_cfg.gtx_tpc_step = (uint8_t)value; return;
    default: WLAN_LOG(RC_LOG_MODULE, RC_LOG_ERR, "_RATE_GTX_dbg: INAVLID CMD: %d", sub); return;
    }
}

void ratectrl_unit_test(uint32_t num_args, const uint32_t *args)
{
    if (num_args == 0 || args == nullptr)
        return;
    uint32_t a[8] = {};
    for (uint32_t i = 0; i < num_args && i < 8; i++)
        a[i] = args[i];
    const uint32_t cmd = a[0], n = num_args;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "ratectrl_unit_test, case=%u,num_args=%u,args=0x%x 0x%x 0x%x 0x%x 0x%x 0x%x",
             cmd,
             n,
             a[1],
             a[2],
             a[3],
             a[4],
             a[5],
             a[6]);
    if (cmd == 0 || cmd > RC_UT_CMD_MAX)
        return;
    rc_cfg &c = g_ratectrl_cfg;
    if (is_knob(cmd)) {
        if (n >= 2)
            c.knob[cmd] = a[1];
        return;
    }
    switch (cmd) {
    case 3:
        if (n >= 4)
            _RATE_GTX_dbg(a);
        return;
    case 4:
        if (n >= 4)
            if (wal_pdev *p = pdev_by_id(a[1]); p != nullptr && p->rc_ops.reset_user_start_rate != nullptr)
                p->rc_ops.reset_user_start_rate(a[2], (int32_t)a[3]);
        return;
    case 6:
        if (n == 3) {
            c.no_ack_thr[0] = a[1];
            c.no_ack_thr2 = a[2];
        }
        return;
    case 10:
        if (n == 2)
            cmd_rts_debug(a);
        return;
    case 15:
        if (n == 2 && a[1] <= 2)
            c.txbf_nss_limit = (uint8_t)a[1];
        return;
    case 18:
        if (n == 3)
            cmd_mcast(a);
        return;
    case 28:
        if (n == 7)
            cmd_dbg_rate_add(a);
        return;
    case 29:
        if (n == 2) {
            c.dbg_rate_en = a[1] != 0;
            c.dbg_rix[0] = 53;
            c.dbg_rix[1] = 65;
            c.dbg_rate_bw = 50;
        }
        return;
    case 35:
        if (n >= 6)
            cmd_profile0(a);
        return;
    case 36:
        if (n >= 2)
            if (wal_pdev *p = pdev_by_id(0))
                wal_pdev_set_param(p, RC_PDEV_PARAM_8A, a[1] == 0 ? 1u : 0u);
        if (n >= 4)
            g_rc_global_byte = (uint8_t)a[2];
        return;
    case 39:
        if (n == 3)
            cmd_peer_caps(a);
        return;
    case 40:
        if (n == 4)
            cmd_nss_clamp(a);
        return;
    case 41:
        if (n == 4)
            cmd_fixed_tpc(a);
        return;
    case 42:
        if (n == 2 && a[1] <= 2)
            rc_rate_preset(a[1] == 0 ? 0u : a[1] == 1 ? 2u : 1u);
        return;
    case 43:
        if (n > 7)
            cmd_profile1(a);
        return;
    case 46:
        if (n == 3)
            cmd_rate_cap(a);
        return;
    case 48:
        if (n == 2) {
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "DBG_RA_BW_PROBE_CHECK_ON_ALL_BW decision_changed cnt :%d ",
                     g_bw_probe_changed);
            if (a[1] == 0)
                g_bw_probe_changed = 0;
        }
        return;
    case 49:
        if (n == 2)
            cmd_sawf_per(a[1]);
        return;
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        if (n == 2)
            cmd_profile1_field(cmd, a[1]);
        return;
    case 59:
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "SAWF_DBG_LOG profile 1: cur_nss %d-%d alt_nss %d-%d succ_per %d max_per %d no_ack %d beta %d",
                 c.rc_probe_period_cur_nss_min[1],
                 c.rc_probe_period_cur_nss_max[1],
                 c.rc_probe_period_alt_nss_min[1],
                 c.rc_probe_period_alt_nss_max[1],
                 c.rc_probe_succ_per_thr[1],
                 c.rc_rate_max_per_thr[1],
                 c.no_ack_thr[1],
                 c.beta_exp_avg[1]);
        return;
    case 70:
        if (n == 2)
            c.legacy_in_ht = a[1] != 0;
        return;
    case 71:
        if (n > 5)
            if (rc_vdev *r = rc_vdev_get(vdev_by_id(a[1])))
                r->data_rate_code = wal_rc_make(a[2], a[3] != 0 ? a[3] - 1u : 0u, a[4]);
        return;
    case 72:
    case 74:
    case 75:
    case 76:
        if (n == 2)
            cmd_flag(cmd, a[1]);
        return;
    case 73:
        if (n == 2)
            cmd_accum(a[1]);
        return;
    case 82:
        if (n >= 2)
            cmd_mcs_ra(a, n);
        return;
    case 87:
        if (n == 3) {
            c.mcs15_cnt_enable = a[1] != 0;
            if (a[1] != 0)
                c.mcs15_cnt_limit = (uint8_t)a[2];
        }
        return;
    case 88:
        if (n == 2)
            c.ofdma_min_stay = a[1];
        return;
    default: return; /* no handler */
    }
}

/* ---- the peer rate report ------------------------------------------------------------- */

uint32_t rc_peer_rate_report_fill(const rc_node *node, const uint8_t mac[6], uint32_t mac_id, uint8_t *out)
{
    memset(out, 0, RC_RATE_REPORT_BYTES);
    const rc_peer_params &pp = node->peer_params;
    const rc_rate_obj *rs = node->rs;
    uint8_t *p = out;
    put32(p, WMI_TLV_HDR(RC_RATE_REPORT_TAG_FIXED, 20));
    put32(p + 4, (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24);
    put32(p + 8, (uint32_t)mac[4] | (uint32_t)mac[5] << 8);
    put32(p + 12, node->sw_peer_id);
    put32(p + 16, mac_id);
    put32(p + 20, pp.phymode | (uint32_t)node->rate_class << 8 | (uint32_t)pp.peer_nss << 16);
    p += 24;
    put32(p, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, RC_RATE_REPORT_SUMMARY_BYTES));
    uint8_t *sum = p + 4;
    p += 4 + RC_RATE_REPORT_SUMMARY_BYTES;
    put32(p, WMI_TLV_HDR(RC_RATE_REPORT_TAG_MID, 0));
    p += 4;
    put32(p, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, RC_RATE_REPORT_LIST_BYTES));
    uint8_t *list = p + 4;
    p += 4 + RC_RATE_REPORT_LIST_BYTES;
    for (uint32_t mi = 0; mi < RC_MASK_IDX_CNT; mi++) {
        const uint64_t m = rs != nullptr ? rs->rate_mask[mi] : 0u;
        uint16_t rix[RC_RATE_REPORT_LIST_RIX];
        uint32_t cnt = 0;
        const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, mi);
        for (uint32_t b = 0; b < 64 && cnt < RC_RATE_REPORT_LIST_RIX; b++) {
            if (!(m >> b & 1u) || first + b > WAL_RATE_LAST_RIX)
                continue;
            /* Sorted by data rate: insert. */
            const uint16_t r = (uint16_t)(first + b);
            uint32_t at = cnt;
            while (at > 0 && wal_rate_table.rows[rix[at - 1]].kbps[0] > wal_rate_table.rows[r].kbps[0]) {
                rix[at] = rix[at - 1];
                at--;
            }
            rix[at] = r;
            cnt++;
        }
        sum[3 * mi] = rs != nullptr ? (uint8_t)rs->pos[mi] : 0xFFu;
        sum[3 * mi + 1] = (uint8_t)cnt;
        sum[3 * mi + 2] = (uint8_t)mi;
        uint8_t *rec = list + RC_RATE_REPORT_LIST_REC * mi;
        rec[0] = (uint8_t)mi;
        rec[1] = (uint8_t)cnt;
        put32(rec + 4, (uint32_t)m);
        put32(rec + 8, (uint32_t)(m >> 32));
        for (uint32_t i = 0; i < RC_RATE_REPORT_LIST_RIX; i++)
            put16(rec + 12 + 2 * i, i < cnt ? rix[i] : 0xFFFFu);
    }
    put32(p, WMI_TLV_HDR(RC_RATE_REPORT_TAG_TAIL, 16));
    for (uint32_t g = 0; g < RC_GROUPS; g++) {
        const int32_t r = rc_node_cur_rix(node, g);
        put16(p + 4 + 2 * g, r >= 0 ? (uint32_t)r : 0xFFFFu);
    }
    put16(p + 14, node->nondata_rc);
    put16(p + 16, (uint32_t)(int32_t)node->rts_rix);
    p += 20;
    return (uint32_t)(p - out);
}

void rc_peer_rate_report(uint16_t sw_peer_id, const uint8_t mac[6])
{
    const rc_node *node = rc_node_of_peer_id(sw_peer_id);
    if (node == nullptr || mac == nullptr)
        return;
    wmi_evt_buf *e = wmi_event_alloc_large(RC_RATE_REPORT_BYTES);
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t mac_id = node->pdev != nullptr ? node->pdev->mac_id : 0u;
    /* A large event: its bytes are the descriptor's data. */
    const uint32_t len = rc_peer_rate_report_fill(node, mac, mac_id, static_cast<uint8_t *>(e->data));
    wmi_event_send(e, WMI_PEER_RATECODE_LIST_EVENTID, len);
}
