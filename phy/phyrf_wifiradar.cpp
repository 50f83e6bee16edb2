/*
 * The WiFi-radar calibration of the PHY/RF layer (phyrf_wifiradar.h): the
 * per-PHY context set up at start-up, the receive-gain search, the state
 * machine with its transmit-gain search and iterator, the pre-calibration
 * checks, the start, event, abort and timer entries, the channel list of
 * calibrated channels and the debug entries.
 */
#include "phy/phyrf_wifiradar.h"

#include <cmath>
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_tpccal.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define WR_LOG_MODULE 3u
#define WR_LOG_LEVEL 3u
#define WR_LOG(...) WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, __VA_ARGS__)

namespace {

constexpr uint8_t k_fw_mode_ftm = 1;
constexpr uint16_t k_chan_home = 0x8u;
/* The board byte that enables the calibration. */
constexpr uint32_t k_bdf_enable_at = 26648u;
/* The settings profile that fills the channel's transmit gain table. */
constexpr uint32_t k_profile_tx_gain_table = 59u;
constexpr uint32_t k_glut_default = 16u;
constexpr uint32_t k_trx_power_kind = 1u;
/* The capture engine's entry (set-up and variance). */
constexpr uint32_t k_dev_capture = 231u;
constexpr uint32_t k_capture_req_bytes = 28u;
/* Training packets: repetitions and skipped LTFs. */
constexpr uint16_t k_n_rep = 4u;
constexpr uint32_t k_skip_ltf = 1u;

phyrf_wr_ctx g_ctx[PHYRF_MAX_PHYS];
phyrf_wr_start_timer g_start[PHYRF_MAX_PHYS];
/* The enable came from a board image (the start-up may run before the
 * board data is attached; the first query then reads it). */
bool g_enable_loaded;
const phyrf_wifiradar_ops *g_ops;

bool ftm_mode(void) { return platform_get_fw_mode() == k_fw_mode_ftm; }

const wal_channel &cur_chan(void) { return phyrf_cs_state_get()->cur_chan; }

const char *state_name(uint32_t s)
{
    switch (s) {
    case SDBC_CAL_SM_IDLE: return "wifiradar_dbg: SDBC_CAL_SM_IDLE";
    case SDBC_CAL_SM_SETUP_WIFIRADAR_CAL: return "wifiradar_dbg: SDBC_CAL_SM_SETUP_WIFIRADAR_CAL";
    case SDBC_CAL_SM_SETUP_WIFIRADAR_PKT: return "wifiradar_dbg: SDBC_CAL_SM_SETUP_WIFIRADAR_PKT";
    case SDBC_CAL_SM_WIFIRADAR_PKT_STS: return "wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_PKT_STS";
    case SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS: return "wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS";
    case SDBC_CAL_SM_WIFIRADAR_CAL_END: return "wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_CAL_END";
    default: return nullptr;
    }
}

void log_state(uint32_t s)
{
    switch (s) {
    case SDBC_CAL_SM_IDLE: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_IDLE"); break;
    case SDBC_CAL_SM_SETUP_WIFIRADAR_CAL: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_SETUP_WIFIRADAR_CAL"); break;
    case SDBC_CAL_SM_SETUP_WIFIRADAR_PKT: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_SETUP_WIFIRADAR_PKT"); break;
    case SDBC_CAL_SM_WIFIRADAR_PKT_STS: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_PKT_STS"); break;
    case SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS"); break;
    case SDBC_CAL_SM_WIFIRADAR_CAL_END: WR_LOG("wifiradar_dbg: SDBC_CAL_SM_WIFIRADAR_CAL_END"); break;
    default: break;
    }
}

uint8_t chain_count(uint8_t mask)
{
    uint8_t n = 0;
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
        n = (uint8_t)(n + ((mask >> c) & 1u));
    return n;
}

/* A variance as the logs show it: truncated, 0 for a negative or NaN. */
uint32_t var_word(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
}

/* The capture mask of the current transmit chain. */
uint8_t capture_mask(const phyrf_wr_state &st) { return (uint8_t)(st.rx_mask & ~(1u << st.tx_chain)); }

/* The receive chains a search covers (the first two). */
bool searched(uint32_t c) { return c < PHYRF_WR_SEARCH_CHAINS; }

void compute_targets(phyrf_wr_ctx *ctx, const phyrf_wr_bdf_params &p)
{
    const double scale = std::pow(10.0, -(double)p.exponent);
    const double fsbo = (double)p.backoff * scale, fsbo_thr = ((double)p.backoff + (double)p.margin) * scale;
    const uint32_t bits = p.adc_bits >= 1u && p.adc_bits <= 31u ? p.adc_bits : 12u;
    const double fs = std::ldexp(1.0, (int)bits - 1);
    ctx->st.target = 2.0 * fs * fs / std::pow(10.0, fsbo / 10.0);
    ctx->st.threshold = 2.0 * fs * fs / std::pow(10.0, fsbo_thr / 10.0);
    WR_LOG("wifiradar: target variance %u", var_word(ctx->st.target));
    WR_LOG("wifiradar: threshold variance %u", var_word(ctx->st.threshold));
    WR_LOG("wifiradar: target fsbo %u", var_word(fsbo));
    WR_LOG("wifiradar: target bit width %u", bits);
    WR_LOG("wifiradar: target full_scale_amplitude %u", var_word(fs));
    ctx->cap.target_var = var_word(ctx->st.target);
    ctx->cap.threshold_var = var_word(ctx->st.threshold);
}

/* The capture engine's request block: receive mask, capture address twice,
 * gains and the read flag (byte 18). */
void capture_block(const phyrf_wr_ctx *ctx, uint8_t read, uint8_t *b)
{
    memset(b, 0, k_capture_req_bytes);
    const phyrf_wr_capture_req &c = ctx->cap;
    phyWr32(b, c.rx_chain_mask);
    phyWr32(b + 4, c.capture_addr);
    phyWr32(b + 8, c.capture_addr);
    b[12] = (uint8_t)ctx->st.n_rep;
    b[13] = (uint8_t)(ctx->st.n_rep >> 8);
    b[14] = ctx->st.pkt_bw;
    b[15] = (uint8_t)c.tx_gain;
    for (uint32_t i = 0; i < PHYRF_WR_CHAINS; i++)
        if (c.rx_chain_mask & (1u << i)) {
            b[16] = c.calGains[i];
            break;
        }
    b[18] = read;
    b[20] = c.calGains[0];
    b[21] = c.calGains[1];
}

/* Sets the capture up for the next packet. */
void capture_setup(phyrf_wr_ctx *ctx)
{
    uint8_t b[k_capture_req_bytes];
    ctx->cap.req[0] = 0;
    ctx->cap.req[1] = 1;
    capture_block(ctx, 0, b);
    (void)phyDevCallG(k_dev_capture, b, nullptr);
}

/* The variance per chain of the finished capture (0 for a chain the
 * engine did not measure). */
void capture_variances(phyrf_wr_ctx *ctx, double *var)
{
    uint8_t b[k_capture_req_bytes];
    capture_block(ctx, 1, b);
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
        var[c] = 0;
    (void)phyDevCallG(k_dev_capture, b, var);
}

void clamp_tx_gain(phyrf_wr_ctx *ctx, uint32_t chain, int32_t g)
{
    const uint8_t mx = ctx->cfg.max_tx_gain[chain];
    const int32_t limit = mx == PHYRF_WR_TX_GAIN_INVALID ? 0x7F : mx;
    if (g < 0 || g > limit) {
        /* Below the range the gain stays at its bottom, above it at the
         * chain's maximum. */
        g = g < 0 ? 0 : limit;
        ctx->cfg.gain_clamped = 1;
        WR_LOG("wifiradar_tx:  Tx chain %u;tx_gain_per_chain = %u, max_tx_gain = %u", chain, (uint32_t)g, mx);
    }
    ctx->tx_gain[chain] = (int8_t)g;
}

/* ---- state 0 -------------------------------------------------------------------------- */

void max_tx_gains(phyrf_wr_ctx *ctx, phyrf_phy_ctx *phy)
{
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
        ctx->cfg.max_tx_gain[c] = PHYRF_WR_TX_GAIN_INVALID;
    if (phy == nullptr)
        return;
    struct {
        uint32_t status;
        struct {
            int16_t power;
            uint8_t gain;
            uint8_t pad;
        } e[32];
    } table{};
    uint32_t n = phyrf_bdf_GetGlutInfo(cur_chan().mhz > 4800u ? 0u : 1u);
    if (n == 0 || n > 32u)
        n = k_glut_default;
    const int32_t rc = phyrf_adt_RunProfile(phy, k_profile_tx_gain_table, &table, 0);
    if (rc < 0 || table.status != 0) {
        WR_LOG("wifiradar: error");
        return;
    }
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++) {
        if (!(ctx->st.rx_mask & (1u << c)))
            continue;
        const int16_t pwr = hcaTrxCmdSel_116BB(hcaPtrWord(phy), c, k_trx_power_kind);
        WR_LOG("wifiradar: tx_pwr_perchain %u, num gluts %d", (uint32_t)(uint16_t)pwr, n);
        for (uint32_t i = 0; i < n; i++) {
            if (table.e[i].power < pwr) {
                WR_LOG("wifiradar: min_pwr_perchain %d", table.e[i].power);
                ctx->cfg.max_tx_gain[c] = table.e[i].gain;
                break;
            }
            WR_LOG("wifiradar: No operation");
        }
        WR_LOG("wifiradar: tx gain [%u] = %u", c, ctx->cfg.max_tx_gain[c]);
    }
    if (ctx->cfg.max_tx_gain[0] == PHYRF_WR_TX_GAIN_INVALID)
        WR_LOG("wifiradar: error due to invalid max tx gain");
}

