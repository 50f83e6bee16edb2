/*
 * The host peer's 20/40 MHz overlapping-BSS scan commands.
 *
 *   0x2A001 enable: tag 0xA2 {vdev id, 0, active dwell, 2.4 GHz active
 *           dwell, passive dwell (ms), interval (s), active total per
 *           channel (ms), three more words, 40 MHz-intolerant flag,
 *           operating class, channel count}, then a byte array of channel
 *           numbers (padded to whole words), then a word array of channel
 *           frequencies (MHz; empty unless given);
 *   0x2A002 disable: tag 0xA3 {vdev id}.
 * Neither is answered: the firmware scans the channels every interval and
 * the vdev reports to its access point over the air.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr uint32_t WMI_HOST_CMD_OBSS_SCAN_ENABLE = 0x2A001;
constexpr uint32_t WMI_HOST_CMD_OBSS_SCAN_DISABLE = 0x2A002;
constexpr uint16_t WMI_HOST_TAG_OBSS_SCAN_ENABLE = 0xA2;
constexpr uint16_t WMI_HOST_TAG_OBSS_SCAN_DISABLE = 0xA3;

struct wmi_obss_enable {
    uint32_t vdev_id = 0;
    uint32_t active_dwell = 50;
    uint32_t active_dwell_2g = 50;
    uint32_t passive_dwell = 110;
    uint32_t interval_s = 300;
    uint32_t active_total = 20;
    uint32_t intolerant = 0;
    uint32_t op_class = 81;
    std::vector<uint8_t> chans;
    std::vector<uint32_t> freqs;
    /* The count word; by default the number of channels (or frequencies). */
    int64_t count = -1;
};

std::vector<uint8_t> wmi_obss_enable_tlvs(const wmi_obss_enable &e);
std::vector<uint8_t> wmi_obss_disable_tlvs(uint32_t vdev_id);
/* "obss scan: vdev 1 channels 1,6,11 class 81 every 2 s, intolerant 0";
 * "obss scan: vdev 1 off". */
std::string wmi_obss_enable_line(const wmi_obss_enable &e);
std::string wmi_obss_disable_line(uint32_t vdev_id);

}  // namespace host
