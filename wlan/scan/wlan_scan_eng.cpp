/*
 * The scan engine: one handle per MAC.
 *
 * The manager calls wlan_scan_eng_start with the scheduler's active
 * request; the engine copies the parameters into the handle, adjusts them
 * to the vdevs up on its MAC, adds the wildcard SSID and broadcast BSSID
 * when asked, sorts the channels into its lists, prepares the random
 * source address, arms the whole-scan timer and dispatches REQ to the
 * handle's state machine.  It answers the machine's questions (passive
 * channel, dwell) and marks channels on which a beacon was heard.  Lists
 * hold 16-bit record indexes, so every one of the 405 records is reachable.
 * All on "WLAN RT0".
 */
#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_vdev.h"

#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u

static const uint8_t k_bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

static uint32_t now_ms(void) { return wlan_scan_time_ms(); }

static void scan_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *h = reinterpret_cast<wlan_scan_handle *>((uintptr_t)arg);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_MAX_SCAN_TIMEOUT scanhandle_id=%d, scan_id=0x%x",
             h->mac_id,
             h->scan_id);
    if (h->sch != nullptr && h->vdev != nullptr)
        (void)wlan_scan_sch_cancel(h->sch, h->vdev->vdev_id, h->requestor, WLAN_SCAN_CANCEL_SINGLE << 24, h->scan_id);
}

/* ---- lists ---------------------------------------------------------------------------- */

static int32_t rec_find(const wlan_scan_handle *h, uint32_t mhz)
{
    for (uint32_t i = 0; i < h->num_recs; i++)
        if (h->recs[i].mhz == mhz)
            return (int32_t)i;
    return -1;
}

uint32_t wlan_scan_hint_has_freq(const wlan_scan_params *p, uint32_t freq)
{
    for (uint32_t i = 0; i < p->num_hints && i < WLAN_SCAN_MAX_HINTS; i++)
        if (p->hints[i].freq == freq)
            return 1;
    return 0;
}

static uint16_t *flags_6g_of(wlan_scan_params *p, uint32_t mhz)
{
    const uint32_t idx = (mhz - WLAN_SCAN_6G_MIN_MHZ) / 20u;
    return wlan_scan_is_6g(mhz) && idx < WLAN_SCAN_6G_CHANS ? &p->chan_6g_flags[idx] : nullptr;
}

uint32_t wlan_scan_skip_non_rnr_chan(const wlan_scan_params *p, uint32_t freq)
{
    const uint32_t idx = (freq - WLAN_SCAN_6G_MIN_MHZ) / 20u;
    if (!wlan_scan_is_6g(freq) || idx >= WLAN_SCAN_6G_CHANS)
        return 0;
    return (p->chan_6g_flags[idx] & WLAN_SCAN_6G_CH_DISCOVER_ONLY) && !wlan_scan_hint_has_freq(p, freq) ? 1u : 0u;
}

