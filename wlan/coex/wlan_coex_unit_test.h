/*
 * The host's coex unit test (module 18 of the unit-test command 0x1F003).
 *
 * wlan_coex_test copies the arguments into a message 13 for the
 * scheduler thread of the vdev's MAC; there wlan_coex_test_dispatch takes
 * {count, arguments}: the first argument is the sub-command, 11 to 48
 * each with a row of the sub-command table, and its handler gets the
 * arguments after it.  A sub-command outside 11 to 48, or none, does
 * nothing.
 *
 *   11 {byte}           the coex policy block's test byte
 *   12 {byte}           the WAL coex debug byte
 *   15 {set, bits}      the GPM packet-log control
 *   17 {guard us}       the TDM guard of PS-poll protection, at most
 *                       65535 (else error 2 is logged)
 *   19 {mask}           the coex statistics dump
 *   24 {code}           "Automation Code %d"
 *   36                  the scheduler's OCS duration and interval
 *   37 {dur, intvl}     the OCS request's duration and interval
 *   38 {1|2, pta, t}    a PTA timer (1 continuous info delay, 2 NACK)
 *   39 {1|2, pta}       reads it back
 *   41                  the forced algorithm
 *   43                  the TLV control note
 *   45 {period us}      the throughput statistics timer
 *   48 {test, ...}      a coex configuration: 1 enable {0/1, 0/1},
 *                       2 PTA {0/1, 0-3, 0-255, 0-255, 0-2, prio},
 *                       4 duty cycle {period, WLAN <= period},
 *                       5 packet priority {bitmap, value, 0-255, 0-255};
 *                       applied through wal_coex_config_set with WAL
 *                       codes 1, 3, 2 and 5.  Another test or a failed
 *                       check logs "Invalid Values" and the usage.
 */
#pragma once

#include <cstdint>

#define WLAN_COEX_UT_MODULE 0x12u
#define WLAN_COEX_UT_MSG 13u
/* Arguments carried by one message (the sub-command included). */
#define WLAN_COEX_UT_MAX_ARGS 16u
#define WLAN_COEX_UT_FIRST 11u
#define WLAN_COEX_UT_LAST 48u
#define WLAN_COEX_UT_CFG 48u

/* The unit-test row's handler: posts to the scheduler thread of the
 * vdev's MAC; an unknown vdev, or a full queue, drops the command. */
void wlan_coex_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
/* The thread message's body: {count, arguments}. */
void wlan_coex_test_dispatch(uint32_t num_args, const uint32_t *args);
