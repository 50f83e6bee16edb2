/*
 * The host's TWT unit test (module 8 of the unit-test command 0x1F003).
 *
 * args[0] is the test type, one of 32 rows; a type past the table, or a
 * row without a test, does nothing.  Each test checks its argument count
 * ("wrong num_args") and builds the real WMI command in a static buffer
 * for the TWT command handler:
 *
 *   0 enable  {0, pdev id[, congestion timer ms[, flags]]}          0x3E001
 *   1 disable {1, pdev id[, flags[, reason]]}                       0x3E002
 *   2 add     {2, dialog, wake interval us, mantissa, duration,
 *              SP offset, flags, peer MAC low 4 bytes, high 2}      0x3E003
 *   3 delete, 4 resume, 5 nudge {type, dialog, MAC low, MAC high}
 *              through one function of kind 0, 1 or 2               0x3E004/6/9
 *   6 pause   {6, dialog, MAC low, MAC high}                        0x3E005
 *
 * The vdev of the command must exist ("vdev == NULL").
 */
#pragma once

#include <cstdint>

#define WLAN_TWT_UT_MODULE 0x8u
#define WLAN_TWT_UT_TYPES 32u

#define WLAN_TWT_TEST_TYPE_EN 0u
#define WLAN_TWT_TEST_TYPE_DIS 1u
#define WLAN_TWT_TEST_TYPE_ADD 2u
#define WLAN_TWT_TEST_TYPE_DEL 3u
#define WLAN_TWT_TEST_TYPE_RESUME 4u
#define WLAN_TWT_TEST_TYPE_NUDGE 5u
#define WLAN_TWT_TEST_TYPE_PAUSE 6u

void wlan_twt_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
