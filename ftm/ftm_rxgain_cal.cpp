/*
 * The receive gain calibration (see ftm_rxgain_cal.h).
 */
#include "ftm/ftm_rxgain_cal.h"

#include <cstdint>
#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_rx_test.h"
#include "ftm/ftm_testing.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/ftm_tpc_onepoint.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_cont_rx.h"
#include "phy/hca_HwComponent.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

using ftm_vocab::field_get;

/* Entry and exit points of the command timing record. */
#define RXGAIN_EXIT_POINT 16u
/* The receive block's values of a calibration burst. */
#define RXGAIN_PKT_MODE_SETUP 5u
#define RXGAIN_BAND_COUNT PHYRF_RXGAIN_BANDS
#define RXGAIN_BAND_END 3u
#define RXGAIN_NO_CHAN 0xFFu
#define RXGAIN_GOOD_PERCENT_MIN 90u
#define RXGAIN_NF_BIAS 1024
#define RXGAIN_CCA_OFFSET 62
#define RXGAIN_DEFAULT_PKTS 100u
#define RXGAIN_DEFAULT_RATE 12u
/* The results stored per channel and chain (the component's kinds). */
#define RXGAIN_KIND_NF_DBM 0u
#define RXGAIN_KIND_MIN_CCA 1u
#define RXGAIN_KIND_NF_DBR 2u

struct loop_rec {
    uint8_t phyId, idxChan, chainIdx, bandIdx;
};
struct cal_state {
    uint8_t calband, status, phyId, chainIdx, band, rxMode;
    uint16_t freq, chainMask;
    uint8_t addr90[6], addr123[6];
};
struct rsp_rec {
    uint8_t phyId, status, band;
    int8_t refISS;
    uint8_t rate, bandWidth, chanIdx, chainIdx;
    uint16_t numPackets, freq;
};
constexpr rsp_rec k_rsp_init = {0, 0, 1, -50, RXGAIN_DEFAULT_RATE, 20, 0, 1, RXGAIN_DEFAULT_PKTS, 0};

phyrf_rxgain_band g_plan[RXGAIN_BAND_COUNT];
loop_rec g_loop;
loop_rec *g_next;
cal_state g_st;
rsp_rec g_rsp = k_rsp_init;
uint32_t g_good[PHYRF_RXGAIN_CHANS], g_total[PHYRF_RXGAIN_CHANS];
uint8_t g_slot, g_very_first, g_rx_mode_next_chan, g_running, g_chain_copy;
/* The band whose receive gain data the component holds prepared. */
uint8_t g_prepared_band;

/* Rate code -> (PHY-mode byte, packet-mode word). */
struct rate_mode {
    uint8_t lo, hi, phy_mode, pkt_mode;
};
const rate_mode k_rate_modes[] = {
    {0, 0, 0, 4},
    {4, 4, 1, 0},
    {12, 19, 2, 1},
    {20, 20, 3, 3},
    {28, 37, 4, 5},
    {38, 38, 5, 7},
    {48, 48, 6, 8},
    {180, 180, 20, 29},
    {236, 236, 8, 5},
    {237, 237, 9, 7},
    {238, 238, 10, 8},
    {239, 239, 16, 29},
    {240, 240, 22, 61},
    {241, 241, 30, 5},
    {242, 242, 31, 7},
    {243, 243, 32, 8},
    {244, 244, 33, 29},
    {245, 245, 34, 61},
};
rate_mode mode_of(uint32_t rate)
{
    for (const rate_mode &m : k_rate_modes)
        if (rate >= m.lo && rate <= m.hi)
            return m;
    return {0, 0, 2, 1};
}

