/*
 * The integrated radio's temperature-sensor status block
 * (chips/int/tsens.h) in the hardware model.
 *
 * Each of the sixteen sensors has three status words; a word reads the
 * temperature set for it in its low 12 bits (signed tenths of a degree),
 * with the valid bit 21 while it holds a reading.  The global valid word
 * reads bit 0 while a test sets the flag.  The sensors hold no reading
 * after install (every word 0), so a radio nobody sets a temperature for
 * reads none.  The firmware's writes into the block change nothing; other
 * addresses of the block read 0.
 *
 * A test, the host's air message (AIR_TEMPERATURE) or the environment
 * sets the temperature.  Callers: image threads through hwio, the air's
 * link thread and tests, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/tsens.h"

namespace hw_tsens {

/* Temperatures a status word can hold, in tenths of a degree. */
constexpr int32_t DECI_MIN = -2048, DECI_MAX = 2047;

/* Claims the block (idempotent) and forgets every reading and the flag. */
bool install();
void uninstall();
/* Status word r of sensor s holds deci_c, with the valid bit when valid;
 * false (nothing changed) for a sensor, reading or temperature outside
 * the block's. */
bool set_reading(uint32_t s, uint32_t r, int32_t deci_c, bool valid = true);
/* Every word of every sensor holds deci_c (valid or not): the platform at
 * one temperature.  False (nothing changed) outside DECI_MIN..DECI_MAX. */
bool set_temperature(int32_t deci_c, bool valid = true);
/* No word holds a reading (every word 0) and the flag is clear. */
void clear();
void global_valid(bool on);
/* What status word r of sensor s reads (0 outside the block). */
uint32_t status_word(uint32_t s, uint32_t r);
/* What a scenario sets for a whole image through its environment (read
 * once, after install): HW_TSENS_TEMP=C, every sensor reads C degrees
 * (decimal, may be negative, tenths after a point: 41.5).  False, and
 * nothing changed, when the variable does not parse or is out of range;
 * true when it is not set. */
bool from_env();

}  // namespace hw_tsens
