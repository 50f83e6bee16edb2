/*
 * The host peer's device commands and their answers.
 *
 * Commands: the device table's fixed part carries tag
 * wmi_pdev_cmd_tag(id) (a group base plus the id's low byte) and the words
 * the caller gives, most with the pdev id first; the set-parameter, the
 * multiple-parameter, the channel-ANI and the multiple vdev restart
 * commands have builders of their own.
 *
 * Answers: temperature 0x4008 {0x157: temperature, pdev id}; hardware
 * mode 0x4010 {0x206: 0, status, index, count}; MAC configuration 0x4012
 * {0x209: 0, 0}; calibration status 0x4026 {0x3db: pdev id, bitmap,
 * status}; resume 0x11001 {0x167: pdev id}; 0x1d01d {0x2e6: request, 0};
 * channel ANI 0x1d020 {0x34e: pdev id} then {0x34d: MHz, level} records;
 * GPIO state 0x1e006 {0x49c: number, state}; ANI levels 0x400c (CCK)
 * {0x1de: level, pdev id | bit 31 valid} and 0x400d (OFDM, 0x1dd); DPD
 * status 0x4025 {0x3c3: pdev id, status}; TPC statistics 0x4024, four
 * events {0x38c: pdev id, 0, event index} then seven arrays (see
 * wmi_tpc_stats); multiple vdev restart
 * 0x4023 {0x365: pdev id, requestor, status} then the failure bitmap
 * words; BSS channel information 0x4019 {0x4d0: MHz, noise floor, five
 * 64-bit channel totals, pdev id} (see wmi_bss_chan_info).  Each decoder checks every header and length against the bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PDEV_SET_PARAM = 0x4003;
constexpr uint32_t WMI_HOST_CMD_PDEV_DCS = 0x4021;
/* Device parameter 191: the access-category queues' scheduling, 1 round
 * robin, 2 QoS passes. */
constexpr uint32_t WMI_HOST_PDEV_PARAM_SCHED_POLICY = 191;
/* Device parameter 80: the transmit-time limit of an access category's
 * hardware queue, the category in the top byte, microseconds below. */
constexpr uint32_t WMI_HOST_PDEV_PARAM_TXQ_LIMIT = 80;
constexpr uint32_t WMI_HOST_CMD_PDEV_UPDATE_PKT_ROUTING = 0x4029;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_TEMPERATURE = 0x4010;
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_HW_MODE = 0x401E;
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_MAC_CONFIG = 0x401F;
constexpr uint32_t WMI_HOST_CMD_PDEV_MULTIPLE_VDEV_RESTART = 0x4028;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_CAL_STATUS = 0x4046;
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_BASE_MACADDR = 0x400D;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_TPC_CONFIG = 0x400C;
constexpr uint32_t WMI_HOST_CMD_PDEV_SUSPEND = 0x11001;
constexpr uint32_t WMI_HOST_CMD_PDEV_RESUME = 0x11002;
constexpr uint32_t WMI_HOST_CMD_PDEV_1D019 = 0x1D019;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_CHANNEL_ANI = 0x1D01D;
constexpr uint32_t WMI_HOST_CMD_GPIO_STATE_REQ = 0x1E005;
constexpr uint32_t WMI_HOST_CMD_SET_MULTIPLE_PARAM = 0x1D01F;
constexpr uint32_t WMI_HOST_CMD_DEBUG_LOG_FLUSH = 0x16008;
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_PCL = 0x401D;
/* Channel set {frequency, centre 1, centre 2, mode word (phy mode in bits
 * 0-5, bit 10 radar detection), two power words}. */
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_CHANNEL = 0x4002;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_ANI_OFDM_LEVEL = 0x4018;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_ANI_CCK_LEVEL = 0x4019;
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_DPD_STATUS = 0x4043;
/* BSS channel information {pdev id, 0 every device}: one event 0x4019 per
 * device. */
constexpr uint32_t WMI_HOST_CMD_PDEV_BSS_CHAN_INFO = 0x402D;
/* The TPC statistics of a pdev {pdev id}: four events 0x4024. */
constexpr uint32_t WMI_HOST_CMD_PDEV_GET_TPC_STATS = 0x4041;

