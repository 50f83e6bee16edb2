/*
 * The radio chip's temperature-sensor controller and its fuse block, as
 * the host reaches them through its PCIe window (chips/pcie/tsens.h).
 *
 * The controller: each channel's status register (TM +0x0A0 + 4 x ch)
 * reads the temperature a test set, with the valid bit 21 unless the test
 * said the reading is invalid; a test may instead give a sequence of
 * readings that successive reads return (the last one stays).  Setting a
 * temperature, or writing a threshold or a mask, compares each enabled
 * channel (SROT +0x004 bits 3-18, with the enable bit 0) against its TM
 * thresholds: at or below the lower, at or above the upper threshold sets
 * the channel's status bit and raises line 209 of the interrupt engine
 * unless the channel is masked; at or above the critical threshold does so
 * with line 207.  The clear registers clear the status bits written as
 * ones; bit 31 of the critical clear clears the watchdog status.  The
 * debug-bus value reads 0xDB000000 | the select.  Every other register
 * (the watchdog count a test writes among them) is plain storage.
 *
 * The fuse block: the fuse words are plain words a test writes.  A write
 * to the fused value's two words takes effect only while programming is
 * on (the programming timer at 160 and the supply enabled); every write to
 * the programming registers and the value words is logged in order.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hw_chip {

struct tsens_reading {
    int32_t deci_c;
    bool valid;
};

/* Channel ch of controller 0 reads deci_c (valid) from now on. */
void tsens_set_temp(uint32_t ch, int32_t deci_c, bool valid = true);
/* Successive reads of channel ch return these readings, then the last. */
void tsens_set_readings(uint32_t ch, const std::vector<tsens_reading> &readings);
/* Status-register reads of channel ch since the last reset. */
uint32_t tsens_status_reads(uint32_t ch);
/* Lines raised since the last reset: upper/lower (209) and critical (207). */
uint32_t tsens_irq_count(uint32_t line);
/* {chip offset, value} of the writes to the fuse block's programming and
 * value registers, in order. */
std::vector<std::pair<uint32_t, uint32_t>> fuse_writes();
/* Forgets the controller's state (temperatures, logs; the registers go back
 * to zero) and the fuse log. */
void tsens_reset();

/* The host's accesses through a window (hw_chip.cpp). */
bool tsens_host_read(uint32_t offset, uint32_t *value);
bool tsens_host_write(uint32_t offset, uint32_t value);

}  // namespace hw_chip
