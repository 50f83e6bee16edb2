/*
 * Service classes: the soc-wide class table, its printer, the binding of
 * classes to peers' TIDs and MSDU queues, the per-TID latency derivation
 * and the host's HTT class messages (sawf_htt.cpp).
 *
 * The table is created once (sawf_init, from the WLAN init or the soc
 * attach, whichever runs first).  The host's class messages arrive on
 * "WLAN_HIF"; the WAL monitor reads the per-TID flags on "WLAN_SCHED0".
 * The per-peer and per-queue class state lives in tables of this module
 * keyed by sw_peer_id, TID and MSDU-queue information index.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx.h"

struct wal_tid;

#define SAWF_CLASS_NONE 0xFFu
/* Peers and TIDs the per-peer tables hold. */
#define SAWF_PEERS 4096u /* every sw_peer_id a soc can hand out (WAL_PEER_MAX_SW_PEER_ID) */
#define SAWF_TIDS 24u

/* sawf_flags bits of a TID. */
#define SAWF_F_QUEUE_CLASS 0x01u
#define SAWF_F_DELAY_BOUND 0x02u
#define SAWF_F_LOW_LATENCY 0x04u
#define SAWF_F_MIN_THRUPUT 0x10u
#define SAWF_F_TIER_SHIFT 5
#define SAWF_F_TIER_MASK 0xE0u

/* Out-byte bits of the per-TID derivation. */
#define SAWF_OUT_DELAY_BOUND 0x01u
#define SAWF_OUT_LOW_LATENCY 0x02u
#define SAWF_OUT_UNTIERED 0x04u
#define SAWF_OUT_TIER_SHIFT 3
#define SAWF_OUT_MIN_THRUPUT 0x40u

/* Creates the table, its lock and the HTT registrations once. */
void sawf_init(void);
/* Classes in use: the soc's configured maximum, at most 255 (255 with no
 * soc). */
uint32_t sawf_svc_class_max(void);
/* The record of a class id below the maximum, else null. */
wal_sawf_svc_class *sawf_svc_class_get(uint32_t id);
void sawf_svc_class_print(void);
void sawf_dump_disabled_sched_modes(uint32_t id, uint8_t modes);

/* Apply (remove 0) or remove a class on a peer's TID 0-15 or 23. */
void sawf_svc_class_apply(uint32_t sw_peer_id, uint32_t tid, uint32_t class_id, bool remove);
/* The per-TID derivation of a class: returns the tier (0 strictest, 4
 * none) and sets *out when given. */
uint32_t sawf_tid_derive(uint32_t sw_peer_id, uint32_t tid, uint32_t class_id, uint8_t *out);

/* The configured class a TID's software MSDU queue of qtype (0-4)
 * carries, or SAWF_CLASS_NONE. */
uint32_t sawf_tid_msduq_class(wal_tid *t, uint32_t qtype);
/* Per-peer and per-TID state (0xFF and 0 for ids outside the tables). */
uint8_t sawf_peer_tid_class(uint32_t sw_peer_id, uint32_t tid);
uint8_t sawf_tid_flags(uint32_t sw_peer_id, uint32_t tid);
void sawf_tid_flags_set(uint32_t sw_peer_id, uint32_t tid, uint8_t flags);
bool sawf_peer_low_latency(uint32_t sw_peer_id);
/* Whether any TID of the peer carries a class. */
bool sawf_peer_has_class(uint32_t sw_peer_id);
/* Forgets a peer's classes (a new peer on the id starts with none). */
void sawf_peer_reset(uint32_t sw_peer_id);

/* The class state of a hardware MSDU queue (by its MSDU-queue information
 * index): the queue's class, the class its software queue follows and
 * the deactivated mark. */
struct sawf_msduq_state {
    uint8_t svc_class; /* 0xFF none */
    uint8_t follows;   /* class the software queue follows, 0xFF none */
    uint8_t deactivated;
    uint8_t flag_bits; /* the class flag value of the queue-number word */
};
sawf_msduq_state *sawf_msduq_state_get(uint32_t info_idx);
/* A new queue on info_idx: its class state starts over (active, no class,
 * following none), whatever the queue that had the index before left. */
void sawf_msduq_state_clear(uint32_t info_idx);

/* The 0x38 reconfiguration's error codes. */
#define SAWF_RECFG_OK 0u
#define SAWF_RECFG_DELETING 1u
#define SAWF_RECFG_NO_SW_MSDUQ 2u
#define SAWF_RECFG_NO_QUEUE 3u
#define SAWF_RECFG_NO_PEER 4u
#define SAWF_RECFG_ALREADY_DEACTIVATED 5u
#define SAWF_RECFG_NOT_DEACTIVATED 6u
#define SAWF_RECFG_BAD_CLASS 7u
#define SAWF_RECFG_NO_TID 8u

/* Reconfigures one peer's MSDU queue (info_idx): returns the error code. */
uint32_t sawf_msduq_recfg_peer(uint32_t sw_peer_id, uint32_t info_idx, uint32_t class_id, bool deactivate);

/* ---- HTT (sawf_htt.cpp) ---------------------------------------------------------------- */

/* Host-to-target types. */
#define SAWF_HTT_H2T_APPLY 0x2Du
#define SAWF_HTT_H2T_REMOVE 0x2Eu
#define SAWF_HTT_H2T_QUERY 0x2Fu
#define SAWF_HTT_H2T_MSDUQ_RECFG 0x38u
/* Target-to-host types. */
#define SAWF_HTT_T2H_QUERY_ANSWER 0x2Du
#define SAWF_HTT_T2H_CLASS_IND 0x2Eu
#define SAWF_HTT_T2H_AST_IND 0x38u
#define SAWF_HTT_T2H_RECFG_RSP 0x3Cu
#define SAWF_HTT_RECFG_RSP_LEN 12u
#define SAWF_HTT_AST_IND_LEN 16u
#define SAWF_HTT_KIND_NONE 8u

void sawf_htt_register(void);
void sawf_htt_h2t_apply(uint8_t *msg, uint32_t len);
void sawf_htt_h2t_remove(uint8_t *msg, uint32_t len);
void sawf_htt_h2t_query(uint8_t *msg, uint32_t len);
void sawf_htt_h2t_sdwf_msduq_recfg_req_hdlr(uint8_t *msg, uint32_t len);
/* The transmit debug command's injection of a reconfiguration. */
void sawf_htt_msduq_recfg_inject(uint32_t qnum, uint32_t deactivate, uint32_t class_id, uint8_t cookie);

/* Reconfiguration history: five entries {activations, deactivations,
 * time, request bytes, response bytes}. */
#define SAWF_RECFG_HIST 5u
struct sawf_recfg_hist_entry {
    uint32_t activations;
    uint32_t deactivations;
    uint32_t time_ms;
    uint8_t req[8];
    uint8_t rsp[SAWF_HTT_RECFG_RSP_LEN];
};
const sawf_recfg_hist_entry *sawf_recfg_hist(uint32_t *next);

/* What the handlers dropped, for diagnosis. */
struct sawf_htt_stats {
    uint32_t short_msg; /* shorter than their layout: dropped */
    uint32_t bad_class; /* class ids at or above the maximum */
    uint32_t bad_tid;   /* a class's TID outside 0-15 and 23 */
    uint32_t no_peer;   /* apply/remove naming no peer */
    uint32_t no_tid;    /* the peer has no such TID yet */
    uint32_t no_buf;    /* no message buffer for an answer */
    uint32_t ast_ind;   /* address-search indications sent */
};
sawf_htt_stats *sawf_htt_stats_get(void);
