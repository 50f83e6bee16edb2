/*
 * The factory test's unit-test, PHY debug and PHY/RF mode commands
 * (ftm_utf.h).
 */
#include "ftm/ftm_utf.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_util.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc_cfg.h"

#define UTF_LOG_MODULE 6u
#define UTF_LOG_INFO 3u
#define UTF_LOG(...) WLAN_LOG(UTF_LOG_MODULE, UTF_LOG_INFO, __VA_ARGS__)

using namespace ftm_vocab;

namespace {

ftm_utf_state g_utf;
/* The capture dump's first bytes as the baseband answers them (the size
 * in bytes 1 and 2). */
uint8_t ftmDataBuf[FTM_DUMP_CHUNK_BYTES];

/* The receive module the generic command's receive stop and resume name. */
constexpr uint32_t UTF_RX_MODULE = 2;
/* The transceiver's board-data field of sub-command 1. */
constexpr uint32_t UTF_TRX_BDF_FIELD = 0x12;
/* The transceiver's eFuse query of the DBS/SBS support. */
constexpr uint32_t UTF_EFUSE_DBS_KIND = 3;
/* specialCmds values. */
constexpr uint32_t UTF_SPECIAL_WARM_RESET = 1, UTF_SPECIAL_CHAINMASK = 2, UTF_SPECIAL_MCC_LITE = 5;

/* The soc mode of each PHY/RF mode. */
constexpr uint8_t k_soc_mode_of[FTM_PHY_RF_MODES] = {0, 2, 3, 2, 4, 5, 10, 10};

/* The per-mode defaults of a channel. */
constexpr uint16_t DFLT_FREQ_2G = 2412, DFLT_FREQ_5G = 5220, DFLT_CHAN_WORD = 2565;

uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const uint8_t *capture_region(uint32_t *bytes) { return phyrf_debug_CaptureRegion(bytes); }

/* Sends chunk idx of the capture region as reply rsp (with the PHY id
 * first when with_phy is set). */
void send_dump_chunk(uint32_t rsp, bool with_phy, uint32_t phy_id, uint32_t status, uint32_t idx)
{
    uint32_t region_bytes = 0;
    const uint8_t *base = capture_region(&region_bytes);
    const uint8_t *chunk = base + (size_t)idx * FTM_DUMP_CHUNK_BYTES;
    const uint32_t rc = with_phy ? ftm_SendLargeRsp(nullptr,
                                                    FTM_DUMP_CHUNK_BYTES + 64u,
                                                    rsp,
                                                    3,
                                                    7,
                                                    (uintptr_t)FTM_P_PHY,
                                                    (uintptr_t)phy_id,
                                                    (uintptr_t)FTM_P_STATUS,
                                                    (uintptr_t)status,
                                                    (uintptr_t)FTM_P_DUMP_DATA,
                                                    (uintptr_t)FTM_DUMP_CHUNK_BYTES,
                                                    (uintptr_t)chunk)
                                 : ftm_SendLargeRsp(nullptr,
                                                    FTM_DUMP_CHUNK_BYTES + 64u,
                                                    rsp,
                                                    2,
                                                    5,
                                                    (uintptr_t)FTM_P_STATUS,
                                                    (uintptr_t)status,
                                                    (uintptr_t)FTM_P_DUMP_DATA,
                                                    (uintptr_t)FTM_DUMP_CHUNK_BYTES,
                                                    (uintptr_t)chunk);
    if (rc != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, rsp, seg);
}

/* One command of a capture dump stream: the first asks the baseband for
 * the capture and sends chunk 0, each later one the next chunk; the last
 * chunk (by the capture's size, and never past the capture region) goes
 * with status 0 and closes the stream.  Counts are 32-bit: a capture may
 * take thousands of chunks. */
void dump_step(uint32_t *total, uint32_t *count, uint32_t rsp, bool with_phy, uint32_t phy_id, uint32_t option,
               uint32_t bank)
{
    uint32_t region_bytes = 0;
    const uint8_t *base = capture_region(&region_bytes);
    const uint32_t region_chunks = region_bytes / FTM_DUMP_CHUNK_BYTES;
    if (*total == 0) {
        memset(ftmDataBuf, 0, sizeof ftmDataBuf);
        const uint32_t st =
            hcaBbCmdSel_pcssIf_110D(hcaPtrWord(tcmdCtx.cur_phy->phy_handle), option, bank, hcaPtrWord(ftmDataBuf), 0);
        const uint32_t size = (uint32_t)ftmDataBuf[2] * 65536u + (uint32_t)ftmDataBuf[1] * 256u;
        /* A capture larger than the region is read as far as the region
         * goes. */
        uint32_t chunks = size / FTM_DUMP_CHUNK_BYTES;
        if (chunks > region_chunks)
            chunks = region_chunks;
        UTF_LOG("### data_ptr %p size %d status 0x%x\n", hcaPtrWord(base), size, st);
        *count = 0;
        *total = chunks;
        send_dump_chunk(rsp, with_phy, phy_id, chunks != 0 ? FTM_DUMP_ST_MORE : 0u, 0);
        return;
    }
    (*count)++;
    uint32_t idx = *count;
    if (idx >= region_chunks)
        idx = region_chunks - 1u;
    UTF_LOG("### data_ptr %p stream_cnt %d\n", hcaPtrWord(base + (size_t)idx * FTM_DUMP_CHUNK_BYTES), idx);
    uint32_t status = FTM_DUMP_ST_MORE;
    if (*count + 1u >= *total || idx + 1u >= region_chunks) {
        UTF_LOG("### Data buffer stream ended\n");
        *total = 0;
        *count = 0;
        status = 0;
    }
    send_dump_chunk(rsp, with_phy, phy_id, status, idx);
}

void send_utf_reply(uint32_t phy_id, const uint32_t *result, uint32_t result_len)
{
    uintptr_t args[] = {FTM_P_PHY,
                        phy_id,
                        FTM_P_UTF_STATUS,
                        0,
                        FTM_P_UTF_RESULT_LEN,
                        result_len,
                        FTM_P_UTF_RESULT,
                        FTM_UTF_WORDS,
                        0,
                        (uintptr_t)result,
                        FTM_P_UTF_DONE,
                        1};
    if (ftm_RspBeginDefault(FTM_RSP_GENERIC_UTF) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(5, sizeof args / sizeof args[0], args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_GENERIC_UTF, ftm_RspFinish());
}

/* Sub-command 9: the argument count is argument 0, clamped to the words
 * that follow it. */
void utf_phy_debug(const uint32_t *args)
{
    UTF_LOG("#### Halphy Unit Test #### ");
    const int32_t want = (int32_t)args[0];
    const uint32_t n = want < 0                                  ? 0u
                       : (uint32_t)want > FTM_UTF_DEBUG_ARGS_MAX ? FTM_UTF_DEBUG_ARGS_MAX
                                                                 : (uint32_t)want;
    uint32_t words[FTM_UTF_DEBUG_ARGS_MAX];
    memcpy(words, args + 1, sizeof words);
    phyrf_debug_HalphyDebugDispatch(n, words);
}

void utf_mcc_lite(uint32_t phy_id, uint32_t mask)
{
    g_utf.specialCmds = UTF_SPECIAL_MCC_LITE;
    g_utf.mccLiteMask = mask;
    UTF_LOG("FTM MCC-Lite: genericUtfCmdHandler: phyId %d XpanFtmUnitTestConfigMask 0x%x SpecialCmdId %d",
            phy_id,
            mask,
            g_utf.specialCmds);
    if ((mask & 1u) == 0)
        UTF_LOG("genericUtfCmdHandler: FTM MCC-Lite Unit Test is NOT enabled");
    const uint32_t b1 = mask >> 1 & 1u, b2 = mask >> 2 & 1u, b3 = mask >> 3 & 1u;
    if (b1 + b2 + b3 >= 2)
        UTF_LOG("FTM MCC-Lite: genericUtfCmdHandler: ERROR: Invalid FtmMccLiteUnitTestConfig 0x%x", mask);
}

/* A running test reception ends its coexistence state. */
void rx_coex_end()
{
    tcmd_state[0].tcmdRxGo = 0;
    if (tcmd_coex_state_hook != nullptr)
        tcmd_coex_state_hook(TCMD_TX_COEX_IDLE, tcmd_state[0].freq);
}

}  // namespace

/* ---- 78 ---- */

void genericUtfCmdHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    uint32_t result[FTM_UTF_WORDS] = {};
    uint32_t result_len = 0;
    const uint32_t phy_id = field_get<FTM_CMD_GENERIC_UTF, FTM_P_PHY>(a);
    const uint32_t cmd = field_get<FTM_CMD_GENERIC_UTF, FTM_P_UTF_CMD>(a);
    uint32_t args[FTM_UTF_WORDS];
    for (uint32_t i = 0; i < FTM_UTF_WORDS; i++)
        args[i] = field_get<FTM_CMD_GENERIC_UTF, FTM_P_UTF_ARGS>(a, i);
    UTF_LOG("UTFCMD: genericUtfCmdHandler: phyId %d cmdId %d", phy_id, cmd);
    const bool phy_free = cmd == 5 || cmd == 6 || cmd == FTM_UTF_SET_MM_SEQID;
    if (!phy_free && !ftm_check_phy_active(phy_id, FTM_CMD_GENERIC_UTF, 0))
        return;
    ftm_phy_rec *phy = tcmdCtx.cur_phy;
    wal_pdev *pdev = phy != nullptr ? phy->pdev : nullptr;
    switch (cmd) {
    case FTM_UTF_BDF_FIELD:
        tcmdCtx.cur_phy = ftm_GetPhy0Struct();
        (void)hcaTrxCmdSel_116xx(UTF_TRX_BDF_FIELD, hcaPtrWord(tcmdCtx.cur_phy->phy_handle));
        break;
    case FTM_UTF_RX_STOP:
        if (pdev == nullptr || wal_rx_suspend(pdev, UTF_RX_MODULE, 1) != 1)
            UTF_LOG("Failed Rx Stop");
        break;
    case FTM_UTF_RX_RESUME:
        if (pdev != nullptr)
            (void)wal_rx_resume(pdev, UTF_RX_MODULE, 0);
        break;
    case FTM_UTF_CHANGE_CHAINMASK:
        UTF_LOG("UTFCMD: UTF_CMD_CHANGECHAINMASK phyId=%d tcmd_state[phyId].specialCmds=%d", phy_id, g_utf.specialCmds);
        g_utf.specialCmds = UTF_SPECIAL_CHAINMASK;
        break;
    case FTM_UTF_WARM_RESET:
        UTF_LOG("UTFCMD: UTF_CMD_WARM_RESET phid %d", phy_id);
        g_utf.specialCmds = UTF_SPECIAL_WARM_RESET;
        break;
    case FTM_UTF_SET_MM_SEQID:
        if (args[0] != g_utf.mmSeqId) {
            UTF_LOG("UTFCMD: UTF_CMD_SET_MM_CMD_SEQID phid %d MMSeqID %d", phy_id, args[0]);
            g_utf.mmSeqId = args[0];
        }
        break;
    case FTM_UTF_PHY_DEBUG: utf_phy_debug(args); break;
    case FTM_UTF_TRX_ARRAY: {
        uint32_t vals[2] = {};
        phyrf_phy_ctx *ctx = phy != nullptr ? static_cast<phyrf_phy_ctx *>(phy->phy_handle) : nullptr;
        if (ctx != nullptr)
            (void)phyrf_bdf_ReadTrxArray(ctx, vals, 2);
        result[0] = (uint32_t)(int32_t)(int16_t)vals[0];
        result[1] = (uint32_t)(int32_t)(int16_t)vals[1];
        result_len = 4;
        break;
    }
    case FTM_UTF_MCC_LITE: utf_mcc_lite(phy_id, args[0]); break;
    case 5:
    case 6:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
    case 21: break;
    default: UTF_LOG("### genericUtfCmdHandler: InValid CmdID####"); break;
    }
    send_utf_reply(phy_id, result, result_len);
    UTF_LOG("UTFCMD: genericUtfCmdHandler exit ");
}