/* The capture buffer: allocated once, by the first run, and kept (a board
 * without the calibration never spends it). */
uint8_t *capture_buffer(bool allocate)
{
    static uint8_t *buf;
    if (buf == nullptr && allocate)
        buf = (uint8_t *)cmnos_allocram(0, PHYRF_WR_CAPTURE_BYTES, 0);
    return buf;
}

void end_run(phyrf_wr_state &st, uint8_t success, phyrf_wr_cfg &cfg)
{
    cfg.success = success;
    st.sm = SDBC_CAL_SM_WIFIRADAR_CAL_END;
}

void state_idle(uint32_t phy_id, phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    phyrf_wr_cfg &cfg = ctx->cfg;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    st.start_us = cmnos_time_us();
    if (st.type != PHYRF_WR_CAL_TX_GAIN && cfg.enabled) {
        memset(cfg.cal_done, 0, sizeof(cfg.cal_done));
        memset(ctx->cal_data, 0, sizeof(ctx->cal_data));
    }
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    st.transmitted_training_packets = 0;
    cfg.in_progress = 1;
    cfg.success = 0;
    cfg.failed = 1;
    cfg.abort_pending = 0;
    cfg.tx_iter_active = 0;
    cfg.gain_clamped = 0;
    st.rx_mask = (uint8_t)(rx & 0xFu);
    ctx->rx_mask = st.rx_mask;
    st.num_chains = chain_count(st.rx_mask);
    st.tx_chain = 0;
    st.tx_chain_itr = 0;
    st.chains_done = 0;
    st.last_chain = 0;
    st.iter = 0;
    st.wr_first_tx = 1;
    st.cont = 0;
    st.tx_complete = st.capture_complete = 0;
    memset(st.rx_done, 0, sizeof(st.rx_done));
    cfg.recal_mask = st.rx_mask;
    st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
    if (st.buf == nullptr)
        st.buf = capture_buffer(true);
    if (st.buf == nullptr) {
        WR_LOG("wifiradar: buf allocation failed");
        end_run(st, 0, cfg);
        return;
    }
    memset(st.buf, 0, st.capture_bytes);
    memset(st.rx, 0, sizeof(st.rx));
    memset(st.chosen_var, 0, sizeof(st.chosen_var));
    st.sum_var = 0;
    max_tx_gains(ctx, phy);
    if (st.num_chains < 2) {
        WR_LOG("wifiradar: exit Reason number of chains < 2");
        end_run(st, 0, cfg);
        return;
    }
    phyrf_wr_bdf_params p{};
    switch (st.type) {
    case PHYRF_WR_CAL_FULL:
    case PHYRF_WR_CAL_TX_GAIN:
        phyrf_wifiradar_BdfParams(cur_chan().mhz, &p);
        ctx->init_tx_gain = p.init_tx_gain;
        ctx->tx_gain[0] = ctx->tx_gain[1] = (int8_t)p.init_tx_gain;
        memcpy(ctx->cal_data, p.cal_data, sizeof(ctx->cal_data));
        compute_targets(ctx, p);
        st.prev_type = st.type;
        break;
    case PHYRF_WR_CAL_RECAL: {
        const phyrf_wr_chan_entry *e = cfg.cur;
        if (e == nullptr) {
            WR_LOG("wifiradar: passed null pointer");
            end_run(st, 0, cfg);
            return;
        }
        memcpy(ctx->cal_data, e->cal_data, sizeof(ctx->cal_data));
        memcpy(cfg.cal_done, e->cal_done, sizeof(cfg.cal_done));
        for (uint32_t c = 0; c < PHYRF_WR_SEARCH_CHAINS; c++) {
            uint16_t g = e->tx_gain[c];
            if (cfg.max_tx_gain[c] != PHYRF_WR_TX_GAIN_INVALID && g > cfg.max_tx_gain[c])
                g = cfg.max_tx_gain[c];
            ctx->tx_gain[c] = (int8_t)g;
        }
        for (uint32_t c = 0; c < PHYRF_WR_SEARCH_CHAINS; c++)
            if (ctx->init_tx_gain > (uint16_t)(uint8_t)ctx->tx_gain[c]) {
                ctx->tx_gain[0] = ctx->tx_gain[1] = (int8_t)ctx->init_tx_gain;
                break;
            }
        cfg.recal_mask = (uint8_t)(st.rx_mask & 0xFu);
        st.type = PHYRF_WR_CAL_BS_RECAL;
        memset(cfg.cal_done, 0, sizeof(cfg.cal_done));
        for (uint32_t c = 0; c < PHYRF_WR_SEARCH_CHAINS; c++)
            if (cfg.max_tx_gain[c] != PHYRF_WR_TX_GAIN_INVALID)
                ctx->tx_gain[c] = (int8_t)cfg.max_tx_gain[c];
        phyrf_wifiradar_BdfParams(cur_chan().mhz, &p);
        compute_targets(ctx, p);
        break;
    }
    default:
        cfg.status = PHYRF_WR_STATUS_EXIT;
        end_run(st, 0, cfg);
        break;
    }
}

