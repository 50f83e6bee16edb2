/*
 * vdev channel-time requests and schedule events.
 *
 * Every started vdev that shares a MAC with vdevs on other channels asks
 * the off-channel scheduler for its time through the resource manager:
 *   - a high-priority (HP) request around each beacon: a station around
 *     its AP's beacon, an AP around its own beacon window;
 *   - a low-priority (LP) background request for the rest of the time;
 *   - the critical start request (the HP-start window opened by
 *     wlan_vdev_hp_start): its grant means the MAC is on the vdev's channel
 *     and runs the start completion; it is released by the schedule events
 *     (first beacon, peer authorised) or ends by itself;
 *   - a critical beacon-miss request while a station hunts for its AP.
 * Low-latency mode trades the HP/LP pattern of a MAC's two stations for
 * a fixed 30 ms cadence.
 *
 * Everything runs on "WLAN RT0": request callbacks come from the OCS on
 * that thread, the schedule events from the vdev manager.  No locks.  A
 * beacon interval of 0 (a host may set one) is read as 100 TU everywhere
 * here, so that no interval, modulo or quotient sees a zero.
 */
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_keepalive.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"

#define SCHED_LOG_MODULE 21u
#define SCHED_LOG_INFO 1u
#define SCHED_LOG_ERR 5u

#define TU_US 1024u
#define DEFAULT_BI_TU 100u
#define LP_MAX_US 102400u
#define MONITOR_LP_DUR_US 15360u
#define MONITOR_LP_INT_US 102400u
// An AP visit lasts 12 TU and opens 7 TU (AP_HP_LEAD_US) before the TBTT, so it closes 5 TU after
// it. A station visit lasts 10 TU with a lead of 5 TU, which puts the expected beacon in its
// middle.
#define AP_HP_DUR_US 12288u
#define AP_LT2_SHORT_DUR_US 23552u
#define AP_LT2_SHORT_INT_US 51200u
#define AP_LT2_LONG_INT_US 102400u
#define AP_LT2_MAX_DUR_US 61440u
#define AP_HP_LEAD_US 7168u
#define STA_HP_DUR_US 10240u
#define STA_HP_LEAD_US 5120u
#define BMISS_BASE_US 20480u
#define BMISS_WINDOW_US 1024000u
#define BMISS_EARLY_US 7120u
#define LL_PAUSE_DELAY_US 7000u
#define LL_SLOT_US 30000u
#define TBTT_LINK_STA_OTHER_CHAN 2u
#define SUBOPMODE_A3 3u

/* ctrl_flags: HP-start state values (bits 2-3) and the start's bit 28. */
#define HP_STATE_SHIFT 2u
// Values of the two-bit field in ctrl_flags read by hp_state. The schedule events release a
// station's or an AP's start request only in state HP_STATE_DONE.
#define HP_STATE_DPD 1u
#define HP_STATE_DONE 2u
#define CTRL_BIT28 (1u << 28)

/* Start-status bits of the start request's callback kinds. */
#define START_ST_GRANT (1u << 15)
#define START_ST_END (1u << 16)
#define START_ST_CRIT_END (1u << 17)

#define VDEV_EVT_START_ENDED 12u
#define VDEV_EVT_AUTH_ENDED 31u

/* ---- state -------------------------------------------------------------------------- */

static wlan_vdev_sched g_sched[WLAN_VDEV_TBL_SLOTS];
// Per-MAC state, indexed by mac_id, beside the per-vdev state above, indexed by vdev_id. All-zero
// is the idle state of both: no request held, no mode on.
static wlan_vdev_sched_mac g_sched_mac[WLAN_NUM_MACS];

// Keeps the low 32 bits of the microsecond clock, which wrap after about 71.6 minutes. The start
// times below are 32-bit sums built on it and wrap with it.
static uint32_t default_now(void) { return (uint32_t)plat_get_time_us(); }

/* The WAL vdev's next TBTT less its TSF, clipped to one beacon interval. */
static uint32_t default_ttnt(wlan_vdev *vdev)
{
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (wv == nullptr)
        return 0;
    const uint64_t tsf = wal_vdev_get_bss_tsf64(wv);
    const uint64_t next = wal_vdev_next_tbtt(wv);
    const uint32_t bi = wlan_vdev_ni_intval(vdev) * TU_US;
    // A TBTT that is not ahead of the TSF gives 0. One further ahead than an interval is folded
    // back: with 100 TU (102400 us) and a TBTT 250000 us ahead the result is 45200. The modulo
    // relies on wlan_vdev_ni_intval returning a non-zero interval.
    return next > tsf ? (uint32_t)((next - tsf) % bi) : 0u;
}

static uint32_t default_cac_due(wlan_vdev *vdev)
{
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    return info != nullptr && info->dfs_ap == 1 ? 1u : 0u;
}

static uint32_t default_pf_count(void) { return 0; }

// The pass is counted on the vdev that raised it, while the TBTT configuration is called for its
// whole MAC.
static void default_tbtt_pass(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s != nullptr)
        s->tbtt_passes++;
    wlan_vdev_ap_tbtt_config(vdev->mac_id);
}

static const wlan_vdev_sched_ops k_default_ops = {default_now, default_ttnt, default_cac_due, default_pf_count,
                                                  default_tbtt_pass};
// The entries are called without a null test, so a table given to wlan_vdev_sched_ops_set must
// fill them all. It is copied, so the caller's table may go away afterwards.
static wlan_vdev_sched_ops g_ops = k_default_ops;

void wlan_vdev_sched_ops_set(const wlan_vdev_sched_ops *ops)
{
    g_ops = ops != nullptr ? *ops : k_default_ops;
}

uint32_t wlan_vdev_sched_now(void) { return g_ops.now(); }
uint32_t wlan_vdev_sched_ttnt(wlan_vdev *vdev) { return g_ops.ttnt(vdev); }
uint32_t wlan_vdev_sched_cac_due(wlan_vdev *vdev) { return g_ops.cac_due(vdev); }
uint32_t wlan_vdev_sched_pf_count(void) { return g_ops.pf_count(); }

wlan_vdev_sched *wlan_vdev_sched_get(const wlan_vdev *vdev)
{
    // Also serves as the null check of the callers: most functions here pass their vdev straight
    // in and return when they get null, before they touch the vdev.
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    return &g_sched[vdev->vdev_id];
}

wlan_vdev_sched_mac *wlan_vdev_sched_mac_get(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS ? &g_sched_mac[mac_id] : nullptr;
}

