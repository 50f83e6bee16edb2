/*
 * The host peer's AFC side: the AFC response it writes into the image's
 * AFC memory, the AFC command 0x3A005 and the AFC event 0x3A004.
 *
 *   AFC response: little-endian words at byte offsets 4 read status, 8
 *       time to live, 12 payload length (bytes from offset 128), 16 payload
 *       format, 20 local error code, 24 version, 28 WFA version, 32
 *       response id, 36 and 40 availability expiry date and time, 44 server
 *       response code, 48 frequency ranges, 52 channel groups; from byte
 *       128 the ranges {start | end << 16, PSD (hundredths)}, then each
 *       channel group {operating class, channel count} and its channels
 *       {centre-frequency index, EIRP (hundredths)};
 *   0x3A005: tag 0x3DE {pdev id, command type (1 server response ready, 2
 *       reset, 3 clear payload)};
 *   0x3A004: tag 0x3DF {pdev id, event type (1 power, 2 expiry)}, tag 0x3E0
 *       {request id, subtype, 1}, tag 0x3E1 {response id, firmware status,
 *       server code, expiry date, expiry time, time to live}, then arrays of
 *       frequency rules (0x3E2 {start, end, PSD}), channel classes (0x3E3
 *       {class, channels}) and channels (0x3E4 {index, EIRP}).
 * The decoder reads nothing past the bytes it is given.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_AFC = 0x3A005;
constexpr uint32_t WMI_HOST_EVT_AFC = 0x3A004;
constexpr uint16_t WMI_HOST_TAG_AFC_CMD = 0x3DE;
constexpr uint32_t WMI_HOST_AFC_SERV_RESP_READY = 1, WMI_HOST_AFC_RESET = 2, WMI_HOST_AFC_CLEAR = 3;
constexpr uint32_t WMI_HOST_AFC_REGION_BYTES = 8192;

std::vector<uint8_t> wmi_afc_cmd_tlvs(uint32_t pdev_id, uint32_t type);

struct afc_range {
    uint16_t start = 0, end = 0;
    int32_t psd = 0; /* hundredths of dBm/MHz */
};
struct afc_channel {
    uint32_t cfi = 0;
    int32_t eirp = 0; /* hundredths of dBm */
};
struct afc_group {
    uint32_t op_class = 0;
    std::vector<afc_channel> channels;
};
struct afc_response {
    uint32_t response_id = 0, read_status = 1, ttl = 86400, serv_code = 0;
    std::vector<afc_range> ranges;
    std::vector<afc_group> groups;
    /* Counts written in place of the real ones (the host's own mistakes). */
    int64_t num_ranges = -1, num_groups = -1, payload_len = -1;
};
/* The response's bytes as the AFC memory holds them. */
std::vector<uint8_t> afc_response_bytes(const afc_response &r);
/* Parses "START-END:PSD,..." and "CLASS:CFI:EIRP,..." (whole dB; EIRP and
 * PSD may carry a fraction) into r; false with the reason on a bad item. */
bool afc_response_parse_lists(const std::string &ranges, const std::string &channels, afc_response &r,
                              std::string *why = nullptr);

struct wmi_afc_event {
    uint32_t pdev_id = 0, type = 0, request_id = 0, subtype = 0;
    uint32_t response_id = 0, fw_status = 0, serv_code = 0, ttl = 0;
    std::vector<afc_range> ranges;
    std::vector<std::pair<uint32_t, uint32_t>> classes;
    std::vector<afc_channel> channels;
};
bool wmi_afc_event_decode(const uint8_t *p, size_t n, wmi_afc_event &out, std::string *why = nullptr);
std::string wmi_afc_event_line(const wmi_afc_event &e);
/* One readable line of 0x3A004; "" for any other event. */
std::string wmi_afc_event_detail(const wmi_event &e);

}  // namespace host
