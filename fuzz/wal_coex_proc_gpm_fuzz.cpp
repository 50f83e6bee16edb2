// libFuzzer target of what the Bluetooth radio sends the coex engine: a
// run of 16-byte GPMs of any type, opcode and payload (remote ids, profile
// types, LE operations and roles, intervals, capability blocks, RSSI
// thresholds, debug payloads) into WAL_COEX_PROC_GPM.  Byte 0 chooses
// whether coex starts enabled, whether the forced link is set and whether
// LE handling is on.  After every message the BT block must still be
// consistent: every map entry names a local link or none, the lowest free
// id, the counts and the list lengths stay within their tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/coex_fuzz_rig.h"
#include "hw/hw_coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "types/wal_channel.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"

namespace {

alignas(128) uint8_t g_arena3[128 * 1024];
alignas(128) uint8_t g_arena0[16 * 1024];

void set_up(void) { fuzz_rig::coex_set_up(g_arena3, sizeof(g_arena3), g_arena0, sizeof(g_arena0)); }

void check(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    for (uint8_t l : bt->r2l)
        if (l != WAL_COEX_ID_NONE && l >= WAL_COEX_BT_LINKS)
            abort();
    if (bt->min_free != WAL_COEX_ID_NONE && bt->min_free >= WAL_COEX_BT_LINKS)
        abort();
    if (bt->active_count > WAL_COEX_BT_MAX_ACTIVE || bt->act_count > WAL_COEX_BT_ACT_ENTRIES)
        abort();
    for (uint8_t c : bt->count)
        if (c > WAL_COEX_BT_LINKS)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (set_up(), true);
    (void)once;
    const uint8_t flags = size != 0 ? data[0] : 0;
    if (size != 0) {
        data++;
        size--;
    }
    wal_channel ch{};
    ch.mhz = 2437;
    ch.band = WAL_CHAN_BAND_2G;
    wal_coex_attach(nullptr, &ch);
    whal_coex_set_log_enable(flags & 1u);
    wal_coex_dev_get()->forced_link = (flags >> 1) & 1u;
    if (flags & 4u)
        wal_mci_version_caps_get()->peer_caps[0] = 0xFF;
    while (size != 0) {
        uint8_t m[WAL_COEX_GPM_BYTES] = {};
        const size_t n = size < sizeof(m) ? size : sizeof(m);
        memcpy(m, data, n);
        data += n;
        size -= n;
        WAL_COEX_PROC_GPM(m);
        check();
    }
    return 0;
}
