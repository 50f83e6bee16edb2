/*
 * Frame-level services of the transmit path that the PPDU build calls:
 * the HE/EHT A-Control subfields of a frame's HT Control field and the
 * 28-byte HTT PPDU statistics TLV of a statistics record; and the MU EDCA
 * timers of a station vdev.
 *
 * MU EDCA: when an access point triggers the station, the category keeps
 * its MU EDCA parameters until its timer (the category's timer value x
 * 8000 us) runs out.  Triggers seen on other threads are counted (up to
 * 31) and only the first two of a run post message 105 to the pdev's MAC
 * thread, which restarts the timer and clears the count; a stop from
 * another thread is message 106.  The pdev's WMM block's mutex guards the
 * counts and timers; the timers run on the MAC thread.
 *
 * PPDU statistics: the producer of the pdev's PPDU statistics request ring
 * registers the ring (MAC 0's pdev only) and commits 12-byte entries
 * {kind, word, record}; "WLAN TAC0" signal 2 drains it
 * (tx_send_ppdu_stats_send), packing each record into a 28-byte HTT PPDU
 * statistics TLV of the statistics channel and releasing the record.
 *
 * tx_send_ht_ctrl_build runs wherever a PPDU is built ("WLAN TAC0", or the
 * transmit interrupt thread refreshing a trigger user's words); the
 * pending A-Control state it reads is the peer's, given by the caller.
 */
#pragma once

#include <cstdint>

/* A-Control Control IDs and the subfield length (Control ID included) in
 * bits. */
#define TX_ACTRL_TRS 0u
#define TX_ACTRL_OM 1u
#define TX_ACTRL_HLA 2u
#define TX_ACTRL_BSR 3u
#define TX_ACTRL_UPH 4u
#define TX_ACTRL_BQR 5u
#define TX_ACTRL_CAS 6u
#define TX_ACTRL_EHT_OM 7u
/* Bits of the pending mask: bit i stands for Control ID
 * [0, 2, 4, 5, 6, 7, 1, 3][i]. */
#define TX_ACTRL_P_TRS (1u << 0)
#define TX_ACTRL_P_HLA (1u << 1)
#define TX_ACTRL_P_UPH (1u << 2)
#define TX_ACTRL_P_BQR (1u << 3)
#define TX_ACTRL_P_CAS (1u << 4)
#define TX_ACTRL_P_EHT_OM (1u << 5)
#define TX_ACTRL_P_OM (1u << 6)
#define TX_ACTRL_P_BSR (1u << 7)

/* A peer's pending A-Control subfields and their values. */
struct tx_send_actrl {
    uint32_t pending; /* bit per subfield as above */
    uint16_t om_ctrl; /* 12-bit OM control */
    uint8_t eht_om;   /* 3-bit EHT OM */
    uint8_t pad;
};

/* Writes the pending subfields that fit, from the lowest pending bit, into
 * *ht from bit 2 (bits 0 and 1, the variant, are not written) and returns
 * the hardware insertion flags: OM position x 2048, 0x400 + offset x 1024
 * for a UPH the MAC fills, (ac + 1) x 16384 for a BSR the MAC inserts.
 * OM and EHT OM are skipped for frame type 12; UPH is written for frame
 * type 16, or 12 without a pending BSR.  A subfield longer than the bits
 * left ends the walk.  TRS, HLA, BQR and CAS are not built here: their
 * pending bits are cleared with an error trace.  *pos_out receives the
 * offset after the last subfield. */
uint32_t tx_send_ht_ctrl_build(tx_send_actrl *st, uint32_t frame_type, uint32_t ac, uint32_t *ht, uint32_t *pos_out);

