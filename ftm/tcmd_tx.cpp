/*
 * The test transmit engine (see tcmd_tx.h).
 *
 * A request runs through: the stop of a running receive or transmit (a
 * request that finds the generator still sending, of the run it stops or
 * of one stopped before, waits for the generator's end, at most 3 s, and
 * then runs from here), the
 * chain mask restricted to the board's chains, the defaults of a zero
 * frequency and size, the mode's dispatch, the channel, the coexistence
 * state, the payload, the queue parameters and the packet generator.  The
 * generator takes frames of at most one packet of its pool; a larger size
 * is sent as the largest frame that fits.
 */
#include "ftm/tcmd_tx.h"

#include "ftm/ftm_rate_stats.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_tone_plan.h"
#include "ftm/ftm_util.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"
#include "wal/pktgen.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rx.h"

#define TCMD_LOG_MODULE 6u
#define TCMD_LOG_INFO 1u
#define TCMD_LOG_ERR 3u

tcmd_state_rec tcmd_state[FTM_PHYS];
tcmd_tx_stat tcmdTxStat[FTM_PHYS];
TCMD_CONT_TX tcmdContTx[FTM_PHYS];
uint8_t tcmdTxCoexState = TCMD_TX_COEX_IDLE;
uint32_t tcmdCoexActive;
uint32_t tcmdCoexWeight;
uint16_t tcmdDefaultFreq = 2412;
uint64_t tcmdStartDelayUs = 10000;
tcmd_txq_params tcmdTxqParams[4];
void (*tcmd_coex_state_hook)(uint32_t state, uint32_t mhz);

namespace {

uint8_t tcmd_payload[TCMD_PAYLOAD_BUF_BYTES];
/* The request that waits for a stopped reception, and its timer. */
TCMD_CONT_TX tcmd_deferred_tx[FTM_PHYS];
cmnos_timer tcmd_tx_start_timer;
bool tcmd_tx_start_timer_set;

void tx_start_timer_fn(cmnos_timer *, uint32_t phy)
{
    if (phy < FTM_PHYS)
        tcmd_cont_tx_cmd(&tcmdCtx.phys[phy], &tcmd_deferred_tx[phy]);
}

/* The request that waits for the end of the run it stopped, and its
 * time-out. */
TCMD_CONT_TX tcmd_waiting_tx[FTM_PHYS];
bool tcmd_tx_waiting[FTM_PHYS];
cmnos_timer tcmd_tx_wait_timer[FTM_PHYS];
bool tcmd_tx_wait_timer_set[FTM_PHYS];
/* Set while the request runs after its wait timed out. */
bool tcmd_tx_wait_over[FTM_PHYS];

bool generator_running(uint32_t phy)
{
    const pktgen_dev *d = pktgen_dev_get(phy);
    return d != nullptr && wal_pktgen_is_active(d) != 0;
}

void tx_wait_end(uint32_t phy)
{
    tcmd_tx_waiting[phy] = false;
    if (tcmd_tx_wait_timer_set[phy])
        (void)cmnos_timer_disarm(&tcmd_tx_wait_timer[phy]);
}

/* The waiting request runs. */
void tx_wait_go(uint32_t phy)
{
    tx_wait_end(phy);
    TCMD_CONT_TX r = tcmd_waiting_tx[phy];
    tcmd_cont_tx_cmd(&tcmdCtx.phys[phy], &r);
}

void tx_wait_timer_fn(cmnos_timer *, uint32_t phy)
{
    if (phy >= FTM_PHYS || !tcmd_tx_waiting[phy])
        return;
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_ERR,
             "tcmd_cont_tx_cmd: phyId %d the packet generator did not end in %d ms",
             phy,
             TCMD_TX_WAIT_MS);
    /* The request runs now, with the generator as it is. */
    tcmd_tx_wait_over[phy] = true;
    tx_wait_go(phy);
    tcmd_tx_wait_over[phy] = false;
}
uint32_t tcmd_payload_len;

/* The built-in addresses: the transmit set starts with them. */
const uint8_t k_addrs[3][6] = {
    {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56},
    {0x00, 0x03, 0x7f, 0x12, 0x34, 0x57},
    {0x00, 0x00, 0x00, 0xca, 0xff, 0xee},
};

void coex_tx_end(uint32_t freq)
{
    if (tcmdTxCoexState == TCMD_TX_COEX_RUN) {
        if (tcmd_coex_state_hook != nullptr)
            tcmd_coex_state_hook(TCMD_TX_COEX_IDLE, freq);
        tcmdTxCoexState = TCMD_TX_COEX_IDLE;
    }
}

}  // namespace

/* The first payload buffer for the request: at most the buffer, whole
 * periods of a PN sequence, the pattern at most its 40 bytes. */
void tcmd_payload_fill(const TCMD_CONT_TX &r)
{
    uint32_t len = r.pktSz < TCMD_PAYLOAD_BUF_BYTES ? r.pktSz : TCMD_PAYLOAD_BUF_BYTES;
    const uint32_t t = r.payloadType;
    memset(tcmd_payload, 0, sizeof tcmd_payload);
    if (t <= 2) {
        static const uint8_t k_fixed[3] = {0x00, 0xFF, 0xAA};
        memset(tcmd_payload, k_fixed[t], len);
    } else if (t <= 5) {
        static const uint8_t k_orders[3] = {7, 9, 15};
        const uint32_t order = k_orders[t - 3];
        const uint32_t period = 1u << (order - 3); /* bytes */
        ftm_pnSeqGen((1u << order) - 1u, order, tcmd_payload, period * 8);
        len = len < period ? period : len - len % period;
        for (uint32_t at = period; at < len; at += period)
            memcpy(tcmd_payload + at, tcmd_payload, period);
    } else if (t == 6) {
        const uint32_t n = r.patternLen < TCMD_PATTERN_BYTES ? r.patternLen : TCMD_PATTERN_BYTES;
        for (uint32_t at = 0; n != 0 && at < len; at++)
            tcmd_payload[at] = r.pattern[at % n];
        if (n == 0)
            len = 0;
    }
    tcmd_payload_len = len;
}

namespace {

/* A start the generator refused while the run before it was still ending
 * (its stop waits for the run's frames in flight): it starts at that
 * run's end, unless a stop or another start came in between. */
struct pending_start {
    bool valid;
    TCMD_CONT_TX r;
    uint32_t count;
};
pending_start g_pending_start[FTM_PHYS];

/* A run that stopped on its count: its generator's end runs the
 * registered stop callback. */
bool g_stop_cb_due[FTM_PHYS];

/* The run of PHY 0 whose completions the engine counts: the generator's
 * number of the run it started, the completions of it counted so far, and
 * the record slot (with its generation) its frames count into.  The
 * generator counts them on its completion path; the engine takes them
 * from that count on its own thread (tcmd_tx_sync), so every count, record
 * and stop of the engine changes on the thread of the test commands only.
 * While the run is live its completions go to the per-frame accounting;
 * once a stop ended it, the completions of its frames still in flight
 * count into its own record, never into a run started after it. */
struct counted_run {
    bool valid;
    bool live;
    uint32_t run;
    uint32_t counted;
    uint32_t slot, epoch;
    uint32_t pktSz;
    uint8_t state;
};
counted_run g_counted_run;
/* Set while tcmd_tx_sync hands completions to the per-frame accounting:
 * the count's own stop takes none. */
bool g_syncing;
/* Set by a stop that ended the live run's record (its next frames count
 * into the next slot). */
bool g_run_rec_ended;

uint32_t tx_start(ftm_phy_rec *ctx, const TCMD_CONT_TX &r, uint32_t count);

/* A stop ends the live run: the completions still to come are its last,
 * and the next run counts into the next slot. */
void counted_run_stop(void)
{
    counted_run &c = g_counted_run;
    if (!c.valid || !c.live)
        return;
    c.live = false;
    ftm_TxRecEnd(c.slot, c.epoch);
    g_run_rec_ended = true;
}

}  // namespace

