/*
 * The transmit test handlers (see ftm_tx.h).
 *
 * The record of command 14 is read by the offsets its layout gives each
 * parameter (ftm_tlv2_vocab.h), the layout the host encodes against.
 * Host values are untrusted: a list of more than eight steps is refused
 * with 81, rate codes whose group lies past the rate table are skipped,
 * the WLAN-mode remap is indexed with the mode it checked, and a stop
 * (mode 0) that names a list stays a stop.
 */
#include "ftm/ftm_tx.h"

#include <cstring>

#include "core/err/cmnos_callers.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_rate_stats.h"
#include "ftm/ftm_test_rec.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/pktgen.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_phy.h"
#include "wal/wal_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

uint8_t ftmTxListCount, ftmTxListIdx, ftmTxListActive, ftmTxListLast;
uint32_t ftmTxListRounds;
uint32_t ftmTempTimerIdle[FTM_TEMP_TIMER_ROWS] = {1, 1};
uint64_t ftmTempTimerPeriodUs = 100000;
ftm_tx_rate_sched ftmTxRateSched;
uint32_t ftmTxStopCallers[FTM_TX_STOP_CALLERS];

namespace {

using ftm_vocab::field_offset;
constexpr uint32_t CODE = FTM_CMD_TX;
constexpr uint32_t REC_BYTES = ftm_vocab::layout_bytes(*ftm_vocab::layout_find(CODE));

uint8_t ftmTxListParms[REC_BYTES];
bool ftmTxListKept;

template <uint32_t ID>
uint32_t get(const uint8_t *a, uint32_t idx = 0)
{
    return ftm_vocab::field_get<CODE, ID>(a, idx);
}
template <uint32_t ID>
void put(uint8_t *a, uint32_t v, uint32_t idx = 0)
{
    constexpr uint32_t w = ftm_vocab::type_width(ftm_vocab::parm_find(ID)->type);
    uint8_t *at = a + field_offset(CODE, ID) + idx * w;
    for (uint32_t i = 0; i < w; i++)
        at[i] = (uint8_t)(v >> (8 * i));
}

const uint8_t txWlanModeRemap[14] = {0, 7, 5, 6, 77, 77, 77, 8, 9, 10, 11, 77, 12, 13};

cmnos_timer g_temp_timer[FTM_TEMP_TIMER_ROWS];

/* The code of row g, column b, with the preamble adjustment when even. */
uint32_t rate_of(uint32_t g, uint32_t b, bool even)
{
    const uint32_t c = ftm_RateBitCode(g, b);
    return even && c >= 1 && c <= 3 ? c + 149 : c;
}

/* Hands the request on; the record of its frames carries rate_word, the
 * rate as the host gave it (a rate code, or on the rate list without
 * misc-flags bit 6 the group x 32 + bit the code names). */
void send_req(TCMD_CONT_TX &r, uint32_t rate_word)
{
    /* Each transmission of PHY 0 counts its frames into a slot of its own,
     * in sending order. */
    if ((r.mode & 0xFFu) != 0 && tcmdCtx.cur_phy != nullptr && tcmdCtx.cur_phy->phy_id == 0)
        ftm_TxRecAdd(rate_word);
    if ((r.mode & 0xFFu) == 2)
        r.mode = 0x102;
    ftm_tcmd_cont_tx(tcmdCtx.cur_phy);
}

void rate_mask_path(const uint8_t *a, TCMD_CONT_TX &r, uint32_t stepRate)
{
    for (uint32_t g = 0; g < 9; g++) {
        uint32_t mask = 0;
        if (g <= 1)
            mask = get<82>(a, g);
        else if (g <= 5)
            mask = get<83>(a, g - 2);
        else if (g == 6) {
            mask = get<83>(a, 4);
            if (mask == 0 && stepRate > 191 && stepRate - 192 < 32)
                mask = 1u << (stepRate - 192);
        } else if (g == 7)
            mask = get<179>(a);
        else
            mask = get<82>(a, 2) & 0xFFFFu;
        for (uint32_t b = 0; b < 32 && mask != 0; b++) {
            if ((mask >> b & 1u) == 0)
                continue;
            r.txPwr = 0;
            r.dataRate = rate_of(g, b, b % 2 == 0);
            if (r.chainMask != 0) {
                WLAN_LOG(FTM_LOG_MODULE,
                         FTM_LOG_INFO,
                         "FTM :: txCmdProcessor channel=%d txPwr=%d dataRrate=%d numPkt=%d txChain=%d",
                         r.freq,
                         0u,
                         r.dataRate,
                         r.numPkt,
                         r.chainMask);
                send_req(r, r.dataRate);
                r.mode &= 0xFFu;
            }
            if (r.numPkt == 0)
                break;
        }
    }
}

void rate_list_path(const uint8_t *a, TCMD_CONT_TX &r, uint32_t stepRate, uint32_t stepPwr)
{
    ftm_tx_rate_sched &s = ftmTxRateSched;
    memset(&s, 0, sizeof s);
    if ((r.miscFlags & 0x40u) != 0) {
        r.dataRate = stepRate;
        s.slot[0] = {(uint8_t)stepRate, (uint8_t)stepPwr, 0, r.dataRate};
        s.count = 1;
    } else {
        const uint32_t codes[8] = {stepRate, 0, 0, 0, 0, 0, 0, get<82>(a, 2) & 0xFFFFu};
        for (uint32_t k = 0; k < 8; k++) {
            const uint32_t c = codes[k];
            if (c == 255)
                break;
            const uint32_t g = (c >> 5) & 0xFFu, b = c & 31u;
            if (g < 9) {
                s.slot[s.count] = {(uint8_t)rate_of(g, b, c % 2 == 0), (uint8_t)(k == 0 ? stepPwr : 0), 0, g * 32 + b};
                s.count = s.count + 1 >= FTM_TX_RATE_SLOTS ? 0 : s.count + 1;
            }
            if (r.numPkt == 0)
                break;
        }
    }
    if ((r.mode & 0xFFu) == 2 && r.dutyCycle != 0)
        r.aifs = 0;
    if ((r.miscFlags & 0x40u) != 0) {
        send_req(r, s.slot[0].rate_word);
        return;
    }
    if (s.count > s.cur) {
        r.dataRate = s.slot[s.cur].rate;
        if (r.tpcm != 0)
            r.txPwr = s.slot[s.cur].power;
        send_req(r, s.slot[s.cur].rate_word);
    }
}

void flush_wait_us(uint32_t us) { cmnos_delay_us((int32_t)us); }
void (*g_flush_wait)(uint32_t us) = flush_wait_us;

/* A stop whose packet generator still runs: the callers that asked for it
 * are kept and logged, and the generator is polled until it has ended, at
 * most FTM_TX_FLUSH_POLLS times with FTM_TX_FLUSH_WAIT_US between polls;
 * the log gives its last answer and the polls left (-1: it still ran). */
__attribute__((noinline)) void tx_stop_flush(uint32_t phy)
{
    const ftm_phy_rec *rec = phy < FTM_PHYS ? &tcmdCtx.phys[phy] : nullptr;
    const pktgen_dev *dev = pktgen_dev_get(phy);
    if (rec == nullptr || rec->pdev == nullptr || wal_pktgen_is_active(dev) == 0)
        return;
    cmnos_callers_get(__builtin_frame_address(0), ftmTxStopCallers, FTM_TX_STOP_CALLERS);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM :: txHandler: ret:0x%x, ret1:0x%x, ret2:0x%x, ret3:0x%x",
             ftmTxStopCallers[0],
             ftmTxStopCallers[1],
             ftmTxStopCallers[2],
             ftmTxStopCallers[3]);
    int32_t left = FTM_TX_FLUSH_POLLS;
    uint32_t state = 1;
    for (; left > 0; left--) {
        state = wal_pktgen_is_active(dev);
        if (state == 0)
            break;
        g_flush_wait(FTM_TX_FLUSH_WAIT_US);
    }
    if (state != 0)
        left = -1;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM :: txHandler dev running state=%d iterations_taken_to_flush=%d",
             state,
             (uint32_t)left);
}

}  // namespace

