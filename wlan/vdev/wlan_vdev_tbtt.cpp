/*
 * AP TBTT placement.
 *
 * A placement pass walks the vdev table for one MAC and sorts its up vdevs
 * into the AP (the first one), the first station (STA1), a station on
 * STA1's channel (STA-same, the last one wins) and a station on another
 * channel (STA-other, the first one wins).  From that it picks a link type
 * and a gap to the anchor station's TBTT, pairs the AP with its stations and
 * hands the resulting offset (always inside [0, AP interval)) to the WAL
 * vdev.  A station's beacon later runs the incremental re-placement, which
 * keeps the link type where it can and only moves the AP when the
 * station's clock drifted by more than WLAN_TBTT_DRIFT_US.
 *
 * Times: TSFs are 64-bit µs of each vdev's own BSS; "now" is the local
 * microsecond clock, low 32 bits, compared by signed difference.  The gap
 * arithmetic is done in 64-bit signed values so no intermediate wraps.
 *
 * Runs on "WLAN RT0" only; no lock.
 */
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_tbtt_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_schedule.h"

#define TBTT_LOG_MODULE 21u
#define TBTT_LOG_INFO 1u

/* Gap rule constants (µs). */
#define TBTT_GAP_BASE_US 36864     /* T + this: switch away and back */
#define TBTT_GAP_SHORT_US 25600
#define TBTT_GAP_MIN_US 20480
#define TBTT_GAP_T_MIN_US 5119
#define TBTT_NEAR_US 16384         /* two channels: nearer than T + this */
#define TBTT_NEAR_HYST_US 16584
#define TBTT_CORR_US 37064
#define TBTT_CORR_SMALL_US 199
#define TBTT_FAR_CORR_US 50
#define TBTT_SWITCH_HYST_US 200
#define TBTT_HP_MIN_TU 51u
#define TBTT_HP_TARGET_TU 100u
#define TBTT_SUB_OPMODE_GAP 3u
#define TBTT_RESMGR_BT_BIT (1u << 8)

/* ---- neighbours and module state ---------------------------------------------------- */

static uint32_t tbtt_now_default(void)
{
    return (uint32_t)plat_get_time_us();
}

static uint64_t tbtt_tsf_default(wlan_vdev *vdev)
{
    return wal_vdev_get_bss_tsf64(vdev->wal_vdev_ptr);
}

static const wlan_vdev_tbtt_ops k_default_ops = {tbtt_now_default, tbtt_tsf_default};
static wlan_vdev_tbtt_ops g_ops = k_default_ops;
static uint64_t g_next_dtim_tsf[WLAN_VDEV_TBL_SLOTS];

void wlan_vdev_tbtt_ops_set(const wlan_vdev_tbtt_ops *ops)
{
    g_ops = ops != nullptr ? *ops : k_default_ops;
    if (g_ops.now_us == nullptr)
        g_ops.now_us = tbtt_now_default;
    if (g_ops.tsf64 == nullptr)
        g_ops.tsf64 = tbtt_tsf_default;
}

void wlan_vdev_tbtt_reset(void)
{
    memset(g_next_dtim_tsf, 0, sizeof(g_next_dtim_tsf));
}

/* T lives in the schedule's per-MAC context, which sizes the AP's
 * high-priority requests from the same value. */
void wlan_vdev_tbtt_mac_timing_set(uint32_t mac_id, uint32_t t_us)
{
    if (wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(mac_id))
        m->tbtt_timing_us = t_us;
}

uint32_t wlan_vdev_tbtt_mac_timing(uint32_t mac_id)
{
    const wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(mac_id);
    return m != nullptr ? m->tbtt_timing_us : 0;
}

/* The schedule sizes its requests from the link type, the gap rule and a
 * station's offset: keep its view in step with the placement. */
static void sched_sync(wlan_vdev *v, bool short_gap)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(v);
    if (s == nullptr)
        return;
    s->tbtt_link_type = v->tbtt_link_type;
    s->sub3_rule = short_gap ? 1u : 0u;
    if (v->ic_opmode == WLAN_IC_OPMODE_STA)
        s->sta_offset_us = v->ap_tbtt_offset;
}

/* ---- building blocks ------------------------------------------------------------------ */

