/*
 * The statistics processor and link statistics.
 *
 * The WLAN module init calls wlan_stats_init once on "WLAN RT0": it takes
 * the 4096-byte report buffer (default arena) and sets up one request
 * record per device with its report timer.  Everything else runs on
 * "WLAN RT0" as well: the device commands' statistics requests (0x16001,
 * 0x16004) and statistics parameters, the report timer and the vdev
 * manager's big-data request; nothing here takes a lock.
 *
 * A statistics request names one device (pdev id from 1) or every device
 * (0) and a bitmap of sections.  The processor builds a report as one or
 * more 0x1D004 events: each event holds what fits in the 372-byte budget
 * (104 bytes of it for the fixed part and the section headers), every
 * section keeps its cursor in the request record, and the next event goes
 * on where the last one stopped.  Word 12 of the fixed part marks the
 * last event of a report.  The buffer for the next event is taken before
 * the current one goes: when there is none, the current event becomes the
 * last and the rest of the report is dropped.
 *
 * The RSSI refresh of bitmap bit 6 sends the named peer a null frame: its
 * acknowledgement reports the peer's RSSI in event 0x16007, a failure sends
 * it again until the request's retry limit, and then RSSI 0 is reported.
 * The vdev manager's big-data request sends the vdev's big-data summary
 * (event 0x5016) from the vdev's counters.
 *
 * What the requests carry comes from the host: the pdev id, vdev id, peer
 * address, bitmap and period are checked before use; a device index past
 * the devices ends the report with result 'e', a bit-12 request for a
 * vdev that does not exist with 'f'.  Counters come from the counter
 * blocks of wlan_stats_src.
 */
#include "wlan/wlan_stats.h"
#include "wlan/wlan_stats_testing.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_pmlo.h"
#include "wal/wal_pdev_hw.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"

#define WLAN_STATS_LOG_MODULE 21u
#define WLAN_STATS_LOG_INFO 3u
#define WLAN_STATS_LOG_ERR 5u

#define WLAN_STATS_BUF_BYTES 4096u
#define WLAN_STATS_EVT_CLASS 2u
#define WLAN_STATS_EVT_CLASS_ALT 3u
#define WLAN_STATS_NOISE_FLOOR (-96)
#define WLAN_STATS_SNR_NONE 255u
#define WLAN_STATS_ACTIVE_SNR (-50)
#define WLAN_PEER_TYPE_SKIPPED 129u

/* Per-event limits of the sections. */
#define LIM_VDEV 2u
#define LIM_PEER 5u
#define LIM_CHAIN 4u
#define LIM_XPEER 8u
#define LIM_B16 11u
#define LIM_B18 13u

/* Bitmap bits. */
#define B_PEER 0u
#define B_DEV 2u
#define B_VDEV 3u
#define B_CONGESTION 5u
#define B_RSSI 6u
#define B_CHAIN 8u
#define B_PEER_EXT 10u
#define B_SHORT 11u
#define B_NEED_VDEV 12u
#define B_XPEER 13u
#define B_B15 15u
#define B_B16 16u
#define B_B18 18u

#define TAG_CHAIN_COUNT 0x220u
#define TAG_CHAIN 0x221u
#define TAG_XPEER 0x2F8u
#define TAG_B15 0x386u
#define TAG_B16 0x39Bu
#define TAG_B18 0x438u
#define TAG_CONGESTION 0x153u
#define TAG_CONGESTION_REC 0x154u
#define TAG_EXT_EVT 0x113u
#define TAG_PEER_RSSI 0x1D6u

static wlan_stats_ctx *g_stats;
static wlan_stats_src g_src;
static wlan_stats_calls g_wlan_stats_calls;

static void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }
static uint32_t hdr(uint32_t tag, uint32_t len) { return tag << 16 | (len & 0xFFFFu); }

/* ---- counters ------------------------------------------------------------------ */

wlan_stats_src *wlan_stats_src_get(void) { return &g_src; }

void wlan_stats_src_reset(void)
{
    memset(&g_src, 0, sizeof(g_src));
    for (wlan_stats_src_vdev &v : g_src.vdev) {
        v.fw_snr = -1;
        v.stored_snr = WLAN_RSSI_NONE;
        v.data_rssi = WLAN_STATS_SNR_UNKNOWN;
        v.chain_bcn_rssi[0] = v.chain_bcn_rssi[1] = WLAN_STATS_SNR_UNKNOWN;
        v.chain_data_rssi[0] = v.chain_data_rssi[1] = WLAN_STATS_SNR_UNKNOWN;
    }
    for (wlan_stats_src_peer &p : g_src.peer)
        p.rssi = WLAN_RSSI_NONE;
}

/* dBm to dB above the noise floor: -128 stays, unknown is 255. */
static uint32_t snr_of(int32_t rssi)
{
    if (rssi == WLAN_STATS_SNR_UNKNOWN)
        return WLAN_STATS_SNR_NONE;
    if (rssi == WLAN_RSSI_NONE)
        return (uint32_t)WLAN_RSSI_NONE;
    return (uint32_t)(rssi - WLAN_STATS_NOISE_FLOOR);
}

/* ---- attach, records -------------------------------------------------------------- */

static void wlan_stats_timer_fn(cmnos_timer *timer, uint32_t arg);

void *wlan_stats_init(wlan_ctx *dev)
{
    static wlan_stats_ctx ctx;
    memset(&ctx, 0, sizeof(ctx));
    ctx.dev = dev;
    ctx.buf = static_cast<uint8_t *>(cmnos_allocram(0, WLAN_STATS_BUF_BYTES, 0));
    for (uint32_t d = 0; d < WLAN_NUM_MACS; d++)
        cmnos_timer_setfn(&ctx.req[d].timer, wlan_stats_timer_fn, d);
    wlan_stats_src_reset();
    /* The devices' channel totals come up between readers too. */
    cmnos_thread_msg_handler_set(WLAN_PDEV_CHAN_STATS_MSG, wlan_pdev_chan_stats_msg, nullptr);
    (void)wal_pdev_chan_stats_hook_set(wlan_pdev_chan_stats_tick);
    g_stats = &ctx;
    return &ctx;
}

wlan_stats_ctx *wlan_stats_ctx_get(void) { return g_stats; }

void wlan_stats_reset(void)
{
    if (g_stats != nullptr)
        for (wlan_stats_req &r : g_stats->req)
            (void)cmnos_timer_disarm(&r.timer);
    (void)wal_pdev_chan_stats_hook_set(nullptr);
    cmnos_thread_msg_handler_set(WLAN_PDEV_CHAN_STATS_MSG, nullptr, nullptr);
    g_stats = nullptr;
}

void wlan_stats_call_record(uint32_t id, uint32_t pdev_id, uint32_t value)
{
    wlan_stats_call &c = g_wlan_stats_calls.last[g_wlan_stats_calls.count % WLAN_STATS_CALLS_KEPT];
    c.id = id;
    c.pdev_id = pdev_id;
    c.value = value;
    g_wlan_stats_calls.count++;
}

const wlan_stats_calls *wlan_stats_calls_get(void) { return &g_wlan_stats_calls; }

void wlan_stats_calls_reset(void) { g_wlan_stats_calls = wlan_stats_calls{}; }

static uint32_t dev_count(const wlan_ctx *dev)
{
    uint32_t n = 0;
    while (dev != nullptr && n < WLAN_NUM_MACS && dev->pdevs[n] != nullptr)
        n++;
    return n;
}

