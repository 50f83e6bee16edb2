/*
 * The handler frame of the factory test (see ftm_frame.h).
 *
 * The image has one PHY: PHY 0 is the only id a handler reaches; any
 * other id is logged as not present and answered with 73 where the
 * handler asks for it, never looked up.
 */
#include "ftm/ftm_frame.h"

#include <cstring>

#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

ftm_ts_record ftmTsDbg;
uint32_t ftmPhyBusyMask;

namespace {

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

ftm_phy_rec *ftm_GetPhy0Struct(void) { return &tcmdCtx.phys[0]; }

ftm_phy_rec *ftm_IfSplitPhyId(uint32_t phyId) { return ftm_GetPhyStructFromPhyId(&tcmdCtx, phyId); }

uint32_t ftm_check_phy_active(uint32_t phyId, uint32_t cmdId, uint32_t sendStatus)
{
    uint32_t reported = phyId;
    if (phyId != 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, " FATAL ERROR!! Trying to access phy %d which is not present", phyId);
    } else {
        ftm_phy_rec *p = ftm_GetPhy0Struct();
        tcmdCtx.cur_phy = p;
        if (p->pdev != nullptr && wal_pdev_is_phy_active(p->pdev))
            return 1;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, " FATAL ERROR!! Trying to access phy %d which is inactive", phyId);
        reported = 0;
    }
    if (sendStatus)
        ftm_send_invalid_phy_status(cmdId, reported);
    return 0;
}

void ftm_send_reply(uint32_t code, const uint8_t *reply)
{
    if (reply == nullptr)
        return;
    const uint32_t len = (rd32(reply + 12) + TCMD_MSG_HDR_BYTES) & 0xFFFFu;
    ftm_SendRspSegment(&tcmdCtx, len, code, reply);
}

void ftm_send_cmd_status(uint32_t cmdId, uint32_t phyId, uint32_t status)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler cmdId %d phyId %d status %d", cmdId, phyId, status);
    if (cmdId == FTM_CMD_TX)
        ftmTsDebugCmdExit(phyId, 32, FTM_RSP_CMD_STATUS);
    ftm_send_reply(FTM_RSP_CMD_STATUS,
                   ftm_SendRsp(FTM_RSP_CMD_STATUS,
                               3,
                               6,
                               (uintptr_t)FTM_P_CMD,
                               (uintptr_t)cmdId,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phyId,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status));
}

void ftm_send_invalid_phy_status(uint32_t cmdId, uint32_t phyId) { ftm_send_cmd_status(cmdId, phyId, FTM_ST_BAD_PHY); }
void ftm_send_cmd_ok(uint32_t cmdId, uint32_t phyId) { ftm_send_cmd_status(cmdId, phyId, FTM_ST_OK); }
void ftm_send_cmd_ok_phy0(uint32_t cmdId) { ftm_send_cmd_status(cmdId, 0, FTM_ST_OK); }

void ftm_send_status_only(uint32_t status, uint32_t code)
{
    ftm_send_reply(code, ftm_SendRsp(code, 1, 2, (uintptr_t)FTM_P_STATUS, (uintptr_t)status));
}

void ftm_send_phy_status(uint32_t status, uint32_t code, uint32_t phyId)
{
    ftm_send_reply(
        code,
        ftm_SendRsp(code, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phyId, (uintptr_t)FTM_P_STATUS, (uintptr_t)status));
}

void ftm_send_status_resp(uint32_t kind)
{
    if (kind == 1)
        ftm_send_reply(172,
                       ftm_SendRsp(172,
                                   5,
                                   10,
                                   (uintptr_t)486,
                                   0,
                                   (uintptr_t)487,
                                   0,
                                   (uintptr_t)489,
                                   0,
                                   (uintptr_t)490,
                                   0,
                                   (uintptr_t)491,
                                   0));
    else if (kind == 2)
        ftm_send_reply(66, ftm_SendRsp(66, 2, 4, (uintptr_t)201, (uintptr_t)10000, (uintptr_t)FTM_P_STATUS, 0));
    else
        ftm_send_status_only(FTM_ST_OK, 62);
}

