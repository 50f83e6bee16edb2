// libFuzzer target of the multi-link peer configuration blocks that reach
// the WAL from the host's association and from partner chips.  The input
// is a run of 41-byte steps: a selector byte (bits 0-1 the link peer, bit 2
// no peer, bit 7 detach that peer's link instead) and a 40-byte
// configuration block.  Whatever the blocks say, the initialisation must
// return a status, never stop the image and never touch a record outside
// the id table; afterwards every entry that says it is a link names a
// record the id table finds under that record's own id, the count stays
// within the pool, and detaching every link returns what local links held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wal_peer_fuzz_rig.h"
#include "wal/wal_ml_peer_control.h"

namespace {

constexpr uint32_t kPeers = 4;
constexpr uint32_t kMlPeers = 6;

fuzz_rig::peer_rig<kPeers> g_rig;
qcache_peer (&g_entry)[kPeers] = g_rig.entry;
wal_peer (&g_peer)[kPeers] = g_rig.peer;

void check(bool ok)
{
    if (!ok)
        abort();
}

bool setup() { return g_rig.setup(WAL_VDEV_TYPE_STA, 32, kMlPeers); }

void check_links()
{
    check(wal_ml_peer_count() <= kMlPeers);
    for (const qcache_peer &e : g_entry) {
        if (!(e.qpeer_flags & QPEER_F_ML_LINK))
            continue;
        check(e.ml_peer != nullptr);
        check(wal_get_ml_peer(wal_ml_peer_id_of(e.ml_peer)) == e.ml_peer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr size_t kStep = 1 + sizeof(wal_ml_peer_cfg);
    if (size > 64 * kStep || !setup())
        return 0;
    for (size_t at = 0; at + kStep <= size; at += kStep) {
        const uint8_t sel = data[at];
        const uint32_t i = sel & 3u;
        if (sel & 0x80u) {
            wal_ml_peer_detach_link(&g_entry[i]);
        } else {
            wal_ml_peer_cfg cfg;
            memcpy(&cfg, data + at + 1, sizeof(cfg));
            const uint32_t st = wal_peer_init_ml_peer((sel & 4u) ? nullptr : &g_peer[i], &cfg, 0);
            check(st == WAL_ML_OK || st == WAL_ML_E_NO_MEM || st == WAL_ML_E_BAD_ID);
        }
        check_links();
    }
    for (qcache_peer &e : g_entry)
        wal_ml_peer_detach_link(&e);
    for (const qcache_peer &e : g_entry)
        check(!(e.qpeer_flags & QPEER_F_ML_LINK) && e.ml_peer == nullptr);
    return 0;
}
