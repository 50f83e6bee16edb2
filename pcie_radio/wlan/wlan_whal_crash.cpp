/*
 * The MAC layer's crash set-up at WLAN start (see wlan_whal_crash.h).
 */
#include "pcie_radio/wlan/wlan_whal_crash.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "kora/kora.h"

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/whal/whal_beacon_ctrl.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_regdump.h"

namespace {

// Supplies the MAC crash capture with its platform parts and puts the three crash hooks in the
// debug ring. The capture reaches this code through k_plat, marks g_obj, copies the UMAC table
// into g_umac_tbl and calls dump_hook, which prints the resulting state. The small accessors
// expose that state.
whal_dump_obj g_obj;

whal_dump_obj *dump_object() { return &g_obj; }

void run_regdump() { (void)whal_regdump_run_all(); }

uint32_t g_dump_hook_calls;

/* The platform's dump hook, last in the capture: the crash's state of the
 * MAC on the debug console. */
void dump_hook()
{
    g_dump_hook_calls++;
    const whal_beacon_engine *e = whal_beacon_engine_get();
    kora_console_printf(
        "MAC crash capture: stage %u, dump object 0x%08x flag %u, beacon engine %s after operation %u, trace %s\n",
        static_cast<unsigned>(whal_dump_progress_get()->stage),
        static_cast<unsigned>(g_obj.marker),
        static_cast<unsigned>(g_obj.flag),
        e->running != 0 ? "running" : "stopped",
        static_cast<unsigned>(e->last_op),
        e->trace_running != 0 ? "running" : "stopped");
}

/* The UMAC table's copy kept for the crash dump. */
uint32_t g_umac_tbl[UMAC_TBL_ENTRIES * UMAC_TBL_WORDS];

// Filled by position, so the order has to follow the members of whal_dump_platform; two slots stay
// null.
const whal_dump_platform k_plat = {
    dump_object, whal_beacon_ctrl_op, whal_umac_table_dump, nullptr, run_regdump, nullptr, dump_hook};

// The ring may still hold the hook from an earlier WLAN start; the test keeps it from running
// twice in one crash.
void push_once(cmnos_assert_hook_fn fn)
{
    if (cmnos_assert_hook_has(fn) == 0)
        (void)cmnos_dbg_ring_push(fn);
}

}  // namespace

whal_dump_obj *wlan_whal_dump_object(void) { return &g_obj; }
const uint32_t *wlan_whal_umac_table(void) { return g_umac_tbl; }
uint32_t wlan_whal_dump_hook_calls(void) { return g_dump_hook_calls; }
uint32_t wlan_whal_beacon_ctrl_calls(void) { return whal_beacon_engine_get()->ops; }
uint32_t wlan_whal_beacon_ctrl_last(void) { return whal_beacon_engine_get()->last_op; }

void wlan_whal_crash_reset(void)
{
    // Clears recorded state only; hooks already in the ring stay there.
    g_obj = whal_dump_obj{};
    memset(g_umac_tbl, 0, sizeof g_umac_tbl);
    whal_beacon_engine_reset();
    g_dump_hook_calls = 0;
}

void wlan_whal_crash_init(void)
{
    (void)whal_dev_setup_mac0(platform_get_fw_mode());
    // The platform table and the UMAC buffer are in place before the hooks are pushed, so a crash
    // after the first push finds them.
    whal_dump_init(&k_plat);
    whal_umac_table_dump_buffer_set(g_umac_tbl);
    push_once(whal_dbg_fatal_hook);
    push_once(whal_dbg_dump_hook);
    push_once(whal_dbg_stamp_hook);
}
