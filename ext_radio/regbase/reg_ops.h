/*
 * The attached build's small register operations, each one read-modify-
 * write (or whole-word write) of registers at offsets of the attached
 * chip's space (wlsx_base + offset).  A module's member names its register,
 * field and values and calls the shape here.  No lock: the callers
 * serialise as the integrated build's inline sequences do.
 */
#pragma once

#include <cstdint>

/* Bits shift .. shift + width - 1 of the register get the low width bits
 * of value. */
void reg_rmw_field(uint32_t ofs, uint32_t shift, uint32_t width, uint32_t value);
/* Two read-modify-writes of bit `bit`: clear then set (rising), or set
 * then clear (a pulse).  The bit ends set after a rising edge and clear
 * after a pulse, whatever it was before. */
void reg_pulse_bit(uint32_t ofs, uint32_t bit, bool rising);
/* The selector picks one register of the list; a selector past it makes
 * no access.  Returns 1 when it wrote. */
int reg_rmw_field_sel(const uint32_t *ofs_list, uint32_t n, uint32_t sel, uint32_t shift, uint32_t width,
                      uint32_t value);
/* The register first + 4 * index for index up to limit (inclusive); a
 * larger index makes no access.  Returns 1 when it wrote. */
int reg_rmw_field_idx(uint32_t first, uint32_t limit, uint32_t index, uint32_t shift, uint32_t width, uint32_t value);
/* Nothing when flags share no bit with test_mask; else new = (old AND
 * keep_mask) OR value at ofs.  Returns 1 when it wrote. */
int reg_write_masked(uint32_t flags, uint32_t test_mask, uint32_t ofs, uint32_t keep_mask, uint32_t value);
/* Bits shift .. shift + width - 1 of the register. */
uint32_t reg_read_field(uint32_t ofs, uint32_t shift, uint32_t width);
