/*
 * 20/40 MHz overlapping-BSS scan offload (see wlan_obss_scan_offload.h).
 *
 * The flow: the host's enable takes a record from the pool for the vdev
 * and, for a new record, registers requester 18 with the scan scheduler
 * and starts a scan at once.  While the scan runs, the offload manager's
 * handler 21 lists the non-HT BSSs heard ({channel, operating class}, at
 * most 50 a scan) and counts the 40 MHz-intolerant ones.  The completed
 * scan re-arms the timer; once the MAC is back on the vdevs' channel and
 * the frames of the last channel are in, every enabled vdev that has
 * something to say reports, handler 21 goes and the counters are cleared;
 * the timer starts the next scan.  The last disable stops it all.
 */
#include "wlan/offload/wlan_obss_scan_offload.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wlan/offldmgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define OBSS_LOG_MODULE 10u
#define OBSS_LOG_INFO 1u
#define OBSS_LOG_ERR 3u

/* 0x2A001's fixed part: header, vdev id, a word, the eight scan words,
 * intolerant flag, operating class, channel count. */
#define CMD_ENABLE_LEN 56u
#define CMD_DISABLE_LEN 8u

#define FRM_IES_OFF 36u
#define FC0_TYPE_SUBTYPE_MASK 0xFCu
#define FC0_BEACON 0x80u
#define FC0_PROBE_RESP 0x50u
#define FC0_ACTION 0xD0u
#define IE_DS_PARAMS 3u
#define IE_HT_CAP 45u
#define IE_SUPP_OP_CLASSES 59u
#define IE_COEX_2040 72u
#define IE_INTOL_CHAN_REPORT 73u
#define HTCAP_INFO1_INTOLERANT 0x40u
#define COEX_INFO_INTOLERANT 0x02u
#define COEX_INFO_20MHZ_REQ 0x04u
#define COEX_INFO_KEEP 0xE0u
#define ACT_CAT_PUBLIC 4u
#define ACT_PUBLIC_COEX_2040 0u

#define REQ_MIN_REST 110u
#define REQ_MAX_REST 220u
#define REQ_REPEAT_PROBE 200u
#define REQ_MAX_SCAN_TIME 50000u
#define REQ_REST_MIN 100u

