// The WAL tests' entry into the access point's TWT: a double of
// sched/twt/twt_ap_event.cpp (tests/wal/twt_ap_event_double.cpp, linked
// ahead of the scheduler's library) that keeps how many event records the
// WAL handed it and the head of the last one, and then, as the image's,
// hands the record to the dispatcher.  Every test starts with the record
// cleared.
#pragma once

#include <cstdint>

#include "sched/twt_ap.h"

struct twt_ap_event_rec {
    uint32_t count;    /* records of at least a kind word */
    twt_ap_event last; /* its first TWT_AP_EVT_FRAME_BYTES, the rest zero */
};
const twt_ap_event_rec *twt_ap_event_get(void);
