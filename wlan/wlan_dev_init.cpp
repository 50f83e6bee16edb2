/*
 * The host's WMI init command: from the waiting start-up to a working WLAN
 * layer.
 *
 * The WMI init table's handler runs on "WLAN RT0" (execution mode 0) and
 * hands the parsed TLVs to wlan_dev_init_cmd_process, which
 *   1. keeps a copy of the host's 336-byte resource configuration and turns
 *      it into the device's resource record (wlan_res_cfg_derive),
 *   2. runs the module init, which attaches the WAL soc and every module
 *      with sizes from that record,
 *   3. sets up each MAC's MSDU-queue mapping and runs its regulatory init,
 *   4. answers with the ready event (0x2), the soc-entry event (0x1d021),
 *      starts the debug-log service, prints the INI items and ends with the
 *      spectral capabilities (0x3004).
 *
 * Everything in the command is host input.  The resource configuration is
 * checked as a whole before anything is sized from it: a refused
 * configuration gets a ready event with status WLAN_RES_CFG_INVALID and
 * builds nothing.  The WMI init runs once: after a successful one a second
 * command is only logged; after a failed one (refused configuration, soc
 * attach or rate-control attach that failed) every later command gets the
 * failure again in a ready event and nothing half-built is touched.
 */
#include "wlan/wlan_dev_init.h"
#include "wlan/wlan_dev_init_testing.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "hostif/htt/htt_peer_id.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "phy/phyrf/phyrf_afc.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/debug/plat_sampler.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_soc.h"
#include "wlan/offload/wlan_regdb_offload.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_DEV_INIT_LOG_MODULE 6u
#define WLAN_DEV_INIT_LOG_INFO 3u
#define WLAN_DEV_INIT_LOG_ERR 1u

#define WLAN_DEV_INIT_FW_MODE_FTM 1u

/* ---- state ---------------------------------------------------------------------- */

/* The host's resource configuration as it came, and the WMI init commands
 * processed, right behind it. */
static struct {
    uint8_t copy[WLAN_RES_CFG_TLV_BYTES];
    uint16_t count;
} wlan_res_cfg_host;

static uint32_t wlan_init_state;
static uint32_t wlan_init_status;
static uint8_t wlan_reg_init_in_progress[WLAN_NUM_MACS];

uint32_t g_wlan_afc_enable;
uint32_t g_wlan_radar_320m;
wlan_ini_iteminfo *g_ini_iteminfo;

static const wlan_dev_init_ops wlan_dev_init_ops_default = {wlan_module_init};
static wlan_dev_init_ops wlan_dev_init_ops_cur = wlan_dev_init_ops_default;

void wlan_dev_init_ops_set(const wlan_dev_init_ops *ops)
{
    wlan_dev_init_ops_cur = ops ? *ops : wlan_dev_init_ops_default;
}

uint32_t wlan_dev_init_state(void) { return wlan_init_state; }
uint32_t wlan_dev_init_status(void) { return wlan_init_status; }
const uint8_t *wlan_dev_init_res_cfg_copy(void) { return wlan_res_cfg_host.copy; }
uint16_t wlan_dev_init_cmd_count(void) { return wlan_res_cfg_host.count; }

void wlan_dev_init_reset(void)
{
    memset(&wlan_res_cfg_host, 0, sizeof(wlan_res_cfg_host));
    wlan_init_state = WLAN_DEV_INIT_NONE;
    wlan_init_status = 0;
    memset(wlan_reg_init_in_progress, 0, sizeof(wlan_reg_init_in_progress));
    g_wlan_afc_enable = 0;
    g_wlan_radar_320m = 0;
}

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

using le::rd32;

/* ---- the resource record -------------------------------------------------------- */

uint32_t wlan_res_cfg_word(const uint8_t *tlv, uint32_t off)
{
    return off + 4 <= WLAN_RES_CFG_TLV_BYTES ? rd32(tlv + off) : 0;
}

uint32_t wlan_res_pow2_above(uint64_t limit, uint32_t cap)
{
    uint64_t v = 2;
    while (v <= limit && v < cap)
        v <<= 1;
    return (uint32_t)(v < cap ? v : cap);
}

static uint32_t bit(uint32_t w, uint32_t n) { return (w >> n) & 1u; }