// Clears the request pointers without stopping the requests behind them, so whatever a vdev still
// holds has to be deleted before this runs. The service table goes back to the defaults too.
void wlan_vdev_sched_reset(void)
{
    memset(g_sched, 0, sizeof(g_sched));
    memset(g_sched_mac, 0, sizeof(g_sched_mac));
    g_ops = k_default_ops;
}

/* ---- beacon interval -------------------------------------------------------------- */

uint32_t wlan_vdev_ni_intval(const wlan_vdev *vdev)
{
    uint32_t b = 0;
    if (vdev != nullptr && vdev->bss_info != nullptr)
        b = vdev->bss_info->bcn_intval;
    // The interval of the BSS wins. With no BSS, or one whose interval is 0, the vdev's own beacon
    // interval is used.
    return b != 0 ? b : wlan_vdev_get_beacon_interval(vdev);
}

uint32_t wlan_vdev_sched_bi_tu(const wlan_vdev *vdev)
{
    const uint32_t b = wlan_vdev_ni_intval(vdev);
    if (b >= 51u)
        return b;
    // A short interval is raised to its smallest multiple of at least 100 TU, so that visits stay
    // aligned with beacons but do not come too often: 40 TU gives k = 139 / 40 = 3 and 120 TU, 50
    // TU gives 100 TU. From 51 TU on the interval is used as it is.
    const uint32_t k = (DEFAULT_BI_TU + b - 1u) / b;
    return k * b;
}

/* ---- helpers -------------------------------------------------------------------------- */

static wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

// Takes the channel of the start command when its valid bit is set, else the frequency of the BSS,
// or 0 without a BSS. Both optional outputs are written on either path, so callers need not preset
// them; the fallback knows no second centre frequency and no flags and gives 0 for both.
static uint32_t vdev_chan_mhz(const wlan_vdev *vdev, uint16_t *cfreq2, uint32_t *flags = nullptr)
{
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev);
    if (info != nullptr && (info->chan.hdr[0] & 1u)) {
        if (cfreq2 != nullptr)
            *cfreq2 = info->chan.chan.band_center_freq2;
        if (flags != nullptr)
            *flags = wlan_vdev_chan_desc_resmgr_flags(&info->chan.chan);
        return info->chan.chan.chan_mhz;
    }
    if (cfreq2 != nullptr)
        *cfreq2 = 0;
    if (flags != nullptr)
        *flags = 0;
    return vdev->bss_info != nullptr ? vdev->bss_info->chan_mhz : 0u;
}

static uint32_t hp_state(const wlan_vdev *vdev)
{
    return (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_HP_STATE_MASK) >> HP_STATE_SHIFT;
}

// Clears the field before setting it, since OR-ing alone would mix states: 1 over 2 would read as
// 3. The mask keeps an oversized value from spilling into neighbouring bits.
static void hp_state_set(wlan_vdev *vdev, uint32_t st)
{
    wlan_vdev_bits_clear(&vdev->ctrl_flags, WLAN_VDEV_CTRL_HP_STATE_MASK);
    wlan_vdev_bits_set(&vdev->ctrl_flags, (st << HP_STATE_SHIFT) & WLAN_VDEV_CTRL_HP_STATE_MASK);
}

static bool vdev_live(const wlan_vdev *v)
{
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0;
}

// data is a plain 0 for VDEV_EVT_AUTH_ENDED, but for VDEV_EVT_START_ENDED it is the address of a
// local variable of start_req_ended and must not be used after that function returns.
static void notify(wlan_vdev *vdev, uint32_t code, uintptr_t data)
{
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = code;
    ev.data = data;
    wlan_vdev_event_notify(vdev, &ev);
}

// Takes the address of the slot so that the pointer is cleared together with the request. Callers
// may therefore call it on an empty slot, and the callbacks, which compare their request with the
// slot, ignore one that has been deleted.
static void chreq_delete(void **slot)
{
    if (*slot == nullptr)
        return;
    resmgr *rm = resmgr_get();
    if (rm != nullptr)
        resmgr_chreq_stop_delete(rm, static_cast<resmgr_chreq *>(*slot), 0);
    *slot = nullptr;
}

/* ---- creating requests -------------------------------------------------------------- */

static void *chreq_create_cb(resmgr *rm, wal_pdev *pdev, const wlan_vdev_chreq_desc *d, resmgr_chreq_cb cb,
                             void *arg)
{
    // A null result leaves the caller's slot empty, which the posting code reads as "no request",
    // so a later post tries again.
    if (rm == nullptr || pdev == nullptr || d == nullptr)
        return nullptr;
    resmgr_chan chan = {d->chan_mhz, d->band_center_freq2, d->chan_flags};
    resmgr_chreq_params p;
    memset(&p, 0, sizeof(p));
    p.priority = (uint8_t)d->priority;
    p.duration_us = d->duration_us;
    // The type decides what start2_us means: the DTIM start of a periodic request, the end of a
    // window, and nothing for the rest. An interval is passed on for the periodic type alone.
    switch (d->type) {
    case WLAN_VDEV_CHREQ_PERIODIC:
        p.options = RESMGR_CHREQ_OPT_FIXED_START;
        p.start_tsf = d->start_us;
        p.interval_us = d->interval_us;
        p.dtim_start_tsf = d->start2_us;
        break;
    case WLAN_VDEV_CHREQ_WINDOW:
        p.options = RESMGR_CHREQ_OPT_END_VALID;
        p.start_tsf = d->start_us;
        p.end_tsf = d->start2_us;
        break;
    default:
        p.start_tsf = d->start_us;
        break;
    }
    resmgr_chreq *rq = resmgr_chreq_create(rm, pdev, &chan, &p, cb, arg);
    if (rq != nullptr)
        (void)resmgr_chreq_start(rm, rq);
    return rq;
}

// Creates without a callback, so the end of an HP, LP or monitor request is not reported to the
// vdev. wlan_vdev_retry_terminated_chreq looks at the request's state instead.
void *wlan_vdev_chreq_create(resmgr *rm, wal_pdev *pdev, const wlan_vdev_chreq_desc *d, wlan_vdev *vdev)
{
    return chreq_create_cb(rm, pdev, d, nullptr, vdev);
}

// Zeroes the descriptor first, because the HP and LP descriptors are reused from post to post and
// an old start2_us or interval would otherwise carry over. The caller then fills in the times.
static void desc_init(wlan_vdev_chreq_desc *d, const wlan_vdev *vdev, uint32_t type, uint32_t prio)
{
    memset(d, 0, sizeof(*d));
    uint16_t f2 = 0;
    d->chan_mhz = (uint16_t)vdev_chan_mhz(vdev, &f2, &d->chan_flags);
    d->band_center_freq2 = f2;
    d->type = type;
    d->priority = prio;
}

