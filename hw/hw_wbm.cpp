/*
 * WBM model.  See hw_wbm.h.
 */
#include "hw/hw_wbm.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "hw/hw_model.h"
#include "hw/hw_srng.h"

namespace hw_wbm {
namespace {

// Plays the buffer manager's side of several rings and status registers. Entries the firmware
// publishes reach take_fw through hw_srng, and a write of the link ring's head makes take_links
// read descriptors from ring memory. Buffers travel back through release_to_fw, either at once or
// after waiting in g_ret. Ring and idle state sits under g_lock and held returns under g_ret_lock;
// the two are never held together. idle_link_ring has to run before a head write, because a ring
// of size zero is ignored.
std::mutex g_lock;
bool g_installed;
// Indexed by the idle enum, in its order.
bool g_busy[3];
uint64_t g_ring_base;
uint32_t g_ring_words;
// Counts words, not entries, so it stays even.
uint32_t g_tail;
std::vector<uint64_t> g_links;
std::vector<uint32_t> g_fw;
// Atomic, so take_fw can fetch the sink without g_lock.
std::atomic<sink_fn> g_sink{nullptr};

constexpr uint32_t k_link_bytes = 128;

void take_fw(uint32_t, const uint32_t *e, uint32_t words, void *)
{
    // One load serves both the null check and the call, so a concurrent set_sink(nullptr) cannot
    // come between them. The sink runs without g_lock and may call back into this model.
    sink_fn sink = g_sink.load();
    if (sink != nullptr && sink(e, words))
        return;
    std::lock_guard<std::mutex> g(g_lock);
    g_fw.insert(g_fw.end(), e, e + words);
}

/* Takes the idle link descriptors from its tail up to head (entries of two
 * words). */
void take_links(uint32_t head)
{
    std::lock_guard<std::mutex> g(g_lock);
    // An even head inside an even-sized ring is what lets the loop below end: the tail moves in
    // steps of two and must meet the head exactly.
    if (g_ring_words < 4 || g_ring_words % 2 != 0 || head >= g_ring_words || head % 2 != 0)
        return;
    const uint8_t *mem = hw_model::region_mem(g_ring_base, g_ring_words * 4);
    if (mem == nullptr)
        return;
    const auto *w = reinterpret_cast<const uint32_t *>(mem);
    while (g_tail != head) {
        const uint32_t lo = w[g_tail], hi = w[g_tail + 1];
        // The address has 40 bits, the top eight from hi. With lo 0x1000 and hi 0x2102 it is
        // 0x200001000, bit 8 is set and the index is 2, so the entry is kept if two links are held
        // already.
        const uint64_t addr = lo | (uint64_t)(hi & 0xFFu) << 32;
        // A refused entry is still consumed. As the expected index is the number of links kept,
        // the entries numbered after it are refused too.
        if ((addr % k_link_bytes) == 0 && (hi & (1u << 8)) && (hi >> 12) == g_links.size())
            g_links.push_back(addr);
        g_tail = g_tail + 2 == g_ring_words ? 0 : g_tail + 2;
    }
}

bool head_write(uint32_t addr, uint32_t value, void *)
{
    // Stored by hand because returning true stops hwio from doing so; no_read then lets reads fall
    // back to this value.
    hw_model::poke(addr, value);
    take_links(value);
    return true;
}

bool no_read(uint32_t, uint32_t *, void *) { return false; }

// Overlays the idle bits on the stored word. The polarity differs: a set bit means busy for the
// two release registers, while the monitor's bits 4-6 are set when idle.
bool idle_read(uint32_t addr, uint32_t *value, void *)
{
    uint32_t v = hw_model::peek(addr);
    std::lock_guard<std::mutex> g(g_lock);
    if (addr == REL_IDLE)
        v = g_busy[0] ? v | 1u << 5 : v & ~(1u << 5);
    else if (addr == REL2_IDLE)
        v = g_busy[1] ? v | 1u << 4 : v & ~(1u << 4);
    else
        v = g_busy[2] ? v & ~0x70u : v | 0x70u;
    *value = v;
    return true;
}

// False lets hwio store the value, which idle_read later uses for the other bits.
bool no_write(uint32_t, uint32_t, void *) { return false; }

}  // namespace

namespace {
/* The control words (below, beside the returns they hold). */
bool ctl_read(uint32_t addr, uint32_t *value, void *);
bool ctl_write(uint32_t addr, uint32_t value, void *);
}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    hw_model::add_block({"wbm-idle-link", IDLE_LINK_HEAD, 4, no_read, head_write, nullptr});
    for (uint32_t r : {REL_IDLE, REL2_IDLE, TX_MON_STATUS})
        hw_model::add_block({"wbm-idle", r, 4, idle_read, no_write, nullptr});
    hw_srng::set_taker(WBM_FW_GROUP, take_fw, nullptr);
    hw_model::add_block({"wbm-model-ctl", CTL_BASE, 8, ctl_read, ctl_write, nullptr});
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    hw_srng::set_taker(WBM_FW_GROUP, nullptr, nullptr);
    for (uint32_t r : {IDLE_LINK_HEAD, REL_IDLE, REL2_IDLE, TX_MON_STATUS, CTL_BASE})
        hw_model::remove_block(r);
    clear();
}

