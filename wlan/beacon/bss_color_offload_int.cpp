/*
 * BSS colour offload and colour-collision detection (see
 * bss_color_offload_int.h).
 *
 * The flow: the host enables the offload (0x700C) and configures detection
 * (0x2A003); detection arms a periodic timer whose every expiry clears the
 * period's bitmap and starts a passive listen (a firmware scan of the
 * operating channel, requester 30); beacons heard while it runs mark their
 * colours; the listen's completion reports.  A station also follows its
 * own access point's HE Operation element and colour changes whether or
 * not detection runs.
 *
 * Received frames are never trusted: a frame shorter than its fixed
 * beacon fields is dropped, elements are walked only while they lie inside
 * the frame, and an HE Operation or colour change element shorter than its
 * own fields is skipped.
 */
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/bss_color_offload_int_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offldmgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_types.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"

#define CLR_LOG_MODULE 10u
#define CLR_LOG_INFO 1u
#define CLR_LOG_ERR 3u
#define POOL_FLAGS 0x11u
#define POOL_ALIGN 4u

/* Beacon layout: header 24, timestamp 8, interval 2, capabilities 2. */
#define FRM_BSSID_OFF 16u
#define FRM_TSF_OFF 24u
#define FRM_BINTVAL_OFF 32u
#define FRM_IES_OFF 36u
#define FC0_TYPE_SUBTYPE_MASK 0xFCu
#define FC0_BEACON 0x80u
#define FC0_PROBE_RESP 0x50u

#define IE_EXT 255u
#define EXT_HE_OPERATION 36u
#define EXT_BSS_COLOR_CHANGE 42u
/* HE Operation: ext id, parameters (3), colour information (1), basic
 * HE-MCS and NSS set (2); optional fields by parameter bits. */
#define HEOP_MIN_LEN 7u
#define HEOP_VHT_INFO (1u << 14)
#define HEOP_CO_HOSTED (1u << 15)
#define HEOP_6G_INFO (1u << 17)
#define HEOP_RTS_SHIFT 4u
#define HEOP_RTS_MASK 0x3FFu
#define HEOP_COLOR_SHIFT 24u
#define HEOP_COLOR_MASK 0x3Fu
#define HEOP_COLOR_DISABLED (1u << 31)
/* BSS Color Change Announcement: ext id, countdown, new colour info. */
#define CCA_LEN 3u
#define CCA_COLOR_MASK 0x3Fu

#define SCAN_REST_TIME 110u
#define TU_US 1024u

#define EVT_LEN 20u
#define CMD_ENABLE_LEN 12u
#define CMD_CFG_LEN 32u

/* The Event Report action frame. */
#define ACT_CAT_WNM 10u
#define ACT_WNM_EVENT_REPORT 1u
#define IE_EVENT_REPORT 79u
#define EVENT_REPORT_IE_LEN 19u
#define EVENT_TYPE_COLOR_COLLISION 4u
#define FC0_ACTION 0xD0u
#define FC1_TODS_PMF 0x41u
#define FC1_TODS 0x01u

static uint32_t le16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }
static void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void put32(uint8_t *p, uint32_t v)
{
    put16(p, (uint16_t)v);
    put16(p + 2, (uint16_t)(v >> 16));
}

static struct {
    pool_mgr_pool *pool;
    bss_color_ctx *head;
    uint32_t hdlr_users;
    bool ready;
} g_clr;

static uint32_t ctx_type(const bss_color_ctx *c)
{
    return (c->flags & BSS_COLOR_F_EVT_TYPE_MASK) >> BSS_COLOR_F_EVT_TYPE_SHIFT;
}

static wlan_vdev *ctx_vdev(const bss_color_ctx *c) { return wlan_vdev_get(c->vdev_id); }

bss_color_ctx *bss_color_ctx_find(uint32_t vdev_id)
{
    for (bss_color_ctx *c = g_clr.head; c != nullptr; c = c->next)
        if (c->vdev_id == vdev_id)
            return c;
    return nullptr;
}