static bool vdev_is_free(const wlan_vdev *v)
{
    return (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0;
}

static bool vdev_up_active(const wlan_vdev *v)
{
    const uint32_t both = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
    return (v->vdev_state & both) == both;
}

static uint32_t vdev_chan(const wlan_vdev *v)
{
    return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0;
}

static bool vdev_bt_enable(const wlan_vdev *v)
{
    return (wlan_vdev_bits_get(&v->ctrl_flags2) & WLAN_VDEV_CTRL2_BT_ENABLE) != 0;
}

uint32_t wlan_vdev_tbtt_intval_tu(const wlan_vdev *vdev)
{
    /* The host's parameter 0x3 and received beacons may both carry 0; a
     * zero interval would make every modulo below divide by zero. */
    if (vdev == nullptr || vdev->bss_info == nullptr || vdev->bss_info->bcn_intval == 0)
        return WLAN_TBTT_DEF_INTVAL_TU;
    return vdev->bss_info->bcn_intval;
}

static uint32_t intval_us(const wlan_vdev *v)
{
    return wlan_vdev_tbtt_intval_tu(v) * WLAN_TBTT_TU_US;
}

uint32_t wlan_vdev_time_to_next_tbtt(wlan_vdev *vdev, uint32_t interval_us)
{
    if (interval_us == 0)
        interval_us = WLAN_TBTT_DEF_INTVAL_TU * WLAN_TBTT_TU_US;
    return interval_us - (uint32_t)(g_ops.tsf64(vdev) % interval_us);
}

static int64_t ttnt(wlan_vdev *v)
{
    return wlan_vdev_time_to_next_tbtt(v, intval_us(v));
}

/* off brought into [0, interval). */
static uint32_t wrap_offset(int64_t off, uint32_t interval)
{
    const int64_t i = interval;
    off %= i;
    if (off < 0)
        off += i;
    return (uint32_t)off;
}

uint32_t wlan_vdev_ap_tbtt_offset_from(wlan_vdev *ap, wlan_vdev *sta, int32_t gap)
{
    return wrap_offset(ttnt(sta) + gap - ttnt(ap), intval_us(ap));
}

static bool intvals_compatible(const wlan_vdev *a, const wlan_vdev *b)
{
    const uint32_t x = wlan_vdev_tbtt_intval_tu(a);
    const uint32_t y = wlan_vdev_tbtt_intval_tu(b);
    return x >= y ? x % y == 0 : y % x == 0;
}

/* Distance d (in (0, m]) from b's TBTT to a's, in the smaller interval m of
 * two compatible stations; *m_out gets m. */
static int64_t tbtt_distance(wlan_vdev *a, wlan_vdev *b, int64_t *m_out)
{
    const int64_t ia = intval_us(a);
    const int64_t ib = intval_us(b);
    const int64_t m = ia < ib ? ia : ib;
    const int64_t big = ia < ib ? ib : ia;
    const int64_t t1 = ttnt(a);
    const int64_t t2 = ttnt(b);
    int64_t d = m + t1 - t2;
    if (t1 < t2)
        d += big;
    d -= m;
    if (d > m)
        d -= ((d - 1) / m) * m;
    *m_out = m;
    return d;
}

static bool vdev_on_mac(const wlan_vdev *v, uint32_t mac_id)
{
    const wlan_ctx *dev = g_pdev_p;
    if (dev != nullptr && (dev->resmgr_flags & WLAN_DEV_RESMGR_F_SINGLE_SCHED))
        return true;
    return v->mac_id == mac_id;
}

uint32_t wlan_vdev_tbtt_gap_other_chan(uint32_t mac_id)
{
    const int64_t t = wlan_vdev_tbtt_mac_timing(mac_id);
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || vdev_is_free(v) || !(v->vdev_state & WLAN_VDEV_STATE_UP) || !vdev_on_mac(v, mac_id) ||
            v->sub_opmode != TBTT_SUB_OPMODE_GAP)
            continue;
        if (vdev_bt_enable(v))
            break;
        const wlan_pdev *pd = v->mac_id < WLAN_NUM_MACS && g_pdev_p != nullptr ? g_pdev_p->pdevs[v->mac_id] : nullptr;
        if (pd != nullptr && (pd->feature_flags & WLAN_PDEV_F_TBTT_SHORT_GAP) && (v->offload_flags & WLAN_VDEV_OFFLD_BIT0))
            return TBTT_GAP_SHORT_US;
        return (uint32_t)(t + TBTT_GAP_BASE_US);
    }
    return t > TBTT_GAP_T_MIN_US ? (uint32_t)(t + TBTT_GAP_BASE_US) : TBTT_GAP_MIN_US;
}