/* ---- LP, HP and monitor requests ---------------------------------------------------- */

void wlan_vdev_drop_lp_chreq(wlan_vdev *vdev, wal_pdev *pdev)
{
    (void)pdev;
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s != nullptr)
        chreq_delete(&s->lp_req);
}

// vdev->hp_chreq is the start request. The periodic request around beacons is a different one and
// sits in the schedule state as hp_req.
void wlan_vdev_end_start_chreq(wlan_vdev *vdev)
{
    if (vdev != nullptr)
        chreq_delete(&vdev->hp_chreq);
}

// Polls both background requests and posts anew if either is in state 3 or 4. The slot has to be
// emptied first: posting leaves a non-null lp_req alone and would merely update an AP's existing
// hp_req.
void wlan_vdev_retry_terminated_chreq(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    bool again = false;
    void **slots[2] = {&s->hp_req, &s->lp_req};
    for (void **slot : slots) {
        const resmgr_chreq *rq = static_cast<const resmgr_chreq *>(*slot);
        if (rq != nullptr && (rq->state == 3u || rq->state == 4u)) {
            chreq_delete(slot);
            again = true;
        }
    }
    if (again)
        wlan_vdev_post_hp_lp_chreq(vdev);
}

// A monitor vdev has no beacon to meet, so it gets one periodic request of 15 TU in every 100 TU,
// starting now. It lives in the LP slot, so wlan_vdev_drop_lp_chreq removes it as well, and the
// old one is deleted on every post.
void wlan_vdev_post_monitor_chreq(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    chreq_delete(&s->lp_req);
    desc_init(&s->lp_desc, vdev, WLAN_VDEV_CHREQ_PERIODIC, WLAN_VDEV_CHREQ_PRIO_LP);
    s->lp_desc.start_us = g_ops.now();
    s->lp_desc.duration_us = MONITOR_LP_DUR_US;
    s->lp_desc.interval_us = MONITOR_LP_INT_US;
    s->lp_req = wlan_vdev_chreq_create(resmgr_get(), vdev_wal_pdev(vdev), &s->lp_desc, vdev);
}

/* Vdevs an AP's HP interval is shared between: the MAC's bitmap when the
 * TBTT placement keeps one, else the started vdevs of the MAC. */
static uint32_t ap_vdev_count(const wlan_vdev *vdev)
{
    const wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(vdev->mac_id);
    // One bit per vdev: a bitmap of binary 1011 counts 3.
    if (m != nullptr && m->vdev_bitmap != 0)
        return (uint32_t)__builtin_popcount(m->vdev_bitmap);
    uint32_t n = 0;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *o = wlan_vdev_find_vdev(g_pdev_p, i);
        if (vdev_live(o) && o->mac_id == vdev->mac_id && (o->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            n++;
    }
    return n;
}

// An existing request is updated in place and keeps its handle. The update carries times and
// priority but no channel, so a request meant for another channel must be deleted before this is
// called.
static void post_hp(wlan_vdev *vdev, wlan_vdev_sched *s)
{
    resmgr *rm = resmgr_get();
    wal_pdev *wp = vdev_wal_pdev(vdev);
    if (s->hp_req != nullptr && rm != nullptr) {
        resmgr_chreq_params p;
        memset(&p, 0, sizeof(p));
        p.options = RESMGR_CHREQ_OPT_FIXED_START;
        p.priority = (uint8_t)s->hp_desc.priority;
        p.start_tsf = s->hp_desc.start_us;
        p.duration_us = s->hp_desc.duration_us;
        p.interval_us = s->hp_desc.interval_us;
        p.dtim_start_tsf = s->hp_desc.start2_us;
        (void)resmgr_chreq_update(rm, static_cast<resmgr_chreq *>(s->hp_req), &p);
        return;
    }
    s->hp_req = wlan_vdev_chreq_create(rm, wp, &s->hp_desc, vdev);
}

/* The AP's HP request; false when the MAC counts no vdev. */
static bool ap_hp(wlan_vdev *vdev, wlan_vdev_sched *s)
{
    const uint32_t n = ap_vdev_count(vdev);
    // n divides the beacon interval below, so 0 has to leave here.
    if (n == 0)
        return false;
    const uint32_t bus = wlan_vdev_sched_bi_tu(vdev) * TU_US;
    wlan_vdev_chreq_desc *d = &s->hp_desc;
    desc_init(d, vdev, WLAN_VDEV_CHREQ_PERIODIC, WLAN_VDEV_CHREQ_PRIO_HP);
    if (s->tbtt_link_type != TBTT_LINK_STA_OTHER_CHAN) {
        d->duration_us = AP_HP_DUR_US;
        // One request serves the beacons of all n vdevs: at 100 TU (102400 us) and n = 4 a visit
        // comes every 25600 us.
        d->interval_us = bus / n;
    } else {
        const wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(vdev->mac_id);
        const uint32_t t = m != nullptr ? m->tbtt_timing_us : 0u;
        // Below 5 TU the AP gets 23 TU out of every 50. From 5 TU on it gets one longer visit per
        // 100 TU, whose length is worked out below.
        if (t <= 5119u) {
            d->duration_us = AP_LT2_SHORT_DUR_US;
            d->interval_us = AP_LT2_SHORT_INT_US;
        } else {
            d->interval_us = AP_LT2_LONG_INT_US;
            // The length is what remains of the interval after T, the pause delay and x. With
            // 102400 us, T = 20480 and no pause delay, x is 57344 and the visit 22528 us; with
            // sub3_rule x is 25600 and the visit 54272 us. With T = 40960 and no sub3_rule the sum
            // is -18432, which is why it is computed signed in 64 bits and clipped afterwards.
            const int64_t x = s->sub3_rule ? 25600 : (int64_t)t + 36864;
            int64_t dur = (int64_t)bus - ((int64_t)t + 4096 + vdev->pause_delay_us) + 2048 - x;
            if (dur > AP_LT2_MAX_DUR_US)
                dur = AP_LT2_MAX_DUR_US;
            /* A long T with a short interval leaves nothing: keep the
             * shortest useful visit rather than a negative duration. */
            if (dur < (int64_t)RESMGR_OCS_MIN_CAT_DUR_US)
                dur = RESMGR_OCS_MIN_CAT_DUR_US;
            d->duration_us = (uint32_t)dur;
        }
    }
    // The visit opens 7168 us before the next TBTT. If the TBTT is nearer than that, the opening
    // already lies in the past and moves on by one interval: with ttnt = 5000 and an interval of
    // 102400 it becomes now + 100232 instead of now - 2168.
    const uint32_t ttnt = g_ops.ttnt(vdev);
    d->start_us = ttnt + g_ops.now() - AP_HP_LEAD_US;
    if (ttnt <= AP_HP_LEAD_US - 1u)
        d->start_us += d->interval_us;
    post_hp(vdev, s);
    return true;
}

/* The station's HP request; false when it stops the posting. */
static bool sta_hp(wlan_vdev *vdev, wlan_vdev_sched *s)
{
    wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(vdev->mac_id);
    // Low latency is tried on each post of a capable MAC whose station has offload bit 0 clear.
    // Success with the MAC flag still clear means that two stations were switched and already hold
    // their fixed LP requests, so posting must stop here or it would bring the HP request back.
    // With an AP as partner the MAC flag is set and the station keeps its usual pattern; a refusal
    // (-1) also carries on.
    if (m != nullptr && m->ll_capable && (vdev->offload_flags & 1u) == 0) {
        if (wlan_vdev_ll_mode_set(vdev->mac_id, 1) == 0 && (m->ctx_flags & WLAN_VDEV_SCHED_MAC_LL) == 0)
            return false;
    }
    const uint32_t c2 = wlan_vdev_bits_get(&vdev->ctrl_flags2);
    if (c2 & WLAN_VDEV_CTRL2_HP_REBUILD) {
        if (c2 & WLAN_VDEV_CTRL2_LP_X3)
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
                     "VDEV_MGR_LOWPOWER_HP_CHREQ_ENABLED: vdev_id = %d, chan_mhz  = 0x%x", vdev->vdev_id,
                     vdev_chan_mhz(vdev, nullptr));
        // Both requests go, not just the HP one: the caller keeps an LP request it finds, and its
        // length would remain the old one.
        chreq_delete(&s->hp_req);
        wlan_vdev_drop_lp_chreq(vdev, vdev_wal_pdev(vdev));
        wlan_vdev_bits_clear(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_HP_REBUILD);
        // With WLAN_VDEV_CTRL2_LP_X3 the station runs on its stretched LP request alone. Returning
        // true without an HP request lets the caller go on and post that LP request.
        if (c2 & WLAN_VDEV_CTRL2_LP_X3)
            return true;
    }
    const uint32_t bus = wlan_vdev_sched_bi_tu(vdev) * TU_US;
    wlan_vdev_chreq_desc *d = &s->hp_desc;
    desc_init(d, vdev, WLAN_VDEV_CHREQ_PERIODIC, WLAN_VDEV_CHREQ_PRIO_HP);
    d->duration_us = STA_HP_DUR_US;
    d->interval_us = bus;
    /* The station's offset may be negative: keep the remainder in
     * [0, interval). */
    int64_t x = ((int64_t)g_ops.ttnt(vdev) + s->sta_offset_us) % (int64_t)bus;
    // The C++ remainder takes the sign of the dividend. With ttnt = 2000, an offset of -5000 and
    // an interval of 102400, x is -3000 and becomes 99400, the same point in the next interval.
    if (x < 0)
        x += bus;
    const uint32_t rem = (uint32_t)x;
    // Same rule as for the AP with a lead of 5120 us: rem = 99400 opens the visit at now + 94280,
    // while rem = 3000 would open it 2120 us ago and is moved to now + 100280.
    d->start_us = rem + g_ops.now() - STA_HP_LEAD_US;
    if (rem <= STA_HP_LEAD_US - 1u)
        d->start_us += bus;
    // Unlike the AP's, the station's request is deleted and created again on each post, so a
    // changed channel takes effect.
    chreq_delete(&s->hp_req);
    s->hp_req = wlan_vdev_chreq_create(resmgr_get(), vdev_wal_pdev(vdev), d, vdev);
    return true;
}

