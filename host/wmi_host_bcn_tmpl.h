/*
 * The host peer's beacon offload commands and events: the templates it
 * installs for its access points and what the firmware reports of them.
 *
 *   0x7003 beacon template: tag 0x67 {vdev id, TIM offset, length,
 *          switch-count offset, extended switch-count offset, switch-count
 *          event bitmap, 0, third offset, 0, 0, 0, feature flags, EMA word
 *          (pp | index << 8 | first << 16 | last << 24)}; tag 0x69 (three
 *          zero words); the frame bytes (padded to 4); an empty array of
 *          36-byte records; the 24-byte map records {header, 0, category 1
 *          map, category 2 map};
 *   0x7007 probe-response template: tag 0x68 {vdev id, length, 0}; tag
 *          0x69; the frame bytes; the map records;
 *   0xD003 FILS discovery template: tag 0x5A {vdev id, length}; the bytes;
 *   0x700B beacon offload control: tag 0x2B4 {vdev id, value};
 *   0x700D access-point quiet setting: tag 0x2FC {vdev id, period,
 *          duration (ms), offset, flags}; an empty array of 32-byte records.
 * None is answered.  The firmware's events:
 *   0x4016 switch-count status: tag 0x271 {pdev id, switch count, n}; an
 *          array of n vdev ids;
 *   0x7004 / 0x7005 beacon / probe-response transmit status: tag 0xDE /
 *          0x10F {vdev id, status};
 *   0x48004 link removal: tag 0x463 {vdev id}; tag 0x462 {TBTT count,
 *          local µs (two words), TSF (two words)};
 *   0x700A discovery alert: tag 0x2B3 {vdev id, the alert's two words}.
 *
 * The frame builder makes the beacon and probe response a host gives its
 * access point (the stand-in of a host's template builder); the frame
 * describer reads any such frame without reading past its bytes.  The
 * decoders say why a malformed event does not decode.  Callers: tests,
 * wlanhost, the fuzz targets.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wlan_bss_ies.h"
#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_BCN_TMPL = 0x7003;
constexpr uint32_t WMI_HOST_CMD_PRB_TMPL = 0x7007;
constexpr uint32_t WMI_HOST_CMD_FILS_TMPL = 0xD003;
constexpr uint32_t WMI_HOST_CMD_BCN_OFFLOAD_CTRL = 0x700B;
constexpr uint32_t WMI_HOST_CMD_QUIET_AP = 0x700D;
constexpr uint32_t WMI_HOST_EVT_CSA_SWITCH_COUNT = 0x4016;
constexpr uint32_t WMI_HOST_EVT_BCN_TX_STATUS = 0x7004;
constexpr uint32_t WMI_HOST_EVT_PRB_TX_STATUS = 0x7005;
constexpr uint32_t WMI_HOST_EVT_LINK_REMOVAL = 0x48004;
constexpr uint32_t WMI_HOST_EVT_FD_ALERT = 0x700A;
constexpr uint16_t WMI_HOST_TAG_BCN_TMPL = 0x67;
constexpr uint16_t WMI_HOST_TAG_PRB_TMPL = 0x68;
constexpr uint16_t WMI_HOST_TAG_BCN_PRB_INFO = 0x69;
constexpr uint16_t WMI_HOST_TAG_FILS_TMPL = 0x5A;
constexpr uint16_t WMI_HOST_TAG_BCN_OFFLOAD_CTRL = 0x2B4;
constexpr uint16_t WMI_HOST_TAG_QUIET_AP = 0x2FC;
constexpr uint16_t WMI_HOST_TAG_CSA_SWITCH_COUNT = 0x271;
constexpr uint16_t WMI_HOST_TAG_BCN_TX_STATUS = 0xDE;
constexpr uint16_t WMI_HOST_TAG_PRB_TX_STATUS = 0x10F;
constexpr uint16_t WMI_HOST_TAG_LINK_REMOVAL = 0x463;
constexpr uint16_t WMI_HOST_TAG_LINK_REMOVAL_TBTT = 0x462;
constexpr uint16_t WMI_HOST_TAG_FD_ALERT = 0x2B3;

/* A map record's two vdev maps. */
struct wmi_bcn_map_rec {
    uint64_t cat1 = 0;
    uint64_t cat2 = 0;
};

struct wmi_bcn_tmpl_params {
    uint32_t vdev_id = 0;
    uint32_t tim_offset = 0;
    uint32_t len = 0; /* stated length; set from frame by the builder when 0 */
    uint32_t csa_offset = 0;
    uint32_t ecsa_offset = 0;
    uint32_t csa_event_bitmap = 0;
    uint32_t third_offset = 0;
    uint32_t feature_flags = 0;
    uint32_t ema = 0;
    std::vector<uint8_t> frame;
    std::vector<wmi_bcn_map_rec> maps;
};
std::vector<uint8_t> wmi_bcn_tmpl_tlvs(const wmi_bcn_tmpl_params &p);
/* EMA word of template index idx of a set of pp. */
uint32_t wmi_bcn_ema_word(uint32_t pp, uint32_t idx, bool first, bool last);
std::vector<uint8_t> wmi_prb_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, uint32_t len,
                                       const std::vector<wmi_bcn_map_rec> &maps = {});
