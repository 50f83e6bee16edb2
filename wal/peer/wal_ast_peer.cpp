/*
 * Per-peer work on the address search table once a peer has its entry:
 * the host's peer map and unmap, the reorder-queue addresses that the host
 * sets up for block-ack reordering, and the receive attributes and
 * block-ack windows kept in the peer's entry.
 *
 * Callers: peer creation and deletion (map, unmap), the peer's reorder
 * command from the host (reorder-queue update), the peer parameter, TID
 * and multi-link set-up code (setters), the WDS entries (map, unmap).  They
 * run on the WMI thread "WLAN BE" and on "WLAN RT0".
 *
 * Peer map: one message 63 to "WLAN_HIF" with a zeroed 44-byte payload in
 * the layout of the map (or unmap) version the host negotiated; "WLAN_HIF"
 * turns it into the HTT indication.  Nothing here waits for the host.
 *
 * Reorder queues: the hardware may read a TID's pair at any time.  When
 * the address-high byte stays, the low word is written before the high
 * word; when it changes, both words move in one 8-byte DMA transfer so the
 * hardware never sees a new high byte with an old low word.  The values
 * come from the host and are masked to their field widths; the pair
 * written is always one of the peer record's own 17.
 *
 * Every setter ends with a barrier and the search registers' commit, so
 * the hardware's caches see the finished entry.  No lock is taken: an
 * entry's attribute words belong to the peer's owner thread.
 */
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "hostif/hif/hif.h"
#include "hostif/hif/wal_hif_prio_mgr.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "types/le_bytes.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast_tid.h"

#define WAL_AST_PEER_LOG_MODULE 5u
#define WAL_AST_PEER_LOG_ERR 1u
#define WAL_AST_PEER_LOG_INFO 3u

/* The DMA copy's success status. */
#define A_OK 0
/* Image memory to image memory. */
#define WAL_REO_DMA_MODE 2u

namespace {

wal_ast_peer_settings g_settings;
wal_ast_peer_stats g_stats;

using le::rd32;
using le::wr16;
using le::wr32;

inline void barrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

uint32_t peer_vdev_id(const wal_peer *peer)
{
    return peer->vdev != nullptr ? peer->vdev->vdev_id : 0u;
}

uint32_t mac_word(const uint8_t mac[6])
{
    return rd32(mac);
}

/* The primary entry of index, or null when there is no table or the index
 * is out of range. */
wal_ast_entry *primary_entry(uint16_t index)
{
    return wal_ast_get_entry(0, index);
}

/* The on-chip entry of the peer, or null without an on-chip table. */
wal_ast_entry *onchip_entry(const wal_peer *peer)
{
    if (wal_soc_get()->ast_onchip == nullptr)
        return nullptr;
    return wal_ast_get_entry(1, wal_ast_peer_onchip_index(peer));
}

wal_ast_entry *table_entry(const wal_peer *peer, uint32_t table_sel)
{
    return table_sel != 0 ? onchip_entry(peer) : primary_entry(peer->ast_index);
}

void commit(wal_peer *peer)
{
    barrier();
    wal_ast_hw_commit(peer->pdev);
}

/* Skip a WDS report the pdev suppresses, and ask the host interface to
 * admit the indication (it counts it until "WLAN_HIF" has handled it). */
bool map_allowed(const wal_peer *peer, const uint8_t mac[6], uint32_t wds)
{
    const uint32_t mac_id = peer->pdev != nullptr ? peer->pdev->mac_id : 0u;
    if (wds != 0 && mac_id < WAL_AST_PEER_MAX_PDEVS && g_settings.wds_report_suppress[mac_id] != 0)
        return false;
    return wal_hif_prio_mgr_htt_admit(const_cast<uint8_t *>(mac)) == 0;
}

/* Posts the payload to "WLAN_HIF"; an error trace when it cannot. */
void map_post(const uint8_t payload[WAL_AST_PEER_MAP_BYTES])
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WAL_AST_PEER_MAP_THREAD_ID);
    void *m = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_AST_PEER_MAP_MSG_ID, WAL_AST_PEER_MAP_BYTES) : nullptr;
    if (m == nullptr) {
        g_stats.map_no_msg++;
        cmnos_error_trace_record();
        return;
    }
    memcpy(m, payload, WAL_AST_PEER_MAP_BYTES);
    cmnos_thread_msg_post(t);
    g_stats.map_sent++;
}

