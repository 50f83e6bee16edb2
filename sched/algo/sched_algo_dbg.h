/*
 * The scheduler's debug output: type-25 packet-log records, the result
 * history ring, the latency statistics dump and the send-BAR dummy
 * completion.
 *
 * Every record builder first tests the packet-log enable (bit 1 of
 * pktlog_flags) and its own gate bit of rec_mask, so a disabled packet
 * log costs two loads; a record the packet log has no room for is counted
 * in the pdev's pktlog_dropped and nothing else changes.
 */
#pragma once

#include <cstdint>

#include "sched/sched_algo_trigger.h"

struct wal_pdev;
struct wal_tid;
struct ring_if;
struct wal_peer;

#define SCHED_PKTLOG_TYPE 25u
#define SCHED_PKTLOG_EN 0x2u
#define SCHED_PKTLOG_REC_MASK_DFLT 0x6FDFu

/* Record subtypes. */
#define SCHED_PKTLOG_TID_REG 0u
#define SCHED_PKTLOG_SCHED_DONE 2u
#define SCHED_PKTLOG_CANDS 3u
#define SCHED_PKTLOG_RESULT 4u
#define SCHED_PKTLOG_CONTS 5u
#define SCHED_PKTLOG_ELIG 7u
#define SCHED_PKTLOG_MODES 12u
#define SCHED_PKTLOG_USER_TX 15u

/* The most candidates, containers and users records carry. */
#define SCHED_PKTLOG_CANDS_MAX 255u
#define SCHED_PKTLOG_CONTS_MAX 10u
#define SCHED_PKTLOG_USER_TX_MAX 16u
#define SCHED_PKTLOG_USER_TX_BYTES 16u

/* The most containers an eligibility record carries. */
#define SCHED_PKTLOG_ELIG_MAX 195u

struct sched_algo_dbg_cfg {
    uint8_t pktlog_flags; /* bit 1: the scheduler writes packet-log records (off by default) */
    uint32_t rec_mask;    /* a gate bit per record subtype */
};
extern sched_algo_dbg_cfg g_sched_dbg_cfg;
void sched_algo_dbg_cfg_reset(void);

/* One container of an eligibility pass, packed: bits 0-9 sw_peer_id,
 * 10-17 eligibility code, 18-22 TID number, 23-25 uplink type. */
uint32_t sched_algo_pktlog_elig_entry(uint32_t sw_peer_id, uint32_t code, uint32_t tid_num, uint32_t ul_type);
/* Whether the eligibility record would be built (packet log and gate). */
bool sched_algo_pktlog_elig_on(void);
/* The eligibility record of one pass: entries[0 .. min(total, 195)),
 * total containers of which eligible passed, the AC and the list type
 * (dl 1 for the downlink list).  Returns 1 when the record was posted. */
uint32_t sched_algo_pktlog_elig(sched_pdev_ctxt *ctx, const uint32_t *entries, uint32_t total, uint32_t eligible,
                                uint32_t ac, uint32_t dl);
/* The TID registration record under its event code. */
#define SCHED_PKTLOG_EV_REG 1u
#define SCHED_PKTLOG_EV_UNREG 2u
uint32_t sched_algo_pktlog_tid_reg(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t event);

/* Subtype 2, a completed schedule (8 bytes): byte 0 txq id, byte 1 the
 * queue's schedule counter, bits 16-31 the completion value; word 1 bits
 * 0-15 the ATF offset, 16-23 the hardware sequence type, 24-31 users. */
struct sched_pktlog_done {
    uint8_t txq_id, sched_cnt;
    uint16_t compl_val;
    uint16_t atf_off;
    uint8_t seq_type, n_users;
};
uint32_t sched_algo_pktlog_sched_done(sched_pdev_ctxt *ctx, const sched_pktlog_done *d);

/* Subtype 3, a candidate list (4 + 16 x n): byte 0 n, byte 1 the list's
 * mode tag; per candidate word 0 sw_peer_id | TID << 16, word 1 the
 * queued value | NSS class << 16 | uplink BSR << 19 (set from the first
 * candidate whose uplink state has bit 2 on), word 2 the metric x 10000
 * (truncated), word 3 queued bytes.  At most SCHED_PKTLOG_CANDS_MAX. */
struct sched_pktlog_cand {
    uint16_t sw_peer_id;
    uint8_t tid_num;
    uint16_t queued;
    uint8_t nss_class;
    uint32_t ul_state;
    float metric;
    uint32_t bytes;
};
uint32_t sched_algo_pktlog_cands(sched_pdev_ctxt *ctx, uint32_t mode_tag, const sched_pktlog_cand *c, uint32_t n);