namespace {
wlan_obss_state g_obss;
/* The frame template's information byte: only its bits 5-7 are kept. */
constexpr uint8_t k_coex_info_template = 0;

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

wlan_obss_vdev_rec *rec_find(uint32_t vdev_id)
{
    for (wlan_obss_vdev_rec &r : g_obss.pool)
        if (r.in_use && r.vdev_id == vdev_id)
            return &r;
    return nullptr;
}

wlan_obss_vdev_rec *rec_alloc(void)
{
    for (wlan_obss_vdev_rec &r : g_obss.pool)
        if (!r.in_use) {
            memset(&r, 0, sizeof(r));
            r.in_use = 1;
            return &r;
        }
    return nullptr;
}

bool mhz_is_5g_6g(uint32_t mhz) { return (mhz >= 4900 && mhz <= 5920) || (mhz >= 5925 && mhz <= 7125); }

void rx_handler_set(bool on)
{
    if (on && !g_obss.rx_registered) {
        if (offldmgr_register_nondata(
                WLAN_OBSS_OFLD_NAME, wlan_obss_scan_rx, nullptr, OFLD_FRM_BEACON | OFLD_FRM_PROBE_RESP) == 0)
            g_obss.rx_registered = 1;
    } else if (!on && g_obss.rx_registered) {
        (void)offldmgr_deregister_nondata(WLAN_OBSS_OFLD_NAME);
        g_obss.rx_registered = 0;
    }
}

void timer_rearm(void)
{
    (void)cmnos_timer_disarm(&g_obss.timer);
    if (g_obss.enabled != 0 && g_obss.timer_interval != 0)
        cmnos_timer_arm(&g_obss.timer, (uint64_t)g_obss.timer_interval * 1000000u, 0);
}

void channels_take(wlan_obss_vdev_rec *r, const wmi_parsed_ent *chans, const wmi_parsed_ent *freqs, uint32_t count)
{
    uint32_t n = 0;
    if (freqs != nullptr && freqs->value != nullptr && freqs->count != 0) {
        const uint32_t take = count < freqs->count ? count : freqs->count;
        const auto *f = static_cast<const uint8_t *>(freqs->value);
        for (uint32_t i = 0; i < take && n < WLAN_OBSS_MAX_CHANS; i++) {
            const uint32_t mhz = le32(f + 4 * i);
            if (mhz > 2999 || mhz == 0) {
                WLAN_LOG(OBSS_LOG_MODULE, OBSS_LOG_ERR, "Channel not in 2.4 GHz sent");
                continue;
            }
            r->chan_mhz[n++] = (uint16_t)mhz;
        }
    } else if (chans != nullptr && chans->value != nullptr) {
        const uint32_t take = count < chans->count ? count : chans->count;
        const auto *c = static_cast<const uint8_t *>(chans->value);
        for (uint32_t i = 0; i < take && n < WLAN_OBSS_MAX_CHANS; i++) {
            const uint32_t ch = c[i];
            if (ch < 1 || ch > 14) {
                WLAN_LOG(OBSS_LOG_MODULE, OBSS_LOG_ERR, "Channel not in 2.4 GHz sent");
                continue;
            }
            r->chan_mhz[n++] = (uint16_t)(ch == 14 ? 2484u : 2407u + 5u * ch);
        }
    }
    r->num_chan = (uint8_t)n;
}

void reported_add(uint32_t chan, uint32_t op_class)
{
    if (g_obss.num_reported >= WLAN_OBSS_MAX_REPORTED)
        return;
    for (uint32_t i = 0; i < g_obss.num_reported; i++)
        if (g_obss.reported[i].chan == chan && g_obss.reported[i].op_class == op_class)
            return;
    g_obss.reported[g_obss.num_reported++] = wlan_obss_chan_ent{(uint8_t)chan, (uint8_t)op_class};
}

uint32_t chan_of_mhz(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (mhz >= 2412 && mhz <= 2472)
        return (mhz - 2407) / 5;
    return 0;
}

/* The listed channels a vdev of op_class reports: its class, or 0. */
uint32_t reported_for(uint32_t op_class)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_obss.num_reported; i++)
        if (g_obss.reported[i].op_class == op_class || g_obss.reported[i].op_class == 0)
            n++;
    return n;
}

/* True while the vdev's MAC is tuned away from the vdev's channel (the
 * scan's last channel before its return home). */
bool vdev_off_channel(const wlan_vdev *v)
{
    if (v == nullptr || v->bss_info == nullptr)
        return false;
    const wlan_pdev *pd = wlan_get_pdev(v->dev != nullptr ? v->dev : g_pdev_p, v->mac_id);
    const wal_pdev *wp = pd != nullptr ? pd->wal_dev : nullptr;
    return wp != nullptr && wp->cur_chan.mhz != v->bss_info->chan_mhz;
}

void scan_counters_clear(void)
{
    g_obss.non_ht = 0;
    g_obss.intolerant = 0;
    g_obss.num_reported = 0;
}

/* Sends the reports of the completed scan once every reporting vdev's MAC
 * is back on its channel; until then it retries, and after the last try
 * the reports are dropped. */
void reports_send(void)
{
    (void)cmnos_timer_disarm(&g_obss.report_timer);
    if (g_obss.enabled == 0 || !g_obss.report_pending)
        return;
    bool away = false;
    for (const wlan_obss_vdev_rec &r : g_obss.pool)
        if (r.in_use && r.active && r.num_chan != 0 && wlan_obss_report_needed(r.op_class, r.intolerant) &&
            vdev_off_channel(wlan_vdev_get(r.vdev_id)))
            away = true;
    if (away && ++g_obss.report_tries < WLAN_OBSS_REPORT_TRIES) {
        cmnos_timer_arm(&g_obss.report_timer, WLAN_OBSS_REPORT_RETRY_US, 0);
        return;
    }
    if (!away)
        for (const wlan_obss_vdev_rec &r : g_obss.pool) {
            if (!r.in_use || !r.active || r.num_chan == 0)
                continue;
            if (wlan_obss_report_needed(r.op_class, r.intolerant))
                (void)wlan_obss_coex_report(r.vdev_id);
        }
    g_obss.report_pending = 0;
    g_obss.report_tries = 0;
    scan_counters_clear();
    rx_handler_set(false);
}