phyrf_phy_ctx *phy_handle(void) { return (phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle; }

/* The frequency of the loop's channel (0 for a position outside the
 * plan). */
uint16_t loop_freq(const loop_rec &l)
{
    if (l.bandIdx >= RXGAIN_BAND_COUNT || l.idxChan >= g_plan[l.bandIdx].nChans)
        return 0;
    return g_plan[l.bandIdx].chans[l.idxChan];
}

void run_rx(TCMD_CONT_RX *r) { ftm_rx_engine_run(&tcmdCtx.phys[0], r); }

/* The results go into the record of the band whose data was prepared and
 * whose channels were measured into it, so that each band's record holds
 * its own channels' results (the commanded band only names the walk). */
void save_band(phyrf_phy_ctx *phy)
{
    (void)hcaTrxCmdSel_11602(hcaPtrWord(phy), g_prepared_band, 3);
    phyrf_bdf_SetCalDone(phy, PHYRF_CAL_RXGAIN);
}

void prepare_band(phyrf_phy_ctx *phy, uint32_t band)
{
    g_prepared_band = (uint8_t)band;
    phyrf_TrxCmd11602_k4(phy, band);
    phyrf_TrxCmd11602_k5(phy, band);
}

void deliver(uint32_t code, uint32_t phy, const uint8_t *seg, bool exit_hook)
{
    if (exit_hook)
        ftmTsDebugCmdExit(phy, RXGAIN_EXIT_POINT, code);
    ftm_send_reply(code, seg);
}

void stop_rx(void)
{
    TCMD_CONT_RX r{};
    r.act = TCMD_RX_ACT_STOP;
    run_rx(&r);
}

void send_rsp(phyrf_phy_ctx *phy, const loop_rec &l, uint32_t code, uint32_t status)
{
    const uint32_t isFbin = hcaTrxCmdSel_Multi2(PHYRF_MULTI2_FBIN);
    if (code == FTM_RSP_RXGAIN) {
        g_rsp.status = (uint8_t)status;
        g_rsp.chainIdx = g_chain_copy;
        g_rsp.band = g_st.calband == 0 ? 1 : 0;
        const uint16_t f = loop_freq(l);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "rxGainCal:: nextlooprxcal band=%d idxChan=%d rxGainCalCfgChans=%u isFbin=%d",
                 l.bandIdx,
                 l.idxChan,
                 f,
                 isFbin);
        if (isFbin != 0)
            g_rsp.chanIdx = (uint8_t)(g_st.calband == 1 ? (int32_t)f - 2300 : ((int32_t)f - 4800) / 5);
        g_rsp.freq = f;
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "rxGainCal:: CMD_RXGAINCALRSP phyId=%d band=%d refISS=%d bandWidth=%d",
                 g_rsp.phyId,
                 g_rsp.band,
                 g_rsp.refISS,
                 g_rsp.bandWidth);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "rxGainCal:: CMD_RXGAINCALRSP chanIdx=%d chainIdx=%d numPackets=%d freq=%d rate=%d",
                 g_rsp.chanIdx,
                 g_rsp.chainIdx,
                 g_rsp.numPackets,
                 g_rsp.freq,
                 g_rsp.rate);
        const uint8_t *seg = ftm_SendRsp(FTM_RSP_RXGAIN,
                                         10,
                                         20,
                                         (uintptr_t)FTM_P_PHY,
                                         (uintptr_t)g_rsp.phyId,
                                         (uintptr_t)FTM_P_STATUS,
                                         (uintptr_t)g_rsp.status,
                                         (uintptr_t)42,
                                         (uintptr_t)g_rsp.band,
                                         (uintptr_t)43,
                                         (uintptr_t)(uint32_t)(int32_t)g_rsp.refISS,
                                         (uintptr_t)44,
                                         (uintptr_t)g_rsp.rate,
                                         (uintptr_t)45,
                                         (uintptr_t)g_rsp.bandWidth,
                                         (uintptr_t)46,
                                         (uintptr_t)g_rsp.chanIdx,
                                         (uintptr_t)47,
                                         (uintptr_t)g_rsp.chainIdx,
                                         (uintptr_t)48,
                                         (uintptr_t)g_rsp.numPackets,
                                         (uintptr_t)54,
                                         (uintptr_t)g_rsp.freq);
        deliver(code, g_rsp.phyId, seg, true);
        return;
    }
    if (code != FTM_RSP_RXGAIN_DONE)
        return;
    g_rsp.status = (uint8_t)status;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "rxGainCal:: CMD_RXGAINCALRSP_DONE phyId=%d rxGainCalState.calband=%d, status:%u",
             g_rsp.phyId,
             g_st.calband,
             status);
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_RXGAIN_DONE,
                                     2,
                                     4,
                                     (uintptr_t)FTM_P_PHY,
                                     (uintptr_t)g_rsp.phyId,
                                     (uintptr_t)FTM_P_STATUS,
                                     (uintptr_t)status);
    if (status == 0)
        save_band(phy);
    stop_rx();
    deliver(code, g_rsp.phyId, seg, true);
}