/* Subtype 4, a built result (8 + 8 x users written): byte 0 users, byte
 * 1 transmit mode, byte 2 the bandwidth's 26-tone units of the last user
 * (0 when it has no HE or EHT rate), bits 24-27 the sum of the users'
 * streams for modes 1 and 2, bit 28 ATF active; word 1 the pass counter
 * | pdev flags << 16 | vdev flags << 20.  Per user word 0 sw_peer_id |
 * TID << 16 | RU 26-tone units << 24 (0 without HE or EHT rate), word 1
 * NSS + 1 | (with ATF) group << 4 | explicit << 8 | user-record flags << 9
 * | peer flags << 11.  Users above bandwidth index 4 are skipped. */
struct sched_pktlog_user {
    uint16_t sw_peer_id;
    uint8_t tid_num;
    uint8_t he_eht;
    uint8_t ru26;    /* the user's RU (or bandwidth) in 26-tone units */
    uint8_t bw_ru26; /* the user's bandwidth in 26-tone units */
    uint8_t nss;     /* streams - 1 */
    uint8_t atf_grp, atf_explicit;
    uint8_t urec_flags; /* 2 bits */
    uint8_t peer_flags; /* 4 bits */
    uint8_t bw_idx;
};
struct sched_pktlog_res {
    uint8_t tx_mode;
    uint8_t atf_active;
    uint16_t pass_cnt;
    uint8_t pdev_flags, vdev_flags; /* 4 bits each */
};
uint32_t sched_algo_pktlog_result(sched_pdev_ctxt *ctx, const sched_pktlog_res *r, const sched_pktlog_user *u,
                                  uint32_t n);

/* Subtype 5, a container list (4 + 8 x n): n = min(total, 10) in bits
 * 0-15; per container sw_peer_id | TID << 16, then the queued frames. */
struct sched_pktlog_cont {
    uint16_t sw_peer_id;
    uint8_t tid_num;
    uint32_t frames;
};
uint32_t sched_algo_pktlog_conts(sched_pdev_ctxt *ctx, const sched_pktlog_cont *c, uint32_t total);

/* Subtype 12, a transmit-mode evaluation (8 + 8 x qualified), gated only
 * by the packet-log bit: byte 0 the qualified modes, byte 4 the pdev's
 * uplink MU count; per qualified mode in the given order word 0 its
 * candidates | mode << 8, word 1 the low word of its total duration. */
struct sched_pktlog_mode {
    uint8_t qualified;
    uint8_t cand_cnt;
    uint8_t tx_mode;
    uint64_t dur;
};
uint32_t sched_algo_pktlog_modes(sched_pdev_ctxt *ctx, uint32_t ul_mu_cnt, const sched_pktlog_mode *m, uint32_t n);

/* Subtype 15, per-user transmit records (12 + 16 x n, at most 16): word 0
 * n, word 1 TID | sw_peer_id << 8 (10 bits), word 2 product, then each
 * user's 16 bytes as given. */
uint32_t sched_algo_pktlog_user_tx(sched_pdev_ctxt *ctx, uint32_t tid_num, uint32_t sw_peer_id, uint32_t product,
                                   const uint8_t (*users)[SCHED_PKTLOG_USER_TX_BYTES], uint32_t n);

/* The records of a QoS pass from the queue's state: the downlink and
 * uplink candidate lists (subtype 3) and the master-sort container lists
 * (subtype 5) that are not empty. */
struct sched_txq_ctxt;
void sched_algo_pktlog_qos_lists(sched_txq_ctxt *q);
/* The result record (subtype 4) of a built QoS result. */
struct sch_result;
void sched_algo_pktlog_result_of(sched_pdev_ctxt *ctx, const sch_result *res);
/* The mode-evaluation record (subtype 12) of list (0 downlink: modes 0-5,
 * 1 uplink: modes 6-13) from the pass's mode-candidate table. */
void sched_algo_pktlog_modes_of(sched_pdev_ctxt *ctx, uint32_t list);

/* The TID trace record (28 bytes, category 3) in the debug trace ring;
 * its module word is (code << 8 & 0x1F00) | (subcode << 16 & 0x0FFF0000)
 * | (pdev id << 28) | 11.  Bytes: 0 TID number, 1 AC | txq id << 4, 2-3
 * the queue's command count + its registered TIDs x 256, 4-5 sw_peer_id,
 * 8-15 the time in us, 16-19 the TID's second flag word, 20-23 the
 * queue's commands in flight and pending (16 bits each), 24-27 the TID's
 * pending commands. */
