/*
 * HTT host-to-target configuration handlers: ring set-up, receive ring
 * selection, flow search, hashing and flag options, MSI, transmit monitor,
 * UMAC recovery and the primary-peer migration response.
 *
 * Each handler runs on "WLAN_HIF" with (message, length) from the HTT
 * dispatch, decodes the host's message and posts the decoded request as a
 * thread message to the owner thread of the addressed pdev.  The requests
 * below are thread-message bodies inside the image, not wire formats.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_pdev;

/* H2T message types handled here. */
#define HTT_H2T_SRING_SETUP 11u
#define HTT_H2T_RING_SELECTION 12u
#define HTT_H2T_FSE_SETUP 18u
#define HTT_H2T_FSE_OPERATION 19u
#define HTT_H2T_3TUPLE_HASH 22u
#define HTT_H2T_PDEV_FLAGS 23u
#define HTT_H2T_SOC_FLAGS 25u
#define HTT_H2T_TX_MONITOR 27u
#define HTT_H2T_MSI_SETUP 31u
#define HTT_H2T_UMAC_RECOVERY_SETUP 33u
#define HTT_H2T_UMAC_RECOVERY_START 34u
#define HTT_H2T_PRI_PEER_MIGRATE 36u

/* Bytes of each message the handlers read (shorter ones are ignored). */
#define HTT_H2T_SRING_SETUP_LEN 51u
#define HTT_H2T_RING_SELECTION_LEN 88u
#define HTT_H2T_FSE_SETUP_LEN 56u
#define HTT_H2T_FSE_OPERATION_LEN 45u
#define HTT_H2T_3TUPLE_HASH_LEN 5u
#define HTT_H2T_PDEV_FLAGS_LEN 6u
#define HTT_H2T_SOC_FLAGS_LEN 3u
#define HTT_H2T_TX_MONITOR_LEN 50u
#define HTT_H2T_MSI_SETUP_LEN 16u
#define HTT_H2T_PRI_PEER_MIGRATE_LEN 12u

/* Counter words of the HTT counter block. */
#define HTT_CNT_SRING_SETUP 73u
#define HTT_CNT_RING_SELECTION 74u
#define HTT_CNT_FSE_SETUP 80u
#define HTT_CNT_FSE_OPERATION 81u
#define HTT_CNT_3TUPLE_HASH 84u
#define HTT_CNT_PDEV_FLAGS 85u
#define HTT_CNT_SOC_FLAGS 87u
#define HTT_CNT_MSI_SETUP 93u
#define HTT_CNT_UMAC_RECOVERY_SETUP 95u
#define HTT_CNT_UMAC_RECOVERY_START 96u

/* Thread messages to the pdev owner threads. */
#define HTT_MSG_SRING_SETUP 55u          /* also the receive ring selection */
#define HTT_MSG_TX_MON 56u
#define HTT_MSG_FSE 122u
#define HTT_MSG_3TUPLE_HASH 130u
#define HTT_MSG_PDEV_FLAGS 135u
#define HTT_MSG_SOC_FLAGS 146u
#define HTT_MSG_MSI_SETUP 153u
#define HTT_MSG_PRI_PEER_MIGRATE_RESP 186u

#define HTT_MSG_SRING_SETUP_LEN 176u
#define HTT_MSG_TX_MON_LEN 128u
#define HTT_MSG_FSE_LEN 60u
#define HTT_MSG_FLAGS_LEN 8u
#define HTT_MSG_MSI_SETUP_LEN 20u
#define HTT_MSG_PRI_PEER_MIGRATE_RESP_LEN 12u

/* A flow-search operation is dropped while the pdev has more than this
 * many in flight. */
#define HTT_FSE_INFLIGHT_MAX 10u
/* Rounds of the wait for a ready receive ring before a ring-0 set-up. */
#define HTT_RING_WAIT_ROUNDS 100u
#define HTT_RING_WAIT_TRACE_FROM 10u
#define HTT_RING_WAIT_US 100
#define HTT_FSE_RETRY_US 10000

/* Ring set-up request (message 55).  pdev is the host's pdev id:
 * n for pdev n - 1, 0 for a ring of the whole soc. */
struct htt_sring_setup_req {
    uint32_t pdev;
    uint32_t ring_kind;
    uint32_t dflt[2];          /* the default word pair */
    uint32_t flags;            /* bit 2: interrupts enabled; bit 3 ring 11; bit 4 ring 12 */
    uint32_t ring_id;
    uint32_t ring_type;
    uint32_t base[2];          /* low, high */
    uint32_t hp_addr[2];
    uint32_t tp_addr[2];
    uint32_t msi_addr[2];
    uint32_t msi_data;
    uint32_t misc;             /* bits 0-5 byte 15, bits 6-7 byte 50 bits 0-1 */
    uint32_t intr_thresh;      /* bit 0 enable, bits 1-31 bytes 44-47 */
    uint16_t low_thresh;
    uint16_t pad0;
    uint32_t entries_m1;
    uint32_t cleared;
    uint32_t flag_bit;         /* byte 50 bit 3 */
    uint32_t rsvd[22];
};
static_assert(sizeof(htt_sring_setup_req) == HTT_MSG_SRING_SETUP_LEN, "message 55 is 176 bytes");

