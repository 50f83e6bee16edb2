/*
 * The factory test's ANI command (see ftm_ani.h).
 */
#include "ftm/ftm_ani.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "phy/phyrf_ani.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_thread.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u
#define FTM_LOG_ERR 3u

namespace {

namespace v = ftm_vocab;

constexpr uint32_t k_pdev_param_ani = 10;

void answer(uint32_t phy, uint32_t status)
{
    ftm_send_reply(
        FTM_RSP_ANI,
        ftm_SendRsp(
            FTM_RSP_ANI, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phy, (uintptr_t)FTM_P_STATUS, (uintptr_t)status));
}

int32_t mean(int64_t sum, uint32_t n) { return n != 0 ? (int32_t)(sum / (int64_t)n) : 0; }

void report(uint32_t phy, uint32_t status, phyrf_phy_ctx *p)
{
    const phyrf_ani_ftm_stats *f = phyrf_ani_ftm_stats_get(p);
    const phyrf_ani_ftm_stats none{};
    const phyrf_ani_ftm_stats &s = f != nullptr ? *f : none;
    const uint32_t n = s.polls;
    const int32_t dl = mean(s.dlSum, n), listen = mean(s.listenMs, n), ofdm = mean(s.ofdm, n), lsig = mean(s.lsig, n),
                  cck = mean(s.cck, n), rate = mean(s.rate, n);
    const int32_t lo = n != 0 ? s.dlMinSeen : 0, hi = n != 0 ? s.dlMaxSeen : 0;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "ANI_FTM : g_ani_ftm_timer_cnt[phyId]=%d dl_ofdm=%d listen_time=%d ofdmPhyErrCount=%d "
             "lsigPhyErrCount=%d cckPhyErrCount=%d ofdm_phy_err_rate=%d min=%d max=%d ",
             n,
             dl,
             listen,
             ofdm,
             lsig,
             cck,
             rate,
             lo,
             hi);
    ftm_send_reply(FTM_RSP_ANI,
                   ftm_SendRsp(FTM_RSP_ANI,
                               11,
                               22,
                               (uintptr_t)FTM_P_PHY,
                               (uintptr_t)phy,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status,
                               (uintptr_t)670,
                               (uintptr_t)n,
                               (uintptr_t)673,
                               (uintptr_t)(uint32_t)dl,
                               (uintptr_t)674,
                               (uintptr_t)(uint32_t)listen,
                               (uintptr_t)675,
                               (uintptr_t)(uint32_t)ofdm,
                               (uintptr_t)676,
                               (uintptr_t)(uint32_t)lsig,
                               (uintptr_t)677,
                               (uintptr_t)(uint32_t)cck,
                               (uintptr_t)671,
                               (uintptr_t)(uint32_t)rate,
                               (uintptr_t)672,
                               (uintptr_t)(uint32_t)lo,
                               (uintptr_t)678,
                               (uintptr_t)(uint32_t)hi));
    phyrf_ani_ftm_stats_restart(p);
}

/* A switch or timer operation of the command: it runs on the PHY's thread,
 * where the channel changes arm and disarm the same poll timer. */
struct ani_op {
    wal_pdev *pdev;
    phyrf_phy_ctx *phy;
    uint32_t mode, ms;
};

uint32_t ani_op_run(void *arg)
{
    const ani_op *o = static_cast<const ani_op *>(arg);
    switch (o->mode) {
    case FTM_ANI_MODE_ON: wal_pdev_set_param(o->pdev, k_pdev_param_ani, 1); return 1;
    case FTM_ANI_MODE_START: return phyrf_ani_FtmTimer(o->phy, o->ms, 1);
    default: {
        const uint32_t status = phyrf_ani_FtmTimer(o->phy, o->ms, 0);
        wal_pdev_set_param(o->pdev, k_pdev_param_ani, 0);
        return status;
    }
    }
}

}  // namespace

void ftm_ani_handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "ANI_FTM: Null pointer");
        return;
    }
    const uint32_t phy = v::field_get<FTM_CMD_ANI, 166>(a);
    if (!ftm_check_phy_active(phy, FTM_CMD_ANI, 1)) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "ANI_FTM: Invalid PHY");
        return;
    }
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phy);
    wal_pdev *pdev = ctx != nullptr ? ctx->pdev : nullptr;
    phyrf_phy_ctx *p = pdev != nullptr ? pdev->phy : nullptr;
    const uint32_t mode = v::field_get<FTM_CMD_ANI, 668>(a), ms = v::field_get<FTM_CMD_ANI, 669>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "ANI_FTM : ani_mode =%d ", mode);
    uint32_t status = FTM_ST_BAD_ADDR;
    ani_op op{pdev, p, mode, ms};
    switch (mode) {
    case FTM_ANI_MODE_ON:
    case FTM_ANI_MODE_START: status = wal_phy_thread_call(ani_op_run, &op, FTM_ST_BAD_ADDR); break;
    case FTM_ANI_MODE_STOP:
        status = wal_phy_thread_call(ani_op_run, &op, FTM_ST_BAD_ADDR);
        report(phy, status, p);
        return;
    default: WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_ERR, "ANI_FTM: Invalid ANI mode =%d ", mode); break;
    }
    answer(phy, status);
}