void txHandler(void *area)
{
    uint8_t *a = static_cast<uint8_t *>(area);
    if (a == nullptr)
        return;
    /* A step the sequencer's timer starts finds the counts of the run
     * before it as the generator has them, as a command does. */
    tcmd_tx_sync();
    const uint32_t phy = get<166>(a), mode = get<53>(a);
    ftmTsDebugCmdEntry(phy, CODE);
    if (mode == 1)
        ftmTsDbg.ctrl.txVerifyPending = 1;
    if (!ftm_check_phy_active(phy, CODE, 1))
        return;
    WLAN_LOG(
        FTM_LOG_MODULE,
        FTM_LOG_INFO,
        "FTM:: txHandler: phyId %d txMode %d freq %d freq2 %d wlanMode %d chainMask %d wifiStandard %d timestamp =%ld",
        phy,
        mode,
        get<54>(a),
        get<178>(a),
        get<56>(a),
        get<55>(a),
        get<350>(a),
        (uint32_t)cmnos_time_ms());
    const uint32_t steps = get<576>(a);
    if (steps > FTM_TX_LIST_MAX) {
        ftm_send_cmd_status(CODE, phy, FTM_ST_NOT_ALLOWED);
        return;
    }
    ftmTxListCount = (uint8_t)steps;
    tcmd_stop_cb = steps != 0 ? txCmdListNext : nullptr;
    if (steps != 0 && a != ftmTxListParms) {
        memcpy(ftmTxListParms, a, REC_BYTES);
        ftmTxListKept = true;
    } else if (steps == 0) {
        ftmTxListKept = false;
    }
    tcmdCtx.cur_phy = ftm_IfSplitPhyId(phy);
    const uint32_t chainMask = get<55>(a), board = tcmdBoardCaps.tx_chainmask;
    if (mode != 0 && (chainMask & board) == 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_ERR,
                 "FTM:: txHandler: Invalid pParms chainMask %d,txChainMask_translate %d BDF txChainMask %d",
                 chainMask,
                 chainMask,
                 board);
        ftm_send_invalid_phy_status(CODE, phy);
        return;
    }
    uint32_t status = FTM_ST_OK;
    if (ftmPhyBusyMask != 0 && ftmPhyBusyMask != (1u << phy)) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_ERR,
                 "FTM :: txHandler: TX operation not allowed on phyID %d one operation ongoing",
                 phy);
        status = FTM_ST_NOT_ALLOWED;
    }
    if (mode == 10 || get<583>(a) != 0)
        status = FTM_ST_NOT_ALLOWED;
    if (status != FTM_ST_OK) {
        ftm_send_cmd_status(CODE, phy, status);
        return;
    }
    ftmPhyBusyMask = 1u << phy;
    const bool list = steps != 0;
    const uint32_t i = ftmTxListIdx < FTM_TX_LIST_MAX ? ftmTxListIdx : 0;
    const uint32_t pktSz = list ? get<582>(a, i) : get<68>(a);
    uint32_t wlanMode = list ? get<577>(a, i) : get<56>(a);
    const uint32_t txPwr = list ? get<581>(a, i) : get<230>(a);
    const uint32_t pktType = list ? get<579>(a, i) : get<44>(a);
    const uint32_t gi = list ? get<578>(a, i) : get<57>(a);
    const uint32_t rate = list ? get<580>(a, i) : get<229>(a);
    const uint32_t standard = get<350>(a);
    uint32_t misc = get<66>(a);
    if (standard == 2 || standard == 3) {
        misc |= 0x40u;
        if (wlanMode <= 13 && (misc & 0x10u) != 0)
            wlanMode = txWlanModeRemap[wlanMode];
    }
    if (standard == 3) {
        /* The engine sends no uplink OFDMA (the stored tone plan carries no
         * per-RU rate, size and stream tables it could take them from): a
         * WiFi-standard-3 request is refused as one without a tone plan. */
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "FTM: OFDMA Tone Plan BW %d", 0u);
        ftm_clear_busy_phy(phy);
        ftm_send_cmd_status(CODE, phy, FTM_ST_NOT_ALLOWED);
        return;
    }
    const uint32_t agile = get<562>(a);
    if (agile == 0)
        misc &= ~((1u << 14) | (1u << 16));
    else if (agile == 2)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "FTM: AGILE SCAN NOT SUPPORTED IN TX");
    else
        misc = (misc & ~(1u << 16)) | (1u << 14);
    if (get<146>(a) != 0 && (pktType == 18 || pktType == 19 || pktType == 21))
        misc |= (get<146>(a) & 3u) << 12;
    tcmdCoexActive = 1;
    TCMD_CONT_TX &r = tcmdContTx[phy];
    if ((misc & (1u << 30)) != 0) {
        r.miscFlags = misc;
    } else {
        r = {};
        r.mode = mode;
        r.freq = get<54>(a);
        r.freq2 = get<178>(a);
        r.chainMask = chainMask;
        r.wlanMode = wlanMode;
        r.bw = (uint16_t)get<45>(a);
        r.giLtf = (uint8_t)gi;
        r.option = get<60>(a);
        r.aifs = (uint8_t)get<61>(a);
        r.further = get<63>(a);
        r.dutyCycle = mode == 3 ? 99u : get<65>(a);
        r.miscFlags = mode == 0 ? 0x18u : misc;
        r.pktSz = pktSz;
        for (uint32_t k = 0; k < TCMD_PATTERN_BYTES; k++)
            r.pattern[k] = (uint8_t)get<69>(a, k);
        r.numPkt = get<70>(a);
        r.payloadType = get<71>(a);
        r.patternLen = get<72>(a);
        r.tpcm = get<73>(a);
        r.gainIdx = (uint16_t)get<74>(a);
        r.pwrOffset = (int8_t)get<75>(a);
        r.dataRate = rate;
        r.txPwr = txPwr;
        for (uint32_t k = 0; k < 6; k++) {
            r.addr3[k] = (uint8_t)get<90>(a, k);
            r.bss_addr[k] = (uint8_t)get<91>(a, k);
            r.da_addr[k] = (uint8_t)get<92>(a, k);
        }
        r.NSS = (uint8_t)get<351>(a);
        r.pktType = (uint8_t)pktType;
        r.payloadOff = (int8_t)get<396>(a);
        /* A list sends one packet a step; a stop stays a stop. */
        if (list && mode != 0)
            r.mode = 11;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM_DEBUG :: txCmdProcessor, TxMiscFlags : 0x%x txParms->aifsn=0x%x",
             r.miscFlags,
             get<61>(a));
    /* A new command (not the next step of its list) starts its rates'
     * slots afresh. */
    if (phy == 0 && mode != 0 && a != ftmTxListParms)
        ftm_TxRecBegin();
    tcmd_state[phy].chainRefused = 0;
    if ((r.miscFlags & 0x8u) == 0)
        rate_mask_path(a, r, rate);
    else
        rate_list_path(a, r, rate, txPwr);
    if (mode == 0) {
        ftm_clear_busy_phy(phy);
        tx_stop_flush(phy);
    }
    /* The engine refused the chain mask of the request it took last:
     * nothing transmits, and the host hears of it as of a chain mask the
     * board cannot transmit on. */
    if (mode != 0 && tcmd_tx_chain_refused(phy) != 0) {
        ftm_clear_busy_phy(phy);
        ftm_send_cmd_status(CODE, phy, FTM_ST_BAD_PHY);
        return;
    }
    ftm_send_cmd_ok(CODE, phy);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "FTM :: txHandler: Sent response to host with status =%d, timestamp =%ld",
             0u,
             (uint32_t)cmnos_time_ms());
    /* The timer lives on the command's thread: one without a timer list
     * keeps none. */
    if (phy < FTM_TEMP_TIMER_ROWS && ftmTempTimerIdle[phy] != 0 &&
        cmnos_thread_has_timers(cmnos_thread_get_current())) {
        cmnos_timer &t = g_temp_timer[phy];
        cmnos_timer_init(&t);
        cmnos_timer_setfn(&t, ftm_termperature_timer_handler, hcaPtrWord(ftm_IfSplitPhyId(0)->pdev));
        t.flags |= CMNOS_TIMER_F_ARM_REARM;
        cmnos_timer_arm(&t, ftmTempTimerPeriodUs, 1);
        ftmTempTimerIdle[phy] = 0;
    }
}

