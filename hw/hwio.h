/*
 * Register access.  Image code reaches every hardware register through these
 * two calls with the register's 32-bit address; the hardware model serves
 * them (a doorbell write starts an engine, an interrupt register raises a
 * signal).  Register windows stay inaccessible memory, so a stray direct
 * access faults at once.
 */
#pragma once

#include <cstdint>

uint32_t hwio_read(uint32_t addr);
void hwio_write(uint32_t addr, uint32_t value);
/* Read-modify-write of the bits in mask. */
void hwio_write_masked(uint32_t addr, uint32_t mask, uint32_t value);

/*
 * Where the image finds its chip's WLSX window.  The firmware addresses
 * every register as the integrated chip lays it out (chips/int/: the window
 * at WLSX_BASE_ADDR); an access inside that window reaches base + its
 * offset instead.  The integrated image keeps the fixed window (base =
 * WLSX_BASE_ADDR, the default); an image that runs the same program on an
 * attached chip sets the base the chip's driver reports, once at start,
 * before any other thread touches a register.  Accesses outside the window
 * are never moved.
 */
void hwio_set_window(uint32_t base);
uint32_t hwio_window(void);
