/*
 * Register and memory access of the factory test: commands 9 (register
 * read), 11 (register write), 40 (memory write) and 42 (memory read).
 *
 * A register address names an offset in the radio's register window (an
 * address above 0x0BFFFFFF is first reduced by 0x0C000000); registers are
 * reached only through hwio, one aligned word at a time, and only inside
 * the window.  A memory address names memory of the image: the whole
 * range of words an access touches must lie inside one row of the
 * memory-region table (rows in the register window go through hwio).
 * Anything else is answered with status 4 and touches nothing.
 */
#pragma once

#include <cstdint>

#define FTM_MEM_MAX_BYTES 256u
#define FTM_MEM_ADDR_MAX 0x3EFFFFFEu
#define FTM_REG_ALIAS_BASE 0x0C000000u
#define FTM_REG_BAD_VALUE 0xDEADBEEFu

void regReadHandler(void *area);
void regWriteHandler(void *area);
void memWriteHandler(void *area);
void memReadHandler(void *area);

/* The window address of a register address the host names; false when it
 * is misaligned or outside the window. */
bool ftm_reg_window_addr(uint32_t addr, uint32_t *out);

/* Writes min(length, 256) bytes at address as whole words, keeping the
 * bytes of a partial word outside the range; false (nothing written) when
 * the words are not memory the image reaches. */
bool ftmMemWrite(uint32_t address, uint32_t length, const uint8_t *data);
