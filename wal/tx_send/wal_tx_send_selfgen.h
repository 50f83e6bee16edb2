/*
 * Self-generated PPDUs: the frames the firmware writes itself inside a
 * transmit sequence (NDP announcements and NDPs, beamforming report polls,
 * block-ack requests, RTS and CTS-to-self, CF-End, Trigger frames, the
 * ranging frames, QoS Null, fill and template frames), their posting as
 * PPDU descriptors and their statistics.
 *
 * Road: the sequence post hands each command of kinds 0 to 34 to
 * tx_send_selfgen_post, which runs tx_send_post_selfgen_ppdu: room check
 * on the pdev's transmit descriptor ring, descriptor type by kind and
 * users, descriptor set-up, one frame per MPDU built into a buffer of the
 * pdev's selfgen MSDU pool (tx_send_selfgen_construct_pkt with the
 * builders of wal_tx_send_selfgen_frames.cpp and _trig.cpp), a copy of the
 * frame towards the host's PPDU statistics, the frame's control block, and
 * the post through the pdev's selfgen operations (post_to_hw, which counts
 * the posted PPDU in wal_tx_selfgen_count_posted).  On a hardware queue
 * the PPDU is built on a tx_ppdu record of its sequence: its schedule id
 * names the queue, the sequence's pool slot and the frame type, and it
 * joins the sequence's PPDU list, so the transmit status processor
 * matches its command status and FES train as for a data PPDU; the
 * completion DSR (or the sequence's release, when no completion comes)
 * gives its slot back through wal_tx_selfgen_ppdu_done.  Completions are
 * counted by wal_tx_selfgen_count_completion; the host's statistics
 * request (type 12) is answered by wal_tx_selfgen_stats_tlvs.
 *
 * Inputs: the sequence's selfgen part (wal_tx_selfgen_seq: the schedule
 * result's option words, modes and durations, and the users' peers and
 * uplink response details) is written by the scheduler side; templates
 * (kinds 24 and 25) come from other layers and the test switches from
 * host test commands: their lengths are bounded by the buffers they go
 * into.  Threads: one posting thread per pdev builds and counts; record
 * frees from other threads take the pdev's transmit mutex.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "whal/whal_xmit.h"

struct wal_pdev;
struct seq_ctrl;
struct tx_send_hwq;
typedef struct tx_send_hwq wal_txq;
struct tx_ppdu;
struct ring_if;
struct pool_mgr_pool;
struct pool_mgr_set;
struct wal_htt_stats_req;

/* ---- kinds and frame types ------------------------------------------------------- */

#define WAL_SELFGEN_KINDS 40u
#define WAL_SELFGEN_NDP_LEN 240u
#define TXSEND_FTYPE_NONE 63u
#define TXSEND_FTYPE_SGEN_NTBR_NDP 20u
#define TXSEND_FTYPE_SGEN_TBR_NDP 39u
/* Transmit frame type of a kind (63 above 39). */
uint32_t wal_tx_selfgen_ftype(uint32_t kind);
/* The kind of a frame type 2 to 43, or -1. */
int32_t wal_tx_selfgen_kind_of_ftype(uint32_t ftype);

/* Command word fields. */
#define SG_CMD_KIND(w) ((w)&0x3Fu)
#define SG_CMD_SOLICIT (1u << 7)
#define SG_CMD_USER(w) (((w) >> 8) & 0x3Fu)
#define SG_CMD_SUBMODE(w) (((w) >> 14) & 0xFu)
#define SG_CMD_DUR_VALID (1u << 19)
#define SG_CMD_DUR_IDX(w) (((w) >> 20) & 0x7u)
#define SG_CMD_SECOND_LIST (1u << 23)
#define SG_CMD_PROT(w) (((w) >> 24) & 0xFFu)

