/*
 * The radio chip's clock and power control (see hw_chip_clk.h).  On the
 * target the port and the PLL take microseconds to finish; here each
 * finishes within the write that starts it, on the writer's thread.
 */
#include "hw/hw_chip_clk.h"

#include <map>
#include <mutex>

#include "hw/hw_chip.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// One lock covers the scripted state and the hooks' register steps, so a port write reads its
// index and value words and stores the result with no other hook call in between.
std::mutex g_lock;
std::map<uint32_t, std::pair<uint32_t, uint32_t>> g_forced; /* offset -> {mask, value} */
uint32_t g_pll_misses;
uint32_t g_pll_enables;
std::vector<std::pair<uint32_t, uint32_t>> g_port_writes;

constexpr uint32_t k_root_cmds[] = {0x00CB0040u, 0x00CB01DCu, 0x00CB00F4u, 0x00CB00C8u, 0x00CB0130u};

bool is_root_cmd(uint32_t offset)
{
    for (uint32_t r : k_root_cmds)
        if (r == offset)
            return true;
    return false;
}

// Index 3 names the word at CLK_BANK + 12, 0x005C000C. The bank word is stored before
// CLK_PORT_DONE is set, so a host that polls for completion finds the write finished.
void port_write_locked(uint32_t value)
{
    if ((value & CLK_PORT_GO) == 0) {
        reg_write(CLK_PORT_CTL, value & ~CLK_PORT_DONE);
        return;
    }
    uint32_t bank_off = CLK_BANK + 4 * reg_read(CLK_PORT_INDEX);
    uint32_t v = reg_read(CLK_PORT_VALUE);
    reg_write(bank_off, v);
    g_port_writes.push_back({bank_off, v});
    reg_write(CLK_PORT_CTL, value | CLK_PORT_DONE);
    kora_sim::trace("hw_chip: clock port write 0x%08x = 0x%08x", bank_off, v);
}

// Bit 31 of the written value is discarded; the script decides the lock. After
// clk_set_pll_misses(2), two enables leave it clear and the third sets it. Writes without bit 0
// use up no miss.
void pll_write_locked(uint32_t value)
{
    bool lock = false;
    if (value & 1u) {
        g_pll_enables++;
        if (g_pll_misses > 0)
            g_pll_misses--;
        else
            lock = true;
    }
    reg_write(CLK_PLL, lock ? value | CLK_PLL_LOCK : value & ~CLK_PLL_LOCK);
}

}  // namespace

// Only forced offsets are served, and the overlay never reaches the register file: with mask
// 0x80000000 and value 0, a stored 0x80000001 reads as 1 but stays stored.
bool clk_host_read(uint32_t offset, uint32_t *value)
{
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_forced.find(offset);
    if (it == g_forced.end())
        return false;
    *value = (reg_read(offset) & ~it->second.first) | (it->second.second & it->second.first);
    return true;
}

bool clk_host_write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (offset == CLK_PORT_CTL) {
        port_write_locked(value);
        return true;
    }
    if (offset == CLK_PLL) {
        pll_write_locked(value);
        return true;
    }
    if (is_root_cmd(offset)) {
        reg_write(offset, value & ~1u);
        return true;
    }
    return false;
}

void clk_force(uint32_t offset, uint32_t mask, uint32_t value)
{
    std::lock_guard<std::mutex> l(g_lock);
    // A second force of the same offset replaces the first, mask included.
    g_forced[offset] = {mask, value};
}

void clk_set_pll_misses(uint32_t n)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_pll_misses = n;
}

std::vector<std::pair<uint32_t, uint32_t>> clk_port_writes()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_port_writes;
}

uint32_t clk_pll_enables()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_pll_enables;
}

// The register file is not touched, so the PLL word keeps its lock bit.
void clk_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_forced.clear();
    g_pll_misses = 0;
    g_pll_enables = 0;
    g_port_writes.clear();
}

}  // namespace hw_chip
