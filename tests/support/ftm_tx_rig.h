/*
 * The transmit test handler driven through the host with a recording
 * engine in place of the transmit engine: every request the handler hands
 * on is kept as it arrived.
 */
#pragma once

#include <vector>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tx.h"
#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_rig.h"

namespace ftm_tx_rig {

inline std::vector<TCMD_CONT_TX> g_reqs;
inline void record(ftm_phy_rec *, TCMD_CONT_TX *r) { g_reqs.push_back(*r); }

class FtmTxRig : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
        g_reqs.clear();
        saved_caps_ = tcmdBoardCaps;
        tcmd_tx_testing_engine(record);
    }
    void TearDown() override
    {
        tcmdBoardCaps = saved_caps_;
        g_reqs.clear();
        FtmRig::TearDown();
    }
    /* Command 14 with the given fields; the replies as the host decodes
     * them. */
    std::vector<std::string> tx(std::vector<host::tlv2_parm> parms)
    {
        clear_events();
        next_evt_ = 0;
        return ask(ftm_rig::cmd(FTM_CMD_TX, std::move(parms)));
    }
    tcmd_board_caps saved_caps_{};
};

}  // namespace ftm_tx_rig
