/*
 * TQM command formats, issuing operations and status processing.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tqm_cmn.h"

struct wal_pdev;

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
/* Type 3: 60 bytes of payload. */
void wal_tqm_raw_cmd(wal_tqm_cmdq *cmdq, const uint8_t payload[60], uint32_t status_mask);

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

/* Processes status ring ring_idx until fewer than 80 bytes remain; *more
 * = 1 when it stopped to yield. */
void wal_tqm_process_status_ring(uint32_t ring_idx, uint32_t yield_mask, uint32_t *more);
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
#define WAL_TQM_LINK_DESC_CNT_REG(mac) (0xE5A3C4A0u + 4u * (mac))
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
#define WAL_TQM_HWSCH_SYNC_REG(bank, user) (0xE5A2F000u + (bank)*0x80u + (user)*4u)
struct wal_tqm_sync_ent {
    uint32_t id;
    uint32_t outstanding;
    uint32_t state;
    uint32_t value;
    uint32_t gen;
};
wal_tqm_sync_ent *wal_tqm_sync_ent_get(uint32_t mac, uint32_t user);
uint32_t wal_tqm_sync_processed(uint32_t mac);

/* ---- queue numbers, MSDU-queue information and scheduler announcements --------------- */

#define WAL_TQM_QNUM_PEER_FORM (1u << 19)
#define WAL_TQM_TID31_QNUM 0x800F0u
#define WAL_TQM_MSDUQ_TYPES 10u
#define WAL_TQM_TID_MSDUQ_TYPE_MAX 5u
#define WAL_TQM_MSDUQ_INFO_POOL 256u
#define WAL_TQM_PEER_TID_PEERS 512u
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
};
#define WAL_TQM_MSDUQ_F_LISTED 0x4u

/* Announces q to the scheduler once (bit 15 + type of its TID's queue
 * word) and drains the trigger lists. */
void wal_tqm_msduq_sched_trigger(wal_tqm_msduq *q);
/* Announces the first active MSDU queue of a TID to the scheduler when a
 * partner created the TID.  The TID's queues carry no wal_tqm_msduq
 * records here, so the call is counted and no trigger goes out. */
struct wal_tid;
void wal_tqm_tid_first_msduq_trigger(wal_tid *tid);
uint32_t wal_tqm_tid_first_msduq_trigger_count(void);
/* Hands every listed queue's trigger to the scheduler; a queue whose
 * trigger was taken leaves its list; ends after a pass that takes none. */
void wal_tqm_sched_trigger_drain(void);
/* The queues on mac's trigger list (tests, dumps). */
uint32_t wal_tqm_trigger_list_len(uint32_t mac);

/* Drain ratios of the generated-MPDU command for n queue types with data
 * (1 to 5); 0 for another n. */
uint32_t wal_tqm_drain_ratio(uint32_t n, uint32_t idx);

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
/* Writes a descriptor the caller built (32 bytes) the same way. */
uint32_t wal_tqm_enqueue_desc(const void *desc, wal_pdev *pdev);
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
