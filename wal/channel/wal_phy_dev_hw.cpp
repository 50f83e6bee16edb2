/*
 * AWGN and OBSS interference detection (see wal_phy_dev_hw.h).
 *
 * One pass: the check (wal_pdev_interference_check) runs only on the home
 * channel of a 5 or 6 GHz pdev; it measures the segments
 * (wal_pdev_interference_measure), which keeps a seven-pass history of the
 * AWGN and the OBSS segments and confirms them when every pass of the
 * history agrees; then the check applies or undoes the AWGN mitigations
 * through the WHAL and publishes a report when the confirmed bitmaps
 * change.  The confirmed AWGN bitmap also returns to 0 on the first pass
 * whose history no longer agrees, so a mitigation ends with its noise.
 */
#include "wal/wal_phy_dev_hw.h"

#include <cstddef>
#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "whal/whal_cca.h"
#include "whal/whal_xmit_control.h"

#define WAL_INTF_LOG_MODULE 5u
#define WAL_INTF_LOG_INFO 3u
// Marks a transmit or receive share that could not be computed. It is larger than any limit in the
// byte-wide configuration, so "greater than" tests against it hold.
#define WAL_INTF_INVALID 0xFFFFFFFFu
/* A segment busier than this (percent) is AWGN. */
#define WAL_INTF_AWGN_ED_MU 95u
// The bw_drop value for "no configured drop"; 0 is a real bandwidth code.
#define WAL_INTF_BW_NONE 15u

/* Configuration the image starts with: AWGN detection on, below a 10 %
 * own share; OBSS detection off until the WLAN layer enables it. */
#define WAL_INTF_DEFAULTS                                                                                              \
    {                                                                                                                  \
        .awgn_det_enabled = 1, .awgn_tx_rx_limit = 10, .bw_drop = WAL_INTF_BW_NONE                                     \
    }
// One state per MAC, indexed by mac_id. Each entry needs the initialiser: a zeroed one would have
// bw_drop 0, which configured_drops takes as a request for code 0. Fields not named start at 0,
// and prev_cycle 0 makes the first pass a baseline pass.
static wal_pdev_intf_state g_wal_pdev_intf[WAL_INTF_MACS] = {WAL_INTF_DEFAULTS, WAL_INTF_DEFAULTS, WAL_INTF_DEFAULTS};

wal_pdev_intf_state *wal_pdev_intf(const wal_pdev *pdev)
{
    // Keeps mac_id inside the array. The null return also covers a null pdev, so callers test only
    // the state before they use pdev.
    if (pdev == nullptr || pdev->mac_id >= WAL_INTF_MACS)
        return nullptr;
    return &g_wal_pdev_intf[pdev->mac_id];
}

void wal_pdev_intf_reset(wal_pdev *pdev)
{
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr)
        return;
    // Clears every byte from prev_ms up to, but not including, obss_det_enabled. The order of the
    // members is therefore part of this function: a field moved into the range is lost on each
    // reset, and one moved out survives it.
    const size_t from = offsetof(wal_pdev_intf_state, prev_ms);
    const size_t to = offsetof(wal_pdev_intf_state, obss_det_enabled);
    memset((uint8_t *)s + from, 0, to - from);
}

// The two ranges leave a gap, so 5922 MHz is in neither band, and 2.4 GHz channels fail both
// tests.
static bool intf_band(uint32_t mhz) { return (mhz >= 4900 && mhz <= 5920) || (mhz >= 5925 && mhz <= 7125); }

// A depth of 0 must not get through: confirm_obss would AND no slots at all and confirm all 32
// bits. The upper limit keeps the window within the ring.
static uint32_t clamp_hist(uint8_t v) { return v < 1 ? 1u : v > WAL_INTF_HIST ? WAL_INTF_HIST : v; }

// The code is the base-2 logarithm of the number of 20 MHz segments: 0 for 20 MHz, 1 for 40 and 2
// for 80.
static uint32_t chan_bw_code(const wal_pdev *pdev) { return whal_xmit_mode_table_lookup(pdev->cur_chan.phy_mode); }

