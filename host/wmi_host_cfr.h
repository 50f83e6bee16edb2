/*
 * The host peer's CFR filter command (0x44001): one TLV (tag 0x4B0) of a
 * 40-byte fixed part {pdev id (1-based, 0 = the active MAC), filter type,
 * capture interval, capture duration, two pass-through words, a 5-bit
 * word, a field word (bit 0 valid, bits 1-8 the field), the filter-group
 * bitmap, a reserved word}, then 60-byte filter groups {group id, valid
 * mask, TA (two words), TA mask, RA, RA mask, the bandwidth/NSS word,
 * management, control and data subtype filters, a reserved word}.  Not
 * answered.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

constexpr uint32_t WMI_HOST_CMD_CFR_FILTER = 0x44001;
constexpr uint16_t WMI_HOST_TAG_CFR_FILTER = 0x4B0;

struct wmi_cfr_group {
    uint32_t id = 0, valid_mask = 0;
    std::array<uint8_t, 6> ta{}, ta_mask{}, ra{}, ra_mask{};
    uint32_t bw_nss = 0, mgmt = 0, ctrl = 0, data = 0;
};

struct wmi_cfr_filter {
    uint32_t pdev_id = 0, filter_type = 0, interval = 0, duration = 0;
    uint32_t pass[2] = {0, 0};
    uint32_t word5 = 0, field_word = 0, group_bitmap = 0;
    std::vector<wmi_cfr_group> groups;
};

std::vector<uint8_t> wmi_cfr_filter_tlvs(const wmi_cfr_filter &f);

/* The peer CFR capture command (0x601A): tag 0x87 {vdev id, MAC (two
 * words), request (1 start, 0 stop), periodicity (ms, 0 one capture),
 * capture method, bandwidth}.  Not answered. */
constexpr uint32_t WMI_HOST_CMD_PEER_CFR = 0x601A;
constexpr uint16_t WMI_HOST_TAG_PEER_CFR = 0x87;
struct wmi_peer_cfr {
    uint32_t vdev_id = 0;
    std::array<uint8_t, 6> mac{};
    uint32_t request = 0, period_ms = 0, method = 0, bandwidth = 0;
};
std::vector<uint8_t> wmi_peer_cfr_tlvs(const wmi_peer_cfr &r);

}  // namespace host