/* The entry's home slot as the hardware hashes its MAC; 0 without one. */
uint32_t entry_hash(uint16_t index)
{
    wal_ast_handle *h = wal_soc_get()->ast;
    if (h == nullptr || h->entries == nullptr || index >= h->num_ast_entries)
        return 0;
    return wal_ast_entry_hash(h, index);
}

volatile uint32_t *reo_pair(void *sw_peer_key, uint32_t tid)
{
    return reinterpret_cast<volatile uint32_t *>(static_cast<uint8_t *>(sw_peer_key) + WAL_SW_PEER_KEY_REO_PAIRS +
                                                 REO_QREF_BYTES * tid);
}

/* Moves the pair's two words in one transfer through the copy buffer.
 * The buffer is the table's one: the WMI and RT threads take the table's
 * lock around its use. */
void reo_pair_dma(wal_ast_handle *h, volatile uint32_t *pair, uint32_t lo, uint32_t w1)
{
    kora_mutex_lock(&h->lock);
    uint8_t *cb = h->copy_buf;
    wr32(cb + 4 * REO_QREF_ADDR_LO_WORD, lo);
    wr32(cb + 4 * REO_QREF_INFO_WORD, w1);
    kora_mem_cache_clean((uint32_t)(uintptr_t)cb, REO_QREF_BYTES, KORA_CACHE_CLEAN);
    int hif_status = hif_dma_copy(platform_virt_to_phys((uint32_t)(uintptr_t)pair),
                                  platform_virt_to_phys((uint32_t)(uintptr_t)cb),
                                  REO_QREF_BYTES,
                                  WAL_REO_DMA_MODE,
                                  0);
    WLAN_LOG(WAL_AST_PEER_LOG_MODULE,
             WAL_AST_PEER_LOG_INFO,
             "HIF_memcpy: rx_reo_queue_desc_addr_31_0:%x rx_reo_queue_desc_addr_39_32:%x queue_addr_lo:%x "
             "queue_addr_hi:%x",
             pair[REO_QREF_ADDR_LO_WORD],
             pair[REO_QREF_INFO_WORD] & REO_QREF_ADDR_HI_MASK,
             lo,
             w1 & REO_QREF_ADDR_HI_MASK);
    A_ASSERT(hif_status == A_OK);
    kora_mutex_unlock(&h->lock);
    g_stats.reo_dma_copies++;
}

void reo_pairs_clear(void *sw_peer_key)
{
    uint8_t *k = static_cast<uint8_t *>(sw_peer_key);
    wr16(k + WAL_SW_PEER_KEY_ID_WORD, 0xFFFFu);
    for (uint32_t tid = 0; tid < WAL_SW_PEER_KEY_REO_NUM; tid++) {
        volatile uint32_t *pair = reo_pair(sw_peer_key, tid);
        pair[REO_QREF_ADDR_LO_WORD] = 0;
        pair[REO_QREF_INFO_WORD] = pair[REO_QREF_INFO_WORD] & ~REO_QREF_ADDR_HI_MASK;
    }
}

void queue_blocks_reset(void *sw_peer_key)
{
    for (uint32_t b = 0; b < 4; b++)
        whal_ast_tid_flag_clear(reinterpret_cast<volatile uint32_t *>(static_cast<uint8_t *>(sw_peer_key) +
                                                                      WAL_SW_PEER_KEY_QBLOCKS + 108u * b));
}

/* Word 8 bit 20 of one entry; the hardware is told when it changed. */
void tidq_flag_apply(wal_peer *peer, wal_ast_entry *e, uint16_t index, uint32_t on)
{
    const uint32_t old = e->w[8];
    const uint32_t now = on ? (old | WAL_AST_W8_TIDQ) : (old & ~WAL_AST_W8_TIDQ);
    if (now == old)
        return;
    e->w[8] = now;
    commit(peer);
    wal_ast_reo_cmd(index, 1);
    wal_ast_hw_flush(peer->pdev, index);
}

}  // namespace