uint32_t wlan_res_cfg_derive(const uint8_t *t, const wlan_res_cfg_env *env, wlan_res_cfg *c, wlan_res_cfg_dev *d)
{
    memset(c, 0, sizeof(*c));
    memset(d, 0, sizeof(*d));
    auto W = [t](uint32_t off) { return wlan_res_cfg_word(t, off); };

    const uint32_t V = W(0x04);
    const uint32_t M = env->num_macs;
    const uint64_t TV = (uint64_t)V * M;
    if (V == 0 || V > WLAN_RES_MAX_VDEVS || M == 0 || TV > WLAN_RES_MAX_VDEVS)
        return WLAN_RES_CFG_INVALID;

    /* The peer limit: the target's, unless it has none or the host wants
     * fewer. */
    const uint32_t host_peers = W(0x08);
    uint32_t limit = env->target_peer_limit;
    if (limit == 0 || limit > host_peers)
        limit = host_peers;
    const uint32_t extra_cfg = W(0x80) < WLAN_RES_MAX_EXTRA_PEERS ? W(0x80) : WLAN_RES_MAX_EXTRA_PEERS;
    const uint32_t extra = W(0x7c) ? extra_cfg : 0;
    const uint64_t P = (uint64_t)limit + TV + extra;
    if (P > WLAN_RES_MAX_PEERS)
        return WLAN_RES_CFG_INVALID;
    const uint64_t tids = (uint64_t)W(0x18) + 2 * TV;
    const uint64_t keys = (uint64_t)W(0x14) * (V + P) + 1;
    if (tids > WLAN_RES_MAX_TIDS || keys > WLAN_RES_MAX_KEYS)
        return WLAN_RES_CFG_INVALID;
    /* Copied counts that size pools of the module attaches. */
    const uint32_t wfc = W(0xfc) ? W(0xfc) : V;
    if (W(0x84) > WLAN_RES_MAX_MGMT_BUFS || wfc > WLAN_RES_MAX_PS_COUNT || W(0x40) > WLAN_RES_MAX_RADAR_COUNT)
        return WLAN_RES_CFG_INVALID;

    const uint32_t host = W(0x114);
    const uint32_t b0 = W(0xb0);
    const uint32_t w110 = W(0x110);
    const uint32_t cap = env->plat_cap_word;

    c->num_vdevs = V;
    /* More active vdevs than vdevs means nothing: at most V. */
    const uint32_t w144 = W(0x144);
    c->max_active_vdevs = (uint8_t)(w144 == 0 || w144 > V ? V : w144);

    c->host_flag_1 = bit(host, 1);
    c->feature_flags |= bit(host, 4) << 14;
    c->afc_flags = (uint8_t)bit(host, 7);
    d->afc_enable = (host & WLAN_RES_HOST_AFC_EN) ? 1 : 0;
    if (env->afc_local_rsvd == 1)
        c->afc_flags |= (uint8_t)(bit(host, 8) << 1 | bit(host, 9) << 2);
    c->reo_qref = bit(host, 12);
    d->radar_320m = bit(host, 13);
    d->host_support = host;

    d->peer_limit = limit;
    d->vdev_plus16 = (uint32_t)TV + 16 + extra;
    d->vdev_bitmap_words = (V + 31) / 32;
    c->num_total_vdevs = (uint8_t)TV;
    c->num_peers = (uint32_t)P;
    c->num_peers_ext = (uint32_t)P + 16;
    c->num_tids = (uint32_t)tids;
    c->num_keys = (uint32_t)keys;
    c->ast_table_size = wlan_res_pow2_above(2 * (P + W(0x5c)), WLAN_RES_MAX_AST_TABLE);
    c->ast_hash_size = wlan_res_pow2_above(2 * P, WLAN_RES_MAX_AST_HASH);

    c->w0c = W(0x0c);
    c->w10 = W(0x10);
    c->w1c = W(0x1c);
    c->const_90 = 90;
    c->const_8 = 8;
    c->num_vdev_objs = 12 * V;
    c->num_peer_objs = 5 * (uint32_t)P;
    c->w20 = W(0x20);
    c->w24 = W(0x24);
    c->w28 = W(0x28);
    c->w2c = W(0x2c);
    c->w30 = W(0x30);
    c->w34 = W(0x34);
    c->w38 = W(0x38);
    c->w68 = W(0x68);
    c->w3c = W(0x3c);
    c->num_timers = 2 * V + 25;
    c->w4c = W(0x4c);
    c->w50 = W(0x50);
    c->w54 = W(0x54);
    c->w58 = W(0x58);
    c->w5c = W(0x5c);
    c->w40 = W(0x40);
    c->w44 = W(0x44);
    c->w48 = W(0x48);
    c->w6c = W(0x6c);
    c->const_256 = 256;
    c->w70 = W(0x70);
    c->w78 = W(0x78);
    c->w84 = W(0x84);
    c->w7c = W(0x7c);
    c->num_extra_peers = extra_cfg;
    c->w88 = W(0x88);
    c->w8c = W(0x8c);
    c->w90 = W(0x90);
    c->w94 = W(0x94);
    c->wd0 = W(0xd0);
    c->wf8 = W(0xf8);
    c->wfc = wfc;
    c->wb4 = W(0xb4);
    c->flag_b0_6 = bit(b0, 6);
    c->feature_flags |= (W(0xd8) != 0 ? 1u : 0u) | bit(b0, 9) << 1 | bit(b0, 10) << 2 | bit(b0, 12) << 3 |
                        bit(b0, 14) << 4 | bit(b0, 15) << 5 | bit(b0, 19) << 6 | bit(b0, 18) << 7 |
                        bit(b0, 20) << 8 | ((w110 >> 4) & 3u) << 18 | bit(b0, 10) << 20;
    c->we8 = W(0xe8);
    c->we0 = W(0xe0);
    c->we4 = W(0xe4) == 1 ? 34 : W(0xe4);
    c->wec = W(0xec);
    c->wf0 = W(0xf0) < P ? W(0xf0) : (uint32_t)P;
    c->b0_16_17 = (uint8_t)((b0 >> 16) & 3u);
    c->w104 = (uint8_t)W(0x104);
    c->w110_0_2 = (uint8_t)(w110 & 7u);
    c->w100 = W(0x100);
    c->flag_b0_21 = bit(b0, 21);
    c->flag_b0_23 = (uint8_t)bit(b0, 23);
    c->flag_b0_27 = (uint8_t)bit(b0, 27);
    c->flag_b0_5 = (uint8_t)bit(b0, 5);
    c->w118 = (uint8_t)W(0x118);
    c->w11c = (uint8_t)W(0x11c);
    c->w120 = (uint8_t)W(0x120);
    const uint32_t cap_peers = (cap >> 10) & 0xFFFFu;
    c->peer_limit_hw = limit < cap_peers ? limit : cap_peers;
    c->plat_cap_6_9 = (uint8_t)((cap >> 6) & 0xFu);
    c->plat_byte = env->plat_byte;
    c->plat_cap_3_5 = (uint8_t)((cap >> 3) & 7u);
    c->mlo_group_enabled = env->mlo_group_enabled;
    c->mlo_both = (env->mlo_bytes[0] && env->mlo_bytes[1]) ? 1 : 0;
    c->w134 = W(0x134) & 0xFFFFu;
    c->flag_110_9 = (uint8_t)bit(w110, 9);
    c->w138 = W(0x138);
    c->flag_b0_22 = (uint8_t)bit(b0, 22);
    c->flag_110_13 = (uint8_t)bit(w110, 13);
    c->flag_110_19 = (uint8_t)bit(w110, 19);
    c->w13c = W(0x13c);
    c->w140 = W(0x140);
    c->b0_11_12 = (uint8_t)((b0 >> 11) & 3u);
    c->flag_110_14 = (uint8_t)bit(w110, 14);
    c->flag_110_15 = (uint8_t)bit(w110, 15);
    c->w148 = (uint8_t)W(0x148);
    c->w14c = (uint8_t)W(0x14c);
    c->flag_110_17 = (uint8_t)bit(w110, 17);
    return 0;
}

