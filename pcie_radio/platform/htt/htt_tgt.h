/*
 * The HTT target services of the PCIe-radio image (source htt_tgt): the
 * H2T handlers that set up the data path (SRNG set-up 11, receive ring
 * selection 12, flow-search set-up 18 and operation 19, FISA 21, 3-tuple
 * hash 22), each parsed into a pdev request posted to the WLAN thread of
 * the pdev it names; the T2H messages this image builds (SRNG set-up done
 * 26, the firmware flow table 39, the peer event 43 and the peer map and
 * unmap forms of the common layer, 3, 30, 4 and 31); the message
 * allocation of the host-interface service and the message-ring checks.
 *
 * Who calls: WLAN_HIF's host-interface start attaches the core and calls
 * htt_tgt_rx_handlers_register; the handlers run on the HTT receive path
 * and never touch WAL state: WAL's pdev threads get messages 56, 122, 123
 * and 130 and answer with htt_tgt_sring_setup_done.
 *
 * Input from the host is never trusted: each type needs its whole fixed
 * part (shorter messages are dropped and counted by the core); a pdev id
 * past the pdevs, a selection ring above 6, firmware mode 1 and a set-up
 * whose entry size is 0 or whose ring holds no whole entry are ignored;
 * the wait for the host's rings ends after HTT_HOST_RING_WAIT_ROUNDS
 * rounds and the request is posted.  The firmware's flow table is made
 * once per pdev; when its arena cannot give it the set-up is refused and
 * counted, and the image goes on.  A request the pdev thread's full queue
 * cannot take is dropped and counted (a flow-search operation after its
 * two retries).
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/htt/htt_core.h"

/* Thread messages to the pdev's WLAN thread. */
#define HTT_MSG_PDEV_REQ 56u
#define HTT_MSG_FSE 122u
#define HTT_MSG_FISA 123u
#define HTT_MSG_3TUPLE 130u

#define HTT_RING_IDS 15u
#define HTT_RING_SEL_MAX 6u
#define HTT_FSE_FW_ENTRIES 128u
#define HTT_FSE_ENTRY_BYTES 64u
#define HTT_FSE_ARENA 5u
#define HTT_FSE_OP_TRIES 3u
#define HTT_FSE_OP_RETRY_US 10000u
#define HTT_HOST_RING_WAIT_US 100u
#define HTT_HOST_RING_WAIT_QUIET 10u
#define HTT_HOST_RING_WAIT_ROUNDS 50u
#define HTT_PDEVS_MAX 3u

/* Fixed-part lengths each type needs. */
#define HTT_SRING_SETUP_LEN 51u
#define HTT_RING_SEL_LEN 56u
#define HTT_FSE_SETUP_LEN 56u
#define HTT_FSE_OP_LEN 45u
#define HTT_FISA_LEN 12u
#define HTT_3TUPLE_LEN 5u

/* Request kinds: the ring kinds of set-up, 1 ring selection; bit 2 an
 * interrupt threshold. */
#define HTT_REQ_KIND_RING_SEL 1u
#define HTT_REQ_KIND_THRESH 0x4u

/* The head every pdev request (message 56) starts with. */
struct htt_pdev_req_head {
    uint32_t pdev;
    uint32_t ring_class;
    uint32_t wal_global[2]; /* set-up only */
    uint32_t kind;
};

/* Message 56 of a ring set-up. */
struct htt_pdev_sring_req {
    htt_pdev_req_head h;
    uint32_t ring_id;
    uint32_t base[2];
    uint32_t hp_addr[2];
    uint32_t tp_addr[2];
    uint32_t msi_addr[2];
    uint32_t msi_data;
    uint32_t ring_flags; /* byte 15 bits 0-5, byte 50 bits 0-1 at bits 6-7 */
    uint32_t flag_b50_3;
    uint32_t intr_batch; /* 15 bits each */
    uint32_t intr_timer;
    uint32_t low_thresh;
    uint32_t entries_m1;
    uint32_t thresh_word; /* bit 0: an interrupt threshold is set */
    uint8_t answer[4];    /* bytes 1-3 of the set-up, for the done message */
};

/* Message 56 of a receive ring selection. */
struct htt_pdev_ring_sel_req {
    htt_pdev_req_head h;
    uint32_t ring_id;
    uint32_t buf_size;
    uint32_t pkt_filter[4];
    uint32_t tlv_filter;
    uint32_t flag_b7_3;
    uint32_t filter_b48;
    uint32_t filter_b52;
    uint32_t flags; /* 11 bits */
    uint16_t offsets[7];
    uint16_t val_b44; /* byte 44, byte 45 bits 0-1 as bits 8-9 */
};

/* Message 122: set-up (op 1) or operation (op 2) of the flow search. */
struct htt_pdev_fse_req {
    uint32_t pdev;
    uint32_t op;
    uint32_t w[16];
};
#define HTT_FSE_OP_SETUP 1u
#define HTT_FSE_OP_OPERATION 2u

/* Messages 123 (FISA: pdev, flags, bytes 8-11) and 130 (3-tuple: pdev,
 * bits 0-2). */
struct htt_pdev_cfg_req {
    uint32_t pdev;
    uint32_t w1;
    uint32_t w2;
};

