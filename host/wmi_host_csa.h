/*
 * The host peer's station channel-switch commands and event.
 *
 *   0x1A001 offload: tag 0x92 {vdev id, enable}; not answered;
 *   0x5036  the host's answer to a reported switch: tag 0x4B6 {vdev id,
 *           status (0 done)}; not answered.
 * A station reports its access point's switch in
 *   0x1A001: tag 0x3A (104 bytes): frame control and duration, address 1
 *           (two words), address 2 (two words), the CSA element (two
 *           words), the ECSA element (two words), the wide-bandwidth
 *           element (two words), the wrapper's first four bytes, the
 *           present bits, a word, the wrapper (five words), the wrapper
 *           bytes appended, the link id, the MLD address (two words), the
 *           link address (two words), validity bits; then a byte array
 *           (tag 0x11) of the wrapper's bytes.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_CSA_OFFLOAD = 0x1A001;
constexpr uint32_t WMI_HOST_CMD_CSA_EVENT_STATUS = 0x5036;
constexpr uint32_t WMI_HOST_EVT_CSA = 0x1A001;
constexpr uint16_t WMI_HOST_TAG_CSA_OFFLOAD = 0x92;
constexpr uint16_t WMI_HOST_TAG_CSA_EVENT_STATUS = 0x4B6;
constexpr uint16_t WMI_HOST_TAG_CSA_EVT = 0x3A;

std::vector<uint8_t> wmi_csa_offload_tlvs(uint32_t vdev_id, uint32_t enable);
std::vector<uint8_t> wmi_csa_resp_tlvs(uint32_t vdev_id, uint32_t status);
/* "channel switch offload: vdev 1 on"; "channel switch answer: vdev 1
 * status 0". */
std::string wmi_csa_offload_line(uint32_t vdev_id, uint32_t enable);
std::string wmi_csa_resp_line(uint32_t vdev_id, uint32_t status);

struct wmi_csa_report {
    uint8_t addr2[6] = {};
    uint8_t csa[5] = {};  /* id, length, mode, channel, count */
    uint8_t ecsa[6] = {}; /* id, length, mode, class, channel, count */
    uint32_t present = 0;
    uint32_t link_id = 0;
    uint32_t wrap_bytes = 0;
};
bool wmi_csa_report_decode(const uint8_t *p, size_t n, wmi_csa_report &out, std::string *why = nullptr);
/* "channel switch: from 02:0a:f5:00:00:01 CSA mode 1 channel 40 count 10,
 * present 0x1, link 15". */
std::string wmi_csa_report_line(const wmi_csa_report &r);
/* The readable line of a 0x1A001 event, "" for any other. */
std::string wmi_csa_event_detail(const wmi_event &e);

}  // namespace host