/* ---- state 1 -------------------------------------------------------------------------- */

/* Mean variance of the receive chains of the last capture. */
double mean_var(const phyrf_wr_state &st) { return st.num_chains > 1 ? st.sum_var / (st.num_chains - 1u) : 0.0; }

void tx_gain_iterator(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    const double mean = mean_var(st);
    WR_LOG("wifiradar: cum var %u, mean var %u", var_word(st.sum_var), var_word(mean));
    if (st.iter > 0)
        st.iter--;
    int32_t g = ctx->tx_gain[st.tx_chain];
    if (st.iter == 0 && mean >= st.target) {
        WR_LOG("wifiradar: Reducing Tx gain by 4");
        g -= PHYRF_WR_TX_GAIN_STEP;
    } else if (st.iter == 1 && mean < st.target) {
        WR_LOG("wifiradar: Increasing Tx gain by 4");
        g += PHYRF_WR_TX_GAIN_STEP;
    } else {
        g += mean >= st.target ? PHYRF_WR_TX_GAIN_STEP : -PHYRF_WR_TX_GAIN_STEP;
        WR_LOG("wifiradar:  error some chains still not aligning");
    }
    clamp_tx_gain(ctx, st.tx_chain, g);
    ctx->cfg.tx_iter_active = 0;
    ctx->cap.tx_gain = ctx->tx_gain[st.tx_chain];
}

/* Picks the next transmit chain; false when none is left. */
bool choose_tx_chain(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    while (st.tx_chain_itr < PHYRF_WR_SEARCH_CHAINS) {
        const uint8_t c = st.tx_chain_itr++;
        WR_LOG("wifiradar: tx_chain_itr %d", c);
        if (!(st.rx_mask & (1u << c)))
            continue;
        if (st.type == PHYRF_WR_CAL_BS_RECAL) {
            if (!(ctx->cfg.recal_mask & (1u << c)))
                continue;
            WR_LOG("wifiradar_recal: needed recal mask 0x%x for tx chain %u", ctx->cfg.recal_mask, c);
        }
        st.tx_chain = c;
        st.chains_done++;
        if (st.type == PHYRF_WR_CAL_FULL || st.type == PHYRF_WR_CAL_BS_RECAL) {
            const uint8_t mx = ctx->cfg.max_tx_gain[c];
            if (mx != PHYRF_WR_TX_GAIN_INVALID && ctx->tx_gain[c] > (int8_t)mx)
                ctx->tx_gain[c] = (int8_t)mx;
        }
        ctx->cap.rx_chain_mask = capture_mask(st);
        st.last_chain = st.chains_done >= st.num_chains ||
                                (st.type == PHYRF_WR_CAL_BS_RECAL && (ctx->cfg.recal_mask & ~(1u << c) & 0x3u) == 0)
                            ? 1u
                            : 0u;
        /* The last chain a search can take is the last. */
        if (st.tx_chain_itr >= PHYRF_WR_SEARCH_CHAINS)
            st.last_chain = 1;
        for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++)
            phyrf_wifiradar_RxSearchStart(&st.rx[c][r]);
        st.txg_min[c] = 0;
        st.txg_max[c] = ctx->cfg.max_tx_gain[c] == PHYRF_WR_TX_GAIN_INVALID ? 0x7Fu : ctx->cfg.max_tx_gain[c];
        st.txg_mid[c] = (uint8_t)(st.txg_max[c] / 2u);
        return true;
    }
    return false;
}