static void wal_param(bss_color_ctx *c, uint32_t id, uint32_t value)
{
    wlan_vdev *v = ctx_vdev(c);
    if (v != nullptr && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(v->wal_vdev_ptr, id, value);
}

/* The vdev's own colour: the WAL vdev's, else the one last written here. */
static uint32_t own_color(const bss_color_ctx *c)
{
    uint32_t color = c->cur_color;
    wlan_vdev *v = ctx_vdev(c);
    if (v != nullptr && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_get_param(v->wal_vdev_ptr, BSS_COLOR_WAL_PARAM_COLOR, &color);
    return color & HEOP_COLOR_MASK;
}

/* ---- detection ----------------------------------------------------------------------- */

static void scan_stop(bss_color_ctx *c)
{
    if ((c->flags & (BSS_COLOR_F_SCAN_RUNNING | BSS_COLOR_F_SCAN_STARTED)) == 0)
        return;
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx()) {
        const int32_t st =
            wlan_scan_sch_cancel(sch, c->vdev_id, BSS_COLOR_SCAN_REQUESTER, WLAN_SCAN_CANCEL_SINGLE << 24, c->scan_id);
        if (st != 0)
            WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "11d: STOP_COMMAND_FAILED, %d", st);
    }
    c->flags &= ~(BSS_COLOR_F_SCAN_RUNNING | BSS_COLOR_F_SCAN_STARTED);
}

void bss_color_detect_stop(bss_color_ctx *c)
{
    if (c == nullptr)
        return;
    (void)cmnos_timer_disarm(&c->det_timer);
    c->flags &= ~BSS_COLOR_F_TIMER_RUNNING;
    WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_INFO, "bss color: stop color collision detection vdev_id=%d", c->vdev_id);
}

void bss_color_detect_restart(bss_color_ctx *c)
{
    if (c == nullptr)
        return;
    if ((c->flags & BSS_COLOR_F_DETECT) == 0 || (c->flags & BSS_COLOR_F_AP_DISABLED) != 0)
        return;
    (void)cmnos_timer_disarm(&c->det_timer);
    c->flags &= ~(BSS_COLOR_F_COLLISION | BSS_COLOR_F_TIMER_RUNNING);
    c->bitmap = 0;
    if (c->det_period != 0) {
        cmnos_timer_arm(&c->det_timer, (uint64_t)c->det_period * 1000u, 1);
        c->flags |= BSS_COLOR_F_TIMER_RUNNING;
    }
    WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_INFO, "bss color: restart color collision detection vdev_id=%d", c->vdev_id);
}

static void scan_start(bss_color_ctx *c)
{
    wlan_vdev *v = ctx_vdev(c);
    if (v == nullptr || v->bss_info == nullptr) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "BSS COLOR: SCAN_START_COMMAND_FAILED, vdev bss NULL");
        return;
    }
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "BSS COLOR: SCAN_START_COMMAND_FAILED, %d", WLAN_SCAN_SCH_ERR_STATUS);
        return;
    }
    /* One request at a time: the scheduler copies it. */
    static wlan_scan_params p;
    memset(&p, 0, sizeof(p));
    p.vdev_id = (uint8_t)c->vdev_id;
    p.scan_flags = WLAN_SCAN_F_PASSIVE;
    /* The listen is the dwell on the channel whichever way the engine
     * takes it (a MAC with vdevs up dwells passive channels as active
     * ones); the request's whole time bounds the dwell and both rests. */
    const uint32_t dwell = c->scan_period < 0xFFFFu ? c->scan_period : 0xFFFFu;
    p.dwell_time_passive = (uint16_t)dwell;
    p.dwell_time_active = (uint16_t)dwell;
    p.dwell_time_active_2g = (uint16_t)dwell;
    p.min_rest_time = SCAN_REST_TIME;
    p.max_rest_time = SCAN_REST_TIME;
    const uint32_t total = dwell + 2u * SCAN_REST_TIME;
    p.max_scan_time = (uint16_t)(total < 0xFFFFu ? total : 0xFFFFu);
    p.num_chan = 1;
    p.chan_list[0] = v->bss_info->chan_mhz;
    /* The scheduler may start the request, and report it started, before
     * it returns the request's id: until then the context takes the first
     * id its events name. */
    uint32_t id = 0;
    c->scan_id = WLAN_SCAN_ID_NONE;
    c->flags |= BSS_COLOR_F_SCAN_STARTED;
    const int32_t st = wlan_scan_sch_start(sch, &p, BSS_COLOR_SCAN_REQUESTER, 0, BSS_COLOR_SCAN_PRIORITY, &id);
    if (st != 0) {
        c->flags &= ~(BSS_COLOR_F_SCAN_STARTED | BSS_COLOR_F_SCAN_RUNNING);
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "BSS COLOR: SCAN_START_COMMAND_FAILED, %d", st);
        return;
    }
    c->scan_id = id;
}

