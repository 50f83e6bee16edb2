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

#define SCHED_PKTLOG_TYPE 25u
#define SCHED_PKTLOG_EN 0x2u
#define SCHED_PKTLOG_REC_MASK_DFLT 0x6FDFu

/* Record subtypes. */
#define SCHED_PKTLOG_TID_REG 0u
#define SCHED_PKTLOG_ELIG 7u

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