/* ---- MSDU-queue mapping ------------------------------------------------------------ */

void wlan_msduq_map_build(wal_pdev *pdev, const uint8_t *entries, uint32_t count, bool swap23)
{
    uint32_t *map = pdev->msduq_idx_to_flowq_type;
    uint32_t *rev = pdev->flowq_type_to_msduq_idx;
    for (uint32_t i = 0; i < WLAN_MSDUQ_ENTRIES; i++)
        map[i] = WLAN_MSDUQ_NONE;
    if (entries && count) {
        uint32_t n = count < WLAN_MSDUQ_ENTRIES ? count : WLAN_MSDUQ_ENTRIES;
        for (uint32_t k = 0; k < n; k++) {
            uint32_t w = rd32(entries + 8 * k + 4);
            uint32_t idx = w & 0xFFu;
            uint32_t type = (w >> 8) & 0xFFu;
            if (idx >= WLAN_MSDUQ_ENTRIES || (type >= HTT_MSDU_QTYPE_MAX && type != WLAN_MSDUQ_NONE) ||
                type == 4 || type == 5)
                continue;
            map[idx] = type;
        }
    } else {
        A_ASSERT(pdev->default_msduq_idx_to_flowq_type_mapping);
        for (uint32_t i = 0; i < WLAN_MSDUQ_ENTRIES; i++)
            if (pdev->default_msduq_idx_to_flowq_type_mapping[i] != 5)
                map[i] = pdev->default_msduq_idx_to_flowq_type_mapping[i];
    }
    if (swap23 && map[2] == WLAN_MSDUQ_NONE && map[3] == WLAN_MSDUQ_NONE) {
        map[2] = 0;
        map[3] = 1;
    }
    for (uint32_t i = 0; i < WLAN_MSDUQ_ENTRIES; i++)
        rev[i] = WLAN_MSDUQ_REV_NONE;
    for (uint32_t i = 0; i < WLAN_MSDUQ_ENTRIES; i++) {
        uint32_t qtype = map[i];
        if (qtype == WLAN_MSDUQ_NONE)
            continue;
        A_ASSERT(qtype < HTT_MSDU_QTYPE_MAX);
        rev[qtype] = i;
    }
}

