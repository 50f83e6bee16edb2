/*
 * The host's scan commands and the device scan channel list.
 *
 * One WMI table of five commands, all run inline on "WLAN RT0":
 *   0x3001 start a scan: the fixed part becomes the scheduler's staging
 *          parameter block, checked against the TLVs the host sent, and is
 *          handed to the scheduler (requestor 16); a refusal goes back to
 *          the host as a start-failed event (0x40);
 *   0x3002 stop scans by type;
 *   0x3003 replace or extend the device scan channel list (405 records);
 *   0x3004 overwrite rows of the absolute-priority table;
 *   0x3006 a vdev's probe-request configuration.
 * Every count the host gives is bounded by the TLV it sent and by the
 * storage it lands in; nothing the host sends is read past its TLV.
 */
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_rx.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u

/* Event pools of scan events: 2, then 3. */
#define SCAN_EVT_CLASS 2u
#define SCAN_EVT_CLASS_FALLBACK 3u

namespace {

/* The command's fixed part: word at byte offset off (TLV header at 0). */
struct fixed {
    wmi_tlv_view v;
    uint32_t w(uint32_t off) const { return wmi_tlv_view_word(v, off); }
    const uint8_t *bytes(uint32_t off, uint32_t n) const
    {
        return v.p != nullptr && off + n <= v.len ? v.p + off : nullptr;
    }
};

bool fixed_of(const wmi_parsed_ent *tlvs, fixed *f)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    f->v = wmi_tlv_view_of(&tlvs[0]);
    return true;
}

/* An array TLV: its elements and how many the host sent. */
const uint8_t *arr(const wmi_parsed_ent *tlvs, uint32_t i, uint32_t *count)
{
    *count = tlvs[i].value != nullptr ? tlvs[i].count : 0;
    return *count != 0 ? static_cast<const uint8_t *>(tlvs[i].value) : nullptr;
}

uint16_t u16_sat(uint32_t v) { return v > 0xFFFFu ? (uint16_t)0xFFFFu : (uint16_t)v; }

uint32_t min3(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t m = a < b ? a : b;
    return m < c ? m : c;
}

void mac_from_wmi(const uint8_t *p, uint8_t out[6])
{
    const uint32_t lo = wmi_le32_get(p), hi = wmi_le32_get(p + 4);
    for (int i = 0; i < 4; i++)
        out[i] = (uint8_t)(lo >> (8 * i));
    out[4] = (uint8_t)hi;
    out[5] = (uint8_t)(hi >> 8);
}

wmi_evt_buf *scan_evt_alloc(void)
{
    wmi_evt_buf *e = wmi_event_alloc(SCAN_EVT_CLASS, WLAN_SCAN_EVT_LEN);
    return e != nullptr ? e : wmi_event_alloc(SCAN_EVT_CLASS_FALLBACK, WLAN_SCAN_EVT_LEN);
}

}  // namespace

/* ---- events to the host --------------------------------------------------------------- */

static void scan_evt_fill(uint8_t *p, uint32_t type, uint32_t reason, uint32_t freq, uint32_t requestor,
                          uint32_t scan_id, uint32_t vdev_id, uint32_t last)
{
    /* Every byte of the 36 is written: the word after the last field is 0. */
    const uint32_t words[WLAN_SCAN_EVT_LEN / 4] = {WMI_TLV_TAG_SCAN_EVENT << 16 | (WLAN_SCAN_EVT_LEN - 4),
                                                   type,
                                                   reason,
                                                   freq,
                                                   requestor,
                                                   scan_id,
                                                   vdev_id,
                                                   last,
                                                   0};
    for (uint32_t i = 0; i < WLAN_SCAN_EVT_LEN / 4; i++)
        wmi_le32_put(p + 4 * i, words[i]);
}

