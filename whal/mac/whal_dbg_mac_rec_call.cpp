/*
 * The per-MAC debug record (see whal_debug.h): per MAC, how many words a
 * debug command sent and the first four of them, kept for the debugger.
 * It sits in a file of its own so that a test can link its own entry
 * ahead of the WHAL's library.
 */
#include "whal/whal_debug.h"
#include "whal/whal_dev.h"

namespace {

struct whal_dbg_mac_rec {
    uint32_t count; /* words kept (at most WHAL_DBG_MAC_REC_WORDS) */
    uint32_t word[WHAL_DBG_MAC_REC_WORDS];
};
static_assert(sizeof(whal_dbg_mac_rec) == 20, "the per-MAC debug record is 20 bytes");

whal_dbg_mac_rec g_dbg_mac_rec[WHAL_MAX_MACS];

}  // namespace

void whal_dbg_mac_rec_set(uint32_t mac_id, uint32_t count, const uint32_t *words)
{
    if (mac_id >= WHAL_MAX_MACS || words == nullptr)
        return;
    whal_dbg_mac_rec &r = g_dbg_mac_rec[mac_id];
    r = whal_dbg_mac_rec{};
    r.count = count < WHAL_DBG_MAC_REC_WORDS ? count : WHAL_DBG_MAC_REC_WORDS;
    for (uint32_t i = 0; i < r.count; i++)
        r.word[i] = words[i];
}