/* The WAL pdev of MAC m: the one the resource init linked, else the soc's. */
static wal_pdev *wlan_dev_init_wal_pdev(wlan_ctx *dev, uint32_t m)
{
    wlan_pdev *p = wlan_get_pdev(dev, m);
    if (p && p->wal_dev)
        return p->wal_dev;
    return wal_soc_get_pdev(m);
}

static void wlan_dev_init_msduq(wlan_ctx *dev, uint32_t nmacs, const wmi_parsed_ent *ent)
{
    const uint8_t *entries = (const uint8_t *)ent->value;
    const uint32_t count = entries ? ent->count : 0;
    const bool swap23 = dev->res_cfg.flag_110_13 != 0;
    for (uint32_t m = 0; m < nmacs; m++) {
        wal_pdev *wp = wlan_dev_init_wal_pdev(dev, m);
        if (wp == nullptr)
            continue;
        /* With the further word set, only the first MAC takes the host's
         * entries; the others keep the device's defaults. */
        bool host = count != 0 && (ent->padded == 0 || m == 0);
        wlan_msduq_map_build(wp, host ? entries : nullptr, host ? count : 0, swap23);
    }
}

/* ---- events ------------------------------------------------------------------------- */

static void wlan_dev_ready_event_send(wlan_ctx *dev, uint32_t status)
{
    uint32_t n = dev->num_ext_macs < WLAN_MAX_EXT_MACS ? dev->num_ext_macs : WLAN_MAX_EXT_MACS;
    uint32_t len = WMI_READY_BASE_BYTES + 8 * n;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c2(len);
    if (e == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint8_t *p = e->payload;
    memset(p, 0, len);
    const wlan_res_cfg &c = dev->res_cfg;
    put32(p + 0x00, WMI_READY_FIXED_TAG << 16 | WMI_READY_FIXED_LEN);
    put32(p + WMI_READY_OFF_VERSION0, WMI_READY_VERSION0);
    put32(p + WMI_READY_OFF_VERSION1, WMI_READY_VERSION1);
    memcpy(p + WMI_READY_OFF_NAMESPACE, WMI_READY_NAMESPACE, sizeof WMI_READY_NAMESPACE - 1);
    uint32_t mac[2];
    wlan_wmi_mac_addr_to_wmi(dev->base_mac, mac);
    put32(p + WMI_READY_OFF_MAC, mac[0]);
    put32(p + WMI_READY_OFF_MAC + 4, mac[1]);
    put32(p + WMI_READY_OFF_STATUS, status);
    put32(p + 0x28, 0);
    put32(p + WMI_READY_OFF_NUM_MACS, n);
    if (c.num_vdevs != 0) {
        put32(p + WMI_READY_OFF_PEERS, dev->peer_limit);
        put32(p + WMI_READY_OFF_EXTRA_PEERS, dev->vdev_plus16);
        put32(p + WMI_READY_OFF_AST, c.ast_table_size + c.w1c - 1);
        put32(p + 0x40, c.ast_hash_size + c.w1c - 1);
        put32(p + 0x44, wlan_resource_ml_peer_count());
        put32(p + 0x48, c.max_active_vdevs);
        put32(p + 0x4C, c.peer_limit_hw);
    }
    put32(p + 0x3C, WMI_READY_BUILD_ID);
    put32(p + WMI_READY_OFF_ARRAY, WMI_TLV_TAG_ARRAY_FIXED_STRUC << 16 | 8 * n);
    for (uint32_t i = 0; i < n; i++) {
        wlan_wmi_mac_addr_to_wmi(dev->ext_macs[i], mac);
        put32(p + WMI_READY_OFF_ARRAY + 4 + 8 * i, mac[0]);
        put32(p + WMI_READY_OFF_ARRAY + 8 + 8 * i, mac[1]);
    }
    wmi_event_send(e, WMI_READY_EVENTID, len);
}

static void wlan_dev_soc_entry_event_send(void)
{
    wmi_evt_buf *e = wlan_wmi_event_alloc_c2(WMI_SOC_ENTRY_BYTES);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    memset(p, 0, WMI_SOC_ENTRY_BYTES);
    put32(p, WMI_SOC_ENTRY_FIXED_TAG << 16 | 4);
    put32(p + 8, WMI_TLV_TAG_ARRAY_STRUC << 16 | 8 * WMI_SOC_ENTRIES);
    /* The soc's host scratch-register map: an entry whose first word is 0
     * is free for the host, and the record carries its id. */
    static_assert(WAL_SOC_SCRATCH_REGS == WMI_SOC_ENTRIES, "one record per scratch register");
    const wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WMI_SOC_ENTRIES; i++) {
        if (soc->scratch_reg_map[i].word[0] != 0)
            continue;
        put32(p + 12 + 8 * i, WMI_SOC_ENTRY_TAG << 16 | 4);
        put32(p + 16 + 8 * i, soc->scratch_reg_map[i].id);
    }
    wmi_event_send(e, WMI_SOC_ENTRY_EVENTID, WMI_SOC_ENTRY_BYTES);
}

