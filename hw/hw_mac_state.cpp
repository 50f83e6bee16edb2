/*
 * The MAC's channel-switch state registers of the hardware model (see
 * hw_mac_state.h).  One 4-byte block per register; the values are
 * computed at each read from the hold flags.
 */
#include "hw/hw_mac_state.h"

#include <atomic>
#include <mutex>

#include "hw/hw_model.h"
#include "kora/kora_sim.h"

namespace hw_mac_state {
namespace {

std::mutex g_lock;
bool g_installed = false;
std::atomic<bool> g_status_held{false};
std::atomic<bool> g_idle_held{false};
std::vector<read> g_log;

bool state_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t off = addr - MAC_WINDOW;
    uint32_t v = 0;
    if (off == R_STATUS)
        v = g_status_held.load() ? 0u : STATUS_READY_BIT;
    else
        v = g_idle_held.load() ? (IDLE_READY >> 1) : IDLE_READY;
    *value = v;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_log.size() >= READ_LOG_SIZE)
            g_log.erase(g_log.begin());
        g_log.push_back({addr, v});
    }
    kora_sim::trace("mac state read 0x%08x = 0x%08x", addr, v);
    return true;
}

bool state_write(uint32_t, uint32_t, void *) { return true; }

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        return true;
    g_status_held.store(false);
    g_idle_held.store(false);
    g_log.clear();
    bool ok = hw_model::add_block({"mac_state", MAC_WINDOW + R_STATUS, 4, state_read, state_write, nullptr});
    ok &= hw_model::add_block({"mac_idle", MAC_WINDOW + R_IDLE, 4, state_read, state_write, nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(MAC_WINDOW + R_STATUS);
    hw_model::remove_block(MAC_WINDOW + R_IDLE);
    g_installed = false;
}

bool hold_not_ready(uint32_t off, bool held)
{
    if (off == R_STATUS)
        g_status_held.store(held);
    else if (off == R_IDLE)
        g_idle_held.store(held);
    else
        return false;
    return true;
}

std::vector<read> read_log()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_log;
}

void read_log_clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_log.clear();
}

}  // namespace hw_mac_state