static void det_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *c = reinterpret_cast<bss_color_ctx *>((uintptr_t)arg);
    WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_INFO, "bss color: obss clr colli det timeout hdlr vdev_id=%d", c->vdev_id);
    c->bitmap = 0;
    c->flags &= ~BSS_COLOR_F_COLLISION;
    if (ctx_type(c) == BSS_COLOR_EVT_FREE_SLOT && c->expiry >= c->det_period)
        c->expiry -= c->det_period;
    scan_stop(c);
    scan_start(c);
}

static void chg_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *c = reinterpret_cast<bss_color_ctx *>((uintptr_t)arg);
    WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_INFO, "bss color: bss clr chg timeout hdlr vdev_id=%d", c->vdev_id);
    if ((c->flags & BSS_COLOR_F_OFFLOAD) == 0 || (c->flags & BSS_COLOR_F_CHG_PENDING) == 0)
        return;
    c->cur_color = (uint8_t)(c->flags & BSS_COLOR_F_NEW_COLOR_MASK);
    wal_param(c, BSS_COLOR_WAL_PARAM_COLOR, c->cur_color);
    wal_param(c, BSS_COLOR_WAL_PARAM_DISABLE, 0);
    c->flags &= ~BSS_COLOR_F_CHG_PENDING;
}

/* ---- reports ---------------------------------------------------------------------------- */

static void host_report(bss_color_ctx *c, uint64_t bitmap)
{
    const uint32_t lo = (uint32_t)bitmap, hi = (uint32_t)(bitmap >> 32);
    WLAN_LOG(CLR_LOG_MODULE,
             CLR_LOG_INFO,
             "bss color: event report,vdev id:%d, evt_type:%d, color bitmap:32to63 0x%x 0to31 0x%x",
             c->vdev_id,
             ctx_type(c),
             hi,
             lo);
    wmi_evt_buf *e = wlan_vdev_event_alloc(EVT_LEN);
    if (e == nullptr)
        return;
    put32(e->payload, WMI_TLV_TAG_OBSS_COLOR_COLLISION_EVT << 16 | (EVT_LEN - 4));
    put32(e->payload + 4, c->vdev_id);
    put32(e->payload + 8, ctx_type(c));
    put32(e->payload + 12, lo);
    put32(e->payload + 16, hi);
    wmi_event_send(e, WMI_OBSS_COLOR_COLLISION_DETECTION_EVENTID, EVT_LEN);
}

uint32_t bss_color_evt_report_build(const uint8_t *ap, const uint8_t *own, const uint8_t *bssid, uint32_t pmf,
                                    uint16_t seq, uint64_t tsf, uint64_t bitmap, uint8_t *out, uint32_t cap)
{
    if (out == nullptr || cap < BSS_COLOR_EVT_REPORT_LEN || ap == nullptr || own == nullptr || bssid == nullptr)
        return 0;
    memset(out, 0, BSS_COLOR_EVT_REPORT_LEN);
    out[0] = FC0_ACTION;
    out[1] = pmf != 0 ? FC1_TODS_PMF : FC1_TODS;
    memcpy(out + 4, ap, 6);
    memcpy(out + 10, own, 6);
    memcpy(out + 16, bssid, 6);
    put16(out + 22, (uint16_t)((seq & 0xFFFu) << 4));
    uint8_t *b = out + 24;
    b[0] = ACT_CAT_WNM;
    b[1] = ACT_WNM_EVENT_REPORT;
    b[2] = 0; /* dialog token */
    b[3] = IE_EVENT_REPORT;
    b[4] = EVENT_REPORT_IE_LEN;
    b[5] = 0; /* event token */
    b[6] = EVENT_TYPE_COLOR_COLLISION;
    b[7] = 0; /* status */
    for (uint32_t i = 0; i < 8; i++) {
        b[8 + i] = (uint8_t)(tsf >> (8 * i));
        b[16 + i] = (uint8_t)(bitmap >> (8 * i));
    }
    return BSS_COLOR_EVT_REPORT_LEN;
}

