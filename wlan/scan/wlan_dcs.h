/*
 * DCS interference detection: the device command 0x4021 and device
 * parameter 36 reach it on "WLAN RT0", and so do WAL's interference
 * reports (pdev event 0x10000000), which it sends the host as the DCS
 * event 0x1D006.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct wlan_ctx;

/* The DCS command for one device (pdev id) with the command's third word. */
void wlan_dcs_wmi_cmd(wlan_ctx *dev, uint32_t pdev_id, uint32_t word2);
/* Device parameter 36: the enable bitmap for device index pdev_idx. */
void wlan_dcs_enable_set(wlan_ctx *dev, uint32_t value, uint32_t pdev_idx);

struct wlan_dcs_calls {
    uint32_t cmds;
    uint32_t cmd_pdev_ids; /* bit n: pdev id n named by a command */
    uint32_t last_word2;
    uint32_t enables;
    uint32_t last_enable;
    uint32_t last_enable_idx;
};
/* What reached the module (tests); the reset forgets it. */
const wlan_dcs_calls *wlan_dcs_calls_get(void);

/* Registers the interference report handler on every pdev of the soc
 * (module init). */
void wlan_dcs_attach(void);
struct wal_pdev_intf_event;
/* WAL's interference report of pdev mac: an OBSS event for type bit 16, an
 * AWGN event for type bit 4 (unless the unit-test skip flag is set). */
void wlan_dcs_intf_evt_hdlr(uint32_t mac, const wal_pdev_intf_event *evt);

/* DCS event 0x1D006 (words; the TLV header is tag << 16 | length). */
#define WLAN_DCS_TAG_FIXED 0x3Du
#define WLAN_DCS_TAG_AWGN 0x3C5u
#define WLAN_DCS_TAG_OBSS 0x4CFu
#define WLAN_DCS_TYPE_AWGN 4u
#define WLAN_DCS_TYPE_OBSS 16u
#define WLAN_DCS_AWGN_BYTES 52u
#define WLAN_DCS_OBSS_BYTES 56u
/* Builds the AWGN (type 4) or OBSS (type 16) event into out (at least 56
 * bytes); returns its length, 0 for another type. */
uint32_t wlan_dcs_intf_event_build(uint8_t *out, uint32_t type, uint32_t pdev_id, uint32_t width, uint32_t mhz,
                                   uint32_t cfreq0, uint32_t cfreq1, uint32_t bitmap);
extern uint32_t g_wlan_dcs_awgn_skip; /* unit-test skip flag of AWGN events */
