/*
 * The host peer's vdev commands: create (0x5001) and delete (0x5002), and
 * the delete response (0x5006) that answers a delete once the image has
 * torn the vdev down.  Create has no answer.
 *
 * Start (0x5003) and restart (0x5004) share one layout: the fixed part
 * (tag 0x37, 30 words: vdev id, requestor id, beacon interval, DTIM period,
 * flags, SSID length, SSID (32 bytes), beacon rate, two reserved words,
 * disable hardware ACK, preferred tx and rx streams, HE operation, CAC
 * duration, DFS domain, a reserved word, MBSSID flags, transmitting vdev
 * id, a reserved word, puncture bitmap, the values of vdev parameters 0x59
 * and 0x5a), the channel (tag 0x38: MHz, two centre frequencies, info with
 * the PHY mode in bits 0-5, two regulatory words), three empty arrays (NoA
 * descriptors, bytes, fixed structures), then for a multi-link vdev an
 * array (tag 0x12) of one 8-byte record {header, link flags} and an array
 * of 24-byte partner links {header, vdev id, hardware link id, MAC address
 * as two words, flags}.  Both are answered by the start response (0x5001,
 * tag 40, 56 bytes): at once when refused, when the channel is reached
 * when granted.
 *
 * Create: the fixed part (tag 0x35: vdev id, type 1 AP / 2 STA / 3 IBSS /
 * 4 monitor, sub-type, MAC address as two words, a stream count, pdev id,
 * flags, id of the transmitting vdev, a reserved word and a last word),
 * then, for a multi-link vdev, an array (tag 0x12) of one 12-byte record
 * {header, MLD address as two words}.  Delete: tag 0x3E, the vdev id.
 *
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed response does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_VDEV_CREATE = 0x5001;
constexpr uint32_t WMI_HOST_CMD_VDEV_DELETE = 0x5002;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_PARAM = 0x5008;
constexpr uint32_t WMI_HOST_EVT_VDEV_DELETE_RESP = 0x5006;
constexpr uint32_t WMI_HOST_CMD_VDEV_START = 0x5003;
constexpr uint32_t WMI_HOST_CMD_VDEV_RESTART = 0x5004;
constexpr uint32_t WMI_HOST_EVT_VDEV_START_RESP = 0x5001;
constexpr uint16_t WMI_HOST_TAG_VDEV_START = 0x37;
constexpr uint16_t WMI_HOST_TAG_CHANNEL = 0x38;
/* Tags of the multi-link records; the image checks their sizes, not their tags. */
constexpr uint16_t WMI_HOST_TAG_VDEV_START_MLO = 0x3C0;
constexpr uint16_t WMI_HOST_TAG_VDEV_PARTNER_LINK = 0x3C1;
constexpr uint16_t WMI_HOST_TAG_ARRAY_BYTE = 0x11;
constexpr uint16_t WMI_HOST_TAG_ARRAY_FIXED_STRUC = 0x13;
constexpr uint16_t WMI_HOST_TAG_VDEV_START_RESP = 40;
constexpr uint16_t WMI_HOST_TAG_VDEV_CREATE = 0x35;
constexpr uint16_t WMI_HOST_TAG_VDEV_DELETE = 0x3E;
constexpr uint16_t WMI_HOST_TAG_VDEV_MLO = 0x3F;
constexpr uint16_t WMI_HOST_TAG_VDEV_SET_PARAM = 0x40;
constexpr uint16_t WMI_HOST_TAG_VDEV_DELETE_RESP = 450;
constexpr uint32_t WMI_HOST_CMD_VDEV_UP = 0x5005;
constexpr uint32_t WMI_HOST_CMD_VDEV_STOP = 0x5006;
constexpr uint32_t WMI_HOST_CMD_VDEV_DOWN = 0x5007;
constexpr uint32_t WMI_HOST_EVT_VDEV_STOPPED = 0x5002;
constexpr uint16_t WMI_HOST_TAG_VDEV_STOP = 0x44;
constexpr uint16_t WMI_HOST_TAG_VDEV_DOWN = 0x45;
constexpr uint16_t WMI_HOST_TAG_VDEV_STOPPED = 41;
constexpr uint16_t WMI_HOST_TAG_VDEV_UP = 0x3D;

constexpr uint32_t WMI_HOST_VDEV_TYPE_AP = 1;
constexpr uint32_t WMI_HOST_VDEV_TYPE_STA = 2;
constexpr uint32_t WMI_HOST_VDEV_TYPE_IBSS = 3;
constexpr uint32_t WMI_HOST_VDEV_TYPE_MONITOR = 4;

struct wmi_vdev_create_params {
    uint32_t vdev_id = 0;
    uint32_t type = WMI_HOST_VDEV_TYPE_AP;
    uint32_t subtype = 0;
    uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    uint32_t streams = 0;
    uint32_t pdev_id = 1;
    uint32_t flags = 0;
    uint32_t vdevid_trans = 0;
    uint32_t last = 0;
    bool mlo = false;            /* send the multi-link record */
    uint8_t mld[6] = {};
};

std::vector<uint8_t> wmi_vdev_create_tlvs(const wmi_vdev_create_params &p);
std::vector<uint8_t> wmi_vdev_delete_tlvs(uint32_t vdev_id);
/* Set parameter: tag 0x40, {vdev id, the host's parameter id, value}. */
std::vector<uint8_t> wmi_vdev_set_param_tlvs(uint32_t vdev_id, uint32_t param_id, uint32_t value);

/* Up: tag 0x3D, {vdev id, association id, BSSID (two words), transmitting
 * BSSID (two words), profile index, profile count, flags}.  Up has no
 * answer. */
