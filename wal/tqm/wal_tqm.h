/*
 * TQM command formats, issuing operations and status processing.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "wal/wal_tqm_cmn.h"

struct wal_pdev;
struct wal_tid;
struct qcache_peer;

/* TLV tags of the commands, by type, and the bytes each writes. */
uint32_t wal_tqm_cmd_tag(uint32_t type);
uint32_t wal_tqm_cmd_size(uint32_t type);

/* Record argument words of the types with addresses (u.c.arg index). */
#define WAL_TQM_ARG_ADDR_LO 0u
#define WAL_TQM_ARG_ADDR_HI 1u

/* Builds the hardware command of cmd into dst (wal_tqm_cmd_size bytes);
 * returns 0, or asserts on a sub-operation or selector outside its table. */
uint32_t wal_tqm_build_cmd(const wal_tqm_cmd *cmd, uint32_t *dst);

/* Type 2: sub-operation, argument, second argument, two parameter words;
 * ring1 1 asks the status on status ring 1 and does not track it; pdev
 * must be the first; status_mask as wal_tqm_alloc_cmd.  0, or -1 when the
 * non-blocking queue is full. */
int32_t wal_tqm_send_cmd(wal_tqm_cmdq *cmdq, uint32_t sub_op, uint32_t arg, uint32_t arg2, uint32_t param0,
                         uint32_t param1, uint32_t ring1, wal_pdev *pdev, uint32_t status_mask, uint32_t dst_chip);
/* The completion a type-2 command asks for: fn(ctxt, 0, execution
 * status, 0) runs on thread (as its message 50) when the command's status
 * comes back. */
struct wal_tqm_cmd_cb {
    wal_tqm_cb_t fn;
    void *ctxt;
    uint32_t thread;
};
/* wal_tqm_send_cmd with a completion (cb->fn null: none). */
int32_t wal_tqm_send_cmd_cb(wal_tqm_cmdq *cmdq, uint32_t sub_op, uint32_t arg, uint32_t arg2, uint32_t param0,
                            uint32_t param1, uint32_t ring1, wal_pdev *pdev, uint32_t status_mask, uint32_t dst_chip,
                            const wal_tqm_cmd_cb *cb);
/* Sub-operations of type 2 the scheduler sends. */
#define WAL_TQM_SUB_MSDUQ_FLUSH 5u /* argument: the MSDU queue's number */
#define WAL_TQM_SUB_TXQ_UPDATE 7u  /* the update after a scheduling round */
/* Flushes MSDU queue msduq_idx (0-4) of tid through the calling thread's
 * TQM command queue (ring 0) as a type-2 command of sub-operation
 * WAL_TQM_SUB_MSDUQ_FLUSH; its status lowers the TID's flushing count on
 * the calling thread, the last one clearing WAL_TID_SS2_TQM_FLUSH.  0 when
 * sent; 1 (nothing sent) without a command queue of the thread, a peer,
 * an MSDU-queue record of that index, or when the queue is full. */
uint32_t wal_tqm_queue_flush_req(wal_pdev *pdev, wal_tid *tid, uint32_t msduq_idx, uint32_t flag);

/* The reclaim of a TID's queues that a flush waits for (link switches
 * and flushes): through the calling thread's command queue (ring 0), a
 * type-2 command of sub-operation WAL_TQM_SUB_MSDUQ_FLUSH for each MSDU
 * queue of the TID with a queue record, then one of sub-operation
 * WAL_TQM_CMD_PEER_FLUSH naming the peer and, in the second argument, the
 * TID's bit, for its MPDU queue.  Each asks for a status and carries cb.
 * A command already sent for the TID (bits of its tidq's reclaim mask) is
 * not sent again.  Returns the commands that could not be sent (no
 * command queue, or the queue full): the work left; *sent counts those
 * sent now. */
uint32_t wal_tqm_link_switch_reclaim(wal_pdev *pdev, wal_tid *tid, const wal_tqm_cmd_cb *cb, uint32_t *sent);
/* Forgets which of the TID's reclaim commands were sent. */
void wal_tqm_link_switch_reclaim_reset(wal_tid *tid);

/* Type 3: 60 bytes of payload. */
void wal_tqm_raw_cmd(wal_tqm_cmdq *cmdq, const uint8_t payload[60], uint32_t status_mask);
/* Sends a TQM-path multi-link message (types 23-29, 66) through the
 * pdev's TQM command ring: a raw command on cmdq (its owner thread) whose
 * 60 bytes are the message's first 60, with the pdev's hardware link as
 * the source link, dst_chip as the destination chip and flag (bits 0-4)
 * as the command number's sub-value; no status is asked.  0 when posted,
 * -1 when the queue has no free record or the arguments are unusable. */
int32_t wal_mlo_tqm_cmd_send(wal_tqm_cmdq *cmdq, const uint8_t msg[60], wal_pdev *pdev, uint32_t dst_chip,
                             uint32_t flag);

/* ---- issuing operations on TIDs and flows -------------------------------------------

 * Each allocates one record on cmdq (on cmdq's owner thread), fills it and
 * commits it; a full non-blocking queue stops the image ("Assertion 0
 * failed"), except where said otherwise.  The record names its TID or flow
 * and the builder reads the object's queue descriptor when the dispatcher
 * writes the command: a TID's MPDU queue descriptor (its TQM queue
 * descriptor, read under the TID's mutex) or MSDU queue descriptor, a
 * flow's own descriptor.  An object without a descriptor gives address 0.
 * status_mask is wal_tqm_alloc_cmd's (bit 0: a status for this chip). */

