/*
 * The MAC's TSF counters and the system timer they are compared with.
 *
 * Read from any WLAN thread; a 64-bit TSF read holds the MAC's register
 * lock so that its two halves belong together.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

struct whal_dev;

/* TSF registers in the MAC window: index 0 or 1, low then high word. */
#define WHAL_TSF_LO_OFS(idx) (MAC_TSF0_LO_OFF + MAC_TSF_STEP * (idx))
#define WHAL_TSF_HI_OFS(idx) (MAC_TSF0_LO_OFF + 4u + MAC_TSF_STEP * (idx))
/* Offset to load (high word at +4) and the load-select register. */
#define WHAL_TSF_OFS_LOAD_OFS(idx) (MAC_TSF_OFS_LOAD0_OFF + MAC_TSF_STEP * (idx))
#define WHAL_TSF_OFS_SELECT_OFS MAC_TSF_LOAD_SEL_OFF
/* Offset in force (low word, high word at +4). */
#define WHAL_TSF_OFS_IN_FORCE_OFS(idx) (MAC_TSF_OFS_IN_FORCE0_OFF + MAC_TSF_STEP * (idx))
/* The free-running system timer the TSF report compares with (WLSX window). */
#define WHAL_ZTIMER_LO_ADDR ZTIMER_LO_ADDR

/* The 64-bit TSF idx (0 or 1); 0 for a null handle or an index above 1.  The
 * pair is read high, low, high, again while the two high reads differ, at
 * most three rounds. */
uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx);
/* The low word of TSF 1. */
uint32_t whal_get_tsf2_32(whal_dev *h);
/* The offset in force of TSF 1 when tsf_id is 1, else of TSF 0: high word
 * read first, then the low word, once. */
uint64_t whal_get_tsf_offset64(whal_dev *h, uint32_t tsf_id);
/* Loads an offset into TSF 0 or 1 (others ignored) under the register lock
 * (high word, low word, then the select), publishes it to the host's
 * scratch registers and, for TSF 1, recomputes the time-base deltas. */
void whal_set_tsf_offset(whal_dev *h, uint32_t tsf_id, uint32_t offset_lo, uint32_t offset_hi);
/* Writes offset, low word first, to the scratch registers the host
 * allocated for (mac_id, tsf_id); logs when it allocated none; nothing for
 * a MAC or TSF id above 1. */
void whal_publish_tsf_offset(uint32_t mac_id, uint64_t offset, uint32_t tsf_id);
/* Stores system time minus TSF 1, minus its low word and minus the global
 * TSF in the handle. */
void whal_update_time_deltas(whal_dev *h);
/* TSF 1 from the system clock and the stored delta, without a register
 * read. */
uint64_t whal_estimate_tsf2(whal_dev *h);
/* Logs the registers against the values estimated from system time. */
void whal_tsf_self_test(whal_dev *h);
/* The low word of the system timer. */
uint32_t whal_get_ztimer32(void);

/* The MAC's global TSF: a free-running 64-bit microsecond counter at
 * window 0x17660 (low) and 0x17664 (high), read under the register lock.
 * 0 for a null handle or one without a register window. */
#define WHAL_GLOBAL_TSF_LO_OFS MAC_GLOBAL_TSF_LO_OFF
#define WHAL_GLOBAL_TSF_HI_OFS MAC_GLOBAL_TSF_HI_OFF
uint64_t whal_get_global_tsf64(const whal_dev *h);
uint32_t whal_get_global_tsf32(const whal_dev *h);
/* The TQM timer (window 0x17680) and the MAC's sleep status (window
 * 0x17684, bit 0 asleep); 0 for a null handle or one without a window. */
#define WHAL_TQM_TIMER_OFS MAC_TQM_TIMER_OFF
#define WHAL_SLEEP_STATUS_OFS MAC_SLEEP_STATUS_OFF
uint32_t whal_get_tqm_timer(const whal_dev *h);
uint32_t whal_get_sleep_status(const whal_dev *h);

/* ---- TSF mode ------------------------------------------------------------- */

/* TSF mode operations: 2 and 3 bind TSF 0 or 1 (value: 1 station, 2 IBSS,
 * 0 access point), 4 IBSS up, 5 TSF pairing (value: pairing mode 0-6). */
#define WHAL_TSF_OP_TSF0 2u
#define WHAL_TSF_OP_TSF1 3u
#define WHAL_TSF_OP_IBSS_UP 4u
#define WHAL_TSF_OP_PAIRING 5u

void whal_tsf_mode_set(whal_dev *h, uint32_t op, uint32_t value);

/* The last calls of whal_tsf_mode_set, oldest first (a ring of 32). */
struct whal_tsf_mode_call {
    uint32_t mac_id;
    uint32_t op;
    uint32_t value;
};
#define WHAL_TSF_MODE_LOG 32u
uint32_t whal_tsf_mode_calls(whal_tsf_mode_call *out, uint32_t max);
void whal_tsf_mode_calls_clear(void);

/* ---- TSF synchronisation pulse ------------------------------------------- */

/* Sets and clears bit 29 of the TSF control register of BSS slot 0 or 1;
 * other slots are ignored. */
void whal_tsf_sync_pulse(whal_dev *h, uint32_t slot);
/* Pulses given to slot 0 or 1 of MAC mac_id (0 for others). */
uint32_t whal_tsf_sync_pulse_count(uint32_t mac_id, uint32_t slot);

/* ---- TSF set ---------------------------------------------------------------- */

/* Sets TSF idx (0 or 1) of the MAC to tsf; other indices are ignored. */
void whal_tsf_set(whal_dev *h, uint32_t idx, uint64_t tsf);
/* The last calls of whal_tsf_set, oldest first (a ring of 8); returns how
 * many were copied. */
struct whal_tsf_set_call {
    uint32_t mac_id;
    uint32_t idx;
    uint64_t tsf;
};
#define WHAL_TSF_SET_LOG 8u
uint32_t whal_tsf_set_calls(whal_tsf_set_call *out, uint32_t max);
void whal_tsf_set_calls_clear(void);
