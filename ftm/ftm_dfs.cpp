/*
 * The radar-pulse capture (see ftm_dfs.h).
 */
#include "ftm/ftm_dfs.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dfs.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

namespace v = ftm_vocab;

ftm_buf_desc dfsLogBuf;
uint32_t dfsTestRunning;
cmnos_timer dfsCaptureTimer;
bool dfsCaptureTimerSet;

ftm_dfs_log *log_of(void) { return dfsLogBuf.valid ? reinterpret_cast<ftm_dfs_log *>(dfsLogBuf.ptr) : nullptr; }

void capture_timer_fn(cmnos_timer *, uint32_t) { dfs_ftm_handler(); }

}  // namespace

void dfsTestHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phy = v::field_get<FTM_CMD_DFS_TEST, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_DFS_TEST, 1))
        return;
    (void)ftm_IfSplitPhyId(phy);
    if (ftm_BufAcquire(&dfsLogBuf, FTM_BUF_ACQUIRE, sizeof(ftm_dfs_log)) == 0) {
        ftm_send_cmd_status(FTM_CMD_DFS_TEST, phy, FTM_ST_NOT_ALLOWED);
        return;
    }
    memset(dfsLogBuf.ptr, 0, sizeof(ftm_dfs_log));
    wal_dfs_ctx_get(nullptr)->pulse_record = dfs_pulse_record;
    dfsTestRunning = 1;
    if (!dfsCaptureTimerSet) {
        cmnos_timer_init(&dfsCaptureTimer);
        cmnos_timer_setfn(&dfsCaptureTimer, capture_timer_fn, 0);
        dfsCaptureTimer.flags |= CMNOS_TIMER_F_ARM_REARM;
        dfsCaptureTimerSet = true;
    }
    const uint32_t ms = v::field_get<FTM_CMD_DFS_TEST, 400>(a);
    cmnos_timer_arm(&dfsCaptureTimer, (uint64_t)ms * 1000u, 0);
}

void dfs_pulse_record(const uint32_t *report)
{
    ftm_dfs_log *l = log_of();
    if (report == nullptr || l == nullptr || !dfsTestRunning || l->count >= FTM_DFS_PULSES)
        return;
    for (uint32_t j = 0; j < FTM_DFS_COLS; j++)
        l->col[j][l->count] = report[j + 1];
    l->count++;
}

void dfs_ftm_handler(void)
{
    const ftm_dfs_log *l = log_of();
    dfsTestRunning = 0;
    wal_dfs_ctx_get(nullptr)->pulse_record = nullptr;
    const uint32_t n = l != nullptr ? l->count : 0u;
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "dfs_ftm_handler: pulses=%d ", n);
    ftm_send_reply(FTM_RSP_DFS_TEST, ftm_SendRsp(FTM_RSP_DFS_TEST, 1, 2, (uintptr_t)FTM_P_DFS_COUNT, (uintptr_t)n));
}

void dfsPulseReadHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    const ftm_dfs_log *l = log_of();
    const uint32_t start = a != nullptr ? v::field_get<FTM_CMD_DFS_READ, 332>(a) : 0u;
    const uint32_t count = a != nullptr ? v::field_get<FTM_CMD_DFS_READ, 232>(a) : 0u;
    /* The whole readout lies inside the recorded pulses: a start near
     * the count with a count reaching past it would read past the
     * column. */
    if (l == nullptr || start >= l->count || count > FTM_DFS_READ_MAX || count > l->count - start) {
        ftm_send_reply(FTM_RSP_DFS_READ, ftm_SendRsp(FTM_RSP_DFS_READ, 1, 2, (uintptr_t)FTM_P_DFS_VALID, (uintptr_t)0));
        return;
    }
    uintptr_t args[2 + 4 * FTM_DFS_COLS];
    uint32_t k = 0;
    args[k++] = FTM_P_DFS_VALID;
    args[k++] = 1;
    for (uint32_t j = 0; j < FTM_DFS_COLS; j++) {
        args[k++] = FTM_P_DFS_COL0 + j;
        args[k++] = count;
        args[k++] = 0;
        args[k++] = (uintptr_t)&l->col[j][start];
    }
    if (ftm_RspBeginDefault(FTM_RSP_DFS_READ) != FTM_RSP_OK)
        return;
    if (ftm_RspAddParms(1 + FTM_DFS_COLS, k, args, 0) != FTM_RSP_OK)
        return;
    ftm_send_reply(FTM_RSP_DFS_READ, ftm_RspFinish());
}

const ftm_dfs_log *ftm_dfs_log_get(void) { return log_of(); }
uint32_t ftm_dfs_test_running(void) { return dfsTestRunning; }

void ftm_dfs_testing_reset(void)
{
    if (dfsCaptureTimerSet)
        (void)cmnos_timer_disarm(&dfsCaptureTimer);
    dfsCaptureTimerSet = false;
    dfsLogBuf = {};
    dfsTestRunning = 0;
}
