/*
 * The host peer's ranging (RTT) messages.
 *
 * The host sends a ranging message inside command 0x27001 (client 0) or
 * 0x27003 (client 1) as one WMI byte array; the image answers with event
 * 0x27004 (client 1's carry bit 24 in the image's send value), whose byte
 * array holds the image's message.  A message is a sequence of TLVs with
 * a 32-bit little-endian header: bits 0-15 the TLV's length with the
 * header, bits 16-31 its tag.  The host's messages open with the request
 * head (tag 32, 16 bytes: sub-type, request id | sps << 16, a reserved
 * word); the image's with its head (tag 33, 24 bytes: sub-type; request
 * id, status (bits 16-23), last (bit 24); fragment word (bit 0 more,
 * bits 1-5 index, bits 6-17 payload length, bits 18-22 report token);
 * pmac id; expected wait in microseconds).
 *
 * The builders write what the caller asks for, lengths and counts
 * included, so that a test can send a message the image must refuse; the
 * decoder reads nothing past the bytes it is given and says why a
 * malformed message does not decode.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_RTT_OEM_REQ = 0x27001;
constexpr uint32_t WMI_HOST_CMD_RTT_OEM_REQ_CLIENT1 = 0x27003;
constexpr uint32_t WMI_HOST_EVT_RTT_OEM = 0x27004;

namespace rtt {

/* Sub-types of the host's messages and of the image's. */
enum : uint32_t {
    SUB_CAP_REQ = 1,
    SUB_CAP_RSP = 2,
    SUB_MEAS_REQ = 3,
    SUB_MEAS_REPORT = 4,
    SUB_ERROR_REPORT = 5,
    SUB_CIVIC_CFG = 6,
    SUB_LCI_CFG = 7,
    SUB_RESP_QUERY = 16,
    SUB_RESP_CHAN_RSP = 17,
    SUB_STA_RESP = 18,
    SUB_STA_RESP_RSP = 19,
    SUB_CANCEL = 20,
    SUB_CANCEL_RSP = 21,
    SUB_DDMA_CFG = 22,
    SUB_DDMA_CFG_RSP = 23,
    SUB_CFG_PARAM = 25,
};

/* Tags. */
enum : uint16_t {
    TAG_LOOP_START = 16,
    TAG_LOOP_END = 17,
    TAG_REQ_HEAD = 32,
    TAG_RSP_HEAD = 33,
    TAG_CAP_REQ = 34,
    TAG_CAP_VER = 35,
    TAG_CAP_INFO = 36,
    TAG_CHAN_CNT = 37,
    TAG_CHAN = 38,
    TAG_STA_CNT = 39,
    TAG_PEER_REQ = 40,
    TAG_PEER_RSP = 41,
    TAG_FRAME = 43,
    TAG_CIVIC = 46,
    TAG_LCI = 47,
    TAG_RESP_QUERY = 48,
    TAG_RESP_CHAN = 49,
    TAG_STA_RESP = 50,
    TAG_STA_RESP_RSP = 51,
    TAG_CANCEL = 52,
    TAG_CANCEL_RSP = 53,
    TAG_DDMA_CFG = 54,
    TAG_CFG_PARAM = 57,
};

constexpr uint32_t STATUS_SUCCESS = 0x13;

/* One TLV of a message: its tag and payload words (the header is added;
 * len_override, when not 0, is written as the length instead). */
struct tlv {
    uint16_t tag = 0;
    std::vector<uint32_t> words;
    uint32_t len_override = 0;
};

/* The TLVs one after the other. */
std::vector<uint8_t> message(const std::vector<tlv> &tlvs);
tlv head(uint32_t sub_type, uint32_t req_id, uint32_t sps = 0, uint32_t reserved = 0);

/* A channel of a measurement request (tag 38). */
struct chan {
    uint32_t mhz = 2437;
    uint32_t center_freq1 = 2437;
    uint32_t center_freq2 = 0;
    uint32_t info = 0;       /* bits 0-5 phy mode */
    uint32_t reg_info_1 = 0; /* bits 16-23 max regulatory power */
    uint32_t reg_info_2 = 0; /* bits 0-7 antenna max, 8-14 max transmit power */
};

