/*
 * The host peer's vdev commands for WMM parameters, traffic streams, keys,
 * information elements and the vdev's remaining settings, and the events
 * that answer them.
 *
 *   0x5009 install key: tag 0x48 {vdev id, peer MAC (two words), key
 *          index, key flags (bit 0 group), cipher, key length, transmit and
 *          receive MIC lengths, 16-byte receive counter, is_group_key_valid,
 *          group_key_ix, 10 reserved words}, then the key bytes (tag 0x11);
 *   0x500B/0x500C traffic stream add/delete: tag 0x4D/0x4E {vdev id, AC,
 *          medium time (us), downgrade type};
 *   0x500D WMM parameters: tag 0x3B {vdev id, type (0 normal, 1 MU-EDCA)},
 *          four records (tag 0x12 of tag 0x94 {cw_min, cw_max, aifs,
 *          txop_limit, acm, no-ack}), four words (tag 0x10);
 *   0x5012 TSF action: tag 0x50 {vdev id, action};
 *   0x5013 set IE: tag 0x51 {vdev id, element id, length, source, band},
 *          then the element bytes (tag 0x11);
 *   0x501B set/restore MAC: tag 0x58 {vdev id, MAC, set, frequency};
 *   0x501D ARP statistics request: tag 0x5A {vdev id};
 *   0x501F off-channel limit: tag 0x5B {vdev id, flags, max off-channel
 *          time, rest time};
 *   0x5019 aggregation size: tag 0x56 {vdev id, tx size, rx size, enable};
 *   0x5020 software retry: tag 0x5C {vdev id, AC, type, threshold};
 *   0x502B transmit power: tag 0x61 {vdev id, levels, PSD levels, EIRP
 *          levels}, then three arrays of {header 0x26F, MHz, quarter-dB};
 *   0x1D013 scan suppression: tag 0x70 {vdev id, enable};
 *   0x48008 multi-link link information: tag 0x72 {MLD address (two
 *          words), a word}.
 * Answers:
 *   0x5003 install-key completion (28 bytes): tag 0x2A {vdev id, MAC, key
 *          index, key flags, status};
 *   0x5005 TSF report (60 bytes): tag 0x18B {vdev id, TSF low, high, timer
 *          low, high, TSF id, TSF id valid, MAC id, 0, 2 reserved, TQM low,
 *          TQM high, wake};
 *   0x5008 MAC address response (12): tag 0x26A {vdev id, status};
 *   0x5009 ARP statistics (40, 56 with connectivity): tag 0x27A {vdev id,
 *          0, 0, 0, first counter, 0, second counter, active, inactive};
 *   0x5018 vdev flag (12): tag 0x395 {vdev id, 1};
 *   0x6017 operating-mode indication (32): tag 0x26E {peer id, MAC, 2,
 *          NSS, width, two words};
 *   0x48006 multi-link link information (28 + 12 per link): tag 0x48A
 *          {status, MLD address, the word, 0}, then an array (tag 0x12) of
 *          records tag 0x48B {vdev id | link id << 8 | active << 16, link
 *          value}.
 * The decoders read nothing past the bytes they are given and say why a
 * malformed event does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_VDEV_INSTALL_KEY = 0x5009;
constexpr uint32_t WMI_HOST_CMD_VDEV_BCN_RESYNC = 0x500A;
constexpr uint32_t WMI_HOST_CMD_VDEV_WMM_ADDTS = 0x500B;
constexpr uint32_t WMI_HOST_CMD_VDEV_WMM_DELTS = 0x500C;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_WMM = 0x500D;
constexpr uint32_t WMI_HOST_CMD_VDEV_TSF_ACTION = 0x5012;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_IE = 0x5013;
constexpr uint32_t WMI_HOST_CMD_VDEV_AGGR_SIZE = 0x5019;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_MAC_ADDR = 0x501B;
constexpr uint32_t WMI_HOST_CMD_VDEV_GET_ARP_STAT = 0x501D;
constexpr uint32_t WMI_HOST_CMD_VDEV_OFFCHAN_LIMIT = 0x501F;
constexpr uint32_t WMI_HOST_CMD_VDEV_SW_RETRY = 0x5020;
constexpr uint32_t WMI_HOST_CMD_VDEV_TPC = 0x502B;
constexpr uint32_t WMI_HOST_CMD_VDEV_SCAN_SUPPRESS = 0x1D013;
constexpr uint32_t WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE = 0x5003;
constexpr uint32_t WMI_HOST_EVT_VDEV_TSF_REPORT = 0x5005;
constexpr uint32_t WMI_HOST_EVT_VDEV_MAC_ADDR_RESP = 0x5008;
constexpr uint32_t WMI_HOST_EVT_VDEV_ARP_STATS = 0x5009;
constexpr uint32_t WMI_HOST_EVT_VDEV_FLAG = 0x5018;
constexpr uint32_t WMI_HOST_EVT_PEER_OMI = 0x6017;
constexpr uint32_t WMI_HOST_CMD_MLO_GET_LINK_INFO = 0x48008;
constexpr uint32_t WMI_HOST_EVT_MLO_LINK_INFO = 0x48006;

struct wmi_install_key {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t key_ix = 0;
    uint32_t key_flags = 0;
    uint32_t cipher = 4;   /* CCMP */
    uint32_t key_len = 16; /* as sent; the key bytes are key */
    uint32_t txmic_len = 0, rxmic_len = 0;
    uint8_t rsc[16] = {};
    uint32_t is_group_key_valid = 0, group_key_ix = 0;
    std::vector<uint8_t> key;
};
std::vector<uint8_t> wmi_vdev_install_key_tlvs(const wmi_install_key &k);