wal_ast_peer_settings *wal_ast_peer_settings_get(void)
{
    return &g_settings;
}

wal_ast_peer_stats *wal_ast_peer_stats_get(void)
{
    return &g_stats;
}

void wal_ast_peer_reset(void)
{
    g_settings = {};
    g_stats = {};
}

uint16_t wal_ast_peer_onchip_index(const wal_peer *peer)
{
    if (peer == nullptr || peer->ext == nullptr)
        return WAL_AST_INDEX_NONE;
    uint16_t idx;
    memcpy(&idx, static_cast<const uint8_t *>(peer->ext) + WAL_PEER_EXT_ONCHIP_AST_OFF, sizeof(idx));
    return idx;
}

/* ---- peer map and unmap ------------------------------------------------------------ */

void wal_ast_peer_map_send(wal_peer *peer, const uint8_t mac[6], uint32_t wds, uint16_t ast_index)
{
    if (peer == nullptr || mac == nullptr)
        return;
    wds = wds != 0 ? 1u : 0u;
    const uint32_t ver = (wal_soc_get()->htt_peer_fmt_ver >> 4) & 0xFu;
    const bool indexed = ast_index != WAL_AST_INDEX_NONE;
    if (ver == 3 && indexed && wal_soc_get()->ast == nullptr) {
        g_stats.map_skipped++;
        return;
    }
    if (!map_allowed(peer, mac, wds)) {
        g_stats.map_skipped++;
        return;
    }
    uint8_t p[WAL_AST_PEER_MAP_BYTES] = {};
    const uint32_t vdev_id = peer_vdev_id(peer);
    const uint32_t hash = indexed ? entry_hash(ast_index) : 0u;
    switch (ver) {
    case 3:
        wr16(p, peer->sw_peer_id);
        wr16(p + 2, 0xFFFFu);
        wr16(p + 4, ast_index);
        memset(p + 6, 0xFF, 4);
        p[10] = (uint8_t)vdev_id;
        p[11] = (uint8_t)(hash & 0xFu);
        p[14] = (uint8_t)wds;
        memcpy(p + 15, mac, 6);
        break;
    case 2: {
        const uint32_t v = vdev_id < WAL_AST_PEER_MAX_VDEVS ? vdev_id : 0u;
        wr16(p, peer->sw_peer_id);
        wr16(p + 2, ast_index);
        wr16(p + 4, hash);
        p[13] = (uint8_t)(g_settings.vdev_link_id[v] & 0xFu);
        p[17] = g_settings.vdev_link_bytes[v][0];
        p[18] = g_settings.vdev_link_bytes[v][1];
        p[19] = (uint8_t)vdev_id;
        p[20] = (uint8_t)wds;
        memcpy(p + 21, mac, 6);
        break;
    }
    case 0:
        wr16(p, peer->sw_peer_id);
        wr16(p + 2, ast_index);
        p[4] = (uint8_t)vdev_id;
        memcpy(p + 6, mac, 6);
        p[12] = (uint8_t)(wds << 2);
        break;
    default:
        break;
    }
    map_post(p);
}

void wal_ast_peer_unmap_send(wal_peer *peer, const uint8_t mac[6], uint32_t wds, uint32_t extra)
{
    if (peer == nullptr || mac == nullptr)
        return;
    wds = wds != 0 ? 1u : 0u;
    if (!map_allowed(peer, mac, wds)) {
        g_stats.map_skipped++;
        return;
    }
    uint8_t p[WAL_AST_PEER_MAP_BYTES] = {};
    const uint32_t vdev_id = peer_vdev_id(peer);
    switch (wal_soc_get()->htt_peer_fmt_ver & 0xFu) {
    case 2: {
        const uint8_t *key = static_cast<const uint8_t *>(peer->sw_peer_key);
        wr16(p, peer->sw_peer_id);
        p[2] = (uint8_t)vdev_id;
        p[3] = (uint8_t)wds;
        wr32(p + 4, key != nullptr ? rd32(key + WAL_SW_PEER_KEY_ID_WORD) : 0u);
        memcpy(p + 8, mac, 6);
        wr16(p + 14, extra);
        break;
    }
    case 0:
        wr16(p, peer->sw_peer_id);
        p[2] = (uint8_t)vdev_id;
        break;
    default:
        cmnos_error_trace_record();
        break;
    }
    wr32(p + WAL_AST_PEER_MAP_KIND_OFF, WAL_AST_PEER_MAP_KIND_UNMAP);
    map_post(p);
}

