/*
 * The beacon offload's host commands as the host peer builds them, parsed
 * by the image's WMI parser and handed to the offload's command handler
 * (the calling thread plays "WLAN RT0"), and the host peer's beacon of an
 * SSID: shared by the beacon offload's tests.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"

namespace wlan_test {

/* False when the parser refuses the command. */
inline bool bcn_offload_cmd(uint32_t id, std::vector<uint8_t> msg)
{
    const uint32_t len = (uint32_t)msg.size();
    msg.resize(msg.size() + 512, 0);
    wmi_parsed_ent *ents = nullptr;
    if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) != 0 || ents == nullptr)
        return false;
    wlan_beacon_tx_offload_wmi_handler(nullptr, id, ents, len);
    return true;
}

inline host::wmi_bcn_frame bcn_offload_beacon(const std::string &ssid = "wlanhost")
{
    host::wmi_bcn_frame_params p;
    p.ssid = ssid;
    return host::wmi_bcn_frame_build(p);
}

}  // namespace wlan_test