// Writes log lines only, and only with debug on; it changes no field of the state.
void wal_pdev_obss_pifs_reset(wal_pdev *pdev, uint32_t state)
{
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr || !s->debug)
        return;
    WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "OBSS_INT_DBG obss_pifs_int_bmap = 0x%x pifs_deted = %d", 0u, 0u);
    WLAN_LOG(WAL_INTF_LOG_MODULE,
             WAL_INTF_LOG_INFO,
             "OBSS_INT_DBG obss_pifs_int_bmap = 0x%x pifs_based_int_detected = %d pifs_state = 0x%x",
             0u,
             0u,
             state);
    WLAN_LOG(WAL_INTF_LOG_MODULE,
             WAL_INTF_LOG_INFO,
             "OBSS_INT_DBG obss_cur_int_seg = 0x%xobss_int_type  = %d",
             s->obss_new_seg,
             0u);
}

/* ---- measurement ------------------------------------------------------------------------ */

static void measure_first(wal_pdev *pdev, wal_pdev_intf_state *s, uint32_t nseg, uint32_t cycle, uint32_t tx,
                          uint32_t rx, uint32_t now)
{
    // If any counter reads 0 the baseline is not taken. prev_cycle then stays 0 and the next pass
    // comes here again.
    if (cycle != 0 && tx != 0 && rx != 0) {
        s->prev_cycle = cycle;
        s->prev_tx = tx;
        s->prev_rx = rx;
    }
    for (uint32_t i = 0; i < nseg; i++) {
        s->prev_seg[i] = whal_get_seg_busy(pdev->whal, i);
        if (s->debug && (s->cca_puncture_bitmap >> i & 1u))
            WLAN_LOG(WAL_INTF_LOG_MODULE,
                     WAL_INTF_LOG_INFO,
                     "AWGN_INT_DBG  cca_puncture_bitmap = 0x%x  sec_cca_reg_idx = %d\n",
                     s->cca_puncture_bitmap,
                     i);
        if (s->debug)
            WLAN_LOG(WAL_INTF_LOG_MODULE,
                     WAL_INTF_LOG_INFO,
                     "AWGN_INT_DBG awgn_cur_sec_cca_counter  = %d sec_cca_reg_idx = %d\n",
                     s->prev_seg[i],
                     i);
    }
    if (s->debug)
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG cycle_cnt  = %d tx_cnt = %d rx_cnt = %d\n",
                 cycle,
                 tx,
                 rx);
    s->prev_ms = now;
}

/* Shares of the own transmit and receive time; false when the pass has
 * no cycles to measure against. */
static bool measure_shares(wal_pdev_intf_state *s, const uint8_t *cfg, uint32_t cycle, uint32_t tx, uint32_t rx)
{
    // Returns true although no share is known, so the segments are still measured. The invalid
    // shares keep them from being marked, and the previous counters stay as the baseline for a
    // later pass.
    if (cycle == 0 || tx == 0 || rx == 0) {
        s->tx_prop = s->rx_prop = WAL_INTF_INVALID;
        s->obss_rest_ed_mu_thres = 0;
        return true;
    }
    const uint32_t cc_diff = cycle - s->prev_cycle;
    // The cycle counter went backwards, so the differences mean nothing for this pass. The
    // baselines below are still moved to the new values, which lets the next pass compute shares
    // again.
    if (cycle < s->prev_cycle) {
        s->tx_prop = s->rx_prop = WAL_INTF_INVALID;
    } else if (cc_diff == 0) {
        return false;
    } else {
        // The product is taken in 64 bits because a difference above about 42.9 million times 100
        // overflows 32. A tx step of 5,000,000 in 50,000,000 cycles gives 10 percent.
        s->tx_prop = (uint32_t)((uint64_t)(tx - s->prev_tx) * 100u / cc_diff);
        s->rx_prop = (uint32_t)((uint64_t)(rx - s->prev_rx) * 100u / cc_diff);
    }
    // A tenth of the time not spent transmitting, with the configured value as its floor: tx_prop
    // 40 gives 6, and a configured minimum of 8 would raise it to 8.
    const uint32_t thres = (100u - s->tx_prop) / 10u;
    s->obss_rest_ed_mu_thres = thres > cfg[WAL_INTF_CFG_REST_MIN_ED_MU] ? thres : cfg[WAL_INTF_CFG_REST_MIN_ED_MU];
    s->prev_cycle = cycle;
    s->prev_tx = tx;
    s->prev_rx = rx;
    if (s->debug) {
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG tx_prop = %lu rx_prop = %lu cc_diff = %lu obss_det_ed_mu_thres1 = %d "
                 "obss_det_ed_mu_thres2 = %d obss_rest_ed_mu_thres = %lu obss_rest_max_tx_prop = %d "
                 "obss_rest_min_ed_mu_thres = %d",
                 s->tx_prop,
                 s->rx_prop,
                 cc_diff,
                 cfg[WAL_INTF_CFG_THRES1],
                 cfg[WAL_INTF_CFG_THRES2],
                 s->obss_rest_ed_mu_thres,
                 cfg[WAL_INTF_CFG_REST_MAX_TX_PROP],
                 cfg[WAL_INTF_CFG_REST_MIN_ED_MU]);
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG/OBSS_INT_DBG obss_rest_cur_cnt = %d obss_rest_max_cnt = %d obss_int_bmap_max_cnt = %d",
                 s->obss_rest_cur_cnt,
                 cfg[WAL_INTF_CFG_REST_MAX_CNT],
                 cfg[WAL_INTF_CFG_BMAP_MAX_CNT]);
    }
    return true;
}