void report_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t, (void)arg;
    reports_send();
}
}  // namespace

wlan_obss_state *wlan_obss_state_get(void) { return &g_obss; }

void wlan_obss_scan_offload_init(wlan_ctx *dev)
{
    (void)dev;
    if (g_obss.ready)
        return;
    memset(&g_obss, 0, sizeof(g_obss));
    g_obss.scan_id = WLAN_SCAN_ID_NONE;
    cmnos_timer_setfn(&g_obss.timer, wlan_obss_scan_timer, 0);
    cmnos_timer_setfn(&g_obss.report_timer, report_timer_fn, 0);
    g_obss.ready = 1;
}

void wlan_obss_scan_offload_reset(void)
{
    if (g_obss.ready) {
        (void)cmnos_timer_disarm(&g_obss.timer);
        (void)cmnos_timer_disarm(&g_obss.report_timer);
        if (g_obss.enabled != 0)
            if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx())
                wlan_scan_sch_unregister(sch, WLAN_OBSS_SCAN_REQUESTER, wlan_obss_scan_event);
    }
    memset(&g_obss, 0, sizeof(g_obss));
}

/* ---- host commands ------------------------------------------------------------------- */

void wlan_obss_scan_enable_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    if (tlvs == nullptr || tlvs[0].value == nullptr || !g_obss.ready)
        return;
    const auto *h = static_cast<const uint8_t *>(tlvs[0].value);
    if ((le32(h) & 0xFFFFu) + 4u < CMD_ENABLE_LEN)
        return;
    const uint8_t *f = h + 4;
    const uint32_t vdev_id = le32(f);
    if (wlan_vdev_get(vdev_id) == nullptr)
        return;
    wlan_obss_vdev_rec *r = rec_find(vdev_id);
    const bool created = r == nullptr;
    if (created) {
        r = rec_alloc();
        if (r == nullptr) {
            WLAN_LOG(OBSS_LOG_MODULE, OBSS_LOG_ERR, "obss scan vdev pool alloc failed: vdev_id=%d", vdev_id);
            return;
        }
        g_obss.enabled++;
    }
    r->active = 1;
    r->vdev_id = (uint8_t)vdev_id;
    r->word1 = le32(f + 4);
    for (uint32_t i = 0; i < WLAN_OBSS_PARAM_WORDS; i++)
        r->params[i] = le32(f + 8 + 4 * i);
    r->intolerant = (uint8_t)(le32(f + 40) != 0);
    r->op_class = (uint8_t)le32(f + 44);
    /* The count is the host's, bounded by the arrays it sent. */
    channels_take(r, &tlvs[1], &tlvs[2], le32(f + 48));
    const uint32_t ivl = r->params[WLAN_OBSS_P_INTERVAL] > 0xFFFFu ? 0xFFFFu : r->params[WLAN_OBSS_P_INTERVAL];
    if (g_obss.min_interval == 0 || ivl < g_obss.min_interval)
        g_obss.min_interval = (uint16_t)ivl;
    g_obss.timer_interval = g_obss.min_interval;
    if (!created)
        return;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr)
        return;
    if (g_obss.enabled == 1 &&
        wlan_scan_sch_register(sch, WLAN_OBSS_SCAN_REQUESTER, wlan_obss_scan_event, &g_obss.timer) != 0)
        return;
    wlan_obss_scan_start();
}

