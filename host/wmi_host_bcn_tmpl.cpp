/*
 * The host peer's beacon offload commands, its template builder and the
 * firmware's beacon offload events (the byte layouts are in
 * wmi_host_bcn_tmpl.h).
 */
#include "host/wmi_host_bcn_tmpl.h"

#include <algorithm>

#include "host/wlan_bss_ies.h"
#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fail;
using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

namespace {

constexpr uint16_t kTagArrayU32 = 16;
constexpr uint16_t kTagArrayByte = 17;
constexpr uint16_t kTagArrayStruc = 18;
constexpr size_t kHdrFixed = 36;

std::vector<uint8_t> padded(const std::vector<uint8_t> &v)
{
    std::vector<uint8_t> out(v);
    out.resize((v.size() + 3) & ~size_t(3), 0);
    return out;
}

using wmi_encode::put32;

std::vector<uint8_t> map_records(const std::vector<wmi_bcn_map_rec> &maps)
{
    std::vector<uint8_t> b;
    for (const wmi_bcn_map_rec &m : maps) {
        put32(b, 0x12u << 16 | 20u);
        put32(b, 0);
        put32(b, static_cast<uint32_t>(m.cat1));
        put32(b, static_cast<uint32_t>(m.cat1 >> 32));
        put32(b, static_cast<uint32_t>(m.cat2));
        put32(b, static_cast<uint32_t>(m.cat2 >> 32));
    }
    return b;
}

}  // namespace

uint32_t wmi_bcn_ema_word(uint32_t pp, uint32_t idx, bool first, bool last)
{
    return (pp & 0xFF) | (idx & 0xFF) << 8 | (first ? 1u : 0u) << 16 | (last ? 1u : 0u) << 24;
}

std::vector<uint8_t> wmi_bcn_tmpl_tlvs(const wmi_bcn_tmpl_params &p)
{
    const uint32_t len = p.len != 0 ? p.len : static_cast<uint32_t>(p.frame.size());
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_BCN_TMPL,
              {p.vdev_id,
               p.tim_offset,
               len,
               p.csa_offset,
               p.ecsa_offset,
               p.csa_event_bitmap,
               0,
               p.third_offset,
               0,
               0,
               0,
               p.feature_flags,
               p.ema});
    t.add_u32(WMI_HOST_TAG_BCN_PRB_INFO, {0, 0, 0});
    const std::vector<uint8_t> f = padded(p.frame);
    t.add(kTagArrayByte, f.data(), f.size());
    t.add(kTagArrayStruc, nullptr, 0);
    const std::vector<uint8_t> m = map_records(p.maps);
    t.add(kTagArrayStruc, m.data(), m.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_prb_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, uint32_t len,
                                       const std::vector<wmi_bcn_map_rec> &maps)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_PRB_TMPL, {vdev_id, len, 0});
    t.add_u32(WMI_HOST_TAG_BCN_PRB_INFO, {0, 0, 0});
    const std::vector<uint8_t> f = padded(frame);
    t.add(kTagArrayByte, f.data(), f.size());
    const std::vector<uint8_t> m = map_records(maps);
    t.add(kTagArrayStruc, m.data(), m.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_fils_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, uint32_t len)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_FILS_TMPL, {vdev_id, len});
    const std::vector<uint8_t> f = padded(frame);
    t.add(kTagArrayByte, f.data(), f.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_bcn_offload_ctrl_tlvs(uint32_t vdev_id, uint32_t value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_BCN_OFFLOAD_CTRL, {vdev_id, value});
}

std::vector<uint8_t> wmi_quiet_ap_tlvs(uint32_t vdev_id, uint32_t period, uint32_t duration_ms, uint32_t offset,
                                       uint32_t flags)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_QUIET_AP, {vdev_id, period, duration_ms, offset, flags});
    t.add(kTagArrayStruc, nullptr, 0);
    return t.bytes();
}

/* ---- frames ---- */