/* Receive ring selection request (message 55). */
struct htt_ring_sel_req {
    uint32_t pdev;
    uint32_t ring_kind;
    uint32_t ring_id;
    uint32_t marker;           /* HTT_RING_SEL_MARKER: tells it from a set-up */
    uint16_t buf_size;         /* bytes 4-5 */
    uint16_t flags_b3;         /* byte 3 bits 0-3 */
    uint16_t flags_45;         /* bytes 45-46 */
    uint16_t val_44;           /* bytes 44-45, 10 bits, when byte 3 bit 3 */
    uint32_t filter[4];        /* bytes 8-23 */
    uint32_t cfg_word;         /* bytes 24-27 */
    uint32_t rxmon_enable;     /* word 0 bit 28 */
    uint32_t hdr_len;          /* word 1 bits 25-26 */
    uint16_t offsets[7];       /* bytes 28-41, when byte 3 bit 2 */
    uint16_t val_64;           /* bytes 64-65, 15 bits */
    uint32_t mpdu_s, mpdu_e, msdu_e;
    uint32_t mpdu_s_v2, mpdu_e_v2, msdu_e_v2, ppdu_e_v2;
    uint32_t fpmo1, fpmo2;
    uint32_t rsvd[18];
};
static_assert(sizeof(htt_ring_sel_req) == HTT_MSG_SRING_SETUP_LEN, "message 55 is 176 bytes");
#define HTT_RING_SEL_MARKER 0x53454cu

/* Transmit monitor (message 56): the set-up message of wal_tx_mon.h,
 * with buffers of this many bytes. */
#define HTT_TX_MON_BUF_SIZE 2048u

/* Flow search (message 122): kind 1 set-up, kind 2 operation. */
#define HTT_FSE_KIND_SETUP 1u
#define HTT_FSE_KIND_OPERATION 2u
struct htt_fse_req {
    uint32_t pdev;
    uint32_t kind;
    union {
        struct {
            uint32_t packed;
            uint32_t words[12];
        } setup;
        struct {
            uint32_t op;       /* bit 0 ipsec, bits 1-7 operation code */
            uint32_t src[4];
            uint32_t dst[4];
            uint32_t ports;    /* source port low, destination port high */
            uint32_t proto;
        } oper;
    } u;
};
static_assert(sizeof(htt_fse_req) == HTT_MSG_FSE_LEN, "message 122 is 60 bytes");

/* 3-tuple hash, pdev flags and soc flags (8 bytes each). */
struct htt_flags_req {
    uint32_t pdev;
    uint32_t value;
};
static_assert(sizeof(htt_flags_req) == HTT_MSG_FLAGS_LEN, "8 bytes");

struct htt_msi_req {
    uint32_t pdev;
    uint32_t byte2;
    uint32_t words[3];
};
static_assert(sizeof(htt_msi_req) == HTT_MSG_MSI_SETUP_LEN, "message 153 is 20 bytes");

struct htt_pri_peer_migrate_req {
    uint32_t word0;            /* bits 8-15 of the message word 0, bytes 2-3 in bits 16-31 */
    uint16_t peer_id[2];
    uint32_t resp;             /* byte 8, plus bits 8-23 of word 2 when bit 24 is set */
};
static_assert(sizeof(htt_pri_peer_migrate_req) == HTT_MSG_PRI_PEER_MIGRATE_RESP_LEN, "message 186 is 12 bytes");

/* What the handlers refused or could not hand on, for diagnosis. */
struct htt_h2t_stats {
    uint32_t fw_mode_ignored;   /* firmware mode 1 */
    uint32_t short_msg;         /* shorter than the bytes the handler reads */
    uint32_t bad_pdev;          /* pdev id above the pdev count */
    uint32_t bad_ring;          /* ring id outside the accepted set */
    uint32_t bad_size;          /* ring size or entry size 0, or not a multiple */
    uint32_t post_fail;         /* owner missing or its queue full: request dropped */
    uint32_t fse_drop;          /* flow-search operations dropped */
    uint32_t ring_wait_timeout; /* ring-0 set-ups posted without a ready ring */
    uint32_t umac_rejected;     /* UMAC recovery messages refused */
};
htt_h2t_stats *htt_h2t_stats_get(void);

/* Neighbours the handlers call, in one table so that a test can stand in
 * for them.  post returns 1 when the request reached the owner's queue. */
struct htt_h2t_ops {
    uint32_t (*post)(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len);
    void (*delay_us)(int32_t us);
};
extern htt_h2t_ops g_htt_h2t_ops;
extern const htt_h2t_ops g_htt_h2t_ops_default;

/* The default post: reserves without stopping the image, copies, posts. */
uint32_t htt_h2t_post_owner(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len);

/* Installs the handlers below into the HTT context's H2T table. */
void htt_tgt_h2t_cfg_handlers_init(void);

/* The handlers (message, length in bytes). */
void htt_tgt_sring_setup(uint8_t *msg, uint32_t len);
void htt_tgt_tx_mon_sring_setup(uint8_t *msg, uint32_t len);
void htt_tgt_ring_selection_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_fse_cfg_handler(uint8_t *msg, uint32_t len);
void htt_tgt_3tuple_hash_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_pdev_flags_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_soc_flags_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_tx_monitor_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_msi_setup(uint8_t *msg, uint32_t len);
void htt_tgt_rx_primary_peer_migrate(uint8_t *msg, uint32_t len);

/* Flow search for one pdev; returns 1 when the request was posted. */
uint32_t htt_tgt_fse_setup(wal_pdev *pdev, uint32_t pdev_id, const uint8_t *msg, uint32_t len);

/* Set by ring set-ups of ids 5, 6 and 14, never cleared. */
uint32_t htt_h2t_rings_wait_flag(void);
