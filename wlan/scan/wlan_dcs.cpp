/*
 * DCS interference detection.
 *
 * Device parameter 36 (wlan_dcs_enable_set) sets a MAC's enable bitmap
 * (bit 0 CW, bit 1 WLAN interference, bit 4 WAL's OBSS/AWGN detection)
 * and runs the MAC's DCS timer every second while it is non-zero; the
 * device command 0x4021 (wlan_dcs_wlan_intf_period_set) runs it at the
 * host's WLAN-interference period instead.  Each round of the timer reads
 * the PHY's CW interferer level and, after three high readings in a row,
 * sends the host a CW event; with WLAN interference on it sends the MAC's
 * counter differences as a WLAN event.  WAL's AWGN and OBSS reports
 * arrive as pdev event 0x10000000 and go out as AWGN and OBSS events.
 * Every event is DCS event 0x1D006.  All on "WLAN RT0": the parameter and
 * command handlers, the timer and WAL's pdev events.
 */
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_dcs_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_phy.h"
#include "wal/wal_phy_dev_hw.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev_bcn_track.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_DCS_LOG_MODULE 20u
#define WLAN_DCS_LOG_INFO 3u
#define WLAN_DCS_LOG_ERR 1u

/* WAL's configuration of the WLAN-interference statistics. */
#define WLAN_DCS_WAL_CFG_WLAN_INTF 19u
/* The CW test: a reading from this level up to 0 dBm is high; the third
 * high reading in a row sends the event. */
#define WLAN_DCS_CW_HIGH_DBM (-71)
#define WLAN_DCS_CW_ROUNDS 2u
/* The longest period a timer holds (µs in 32 bits of the timer's
 * arithmetic on the target). */
#define WLAN_DCS_MAX_PERIOD_US 0xFFFFFFFFull

static wlan_dcs_calls g_wlan_dcs_calls;
static wlan_dcs_ctx g_dcs[WLAN_DCS_MACS];

static void dcs_timer_fn(cmnos_timer *t, uint32_t arg);

static wlan_dcs_ctx *dcs_ctx(wlan_ctx *dev, uint32_t mac)
{
    if (mac >= WLAN_DCS_MACS)
        return nullptr;
    wlan_dcs_ctx *c = &g_dcs[mac];
    if (!c->timer_ready) {
        cmnos_timer_init(&c->timer);
        cmnos_timer_setfn(&c->timer, dcs_timer_fn, mac);
        c->timer_ready = 1;
    }
    c->mac = mac;
    if (dev != nullptr)
        c->dev = dev;
    return c;
}

/* The timer lives on the list of the thread that arms it ("WLAN RT0");
 * a caller without a timer list (a test playing the thread) only records
 * the period and runs the rounds itself. */
static void dcs_disarm(wlan_dcs_ctx *c)
{
    if (c->timer_blk != nullptr)
        (void)cmnos_timer_disarm_on(c->timer_blk, &c->timer);
    c->timer_blk = nullptr;
    c->armed_us = 0;
}

static void dcs_arm(wlan_dcs_ctx *c, uint64_t us)
{
    dcs_disarm(c);
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (cmnos_thread_has_timers(blk)) {
        cmnos_timer_arm_on(blk, &c->timer, us, 1);
        c->timer_blk = blk;
    }
    c->armed_us = us;
}

static wal_pdev *dcs_wal_pdev(const wlan_dcs_ctx *c)
{
    wlan_pdev *p = c->dev != nullptr ? wlan_get_pdev(c->dev, c->mac) : nullptr;
    if (p != nullptr && p->wal_dev != nullptr)
        return p->wal_dev;
    return c->mac < WAL_SOC_MAX_PDEVS ? wal_soc_get_pdev(c->mac) : nullptr;
}

