/*
 * The host peer's CFR filter command (the byte layout is in
 * wmi_host_cfr.h).
 */
#include "host/wmi_host_cfr.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_encode::put32;

namespace {

void put_mac(std::vector<uint8_t> &b, const std::array<uint8_t, 6> &m)
{
    put32(b, m[0] | m[1] << 8 | m[2] << 16 | (uint32_t)m[3] << 24);
    put32(b, m[4] | m[5] << 8);
}

}  // namespace

std::vector<uint8_t> wmi_cfr_filter_tlvs(const wmi_cfr_filter &f)
{
    std::vector<uint8_t> b;
    const uint32_t len = 40u + 60u * (uint32_t)f.groups.size();
    put32(b, (uint32_t)WMI_HOST_TAG_CFR_FILTER << 16 | (len & 0xFFFFu));
    for (uint32_t w : {f.pdev_id,
                       f.filter_type,
                       f.interval,
                       f.duration,
                       f.pass[0],
                       f.pass[1],
                       f.word5,
                       f.field_word,
                       f.group_bitmap,
                       0u})
        put32(b, w);
    for (const wmi_cfr_group &g : f.groups) {
        put32(b, g.id);
        put32(b, g.valid_mask);
        put_mac(b, g.ta);
        put_mac(b, g.ta_mask);
        put_mac(b, g.ra);
        put_mac(b, g.ra_mask);
        for (uint32_t w : {g.bw_nss, g.mgmt, g.ctrl, g.data, 0u})
            put32(b, w);
    }
    return b;
}

std::vector<uint8_t> wmi_peer_cfr_tlvs(const wmi_peer_cfr &r)
{
    std::vector<uint8_t> b;
    put32(b, (uint32_t)WMI_HOST_TAG_PEER_CFR << 16 | 28u);
    put32(b, r.vdev_id);
    put_mac(b, r.mac);
    for (uint32_t w : {r.request, r.period_ms, r.method, r.bandwidth})
        put32(b, w);
    return b;
}

}  // namespace host
