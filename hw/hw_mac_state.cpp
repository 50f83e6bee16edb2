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
bool g_status_own = false;
bool g_idle_own = false;
/* A status read on this thread latched the idle word for its next read of
 * the idle register. */
thread_local bool t_idle_latched = false;

void log_read(uint32_t addr, uint32_t v)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_log.size() >= READ_LOG_SIZE)
            g_log.erase(g_log.begin());
        g_log.push_back({addr, v});
    }
    kora_sim::trace("mac state read 0x%08x = 0x%08x", addr, v);
}

bool own_status_read(uint32_t addr, uint32_t *value, void *)
{
    *value = hw_model::peek(addr);
    return status_bits(addr, value);
}

bool own_idle_read(uint32_t addr, uint32_t *value, void *) { return idle_read(addr, value); }

bool state_write(uint32_t, uint32_t, void *) { return true; }

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    t_idle_latched = false;
    if (g_installed)
        return true;
    g_status_held.store(false);
    g_idle_held.store(false);
    g_log.clear();
    /* The receive model, when installed, owns the status register's address
     * and hands its reads here (status_bits); the scheduler model likewise
     * owns the idle register's address (idle_read). */
    g_status_own =
        hw_model::add_block({"mac_state", MAC_WINDOW + R_STATUS, 4, own_status_read, state_write, nullptr, nullptr});
    g_idle_own = hw_model::add_block({"mac_idle", MAC_WINDOW + R_IDLE, 4, own_idle_read, nullptr, nullptr, nullptr});
    g_installed = true;
    return true;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    t_idle_latched = false;
    if (!g_installed)
        return;
    if (g_status_own)
        hw_model::remove_block(MAC_WINDOW + R_STATUS);
    g_status_own = false;
    if (g_idle_own)
        hw_model::remove_block(MAC_WINDOW + R_IDLE);
    g_idle_own = false;
    g_installed = false;
}

bool status_bits(uint32_t addr, uint32_t *value)
{
    if (addr != MAC_WINDOW + R_STATUS || !g_installed)
        return false;
    *value = g_status_held.load() ? *value & ~STATUS_READY_BIT : *value | STATUS_READY_BIT;
    t_idle_latched = true;
    log_read(addr, *value);
    return true;
}

bool idle_read(uint32_t addr, uint32_t *value)
{
    if (addr != MAC_WINDOW + R_IDLE || !t_idle_latched || !g_installed)
        return false;
    t_idle_latched = false;
    *value = g_idle_held.load() ? (IDLE_READY >> 1) : IDLE_READY;
    log_read(addr, *value);
    return true;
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
