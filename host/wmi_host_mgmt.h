/*
 * The host peer's management-frame commands and events.
 *
 * Commands (each fixed part's tag is 0x700 plus the id's low byte):
 *   0x7008 management transmit, 0x7009 off-channel data transmit, 0x700f
 *          QoS-null transmit: {vdev id, descriptor id, MHz, frame length,
 *          buffer length, transmit parameters valid, transmit flags, TID},
 *          the frame (tag 0x11, padded to 4), an array (tag 0x12) of
 *          transmit parameters {header 0x711, rate word, power word} (one
 *          when valid, else empty);
 *   0x7001 host beacon: {vdev id, frame length}, the frame;
 *   0x7006 older management transmit: {vdev id, peer MAC words, descriptor
 *          id, frame length}, the frame;
 *   0x7002 {vdev id, three words}, 0x700a {vdev id, two words}, 0x7004
 *          {vdev id}; 0x700e FILS discovery template {vdev id, length}, the
 *          template; 0x7010 {pdev id, two values};
 *   0xb011 FILS discovery period: tag 0x69 {vdev id, period (TU), option
 *          (bit 0: the host builds the frames)}.
 * Events:
 *   0x7006 completion (48 bytes): tag 423 {descriptor id, status, pdev id,
 *          PPDU id, ACK RSSI, transmit time (two words), four words};
 *   0x7007 bundle: tag 552 {n}, four word arrays (tag 0x10) of n:
 *          descriptor ids, statuses, PPDU ids, ACK RSSIs, then an array of
 *          64-byte extended records (tag 0x12);
 *   0x7009 off-channel completion (20 bytes): tag 642 {descriptor id,
 *          status, pdev id, 0};
 *   0x700c QoS-null completion (24 bytes): tag 935 {descriptor id, status,
 *          pdev id, PPDU id, ACK RSSI};
 *   0x7001 received frame: tag 44, 68 bytes {+0 channel number, +4
 *          combined RSSI, +8 rate, +12 PHY mode, +16 frame length, +20
 *          receive status, +24 four chain RSSI words (0x80 none, else dBm +
 *          96), +40 TSF (two words), +48 MHz, +52 pdev id, three words},
 *          then the frame (tag 0x11, padded to 4).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_MGMT_BCN = 0x7001;
constexpr uint32_t WMI_HOST_CMD_MGMT_VDEV_FRAME_A = 0x7002;
constexpr uint32_t WMI_HOST_CMD_MGMT_7004 = 0x7004;
constexpr uint32_t WMI_HOST_CMD_MGMT_TX_LEGACY = 0x7006;
constexpr uint32_t WMI_HOST_CMD_MGMT_TX = 0x7008;
constexpr uint32_t WMI_HOST_CMD_OFFCHAN_TX = 0x7009;
constexpr uint32_t WMI_HOST_CMD_MGMT_VDEV_FRAME_B = 0x700A;
constexpr uint32_t WMI_HOST_CMD_FD_TMPL = 0x700E;
constexpr uint32_t WMI_HOST_CMD_QOS_NULL_TX = 0x700F;
constexpr uint32_t WMI_HOST_CMD_MGMT_PDEV_SETTING = 0x7010;
constexpr uint32_t WMI_HOST_CMD_VDEV_FILS_PERIOD = 0xB011;
constexpr uint32_t WMI_HOST_EVT_MGMT_RX = 0x7001;
constexpr uint32_t WMI_HOST_EVT_MGMT_TX_COMPL = 0x7006;
constexpr uint32_t WMI_HOST_EVT_MGMT_TX_BUNDLE = 0x7007;
constexpr uint32_t WMI_HOST_EVT_OFFCHAN_TX_COMPL = 0x7009;
constexpr uint32_t WMI_HOST_EVT_QOS_NULL_TX_COMPL = 0x700C;

constexpr uint16_t WMI_HOST_TAG_MGMT_TX_PARAMS = 0x711;
constexpr uint16_t WMI_HOST_TAG_MGMT_RX_HDR = 44;
constexpr uint16_t WMI_HOST_TAG_MGMT_TX_COMPL = 423;
constexpr uint16_t WMI_HOST_TAG_MGMT_TX_BUNDLE = 552;
constexpr uint16_t WMI_HOST_TAG_OFFCHAN_TX_COMPL = 642;
constexpr uint16_t WMI_HOST_TAG_QOS_NULL_TX_COMPL = 935;
/* The fixed-part tag of a management command. */
constexpr uint16_t wmi_mgmt_cmd_tag(uint32_t cmd_id) { return static_cast<uint16_t>(0x700 + (cmd_id & 0xFF)); }

