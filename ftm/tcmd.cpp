/*
 * The test-command layer (see tcmd.h).
 *
 * wmi_ftm_attach calls tcmdInit once, on the first complete test message,
 * and tcmdIssueCommand for every complete message whose type word is 5;
 * the message is in the unified command buffer, whose second word is the
 * test mode.  Mode 2 is the TLV2 processor; the other modes have no
 * processor in this image and end the work without a response.
 *
 * The handler slots written here are those of the handlers this layer
 * holds (the segment acknowledgement and the next-segment fetch); a
 * command whose slot stays unset is parsed and answered by nothing.
 */
#include "ftm/tcmd.h"

#include "ftm/ftm_cal_test.h"
#include "ftm/ftm_phydbg.h"
#include "ftm/ftm_rxgain_cal.h"
#include "ftm/ftm_utf.h"
#include "ftm/ftm_xtal_cal.h"

#include <cstring>

#include "ftm/ftm_ani.h"
#include "ftm/ftm_bdf_test.h"
#include "ftm/ftm_ctl_test.h"
#include "ftm/ftm_delay_ack.h"
#include "ftm/ftm_dfs.h"
#include "ftm/ftm_frame.h"
#include "ftm/ftm_lm.h"
#include "ftm/ftm_mlo.h"
#include "ftm/ftm_phy_param.h"
#include "ftm/ftm_reg_override.h"
#include "ftm/ftm_regmem.h"
#include "ftm/ftm_rx_test.h"
#include "ftm/ftm_spectral.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tone_plan.h"
#include "ftm/ftm_tpc_cal.h"
#include "ftm/ftm_tx.h"
#include "ftm/ftm_tx_status.h"
#include "ftm/ftm_util.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "ftm/wmi_ftm_attach.h"
#include "phy/phyrf_debug.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

/* The image has one PHY. */
#define WHAL_NUM_PHY_AUX 1u
#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

#define FTM_PARM_ACK_CODE 52u
// Both segment handlers pass this code: the acknowledgement, and the fetch of a next segment
// whatever response that segment belongs to.
#define FTM_RSP_ACK 57u

// tcmdInit fills the PHY record and cur_phy but leaves rx_op and tx_op alone, so operations
// installed before the first command survive it.
tcmd_ctx tcmdCtx;

namespace {

bool tcmd_inited;
// Indexed by the mode word of the message. A null entry means that the mode has no processor, and
// tcmdIssueCommand then returns 0.
tcmd_processor tcmd_modes[TCMD_MODES];

// Builds the word byte by byte, lowest first, so the pointer needs no alignment. The casts come
// before the shifts because a byte promoted to int could overflow at bit 31. Bytes 02 00 00 00
// give 2.
uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Takes a null segment as nothing to send, which lets nextRspSegmentHandler pass on its result
// unchecked.
void send_segment(const uint8_t *seg, uint32_t len, uint32_t code)
{
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, code, seg);
}

}  // namespace

bool tcmd_initialised(void) { return tcmd_inited; }

void tcmdInit(void)
{
    if (tcmd_inited)
        return;
    // Set before the work below, so the body runs once and later calls return at the top.
    // tcmd_testing_reset clears it to allow another run.
    tcmd_inited = true;
    ftm_rsp_initialised_set();
    // The table is emptied before the one mode is entered; a processor put in earlier through
    // tcmd_testing_processor is lost here.
    memset(tcmd_modes, 0, sizeof tcmd_modes);
    tcmd_modes[TCMD_MODE_TLV2] = ftmTlv2Process;
    ftm_RegisterHandlers();
    tcmd_tx_init();
    tcmd_rx_init();
    ftm_lm_init();
    ftm_tx_status_init();
    ftm_reg_override_init();
    ftm_tone_plan_init();
    phyrf_debug_SetTsDebugHandler(ftmTsDebugHandler);
    ftm_phy_rec &phy = tcmdCtx.phys[0];
    phy = {};
    phy.phy_id = 0;
    phy.pdev = wal_soc_get_pdev(0);
    // Without a pdev the handle is null. Handlers test for that, as the crystal calibration does,
    // and then give no answer.
    phy.phy_handle = phy.pdev != nullptr ? (void *)phy.pdev->phy : nullptr;
    // Points into the global context, so it stays valid. Handlers that work on the current PHY
    // depend on it being set before the first command runs.
    tcmdCtx.cur_phy = &phy;
}

