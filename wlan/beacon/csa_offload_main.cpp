/*
 * Channel-switch offload on station vdevs (see csa_offload_main.h).
 *
 * The flow of one switch: the access point's announcement (count > 0)
 * takes the vdev from idle to waiting, pausing it (module 28) when the
 * announcement's mode asks; the switch timer, count beacon intervals
 * after the frame, sends the event and the vdev waits for the host's
 * answer, which unpauses it.  A count of 0 reports at once.  When the host
 * restarts the vdev on the new channel before it answers, the start pauses
 * the vdev again, and the first beacon of the access point on the new
 * channel unpauses it.
 *
 * Frames are outside input: elements are read only while they lie inside
 * the frame and only when they are as long as their fields, and an
 * announcement the vdev cannot follow (a channel outside the device's
 * list, more than 50 beacon intervals away) is refused with its log.
 */
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/csa_offload_main_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"

#define CSA_LOG_MODULE 10u
#define CSA_LOG_INFO 1u
#define CSA_LOG_ERR 3u
#define WMI_SERVICE_STA_CSA 20u
#define POOL_FLAGS 0x11u
#define POOL_ALIGN 8u
#define CSA_VDEVS 32u

#define IE_CSA 37u
#define IE_ECSA 60u
#define IE_WBW 194u
#define IE_WRAP 196u
#define CSA_IE_LEN 3u
#define ECSA_IE_LEN 4u
#define WBW_IE_LEN 3u
#define WRAP_WHOLE_MAX 18u

#define FRM_HDR_LEN 24u
#define FRM_IES_OFF 36u
#define FC0_TYPE_SUBTYPE 0xFCu
#define FC0_BEACON 0x80u
#define FC0_ACTION 0xD0u
#define FC1_PROTECTED 0x40u
#define CCMP_HDR_LEN 8u
#define CAT_SPECTRUM 0u
#define CAT_PUBLIC 4u
#define ACT_CHANNEL_SWITCH 4u

#define TU_US 1024u
#define EVT_FIXED_LEN (4u + CSA_REC_BYTES)
#define EVT_ID 0x1A001u

/* The record's byte offsets. */
#define REC_FC 0u
#define REC_ADDR1 4u
#define REC_ADDR2 12u
#define REC_CSA 20u
#define REC_ECSA 28u
#define REC_WBW 36u
#define REC_WRAP4 44u
#define REC_PRESENT 48u
#define REC_WRAP 56u
#define REC_WRAP_EXT_LEN 76u
#define REC_LINK_ID 80u
#define REC_STA_MLD 84u
#define REC_AP_LINK 92u
#define REC_ML_VALID 100u
#define ML_VALID_MLD 0x1u
#define ML_VALID_LINK_ADDR 0x2u
#define ML_VALID_LINK_ID 0x4u

static struct {
    pool_mgr_pool *pool;
    csa_dev_ctx *by_vdev[CSA_VDEVS];
    uint32_t enabled;
    uint32_t hook_users;
    uint16_t link_bitmap;
    bool ready;
    csa_partner_entry partners[CSA_PARTNERS];
    uint32_t partners_used;
    uint8_t standby_link_id;
    uint16_t standby_freq;
    bool lock_pending;
    uint8_t lock_vdev_id;    /* the vdev whose lock request is queued */
    mlomgr_ml_bss *lock_bss; /* and its ML BSS */
} g_csa;

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const uint32_t wlan_csa_wmi_cmds[WLAN_CSA_WMI_CMDS] = {0x1a001, 0x1a002, 0x5036};

uint32_t csa_offload_enabled(void) { return g_csa.enabled; }

csa_dev_ctx *csa_ctx_of(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < CSA_VDEVS ? g_csa.by_vdev[vdev->vdev_id] : nullptr;
}

uint32_t csa_chan_to_freq(uint32_t chan, uint32_t op_class, uint32_t cur_mhz)
{
    if (op_class >= 131 && op_class <= 136)
        return chan != 0 && chan <= 233 ? 5950u + 5u * chan : 0u;
    if (chan == 0)
        return 0;
    if (chan <= 14 && (cur_mhz < 3000 || op_class == 81 || op_class == 82))
        return chan == 14 ? 2484u : 2407u + 5u * chan;
    return chan <= 196 ? 5000u + 5u * chan : 0u;
}

/* ---- pause, report, answer ----------------------------------------------------------- */

static void csa_pause(csa_dev_ctx *c)
{
    wlan_vdev *v = c->vdev;
    (void)_wlan_vdev_pause(v, wlan_vdev_pause_duration_us(v), CSA_PAUSE_MODULE, nullptr, nullptr);
    c->paused = 1;
    wlan_ps_sta_sched_pm_pause_unpause_ext(v, CSA_PAUSE_MODULE, 1);
}

void csa_unpause_vdev(wlan_vdev *vdev) { (void)_wlan_vdev_unpause(vdev, CSA_PAUSE_MODULE, nullptr, nullptr); }

static void csa_release(csa_dev_ctx *c)
{
    csa_unpause_vdev(c->vdev);
    c->paused = 0;
    wlan_ps_sta_sched_pm_pause_unpause_ext(c->vdev, CSA_PAUSE_MODULE, 0);
}

void csa_vdev_resume(wlan_vdev *vdev)
{
    csa_dev_ctx *c = csa_ctx_of(vdev);
    if (c != nullptr && g_csa.enabled && c->paused)
        csa_release(c);
}

