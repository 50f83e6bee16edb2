/*
 * The beacon engine's control (see whal_beacon_ctrl.h).  It runs on the
 * WAL thread that owns the MAC or, at a crash, on the failing thread with
 * the others stopped; the words are written whole.
 */
#include "pcie_radio/whal/whal_beacon_ctrl.h"

namespace {

whal_beacon_engine g_engine;

}  // namespace

void whal_beacon_ctrl_op(uint32_t op)
{
    switch (op) {
    case WHAL_BEACON_OP_START:
        g_engine.running = 1;
        g_engine.trace_running = 1;
        break;
    case WHAL_BEACON_OP_UPDATE_A:
    case WHAL_BEACON_OP_UPDATE_B: g_engine.updates++; break;
    case WHAL_BEACON_OP_STOP:
        if (g_engine.trace_running != 0)
            g_engine.trace_running = 0;
        g_engine.running = 0;
        break;
    default: g_engine.ignored++; return;
    }
    g_engine.ops++;
    g_engine.last_op = op;
}

const whal_beacon_engine *whal_beacon_engine_get(void) { return &g_engine; }

void whal_beacon_engine_reset(void) { g_engine = whal_beacon_engine{}; }