/* DONE with status 1: the calibration ends. */
void fail_done(phyrf_phy_ctx *phy)
{
    send_rsp(phy, g_loop, FTM_RSP_RXGAIN_DONE, 1);
    g_running = 0;
}

loop_rec *next_loop(phyrf_phy_ctx *phy, uint32_t phyId)
{
    loop_rec &l = g_loop;
    if (g_very_first == 0) {
        g_very_first = 1;
        l.idxChan = RXGAIN_NO_CHAN;
        if ((phyrf_TrxCmdSel_196xx(phy, PHYRF_196XX_PHY_QUERY, 0, 1) & 0xFFu) == 0xFFu)
            l.phyId = (uint8_t)phyId;
        if (phyrf_TrxCmd196xx_k15(phy) == 0)
            return nullptr;
    }
    if (l.bandIdx >= RXGAIN_BAND_COUNT || g_plan[l.bandIdx].nChans == 0) {
        uint32_t b = l.bandIdx;
        while (b < RXGAIN_BAND_COUNT && g_plan[b].nChans == 0)
            b++;
        if (b >= RXGAIN_BAND_COUNT) {
            l.bandIdx = (uint8_t)(l.bandIdx + 1u > RXGAIN_BAND_END ? l.bandIdx + 1u : RXGAIN_BAND_END);
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal :: end loop\n");
            return nullptr;
        }
        l.bandIdx = (uint8_t)b;
    }
    l.idxChan = (uint8_t)(l.idxChan + 1u);
    if (l.idxChan < g_plan[l.bandIdx].nChans) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal :: inc chan %d nextaction %d\n", l.idxChan, 2);
        g_rx_mode_next_chan = 1;
        return &l;
    }
    l.idxChan = 0;
    g_rx_mode_next_chan = 0;
    for (;;) {
        l.bandIdx++;
        if (l.bandIdx >= RXGAIN_BAND_COUNT) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal :: End Loop\n");
            g_very_first = 0;
            return nullptr;
        }
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "rxGainCal :: BAND loop curLoop->numBand %d numChan %d numChain %d",
                 l.bandIdx,
                 g_plan[l.bandIdx].nChans,
                 g_plan[l.bandIdx].nChains);
        if (g_plan[l.bandIdx].nChans != 0)
            break;
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal :: updating BDF\n");
    save_band(phy);
    prepare_band(phy, l.bandIdx);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal :: inc band %d\n", l.bandIdx);
    return &l;
}

void start_rx(const loop_rec &l)
{
    g_st.phyId = l.phyId;
    g_st.freq = loop_freq(l);
    g_st.chainIdx = l.chainIdx;
    g_st.chainMask = (uint16_t)(l.chainIdx < 16 ? 1u << l.chainIdx : 0u);
    g_st.band = g_st.calband;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "rxGainCal:: rxParm band=%d freq=%d chain=%d chainM=0x%x",
             g_st.band,
             g_st.freq,
             g_st.chainIdx,
             g_st.chainMask);
    TCMD_CONT_RX r{};
    r.act = TCMD_RX_ACT_ADDR;
    r.freq = g_st.freq;
    r.freq2 = 0;
    r.wlanMode = RXGAIN_PKT_MODE_SETUP;
    r.chainMask = g_st.chainMask;
    memcpy(r.bssid, g_st.addr123, 6);
    memcpy(r.addr3, g_st.addr90, 6);
    run_rx(&r);
    const rate_mode m = mode_of(g_rsp.rate);
    r.act = g_st.rxMode;
    r.wlanMode = m.pkt_mode;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "rxGainCal:: Starting Rx on phyId %d, is2Ghz %d, Chain %d Chan %d, rxMode %d refISS Level %d",
             0,
             g_st.band,
             g_st.chainMask,
             g_st.freq,
             g_st.rxMode,
             g_rsp.refISS);
    run_rx(&r);
    g_rsp.phyId = l.phyId;
    g_rsp.chanIdx = l.idxChan;
}