void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t enable, uint32_t period_ms)
{
    g_wlan_dcs_calls.cmds++;
    if (pdev_id < 32u)
        g_wlan_dcs_calls.cmd_pdev_ids |= 1u << pdev_id;
    g_wlan_dcs_calls.last_word2 = period_ms;
    /* The host names a MAC as its index + 1. */
    if (pdev_id == 0 || pdev_id > WLAN_DCS_MACS)
        return;
    (void)wlan_dcs_wlan_intf_period_set(dev, enable, period_ms, pdev_id - 1u);
}

void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx)
{
    g_wlan_dcs_calls.enables++;
    g_wlan_dcs_calls.last_enable = value;
    g_wlan_dcs_calls.last_enable_idx = pdev_idx;
    const uint32_t mac = pdev_idx != 0 ? pdev_idx - 1u : 0u;
    wlan_dcs_ctx *c = dcs_ctx(dev, mac);
    if (c == nullptr || c->enable == value)
        return;
    wal_pdev *pdev = dcs_wal_pdev(c);
    c->enable = value;
    if (value == 0 && c->period_ms == 0) {
        dcs_disarm(c);
        c->cw_count = 0;
    } else if (value != 0 && c->period_ms == 0) {
        dcs_arm(c, WLAN_DCS_TIMER_US);
    }
    /* Bit 4 switches WAL's OBSS/AWGN detection of the device's MAC. */
    if (pdev != nullptr)
        (void)wal_pdev_obss_int_config(pdev, WAL_PDEV_ATTR_OBSS_DET, (value >> 4) & 1u);
}

int32_t wlan_dcs_wlan_intf_period_set(wlan_ctx *dev, uint32_t enable, uint32_t period_ms, uint32_t mac)
{
    wlan_dcs_ctx *c = dcs_ctx(dev, mac);
    if (c == nullptr)
        return -1;
    /* While a period runs only a disable passes. */
    if (c->period_ms != 0 && enable != 0)
        return -1;
    const uint64_t us = (uint64_t)period_ms * 1000u;
    if (enable != 0 && (period_ms == 0 || us > WLAN_DCS_MAX_PERIOD_US)) {
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_ERR,
                 "WLAN_DCS_DBGID_PERIOD_REFUSED period_ms = %u mac = %d",
                 period_ms,
                 mac);
        return -1;
    }
    wal_pdev *pdev = dcs_wal_pdev(c);
    if (pdev != nullptr)
        (void)wal_pdev_obss_int_config(pdev, WLAN_DCS_WAL_CFG_WLAN_INTF, enable);
    if (enable == 0) {
        c->period_ms = 0;
        c->periodic = 0;
        /* The CW and WLAN tests of the enable bitmap go on at their own
         * rate. */
        if (c->enable != 0)
            dcs_arm(c, WLAN_DCS_TIMER_US);
        else
            dcs_disarm(c);
        return 0;
    }
    c->periodic = WLAN_DCS_PERIODIC_BITS;
    c->period_ms = period_ms;
    dcs_arm(c, us);
    return 0;
}

const wlan_dcs_calls *wlan_dcs_calls_get(void) { return &g_wlan_dcs_calls; }

void wlan_dcs_calls_reset(void)
{
    g_wlan_dcs_calls = wlan_dcs_calls{};
    for (wlan_dcs_ctx &c : g_dcs) {
        dcs_disarm(&c);
        c = wlan_dcs_ctx{};
    }
    g_wlan_dcs_awgn_skip = 0;
    g_wlan_dcs_awgn_test_bitmap = 0;
}

const wlan_dcs_ctx *wlan_dcs_ctx_get(uint32_t mac) { return mac < WLAN_DCS_MACS ? &g_dcs[mac] : nullptr; }

/* ---- WAL interference reports ------------------------------------------------------ */

uint32_t g_wlan_dcs_awgn_skip;
uint32_t g_wlan_dcs_awgn_test_bitmap;

