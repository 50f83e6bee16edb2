/*
 * The address search table: the hash table of 64-byte entries in which the
 * MAC finds the peer of a frame's address.
 *
 * The soc attach creates the tables on "WLAN BE" during the host's WMI
 * init; each pdev attach programs its MAC's search registers and takes its
 * bitmaps.  Peer creation and deletion (WMI and RT threads) place and free
 * entries; the receive path turns a receive status's AST index back into a
 * peer.
 *
 * An entry is placed under the handle's lock in three steps: every field
 * but the enable bit, then the valid bit, then word 1 bit 21 after a
 * barrier, and only then are the search length, the address cache and the
 * reorder engine told.  So the hardware never sees an enabled entry that is
 * half written.  Free clears enable and validity together; the hardware
 * flushes after a free are the caller's.
 *
 * Indexes from the hardware (receive status) and from other layers are
 * checked against the table's size before any entry is touched.
 */
#include "wal/wal_ast.h"
#include "wal/wal_ast_internal.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hostif/htt/htt_peer_id.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"
#include "whal/whal_dev.h"

#define WAL_AST_LOG_MODULE 5u
/* qcache_peer type_flags bit: the peer uses QoS. */
#define WAL_AST_QPEER_T_QOS (1u << 7)
#define WAL_AST_LOG_ERR 1u
#define WAL_AST_LOG_INFO 3u

/* Arena of the memory the hardware reads (entries, entry-state bytes, copy
 * buffer). */
#define WAL_AST_DMA_ARENA 0u

/* The address-search block. */
#define WAL_AST_REG_TABLE_LO RXDMA_AST_REG_TABLE_LO
#define WAL_AST_REG_TABLE_HI RXDMA_AST_REG_TABLE_HI
#define WAL_AST_REG_COUNT RXDMA_AST_REG_COUNT
#define WAL_AST_REG_COUNT_MASK 0xFFFFFu
#define WAL_AST_REG_SEARCH RXDMA_AST_REG_SEARCH
#define WAL_AST_REG_SEARCH_KEEP 0xC300u
#define WAL_AST_REG_SEARCH_FIXED 0x3C00u
#define WAL_AST_REG_KEY0 RXDMA_AST_REG_KEY0
#define WAL_AST_REG_KEY1 RXDMA_AST_REG_KEY1
#define WAL_AST_REG_KEY2 RXDMA_AST_REG_KEY2
#define WAL_AST_REG_MEC_CTRL RXDMA_CMD_W1
#define WAL_AST_MEC_FLUSH_BIT (1u << 19)

/* The search registers of a MAC window (offsets from its base). */
#define WAL_AST_MAC_TABLE_LO MAC_AST_TABLE_LO_OFF
#define WAL_AST_MAC_TABLE_HI MAC_AST_TABLE_HI_OFF
#define WAL_AST_MAC_COUNT MAC_AST_COUNT_OFF
#define WAL_AST_MAC_SEARCH MAC_AST_SEARCH_OFF
#define WAL_AST_MAC_SEARCH_COMMIT MAC_AST_SEARCH_COMMIT
#define WAL_AST_MAC_CTRL MAC_AST_CTRL_OFF
#define WAL_AST_MAC_CTRL_HOLD MAC_AST_CTRL_HOLD
#define WAL_AST_MAC_SCOPE MAC_AST_SCOPE_OFF
#define WAL_AST_MAC_KEY0 MAC_AST_KEY0_OFF
#define WAL_AST_MAC_KEY1 MAC_AST_KEY1_OFF
#define WAL_AST_MAC_KEY2 MAC_AST_KEY2_OFF
#define WAL_AST_MAC_ENABLE MAC_AST_ENABLE_OFF
#define WAL_AST_MAC_ENABLE_BIT MAC_AST_ENABLE_ON

/* The multiplier and increment of the dummy slot generator. */
#define WAL_AST_LCG_MUL 1664525u
#define WAL_AST_LCG_ADD 1013904223u

/* Key and input lengths of the hash, in bits. */
#define WAL_AST_HASH_KEY_BITS 72u
#define WAL_AST_HASH_IN_BYTES 7u