void wlan_scan_start_failed_send(uint32_t reason, uint32_t req_id, uint32_t scan_id, uint32_t vdev_id)
{
    wmi_evt_buf *e = scan_evt_alloc();
    if (e == nullptr) {
        WLAN_LOG(
            SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_START_FAILED_EVT dropped scan_id=0x%x, vdev_id=%d", scan_id, vdev_id);
        return;
    }
    scan_evt_fill(e->payload, WLAN_SCAN_EVT_START_FAILED, reason, 0, req_id, scan_id, vdev_id, 0);
    wmi_event_send(e, WMI_SCAN_EVENTID, WLAN_SCAN_EVT_LEN);
}

void wlan_scan_event_send(wlan_scan_sch *sch, const wlan_scan_event *evt)
{
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_INTERN_EVT evt_type=%x(1:start 2:compl 4:bss 8:frn_ch 10:deq 20:preempt 40:start_fail "
             "80:restart 100:frn_ch_exit 200:susp 400:resume) scan_id=0x%x vdev_id=%d freq=%d req_sub_id=0x%x "
             "to_host(8b)|reason(8b)=0x%x abs_pri=%d dwell=%d",
             evt->type,
             evt->scan_id,
             evt->vdev_id,
             evt->freq,
             evt->req_sub_id,
             ((sch->notify_scan_events & evt->type) != 0 ? 0x100u : 0u) | (evt->reason & 0xFFu),
             sch->active != nullptr ? sch->active->abs_priority : 0u,
             evt->dwell);
    if (evt->type == WLAN_SCAN_EVT_FOREIGN_CHAN)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_INTERN_EVT (FOREIGN_CHANNEL) scan_id=0x%x, ch_freq=%d, bss_ch_freq=%d, passive/active=%d, "
                 "dwell_time=%d",
                 evt->scan_id,
                 evt->freq,
                 evt->last_word,
                 evt->active,
                 evt->dwell);
    if ((evt->scan_id & WLAN_SCAN_ID_HOST_BITS) != WLAN_SCAN_ID_HOST_BITS || (sch->notify_scan_events & evt->type) == 0)
        return;
    wmi_evt_buf *e = wmi_event_alloc(SCAN_EVT_CLASS, WLAN_SCAN_EVT_LEN);
    if (e == nullptr && (evt->type == WLAN_SCAN_EVT_STARTED || evt->type == WLAN_SCAN_EVT_COMPLETED ||
                         evt->type == WLAN_SCAN_EVT_RESTARTED))
        e = wmi_event_alloc(SCAN_EVT_CLASS_FALLBACK, WLAN_SCAN_EVT_LEN);
    if (e == nullptr) {
        sch->evt_dropped++;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_EVENT_SEND_FAILED scan_id=0x%x, vdev_id=%d, ch_freq=%d, req_sub_id=0x%x, reason=%d",
                 evt->scan_id,
                 evt->vdev_id,
                 evt->freq,
                 evt->req_sub_id,
                 evt->reason);
        return;
    }
    scan_evt_fill(
        e->payload, evt->type, evt->reason, evt->freq, evt->req_sub_id, evt->scan_id, evt->vdev_id, evt->last_word);
    sch->evt_sent++;
    wmi_event_send(e, WMI_SCAN_EVENTID, WLAN_SCAN_EVT_LEN);
}

/* ---- flags and parameters ------------------------------------------------------------- */

void wlan_scan_ctrl_flags_to_params(wlan_scan_params *p, uint32_t flags, uint32_t ext)
{
    /* Bits 0-6, 8-14, 16-18 and 20 in place; 19 to 24. */
    uint32_t f = flags & 0x0017FF7Fu;
    if (flags & (1u << 19))
        f |= 1u << 24;
    if (ext & (1u << 2))
        f |= 1u << 25;
    static const uint8_t ext_map[][2] = {{9, 27}, {11, 29}, {12, 30}, {14, 31}};
    for (const auto &m : ext_map)
        if (ext & (1u << m[0]))
            f |= 1u << m[1];
    p->scan_flags = f;
    p->scan_flags2 = ((flags >> 21) & 1u) | (((ext >> 19) & 1u) << 2);
    /* Ext bit 13 asks for 6 GHz only where an earlier discovery (a hint or
     * a neighbour report) names a channel. */
    static const uint8_t f6_map[][2] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}, {10, 6}, {13, 7}};
    uint8_t b = 0;
    for (const auto &m : f6_map)
        if (ext & (1u << m[0]))
            b |= (uint8_t)(1u << m[1]);
    p->flags_6g = b;
}