static void wlan_dev_spectral_caps_send(void)
{
    uint32_t phys[WMI_SPECTRAL_MAX_PHYS][3];
    uint32_t active = 0;
    for (uint32_t i = 0; i < WMI_SPECTRAL_MAX_PHYS; i++) {
        wal_phy_ctx_param prm{};
        if (wal_phy_get_ctx_param(i, (uint32_t *)&prm) != 0)
            continue;
        uint32_t lo = prm.low_2ghz_chan ? prm.low_2ghz_chan : prm.low_5ghz_chan;
        uint32_t hi = prm.high_5ghz_chan ? prm.high_5ghz_chan : prm.high_2ghz_chan;
        phys[active][0] = i;
        phys[active][1] = lo;
        phys[active][2] = hi;
        active++;
    }
    const uint32_t len = 8 + 4 + 16 * active;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c2(len);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    put32(p, WMI_SPECTRAL_CAPS_FIXED_TAG << 16 | 4);
    put32(p + 4, active);
    put32(p + 8, WMI_TLV_TAG_ARRAY_STRUC << 16 | 16 * active);
    for (uint32_t k = 0; k < active; k++) {
        uint8_t *r = p + 12 + 16 * k;
        put32(r, WMI_SPECTRAL_CAPS_PHY_TAG << 16 | 12);
        put32(r + 4, phys[k][0]);
        put32(r + 8, phys[k][1]);
        put32(r + 12, phys[k][2]);
    }
    wmi_event_send(e, WMI_SPECTRAL_CAPABILITIES_EVENTID, len);
    WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO, "**WMI_SPECTRAL_CAPABILITIES_EVENTID**");
}

/* ---- debug log and INI items ----------------------------------------------------------- */