constexpr uint32_t WMI_HOST_EVT_PDEV_RESP = 0x4001;
constexpr uint32_t WMI_HOST_EVT_PDEV_TEMPERATURE = 0x4008;
constexpr uint32_t WMI_HOST_EVT_PDEV_SET_HW_MODE_RESP = 0x4010;
constexpr uint32_t WMI_HOST_EVT_PDEV_SET_MAC_CONFIG_RESP = 0x4012;
constexpr uint32_t WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP = 0x4023;
constexpr uint32_t WMI_HOST_EVT_PDEV_CAL_STATUS = 0x4026;
constexpr uint32_t WMI_HOST_EVT_PDEV_RESUME = 0x11001;
constexpr uint32_t WMI_HOST_EVT_PDEV_1D019_RESP = 0x1D01D;
constexpr uint32_t WMI_HOST_EVT_PDEV_CHANNEL_ANI = 0x1D020;
constexpr uint32_t WMI_HOST_EVT_GPIO_STATE_RES = 0x1E006;
constexpr uint32_t WMI_HOST_EVT_PDEV_ANI_CCK_LEVEL = 0x400C;
constexpr uint32_t WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL = 0x400D;
constexpr uint32_t WMI_HOST_EVT_PDEV_DPD_STATUS = 0x4025;
constexpr uint32_t WMI_HOST_EVT_PDEV_TPC_STATS = 0x4024;
constexpr uint32_t WMI_HOST_EVT_PDEV_BSS_CHAN_INFO = 0x4019;

/* The fixed part's tag of a device command. */
uint16_t wmi_pdev_cmd_tag(uint32_t cmd_id);
/* A device command of one fixed part with these words after the header. */
std::vector<uint8_t> wmi_pdev_words_tlvs(uint32_t cmd_id, std::initializer_list<uint32_t> words);
/* 0x4015 CTL table: {pdev id}, then one fragment of a CTL block (its
 * header and data, host/bdf_image.h ctl_fragments) as a byte array; no
 * answer. */
constexpr uint32_t WMI_HOST_CMD_PDEV_SET_CTL_TABLE = 0x4015;
std::vector<uint8_t> wmi_pdev_ctl_table_tlvs(uint32_t pdev_id, const std::vector<uint8_t> &fragment);
/* 0x16008: the binary log's flush, answered with the flush-complete
 * event (0x1D013, reason 0); one reserved word. */
std::vector<uint8_t> wmi_debug_log_flush_tlvs();
/* 0x4038 BSSID disallow list: {pdev id, entry count}, then an array of
 * 96-byte entries (tag 0x4F2): {type, BSSID as two words (bytes 0-3, then
 * 4-5), retry delay (ms), RSSI (dBm), reason, source, original time stamp,
 * original timeout, RSSI threshold, reserved words}; no answer. */
constexpr uint32_t WMI_HOST_CMD_PDEV_BSSID_DISALLOW = 0x4038;
struct wmi_disallow_entry {
    uint32_t type = 5;
    uint8_t bssid[6] = {};
    uint32_t delay_ms = 0;
    int32_t rssi = 0;
    uint32_t reason = 0;
    uint32_t source = 0;
    uint32_t original_timestamp = 0;
    uint32_t original_timeout = 0;
    uint32_t rssi_thresh = 0;
};
/* count < 0: the number of entries. */
std::vector<uint8_t> wmi_pdev_disallow_tlvs(uint32_t pdev_id, const std::vector<wmi_disallow_entry> &e,
                                            int64_t count = -1);
/* 0x4003 {pdev id, parameter id, value}. */
std::vector<uint8_t> wmi_pdev_set_param_tlvs(uint32_t pdev_id, uint32_t param_id, uint32_t value);
/* 0x4029 packet routing {pdev id, operation (1 delete, else install),
 * routing-type bitmap, destination ring, metadata type, value}. */
struct wmi_pkt_routing {
    uint32_t pdev_id;
    uint32_t op;
    uint32_t bitmap;
    uint32_t ring;
    uint32_t meta_type;
    uint32_t value;
};
std::vector<uint8_t> wmi_pdev_pkt_routing_tlvs(const wmi_pkt_routing &r);

struct wmi_param_entry {
    uint32_t id;
    uint32_t value;
};
/* 0x1d01f {kind (0 device, else vdev), pdev or vdev id}, then the entries. */
std::vector<uint8_t> wmi_multi_param_tlvs(uint32_t kind, uint32_t id, const std::vector<wmi_param_entry> &entries);
/* 0x1d01d {pdev id}, then the frequencies (MHz). */
std::vector<uint8_t> wmi_pdev_chan_ani_tlvs(uint32_t pdev_id, const std::vector<uint32_t> &freqs);
/* 0x401d preferred channel list {pdev id} + one weight category (0 best
 * to 4) per channel of the device's supported list, in its order. */
std::vector<uint8_t> wmi_pdev_set_pcl_tlvs(uint32_t pdev_id, const std::vector<uint32_t> &weights);

