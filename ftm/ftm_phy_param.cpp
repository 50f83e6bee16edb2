/*
 * The PHY parameter and front-end commands (see ftm_phy_param.h).
 */
#include "ftm/ftm_phy_param.h"

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_phy.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

namespace v = ftm_vocab;

void set_phy_param(uint32_t cmd, uint32_t phy, uint32_t selector, uint32_t value, uint32_t last)
{
    if (!ftm_check_phy_active(phy, cmd, 1))
        return;
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phy);
    (void)wal_pdev_trx_cmd_1122A(ctx != nullptr ? ctx->pdev : nullptr, selector, value, (uint8_t)last);
    cmnos_delay_us((int32_t)FTM_PHY_PARAM_WAIT_US);
    const uint32_t rsp = cmd + 1u;
    ftm_send_reply(rsp, ftm_SendRsp(rsp, 1, 2, (uintptr_t)FTM_P_STATUS, (uintptr_t)0));
}

}  // namespace

void ftm_set_phy_param45_handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_PHY_PARAM;
    set_phy_param(C, v::field_get<C, 166>(a), 1, v::field_get<C, 173>(a), v::field_get<C, 175>(a));
}

void ftm_set_phy_param47_handler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_PHY_PARAM2;
    set_phy_param(C, v::field_get<C, 166>(a), 0, v::field_get<C, 174>(a), v::field_get<C, 175>(a));
}

void xFEMLowVoltageModeCtrl(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    constexpr uint32_t C = FTM_CMD_XFEM_LV;
    const uint32_t phy = v::field_get<C, 166>(a);
    if (!ftm_check_phy_active(phy, C, 1))
        return;
    (void)ftm_IfSplitPhyId(phy);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "xFEMLowVoltageModeCtrl %d", v::field_get<C, 686>(a));
    ftm_send_reply(
        FTM_RSP_XFEM_LV,
        ftm_SendRsp(
            FTM_RSP_XFEM_LV, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phy, (uintptr_t)FTM_P_STATUS, (uintptr_t)0));
}