static const msg_const wlan_dev_init_diag_ftm = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                                 "wlan_dev_init:WLAN firmware in FTM mode"};
static const msg_const wlan_dev_init_diag_mission = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                                     "wlan_dev_init:WLAN firmware in mission mode"};

static void wlan_dev_dbglog_init(void)
{
    diag_msg_send_n(platform_get_fw_mode() == WLAN_DEV_INIT_FW_MODE_FTM ? &wlan_dev_init_diag_ftm
                                                                       : &wlan_dev_init_diag_mission,
                    0);
    wlan_log_init();
}

#define WLAN_INI_ROAM_KEYS(K)                                                                                   \
    K(RoamAPScore_RSSIWeight) K(RoamAPScore_CUWeight) K(RoamAPScore_Band1_RSSIFactorValue1)                    \
    K(RoamAPScore_Band1_RSSIFactorScore1) K(RoamAPScore_Band1_RSSIFactorValue2)                                \
    K(RoamAPScore_Band1_RSSIFactorScore2) K(RoamAPScore_Band1_RSSIFactorValue3)                                \
    K(RoamAPScore_Band1_RSSIFactorScore3) K(RoamAPScore_Band1_RSSIFactorValue4)                                \
    K(RoamAPScore_Band1_RSSIFactorScore4) K(RoamAPScore_Band1_RSSIFactorValue5)                                \
    K(RoamAPScore_Band1_RSSIFactorScore5) K(RoamAPScore_Band2_RSSIFactorValue1)                                \
    K(RoamAPScore_Band2_RSSIFactorScore1) K(RoamAPScore_Band2_RSSIFactorValue2)                                \
    K(RoamAPScore_Band2_RSSIFactorScore2) K(RoamAPScore_Band2_RSSIFactorValue3)                                \
    K(RoamAPScore_Band2_RSSIFactorScore3) K(RoamAPScore_Band2_RSSIFactorValue4)                                \
    K(RoamAPScore_Band2_RSSIFactorScore4) K(RoamAPScore_Band2_RSSIFactorValue5)                                \
    K(RoamAPScore_Band2_RSSIFactorScore5) K(RoamAPScore_Band3_RSSIFactorValue1)                                \
    K(RoamAPScore_Band3_RSSIFactorScore1) K(RoamAPScore_Band3_RSSIFactorValue2)                                \
    K(RoamAPScore_Band3_RSSIFactorScore2) K(RoamAPScore_Band3_RSSIFactorValue3)                                \
    K(RoamAPScore_Band3_RSSIFactorScore3) K(RoamAPScore_Band3_RSSIFactorValue4)                                \
    K(RoamAPScore_Band3_RSSIFactorScore4) K(RoamAPScore_Band1_CUFactorValue1)                                  \
    K(RoamAPScore_Band1_CUFactorScore1) K(RoamAPScore_Band1_CUFactorValue2) K(RoamAPScore_Band1_CUFactorScore2) \
    K(RoamAPScore_Band2_CUFactorValue1) K(RoamAPScore_Band2_CUFactorScore1)                                    \
    K(RoamAPScore_Band2_CUFactorValue2) K(RoamAPScore_Band2_CUFactorScore2)                                    \
    K(RoamAPScore_Band3_CUFactorValue1) K(RoamAPScore_Band3_CUFactorScore1)                                    \
    K(RoamAPScore_Band3_CUFactorValue2) K(RoamAPScore_Band3_CUFactorScore2) K(RoamNCHO_Trigger)                \
    K(RoamNCHO_Delta) K(RoamNCHO_FullScanPeriod) K(RoamNCHO_PartialScanPeriod)                                 \
    K(RoamNCHO_ActiveCH_DwellTime) K(RoamNCHO_PassiveCH_DwellTime) K(RoamNCHO_HomeTime) K(RoamNCHO_AwayTime)  \
    K(RoamWTC_ScanMode) K(RoamWTC_HandlingRSSIThreshold) K(RoamWTC_24GCandiRSSIThreshold)                      \
    K(RoamWTC_5GCandiRSSIThreshold) K(RoamWTC_6GCandiRSSIThreshold) K(RoamBTCoex_ScoreWeight)                  \
    K(RoamBTCoex_ETPWeight) K(RoamBTCoex_TargetMinRSSI) K(RoamBTCoex_Delta) K(RoamBTCoex_ThresholdTime)        \
    K(RoamCU_24DefaultCU) K(RoamCU_5DefaultCU) K(RoamCU_6DefaultCU)

