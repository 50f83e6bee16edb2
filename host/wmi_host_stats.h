/*
 * The host peer's statistics commands and their events.
 *
 * Commands (device-table tags, wmi_pdev_cmd_tag): 0x16001 {bitmap, vdev
 * id, peer address (two words), pdev id, report period (ms), retry
 * limit}; 0x16004 {request id, type bitmap, vdev id}; 0x1600f {bitmap,
 * request id, action, period} then arrays of pdev ids, vdev ids and peer
 * address words; 0x16012 {bitmap, request id, action} then pdev ids.
 *
 * Events: the report 0x1D004 (fixed 0x46, the byte array of device (240),
 * full vdev (164), short vdev (12) and peer (20, +44) records, the
 * per-chain records, extended peers, bit-15, bit-16 and bit-18 records);
 * peer RSSI 0x16007; radio 0x16004, interface 0x16002 and peer 0x16003
 * link statistics; control-path statistics 0x1600e (fixed 0x388, then one
 * array per statistics id); the big-data summary 0x5016 (0x374 {vdev id,
 * TSF out-of-sync count, ANI level}, an empty word array, then an array
 * of one 0x3C1 record {data, DSSS and OFDM transmit power, a counter,
 * kbit/s}), asked for by the vdev command 0x502A {vdev id}; the pdev
 * counters 0x1D00F (0x113 {five counters}) and the vdev summary 0x1D010
 * (0x153 {count}, then an array of 0x154 records {vdev id, channel busy
 * running average, three words}) that follow a report when device
 * parameters 58 and 59 ask for them.  Each decoder
 * checks every header and length
 * against the bytes it is given and says why a malformed event does not
 * decode.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_REQUEST_STATS = 0x16001;
constexpr uint32_t WMI_HOST_CMD_LINK_STATS = 0x16004;
constexpr uint32_t WMI_HOST_CMD_CP_STATS = 0x1600F;
constexpr uint32_t WMI_HOST_CMD_HALPHY_STATS = 0x16012;
constexpr uint32_t WMI_HOST_CMD_THERMAL_1D00A = 0x1D00A;
constexpr uint32_t WMI_HOST_CMD_THERMAL_16011 = 0x16011;
constexpr uint32_t WMI_HOST_EVT_STATS = 0x1D004;
constexpr uint32_t WMI_HOST_EVT_STATS_EXT = 0x1D00F;
constexpr uint32_t WMI_HOST_EVT_CONGESTION = 0x1D010;
constexpr uint32_t WMI_HOST_EVT_PEER_RSSI = 0x16007;
constexpr uint32_t WMI_HOST_CMD_VDEV_BIGDATA = 0x502A;
constexpr uint32_t WMI_HOST_EVT_BIGDATA = 0x5016;
constexpr uint32_t WMI_HOST_EVT_RADIO_LINK_STATS = 0x16004;
constexpr uint32_t WMI_HOST_EVT_IFACE_LINK_STATS = 0x16002;
constexpr uint32_t WMI_HOST_EVT_PEER_LINK_STATS = 0x16003;
constexpr uint32_t WMI_HOST_EVT_CP_STATS = 0x1600E;
constexpr uint32_t WMI_HOST_EVT_TPC_STATS_EXT = 0x1600F;

struct wmi_stats_req {
    uint32_t bitmap = 0;
    uint32_t vdev_id = 0;
    uint8_t peer[6] = {};
    uint32_t pdev_id = 1;
    uint32_t period_ms = 0;
    uint32_t retry_limit = 0;
};
std::vector<uint8_t> wmi_stats_req_tlvs(const wmi_stats_req &r);
std::vector<uint8_t> wmi_link_stats_tlvs(uint32_t req_id, uint32_t type, uint32_t vdev_id);
struct wmi_cp_stats_req {
    uint32_t bitmap = 0;
    uint32_t req_id = 0;
    uint32_t action = 1;
    uint32_t period = 0;
    std::vector<uint32_t> pdev_ids{1};
    std::vector<uint32_t> vdev_ids;
    std::vector<std::vector<uint8_t>> peers; /* 6 bytes each */
};
std::vector<uint8_t> wmi_cp_stats_tlvs(const wmi_cp_stats_req &r);
std::vector<uint8_t> wmi_halphy_stats_tlvs(uint32_t bitmap, uint32_t req_id, uint32_t action,
                                           const std::vector<uint32_t> &pdev_ids);

/* ---- the report ---- */
struct wmi_stats_vdev {
    uint32_t vdev_id = 0;
    int32_t bcn_snr = 0;
    int32_t data_snr = 0;
    uint32_t tx[4] = {};
    uint32_t ac_sum = 0;
    uint32_t retries[4] = {};
};
struct wmi_stats_peer {
    uint8_t mac[6] = {};
    int32_t rssi = 0;
    uint32_t tx_rate = 0;
    uint32_t rx_rate = 0;
    bool ext = false;
};
struct wmi_stats_chain {
    uint32_t vdev_id = 0;
    int32_t bcn[4] = {};
    int32_t data[4] = {};
    uint32_t reserved_or = 0; /* the reserved words OR-ed */
};
/* The per-AC air-time estimate a device report may carry (TLV 0x4C1 of
 * 112 bytes after the report's sections).  AC order best effort,
 * background, video, voice for the bytes; voice first for the word arrays
 * as sent. */