void state_setup_cal(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    if (ctx->cfg.tx_iter_active) {
        tx_gain_iterator(ctx);
        st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_PKT;
        return;
    }
    if (st.wr_first_tx || st.cont) {
        st.wr_first_tx = 0;
        st.cont = 0;
        if (!choose_tx_chain(ctx)) {
            end_run(st, 0, ctx->cfg);
            return;
        }
    }
    const uint8_t mask = capture_mask(st);
    memset(ctx->cap.calGains, 0, sizeof(ctx->cap.calGains));
    for (uint32_t r = 0; r < PHYRF_WR_CHAINS; r++) {
        if (!(mask & (1u << r)))
            continue;
        switch (st.type) {
        case PHYRF_WR_CAL_TX_GAIN:
            ctx->cap.calGains[r] = PHYRF_WR_FIXED_RX_GAIN;
            WR_LOG("wifiradar: fix Rx gain as %d", PHYRF_WR_FIXED_RX_GAIN);
            break;
        case PHYRF_WR_CAL_RECAL: ctx->cap.calGains[r] = ctx->cal_data[st.tx_chain * 4u + r]; break;
        default:
            if (searched(r))
                ctx->cap.calGains[r] = phyrf_wifiradar_RxSearchGain(&st.rx[st.tx_chain][r], st.iter);
            break;
        }
    }
    if (st.type == PHYRF_WR_CAL_TX_GAIN) {
        const uint8_t c = st.tx_chain;
        if (st.iter == 0) {
            ctx->tx_gain[c] = 0;
            WR_LOG("wifiradar: 0 - Min Tx gain %d", 0);
        } else if (st.iter == 1) {
            ctx->tx_gain[c] = (int8_t)st.txg_max[c];
            WR_LOG("wifiradar: 1 - Max Tx gain %d", st.txg_max[c]);
        } else {
            ctx->tx_gain[c] = (int8_t)st.txg_mid[c];
            WR_LOG("wifiradar: 3 - Mid Tx gain %d", st.txg_mid[c]);
        }
    }
    ctx->cap.rx_chain_mask = mask;
    ctx->cap.capture_addr = (uint32_t)(uintptr_t)st.buf;
    ctx->cap.tx_gain = ctx->tx_gain[st.tx_chain];
    if (st.buf != nullptr)
        memset(st.buf, 0, st.capture_bytes);
    st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_PKT;
}

/* ---- state 2 -------------------------------------------------------------------------- */

void state_setup_pkt(uint32_t phy_id, phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    WR_LOG("wifiradar: transmitted_training_packets %u", st.transmitted_training_packets);
    if (st.transmitted_training_packets >= PHYRF_WR_MAX_PACKETS) {
        WR_LOG("wifiradar: transmitted_training_packets >100 exit");
        end_run(st, 0, ctx->cfg);
        return;
    }
    phyrf_wr_training_pkt pkt{};
    pkt.tx_chain_mask = 1u << st.tx_chain;
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
        pkt.tx_gain[c] = ctx->tx_gain[c];
    pkt.pkt_bw = st.pkt_bw;
    pkt.n_rep = st.n_rep;
    pkt.extra = st.extra;
    pkt.skip_ltf = st.skip_ltf;
    capture_setup(ctx);
    if (!st.no_tx && g_ops != nullptr && g_ops->send_training_pkt != nullptr)
        g_ops->send_training_pkt(phy_id, &pkt);
    WR_LOG("wifiradar: tx chainmask 0x%x packet_bw %d n_rep %d skip_ltf_count %d",
           pkt.tx_chain_mask,
           pkt.pkt_bw,
           pkt.n_rep,
           pkt.skip_ltf);
    st.sm_ended = 1;
    WR_LOG("wifiradar: Sm exited phyrf_sdbc_setupWiFiRadarPkt send Tx");
}

/* ---- state 3 -------------------------------------------------------------------------- */

void state_pkt_sts(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    if (st.tx_complete && st.capture_complete) {
        st.tx_complete = st.capture_complete = 0;
        st.transmitted_training_packets++;
        st.sm = SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS;
        return;
    }
    ctx->cfg.status = PHYRF_WR_STATUS_INCOMPLETE;
    st.sm_ended = 1;
    WR_LOG("wifiradar: SM exited tx_complete %d capture_complete %d", st.tx_complete, st.capture_complete);
}

/* ---- state 4 -------------------------------------------------------------------------- */

/* The receive-gain search over the capture; true while a chain still
 * searches. */
bool rx_search_eval(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    double var[PHYRF_WR_CHAINS];
    capture_variances(ctx, var);
    const uint8_t mask = capture_mask(st);
    const uint8_t tx = st.tx_chain;
    st.sum_var = 0;
    uint32_t done = 0;
    for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++) {
        if (!(mask & (1u << r)))
            continue;
        st.sum_var += var[r];
        phyrf_wr_rx_search &s = st.rx[tx][r];
        const uint8_t was_done = s.done;
        phyrf_wifiradar_RxSearchStep(&s, st.iter, var[r], st.target, tx, r);
        if (s.txIter) {
            s.txIter = 0;
            ctx->cfg.tx_iter_active = 1;
        }
        if (s.done && !was_done) {
            st.rx_done[r] = 1;
            st.chosen_var[tx][r] = s.gain == s.high ? s.highVar : s.lowVar;
            ctx->cal_data[tx * 4u + r] = s.gain;
            if (s.calDone)
                ctx->cfg.cal_done[tx] = (uint8_t)(ctx->cfg.cal_done[tx] | (1u << r));
            else
                ctx->cfg.cal_done[tx] = (uint8_t)(ctx->cfg.cal_done[tx] & ~(1u << r));
        }
        if (s.done)
            done++;
    }
    st.iter++;
    return done + 1u < st.num_chains;
}

void log_results(const phyrf_wr_ctx *ctx)
{
    const phyrf_wr_state &st = ctx->st;
    for (uint32_t t = 0; t < PHYRF_WR_SEARCH_CHAINS; t++)
        for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++) {
            if (t == r || !(st.rx_mask & (1u << t)) || !(st.rx_mask & (1u << r)))
                continue;
            WR_LOG("wifiradar_dbg: rx gain %d txchain %d rxchain %d", ctx->cal_data[t * 4u + r], t, r);
            WR_LOG("wifiradar_dbg: cal_done %d", (ctx->cfg.cal_done[t] >> r) & 1u);
        }
}

