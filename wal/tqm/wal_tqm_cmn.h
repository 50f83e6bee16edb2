/*
 * TQM command queues: the software rings of 80-byte command records that
 * the issuing threads fill, the dispatch of their records onto the two TQM
 * command rings by "WLAN_TQM" (command ring 0) and "WLAN_HI_PRI_TQM"
 * (command ring 1), the bookkeeping of records held for their status, the
 * flush notifications and the discarding of records of an older MAC
 * generation.  The command formats and the status processing are in
 * wal/wal_tqm.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/util/ring_if.h"

struct wal_pdev;
struct whal_sring;

#define WAL_TQM_MAX_CMDQ_ID 6
#define WAL_TQM_GROUPS 4u
#define WAL_TQM_CMD_TYPE_CNT 20u
#define WAL_TQM_CMD_REC_BYTES 80u
#define WAL_TQM_CMD_RINGS 2u
#define WAL_TQM_CMDQ_POOL_PER_MAC 12u
#define WAL_TQM_MACS_MAX 3u
#define WAL_TQM_CMDQ_RECORDS 32u /* records per command queue */
#define WAL_TQM_DISCARD_HIST 100u

/* Command types. */
#define WAL_TQM_GEN_MPDUS_CMD 0u
#define WAL_TQM_QUEUE_ADDR_CMD 1u
#define WAL_TQM_SYNC_CMD 2u
#define WAL_TQM_RAW_CMD 3u
#define WAL_TQM_TID_QUEUE_CMD 4u
#define WAL_TQM_GEN_MPDU_LIST_CMD 5u
#define WAL_TQM_REMOVE_MPDU_CMD 6u
#define WAL_TQM_ACKED_MPDU_CMD 7u
#define WAL_TQM_REMOVE_MSDU_CMD 8u
#define WAL_TQM_QUEUE_DESC_CMD 9u
#define WAL_TQM_MSDU_QUEUE_CMD 10u
#define WAL_TQM_FLOW_CMD 11u
#define WAL_TQM_FLUSH_CACHE_CMD 12u
#define WAL_TQM_CACHE_CTRL_CMD 13u
#define WAL_TQM_UPDATE_MPDUQ_CMD 14u
#define WAL_TQM_UPDATE_MSDU_FLOW_CMD 15u
#define WAL_TQM_GEN_MPDUS_DUAL_CMD 16u
#define WAL_TQM_UPDATE_MPDUQ_ALT_CMD 17u
#define WAL_TQM_GEN_MPDU_LIST_DUAL_CMD 18u
#define WAL_TQM_REMOVE_MPDU_ADDR_CMD 19u

/* cmdq flags. */
#define WAL_TQM_CMDQ_F_FLUSH 0x1u
#define WAL_TQM_CMDQ_F_BLOCKING 0x2u
#define WAL_TQM_CMDQ_F_CONSUME 0x4u

/* Record flags. */
#define WAL_TQM_CMD_F_STATUS_RING1 0x01u
#define WAL_TQM_CMD_F_NO_TRACK 0x02u
#define WAL_TQM_CMD_F_STATUS_SHIFT 2u
#define WAL_TQM_CMD_F_STATUS_MASK 0x1Cu
#define WAL_TQM_CMD_F_STATUS_LOCAL 0x04u
#define WAL_TQM_CMD_F_STATUS_BAD 0x20u
#define WAL_TQM_CMD_F_MAC_SEL_SHIFT 6u

/* Command number fields. */
#define WAL_TQM_NUM_SEQ_MASK 0x7FFu
#define WAL_TQM_NUM_SUB_SHIFT 11u
#define WAL_TQM_NUM_STATUS (1u << 16)
#define WAL_TQM_NUM_MAC_SHIFT 17u
#define WAL_TQM_NUM_GROUP_SHIFT 19u
#define WAL_TQM_NUM_SRC_LINK_SHIFT 21u
#define WAL_TQM_NUM_FW (1u << 24)
#define WAL_TQM_NUM_DST_CHIP_SHIFT 25u
#define WAL_TQM_NUM_CMDQ_SHIFT 28u
#define WAL_TQM_DST_CHIP_NONE 7u
#define WAL_TQM_CMD_NUMBER_MASK(w) ((uint32_t)(w))

/* Thread ids and signals of the TQM threads. */
#define WAL_TQM_THREAD 4u
#define WAL_TQM_HI_PRI_THREAD 11u
#define WAL_TQM_SIG_DISPATCH0 0u
#define WAL_TQM_SIG_DISPATCH1 1u
#define WAL_TQM_SIG_STATUS 2u
#define WAL_TQM_SIG_FLUSH 4u
#define WAL_TQM_SIG_TRIGGER 6u
#define WAL_TQM_HI_SIG_FLUSH 2u
#define WAL_TQM_YIELD_RING0 0x1Fu
#define WAL_TQM_YIELD_RING1 0x18u
#define WAL_TQM_YIELD_STATUS 0x1Bu
#define WAL_TQM_CB_MSG_ID 50u
#define WAL_TQM_STATUS_MSG_ID 176u
#define WAL_TQM_DEFER_MSG_ID 192u
#define WAL_TQM_CB_THREAD_NONE 255u

