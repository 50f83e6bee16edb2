/*
 * The transmit power calibration in process, as the host drives it: the
 * calibration rig's recording transceiver with the board-data transceiver
 * of tpc_board.h in front of it, and the commands a scripted power meter
 * sends.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ftm/ftm_tpc_cal.h"
#include "phy/hca_HwComponent.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_tpccal.h"
#include "tests/support/ftm_cal_rig.h"
#include "tests/support/tpc_board.h"

namespace tpc_cal_rig {

class TpcCalRig : public ftm_cal_rig::FtmCalRig {
protected:
    void SetUp() override
    {
        FtmCalRig::SetUp();
        g_board = board{};
        g_frames.clear();
        trx_.next = hcaComponentTable[HCA_COMP_TRX];
        hcaComponentTable[HCA_COMP_TRX] = &trx_;
        answer(ftm_cal_rig::k_chains, 1);
    }
    void TearDown() override
    {
        if (hcaComponentTable[HCA_COMP_TRX] == &trx_)
            hcaComponentTable[HCA_COMP_TRX] = trx_.next;
        FtmCalRig::TearDown();
    }
    static host::tlv2_msg start(uint32_t chains, uint32_t scheme = 0)
    {
        return ftm_rig::cmd(FTM_CMD_TPC_CAL_START,
                            {ftm_rig::parm(1, {0}), ftm_rig::parm(384, {scheme}), ftm_rig::parm(388, {chains})});
    }
    static host::tlv2_msg meas(int32_t p0, int32_t p1 = 0)
    {
        return ftm_rig::cmd(FTM_CMD_TPC_CAL_MEAS, {ftm_rig::parm(8, {(uint32_t)p0 & 0xFFFFu, (uint32_t)p1 & 0xFFFFu})});
    }
    /* One command and its responses, the events of earlier commands given
     * back first (a sweep sends more of them than the capture holds). */
    std::vector<std::pair<uint32_t, parms>> step(const host::tlv2_msg &m)
    {
        clear_events();
        next_evt_ = 0;
        return run(m);
    }
    /* The code of a run's single response (0 for none, ~0 for more). */
    static uint32_t only_code(const std::vector<std::pair<uint32_t, parms>> &r)
    {
        return r.empty() ? 0u : r.size() == 1 ? r[0].first : ~0u;
    }
    board_trx trx_;
};

}  // namespace tpc_cal_rig