/* After the receive search of a transmit chain: the next chain, or the end. */
void next_tx_chain_or_end(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    log_results(ctx);
    if (st.type == PHYRF_WR_CAL_BS_RECAL)
        ctx->cfg.recal_mask = (uint8_t)(ctx->cfg.recal_mask & ~(1u << st.tx_chain));
    if (st.last_chain || (st.type == PHYRF_WR_CAL_BS_RECAL && (ctx->cfg.recal_mask & 0x3u) == 0)) {
        end_run(st, 1, ctx->cfg);
        return;
    }
    memset(st.rx_done, 0, sizeof(st.rx_done));
    st.iter = 0;
    st.cont = 1;
    st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
}

void tx_gain_eval(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    double var[PHYRF_WR_CHAINS];
    capture_variances(ctx, var);
    const uint8_t mask = capture_mask(st);
    st.sum_var = 0;
    for (uint32_t r = 0; r < PHYRF_WR_CHAINS; r++)
        if (mask & (1u << r))
            st.sum_var += var[r];
    const double mean = mean_var(st);
    const uint8_t c = st.tx_chain;
    bool go_on = true;
    if (st.iter == 0)
        go_on = mean < st.target;
    else if (st.iter == 1)
        go_on = mean > st.target;
    if (!go_on) {
        WR_LOG("wifiradar: unable to converge for Tx gain");
        end_run(st, 0, ctx->cfg);
        return;
    }
    if (st.iter >= 2) {
        if (mean < st.target)
            st.txg_min[c] = st.txg_mid[c];
        else
            st.txg_max[c] = st.txg_mid[c];
    }
    st.txg_mid[c] = (uint8_t)((st.txg_min[c] + st.txg_max[c]) / 2u);
    if (st.iter >= 1 && st.txg_max[c] - st.txg_min[c] <= 1) {
        WR_LOG("wifiradar: final case reached");
        ctx->init_tx_gain = st.txg_min[c];
        WR_LOG("wifiradar: INITIAL_Tx_Gain %d", ctx->init_tx_gain);
        end_run(st, 1, ctx->cfg);
        return;
    }
    st.iter++;
    st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
}

void state_post_process(phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    switch (st.type) {
    case PHYRF_WR_CAL_FULL:
    case PHYRF_WR_CAL_BS_RECAL:
        if (rx_search_eval(ctx) || ctx->cfg.tx_iter_active) {
            st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
            return;
        }
        next_tx_chain_or_end(ctx);
        return;
    case PHYRF_WR_CAL_TX_GAIN: tx_gain_eval(ctx); return;
    case PHYRF_WR_CAL_RECAL:
        if (rx_search_eval(ctx) || ctx->cfg.tx_iter_active) {
            st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
            return;
        }
        if (!st.last_chain) {
            next_tx_chain_or_end(ctx);
            return;
        }
        if ((ctx->cfg.recal_mask & 0x3u) != 0) {
            WR_LOG("wifiradar_recal: Reconfiguring SM variables to start BS cal");
            st.type = PHYRF_WR_CAL_BS_RECAL;
            st.sm = SDBC_CAL_SM_SETUP_WIFIRADAR_CAL;
            st.tx_chain_itr = 0;
            st.chains_done = 0;
            st.wr_first_tx = 1;
            st.iter = 0;
            return;
        }
        WR_LOG("wifiradar_recal: All pass");
        end_run(st, 1, ctx->cfg);
        return;
    default: st.sm = SDBC_CAL_SM_WIFIRADAR_CAL_END; return;
    }
}

/* ---- state 5 -------------------------------------------------------------------------- */

void fill_entry(phyrf_wr_ctx *ctx, phyrf_wr_chan_entry *e)
{
    const wal_channel &ch = cur_chan();
    e->band_center_freq1 = ch.band_center_freq1;
    e->freq = ch.mhz;
    e->mode_class = ctx->st.mode_class;
    for (uint32_t c = 0; c < PHYRF_WR_SEARCH_CHAINS; c++)
        e->tx_gain[c] = (uint16_t)(uint8_t)ctx->tx_gain[c];
    memcpy(e->cal_data, ctx->cal_data, sizeof(e->cal_data));
    memcpy(e->cal_done, ctx->cfg.cal_done, sizeof(e->cal_done));
    e->valid = ctx->cfg.success;
}

void state_cal_end(uint32_t phy_id, phyrf_wr_ctx *ctx)
{
    phyrf_wr_state &st = ctx->st;
    phyrf_wr_cfg &cfg = ctx->cfg;
    log_results(ctx);
    const wal_channel &ch = cur_chan();
    if (cfg.success) {
        WR_LOG("wifiradar_dbg: Calibration Success");
        cfg.failed = 0;
        if (st.type != PHYRF_WR_CAL_TX_GAIN) {
            cfg.last_channel = ch.band_center_freq1;
            cfg.last_freq = ch.mhz;
        }
    } else {
        WR_LOG("wifiradar_dbg: Calibration failure or interrupted");
        cfg.failed = 1;
    }
    cfg.any_calibrated = 0;
    for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
        if (cfg.cal_done[c] != 0)
            cfg.any_calibrated = 1;
    cfg.in_progress = 0;
    st.sm_ended = 1;
    st.sm = SDBC_CAL_SM_IDLE;
    st.end_us = cmnos_time_us();
    st.duration_us = st.end_us - st.start_us;
    WR_LOG("wifiradar_dbg: Calibration completed in %u us", (uint32_t)st.duration_us);
    WR_LOG("wifiradar: Invoking SM completion handler and notify FW");
    if ((st.type == PHYRF_WR_CAL_FULL || st.type == PHYRF_WR_CAL_BS_RECAL) && cfg.cur != nullptr &&
        cfg.abort_pending == 0) {
        if (st.type == PHYRF_WR_CAL_BS_RECAL && cfg.cur->band_center_freq1 == ch.band_center_freq1)
            WR_LOG("wifiradar_recal: refill");
        else
            WR_LOG("wifiradar_dbg: filling the caldata ");
        fill_entry(ctx, cfg.cur);
    }
    const uint32_t result = st.type == PHYRF_WR_CAL_TX_GAIN ? cfg.success : cfg.any_calibrated;
    if (g_ops != nullptr && g_ops->cal_complete != nullptr)
        g_ops->cal_complete(phy_id, result, st.type != PHYRF_WR_CAL_TX_GAIN ? 1u : 0u);
}

/* ---- the checks -------------------------------------------------------------------------- */

/* The channel list entry of a full calibration or a recalibration; false
 * when the request ends. */
