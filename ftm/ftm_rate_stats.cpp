/*
 * The per-rate test statistics (see ftm_rate_stats.h).
 */
#include "ftm/ftm_rate_stats.h"

#include <cstring>

#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "ftm/wmi_ftm_attach.h"
#include "kora/kora.h"
#include "phy/phyrf_reset.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_assert.h"
#include "wal/pktgen.h"
#include "wal/wal_rx_evm.h"

ftm_rx_status_flags ftmRxStatusFlags;
ftm_rx_sweep ftmRxSweep;

namespace {

/* floor(100,000 * 10^(-i/10)) for i = 0..50, with the entries 41, 44 and
 * 47 one step up. */
const uint32_t k_db_to_lin[51] = {
    100000, 79432, 63095, 50118, 39810, 31622, 25118, 19952, 15848, 12589, 10000, 7943, 6309, 5011, 3981, 3162, 2511,
    1995,   1584,  1258,  1000,  794,   630,   501,   398,   316,   251,   199,   158,  125,  100,  79,   63,   50,
    39,     31,    25,    19,    15,    12,    10,    8,     6,     5,     4,     3,    2,    2,    1,    1,    1,
};
/* floor(1,000 * 10^(-j/100)) for j = 1..10 (index 0 unused). */
const uint32_t k_fine[11] = {1000, 977, 954, 933, 912, 891, 870, 851, 831, 812, 794};

#define FTM_DB_MAX 50u
#define FTM_LIN_FULL 100000u
#define FTM_LIN_NEAR_FULL 99000u

/* Record words are little-endian, as the image's own words. */
int32_t rd32(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
void wr32(uint8_t *p, int32_t v) { memcpy(p, &v, 4); }
/* The signed word at p divided by d (truncating); a zero d leaves it. */
void div_at(uint8_t *p, int32_t d)
{
    if (d != 0)
        wr32(p, rd32(p) / d);
}

}  // namespace

uint32_t ftm_DbMeanTenths(uint8_t *values, uint32_t n)
{
    if (values == nullptr || n == 0)
        return 0;
    if (n == 1)
        return 10u * values[0];
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (values[i] == 0)
            return 0;
        if (values[i] > FTM_DB_MAX)
            values[i] = FTM_DB_MAX;
        sum += k_db_to_lin[values[i]];
    }
    uint32_t a = sum / n;
    if (a > FTM_LIN_FULL) {
        cmnos_error_trace_record();
        return 0;
    }
    if (a >= FTM_LIN_NEAR_FULL)
        return 0;
    uint32_t d = 0;
    while (10u * a <= 99999u) {
        a *= 10u;
        d++;
        if (a >= FTM_LIN_NEAR_FULL)
            return 100u * d;
    }
    uint32_t w = 10;
    for (uint32_t j = 1; j <= 10; j++)
        if (a > k_db_to_lin[j]) {
            w = j - 1;
            break;
        }
    const uint32_t q = (1000u * a) / k_db_to_lin[w];
    uint32_t f = 11;
    for (uint32_t j = 1; j <= 10; j++)
        if (q > k_fine[j]) {
            f = j;
            break;
        }
    return 100u * d + 10u * w + f - 1u;
}

namespace {
uint32_t g_tx_rec_epoch;
}  // namespace

uint32_t ftm_TxRecEpoch(void) { return g_tx_rec_epoch; }

void ftm_TxRecUpdateAt(uint32_t s, uint32_t epoch, uint32_t frame_size, uint32_t frame_count, uint32_t frame_count2,
                       uint8_t state)
{
    if (epoch != g_tx_rec_epoch || s >= FTM_RATE_SLOTS || ftmTestStats.txSlot[s] == nullptr)
        return;
    uint8_t *r = ftmTestStats.txSlot[s];
    wr32(r + FTM_TXREC_COUNT_AT, (int32_t)frame_count);
    wr32(r + FTM_TXREC_COUNT2_AT, (int32_t)frame_count2);
    wr32(r + FTM_TXREC_BYTES_AT, (int32_t)(frame_size * frame_count2));
    r[FTM_TXREC_STATE_AT] = state;
    r[FTM_TXREC_STATE_AT + 1] = r[FTM_TXREC_STATE_AT + 2] = r[FTM_TXREC_STATE_AT + 3] = 0;
    wr32(r + FTM_TXREC_COMPLETIONS_AT, rd32(r + FTM_TXREC_COMPLETIONS_AT) + 1);
}

