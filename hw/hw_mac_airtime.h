/*
 * The MAC's per-vdev airtime counters in the hardware model: an index
 * register (offset 0x1D0E0 of a MAC register window) selects a vdev of
 * the MAC (its MAC vdev index, 0 to 47), and three registers read that
 * vdev's counters: a 28-bit counter (0x1D0E4) and a 36-bit one (low 32
 * bits at 0x1D0E8, bits 32-35 in bits 0-3 of 0x1D0EC).  Both wrap as the
 * hardware's do.  Both count the microseconds of air time of the PPDUs
 * MAC 0 sends with the vdev's tag (chips/int/mac.h,
 * MAC_VDEV_AIRTIME_TAG_VALID): the air's counting adds them
 * (hw_mac_cca::air_frame); they differ only in their widths.  Tests add
 * to them too.  A read with an index above 47 selected reads 0.  Callers:
 * the air's model with its locks held, tests, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

namespace hw_mac_airtime {

constexpr uint32_t R_INDEX = MAC_VDEV_AIRTIME_INDEX_OFF;
constexpr uint32_t R_CNT28 = MAC_VDEV_AIRTIME_CNT28_OFF;
constexpr uint32_t R_CNT36_LO = MAC_VDEV_AIRTIME_CNT36_LO_OFF;
constexpr uint32_t R_CNT36_HI = MAC_VDEV_AIRTIME_CNT36_HI_OFF;
constexpr uint32_t VDEVS = MAC_VDEV_AIRTIME_VDEVS;
constexpr uint32_t MASK28 = MAC_VDEV_AIRTIME_MASK28;
constexpr uint64_t MASK36 = MAC_VDEV_AIRTIME_MASK36;

/* Claims the four registers of the MAC window at window (idempotent for
 * the same window); every counter 0, index 0. */
bool install(uint32_t window);
void uninstall();
/* Adds to vdev's counters (wrapping); an index out of range changes
 * nothing. */
void add(uint32_t vdev, uint32_t delta28, uint64_t delta36);
/* Reads of a counter register since install. */
uint32_t reads();

}  // namespace hw_mac_airtime