/* A peer of a measurement request (tag 40). */
struct peer {
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 6> spoof{};
    uint32_t frame_type = 1; /* 0 null, 1 QoS null, 2 FTM */
    uint32_t bw = 0;         /* 0 20 MHz, 1 40, 2 80, 3 160 */
    uint32_t preamble = 0;   /* 0 legacy, 1 HT, 2 VHT, 3 HE */
    uint32_t control_extra = 0;
    uint32_t vdev_type = 2; /* 1 to 5 */
    uint32_t num_meas = 5;
    uint32_t timeout_ms = 100;
    uint32_t report_type = 0;
    uint32_t meas_params1 = 0;
    uint32_t meas_params2 = 0;
    std::array<uint32_t, 7> az{}; /* words 9 to 15 */
    uint32_t len_override = 0;    /* 0: 64 bytes */
    uint32_t control_flag() const;
    uint32_t meas_inf() const;
};

struct meas_req {
    uint32_t req_id = 1;
    uint32_t sps = 0;
    uint32_t sps_interval_ms = 0;
    int32_t num_chan = -1; /* -1: 1 */
    int32_t sta_num = -1;  /* -1: the peers given */
    chan ch;
    std::vector<peer> peers;
};
/* The request with its loop markers in place. */
std::vector<tlv> meas_req_tlvs(const meas_req &r);

/* The WMI TLV stream of a command carrying the message. */
std::vector<uint8_t> cmd_tlvs(const std::vector<uint8_t> &msg);

/* ---- the image's messages ---------------------------------------------------------------- */

struct rsp_head {
    uint32_t sub_type = 0;
    uint32_t req_id = 0;
    uint32_t status = 0;
    uint32_t last = 0;
    uint32_t more = 0;
    uint32_t frag_idx = 0;
    uint32_t frag_len = 0;
    uint32_t token = 0;
    uint32_t pmac_id = 0;
    uint32_t wait_us = 0;
};

struct frame_rec {
    uint64_t t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    /* The frame's RSSI per receive chain 0 to 3, each byte dBm + 100 (127
     * for 27 dBm and above), 128 for a chain without one. */
    uint8_t rssi[4] = {128, 128, 128, 128};
    int64_t rtt_ps() const { return static_cast<int64_t>(t4 - t1) - static_cast<int64_t>(t3 - t2); }
};
/* " rssi A/B" with the dBm of each chain that has one; empty for none. */
std::string frame_rssi_text(const frame_rec &f);
/* What the reason of an error report (sub-type 5) says: "the responder's
 * answer was refused, no first FTM came or a burst overran" for 7; the
 * bare number for a reason the image does not give. */
std::string reason_text(uint32_t reason);
/* The peer TLV's marks of an FTM session's last FTM after its first (info
 * word bits 15, 16, 18 and 19), as " ftm capture-error,token-mismatch,
 * session-ended,sequence-restart" for those set; "" for none. */
std::string peer_ftm_text(uint32_t peer_info);

struct any_tlv {
    uint16_t tag = 0;
    std::vector<uint8_t> value; /* after the header */
};

struct rsp {
    rsp_head head;
    std::vector<any_tlv> tlvs; /* the TLVs after the head */
    /* the peer TLV, when one follows the head */
    bool has_peer = false;
    uint32_t peer_info = 0;
    std::array<uint8_t, 6> peer_mac{};
};

/* The image's message (the byte array's contents); the TLVs after the
 * head are read only for a message that is not a fragment. */
bool rsp_decode(const uint8_t *p, size_t n, rsp &out, std::string *why = nullptr);
/* The message of a 0x27004 event's payload (the byte array). */
bool event_decode(const uint8_t *p, size_t n, rsp &out, std::string *why = nullptr);
/* The per-frame records (tag 43, 64 bytes) of the message: t1 at bytes
 * 8-15 (high word first), t4 - t1 at byte 28; a one-sided record carries
 * no t2 and t3. */
