/*
 * The WAL's 802.11az ranging services: the per-peer ranging parameters
 * that the scheduler reads for trigger-based ranging, the per-pdev pool
 * of hardware records that carry a peer's secure-LTF material for the
 * MAC, the table of sounding sequence contexts of up to eight ranging
 * peers, the NDPA and LMR (location measurement report) frames of
 * stations, the 11az measurement added to the streamed report, the
 * non-trigger-based ranging trigger and its sounding on the air (the
 * initiator's announcement, the responder's times and LMR), the sequence
 * statuses of message 38 and the count of active 11az sessions per pdev.
 *
 * The ranging offload layer runs the protocol (negotiation, security,
 * timers) and calls in here on its thread; NDPA and LMR frames come from
 * the receive path, sequence statuses from "WLAN RT0".  The tables are not
 * locked: the measurement sequence orders the callers.  Everything a
 * station sends is checked before it is read: an NDPA or LMR shorter than
 * WAL_RTT_11AZ_FRAME_MIN_BYTES is counted (rx_bad) and gives 3, and no
 * index reaches past the 8 peer entries or the 16 hardware records.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_vdev;
struct rtt_ctxt;
struct kbf;
struct wal_local_cb;

#define WAL_RTT_11AZ_PEERS 8u
#define WAL_RTT_11AZ_HW_RECORDS 16u
#define WAL_RTT_11AZ_HW_INFO_BYTES 160u
#define WAL_RTT_11AZ_PARAMS_BYTES 40u
#define WAL_RTT_11AZ_SLTF_BYTES 14u
#define WAL_RTT_11AZ_LTF_BYTES 32u
#define WAL_RTT_11AZ_KEY_BYTES 32u
/* NDPA: frame control to transmitter address, then the sounding dialog
 * token (byte 16).  LMR: category, action, dialog token (byte 2), time of
 * departure (3-8), time of arrival (9-14), the two error bytes (15, 16). */
#define WAL_RTT_11AZ_FRAME_MIN_BYTES 17u
/* The frame control byte of an NDP Announcement. */
#define WAL_RTT_11AZ_FC_NDPA 0x54u
#define WAL_RTT_11AZ_HDR_MIN_BYTES 16u
#define WAL_RTT_11AZ_BSS_REG_IDS 8u
#define WAL_RTT_11AZ_BSS_REG_FREE 255u
/* The offset of the peer's 11az context in its extension record. */
#define WAL_PEER_EXT_RTT_11AZ_OFF 376u

/* ---- records ---------------------------------------------------------------------------------- */

/* The per-peer 11az context (32 bytes, in the peer's extension record). */
#define RTT_11AZ_F0_PHY_SEC (1u << 0)
#define RTT_11AZ_F0_SEC_MODE2 (1u << 1)
#define RTT_11AZ_F0_I2R_LMR (1u << 2)
#define RTT_11AZ_F0_MAX_BW_SHIFT 3u
#define RTT_11AZ_F0_RSSI_VALID (1u << 6)
struct rtt_11az_peer_ctx {
    uint8_t flags0; /* RTT_11AZ_F0_*, max_bw in bits 3-5 */
    uint8_t target_ndp_rssi;
    uint8_t tx_sts;     /* bits 0-2 le 80 MHz, 3-5 above */
    uint8_t nrep_sts;   /* bits 0-2 tx_nrep, 3-5 rx_sts_le_80 */
    uint8_t rx_sts;     /* bits 0-2 rx_sts_gt_80, 3-5 rx_nrep */
    uint8_t ltf_offset; /* 6 bits */
    uint8_t vreg_index; /* ranging index, 1-based; 0: no hardware record */
    uint8_t ndpa_dia_tkn;
    uint8_t bss_color;
    uint8_t ftm_stop_agg; /* 1: the next LMR is followed by the FTM stop */
    uint8_t pad10[6];
    uint16_t periodicity_us; /* availability-window periodicity, TU */
    uint8_t pad18[6];
    uint64_t last_start_time_us;
};
static_assert(sizeof(rtt_11az_peer_ctx) == 32, "the 11az peer context is 32 bytes");
static_assert(offsetof(rtt_11az_peer_ctx, periodicity_us) == 16, "layout");
static_assert(offsetof(rtt_11az_peer_ctx, last_start_time_us) == 24, "layout");