static uint32_t csa_send_event(csa_dev_ctx *c)
{
    const uint32_t ext = c->wrap_ext_len, ext_pad = (ext + 3u) & ~3u;
    const uint32_t len = EVT_FIXED_LEN + 4u + ext_pad;
    wmi_evt_buf *e = wmi_event_alloc(3, len);
    if (e == nullptr)
        e = wmi_event_alloc(2, len);
    if (e == nullptr) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_ERR,
                 "CSA_OFFLOAD_WMI_EVENT_ERROR  vdev/ link id = %d csa_proc=0x%x",
                 c->vdev->vdev_id,
                 c->csa_proc_state);
        return 2;
    }
    memset(e->payload, 0, len);
    put32(e->payload, WMI_TLV_TAG_CSA_EVT << 16 | CSA_REC_BYTES);
    memcpy(e->payload + 4, c->rec, CSA_REC_BYTES);
    put32(e->payload + EVT_FIXED_LEN, (uint32_t)WMI_TLV_TAG_ARRAY_BYTE << 16 | ext_pad);
    memcpy(e->payload + EVT_FIXED_LEN + 4, c->wrap_ext, ext);
    wmi_event_send(e, EVT_ID, len);
    WLAN_LOG(CSA_LOG_MODULE,
             CSA_LOG_INFO,
             "CSA_OFFLOAD_WMI_EVENT_SENT  csa_wrap_ext_ver_2_len=0x%x ev_length=0x%x csa_wrap_ext_ver_2_len_align 0x%x",
             ext,
             len,
             ext_pad);
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "vdev id for which resp timer is running %d", c->vdev->vdev_id);
    (void)cmnos_timer_disarm(&c->resp_timer);
    cmnos_timer_arm(&c->resp_timer, CSA_STD_DELAY_US, 0);
    c->csa_proc_state = CSA_STATE_REPORTED;
    c->prev_chan_freq = c->chan_freq;
    return 0;
}

static void switch_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *c = reinterpret_cast<csa_dev_ctx *>((uintptr_t)arg);
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "_csa_timer_handler vdev->id %d", c->vdev->vdev_id);
    if (c->csa_proc_state != CSA_STATE_WAIT && c->csa_proc_state != CSA_STATE_COUNT0) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_ERR,
                 "CSA_OFFLOAD_CSA_TIMER_ERROR  vdev_id=0x%x state=0x%x",
                 c->vdev->vdev_id,
                 c->csa_proc_state);
        return;
    }
    const uint64_t now = cmnos_time_us();
    if (c->csa_proc_state == CSA_STATE_COUNT0 && now < c->rx_time + CSA_GUARD_US) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_ERR,
                 "CSA_OFFLOAD_CSA_TIMER_ERROR vdev_id = %d csa_proc/bcn_tsf=0x%x curr_tsf=0x%x",
                 c->vdev->vdev_id,
                 (uint32_t)c->rx_time,
                 (uint32_t)now);
        cmnos_timer_arm(&c->switch_timer, CSA_STD_DELAY_US, 0);
        return;
    }
    (void)csa_send_event(c);
}

static void resp_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_ERR, "csa_event_resp_timeout_handler host didnt send any response for csa event ");
}

static void csa_wlan_pause_vdev(csa_dev_ctx *c)
{
    wlan_vdev *v = c->vdev;
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "csa_wlan_pause_vdev:wlan_vdev->id  %d ", v->vdev_id);
    if (c->count == 0) {
        c->csa_proc_state = CSA_STATE_COUNT0;
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "link is on standby sending event to HOST wihtout timer run");
        (void)csa_send_event(c);
    } else {
        c->csa_proc_state = CSA_STATE_WAIT;
        const uint32_t bi = v->bss_info != nullptr ? v->bss_info->bcn_intval : 100u;
        (void)cmnos_timer_disarm(&c->switch_timer);
        cmnos_timer_arm(&c->switch_timer, (uint64_t)c->count * bi * TU_US, 0);
    }
    if (c->mode != 0 && !c->paused) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "pause vdev, csa:%x", c->count);
        csa_pause(c);
    }
}

/* ---- announcements --------------------------------------------------------------------- */

struct csa_ies {
    const uint8_t *csa;  /* element 37, its header first */
    const uint8_t *ecsa; /* element 60 */
    const uint8_t *wbw;  /* element 194 */
    const uint8_t *wrap; /* element 196 */
};

/* Elements 37, 60, 194 and 196 of the bytes [at, len) of f. */
static void ies_find(const uint8_t *f, uint32_t at, uint32_t len, csa_ies *out)
{
    for (; at + 2 <= len;) {
        const uint32_t id = f[at], n = f[at + 1];
        if (at + 2 + n > len)
            return;
        const uint8_t *e = f + at;
        if (id == IE_CSA && out->csa == nullptr)
            out->csa = e;
        else if (id == IE_ECSA && out->ecsa == nullptr)
            out->ecsa = e;
        else if (id == IE_WBW && out->wbw == nullptr)
            out->wbw = e;
        else if (id == IE_WRAP && out->wrap == nullptr)
            out->wrap = e;
        at += 2 + n;
    }
}

static bool csa_check_ies_valid(const csa_dev_ctx *c)
{
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    const uint32_t chan_valid = c->chan_freq != 0 && sch != nullptr && wlan_scan_sch_chan_supported(sch, c->chan_freq);
    const uint32_t tbtt_valid = c->count <= CSA_MAX_TBTT_COUNT ? 1u : 0u;
    WLAN_LOG(CSA_LOG_MODULE,
             CSA_LOG_INFO,
             "csa_check_ies_valid chan_valid = %d, tbtt_valid = %d pcl = %d",
             chan_valid,
             tbtt_valid,
             1u);
    return chan_valid && tbtt_valid;
}

/* How an announcement reached the vdev: its own link's frame (or a
 * partner link's profile) of a multi-link vdev, with the link's IEEE id
 * and the access point's address on that link. */
struct csa_ml_src {
    bool ml;
    bool beacon;
    bool partner;
    uint32_t link_id;
    const uint8_t *ap_link_addr;
    const uint8_t *sta_mld;
};

