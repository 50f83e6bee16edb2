/*
 * PPDU post to the hardware scheduler: the users of one PPDU command of a
 * transmit sequence become a PPDU descriptor handed to the queue's
 * hardware command ring.
 *
 * The sequence post (tx_seq_send_post_ppdu, "WLAN TAC0") calls
 * tx_send_post_ppdu for every command of types 35 to 63; it walks the
 * sequence's user slots and posts one user per whal_post_ppdu_to_hw call.
 * The first user of a round takes a tx_ppdu record (tx_ppdu_alloc, which
 * reuses a record laid out for the same command type where the sequence
 * allows it) and lays its descriptor out; every user adds its per-user
 * record and its MPDUs (whal_xmit_user_data_fill for TIDs whose frames the
 * firmware queues, wal_tx_mpdu_scheduler_setup for TIDs the queue manager
 * holds); the closing user writes the PPDU-level parameters, adapts the
 * contention window of queue type 1 and hands the descriptor to the
 * hardware queue (tx_send_ppdu_to_hwq).
 *
 * Everything runs on the thread that owns the sequence.  The TID's
 * PPDUs-in-hardware count, the post block map and the wait bitmap change by
 * atomic read-modify-write; the TID's frame queue is read and cut under the
 * TID's mutex.  Frames come from the host: a length the descriptor cannot
 * carry, or an encrypted frame whose packet number no longer fits 48 bits,
 * is not sent (the user is dropped, status 4), never written past an entry.
 */
#pragma once

#include <cstdint>

#include "chips/int/tx_ppdu_desc.h"
#include "chips/int/tx_ppdu_tlv.h"

#include "wal/wal_tx_seq.h"

struct wal_tid;
struct wal_tid_frame;

/* ---- results and flags -------------------------------------------------------------------- */

#define TX_POST_OK 0u
#define TX_POST_DROP 4u
#define TX_POST_NO_ROOM 8u
/* flags of whal_post_ppdu_to_hw */
#define TX_POST_F_LAST 0x1u
#define TX_POST_F_CLOSE 0x2u
#define TX_POST_F_RR 0x4u

/* ---- the per-user record of a posted PPDU (user_info) ------------------------------------ */

/* user_info (wal_tx_seq.h) is the per-user record a post reads and writes. */

/* ---- descriptor layout the post writes itself -------------------------------------------- */

#define TX_DESC_SCHED_ID_OFF 24u
#define TX_DESC_AREA_LO_OFF 48u
#define TX_DESC_AREA_HI_OFF 52u
/* Option and duration words the patch path rewrites. */
#define TX_DESC_PATCH_W28_OFF 28u
#define TX_DESC_PATCH_W32_OFF 32u
/* Header bytes 96-101: the address the MAC transmits from (the vdev's,
 * the BSSID of an access point); bytes 104-109 the BSSID of the vdev's
 * BSS (a station's: its access point's). */
#define TX_DESC_TA_OFF TX_PPDU_DESC_TA_OFF
#define TX_DESC_BSSID_OFF TX_PPDU_DESC_BSSID_OFF
/* Header byte 102: the vdev tag of the PPDU's air time (the vdev whose
 * airtime counters the MAC adds it to, whal_vdev_airtime_tag). */
#define TX_DESC_VDEV_TAG_OFF TX_PPDU_DESC_VDEV_TAG_OFF
/* The signalling common field in the 0x08A payload (tx_send_ru_sig_write)
 * is laid out in chips/int/tx_ppdu_tlv.h. */
/* Per-user record (44 bytes at the type's user offset + 44 x slot). */
#define TX_UREC_IDX TX_PPDU_UREC_IDX_OFF
/* Bytes 2 to 8: the user's frame control, QoS control, start sequence
 * number and cipher byte, which the MAC reads for the MPDU headers it
 * builds. */
#define TX_UREC_FC TX_PPDU_UREC_FC_OFF
#define TX_UREC_QOS TX_PPDU_UREC_QOS_OFF
#define TX_UREC_SSN TX_PPDU_UREC_SSN_OFF
#define TX_UREC_CIPHER TX_PPDU_UREC_CIPHER_OFF
#define TX_UREC_TID TX_PPDU_UREC_TID_OFF /* bit 7: valid; bits 0-4: the user's TID number */
#define TX_UREC_TID_VALID TX_PPDU_UREC_TID_VALID
#define TX_UREC_NMPDU TX_PPDU_UREC_NMPDU_OFF
#define TX_UREC_W3 12u
#define TX_UREC_W4 16u
#define TX_UREC_W5 20u
#define TX_UREC_W6 24u
#define TX_UREC_W7 28u
#define TX_UREC_W8 32u
#define TX_UREC_SCHED_ID 40u