static void sta_report(bss_color_ctx *c)
{
    wlan_vdev *v = ctx_vdev(c);
    int32_t st = -1;
    if (v != nullptr && v->bss_peer != nullptr && v->bss_info != nullptr) {
        uint8_t *f = nullptr;
        kbf *b = wlan_mgmt_frame_buf(BSS_COLOR_EVT_REPORT_LEN, &f);
        if (b != nullptr) {
            const uint64_t tsf = wal_vdev_get_tsf64(v->wal_vdev_ptr);
            (void)bss_color_evt_report_build(v->bss_peer->mac,
                                             v->mac_addr,
                                             v->bss_info->bssid,
                                             wlan_frmgen_peer_pmf(v->bss_peer) ? 1u : 0u,
                                             v->mgmt_seq,
                                             tsf,
                                             c->bitmap,
                                             f,
                                             BSS_COLOR_EVT_REPORT_LEN);
            v->mgmt_seq = (uint16_t)((v->mgmt_seq + 1u) & 0xFFFu);
            st = wlan_mgmt_local_send_tid17(v, v->bss_peer, b, nullptr);
        }
    }
    WLAN_LOG(
        CLR_LOG_MODULE, CLR_LOG_INFO, "bss color: Send evt report vdevId=%d, tx_status=%d", c->vdev_id, (uint32_t)st);
    if (st == 0)
        c->flags &= ~BSS_COLOR_F_COLLISION;
}

void bss_color_check_collision(bss_color_ctx *c)
{
    if (c == nullptr)
        return;
    wlan_vdev *v = ctx_vdev(c);
    const uint32_t mode = v != nullptr ? v->ic_opmode : 0xFFu;
    const uint32_t detect = (c->flags & BSS_COLOR_F_DETECT) != 0 ? 1u : 0u;
    WLAN_LOG(CLR_LOG_MODULE,
             CLR_LOG_INFO,
             "bss color: check color collision detection vdev_id=%d vdev_mode=%d col_detect=%d",
             c->vdev_id,
             mode,
             detect);
    if (detect == 0 || v == nullptr)
        return;
    if (mode == WLAN_IC_OPMODE_STA) {
        if ((c->flags & BSS_COLOR_F_COLLISION) && (c->flags & BSS_COLOR_F_AP_DISABLED) == 0)
            sta_report(c);
        return;
    }
    if (mode != WLAN_IC_OPMODE_AP)
        return;
    if (ctx_type(c) == BSS_COLOR_EVT_COLLISION) {
        if ((c->flags & BSS_COLOR_F_COLLISION) == 0)
            return;
        host_report(c, c->bitmap);
    } else if (c->bitmap != ~0ull) {
        host_report(c, c->bitmap);
    } else if (ctx_type(c) == BSS_COLOR_EVT_FREE_SLOT && c->expiry < c->det_period) {
        host_report(c, ~0ull);
    } else {
        return;
    }
    bss_color_detect_stop(c);
}

static void scan_evt_cb(wlan_scan_sch *sch, const wlan_scan_event *e, void *arg)
{
    (void)sch, (void)arg;
    if (e == nullptr || e->requestor != BSS_COLOR_SCAN_REQUESTER)
        return;
    bss_color_ctx *c = bss_color_ctx_find(e->vdev_id);
    if (c == nullptr)
        return;
    if (c->scan_id == WLAN_SCAN_ID_NONE && (c->flags & BSS_COLOR_F_SCAN_STARTED))
        c->scan_id = e->scan_id;
    if (c->scan_id != e->scan_id)
        return;
    if (e->type == WLAN_SCAN_EVT_STARTED) {
        c->flags |= BSS_COLOR_F_SCAN_RUNNING;
        return;
    }
    if (e->type & (WLAN_SCAN_EVT_COMPLETED | WLAN_SCAN_EVT_DEQUEUED | WLAN_SCAN_EVT_START_FAILED)) {
        c->flags &= ~(BSS_COLOR_F_SCAN_RUNNING | BSS_COLOR_F_SCAN_STARTED);
        if (e->type & WLAN_SCAN_EVT_COMPLETED)
            bss_color_check_collision(c);
    }
}