static wlan_vdev *vdev_in_use(const wlan_ctx *dev, uint32_t id)
{
    if (dev == nullptr || id >= WLAN_MAX_VDEVS)
        return nullptr;
    wlan_vdev *v = dev->vdev_tbl[id];
    return (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE)) ? v : nullptr;
}

static bool vdev_active(const wlan_vdev *v)
{
    return v->is_up || (v->vdev_state & (WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE));
}

/* The peer at table index idx or after it: its index in *at. */
static wlan_peer *peer_from(wlan_ctx *dev, uint32_t idx, uint32_t *at)
{
    wlan_peer *p = nullptr;
    uint32_t next = 0;
    while (wlan_peer_get_next_all(dev, idx, &next, &p)) {
        if ((p->mac_w[0] != 0 || p->mac_w[1] != 0) && p->peer_type != WLAN_PEER_TYPE_SKIPPED) {
            *at = next;
            return p;
        }
        idx = next + 1;
    }
    return nullptr;
}

static const wlan_stats_src_peer *peer_src(uint32_t idx)
{
    static const wlan_stats_src_peer none = {WLAN_RSSI_NONE, 0, 0, 0};
    return idx < WLAN_STATS_SRC_PEERS ? &g_src.peer[idx] : &none;
}

/* ---- records ------------------------------------------------------------------------ */

static void dev_rec(const wlan_ctx *dev, uint32_t mac, uint8_t *p)
{
    wlan_pdev *pd = dev->pdevs[mac];
    for (uint32_t i = 0; i < WLAN_STATS_DEV_WORDS; i++)
        put32(p + 4 * i, g_src.dev_words[mac][i]);
    /* The channel counters only while the device runs, brought up to the
     * MAC's counters first: CCA busy, transmit and own-BSS receive time,
     * low 32 bits, in units of 1/320 µs. */
    if (wlan_pdev_chan_stats_running(pd)) {
        (void)wlan_pdev_chan_stats_update(pd);
        put32(p, (uint32_t)pd->cca.counters[WLAN_PDEV_CCA_BUSY]);
        put32(p + 4, (uint32_t)pd->cca.counters[WLAN_PDEV_CCA_TX]);
        put32(p + 8, (uint32_t)pd->cca.counters[WLAN_PDEV_CCA_RX_BSS]);
    } else {
        put32(p, 0), put32(p + 4, 0), put32(p + 8, 0);
    }
    put32(p + 12, (uint32_t)WLAN_STATS_NOISE_FLOOR);
}

static uint32_t vdev_bcn_snr(wlan_vdev *v)
{
    const wlan_stats_src_vdev &s = g_src.vdev[v->vdev_id];
    int32_t rssi;
    if (v->swbmiss != nullptr && v->is_up) {
        rssi = rssi_monitor_get_beacon_rssi_avg(v);
        WLAN_LOG(WLAN_STATS_LOG_MODULE,
                 WLAN_STATS_LOG_INFO,
                 "wlan_stats_processor:vdev_id:%d mac_snr:%d",
                 v->vdev_id,
                 (uint32_t)rssi);
    } else {
        rssi = s.fw_snr;
        WLAN_LOG(WLAN_STATS_LOG_MODULE,
                 WLAN_STATS_LOG_INFO,
                 "wlan_stats_processor:vdev_id:%d fw_snr:%d",
                 v->vdev_id,
                 (uint32_t)rssi);
    }
    if (rssi == -1) {
        rssi = s.stored_snr;
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_INFO, "wlan_stats_processor:connecting:%d", (uint32_t)rssi);
    }
    const uint32_t snr = snr_of(rssi);
    WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_INFO, "wlan_stats_processor:vdev_id:%d bcn_snr:%d", v->vdev_id, snr);
    return snr;
}

static uint32_t bumped(const wlan_stats_req &r, uint32_t vdev_id, uint32_t ac, uint32_t good, uint32_t retry)
{
    if (r.retry_bump_pct == 0)
        return retry;
    const uint32_t out = (uint32_t)(((uint64_t)retry * (100u + r.retry_bump_pct)) / 100u);
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             "wlan_stats_processor: vdev=%d ac=%d good=%d xretry=%d xretry_orig=%d (bumped up=%d)",
             vdev_id,
             ac,
             good,
             out,
             retry,
             r.retry_bump_pct);
    return out;
}

static void vdev_rec(const wlan_stats_req &r, wlan_vdev *v, uint8_t *p)
{
    memset(p, 0, WLAN_STATS_VDEV_REC_BYTES);
    if (v == nullptr) {
        put32(p, 255);
        return;
    }
    const wlan_stats_src_vdev &s = g_src.vdev[v->vdev_id];
    put32(p, v->vdev_id);
    uint32_t bcn = vdev_bcn_snr(v);
    uint32_t data = s.data_rssi == WLAN_STATS_SNR_UNKNOWN ? WLAN_STATS_SNR_NONE : snr_of(s.data_rssi);
    if (!vdev_active(v)) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_INFO, "wlan_stats_processor: inactive vdev_id:%d", v->vdev_id);
        bcn = data = WLAN_STATS_SNR_NONE;
    } else if ((int32_t)bcn < 0) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE,
                 WLAN_STATS_LOG_INFO,
                 "wlan_stats_processor: active vdev_id:%d, set rssi -50",
                 v->vdev_id);
        bcn = (uint32_t)WLAN_STATS_ACTIVE_SNR;
    }
    put32(p + 4, bcn);
    put32(p + 8, data);
    uint32_t sum = 0;
    for (uint32_t ac = 0; ac < 4; ac++) {
        put32(p + 12 + 4 * ac, s.tx_frames[ac]);
        sum += s.ac_other[ac];
        put32(p + 48 + 4 * ac, bumped(r, v->vdev_id, ac, s.tx_frames[ac], s.retries[ac]));
    }
    put32(p + 28, sum);
}

static void peer_rec(wlan_peer *pe, uint32_t idx, uint8_t *p, bool ext)
{
    const wlan_stats_src_peer *s = peer_src(idx);
    memset(p, 0, WLAN_STATS_PEER_REC_BYTES + (ext ? WLAN_STATS_PEER_EXT_BYTES : 0u));
    put32(p, pe->mac_w[0]);
    put32(p + 4, pe->mac_w[1]);
    const uint32_t rssi = s->rssi == WLAN_RSSI_NONE ? (uint32_t)WLAN_RSSI_NONE : (uint32_t)(s->rssi + 96);
    uint32_t rate = s->rate_kbps & 0xFFFFFFu;
    if (s->rix > WLAN_STATS_RIX_MAX || rate == 0) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_INFO, "Phy rate=0, rix=%x", s->rix);
        rate = 0;
    }
    put32(p + 8, rssi);
    put32(p + 12, rate);
    put32(p + 16, s->rx_rate * 100u);
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             "wlan_stats_processor: peer_stats->peer_tx_rate = %d rx_rate = %d rssi = %d",
             rate,
             s->rx_rate * 100u,
             rssi);
    if (ext) {
        put32(p + 20, pe->mac_w[0]);
        put32(p + 24, pe->mac_w[1]);
    }
}

static uint32_t chain_snr(const wlan_vdev *v, int32_t rssi, uint32_t ch)
{
    if (!vdev_active(v) || ch >= 2)
        return WLAN_STATS_SNR_NONE;
    const uint32_t snr = snr_of(rssi);
    WLAN_LOG(
        WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_INFO, "wlan_stats_processor:vdev_id:%d ch%d_snr:%d", v->vdev_id, ch, snr);
    return snr;
}