static bool link_bit_set(uint32_t link_id) { return link_id < 16 && (g_csa.link_bitmap & (1u << link_id)) != 0; }

/* 0 recorded (or nothing to do), 1 refused. */
static uint32_t csa_wlan_handle_ies(csa_dev_ctx *c, const uint8_t *f, const csa_ies *ies, const csa_ml_src *ml)
{
    wlan_vdev *v = c->vdev;
    if (ml->partner) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "csa handle ie : enable:%d, csa state:%d\n",
                 g_csa.enabled,
                 c->csa_proc_state);
    } else {
        if (ml->ml && link_bit_set(ml->link_id))
            return 0;
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "csa handle ie : enable:%d pause_until_beacon:%d, csa state:%d\n",
                 g_csa.enabled,
                 c->paused,
                 c->csa_proc_state);
    }
    if (c->csa_proc_state == CSA_STATE_IDLE) {
        put32(c->rec + REC_PRESENT, 0);
        c->wrap_ext_len = 0;
    }
    const bool ecsa = ies->ecsa != nullptr && ies->ecsa[1] == ECSA_IE_LEN;
    const bool csa = !ecsa && ies->csa != nullptr && ies->csa[1] == CSA_IE_LEN;
    if (!ecsa && !csa) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_ERR,
                 "CSA_OFFLOAD_CSA_RECV_ERROR_IE vdev/link id = %d tbtt_cnt=0x%x",
                 v->vdev_id,
                 0u);
        return 1;
    }
    if (c->csa_proc_state != CSA_STATE_IDLE)
        return 0;
    const uint32_t cur = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
    uint32_t present = 0;
    if (ecsa) {
        const uint8_t *e = ies->ecsa;
        c->mode = e[2] != 0 ? 1u : 0u;
        c->count = e[5];
        c->chan_freq = (uint16_t)csa_chan_to_freq(e[4], e[3], cur);
        memcpy(c->rec + REC_ECSA, e, 6);
        present |= CSA_PRESENT_ECSA;
        WLAN_LOG(
            CSA_LOG_MODULE,
            CSA_LOG_INFO,
            "CSA_OFFLOAD_BEACON_CSA_RECV, XCSA_IE  vdev/link id = %d tbtt_cnt=0x%x, curr_chan_freq :0x%x, csa_chan "
            "%d csa_freq:0x%x, prev csa ch freq:0x%x",
            v->vdev_id,
            c->count,
            cur,
            e[4],
            c->chan_freq,
            c->prev_chan_freq);
    } else {
        const uint8_t *e = ies->csa;
        c->mode = e[2] != 0 ? 1u : 0u;
        c->count = e[4];
        c->chan_freq = (uint16_t)csa_chan_to_freq(e[3], 0, cur);
        memcpy(c->rec + REC_CSA, e, 5);
        present |= CSA_PRESENT_CSA;
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "CSA_OFFLOAD_BEACON_CSA_RECV, CSA_IE  vdev/link id = %d tbtt_cnt=0x%x, curr_chan_freq :0x%x, csa_chan "
                 "%d csa_freq:0x%x, prev csa ch freq:0x%x",
                 v->vdev_id,
                 c->count,
                 cur,
                 e[3],
                 c->chan_freq,
                 c->prev_chan_freq);
    }
    const uint32_t bi = v->bss_info != nullptr ? v->bss_info->bcn_intval : 100u;
    if (!ml->partner)
        c->switch_time = c->rx_time + (uint64_t)c->count * bi * TU_US;
    memcpy(c->rec + REC_FC, f, 4);
    memcpy(c->rec + REC_ADDR1, f + 4, 6);
    if (!ml->ml) {
        memcpy(c->rec + REC_ADDR2, f + 10, 6);
    } else {
        memset(c->rec + REC_ADDR2, 0, 8);
        uint32_t valid = ML_VALID_LINK_ID;
        if (ml->sta_mld != nullptr) {
            memcpy(c->rec + REC_STA_MLD, ml->sta_mld, 6);
            valid |= ML_VALID_MLD;
        }
        if (ml->ap_link_addr != nullptr) {
            memcpy(c->rec + REC_AP_LINK, ml->ap_link_addr, 6);
            valid |= ML_VALID_LINK_ADDR;
        }
        put32(c->rec + REC_ML_VALID, valid);
    }
    if (!ml->partner && !csa_check_ies_valid(c)) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_ERR,
                 "CSA_OFFLOAD_CSA_RECV_ERROR_IE  vdev_id = %d tbtt_cnt=0x%x csa_ies_valid = %d",
                 v->vdev_id,
                 c->count,
                 0u);
        c->mode = 0;
        return 1;
    }
    if (ies->wbw != nullptr && ies->wbw[1] >= WBW_IE_LEN) {
        memcpy(c->rec + REC_WBW, ies->wbw, 5);
        present |= CSA_PRESENT_WBW;
    }
    if (const uint8_t *w = ies->wrap) {
        const uint32_t wl = w[1];
        memcpy(c->rec + REC_WRAP4, w, wl + 2 < 4 ? wl + 2 : 4);
        present |= CSA_PRESENT_WRAP;
        if (wl <= WRAP_WHOLE_MAX) {
            memcpy(c->rec + REC_WRAP, w, wl + 2);
            present |= CSA_PRESENT_WRAP_WHOLE;
        } else {
            WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "CSA_OFFLOAD_CSA_RECV: CSWRAP IE len: %d", wl);
        }
        const uint32_t ext = (wl < CSA_WRAP_EXT_MAX - 2 ? wl : CSA_WRAP_EXT_MAX - 2) + 2;
        memcpy(c->wrap_ext, w, ext);
        c->wrap_ext_len = (uint8_t)ext;
        present |= CSA_PRESENT_WRAP_EXT;
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "csa_wlan_handle_ies: \t\t\t\t\t      csa_info->num_bytes_valid_in_cswrap_ie_ext_ver2 %d",
                 ext);
    }
    put32(c->rec + REC_PRESENT, le32(c->rec + REC_PRESENT) | present);
    put32(c->rec + REC_WRAP_EXT_LEN, c->wrap_ext_len);
    c->link_id = ml->ml ? (uint8_t)ml->link_id : (uint8_t)CSA_LINK_ID_NONE;
    put32(c->rec + REC_LINK_ID, c->link_id);
    if (ml->ml && ml->beacon) {
        /* The multi-link lock pauses the links that announced a switch. */
        if (ml->link_id < 16)
            g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap | (1u << ml->link_id));
        return 0;
    }
    csa_wlan_pause_vdev(c);
    return 0;
}

