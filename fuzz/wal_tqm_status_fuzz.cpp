// libFuzzer target of the TQM's untrusted inputs that reach the firmware
// as indexes: ring-1 synchronisation statuses (80 bytes each, any words)
// and queue numbers from the host or the hardware.  Byte 0 picks the
// synchronisation entry that waits (MAC 0, user b0 % 32, id from byte 1);
// then each 80-byte chunk is one status of ring 1, and its word 2 is also
// resolved as a queue number.  A read or write outside the tables, or a
// resolved queue that is not one of the pool's entries, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_tqm.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    wal_tqm_attach(1);
    static const uint32_t first = wal_tqm_alloc_msduq_info(1, 0, 0);
    (void)first;
    wal_tqm_sync_ent *e = wal_tqm_sync_ent_get(0, data[0] % WAL_TQM_SYNC_USERS);
    *e = {data[1], 0, WAL_TQM_SYNC_STATE_WAIT, 0x5A5A5A5Au, 0};
    for (size_t off = 2; off + 80 <= size; off += 80) {
        uint32_t st[20];
        memcpy(st, data + off, 80);
        wal_tqm_process_hipri_status(st);
        msduq_info *m = wal_tqm_msduq_info_get(st[2]);
        if (m != nullptr && (m < wal_tqm_msduq_info_at(0) || m > wal_tqm_msduq_info_at(0) + WAL_TQM_MSDUQ_INFO_POOL))
            abort();
    }
    return 0;
}
