/*
 * PS-poll protection of the WLAN coex policy (wlan_coex_ps.cpp): the state
 * block, the engine's callbacks (start, stop, state, parameters, vdev
 * enable), the frame hooks and the manager COEX_PSP_MGR.
 *
 * The response statistics average the non-zero history entries (the
 * largest dropped when all six hold one); with no sample the average
 * stays as it was.  Mode 1 of the parameters rounds to whole BT intervals
 * only for an interval above 0; interval 0 takes the mode-0 values.
 */
#pragma once

#include <cstdint>

#define WLAN_COEX_PSP_HIST 6u
#define WLAN_COEX_PSP_TDM_GUARD_US 310u
#define WLAN_COEX_PSP_NO_VDEV 0xFFu

/* States. */
#define WLAN_COEX_PSP_OFF 0u
#define WLAN_COEX_PSP_NON_WLAN 1u
#define WLAN_COEX_PSP_STARTING 2u
#define WLAN_COEX_PSP_READY 3u
#define WLAN_COEX_PSP_SENT 4u
#define WLAN_COEX_PSP_WAIT 5u

struct wlan_coex_psp_state {
    uint8_t state;
    uint8_t spec_count, spec_en;
    uint8_t polling;
    uint8_t more_data;
    uint8_t pspoll_mode;
    uint8_t hist_idx;
    uint8_t post_start_wait;
    uint32_t base_intvl_us;
    uint32_t idle_us;
    uint32_t resp_timeout_us;
    uint32_t spec_intvl_us;
    uint32_t next_spec_us;
    uint32_t overrun_count, underrun_count, cmpl_count, ready_count, stim3_count;
    uint32_t wlan_end_us;
    uint32_t avg_resp_us;
    uint32_t skip_next;
    uint32_t last_data_us;
    uint32_t last_cmpl_us;
    uint32_t resp_ts_us;
    uint32_t last_send_us, late_resp, pspoll_num;
    uint32_t tdm_guard_us;
    uint8_t vdev_id;
    uint32_t hist[WLAN_COEX_PSP_HIST];
    uint32_t last_delay_us;
};

wlan_coex_psp_state *wlan_coex_psp_get(void);
/* The block zeroed, the TDM guard 310 (the module init). */
void wlan_coex_psp_reset(void);
uint32_t wlan_coex_psp_get_state(void);
void wlan_coex_psp_start(uint32_t end_us);
void wlan_coex_psp_stop(uint32_t end_us);
void wlan_coex_psp_set_params(uint32_t interval_us, uint32_t idle_us, uint32_t mode);
void wlan_coex_psp_vdev_enable(uint32_t vdev_id, uint32_t enable);
/* A PS-Poll response delay into the history. */
void wlan_coex_psp_stats(uint32_t delay_us);
/* A transmit completion (frame-control word, status 0 sent). */
void wlan_coex_psp_tx_status(uint32_t fc, uint32_t status);
/* A received management or data frame (frame-control word). */
void wlan_coex_psp_rx_data(uint32_t fc);
/* A PS-Poll left for the air now. */
void wlan_coex_psp_note_send(void);
/* The error bits the manager collected, read and cleared. */
uint32_t wlan_coex_psp_err_take(void);
/* The manager: stimulus 0 to 20 for vdev_id (WLAN_COEX_PSP_NO_VDEV: none). */
void COEX_PSP_MGR(uint32_t stimulus, uint32_t vdev_id);