struct wmi_pmlo_estimate {
    uint32_t pdev_id = 0;
    uint8_t sampling[4] = {}, e_ul[4] = {}, est[4] = {};
    uint32_t chan_lat_us[4] = {}; /* voice, video, best effort, background */
    uint8_t obss = 0, free_channel = 0, ul_non_ac = 0, dl_non_ac = 0;
    uint32_t condition[4] = {}; /* voice first */
    uint8_t payload_dl[4] = {}, payload_ul[4] = {};
    uint32_t margin[4] = {}, dl_asym[4] = {}, ul_asym[4] = {}; /* voice first */
};
bool wmi_pmlo_estimate_decode(const uint8_t *p, size_t n, wmi_pmlo_estimate &out);
std::string wmi_pmlo_estimate_text(const wmi_pmlo_estimate &e);

struct wmi_stats_report {
    uint32_t present = 0;
    uint32_t n_dev = 0, n_vdev = 0, n_peer = 0, pdev_id = 0, n_short = 0, n_ext = 0, n_xpeer = 0;
    uint32_t last_word = 0;
    bool last() const { return (last_word & 1u) != 0; }
    std::vector<std::vector<uint32_t>> devs; /* 60 words each */
    std::vector<wmi_stats_vdev> vdevs;
    std::vector<std::vector<uint32_t>> shorts; /* 3 words each */
    std::vector<wmi_stats_peer> peers;
    std::vector<wmi_stats_chain> chains;
    std::vector<std::vector<uint8_t>> xpeers; /* MACs */
    uint32_t n_b15 = 0, n_b16 = 0, n_b18 = 0;
    std::vector<std::vector<uint32_t>> b18; /* pdev id, 5 words */
    bool has_pmlo = false;
    wmi_pmlo_estimate pmlo;
};
bool wmi_stats_report_decode(const uint8_t *p, size_t n, wmi_stats_report &out, std::string *why = nullptr);

/* ---- the big-data summary ---- */
std::vector<uint8_t> wmi_bigdata_req_tlvs(uint32_t vdev_id);
struct wmi_bigdata {
    uint32_t vdev_id = 0;
    uint32_t tsf_out_of_sync = 0;
    uint32_t ani_level = 0;
    int32_t tx_pwr_data = 0, tx_pwr_dss = 0, tx_pwr_ofdm = 0;
    uint32_t counter = 0;
    uint32_t kbps = 0;
};
bool wmi_bigdata_decode(const uint8_t *p, size_t n, wmi_bigdata &out, std::string *why = nullptr);

struct wmi_peer_rssi {
    int32_t rssi = 0;
    uint8_t mac[6] = {};
    uint32_t vdev_id = 0;
};
bool wmi_peer_rssi_decode(const uint8_t *p, size_t n, wmi_peer_rssi &out, std::string *why = nullptr);

/* ---- the pdev counters and the vdev summary ---- */
struct wmi_pdev_counters {
    uint32_t c[5] = {};
};
bool wmi_pdev_counters_decode(const uint8_t *p, size_t n, wmi_pdev_counters &out, std::string *why = nullptr);
struct wmi_vdev_summary {
    struct rec {
        uint32_t vdev_id = 0;
        uint32_t busy = 0;
    };
    std::vector<rec> recs; /* as many as the count word says */
};
bool wmi_vdev_summary_decode(const uint8_t *p, size_t n, wmi_vdev_summary &out, std::string *why = nullptr);

/* ---- link statistics ---- */
struct wmi_link_stats {
    uint32_t req_id = 0;
    uint32_t a = 0, b = 0, c = 0; /* radio: radios; iface: vdev id, 8, peer events; peer: k, seq, more */
    std::vector<std::vector<uint8_t>> peer_macs;
    uint32_t rate_recs = 0;
};
bool wmi_link_stats_decode(uint32_t id, const uint8_t *p, size_t n, wmi_link_stats &out, std::string *why = nullptr);

/* ---- control-path statistics ---- */
struct wmi_cp_arena {
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t used = 0;
};
struct wmi_cp_stats {
    uint32_t req_id = 0, status = 0, more = 0;
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> recs; /* tag, words after the header */
    uint32_t arrays = 0;
};
bool wmi_cp_stats_decode(const uint8_t *p, size_t n, wmi_cp_stats &out, std::string *why = nullptr);
/* "HRAM", ..., "UNKNOWN" for an id past the list. */
const char *wmi_cp_arena_name(uint32_t id);

/* One readable line per statistics event ("" for other ids). */
std::string wmi_stats_event_detail(const wmi_event &e);

}  // namespace host
