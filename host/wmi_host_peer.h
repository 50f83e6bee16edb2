/*
 * The host peer's peer commands and their response events.
 *
 * Commands:
 *   0x6001 peer create: tag 0x3a {vdev id, MAC bits 31-0, MAC bits 47-32,
 *          peer type}, optionally an array (tag 0x12) of multi-link records
 *          {header, flags (bit 0 multi-link, bit 10 bridge)}, which the
 *          firmware's definition of the command does not read yet;
 *   0x6002 peer delete: tag 0x3f {vdev id, MAC bits 31-0, MAC bits 47-32},
 *          optionally an array of multi-link records {header, debug word,
 *          flags (bit 13: multi-link delete)}.
 * Events (20 bytes each):
 *   0x601a peer create response: tag 0x364 {vdev id, MAC words, status:
 *          0 created, 1 refused or failed, 2 address table full};
 *   0x6007 peer delete response: tag 0x1c3 {vdev id, MAC words, 0}.
 * MAC words: bytes 0-3 in the first (byte 0 lowest), bytes 4-5 in the low
 * half of the second.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PEER_CREATE = 0x6001;
constexpr uint32_t WMI_HOST_CMD_PEER_DELETE = 0x6002;
constexpr uint32_t WMI_HOST_EVT_PEER_CREATE_RESP = 0x601A;
constexpr uint32_t WMI_HOST_EVT_PEER_DELETE_RESP = 0x6007;

constexpr uint16_t WMI_HOST_TAG_PEER_CREATE_CMD = 0x3A;
constexpr uint16_t WMI_HOST_TAG_PEER_DELETE_CMD = 0x3F;
constexpr uint16_t WMI_HOST_TAG_PEER_ML_REC = 0x3A;
constexpr uint16_t WMI_HOST_TAG_PEER_CREATE_RESP = 0x364;
constexpr uint16_t WMI_HOST_TAG_PEER_DELETE_RESP = 0x1C3;

/* The two MAC words of a 6-byte address and back. */
void wmi_peer_mac_to_words(const uint8_t mac[6], uint32_t w[2]);

/* ml_flags: one multi-link record with these flags when has_ml. */
std::vector<uint8_t> wmi_peer_create_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t peer_type,
                                          bool has_ml = false, uint32_t ml_flags = 0);
std::vector<uint8_t> wmi_peer_delete_tlvs(uint32_t vdev_id, const uint8_t mac[6], bool has_ml = false,
                                          uint32_t ml_dbg = 0, uint32_t ml_flags = 0);

/* Either response: {vdev id, MAC, status (0 for delete)}. */
struct wmi_peer_resp {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t status = 0;
};
bool wmi_peer_create_resp_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why = nullptr);
bool wmi_peer_delete_resp_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why = nullptr);

/* "peer create resp: vdev 0 02:11:22:33:44:55 status 0" / "peer delete
 * resp: vdev 0 02:11:22:33:44:55" ("...: malformed: <why>"); "" for other
 * ids. */
std::string wmi_peer_event_detail(const wmi_event &e);

/* ---- peer association ----------------------------------------------------------------
 *
 *   0x6005 peer association: tag 0x46, 200 bytes {+0 MAC bits 31-0, +4 MAC
 *          bits 47-32, +8 vdev id, +12 reserved, +16 association id, +20 peer
 *          flags, +24 capability word, +28 listen interval, +32 HT
 *          capabilities, +36 maximum A-MPDU bytes, +40 MPDU density (us), +44
 *          reserved, +48 streams, +52 VHT capabilities, +56 phymode, +60 and
 *          +64 reserved, +68 legacy rate count, +72 HT rate count, +76 160 MHz
 *          streams (bit 31 valid, bits 0-2 count - 1), +80 40 bytes of rate
 *          limits, +120 HE MAC word, +124 HE operation, +128 three HE PHY
 *          words, +140 HE record count, +144 HE capability extension, +148 a
 *          further HE word, +152 reserved, +156 6 GHz capabilities, +160 and
 *          +164 two further words, +168 mode value, +172 extended flags, +176
 *          reserved, +180 two EHT MAC words, +188 three EHT PHY words}, then
 *          the legacy rate bytes and the HT MCS index bytes (tag 0x11 each),
 *          the VHT rate set (tag 0x47: receive max rate, receive MCS map,
 *          transmit max rate, transmit MCS map), arrays (tag 0x12) of HE and
 *          of EHT MCS-NSS records {header, bandwidth, receive map, transmit
 *          map}, of multi-link parameters {header, flags (bit 0 multi-link,
 *          bit 10 bridge), six further words} and of partner links {header,
 *          vdev id, link id, MHz, IEEE link id}; empty arrays when absent.
 *   0x6006 association confirmation: tag 0x1b2 {vdev id, MAC words, status:
 *          0 associated, 1 refused}.
 */