/* Trigger types (Common Info and the record's word bits 7-10). */
#define SG_TRIG_BASIC 0u
#define SG_TRIG_BFRP 1u
#define SG_TRIG_MUBAR 2u
#define SG_TRIG_MURTS 3u
#define SG_TRIG_BSRP 4u
#define SG_TRIG_RANGING 8u

/* ---- the sequence's selfgen part --------------------------------------------------- */

#define WAL_SELFGEN_MAX_USERS 37u
#define WAL_SELFGEN_BWS 5u
#define WAL_SELFGEN_REC_USERS 4u
/* Response-details tables by trigger type: Basic, MU-BAR, BFRP, BSRP. */
#define SG_RESP_BASIC 0u
#define SG_RESP_MUBAR 1u
#define SG_RESP_BFRP 2u
#define SG_RESP_BSRP 3u
#define SG_RESP_TABLES 4u

/* A user's expected uplink response for one trigger type. */
struct wal_tx_selfgen_resp {
    uint16_t rix;       /* rate-list index */
    uint8_t rate_code;  /* bits 0-3 MCS, 5-7 NSS - 1 */
    uint8_t bw;         /* bandwidth code */
    uint32_t len_word;  /* response length (bits 0-11), bit 14 */
    uint32_t flags;     /* bit 8, 14 FEC, 15-16 GI, 17 DCM, 19-20 LTF */
    uint8_t ru_start;   /* 7-bit RU index */
    uint8_t ru_size;    /* RU size code 0-15 */
    uint8_t byte;       /* the details' byte (response buffer byte 24) */
    int8_t target_rssi; /* dBm */
    uint8_t dur_idx;    /* target-duration index (command bits 20-22) */
    uint8_t ul_flags;   /* bit 0 the uplink flag */
    uint8_t ul_mu;      /* the uplink MU byte */
    uint8_t pad;
};

/* One user of the sequence: its peer and what the builders read of it. */
struct wal_tx_selfgen_user {
    uint8_t valid;
    uint8_t sounding_req;
    uint8_t ul_participant;
    uint8_t bw_sig; /* bandwidth-signalling flag */
    uint16_t aid;
    uint8_t nc;
    uint8_t bw_code; /* 0 = 20 ... 4 = 320 MHz */
    uint8_t addr[6];
    uint16_t sw_peer_id;
    uint8_t tid;
    uint8_t tid_ampdu_ok;
    uint16_t ssn;
    uint16_t ba_state;
    uint8_t snd_cap;   /* bits 0-1 refinements, 2-3 feedback kind, 3-4 MU */
    uint8_t snd_mode;  /* 2: MU sounding */
    uint8_t phy_class; /* 2, 3, 4 */
    uint8_t peer_cap;  /* bit 1 */
    uint8_t bfrp_fb;   /* non-zero: the BFRP asks for feedback */
    uint8_t partial_bw[WAL_SELFGEN_BWS];
    uint32_t ul_len_fixed; /* the vdev's fixed UL Length for this AID, 0 none */
    uint32_t resp_flags;   /* the user's flags word: bit 1 More Data, 2, 10, 24-26 */
    uint16_t tid_hw;       /* the TID's second half-word (bits 5-8) */
    uint16_t queue_value;  /* written by the QoS Null set-up */
    /* 802.11az context */
    uint8_t az_opt; /* bit 0 protected, 1 secure LTF, 2 report */
    uint8_t r2i_nsts, r2i_rep, i2r_nsts, i2r_rep;
    uint8_t rng_byte3; /* bits 0-2 repetitions, 3-5 ranging repetitions */
    uint16_t sac;
    uint8_t rng_token;
    uint8_t mac_pad;   /* Trigger Frame MAC Padding Duration code 0-3 of its HE MAC capabilities */
    uint16_t *ssn_ptr; /* Starting Sequence Control of its BAR or MU-BAR */
    /* The peer's uplink context word: bits 0-2 the missed-BSRP count,
     * 3-5 cleared with it, 6 the missing-report flag. */
    uint16_t ul_ctx_word;
    uint16_t pad2;
    volatile uint32_t *tid_flags; /* its TID's flags word (bit 2 excess retries), or none */
    const void *tid_mpduq;        /* its TID's hardware MPDU queue (DMA memory), or none */
    /* Early-receive-termination parameters of its uplink response (seven
     * fields, four thresholds, two bytes) and its peer's state. */
    uint8_t ert_field[7];
    uint8_t ert_thr[4];
    uint8_t ert_b[2];
    whal_xmit_ert_peer ert_peer;
    wal_tx_selfgen_resp resp[SG_RESP_TABLES];
};