enum {
#define WLAN_INI_ENUM(k) WLAN_INI_K_##k,
    WLAN_INI_ROAM_KEYS(WLAN_INI_ENUM)
#undef WLAN_INI_ENUM
        WLAN_INI_K_COUNT
};
static_assert(WLAN_INI_K_COUNT == WLAN_INI_ITEMS, "63 roaming keys");

static const char *const wlan_ini_keys[] = {
#define WLAN_INI_NAME(k) #k,
    WLAN_INI_ROAM_KEYS(WLAN_INI_NAME)
#undef WLAN_INI_NAME
};

static void wlan_ini_log_key(uint32_t key, int32_t v)
{
    switch (key) {
#define WLAN_INI_CASE(k)                                                                                        \
    case WLAN_INI_K_##k:                                                                                        \
        WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO, #k " = %d", v);                             \
        break;
        WLAN_INI_ROAM_KEYS(WLAN_INI_CASE)
#undef WLAN_INI_CASE
    default:
        break;
    }
}

void wlan_ini_print_items(void)
{
    if (g_ini_iteminfo == nullptr) {
        WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO,
                 "g_ini_iteminfo is not allocated. No need to print");
        return;
    }
    for (uint32_t i = 0; i < WLAN_INI_ITEMS; i++) {
        const wlan_ini_iteminfo &it = g_ini_iteminfo[i];
        /* The name field need not be terminated: compare within it only. */
        const size_t len = strnlen(it.name, sizeof(it.name));
        if (it.value == nullptr || (len == 31 && memcmp(it.name, "print_item_handler_result_dummy", 31) == 0))
            continue;
        for (uint32_t k = 0; k < WLAN_INI_K_COUNT; k++)
            if (strlen(wlan_ini_keys[k]) == len && memcmp(it.name, wlan_ini_keys[k], len) == 0) {
                wlan_ini_log_key(k, *it.value);
                break;
            }
    }
}

/* ---- the command ------------------------------------------------------------------------ */

static void wlan_dev_init_fail(wlan_ctx *dev, uint32_t status)
{
    wlan_init_state = WLAN_DEV_INIT_FAILED;
    wlan_init_status = status;
    WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_ERR, "WMI init failed: status %d", status);
    wlan_dev_ready_event_send(dev, status);
}