/* ---- the frame hook ----------------------------------------------------------------------- */

static bool pre_cond_check(csa_dev_ctx *c, wlan_vdev *v, bool from_partner)
{
    if (c == nullptr || v->ic_opmode != WLAN_IC_OPMODE_STA || !c->registered || v->bss_info == nullptr)
        return false;
    if (c->paused && c->csa_proc_state == CSA_STATE_IDLE && !from_partner) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "unpause vdev id %d", v->vdev_id);
        csa_release(c);
    }
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "Pre-condition checks passed for the beacon frame");
    return true;
}

static void refuse(uint32_t code)
{
    WLAN_LOG(
        CSA_LOG_MODULE, CSA_LOG_ERR, "_csa_handler: frame is not handled by                  CSA err_status %d", code);
}

static void action_frame(csa_dev_ctx *c, wlan_peer *peer, const uint8_t *f, uint32_t len, const csa_ml_src *ml)
{
    const bool prot = (f[1] & FC1_PROTECTED) != 0;
    if (prot != wlan_frmgen_peer_pmf(peer))
        return;
    const uint32_t body = FRM_HDR_LEN + (prot ? CCMP_HDR_LEN : 0u);
    if (len < body + 2)
        return;
    const uint8_t *b = f + body;
    const uint32_t blen = len - body;
    csa_ies ies{};
    uint8_t ecsa[6];
    if (b[0] == CAT_SPECTRUM && b[1] == ACT_CHANNEL_SWITCH) {
        /* The announcement is the body's first element, whole. */
        if (blen < 2 + 2 + CSA_IE_LEN || b[2] != IE_CSA || b[3] < CSA_IE_LEN || 4u + b[3] > blen)
            return;
        ies.csa = b + 2;
        ies_find(b, 4u + b[3], blen, &ies);
    } else if (b[0] == CAT_PUBLIC && b[1] == ACT_CHANNEL_SWITCH) {
        if (blen <= 5)
            return;
        ecsa[0] = IE_ECSA;
        ecsa[1] = ECSA_IE_LEN;
        memcpy(ecsa + 2, b + 2, 4);
        ies.ecsa = ecsa;
        ies_find(b, 6, blen, &ies);
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "_csa_action_frame_handler: wbw_ie 0x%x len: %d",
                 ies.wbw != nullptr ? ies.wbw[0] : 0u,
                 ies.wbw != nullptr ? ies.wbw[1] : 0u);
    } else {
        return;
    }
    (void)csa_wlan_handle_ies(c, f, &ies, ml);
}

/* ---- multi-link partner links ------------------------------------------------------------ */

/* The vdev's multi-link view: its ML BSS and its own link's IEEE id. */
struct csa_ml_view {
    mlomgr_vdev_mlo_info *info;
    mlomgr_ml_bss *bss;
    uint32_t own_link_id;
};

static bool ml_view_of(const wlan_vdev *v, csa_ml_view *out)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(v);
    if (info == nullptr || (info->flags & WLAN_VDEV_MLO_F_IS_MLO) == 0 || info->link == nullptr ||
        info->link->ml_bss == nullptr)
        return false;
    out->info = info;
    out->bss = info->link->ml_bss;
    out->own_link_id = mlomgr_logical_to_ieee(out->bss, info->link->link_id);
    return out->own_link_id < 16;
}

/* The local vdev of the partner link link_id, CSA_VDEV_STANDBY without one. */
static uint32_t partner_vdev_id(const csa_ml_view *m, uint32_t link_id)
{
    const uint32_t l = mlomgr_ieee_to_logical(m->bss, link_id);
    const mlomgr_ml_link *k = l < MLOMGR_MAX_LINKS ? m->bss->links[l] : nullptr;
    return k != nullptr && (k->flags & MLOMGR_LINK_F_LOCAL) != 0 ? k->vdev_id : CSA_VDEV_STANDBY;
}

static csa_partner_entry *partner_take(uint32_t link_id, uint32_t vdev_id)
{
    if (g_csa.partners_used >= CSA_PARTNERS)
        return nullptr;
    for (csa_partner_entry &e : g_csa.partners)
        if (e.link_id == CSA_LINK_ID_NONE) {
            memset(&e, 0, sizeof(e));
            e.link_id = (uint8_t)link_id;
            e.vdev_id = (uint8_t)vdev_id;
            g_csa.partners_used++;
            return &e;
        }
    return nullptr;
}

static void partner_free(csa_partner_entry *e)
{
    if (e->link_id == CSA_LINK_ID_NONE)
        return;
    e->link_id = CSA_LINK_ID_NONE;
    e->vdev_id = CSA_VDEV_STANDBY;
    if (g_csa.partners_used != 0)
        g_csa.partners_used--;
}

static bool pre_cond_check(csa_dev_ctx *c, wlan_vdev *v, bool from_partner);

