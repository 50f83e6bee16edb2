/*
 * Hardware multi-link reset: the fixed recipe that stops, cleans and
 * restarts the MAC's multi-link path to its partner chips (the WSI bridge,
 * its store-and-forward memory and the pointer forwarding of the six
 * multi-link rings) in place.
 *
 * A pause, then three phases of register writes and bounded busy-waits.
 * The WSI fast recovery runs the pause and phases 1 to 3 under MAC 0's
 * register lock; the recipe freeze runs the pause and phase 1, the recipe
 * unfreeze phases 2 and 3 (whal_mlo_wsi.cpp).  Every step is kept in the
 * hardware multi-link state and marked in the hardware tracer; a wait
 * that runs out writes a failure dump into the tracer and the recipe
 * carries on: the phases report nothing to their callers.  Two recipes
 * must never run at once (the SFM clear's read count is one global word);
 * the WSI code is their only caller.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* The tracer block of the markers. */
#define WHAL_HWMLO_TRACER_BLOCK 50u
#define WHAL_HWMLO_MARKER_WORD 0xF0u

/* Step codes that a time-out leaves as the step while its dump runs. */
#define WHAL_HWMLO_FAIL_FREEZE 6u
#define WHAL_HWMLO_FAIL_242B8 9u
#define WHAL_HWMLO_FAIL_24170 13u
#define WHAL_HWMLO_FAIL_243A0 16u
#define WHAL_HWMLO_FAIL_WSIB 19u
#define WHAL_HWMLO_FAIL_CLIENT6 28u
#define WHAL_HWMLO_FAIL_SFM 37u

/* One tracer record: (code << 12) | (value & 0xFFF); null dev: MAC 0. */
void whal_hwmlo_marker(whal_dev *dev, uint32_t code, uint32_t value);
/* Two records of code 0xF0: the low 16 bits of v, then the high 16. */
void whal_hwmlo_marker_word(whal_dev *dev, uint32_t v);
void whal_hwmlo_pause(whal_dev *dev);
void whal_hwmlo_recipe_phase1(whal_dev *dev);
void whal_hwmlo_recipe_phase2(whal_dev *dev);
void whal_hwmlo_recipe_phase3(whal_dev *dev);
/* The parking and restoring of the multi-link rings' forwarding pairs
 * of a chip that lays them out another way: park gets the parking
 * register's window address, restore_all runs after step 31, kick_all
 * after step 32 in place of the integrated chip's ring pulses (none: those
 * pulses).  Selected once before the WLAN threads run; nullptr selects the
 * integrated ones again. */
struct whal_hwmlo_ring_ops {
    void (*park)(uint32_t scratch);
    void (*restore_all)(void);
    void (*kick_all)(void);
};
void whal_hwmlo_ring_ops_select(const whal_hwmlo_ring_ops *ops);
/* The recipe's step word (in the state) and the dump of a step that
 * failed; the recipe goes on after it. */
void whal_hwmlo_step_set(whal_dev *dev, uint32_t code);
void whal_hwmlo_step_fail(uint32_t f, whal_dev *dev);
/* Steps 11 to 20 of phase 1 (the waits for the WSI block, the third block
 * and the bridge) of a chip whose waits differ; nullptr selects the
 * integrated ones again. */
void whal_hwmlo_wait_steps_select(uint32_t (*wait_steps)(whal_dev *dev));
/* Logs the USED_CLIENT6 counters, sfm_clr and sfm_wr_ovflow with the
 * multi-link time, then the system time. */
void whal_hwmlo_reset_log_state(whal_dev *dev);