uint32_t wlan_vdev_tbtt_hp_intval_tu(uint32_t intval_tu)
{
    if (intval_tu == 0)
        intval_tu = WLAN_TBTT_DEF_INTVAL_TU;
    if (intval_tu >= TBTT_HP_MIN_TU)
        return intval_tu;
    const uint32_t k = (TBTT_HP_TARGET_TU + intval_tu - 1) / intval_tu;
    return k * intval_tu;
}

/* ---- the WAL's TBTT setting -------------------------------------------------------- */

void wlan_vdev_wal_tbtt_update(wlan_vdev *vdev, uint32_t offset_us)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_sta_bt_cfg cfg = {};
    cfg.next_tsf = offset_us;
    cfg.sleep_dur = wlan_vdev_tbtt_intval_tu(vdev) << 10;
    cfg.kind = 4; /* the duration is the period */
    if (const wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(vdev->wal_vdev_ptr))
        cfg.first_word = st->slot_word;
    (void)wal_sta_bt_sleep_config(vdev->wal_vdev_ptr, &cfg);
}

/* ---- station drift ---------------------------------------------------------------- */

uint32_t wlan_vdev_time_to_next_dtim(wlan_vdev *vdev, uint32_t interval_us, uint32_t dtim_period)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || interval_us == 0 || dtim_period == 0)
        return 0;
    const uint64_t span = (uint64_t)interval_us * dtim_period;
    const uint64_t tsf = g_ops.tsf64(vdev);
    uint64_t &next = g_next_dtim_tsf[vdev->vdev_id];
    if (next < tsf)
        next += ((tsf - next) / span + 1) * span;
    const uint64_t left = next - tsf;
    return (uint32_t)(left - left % interval_us);
}

void wlan_vdev_corr_sta_tbtt_drift(wlan_vdev *sta)
{
    if (sta == nullptr)
        return;
    const uint32_t now = g_ops.now_us();
    sta->ap_tbtt_offset = (int32_t)(now - (uint32_t)g_ops.tsf64(sta));
    if (sta->offload_flags & WLAN_VDEV_OFFLD_BIT0)
        wlan_vdev_set_max_pause_delay_us(sta, WLAN_TBTT_STA_PAUSE_DELAY_US);

    sched_sync(sta, false);
    const wlan_vdev_sched *sc = wlan_vdev_sched_get(sta);
    resmgr_chreq *rq = sc != nullptr ? static_cast<resmgr_chreq *>(sc->hp_req) : nullptr;
    resmgr *rm = resmgr_get();
    if (rq == nullptr || rm == nullptr)
        return;
    const uint32_t bi = intval_us(sta);
    const uint32_t hp_int = wlan_vdev_tbtt_hp_intval_tu(wlan_vdev_tbtt_intval_tu(sta)) * WLAN_TBTT_TU_US;
    const uint32_t rem = wrap_offset(ttnt(sta) + sta->ap_tbtt_offset, bi);
    uint32_t start = rem + now - WLAN_TBTT_HP_LEAD_US;
    if (rem < WLAN_TBTT_HP_LEAD_US)
        start += hp_int;
    resmgr_chreq_params p = {};
    if (rq->params != nullptr)
        p = *rq->params;
    p.duration_us = WLAN_TBTT_HP_DUR_US;
    p.interval_us = hp_int;
    p.start_tsf = start;
    const uint32_t dtim = sta->bss_info != nullptr ? sta->bss_info->dtim_period : 0;
    if (dtim != 0) {
        p.dtim_period = (uint8_t)dtim;
        p.dtim_start_tsf = start + wlan_vdev_time_to_next_dtim(sta, bi, dtim);
    }
    (void)resmgr_chreq_update(rm, rq, &p);
    WLAN_LOG(TBTT_LOG_MODULE, TBTT_LOG_INFO, "Corr_sta_tbtt_drift: vdev_id = %d, chan_mhz = 0x%x, start_tsf = 0x%x 0x%x",
             sta->vdev_id, vdev_chan(sta), p.start_tsf, p.dtim_start_tsf);
}

/* ---- placement pass ------------------------------------------------------------------ */