/* The profile's own elements (after the capability of a complete one). */
static void profile_ies(const wlan_ml_sta_profile *p, csa_ies *out)
{
    const uint32_t at = (p->sta_control & WLAN_ML_STA_COMPLETE) != 0 ? 2u : 0u;
    if (p->elements != nullptr && p->elements_len >= at)
        ies_find(p->elements, at, p->elements_len, out);
}

/* One partner link's per-STA profile; 2 when a standby link's new
 * announcement was remembered, else 0. */
static uint32_t handle_partner(const csa_ml_view *m, const wlan_vdev *v, uint32_t link_id, const uint8_t *f,
                               uint32_t len, uint64_t rx_time)
{
    wlan_ml_sta_profile *p = wlan_ml_find_sta_profile(f, len, link_id, nullptr);
    if (p == nullptr)
        return 0;
    const uint32_t vdev_id = partner_vdev_id(m, link_id);
    csa_partner_entry *e = partner_take(link_id, vdev_id);
    if (e == nullptr) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_ERR, "no processing done \t\t\t\t\t   \t        for partner link csa IEs");
        wlan_ml_sta_profile_free(p);
        return 0;
    }
    wlan_vdev *pv = nullptr;
    if (vdev_id != CSA_VDEV_STANDBY) {
        pv = wlan_vdev_get(vdev_id);
        if (pv == nullptr || !pre_cond_check(csa_ctx_of(pv), pv, true)) {
            partner_free(e);
            wlan_ml_sta_profile_free(p);
            return 0;
        }
    }
    csa_ies ies{};
    profile_ies(p, &ies);
    const bool ecsa = ies.ecsa != nullptr && ies.ecsa[1] == ECSA_IE_LEN;
    const bool csa = ies.csa != nullptr && ies.csa[1] == CSA_IE_LEN;
    uint32_t result = 0;
    if (!ecsa && !csa) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "parse_sta_profile_to_find_desired_ies: \t\t\t  \t         chan ie or xchan ie not found");
        partner_free(e);
    } else if (pv == nullptr) {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "parse_sta_profile_to_find_desired_ies: (x)chan_ie                  is found in the frame");
        const uint32_t cur = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
        const uint32_t freq =
            ecsa ? csa_chan_to_freq(ies.ecsa[4], ies.ecsa[3], cur) : csa_chan_to_freq(ies.csa[3], 0, cur);
        if (g_csa.standby_link_id == link_id && g_csa.standby_freq == freq) {
            WLAN_LOG(CSA_LOG_MODULE,
                     CSA_LOG_INFO,
                     "No processing for standby link  \t\t\t\t\t\t      link id %d and csa freq %d ",
                     link_id,
                     freq);
        } else {
            g_csa.standby_link_id = (uint8_t)link_id;
            g_csa.standby_freq = (uint16_t)freq;
            g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap & ~(1u << link_id));
            result = 2;
        }
        partner_free(e);
    } else if (link_bit_set(link_id)) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "processing ongoing for\t\t\t\t      link id %d", link_id);
        partner_free(e);
    } else {
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "parse_sta_profile_to_find_desired_ies: (x)chan_ie                  is found in the frame");
        /* The announcement is recorded on a scratch context of the
         * partner's vdev and kept in the entry until the lock. */
        csa_dev_ctx tmp{};
        tmp.vdev = pv;
        tmp.rx_time = rx_time;
        const csa_ml_src src{
            true, true, true, link_id, p->sta_control & WLAN_ML_STA_MAC ? p->mac : nullptr, m->info->mld_addr};
        if (csa_wlan_handle_ies(&tmp, f, &ies, &src) == 0) {
            e->count = tmp.count;
            e->mode = tmp.mode;
            e->chan_freq = tmp.chan_freq;
            e->rx_time = rx_time;
            e->wrap_ext_len = tmp.wrap_ext_len;
            memcpy(e->rec, tmp.rec, sizeof(e->rec));
            memcpy(e->wrap_ext, tmp.wrap_ext, sizeof(e->wrap_ext));
        } else {
            partner_free(e);
        }
    }
    wlan_ml_sta_profile_free(p);
    return result;
}

/* The partner links of the vdev's link map in the frame's Basic
 * Multi-Link element. */
static uint32_t handle_ml_csa_ies(const csa_ml_view *m, const wlan_vdev *v, const uint8_t *f, uint32_t len, uint64_t rx)
{
    const uint32_t map = m->bss->props.valid_ieee & 0x7FFFu;
    WLAN_LOG(CSA_LOG_MODULE,
             CSA_LOG_INFO,
             "handle_ml_csa_ies: linkid_bitmap %d ml_vdev_id %d  reporting_ieee_link_id %d",
             map,
             v->vdev_id,
             m->own_link_id);
    if (wlan_ml_find_basic_ie(f, len, f[0], WLAN_ML_AP_MLD_ANY) == nullptr)
        return 0;
    uint32_t status = 0;
    for (uint32_t id = 0; id < 15; id++) {
        if ((map & (1u << id)) == 0 || id == m->own_link_id)
            continue;
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "handle_ml_csa_ies: partner_ieee_link_id %d", id);
        const uint32_t r = handle_partner(m, v, id, f, len, rx);
        if (r != 0)
            status = r;
    }
    return status;
}

/* With the lock: each link whose bit is set and whose vdev is idle takes
 * its record and is paused. */
