/*
 * The host peer's resource-manager commands and the quota-changed event.
 *
 * Commands (no answer):
 *   0x21001 dynamic scheduling: tag 1042 {enable, pdev id};
 *   0x21002 channel-time quotas: tag 1043 {count}, then an array (tag 0x12)
 *           of count records {header tag 1044 length 8, MHz, quota %};
 *   0x21003 channel latencies: tag 1045 {count}, then an array of records
 *           {header tag 1046 length 8, MHz, latency µs}.
 * Event 0x21001: tag 1040 {mode}, then an array of records {header tag
 * 1041 length 8, MHz, quota %}; mode 0 back to one home channel, 1 host
 * quotas, 2 quotas of the dynamic scheduler.
 *
 * The builders write the count the caller gives, so that a test can send a
 * count the array does not hold; the decoder reads nothing past the bytes
 * it is given and says why a malformed event does not decode.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_RESMGR_DYN_SCH_ENABLE = 0x21001;
constexpr uint32_t WMI_HOST_CMD_RESMGR_SET_CHAN_TIME_QUOTA = 0x21002;
constexpr uint32_t WMI_HOST_CMD_RESMGR_SET_CHAN_LATENCY = 0x21003;
constexpr uint32_t WMI_HOST_EVT_RESMGR_QUOTA_CHANGED = 0x21001;

constexpr uint16_t WMI_HOST_TAG_RESMGR_QUOTA_CHANGED = 1040;
constexpr uint16_t WMI_HOST_TAG_RESMGR_QUOTA_ENTRY = 1041;
constexpr uint16_t WMI_HOST_TAG_RESMGR_DYN_SCH_ENABLE = 1042;
constexpr uint16_t WMI_HOST_TAG_RESMGR_CHAN_TIME_QUOTA_CMD = 1043;
constexpr uint16_t WMI_HOST_TAG_RESMGR_CHAN_TIME_QUOTA = 1044;
constexpr uint16_t WMI_HOST_TAG_RESMGR_CHAN_LATENCY_CMD = 1045;
constexpr uint16_t WMI_HOST_TAG_RESMGR_CHAN_LATENCY = 1046;

/* One channel's quota (%) or latency (µs). */
struct wmi_resmgr_chan_value {
    uint32_t chan_mhz = 0;
    uint32_t value = 0;
};

std::vector<uint8_t> wmi_resmgr_dyn_sch_enable_tlvs(uint32_t enable, uint32_t pdev_id);
/* count: the fixed part's count; the array carries every entry given. */
std::vector<uint8_t> wmi_resmgr_chan_time_quota_tlvs(uint32_t count, const std::vector<wmi_resmgr_chan_value> &e);
std::vector<uint8_t> wmi_resmgr_chan_latency_tlvs(uint32_t count, const std::vector<wmi_resmgr_chan_value> &e);
/* The same with the count of the entries. */
std::vector<uint8_t> wmi_resmgr_chan_time_quota_tlvs(const std::vector<wmi_resmgr_chan_value> &e);
std::vector<uint8_t> wmi_resmgr_chan_latency_tlvs(const std::vector<wmi_resmgr_chan_value> &e);

struct wmi_resmgr_quota_changed {
    uint32_t mode = 0;
    std::vector<wmi_resmgr_chan_value> entries;
};
bool wmi_resmgr_quota_changed_decode(const uint8_t *p, size_t n, wmi_resmgr_quota_changed &out,
                                     std::string *why = nullptr);

/* "resmgr quota changed: mode 1: 2412 MHz 60 %, 5180 MHz 40 %"
 * ("resmgr quota changed: malformed: <why>") for 0x21001; "" otherwise. */
std::string wmi_resmgr_event_detail(const wmi_event &e);

}  // namespace host
