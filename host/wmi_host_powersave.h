/*
 * The host peer's station power-save commands and the scheduled
 * power-management event.
 *
 *   0x9001  power-save mode: tag 0x9A {vdev id, mode (0 active, else power
 *           save allowed)};
 *   0x9002  power-save parameter: tag 0x9B {vdev id, param, value};
 *   0x1C004 U-APSD auto trigger: tag 0x9C {vdev id, number of ACs}, then
 *           an array of 24-byte records (tag 0x9D {AC, user priority,
 *           service, suspend and delay interval (ms)});
 *   0x5035  vdev pause: tag 0x9E {vdev id, type, duration (ms)};
 *   0xE001  access-point peer power-save parameter: tag 0x9F {vdev id,
 *           peer MAC in two words (bytes 0-3, then 4-5 and two zero bytes),
 *           parameter id, value};
 * none answered.  The firmware reports the end of scheduled power
 * management in
 *   0x27007 (32 bytes): tag 0x34F {16, 2}, then a byte array (tag 0x11) of
 *           16 bytes {u16 1, u16 4, u16 command 32, u16 0, u16 variable 63,
 *           u16 value length 4, u32 status}.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_STA_PS_MODE = 0x9001;
constexpr uint32_t WMI_HOST_CMD_STA_PS_PARAM = 0x9002;
constexpr uint32_t WMI_HOST_CMD_STA_UAPSD_AUTO_TRIG = 0x1C004;
constexpr uint32_t WMI_HOST_CMD_VDEV_PAUSE = 0x5035;
constexpr uint32_t WMI_HOST_CMD_AP_PS_PEER_PARAM = 0xE001;
constexpr uint32_t WMI_HOST_EVT_STA_SCHED_PM = 0x27007;
constexpr uint16_t WMI_HOST_TAG_STA_PS_MODE = 0x9A;
constexpr uint16_t WMI_HOST_TAG_STA_PS_PARAM = 0x9B;
constexpr uint16_t WMI_HOST_TAG_STA_UAPSD_AUTO_TRIG = 0x9C;
constexpr uint16_t WMI_HOST_TAG_STA_UAPSD_AC = 0x9D;
constexpr uint16_t WMI_HOST_TAG_VDEV_PAUSE = 0x9E;
constexpr uint16_t WMI_HOST_TAG_AP_PS_PEER = 0x9F;
constexpr uint16_t WMI_HOST_TAG_STA_SCHED_PM = 0x34F;

std::vector<uint8_t> wmi_sta_ps_mode_tlvs(uint32_t vdev_id, uint32_t mode);
std::vector<uint8_t> wmi_sta_ps_param_tlvs(uint32_t vdev_id, uint32_t param, uint32_t value);
struct wmi_uapsd_ac {
    uint32_t ac = 0;
    uint32_t user_prio = 0;
    uint32_t service_ms = 0;
    uint32_t suspend_ms = 0;
    uint32_t delay_ms = 0;
};
/* num_ac is sent as given, whatever the number of records. */
std::vector<uint8_t> wmi_sta_uapsd_auto_trig_tlvs(uint32_t vdev_id, uint32_t num_ac,
                                                  const std::vector<wmi_uapsd_ac> &acs);
std::vector<uint8_t> wmi_vdev_pause_tlvs(uint32_t vdev_id, uint32_t type, uint32_t dur_ms);
std::vector<uint8_t> wmi_ap_ps_peer_param_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t param, uint32_t value);

/* "power save: vdev 1 mode 1 (power save)"; "power-save parameter: vdev 1
 * param 3 value 0"; "U-APSD auto trigger: vdev 1, 2 ACs"; "vdev pause:
 * vdev 1 type 1 for 10 ms". */
std::string wmi_sta_ps_mode_line(uint32_t vdev_id, uint32_t mode);
std::string wmi_sta_ps_param_line(uint32_t vdev_id, uint32_t param, uint32_t value);
std::string wmi_sta_uapsd_line(uint32_t vdev_id, uint32_t num_ac, size_t records);
std::string wmi_vdev_pause_line(uint32_t vdev_id, uint32_t type, uint32_t dur_ms);
/* "AP power-save parameter: vdev 0 peer 02:00:00:00:00:01 param 2 value 5". */
std::string wmi_ap_ps_peer_param_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t param, uint32_t value);

/* Event 0x27007. */
struct wmi_sched_pm_status {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    uint16_t h[6] = {};
    uint32_t status = 0;
};
bool wmi_sched_pm_decode(const uint8_t *p, size_t n, wmi_sched_pm_status &out, std::string *why = nullptr);
/* "scheduled power management ended: status 0 (2.4 GHz channel)". */
std::string wmi_sched_pm_line(const wmi_sched_pm_status &s);
/* The readable line of a 0x27007 event, "" for any other. */
std::string wmi_powersave_event_detail(const wmi_event &e);

}  // namespace host