namespace {

/* The 6 GHz list under construction. */
struct list6 {
    wlan_scan_6g_ent e[WLAN_SCAN_6G_CHANS];
    uint32_t n;
};

int32_t list6_find(const list6 &l, uint32_t freq)
{
    for (uint32_t i = 0; i < l.n; i++)
        if (l.e[i].freq == freq)
            return (int32_t)i;
    return -1;
}

void list6_add(list6 &l, const wlan_scan_chan &c, uint32_t rec, uint32_t hints, uint32_t flags)
{
    if (l.n >= WLAN_SCAN_6G_CHANS || list6_find(l, c.mhz) >= 0)
        return;
    wlan_scan_6g_ent &e = l.e[l.n++];
    e.freq = c.mhz;
    e.rec = (uint16_t)rec;
    e.hints = (uint8_t)(hints > 0xFFu ? 0xFFu : hints);
    e.flags = (uint8_t)(flags | ((c.flags & WLAN_SCAN_CHAN_PSC) ? WLAN_SCAN_6G_E_PSC : 0u));
}

/* Steps 2-5 of the 6 GHz list: the channels named by the 6 GHz flags, the
 * requested ones, the hinted ones, then the passive decision. */
void build_6g(wlan_scan_handle *h, list6 &l)
{
    wlan_scan_params *p = &h->params;
    const uint32_t f6 = p->flags_6g;
    l.n = 0;
    if (f6 & (WLAN_SCAN_6G_F_ALL_PSC | WLAN_SCAN_6G_F_ALL_NON_PSC))
        for (uint32_t r = 0; r < h->num_recs; r++) {
            const wlan_scan_chan &c = h->recs[r];
            if (!wlan_scan_is_6g(c.mhz))
                continue;
            const bool psc = (c.flags & WLAN_SCAN_CHAN_PSC) != 0;
            if ((psc && (f6 & WLAN_SCAN_6G_F_ALL_PSC)) ||
                (!psc && (f6 & WLAN_SCAN_6G_F_ALL_NON_PSC) && !(f6 & WLAN_SCAN_6G_F_SKIP_NON_RNR)))
                list6_add(l, c, r, 0, 0);
        }
    for (uint32_t i = 0; i < p->num_chan && i < WLAN_SCAN_MAX_CHANS; i++) {
        const uint32_t mhz = p->chan_list[i];
        if (!wlan_scan_is_6g(mhz) || list6_find(l, mhz) >= 0)
            continue;
        const int32_t r = rec_find(h, mhz);
        if (r < 0)
            continue;
        const wlan_scan_chan &c = h->recs[r];
        if ((p->scan_flags & WLAN_SCAN_F_SKIP_DFS) && (c.flags & WLAN_SCAN_CHAN_DFS))
            continue;
        if (p->wide_band[i] != 0 && p->wide_band[i] != c.phy_mode + 1u)
            continue;
        if ((f6 & WLAN_SCAN_6G_F_SKIP_NON_RNR) && !(c.flags & WLAN_SCAN_CHAN_PSC))
            continue;
        if (wlan_scan_skip_non_rnr_chan(p, mhz))
            continue;
        list6_add(l, c, (uint32_t)r, 0, 0);
    }
    for (uint32_t i = 0; i < p->num_hints && i < WLAN_SCAN_MAX_HINTS; i++) {
        const wlan_scan_hint &hint = p->hints[i];
        int32_t at = list6_find(l, hint.freq);
        const bool by_hint = at < 0;
        if (at < 0) {
            const int32_t r = rec_find(h, hint.freq);
            if (r < 0 || !wlan_scan_is_6g(hint.freq))
                continue;
            list6_add(l, h->recs[r], (uint32_t)r, 0, 0);
            at = list6_find(l, hint.freq);
            if (at < 0)
                continue;
        }
        wlan_scan_6g_ent &e = l.e[at];
        if (e.hints < 0xFFu)
            e.hints++;
        if (by_hint && (hint.flags & WLAN_SCAN_HINT_FLAG0))
            e.flags |= WLAN_SCAN_6G_E_PASSIVE;
        if (hint.flags & WLAN_SCAN_HINT_FLAG1)
            e.flags |= WLAN_SCAN_6G_E_HINT_MARK;
    }
    for (uint32_t i = 0; i < l.n; i++) {
        wlan_scan_6g_ent &e = l.e[i];
        bool passive = (p->scan_flags & WLAN_SCAN_F_PASSIVE) != 0;
        if (!passive && !(f6 & WLAN_SCAN_6G_F_ALL_ACTIVE) &&
            !(e.flags & (WLAN_SCAN_6G_E_PSC | WLAN_SCAN_6G_E_HINT_MARK)))
            passive = e.hints == 0 || (e.flags & WLAN_SCAN_6G_E_PASSIVE);
        e.flags = (uint8_t)(passive ? e.flags | WLAN_SCAN_6G_E_PASSIVE : e.flags & ~WLAN_SCAN_6G_E_PASSIVE);
        if (uint16_t *w = flags_6g_of(p, e.freq))
            *w = (uint16_t)(passive ? *w | WLAN_SCAN_6G_CH_PASSIVE : *w & ~WLAN_SCAN_6G_CH_PASSIVE);
    }
}

bool idx_listed(const wlan_scan_handle *h, uint32_t rec)
{
    for (uint32_t i = 0; i < h->num_5g; i++)
        if (h->idx_5g[i] == rec)
            return true;
    for (uint32_t i = 0; i < h->num_2g; i++)
        if (h->idx_2g[i] == rec)
            return true;
    return false;
}

}  // namespace