static void measure_segment(wal_pdev *pdev, wal_pdev_intf_state *s, const uint8_t *cfg, uint32_t i, uint64_t time_diff)
{
    const uint32_t b = 1u << i;
    const bool valid = s->tx_prop != WAL_INTF_INVALID && s->rx_prop != WAL_INTF_INVALID;
    // Summed in 64 bits so that two invalid markers do not wrap to a smaller number.
    const uint64_t own = (uint64_t)s->tx_prop + s->rx_prop;
    const uint32_t cur = whal_get_seg_busy(pdev->whal, i);
    // Masking the difference keeps it right when the segment counter wraps once between two
    // passes. A step of 96000 over a time_diff of 100000 gives 96 percent.
    const uint32_t ed_mu = (uint32_t)((uint64_t)((cur - s->prev_seg[i]) & WHAL_SEG_BUSY_MASK) * 100u / time_diff);
    s->ed_mu[i] = ed_mu;
    if (s->debug)
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG idx = %lu  cur_cca = %lu prev_cca  = %lu time_diff = %lu ed_mu = %lu\n",
                 i,
                 cur,
                 s->prev_seg[i],
                 (uint32_t)time_diff,
                 ed_mu);

    // The slot for this pass still holds the bits of the pass one full ring ago, so each measured
    // segment's bit has to be either set or cleared below.
    uint32_t *awgn = &s->awgn_hist[s->awgn_idx];
    // Both limits are strict. With awgn_tx_rx_limit at 10, an own share of 9 and 96 percent busy
    // marks the segment, while a share of 10 or a busy value of 95 does not. While any segment is
    // punctured the bits are cleared instead, so the AWGN history empties.
    if (s->cca_puncture_bitmap == 0 && valid && own < s->awgn_tx_rx_limit && ed_mu > WAL_INTF_AWGN_ED_MU) {
        *awgn |= b;
        s->awgn_seen = 1;
        if (s->debug)
            WLAN_LOG(WAL_INTF_LOG_MODULE,
                     WAL_INTF_LOG_INFO,
                     "AWGN_INT_DBG sec_cca_reg_idx = %lu bitmap  = %lu cca_edmu_ind = %lu ed_mu = %lu\n",
                     i,
                     *awgn,
                     1u,
                     ed_mu);
    } else {
        *awgn &= ~b;
    }

    // Three outcomes for the bit: set when the busy share lies strictly between the two thresholds
    // and the own share is low enough; held at its last published value when the pass cannot
    // judge, because of too much own transmission or a segment still too busy; cleared otherwise.
    // Invalid shares exceed the transmit limit and so take the holding branch.
    uint32_t *obss = &s->obss_int_check[s->cur_idx];
    if (valid && own <= cfg[WAL_INTF_CFG_TX_RX_PROP] && ed_mu > cfg[WAL_INTF_CFG_THRES1] &&
        ed_mu < cfg[WAL_INTF_CFG_THRES2]) {
        *obss |= b;
        s->obss_seen = 1;
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "OBSS_INT_DET idx = %d ed_mu = %d tx_prop = %d rx_prop = %d",
                 i,
                 ed_mu,
                 s->tx_prop,
                 s->rx_prop);
    } else if (s->tx_prop > cfg[WAL_INTF_CFG_REST_MAX_TX_PROP] || ed_mu > s->obss_rest_ed_mu_thres) {
        *obss = (*obss & ~b) | (s->obss_prv_int_seg & b);
    } else {
        *obss &= ~b;
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "OBSS_INT_REST idx = %d ed_mu = %d obss_rest_ed_mu_thres = %d",
                 i,
                 ed_mu,
                 s->obss_rest_ed_mu_thres);
    }
    s->obss_rest_bitmap |= *obss;
    // Stored last, since the difference and the debug line above need the old value.
    s->prev_seg[i] = cur;
}

