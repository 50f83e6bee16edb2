/*
 * The beacon engine's control in the PCIe-radio image's MAC layer: start
 * (1), updates (3 and 4) and stop (5), which also stops the engine's trace
 * while it runs.  The engine's state is kept for the crash dump.
 */
#pragma once

#include <cstdint>

#define WHAL_BEACON_OP_START 1u
#define WHAL_BEACON_OP_UPDATE_A 3u
#define WHAL_BEACON_OP_UPDATE_B 4u
#define WHAL_BEACON_OP_STOP 5u

struct whal_beacon_engine {
    uint32_t running;
    uint32_t trace_running;
    uint32_t updates;
    uint32_t ops;     /* operations taken */
    uint32_t ignored; /* operations of no meaning */
    uint32_t last_op;
};

void whal_beacon_ctrl_op(uint32_t op);
const whal_beacon_engine *whal_beacon_engine_get(void);
/* The engine stopped with its trace and no operation seen (start, tests). */
void whal_beacon_engine_reset(void);
