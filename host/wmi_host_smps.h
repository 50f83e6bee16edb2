/*
 * The host peer's SMPS and station-quiet commands and the station quiet
 * report.
 *
 *   0x22001 SMPS force mode: tag 0xA8 {vdev id, forced mode}; accepted and
 *           ignored by the firmware;
 *   0x22002 SMPS parameter: tag 0xA9 {vdev id, parameter, value}
 *           (3 and 4 the two RSSI thresholds in dBm, 5 the RSSI switching
 *           on or off);
 *   0x5018  station quiet period: tag 0x55 {vdev id, period, next start,
 *           duration (all TU), enabled};
 * none answered.  The firmware reports the station's quiet record in
 *   0x4A001 (32 bytes): tag 0x40E {vdev id, enabled, next start, period,
 *           duration (µs), count, flags}.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_SMPS_FORCE_MODE = 0x22001;
constexpr uint32_t WMI_HOST_CMD_SMPS_PARAM = 0x22002;
constexpr uint32_t WMI_HOST_CMD_VDEV_STA_QUIET = 0x5018;
constexpr uint32_t WMI_HOST_EVT_QUIET_STA = 0x4A001;
constexpr uint16_t WMI_HOST_TAG_SMPS_FORCE_MODE = 0xA8;
constexpr uint16_t WMI_HOST_TAG_SMPS_PARAM = 0xA9;
constexpr uint16_t WMI_HOST_TAG_VDEV_STA_QUIET = 0x55;
constexpr uint16_t WMI_HOST_TAG_QUIET_STA = 0x40E;

std::vector<uint8_t> wmi_smps_force_mode_tlvs(uint32_t vdev_id, uint32_t mode);
std::vector<uint8_t> wmi_smps_param_tlvs(uint32_t vdev_id, uint32_t param, uint32_t value);
std::vector<uint8_t> wmi_vdev_sta_quiet_tlvs(uint32_t vdev_id, uint32_t period_tu, uint32_t next_start_tu,
                                             uint32_t duration_tu, uint32_t enabled);

/* "SMPS force mode: vdev 1 mode 2"; "SMPS parameter: vdev 1 param 3 value
 * -70"; "station quiet: vdev 1 every 100 TU from 10 TU for 20 TU (on)". */
std::string wmi_smps_force_mode_line(uint32_t vdev_id, uint32_t mode);
std::string wmi_smps_param_line(uint32_t vdev_id, uint32_t param, uint32_t value);
std::string wmi_vdev_sta_quiet_line(uint32_t vdev_id, uint32_t period_tu, uint32_t next_start_tu, uint32_t duration_tu,
                                    uint32_t enabled);

/* Event 0x4A001. */
struct wmi_quiet_sta_report {
    uint32_t vdev_id = 0;
    uint32_t enabled = 0;
    uint32_t next_start_us = 0;
    uint32_t period_us = 0;
    uint32_t duration_us = 0;
    uint32_t count = 0;
    uint32_t flags = 0;
};
bool wmi_quiet_sta_decode(const uint8_t *p, size_t n, wmi_quiet_sta_report &out, std::string *why = nullptr);
/* "station quiet: vdev 1 on, next start 10240 us, period 102400 us,
 * duration 20480 us, count 10, flags 0x1". */
std::string wmi_quiet_sta_line(const wmi_quiet_sta_report &r);
/* The readable line of a 0x4A001 event, "" for any other. */
std::string wmi_smps_event_detail(const wmi_event &e);

}  // namespace host