uint32_t wlan_scan_eng_collect_rnr_chans(wlan_scan_handle *h)
{
    wlan_scan_params *p = &h->params;
    uint32_t added = 0;
    for (uint32_t bit = WLAN_SCAN_RNR_IDX_6G_BASE; bit < WLAN_SCAN_RNR_SET_BITS; bit++) {
        uint32_t &w = p->rnr_chan_set[bit / 32u];
        if (!(w & (1u << (bit % 32u))))
            continue;
        const uint32_t mhz = WLAN_SCAN_RNR_6G_BASE_MHZ + 5u * (bit - WLAN_SCAN_RNR_IDX_6G_BASE);
        const int32_t r = rec_find(h, mhz);
        if (r < 0) {
            w &= ~(1u << (bit % 32u));
            continue;
        }
        if (idx_listed(h, (uint32_t)r) || h->num_5g >= WLAN_SCAN_MAX_CHANS)
            continue;
        if (uint16_t *f = flags_6g_of(p, mhz))
            *f = (uint16_t)(*f & ~WLAN_SCAN_6G_CH_PASSIVE);
        h->idx_5g[h->num_5g++] = (uint16_t)r;
        h->num_extra_6g++;
        added++;
    }
    return added;
}

void wlan_scan_eng_calc_chans(wlan_scan_handle *h)
{
    wlan_scan_params *p = &h->params;
    static uint16_t passive5[WLAN_SCAN_MAX_CHANS];
    uint32_t n2 = 0, na = 0, np = 0;
    const bool with_list = p->num_chan != 0;
    const uint32_t count = with_list ? p->num_chan : h->num_recs;
    for (uint32_t i = 0; i < count && i < WLAN_SCAN_MAX_CHANS; i++) {
        const int32_t r = with_list ? rec_find(h, p->chan_list[i]) : (int32_t)i;
        if (r < 0)
            continue;
        const wlan_scan_chan &c = h->recs[r];
        if ((p->scan_flags & WLAN_SCAN_F_SKIP_DFS) && (c.flags & WLAN_SCAN_CHAN_DFS))
            continue;
        if (with_list && p->wide_band[i] != 0 && p->wide_band[i] != c.phy_mode + 1u)
            continue;
        if (wlan_scan_is_2g(c.mhz)) {
            h->idx_2g[n2++] = (uint16_t)r;
        } else if (wlan_scan_is_5g(c.mhz)) {
            if (c.flags & (WLAN_SCAN_CHAN_PASSIVE | WLAN_SCAN_CHAN_DFS))
                passive5[np++] = (uint16_t)r;
            else
                h->idx_5g[na++] = (uint16_t)r;
        }
    }
    uint32_t n5 = na;
    for (uint32_t i = 0; i < np; i++)
        h->idx_5g[n5++] = passive5[i];
    h->num_2g = (uint16_t)n2;
    h->num_5g_active = (uint16_t)na;
    h->num_5g = (uint16_t)n5;

    /* 6 GHz only from a channel list. */
    static list6 l;
    l.n = 0;
    uint32_t n6a = 0, n6p = 0;
    const bool prior_only = (p->flags_6g & WLAN_SCAN_6G_F_PRIOR_DISCOVERY) && p->num_hints == 0;
    if (prior_only)
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "num_items_in_cache %d  scan_6ghz_only_on_prior_discovery %d",
                 p->num_hints,
                 1);
    if (with_list && !prior_only)
        build_6g(h, l);
    const uint32_t home = h->vdev != nullptr && h->vdev->bss_info != nullptr ? h->vdev->bss_info->chan_mhz : 0u;
    int32_t own = -1;
    for (uint32_t i = 0; i < l.n; i++) {
        if (l.e[i].flags & WLAN_SCAN_6G_E_PASSIVE)
            continue;
        if (l.e[i].freq == home && own < 0) {
            own = (int32_t)i;
            continue;
        }
        h->list_6g[n6a++] = l.e[i];
    }
    if (own >= 0)
        h->list_6g[n6a++] = l.e[own];
    for (uint32_t i = 0; i < l.n; i++)
        if (l.e[i].flags & WLAN_SCAN_6G_E_PASSIVE)
            h->list_6g[n6a + n6p++] = l.e[i];
    h->num_6g_list = (uint16_t)(n6a + n6p);
    for (uint32_t i = 0; i < h->num_6g_list && n5 < WLAN_SCAN_MAX_CHANS; i++)
        h->idx_5g[n5++] = h->list_6g[i].rec;
    h->num_5g = (uint16_t)n5;
    h->num_6g = (uint16_t)(n6a + n6p);
    if (with_list) {
        WLAN_LOG(
            SCAN_LOG_MODULE,
            SCAN_LOG_INFO,
            "SCAN_ENG_CALC_CHAN num_6g_active = %d num_6g_passive = %d num_items_in_cache = %d scan_all_psc_chan = "
            "%d scan_all_non_psc_chan = %d match_hint = %d skip_non_rnr_chan = %d client_priority = %d",
            n6a,
            n6p,
            p->num_hints,
            p->flags_6g & 1u,
            (p->flags_6g >> 1) & 1u,
            (p->flags_6g >> 2) & 1u,
            (p->flags_6g >> 3) & 1u,
            (p->flags_6g >> 4) & 1u);
        h->num_extra_6g = 0;
        (void)wlan_scan_eng_collect_rnr_chans(h);
    }
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_CALC_CHAN num_2g=%d, num_5g=%d, num_5g_active=%d (num_5g_low_act_ch=%d), num_5g_passive=%d, "
             "double_passive_chan_scan=%d, num_6g_ch=%d, num_extra_6g_ch=%d",
             n2,
             na + np,
             na,
             0,
             np,
             0,
             n6a + n6p,
             h->num_extra_6g);
}