namespace {

/* One table per input byte: entry b is the XOR of the key windows of b's
 * set bits.  Built from the primary table's key; every table hashes with
 * them. */
uint16_t g_hash_tbl[WAL_AST_HASH_IN_BYTES][256];
/* The dummy allocation's soc-wide seed. */
uint32_t g_dummy_seed;

wal_ast_pdev_bmaps g_pdev_bmaps[WAL_PEER_MAX_PDEVS];
bool g_pdev_bmaps_set[WAL_PEER_MAX_PDEVS];

bool is_pow2_count(uint32_t n)
{
    return (uint16_t)(n - 1) <= WAL_AST_MAX_ENTRIES - 1 && n != 0 && (n & (n - 1)) == 0;
}

inline bool bit_get(const uint8_t *bm, uint32_t i)
{
    return (bm[i >> 3] >> (i & 7)) & 1;
}
inline void bit_set(uint8_t *bm, uint32_t i)
{
    bm[i >> 3] |= (uint8_t)(1u << (i & 7));
}
inline void bit_clr(uint8_t *bm, uint32_t i)
{
    bm[i >> 3] &= (uint8_t)~(1u << (i & 7));
}

inline void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

/* Key bit at position p of the 72-bit key string: key bit 64 first, then
 * bits 63 down to 0, then zeros. */
uint32_t key_bit(const uint32_t key[3], uint32_t p)
{
    if (p == 0)
        return key[2] & 1;
    if (p <= 32)
        return (key[1] >> (32 - p)) & 1;
    if (p <= 64)
        return (key[0] >> (64 - p)) & 1;
    return 0;
}

uint16_t key_window(const uint32_t key[3], uint32_t p)
{
    uint16_t w = 0;
    for (uint32_t j = 0; j < 16; j++)
        w = (uint16_t)((w << 1) | key_bit(key, p + j));
    return w;
}

/* The 56-bit hash input: MEC bit, multicast bit, the MAC as a 48-bit
 * number (byte 5 most significant), six zero bits. */
uint64_t hash_input(uint32_t mac_hi, uint32_t mac_lo, uint32_t mcast, uint32_t mec)
{
    const uint64_t mac = ((uint64_t)(mac_hi & 0xFFFFu) << 32) | mac_lo;
    return ((uint64_t)(mec & 1) << 55) | ((uint64_t)(mcast & 1) << 54) | (mac << 6);
}

uint32_t mac_lo_of(const uint8_t mac[6])
{
    return (uint32_t)mac[0] | ((uint32_t)mac[1] << 8) | ((uint32_t)mac[2] << 16) | ((uint32_t)mac[3] << 24);
}
uint32_t mac_hi_of(const uint8_t mac[6])
{
    return (uint32_t)mac[4] | ((uint32_t)mac[5] << 8);
}

/* The bus address of memory handed to the hardware; 0 for memory in no
 * region of the memory-region table (which the hardware cannot reach). */
uint64_t bus_addr(const void *p)
{
    const uint32_t v = (uint32_t)(uintptr_t)p;
    for (const plat_mlo_window &w : plat_mlo_windows)
        if (w.size != 0 && v >= w.vaddr && v - w.vaddr < w.size)
            return platform_virt_to_phys(v);
    for (const mem_region &r : mem_region_tbl)
        if (r.size != 0 && v >= r.vaddr && v - r.vaddr < r.size)
            return platform_virt_to_phys(v);
    return 0;
}

/* The sw_peer_key that words 3-4 of an entry point at, or null. */
void *entry_key(const wal_ast_entry *e)
{
    const uint64_t bus = ((uint64_t)(e->w[4] & WAL_AST_W4_ADDR_HI_MASK) << 32) | e->w[3];
    if (bus == 0)
        return nullptr;
    const uint32_t v = platform_phys_to_virt(bus);
    return v == PLAT_PHYS_TO_VIRT_NONE || v == 0 ? nullptr : (void *)(uintptr_t)v;
}

wal_ast_handle *primary(void)
{
    return g_wal_soc != nullptr ? g_wal_soc->ast : nullptr;
}

wal_ast_handle *onchip(void)
{
    return g_wal_soc != nullptr ? g_wal_soc->ast_onchip : nullptr;
}

/* Allocates a table's handle and arrays; the primary table also has the
 * MEC bitmaps and the entry-state bytes. */
wal_ast_handle *handle_create(uint32_t count, const wal_ast_attach_cfg *cfg, bool is_primary)
{
    wal_ast_handle *h = (wal_ast_handle *)wal_alloc_soc_mem(sizeof(*h));
    h->num_ast_entries = (uint16_t)count;
    h->hash_mask = count - 1;
    h->search_depth = (uint16_t)(cfg->depth & 0xFFu);
    h->longest_probe = 0;
    for (uint32_t i = 0; i < 3; i++)
        h->hash_key[i] = cfg->key[i];
    h->hw_byte = cfg->hw_byte;
    h->search_depth_byte = (uint8_t)cfg->depth;
    h->onchip = is_primary ? 0 : 1;
    h->entries = (wal_ast_entry *)cmnos_allocram(WAL_AST_DMA_ARENA, count * sizeof(wal_ast_entry), 0);
    h->bitmap_bytes = (count + 7) / 8;
    h->ast_entry_valid_bmap = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
    if (is_primary) {
        h->mec_bmap = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
        h->mec_active_bmap = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
        h->entry_state = (uint8_t *)cmnos_allocram(WAL_AST_DMA_ARENA, count, 0);
        memset(h->entry_state, 0, count);
    }
    h->probe_len = (uint8_t *)wal_alloc_soc_mem(count);
    memset(h->entries, 0, count * sizeof(wal_ast_entry));
    memset(h->ast_entry_valid_bmap, 0, h->bitmap_bytes);
    memset(h->probe_len, 0, count);
    kora_mutex_init(&h->lock);
    return h;
}

uint32_t search_word(const wal_ast_handle *h)
{
    return ((uint32_t)h->hw_byte << 16) | h->search_depth_byte;
}

uint32_t mac_base(const wal_pdev *pdev)
{
    return pdev->whal != nullptr ? (uint32_t)pdev->whal->regs : 0;
}

/* The address-search block searches the primary table: only its longest
 * probe sets the search length (an on-chip table's shorter chains must not
 * cut the primary's search short). */
void search_len_write(const wal_ast_handle *h)
{
    if (h->onchip)
        return;
    hwio_write_masked(WAL_AST_REG_SEARCH, 0xFFu, (uint32_t)(h->longest_probe + 1) & 0xFFu);
}

/* The longest probe among valid entries (lock held). */
void longest_probe_recompute(wal_ast_handle *h)
{
    int16_t lp = 0;
    for (uint32_t i = 0; i < h->num_ast_entries; i++)
        if (bit_get(h->ast_entry_valid_bmap, i) && h->probe_len[i] > lp)
            lp = h->probe_len[i];
    h->longest_probe = lp;
}

bool is_ml_id(uint32_t sw_peer_id)
{
    return (sw_peer_id & g_htt_peer_id_ml_mask) != 0;
}

/* Rebuilds a sw_peer_key's id word through the peer-id codec. */
void key_id_word_set(void *sw_peer_key, uint32_t sw_peer_id, uint32_t vdev_id)
{
    uint32_t w = 0;
    g_htt_peer_id_ops.peer_set(&w, sw_peer_id);
    g_htt_peer_id_ops.vdev_set(&w, vdev_id);
    memcpy((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_ID_WORD, &w, 4);
}

/* Clears the 17 reorder-queue address pairs of a sw_peer_key. */
void key_reo_pairs_clear(void *sw_peer_key)
{
    uint8_t *p = (uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_REO_PAIRS;
    for (uint32_t t = 0; t < WAL_SW_PEER_KEY_REO_NUM; t++, p += REO_QREF_BYTES) {
        uint32_t w1;
        memcpy(&w1, p + 4 * REO_QREF_INFO_WORD, 4);
        w1 &= REO_QREF_KEEP_MASK;
        const uint32_t w0 = 0;
        memcpy(p + 4 * REO_QREF_ADDR_LO_WORD, &w0, 4);
        memcpy(p + 4 * REO_QREF_INFO_WORD, &w1, 4);
    }
}

/* Probes from the home slot of mac for a valid entry that the match
 * accepts (lock held); 0xFFFF when none within the search depth. */
template <typename Match>
uint16_t probe_find(const wal_ast_handle *h, uint16_t home, const uint8_t mac[6], Match match)
{
    const uint32_t lo = mac_lo_of(mac);
    const uint32_t hi = mac_hi_of(mac);
    uint32_t i = home;
    for (uint32_t n = 0; n < h->search_depth; n++) {
        if (i >= h->num_ast_entries)
            i = 0;
        const wal_ast_entry *e = &h->entries[i];
        if (bit_get(h->ast_entry_valid_bmap, i) && e->w[0] == lo && (e->w[1] & WAL_AST_W1_MAC45_MASK) == hi &&
            match(e))
            return (uint16_t)i;
        i++;
    }
    return WAL_AST_INDEX_NONE;
}

bool scope_matches(const wal_ast_entry *e, uint32_t scope)
{
    const uint32_t s = (e->w[1] & WAL_AST_W1_SCOPE_MASK) >> WAL_AST_W1_SCOPE_SHIFT;
    return s == WAL_AST_SCOPE_ANY || s == scope;
}

uint32_t vdev_id_of_key(const void *sw_peer_key)
{
    const wal_peer *owner = wal_sw_peer_key_owner(sw_peer_key);
    return owner != nullptr && owner->vdev != nullptr ? owner->vdev->vdev_id : 0;
}

} // namespace

/* ---- helpers of the other address-entry files (wal_ast_internal.h) ----------------- */

uint64_t wal_ast_bus_addr(const void *p) { return bus_addr(p); }

void *wal_ast_entry_key_of(const wal_ast_entry *e) { return entry_key(e); }

void wal_ast_probe_recompute_locked(wal_ast_handle *h)
{
    longest_probe_recompute(h);
    search_len_write(h);
}

void wal_ast_search_len_write_locked(const wal_ast_handle *h) { search_len_write(h); }

/* ---- sw_peer_key owner ------------------------------------------------------------ */

wal_peer *wal_sw_peer_key_owner(const void *sw_peer_key)
{
    if (sw_peer_key == nullptr)
        return nullptr;
    wal_peer *p;
    memcpy(&p, (const uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_OWNER, sizeof(p));
    return p;
}

void wal_sw_peer_key_owner_set(void *sw_peer_key, wal_peer *peer)
{
    memcpy((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_OWNER, &peer, sizeof(peer));
}

/* ---- hash --------------------------------------------------------------------------- */

void wal_ast_hash_tables_build(const uint32_t key[3])
{
    for (uint32_t t = 0; t < WAL_AST_HASH_IN_BYTES; t++) {
        uint16_t win[8];
        for (uint32_t k = 0; k < 8; k++)
            win[k] = key_window(key, 8 * t + k);
        for (uint32_t b = 0; b < 256; b++) {
            uint16_t v = 0;
            for (uint32_t k = 0; k < 8; k++)
                if (b & (0x80u >> k))
                    v ^= win[k];
            g_hash_tbl[t][b] = v;
        }
    }
}

uint16_t wal_ast_hash(uint32_t mac_hi, uint32_t mac_lo, uint32_t mcast, uint32_t mask, uint32_t mec)
{
    const uint64_t in = hash_input(mac_hi, mac_lo, mcast, mec);
    uint16_t h = 0;
    for (uint32_t i = 0; i < WAL_AST_HASH_IN_BYTES; i++)
        h ^= g_hash_tbl[i][(in >> (48 - 8 * i)) & 0xFFu];
    return (uint16_t)(h & mask);
}

uint16_t wal_ast_hash_bitwise(const uint32_t key[3], uint32_t mac_hi, uint32_t mac_lo, uint32_t mcast, uint32_t mec)
{
    const uint64_t in = hash_input(mac_hi, mac_lo, mcast, mec);
    uint16_t h = 0;
    for (uint32_t p = 0; p < 8 * WAL_AST_HASH_IN_BYTES; p++)
        if ((in >> (55 - p)) & 1)
            h ^= key_window(key, p);
    return h;
}

/* ---- attach -------------------------------------------------------------------------- */

uint32_t wal_ast_attach(wal_soc *soc, const wal_ast_attach_cfg *cfg)
{
    soc->ast = nullptr;
    soc->ast_onchip = nullptr;
    if (cfg == nullptr || !is_pow2_count(cfg->table_size))
        return WAL_AST_EINVAL;
    wal_ast_handle *h = handle_create(cfg->table_size, cfg, true);
    wal_ast_hash_tables_build(h->hash_key);
    /* The on-chip table's count travels in the configuration's second
     * size; a count the hardware cannot take leaves the soc without it. */
    if ((soc->options & WAL_SOC_OPT_AST_ONCHIP) && is_pow2_count(cfg->hash_size))
        soc->ast_onchip = handle_create(cfg->hash_size, cfg, false);
    h->copy_buf = (uint8_t *)cmnos_allocram(WAL_AST_DMA_ARENA, 8, 0);
    memset(h->copy_buf, 0, 8);
    soc->ast = h;
    return WAL_AST_OK;
}

uint32_t wal_ast_pdev_scope(const wal_pdev *pdev)
{
    if (pdev->mac_id != 0)
        return WAL_AST_SCOPE_NONE;
    return pdev->whal != nullptr ? pdev->whal->pmac_id & 3u : 0;
}

void wal_ast_hw_config(wal_pdev *pdev)
{
    const wal_ast_handle *h = pdev->ast;
    if (h == nullptr)
        return;
    const uint64_t bus = bus_addr(h->entries);
    hwio_write(WAL_AST_REG_TABLE_LO, (uint32_t)bus);
    hwio_write(WAL_AST_REG_TABLE_HI, (uint32_t)(bus >> 32) & 0xFFu);
    hwio_write_masked(WAL_AST_REG_COUNT, WAL_AST_REG_COUNT_MASK, h->num_ast_entries);
    const uint32_t word = search_word(h) | WAL_AST_REG_SEARCH_FIXED;
    hwio_write(WAL_AST_REG_SEARCH, (hwio_read(WAL_AST_REG_SEARCH) & WAL_AST_REG_SEARCH_KEEP) | word);
    hwio_write(WAL_AST_REG_KEY0, h->hash_key[0]);
    hwio_write(WAL_AST_REG_KEY1, h->hash_key[1]);
    hwio_write_masked(WAL_AST_REG_KEY2, 1u, h->hash_key[2] & 1u);

    const uint32_t base = mac_base(pdev);
    if (base == 0)
        return;
    const wal_ast_handle *m = onchip() != nullptr ? onchip() : h;
    const uint64_t mbus = bus_addr(m->entries);
    hwio_write(base + WAL_AST_MAC_TABLE_LO, (uint32_t)mbus);
    hwio_write(base + WAL_AST_MAC_TABLE_HI, (uint32_t)(mbus >> 32) & 0xFFu);
    hwio_write(base + WAL_AST_MAC_COUNT, m->num_ast_entries);
    hwio_write(base + WAL_AST_MAC_SEARCH, search_word(m));
    hwio_write(base + WAL_AST_MAC_SCOPE, wal_ast_pdev_scope(pdev) & 3u);
    hwio_write(base + WAL_AST_MAC_KEY0, m->hash_key[0]);
    hwio_write(base + WAL_AST_MAC_KEY1, m->hash_key[1]);
    hwio_write_masked(base + WAL_AST_MAC_KEY2, 0x1Fu, m->hash_key[2]);
    hwio_write_masked(base + WAL_AST_MAC_ENABLE, WAL_AST_MAC_ENABLE_BIT, WAL_AST_MAC_ENABLE_BIT);
}

void wal_ast_pdev_attach(wal_pdev *pdev)
{
    const wal_ast_handle *h = pdev->ast;
    if (h == nullptr || pdev->mac_id >= WAL_PEER_MAX_PDEVS)
        return;
    wal_ast_pdev_bmaps *b = &g_pdev_bmaps[pdev->mac_id];
    b->wds = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
    b->hit = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
    b->no_age = (uint8_t *)wal_alloc_soc_mem(h->bitmap_bytes);
    memset(b->wds, 0, h->bitmap_bytes);
    memset(b->hit, 0, h->bitmap_bytes);
    memset(b->no_age, 0, h->bitmap_bytes);
    g_pdev_bmaps_set[pdev->mac_id] = true;
}

wal_ast_pdev_bmaps *wal_ast_pdev_bmaps_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_PEER_MAX_PDEVS || !g_pdev_bmaps_set[pdev->mac_id])
        return nullptr;
    return &g_pdev_bmaps[pdev->mac_id];
}

/* ---- entries -------------------------------------------------------------------------- */

wal_ast_handle *wal_ast_get_handle(uint32_t table_sel)
{
    if (table_sel != 0 && onchip() != nullptr)
        return onchip();
    return primary();
}

/* Bounded by the table's size: an index from another layer or the
 * hardware never reaches past the entries. */
wal_ast_entry *wal_ast_get_entry(uint32_t table_sel, uint16_t index)
{
    wal_ast_handle *h = wal_ast_get_handle(table_sel);
    if (h == nullptr || h->entries == nullptr || index == WAL_AST_INDEX_NONE || index >= h->num_ast_entries)
        return nullptr;
    return &h->entries[index];
}

wal_ast_entry *wal_ast_peer_entry(const wal_peer *peer)
{
    return peer != nullptr ? wal_ast_get_entry(0, peer->ast_index) : nullptr;
}

bool wal_ast_entry_valid(const wal_ast_handle *h, uint16_t index)
{
    return h != nullptr && index < h->num_ast_entries && bit_get(h->ast_entry_valid_bmap, index);
}

wal_ast_entry *wal_ast_get_valid_entry(wal_ast_handle *h, uint16_t index)
{
    return wal_ast_entry_valid(h, index) ? &h->entries[index] : nullptr;
}

uint32_t wal_ast_entry_get_mcast(wal_ast_handle *h, uint16_t index)
{
    const wal_ast_entry *e = wal_ast_get_valid_entry(h, index);
    return e == nullptr ? 7u : (e->w[1] & WAL_AST_W1_MCAST) ? 1u : 0u;
}

uint16_t wal_ast_entry_hash(const wal_ast_handle *h, uint16_t index)
{
    if (h == nullptr || index >= h->num_ast_entries)
        return 0;
    const wal_ast_entry *e = &h->entries[index];
    return wal_ast_hash(e->w[1] & WAL_AST_W1_MAC45_MASK, e->w[0], (e->w[1] >> 16) & 1, h->hash_mask,
                        (e->w[1] >> 17) & 1);
}

void *wal_ast_entry_peer_key(uint16_t index)
{
    wal_ast_handle *h = primary();
    const wal_ast_entry *e = wal_ast_get_valid_entry(h, index);
    return e != nullptr ? entry_key(e) : nullptr;
}

/* ---- searches -------------------------------------------------------------------------- */

uint16_t wal_ast_find_index(wal_pdev *pdev, const uint8_t mac[6])
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr)
        return WAL_AST_INDEX_NONE;
    const uint32_t scope = wal_ast_pdev_scope(pdev);
    kora_mutex_lock(&h->lock);
    const uint16_t home = wal_ast_hash(mac_hi_of(mac), mac_lo_of(mac), 0, h->hash_mask, 0);
    const uint16_t i = probe_find(h, home, mac, [scope](const wal_ast_entry *e) { return scope_matches(e, scope); });
    kora_mutex_unlock(&h->lock);
    return i;
}