std::vector<frame_rec> frame_records(const rsp &r);
/* The words of a TLV of the message, or empty. */
std::vector<uint32_t> tlv_words(const rsp &r, uint16_t tag);

/* Joins an aggregated report's fragments: true when the last one came
 * (out is then the reassembled payload); false while more follow or when
 * a fragment is out of order (why says so). */
struct frag_joiner {
    std::vector<uint8_t> payload;
    uint32_t next_idx = 0;
    bool add(const rsp &frag, const uint8_t *msg, size_t n, std::string *why = nullptr);
};
/* The reassembled report of a joiner read as TLVs under the head of its
 * last fragment: false (why says so) when a TLV runs past the payload. */
bool joined_decode(const rsp_head &head, const std::vector<uint8_t> &payload, rsp &out, std::string *why = nullptr);

}  // namespace rtt

/* "rtt: sub 4 req 1 status 19 last 1 frag 0/0 len 0 ..." for 0x27004
 * ("rtt: malformed: <why>"), "pasn delete request: vdev 1 peer ... flags
 * 0x2" for 0x14005, "rtt peer security: vdev 1 ..." for 0x14004; ""
 * otherwise. */
std::string wmi_rtt_event_detail(const wmi_event &e);

/* ---- 802.11az PASN and the TDMA schedules ------------------------------------------------- */

constexpr uint32_t WMI_HOST_CMD_RTT_PASN_AUTH_STATUS = 0x14003;
constexpr uint32_t WMI_HOST_CMD_RTT_PASN_DEAUTH = 0x14004;
constexpr uint32_t WMI_HOST_EVT_RTT_ISTA_PEER_SEC = 0x14004;
constexpr uint32_t WMI_HOST_EVT_RTT_PASN_DELETE_REQ = 0x14005;
constexpr uint32_t WMI_HOST_CMD_TDMA_SCHEDULE = 0x4C001;

/* One peer's PASN result: the peer, status 0 success, the own address
 * (all zeros: the vdev's). */
struct pasn_status {
    std::array<uint8_t, 6> peer{};
    uint32_t status = 0;
    std::array<uint8_t, 6> self{};
};
/* The authentication status command's TLVs: an array of 24-byte entries
 * {header 0x422, peer (two words), status, self (two words)}. */
std::vector<uint8_t> wmi_pasn_status_tlvs(const std::vector<pasn_status> &entries);
/* The deauthentication command's TLV {0x423: vdev, 0, 0, peer (two words)}. */
std::vector<uint8_t> wmi_pasn_deauth_tlvs(uint32_t vdev, const std::array<uint8_t, 6> &peer);
/* A TDMA schedule: schedule word 255 removes every schedule of the pdev. */
struct tdma_schedule {
    uint32_t pdev_id = 1;
    uint32_t word = 0;
    uint32_t id = 0;
    uint32_t start_s = 0;
    uint32_t repeat = 0;
    uint32_t duration_ms = 0;
    uint32_t interval_ms = 0;
    std::array<uint8_t, 4> b{};
    std::array<uint16_t, 4> h1{}, h2{};
};
std::vector<uint8_t> wmi_tdma_schedule_tlvs(const tdma_schedule &t);
/* The PASN peer-delete request: vdev, peer, flags; false when malformed. */
struct pasn_delete_req {
    uint32_t vdev = 0;
    std::array<uint8_t, 6> peer{};
    uint32_t flags = 0;
};
bool pasn_delete_req_decode(const uint8_t *p, size_t n, pasn_delete_req &out, std::string *why = nullptr);
/* The request for peer security parameters (0x14004): vdev, then per
 * peer its own address, the peer's and the control flags; the
 * initiator's request names its own address first, the responder's
 * (flag bit 2) the initiator's. */
struct peer_sec_req {
    uint32_t vdev = 0;
    struct entry {
        std::array<uint8_t, 6> self{}, peer{};
        uint32_t flags = 0;
    };
    std::vector<entry> peers;
};
bool peer_sec_req_decode(const uint8_t *p, size_t n, peer_sec_req &out, std::string *why = nullptr);

}  // namespace host
