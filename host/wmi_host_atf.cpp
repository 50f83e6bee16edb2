/*
 * The host peer's airtime-fairness and bandwidth-fairness commands (the
 * byte layouts are in wmi_host_atf.h).
 */
#include "host/wmi_host_atf.h"

#include "host/wmi_host.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::fmt;

constexpr uint16_t kTagVdevAtf = 0xB0, kTagPeerAtf = 0xB1, kTagPeerBwf = 0xB2, kTagGroup = 0xB3, kTagGroupAc = 0xB4,
                   kTagPeerExt = 0xB5;
constexpr uint16_t kTagPeerElem = 0xB8, kTagPeerExtElem = 0xB9, kTagBwfElem = 0xBA, kTagGroupElem = 0xBB,
                   kTagGroupV2Elem = 0xBC, kTagGroupAcElem = 0xBD, kTagPeerGroupElem = 0xBE;
constexpr uint16_t kTagArrayStruc = 0x12;

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/* One record of an array: its header, then the words. */
void record(std::vector<uint8_t> &b, uint16_t tag, std::initializer_list<uint32_t> words)
{
    put32(b, static_cast<uint32_t>(tag) << 16 | static_cast<uint32_t>(words.size() * 4));
    for (uint32_t w : words)
        put32(b, w);
}

uint32_t mac_lo(const wmi_mac &m) { return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24; }
uint32_t mac_hi(const wmi_mac &m) { return m[4] | m[5] << 8; }

std::string mac_text(const wmi_mac &m) { return wmi_mac_text(m.data()); }

std::string pct(uint32_t units) { return fmt("%u.%u %%", units / 10, units % 10); }

uint32_t count_of(int64_t count, size_t n)
{
    return count < 0 ? static_cast<uint32_t>(n) : static_cast<uint32_t>(count);
}

}  // namespace

std::vector<uint8_t> wmi_vdev_latency_tlvs(uint32_t vdev_id, const std::vector<wmi_latency_elem> &elems)
{
    std::vector<uint8_t> arr;
    for (const auto &e : elems)
        record(arr, 0xBF, {e.si, e.burst, 0, 0, 0, e.flags});
    wmi_tlv_builder b;
    b.add_u32(0xB6, {0, vdev_id});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_peer_latency_tlvs(uint32_t pdev_id, const std::vector<wmi_latency_elem> &elems)
{
    std::vector<uint8_t> arr;
    for (const auto &e : elems)
        record(arr, 0xC0, {mac_lo(e.mac), mac_hi(e.mac), e.si, e.burst, e.delay, 0, e.min_tput, e.flags});
    wmi_tlv_builder b;
    b.add_u32(0xB7, {pdev_id});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::string wmi_latency_line(int vdev_id, const wmi_latency_elem &e)
{
    const std::string who = vdev_id >= 0 ? fmt("vdev %d latency:", vdev_id) : "peer " + mac_text(e.mac) + " latency:";
    return who + fmt(" TID %u interval %u burst %u min %u delay %u (%s)",
                     e.flags & 0xFF,
                     e.si,
                     e.burst,
                     e.min_tput,
                     e.delay,
                     (e.flags & WMI_HOST_LAT_UL) ? "uplink" : "downlink");
}

std::vector<uint8_t> wmi_vdev_atf_request_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(kTagVdevAtf, {vdev_id}); }

std::vector<uint8_t> wmi_peer_atf_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_peer_units> &peers, int64_t count)
{
    std::vector<uint8_t> arr;
    for (const auto &p : peers)
        record(arr, kTagPeerElem, {mac_lo(p.mac), mac_hi(p.mac), p.units, 0, 0, 0, pdev_id});
    wmi_tlv_builder b;
    b.add_u32(kTagPeerAtf, {count_of(count, peers.size()), 0, 0});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_peer_atf_ext_tlvs(uint32_t pdev_id, uint32_t flags, const std::vector<wmi_atf_peer_ext> &peers,
                                           int64_t count)
{
    std::vector<uint8_t> arr;
    for (const auto &p : peers)
        record(arr,
               kTagPeerExtElem,
               {mac_lo(p.mac),
                mac_hi(p.mac),
                (p.units & 0xFFFF) | (p.group & 0xFF) << 16 | (p.explicit_share ? 1u : 0u) << 24});
    wmi_tlv_builder b;
    b.add_u32(kTagPeerAtf, {count_of(count, peers.size()), pdev_id, flags});
    b.add(kTagArrayStruc, nullptr, 0);
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_peer_bwf_tlvs(const std::vector<wmi_bwf_peer> &peers, int64_t count)
{
    std::vector<uint8_t> arr;
    for (const auto &p : peers)
        record(arr, kTagBwfElem, {mac_lo(p.mac), mac_hi(p.mac), p.tput, p.v2, p.v3, 0, 0});
    wmi_tlv_builder b;
    b.add_u32(kTagPeerBwf, {count_of(count, peers.size())});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_atf_group_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_group> &groups, bool versioned)
{
    std::vector<uint8_t> arr;
    for (const auto &g : groups) {
        if (versioned)
            record(arr, kTagGroupV2Elem, {g.id, g.units, g.flags, (g.v1 & 0xFFFF) | g.v2 << 16, g.v3});
        else
            record(arr, kTagGroupElem, {g.id, g.units, g.flags});
    }
    wmi_tlv_builder b;
    b.add_u32(kTagGroup, {pdev_id});
    if (versioned)
        b.add(kTagArrayStruc, nullptr, 0);
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_atf_group_ac_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_group_ac> &groups)
{
    std::vector<uint8_t> arr;
    for (const auto &g : groups)
        record(arr, kTagGroupAcElem, {g.id, g.units[0], g.units[1], g.units[2], g.units[3]});
    wmi_tlv_builder b;
    b.add_u32(kTagGroupAc, {pdev_id});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_peer_atf_group_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_peer_group> &peers)
{
    std::vector<uint8_t> arr;
    for (const auto &p : peers)
        record(arr, kTagPeerGroupElem, {mac_lo(p.mac), mac_hi(p.mac), p.group, p.flags});
    wmi_tlv_builder b;
    b.add_u32(kTagPeerExt, {pdev_id});
    b.add(kTagArrayStruc, arr.data(), arr.size());
    return b.bytes();
}

std::string wmi_peer_atf_line(const std::vector<wmi_atf_peer_units> &peers)
{
    std::string s = "peer ATF:";
    for (size_t i = 0; i < peers.size(); i++)
        s += (i == 0 ? " " : ", ") + mac_text(peers[i].mac) + " " + pct(peers[i].units);
    return s;
}

std::string wmi_atf_group_line(const wmi_atf_group &g)
{
    return fmt("ATF group %u: %s type %u", g.id, pct(g.units).c_str(), g.flags & 0xF);
}

std::string wmi_atf_group_ac_line(const wmi_atf_group_ac &g)
{
    return fmt("ATF group %u per AC: BE %s BK %s VI %s VO %s",
               g.id,
               pct(g.units[0]).c_str(),
               pct(g.units[1]).c_str(),
               pct(g.units[2]).c_str(),
               pct(g.units[3]).c_str());
}

std::string wmi_peer_bwf_line(const wmi_bwf_peer &p)
{
    return "peer BWF: " + mac_text(p.mac) + fmt(" %u kbit/s", p.tput / 1000);
}

std::string wmi_peer_atf_group_line(const wmi_atf_peer_group &p)
{
    return "peer ATF group: " + mac_text(p.mac) + fmt(" group %u%s", p.group, (p.flags & 1) ? " explicit" : "");
}

}  // namespace host