static void log_posted(const wlan_vdev *vdev, const wlan_vdev_sched *s)
{
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
             "VDEV_MGR_OCS_HP_LP_REQ_POSTED: vdev_id = %d, hp_ch_req = 0x%x, lp_ch_req = 0x%x", vdev->vdev_id,
             (uint32_t)(uintptr_t)s->hp_req, (uint32_t)(uintptr_t)s->lp_req);
}

// Posts the HP request first and the LP request second. The order matters because the HP step may
// drop the old LP request, switch the MAC to low latency or find no vdev to serve; in the last two
// cases it returns false and the LP request is not touched here.
void wlan_vdev_post_hp_lp_chreq(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_MONITOR) {
        wlan_vdev_post_monitor_chreq(vdev);
        return;
    }
    const bool ap = vdev->ic_opmode == WLAN_IC_OPMODE_AP;
    if (ap) {
        if (!ap_hp(vdev, s))
            return;
    } else if (!sta_hp(vdev, s)) {
        return;
    }
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
             "VDEV_MGR_HP_START_TIME: vdev_id = %d, chan_mhz  = 0x%x, start_tsf = 0x%x, sta offset:0x%x",
             vdev->vdev_id, vdev_chan_mhz(vdev, nullptr), s->hp_desc.start_us, (uint32_t)s->sta_offset_us);
    // An AP of this link type lives on its HP visits alone, so an LP request left from another
    // link type is removed.
    if (ap && s->tbtt_link_type == TBTT_LINK_STA_OTHER_CHAN) {
        wlan_vdev_drop_lp_chreq(vdev, vdev_wal_pdev(vdev));
        log_posted(vdev, s);
        return;
    }
    // A running LP request survives repeated posts, so its period is not restarted. Whoever wants
    // another length must drop it first, as wlan_vdev_sta_ll_off and the rebuild in sta_hp do.
    if (s->lp_req != nullptr) {
        log_posted(vdev, s);
        return;
    }
    const uint32_t bus = wlan_vdev_sched_bi_tu(vdev) * TU_US;
    // Duration and interval are equal, so the request asks for all the remaining time. One beacon
    // interval, at most 100 TU, is the unit: 102400 us becomes 512000 with the X5 flag or 307200
    // with X3, and X5 wins when both are set.
    uint32_t len = bus < LP_MAX_US ? bus : LP_MAX_US;
    const uint32_t c2 = wlan_vdev_bits_get(&vdev->ctrl_flags2);
    if (c2 & WLAN_VDEV_CTRL2_LP_X5)
        len *= 5u;
    else if (c2 & WLAN_VDEV_CTRL2_LP_X3)
        len *= 3u;
    desc_init(&s->lp_desc, vdev, WLAN_VDEV_CHREQ_PERIODIC, WLAN_VDEV_CHREQ_PRIO_LP);
    s->lp_desc.start_us = g_ops.now();
    s->lp_desc.duration_us = len;
    s->lp_desc.interval_us = len;
    s->lp_req = wlan_vdev_chreq_create(resmgr_get(), vdev_wal_pdev(vdev), &s->lp_desc, vdev);
    log_posted(vdev, s);
}