/* The 80-byte per-chain record: reserved words written as zeros. */
static void chain_rec(const wlan_vdev *v, uint8_t *p)
{
    const wlan_stats_src_vdev &s = g_src.vdev[v->vdev_id];
    memset(p, 0, WLAN_STATS_CHAIN_REC_BYTES);
    put32(p, hdr(TAG_CHAIN, WLAN_STATS_CHAIN_REC_BYTES - 4));
    put32(p + 4, v->vdev_id);
    for (uint32_t ch = 0; ch < 4; ch++) {
        put32(p + 8 + 4 * ch, chain_snr(v, ch < 2 ? s.chain_bcn_rssi[ch] : 0, ch));
        put32(p + 40 + 4 * ch, chain_snr(v, ch < 2 ? s.chain_data_rssi[ch] : 0, ch));
    }
    put32(p + 72,
          (uint32_t)v->mac_addr[0] | (uint32_t)v->mac_addr[1] << 8 | (uint32_t)v->mac_addr[2] << 16 |
              (uint32_t)v->mac_addr[3] << 24);
    put32(p + 76, (uint32_t)v->mac_addr[4] | (uint32_t)v->mac_addr[5] << 8);
}

/* ---- the processor -------------------------------------------------------------------- */

/* One planned event: the records in wire order. */
struct stats_plan {
    uint32_t present;
    uint32_t n_dev, n_vdev, n_short, n_peer, n_ext, n_chain, n_xpeer, n_b15, n_b16, n_b18;
    uint32_t dev_mac[WLAN_NUM_MACS];
    uint32_t vdev_ids[LIM_VDEV];
    uint32_t short_id;
    wlan_peer *peers[LIM_PEER];
    uint32_t peer_idx[LIM_PEER];
    uint32_t chain_ids[LIM_CHAIN];
    wlan_peer *xpeers[LIM_XPEER];
    uint32_t b15_id;
    uint32_t b16_ids[LIM_B16];
    uint32_t b18_macs[LIM_B18];
};

static uint32_t eff_bitmap(const wlan_stats_req &r)
{
    uint32_t b = r.bitmap;
    if (r.param[0] != 0)
        b |= 1u << B_DEV | 1u << B_B18;
    if (r.param[1] != 0)
        b |= 1u << B_VDEV;
    if (r.param[2] != 0)
        b |= 1u << B_PEER | 1u << B_PEER_EXT;
    return b;
}

/* Devices a request covers: [first, end). */
static void dev_span(const wlan_ctx *dev, uint32_t pdev_id, uint32_t *first, uint32_t *end)
{
    if (pdev_id == 0) {
        *first = 0;
        *end = dev_count(dev);
    } else {
        *first = pdev_id - 1;
        *end = pdev_id;
    }
}

/* Fills the plan from the cursors; true when sections remain after it. */
static bool plan_event(wlan_ctx *dev, wlan_stats_req &r, stats_plan &pl)
{
    memset(&pl, 0, sizeof(pl));
    const uint32_t b = eff_bitmap(r);
    uint32_t room = WLAN_STATS_EVT_BUDGET - WLAN_STATS_EVT_OVERHEAD;
    bool full = false;
    uint32_t first, end;
    dev_span(dev, r.pdev_id, &first, &end);
    auto fits = [&](uint32_t bytes) {
        if (full || bytes > room) {
            full = true;
            return false;
        }
        room -= bytes;
        return true;
    };
    if (b & 1u << B_DEV) {
        uint32_t m = first + r.pend_dev;
        for (; m < end && fits(WLAN_STATS_DEV_REC_BYTES); m++)
            pl.dev_mac[pl.n_dev++] = m;
        r.pend_dev = m - first;
        if (m < end)
            full = true;
        if (pl.n_dev)
            pl.present |= 1u << B_DEV;
    }
    if (!full && (b & 1u << B_VDEV)) {
        uint32_t id = r.pend_vdev;
        for (; id < WLAN_MAX_VDEVS && pl.n_vdev < LIM_VDEV; id++) {
            if (vdev_in_use(dev, id) == nullptr)
                continue;
            if (!fits(WLAN_STATS_VDEV_REC_BYTES))
                break;
            pl.vdev_ids[pl.n_vdev++] = id;
        }
        while (id < WLAN_MAX_VDEVS && vdev_in_use(dev, id) == nullptr)
            id++;
        r.pend_vdev = id;
        if (id < WLAN_MAX_VDEVS)
            full = true;
        if (pl.n_vdev)
            pl.present |= 1u << B_VDEV;
    }
    if (!full && (b & 1u << B_SHORT) && !r.pend_short && r.pdev_id != 0) {
        if (fits(WLAN_STATS_SHORT_VDEV_BYTES)) {
            r.pend_short = 1;
            if (vdev_in_use(dev, r.vdev_id) != nullptr) {
                pl.short_id = r.vdev_id;
                pl.n_short = 1;
                pl.present |= 1u << B_SHORT;
            }
        }
    }
    if (!full && (b & 1u << B_PEER)) {
        const bool ext = (b & 1u << B_PEER_EXT) != 0;
        const uint32_t each = WLAN_STATS_PEER_REC_BYTES + (ext ? WLAN_STATS_PEER_EXT_BYTES : 0u);
        uint32_t at = 0;
        wlan_peer *p = nullptr;
        while (r.pend_peer != WLAN_STATS_PEND_DONE && pl.n_peer < LIM_PEER &&
               (p = peer_from(dev, r.pend_peer, &at)) != nullptr) {
            if (!fits(each))
                break;
            pl.peers[pl.n_peer] = p;
            pl.peer_idx[pl.n_peer++] = at;
            r.pend_peer = at + 1;
            p = nullptr;
        }
        if (p == nullptr && r.pend_peer != WLAN_STATS_PEND_DONE)
            p = peer_from(dev, r.pend_peer, &at);
        if (p != nullptr)
            full = true;
        else
            r.pend_peer = WLAN_STATS_PEND_DONE;
        if (pl.n_peer) {
            pl.present |= 1u << B_PEER;
            if (ext) {
                pl.n_ext = pl.n_peer;
                pl.present |= 1u << B_PEER_EXT;
            }
        }
    }
    if (!full && (b & 1u << B_CHAIN)) {
        uint32_t id = r.pend_chain;
        for (; id < WLAN_MAX_VDEVS && pl.n_chain < LIM_CHAIN; id++) {
            if (vdev_in_use(dev, id) == nullptr)
                continue;
            if (!fits(WLAN_STATS_CHAIN_REC_BYTES))
                break;
            pl.chain_ids[pl.n_chain++] = id;
        }
        while (id < WLAN_MAX_VDEVS && vdev_in_use(dev, id) == nullptr)
            id++;
        r.pend_chain = id;
        if (id < WLAN_MAX_VDEVS)
            full = true;
        if (pl.n_chain)
            pl.present |= 1u << B_CHAIN;
    }
    if (!full && (b & 1u << B_XPEER)) {
        uint32_t at = 0;
        wlan_peer *p = nullptr;
        while (r.pend_xpeer != WLAN_STATS_PEND_DONE && pl.n_xpeer < LIM_XPEER &&
               (p = peer_from(dev, r.pend_xpeer, &at)) != nullptr) {
            if (!fits(WLAN_STATS_XPEER_REC_BYTES))
                break;
            pl.xpeers[pl.n_xpeer++] = p;
            r.pend_xpeer = at + 1;
            p = nullptr;
        }
        if (p == nullptr && r.pend_xpeer != WLAN_STATS_PEND_DONE)
            p = peer_from(dev, r.pend_xpeer, &at);
        if (p != nullptr)
            full = true;
        else
            r.pend_xpeer = WLAN_STATS_PEND_DONE;
        if (pl.n_xpeer)
            pl.present |= 1u << B_XPEER;
    }
    if (!full && (b & 1u << B_B15) && !r.pend_b15) {
        if (fits(WLAN_STATS_B15_REC_BYTES)) {
            r.pend_b15 = 1;
            if (vdev_in_use(dev, r.vdev_id) != nullptr) {
                pl.b15_id = r.vdev_id;
                pl.n_b15 = 1;
                pl.present |= 1u << B_B15;
            }
        }
    }
    if (!full && (b & 1u << B_B16)) {
        uint32_t id = r.pend_b16;
        auto want = [&](uint32_t i) { return vdev_in_use(dev, i) != nullptr && g_src.vdev[i].stats_flag != 0; };
        for (; id < WLAN_MAX_VDEVS && pl.n_b16 < LIM_B16; id++) {
            if (!want(id))
                continue;
            if (!fits(WLAN_STATS_B16_REC_BYTES))
                break;
            pl.b16_ids[pl.n_b16++] = id;
        }
        while (id < WLAN_MAX_VDEVS && !want(id))
            id++;
        r.pend_b16 = id;
        if (id < WLAN_MAX_VDEVS)
            full = true;
        if (pl.n_b16)
            pl.present |= 1u << B_B16;
    }
    if (!full && (b & 1u << B_B18)) {
        uint32_t m = first + r.pend_b18;
        for (; m < end && pl.n_b18 < LIM_B18 && fits(WLAN_STATS_B18_REC_BYTES); m++)
            pl.b18_macs[pl.n_b18++] = m;
        r.pend_b18 = m - first;
        if (m < end)
            full = true;
        if (pl.n_b18)
            pl.present |= 1u << B_B18;
    }
    return full;
}