/* Also runs while a confirmed bitmap stands, so that its end is seen. */
static void confirm_awgn(wal_pdev_intf_state *s)
{
    if (!s->awgn_seen && s->awgn_bitmap == 0)
        return;
    // ANDing the slots keeps only segments marked in every pass of the ring. Six slots of 0x3 and
    // one of 0x1 confirm 0x1, and a single empty slot confirms nothing.
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t h : s->awgn_hist)
        all &= h;
    // Any change to another non-zero bitmap is reported, a shrinking one included, such as 0x3 to
    // 0x1.
    if (all != 0 && all != s->awgn_bitmap) {
        s->awgn_bitmap = all;
        s->awgn_report = 1;
        return;
    }
    // The next segment marked by measure_segment sets this again. Until then a standing
    // awgn_bitmap is enough to keep this function running.
    s->awgn_seen = 0;
    if (all == 0 && s->awgn_bitmap != 0) {
        s->awgn_bitmap = 0;
        s->awgn_report = 1;
    }
}

static uint32_t confirm_obss(wal_pdev_intf_state *s, const uint8_t *cfg)
{
    if (!s->obss_seen)
        return 0;
    // Unlike the AWGN history, the depth is configurable. The loop walks back from the current
    // slot, and adding WAL_INTF_HIST first keeps the unsigned index from going below 0: with seven
    // slots, cur_idx 1 and depth 3 it reads slots 1, 0 and 6.
    const uint32_t depth = clamp_hist(cfg[WAL_INTF_CFG_BMAP_MAX_CNT]);
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < depth; k++)
        all &= s->obss_int_check[(s->cur_idx + WAL_INTF_HIST - k) % WAL_INTF_HIST];
    // Losing agreement reports nothing here; obss_new_seg keeps its value. The removal of
    // punctured segments is decided in restore_obss.
    if (all == 0) {
        s->obss_seen = 0;
        return 0;
    }
    // Only a segment not yet published makes a new report. With 0x6 published, a confirmed 0x2 is
    // already covered, while 0x8 is new and replaces obss_new_seg.
    if (!(s->obss_prv_int_seg != 0 && (s->obss_prv_int_seg & all) == all)) {
        s->obss_new_seg = all;
        s->obss_report = 1;
    }
    return all;
}

static void restore_obss(wal_pdev_intf_state *s, uint32_t confirmed)
{
    const uint32_t punc = s->cca_puncture_bitmap;
    // Acts only when a published segment is also punctured, since only then can a segment be given
    // back.
    if (!s->obss_det_enabled || (s->obss_prv_int_seg & punc) == 0)
        return;
    // An OR over the whole ring, where confirmation uses an AND: a punctured segment counts as
    // quiet only once no slot holds its bit any more.
    uint32_t rest = 0;
    for (uint32_t h : s->obss_int_check)
        rest |= h;
    // Punctured segments follow the history and the others follow this pass's confirmation. With
    // punc 0xC, rest 0x4 and confirmed 0x3 the result is 0x7: segment 3 is released and segment 2
    // stays.
    const uint32_t bm = (rest & punc) | (confirmed & ~punc);
    WLAN_LOG(WAL_INTF_LOG_MODULE,
             WAL_INTF_LOG_INFO,
             "OBSS_INT_DBG Restoration  obss_int_check = 0x%x puncture_bmp = 0x%x obss_int_rest_punc_bmp = 0x%x\n",
             rest,
             punc,
             bm);
    if (bm != s->obss_prv_int_seg) {
        s->obss_new_seg = bm;
        s->obss_report = 1;
    } else {
        s->obss_report = 0;
    }
}