void wlan_scan_params_prepare(wlan_scan_params *p)
{
    if (p->dwell_time_active_2g == 0)
        p->dwell_time_active_2g = p->dwell_time_active;
    p->n_probes_2g = p->n_probes;
    if (p->n_probes != 0 && p->n_probes <= p->dwell_time_active && p->dwell_time_active_2g > p->dwell_time_active) {
        const uint32_t per = p->dwell_time_active / p->n_probes;
        if (per != 0)
            p->n_probes_2g = (uint8_t)(p->dwell_time_active_2g / per > 0xFF ? 0xFF : p->dwell_time_active_2g / per);
    }
    if (p->dtime_act_6g == 0)
        p->dtime_act_6g = 60;
    if (p->dtime_pas_6g == 0)
        p->dtime_pas_6g = 60;
    if (p->flags_6g & (1u << 6)) {
        p->dtime_act_6g = (uint16_t)(p->dtime_act_6g + 20 > 120 ? 120 : p->dtime_act_6g + 20);
        p->dtime_pas_6g = (uint16_t)(p->dtime_pas_6g + 20 > 120 ? 120 : p->dtime_pas_6g + 20);
    }
    /* The IE-presence bitmap: every element of the extra IEs clears its bit. */
    memset(p->ie_present, 0xFF, sizeof(p->ie_present));
    if (p->ie_data == nullptr)
        return;
    for (uint32_t off = 0; off + 2 <= p->ie_len;) {
        const uint8_t id = p->ie_data[off], n = p->ie_data[off + 1];
        if (off + 2u + n > p->ie_len)
            break;
        if (id != 221)
            p->ie_present[id >> 3] &= (uint8_t) ~(1u << (id & 7));
        off += 2u + n;
    }
}

/* Whether the channel classes switched on take the device record of
 * freq (a record that is not there is not taken). */
static bool band_filter_takes(const wlan_scan_sch *sch, uint32_t freq)
{
    const uint8_t *off = sch->band_off;
    if (wlan_scan_is_2g(freq))
        return off[WLAN_SCAN_BF_2G] == 0;
    if (!wlan_scan_is_5g(freq))
        return true;
    if (off[WLAN_SCAN_BF_5G] != 0)
        return false;
    for (uint32_t i = 0; i < sch->num_chans && i < WLAN_SCAN_MAX_CHANS; i++)
        if (sch->chans[i].mhz == freq) {
            const bool passive = (sch->chans[i].flags & (WLAN_SCAN_CHAN_PASSIVE | WLAN_SCAN_CHAN_DFS)) != 0;
            return passive ? off[WLAN_SCAN_BF_5G_PASSIVE] == 0 : off[WLAN_SCAN_BF_5G_ACTIVE] == 0;
        }
    return true;
}

uint32_t wlan_scan_filter_chan_list(const wlan_scan_sch *sch, wlan_scan_params *p)
{
    /* A requested channel stays when the device list has it and its class
     * is switched on; without a list every device channel counts. */
    bool all_on = true;
    for (uint8_t b : sch->band_off)
        all_on = all_on && b == 0;
    if (p->num_chan == 0 && all_on) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < sch->num_chans && i < WLAN_SCAN_MAX_CHANS; i++)
            n += sch->chans[i].mhz != 0 ? 1u : 0u;
        return n;
    }
    if (p->num_chan == 0) {
        /* Some class is off: the request lists the device channels of the
         * classes that are on. */
        uint32_t kept = 0;
        for (uint32_t i = 0; i < sch->num_chans && i < WLAN_SCAN_MAX_CHANS; i++) {
            const uint32_t f = sch->chans[i].mhz;
            if (f == 0 || !band_filter_takes(sch, f) || wlan_scan_is_6g(f))
                continue;
            p->wide_band[kept] = 0;
            p->chan_list[kept++] = (uint16_t)f;
        }
        p->num_chan = (uint16_t)kept;
        return kept;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < p->num_chan && i < WLAN_SCAN_MAX_CHANS; i++) {
        if (wlan_scan_sch_chan_supported(sch, p->chan_list[i]) == 0 || !band_filter_takes(sch, p->chan_list[i]))
            continue;
        p->wide_band[kept] = p->wide_band[i];
        p->chan_list[kept++] = p->chan_list[i];
    }
    p->num_chan = (uint16_t)kept;
    return kept;
}