/* ---- received beacons --------------------------------------------------------------------- */

struct clr_ies {
    uint32_t heop; /* parameters and colour information, little-endian */
    uint8_t has_heop;
    uint8_t has_cca;
    uint8_t cca_count;
    uint8_t cca_color;
};

static void ies_parse(const uint8_t *f, uint32_t len, clr_ies *out)
{
    memset(out, 0, sizeof(*out));
    for (uint32_t at = FRM_IES_OFF; at + 2 <= len;) {
        const uint32_t id = f[at], n = f[at + 1];
        if (at + 2 + n > len)
            return;
        const uint8_t *b = f + at + 2;
        if (id == IE_EXT && n >= 1 && b[0] == EXT_HE_OPERATION) {
            uint32_t exp = HEOP_MIN_LEN;
            if (n >= 4) {
                const uint32_t params = (uint32_t)b[1] | (uint32_t)b[2] << 8 | (uint32_t)b[3] << 16;
                exp += (params & HEOP_VHT_INFO) ? 3u : 0u;
                exp += (params & HEOP_CO_HOSTED) ? 1u : 0u;
                exp += (params & HEOP_6G_INFO) ? 5u : 0u;
            }
            if (n < exp) {
                WLAN_LOG(CLR_LOG_MODULE,
                         CLR_LOG_ERR,
                         "FRMPARSE_WARN ie->ie_len %d (exp %d) remaining_len %d. ignore this IE",
                         n,
                         exp,
                         len - at);
            } else {
                out->heop = le32(b + 1);
                out->has_heop = 1;
            }
        } else if (id == IE_EXT && n >= 1 && b[0] == EXT_BSS_COLOR_CHANGE) {
            if (n < CCA_LEN) {
                WLAN_LOG(CLR_LOG_MODULE,
                         CLR_LOG_ERR,
                         "FRMPARSE_WARN ie->ie_len %d (exp %d) remaining_len %d. ignore this IE",
                         n,
                         CCA_LEN,
                         len - at);
            } else {
                out->has_cca = 1;
                out->cca_count = b[1];
                out->cca_color = b[2] & CCA_COLOR_MASK;
            }
        }
        at += 2 + n;
    }
}

static void sta_follow_heop(bss_color_ctx *c, uint32_t heop)
{
    const uint32_t color = (heop >> HEOP_COLOR_SHIFT) & HEOP_COLOR_MASK;
    if (heop & HEOP_COLOR_DISABLED) {
        if ((c->flags & BSS_COLOR_F_AP_DISABLED) == 0) {
            wal_param(c, BSS_COLOR_WAL_PARAM_DISABLE, 1);
            c->flags |= BSS_COLOR_F_AP_DISABLED;
            bss_color_detect_stop(c);
        }
    } else if (c->flags & BSS_COLOR_F_AP_DISABLED) {
        wal_param(c, BSS_COLOR_WAL_PARAM_DISABLE, 0);
        c->flags &= ~BSS_COLOR_F_AP_DISABLED;
        bss_color_detect_restart(c);
    }
    if (color != c->cur_color) {
        c->cur_color = (uint8_t)color;
        wal_param(c, BSS_COLOR_WAL_PARAM_COLOR, color);
    }
    const uint32_t rts = (heop >> HEOP_RTS_SHIFT) & HEOP_RTS_MASK;
    if (!c->rts_valid || rts != c->rts_thres) {
        WLAN_LOG(
            CLR_LOG_MODULE, CLR_LOG_INFO, "bss color he op ie: new_rts_thres=%d curr_rts_thres=%d", rts, c->rts_thres);
        c->rts_thres = (uint16_t)rts;
        c->rts_valid = 1;
        wal_param(c, BSS_COLOR_WAL_PARAM_RTS, rts);
    }
}