void *wal_ast_find_peer_key(wal_pdev *pdev, const uint8_t mac[6], uint32_t mcast, uint16_t *out_index,
                            uint32_t table_sel)
{
    wal_ast_handle *h = wal_ast_get_handle(table_sel);
    if (h == nullptr || pdev == nullptr)
        return nullptr;
    const uint32_t scope = wal_ast_pdev_scope(pdev);
    const uint32_t want = mcast ? WAL_AST_W1_MCAST : 0;
    kora_mutex_lock(&h->lock);
    const uint16_t home = wal_ast_hash(mac_hi_of(mac), mac_lo_of(mac), mcast & 1, h->hash_mask, 0);
    const uint16_t i = probe_find(h, home, mac, [scope, want](const wal_ast_entry *e) {
        return scope_matches(e, scope) && (e->w[1] & WAL_AST_W1_MCAST) == want;
    });
    void *key = nullptr;
    if (i != WAL_AST_INDEX_NONE) {
        key = entry_key(&h->entries[i]);
        if (out_index != nullptr)
            *out_index = i;
    }
    kora_mutex_unlock(&h->lock);
    return key;
}

void wal_ast_get_entry_info(wal_ast_handle *h, uint16_t index, wal_peer **out_peer, uint32_t *out_flags)
{
    *out_peer = nullptr;
    if (h == nullptr || index >= h->num_ast_entries)
        return;
    if (!bit_get(h->ast_entry_valid_bmap, index)) {
        *out_flags = 4;
        return;
    }
    const wal_ast_entry *e = &h->entries[index];
    *out_peer = wal_sw_peer_key_owner(entry_key(e));
    *out_flags = (e->w[1] & WAL_AST_W1_WDS) ? 1u : 0u;
}

