/*
 * The LM entry list and its walks (see ftm_lm.h).
 *
 * The records of the commands are read by the offsets their layouts give
 * each parameter.  Host values are untrusted: a segment never writes past
 * the list's 100 entries, a walk never reads an entry at or past the
 * list's count, and a results readout copies only records inside the
 * table, whatever first entry and count the host names.
 */
#include "ftm/ftm_lm.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_rx_test.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

lm_list lmList;
lm_state_rec lmState;
uint32_t lmResults[LM_ENTRIES][LM_RESULT_WORDS];
uint64_t lmRxStepWaitUs = 50000;

namespace {

using ftm_vocab::field_get;
using ftm_vocab::field_put;

/* The base requests of the two walks, kept apart from the engines'
 * requests, which every step overwrites. */
TCMD_CONT_TX lm_tx_base;
TCMD_CONT_RX lm_rx_base;

cmnos_timer lmTimer;
bool lmTimerSet;

/* The readout of command 116: the zero bytes of 235 and the eleven
 * result words of each entry copied. */
struct lm_report_block {
    uint8_t p235[LM_ENTRIES];
    uint32_t words[LM_RESULT_REPORTED][LM_ENTRIES];
};
lm_report_block ftmReportBlock;

/* The list's entry count, bounded by its table. */
uint32_t list_count(void) { return lmList.count <= LM_ENTRIES ? lmList.count : LM_ENTRIES; }

void send(uint32_t code, const uint8_t *reply) { ftm_send_reply(code, reply); }

void lm_load_rsp(uint32_t status)
{
    send(FTM_RSP_LM_LOAD,
         ftm_SendRsp(FTM_RSP_LM_LOAD,
                     4,
                     8,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)status,
                     (uintptr_t)237,
                     (uintptr_t)0,
                     (uintptr_t)238,
                     (uintptr_t)lmState.lmLoaded,
                     (uintptr_t)192,
                     (uintptr_t)0));
}

void lm_start_rsp(uint32_t action, uint32_t status, uint32_t on)
{
    send(FTM_RSP_LM_START,
         ftm_SendRsp(FTM_RSP_LM_START,
                     4,
                     8,
                     (uintptr_t)239,
                     (uintptr_t)action,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)status,
                     (uintptr_t)240,
                     (uintptr_t)on,
                     (uintptr_t)241,
                     (uintptr_t)0));
}

void lm_cmd_rsp(uint32_t rsp, uint32_t cmd, uint32_t status)
{
    send(rsp, ftm_SendRsp(rsp, 2, 4, (uintptr_t)FTM_P_CMD, (uintptr_t)cmd, (uintptr_t)FTM_P_STATUS, (uintptr_t)status));
}

/* Copies entries 0..n-1 of a command 70 record into the list from at. */
void list_put(const uint8_t *a, uint32_t at, uint32_t n, bool all)
{
    constexpr uint32_t C = FTM_CMD_LM_LOAD;
    for (uint32_t k = 0; k < n && at + k < LM_ENTRIES; k++) {
        const uint32_t i = at + k;
        lmList.wlanMode[i] = (uint8_t)field_get<C, 233>(a, k);
        lmList.chainMask[i] = (uint8_t)field_get<C, 185>(a, k);
        lmList.txPwr[i] = (uint8_t)field_get<C, 234>(a, k);
        lmList.p235[i] = (uint8_t)field_get<C, 235>(a, k);
        lmList.freq[i] = (uint16_t)field_get<C, 183>(a, k);
        lmList.freq2[i] = (uint16_t)field_get<C, 184>(a, k);
        lmList.rate[i] = (uint16_t)field_get<C, 236>(a, k);
        lmList.nss[i] = (uint8_t)field_get<C, 363>(a, k);
        lmList.pktType[i] = (uint8_t)field_get<C, 364>(a, k);
        if (all)
            lmList.p365[i] = field_get<C, 365>(a, k);
    }
}

/* The end of a walk: counters back to their start, the timer idle. */
void walk_end(void)
{
    lmState.lmRounds = lmState.lmSteps = lmState.lmIdx = 0;
    if (lmTimerSet)
        (void)cmnos_timer_disarm(&lmTimer);
    lmState.lmAbiPhase = lmState.lmRxPhase = 0;
    lmState.lmAbiRunning = lmState.lmRxRunning = 0;
    lmState.lmActive = 0;
}

