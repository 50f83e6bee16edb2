/*
 * The host peer's peer commands past create, delete and association, the
 * delete-all command of the vdev table, and the answers they draw.
 *
 * Commands (fixed part, tag, words after the header):
 *   0x6003 flush TIDs: 0x75 {vdev id, MAC bits 31-0, MAC bits 47-32, TID bitmap}
 *   0x6004 set parameter: 0x76 {vdev id, MAC (two words), parameter id, value}
 *   0x6006 / 0x600c add / update WDS entry: 0x77 / 0x7d {WDS address (two
 *          words), peer MAC (two words), flags, vdev id}
 *   0x6007 remove WDS entry: 0x78 {address (two words), vdev id}
 *   0x6008 multicast group: 0x79 {flags (bit 0 add, bit 1 empty the group),
 *          member MAC (two words), 16-byte group address}
 *   0x600a query: 0x7b {MAC (two words), vdev given, vdev id}
 *   0x6013 reorder queue set-up: 0x82 {vdev id, MAC (two words), TID, queue
 *          address low, high, queue number, window size, window size valid}
 *   0x6014 reorder queue removal: 0x83 {vdev id, MAC (two words), TID mask}
 *   0x6018 queue-depth thresholds: 0x84 {vdev id, MAC (two words)}, then an
 *          array (tag 0x12) of 0x85 {TID, queue-type mask, threshold}
 *   0x601b width list: 0x88 {entries, vdev id (-1: any)}, then an array
 *          (tag 0x13) of 20-byte entries {MAC (two words), width, 0, 0}
 *   0x601c / 0x6021 transmit / receive PN request: 0x89 / 0x8e {vdev id, MAC
 *          (two words), key type, key index}
 *   0x601d unmap response: 0x8a {count}, then a word array (tag 0x10) of ids
 *   0x6026 reorder queue list set-up: 0x93 {vdev id, MAC (two words),
 *          length}, then an array (tag 0x13) of 28-byte entries {TID, queue
 *          address low, high, queue number, window size, window size
 *          valid, 0}
 *   0x6023 TWT flush policy: 0x8f {vdev id, MAC (two words), TID map, mode,
 *          service periods}
 *   0x6025 bulk set: 0x92 {vdev id (-1: any), 0, 0, entries}, then an array
 *          (tag 0x13) of 20-byte entries {MAC (two words), parameter id,
 *          value, 0}
 *   0x5024 delete all peers: 0x5d {vdev id, peer-type bitmap (at least two
 *          words; both zero: every type)}
 *   0x5031 multiple peer group: 0x63 {vdev id, pdev id, group id}, then an
 *          array (tag 0x13) of {MAC bits 31-0, MAC bits 47-32}
 * Events:
 *   0x6004 query answer (24 bytes): 0x107 {MAC (two words), 0xffffffff,
 *          found, vdev id (0 when not found)}
 *   0x6018 transmit PN (40 bytes): 0x307 {vdev id, MAC (two words), key
 *          type, key index, 16 PN bytes (byte 0 least significant)}
 *   0x601b receive PN (32 bytes): 0x42d {vdev id, MAC, key type, key
 *          index, 8 PN bytes}
 *   0x5012 delete-all response (16 bytes): 0x33 {vdev id, status (0 at
 *          once, 1 after the peers are released), 0}
 *   0x6009 WDS address added (40 bytes): 0x1d9 {1, next-hop MAC (two
 *          words), station MAC (two words), four zero words}
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PEER_SET_PARAM = 0x6004;
constexpr uint32_t WMI_HOST_CMD_PEER_QUERY = 0x600A;
constexpr uint32_t WMI_HOST_CMD_VDEV_DELETE_ALL_PEER = 0x5024;
constexpr uint32_t WMI_HOST_EVT_PEER_QUERY_RESP = 0x6004;
constexpr uint32_t WMI_HOST_EVT_PEER_TX_PN_RESP = 0x6018;
constexpr uint32_t WMI_HOST_EVT_PEER_RX_PN_RESP = 0x601B;
constexpr uint32_t WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP = 0x5012;
constexpr uint32_t WMI_HOST_EVT_PEER_WDS_ADDR = 0x6009;
/* Set-parameter id of authorisation. */
constexpr uint32_t WMI_HOST_PEER_PARAM_AUTHORIZE = 3;

std::vector<uint8_t> wmi_peer_flush_tids_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask);
std::vector<uint8_t> wmi_peer_set_param_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t param_id, uint32_t value);
/* update: 0x600c's fixed part, else 0x6006's. */
std::vector<uint8_t> wmi_peer_wds_tlvs(bool update, const uint8_t wds[6], const uint8_t mac[6], uint32_t flags,
                                       uint32_t vdev_id);
std::vector<uint8_t> wmi_peer_remove_wds_tlvs(const uint8_t addr[6], uint32_t vdev_id);
std::vector<uint8_t> wmi_peer_mcast_group_tlvs(uint32_t flags, const uint8_t mac[6], const uint8_t group[16]);
std::vector<uint8_t> wmi_peer_query_tlvs(const uint8_t mac[6], bool vdev_given, uint32_t vdev_id);
/* rx: 0x6021's fixed part, else 0x601c's. */
std::vector<uint8_t> wmi_peer_pn_request_tlvs(bool rx, uint32_t vdev_id, const uint8_t mac[6], uint32_t key_type,
                                              uint32_t key_ix);
std::vector<uint8_t> wmi_peer_twt_flush_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_map, uint32_t mode,
                                             uint32_t sps);
