/*
 * The utility test commands (see ftm_util.h).
 */
#include "ftm/ftm_util.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd_tx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/pktgen.h"
#include "wal/wal_dev_reset.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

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

namespace {

/* A channel set-up that waits for the packet generator's end. */
struct config_wait_rec {
    uint32_t pending;
    uint32_t phy; /* the host's PHY id */
    uint32_t freq, mode, bw;
    uint16_t punct;
};
config_wait_rec config_wait;
cmnos_timer config_wait_timer;
bool config_wait_timer_set;

bool generator_running(const ftm_phy_rec *ctx)
{
    const pktgen_dev *d = pktgen_dev_get(ctx->phy_id);
    return d != nullptr && wal_pktgen_is_active(d) != 0;
}

/* The waiting set-up runs: its channel, then its reply. */
void config_finish(void)
{
    config_wait_rec w = config_wait;
    config_wait = {};
    if (config_wait_timer_set)
        (void)cmnos_timer_disarm(&config_wait_timer);
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(w.phy);
    if (ctx == nullptr)
        return;
    tcmdCtx.cur_phy = ctx;
    tcmd_config(ctx, w.freq, w.mode, w.bw, w.punct);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "tcmdConfigHandler: phyId %d freq %d wlanMode %d bw %d",
             w.phy,
             w.freq,
             w.mode,
             w.bw);
    ftm_send_cmd_ok(FTM_CMD_CONFIG, w.phy);
}

void config_wait_timer_fn(cmnos_timer *, uint32_t)
{
    if (config_wait.pending == 0)
        return;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_ERR,
             "tcmdConfigHandler: phyId %d the packet generator did not end in %d ms",
             config_wait.phy,
             FTM_CONFIG_WAIT_MS);
    config_finish();
}

}  // namespace

void tcmd_pre_config(ftm_phy_rec *ctx)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return;
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (s.tcmdTxGo != 0)
        utfTxStop(ctx);
    /* A transmission waiting to start after a stopped one does not start. */
    tcmd_tx_wait_cancel(ctx);
    s.tcmdTxGo = 0;
    s.tcmdRxGo = 0;
}

void tcmd_config(ftm_phy_rec *ctx, uint32_t freq, uint32_t mode, uint32_t bw, uint16_t punct)
{
    if (ctx == nullptr || ctx->phy_id >= FTM_PHYS)
        return;
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    tcmd_channel ch;
    tcmd_get_channel(freq, mode, bw, &ch, freq, 0);
    if (ch.phy_mode == TCMD_PHY_MODE_UNKNOWN)
        return;
    s.freq = freq;
    s.wlanMode = mode;
    s.bw = bw;
    tcmd_setup_channel(ctx, &ch, s.chainMask != 0 ? s.chainMask : tcmdBoardCaps.tx_chainmask, punct, bw);
    s.chan = ch;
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
    /* A set-up that still waits is answered and replaced by this one: the
     * later channel is the one the host wants once the generator ends. */
    if (config_wait.pending != 0)
        ftm_send_cmd_ok(FTM_CMD_CONFIG, config_wait.phy);
    /* A running transmission or reception stops first; the channel
     * changes once the generator's last frame has left. */
    tcmd_pre_config(ctx);
    config_wait = {1,
                   phy,
                   field_get<FTM_CMD_CONFIG, 54>(a),
                   field_get<FTM_CMD_CONFIG, 56>(a),
                   field_get<FTM_CMD_CONFIG, 45>(a),
                   (uint16_t)field_get<FTM_CMD_CONFIG, 734>(a)};
    if (!generator_running(ctx)) {
        config_finish();
        return;
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tcmdConfigHandler: phyId %d waits for the packet generator's end", phy);
    if (!config_wait_timer_set) {
        cmnos_timer_init(&config_wait_timer);
        cmnos_timer_setfn(&config_wait_timer, config_wait_timer_fn, 0);
        config_wait_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        config_wait_timer_set = true;
    }
    cmnos_timer_arm(&config_wait_timer, (uint64_t)FTM_CONFIG_WAIT_MS * 1000u, 0);
}

void tcmd_config_resume(uint32_t pdev_id)
{
    if (config_wait.pending == 0)
        return;
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(config_wait.phy);
    /* The end of an earlier run, or of another PHY's, is not the one the
     * set-up waits for. */
    if (ctx == nullptr || ctx->phy_id != pdev_id || generator_running(ctx))
        return;
    config_finish();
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

#include "ftm/ftm_testing.h"

void ftm_util_testing_reset(void)
{
    config_wait = {};
    config_wait_timer = {};
    config_wait_timer_set = false;
}