void ftm_TxRecUpdate(uint32_t frame_size, uint32_t frame_count, uint32_t frame_count2)
{
    ftm_TxRecUpdateAt(
        ftmTestStats.txCurSlot, g_tx_rec_epoch, frame_size, frame_count, frame_count2, tcmd_state[0].tcmdTxGo);
}

uint32_t ftm_TxRecFinish(uint32_t slot)
{
    if (slot >= FTM_RATE_SLOTS || ftmTestStats.txSlot[slot] == nullptr)
        return 0;
    uint8_t *r = ftmTestStats.txSlot[slot];
    /* A transmission planned to a frame count is counted by its
     * completions, every one of them, those that come after a stop
     * included (they count into the transmission's own record); an
     * endless one, stopped from outside, by what the packet generator
     * reports it sent, and its bytes by that count too, so the two agree
     * however its completions fell against the stop or the report. */
    if (tcmd_state[0].stopOnCount == 0) {
        /* A report while the run still sends (a status that stops
         * nothing) counts what it sent so far. */
        pktgen_result_running(0);
        const pktgen_dev *dev = pktgen_dev_get(0);
        const uint32_t sent = dev != nullptr ? dev->result.tx_mpdu : 0u;
        wr32(r + FTM_TXREC_COUNT_AT, (int32_t)sent);
        wr32(r + FTM_TXREC_COUNT2_AT, (int32_t)sent);
        wr32(r + FTM_TXREC_BYTES_AT, (int32_t)(tcmdContTx[0].pktSz * sent));
    }
    const int32_t c = rd32(r + FTM_TXREC_COMPLETIONS_AT);
    if (c != 0) {
        div_at(r + FTM_TXREC_SUM_AT, c);
        for (uint32_t k = 0; k < 2; k++) {
            div_at(r + FTM_TXREC_CHAIN_SUMS_A_AT + 4 * k, c);
            div_at(r + FTM_TXREC_CHAIN_SUMS_B_AT + 4 * k, c);
        }
    }
    memcpy(ftm_unified_cmd_buf(), r, FTM_TX_REPORT_BYTES);
    ftm_TestRecRelease(&ftmTestStats.txSlot[slot]);
    return 1;
}

