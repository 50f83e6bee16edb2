/*
 * The CCE in the hardware model (hw_mac_cce.h).  The committed rule set is
 * taken under one mutex by the control register's write hook; the rule
 * words and valid bits it copies are read from the store.
 */
#include "hw/hw_mac_cce.h"

#include <array>
#include <mutex>

#include "hw/hw_model.h"

namespace hw_mac_cce {
namespace {

// Models commits as a snapshot: ctrl_write copies the rules, group bits and super rules out of the
// register store on a commit edge, and the active accessors return that copy under g_lock. get()
// reads the store directly, so it shows edits not yet committed. install() must come first, since
// it registers the write hook.
std::mutex g_lock;
bool g_installed = false;
std::array<rule, CCE_RULES> g_active{};
uint32_t g_active_groups = 0;
std::array<super_rule, CCE_GROUPS> g_active_super{};
uint32_t g_commits = 0;

rule stored(uint32_t n)
{
    if (n >= CCE_RULES)
        return rule{};
    // Valid bits span two 32-bit words: rule 37 is bit 5 of the HI word.
    const uint32_t valid = hw_model::peek(n < 32 ? CCE_RULE_VALID_LO : CCE_RULE_VALID_HI);
    return rule{hw_model::peek(CCE_RULE_LSB(n)), hw_model::peek(CCE_RULE_MSB(n)), ((valid >> (n % 32)) & 1u) != 0};
}

bool ctrl_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t old = hw_model::peek(addr);
    hw_model::poke(addr, value);
    // Hold is tested in the old value, so one write raising hold and commit together from 0 takes
    // nothing. Commit must be cleared before another can count.
    if ((old & CCE_CTRL_HOLD) == 0 || (old & CCE_CTRL_COMMIT) != 0 || (value & CCE_CTRL_COMMIT) == 0)
        return true;
    for (uint32_t n = 0; n < CCE_RULES; n++)
        g_active[n] = stored(n);
    g_active_groups = hw_model::peek(CCE_GROUP_VALID);
    for (uint32_t n = 0; n < CCE_GROUPS; n++)
        for (uint32_t w = 0; w < CCE_SUPER_RULE_WORDS; w++)
            g_active_super[n][w] = hw_model::peek(CCE_SUPER_RULE(n, w));
    g_commits++;
    return true;
}

void set_bit(uint32_t addr, uint32_t bit, bool on)
{
    const uint32_t v = hw_model::peek(addr);
    hw_model::poke(addr, on ? v | bit : v & ~bit);
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    // A repeated install also resets the snapshot and releases held bits, but leaves the rule
    // registers alone.
    g_active.fill(rule{});
    g_active_groups = 0;
    g_active_super.fill(super_rule{});
    g_commits = 0;
    for (uint32_t i = 0; i < 2; i++) {
        set_bit(DMAC_WLAN_STATUS(i), DMAC_WLAN_RXOLE_IDLE, true);
        set_bit(DMAC_WLAN_PPDU_END(i), DMAC_WLAN_PPDU_END_BIT, true);
    }
    if (g_installed)
        return true;
    // On failure the flag stays false, so a later install() tries again.
    g_installed = hw_model::add_block({"cce_ctrl", CCE_CTRL, 4, nullptr, ctrl_write, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    // The last snapshot stays readable until the next install().
    hw_model::remove_block(CCE_CTRL);
    g_installed = false;
}

rule get(uint32_t n) { return stored(n); }

rule active(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    return n < CCE_RULES ? g_active[n] : rule{};
}

uint32_t active_groups()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_active_groups;
}

super_rule active_super_rule(uint32_t n)
{
    std::lock_guard<std::mutex> g(g_lock);
    return n < CCE_GROUPS ? g_active_super[n] : super_rule{};
}

uint32_t commits()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_commits;
}

void hold_ole_busy(uint32_t i, bool held)
{
    // The bit means idle, so holding busy clears it; other instances are ignored.
    if (i < 2)
        set_bit(DMAC_WLAN_STATUS(i), DMAC_WLAN_RXOLE_IDLE, !held);
}

void hold_ppdu_end(uint32_t i, bool held)
{
    if (i < 2)
        set_bit(DMAC_WLAN_PPDU_END(i), DMAC_WLAN_PPDU_END_BIT, !held);
}

}  // namespace hw_mac_cce