bool walk_done(void)
{
    return lmState.lmIdx >= list_count() || lmState.lmSteps >= lmState.lmLoaded || lmState.lmRounds >= LM_ROUNDS_MAX;
}

/* The stop goes the way of every request: the current request, mode 0,
 * to the engine. */
void tx_stop(ftm_phy_rec *ctx)
{
    tcmdContTx[ctx->phy_id] = {};
    tcmdContTx[ctx->phy_id].mode = TCMD_CONT_TX_OFF;
    ftm_tcmd_cont_tx(ctx);
}

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

/* The request of entry i on top of the base request. */
TCMD_CONT_TX entry_tx(uint32_t i)
{
    static const uint8_t k_remap[12] = {0, 7, 5, 6, 77, 77, 77, 8, 9, 10, 11, 77};
    TCMD_CONT_TX r = lm_tx_base;
    r.mode = 3;
    r.freq = lmList.freq[i];
    r.freq2 = lmList.freq2[i];
    r.wlanMode = lmList.wlanMode[i] <= 11 ? k_remap[lmList.wlanMode[i]] : lmList.wlanMode[i];
    r.txPwr = lmList.txPwr[i];
    r.dataRate = lmList.rate[i];
    r.chainMask = lmList.chainMask[i];
    r.NSS = lmList.nss[i];
    r.pktType = lmList.pktType[i];
    r.pktSz = 1500;
    r.dutyCycle = 99;
    r.tpcm = 0;
    r.gainIdx = 15;
    r.pwrOffset = 0;
    r.dacGain = 0;
    r.further = r.pktType <= 1 ? 0u : 1u;
    r.numPkt = 0;
    uint32_t misc = lm_tx_base.miscFlags | 0x40u;
    const uint32_t t = r.pktType, rate = r.dataRate;
    if ((t >= 8 && t <= 11) || ((t == 2 || t == 3 || t == 5 || t == 6 || t == 7) && (rate == 30 || rate == 31)) ||
        (t == 4 && rate >= 29 && rate <= 31))
        misc |= 0x2u;
    r.miscFlags = misc;
    return r;
}

void timer_fn(cmnos_timer *, uint32_t)
{
    if (lmState.lmAbiRunning != 0)
        tcmd_abi_period_update();
    else if (lmState.lmRxRunning != 0)
        lmRxStepRun();
}

}  // namespace

bool ftm_lm_active(void) { return lmState.lmActive != 0; }

void ftm_lm_rx_result(uint32_t count1, uint32_t count2, uint32_t word4, int32_t level)
{
    if (lmState.lmResultIdx >= LM_ENTRIES)
        return;
    uint32_t *r = lmResults[lmState.lmResultIdx];
    r[0] = count1;
    r[1] = count2;
    r[3] = word4;
    r[10] = (uint32_t)level;
}

void lmTimerArm(uint64_t us)
{
    if (!lmTimerSet) {
        cmnos_timer_init(&lmTimer);
        cmnos_timer_setfn(&lmTimer, timer_fn, 0);
        lmTimer.flags |= CMNOS_TIMER_F_ARM_REARM;
        lmTimerSet = true;
    }
    cmnos_timer_arm(&lmTimer, us, 0);
}

void lmLoadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_LM_LOAD;
    const uint32_t first = field_get<C, 231>(a), n = field_get<C, 232>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "LM_DBG: load first %d count %d loaded %d", first, n, lmState.lmLoaded);
    if (first == 1) {
        memset(&lmList, 0, sizeof lmList);
        memset(lmResults, 0, sizeof lmResults);
        lmState.lmLoaded = 0;
        lmState.lmEntries = 0;
        if (n > LM_ENTRIES) {
            lm_load_rsp(LM_ST_LIMIT);
            return;
        }
        lmList.first = 1;
        lmList.count = (uint8_t)n;
        lmList.p117 = (uint16_t)field_get<C, 117>(a);
        list_put(a, 0, n, true);
        lmState.lmEntries = n;
    } else {
        if (n > LM_ENTRIES) {
            lm_load_rsp(LM_ST_LIMIT);
            return;
        }
        if (list_count() + n <= LM_ENTRIES && lmState.lmEntries + n <= LM_ENTRIES) {
            list_put(a, lmState.lmEntries, n, false);
            lmList.count = (uint8_t)(lmList.count + n);
            lmState.lmEntries += n;
        }
    }
    if (n == 0) {
        lm_load_rsp(FTM_ST_OK);
        return;
    }
    const uint32_t loaded = lmState.lmLoaded + n;
    lmState.lmLoaded = loaded < LM_LOADED_MAX ? loaded : LM_LOADED_MAX;
    lm_load_rsp(lmState.lmLoaded >= LM_LOADED_MAX ? LM_ST_LIMIT : FTM_ST_OK);
}

void lmTxBaseHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_LM_TX_BASE;
    TCMD_CONT_TX &r = lm_tx_base;
    r = {};
    r.mode = field_get<C, 53>(a);
    r.bw = (uint16_t)field_get<C, 45>(a);
    r.option = field_get<C, 60>(a);
    r.aifs = (uint8_t)field_get<C, 61>(a);
    r.further = field_get<C, 63>(a);
    r.dutyCycle = field_get<C, 65>(a);
    r.tpcm = field_get<C, 73>(a);
    r.patternLen = field_get<C, 72>(a);
    for (uint32_t k = 0; k < TCMD_PATTERN_BYTES; k++)
        r.pattern[k] = (uint8_t)field_get<C, 69>(a, k);
    r.gainIdx = (uint16_t)field_get<C, 74>(a);
    r.pwrOffset = (int8_t)field_get<C, 75>(a);
    r.dacGain = (uint16_t)field_get<C, 78>(a);
    r.pktSz = field_get<C, 68>(a);
    r.payloadType = field_get<C, 71>(a);
    r.numPkt = field_get<C, 70>(a);
    r.miscFlags = field_get<C, 66>(a);
    for (uint32_t k = 0; k < 6; k++) {
        r.addr3[k] = (uint8_t)field_get<C, 90>(a, k);
        r.bss_addr[k] = (uint8_t)field_get<C, 91>(a, k);
        r.da_addr[k] = (uint8_t)field_get<C, 92>(a, k);
    }
    tcmdContTx[0] = r;
    tcmdCtx.cur_phy = ftm_GetPhy0Struct();
    lm_cmd_rsp(FTM_RSP_LM_TX_BASE, FTM_CMD_LM_TX_BASE, FTM_ST_OK);
}

void lmConfigHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_LM_RX_BASE;
    TCMD_CONT_RX &r = lm_rx_base;
    r = {};
    r.act = field_get<C, 112>(a);
    r.bw = field_get<C, 45>(a);
    r.option[0] =
        field_get<C, 59>(a) | field_get<C, 58>(a) << 8 | field_get<C, 113>(a) << 16 | field_get<C, 62>(a) << 24;
    r.option[1] = field_get<C, 114>(a);
    for (uint32_t k = 0; k < 6; k++) {
        r.bssid[k] = (uint8_t)field_get<C, 123>(a, k);
        r.addr3[k] = (uint8_t)field_get<C, 90>(a, k);
        r.da[k] = (uint8_t)field_get<C, 124>(a, k);
    }
    lmState.lmCfgWord = field_get<C, 121>(a);
    tcmdCtx.cur_phy = ftm_GetPhy0Struct();
    lm_cmd_rsp(FTM_RSP_LM_RX_BASE, FTM_CMD_LM_RX_BASE, r.act > 1 ? 1u : 0u);
}

void lmStartHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_LM_START;
    const uint32_t action = field_get<C, 239>(a);
    lm_state_rec &s = lmState;
    s.lmOnTime = 1000;
    s.lmOffTime = 50;
    if (s.lmActive != 0 || (action != LM_ACT_TX_CYCLE && action != LM_ACT_RX_WALK)) {
        lm_start_rsp(action, LM_ST_REFUSED, s.lmOnTime);
        return;
    }
    s.lmSteps = 0;
    s.lmRounds = 1;
    const uint32_t on = field_get<C, 240>(a), off = field_get<C, 241>(a);
    s.lmOnTime = on != 0 ? on : 1000u;
    s.lmOffTime = off != 0 ? off : 50u;
    /* An on-period holds the 5 ms the cycle takes off it, or the 50 ms a
     * receive step waits for its status: a shorter one would wrap. */
    const uint32_t least = action == LM_ACT_RX_WALK ? 50u : 5u;
    if (s.lmOnTime < least)
        s.lmOnTime = least;
    if (list_count() == 0 || s.lmLoaded == 0) {
        s.lmActive = 0;
        lm_start_rsp(action, LM_ST_REFUSED, s.lmOnTime);
        return;
    }
    s.lmIdx = 0;
    s.lmActive = 1;
    if (action == LM_ACT_TX_CYCLE) {
        s.lmAbiRunning = 1;
        s.lmAbiPhase = 0;
    } else {
        s.lmRxRunning = 1;
        s.lmRxPhase = 0;
        TCMD_CONT_RX &e = tcmdContRx[0];
        e.count1 = e.count2 = e.word4 = 0;
        e.rssi = TCMD_RX_RSSI_NONE;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "LM_DBG: start action %d on %d off %d entries %d",
             action,
             s.lmOnTime,
             s.lmOffTime,
             list_count());
    lm_start_rsp(action, FTM_ST_OK, s.lmOnTime);
    lmTimerArm(0);
}

void lmQueryHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t action = field_get<FTM_CMD_LM_QUERY, 239>(a);
    uint32_t running = 0;
    if (action == LM_ACT_TX_CYCLE)
        running = lmState.lmAbiRunning;
    else if (action == LM_ACT_RX_WALK || action == LM_ACT_RX_QUERY)
        running = lmState.lmRxRunning;
    send(FTM_RSP_LM_QUERY,
         ftm_SendRsp(FTM_RSP_LM_QUERY,
                     2,
                     4,
                     (uintptr_t)239,
                     (uintptr_t)action,
                     (uintptr_t)FTM_P_STATUS,
                     (uintptr_t)(running != 0 ? 1u : 0u)));
}

void tcmd_abi_period_update(void)
{
    lm_state_rec &s = lmState;
    ftm_phy_rec *ctx = ftm_GetPhy0Struct();
    tcmdCtx.cur_phy = ctx;
    if (ctx == nullptr || ctx->pdev == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "LM_DBG: NULL pdev return");
        return;
    }
    if (lmTimerSet)
        (void)cmnos_timer_disarm(&lmTimer);
    if (walk_done()) {
        walk_end();
        tx_stop(ctx);
        return;
    }
    if (s.lmAbiPhase == 1) {
        lmTimerArm(((uint64_t)s.lmOffTime + 5u) * 1000u);
        s.lmIdx += 1;
        s.lmSteps += 1;
        if (s.lmSteps == list_count() && s.lmLoaded > s.lmSteps)
            s.lmRounds += 1;
        tx_stop(ctx);
        s.txDurationUs = (uint32_t)(cmnos_time_us() - s.txOnSince);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "LM_DBG: ABI off-period tx_duration_data(US) %ld curTime(MS) %d",
                 s.txDurationUs,
                 now_ms());
        s.lmAbiPhase = 0;
        return;
    }
    lmTimerArm(((uint64_t)s.lmOnTime - 5u) * 1000u);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "LM_DBG: ABI on-period tx_duration_data %ld(US) current_time(MS) %d",
             s.txDurationUs,
             now_ms());
    s.txDurationUs = 0;
    s.txOnSince = cmnos_time_us();
    tcmdContTx[ctx->phy_id] = entry_tx(s.lmIdx);
    s.lmAbiPhase = 1;
    ftm_tcmd_cont_tx(ctx);
}

void lmRxStepRun(void)
{
    lm_state_rec &s = lmState;
    if (lmTimerSet)
        (void)cmnos_timer_disarm(&lmTimer);
    if (walk_done()) {
        walk_end();
        return;
    }
    const uint32_t i = s.lmIdx;
    if (s.lmRxPhase == 0) {
        lmTimerArm(((uint64_t)s.lmOnTime - 50u) * 1000u);
        constexpr uint32_t C = FTM_CMD_RX;
        uint8_t rec[ftm_vocab::layout_bytes(*ftm_vocab::layout_find(C))] = {};
        field_put<C, 166>(rec, 0);
        field_put<C, 112>(rec, lm_rx_base.act);
        field_put<C, 54>(rec, lmList.freq[i]);
        field_put<C, 178>(rec, lmList.freq2[i]);
        field_put<C, 55>(rec, lmList.chainMask[i]);
        field_put<C, 56>(rec, lmList.wlanMode[i]);
        field_put<C, 66>(rec, 0x30u);
        for (uint32_t k = 0; k < 6; k++) {
            field_put<C, 90>(rec, lm_rx_base.addr3[k], k);
            field_put<C, 123>(rec, lm_rx_base.bssid[k], k);
        }
        field_put<C, 350>(rec, 2);
        field_put<C, 351>(rec, lmList.nss[i]);
        field_put<C, 44>(rec, lmList.pktType[i]);
        s.lmRxPhase = 1;
        rxHandler(rec);
        return;
    }
    lmTimerArm(lmRxStepWaitUs);
    s.lmResultIdx = i;
    constexpr uint32_t C = FTM_CMD_RX_STATUS;
    uint8_t rec[ftm_vocab::layout_bytes(*ftm_vocab::layout_find(C))] = {};
    field_put<C, 166>(rec, 0);
    field_put<C, 134>(rec, 1);
    field_put<C, 54>(rec, lmList.freq[i]);
    field_put<C, 178>(rec, lmList.freq2[i]);
    rxStatusHandler(rec);
    s.lmIdx += 1;
    s.lmSteps += 1;
    if (s.lmIdx == list_count() && s.lmLoaded > s.lmSteps)
        s.lmRounds += 1;
    s.lmRxPhase = 0;
}