/* ---- reorder queues ------------------------------------------------------------------- */

namespace {
constexpr uint32_t WAL_AST_REO_WIN_TIDS = 16;
wal_ast_reo_win g_reo_win[WAL_PEER_MAX_SW_PEER_ID][WAL_AST_REO_WIN_TIDS];
}  // namespace

wal_ast_reo_win wal_ast_reo_window(const wal_peer *peer, uint32_t tid)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || tid >= WAL_AST_REO_WIN_TIDS)
        return {0, 0};
    return g_reo_win[peer->sw_peer_id][tid];
}

uint32_t wal_ast_update_reo_queue(wal_pdev *pdev, const uint8_t mac[6], uint32_t tid_mask, uint32_t addr_lo,
                                  uint32_t addr_hi, uint32_t queue, uint32_t ba_mode, uint32_t ba_win)
{
    if (pdev == nullptr || mac == nullptr)
        return WAL_AST_EINVAL;
    uint16_t index = WAL_AST_INDEX_NONE;
    void *key = wal_ast_find_peer_key(pdev, mac, 0, &index, 0);
    if (key == nullptr) {
        g_stats.reo_key_not_found++;
        WLAN_LOG(WAL_AST_PEER_LOG_MODULE, WAL_AST_PEER_LOG_ERR, "AST_UPDATE: SW peer key not found, peer_mac-0x%x",
                 mac_word(mac));
        return WAL_AST_OK;
    }
    wal_peer *peer = wal_sw_peer_key_owner(key);
    if (peer == nullptr)
        return WAL_AST_EINVAL;
    /* Host values: only their field widths reach the hardware. */
    tid_mask &= WAL_REO_TID_MASK_ALL;
    if (peer->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID)
        for (uint32_t tid = 0; tid < WAL_AST_REO_WIN_TIDS; tid++)
            if (tid_mask & (1u << tid))
                g_reo_win[peer->sw_peer_id][tid] = {(uint16_t)ba_win, (uint16_t)ba_mode};
    addr_hi &= REO_QREF_ADDR_HI_MASK;
    queue &= (1u << REO_QREF_QUEUE_WIDTH) - 1u;
    WLAN_LOG(WAL_AST_PEER_LOG_MODULE, WAL_AST_PEER_LOG_INFO,
             "Update reorder queue peer_mac-0x%x, sw_peer_id-%d, vdev_id-%d, queue_addr-0x%x:0x%x, queue-%x, "
             "ba_win-0x%x:0x%x",
             mac_word(mac), peer->sw_peer_id, peer_vdev_id(peer), addr_lo, addr_hi, queue, ba_mode, ba_win);
    wal_ast_handle *h = wal_soc_get()->ast;
    if (h == nullptr || h->entries == nullptr)
        return WAL_AST_EINVAL;
    if (g_settings.host_reo_qdesc == 0) {
        for (uint32_t tid = 0; tid < WAL_SW_PEER_KEY_REO_NUM; tid++) {
            if ((tid_mask & (1u << tid)) == 0)
                continue;
            volatile uint32_t *pair = reo_pair(key, tid);
            const uint32_t w1 =
                queue << REO_QREF_QUEUE_SHIFT | (pair[REO_QREF_INFO_WORD] & REO_QREF_KEEP_MASK) | addr_hi;
            if ((pair[REO_QREF_INFO_WORD] & REO_QREF_ADDR_HI_MASK) == addr_hi) {
                pair[REO_QREF_ADDR_LO_WORD] = addr_lo;
                barrier();
                pair[REO_QREF_INFO_WORD] = w1;
            } else {
                reo_pair_dma(h, pair, addr_lo, w1);
            }
        }
    }
    wal_ast_set_ba_window(peer, 0, tid_mask, ba_mode, ba_win);
    if (wal_soc_get()->ast_onchip != nullptr)
        wal_ast_set_ba_window(peer, 1, tid_mask, ba_mode, ba_win);
    commit(peer);
    return WAL_AST_OK;
}