void wal_pdev_interference_measure(wal_pdev *pdev)
{
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr)
        return;
    const uint8_t *cfg = pdev->awgn_cfg;
    uint32_t cycle = 0, tx = 0, rx = 0;
    (void)whal_get_cycle_tx_rx(pdev->whal, &cycle, &tx, &rx);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    // Code 3 gives 8 segments. The limit keeps the loops inside the per-segment arrays, whatever
    // code the mode table returns.
    uint32_t nseg = 1u << whal_xmit_mode_table_lookup(pdev->home_chan.phy_mode);
    if (nseg > WAL_INTF_SEGS)
        nseg = WAL_INTF_SEGS;
    // prev_cycle 0 stands for "no baseline yet": this pass only records the counters, since there
    // is nothing to take a difference from.
    if (s->prev_cycle == 0) {
        measure_first(pdev, s, nseg, cycle, tx, rx, now);
        return;
    }
    /* No time or no cycles since the previous pass: nothing to divide by. */
    const uint64_t time_diff = (uint64_t)(uint32_t)(now - s->prev_ms) * 1000u;
    // A skipped pass moves neither the time, the segment baselines nor the ring indexes, so the
    // next pass measures over the longer interval. The zero-time test comes first so that
    // measure_shares cannot move the cycle baseline alone.
    if (time_diff == 0 || !measure_shares(s, cfg, cycle, tx, rx)) {
        s->skipped++;
        return;
    }
    for (uint32_t i = 0; i < nseg; i++)
        measure_segment(pdev, s, cfg, i, time_diff);
    // The confirmations need the current slot complete for all segments. restore_obss comes last
    // because it takes the confirmed bitmap and may replace the obss_new_seg that confirm_obss has
    // just set.
    confirm_awgn(s);
    const uint32_t confirmed = confirm_obss(s, cfg);
    restore_obss(s, confirmed);

    s->prev_ms = now;
    // Advanced only after the confirmations, which read the slot at cur_idx as the newest one.
    s->awgn_idx = (uint8_t)((s->awgn_idx + 1u) % WAL_INTF_HIST);
    s->cur_idx = (uint8_t)((s->cur_idx + 1u) % WAL_INTF_HIST);
    if (++s->obss_rest_cur_cnt >= clamp_hist(cfg[WAL_INTF_CFG_REST_MAX_CNT])) {
        s->obss_rest_cur_cnt = 0;
        s->obss_rest_bitmap = 0;
    }
}

/* ---- check -------------------------------------------------------------------------------- */

static void awgn_undo(wal_pdev *pdev, wal_pdev_intf_state *s)
{
    // Each undo depends on its own flag, so quiet passes write nothing to the hardware and a block
    // set by configured_drops, which has a separate flag, is not lifted here.
    if (s->ack_blocked) {
        whal_set_ack_blk(pdev->whal, 0);
        s->ack_blocked = 0;
        s->ack_restores++;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : cca_int ack restore \n");
    }
    if (s->bw_dropped) {
        // The width is looked up again from the current channel; no earlier value is remembered.
        whal_set_chan_bw(pdev->whal, chan_bw_code(pdev));
        s->bw_dropped = 0;
        s->bw_restores++;
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG : cca_int bw restore cur_bw  = %d\n",
                 chan_bw_code(pdev));
    }
}

static void awgn_mitigate(wal_pdev *pdev, wal_pdev_intf_state *s, uint32_t bitmap)
{
    uint32_t code;
    // Noise only above the lowest four segments: keep the widest part below it, but never widen
    // past the channel's own code. Bitmap 0x10 on a channel of code 3 gives 2, which leaves
    // segments 0-3, and on a channel of code 1 it stays 1.
    if ((bitmap & 0xFu) == 0) {
        const uint32_t own = chan_bw_code(pdev);
        const uint32_t cap = (bitmap & 0xF0u) ? 2u : 3u;
        code = own < cap ? own : cap;
        if (bitmap & 0xF0u)
            WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : cca_int reduce BW 80Mhz\n");
    } else if (bitmap == 0x2u) {
        // Only segment 1 is noisy, so 20 MHz on segment 0 avoids it.
        code = 0;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : cca_int reduce BW 20Mhz\n");
    } else if (bitmap == 0x1u) {
        // Segment 0 belongs to every width, so narrowing cannot avoid noise there, and the
        // acknowledgements are blocked instead. The early return leaves the bandwidth and its flag
        // as they are.
        whal_set_ack_blk(pdev->whal, 1);
        s->ack_blocked = 1;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : cca_in Primary\n");
        return;
    } else {
        // Every other bitmap with a bit among the low four, such as 0x4, 0xC or 0x3. For 0x4, code
        // 1 keeps segments 0 and 1.
        code = 1;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : cca_int reduce BW 40Mhz\n");
    }
    whal_set_chan_bw(pdev->whal, code);
    s->bw_dropped = 1;
}

