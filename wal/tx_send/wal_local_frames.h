/*
 * Local frames: the send request (thread message 30), the enqueue's MSDU
 * descriptor, the completion (thread message 31), the completion of a
 * frame the TQM released or a partner chip completed (inter-chip message
 * 61), and the host's management frames (wal_mgmt_frame_send).  The local
 * sends themselves are declared in wal_tx.h.
 */
#pragma once

#include <cstdint>

#include "wal/wal_soc.h"
#include "wal/wal_tx_send.h"

struct wal_vdev;

#define WAL_LOCAL_SEND_MSG_ID 30u
#define WAL_LOCAL_CMPL_MSG_ID 31u
/* The inter-chip message that completes a partner's frame. */
#define WAL_LOCAL_IPC_CMPL_TYPE 61u

/* Statuses beside those of wal_tx.h. */
#define WAL_LOCAL_ST_BAD_VDEV 4u
#define WAL_LOCAL_ST_TQM_RELEASED 6u
#define WAL_LOCAL_ST_MISMATCH 9u

/* Request flags (wal_local_frame_send_with_rate). */
#define WAL_LOCAL_REQ_F_SPECIAL (1u << 4)   /* special handling */
#define WAL_LOCAL_REQ_F_KIND23 (1u << 8)    /* into kind-flag bit 23 */
#define WAL_LOCAL_REQ_F_AUTHZ_OK (1u << 9)  /* a data frame before authorisation */
#define WAL_LOCAL_REQ_F_ANY_LINK (1u << 10) /* no link check */
#define WAL_LOCAL_REQ_LINK_SHIFT 5u         /* bits 5-7: the peer's link field */

/* desc_hdr.flags of the local frame descriptor beyond wal_tx_send.h's. */
#define WAL_LFRAME_F_BY_MGMT_SEND (1u << 1)
#define WAL_LFRAME_F_NOTIFY_PEER (1u << 11)
#define WAL_LFRAME_F_LAST_TX_TIME (1u << 13)

/* Frame-kind flags (offset 0x08). */
#define WAL_LFRAME_K_GROUP (1u << 1)
#define WAL_LFRAME_K_ACTION_TID18 0x10u
#define WAL_LFRAME_K_BEACON 0x4000u
#define WAL_LFRAME_K_PS_POLL 0x8000u
#define WAL_LFRAME_K_PROBE_RESP 0x10000u
#define WAL_LFRAME_K_PROBE_RESP_TID18 0x2010000u
#define WAL_LFRAME_K_CTRL 0x2u
#define WAL_LFRAME_K_CTS_DUR 0x102u

/* The MSDU descriptor handed to the TID enqueue (68 bytes). */
struct wal_local_msdu_desc {
    uint16_t fc; /* 0x00 */
    uint16_t pad02;
    uint32_t len;        /* 0x04 */
    uint32_t w08;        /* 0x08 0x600; 0x4608 via TQM (0x4E08 with request flag 1) */
    uint32_t w0c;        /* 0x0C MAC, TID, management, buffer id, via TQM, special */
    uint32_t desc_index; /* 0x10 */
    uint32_t pad14[3];
    uint32_t paddr_lo; /* 0x20 */
    uint32_t w24;      /* 0x24 bits 0-7 address bits 32-39, bit 10, bits 12-31 cookie */
    uint32_t pad28[7];
};
static_assert(sizeof(wal_local_msdu_desc) == 68, "the enqueue's MSDU descriptor is 68 bytes");
static_assert(__builtin_offsetof(wal_local_msdu_desc, paddr_lo) == 0x20, "layout");
#define WAL_LOCAL_MSDU_W0C_MGMT (1u << 14)
#define WAL_LOCAL_MSDU_W0C_VIA_TQM (1u << 20)
#define WAL_LOCAL_MSDU_W0C_SPECIAL (1u << 21)
#define WAL_LOCAL_ENQ_F_ALWAYS 0x400u
#define WAL_LOCAL_ENQ_F_PROBE_RESP 0x200u
#define WAL_LOCAL_ENQ_F_PROT_ACTION 0x200000u
#define WAL_LOCAL_ENQ_F_VIA_TQM 0x20u
/* Queue the frame on its TID for the scheduler. */
#define WAL_LOCAL_ENQ_F_QUEUE 0x1000u

