/*
 * The host peer's CFR filter command (the byte layout is in
 * wmi_host_cfr.h).
 */
#include "host/wmi_host_cfr.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;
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

bool wmi_peer_cfr_evt_decode(const uint8_t *p, size_t n, wmi_peer_cfr_evt &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_PEER_CFR_EVT, 108)) {
        if (why)
            *why = w;
        return false;
    }
    auto w = [p](uint32_t i) { return rd32(p + 4u * i); };
    wmi_peer_cfr_evt e;
    e.method = w(1);
    e.vdev_id = w(2);
    for (uint32_t b = 0; b < 4; b++)
        e.mac[b] = (uint8_t)(w(3) >> (8 * b));
    e.mac[4] = (uint8_t)w(4);
    e.mac[5] = (uint8_t)(w(4) >> 8);
    e.freq = w(5);
    e.bw_class = w(6);
    e.chan_mode = w(7);
    e.cfreq1 = w(8);
    e.cfreq2 = w(9);
    e.valid = w(10);
    e.addr = (uint64_t)(w(12) & 0xFFu) << 32 | w(11);
    e.ppdu = (w(12) >> 16) & 0xFFu;
    e.flags = w(13);
    e.record = (e.flags >> 31) != 0;
    e.status = e.flags & 3u;
    e.ts = w(14);
    e.seq = w(15);
    for (uint32_t k = 0; k < 8; k++)
        e.rssi[k] = (int32_t)w(16 + k);
    e.len_valid = (w(24) & 1u) != 0;
    e.len = (w(24) >> 1) & 0x3FFFu;
    e.tones = w(25) & 0xFFFFu;
    e.chain_mask = (w(25) >> 16) & 0xFFu;
    e.type = w(26) & 0xFFu;
    e.chains = (w(26) >> 16) & 0xFFu;
    out = e;
    return true;
}

std::string wmi_peer_cfr_evt_line(const wmi_peer_cfr_evt &e)
{
    std::string s =
        fmt("peer cfr capture: vdev %u peer %s method %u", e.vdev_id, wmi_mac_text(e.mac.data()).c_str(), e.method);
    if (!e.record)
        return s + fmt(" no record flags 0x%x", e.flags);
    s += fmt(" status %u on %u MHz bw class %u mode %u cfreq1 %u cfreq2 %u valid %u",
             e.status,
             e.freq,
             e.bw_class,
             e.chan_mode,
             e.cfreq1,
             e.cfreq2,
             e.valid);
    s += fmt(" capture 0x%llx ppdu 0x%x ts %u seq %u", static_cast<unsigned long long>(e.addr), e.ppdu, e.ts, e.seq);
    s += e.len_valid ? fmt(" len %u", e.len) : std::string(" len none");
    s += " rssi";
    for (int32_t r : e.rssi)
        s += fmt(" %d", r);
    s += fmt(" tones %u chains 0x%x (%u) type %u", e.tones, e.chain_mask, e.chains, e.type);
    return s;
}

std::string wmi_cfr_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PEER_CFR)
        return "";
    std::string why;
    wmi_peer_cfr_evt r;
    if (!wmi_peer_cfr_evt_decode(e.payload.data(), e.payload.size(), r, &why))
        return "peer cfr capture: malformed: " + why;
    return wmi_peer_cfr_evt_line(r);
}

}  // namespace host
