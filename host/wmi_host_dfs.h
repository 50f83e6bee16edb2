/*
 * The host peer's DFS commands and the radar and CAC events.
 *
 *   0xA001-0xA004 the DFS receive and PHY-error filter switches: tag 0x426
 *           {pdev id}, read by nothing;
 *   0xA005  PHY-error offload enable: tag 0x425 {pdev id, 1-based, 0 all};
 * none answered.  The firmware reports
 *   0xA001 (48 bytes) radar detection: tag 0x254 {pdev id, detection mode,
 *           frequency, width (MHz), detector id, segment, timestamp, a
 *           word, signed frequency offset (MHz), a word}, then an empty
 *           array (tag 0x12);
 *   0xA002 (8 bytes) CAC complete: tag 0x256 {vdev id}.
 * The decoders read nothing past the bytes they are given and say why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_DFS_FILTER_FIRST = 0xA001;
constexpr uint32_t WMI_HOST_CMD_DFS_FILTER_LAST = 0xA004;
constexpr uint32_t WMI_HOST_CMD_DFS_PHYERR_OFFLOAD = 0xA005;
constexpr uint32_t WMI_HOST_EVT_DFS_RADAR = 0xA001;
constexpr uint32_t WMI_HOST_EVT_DFS_CAC_COMPLETE = 0xA002;
constexpr uint16_t WMI_HOST_TAG_DFS_PHYERR_OFFLOAD = 0x425;
constexpr uint16_t WMI_HOST_TAG_DFS_FILTER = 0x426;
constexpr uint16_t WMI_HOST_TAG_DFS_RADAR = 0x254;
constexpr uint16_t WMI_HOST_TAG_DFS_CAC = 0x256;

std::vector<uint8_t> wmi_dfs_filter_tlvs(uint32_t pdev_id);
std::vector<uint8_t> wmi_dfs_phyerr_offload_tlvs(uint32_t pdev_id);

struct wmi_dfs_radar {
    uint32_t pdev_id = 0, mode = 0, freq = 0, width = 0, detector = 0, segment = 0, ts = 0, word1 = 0;
    int32_t offset = 0;
    uint32_t word2 = 0;
};
bool wmi_dfs_radar_decode(const uint8_t *p, size_t n, wmi_dfs_radar &out, std::string *why = nullptr);
/* "radar: pdev 1 on 5260 MHz (20 MHz) mode 0 detector 0 segment 0 offset
 * -4 MHz ts 123 words 0x0 0x0". */
std::string wmi_dfs_radar_line(const wmi_dfs_radar &r);
bool wmi_dfs_cac_decode(const uint8_t *p, size_t n, uint32_t &vdev_id, std::string *why = nullptr);

/* One readable line of 0xA001 or 0xA002; "" for any other event. */
std::string wmi_dfs_event_detail(const wmi_event &e);

}  // namespace host