bool channel_entry(phyrf_wr_ctx *ctx)
{
    phyrf_wr_cfg &cfg = ctx->cfg;
    phyrf_wr_state &st = ctx->st;
    const wal_channel &ch = cur_chan();
    if ((ch.flags & k_chan_home) == 0) {
        WR_LOG("wifiradar: foreign channel is not supported ");
        return false;
    }
    for (uint32_t i = 0; i < PHYRF_WR_CHANNELS; i++) {
        phyrf_wr_chan_entry &e = cfg.list[i];
        WR_LOG("wifiradar: cal_channel_list num %u, band_center_freq1 %u, sm_ended %d",
               i,
               e.band_center_freq1,
               st.sm_ended);
        if (e.band_center_freq1 == 0 || e.band_center_freq1 != ch.band_center_freq1)
            continue;
        WR_LOG("wifiradar: same as calibrated channel %d in the list %d", ch.band_center_freq1, i);
        cfg.cur = &e;
        e.freq = ch.mhz;
        phyrf_wifiradar_prepareRecal(ctx);
        e.mode_class = st.mode_class;
        cfg.next_free = (uint8_t)((i + 1u) % PHYRF_WR_CHANNELS);
        if (st.type == PHYRF_WR_CAL_FULL)
            st.type = PHYRF_WR_CAL_RECAL;
        return true;
    }
    if (st.type == PHYRF_WR_CAL_RECAL) {
        WR_LOG("wifiradar_dbg: cal_type %d, cal_channel %u, band_center_freq1 %u: Recal not allowed without full cal "
               "atleast ran once",
               st.type,
               cfg.cal_channel,
               ch.band_center_freq1);
        return false;
    }
    uint32_t idx = cfg.next_free;
    bool used = true;
    for (uint32_t i = 0; i < PHYRF_WR_CHANNELS; i++)
        if (cfg.list[i].band_center_freq1 == 0) {
            idx = i;
            used = false;
            break;
        }
    if (used) {
        WR_LOG("wifiradar: Exceeding %d channel count hence writing over oldest data", PHYRF_WR_CHANNELS);
        idx = 0;
    }
    cfg.list[idx] = phyrf_wr_chan_entry{};
    cfg.cur = &cfg.list[idx];
    cfg.next_free = (uint8_t)((idx + 1u) % PHYRF_WR_CHANNELS);
    return true;
}

}  // namespace

/* ---- context --------------------------------------------------------------------------- */

void phyrf_wifiradar_SetOps(const phyrf_wifiradar_ops *ops) { g_ops = ops; }

const phyrf_wifiradar_ops *phyrf_wifiradar_GetOps(void) { return g_ops; }

phyrf_wr_ctx *phyrf_wifiradar_Ctx(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? &g_ctx[phy_id] : nullptr; }

phyrf_wr_start_timer *phyrf_wifiradar_StartTimer(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &g_start[phy_id] : nullptr;
}

void phyrf_wifiradar_BdfParams(uint32_t freq, phyrf_wr_bdf_params *out)
{
    if (out == nullptr)
        return;
    /* The radio's values per band: 12 dB full-scale back-off, a 3 dB
     * threshold margin, a 12-bit ADC; a lower starting gain on 2.4 GHz. */
    *out = phyrf_wr_bdf_params{};
    out->exponent = 1;
    out->backoff = 120;
    out->margin = 30;
    out->adc_bits = 12;
    out->init_tx_gain = freq <= 4800u ? 16u : freq <= 5920u ? 20u : 24u;
    for (uint32_t i = 0; i < PHYRF_WR_CAL_DATA; i++)
        out->cal_data[i] = PHYRF_WR_RX_GAIN_MID;
}

const uint8_t *phyrf_wifiradar_LoadEnable(void)
{
    if (ftm_mode())
        return nullptr;
    uint32_t size = 0;
    const uint8_t *img = phyrf_bdf_GetImage(&size);
    if (img == nullptr)
        return nullptr;
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++)
        g_ctx[p].cfg.enabled = size > k_bdf_enable_at ? img[k_bdf_enable_at] : 0u;
    g_enable_loaded = true;
    return img;
}

void phyrf_wifiradar_ResetCapture(phyrf_wr_ctx *ctx)
{
    if (ctx == nullptr || !ctx->cfg.enabled)
        return;
    ctx->st.sm = SDBC_CAL_SM_IDLE;
    memset(ctx->tx_gain, 0, sizeof(ctx->tx_gain));
    memset(ctx->cal_data, 0, sizeof(ctx->cal_data));
}

void phyrf_wifiradar_Init(void)
{
    if (ftm_mode())
        return;
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++)
        g_ctx[p] = phyrf_wr_ctx{};
    g_enable_loaded = false;
    (void)phyrf_wifiradar_LoadEnable();
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++) {
        g_ctx[p].st.buf = capture_buffer(false);
        g_ctx[p].st.capture_bytes = PHYRF_WR_CAPTURE_BYTES;
        g_ctx[p].st.n_rep = k_n_rep;
        g_ctx[p].st.skip_ltf = k_skip_ltf;
        phyrf_wifiradar_ResetCapture(&g_ctx[p]);
    }
}

uint32_t phyrf_wifiradar_IsEnabled(phyrf_phy_ctx *phy)
{
    if (ftm_mode())
        return 0;
    if (!g_enable_loaded)
        (void)phyrf_wifiradar_LoadEnable();
    const phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy != nullptr ? phy->phy_id : 0u);
    return ctx != nullptr ? ctx->cfg.enabled : 0u;
}

uint32_t phyrf_wifiradar_GetCalParam(uint32_t phy_id)
{
    if (ftm_mode())
        return 0;
    const phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    return ctx != nullptr ? ctx->cfg.cal_param : 0u;
}

void phyrf_wifiradar_prepareRecal(phyrf_wr_ctx *ctx)
{
    uint32_t cls = phyrf_reset_GetWidthClass(cur_chan().phy_mode);
    if (cls & 4u)
        cls = 3;
    ctx->st.mode_class = (uint8_t)cls;
    ctx->st.pkt_bw = (uint8_t)cls;
}

/* ---- the state machine ------------------------------------------------------------------ */