uint32_t wlan_scan_eng_rec_at(const wlan_scan_handle *h, uint32_t from_5g, int32_t pos)
{
    if (pos < 0)
        return 0xFFFFu;
    if (from_5g)
        return pos < h->num_5g ? h->idx_5g[pos] : 0xFFFFu;
    return pos < h->num_2g ? h->idx_2g[pos] : 0xFFFFu;
}

/* ---- channel rules -------------------------------------------------------------------- */

uint32_t wlan_scan_chan_is_passive(const wlan_scan_handle *h, uint32_t rec)
{
    if (rec >= h->num_recs)
        return 1;
    const wlan_scan_params *p = &h->params;
    const wlan_scan_chan &c = h->recs[rec];
    if (p->scan_flags & WLAN_SCAN_F_PASSIVE)
        return 1;
    if ((c.flags & WLAN_SCAN_CHAN_PASSIVE) && !(p->scan_flags & WLAN_SCAN_F_PROBE_DFS))
        return 1;
    if (wlan_scan_is_6g(c.mhz)) {
        const uint32_t idx = (c.mhz - WLAN_SCAN_6G_MIN_MHZ) / 20u;
        if (idx < WLAN_SCAN_6G_CHANS && (p->chan_6g_flags[idx] & 2u))
            return 1;
    }
    return 0;
}

uint32_t wlan_scan_active_dwell(const wlan_scan_params *p, uint32_t freq)
{
    if (wlan_scan_is_2g(freq))
        return p->dwell_time_active_2g != 0 ? p->dwell_time_active_2g : p->dwell_time_active;
    return wlan_scan_is_6g(freq) ? p->dtime_act_6g : p->dwell_time_active;
}

uint32_t wlan_scan_passive_dwell(const wlan_scan_params *p, uint32_t freq)
{
    return wlan_scan_is_6g(freq) ? p->dtime_pas_6g : p->dwell_time_passive;
}

uint32_t wlan_scan_active_dwell_2g(const wlan_scan_handle *h) { return wlan_scan_active_dwell(&h->params, 2412u); }

uint32_t wlan_scan_chan_dwell(const wlan_scan_handle *h, uint32_t rec)
{
    if (rec >= h->num_recs)
        return 0;
    const uint32_t mhz = h->recs[rec].mhz;
    if (wlan_scan_chan_is_passive(h, rec))
        return wlan_scan_passive_dwell(&h->params, mhz);
    return wlan_scan_active_dwell(&h->params, mhz);
}

void wlan_scan_eng_bcn_recvd(wlan_scan_handle *h, uint32_t freq)
{
    if (h == nullptr || h->bcn_holdoff_us != 0)
        return;
    wlan_scan_sch *sch = h->sch;
    for (uint32_t i = 0; i < sch->num_chans; i++)
        if (sch->chans[i].mhz == freq && (sch->chans[i].flags & WLAN_SCAN_CHAN_PASSIVE))
            sch->chans[i].flags |= WLAN_SCAN_CHAN_BCN_HEARD;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_BCN_RECVD mhz=%d at %08x is_scan_in_progress=%d (0 ignored) send_probe_req_on_DFS_ch=%d (1 ignored)",
             freq,
             now_ms(),
             h->flags & WLAN_SCAN_H_IN_PROGRESS,
             (h->params.scan_flags >> 9) & 1u);
}

