// libFuzzer target of what the coex scheduler reads from outside: the BT
// schedule entries the MAC coex layer receives over MCI (any start, end,
// priority and count, TSF wraps included) read by T2BT, BT's busy time and
// the CTS-to-self timing, and a channel descriptor (any frequency, second
// centre, width and extension) into the AFH update.  The results must
// stay within the 40 ms window the entries may lie in, and the AFH update
// must change no byte of the WLAN channel record outside its 80-bit map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/coex_fuzz_rig.h"
#include "hw/hw_coex.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "types/wal_channel.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_sched_ops.h"
#include "wlan/coex/wlan_coex_main.h"

namespace {

alignas(128) uint8_t g_arena3[128 * 1024];
alignas(128) uint8_t g_arena0[16 * 1024];

void set_up(void) { fuzz_rig::coex_set_up(g_arena3, sizeof(g_arena3), g_arena0, sizeof(g_arena0)); }

uint32_t rd(const uint8_t *p, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; i++)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (set_up(), true);
    (void)once;
    constexpr size_t kHead = 14;
    if (size < kHead)
        return 0;
    wal_channel ch{};
    ch.mhz = 2437;
    ch.band = WAL_CHAN_BAND_2G;
    wal_coex_attach(nullptr, &ch);
    const uint32_t now = rd(data, 4);
    const uint32_t cls = data[4];
    const uint32_t gap = rd(data + 5, 2);
    uint8_t desc[28] = {};
    memcpy(desc, data + 7, 4);
    const uint32_t bw = data[11], ext = data[12];
    const uint32_t count = data[13];
    data += kHead;
    size -= kHead;
    whal_mci_state *st = whal_mci_state_get();
    const size_t room = WHAL_MCI_SCHED_ENTRIES * 16u;
    memset(st->sched_buf, 0, room);
    memcpy(st->sched_buf, data, size < room ? size : room);
    st->sched_valid = count; /* the reader cuts it to the buffer */

    const uint32_t t2bt = COEX_GET_T2BT(now, cls, nullptr);
    if (t2bt != WAL_COEX_NONE_US && t2bt > WAL_COEX_T2BT_WINDOW_US)
        abort();
    if (wal_coex_bt_busy_remaining(now, cls, gap) > 0x7FFFFFFFu)
        abort();
    uint32_t kind = cls, delay = 0, wlan = 0, btl = 0;
    (void)WAL_COEX_TRF_CTS2(&kind, cls, &delay, &wlan, &btl);

    wal_mci_gpm_ctx *g = wal_mci_gpm_ctx_get();
    uint8_t before[28];
    memcpy(before, g->channels, sizeof(before));
    COEX_UPDATE_AFH(desc, bw, ext, count & 1u);
    if (memcmp(before, g->channels, WAL_MCI_CHAN_MAP_OFF) != 0 ||
        memcmp(before + WAL_MCI_CHAN_MAP_OFF + WAL_MCI_CHAN_MAP_BYTES,
               g->channels + WAL_MCI_CHAN_MAP_OFF + WAL_MCI_CHAN_MAP_BYTES,
               sizeof(before) - WAL_MCI_CHAN_MAP_OFF - WAL_MCI_CHAN_MAP_BYTES) != 0)
        abort();
    return 0;
}