static void clear_cursors(wlan_stats_req &r)
{
    r.pend_dev = r.pend_vdev = r.pend_short = r.pend_peer = 0;
    r.pend_chain = r.pend_xpeer = r.pend_b15 = r.pend_b16 = 0;
    r.pend_b18 = 0;
    r.in_report = 0;
}

static uint32_t event_len(const stats_plan &pl)
{
    const uint32_t bytes = WLAN_STATS_DEV_REC_BYTES * pl.n_dev + WLAN_STATS_VDEV_REC_BYTES * pl.n_vdev +
                           WLAN_STATS_SHORT_VDEV_BYTES * pl.n_short + WLAN_STATS_PEER_REC_BYTES * pl.n_peer +
                           WLAN_STATS_PEER_EXT_BYTES * pl.n_ext;
    return WLAN_STATS_EVT_OVERHEAD + bytes + WLAN_STATS_CHAIN_REC_BYTES * pl.n_chain +
           WLAN_STATS_XPEER_REC_BYTES * pl.n_xpeer + WLAN_STATS_B15_REC_BYTES * pl.n_b15 +
           WLAN_STATS_B16_REC_BYTES * pl.n_b16 + WLAN_STATS_B18_REC_BYTES * pl.n_b18;
}

static uint32_t build_event(wlan_ctx *dev, const wlan_stats_req &r, const stats_plan &pl, bool last, uint8_t *out)
{
    const uint32_t len = event_len(pl);
    memset(out, 0, len);
    uint8_t *p = out;
    put32(p, hdr(WLAN_STATS_FIXED_TAG, WLAN_STATS_FIXED_BYTES - 4));
    put32(p + 4, pl.present);
    put32(p + 8, pl.n_dev);
    put32(p + 12, pl.n_vdev);
    put32(p + 16, pl.n_peer);
    put32(p + 32, r.pdev_id);
    put32(p + 36, pl.n_short);
    put32(p + 40, pl.n_ext);
    put32(p + 44, pl.n_xpeer);
    put32(p + 48, WLAN_STATS_LAST_FLAG | (last ? 1u : 0u));
    p += WLAN_STATS_FIXED_BYTES;
    const uint32_t arr = WLAN_STATS_DEV_REC_BYTES * pl.n_dev + WLAN_STATS_VDEV_REC_BYTES * pl.n_vdev +
                         WLAN_STATS_SHORT_VDEV_BYTES * pl.n_short +
                         (WLAN_STATS_PEER_REC_BYTES + (pl.n_ext ? WLAN_STATS_PEER_EXT_BYTES : 0u)) * pl.n_peer;
    put32(p, hdr(WMI_TLV_TAG_ARRAY_BYTE, arr));
    p += 4;
    for (uint32_t i = 0; i < pl.n_dev; i++, p += WLAN_STATS_DEV_REC_BYTES)
        dev_rec(dev, pl.dev_mac[i], p);
    for (uint32_t i = 0; i < pl.n_vdev; i++, p += WLAN_STATS_VDEV_REC_BYTES)
        vdev_rec(r, vdev_in_use(dev, pl.vdev_ids[i]), p);
    if (pl.n_short) {
        const wlan_stats_src_vdev &s = g_src.vdev[pl.short_id];
        put32(p, pl.short_id);
        put32(p + 4, s.short_words[0]);
        put32(p + 8, s.short_words[1]);
        p += WLAN_STATS_SHORT_VDEV_BYTES;
    }
    for (uint32_t i = 0; i < pl.n_peer; i++) {
        peer_rec(pl.peers[i], pl.peer_idx[i], p, pl.n_ext != 0);
        p += WLAN_STATS_PEER_REC_BYTES + (pl.n_ext ? WLAN_STATS_PEER_EXT_BYTES : 0u);
    }
    put32(p, hdr(TAG_CHAIN_COUNT, 4));
    put32(p + 4, pl.n_chain);
    put32(p + 8, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_STATS_CHAIN_REC_BYTES * pl.n_chain));
    p += 12;
    for (uint32_t i = 0; i < pl.n_chain; i++, p += WLAN_STATS_CHAIN_REC_BYTES)
        chain_rec(vdev_in_use(dev, pl.chain_ids[i]), p);
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 0));
    put32(p + 4, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_STATS_XPEER_REC_BYTES * pl.n_xpeer));
    p += 8;
    for (uint32_t i = 0; i < pl.n_xpeer; i++, p += WLAN_STATS_XPEER_REC_BYTES) {
        put32(p, hdr(TAG_XPEER, WLAN_STATS_XPEER_REC_BYTES - 4));
        put32(p + 4, pl.xpeers[i]->mac_w[0]);
        put32(p + 8, pl.xpeers[i]->mac_w[1]);
    }
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_STATS_B15_REC_BYTES * pl.n_b15));
    p += 4;
    if (pl.n_b15) {
        put32(p, hdr(TAG_B15, WLAN_STATS_B15_REC_BYTES - 4));
        for (uint32_t i = 0; i < 4; i++)
            put32(p + 4 + 4 * i, g_src.vdev[pl.b15_id].ctx_words[i]);
        p += WLAN_STATS_B15_REC_BYTES;
    }
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_STATS_B16_REC_BYTES * pl.n_b16));
    p += 4;
    for (uint32_t i = 0; i < pl.n_b16; i++, p += WLAN_STATS_B16_REC_BYTES) {
        put32(p, hdr(TAG_B16, WLAN_STATS_B16_REC_BYTES - 4));
        put32(p + 4, pl.b16_ids[i]);
        for (uint32_t k = 0; k < 4; k++)
            put32(p + 8 + 4 * k, g_src.vdev[pl.b16_ids[i]].blk_words[k]);
    }
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 0));
    put32(p + 4, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_STATS_B18_REC_BYTES * pl.n_b18));
    p += 8;
    for (uint32_t i = 0; i < pl.n_b18; i++, p += WLAN_STATS_B18_REC_BYTES) {
        put32(p, hdr(TAG_B18, WLAN_STATS_B18_REC_BYTES - 4));
        put32(p + 4, pl.b18_macs[i] + 1);
        for (uint32_t k = 0; k < 5; k++)
            put32(p + 8 + 4 * k, g_src.phy_words[pl.b18_macs[i]][k]);
    }
    return (uint32_t)(p - out);
}