/* A result as the signed byte the component keeps: values past its range
 * stop at its ends instead of wrapping into the other sign. */
int8_t sat8(int32_t v) { return (int8_t)(v < INT8_MIN ? INT8_MIN : v > INT8_MAX ? INT8_MAX : v); }

/* The noise floor word of a chain in dBr (truncating toward zero). */
int32_t nf_dbr(uint32_t chain, uint32_t *nf_status)
{
    uint32_t w[2] = {};
    const uint32_t st = wal_phy_get_nf(tcmdCtx.phys[0].pdev, 16, 2, w);
    if (nf_status != nullptr)
        *nf_status = st;
    return ((int32_t)(chain == 0 ? w[0] : w[1]) - RXGAIN_NF_BIAS) / 2;
}

}  // namespace

void rxGainCal_chain(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_RXGAIN_START, 166>(a);
    const uint32_t chain = field_get<FTM_CMD_RXGAIN_START, 47>(a);
    const uint32_t band = field_get<FTM_CMD_RXGAIN_START, 42>(a);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_RXGAIN_START);
    tcmdCtx.cur_phy = &tcmdCtx.phys[0];
    phyrf_phy_ctx *phy = phy_handle();
    memset(g_good, 0, sizeof g_good);
    memset(g_total, 0, sizeof g_total);
    g_slot = 0;
    g_st = {};
    g_loop = {};
    g_next = nullptr;
    memset(g_plan, 0, sizeof g_plan);
    for (uint32_t b = 0; b < RXGAIN_BAND_COUNT; b++)
        g_plan[b].band = (uint8_t)b;
    phyrf_bdf_GetRxGainCalChans(phy, g_plan);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "rxGainCal:: numChan 2G=%d numChan 5G=%d numChan 6G=%d",
             g_plan[1].nChans,
             g_plan[0].nChans,
             g_plan[2].nChans);
    for (uint32_t i = 0; i < g_plan[1].nChans; i++)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: 2G chan[%d]=%d", i, g_plan[1].chans[i]);
    for (uint32_t i = 0; i < g_plan[0].nChans; i++)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: 5G chan[%d]=%d", i, g_plan[0].chans[i]);
    for (uint32_t i = 0; i < g_plan[2].nChans; i++)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: 6G chan[%d]=%d", i, g_plan[2].chans[i]);
    /* The walk starts on the first band with channels: that band's data
     * is prepared (a plan of 6 GHz channels only prepares band 2). */
    uint32_t first_band = band;
    for (uint32_t b = 0; b < RXGAIN_BAND_COUNT; b++)
        if (g_plan[b].nChans != 0) {
            first_band = b;
            break;
        }

    g_chain_copy = (uint8_t)chain;
    g_rsp.chainIdx = (uint8_t)chain;
    g_rsp.phyId = (uint8_t)phyId;
    g_rsp.band = (uint8_t)band;
    const uint32_t rate = phyrf_TrxCmdSel_196xx(phy, PHYRF_196XX_RATE, band, 0) & 0xFFu;
    g_rsp.rate = (uint8_t)((rate >= 12 && rate <= 19) || (rate >= 28 && rate <= 37) ? rate : RXGAIN_DEFAULT_RATE);
    const uint16_t pkts = hcaTrxCmd_11735(hcaPtrWord(phy));
    g_rsp.numPackets = pkts != 0 ? pkts : (uint16_t)RXGAIN_DEFAULT_PKTS;
    g_rsp.refISS = hcaTrxCmdSel_1179D(hcaPtrWord(phy), band, 0);

    /* The chain is checked before anything is set up for it: a refused
     * chain gets no chain mask, and no shift of its index. */
    const int32_t n_chains = phyrf_TrxCmd196xx_k17(phy);
    if ((int32_t)chain >= n_chains)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: Error on chainIdx %d\n", chain);
    g_very_first = 0;
    uint8_t chain_err = chain > 1 ? 1 : 0;
    if (phyrf_TrxCmdSel_195xx(phy, PHYRF_195XX_MAPS_CHAINS) == 1) {
        if ((int32_t)chain > n_chains) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: Error on chainIdx %d\n", chain);
            chain_err = 1;
        }
        phyrf_TrxMapChain(phy, &g_rsp.chainIdx);
        g_running = 1;
    }
    g_st.status = chain_err;
    if (chain_err == 0) {
        const uint16_t mask = (uint16_t)(1u << chain);
        phyrf_reset_BbResetCmd54E_k3(phy, &mask, &mask);
        wal_pdev_apply_chainmask(tcmdCtx.phys[0].pdev);
        prepare_band(phy, first_band);
    }
    g_loop.chainIdx = g_rsp.chainIdx;
    g_loop.idxChan = RXGAIN_NO_CHAN;
    g_loop.bandIdx = 0;
    g_st.calband = g_rsp.band;
    g_st.rxMode = (uint8_t)field_get<FTM_CMD_RXGAIN_START, 112>(a);
    for (uint32_t i = 0; i < 6; i++) {
        g_st.addr90[i] = (uint8_t)field_get<FTM_CMD_RXGAIN_START, 90>(a, i);
        g_st.addr123[i] = (uint8_t)field_get<FTM_CMD_RXGAIN_START, 123>(a, i);
    }
    if (chain_err != 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: Error on chainIdx %d\n", chain);
        g_loop.idxChan = 0;
        g_running = 0;
        g_next = &g_loop;
        send_rsp(phy, g_loop, FTM_RSP_RXGAIN, 1);
        return;
    }
    g_next = next_loop(phy, phyId);
    if (g_next == nullptr)
        return;
    start_rx(*g_next);
    send_rsp(phy, *g_next, FTM_RSP_RXGAIN, 0);
}