static void sta_color_change(bss_color_ctx *c, const wlan_vdev *v, const uint8_t *f, const clr_ies *ies)
{
    if (c->flags & BSS_COLOR_F_CHG_PENDING)
        return;
    uint32_t bi = le16(f + FRM_BINTVAL_OFF);
    if (bi == 0 && v->bss_info != nullptr)
        bi = v->bss_info->bcn_intval;
    const uint64_t bi_us = (uint64_t)bi * TU_US;
    if (bi_us == 0)
        return;
    const uint64_t tsf = (uint64_t)le32(f + FRM_TSF_OFF) | (uint64_t)le32(f + FRM_TSF_OFF + 4) << 32;
    /* The TBTT the announcing beacon belongs to, then count intervals. */
    const uint64_t tbtt = tsf - tsf % bi_us;
    WLAN_LOG(CLR_LOG_MODULE,
             CLR_LOG_INFO,
             "bss color tbtt calibration: curr_tsf=%x next_tbtt=%x bi_us=%x",
             (uint32_t)tsf,
             (uint32_t)(tbtt + bi_us),
             (uint32_t)bi_us);
    const uint64_t remain = tbtt + ies->cca_count * bi_us - tsf;
    WLAN_LOG(CLR_LOG_MODULE,
             CLR_LOG_INFO,
             "bss color chg ie: new_bss_color=%d countdown=%d remain_time_us=%d",
             ies->cca_color,
             ies->cca_count,
             (uint32_t)remain);
    c->flags = (c->flags & ~BSS_COLOR_F_NEW_COLOR_MASK) | ies->cca_color | BSS_COLOR_F_CHG_PENDING;
    (void)cmnos_timer_disarm(&c->chg_timer);
    cmnos_timer_arm(&c->chg_timer, remain, 0);
}

static void ctx_parse(bss_color_ctx *c, wlan_vdev *v, const uint8_t *f, const clr_ies *ies)
{
    const bool own_bss = v->bss_info != nullptr && memcmp(f + FRM_BSSID_OFF, v->bss_info->bssid, 6) == 0;
    if (!own_bss && (c->flags & BSS_COLOR_F_DETECT) && ies->has_heop && (c->flags & BSS_COLOR_F_SCAN_RUNNING)) {
        const uint32_t color = (ies->heop >> HEOP_COLOR_SHIFT) & HEOP_COLOR_MASK;
        c->bitmap |= 1ull << color;
        if (ctx_type(c) == BSS_COLOR_EVT_COLLISION && color == own_color(c)) {
            c->flags |= BSS_COLOR_F_COLLISION;
            if (v->ic_opmode == WLAN_IC_OPMODE_STA && color != c->last_reported) {
                WLAN_LOG(CLR_LOG_MODULE,
                         CLR_LOG_INFO,
                         "bss color: collission detected for different color vdevId=%d cur color=%d last reported "
                         "color=%d",
                         c->vdev_id,
                         color,
                         c->last_reported);
                c->last_reported = (uint8_t)color;
            }
        }
    }
    if (v->ic_opmode != WLAN_IC_OPMODE_STA || !own_bss)
        return;
    if (ies->has_heop)
        sta_follow_heop(c, ies->heop);
    if (ies->has_cca)
        sta_color_change(c, v, f, ies);
}

