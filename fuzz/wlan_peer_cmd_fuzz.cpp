// libFuzzer target of the peer commands as the host drives them: the input
// is a sequence of records; the first byte of each picks create (0x6001),
// delete (0x6002), the WAL's delete confirmation of a pending peer, or a
// WAL status for the next allocations, the next byte the length of the
// fixed part in words after its header, then the fixed part's bytes (vdev
// id, MAC, peer type: any values), and one byte choosing whether a
// multi-link record follows.  Every input starts from a fresh vdev table
// and peer table.  The handlers must never read past the command's bytes,
// and the peer table must stay consistent: every live record names a
// created vdev, has a user, matches the records the pool handed out, and
// the peer types the host may not create never appear.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint32_t kVdevs = 4;
constexpr uint32_t kRecs = 6;
alignas(64) uint8_t g_soc_mem[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal_vdevs[kVdevs];
wal_vdev_peer_bk g_bk[kVdevs];

wlan_peer g_recs[kRecs];
bool g_rec_used[kRecs];
wal_peer g_wal[kRecs];
bool g_wal_used[kRecs];
bool g_wal_freed[kRecs];
uint32_t g_wal_status;

void *rec_alloc(uint32_t)
{
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_rec_used[i]) {
            g_rec_used[i] = true;
            return &g_recs[i];
        }
    return nullptr;
}
void rec_free(void *r)
{
    const size_t i = static_cast<wlan_peer *>(r) - g_recs;
    if (i >= kRecs || !g_rec_used[i])
        abort();   // a record freed twice or not ours
    g_rec_used[i] = false;
}
void *ext_alloc(uint32_t) { return nullptr; }
void ext_free(void *) {}
uint32_t wal_alloc(wal_vdev *, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t, wal_pdev *)
{
    *out = nullptr;
    if (g_wal_status != 0)
        return g_wal_status;
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal_freed[i] = false;
            g_wal[i] = wal_peer{};
            g_wal[i].owner = owner;
            g_wal[i].sw_peer_id = static_cast<sw_peer_id_t>(i + 1);
            *out = &g_wal[i];
            return 0;
        }
    return 2;
}
void wal_free(wal_peer *p)
{
    const size_t i = p - g_wal;
    if (i >= kRecs || !g_wal_used[i] || g_wal_freed[i])
        abort();   // the WAL frees a peer once
    g_wal_freed[i] = true;
}
void wal_conf(wal_peer *p)
{
    const size_t i = p - g_wal;
    g_wal_used[i] = false;
    g_wal_freed[i] = false;
}
bool conf_ok(const wal_peer *p) { return g_wal_freed[p - g_wal]; }
const wlan_peer_ops k_ops = {rec_alloc, rec_free, ext_alloc, ext_free, wal_alloc, wal_free, wal_conf, conf_ok};

void check_table()
{
    uint32_t live = 0, used = 0;
    uint32_t idx = 0;
    wlan_peer *p = nullptr;
    while (wlan_peer_get_next_all(&g_dev, idx, &idx, &p)) {
        idx++;
        live++;
        if (p->vdev == nullptr || p->vdev->vdev_id >= kVdevs || (p->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
            abort();
        if (p->usage_count == 0 && !(p->state & WLAN_PEER_ST_DEL_IN_PROG))
            abort();
        if (p->peer_type >= 0x80)
            abort();
    }
    for (bool u : g_rec_used)
        used += u;
    if (live != used)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    g_dev = wlan_ctx{};
    g_pdev = wlan_pdev{};
    g_pdev.wal_dev = &g_wal_pdev;
    g_dev.pdevs[0] = &g_pdev;
    g_dev.dev_count = 1;
    g_dev.res_cfg.num_vdevs = kVdevs;
    g_pdev_p = &g_dev;
    memset(g_rec_used, 0, sizeof(g_rec_used));
    memset(g_wal_used, 0, sizeof(g_wal_used));
    memset(g_wal_freed, 0, sizeof(g_wal_freed));
    g_wal_status = 0;
    wlan_vdev_ops_set(nullptr);
    wlan_peer_reset();
    wlan_peer_ops_set(&k_ops);
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    wlan_peer_history_init(&g_dev);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        g_wal_vdevs[i] = wal_vdev{};
        g_bk[i] = wal_vdev_peer_bk{};
        g_wal_vdevs[i].peer_bk = &g_bk[i];
        v->wal_vdev_ptr = &g_wal_vdevs[i];
        v->vdev_state &= static_cast<uint16_t>(~WLAN_VDEV_STATE_FREE);
        v->ic_opmode = static_cast<uint8_t>(i);   // IBSS, STA, AP, monitor
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const size_t words = data[at++] % 8;
        switch (op % 5) {
        case 0:
        case 1: {
            size_t avail = size - at < 4 * words ? size - at : 4 * words;
            std::vector<uint8_t> fixed(4 + avail);
            const uint32_t hdr = (op % 5 == 0 ? 0x3Au : 0x3Fu) << 16 | static_cast<uint32_t>(avail);
            memcpy(fixed.data(), &hdr, 4);
            memcpy(fixed.data() + 4, data + at, avail);
            at += avail;
            std::vector<uint8_t> ml;
            if (at < size && (data[at++] & 1)) {
                ml.assign(12, 0);
                const uint32_t mh = 0x3Au << 16 | 8u;
                memcpy(ml.data(), &mh, 4);
                const size_t n = size - at < 8 ? size - at : 8;
                memcpy(ml.data() + 4, data + at, n);
                at += n;
            }
            wmi_parsed_ent tlvs[2] = {{fixed.data(), 1, 0}, {ml.empty() ? nullptr : ml.data(), ml.empty() ? 0u : 1u, 0}};
            wlan_peer_wmi_dispatch(nullptr, op % 5 == 0 ? 0x6001u : 0x6002u, tlvs, static_cast<uint32_t>(fixed.size()));
            break;
        }
        case 2:
            for (uint32_t i = 0; i < kRecs; i++)
                if (g_wal_freed[(words + i) % kRecs]) {
                    wlan_peer_delete_conf_msg_hdlr(nullptr, reinterpret_cast<uintptr_t>(&g_wal[(words + i) % kRecs]), 0, 0);
                    break;
                }
            break;
        case 3:
            g_wal_status = words == 7 ? 8u : (words > 4 ? words : 0u);
            break;
        default:
            g_bk[words % kVdevs].flags ^= 1u;
            break;
        }
        check_table();
    }
    wlan_peer_ops_set(nullptr);
    wlan_peer_reset();
    wlan_vdev_ops_set(nullptr);
    return 0;
}