static void dcs_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t wlan_dcs_intf_event_build(uint8_t *out, uint32_t type, uint32_t pdev_id, uint32_t width, uint32_t mhz,
                                   uint32_t cfreq0, uint32_t cfreq1, uint32_t bitmap)
{
    if (type != WLAN_DCS_TYPE_AWGN && type != WLAN_DCS_TYPE_OBSS)
        return 0;
    const uint32_t arr = WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0);
    uint32_t w[14];
    uint32_t n = 0;
    w[n++] = WMI_TLV_HDR(WLAN_DCS_TAG_FIXED, 12);
    w[n++] = type;
    w[n++] = pdev_id;
    w[n++] = 0;   /* reserved */
    w[n++] = arr; /* no CW record */
    w[n++] = arr; /* no WLAN statistics */
    if (type == WLAN_DCS_TYPE_OBSS)
        w[n++] = arr; /* no AWGN record */
    w[n++] = WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 24);
    w[n++] = WMI_TLV_HDR(type == WLAN_DCS_TYPE_OBSS ? WLAN_DCS_TAG_OBSS : WLAN_DCS_TAG_AWGN, 20);
    w[n++] = width;
    w[n++] = mhz;
    w[n++] = cfreq0;
    w[n++] = cfreq1;
    w[n++] = bitmap;
    for (uint32_t i = 0; i < n; i++)
        dcs_put32(out + 4 * i, w[i]);
    return 4 * n;
}

uint32_t wlan_dcs_cw_event_build(uint8_t *out, uint32_t pdev_id, uint32_t mhz)
{
    const uint32_t w[] = {WMI_TLV_HDR(WLAN_DCS_TAG_FIXED, 12),
                          WLAN_DCS_TYPE_CW,
                          pdev_id,
                          0, /* reserved */
                          WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 8),
                          WMI_TLV_HDR(WLAN_DCS_TAG_CW, 4),
                          mhz,
                          WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0),
                          WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0)};
    for (uint32_t i = 0; i < sizeof w / sizeof w[0]; i++)
        dcs_put32(out + 4 * i, w[i]);
    return sizeof w;
}

uint32_t wlan_dcs_wlan_event_build(uint8_t *out, uint32_t pdev_id, const uint32_t stats[WLAN_DCS_WLAN_STATS])
{
    uint32_t n = 0;
    auto put = [&](uint32_t v) {
        dcs_put32(out + 4 * n, v);
        n++;
    };
    put(WMI_TLV_HDR(WLAN_DCS_TAG_FIXED, 12));
    put(WLAN_DCS_TYPE_WLAN);
    put(pdev_id);
    put(0); /* reserved */
    put(WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0));
    put(WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 4u * (WLAN_DCS_WLAN_STATS + 1u)));
    put(WMI_TLV_HDR(WLAN_DCS_TAG_WLAN, 4u * WLAN_DCS_WLAN_STATS));
    for (uint32_t i = 0; i < WLAN_DCS_WLAN_STATS; i++)
        put(stats[i]);
    put(WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0));
    return 4 * n;
}

/* An event buffer from the high-priority class, else class 2. */
static wmi_evt_buf *dcs_evt_alloc(uint32_t len)
{
    wmi_evt_buf *e = wmi_event_alloc(3, len);
    if (e == nullptr)
        e = wmi_event_alloc(2, len);
    if (e == nullptr)
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "WMI_EVENT_ALLOC_FAILURE EventId = 0x%x",
                 WMI_DCS_INTERFERENCE_EVENTID);
    return e;
}

static uint32_t dcs_send_bytes(const uint8_t *buf, uint32_t len)
{
    wmi_evt_buf *e = dcs_evt_alloc(len);
    if (e == nullptr)
        return 2;
    memcpy(e->payload, buf, len);
    wmi_event_send(e, WMI_DCS_INTERFERENCE_EVENTID, len);
    return 0;
}