constexpr uint32_t WMI_HOST_CMD_PEER_ASSOC = 0x6005;
constexpr uint32_t WMI_HOST_EVT_PEER_ASSOC_CONF = 0x6006;
constexpr uint16_t WMI_HOST_TAG_PEER_ASSOC_CMD = 0x46;
constexpr uint16_t WMI_HOST_TAG_VHT_RATE_SET = 0x47;
constexpr uint16_t WMI_HOST_TAG_PEER_ASSOC_CONF = 0x1B2;
constexpr size_t WMI_HOST_PEER_ASSOC_FIXED_BYTES = 200;

struct wmi_peer_mcs_rec {
    uint32_t bw = 0;
    uint32_t rx_map = 0;
    uint32_t tx_map = 0;
};
struct wmi_peer_partner_link {
    uint32_t vdev_id = 0;
    uint32_t link_id = 0;
    uint32_t mhz = 0;
    uint32_t ieee_link_id = 0;
};
/* Association flag of a QoS station. */
constexpr uint32_t WMI_HOST_PEER_FLAG_QOS = 1u << 1;
struct wmi_peer_assoc_params {
    uint32_t vdev_id = 0;
    uint8_t mac[6] = {};
    uint32_t aid = 1;
    uint32_t flags = 0;
    uint32_t capinfo = 0;
    uint32_t listen_interval = 0;
    uint32_t ht_caps = 0;
    uint32_t max_ampdu = 0;
    uint32_t mpdu_density = 0;
    uint32_t nss = 1;
    uint32_t vht_caps = 0;
    uint32_t phymode = 0;
    uint32_t nss_160 = 0;
    uint8_t rate_limits[40] = {};
    uint32_t he_mac = 0, he_ops = 0, he_phy[3] = {}, he_cap_ext = 0, he_word2 = 0;
    uint32_t caps_6g = 0, word164 = 0, word168 = 0, mode = 0, ext_flags = 0;
    uint32_t eht_mac[2] = {}, eht_phy[3] = {};
    std::vector<uint8_t> legacy_rates;     /* 500 kb/s units */
    std::vector<uint8_t> ht_rates;         /* MCS indexes */
    uint32_t vht_rx_max = 0, vht_rx_map = 0, vht_tx_max = 0, vht_tx_map = 0;
    std::vector<wmi_peer_mcs_rec> he_mcs, eht_mcs;
    bool has_ml = false;
    uint32_t ml_flags = 0;
    uint32_t ml_words[6] = {};
    std::vector<wmi_peer_partner_link> partners;
};
/* The counts in the fixed part are those of the vectors. */
std::vector<uint8_t> wmi_peer_assoc_tlvs(const wmi_peer_assoc_params &p);

/* Multi-link flags: of the create command's record (a multi-link peer),
 * of the association's parameters (a multi-link peer, its association
 * link, its primary link) and of the delete command's record (the delete
 * of a multi-link peer's link). */
constexpr uint32_t WMI_HOST_PEER_CREATE_ML_PEER = 1u << 0;
constexpr uint32_t WMI_HOST_PEER_ASSOC_ML_MLO = 1u << 0;
constexpr uint32_t WMI_HOST_PEER_ASSOC_ML_ASSOC = 1u << 1;
constexpr uint32_t WMI_HOST_PEER_ASSOC_ML_PRIMARY = 1u << 2;
constexpr uint32_t WMI_HOST_PEER_DELETE_ML = 1u << 13;
/* The association's multi-link parameters: {flags, ML peer id, the MLD
 * address's two words, the link index, IEEE link id, 0}. */
void wmi_peer_assoc_ml_set(wmi_peer_assoc_params &p, uint32_t flags, uint32_t ml_peer_id, const uint8_t mld[6],
                           uint32_t link_idx, uint32_t ieee_link_id);