void tcmd_tx_sync(void)
{
    counted_run &c = g_counted_run;
    if (!c.valid || g_syncing)
        return;
    uint32_t run = 0;
    const uint32_t n = pktgen_tx_completions(0, &run);
    if (run != c.run) {
        c.valid = false;
        return;
    }
    g_syncing = true;
    while (c.counted < n) {
        c.counted++;
        if (c.live)
            (void)tcmd_tx_complete_handler(&tcmdCtx.phys[0]);
        else
            ftm_TxRecUpdateAt(c.slot, c.epoch, c.pktSz, c.counted, c.counted, c.state);
    }
    g_syncing = false;
}

void tcmd_tx_gen_done(uint32_t pdev_id)
{
    if (pdev_id == 0) {
        /* The run's last completions, and a count's stop, come first. */
        tcmd_tx_sync();
        tcmd_tx_comp_cb(0);
    }
    /* The next step of a transmit list, once the step that ended on its
     * count has ended; a stop or a status in between cleared the
     * callback. */
    if (pdev_id < FTM_PHYS && g_stop_cb_due[pdev_id]) {
        g_stop_cb_due[pdev_id] = false;
        if (tcmd_stop_cb != nullptr)
            tcmd_stop_cb();
    }
    tcmd_config_resume(pdev_id);
    /* A request waits for this end (an earlier run's end while the
     * generator runs again is not it). */
    if (pdev_id < FTM_PHYS && tcmd_tx_waiting[pdev_id] && !generator_running(pdev_id)) {
        tx_wait_go(pdev_id);
        return;
    }
    /* A start the generator refused while this run was ending. */
    if (pdev_id >= FTM_PHYS || !g_pending_start[pdev_id].valid)
        return;
    const pending_start p = g_pending_start[pdev_id];
    g_pending_start[pdev_id].valid = false;
    if (tcmd_state[pdev_id].tcmdTxGo == 0)
        return;
    WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_cont_tx_cmd: phyId %d the run before ended, starting Tx", pdev_id);
    (void)tx_start(&tcmdCtx.phys[pdev_id], p.r, p.count);
}

namespace {

/* The request of the last set-up that programmed its channel. */
struct chan_last {
    bool valid;
    uint32_t freq, freq2, wlanMode, bw, chainMask, flag165, modeClass;
    tcmd_channel chan;
};
chan_last g_chan_last[FTM_PHYS];

uint32_t phy_mode_class(uint32_t m) { return m < 8 ? 0u : m < 16 ? 1u : m < 24 ? 2u : 3u; }

/* Disarms the DPD check of a PHY (below). */
void dpd_disarm(uint32_t phy);

}  // namespace

int32_t tcmdChanDbgForce;

uint32_t tcmd_setup_channel_force(uint32_t phy, uint32_t tpcm)
{
    if (phy >= FTM_PHYS)
        return 1;
    tcmd_state_rec &s = tcmd_state[phy];
    uint32_t force = 0;
    if (s.forceOnce != 0 && s.bbOption == 0) {
        s.forceOnce = 0;
        force = 1;
    }
    if (tcmdChanDbgForce > 0)
        force = 1;
    if (s.bbOption != s.lastBbOption) {
        s.lastBbOption = s.bbOption;
        force = 1;
    }
    if (tpcm != TCMD_TPCM_NONE && tpcm != s.lastTpcm) {
        s.lastTpcm = tpcm;
        force = 1;
    }
    s.force = (uint8_t)force;
    return force;
}

int32_t tcmd_setup_channel_real(ftm_phy_rec *ctx, const tcmd_chan_req &q, uint32_t force, tcmd_channel *out)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS || out == nullptr)
        return -1;
    const uint32_t phy = ctx->phy_id;
    tcmd_channel ch;
    if ((q.miscFlags & 0x40u) != 0)
        tcmd_get_channel_newNode(q.freq, q.wlanMode, q.bw, &ch, q.freq2, q.miscFlags, q.pktType, 0);
    else
        tcmd_get_channel(q.freq, q.wlanMode, q.bw, &ch, q.freq2, 0);
    *out = ch;
    if (ch.phy_mode == TCMD_PHY_MODE_UNKNOWN) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_ERR,
                 "tcmd_setup_channel_real: phyId=%d, Failure: chan.phy_mode UNKNOWN, pktType = 0x%x (Tx) / 0x%x (Rx), "
                 "miscFlags=0x%x (Tx) / 0x%x (Rx)",
                 phy,
                 q.pktType,
                 0u,
                 q.miscFlags,
                 0u);
        return -1;
    }
    chan_last &l = g_chan_last[phy];
    const uint32_t flag165 = q.miscFlags & ((1u << 14) | (1u << 16));
    const bool wide = q.wlanMode >= 12 && q.wlanMode <= 14;
    const bool same = l.valid && q.freq == l.freq && q.wlanMode == l.wlanMode && q.bw == l.bw &&
                      q.chainMask == l.chainMask && flag165 == l.flag165 &&
                      (wide ? q.freq2 == l.freq2 : phy_mode_class(ch.phy_mode) == l.modeClass);
    if (force == 0 && same) {
        if (wide)
            WLAN_LOG(TCMD_LOG_MODULE,
                     TCMD_LOG_INFO,
                     "tcmd_setup_channel_real: VHT 160/80P80/165: wlanMode %d, same channel, no need to do set "
                     "channel... return",
                     q.wlanMode);
        return 0;
    }
    tcmd_chan_program(ctx, ch, q.chainMask);
    l = {true, q.freq, q.freq2, q.wlanMode, q.bw, q.chainMask, flag165, phy_mode_class(ch.phy_mode), ch};
    return 0;
}

int32_t tcmd_setup_channel_req(ftm_phy_rec *ctx, const tcmd_chan_req &q, tcmd_channel *out)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return -1;
    return tcmd_setup_channel_real(ctx, q, tcmd_setup_channel_force(ctx->phy_id, q.tpcm), out);
}