/* The sequence's selfgen part: the schedule result's fields and the users. */
struct wal_tx_selfgen_seq {
    uint32_t tx_mode;
    uint32_t tx_mode2; /* the second list's */
    uint32_t opt1, opt2;
    uint8_t bw; /* the sequence's bandwidth code */
    uint8_t num_users;
    uint8_t num_users2;
    uint8_t token; /* sounding dialog token */
    uint8_t opt_byte;
    uint8_t single_user_trig;
    uint8_t cur_user;
    uint8_t trig_index; /* 4 bits */
    uint8_t secure_sounding;
    uint8_t mode_byte;
    uint8_t resp_bw, resp_bw2;
    /* The Basic Trigger's UL BW code + 1 when the host's manual trigger
     * gives it (its users' RUs then lie in that bandwidth); 0: the
     * sequence's bandwidth. */
    uint8_t host_ul_bw;
    uint8_t vdev_addr[6];
    uint8_t vdev_opmode; /* 0 access point, 1 station */
    uint8_t ack_n;       /* n of the Basic acknowledgement */
    uint16_t cb_value;   /* copied into each control block (bytes 40-41) */
    uint16_t rts_dur, prot_dur, extra_dur, padding;
    uint16_t pos_dur[WAL_SELFGEN_MAX_USERS];
    uint16_t target_dur[8]; /* µs, by target-duration index */
    uint16_t t4;            /* fill target time, 4 µs units */
    uint16_t max_trig_dur;
    uint16_t user_mask;
    uint16_t ctrl_rate_dbps; /* N_DBPS of the control response rate (OFDM) */
    uint8_t fill_rate_kind;  /* 0 VHT, 1 HE, 2 other */
    uint8_t fill_nss;        /* 3-bit field */
    uint16_t fill_dbps;
    uint8_t group_bar_peer[6];
    uint16_t ranging_token;
    uint32_t ranging_sta_info;
    uint8_t ranging_params[3];
    uint8_t link;
    uint32_t chain_mask;
    uint32_t pkt_power_q; /* per-packet power (quarter dB), 0 from the TPC log */
    struct wal_tx_selfgen_desc *rec;
    wal_tx_selfgen_user users[WAL_SELFGEN_MAX_USERS];
    uint8_t users2[WAL_SELFGEN_MAX_USERS]; /* second list: indexes into users */
};

/* ---- records ------------------------------------------------------------------------- */

struct wal_tx_selfgen_msdu {
    uint8_t pool_idx;
    uint8_t tid;
    uint16_t len;
    uint8_t *frame;
    uint8_t bw;
    uint8_t pad[3];
    uint32_t cap; /* bytes of the frame area */
};
static_assert(sizeof(void *) != 4 || offsetof(wal_tx_selfgen_msdu, bw) == 8, "the bandwidth byte follows the pointer");

/* Trigger parameter block of one bandwidth (12 bytes). */
struct wal_tx_selfgen_trig_params {
    uint16_t n_sym;
    uint16_t dur_trig;
    uint16_t dur_ack;
    uint16_t ul_len; /* UL Length in bits 4-15, N_LTF - 1 in 0-3 */
    uint16_t flags;  /* Common Info bits 0-6; SG_TRIG_PARAMS_VALID */
    uint16_t lsig_len;
};
/* Flag of a parameter block: a Trigger of the record was built at this
 * block's bandwidth, so the block and the users' words of that bandwidth
 * hold what it signalled. */
