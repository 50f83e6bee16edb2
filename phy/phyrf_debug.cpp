/*
 * PHY debug-trace services: the state block is kept, an entry's
 * programming, the stop command and the baseband debug command are counted
 * and remembered; no PHY register is programmed.
 *
 * The host's PHY debug command (unit-test module 67) reaches the
 * dispatcher here on the host command's thread; it runs the sub-command's
 * row of the command table (phy/dbg/phyrf_debug_table.cpp).
 */
#include "phy/phyrf_debug.h"
#include "phy/phyrf_modules.h"

#include <cstring>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/dbg/phyrf_debug_table.h"
#include "platform/log/wlan_log.h"

#define PHYRF_DEBUG_LOG_MODULE 3u
#define PHYRF_DEBUG_LOG_LEVEL 4u

namespace {

uint32_t g_cold_boot_state[PHYRF_COLD_BOOT_CAL_STATE_WORDS];
phyrf_debug_trace_state g_state;

}  // namespace

uint32_t *phyrf_debug_GetColdBootCalState(void)
{
    return g_cold_boot_state;
}

void phyrf_debug_trace_entry_program(uint32_t phy_id, const void *entry, phyrf_phy_ctx *phy, uint8_t in_use)
{
    (void)phy_id, (void)phy;
    if (entry == nullptr || !in_use)
        return;
    uint32_t words[4];
    memcpy(words, entry, sizeof(words));
    g_state.entries_programmed++;
    memcpy(g_state.last_values, words + 1, sizeof(g_state.last_values));
}

void hcaBbCmdSel_debug_D00(uint32_t a, uint32_t b)
{
    (void)a, (void)b;
    g_state.d00_calls++;
}

void phyrf_debug_BbDebugCmdD00_k2(phyrf_phy_ctx *phy)
{
    g_state.bb_debug_calls++;
    g_state.bb_debug_sel = PHYRF_BB_DEBUG_SEL_D0C;
    g_state.bb_debug_phy = phy != nullptr ? phy->phy_id : 0xFFu;
}

const phyrf_debug_trace_state *phyrf_debug_trace_state_get(void)
{
    return &g_state;
}

uint32_t phyrf_debug_CheckNumArgs(uint32_t min, uint32_t max, uint32_t provided)
{
    if (provided == min)
        return 1;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE,
             PHYRF_DEBUG_LOG_LEVEL,
             "Input arguments invalid, provided args = %d, min_expected = %d, max_expected = %d",
             provided,
             min,
             max);
    return 0;
}

uint32_t phyrf_debug_CheckPhyId(uint32_t phy_id)
{
    if (phy_id == 0)
        return 1;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "Invalid PHY ID = %d", phy_id);
    return 0;
}

void phyrf_debug_HalphyDebugDispatch(uint32_t n, const uint32_t *a)
{
    if (a == nullptr)
        n = 0;
    const uint32_t sub = n != 0 ? a[0] : 0;
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "HALPHY DUMP: RADIOTOOL issued with subcommand ID %d", sub);
    if (n == 0)
        return;
    if (phyrf_debug_cmd_fn fn = phyrf_debug_cmd_handler(sub)) {
        fn(n, a);
        return;
    }
    WLAN_LOG(PHYRF_DEBUG_LOG_MODULE, PHYRF_DEBUG_LOG_LEVEL, "Invalid or Unsupported halphy debug sub command: %d", sub);
}

/* The module's initialisation, run by the PHY/RF start-up: the PRDD report
 * starts disabled in mode 1. */
void phyrf_debug_Init(void) { phyrf_debug_PrddInit(1); }