void tcmd_chan_program(ftm_phy_rec *ctx, const tcmd_channel &c, uint32_t chainMask)
{
    if (ctx->phy_id < FTM_PHYS)
        g_chan_last[ctx->phy_id].valid = false;
    wal_channel ch{};
    ch.mhz = c.mhz;
    ch.band_center_freq1 = c.band_center_freq1;
    ch.band_center_freq2 = c.band_center_freq2;
    ch.band = c.band_center_freq1 < WAL_CHAN_5G_FIRST_MHZ ? WAL_CHAN_BAND_2G : WAL_CHAN_BAND_5G;
    ch.phy_mode = (uint8_t)c.phy_mode;
    ch.flags = c.flags;
    wal_chan_change_req req{};
    req.chan = &ch;
    req.chainmask_valid = chainMask != 0;
    req.tx_chainmask = (uint16_t)chainMask;
    req.rx_chainmask = (uint16_t)chainMask;
    (void)wal_channel_change(ctx->pdev, &req, 0);
}

uint32_t (*tcmd_static_punct_hook)(uint16_t pattern, uint32_t bw_code);

void tcmd_setup_channel(ftm_phy_rec *ctx, tcmd_channel *c, uint32_t chainMask, uint16_t punct_pattern, uint32_t bw_code)
{
    if (ctx == nullptr || c == nullptr)
        return;
    if (tcmd_static_punct_hook != nullptr) {
        c->punct_allowed = (uint16_t)tcmd_static_punct_hook(punct_pattern, bw_code);
        if (ctx->pdev != nullptr && ctx->pdev->mac_id == 0)
            wal_pdev_set_rx_chainmask(ctx->pdev, c->punct_allowed != 0 ? 1u : 0u);
    }
    tcmd_chan_program(ctx, *c, chainMask);
}

namespace {

uint32_t tx_start(ftm_phy_rec *ctx, const TCMD_CONT_TX &r, uint32_t count)
{
    /* The run counts its own completions from here, whatever ended the
     * run before it (a stop that leaves the counts, or a run still ending
     * when this one was asked for): the completions of that run count
     * into that run's record only. */
    tcmdTxStat[ctx->phy_id] = {};
    if ((r.miscFlags & TCMD_MISC_DPD) != 0)
        tcmd_tx99_dpd_arm(ctx->phy_id);
    /* The run before takes every completion it has so far, and any later
     * one into its own record. */
    if (ctx->phy_id == 0) {
        g_counted_run.live = false;
        tcmd_tx_sync();
    }
    pktgen_req q{};
    q.pdev_id = ctx->phy_id;
    q.mode = PKTGEN_MODE_CONT;
    q.count = count;
    uint32_t bw_class = 0;
    q.rate_code = tcmd_rate_word_req(r, &bw_class);
    q.bw = (uint8_t)bw_class;
    /* The frames go out on the chains rate control gives their rate. */
    q.rc_flags = wal_pdev_get_tx_chainmask_for_nss(ctx->pdev, q.rate_code) & WAL_RC_FLAG_CHAINMASK_MASK;
    q.power = (int8_t)r.txPwr;
    memcpy(q.da, r.da_addr, 6);
    memcpy(q.bssid, r.bss_addr, 6);
    memcpy(q.sa, r.addr3, 6);
    q.role = PKTGEN_ROLE_AP;
    q.qos = 1;
    q.notify = cmnos_thread_get_current();
    q.done_cb = tcmd_tx_gen_done;
    const uint32_t room = PKTGEN_PKT_BYTES - pktgen_header_len(&q);
    q.pkt_len = r.pktSz < room ? r.pktSz : room;
    const uint32_t started = pktgen_data_tx_start_msg_send(&q);
    if (started == PKTGEN_OK && ctx->phy_id == 0) {
        uint32_t run = 0;
        (void)pktgen_tx_completions(0, &run);
        g_counted_run = {
            true, true, run, 0, ftmTestStats.txCurSlot, ftm_TxRecEpoch(), tcmdContTx[0].pktSz, (uint8_t)r.mode};
    }
    return started;
}

}  // namespace

uint16_t tcmd_rate_word(uint32_t c, uint32_t *bw_class)
{
    static const uint8_t k_ofdm[8] = {3, 7, 2, 6, 1, 5, 0, 4};
    uint32_t cls = WAL_RATE_PREAMBLE_OFDM, bw = 0, nss = 1, idx = 0;
    if (c <= 3) {
        cls = WAL_RATE_PREAMBLE_CCK;
        idx = 3 - c;
    } else if (c >= 150 && c <= 152) {
        cls = WAL_RATE_PREAMBLE_CCK;
        idx = 156 - c;
    } else if (c >= 4 && c <= 11) {
        idx = k_ofdm[c - 4];
    } else if (c >= 12 && c <= 59) {
        cls = WAL_RATE_PREAMBLE_HT;
        bw = c >= 36;
        nss = (c - (bw ? 36 : 12)) / 8 + 1;
        idx = (c - (bw ? 36 : 12)) % 8;
    } else if (c >= 60 && c <= 149) {
        cls = WAL_RATE_PREAMBLE_VHT;
        bw = (c - 60) / 30;
        nss = (c - 60 - 30 * bw) / 10 + 1;
        idx = (c - 60) % 10;
    } else if (c >= 153 && c <= 182) {
        cls = WAL_RATE_PREAMBLE_VHT;
        bw = (c - 153) / 10;
        nss = 4;
        idx = (c - 153) % 10;
    } else if (c >= 183 && c <= 202) {
        cls = WAL_RATE_PREAMBLE_VHT;
        bw = 3;
        nss = (c - 183) / 10 + 1;
        idx = (c - 183) % 10;
    } else if (c >= 203 && c <= 218) {
        cls = WAL_RATE_PREAMBLE_HT;
        bw = c >= 211;
        nss = 4;
        idx = (c - 203) % 8;
    }
    if (bw_class != nullptr)
        *bw_class = bw;
    return wal_rc_make(cls, nss - 1, idx);
}

void tcmd_pkt_duration(uint32_t phy, TCMD_CONT_TX &r)
{
    if (phy >= FTM_PHYS)
        return;
    tcmd_state_rec &s = tcmd_state[phy];
    const uint32_t m = r.mode & 0xFFu;
    s.ppduDur = 0;
    s.maxPpduDur = 0;
    if (m != 2 && m != 3)
        return;
    const uint32_t p = r.dutyCycle < 100 ? r.dutyCycle : 100u;
    if (r.pktType == 1) {
        if (r.bw != 50 && r.bw != 51)
            r.further = 0;
        if (r.dataRate == 10 && p > 98) {
            if (r.pktSz > 1425)
                r.pktSz = p * 1425u / 100u;
        } else {
            r.pktSz = p * 3000u / 100u;
        }
    } else if (r.pktType == 0 && r.dataRate == 0 && r.pktSz > 2170) {
        r.pktSz = 2170;
    }
    s.maxPpduDur = TCMD_PPDU_MAX_US;
    s.ppduDur = p * 5484u / 100u;
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_INFO,
             "TCMD: mode %d pkt type %d, Pkt size %d, PPDU duration %d, max PPDU duration %d",
             m,
             (uint32_t)r.pktType,
             r.pktSz,
             s.ppduDur,
             s.maxPpduDur);
}

