/*
 * vdev up.
 *
 * The vdev command table calls wlan_vdev_up on "WLAN RT0" for host
 * command 0x5005, after counting it.  Up reads the host's BSSID,
 * association id and MBSSID parameters, checks them against the vdev's
 * role, brings the WAL vdev up and then does the mode's own work: the
 * station's power-save and pause delay, the AP's beacon timing, the end
 * of its start-time pause and the probe-request hook of the beacon
 * offload (offload manager name id 7, offload_flags bit 4; down removes
 * it).  It ends by telling the vdev's event
 * handlers (event 1) and the MAC's threads (notification 4).  Up sends the
 * host nothing; a refusal is a log record and an error trace.
 *
 * Everything up checks that could leave a vdev half-configured is checked
 * before the first change of state that down would have to undo: a vdev
 * that is not started, a host BSSID or association id the WAL would refuse,
 * and a station without its BSS peer all stop up with the vdev not up.
 * The up flags and the device's counters change once per transition, so
 * a repeated up only counts the command.
 */
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_tbtt.h"

#define VDEV_UP_LOG_MODULE 21u
#define VDEV_UP_LOG_INFO 1u
#define VDEV_UP_LOG_ERR 5u

/* WAL vdev parameters written by up. */
#define WAL_PARAM_MBSSID_TX 0x2Au
#define WAL_PARAM_MBSSID_FLAG 0x46u
/* Host vdev parameters up applies. */
#define VDEV_PARAM_BCN_TX_OFFSET 0x54u
#define VDEV_PARAM_EMA_ENABLE 0x76u
#define VDEV_PARAM_EMA_COUNT 0x77u

/* Largest pause delay a station runs with (µs). */
#define STA_PAUSE_DELAY_CAP_US 12000u
/* Lowest power-save parameter 9 (µs). */
#define STA_PS_PARAM9_MIN 1250u
/* vdev_state bit 10: the vdev runs on channel-time requests. */
#define VDEV_STATE_CHREQ (1u << 10)
/* The first-beacon timer of a station: beacon interval (TU) x 2000 us. */
#define STA_UP_BCN_TIMER_FACTOR 2000u
/* ctrl_flags2 bits the station up step clears. */
#define CTRL2_STA_UP_CLEAR ((1u << 1) | (1u << 2))
/* Receive-filter reasons. */
#define RX_FILTER_STA_UP 0x40u
/* offload_flags bit 2: a non-data handler the station up gives back. */
#define OFFLD_STA_NDP_HDLR (1u << 2)
/* Module whose pause an AP start holds until up. */
#define PAUSE_MOD_AP_START WLAN_PAUSE_MOD_VDEV_START
/* An AP sub-type that keeps its start-time pause. */
#define AP_SUBTYPE_KEEP_PAUSE 7u
#define MAX_ASSOC_ID 2007u
/* The start configuration's bit for dynamic SMPS (mode 2; else 3). */
#define START_CFG_SMPS_DYN 0x8u

static wlan_vdev_up_info g_info[WLAN_VDEV_TBL_SLOTS];
static wlan_vdev_up_counters g_cnt;
static wlan_vdev_up_cfg g_cfg;
/* The device's default BSS records, one per slot, for vdevs up runs on
 * before any BSS record was attached. */
static wlan_bss_info g_dflt_bss[WLAN_VDEV_TBL_SLOTS];

static const wlan_vdev_up_ops k_default_ops = {wal_vdev_up, wal_vdev_start};
static wlan_vdev_up_ops g_ops = k_default_ops;

void wlan_vdev_up_ops_set(const wlan_vdev_up_ops *ops)
{
    g_ops = ops != nullptr ? *ops : k_default_ops;
}

static void cfg_defaults(void)
{
    g_cfg = wlan_vdev_up_cfg{};
    g_cfg.sta_pause_delay_2g = STA_PAUSE_DELAY_CAP_US;
    g_cfg.sta_pause_delay_5g = STA_PAUSE_DELAY_CAP_US;
    g_cfg.nss = 1;
    g_cfg.max_bcn_size = 1500;
}

static struct up_cfg_init {
    up_cfg_init() { cfg_defaults(); }
} g_cfg_init;

using le::rd32;