static wmi_evt_buf *stats_evt_alloc(uint32_t len)
{
    wmi_evt_buf *e = wmi_event_buf_alloc(WLAN_STATS_EVT_CLASS, len, WMI_EVT_ALLOC_SILENT);
    return e != nullptr ? e : wmi_event_buf_alloc(WLAN_STATS_EVT_CLASS_ALT, len, WMI_EVT_ALLOC_SILENT);
}

static void send_congestion(wlan_ctx *dev, uint32_t d)
{
    uint32_t n = 0;
    for (uint32_t id = 0; id < WLAN_MAX_VDEVS; id++)
        if (vdev_in_use(dev, id) != nullptr)
            n++;
    while (12u + 24u * n > WMI_EVT_PAYLOAD_MAX)
        n--;
    const uint32_t len = 12u + 24u * n;
    wmi_evt_buf *e = stats_evt_alloc(len);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    put32(p, hdr(TAG_CONGESTION, 4));
    put32(p + 4, n);
    put32(p + 8, hdr(WMI_TLV_TAG_ARRAY_STRUC, 24u * n));
    p += 12;
    for (uint32_t id = 0, k = 0; id < WLAN_MAX_VDEVS && k < n; id++) {
        if (vdev_in_use(dev, id) == nullptr)
            continue;
        put32(p, hdr(TAG_CONGESTION_REC, 20));
        put32(p + 4, id);
        put32(p + 8, g_src.busy_avg[d]);
        p += 24;
        k++;
    }
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             " PS_STA_AVG_CHANNEL_CONGESTION BusyChanRunningAvg = %d %d",
             g_src.busy_avg[d],
             n);
    wmi_event_send(e, WLAN_STATS_CONGESTION_EVENTID, len);
}

static void send_ext_evt(void)
{
    wmi_evt_buf *e = stats_evt_alloc(24);
    if (e == nullptr)
        e = wmi_event_buf_alloc(3, 24, WMI_EVT_ALLOC_SILENT);
    if (e == nullptr)
        return;
    put32(e->payload, hdr(TAG_EXT_EVT, 20));
    for (uint32_t k = 0; k < 5; k++)
        put32(e->payload + 4 + 4 * k, g_src.phy_words[0][k]);
    wmi_event_send(e, WLAN_STATS_EXT_EVENTID, 24);
}

/* One report of device d's record followed by the estimate the device
 * points at; false when no buffer was free. */
static bool send_pmlo_report(wlan_ctx *dev, uint32_t d)
{
    const uint8_t *est = g_stats->pmlo_est[d];
    stats_plan pl;
    memset(&pl, 0, sizeof(pl));
    pl.present = 1u << B_DEV;
    pl.n_dev = 1;
    pl.dev_mac[0] = d;
    static wlan_stats_req r;
    memset(&r, 0, sizeof(r));
    r.pdev_id = d + 1u;
    const uint32_t len = event_len(pl) + 4u + WLAN_STATS_PMLO_BYTES;
    /* Past a general buffer's payload: a large event, whose bytes are the
     * descriptor's data. */
    const bool large = len > WMI_EVT_PAYLOAD_MAX;
    wmi_evt_buf *e = large ? wmi_event_alloc_large(len) : stats_evt_alloc(len);
    if (e == nullptr)
        return false;
    uint8_t *body = large ? e->data : e->payload;
    const uint32_t at = build_event(dev, r, pl, true, body);
    put32(body + at, hdr(WLAN_STATS_PMLO_TAG, WLAN_STATS_PMLO_BYTES));
    memcpy(body + at + 4u, est, WLAN_STATS_PMLO_BYTES);
    wmi_event_send(e, WLAN_STATS_EVENTID, at + 4u + WLAN_STATS_PMLO_BYTES);
    return true;
}

void wlan_stats_pmlo_estimate_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    wlan_stats_ctx *c = g_stats;
    if (c == nullptr || c->dev == nullptr)
        return;
    const auto *est = static_cast<const uint8_t *>(payload);
    const uint32_t d = est != nullptr && length >= WLAN_STATS_PMLO_BYTES ? wmi_le32_get(est + 4) : WLAN_NUM_MACS;
    if (d >= WLAN_NUM_MACS || d >= dev_count(c->dev)) {
        c->pmlo_refused++;
        WLAN_LOG(
            WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "wlan_stats: air-time estimate of %u bytes refused", length);
        return;
    }
    c->pmlo_est[d] = est;
    if (send_pmlo_report(c->dev, d))
        c->pmlo_sent++;
    else
        c->pmlo_refused++;
    c->pmlo_est[d] = nullptr;
}

void wlan_stats_report_begin(uint32_t d)
{
    if (g_stats != nullptr && d < WLAN_NUM_MACS)
        clear_cursors(g_stats->req[d]);
}

uint32_t wlan_stats_event_build(wlan_ctx *dev, uint32_t d, uint8_t *out, uint32_t *last)
{
    if (g_stats == nullptr || dev == nullptr || d >= WLAN_NUM_MACS || out == nullptr) {
        *last = 1;
        return 0;
    }
    wlan_stats_req &r = g_stats->req[d];
    stats_plan pl;
    *last = plan_event(dev, r, pl) ? 0u : 1u;
    return build_event(dev, r, pl, *last != 0, out);
}

/* One report of device index d's request: events until nothing is
 * pending, the report cut short, or no buffer. */
static void process_report(wlan_ctx *dev, uint32_t d)
{
    wlan_stats_ctx *c = g_stats;
    wlan_stats_req &r = c->req[d];
    clear_cursors(r);
    wmi_evt_buf *evt = stats_evt_alloc(WLAN_STATS_EVT_BUDGET);
    for (;;) {
        if (evt == nullptr) {
            WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "Event not getting allocated evh = NULL");
            clear_cursors(r);
            c->result = WLAN_STATS_RES_NO_BUF;
            c->capture = 0;
            return;
        }
        stats_plan pl;
        const bool more = plan_event(dev, r, pl);
        wmi_evt_buf *next = nullptr;
        bool last = !more;
        if (more) {
            next = stats_evt_alloc(WLAN_STATS_EVT_BUDGET);
            if (next == nullptr) {
                WLAN_LOG(WLAN_STATS_LOG_MODULE,
                         WLAN_STATS_LOG_ERR,
                         "wlan_stats_processor: Ran out of buffers; Aborting Report generation;               "
                         "Sending Report to Host ");
                last = true;
            }
        }
        const uint32_t len = build_event(dev, r, pl, last, evt->payload);
        if (c->capture != 0) {
            c->result = last ? WLAN_STATS_RES_LAST : WLAN_STATS_RES_MORE;
            wmi_evt_buf_free(evt);
        } else {
            c->result = last ? WLAN_STATS_RES_LAST : WLAN_STATS_RES_MORE;
            wmi_event_send(evt, WLAN_STATS_EVENTID, len);
        }
        r.in_report = 1;
        evt = next;
        if (last)
            break;
    }
    clear_cursors(r);
    const uint32_t b = eff_bitmap(r);
    if (r.congestion != 0 || (b & 1u << B_CONGESTION)) {
        send_congestion(dev, d);
        r.bitmap &= ~0xE0u;
    }
    if (r.ext_evt)
        send_ext_evt();
}

