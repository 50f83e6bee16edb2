/*
 * The MAC's TSF counters and the system timer they are compared with.
 *
 * Read from any WLAN thread; a 64-bit TSF read holds the MAC's register
 * lock so that its two halves belong together.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* TSF registers in the MAC window: index 0 or 1, low then high word. */
#define WHAL_TSF_LO_OFS(idx) (0x24054u + 8u * (idx))
#define WHAL_TSF_HI_OFS(idx) (0x24058u + 8u * (idx))
/* The free-running system timer the TSF report compares with (WLSX window). */
#define WHAL_ZTIMER_LO_ADDR 0xE51C0040u

/* The 64-bit TSF idx (0 or 1) of the MAC; 0 for a null handle or an index
 * above 1. */
uint64_t whal_get_tsf64(whal_dev *h, uint32_t idx);
/* The low word of the system timer. */
uint32_t whal_get_ztimer32(void);

/* The MAC's global TSF: a free-running 64-bit microsecond counter at
 * window 0x17660 (low) and 0x17664 (high), read under the register lock.
 * 0 for a null handle or one without a register window. */
#define WHAL_GLOBAL_TSF_LO_OFS 0x17660u
#define WHAL_GLOBAL_TSF_HI_OFS 0x17664u
uint64_t whal_get_global_tsf64(const whal_dev *h);
uint32_t whal_get_global_tsf32(const whal_dev *h);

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
