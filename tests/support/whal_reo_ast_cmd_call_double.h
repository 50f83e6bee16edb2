// The WAL tests' reorder-engine cache command of an address-search entry:
// a double of whal/mac/whal_reo_ast_cmd_call.cpp
// (tests/wal/whal_reo_ast_cmd_call_double.cpp, linked ahead of the MAC
// layer's library) that keeps how many commands came and the last one's
// index and operation, and, as the image's, sends nothing.  Every test
// starts with it cleared.
#pragma once

#include <cstdint>

struct whal_reo_ast_asked {
    uint32_t count;
    uint16_t last_index;
    uint32_t last_op;
};
/* A copy of what was asked so far. */
whal_reo_ast_asked whal_reo_ast_asked_get(void);
void whal_reo_ast_asked_clear(void);