/* ---- 69 ---- */

void ftm_setPhyRfMode(uint32_t m)
{
    g_utf.dflt_freq = g_utf.dflt_freq2 = 0;
    g_utf.dflt_tx_mask = g_utf.dflt_rx_mask = 0;
    g_utf.dflt_chan_word = 0;
    g_utf.dflt_valid = 0;
    const uint8_t *rec = m < HCA_HW_MODES ? phyrf_GetHwModeRecord(m) : nullptr;
    if (!phyrf_HwModeIsPresent(rec))
        return;
    const bool five = (rd32(rec + PHYRF_HWM_OPTION_AT) & PHYRF_HWM_OPTION_5G) != 0;
    const uint8_t *masks = rec + (five ? PHYRF_HWM_MASKS_5G_AT : PHYRF_HWM_MASKS_2G_AT);
    g_utf.dflt_freq = g_utf.dflt_freq2 = five ? DFLT_FREQ_5G : DFLT_FREQ_2G;
    g_utf.dflt_tx_mask = rd16(masks);
    g_utf.dflt_rx_mask = rd16(masks + 2);
    g_utf.dflt_chan_word = DFLT_CHAN_WORD;
    g_utf.dflt_valid = 1;
}

void setPhyRfModeHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const int8_t asked = (int8_t)field_get<FTM_CMD_PHY_RF_MODE, FTM_P_PHY_RF_MODE>(a);
    int32_t m = asked;
    uint32_t status = FTM_ST_OK;
    bool done = false;
    if (m == (int32_t)FTM_PHY_RF_MODE_DBS_OR_SINGLE) {
        if (hcaTrxCmdSel_Multi2(UTF_EFUSE_DBS_KIND) == 0) {
            ftm_send_cmd_status(FTM_CMD_PHY_RF_MODE, 0, FTM_ST_NOT_ALLOWED);
            return;
        }
        m = (int32_t)FTM_PHY_RF_MODE_DBS;
    }
    if ((uint32_t)m == phyrf_ModeIndex() && m >= 0) {
        done = true;
    } else if (m < 0 || m >= (int32_t)FTM_PHY_RF_MODES) {
        status = FTM_ST_BAD_PHY;
        done = true;
    }
    if (!done) {
        ftm_phy_rec *p0 = ftm_GetPhy0Struct();
        if (tcmd_state[0].tcmdRxGo)
            rx_coex_end();
        if (tcmd_state[0].tcmdTxGo)
            utfTxStop(p0);
        ftm_setPhyRfMode((uint32_t)m);
        (void)wal_soc_switch_mode(k_soc_mode_of[m], nullptr, 0);
        phyRfMode = (uint32_t)m;
        g_utf.phyRfMode = (uint32_t)m;
    }
    if ((asked == (int8_t)FTM_PHY_RF_MODE_DBS || asked == (int8_t)FTM_PHY_RF_MODE_SBS) &&
        hcaTrxCmdSel_Multi2(UTF_EFUSE_DBS_KIND) != 0) {
        UTF_LOG("setPhyRfModeHandler: DBS/SBS is not supported, phyRfMode %d status 0x%x", asked, status);
        status = FTM_ST_NOT_ALLOWED;
    }
    ftm_send_cmd_status(FTM_CMD_PHY_RF_MODE, 0, status);
}

