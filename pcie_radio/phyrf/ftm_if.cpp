/*
 * The PHY/RF layer's test-command entries of the PCIe-radio image (see
 * ftm_if.h).  platform_deinit runs the baseband reset on the platform
 * thread.
 */
#include "pcie_radio/phyrf/ftm_if.h"

#include "pcie_radio/platform/cmnos/cmnos_log.h"

namespace {

uint32_t g_reset_calls;

}  // namespace

void ftmIf_ResetCmd_53B(void) { __atomic_fetch_add(&g_reset_calls, 1u, __ATOMIC_RELAXED); }

uint32_t ftmIf_ResetCmd_53B_calls(void) { return __atomic_load_n(&g_reset_calls, __ATOMIC_RELAXED); }

uint32_t ftmIf_rf_counters[2];
uint32_t ftmIf_ResetCmd_52C_last = 0xFFFFFFFFu;

void ftmIf_ResetCmd_52C(uint32_t arg, uint32_t out[2])
{
    ftmIf_ResetCmd_52C_last = arg;
    if (out != nullptr) {
        out[0] = ftmIf_rf_counters[0];
        out[1] = ftmIf_rf_counters[1];
    }
    if (arg == 1)
        ftmIf_rf_counters[0] = ftmIf_rf_counters[1] = 0;
}

uint32_t phyrf_get_fw_version_info(uint32_t *second)
{
    if (second != nullptr)
        *second = PHYRF_FW_VERSION_WORD1;
    return PHYRF_FW_VERSION_WORD0;
}

ftmIf_cap_answers ftmIf_caps;

uint32_t ftmIf_DfsCmd_1907(uint32_t idx, uint32_t arg)
{
    (void)arg;
    return idx < FTMIF_DFS_CAP_ENTRIES ? ftmIf_caps.dfs_cap[idx] : 0;
}

uint32_t ftmIf_ResetCmd_505(uint32_t query) { return query == 7 ? ftmIf_caps.reset_505_q7 : 0; }

uint32_t ftmIf_ResetCmdSel6(void) { return ftmIf_caps.reset_sel6; }

uint32_t ftmIf_BdfBdfDump(uint32_t query) { return query == 7 ? ftmIf_caps.bdf_dump_q7 : 0; }

uint32_t ftmIf_DfsCmd_190B(uint32_t which) { return which < 2 ? ftmIf_caps.dfs_190b[which] : 0; }

uint32_t phyrf_bdf_coex_flags(void) { return ftmIf_caps.bdf_coex_flags; }

uint32_t phyrf_bdf_afc_param(void) { return ftmIf_caps.bdf_afc_param; }

void phyrf_afc_bdf_read(void)
{
    PCIE_LOG(21,
             1,
             "AFC: is io_enabled in BDF %d deployment type in BDF %d",
             ftmIf_caps.bdf_afc_io,
             ftmIf_caps.bdf_afc_type);
}

ftmIf_debug_call ftmIf_DebugCmd_D14_last;

void ftmIf_DebugCmd_D14(uint32_t cmd, uint32_t arg)
{
    ftmIf_DebugCmd_D14_last.cmd = cmd;
    ftmIf_DebugCmd_D14_last.arg = arg;
    ftmIf_DebugCmd_D14_last.count++;
}
