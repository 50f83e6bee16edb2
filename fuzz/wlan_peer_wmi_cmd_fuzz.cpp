// libFuzzer target of the peer commands past create and delete and of the
// delete-all of a vdev's peers, as the host drives them: the input is a
// sequence of records.  The first byte of each picks an action: create a
// peer (the next byte picks the vdev and the MAC's last byte), send a
// command (the next byte picks one of the peer table's commands, 0x5024 or
// 0x5031; then a 16-bit length and that many bytes of TLV stream, which
// the WMI parser checks against the image's definitions in a heap block of
// exactly its length before the handler runs), deliver the delete-all's
// confirmation of a vdev, or confirm a pending single delete.  Every input
// starts from a fresh vdev table and peer table.  The handlers must never
// read past what the parser handed them, and the peer table must stay
// consistent: every live record names a created vdev, matches a record the
// pool handed out, and never carries a type the host may not create.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "wal/wal_mcast_group.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

constexpr uint32_t kVdevs = 4;
constexpr uint32_t kRecs = 6;
alignas(64) uint8_t g_soc_mem[1u << 20];
/* Arena 0 backs the management buffers a command's frame (an OMI null)
 * takes; the pools are laid out on it at their first use in each input. */
alignas(64) uint8_t g_arena0[1u << 20];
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
        abort();  // a record freed twice or not ours
    g_rec_used[i] = false;
}
void *ext_alloc(uint32_t) { return nullptr; }
void ext_free(void *) {}
uint32_t wal_alloc(wal_vdev *vdev, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t, wal_pdev *)
{
    *out = nullptr;
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal_freed[i] = false;
            g_wal[i] = wal_peer{};
            g_wal[i].owner = owner;
            g_wal[i].vdev = vdev;
            g_wal[i].sw_peer_id = static_cast<sw_peer_id_t>(i + 1);
            g_wal[i].ast_index = static_cast<uint16_t>(i);
            *out = &g_wal[i];
            return 0;
        }
    return 2;
}
/* The WAL's free: a peer of a vdev whose delete-all runs waits on its list. */
void wal_free(wal_peer *p)
{
    const size_t i = p - g_wal;
    if (i >= kRecs || !g_wal_used[i] || g_wal_freed[i])
        abort();  // the WAL frees a peer once
    g_wal_freed[i] = true;
    wal_vdev_peer_bk *bk = p->vdev != nullptr ? p->vdev->peer_bk : nullptr;
    if (bk == nullptr || !(bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS))
        return;
    p->delete_next = nullptr;
    if (bk->delete_tail == nullptr)
        bk->delete_tail = &bk->delete_head;
    *bk->delete_tail = p;
    bk->delete_tail = &p->delete_next;
}
void wal_conf(wal_peer *p)
{
    const size_t i = p - g_wal;
    if (i >= kRecs || !g_wal_freed[i])
        abort();  // confirmed without being freed
    g_wal_used[i] = false;
    g_wal_freed[i] = false;
}
bool conf_ok(const wal_peer *p) { return g_wal_freed[p - g_wal]; }
void wal_set_param(wal_peer *p, uint32_t, uint32_t)
{
    const size_t i = p - g_wal;
    if (i >= kRecs || !g_wal_used[i])
        abort();  // a parameter for a WAL peer that does not exist
}
int greenap(wlan_pdev *, uint32_t, uint32_t, uint32_t) { return 0; }
/* The WAL's release of queued peers: the input delivers the confirmation. */
void del_all_resume(wal_vdev *) {}
const wlan_peer_ops k_ops = {rec_alloc,
                             rec_free,
                             ext_alloc,
                             ext_free,
                             wal_alloc,
                             wal_free,
                             wal_conf,
                             conf_ok,
                             wal_set_param,
                             greenap,
                             del_all_resume};

/* The WAL operations: each must name a live WAL peer. */
void live(const wal_peer *p)
{
    const size_t i = p - g_wal;
    if (p == nullptr || i >= kRecs || !g_wal_used[i])
        abort();
}
void op_flush(wal_peer *p, uint32_t, uint32_t) { live(p); }
uint32_t op_ast(wal_peer *p, const uint8_t *, uint32_t)
{
    live(p);
    return p->sw_peer_id & 1u ? 7u : 0u;
}
uint32_t op_remove(wal_vdev *, const uint8_t *) { return 0; }
uint16_t op_index(wal_peer *p)
{
    live(p);
    return p->ast_index;
}
bool op_tx_pn(wal_peer *p, uint32_t, bool, uint8_t out[16])
{
    live(p);
    memset(out, 0x5A, 16);
    return true;
}
bool op_rx_pn(wal_peer *p, uint8_t out[8])
{
    live(p);
    memset(out, 0xA5, 8);
    return true;
}
void op_value(wal_peer *p, uint32_t, const uint32_t *w, uint32_t n)
{
    live(p);
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        sum = sum + w[i];
}
void op_m4(wal_peer *p) { live(p); }
void op_rate(wal_peer *p, uint32_t, uint32_t, uint32_t, uint32_t) { live(p); }
void op_link(wlan_vdev *) {}
bool op_sa(uint32_t) { return true; }
const wlan_peer_wmi_ops k_wmi_ops = {
    op_flush, op_ast, op_ast, op_remove, op_index, op_tx_pn, op_rx_pn, op_value, op_m4, op_rate, op_link, op_sa};

