/*
 * The host peer's ranging messages: builders and decoder (the layouts are
 * in wmi_host_rtt.h).
 */
#include "host/wmi_host_rtt.h"

#include "host/wmi_host_tlv.h"

namespace host {
namespace rtt {

namespace {

using wmi_decode::fail;
using wmi_decode::fmt;
using wmi_decode::rd32;
using wmi_encode::put32;

constexpr uint16_t kTagByteArray = 0x11;
constexpr uint32_t kRspHeadBytes = 24;
constexpr uint32_t kPeerRspBytes = 20;

uint32_t mac_lo(const std::array<uint8_t, 6> &m)
{
    return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
}
uint32_t mac_hi(const std::array<uint8_t, 6> &m) { return m[4] | m[5] << 8; }

}  // namespace

std::vector<uint8_t> message(const std::vector<tlv> &tlvs)
{
    std::vector<uint8_t> b;
    for (const tlv &t : tlvs) {
        const uint32_t len = t.len_override != 0 ? t.len_override : 4u + 4u * static_cast<uint32_t>(t.words.size());
        put32(b, static_cast<uint32_t>(t.tag) << 16 | (len & 0xFFFFu));
        for (uint32_t w : t.words)
            put32(b, w);
    }
    return b;
}

tlv head(uint32_t sub_type, uint32_t req_id, uint32_t sps, uint32_t reserved)
{
    return {TAG_REQ_HEAD, {sub_type, (req_id & 0xFFFFu) | (sps & 1u) << 16, reserved}};
}

uint32_t peer::control_flag() const
{
    return (frame_type & 7u) | (preamble & 7u) << 12 | (bw & 3u) << 15 | control_extra;
}

uint32_t peer::meas_inf() const
{
    return (vdev_type & 0xFu) | (num_meas & 0xFFu) << 4 | (timeout_ms & 0xFFu) << 12 | (report_type & 0xFu) << 20;
}

std::vector<tlv> meas_req_tlvs(const meas_req &r)
{
    std::vector<tlv> t;
    t.push_back(head(SUB_MEAS_REQ, r.req_id, r.sps));
    t.push_back({TAG_CHAN_CNT, {r.num_chan < 0 ? 1u : static_cast<uint32_t>(r.num_chan)}});
    t.push_back({TAG_LOOP_START, {}});
    t.push_back(
        {TAG_CHAN, {r.ch.mhz, r.ch.center_freq1, r.ch.center_freq2, r.ch.info, r.ch.reg_info_1, r.ch.reg_info_2}});
    const uint32_t sta = r.sta_num < 0 ? static_cast<uint32_t>(r.peers.size()) : static_cast<uint32_t>(r.sta_num);
    t.push_back({TAG_STA_CNT, {(sta & 0xFFu) | (r.sps_interval_ms & 0xFFFFu) << 8}});
    t.push_back({TAG_LOOP_START, {}});
    for (const peer &p : r.peers) {
        tlv pt{TAG_PEER_REQ,
               {p.control_flag(),
                p.meas_inf(),
                mac_lo(p.mac),
                mac_hi(p.mac),
                mac_lo(p.spoof),
                mac_hi(p.spoof),
                p.meas_params1,
                p.meas_params2},
               0};
        for (uint32_t w : p.az)
            pt.words.push_back(w);
        if (p.len_override != 0 && p.len_override < 64) {
            pt.words.resize((p.len_override - 4) / 4);
        }
        t.push_back(pt);
    }
    t.push_back({TAG_LOOP_END, {}});
    t.push_back({TAG_LOOP_END, {}});
    return t;
}

std::vector<uint8_t> cmd_tlvs(const std::vector<uint8_t> &msg)
{
    std::vector<uint8_t> b;
    put32(b, static_cast<uint32_t>(kTagByteArray) << 16 | static_cast<uint32_t>(msg.size()));
    b.insert(b.end(), msg.begin(), msg.end());
    while (b.size() % 4 != 0)
        b.push_back(0);
    return b;
}

bool rsp_decode(const uint8_t *p, size_t n, rsp &out, std::string *why)
{
    out = {};
    if (p == nullptr || n < kRspHeadBytes)
        return fail(why, fmt("%zu bytes hold no head", n));
    const uint32_t h = rd32(p);
    if ((h >> 16) != TAG_RSP_HEAD || (h & 0xFFFFu) != kRspHeadBytes)
        return fail(why, fmt("head header 0x%08x", h));
    out.head.sub_type = rd32(p + 4);
    const uint32_t w2 = rd32(p + 8);
    out.head.req_id = w2 & 0xFFFFu;
    out.head.status = (w2 >> 16) & 0xFFu;
    out.head.last = (w2 >> 24) & 1u;
    const uint32_t w3 = rd32(p + 12);
    out.head.more = w3 & 1u;
    out.head.frag_idx = (w3 >> 1) & 0x1Fu;
    out.head.frag_len = (w3 >> 6) & 0xFFFu;
    out.head.token = (w3 >> 18) & 0x1Fu;
    out.head.pmac_id = rd32(p + 16);
    out.head.wait_us = rd32(p + 20);
    /* A fragment of a longer report may cut a TLV: only a whole message
     * is read as TLVs (a joiner joins the fragments first). */
    if (out.head.more || out.head.frag_idx != 0)
        return true;
    size_t at = kRspHeadBytes;
    while (at + 4 <= n) {
        const uint32_t th = rd32(p + at);
        const uint32_t len = th & 0xFFFFu;
        if (len < 4 || len > n - at)
            return fail(why, fmt("TLV 0x%08x at byte %zu runs past the %zu bytes", th, at, n));
        any_tlv t;
        t.tag = static_cast<uint16_t>(th >> 16);
        t.value.assign(p + at + 4, p + at + len);
        out.tlvs.push_back(t);
        at += len;
    }
    if (!out.tlvs.empty() && out.tlvs[0].tag == TAG_PEER_RSP && out.tlvs[0].value.size() + 4 == kPeerRspBytes) {
        const uint8_t *v = out.tlvs[0].value.data();
        out.has_peer = true;
        out.peer_info = rd32(v);
        for (int i = 0; i < 4; i++)
            out.peer_mac[i] = v[4 + i];
        out.peer_mac[4] = v[8];
        out.peer_mac[5] = v[9];
    }
    return true;
}

bool event_decode(const uint8_t *p, size_t n, rsp &out, std::string *why)
{
    if (p == nullptr || n < 4)
        return fail(why, "no byte array");
    const uint32_t h = rd32(p);
    if ((h >> 16) != kTagByteArray)
        return fail(why, fmt("first TLV 0x%08x is not a byte array", h));
    const uint32_t len = h & 0xFFFFu;
    if (len > n - 4)
        return fail(why, fmt("byte array of %u bytes in %zu", len, n - 4));
    return rsp_decode(p + 4, len, out, why);
}

std::vector<frame_rec> frame_records(const rsp &r)
{
    std::vector<frame_rec> out;
    for (const any_tlv &t : r.tlvs) {
        if (t.tag != TAG_FRAME || t.value.size() + 4 < 64)
            continue;
        frame_rec f;
        /* t1, t2 (0 for one-sided frames), t3 - t2, t4 - t1. */
        f.t1 = (uint64_t)rd32(t.value.data() + 4) << 32 | rd32(t.value.data() + 8);
        f.t2 = (uint64_t)rd32(t.value.data() + 12) << 32 | rd32(t.value.data() + 16);
        f.t3 = f.t2 + rd32(t.value.data() + 20);
        f.t4 = f.t1 + rd32(t.value.data() + 24);
        const uint32_t rssi = rd32(t.value.data());
        for (int c = 0; c < 4; c++)
            f.rssi[c] = (uint8_t)(rssi >> (8 * c));
        out.push_back(f);
    }
    return out;
}

std::string frame_rssi_text(const frame_rec &f)
{
    std::string s;
    for (int c = 0; c < 4; c++)
        if (f.rssi[c] != 128)
            s += wmi_decode::fmt("%s%d", s.empty() ? " rssi " : "/", (int)(int8_t)f.rssi[c] - 100);
    return s;
}

std::string peer_ftm_text(uint32_t peer_info)
{
    static const struct {
        uint32_t bit;
        const char *name;
    } marks[] = {{15, "capture-error"}, {16, "token-mismatch"}, {18, "session-ended"}, {19, "sequence-restart"}};
    std::string s;
    for (const auto &m : marks)
        if (peer_info & (1u << m.bit))
            s += std::string(s.empty() ? " ftm " : ",") + m.name;
    return s;
}

std::string reason_text(uint32_t reason)
{
    switch (reason) {
    case 0: return "the message is malformed or the request is not served";
    case 2: return "the direct-DMA configuration is held by another client";
    case 3: return "too many peers or no free context";
    case 4: return "cancelled, or the vdev, a frame or the address registration failed";
    case 5: return "the vdev is unknown or unusable";
    case 6: return "the null frames were not acknowledged, or no channel";
    case 7: return "the responder's answer was refused, no first FTM came or a burst overran";
    case 8: return "the frame type, rate or channel is not supported";
    case 9: return "the peer timed out, or no channel for the FTM session";
    case 10: return "the channel was granted in a wrong state";
    case 11: return "the FTM request was not acknowledged";
    case 12: return "an FTM's dialog token did not match";
    case 13: return "a channel capture failed or the FTM sequence restarted";
    case 14:
    case 15: return "report types mixed in one request";
    case 21: return "more than one channel, or another channel than the running request's";
    case 22: return "the request id is in use";
    case 23: return "more than two multi-burst peers";
    case 24: return "multi-burst without report type 3";
    case 27: return "no beacon on the DFS channel";
    case 29: return "another client is ranging";
    case 30: return "the station responder is enabled";
    case 33: return "the peer timed out on the DFS channel";
    case 36: return "the vdev does not hold the responder role";
    case 38: return "cancelled";
    default: return "reason " + std::to_string(reason);
    }
}

std::vector<uint32_t> tlv_words(const rsp &r, uint16_t tag)
{
    for (const any_tlv &t : r.tlvs)
        if (t.tag == tag) {
            std::vector<uint32_t> w;
            for (size_t i = 0; i + 4 <= t.value.size(); i += 4)
                w.push_back(rd32(t.value.data() + i));
            return w;
        }
    return {};
}

bool joined_decode(const rsp_head &head, const std::vector<uint8_t> &payload, rsp &out, std::string *why)
{
    out = {};
    out.head = head;
    size_t at = 0;
    const size_t n = payload.size();
    const uint8_t *p = payload.data();
    while (at + 4 <= n) {
        const uint32_t th = rd32(p + at);
        const uint32_t len = th & 0xFFFFu;
        if (len < 4 || len > n - at)
            return fail(why, fmt("TLV 0x%08x at byte %zu runs past the %zu joined bytes", th, at, n));
        any_tlv t;
        t.tag = static_cast<uint16_t>(th >> 16);
        t.value.assign(p + at + 4, p + at + len);
        out.tlvs.push_back(t);
        at += len;
    }
    return true;
}

bool frag_joiner::add(const rsp &frag, const uint8_t *msg, size_t n, std::string *why)
{
    if (frag.head.frag_idx != next_idx) {
        const uint32_t due = next_idx;
        next_idx = 0;
        payload.clear();
        return fail(why, fmt("fragment %u where %u was due", frag.head.frag_idx, due));
    }
    const size_t body = frag.head.frag_len;
    if (msg == nullptr || n < kRspHeadBytes || body > n - kRspHeadBytes)
        return fail(why, fmt("fragment payload of %zu bytes in %zu", body, n));
    payload.insert(payload.end(), msg + kRspHeadBytes, msg + kRspHeadBytes + body);
    if (frag.head.more) {
        next_idx++;
        return false;
    }
    next_idx = 0;
    return true;
}

}  // namespace rtt

namespace {

void put_mac_words(std::vector<uint8_t> &b, const std::array<uint8_t, 6> &m)
{
    b.insert(b.end(), m.begin(), m.begin() + 4);
    b.push_back(m[4]);
    b.push_back(m[5]);
    b.push_back(0);
    b.push_back(0);
}

void put_word(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

std::string mac_text(const uint8_t *m)
{
    return wmi_decode::fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

std::vector<uint8_t> wmi_pasn_status_tlvs(const std::vector<pasn_status> &entries)
{
    std::vector<uint8_t> b;
    put_word(b, 18u << 16 | (uint32_t)(24 * entries.size()));
    for (const pasn_status &e : entries) {
        put_word(b, 0x422u << 16 | 20u);
        put_mac_words(b, e.peer);
        put_word(b, e.status);
        put_mac_words(b, e.self);
    }
    return b;
}

std::vector<uint8_t> wmi_pasn_deauth_tlvs(uint32_t vdev, const std::array<uint8_t, 6> &peer)
{
    std::vector<uint8_t> b;
    put_word(b, 0x423u << 16 | 20u);
    put_word(b, vdev);
    put_word(b, 0);
    put_word(b, 0);
    put_mac_words(b, peer);
    return b;
}

std::vector<uint8_t> wmi_tdma_schedule_tlvs(const tdma_schedule &t)
{
    std::vector<uint8_t> b;
    put_word(b, 0x424u << 16 | 48u);
    for (uint32_t w : {t.pdev_id, t.word, t.id, t.start_s, t.repeat, t.duration_ms, t.interval_ms})
        put_word(b, w);
    b.insert(b.end(), t.b.begin(), t.b.end());
    for (uint16_t h : t.h1)
        b.push_back((uint8_t)h), b.push_back((uint8_t)(h >> 8));
    for (uint16_t h : t.h2)
        b.push_back((uint8_t)h), b.push_back((uint8_t)(h >> 8));
    return b;
}

bool pasn_delete_req_decode(const uint8_t *p, size_t n, pasn_delete_req &out, std::string *why)
{
    auto bad = [why](const char *w) {
        if (why != nullptr)
            *why = w;
        return false;
    };
    if (p == nullptr || n < 28)
        return bad("shorter than its 28 bytes");
    using wmi_decode::rd32;
    if (rd32(p) != (0x420u << 16 | 4u))
        return bad("no vdev TLV");
    if (rd32(p + 8) >> 16 != 18u || (rd32(p + 8) & 0xFFFFu) < 16)
        return bad("no peer array");
    if (rd32(p + 12) != (0x421u << 16 | 12u))
        return bad("no peer structure");
    out.vdev = rd32(p + 4);
    std::copy(p + 16, p + 22, out.peer.begin());
    out.flags = rd32(p + 24);
    return true;
}

bool peer_sec_req_decode(const uint8_t *p, size_t n, peer_sec_req &out, std::string *why)
{
    using wmi_decode::rd32;
    auto bad = [why](const char *w) {
        if (why != nullptr)
            *why = w;
        return false;
    };
    if (p == nullptr || n < 12)
        return bad("shorter than its 12 bytes");
    if (rd32(p) != (0x41Cu << 16 | 4u))
        return bad("no vdev TLV");
    const uint32_t arr = rd32(p + 8);
    const size_t len = arr & 0xFFFFu;
    if (arr >> 16 != 18u || len % 24 != 0 || 12 + len > n)
        return bad("no peer array of 24-byte structures");
    out.vdev = rd32(p + 4);
    out.peers.clear();
    for (size_t at = 12; at < 12 + len; at += 24) {
        if (rd32(p + at) != (0x41Du << 16 | 20u))
            return bad("a peer structure of another tag or length");
        peer_sec_req::entry e;
        e.flags = rd32(p + at + 20);
        /* The responder's request (flag bit 2) names the initiator first. */
        const bool from_rsta = (e.flags & 4u) != 0;
        std::copy(p + at + 4, p + at + 10, (from_rsta ? e.peer : e.self).begin());
        std::copy(p + at + 12, p + at + 18, (from_rsta ? e.self : e.peer).begin());
        out.peers.push_back(e);
    }
    return true;
}

std::string wmi_rtt_event_detail(const wmi_event &e)
{
    using namespace rtt;
    if (e.id == WMI_HOST_EVT_RTT_ISTA_PEER_SEC) {
        peer_sec_req q;
        std::string why;
        if (!peer_sec_req_decode(e.payload.data(), e.payload.size(), q, &why))
            return "rtt peer security request: malformed: " + why;
        std::string s = wmi_decode::fmt("rtt peer security request: vdev %u", q.vdev);
        for (const auto &x : q.peers)
            s += wmi_decode::fmt("; self %s peer %s mode %u%s",
                                 mac_text(x.self.data()).c_str(),
                                 mac_text(x.peer.data()).c_str(),
                                 x.flags & 3u,
                                 (x.flags & 4u) != 0 ? " (from the responder)" : "");
        return s;
    }
    if (e.id == WMI_HOST_EVT_RTT_PASN_DELETE_REQ) {
        pasn_delete_req d;
        std::string why;
        if (!pasn_delete_req_decode(e.payload.data(), e.payload.size(), d, &why))
            return "pasn delete request: malformed: " + why;
        return wmi_decode::fmt("pasn delete request: vdev %u peer %s flags 0x%x%s",
                               d.vdev,
                               mac_text(d.peer.data()).c_str(),
                               d.flags,
                               (d.flags & 1u) != 0 ? " (peer deleted by the firmware)" : "");
    }
    if (e.id != WMI_HOST_EVT_RTT_OEM)
        return "";
    rsp r;
    std::string why;
    if (!event_decode(e.payload.data(), e.payload.size(), r, &why))
        return "rtt: malformed: " + why;
    const rsp_head &h = r.head;
    std::string s = wmi_decode::fmt("rtt: sub %u req %u status %u last %u frag %u more %u len %u token %u",
                                    h.sub_type,
                                    h.req_id,
                                    h.status,
                                    h.last,
                                    h.frag_idx,
                                    h.more,
                                    h.frag_len,
                                    h.token);
    if (h.sub_type == SUB_ERROR_REPORT)
        s += wmi_decode::fmt(" pmac %u wait %d", h.pmac_id, static_cast<int32_t>(h.wait_us));
    if (r.has_peer)
        s += wmi_decode::fmt(" peer %02x:%02x:%02x:%02x:%02x:%02x report %u frame %u",
                             r.peer_mac[0],
                             r.peer_mac[1],
                             r.peer_mac[2],
                             r.peer_mac[3],
                             r.peer_mac[4],
                             r.peer_mac[5],
                             r.peer_info & 0xFFu,
                             (r.peer_info >> 10) & 0xFu) +
             peer_ftm_text(r.peer_info);
    for (const frame_rec &f : frame_records(r))
        s += wmi_decode::fmt(" frame t1 %llu t2 %llu t3 %llu t4 %llu rtt %lld ps",
                             (unsigned long long)f.t1,
                             (unsigned long long)f.t2,
                             (unsigned long long)f.t3,
                             (unsigned long long)f.t4,
                             (long long)f.rtt_ps()) +
             frame_rssi_text(f);
    for (const any_tlv &t : r.tlvs) {
        if (t.tag == TAG_PEER_RSP || t.tag == TAG_FRAME)
            continue;
        s += wmi_decode::fmt(" tlv %u:", t.tag);
        for (size_t i = 0; i + 4 <= t.value.size() && i < 24; i += 4)
            s += wmi_decode::fmt(" 0x%x", wmi_decode::rd32(t.value.data() + i));
    }
    return s;
}

}  // namespace host
