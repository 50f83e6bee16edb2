/*
 * Small services of the device context that other parts of the WLAN layer
 * call: the random generator, channel widths, the periodic vdev frames of
 * command 0x4039, the device event callbacks, vdev counts and the device
 * unit-test command.
 *
 * Everything here runs on "WLAN RT0" or on the thread that raised a WAL
 * event; the device records are owned by "WLAN RT0", so none of it locks.
 */
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_local.h"
#include "wlan/wlan_vdev.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "whal/whal_cca.h"
#include "whal/whal_rng.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_featureset_support.h"

/* ---- random numbers ------------------------------------------------------------ */

/* The generator's state without a device context (early callers). */
static uint32_t wlan_rand_state_early;

// One step of a linear congruential generator, with the hardware counter mixed into the state
// first. The state moves on with each call, and the product wraps modulo 2^32.
uint32_t wlan_random_next(void)
{
    uint32_t *s = g_pdev_p != nullptr ? &g_pdev_p->rand_state : &wlan_rand_state_early;
    /* Mixing a fresh hardware reading into each step keeps two devices that
     * start alike from producing the same sequence. */
    *s = 1664525u * (*s ^ whal_rng_counter_read()) + 1013904223u;
    return *s;
}

uint32_t wlan_random_seq_num(void)
{
    // Keeps the low 11 bits, so the result is 0 to 2047.
    return wlan_random_next() & 2047u;
}

/* Locally administered (bit 1) and unicast (bit 0 clear) unless the mask
 * keeps the template's bits. */
static void mac_addr_fix_first(uint8_t *out, uint8_t mask0)
{
    // With mask bits 0 and 1 clear, a first byte of 0x35 becomes 0x37 and then 0x36.
    if (!(mask0 & 0x2u))
        out[0] |= 0x2u;
    if (!(mask0 & 0x1u))
        out[0] &= (uint8_t)~0x1u;
}

// A set mask bit keeps the source's bit and a clear one lets it vary. out1 starts from the
// template, out2 from the device's own address. out2 and out3 may be null, but a null out2 also
// leaves out3 unwritten.
void wlan_random_mac_addr_gen(const uint8_t tmpl[6], const uint8_t mask[6], uint8_t out1[6], uint8_t out2[6],
                              uint8_t out3[6])
{
    if (tmpl == nullptr || mask == nullptr || out1 == nullptr)
        return;
    for (uint32_t i = 0; i < 6; i++) {
        /* The generator's low bits repeat quickly: bytes come from the top. */
        const uint8_t r = (uint8_t)(wlan_random_next() >> 24);
        // With template 0x12, mask 0xF0 and random byte 0xAB this gives 0x10 | 0x0B = 0x1B.
        out1[i] = (uint8_t)((tmpl[i] & mask[i]) | (r & ~mask[i]));
    }
    mac_addr_fix_first(out1, mask[0]);
    if (out2 == nullptr)
        return;
    static const uint8_t zero_mac[6] = {};
    static const uint8_t full_mask[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Before the device context exists, a zero address and a full mask stand in for the device's
    // own.
    const uint8_t *own = g_pdev_p != nullptr ? g_pdev_p->base_mac : zero_mac;
    const uint8_t *own_mask = g_pdev_p != nullptr ? g_pdev_p->base_mac_mask : full_mask;
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t r = wlan_random_next();
        // Flips one bit in each half of the byte, so it differs from the own byte in exactly two
        // bits before the mask is applied. With own byte 0x40 and a top random byte of 0x06, bits
        // 6 and 1 flip and the result is 0x02.
        const uint8_t flipped = (uint8_t)(own[i] ^ (1u << (4 + (r >> 24 & 3u))) ^ (1u << (r >> 26 & 3u)));
        out2[i] = (uint8_t)((own[i] & mask[i]) | (flipped & ~mask[i]));
    }
    mac_addr_fix_first(out2, mask[0]);
    if (out3 == nullptr)
        return;
    // Must follow the fix of the first byte, since it compares the final out2. Bytes equal to the
    // own address get that byte of the own mask, changed ones get 0.
    for (uint32_t i = 0; i < 6; i++)
        out3[i] = out2[i] == own[i] ? own_mask[i] : 0;
}

/* ---- channel width ------------------------------------------------------------- */