/* Address targets of a record (arg[lo + 1] bits 29-31; arg[lo] the object). */
#define WAL_TQM_TGT_MASK 0xE0000000u
#define WAL_TQM_TGT_TID_MPDUQ 0x80000000u /* a wal_tid: its MPDU queue descriptor */
#define WAL_TQM_TGT_TID_MSDUQ 0x40000000u /* a wal_tid: its MSDU queue descriptor */
#define WAL_TQM_TGT_FLOW 0x20000000u      /* a wal_tcl_flow */

/* TQM bits of a TID's flag_byte5.  REMOVING: the TID is being removed, so
 * its remove-MPDU and update-MPDU-queue commands are not written once it
 * has no queue descriptor (the scheduler's WAL_TID_SS_DELETE counts the
 * same).  FLOW_OP0/3/4: flow commands of sub-operation 0, 3 or 4 that
 * name the TID are not written. */
#define WAL_TQM_TID_B5_REMOVING 0x02u
#define WAL_TQM_TID_B5_FLOW_OP0 0x08u
#define WAL_TQM_TID_B5_FLOW_OP3 0x10u
#define WAL_TQM_TID_B5_FLOW_OP4 0x20u
/* Marks tid as being removed (the TID free request). */
void wal_tqm_tid_remove_mark(wal_tid *tid);
/* Sets or clears the flow-command bit of sub-operation 0, 3 or 4. */
void wal_tqm_tid_flow_op_block(wal_tid *tid, uint32_t sub_op, uint32_t on);
/* Bus address of tid's MPDU queue descriptor, read under the TID's mutex;
 * 0 for a TID without one. */
uint64_t wal_tqm_tid_mpduq_desc_pa(wal_tid *tid);

/* The queue manager's MPDU-scheduler image of tid for a PPDU (img, at least
 * 56 bytes, zeroed first): word 2 the MPDU count n (bits 0-15) and the
 * scaled count m (bits 16-31), words 3 and 4 the bus address of the TID's
 * MPDU queue descriptor, word 7 bits 8-31 the A-MSDU size, word 11 bits
 * 17-31 n.  The user's queue record and flags are not read. */
#define WAL_TQM_MPDU_SCHED_IMAGE_LEN 56u
void wal_tqm_mpdu_sched_image_build(wal_tid *tid, const void *queue_rec, uint32_t n, uint32_t m, uint32_t amsdu_size,
                                    uint32_t flags, uint8_t *img);

struct wal_tcl_flow;
/* Type 0: generate MPDUs from the TID's MSDU queue: target MPDU count (14
 * bits, 0x3FFF no limit), MSDU-per-MPDU limit (10 bits), PPDU byte limit
 * (24 bits), flag bit 0.  The builder counts the TID's MSDU queue types
 * with data (msduq_bmap bits 0-4 not being flushed) for the drain ratio of
 * the queue it writes, the TID's MSDU queue descriptor. */
void wal_tqm_gen_mpdus(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t target_cnt, uint32_t msdu_limit, uint32_t byte_limit,
                       uint32_t flags, uint32_t status_mask);
/* Type 5 parameters. */
struct wal_tqm_gen_list_params {
    uint64_t second_addr; /* a second MPDU queue, or 0 */
    uint32_t msduq_qnum;  /* 20-bit MSDU queue number, or 0 */
    uint32_t win_size;    /* 1-1024 */
    uint32_t max_mpdus;
    uint32_t opt_flags; /* bits 24, 26, 27, 28 options; bit 25 one MPDU */
    uint32_t stop_bytes;
    uint32_t param_byte;
};
void wal_tqm_gen_mpdu_list(wal_tqm_cmdq *cmdq, wal_tid *tid, const wal_tqm_gen_list_params *p, uint32_t status_mask);
/* Type 6: remove MPDUs of the TID's MPDU queue: sub-operation 0-5, request
 * mask (WAL_TQM_REMOVE_LINK_OWN, WAL_TQM_REMOVE_OWN_UPDATE), count (0:
 * all), sub-operation fields (word 4 bits 20-29) and sequence field. */
#define WAL_TQM_REMOVE_LINK_OWN 0x2000u
#define WAL_TQM_REMOVE_OWN_UPDATE 0x4000u
void wal_tqm_remove_mpdus(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t sub_op, uint32_t req_mask, uint32_t count,
                          uint32_t fields, uint32_t seq, uint32_t status_mask);
/* Type 6, sub-operation 0, all MPDUs, with req_mask, when the queue has
 * room: 0 committed, 1 not sent (no queue, or a full non-blocking one). */
uint32_t wal_tqm_remove_mpdus_try(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t req_mask, uint32_t status_mask);
/* Type 14 fields, selected by the update mask as the builder reads them. */
struct wal_tqm_mpduq_update {
    uint32_t mask;
    uint32_t ssn, lsn;      /* mask bit 0 */
    uint32_t flag1;         /* mask bit 1 */
    uint32_t word7, byte32; /* mask bit 2 */
    uint32_t byte33;        /* mask bit 3 */
    uint32_t queue_id;      /* mask bit 4 */
    uint32_t flag6;         /* mask bit 6 */
    uint32_t field9;        /* mask bit 9 */
    uint32_t field10;       /* mask bit 10 */
    uint32_t field7;        /* mask bit 7 */
};
/* An update mask with both bits of 0x50 changes the queue's ownership: a
 * type 6 command (sub-operation 0, WAL_TQM_REMOVE_OWN_UPDATE) goes first. */
#define WAL_TQM_UPDATE_OWNERSHIP 0x50u
/* Update mask bits that carry the multi-link link ownership (the link
 * role fields); the status of such an update reaches the TID's scheduler
 * thread as message 168. */
#define WAL_TQM_UPDATE_OWN_LINK_BITS 0x180u
void wal_tqm_update_mpdu_queue_head(wal_tqm_cmdq *cmdq, wal_tid *tid, const wal_tqm_mpduq_update *u,
                                    uint32_t status_mask);