/* Callback a record or a flush carries: runs on the issuer's thread as
 * message 50 with its context, a data word, the execution status and the
 * execution code. */
typedef void (*wal_tqm_cb_t)(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code);

/* The software command record (80 bytes). */
struct wal_tqm_cmd {
    uint8_t type;
    uint8_t ring;
    uint8_t flags;
    uint8_t gen;
    union {
        uint32_t word;
    } id;
    uint32_t cmd_skip_count;
    union {
        struct {
            uint32_t arg[14];
            uint32_t thread_id;
            wal_tqm_cb_t cb;
            void *cb_ctxt;
        } c;
        uint8_t raw[60];
    } u;
};
static_assert(sizeof(wal_tqm_cmd) == WAL_TQM_CMD_REC_BYTES, "command record is 80 bytes");
static_assert(offsetof(wal_tqm_cmd, u) == 12, "type-specific part follows the skip count");

struct wal_tqm_cmdq_stats {
    uint32_t flush_req;
    uint32_t update_cnt;
    uint32_t sync_cnt;
    uint32_t dispatched;
    uint32_t discarded;
    uint32_t completed;
    uint32_t not_sent;
    uint32_t rsvd[7];
};
static_assert(sizeof(wal_tqm_cmdq_stats) == 56, "statistics row is 56 bytes");

struct wal_tqm_cmdq {
    uint32_t flags;
    uint8_t mac;
    uint8_t link;
    uint8_t group;
    uint8_t ring;
    uint32_t cmdq_id;
    uint32_t owner;
    uint16_t seq;
    uint16_t cmd_pending;
    ring_if *rif;
    wal_tqm_cmd *last_status_req_cmd;
    uint16_t flush_seq;
    uint8_t cb_thread;
    uint8_t pad;
    wal_tqm_cb_t flush_cb;
    void *flush_ctxt;
    uint32_t flush_req_ms;
    uint32_t flush_done_ms;
    uint32_t last_sync_ms;
    uint16_t rel_idx;  /* slot of the oldest record not released */
    uint16_t next_idx; /* slot of the oldest record not dispatched */
    wal_tqm_cmdq_stats *stats;
    wal_tqm_cmdq *next;
};

/* A row of the command queue table. */
struct wal_tqm_cmdq_row {
    uint8_t mac;
    uint8_t group;
    uint8_t link;
    uint8_t pad;
    uint32_t owner;
    uint32_t cmdq_id;
    wal_tqm_cmdq *cmdq;
    wal_tqm_cmdq_stats *stats;
    uint32_t blocking;
    uint32_t wait_sig;
};
static_assert(sizeof(wal_tqm_cmdq_row) == 28, "table row is 28 bytes");

struct wal_tqm_discard_ent {
    uint32_t cmdq_id;
    uint32_t type;
    uint32_t ms;
};

#define WAL_TQM_ST_KINDS 17u
/* The global block (148 bytes): statuses by execution status, the
 * bookkeeping and error counters of the TQM layer, then the statuses of
 * each kind the processor knows.  TLV 43 carries its first 80 bytes. */
struct wal_tqm_glb_stats {
    uint32_t exec_status_cnt[4];
    uint32_t not_matched;    /* statuses naming no command */
    uint32_t foreign_status; /* routed statuses of a chip outside the multi-link group */
    uint32_t gen_mpdus_skipped;
    uint32_t lost_sync;
    uint32_t flushes_done;
    uint32_t inplace_drain_cnt;
    uint32_t dispatched;    /* records written to a command ring */
    uint32_t not_sent;      /* records the TID rules left unwritten */
    uint32_t discarded;     /* records of an older MAC generation */
    uint32_t ring0_entries; /* status ring 0 entries processed */
    uint32_t ring1_entries; /* status ring 1 entries processed */
    uint32_t ld_events;     /* link-descriptor threshold indications */
    uint32_t failed;        /* statuses with a failing execution status */
    uint32_t unresolved;    /* statuses naming no TID or no MSDU queue of it */
    uint32_t mac_unknown;   /* statuses naming a MAC beyond the pdev blocks */
    uint32_t sync_sent;     /* sync commands issued */
    uint32_t by_kind[WAL_TQM_ST_KINDS];
};
static_assert(sizeof(wal_tqm_glb_stats) == 148, "global block is 148 bytes");

struct wal_tqm_ctxt {
    wal_tqm_cmdq *list_head[WAL_TQM_CMD_RINGS];
    wal_tqm_cmdq **list_tail[WAL_TQM_CMD_RINGS];
    wal_tqm_cmdq *cmdq_pool;
    uint32_t pool_n;
    uint32_t pool_used;
    whal_sring *cmd_ring[WAL_TQM_CMD_RINGS];
    whal_sring *status_ring[2];
    uint32_t tag_err_cnt[512];
    uint32_t drain_in_progress;
    uint32_t drain_pct; /* 0: the in-place drain is off */
    uint8_t mac_gen[WAL_TQM_MACS_MAX];
    uint8_t mac_in_reset[WAL_TQM_MACS_MAX];
    wal_tqm_discard_ent discard_hist[WAL_TQM_DISCARD_HIST];
    uint32_t discard_idx;
    wal_tqm_glb_stats glb; /* the host's TQM statistics, global part */
    uint32_t *dma_word;
};

