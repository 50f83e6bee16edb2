/*
 * The factory test's register access of the attached radio: commands 9
 * (register read) and 11 (register write) reach the attached chip through
 * its register base.
 *
 * A register address is either an offset into the chip's register space
 * (below its size) or an address inside the mapped space [base, base +
 * size); both name the same register.  Anything else, and an address
 * that is not a multiple of 4, is answered with status 4 and touches
 * nothing: a host command never reaches memory outside the chip's space.
 *
 * The handlers run on the factory test's thread through the TLV2 handler
 * slots (with the tone-plan handler of ftm_tone_plan_ext.h);
 * ftm_ext_handlers_install puts them there, called by the factory
 * test each time it registers its handlers (ftm_image_handlers_hook).
 */
#pragma once

#include <cstdint>

/* TLV2 command 11: {address, value}, 32-bit little-endian each, at any
 * alignment; answers response 12 with the status. */
void ftm_reg_write(void *area);
/* TLV2 command 9: {address}; answers response 10 with the status and the
 * register's value (0xDEADBEEF when refused). */
void ftm_reg_read(void *area);

/* The chip address of a register address; false when refused. */
bool ftm_ext_reg_addr(uint32_t addr, uint32_t *out);
/* The register's word for the test path, logging " Register ADDRESS=%x"
 * with its address; 0xDEADBEEF for a refused address. */
uint32_t hw_reg_read(uint32_t addr);

void ftm_ext_handlers_install(void);
/* Init group 1: makes the factory test register this build's handlers and
 * its static puncture step of the test channel set-up. */
void ftm_ext_install(void);