/* Type 7: acked MPDUs from start sequence number ssn with a bitmap of len
 * bytes (4, 8, 16 or 32; another length copies nothing); cb(ctxt, ...)
 * runs on the calling thread when the status (tag 269) comes back. */
void wal_tqm_acked_mpdu(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t ssn, const uint8_t *bitmap, uint32_t len,
                        wal_tqm_cb_t cb, void *ctxt, uint32_t status_mask);
/* Type 8: remove MSDUs of a flow: sub-operation (0-15), selector (1 or 2
 * with a non-zero sub-operation), count (17 bits), the count word of
 * selector 1 (bits 10-28 used) and the flag bits of word 7 (19-23). */
void wal_tqm_remove_msdu(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, uint32_t sub_op, uint32_t selector, uint32_t count,
                         uint32_t count_word, uint32_t flags, uint32_t status_mask);
/* Type 4: the TID's queue. */
void wal_tqm_tid_queue_cmd(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t status_mask);
/* Type 10: the TID's MSDU queue, with a flag. */
void wal_tqm_msdu_queue_cmd(wal_tqm_cmdq *cmdq, wal_tid *tid, uint32_t flag, uint32_t status_mask);
/* Type 11: a flow (it must exist) with sub-operation 0, 3 or 4; tid (or
 * none) is the TID whose flow-command bits decide whether it is written. */
void wal_tqm_flow_cmd(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, wal_tid *tid, uint32_t sub_op, uint32_t status_mask);
/* Type 12: flush the TQM cache of one descriptor (its bus address) or, with
 * 0, of all, with a flag. */
void wal_tqm_flush_cache(wal_tqm_cmdq *cmdq, uint64_t target_pa, uint32_t flag, uint32_t status_mask);
/* Type 15: update a flow: 22-bit mask, value word, parameter word, six
 * halfwords (the builder's 14-19) and the TID number.  Skipped (returns
 * 1, nothing allocated) for a flow without a hardware MSDU queue (no
 * hardware flow number yet); 0 when committed. */
uint32_t wal_tqm_update_msdu_txflow(wal_tqm_cmdq *cmdq, wal_tcl_flow *flow, uint32_t mask, uint32_t value,
                                    uint32_t param, const uint16_t halves[6], uint32_t tidno, uint32_t status_mask);
/* The dispatcher's rule: true for a record it leaves unwritten (a remove-
 * MPDU or update-MPDU-queue record of a TID being removed that has no
 * queue descriptor; a flow record whose TID has the bit of its
 * sub-operation set); such a record is kept as one that expects no
 * status.  Counted. */
bool wal_tqm_cmd_not_sent(const wal_tqm_cmd *cmd);
/* Records the dispatcher left unwritten under the TID rules above. */
uint32_t wal_tqm_not_sent_count(void);

/* ---- statuses -------------------------------------------------------------------- */

#define WAL_TQM_LOW_PRIORITY_STATUS_SIZE 80u
#define WAL_TQM_STATUS_WORDS 20u

/* Tags of statuses. */
#define WAL_TQM_ST_GEN_MPDU_LIST 146u
#define WAL_TQM_ST_GEN_MPDUS 148u
#define WAL_TQM_ST_GEN_MPDUS_B 178u
#define WAL_TQM_ST_REMOVE_MPDU 150u
#define WAL_TQM_ST_REMOVE_MPDU_B 206u
#define WAL_TQM_ST_REMOVE_MSDU 152u
#define WAL_TQM_ST_FLOW_NOT_EMPTY 207u
#define WAL_TQM_ST_MPDU_STATS 268u
#define WAL_TQM_ST_ACKED_MPDU 269u
#define WAL_TQM_ST_ADD_MSDU 270u
#define WAL_TQM_ST_FLOW_REFRESH 291u
#define WAL_TQM_ST_GENERIC 292u
#define WAL_TQM_ST_HEAD_UPDATE 301u
#define WAL_TQM_ST_SYNC 302u
#define WAL_TQM_ST_DESC_THRESHOLD 304u
#define WAL_TQM_ST_UPDATE_FLOW 337u
#define WAL_TQM_ST_UPDATE_MPDUQ 338u

/* Debug option: bit n set makes a failed status of command type n stop
 * the image (type 14, the update of an MPDU queue, reads it). */
extern uint32_t g_dbg_cmd_assert_bitmask;

/* Processes status ring ring_idx until fewer than 80 bytes remain; *more
 * = 1 when it stopped to yield. */
void wal_tqm_process_status_ring(uint32_t ring_idx, uint32_t yield_mask, uint32_t *more);
/* Processes status ring 1 completely without yielding; the entries
 * processed.  The transmit-abort step runs it inside its sync object
 * (interrupt 19, message 176). */
uint32_t wal_tqm_status_ring1_drain(void);
/* Interrupt 19 (status ring 1): runs the transmit-abort synchronisation
 * on the interrupt's service thread. */
#define WAL_TQM_STATUS1_IRQ 19u
void wal_tqm_status1_irq(uint32_t irq);
void wal_tqm_process_status(const uint32_t *st);
void wal_tqm_process_hipri_status(const uint32_t *st);
/* Status counts per tag for the tags the processing knows (tests, dumps). */
uint32_t wal_tqm_status_count(uint32_t tag);
uint32_t wal_tqm_status_fail_count(uint32_t tag);

/* Link-descriptor watch: a tag-304 indication pauses the TCL rings and
 * arms the watch; at each expiry the per-MAC link-descriptor counters are
 * summed: at 19200 or more the watch is armed again, below it the TCL
 * rings are resumed and the threshold register re-armed (bit 31). */