/* The buffer cookie of a frame sent via the TQM (20 bits). */
#define WAL_LOCAL_COOKIE(idx, chip, bid) (((idx)&0x1FFFu) | ((chip)&7u) << 13 | ((bid)&0xFu) << 16)

/* The send request of message 30 (12 words). */
struct wal_local_send_req {
    wal_pdev *pdev;
    uint32_t sw_peer_id; /* 0xFFFF: no peer */
    uint32_t tid;
    kbf *buf;
    uint32_t req_flags;
    uint32_t flags2;
    void *cb_arg;
    wal_local_cmpl_fn cb;
    uint32_t rate_lo;
    uint32_t rate_hi;
    uint32_t seq_is_data; /* sequence number << 1 | is-data */
    uint32_t spare;
};
static_assert(sizeof(void *) != 4 || sizeof(wal_local_send_req) == 48, "message 30 carries 12 words");

/* What the transmit status processing reports with a completion: the
 * descriptor it names (when the caller has none), the value and the ACK
 * RSSI the host is given. */
struct wal_local_tx_rec {
    uint32_t desc_index;
    uint32_t buffer_id;
    uint32_t hw_link_id;
    uint32_t value24;
    int32_t ack_rssi; /* WAL_LOCAL_NO_RSSI: none */
    uint32_t ppdu_id;
    /* The MAC's ranging time stamps of the frame (PHY clock), when
     * ts_valid: its departure and the arrival of its acknowledgement. */
    uint32_t ts_valid;
    uint32_t tod_clk, toa_clk;
    /* The channel-response capture the MAC made of the frame (cfr_len 0:
     * none). */
    uint64_t cfr_addr;
    uint32_t cfr_len;
    uint32_t cfr_rec[WAL_AIR_CFR_REC_WORDS]; /* its record (wal_tx.h) */
};
#define WAL_LOCAL_NO_RSSI (-128)

/* The completion of message 31. */
struct wal_local_cmpl_msg {
    wal_pdev *pdev;
    uint32_t sw_peer_id; /* 0xFFFF: none */
    kbf *buf;
    uint32_t keep;
    void *cb_arg;
    wal_local_cmpl_fn cb;
    uint32_t status;
    uint32_t has_tx_rec;
    wal_local_tx_rec tx_rec;
    lframe_desc *desc; /* null once a host frame's descriptor was freed */
    uint32_t tid;
};

/* The WMI completion callback of host management frames: (cookie,
 * completion type 0, 1 or 3, MAC id, completion flags, 24-bit value, ACK
 * RSSI or -128, vdev id). */
#define WAL_MGMT_CMPL_OK 0u
#define WAL_MGMT_CMPL_FAILED 1u
#define WAL_MGMT_CMPL_NO_ACK 3u
typedef void (*wal_mgmt_wmi_cmpl_fn)(uint32_t cookie, uint32_t type, uint32_t mac_id, uint32_t flags, uint32_t value,
                                     int32_t rssi, uint32_t vdev_id);

/* The local-frame context (wal_local_frames_init, once per image). */
struct wal_local_frames {
    wal_mgmt_wmi_cmpl_fn wmi_cb;
    uint32_t via_tqm_outstanding; /* frames sent via the TQM and not completed (atomic) */
    uint32_t sent_ac[4];          /* management frames enqueued per access category */
    uint32_t sent_pdev[WAL_SOC_MAX_PDEVS];
    uint32_t local_data[WAL_SOC_MAX_PDEVS];
    uint32_t host_fail[WAL_SOC_MAX_PDEVS]; /* host frames refused */
    uint32_t null_cmpl[WAL_SOC_MAX_PDEVS]; /* host null frames completed */
    uint32_t tqm_foreign;                  /* TQM releases forwarded to their chip */
    uint32_t ipc_cmpl;                     /* completions partners sent here */
};
/* Sets the WMI completion callback of host management frames. */
void wal_mgmt_wmi_cmpl_register(wal_mgmt_wmi_cmpl_fn fn);

