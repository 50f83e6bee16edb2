// A receive state record for MAC 0 in tests that use the receive
// configuration without a WHAL attach: the record, its sub-record and its
// recovery and capture records on static blocks, laid out and initialised
// as whal_recv_state_alloc does on arena 3.
#pragma once

#include <cstdint>

#include "whal/whal_recv.h"

namespace whal_recv_test {

struct record_blocks {
    alignas(8) uint8_t rec[WHAL_RECV_STATE_BYTES];
    alignas(8) uint8_t sub[WHAL_RECV_SUB_BYTES];
    alignas(8) uint8_t recovery[WHAL_RECV_RECOVERY_BYTES];
    alignas(8) uint8_t capture[sizeof(whal_recv_capture)];
};
inline record_blocks g_record_blocks;

/* Lays MAC 0's record out afresh and returns it. */
inline whal_recv_state *record_install()
{
    record_blocks &b = g_record_blocks;
    whal_recv_state_setup(0, b.rec, b.sub, b.recovery, b.capture);
    return whal_recv_state_get(0);
}

}  // namespace whal_recv_test
