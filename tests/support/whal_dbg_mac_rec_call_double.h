// The WAL tests' per-MAC debug record: a double of
// whal/mac/whal_dbg_mac_rec_call.cpp (tests/wal/whal_dbg_mac_rec_call_double.cpp,
// linked ahead of the WHAL's library) that keeps, like the image's, the
// first min(count, 4) words of the last command per MAC, and gives them
// back.  Every test starts with every MAC's record empty.
#pragma once

#include <cstdint>
#include <vector>

/* The words kept of mac_id's last debug command (as many as it kept);
 * empty for a MAC id the WHAL does not have. */
std::vector<uint32_t> whal_dbg_mac_rec_words(uint32_t mac_id);
