/*
 * Transmit control: the per-MAC transmit state the descriptor fillers read,
 * the descriptor type of a transmit queue entry and the rate class.
 *
 * Called on the transmit threads (fillers, queue posting) without a lock:
 * the state is written by the transmit path of the same MAC before the
 * fillers run.  Nothing here fails except a descriptor type outside 1 to 3,
 * which only a wrong forced value can give and which asserts.
 */
#include "whal/whal_xmit_control.h"

#include "platform/cmnos/cmnos_assert.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit.h"

namespace {

/* No forced descriptor type: queue entries are typed by their bits 15-16. */
constexpr whal_xmit_state k_state_start = {.forced_type = 0, .forced_type2 = WHAL_XMIT_FORCED_NONE};
static_assert(WHAL_MAX_MACS == 1, "one start record per MAC");
whal_xmit_state g_xmit_state[WHAL_MAX_MACS] = {k_state_start};

}  // namespace

whal_xmit_state *whal_xmit_state_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_xmit_state[mac_id] : nullptr;
}

void whal_xmit_state_reset(uint32_t mac_id)
{
    if (mac_id < WHAL_MAX_MACS)
        g_xmit_state[mac_id] = k_state_start;
}

uint32_t whal_xmit_get_desc_type(uint32_t word, uint32_t mac)
{
    static const uint8_t k_map[4] = {2, 2, 2, 3};
    const whal_xmit_state *s = whal_xmit_state_get(mac);
    uint32_t t;
    if (s == nullptr || s->forced_type > 3) {
        t = (word >> 19) & 3u;
    } else if (s->forced_type != 0) {
        t = s->forced_type;
    } else {
        const uint32_t sel = s->forced_type2 <= 3 ? s->forced_type2 : (word >> 15) & 3u;
        t = k_map[sel];
    }
    if (t < 1 || t > 3)
        A_ASSERT(0);
    return t;
}

uint32_t whal_xmit_rate_class(uint32_t pkt_type, uint32_t rate, const wal_rate_row *entry, uint32_t bw)
{
    switch (pkt_type) {
    case 0:
        if (rate > 7)
            return 0;
        return rate == 2 || rate == 6 ? 2u : rate == 3 || rate == 7 ? 3u : 1u;
    case 1:
        return rate <= 6 ? 0x103u : 0u;
    case 4:
    case 5:
        if (entry != nullptr && (entry->table_class & 1u) != 0 && bw == 0)
            return pkt_type == 4 ? 0x400u : 0x500u;
        [[fallthrough]];
    case 2:
    case 3:
        return rate == 0 ? 3u : rate <= 2 ? 2u : rate <= 13 ? 1u : 0u;
    default:
        return 0;
    }
}