/* ---- start and cancel ----------------------------------------------------------------- */

void wlan_scan_eng_init(wlan_scan_handle *h, wlan_scan_mgr *mgr, wlan_scan_sch *sch, uint8_t mac_id)
{
    memset(h, 0, sizeof(*h));
    h->mgr = mgr;
    h->sch = sch;
    h->mac_id = mac_id;
    h->recs = sch->chans;
    h->num_recs = sch->num_chans;
    h->pos_2g = h->pos_5g = WLAN_SCAN_POS_NONE;
    cmnos_timer_init(&h->scan_timer);
    cmnos_timer_setfn(&h->scan_timer, scan_timer_fn, (uint32_t)(uintptr_t)h);
    cmnos_timer_init(&h->mark_timer);
    cmnos_timer_setfn(&h->mark_timer, wlan_scan_sch_csa_mark_timer_fn, (uint32_t)(uintptr_t)h);
}

/* Limits of the vdevs up on the handle's MAC: the rest equals the longest
 * rest, the burst is off and passive channels dwell as active ones. */
static void adjust_to_vdevs(wlan_scan_handle *h)
{
    wlan_scan_params *p = &h->params;
    if (p->scan_flags & WLAN_SCAN_F_NO_ADJUST)
        return;
    bool any = false;
    for (uint32_t id = 0; id < 32; id++) {
        const wlan_vdev *v = wlan_vdev_get(id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->is_up && v->mac_id == h->mac_id)
            any = true;
    }
    if (!any)
        return;
    p->burst_duration = 0;
    p->dwell_time_passive = p->dwell_time_active;
    p->min_rest_time = p->max_rest_time;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ADJUST_PARAM active=%d, active_2g=%d, passive=%d, rest=%d",
             p->dwell_time_active,
             p->dwell_time_active_2g,
             p->dwell_time_passive,
             p->max_rest_time);
}

static void random_addr(wlan_scan_handle *h)
{
    const wlan_scan_params *p = &h->params;
    const uint32_t r = (uint32_t)cmnos_time_us() * 2654435761u;
    for (uint32_t i = 0; i < 6; i++) {
        const uint8_t rnd = (uint8_t)(r >> (8 * (i % 4))) ^ (uint8_t)(i * 37u);
        h->spoof_full[i] = (uint8_t)((p->mac_addr[i] & p->mac_mask[i]) | (rnd & ~p->mac_mask[i]));
        h->spoof_partial[i] = i < 3 ? p->mac_addr[i] : h->spoof_full[i];
    }
    /* A locally administered unicast address. */
    h->spoof_full[0] = (uint8_t)((h->spoof_full[0] & 0xFEu) | 0x02u);
    if (p->scan_flags & WLAN_SCAN_F_RANDOM_SEQ)
        h->seq = (uint16_t)(r & 0xFFFu);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_SPOOFED_MAC_ADDR full_mac_addr=%08x%04x, partial_mac_addr=%08x%04x",
             (uint32_t)h->spoof_full[0] << 24 | h->spoof_full[1] << 16 | h->spoof_full[2] << 8 | h->spoof_full[3],
             (uint32_t)h->spoof_full[4] << 8 | h->spoof_full[5],
             (uint32_t)h->spoof_partial[0] << 24 | h->spoof_partial[1] << 16 | h->spoof_partial[2] << 8 |
                 h->spoof_partial[3],
             (uint32_t)h->spoof_partial[4] << 8 | h->spoof_partial[5]);
}