void rxGainCal(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    ftmTsDebugCmdEntry(0, FTM_CMD_RXGAIN_REPORT);
    tcmdCtx.cur_phy = &tcmdCtx.phys[0];
    phyrf_phy_ctx *phy = phy_handle();
    const uint32_t status = field_get<FTM_CMD_RXGAIN_REPORT, 41>(a);
    g_st.status = (uint8_t)status;
    g_rsp.phyId = 0;
    if (g_very_first == 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "rxGainCal:: Host error: phyId %d,  veryFirstRxGainCal %d", 0, 1);
        fail_done(phy);
        return;
    }
    if (g_next == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "nextLoopRxCal is NULL");
        fail_done(phy);
        return;
    }
    const loop_rec &l = *g_next;
    if (status != 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "rxGainCal:: Host error: phyId %d, chainIdx %d, ChanIdx %d, Expected Pkt Cnt %d, Actual Pkt Cnt %d,  "
                 "rxGainCalState.status %d",
                 0,
                 l.chainIdx,
                 l.idxChan,
                 g_rsp.numPackets,
                 g_good[g_slot],
                 status);
        fail_done(phy);
        return;
    }
    TCMD_CONT_RX r{};
    r.act = TCMD_RX_ACT_STOP;
    run_rx(&r);
    const uint32_t good = r.count1;
    g_total[g_slot] = g_rsp.numPackets;
    g_good[g_slot] = good;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "RXGAINCALRSP: rxGainCalGoodPkt[%d]=%d,rxGainCalTotalPkt[%d]=%d",
             g_slot,
             good,
             g_slot,
             g_rsp.numPackets);
    const uint32_t sent = g_rsp.numPackets != 0 ? g_rsp.numPackets : RXGAIN_DEFAULT_PKTS;
    if ((uint64_t)good * 100u / sent < RXGAIN_GOOD_PERCENT_MIN) {
        WLAN_LOG(
            FTM_LOG_MODULE,
            FTM_LOG_INFO,
            "rxGainCal:: Saving Results for phyId %d, chainIdx %d, ChanIdx %d, Expected Pkt Cnt %d, Actual Pkt Cnt "
            "%d totalPkt=%d",
            0,
            l.chainIdx,
            l.idxChan,
            g_rsp.numPackets,
            good,
            g_total[g_slot]);
        fail_done(phy);
        return;
    }
    const int32_t rssi = (int8_t)r.rssi;
    const int8_t dbm = sat8(g_rsp.refISS - rssi);
    const int8_t dbr = sat8(nf_dbr(l.chainIdx, nullptr));
    const int8_t cca = sat8(dbr - RXGAIN_CCA_OFFSET - dbm);
    const uint32_t h = hcaPtrWord(phy);
    (void)hcaTrxCmdSel_116B5(h, l.idxChan, l.chainIdx, (uint8_t)dbm, RXGAIN_KIND_NF_DBM);
    (void)hcaTrxCmdSel_116B5(h, l.idxChan, l.chainIdx, (uint8_t)dbr, RXGAIN_KIND_NF_DBR);
    (void)hcaTrxCmdSel_116B5(h, l.idxChan, l.chainIdx, (uint8_t)cca, RXGAIN_KIND_MIN_CCA);
    const uint32_t therm = wal_phy_get_therm(tcmdCtx.phys[0].pdev);
    (void)hcaTrxCmd_116B7(h, l.idxChan, l.chainIdx, l.chainIdx < 4 ? (therm >> (8 * l.chainIdx)) & 0xFFu : 0u);
    WLAN_LOG(
        FTM_LOG_MODULE,
        FTM_LOG_INFO,
        "rxGainCal:: rssiDB=%d Saving Results for phyId %d, chainIdx %d, ChanIdx %d, PNFdBr %d, PNFdBm %d, Expected "
        "Pkt Cnt %d, Actual Pkt Cnt %d minCCAThreshold=%d",
        rssi,
        0,
        l.chainIdx,
        l.idxChan,
        dbr,
        dbm,
        g_rsp.numPackets,
        good,
        cca);
    g_next = next_loop(phy, 0);
    if (g_next == nullptr) {
        send_rsp(phy, g_loop, FTM_RSP_RXGAIN_DONE, 0);
        g_running = 0;
        g_very_first = 0;
        return;
    }
    start_rx(*g_next);
    send_rsp(phy, *g_next, FTM_RSP_RXGAIN, 0);
    g_slot = (uint8_t)((g_slot + 1u) % PHYRF_RXGAIN_CHANS);
}