uint32_t tcmd_pkt_class(uint32_t t, uint32_t c)
{
    if (t == 0)
        return WAL_RATE_PREAMBLE_CCK;
    if (t == 1)
        return WAL_RATE_PREAMBLE_OFDM;
    if (t == 2 || t == 3)
        return WAL_RATE_PREAMBLE_HT;
    if ((t >= 4 && t <= 7) || t == 20 || t == 21)
        return WAL_RATE_PREAMBLE_VHT;
    if (t >= 8 && t <= 19)
        return WAL_RATE_PREAMBLE_HE;
    if (t >= 22 && t <= 39)
        return WAL_RATE_PREAMBLE_EHT;
    if (t >= 50 && t <= 53)
        return c < 7 ? WAL_RATE_PREAMBLE_CCK : WAL_RATE_PREAMBLE_OFDM;
    return WAL_RATE_PREAMBLE_OFDM;
}

uint32_t tcmd_pkt_bw_class(uint32_t t)
{
    switch (t) {
    case 3:
    case 5:
    case 9:
    case 13:
    case 31:
    case 36:
    case 50: return 1;
    case 6:
    case 10:
    case 14:
    case 32:
    case 37:
    case 51: return 2;
    case 7:
    case 11:
    case 33:
    case 38:
    case 52: return 3;
    case 34:
    case 39:
    case 53: return 4;
    default: return t >= 15 && t <= 21 ? 3u : 0u;
    }
}

uint16_t tcmd_rate_word_req(const TCMD_CONT_TX &r, uint32_t *bw_class)
{
    if ((r.miscFlags & 0x40u) == 0)
        return tcmd_rate_word(r.dataRate, bw_class);
    static const uint8_t k_ofdm[8] = {3, 7, 2, 6, 1, 5, 0, 4};
    static const uint8_t k_cck[7] = {3, 2, 1, 0, 6, 5, 4};
    const uint32_t t = r.pktType, c = r.dataRate;
    uint32_t cls = tcmd_pkt_class(t, c);
    const uint32_t bw = tcmd_pkt_bw_class(t);
    uint32_t nss = r.NSS != 0 ? r.NSS : 1u, idx = 0;
    if ((t == 1 || (t >= 50 && t <= 53)) && c >= 10 && c <= 17) {
        cls = WAL_RATE_PREAMBLE_OFDM;
        idx = k_ofdm[c - 10];
        nss = 1;
    } else if ((t == 0 || t == 50) && c <= 6 && r.freq <= 2500) {
        cls = WAL_RATE_PREAMBLE_CCK;
        idx = k_cck[c];
        nss = 1;
    } else {
        static const uint8_t k_mcs_max[6] = {7, 3, 7, 11, 13, 15};
        const bool legacy = cls == WAL_RATE_PREAMBLE_OFDM || cls == WAL_RATE_PREAMBLE_CCK;
        if (c < 20 || c - 20 > k_mcs_max[cls] || nss > 8 || (legacy && nss > 1)) {
            WLAN_LOG(TCMD_LOG_MODULE,
                     TCMD_LOG_ERR,
                     "TX_TCMD: tcmd_wal_setup_data_rate: rc %d pktType %d nss %d out of range",
                     c,
                     t,
                     nss);
            idx = 0;
            nss = 1;
        } else {
            idx = c - 20;
        }
    }
    if (cls == WAL_RATE_PREAMBLE_CCK && r.freq > 2499)
        WLAN_LOG(
            TCMD_LOG_MODULE, TCMD_LOG_ERR, "TX_TCMD: tcmd_wal_setup_data_rate: rc %d invalid for freq %d", c, r.freq);
    if (bw_class != nullptr)
        *bw_class = bw;
    return wal_rc_make(cls, nss - 1, idx);
}

void tcmd_tx_init(void)
{
    tcmdDefaultFreq = tcmdBoardCaps.band_2g ? 2412u : 5500u;
    memset(tcmd_state, 0, sizeof tcmd_state);
    memset(tcmdTxStat, 0, sizeof tcmdTxStat);
    memset(tcmdContTx, 0, sizeof tcmdContTx);
    for (tcmd_state_rec &s : tcmd_state) {
        s.initialised = 1;
        s.freq = tcmdDefaultFreq;
        s.wlanMode = 77;
        s.bbOption = 0x01010101u;
        memcpy(s.txAddr, k_addrs, sizeof k_addrs);
    }
    memset(g_chan_last, 0, sizeof g_chan_last);
    memset(g_pending_start, 0, sizeof g_pending_start);
    tcmdChanDbgForce = 0;
    tcmdTxCoexState = TCMD_TX_COEX_IDLE;
    tcmdCoexActive = 0;
    tcmdCoexWeight = 0;
    tcmd_payload_len = 0;
    if (tcmd_tx_start_timer_set && cmnos_timer_is_armed(&tcmd_tx_start_timer))
        (void)cmnos_timer_disarm(&tcmd_tx_start_timer);
    tcmd_tx_start_timer_set = false;
    tpcCal_afterTxStop = nullptr;
    for (uint32_t p = 0; p < FTM_PHYS; p++)
        dpd_disarm(p);
    dpd_tx_counter = 0;
    tcmdDpdSaved = {};
    memset(tcmdTxBurst, 0, sizeof tcmdTxBurst);
    for (tcmd_txq_params &q : tcmdTxqParams)
        q = {1023, 15, 3, 0, 0, 0, 0};
}

const uint8_t *tcmd_tx_payload(uint32_t *len)
{
    if (len != nullptr)
        *len = tcmd_payload_len;
    return tcmd_payload;
}

tcmd_duty_rec tcmdTxDuty[FTM_PHYS];
uint32_t tcmdFtmTxParams[FTM_PHYS] = {1};

namespace {

/* kbit/s of a test rate code (its own bandwidth, GI 0.8 us); 0 when the
 * rate table has no row for it. */
uint32_t rate_kbps(uint32_t code)
{
    uint32_t bw = 0;
    const uint16_t rc = tcmd_rate_word(code, &bw);
    const uint16_t rix = rt_code_to_index(rc, bw);
    return rix == WAL_RATE_NONE ? 0u : wal_rate_get_kbps_by_gi(rix, 0);
}

}  // namespace

void tcmd_pkt_airtime_clamp(TCMD_CONT_TX &r)
{
    if ((r.mode & 0xFFu) != 2 || r.dutyCycle == 0)
        return;
    uint32_t bw = 0;
    const uint16_t rc = tcmd_rate_word_req(r, &bw);
    const uint16_t rix = rt_code_to_index(rc, bw);
    const uint32_t kbps = rix == WAL_RATE_NONE ? 0u : wal_rate_get_kbps_by_gi(rix, 0);
    if (kbps == 0)
        return;
    const uint32_t lo = (uint32_t)((uint64_t)TCMD_DUTY_TX_MIN_US * kbps / 8000u);
    const uint32_t hi = (uint32_t)((uint64_t)TCMD_PPDU_MAX_US * kbps / 8000u);
    r.pktSz = r.pktSz < lo ? lo : r.pktSz > hi ? hi : r.pktSz;
}