/* ---- entry attribute setters ------------------------------------------------------------ */

void wal_ast_set_ba_window(wal_peer *peer, uint32_t table_sel, uint32_t tid_mask, uint32_t ba_mode,
                           uint32_t ba_win)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = table_entry(peer, table_sel);
    if (e == nullptr)
        return;
    volatile uint32_t *w = e->w;
    if (peer->peer_flgs & WAL_PEER_FLGS_TOP)
        w[2] = w[2] | WAL_AST_W2_PEER_TOP;
    if (ba_mode != WAL_AST_BA_MODE_WINDOW) {
        const uint32_t vdev_id = peer_vdev_id(peer);
        uint32_t size = vdev_id < WAL_AST_PEER_MAX_VDEVS && g_settings.vdev_ba_win_256[vdev_id] != 0
                            ? WAL_AST_BA_WIN_LARGE
                            : WAL_AST_BA_WIN_DEFAULT;
        if (g_settings.ba_win_override_en != 0)
            size = g_settings.ba_win_override;
        for (uint32_t slot = 0; slot < WAL_AST_BA_SLOTS; slot++)
            whal_ast_set_ba_window(w, slot, size);
    } else if (ba_win > 1) {
        w[2] = w[2] | WAL_AST_W2_BA_WINDOW;
        for (uint32_t tid = 0; tid < WAL_SW_PEER_KEY_REO_NUM; tid++)
            if (tid_mask & (1u << tid))
                whal_ast_set_ba_window(w, tid, ba_win);
    }
    commit(peer);
}

void wal_ast_set_rx_attr(wal_peer *peer, uint32_t a, uint32_t b, uint32_t c)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = primary_entry(peer->ast_index);
    if (e == nullptr)
        return;
    uint32_t w2 = e->w[2];
    w2 = (w2 & ~0x1Fu) | (a & 0x1Fu);
    w2 = (w2 & ~(1u << 7)) | (b & 1u) << 7;
    w2 = (w2 & ~(3u << 5)) | ((c >> 6) & 3u) << 5;
    if (c & (1u << 8))
        w2 = (w2 & ~(0x1FFu << 8)) | ((c >> 9) & 0x1FFu) << 8;
    e->w[2] = w2;
    commit(peer);
}

/* Receive-mode codes: a kind's first value gives its first code, its
 * second value the other code, anything else 0. */
void wal_ast_set_rx_mode(wal_peer *peer, uint32_t kind, uint32_t value)
{
    static const struct {
        uint32_t value_a, code_a, value_b, code_b;
    } kinds[] = {
        {2, 6, 1, 5}, /* kind 0 */
        {0, 6, 2, 5}, /* kind 1 */
        {0, 5, 1, 6}, /* kind 2 */
    };
    if (peer == nullptr)
        return;
    wal_ast_entry *e = primary_entry(peer->ast_index);
    if (e == nullptr)
        return;
    uint32_t code = 0;
    if (kind < sizeof(kinds) / sizeof(kinds[0])) {
        if (value == kinds[kind].value_a)
            code = kinds[kind].code_a;
        else if (value == kinds[kind].value_b)
            code = kinds[kind].code_b;
    }
    e->w[2] = (e->w[2] & ~WAL_AST_W2_RX_MODE_CODE_MASK) | WAL_AST_W2_RX_MODE_ON |
              code << WAL_AST_W2_RX_MODE_CODE_SHIFT;
    commit(peer);
}

void wal_ast_clear_rx_mode(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = primary_entry(peer->ast_index);
    if (e == nullptr)
        return;
    e->w[2] = e->w[2] & ~(WAL_AST_W2_RX_MODE_ON | WAL_AST_W2_RX_MODE_CODE_MASK);
    commit(peer);
}

void wal_ast_peer_set_attr(wal_peer *peer, uint16_t index, uint32_t value)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = primary_entry(index);
    if (e != nullptr && whal_ast_set_tag(e->w, value) != 0)
        commit(peer);
    wal_ast_entry *o = onchip_entry(peer);
    if (o != nullptr && whal_ast_set_tag(o->w, value) != 0)
        commit(peer);
}