/* The TID's second flags word: a large MPDU (4096 bytes or more) ends its
 * user's MPDUs in a PPDU, for a user with TX_USER_OPT_LARGE_MPDU. */
#define TX_TID_F2_LARGE_MPDU (1u << 5)
#define TX_FILL_LARGE_MPDU_LEN 4096u

/* The rate code of the fixed-rate override (flag word 1 bit 18): OFDM
 * 24 Mbit/s. */
#define TX_FIXED_RATE_CODE 0x001u

/* tx_ppdu state bits (tx_ppdu.flags) */
#define TX_PPDU_S_VALID (1u << 0)
#define TX_PPDU_S_REUSED (1u << 1)
#define TX_PPDU_S_COPIED (1u << 2)
#define TX_PPDU_S_TYPE6 (1u << 14)
#define TX_PPDU_S_IN_HW (1u << 15)

/* The fes_type of command type s (0 to 63), and the command type of a
 * fes_type (0 to 63). */
uint32_t tx_send_fes_type(uint32_t cmd_type);
uint32_t tx_send_fes_to_cmd_type(uint32_t fes_type);

/* The descriptor type of a post (Part of the post's step 3): what a user of
 * a command with command word w posts, with the users to post, the TID's
 * flags word, the sequence type and options and the post flags; 0xFF when
 * the choice is not a descriptor type.  list_out: 1 the first free list,
 * 0 the second. */
uint32_t tx_send_desc_type(uint32_t cmd_word, uint32_t users, uint32_t tid_flags, uint32_t seq_type, uint32_t seq_opts,
                           uint32_t flags2, uint32_t post_flags, uint32_t fw_mode, uint32_t *list_out);

/* ---- the post ------------------------------------------------------------------------------ */

uint32_t whal_post_ppdu_to_hw(wal_txq *txq, void *repost, seq_ctrl *seq, user_info *u, uint32_t idx, uint32_t flags,
                              uint32_t slot);

/* The contention-window adaptation of a queue of type 1 at time now_ms
 * (registers 0x152A4 and 0x150EC + 4 x txqid of the pdev's MAC). */
void txq_cw_adapt(wal_pdev *pdev, wal_txq *txq, uint32_t now_ms);

/* The post's counts and settings. */
struct tx_send_post_cfg {
    uint8_t cw_adapt;     /* the pdev option that enables the adaptation */
    uint8_t fw_mode;      /* firmware operating mode */
    uint8_t ring_reserve; /* the descriptor ring's reserve count */
    uint8_t patch_keep_mode; /* the patch path keeps header word 28 bits 5-6 */
    uint8_t tqm_dbg;         /* the queue-manager debug switch: log the MPDU-scheduler counts */
    uint8_t byte_double;     /* the MPDU-scheduler image's byte word doubles */
    uint8_t wait_switch;     /* a round with MPDU-scheduler counts pads the wait TLV */
    uint8_t pad;
};
extern tx_send_post_cfg g_tx_send_post_cfg;
struct tx_send_post_stats {
    uint32_t posted, drops, no_room, blocked, reused, copied, reposts, pn_exhausted;
    volatile uint32_t wait_bitmap; /* bit per thread key that waits for ring room */
    volatile uint32_t ctx_flags;   /* bit 15: a post waits for ring room */
};
tx_send_post_stats *tx_send_post_stats_get(void);
/* The global post block map (8 bits per queue type). */
extern volatile uint32_t whal_txq_post_block_map[4];

/* ---- descriptor reuse ------------------------------------------------------------------------ */