void ftmTsDebugCmdEntry(uint32_t phyId, uint32_t cmdId)
{
    if (phyId != 0 || ftmTsDbg.ctrl.index >= FTM_TS_ENTRIES)
        return;
    ftmTsDbg.totals.entryTime = cmnos_time_us();
    ftmTsDbg.entries[ftmTsDbg.ctrl.index].cmdId = (uint16_t)cmdId;
}

void ftmTsDebugCmdExit(uint32_t phyId, uint32_t exitPoint, uint32_t cmdId)
{
    ftmTsDbgCtrl &c = ftmTsDbg.ctrl;
    ftmTsDbgTotals &t = ftmTsDbg.totals;
    if (phyId != 0 || c.index >= FTM_TS_ENTRIES)
        return;
    const uint64_t now = cmnos_time_us();
    const uint32_t delta = (uint32_t)(now - t.entryTime);
    t.lastExitTime = now;
    ftmTsDbgEntry &e = ftmTsDbg.entries[c.index];
    e.delta = delta;
    e.exitPoint = exitPoint;
    uint32_t bit = 0xFFu;
    switch (exitPoint) {
    case 1:
        t.fpc += delta;
        bit = 0;
        if (cmdId == 4)
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugCmdExit FPC total%d", (uint32_t)t.fpc);
        break;
    case 2:
        t.opc += delta;
        bit = 1;
        if (cmdId == 4)
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugCmdExit OPC total%d", t.opc);
        break;
    case 4:
        t.txVerify += delta;
        bit = 2;
        if (cmdId == 16) {
            t.txVerify += t.xtalCal;
            t.xtalCal = 0;
            c.txVerifyPending = 0;
        }
        break;
    case 8:
        t.nfCal += delta;
        bit = 3;
        break;
    case 16:
        t.rxGainCal += delta;
        bit = 4;
        break;
    case 32:
        bit = 5;
        if (cmdId == FTM_RSP_CMD_STATUS && e.cmdId == FTM_TS_RESERVED) {
            c.index = c.index == 0 ? (uint16_t)(FTM_TS_ENTRIES - 1) : (uint16_t)(c.index - 1);
            t.xtalCal -= ftmTsDbg.entries[c.index].delta;
        }
        t.xtalCal += delta;
        break;
    case 64:
        t.rxVerify += delta;
        bit = 6;
        break;
    default:
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "ftmTsDebugCmdExit Invalid/unhandled Exit point %d", exitPoint);
        break;
    }
    if (bit < 8 && (c.printMask >> bit & 1u) != 0 && c.printCount != 0) {
        switch (exitPoint) {
        case 1:
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "ftmTsDebugCmdExit ts_fpc_Cal %d delta %d idx %d",
                     (uint32_t)t.fpc,
                     delta,
                     c.index);
            break;
        case 2:
            WLAN_LOG(
                FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugCmdExit ts_opc_Cal %d delta %d idx %d", t.opc, delta, c.index);
            break;
        case 4:
        case 32:
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "ftmTsDebugCmdExit ts_tx_ver %d ts_xtalcal %d delta %d idx %d phyId %d",
                     t.txVerify,
                     t.xtalCal,
                     delta,
                     c.index,
                     phyId);
            break;
        case 8:
            WLAN_LOG(
                FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugCmdExit ts_nfcal %d delta %d idx %d", t.nfCal, delta, c.index);
            break;
        case 16:
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "ftmTsDebugCmdExit ts_rx_gaincal %d delta %d idx %d phyId %d",
                     t.rxGainCal,
                     delta,
                     c.index,
                     phyId);
            break;
        default:
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "ftmTsDebugCmdExit ts_rx_ver %d delta %d idx %d phyId %d",
                     t.rxVerify,
                     delta,
                     c.index,
                     phyId);
            break;
        }
        c.printCount--;
    }
    c.index = c.index >= FTM_TS_ENTRIES - 1 ? 0 : (uint16_t)(c.index + 1);
    if (exitPoint == 32 && cmdId == FTM_RSP_CMD_STATUS)
        ftmTsDbg.entries[c.index].cmdId = FTM_TS_RESERVED;
}

