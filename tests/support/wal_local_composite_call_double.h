// The WAL tests' entry of the composite local sequences: a double of
// wal/tx_send/wal_local_composite_call.cpp (tests/wal/wal_local_composite_call_double.cpp,
// linked ahead of the WAL's library) that keeps each request it takes,
// counts them, and refuses as many requests as a test asks, and those
// whose parameters do not fit (as the image's).  The test plays the MAC's
// side by calling the last request's completion.  Every test starts with
// it cleared.
#pragma once

#include <cstdint>

#include "wal/wal_local_frames.h"

struct wal_local_composite_req {
    void *lf_ctx;
    uint32_t kind;
    void *ctx;
    wal_local_composite_cb_t completion;
    uint8_t params[WAL_LOCAL_COMPOSITE_PARAM_BYTES];
    uint32_t params_len;
};
struct wal_local_composite_asked {
    uint32_t sent;
    uint32_t refused;
    uint32_t refuse_next; /* requests still to refuse (the test sets it) */
    wal_local_composite_req last;
};
wal_local_composite_asked *wal_local_composite_asked_get(void);