tx_ppdu *tx_ppdu_alloc(seq_ctrl *seq, uint32_t list_sel, uint32_t cmd_type);
tx_ppdu *tx_ppdu_alloc_reuse(seq_ctrl *seq, uint32_t list, uint32_t cmd_type);
/* The patch path's header words of a reused or copied descriptor d from
 * option words 0 and 1 (the user's record words 3 and 4), the duration
 * value and the queue value (0: word 52 keeps its queue bits):
 * word 28 bit 2 = option 0 bit 9, bit 3 clear, bits 5-6 00 without option
 * 0 bit 0, else 01 (kept with patch_keep_mode); word 32 bits 16-29 the
 * duration's bits 2-15 with bit 4 when option 1 has bit 18, else all ones,
 * bit 6 without option 0 bit 0, bit 30 with option 0 bit 9 or option 1
 * bit 2; word 52 bits 14-22 the queue value. */
/* The WHAL's rate-series writer for user slot of descriptor d: series 0
 * is rate index rix with one response entry of kind 0, its chain word
 * rc_flags with the pdev's transmit chains (chain 0 when it has none).  A
 * descriptor type without the user's rate TLV or the PPDU's 0x088 and
 * 0x08A TLVs gets no rate series; neither does a rix past the table, nor
 * a legacy rate on a user whose 0x10A TLV asks for an HE-only field. */
void tx_send_rate_series_write(const wal_pdev *pdev, uint8_t *d, uint32_t rix, uint32_t rc_flags, uint32_t slot);
/* The same for a user on RU (ru_size, ru_idx) of a multi-user PPDU: the
 * entry is written in RU mode (its RU type and first 26-tone unit).  An
 * ru_size of TX_USER_NO_RU writes the plain series. */
void tx_send_rate_series_ru_write(const wal_pdev *pdev, uint8_t *d, uint32_t rix, uint32_t rc_flags, uint32_t slot,
                                  uint32_t ru_size, uint32_t ru_idx);
/* The signalling common field (HE-SIG-B, or EHT-SIG) of a multi-user
 * PPDU into descriptor d's 0x08A TLV: the subfields' low bytes from
 * payload byte 480, at 488 bit 31 with the subfield count (bits 0-3), the
 * centre 26-tone RU bits (8-9), the signalling MCS (16-19), bit 8 of
 * subfields 0-7 (20-27) and, for EHT-SIG, bit 28.  Nothing for a signalling of no subfield or
 * a descriptor without the TLV. */
void tx_send_ru_sig_write(uint8_t *d, const sched_ru_sig *sig);
void tx_send_patch_hdr_words(uint8_t *desc, uint32_t opt0, uint32_t opt1, uint32_t dur, uint32_t qval);
/* Puts a record taken by a post that failed back on its free list. */
void tx_send_release_tx_ppdu(seq_ctrl *seq, tx_ppdu *p);

/* ---- the MPDU fill --------------------------------------------------------------------------- */

uint32_t whal_xmit_user_data_fill(tx_ppdu *ppdu, user_info *u, void *repost, uint32_t slot);
uint32_t wal_tx_mpdu_scheduler_setup(user_info *u, tx_ppdu *ppdu, void *setup, uint32_t slot, seq_ctrl *seq,
                                     uint32_t flags);
uint32_t wal_tx_mpdu_subframe_limit(const user_info *u, const seq_ctrl *seq);

/* ---- MLO timing, response options and the management rate ------------------------------------ */

#define TX_MLO_T2_BASE_DEFAULT 16u
#define TX_MLO_T2_MU_EXTRA 100u
/* t2 of a non-trigger exchange: fes_type, the command's users, the peer's
 * link value (negative: no peer), the command's t2. */
uint32_t wal_tx_mlo_t2_duration(uint32_t fes_type, uint32_t cmd_users, int32_t peer_link_value, uint32_t cmd_t2);
/* The response options of a user's record words 3 to 5 (w[0] to w[2])
 * from the schedule command's flag words 1 and 2 and the sequence. */
void wal_tx_user_resp_opts(const seq_ctrl *seq, uint32_t w[3]);
/* The response duration of a user rate index: 97 or 349. */
uint32_t wal_tx_resp_duration(uint32_t rix);
/* The band of a channel: 0 2.4 GHz, 1 5 GHz, 2 6 GHz. */
uint32_t wal_tx_mgmt_band(uint32_t mhz);
/* The management rate code of each band (CCK 1 Mbit/s in 2.4 GHz, OFDM
 * 6 Mbit/s in 5 and 6 GHz), changeable by configuration. */