int32_t wlan_scan_eng_start(wlan_scan_handle *h, const wlan_scan_params *params, uint32_t requestor,
                            uint32_t req_sub_id, uint32_t priority, uint32_t *scan_id, uint32_t created_ms)
{
    if (h->flags & WLAN_SCAN_H_IN_PROGRESS) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_ERR,
                 "SCAN_ENG_START_IN_PROGRESS=1, scan_id=0x%x, requestor=0x%x, req_sub_id=0x%x, priority=%d -> return "
                 "EBUSY",
                 *scan_id,
                 requestor,
                 req_sub_id,
                 priority);
        return WLAN_SCAN_SCH_BUSY;
    }
    h->start_ms = now_ms();
    h->created_ms = created_ms;
    memcpy(&h->params, params, sizeof(*params));
    wlan_scan_params *p = &h->params;
    if (p->dwell_time_active_2g == 0)
        p->dwell_time_active_2g = p->dwell_time_active;
    adjust_to_vdevs(h);
    if (p->scan_flags & WLAN_SCAN_F_WILDCARD) {
        bool has_wild = false, has_bcast = false;
        for (uint32_t i = 0; i < p->num_ssids; i++)
            has_wild = has_wild || p->ssid[i].len == 0;
        for (uint32_t i = 0; i < p->num_bssid; i++)
            has_bcast = has_bcast || memcmp(p->bssid[i], k_bcast, 6) == 0;
        if (!has_wild && p->num_ssids < WLAN_SCAN_MAX_SSIDS)
            p->ssid[p->num_ssids++].len = 0;
        if (!has_bcast && p->num_bssid < WLAN_SCAN_MAX_BSSIDS)
            memcpy(p->bssid[p->num_bssid++], k_bcast, 6);
    }
    if (*scan_id == 0) {
        *scan_id = WLAN_SCAN_ID_FW_BASE | (h->eng_counter & 0xFFFu);
        h->eng_counter++;
    }
    h->vdev = wlan_vdev_get(p->vdev_id);
    h->requestor = requestor;
    h->req_sub_id = req_sub_id;
    h->scan_id = *scan_id;
    h->priority = priority;
    h->flags = WLAN_SCAN_H_IN_PROGRESS;
    h->stop_flags &= WLAN_SCAN_STOP_CHLIST_UPDATE;
    h->num_recs = h->sch->num_chans;
    h->recs = h->sch->chans;
    h->probes_total = 0;
    h->refusals = 0;
    /* The first burst starts with the scan, the next ones at home. */
    h->burst_left = p->burst_duration;
    h->num_extra_6g = 0;
    wlan_scan_6g_prune_hints(h->sch, p);
    wlan_scan_eng_calc_chans(h);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_START scan_id=0x%x, eng_id(3)|req_type(3)=%06d, num_chans_[req(3)|granted_2g(3)|granted_5g(3)]="
             "%09d, num_[ssid(3)|bssid(3)]=%06d, flags=0x%x, vdev_freq=%d, cur_ch_idx_2g|5g = %d %d",
             h->scan_id,
             h->mac_id * 1000u + requestor % 1000u,
             (p->num_chan % 1000u) * 1000000u + (h->num_2g % 1000u) * 1000u + h->num_5g % 1000u,
             (p->num_ssids % 1000u) * 1000u + p->num_bssid % 1000u,
             p->scan_flags,
             h->vdev != nullptr && h->vdev->bss_info != nullptr ? h->vdev->bss_info->chan_mhz : 0u,
             h->pos_2g,
             h->pos_5g);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_PARAM_1 dwell_time_active = %d dwell_time_active_2g = %d msec dwell_time_passive = %d msec "
             "min_rest_time = %d msec max_rest_time = %d msec max_scan_time = %d msec",
             p->dwell_time_active,
             p->dwell_time_active_2g,
             p->dwell_time_passive,
             p->min_rest_time,
             p->max_rest_time,
             p->max_scan_time);
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_PARAM_2 idle_time = %d msec repeat_probe_time = %d msec probe_spacing_time = %d msec "
             "probe_delay = %d msec burst_duration = %d msec max_num_probes(2g|5g) = %d cancel_probe_req_defer = %d",
             p->idle_time,
             p->repeat_probe_time,
             p->probe_spacing_time,
             p->probe_delay,
             p->burst_duration,
             (uint32_t)p->n_probes_2g << 16 | p->n_probes,
             0);
    if (p->scan_flags & WLAN_SCAN_F_RANDOM_ADDR)
        random_addr(h);
    if (p->ie_len >= 1 && p->ie_len <= WLAN_SCAN_IE_MAX && p->ie_data != nullptr) {
        memcpy(h->ie, p->ie_data, p->ie_len);
        p->ie_data = h->ie;
    } else {
        p->ie_len = 0;
        p->ie_data = nullptr;
    }
    if (h->sch->active == nullptr) {
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_ERR, "SCAN_SM_START_COMMAND_FAILED cur_sch_scan_req=NULL, handle=0x%x", h);
        return 0;
    }
    const uint32_t waited = now_ms() - created_ms;
    const uint32_t left = p->max_scan_time > waited ? p->max_scan_time - waited : 0u;
    cmnos_timer_arm(&h->scan_timer, (uint64_t)left * 1000u, 0);
    wlan_scan_sm_dispatch(h, WLAN_SCAN_SM_EV_REQ);
    return 0;
}