/* ---- low-latency mode ------------------------------------------------------------------- */

static void max_pause_delay_set(wlan_vdev *vdev, uint32_t us)
{
    vdev->max_pause_delay_us = us;
}

void wlan_vdev_restore_max_pause_delay_by_band(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    const wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(vdev->mac_id);
    if (m == nullptr)
        return;
    const uint32_t f = vdev_chan_mhz(vdev, nullptr);
    // Below 3000 MHz the 2 GHz value applies. A vdev without a known channel reads as 0 MHz and
    // gets that value too.
    max_pause_delay_set(vdev, f < 3000u ? m->max_pause_delay_2g : m->max_pause_delay_5g);
}

// Touches the stations of the MAC that are up. A restore of exactly 1 brings back the value of
// each station's band; any other value sets the 7000 us of low-latency mode.
void wlan_vdev_sta_pause_delay_set_all(uint32_t mac_id, uint32_t restore)
{
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *o = wlan_vdev_find_vdev(g_pdev_p, i);
        if (!vdev_live(o) || o->mac_id != mac_id || o->ic_opmode != WLAN_IC_OPMODE_STA ||
            (o->vdev_state & WLAN_VDEV_STATE_UP) == 0)
            continue;
        if (restore == 1u)
            wlan_vdev_restore_max_pause_delay_by_band(o);
        else
            max_pause_delay_set(o, LL_PAUSE_DELAY_US);
    }
}

// Replaces the HP/LP pair by a single LP request of 30 ms in every 30 ms. Both stations of the MAC
// ask for the same, and the equal quotas set in wlan_vdev_ll_mode_set divide the time. The flag
// makes a repeated call return before it disturbs the running request.
void wlan_vdev_sta_ll_on(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr || (vdev->offload_flags & WLAN_VDEV_OFFLD_LL_MODE))
        return;
    vdev->offload_flags |= WLAN_VDEV_OFFLD_LL_MODE;
    max_pause_delay_set(vdev, LL_PAUSE_DELAY_US);
    chreq_delete(&s->hp_req);
    s->ll_link_update = LL_SLOT_US;
    wlan_vdev_drop_lp_chreq(vdev, vdev_wal_pdev(vdev));
    desc_init(&s->lp_desc, vdev, WLAN_VDEV_CHREQ_PERIODIC, WLAN_VDEV_CHREQ_PRIO_LP);
    s->lp_desc.start_us = g_ops.now();
    s->lp_desc.duration_us = LL_SLOT_US;
    s->lp_desc.interval_us = LL_SLOT_US;
    s->lp_req = wlan_vdev_chreq_create(resmgr_get(), vdev_wal_pdev(vdev), &s->lp_desc, vdev);
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "STA_LL_MODE: vdev_id=%d, chan_mhz=0x%x", vdev->vdev_id,
             vdev_chan_mhz(vdev, nullptr));
}

void wlan_vdev_sta_ll_off(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr || (vdev->offload_flags & WLAN_VDEV_OFFLD_LL_MODE) == 0)
        return;
    vdev->offload_flags &= ~WLAN_VDEV_OFFLD_LL_MODE;
    wlan_vdev_restore_max_pause_delay_by_band(vdev);
    s->ll_link_update = 0;
    // The 30 ms request has to go before the post, which would otherwise find the LP slot filled
    // and keep it.
    wlan_vdev_drop_lp_chreq(vdev, vdev_wal_pdev(vdev));
    wlan_vdev_post_hp_lp_chreq(vdev);
}

// Looks at the vdevs of the MAC that are up. Enabling needs exactly two of them, either two
// stations or a station and an AP of sub_opmode 3; cnt covers all modes, so a third vdev of any
// kind prevents it. Refusals return -1 and change nothing. Disabling returns 0 even when nothing
// was on.
int32_t wlan_vdev_ll_mode_set(uint32_t mac_id, uint32_t enable)
{
    wlan_vdev_sched_mac *m = wlan_vdev_sched_mac_get(mac_id);
    if (m == nullptr)
        return -1;
    wlan_vdev *s1 = nullptr, *s2 = nullptr, *a3 = nullptr;
    uint32_t cnt = 0;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *o = wlan_vdev_find_vdev(g_pdev_p, i);
        if (!vdev_live(o) || o->mac_id != mac_id || (o->vdev_state & WLAN_VDEV_STATE_UP) == 0)
            continue;
        cnt++;
        if (o->ic_opmode == WLAN_IC_OPMODE_STA) {
            if (s1 == nullptr)
                s1 = o;
            else if (s2 == nullptr)
                s2 = o;
        } else if (o->ic_opmode == WLAN_IC_OPMODE_AP && o->sub_opmode == SUBOPMODE_A3 && a3 == nullptr) {
            a3 = o;
        }
    }
    if (enable) {
        // ll_block_active holds the mode off: sta_hp asks for it on each post, gets -1 here and
        // posts the usual HP and LP requests.
        if (m->ll_block_active || cnt != 2u)
            return -1;
        if (!((a3 != nullptr && s1 != nullptr) || (s1 != nullptr && s2 != nullptr)))
            return -1;
        resmgr *rm = resmgr_get();
        wlan_pdev *p = wlan_get_pdev(g_pdev_p, mac_id);
        wlan_vdev *other = a3 != nullptr ? a3 : s2;
        if (rm != nullptr && p != nullptr && p->wal_dev != nullptr) {
            // Each of the two channels gets a quota of 50.
            const resmgr_ch_param q[2] = {{(uint16_t)vdev_chan_mhz(s1, nullptr), 0, 50},
                                          {(uint16_t)vdev_chan_mhz(other, nullptr), 0, 50}};
            resmgr_set_ch_param(rm, p->wal_dev, q, RESMGR_CH_PARAM_QUOTA, 2);
        }
        // With an AP as partner no request is replaced; the station just gets the short pause
        // delay. Its flag lets wlan_vdev_sta_ll_off undo that later, and the MAC flag tells sta_hp
        // to go on posting.
        if (a3 != nullptr) {
            max_pause_delay_set(s1, LL_PAUSE_DELAY_US);
            s1->offload_flags |= WLAN_VDEV_OFFLD_LL_MODE;
            m->ctx_flags |= WLAN_VDEV_SCHED_MAC_LL;
        } else {
            wlan_vdev_sta_ll_on(s1);
            wlan_vdev_sta_ll_on(s2);
        }
    } else {
        if (a3 != nullptr && (a3->offload_flags & WLAN_VDEV_OFFLD_LL_MODE)) {
            a3->offload_flags &= ~WLAN_VDEV_OFFLD_LL_MODE;
            wlan_vdev_schedule_event_hdlr(a3, WLAN_VDEV_SCHED_EV_TBTT);
        }
        if (s1 != nullptr)
            wlan_vdev_sta_ll_off(s1);
        if (s2 != nullptr)
            wlan_vdev_sta_ll_off(s2);
        m->ctx_flags &= ~WLAN_VDEV_SCHED_MAC_LL;
    }
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "LL_MODE: vdev_cnt=%d, enable=%d", cnt, enable);
    return 0;
}

