/*
 * The MAC's reset pulses and latched counters (hw_mac_reset.h).
 */
#include "hw/hw_mac_reset.h"

#include <atomic>

#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"

namespace hw_mac_reset {
namespace {

std::atomic<bool> g_installed{false};
// Latch bits that stay set after a write. hold_latch changes them, latch_write reads them, and
// both install and uninstall zero them.
std::atomic<uint32_t> g_held{0};
std::atomic<uint32_t> g_pmac{0};
std::atomic<uint32_t> g_dmac{0};
/* The TSF counters and their offsets survive the PMAC reset. */
bool keep_tsf(uint32_t addr)
{
    const uint32_t off = addr - MAC_WINDOW;
    return (off >= 0x17630u && off < 0x17640u) || (off >= 0x17650u && off < 0x17660u) ||
           (off >= 0x17668u && off < 0x17678u);
}

bool ctrl_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t old = hw_model::peek(addr);
    hw_model::poke(addr, value);
    // Only bits going from 0 to 1 pulse a reset, so the old value has to be read before the poke.
    // With 0x02 stored, writing 0x22 gives rising 0x20: the DMAC reset runs and the PMAC reset
    // does not repeat.
    const uint32_t rising = value & ~old;
    if (rising & PMAC_RESET_BIT) {
        hw_model::clear_plain(MAC_WINDOW, MAC_WINDOW_SIZE, keep_tsf);
        hw_mac_cca::air_restart(); /* the channel counters count from 0 */
        g_pmac++;
    }
    if (rising & DMAC_RESET_BIT) {
        hw_model::clear_plain(RXDMA_RINGS, RXDMA_RINGS_SIZE, nullptr);
        g_dmac++;
    }
    return true;
}

bool latch_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t latch = LATCH_PN | LATCH_CNT12 | LATCH_RANGING_SEQ;
    // Drops the latch bits that are not held and stores all others as written. With g_held 1,
    // writing 7 stores 1.
    const uint32_t v = value & ~(latch & ~g_held.load());
    hw_model::poke(addr, v);
    return true;
}

}  // namespace

bool install()
{
    if (g_installed.exchange(true))
        return true;
    bool ok = hw_model::add_block({"soc_reset_ctrl", SOC_RESET_CTRL, 4, nullptr, ctrl_write, nullptr, nullptr});
    ok &= hw_model::add_block({"mac_latch", MAC_WINDOW + LATCH_CTRL, 4, nullptr, latch_write, nullptr, nullptr});
    g_held = 0;
    g_pmac = 0;
    g_dmac = 0;
    return ok;
}

void uninstall()
{
    if (!g_installed.exchange(false))
        return;
    hw_model::remove_block(SOC_RESET_CTRL);
    hw_model::remove_block(MAC_WINDOW + LATCH_CTRL);
    // The pulse counts stay readable after removal; the next install zeroes them.
    g_held = 0;
}

// Changes no register itself: a bit already stored stays until the next write of the latch
// register.
void hold_latch(uint32_t bits, bool held)
{
    if (held)
        g_held |= bits;
    else
        g_held &= ~bits;
}

uint32_t pmac_pulses() { return g_pmac; }
uint32_t dmac_pulses() { return g_dmac; }

}  // namespace hw_mac_reset
