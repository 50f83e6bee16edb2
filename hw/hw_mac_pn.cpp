/*
 * The MAC's packet-number snapshot register in the hardware model (see
 * hw_mac_pn.h).  The number and the counts are atomics; the two number
 * words live in the register store.
 */
#include "hw/hw_mac_pn.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_mac_pn {
namespace {

std::mutex g_lock;
uint32_t g_window = 0;
bool g_installed = false;
std::atomic<uint64_t> g_pn{0};
std::atomic<uint32_t> g_polls{0};
std::atomic<uint32_t> g_busy_left{0};
std::atomic<uint32_t> g_snaps{0};
std::atomic<uint32_t> g_reads{0};

bool ctrl_read(uint32_t addr, uint32_t *value, void *)
{
    if (addr - g_window != R_CTRL)
        return false;
    g_reads.fetch_add(1);
    uint32_t left = g_busy_left.load();
    while (left != 0 && !g_busy_left.compare_exchange_weak(left, left - 1)) {
    }
    *value = left != 0 ? 1u : 0u;
    return true;
}

bool ctrl_write(uint32_t addr, uint32_t value, void *)
{
    if (addr - g_window != R_CTRL)
        return false;
    if (value & 1u) {
        const uint64_t pn = g_pn.load();
        hw_model::poke(g_window + R_LO, (uint32_t)pn);
        hw_model::poke(g_window + R_HI, (uint32_t)(pn >> 32));
        g_busy_left.store(g_polls.load());
        g_snaps.fetch_add(1);
    }
    return true;
}

}  // namespace

bool install(uint32_t window)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed && g_window == window)
        return true;
    if (g_installed)
        hw_model::remove_block(g_window + R_CTRL);
    g_window = window;
    g_pn = 0;
    g_polls = 0;
    g_busy_left = 0;
    g_snaps = 0;
    g_reads = 0;
    g_installed = hw_model::add_block({"mac_pn", window + R_CTRL, 4, ctrl_read, ctrl_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        hw_model::remove_block(g_window + R_CTRL);
    g_installed = false;
}

void set_pn(uint64_t pn) { g_pn = pn; }
void set_busy_polls(uint32_t polls) { g_polls = polls; }
uint32_t snapshots() { return g_snaps.load(); }
uint32_t ctrl_reads() { return g_reads.load(); }

}  // namespace hw_mac_pn