#define WAL_TQM_LINK_DESC_WATCH_US 10000u
#define WAL_TQM_LINK_DESC_SUM_LIMIT 19200u
#define WAL_TQM_LINK_DESC_CNT_REG(mac) (TQM_LINK_DESC_CNT + 4u * (mac))
void wal_tqm_link_desc_watch_expiry(void);
/* 1 while the watch is armed (the TCL rings are paused). */
uint32_t wal_tqm_link_desc_watch_armed(void);

/* The UMAC recovery's drain of status ring 0: total and delay per attempt
 * in microseconds.  Returns the entries discarded once an attempt finds the
 * ring empty; stops the image when none does, and for a delay of 0 or a
 * delay above the total. */
uint32_t wal_tqm_drain_lowpri_status(uint32_t total_us, uint32_t delay_us);

/* Hardware scheduler synchronisation entries of ring 1, per MAC and user. */
#define WAL_TQM_SYNC_USERS 32u
#define WAL_TQM_SYNC_STATE_DONE 3u
#define WAL_TQM_SYNC_STATE_WAIT 4u
#define WAL_TQM_HWSCH_SYNC_REG(bank, user) (HWSCH_SYNC_BASE + (bank)*0x80u + (user)*4u)
struct wal_tqm_sync_ent {
    uint32_t id;
    uint32_t outstanding;
    uint32_t state;
    uint32_t value;
    uint32_t gen;
};
wal_tqm_sync_ent *wal_tqm_sync_ent_get(uint32_t mac, uint32_t user);
uint32_t wal_tqm_sync_processed(uint32_t mac);

/* The prepared list slot of a hardware scheduler user (per MAC and user):
 * the user asks the TQM for an MPDU list of its TID with a parity bit
 * (wal_tqm_prep_list_arm), and the list status on status ring 1 fills the
 * slot and publishes it (state READY, stored last).  The status's byte 44
 * carries the list kind in bits 0-2 (1: a list for the hardware
 * scheduler) and the parity in bit 3; word 5 the bytes, word 7 the start
 * (bits 0-11) and last (bits 16-27) sequence numbers, word 8 the queue
 * number, word 9 the MPDUs.  A list whose TID has no waiting slot, or whose
 * parity is not the one asked for, fills nothing: a trace record and a
 * count say so.  The slot's reader takes it once READY and rearms it. */
#define WAL_TQM_PREP_EMPTY 0u
#define WAL_TQM_PREP_WAIT 1u
#define WAL_TQM_PREP_READY 2u
#define WAL_TQM_LIST_KIND_HWSCH 1u
#define WAL_TQM_GEN_LIST_OWN 0xABCDu
#define WAL_TQM_TRACE_MODULE 7u
#define WAL_TQM_TRACE_PREP_LIST 0x146u
struct wal_tqm_prep_list {
    wal_tid *tid;
    uint32_t state;
    uint32_t parity;
    uint32_t mpdu_cnt;
    uint32_t ssn;
    uint32_t lsn;
    uint32_t bytes;
};
wal_tqm_prep_list *wal_tqm_prep_list_get(uint32_t mac, uint32_t user);
/* Asks for a list of tid in user's slot; false for an index out of range,
 * no TID, or a slot still waiting. */
bool wal_tqm_prep_list_arm(uint32_t mac, uint32_t user, wal_tid *tid, uint32_t parity);

/* ---- queue numbers, MSDU-queue information and scheduler announcements --------------- */

#define WAL_TQM_QNUM_PEER_FORM (1u << 19)
#define WAL_TQM_QNUM_TIDS 8u /* TIDs 0-7 have peer-form numbers (and TID 31) */
#define WAL_TQM_TID31_QNUM 0x800F0u
#define WAL_TQM_MSDUQ_TYPES 10u
#define WAL_TQM_TID_MSDUQ_TYPE_MAX 5u
#define WAL_TQM_MSDUQ_INFO_POOL 256u
/* Rows of the per-peer tables (queue records by TID and type, the
 * generated-MPDU counts, the unbound and handing-on records): one for
 * every sw_peer_id a soc can hand out, the largest maximum id a host's
 * resource configuration may ask for (WAL_PEER_MAX_SW_PEER_ID). */
#define WAL_TQM_PEER_TID_PEERS 4096u
#define WAL_TQM_MSDUQ_INFO_NONE 0xFFFFu

/* MSDU-queue information (12 bytes). */
struct msduq_info {
    uint32_t w0; /* bits 0-17 hardware MSDU queue index (flow form) */
    uint32_t w1; /* bits 0-11 count, 12-30 last empty time, 31 flag */
    uint32_t w2; /* bits 0-13 sw_peer_id, 14-18 TID, 19-22 queue type, 31 peer form */
};
static_assert(sizeof(msduq_info) == 12, "MSDU-queue information is 12 bytes");

/* The queue number of an msduq_info (0 when it has none). */
uint32_t wal_tqm_msduq_id_encode(const msduq_info *info);
/* The msduq_info a queue number names, or null for a TID, queue type, peer
 * id or pool index outside the tables (the number comes from the host or
 * the hardware). */
msduq_info *wal_tqm_msduq_info_get(uint32_t qnum);
/* Pool index of a fresh msduq_info, recorded for (peer, TID, type) in the
 * peer form; WAL_TQM_MSDUQ_INFO_NONE when the pool is empty or the
 * arguments are out of range. */
uint32_t wal_tqm_alloc_msduq_info(uint32_t peer_id, uint32_t tid, uint32_t qtype);
/* The pool element of an index while it is allocated, else null. */
msduq_info *wal_tqm_msduq_info_at(uint32_t idx);
/* Pool index recorded for (peer, TID 0-7 or 31, queue type), or
 * WAL_TQM_MSDUQ_INFO_NONE. */