uint32_t rc_post(uint32_t, const rc_msg *) { return 1; }

const uint32_t k_cmds[] = {0x6003, 0x6004, 0x6006, 0x6007, 0x6008, 0x600A, 0x600C, 0x600D,
                           0x600E, 0x600F, 0x6010, 0x6019, 0x601B, 0x601C, 0x601D, 0x601E,
                           0x601F, 0x6020, 0x6021, 0x6023, 0x6024, 0x6025, 0x5024, 0x5031};

void check_table()
{
    uint32_t live_recs = 0, used = 0;
    uint32_t idx = 0;
    wlan_peer *p = nullptr;
    while (wlan_peer_get_next_all(&g_dev, idx, &idx, &p)) {
        idx++;
        live_recs++;
        if (p->vdev == nullptr || p->vdev->vdev_id >= kVdevs || (p->vdev->vdev_state & WLAN_VDEV_STATE_FREE))
            abort();
        if (p->peer_type >= 0x80)
            abort();
    }
    for (bool u : g_rec_used)
        used += u;
    if (live_recs != used)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    wlan_buf_forget();
    cmnos_thread_register_foreign(1, "WLAN RT0");
    static bool parsed_tbl = [] {
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)parsed_tbl;
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    memset(g_rec_used, 0, sizeof(g_rec_used));
    memset(g_wal_used, 0, sizeof(g_wal_used));
    memset(g_wal_freed, 0, sizeof(g_wal_freed));
    wlan_peer_reset();
    mlomgr_reset();
    rc_node_pool_reset();
    wal_mcast_group_reset();
    wlan_peer_ops_set(&k_ops);
    wlan_peer_wmi_ops_set(&k_wmi_ops);
    wlan_peer_rate_ops_set(nullptr);
    static wlan_peer_rate_ops rops = *wlan_peer_rate_ops_get();
    rops.rc_post = rc_post;
    wlan_peer_rate_ops_set(&rops);
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();
    wlan_peer_history_init(&g_dev);
    fuzz_rig::wlan_vdevs_bind(g_dev, g_wal_vdevs, g_bk, kVdevs);
    for (uint32_t i = 0; i < kVdevs; i++) {
        wlan_vdev *v = g_dev.vdev_tbl[i];
        v->vdev_state &= static_cast<uint16_t>(~WLAN_VDEV_STATE_FREE);
        v->ic_opmode = static_cast<uint8_t>(i);  // IBSS, STA, AP, monitor
    }

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at++];
        const uint8_t arg = data[at++];
        switch (op % 4) {
        case 0: {
            uint8_t mac[6] = {0x02, 0, 0, 0, 0, static_cast<uint8_t>(arg >> 2)};
            uint32_t st = 0;
            (void)wlan_peer_alloc(g_dev.vdev_tbl[arg % kVdevs], mac, arg >> 6, &st);
            break;
        }
        case 1: {
            const uint32_t cmd = k_cmds[arg % (sizeof(k_cmds) / sizeof(k_cmds[0]))];
            if (at + 2 > size)
                break;
            size_t len = data[at] | data[at + 1] << 8;
            at += 2;
            len = len < size - at ? len : size - at;
            std::unique_ptr<uint8_t[]> buf(new uint8_t[len ? len : 1]);
            memcpy(buf.get(), data + at, len);
            at += len;
            wmi_parsed_ent *tlvs = nullptr;
            if (wmi_tlv_parse_cmd(buf.get(), static_cast<uint32_t>(len), static_cast<uint32_t>(len), cmd, &tlvs) != 0 ||
                tlvs == nullptr)
                break;
            if (cmd >= 0x6000)
                wlan_peer_wmi_dispatch(nullptr, cmd, tlvs, static_cast<uint32_t>(len));
            else
                wlan_vdev_wmi_dispatch(nullptr, cmd, tlvs, static_cast<uint32_t>(len));
            break;
        }
        case 2:
            wlan_vdev_delete_all_peer_conf_msg_hdlr(
                nullptr, reinterpret_cast<uintptr_t>(&g_wal_vdevs[arg % kVdevs]), 0, 0);
            break;
        default:
            /* A single delete's confirmation: only for a peer the WAL did
             * not queue for a delete-all (those wait for message 125). */
            for (uint32_t i = 0; i < kRecs; i++) {
                wal_peer *w = &g_wal[(arg + i) % kRecs];
                bool queued = false;
                for (uint32_t v = 0; v < kVdevs; v++)
                    for (wal_peer *q = g_bk[v].delete_head; q != nullptr; q = q->delete_next)
                        queued |= q == w;
                if (g_wal_freed[(arg + i) % kRecs] && !queued) {
                    wlan_peer_delete_conf_msg_hdlr(nullptr, reinterpret_cast<uintptr_t>(w), 0, 0);
                    break;
                }
            }
            break;
        }
        check_table();
    }
    wlan_peer_ops_set(nullptr);
    wlan_peer_wmi_ops_set(nullptr);
    wlan_peer_rate_ops_set(nullptr);
    wlan_peer_reset();
    mlomgr_reset();
    return 0;
}
