/*
 * A host command through the image's WMI parser and the vdev command
 * table, as the WMI dispatcher runs it: the stream in a buffer with room
 * for the parser to pad it, parsed against the image's definitions, then
 * handed to wlan_vdev_wmi_dispatch.  False when the parser refuses it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "wlan/wlan_vdev_cmd.h"

namespace wlan_test {

inline bool vdev_cmd_send(uint32_t id, std::vector<uint8_t> msg)
{
    constexpr uint32_t kRoom = 256;
    msg.resize(msg.size() + kRoom, 0);
    wmi_parsed_ent *ents = nullptr;
    const uint32_t len = (uint32_t)msg.size() - kRoom;
    if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) != 0 || ents == nullptr)
        return false;
    wlan_vdev_wmi_dispatch(nullptr, id, ents, len);
    return true;
}

}  // namespace wlan_test