uint32_t wlan_bw_to_width_code(uint32_t mhz)
{
    // The codes do not rise with the width: 5 and 10 MHz give 5 and 6, 40 MHz gives 1. 20 MHz has
    // no case of its own and shares 0 with unknown widths.
    switch (mhz) {
    case 5:
        return 5;
    case 10:
        return 6;
    case 40:
        return 1;
    case 80:
        return 2;
    case 160:
        return 3;
    case 320:
        return 9;
    default:
        return 0;
    }
}

uint32_t wlan_phymode_to_width_code(uint32_t phymode, uint32_t flags)
{
    return wlan_bw_to_width_code(wlan_phymode_to_bw_mhz(phymode, flags));
}

/* ---- periodic vdev frames (command 0x4039) ---------------------------------------- */

void wlan_vdev_periodic_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    // arg is the vdev id that was given to cmnos_timer_setfn, and it indexes the request table.
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || dev->periodic_reqs == nullptr || arg >= WLAN_MAX_VDEVS)
        return;
    wlan_vdev_periodic_req *req = &dev->periodic_reqs[arg];
    // An expiry that arrives after the request was stopped is ignored here.
    if (!req->active)
        return;
    /* The frame itself is not sent (there are no local management
     * frames); it is counted. */
    req->frames_sent++;
}

static void periodic_req_stop(wlan_vdev_periodic_req *req)
{
    // Only an active request has an armed timer, so one that was never started is not disarmed.
    if (req->active)
        cmnos_timer_disarm(&req->timer);
    req->active = 0;
}

// Returns 3 when the context, the request table or the vdev is missing, and 14 when the vdev is
// not up or the mode or period is refused. Stopping a request that is not running succeeds.
int wlan_pdev_periodic_vdev_req(wlan_ctx *dev, uint32_t vdev_id, uint32_t start, uint32_t mode, uint32_t period_ms)
{
    if (dev == nullptr || dev->periodic_reqs == nullptr || vdev_id >= WLAN_MAX_VDEVS ||
        dev->vdev_tbl[vdev_id] == nullptr)
        return 3;
    const wlan_vdev *v = dev->vdev_tbl[vdev_id];
    if (!v->is_up || mode > WLAN_PERIODIC_MODE_ACTION)
        return 14;
    wlan_vdev_periodic_req *req = &dev->periodic_reqs[vdev_id];
    if (!start) {
        periodic_req_stop(req);
        return 0;
    }
    /* A period of 0 would make the timer expire on every timer pass and
     * flood the air: it stops the request and is refused. */
    if (period_ms == 0) {
        periodic_req_stop(req);
        return 14;
    }
    // A start over a running request first disarms the old timer, so its function and period are
    // not changed while it is armed. frames_sent is not reset and counts on across restarts.
    periodic_req_stop(req);
    req->mode = (uint8_t)mode;
    req->vdev_id = (uint8_t)vdev_id;
    req->period_ms = period_ms;
    cmnos_timer_setfn(&req->timer, wlan_vdev_periodic_timer_fn, vdev_id);
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, which would not fit in 32
    // bits.
    cmnos_timer_arm(&req->timer, (uint64_t)period_ms * 1000u, 1);
    req->active = 1;
    return 0;
}

/* ---- event callbacks -------------------------------------------------------------- */

#define READY_IND_TAG 0x112u
#define RSSI_DBM_FIXED_TAG 0x427u
#define RSSI_TEMP_OFFSET_TAG 0x429u
#define TLV_ARRAY_STRUCT 0x12u
// Six words: the fixed part's header and value, an empty array's header, the second array's
// header, and that array's one element with its header and value.
#define RSSI_TEMP_OFFSET_LEN 24u

