/*
 * The pdev's part of the host's HTT statistics: PHY counters and PHY
 * reset and calibration statistics (wal_htt_stats_phy), the pdev's
 * counters with one TLV per started vdev (wal_htt_stats_pdev_a, each
 * vdev's airtime totals refreshed from the MAC first), one vdev's counters
 * (wal_htt_stats_vdev), two further counter groups (wal_htt_stats_pdev_b,
 * wal_htt_stats_pdev_c) and the pdev's mesh-node list
 * (wal_htt_stats_pdev_list).
 *
 * Called by the HTT statistics dispatch on "WLAN_HIF" as producer(pdev,
 * request), with a buffer open.  Each writes its TLVs in a fixed order and
 * commits the buffer: status 0 after the last TLV, 1 when a TLV could not
 * be written (no room, no PHY handle, no vdev), the TLVs already written
 * kept.  A reset request clears the counters and writes nothing.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_htt_stats_req;

/* Tags and payload bytes of the TLVs. */
#define WAL_PSTATS_TAG_PHY_CTR 121u
#define WAL_PSTATS_TAG_PHY_RESET 122u
#define WAL_PSTATS_TAG_CAL_SHORT 123u
#define WAL_PSTATS_TAG_CAL_LONG 124u
#define WAL_PSTATS_TAG_PDEV 125u
#define WAL_PSTATS_TAG_VDEV 126u
#define WAL_PSTATS_TAG_VDEV_LONG 118u
#define WAL_PSTATS_TAG_VDEV_SHORT 127u
#define WAL_PSTATS_TAG_PHY_CHAIN 157u

#define WAL_PSTATS_TAG_GRP_B 194u
#define WAL_PSTATS_TAG_GRP_B_A 196u
#define WAL_PSTATS_TAG_GRP_B_B 197u
#define WAL_PSTATS_TAG_GRP_B_BIG 198u
#define WAL_PSTATS_TAG_GRP_C 195u
#define WAL_PSTATS_TAG_GRP_C_TAIL 201u
#define WAL_PSTATS_TAG_LIST 202u

/* The statistics types the producers answer. */
#define WAL_HTT_STATS_TYPE_PDEV_B 18u
#define WAL_HTT_STATS_TYPE_PDEV_C 20u
#define WAL_HTT_STATS_TYPE_PHY 37u
#define WAL_HTT_STATS_TYPE_PDEV_VDEVS 38u
#define WAL_HTT_STATS_TYPE_PDEV_LIST 47u

/* What a TLV writer returns when it cannot write: the PHY and pdev-a
 * writers 8, those of the further groups and the list 2. */
#define WAL_PSTATS_NO_ROOM 8u
#define WAL_PSTATS_GRP_NO_ROOM 2u

void wal_htt_stats_phy(wal_pdev *pdev, wal_htt_stats_req *req);
void wal_htt_stats_pdev_a(wal_pdev *pdev, wal_htt_stats_req *req);
/* Request kind 1 (param 1) the short form (TLV 127), any other the long
 * form (TLV 118); the vdev index is bits 1-8 of param 0. */
void wal_htt_stats_vdev(wal_pdev *pdev, wal_htt_stats_req *req);

/* The first further group: TLV 194 (224 bytes: the pdev field, then
 * the 216-byte main block), 196 and 197 (52 bytes: the pdev field and a
 * 44-byte block each) and 198 (1208 bytes: the pdev field and the
 * 1200-byte block).  A reset clears the four blocks. */
void wal_htt_stats_pdev_b(wal_pdev *pdev, wal_htt_stats_req *req);
/* The second further group: TLV 195 (228 bytes: the pdev field and the
 * first 220 bytes of its block) and its companion 201 (52 bytes: the
 * pdev field and the last 44).  A reset clears the whole block. */
void wal_htt_stats_pdev_c(wal_pdev *pdev, wal_htt_stats_req *req);
/* The pdev's list: one TLV 202 of 12 + 4n bytes {pdev field, n, the
 * vdev id of each of the n slots of the pdev's MLO mesh node table that
 * hold a node, in slot order}.  Nothing to reset. */
void wal_htt_stats_pdev_list(wal_pdev *pdev, wal_htt_stats_req *req);

/* The MAC's debug statistics block: its two words in TLV 125. */
uint32_t *wal_mac_dbg_stats_get(uint32_t mac_id);
/* Copies a MAC's two-word value into out; 0, or 3 for a MAC outside the
 * soc. */
uint32_t wal_mac_stats_copy2(uint32_t mac_id, uint32_t out[2]);

/* ---- the vdevs' counters for the host-interface statistics ------------------------ */

struct wal_vdev;
/* Clears the long- and short-form counters of each vdev of the pdev whose
 * id has its bit set in mask (ids 0 to 31); the number cleared. */
uint32_t wal_vdev_stats_clear(wal_pdev *pdev, uint32_t mask);
/* The vdev's two 64-bit airtime totals (the 36-bit counter's, then the
 * 28-bit counter's), low word first: four words.  0, or 3 without a vdev
 * record or out (out untouched). */
#define WAL_VDEV_STATS_COPY4_WORDS 4u
uint32_t wal_vdev_stats_copy4(const wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY4_WORDS]);
/* Refreshes the vdev's airtime totals from the MAC of its pdev (its MAC
 * vdev index selected, the 28-bit and 36-bit counters read, their deltas
 * against the previous readings, modulo 2^28 and 2^36, added to the
 * totals, the readings kept), then copies the totals as
 * wal_vdev_stats_copy4 does (out may be null).  0, or 3 without a vdev
 * record, a pdev with a MAC, or a MAC vdev index above 47 (nothing
 * changes). */
uint32_t wal_vdev_airtime_update(wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY4_WORDS]);
/* The vdev's ten 64-bit counters c0 to c9 in their order, low word first:
 * twenty words.  0, or 3 as above. */
#define WAL_VDEV_STATS_COPY20_WORDS 20u
uint32_t wal_vdev_stats_copy20(const wal_vdev *vdev, uint32_t out[WAL_VDEV_STATS_COPY20_WORDS]);
