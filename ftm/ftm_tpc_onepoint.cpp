/*
 * The one-point transmit power calibration (see ftm_tpc_onepoint.h).
 */
#include "ftm/ftm_tpc_onepoint.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_tpccal.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define OPC_LOG(...) WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, __VA_ARGS__)

namespace {

using ftm_vocab::field_get;
using ftm_vocab::field_put;

constexpr uint32_t k_5g = 0, k_2g = 1, k_6g = 2;
/* The user chain mask that calibrates all chains in one transmission. */
constexpr uint32_t k_all_chains = 0xFF;
/* A measurement at or below this fails; attempts per chain. */
constexpr int32_t k_poor_pwr = -401;
constexpr uint8_t k_max_attempts = 6;
/* Next actions of a loop step. */
constexpr uint32_t k_act_chain = 1, k_act_chan = 2, k_act_band = 3;
/* The transmission: frame mode under power control. */
constexpr uint32_t k_tx_mode_frames = 2, k_tx_power_control = 1;
/* Response 2: the frequency bins' bases, the DAC gain mode value. */
constexpr uint32_t k_meas_mode = 2;
constexpr uint32_t k_5g_low_mhz = 4000;
/* Timing hooks: the entry and exit points. */
constexpr uint32_t k_exit_one_point = 2;
/* Multi-notice kinds: start and end of a calibration. */
constexpr uint32_t k_multi_start = 0, k_multi_end = 6;
/* GLUT words: 10-bit two's complement in quarter dB. */
constexpr uint16_t k_glut_sign = 512, k_glut_span = 1024;
/* The start request's packed bytes (its last field is the band byte). */
constexpr uint32_t k_req_bytes = ftm_vocab::field_offset(FTM_CMD_TPC_CAL, 42) + 1;

struct loop_rec {
    uint8_t bandIdx, chanIdx;
    bool fail;
    uint8_t attempts;
    int16_t chainIdx;
};
struct point {
    uint8_t band;
    uint16_t freq;
    uint8_t chainIdx;
    uint16_t chainMask;
    uint16_t txPwr_db2, tgtPwr_db8;
};

struct opc_state {
    uint8_t req[k_req_bytes];
    tpc_opc_band bands[FTM_OPC_BANDS];
    tpc_opc_result results[FTM_OPC_BANDS][FTM_OPC_CHANS];
    point cur;
    loop_rec loop;
    bool pending;   /* a loop record is current */
    bool gaveUp;    /* the attempts ran out */
    bool stopFirst; /* the next point stops the running transmission first */
    uint32_t nextAction;
    uint8_t running;
};
opc_state g;

ftm_phy_rec *phy_rec(void) { return &tcmdCtx.phys[0]; }
phyrf_phy_ctx *phy_handle(void) { return (phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle; }
uint32_t user_mask(void) { return field_get<FTM_CMD_TPC_CAL, 388>(g.req); }
bool all_chains(void) { return user_mask() == k_all_chains; }

/* The chain index of a board-data chain mask; masks above 3 name no chain
 * of the two-chain tables. */
bool chain_of(uint32_t mask, uint8_t *c)
{
    if (mask == 0 || mask > 3)
        return false;
    *c = mask >= 2 ? 1u : 0u;
    return true;
}

/* A list cut at its first 0xFF or 0xFFFF entry and at n entries. */
uint8_t cut_list(const uint16_t *src, uint32_t n, uint16_t *dst, uint32_t band)
{
    uint8_t k = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (band == k_2g)
            OPC_LOG("tpcOnepointCal::chan::2g %d", src[i]);
        else if (band == k_5g)
            OPC_LOG("tpcOnepointCal::chan::5g %d", src[i]);
        else
            OPC_LOG("tpcOnepointCal::chan::6g %d", src[i]);
        if (src[i] == 0xFFu || src[i] == 0xFFFFu)
            break;
        dst[k++] = src[i];
    }
    return k;
}

/* The chain masks of the board (a mask above 3 or 0 counts no chain). */
void read_chain_masks(phyrf_phy_ctx *phy)
{
    for (tpc_opc_band &b : g.bands) {
        b.numChain = 0;
        for (uint32_t k = 0; k < FTM_OPC_CHAINS; k++) {
            const uint16_t m = hcaTrxCmd_116B2(hcaPtrWord(phy), k);
            uint8_t c = 0;
            b.chainMask[k] = 0;
            if (chain_of(m, &c))
                b.chainMask[b.numChain++] = m;
        }
    }
}

void prepare_bands(void)
{
    static constexpr uint32_t k_order[] = {k_2g, k_5g, k_6g};
    for (uint32_t b : k_order)
        if (g.bands[b].numChain != 0)
            wal_phy_opc_prepare(phy_rec()->pdev, b);
}

void readCfg(phyrf_phy_ctx *phy)
{
    uint16_t l2[PHYRF_OPC_CHANS_2G], l5[PHYRF_OPC_CHANS], l6[PHYRF_OPC_CHANS];
    phyrf_bdf_GetOpcChans(phy, l2, l5, l6);
    for (uint32_t b = 0; b < FTM_OPC_BANDS; b++)
        g.bands[b].bandId = (uint8_t)b;
    g.bands[k_2g].numChan = cut_list(l2, PHYRF_OPC_CHANS_2G, g.bands[k_2g].chans, k_2g);
    g.bands[k_5g].numChan = cut_list(l5, PHYRF_OPC_CHANS, g.bands[k_5g].chans, k_5g);
    g.bands[k_6g].numChan = cut_list(l6, PHYRF_OPC_CHANS, g.bands[k_6g].chans, k_6g);
    OPC_LOG("tpcOnepointCal::TPC_DBG 5G numChan %d 2G numChan %d 6G numChan %d",
            g.bands[k_5g].numChan,
            g.bands[k_2g].numChan,
            g.bands[k_6g].numChan);
    const uint16_t target = phyrf_bdf_GetOpcTarget(phy);
    for (tpc_opc_band &b : g.bands)
        b.txPwr_db2 = target;
    read_chain_masks(phy);
    OPC_LOG("tpcOnepointCal::TPC_DBG 5G numChain %d 2G numChain %d, 6G numChain %d",
            g.bands[k_5g].numChain,
            g.bands[k_2g].numChain,
            g.bands[k_6g].numChain);
    g.loop.chainIdx = -1;
    g.cur.tgtPwr_db8 = (uint16_t)(4u * target);
    prepare_bands();
}

bool has_work(const tpc_opc_band &b) { return b.numChan != 0 && b.numChain != 0; }
int16_t first_chain(const tpc_opc_band &b) { return all_chains() ? (int16_t)(b.numChain - 1) : (int16_t)0; }

bool getNextLoop(void)
{
    loop_rec &l = g.loop;
    g.nextAction = 0;
    if (l.fail && l.attempts >= k_max_attempts) {
        OPC_LOG("tpcOnepointCal::Failure at BandIdx:%d chanIdx:%d chainIdx:%d", l.bandIdx, l.chanIdx, l.chainIdx);
        g.gaveUp = true;
        return false;
    }
    if (l.bandIdx >= FTM_OPC_BANDS)
        return false;
    if (!has_work(g.bands[l.bandIdx])) {
        while (l.bandIdx < FTM_OPC_BANDS && !has_work(g.bands[l.bandIdx])) {
            OPC_LOG("tpcOnepointCal:: break");
            l.bandIdx++;
        }
        if (l.bandIdx >= FTM_OPC_BANDS) {
            OPC_LOG("tpcOnepointCal:: end loop 1");
            return false;
        }
        l.chanIdx = 0;
        l.chainIdx = all_chains() ? (int16_t)(g.bands[l.bandIdx].numChain - 2) : (int16_t)-1;
        g.nextAction = k_act_band;
    }
    const tpc_opc_band &b = g.bands[l.bandIdx];
    /* A failed chain is measured again (the attempt counted) before the
     * loop moves on. */
    if (l.fail && l.chainIdx >= 0) {
        l.attempts++;
        g.nextAction = k_act_chain;
        return true;
    }
    l.chainIdx++;
    if (l.chainIdx < b.numChain) {
        l.attempts = 1;
        if (g.nextAction == 0)
            g.nextAction = k_act_chain;
        return true;
    }
    l.attempts = 1;
    l.chanIdx++;
    if (l.chanIdx < b.numChan) {
        l.chainIdx = first_chain(b);
        g.nextAction = k_act_chan;
        return true;
    }
    l.chanIdx = 0;
    for (l.bandIdx++; l.bandIdx < FTM_OPC_BANDS; l.bandIdx++) {
        if (has_work(g.bands[l.bandIdx]))
            break;
        OPC_LOG("tpcOnepointCal:: end loop");
    }
    if (l.bandIdx >= FTM_OPC_BANDS)
        return false;
    l.chainIdx = first_chain(g.bands[l.bandIdx]);
    g.nextAction = k_act_band;
    return true;
}

void progTx(bool stop)
{
    TCMD_CONT_TX r{};
    r.mode = stop ? TCMD_CONT_TX_OFF : k_tx_mode_frames;
    r.freq = g.cur.freq;
    r.chainMask = g.cur.chainMask;
    r.txPwr = g.cur.txPwr_db2;
    r.tpcm = k_tx_power_control;
    if (stop)
        OPC_LOG("tpcOnepointCal::Stopping Tx for phy %u, freq %d, chainMask %d, txPwr_db2 %d",
                phy_rec()->phy_id,
                g.cur.freq,
                g.cur.chainMask,
                g.cur.txPwr_db2);
    else
        OPC_LOG("tpcOnepointCal::Starting Tx for phy %u, freq %d, chainMask %d, txPwr_db2 %d",
                phy_rec()->phy_id,
                g.cur.freq,
                g.cur.chainMask,
                g.cur.txPwr_db2);
    tcmd_cont_tx_cmd(phy_rec(), &r);
}

void deliver(uint32_t code, uint32_t phyId, const uint8_t *seg, uint32_t exit_point)
{
    ftmTsDebugCmdExit(phyId, exit_point, code);
    if (seg != nullptr)
        ftm_send_reply(code, seg);
}

void requestMeas(void)
{
    const bool g2 = g.cur.freq < k_5g_low_mhz;
    const uint16_t mask = g.cur.chainMask, freq = g.cur.freq;
    const int16_t pwr = (int16_t)g.cur.tgtPwr_db8;
    OPC_LOG("tpcOnepointCal::Requesting pwr measurement for phy %u, freq %u, chainMask %u,tgtPwr_db8 %u",
            phy_rec()->phy_id,
            freq,
            mask,
            g.cur.tgtPwr_db8);
    const uint8_t *seg =
        tpcCal_measReqSegment(g2 ? TPC_CAL_BAND_2G : TPC_CAL_BAND_5G, freq, mask, 0, 0, pwr, k_meas_mode);
    deliver(FTM_RSP_TPC_MEAS, phy_rec()->phy_id, seg, k_exit_one_point);
}

void startTx(void)
{
    progTx(false);
    requestMeas();
}

void setup(void)
{
    const loop_rec &l = g.loop;
    if (l.bandIdx >= FTM_OPC_BANDS)
        return;
    const tpc_opc_band &b = g.bands[l.bandIdx];
    OPC_LOG("tpcOnepointCal::TPC_DBG band %d idxChan %d", l.bandIdx, l.chanIdx);
    g.cur.band = l.bandIdx;
    g.cur.freq = b.chans[l.chanIdx < FTM_OPC_CHANS ? l.chanIdx : 0];
    if (all_chains()) {
        uint16_t tx = (uint16_t)((1u << b.numChain) - 1u), rx = tx;
        OPC_LOG("tpcOnepointCal:: Requested chainMask 0x%x ", tx);
        phyrf_reset_BbResetCmd54E_k3(phy_handle(), &tx, &rx);
        OPC_LOG("tpcOnepointCal:: Translated chainMask 0x%x ", tx);
        g.cur.chainMask = tx;
        g.cur.chainIdx = (uint8_t)(b.numChain - 1);
    } else {
        const uint16_t m = b.chainMask[l.chainIdx >= 0 && l.chainIdx < (int16_t)FTM_OPC_CHAINS ? l.chainIdx : 0];
        (void)chain_of(m, &g.cur.chainIdx);
        g.cur.chainMask = m;
    }
    g.cur.txPwr_db2 = b.txPwr_db2;
    g.cur.tgtPwr_db8 = (uint16_t)(4u * b.txPwr_db2);
    if (g.stopFirst) {
        tpcCal_afterTxStop = startTx;
        progTx(true);
    } else {
        startTx();
    }
}

int8_t glut_offset_of(uint16_t w)
{
    const int32_t v = (w & (k_glut_span - 1)) >= k_glut_sign ? (int32_t)(w & (k_glut_span - 1)) - k_glut_span
                                                             : (int32_t)(w & (k_glut_span - 1));
    return (int8_t)(v / 4);
}

void glut_offsets(uint8_t mode, int8_t out[FTM_OPC_CHAINS])
{
    out[0] = out[1] = 0;
    if (mode == PHYRF_PDADC_MODE_NONE)
        return;
    uint16_t w[FTM_OPC_CHAINS];
    wal_phy_get_glut_word(phy_rec()->pdev, w);
    for (uint32_t c = 0; c < FTM_OPC_CHAINS; c++)
        out[c] = glut_offset_of(w[c]);
    if (all_chains())
        for (uint32_t c = 0; c < FTM_OPC_CHAINS; c++)
            OPC_LOG("tpcOnepointCal:: pGlutOffset %d chain %d", out[c], c);
    else
        OPC_LOG("tpcOnepointCal:: pGlutOffset %d ", out[g.cur.chainIdx]);
}

/* Ends the calibration after the sixth failed attempt: the transmission
 * has stopped; nothing is recorded or answered. */
void gaveUp(void) { g.running = 0; }

void completed(void)
{
    phyrf_phy_ctx *phy = phy_handle();
    OPC_LOG("tpcOnepointcal::Completed");
    phyrf_bdf_TrxCmd116xx_k21(phy);
    phyrf_bdf_SetBoardCalVersion(phy);
    (void)hcaTrxCmdSel_Multi(k_multi_end);
    phyrf_bdf_SetCalDone(phy, PHYRF_CAL_TPC_ONE_POINT);
    tpcCal_sendResult(phy_rec()->phy_id, TPC_OPC_RESULT_OK, k_exit_one_point);
    g.running = 0;
}

}  // namespace

