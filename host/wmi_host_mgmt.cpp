/*
 * The host peer's management-frame commands and events: builders and
 * decoders (the byte layouts are in wmi_host_mgmt.h), and the 802.11
 * frames a host driver answers stations with.
 */
#include "host/wmi_host_mgmt.h"

#include "host/wlan_ml_ie.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_encode::put16;
using wmi_encode::put32;

/* The bytes padded with zeros to a multiple of 4. */
std::vector<uint8_t> padded(const std::vector<uint8_t> &v)
{
    std::vector<uint8_t> p = v;
    p.resize((v.size() + 3) & ~static_cast<size_t>(3), 0);
    return p;
}

uint32_t len_or(int64_t len, size_t size) { return len < 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(len); }

std::string mac_str(const uint8_t *m)
{
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

std::vector<uint8_t> wmi_mgmt_tx_tlvs(uint32_t cmd_id, const wmi_mgmt_tx_params &p)
{
    const uint32_t flen = len_or(p.frame_len, p.frame.size());
    wmi_tlv_builder t;
    t.add_u32(wmi_mgmt_cmd_tag(cmd_id),
              {p.vdev_id,
               p.desc_id,
               p.mhz,
               flen,
               static_cast<uint32_t>(p.frame.size()),
               p.params_valid ? 1u : 0u,
               p.tx_flags,
               p.tid});
    if (!p.with_frame)
        return t.bytes();
    const std::vector<uint8_t> f = padded(p.frame);
    t.add(0x11, f.data(), f.size());
    std::vector<uint8_t> arr;
    if (p.params_valid) {
        put32(arr, static_cast<uint32_t>(WMI_HOST_TAG_MGMT_TX_PARAMS) << 16 | 8u);
        put32(arr, p.rate_word);
        put32(arr, p.power_word);
    }
    t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mgmt_bcn_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, int64_t frame_len)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_mgmt_cmd_tag(WMI_HOST_CMD_MGMT_BCN), {vdev_id, len_or(frame_len, frame.size())});
    const std::vector<uint8_t> f = padded(frame);
    t.add(0x11, f.data(), f.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mgmt_tx_legacy_tlvs(uint32_t vdev_id, const uint8_t peer[6], uint32_t desc_id,
                                             const std::vector<uint8_t> &frame)
{
    const uint32_t w0 = peer[0] | peer[1] << 8 | peer[2] << 16 | static_cast<uint32_t>(peer[3]) << 24;
    const uint32_t w1 = peer[4] | peer[5] << 8;
    wmi_tlv_builder t;
    t.add_u32(wmi_mgmt_cmd_tag(WMI_HOST_CMD_MGMT_TX_LEGACY),
              {vdev_id, w0, w1, desc_id, static_cast<uint32_t>(frame.size())});
    const std::vector<uint8_t> f = padded(frame);
    t.add(0x11, f.data(), f.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mgmt_words_tlvs(uint32_t cmd_id, std::initializer_list<uint32_t> words)
{
    return wmi_tlv_u32(wmi_mgmt_cmd_tag(cmd_id), words);
}

std::vector<uint8_t> wmi_fd_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &tmpl, int64_t len)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_mgmt_cmd_tag(WMI_HOST_CMD_FD_TMPL), {vdev_id, len_or(len, tmpl.size())});
    const std::vector<uint8_t> f = padded(tmpl);
    t.add(0x11, f.data(), f.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_fils_period_tlvs(uint32_t vdev_id, uint32_t period_tu, uint32_t option)
{
    wmi_tlv_builder t;
    t.add_u32(0x69, {vdev_id, period_tu, option});
    return t.bytes();
}

/* ---- events ------------------------------------------------------------------------ */

bool wmi_mgmt_compl_decode(uint32_t event_id, const uint8_t *p, size_t n, wmi_mgmt_compl &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    uint16_t tag = 0, need = 0;
    switch (event_id) {
    case WMI_HOST_EVT_MGMT_TX_COMPL: tag = WMI_HOST_TAG_MGMT_TX_COMPL, need = 44; break;
    case WMI_HOST_EVT_OFFCHAN_TX_COMPL: tag = WMI_HOST_TAG_OFFCHAN_TX_COMPL, need = 16; break;
    case WMI_HOST_EVT_QOS_NULL_TX_COMPL: tag = WMI_HOST_TAG_QOS_NULL_TX_COMPL, need = 20; break;
    default: return fail(why, fmt("event 0x%x is no completion", event_id));
    }
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(tag, need, f, "completion", why))
        return false;
    out.desc_id = rd32(p + f.val);
    out.status = rd32(p + f.val + 4);
    out.pdev_id = rd32(p + f.val + 8);
    if (event_id != WMI_HOST_EVT_OFFCHAN_TX_COMPL) {
        out.ppdu_id = rd32(p + f.val + 12);
        out.ack_rssi = static_cast<int32_t>(rd32(p + f.val + 16));
    }
    return r.rest_ok(why);
}

bool wmi_mgmt_bundle_decode(const uint8_t *p, size_t n, std::vector<wmi_mgmt_compl> &out, std::string *why)
{
    using namespace wmi_decode;
    out.clear();
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_MGMT_TX_BUNDLE, 4, f, "bundle", why))
        return false;
    const uint32_t count = rd32(p + f.val);
    if (count > 1024)
        return fail(why, fmt("bundle: %u reports", count));
    tlv_at a[4];
    static const char *const names[4] = {"descriptor ids", "statuses", "PPDU ids", "ACK RSSIs"};
    for (int i = 0; i < 4; i++) {
        if (!r.need(0x10, 0, a[i], names[i], why))
            return false;
        /* The ACK RSSIs are empty when the pdev does not report them. */
        if (a[i].len != 4 * count && !(i == 3 && a[i].len == 0))
            return fail(why, fmt("%s: %u bytes for %u reports", names[i], a[i].len, count));
    }
    tlv_at ext;
    if (!r.need(kTagArray, 0, ext, "extended records", why))
        return false;
    if (ext.len != 0 && ext.len != 64 * count)
        return fail(why, fmt("extended records: %u bytes for %u reports", ext.len, count));
    for (uint32_t k = 0; k < count; k++) {
        wmi_mgmt_compl c;
        c.desc_id = rd32(p + a[0].val + 4 * k);
        c.status = rd32(p + a[1].val + 4 * k);
        c.ppdu_id = rd32(p + a[2].val + 4 * k);
        c.ack_rssi = a[3].len != 0 ? static_cast<int32_t>(rd32(p + a[3].val + 4 * k)) : 0;
        out.push_back(c);
    }
    return r.rest_ok(why);
}