struct wmi_reo_queue {
    uint32_t tid = 0;
    uint32_t addr_lo = 0;
    uint32_t addr_hi = 0;
    uint32_t queue_no = 0;
    uint32_t ba_win = 0;
    uint32_t ba_win_valid = 0;
};
std::vector<uint8_t> wmi_peer_reorder_queue_setup_tlvs(uint32_t vdev_id, const uint8_t mac[6], const wmi_reo_queue &q);
std::vector<uint8_t> wmi_peer_reorder_queue_remove_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask);
/* length: the fixed part's length field, which may differ from the array's
 * bytes (28 per entry). */
std::vector<uint8_t> wmi_peer_reorder_queue_list_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t length,
                                                      const std::vector<wmi_reo_queue> &entries);
struct wmi_qdepth_entry {
    uint32_t tid = 0;
    uint32_t qtype_mask = 0;
    uint32_t threshold = 0;
};
std::vector<uint8_t> wmi_peer_qdepth_thresh_tlvs(uint32_t vdev_id, const uint8_t mac[6],
                                                 const std::vector<wmi_qdepth_entry> &entries);
struct wmi_peer_list_entry {
    uint8_t mac[6] = {};
    uint32_t a = 0; /* width (0x601b) or parameter id (0x6025) */
    uint32_t b = 0; /* value (0x6025) */
};
/* count: the fixed part's entry count, which may differ from the array's. */
std::vector<uint8_t> wmi_peer_chan_width_tlvs(int32_t vdev_id, uint32_t count,
                                              const std::vector<wmi_peer_list_entry> &entries);
std::vector<uint8_t> wmi_peer_bulk_set_tlvs(int32_t vdev_id, uint32_t count,
                                            const std::vector<wmi_peer_list_entry> &entries);
std::vector<uint8_t> wmi_peer_unmap_tlvs(uint32_t count, const std::vector<uint32_t> &ids);
/* bitmap: the peer-type words (padded to two). */
std::vector<uint8_t> wmi_vdev_delete_all_peer_tlvs(uint32_t vdev_id, const std::vector<uint32_t> &bitmap = {});
std::vector<uint8_t> wmi_vdev_multi_peer_group_tlvs(uint32_t vdev_id, uint32_t pdev_id, uint32_t group_id,
                                                    const std::vector<std::vector<uint8_t>> &macs);

struct wmi_peer_query_resp {
    uint8_t mac[6] = {};
    uint32_t found = 0;
    uint32_t vdev_id = 0;
};
bool wmi_peer_query_resp_decode(const uint8_t *p, size_t n, wmi_peer_query_resp &out, std::string *why = nullptr);

struct wmi_peer_pn_resp {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t key_type = 0;
    uint32_t key_ix = 0;
    std::vector<uint8_t> pn; /* 16 bytes (transmit) or 8 (receive) */
};
/* rx: the receive answer (tag 0x42d, 8 bytes), else the transmit one. */
bool wmi_peer_pn_resp_decode(bool rx, const uint8_t *p, size_t n, wmi_peer_pn_resp &out, std::string *why = nullptr);

struct wmi_vdev_delete_all_resp {
    uint32_t vdev_id = 0;
    uint32_t status = 0;
};
struct wmi_peer_wds_addr_evt {
    uint32_t kind = 0;
    uint8_t next_hop[6] = {};
    uint8_t sta[6] = {};
};
bool wmi_peer_wds_addr_evt_decode(const uint8_t *p, size_t n, wmi_peer_wds_addr_evt &out, std::string *why = nullptr);

bool wmi_vdev_delete_all_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_all_resp &out,
                                     std::string *why = nullptr);

/* "peer query resp: 02:0a:f5:10:20:40 found 1 vdev 0", "peer tx pn resp:
 * vdev 0 02:0a:f5:10:20:40 key type 6 index 0 pn 00000000000000000000000000000000"
 * (most significant byte first), "peer rx pn resp: ...", "delete all peer
 * resp: vdev 0 status 1" ("...: malformed: <why>"); "" for other ids. */
std::string wmi_peer_cmd_event_detail(const wmi_event &e);

/* "peer set param: vdev 0 02:0a:f5:10:20:40 param 3 (authorize) value 1". */
std::string wmi_peer_wds_line(uint32_t vdev_id, const uint8_t mac[6], const uint8_t addr[6]);
std::string wmi_peer_set_param_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t param_id, uint32_t value);
/* "peer query: 02:0a:f5:10:20:40 vdev 0" ("... any vdev" without vdev). */
std::string wmi_peer_query_line(const uint8_t mac[6], bool vdev_given, uint32_t vdev_id);
/* "peer reorder queue setup: vdev 0 02:0a:f5:10:20:40 tid 0 queue 0x0:0xb0000000 number 0 window 64 valid 1". */
std::string wmi_peer_reorder_queue_line(uint32_t vdev_id, const uint8_t mac[6], const wmi_reo_queue &q);
/* "peer reorder queue remove: vdev 0 02:0a:f5:10:20:40 tids 0x7". */
std::string wmi_peer_reorder_remove_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t tid_mask);
/* "peer drop threshold: vdev 0 02:0a:f5:10:20:40 tid 0 queue types 0x15 threshold 300". */
std::string wmi_peer_qdepth_line(uint32_t vdev_id, const uint8_t mac[6], const wmi_qdepth_entry &e);
/* "delete all peers: vdev 0 types all" or "... types 0x00000004". */
std::string wmi_vdev_delete_all_line(uint32_t vdev_id, const std::vector<uint32_t> &bitmap);

}  // namespace host