tcmd_duty_rec ftm_txoff_dur_calc(const TCMD_CONT_TX &r, uint32_t dutyParam)
{
    tcmd_duty_rec d{};
    const uint32_t kbps = rate_kbps(r.dataRate);
    d.pktLen = r.pktSz;
    const uint64_t us = kbps != 0 ? (uint64_t)r.pktSz * 8000u / kbps : TCMD_DUTY_TX_MIN_US;
    uint32_t t = us > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)us;
    if (t < TCMD_DUTY_TX_MIN_US)
        t = TCMD_DUTY_TX_MIN_US;
    if (t > TCMD_DUTY_TX_MAX_US) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "ftm_txoff_dur_calc: txtime = %d->%d", t, TCMD_DUTY_TX_MAX_US);
        d.pktLen = (uint32_t)((uint64_t)TCMD_DUTY_TX_MAX_US * kbps / 8000u);
        t = kbps != 0 ? (uint32_t)((uint64_t)d.pktLen * 8000u / kbps) : TCMD_DUTY_TX_MAX_US;
    }
    d.txTime = t;
    d.duty = r.dutyCycle < TCMD_DUTY_MIN ? TCMD_DUTY_MIN : r.dutyCycle > TCMD_DUTY_MAX ? TCMD_DUTY_MAX : r.dutyCycle;
    const uint64_t off = (uint64_t)t * (100u - d.duty) / d.duty;
    d.offTime = off > dutyParam ? (uint32_t)(off - dutyParam) : 0u;
    return d;
}

void ftm_txq_update(uint32_t txParamsMode, uint32_t aifsValue, uint32_t dutyParam, uint32_t miscFlags)
{
    uint32_t aifs = aifsValue, cw = 1;
    if (txParamsMode == 2) {
        const uint32_t d = dutyParam < 100 ? dutyParam : 100;
        aifs = (100 - d) * 7282 / 65536;
        cw = 0;
    } else if (txParamsMode == 1 || txParamsMode == 3) {
        cw = 0;
        if (txParamsMode == 3)
            aifs = 0;
    }
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_INFO,
             "ftm_txq_update : ftm_tx_params %d, aifs %d cw_min %d cw_max %d",
             txParamsMode,
             aifs,
             cw,
             cw);
    for (tcmd_txq_params &q : tcmdTxqParams)
        q = {cw, cw, aifs, 0, 0, (miscFlags & 0x80u) == 0 ? 1u : 0u, 0};
}

void ftm_txq_update_ofdma_dpd(uint32_t txParamsMode, uint32_t miscFlags)
{
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_INFO,
             "ftm_txq_update_ofdma_dpd : ftm_tx_params %d, aifs %d cw_min %d cw_max %d",
             txParamsMode,
             3u,
             15u,
             1023u);
    for (tcmd_txq_params &q : tcmdTxqParams)
        q = {1023, 15, 3, 0, 0, (miscFlags & 0x80u) == 0 ? 1u : 0u, 0};
}

uint64_t tcmdDpdDelayUs = 100000;
uint32_t dpd_tx_counter;
tcmd_dpd_saved tcmdDpdSaved;
tcmd_tx_burst tcmdTxBurst[FTM_PHYS];

namespace {

cmnos_timer g_dpd_timer[FTM_PHYS];
bool g_dpd_timer_set[FTM_PHYS];
/* The thread whose list holds the check (the thread that armed it). */
cmnos_thread_blk *g_dpd_owner[FTM_PHYS];

bool dpd_listed(uint32_t phy)
{
    return phy < FTM_PHYS && g_dpd_timer_set[phy] && g_dpd_timer[phy].next != CMNOS_TIMER_NOT_LISTED;
}

/* The saved queue parameters of the running request. */
void dpd_saved_txq(uint32_t phy)
{
    ftm_txq_update(tcmdFtmTxParams[phy], tcmdDpdSaved.aifs, tcmdContTx[phy].dutyCycle, tcmdDpdSaved.miscFlags);
}

/* Only the thread that armed the check takes it off its list. */
void dpd_disarm(uint32_t phy)
{
    if (dpd_listed(phy) && g_dpd_owner[phy] == cmnos_thread_get_current())
        (void)cmnos_timer_disarm(&g_dpd_timer[phy]);
}

}  // namespace

void tcmd_tx99_dpd_arm(uint32_t phy)
{
    if (phy >= FTM_PHYS || !cmnos_thread_has_timers(cmnos_thread_get_current()))
        return;
    dpd_tx_counter = 0;
    cmnos_timer &t = g_dpd_timer[phy];
    dpd_disarm(phy);
    cmnos_timer_init(&t);
    cmnos_timer_setfn(&t, tcmd_tx99_dpd, phy);
    t.flags |= CMNOS_TIMER_F_ARM_REARM;
    g_dpd_timer_set[phy] = true;
    g_dpd_owner[phy] = cmnos_thread_get_current();
    if (tcmd_state[phy].tcmdTxGo == 3) {
        if ((tcmdDpdSaved.miscFlags & 0x100u) == 0)
            dpd_saved_txq(phy);
        else
            ftm_txq_update_ofdma_dpd(tcmdFtmTxParams[phy], tcmdDpdSaved.miscFlags);
    }
    tcmdTxBurst[phy].opt = 1;
    tcmdTxBurst[phy].mode = 1;
    cmnos_timer_arm(&t, tcmdDpdDelayUs, 0);
}

void tcmd_tx99_dpd(cmnos_timer *timer, uint32_t phy)
{
    if (phy >= FTM_PHYS)
        return;
    if (*phyrf_mc_DpdDoneStatus(phy) == 0 && dpd_tx_counter < TCMD_DPD_TX_MAX) {
        if (timer != nullptr)
            cmnos_timer_arm(timer, tcmdDpdDelayUs, 0);
        dpd_tx_counter++;
        return;
    }
    dpd_disarm(phy);
    tcmd_state_rec &s = tcmd_state[phy];
    if (s.tcmdTxGo == 3) {
        tcmdTxBurst[phy].sifs = 1;
        tcmdTxBurst[phy].opt = 10;
        tcmdTxBurst[phy].mode = 2;
        if (tcmdDpdSaved.restore != 0) {
            s.maxPpduDur = TCMD_PPDU_MAX_US;
            dpd_saved_txq(phy);
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "Restoring back TX99 configuration after DPD");
        }
    } else if ((tcmdDpdSaved.miscFlags & 0x100u) != 0) {
        dpd_saved_txq(phy);
    }
    WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "Enabled SIFS bursting for Tx99 (dpd_tx_counter=%d)", dpd_tx_counter);
}

uint32_t tcmd_tx99_dpd_armed(uint32_t phy) { return dpd_listed(phy) ? 1u : 0u; }