#define SG_TRIG_PARAMS_VALID (1u << 11)
static_assert(sizeof(wal_tx_selfgen_trig_params) == 12, "a parameter block is 12 bytes");

/* The selfgen record: word 0 the trigger word (bits 4-6, 7-10 trigger
 * type, 15-18 trigger index, 19 rides with data, 22), word 1 its pool
 * cookie (pool index | buffer id << 8), then as listed. */
struct wal_tx_selfgen_desc {
    uint32_t trig_word;
    uint32_t cookie;
    uint8_t num_users;
    uint8_t seq_byte;
    uint16_t rate_value;
    uint32_t id;
    wal_tx_selfgen_trig_params params[WAL_SELFGEN_BWS];
    uint8_t *user_buf[WAL_SELFGEN_REC_USERS];
};
#define WAL_SELFGEN_USER_BUF_LEN 32u

/* ---- the pdev's selfgen context ------------------------------------------------------ */

/* Operations the post path calls (recording doubles in tests). */
struct wal_tx_selfgen_ops {
    /* Posts the finished descriptor; counts it (wal_tx_selfgen_count_posted). */
    void (*post_to_hw)(wal_pdev *pdev, wal_txq *txq, tx_ppdu *ppdu, uint8_t *desc);
    /* Rate of the frame: the rate word the descriptor gets. */
    uint32_t (*rate_select)(wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t kind);
    /* Per-packet power (quarter dB) of the rate and chain mask; starts at 126. */
    int32_t (*tpc_log)(wal_pdev *pdev, uint32_t rate, uint32_t chain_mask);
    uint32_t (*coex_prio)(wal_pdev *pdev, uint32_t kind);
};

#define WAL_SELFGEN_COPY_RINGS 2u
#define WAL_SELFGEN_LINKS 4u
#define WAL_SELFGEN_STATS_WORDS 529u
#define WAL_SELFGEN_LINK_WORDS 265u
#define WAL_SELFGEN_TEMPLATES 7u

struct wal_tx_selfgen_link {
    uint8_t valid;
    uint8_t link_id;
    uint8_t pad[2];
    uint32_t stats[WAL_SELFGEN_LINK_WORDS];
};

struct wal_tx_selfgen_tmpl {
    const uint8_t *first;
    uint16_t first_len;
    uint8_t len; /* the length byte of frames 1..7 */
    uint8_t pad;
    uint32_t mode;
    const uint8_t *frames[WAL_SELFGEN_TEMPLATES];
};

