/*
 * The M3 subsystem's restart of the PCIe-radio image (see platform_m3.h).
 * Runs on the platform thread only.
 */
#include "pcie_radio/platform/platform_m3.h"

#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"

namespace {
uint32_t g_calls[3];
constexpr uint32_t k_no_mac = 0xFF;
}  // namespace

void plat_m3_restart_reload(void) { g_calls[0]++; }

uint32_t plat_m3_ssr_start(void *arg)
{
    (void)arg;
    g_calls[1]++;
    return 0;
}

uint32_t plat_m3_ssr_done(void *arg)
{
    (void)arg;
    g_calls[2]++;
    PCIE_LOG(0, 5, "M3SSR recipe complete mac_id:%x  ts:%x", k_no_mac, static_cast<uint32_t>(kora_timer_get_ticks()));
    return 0;
}

uint32_t plat_m3_calls(uint32_t which) { return which < 3 ? g_calls[which] : 0; }