/* The two-word WMI form of an address into bytes. */
static void mac_from_words(const uint8_t *w, uint8_t mac[6])
{
    mac[0] = w[0];
    mac[1] = w[1];
    mac[2] = w[2];
    mac[3] = w[3];
    mac[4] = w[4];
    mac[5] = w[5];
}

static uint32_t mac_w0(const uint8_t *m)
{
    return (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
}

static uint32_t mac_w1(const uint8_t *m)
{
    return (uint32_t)m[4] | (uint32_t)m[5] << 8;
}

static bool mac_is_zero(const uint8_t *m)
{
    return (m[0] | m[1] | m[2] | m[3] | m[4] | m[5]) == 0;
}

/* ---- records ----------------------------------------------------------------------- */

wlan_vdev_up_info *wlan_vdev_up_info_get(const wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    return &g_info[vdev->vdev_id];
}

const wlan_vdev_up_counters *wlan_vdev_up_counters_get(void)
{
    return &g_cnt;
}

wlan_vdev_up_cfg *wlan_vdev_up_cfg_get(void)
{
    return &g_cfg;
}

void wlan_vdev_up_reset(void)
{
    memset(g_info, 0, sizeof(g_info));
    memset(g_dflt_bss, 0, sizeof(g_dflt_bss));
    g_cnt = wlan_vdev_up_counters{};
    cfg_defaults();
}

static void dec8(uint8_t *c)
{
    if (*c > 0)
        (*c)--;
}

void wlan_vdev_up_count(wlan_vdev *vdev)
{
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (info == nullptr)
        return;
    if ((vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0) {
        vdev->vdev_state |= WLAN_VDEV_STATE_UP;
        vdev->is_up = 1;
        g_cnt.dev_up++;
        if (vdev->mac_id < 2)
            g_cnt.mac_up[vdev->mac_id]++;
    }
    if ((vdev->ic_opmode == WLAN_IC_OPMODE_AP || vdev->ic_opmode == WLAN_IC_OPMODE_IBSS) && !info->beaconing &&
        vdev->mac_id < 2) {
        info->beaconing = 1;
        g_cnt.mac_beaconing[vdev->mac_id]++;
    }
}

void wlan_vdev_up_count_move(const wlan_vdev *vdev, uint32_t old_mac, uint32_t new_mac)
{
    if (vdev == nullptr || old_mac >= 2 || new_mac >= 2 || g_cnt.mac_up[old_mac] == 0)
        return;
    g_cnt.mac_up[old_mac]--;
    g_cnt.mac_up[new_mac]++;
    const wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (info != nullptr && info->beaconing && g_cnt.mac_beaconing[old_mac] != 0) {
        g_cnt.mac_beaconing[old_mac]--;
        g_cnt.mac_beaconing[new_mac]++;
    }
}

void wlan_vdev_up_uncount(wlan_vdev *vdev)
{
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0)
        return;
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    vdev->is_up = 0;
    dec8(&g_cnt.dev_up);
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (vdev->mac_id < 2) {
        dec8(&g_cnt.mac_up[vdev->mac_id]);
        if (info != nullptr && info->beaconing)
            dec8(&g_cnt.mac_beaconing[vdev->mac_id]);
    }
    if (info != nullptr)
        info->beaconing = 0;
}

/* ---- the command ------------------------------------------------------------------------ */

/* Bytes of the fixed part up needs (through profile_num); the flags word
 * after it is read when present. */
#define UP_FIXED_MIN 32u

uint32_t wlan_vdev_up_cmd_decode(const wmi_parsed_ent *cmd, wlan_vdev_up_cmd *out)
{
    const uint8_t *f = wlan_vdev_cmd_fixed(cmd, UP_FIXED_MIN);
    if (f == nullptr || out == nullptr)
        return 14;
    const uint32_t len = rd32(f - 4) & 0xFFFFu;
    memset(out, 0, sizeof(*out));
    out->vdev_id = rd32(f);
    out->aid = rd32(f + 4);
    mac_from_words(f + 8, out->bssid);
    mac_from_words(f + 16, out->trans_bssid);
    out->trans_bssid_w0 = rd32(f + 16);
    out->profile_idx = rd32(f + 24);
    out->profile_num = rd32(f + 28);
    out->flags = len >= UP_FIXED_MIN + 4 ? rd32(f + 32) : 0;
    return 0;
}

/* The low 32 bits of an address, most significant byte first. */
static uint32_t mac_low32_be(const uint8_t *m)
{
    return (uint32_t)m[2] << 24 | (uint32_t)m[3] << 16 | (uint32_t)m[4] << 8 | (uint32_t)m[5];
}

uint32_t wlan_vdev_mbssid_check(const uint8_t *bssid, const uint8_t *trans_bssid, uint32_t profile_idx,
                                uint32_t profile_num)
{
    if (bssid == nullptr || trans_bssid == nullptr || profile_num == 0)
        return 0;
    const uint32_t n = profile_num;
    const uint64_t lhs = ((uint64_t)(mac_low32_be(trans_bssid) & (n - 1)) + profile_idx) % n;
    return lhs == (uint64_t)(mac_low32_be(bssid) & (n - 1)) ? 1u : 0u;
}

/* ---- the steps ---------------------------------------------------------------------------- */

uint32_t wlan_vdev_sta_ps_param9(uint32_t bmiss_intval)
{
    const uint32_t half = bmiss_intval / 2;
    return half > STA_PS_PARAM9_MIN ? half : STA_PS_PARAM9_MIN;
}

void wlan_vdev_sta_up(wlan_vdev *vdev, uint32_t aid)
{
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (info == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    /* A suspended multi-link link keeps its channel time as the MLO
     * manager left it and asks no beacon resync. */
    const bool suspended = wlan_vdev_mlo_test_flag2(vdev) != 0;
    /* The station's channel time: posted once, kept across a repeated up. */
    const wlan_vdev_sched *sc = wlan_vdev_sched_get(vdev);
    if (!suspended && sc != nullptr && sc->hp_req == nullptr && sc->lp_req == nullptr)
        wlan_vdev_post_hp_lp_chreq(vdev);
    /* The vdev manager's own beacon-miss module lets detection run from
     * up on (start and channel events hold it). */
    if (vdev->swbmiss != nullptr)
        wlan_swbmiss_enable(vdev->swbmiss, WLAN_SWBMISS_MOD_VDEV);
    /* The station's beacon offload: the beacon core keeps its wake
     * schedule from the connection on. */
    if (wlan_beacon_offload_start(vdev, WLAN_BCN_OFFLOAD_STA, 1) != 0)
        cmnos_error_trace_record();
    info->aid = (uint16_t)(aid & WLAN_VDEV_UP_AID_MASK);
    if (!suspended)
        BEACON_RESYNC_ARBITER_REQUEST(
            vdev, WLAN_BCN_RESYNC_CLIENT_VDEV_MGR, reinterpret_cast<const void *>(&wlan_vdev_sta_up));
    info->ps_param9 = wlan_vdev_sta_ps_param9(info->bmiss_intval);
    if (sc != nullptr && (sc->hp_req != nullptr || sc->lp_req != nullptr)) {
        vdev->vdev_state |= (uint16_t)VDEV_STATE_CHREQ;
        /* The first beacon is looked for within two thousand beacon
         * intervals' worth of microseconds. */
        if (vdev->bcn_core != nullptr && vdev->bss_info != nullptr) {
            (void)cmnos_timer_disarm(&vdev->bcn_core->timer_a);
            wlan_vdev_timer_arm_oneshot(&vdev->bcn_core->timer_a,
                                        (uint32_t)vdev->bss_info->bcn_intval * STA_UP_BCN_TIMER_FACTOR);
        }
    }
    /* The vdev's own beacon-miss client hears every event from now on,
     * beacons received again among them. */
    if (vdev->swbmiss != nullptr && wlan_swbmiss_client_mask_all(vdev->swbmiss, vdev) != 0)
        cmnos_error_trace_record();
    /* An AP sharing the MAC places its beacons around this station's. */
    wlan_vdev_ap_tbtt_config(vdev->mac_id);
    /* The station's quiet context, idle until its AP announces a quiet
     * period; down frees it. */
    if (wlan_quiet_ie_sta_init(vdev) != 0)
        cmnos_error_trace_record();
    /* The station follows the device's concurrency. */
    wlan_vdev_sta_concurrency_register(vdev);
    /* Its WAL vdev's timer and TSF events, and its BSS peer's first
     * event. */
    wlan_vdev_sta_up_events_register(vdev);
    wlan_vdev_bits_clear(&vdev->ctrl_flags2, CTRL2_STA_UP_CLEAR);
    if (suspended) {
        /* The link sleeps until the MLO manager resumes it, following no
         * beacons meanwhile. */
        if (g_wlan_bcn_offload_release)
            wlan_beacon_offload_list_release(vdev);
        if (vdev->pm_client != nullptr)
            wlan_vdev_pm_arb_client_clear(vdev->pm_client->owner, vdev->pm_client);
        wlan_vdev_mlo_wal_link_state(vdev, 1);
    }
}

/* The command's MBSSID parameters, taken by the vdev's role. */
static void up_mbssid(wlan_vdev *vdev, wlan_vdev_up_info *info, const wlan_vdev_up_cmd *c)
{
    memset(info->trans_bssid, 0, sizeof(info->trans_bssid));
    info->profile_idx = 0;
    info->profile_num = 0;
    info->up_flag_bit0 = (uint8_t)(c->flags & 1u);
    info->mbssid_detect &= (uint8_t)~(WLAN_VDEV_MBSSID_DETECT_NON_TX | WLAN_VDEV_MBSSID_DETECT_TX);
    wal_vdev *wv = vdev->wal_vdev_ptr;

    if (vdev->vdev_flags & WLAN_VDEV_FLAG_MBSSID_TX) {
        if (wv != nullptr)
            wal_vdev_set_param(wv, WAL_PARAM_MBSSID_TX, 1);
        memcpy(info->trans_bssid, c->bssid, 6);
        return;
    }
    if (vdev->vdev_flags & WLAN_VDEV_FLAG_MBSSID_NON_TX) {
        info->profile_idx = c->profile_idx;
        info->profile_num = c->profile_num;
        memcpy(info->trans_bssid, c->trans_bssid, 6);
        if (wv != nullptr)
            wal_vdev_set_param(wv, WAL_PARAM_MBSSID_TX, 0);
        /* The WAL keeps both as bytes: a set that does not fit, or an index
         * outside the set, is the host's mistake and not kept. */
        if (c->profile_num == 0 || c->profile_num > 0xFFu || c->profile_idx >= c->profile_num) {
            WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "WLAN_DISPATCH_VDEV_UP !!!host sends wrong MBSSID param!!!");
            info->profile_idx = 0;
            info->profile_num = 0;
        }
        return;
    }
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA || vdev->sub_opmode != 0)
        return;
    info->profile_idx = c->profile_idx;
    info->profile_num = c->profile_num;
    bool detect = false;
    if (c->trans_bssid_w0 == WLAN_VDEV_UP_DETECT) {
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO, "WLAN_DISPATCH_VDEV_UP detect non_tx");
        info->mbssid_detect |= WLAN_VDEV_MBSSID_DETECT_NON_TX;
        detect = true;
    }
    if (c->profile_num == WLAN_VDEV_UP_DETECT) {
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO, "WLAN_DISPATCH_VDEV_UP detect tx");
        info->mbssid_detect |= WLAN_VDEV_MBSSID_DETECT_TX;
        detect = true;
    }
    if (detect || mac_is_zero(c->trans_bssid) || c->profile_idx == 0 || c->profile_num == 0)
        return;
    memcpy(info->trans_bssid, c->trans_bssid, 6);
    if (!wlan_vdev_mbssid_check(c->bssid, c->trans_bssid, c->profile_idx, c->profile_num))
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "WLAN_DISPATCH_VDEV_UP !!!host sends wrong MBSSID param!!!");
}