int32_t wlan_scan_eng_cancel(wlan_scan_handle *h, uint32_t requestor, uint32_t scan_id)
{
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_ENG_CANCEL scanhandler_id=%d, scan_id=0x%x, requestor=0x%x, stop_mode=%d, scan_in_progress=%d, "
             "cancel_in_progress=%d",
             h->mac_id,
             scan_id,
             requestor,
             0,
             h->flags & WLAN_SCAN_H_IN_PROGRESS,
             (h->flags & WLAN_SCAN_H_CANCELLING) >> 1);
    if (!(h->flags & WLAN_SCAN_H_IN_PROGRESS))
        return WLAN_SCAN_SCH_ERR_STATUS;
    if (h->flags & WLAN_SCAN_H_CANCELLING)
        return 0;
    h->flags |= WLAN_SCAN_H_CANCELLING;
    h->stop_flags |= WLAN_SCAN_STOP_REQUESTED;
    wlan_scan_sm_cancel(h);
    return 0;
}

/* ---- multi-link devices heard during the scan ---------------------------------------- */

#define SCAN_EID_RNR 201u
#define SCAN_EID_EXT 255u
#define SCAN_EXT_EID_ML 107u
#define SCAN_ML_TYPE_BASIC 0u
/* Presence bits of the Basic Multi-Link element's control. */
#define SCAN_ML_PRES_LINK_ID 0x0010u
#define SCAN_ML_PRES_BSS_CHG 0x0020u
#define SCAN_ML_PRES_MSD 0x0040u
#define SCAN_ML_PRES_EML 0x0080u
#define SCAN_ML_PRES_MLD_CAP 0x0100u
#define SCAN_ML_PRES_MLD_ID 0x0200u
#define SCAN_ML_PRES_EXT_MLD_CAP 0x0400u
#define SCAN_ML_SUB_PER_STA 0u
#define SCAN_ML_STA_COMPLETE 0x0010u
#define SCAN_ML_LINKS 15u

namespace {

/* Links of the frame's own MLD that its neighbour reports name (MLD ID
 * 0). */
uint32_t mlo_rnr_cb(void *context, const uint8_t *neighbor_info, uint32_t index, const wlan_rnr_record *record)
{
    (void)neighbor_info;
    (void)index;
    if ((record->present & WLAN_RNR_HAS_MLD_PARAMS) && record->mld_params[0] == 0) {
        const uint32_t link = record->mld_params[1] & 0x0Fu;
        if (link < SCAN_ML_LINKS)
            *static_cast<uint32_t *>(context) |= 1u << link;
    }
    return 1;
}

}  // namespace

uint32_t wlan_scan_ml_parse(const uint8_t *body, uint32_t n, wlan_scan_ml_info *out)
{
    /* body: the element's bytes behind its extension id. */
    *out = wlan_scan_ml_info{};
    if (n < 2)
        return 0;
    const uint32_t ctrl = body[0] | (uint32_t)body[1] << 8;
    if ((ctrl & 7u) != SCAN_ML_TYPE_BASIC)
        return 0;
    if (n < 3)
        return 0;
    const uint32_t common = body[2];
    /* The common information must hold its own length byte and the MLD
     * address, and lie inside the element. */
    if (common < 7u || 2u + common > n)
        return 0;
    memcpy(out->ml_addr, body + 3, 6);
    uint32_t at = 9;
    const uint32_t end = 2u + common;
    if (ctrl & SCAN_ML_PRES_LINK_ID) {
        if (at + 1 > end)
            return 0;
        out->link_id = body[at] & 0x0Fu;
        out->has_link_id = 1;
        at += 1;
    }
    /* The rest of the common information is skipped by its length. */
    for (uint32_t off = end; off + 2 <= n;) {
        const uint32_t id = body[off], len = body[off + 1];
        if (off + 2u + len > n)
            break;
        if (id == SCAN_ML_SUB_PER_STA && len >= 2) {
            const uint32_t sta = body[off + 2] | (uint32_t)body[off + 3] << 8;
            const uint32_t link = sta & 0x0Fu;
            if ((sta & SCAN_ML_STA_COMPLETE) && link < SCAN_ML_LINKS)
                out->compl_bmap |= (uint16_t)(1u << link);
        }
        off += 2u + len;
    }
    return 1;
}

