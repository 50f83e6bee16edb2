/*
 * The rows of the PHY debug command table, grouped by the file that holds
 * their handlers.
 */
#include "phy/dbg/phyrf_debug_table.h"

#include "phy/dbg/phyrf_debug_cal.h"
#include "phy/dbg/phyrf_debug_cmds.h"
#include "phy/dbg/phyrf_debug_feature.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_hds_engine.h"

namespace {

const phyrf_debug_cmd_row k_rows[] = {
    /* The settings-sequence editor (phy/hds). */
    {121, phyrf_hds_debug_editor},

    /* The dispatcher's own settings and dumps (phyrf_debug.cpp). */

    /* Calibration, noise-floor and transmit-power commands. */
    {1, phyrf_debug_CmdDump},
    {11, phyrf_debug_CmdNfCalAction},
    {12, phyrf_debug_CmdAniParams},
    {26, phyrf_debug_CmdSignalLevel},
    {35, phyrf_debug_CmdNfReadTest},
    {60, phyrf_debug_CmdCtlDisable},
    {67, phyrf_debug_MMHostCmdTPCDebug},
    {69, phyrf_debug_MMHostCmdCalStats},
    {95, phyrf_debug_CmdTempRecal},
    {133, phyrf_debug_CmdTpcWmiSim},

    /* Statistics reports and the PRDD dump. */
    {24, phyrf_debug_PrddCmd},

    /* Feature tests and debug commands. */
    {62, phyrf_debug_DebugCmdPhyOnOffSeq},
    {89, phyrf_debug_AfcDebugCmd},
    {93, phyrf_debug_OverrideSwProfile},
    {103, phyrf_debug_MMHostCmdEnableDisableFcs},
    {122, phyrf_debug_RxtdEvtLogOp},
    {134, phyrf_debug_DumpAoa},
    {138, phyrf_debug_Rtt11azCmd},

};

}  // namespace

phyrf_debug_cmd_fn phyrf_debug_cmd_handler(uint32_t sub)
{
    if (sub > PHYRF_DEBUG_SUB_MAX)
        return nullptr;
    for (const phyrf_debug_cmd_row &r : k_rows)
        if (r.sub == sub)
            return r.fn;
    return nullptr;
}