/* The host's BSSID and association id as the WAL will take them; a refusal
 * there would leave the vdev counted up without a BSS. */
static bool up_bss_ok(const wlan_vdev *vdev, const wlan_vdev_up_cmd *c)
{
    if ((c->aid & 0x3FFFu) > MAX_ASSOC_ID)
        return false;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR)
        return true;
    if (mac_is_zero(c->bssid))
        return false;
    if ((vdev->ic_opmode == WLAN_IC_OPMODE_STA || vdev->ic_opmode == WLAN_IC_OPMODE_IBSS) && (c->bssid[0] & 1u))
        return false;
    return true;
}

static wal_pdev *wal_pdev_of(const wlan_vdev *vdev)
{
    return vdev->wal_vdev_ptr != nullptr ? vdev->wal_vdev_ptr->pdev : nullptr;
}

/* The BSS record up fills: the vdev's own, else the device's default. */
static wlan_bss_info *up_bss_info(wlan_vdev *vdev)
{
    if (vdev->bss_info != nullptr)
        return vdev->bss_info;
    wlan_bss_info *b = &g_dflt_bss[vdev->vdev_id];
    memset(b, 0, sizeof(*b));
    const wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    if (si != nullptr && (si->chan.hdr[0] & 1u)) {
        b->chan_mhz = si->chan.chan.chan_mhz;
        b->band_center_freq1 = si->chan.chan.band_center_freq1;
        b->phymode = si->chan.chan.phy_mode;
    }
    vdev->bss_info = b;
    return b;
}