uint32_t tcmdIssueCommand(uint32_t len)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "A: NEW COMMAND ISSUED");
    /* The command finds the transmit engine's counts as the generator has
     * them. */
    tcmd_tx_sync();
    uint8_t *buf = ftm_unified_cmd_buf();
    // The mode is in bytes 4 to 7, so a message needs at least 8 bytes before it can be read. The
    // upper bound keeps len within the command buffer, since the processor receives it as given.
    if (len < 8 || len > FTM_UNIFIED_BUF_BYTES)
        return 0;
    const uint32_t mode = rd32(buf + 4);
    // The range test has to come first, as it guards the table access. An unknown mode and a mode
    // without a processor both return 0, which the caller cannot tell from a processor's own 0.
    if (mode >= TCMD_MODES || tcmd_modes[mode] == nullptr)
        return 0;
    return tcmd_modes[mode](buf, len);
}

// Stores handler addresses and calls no handler. Plain assignments make it repeatable: a second
// call puts the same values back. A command is connected by its slot here, so a new handler needs
// a line in this function.
void ftm_RegisterHandlers(void)
{
    ftm_handlers.segmentAckHandler = segmentAckHandler;
    ftm_handlers.nextRspSegmentHandler = nextRspSegmentHandler;
    ftm_handlers.ftmSelectorHandler = ftm_send_status_resp;
    ftm_handlers.ftmCmd9Handler = regReadHandler;
    ftm_handlers.ftmCmd11Handler = regWriteHandler;
    ftm_handlers.ftmCmd40Handler = memWriteHandler;
    ftm_handlers.ftmCmd42Handler = memReadHandler;
    ftm_handlers.txHandler = txHandler;
    ftm_handlers.rxHandler = rxHandler;
    ftm_handlers.rxStatusHandler = rxStatusHandler;
    ftm_handlers.resetHandler = resetHandler;
    ftm_handlers.tcmdConfigHandler = tcmdConfigHandler;
    ftm_handlers.ftmCmd10003Handler = dataPatternCheckHandler;
    ftm_handlers.ftmCmd53Handler = dpdResetHandler;
    ftm_handlers.txStatusHandler = txStatusHandler;
    ftm_handlers.ftmCmd49Handler = ftmDelayAck49Handler;
    ftm_handlers.ftmCmd51Handler = ftmDelayAck51Handler;
    ftm_handlers.dfsTestHandler = dfsTestHandler;
    ftm_handlers.dfsPulseReadHandler = dfsPulseReadHandler;
    ftm_handlers.WsiConfigHandler = WsiConfigHandler;
    ftm_handlers.spectralCaptureHandler = spectralCaptureHandler;
    ftm_handlers.spectralReadHandler = spectralReadHandler;
    ftm_handlers.mloDoorbellHandler = mloDoorbellHandler;
    ftm_handlers.ofdmaTonePlanHandler = ofdmaTonePlanHandler;
    ftm_handlers.lmLoadHandler = lmLoadHandler;
    ftm_handlers.lmTxBaseHandler = lmTxBaseHandler;
    ftm_handlers.lmStartHandler = lmStartHandler;
    ftm_handlers.lmQueryHandler = lmQueryHandler;
    ftm_handlers.lmConfigHandler = lmConfigHandler;
    ftm_handlers.lmResultsHandler = lmResultsHandler;
    ftm_handlers.rxGainCal_chain = rxGainCal_chain;
    ftm_handlers.rxGainCal = rxGainCal;
    ftm_handlers.rxGainCal_resultHandler = rxGainCal_resultHandler;
    ftm_handlers.cust_cal_dbg_print = cust_cal_dbg_print;
    ftm_handlers.NEWXTALCALPROCHandler = NEWXTALCALPROCHandler;
    ftm_handlers.ackHandler = ackHandler;
    ftm_handlers.setPhyRfModeHandler = setPhyRfModeHandler;
    ftm_handlers.genericUtfCmdHandler = genericUtfCmdHandler;
    ftm_handlers.PHYDBGdumpHandler = PHYDBGdumpHandler;
    ftm_handlers.PHYDBGdump2Handler = PHYDBGdump2Handler;
    ftm_handlers.loopbackHandler = loopbackHandler;
    ftm_handlers.phyDbgReadHandler = phyDbgReadHandler;
    ftm_handlers.phyDbgCaptureTrigHandler = phyDbgCaptureTrigHandler;
    ftm_handlers.bitWidthHandler = bitWidthHandler;
    ftm_handlers.phyDbgWriteHandler = phyDbgWriteHandler;
    ftm_handlers.calRunHandler = calRunHandler;
    ftm_handlers.combCalGroupHandler = combCalGroupHandler;
    ftm_handlers.phyDbgKind6Handler = phyDbgKind6Handler;
    ftm_handlers.phyDbgKind8Handler = phyDbgKind8Handler;
    ftm_handlers.phyDbgCaptureCfgHandler = phyDbgCaptureCfgHandler;
    ftm_handlers.phyDbgCaptureCfg2Handler = phyDbgCaptureCfg2Handler;
    ftm_handlers.phyDebugModeHandler = phyDebugModeHandler;
    /* Board data, eFuse, versions and the CTL engine. */
    ftm_handlers.efuseReadHandler = efuseReadHandler;
    ftm_handlers.efuseWriteHandler = efuseWriteHandler;
    ftm_handlers.regOverrideHandler = regOverrideHandler;
    ftm_handlers.bdGetSizeHandler = bdGetSizeHandler;
    ftm_handlers.bdReadHandler = bdReadHandler;
    ftm_handlers.xtalValueHandler = xtalValueHandler;
    ftm_handlers.otpWriteHandler = otpWriteHandler;
    ftm_handlers.bdWriteHandler = bdWriteHandler;
    ftm_handlers.modifyBDFOTPFlagsHandler = modifyBDFOTPFlagsHandler;
    ftm_handlers.eepromWriteHandler = eepromWriteHandler;
    ftm_handlers.eepromReadHandler = eepromReadHandler;
    ftm_handlers.SetBDFVersionHandler = SetBDFVersionHandler;
    ftm_handlers.GetBDFVersionHandler = GetBDFVersionHandler;
    ftm_handlers.bdfRecordReadHandler = bdfRecordReadHandler;
    ftm_handlers.bdfRecord2ReadHandler = bdfRecord2ReadHandler;
    ftm_ctl_register_handlers();
    ftm_handlers.tpcCALScheme = tpcCALScheme;
    ftm_handlers.tpcCal_measPower = tpcCal_measPower;
    /* The calibration handlers. */
    ftm_handlers.nfCalHandler = nfCalHandler;
    ftm_handlers.nfCalSaveHandler = nfCalSaveHandler;
    ftm_handlers.tpcPwrOffsetHandler = tpcPwrOffsetHandler;
    ftm_handlers.TpcSetCalFreqHandler = TpcSetCalFreqHandler;
    ftm_handlers.skipCalDbRegenHandler = skipCalDbRegenHandler;
    ftm_handlers.calDbRegenHandler = calDbRegenHandler;
    ftm_handlers.tpcCalChanHandler = tpcCalChanHandler;
    ftm_handlers.tpcTgtPwrHandler = tpcTgtPwrHandler;
    ftm_handlers.GetDpdLoopbackInfoHandler = GetDpdLoopbackInfoHandler;
    ftm_handlers.opcStubHandler = opcStubHandler;
    ftm_handlers.ftmGetTgtPwrHandler = ftmGetTgtPwrHandler;
    ftm_handlers.calBytesHandler = calBytesHandler;
    ftm_handlers.perChainForcedPwrHandler = perChainForcedPwrHandler;
    ftm_handlers.txGainCtrlHandler = txGainCtrlHandler;
    ftm_handlers.tpcCalParamHandler = tpcCalParamHandler;
    ftm_handlers.ftmPhyQueryHandler = ftmPhyQueryHandler;
    ftm_handlers.ftmPhyOptionHandler = ftmPhyOptionHandler;
    ftm_handlers.opcCalPointHandler = opcCalPointHandler;
    ftm_handlers.ftmAniHandler = ftm_ani_handler;
    ftm_handlers.auxRxStatusHandler = auxRxStatusHandler;
    ftm_handlers.ftmCmd45Handler = ftm_set_phy_param45_handler;
    ftm_handlers.ftmCmd47Handler = ftm_set_phy_param47_handler;
    ftm_handlers.xFEMLowVoltageModeCtrl = xFEMLowVoltageModeCtrl;
    // Names the function that makes a PHY current by its id; see ftm_PhySelectHook for the ids it
    // takes.
    ftm_phy_id_hook = ftm_PhySelectHook;
    // Runs after the assignments above, so a slot that the hook writes replaces the common
    // handler. The hook is optional and may be null.
    if (ftm_image_handlers_hook != nullptr)
        ftm_image_handlers_hook();
}

