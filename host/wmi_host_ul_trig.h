/*
 * The host peer's manual uplink OFDMA triggers and the events that report
 * them.
 *
 *   0x4D001 single-user / 0x4D002 multi-user trigger: tag 0x73 / 0x74
 *          {vdev id, AC, count, bandwidth (MHz, 0 the scheduler's), RU
 *          start (the first peer's RU index), RU size (tones)}, then the
 *          peers (tag 0x13, 8 bytes each: MAC low word, high word).
 * Answers:
 *   0x4D001 trigger feedback: tag 0x48E of 24 bytes {answered, trigger
 *          status, and four words}, then the triggered peers' addresses
 *          (tag 0x13, 8 bytes each);
 *   0x4D002 the users that answered: tag 0x496 of 16 bytes {vdev id, RSSI,
 *          a word, bandwidth}, then an array (tag 0x12) of tag 0x495
 *          records of 44 bytes {MAC (8 bytes), answered bit 0 | MCS bits
 *          1-5 | NSS + 1 bits 6-9 | a value bits 10-13, RSSI of chains 0-3,
 *          16 reserved bytes}.
 * The decoders read nothing past the bytes they are given and say why a
 * malformed event does not decode.  Callers: tests, wlanhost.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_UL_TRIG_SU = 0x4D001;
constexpr uint32_t WMI_HOST_CMD_UL_TRIG_MU = 0x4D002;
constexpr uint32_t WMI_HOST_EVT_UL_TRIG_FEEDBACK = 0x4D001;
constexpr uint32_t WMI_HOST_EVT_UL_TRIG_USERINFO = 0x4D002;
constexpr uint16_t WMI_HOST_TAG_UL_TRIG_SU = 0x73;
constexpr uint16_t WMI_HOST_TAG_UL_TRIG_MU = 0x74;
constexpr uint16_t WMI_HOST_TAG_UL_TRIG_FB = 0x48E;
constexpr uint16_t WMI_HOST_TAG_UL_TRIG_UI = 0x496;
constexpr uint16_t WMI_HOST_TAG_UL_TRIG_UI_PEER = 0x495;

struct wmi_ul_trig_cmd {
    bool mu = false;
    uint32_t vdev_id = 0, ac = 0, count = 1, bw = 0, ru_start = 0, ru_size = 0;
    std::vector<std::array<uint8_t, 6>> peers;
};
std::vector<uint8_t> wmi_ul_trig_tlvs(const wmi_ul_trig_cmd &c);

struct wmi_ul_trig_feedback {
    uint32_t answered = 0, status = 0;
    uint32_t words[4] = {};
    std::vector<std::array<uint8_t, 6>> peers;
};
bool wmi_ul_trig_feedback_decode(const uint8_t *p, size_t n, wmi_ul_trig_feedback &out, std::string *why);

struct wmi_ul_trig_user {
    uint8_t mac[6] = {};
    bool answered = false;
    uint32_t mcs = 0, nss = 0, value = 0;
    int32_t chain_rssi[4] = {};
};
struct wmi_ul_trig_userinfo {
    uint32_t vdev_id = 0;
    int32_t rssi = 0;
    uint32_t word = 0, bw = 0;
    std::vector<wmi_ul_trig_user> users;
};
bool wmi_ul_trig_userinfo_decode(const uint8_t *p, size_t n, wmi_ul_trig_userinfo &out, std::string *why);

/* "ul trigger feedback: answered 2, status 1, peers 02:..:01 02:..:02",
 * "ul trigger users: vdev 0 rssi -45 bw 2, 02:..:01 answered mcs 7 nss 1
 * rssi -40/-41/-42/-43"; "" for another event. */
std::string wmi_ul_trig_event_detail(const wmi_event &e);

}  // namespace host