/* The station's pause delay for its band, capped for the running delay. */
static void up_sta_pause_delay(wlan_vdev *vdev)
{
    const uint32_t mhz = vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0;
    const uint32_t d = mhz > 2999u ? g_cfg.sta_pause_delay_5g : g_cfg.sta_pause_delay_2g;
    vdev->max_pause_delay_us = d;
    vdev->pause_delay_us = d < STA_PAUSE_DELAY_CAP_US ? d : STA_PAUSE_DELAY_CAP_US;
}

/* The AP's beacon-time work and the end of its start-time pause. */
static void up_ap(wlan_vdev *vdev)
{
    if (vdev->sub_opmode != AP_SUBTYPE_KEEP_PAUSE && (vdev->pause_bitmap != 0))
        (void)_wlan_vdev_unpause(vdev, PAUSE_MOD_AP_START, nullptr, nullptr);
    const uint32_t hp = wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_HP_STATE_MASK;
    if (hp == WLAN_VDEV_HP_STATE_RUNNING && vdev->hp_chreq != nullptr) {
        resmgr *rm = resmgr_get();
        if (rm != nullptr)
            resmgr_chreq_stop_delete(rm, static_cast<resmgr_chreq *>(vdev->hp_chreq), RESMGR_CHREQ_STOP);
    } else {
        wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK);
        wlan_vdev_bits_set(&vdev->ctrl_flags,
                           vdev->hp_chreq != nullptr ? WLAN_VDEV_HP_STATE_PENDING : WLAN_VDEV_HP_STATE_RUNNING);
    }
    wlan_vdev_set_param(vdev, VDEV_PARAM_BCN_TX_OFFSET, 50);
    /* The access point beacons at its own TBTT: the WAL gives it a beacon
     * slot beside the other access points of its MAC. */
    wlan_vdev_wal_tbtt_update(vdev, 0);
    if ((wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_HP_STATE_MASK) == WLAN_VDEV_HP_STATE_RUNNING)
        wlan_vdev_ap_tbtt_config(vdev->mac_id);
    /* The beacon offload answers the access point's probe requests. */
    if (!(vdev->offload_flags & WLAN_VDEV_OFFLD_PRB_HOOK) && offldmgr_is_init() &&
        offldmgr_register_nondata(WLAN_PRB_OFFLD_NAME_ID,
                                  wlan_probe_req_offload,
                                  vdev->dev != nullptr ? vdev->dev : g_pdev_p,
                                  OFLD_FRM_PROBE_REQ & ~OFLD_FRM_MGMT) == 0)
        vdev->offload_flags |= WLAN_VDEV_OFFLD_PRB_HOOK;
    if (g_cfg.ema_count > 1) {
        wlan_vdev_set_param(vdev, VDEV_PARAM_EMA_ENABLE, 1);
        wlan_vdev_set_param(vdev, VDEV_PARAM_EMA_COUNT, g_cfg.ema_count);
    }
}