static void configured_drops(wal_pdev *pdev, wal_pdev_intf_state *s, uint32_t bitmap)
{
    // Both 7 and 15 mean that no drop is configured. Since this runs after awgn_undo or
    // awgn_mitigate, a configured code is the last one written in the pass.
    const uint32_t bw = s->bw_drop == 7 ? WAL_INTF_BW_NONE : s->bw_drop;
    if (bw != WAL_INTF_BW_NONE) {
        whal_set_chan_bw(pdev->whal, bw);
        s->bw_cfg_dropped = 1;
        // The flag is still set from an earlier pass when the configuration goes back to none, so
        // the channel's width is restored once and not on every pass.
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : bw_drop cca_seg =0x%x\n", bitmap);
    } else if (s->bw_cfg_dropped) {
        whal_set_chan_bw(pdev->whal, chan_bw_code(pdev));
        s->bw_cfg_dropped = 0;
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG : bw_drop restore cur_bw  = %d\n",
                 chan_bw_code(pdev));
    }
    // The same pattern for acknowledgements: blocked on each pass while configured, released once
    // afterwards.
    if (s->pkt_drop) {
        whal_set_ack_blk(pdev->whal, 1);
        s->pkt_cfg_dropped = 1;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : pkt_drop ack blk \n");
    } else if (s->pkt_cfg_dropped) {
        whal_set_ack_blk(pdev->whal, 0);
        s->pkt_cfg_dropped = 0;
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG : pkt_drop ack restore \n");
    }
}

static void check_report(wal_pdev *pdev, wal_pdev_intf_state *s, uint32_t obss_due)
{
    const uint32_t now = (uint32_t)cmnos_time_ms();
    if (!s->awgn_report && !obss_due) {
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "AWGN_INT_DBG/OBSS_INT_DBG : No INT cca_int = %d  pkt_drop = %d bw_drop = %d obss_cca_int = %d\n",
                 s->awgn_bitmap != 0,
                 s->ack_blocked,
                 s->bw_dropped,
                 s->obss_prv_int_seg != 0);
        return;
    }
    wal_pdev_event evt;
    // The event is cleared first, so payload bytes beyond the report are 0.
    memset(&evt, 0, sizeof(evt));
    wal_pdev_intf_event r;
    // Carries the measured bitmap, even when test_bitmap is what drove the mitigation.
    r.seg = s->awgn_bitmap;
    // The two types are separate contributions, so one event can announce both an AWGN and an OBSS
    // change.
    r.intr_type = (s->awgn_report ? WAL_PDEV_INTF_TYPE_AWGN : 0u) | (obss_due ? WAL_PDEV_INTF_TYPE_OBSS : 0u);
    r.pkt_drop = s->ack_blocked;
    r.bw_drop = s->bw_dropped;
    r.oss_cca_seg = s->obss_new_seg;
    r.time_ms = now;
    WLAN_LOG(WAL_INTF_LOG_MODULE,
             WAL_INTF_LOG_INFO,
             "AWGN_INT_DBG : Sending WMI Event cca_seg =0x%xcca_int = %d  pkt_drop = %d bw_drop = %d obss_cca_int = "
             "%dobss_cca_seg = 0x%x cur_time = %u\n",
             r.seg,
             s->awgn_report,
             r.pkt_drop,
             r.bw_drop,
             obss_due,
             r.oss_cca_seg,
             now);
    s->awgn_report = 0;
    s->obss_report = 0;
    // What is published becomes the reference for the next pass, whose comparison then finds no
    // difference and sends no duplicate.
    if (obss_due)
        s->obss_prv_int_seg = s->obss_new_seg;
    s->reports++;
    memcpy(evt.payload, &r, sizeof(r));
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_HW_STATS);
}