uint32_t wlan_scan_nol_check(const wlan_scan_sch *sch, const wlan_scan_params *p)
{
    static uint32_t chans[WLAN_SCAN_MAX_CHANS];
    uint32_t n = 0;
    if (p->num_chan != 0) {
        for (uint32_t i = 0; i < p->num_chan && i < WLAN_SCAN_MAX_CHANS; i++)
            chans[n++] = p->chan_list[i];
    } else {
        for (uint32_t i = 0; i < sch->num_chans && i < WLAN_SCAN_MAX_CHANS; i++)
            chans[n++] = sch->chans[i].mhz;
    }
    /* The NOL is the first MAC's; before the resource manager exists the
     * device's own record names that MAC's pdev. */
    resmgr *rm = resmgr_get();
    wal_pdev *pdev = rm != nullptr ? resmgr_get_first_pdev(rm) : nullptr;
    if (pdev == nullptr) {
        const wlan_pdev *first = wlan_get_pdev(g_pdev_p, 0);
        pdev = first != nullptr ? first->wal_dev : nullptr;
    }
    return n != 0 ? wal_dfs_nol_check(pdev, chans, n, nullptr) : 0u;
}

/* ---- 0x3001 start --------------------------------------------------------------------- */

static void start_copy_channels(wlan_scan_params *p, const fixed &f, const wmi_parsed_ent *tlvs)
{
    uint32_t n;
    const uint8_t *ch = arr(tlvs, 1, &n);
    p->num_chan = (uint16_t)min3(f.w(68), n, WLAN_SCAN_MAX_CHANS);
    for (uint32_t i = 0; i < p->num_chan; i++) {
        const uint32_t word = wmi_le32_get(ch + 4 * i);
        const uint32_t mhz = word & 0xFFFFu;
        p->chan_list[i] = (uint16_t)mhz;
        if (wlan_scan_is_6g(mhz) && (word & (1u << 20))) {
            const uint32_t idx = (mhz - WLAN_SCAN_6G_MIN_MHZ) / 20u;
            if (idx < WLAN_SCAN_6G_CHANS)
                p->chan_6g_flags[idx] |= 1u;
        }
    }
    uint32_t nwb;
    const uint8_t *wb = arr(tlvs, 6, &nwb);
    for (uint32_t i = 0; i < p->num_chan && i < nwb; i++)
        p->wide_band[i] = wb[i];
}

static void start_copy_ssids(wlan_scan_params *p, const fixed &f, const wmi_parsed_ent *tlvs)
{
    uint32_t n;
    const uint8_t *s = arr(tlvs, 2, &n);
    const uint32_t asked_ssid = f.w(76), asked_bssid = f.w(72);
    p->num_ssids = (uint16_t)min3(asked_ssid, n, WLAN_SCAN_MAX_SSIDS);
    for (uint32_t i = 0; i < p->num_ssids; i++) {
        const uint8_t *e = s + 36 * i;
        const uint32_t len = wmi_le32_get(e);
        p->ssid[i].len = (uint8_t)(len > WLAN_SCAN_SSID_LEN ? WLAN_SCAN_SSID_LEN : len);
        memcpy(p->ssid[i].ssid, e + 4, p->ssid[i].len);
    }
    const uint8_t *b = arr(tlvs, 3, &n);
    p->num_bssid = (uint16_t)min3(asked_bssid, n, WLAN_SCAN_MAX_BSSIDS);
    for (uint32_t i = 0; i < p->num_bssid; i++)
        mac_from_wmi(b + 8 * i, p->bssid[i]);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_WMI_START_SCAN num_ssid from %d to %d, num_bssid from %d to %d, num_chan=%d ie_len=%d",
             asked_ssid,
             p->num_ssids,
             asked_bssid,
             p->num_bssid,
             p->num_chan,
             f.w(80));
    for (uint32_t i = 0; i < p->num_bssid; i++)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_SCH_WMI_START_SCAN bssid %02x:%02x:%02x:%02x:%02x:%02x",
                 p->bssid[i][0],
                 p->bssid[i][1],
                 p->bssid[i][2],
                 p->bssid[i][3],
                 p->bssid[i][4],
                 p->bssid[i][5]);
}

