/*
 * Channel frequency response capture of the WLAN layer.
 *
 * The host's CFR filter command (0x44001) selects a MAC and programs its
 * capture engine: the global capture configuration and the filter groups
 * the command carries.  While a filter is set the MAC's CFR client of the
 * power-management arbiter keeps the MAC awake and the MAC's capture
 * request stays on the WAL's capture list; filter type 0 withdraws both.
 *
 * Command layout (words after the TLV header): pdev id (1-based, 0 = the
 * one active MAC), filter type (bits 0-6), capture interval (24 bits),
 * capture duration (24 bits), two pass-through words, a 5-bit word, a word
 * whose bit 0 validates its bits 1-8, the filter-group bitmap (17 bits)
 * and a reserved word: 40 bytes.  Filter groups of 60 bytes follow inside
 * the same TLV: group id, valid mask, TA, TA mask, RA, RA mask (two words
 * each), the bandwidth/NSS word (bits 0-5, second byte in bits 16-23),
 * the management, control and data subtype filters and a reserved word.
 *
 * Runs on "WLAN BE" with the other WMI tables; no lock is taken.
 */
#pragma once

#include <cstdint>

#include "types/wmi_dispatch_tbl.h"

struct wlan_ctx;

/* The filter command's TLV tag. */
#define WLAN_CFR_FILTER_TAG 0x4B0u
#define WLAN_CFR_FILTER_FIXED_BYTES 40u
#define WLAN_CFR_FILTER_GROUP_BYTES 60u
/* The highest filter group the capture engine has. */
#define WLAN_CFR_FILTER_GROUP_MAX 15u

/* Arbiter states of the CFR client. */
#define WLAN_CFR_PM_RELEASE 0u
#define WLAN_CFR_PM_AWAKE 3u

/* Registers the 0x44001 table and keeps dev for the arbiter clients; the
 * state of an earlier start is forgotten. */
void wlan_cfr_wmi_register(wlan_ctx *dev);
/* Withdraws every MAC's capture request and arbiter vote and forgets dev
 * (WLAN off, tests). */
void wlan_cfr_reset(void);

/* The 0x44001 table the image registers. */
const wmi_dispatch_tbl *wlan_cfr_wmi_tbl_get(void);
/* 0x44001. */
void wlan_peer_cfr_capture_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* Filter groups a filter TLV of tlv_len bytes (header excluded) holds:
 * none below the fixed part. */
uint32_t wlan_cfr_filter_group_count(uint32_t tlv_len);

/* The CFR client's vote for MAC mac_id; a MAC at or above the MAC count is
 * refused (assertion log) and returns false. */
bool wlan_cfr_pm_arb_req(uint32_t mac_id, uint32_t state);

/* Whether MAC mac_id's capture request is on the WAL's capture list. */
bool wlan_cfr_capture_queued(uint32_t mac_id);
/* The last state the CFR client voted for MAC mac_id (0 when none). */
uint32_t wlan_cfr_pm_state(uint32_t mac_id);

/* ---- per-peer capture requests and the capture event ------------------------------ */

struct wlan_peer;
struct wlan_cfr_capture_record;

/* A peer's capture request from the peer parameter path. */
struct wlan_cfr_peer_req {
    uint32_t request; /* 1 start, 0 stop */
    uint32_t mac_w[2];
    uint32_t vdev_id;
    uint32_t periodicity_ms; /* 0: one capture at once */
    uint32_t method;
    uint32_t bandwidth;
};

/* Request results. */
#define WLAN_CFR_REQ_OK 0u
#define WLAN_CFR_REQ_NO_VDEV 1u
#define WLAN_CFR_REQ_NO_PEER 2u
#define WLAN_CFR_REQ_BAD_PERIOD 3u
#define WLAN_CFR_REQ_BAD_BW 4u
#define WLAN_CFR_REQ_BAD_REQUEST 5u
#define WLAN_CFR_REQ_BAD_METHOD 6u
#define WLAN_CFR_REQ_NO_SLOT 7u
#define WLAN_CFR_REQ_BAD_OPMODE 10u