namespace {

/* The transmission's start deafens the receiver, or with DPD training on a
 * baseband that asks for it hands the baseband option word instead. */
void tcmd_rx_deaf(ftm_phy_rec *ctx, uint32_t dpd)
{
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    s.rxDeafByBb = dpd != 0 && hcaBbCmd_reset_55A() == 0 ? 1u : 0u;
    if (s.rxDeafByBb != 0)
        (void)phyrf_reset_BbResetCmd501_k9(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), s.bbOption);
    else
        (void)wal_pdev_rx_deaf(ctx->pdev, 1);
}

/* The PHY's stored tone plan names an HE/EHT plan or a bandwidth. */
bool tone_plan_present(void)
{
    const ftm_tone_plan *p = ftm_tone_plan_get();
    return p != nullptr && ((p->plan[0] & 1u) != 0 || p->plan[1] != 0);
}

/* The stop lets the receiver listen again: the transceiver options of
 * every start deafen it, so the stop always undeafens it, and hands the
 * baseband option word again when the start handed it. */
void tcmd_rx_listen(ftm_phy_rec *ctx)
{
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (s.rxDeafByBb != 0)
        (void)phyrf_reset_BbResetCmd501_k9(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), s.bbOption);
    (void)wal_pdev_rx_deaf(ctx->pdev, 0);
    s.rxDeafByBb = 0;
}

/* The transceiver's test option (on with the request's option word), the
 * deafening of the options, the band (2.4 GHz up to 4799 MHz) with the
 * request's band option byte, and the two power-control steps. */
void tcmd_trx_options(ftm_phy_rec *ctx, const TCMD_CONT_TX &r)
{
    (void)wal_pdev_trx_cmd_10C06(ctx->pdev, r.option != 0 ? 1u : 0u);
    (void)wal_pdev_rx_deaf(ctx->pdev, TCMD_RX_DEAF_OPTIONS);
    (void)wal_pdev_trx_cmd_10808(ctx->pdev, r.freq <= TCMD_BAND_2G_MAX_MHZ ? 1u : 0u, r.bandOption);
    (void)wal_pdev_trx_cmd_10809(ctx->pdev, 2, 0);
    (void)wal_pdev_trx_cmd_10809(ctx->pdev, 0, 0);
}

/* The chains of the frame set-up: the request's chain mask bits 0..3 are
 * the frames' transmit and receive chains; they carry at least the
 * streams of the request's rate and at most TCMD_TX_CHAINS_MAX, and then
 * become rate control's transmit chain masks.  Otherwise the request is
 * refused and ended as a stop ends it (false). */
bool tcmd_tx_chains(ftm_phy_rec *ctx, const TCMD_CONT_TX &r)
{
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    const uint8_t chains = (uint8_t)(r.chainMask & 0xFu);
    const uint32_t n = (uint32_t)__builtin_popcount(chains);
    const uint16_t rc = tcmd_rate_word_req(r, nullptr);
    const uint32_t streams = wal_rc_nss(rc) + 1u;
    s.txChains = chains;
    s.rxChains = chains;
    if (n < streams || n > TCMD_TX_CHAINS_MAX) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_ERR,
                 "tcmd_tx_setup: chainMask 0x%x has %d chains, rate 0x%x needs %d, at most %d... no Tx",
                 r.chainMask,
                 n,
                 (uint32_t)rc,
                 streams,
                 TCMD_TX_CHAINS_MAX);
        utfTxStop(ctx);
        s.chainRefused = 1;
        return false;
    }
    const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {chains, chains};
    wal_rc_set_tx_chainmask(ctx->pdev, 3, masks);
    return true;
}

}  // namespace

void tcmd_cw_tone(phyrf_phy_ctx *trx, uint32_t freq, uint32_t on, uint32_t gainIdx)
{
    const uint32_t phy = trx != nullptr ? trx->phy_id : 0u;
    if (phy < FTM_PHYS && tcmd_state[phy].tcmdTxGo == 7)
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "CW enable %d, gain idx %d", on, gainIdx);
    (void)phyrf_reset_RunXtalCal(trx, (uint8_t)freq, (uint8_t)on, (uint16_t)gainIdx);
}

uint32_t tcmd_tx_chain_refused(uint32_t phy) { return phy < FTM_PHYS ? tcmd_state[phy].chainRefused : 0u; }

void utfTxStop(ftm_phy_rec *ctx)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return;
    /* The completions that came before the stop are counted first. */
    if (ctx->phy_id == 0)
        tcmd_tx_sync();
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "utfTxStop: phyId %d", ctx->phy_id);
    tcmd_tx_wait_cancel(ctx);
    dpd_disarm(ctx->phy_id);
    coex_tx_end(s.freq);
    tcmdCoexActive = 0;
    tcmdCoexWeight = 255;
    if (s.tcmdTxGo != 1 && s.tcmdTxGo != 7)
        tcmd_rx_listen(ctx);
    else
        tcmd_cw_tone(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), 0, 0, 0);
    if (s.tcmdTxGo != 1 && s.tcmdTxGo != 7 && s.tcmdTxGo != 0) {
        if (ctx->phy_id == 0)
            counted_run_stop();
        const pktgen_dev *d = pktgen_dev_get(ctx->phy_id);
        if (d != nullptr && wal_pktgen_is_active(d))
            (void)pktgen_data_tx_stop_msg_send(ctx->phy_id);
    }
    s.tcmdTxGo = 0;
}

int32_t tcmd_tx_complete_handler(ftm_phy_rec *ctx)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return -1;
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (s.tcmdTxGo == 0) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_tx_complete_handler() tcmd_tx_irq: spurious tx irq");
        return -1;
    }
    tcmd_tx_stat &st = tcmdTxStat[ctx->phy_id];
    st.totalPkt++;
    st.pkts++;
    /* The engine's counted run counts into the record it started with,
     * even after a new command gave the slots out afresh. */
    const counted_run &c = g_counted_run;
    if (ctx->phy_id == 0 && c.valid && c.live)
        ftm_TxRecUpdateAt(c.slot, c.epoch, tcmdContTx[0].pktSz, st.totalPkt, st.pkts, s.tcmdTxGo);
    else
        ftm_TxRecUpdate(tcmdContTx[ctx->phy_id].pktSz, st.totalPkt, st.pkts);
    if (s.numTxPkts != 0 && s.numTxPkts != 0xFFFFFFFFu && st.totalPkt >= s.numTxPkts) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_INFO,
                 "tcmd_tx_complete_handler: phyId %d tcmdTxStat[phyId].totalPkt %d tcmd_state[phyId].numTxPkts %d",
                 ctx->phy_id,
                 st.totalPkt,
                 s.numTxPkts);
        if (s.stopOnCount) {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_tx_complete_handler --> utfTxStop");
            g_run_rec_ended = false;
            utfTxStop(ctx);
            s.tcmdRxGo = 0;
            st = {};
            /* The stop moved the counted run on to the next slot already. */
            if (ctx->phy_id == 0 && !g_run_rec_ended)
                ftm_TxRecNext();
            g_stop_cb_due[ctx->phy_id] = true;
        }
        return 0;
    }
    return 1;
}

void (*tpcCal_afterTxStop)(void);