void wlan_dev_init_cmd_process(wmi_parsed_ent *tlvs)
{
    if (tlvs == nullptr || tlvs[WMI_INIT_TLV_RES_CFG].value == nullptr)
        return;
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (wlan_init_state == WLAN_DEV_INIT_DONE) {
        WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_ERR, "WMI init: already initialised, ignored");
        return;
    }
    if (wlan_init_state == WLAN_DEV_INIT_FAILED) {
        /* Half-built modules are never touched again: the host hears the
         * first failure once more. */
        WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_ERR, "WMI init: refused after failure %d",
                 wlan_init_status);
        wlan_dev_ready_event_send(dev, wlan_init_status);
        return;
    }

    memcpy(wlan_res_cfg_host.copy, tlvs[WMI_INIT_TLV_RES_CFG].value, WLAN_RES_CFG_TLV_BYTES);
    wlan_res_cfg_host.count++;

    const uint32_t nmacs = dev->dev_count < WLAN_NUM_MACS ? dev->dev_count : WLAN_NUM_MACS;
    wlan_res_cfg_env env{};
    env.num_macs = nmacs;
    env.target_peer_limit = platform_get_fw_mode() == WLAN_DEV_INIT_FW_MODE_FTM ? WLAN_RES_TARGET_PEER_LIMIT_FTM
                                                                               : WLAN_RES_TARGET_PEER_LIMIT;
    env.plat_cap_word = dev->cap_word;
    env.plat_byte = dev->plat_byte;
    env.afc_local_rsvd = plat_ctx.afc_local_rsvd;
    env.mlo_group_enabled = plat_mlo_group_enabled() ? 1 : 0;
    wlan_res_cfg cfg;
    wlan_res_cfg_dev d;
    uint32_t status = wlan_res_cfg_derive(wlan_res_cfg_host.copy, &env, &cfg, &d);
    if (status != 0) {
        memset(&dev->res_cfg, 0, sizeof(dev->res_cfg));
        wlan_dev_init_fail(dev, status);
        return;
    }

    dev->res_cfg = cfg;
    dev->peer_limit = d.peer_limit;
    dev->vdev_plus16 = d.vdev_plus16;
    dev->vdev_bitmap_words = d.vdev_bitmap_words;
    if (nmacs)
        dev->res_w38_lo = (uint8_t)cfg.w38;
    if (wlan_pdev *p0 = wlan_get_pdev(dev, 0)) {
        p0->res_w60 = wlan_res_cfg_word(wlan_res_cfg_host.copy, 0x60);
        p0->res_w64 = wlan_res_cfg_word(wlan_res_cfg_host.copy, 0x64);
    }
    g_wlan_afc_enable = d.afc_enable;
    g_wlan_radar_320m = d.radar_320m;
    const uint32_t afc = cfg.afc_flags;
    WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO, "AFC: afc_local_rsvd:%d dis_timer:%d dis_req_id=%d",
             (uint32_t)env.afc_local_rsvd, (afc >> 1) & 1u, (afc >> 2) & 1u);
    /* The AFC timers and the response's request-id check follow the
     * host's switches. */
    afc_local_rsvd = env.afc_local_rsvd;
    g_afc_timer_disabled = (uint8_t)((afc >> 1) & 1u);
    g_afc_reqid_check_disabled = (uint8_t)((afc >> 2) & 1u);
    WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO, "REO_QREF: Host support : %d ", d.host_support);
    WLAN_LOG(WLAN_DEV_INIT_LOG_MODULE, WLAN_DEV_INIT_LOG_INFO, "BANG RADAR 320M: Host support : %d ", d.radar_320m);
    /* The host's choice of HTT peer-id layout. */
    htt_tgt_peer_id_layout_set((cfg.feature_flags & WLAN_RES_FEAT_HTT_MASK) >> WLAN_RES_FEAT_HTT_SHIFT);
    /* and of its peer map and unmap formats, which every later peer map
     * follows; a format the image does not build sends nothing. */
    wal_soc_get()->htt_peer_fmt_ver =
        wlan_res_cfg_word(wlan_res_cfg_host.copy, WLAN_RES_HTT_PEER_FMT_OFF) & WLAN_RES_HTT_PEER_FMT_MASK;

    wlan_module_init_args args{};
    args.host_params = (const uint8_t *)tlvs[WMI_INIT_TLV_HOST_PARAMS].value;
    args.num_host_params = args.host_params ? tlvs[WMI_INIT_TLV_HOST_PARAMS].count : 0;
    args.hw_mode = (const uint8_t *)tlvs[WMI_INIT_TLV_HW_MODE].value;
    args.band_to_mac = (const uint8_t *)tlvs[WMI_INIT_TLV_BAND_TO_MAC].value;
    args.num_band_to_mac = args.band_to_mac ? tlvs[WMI_INIT_TLV_BAND_TO_MAC].count : 0;
    status = wlan_dev_init_ops_cur.module_init(dev, &args);
    if (status != 0) {
        wlan_dev_init_fail(dev, status);
        return;
    }
    wlan_init_state = WLAN_DEV_INIT_DONE;
    wlan_init_status = 0;

    wlan_dev_init_msduq(dev, nmacs, &tlvs[WMI_INIT_TLV_MSDUQ_MAP]);
    const uint32_t chan_prio = (cfg.feature_flags & WLAN_RES_FEAT_REG_CHAN_PRIO) ? 1 : 0;
    for (uint32_t m = 0; m < nmacs; m++) {
        wlan_reg_init_in_progress[m] = 1;
        wlan_regdb_init(dev, m, chan_prio);
        wlan_reg_init_in_progress[m] = 0;
    }

    wlan_dev_ready_event_send(dev, 0);
    wlan_dev_soc_entry_event_send();
    wlan_dev_dbglog_init();
    /* The sampler's step and snapshot timers, on this thread: the first
     * snapshot, 5 s on, tells the host where the snapshots are. */
    plat_sampler_timers_config();
    wlan_ini_print_items();
    wlan_dev_spectral_caps_send();
}
