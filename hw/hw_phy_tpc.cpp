/*
 * PHY 0's TPC block (see hw_phy_tpc.h).
 */
#include "hw/hw_phy_tpc.h"

#include <mutex>

#include "hw/hw_model.h"

namespace hw_phy_tpc {

namespace {

constexpr uint32_t START_BIT = 1u << 17;

struct state {
    uint32_t after = 1, count = 0, result = 0, started = 0, ended = 0;
};

std::mutex g_lock;
state g_st;
bool g_installed = false;

bool tpc_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t v = hw_model::peek(addr);
    if ((v & START_BIT) != 0) {
        g_st.count++;
        if (g_st.after != NEVER && g_st.count >= g_st.after) {
            v &= ~START_BIT;
            hw_model::poke(addr, v);
            hw_model::poke(CAL_RESULT, g_st.result);
            g_st.ended++;
        }
    }
    *value = v;
    return true;
}

bool tpc_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if ((value & START_BIT) != 0 && (hw_model::peek(addr) & START_BIT) == 0) {
        g_st.count = 0;
        g_st.started++;
    }
    hw_model::poke(addr, value);
    return true;
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st = state{};
    if (g_installed)
        return true;
    g_installed = hw_model::add_block({"phy_tpc_cal", CAL_CFG, 4u, tpc_read, tpc_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        hw_model::remove_block(CAL_CFG);
    g_installed = false;
}

void cal_polls(uint32_t reads)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st.after = reads;
}

void cal_result(uint32_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st.result = value;
}

uint32_t cals_started()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st.started;
}

uint32_t cals_ended()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st.ended;
}

}  // namespace hw_phy_tpc
