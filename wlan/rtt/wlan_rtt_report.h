/*
 * Ranging (RTT): what the ranging code tells the host.  Every answer,
 * report and error leaves as event 0x27004 whose payload is one WMI byte
 * array holding a ranging message: the firmware's head (tag 33, 24 bytes)
 * and what the message carries after it.
 */
#pragma once

#include <cstdint>

struct wlan_rtt_ctxt;
struct init_ctxt;

#define RTT_WMI_EVT_ID 0x27004u
#define RTT_WMI_EVT_CLIENT1_BIT (1u << 24)

/* Sub-types of the firmware's messages. */
#define RTT_SUB_CAP_RSP 2u
#define RTT_SUB_MEAS_REPORT 4u
#define RTT_SUB_ERROR_REPORT 5u
#define RTT_SUB_RESP_CHAN_RSP 17u
#define RTT_SUB_STA_RESP_RSP 19u
#define RTT_SUB_CANCEL_RSP 21u
#define RTT_SUB_DDMA_CFG_RSP 23u

/* Statuses and error reasons. */
#define RTT_ERR_MALFORMED 0u
#define RTT_ERR_DDMA_BUSY 2u
#define RTT_ERR_TOO_MANY_PEERS 3u
#define RTT_ERR_CANCELLED 4u
#define RTT_ERR_VDEV 5u
#define RTT_ERR_NULL_TX 6u
#define RTT_ERR_UNSUPPORTED 8u
#define RTT_ERR_NO_CHAN_FTM 9u
#define RTT_ERR_CAPTURE 13u
#define RTT_ERR_MIX_TYPE2 14u
#define RTT_ERR_MIX_TYPE3 15u
#define RTT_STATUS_SUCCESS 0x13u
#define RTT_ERR_CFG_FAILED 20u
#define RTT_ERR_CHANNEL 21u
#define RTT_ERR_DUP_REQ_ID 22u
#define RTT_ERR_MULTI_BURST_PEERS 23u
#define RTT_ERR_MULTI_BURST_TYPE 24u
#define RTT_ERR_STA_RESP_ENABLED_ALREADY 25u
#define RTT_ST_STA_RESP_ENABLED 26u
#define RTT_ERR_DFS_NO_BEACON 27u
#define RTT_ERR_OTHER_CLIENT 29u
#define RTT_ERR_STA_RESP_RUNNING 30u
#define RTT_ST_NOTHING_CANCELLED 0x1Fu
#define RTT_ERR_DDMA_NO_RADIO 32u
#define RTT_ERR_CANCEL_IDLE 38u

#define RTT_RSP_HEAD_BYTES 24u
#define RTT_PEER_RSP_BYTES 20u
/* The peer TLV's info word: an 802.11mc session's last FTM as the WAL
 * judged it. */
#define RTT_PEER_INFO_CAPTURE_ERROR (1u << 15)
#define RTT_PEER_INFO_TOKEN_MISMATCH (1u << 16)
#define RTT_PEER_INFO_SESSION_ENDED (1u << 18)
#define RTT_PEER_INFO_SEQUENCE_RESTART (1u << 19)
#define RTT_BYTE_ARRAY_HDR_BYTES 4u
#define RTT_FRAG_HDR_BYTES (RTT_BYTE_ARRAY_HDR_BYTES + RTT_RSP_HEAD_BYTES)
#define RTT_ERR_EVT_BYTES 48u
#define RTT_WAIT_NONE 0xFFFFFFFFu

/* 1 and *event the client's event value (client 0 and 1); 0 for client
 * 2 (silently) and any other client (logged). */
uint32_t wlan_rtt_is_wmi_event_to_send(uint32_t client, uint32_t *event);
/* The error report: 0 sent, -1 not sent. */
int32_t RTT_ERROR_WMI_EVENT(uint32_t client, wlan_rtt_ctxt *rtt, uint32_t reason, uint32_t req_id, init_ctxt *ic);
int32_t wmi_send_rtt_error_report_event(uint32_t client, wlan_rtt_ctxt *rtt, uint32_t reason, uint32_t req_id,
                                        init_ctxt *ic);
/* The expected wait of another client (reason 29), microseconds. */
uint32_t wlan_rtt_expected_wait_us(const wlan_rtt_ctxt *rtt);
/* The station responder's enable time left (reason 30), microseconds. */
uint32_t wlan_rtt_sta_resp_wait_us(const wlan_rtt_ctxt *rtt);
/* The estimated duration of the used slots, microseconds. */
uint64_t wlan_rtt_slots_duration_us(const wlan_rtt_ctxt *rtt);

void wlan_rtt_cancel_rsp_send(uint32_t client, uint32_t req_id, uint32_t cancel_req_id, uint32_t cancelled);
void wlan_rtt_cap_rsp_send(uint32_t client, const wlan_rtt_ctxt *rtt, uint32_t req_id);
/* sub_type 17 or 19. */
void wlan_rtt_resp_cfg_rsp_send(uint32_t client, const wlan_rtt_ctxt *rtt, uint32_t sub_type, uint32_t req_id,
                                uint32_t status, uint32_t wait_us);
void wlan_rtt_ddma_cfg_rsp_send(uint32_t client, uint32_t req_id, uint32_t status, uint32_t echo);
/* The bandwidth code of the capability answer. */
uint32_t wlan_rtt_cap_bw_code(const wlan_rtt_ctxt *rtt);

/* A per-frame measurement report of ic: the WAL's one-frame report of len
 * bytes in its current report half, with the head and the peer TLV
 * completed. */
void wlan_rtt_measurement_report(init_ctxt *ic, uint32_t len);
/* The same report with the request's last bit as given. */
void wlan_rtt_measurement_report_last(init_ctxt *ic, uint32_t len, uint32_t last);
/* The WAL's report callback: one fragment of an aggregated report whose
 * first 28 bytes are room for the byte-array header and the head, len
 * bytes from the WAL's start of the half. */
void wlan_rtt_send_measurement_report_hdl(void *arg, uint32_t more, uint8_t *half, uint32_t len);
/* The RTT_PEER_INFO_* bits of ic's peer TLV: an 802.11mc session's last
 * FTM after its first, as the WAL judged it (0 for other sessions). */
uint32_t wlan_rtt_peer_ftm_bits(const init_ctxt *ic);
/* 1 when a used slot other than skip holds req_id. */
uint32_t wlan_rtt_req_id_in_use(const wlan_rtt_ctxt *rtt, uint32_t req_id, const init_ctxt *skip);