static void start_copy_ies(wlan_scan_sch *sch, wlan_scan_params *p, const fixed &f, const wmi_parsed_ent *tlvs)
{
    uint32_t n;
    const uint8_t *ie = arr(tlvs, 4, &n);
    const uint32_t ie_len = f.w(80);
    /* A length beyond the request's storage stays as it is so that the
     * scheduler refuses it; within it, the bytes sent bound it. */
    p->ie_len = ie_len > WLAN_SCAN_IE_MAX ? u16_sat(ie_len) : (uint16_t)(ie_len < n ? ie_len : n);
    p->ie_data = ie_len != 0 ? ie : nullptr;
    if (const uint8_t *m = f.bytes(88, 8))
        mac_from_wmi(m, p->mac_addr);
    if (const uint8_t *m = f.bytes(96, 8))
        mac_from_wmi(m, p->mac_mask);
    if (const uint8_t *m = f.bytes(104, 32))
        memcpy(p->ie_bitmap, m, 32);
    const uint8_t *oui = arr(tlvs, 5, &n);
    p->num_vendor_oui = min3(f.w(136), n, WLAN_SCAN_MAX_VENDOR_OUI);
    for (uint32_t i = 0; i < p->num_vendor_oui; i++)
        p->vendor_oui[i] = wmi_le32_get(oui + 8 * i + 4);
    sch->notify_scan_events = f.w(20);
}

static void start_copy_hints(wlan_scan_params *p, const wmi_parsed_ent *tlvs)
{
    uint32_t n, nb;
    const uint8_t *s = arr(tlvs, 7, &n);
    uint32_t n_short = 0;
    for (uint32_t i = 0; i < n && i < 16u; i++) {
        const uint32_t w0 = wmi_le32_get(s + 8 * i), ss = wmi_le32_get(s + 8 * i + 4);
        if (w0 & 4u) {
            if (p->num_short_ssid < WLAN_SCAN_MAX_SHORT_SSIDS)
                p->short_ssid[p->num_short_ssid++] = ss;
            continue;
        }
        if (p->num_hints >= WLAN_SCAN_MAX_HINTS)
            break;
        wlan_scan_hint &h = p->hints[p->num_hints++];
        h.freq = (uint16_t)(w0 >> 16);
        h.flags = (uint16_t)(WLAN_SCAN_HINT_SHORT_SSID | ((w0 & 1u) ? WLAN_SCAN_HINT_FLAG0 : 0u) |
                             ((w0 & 2u) ? WLAN_SCAN_HINT_FLAG1 : 0u));
        h.short_ssid = ss;
        n_short++;
    }
    const uint8_t *b = arr(tlvs, 8, &nb);
    uint32_t n_bssid = 0;
    for (uint32_t i = 0; i < nb && p->num_hints < WLAN_SCAN_MAX_HINTS; i++) {
        const uint32_t w0 = wmi_le32_get(b + 12 * i);
        wlan_scan_hint &h = p->hints[p->num_hints++];
        h.freq = (uint16_t)(w0 >> 16);
        h.flags = (uint16_t)(WLAN_SCAN_HINT_BSSID | ((w0 & 1u) ? WLAN_SCAN_HINT_FLAG0 : 0u) |
                             ((w0 & 2u) ? WLAN_SCAN_HINT_FLAG1 : 0u));
        mac_from_wmi(b + 12 * i + 4, h.bssid);
        n_bssid++;
    }
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_SCH_WMI_START_SCAN s_ssid_bssid_cache=0x%x, num_hint_freq_short_ssid_list=%d, "
             "num_hint_freq_bssid_list=%d, dtime_act=%d, dtime_pas=%d, min_dtime=%d",
             p->num_hints,
             n_short,
             n_bssid,
             p->dtime_act_6g,
             p->dtime_pas_6g,
             p->min_dtime);
}

