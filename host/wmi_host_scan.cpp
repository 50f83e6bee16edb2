/*
 * The host peer's scan commands and events (layouts in wmi_host_scan.h).
 */
#include "host/wmi_host_scan.h"

#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_encode::put32;

uint32_t count_or(int64_t n, size_t size) { return n < 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(n); }

void put_mac(std::vector<uint8_t> &b, const uint8_t *m)
{
    put32(b, m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24);
    put32(b, m[4] | m[5] << 8);
}

}  // namespace

std::vector<uint8_t> wmi_scan_start_tlvs(const wmi_scan_start_params &p)
{
    std::vector<uint8_t> f;
    for (uint32_t w : {p.scan_id,
                       p.scan_req_id,
                       p.vdev_id,
                       p.priority,
                       p.notify,
                       p.dwell_active,
                       p.dwell_passive,
                       p.min_rest,
                       p.max_rest,
                       p.repeat_probe,
                       p.probe_spacing,
                       p.idle,
                       p.max_scan_time,
                       p.probe_delay,
                       p.flags,
                       p.burst,
                       count_or(p.num_chan, p.chans.size()),
                       count_or(p.num_bssid, p.bssids.size()),
                       count_or(p.num_ssids, p.ssids.size()),
                       count_or(p.ie_len, p.ies.size()),
                       p.n_probes})
        put32(f, w);
    f.insert(f.end(), 16, 0);    /* MAC and mask */
    f.insert(f.end(), 32, 0xFF); /* IE bitmap: every element */
    for (uint32_t w : {count_or(p.num_vendor_oui, p.vendor_ouis.size()),
                       p.flags_ext,
                       p.dwell_active_2g,
                       0u,
                       0u,
                       p.start_offset,
                       0u,
                       0u,
                       p.mlo_probe})
        put32(f, w);
    wmi_tlv_builder t;
    t.add(wmi_scan_cmd_tag(WMI_HOST_CMD_SCAN_START), f.data(), f.size());
    std::vector<uint8_t> a;
    for (uint32_t c : p.chans)
        put32(a, c);
    t.add(0x10, a.data(), a.size());
    a.clear();
    for (const std::string &s : p.ssids) {
        put32(a, static_cast<uint32_t>(s.size()));
        for (size_t i = 0; i < 32; i++)
            a.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    t.add(0x13, a.data(), a.size());
    a.clear();
    for (const auto &b : p.bssids)
        put_mac(a, b.data());
    t.add(0x13, a.data(), a.size());
    std::vector<uint8_t> ie = p.ies;
    ie.resize((ie.size() + 3) & ~static_cast<size_t>(3), 0);
    t.add(0x11, ie.data(), ie.size());
    a.clear();
    for (uint32_t oui : p.vendor_ouis) {
        put32(a, 0x3Cu << 16 | 4u);
        put32(a, oui);
    }
    t.add(0x12, a.data(), a.size());
    t.add(0x11, nullptr, 0);
    a.clear();
    for (const auto &h : p.short_ssid_hints) {
        put32(a, h.first);
        put32(a, h.second);
    }
    t.add(0x13, a.data(), a.size());
    a.clear();
    for (const auto &h : p.bssid_hints) {
        put32(a, h.first);
        put_mac(a, h.second.data());
    }
    t.add(0x13, a.data(), a.size());
    return t.bytes();
}

uint32_t wmi_short_ssid(const std::string &ssid)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : ssid) {
        crc ^= static_cast<uint8_t>(ch);
        for (int i = 0; i < 8; i++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool wmi_scan_is_psc(uint32_t mhz)
{
    return mhz >= 5925 && mhz <= 7125 && (mhz - 5950) % 5 == 0 && ((mhz - 5950) / 5) % 16 == 5;
}

std::vector<uint8_t> wmi_scan_stop_tlvs(uint32_t scan_id, uint32_t req_type, uint32_t vdev_id)
{
    return wmi_tlv_u32(wmi_scan_cmd_tag(WMI_HOST_CMD_SCAN_STOP), {0x10u, scan_id, req_type, vdev_id});
}

std::vector<uint8_t> wmi_scan_chan_list_tlvs(const std::vector<wmi_scan_chan> &chans, uint32_t flags, int64_t count)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_scan_cmd_tag(WMI_HOST_CMD_SCAN_CHAN_LIST), {count_or(count, chans.size()), flags});
    std::vector<uint8_t> a;
    for (const wmi_scan_chan &c : chans) {
        put32(a, 0x3Bu << 16 | 24u);
        for (uint32_t w : {c.mhz, c.cf1, c.cf2, c.info, c.reg1, c.reg2})
            put32(a, w);
    }
    t.add(0x12, a.data(), a.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_scan_prio_table_tlvs(uint32_t vdev_type, uint32_t count,
                                              const std::vector<std::array<uint32_t, 5>> &rows)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_scan_cmd_tag(WMI_HOST_CMD_SCAN_PRIO_TABLE), {vdev_type, count});
    std::vector<uint8_t> a;
    for (const auto &r : rows)
        for (uint32_t w : r)
            put32(a, w);
    t.add(0x13, a.data(), a.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_scan_probe_cfg_tlvs(uint32_t flags, uint32_t vdev_id, uint32_t count,
                                             const std::vector<std::array<uint32_t, 2>> &entries)
{
    std::vector<uint8_t> f;
    put32(f, flags);
    put32(f, vdev_id);
    put32(f, 0);
    f.insert(f.end(), 32, 0);
    put32(f, count);
    wmi_tlv_builder t;
    t.add(wmi_scan_cmd_tag(WMI_HOST_CMD_SCAN_PROBE_CFG), f.data(), f.size());
    std::vector<uint8_t> a;
    for (const auto &e : entries) {
        put32(a, e[0]);
        put32(a, e[1]);
    }
    t.add(0x13, a.data(), a.size());
    return t.bytes();
}

bool wmi_scan_event_decode(const uint8_t *p, size_t n, wmi_scan_event &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at t;
    std::string w;
    if (!r.peek(t, w))
        return fail(why, w);
    if (t.tag != 0x24)
        return fail(why, fmt("tag 0x%x, not 0x24", t.tag));
    if (t.len < 28)
        return fail(why, fmt("%u bytes, 28 needed", t.len));
    const uint8_t *v = p + t.val;
    out.type = rd32(v);
    out.reason = rd32(v + 4);
    out.freq = rd32(v + 8);
    out.requestor = rd32(v + 12);
    out.scan_id = rd32(v + 16);
    out.vdev_id = rd32(v + 20);
    out.last = rd32(v + 24);
    return true;
}

std::string wmi_scan_event_type_name(uint32_t type)
{
    static const char *const names[] = {"started",
                                        "completed",
                                        "bss channel",
                                        "foreign channel",
                                        "dequeued",
                                        "preempted",
                                        "start failed",
                                        "restarted",
                                        "foreign channel exit",
                                        "suspended",
                                        "resumed"};
    for (uint32_t i = 0; i < 11; i++)
        if (type == 1u << i)
            return names[i];
    return wmi_decode::fmt("0x%x", type);
}

std::string wmi_scan_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_SCAN)
        return "";
    wmi_scan_event s;
    std::string why;
    if (!wmi_scan_event_decode(e.payload.data(), e.payload.size(), s, &why))
        return "scan event: malformed: " + why;
    return wmi_decode::fmt("scan event: %s %u MHz reason %u scan 0x%x vdev %u req 0x%x",
                           wmi_scan_event_type_name(s.type).c_str(),
                           s.freq,
                           s.reason,
                           s.scan_id,
                           s.vdev_id,
                           s.requestor);
}

