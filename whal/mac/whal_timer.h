/*
 * The MAC's general timers, watchdogs and hang thresholds, and the small
 * captures and markers of the error paths.
 *
 * 23 host timers, 6 firmware timers and 4 hardware timers (bit 6 of each
 * control register is the enable), the timer unit of the MAC window, three
 * watchdog units of two watchdogs each and the hang-detection thresholds
 * of fifteen blocks.  The WAL device layer stops and restarts the timers
 * around wake-on-wireless, arms the watchdogs and toggles the thresholds
 * for fault injection; the MAC error handling and the WAL's scheduler
 * watchdog handler disarm the watchdogs (whal_wdog_disarm, whal_hwsch.h).
 * No lock: the registers are written from the WAL's thread and from the
 * error paths on the MAC's interrupt thread.  Registers of MAC 0 or MAC 1
 * are chosen by the handle's PMAC.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define WHAL_HOST_TIMERS 23u
#define WHAL_FW_TIMERS 6u
#define WHAL_HW_TIMERS 4u
#define WHAL_TIMER_ENABLE_BIT 6u
#define WHAL_WDOG_UNITS 3u
#define WHAL_WDOG_LIMIT 0x140000u
#define WHAL_WDOG_CTRL 16u
#define WHAL_HANG_BLOCKS 15u

/* Bit 6 of the timer's control register; 0 for an index without one.
 * The set writes nothing for such an index. */
uint32_t whal_host_timer_get_enable(uint32_t index, const whal_dev *dev);
void whal_host_timer_set_enable(uint32_t index, uint32_t enable, const whal_dev *dev);
uint32_t whal_fw_timer_get_enable(uint32_t index, const whal_dev *dev);
void whal_fw_timer_set_enable(uint32_t index, uint32_t enable, const whal_dev *dev);
uint32_t whal_hw_timer_get_enable(uint32_t index);
/* Setting hardware timer 2 also records the millisecond time. */
void whal_hw_timer_set_enable(uint32_t index, uint32_t enable);
uint64_t whal_hw_timer2_set_ms(void);

/* The timer unit of the MAC window (0xC6AC): bit 7 (index 0) or bit 8
 * (index 1); 0 for other indices. */
uint32_t whal_timer_unit_get(uint32_t index, const whal_dev *dev);
/* Bit 0 = on, then bit 7 (index 0) or bit 8 (index 1) = on; other indices
 * write nothing. */
void whal_timer_unit_set(uint32_t index, uint32_t on, const whal_dev *dev);
/* The first (a) or second (b) configuration register of timer unit 0, 1
 * or 2: bit 16 enable, bits 0-15 count, bits 17-19 mode; other units are
 * ignored. */
void whal_timer_unit_cfg_a(uint32_t unit, uint32_t enable, uint32_t count, uint32_t mode, const whal_dev *dev);
void whal_timer_unit_cfg_b(uint32_t unit, uint32_t enable, uint32_t count, uint32_t mode, const whal_dev *dev);

/* Arms watchdog A (which non-zero) or B of unit 0, 1 or 2: limit, control
 * and enable, and the unit's armed flag. */
void whal_wdog_arm(whal_dev *dev, uint32_t unit, uint32_t which);
/* Bit 0 of the enable register of watchdog A or B (0 for other units). */
uint32_t whal_wdog_get_a(uint32_t unit, const whal_dev *dev);
uint32_t whal_wdog_get_b(uint32_t unit, const whal_dev *dev);

/* The fault (set) or normal (restore) value of every block whose bit is
 * set in mask (bits 0-14), then the two flags: A cleared by a setting and
 * set by a restore of block 2 or 3; B set by a setting and cleared by a
 * restore of block 5, 10, 12 or 13. */
void whal_hang_fault_set(whal_dev *dev, uint32_t mask);
void whal_hang_fault_restore(whal_dev *dev, uint32_t mask);
struct whal_hang_flags {
    uint8_t a; /* 1 at start */
    uint8_t b;
};
whal_hang_flags *whal_hang_flags_get(void);

/* The register captures of the MAC error interrupt handling: six 16-bit
 * values of 0xE5A3F008-0xE5A3F01C; four indirect captures through the
 * selector 0xE5A3C430 (selectors 0-3) and the data words 0xE5A3C434
 * (first) and 0xE5A3C438 (second). */
struct whal_capture_rec {
    uint32_t selector;
    uint32_t second;
    uint32_t first;
};
void whal_capture_regs_a(void);
void whal_capture_regs_b(void);
const uint16_t *whal_capture_a_get(void);
const whal_capture_rec *whal_capture_b_get(void);

/* Once per image life: when MAC 0 has a PHY context, 0x1CAFE into the
 * word at 0x48020 of the PHY's register area; the done flag is set either
 * way. */
void whal_pd_exit_marker(void);
/* The hardware trace control of the WAL unit test: op 1 starts the tracer
 * (unless running), ops 3 and 5 stop it (when running), op 4 stops it
 * (when running) and resets the trace configuration; other ops do
 * nothing.  The control's state: 1 running, 0 stopped. */
void whal_hw_trace_ctrl(uint32_t op);
uint32_t whal_hw_trace_ctrl_state(void);
/* Bit 26 of window 0xC0BC of the MAC window at regs = on. */
void whal_set_rx_dbg_bit(uintptr_t regs, uint32_t on);
/* Records the idle state of the MAC's DMA engines into the debug trace
 * and the hardware tracer, runs the DMAC-common quiesce and sets the halt
 * bits. */
void whal_dmac_hang_snapshot(uint32_t mode);
uint32_t whal_dmac_hang_snapshots(void);
/* Trace event code of the snapshot's records (thread id in bits 8-12). */
#define WHAL_DMAC_HANG_TRACE 0x5000Fu
/* One hardware-tracer word of event 31 on the first MAC: kind << 27 |
 * value bits 0-26. */
void whal_hw_trace_word(uint32_t kind, uint32_t value);
