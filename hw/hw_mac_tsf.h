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
 * The SWBA timer: while bit 1 of the timer control 0x1762c is set, the
 * model raises status bit 0 of the MAC's HWMLO block (summary bit 20 of
 * the per-MAC interrupt family, hw_mac_intr.h) when the TSF of the bound
 * TBTT (bit 1 of 0x17644: TBTT 1 and TSF 1, else TBTT 0 and TSF 0) reaches
 * SWBA next (0x175bc/0x175c0), and then adds the SWBA period (0x175c4/
 * 0x175c8) to SWBA next.  A clock that moved past several periods at once
 * gives one alert, at the last period due, as the one status bit would.
 * A zero period fires once and then waits for the image to write the
 * timer's registers again.  The timer follows the Kora clock through a
 * thread of the model that waits on it: under the virtual clock nothing
 * fires until a test advances it.  Each alert is kept in a timeline of
 * {SWBA next that fired, MAC} (the last TIMELINE_MAX).
 *
 * install() adds the block and starts the SWBA timer's thread (uninstall()
 * stops it); the image installs it at start, and unit tests that poke TSF
 * registers as plain storage leave it out.  Callers: image
 * threads through hwio, tests from any thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_mac_tsf {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;

/* The TQM timer (0x17680: the global TSF's low word) and the MAC's sleep
 * status (0x17684: bit 0 asleep, 0 at install, as last written). */
constexpr uint32_t TQM_TIMER_OFS = MAC_TQM_TIMER_OFF;
constexpr uint32_t SLEEP_STATUS_OFS = MAC_SLEEP_STATUS_OFF;

/* Claims the TSF and TBTT registers (idempotent); offsets in force 0 and
 * the timer control 0x1762c 0 (every timer off). */
bool install();
/* Removes the registers; the timers stop (timer control 0). */
void uninstall();
/* TSF id (0 or 1) reads value from now on: its offset in force becomes
 * value minus the global TSF. */
void set_tsf(uint32_t id, uint64_t value);
/* The offset in force of TSF id (0 or 1). */
uint64_t offset(uint32_t id);
/* What TSF id (0 or 1) reads now; 0 for another id. */
uint64_t tsf(uint32_t id);
/* What the TSF the SWBA timer is bound to reads now (TSF 1 when bit 1 of
 * 0x17644 is set, else TSF 0): the TSF the MAC stamps on the frames it
 * sends (hw_air.h). */
uint64_t bound_tsf();

/* The beacon time a beacon handed to the MAC now waits for, in µs of the
 * bound TSF, as the MAC sends its beacon at TBTT: while the SWBA timer and
 * the TBTT timer it is bound to both run (timer control bits 1 and 0, or 4
 * for TBTT 1), the first TBTT after the bound TSF, when it lies no further
 * ahead than each SWBA alert comes before its TBTT (SWBA next's distance
 * from the TBTT's next target, in whole periods): a beacon handed over
 * between an alert and its TBTT.  False otherwise: the block is not
 * installed, the timers are off, or the beacon comes at or after its TBTT
 * (a late beacon goes at once). */
bool beacon_time(uint64_t *tbtt);
/* The counter's tick at which the bound TSF reaches tsf (the current tick
 * when it has). */
uint64_t bound_tick(uint64_t tsf);

/* One SWBA alert: the SWBA next time that fired (µs of the bound TSF) and
 * the MAC. */
struct swba_alert {
    uint64_t tsf;
    uint32_t mac;
    friend bool operator==(const swba_alert &, const swba_alert &) = default;
};
constexpr size_t TIMELINE_MAX = 4096;
std::vector<swba_alert> swba_timeline();
void swba_timeline_clear();
/* How often the SWBA timer's thread has started its kernel timer (tests:
 * a wait for an alert is one start per look at the clock, not a spin). */
uint64_t swba_timer_starts();

}  // namespace hw_mac_tsf
