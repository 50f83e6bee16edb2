/*
 * The receive test handlers (see ftm_rx_test.h).  The records of commands
 * 17 and 18 are read by the offsets their layouts give each parameter.
 */
#include "ftm/ftm_rx_test.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_lm.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "ftm/wmi_ftm_attach.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_rx_evm.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

namespace {

using ftm_vocab::field_get;
template <uint32_t ID>
uint32_t rx(const uint8_t *a, uint32_t idx = 0)
{
    return field_get<FTM_CMD_RX, ID>(a, idx);
}
template <uint32_t ID>
uint32_t st(const uint8_t *a, uint32_t idx = 0)
{
    return field_get<FTM_CMD_RX_STATUS, ID>(a, idx);
}

int32_t (*g_rx_engine)(ftm_phy_rec *, TCMD_CONT_RX *) = tcmd_cont_rx_cmd;

const uint8_t k_wlan_mode_remap[14] = {0, 7, 5, 6, 77, 77, 77, 8, 9, 10, 11, 77, 12, 13};

/* The rate code of each of the 219 receive rate positions. */
struct rate_pos_codes {
    uint16_t code[FTM_RATE_SLOTS];
};
constexpr rate_pos_codes make_rate_pos_codes()
{
    rate_pos_codes t{};
    uint32_t p = 0;
    const uint16_t first[4] = {0, 1, 3, 5};
    for (uint16_t c : first)
        t.code[p++] = c;
    const uint16_t runs[] = {8,  16,  32, 8,  48, 8,   24, 8,   40, 8, 56, 8, 64, 10, 100, 10,  136, 10,  76, 10,  112,
                             10, 148, 10, 88, 10, 124, 10, 160, 10, 2, 1,  4, 1,  6,  1,   192, 30,  224, 20, 256, 16};
    for (uint32_t i = 0; i + 1 < sizeof runs / sizeof runs[0]; i += 2)
        for (uint16_t k = 0; k < runs[i + 1]; k++)
            t.code[p++] = (uint16_t)(runs[i] + k);
    return t;
}
constexpr rate_pos_codes k_rx_rate_pos = make_rate_pos_codes();
static_assert(k_rx_rate_pos.code[59] == 63 && k_rx_rate_pos.code[149] == 169 && k_rx_rate_pos.code[150] == 2 &&
                  k_rx_rate_pos.code[218] == 271,
              "the positions' codes");

constexpr uint32_t k_rate_codes = 272;

/* Sets rate code r in a mask of two words (codes 0-63) and five words. */
void mask_set(uint32_t *two, uint32_t *five, uint32_t r)
{
    if (r < 64)
        two[r >> 5] |= 1u << (r & 31u);
    else if (r < 192)
        five[(r >> 5) - 2] |= 1u << (r & 31u);
    else
        five[4] |= 1u << (r & 31u);
}

/* Reply 21 with the per-rate report of the receive that ended: each
 * position's first (good frames) or, without any, second (failed frames)
 * count under its rate code; a code seen only in the second counts is in
 * both masks. */
void send_rx_rate_rsp(uint32_t phy, uint32_t mode, const TCMD_CONT_RX &r, int32_t level)
{
    uint32_t count[k_rate_codes] = {};
    uint32_t a2[2] = {}, a5[5] = {}, b2[2] = {}, b5[5] = {};
    for (uint32_t p = 0; p < FTM_RATE_SLOTS; p++) {
        const uint32_t c = k_rx_rate_pos.code[p];
        if (ftmTestStats.rxCount[p] != 0) {
            count[c] = ftmTestStats.rxCount[p];
            mask_set(a2, a5, c);
        } else if (ftmTestStats.rxFailCount[p] != 0) {
            count[c] = ftmTestStats.rxFailCount[p];
            mask_set(a2, a5, c);
            mask_set(b2, b5, c);
        }
    }
    uint32_t w139[32], w140[69];
    for (uint32_t k = 0; k < 32; k++)
        w139[k] = count[2 * k] + count[2 * k + 1] * 65536u;
    for (uint32_t k = 0; k < 54; k++)
        w140[k] = count[64 + 2 * k] + count[65 + 2 * k] * 65536u;
    for (uint32_t k = 0; k < 15; k++)
        w140[54 + k] = count[192 + 2 * k] + count[193 + 2 * k] * 65536u;
    ftm_send_reply(FTM_RSP_RX,
                   ftm_SendRsp(FTM_RSP_RX,
                               13,
                               7 * 2 + 6 * 4,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phy,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)FTM_ST_OK,
                               (uintptr_t)112,
                               (uintptr_t)mode,
                               (uintptr_t)97,
                               (uintptr_t)r.count1,
                               (uintptr_t)188,
                               (uintptr_t)(uint32_t)level,
                               (uintptr_t)125,
                               (uintptr_t)r.count2,
                               (uintptr_t)138,
                               (uintptr_t)r.word4,
                               (uintptr_t)82,
                               (uintptr_t)2,
                               (uintptr_t)0,
                               (uintptr_t)a2,
                               (uintptr_t)83,
                               (uintptr_t)5,
                               (uintptr_t)0,
                               (uintptr_t)a5,
                               (uintptr_t)170,
                               (uintptr_t)2,
                               (uintptr_t)0,
                               (uintptr_t)b2,
                               (uintptr_t)171,
                               (uintptr_t)5,
                               (uintptr_t)0,
                               (uintptr_t)b5,
                               (uintptr_t)139,
                               (uintptr_t)32,
                               (uintptr_t)0,
                               (uintptr_t)w139,
                               (uintptr_t)140,
                               (uintptr_t)69,
                               (uintptr_t)0,
                               (uintptr_t)w140));
}

