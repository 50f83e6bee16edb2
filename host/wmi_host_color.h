/*
 * The host peer's BSS colour commands and the colour report.
 *
 *   0x700C  colour offload: tag 0xA0 {vdev id, enable}; logged by the
 *           firmware, not answered;
 *   0x2A003 collision detection: tag 0xA1 {vdev id, 0, event type, 0,
 *           detection period, listen period, expiry (ms)}; type 0 stops,
 *           1 reports a collision with the vdev's own colour, 2 the
 *           colours in use; not answered.
 * An access point reports at the end of a listen in
 *   0x2A001 (20 bytes): tag 0x2D3 {vdev id, event type, colours 0-31,
 *           colours 32-63}.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_BSS_COLOR_OFFLOAD = 0x700C;
constexpr uint32_t WMI_HOST_CMD_COLOR_COLLISION_CFG = 0x2A003;
constexpr uint32_t WMI_HOST_EVT_COLOR_COLLISION = 0x2A001;
constexpr uint16_t WMI_HOST_TAG_BSS_COLOR_OFFLOAD = 0xA0;
constexpr uint16_t WMI_HOST_TAG_COLOR_COLLISION_CFG = 0xA1;
constexpr uint16_t WMI_HOST_TAG_COLOR_COLLISION = 0x2D3;

std::vector<uint8_t> wmi_color_offload_tlvs(uint32_t vdev_id, uint32_t enable);
std::vector<uint8_t> wmi_color_detect_tlvs(uint32_t vdev_id, uint32_t type, uint32_t period_ms, uint32_t scan_ms,
                                           uint32_t expiry_ms);
/* "colour offload: vdev 0 on"; "colour detect: vdev 0 type 1 every 200 ms,
 * listen 50 ms, expiry 0 ms". */
std::string wmi_color_offload_line(uint32_t vdev_id, uint32_t enable);
std::string wmi_color_detect_line(uint32_t vdev_id, uint32_t type, uint32_t period_ms, uint32_t scan_ms,
                                  uint32_t expiry_ms);

struct wmi_color_report {
    uint32_t vdev_id = 0;
    uint32_t type = 0;
    uint64_t bitmap = 0;
};
bool wmi_color_report_decode(const uint8_t *p, size_t n, wmi_color_report &out, std::string *why = nullptr);
/* "colour report: vdev 0 type 1 colours 5 9" (the colours set, in order;
 * "all 64" when every colour is set, "none" when none is). */
std::string wmi_color_report_line(const wmi_color_report &r);
/* The readable line of a 0x2A001 event, "" for any other. */
std::string wmi_color_event_detail(const wmi_event &e);

}  // namespace host
