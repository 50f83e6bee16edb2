// What the PCIe-radio image's WLAN start needs in a test process: arena 3
// for the platform's WLAN context and the WLAN threads' blocks, stacks and
// statistics pools (room for several starts in one test), arena 0 for the
// WLAN device's buffers, arena 1 for the MAC layer's coexistence buffers
// (its attach forgotten), an interrupt map of 58 ids that the
// engine does not present (attaching only stores the handlers), an
// empty thread table and no host interface (no copy-engine HIF installed
// nor instance made: the WLAN start installs none and the HIF thread
// starts no pipe, whatever host-memory answer an earlier test gave) and
// the calibration idle (firmware mode 5 starts the cold-boot calibration).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"
#include "pcie_radio/platform/platform_bdf_cal_testing.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/whal_attach.h"
#include "tests/support/pcie_soc_arena.h"

namespace pcie_test {

inline void fresh_wlan_start()
{
    alignas(64) static uint8_t arena0[0x2000];
    alignas(64) static uint8_t arena1[0x4000];
    static cmnos_intr_map_ent unmapped[CMNOS_INTR_MAP_ENTRIES];
    cmnos_allocram_reset();
    memset(g_soc_arena, 0, sizeof g_soc_arena);
    cmnos_allocram_arena_init(g_soc_arena, sizeof g_soc_arena, 3);
    cmnos_allocram_arena_init(arena0, sizeof arena0, 0);
    cmnos_allocram_arena_init(arena1, sizeof arena1, 1);
    whal_attach_forget();
    whal_coex_forget();
    cmnos_intr_reset();
    cmnos_intr_map = unmapped;
    cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
    wlan_thread_tbl_reset();
    hif_ce_reset();
    plat_host_if_type = 0;
    plat_bdf_cal_reset();
}

/* One signal row of a thread's context as its loop runs it: a hooked row
 * read through its handler list. */
struct sig_row {
    uint32_t signal;
    void *handler;
    void *arg;
    bool hooked;
};
inline std::vector<sig_row> sig_rows(uint32_t thread_id)
{
    const wlan_thread_sig_ctx &c = wlan_thread_sig_ctxs[thread_id];
    std::vector<sig_row> out;
    for (uint32_t i = 0; i < c.row_count; i++) {
        const cmnos_sig_row &r = c.rows[c.order[i]];
        const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.arg));
        if (r.handler == wlan_thread_sig_stub(thread_id) && h < c.hooked_count && c.hooked[h].signal == r.signal)
            out.push_back({r.signal, reinterpret_cast<void *>(c.hooked[h].handler), c.hooked[h].arg, true});
        else
            out.push_back({r.signal, reinterpret_cast<void *>(r.handler), r.arg, false});
    }
    return out;
}

}  // namespace pcie_test
