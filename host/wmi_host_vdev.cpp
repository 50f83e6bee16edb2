/*
 * The host peer's vdev commands and the delete response: builders and the
 * decoder (the byte layouts are in wmi_host_vdev.h).
 */
#include "host/wmi_host_vdev.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

uint32_t get32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/* The TLV at the head of an event: its header is there, it carries tag,
 * holds min_len bytes at least and ends within the n bytes.  Null when it
 * does, else the failure text (short_text for one shorter than min_len). */
const char *tlv_head_fault(const uint8_t *p, size_t n, uint16_t tag, uint32_t min_len, const char *short_text)
{
    if (p == nullptr || n < 4)
        return "no TLV header";
    const uint32_t h = get32(p);
    if ((h >> 16) != tag)
        return "wrong tag";
    const uint32_t len = h & 0xFFFF;
    if (len < min_len)
        return short_text;
    if (len > n - 4)
        return "TLV runs past the event";
    return nullptr;
}

/* The address as the image keeps it: bytes 0-3, then 4-5 in the low half. */
void mac_words(const uint8_t mac[6], uint32_t w[2])
{
    w[0] = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<uint32_t>(mac[3]) << 24;
    w[1] = mac[4] | mac[5] << 8;
}

const char *type_name(uint32_t t)
{
    switch (t) {
    case WMI_HOST_VDEV_TYPE_AP:
        return "AP";
    case WMI_HOST_VDEV_TYPE_STA:
        return "STA";
    case WMI_HOST_VDEV_TYPE_IBSS:
        return "IBSS";
    case WMI_HOST_VDEV_TYPE_MONITOR:
        return "monitor";
    default:
        return "unknown";
    }
}

}  // namespace

std::vector<uint8_t> wmi_vdev_create_tlvs(const wmi_vdev_create_params &p)
{
    uint32_t mac[2];
    mac_words(p.mac, mac);
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_VDEV_CREATE, {p.vdev_id, p.type, p.subtype, mac[0], mac[1], p.streams, p.pdev_id, p.flags,
                                         p.vdevid_trans, 0, p.last});
    if (p.mlo) {
        uint32_t mld[2];
        mac_words(p.mld, mld);
        const uint32_t rec[3] = {static_cast<uint32_t>(WMI_HOST_TAG_VDEV_MLO) << 16 | 8, mld[0], mld[1]};
        uint8_t b[12];
        for (int i = 0; i < 12; i++)
            b[i] = static_cast<uint8_t>(rec[i / 4] >> (8 * (i % 4)));
        t.add(WMI_HOST_TAG_ARRAY_STRUC, b, sizeof b);
    }
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_delete_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(WMI_HOST_TAG_VDEV_DELETE, {vdev_id}); }

std::vector<uint8_t> wmi_vdev_stop_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(WMI_HOST_TAG_VDEV_STOP, {vdev_id}); }

std::vector<uint8_t> wmi_vdev_down_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(WMI_HOST_TAG_VDEV_DOWN, {vdev_id}); }

std::vector<uint8_t> wmi_vdev_up_tlvs(const wmi_vdev_up_params &p)
{
    uint32_t b[2], t2[2];
    mac_words(p.bssid, b);
    mac_words(p.trans_bssid, t2);
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_UP,
                       {p.vdev_id, p.aid, b[0], b[1], t2[0], t2[1], p.profile_idx, p.profile_num, p.flags});
}

std::string wmi_vdev_up_line(const wmi_vdev_up_params &p)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "vdev up: vdev %u aid %u BSSID %02x:%02x:%02x:%02x:%02x:%02x", p.vdev_id, p.aid,
                  p.bssid[0], p.bssid[1], p.bssid[2], p.bssid[3], p.bssid[4], p.bssid[5]);
    return buf;
}

std::vector<uint8_t> wmi_vdev_set_param_tlvs(uint32_t vdev_id, uint32_t param_id, uint32_t value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_SET_PARAM, {vdev_id, param_id, value});
}