std::vector<uint8_t> wmi_rnr_body(const uint8_t bssid[6], uint32_t mhz)
{
    uint8_t op_class = 115, chan = 36;
    if (mhz >= 2412 && mhz <= 2472) {
        op_class = 81;
        chan = (uint8_t)((mhz - 2407) / 5);
    } else if (mhz >= 5955) {
        op_class = 131;
        chan = (uint8_t)((mhz - 5950) / 5);
    } else if (mhz >= 5000) {
        chan = (uint8_t)((mhz - 5000) / 5);
        op_class = chan >= 149 ? 124 : 115;
    }
    std::vector<uint8_t> b = {0x00, 13, op_class, chan, 255};
    b.insert(b.end(), bssid, bssid + 6);
    b.insert(b.end(), {0, 0, 0, 0, 0, 0});
    return b;
}

void wmi_bcn_frame_add_ie(std::vector<uint8_t> &frame, uint8_t id, const std::vector<uint8_t> &body)
{
    frame.push_back(id);
    frame.push_back(static_cast<uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
}

std::vector<uint8_t> wmi_mbssid_elements(uint8_t n, const std::vector<wmi_mbssid_profile> &profiles)
{
    std::vector<uint8_t> out;
    size_t open = 0; /* offset of the open element's header */
    bool have = false;
    for (const wmi_mbssid_profile &pr : profiles) {
        std::vector<uint8_t> sub = {83, 2, static_cast<uint8_t>(pr.cap), static_cast<uint8_t>(pr.cap >> 8)};
        sub.push_back(0);
        sub.push_back(static_cast<uint8_t>(std::min<size_t>(pr.ssid.size(), 32)));
        sub.insert(sub.end(), pr.ssid.begin(), pr.ssid.begin() + std::min<size_t>(pr.ssid.size(), 32));
        sub.insert(sub.end(), {85, 3, pr.index, pr.dtim_period, pr.dtim_count});
        if (!have || out.size() - open - 2 + 2 + sub.size() > 255) {
            open = out.size();
            out.insert(out.end(), {71, 1, n});
            have = true;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(sub.size()));
        out.insert(out.end(), sub.begin(), sub.end());
        out[open + 1] = static_cast<uint8_t>(out.size() - open - 2);
    }
    return out;
}

wmi_bcn_frame wmi_bcn_frame_build(const wmi_bcn_frame_params &p)
{
    wmi_bcn_frame out;
    std::vector<uint8_t> &f = out.bytes;
    /* Frame control (beacon 0x80, probe response 0x50), duration, DA,
     * SA, BSSID, sequence. */
    f = {static_cast<uint8_t>(p.probe_response ? 0x50 : 0x80), 0, 0, 0};
    for (int i = 0; i < 6; i++)
        f.push_back(0xFF);
    f.insert(f.end(), p.bssid.begin(), p.bssid.end());
    f.insert(f.end(), p.bssid.begin(), p.bssid.end());
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), 8, 0); /* timestamp: the MAC writes it */
    f.push_back(static_cast<uint8_t>(p.bcn_intval));
    f.push_back(static_cast<uint8_t>(p.bcn_intval >> 8));
    const uint16_t cap = static_cast<uint16_t>(p.capability | (p.bss.rsn ? 0x0010u : 0u));
    f.push_back(static_cast<uint8_t>(cap));
    f.push_back(static_cast<uint8_t>(cap >> 8));
    wmi_bcn_frame_add_ie(f, 0, std::vector<uint8_t>(p.ssid.begin(), p.ssid.end()));
    wlan_bss bss = p.bss;
    bss.chan_mhz = p.chan_mhz;
    const std::vector<uint8_t> rates = wlan_bss_rates(bss);
    /* Supported Rates; at 2.4 GHz Extended Supported Rates follow the TIM. */
    f.insert(f.end(), rates.begin(), rates.begin() + 2 + rates[1]);
    wmi_bcn_frame_add_ie(f, 3, {wlan_chan_of(p.chan_mhz)});
    if (!p.probe_response) {
        out.tim_offset = static_cast<uint32_t>(f.size());
        wmi_bcn_frame_add_ie(f, 5, {0, p.dtim_period, 0, 0});
    }
    f.insert(f.end(), rates.begin() + 2 + rates[1], rates.end());
    const std::vector<uint8_t> e = wlan_bss_elements(bss);
    f.insert(f.end(), e.begin(), e.end());
    return out;
}