void wlan_dev_ready_ind_send(void)
{
    wmi_evt_buf *evt = wmi_event_alloc(WLAN_DEV_EVT_CLASS, 8);
    if (evt == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wlan_dev_put32(evt->payload, wlan_dev_tlv_hdr(READY_IND_TAG, 4));
    wlan_dev_put32(evt->payload + 4, 1);
    wmi_event_send(evt, WLAN_READY_IND_EVENTID, 8);
}

// Sends one event for each MAC whose offset differs from the last one reported, and returns how
// many were sent. A MAC without a change costs only the read.
uint32_t wlan_dev_rssi_temp_offset_update(wlan_ctx *dev)
{
    if (dev == nullptr)
        return 0;
    uint32_t sent = 0;
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++) {
        wlan_pdev *pdev = dev->pdevs[m];
        if (pdev == nullptr)
            continue;
        const int32_t off = (int32_t)wal_pdev_get_param_by_id(pdev->wal_dev, WLAN_WAL_PARAM_RSSI_TEMP_OFFSET);
        if (off == pdev->rssi_temp_offset)
            continue;
        wmi_evt_buf *evt = wmi_event_alloc(WLAN_DEV_EVT_CLASS, RSSI_TEMP_OFFSET_LEN);
        if (evt == nullptr)
            continue;                 /* the next check finds the change again */
        uint8_t *p = evt->payload;
        wlan_dev_put32(p, wlan_dev_tlv_hdr(RSSI_DBM_FIXED_TAG, 4));
        // The host's number for a MAC is its id + 1, so MAC 0 is sent as 1.
        wlan_dev_put32(p + 4, pdev->mac_id + 1u);
        wlan_dev_put32(p + 8, wlan_dev_tlv_hdr(TLV_ARRAY_STRUCT, 0));
        // The array's length of 8 covers its element's header as well as the 4-byte value.
        wlan_dev_put32(p + 12, wlan_dev_tlv_hdr(TLV_ARRAY_STRUCT, 8));
        wlan_dev_put32(p + 16, wlan_dev_tlv_hdr(RSSI_TEMP_OFFSET_TAG, 4));
        // A negative offset travels in two's complement: -3 is sent as 0xFFFFFFFD.
        wlan_dev_put32(p + 20, (uint32_t)off);
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "RSSI db2dbm temp offset: evt len %d, wmi_pkt 0x%x",
                 RSSI_TEMP_OFFSET_LEN, (uint32_t)(uintptr_t)evt);
        wmi_event_send(evt, WLAN_RSSI_DBM_CONV_EVENTID, RSSI_TEMP_OFFSET_LEN);
        // Recorded only after the event is on its way; stored earlier, a failed allocation would
        // hide the change from the next check.
        pdev->rssi_temp_offset = off;
        sent++;
    }
    return sent;
}

void wlan_pdev_pwr_arb_vote(wlan_pdev *pdev, uint32_t vote)
{
    if (pdev == nullptr)
        return;
    /* Kept in the record and voted through the device module's client
     * on the MAC's arbiter (none before the arbiters exist). */
    pdev->pwr_arb_vote = vote;
    (void)wlan_pm_arb_vote(pdev->pm_arb, pdev->pwr_arb_client, vote);
    if (vote != 0)
        pdev->pwr_arb_flags |= WLAN_PDEV_PWR_ARB_VOTE;
    else
        pdev->pwr_arb_flags &= (uint8_t)~WLAN_PDEV_PWR_ARB_VOTE;
}

void wlan_dev_pwr_arb_event(wlan_pdev *pdev, uint32_t flag)
{
    wlan_pdev_pwr_arb_vote(pdev, flag ? 3u : 0u);
}

void wlan_dev_tick_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wlan_ctx *dev = g_pdev_p;
    if (dev != nullptr && dev->tick_state != 2)
        dev->tick_count++;
}

bool wlan_dev_pref_chan_find(const wlan_pref_chan_list *l, uint16_t chan)
{
    if (l == nullptr)
        return false;
    // The list is a ring that begins at start. Clamping the count means a count that is too large
    // visits each slot once at most, and the modulo keeps the index inside the array.
    const uint32_t count = l->count < WLAN_PREF_CHAN_MAX ? l->count : WLAN_PREF_CHAN_MAX;
    for (uint32_t i = 0; i < count; i++)
        if (l->chan[(l->start + i) % WLAN_PREF_CHAN_MAX] == chan)
            return true;
    return false;
}

/* ---- channel statistics ------------------------------------------------------------ */

bool wlan_pdev_chan_stats_running(const wlan_pdev *pdev)
{
    return pdev != nullptr && pdev->wal_dev != nullptr && pdev->wal_dev->mac_active != 0;
}

// The loops below use one index for both arrays, so unequal sizes would run past one of them or
// leave entries unset.
static_assert(WLAN_PDEV_CCA_CHAN_COUNTERS == WAL_CHAN_STATS_COUNTERS, "the record keeps the WAL's five totals");