void phyrf_sdbc_WiFiRadarCalibrationSM(uint32_t phy_id)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (ctx == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    phyrf_wr_state &st = ctx->st;
    st.sm_ended = 0;
    while (!st.sm_ended) {
        if (state_name(st.sm) == nullptr)
            break;
        log_state(st.sm);
        switch (st.sm) {
        case SDBC_CAL_SM_IDLE: state_idle(phy_id, ctx); break;
        case SDBC_CAL_SM_SETUP_WIFIRADAR_CAL: state_setup_cal(ctx); break;
        case SDBC_CAL_SM_SETUP_WIFIRADAR_PKT: state_setup_pkt(phy_id, ctx); break;
        case SDBC_CAL_SM_WIFIRADAR_PKT_STS: state_pkt_sts(ctx); break;
        case SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS: state_post_process(ctx); break;
        case SDBC_CAL_SM_WIFIRADAR_CAL_END: state_cal_end(phy_id, ctx); break;
        default: break;
        }
    }
    WR_LOG("wifiradar_dbg: Exited the SM");
}

void phyrf_sdbc_TriggerWiFiRadarCal(uint32_t phy_id)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    if (ctx == nullptr || phy == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    phyrf_wr_cfg &cfg = ctx->cfg;
    phyrf_wr_state &st = ctx->st;
    const uint32_t active = g_ops != nullptr && g_ops->pdev_active != nullptr ? g_ops->pdev_active(phy_id) : 0u;
    if (phyrf_wifiradar_IsEnabled(phy) == 0 || active == 0) {
        WR_LOG("wifiradar: Not Enabled");
        return;
    }
    if (!cfg.ap_vap_exists) {
        WR_LOG("wifiradar: AP vap doesn't exist hence trigger failed");
        return;
    }
    if (phyrf_mc_IsDpdCalComplete(phy) != 1) {
        WR_LOG("wifiradar: DPD cal is not yet completed");
        return;
    }
    const wal_channel &ch = cur_chan();
    /* At most one abort of a previous run: the aborted run ends with
     * in-progress cleared. */
    for (uint32_t round = 0; cfg.in_progress != 0; round++) {
        WR_LOG("wifiradar: Previous cal session hasn't ended");
        if (cfg.cal_channel != ch.band_center_freq1) {
            cfg.in_progress = 0;
            continue;
        }
        if (st.prev_type != PHYRF_WR_CAL_RECAL || round > 0) {
            st.type = st.prev_type;
            WR_LOG("wifiradar: Previous main cal session hasn't ended hence ignoring new recal requests");
            return;
        }
        phyrf_sdbc_AbortWiFiRadarCal(phy_id);
    }
    if (st.type == PHYRF_WR_CAL_TX_GAIN)
        cfg.cal_channel = ch.band_center_freq1;
    else {
        if (!channel_entry(ctx))
            return;
        cfg.cal_channel = ch.band_center_freq1;
    }
    WR_LOG("wifiradar: PreCal check passed hence Triggering SM");
    WR_LOG("wifiradar_dbg: wr_cal_type %d, wr_cal_channel %u", st.type, cfg.cal_channel);
    st.prev_type = st.type;
    st.sm = SDBC_CAL_SM_IDLE;
    phyrf_sdbc_WiFiRadarCalibrationSM(phy_id);
}

void phyrf_sdbc_StartWiFiRadarCal(uint32_t phy_id)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    if (ctx == nullptr || phy == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    const wal_channel &ch = cur_chan();
    if (ctx->cfg.last_channel != 0 && ctx->cfg.last_channel == ch.band_center_freq1 && ctx->cfg.last_freq == ch.mhz &&
        ctx->cfg.failed == 0) {
        WR_LOG("wifiradar: BS recal not allowed directly");
        if (phyrf_mc_IsDpdCalComplete(phy) == 1 && g_ops != nullptr && g_ops->cal_complete != nullptr)
            g_ops->cal_complete(phy_id, 1, 1);
        return;
    }
    ctx->st.type = PHYRF_WR_CAL_FULL;
    phyrf_wifiradar_prepareRecal(ctx);
    phyrf_sdbc_TriggerWiFiRadarCal(phy_id);
}

void phyrf_sdbc_WiFiRadarCalEvent(uint32_t phy_id, uint32_t kind)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (ctx == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    if (kind == PHYRF_WR_EVENT_CAPTURE_COMPLETE)
        ctx->st.capture_complete = 1;
    else
        ctx->st.tx_complete = 1;
    /* Only a run that waits for its packet goes on. */
    if (ctx->cfg.abort_pending || !ctx->cfg.in_progress ||
        (ctx->st.sm != SDBC_CAL_SM_SETUP_WIFIRADAR_PKT && ctx->st.sm != SDBC_CAL_SM_WIFIRADAR_PKT_STS))
        return;
    if (ctx->cfg.cal_channel != cur_chan().band_center_freq1) {
        WR_LOG("wifiradar: Previous channel Cal interrupt received... Ignoring it");
        return;
    }
    ctx->st.sm = SDBC_CAL_SM_WIFIRADAR_PKT_STS;
    phyrf_sdbc_WiFiRadarCalibrationSM(phy_id);
}

void phyrf_sdbc_AbortWiFiRadarCal(uint32_t phy_id)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (ctx == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    if (!ctx->cfg.in_progress)
        return;
    ctx->cfg.abort_pending = 1;
    ctx->cfg.aborts++;
    ctx->cfg.status = PHYRF_WR_STATUS_ABORTED;
    ctx->cfg.success = 0;
    ctx->st.sm = SDBC_CAL_SM_WIFIRADAR_CAL_END;
    phyrf_sdbc_WiFiRadarCalibrationSM(phy_id);
    WR_LOG("wifiradar: cal aborted for %d home channel %d", phy_id, cur_chan().mhz);
}

