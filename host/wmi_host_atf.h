/*
 * The host peer's airtime-fairness and bandwidth-fairness commands.
 *
 *   0x5015  vdev request (obsolete): tag 0xB0 {vdev id};
 *   0x6011  peer request: tag 0xB1 {number of peers or entries, pdev id,
 *           flags}, then the plain records (32 bytes: tag 0xB8 {MAC low
 *           word, MAC high word, units in tenths of a percent, three 0
 *           words, pdev id}) and the extended records (16 bytes: tag 0xB9
 *           {MAC, units | group << 16 | explicit << 24});
 *   0x6012  peer bandwidth fairness: tag 0xB2 {number of peers}, records
 *           (32 bytes: tag 0xBA {MAC, throughput, second value, third
 *           value, two 0 words});
 *   0x45001 SSID groups: tag 0xB3 {pdev id}, the plain records (16 bytes:
 *           tag 0xBB {group id, units, flags}) or, after an empty first
 *           array, the versioned ones (24 bytes: tag 0xBC {group id,
 *           units, flags, V1 | V2 << 16, V3});
 *   0x45002 a group's per-AC split: tag 0xB4 {pdev id}, records (24 bytes:
 *           tag 0xBD {group id, BE, BK, VI, VO units});
 *   0x45003 peer to group: tag 0xB5 {pdev id}, records (20 bytes: tag 0xBE
 *           {MAC, group id, flags});
 *   0x47001 vdev latency: tag 0xB6 {0, vdev id}, records (28 bytes: tag
 *           0xBF {service interval, burst size, three 0 words, flags});
 *   0x47002 peer latency: tag 0xB7 {pdev id}, records (36 bytes: tag 0xC0
 *           {MAC, service interval, burst-size change, delay bound, 0,
 *           minimum throughput, flags});
 * flags: bits 0-7 TID, 8-9 AC, bit 10 downlink, bit 11 uplink, bits 12-13
 * burst-size mode (2 subtracts), bit 20 uplink trigger configuration;
 * none answered.  Pdev ids are 1-based.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr uint32_t WMI_HOST_CMD_VDEV_ATF_REQUEST = 0x5015;
constexpr uint32_t WMI_HOST_CMD_PEER_ATF_REQUEST = 0x6011;
constexpr uint32_t WMI_HOST_CMD_PEER_BWF_REQUEST = 0x6012;
constexpr uint32_t WMI_HOST_CMD_ATF_SSID_GROUP = 0x45001;
constexpr uint32_t WMI_HOST_CMD_ATF_GROUP_WMM_AC = 0x45002;
constexpr uint32_t WMI_HOST_CMD_PEER_ATF_EXT = 0x45003;

using wmi_mac = std::array<uint8_t, 6>;

struct wmi_atf_peer_units {
    wmi_mac mac{};
    uint32_t units = 0;
};
struct wmi_atf_peer_ext {
    wmi_mac mac{};
    uint32_t units = 0;
    uint32_t group = 0;
    bool explicit_share = false;
};
struct wmi_atf_group {
    uint32_t id = 0;
    uint32_t units = 0;
    uint32_t flags = 0;
    uint32_t v1 = 0, v2 = 0, v3 = 0; /* the versioned form's values */
};
struct wmi_atf_group_ac {
    uint32_t id = 0;
    uint32_t units[4] = {}; /* BE, BK, VI, VO */
};
struct wmi_bwf_peer {
    wmi_mac mac{};
    uint32_t tput = 0;
    uint32_t v2 = 0, v3 = 0;
};
struct wmi_atf_peer_group {
    wmi_mac mac{};
    uint32_t group = 0;
    uint32_t flags = 0;
};

constexpr uint32_t WMI_HOST_CMD_VDEV_LATENCY = 0x47001;
constexpr uint32_t WMI_HOST_CMD_PEER_LATENCY = 0x47002;
constexpr uint32_t WMI_HOST_LAT_DL = 1u << 10;
constexpr uint32_t WMI_HOST_LAT_UL = 1u << 11;
constexpr uint32_t WMI_HOST_LAT_UL_TRIG = 1u << 20;

struct wmi_latency_elem {
    wmi_mac mac{}; /* the peer form only */
    uint32_t si = 0, burst = 0, delay = 0, min_tput = 0;
    uint32_t flags = 0;
};

std::vector<uint8_t> wmi_vdev_latency_tlvs(uint32_t vdev_id, const std::vector<wmi_latency_elem> &elems);
std::vector<uint8_t> wmi_peer_latency_tlvs(uint32_t pdev_id, const std::vector<wmi_latency_elem> &elems);
/* "vdev 0 latency: TID 5 interval 20 burst 1000 (downlink)". */
std::string wmi_latency_line(int vdev_id, const wmi_latency_elem &e);

std::vector<uint8_t> wmi_vdev_atf_request_tlvs(uint32_t vdev_id);
/* The plain form; count is the number the fixed part announces (the
 * records' number when negative). */
std::vector<uint8_t> wmi_peer_atf_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_peer_units> &peers,
                                       int64_t count = -1);
std::vector<uint8_t> wmi_peer_atf_ext_tlvs(uint32_t pdev_id, uint32_t flags, const std::vector<wmi_atf_peer_ext> &peers,
                                           int64_t count = -1);
std::vector<uint8_t> wmi_peer_bwf_tlvs(const std::vector<wmi_bwf_peer> &peers, int64_t count = -1);
std::vector<uint8_t> wmi_atf_group_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_group> &groups, bool versioned);
std::vector<uint8_t> wmi_atf_group_ac_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_group_ac> &groups);
std::vector<uint8_t> wmi_peer_atf_group_tlvs(uint32_t pdev_id, const std::vector<wmi_atf_peer_group> &peers);

/* "peer ATF: 02:0a:f5:10:20:40 70.0 %, 02:0a:f5:10:20:41 30.0 %";
 * "ATF group 1: 40.0 % type 1"; "ATF group 1 per AC: BE 10.0 % BK 0.0 %
 * VI 20.0 % VO 10.0 %"; "peer BWF: 02:0a:f5:10:20:40 2000 kbit/s". */
std::string wmi_peer_atf_line(const std::vector<wmi_atf_peer_units> &peers);
std::string wmi_atf_group_line(const wmi_atf_group &g);
std::string wmi_atf_group_ac_line(const wmi_atf_group_ac &g);
std::string wmi_peer_bwf_line(const wmi_bwf_peer &p);
std::string wmi_peer_atf_group_line(const wmi_atf_peer_group &p);

}  // namespace host
