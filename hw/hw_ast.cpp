/*
 * Model of the MAC's address-search engine.
 *
 * On the chip the engine hashes a frame's address with the programmed key
 * and reads table entries over the bus; here its registers are plain
 * storage and the lookup is done on demand (tests and the model's own
 * receive), reading the table through the runtime's bus map as DMA does.
 * The hash is computed bit by bit from the key registers, independently of
 * how the firmware computes it.
 */
#include "hw/hw_model.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hw_model {

namespace {

// The arguments are register addresses, read one at a time here. The bus address has 40 bits: the
// low byte of the high register sits above the low register, so 0x12 and 0x80000000 give
// 0x1280000000.
ast_search_cfg read_cfg(uint32_t lo, uint32_t hi, uint32_t count, uint32_t search, uint32_t k0, uint32_t k1,
                        uint32_t k2)
{
    ast_search_cfg c{};
    c.table_bus = ((uint64_t)(peek(hi) & 0xFFu) << 32) | peek(lo);
    c.count = peek(count) & 0xFFFFFu;
    c.search_word = peek(search);
    c.key[0] = peek(k0);
    c.key[1] = peek(k1);
    c.key[2] = peek(k2);
    return c;
}

/* Bit p of the key string: key bit 64, then bits 63 down to 0. */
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

// Each set input bit at position p XORs in the 16 key bits that start at p, so the result fits 16
// bits and a clear bit adds nothing. The last window, at p 49, ends at key position 64.
uint32_t toeplitz(const uint32_t key[3], const uint8_t mac[6], uint32_t mcast)
{
    /* Input bits: MEC (0), multicast, the address from byte 5 bit 7 down
     * to byte 0 bit 0. */
    uint32_t h = 0;
    for (uint32_t p = 1; p < 50; p++) {
        uint32_t bit;
        if (p == 1) {
            bit = mcast & 1;
        } else {
            const uint32_t q = p - 2;  /* 0 = most significant address bit */
            bit = (mac[5 - q / 8] >> (7 - q % 8)) & 1;
        }
        if (!bit)
            continue;
        uint32_t w = 0;
        for (uint32_t j = 0; j < 16; j++)
            w = (w << 1) | key_bit(key, p + j);
        h ^= w;
    }
    return h;
}

}  // namespace

ast_search_cfg ast_search_block()
{
    return read_cfg(AST_TABLE_LO, AST_TABLE_HI, AST_COUNT, AST_SEARCH, AST_KEY0, AST_KEY1, AST_KEY2);
}

ast_search_cfg ast_mac_search(uint32_t b)
{
    return read_cfg(b + MAC_AST_TABLE_LO, b + MAC_AST_TABLE_HI, b + MAC_AST_COUNT, b + MAC_AST_SEARCH,
                    b + MAC_AST_KEY0, b + MAC_AST_KEY1, b + MAC_AST_KEY2);
}

bool ast_mac_search_enabled(uint32_t mac_base)
{
    return (peek(mac_base + MAC_AST_ENABLE) & 2u) != 0;
}

namespace {

// Linear probing from the hashed slot: returns the index of the first matching entry, or -1 for a
// miss, an unusable table size or memory the bus map does not reach.
int32_t lookup_in(const ast_search_cfg &c, const uint8_t mac[6], uint32_t mcast, uint32_t scope)
{
    // Both the hash and the wrap are masked with count - 1, which only works for a power of two.
    if (c.count == 0 || (c.count & (c.count - 1)) != 0)
        return -1;
    const uint8_t *table = region_mem(c.table_bus, c.count * 64u);
    if (table == nullptr)
        return -1;
    const uint32_t len = c.search_word & 0xFFu;
    // Table words hold the address with byte 0 lowest: 00:11:22:33:44:55 compares as lo 0x33221100
    // and hi 0x5544.
    const uint32_t lo = mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24;
    const uint32_t hi = mac[4] | mac[5] << 8;
    uint32_t i = toeplitz(c.key, mac, mcast) & (c.count - 1);
    // An empty slot does not end the search; only a match or len probes do. With 8 entries and
    // hash slot 7 the second probe is slot 0.
    for (uint32_t n = 0; n < len; n++, i = (i + 1) & (c.count - 1)) {
        uint32_t w[2];
        memcpy(w, table + 64u * i, sizeof(w));
        const uint32_t s = (w[1] >> 19) & 3;
        if (!(w[1] & (1u << 21)) || w[0] != lo || (w[1] & 0xFFFFu) != hi || ((w[1] >> 16) & 1) != (mcast & 1))
            continue;
        // An entry of scope 3 matches whatever scope was asked for; the others need an exact
        // match.
        if (s == 3 || s == scope)
            return (int32_t)i;
    }
    return -1;
}

}  // namespace