void wlan_stats_process(wlan_ctx *dev, uint32_t d)
{
    if (g_stats == nullptr || dev == nullptr)
        return;
    if (d >= dev_count(dev)) {
        g_stats->result = WLAN_STATS_RES_BAD_DEV;
        return;
    }
    wlan_stats_req &r = g_stats->req[d];
    if ((r.bitmap & 1u << B_NEED_VDEV) && vdev_in_use(dev, r.vdev_id) == nullptr) {
        g_stats->result = WLAN_STATS_RES_NO_VDEV;
        return;
    }
    process_report(dev, d);
}

static void wlan_stats_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    if (g_stats == nullptr || arg >= WLAN_NUM_MACS)
        return;
    wlan_stats_req &r = g_stats->req[arg];
    wlan_stats_process(g_stats->dev, arg);
    if (r.period_ms != 0)
        cmnos_timer_arm(timer, (uint64_t)r.period_ms * 1000u, 0);
}

/* ---- the peer RSSI refresh ------------------------------------------------------------- */

/* The refresh in progress: the stored request, the tries so far and a
 * generation that a newer request moves on, so that a late completion of
 * an older one ends nothing.  The peer is looked up again by its address
 * at each step: it may be gone. */
struct rssi_refresh {
    wlan_ctx *dev;
    uint32_t req[6]; /* the 24 bytes: header, bitmap, vdev id, address words, pdev id */
    uint32_t retry_limit;
    uint32_t tries;
    uint32_t gen;
};
static rssi_refresh g_refresh;

static int32_t default_send_null(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_txrx_cmpl *cmpl)
{
    return wlan_mgmt_send_null_frame(vdev, peer, cmpl);
}
static const wlan_stats_ops k_default_stats_ops = {default_send_null};
static wlan_stats_ops g_stats_ops = k_default_stats_ops;

void wlan_stats_ops_set(const wlan_stats_ops *ops) { g_stats_ops = ops != nullptr ? *ops : k_default_stats_ops; }

static wlan_peer *refresh_peer(const rssi_refresh &f)
{
    uint8_t mac[6];
    for (uint32_t i = 0; i < 4; i++)
        mac[i] = (uint8_t)(f.req[3] >> (8 * i));
    mac[4] = (uint8_t)f.req[4];
    mac[5] = (uint8_t)(f.req[4] >> 8);
    return wlan_peer_find_by_macaddr_all(f.dev, mac);
}

/* The stored RSSI of pe (dBm), WLAN_RSSI_NONE when none is kept. */
static int32_t stored_rssi(wlan_ctx *dev, const wlan_peer *pe)
{
    uint32_t idx = 0, at = 0;
    wlan_peer *o = nullptr;
    while ((o = peer_from(dev, idx, &at)) != nullptr && o != pe)
        idx = at + 1;
    return o == pe ? peer_src(at)->rssi : WLAN_RSSI_NONE;
}

/* Event 0x16007: rssi + 96, 0 and -128 as they are. */
static void send_peer_rssi(const rssi_refresh &f, int32_t rssi)
{
    wmi_evt_buf *e = stats_evt_alloc(20);
    if (e == nullptr)
        return;
    const uint32_t v = (rssi == 0 || rssi == WLAN_RSSI_NONE) ? (uint32_t)rssi : (uint32_t)(rssi + 96);
    put32(e->payload, hdr(TAG_PEER_RSSI, 16));
    put32(e->payload + 4, v);
    put32(e->payload + 8, f.req[3]);
    put32(e->payload + 12, f.req[4] & 0xFFFFu);
    put32(e->payload + 16, f.req[2]);
    wmi_event_send(e, WLAN_PEER_RSSI_EVENTID, 20);
}

static void refresh_try(uint32_t gen);

static void refresh_done(void *ctx, uint32_t status)
{
    const uint32_t gen = (uint32_t)(uintptr_t)ctx;
    rssi_refresh &f = g_refresh;
    if (gen != f.gen)
        return;
    if (status == 0) {
        wlan_peer *pe = refresh_peer(f);
        send_peer_rssi(f, pe != nullptr ? stored_rssi(f.dev, pe) : 0);
        f.gen++;
        return;
    }
    refresh_try(gen);
}

/* Sends the null frame again, or reports RSSI 0 once the tries reach the
 * request's limit (or the peer is gone, or nothing could be sent). */
static void refresh_try(uint32_t gen)
{
    rssi_refresh &f = g_refresh;
    wlan_peer *pe = refresh_peer(f);
    while (pe != nullptr && pe->vdev != nullptr && f.tries < (f.retry_limit != 0 ? f.retry_limit : 1u)) {
        f.tries++;
        const wlan_mgmt_txrx_cmpl c = {refresh_done, (void *)(uintptr_t)gen};
        if (g_stats_ops.send_null(pe->vdev, pe, &c) == 0)
            return;
    }
    send_peer_rssi(f, 0);
    f.gen++;
}

static void rssi_refresh_start(wlan_ctx *dev, const wlan_stats_req &r, uint32_t bitmap)
{
    rssi_refresh &f = g_refresh;
    f.gen++;
    f.dev = dev;
    f.req[0] = hdr(0x920u + (WLAN_STATS_REQ_CMDID & 0xFFu), 20);
    f.req[1] = bitmap;
    f.req[2] = r.vdev_id;
    f.req[3] = r.peer_mac[0];
    f.req[4] = r.peer_mac[1];
    f.req[5] = r.pdev_id;
    f.retry_limit = r.retry_limit;
    f.tries = 0;
    g_stats->rssi_reqs++;
    refresh_try(f.gen);
}

/* ---- the requests ----------------------------------------------------------------------- */

static uint32_t fixed_word(const wmi_parsed_ent *tlvs, uint32_t word)
{
    return wmi_tlv_view_word(wmi_tlv_view_of(tlvs), word * 4u);
}

static void stats_req_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    const uint32_t bitmap = fixed_word(tlvs, 1), vdev_id = fixed_word(tlvs, 2);
    const uint32_t mac0 = fixed_word(tlvs, 3), mac1 = fixed_word(tlvs, 4) & 0xFFFFu;
    const uint32_t pdev_id = fixed_word(tlvs, 5), period = fixed_word(tlvs, 6), retry = fixed_word(tlvs, 7);
    const uint32_t n = dev_count(dev);
    if (pdev_id > n) {
        g_stats->result = WLAN_STATS_RES_BAD_DEV;
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "wlan_stats: pdev id %d of %d devices", pdev_id, n);
        return;
    }
    uint32_t first, end;
    dev_span(dev, pdev_id, &first, &end);
    for (uint32_t d = first; d < end; d++) {
        wlan_stats_req &r = g_stats->req[d];
        r.pdev_id = pdev_id;
        r.vdev_id = vdev_id;
        r.peer_mac[0] = mac0;
        r.peer_mac[1] = mac1;
        r.retry_limit = retry;
        uint32_t b = bitmap;
        if (b & 1u << B_RSSI) {
            rssi_refresh_start(dev, r, b);
            b &= ~(1u << B_RSSI);
        }
        r.bitmap = b;
        r.period_ms = period;
        /* A device report also sets the period of the pdev's per-AC
         * air-time estimate (0 stops it). */
        if (b & 1u << B_DEV) {
            const wlan_pdev *pd = dev->pdevs[d];
            if (pd != nullptr && pd->wal_dev != nullptr)
                (void)pmlo_stats_period_set(pd->wal_dev, period);
        }
        (void)cmnos_timer_disarm(&r.timer);
        if (b == 0 && eff_bitmap(r) == 0)
            continue;
        wlan_stats_process(dev, d);
        if (period != 0)
            cmnos_timer_arm(&r.timer, (uint64_t)period * 1000u, 0);
    }
}

