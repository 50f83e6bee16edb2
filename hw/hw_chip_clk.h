/*
 * The radio chip's clock and power control as the host reaches it through
 * its PCIe window, as far as the platform's clock bring-up polls it:
 *  - the indirect access port onto the register bank at 0x5C0000: a write
 *    of 0xB700E4 with bit 6 set stores the value word (0xB700FC) into the
 *    bank word that the index word (0xB700F8) names and sets the port's
 *    completion bit 31 of 0xB700E4; a write of 0 clears it;
 *  - the PLL's control word 0x1E40000: a write with the enable bit 0 set
 *    locks it (lock bit 31), unless a test has asked for misses, each of
 *    which leaves one enable unlocked; a write without bit 0 unlocks it;
 *  - the five clock roots' command registers (0xCB0040, 0xCB01DC,
 *    0xCB00F4, 0xCB00C8, 0xCB0130): their update bit 0 reads back clear
 *    at once, the update being done.
 * Every other register of the sequence (the power-switch word 0xB701C4
 * with its status bit 31, the branch clocks with their status bit 31) is a
 * plain register, whose bits read as written: cleared bits settle at once.
 *
 * A test forces bits of any register to read as it chooses (a power
 * switch that never settles, a port that never completes, a root that
 * never updates, a branch that never turns on).
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hw_chip {

constexpr uint32_t CLK_PORT_CTL = 0x00B700E4u, CLK_PORT_INDEX = 0x00B700F8u, CLK_PORT_VALUE = 0x00B700FCu;
constexpr uint32_t CLK_PORT_GO = 1u << 6, CLK_PORT_DONE = 1u << 31;
constexpr uint32_t CLK_BANK = 0x005C0000u;
constexpr uint32_t CLK_GDSC = 0x00B701C4u;
constexpr uint32_t CLK_PLL = 0x01E40000u, CLK_PLL_LOCK = 1u << 31;

/* The window's hooks: true when offset is one of the registers above that
 * behave on their own, and the access was served. */
bool clk_host_read(uint32_t offset, uint32_t *value);
bool clk_host_write(uint32_t offset, uint32_t value);

/* Reads of offset return the bits of mask from value, the others as
 * stored. */
void clk_force(uint32_t offset, uint32_t mask, uint32_t value);
/* The next n enables of the PLL do not lock. */
void clk_set_pll_misses(uint32_t n);
/* {bank offset, value} of every write through the indirect port, in
 * order; and back to no forced bits, no misses and an empty log. */
std::vector<std::pair<uint32_t, uint32_t>> clk_port_writes();
uint32_t clk_pll_enables();
void clk_reset();

}  // namespace hw_chip
