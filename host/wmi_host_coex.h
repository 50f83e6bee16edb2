/*
 * The host peer's coex configuration commands and the BT-profile report.
 *
 *   0x29003 one configuration record: tag 0x1F8 (36 bytes) {vdev id,
 *           configuration type, six argument words}; the firmware applies
 *           it only for a vdev on 2.4 GHz; not answered;
 *   0x2900B several records: tag 0x230 {count}, then an array of
 *           structures (tag 18) of 36-byte records as above, applied
 *           without the vdev check; not answered.
 * The firmware reports BT's profiles in
 *   0x38008 (8 bytes): tag 0x27F {7: a BT profile is active, 8: none}.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_COEX_CONFIG = 0x29003;
constexpr uint32_t WMI_HOST_CMD_COEX_MULTI_CONFIG = 0x2900B;
constexpr uint32_t WMI_HOST_EVT_COEX_BT_INFO = 0x38008;
constexpr uint16_t WMI_HOST_TAG_COEX_CONFIG = 0x1F8;
constexpr uint16_t WMI_HOST_TAG_COEX_MULTI_CONFIG = 0x230;
constexpr uint16_t WMI_HOST_TAG_COEX_BT_INFO = 0x27F;
constexpr size_t WMI_HOST_COEX_REC_BYTES = 36;
constexpr size_t WMI_HOST_COEX_REC_WORDS = 6;

struct wmi_coex_rec {
    uint32_t vdev_id = 0;
    uint32_t type = 0;
    std::vector<uint32_t> words; /* at most six are sent */
};
std::vector<uint8_t> wmi_coex_config_tlvs(const wmi_coex_rec &r);
/* count: the count word sent (the records' number when negative). */
std::vector<uint8_t> wmi_coex_multi_config_tlvs(const std::vector<wmi_coex_rec> &recs, int64_t count = -1);
/* A record written TYPE or TYPE:W1,W2,... (decimal or 0x; at most six
 * words); false for anything else. */
bool wmi_coex_rec_parse(const std::string &text, wmi_coex_rec &out);
/* "coex config: vdev 0 type 23 words 1 2". */
std::string wmi_coex_config_line(const wmi_coex_rec &r);
/* "coex multi-config: 2 records: type 48 words 7; type 15 words 102". */
std::string wmi_coex_multi_config_line(const std::vector<wmi_coex_rec> &recs);

bool wmi_coex_bt_info_decode(const uint8_t *p, size_t n, uint32_t &value, std::string *why = nullptr);
/* "coex bt info: 7 (a BT profile is active)". */
std::string wmi_coex_bt_info_line(uint32_t value);
/* The readable line of a 0x38008 event, "" for any other. */
std::string wmi_coex_event_detail(const wmi_event &e);

}  // namespace host