uint32_t wal_tqm_peer_msduq_idx(uint32_t peer_id, uint32_t tid, uint32_t qtype);
/* Count bits of word 1: MSDUs the queue still holds. */
#define WAL_TQM_MSDUQ_INFO_COUNT_MASK 0xFFFu
/* Whether the queue still holds MSDUs (its record must stay). */
bool wal_tqm_msduq_info_busy(const msduq_info *info);
/* Returns an allocated element to the pool and clears the peer-TID table
 * entry that names it; an index that is not allocated is an error trace. */
void wal_tqm_free_msduq_info(uint32_t idx);
/* Elements of the pool not allocated. */
uint32_t wal_tqm_msduq_info_free_count(void);

/* A software MSDU queue as the scheduler announcements see it. */
struct wal_tqm_msduq {
    wal_tqm_msduq *next;
    uint8_t flags; /* bit 2: on its MAC's trigger list */
    uint8_t mac;
    uint8_t tid;
    uint8_t qtype;
    uint16_t peer_id;
    uint32_t *tid_qword; /* the TID's queue word: bit 15 + type announced */
    struct wal_tid *tidq; /* the TID the trigger names */
};
#define WAL_TQM_MSDUQ_F_LISTED 0x4u

/* Announces q to the scheduler once (bit 15 + type of its TID's queue
 * word) and drains the trigger lists.  Any thread may announce: the
 * announcements, the lists and the drain take one lock. */
void wal_tqm_msduq_sched_trigger(wal_tqm_msduq *q);
/* Announces the first MSDU queue type of a TID (0 upward) that is active
 * (msduq_bmap bit type) and not being flushed (bit 5 + type) to the
 * scheduler, as wal_tqm_msduq_sched_trigger does, through one of
 * WAL_TQM_FIRST_TRIG_RECS announcement records (a record is free once its
 * trigger was handed over; none free is an error trace).  Nothing for a
 * TID without an owner or without such a queue.  Every call with a TID
 * with an owner is counted. */
#define WAL_TQM_FIRST_TRIG_RECS 64u
struct wal_tid;
struct qcache_peer;
void wal_tqm_tid_first_msduq_trigger(wal_tid *tid);
uint32_t wal_tqm_tid_first_msduq_trigger_count(void);
/* Host MSDUs landed on the peer-form hardware queue qnum (added of them):
 * binds the peer's TID to the queue on the first (the MSDU-queue
 * information, the software MSDU queue of the queue's type, its bit in
 * the TID's active queues, TX_TID_F_TQM_QUEUE and WAL_TID_SF_TQM_MSDUQ;
 * the TID is created when the peer has none), adds the count to the
 * software queue and announces the TID's queue to the scheduler.  A
 * number of another form, chip, TID above 7 or type above 4, a count of 0,
 * an unknown or departing peer, or a peer not yet authorised (the queue
 * waits) bind nothing; the queue of an id in range whose peer is being
 * deleted or gone gets a peer flush (bit TID and the non-QoS TID's bit)
 * on this thread's command queue, so that its MSDUs come back.  A
 * multi-link station's link peer binds as any peer: the hardware queues
 * its host MSDUs under the link's sw_peer_id.  Returns WAL_TQM_BIND_*;
 * counted per result. */
#define WAL_TQM_BIND_BOUND 0u
#define WAL_TQM_BIND_COUNTED 1u /* already bound: count added */
#define WAL_TQM_BIND_REFUSED 2u /* number or count malformed */
#define WAL_TQM_BIND_NO_PEER 3u /* no such peer, or going away */
#define WAL_TQM_BIND_PENDING 4u /* the peer is not authorised */
#define WAL_TQM_BIND_NO_ROOM 5u /* no TID, record or queue could be had */
#define WAL_TQM_BIND_DEPARTED 6u /* of the id's departed peer: its handing-on's flush removes them */
#define WAL_TQM_BIND_RESULTS 7u
uint32_t wal_tqm_msduq_bind(uint32_t qnum, uint32_t added);
/* The TID of the hardware queue a TID's MSDU queue of type qtype drains
 * (WAL_TQM_QNUM_TIDS when it has none). */
uint32_t wal_tqm_msduq_hw_tid(const struct wal_tid_tx *tx, uint32_t qtype);
/* The TID number tid's MSDU queue of type qtype is kept under: its own,
 * or for the non-QoS TID the hardware TID that queue was bound to. */
uint32_t wal_tqm_tid_hw_tidno(const struct wal_tid *tid, uint32_t qtype);
uint32_t wal_tqm_msduq_bind_count(uint32_t result);
/* The TIDs of peer_id's hardware queues that took host MSDUs no TID was
 * bound for (bit t TID t; the non-QoS TID's bit for a peer without QoS,
 * whose MSDUs the hardware may keep on its default queue), forgotten by
 * the call: what a TID's flush does not name at the peer's delete. */
uint32_t wal_tqm_peer_unbound_tids_take(uint32_t peer_id);
/* Peer flushes an add-MSDU status sent itself: MSDUs of a peer being
 * deleted, or of an id whose peer is gone, that no TID takes and the
 * delete's own flushes may have missed (the TQM gives them back). */
uint32_t wal_tqm_gone_peer_flush_count(void);
/* An id's handing-on from a departed peer to a new one.  The final free
 * of a peer's entry marks its id departed; the next peer that takes the id
 * sends, on the calling thread's command queue, a peer flush of every
 * queue of the id (none under the soc's TQM flush bypass), and until that
 * flush's status is read an add-MSDU status of the id binds nothing
 * (WAL_TQM_BIND_DEPARTED): its MSDUs were on the queues the flush emptied,
 * and the TQM gave them back to the host.  The count is of the flushes
 * sent; forget clears the marks (a new TQM context holds no queue). */