#define WLAN_CFR_PERIOD_MAX_MS 600000u
#define WLAN_CFR_PEER_SLOTS 10u
/* Peer capability bits of methods 1 and 2 (association flags) and of
 * methods 3 and 4 (the extended capability byte). */
#define WLAN_CFR_PEER_F_METHOD1 (1u << 13)
#define WLAN_CFR_PEER_F_METHOD2 (1u << 26)
#define WLAN_CFR_PEER_EXTCAP_METHOD34 (1u << 6)

/* Request word of a slot. */
#define WLAN_CFR_SLOT_VDEV_MASK 0xFFu
#define WLAN_CFR_SLOT_USED (1u << 9)
#define WLAN_CFR_SLOT_DUE (1u << 10)
#define WLAN_CFR_SLOT_BW_SHIFT 11u
#define WLAN_CFR_SLOT_METHOD_SHIFT 14u
#define WLAN_CFR_SLOT_CAPBW_SHIFT 23u /* the capture's bandwidth */

/* Context flags of a MAC. */
#define WLAN_CFR_CTX_PERIODIC_RUN (1u << 0)
#define WLAN_CFR_CTX_PERIODIC_REQS (1u << 1)

struct wlan_cfr_slot {
    uint32_t mac_w[2];
    uint32_t last_ms;
    uint32_t periodicity_ms;
    uint32_t req; /* WLAN_CFR_SLOT_* */
    uint32_t pending;
};

/* Checks the request (the codes above, in the order the fields are
 * checked); the vdev and peer it names when it is accepted. */
uint32_t wlan_cfr_peer_req_check(const wlan_cfr_peer_req *r, wlan_peer **peer_out);
/* Checks and applies a request: a start takes a free slot (a periodic one
 * of the ten, or the single-shot slot for periodicity 0), a stop frees the
 * slot of that MAC.  Logs the request and its result; returns the code. */
uint32_t wlan_peer_cfr_capture_param_handler(const wlan_cfr_peer_req *r);
/* The host's peer CFR capture command (0x601A, {vdev id, MAC, request,
 * periodicity, method, bandwidth}) through the handler above; its code. */
uint32_t wlan_peer_cfr_capture_cmd(wmi_parsed_ent *tlvs);
/* Starts the capture of slot i of MAC mac_id: the slot becomes the MAC's
 * current capture and waits for the capture engine's completion (its
 * pending word set); false when the slot is not in use or a capture is
 * in progress. */
bool wlan_cfr_capture_begin(uint32_t mac_id, uint32_t i);
/* The capture engine's completion of MAC mac_id's current capture (rec
 * null: the capture failed): the event of 112 bytes for the MAC's channel
 * {mhz, mode, cfreq1, cfreq2}, then the slot is done; false when no
 * capture is in progress. */
bool wlan_cfr_capture_comp_cb(uint32_t mac_id, const wlan_cfr_capture_record *rec, const uint32_t chan[4]);
/* Ends slot i's capture with status (0 success): logs it, clears the
 * pending word and the MAC's current capture, keeps the time, counts the
 * result; a single-shot slot is freed. */
void wlan_peer_cfr_capture_done(uint32_t mac_id, uint32_t i, uint32_t status);
/* Captures of MAC mac_id that ended well and those that did not. */
uint32_t wlan_cfr_done_count(uint32_t mac_id, bool ok);
/* Slot i of MAC mac_id (WLAN_CFR_PEER_SLOTS: the single-shot slot), or null. */
const wlan_cfr_slot *wlan_cfr_slot_get(uint32_t mac_id, uint32_t i);
/* Periodic requests of MAC mac_id in use. */
uint32_t wlan_cfr_periodic_count(uint32_t mac_id);

/* The capture engine's record of a capture. */
struct wlan_cfr_capture_record {
    uint32_t word0;
    uint8_t byte_a, byte_b;
    uint8_t status; /* 2 bits */
    uint32_t first;
    int8_t chain[8];
    uint32_t length; /* bytes; 65535 or more is no valid length */
    uint32_t word1;
    uint8_t byte_c, byte_d;
    uint32_t bw; /* the capture's phy-mode bandwidth */
};