/* A PPDU statistics record of the pdev's statistics ring. */
struct tx_ppdu_stats_rec {
    const uint16_t *rate; /* the user's rate word, or none */
    uint32_t ppdu_word;
    uint32_t field32;
    uint16_t cnt[6]; /* counters 1 to 6 */
    uint16_t user;   /* 6-bit user field */
    uint16_t pad;
    volatile uint32_t in_use;
};
/* Fills words 1 to 6 of the 28-byte HTT PPDU statistics TLV from rec
 * (word 0, the TLV header, and bits 21-31 of word 4 keep what the TLV's
 * allocation wrote), little-endian bytes. */
void tx_send_ppdu_stats_tlv_fill(const tx_ppdu_stats_rec *rec, uint8_t tlv[28]);

/* The classify bank of a key's classify value: the bank id (bits 1 and 2)
 * and, in *flag, bit 0.  A value with any of bits 3 to 8 set names a bank
 * outside the MAX_NUM_CLASSIFY_BANKS banks and stops the image. */
#define MAX_NUM_CLASSIFY_BANKS 4u
uint32_t tx_send_classify_bank(uint32_t value, uint32_t *flag);

/* ---- the head frame of a TID ---------------------------------------------------------------- */

struct wal_pdev;
struct wal_tid;
/* What tx_send_tid_peek_head tells of a TID's first frame.  flags bits
 * 0-4: the frame's MSDU flags bits 11, 13 (own sequence), 10 (firmware
 * frame), 14 (needs a packet number) and 12 (bit 4 only for a TID with bit
 * 6 of its flags byte). */
struct tx_send_head {
    uint32_t flags;
    const void *desc; /* a firmware frame's local-frame descriptor, else its MSDU descriptor */
    uint16_t fc;      /* with flags bit 2: the halfword at byte 32 of the descriptor (its frame control) */
    uint16_t pad;
};
#define TX_HEAD_F_LOCAL (1u << 2)
/* The first frame of a TID whose frames wait on the firmware's frame queue,
 * marked as described under the TID's mutex (bit 26 of its MSDU
 * descriptor's fourth word, the mark that keeps a later send-N frame
 * behind it): 1 with *out filled, 0 for an empty queue.  The queue
 * manager's head buffer of a TQM-held TID is not read: 0. */
uint32_t tx_send_tid_peek_head(wal_pdev *pdev, wal_tid *tid, tx_send_head *out);

/* ---- the key entry of a frame (wal_tx_key_desc.cpp) -------------------------------------------- */

struct wal_soc;
struct wal_peer;
struct wal_pdev;
struct wal_key_rec;
struct wal_tid_frame;
/* Flags of a frame's key choice: its flags byte asks for encryption with
 * bit 0 or 5; bit 12 names the peer's second pairwise entry; bits 13-14
 * the link of a multi-link peer; bit 15 the link's own classify bank. */
#define TX_KEY_F_ENCRYPT (1u << 0)
#define TX_KEY_F_ENCRYPT_ALT (1u << 5)
#define TX_KEY_F_ALT_ENTRY (1u << 12)
#define TX_KEY_F_LINK_SHIFT 13
#define TX_KEY_F_LINK_BANK (1u << 15)
/* The key entry a frame is enciphered with (its virtual address), or none:
 * none for a frame whose flags byte asks for no encryption; the vdev's
 * group entry for a group frame with its group permission ("Received GTK
 * frame for Qpeer=%p, but PTK not set" first when the peer's key state
 * says so) and for the other combinations; a unicast frame's pairwise
 * entry, through tx_send_mlo_key_addr for a multi-link peer (link_a: the
 * MAC id of the link whose key is installed, link_b: its index-16 entry).
 * A unicast frame whose peer has no pairwise entry gets none with an error
 * trace: the caller drops it.  frame is the caller's, for the trace. */
void *tx_send_frame_key_desc(wal_soc *soc, const wal_tid_frame *frame, wal_peer *peer, uint32_t key_idx, uint32_t group,
                             uint32_t group_ok, uint32_t flags, uint32_t link_a, uint32_t link_b);
/* The bus address of a multi-link peer's key entry on link (flags bits
 * 13-14) for key index key_idx (0-7 or 16; use_idx16: index 16's entry),
 * installed first when the record's entry is zero (classify banks: the
 * record's own mask, else 1 << link with flags bit 15, else 3); 0 none. */