void wlan_scan_start_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    fixed f;
    if (sch == nullptr || !fixed_of(tlvs, &f))
        return;
    wlan_scan_params *p = &sch->staging;
    memset(p, 0, sizeof(*p));
    uint32_t scan_id = f.w(4);
    const uint32_t req_id = f.w(8), vdev_id = f.w(12), priority = f.w(16);
    p->vdev_id = (uint8_t)(vdev_id > 0xFFu ? 0xFFu : vdev_id);
    p->dwell_time_active = u16_sat(f.w(24));
    p->dwell_time_passive = u16_sat(f.w(28));
    p->min_rest_time = u16_sat(f.w(32));
    p->max_rest_time = u16_sat(f.w(36));
    p->repeat_probe_time = u16_sat(f.w(40));
    p->probe_spacing_time = u16_sat(f.w(44));
    p->idle_time = u16_sat(f.w(48));
    p->max_scan_time = u16_sat(f.w(52));
    p->probe_delay = u16_sat(f.w(56));
    p->burst_duration = u16_sat(f.w(64));
    p->n_probes = (uint8_t)(f.w(84) > 0xFFu ? 0xFFu : f.w(84));
    p->dwell_time_active_2g = u16_sat(f.w(144));
    p->dtime_act_6g = u16_sat(f.w(148));
    p->dtime_pas_6g = u16_sat(f.w(152));
    p->min_dtime = u16_sat(f.w(160));
    p->mlo_probe_word = f.w(168);
    const uint32_t *ov = sch->dwell_override;
    if (ov[0] != 0)
        p->dwell_time_active = (uint16_t)ov[0];
    if (ov[1] != 0)
        p->dwell_time_active_2g = (uint16_t)ov[1];
    if (ov[2] != 0)
        p->dwell_time_passive = (uint16_t)ov[2];
    if (ov[3] != 0)
        p->dtime_act_6g = (uint16_t)ov[3];
    if (ov[4] != 0)
        p->dtime_pas_6g = (uint16_t)ov[4];

    /* A start offset needs a vdev that exists. */
    const uint32_t offset = f.w(156);
    if (offset != 0) {
        wlan_vdev *v = wlan_vdev_get(vdev_id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0) {
            wlan_scan_start_failed_send(WLAN_SCAN_REASON_INTERNAL_FAILURE, req_id, scan_id, vdev_id);
            WLAN_LOG(SCAN_LOG_MODULE,
                     SCAN_LOG_ERR,
                     "SCAN_START_COMMAND_FAILED err_ret_code=%d(1:vdev_is_free 2:scan_start_fail "
                     "3:nolCheckFailed), status=0x%x, vdev_id=0x%x",
                     1,
                     0xE,
                     vdev_id);
            return;
        }
        uint32_t keep = offset;
        if (v->is_up && v->bss_info != nullptr) {
            /* The offset must fall after the beacon's own air time and before
             * the next beacon. */
            const uint32_t lo = 4096u >> 10, intval = v->bss_info->bcn_intval;
            if (offset < lo || intval < 3 || offset >= intval - 3u)
                keep = 0;
        }
        p->start_offset = u16_sat(keep);
    }

    wlan_scan_ctrl_flags_to_params(p, f.w(60), f.w(140));
    start_copy_channels(p, f, tlvs);
    start_copy_ssids(p, f, tlvs);
    start_copy_ies(sch, p, f, tlvs);
    start_copy_hints(p, tlvs);

    const uint32_t nol = wlan_scan_nol_check(sch, p);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "CheckNOL status=%d, p_params->num_chan=%d, numOfChans=%d, scan_id=%d, req_id=%d",
             nol,
             p->num_chan,
             p->num_chan != 0 ? p->num_chan : sch->num_chans,
             scan_id,
             req_id);
    if (nol != 0) {
        wlan_scan_start_failed_send(WLAN_SCAN_REASON_DFS_VIOLATION, req_id, scan_id, vdev_id);
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_START_COMMAND_FAILED err_ret_code=%d(1:vdev_is_free 2:scan_start_fail 3:nolCheckFailed), "
                 "status=0x%x, vdev_id=0x%x",
                 3,
                 0xE,
                 vdev_id);
        return;
    }
    const int32_t st = wlan_scan_sch_start(sch, p, WLAN_SCAN_REQUESTOR_HOST, req_id, priority, &scan_id);
    if (st != 0) {
        wlan_scan_start_failed_send(WLAN_SCAN_REASON_INTERNAL_FAILURE, req_id, scan_id, vdev_id);
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_START_COMMAND_FAILED err_ret_code=%d(1:vdev_is_free 2:scan_start_fail 3:nolCheckFailed), "
                 "status=0x%x, vdev_id=0x%x",
                 2,
                 st,
                 vdev_id);
    }
}