/* The hardware record the MAC reads by address (160 bytes). */
#define RTT_11AZ_HW_KEY_TYPE_MASK 0xFu
#define RTT_11AZ_HW_SECURE (1u << 4)
#define RTT_11AZ_HW_KEYID_BIT4 (1u << 4)
#define RTT_11AZ_HW_FLAG (1u << 8)
struct rtt_11az_hw_info {
    uint32_t key_word; /* bits 0-3 key type, bit 4 secure */
    uint8_t key[WAL_RTT_11AZ_KEY_BYTES];
    uint32_t keyid_word; /* bits 0-7 key-id octet (bit 4 set), bit 8 hardware flag */
    uint8_t rsv40[24];
    uint8_t ltf1[WAL_RTT_11AZ_LTF_BYTES]; /* the second block given, in word-pair order */
    uint8_t ltf2[WAL_RTT_11AZ_LTF_BYTES]; /* the first block given */
    uint8_t sltf[WAL_RTT_11AZ_SLTF_BYTES];
    uint8_t rsv142[18];
};
static_assert(sizeof(rtt_11az_hw_info) == WAL_RTT_11AZ_HW_INFO_BYTES, "a hardware record is 160 bytes");
static_assert(offsetof(rtt_11az_hw_info, ltf1) == 64 && offsetof(rtt_11az_hw_info, ltf2) == 96 &&
                  offsetof(rtt_11az_hw_info, sltf) == 128,
              "layout");

/* An 11az sounding sequence context (from the 8-buffer pool). */
#define RTT_11AZ_SF_STA_TYPE (1u << 0)
#define RTT_11AZ_SF_BB_CAP_CHN (1u << 1)
#define RTT_11AZ_SF_LOC_INFO_VALID (1u << 2)
#define RTT_11AZ_SF_INTEGRITY_VALID (1u << 3)
#define RTT_11AZ_SF_RSSI_VALID (1u << 4)
#define RTT_11AZ_SF_TX_TS_VALID (1u << 5)
#define RTT_11AZ_SF_LMR_VALID (1u << 6)
struct rtt_11az_seq_ctxt {
    uint32_t seq_id;
    uint32_t flags; /* RTT_11AZ_SF_*, bits 16-23 FES status, 24-31 abort reason */
    uint32_t rssi[2][8];
    uint8_t rx_bw, rx_nss, rx_preamble, rx_nrep;
    uint32_t rx_rate[2];
    uint64_t tod_raw, toa_raw; /* clock cycles */
    uint64_t t1, t4;           /* 48 bits, picoseconds */
    uint8_t integrity[24];
    uint8_t tx_bw, tx_nss, tx_nrep, tx_rate_b3;
    uint8_t ndpa_dia_tkn;
    uint8_t peer_mac[6];
    uint8_t pad;
    uint32_t status;
    uint32_t az_param[3];
};
static_assert(sizeof(rtt_11az_seq_ctxt) <= 248, "a sequence context fits its pool buffer");

struct rtt_11az_peer_entry {
    uint8_t mac[6];
    uint8_t pad[2];
    rtt_11az_seq_ctxt *cur;
    rtt_11az_seq_ctxt *prev;
};

/* The 11az part of the RTT context. */
struct rtt_11az_ctxt {
    rtt_11az_peer_entry peers[WAL_RTT_11AZ_PEERS];
    rtt_11az_seq_ctxt *pool_free; /* the free buffers, linked through seq_id */
    uint8_t *pool;
    uint32_t lmr_rx;  /* LMR frames seen */
    uint32_t ndpa_rx; /* NDPA frames seen */
    uint32_t rx_bad;  /* NDPA or LMR frames too short to read */
};

/* The status record of a sequence completion (message 38 ids 2-4). */
struct rtt_11az_seq_status {
    wal_pdev *pdev;
    uint16_t sw_peer_id;
    uint8_t code; /* indication code */
    uint8_t b;    /* the message's second byte */
    void *data;
    uint8_t peer_mac[6];
    uint8_t has_mac;
    uint8_t pad;
    uint32_t seq_status; /* the context's status word (id 3 with a context) */
};
/* Kinds the status callback gets. */
#define RTT_11AZ_ST_DONE 0u
#define RTT_11AZ_ST_RESULT 1u
#define RTT_11AZ_ST_IND 2u