// Drops the segment silently when a context, segment or send operation is absent, or when send_sel
// is not 0; the caller learns nothing of it. The response code parameter is not used.
void ftm_SendRspSegment(tcmd_ctx *ctx, uint32_t len, uint32_t, const uint8_t *seg)
{
    if (ctx == nullptr || seg == nullptr || ctx->send_sel != 0 || ctx->tx_op == nullptr)
        return;
    // The operation takes a 16-bit length, so len must stay below 65536 or its upper bits are
    // lost.
    ctx->tx_op(ctx, (uint16_t)len, seg);
}

ftm_phy_rec *ftm_GetPhyStructFromPhyId(tcmd_ctx *ctx, uint32_t phyId)
{
    // The assertion is the only bounds check before the array access. WHAL_NUM_PHY_AUX must
    // therefore not exceed FTM_PHYS, the size of phys; both are 1.
    A_ASSERT_SRC_AT(phyId < WHAL_NUM_PHY_AUX, "if_split", __LINE__);
    return &ctx->phys[phyId];
}

// Ids other than 0 are ignored, and the PHY selected before stays current.
void ftm_PhySelectHook(uint32_t phy_id)
{
    if (phy_id == 0)
        tcmdCtx.cur_phy = &tcmdCtx.phys[0];
}

