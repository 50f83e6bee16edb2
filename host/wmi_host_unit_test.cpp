/*
 * The host peer's unit-test command (the byte layout is in
 * wmi_host_unit_test.h).
 */
#include "host/wmi_host_unit_test.h"

#include "host/wmi_host.h"
#include "host/wmi_host_tlv.h"

namespace host {

std::vector<uint8_t> wmi_unit_test_tlvs(uint32_t vdev_id, uint32_t module_id, const std::vector<uint32_t> &args)
{
    std::vector<uint8_t> arr;
    for (uint32_t a : args)
        for (int i = 0; i < 4; i++)
            arr.push_back((uint8_t)(a >> (8 * i)));
    wmi_tlv_builder b;
    b.add_u32(WMI_HOST_TAG_UNIT_TEST, {vdev_id, module_id, (uint32_t)args.size()});
    b.add(0x10, arr.data(), arr.size());
    return b.bytes();
}

std::string wmi_unit_test_line(uint32_t vdev_id, uint32_t module_id, const std::vector<uint32_t> &args)
{
    std::string s = wmi_decode::fmt("unit test: vdev %u module 0x%x args [", vdev_id, module_id);
    for (size_t i = 0; i < args.size(); i++)
        s += wmi_decode::fmt(i == 0 ? "0x%x" : " %u", args[i]);
    return s + "]";
}

}  // namespace host