void wlan_vdev_sta_smps_cfg(wlan_vdev *vdev, uint32_t val0, uint32_t val1, const void *link)
{
    wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    if (si == nullptr)
        return;
    si->smps.sta_val0 = val0;
    si->smps.send_action = wlan_mgmt_send_action_cb;
    si->smps.sta_val1 = val1;
    const auto *l = static_cast<const resmgr_vc_link *>(link);
    if (l != nullptr && l->smps_cfg != nullptr && l->smps_cfg != &si->smps)
        memcpy(l->smps_cfg, &si->smps, sizeof(si->smps));
}

/* SMPS on the vdev's channel: a station whose access point speaks HT, VHT
 * or HE, an access point or IBSS on a VHT, HE or EHT PHY mode, each with
 * more than one stream on the device and more than one chain on the vdev,
 * marks its link SMPS-capable, which starts SMPS on the channel. */
static void up_smps_link(wlan_vdev *vdev, const wlan_bss_info *bss)
{
    const wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
    const wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    auto *link = static_cast<resmgr_vc_link *>(vdev->resmgr_link);
    resmgr *rm = resmgr_get();
    if (dev == nullptr || si == nullptr || link == nullptr || rm == nullptr || si->rx_streams[0] < 2u ||
        wlan_smps_vdev_get(vdev) == nullptr)
        return;
    /* While the MACs' capability words report no streams, the vdev's own
     * streams (checked by the start) decide alone. */
    if (dev->max_streams == 1u)
        return;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA) {
        const uint32_t f = vdev->bss_peer != nullptr ? vdev->bss_peer->peer_flags : 0u;
        if ((f & (1u << 10 | 1u << 12 | 1u << 25)) == 0)
            return;
        resmgr_vc_link_set_smps_valid(rm, link);
        wlan_vdev_sta_smps_cfg(
            vdev, (wlan_vdev_start_cfg_get()->smps_cfg & START_CFG_SMPS_DYN) ? 2u : 3u, si->rx_streams[0], link);
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO, "VDEV RESMGR_LINK_ATTR_SMPS_VALID Peer_flags:%d", f);
        return;
    }
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP && vdev->ic_opmode != WLAN_IC_OPMODE_IBSS)
        return;
    const uint32_t m = bss->phymode;
    if (!((m >= 8u && m <= 15u) || (m >= 17u && m <= 23u)))
        return;
    resmgr_vc_link_set_smps_valid(rm, link);
    WLAN_LOG(VDEV_UP_LOG_MODULE,
             VDEV_UP_LOG_INFO,
             "VDEV RESMGR_LINK_ATTR_SMPS_VALID VHT mode:%d",
             (m == 14u || m == 15u || m == 19u || m == 20u) ? 1u : 0u);
}