static void csa_ml_locked(wlan_vdev *v)
{
    csa_dev_ctx *c = csa_ctx_of(v);
    csa_ml_view m{};
    if (c != nullptr && ml_view_of(v, &m) && link_bit_set(m.own_link_id) && c->csa_proc_state == CSA_STATE_IDLE)
        csa_wlan_pause_vdev(c);
    for (csa_partner_entry &e : g_csa.partners) {
        if (e.link_id == CSA_LINK_ID_NONE || !link_bit_set(e.link_id))
            continue;
        wlan_vdev *pv = e.vdev_id != CSA_VDEV_STANDBY ? wlan_vdev_get(e.vdev_id) : nullptr;
        csa_dev_ctx *pc = csa_ctx_of(pv);
        if (pc == nullptr) {
            WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "_csa_aquire_lock_and_vdev_pause: for standby link");
            g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap & ~(1u << e.link_id));
            partner_free(&e);
            continue;
        }
        if (pc->csa_proc_state == CSA_STATE_IDLE) {
            pc->count = e.count;
            pc->mode = e.mode;
            pc->chan_freq = e.chan_freq;
            pc->rx_time = e.rx_time;
            pc->wrap_ext_len = e.wrap_ext_len;
            memcpy(pc->rec, e.rec, sizeof(pc->rec));
            memcpy(pc->wrap_ext, e.wrap_ext, sizeof(pc->wrap_ext));
            pc->link_id = e.link_id;
            if (csa_check_ies_valid(pc)) {
                const uint32_t bi = pv->bss_info != nullptr ? pv->bss_info->bcn_intval : 100u;
                pc->switch_time = pc->rx_time + (uint64_t)pc->count * bi * TU_US;
                WLAN_LOG(CSA_LOG_MODULE,
                         CSA_LOG_INFO,
                         "_csa_aquire_lock_and_vdev_pause: vdev repurpose is done\t\t\t\t\t\t\t\t wlan_vdev id %d",
                         pv->vdev_id);
                csa_wlan_pause_vdev(pc);
            } else {
                WLAN_LOG(CSA_LOG_MODULE,
                         CSA_LOG_ERR,
                         "CSA_OFFLOAD_CSA_RECV_ERROR_IE  vdev_id = %d tbtt_cnt=0x%x csa_ies_valid = %d",
                         pv->vdev_id,
                         pc->count,
                         0u);
                pc->mode = 0;
                g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap & ~(1u << e.link_id));
            }
        }
        partner_free(&e);
    }
}

/* The lock request's wait ends: its timer stops. */
static void lock_wait_done(void)
{
    g_csa.lock_pending = false;
    csa_dev_ctx *c = g_csa.lock_vdev_id < CSA_VDEVS ? g_csa.by_vdev[g_csa.lock_vdev_id] : nullptr;
    if (c != nullptr)
        (void)cmnos_timer_disarm(&c->lock_timer);
    g_csa.lock_vdev_id = CSA_VDEV_STANDBY;
    g_csa.lock_bss = nullptr;
}

/* A link whose switch a vdev is following (past the wait for the lock). */
static bool link_in_progress(uint32_t link_id)
{
    for (const csa_dev_ctx *c : g_csa.by_vdev)
        if (c != nullptr && c->link_id == link_id && c->csa_proc_state != CSA_STATE_IDLE)
            return true;
    return false;
}

/* Gives up the queued lock request: the MLO manager forgets it, the
 * partner entries and the bits of the links that waited for it are
 * dropped, and with no link left the module's hold goes too. */
static void lock_give_up(void)
{
    if (!g_csa.lock_pending)
        return;
    mlomgr_ml_bss *b = g_csa.lock_bss;
    lock_wait_done();
    for (csa_partner_entry &e : g_csa.partners)
        partner_free(&e);
    for (uint32_t id = 0; id < 16; id++)
        if (link_bit_set(id) && !link_in_progress(id))
            g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap & ~(1u << id));
    mlomgr_withdraw_bss_state_lock(b, CSA_PAUSE_MODULE);
    if (g_csa.link_bitmap == 0)
        mlomgr_release_bss_state_lock(b, CSA_PAUSE_MODULE);
}

static void lock_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    cmnos_error_trace_record();
    lock_give_up();
}

static void lock_acquired_cb(mlomgr_ml_bss *b, void *arg)
{
    (void)b;
    lock_wait_done();
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "csa_lock_acquire_callback_handler: lock acquire is successful");
    csa_ml_locked(static_cast<wlan_vdev *>(arg));
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "csa_lock_acquire_callback_handler: vdev repurpose is done");
}

static void csa_aquire_lock_and_vdev_pause(const csa_ml_view *m, wlan_vdev *v)
{
    if (g_csa.lock_pending)
        return;
    const int32_t r = mlomgr_acquire_bss_state_lock(m->bss, CSA_PAUSE_MODULE, lock_acquired_cb, v);
    g_csa.lock_pending = r == MLOMGR_PENDING;
    if (g_csa.lock_pending) {
        csa_dev_ctx *c = csa_ctx_of(v);
        g_csa.lock_vdev_id = (uint8_t)v->vdev_id;
        g_csa.lock_bss = m->bss;
        (void)cmnos_timer_disarm(&c->lock_timer);
        cmnos_timer_arm(&c->lock_timer, CSA_LOCK_WAIT_US, 0);
    }
    if (r == MLOMGR_OK) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "_csa_aquire_lock_and_vdev_pause: lock acquire is successful");
        csa_ml_locked(v);
    }
}

/* Clears the link's bit; the last one releases module 28's hold of the
 * ML BSS. */
static void csa_link_done(const wlan_vdev *v, uint32_t link_id)
{
    if (!link_bit_set(link_id))
        return;
    g_csa.link_bitmap = (uint16_t)(g_csa.link_bitmap & ~(1u << link_id));
    WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "bitmap is cleared for link id %d ", link_id);
    csa_ml_view m{};
    if (g_csa.link_bitmap == 0 && ml_view_of(v, &m))
        mlomgr_release_bss_state_lock(m.bss, CSA_PAUSE_MODULE);
}