void wal_tqm_peer_id_departed(uint32_t peer_id);
void wal_tqm_peer_id_taken(uint32_t peer_id);
uint32_t wal_tqm_peer_id_reuse_flush_count(void);
void wal_tqm_peer_ids_forget(void);
/* A PPDU's user of a bound TID: up to most of the MSDUs the TID's queue
 * of type qtype holds become MPDUs pending on the TID (the count falls,
 * num_mpdus_pending grows), numbered from the TID's sequence base, which
 * moves past them (*ssn the first).  Returns the MPDUs reserved (0 for a
 * TID not bound or an empty queue), the user's MPDU count. */
uint32_t wal_tqm_msduq_reserve(wal_tid *tid, uint32_t qtype, uint32_t most, uint32_t *ssn);
/* A user whose PPDU never goes to the hardware gives back what it
 * reserved: msdus MSDUs numbered from ssn return to the TID's queue of
 * type qtype, and the TID's sequence base returns to ssn unless it moved
 * since. */
void wal_tqm_msduq_unreserve(wal_tid *tid, uint32_t qtype, uint32_t msdus, uint32_t ssn);
/* The completion of such a user: msdus of the MPDUs pending on the TID
 * were sent or given up (the counts the MAC reports), and a queue that
 * still holds MSDUs is announced again. */
void wal_tqm_msduq_taken(wal_tid *tid, uint32_t qtype, uint32_t msdus);
/* A user's completion when the MAC took its MSDUs from the TID's type-0
 * queue: the MPDUs it reports tried (one MSDU each) are taken, and a TID
 * marked for a TQM command after a completion is marked again. */
void wal_tqm_user_tried(wal_tid *tid, uint32_t mpdus_tried);
/* Hands every listed queue's trigger to the scheduler; a queue whose
 * trigger was taken leaves its list; ends after a pass that takes none. */
void wal_tqm_sched_trigger_drain(void);
/* The queues on mac's trigger list (tests, dumps). */
uint32_t wal_tqm_trigger_list_len(uint32_t mac);

/* Drain ratios of the generated-MPDU command for n queue types with data
 * (1 to 5); 0 for another n. */
uint32_t wal_tqm_drain_ratio(uint32_t n, uint32_t idx);

/* The generated-MPDU command (type 0) of tid into the command words w
 * (64 bytes, zeroed by the builder): word 4 and byte 20 the bus address of
 * the TID's MSDU queue descriptor; word 5 bits 8-15 the drain ratio of the
 * first queue served and bits 16-18 the number of queue slots; words 10-14
 * one slot per MSDU queue type with data (bits 0-19 its hardware MSDU
 * queue's number, bits 24-31 its drain ratio), visited in order from the
 * type after the one the previous command served last; word 8 the target
 * MPDU count (bits 0-13, 0x3FFF no limit) and the MSDUs per MPDU (bits
 * 16-25), word 9 the PPDU byte limit (bits 0-23) and the flag (bit 31).
 * The drain ratio set is the one for the number of types with data (1 to
 * 5), limited by g_wal_tqm_drain_types_max.  A type with data must have
 * its software and hardware MSDU queues (assertions); a TID without
 * software MSDU queues keeps all its MSDUs in its own queue descriptor and
 * gets one slot-less command.  Returns the slots written. */
uint32_t wal_tqm_populate_gen_mpdu_cmd(wal_tid *tid, uint32_t target_cnt, uint32_t msdu_limit, uint32_t byte_limit,
                                       uint32_t flags, uint32_t *w);
/* The queue types with data the last command of tid counted, and the type
 * it served last (WAL_TQM_TID_MSDUQ_TYPE_MAX - 1 before the first). */
uint32_t wal_tqm_tid_gen_pending_types(const wal_tid *tid);
uint32_t wal_tqm_tid_last_serviced_qtype(const wal_tid *tid);
/* Forgets both for a TID that is set up afresh (a new peer may take the
 * software peer id and TID number of one deleted before it). */
void wal_tqm_tid_gen_state_reset(const wal_tid *tid);
extern uint32_t g_wal_tqm_drain_types_max;

/* ---- resolving a status's queue number --------------------------------------------------- */

/* One link a queue number resolves to.  flags: bit 0 valid, bits 1-16 the
 * link's sw_peer_id, bits 17-18 its MAC, bits 19-20 the link index in the
 * multi-link record, bits 22-24 the chip. */
#define WAL_TQM_TID_LINKS_MAX 3u
#define WAL_TQM_TLI_VALID 0x1u
#define WAL_TQM_TLI_ML 0x4u /* links byte: the peer is a multi-link peer */
struct sw_msduq;
struct wal_tqm_tid_link_info {
    uint32_t flags;
    void *link;       /* the multi-link link record, or none */
    wal_tid *tid;     /* the link's TID of the queue number */
    sw_msduq *msduq;  /* the TID's software MSDU queue of the queue type, or none */
    uint32_t qnum;    /* the 20-bit queue number */
    msduq_info *info; /* the queue number's MSDU-queue information, or none */
    uint8_t links;    /* bits 0-1 links resolved, bit 2 multi-link */
    uint8_t pad[3];
    uint32_t pdev_id; /* the MAC of the link's pdev */
};
static_assert(sizeof(void *) != 4 || sizeof(wal_tqm_tid_link_info) == 32, "resolved queue context is 32 bytes");
/* Resolves queue number qnum into out (up to WAL_TQM_TID_LINKS_MAX links):
 * in the peer form the peer with that sw_peer_id (a multi-link station's
 * link peer alone, with its link record), or, when no peer has that id,
 * the multi-link peer with that ml_peer_id and each of its valid links on
 * this chip; in the
 * flow form the pool element's peer and TID.  A peer that is missing or
 * being deleted, or a TID it does not have, resolves to nothing.  *rec
 * (when given) is the multi-link record or none.  Returns the links
 * resolved (0-3); the last context is kept for dumps. */