/* 0x4028: the host's multiple vdev restart. */
struct wmi_mvr_params {
    uint32_t pdev_id = 1;
    uint32_t requestor = 0x4000;
    uint32_t flag_word = 0;
    uint32_t flags = 0; /* bit 0 counted, bit 1 phy modes */
    uint32_t value16 = 0;
    std::vector<uint32_t> vdev_ids;
    uint32_t count = UINT32_MAX; /* the count word; UINT32_MAX: vdev_ids.size() */
    uint32_t mhz = 5200, cf1 = 5200, cf2 = 0, info = 12, reg1 = 0, reg2 = 0;
    std::vector<uint32_t> phymodes, tx_streams, rx_streams;
};
std::vector<uint8_t> wmi_mvr_tlvs(const wmi_mvr_params &p);

/* ---- answers ---- */

struct wmi_mvr_resp {
    uint32_t pdev_id = 0, requestor = 0;
    int32_t status = 0;
    std::vector<uint32_t> bitmap;
};
bool wmi_mvr_resp_decode(const uint8_t *p, size_t n, wmi_mvr_resp &out, std::string *why = nullptr);

struct wmi_chan_ani {
    uint32_t pdev_id = 0;
    std::vector<std::pair<uint32_t, uint32_t>> levels; /* MHz, level */
};
bool wmi_chan_ani_decode(const uint8_t *p, size_t n, wmi_chan_ani &out, std::string *why = nullptr);

/* One TPC statistics event, 0x4024 with the head 0x38c {pdev id, 0,
 * event index}, or 0x1600f (the PHY statistics' report, asked for by
 * 0x16012) with the head 0x443 {request id, pdev id, event index, 0}.
 * After the head come, in order, arrays of:
 * the TPC configuration (0x38d, 13 words), the regulatory power
 * descriptions (0x38e {type, values, d1..d4}), their 16-bit values (0x14),
 * the rate array descriptions (0x38f {type, bytes}), their 16-bit values
 * (0x14), the CTL descriptions (0x390, 8 words) and the CTL bytes (0x14).
 * An event fills its own arrays and leaves the others empty.  A values
 * array's length is its descriptions' bytes padded to a word. */
struct wmi_tpc_stats {
    uint32_t pdev_id = 0, flag = 0, index = 0;
    bool ext = false;             /* the 0x443 head */
    uint32_t request = 0;         /* its request id */
    std::vector<uint32_t> config; /* empty when the event carries none */
    std::vector<std::vector<uint32_t>> reg_desc;
    std::vector<int16_t> reg_power;
    std::vector<std::pair<uint32_t, uint32_t>> rate_desc;
    std::vector<int16_t> rates;
    std::vector<std::vector<uint32_t>> ctl_desc;
    std::vector<uint8_t> ctl;
};
bool wmi_tpc_stats_decode(const uint8_t *p, size_t n, wmi_tpc_stats &out, std::string *why = nullptr);
/* The rates of the first rate array (type 0), which those of the second
 * (type 1) follow. */
constexpr uint32_t kTpcRates0 = 252;
/* A TPC statistics event's rate powers as runs of equal entries by rate
 * index, "first-last=0xhhhh" (one index: "index=0xhhhh"), one space
 * between runs: the entries of a type-0 array from rate 0, of a type-1
 * array alone from rate kTpcRates0.  Empty without rate powers. */
std::string wmi_tpc_rate_runs(const wmi_tpc_stats &t);

/* The BSS channel information 0x4019: the device's channel (MHz), its
 * noise floor (dBm) and the totals of the MAC's channel counters since it
 * started, in microseconds: busy (the medium sensed busy), cycles (time
 * on the channel), transmit, receive and receive from its own BSS; then
 * the pdev id (MAC id + 1). */
struct wmi_bss_chan_info {
    uint32_t freq = 0;
    int32_t noise_floor = 0;
    uint64_t busy = 0, cycle = 0, tx = 0, rx = 0, rx_bss = 0;
    uint32_t pdev_id = 0;
};
bool wmi_bss_chan_info_decode(const uint8_t *p, size_t n, wmi_bss_chan_info &out, std::string *why = nullptr);

/* The pdev response 0x4001 (answering 0x400c): 0x25 of 100 bytes {a word
 * of the device, the channel's frequency (MHz), its channel word, zeros,
 * the pdev asked for in the last word}. */
struct wmi_pdev_resp {
    uint32_t value = 0, freq = 0, chan_word = 0, pdev_id = 0;
};
bool wmi_pdev_resp_decode(const uint8_t *p, size_t n, wmi_pdev_resp &out, std::string *why = nullptr);

/* A one-structure answer: its tag and words (temperature, hardware mode,
 * MAC configuration, calibration status, resume, 0x1d01d's answer, GPIO). */
bool wmi_pdev_words_decode(const uint8_t *p, size_t n, uint16_t tag, size_t words, std::vector<uint32_t> &out,
                           std::string *why = nullptr);

/* A readable line for a device answer ("" for another event). */
std::string wmi_pdev_event_detail(const wmi_event &e);

}  // namespace host
