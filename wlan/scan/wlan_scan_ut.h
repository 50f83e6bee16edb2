/*
 * The scan module's unit-test command (module 0xD of the host's unit-test
 * command 0x1F003), on "WLAN RT0".
 *
 * args[0]: 1 suppression ({enable, id, class}: class 8 all by default, 2
 * one requestor (at most 150) with three arguments, args[3] with four (2,
 * 4 one vdev (at most 31), or 8); a disable first cancels the vdev's
 * scans as requestor 9); 2 logs the device channel count; 3 to 5 the
 * home-channel pause bit; 6 the dwell overrides (active, 2.4 GHz active,
 * passive, 6 GHz active, 6 GHz passive; at most 80 ms each, missing ones
 * cleared); 7 the channel classes ({which, value, value2}); 10 the
 * monitored channel; 12 the wide-band test's phy modes; 13 the zero-scan
 * test.  Other ids do nothing.
 */
#pragma once

#include <cstdint>

#define WLAN_SCAN_UT_MODULE 0xDu

void wlan_scan_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
/* The phy mode of a wide-band test channel: bandwidth code 0 (version 1
 * only: 8 for 2.4 GHz, 7 for 5 GHz), 1, 2 and 4 by version 1-3; 0 else. */
uint32_t wlan_scan_ut_phymode(uint32_t version, uint32_t bw, uint32_t freq);

struct wlan_scan_ut_state {
    uint32_t last_status; /* 1: the last suppression's arguments were refused */
    uint32_t monitor_mode, monitor_max_iter, monitor_freq;
    uint32_t monitor_instance; /* cases counted so far */
    uint32_t monitor_done;     /* 1: this scan's case was counted */
    uint32_t monitor_good, monitor_bad;
    uint32_t wide_band_mode[3];
    uint32_t zero_scan, zero_scan_freq;
};
const wlan_scan_ut_state *wlan_scan_ut_state_get(void);

struct wlan_scan_event;
/* The host-scan monitor (unit test 10: mode 1 counts visits of the
 * monitored channel that heard nothing, mode 2 visits that heard frames;
 * at most max_iter cases, 0 no limit) sees a scan event: a host scan's
 * start opens a new instance; the exit of a host scan's visit of the
 * channel on a station vdev (sub-mode 0), with rx_cnt frames received
 * there, is logged and counted once per instance.  After max_iter cases
 * the monitor stops (mode 0). */
void wlan_scan_ut_monitor_evt(const wlan_scan_event *evt, uint32_t rx_cnt);
void wlan_scan_ut_state_reset(void);
