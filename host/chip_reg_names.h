/*
 * The names of the integrated chip's registers and blocks, for decoders
 * that print register values (wlancrash on a crash dump's register
 * regions).
 *
 * The table is generated at build time from the chip headers
 * (the headers of chips/int/, by cmake/chip_reg_names.cmake): every constant of them
 * is an entry, its value the header's own constant, and a constant
 * function of the MAC index an entry for MAC 0 and one for MAC 1.  Only
 * entries whose value lies in the WLSX window are addresses; the lookups
 * ignore the rest (field shifts, masks, layout words).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct chip_reg_name {
    const char *name;
    uint32_t addr;
};
extern const chip_reg_name chip_int_reg_names[];
extern const size_t chip_int_reg_name_count;

/* The name of the register at the window address addr: a register's own
 * name before a block base that falls on it; "" when the headers name
 * nothing there. */
std::string chip_reg_name_at(uint32_t addr);
/* Where addr lies by name: "BLOCK_BASE+0xOFF" from the nearest block base
 * at or below it ("BLOCK_BASE" itself at offset 0); the bare address
 * when no base lies below it in the window. */
std::string chip_block_place(uint32_t addr);

}  // namespace host