void phyrf_sdbc_WiFiRadarVdevNotify(uint32_t phy_id, uint32_t up)
{
    if (ftm_mode())
        return;
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (ctx == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    ctx->cfg.ap_vap_exists = up != 0 ? 1u : 0u;
    if (up != 0)
        phyrf_sdbc_StartWiFiRadarCal(phy_id);
}

void phyrf_wifiradar_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    if (ftm_mode())
        return;
    phyrf_wr_start_timer *s = phyrf_wifiradar_StartTimer(arg);
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(arg);
    if (s == nullptr || ctx == nullptr || phyrf_GetPhyCtx(arg) == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    s->armed = 0;
    const uint32_t active = g_ops != nullptr && g_ops->pdev_active != nullptr ? g_ops->pdev_active(arg) : 0u;
    if (active == 0) {
        WR_LOG("wifiradar: PhyId %d Inactive, returning without CAL", arg);
        return;
    }
    const wal_channel &ch = cur_chan();
    if (ch.band_center_freq1 != s->channel || (ch.flags & k_chan_home) == 0) {
        WR_LOG("wifiradar:  Timer Handler %d  current channel context is different from timer channel context [%d %d]",
               arg,
               ch.band_center_freq1,
               s->channel);
        ctx->cfg.in_progress = 0;
        return;
    }
    WR_LOG("wifiradar: Start Calibration : %d ms Timer expired ", s->period_ms);
    phyrf_sdbc_StartWiFiRadarCal(arg);
}

void phyrf_wifiradar_Dbg(phyrf_phy_ctx *phy)
{
    phyrf_wr_ctx *ctx = phy != nullptr ? phyrf_wifiradar_Ctx(phy->phy_id) : nullptr;
    if (ftm_mode())
        return;
    if (ctx == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    ctx->st.type = PHYRF_WR_CAL_TX_GAIN;
    phyrf_wifiradar_prepareRecal(ctx);
    phyrf_sdbc_TriggerWiFiRadarCal(phy->phy_id);
}

void phyrf_wifiradar_DbgRecal(phyrf_phy_ctx *phy, const phyrf_wr_training_pkt *req)
{
    phyrf_wr_ctx *ctx = phy != nullptr ? phyrf_wifiradar_Ctx(phy->phy_id) : nullptr;
    if (ftm_mode())
        return;
    if (ctx == nullptr || req == nullptr) {
        WR_LOG("wifiradar: passed null pointer");
        return;
    }
    ctx->st.n_rep = req->n_rep;
    ctx->st.extra = req->extra;
    ctx->st.skip_ltf = req->skip_ltf;
    ctx->st.type = PHYRF_WR_CAL_RECAL;
    phyrf_wifiradar_prepareRecal(ctx);
    ctx->st.pkt_bw = req->pkt_bw;
    phyrf_sdbc_TriggerWiFiRadarCal(phy->phy_id);
}

uint32_t phyrf_wifiradar_CalRequest(uint32_t phy_id, uint16_t band_center_freq1, phyrf_wr_capture_req *out)
{
    const phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (ctx == nullptr || out == nullptr || ftm_mode())
        return 0;
    for (const phyrf_wr_chan_entry &e : ctx->cfg.list) {
        if (e.valid == 0 || e.band_center_freq1 != band_center_freq1)
            continue;
        *out = phyrf_wr_capture_req{};
        out->rx_chain_mask = ctx->rx_mask;
        /* Receive gain per chain: the one chosen with the first transmit
         * chain that reached it. */
        for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++)
            for (uint32_t t = 0; t < PHYRF_WR_SEARCH_CHAINS; t++)
                if (t != r && (e.cal_done[t] & (1u << r))) {
                    out->calGains[r] = e.cal_data[t * 4u + r];
                    break;
                }
        out->capture_addr = (uint32_t)(uintptr_t)ctx->st.buf;
        out->tx_gain = (int8_t)e.tx_gain[0];
        out->capture_bytes = ctx->st.capture_bytes;
        out->target_var = ctx->cap.target_var;
        out->threshold_var = ctx->cap.threshold_var;
        return 1;
    }
    return 0;
}

void phyrf_wifiradar_SendPkt(uint32_t phy_id, const phyrf_wr_training_pkt *pkt)
{
    if (ftm_mode() || pkt == nullptr || phyrf_wifiradar_Ctx(phy_id) == nullptr)
        return;
    if (g_ops != nullptr && g_ops->send_training_pkt != nullptr)
        g_ops->send_training_pkt(phy_id, pkt);
}

void phyrf_wifiradar_RxSearchStart(phyrf_wr_rx_search *s)
{
    *s = phyrf_wr_rx_search{};
    s->low = PHYRF_WR_RX_GAIN_LOW;
    s->high = PHYRF_WR_RX_GAIN_HIGH;
    s->mid = PHYRF_WR_RX_GAIN_MID;
}

uint8_t phyrf_wifiradar_RxSearchGain(const phyrf_wr_rx_search *s, uint32_t iteration)
{
    return iteration == 0 ? s->low : iteration == 1 ? s->high : s->mid;
}

void phyrf_wifiradar_RxSearchStep(phyrf_wr_rx_search *s, uint32_t iteration, double variance, double target,
                                  uint32_t tx_chain, uint32_t chain)
{
    if (s->done)
        return;
    if (iteration == 0) {
        s->lowVar = variance;
        if (variance > target) {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: activating tx gain iterator since very strong signal");
            s->txIter = 1;
        }
        return;
    }
    if (iteration == 1) {
        s->highVar = variance;
        if (target > variance) {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: activating tx gain iterator since very weak signal");
            s->txIter = 1;
        }
        return;
    }
    s->midVar = variance;
    const double lvd = s->lowVar - target, hvd = s->highVar - target, mvd = s->midVar - target;
    if (mvd == 0) {
        s->done = 1;
        if (lvd == 0 && hvd == 0) {
            /* One below the lowest gain: the lowest gain itself at the
             * bottom of the range. */
            s->gain = s->low > 0 ? (uint8_t)(s->low - 1u) : 0u;
            s->calDone = 1;
        } else {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: case exception \n");
        }
        return;
    }
    if (mvd > 0) {
        s->high = s->mid;
        s->highVar = s->midVar;
    } else {
        s->low = s->mid;
        s->lowVar = s->midVar;
    }
    s->mid = (uint8_t)((s->low + s->high) / 2u);
    if (s->high - s->low != 1)
        return;
    const double l = s->lowVar - target, h = s->highVar - target;
    s->done = 1;
    if (l > 0 && h < 0) {
        s->gain = s->high;
        s->calDone = 1;
    } else if (l < 0 && h > 0) {
        s->gain = s->low;
        s->calDone = 1;
    } else {
        WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar:case failed tx_chain%u,chainItr%u  \n", tx_chain, chain);
    }
}