void wal_pdev_interference_check(cmnos_timer *timer, uint32_t arg)
{
    // The timer argument is 32 bits wide and carries the pdev's address, so the pdev has to lie
    // where 32 bits can reach it.
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr)
        return;
    // Second half of a disarm asked for from another thread. The timer is taken off in its own
    // callback, and clearing timer_blk lets a later arm list it again.
    if (s->stop_req) {
        if (timer != nullptr)
            (void)cmnos_timer_disarm(timer);
        s->stop_req = 0;
        s->timer_blk = nullptr;
        return;
    }
    // Both the home and the current channel must be in band. A pass that fails here returns before
    // measuring, so the history and the baselines stay as they were.
    if (!(pdev->cur_chan.flags & WAL_CHAN_FLAG_HOME) || !intf_band(pdev->home_chan.mhz) ||
        !intf_band(pdev->cur_chan.mhz))
        return;
    // Has to come before the comparisons below, as it updates obss_new_seg and awgn_bitmap.
    wal_pdev_interference_measure(pdev);
    s->passes++;

    uint32_t obss_due = 0;
    if (s->obss_det_enabled) {
        wal_pdev_obss_pifs_reset(pdev, 0);
        if (s->obss_new_seg != s->obss_prv_int_seg) {
            WLAN_LOG(WAL_INTF_LOG_MODULE,
                     WAL_INTF_LOG_INFO,
                     "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM Not Duplicate DCS Event cur_obss_int = 0x%x prv_obss_int = 0x%x",
                     s->obss_new_seg,
                     s->obss_prv_int_seg);
            s->obss_not_dup++;
            obss_due = 1;
        } else {
            WLAN_LOG(
                WAL_INTF_LOG_MODULE,
                WAL_INTF_LOG_INFO,
                "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM Skip Duplicate DCS Event cur_obss_int = 0x%x prv_obss_int = 0x%x",
                s->obss_new_seg,
                s->obss_prv_int_seg);
            s->obss_dup++;
        }
    } else {
        WLAN_LOG(WAL_INTF_LOG_MODULE,
                 WAL_INTF_LOG_INFO,
                 "OBSS_INT_DBG BREL_CAP_DCS_OBSSIM OBSS detection disabled %d\n",
                 s->obss_det_enabled);
    }

    if (s->awgn_det_enabled) {
        WLAN_LOG(WAL_INTF_LOG_MODULE, WAL_INTF_LOG_INFO, "AWGN_INT_DBG awgn_det_enabled = 0x%d", s->awgn_det_enabled);
        // A non-zero test_bitmap replaces the measured one, which exercises the mitigations
        // without real noise.
        const uint32_t bitmap = s->test_bitmap != 0 ? s->test_bitmap : s->awgn_bitmap;
        if (bitmap == 0)
            awgn_undo(pdev, s);
        else
            awgn_mitigate(pdev, s, bitmap);
        configured_drops(pdev, s, bitmap);
    }
    // Called with AWGN detection off as well, so that OBSS changes are still published.
    check_report(pdev, s, obss_due);
}

/* ---- timer -------------------------------------------------------------------------------- */

void wal_pdev_intf_timer_arm(wal_pdev *pdev, uint64_t period_us)
{
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr)
        return;
    // Cleared before the timer_blk test, so that arming also cancels a disarm still waiting for
    // the callback. In that case the timer keeps its old period and period_us is not used.
    s->stop_req = 0;
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (s->timer_blk != nullptr)
        return; /* still listed, a disarm pending: it keeps running */
    cmnos_timer_setfn(&s->timer, wal_pdev_interference_check, (uint32_t)(uintptr_t)pdev);
    // On a thread without timers nothing is armed and timer_blk stays null, so a later disarm
    // returns at once.
    if (!cmnos_thread_has_timers(blk))
        return;
    cmnos_timer_arm_on(blk, &s->timer, period_us, 1);
    // Remembers the arming thread; the disarm compares against it to choose between acting
    // directly and leaving a request.
    s->timer_blk = blk;
}

void wal_pdev_intf_timer_disarm(wal_pdev *pdev)
{
    wal_pdev_intf_state *s = wal_pdev_intf(pdev);
    if (s == nullptr || s->timer_blk == nullptr)
        return;
    // Only the thread that armed the timer takes it off its list directly. Any other thread sets
    // stop_req and leaves timer_blk set, so the timer counts as listed until its next callback
    // sees the request.
    if (s->timer_blk == cmnos_thread_get_current()) {
        (void)cmnos_timer_disarm_on(s->timer_blk, &s->timer);
        s->timer_blk = nullptr;
        s->stop_req = 0;
    } else {
        s->stop_req = 1;
    }
}