void ftm_termperature_timer_handler(cmnos_timer *, uint32_t arg)
{
    wal_pdev *pdev = hcaWordPtr<wal_pdev>(arg);
    if (pdev == nullptr || pdev->phy == nullptr)
        return;
    if (wal_pdev_is_phy_active(pdev))
        (void)hcaTrxCmd_10815(hcaPtrWord(pdev->phy));
    else
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftm_termperature_timer_handler::MAC sleeping");
}

void ftm_temp_timer_stop(uint32_t phyId)
{
    if (phyId >= FTM_TEMP_TIMER_ROWS || ftmTempTimerIdle[phyId] != 0)
        return;
    if (cmnos_timer_is_armed(&g_temp_timer[phyId]))
        (void)cmnos_timer_disarm(&g_temp_timer[phyId]);
    ftmTempTimerIdle[phyId] = 1;
}

void txCmdListNext(void)
{
    if (!ftmTxListKept || ftmTxListCount == 0)
        return;
    const uint32_t i = ftmTxListIdx + 1u;
    ftmTxListActive = 1;
    ftmTxListLast = 0;
    const bool wrap = i >= ftmTxListCount;
    const uint32_t R = get<70>(ftmTxListParms);
    uint32_t step = wrap ? 0 : i;
    if (R == 0) {
        ftmTxListIdx = (uint8_t)step;
    } else {
        if (wrap)
            ftmTxListRounds++;
        ftmTxListIdx = (uint8_t)step;
        if (R < ftmTxListRounds) {
            ftmTxListIdx = 0;
            ftmTxListActive = 0;
            ftmTxListLast = 0;
            ftmTxListRounds = 0;
            tcmd_stop_cb = nullptr;
            return;
        }
        if (ftmTxListRounds == R) {
            ftmTxListLast = 1;
            ftmTxListRounds = R + 1;
        }
    }
    put<580>(ftmTxListParms, get<580>(ftmTxListParms, step) & 0xFFu, step);
    txHandler(ftmTxListParms);
}

