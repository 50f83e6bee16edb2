/*
 * TQM statistics: the global block of the TQM context and one block per
 * MAC, the counters the command dispatch and the status processing keep
 * in them, and the host's statistics request (HTT statistics type 6) that
 * copies them out as TLVs 14, 43, 11, 12, 13 and 15.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "wal/wal_tqm_cmn.h"

struct wal_pdev;
struct wal_htt_stats_req;

/* The HTT statistics type whose producer is wal_tqm_htt_stats. */
#define WAL_TQM_HTT_STATS_TYPE 6u

/* TLV tags, in the order the request writes them. */
#define WAL_TQM_TLV_CMN 14u
#define WAL_TQM_TLV_ERR 43u
#define WAL_TQM_TLV_GEN_MPDU 11u
#define WAL_TQM_TLV_LIST_MPDU 12u
#define WAL_TQM_TLV_LIST_CNT 13u
#define WAL_TQM_TLV_PDEV 15u

/* Buckets of the MPDUs of one generated-MPDUs status: 0, 1, 2-3, 4-7, ...,
 * 1024 and more. */
#define WAL_TQM_GEN_HIST 12u
/* Buckets of the MPDUs of one generated list: 0-1, 2-7, 8-31, 32-127,
 * 128 and more. */
#define WAL_TQM_LIST_HIST 5u
#define WAL_TQM_LIST_END_REASONS 13u

/* One MAC's block (368 bytes), in the order the TLVs copy it. */
struct wal_tqm_pdev_stats {
    /* TLV 11: generated MPDUs. */
    uint32_t gen_status;
    uint32_t gen_failed;
    uint32_t gen_mpdus;
    uint32_t gen_msdus_used;
    uint32_t gen_unresolved;
    uint32_t gen_hist[WAL_TQM_GEN_HIST];
    /* TLV 12: generated lists by end reason. */
    uint32_t list_end[WAL_TQM_LIST_END_REASONS];
    /* TLV 13: generated lists. */
    uint32_t list_status;
    uint32_t list_failed;
    uint32_t list_own; /* the firmware's own lists seen on ring 0 */
    uint32_t list_unresolved;
    uint32_t list_mpdus;
    uint32_t list_hist[WAL_TQM_LIST_HIST];
    /* TLV 15: commands and the other statuses. */
    uint32_t cmd_by_type[WAL_TQM_CMD_TYPE_CNT];
    uint32_t remove_mpdu_status;
    uint32_t mpdus_removed;
    uint32_t msdus_removed_mpdu;
    uint32_t remove_msdu_status;
    uint32_t msdus_removed;
    uint32_t update_status;
    uint32_t update_failed;
    uint32_t ld_events;
    uint32_t acked_status;
    uint32_t sync_status;
    uint32_t flow_status;
    uint32_t not_sent;
    uint32_t discarded;
    uint32_t flushes_done;
    /* Kept with the block, not sent: statuses by execution status, and
     * room that the reset clears with the rest. */
    uint32_t exec_status[4];
    uint32_t spare[14];
};
static_assert(sizeof(wal_tqm_pdev_stats) == 368, "pdev block is 368 bytes");
static_assert(offsetof(wal_tqm_pdev_stats, list_end) == 68, "TLV 12 follows the 68 bytes of TLV 11");
static_assert(offsetof(wal_tqm_pdev_stats, list_status) == 120, "TLV 13 follows the 52 bytes of TLV 12");
static_assert(offsetof(wal_tqm_pdev_stats, cmd_by_type) == 160, "TLV 15 follows the 40 bytes of TLV 13");
static_assert(offsetof(wal_tqm_pdev_stats, exec_status) == 296, "TLV 15 carries 136 bytes");

/* The block of a MAC, or null for a MAC beyond the blocks. */
wal_tqm_pdev_stats *wal_tqm_pdev_stats_get(uint32_t mac);
/* The global block (of the TQM context; a block of zeros before attach). */
wal_tqm_glb_stats *wal_tqm_glb_stats_get(void);

/* Counting helpers of the status processing: the MAC of a status's
 * command number (bits 17-18) names the block. */
