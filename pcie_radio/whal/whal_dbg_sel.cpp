/*
 * The MAC event trace's selection (see whal_dbg_sel.h).  The selectors are
 * chip registers reached through the main window; the MAC layer's own
 * start completes the rest of the event trace's set-up.
 */
#include "pcie_radio/whal/whal_dbg_sel.h"

#include "chips/pcie/qdss.h"
#include "hw/hwio.h"
#include "platform/pcie/pcie_osal.h"

namespace {

const whal_dbg_sel_rec *g_current;

}  // namespace

int whal_dbg_sel_program(const whal_dbg_sel_rec *rec)
{
    if (rec == nullptr || pcie_axi_base == 0)
        return -1;
    const uint32_t b = pcie_axi_base;
    uint32_t used = 0;
    for (const whal_dbg_sel_entry &e : rec->ent)
        used += e.marker != WHAL_DBG_SEL_UNUSED ? 1u : 0u;
    hwio_write(b + MAC_EVT_BLOCK_COUNT, used);
    uint32_t at = 0;
    for (const whal_dbg_sel_entry &e : rec->ent) {
        if (e.marker == WHAL_DBG_SEL_UNUSED)
            continue;
        for (uint32_t i = 0; i < 5 && at < MAC_EVT_SEL_WORDS; i++)
            hwio_write(b + MAC_EVT_BLOCK_WORDS + 4 * at++, e.w[i]);
    }
    g_current = rec;
    return 0;
}

const whal_dbg_sel_rec *whal_dbg_sel_current(void) { return g_current; }
