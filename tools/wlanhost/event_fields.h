/*
 * The decoded fields of the WMI events wlanhost knows, by name: what an
 * "expect event ID key=value" line compares and what --json prints.
 *
 *   ready (0x2)                 status
 *   vdev start response (0x5001) vdev, status, pdev
 *   vdev stopped (0x5002)        vdev
 *   vdev delete response (0x5006) vdev
 *   peer create response (0x601a), association confirmation (0x6006)
 *                                vdev, mac, status
 *   peer delete response (0x6007) vdev, mac
 *   echo (0x1d001)               value
 *   binary log flush complete (0x1d013) reason
 *
 * An event that does not decode has no fields.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "tools/wlanhost/json.h"

namespace wlanhost {

struct event_field {
    std::string key;
    uint64_t num = 0;
    bool is_mac = false;
    uint8_t mac[6] = {};
};

std::vector<event_field> event_fields(const host::wmi_event &e);
/* "status 0" / "mac 02:0a:f5:10:20:40". */
std::string event_field_text(const event_field &f);
/* {"key": value, ...} */
std::string event_fields_json(const std::vector<event_field> &fields);

}  // namespace wlanhost