bool wmi_mgmt_rx_decode(const uint8_t *p, size_t n, wmi_mgmt_rx &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at h, f;
    if (!r.need(WMI_HOST_TAG_MGMT_RX_HDR, 68, h, "receive header", why))
        return false;
    const uint8_t *v = p + h.val;
    out.chan = rd32(v);
    out.rssi = rd32(v + 4);
    const uint32_t flen = rd32(v + 16);
    out.status = rd32(v + 20);
    for (int c = 0; c < 4; c++)
        out.chain_rssi[c] = rd32(v + 24 + 4 * c);
    out.tsf = rd32(v + 40) | static_cast<uint64_t>(rd32(v + 44)) << 32;
    out.mhz = rd32(v + 48);
    out.pdev_id = rd32(v + 52);
    if (!r.need(0x11, 0, f, "frame", why))
        return false;
    if (flen > f.len)
        return fail(why, fmt("frame: length %u above the %u bytes sent", flen, f.len));
    if (f.len != ((flen + 3) & ~3u))
        return fail(why, fmt("frame: %u bytes for length %u", f.len, flen));
    out.frame.assign(p + f.val, p + f.val + flen);
    return r.rest_ok(why);
}

std::string wmi_mgmt_frame_kind(uint8_t fc0)
{
    const uint32_t type = (fc0 >> 2) & 3u, sub = (fc0 >> 4) & 0xFu;
    if (type == 0) {
        static const char *const m[16] = {"assoc req",
                                          "assoc resp",
                                          "reassoc req",
                                          "reassoc resp",
                                          "probe req",
                                          "probe resp",
                                          nullptr,
                                          nullptr,
                                          "beacon",
                                          "atim",
                                          "disassoc",
                                          "auth",
                                          "deauth",
                                          "action",
                                          "action no-ack",
                                          nullptr};
        if (m[sub] != nullptr)
            return m[sub];
    }
    if (type == 2 && (sub == 4 || sub == 12))
        return sub == 4 ? "null" : "qos null";
    return wmi_decode::fmt("type %u subtype 0x%02x", type, sub);
}