struct wal_tx_selfgen_pdev {
    uint8_t valid;
    uint8_t mac_idx;
    uint8_t mac_id_byte;
    uint8_t capture_byte; /* bit 5 copies frames on MAC 0 */
    uint8_t token;
    uint8_t in_wow;
    uint16_t ranging_token;
    uint32_t feature; /* transmit feature configuration word */
    uint8_t feature_b10;
    uint8_t pad[3];
    pool_mgr_pool *msdu_pool;
    uint32_t msdu_elem;
    uint32_t msdu_count, rec_count; /* the pools' sizes */
    pool_mgr_pool *rec_pool;        /* the only pool of rec_set */
    pool_mgr_pool *ubuf_pool;
    pool_mgr_set *rec_set;
    volatile int32_t free_recs;
    ring_if *desc_ring;
    uint32_t desc_ring_id;
    uint32_t desc_reserve;
    volatile uint32_t ring_full[2];
    volatile uint32_t tx_events;
    uint32_t copy_ring_id[WAL_SELFGEN_COPY_RINGS];
    uint32_t copy_handle;
    uint8_t copy_ring_sel; /* the calling thread's ring */
    uint8_t pad2[3];
    uint8_t *fill_buf;
    uint32_t fill_len;
    wal_tx_selfgen_tmpl tmpl;
    uint16_t dur_tbl[16];
    uint16_t qos_null_cnt, group_bar_cnt, murts_cnt, fill_cnt, fill_frames;
    uint16_t murts_dflt;
    uint8_t band_5g; /* the PHY mode is a 5 or 6 GHz mode */
    uint8_t band_2g;
    uint8_t lower80_primary;
    uint8_t pad3;
    uint32_t chan_mhz_320;
    uint8_t gi_ltf_tbl[7];
    uint8_t stako_log;        /* logs the multi-link kickout probe's answers */
    uint8_t bsrp_miss_thresh; /* missed BSRPs that mark a missing report (0: 3) */
    uint8_t pad4[3];
    wal_tx_selfgen_ops ops;
    tx_ppdu *last_ppdu;
    uint8_t *last_desc;
    wal_txq *post_txq;           /* the hardware queue of the sequence being posted, or none */
    kora_mutex_t post_lock;      /* one sequence post at a time ("WLAN TAC0" and the transmit interrupt) */
    volatile uint32_t ppdu_busy; /* bit per PPDU slot in flight */
    uint32_t ppdu_none_free;     /* posts refused for want of a free slot */
    uint32_t stats[WAL_SELFGEN_STATS_WORDS];
    wal_tx_selfgen_link links[WAL_SELFGEN_LINKS];
};

/* Test switches (set by the host's unit-test commands); 0 means off. */
struct wal_tx_selfgen_test_sw {
    uint32_t aid_override;
    uint32_t dur_override;
    uint32_t ul_len_override;
    uint32_t cs_off;
    uint32_t spacing;
    uint32_t bar_pad_on;
    uint32_t bar_pad;
    uint32_t single_ss;
    uint32_t bsrp_dur;
    uint32_t preferred_ac;
    uint8_t tid_ac[4]; /* AC of TIDs 25 to 28 */
    /* The trigger failure counter: armed (state 1) for one trigger type
     * (0 Basic, 2 MU-BAR, 4 BSRP), done (2) once count reaches target. */
    uint32_t trig_fail_state;
    uint32_t trig_fail_type;
    uint32_t trig_fail_count;
    uint32_t trig_fail_target;
};
#define SG_TRIG_FAIL_ARMED 1u
#define SG_TRIG_FAIL_DONE 2u
extern wal_tx_selfgen_test_sw g_wal_tx_selfgen_test;

/* The selfgen context of a pdev (one per MAC index), never null for a
 * pdev of the soc. */
wal_tx_selfgen_pdev *wal_tx_selfgen_ctx(const wal_pdev *pdev);
/* Creates the pools (msdu_count buffers of msdu_bytes, rec_count records
 * with their per-user buffers) and sets the default operations.  False
 * when memory is short. */
bool wal_tx_selfgen_attach(wal_pdev *pdev, uint32_t msdu_count, uint32_t msdu_bytes, uint32_t rec_count);
/* The same context with its pools and descriptor blocks made at the
 * pdev's first self-generated post (a pdev that posts none allocates
 * nothing); a post that finds the soc arena short of them is refused. */
void wal_tx_selfgen_attach_deferred(wal_pdev *pdev, uint32_t msdu_count, uint32_t msdu_bytes, uint32_t rec_count);

/* The selfgen part of a sequence built from a schedule command: a part
 * of the pdev's table, filled from the sequence's users (peer address,
 * sw_peer_id, TID, the 20 MHz band's rate index), the first user's vdev
 * (address, access point or station) and the sequence's bandwidth.  The
 * AID, the starting sequence numbers, the TID MPDU queues, the uplink
 * response details and the schedule result's option words are not
 * filled: they stay 0.  False (seq->selfgen stays null, its self-generated
 * commands are refused) when the pdev has no selfgen context or every
 * part is taken.  The part goes back with the sequence element
 * (wal_tx_selfgen_seq_release from tx_seq_free). */