int8_t tpcOnepointCal_glutOffset(uint16_t w) { return glut_offset_of(w); }

void tpcCal_sendResult(uint32_t phyId, uint32_t value, uint32_t exit_point)
{
    OPC_LOG("tpccal::Sending Caldata to host");
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_TPC_RESULT, 1, 2, (uintptr_t)32, (uintptr_t)value);
    deliver(FTM_RSP_TPC_RESULT, phyId, seg, exit_point);
    /* A measurement from now on is out of sync. */
    tpcCal_flags()->calDataSent = 1;
}

void tpcOnepointCal_start(const uint8_t *req)
{
    if (req == nullptr)
        return;
    OPC_LOG("tpcOnepointCAL::Starting...");
    g = opc_state{};
    memcpy(g.req, req, sizeof g.req);
    const uint32_t phyId = field_get<FTM_CMD_TPC_CAL, 1>(g.req);
    field_put<FTM_CMD_TPC_CAL, 166>(g.req, phyId);
    tcmdCtx.cur_phy = phy_rec();
    g.running = 1;
    phyrf_phy_ctx *phy = phy_handle();
    readCfg(phy);
    (void)hcaTrxCmdSel_Multi(k_multi_start);
    if (all_chains())
        g.loop.chainIdx = (int16_t)(g.bands[g.loop.bandIdx].numChain - 2);
    OPC_LOG("tpcOnepointCal:: idxChain %d band %d", g.loop.chainIdx, g.loop.bandIdx);
    if (!getNextLoop()) {
        g.running = 0;
        return;
    }
    g.pending = true;
    g.stopFirst = false;
    setup();
}