/* ---- 0x3002 stop ---------------------------------------------------------------------- */

void wlan_scan_stop_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    fixed f;
    if (sch == nullptr || !fixed_of(tlvs, &f))
        return;
    const int32_t st = wlan_scan_sch_cancel(sch, f.w(16), WLAN_SCAN_REQUESTOR_HOST, f.w(12), f.w(8));
    if (st != 0)
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SCH_STOP_COMMAND_FAILED status=0x%x", st);
}

/* ---- 0x3003 channel list -------------------------------------------------------------- */

int32_t wlan_scan_set_chan_list(wlan_scan_sch *sch, const uint8_t *entries, uint32_t count, uint32_t flags)
{
    if (entries == nullptr)
        count = 0;
    uint32_t at = 0;
    if (flags & 1u) {
        if (count > WLAN_SCAN_MAX_CHANS - sch->num_chans) {
            WLAN_LOG(SCAN_LOG_MODULE,
                     SCAN_LOG_ERR,
                     "SCAN_SET_CHANLIST_FAILED support_chan=%d, num_scan_chans=%d",
                     WLAN_SCAN_MAX_CHANS,
                     sch->num_chans + count);
            return -1;
        }
        at = sch->num_chans;
    } else if (count > WLAN_SCAN_MAX_CHANS) {
        count = WLAN_SCAN_MAX_CHANS;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = entries + WMI_SCAN_CHAN_ENTRY_LEN * i;
        const uint32_t mhz = wmi_le32_get(e + 4) & 0xFFFFu, info = wmi_le32_get(e + 16);
        const uint32_t reg1 = wmi_le32_get(e + 20), reg2 = wmi_le32_get(e + 24);
        if (mhz == 0) {
            WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SET_CHAN_LIST idx=%d 0Mhz channel", i);
            continue;
        }
        wlan_scan_chan &c = sch->chans[at++];
        memset(&c, 0, sizeof(c));
        c.mhz = (uint16_t)mhz;
        c.cf1 = (uint16_t)wmi_le32_get(e + 8);
        c.cf2 = (uint16_t)wmi_le32_get(e + 12);
        c.reg_byte = (uint8_t)(reg1 >> 16);
        c.reg2_bits = (uint8_t)(((reg2 >> 8) & 0x7Fu) << 1);
        c.phy_mode = info & 0x3Fu;
        c.rate_flags = ((info >> 14) & 1u) | (((info >> 15) & 1u) << 1);
        const bool passive_ok = wlan_scan_is_2g(mhz) || wlan_scan_is_5g(mhz);
        uint32_t fl = 0;
        if ((info & (1u << 7)) && passive_ok)
            fl |= WLAN_SCAN_CHAN_PASSIVE;
        static const uint8_t info_map[][2] = {{11, 0x2}, {12, 0x4}, {17, 0x8}, {10, 0x20}};
        for (const auto &m : info_map)
            if (info & (1u << m[0]))
                fl |= m[1];
        if (info & (1u << 18))
            fl |= WLAN_SCAN_CHAN_PSC;
        if (info & (1u << 19))
            fl |= WLAN_SCAN_CHAN_NAN_DISABLED;
        if (info & (1u << 21))
            fl |= WLAN_SCAN_CHAN_INFO21;
        c.flags = (uint16_t)fl;
        c.max_bd = (flags & 2u) ? (reg2 >> 16) & 0xFFu : 9u;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "SCAN_SET_CHAN_LIST idx=%d, mhz=%d, is_passive=%d, ch_info=0x%x, reg_info_1=0x%x, reg_info_2=0x%x, "
                 "max_bd=%d, is_nan_disabled=%d",
                 at - 1,
                 mhz,
                 fl & WLAN_SCAN_CHAN_PASSIVE,
                 info,
                 reg1,
                 reg2,
                 c.max_bd,
                 (fl >> 8) & 1u);
    }
    sch->num_chans = (uint16_t)at;
    wlan_scan_mgr_chan_count_set(sch->mgr, sch->num_chans);
    return 0;
}