// Answers with response 57, whose single parameter 52 repeats the code being acknowledged. The
// code is the first two bytes of the area, lowest first: 79 00 gives 0x79, that is 121. A null
// area is acknowledged with code 0.
void segmentAckHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    const uint32_t code = a != nullptr ? (uint32_t)a[0] | (uint32_t)a[1] << 8 : 0u;
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_ACK, 1, 2, (uintptr_t)FTM_PARM_ACK_CODE, (uintptr_t)code);
    // The payload length is read from the word at byte 12 of the built segment, and the header
    // size is added to get the length to send. The null check must come first, because the read is
    // through seg.
    if (seg != nullptr)
        send_segment(seg, rd32(seg + 12) + TCMD_MSG_HDR_BYTES, FTM_RSP_ACK);
}

void nextRspSegmentHandler(void *)
{
    // Starts at 0 and is filled in by ftm_RspNextSegment. When that returns no segment, nothing is
    // sent and the host gets no reply to its fetch.
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    send_segment(seg, len, FTM_RSP_ACK);
}

#include "ftm/ftm_testing.h"

void tcmd_testing_reset(void)
{
    tcmd_inited = false;
    memset(tcmd_modes, 0, sizeof tcmd_modes);
    // The two operations are saved across the clearing of the context. tcmdInit does not install
    // them, so without this the commands after a reset would have no way to answer.
    const tcmd_rx_op rx = tcmdCtx.rx_op;
    const tcmd_tx_op tx = tcmdCtx.tx_op;
    tcmdCtx = {};
    tcmdCtx.rx_op = rx;
    tcmdCtx.tx_op = tx;
    // The slots stay empty until the next tcmdInit, which runs in full again because tcmd_inited
    // was cleared above.
    ftm_handlers = {};
    ftm_frame_testing_reset();
    ftm_tx_testing_reset();
    ftm_lm_testing_reset();
    ftm_tx_status_testing_reset();
    ftm_util_testing_reset();
    ftm_dfs_testing_reset();
    ftm_spectral_testing_reset();
    ftm_reg_override_init();
    ftm_utf_testing_reset();
    ftm_ctl_testing_reset();
}

// Puts a processor in for a mode, or removes it with a null fn. Call it after tcmdInit, which
// empties the table on its first run. Modes from TCMD_MODES up are ignored.
void tcmd_testing_processor(uint32_t mode, uint32_t (*fn)(uint8_t *, uint32_t))
{
    if (mode < TCMD_MODES)
        tcmd_modes[mode] = fn;
}