void wlan_obss_scan_disable_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    if (tlvs == nullptr || tlvs[0].value == nullptr || !g_obss.ready)
        return;
    const auto *h = static_cast<const uint8_t *>(tlvs[0].value);
    if ((le32(h) & 0xFFFFu) + 4u < CMD_DISABLE_LEN)
        return;
    const uint32_t vdev_id = le32(h + 4);
    wlan_obss_vdev_rec *r = wlan_vdev_get(vdev_id) != nullptr ? rec_find(vdev_id) : nullptr;
    if (r == nullptr)
        return;
    memset(r, 0, sizeof(*r));
    g_obss.enabled--;
    if (g_obss.enabled != 0) {
        WLAN_LOG(OBSS_LOG_MODULE, OBSS_LOG_INFO, "obss scan stop, refer cnt:%d, status", g_obss.enabled, 0u);
        return;
    }
    (void)cmnos_timer_disarm(&g_obss.timer);
    (void)cmnos_timer_disarm(&g_obss.report_timer);
    g_obss.report_pending = 0;
    scan_counters_clear();
    g_obss.min_interval = 0;
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx()) {
        wlan_scan_sch_unregister(sch, WLAN_OBSS_SCAN_REQUESTER, wlan_obss_scan_event);
        if (g_obss.scan_id != WLAN_SCAN_ID_NONE)
            (void)wlan_scan_sch_cancel(
                sch, vdev_id, WLAN_OBSS_SCAN_REQUESTER, WLAN_SCAN_CANCEL_SINGLE << 24, g_obss.scan_id);
    }
    g_obss.scan_id = WLAN_SCAN_ID_NONE;
    g_obss.scan_starting = 0;
    rx_handler_set(false);
}

/* ---- the scan -------------------------------------------------------------------------- */

void wlan_obss_scan_start(void)
{
    const wlan_obss_vdev_rec *a = nullptr;
    for (const wlan_obss_vdev_rec &r : g_obss.pool)
        if (r.in_use && r.active && (a == nullptr || r.vdev_id < a->vdev_id))
            a = &r;
    static const wlan_obss_vdev_rec none = {};
    const wlan_obss_vdev_rec *r = a != nullptr ? a : &none;
    wlan_scan_params *p = &g_obss.req;
    memset(p, 0, sizeof(*p));
    p->dwell_time_active = (uint16_t)r->params[WLAN_OBSS_P_ACTIVE_DWELL];
    p->dwell_time_active_2g = (uint16_t)r->params[WLAN_OBSS_P_ACTIVE_DWELL_2G];
    p->dwell_time_passive = (uint16_t)r->params[WLAN_OBSS_P_PASSIVE_DWELL];
    p->min_rest_time = REQ_MIN_REST;
    p->max_rest_time = REQ_MAX_REST;
    p->repeat_probe_time = REQ_REPEAT_PROBE;
    p->max_scan_time = (uint16_t)REQ_MAX_SCAN_TIME;
    const bool active = r->active != 0;
    g_obss.req_mode = active ? WLAN_OBSS_MODE_ACTIVE : WLAN_OBSS_MODE_PASSIVE;
    p->scan_flags = WLAN_SCAN_F_WILDCARD | (active ? 0u : WLAN_SCAN_F_PASSIVE);
    if (active)
        p->probe_spacing_time = (uint16_t)(r->params[WLAN_OBSS_P_ACTIVE_TOTAL] / 2u);
    const uint32_t third = r->params[WLAN_OBSS_P_PASSIVE_DWELL];
    g_obss.req_rest = active ? REQ_REST_MIN : (third > REQ_REST_MIN ? third : REQ_REST_MIN);
    p->idle_time = (uint16_t)(g_obss.req_rest > 0xFFFFu ? 0xFFFFu : g_obss.req_rest);
    p->vdev_id = r->vdev_id;
    p->num_chan = r->num_chan;
    for (uint32_t i = 0; i < r->num_chan && i < WLAN_OBSS_MAX_CHANS; i++)
        p->chan_list[i] = r->chan_mhz[i];
    p->num_bssid = 1;
    memset(p->bssid[0], 0xFF, 6);
    if (a == nullptr || r->num_chan == 0)
        return;
    if (g_obss.report_pending) {
        (void)cmnos_timer_disarm(&g_obss.report_timer);
        g_obss.report_pending = 0;
        scan_counters_clear();
    }
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr)
        return;
    /* The scheduler may report the scan started before it returns its id:
     * until then the first event of requester 18 names it. */
    uint32_t id = 0;
    g_obss.scan_id = WLAN_SCAN_ID_NONE;
    g_obss.scan_starting = 1;
    if (wlan_scan_sch_start(sch, p, WLAN_OBSS_SCAN_REQUESTER, 0, WLAN_OBSS_SCAN_PRIORITY, &id) != 0) {
        g_obss.scan_starting = 0;
        timer_rearm();
        return;
    }
    g_obss.scan_id = id;
}