uint32_t bss_color_nondata_hdlr(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg, (void)peer;
    if (buf == nullptr || buf->frame == nullptr)
        return OFLD_RES_NONE;
    const uint8_t *f = buf->frame;
    if (buf->len < BSS_COLOR_MIN_FRAME_LEN) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "bss color: len wrong:%d", buf->len);
        return OFLD_RES_NONE;
    }
    const uint32_t fc = f[0] & FC0_TYPE_SUBTYPE_MASK;
    if (fc != FC0_BEACON && fc != FC0_PROBE_RESP) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "bss color: wrong type:%d, sub:%d", (f[0] >> 2) & 3u, f[0] >> 4);
        return OFLD_RES_NONE;
    }
    clr_ies ies;
    ies_parse(f, buf->len, &ies);
    const uint32_t mac = (buf->buf_flags >> 14) & 3u;
    for (bss_color_ctx *c = g_clr.head; c != nullptr; c = c->next) {
        wlan_vdev *v = ctx_vdev(c);
        if (v == nullptr || (v->ic_opmode != WLAN_IC_OPMODE_AP && v->ic_opmode != WLAN_IC_OPMODE_STA))
            continue;
        if (v->mac_id != mac || v->bss_info == nullptr || v->bss_info->chan_mhz != buf->chan_mhz)
            continue;
        ctx_parse(c, v, f, &ies);
    }
    return OFLD_RES_NONE;
}

/* ---- vdev events --------------------------------------------------------------------------- */

static void vdev_evt(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)vdev;
    auto *c = static_cast<bss_color_ctx *>(arg);
    const auto *e = static_cast<const wlan_vdev_event *>(evt);
    if (c == nullptr || e == nullptr)
        return;
    if (e->code == WLAN_VDEV_EVT_UP) {
        bss_color_detect_restart(c);
    } else if (e->code == WLAN_VDEV_EVT_DOWN) {
        bss_color_detect_stop(c);
        scan_stop(c);
        (void)cmnos_timer_disarm(&c->chg_timer);
        c->flags &= ~(BSS_COLOR_F_CHG_PENDING | BSS_COLOR_F_AP_DISABLED);
        c->rts_valid = 0;
    }
}

/* ---- contexts -------------------------------------------------------------------------------- */

void bss_color_offload_init(wlan_ctx *dev)
{
    if (dev == nullptr || g_clr.ready)
        return;
    const uint32_t n = dev->res_cfg.num_vdevs != 0 ? dev->res_cfg.num_vdevs : 1u;
    g_clr.pool = pool_mgr_create(sizeof(bss_color_ctx), n, POOL_FLAGS, 0, POOL_ALIGN);
    g_clr.head = nullptr;
    g_clr.hdlr_users = 0;
    g_clr.ready = g_clr.pool != nullptr;
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx())
        (void)wlan_scan_sch_register(sch, BSS_COLOR_SCAN_REQUESTER, scan_evt_cb, nullptr);
}

void bss_color_offload_reset(void)
{
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx())
        wlan_scan_sch_unregister(sch, BSS_COLOR_SCAN_REQUESTER, scan_evt_cb);
    memset(&g_clr, 0, sizeof(g_clr));
}

bss_color_ctx *bss_color_vdev_attach(wlan_vdev *vdev)
{
    if (vdev == nullptr || !g_clr.ready)
        return nullptr;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_AP && vdev->ic_opmode != WLAN_IC_OPMODE_STA)
        return nullptr;
    bss_color_vdev_detach(vdev);
    auto *c = static_cast<bss_color_ctx *>(_pool_alloc(g_clr.pool));
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof(*c));
    c->vdev_id = vdev->vdev_id;
    if (wlan_vdev_event_handler_register(vdev, vdev_evt, c) == WLAN_VDEV_NO_MEM) {
        pool_mgr_free_to_pool(g_clr.pool, c);
        return nullptr;
    }
    cmnos_timer_setfn(&c->det_timer, det_timer_fn, (uint32_t)(uintptr_t)c);
    cmnos_timer_setfn(&c->chg_timer, chg_timer_fn, (uint32_t)(uintptr_t)c);
    c->next = g_clr.head;
    g_clr.head = c;
    if (g_clr.hdlr_users++ == 0)
        (void)offldmgr_register_nondata(
            BSS_COLOR_OFLD_NAME, bss_color_nondata_hdlr, nullptr, OFLD_FRM_BEACON | OFLD_FRM_PROBE_RESP);
    return c;
}

