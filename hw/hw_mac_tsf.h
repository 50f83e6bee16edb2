/*
 * The MAC's TSF counters and TBTT timers in the hardware model (MAC 0's
 * window at 0xE5A80000).
 *
 * TSF 0 (0x17650/0x17654) and TSF 1 (0x17658/0x1765C) read as the global
 * TSF (hw_mac_xmit, microseconds of the Kora clock) plus the offset in force
 * of that TSF, shown at 0x17668/0x1766C and 0x17670/0x17674.  Writing 0 or
 * 1 to the load-select register 0x17640 puts the offset pair last written
 * for that TSF (0x17630/0x17634 or 0x17638/0x1763C) in force; any other
 * value loads nothing.  A read of a next-TBTT pair (TBTT 0 at 0x175AC/0x175B0
 * with period 0x175B4/0x175B8 on TSF 0, TBTT 1 at 0x175EC/0x175F0 with period
 * 0x175F4/0x175F8 on TSF 1) first steps the target by whole periods past the
 * TSF once the TSF has passed it; a zero period leaves it where it is.  Every
 * counter read applies the MAC's read step (hw_mac_xmit::set_tsf_read_step).
 * Everything else in the range is plain storage.
 *
 * install() adds the block; the image installs it at start, and unit tests
 * that poke TSF registers as plain storage leave it out.  Callers: image
 * threads through hwio, tests from any thread.
 */
#pragma once

#include <cstdint>

namespace hw_mac_tsf {

constexpr uint32_t MAC_WINDOW = 0xE5A80000u;

/* Claims the TSF and TBTT registers (idempotent); offsets in force 0. */
bool install();
void uninstall();
/* TSF id (0 or 1) reads value from now on: its offset in force becomes
 * value minus the global TSF. */
void set_tsf(uint32_t id, uint64_t value);
/* The offset in force of TSF id (0 or 1). */
uint64_t offset(uint32_t id);

}  // namespace hw_mac_tsf