void wal_ast_lookup_mac(wal_pdev *pdev, const uint8_t mac[6], wal_peer **out_peer, uint32_t *out_flags)
{
    const uint16_t i = wal_ast_find_index(pdev, mac);
    if (i == WAL_AST_INDEX_NONE) {
        *out_peer = nullptr;
        *out_flags = 4;
        return;
    }
    wal_ast_get_entry_info(pdev->ast, i, out_peer, out_flags);
}

wal_tid *wal_ast_lookup_peer(wal_pdev *pdev, const uint8_t mac[6], wal_peer **out_peer, uint32_t *inout_tid,
                             uint32_t *out_flags)
{
    *out_flags = 0;
    *out_peer = nullptr;
    const uint16_t i = wal_ast_find_index(pdev, mac);
    if (i == WAL_AST_INDEX_NONE)
        return nullptr;
    wal_ast_get_entry_info(pdev->ast, i, out_peer, out_flags);
    wal_peer *peer = *out_peer;
    if (peer == nullptr)
        return nullptr;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    /* A peer without QoS keeps its frames on TID 16. */
    if (q != nullptr && !(q->type_flags & WAL_AST_QPEER_T_QOS))
        *inout_tid = 16;
    return wal_peer_get_tid(peer, *inout_tid);
}

/* ---- hardware notifications -------------------------------------------------------- */