std::vector<uint8_t> wmi_fils_tmpl_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &frame, uint32_t len);
std::vector<uint8_t> wmi_bcn_offload_ctrl_tlvs(uint32_t vdev_id, uint32_t value);
std::vector<uint8_t> wmi_quiet_ap_tlvs(uint32_t vdev_id, uint32_t period, uint32_t duration_ms, uint32_t offset,
                                       uint32_t flags);

/* What the host gave its access point, as the frames carry it. */
struct wmi_bcn_frame_params {
    std::array<uint8_t, 6> bssid{};
    std::string ssid = "wlanhost";
    uint16_t bcn_intval = 100;    /* TU */
    uint16_t capability = 0x0001; /* ESS */
    uint32_t chan_mhz = 5180;
    uint8_t dtim_period = 1;
    bool probe_response = false;
    /* The BSS the frame describes: its width, WMM and protection (its
     * chan_mhz is the one above). */
    wlan_bss bss = {5180, 80};
};
struct wmi_bcn_frame {
    std::vector<uint8_t> bytes;
    uint32_t tim_offset = 0; /* 0 in a probe response */
};
/* A beacon (or probe response): header, timestamp, interval, capability
 * (Privacy when the BSS is protected); SSID, rates, DS Parameter Set, TIM
 * (beacons), then the BSS's elements (wlan_bss_ies.h: Extended Supported
 * Rates at 2.4 GHz, RSN, HT, VHT and HE Capabilities and Operation of its
 * width and channel, the WMM Parameter element). */
wmi_bcn_frame wmi_bcn_frame_build(const wmi_bcn_frame_params &p);
/* The body of a Reduced Neighbor Report naming one access point: a
 * Neighbor AP Information field of the global operating class of mhz's
 * 20 MHz channel (81, 115, 124 or 131) with one 13-byte TBTT Information
 * field {TBTT offset 255, bssid, short SSID 0, BSS parameters 0, PSD 0}. */
std::vector<uint8_t> wmi_rnr_body(const uint8_t bssid[6], uint32_t mhz);
/* A non-transmitted BSSID of a multiple-BSSID set as the transmitting
 * access point's template describes it. */
struct wmi_mbssid_profile {
    uint8_t index = 1; /* Multiple BSSID-Index */
    std::string ssid;
    uint8_t dtim_period = 1;
    uint16_t cap = 0x0001;     /* Nontransmitted BSSID Capability */
    uint8_t dtim_count = 0xFF; /* 0xFF in a template: the firmware sets it */
};
/* The Multiple BSSID elements of a set with Max BSSID Indicator n: each
 * profile a Nontransmitted BSSID Profile subelement {0, len, Capability
 * {83, 2, cap}, SSID, Multiple BSSID-Index {85, 3, index, DTIM period,
 * DTIM Count}}; a profile that does not fit
 * the element's 255 bytes goes into the next element. */
std::vector<uint8_t> wmi_mbssid_elements(uint8_t n, const std::vector<wmi_mbssid_profile> &profiles);
/* Appends an element {id, bytes}. */
void wmi_bcn_frame_add_ie(std::vector<uint8_t> &frame, uint8_t id, const std::vector<uint8_t> &body);
/* "beacon: ssid "wlanhost", interval 100 TU, capability 0x0001, rates
 * 6 9 12 18 24 36 48 54 Mb/s, channel 36, TIM at 62 (DTIM 0 of 1), HT cap,
 * HT op (primary 36), VHT cap, VHT op, HE cap, HE op", or why the frame
 * does not read ("short frame", "element 3 overruns the frame"). */
std::string wmi_bcn_frame_describe(const uint8_t *p, size_t n, uint32_t tim_offset);
/* "beacon template: vdev 0, 140 bytes, TIM at 62, EMA 0/1 last: " + the
 * frame's description. */
std::string wmi_bcn_tmpl_line(const wmi_bcn_tmpl_params &p);
std::string wmi_prb_tmpl_line(uint32_t vdev_id, const std::vector<uint8_t> &frame);

/* ---- events ---- */

struct wmi_csa_switch_count {
    uint32_t pdev_id = 0;
    uint32_t switch_count = 0;
    uint32_t num_vdevs = 0;
    std::vector<uint32_t> vdev_ids;
};
bool wmi_csa_switch_count_decode(const uint8_t *p, size_t n, wmi_csa_switch_count &out, std::string *why = nullptr);
struct wmi_bcn_tx_status {
    uint32_t vdev_id = 0;
    uint32_t status = 0;
};
/* tag: WMI_HOST_TAG_BCN_TX_STATUS (0x7004) or _PRB_TX_STATUS (0x7005). */
bool wmi_bcn_tx_status_decode(const uint8_t *p, size_t n, uint16_t tag, wmi_bcn_tx_status &out,
                              std::string *why = nullptr);
struct wmi_link_removal {
    uint32_t vdev_id = 0;
    uint32_t tbtt_count = 0;
    uint64_t local_us = 0;
    uint64_t tsf = 0;
};
bool wmi_link_removal_decode(const uint8_t *p, size_t n, wmi_link_removal &out, std::string *why = nullptr);
struct wmi_fd_alert {
    uint32_t vdev_id = 0;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
};
bool wmi_fd_alert_decode(const uint8_t *p, size_t n, wmi_fd_alert &out, std::string *why = nullptr);
/* The readable line of 0x4016, 0x7004, 0x7005, 0x48004 and 0x700A (or why
 * it does not decode); "" for any other event. */
std::string wmi_bcn_tmpl_event_detail(const wmi_event &e);

}  // namespace host
