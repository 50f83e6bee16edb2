/*
 * The PHY/RF layer's test-command entries of the PCIe-radio image (see
 * ftm_if.h).  platform_deinit runs the baseband reset on the platform
 * thread.
 */
#include "pcie_radio/phyrf/ftm_if.h"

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

ftmIf_debug_call ftmIf_DebugCmd_D14_last;

void ftmIf_DebugCmd_D14(uint32_t cmd, uint32_t arg)
{
    ftmIf_DebugCmd_D14_last.cmd = cmd;
    ftmIf_DebugCmd_D14_last.arg = arg;
    ftmIf_DebugCmd_D14_last.count++;
}