// Adds what the WAL counted since the last update to the record. On failure it returns 3 and
// leaves the record untouched, so the next good update covers the whole gap.
uint32_t wlan_pdev_chan_stats_update(wlan_pdev *pdev)
{
    uint64_t tot[WAL_CHAN_STATS_COUNTERS];
    if (pdev == nullptr || pdev->wal_dev == nullptr || wal_pdev_chan_stats_update(pdev->wal_dev, tot) != 0)
        return 3;
    /* The WAL totals never go back (they take resets and wraps in), so
     * each difference is what the MAC counted since the last update. */
    static const uint32_t from[WLAN_PDEV_CCA_COUNTERS] = {WHAL_CHAN_BUSY, WHAL_CHAN_TX, WHAL_CHAN_RX_BSS};
    wlan_pdev_cca_rec &r = pdev->cca;
    // While the MAC is not active nothing is added, yet the start values below still move on, so
    // that stretch is not charged later. If a total goes from 100 to 130, the counter grows by 30
    // times the scale.
    if (wlan_pdev_chan_stats_running(pdev))
        for (uint32_t i = 0; i < WLAN_PDEV_CCA_COUNTERS; i++)
            r.counters[i] += tot[from[i]] * WLAN_PDEV_CCA_SCALE - r.start[from[i]];
    // Must come after the sums, which need the old start values. All the totals are kept here
    // although only three of them are accumulated.
    for (uint32_t k = 0; k < WLAN_PDEV_CCA_CHAN_COUNTERS; k++)
        r.start[k] = tot[k] * WLAN_PDEV_CCA_SCALE;
    return 0;
}

// Starts a new measuring period: counters at zero, the epoch raised, and the present totals as
// start values. Without those the next update would add everything the WAL has ever counted.
void wlan_pdev_cca_snapshot(wlan_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    wlan_pdev_cca_rec &r = pdev->cca;
    memset(&r, 0, sizeof(r));
    pdev->cca_epoch++;
    if (pdev->wal_dev != nullptr) {
        uint64_t tot[WAL_CHAN_STATS_COUNTERS];
        // If the MAC is not active or the read fails, the totals the WAL already holds serve as
        // the start.
        const bool read = wlan_pdev_chan_stats_running(pdev) && wal_pdev_chan_stats_update(pdev->wal_dev, tot) == 0;
        for (uint32_t k = 0; k < WLAN_PDEV_CCA_CHAN_COUNTERS; k++)
            r.start[k] = (read ? tot[k] : pdev->wal_dev->chan_stats.total[k]) * WLAN_PDEV_CCA_SCALE;
    }
    (void)cmnos_timer_disarm(&pdev->cca_timer);
    cmnos_timer_arm(&pdev->cca_timer, WLAN_PDEV_CCA_TIMER_US, 0);
}

void wlan_pdev_cca_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wlan_ctx *dev = g_pdev_p;
    if (dev != nullptr && arg < WLAN_NUM_MACS)
        (void)wlan_pdev_chan_stats_update(dev->pdevs[arg]);
}

// Returns 1 if a message was queued. It returns 0 for a null thread, a MAC that is not active, a
// message still waiting or a failed send.
uint32_t wlan_pdev_chan_stats_post(wlan_pdev *pdev, cmnos_thread_blk *thread)
{
    if (thread == nullptr || !wlan_pdev_chan_stats_running(pdev))
        return 0;
    // The exchange sets the flag and tests its old value in one step, so of two callers at once
    // only one sends.
    if (__atomic_exchange_n(&pdev->cca_post_pending, 1, __ATOMIC_ACQ_REL) != 0)
        return 0;
    if (cmnos_thread_msg_send(thread, WLAN_PDEV_CHAN_STATS_MSG, 0, (uint64_t)(uintptr_t)pdev, 0, 0) == 0) {
        // The flag has to be taken back when the send fails: no message would arrive to clear it,
        // and later posts for this MAC would be turned away.
        __atomic_store_n(&pdev->cca_post_pending, 0, __ATOMIC_RELEASE);
        return 0;
    }
    return 1;
}

void wlan_pdev_chan_stats_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p2;
    (void)p3;
    wlan_pdev *pdev = (wlan_pdev *)(uintptr_t)p1;
    if (pdev == nullptr)
        return;
    // Cleared before the update, not after, so a tick that comes while the update runs can queue
    // another one.
    __atomic_store_n(&pdev->cca_post_pending, 0, __ATOMIC_RELEASE);
    (void)wlan_pdev_chan_stats_update(pdev);
}

// Finds the record that belongs to the WAL device and hands the update to "WLAN RT0" instead of
// touching the counters on the calling thread. If that thread is not found, the post does nothing.
void wlan_pdev_chan_stats_tick(wal_pdev *wal_dev)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || wal_dev == nullptr)
        return;
    for (uint32_t i = 0; i < WLAN_NUM_MACS; i++)
        if (dev->pdevs[i] != nullptr && dev->pdevs[i]->wal_dev == wal_dev) {
            (void)wlan_pdev_chan_stats_post(dev->pdevs[i], cmnos_thread_find_by_name("WLAN RT0"));
            return;
        }
}