/* ---- schedule events --------------------------------------------------------------------- */

static void tbtt_pass(wlan_vdev *vdev)
{
    g_ops.tbtt_pass(vdev);
}

// Stops the request but leaves it in vdev->hp_chreq on purpose. wlan_vdev_start_chreq_cb ignores a
// request that is not in that slot, and start_req_ended, reached through it, does the deletion and
// the follow-up work.
static void stop_start_req(wlan_vdev *vdev)
{
    resmgr *rm = resmgr_get();
    if (vdev->hp_chreq != nullptr && rm != nullptr)
        resmgr_chreq_stop_delete(rm, static_cast<resmgr_chreq *>(vdev->hp_chreq), RESMGR_CHREQ_STOP);
}

// Decides when the start request may be released, by mode: an IBSS at its first beacon, a station
// once it has its first beacon, is authorised and is in HP state DONE, an AP at the next event in
// HP state DONE. Events may come in any order because they are collected as bits in vdev_state.
void wlan_vdev_schedule_event_hdlr(wlan_vdev *vdev, uint32_t e)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    const bool sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA;
    // Without a start request there is nothing to release. Two events still count: the
    // authorisation of a station with an MLO context, which is passed on as a vdev event, and a
    // TBTT change, which runs the TBTT pass.
    if (vdev->hp_chreq == nullptr) {
        if (sta && e == WLAN_VDEV_SCHED_EV_AUTHORIZED && vdev->mlo_ctx != nullptr)
            notify(vdev, VDEV_EVT_AUTH_ENDED, 0);
        else if (e == WLAN_VDEV_SCHED_EV_TBTT)
            tbtt_pass(vdev);
        return;
    }
    if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS) {
        if (e == WLAN_VDEV_SCHED_EV_FIRST_BCN) {
            vdev->vdev_state |= WLAN_VDEV_STATE_FIRST_BCN;
            stop_start_req(vdev);
        }
        return;
    }
    if (sta) {
        if (e == WLAN_VDEV_SCHED_EV_TBTT) {
            tbtt_pass(vdev);
        } else if (e == WLAN_VDEV_SCHED_EV_AUTHORIZED) {
            vdev->vdev_state |= WLAN_VDEV_STATE_AUTHORIZED;
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "VDEV_MGR_PEER_AUTHORIZED: vdev_id = %d", vdev->vdev_id);
        } else if (e == WLAN_VDEV_SCHED_EV_FIRST_BCN) {
            vdev->vdev_state |= WLAN_VDEV_STATE_FIRST_BCN;
            chreq_delete(&s->bmiss_req);
            vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "VDEV_MGR_FIRST_BCN_RECEIVED: vdev_id = %d", vdev->vdev_id);
        }
        // Tested after every event, not just after the two that set the bits, so a later event can
        // still release the request when the HP state becomes DONE after both have arrived.
        const uint16_t both = WLAN_VDEV_STATE_FIRST_BCN | WLAN_VDEV_STATE_AUTHORIZED;
        if ((vdev->vdev_state & both) != both)
            return;
        // In the other HP states the request stays. A DPD start event moves the state to
        // HP_STATE_DPD, provided the two-bit counter in bits 6 and 7 of ctrl_flags is 0.
        if (hp_state(vdev) != HP_STATE_DONE) {
            const uint32_t counter = (wlan_vdev_bits_get(&vdev->ctrl_flags) >> 6) & 3u;
            if (counter == 0 && e == WLAN_VDEV_SCHED_EV_DPD_START) {
                hp_state_set(vdev, HP_STATE_DPD);
                WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "WLAN_VDEV_DPD_CAL_START vdev_id:%d", vdev->vdev_id);
            }
            return;
        }
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "VDEV_MGR_VDEV_START_OCS_CRIT_REQ_STOP: vdev_id = %d",
                 vdev->vdev_id);
        stop_start_req(vdev);
        return;
    }
    // Any event releases an AP's request here. The stop comes before the TBTT pass; a TBTT event
    // that arrives before state DONE does neither.
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP && hp_state(vdev) == HP_STATE_DONE) {
        stop_start_req(vdev);
        if (e == WLAN_VDEV_SCHED_EV_TBTT)
            tbtt_pass(vdev);
    }
}

/* ---- the start request's callback ---------------------------------------------------------- */