uint32_t ftm_clear_busy_phy(uint32_t phyId)
{
    if (phyId < 32 && ftmPhyBusyMask == 1u << phyId)
        ftmPhyBusyMask = 0;
    return phyId;
}

uint32_t ftm_bitGet(const uint8_t *array, uint32_t n) { return array[n / 8] >> (n % 8) & 1u; }

uint32_t ftm_bit_set(uint32_t words[2], uint32_t n)
{
    if (n > 63)
        return 0;
    if (n < 32)
        words[1] |= 1u << n;
    else
        words[0] |= 1u << (n - 32);
    return 1;
}

void ftm_bitSet(uint8_t *array, uint32_t n, uint32_t value)
{
    if (value)
        array[n / 8] = (uint8_t)(array[n / 8] | 1u << (n % 8));
    else
        array[n / 8] = (uint8_t)(array[n / 8] & ~(1u << (n % 8)));
}

void ftm_pnSeqGen(uint32_t seed, uint32_t order, uint8_t *array, uint32_t nBits)
{
    if (seed != 0) {
        uint32_t top = 3;
        while (((seed >> (8 * top)) & 0xFFu) == 0)
            top--;
        for (uint32_t i = 0; i <= top; i++)
            array[i] = (uint8_t)(seed >> (8 * i));
    }
    const uint64_t period = order < 32 ? (uint64_t)1 << order : ~(uint64_t)0;
    const uint32_t end = (uint32_t)(period < nBits ? period : nBits);
    if (end <= order)
        return;
    uint32_t a = 0, b = 0;
    if (order == 7) {
        a = 7;
        b = 5;
    } else if (order == 9) {
        a = 5;
        b = 9;
    } else if (order == 15) {
        a = 15;
        b = 1;
    }
    if (a == 0) {
        for (uint32_t i = order; i < end; i++)
            ftm_bitSet(array, i, 1);
        return;
    }
    /* The last order bits as a shift register: bit k is bit i - order + k. */
    uint32_t st = 0;
    for (uint32_t j = 0; j < order; j++)
        st |= ftm_bitGet(array, j) << j;
    for (uint32_t i = order; i < end; i++) {
        const uint32_t nb = (st >> (order - a) ^ st >> (order - b)) & 1u;
        ftm_bitSet(array, i, nb);
        st = st >> 1 | nb << (order - 1);
    }
}

#include "ftm/ftm_testing.h"

void ftm_frame_testing_reset(void)
{
    memset(&ftmTsDbg, 0, sizeof ftmTsDbg);
    ftmPhyBusyMask = 0;
}

void ftmTsDebugHandler(uint32_t option, uint32_t phyId, uint32_t printMask, uint32_t printCount)
{
    /* The record is PHY 0's: a request for another PHY changes nothing. */
    if (phyId != 0)
        return;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "ftmTsDebugHandler opt %d phyId %d print_mask %d print_cnt %d",
             option,
             phyId,
             printMask,
             printCount);
    ftmTsDbgCtrl &c = ftmTsDbg.ctrl;
    const ftmTsDbgTotals &t = ftmTsDbg.totals;
    switch (option) {
    case 0:
        memset(&ftmTsDbg, 0, sizeof ftmTsDbg);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler globals reset");
        break;
    case 1:
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_FPC %d", (uint32_t)t.fpc);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_OPC %d", t.opc);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_xtalcal %d", t.xtalCal);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_rxgaincal %d", t.rxGainCal);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_nfcal %d", t.nfCal);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_tx_ver %d", t.txVerify);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_rx_ver %d", t.rxVerify);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_index %d", c.index);
        break;
    case 2: {
        const uint32_t count = c.index < FTM_TS_ENTRIES ? c.index : FTM_TS_ENTRIES;
        for (uint32_t i = 0; i < count; i++)
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "ftmTsDebugHandler idx %d cmd entry %d ts %d type %d",
                     i,
                     ftmTsDbg.entries[i].cmdId,
                     ftmTsDbg.entries[i].delta,
                     ftmTsDbg.entries[i].exitPoint);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ftmTsDebugHandler ts_index %d", c.index);
        break;
    }
    case 3: c.printMask = (uint8_t)printMask; break;
    case 4: c.printCount = (int16_t)printCount; break;
    default: break;
    }
}
