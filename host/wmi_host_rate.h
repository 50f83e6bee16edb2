/*
 * The host peer's decoder of the firmware's peer rate report.
 *
 *   0x6008 peer rate report: 0x1DA {MAC (two words), sw_peer_id, MAC id,
 *          phymode | rate class << 8 | NSS << 16}; an array (tag 0x12) of
 *          48 bytes {position, rate count, mask index} per rate-mask index
 *          0-15; 0x1E9 with no value; an array (tag 0x12) of 1152 bytes,
 *          per mask index a 72-byte record {mask index, count, 0, 0, valid
 *          mask (two words), 30 rate indices (16 bits, 0xFFFF after the
 *          last), slowest first}; 0x1EA {lead rate index of the 20 to 320
 *          MHz groups (16 bits each, 0xFFFF none), non-data rate code, RTS
 *          rate index, 0}.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_EVT_PEER_RATECODE_LIST = 0x6008;
constexpr uint16_t WMI_HOST_TAG_RATE_REPORT_FIXED = 0x1DA;
constexpr uint16_t WMI_HOST_TAG_RATE_REPORT_MID = 0x1E9;
constexpr uint16_t WMI_HOST_TAG_RATE_REPORT_TAIL = 0x1EA;
constexpr uint32_t WMI_HOST_RATE_REPORT_BYTES = 1256;

struct wmi_rate_list {
    uint8_t mask_idx = 0;
    uint64_t mask = 0;
    std::vector<uint16_t> rix; /* slowest first */
};

struct wmi_peer_rate_report {
    uint8_t mac[6] = {};
    uint32_t sw_peer_id = 0;
    uint32_t mac_id = 0;
    uint32_t phymode = 0;
    uint32_t rate_class = 0;
    uint32_t nss = 0;
    std::vector<wmi_rate_list> lists; /* the mask indices with rates */
    uint16_t lead_rix[5] = {};
    uint16_t nondata_rc = 0;
    int16_t rts_rix = -1;
};

bool wmi_peer_rate_report_decode(const uint8_t *p, size_t n, wmi_peer_rate_report &out, std::string *why);
/* "rate report: 02:0a:f5:10:20:40 peer 2 phymode 10 nss 2 lead rix 180
 * non-data 0x3 RTS rix 7 rates idx0 8 idx1 16 ...". */
std::string wmi_peer_rate_report_line(const wmi_peer_rate_report &r);
/* The line of a 0x6008 event, "" for another event. */
std::string wmi_rate_event_detail(const wmi_event &e);

}  // namespace host
