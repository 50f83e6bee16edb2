/*
 * The host peer's supported-feature-set request and its answer.
 *
 *   0x404d  supported feature set: the device command's structure {pdev
 *           id}, then (optionally) an array of 32-bit words (tag 0x10): the
 *           feature bitmap, bit n in bit n % 32 of word n / 32.
 *
 * The answer is the vendor data event 0x27007 (the id the scheduled
 * power-management report also uses), 100 bytes:
 *   tag 0x34F {data length 71, 0};
 *   a byte array (tag 0x11) of 72 bytes: 0, the level (0-7), the vendor
 *           tag "WJX", then the records: the streams record {4, low byte,
 *           high byte} (no length byte), the two bytes {0, 122}, and the
 *           records {type, length, value bytes} of types 1-16 in order;
 *           the 72nd byte pads;
 *   a byte array of 8 bytes: "feature" and a zero.
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed event does not decode; an event without the vendor tag is not
 * the feature set.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PDEV_GET_FEATURE_SET = 0x404D;
constexpr uint32_t WMI_HOST_EVT_OEM_DATA = 0x27007;

/* The command; without a bitmap (null) the array TLV is left out. */
std::vector<uint8_t> wmi_feature_set_tlvs(uint32_t pdev_id, const std::vector<uint32_t> *bitmap);

struct wmi_feature_rec {
    uint8_t type = 0;
    std::vector<uint8_t> value;
};

struct wmi_feature_set {
    uint32_t data_len = 0;
    uint8_t level = 0;
    uint16_t streams = 0;              /* the streams record's value */
    uint8_t pair[2] = {};              /* the two bytes after it */
    std::vector<wmi_feature_rec> recs; /* types 1-16 as sent */
    std::string name;                  /* the last array's text */
};

bool wmi_feature_set_decode(const uint8_t *p, size_t n, wmi_feature_set &out, std::string *why = nullptr);
/* "supported feature set: level 0, streams 0x2010, 1=00 2=00.00 ... (feature)". */
std::string wmi_feature_set_line(const wmi_feature_set &f);
/* The readable line of a feature-set event; "" for any other event
 * (another 0x27007 report among them). */
std::string wmi_featureset_event_detail(const wmi_event &e);

}  // namespace host