static void tbtt_vdev_reset(wlan_vdev *v)
{
    v->paired_vdev[0] = nullptr;
    v->paired_vdev[1] = nullptr;
    v->ap_tbtt_offset = 0;
    v->tbtt_link_type = WLAN_TBTT_LINK_NONE;
    wlan_vdev_bits_clear(&v->ctrl_flags, WLAN_VDEV_CTRL_TBTT_BITS);
    sched_sync(v, false);
}

static void pair(wlan_vdev *ap, wlan_vdev *first, wlan_vdev *second)
{
    ap->paired_vdev[0] = first;
    ap->paired_vdev[1] = second;
    first->paired_vdev[0] = ap;
    if (second != nullptr)
        second->paired_vdev[0] = ap;
}

/* Link type 1 (gap 2048) or 2 (gap G) with one station. */
static int64_t place_single(wlan_vdev *ap, wlan_vdev *sta, uint32_t type, uint32_t mac_id)
{
    const int32_t gap =
        type == WLAN_TBTT_LINK_SAME_CHAN ? (int32_t)WLAN_TBTT_SAME_CHAN_GAP_US : (int32_t)wlan_vdev_tbtt_gap_other_chan(mac_id);
    ap->tbtt_link_type = (uint8_t)type;
    ap->ap_tbtt_offset = gap;
    pair(ap, sta, nullptr);
    return wlan_vdev_ap_tbtt_offset_from(ap, sta, gap);
}

/* Near (type 4) correction of two stations on two channels. */
static int64_t corr_near(int64_t t, int64_t d, int64_t e)
{
    return d < e ? t + TBTT_CORR_US - d : e - (t + TBTT_CORR_US);
}

static void tbtt_log_pass(const wlan_vdev *ap)
{
    WLAN_LOG(TBTT_LOG_MODULE, TBTT_LOG_INFO,
             "VDEV_MGR_AP_TBTT_CONFIG: vdev_id = %d, chan_mhz = 0x%x, tbtt_link_type = 0x%x, ni_intval = 0x%x, "
             "ap_tbtt_offset = 0x%x, is_bt_enable:%d",
             ap->vdev_id, vdev_chan(ap), ap->tbtt_link_type, wlan_vdev_tbtt_intval_tu(ap), (uint32_t)ap->ap_tbtt_offset,
             vdev_bt_enable(ap) ? 1u : 0u);
}