void wlan_obss_scan_event(wlan_scan_sch *sch, const wlan_scan_event *e, void *arg)
{
    (void)sch, (void)arg;
    if (e == nullptr || e->requestor != WLAN_OBSS_SCAN_REQUESTER)
        return;
    if (g_obss.scan_id == WLAN_SCAN_ID_NONE && g_obss.scan_starting)
        g_obss.scan_id = e->scan_id;
    if (e->scan_id != g_obss.scan_id)
        return;
    WLAN_LOG(OBSS_LOG_MODULE,
             OBSS_LOG_INFO,
             "obss scan event 0x%x scan id 0x%x non-HT %d intolerant %d",
             e->type,
             e->scan_id,
             g_obss.non_ht,
             g_obss.intolerant);
    switch (e->type) {
    case WLAN_SCAN_EVT_STARTED:
    case WLAN_SCAN_EVT_RESTARTED: rx_handler_set(true); return;
    case WLAN_SCAN_EVT_COMPLETED:
        /* Frames heard on the last channel may still wait in the receive
         * queue behind this event: handler 21 stays until the reports go,
         * one retry period from now at the earliest. */
        g_obss.scan_starting = 0;
        timer_rearm();
        g_obss.report_pending = 1;
        g_obss.report_tries = 0;
        (void)cmnos_timer_disarm(&g_obss.report_timer);
        cmnos_timer_arm(&g_obss.report_timer, WLAN_OBSS_REPORT_RETRY_US, 0);
        return;
    case WLAN_SCAN_EVT_DEQUEUED:
    case WLAN_SCAN_EVT_PREEMPTED:
        g_obss.scan_starting = 0;
        timer_rearm();
        rx_handler_set(false);
        return;
    default: return;
    }
}

void wlan_obss_scan_timer(cmnos_timer *t, uint32_t arg)
{
    (void)arg;
    (void)cmnos_timer_disarm(t);
    wlan_obss_scan_start();
}

/* ---- frames heard during the scan -------------------------------------------------------- */

uint32_t wlan_obss_scan_rx(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg, (void)peer;
    if (buf == nullptr || buf->frame == nullptr || buf->len < FRM_IES_OFF)
        return OFLD_RES_NONE;
    if (buf->chan_mhz == 0 || mhz_is_5g_6g(buf->chan_mhz) || buf->chan_mhz > 2999)
        return OFLD_RES_NONE;
    const uint8_t *f = buf->frame;
    const uint32_t fc = f[0] & FC0_TYPE_SUBTYPE_MASK;
    if (fc != FC0_BEACON && fc != FC0_PROBE_RESP)
        return OFLD_RES_NONE;
    uint32_t chan = chan_of_mhz(buf->chan_mhz), op_class = 0;
    bool ht = false, intolerant = false;
    for (uint32_t at = FRM_IES_OFF; at + 2 <= buf->len;) {
        const uint32_t id = f[at], n = f[at + 1];
        if (at + 2 + n > buf->len)
            break;
        const uint8_t *b = f + at + 2;
        if (id == IE_HT_CAP) {
            ht = true;
            intolerant = n >= 2 && (b[1] & HTCAP_INFO1_INTOLERANT) != 0;
        } else if (id == IE_DS_PARAMS && n >= 1) {
            chan = b[0];
        } else if (id == IE_SUPP_OP_CLASSES && n >= 2) {
            /* The element's byte 2: the first of the alternate classes. */
            op_class = b[1];
        }
        at += 2 + n;
    }
    if (!ht) {
        g_obss.non_ht++;
        reported_add(chan, op_class);
    } else if (intolerant) {
        g_obss.intolerant++;
    }
    return OFLD_RES_NONE;
}