void wlan_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, const wmi_parsed_ent *tlvs)
{
    wlan_stats_call_record(cmd_id, fixed_word(tlvs, cmd_id == WLAN_STATS_REQ_CMDID ? 5 : 1), 0);
    if (dev == nullptr || g_stats == nullptr || tlvs == nullptr)
        return;
    if (cmd_id == WLAN_STATS_REQ_CMDID)
        stats_req_cmd(dev, tlvs);
    else if (cmd_id == WLAN_LINK_STATS_REQ_CMDID)
        wlan_link_stats_process(dev, fixed_word(tlvs, 1), fixed_word(tlvs, 2), fixed_word(tlvs, 3));
}

void wlan_stats_pdev_param(wlan_ctx *dev, uint32_t param_id, uint32_t pdev_id, uint32_t value)
{
    wlan_stats_call_record(0x10000u + param_id, pdev_id, value);
    if (dev == nullptr || g_stats == nullptr || pdev_id == 0 || pdev_id > WLAN_NUM_MACS)
        return;
    wlan_stats_req &r = g_stats->req[pdev_id - 1];
    switch (param_id) {
    case WLAN_STATS_PARAM_DEV:
    case WLAN_STATS_PARAM_VDEV:
    case WLAN_STATS_PARAM_PEER:
    case WLAN_STATS_PARAM_33: r.param[param_id - WLAN_STATS_PARAM_DEV] = value; break;
    case WLAN_STATS_PARAM_EXT_EVT: r.ext_evt = value != 0; break;
    case WLAN_STATS_PARAM_CONGESTION: r.congestion = value; break;
    case WLAN_STATS_PARAM_RETRY_BUMP: r.retry_bump_pct = value; break;
    default: return;
    }
    r.period_ms = 0;
    (void)cmnos_timer_disarm(&r.timer);
}

/* ---- big data ----------------------------------------------------------------------------- */

void wlan_stats_bigdata_req(wlan_ctx *dev, uint32_t vdev_id)
{
    (void)dev;
    wlan_stats_call_record(WLAN_STATS_BIGDATA_REQ, vdev_id, 0);
    if (vdev_id >= WLAN_MAX_VDEVS)
        return;
    const wlan_stats_src_vdev &v = g_src.vdev[vdev_id];
    wmi_evt_buf *e = stats_evt_alloc(WLAN_STATS_BIGDATA_BYTES);
    if (e == nullptr) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "BIGDATA ERR: mem alloc failed ");
        return;
    }
    const uint32_t w[WLAN_STATS_BIGDATA_BYTES / 4] = {
        hdr(WLAN_STATS_BIGDATA_TAG, 12),
        vdev_id,
        v.tsf_out_of_sync,
        v.ani_level,
        hdr(WMI_TLV_TAG_ARRAY_UINT32, 0),
        hdr(WMI_TLV_TAG_ARRAY_STRUC, 24),
        hdr(WLAN_STATS_BIGDATA_PWR_TAG, 20),
        (uint32_t)v.tx_pwr_data,
        (uint32_t)v.tx_pwr_dss,
        (uint32_t)v.tx_pwr_ofdm,
        v.bd_counter,
        v.kbps,
    };
    for (uint32_t i = 0; i < WLAN_STATS_BIGDATA_BYTES / 4; i++)
        put32(e->payload + 4 * i, w[i]);
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             "BIGDATA STATS: vdev_id=%d tsf_out_of_sync=%d ani=%d data_tx_pwr=%d tx_pwr[dss,ofdm]=%d,%d kbps=%d",
             vdev_id,
             v.tsf_out_of_sync,
             v.ani_level,
             (uint32_t)v.tx_pwr_data,
             (uint32_t)v.tx_pwr_dss,
             (uint32_t)v.tx_pwr_ofdm,
             v.kbps);
    wmi_event_send(e, WLAN_STATS_BIGDATA_EVENTID, WLAN_STATS_BIGDATA_BYTES);
}

/* ---- link statistics ------------------------------------------------------------------------ */

#define TAG_RADIO_FIXED 0x120u
#define TAG_RADIO_REC 0x123u
#define TAG_IFACE_FIXED 0x11Fu
#define TAG_IFACE_REC 0x127u
#define TAG_IFACE_AC 0x126u
#define TAG_IFACE_RATE 0x27Bu
#define TAG_IFACE_FINAL 0x44Cu
#define TAG_PEER_FIXED 0x121u
#define TAG_PEER_REC 0x125u
#define TAG_PEER_RATE 0x124u
#define RADIO_EVT_BYTES 380u
#define IFACE_EVT_BYTES 592u
#define PEER_RATES 16u
#define PEERS_PER_EVT 2u

/* A general buffer up to its size, a large event past it. */
static wmi_evt_buf *link_evt_alloc(uint32_t len, uint8_t **body)
{
    wmi_evt_buf *e =
        len <= WMI_EVT_PAYLOAD_MAX ? wmi_event_buf_alloc(WLAN_STATS_EVT_CLASS_ALT, len, 0) : wmi_event_alloc_large(len);
    if (e != nullptr)
        *body = len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data;
    return e;
}

/* The radio record the module keeps: radio id 0, 1 at byte 44, every
 * counter it does not fill zero. */
static void radio_stats(uint32_t req_id)
{
    static uint8_t blk[RADIO_EVT_BYTES];
    memset(blk, 0, sizeof(blk));
    put32(blk, hdr(TAG_RADIO_FIXED, 20));
    put32(blk + 4, req_id);
    put32(blk + 8, 1);
    put32(blk + 24, hdr(WMI_TLV_TAG_ARRAY_STRUC, 312));
    uint8_t *rec = blk + 28;
    put32(rec, hdr(TAG_RADIO_REC, 308));
    put32(rec + 4, 0);
    put32(rec + 44, 1);
    put32(blk + 28 + 312, hdr(WMI_TLV_TAG_ARRAY_STRUC, 36));
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             "radio_link_stats_process cur_pwr_state:%d next_pwr_state:%d",
             0,
             0);
    uint8_t *p = nullptr;
    wmi_evt_buf *e = link_evt_alloc(RADIO_EVT_BYTES, &p);
    if (e == nullptr) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "radio_link_stats_process no buffer");
        return;
    }
    memcpy(p, blk, sizeof(blk));
    wmi_event_send(e, WLAN_RADIO_LINK_STATS_EVENTID, RADIO_EVT_BYTES);
}

/* Whether the peer is listed in the vdev's peer statistics. */
static bool peer_listed(const wlan_vdev *v, const wlan_peer *p)
{
    if (p->vdev != v || p->peer_type == WLAN_PEER_TYPE_SKIPPED)
        return false;
    if (v->ic_opmode == WLAN_IC_OPMODE_STA)
        return p->peer_type != 0;
    if (v->ic_opmode == WLAN_IC_OPMODE_AP)
        return p->peer_type != WLAN_PEER_TYPE_BSS;
    return false;
}

static uint32_t listed_peers(wlan_ctx *dev, const wlan_vdev *v, wlan_peer **out, uint32_t max)
{
    uint32_t n = 0, idx = 0, next = 0;
    wlan_peer *p = nullptr;
    while (wlan_peer_get_next_all(dev, idx, &next, &p)) {
        if (peer_listed(v, p)) {
            if (out != nullptr && n < max)
                out[n] = p;
            n++;
        }
        idx = next + 1;
    }
    return n;
}

