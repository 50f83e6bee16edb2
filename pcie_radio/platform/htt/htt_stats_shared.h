/*
 * The statistics types the PCIe-radio image assembles with the common
 * layer's TLV builders (source htt_stats_shared), from this image's own
 * WAL records (pcie_radio/wal/wal_htt_queue_src.h) and chip registers.
 * Their TLVs go on into further upload buffers: a TLV that does not fit a
 * buffer holding others sends that buffer with status 1 and without the
 * done bit, and goes into the next.  The last buffer is committed with
 * the done bit and status 0, or 1 when a TLV found no buffer at all.
 *
 *  - type 3, per hardware queue of the request's mask (parameter 0; 0, or
 *    more bits than the MAC_HWSCH_QUEUES queues, asks for all), in
 *    ascending order: TLV 6 {MAC id | queue << 8, 20 counters}, then the
 *    record's views 8 (kind 0), 10 (kind 1) and 9 (kind 2).  A bit beyond
 *    the last queue ends the answer with status 1.  Reset clears the
 *    queue records.
 *  - type 8, the transmit data engine: TLV 0x17 {MAC id, the soc's ten
 *    global counters, 0 while the soc is suspended}, 0x15 {the MAC's first
 *    three words}, 0x16 {MAC id, the MAC's second three words}.  Reset
 *    clears the counters.
 *  - type 16, the SFM, under the MAC's lock (let go before the commit):
 *    TLV 42 {0, the MAC's five ring words, 0} and TLV 26 {MAC id, the SFM's
 *    three counters masked to 10, 11 and 10 bits, 10}.  Reset does
 *    nothing.
 *  - type 22, per index of the pdev's records, or of the peer's that
 *    parameter 0 names (bit 0 set, bits 1-8 the peer, below 255): TLV 80
 *    three times {kind | index << 8, the kind's words} for kinds 0 and 1
 *    (five groups of four words, four further words) and 3 (twelve single
 *    words, two 8-entry arrays).  A named peer that is absent gets status 2
 *    and no TLV.  Reset clears the pdev's and the peers' records.
 */
#pragma once

#include "pcie_radio/platform/htt/htt_core.h"

#define HTT_STATS_TAG_TX_DE_GLOBAL 0x17u
#define HTT_STATS_LEN_TX_DE_GLOBAL 44u
#define HTT_STATS_TAG_TX_DE_A 0x15u
#define HTT_STATS_LEN_TX_DE_A 12u
#define HTT_STATS_TAG_TX_DE_B 0x16u
#define HTT_STATS_LEN_TX_DE_B 24u
/* The count the SFM summary of this image carries. */
#define HTT_STATS_SFM_SUMMARY_COUNT 10u
/* The kinds type 22 reports for each index. */
#define HTT_STATS_IDX_KINDS 3u
extern const uint8_t htt_stats_idx_kinds[HTT_STATS_IDX_KINDS];

void htt_stats_type3(htt_stats_req *req);
void htt_stats_type8(htt_stats_req *req);
void htt_stats_type16(htt_stats_req *req);
void htt_stats_type22(htt_stats_req *req);