void wlan_vdev_ap_tbtt_config(uint32_t mac_id)
{
    wlan_vdev *ap = nullptr;
    wlan_vdev *sta1 = nullptr;
    wlan_vdev *sta_same = nullptr;
    wlan_vdev *sta_other = nullptr;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || vdev_is_free(v))
            continue;
        if (!vdev_up_active(v)) {
            if (v->ic_opmode == WLAN_IC_OPMODE_AP)
                tbtt_vdev_reset(v);
            continue;
        }
        if (!vdev_on_mac(v, mac_id))
            continue;
        tbtt_vdev_reset(v);
        if (v->ic_opmode == WLAN_IC_OPMODE_STA) {
            if (sta1 == nullptr)
                sta1 = v;
            else if (vdev_chan(v) == vdev_chan(sta1))
                sta_same = v;
            else if (sta_other == nullptr)
                sta_other = v;
            wlan_vdev_corr_sta_tbtt_drift(v);
        } else if (v->ic_opmode == WLAN_IC_OPMODE_AP && ap == nullptr) {
            ap = v;
        }
    }
    if (ap == nullptr)
        return;

    const int64_t t = wlan_vdev_tbtt_mac_timing(mac_id);
    int64_t off = 0;
    if (sta1 == nullptr) {
        off = 0;
    } else if (sta_other == nullptr && vdev_chan(sta1) == vdev_chan(ap)) {
        off = place_single(ap, sta1, WLAN_TBTT_LINK_SAME_CHAN, mac_id);
    } else if (sta_other == nullptr) {
        if (sta_same == nullptr) {
            off = place_single(ap, sta1, WLAN_TBTT_LINK_OTHER_CHAN, mac_id);
        } else if (intvals_compatible(sta1, sta_same)) {
            int64_t m = 0;
            const int64_t d = tbtt_distance(sta1, sta_same, &m);
            wlan_vdev *anchor = d < m - d ? sta1 : sta_same;
            wlan_vdev *other = anchor == sta1 ? sta_same : sta1;
            ap->tbtt_link_type = WLAN_TBTT_LINK_TWO_STA_OTHER;
            ap->ap_tbtt_offset = (int32_t)(t + TBTT_GAP_BASE_US);
            off = ttnt(anchor) - ttnt(ap) + t + TBTT_GAP_BASE_US;
            pair(ap, anchor, other);
        } else if (intvals_compatible(ap, sta1)) {
            off = place_single(ap, sta1, WLAN_TBTT_LINK_OTHER_CHAN, mac_id);
        } else if (intvals_compatible(ap, sta_same)) {
            off = place_single(ap, sta_same, WLAN_TBTT_LINK_OTHER_CHAN, mac_id);
        }
    } else {
        wlan_vdev *a = vdev_chan(sta1) == vdev_chan(ap) ? sta1 : sta_other;
        wlan_vdev *b = a == sta1 ? sta_other : sta1;
        if (intvals_compatible(a, b)) {
            int64_t m = 0;
            const int64_t d = tbtt_distance(a, b, &m);
            const int64_t e = m - d;
            int64_t g;
            if ((d < e ? d : e) < t + TBTT_NEAR_US) {
                ap->tbtt_link_type = WLAN_TBTT_LINK_TWO_CHAN_NEAR;
                g = corr_near(t, d, e);
            } else {
                ap->tbtt_link_type = WLAN_TBTT_LINK_TWO_CHAN_FAR;
                g = e < d ? -TBTT_FAR_CORR_US : TBTT_FAR_CORR_US;
            }
            ap->ap_tbtt_offset = (int32_t)g;
            off = ttnt(a) - ttnt(ap) + g;
            pair(ap, a, b);
        } else if (intvals_compatible(ap, a)) {
            off = place_single(ap, a, WLAN_TBTT_LINK_SAME_CHAN, mac_id);
        } else if (intvals_compatible(ap, b)) {
            off = place_single(ap, b, WLAN_TBTT_LINK_OTHER_CHAN, mac_id);
        }
    }
    const uint32_t offset = wrap_offset(off, intval_us(ap));
    sched_sync(ap, ap->tbtt_link_type == WLAN_TBTT_LINK_OTHER_CHAN && ap->ap_tbtt_offset == TBTT_GAP_SHORT_US);
    wlan_vdev_wal_tbtt_update(ap, offset);
    tbtt_log_pass(ap);
    /* The access points' TBTTs moved: their templates' neighbour reports
     * take the new offsets before the next beacons. */
    wlan_beacon_rnr_mark_all(ap->dev != nullptr ? ap->dev : g_pdev_p);
}

/* ---- incremental re-placement ----------------------------------------------------------- */

static int64_t update_two_sta(wlan_vdev *ap, wlan_vdev *anchor, int64_t t)
{
    wlan_vdev *b = ap->paired_vdev[1];
    if (b == nullptr)
        return ttnt(anchor) - ttnt(ap) + t + TBTT_GAP_BASE_US;
    wlan_vdev_corr_sta_tbtt_drift(b);
    int64_t m = 0;
    const int64_t d = tbtt_distance(anchor, b, &m);
    const int64_t e = m - d;
    if (d < e + TBTT_SWITCH_HYST_US)
        return ttnt(anchor) - ttnt(ap) + t + TBTT_GAP_BASE_US;
    ap->paired_vdev[0] = b;
    ap->paired_vdev[1] = anchor;
    return ttnt(b) - ttnt(ap) + t + TBTT_GAP_BASE_US;
}

static int64_t update_two_chan(wlan_vdev *ap, wlan_vdev *anchor, int64_t t)
{
    wlan_vdev *b = ap->paired_vdev[1];
    if (b == nullptr)
        return 0;
    int64_t m = 0;
    const int64_t d = tbtt_distance(anchor, b, &m);
    const int64_t e = m - d;
    const int64_t c = d < e ? d : e;
    const int64_t p = ap->ap_tbtt_offset;
    int64_t g;
    if (ap->tbtt_link_type == WLAN_TBTT_LINK_TWO_CHAN_NEAR) {
        if (c >= t + TBTT_NEAR_HYST_US) {
            ap->tbtt_link_type = WLAN_TBTT_LINK_TWO_CHAN_FAR;
            g = e < d ? -TBTT_FAR_CORR_US : TBTT_FAR_CORR_US;
        } else if (c <= TBTT_CORR_SMALL_US) {
            const int64_t b0 = p >= 0 ? t + TBTT_CORR_US : -(t + TBTT_CORR_US);
            g = d < e ? b0 - d : b0 + e;
        } else {
            g = corr_near(t, d, e);
        }
    } else if (c >= t + TBTT_NEAR_US) {
        g = d - e + (p > 0 ? -TBTT_SWITCH_HYST_US : TBTT_SWITCH_HYST_US) > 0 ? -TBTT_FAR_CORR_US : TBTT_FAR_CORR_US;
    } else {
        ap->tbtt_link_type = WLAN_TBTT_LINK_TWO_CHAN_NEAR;
        g = corr_near(t, d, e);
    }
    ap->ap_tbtt_offset = (int32_t)g;
    return ttnt(anchor) - ttnt(ap) + g;
}

