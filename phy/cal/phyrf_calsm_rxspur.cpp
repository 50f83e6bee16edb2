/*
 * The RX spur calibration (phyrf_calsm_rxdco.h): the final case of the
 * current channel, the chip layer's spur operation and the allowance and
 * retry bookkeeping that turn the next visit of a home channel into an
 * enable only.
 */
#include <cstring>

#include "phy/phydev.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define RXSPUR_LOG_MODULE 3
#define RXSPUR_LOG_LEVEL 4
#define RXSPUR_LOG(fmt, ...) WLAN_LOG(RXSPUR_LOG_MODULE, RXSPUR_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {
phyrf_rxspur_state g;

constexpr uint32_t kDfsBandLo = 4801, kDfsBandHi = 5920;
constexpr uint32_t kFlagsDfs = (1u << 2) | (1u << 8);
constexpr uint32_t kFlagRecal = 1u << 5;

uint32_t run(uint8_t cmd)
{
    uint8_t in[24] = {};
    uint8_t out[4] = {};
    in[0] = cmd;
    return phyDevCallG(PHYRF_RXSPUR_CHIP_OP, in, out);
}

void keep(uint32_t idx, uint32_t status)
{
    g.allowance[idx] = status == 1 ? 0xFFFFFFFFu : 0u;
    g.retry[idx] = status != 1 ? 1 : 0;
}
}  // namespace

const phyrf_rxspur_state *phyrf_rxspur_State(void) { return &g; }

uint32_t phyrf_rxspur_ResetState(void)
{
    g = phyrf_rxspur_state{};
    return 0;
}

uint32_t phyrf_rxspur_Standalone(const phyrf_rxspur_req *req)
{
    RXSPUR_LOG("HcaHwComponentTrxKeld_Pellor_calSmRxSpur::Standalone:\n");
    if (req == nullptr) {
        cmnos_error_trace_record();
        return 1;
    }
    if (req->phy_id != 0 || req->phy_mode >= 64 || ((PHYRF_CAL_MODES_5G6G >> req->phy_mode) & 1u) == 0)
        return 1;
    RXSPUR_LOG("sizeof(PHYDEVLIB_RXSPUR_CAL_INPUT)=%d, sizeof(PHYDEVLIB_RXSPUR_CAL_OUTPUT)=%d, "
               "sizeof(PHYDEVLIB_PHY_INPUT)\n",
               24,
               4,
               108);
    RXSPUR_LOG("HcaHwComponentTrxKeld_Pellor_calSmRxSpur::Standalone after checking\n");
    const uint32_t idx = req->tbl_idx & 1u;
    const bool scan = req->context == PHYRF_CAL_CTX_SCAN;
    uint32_t fc = PHYRF_CAL_FC_NEED_CAL;
    if (scan)
        fc = PHYRF_CAL_FC_FORCE_DISABLE;
    else if (req->context == PHYRF_CAL_CTX_RETURN && g.home == 0 && g.allowance[idx] != 0)
        fc = req->sig != g.sig ? PHYRF_CAL_FC_NEED_CAL : PHYRF_CAL_FC_RESTORE;
    if (req->mhz >= kDfsBandLo && req->mhz <= kDfsBandHi && (req->chan_flags & kFlagsDfs) &&
        (req->chan_flags & kFlagRecal))
        fc = PHYRF_CAL_FC_NEED_CAL;
    if (req->force == 1) {
        RXSPUR_LOG("RXSPUR Calling context FORCE_CAL\n");
        fc = PHYRF_CAL_FC_NEED_CAL;
    }
    RXSPUR_LOG("handle RXSPUR Callingcontext = %d, finalCase = %d\n", req->context, fc);
    RXSPUR_LOG("FC_HANDLE finalCase before switch statement=%d\n", fc);
    uint32_t status;
    uint8_t cmd;
    if (fc == PHYRF_CAL_FC_RESTORE || fc == PHYRF_CAL_FC_RESTORE_HW) {
        RXSPUR_LOG("path to call enable due to CALTABLE_IS_IN_HW\n");
        cmd = PHYRF_CAL_ENABLE;
        status = run(cmd);
        if (!scan)
            keep(idx, status);
    } else if (fc < PHYRF_CAL_FC_FORCE_DISABLE) {
        RXSPUR_LOG("path to call cal due to NEED_TO_DO_CAL");
        RXSPUR_LOG("NEED_TO_DO_CAL\n");
        cmd = PHYRF_CAL_DOCAL;
        status = run(cmd);
        if (!scan)
            keep(idx, status);
    } else {
        RXSPUR_LOG("path to call disable due to APPLICABLE_FORCE_CAL_DISABLE, cal_mode=%d\n", 25);
        cmd = PHYRF_CAL_DISABLE;
        status = run(cmd);
    }
    if (g.retry[idx] != 1)
        g.sig = req->sig;
    else if (!scan)
        g.allowance[idx] = 0;
    RXSPUR_LOG("RxDCO phyRxSpurCal calCmdId=%d RC=0x%d foundHomeIdx:%d rxspurCalFCSAllowance:0x%x "
               "rxSpurRetryCntV3:%d",
               cmd,
               status,
               g.home,
               g.allowance[idx],
               g.retry[idx]);
    return status;
}
