/*
 * Small services of the WHAL transmit module that the descriptor fillers
 * share: the 20 MHz channel mask of a resource unit, the step values the
 * rate set-up divides by, the transmit trace events, and the module's
 * switch and debug words.
 *
 * Called from the transmit threads without a lock; the lookups are pure
 * and never read outside their tables: an RU index past the table of its
 * size code gives an empty mask.
 */
#include "whal/whal_xmit.h"

#include "hostif/trace/wlan_dbg_trace.h"
#include "platform/cmnos/cmnos_thread.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_xmit"

whal_xmit_dbg g_whal_xmit_dbg;

namespace {

#define WHAL_XMIT_TRACE_CATEGORY 3u
#define WHAL_RU_CHANNELS 16u

/* Entries of the mask tables of size codes 6 to 14 (10 has none). */
constexpr uint8_t k_ru_table_len[] = {8, 16, 4, 8, 0, 2, 12, 4, 8};

/* A 26-tone RU's channel: 37 units per 80 MHz, 9 per 20 MHz channel, the
 * centre unit (18 of each 80 MHz) covering all four channels. */
uint32_t ru26_mask(uint32_t i)
{
    const uint32_t s = i / 37, r = i % 37;
    if (s >= WHAL_RU_CHANNELS / 4)
        return 0;
    if (r == 18)
        return 0xFu << (4 * s);
    const uint32_t c = 4 * s + (r < 18 ? r / 9 : (r - 1) / 9);
    return 1u << c;
}

uint32_t single_channel(uint32_t c) { return c < WHAL_RU_CHANNELS ? 1u << c : 0u; }

}  // namespace

uint32_t whal_xmit_ru_chan_mask(uint32_t ru_size, uint32_t ru_index)
{
    const uint32_t i = ru_index;
    if (ru_size >= 6 && ru_size <= 14 && i >= k_ru_table_len[ru_size - 6])
        return 0;
    switch (ru_size) {
    case 0:
        return ru26_mask(i);
    case 1:
        return single_channel(i / 4);
    case 2:
        return single_channel(i / 3);
    case 3:
    case 4:
        return single_channel(i / 2);
    case 5:
        return single_channel(i);
    case 6:
        return 3u << (2 * i);
    case 7:
        return (0xFu << (4 * (i / 4))) & ~(1u << i);
    case 8:
        return 0xFu << (4 * i);
    case 9:
        return (0xFFu << (8 * (i / 4))) & ~(3u << (2 * i));
    case 11:
        return 0xFFu << (8 * i);
    case 12:
        return i < 6 ? 0x0FFFu & ~(3u << (2 * i)) : 0xFFF0u & ~(3u << (2 * i - 8));
    case 13:
        return 0xFFFFu & ~(0xFu << (4 * i));
    case 14:
        return 0xFFFFu & ~(3u << (2 * i));
    case 15:
        return 0xFFFFu;
    default:
        return 0;
    }
}

uint32_t whal_xmit_step_value(uint32_t n)
{
    static const uint8_t k_step[15] = {2, 3, 4, 5, 10, 19, 29, 41, 60, 70, 82, 101, 123, 142, 163};
    return n >= 1 && n <= 15 ? k_step[n - 1] : 1u;
}

void whal_xmit_trace(uint32_t mac_id, uint32_t event, const void *data, uint32_t len)
{
    const uint32_t id = cmnos_thread_get_current_id();
    const uint32_t thread = id == CMNOS_THREAD_ID_NONE ? 0x1Fu : id & 0x1Fu;
    const uint32_t code = event << 16 | 1u | thread << 8 | (mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, WHAL_XMIT_TRACE_CATEGORY, data, len);
}
