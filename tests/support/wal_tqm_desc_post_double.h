// The WAL tests' entry into the TQM's descriptor post: a double of
// wal/tx/wal_tqm_desc_post_entry.cpp (tests/wal/wal_tqm_desc_post_double.cpp,
// linked ahead of the WAL's library) that keeps how many descriptors it was
// handed and the last one's first 68 bytes (the rest zero) and then, as the
// image's, hands each on to the TQM, unless the test had it answer a
// status of its own instead (the TQM refusing the post).  Every test starts
// with it cleared and answering as the image's.
#pragma once

#include <cstdint>

struct wal_tqm_desc_posted {
    uint32_t count;
    uint8_t desc[68];
};
const wal_tqm_desc_posted *wal_tqm_desc_posted_get(void);
/* Non-zero: what the posts answer instead of handing the descriptor on. */
void wal_tqm_desc_post_refuse_with(uint32_t status);