void wlan_scan_chan_list_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    fixed f;
    if (sch == nullptr || !fixed_of(tlvs, &f))
        return;
    uint32_t n;
    const uint8_t *e = arr(tlvs, 1, &n);
    const uint32_t count = f.w(4) < n ? f.w(4) : n;
    wlan_scan_mgr_chlist_update(sch->mgr, 1);
    if (sch->active != nullptr && sch->mgr != nullptr && sch->ops != nullptr)
        (void)sch->ops->cancel(sch->mgr, sch->active->requestor, sch->active->scan_id);
    (void)wlan_scan_set_chan_list(sch, e, count, f.w(8));
    wlan_scan_mgr_chlist_update(sch->mgr, 0);
    const int32_t st = wlan_scan_sch_start_next(sch);
    if (st != 0 && st != WLAN_SCAN_SCH_EMPTY)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_SCH_NEXT_SCAN_FAILED after setting new channel lists, error_code=%d",
                 st);
}

/* ---- 0x3004 priority table ------------------------------------------------------------ */

void wlan_scan_prio_table_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    fixed f;
    if (sch == nullptr || !fixed_of(tlvs, &f))
        return;
    static const uint8_t slot_of_type[] = {1, 2, 1, 0, 3};
    const uint32_t type = f.w(4);
    wlan_scan_prio_slot &s = sch->prio[type < sizeof(slot_of_type) ? slot_of_type[type] : 1u];
    const uint32_t count = f.w(8);
    if (count < s.rows)
        s.rows = (uint8_t)count;
    uint32_t n;
    const uint8_t *rows = arr(tlvs, 1, &n);
    for (uint32_t r = 0; r < s.rows && r < n; r++)
        for (uint32_t i = 0; i < WLAN_SCAN_PRIO_LEVELS; i++)
            s.row[r][i] = wmi_le32_get(rows + 20 * r + 4 * i);
}

/* ---- 0x3006 probe-request configuration ----------------------------------------------- */

void wlan_scan_probe_req_cfg_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    fixed f;
    if (sch == nullptr || !fixed_of(tlvs, &f))
        return;
    const uint32_t vdev_id = f.w(8);
    if (vdev_id >= sizeof(sch->probe_cfg) / sizeof(sch->probe_cfg[0])) {
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_PROBE_REQ_CFG invalid vdev_id=%d", vdev_id);
        return;
    }
    wlan_scan_probe_cfg &c = sch->probe_cfg[vdev_id];
    c.flags = f.w(4);
    c.word = f.w(12);
    if (const uint8_t *b = f.bytes(16, 32))
        memcpy(c.bytes, b, 32);
    uint32_t n;
    const uint8_t *e = arr(tlvs, 1, &n);
    c.count = min3(f.w(48), n, WLAN_SCAN_PROBE_CFG_ENTRIES);
    for (uint32_t i = 0; i < c.count; i++) {
        c.entries[i][0] = wmi_le32_get(e + 8 * i);
        c.entries[i][1] = wmi_le32_get(e + 8 * i + 4);
    }
    wlan_scan_mgr_set_probe_cfg(sch->mgr, c.flags);
}

/* ---- the table ------------------------------------------------------------------------ */

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry wlan_scan_entries[] = {
    E(wlan_scan_start_cmd_hdlr, WMI_SCAN_START_CMDID),
    E(wlan_scan_stop_cmd_hdlr, WMI_SCAN_STOP_CMDID),
    E(wlan_scan_chan_list_cmd_hdlr, WMI_SCAN_CHAN_LIST_CMDID),
    E(wlan_scan_prio_table_cmd_hdlr, WMI_SCAN_PRIO_TABLE_CMDID),
    E(wlan_scan_probe_req_cfg_cmd_hdlr, WMI_SCAN_PROBE_REQ_CFG_CMDID),
};
#undef E

static wmi_dispatch_tbl wlan_scan_tbl = {
    nullptr,
    0,
    0xFFFF,
    sizeof wlan_scan_entries / sizeof wlan_scan_entries[0],
    wlan_scan_entries,
    WMI_EXEC_MODE_INLINE,
};

void wlan_scan_wmi_register(void) { wmi_register_dispatch_table(&wlan_scan_tbl); }