/* The statistics block (arena 3). */
struct htt_tgt_stats {
    uint32_t sring_setup;
    uint32_t ring_sel;
    uint32_t fse_setup;
    uint32_t fse_op;
    uint32_t fse_op_dropped;
    uint32_t fse_fw_tables;
    uint32_t fisa_cfg;
    uint32_t tuple3_cfg;
    uint32_t sring_done_sent;
    uint32_t peer_evt_sent;
    uint32_t peer_map_sent;   /* map and unmap forms sent for receive events */
    uint32_t peer_evt_unsent; /* receive events of a kind or format not built */
    uint32_t sring_refused;   /* entry size 0, or a ring below one entry */
    uint32_t fse_refused;     /* no memory for the firmware's flow table */
    uint32_t posts_dropped;   /* requests the pdev thread's full queue did not take */
    uint32_t host_ring_waits; /* waits ended by their bound */
};

/* What the receive-event source hands htt_tgt_rx_event. */
struct htt_rx_event {
    uint32_t kind;
    uint32_t event_id;
    uint32_t peer_id;
    uint32_t vdev_id;
    uint8_t mac[6];
    uint16_t id_a;
    uint16_t id_b;
    uint8_t v14;
    uint8_t v15;
    uint16_t v16;
    uint32_t evt_flags; /* three flags, bits 0-2 */
    uint32_t v24;       /* 24 bits */
    uint8_t v24_hi;
};

/* This image's state besides the core's. */
struct htt_tgt_state {
    htt_tgt_stats *stats;
    uint32_t host_rings_pending;
    uint32_t rx_opts; /* the soc-wide receive options (7 bits) */
    uint8_t *fse_table[HTT_PDEVS_MAX];
    uint32_t fse_table_bus[HTT_PDEVS_MAX][2];
    uint32_t ring_checks_unblocked;
};
extern htt_tgt_state htt_tgt;

/* Stores the handlers of types 11, 12, 18, 19, 21 and 22 and makes the
 * statistics block, once. */
void htt_tgt_rx_handlers_register(void);
/* The image's HTT: the core's endpoint, the handlers and producers. */
void htt_tgt_init(htc_pipe_inst *htc);

void htt_tgt_sring_setup(const uint8_t *msg, uint32_t len);
void htt_tgt_ring_selection_cfg(const uint8_t *msg, uint32_t len);
void htt_tgt_fse_setup(const uint8_t *msg, uint32_t len);
void htt_tgt_fse_operation(const uint8_t *msg, uint32_t len);
void htt_fisa_config(const uint8_t *msg, uint32_t len);
void htt_tgt_3tuple_cfg(const uint8_t *msg, uint32_t len);

/* T2H 26: bytes 1-3 of the set-up being answered. */
void htt_tgt_sring_setup_done(const uint8_t answer[3]);
/* A receive event of the pdev, by the soc's event formats (bits 4-7 for
 * kind 0, bits 0-3 for kind 1): kind 0 gives T2H 43 in format 3, the map
 * (T2H 3) in format 0 and the second map form (T2H 30) in format 2, each
 * with the event's vdev, peer id, address, its first 16-bit id as the
 * hardware peer id and, in the second form, its second as the AST hash
 * (no extra AST entries); kind 1 gives the unmap (T2H 4) in format 0 and
 * the second unmap form (T2H 31, with the address) in format 2.  Other
 * kinds and formats send nothing and are counted. */
void htt_tgt_rx_event(const htt_rx_event *ev);
/* A T2H buffer of len bytes from the wake ring (wake 1) or the normal
 * ring; a ring without room stops the image. */
uint8_t *htt_tgt_hif_svc_msg_alloc(uint32_t len, uint32_t wake);
uint8_t *htt_tgt_hif_svc_msg_alloc_wow(uint32_t len);

/* Message-ring records: a 16-bit ring id naming one of the 34 ring-
 * interface rings (above 33: none).  The primary record has the mode word
 * and the blocked byte; the per-user ones are ready when their owner says
 * so, and hand entries whose first byte has bit 3 clear to the ring-message
 * handler while their second word is 0. */
#define HTT_RING_IF_RINGS 34u
#define HTT_RING_IF_MAX_ID 33u
#define HTT_MSG_RING_USERS 4u
#define HTT_MSG_RING_HDR 32u
#define HTT_MSG_RING_F_SKIP 0x8u
struct ring_if_hdr;
struct htt_msg_ring_rec {
    uint16_t ring_id;
    uint16_t ready; /* the owner's readiness */
    uint32_t word1; /* non-zero: entries are not handled here */
    uint32_t mode;
    uint8_t blocked;
};
extern ring_if_hdr *htt_ring_if[HTT_RING_IF_RINGS];
extern htt_msg_ring_rec htt_msg_ring_primary;
extern htt_msg_ring_rec htt_msg_ring_user[HTT_MSG_RING_USERS];
extern uint32_t htt_msg_ring_other_mode; /* primary checks outside mode 1 */
extern uint32_t htt_msg_ring_handled;
/* 1: ring id above 33 (mode 1); 0: room; else the blocked byte. */
uint32_t htt_tgt_primary_ring_check(void);
/* 0 nothing (or no ring), 2 an entry taken or waiting. */
uint32_t htt_tgt_user_ring_check(uint32_t n);

/* Forgets this image's state and the core's. */
void htt_tgt_forget(void);

/* The HTT handler set the host's resource configuration selects: 1, 2 or
 * 3 pick one of the three sets; 0 (or above 3) leaves the one in force.
 * Nothing reads the set yet beyond htt_cfg_mode. */
extern uint32_t htt_cfg_mode;
void htt_cfg_mode_set(uint32_t mode);
