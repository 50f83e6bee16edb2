// The WAL tests' hooks of the MAC interrupt DSR: a double of the UMAC,
// sub-block and recovery handlers (tests/wal/whal_intr_hooks_double.cpp,
// linked ahead of the WHAL's library) that keeps what each was asked and
// does what the image's do (nothing; the sub-block handler raises no WAL
// bit).  Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct whal_intr_hooks_rec {
    uint32_t umac_calls;
    uint32_t umac_last[2]; /* selector, bits */
    uint32_t sub_calls;
    uint32_t sub_last_bit;
    uint32_t recovery_calls;
    uint32_t recovery_arg;
};
const whal_intr_hooks_rec *whal_intr_hooks_rec_get(void);