/* ---- set-up ---------------------------------------------------------------------------------- */

void wal_rtt_init_11az_context(rtt_ctxt *ctxt);
rtt_11az_ctxt *wal_rtt_11az_ctxt_get(const rtt_ctxt *ctxt);
/* The pdev's pool of 16 hardware records; 0. */
uint32_t wal_rtt_11az_hw_info_pool_create(wal_pdev *pdev);

/* ---- peers and their parameters -------------------------------------------------------------- */

rtt_11az_peer_ctx *wal_rtt_11az_get_peer_ctx(uint16_t sw_peer_id);
rtt_11az_peer_ctx *wal_rtt_11az_peer_ctx_of(const wal_peer *peer);
/* 0, or 2 without a peer or params. */
uint32_t wal_rtt_11az_set_peer_params(uint16_t sw_peer_id, const uint8_t params[WAL_RTT_11AZ_PARAMS_BYTES]);
rtt_11az_hw_info *wal_rtt_11az_get_hw_info(uint16_t sw_peer_id);
rtt_11az_hw_info *wal_rtt_11az_hw_info_of(const wal_peer *peer);
/* 0, or 2 when the pool is empty (or no peer). */
uint32_t wal_rtt_11az_alloc(wal_peer *peer);
/* Key installation: the record, the key entry and the secure mark; the
 * key type, key-id octet and key come from the peer's key record.  0 or
 * 2. */
uint32_t wal_rtt_11az_install_security_keys(wal_peer *peer, uint32_t key_type, uint32_t keyid_octet,
                                            const uint8_t key[WAL_RTT_11AZ_KEY_BYTES]);
/* The key entry of the peer's record: key type, key and key-id octet. */
void wal_rtt_11az_write_key_entry(wal_peer *peer, uint32_t key_type, uint32_t keyid_octet,
                                  const uint8_t key[WAL_RTT_11AZ_KEY_BYTES]);
/* Marks the record secure and programs the peer's ranging index into the
 * MAC. */
void wal_rtt_11az_set_secure(wal_peer *peer);
/* 0, or 2 without a hardware record. */
uint32_t wal_rtt_11az_install_ltf_params(wal_peer *peer, uint16_t sac, const uint8_t block_a[32],
                                         const uint8_t block_b[32]);
uint32_t wal_rtt_11az_set_sltf_params(uint16_t sw_peer_id, const uint8_t rec[WAL_RTT_11AZ_SLTF_BYTES]);
uint32_t wal_rtt_11az_get_sltf_params(uint16_t sw_peer_id, uint8_t rec[WAL_RTT_11AZ_SLTF_BYTES]);
uint16_t wal_rtt_11az_get_hw_value(wal_peer *peer);
uint32_t wal_rtt_11az_set_hw_flag(uint16_t sw_peer_id, uint32_t on);
/* Peer delete: the row's valid bit cleared, then wal_rtt_11az_free. */
void wal_rtt_11az_peer_free(wal_peer *peer);
/* The record back to the pool and the whole 11az context cleared. */
void wal_rtt_11az_free(wal_peer *peer);
void wal_rtt_11az_set_peer_hw(wal_pdev *pdev, uint32_t vreg_index, uint32_t secure_lmr, uint32_t sw_peer_id,
                              uint32_t aid_rsid, uint32_t is_assoc, uint32_t no_immediate_r2i_feedback);

/* ---- sequence contexts ------------------------------------------------------------------------- */

/* The current context of mac's entry; a free entry takes the MAC and a
 * pool buffer; none when all 8 are used or the pool is empty. */
rtt_11az_seq_ctxt *wal_rtt_find_peer_entry(rtt_ctxt *ctxt, const uint8_t *mac);
/* The previous context of mac's entry, taken on first use; none without
 * an entry. */
rtt_11az_seq_ctxt *wal_rtt_11az_get_prev_ctxt(rtt_ctxt *ctxt, const uint8_t *mac);
void wal_rtt_11az_ctxt_clean(rtt_ctxt *ctxt, const uint8_t *mac);
/* Pool buffers not in use. */
uint32_t wal_rtt_11az_pool_free_count(const rtt_ctxt *ctxt);

/* ---- frames --------------------------------------------------------------------------------- */