void bss_color_vdev_detach(wlan_vdev *vdev)
{
    if (vdev == nullptr || !g_clr.ready)
        return;
    for (bss_color_ctx **pp = &g_clr.head; *pp != nullptr; pp = &(*pp)->next) {
        bss_color_ctx *c = *pp;
        if (c->vdev_id != vdev->vdev_id)
            continue;
        (void)cmnos_timer_disarm(&c->det_timer);
        (void)cmnos_timer_disarm(&c->chg_timer);
        scan_stop(c);
        (void)wlan_vdev_event_handler_unregister(vdev, vdev_evt, c);
        *pp = c->next;
        pool_mgr_free_to_pool(g_clr.pool, c);
        if (g_clr.hdlr_users != 0 && --g_clr.hdlr_users == 0)
            (void)offldmgr_deregister_nondata(BSS_COLOR_OFLD_NAME);
        return;
    }
}

/* ---- host commands ------------------------------------------------------------------------- */

static void cmd_enable(const uint8_t *f)
{
    const uint32_t vdev_id = le32(f), enable = le32(f + 4);
    bss_color_ctx *c = bss_color_ctx_find(vdev_id);
    if (c == nullptr) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "bss color offload: not support: vdev id:%d", vdev_id);
        return;
    }
    WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_INFO, "bss color offload: vdev id:%d, enable=%d", vdev_id, enable);
    if (enable != 0)
        c->flags |= BSS_COLOR_F_OFFLOAD;
    else
        c->flags &= ~BSS_COLOR_F_OFFLOAD;
}

static void cmd_config(const uint8_t *f)
{
    const uint32_t vdev_id = le32(f), type = le32(f + 8);
    const uint32_t det = le32(f + 16), scan = le32(f + 20), expiry = le32(f + 24);
    WLAN_LOG(
        CLR_LOG_MODULE, CLR_LOG_INFO, "bss color offload: collision det cmd: vdev id:%d, evt_type=%d", vdev_id, type);
    bss_color_ctx *c = bss_color_ctx_find(vdev_id);
    if (c == nullptr) {
        WLAN_LOG(CLR_LOG_MODULE, CLR_LOG_ERR, "bss color offload: not support: vdev id:%d", vdev_id);
        return;
    }
    /* The type field is four bits wide; a larger type is no type. */
    const uint32_t t = type <= (BSS_COLOR_F_EVT_TYPE_MASK >> BSS_COLOR_F_EVT_TYPE_SHIFT) ? type : 0u;
    c->flags = (c->flags & ~BSS_COLOR_F_EVT_TYPE_MASK) | t << BSS_COLOR_F_EVT_TYPE_SHIFT;
    if (t == BSS_COLOR_EVT_NONE) {
        c->flags &= ~BSS_COLOR_F_DETECT;
        bss_color_detect_stop(c);
        scan_stop(c);
    } else {
        bss_color_detect_stop(c);
        c->flags |= BSS_COLOR_F_DETECT;
        c->det_period = det;
        c->scan_period = scan;
        if (t == BSS_COLOR_EVT_FREE_SLOT)
            c->expiry = expiry;
        bss_color_detect_restart(c);
    }
    WLAN_LOG(CLR_LOG_MODULE,
             CLR_LOG_INFO,
             "bss color vdev cfg: det_per=%d scan_per=%d expiry_per=%d",
             c->det_period,
             c->scan_period,
             c->expiry);
}

void bss_color_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    if (tlvs == nullptr || tlvs[0].value == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    const uint32_t have = (le32(hdr) & 0xFFFFu) + 4u;
    if (cmd_id == WMI_BSS_COLOR_CHANGE_ENABLE_CMDID && have >= CMD_ENABLE_LEN)
        cmd_enable(hdr + 4);
    else if (cmd_id == WMI_OBSS_COLOR_COLLISION_DET_CONFIG_CMDID && have >= CMD_CFG_LEN)
        cmd_config(hdr + 4);
    else
        cmnos_error_trace_record();
}

namespace {
const wmi_dispatch_entry k_entries[] = {
    {bss_color_wmi_handler, WMI_BSS_COLOR_CHANGE_ENABLE_CMDID, 0, 0},
    {bss_color_wmi_handler, WMI_OBSS_COLOR_COLLISION_DET_CONFIG_CMDID, 0, 0},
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

void bss_color_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }
const wmi_dispatch_tbl *bss_color_wmi_tbl_get(void) { return &g_tbl; }
