/*
 * The scan engine's channel congestion statistics, for automatic channel
 * selection.
 *
 * The scan scheduler calls wlan_scan_chan_stats_evt_hdlr with every scan
 * event (requester 9) on "WLAN RT0": a start, restart or resume clears the
 * statistics of every handle; a foreign channel's entry snapshots its
 * MAC's cycle, busy, transmit, receive and receive-for-us counters and
 * its good-FCS MPDU and FCS-error counts; its exit forms the differences
 * (the counters wrap at 2^32; after a WAL reset during the visit, from
 * zero) with the PHY's noise floor, logs them and,
 * for a request with first-word flag bit 4, sends the host a
 * channel-information event (0x4002).  A request that measures the
 * channels (second-word flag bit 0) also gets, at each entry, a
 * channel-information event of flags 2 with the counts there.  A visit
 * over 500 ms between entry and exit is counted.
 */
#include <cstring>

#include "phy/phyrf_bb.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_ut.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u
#define SCAN_LOG_ERR 1u

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

wal_pdev *handle_pdev(const wlan_scan_handle *h)
{
    const wlan_ctx *dev = h->mgr != nullptr ? h->mgr->dev : nullptr;
    wlan_pdev *p = dev != nullptr ? wlan_get_pdev(dev, h->mac_id) : nullptr;
    return p != nullptr ? p->wal_dev : nullptr;
}

bool read_counters(const wlan_scan_handle *h, uint32_t out[WLAN_SCAN_CC_WORDS])
{
    wal_pdev *pdev = handle_pdev(h);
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

void clear_all(wlan_scan_mgr *mgr)
{
    for (uint32_t i = 0; i < mgr->num_engines && i < WLAN_SCAN_MAX_ENGINES; i++) {
        wlan_scan_handle *h = mgr->handles[i];
        if (h == nullptr)
            continue;
        memset(h->cc_snap, 0, sizeof h->cc_snap);
        memset(h->cc_diff, 0, sizeof h->cc_diff);
        memset(h->cc_mpdu_snap, 0, sizeof h->cc_mpdu_snap);
        memset(h->cc_mpdu_diff, 0, sizeof h->cc_mpdu_diff);
        h->cc_valid = 0;
        h->cc_freq = 0;
    }
}

void stats_error(uint32_t code, const wlan_scan_event *e)
{
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_ERR,
             "AUTO_CHAN_EVT_HDNLR CURR_CHAN_STATS_ERROR error_code=%d (1:scan_handle NULL, 2:chan_freq 0), scan_id=%d, "
             "evt_mac_id=%d, type=0x%x, freq=0x%x",
             code,
             e->scan_id,
             0,
             e->type,
             e->freq);
}

/* True when the visit's differences were formed. */
bool foreign_exit(wlan_scan_handle *h, uint32_t freq)
{
    uint32_t now[WLAN_SCAN_CC_WORDS];
    if (!h->cc_valid || !read_counters(h, now))
        return false;
    /* A WAL reset during the visit restarted the MAC's channel counters:
     * they count from zero. */
    if (const wal_pdev *pdev = handle_pdev(h); pdev != nullptr && pdev->reset_stats.completed != h->cc_resets) {
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_CLEAR_CHAN_STATS due to PDEV:%d wal reset", h->mac_id);
        memset(h->cc_snap, 0, sizeof h->cc_snap);
    }
    for (uint32_t i = 0; i < WLAN_SCAN_CC_WORDS; i++)
        h->cc_diff[i] = now[i] - h->cc_snap[i];
    uint32_t rx[WLAN_SCAN_CC_RX_WORDS] = {};
    if (wal_pdev_rx_mpdu_counts(handle_pdev(h), rx) == 0)
        for (uint32_t i = 0; i < WLAN_SCAN_CC_RX_WORDS; i++)
            h->cc_mpdu_diff[i] = rx[i] - h->cc_mpdu_snap[i];
    else
        memset(h->cc_mpdu_diff, 0, sizeof h->cc_mpdu_diff);
    h->cc_valid = 0;
    const uint32_t visit = wlan_scan_time_ms() - h->cc_entry_ms;
    if (visit > WLAN_SCAN_CC_LONG_VISIT_MS)
        h->cc_long_visits++;
    wal_pdev *pdev = handle_pdev(h);
    const int32_t nf = phyrf_reset_BbResetCmd555_k1(pdev != nullptr ? pdev->phy : nullptr, 1);
    const bool send = (h->params.scan_flags & WLAN_SCAN_F_CHAN_STATS) != 0;
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "CHANNEL_CONGESTION_PRINTS cycle_cnt = %10u, busy = %10u, tx = %10u, rx = %10u, mr_rx = %10u, chan_freq= "
             "%d cca_measure|send_stats:0x%02x",
             h->cc_diff[0],
             h->cc_diff[1],
             h->cc_diff[2],
             h->cc_diff[3],
             h->cc_diff[4],
             freq,
             ((h->params.scan_flags2 & WLAN_SCAN_F2_MEASURE) ? 2u : 0u) | (send ? 1u : 0u));
    WLAN_LOG(SCAN_LOG_MODULE,
             SCAN_LOG_INFO,
             "MPDU_FCS_RX_CHAN_DIFF diff_mpdu = %10u, diff_fcs_err = %10u, mac_id = %d, pdev_id = %d",
             h->cc_mpdu_diff[0],
             h->cc_mpdu_diff[1],
             h->mac_id,
             h->mac_id + 1u);
    if (!send)
        return true;
    uint8_t block[WMI_CHAN_INFO_BLOCK_BYTES];
    wlan_scan_cc_block(h, freq, WLAN_SCAN_CC_FLAG_EXIT, nf, visit, h->cc_diff, h->cc_mpdu_diff, block);
    wlan_wmi_send_chan_info_event(block, nullptr);
    h->cc_sent++;
    return true;
}

}  // namespace

