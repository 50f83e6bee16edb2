/*
 * The radio chip's register command engine (RRI) as the host reaches it
 * through its PCIe window: written 1 to its start register (0x1E4C000), it
 * runs the command buffer in the chip's DDR by bus address (start address
 * word at 0x1E4C004 as address / 4, end address at 0x1E5004C, high bits in
 * 0x1E50068) and ends at the end words 0xFF000000, 0, 0.  Commands are
 * pairs {word 0, word 1}: top byte 0x00 a plain write of word 1 to chip
 * offset (word 0 & 0xFFFFFF); 0x40 a masked write, three words {offset,
 * value & mask, ~mask}; 0x80 a read of word 1 registers from the offset on
 * into the result buffer (address / 4 at 0x1E50074); 0xA0 a compare-and-
 * mark, which the model only steps over; 0x91 at the marker register
 * 0xB6011C sets the result write offset.  The MAC's register-dump commands
 * run as well: top nibble 0x9 a read of n words (count bits 0-3 in word 0's
 * bits 24-27, bits 4-7 in word 1's, 0 for 256) to the result offset in word
 * 1's low 24 bits; top nibble 0x1 a masked write {offset, value & mask,
 * ~mask}.
 * At the end the engine writes 0xDEADBEEF into the result area's last word
 * (size at 0x1E5007C) and sets status bit 2 (0x1E5000C).
 *
 * A test sets error bits (mask 0x1C3) that every run raises in the status,
 * or the never-done mode, in which a run executes its commands but neither
 * sets bit 2 nor writes the marker.  The SNOC error log registers
 * (0x1E80010, 0x1E81028 to 0x1E8103C) are plain registers.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hw_chip {

constexpr uint32_t RRI_START = 0x01E4C000u, RRI_CMD_ADDR = 0x01E4C004u, RRI_CTRL = 0x01E4C008u;
constexpr uint32_t RRI_STATUS = 0x01E5000Cu, RRI_CUR_ADDR = 0x01E50010u;
constexpr uint32_t RRI_END_LO = 0x01E5004Cu, RRI_HIGH = 0x01E50068u, RRI_RES_HIGH = 0x01E50070u;
constexpr uint32_t RRI_RES_ADDR = 0x01E50074u, RRI_RES_SIZE = 0x01E5007Cu;
constexpr uint32_t RRI_ERROR_MASK = 0x1C3u;

/* The window's hook: true when offset is the engine's start register and
 * the write was taken. */
bool rri_host_write(uint32_t offset, uint32_t value);

void rri_set_errors(uint32_t bits);
void rri_set_never_done(bool on);
/* {chip offset, value} of every register write the runs made, in order;
 * and back to no errors, done mode and an empty log. */
std::vector<std::pair<uint32_t, uint32_t>> rri_writes();
uint32_t rri_runs();
/* The command words of every run, in order, each from its start address up
 * to and with the end word (or the end address). */
std::vector<std::vector<uint32_t>> rri_programs();
/* The registers every run read, in order: each span a run of words from a
 * chip offset on, reads that go on where the previous one ended merged.
 * The trace names each run's first 32 spans after its summary line. */
struct rri_span {
    uint32_t offset, words;
};
std::vector<std::vector<rri_span>> rri_read_spans();
void rri_reset();

}  // namespace hw_chip
