// Shared builders of the PHY debug command tests: the PHY/RF state the
// commands read and change laid afresh (component objects, channel and
// reset state, debug configuration, calibration statistics, TPC health
// monitor, cal DB override), the command sent as the host's argument
// words, and what it logged or handed to the transceiver since.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_testing.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_hm.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace phydbg_rig {

/* The host's command: the argument words as the unit-test command hands
 * them to the dispatcher. */
inline void run(std::vector<uint32_t> w) { phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.data()); }

/* The PHY state afresh; PHY 0 active (its calibration profile's first
 * bit set). */
inline void lay()
{
    hca_rig::components_lay();
    phyrf_cs_state_init();
    phyrf_reset_state_init();
    phyrf_reset_Init();
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 1;
    phyrf_cal_stats_forget();
    phyrf_tpc_hm_reset();
    phyrf_caldb_debug_override_set(0);
    g_periodicNFcalDisable = 0;
}

/* The state a test may have changed, put back. */
inline void forget()
{
    phyrf_bdf_view_override(nullptr, 0);
    phyrf_caldb_debug_override_set(0);
    lay();
}

/* The formats logged from seq on, without the dispatcher's entry line. */
inline std::vector<std::string> logged(uint32_t seq)
{
    std::vector<std::string> f = log_records::formats(seq);
    f.erase(std::remove(f.begin(), f.end(), std::string("HALPHY DUMP: RADIOTOOL issued with subcommand ID %d")),
            f.end());
    return f;
}

inline bool has(const std::vector<std::string> &f, const char *fmt)
{
    return std::find(f.begin(), f.end(), std::string(fmt)) != f.end();
}

/* The command ids the transceiver object was handed since the last clear. */
inline std::vector<uint32_t> trx_cmds()
{
    std::vector<uint32_t> out;
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
        out.push_back(j->f[i].cmdId);
    return out;
}
inline void trx_clear() { *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{}; }

}  // namespace phydbg_rig