uint32_t wal_tqm_get_tid_info_from_flow_number(uint32_t qnum, wal_tqm_tid_link_info *out, void **rec);
const wal_tqm_tid_link_info *wal_tqm_last_tid_info(void);
/* ---- flows: the hardware MSDU queue of a resolved context ----------------------------- */

/* The hardware MSDU queue of an MSDU-queue information record (same
 * pool index): word0 bit 0 empty, bits 4-6 its state (3 pending, 4
 * flushing), bit 20 to be cleaned up; the timestamp of its last tickle.
 * The record's word 2 bits 24-26 say on which links (0-2) the firmware
 * initialised the queue. */
#define WAL_TQM_HWQ_EMPTY 0x1u
#define WAL_TQM_HWQ_STATE_SHIFT 4u
#define WAL_TQM_HWQ_STATE_MASK (7u << WAL_TQM_HWQ_STATE_SHIFT)
#define WAL_TQM_HWQ_PENDING 3u
#define WAL_TQM_HWQ_FLUSHING 4u
#define WAL_TQM_HWQ_CLEANUP (1u << 20)
#define WAL_TQM_MSDUQ_INFO_INIT_SHIFT 24u
struct wal_tqm_hw_msduq {
    uint32_t word0;
    uint32_t tickle_ts;
};
/* The pool index of an allocated MSDU-queue information record, else
 * WAL_TQM_MSDUQ_INFO_NONE. */
uint32_t wal_tqm_msduq_info_index(const msduq_info *info);
/* The hardware MSDU queue of pool index idx while its record is allocated. */
wal_tqm_hw_msduq *wal_tqm_hw_msduq_get(uint32_t idx);
/* Marks the queue of idx initialised on link (0-2). */
void wal_tqm_msduq_link_init(uint32_t idx, uint32_t link);
/* Moves the queue of idx on mac into state (0-7), keeping the MAC's counts
 * of queues pending and flushing. */
void wal_tqm_hw_msduq_state_set(uint32_t idx, uint32_t mac, uint32_t state);
/* Queues of mac in WAL_TQM_HWQ_PENDING or WAL_TQM_HWQ_FLUSHING. */
uint32_t wal_tqm_hwq_state_count(uint32_t mac, uint32_t state);
/* For a valid context whose queue is initialised on the context's link:
 * tickles the queue when ts is 0, below 21 or more than 2 away from the
 * queue's last tickle; 1 when tickled.  A queue not initialised on the
 * link is counted and logged. */
uint32_t wal_tqm_flow_update_helper(const wal_tqm_tid_link_info *c, uint32_t ts);
/* Marks the context's queue empty: it leaves the pending or flushing
 * state, is tickled, and its record keeps the time (word 1 bits 12-30,
 * microseconds / 4).  1 when done, 0 for a queue not initialised. */
uint32_t wal_tqm_flow_empty_helper(const wal_tqm_tid_link_info *c);
/* Marks an initialised flow to be cleaned up (bit 20), counted and
 * logged with the caller's word; 1 when marked. */
uint32_t _set_flow_to_be_cleanup(const wal_tqm_tid_link_info *c, uint32_t caller);
/* MPDU queue statistics statuses with byte 46 bit 3 set. */
uint32_t wal_tqm_mpdu_stats_flagged(void);
/* Debug options of the TQM layer.  Flow statuses: a failed add-MSDU status stops the
 * image (bit 0 for execution status 1, bit 1 for the other failures);
 * bit 2 logs each add-MSDU status; bit 3 stops the image on a refused
 * flow update. */
#define WAL_TQM_FLOW_DBG_ADD_FAIL1 0x1u
#define WAL_TQM_FLOW_DBG_ADD_FAIL 0x2u
#define WAL_TQM_FLOW_DBG_ADD_LOG 0x4u
#define WAL_TQM_FLOW_DBG_UPDATE_ASSERT 0x8u
#define WAL_TQM_DBG_POPULATE 0x10u /* logs each generated-MPDU command */
extern uint32_t g_wal_tqm_dbg_opts;

/* TID flags bit: a remove-MPDU command of the TID waits for its status. */
#define WAL_TQM_TID_F_REMOVE_PENDING (1u << 3)
/* Generated MPDU list statuses per end reason (0-12), the lists whose
 * link could not be resolved, and generated-MPDUs statuses without a
 * TID or MSDU queue (tests, dumps). */
uint32_t wal_tqm_gen_list_end_count(uint32_t reason);
uint32_t wal_tqm_unresolved_count(uint32_t tag);

/* ---- the TQM entrance ring ------------------------------------------------------------ */

#define WAL_TQM_ENT_RING_NO 5u
#define WAL_TQM_ENT_DESC_BYTES 32u
#define WAL_TQM_ENT_ATTEMPTS 20u
#define WAL_TQM_ENT_WAIT_US 100u
#define WAL_TQM_ENQ_OK 0u
#define WAL_TQM_ENQ_NO_BUF 3u
#define WAL_TQM_ENQ_NO_ROOM 8u
/* Writes a 32-byte entrance descriptor into "FW2TQM_ENT_RING": word 0 the
 * buffer's bus address bits 0-31, word 1 bits 0-7 its bits 32-39, word 2
 * bits 0-15 the length, word 3 bits 0-4 the TID and bits 8-15 the flags.
 * Up to 20 attempts to find room, 100 microseconds apart.  Returns
 * WAL_TQM_ENQ_OK, WAL_TQM_ENQ_NO_BUF for a descriptor without a buffer, or
 * WAL_TQM_ENQ_NO_ROOM (also without the ring).  Counts per pdev. */