std::string wmi_bcn_frame_describe(const uint8_t *p, size_t n, uint32_t tim_offset)
{
    if (p == nullptr || n < kHdrFixed)
        return "short frame";
    const bool prb = (p[0] & 0xFC) == 0x50;
    std::string s = prb ? "probe response:" : "beacon:";
    s += fmt(" interval %u TU, capability 0x%04x", p[32] | p[33] << 8, p[34] | p[35] << 8);
    for (size_t pos = kHdrFixed; pos < n;) {
        if (n - pos < 2 || p[pos + 1] > n - pos - 2)
            return s + fmt(", element %u overruns the frame", p[pos]);
        const uint8_t id = p[pos], len = p[pos + 1];
        const uint8_t *v = p + pos + 2;
        switch (id) {
        case 0: s += ", ssid \"" + std::string(reinterpret_cast<const char *>(v), len) + "\""; break;
        case 1: {
            s += ", rates";
            for (uint8_t i = 0; i < len; i++) {
                const uint32_t half = v[i] & 0x7F;
                s += half % 2 ? fmt(" %u.5", half / 2) : fmt(" %u", half / 2);
            }
            s += " Mb/s";
            break;
        }
        case 3:
            if (len >= 1)
                s += fmt(", channel %u", v[0]);
            break;
        case 5:
            if (len >= 2)
                s += fmt(
                    ", TIM at %zu%s (DTIM %u of %u)", pos, pos == tim_offset ? "" : " (offset differs)", v[0], v[1]);
            break;
        case 37:
            if (len >= 3)
                s += fmt(", channel switch to %u in %u", v[1], v[2]);
            break;
        case 45: s += ", HT cap"; break;
        case 61:
            if (len >= 1)
                s += fmt(", HT op (primary %u)", v[0]);
            break;
        case 71: {
            /* The set's size and each profile's index, DTIM period and
             * count. */
            if (len < 1)
                break;
            s += fmt(", multiple BSSID (max indicator %u:", v[0]);
            for (uint32_t q = 1; q + 2 <= len && v[q + 1] <= len - q - 2; q += 2u + v[q + 1]) {
                const uint8_t *e = v + q + 2, *end = e + v[q + 1];
                for (; end - e >= 2 && e[1] <= end - e - 2; e += 2 + e[1])
                    if (e[0] == 85 && e[1] >= 3)
                        s += fmt(" profile %u DTIM %u of %u", e[2], e[4], e[3]);
            }
            s += ")";
            break;
        }
        case 191: s += ", VHT cap"; break;
        case 192: s += ", VHT op"; break;
        case 48: s += ", RSN"; break;
        case 50: s += ", extended rates"; break;
        case 221:
            if (len >= 5 && v[0] == 0x00 && v[1] == 0x50 && v[2] == 0xF2 && v[3] == 2 && v[4] == 1)
                s += ", WMM parameters";
            else
                s += ", vendor element";
            break;
        case 255:
            if (len >= 1)
                s += v[0] == 35 ? ", HE cap" : v[0] == 36 ? ", HE op" : fmt(", extension %u", v[0]);
            break;
        default: s += fmt(", element %u", id); break;
        }
        pos += 2u + len;
    }
    return s;
}

std::string wmi_bcn_tmpl_line(const wmi_bcn_tmpl_params &p)
{
    const uint32_t len = p.len != 0 ? p.len : static_cast<uint32_t>(p.frame.size());
    return fmt("beacon template: vdev %u, %u bytes, TIM at %u, EMA %u/%u%s%s: ",
               p.vdev_id,
               len,
               p.tim_offset,
               p.ema >> 8 & 0xFF,
               p.ema & 0xFF,
               (p.ema >> 24) ? " last" : "",
               (p.feature_flags & 1u) ? ", protected" : "") +
           wmi_bcn_frame_describe(p.frame.data(), p.frame.size(), p.tim_offset);
}

std::string wmi_prb_tmpl_line(uint32_t vdev_id, const std::vector<uint8_t> &frame)
{
    return fmt("probe-response template: vdev %u, %zu bytes: ", vdev_id, frame.size()) +
           wmi_bcn_frame_describe(frame.data(), frame.size(), 0);
}

/* ---- events ---- */

