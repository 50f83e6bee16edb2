/*
 * The host's unit tests of power save (0x1F003): module 2 (access point
 * power save) only logs its arguments; module 10 (station power save) sets
 * a station's inactivity timeout and speculative wake-up, directly or from
 * a table of patterns, or for every station of a pdev.  Both run on "WLAN RT0" through the unit-test
 * dispatcher, which bounds the argument count by the arguments sent.
 */
#pragma once

#include <cstdint>

/* Station tests (args[0]). */
#define WLAN_PS_STA_UT_ITO_CONFIG 0u  /* args[1] timeout ms, args[2] wake-up ms */
#define WLAN_PS_STA_UT_ITO_PATTERN 1u /* args[1] the pattern, 0 to 8 */
#define WLAN_PS_STA_UT_PATTERNS 9u
/* args[1] pdev id (0 every MAC, else MAC pdev id - 1), args[2] timeout
 * ms, args[3] wake-up ms: every station vdev of the pdev. */
#define WLAN_PS_STA_UT_ITO_USER_DEF 2u

void wlan_powersave_ap_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
void wlan_powersave_sta_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