#define WAL_SELFGEN_SEQ_PARTS 8u
bool wal_tx_selfgen_seq_prepare(wal_pdev *pdev, seq_ctrl *seq);
void wal_tx_selfgen_seq_release(seq_ctrl *seq);
/* Rate-table index of the legacy rate self-generated PPDUs go out at
 * (OFDM 6 Mbit/s, one stream, 20 MHz) when no rate operation is set. */
uint32_t wal_tx_selfgen_default_rix(void);
/* The rate of the command's PPDU: the firmware-frame rate of its kind
 * (wal_rc_self_gen_rate_sched, with the addressed user's peer) at the
 * sequence's bandwidth; the rix, and its rc_flags in *rc_flags.  A kind
 * whose code has no row there takes the default rix on the sequence's
 * chain mask. */
uint32_t wal_tx_selfgen_rate(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t *rc_flags);

/* ---- 7.140: posting ------------------------------------------------------------------ */

uint32_t tx_send_post_selfgen_ppdu(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx);
uint32_t tx_send_post_selfgen_ppdu_active(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx);
uint32_t tx_send_post_selfgen_ppdu_wow(wal_pdev *pdev, tx_ppdu *ppdu, void *status, seq_ctrl *seq, uint32_t idx);
wal_tx_selfgen_msdu *tx_send_selfgen_get_msdu(wal_pdev *pdev);
/* Builds one frame into a new MSDU; null when the kind builds no frame it
 * can send (no record, a refused template). */
wal_tx_selfgen_msdu *tx_send_selfgen_construct_pkt(wal_pdev *pdev, tx_ppdu *ppdu, seq_ctrl *seq, uint32_t cmd,
                                                   uint16_t *fc, uint32_t mpdu_idx, uint32_t desc_type,
                                                   wal_tx_selfgen_seq *sg, wal_tx_selfgen_desc **rec);
/* The sequence's descriptor (taken from the pdev's pool when it has none:
 * null when the pool is empty or cannot be made) with the trigger type. */
#define WAL_SELFGEN_SEQ_USERS 0xFFu /* the record names the sequence's users */
wal_tx_selfgen_desc *wal_tx_selfgen_desc_alloc(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t eht, uint32_t trig_type,
                                               uint32_t users = WAL_SELFGEN_SEQ_USERS);
/* The users a Trigger command names, in order, as indexes into sg->users
 * (out holds WAL_SELFGEN_MAX_USERS): a BSRP (kinds 22 and 23) with
 * SG_CMD_SECOND_LIST takes the second list, the BSR poll combined with
 * the sequence's schedule command. */
uint32_t wal_tx_selfgen_cmd_users(const wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *out);
void wal_tx_selfgen_desc_free(wal_pdev *pdev, wal_tx_selfgen_desc *rec, uint32_t lock);
/* PPDU slots of a pdev: a self-generated PPDU holds one (its PPDU record,
 * its descriptor block, its frames) from the post until its completion
 * gives it back through wal_tx_selfgen_ppdu_done. */
#define WAL_SELFGEN_PPDUS 8u
#define WAL_SELFGEN_PPDU_MSDUS 16u
/* Gives back the slot of a completed self-generated PPDU: its descriptor
 * block, its frames to the selfgen MSDU pool and, for a caller's PPDU
 * record, the descriptor it carried before.  False (nothing done) when
 * ppdu is no self-generated PPDU in flight. */
bool wal_tx_selfgen_ppdu_done(wal_pdev *pdev, tx_ppdu *ppdu);
/* The descriptor of the Trigger a self-generated PPDU in flight carries,
 * handed over once (null after that, and for any other PPDU): the PPDU's
 * status names it.  Each Trigger's descriptor has one owner at a time:
 * the sequence while the frame is built, the PPDU's slot from the post,
 * then the status that names it (which hands it to the uplink trigger
 * completion or frees it); a slot given back still holding one frees it. */