/* The capture engine's record of a capture as the MAC's completion hands
 * it over (the capture's header words 4-15, chips/int/phy.h): the buffer's
 * address (word0 and byte_a its bits 32-39) with the PPDU id's low byte
 * (byte_b), the status, the capture's start on the PHY clock (first), the
 * per-chain RSSI, the data's length, the tones and chain mask (word1), the
 * capture type and chain count (byte_c, byte_d) and the bandwidth.  False
 * (out untouched) when the record marks no capture. */
bool wlan_cfr_record_of(const uint32_t *words, wlan_cfr_capture_record *out);

/* The event's bandwidth class of capture bandwidth bw on a MAC in channel
 * mode chan_mode. */
uint32_t wlan_cfr_bw_class(uint32_t bw, uint32_t chan_mode);

#define WLAN_CFR_EVT_BYTES 112u
#define WLAN_CFR_EVT_TAG 0x317u
#define WLAN_CFR_EVT_NO_RECORD_13 0x40000000u
/* Fills the 112 bytes of the capture event of slot s on vdev_id with
 * method method for the MAC's channel {mhz, mode, cfreq1, cfreq2} and its
 * capture sequence counter seq; rec null: a refused capture of code. */
void wlan_cfr_evt_fill(uint8_t *out, const wlan_cfr_slot *s, uint32_t vdev_id, uint32_t method, const uint32_t chan[4],
                       const wlan_cfr_capture_record *rec, uint32_t code, uint32_t seq);
/* Sends the event of a refused capture of slot i of MAC mac_id (event
 * 0x6019 without data); false when the slot has a capture pending, names
 * no vdev or no buffer is left. */
bool wlan_cfr_report_failure(uint32_t mac_id, uint32_t i, uint32_t code);

/* ---- the periodic timer and the capture start ------------------------------------- */

struct cmnos_timer;

/* Results of a capture start. */
#define WLAN_CFR_START_OK 0u
#define WLAN_CFR_START_NO_VDEV 1u
#define WLAN_CFR_START_NO_PEER 2u
#define WLAN_CFR_START_BAD_METHOD 4u
#define WLAN_CFR_START_NO_BUF 8u
#define WLAN_CFR_START_SEND_FAILED 9u
#define WLAN_CFR_START_NO_ENGINE 14u

/* The transmit TID of the QoS Null that elicits the peer's answer. */
#define WLAN_CFR_TX_TID 17u
/* Transmit preambles logged for the QoS Null (by the peer's flags). */
#define WLAN_CFR_PREAMBLE_LEGACY 0u
#define WLAN_CFR_PREAMBLE_HT 3u
#define WLAN_CFR_PREAMBLE_HE 4u
#define WLAN_CFR_PREAMBLE_VHT 5u
#define WLAN_CFR_PEER_F_HT (1u << 12)

/* The periodic timer of MAC arg: marks each used slot due whose
 * periodicity has passed since its last capture and that has no capture
 * pending, then runs the next-capture pass; without periodic requests it
 * logs and periodic capture stops. */
void wlan_periodic_cfr_capture_handler(cmnos_timer *timer, uint32_t mac_id);
/* Starts the due slots of MAC mac_id in order until one capture is in
 * flight (a slot that cannot start is done with its status), then re-arms
 * the periodic timer with the periodicity x 1000 us while periodic
 * requests remain. */
void wlan_next_cfr_capture_handler(uint32_t mac_id);
/* Starts slot i's capture: methods 0 and 1 send the peer a QoS Null in
 * the smaller of the request's and the peer's bandwidth through the MAC's
 * hand-off port, whose transmit completion ends the capture, with the
 * capture engine's record when the MAC captured the peer's
 * acknowledgement; WLAN_CFR_START_* (0: in flight). */
uint32_t wlan_cfr_capture_start(uint32_t mac_id, uint32_t i);
/* Disarms MAC mac_id's periodic timer; periodic capture stops. */
void wlan_cfr_periodic_stop(uint32_t mac_id);
bool wlan_cfr_periodic_running(uint32_t mac_id);
/* Captures of MAC mac_id started, and those that could not start. */
uint32_t wlan_cfr_start_count(uint32_t mac_id, bool ok);