wal_tqm_pdev_stats *wal_tqm_pdev_stats_of_status(const uint32_t *st);
/* The bucket of a generated-MPDUs status and of a generated list. */
uint32_t wal_tqm_gen_hist_bucket(uint32_t mpdus);
uint32_t wal_tqm_list_hist_bucket(uint32_t mpdus);
/* The index of a status kind in by_kind, or WAL_TQM_ST_KINDS for a tag the
 * processor does not know. */
uint32_t wal_tqm_st_kind_index(uint32_t tag);

/* The host's TQM statistics request: TLVs 14, 43, 11, 12, 13 and 15 for
 * the pdev, status 0; a TLV that finds no room ends the reply with status
 * 1.  With the reset flag the global block and the pdev's block are
 * cleared and nothing is sent.  Word 0 of TLV 14 is the pdev field (bits
 * 0-7) and the thread whose command queues are summed (bits 8-15; 0xFF
 * for all): with bit 8 of parameter 0 set, bits 0-7 name the thread (a
 * value beyond the thread table means all threads); without it, all. */
#define WAL_TQM_STATS_THREAD_SEL 0x100u
void wal_tqm_htt_stats(wal_pdev *pdev, wal_htt_stats_req *req);
/* Writes one TLV of tag and payload bytes; 0, or 8 when no room. */
uint32_t wal_tqm_stats_tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t payload, const uint32_t *words,
                           uint32_t n_words);

/* ---- the packet-log capture of statuses ------------------------------------------------- */

/* With the packet log's event class 4 on and the capture option set, each
 * status TLV whose tag the capture filter does not select (the tags of
 * filter_tags whose bit is set in filter_mask) is appended whole (its
 * length + 8 bytes) to the staging buffer; a TLV that does not fit has
 * the staged ones handed to the packet log first.  The statuses of status
 * ring 0 are captured, and of status ring 1 the generated lists that are
 * only recorded (the firmware's own and those for no hardware scheduler).
 * The end of each status-ring run on "WLAN_TQM" hands what is staged to
 * the packet log (wal_tqm_stats_flush; the packet log takes kind-2 records
 * from that thread only, so ring 1's wait there): one record of kind 2,
 * the packet log's 80-byte head room, then {MAC timestamp (the low word of
 * MAC 0's TSF at the flush), TLV bytes that follow, the TLVs}.  A record
 * that finds no room, or a TLV that finds the staging full where it cannot
 * be handed over, is dropped and logged. */
#define WAL_TQM_PKTLOG_CLASS (1u << 4)
#define WAL_TQM_PKTLOG_KIND 2u
#define WAL_TQM_PKTLOG_STAGE_BYTES 480u /* six statuses */
#define WAL_TQM_PKTLOG_HDR_BYTES 8u
#define WAL_TQM_PKTLOG_HEADROOM 80u
#define WAL_TQM_PKTLOG_FILTER_TAGS 20u
struct wal_tqm_pktlog_cfg {
    uint32_t capture;     /* the capture option: 1 at start */
    uint32_t filter_mask; /* bit i: filter_tags[i] is not captured; 0 at start */
    uint16_t filter_tags[WAL_TQM_PKTLOG_FILTER_TAGS];
};
extern wal_tqm_pktlog_cfg g_wal_tqm_pktlog_cfg;
struct wal_tqm_pktlog_stats {
    uint32_t staged;   /* TLVs staged */
    uint32_t filtered; /* TLVs the filter kept out */
    uint32_t records;  /* records handed to the packet log */
    uint32_t dropped;  /* records that found no room */
};
const wal_tqm_pktlog_stats *wal_tqm_pktlog_stats_get(void);
/* Captures one status TLV (the 80-byte entry of a status ring). */
void wal_tqm_pktlog_capture(const uint32_t *tlv);
/* Hands the staged TLVs to the packet log and clears the staging state;
 * nothing when none is staged or off "WLAN_TQM". */
void wal_tqm_stats_flush(void);
/* Drops what is staged and clears the counters (tests, detach). */
void wal_tqm_pktlog_reset(void);