struct wmi_vdev_up_params {
    uint32_t vdev_id = 0;
    uint32_t aid = 0;
    uint8_t bssid[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    uint8_t trans_bssid[6] = {};
    uint32_t profile_idx = 0;
    uint32_t profile_num = 0;
    uint32_t flags = 0;
};
std::vector<uint8_t> wmi_vdev_up_tlvs(const wmi_vdev_up_params &p);
/* "vdev up: vdev 0 aid 0 BSSID 02:0a:f5:10:20:31". */
std::string wmi_vdev_up_line(const wmi_vdev_up_params &p);

/* Stop: tag 0x44, {vdev id}; answered by the stopped event (0x5002) once
 * the vdev's transmit queues are empty.  Down: tag 0x45, {vdev id}; no
 * answer. */
std::vector<uint8_t> wmi_vdev_stop_tlvs(uint32_t vdev_id);
std::vector<uint8_t> wmi_vdev_down_tlvs(uint32_t vdev_id);

/* Event 0x5002: one TLV (tag 41, 4 bytes), the vdev id. */
struct wmi_vdev_stopped {
    uint32_t vdev_id = 0;
};
bool wmi_vdev_stopped_decode(const uint8_t *p, size_t n, wmi_vdev_stopped &out, std::string *why = nullptr);

/* A partner link of a multi-link start. */
struct wmi_vdev_partner_link {
    uint32_t vdev_id = 0;
    uint32_t hw_link_id = 0;
    uint8_t mac[6] = {};
    uint32_t flags = 0;
};

struct wmi_vdev_start_params {
    uint32_t vdev_id = 0;
    uint32_t requestor_id = 0;
    uint32_t bcn_intval = 100;      /* TU */
    uint32_t dtim_period = 1;
    uint32_t flags = 0;             /* bit 0 hidden SSID, bit 2 beacon rate given */
    std::string ssid = "wlanhost";  /* up to 32 bytes are sent; the length word is sent as set */
    uint32_t ssid_len = 0xFFFFFFFF; /* 0xFFFFFFFF: the length of ssid */
    uint32_t bcn_rate = 0;
    uint32_t disable_hw_ack = 0;
    uint32_t pref_tx_streams = 2;
    uint32_t pref_rx_streams = 2;
    uint32_t he_ops = 0;
    uint32_t cac_duration_ms = 0;
    uint32_t dfs_domain = 0;
    uint32_t mbssid_flags = 0;
    uint32_t vdevid_trans = 0;
    uint32_t puncture_bitmap = 0;
    uint32_t param_59 = 0;
    uint32_t param_5a = 0;
    /* channel */
    uint32_t chan_mhz = 5180;
    uint32_t band_center_freq1 = 5180;
    uint32_t band_center_freq2 = 0;
    uint32_t chan_info = 10;        /* PHY mode in bits 0-5, bit 10 DFS */
    uint32_t reg_info_1 = 0;
    uint32_t reg_info_2 = 0;
    /* multi-link */
    bool mlo = false;
    uint32_t link_param_flags = 0;
    std::vector<wmi_vdev_partner_link> partners;
};
/* The TLVs of a start or restart (the same layout for both). */
std::vector<uint8_t> wmi_vdev_start_tlvs(const wmi_vdev_start_params &p);
/* "vdev start: vdev 0 5180 MHz (centre 5180/0) phy mode 10 info 0x0000000a SSID \"wlanhost\" streams 2/2"
 * ("vdev restart: ..."). */
std::string wmi_vdev_start_line(const wmi_vdev_start_params &p, bool restart);

/* Event 0x5001: the start response, 13 words after the header. */
struct wmi_vdev_start_resp {
    uint32_t vdev_id = 0;
    uint32_t requestor_id = 0;
    uint32_t resp_type = 0;         /* 0 start, 1 restart */
    int32_t status = 0;
    uint32_t chain_mask = 0;
    uint32_t smps_mode = 0;
    uint32_t pdev_id = 0;
    uint32_t tx_streams = 0;
    uint32_t rx_streams = 0;
    uint32_t max_tx_power = 0;
    uint32_t link_value = 0;
    uint32_t link_flag = 0;
};
bool wmi_vdev_start_resp_decode(const uint8_t *p, size_t n, wmi_vdev_start_resp &out, std::string *why = nullptr);
/* What a start status means: "started", "channel in the DFS non-occupancy
 * list", ... ("status N" for one the image does not send). */
std::string wmi_vdev_start_status_text(int32_t status);
/* "vdev start response: vdev 0 start refused, status 6 (preferred tx and rx
 * streams both above 2)"; a success adds pdev, chain mask, streams, power. */
std::string wmi_vdev_start_resp_line(const wmi_vdev_start_resp &r);

/* Event 0x5006: one TLV (tag 450, 4 bytes), the vdev id. */
struct wmi_vdev_delete_resp {
    uint32_t vdev_id = 0;
};
bool wmi_vdev_delete_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_resp &out, std::string *why = nullptr);

/* "vdev create: vdev 0 type 1 (AP) sub-type 0 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x0". */
std::string wmi_vdev_create_line(const wmi_vdev_create_params &p);
/* "vdev delete response: vdev 0" ("vdev delete response: malformed: <why>")
 * for 0x5006; "vdev stopped: vdev 0" (or "vdev stopped: malformed: <why>")
 * for 0x5002; the start response line (or "vdev start response:
 * malformed: <why>") for 0x5001; "" for any other event. */
std::string wmi_vdev_event_detail(const wmi_event &e);

}  // namespace host