struct wmi_mgmt_tx_params {
    uint32_t vdev_id = 0;
    uint32_t desc_id = 0;
    uint32_t mhz = 0;
    std::vector<uint8_t> frame;
    int64_t frame_len = -1; /* -1: the frame's size */
    uint32_t tx_flags = 0;
    uint32_t tid = 17;
    bool params_valid = false;
    uint32_t rate_word =
        0; /* MCS 0-3, streams 4-7, preamble 8-11, bandwidth 12-14, GI 15-16, retries 17-20, chains 21-28 */
    uint32_t power_word = 0;
    bool with_frame = true; /* false: the frame TLV is left out */
};
/* 0x7008, 0x7009 or 0x700f by cmd_id. */
std::vector<uint8_t> wmi_mgmt_tx_tlvs(uint32_t cmd_id, const wmi_mgmt_tx_params &p);
std::vector<uint8_t> wmi_mgmt_bcn_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, int64_t frame_len = -1);
std::vector<uint8_t> wmi_mgmt_tx_legacy_tlvs(uint32_t vdev_id, const uint8_t peer[6], uint32_t desc_id,
                                             const std::vector<uint8_t> &frame);
std::vector<uint8_t> wmi_mgmt_words_tlvs(uint32_t cmd_id, std::initializer_list<uint32_t> words);
std::vector<uint8_t> wmi_fd_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &tmpl, int64_t len = -1);
std::vector<uint8_t> wmi_fils_period_tlvs(uint32_t vdev_id, uint32_t period_tu, uint32_t option);

/* One completion report. */
struct wmi_mgmt_compl {
    uint32_t desc_id = 0;
    uint32_t status = 0;
    uint32_t pdev_id = 0;
    uint32_t ppdu_id = 0;
    int32_t ack_rssi = 0;
};
/* 0x7006, 0x7009 and 0x700c (by id): one report. */
bool wmi_mgmt_compl_decode(uint32_t event_id, const uint8_t *p, size_t n, wmi_mgmt_compl &out,
                           std::string *why = nullptr);
/* 0x7007: the reports in order. */
bool wmi_mgmt_bundle_decode(const uint8_t *p, size_t n, std::vector<wmi_mgmt_compl> &out, std::string *why = nullptr);

struct wmi_mgmt_rx {
    uint32_t chan = 0;
    uint32_t rssi = 0;
    uint32_t status = 0;
    uint32_t chain_rssi[4] = {};
    uint64_t tsf = 0;
    uint32_t mhz = 0;
    uint32_t pdev_id = 0;
    std::vector<uint8_t> frame; /* the header's frame length of bytes */
};
bool wmi_mgmt_rx_decode(const uint8_t *p, size_t n, wmi_mgmt_rx &out, std::string *why = nullptr);

/* "mgmt rx: auth 02:0a:f5:10:20:40 -> 02:0a:f5:10:20:31 5180 MHz rssi -40
 * (chains -40 -47)" (the chains that carry a value),
 * "mgmt tx compl: desc 7 status 0 pdev 1 ppdu 3 ack rssi -40", "mgmt tx
 * bundle: 2 (desc 1 status 0, desc 2 status 0)" ("...: malformed: <why>");
 * "" for other ids. */
std::string wmi_mgmt_event_detail(const wmi_event &e);
/* "auth", "assoc req", "deauth", "null", "subtype 0x0d" of a frame's
 * control byte. */
std::string wmi_mgmt_frame_kind(uint8_t fc0);

/* ---- 802.11 frames the host builds ------------------------------------------------- */

/* A management header: frame control byte fc0, addresses, sequence number. */
std::vector<uint8_t> wlan_frame_hdr(uint8_t fc0, const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6],
                                    uint16_t seq);
/* Open-system authentication, transaction seq_no, status. */
std::vector<uint8_t> wlan_frame_auth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6], uint16_t seq,
                                     uint16_t trans, uint16_t status);
/* A PASN authentication (algorithm 7) of transaction trans and status:
 * the fixed fields and a PASN Parameters element naming group 19. */
std::vector<uint8_t> wlan_frame_pasn_auth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6],
                                          uint16_t seq, uint16_t trans, uint16_t status);
/* Association request with an SSID element and the eight OFDM rates. */
std::vector<uint8_t> wlan_frame_assoc_req(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq,
                                          const std::string &ssid);
/* Association response: status, association id (bits 14-15 set), rates. */
std::vector<uint8_t> wlan_frame_assoc_resp(const uint8_t sta[6], const uint8_t bssid[6], uint16_t seq, uint16_t status,
                                           uint16_t aid);
/* Deauthentication with reason. */
std::vector<uint8_t> wlan_frame_deauth(const uint8_t da[6], const uint8_t sa[6], const uint8_t bssid[6], uint16_t seq,
                                       uint16_t reason);

}  // namespace host
