/*
 * The radio subsystem's register window (WLSX, 0xE5000000, 0x1100000 bytes)
 * as the platform's start-up programs it.
 *
 * Every register of the window that no other block models is plain storage
 * of the model: it reads 0 until written and keeps what is written.  The
 * platform's hardware register initialisation also waits for status bits
 * that real hardware raises once it has acted on a command; as plain storage
 * they would never come up and every wait would spin to its bound (up to ten
 * million reads for a power domain).  This file models those registers:
 *  - the PLL control 0xB901C4: bit 31 (locked) follows bit 0 (enable);
 *  - the clock-gate control 0xB90308: written with bits 0-4 all set, it
 *    raises the four ready bits 15, 16, 18 and 19;
 *  - the clock-enable command registers 0xB80040 and 0xB800B8: bit 0 (update)
 *    reads clear again at once, the clock having taken its configuration;
 *  - the power-domain controls 0xB60220, 0xB60264, 0xB6017C and 0xB6012C:
 *    bit 31 (powered) is set while bits 0-1 (the collapse request) are 0,
 *    once the register has been written; a test may hold a domain off.
 * The status bits are read-only: what the image writes there is dropped.
 * Every write still reaches the write log as the image wrote it.
 *
 * The four control words at physical 0xA1028000, 0xA1029000, 0xA102A000 and
 * 0xA1034000 that the initialisation ends with lie outside the windows; hwio
 * keeps them as plain registers, which is all they are to the model.
 *
 * The blocks are added while the process loads (before any thread), so that
 * every executable that runs the platform's start-up sees them; hwio.cpp
 * references this file so that it is always linked.  The registers' values
 * live in the model's register store, so hw_model::reset() clears them with
 * the rest; a power domain held off stays so until the test releases it.
 */
#include <atomic>

#include "hw/hw_model.h"

/* Referenced by hwio.cpp: keeps this file in every executable that accesses
 * registers. */
extern const int hw_wlss_linked;
const int hw_wlss_linked = 1;

namespace hw_model {
namespace {

constexpr uint32_t PLL_CTRL = WLSS_BASE + 0xB901C4u;
constexpr uint32_t GATE_CTRL = WLSS_BASE + 0xB90308u;
constexpr uint32_t CLK_CMD0 = WLSS_BASE + 0xB80040u;
constexpr uint32_t CLK_CMD1 = WLSS_BASE + 0xB800B8u;

constexpr uint32_t PLL_LOCKED = 1u << 31;
constexpr uint32_t GATE_READY = (1u << 15) | (1u << 16) | (1u << 18) | (1u << 19);
constexpr uint32_t POWER_ON = 1u << 31;

constexpr uint32_t k_power[WLSS_POWER_DOMAINS] = {WLSS_BASE + 0xB60220u, WLSS_BASE + 0xB60264u,
                                                  WLSS_BASE + 0xB6017Cu, WLSS_BASE + 0xB6012Cu};
std::atomic<bool> g_power_stuck[WLSS_POWER_DOMAINS];

bool pll_write(uint32_t addr, uint32_t value, void *)
{
    value &= ~PLL_LOCKED;
    poke(addr, value | ((value & 1u) ? PLL_LOCKED : 0));
    return true;
}

bool gate_write(uint32_t addr, uint32_t value, void *)
{
    value &= ~GATE_READY;
    poke(addr, value | ((value & 0x1Fu) == 0x1Fu ? GATE_READY : 0));
    return true;
}

bool clk_cmd_write(uint32_t addr, uint32_t value, void *)
{
    poke(addr, value & ~1u);
    return true;
}

bool power_write(uint32_t addr, uint32_t value, void *ctx)
{
    uint32_t domain = (uint32_t)(uintptr_t)ctx;
    value &= ~POWER_ON;
    bool on = (value & 3u) == 0 && !g_power_stuck[domain].load();
    poke(addr, value | (on ? POWER_ON : 0));
    return true;
}

bool install()
{
    bool ok = add_block({"wlss_pll", PLL_CTRL, 4, nullptr, pll_write, nullptr});
    ok &= add_block({"wlss_gate", GATE_CTRL, 4, nullptr, gate_write, nullptr});
    ok &= add_block({"wlss_clk_cmd", CLK_CMD0, 4, nullptr, clk_cmd_write, nullptr});
    ok &= add_block({"wlss_clk_cmd", CLK_CMD1, 4, nullptr, clk_cmd_write, nullptr});
    for (uint32_t d = 0; d < WLSS_POWER_DOMAINS; d++)
        ok &= add_block({"wlss_power", k_power[d], 4, nullptr, power_write, (void *)(uintptr_t)d});
    return ok;
}

const bool g_installed = install();

}  // namespace

bool wlss_installed() { return g_installed; }

bool wlss_power_hold_off(uint32_t addr, bool off)
{
    for (uint32_t d = 0; d < WLSS_POWER_DOMAINS; d++) {
        if (k_power[d] == addr) {
            g_power_stuck[d].store(off);
            if (off)
                poke(addr, peek(addr) & ~POWER_ON);
            return true;
        }
    }
    return false;
}

}  // namespace hw_model