uint32_t _csa_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg;
    if (buf == nullptr || buf->frame == nullptr || buf->len < FRM_HDR_LEN)
        return OFLD_RES_NONE;
    if (peer == nullptr) {
        refuse(1);
        return OFLD_RES_NONE;
    }
    wlan_vdev *v = peer->vdev;
    if (v == nullptr) {
        refuse(2);
        return OFLD_RES_NONE;
    }
    csa_dev_ctx *c = csa_ctx_of(v);
    if (c == nullptr) {
        refuse(4);
        return OFLD_RES_NONE;
    }
    const uint8_t *f = buf->frame;
    uint32_t profile = 0;
    if (v->bss_info == nullptr || !wlan_mbssid_is_bssid_matched(f, buf->len, v->bss_info->bssid, &profile)) {
        refuse(3);
        return OFLD_RES_NONE;
    }
    csa_ml_view m{};
    const bool ml = ml_view_of(v, &m);
    if (ml && m.info->link->current == 0) {
        refuse(5);
        return OFLD_RES_NONE;
    }
    if (!pre_cond_check(c, v, false))
        return OFLD_RES_NONE;
    const csa_ml_src own{ml,
                         false,
                         false,
                         ml ? m.own_link_id : CSA_LINK_ID_NONE,
                         ml ? f + 10 : nullptr,
                         ml ? m.info->mld_addr : nullptr};
    const uint32_t fc = f[0] & FC0_TYPE_SUBTYPE;
    if (fc == FC0_BEACON) {
        if (buf->len < FRM_IES_OFF)
            return OFLD_RES_NONE;
        c->rx_time = cmnos_time_us();
        csa_ies ies{};
        ies_find(f, FRM_IES_OFF, buf->len, &ies);
        csa_ml_src src = own;
        src.beacon = true;
        if (ies.csa != nullptr || ies.ecsa != nullptr)
            (void)csa_wlan_handle_ies(c, f, &ies, &src);
        if (!ml)
            return OFLD_RES_NONE;
        const uint32_t status = handle_ml_csa_ies(&m, v, f, buf->len, c->rx_time);
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "_csa_handler: ml_status returned is %d", status);
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_INFO, "_csa_handler: pdev->bitmap %d ", g_csa.link_bitmap);
        if (g_csa.link_bitmap != 0)
            csa_aquire_lock_and_vdev_pause(&m, v);
    } else if (fc == FC0_ACTION) {
        c->rx_time = cmnos_time_us();
        action_frame(c, peer, f, buf->len, &own);
    }
    return OFLD_RES_NONE;
}

/* ---- vdev notifications and contexts ----------------------------------------------------------- */

static void hook_register(csa_dev_ctx *c)
{
    if (c->registered)
        return;
    if (g_csa.hook_users++ == 0)
        (void)offldmgr_register_nondata(CSA_OFLD_NAME, _csa_handler, nullptr, OFLD_FRM_BEACON | OFLD_FRM_ACTION);
    c->registered = 1;
}

static void hook_deregister(csa_dev_ctx *c)
{
    if (!c->registered)
        return;
    c->registered = 0;
    if (g_csa.hook_users != 0 && --g_csa.hook_users == 0)
        (void)offldmgr_deregister_nondata(CSA_OFLD_NAME);
}

void csa_vdev_notif_handler(wlan_vdev *vdev, void *evt, void *arg)
{
    auto *c = static_cast<csa_dev_ctx *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (c == nullptr || e == nullptr || !g_csa.enabled)
        return;
    switch (e->code) {
    case 0:
        if (c->csa_proc_state == CSA_STATE_REPORTED) {
            (void)cmnos_timer_disarm(&c->resp_timer);
            WLAN_LOG(CSA_LOG_MODULE,
                     CSA_LOG_INFO,
                     "csa vdev_start notif,csa ch freq:0x%x,                          prev csa ch freq:0x%x vdev id %d",
                     c->chan_freq,
                     c->prev_chan_freq,
                     vdev->vdev_id);
            (void)_wlan_vdev_pause(vdev, wlan_vdev_pause_duration_us(vdev), CSA_PAUSE_MODULE, nullptr, nullptr);
            c->paused = 1;
        }
        c->csa_proc_state = CSA_STATE_IDLE;
        break;
    case WLAN_VDEV_EVT_UP: hook_register(c); break;
    case WLAN_VDEV_EVT_DOWN:
    case WLAN_VDEV_EVT_STOP:
        WLAN_LOG(CSA_LOG_MODULE,
                 CSA_LOG_INFO,
                 "csa vdev notif csa_dev_ctx->csa_ctrl.csa_proc_state %d \t\t\t\t\t   notif->type  %d",
                 c->csa_proc_state,
                 e->code);
        hook_deregister(c);
        (void)cmnos_timer_disarm(&c->switch_timer);
        if (g_csa.lock_pending && g_csa.lock_vdev_id == vdev->vdev_id)
            lock_give_up();
        /* The host's restart for a reported switch takes the vdev down on
         * its way to the new channel: the switch stays reported and the
         * vdev paused, so that its start there waits for the access
         * point's beacon. */
        if (c->csa_proc_state == CSA_STATE_REPORTED && (vdev->vdev_state & WLAN_VDEV_STATE_RESTART) != 0)
            break;
        (void)cmnos_timer_disarm(&c->resp_timer);
        c->csa_proc_state = CSA_STATE_IDLE;
        c->mode = 0;
        if (c->paused)
            csa_release(c);
        if (c->link_id != CSA_LINK_ID_NONE)
            csa_link_done(vdev, c->link_id);
        c->link_id = CSA_LINK_ID_NONE;
        break;
    default: break;
    }
}