uint32_t ftm_RxRecFinish(uint32_t slot)
{
    if (slot >= FTM_RATE_SLOTS || ftmTestStats.rxSlot[slot] == nullptr)
        return 0;
    uint8_t *r = ftmTestStats.rxSlot[slot];
    uint16_t tx = 0, mask = 0;
    phyrf_phy_ctx *phy = (phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle;
    if (phy != nullptr)
        phyrf_reset_GetCurChanParams(phy, &tx, &mask);
    r[FTM_RXREC_CHAINMASK_AT] = (uint8_t)mask;
    r[FTM_RXREC_CHAINMASK_AT + 1] = (uint8_t)(mask >> 8);
    wal_rx_evm_cap &cap = walRxEvmCap;
    cap.flags[WAL_EVM_HOLD] = 1;
    const uint32_t n = cap.nFrames;
    if (n != 0) {
        /* The record and the capture hold two chains. */
        const uint32_t k = cap.nChains < WAL_EVM_CHAINS ? cap.nChains : WAL_EVM_CHAINS;
        const int32_t c1 = rd32(r + FTM_RXREC_COUNT1_AT);
        if (c1 != 0) {
            div_at(r + FTM_RXREC_SUM1_AT, c1);
            for (uint32_t c = 0; c < k; c++) {
                div_at(r + FTM_RXREC_CHAIN_SUMS1_A_AT + 4 * c, c1);
                div_at(r + FTM_RXREC_CHAIN_SUMS1_B_AT + 4 * c, c1);
            }
        }
        const uint32_t rows = n <= WAL_EVM_FIRST_ROW_FRAME                      ? 0u
                              : n - WAL_EVM_FIRST_ROW_FRAME > WAL_EVM_HIST_ROWS ? WAL_EVM_HIST_ROWS
                                                                                : n - WAL_EVM_FIRST_ROW_FRAME;
        const uint32_t per = cap.bytesPerChain < WAL_EVM_PILOTS ? cap.bytesPerChain : WAL_EVM_PILOTS;
        uint8_t list[WAL_EVM_HIST_ROWS * WAL_EVM_PILOTS];
        uint32_t done = 0;
        for (uint32_t b = 0; b < 2 && done < k; b++) {
            if ((mask >> b & 1u) == 0)
                continue;
            uint32_t v = 0;
            for (uint32_t row = 0; row < rows; row++)
                for (uint32_t i = 0; i < per; i++)
                    list[v++] = walRxEvmHist[row][WAL_EVM_PILOTS * done + i];
            wr32(r + FTM_RXREC_EVM_CHAIN_AT + 4 * b, -(int32_t)ftm_DbMeanTenths(list, v));
            done++;
        }
        for (uint32_t i = 0; i < WAL_EVM_PILOTS; i++) {
            int32_t value = 0;
            if (k == 1) {
                value = -10 * (int32_t)cap.pilots[0][i];
            } else if (k > 1) {
                uint8_t p[WAL_EVM_CHAINS];
                for (uint32_t c = 0; c < k; c++)
                    p[c] = cap.pilots[c][i];
                value = -(int32_t)ftm_DbMeanTenths(p, k);
            }
            wr32(r + FTM_RXREC_EVM_PILOT_AT + 4 * i, value);
        }
        r[FTM_RXREC_EVM_SCALE_AT] = FTM_EVM_SCALE_TENTHS;
    }
    const uint16_t off = 0;
    memcpy(cap.flags, &off, sizeof off);
    const int32_t c2 = rd32(r + FTM_RXREC_COUNT2_AT);
    if (c2 != 0) {
        div_at(r + FTM_RXREC_SUM2_AT, c2);
        for (uint32_t pair = 0; pair < 3; pair++)
            for (uint32_t c = 0; c < 2; c++)
                div_at(r + FTM_RXREC_CHAIN_SUMS2_AT + 64 * pair + 4 * c, c2);
    }
    if (ftmRxSweep.running != 0 && ftmRxSweep.step < FTM_SWEEP_STEPS)
        memcpy(ftmRxSweep.hist[ftmRxSweep.step], r, FTM_REC_BYTES);
    memcpy(ftm_unified_cmd_buf(), r, FTM_REC_BYTES);
    if (!(ftmRxStatusFlags.reportRunning != 0 && ftmRxStatusFlags.release == 0))
        ftm_TestRecRelease(&ftmTestStats.rxSlot[slot]);
    return 1;
}

void ftm_TxRecBegin(void)
{
    ftm_TestRecPoolInit();
    for (uint32_t s = 0; s < FTM_RATE_SLOTS; s++)
        ftm_TestRecRelease(&ftmTestStats.txSlot[s]);
    ftmTestStats.txSlotsInUse = 0;
    ftmTestStats.txCurSlot = 0;
    g_tx_rec_epoch++;
}

void ftm_TxRecAdd(uint32_t rate)
{
    const uint32_t s = ftmTestStats.txSlotsInUse;
    if (s >= FTM_RATE_SLOTS)
        return;
    /* The slot stands for the transmission even when the pool is empty:
     * the completions advance through the slots in sending order. */
    ftmTestStats.txSlotsInUse = s + 1;
    uint8_t *r = ftm_TestRecGet();
    if (r == nullptr)
        return;
    wr32(r + FTM_REC_RATE_BIT_AT, (int32_t)rate);
    ftmTestStats.txSlot[s] = r;
}

void ftm_TxRecNext(void)
{
    if (ftmTestStats.txCurSlot < FTM_RATE_SLOTS)
        ftmTestStats.txCurSlot++;
}

void ftm_TxRecEnd(uint32_t slot, uint32_t epoch)
{
    if (epoch == g_tx_rec_epoch && slot == ftmTestStats.txCurSlot)
        ftm_TxRecNext();
}

uint32_t ftm_TxRecReport(void)
{
    for (uint32_t s = 0; s < ftmTestStats.txSlotsInUse && s < FTM_RATE_SLOTS; s++)
        if (ftm_TxRecFinish(s) == 1)
            return 1;
    return 0;
}

namespace {

kora_mutex_t g_rx_rec_lock; /* zero: a free plain mutex */

/* The receive slot of a PPDU's rate: the slot with a record whose test
 * rate code is the PPDU's rate-table code at its bandwidth. */
uint32_t rx_slot_of(uint16_t rate_code, uint32_t bw)
{
    for (uint32_t s = 0; s < FTM_RATE_SLOTS; s++) {
        if (ftmTestStats.rxSlot[s] == nullptr)
            continue;
        uint32_t slot_bw = 0;
        if (tcmd_rate_word(s, &slot_bw) == rate_code && slot_bw == bw)
            return s;
    }
    return FTM_RATE_SLOTS;
}

void add_at(uint8_t *p, int32_t v) { wr32(p, rd32(p) + v); }

uint16_t sat16(uint32_t v) { return (uint16_t)(v > 0xFFFFu ? 0xFFFFu : v); }

}  // namespace

void ftm_rx_rec_lock(void) { kora_mutex_lock(&g_rx_rec_lock); }

void ftm_rx_rec_unlock(void) { kora_mutex_unlock(&g_rx_rec_lock); }

void ftm_RxRecFrame(const wal_rx_test_ppdu *p)
{
    if (p == nullptr || p->rate_code == WAL_RATE_NONE || (p->mpdus == 0 && p->failed == 0))
        return;
    ftm_rx_rec_lock();
    const uint32_t s = tcmd_state[0].tcmdRxGo != 0 ? rx_slot_of(p->rate_code, p->bw) : FTM_RATE_SLOTS;
    if (s < FTM_RATE_SLOTS && p->failed != 0)
        ftmTestStats.rxFailCount[s] = sat16(ftmTestStats.rxFailCount[s] + p->failed);
    if (s < FTM_RATE_SLOTS && p->mpdus != 0) {
        uint8_t *r = ftmTestStats.rxSlot[s];
        const int32_t n = (int32_t)(p->mpdus & 0xFFFFu);
        add_at(r + FTM_RXREC_COUNT1_AT, n);
        ftmTestStats.rxCount[s] = sat16(ftmTestStats.rxCount[s] + (uint32_t)n);
        if (p->rssi != WAL_RX_TEST_RSSI_NONE) {
            add_at(r + FTM_RXREC_COUNT2_AT, n);
            add_at(r + FTM_RXREC_SUM2_AT, p->rssi * n);
            for (uint32_t c = 0; c < WAL_EVM_CHAINS; c++)
                if (p->chain_rssi[c] != WAL_RX_TEST_RSSI_NONE)
                    add_at(r + FTM_RXREC_CHAIN_SUMS2_AT + 4 * c, p->chain_rssi[c] * n);
        }
    }
    ftm_rx_rec_unlock();
}

uint32_t ftm_RxRecReport(uint32_t release)
{
    ftmRxStatusFlags.reportRunning = 1;
    ftmRxStatusFlags.release = (uint8_t)release;
    uint32_t found = 0;
    ftm_rx_rec_lock();
    for (uint32_t s = 0; s < FTM_RATE_SLOTS && found == 0; s++)
        found = ftm_RxRecFinish(s);
    ftm_rx_rec_unlock();
    ftmRxStatusFlags.reportRunning = 0;
    return found;
}

void ftm_rate_stats_testing_reset(void)
{
    ftmRxStatusFlags = {};
    memset(&ftmRxSweep, 0, sizeof ftmRxSweep);
    wal_rx_evm_reset();
    g_rx_rec_lock = kora_mutex_t{};
}
