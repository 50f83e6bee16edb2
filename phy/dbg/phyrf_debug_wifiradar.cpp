/*
 * The PHY debug command of the WiFi-radar calibration
 * (phyrf_debug_wifiradar.h).  a[1] names the PHY (PHY 0 when it has no
 * context), a[2] the sub-command: 0 a run of the type a[4] with the
 * no-transmit flag a[3], 1 the results of the last run, 2 the channel
 * list, 3 one training packet, 5 the run's status.
 */
#include "phy/dbg/phyrf_debug_wifiradar.h"

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_wifiradar.h"
#include "platform/log/wlan_log.h"

#define WRDBG_LOG(...) WLAN_LOG(67u, 4u, __VA_ARGS__)

namespace {

constexpr uint32_t k_sub_run = 0, k_sub_results = 1, k_sub_list = 2, k_sub_pkt = 3, k_sub_status = 5;
constexpr uint32_t k_recal_args = 9, k_pkt_args = 7, k_status_args = 3;

uint32_t var_word(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
}

void run(phyrf_phy_ctx *phy, phyrf_wr_ctx *ctx, uint32_t n, const uint32_t *a)
{
    ctx->st.no_tx = n > 3 ? (uint8_t)a[3] : 0u;
    const uint32_t type = n > 4 ? a[4] : 0u;
    ctx->st.type = type;
    WRDBG_LOG("wifiradar: Invoking SM");
    switch (type) {
    case PHYRF_WR_CAL_FULL: phyrf_sdbc_StartWiFiRadarCal(phy->phy_id); break;
    case PHYRF_WR_CAL_TX_GAIN: phyrf_wifiradar_Dbg(phy); break;
    case PHYRF_WR_CAL_RECAL: {
        if (n != k_recal_args) {
            WRDBG_LOG("wifiradar: requires 9 args");
            break;
        }
        phyrf_wr_training_pkt req{};
        req.n_rep = (uint16_t)a[5];
        req.extra = (uint8_t)a[6];
        req.skip_ltf = a[7];
        req.pkt_bw = (uint8_t)a[8];
        phyrf_wifiradar_DbgRecal(phy, &req);
        break;
    }
    default: break;
    }
}

void results(phyrf_wr_ctx *ctx, uint32_t n, const uint32_t *a)
{
    ctx->st.no_tx = n > 3 ? (uint8_t)a[3] : 0u;
    WRDBG_LOG("wifiradar: INIT TX GAIN %d", ctx->init_tx_gain);
    WRDBG_LOG("wifiradar: cal done status for Rx gains");
    for (uint32_t t = 0; t < PHYRF_WR_SEARCH_CHAINS; t++) {
        WRDBG_LOG("wifiradar: Tx gain[%d] %d", t, ctx->tx_gain[t]);
        for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++) {
            if (!(ctx->rx_mask & (1u << r)))
                continue;
            const phyrf_wr_rx_search &s = ctx->st.rx[t][r];
            WRDBG_LOG("wifiradar_dbg: rx gain %d txchain %d rxchain %d", ctx->cal_data[t * 4u + r], t, r);
            WRDBG_LOG("wifiradar_dbg: cal_done %d", (ctx->cfg.cal_done[t] >> r) & 1u);
            WRDBG_LOG("wifiradar_dbg:  variance %u", var_word(ctx->st.chosen_var[t][r]));
            WRDBG_LOG("wifiradar_dbg:  low variance %u LRrxgain %u ", var_word(s.lowVar), s.low);
            WRDBG_LOG("wifiradar_dbg:  high variance %u HRrxgain %u ", var_word(s.highVar), s.high);
        }
    }
}

void list(const phyrf_wr_ctx *ctx)
{
    for (uint32_t i = 0; i < PHYRF_WR_CHANNELS; i++) {
        const phyrf_wr_chan_entry &e = ctx->cfg.list[i];
        WRDBG_LOG("wifiradar: cal_channel_list num %u, band_center_freq1 %u, channel bW %u, sm_ended %d",
                  i,
                  e.band_center_freq1,
                  e.mode_class,
                  e.valid);
        for (uint32_t t = 0; t < PHYRF_WR_SEARCH_CHAINS; t++) {
            WRDBG_LOG("wifiradar: Tx gain[%d] %d", t, e.tx_gain[t]);
            for (uint32_t r = 0; r < PHYRF_WR_SEARCH_CHAINS; r++)
                if (ctx->rx_mask & (1u << r))
                    WRDBG_LOG("wifiradar_dbg: rx gain[%D] %d, cal_done %d",
                              r,
                              e.cal_data[t * 4u + r],
                              (e.cal_done[t] >> r) & 1u);
        }
    }
}

}  // namespace

void phyrf_debug_WifiRadarCmd(uint32_t n, const uint32_t *a)
{
    uint32_t phy_id = n > 1 ? a[1] : 0u;
    if (phyrf_wifiradar_Ctx(phy_id) == nullptr || phy_id >= PHYRF_MAX_PHYS)
        phy_id = 0;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    phyrf_wr_ctx *ctx = phyrf_wifiradar_Ctx(phy_id);
    if (phy == nullptr || ctx == nullptr) {
        WRDBG_LOG("wifiradar: passed null pointer");
        return;
    }
    const uint32_t sub = n > 2 ? (a[2] & 0xFFu) : 0xFFu;
    switch (sub) {
    case k_sub_run: run(phy, ctx, n, a); break;
    case k_sub_results: results(ctx, n, a); break;
    case k_sub_list: list(ctx); break;
    case k_sub_pkt: {
        if (n != k_pkt_args) {
            WRDBG_LOG("wifiradar: requires 7 args");
            break;
        }
        phyrf_wr_training_pkt pkt{};
        pkt.n_rep = (uint16_t)a[3];
        pkt.pkt_bw = (uint8_t)a[4];
        pkt.tx_chain_mask = a[5];
        for (uint32_t c = 0; c < PHYRF_WR_CHAINS; c++)
            pkt.tx_gain[c] = (int8_t)(a[6] >> (8u * c));
        phyrf_wifiradar_SendPkt(phy_id, &pkt);
        break;
    }
    case k_sub_status:
        if (n != k_status_args) {
            WRDBG_LOG("wifiradar: requires 3 args");
            break;
        }
        WRDBG_LOG("wifiradar_dbg: wr_cal_complete %d, wr_cal_failed, %d, wr_cal_valid %d, wr aborted %d",
                  ctx->cfg.in_progress == 0 ? 1u : 0u,
                  ctx->cfg.failed,
                  ctx->cfg.success,
                  ctx->cfg.status == PHYRF_WR_STATUS_ABORTED ? 1u : 0u);
        WRDBG_LOG("wifiradar_dbg: Calibration completed in %u us", (uint32_t)ctx->st.duration_us);
        WRDBG_LOG("wifiradar_dbg: Calibration packet success count %u", ctx->st.transmitted_training_packets);
        break;
    default: break;
    }
}