/* 0, 2 (no context) or 3 (no TID queue). */
uint32_t wal_rtt_11az_trigger_ntb_ranging(wal_peer *peer, uint8_t ndpa_dia_tkn, uint8_t tid);
/* The NTB sounding of the peer the scheduler runs for its ranging
 * request: the ranging NDP Announcement with the peer context's token
 * (bits 0-1 of byte 16 the ranging variant) goes to the peer on tid as
 * a ranging frame, and the acknowledgement of it stands for the
 * responder's NDP: its departure is the sequence's t1, the answer's
 * arrival t4.  The sequence's end reaches the status callback as
 * message 38 id 2: code 0 with both times, a failure code (11) when the
 * frame went unanswered.  0, 2 (no context or buffer) or 3 (refused). */
#define WAL_RTT_11AZ_NDPA_BYTES 21u
#define RTT_11AZ_MSG_SEQ_DONE 2u
#define WAL_RTT_11AZ_SEQ_FAILED 11u
uint32_t wal_rtt_11az_ntb_sound(wal_peer *peer, uint32_t tid);
/* A ranging NDP Announcement this MAC received and answered: its arrival
 * and the departure of the answer (PHY clock) become the times of the
 * transmitter's sequence context, with the announcement's token.  0, or
 * 3 for a frame too short, not a ranging announcement or without a
 * context. */
uint32_t wal_rtt_11az_air_ndpa_rx(wal_pdev *pdev, const uint8_t *frame, uint32_t len, uint32_t toa_clk,
                                  uint32_t answer_tod_clk);
/* The responder's LMR to the initiator ista (null: the peer's own
 * address) of its last sequence: a public action frame (category 4,
 * action 47) with the sequence's token, its answer's departure and the
 * announcement's arrival (48 bits, ps), sent on the peer's tid from the
 * vdev's address.  An unassociated initiator's LMR goes on the TIDs of
 * the vdev's BSS peer.  The offload sends it from the sequence's result
 * (indication 3), which also ends the sequence; the send itself reports
 * nothing.  0, 2 (no sequence, buffer or address) or the send's
 * refusal. */
#define WAL_RTT_11AZ_LMR_BODY_BYTES 21u
uint32_t wal_rtt_11az_rsta_lmr_send(wal_peer *peer, const uint8_t *ista, uint32_t tid);
/* Whether the peer's next LMR carries the end of its session: an FTM of
 * dialog token 0 (public action 33, no elements) queued right behind it
 * on the same TID, after which the mark is spent.  0, or 2 without the
 * peer's 11az context. */
#define WAL_RTT_11AZ_FTM_STOP_BODY_BYTES 20u
uint32_t wal_rtt_11az_set_ftm_stop_aggregation(uint16_t sw_peer_id, uint32_t enable);
/* 0, or 3 for a frame too short, no peer or pdev, or no context. */
uint32_t wal_rtt_11az_process_ndpa_rx(wal_peer *peer, const uint8_t *frame, uint32_t len);
/* lmr: the action body; header: the MAC header (transmitter at 10-15).
 * 0 (with *collected 1 when a measurement went into the report) or 3. */
uint32_t wal_rtt_11az_lmr_rx_hdl(wal_pdev *pdev, const uint8_t *lmr, uint32_t lmr_len, const uint8_t *header,
                                 uint32_t header_len, uint32_t immediate_feedback, uint32_t *collected);
void rtt_11az_type2_collect_report_info(wal_pdev *pdev, rtt_ctxt *ctxt, rtt_11az_seq_ctxt *seq, const uint8_t *lmr);
uint32_t wal_rtt_11az_rsta_send_meas_report(wal_pdev *pdev);
/* The image's own ranging frames on the local management path: 0 queued,
 * and cb (when given) then runs once with the frame's transmit status
 * (wal_local_frame_send_with_rate); else the refusal, and nothing follows. */
#define WAL_RTT_11AZ_LFRAME_VALUE 16u
#define WAL_RTT_11AZ_TXRX_FLAGS 0x20000000u
uint32_t wal_rtt_11az_local_frame_send_with_rate(wal_pdev *pdev, wal_peer *peer, uint32_t tid, kbf *buf,
                                                 const wal_local_cb *cb, uint64_t rate);