void rxGainCal_resultHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    uint32_t status = FTM_ST_OK, phyId = 0, band = 0, chain = 0;
    uint32_t total[PHYRF_RXGAIN_CHANS] = {}, good[PHYRF_RXGAIN_CHANS] = {};
    uint16_t freq[PHYRF_RXGAIN_CHANS] = {};
    int8_t dbr[PHYRF_RXGAIN_CHANS] = {}, dbm[PHYRF_RXGAIN_CHANS] = {}, cca[PHYRF_RXGAIN_CHANS] = {};
    if (a == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "RXGAINCALRSP: Invalid TLV Buffer \n");
        status = FTM_RXGAIN_ST_NO_REQ;
    } else {
        phyId = field_get<FTM_CMD_RXGAIN_RESULTS, 166>(a);
        band = field_get<FTM_CMD_RXGAIN_RESULTS, 42>(a);
        chain = field_get<FTM_CMD_RXGAIN_RESULTS, 47>(a);
        tcmdCtx.cur_phy = &tcmdCtx.phys[0];
        phyrf_phy_ctx *phy = phy_handle();
        if (phyId != 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "RXGAINCALRSP: Invalid PHYID \n");
            status = FTM_RXGAIN_ST_BAD_PHY;
        } else if ((int32_t)chain >= phyrf_TrxCmd196xx_k17(phy)) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "RXGAINCALRSP: Invalid Chain Index \n");
            status = FTM_RXGAIN_ST_BAD_CHAIN;
            phyId = 0;
        } else {
            phyrf_TrxCmd11602_k4(phy, band);
            const uint32_t h = hcaPtrWord(phy);
            const uint32_t n = phyrf_TrxCmd196xx_k15(phy);
            for (uint32_t i = 0; i < n && i < PHYRF_RXGAIN_CHANS; i++) {
                freq[i] = hcaTrxCmd_116B1(h, band, i);
                dbm[i] = hcaTrxCmd_116AC(h, freq[i], chain, 1);
                dbr[i] = hcaTrxCmd_116AC(h, freq[i], chain, 0);
                cca[i] = hcaTrxCmd_11730(h, i, chain);
                total[i] = g_total[i];
                good[i] = g_good[i];
                WLAN_LOG(FTM_LOG_MODULE,
                         FTM_LOG_INFO,
                         "RXGAINCALRSP: i=%d, freq[i]=%d , rxNFCalPowerDBmResult[i]=%d ,rxNFCalPowerDBrResult[i]=%d , "
                         "minCcaThresholdResult[i]=%d, totalPkt[i]=%d, goodPkt[i]=%d ",
                         i,
                         freq[i],
                         dbm[i],
                         dbr[i],
                         cca[i],
                         total[i],
                         good[i]);
            }
        }
    }
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_RXGAIN_RESULTS,
                                     10,
                                     32,
                                     (uintptr_t)FTM_P_PHY,
                                     (uintptr_t)phyId,
                                     (uintptr_t)42,
                                     (uintptr_t)band,
                                     (uintptr_t)47,
                                     (uintptr_t)chain,
                                     (uintptr_t)FTM_P_STATUS,
                                     (uintptr_t)status,
                                     (uintptr_t)634,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)total,
                                     (uintptr_t)635,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)good,
                                     (uintptr_t)639,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)freq,
                                     (uintptr_t)636,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)dbr,
                                     (uintptr_t)637,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)dbm,
                                     (uintptr_t)638,
                                     (uintptr_t)PHYRF_RXGAIN_CHANS,
                                     (uintptr_t)0,
                                     (uintptr_t)cca);
    deliver(FTM_RSP_RXGAIN_RESULTS, phyId, seg, false);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "RXGAINCALRSP: Response sent to HOST");
}