uint32_t wlan_scan_bcn_mlo_hdlr(wlan_scan_handle *h, const uint8_t *frame, uint32_t length)
{
    if (h == nullptr || frame == nullptr || length < 36 || h->bcn_holdoff_us != 0 || h->params.mlo_probe_word == 0)
        return 0;
    if (h->sm != nullptr && wlan_scan_sm_state(h) != WLAN_SCAN_SM_FOREIGN_CHAN)
        return 0;
    uint32_t rnr_bmap = 0;
    const uint8_t *ml = nullptr;
    uint32_t ml_len = 0;
    for (uint32_t off = 36; off + 2 <= length;) {
        const uint8_t id = frame[off], n = frame[off + 1];
        if (off + 2u + n > length)
            break;
        if (id == SCAN_EID_RNR)
            wlan_rnr_parse(frame + off, mlo_rnr_cb, &rnr_bmap);
        else if (id == SCAN_EID_EXT && n >= 1 && frame[off + 2] == SCAN_EXT_EID_ML && ml == nullptr) {
            ml = frame + off + 3;
            ml_len = n - 1u;
        }
        off += 2u + n;
    }
    wlan_scan_ml_info info;
    if (ml == nullptr || !wlan_scan_ml_parse(ml, ml_len, &info))
        return 0;
    wlan_scan_params *p = &h->params;
    const uint32_t rep = info.has_link_id ? info.link_id : 0u;
    const uint32_t own = info.has_link_id ? 1u << rep : 0u;
    uint32_t match = 0, compl_bmap = 0, part = 0;
    const uint32_t num = p->num_mlo_cache < WLAN_SCAN_MLO_CACHE ? p->num_mlo_cache : WLAN_SCAN_MLO_CACHE;
    for (uint32_t i = 0; i < num; i++) {
        wlan_scan_mlo_ent &e = p->mlo_cache[i];
        if (memcmp(e.ml_addr, info.ml_addr, 6) != 0)
            continue;
        match = 1;
        e.prof_bmap = (uint16_t)(e.prof_bmap | info.compl_bmap | own);
        compl_bmap = e.prof_bmap;
        /* Each missing link is asked for once: an answer without its
         * profile does not draw another probe, so that a device's beacons
         * and probe responses cannot keep the scan probing. */
        part = rnr_bmap & ~compl_bmap & ~(uint32_t)e.asked_bmap;
        e.asked_bmap = (uint16_t)(e.asked_bmap | part);
        break;
    }
    if (!match && num < WLAN_SCAN_MLO_CACHE) {
        wlan_scan_mlo_ent &e = p->mlo_cache[num];
        memcpy(e.ml_addr, info.ml_addr, 6);
        e.prof_bmap = (uint16_t)(info.compl_bmap | own);
        e.asked_bmap = 0;
        compl_bmap = e.prof_bmap;
        p->num_mlo_cache = (uint16_t)(num + 1u);
    }
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "SCAN_BCN_MLO_HDLER cache_num=%d rnr_prof_bmap=0x%x reporting_link_id=%d ml_prof_bmap=0x%x "
             "compl_prof_bmap=0x%x ml_addr=0x%04x%08x mlo_match=%d part_prof_bmap=0x%x",
             p->num_mlo_cache,
             rnr_bmap,
             rep,
             info.compl_bmap,
             compl_bmap,
             (uint32_t)info.ml_addr[0] << 8 | info.ml_addr[1],
             (uint32_t)info.ml_addr[2] << 24 | info.ml_addr[3] << 16 | info.ml_addr[4] << 8 | info.ml_addr[5],
             match,
             part);
    if (match && part != 0)
        (void)wlan_scan_send_ml_probe(h, frame + 16, part);
    return match && part != 0 ? 1u : 0u;
}