#define TX_MGMT_BANDS 3u
#define TX_MGMT_RATE_2G 0x0103u
#define TX_MGMT_RATE_5G 0x0003u
#define TX_MGMT_RATE_6G 0x0003u
#define TX_MGMT_RATE_OFDM 0x0003u
extern uint16_t g_tx_mgmt_band_rate_code[TX_MGMT_BANDS];
/* seq_ctrl_flags bit 1: the management rate applies to the sequence's
 * users (set by the post for command type 35). */
#define TX_SEQ_F_MGMT_RATE (1u << 1)
/* Rate flag bit 1 of the post's setup: the user goes at a fixed rate. */
#define TX_RATE_F_FIXED (1u << 1)
#define TX_RIX_NONE 0xFFFFu
/* The management rate of the user u of a PPDU on a channel of mhz MHz:
 * the band's rate code (a 2.4 GHz CCK code becomes OFDM 6 Mbit/s for a
 * user above 20 MHz).  When the sequence's management-rate flag is set,
 * and neither bit 13 of the TID's flags nor the sequence's bit 20, a user
 * whose rate index is still unset takes the code's rate index at 20 MHz
 * and *rate_flags gets TX_RATE_F_FIXED; otherwise that bit is cleared.
 * Returns the code. */
uint32_t wal_tx_mgmt_rate_setup(seq_ctrl *seq, const wal_tid *tid, uint16_t *rate_flags, uint32_t mhz, user_info *u);
/* The link index of the peer's own MAC (low two bits of the peer word)
 * set in the tx_ppdu link mask (state bits 4-9). */
void wal_tx_ppdu_link_mask_set(tx_ppdu *ppdu, uint32_t peer_word);

/* n of the fill: min(window, rate limit, 7) less what is placed (never
 * below 0), at most what is queued. */
uint32_t tx_send_fill_limit(const user_info *u, uint32_t placed, uint32_t queued);
/* The most MPDUs one PPDU's fill takes from the TID t of a user: the
 * limit above for a TID whose frames wait on its frame queue (seven, its
 * window credit when smaller, one without aggregation; never below one),
 * or the subframe limit's top (511) for a TID whose MSDU queues the TQM
 * manages; 0 for no TID.  The scheduler claims no more than this for
 * each PPDU of a command's first post (sched_algo_cmd_claims_release). */
uint32_t tx_send_fill_mpdus_max(const wal_tid *t);
/* Fills buffer entry idx of user's list for frame f (len bytes). */
void tx_send_mpdu_link_entry(void *desc, const wal_tid_frame *f, uint32_t user, uint32_t idx, uint32_t len,
                             uint32_t flag);
/* Takes the next packet number of a TID's 64-bit counter: false, with
 * nothing taken, once the counter has passed the 48 bits an MPDU-details
 * entry carries. */
bool tx_send_pn_take(uint64_t *ctr, uint64_t *out);
/* Encrypted MPDUs the fill refused for an exhausted counter. */
uint32_t tx_send_pn_refused(void);
/* Whether the fill numbers frame f from its TID's sequence counter: a
 * host frame does; a firmware frame and a frame that keeps its own
 * sequence fields do not. */
bool tx_send_frame_takes_tid_sn(const wal_tid_frame *f);
/* The counter the fill numbers t's host frames from instead of t's own:
 * for the non-QoS TID, its vdev's management sequence counter; null for
 * every other TID and for a vdev without a WLAN vdev. */
uint16_t *tx_send_mgmt_seq_ctr(const wal_tid *t);
/* Takes the next number of a shared 12-bit counter into *sn, atomically;
 * with want 0-4095 only when the counter stands at want (false, and the
 * counter unchanged, otherwise). */
bool tx_send_mgmt_seq_take(uint16_t *ctr, int32_t want, uint16_t *sn);
/* Takes n consecutive numbers of a shared 12-bit counter, atomically, and
 * returns the first. */
uint16_t tx_send_mgmt_seq_take_n(uint16_t *ctr, uint32_t n);
/* Gives back n numbers from first taken by tx_send_mgmt_seq_take_n when
 * no other frame took a number since (the counter unchanged otherwise). */
void tx_send_mgmt_seq_give_back(uint16_t *ctr, uint32_t first, uint32_t n);
/* Whether the TID's frames are older than its TTL. */
bool wal_tx_ttl_expired(const wal_tid *tid);
