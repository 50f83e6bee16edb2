/*
 * The multi-link peers of a pdev in the host's HTT statistics: for each
 * multi-link link peer of the pdev's vdevs its record's details (TLV 159),
 * its multi-link context's extra words (TLV 160) and one TLV 161 per valid
 * link of the record.
 *
 * The statistics request type WAL_HTT_STATS_TYPE_ML_PEERS reaches
 * wal_ml_peer_stats_upload through the HTT statistics producers, on
 * "WLAN_HIF"; the records are read without their lock, as the other
 * statistics read theirs.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_htt_stats_req;

/* The statistics type whose producer this is. */
#define WAL_HTT_STATS_TYPE_ML_PEERS 41u

/* TLV tags and their payload bytes. */
#define WAL_ML_STATS_TAG_PEER 159u
#define WAL_ML_STATS_PEER_LEN 20u
#define WAL_ML_STATS_TAG_PEER_EXT 160u
#define WAL_ML_STATS_PEER_EXT_LEN 4u
#define WAL_ML_STATS_TAG_LINK 161u
#define WAL_ML_STATS_LINK_LEN 12u

/* TLV 159 word 3 (payload word 2): bits of the identity word it carries
 * where they are, and the bits it places. */
#define WAL_ML_STATS_ID_LOW_MASK 0x7FFFFFu /* num_links .. identity bit 22 */
#define WAL_ML_STATS_EMLSR_ON_PDEV (1u << 23)
#define WAL_ML_STATS_ID_BIT23_SHIFT 24
#define WAL_ML_STATS_LOCAL_SHIFT 25 /* bits 25-26 */
#define WAL_ML_STATS_IN_USE (1u << 27)
#define WAL_ML_STATS_EMLSR_PARAM (1u << 28)
/* TLV 160: bits 0-5 the received association bitmap, 6-11 the priority
 * word's low six bits, 12-27 the MLD address entry. */
#define WAL_ML_STATS_EXT_PRIO_SHIFT 6
#define WAL_ML_STATS_EXT_AST_SHIFT 12
/* TLV 161 word 1 keeps the link word's bits 0-22, word 2 the peer word's
 * sw_peer_id and vdev id. */
#define WAL_ML_STATS_LINK_WORD_MASK 0x7FFFFFu
#define WAL_ML_STATS_LINK_PEER_MASK 0xFFFFFFu

/* A queue-cache entry type bit that keeps the peer out of the report. */
#define WAL_ML_STATS_T_SKIP (1u << 31)

/* Writes the TLVs of every multi-link peer of the pdev and ends the reply:
 * complete after the last peer, partial (with the done bit) at the first
 * TLV that finds no room.  A reset pass writes nothing. */
void wal_ml_peer_stats_upload(wal_pdev *pdev, wal_htt_stats_req *req);