/* 1 for a protected ranging action frame (category 34, action 1-3). */
uint32_t wal_rtt_is_prot_ranging_action(const uint8_t *frame, uint32_t len, uint32_t hdr_len);

/* ---- sessions, BSS registrations and the MAC -------------------------------------------------- */

void rtt_11az_update_session_status(wal_pdev *pdev, uint32_t activate);
uint32_t rtt_11az_session_count(const wal_pdev *pdev);
void rtt_11az_tb_peer_unregister(wal_peer *peer);
/* Marks id in use in the MAC and the pdev's table (the offload layer's
 * set-up); 3 for an id out of range. */
uint32_t wal_rtt_11az_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t bss_reg_id);
uint32_t wal_rtt_11az_free_and_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t bss_reg_id);
/* A trigger-based initiator's BSSID register: the lowest free of ids 0 to
 * WAL_RTT_11AZ_TB_BSSID_REGS - 1, marked in use and programmed with the
 * responder's BSSID and the AID or RSID; WAL_RTT_11AZ_BSSID_NONE when all
 * are busy (or no pdev).  The free above clears a register's BSSID too. */
#define WAL_RTT_11AZ_TB_BSSID_REGS 4u
#define WAL_RTT_11AZ_BSSID_NONE 15u
uint32_t wal_rtt_11az_alloc_and_setup_bssid_rsid(wal_pdev *pdev, wal_vdev *vdev, uint32_t type, const uint8_t bssid[6],
                                                 uint32_t aid_rsid);
/* The pdev's table byte of id (255 free), 255 for an id out of range. */
uint32_t wal_rtt_11az_bss_reg_byte(const wal_pdev *pdev, uint32_t bss_reg_id);
void wal_rtt_11az_set_bss_color(wal_pdev *pdev, uint32_t colour, uint32_t enable, uint32_t index);
void wal_rtt_11az_set_assoc_id(wal_pdev *pdev, uint32_t aid);
/* The radio's ranging configuration (value, one-shot flag) in its MAC. */
void wal_rtt_11az_set_pdev_cfg(wal_pdev *pdev, uint32_t value, uint32_t flag);
/* Clears flag bit 9 (which 1) or 8 of the peer's row of the MAC's ranging
 * peer table. */
void wal_rtt_11az_peer_tbl_clear_flag(wal_pdev *pdev, uint32_t row, uint32_t which);
uint32_t wal_rtt_11az_read_seq_counter(wal_pdev *pdev);
void wal_rtt_11az_read_mac_state(wal_pdev *pdev, uint32_t out[11]);
void wal_rtt_11az_read_chain_delays(wal_pdev *pdev, uint32_t out[2][6]);
/* Six groups of nine pairs; *count := 9. */
void wal_rtt_11az_read_delay_groups(wal_pdev *pdev, uint32_t out[6][9][2], uint32_t *count);
uint16_t wal_rtt_11az_get_mac_param(wal_pdev *pdev);

/* ---- message 38 --------------------------------------------------------------------------- */

/* Indication code of a MAC completion code. */
uint32_t rtt_11az_ind_code(uint32_t mac_code);

/* The transmit completion of a response the MAC generated (tlvs as the
 * transmit status carries them, hdr the frame's first two words or null).
 * A generated response with its time stamps goes to the real-time thread
 * in a 16-byte receive-indication buffer as message 38 id 1 (no peer, 255,
 * 255): its sequence, its 16-bit field and the departure.  Otherwise a
 * ranging response to a peer of the 11az table fills that peer's current
 * sequence context (status word, bandwidth, address, times, integrity
 * bytes; its t1 the response's departure as an answer, after the
 * context's arrival t4 across a wrap of the PHY clock when the context
 * holds one) and goes as id 3 with the
 * context.  The air port's receive gives it the status of each NDP the
 * MAC answers a ranging NDP Announcement with.  0 delivered, 2 nothing to
 * report (not a ranging response, a peer without an entry, no buffer, a
 * full queue, which gives the buffer back), 3 refused input. */
struct whal_rtt_11az_tlvs;
#define RTT_11AZ_MSG_RESP_IND 1u
#define RTT_11AZ_MSG_SEQ_RESULT 3u
uint32_t ar_wal_rtt_11az_resp_report(wal_pdev *pdev, const whal_rtt_11az_tlvs *tlvs, const uint32_t *hdr);