/* ---- vdev counts ------------------------------------------------------------------ */

uint32_t wlan_pdev_up_vdev_count_flag(const wlan_ctx *dev, uint32_t mac_id, uint32_t flag)
{
    if (dev == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = dev->vdev_tbl[i];
        // A flag of 0 counts each up vdev of the MAC. If flag has several bits, one matching bit
        // is enough.
        if (v != nullptr && v->mac_id == mac_id && v->is_up && (flag == 0 || (v->flags & flag)))
            n++;
    }
    return n;
}

uint32_t wlan_pdev_up_vdev_count(const wlan_ctx *dev, uint32_t mac_id)
{
    return wlan_pdev_up_vdev_count_flag(dev, mac_id, 0);
}

// Unlike the counts above, this one includes vdevs that are not up.
uint32_t wlan_pdev_vdev_count_bit1(const wlan_ctx *dev, uint32_t mac_id)
{
    if (dev == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = dev->vdev_tbl[i];
        if (v != nullptr && v->mac_id == mac_id && (v->flags & WLAN_VDEV_F_BIT1))
            n++;
    }
    return n;
}

bool wlan_dev_monitor_feature_up(const wlan_ctx *dev)
{
    if (dev == nullptr)
        return false;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = dev->vdev_tbl[i];
        if (v != nullptr && v->is_up && v->ic_opmode == WLAN_IC_OPMODE_MONITOR && (v->flags & WLAN_VDEV_F_MON_FEATURE))
            return true;
    }
    return false;
}

/* ---- the feature-set capability bytes ------------------------------------------- */

/* The resource configuration's feature bits the streams value reads. */
#define WLAN_FS_RES_FEAT_B8 (1u << 4)
#define WLAN_FS_RES_FEAT_B8_9 (1u << 5)
#define WLAN_FS_RES_FEAT_HIGH_ONLY (1u << 6)
/* Three bits carry a stream count or a device count. */
#define WLAN_FS_COUNT_MAX 7u

uint32_t wlan_dev_feature_set_max_streams(const wlan_ctx *dev)
{
    if (dev == nullptr)
        return 0;
    return dev->max_streams_band[0] > dev->max_streams_band[1] ? dev->max_streams_band[0] : dev->max_streams_band[1];
}

// Packs the default value: bit 0 for a two-chain mask, bits 3 to 5 streams, bits 8 to 10 from the
// feature flags, bits 13 to 15 the device count. Two streams, two devices, WLAN_FS_RES_FEAT_B8 and
// chain mask 3 give 0x10 + 0x4000 + 0x100 + 0x1 = 0x4111.
uint16_t wlan_dev_feature_set_streams_default(const wlan_ctx *dev)
{
    if (dev == nullptr)
        return 0;
    uint32_t streams = wlan_dev_feature_set_max_streams(dev);
    // Without the clamp, 8 streams would shift to 0x40 and land in bit 6, outside the field.
    if (streams > WLAN_FS_COUNT_MAX)
        streams = WLAN_FS_COUNT_MAX;
    uint32_t v = streams << 3;
    const bool one_dev = (dev->dev_flags & WLAN_DEV_F_FS_ONE_DEV) != 0;
    const uint32_t devs = dev->dev_count < WLAN_FS_COUNT_MAX ? dev->dev_count : WLAN_FS_COUNT_MAX;
    v |= (one_dev ? 1u : devs) << 13;
    const uint32_t feat = dev->res_cfg.feature_flags;
    if (feat & WLAN_FS_RES_FEAT_B8)
        v |= 1u << 8;
    if (feat & WLAN_FS_RES_FEAT_B8_9)
        v |= 3u << 8;
    // Runs after the other two features because it wipes their bits and the streams, keeping only
    // the device count. Bit 0 is decided later and can still be set: the example above would
    // become 0x4401.
    if (feat & WLAN_FS_RES_FEAT_HIGH_ONLY)
        v = (v & 0xF000u) | 1u << 10;
    const wal_pdev *wp = dev->default_wal_dev;
    // Without a default WAL device the mask is 0, has no bits set, and leaves bit 0 clear.
    const uint32_t mask = wp != nullptr ? wp->chainmask_default[0] : 0u;
    if (!one_dev && __builtin_popcount(mask) == 2)
        v |= 1u;
    return (uint16_t)v;
}