void dpdResetHandler(void *)
{
    ftm_phy_rec *p0 = ftm_GetPhy0Struct();
    utfTxStop(p0);
    ftm_clear_busy_phy(0);
    /* DPD on and then off for the last transmission's frequency. */
    if (p0 != nullptr && p0->pdev != nullptr) {
        const uint16_t freq = (uint16_t)tcmdContTx[0].freq;
        static const uint32_t k_on = 1, k_off = 0;
        (void)wal_pdev_phyrf_set_paprd(p0->pdev, freq, &k_on);
        (void)wal_pdev_phyrf_set_paprd(p0->pdev, freq, &k_off);
    }
}

#include "ftm/ftm_testing.h"

void ftm_tx_testing_reset(void)
{
    for (uint32_t i = 0; i < FTM_TEMP_TIMER_ROWS; i++)
        ftm_temp_timer_stop(i);
    ftmTxListCount = ftmTxListIdx = ftmTxListActive = ftmTxListLast = 0;
    ftmTxListRounds = 0;
    ftmTxListKept = false;
    memset(&ftmTxRateSched, 0, sizeof ftmTxRateSched);
    tcmd_stop_cb = nullptr;
    memset(ftmTxStopCallers, 0, sizeof ftmTxStopCallers);
    g_flush_wait = flush_wait_us;
    tcmd_tx_testing_engine(nullptr);
    tcmd_tx_testing_wait_reset();
    tcmd_tx_init();
    tcmd_rx_init();
}

void ftm_tx_testing_flush_wait(void (*fn)(uint32_t us)) { g_flush_wait = fn != nullptr ? fn : flush_wait_us; }
