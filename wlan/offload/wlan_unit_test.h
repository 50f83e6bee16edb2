/*
 * The host's generic unit-test command (0x1F003) and the offload
 * unit-test dispatcher behind it.
 *
 * 0x1F003 {vdev id, module id, number of arguments} then an array of
 * 32-bit arguments: the handler registered for the module id runs with
 * (number of arguments, arguments, vdev id).  The module table has a row
 * for each unit-test module id of the image; a module fills its row with
 * wlan_unit_test_register, and a row without a handler does nothing.  A
 * command whose argument count exceeds its array is logged and dropped.
 * The dispatcher runs the command in place on the thread that parses WMI
 * commands; debug commands only, they call the same functions as the
 * real commands and are never needed in operation.
 *
 * The offload dispatcher is the handler of module
 * WLAN_UNIT_TEST_MODULE_OFFLOAD: the high half of the first argument is
 * the group, the low half the test type, which replaces the first
 * argument before the group's handler runs.  Groups 3 to 15 index its
 * table (3 the access-point quiet test, 4 the station quiet test, 6 the
 * SMPS chain-change test; other
 * offloads fill their groups with wlan_offload_unit_test_register);
 * other groups, and groups without a handler, are ignored.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct wmi_parsed_ent;
struct wmi_dispatch_tbl;

/* Arguments a command may carry; a longer array is cut to this many. */
#define WLAN_UNIT_TEST_MAX_ARGS 64u

/* The beacon core's module id (wlan_beacon_unit_test). */
#define WLAN_UNIT_TEST_MODULE_BEACON 0x11u
/* The vdev manager's developer test entry (wlan_vdev_config_test). */
#define WLAN_UNIT_TEST_MODULE_VDEV 0x4u
/* The DFS offload's and the beamforming module ids. */
#define WLAN_UNIT_TEST_MODULE_DFS 0x2Bu
#define WLAN_UNIT_TEST_MODULE_TXBF 0x28u
/* The receive control's module id (wal_rx_unit_test_cmd). */
#define WLAN_UNIT_TEST_MODULE_RX 0x49u
/* The offload dispatcher's module id and its groups. */
#define WLAN_UNIT_TEST_MODULE_OFFLOAD 0x24u
#define WLAN_OFFLOAD_UT_GROUP_FIRST 3u
#define WLAN_OFFLOAD_UT_GROUP_LAST 15u
#define WLAN_OFFLOAD_UT_GROUP_QUIET_AP 3u
#define WLAN_OFFLOAD_UT_GROUP_QUIET_STA 4u

/* (number of arguments, arguments, vdev id). */
typedef void (*wlan_unit_test_fn)(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* Fills the row of module_id: 0, or -1 for an id without a row. */
int32_t wlan_unit_test_register(uint32_t module_id, wlan_unit_test_fn fn);
/* Fills the row of group (3-15): 0, or -1 outside. */
int32_t wlan_offload_unit_test_register(uint32_t group, wlan_unit_test_fn fn);

/* 0x1F003. */
void wlan_unit_test_gen_cmd(void *ctx, uint32_t id, wmi_parsed_ent *tlvs, uint32_t len);
/* The offload dispatcher (module WLAN_UNIT_TEST_MODULE_OFFLOAD). */
void wlan_offload_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* Fills the beacon, receive, scheduler, RU allocator and offload rows and registers the command table; called once
 * by the WLAN start-up. */
void wlan_unit_test_wmi_register(void);
const wmi_dispatch_tbl *wlan_unit_test_wmi_tbl_get(void);