void hold_busy(idle which, bool busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_busy[(int)which] = busy;
}

void idle_link_ring(uint64_t base_bus, uint32_t ring_words)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_ring_base = base_bus;
    g_ring_words = ring_words;
    g_tail = 0;
    g_links.clear();
}

void set_sink(sink_fn fn) { g_sink.store(fn); }

std::vector<uint64_t> idle_links()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_links;
}

std::vector<uint32_t> fw_entries()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_fw;
}

void clear_returns();

// Drops held returns without posting them. The sink stays set, through uninstall as well.
void clear()
{
    clear_returns();
    std::lock_guard<std::mutex> g(g_lock);
    for (bool &b : g_busy)
        b = false;
    g_ring_base = 0;
    g_ring_words = 0;
    g_tail = 0;
    g_links.clear();
    g_fw.clear();
}

uint32_t release_to_fw(const uint32_t *words, uint32_t n)
{
    const uint32_t w = hw_srng::post(WBM_REL_BUF_GROUP, words, n);
    // No interrupt when the ring took nothing.
    if (w != 0)
        hw_model::pulse_line(REL_BUF_LINE);
    return w;
}

namespace {
std::mutex g_ret_lock;
bool g_ret_held;
std::vector<std::array<uint32_t, 8>> g_ret;

bool returned_kind(uint32_t kind) { return kind == 6 || kind == 7 || kind == 10 || kind == 11 || kind == 15; }
}  // namespace

bool fw_buffer_queued(const uint32_t *w)
{
    if (!(w[1] & (1u << 10)) || !returned_kind(w[1] >> 28))
        return false;
    std::array<uint32_t, 8> e{};
    e[0] = w[0];
    // The request bit is cleared in the returned copy and words 2-7 are zero: 0x60000400 (kind 6,
    // bit 10) comes back as 0x60000000.
    e[1] = w[1] & ~(1u << 10);
    {
        std::lock_guard<std::mutex> g(g_ret_lock);
        if (g_ret_held) {
            g_ret.push_back(e);
            return true;
        }
    }
    release_to_fw(e.data(), 1);
    return true;
}

void hold_fw_returns(bool held)
{
    std::lock_guard<std::mutex> g(g_ret_lock);
    g_ret_held = held;
}

// Takes the oldest entries off the list under the lock and posts them after dropping it. With
// three held and n = 2, two are posted and one stays; holding itself remains on or off as it was.
uint32_t release_held(uint32_t n)
{
    std::vector<std::array<uint32_t, 8>> out;
    {
        std::lock_guard<std::mutex> g(g_ret_lock);
        const size_t k = std::min<size_t>(n, g_ret.size());
        out.assign(g_ret.begin(), g_ret.begin() + (long)k);
        g_ret.erase(g_ret.begin(), g_ret.begin() + (long)k);
    }
    for (const auto &e : out)
        release_to_fw(e.data(), 1);
    return (uint32_t)out.size();
}

void clear_returns()
{
    std::lock_guard<std::mutex> g(g_ret_lock);
    g_ret_held = false;
    g_ret.clear();
}

uint32_t held_count()
{
    std::lock_guard<std::mutex> g(g_ret_lock);
    return (uint32_t)g_ret.size();
}

namespace {

bool ctl_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_ret_lock);
    if (addr == CTL_RET_HOLD) {
        *value = (uint32_t)g_ret.size();
        return true;
    }
    if (addr != CTL_RET_KINDS)
        return false;
    // Held kinds 6 and 10 read as 0x440.
    uint32_t kinds = 0;
    for (const auto &e : g_ret)
        kinds |= 1u << (e[1] >> 28);
    *value = kinds;
    return true;
}

bool ctl_write(uint32_t addr, uint32_t value, void *)
{
    // A write to the kinds word is accepted and changes nothing.
    if (addr != CTL_RET_HOLD)
        return addr == CTL_RET_KINDS;
    if (value != 0) {
        hold_fw_returns(true);
        return true;
    }
    // Holding stops before the list is emptied; in the other order, a buffer queued in between
    // would be left on the list.
    hold_fw_returns(false);
    (void)release_held();
    return true;
}

}  // namespace

uint32_t ring14_post(const uint32_t *words, uint32_t n)
{
    const uint32_t w = hw_srng::post(WBM_REL_RING14_GROUP, words, n);
    if (w != 0)
        hw_model::pulse_line(RING14_LINE);
    return w;
}

}  // namespace hw_wbm