void wal_ast_hw_commit(wal_pdev *pdev)
{
    const uint32_t base = pdev != nullptr ? mac_base(pdev) : 0;
    const wal_ast_handle *h = onchip() != nullptr ? onchip() : primary();
    if (base == 0 || h == nullptr)
        return;
    const uint32_t ctrl = hwio_read(base + WAL_AST_MAC_CTRL);
    hwio_write(base + WAL_AST_MAC_CTRL, ctrl | WAL_AST_MAC_CTRL_HOLD);
    hwio_write(base + WAL_AST_MAC_SEARCH, search_word(h) | WAL_AST_MAC_SEARCH_COMMIT);
    hwio_write(base + WAL_AST_MAC_SEARCH, search_word(h));
    hwio_write(base + WAL_AST_MAC_CTRL, ctrl);
}

void wal_ast_hw_flush(wal_pdev *pdev, uint16_t index)
{
    const wal_ast_entry *e = wal_ast_get_entry(0, index);
    if (pdev == nullptr || e == nullptr)
        return;
    uint8_t mac[6];
    const uint32_t w0 = e->w[0], w1 = e->w[1];
    memcpy(mac, &w0, 4);
    mac[4] = (uint8_t)w1;
    mac[5] = (uint8_t)(w1 >> 8);
    whal_ast_cache_flush(pdev->whal, mac);
}

void wal_ast_reo_cmd(uint16_t index, uint32_t op)
{
    whal_reo_ast_cache_cmd(index, op);
}

void wal_ast_entry_sync(wal_peer *peer, uint16_t index, uint32_t ops)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    if (ops & WAL_AST_SYNC_COMMIT)
        wal_ast_hw_commit(pdev);
    if (ops & WAL_AST_SYNC_FLUSH)
        wal_ast_hw_flush(pdev, index);
    if (ops & WAL_AST_SYNC_REO) {
        const wal_ast_handle *h = primary();
        const bool mec = h != nullptr && index < h->num_ast_entries && bit_get(h->mec_bmap, index);
        wal_ast_reo_cmd(index, mec ? WHAL_REO_AST_OP_MEC : WHAL_REO_AST_OP_ADDED);
    }
}

void wal_ast_entry_sync_all(wal_peer *peer, uint16_t index)
{
    wal_ast_entry_sync(peer, index, WAL_AST_SYNC_COMMIT | WAL_AST_SYNC_FLUSH | WAL_AST_SYNC_REO);
}

void wal_ast_update_search_depth(wal_ast_handle *h)
{
    kora_mutex_lock(&h->lock);
    longest_probe_recompute(h);
    search_len_write(h);
    kora_mutex_unlock(&h->lock);
}

/* ---- allocation ------------------------------------------------------------------------ */