static uint32_t dcs_send(const wal_pdev *pdev, uint32_t type, uint32_t bitmap)
{
    const wal_channel &c = pdev->cur_chan;
    const uint32_t width = wlan_phymode_to_width_code(c.phy_mode, 0);
    uint8_t buf[WLAN_DCS_OBSS_BYTES];
    const uint32_t len = wlan_dcs_intf_event_build(
        buf, type, pdev->mac_id + 1u, width, c.mhz, c.band_center_freq1, c.band_center_freq2, bitmap);
    wmi_evt_buf *e = dcs_evt_alloc(len);
    if (e == nullptr)
        return 2;
    memcpy(e->payload, buf, len);
    if (type == WLAN_DCS_TYPE_OBSS)
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM sent chan_freq = %d center_freq0 = %d center_freq1 = %d "
                 "channel_width = 0x%x bitmap = 0x%x\n",
                 c.mhz,
                 c.band_center_freq1,
                 c.band_center_freq2,
                 width,
                 bitmap);
    else
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM sent chan_freq = %d center_freq0 = %d center_freq1 = %d "
                 "channel_width = 0x%x bitmap = 0x%x\n",
                 c.mhz,
                 c.band_center_freq1,
                 c.band_center_freq2,
                 width,
                 bitmap);
    wmi_event_send(e, WMI_DCS_INTERFERENCE_EVENTID, len);
    return 0;
}

void wlan_dcs_intf_evt_hdlr(uint32_t mac, const wal_pdev_intf_event *evt)
{
    wlan_dcs_ctx *c = dcs_ctx(nullptr, mac);
    wal_pdev *pdev = c != nullptr ? dcs_wal_pdev(c) : nullptr;
    if (pdev == nullptr || evt == nullptr)
        return;
    WLAN_LOG(WLAN_DCS_LOG_MODULE,
             WLAN_DCS_LOG_INFO,
             "AWGN_INT_DBG pdev_id = %d seg = 0x%x bw_drop = %d pkt_drop = %d intr_type = 0x%x oss_cca_seg = 0x%x\n",
             mac,
             evt->seg,
             evt->bw_drop,
             evt->pkt_drop,
             evt->intr_type,
             evt->oss_cca_seg);
    if (evt->intr_type & WLAN_DCS_TYPE_OBSS)
        (void)dcs_send(pdev, WLAN_DCS_TYPE_OBSS, evt->oss_cca_seg);
    if (evt->intr_type & WLAN_DCS_TYPE_AWGN) {
        if (g_wlan_dcs_awgn_skip)
            WLAN_LOG(WLAN_DCS_LOG_MODULE, WLAN_DCS_LOG_INFO, "AWGN_INT_DBG BREL_CAP_DCS_AGWNIM Skip DCS Event \n");
        else
            (void)dcs_send(pdev, WLAN_DCS_TYPE_AWGN, evt->seg);
    }
}

/* Pdev event 0x10000000, delivered on the pdev's owning thread. */
static void dcs_pdev_evt(void *pdev, void *evt, void *arg)
{
    (void)arg;
    const wal_pdev *p = (const wal_pdev *)pdev;
    const wal_pdev_event *e = (const wal_pdev_event *)evt;
    if (p == nullptr || e == nullptr)
        return;
    wal_pdev_intf_event r;
    memcpy(&r, e->payload, sizeof(r));
    wlan_dcs_intf_evt_hdlr(p->mac_id, &r);
}

void wlan_dcs_attach(void)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev != nullptr)
            (void)wal_pdev_register_event_handler(pdev, dcs_pdev_evt, nullptr, WAL_PDEV_EVT_HW_STATS);
    }
}

/* ---- the timer ---------------------------------------------------------------------- */

/* The MAC's counters for the WLAN-interference words: cycle, busy,
 * transmit, receive, receive-for-us. */