extern wal_tqm_ctxt *g_wal_tqm_ctxt;
extern wal_tqm_cmdq_row g_wal_tqm_cmdq_tbl[WAL_TQM_GROUPS][WAL_TQM_MAX_CMDQ_ID];

/* The calling thread's id (the owner check of allocation). */
uint32_t cmnos_this_thread_app_id(void);
/* MACs of the soc (1 before the soc exists). */
uint32_t wal_soc_get_num_macs(void);

/* Creates the TQM context once (soc attach); later calls keep it. */
void wal_tqm_attach(uint32_t num_macs);
/* Drops the context (tests, detach). */
void wal_tqm_detach(void);
wal_tqm_ctxt *wal_tqm_ctxt_get(void);
/* Status ring 0 or 1 of the ring table (null when absent). */
whal_sring *wal_tqm_status_ring(uint32_t ring_idx);

/* Takes a queue from the pool for the table row; returns its record ring. */
ring_if *wal_tqm_alloc_cmd_queue(wal_tqm_cmdq_row *row, uint32_t ring_idx);
/* Fills table row [group][cmdq_id] for owner and creates its queue on
 * ring_idx; returns the queue (an existing one is returned as it is). */
wal_tqm_cmdq *wal_tqm_cmdq_create(uint32_t group, uint32_t cmdq_id, uint32_t mac, uint32_t owner, uint32_t ring_idx,
                                  uint32_t blocking);
/* The first queue of the table owned by thread (and on ring_idx), or null. */
wal_tqm_cmdq *wal_tqm_cmdq_of_thread(uint32_t thread, uint32_t ring_idx);

/* A cleared record of the queue, or null when a non-blocking queue is full. */
wal_tqm_cmd *wal_tqm_alloc_cmd(wal_tqm_cmdq *cmdq, uint32_t type, uint32_t status_mask, uint32_t src_link,
                               uint32_t dst_chip, uint32_t sub_value, uint32_t mac_sel);
/* Commits the one record allocated last and raises the dispatch signal. */
void wal_tqm_commit_cmd(wal_tqm_cmdq *cmdq);

/* The dispatch loop of command ring ring_idx; *more = 1 when it yielded. */
void wal_tqm_dispatch_cmd(uint32_t ring_idx, uint32_t yield_mask, uint32_t *more);
/* Yield check of the calling thread. */
uint32_t wal_tqm_should_yield(uint32_t yield_mask);

void wal_tqm_flush_cmdq(wal_tqm_cmdq *cmdq);
/* Stores the callback of the flush requested last (run on thread as
 * message 50); when that flush has already completed, or none was needed,
 * the callback is posted at once. */
void wal_tqm_flush_cmdq_cb_set(wal_tqm_cmdq *cmdq, wal_tqm_cb_t cb, void *ctxt, uint32_t thread);
void wal_tqm_flush_cmdq_internal(wal_tqm_cmdq *cmdq);
void wal_tqm_discard_commands(wal_tqm_cmdq *cmdq);
/* Completes the held record matched by a status. */
void wal_tqm_cmd_complete(wal_tqm_cmdq *cmdq, wal_tqm_cmd *cmd);
/* The oldest record held for its status, or null. */
wal_tqm_cmd *wal_tqm_oldest_held(wal_tqm_cmdq *cmdq);

/* MAC reset generations: the byte records carry, and the reset state. */
void wal_tqm_mac_reset_begin(uint32_t mac);
void wal_tqm_mac_reset_end(uint32_t mac);

wal_pdev *wal_tqm_status_get_pdev(const wal_tqm_cmd *cmd, uint32_t status_number);

/* Sends message 50: cb(ctxt, data, exec_status, code) on thread (at once
 * on that thread itself); 0 when its queue has no room. */
uint32_t wal_tqm_cb_post(uint32_t thread, wal_tqm_cb_t cb, void *ctxt, uint32_t data, uint32_t exec_status,
                         uint32_t code);
void wal_tqm_cb_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* Handlers of the TQM threads' rows. */
cmnos_sig_handler_t wal_tqm_sig_handler_get(uint32_t thread_id, uint32_t bit);
void wal_tqm_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* Transmit queue slot map of a TID's queue container. */
struct wal_tqm_tidq_slots {
    void *tid_slot[3];
    void *extra_slot[2];
};
void *wal_txq_id_to_tidq(wal_tqm_tidq_slots *c, uint32_t txq_id);
void *wal_tqm_get_tid_msduq_info(wal_tqm_tidq_slots *c, uint32_t txq_id);