void send_rx_rsp(uint32_t phy, uint32_t status, uint32_t mode)
{
    ftm_send_reply(FTM_RSP_RX,
                   ftm_SendRsp(FTM_RSP_RX,
                               3,
                               6,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phy,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status,
                               (uintptr_t)112,
                               (uintptr_t)mode));
}

uint32_t word_at(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* Reply 19 of PHY 0 with a report; with a rate's finalised record (rec
 * non-null) its frames (727), rate bit (728), mean RSSI (127), chain 0's
 * and 1's mean RSSI (128), the two chains' EVM means (226) and the 64
 * pilots' EVM values (227, tenths of a dB, negated) follow the run's
 * fields. */
void send_rx_report(const TCMD_CONT_RX &r, int32_t level, const uint8_t *rec)
{
    int32_t chain_rssi[2] = {}, evm[2] = {}, pilots[WAL_EVM_PILOTS] = {};
    if (rec != nullptr) {
        memcpy(chain_rssi, rec + FTM_RXREC_CHAIN_SUMS2_AT, sizeof chain_rssi);
        memcpy(evm, rec + FTM_RXREC_EVM_CHAIN_AT, sizeof evm);
        memcpy(pilots, rec + FTM_RXREC_EVM_PILOT_AT, sizeof pilots);
    }
    const tcmd_channel &c = tcmd_state[0].chan;
    const uint32_t bwi = ftm_bw_index(c.phy_mode, c.flags);
    const uint32_t chains = tcmd_state[0].chainMask & 3u;
    const uint32_t n = (chains & 1u) + (chains >> 1);
    /* The levels of each chain of the receive mask, chain 0 first, one per
     * 20 MHz sub-band (-128: none). */
    const uint32_t subs = ftm_bw_subbands(bwi) < TCMD_RX_SUBBANDS ? ftm_bw_subbands(bwi) : TCMD_RX_SUBBANDS;
    int16_t levels[TCMD_RX_CHAINS * TCMD_RX_SUBBANDS];
    uint32_t nlev = 0;
    for (uint32_t c = 0; c < TCMD_RX_CHAINS; c++) {
        if ((chains & (1u << c)) == 0)
            continue;
        for (uint32_t k = 0; k < subs; k++) {
            const uint8_t b = r.rssi20[c][k];
            levels[nlev++] = b == TCMD_RX_RSSI_NONE ? (int16_t)-128 : (int16_t)(int8_t)b;
        }
    }
    WLAN_LOG(
        FTM_LOG_MODULE, FTM_LOG_INFO, "AUXL_RTS_DBG: tlv2SendRxStatus rtsCnt = %d, ctsCnt = %d ", r.rtsCnt, r.ctsCnt);
    ftm_send_reply(FTM_RSP_RX_STATUS,
                   ftm_SendRsp(FTM_RSP_RX_STATUS,
                               rec != nullptr ? 18u : 12u,
                               rec != nullptr ? 44u : 26u,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)0,
                               (uintptr_t)93,
                               (uintptr_t)1,
                               (uintptr_t)97,
                               (uintptr_t)r.count1,
                               (uintptr_t)98,
                               (uintptr_t)r.count2,
                               (uintptr_t)109,
                               (uintptr_t)(uint32_t)level,
                               (uintptr_t)55,
                               (uintptr_t)tcmd_state[0].chainMask,
                               (uintptr_t)45,
                               (uintptr_t)bwi,
                               (uintptr_t)6,
                               (uintptr_t)n,
                               (uintptr_t)558,
                               (uintptr_t)ftm_bw_subbands(bwi),
                               (uintptr_t)559,
                               (uintptr_t)nlev,
                               (uintptr_t)0,
                               (uintptr_t)levels,
                               (uintptr_t)733,
                               (uintptr_t)r.rtsCnt,
                               (uintptr_t)734,
                               (uintptr_t)r.ctsCnt,
                               (uintptr_t)727,
                               (uintptr_t)(rec != nullptr ? word_at(rec + FTM_RXREC_COUNT1_AT) : 0u),
                               (uintptr_t)728,
                               (uintptr_t)(rec != nullptr ? word_at(rec + FTM_REC_RATE_BIT_AT) : 0u),
                               (uintptr_t)127,
                               (uintptr_t)(rec != nullptr ? word_at(rec + FTM_RXREC_SUM2_AT) : 0u),
                               (uintptr_t)128,
                               (uintptr_t)2,
                               (uintptr_t)0,
                               (uintptr_t)chain_rssi,
                               (uintptr_t)226,
                               (uintptr_t)2,
                               (uintptr_t)0,
                               (uintptr_t)evm,
                               (uintptr_t)227,
                               (uintptr_t)WAL_EVM_PILOTS,
                               (uintptr_t)0,
                               (uintptr_t)pilots));
}