/* Kinds 2 (granted end) and 4 (critical part ended) of the start request. */
static void start_req_ended(wlan_vdev *vdev, resmgr_chreq *chreq, uint32_t kind)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    const bool sta = vdev->ic_opmode == WLAN_IC_OPMODE_STA;
    const bool ibss = vdev->ic_opmode == WLAN_IC_OPMODE_IBSS;
    const bool up = (vdev->vdev_state & WLAN_VDEV_STATE_UP) != 0;
    // Copied out now because the request, and with it the channel it points to, is deleted further
    // down.
    uint32_t mhz = chreq->chan != nullptr ? chreq->chan->chan_mhz : 0u;
    /* The stations elsewhere count missed beacons again. */
    if (kind == RESMGR_CHREQ_EV_STOPPED)
        wlan_vdev_swbmiss_set_all(1, vdev_chan_mhz(vdev, nullptr), WLAN_SWBMISS_MOD_VDEV, vdev->mac_id);
    notify(vdev, VDEV_EVT_START_ENDED, (uintptr_t)&mhz);
    if (ibss || sta)
        s->link_update1++;
    wlan_vdev_bits_clear(&vdev->ctrl_flags, CTRL_BIT28);
    if (kind == RESMGR_CHREQ_EV_TERMINATED)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
                 "VDEV_MGR_VDEV_START_OCS_CRIT_REQ_END: vdev_id = %d is_vdev_up = %d ch_req_flag = 0x%x",
                 vdev->vdev_id, up ? 1u : 0u, (uint32_t)chreq->flags);
    if (sta) {
        if (wal_pdev *wp = vdev_wal_pdev(vdev))
            wal_vdev_update_rx_filter(wp, 0, 64);
        chreq_delete(&s->bmiss_req);
        vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
    }
    /* The request is deleted once, whatever path ends it: the OCS is done
     * calling it back for this kind. */
    const bool resp_sent = (vdev->vdev_state & WLAN_VDEV_STATE_RESP_SENT) != 0;
    // From here on chreq must not be used. With the slot empty, schedule events take the short
    // path for a vdev without a start request.
    wlan_vdev_end_start_chreq(vdev);
    if ((sta || vdev->ic_opmode == WLAN_IC_OPMODE_AP) && up) {
        // Has to be read before the next statement clears the authorised bit.
        if (kind == RESMGR_CHREQ_EV_TERMINATED && (vdev->vdev_state & WLAN_VDEV_STATE_AUTHORIZED))
            notify(vdev, VDEV_EVT_AUTH_ENDED, 0);
        // The bits are cleared so that the next start has to collect its first beacon and its
        // authorisation afresh. The two averages return to their starting values: 9000 us for the
        // null frame's delay, and a leak window of 6000 us, or 0 for sub_opmode 2.
        vdev->vdev_state &= (uint16_t)~(WLAN_VDEV_STATE_FIRST_BCN | WLAN_VDEV_STATE_AUTHORIZED |
                                        WLAN_VDEV_STATE_FIRST_BCN_PEND);
        vdev->avg_data_null_tx_delay = 9000u;
        vdev->avg_rx_leak_window = vdev->sub_opmode == 2u ? 0u : 6000u;
        wlan_vdev_post_hp_lp_chreq(vdev);
    }
    // A start is answered once. If the request ends before that, a vdev on its own gets a reject,
    // flagged as a restart when one was running, and a vdev with mvr_queued set is accounted as
    // failed (-1) in the multiple restart. RESP_SENT is set in both cases so that no second answer
    // follows.
    if (!resp_sent && !s->mvr_queued) {
        /* The channel was never reached: the host still waits for an answer. */
        const bool restart = (vdev->vdev_state & WLAN_VDEV_STATE_RESTART) != 0;
        wlan_vdev_send_start_reject(vdev->vdev_id, restart ? 1u : 0u, -1);
        vdev->vdev_state |= WLAN_VDEV_STATE_RESP_SENT;
        vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_RESTART;
    } else if (!resp_sent && s->mvr_queued) {
        vdev->vdev_state |= WLAN_VDEV_STATE_RESP_SENT;
        vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_RESTART;
        wlan_vdev_multiple_restart_account(vdev, -1);
    }
}

// A grant completes the start, and both ways of ending lead to start_req_ended. start_status
// gathers a bit for each kind seen, so a request that was granted and then stopped shows
// START_ST_GRANT and START_ST_END together.
void wlan_vdev_start_chreq_cb(resmgr_chreq *chreq, uint32_t kind, void *arg)
{
    wlan_vdev *vdev = static_cast<wlan_vdev *>(arg);
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr || chreq == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    /* A late callback of a request the vdev no longer holds. */
    if (vdev->hp_chreq != chreq)
        return;
    switch (kind) {
    case RESMGR_CHREQ_EV_GRANT:
        if (vdev->vdev_state & WLAN_VDEV_STATE_RESP_SENT)
            return;     /* a later occurrence of the window */
        s->start_status |= START_ST_GRANT;
        /* The window opened when the start command was taken: its first
         * start time is when the channel switch began. */
        if (chreq->params != nullptr)
            s->start_us = chreq->params->start_tsf;
        wlan_vdev_start_done(vdev);
        break;
    case RESMGR_CHREQ_EV_STOPPED:
        s->start_status |= START_ST_END;
        start_req_ended(vdev, chreq, kind);
        break;
    case RESMGR_CHREQ_EV_TERMINATED:
        s->start_status |= START_ST_CRIT_END;
        start_req_ended(vdev, chreq, kind);
        break;
    default:
        break;
    }
}

/* The HP-start window's request is the start request. */
void wlan_vdev_hp_start_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    wlan_vdev_start_chreq_cb(chreq, event, arg);
}

/* ---- beacon-miss critical request ------------------------------------------------------------ */

void wlan_vdev_bmiss_crit_chreq(wlan_vdev *vdev, uint32_t delay_us)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    // The start request already holds the channel at critical priority, and a hunt that is under
    // way must not be doubled, so either one makes the call do nothing.
    if (s == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_UP) == 0 || vdev->hp_chreq != nullptr ||
        s->bmiss_req != nullptr)
        return;
    const uint32_t now = g_ops.now();
    wlan_vdev_chreq_desc *d = &s->bmiss_desc;
    // Without a delay the request may be served anywhere in a window of 1000 TU from now. With one
    // it starts at a fixed time, and interval_us stays 0.
    desc_init(d, vdev, delay_us ? WLAN_VDEV_CHREQ_PERIODIC : WLAN_VDEV_CHREQ_WINDOW, WLAN_VDEV_CHREQ_PRIO_CRIT);
    // Long enough for two beacon intervals and 20 TU on top: 225280 us at 100 TU.
    d->duration_us = BMISS_BASE_US + wlan_vdev_sched_bi_tu(vdev) * 2u * TU_US;
    if (delay_us) {
        d->start_us = now + delay_us;
    } else {
        d->start_us = now;
        d->start2_us = now + BMISS_WINDOW_US;
    }
    s->bmiss_req = chreq_create_cb(resmgr_get(), vdev_wal_pdev(vdev), d, vdev_bmiss_crit_ch_req_cb, vdev);
    vdev->vdev_state |= WLAN_VDEV_STATE_BMISS_CRIT;
}

