/*
 * The MAC's per-vdev airtime counters in the hardware model (see
 * hw_mac_airtime.h).
 */
#include "hw/hw_mac_airtime.h"

#include <mutex>

#include "hw/hw_model.h"

namespace hw_mac_airtime {
namespace {

std::mutex g_lock;
bool g_installed = false;
uint32_t g_window = 0;
uint32_t g_index = 0;
uint32_t g_cnt28[VDEVS];
uint64_t g_cnt36[VDEVS];
uint32_t g_reads = 0;

bool reg_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t off = addr - g_window;
    if (off == R_INDEX) {
        *value = g_index;
        return true;
    }
    g_reads++;
    const bool ok = g_index < VDEVS;
    if (off == R_CNT28)
        *value = ok ? g_cnt28[g_index] : 0u;
    else if (off == R_CNT36_LO)
        *value = ok ? (uint32_t)g_cnt36[g_index] : 0u;
    else if (off == R_CNT36_HI)
        *value = ok ? (uint32_t)(g_cnt36[g_index] >> 32) : 0u;
    else
        return false;
    return true;
}

bool reg_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (addr - g_window == R_INDEX)
        g_index = value;
    /* The counters are read-only: a write changes nothing. */
    return true;
}

void clear()
{
    g_index = 0;
    g_reads = 0;
    for (uint32_t i = 0; i < VDEVS; i++) {
        g_cnt28[i] = 0;
        g_cnt36[i] = 0;
    }
}

}  // namespace

bool install(uint32_t window)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed && g_window == window)
        return true;
    if (g_installed)
        (void)hw_model::remove_block(g_window + R_INDEX);
    g_window = window;
    clear();
    g_installed = hw_model::add_block({"mac_airtime", window + R_INDEX, 16, reg_read, reg_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    uint32_t base;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
        base = g_window + R_INDEX;
    }
    (void)hw_model::remove_block(base);
    std::lock_guard<std::mutex> g(g_lock);
    clear();
}

void add(uint32_t vdev, uint32_t delta28, uint64_t delta36)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (vdev >= VDEVS)
        return;
    g_cnt28[vdev] = (g_cnt28[vdev] + delta28) & MASK28;
    g_cnt36[vdev] = (g_cnt36[vdev] + delta36) & MASK36;
}

uint32_t reads()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_reads;
}

}  // namespace hw_mac_airtime
