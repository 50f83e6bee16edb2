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
