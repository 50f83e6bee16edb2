/*
 * The transmit status (see ftm_tx_status.h).
 */
#include "ftm/ftm_tx_status.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/ftm_tx.h"
#include "ftm/tcmd_tx.h"
#include "ftm/wmi_ftm_attach.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/pktgen.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

ftm_tx_status_rec ftmTxStatus;
uint32_t g_pktgen_done_assert_count;

namespace {

cmnos_timer ftmPktgenDoneTimer;
bool ftmPktgenDoneTimerSet;

void timer_fn(cmnos_timer *, uint32_t) { pktgen_complete_timer_handler(); }

void timer_stop(void)
{
    if (ftmPktgenDoneTimerSet)
        (void)cmnos_timer_disarm(&ftmPktgenDoneTimer);
}

/* The stop of the transmission and the release of the PHY's busy bit. */
void ftm_tx_stop(ftm_phy_rec *ctx)
{
    utfTxStop(ctx);
    (void)ftm_clear_busy_phy(ctx->phy_id);
}

uint32_t word_at(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
void put_word(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof v); }

/* The report's parameters and their places in the report block: the
 * record's fields in their order, the rate word a halfword, 110 and 111
 * the first two of their per-chain arrays. */
struct report_field {
    uint16_t id;
    uint16_t at;
    uint8_t count;
};
constexpr report_field k_report[] = {
    {97, FTM_TXREC_COUNT_AT, 0},
    {98, FTM_TXREC_COUNT2_AT, 0},
    {99, 8, 0},
    {100, 12, 0},
    {101, 16, 0},
    {229, FTM_REC_RATE_BIT_AT, 0},
    {103, 24, 0},
    {104, 28, 0},
    {105, 32, 0},
    {106, 36, 0},
    {107, FTM_TXREC_BYTES_AT, 0},
    {108, 44, 0},
    {109, FTM_TXREC_SUM_AT, 0},
    {110, FTM_TXREC_CHAIN_SUMS_A_AT, 2},
    {111, FTM_TXREC_CHAIN_SUMS_B_AT, 2},
};
constexpr uint32_t k_report_n = sizeof k_report / sizeof k_report[0];

/* The counts as they stand when the reply goes out (a deferred one
 * includes the completions that came until the generator ended), in the
 * report block: the finalised record of the first rate slot that holds
 * one, or without slots the engine's counts in the record's places; a
 * report when there is a record, or the engine counted any. */
void send_counted(uint32_t phy)
{
    tcmd_tx_sync();
    uint8_t *rep = ftm_unified_cmd_buf();
    if (phy == 0 && ftmTestStats.txSlotsInUse != 0) {
        /* The command's transmissions report through their records, one a
         * status; once all are reported a status has none. */
        tlv2SendTxStatus(phy, ftm_TxRecReport());
        return;
    }
    memset(rep, 0, FTM_TX_REPORT_BYTES);
    const tcmd_tx_stat &st = tcmdTxStat[0];
    put_word(rep + FTM_TXREC_COUNT_AT, st.totalPkt);
    put_word(rep + FTM_TXREC_COUNT2_AT, st.pkts);
    put_word(rep + FTM_REC_RATE_BIT_AT, tcmdContTx[0].dataRate);
    put_word(rep + FTM_TXREC_BYTES_AT, tcmdContTx[0].pktSz * st.pkts);
    put_word(rep + FTM_TXREC_COMPLETIONS_AT, st.totalPkt);
    tlv2SendTxStatus(phy, st.totalPkt != 0 ? 1u : 0u);
}

}  // namespace

void tlv2SendTxStatus(uint32_t phyId, uint32_t reportPresent)
{
    uint32_t words = 0;
    uintptr_t args[3 * 2 + k_report_n * 4];
    auto scalar = [&](uint32_t id, uint32_t v) {
        args[words++] = id;
        args[words++] = v;
    };
    scalar(FTM_P_PHY, phyId);
    scalar(FTM_P_STATUS, 0);
    scalar(93, reportPresent != 0 ? 1u : 0u);
    uint32_t nparms = 3;
    int32_t chains[2][2];
    uint32_t arrays = 0;
    if (reportPresent != 0) {
        const uint8_t *rep = ftm_unified_cmd_buf();
        for (const report_field &f : k_report) {
            nparms++;
            if (f.count == 0) {
                const uint32_t v = word_at(rep + f.at);
                scalar(f.id, f.id == 229 ? (v & 0xFFFFu) : v);
                continue;
            }
            int32_t *a = chains[arrays++];
            memcpy(a, rep + f.at, sizeof chains[0]);
            args[words++] = f.id;
            args[words++] = f.count;
            args[words++] = 0;
            args[words++] = (uintptr_t)a;
        }
    }
    if (ftm_RspBeginDefault(FTM_RSP_TX_STATUS) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(nparms, words, args, 0) != FTM_RSP_OK) {
        /* The reply that cannot be built is closed and not sent. */
        (void)ftm_RspFinish();
        return;
    }
    const uint8_t *reply = ftm_RspFinish();
    if (reply == nullptr)
        return;
    if (phyId == 0)
        ftmTsDebugCmdExit(0, ftmTsDbg.ctrl.txVerifyPending != 0 ? 4u : 32u, FTM_RSP_TX_STATUS);
    ftm_send_reply(FTM_RSP_TX_STATUS, reply);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "FTM :: tlv2SendTxStatus:  timestamp = %ld", (uint32_t)cmnos_time_ms());
}

void txStatusHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_TX_STATUS;
    const uint32_t phy = ftm_vocab::field_get<C, 166>(a), stopTx = ftm_vocab::field_get<C, 132>(a),
                   needReport = ftm_vocab::field_get<C, 133>(a);
    if (phy != 0) {
        tlv2SendTxStatus(phy, 0);
        return;
    }
    ftmTsDebugCmdEntry(0, FTM_CMD_TX_STATUS);
    /* Any transmit list ends here: the next stop starts no step; the
     * temperature timer stops. */
    ftmTxListIdx = 0;
    ftmTxListActive = 0;
    tcmd_stop_cb = nullptr;
    ftm_temp_timer_stop(phy);
    if (!ftm_check_phy_active(phy, FTM_CMD_TX_STATUS, 0)) {
        tlv2SendTxStatus(phy, 0);
        return;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM :: txStatusHandler: INSIDE txStatusHandler phyId =%d pParms->needReport=%d timestamp : %u",
             phy,
             needReport,
             (uint32_t)cmnos_time_ms());
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phy);
    tcmdCtx.cur_phy = ctx;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM :: txStatusHandler: pParms->needReport=%d pParms->stopTx=%d",
             needReport,
             stopTx);
    ftm_tx_status_rec &s = ftmTxStatus;
    if (needReport == 0) {
        tlv2SendTxStatus(phy, 0);
        if (stopTx != 0)
            ftm_tx_stop(ctx);
        return;
    }
    if (stopTx != 0)
        ftm_tx_stop(ctx);
    const pktgen_dev *d = pktgen_dev_get(ctx->phy_id);
    if (ctx->pdev != nullptr && d != nullptr && wal_pktgen_is_active(d)) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "FTM :: txStatusHandler: ret:0x%x, ret1:0x%x, ret2:0x%x, ret3:0x%x",
                 (uint32_t)(uintptr_t)__builtin_return_address(0),
                 0u,
                 0u,
                 0u);
        s.pendingMs = FTM_PKTGEN_DONE_WAIT_MS;
        s.done = 0;
        if (!ftmPktgenDoneTimerSet) {
            cmnos_timer_init(&ftmPktgenDoneTimer);
            cmnos_timer_setfn(&ftmPktgenDoneTimer, timer_fn, 0);
            ftmPktgenDoneTimer.flags |= CMNOS_TIMER_F_ARM_REARM;
            ftmPktgenDoneTimerSet = true;
        }
        cmnos_timer_arm(&ftmPktgenDoneTimer, (uint64_t)FTM_PKTGEN_DONE_WAIT_MS * 1000u, 0);
        return;
    }
    send_counted(phy);
}

void tcmd_tx_comp_cb(uint32_t phyId)
{
    ftm_tx_status_rec &s = ftmTxStatus;
    if (phyId != 0 || s.pendingMs == 0)
        return;
    s.pendingMs = 0;
    s.done = 1;
    timer_stop();
    pktgen_result_refresh(phyId);
    send_counted(phyId);
}

void pktgen_complete_timer_handler(void)
{
    ftm_tx_status_rec &s = ftmTxStatus;
    tcmdCtx.cur_phy = ftm_GetPhy0Struct();
    timer_stop();
    s.pendingMs = 0;
    if (s.done != 0)
        return;
    g_pktgen_done_assert_count++;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_ERR,
             "FTM :: pktgen_complete_timer_handler:  pktgen_complete_timer_handler: Pktgen Tx STOP completion callback "
             "failure for phyId %d g_pktgen_done_assert_count %d",
             0u,
             g_pktgen_done_assert_count);
    send_counted(0);
}

void ftm_tx_status_init(void)
{
    timer_stop();
    ftmTxStatus = {};
}

#include "ftm/ftm_testing.h"

void ftm_tx_status_testing_reset(void)
{
    ftmPktgenDoneTimerSet = false;
    ftmPktgenDoneTimer = {};
    ftmTxStatus = {};
    g_pktgen_done_assert_count = 0;
}
