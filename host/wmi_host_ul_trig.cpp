// The host peer's manual uplink OFDMA triggers and their events (see
// wmi_host_ul_trig.h).
#include "host/wmi_host_ul_trig.h"

#include "host/wmi_host_tlv.h"

namespace host {

using namespace wmi_decode;

namespace {

constexpr uint16_t kTagFixedArray = 0x13;

std::array<uint8_t, 6> mac_of(const uint8_t *p)
{
    std::array<uint8_t, 6> m{};
    for (int i = 0; i < 6; i++)
        m[i] = p[i];
    return m;
}

}  // namespace

std::vector<uint8_t> wmi_ul_trig_tlvs(const wmi_ul_trig_cmd &c)
{
    std::vector<uint8_t> b;
    wmi_encode::put32(b, static_cast<uint32_t>(c.mu ? WMI_HOST_TAG_UL_TRIG_MU : WMI_HOST_TAG_UL_TRIG_SU) << 16 | 24);
    for (uint32_t w : {c.vdev_id, c.ac, c.count, c.bw, c.ru_start, c.ru_size})
        wmi_encode::put32(b, w);
    wmi_encode::put32(b, static_cast<uint32_t>(kTagFixedArray) << 16 | static_cast<uint32_t>(8 * c.peers.size()));
    for (const auto &m : c.peers) {
        wmi_encode::put32(b, m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24);
        wmi_encode::put32(b, m[4] | m[5] << 8);
    }
    return b;
}

bool wmi_ul_trig_feedback_decode(const uint8_t *p, size_t n, wmi_ul_trig_feedback &out, std::string *why)
{
    out = wmi_ul_trig_feedback{};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_UL_TRIG_FB, 24, f, "feedback", why))
        return false;
    out.answered = rd32(p + f.val);
    out.status = rd32(p + f.val + 4);
    for (int i = 0; i < 4; i++)
        out.words[i] = rd32(p + f.val + 8 + 4 * i);
    tlv_at a;
    if (!r.need(kTagFixedArray, 0, a, "peer addresses", why))
        return false;
    if (a.len % 8 != 0)
        return fail(why, fmt("peer addresses: %u bytes, not whole addresses", a.len));
    for (size_t at = a.val; at < a.val + a.len; at += 8)
        out.peers.push_back(mac_of(p + at));
    return r.rest_ok(why);
}

bool wmi_ul_trig_userinfo_decode(const uint8_t *p, size_t n, wmi_ul_trig_userinfo &out, std::string *why)
{
    out = wmi_ul_trig_userinfo{};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_UL_TRIG_UI, 16, f, "user information", why))
        return false;
    out.vdev_id = rd32(p + f.val);
    out.rssi = static_cast<int32_t>(rd32(p + f.val + 4));
    out.word = rd32(p + f.val + 8);
    out.bw = rd32(p + f.val + 12);
    std::vector<size_t> recs;
    if (!r.array(WMI_HOST_TAG_UL_TRIG_UI_PEER, 28, recs, "peers", why))
        return false;
    for (size_t v : recs) {
        wmi_ul_trig_user u;
        for (int i = 0; i < 6; i++)
            u.mac[i] = p[v + i];
        const uint32_t w = rd32(p + v + 8);
        u.answered = (w & 1u) != 0;
        u.mcs = (w >> 1) & 0x1Fu;
        u.nss = ((w >> 6) & 0xFu) != 0 ? ((w >> 6) & 0xFu) - 1u : 0u;
        u.value = (w >> 10) & 0xFu;
        for (int c = 0; c < 4; c++)
            u.chain_rssi[c] = static_cast<int32_t>(rd32(p + v + 12 + 4 * c));
        out.users.push_back(u);
    }
    return r.rest_ok(why);
}

std::string wmi_ul_trig_event_detail(const wmi_event &e)
{
    std::string why;
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    if (e.id == WMI_HOST_EVT_UL_TRIG_FEEDBACK) {
        wmi_ul_trig_feedback f;
        if (!wmi_ul_trig_feedback_decode(p, n, f, &why))
            return "ul trigger feedback: malformed: " + why;
        std::string s = fmt("ul trigger feedback: answered %u, status %u, peers", f.answered, f.status);
        for (const auto &m : f.peers)
            s += " " + wmi_mac_text(m.data());
        return s;
    }
    if (e.id == WMI_HOST_EVT_UL_TRIG_USERINFO) {
        wmi_ul_trig_userinfo u;
        if (!wmi_ul_trig_userinfo_decode(p, n, u, &why))
            return "ul trigger users: malformed: " + why;
        std::string s = fmt("ul trigger users: vdev %u rssi %d bw %u", u.vdev_id, u.rssi, u.bw);
        for (const wmi_ul_trig_user &x : u.users)
            s += fmt(", %s %s mcs %u nss %u rssi %d/%d/%d/%d",
                     wmi_mac_text(x.mac).c_str(),
                     x.answered ? "answered" : "null",
                     x.mcs,
                     x.nss,
                     x.chain_rssi[0],
                     x.chain_rssi[1],
                     x.chain_rssi[2],
                     x.chain_rssi[3]);
        return s;
    }
    return "";
}

}  // namespace host