static bool dcs_counters(wal_pdev *pdev, uint32_t out[5])
{
    uint32_t w[WAL_CU_WORDS] = {};
    if (pdev == nullptr || wal_pdev_get_cca_counters_ext(pdev, w) != 0)
        return false;
    out[0] = w[WAL_CU_CYCLE];
    out[1] = w[WAL_CU_BUSY];
    out[2] = w[WAL_CU_TX];
    out[3] = w[WAL_CU_RX];
    out[4] = w[WAL_CU_MY_RX];
    return true;
}

/* One round of the CW test: 1 when the round ends here. */
static uint32_t dcs_cw_round(wlan_dcs_ctx *c, wal_pdev *pdev, uint32_t pdev_id)
{
    const int32_t dbm = phyrf_reset_BbResetCmd555_k1(pdev != nullptr ? pdev->phy : nullptr, 0);
    if (dbm >= WLAN_DCS_CW_HIGH_DBM && dbm <= 0)
        c->cw_count++;
    else
        c->cw_count = 0;
    if (c->cw_count > WLAN_DCS_CW_ROUNDS) {
        WLAN_LOG(WLAN_DCS_LOG_MODULE, WLAN_DCS_LOG_INFO, "WLAN_DCS_DBGID_TIMER  0x%x", c->cw_count);
        uint8_t buf[WLAN_DCS_CW_BYTES];
        const uint32_t len = wlan_dcs_cw_event_build(buf, pdev_id, pdev->cur_chan.mhz);
        if (dcs_send_bytes(buf, len) == 0) {
            c->cw_events++;
            WLAN_LOG(WLAN_DCS_LOG_MODULE, WLAN_DCS_LOG_INFO, "WLAN_DCS_DBGID_WMI_CWINT  0x%x", c->cw_events);
        }
        c->cw_count = 0;
        return 0;
    }
    return c->cw_count >= 1 ? 1u : 0u;
}

/* The TSF of the MAC's up station on the home channel; without one the
 * MAC's own TSF. */
static uint64_t dcs_tsf(const wlan_dcs_ctx *c, wal_pdev *pdev)
{
    for (uint32_t i = 0; c->dev != nullptr && i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = c->dev->vdev_tbl[i];
        if (v == nullptr || v->mac_id != c->mac || !v->is_up || v->ic_opmode != WLAN_IC_OPMODE_STA ||
            v->wal_vdev_ptr == nullptr)
            continue;
        if (v->bss_info != nullptr && v->bss_info->chan_mhz != pdev->cur_chan.mhz)
            continue;
        return wal_vdev_get_tsf64(v->wal_vdev_ptr);
    }
    return wal_pdev_get_global_tsf64(pdev);
}

/* The fifteen words: cycle, busy, transmit, receive and receive-for-us
 * differences, the noise floor, the home MHz, the CW and WLAN event
 * counts, the TSF's low word, the TSF difference since the last round
 * (at most 2^32 - 1),
 * the good-FCS MPDUs and the FCS errors since the last round (the pdev's
 * receive counts, cleared as they are read), two words 0. */
static void dcs_wlan_round(wlan_dcs_ctx *c, wal_pdev *pdev, uint32_t pdev_id)
{
    uint32_t now[5];
    if (!dcs_counters(pdev, now))
        return;
    uint32_t st[WLAN_DCS_WLAN_STATS] = {};
    /* Differences since the last round (the counters wrap at 2^32). */
    for (uint32_t i = 0; i < 5; i++)
        st[i] = c->have_prev ? now[i] - c->prev[i] : 0u;
    memcpy(c->prev, now, sizeof c->prev);
    const uint64_t tsf = dcs_tsf(c, pdev);
    st[9] = (uint32_t)tsf;
    const uint64_t dt = c->have_prev && tsf >= c->prev_tsf ? tsf - c->prev_tsf : 0u;
    st[10] = dt > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)dt;
    c->prev_tsf = tsf;
    c->have_prev = 1;
    uint32_t rx[WAL_RX_MPDU_WORDS] = {};
    (void)wal_pdev_rx_mpdu_counts_clear(pdev, rx);
    st[11] = rx[0];
    st[12] = rx[1];
    st[5] = (uint32_t)phyrf_reset_BbResetCmd555_k1(pdev->phy, 1);
    st[6] = pdev->cur_chan.mhz;
    st[7] = c->cw_events;
    st[8] = c->wlan_events + 1u;
    uint8_t buf[WLAN_DCS_WLAN_BYTES];
    const uint32_t len = wlan_dcs_wlan_event_build(buf, pdev_id, st);
    if (dcs_send_bytes(buf, len) != 0)
        return;
    c->wlan_events++;
    WLAN_LOG(WLAN_DCS_LOG_MODULE, WLAN_DCS_LOG_INFO, "WLAN_DCS_DBGID_WMI_WLAN_INT  0x%x", c->wlan_events);
}