// Runs the hunt as a loop: a grant silences the missed-beacon counting of the MAC's vdevs
// elsewhere, and a visit that ends without a beacon turns it on again and posts the next visit.
// The first beacon breaks the loop by emptying the slot, which the check below notices.
void vdev_bmiss_crit_ch_req_cb(resmgr_chreq *chreq, uint32_t kind, void *arg)
{
    wlan_vdev *vdev = static_cast<wlan_vdev *>(arg);
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr || chreq == nullptr || s->bmiss_req != chreq ||
        (vdev->vdev_state & WLAN_VDEV_STATE_BMISS_CRIT) == 0)
        return;
    if (kind == RESMGR_CHREQ_EV_GRANT) {
        /* The hunt takes the MAC: the stations elsewhere miss beacons it
         * does not count against them. */
        s->bmiss_swbmiss_disabled = 1;
        wlan_vdev_swbmiss_set_all(0, vdev_chan_mhz(vdev, nullptr), WLAN_SWBMISS_MOD_VDEV, vdev->mac_id);
        return;
    }
    if (kind != RESMGR_CHREQ_EV_COMPLETE && kind != RESMGR_CHREQ_EV_TERMINATED)
        return;
    // Must come before the repost, which returns at once while bmiss_req is set.
    chreq_delete(&s->bmiss_req);
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
             "vdev_bmiss_crit_ch_req_cb: ch_req completed without receiving beacon");
    // Aims 7120 us ahead of the beacon two intervals after the next one: with ttnt = 30000 and 100
    // TU that is 30000 + 204800 - 7120 = 227680 us. The interval is at least 51 TU, so the result
    // cannot be 0 and the repost takes the fixed start rather than the open window.
    const uint32_t delay = g_ops.ttnt(vdev) + 2u * wlan_vdev_sched_bi_tu(vdev) * TU_US - BMISS_EARLY_US;
    s->bmiss_reposts++;
    wlan_vdev_bmiss_crit_chreq(vdev, delay);
    s->bmiss_swbmiss_disabled = 0;
    wlan_vdev_swbmiss_set_all(1, vdev_chan_mhz(vdev, nullptr), WLAN_SWBMISS_MOD_VDEV, vdev->mac_id);
}

// Returns 1 if a hunt was ended and 0 if there was none.
uint32_t wlan_vdev_bmiss_crit_chreq_end(wlan_vdev *vdev)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr || s->bmiss_req == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_BMISS_CRIT) == 0)
        return 0;
    chreq_delete(&s->bmiss_req);
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
    // Counting is switched back on only if a grant had switched it off; a hunt that was never
    // granted leaves it alone.
    if (s->bmiss_swbmiss_disabled) {
        s->bmiss_swbmiss_disabled = 0;
        wlan_vdev_swbmiss_set_all(1, vdev_chan_mhz(vdev, nullptr), WLAN_SWBMISS_MOD_VDEV, vdev->mac_id);
    }
    return 1;
}

/* ---- concurrency events and the critical request ------------------------------------------- */

void wlan_vdev_sta_concurrency_event_handler(wlan_vdev *vdev, uint32_t e)
{
    if (e > 5u || vdev == nullptr || vdev->bss_peer == nullptr)
        return;
    /* A suspended link holds no channel time to adjust. */
    if (wlan_vdev_mlo_test_flag2(vdev))
        return;
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    (void)_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(resmgr_get());
    const uint32_t cur = s->conc_state;
    // The state is recorded even when the requests stay as they are, so the next event logs the
    // right predecessor.
    s->conc_state = e;
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO,
             "wlan_vdev_sta_concurrency_event_handler: vdev_id = %d, next_state  = 0x%x, cur_state = 0x%x",
             vdev->vdev_id, e, cur);
    if (wlan_vdev_bits_get(&vdev->ctrl_flags2) & (WLAN_VDEV_CTRL2_LP_X3 | WLAN_VDEV_CTRL2_LP_X5)) {
        // Clearing both stretch flags and raising HP_REBUILD makes sta_hp drop the long LP
        // request. With X3 gone it also goes on to the HP request, so the station returns to the
        // normal pattern in one post.
        wlan_vdev_bits_clear(&vdev->ctrl_flags2,
                             WLAN_VDEV_CTRL2_LP_X3 | WLAN_VDEV_CTRL2_LP_X5 | WLAN_VDEV_CTRL2_HP_REBUILD);
        wlan_vdev_bits_set(&vdev->ctrl_flags2, WLAN_VDEV_CTRL2_HP_REBUILD);
        wlan_vdev_post_hp_lp_chreq(vdev);
    }
}

static void sta_concurrency_listener(void *arg, uint32_t code)
{
    wlan_vdev_sta_concurrency_event_handler(static_cast<wlan_vdev *>(arg), code);
}

void wlan_vdev_sta_concurrency_register(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    resmgr_concurrency_mgr_register(resmgr_get(), sta_concurrency_listener, vdev);
    (void)_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(resmgr_get());
}

// Passes the same listener and vdev pair as the registration.
void wlan_vdev_sta_concurrency_deregister(wlan_vdev *vdev)
{
    resmgr_concurrency_mgr_deregister(resmgr_get(), sta_concurrency_listener, vdev);
}

// The comparison with the slot keeps a late callback of a replaced request from deleting its
// successor. Kinds other than completion leave the request in place.
static void crit_chreq_cb(resmgr_chreq *chreq, uint32_t kind, void *arg)
{
    wlan_vdev_sched *s = wlan_vdev_sched_get(static_cast<wlan_vdev *>(arg));
    if (s != nullptr && s->crit_req == chreq && kind == RESMGR_CHREQ_EV_COMPLETE)
        chreq_delete(&s->crit_req);
}

// Takes over from a beacon-miss hunt and from an earlier critical request, so that at most one of
// these is held afterwards. The descriptor can live on the stack because chreq_create_cb copies
// its fields and does not keep the pointer.
void wlan_vdev_crit_chreq_start(void *handle, wlan_vdev *vdev)
{
    (void)handle;
    wlan_vdev_sched *s = wlan_vdev_sched_get(vdev);
    if (s == nullptr)
        return;
    chreq_delete(&s->bmiss_req);
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
    chreq_delete(&s->crit_req);
    wlan_vdev_chreq_desc d;
    desc_init(&d, vdev, WLAN_VDEV_CHREQ_ASAP, WLAN_VDEV_CHREQ_PRIO_CRIT);
    d.start_us = g_ops.now();
    // One beacon interval and 20 TU on top, 122880 us at 100 TU, so a beacon falls inside wherever
    // the visit starts.
    d.duration_us = BMISS_BASE_US + wlan_vdev_sched_bi_tu(vdev) * TU_US;
    s->crit_req = chreq_create_cb(resmgr_get(), vdev_wal_pdev(vdev), &d, crit_chreq_cb, vdev);
}