/* ---- reports -------------------------------------------------------------------------- */

uint32_t wlan_obss_report_needed(uint32_t op_class, uint32_t intolerant)
{
    (void)intolerant;
    return g_obss.intolerant != 0 || reported_for(op_class) != 0 ? 1u : 0u;
}

uint32_t wlan_obss_coex_frame_build(const uint8_t ap[6], const uint8_t own[6], const uint8_t bssid[6], uint16_t seq,
                                    uint32_t op_class, uint32_t vdev_intolerant, uint8_t *out, uint32_t cap)
{
    const uint32_t n = reported_for(op_class);
    const uint32_t len = WLAN_OBSS_COEX_FRAME_LEN(n);
    if (out == nullptr || cap < len)
        return 0;
    memset(out, 0, 24);
    out[0] = FC0_ACTION;
    memcpy(out + 4, ap, 6);
    memcpy(out + 10, own, 6);
    memcpy(out + 16, bssid, 6);
    out[22] = (uint8_t)(seq << 4);
    out[23] = (uint8_t)(seq >> 4);
    uint8_t *b = out + 24;
    *b++ = ACT_CAT_PUBLIC;
    *b++ = ACT_PUBLIC_COEX_2040;
    *b++ = IE_COEX_2040;
    *b++ = 1;
    *b++ = (uint8_t)((k_coex_info_template & COEX_INFO_KEEP) | (vdev_intolerant ? COEX_INFO_INTOLERANT : 0u) |
                     (g_obss.intolerant != 0 ? COEX_INFO_20MHZ_REQ : 0u));
    *b++ = IE_INTOL_CHAN_REPORT;
    *b++ = (uint8_t)(1 + n);
    *b++ = (uint8_t)op_class;
    for (uint32_t i = 0; i < g_obss.num_reported; i++)
        if (g_obss.reported[i].op_class == op_class || g_obss.reported[i].op_class == 0)
            *b++ = g_obss.reported[i].chan;
    return len;
}

int32_t wlan_obss_coex_report(uint32_t vdev_id)
{
    const wlan_obss_vdev_rec *r = rec_find(vdev_id);
    wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (r == nullptr || v == nullptr || v->bss_peer == nullptr || v->bss_info == nullptr)
        return -1;
    uint8_t *f = nullptr;
    const uint32_t len = WLAN_OBSS_COEX_FRAME_LEN(reported_for(r->op_class));
    kbf *b = wlan_mgmt_frame_buf(len, &f);
    if (b == nullptr) {
        WLAN_LOG(OBSS_LOG_MODULE, OBSS_LOG_ERR, "obss coex action frame buf null, vdev id:%x", vdev_id);
        return -1;
    }
    (void)wlan_obss_coex_frame_build(
        v->bss_peer->mac, v->mac_addr, v->bss_info->bssid, v->mgmt_seq, r->op_class, r->intolerant, f, len);
    v->mgmt_seq = (uint16_t)((v->mgmt_seq + 1u) & 0xFFFu);
    return wlan_mgmt_local_send_tid17(v, v->bss_peer, b, nullptr);
}

/* ---- WMI ------------------------------------------------------------------------------ */

namespace {
const wmi_dispatch_entry k_entries[] = {
    {wlan_obss_scan_enable_cmd, WMI_OBSS_SCAN_ENABLE_CMDID, 0, 0},
    {wlan_obss_scan_disable_cmd, WMI_OBSS_SCAN_DISABLE_CMDID, 0, 0},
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

void wlan_obss_scan_offload_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }
const wmi_dispatch_tbl *wlan_obss_scan_offload_wmi_tbl_get(void) { return &g_tbl; }