void tpcOnepointCal_measPower(uint8_t phyId, const int16_t pwr[FTM_OPC_CHAINS])
{
    (void)phyId;
    if (g.running == 0 || !g.pending || pwr == nullptr)
        return;
    tcmdCtx.cur_phy = phy_rec();
    const uint8_t mode = phyrf_bdf_GetTrxByte4(phy_handle());
    loop_rec &l = g.loop;
    const tpc_opc_band &b = g.bands[l.bandIdx];
    const uint8_t chain = g.cur.chainIdx < FTM_OPC_CHAINS ? g.cur.chainIdx : 0;
    l.fail = false;
    const uint32_t n = all_chains() ? (b.numChain < FTM_OPC_CHAINS ? b.numChain : FTM_OPC_CHAINS) : 1u;
    for (uint32_t k = 0; k < n; k++)
        if (pwr[all_chains() ? k : chain] <= k_poor_pwr) {
            l.fail = true;
            OPC_LOG("tpcOnepointcal::Failure, -999 power detected");
        }
    int8_t offs[FTM_OPC_CHAINS];
    glut_offsets(mode, offs);
    uint8_t therm[FTM_OPC_CHAINS];
    wal_phy_get_chain_therm(phy_rec()->pdev, therm);
    tpc_opc_result &r = g.results[l.bandIdx][l.chanIdx < FTM_OPC_CHANS ? l.chanIdx : 0];
    r.freq = g.cur.freq;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t c = all_chains() ? k : chain;
        r.measPwr[c] = pwr[c];
        r.therm[c] = therm[c];
        r.attempts[c] = l.attempts;
        if (mode != PHYRF_PDADC_MODE_NONE)
            r.glutOffset[c] = offs[c];
        OPC_LOG("tpcOnepointCal::Pwr measurement for phy %u, freq %u, chainMask %u, glutOffset %d, thermOffset %d, "
                "measPwr_db8 is %u",
                phy_rec()->phy_id,
                r.freq,
                g.cur.chainMask,
                r.glutOffset[c],
                r.therm[c],
                (uint32_t)(uint16_t)r.measPwr[c]);
    }
    g.stopFirst = true;
    if (getNextLoop()) {
        setup();
        return;
    }
    g.pending = false;
    tpcCal_afterTxStop = g.gaveUp ? gaveUp : completed;
    progTx(true);
}