/* ---- 184 ---- */

void PHYDBGdump2Handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_PHYDBG_DUMP2, FTM_P_PHY>(a);
    const uint32_t bank = field_get<FTM_CMD_PHYDBG_DUMP2, FTM_P_CAPTURE_BANK>(a);
    const uint32_t option = field_get<FTM_CMD_PHYDBG_DUMP2, FTM_P_DUMP2_OPTION>(a);
    if (!ftm_check_phy_active(phy_id, FTM_CMD_PHYDBG_DUMP2, 0)) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_PHYDBG_DUMP2);
        return;
    }
    UTF_LOG("PHYDBGdump2Handler(Phy:%d, Option:%d capture_bank:%d)", phy_id, option, bank);
    dump_step(&g_utf.dump2_total, &g_utf.dump2_count, FTM_RSP_PHYDBG_DUMP2, false, phy_id, option, bank);
}

/* ---- 82, 10009 ---- */

void PHYDBGdumpHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_PHYDBG_DUMP, FTM_P_PHY>(a);
    const uint32_t option = field_get<FTM_CMD_PHYDBG_DUMP, FTM_P_DUMP_OPTION>(a);
    if (!ftm_check_phy_active(phy_id, FTM_CMD_PHYDBG_DUMP, 0)) {
        ftm_send_phy_status(FTM_ST_BAD_PHY, FTM_RSP_PHYDBG_DUMP, phy_id);
        return;
    }
    UTF_LOG("PHYDBGdumpHandler(Phy:%d, Option:%d)\n", phy_id, option);
    dump_step(&g_utf.dump_total, &g_utf.dump_count, FTM_RSP_PHYDBG_DUMP, true, phy_id, option, 0);
}