int32_t ast_hw_lookup(const uint8_t mac[6], uint32_t mcast, uint32_t scope)
{
    return lookup_in(ast_search_block(), mac, mcast, scope);
}

// The table is hashed by address, so finding a peer means scanning from entry 0. Multicast entries
// are skipped, and so is a zero record; 0 therefore means that none was found.
uint64_t ast_peer_record(uint32_t sw_peer_id)
{
    const ast_search_cfg c = ast_search_block();
    if (c.count == 0 || c.count > (1u << 16))
        return 0;
    const uint8_t *table = region_mem(c.table_bus, c.count * 64u);
    if (table == nullptr)
        return 0;
    for (uint32_t i = 0; i < c.count; i++) {
        uint32_t w[9];
        memcpy(w, table + 64u * i, sizeof(w));
        if (!(w[1] & (1u << 21)) || (w[1] & (1u << 16)) || (w[8] & 0x1FFFu) != sw_peer_id)
            continue;
        const uint64_t rec = w[3] | (uint64_t)(w[4] & 0xFFu) << 32;
        if (rec != 0)
            return rec;
    }
    return 0;
}

// The event holds the address with byte 0 highest, the reverse of the table words:
// 00:11:22:33:44:55 with index 7 gives out[2] 0x00112233 and out[3] 0x00074455.
void ast_event_make(uint32_t out[4], uint32_t kind, uint32_t sw_peer_id, const uint8_t mac[6], uint32_t index)
{
    out[0] = kind;
    out[1] = sw_peer_id;
    out[2] = (uint32_t)mac[0] << 24 | (uint32_t)mac[1] << 16 | (uint32_t)mac[2] << 8 | mac[3];
    out[3] = (uint32_t)mac[4] << 8 | mac[5] | (index & 0xFFFFu) << 16;
}

bool ast_event_post(const uint32_t ev[4], bool pulse)
{
    const uint64_t bus = ((uint64_t)(peek(AST_EVT_BASE_HI) & 0xFFu) << 32) | peek(AST_EVT_BASE_LO);
    const uint32_t slots = peek(AST_EVT_SLOTS);
    const uint32_t head = peek(AST_EVT_HEAD), tail = peek(AST_EVT_TAIL);
    if (bus == 0 || slots == 0 || slots > 0x10000u || head >= slots || tail >= slots)
        return false;
    // One slot stays free so that head == tail can only mean empty: with 4 slots, head 3 and tail
    // 0 is full.
    const uint32_t next = head + 1 == slots ? 0 : head + 1;
    if (next == tail)
        return false;
    uint8_t *ring = region_mem(bus, slots * 16u);
    if (ring == nullptr)
        return false;
    memcpy(ring + 16u * head, ev, 16);
    // The entry must be in memory before the head moves, or a reader could take a slot not yet
    // filled.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    poke(AST_EVT_HEAD, next);
    if (pulse)
        (void)pulse_line(AST_EVT_LINE);
    return true;
}

// Posts an event of kind 0 for an address the search misses in every scope. False covers both a
// known address and an event the ring did not take.
bool ast_source_seen(uint32_t sw_peer_id, const uint8_t sa[6])
{
    for (uint32_t scope = 0; scope < 4; scope++)
        if (ast_hw_lookup(sa, 0, scope) >= 0)
            return false;
    uint32_t ev[4];
    ast_event_make(ev, 0, sw_peer_id, sa, 0);
    return ast_event_post(ev);
}