bool wmi_scan_bss_of(const wmi_event &e, wmi_scan_bss &out)
{
    out = {};
    if (e.id != WMI_HOST_EVT_MGMT_RX)
        return false;
    wmi_mgmt_rx rx;
    if (!wmi_mgmt_rx_decode(e.payload.data(), e.payload.size(), rx))
        return false;
    const std::vector<uint8_t> &f = rx.frame;
    if (f.size() < 36 || (f[0] != 0x80 && f[0] != 0x50))
        return false;
    out.beacon = f[0] == 0x80;
    std::copy(f.begin() + 16, f.begin() + 22, out.bssid.begin());
    out.mhz = rx.mhz;
    out.rssi = static_cast<int32_t>(rx.rssi) - 96;
    for (size_t off = 36; off + 2 <= f.size();) {
        const size_t len = f[off + 1];
        if (off + 2 + len > f.size())
            break;
        if (f[off] == 0) {
            out.ssid.assign(reinterpret_cast<const char *>(f.data() + off + 2), len);
            break;
        }
        off += 2 + len;
    }
    return true;
}

std::string wmi_scan_bss_line(const wmi_scan_bss &b)
{
    const uint8_t *m = b.bssid.data();
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x \"%s\" %u MHz rssi %d",
                           m[0],
                           m[1],
                           m[2],
                           m[3],
                           m[4],
                           m[5],
                           b.ssid.c_str(),
                           b.mhz,
                           b.rssi);
}

bool wmi_chan_info_decode(const uint8_t *p, size_t n, wmi_chan_info &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(0x26, 88, f, "channel information", why))
        return false;
    const uint8_t *v = p + f.val;
    out.freq = rd32(v);
    out.flags = rd32(v + 4);
    out.noise = (int32_t)rd32(v + 8);
    out.busy = rd32(v + 12);
    out.cycle = rd32(v + 16);
    out.tx = rd32(v + 20);
    out.rx = rd32(v + 24);
    out.rx_for_us = rd32(v + 28);
    out.vdev_id = rd32(v + 32);
    out.pdev_id = rd32(v + 36);
    out.visit_ms = rd32(v + 40);
    out.long_visits = rd32(v + 44);
    out.mpdu = rd32(v + 48);
    out.fcs_err = rd32(v + 52);
    if (r.at_end())
        return true;
    std::vector<size_t> vals;
    if (!r.array(0x497, 4, vals, "channel entries", why))
        return false;
    for (size_t at : vals)
        out.extra.push_back(rd32(p + at));
    return r.rest_ok(why);
}

std::string wmi_chan_info_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_CHAN_INFO)
        return "";
    wmi_chan_info c;
    std::string why;
    if (!wmi_chan_info_decode(e.payload.data(), e.payload.size(), c, &why))
        return "channel info: malformed: " + why;
    const std::string counts =
        wmi_decode::fmt("cycle %u busy %u tx %u rx %u rx-for-us %u mpdu %u fcs-err %u, noise %d dBm",
                        c.cycle,
                        c.busy,
                        c.tx,
                        c.rx,
                        c.rx_for_us,
                        c.mpdu,
                        c.fcs_err,
                        c.noise);
    if (c.flags == 2)
        return wmi_decode::fmt("channel info: entry of %u MHz on pdev %u: ", c.freq, c.pdev_id) + counts;
    return wmi_decode::fmt("channel info: %u MHz on pdev %u: ", c.freq, c.pdev_id) + counts +
           wmi_decode::fmt(", %u ms, long visits %u", c.visit_ms, c.long_visits);
}

}  // namespace host
