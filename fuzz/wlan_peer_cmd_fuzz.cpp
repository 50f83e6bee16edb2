// libFuzzer target of the peer commands as the host drives them: the input
// is a sequence of records; the first byte of each picks create (0x6001),
// delete (0x6002), the WAL's delete confirmation of a pending peer, a WAL
// status for the next allocations, a delete-all toggle, the size of the
// multi-link peer pool, or making a live peer a link of a multi-link peer;
// the next byte is the length of the fixed part in words after its header,
// then come the fixed part's bytes (vdev id, MAC, peer type: any values),
// and one byte whose low bit says whether a multi-link array follows in the
// command's TLV stream, its length and its bytes (flags, debug word: any
// values).  Every input starts from a fresh vdev table, peer table and MLO
// manager.  The handlers must never read past the command's bytes, and the
// tables must stay consistent: every live record names a created vdev, has
// a user, matches the records the pool handed out, the peer types the host
// may not create never appear, and a link peer's multi-link record knows
// it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_testing.h"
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
void wal_set_param(wal_peer *p, uint32_t, uint32_t)
{
    const size_t i = p - g_wal;
    if (i >= kRecs || !g_wal_used[i])
        abort();   // a parameter for a WAL peer that does not exist
}
int greenap(wlan_pdev *, uint32_t, uint32_t, uint32_t) { return 0; }
const wlan_peer_ops k_ops = {rec_alloc, rec_free, ext_alloc, ext_free, wal_alloc, wal_free, wal_conf, conf_ok,
                             wal_set_param, greenap};

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};

/* Makes the live peer at table index idx (if any) a link of the device's
 * one multi-link peer, with the given link flags and chip. */
void make_link(uint32_t idx, uint8_t flags)
{
    uint32_t next = 0;
    wlan_peer *p = nullptr;
    if (!wlan_peer_get_next_all(&g_dev, idx, &next, &p) || p->ml_peer != nullptr ||
        (p->state & WLAN_PEER_ST_DEL_IN_PROG))
        return;
    mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(kMld);
    if (b == nullptr)
        b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_STA, kMld);
    mlomgr_ml_peer *mp = b != nullptr ? mlomgr_wlan_ml_peer_alloc(b, kMld, 7) : nullptr;
    if (mp == nullptr)
        return;
    b->partner_ctx_bitmap = 0xF;
    for (mlomgr_ml_peer_link &l : mp->links)
        if (l.peer == nullptr && !l.deleted) {
            l.flags = flags;
            l.hw_link_id = static_cast<uint8_t>(l.link_idx);
            l.chip_id = flags >> 6;
            l.peer = p;
            p->ml_peer = mp;
            mp->link_cnt++;
            return;
        }
}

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
        if (p->ml_peer != nullptr && mlomgr_ml_peer_link_of(p) == nullptr)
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
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    memset(g_rec_used, 0, sizeof(g_rec_used));
    memset(g_wal_used, 0, sizeof(g_wal_used));
    memset(g_wal_freed, 0, sizeof(g_wal_freed));
    g_wal_status = 0;
    wlan_peer_reset();
    mlomgr_reset();
    mlomgr_ml_peer_pool_init(2);
    rc_node_pool_reset();
    wlan_peer_ops_set(&k_ops);
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    wlan_peer_history_init(&g_dev);
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, g_bk, kVdevs);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        v->vdev_state &= static_cast<uint16_t>(~WLAN_VDEV_STATE_FREE);
        v->ic_opmode = static_cast<uint8_t>(i);   // IBSS, STA, AP, monitor
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const size_t words = data[at++] % 8;
        switch (op % 7) {
        case 0:
        case 1: {
            const bool is_create = op % 7 == 0;
            size_t avail = size - at < 4 * words ? size - at : 4 * words;
            std::vector<uint8_t> cmd(4 + avail);
            const uint32_t hdr = (is_create ? 0x3Au : 0x3Fu) << 16 | static_cast<uint32_t>(avail);
            memcpy(cmd.data(), &hdr, 4);
            memcpy(cmd.data() + 4, data + at, avail);
            at += avail;
            size_t rec_at = 0;
            if (at < size && (data[at] & 1)) {
                /* The array's length and bytes come from the input; its
                 * header may claim more than follows. */
                const uint32_t claim = data[at++] >> 1;
                const size_t n = size - at < 16 ? size - at : 16;
                const uint32_t ah = 0x12u << 16 | claim;
                const size_t ah_at = cmd.size();
                cmd.resize(cmd.size() + 4 + n);
                memcpy(cmd.data() + ah_at, &ah, 4);
                memcpy(cmd.data() + ah_at + 4, data + at, n);
                at += n;
                /* The parser hands a record over only when the array
                 * holds it whole, as its own header gives its length. */
                uint32_t rec_len = 0;
                if (n >= 4)
                    memcpy(&rec_len, data + at - n, 4);
                rec_len = (rec_len & 0xFFFFu) + 4;
                if (n >= 4 && claim >= 4 && claim <= n && rec_len <= claim)
                    rec_at = ah_at + 4;
            } else if (at < size) {
                at++;
            }
            /* The command in a buffer of exactly its length. */
            std::vector<uint8_t> exact(cmd);
            wmi_parsed_ent tlvs[2] = {{exact.data(), 1, 0},
                                      {!is_create && rec_at != 0 ? exact.data() + rec_at : nullptr,
                                       !is_create && rec_at != 0 ? 1u : 0u, 0}};
            wlan_peer_wmi_dispatch(nullptr, is_create ? 0x6001u : 0x6002u, tlvs, static_cast<uint32_t>(exact.size()));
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
        case 4:
            g_bk[words % kVdevs].flags ^= 1u;
            break;
        case 5: {
            /* A new pool, of which `words` records are taken at once. */
            mlomgr_reset();
            mlomgr_ml_peer_pool_init(words % 4);
            mlomgr_ml_bss *b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_AP, kMld);
            for (uint32_t i = 0; i < words / 2 && b != nullptr; i++)
                (void)mlomgr_wlan_ml_peer_alloc(b, kMld, 100 + i);
            /* The peers' links went with the old records. */
            uint32_t idx = 0;
            wlan_peer *p = nullptr;
            while (wlan_peer_get_next_all(&g_dev, idx, &idx, &p)) {
                idx++;
                p->ml_peer = nullptr;
            }
            break;
        }
        default:
            make_link(words, at < size ? data[at++] : 0);
            break;
        }
        check_table();
    }
    wlan_peer_ops_set(nullptr);
    wlan_peer_reset();
    mlomgr_reset();
    return 0;
}