/* ---- 92, 183 ---- */

void phyDbgReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_PHYDBG_READ, FTM_P_PHY>(a);
    const uint32_t what = field_get<FTM_CMD_PHYDBG_READ, FTM_P_READ_WHAT>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    memset(ftmDataBuf, 0, sizeof ftmDataBuf);
    if (ftm_check_phy_active(phy_id, FTM_CMD_PHYDBG_READ, 0)) {
        (void)hcaBbCmdSel_debug_D23(hcaPtrWord(tcmdCtx.cur_phy->phy_handle), what, hcaPtrWord(ftmDataBuf), 0);
        status = FTM_ST_OK;
    }
    static_assert(FTM_READ_WORDS * 4 <= sizeof ftmDataBuf, "the reply's words lie in the buffer");
    uint32_t words[FTM_READ_WORDS];
    memcpy(words, ftmDataBuf, sizeof words);
    uintptr_t args[] = {FTM_P_READ_WORDS, FTM_READ_WORDS, 0, (uintptr_t)words, FTM_P_STATUS, status, FTM_P_PHY, phy_id};
    if (ftm_RspBeginDefault(FTM_RSP_PHYDBG_READ) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(3, sizeof args / sizeof args[0], args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_PHYDBG_READ, ftm_RspFinish());
}