void wlan_dcs_timer_hdlr(uint32_t mac)
{
    wlan_dcs_ctx *c = dcs_ctx(nullptr, mac);
    if (c == nullptr || (c->enable == 0 && c->periodic == 0))
        return;
    wal_pdev *pdev = dcs_wal_pdev(c);
    if (pdev == nullptr || c->dev == nullptr || wlan_pdev_up_vdev_count(c->dev, mac) == 0)
        return;
    c->rounds++;
    const uint32_t pdev_id = mac + 1u;
    if ((c->enable & WLAN_DCS_EN_CW) && dcs_cw_round(c, pdev, pdev_id) != 0)
        return;
    if ((c->enable & WLAN_DCS_EN_WLAN) || (c->periodic & WLAN_DCS_EN_WLAN))
        dcs_wlan_round(c, pdev, pdev_id);
}

static void dcs_timer_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    wlan_dcs_timer_hdlr(arg);
}

/* ---- unit test (module 24) ------------------------------------------------------------ */

void wlan_dcs_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    if (num_args < 2 || args == nullptr) {
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG unit_test wrong param  num_args = %d args[0] = %d\n",
                 num_args,
                 num_args != 0 && args != nullptr ? args[0] : 0u);
        return;
    }
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    const uint32_t mac = v != nullptr && v->mac_id < WLAN_DCS_MACS ? v->mac_id : 0u;
    wlan_dcs_ctx *c = dcs_ctx(v != nullptr ? v->dev : nullptr, mac);
    wal_pdev *pdev = c != nullptr ? dcs_wal_pdev(c) : nullptr;
    switch (args[0]) {
    case 1:
        g_wlan_dcs_awgn_test_bitmap = args[1];
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG unit_test command invoked num_args = %d vdev_id = %d e_mac_id = %d pmac_id = %d "
                 "g_chan_bw_interference_bitmap = %d\n",
                 num_args,
                 vdev_id,
                 mac,
                 mac,
                 args[1]);
        if (pdev != nullptr)
            (void)dcs_send(pdev, WLAN_DCS_TYPE_AWGN, args[1]);
        return;
    case 2:
        g_wlan_dcs_awgn_skip = args[1];
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG unit_test command invoked num_args = %d vdev_id = %d e_mac_id = %d pmac_id = %d "
                 "g_skip_awgn_dcs_evt = %d\n",
                 num_args,
                 vdev_id,
                 mac,
                 mac,
                 args[1]);
        return;
    case 3:
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "OBSS_INT_DBG unit_test command invoked num_args = %d vdev_id = %d e_mac_id = %d pmac_id = %d "
                 "chan_bw_interference_bitmap = %d\n",
                 num_args,
                 vdev_id,
                 mac,
                 mac,
                 args[1]);
        if (pdev != nullptr)
            (void)dcs_send(pdev, WLAN_DCS_TYPE_OBSS, args[1]);
        return;
    default:
        WLAN_LOG(WLAN_DCS_LOG_MODULE,
                 WLAN_DCS_LOG_INFO,
                 "AWGN_INT_DBG unit_test wrong param  num_args = %d args[0] = %d\n",
                 num_args,
                 args[0]);
        return;
    }
}