std::vector<uint8_t> wmi_vdev_start_tlvs(const wmi_vdev_start_params &p)
{
    uint32_t w[30] = {};
    w[0] = p.vdev_id;
    w[1] = p.requestor_id;
    w[2] = p.bcn_intval;
    w[3] = p.dtim_period;
    w[4] = p.flags;
    w[5] = p.ssid_len == 0xFFFFFFFF ? static_cast<uint32_t>(std::min<size_t>(p.ssid.size(), 32)) : p.ssid_len;
    for (size_t i = 0; i < p.ssid.size() && i < 32; i++)
        w[6 + i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(p.ssid[i])) << (8 * (i % 4));
    w[14] = p.bcn_rate;
    w[17] = p.disable_hw_ack;
    w[18] = p.pref_tx_streams;
    w[19] = p.pref_rx_streams;
    w[20] = p.he_ops;
    w[21] = p.cac_duration_ms;
    w[22] = p.dfs_domain;
    w[24] = p.mbssid_flags;
    w[25] = p.vdevid_trans;
    w[27] = p.puncture_bitmap;
    w[28] = p.param_59;
    w[29] = p.param_5a;
    std::vector<uint8_t> fixed;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            fixed.push_back(static_cast<uint8_t>(v >> (8 * i)));
    wmi_tlv_builder t;
    t.add(WMI_HOST_TAG_VDEV_START, fixed.data(), fixed.size());
    t.add_u32(WMI_HOST_TAG_CHANNEL, {p.chan_mhz, p.band_center_freq1, p.band_center_freq2, p.chan_info, p.reg_info_1,
                                     p.reg_info_2});
    t.add(WMI_HOST_TAG_ARRAY_STRUC, nullptr, 0);
    t.add(WMI_HOST_TAG_ARRAY_BYTE, nullptr, 0);
    t.add(WMI_HOST_TAG_ARRAY_FIXED_STRUC, nullptr, 0);
    if (p.mlo) {
        const uint32_t rec[2] = {static_cast<uint32_t>(WMI_HOST_TAG_VDEV_START_MLO) << 16 | 4, p.link_param_flags};
        uint8_t b[8];
        for (int i = 0; i < 8; i++)
            b[i] = static_cast<uint8_t>(rec[i / 4] >> (8 * (i % 4)));
        t.add(WMI_HOST_TAG_ARRAY_STRUC, b, sizeof b);
        std::vector<uint8_t> pl;
        for (const wmi_vdev_partner_link &l : p.partners) {
            uint32_t mac[2];
            mac_words(l.mac, mac);
            const uint32_t r[6] = {static_cast<uint32_t>(WMI_HOST_TAG_VDEV_PARTNER_LINK) << 16 | 20, l.vdev_id,
                                   l.hw_link_id, mac[0], mac[1], l.flags};
            for (uint32_t v : r)
                for (int i = 0; i < 4; i++)
                    pl.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        t.add(WMI_HOST_TAG_ARRAY_STRUC, pl.data(), pl.size());
    }
    return t.bytes();
}

std::string wmi_vdev_start_line(const wmi_vdev_start_params &p, bool restart)
{
    std::string ssid;
    const size_t n = std::min<size_t>(p.ssid.size(), 32);
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p.ssid[i]);
        ssid += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    char b[256];
    snprintf(b, sizeof b,
             "vdev %s: vdev %u %u MHz (centre %u/%u) phy mode %u info 0x%08x SSID \"%s\" streams %u/%u",
             restart ? "restart" : "start", p.vdev_id, p.chan_mhz, p.band_center_freq1, p.band_center_freq2,
             p.chan_info & 0x3F, p.chan_info, ssid.c_str(), p.pref_tx_streams, p.pref_rx_streams);
    std::string line = b;
    if (p.dfs_domain != 0)
        line += " DFS domain " + std::to_string(p.dfs_domain);
    return line;
}

bool wmi_vdev_start_resp_decode(const uint8_t *p, size_t n, wmi_vdev_start_resp &out, std::string *why)
{
    if (const char *w = tlv_head_fault(p, n, WMI_HOST_TAG_VDEV_START_RESP, 48, "TLV shorter than the response")) {
        if (why)
            *why = w;
        return false;
    }
    out.vdev_id = get32(p + 4);
    out.requestor_id = get32(p + 8);
    out.resp_type = get32(p + 12);
    out.status = static_cast<int32_t>(get32(p + 16));
    out.chain_mask = get32(p + 20);
    out.smps_mode = get32(p + 24);
    out.pdev_id = get32(p + 28);
    out.tx_streams = get32(p + 32);
    out.rx_streams = get32(p + 36);
    out.max_tx_power = get32(p + 40);
    out.link_value = get32(p + 44);
    out.link_flag = get32(p + 48);
    return true;
}