bool wmi_csa_switch_count_decode(const uint8_t *p, size_t n, wmi_csa_switch_count &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_CSA_SWITCH_COUNT, 12))
        return fail(why, w);
    const size_t at = 4 + (rd32(p) & 0xFFFF);
    out.pdev_id = rd32(p + 4);
    out.switch_count = rd32(p + 8);
    out.num_vdevs = rd32(p + 12);
    out.vdev_ids.clear();
    if (n - at < 4)
        return fail(why, "no vdev id array");
    const uint32_t h = rd32(p + at);
    if ((h >> 16) != kTagArrayU32)
        return fail(why, "vdev id array of another tag");
    const uint32_t len = h & 0xFFFF;
    if (len > n - at - 4 || len % 4 != 0)
        return fail(why, "vdev id array runs past the event");
    if (len / 4 != out.num_vdevs)
        return fail(why, fmt("%u vdev ids where %u were announced", len / 4, out.num_vdevs));
    for (uint32_t i = 0; i < len / 4; i++)
        out.vdev_ids.push_back(rd32(p + at + 4 + 4 * i));
    return true;
}

bool wmi_bcn_tx_status_decode(const uint8_t *p, size_t n, uint16_t tag, wmi_bcn_tx_status &out, std::string *why)
{
    if (const char *w = head_fault(p, n, tag, 8))
        return fail(why, w);
    out.vdev_id = rd32(p + 4);
    out.status = rd32(p + 8);
    return true;
}

bool wmi_link_removal_decode(const uint8_t *p, size_t n, wmi_link_removal &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_LINK_REMOVAL, 4))
        return fail(why, w);
    const size_t at = 4 + (rd32(p) & 0xFFFF);
    out.vdev_id = rd32(p + 4);
    if (const char *w = head_fault(p + at, n - at, WMI_HOST_TAG_LINK_REMOVAL_TBTT, 20))
        return fail(why, std::string("TBTT record: ") + w);
    const uint8_t *q = p + at + 4;
    out.tbtt_count = rd32(q);
    out.local_us = rd32(q + 4) | static_cast<uint64_t>(rd32(q + 8)) << 32;
    out.tsf = rd32(q + 12) | static_cast<uint64_t>(rd32(q + 16)) << 32;
    return true;
}

bool wmi_fd_alert_decode(const uint8_t *p, size_t n, wmi_fd_alert &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_FD_ALERT, 12))
        return fail(why, w);
    out.vdev_id = rd32(p + 4);
    out.word0 = rd32(p + 8);
    out.word1 = rd32(p + 12);
    return true;
}

std::string wmi_bcn_tmpl_event_detail(const wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_CSA_SWITCH_COUNT: {
        wmi_csa_switch_count c;
        if (!wmi_csa_switch_count_decode(p, n, c, &why))
            return "switch count: malformed: " + why;
        std::string s = fmt("switch count: pdev %u, count %u, vdevs", c.pdev_id, c.switch_count);
        for (uint32_t id : c.vdev_ids)
            s += fmt(" %u", id);
        return s;
    }
    case WMI_HOST_EVT_BCN_TX_STATUS:
    case WMI_HOST_EVT_PRB_TX_STATUS: {
        const bool prb = e.id == WMI_HOST_EVT_PRB_TX_STATUS;
        wmi_bcn_tx_status t;
        if (!wmi_bcn_tx_status_decode(p, n, prb ? WMI_HOST_TAG_PRB_TX_STATUS : WMI_HOST_TAG_BCN_TX_STATUS, t, &why))
            return std::string(prb ? "probe-response" : "beacon") + " status: malformed: " + why;
        return fmt("%s status: vdev %u, status %u", prb ? "probe-response" : "beacon", t.vdev_id, t.status);
    }
    case WMI_HOST_EVT_LINK_REMOVAL: {
        wmi_link_removal r;
        if (!wmi_link_removal_decode(p, n, r, &why))
            return "link removal: malformed: " + why;
        return fmt("link removal: vdev %u, TBTT count %u, local %llu us, TSF %llu",
                   r.vdev_id,
                   r.tbtt_count,
                   static_cast<unsigned long long>(r.local_us),
                   static_cast<unsigned long long>(r.tsf));
    }
    case WMI_HOST_EVT_FD_ALERT: {
        wmi_fd_alert a;
        if (!wmi_fd_alert_decode(p, n, a, &why))
            return "discovery alert: malformed: " + why;
        return fmt("discovery alert: vdev %u, words 0x%x 0x%x", a.vdev_id, a.word0, a.word1);
    }
    default: return "";
    }
}

}  // namespace host