uint64_t tx_send_mlo_key_addr(wal_pdev *pdev, wal_peer *peer, wal_key_rec *rec, uint32_t key_idx, uint32_t use_idx16,
                              uint32_t flags);

/* ---- MU EDCA timers ---------------------------------------------------------------------------- */

struct wal_vdev;
struct wal_pdev;
#define TX_SEND_MU_EDCA_START_MSG_ID 105u
#define TX_SEND_MU_EDCA_STOP_MSG_ID 106u
#define TX_SEND_MU_EDCA_COUNT_MAX 31u
#define TX_SEND_MU_EDCA_UNIT_US 8000u
void tx_send_mu_edca_trigger(wal_vdev *vdev, uint32_t ac);
/* mask bits 0-3 name categories 1, 0, 2, 3. */
void tx_send_mu_edca_stop(wal_pdev *pdev, uint32_t mask);
void tx_send_mu_edca_start_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void tx_send_mu_edca_stop_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* How the messages reach the MAC thread (tests count them). */
extern uint32_t (*g_tx_send_mu_edca_post)(wal_pdev *pdev, uint32_t msg_id, uint32_t word);
/* Per pdev and category: when the timer was armed and ran out (ms), and
 * the state (2 once stopped). */
struct tx_send_mu_edca_state {
    uint32_t armed_ms[4];
    uint32_t stopped_ms[4];
    uint8_t state[4];
};
tx_send_mu_edca_state *tx_send_mu_edca_state_get(const wal_pdev *pdev);

/* ---- PPDU statistics export ------------------------------------------------------------------- */

struct ring_if;
#define TX_PPDU_STATS_KIND 0u
#define TX_PPDU_STATS_SIG 2u /* "WLAN TAC0" */
#define TX_PPDU_STATS_TLV_BYTES 28u
#define TX_PPDU_STATS_TLV_TAG 28u /* the TLV's tag in the HTT header */
/* An entry of the request ring (12 bytes). */
struct tx_ppdu_stats_req {
    uint32_t kind; /* TX_PPDU_STATS_KIND */
    uint32_t word;
    tx_ppdu_stats_rec *rec;
};
static_assert(sizeof(void *) != 4 || sizeof(tx_ppdu_stats_req) == 12, "a request is 12 bytes");
/* Names ring as pdev's request ring (MAC 0's pdev only; others are
 * refused with 0) and binds "WLAN TAC0" signal 2 to the pdev. */
uint32_t tx_send_ppdu_stats_ring_set(wal_pdev *pdev, ring_if *ring);
/* "WLAN TAC0" signal 2: every pending entry is consumed; a PPDU statistics
 * entry becomes a TLV unless the HTT ring is full ("Dropped ppdu stats due
 * to full HTT RING") or no TLV can be had ("Dropped ppdu stats due to full
 * QHEAP"); its record's in-use word is cleared in every case.
 * The ring's read index then moves past them.  Returns 0. */
uint32_t tx_send_ppdu_stats_send(wal_pdev *pdev);

/* ---- self-generated frame counters and the scheduler's debug byte --------------------------- */

/* The MAC's self-generated frame counters as the dump logs them. */
struct tx_hwselfgen_stats {
    uint32_t flush, underflow, phy_abort;
    uint32_t cts, ack, ba, qboost, pspoll, uapsd, cbf;
    uint32_t ax_su_trig, ax_wildcard_trig, ax_unassoc_wildcard_trig, mu_ul_resp_to_resp;
};
/* Logs the counters, one line each, after their two heading lines. */
void wal_tx_hwselfgen_stats_dump(const tx_hwselfgen_stats *counters);
/* The scheduler's debug byte (the scheduler test command sets it). */
void tx_send_sched_dbg_set(uint32_t value);
uint8_t tx_send_sched_dbg_get(void);