uint32_t tcmd_tx_power(ftm_phy_rec *ctx, TCMD_CONT_TX &r)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return r.txPwr;
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (r.tpcm == 6) {
        const uint32_t chain = (r.chainMask & 1u) != 0 ? 0u : (r.chainMask & 2u) != 0 ? 1u : 2u;
        uint16_t gain = 0;
        if (paprd_GetTrainingGainIdx(hcaPtrWord(ctx->phy_handle), chain, r.gainIdx, hcaPtrWord(&gain)) ==
            HCA_CMD_UNKNOWN)
            gain = 0;
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_INFO,
                 "PAPRD TCMD: Chain %d Glut Idx %d Gain Idx %d\n",
                 chain,
                 (uint32_t)r.gainIdx,
                 (uint32_t)gain);
        r.tpcm = 4;
        r.gainIdx = gain;
    }
    uint32_t v = r.txPwr;
    if (r.tpcm == 5)
        v = TCMD_PWR_NO_LIMIT;
    else if (r.tpcm == 4)
        v = (uint32_t)r.gainIdx * 256u + (uint8_t)r.pwrOffset;
    s.pwrHook = r.tpcm == 4                                 ? (uint8_t)TCMD_PWR_HOOK_GAIN
                : r.tpcm == 1 || r.tpcm == 2 || r.tpcm == 5 ? (uint8_t)TCMD_PWR_HOOK_IDLE
                                                            : (uint8_t)TCMD_PWR_HOOK_NONE;
    s.pwrHookValue = s.pwrHook != TCMD_PWR_HOOK_NONE ? v : 0u;
    if (ctx->pdev != nullptr)
        wal_pdev_set_param(ctx->pdev,
                           ctx->pdev->cur_chan.mhz >= 3000 ? 8u : 7u,
                           s.pwrHook != TCMD_PWR_HOOK_NONE ? TCMD_PWR_NO_LIMIT : v);
    return v;
}