void wlan_scan_cc_block(const wlan_scan_handle *h, uint32_t freq, uint32_t flags, int32_t noise, uint32_t visit_ms,
                        const uint32_t cnt[WLAN_SCAN_CC_WORDS], const uint32_t rx[WLAN_SCAN_CC_RX_WORDS], uint8_t *out)
{
    static_assert(WLAN_SCAN_CC_BLOCK_WORDS * 4u == WMI_CHAN_INFO_BLOCK_BYTES, "the block is 92 bytes");
    memset(out, 0, WMI_CHAN_INFO_BLOCK_BYTES);
    const uint32_t w[] = {0,
                          freq,
                          flags,
                          (uint32_t)noise,
                          cnt[1],
                          cnt[0],
                          cnt[2],
                          cnt[3],
                          cnt[4],
                          h->vdev != nullptr ? h->vdev->vdev_id : h->params.vdev_id,
                          h->mac_id + 1u,
                          visit_ms,
                          h->cc_long_visits,
                          rx[0],
                          rx[1]};
    for (uint32_t i = 0; i < sizeof w / sizeof w[0]; i++)
        put32(out + 4 * i, w[i]);
}

/* The entry of a foreign channel: the counts there, and for a request
 * that measures the channels the entry report. */
static void foreign_entry(wlan_scan_handle *h, uint32_t freq)
{
    wal_pdev *pdev = handle_pdev(h);
    h->cc_valid = read_counters(h, h->cc_snap) ? 1u : 0u;
    h->cc_resets = pdev != nullptr ? pdev->reset_stats.completed : 0u;
    if (wal_pdev_rx_mpdu_counts(pdev, h->cc_mpdu_snap) != 0)
        memset(h->cc_mpdu_snap, 0, sizeof h->cc_mpdu_snap);
    h->cc_entry_ms = wlan_scan_time_ms();
    h->cc_freq = freq;
    if (!h->cc_valid || !(h->params.scan_flags2 & WLAN_SCAN_F2_MEASURE))
        return;
    const int32_t nf = phyrf_reset_BbResetCmd555_k1(pdev != nullptr ? pdev->phy : nullptr, 1);
    uint8_t block[WMI_CHAN_INFO_BLOCK_BYTES];
    wlan_scan_cc_block(h, freq, WLAN_SCAN_CC_FLAG_ENTRY, nf, 0, h->cc_snap, h->cc_mpdu_snap, block);
    wlan_wmi_send_chan_info_event(block, nullptr);
    h->cc_sent++;
}

void wlan_scan_chan_stats_evt_hdlr(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg)
{
    auto *mgr = static_cast<wlan_scan_mgr *>(arg);
    if (sch == nullptr || evt == nullptr || mgr == nullptr)
        return;
    switch (evt->type) {
    case WLAN_SCAN_EVT_STARTED:
    case WLAN_SCAN_EVT_RESTARTED:
    case WLAN_SCAN_EVT_RESUMED:
        clear_all(mgr);
        wlan_scan_ut_monitor_evt(evt, 0);
        return;
    case WLAN_SCAN_EVT_COMPLETED: {
        wlan_scan_handle *h = wlan_scan_mgr_get_handle(mgr, 0);
        if (h != nullptr)
            h->cc_completions++;
        return;
    }
    case WLAN_SCAN_EVT_FOREIGN_CHAN:
    case WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT: break;
    default: return;
    }
    wlan_scan_handle *h = wlan_scan_mgr_get_handle(mgr, 0);
    if (h == nullptr) {
        stats_error(1, evt);
        return;
    }
    uint32_t freq = evt->freq;
    if (freq == 0) {
        const wlan_vdev *v = wlan_vdev_get(evt->vdev_id);
        freq = v != nullptr && v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
    }
    if (freq == 0) {
        stats_error(2, evt);
        return;
    }
    if (evt->type == WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT) {
        /* The host-scan monitor counts the good-FCS MPDUs of the visit. */
        if (foreign_exit(h, freq))
            wlan_scan_ut_monitor_evt(evt, h->cc_mpdu_diff[0]);
        return;
    }
    foreign_entry(h, freq);
}