#define SCHED_TRACE_MODULE 11u
#define SCHED_TRACE_CATEGORY 3u
#define SCHED_TRACE_TID_BYTES 28u
uint32_t sched_algo_trace_word(uint32_t code, uint32_t subcode, uint32_t pdev_id);
void sched_algo_trace_tid(sched_pdev_ctxt *ctx, const sched_txq_ctxt *q, const wal_tid *tid, uint32_t code,
                          uint32_t subcode);

/* Trace codes beside the registration events (1 and 2): a trigger the
 * scheduler thread took (sub-code: its source flags), the TWT record and
 * the MAC-migration record (sub-code 15). */
#define SCHED_TRACE_CODE_TRIGGER 4u
#define SCHED_TRACE_CODE_TWT 5u
#define SCHED_TRACE_CODE_MIGRATION 6u
#define SCHED_TRACE_SUB_MIGRATION 15u
#define SCHED_TRACE_TWT_BYTES 16u
#define SCHED_TRACE_MIGRATION_BYTES 16u
/* The TWT record: bytes 0-1 sw_peer_id, 2-3 the TWT flags, 4 and 5 the
 * TWT TIDs of service periods 0 and 1, 6 the txq id, 8-11 the pending
 * count, 12-15 the link flags. */
void sched_algo_trace_twt(sched_pdev_ctxt *ctx, uint32_t sw_peer_id, uint32_t twt_flags, uint32_t sp0_tid,
                          uint32_t sp1_tid, uint32_t txq_id, uint32_t pending, uint32_t link_flags, uint32_t subcode);
/* The MAC-migration record: the three argument words, then the pdev id. */
void sched_algo_trace_mac_migration(sched_pdev_ctxt *ctx, const uint32_t args[3]);

/* Appends a built result to the pdev's history (users above the row's
 * room are not kept); the write index then moves on modulo 15. */
void sched_algo_result_hist_add(sched_pdev_ctxt *ctx, uint32_t tx_mode, const sched_result_hist_user *users,
                                uint32_t n_users);

/* A latency statistics block: six 16-bit bins per latency. */
#define SCHED_LATENCY_BINS 6u
struct sched_latency_stats_blk {
    uint16_t sched_latency[SCHED_LATENCY_BINS];
    uint16_t rtxop_sched_latency[SCHED_LATENCY_BINS];
    uint16_t tid_reg_latency[SCHED_LATENCY_BINS];
    uint32_t tid_registered;
    uint32_t tid_unregistered;
};
void sched_algo_latency_stats(const sched_latency_stats_blk *s);

/* The send-BAR completion the unit-test command passes: counts its calls
 * and logs the count with the result. */
extern uint32_t g_sendbar_dummy_calls;
void wal_sendbar_dummy_completion(void *arg, uint32_t result);

/* The scheduler's outgoing ring index (0-3) of the pdev; runs on the
 * pdev's scheduler thread only.  Null for an index beyond the rings. */
ring_if *sched_algo_out_ring_get(wal_pdev *pdev, uint32_t index);

/* The A-MSDU sizes of every HT, VHT, HE and EHT rate of one to four
 * streams up to 160 MHz, at each guard interval its row has (HT two;
 * four-stream rows not the second): per entry "AMSDU_DEBUG_CALC" gives the
 * MSDUs per MPDU that make 64 and 128 MPDUs fill the longest PPDU of
 * 1500-byte MSDUs and "AMSDU_DEBUG_TBL" what the aggregation routine
 * takes for them, each at most 7 or, with peer_flag, the peer's A-MSDU
 * limit of TID 0 (a peer without TID 0 keeps 7).  Pauses SCHED_AMSDU_PAUSE_US after each entry and
 * returns the entries logged. */
#define SCHED_AMSDU_PPDU_US 5484u
#define SCHED_AMSDU_MSDU_BYTES 1500u
#define SCHED_AMSDU_MAX_MSDUS 7u
#define SCHED_AMSDU_NSS_MAX 4u
#define SCHED_AMSDU_PAUSE_US 200u
uint32_t sched_algo_dbg_amsdu_tbl(wal_pdev *pdev, wal_peer *peer, uint32_t peer_flag);

/* A debug buffer of bytes from the soc arena (arena 3); never freed. */
void *sched_algo_dbg_alloc(uint32_t bytes);