void wlan_vdev_ap_tbtt_config_update(wlan_vdev *sta)
{
    if (sta == nullptr)
        return;
    const uint32_t now = g_ops.now_us();
    const int32_t drift = (int32_t)(now - ((uint32_t)g_ops.tsf64(sta) + (uint32_t)sta->ap_tbtt_offset));
    if (drift >= -(int32_t)WLAN_TBTT_DRIFT_US && drift <= (int32_t)WLAN_TBTT_DRIFT_US)
        return;
    wlan_vdev_corr_sta_tbtt_drift(sta);
    wlan_vdev *ap = sta->paired_vdev[0];
    if (ap == nullptr)
        return;
    wlan_vdev *anchor = ap->paired_vdev[0];
    if (anchor == nullptr)
        return;

    const int64_t t = wlan_vdev_tbtt_mac_timing(ap->mac_id);
    int64_t off = 0;
    switch (ap->tbtt_link_type) {
    case WLAN_TBTT_LINK_SAME_CHAN:
        off = wlan_vdev_ap_tbtt_offset_from(ap, anchor, WLAN_TBTT_SAME_CHAN_GAP_US);
        break;
    case WLAN_TBTT_LINK_OTHER_CHAN: {
        const int32_t gap = (int32_t)wlan_vdev_tbtt_gap_other_chan(ap->mac_id);
        ap->ap_tbtt_offset = gap;
        off = wlan_vdev_ap_tbtt_offset_from(ap, anchor, gap);
        break;
    }
    case WLAN_TBTT_LINK_TWO_STA_OTHER:
        off = update_two_sta(ap, anchor, t);
        break;
    case WLAN_TBTT_LINK_TWO_CHAN_NEAR:
    case WLAN_TBTT_LINK_TWO_CHAN_FAR:
        off = update_two_chan(ap, anchor, t);
        break;
    default:
        off = 0;
        break;
    }
    const uint32_t offset = wrap_offset(off, intval_us(ap));
    sched_sync(ap, ap->tbtt_link_type == WLAN_TBTT_LINK_OTHER_CHAN && ap->ap_tbtt_offset == TBTT_GAP_SHORT_US);
    wlan_vdev_wal_tbtt_update(ap, offset);
    WLAN_LOG(TBTT_LOG_MODULE, TBTT_LOG_INFO,
             "VDEV_MGR_AP_TBTT_CONFIG: vdev_id =%d, chan_mhz = 0x%x, tbtt_link_type = 0x%x, ni_intval = 0x%x, "
             "tbtt_offset = 0x%x, is_bt_enabled:%d",
             ap->vdev_id, vdev_chan(ap), ap->tbtt_link_type, wlan_vdev_tbtt_intval_tu(ap), offset,
             vdev_bt_enable(ap) ? 1u : 0u);
}

/* ---- coexistence ------------------------------------------------------------------------- */

void wlan_vdev_tbtt_coex_update(wlan_vdev *vdev, uint32_t event)
{
    if (vdev == nullptr || event != WLAN_TBTT_COEX_EVT_BT)
        return;
    const resmgr *rm = resmgr_get();
    if (rm == nullptr || rm->cfg == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t word0 = 0;
    memcpy(&word0, rm->cfg, sizeof(word0));
    if (word0 & TBTT_RESMGR_BT_BIT)
        wlan_vdev_bits_set(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_BT_ENABLE);
    else
        wlan_vdev_bits_clear(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_BT_ENABLE);
    wlan_vdev_ap_tbtt_config(vdev->mac_id);
}