void tcmd_cont_tx_cmd(ftm_phy_rec *ctx, TCMD_CONT_TX *req)
{
    if (req == nullptr) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_cont_tx_cmd: contTx = NULL... return");
        return;
    }
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS || ctx->pdev == nullptr)
        return;
    const uint32_t phy = ctx->phy_id;
    if (phy == 0)
        tcmd_tx_sync();
    tcmd_state_rec &s = tcmd_state[phy];
    s.chainRefused = 0;
    TCMD_CONT_TX r = *req;
    /* Only the low byte selects the mode (a value above 255 marks a
     * modification; a running transmission stops all the same). */
    r.mode &= 0xFFu;
    if ((r.miscFlags & (1u << 30)) != 0) {
        if (s.tcmdTxGo != 0)
            tcmdContTx[phy].miscFlags = r.miscFlags;
        return;
    }
    if (s.tcmdRxGo != 0) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_INFO,
                 "tcmd_cont_tx_cmd: phyId %d tcmdRxGo %d ... stop Rx, start tcmd_tx_start_timer and return",
                 phy,
                 s.tcmdRxGo);
        s.tcmdRxGo = 0;
        tcmd_deferred_tx[phy] = *req;
        if (!tcmd_tx_start_timer_set) {
            cmnos_timer_init(&tcmd_tx_start_timer);
            cmnos_timer_setfn(&tcmd_tx_start_timer, tx_start_timer_fn, phy);
            tcmd_tx_start_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
            tcmd_tx_start_timer_set = true;
        }
        cmnos_timer_arm(&tcmd_tx_start_timer, tcmdStartDelayUs, 0);
        return;
    }
    if (r.mode == TCMD_CONT_TX_OFF) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_cont_tx_cmd: TCMD_CONT_TX_OFF... stop Tx and return");
        if ((r.miscFlags & 0x100u) != 0)
            for (tcmd_txq_params &q : tcmdTxqParams)
                q = {1023, 15, 3, 0, 0, 0, 0};
        utfTxStop(ctx);
        s.tcmdTxGo = 0;
        s.tcmdRxGo = 0;
        g_pending_start[phy].valid = false;
        tcmdTxStat[phy] = {};
        if (s.dpdRunning != 0 && (r.miscFlags & TCMD_MISC_DPD) != 0) {
            (void)hcaBbCmdSel_pcssIf_1122(hcaPtrWord(ctx->phy_handle), 0, 2);
            s.dpdRunning = 0;
        }
        if (void (*after)(void) = tpcCal_afterTxStop) {
            tpcCal_afterTxStop = nullptr;
            after();
        }
        return;
    }
    if (s.tcmdTxGo != 0) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_INFO,
                 "tcmd_cont_tx_cmd: phyId %d miscFlags 0x%x tcmdTxGo %d ... stop Tx",
                 phy,
                 r.miscFlags,
                 s.tcmdTxGo);
        utfTxStop(ctx);
        s.tcmdTxGo = 0;
        tcmdTxStat[phy] = {};
    }
    /* The last frames of a run stopped here or before (a stop, a status,
     * a channel set-up that did not wait) still leave: the request waits
     * for the generator's end, so that they leave on their channel and the
     * new run finds the generator free. */
    if (generator_running(phy) && !tcmd_tx_wait_over[phy]) {
        WLAN_LOG(
            TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_cont_tx_cmd: phyId %d waits for the packet generator's end", phy);
        tcmd_waiting_tx[phy] = *req;
        tcmd_tx_waiting[phy] = true;
        if (!tcmd_tx_wait_timer_set[phy]) {
            cmnos_timer_init(&tcmd_tx_wait_timer[phy]);
            cmnos_timer_setfn(&tcmd_tx_wait_timer[phy], tx_wait_timer_fn, phy);
            tcmd_tx_wait_timer[phy].flags |= CMNOS_TIMER_F_ARM_REARM;
            tcmd_tx_wait_timer_set[phy] = true;
        }
        cmnos_timer_arm(&tcmd_tx_wait_timer[phy], (uint64_t)TCMD_TX_WAIT_MS * 1000u, 0);
        return;
    }
    const uint32_t board = tcmdBoardCaps.tx_chainmask;
    if ((r.chainMask & ~board) != 0) {
        const uint32_t was = r.chainMask;
        r.chainMask &= board;
        WLAN_LOG(
            TCMD_LOG_MODULE,
            TCMD_LOG_INFO,
            "tcmd_cont_tx_cmd: Restricting chainmask to supported chainMask in BDF bdf_txChainMask, %d, chainMask %u, "
            "txChain%d",
            board,
            r.chainMask,
            was);
    }
    /* The transceiver's test option (the option word) carries bit 9 for
     * gain-index power outside the calibration tone. */
    if (r.tpcm == 4 && r.mode != 8)
        r.option |= TCMD_OPTION_GAIN_POWER;
    else
        r.option &= ~TCMD_OPTION_GAIN_POWER;
    if (r.mode == 1)
        r.dataRate = 0;
    if (r.freq == 0) {
        r.freq = tcmdDefaultFreq;
        r.freq2 = tcmdDefaultFreq;
    }
    tcmd_pkt_duration(phy, r);
    if (r.pktSz == 0)
        r.pktSz = TCMD_PKT_SZ_DEFAULT;
    const uint32_t m = r.mode;
    if (!(m == 1 || m == 7 || m == 2 || m == 3 || m == 4 || m == 8 || m == 11)) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "Error tcmd_cont_txunsupport mode! ");
        coex_tx_end(r.freq);
        tcmdCoexWeight = 2;
        return;
    }
    /* DPD training: the baseband's single-table option, the mark, and
     * the PHY/RF layer told of the flag for the frequency. */
    const uint32_t dpd = (r.miscFlags & TCMD_MISC_DPD) != 0 ? 1u : 0u;
    if (dpd != 0) {
        const uint32_t one = hcaBbCmdSel_pcssIf_1122(hcaPtrWord(ctx->phy_handle), 2, 2);
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "eDPDOneTableEn %x", one);
        s.dpdRunning = 1;
    }
    (void)wal_pdev_phyrf_set_paprd(ctx->pdev, (uint16_t)r.freq, &dpd);
    tcmdContTx[phy] = r;
    /* The baseband option word, then the channel. */
    s.bbOption = (r.miscFlags & 0x80u) != 0 && m != 3 ? 1u : 0u;
    tcmd_rx_deaf(ctx, dpd);
    /* OBSS interference detection for an OFDMA transmission with a tone
     * plan. */
    (void)wal_pdev_obss_int_config(
        ctx->pdev, TCMD_OBSS_OPTION, tone_plan_present() && (r.miscFlags & 0x100u) != 0 ? 1u : 0u);
    /* The PHY/RF layer checks (and logs) a stream count above the chains
     * of the mask the board supports. */
    (void)phyrf_reset_CheckTestChains(
        static_cast<phyrf_phy_ctx *>(ctx->phy_handle), (uint16_t)r.chainMask, (int8_t)r.NSS, 0);
    tcmd_channel ch;
    const tcmd_chan_req q = {r.freq, r.freq2, r.wlanMode, r.bw, r.chainMask, r.tpcm, r.miscFlags, r.pktType};
    if (tcmd_setup_channel_req(ctx, q, &ch) != 0) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_ERR,
                 "TCMD: Setup chan failed: freq %d, freq2 %d, wlanMd %d, bw %d\n",
                 r.freq,
                 r.freq2,
                 r.wlanMode,
                 r.bw);
        return;
    }
    s.chan = ch;
    /* The channel's programming wakes the receiver: it is deafened again. */
    if (s.rxDeafByBb == 0)
        (void)wal_pdev_rx_deaf(ctx->pdev, 1);
    (void)tcmd_tx_power(ctx, r);
    /* The transceiver applies the power (its DPD-enable query, kind 7).
     * DPD training runs from the channel change's DPD timer: a second
     * start of the DPD calibration here would restart the training the
     * channel change began, which then never completes. */
    (void)hcaTrxCmdSel_1121A(hcaPtrWord(ctx->phy_handle), TCMD_TRX_APPLY_KIND);
    tcmd_trx_options(ctx, r);
    tcmdContTx[phy] = r;
    s.freq = r.freq;
    s.freq2 = r.freq2;
    s.wlanMode = r.wlanMode;
    s.bw = r.bw;
    s.chainMask = r.chainMask;
    memcpy(s.txAddr[0], r.bss_addr, 6);
    memcpy(s.txAddr[1], r.da_addr, 6);
    memcpy(s.txAddr[2], r.addr3, 6);
    if (tcmdCoexActive && tcmdTxCoexState == TCMD_TX_COEX_IDLE) {
        if (tcmd_coex_state_hook != nullptr)
            tcmd_coex_state_hook(TCMD_TX_COEX_RUN, r.freq);
        tcmdTxCoexState = TCMD_TX_COEX_RUN;
        tcmdCoexWeight = 255;
    }
    if (m == 1 || m == 7) {
        s.tcmdTxGo = (uint8_t)m;
        tcmd_cw_tone(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), r.freq, 1, r.gainIdx);
        return;
    }
    if (!tcmd_tx_chains(ctx, r))
        return;
    tcmd_pkt_airtime_clamp(r);
    tcmdContTx[phy].pktSz = r.pktSz;
    const uint32_t txParams = tcmdFtmTxParams[phy];
    if (txParams == 3) {
        tcmdTxDuty[phy] = ftm_txoff_dur_calc(r, 0);
        r.pktSz = tcmdTxDuty[phy].pktLen;
        tcmdContTx[phy].pktSz = r.pktSz;
    }
    tcmd_payload_fill(r);
    /* A DPD transmission keeps its queue parameters for the end of the
     * DPD check. */
    if (dpd != 0)
        tcmdDpdSaved = {r.aifs, r.miscFlags, m == 3 && (r.miscFlags & 0x100u) == 0 ? 0u : 1u};
    ftm_txq_update(txParams, r.aifs, r.dutyCycle, r.miscFlags);
    uint32_t count = r.numPkt != 0 ? r.numPkt : PKTGEN_COUNT_ENDLESS;
    if (m == 11 || m == 4)
        count = m == 11 ? 1u : PKTGEN_COUNT_ENDLESS;
    s.numTxPkts = count;
    s.stopOnCount = count != PKTGEN_COUNT_ENDLESS ? 1u : 0u;
    s.tcmdTxGo = (uint8_t)m;
    g_pending_start[phy].valid = false;
    if (tx_start(ctx, r, count) == PKTGEN_EBUSY) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_INFO,
                 "tcmd_cont_tx_cmd: phyId %d the run before is ending, Tx starts at its end",
                 phy);
        g_pending_start[phy] = {true, r, count};
    }
}

void (*tcmd_stop_cb)(void);

void tcmd_tx_wait_cancel(ftm_phy_rec *ctx)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return;
    g_stop_cb_due[ctx->phy_id] = false;
    if (tcmd_tx_waiting[ctx->phy_id])
        tx_wait_end(ctx->phy_id);
}

namespace {
void (*tcmd_engine)(ftm_phy_rec *, TCMD_CONT_TX *) = tcmd_cont_tx_cmd;
}  // namespace

void ftm_tcmd_cont_tx(ftm_phy_rec *ctx)
{
    if (ctx != nullptr && ctx->phy_id < FTM_PHYS)
        tcmd_engine(ctx, &tcmdContTx[ctx->phy_id]);
}

#include "ftm/ftm_testing.h"

cmnos_timer *tcmd_tx_testing_start_timer(void) { return tcmd_tx_start_timer_set ? &tcmd_tx_start_timer : nullptr; }

void tcmd_tx_testing_wait_reset(void)
{
    for (uint32_t p = 0; p < FTM_PHYS; p++) {
        tcmd_tx_waiting[p] = false;
        g_stop_cb_due[p] = false;
        tcmd_tx_wait_timer[p] = {};
        tcmd_tx_wait_timer_set[p] = false;
        tcmd_tx_wait_over[p] = false;
    }
    g_counted_run = {};
    g_syncing = false;
}

void tcmd_tx_testing_engine(void (*fn)(ftm_phy_rec *, TCMD_CONT_TX *))
{
    tcmd_engine = fn != nullptr ? fn : tcmd_cont_tx_cmd;
}
