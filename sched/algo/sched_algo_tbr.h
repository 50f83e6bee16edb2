/*
 * Trigger-based ranging service periods: the scheduler's copy of each
 * ranging peer's availability windows.  A peer that ranges with the access
 * point in the trigger-based mode of 802.11az gets one ranging SP at a
 * time, derived from the periodicity and last window start of its 11az
 * context; the pdev keeps its ranging peers in a list ordered by SP start.
 * While a peer's SP overlaps a TWT queue's slot window its management TID
 * (17) is offered to that queue's uplink master sort, ahead of the TWT
 * peers, and its eligibility follows the SP's edges.
 *
 * Registration and removal arrive as scheduler requests 18 and 19
 * (message 75) and, like the TWT timer that advances ended SPs, run on
 * "WLAN_SCHED0"; no lock is taken.  The ranging mark of a TID is changed
 * atomically because other threads read the TID's state words.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct sched_pdev_ctxt;
struct sched_txq_ctxt;
struct sch_result;

#define TBR_PS_IN_LIST (1u << 0)
#define TBR_PS_PARITY (1u << 1)
/* status: bit 7 served in this slot; above 63 the peer counts as done. */
#define TBR_STATUS_SERVED 0x80u
#define TBR_STATUS_DONE_ABOVE 63u
struct tbr_peer_state {
    uint64_t sp_start; /* TSF microseconds */
    uint64_t sp_end;
    wal_peer *next;
    wal_peer **prev;
    wal_tid *mgmt_tid; /* TID 17 */
    uint8_t status;
    uint8_t list_flags; /* TBR_PS_* */
    uint16_t seqs_done; /* ranging sequences completed since registration */
};

struct sched_tbr_cfg {
    uint64_t sp_duration_us; /* 10240 */
};
extern sched_tbr_cfg g_sched_tbr_cfg;
void sched_tbr_cfg_reset(void);

#define SCHED_TBR_STATES 128u
#define TBR_MGMT_TID 17u

/* The peer's state (none while it is not registered). */
tbr_peer_state *tbr_peer_state_of(const wal_peer *peer);
/* 1 when tid is the management TID of a registered ranging peer: it
 * stands for its peer in the TWT queues' uplink sorts, so it stays
 * registered without frames (no idle sweep, no deactivation). */
uint32_t tbr_is_ranging_mgmt_tid(const wal_tid *tid);
/* Request 18 and 19 on "WLAN_SCHED0". */
void tbr_peer_register(wal_peer *peer);
void tbr_peer_unregister(wal_peer *peer);
void tbr_get_next_unified_sp(wal_peer *peer);
void tbr_sched_peer_list_insert(wal_peer *peer);
void tbr_sched_peer_list_remove(wal_peer *peer);
void tbr_peer_state_free(wal_peer *peer);
/* The TWT timer's ranging pass: clears the served marks at a slot switch,
 * moves every ended SP on and re-inserts its peer; 1 when a ranging SP
 * reaches into [now, win_end]. */
uint32_t tbr_sched_timer_pass(sched_pdev_ctxt *ctx, uint64_t now, uint64_t win_end, uint32_t slot_switch);
/* 1 when ranging takes the pass of a TWT queue's list build (dir 0 DL,
 * 1 UL). */
uint32_t tbr_construct_cl_super_cycle(sched_txq_ctxt *q, sch_result *res, uint32_t dir);
void tbr_sched_eligibility_adjust(sched_txq_ctxt *q, wal_tid *tid, uint32_t *code, const sch_result *res);
/* The schedule type of the ranging sequence. */
#define TBR_SEQ_TYPE 17u
/* A completed command of a TWT queue for tid: a ranging sequence
 * (TBR_SEQ_TYPE) of a ranging peer's management TID marks the peer served
 * in this slot, so its SP is not served again before the timer's next slot
 * switch clears the mark. */
void tbr_sched_cmd_completed(wal_tid *tid, uint32_t seq_type);
/* The bandwidth of a trigger-based ranging result (mode 12): the ranging
 * bandwidth choice over the pdev's operating bandwidth and the first
 * user's 802.11az maximum bandwidth (the operating one when it has no
 * ranging context); the result's bandwidth mask becomes the chosen
 * bandwidth's bit, which is returned (0-4). */
uint32_t tbr_result_bw_select(sched_txq_ctxt *q, sch_result *res);
/* Forgets every state (tests). */
void sched_tbr_reset(void);