csa_dev_ctx *csa_vdev_create(wlan_vdev *vdev)
{
    if (vdev == nullptr || !g_csa.ready || vdev->vdev_id >= CSA_VDEVS || vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return nullptr;
    csa_vdev_delete(vdev);
    auto *c = static_cast<csa_dev_ctx *>(_pool_alloc(g_csa.pool));
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof(*c));
    c->vdev = vdev;
    c->link_id = CSA_LINK_ID_NONE;
    if (wlan_vdev_event_handler_register(vdev, csa_vdev_notif_handler, c) == WLAN_VDEV_NO_MEM) {
        pool_mgr_free_to_pool(g_csa.pool, c);
        return nullptr;
    }
    cmnos_timer_setfn(&c->switch_timer, switch_timer_fn, (uint32_t)(uintptr_t)c);
    cmnos_timer_setfn(&c->resp_timer, resp_timer_fn, (uint32_t)(uintptr_t)c);
    cmnos_timer_setfn(&c->lock_timer, lock_timer_fn, (uint32_t)(uintptr_t)c);
    g_csa.by_vdev[vdev->vdev_id] = c;
    return c;
}

void csa_vdev_delete(wlan_vdev *vdev)
{
    csa_dev_ctx *c = csa_ctx_of(vdev);
    if (c == nullptr)
        return;
    (void)cmnos_timer_disarm(&c->switch_timer);
    (void)cmnos_timer_disarm(&c->resp_timer);
    if (g_csa.lock_pending && g_csa.lock_vdev_id == vdev->vdev_id)
        lock_give_up();
    (void)cmnos_timer_disarm(&c->lock_timer);
    hook_deregister(c);
    (void)wlan_vdev_event_handler_unregister(vdev, csa_vdev_notif_handler, c);
    g_csa.by_vdev[vdev->vdev_id] = nullptr;
    pool_mgr_free_to_pool(g_csa.pool, c);
}

/* ---- host commands ------------------------------------------------------------------------------- */

static const uint8_t *fixed_of(const wmi_parsed_ent *tlvs, uint32_t need)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return nullptr;
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    return (le32(hdr) & 0xFFFFu) >= need ? hdr + 4 : nullptr;
}

void csa_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    if (cmd_id != 0x1a001u)
        return; /* 0x1a002 is accepted and changes nothing */
    const uint8_t *f = fixed_of(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    g_csa.enabled = le32(f + 4) == 1 ? 1u : 0u;
}

void csa_event_resp_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    const uint8_t *f = fixed_of(tlvs, 8);
    if (f == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t vdev_id = le32(f), status = le32(f + 4);
    wlan_vdev *v = vdev_id < CSA_VDEVS ? wlan_vdev_get(vdev_id) : nullptr;
    csa_dev_ctx *c = csa_ctx_of(v);
    if (c == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    (void)cmnos_timer_disarm(&c->resp_timer);
    if (status != 0) {
        WLAN_LOG(CSA_LOG_MODULE, CSA_LOG_ERR, "Host has sent incorrect status for vdev id %d", vdev_id);
        return;
    }
    WLAN_LOG(CSA_LOG_MODULE,
             CSA_LOG_INFO,
             "csa_dev_ctx->csa_ctrl.csa_proc_state %d vdevp->ifPaused %d",
             c->csa_proc_state,
             c->paused);
    if (v->ic_opmode == WLAN_IC_OPMODE_STA && c->csa_proc_state == CSA_STATE_REPORTED && c->paused) {
        c->mode = 0;
        csa_release(c);
        c->csa_proc_state = CSA_STATE_IDLE;
    }
    if (c->link_id != CSA_LINK_ID_NONE)
        csa_link_done(v, c->link_id);
}

namespace {
const wmi_dispatch_entry k_entries[] = {
    {csa_wmi_handler, 0x1a001, 0, 0},
    {csa_wmi_handler, 0x1a002, 0, 0},
    {csa_event_resp_handler, 0x5036, 0, 0},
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

const wmi_dispatch_tbl *wlan_csa_wmi_tbl_get(void) { return &g_tbl; }

void wlan_csa_wmi_register(wlan_ctx *dev)
{
    wmi_register_dispatch_table(&g_tbl);
    wlan_wmi_service_set_served(dev, WMI_SERVICE_STA_CSA, wlan_csa_wmi_cmds, WLAN_CSA_WMI_CMDS);
}

void wlan_csa_offload_init(wlan_ctx *dev)
{
    if (dev == nullptr || g_csa.ready)
        return;
    const uint32_t n = dev->res_cfg.num_vdevs != 0 ? dev->res_cfg.num_vdevs : 1u;
    g_csa.pool = pool_mgr_create(sizeof(csa_dev_ctx), n, POOL_FLAGS, 0, POOL_ALIGN);
    memset(g_csa.by_vdev, 0, sizeof(g_csa.by_vdev));
    g_csa.enabled = 0;
    g_csa.hook_users = 0;
    g_csa.link_bitmap = 0;
    g_csa.partners_used = 0;
    for (csa_partner_entry &e : g_csa.partners) {
        e.link_id = CSA_LINK_ID_NONE;
        e.vdev_id = CSA_VDEV_STANDBY;
    }
    g_csa.standby_link_id = CSA_LINK_ID_NONE;
    g_csa.standby_freq = 0;
    g_csa.lock_pending = false;
    g_csa.lock_vdev_id = CSA_VDEV_STANDBY;
    g_csa.lock_bss = nullptr;
    g_csa.ready = g_csa.pool != nullptr;
}

uint32_t csa_partner_entries_in_use(void) { return g_csa.partners_used; }
uint32_t csa_link_bitmap(void) { return g_csa.link_bitmap; }

unsigned wlan_csa_offload_ready(void) { return g_csa.ready ? 1u : 0u; }

void wlan_csa_offload_reset(void) { memset(&g_csa, 0, sizeof(g_csa)); }
