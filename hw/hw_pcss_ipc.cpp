/*
 * The M3's side of PHY 0's PCSS rings (see hw_pcss_ipc.h).
 */
#include "hw/hw_pcss_ipc.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "chips/int/phy.h"
#include "hw/hw_model.h"

namespace hw_pcss_ipc {

namespace {

constexpr uint32_t AREA = PHY0_BASE + PHY_PCSS_RINGSET_OFF;
constexpr uint32_t WORDS = PHY_PCSS_RINGSET_BYTES / 4u;
constexpr uint32_t DOORBELL = PHY0_BASE + PHY_PCSS_DOORBELL_OFF;
constexpr uint64_t BUF_MARK = 1ull << 37;

enum : uint32_t { W_ARRAY = 0, W_SIZE = 1, W_COUNT = 2, W_PROD = 3, W_RES = 4, W_CONS = 5, W_READ = 6, W_BASE = 8 };

std::recursive_mutex g_lock;
bool g_installed = false;
uint32_t g_words[WORDS];
uint32_t g_doorbell_reg = 0;
bool g_hold = false;
uint32_t g_doorbells = 0;
uint32_t g_unwritten = 0;
std::vector<uint64_t> g_commands;

/* A ring header as the M3 checks it; idx of its first word in g_words. */
struct ring {
    uint32_t h = 0, arr = 0, n = 0;
    bool ok = false;
    uint32_t &w(uint32_t i) const { return g_words[h + i]; }
    uint64_t elem(uint32_t i) const { return (uint64_t)g_words[arr + 2 * i + 1] << 32 | g_words[arr + 2 * i]; }
};

ring find(uint32_t id)
{
    ring r;
    if (id >= 15)
        return r;
    const uint32_t off = g_words[16 + id];
    const uint32_t hdr = PHY0_BASE + off;
    if (off == 0 || hdr < AREA || hdr - AREA > PHY_PCSS_RINGSET_BYTES - PHY_PCSS_HDR_BYTES || (hdr & 3u) != 0)
        return r;
    r.h = (hdr - AREA) / 4u;
    r.n = r.w(W_COUNT);
    const uint32_t arr = r.w(W_BASE) + r.w(W_ARRAY);
    if (r.w(W_SIZE) != 8u || r.n == 0 || r.n > WORDS / 2u || arr < AREA || (arr & 3u) != 0 ||
        arr - AREA > PHY_PCSS_RINGSET_BYTES - 8u * r.n)
        return r;
    if (r.w(W_PROD) >= r.n || r.w(W_RES) >= r.n || r.w(W_CONS) >= r.n || r.w(W_READ) >= r.n)
        return r;
    r.arr = (arr - AREA) / 4u;
    r.ok = true;
    return r;
}

void consume_commands()
{
    const ring r = find(0);
    if (!r.ok)
        return;
    while (r.w(W_CONS) != r.w(W_PROD)) {
        g_commands.push_back(r.elem(r.w(W_CONS)));
        r.w(W_CONS) = (r.w(W_CONS) + 1u) % r.n;
    }
    r.w(W_READ) = r.w(W_PROD);
}

bool area_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    *value = g_words[(addr - AREA) / 4u];
    return true;
}

bool area_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_words[(addr - AREA) / 4u] = value;
    return true;
}

bool bell_read(uint32_t, uint32_t *value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    *value = g_doorbell_reg;
    return true;
}

bool bell_write(uint32_t, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_doorbell_reg = value;
    if ((value & PHY_PCSS_DOORBELL_MASK) == 0)
        return true;
    g_doorbells++;
    if (!g_hold)
        consume_commands();
    return true;
}

}  // namespace

bool install()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    memset(g_words, 0, sizeof g_words);
    g_doorbell_reg = 0;
    g_hold = false;
    g_doorbells = 0;
    g_unwritten = 0;
    g_commands.clear();
    if (g_installed)
        return true;
    const bool a =
        hw_model::add_block({"pcss_ringset", AREA, PHY_PCSS_RINGSET_BYTES, area_read, area_write, nullptr, nullptr});
    const bool b = hw_model::add_block({"pcss_doorbell", DOORBELL, 4u, bell_read, bell_write, nullptr, nullptr});
    if (!a || !b) {
        if (a)
            hw_model::remove_block(AREA);
        if (b)
            hw_model::remove_block(DOORBELL);
        return false;
    }
    g_installed = true;
    return true;
}

void uninstall()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(AREA);
    hw_model::remove_block(DOORBELL);
    g_installed = false;
}

void hold_doorbell(bool hold)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_hold = hold;
}

uint32_t doorbells()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_doorbells;
}

std::vector<uint64_t> commands()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_commands;
}

bool produce(uint32_t id, const std::vector<uint8_t> &bytes, uint32_t buf_bytes)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return false;
    const ring r = find(id);
    if (!r.ok || (r.w(W_PROD) + 1u) % r.n == r.w(W_CONS))
        return false;
    const uint64_t bus = r.elem(r.w(W_PROD)) & ~BUF_MARK & 0xFFFFFFFFFFFFull;
    uint8_t *mem = hw_model::region_mem(bus, buf_bytes);
    if (mem == nullptr)
        g_unwritten++;
    else
        memcpy(mem, bytes.data(), std::min<size_t>(bytes.size(), buf_bytes));
    r.w(W_PROD) = (r.w(W_PROD) + 1u) % r.n;
    return true;
}

uint32_t unwritten()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_unwritten;
}

uint32_t word(uint32_t off)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return off < PHY_PCSS_RINGSET_BYTES ? g_words[off / 4u] : 0u;
}

void set_word(uint32_t off, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (off < PHY_PCSS_RINGSET_BYTES)
        g_words[off / 4u] = value;
}

}  // namespace hw_pcss_ipc
