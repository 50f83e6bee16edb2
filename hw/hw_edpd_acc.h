/*
 * The eDPD calibration accelerator in the hardware model: the start bit of
 * CTRL_1_L and the status word.  After a start the status reads without
 * its done bit (bit 8) up to the poll a test chooses and with it from then
 * on (or never); a test may also set the slow-read bit 0 with the done
 * bit.  The block keeps the capture's bus address of each start.
 *
 * At a start it reads the capture (12288 samples) by that bus address and
 * computes what the firmware solves: per 3072-sample chunk, over the window
 * positions the delays leave, each kernel's basis value from the loop-back
 * samples of its factor taps (DC removal and the three-term receive-IQ
 * correction applied when programmed), and the sums of phi_i conj(phi_j)
 * (lower triangle, column order) and conj(phi_i) x target (the transmit
 * sample at the reference tap x 8192).  The real block keeps 55-bit sums:
 * here they are kept in double and stored with their low 8 bits dropped,
 * which scales matrix and right-hand side alike.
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