/* Handlers of messages 30 and 31 (the thread table binds them). */
void local_frame_send_msg_handler(void *arg, void *payload, uint16_t length);
void local_frame_completion_msg_handler(void *arg, void *payload, uint16_t length);

/* Completes a frame with a transmit status: from the transmit status
 * processing and from queue flushes.  desc (or, when null, the descriptor
 * rec names) is the frame; tx_status the status record passed to the
 * requester; quiet (TIDs 18 and 21) logs only the status.  A host frame is
 * reported to the host; the completion itself runs on the requester's
 * thread (in place, or as message 31).  A rec naming no descriptor is
 * traced and dropped. */
void local_frame_handle_completion(wal_pdev *pdev, wal_tid *tid, const wal_local_tx_rec *rec, lframe_desc *desc,
                                   uint32_t status, const void *tx_status, kbf *buf, wal_peer *peer, uint32_t quiet);

/* Completes a frame the TQM released: the record's second word holds the
 * buffer cookie in bits 12-31 (descriptor index bits 0-12, chip bits
 * 13-15, buffer id bits 16-19), its third word the release reason in bits
 * 13-16 (0: status 0, else 6).  A cookie of another chip is sent to that
 * chip as message 61 (0, or the send's refusal); a cookie naming no
 * descriptor of this chip, or a descriptor not sent via the TQM, leaves an
 * error trace and is dropped (3). */
uint32_t local_frame_handle_completion_tqm(wal_pdev *pdev, const uint32_t *rel);
/* Message 61 from a partner chip (12 bytes: type, 1 << destination link,
 * the sender's chip (u16), the cookie, the status): completes the frame
 * its cookie names on this chip; a short message or a cookie naming
 * nothing usable is traced and dropped (3). */
uint32_t local_frame_completion_tqm_tx_de_ipc_msg_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Sends message 61 for the frame of cookie with status to the first link
 * of chip, on the pdev's kind-3 channel towards it: the send's result, or
 * 3 when no link of that chip is known. */
uint32_t local_frame_completion_ipc_send(wal_pdev *pdev, uint32_t chip, uint32_t cookie, uint32_t status);

/* Sets (station-like vdevs in power save) or clears the power-management
 * bit of an outgoing management frame's header; probe requests and every
 * frame of an access point keep it clear. */
void local_frame_pm_bit_update(wal_vdev *vdev, uint32_t sw_peer_id, uint8_t *hdr, uint32_t probe);
/* Writes a local-frame trace record (module 10, id 1): TID, peer, buffer,
 * flags and a result. */
void local_frame_tx_trace(wal_pdev *pdev, uint32_t tid, uint32_t sw_peer_id, const kbf *buf, uint32_t flags,
                          uint32_t result);

/* The completion type the host is given for a host frame's transmit
 * status: 0 for 0 (sent and acknowledged), 3 for 1 (not acknowledged), 1
 * for any other. */
uint32_t wal_mgmt_tx_compl_type(uint32_t tx_status);

/* ---- composite local sequences ------------------------------------------------------ */

/* Kinds of a composite local sequence: an LP BAR burst, a TDMA transmit /
 * receive switch, a wifi-radar frame. */
#define WAL_LOCAL_COMPOSITE_SEQ_LP_BAR 0u
#define WAL_LOCAL_COMPOSITE_SEQ_TDMA_TXRX_SWITCH 1u
#define WAL_LOCAL_COMPOSITE_SEQ_WIFI_RADAR 2u
/* The completion: the caller's context and the flags of what was done. */
typedef void (*wal_local_composite_cb_t)(void *ctx, uint32_t flags);
/* Queues a composite local sequence of kind for the local-frame context
 * lf_ctx with the kind's parameters (params_len bytes): 0 queued, 2
 * refused (parameters longer than WAL_LOCAL_COMPOSITE_PARAM_BYTES).  No
 * composite sequence runs in this image: a queued request never
 * completes.  The entry sits in wal_local_composite_call.cpp, a file of
 * its own. */
#define WAL_LOCAL_COMPOSITE_PARAM_BYTES 24u
uint32_t wal_local_composite_seq_send(void *lf_ctx, uint32_t kind, void *ctx, wal_local_composite_cb_t completion,
                                      const void *params, uint32_t params_len);