/* The PMF offload's SA Query settings of a station vdev (0x35001, tag
 * 0x1B0 {vdev id, retry interval in ms, maximum retries}; no answer). */
constexpr uint32_t WMI_HOST_CMD_PMF_SET_SA_QUERY = 0x35001;
constexpr uint16_t WMI_HOST_TAG_PMF_SA_QUERY = 0x1B0;
std::vector<uint8_t> wmi_pmf_sa_query_tlvs(uint32_t vdev_id, uint32_t interval_ms, uint32_t retries);
std::string wmi_pmf_sa_query_line(uint32_t vdev_id, uint32_t interval_ms, uint32_t retries);

struct wmi_wmm_ac {
    uint32_t cw_min = 15, cw_max = 1023, aifs = 3, txop = 0, acm = 0, no_ack = 0;
};
std::vector<uint8_t> wmi_vdev_set_wmm_tlvs(uint32_t vdev_id, uint32_t type, const wmi_wmm_ac ac[4]);
/* The defaults an access point announces (BE, BK, VI, VO). */
void wmi_wmm_defaults(wmi_wmm_ac ac[4]);
std::vector<uint8_t> wmi_vdev_ts_tlvs(bool add, uint32_t vdev_id, uint32_t ac, uint32_t medium_us, uint32_t dg);
std::vector<uint8_t> wmi_vdev_tsf_action_tlvs(uint32_t vdev_id, uint32_t action);
std::vector<uint8_t> wmi_vdev_set_ie_tlvs(uint32_t vdev_id, uint32_t ie_id, uint32_t source, uint32_t band,
                                          const std::vector<uint8_t> &ies, uint32_t id_len);
std::vector<uint8_t> wmi_vdev_set_mac_addr_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t set, uint32_t freq);
std::vector<uint8_t> wmi_vdev_get_arp_stat_tlvs(uint32_t vdev_id);
/* Beacon resync: the vdev asks its access point's beacons afresh. */
std::vector<uint8_t> wmi_vdev_bcn_resync_tlvs(uint32_t vdev_id);
std::vector<uint8_t> wmi_vdev_offchan_limit_tlvs(uint32_t vdev_id, uint32_t flags, uint32_t max_us, uint32_t rest_us);
std::vector<uint8_t> wmi_vdev_aggr_size_tlvs(uint32_t vdev_id, uint32_t tx, uint32_t rx, uint32_t enable);
std::vector<uint8_t> wmi_vdev_sw_retry_tlvs(uint32_t vdev_id, uint32_t ac, uint32_t type, uint32_t th);
struct wmi_tpc_level {
    uint32_t mhz;
    int32_t quarter_db;
};
std::vector<uint8_t> wmi_vdev_tpc_tlvs(uint32_t vdev_id, const std::vector<wmi_tpc_level> &chan,
                                       const std::vector<wmi_tpc_level> &psd, const std::vector<wmi_tpc_level> &eirp);
std::vector<uint8_t> wmi_vdev_scan_suppress_tlvs(uint32_t vdev_id, uint32_t enable);
std::vector<uint8_t> wmi_mlo_get_link_info_tlvs(const uint8_t mld[6], uint32_t word);

/* Event 0x5003. */
struct wmi_install_key_complete {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t key_ix = 0, key_flags = 0, status = 0;
};
bool wmi_install_key_complete_decode(const uint8_t *p, size_t n, wmi_install_key_complete &out,
                                     std::string *why = nullptr);
/* Event 0x5005. */
struct wmi_tsf_report {
    uint32_t vdev_id = 0;
    uint64_t tsf = 0, timer = 0;
    uint32_t tsf_id = 0, tsf_id_valid = 0, mac_id = 0, tqm_low = 0, tqm_high = 0, wake = 0;
};
bool wmi_tsf_report_decode(const uint8_t *p, size_t n, wmi_tsf_report &out, std::string *why = nullptr);
/* Event 0x5009. */
struct wmi_arp_stats {
    uint32_t vdev_id = 0, first = 0, second = 0, active = 0, inactive = 0;
    bool conn = false;
    uint32_t conn_cnt[2] = {};
};
bool wmi_arp_stats_decode(const uint8_t *p, size_t n, wmi_arp_stats &out, std::string *why = nullptr);
/* Events 0x5008 and 0x5018: {vdev id, word}. */
struct wmi_vdev_word_evt {
    uint32_t vdev_id = 0, value = 0;
};
bool wmi_vdev_word_evt_decode(uint16_t tag, const uint8_t *p, size_t n, wmi_vdev_word_evt &out,
                              std::string *why = nullptr);
/* Event 0x6017. */
struct wmi_omi_report {
    uint32_t peer_id = 0;
    uint8_t mac[6] = {};
    uint32_t kind = 0, nss = 0, bw = 0;
};
bool wmi_omi_report_decode(const uint8_t *p, size_t n, wmi_omi_report &out, std::string *why = nullptr);
/* Event 0x48006. */
struct wmi_mlo_link {
    uint32_t vdev_id = 0, link_id = 0, active = 0, value = 0;
};
struct wmi_mlo_link_info {
    uint32_t status = 0, word = 0;
    uint8_t mld[6] = {};
    std::vector<wmi_mlo_link> links;
};
bool wmi_mlo_link_info_decode(const uint8_t *p, size_t n, wmi_mlo_link_info &out, std::string *why = nullptr);

/* The readable line of one of these events ("... malformed: <why>"), ""
 * for any other event. */
std::string wmi_vdev_misc_event_detail(const wmi_event &e);

}  // namespace host