static void iface_stats(wlan_ctx *dev, uint32_t req_id, uint32_t vdev_id)
{
    wlan_vdev *v = vdev_in_use(dev, vdev_id);
    if (v == nullptr) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "_wlan_iface_link_stats_process: vdev is NULL");
        return;
    }
    uint8_t *p = nullptr;
    wmi_evt_buf *e = link_evt_alloc(IFACE_EVT_BYTES, &p);
    if (e == nullptr)
        return;
    uint8_t *const start = p;
    memset(p, 0, IFACE_EVT_BYTES);
    put32(p, hdr(TAG_IFACE_FIXED, 12));
    put32(p + 4, req_id);
    put32(p + 8, vdev_id);
    put32(p + 12, 8);
    p += 16;
    uint32_t valid = 0, idx = 0, next = 0;
    wlan_peer *pe = nullptr;
    while (wlan_peer_get_next_all(dev, idx, &next, &pe)) {
        if (peer_listed(v, pe) && peer_src(next)->rssi != WLAN_RSSI_NONE)
            valid++;
        idx = next + 1;
    }
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 116));
    put32(p + 4, hdr(TAG_IFACE_REC, 112));
    put32(p + 8, (valid + PEERS_PER_EVT - 1) / PEERS_PER_EVT);
    p += 4 + 116;
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 4 * 68));
    p += 4;
    for (uint32_t ac = 0; ac < 4; ac++, p += 68) {
        put32(p, hdr(TAG_IFACE_AC, 64));
        put32(p + 4, ac);
        put32(p + 8, g_src.vdev[vdev_id].tx_frames[ac]);
        put32(p + 12, g_src.vdev[vdev_id].retries[ac]);
    }
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 8 * 20));
    p += 4;
    for (uint32_t i = 0; i < 8; i++, p += 20)
        put32(p, hdr(TAG_IFACE_RATE, 16));
    put32(p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 12));
    put32(p + 4, hdr(TAG_IFACE_FINAL, 8));
    p += 16;
    wmi_event_send(e, WLAN_IFACE_LINK_STATS_EVENTID, (uint32_t)(p - start));
}

/* The peer events of one link-statistics request go out one at a time:
 * each event's send completion sends the next, so that a long peer list
 * never asks the WMI layer for more large buffers than it holds.  A new
 * request replaces the one in progress (its completions then end
 * nothing). */
struct peer_link_walk {
    wlan_ctx *dev;
    uint32_t req_id;
    uint32_t gen;
    uint32_t n;
    uint32_t next_ev;
    uint32_t events;
    struct {
        uint32_t type, mac_w[2], capinfo;
    } listed[WLAN_STATS_SRC_PEERS]; /* copies: a peer may go before its event */
};
static peer_link_walk g_plw;

static void peer_event_send(uint32_t gen);

static void peer_event_done(void *arg, uint32_t status)
{
    (void)status;
    peer_event_send((uint32_t)(uintptr_t)arg);
}

static void peer_event_send(uint32_t gen)
{
    peer_link_walk &w = g_plw;
    if (gen != w.gen || w.next_ev >= w.events)
        return;
    const uint32_t ev = w.next_ev++;
    const uint32_t left = w.n - ev * PEERS_PER_EVT;
    const uint32_t k = left < PEERS_PER_EVT ? left : PEERS_PER_EVT;
    const uint32_t len = 32u + 600u * k;
    uint8_t *p = nullptr;
    wmi_evt_buf *e = link_evt_alloc(len, &p);
    if (e == nullptr) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "peer_link_stats_process no buffer for event %d", ev + 1);
        w.next_ev = w.events;
        return;
    }
    memset(p, 0, len);
    put32(p, hdr(TAG_PEER_FIXED, 20));
    put32(p + 4, w.req_id);
    put32(p + 8, k);
    put32(p + 12, ev + 1);
    put32(p + 16, ev + 1 < w.events ? 1u : 0u);
    uint8_t *q = p + 24;
    put32(q, hdr(WMI_TLV_TAG_ARRAY_STRUC, 24u * k));
    q += 4;
    for (uint32_t i = 0; i < k; i++, q += 24) {
        const auto &pe = w.listed[ev * PEERS_PER_EVT + i];
        put32(q, hdr(TAG_PEER_REC, 20));
        put32(q + 4, pe.type);
        put32(q + 8, pe.mac_w[0]);
        put32(q + 12, pe.mac_w[1]);
        put32(q + 16, pe.capinfo);
        put32(q + 20, PEER_RATES);
    }
    put32(q, hdr(WMI_TLV_TAG_ARRAY_STRUC, 36u * PEER_RATES * k));
    q += 4;
    for (uint32_t i = 0; i < PEER_RATES * k; i++, q += 36)
        put32(q, hdr(TAG_PEER_RATE, 32));
    if (w.next_ev < w.events) {
        e->owner_cb = peer_event_done;
        e->owner_arg = (void *)(uintptr_t)gen;
    }
    wmi_event_send(e, WLAN_PEER_LINK_STATS_EVENTID, len);
}

static void peer_stats(wlan_ctx *dev, uint32_t req_id, uint32_t vdev_id)
{
    wlan_vdev *v = vdev_in_use(dev, vdev_id);
    if (v == nullptr) {
        WLAN_LOG(WLAN_STATS_LOG_MODULE, WLAN_STATS_LOG_ERR, "_wlan_iface_link_stats_process: vdev is NULL");
        return;
    }
    peer_link_walk &w = g_plw;
    w.gen++;
    static wlan_peer *found[WLAN_STATS_SRC_PEERS];
    const uint32_t total = listed_peers(dev, v, found, WLAN_STATS_SRC_PEERS);
    w.dev = dev;
    w.req_id = req_id;
    w.n = total < WLAN_STATS_SRC_PEERS ? total : WLAN_STATS_SRC_PEERS;
    w.events = (w.n + PEERS_PER_EVT - 1) / PEERS_PER_EVT;
    w.next_ev = 0;
    for (uint32_t i = 0; i < w.n; i++) {
        w.listed[i].type = found[i]->peer_type;
        w.listed[i].mac_w[0] = found[i]->mac_w[0];
        w.listed[i].mac_w[1] = found[i]->mac_w[1];
        w.listed[i].capinfo = found[i]->capinfo;
    }
    WLAN_LOG(WLAN_STATS_LOG_MODULE,
             WLAN_STATS_LOG_INFO,
             "total_num_peers:%d num_peer_stats_events:%d num_peer_in_event: %d",
             w.n,
             w.events,
             PEERS_PER_EVT);
    if (w.n == 0) {
        uint8_t *p = nullptr;
        wmi_evt_buf *e = link_evt_alloc(24, &p);
        if (e == nullptr)
            return;
        memset(p, 0, 24);
        put32(p, hdr(TAG_PEER_FIXED, 20));
        put32(p + 4, req_id);
        wmi_event_send(e, WLAN_PEER_LINK_STATS_EVENTID, 24);
        return;
    }
    peer_event_send(w.gen);
}

void wlan_link_stats_process(wlan_ctx *dev, uint32_t req_id, uint32_t type, uint32_t vdev_id)
{
    if (dev == nullptr)
        return;
    if (type & 1u)
        radio_stats(req_id);
    if (type & 2u)
        iface_stats(dev, req_id, vdev_id);
    if (type & 0xCu)
        peer_stats(dev, req_id, vdev_id);
}