namespace {

/* The debug answer 206 from the request's fields and a status. */
void dbg_send(const uint8_t *a, int8_t dbr, int8_t dbm, int8_t cca, uint32_t status)
{
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "cust_rxGainCal_dbg::: Sent to Host status=%d NFdbr=%d NFdbm=%d minccaThreshold=%d",
             status,
             dbr,
             dbm,
             cca);
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_RXGAIN_DBG,
                                     8,
                                     16,
                                     (uintptr_t)FTM_P_PHY,
                                     (uintptr_t)field_get<FTM_CMD_RXGAIN_DBG, 166>(a),
                                     (uintptr_t)42,
                                     (uintptr_t)field_get<FTM_CMD_RXGAIN_DBG, 42>(a),
                                     (uintptr_t)54,
                                     (uintptr_t)field_get<FTM_CMD_RXGAIN_DBG, 54>(a),
                                     (uintptr_t)47,
                                     (uintptr_t)field_get<FTM_CMD_RXGAIN_DBG, 47>(a),
                                     (uintptr_t)FTM_P_STATUS,
                                     (uintptr_t)status,
                                     (uintptr_t)597,
                                     (uintptr_t)(uint32_t)(int32_t)dbr,
                                     (uintptr_t)598,
                                     (uintptr_t)(uint32_t)(int32_t)dbm,
                                     (uintptr_t)599,
                                     (uintptr_t)(uint32_t)(int32_t)cca);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg:: Sent to Host pCmdStream=%p", (const void *)seg);
    if (seg != nullptr)
        deliver(FTM_RSP_RXGAIN_DBG, field_get<FTM_CMD_RXGAIN_DBG, 166>(a), seg, false);
}