namespace {

constexpr uint32_t C = FTM_CMD_OPC_DBG;

void dbg_send(const uint8_t *a, int8_t glut, uint8_t therm, uint32_t status)
{
    OPC_LOG("cust_OPC_dbg: Sent to Host status=%d glutoffset=%d thermaloffset=%d", status, glut, therm);
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_OPC_DBG,
                                     8,
                                     16,
                                     (uintptr_t)593,
                                     (uintptr_t)field_get<C, 593>(a),
                                     (uintptr_t)594,
                                     (uintptr_t)(uint32_t)(int32_t)glut,
                                     (uintptr_t)595,
                                     (uintptr_t)therm,
                                     (uintptr_t)54,
                                     (uintptr_t)field_get<C, 54>(a),
                                     (uintptr_t)47,
                                     (uintptr_t)field_get<C, 47>(a),
                                     (uintptr_t)42,
                                     (uintptr_t)field_get<C, 42>(a),
                                     (uintptr_t)41,
                                     (uintptr_t)status,
                                     (uintptr_t)166,
                                     (uintptr_t)field_get<C, 166>(a));
    OPC_LOG("cust_OPC_dbg: Sent to Host pCmdStream=%p", (const void *)seg);
    if (seg != nullptr)
        ftm_send_reply(FTM_RSP_OPC_DBG, seg);
}

}  // namespace