void wlan_vdev_up(const wmi_parsed_ent *cmd, uint32_t len)
{
    (void)len;
    wlan_vdev_up_cmd c;
    if (wlan_vdev_up_cmd_decode(cmd, &c) != 0) {
        /* The dispatcher already traced a command without its vdev. */
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "WLAN_DISPATCH_VDEV_UP short command");
        return;
    }
    wlan_vdev *vdev = wlan_vdev_find_vdev(g_pdev_p, c.vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(vdev);
    if (info == nullptr)
        return;
    WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO,
             "WLAN_DISPATCH_VDEV_UP vdev_flags:0x%x vdev_bssid:%x_%x trans_bssid:%x_%x profile_idx:%d profile_num:%d",
             vdev->vdev_flags, mac_w0(c.bssid), mac_w1(c.bssid), mac_w0(c.trans_bssid), mac_w1(c.trans_bssid),
             c.profile_idx, c.profile_num);

    up_mbssid(vdev, info, &c);
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv != nullptr)
        wal_vdev_set_param(wv, WAL_PARAM_MBSSID_FLAG, (vdev->vdev_flags >> 1) & 1u);
    info->vdev_up_cnt++;
    WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO, "VDEV_SEQ_DBG VDEV_UP_CMD vdev_id %d pdev_id %d vdev_flag 0x%x, vdev_up_cnt %d",
             vdev->vdev_id, vdev->mac_id, vdev->vdev_flags, info->vdev_up_cnt);

    if ((vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0 || wv == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    if (!up_bss_ok(vdev, &c)) {
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "VDEV_UP bad BSS vdev_id %d aid %d bssid:%x_%x", vdev->vdev_id,
                 c.aid, mac_w0(c.bssid), mac_w1(c.bssid));
        cmnos_error_trace_record();
        return;
    }
    /* A station serves nothing without its BSS peer: refuse before any
     * state that down would have to undo. */
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && vdev->bss_peer == nullptr) {
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "VDEV_UP no BSS peer vdev_id %d", vdev->vdev_id);
        cmnos_error_trace_record();
        return;
    }

    WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_INFO, "VDEV_MGR_VDEV_UP/AWGN_INT_DBG id=%d, mode=%d cur_time = %u",
             vdev->vdev_id, vdev->ic_opmode, (uint32_t)(plat_get_time_us() / 1000u));
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_BIT13);
    wlan_bss_info *bss = up_bss_info(vdev);
    memcpy(bss->bssid, c.bssid, 6);
    memcpy(wv->bssid, c.bssid, 6);
    memcpy(wv->trans_bssid, info->trans_bssid, 6);
    wv->profile_idx = (uint8_t)info->profile_idx;
    wv->profile_num = (uint8_t)info->profile_num;

    const uint32_t wst = g_ops.wal_up(wv, c.bssid, c.aid);
    if (wst != 0) {
        WLAN_LOG(VDEV_UP_LOG_MODULE, VDEV_UP_LOG_ERR, "VDEV_UP wal_vdev_up failed vdev_id %d status %d", vdev->vdev_id,
                 wst);
        cmnos_error_trace_record();
        return;
    }
    wlan_vdev_update_bss_peer_ast(vdev);

    /* The first vdev up on its MAC starts the MAC's channel statistics
     * afresh: the device's counters count from this up. */
    if (g_cfg.cca_snapshot != 0 && vdev->mac_id < WLAN_NUM_MACS && g_cnt.mac_up[vdev->mac_id] == 0) {
        const wlan_ctx *dev = vdev->dev != nullptr ? vdev->dev : g_pdev_p;
        if (dev != nullptr && vdev->mac_id < dev->dev_count)
            wlan_pdev_cca_snapshot(dev->pdevs[vdev->mac_id]);
    }
    wlan_vdev_up_count(vdev);
    (void)g_ops.wal_start(wv);

    if (vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR) {
        wlan_vdev_post_monitor_chreq(vdev);
        return;
    }
    bss->bcn_intval = (uint16_t)wlan_vdev_get_beacon_interval(vdev);
    /* An up vdev ends the beacon suspension of a channel-switch time
     * announcement. */
    if (wv->pdev != nullptr)
        wv->pdev->bcn_suspend = wv->pdev->bcn_suspend_tsf = 0;

    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA) {
        up_sta_pause_delay(vdev);
        wal_pdev *wp = wal_pdev_of(vdev);
        if (wp != nullptr) {
            wal_vdev_update_rx_filter(wp, 0, RX_FILTER_STA_UP);
            wal_vdev_set_rx_filter_type(wp, 1, RX_FILTER_STA_UP);
        }
        vdev->offload_flags &= ~OFFLD_STA_NDP_HDLR;
    }

    up_smps_link(vdev, bss);

    switch (vdev->ic_opmode) {
    case WLAN_IC_OPMODE_IBSS:
        if (vdev->hp_chreq != nullptr)
            vdev->vdev_state |= (uint16_t)VDEV_STATE_CHREQ;
        /* An IBSS beacons at the start of its own beacon interval. */
        wlan_vdev_wal_tbtt_update(vdev, 0);
        break;
    case WLAN_IC_OPMODE_STA:
        wlan_vdev_sta_up(vdev, c.aid);
        break;
    case WLAN_IC_OPMODE_AP:
        up_ap(vdev);
        break;
    default:
        break;
    }

    /* A multi-link vdev's ML BSS chooses its primary link again. */
    if (const mlomgr_vdev_mlo_info *mi = wlan_vdev_mlo_ctx(vdev))
        mlomgr_update_primary_link(mi->ml_bss);
    resmgr_concurrency_mgr_vdev_notify(vdev->ic_opmode, RESMGR_CONC_VDEV_UP, vdev->mac_id);
    uint32_t mhz = bss->chan_mhz;
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = WLAN_VDEV_EVT_UP;
    ev.data = (uintptr_t)&mhz;
    wlan_vdev_event_notify(vdev, &ev);
    wlan_vdev_rt_notify(WLAN_VDEV_RT_UP, vdev->vdev_id);

    wlan_vdev_bits_set(&vdev->ctrl_flags, WLAN_VDEV_CTRL_UP_DONE);
    memset(info->up_stats, 0, sizeof(info->up_stats));
}

/* The stop and down commands (0x5006, 0x5007) live with the stop and down
 * sequences in wlan_vdev_stop.cpp. */