/* "ml: ml_peer 5 mld 02:4d:53:00:00:07 link 0 ieee 0 flags 0x7 (mlo assoc
 * primary), partners: vdev 0 link 1 2437 MHz ieee 1" ("ml: none" without
 * the parameters). */
std::string wmi_peer_assoc_ml_line(const wmi_peer_assoc_params &p);
bool wmi_peer_assoc_conf_decode(const uint8_t *p, size_t n, wmi_peer_resp &out, std::string *why = nullptr);
/* "peer assoc conf: vdev 1 02:11:22:33:44:55 status 0" ("...: malformed:
 * <why>"); "" for other ids. */
std::string wmi_peer_assoc_event_detail(const wmi_event &e);


/* ---- readable command lines ------------------------------------------------------------ */

/* "peer create: vdev 0 02:0a:f5:10:20:40 type 0 (default)". */
std::string wmi_peer_create_line(uint32_t vdev_id, const uint8_t mac[6], uint32_t peer_type);
/* "peer delete: vdev 0 02:0a:f5:10:20:40". */
std::string wmi_peer_delete_line(uint32_t vdev_id, const uint8_t mac[6]);
/* "VHT 80 MHz" for phymode 10; "phymode 99" past the known ones. */
std::string wmi_peer_phymode_text(uint32_t phymode);
/* "peer assoc: vdev 0 02:0a:f5:10:20:40 aid 1 phymode 10 (VHT 80 MHz) streams 2
 * flags 0x06003001 (auth HT 40MHz VHT 80MHz) caps 0x0421 listen 10 HT caps
 * 0x0063 VHT caps 0x038001b1 A-MPDU 65535 density 8 us". */
std::string wmi_peer_assoc_line(const wmi_peer_assoc_params &p);
/* "rates: legacy 8 (6 9 12 18 24 36 48 54 Mb/s), HT MCS 16 (0-15), VHT MCS
 * rx 0xfffa tx 0xfffa (max 780/780 Mb/s)". */
std::string wmi_peer_assoc_rates_line(const wmi_peer_assoc_params &p);

/* An HT/VHT station with two streams on a VHT 80 MHz channel, as a host
 * driver describes it after an open-system association: aid 1, flags auth,
 * HT, 40 MHz, VHT, 80 MHz; capability word 0x0421 (ESS, short preamble,
 * short slot), listen interval 10; HT caps 0x01ef (LDPC, 40 MHz, SM power
 * save off, short GI 20/40, STBC); A-MPDU 65535 bytes, density 8 us; VHT
 * caps 0x038001b1 (7935-byte MPDUs, LDPC, short GI 80, STBC, A-MPDU
 * exponent 7); phymode 10; the eight OFDM rates, HT MCS 0-15, VHT MCS 0-9
 * on two streams (maps 0xfffa, 780 Mb/s). */
wmi_peer_assoc_params wmi_peer_assoc_vht80_2ss(uint32_t vdev_id, const uint8_t mac[6]);
/* The same station as an HE station on an HE 80 MHz channel: flag HE too,
 * phymode 18, HE PHY capabilities with 40 and 80 MHz in 5 GHz (word 0 bit
 * 2), HE MCS 0-11 on two streams at 80 MHz (one record, maps 0xfffa). */
wmi_peer_assoc_params wmi_peer_assoc_he80_2ss(uint32_t vdev_id, const uint8_t mac[6]);
/* The beamformee STS an HE beamformee station announces. */
constexpr uint8_t WMI_HOST_HE_BFEE_STS = 4;
/* An HE peer's beamformee capabilities in its HE PHY words (IEEE bit n in
 * word n / 32): role 1 an SU beamformee (B32) with beamformee STS
 * WMI_HOST_HE_BFEE_STS (B34-36, less one), role 2 one that also takes
 * triggered MU beamforming feedback (B54); role 0 changes nothing. */
void wmi_peer_assoc_he_bfee(wmi_peer_assoc_params &p, uint32_t role);
/* The same station with one spatial stream: NSS 1, HT MCS 0-7, and the
 * VHT and HE MCS maps with no rate beyond the first stream. */
wmi_peer_assoc_params wmi_peer_assoc_one_stream(wmi_peer_assoc_params p);
/* The same station without VHT and HE: flags auth, HT and 40 MHz left,
 * no VHT capabilities or rates, phymode 6 (HT 40 MHz in 5 GHz). */
wmi_peer_assoc_params wmi_peer_assoc_ht_only(wmi_peer_assoc_params p);

}  // namespace host
