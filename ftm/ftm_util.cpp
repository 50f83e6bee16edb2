/*
 * The utility test commands (see ftm_util.h).
 */
#include "ftm/ftm_util.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd_tx.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev_reset.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

using ftm_vocab::field_get;

const uint8_t k_patterns[4] = {0xAA, 0x55, 0xA5, 0x5A};

}  // namespace

uint32_t ftm_dev_reset(uint32_t type)
{
    if (type != 1)
        return FTM_ST_RESET_TYPE;
    ftm_phy_rec *p = tcmdCtx.cur_phy;
    if (p == nullptr || p->pdev == nullptr)
        return FTM_ST_RESET_FAIL;
    /* The host's repetitions are a sequence it asked for, not a storm: the
     * reset record's repetition count starts again for each. */
    wal_dev_reset_repeat_clear(p->pdev);
    return _wal_dev_reset(p->pdev, 8, 65) == 0 ? FTM_ST_OK : FTM_ST_RESET_FAIL;
}

void resetHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = field_get<FTM_CMD_RESET, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_RESET, 1))
        return;
    tcmdCtx.cur_phy = ftm_IfSplitPhyId(phy);
    const uint32_t type = field_get<FTM_CMD_RESET, 135>(a), reps = field_get<FTM_CMD_RESET, 136>(a);
    uint32_t status = FTM_ST_OK;
    for (uint32_t n = 0; n < reps; n++) {
        status = FTM_ST_OK;
        if (type != 0) {
            status = ftm_dev_reset(type);
            continue;
        }
        for (uint32_t i = 0; i < FTM_RESET_LIST_MAX && status == FTM_ST_OK; i++) {
            const uint32_t t = field_get<FTM_CMD_RESET, 168>(a, i);
            if (t == 0)
                break;
            status = ftm_dev_reset(t);
        }
    }
    ftm_send_cmd_status(FTM_CMD_RESET, phy, status);
}

void tcmdConfigHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = field_get<FTM_CMD_CONFIG, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_CONFIG, 1))
        return;
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phy);
    tcmdCtx.cur_phy = ctx;
    /* A running transmission or reception stops first. */
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (s.tcmdTxGo != 0)
        utfTxStop(ctx);
    s.tcmdTxGo = 0;
    s.tcmdRxGo = 0;
    const uint32_t freq = field_get<FTM_CMD_CONFIG, 54>(a), mode = field_get<FTM_CMD_CONFIG, 56>(a),
                   bw = field_get<FTM_CMD_CONFIG, 45>(a);
    const uint16_t punct = (uint16_t)field_get<FTM_CMD_CONFIG, 734>(a);
    tcmd_channel ch;
    tcmd_get_channel(freq, mode, bw, &ch, freq, 0);
    if (ch.phy_mode != TCMD_PHY_MODE_UNKNOWN) {
        s.freq = freq;
        s.wlanMode = mode;
        s.bw = bw;
        tcmd_setup_channel(ctx, &ch, s.chainMask != 0 ? s.chainMask : tcmdBoardCaps.tx_chainmask, punct, bw);
        s.chan = ch;
    }
    WLAN_LOG(
        FTM_LOG_MODULE, FTM_LOG_INFO, "tcmdConfigHandler: phyId %d freq %d wlanMode %d bw %d", phy, freq, mode, bw);
    ftm_send_cmd_ok(FTM_CMD_CONFIG, phy);
}

uint32_t ftm_pattern_result(const uint8_t *const blocks[4])
{
    for (uint32_t b = 0; b < 4; b++)
        for (uint32_t i = 0; i < FTM_PATTERN_BLOCK; i++)
            if (blocks[b][i] != k_patterns[b])
                return i * 65536u + (b + 1u) * 256u + blocks[b][i];
    return 0;
}

void dataPatternCheckHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint8_t *const blocks[4] = {a + ftm_vocab::field_offset(FTM_CMD_PATTERN, 10014),
                                      a + ftm_vocab::field_offset(FTM_CMD_PATTERN, 10015),
                                      a + ftm_vocab::field_offset(FTM_CMD_PATTERN, 10016),
                                      a + ftm_vocab::field_offset(FTM_CMD_PATTERN, 10017)};
    const uint32_t result = ftm_pattern_result(blocks);
    if (ftm_SendLargeRsp(nullptr,
                         4220,
                         FTM_RSP_PATTERN,
                         5,
                         10,
                         (uintptr_t)10018,
                         (uintptr_t)result,
                         (uintptr_t)10014,
                         (uintptr_t)blocks[0],
                         (uintptr_t)10015,
                         (uintptr_t)blocks[1],
                         (uintptr_t)10016,
                         (uintptr_t)blocks[2],
                         (uintptr_t)10017,
                         (uintptr_t)blocks[3]) != FTM_RSP_OK)
        return;
    uint16_t len = 0;
    const uint8_t *seg = ftm_RspNextSegment(&len);
    if (seg != nullptr)
        ftm_SendRspSegment(&tcmdCtx, len, FTM_RSP_PATTERN, seg);
}