uint32_t _wal_ast_alloc(wal_pdev *pdev, const uint8_t mac[6], wal_ast_handle *h, void *sw_peer_key,
                        uint16_t *out_index, uint16_t sw_peer_id, uint32_t ast_flags)
{
    if (sw_peer_key == nullptr || out_index == nullptr || h == nullptr || pdev == nullptr)
        return WAL_AST_EINVAL;
    wal_ast_handle *ast_handle = h;
    uint16_t *p_ast_index = out_index;
    *out_index = WAL_AST_INDEX_NONE;
    kora_mutex_lock(&h->lock);

    const uint32_t lo = mac_lo_of(mac), hi = mac_hi_of(mac);
    const uint32_t mcast = ast_flags & WAL_AST_FLAG_MCAST ? 1u : 0u;
    const uint32_t mec = ast_flags & WAL_AST_FLAG_MEC ? 1u : 0u;
    const uint16_t home = wal_ast_hash(hi, lo, mcast, h->hash_mask, mec);
    uint32_t i = home;
    bool found = false;
    for (uint32_t n = 0; n < h->search_depth; n++) {
        if (i >= h->num_ast_entries)
            i = 0;
        if (!bit_get(h->ast_entry_valid_bmap, i)) {
            found = true;
            break;
        }
        i++;
    }
    if (!found) {
        key_reo_pairs_clear(sw_peer_key);
        WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_ERR, "WAL_DBGID_AST_ENTRY_FULL WAL_ENOSPC");
        kora_mutex_unlock(&h->lock);
        return WAL_AST_ENOSPC;
    }
    if (h->entries == nullptr) {
        kora_mutex_unlock(&h->lock);
        return WAL_AST_EINVAL;
    }

    wal_ast_entry *e = &h->entries[i];
    for (uint32_t w = 5; w < WAL_AST_ENTRY_WORDS; w++)
        e->w[w] = 0;
    const uint32_t scope = pdev->mac_id == 0 ? wal_ast_pdev_scope(pdev) : WAL_AST_SCOPE_ANY;
    const uint64_t key_bus = bus_addr(sw_peer_key);
    const wal_peer *owner = wal_sw_peer_key_owner(sw_peer_key);
    const uint32_t vdev_id = vdev_id_of_key(sw_peer_key);
    const uint32_t f = ast_flags;
    e->w[0] = lo;
    e->w[1] = hi | mcast << 16 | mec << 17 | ((f >> 3) & 1) << 18 | (scope & 3) << WAL_AST_W1_SCOPE_SHIFT |
              ((f >> 1) & 1) << 22 | ((f >> 2) & 1) << 23 | WAL_AST_CIPHER_NONE << WAL_AST_W1_CIPHER_SHIFT;
    e->w[2] = WAL_AST_W2_PLACED | WAL_AST_W2_ALLOC | ((f >> 5) & 1) << 28;
    e->w[3] = (uint32_t)key_bus;
    e->w[4] = (uint32_t)(key_bus >> 32) & WAL_AST_W4_ADDR_HI_MASK;
    e->w[6] = vdev_id & WAL_AST_W6_VDEV_MASK;
    e->w[8] = (sw_peer_id & (WAL_AST_W8_PEER_ID_MASK | WAL_AST_W8_ML_ID)) | ((f >> 12) & 1) << 16 |
              ((f >> 11) & 1) << 17 | (pdev->chip_id & 3u) << WAL_AST_W8_CHIP_SHIFT | ((f >> 10) & 1) << 20 |
              (pdev->mac_id & 1u) << 21;
    e->w[10] = ((f >> 6) & 1) << 25;
    e->w[11] = ((f >> 13) & 1) << 12;
    e->w[13] = ((f >> 8) & 1) << 29;

    h->probe_len[i] = (uint8_t)(i - home + 1);
    if (h->probe_len[i] > h->longest_probe)
        h->longest_probe = h->probe_len[i];

    if (f & WAL_AST_FLAG_WDS) {
        h->wds_count++;
        wal_ast_pdev_bmaps *b = wal_ast_pdev_bmaps_get(pdev);
        if (b != nullptr && !h->onchip) {
            bit_set(b->wds, i);
            bit_set(b->hit, i);
        }
    }
    if (h->entry_state != nullptr)
        h->entry_state[i] = 0;
    if (owner != nullptr && !is_ml_id(sw_peer_id))
        key_id_word_set(sw_peer_key, sw_peer_id, vdev_id);

    bit_set(h->ast_entry_valid_bmap, i);
    if (mec && h->mec_bmap != nullptr) {
        bit_set(h->mec_bmap, i);
        bit_set(h->mec_active_bmap, i);
        h->mec_count++;
    }
    e->w[1] = e->w[1] | WAL_AST_W1_ENABLED;
    barrier();

    search_len_write(h);
    wal_ast_hw_flush(pdev, (uint16_t)i);
    wal_ast_hw_commit(pdev);
    wal_ast_reo_cmd((uint16_t)i, WHAL_REO_AST_OP_ADDED);
    if (mec)
        hwio_write_masked(WAL_AST_REG_MEC_CTRL, WAL_AST_MEC_FLUSH_BIT, WAL_AST_MEC_FLUSH_BIT);
    wal_ast_hw_flush(pdev, (uint16_t)i);
    if (mec)
        hwio_write_masked(WAL_AST_REG_MEC_CTRL, WAL_AST_MEC_FLUSH_BIT, 0);

    *out_index = (uint16_t)i;
    A_ASSERT(*p_ast_index < ast_handle->num_ast_entries);
    kora_mutex_unlock(&h->lock);
    return WAL_AST_OK;
}

/* The peer handle that an allocation's sw_peer_id names, or null.  A
 * multi-link id names this pdev's link peer only through the multi-link
 * peer records; until those are reachable here such an entry gets no
 * on-chip copy. */