std::string wmi_vdev_start_status_text(int32_t status)
{
    switch (status) {
    case 0:
        return "started";
    case 3:
        return "channel in the DFS non-occupancy list";
    case 4:
        return "DFS channel, DFS domain differs from the radio's";
    case 5:
        return "6 GHz channel not allowed by the regulatory capability";
    case 6:
        return "preferred tx and rx streams both above 2";
    case 7:
        return "one transmitting MBSSID vdev too many";
    case 14:
        return "invalid command fields";
    case -1:
        return "rejected (no BSS peer, or another station is active)";
    default:
        return "status " + std::to_string(status);
    }
}

std::string wmi_vdev_start_resp_line(const wmi_vdev_start_resp &r)
{
    const char *type = r.resp_type == 1 ? "restart" : (r.resp_type == 0 ? "start" : "type?");
    char b[256];
    if (r.status != 0) {
        snprintf(b, sizeof b, "vdev start response: vdev %u %s refused, status %d (%s)", r.vdev_id, type, r.status,
                 wmi_vdev_start_status_text(r.status).c_str());
        return b;
    }
    snprintf(b, sizeof b,
             "vdev start response: vdev %u %s done, pdev %u chain mask 0x%x SMPS %u streams %u/%u max power %u link %u",
             r.vdev_id, type, r.pdev_id, r.chain_mask, r.smps_mode, r.tx_streams, r.rx_streams, r.max_tx_power,
             r.link_value);
    return b;
}

bool wmi_vdev_delete_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_resp &out, std::string *why)
{
    if (const char *w = tlv_head_fault(p, n, WMI_HOST_TAG_VDEV_DELETE_RESP, 4, "TLV shorter than the vdev id")) {
        if (why)
            *why = w;
        return false;
    }
    out.vdev_id = get32(p + 4);
    return true;
}

bool wmi_vdev_stopped_decode(const uint8_t *p, size_t n, wmi_vdev_stopped &out, std::string *why)
{
    if (const char *w = tlv_head_fault(p, n, WMI_HOST_TAG_VDEV_STOPPED, 4, "TLV shorter than the vdev id")) {
        if (why)
            *why = w;
        return false;
    }
    out.vdev_id = get32(p + 4);
    return true;
}

std::string wmi_vdev_create_line(const wmi_vdev_create_params &p)
{
    char b[160];
    snprintf(b, sizeof b, "vdev create: vdev %u type %u (%s) sub-type %u MAC %s pdev %u flags 0x%x", p.vdev_id, p.type,
             type_name(p.type), p.subtype, wmi_mac_text(p.mac).c_str(), p.pdev_id, p.flags);
    return b;
}

std::string wmi_vdev_event_detail(const wmi_event &e)
{
    if (e.id == WMI_HOST_EVT_VDEV_START_RESP) {
        wmi_vdev_start_resp r;
        std::string why;
        if (!wmi_vdev_start_resp_decode(e.payload.data(), e.payload.size(), r, &why))
            return "vdev start response: malformed: " + why;
        return wmi_vdev_start_resp_line(r);
    }
    if (e.id == WMI_HOST_EVT_VDEV_STOPPED) {
        wmi_vdev_stopped r;
        std::string why;
        if (!wmi_vdev_stopped_decode(e.payload.data(), e.payload.size(), r, &why))
            return "vdev stopped: malformed: " + why;
        return "vdev stopped: vdev " + std::to_string(r.vdev_id);
    }
    if (e.id != WMI_HOST_EVT_VDEV_DELETE_RESP)
        return "";
    wmi_vdev_delete_resp r;
    std::string why;
    if (!wmi_vdev_delete_resp_decode(e.payload.data(), e.payload.size(), r, &why))
        return "vdev delete response: malformed: " + why;
    return "vdev delete response: vdev " + std::to_string(r.vdev_id);
}

}  // namespace host