void dbg_init(const uint8_t *a)
{
    phyrf_phy_ctx *phy = phy_handle();
    if (phy == nullptr)
        return;
    const uint32_t band = field_get<FTM_CMD_RXGAIN_DBG, 42>(a);
    prepare_band(phy, band);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: Cleared Rxgain Caldata for band %d\n", band);
    dbg_send(a,
             (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 597>(a),
             (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 598>(a),
             (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 599>(a),
             0);
}

void dbg_get_target(const uint8_t *a)
{
    phyrf_phy_ctx *phy = phy_handle();
    const uint32_t chain = field_get<FTM_CMD_RXGAIN_DBG, 47>(a);
    TCMD_CONT_RX r{};
    r.act = TCMD_RX_ACT_STOP;
    r.freq = field_get<FTM_CMD_RXGAIN_DBG, 54>(a);
    r.wlanMode = RXGAIN_PKT_MODE_SETUP;
    r.chainMask = hcaTrxCmd_116B2(hcaPtrWord(phy), chain);
    run_rx(&r);
    uint32_t nf_st = 0;
    const int8_t dbm = sat8(g_rsp.refISS - (int8_t)r.rssi);
    const int8_t dbr = sat8(nf_dbr(chain, &nf_st));
    const int8_t cca = sat8(dbr - RXGAIN_CCA_OFFSET - dbm);
    WLAN_LOG(
        FTM_LOG_MODULE,
        FTM_LOG_INFO,
        "cust_rxGainCal_dbg: Saving Results for rssiDB=%d phyId %d, chainIdx %d, PNFdBr %d PNFdBm %d, Expected Pkt "
        "Cnt %d, Actual Pkt Cnt %d minCcaThreshold=%d",
        (int8_t)r.rssi,
        0,
        chain,
        dbr,
        dbm,
        g_rsp.numPackets,
        r.count1,
        cca);
    dbg_send(a, dbr, dbm, cca, (nf_st & 0xFFu) != 0 ? 1u : 0u);
}

void dbg_set_target(const uint8_t *a)
{
    if (phy_handle() == nullptr)
        return;
    tcmdCtx.cur_phy = &tcmdCtx.phys[0];
    const uint32_t freq = field_get<FTM_CMD_RXGAIN_DBG, 54>(a);
    const int8_t dbr = (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 597>(a),
                 dbm = (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 598>(a),
                 cca = (int8_t)field_get<FTM_CMD_RXGAIN_DBG, 599>(a);
    if ((phyrf_reset_IsFreqSupported(freq) & 0xFFu) == 1) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: Rxgain Caldata Saved with status %d\n", 0);
        dbg_send(a, dbr, dbm, cca, 0);
        return;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "cust_rxGainCal_dbg: Rx Gain cal result Save Failure for phyId %d,Invalid Channel %d chainIdx %d",
             field_get<FTM_CMD_RXGAIN_DBG, 166>(a),
             freq,
             field_get<FTM_CMD_RXGAIN_DBG, 47>(a));
    dbg_send(a, dbr, dbm, cca, FTM_RXGAIN_ST_BAD_FREQ);
}

}  // namespace

void cust_cal_dbg_print(void *area, uint32_t variant)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    /* The one-point variant belongs to the one-point calibration. */
    if (variant != 0) {
        cust_OPC_dbg(a);
        return;
    }
    switch (field_get<FTM_CMD_RXGAIN_DBG, 596>(a)) {
    case 0:
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: GET_INIT \n");
        dbg_init(a);
        break;
    case 1:
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: GET_CUST_RXGAINCAL_TARGET_PARAMS \n");
        dbg_get_target(a);
        break;
    case 2:
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: SET_CUST_RXGAINCAL_TARGET_PARAMS \n");
        dbg_set_target(a);
        break;
    default: WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "cust_rxGainCal_dbg: Invalid CUST_RXGAINCAL Argument\n"); break;
    }
}

ftm_rxgain_view ftm_rxgain_state(void)
{
    ftm_rxgain_view v{};
    v.running = g_running;
    v.veryFirst = g_very_first;
    v.loopPending = g_next != nullptr;
    v.calband = g_st.calband;
    v.slot = g_slot;
    memcpy(v.goodPkt, g_good, sizeof g_good);
    memcpy(v.totalPkt, g_total, sizeof g_total);
    return v;
}

void ftm_rxgain_testing_reset(void)
{
    memset(g_plan, 0, sizeof g_plan);
    g_loop = {};
    g_next = nullptr;
    g_st = {};
    g_rsp = k_rsp_init;
    memset(g_good, 0, sizeof g_good);
    memset(g_total, 0, sizeof g_total);
    g_slot = g_very_first = g_rx_mode_next_chan = g_running = g_chain_copy = 0;
    g_prepared_band = 0;
}