std::string wmi_mgmt_event_detail(const wmi_event &e)
{
    using wmi_decode::fmt;
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_MGMT_RX: {
        wmi_mgmt_rx r;
        if (!wmi_mgmt_rx_decode(p, n, r, &why))
            return "mgmt rx: malformed: " + why;
        if (r.frame.size() < 16)
            return fmt("mgmt rx: %zu bytes %u MHz", r.frame.size(), r.mhz);
        std::string chains;
        for (uint32_t w : r.chain_rssi)
            if (w != 0x80u)
                chains += fmt("%s%d", chains.empty() ? "" : " ", static_cast<int>(w) - 96);
        /* A multi-link station's request names its MLD and links. */
        wlan_ml_sta ml;
        std::string ml_why, ml_text;
        bool ml_present = false;
        if (wlan_ml_sta_of_frame(r.frame, ml, &ml_why, &ml_present))
            ml_text = ", multi-link: " + wlan_ml_sta_text(ml);
        else if (ml_present)
            ml_text = ", multi-link element malformed: " + ml_why;
        /* A frame the MAC found in error carries its receive status. */
        return fmt("mgmt rx: %s %s -> %s %u MHz rssi %d (chains %s)%s%s",
                   wmi_mgmt_frame_kind(r.frame[0]).c_str(),
                   mac_str(&r.frame[10]).c_str(),
                   mac_str(&r.frame[4]).c_str(),
                   r.mhz,
                   static_cast<int>(r.rssi) - 96,
                   chains.empty() ? "none" : chains.c_str(),
                   r.status != 0 ? fmt(" status 0x%x", r.status).c_str() : "",
                   ml_text.c_str());
    }
    case WMI_HOST_EVT_MGMT_TX_COMPL:
    case WMI_HOST_EVT_OFFCHAN_TX_COMPL:
    case WMI_HOST_EVT_QOS_NULL_TX_COMPL: {
        const char *what = e.id == WMI_HOST_EVT_MGMT_TX_COMPL      ? "mgmt tx compl"
                           : e.id == WMI_HOST_EVT_OFFCHAN_TX_COMPL ? "offchan tx compl"
                                                                   : "qos null tx compl";
        wmi_mgmt_compl c;
        if (!wmi_mgmt_compl_decode(e.id, p, n, c, &why))
            return std::string(what) + ": malformed: " + why;
        return fmt("%s: desc %u status %u pdev %u ppdu %u ack rssi %d",
                   what,
                   c.desc_id,
                   c.status,
                   c.pdev_id,
                   c.ppdu_id,
                   c.ack_rssi);
    }
    case WMI_HOST_EVT_MGMT_TX_BUNDLE: {
        std::vector<wmi_mgmt_compl> v;
        if (!wmi_mgmt_bundle_decode(p, n, v, &why))
            return "mgmt tx bundle: malformed: " + why;
        std::string s = fmt("mgmt tx bundle: %zu (", v.size());
        for (size_t i = 0; i < v.size(); i++)
            s += fmt("%sdesc %u status %u", i ? ", " : "", v[i].desc_id, v[i].status);
        return s + ")";
    }
    default: return "";
    }
}

/* ---- 802.11 frames ---------------------------------------------------------------------- */

std::vector<uint8_t> wlan_frame_hdr(uint8_t fc0, const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6],
                                    uint16_t seq)
{
    std::vector<uint8_t> f = {fc0, 0, 0, 0};
    f.insert(f.end(), da, da + 6);
    f.insert(f.end(), sa, sa + 6);
    f.insert(f.end(), bssid, bssid + 6);
    put16(f, static_cast<uint32_t>(seq & 0xFFF) << 4);
    return f;
}

std::vector<uint8_t> wlan_frame_auth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6], uint16_t seq,
                                     uint16_t trans, uint16_t status)
{
    std::vector<uint8_t> f = wlan_frame_hdr(0xB0, da, sa, bssid, seq);
    put16(f, 0);
    put16(f, trans);
    put16(f, status);
    return f;
}

std::vector<uint8_t> wlan_frame_pasn_auth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6],
                                          uint16_t seq, uint16_t trans, uint16_t status)
{
    std::vector<uint8_t> f = wlan_frame_hdr(0xB0, da, sa, bssid, seq);
    put16(f, 7);
    put16(f, trans);
    put16(f, status);
    /* PASN Parameters (extension 100): control 0x02 (group and key
     * present), group 19, an empty ephemeral key. */
    f.insert(f.end(), {255, 5, 100, 0x02, 19, 0, 0});
    return f;
}

std::vector<uint8_t> wlan_frame_assoc_req(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                          const std::string &ssid)
{
    std::vector<uint8_t> f = wlan_frame_hdr(0x00, bssid, sta, bssid, seq);
    put16(f, 0x0421);
    put16(f, 10);
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(ssid.size()));
    f.insert(f.end(), ssid.begin(), ssid.end());
    f.insert(f.end(), {1, 8, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    return f;
}

std::vector<uint8_t> wlan_frame_assoc_resp(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq, uint16_t status,
                                           uint16_t aid)
{
    std::vector<uint8_t> f = wlan_frame_hdr(0x10, sta, bssid, bssid, seq);
    put16(f, 0x0421);
    put16(f, status);
    put16(f, static_cast<uint32_t>(aid) | 0xC000u);
    f.insert(f.end(), {1, 8, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    return f;
}

std::vector<uint8_t> wlan_frame_deauth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6], uint16_t seq,
                                       uint16_t reason)
{
    std::vector<uint8_t> f = wlan_frame_hdr(0xC0, da, sa, bssid, seq);
    put16(f, reason);
    return f;
}

}  // namespace host