wal_tx_selfgen_desc *wal_tx_selfgen_ppdu_trig_take(wal_pdev *pdev, const tx_ppdu *ppdu);
/* The bandwidth index (0 = 20 ... 4 = 320 MHz) of a self-generated PPDU
 * in flight, from its sequence; 0 for any other PPDU. */
uint32_t wal_tx_selfgen_ppdu_bw(wal_pdev *pdev, const tx_ppdu *ppdu);
/* Descriptors returned (tests, dumps). */
uint32_t wal_tx_selfgen_desc_freed(void);
/* The descriptor of a set-wide index (a receive status names it so), or
 * null past the pool's last descriptor; and a descriptor's index
 * (POOL_MGR_NO_INDEX for none). */
wal_tx_selfgen_desc *wal_tx_selfgen_desc_by_index(const wal_pdev *pdev, uint32_t index);
uint32_t wal_tx_selfgen_desc_index(const wal_pdev *pdev, wal_tx_selfgen_desc *rec);
/* The soc-wide record id counter (tests set it). */
void wal_tx_selfgen_set_rec_id(uint32_t v);
const wal_tx_selfgen_resp *wal_tx_selfgen_lookup_ul_user_details(uint32_t cmd, const wal_tx_selfgen_user *u);
/* The descriptor type of a kind for n users (feature word and option
 * words as the post reads them). */
uint32_t wal_tx_selfgen_desc_type(const wal_tx_selfgen_pdev *c, const wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t n);
/* Links the TID MPDU queues whose starting sequence numbers the MAC
 * writes into a BAR or MU-BAR (descriptor types 1 and 17 to 20); returns
 * the queues linked.  Nothing is linked with bit 23 of the feature word
 * or in WoW. */
uint32_t wal_tx_selfgen_setup_ssn_patch(wal_pdev *pdev, uint8_t *desc, uint32_t desc_type, wal_tx_selfgen_seq *sg,
                                        uint32_t cmd);
/* The number of users the PPDU of cmd addresses. */
uint32_t wal_tx_selfgen_addressed_users(const wal_tx_selfgen_seq *sg, uint32_t cmd);

/* ---- 7.141: announcement, poll and protection frames ----------------------------------- */

/* Every builder writes at most cap bytes and returns the length, or 0
 * when the frame does not fit. */