void send_rx_status(uint32_t phy, uint32_t report, const TCMD_CONT_RX &r, int32_t level)
{
    if (phy != 0)
        return;
    if (report == 0) {
        ftm_send_reply(FTM_RSP_RX_STATUS,
                       ftm_SendRsp(FTM_RSP_RX_STATUS, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phy, (uintptr_t)93, 0));
        return;
    }
    send_rx_report(r, level, nullptr);
}

/* The receive test's rate selection from command 17: the masks of
 * groups 0 and 1 and the low half of group 8 in 82, groups 2 to 6 in 83,
 * group 7 in 179, the flags in 729.  Each selected rate gets a record. */
void select_rates(const uint8_t *a)
{
    ftm_rx_rate_sel &s = ftmRxRateSel;
    s.flags = (uint8_t)rx<729>(a);
    s.masks[0] = rx<82>(a, 0);
    s.masks[1] = rx<82>(a, 1);
    for (uint32_t g = 2; g <= 6; g++)
        s.masks[g] = rx<83>(a, g - 2);
    s.masks[7] = rx<179>(a);
    s.masks[8] = rx<82>(a, 2) & 0xFFFFu;
    ftm_rx_rec_lock();
    ftm_RxRecAssign();
    ftm_rx_rec_unlock();
    /* The run's frames feed the EVM capture until its status, and each
     * one counts into its rate's record (one that failed its FCS into the
     * rate's failed count). */
    wal_rx_evm_start();
    wal_rx_test_tap_set(ftm_RxRecFrame);
}

}  // namespace

uint32_t ftm_bw_index(uint32_t m, uint32_t flags)
{
    if ((flags & 3u) != 0)
        return 0;
    switch (m) {
    case 6:
    case 7:
    case 9:
    case 12:
    case 17:
    case 22:
    case 25:
    case 32: return 1;
    case 13:
    case 18:
    case 23:
    case 26: return 2;
    case 15:
    case 20:
    case 28: return 3;
    case 14:
    case 19:
    case 27: return 6;
    case 29:
    case 30: return 5;
    default: return 0;
    }
}

uint32_t ftm_bw_subbands(uint32_t bwi)
{
    static const uint16_t k_mhz[7] = {20, 40, 80, 160, 320, 320, 160};
    return bwi < 7 ? k_mhz[bwi] / 20u : 1u;
}

void rxHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = rx<166>(a), mode = rx<112>(a);
    ftmTsDebugCmdEntry(phy, FTM_CMD_RX);
    if (!ftm_check_phy_active(phy, FTM_CMD_RX, 0)) {
        send_rx_rsp(phy, FTM_ST_BAD_PHY, mode);
        return;
    }
    const uint32_t standard = rx<350>(a);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "rxHandler: phyId %d rxMode %d wlanMode %d freq %d freq2 %d chainMask %d wifiStandard %d",
             phy,
             mode,
             rx<56>(a),
             rx<54>(a),
             rx<178>(a),
             rx<55>(a),
             standard);
    tcmdCtx.cur_phy = ftm_IfSplitPhyId(phy);
    if (ftmPhyBusyMask != 0 && ftmPhyBusyMask != (1u << phy)) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "RX operation not allowed on phyID %d one operation ongoing", phy);
        send_rx_rsp(phy, FTM_ST_NOT_ALLOWED, mode);
        return;
    }
    TCMD_CONT_RX r{};
    r.act = mode;
    r.freq = rx<54>(a);
    r.freq2 = rx<178>(a);
    r.chainMask = rx<55>(a);
    r.bw = rx<45>(a);
    r.pktType = (uint8_t)rx<44>(a);
    r.nss = (uint8_t)(rx<351>(a) - 1u);
    uint32_t wlanMode = rx<56>(a);
    for (uint32_t k = 0; k < 6; k++) {
        r.bssid[k] = (uint8_t)rx<123>(a, k);
        r.addr3[k] = (uint8_t)rx<90>(a, k);
        r.da[k] = (uint8_t)rx<124>(a, k);
    }
    uint32_t misc = rx<66>(a);
    if (standard == 2)
        misc |= 0x40u;
    else if (standard == 3)
        misc |= 0x40u | 0x100u;
    if ((standard == 2 || standard == 3) && wlanMode <= 13 && (misc & 0x10u) != 0)
        wlanMode = k_wlan_mode_remap[wlanMode];
    const uint32_t agile = rx<562>(a);
    misc &= ~((1u << 14) | (1u << 16));
    if (agile == 2)
        misc |= 1u << 16;
    else if (agile != 0)
        misc |= 1u << 14;
    const uint32_t f146 = rx<146>(a);
    if (f146 != 0 && (r.pktType == 18 || r.pktType == 19 || r.pktType == 21))
        misc |= (f146 & 3u) << 12;
    r.miscFlags = misc;
    r.wlanMode = wlanMode;
    tcmdCoexActive = 1;
    tcmdContRx[phy].miscFlags = misc;
    /* A start (not a stop, an address or an option change) begins the
     * rates' records afresh. */
    if (phy == 0 && (mode == TCMD_RX_ACT_ON || mode == TCMD_RX_ACT_START))
        select_rates(a);
    (void)g_rx_engine(tcmdCtx.cur_phy, &r);
    ftmPhyBusyMask = 1u << phy;
    /* A step of the receive walk is answered by nothing. */
    if (ftm_lm_active())
        return;
    if (mode != TCMD_RX_ACT_STOP || phy != 0) {
        send_rx_rsp(phy, FTM_ST_OK, mode);
        return;
    }
    /* A stop ends the counting of the frames by rate and answers with the
     * per-rate report. */
    wal_rx_test_tap_set(nullptr);
    const int32_t level = r.rssi != TCMD_RX_RSSI_NONE ? (int32_t)(int8_t)r.rssi : -128;
    send_rx_rate_rsp(phy, mode, r, level);
}

void rxStatusHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = st<166>(a);
    ftmTsDebugCmdEntry(phy, FTM_CMD_RX_STATUS);
    TCMD_CONT_RX r{};
    if (!ftm_check_phy_active(phy, FTM_CMD_RX_STATUS, 0)) {
        send_rx_status(phy, 0, r, 0);
        return;
    }
    tcmdCtx.cur_phy = ftm_IfSplitPhyId(phy);
    if (st<350>(a) == 3)
        r.miscFlags = 0x100u | ((st<396>(a) & 1u) != 0 ? 0x400u : 0u);
    const bool ran = tcmd_state[phy].tcmdRxGo != 0;
    r.act = TCMD_RX_ACT_STOP;
    (void)g_rx_engine(tcmdCtx.cur_phy, &r);
    if (st<134>(a) != 0)
        (void)ftm_clear_busy_phy(phy);
    const int32_t level = r.rssi != TCMD_RX_RSSI_NONE ? (int32_t)(int8_t)r.rssi : -128;
    /* While a walk runs the status keeps the entry's results instead. */
    if (ftm_lm_active()) {
        if (phy == 0)
            ftm_lm_rx_result(r.count1, r.count2, r.word4, level);
        return;
    }
    /* The frames counted into their rates' records as they came.  The
     * report carries the first record left, finalised: a status after the
     * run takes the next one. */
    uint32_t rate = 0;
    if (phy == 0) {
        wal_rx_test_tap_set(nullptr);
        if (ftm_RxRecReport(st<134>(a) != 0 ? 1u : 0u) != 0) {
            rate = 1;
            send_rx_report(r, level, ftm_unified_cmd_buf());
        }
    }
    if (rate == 0)
        send_rx_status(phy, ran ? 1u : 0u, r, level);
}