void phyDbgCaptureTrigHandler(void *area)
{
    uint8_t *a = static_cast<uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy_id = field_get<FTM_CMD_CAPTURE_TRIG, FTM_P_PHY>(a);
    if (!ftm_check_phy_active(phy_id, FTM_CMD_CAPTURE_TRIG, 1))
        return;
    const uint32_t length = field_get<FTM_CMD_CAPTURE_TRIG, FTM_P_TRIG_LENGTH>(a);
    const uint32_t most = phy_id == 1 ? FTM_TRIG_LEN_MAX_PHY1 : FTM_TRIG_LEN_MAX_PHY0;
    ftm_send_cmd_status(FTM_CMD_CAPTURE_TRIG, phy_id, length > most ? 1u : FTM_ST_OK);
    if (tcmdCtx.cur_phy->phy_handle != nullptr)
        (void)hcaBbCmdSel_debug_D17(hcaPtrWord(tcmdCtx.cur_phy->phy_handle), hcaPtrWord(a), 0);
}

/* ---- 63, 10005 ---- */

void ackHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    const uint32_t phy_id = a != nullptr ? field_get<FTM_CMD_ACK, FTM_P_PHY>(a) : 0u;
    if (ftm_check_phy_active(phy_id, FTM_CMD_ACK, 1))
        ftm_send_cmd_status(FTM_CMD_ACK, phy_id, FTM_ST_OK);
}

void loopbackHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    uintptr_t args[2 * FTM_LOOPBACK_VALUES];
    for (uint32_t i = 0; i < FTM_LOOPBACK_VALUES; i++) {
        args[2 * i] = FTM_P_LOOPBACK_FIRST + i;
        uint32_t v = 0;
        memcpy(&v, a + 4 * i, 4);
        args[2 * i + 1] = v;
    }
    if (ftm_RspBeginDefault(FTM_RSP_LOOPBACK) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(FTM_LOOPBACK_VALUES, 2 * FTM_LOOPBACK_VALUES, args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_LOOPBACK, ftm_RspFinish());
}

const ftm_utf_state *ftm_utf_state_get(void) { return &g_utf; }

void ftm_utf_testing_reset(void)
{
    g_utf = {};
    memset(ftmDataBuf, 0, sizeof ftmDataBuf);
}