uint32_t wal_tx_selfgen_build_vht_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_he_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_eht_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_ntbr_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_tbr_ndpa(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_bfrp(wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_bar(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                  uint16_t *fc);
uint32_t wal_tx_selfgen_build_rts(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                  uint16_t *fc);
uint32_t wal_tx_selfgen_build_qos_null(wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_qos_data_fill(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd,
                                            wal_tx_selfgen_msdu *m, uint16_t *fc);
uint32_t wal_tx_selfgen_build_action_noack(wal_tx_selfgen_seq *sg, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_build_lmr_header(wal_tx_selfgen_seq *sg, uint32_t mpdu_idx, uint8_t *f, uint32_t cap,
                                         uint16_t *fc);
uint32_t wal_tx_selfgen_build_from_template(wal_pdev *pdev, uint32_t i, uint8_t *f, uint32_t cap, uint16_t *fc);
uint32_t wal_tx_selfgen_ntbr_sta_info(const wal_tx_selfgen_seq *sg);
uint32_t wal_tx_selfgen_sac_sta_info(const wal_tx_selfgen_user *u);
uint32_t wal_tx_selfgen_resp_len_mu(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot);
uint32_t wal_tx_selfgen_resp_len_su(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot);
/* The protection Duration of an RTS or MU-RTS for protection mode prot. */
uint32_t wal_tx_selfgen_prot_duration(const wal_pdev *pdev, const wal_tx_selfgen_seq *sg, uint32_t prot, uint32_t dflt);

/* ---- 7.142: Trigger frames ----------------------------------------------------------- */

uint32_t wal_tx_selfgen_build_trigger(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint8_t *f, uint32_t cap,
                                      uint16_t *fc);
uint32_t wal_tx_selfgen_ru_alloc_he(const wal_pdev *pdev, uint32_t bw, uint32_t size, uint32_t idx);
uint32_t wal_tx_selfgen_ru_alloc_eht(const wal_pdev *pdev, uint32_t bw, uint32_t size, uint32_t idx, uint32_t *ps160);
uint32_t wal_tx_selfgen_ul_target_rssi(int32_t r);
/* AP Tx Power of the Common Info; the error case (chain mask 0 or more
 * than 17 chains, bandwidth above 4) gives 20 (0 dB). */
uint32_t wal_tx_selfgen_ap_tx_power(wal_pdev *pdev, uint32_t rate, uint32_t chain_mask, uint32_t bw);
/* L-SIG length and the parameter block of one bandwidth, which it marks
 * SG_TRIG_PARAMS_VALID; returns the L-SIG length (always ≡ 1 mod 3 and
 * below 4096). */
uint32_t wal_tx_selfgen_compute_lsig_length(wal_pdev *pdev, wal_tx_selfgen_seq *sg, uint32_t cmd, uint32_t trig,
                                            wal_tx_selfgen_trig_params *out);
bool wal_chan_is_320_2(uint32_t mhz);
/* The padding of a trigger frame of *len bytes at f: the longest of
 * min_us and the users' MAC padding durations (code x 8 us; the override
 * replaces it when non-zero) at the trigger's rate_kbps, in 0xFF bytes
 * rounded to the nearest byte; the frame never grows past 261 bytes or
 * cap, and a frame already that long gets none.  Returns the bytes added. */
#define WAL_TRIG_MAX_LEN 261u
#define WAL_TRIG_PAD_CODE_US 8u
extern uint32_t g_wal_trig_pad_override_us;
uint32_t wal_trig_padding_fill(uint32_t rate_kbps, const uint8_t *pad_codes, uint32_t n_users, uint32_t min_us,
                               uint8_t *f, uint32_t *len, uint32_t cap);

/* ---- 7.143: statistics --------------------------------------------------------------- */

#define WAL_HTT_STATS_TYPE_SELFGEN 12u
void wal_tx_selfgen_count_posted(wal_pdev *pdev, uint32_t desc_word, const wal_tx_selfgen_seq *sg);
/* status_type 2 or 3; compl_word the user's or the fes_status's word. */
struct wal_tx_selfgen_compl {
    uint32_t type;
    uint32_t cmd;
    uint32_t entry_flags;
    uint32_t compl_word; /* user's completion word (type 2) */
    uint32_t fes_compl;  /* bits 27-31 code, 18-25 flush reason */
    uint32_t fes_w2;
    uint32_t fes_more;     /* bits 21-25 */
    uint32_t link;         /* link record index, 0xFF none */
    uint32_t user_ppdu_w1; /* second word of the user's PPDU record: bits 27-31 its code (type 2) */
};
void wal_tx_selfgen_count_completion(wal_pdev *pdev, wal_tx_selfgen_seq *sg, const wal_tx_selfgen_compl *st);
/* The PPDU feedback of a self-generated PPDU in flight: st (its cmd
 * taken from the PPDU's own command word) is counted against the
 * selfgen part of the sequence that posted it.  False, nothing counted,
 * for any other PPDU or once that sequence has let its part go. */
bool wal_tx_selfgen_ppdu_completed(wal_pdev *pdev, const tx_ppdu *ppdu, wal_tx_selfgen_compl *st);
/* The HTT statistics type whose producer is wal_tx_selfgen_stats_tlvs. */
#define WAL_TX_SELFGEN_HTT_STATS_TYPE 12u
void wal_tx_selfgen_stats_tlvs(wal_pdev *pdev, wal_htt_stats_req *req);
