// The WAL tests' entry into the completion of frame lists: a double of
// wal/tx_compl/wal_tx_compl_dsr_entry.cpp (tests/wal/wal_tx_compl_dsr_double.cpp,
// linked ahead of the WAL's library) that keeps how many pairs of lists it
// was handed, the last one's caller value and first list's head, and then,
// as the image's, hands the lists on to the completion path.  Every test
// starts with it cleared.
#pragma once

#include <cstdint>

struct wal_tid_frame;

struct wal_tx_compl_dsr_asked {
    uint32_t count;
    uint32_t status;       /* the last one's caller value */
    wal_tid_frame *frames; /* the last one's first list */
};
const wal_tx_compl_dsr_asked *wal_tx_compl_dsr_asked_get(void);