uint32_t wal_tqm_enqueue_frame(uint64_t buf_pa, uint32_t len, uint32_t flags, uint32_t tid, wal_pdev *pdev);
/* A vdev's delete-all dummy frame: its 68-byte frame descriptor (word 0
 * the buffer's bus address bits 0-31, word 1 bits 0-7 its bits 32-39 and
 * bits 8-31 the cookie, word 2 the length) becomes the 32-byte entrance
 * descriptor of wal_tqm_enqueue_frame with the cookie kept in word 1 bits
 * 8-31; the result is wal_tqm_enqueue_frame's. */
#define WAL_TQM_DUMMY_DESC_BYTES 68u
uint32_t wal_tqm_enqueue_dummy_frame(const void *desc, wal_pdev *pdev);
/* Writes a descriptor the caller built (32 bytes) the same way. */
uint32_t wal_tqm_enqueue_desc(const void *desc, wal_pdev *pdev);
/* A raw frame of the TID enqueue straight to its TQM queue: the entrance
 * descriptor of the request's buffer, length and TID, with flag bit 0
 * aggregation allowed and bit 1 the sequence delta subtracted, and the
 * 16-bit sequence delta in word 2 bits 16-31; the pdev is the request's.
 * The result of wal_tqm_enqueue_desc.  ctx and peer are not read. */
struct fr_prm;
struct wal_peer;
#define WAL_TQM_RAW_F_AGGR 0x1u
#define WAL_TQM_RAW_F_SEQ_SUB 0x2u
uint32_t wal_tqm_enque_raw(const fr_prm *fr, void *ctx, uint32_t seq_delta, uint32_t seq_op, uint32_t aggr,
                           wal_peer *peer);
/* Descriptors written for MAC mac (tests, dumps). */
uint32_t wal_tqm_enqueue_count(uint32_t mac);

/* ---- deferred MSDU-queue notifications ---------------------------------------------------- */

#define WAL_TQM_DEFER_MAX 64u
#define WAL_TQM_TID_DEFER_BITS 0x810000u
#define WAL_TQM_TID_DEFERRED (1u << 24)
#define WAL_TQM_TID_RENOTIFY (1u << 10)
/* For every peer of the bitmap (words 32-bit words, bit n = sw_peer_id n,
 * from the host: ids at or above the soc's peer ids are ignored), each
 * TID whose flags carry both bits of 0x810000 and bits 9-10 equal to 1 is
 * marked (bit 24) and listed once.  Returns the TIDs listed; a full list
 * leaves a TID unmarked and counts it. */
uint32_t wal_tqm_peers_defer_notify(const uint32_t *bitmap, uint32_t words);
/* Message 192 on "WLAN_TQM": each listed TID gets bit 10 set and bit 24
 * cleared and leaves the list.  Returns the TIDs handled. */
uint32_t wal_tqm_deferred_notify(void);
void wal_tqm_deferred_notify_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* TIDs the full list refused (tests, dumps). */
uint32_t wal_tqm_defer_dropped(void);
/* TIDs listed and not yet handled by message 192. */
uint32_t wal_tqm_defer_pending(void);

/* ---- the transmit completion's TID mark ------------------------------------------------------ */

struct wal_tid;
struct qcache_peer;
/* Marks a TID whose queue the TQM keeps for a TQM command after a
 * completion.  The mark (bit 0 of the TID's flag byte 5) and the request
 * are counted; no command is issued here. */
void wal_tqm_tid_mark_and_cmd(wal_tid *tid);
uint32_t wal_tqm_tid_marks(void);

/* ---- flow queries ------------------------------------------------------------------------------ */

/* Asks the TQM of a scheduler context on pdev for the flows of a peer.
 * The image issues no TQM command for it and changes nothing; the entry
 * sits in a file of its own (wal_tqm_flow_query_call.cpp). */
void wal_tqm_peer_flow_query(wal_pdev *pdev, uint32_t sched_ctx, uint32_t sw_peer_id);

/* The TQM command routine of the debug and flow paths: on the TQM context
 * ctxt, a type-2 command {sub_op, arg, arg2, param0, param1} that asks
 * for a status, sent for pdev (none: the first MAC's) through the calling
 * thread's command queue of ring 0, which is then flushed.  0 when sent;
 * 1 (nothing sent) without a context or a queue the calling thread owns,
 * for a pdev other than the first MAC's (a type-2 command names only the
 * first), or when the queue is full. */
uint32_t wal_tqm_ctxt_cmd(wal_tqm_ctxt *ctxt, wal_pdev *pdev, uint32_t sub_op, uint32_t arg, uint32_t arg2,
                          uint32_t param0, uint32_t param1);
/* The flow query of the TQM context: the routine with no pdev and
 * {1, 1, 1, 3, 0}. */
#define WAL_TQM_FLOW_QUERY_SUB 1u
#define WAL_TQM_FLOW_QUERY_PARAM 3u
uint32_t wal_tqm_flow_query(wal_tqm_ctxt *ctxt);

/* ---- peer statistics -------------------------------------------------------------------------- */

/* Sub-operation of the type-2 command that asks for a peer's queue
 * statistics (argument: the sw_peer_id). */
#define WAL_TQM_SUB_PEER_STATS 0u
/* Sends it through the calling thread's TQM command queue (ring 0) with
 * a status; done(ctxt, 0, execution status, 0) runs on the calling thread
 * when the status comes back.  0 when sent; 1 (nothing sent, done not
 * called) without a command queue of the thread or a completion, or
 * when the queue is full. */
uint32_t wal_tqm_peer_stats_cmd(wal_pdev *pdev, uint32_t sw_peer_id, wal_tqm_cb_t done, void *ctxt);