void wal_ast_peer_set_tidq_flag(wal_peer *peer, uint32_t on)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *o = onchip_entry(peer);
    if (o != nullptr)
        tidq_flag_apply(peer, o, wal_ast_peer_onchip_index(peer), on);
    wal_ast_handle *h = wal_soc_get()->ast;
    if (h == nullptr || h->entries == nullptr)
        return;
    for (uint32_t i = 0; i < h->num_ast_entries; i++) {
        const uint16_t index = (uint16_t)i;
        if (!wal_ast_entry_valid(h, index))
            continue;
        /* An entry installed for a partner link is that link's to change. */
        if (h->entry_state != nullptr && (h->entry_state[i] & WAL_AST_STATE_PARTNER) != 0)
            continue;
        void *key = wal_ast_entry_peer_key(index);
        if (key == nullptr || wal_sw_peer_key_owner(key) != peer)
            continue;
        tidq_flag_apply(peer, &h->entries[i], index, on);
    }
}

static void tidq_field_write(wal_peer *peer, uint32_t field)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = primary_entry(peer->ast_index);
    wal_ast_entry *o = onchip_entry(peer);
    for (wal_ast_entry *x : {e, o})
        if (x != nullptr)
            x->w[2] = (x->w[2] & ~WAL_AST_W2_TIDQ_MASK) | field << WAL_AST_W2_TIDQ_SHIFT;
    if (e == nullptr && o == nullptr)
        return;
    /* The on-chip copy holds the same address: one flush serves both. */
    if (e != nullptr)
        wal_ast_entry_sync(peer, peer->ast_index, WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH);
    if (o != nullptr)
        commit(peer);
}

void wal_peer_ast_tidq_field_set(wal_peer *peer, uint32_t value) { tidq_field_write(peer, value & 0x1Fu); }

void wal_peer_ast_tidq_field_clear(wal_peer *peer) { tidq_field_write(peer, 0); }

void wal_peer_ast_sync(wal_peer *peer, uint16_t index)
{
    wal_ast_handle *h = wal_ast_get_handle(0);
    if (peer == nullptr || h == nullptr || !wal_ast_entry_valid(h, index))
        return;
    barrier();
    wal_ast_entry_sync_all(peer, index);
}

uint32_t wal_peer_ast_set_rx_reo(wal_peer *peer, uint16_t index, uint32_t reo_bits)
{
    wal_ast_handle *h = wal_ast_get_handle(0);
    if (peer == nullptr || h == nullptr || (reo_bits & ~WAL_AST_W8_REO_MASK) != 0)
        return WAL_AST_EINVAL;
    kora_mutex_lock(&h->lock);
    void *key = wal_ast_entry_valid(h, index) ? wal_ast_entry_peer_key(index) : nullptr;
    if (key == nullptr || wal_sw_peer_key_owner(key) != peer) {
        kora_mutex_unlock(&h->lock);
        return WAL_AST_EINVAL;
    }
    wal_ast_entry *e = &h->entries[index];
    e->w[8] = (e->w[8] & ~WAL_AST_W8_REO_MASK) | reo_bits;
    barrier();
    kora_mutex_unlock(&h->lock);
    wal_ast_entry_sync_all(peer, index);
    return 0;
}

void wal_ast_peer_reo_reset(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_key == nullptr)
        return;
    wal_ast_handle *h = wal_soc_get()->ast;
    if (h == nullptr || !wal_ast_entry_valid(h, peer->ast_index))
        return;
    const bool reset = (peer->peer_flgs & WAL_PEER_FLGS_REO_RESET) != 0;
    queue_blocks_reset(peer->sw_peer_key);
    if (reset)
        reo_pairs_clear(peer->sw_peer_key);
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (q->type_flags & WAL_AST_QPEER_T_MCAST_ENTRY) == 0)
        return;
    uint8_t mac[6];
    if (wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac) != 0)
        return;
    uint16_t mindex = WAL_AST_INDEX_NONE;
    void *mkey = wal_ast_find_peer_key(peer->pdev, mac, 1, &mindex, 0);
    if (mkey == nullptr)
        return;
    queue_blocks_reset(mkey);
    if (reset)
        reo_pairs_clear(mkey);
}
