/*
 * The eDPD accelerator's start and status with a chosen poll count.
 */
#include "hw/hw_edpd_acc.h"

#include <mutex>

#include "hw/hw_model.h"

namespace hw_edpd_acc {

namespace {

struct state {
    uint32_t after = 1, polls = 0, starts = 0, statusAtStart = 0;
    bool running = false, done = false, slow = false;
    uint64_t bus = 0;
};
std::recursive_mutex g_lock;
state g_st;
bool g_installed = false;

bool acc_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (addr != EDPD_CAL_ACC_STATUS_L)
        return false;
    uint32_t v = hw_model::peek(addr) & ~(EDPD_CAL_ACC_DONE | EDPD_CAL_ACC_SLOW_READ);
    if (g_st.running && !g_st.done) {
        g_st.polls++;
        if (g_st.after != NEVER && g_st.polls >= g_st.after)
            g_st.done = true;
    }
    if (g_st.done)
        v |= EDPD_CAL_ACC_DONE | (g_st.slow ? EDPD_CAL_ACC_SLOW_READ : 0u);
    *value = v;
    return true;
}

bool acc_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (addr == EDPD_CAL_ACC_CTRL_1_L && (value & EDPD_CAL_ACC_ACTIVE) && !g_st.running) {
        g_st.running = true;
        g_st.done = false;
        g_st.polls = 0;
        g_st.starts++;
        g_st.statusAtStart = hw_model::peek(EDPD_CAL_ACC_STATUS_L);
        g_st.bus = hw_model::peek(EDPD_CAL_ACC_CTRL_0_L);
    } else if (addr == EDPD_CAL_ACC_CTRL_1_L && !(value & EDPD_CAL_ACC_ACTIVE)) {
        g_st.running = false;
    }
    return false;
}

}  // namespace

bool install()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st = state();
    if (g_installed)
        return true;
    g_installed = hw_model::add_block({"edpd_acc", EDPD_CAL_ACC_BASE, 0x20u, acc_read, acc_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(EDPD_CAL_ACC_BASE);
    g_installed = false;
}

void done_after(uint32_t polls)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st.after = polls;
}
void slow_read(bool on)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_st.slow = on;
}
uint32_t starts()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.starts;
}
uint32_t status_at_start()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.statusAtStart;
}
uint64_t capture_bus()
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_st.bus;
}

void result(uint32_t e, int64_t re, int64_t im)
{
    const uint32_t a = EDPD_CAL_ACC_RESULT(e);
    const uint64_t m = (1ull << 55) - 1u;
    hw_model::poke(a, (uint32_t)((uint64_t)re & m));
    hw_model::poke(a + 4u, (uint32_t)(((uint64_t)re & m) >> 32));
    hw_model::poke(a + 8u, (uint32_t)((uint64_t)im & m));
    hw_model::poke(a + 12u, (uint32_t)(((uint64_t)im & m) >> 32));
}

}  // namespace hw_edpd_acc