int32_t ftm_rx_engine_run(ftm_phy_rec *ctx, TCMD_CONT_RX *req) { return g_rx_engine(ctx, req); }

namespace {

/* Reply 232: with a report, 97 and 98 (the auxiliary record's counters,
 * which stay 0), the record's eight arrays of 64 values (658-665), the
 * receive chain mask, the bandwidth index and the record's filled byte
 * (666). */
void send_aux_rx_status(uint32_t phy, uint32_t report)
{
    if (phy != 0)
        return;
    const ftm_phy_rec *ctx = &tcmdCtx.phys[0];
    if (ctx->pdev == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "pdev %u", 0u);
        return;
    }
    uint16_t tx = 0, rxm = 0;
    if (ctx->phy_handle != nullptr)
        phyrf_reset_GetCurChanParams(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), &tx, &rxm);
    if (report == 0) {
        ftm_send_reply(
            FTM_RSP_AUX_RX_STATUS,
            ftm_SendRsp(FTM_RSP_AUX_RX_STATUS, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phy, (uintptr_t)93, 0));
        return;
    }
    const uint8_t *rec = ftm_unified_cmd_buf();
    const tcmd_channel &c = tcmd_state[0].chan;
    constexpr uint32_t arrays = FTM_AUX_ARRAYS, nparms = 4 + arrays + 3;
    uintptr_t args[2 * 4 + 4 * arrays + 2 * 3];
    uint32_t w = 0;
    const uintptr_t head[] = {FTM_P_PHY, phy, 93, 1, 97, 0, 98, 0};
    for (uintptr_t h : head)
        args[w++] = h;
    for (uint32_t k = 0; k < arrays; k++) {
        args[w++] = 658u + k;
        args[w++] = FTM_AUX_VALUES;
        args[w++] = 0;
        args[w++] = (uintptr_t)(rec + FTM_RX_REPORT_CHAIN0_AT + 2u * FTM_AUX_VALUES * k);
    }
    const uintptr_t tail[] = {55, rxm, 45, ftm_bw_index(c.phy_mode, c.flags), 666, rec[FTM_RX_REPORT_FILLED_AT]};
    for (uintptr_t t : tail)
        args[w++] = t;
    /* Eight arrays of 64 values are more than one segment: the host
     * fetches the rest with command 57. */
    const uint32_t size = 12u + nparms * 16u + arrays * 4u * FTM_AUX_VALUES;
    if (ftm_SendLargeRsp(nullptr, size, FTM_RSP_AUX_RX_STATUS, 0, 0) != FTM_RSP_OK ||
        ftm_RspAddParms(nparms, w, args, 1) != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, FTM_RSP_AUX_RX_STATUS, seg);
}

}  // namespace

void auxRxStatusHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = field_get<FTM_CMD_AUX_RX_STATUS, 166>(a);
    ftmTsDebugCmdEntry(phy, FTM_CMD_AUX_RX_STATUS);
    const uint32_t usable = ftm_check_phy_active(phy, FTM_CMD_AUX_RX_STATUS, 0) ? 1u : 0u;
    if (usable != 0) {
        tcmdCtx.cur_phy = ftm_IfSplitPhyId(phy);
        ftm_RxReportFill();
    }
    send_aux_rx_status(phy, usable);
}

#include "ftm/ftm_testing.h"

void ftm_rx_testing_engine(int32_t (*fn)(ftm_phy_rec *, TCMD_CONT_RX *))
{
    g_rx_engine = fn != nullptr ? fn : tcmd_cont_rx_cmd;
}
