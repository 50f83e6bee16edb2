/*
 * The statistics producers of the PCIe-radio image (source htt_stats_tlv):
 * the producer table entries this image serves, each appending its TLVs
 * (header word: tag in bits 0-11, payload bytes in 12-23) to the upload
 * buffer and committing it.
 *
 * Served here: type 4, one TLV 0x25 {MAC id, time in microseconds} for the
 * lowest sub-item of the request's mask (mask 0, or more than 14 bits,
 * asks all 14): items 0-13 give the TLV and a commit with status 1; a
 * lowest item above 13 gives neither.  A request with the reset flag
 * uploads nothing and clears nothing.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/htt/htt_core.h"

#define HTT_STATS_TAG_ITEM_TIME 0x25u
#define HTT_STATS_ITEMS 14u

#define HTT_STATS_TAG_RX_PDEV 0x22u  /* type 9 */
#define HTT_STATS_TAG_RF_COUNT 0x58u /* type 23 */
#define HTT_STATS_TAG_PDEV_46 0x9Eu  /* type 46 */
#define HTT_STATS_TAG_BLOCK_52 0xC1u /* type 52 */
#define HTT_STATS_LEN_RX_PDEV 1908u
#define HTT_STATS_LEN_RF_COUNT 124u
#define HTT_STATS_LEN_PDEV_46 152u
#define HTT_STATS_LEN_BLOCK_52 1816u

/* Also served: type 9 (the pdev's receive statistics; a sub-item mask
 * answers status 1 without a TLV; reset clears the main part), 23 (two
 * pdev words and the RF counters; reset sends the counter command with 1
 * and uploads nothing), 46 (a mask above 1 answers status 0 without a
 * TLV; reset clears the main and second parts) and 52 (only with its
 * source block).  Each commits with done; status 0 when complete. */
/* Type 1, the pdev's transmit statistics: TLVs 0 (the main part, the TSF
 * in its last 8 bytes), 1, 2, 3, 0x43 and 0xC8 (zero payload) in this
 * order; a TLV that does not fit commits the buffer with status 1 and ends
 * the answer, the last one commits with status 0.  Reset clears the main
 * part, the tail group, the per-MAC group and two words and counts one
 * reset, uploading nothing. */
#define HTT_STATS_TX_TAGS 6u
extern const uint16_t htt_stats_tx_tags[HTT_STATS_TX_TAGS][2]; /* {tag, payload bytes} */
void htt_stats_type1(htt_stats_req *req);
void htt_stats_type4(htt_stats_req *req);
/* Type 5, the MAC's hardware statistics: TLV 0x38 (the hardware-queue
 * record after the hardware counters were added to it), one TLV 0x36
 * {8-byte block name, second counter, counter} per block whose counter is
 * not 0 (the soc-level list, then the MAC's), 0x42 (the per-MAC state) and
 * 0x59 (the MAC's hardware counters and the receive PCU's two debug
 * reads); the same stop and commit rule as type 1.  Reset clears the
 * record and four words and counts one reset, uploading nothing. */
#define HTT_STATS_TAG_HWQ 0x38u
#define HTT_STATS_TAG_BLOCK 0x36u
#define HTT_STATS_TAG_MAC_STATE 0x42u
#define HTT_STATS_TAG_MAC_HW 0x59u
#define HTT_STATS_LEN_HWQ 196u
#define HTT_STATS_LEN_BLOCK 16u
#define HTT_STATS_LEN_MAC_STATE 48u
#define HTT_STATS_LEN_MAC_HW 644u
extern const char htt_stats_soc_blocks[17][8];
extern const char htt_stats_mac_blocks[25][8];
void htt_stats_type5(htt_stats_req *req);
/* Type 15, the SRNG rings: per ring of each group its name (TLV 5, the
 * name padded to 4 bytes) and its configuration (TLV 0x1B {ring id, MAC
 * id, group, base low, high, entries, entry size, head, tail}).  A TLV
 * that does not fit sends the buffer with status 1 and without the done
 * bit, and the walk starts again in a new buffer, leaving out what was
 * sent; when no new buffer can be had, the full one goes with status 1
 * and the done bit, the masks keep what went out and the next type-15
 * request goes on from there.  At the end the buffer is committed with
 * status 0 and the done bit, and the masks are cleared.  Each walk runs
 * under the MAC's lock, let go before each commit.  Reset uploads nothing
 * and clears nothing. */
#define HTT_STATS_TAG_SRNG_NAME 0x05u
#define HTT_STATS_TAG_SRNG_CFG 0x1Bu
#define HTT_STATS_LEN_SRNG_CFG 36u
void htt_stats_type15(htt_stats_req *req);
void htt_stats_type9(htt_stats_req *req);
void htt_stats_type23(htt_stats_req *req);
void htt_stats_type46(htt_stats_req *req);
void htt_stats_type52(htt_stats_req *req);
/* The pdev's receive statistics, one request each:
 *  - type 10: TLV 0x23 (RSSI of each of 8 chains as four bytes: the first
 *    two chains' own bytes, 0x80 in every byte of a chain outside the
 *    receive chain mask, 0 for the other chains; then the per-MCS and
 *    per-NSS counts of the second part) and TLV 0xA3 (the sixteen PPDU
 *    words), which do not fit one buffer: the first is sent with status
 *    1 and without the done bit, and the second follows in the next
 *    buffer, status 0 and done;
 *  - type 30: TLV 0x67 (the first two chains' RSSI bytes, 0x80 for the
 *    others, then the nine per-MCS arrays of the second part);
 *  - type 31: TLV 0x6C (the receive counters: three per-MCS arrays, three
 *    per-chain arrays with only the first two chains, three 4-entry
 *    arrays, eight words, seven words);
 *  - type 40: TLV 0x80 (the five per-index records);
 *  - type 49: TLV 0xA5 (the four groups of six words);
 *  - type 51: TLV 0xA7 (its word, then its two 8-entry arrays with entries
 *    2-7 zero).
 * A single TLV that does not fit commits with status 1, else status 0.
 * Reset: types 10 and 30 clear the second part, 31 its own counters; 40,
 * 49 and 51 clear nothing; none uploads. */
#define HTT_STATS_TAG_RX_PPDU 0x23u
#define HTT_STATS_TAG_RX_PPDU_EXT 0xA3u
#define HTT_STATS_TAG_RX_RSSI 0x67u
#define HTT_STATS_TAG_RX_CNT 0x6Cu
#define HTT_STATS_TAG_RX_INDEX 0x80u
#define HTT_STATS_TAG_RX_GROUPS 0xA5u
#define HTT_STATS_TAG_RX_51 0xA7u
#define HTT_STATS_LEN_RX_PPDU 1984u
#define HTT_STATS_LEN_RX_PPDU_EXT 64u
#define HTT_STATS_LEN_RX_RSSI 1096u
#define HTT_STATS_LEN_RX_CNT 508u
#define HTT_STATS_LEN_RX_INDEX 744u
#define HTT_STATS_LEN_RX_GROUPS 296u
#define HTT_STATS_LEN_RX_51 448u
void htt_stats_type10(htt_stats_req *req);
void htt_stats_type30(htt_stats_req *req);
void htt_stats_type31(htt_stats_req *req);
void htt_stats_type40(htt_stats_req *req);
void htt_stats_type49(htt_stats_req *req);
void htt_stats_type51(htt_stats_req *req);
/* The first pdev of the request's bitmap (bit n: pdev n - 1; bit 0, the
 * soc, names the first). */
uint32_t htt_stats_req_pdev(const htt_stats_req *req);
/* Fills the image's producer table. */
void htt_stats_producers_register(void);
