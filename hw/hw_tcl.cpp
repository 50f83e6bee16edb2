/*
 * TCL model.  See hw_tcl.h.
 */
#include "hw/hw_tcl.h"

#include <mutex>

#include "hw/hw_model.h"
#include "hw/hw_srng.h"

namespace hw_tcl {
namespace {

std::mutex g_lock;
bool g_installed;
bool g_hold_status, g_hold_ack, g_hold_credit, g_idle_done, g_credited;
std::vector<uint32_t> g_cmds;
uint32_t g_output_held;

constexpr uint32_t k_req_mask = 0x378u;
constexpr uint32_t k_cmd_words = 5;
constexpr uint32_t k_status_words = 8;

void take_cmd(uint32_t, const uint32_t *e, uint32_t words, void *)
{
    uint32_t cmd[k_cmd_words] = {};
    for (uint32_t i = 0; i < k_cmd_words && i < words; i++)
        cmd[i] = e[i];
    bool hold;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_cmds.insert(g_cmds.end(), cmd, cmd + k_cmd_words);
        hold = g_hold_status;
    }
    if (hold)
        return;
    uint32_t st[k_status_words] = {};
    st[0] = cmd[3];
    st[1] = (cmd[1] >> 8) & 0xFu;
    hw_srng::post(hw_srng::TCL_STATUS_GROUP0, st, 1);
}

bool ctrl_read(uint32_t addr, uint32_t *value, void *)
{
    uint32_t v = hw_model::peek(addr) & ~(0x37800u | (1u << 19));
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_hold_ack)
        v |= (v & k_req_mask) << 8;
    if (g_idle_done)
        v |= 1u << 19;
    *value = v;
    return true;
}

bool ctrl_write(uint32_t, uint32_t, void *) { return false; }

bool credit_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_credited || g_hold_credit || addr == CREDIT)
        return false;
    *value = addr == CREDIT_STAT_B ? 8u : 0x08080808u;
    return true;
}

bool credit_write(uint32_t addr, uint32_t value, void *)
{
    if (addr != CREDIT)
        return false;
    hw_model::poke(addr, value);
    std::lock_guard<std::mutex> g(g_lock);
    g_credited = true;
    return true;
}

}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_installed)
            return;
        g_installed = true;
    }
    hw_model::add_block({"tcl-ctrl", CTRL, 4, ctrl_read, ctrl_write, nullptr});
    hw_model::add_block({"tcl-credit", CREDIT, 12, credit_read, credit_write, nullptr});
    hw_srng::set_taker(hw_srng::TCL_DATA_GROUP0, take_cmd, nullptr);
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        g_installed = false;
    }
    hw_srng::set_taker(hw_srng::TCL_DATA_GROUP0, nullptr, nullptr);
    hw_model::remove_block(CTRL);
    hw_model::remove_block(CREDIT);
    clear();
}

void hold(answer a, bool held)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (a == answer::status)
        g_hold_status = held;
    else if (a == answer::ack)
        g_hold_ack = held;
    else
        g_hold_credit = held;
}

void set_idle_done(bool done)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_idle_done = done;
}

uint32_t output(const uint32_t *words, uint32_t n)
{
    constexpr uint32_t k_output_hold = (1u << 3) | (1u << 4) | (1u << 5);
    if ((hw_model::peek(CTRL) & k_output_hold) == k_output_hold) {
        std::lock_guard<std::mutex> g(g_lock);
        g_output_held += n;
        return 0;
    }
    return hw_srng::post(hw_srng::TCL_STATUS_GROUP1, words, n);
}

uint32_t output_held()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_output_held;
}

std::vector<uint32_t> commands()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_cmds;
}

void clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_cmds.clear();
    g_output_held = 0;
    g_hold_status = g_hold_ack = g_hold_credit = g_idle_done = g_credited = false;
}

}  // namespace hw_tcl
