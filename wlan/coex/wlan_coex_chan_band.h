/*
 * Wideband channel fitting: a channel record's phy mode is narrowed step
 * by step (320, 160, 80+80, 80, 40, 20 MHz) until every 20 MHz sub-channel
 * of the width is allowed at that width by the regulatory channel list,
 * and its centre frequencies are filled in.  The regulatory list is the
 * device channel list the host gives the scan scheduler, each channel with
 * the largest bandwidth class it allows.
 *
 * Called on "WLAN RT0" by the scan and the vdev manager; no state.  The
 * same module holds two small helpers of the protected-management-frame
 * code.
 */
#pragma once

#include <cstdint>

struct wlan_chan_band_rec {
    int16_t mhz;  /* primary */
    uint16_t cf1; /* centre 1 */
    uint16_t cf2; /* centre 2 */
    uint32_t phy_mode;
};

/* Bandwidth classes. */
#define WLAN_CHAN_CLS_20 0u
#define WLAN_CHAN_CLS_40 1u
#define WLAN_CHAN_CLS_80 2u
#define WLAN_CHAN_CLS_160 3u
#define WLAN_CHAN_CLS_80P80 4u
#define WLAN_CHAN_CLS_160P160 8u
#define WLAN_CHAN_CLS_320 9u

/* The bandwidth class of a phy mode (0 outside modes 6-32). */
uint32_t wlan_chan_mode_class(uint32_t phy_mode);
/* Non-zero when the record was fitted (changed or confirmed). */
uint32_t wlan_coex_chan_band(wlan_chan_band_rec *rec);
/* 1 when the regulatory list holds mhz with a largest class >= cls. */
uint32_t wlan_chan_bw_allowed(uint32_t mhz, uint32_t cls);
uint32_t wlan_chan_fit_width(uint32_t mhz, uint16_t *centre, uint32_t cls);
uint32_t wlan_chan_fit_320(uint32_t mhz, uint16_t *centre);

/* The low count bytes of the 64-bit value {lo, hi}, least significant
 * first (at most 8). */
void wlan_pmf_pn_to_bytes(uint8_t *out, uint32_t lo, uint32_t hi, uint32_t count);
/* A key installation's progress: event 1 marks the context's key record
 * installed and clears its pending fields. */
struct wlan_pmf_key_rec {
    uint8_t installed;
    uint8_t pad[3];
    uint32_t pending[2];
};
struct wlan_pmf_key_ctx {
    wlan_pmf_key_rec *key;
};
#define WLAN_PMF_KEY_EVT_INSTALLED 1u
void wlan_pmf_key_event(wlan_pmf_key_ctx *ctx, uint32_t event);