/* ---- the MAC's address-cache eviction ------------------------------------------------------ */

namespace {

std::mutex g_push_lock; /* install and removal */
std::mutex g_log_lock;  /* the log; the hook takes only this one */
// Atomic because the write hook reads it without taking g_push_lock.
std::atomic<uint32_t> g_push_base{0};
bool g_push_installed = false;
std::vector<ast_push> g_push_log;

/* The entry the MAC reads again: found by the MAC's own search (or the
 * search block's while the MAC's has no table), any scope. */
ast_push push_of(uint32_t base, uint32_t lo, uint32_t hi)
{
    ast_push p{};
    p.mac_base = base;
    p.mac[0] = (uint8_t)lo, p.mac[1] = (uint8_t)(lo >> 8), p.mac[2] = (uint8_t)(lo >> 16);
    p.mac[3] = (uint8_t)(lo >> 24), p.mac[4] = (uint8_t)hi, p.mac[5] = (uint8_t)(hi >> 8);
    // -1 keeps the scope loop going and remains the answer on a miss, when w stays zero as well.
    p.index = -1;
    ast_search_cfg c = ast_mac_search(base);
    if (c.count == 0)
        c = ast_search_block();
    for (uint32_t scope = 0; scope < 4 && p.index < 0; scope++)
        p.index = lookup_in(c, p.mac, 0, scope);
    if (p.index >= 0) {
        const uint8_t *e = region_mem(c.table_bus + 64u * (uint32_t)p.index, 64u);
        if (e != nullptr)
            memcpy(p.w, e, sizeof(p.w));
    }
    return p;
}

bool evict_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t base = g_push_base;
    if (addr != base + MAC_AST_EVICT_HI)
        return false;
    // The register is stored with the go bit clear, since the push is finished within this write.
    poke(addr, value & ~MAC_AST_EVICT_GO);
    if (!(value & MAC_AST_EVICT_GO))
        return true;
    // The low address word must already be written, as this write supplies only bytes 4 and 5 and
    // starts the push.
    const ast_push p = push_of(base, peek(base + MAC_AST_EVICT_LO), value & 0xFFFFu);
    {
        std::lock_guard<std::mutex> g(g_log_lock);
        if (g_push_log.size() >= AST_PUSH_LOG_SIZE)
            g_push_log.erase(g_push_log.begin());
        g_push_log.push_back(p);
    }
    if (std::getenv("HW_AST_LOG") != nullptr) {
        std::fprintf(stderr,
                     "hw_ast: push entry %d addr %02x:%02x:%02x:%02x:%02x:%02x word6 0x%08x\n",
                     p.index,
                     p.mac[0],
                     p.mac[1],
                     p.mac[2],
                     p.mac[3],
                     p.mac[4],
                     p.mac[5],
                     p.w[6]);
        std::fflush(stderr);
    }
    return true;
}

}  // namespace

bool ast_push_install(uint32_t mac_base)
{
    std::lock_guard<std::mutex> g(g_push_lock);
    if (g_push_installed && g_push_base == mac_base)
        return true;
    // The old block is found through g_push_base, so it goes before the base is replaced.
    if (g_push_installed)
        remove_block(g_push_base + MAC_AST_EVICT_HI);
    // Set before the block is added, because evict_write compares addresses with it.
    g_push_base = mac_base;
    ast_pushes_clear();
    // A failed add leaves the flag false, so a later call tries again.
    g_push_installed =
        add_block({"mac_ast_evict", mac_base + MAC_AST_EVICT_HI, 4, nullptr, evict_write, nullptr, nullptr});
    return g_push_installed;
}

void ast_push_uninstall()
{
    std::lock_guard<std::mutex> g(g_push_lock);
    if (g_push_installed)
        remove_block(g_push_base + MAC_AST_EVICT_HI);
    g_push_installed = false;
    ast_pushes_clear();
}

std::vector<ast_push> ast_pushes()
{
    std::lock_guard<std::mutex> g(g_log_lock);
    return g_push_log;
}

void ast_pushes_clear()
{
    std::lock_guard<std::mutex> g(g_log_lock);
    g_push_log.clear();
}

}  // namespace hw_model
