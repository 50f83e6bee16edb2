/*
 * The host peer's overlapping-BSS scan commands (layouts in
 * wmi_host_obss.h).
 */
#include "host/wmi_host_obss.h"

#include "host/wmi_host.h"
#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;

std::vector<uint8_t> wmi_obss_enable_tlvs(const wmi_obss_enable &e)
{
    const uint32_t count =
        e.count >= 0 ? (uint32_t)e.count : (uint32_t)(e.freqs.empty() ? e.chans.size() : e.freqs.size());
    std::vector<uint8_t> chans = e.chans;
    chans.resize((chans.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> freqs;
    for (uint32_t f : e.freqs)
        for (int i = 0; i < 4; i++)
            freqs.push_back((uint8_t)(f >> (8 * i)));
    wmi_tlv_builder b;
    b.add_u32(WMI_HOST_TAG_OBSS_SCAN_ENABLE,
              {e.vdev_id,
               0,
               e.active_dwell,
               e.active_dwell_2g,
               e.passive_dwell,
               e.interval_s,
               e.active_total,
               0,
               0,
               0,
               e.intolerant,
               e.op_class,
               count});
    b.add(0x11, chans.data(), chans.size());
    b.add(0x10, freqs.data(), freqs.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_obss_disable_tlvs(uint32_t vdev_id)
{
    return wmi_tlv_u32(WMI_HOST_TAG_OBSS_SCAN_DISABLE, {vdev_id});
}

std::string wmi_obss_enable_line(const wmi_obss_enable &e)
{
    std::string list;
    if (e.freqs.empty())
        for (uint8_t c : e.chans)
            list += (list.empty() ? "" : ",") + std::to_string(c);
    else
        for (uint32_t f : e.freqs)
            list += (list.empty() ? "" : ",") + std::to_string(f) + " MHz";
    return fmt("obss scan: vdev %u channels %s class %u every %u s, intolerant %u",
               e.vdev_id,
               list.empty() ? "none" : list.c_str(),
               e.op_class,
               e.interval_s,
               e.intolerant);
}

std::string wmi_obss_disable_line(uint32_t vdev_id) { return fmt("obss scan: vdev %u off", vdev_id); }

}  // namespace host