void cust_OPC_dbg(const uint8_t *a)
{
    if (a == nullptr)
        return;
    const int8_t glut_in = (int8_t)field_get<C, 594>(a);
    const uint8_t therm_in = (uint8_t)field_get<C, 595>(a);
    switch (field_get<C, 592>(a)) {
    case FTM_OPC_DBG_GET_INIT: {
        OPC_LOG("cust_OPC_dbg: GET_INIT \n");
        tcmdCtx.cur_phy = phy_rec();
        read_chain_masks(phy_handle());
        OPC_LOG(
            "tpcOnepointCal::TPC_DBG 5G numChain %d 2G numChain %d", g.bands[k_5g].numChain, g.bands[k_2g].numChain);
        prepare_bands();
        dbg_send(a, glut_in, therm_in, 0);
        break;
    }
    case FTM_OPC_DBG_GET_TARGET: {
        OPC_LOG("cust_OPC_dbg: GET_OPC_TARGET_PARAMS \n");
        if (phy_handle() == nullptr || phy_rec()->pdev == nullptr)
            return;
        const uint32_t c = field_get<C, 47>(a) < FTM_OPC_CHAINS ? field_get<C, 47>(a) : 0u;
        int8_t offs[FTM_OPC_CHAINS];
        const uint32_t saved = g.cur.chainIdx;
        g.cur.chainIdx = (uint8_t)c;
        glut_offsets(phyrf_bdf_GetTrxByte4(phy_handle()), offs);
        g.cur.chainIdx = (uint8_t)saved;
        uint8_t therm[FTM_OPC_CHAINS];
        wal_phy_get_chain_therm(phy_rec()->pdev, therm);
        OPC_LOG("cust_OPC_dbg: Pwr measurement for phy %u, glutoffset %d, thermOffset %d",
                field_get<C, 166>(a),
                offs[c],
                therm[c]);
        dbg_send(a, offs[c], therm[c], 0);
        break;
    }
    case FTM_OPC_DBG_SET_TARGET: {
        OPC_LOG("cust_OPC_dbg: SET_OPC_TARGET_PARAMS \n");
        if (phy_handle() == nullptr)
            return;
        const uint32_t freq = field_get<C, 54>(a);
        if ((phyrf_reset_IsFreqSupported(freq) & 0xFFu) == 1) {
            OPC_LOG("cust_OPC_dbg: OPC Caldata Saved with status %d\n", 0);
            dbg_send(a, glut_in, therm_in, 0);
        } else {
            OPC_LOG("cust_OPC_dbg: Invalid Frequency:%d\n", freq);
            dbg_send(a, glut_in, therm_in, FTM_OPC_ST_BAD_FREQ);
        }
        break;
    }
    default: OPC_LOG("cust_OPC_dbg: Invalid CUST_OPC Argument\n"); break;
    }
}

tpc_opc_view tpcOnepointCal_state(void)
{
    tpc_opc_view v{};
    v.running = g.running;
    v.bandIdx = g.loop.bandIdx;
    v.chanIdx = g.loop.chanIdx;
    v.attempts = g.loop.attempts;
    v.chainIdx = g.loop.chainIdx;
    v.loopPending = g.pending;
    v.freq = g.cur.freq;
    v.chainMask = g.cur.chainMask;
    v.tgtPwr_db8 = g.cur.tgtPwr_db8;
    v.bands = g.bands;
    v.results = g.results;
    return v;
}

void tpcOnepointCal_reset(void)
{
    g = opc_state{};
    tpcCal_afterTxStop = nullptr;
}