static wal_peer *alloc_peer_handle(uint16_t sw_peer_id)
{
    if (is_ml_id(sw_peer_id))
        return nullptr;
    const qcache_peer *q = _wal_get_qcache_peer(sw_peer_id);
    return q != nullptr ? q->peer : nullptr;
}

uint32_t wal_ast_alloc_entry(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                             uint16_t sw_peer_id, uint32_t ast_flags)
{
    if (pdev == nullptr || mac == nullptr)
        return WAL_AST_EINVAL;
    static const uint8_t zero_mac[6] = {};
    const bool nonzero = memcmp(mac, zero_mac, 6) != 0;
    if (!nonzero)
        WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_ERR, " AST alloc : Mac address is ZERO");
    wal_peer *peer = alloc_peer_handle(sw_peer_id);
    const uint32_t st = _wal_ast_alloc(pdev, mac, pdev->ast, sw_peer_key, out_index, sw_peer_id, ast_flags);
    if (st != WAL_AST_OK)
        return st;
    wal_ast_handle *oc = onchip();
    if (peer == nullptr || oc == nullptr || (ast_flags & (WAL_AST_FLAG_WDS | WAL_AST_FLAG_DUMMY)))
        return WAL_AST_OK;
    const bool mcast = ast_flags & WAL_AST_FLAG_MCAST;
    const uint32_t vdev_type = peer->vdev != nullptr ? peer->vdev->vdev_type : 0;
    if (ast_flags & WAL_AST_FLAG_MEC)
        return WAL_AST_OK;
    if (mcast && !(ast_flags & WAL_AST_FLAG_LINK_PEER) && vdev_type != 1)
        return WAL_AST_OK;
    uint16_t oc_index = WAL_AST_INDEX_NONE;
    const uint32_t st2 = _wal_ast_alloc(pdev, mac, oc, sw_peer_key, &oc_index, sw_peer_id, ast_flags);
    if (st2 != WAL_AST_OK) {
        wal_ast_free_entry(pdev->ast, *out_index);
        *out_index = WAL_AST_INDEX_NONE;
        return st2;
    }
    uint16_t uc_idx = WAL_AST_INDEX_NONE, mc_idx = WAL_AST_INDEX_NONE;
    uint8_t *ext = (uint8_t *)peer->ext;
    if (ext != nullptr) {
        memcpy(&uc_idx, ext + WAL_PEER_EXT_ONCHIP_AST_OFF, 2);
        memcpy(&mc_idx, ext + WAL_PEER_EXT_MCAST_ONCHIP_AST_OFF, 2);
    }
    if (ext != nullptr && !(ast_flags & (WAL_AST_FLAG_RANGING | WAL_AST_FLAG_VDEV_SELF)) && nonzero) {
        if (!mcast) {
            uc_idx = oc_index;
            memcpy(ext + WAL_PEER_EXT_ONCHIP_AST_OFF, &uc_idx, 2);
        } else if (vdev_type != 1 && (ast_flags & WAL_AST_FLAG_LINK_PEER)) {
            mc_idx = oc_index;
            memcpy(ext + WAL_PEER_EXT_MCAST_ONCHIP_AST_OFF, &mc_idx, 2);
        }
    }
    WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_INFO,
             "soc_debug : mcast %d onchip_ast_idx:0x%x onchipmcast idx 0x%x sw_peer_id:%d, sw_peer_key %p",
             mcast ? 1u : 0u, uc_idx, mc_idx, sw_peer_id, sw_peer_key);
    return WAL_AST_OK;
}

uint32_t wal_ast_alloc_peer(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                            uint16_t sw_peer_id, uint32_t ast_flags)
{
    if (pdev == nullptr || pdev->ast == nullptr || out_index == nullptr)
        return WAL_AST_EINVAL;
    if (ast_flags & WAL_AST_FLAG_DUMMY)
        return ar_wal_ast_dummy_alloc_peer(pdev->ast, sw_peer_key, out_index, sw_peer_id);
    uint16_t idx = WAL_AST_INDEX_NONE;
    if (wal_ast_find_peer_key(pdev, mac, ast_flags & WAL_AST_FLAG_MCAST, &idx, 0) != nullptr) {
        if (is_ml_id(sw_peer_id))
            *out_index = idx;
        WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_ERR, "ASTALLOC Peer : WAL_DBGID_AST_ENTRY_EXIST WAL_EEXIST for mac 0x%x 0x%x",
                 mac_lo_of(mac), mac_hi_of(mac));
        return WAL_AST_EEXIST;
    }
    const uint32_t st = wal_ast_alloc_entry(pdev, mac, sw_peer_key, out_index, sw_peer_id, ast_flags);
    WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_INFO,
             "WAL_AST_ALLOC_PEER Threadid %x : peer_mac:0x%x 0x%x ast_index:0x%x sw_peer_id:0x%x ast_flags:0x%x status:%d",
             cmnos_thread_get_current_id(), mac_lo_of(mac), mac_hi_of(mac), *out_index, sw_peer_id, ast_flags, st);
    return st;
}

uint32_t wal_ast_dummy_seed(void)
{
    return g_dummy_seed;
}

void wal_ast_dummy_seed_set(uint32_t seed)
{
    g_dummy_seed = seed;
}

/* Whether any slot of [from, to] is free. */
static bool any_free(const wal_ast_handle *h, int32_t from, int32_t to)
{
    for (int32_t j = from; j <= to; j++)
        if (!bit_get(h->ast_entry_valid_bmap, (uint32_t)j))
            return true;
    return false;
}

/* A table with no slot that fits returns 8 after as many tries as the
 * table has entries: peer creation reaches this, and a full table is a
 * condition the host causes, not an impossible state. */
