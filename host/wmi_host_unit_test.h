/*
 * The host peer's unit-test command.
 *
 *   0x1F003 unit test: tag 0xAF {vdev id, module id, number of arguments},
 *           then an array of 32-bit arguments (tag 16); not answered.
 *
 * The firmware's offload tests (module 0x24) take the group in the high
 * half of the first argument and the test type in its low half: group 3
 * {type, vdev id, duration (µs), beacon count} schedules an access-point
 * quiet interval, group 4 {type, vdev id, duration (µs), period (µs)} a
 * station quiet period.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr uint32_t WMI_HOST_CMD_UNIT_TEST = 0x1F003;
constexpr uint16_t WMI_HOST_TAG_UNIT_TEST = 0xAF;
constexpr uint32_t WMI_HOST_UT_MODULE_OFFLOAD = 0x24;
/* The receive control's commands: {command, pdev index, ...}. */
constexpr uint32_t WMI_HOST_UT_MODULE_RX = 0x49;
/* The scan module's and DCS's unit tests. */
constexpr uint32_t WMI_HOST_UT_MODULE_SCAN = 0xD;
constexpr uint32_t WMI_HOST_UT_MODULE_DCS = 0x18;
/* The vdev manager's developer tests: {test, arguments...}. */
constexpr uint32_t WMI_HOST_UT_MODULE_VDEV = 0x4;
constexpr uint32_t WMI_HOST_UT_MODULE_DFS = 0x2B;
constexpr uint32_t WMI_HOST_UT_MODULE_TXBF = 0x28;
/* The WAL's commands: {command, arguments...} on an existing vdev. */
constexpr uint32_t WMI_HOST_UT_MODULE_WAL = 0x22;
/* The PHY/RF layer's debug commands (word 0 the sub-command). */
constexpr uint32_t WMI_HOST_UT_MODULE_PHY = 0x43;
/* The scheduler's commands: case 1 {1, sw_peer_id} names the peer it
 * probes with QoS Nulls (0 off). */
constexpr uint32_t WMI_HOST_UT_MODULE_SCHED = 0x47;
constexpr uint32_t WMI_HOST_UT_SCHED_QNULL_PEER = 1;
/* Case 0xB0 {0xB0, value}: the TWT debug switch of the scheduler. */
constexpr uint32_t WMI_HOST_UT_SCHED_TWT_DBG = 0xB0;

/* The ranging unit test: {sub-command, words}; 0 a measurement request for
 * the stored peer on the stored channel (client 0's reports), 1 the channel
 * (six channel words), 3 the peer (six bytes), 8 a cancel, 16 the
 * control_flag masks {clear, force}, 17 a protected ranging peer with a
 * pairwise key {six bytes, four key words}, 18 the TB availability window
 * {count, three bitmap words}, 20 an 802.11az request of the stored peer on
 * the stored channel (client 0's reports), 21-26 the 802.11az maxima, 31 the
 * forced secure-LTF key {four words}, 32 the forced secure-LTF counter {on,
 * low, high}, 240 the WAL ranging test. */
constexpr uint32_t WMI_HOST_UT_MODULE_RTT = 0x23;
constexpr uint32_t WMI_HOST_UT_RTT_MEAS_REQ = 0;
constexpr uint32_t WMI_HOST_UT_RTT_AZ_MEAS_REQ = 20;
constexpr uint32_t WMI_HOST_UT_RTT_CANCEL = 8;

/* The command with num_args = args.size(). */
std::vector<uint8_t> wmi_unit_test_tlvs(uint32_t vdev_id, uint32_t module_id, const std::vector<uint32_t> &args);
/* The first argument of an offload test. */
constexpr uint32_t wmi_offload_ut_word(uint32_t group, uint32_t type) { return group << 16 | (type & 0xFFFFu); }
/* "unit test: vdev 1 module 0x24 args [0x30000 1 2000 3]". */
std::string wmi_unit_test_line(uint32_t vdev_id, uint32_t module_id, const std::vector<uint32_t> &args);

}  // namespace host
