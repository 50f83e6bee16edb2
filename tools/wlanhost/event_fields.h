/*
 * The decoded fields of the WMI events wlanhost knows, by name: what an
 * "expect event ID key=value" line compares and what --json prints.  The
 * names, their order and their kinds are host/wmi_event_fields.h's table;
 * an event that does not decode has no fields, and a management frame
 * too short for its addresses has none of them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_event_fields.h"
#include "host/wmi_host.h"
#include "tools/wlanhost/json.h"

namespace wlanhost {

struct event_field {
    std::string key;
    uint64_t num = 0; /* a signed field sign-extended */
    bool is_mac = false;
    bool is_signed = false;
    uint8_t mac[6] = {};
};

std::vector<event_field> event_fields(const host::wmi_event &e);
/* "status 0" / "rssi -40" / "mac 02:0a:f5:10:20:40". */
std::string event_field_text(const event_field &f);
/* {"key": value, ...} */
std::string event_fields_json(const std::vector<event_field> &fields);

}  // namespace wlanhost