uint32_t ar_wal_ast_dummy_alloc_peer(wal_ast_handle *h, void *sw_peer_key, uint16_t *out_index, uint16_t sw_peer_id)
{
    if (h == nullptr || out_index == nullptr || sw_peer_key == nullptr || h->entries == nullptr)
        return WAL_AST_EINVAL;
    *out_index = WAL_AST_INDEX_NONE;
    const int32_t n = h->num_ast_entries;
    const int32_t depth = h->search_depth;
    int32_t c = -1;
    for (int32_t tries = 0; tries < n; tries++) {
        g_dummy_seed = (g_dummy_seed ^ (uint32_t)cmnos_time_ms()) * WAL_AST_LCG_MUL + WAL_AST_LCG_ADD;
        const int32_t cand = (int32_t)(g_dummy_seed % (uint32_t)n);
        if (bit_get(h->ast_entry_valid_bmap, (uint32_t)cand))
            continue;
        if (cand == 0 || !any_free(h, cand - depth > 0 ? cand - depth : 0, cand - 1))
            continue;
        if (!any_free(h, cand + 1, cand + depth < n - 1 ? cand + depth : n - 1))
            continue;
        c = cand;
        break;
    }
    if (c < 0) {
        key_reo_pairs_clear(sw_peer_key);
        WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_ERR, "WAL_DBGID_AST_ENTRY_FULL WAL_ENOSPC");
        return WAL_AST_ENOSPC;
    }
    kora_mutex_lock(&h->lock);
    *out_index = (uint16_t)c;
    wal_ast_entry *e = &h->entries[c];
    for (uint32_t w = 0; w < WAL_AST_ENTRY_WORDS; w++)
        e->w[w] = 0;
    const uint64_t key_bus = bus_addr(sw_peer_key);
    e->w[3] = (uint32_t)key_bus;
    e->w[4] = (uint32_t)(key_bus >> 32) & WAL_AST_W4_ADDR_HI_MASK;
    e->w[8] = sw_peer_id;
    e->w[2] = WAL_AST_DUMMY_W2;
    e->w[1] = WAL_AST_DUMMY_W1;
    key_id_word_set(sw_peer_key, sw_peer_id, vdev_id_of_key(sw_peer_key));
    bit_set(h->ast_entry_valid_bmap, (uint32_t)c);
    barrier();
    e->w[1] = e->w[1] | WAL_AST_W1_ENABLED;
    h->dummy_count++;
    kora_mutex_unlock(&h->lock);
    WLAN_LOG(WAL_AST_LOG_MODULE, WAL_AST_LOG_INFO, "ar_wal_ast_dummy_alloc_peer ast_index = %d", (uint32_t)c);
    wal_ast_reo_cmd((uint16_t)c, WHAL_REO_AST_OP_ADDED);
    return WAL_AST_OK;
}

uint32_t wal_ast_free_entry(wal_ast_handle *h, uint16_t index)
{
    if (h == nullptr)
        return WAL_AST_EINVAL;
    wal_ast_handle *ast_handle = h;
    const uint16_t ast_index = index;
    kora_mutex_lock(&h->lock);
    if (index >= h->num_ast_entries) {
        kora_mutex_unlock(&h->lock);
        return WAL_AST_EINVAL;
    }
    A_ASSERT((((ast_handle)->ast_entry_valid_bmap[((ast_index) >> 0x3)]) & (1 << ((ast_index) & 0x7))));
    wal_ast_entry *e = &h->entries[index];
    e->w[1] = e->w[1] & ~WAL_AST_W1_ENABLED;
    bit_clr(h->ast_entry_valid_bmap, index);
    e->w[3] = 0;
    e->w[4] = e->w[4] & ~WAL_AST_W4_ADDR_HI_MASK;
    e->w[11] = e->w[11] & 0x00FFFFFFu;
    e->w[8] = e->w[8] & ~WAL_AST_W8_FLAG10;
    if (h->mec_bmap != nullptr && bit_get(h->mec_bmap, index)) {
        bit_clr(h->mec_bmap, index);
        bit_clr(h->mec_active_bmap, index);
        if (h->mec_count > 0)
            h->mec_count--;
    }
    if (e->w[1] & WAL_AST_W1_WDS) {
        if (h->wds_count > 0)
            h->wds_count--;
    }
    if (h->probe_len[index] == h->longest_probe) {
        longest_probe_recompute(h);
        search_len_write(h);
    }
    kora_mutex_unlock(&h->lock);
    return WAL_AST_OK;
}

/* ---- receive path ------------------------------------------------------------------ */

/* The index comes from a receive status the hardware wrote: range, valid
 * and enable are checked before the entry is read. */
wal_peer *wal_ast_rx_check_peer(wal_ast_handle *h, uint32_t index)
{
    if (h == nullptr || h->entries == nullptr || index >= h->num_ast_entries)
        return nullptr;
    if (!bit_get(h->ast_entry_valid_bmap, index))
        return nullptr;
    const wal_ast_entry *e = &h->entries[index];
    if (!(e->w[1] & WAL_AST_W1_ENABLED))
        return nullptr;
    const uint32_t id = e->w[8] & 0xFFFFu;
    if (is_ml_id(id))
        return nullptr;
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
    if (q == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return nullptr;
    return q->peer;
}

wal_peer *wal_ast_rx_peer_lookup(wal_ast_handle *h, uint32_t index)
{
    return wal_ast_rx_check_peer(h, index);
}

int32_t wal_peer_copy_mac_addr(wal_pdev *pdev, uint16_t index, uint8_t *mac_out)
{
    memset(mac_out, 0, 6);
    wal_ast_handle *h = pdev != nullptr && pdev->ast != nullptr ? pdev->ast : primary();
    if (h == nullptr || h->entries == nullptr || index == WAL_AST_INDEX_NONE || index >= h->num_ast_entries)
        return -1;
    const wal_ast_entry *e = &h->entries[index];
    const uint32_t w0 = e->w[0], w1 = e->w[1];
    memcpy(mac_out, &w0, 4);
    mac_out[4] = (uint8_t)w1;
    mac_out[5] = (uint8_t)(w1 >> 8);
    return 0;
}

uint32_t wal_ast_vdev_down_hook(uint32_t arg)
{
    (void)arg;
    return 0;
}

uint32_t wal_ast_vdev_down_hook2(uint32_t arg)
{
    (void)arg;
    return 0;
}
