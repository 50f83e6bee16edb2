/*
 * The host peer's keep-alive commands and the two events of a link that
 * went quiet: the keep-alive report and the station kickout.
 *
 *   0x1C005 keep-alive configuration: tag 0x6C {vdev id, a reserved word,
 *           method (1 null data frame, 2 and 4 ARP, 3 loopback, 5 vendor
 *           action), interval (s, 0 off)}, then the ARP template (tag
 *           0x6D: {two address words, MAC as two words}), sent empty
 *           (all zero) when the method has none;
 *   0x1D006 keep-alive interval: tag 0x6E {vdev id, interval (s)} (method 1);
 *   0x1D007 keep-alive report request: tag 0x6F {vdev id};
 * none of them is answered but 0x1D007, by
 *   0x1D00B keep-alive report (16 bytes): tag 56 {vdev id, interval, 0}.
 *   0x6001  station kickout (20 bytes): tag 0x2B {MAC as two words, reason
 *           (1 beacon miss on a station, 2 inactivity, 3 IBSS, 4 TDLS or
 *           other), average beacon RSSI + 96 (-128 when none)}.
 *
 * The decoders read nothing past the bytes they are given and say why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_VDEV_KEEPALIVE_CFG = 0x1C005;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_KEEPALIVE = 0x1D006;
constexpr uint32_t WMI_HOST_CMD_VDEV_GET_KEEPALIVE = 0x1D007;
constexpr uint32_t WMI_HOST_EVT_VDEV_KEEPALIVE = 0x1D00B;
constexpr uint32_t WMI_HOST_EVT_PEER_STA_KICKOUT = 0x6001;
constexpr uint16_t WMI_HOST_TAG_VDEV_KEEPALIVE_CFG = 0x6C;
constexpr uint16_t WMI_HOST_TAG_VDEV_KEEPALIVE_ARP = 0x6D;
constexpr uint16_t WMI_HOST_TAG_VDEV_SET_KEEPALIVE = 0x6E;
constexpr uint16_t WMI_HOST_TAG_VDEV_GET_KEEPALIVE = 0x6F;
constexpr uint16_t WMI_HOST_TAG_VDEV_KEEPALIVE = 56;
constexpr uint16_t WMI_HOST_TAG_PEER_STA_KICKOUT = 0x2B;

/* Keep-alive methods. */
constexpr uint32_t WMI_HOST_KA_NULL = 1;
constexpr uint32_t WMI_HOST_KA_ARP_REQ = 2;
constexpr uint32_t WMI_HOST_KA_LOOPBACK = 3;
constexpr uint32_t WMI_HOST_KA_ARP_RESP = 4;
constexpr uint32_t WMI_HOST_KA_VENDOR = 5;

struct wmi_keepalive_cfg {
    uint32_t vdev_id = 0;
    uint32_t reserved = 0;
    uint32_t method = WMI_HOST_KA_NULL;
    uint32_t interval_s = 0;
    /* The ARP template of methods 2 and 4. */
    uint32_t arp_words[2] = {};
    uint8_t arp_mac[6] = {};
};
std::vector<uint8_t> wmi_vdev_keepalive_cfg_tlvs(const wmi_keepalive_cfg &c);
std::vector<uint8_t> wmi_vdev_set_keepalive_tlvs(uint32_t vdev_id, uint32_t interval_s);
std::vector<uint8_t> wmi_vdev_get_keepalive_tlvs(uint32_t vdev_id);
/* "keep-alive: vdev 1 method 1 (null data frame) every 10 s". */
std::string wmi_keepalive_cfg_line(const wmi_keepalive_cfg &c);

/* Event 0x1D00B. */
struct wmi_keepalive_report {
    uint32_t vdev_id = 0;
    uint32_t interval_s = 0;
    uint32_t third = 0;
};
bool wmi_keepalive_report_decode(const uint8_t *p, size_t n, wmi_keepalive_report &out, std::string *why = nullptr);

/* Event 0x6001. */
struct wmi_sta_kickout {
    uint8_t mac[6] = {};
    uint32_t reason = 0;
    int32_t rssi = 0; /* dB above -96 dBm; -128 none */
};
bool wmi_sta_kickout_decode(const uint8_t *p, size_t n, wmi_sta_kickout &out, std::string *why = nullptr);
/* "station kickout: 02:0a:f5:10:20:40 reason 2 (inactivity) RSSI 40" (RSSI
 * "none" for -128). */
std::string wmi_sta_kickout_line(const wmi_sta_kickout &k);

/* The readable line of a 0x1D00B or 0x6001 event ("... malformed: <why>"
 * when it does not decode), "" for any other event. */
std::string wmi_keepalive_event_detail(const wmi_event &e);

}  // namespace host