bool lmResultsCopy(uint32_t first, uint32_t count)
{
    if (count == 0 || first >= LM_ENTRIES || count > LM_ENTRIES - first)
        return false;
    for (uint32_t k = 0; k < count; k++) {
        ftmReportBlock.p235[k] = 0;
        for (uint32_t w = 0; w < LM_RESULT_REPORTED; w++)
            ftmReportBlock.words[w][k] = lmResults[first + k][w];
    }
    return true;
}

void lmResultsHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_LM_RESULTS;
    const uint32_t first = field_get<C, 332>(a), count = field_get<C, 232>(a);
    const uint32_t n = lmResultsCopy(first, count) ? count : 0u;
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "LM_DBG: results first %d count %d given %d", first, count, n);
    const lm_report_block &b = ftmReportBlock;
    const uint32_t size = 12u + (1u + LM_RESULT_REPORTED) * (16u + 4u * n) + 64u;
    uintptr_t args[4 * (1 + LM_RESULT_REPORTED)] = {235, n, 0, (uintptr_t)b.p235};
    for (uint32_t k = 0; k < LM_RESULT_REPORTED; k++) {
        uintptr_t *w = &args[4 * (k + 1)];
        w[0] = 352u + k;
        w[1] = n;
        w[2] = 0;
        w[3] = (uintptr_t)b.words[k];
    }
    constexpr uint32_t nparms = 1 + LM_RESULT_REPORTED, nwords = 4 * nparms;
    if (size <= FTM_RSP_SEG_BYTES) {
        if (ftm_RspBeginDefault(FTM_RSP_LM_RESULTS) != FTM_RSP_OK)
            return;
        if (ftm_RspAddParms(nparms, nwords, args, 0) != FTM_RSP_OK) {
            (void)ftm_RspFinish();
            return;
        }
        send(FTM_RSP_LM_RESULTS, ftm_RspFinish());
        return;
    }
    /* A long readout goes out in segments the host fetches with 57. */
    if (ftm_SendLargeRsp(nullptr, size, FTM_RSP_LM_RESULTS, 0, 0) != FTM_RSP_OK ||
        ftm_RspAddParms(nparms, nwords, args, 1) != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, FTM_RSP_LM_RESULTS, seg);
}

void ftm_lm_init(void)
{
    memset(&lmList, 0, sizeof lmList);
    memset(lmResults, 0, sizeof lmResults);
    memset(&ftmReportBlock, 0, sizeof ftmReportBlock);
    if (lmTimerSet)
        (void)cmnos_timer_disarm(&lmTimer);
    lmTimerSet = false;
    lmState = {};
    lmState.lmRounds = 1;
    lmState.lmOnTime = 1000;
    lmState.lmOffTime = 50;
    lm_tx_base = {};
    lm_rx_base = {};
}

#include "ftm/ftm_testing.h"

void ftm_lm_testing_reset(void)
{
    lmTimerSet = false;
    lmTimer = {};
    memset(&lmList, 0, sizeof lmList);
    memset(lmResults, 0, sizeof lmResults);
    memset(&ftmReportBlock, 0, sizeof ftmReportBlock);
    lmState = {};
    lm_tx_base = {};
    lm_rx_base = {};
    lmRxStepWaitUs = 50000;
}
