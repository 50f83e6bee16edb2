/*
 * The eDPD calibration accelerator in the hardware model: the start bit of
 * CTRL_1_L and the status word.  After a start the status reads without
 * its done bit (bit 8) up to the poll a test chooses and with it from then
 * on (or never); a test may also set the slow-read bit 0 with the done
 * bit.  The block keeps the capture's bus address of each start.
 *
 * Callers: image threads through hwio and tests.
 */
#pragma once

#include <cstdint>

#include "chips/int/edpd.h"

namespace hw_edpd_acc {

constexpr uint32_t NEVER = 0xFFFFFFFFu;

bool install();
void uninstall();
void done_after(uint32_t polls);
void slow_read(bool on);
uint32_t starts();
/* The status word the firmware wrote last before the start. */
uint32_t status_at_start();
uint64_t capture_bus();
/* Stores result entry e (real and imaginary, 55 bits each). */
void result(uint32_t e, int64_t re, int64_t im);

}  // namespace hw_edpd_acc
