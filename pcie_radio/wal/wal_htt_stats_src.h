/*
 * The statistics sources of the PCIe-radio image's WAL that HTT's
 * producers read (source wal_htt_stats_src): the pdev statistics block
 * with its main part, its second part (the receive counters) and its tail
 * group, the two pdev words of type 23, and the optional block of type 52.
 * The receive path and the tests fill them; no MAC counter is read into
 * them.
 */
#pragma once

#include <cstdint>

#define WAL_PDEV_STATS_MAIN 64u
/* The second part: nine arrays of one entry per MCS (the first two are
 * the per-MCS and, in its first 8 entries, the per-NSS counts). */
#define WAL_RX_MCS 14u
#define WAL_RX_NSS 8u
#define WAL_RX_ARRAYS 9u
#define WAL_PDEV_STATS_SECOND (WAL_RX_ARRAYS * WAL_RX_MCS)
#define WAL_PDEV_STATS_TAIL 4u

struct wal_pdev_stats {
    uint32_t main[WAL_PDEV_STATS_MAIN];
    uint32_t second[WAL_PDEV_STATS_SECOND];
    uint32_t tail[WAL_PDEV_STATS_TAIL];
    uint32_t words23[2];
};
extern wal_pdev_stats wal_pdev_stats0;

/* The pdev's receive statistics beside the second part: the receive chain
 * mask and the RSSI bytes of the first two chains (four per chain), the
 * sixteen PPDU words, the receive counters of their own (three per-MCS
 * arrays, three 8-entry arrays of which only the first two chains count,
 * three 4-entry arrays, eight and seven words), the per-index records
 * (index 0 to 4), four groups of six words, and one word with two 8-entry
 * arrays. */
#define WAL_RX_CHAINS 8u
#define WAL_RX_CHAINS_FILLED 2u
#define WAL_RX_INDEXES 5u
#define WAL_RX_INDEX_WORDS 37u
struct wal_pdev_rx_stats {
    uint32_t chainmask;
    uint8_t rssi[WAL_RX_CHAINS_FILLED][4];
    uint32_t ppdu_words[16];
    uint32_t cnt_mcs[3][WAL_RX_MCS];
    uint32_t cnt_chain[3][WAL_RX_CHAINS];
    uint32_t cnt4[3][4];
    uint32_t words8[8];
    uint32_t words7[7];
    uint32_t per_index[WAL_RX_INDEXES][WAL_RX_INDEX_WORDS];
    uint32_t groups[4][6];
    uint32_t word51;
    uint32_t arr51[2][8];
};
extern wal_pdev_rx_stats wal_pdev_rx_stats0;

/* The pdev's transmit statistics beside the main part: the words of its
 * tag-1 block, the copied blocks of tags 2, 3 and 0x43, the TSF last
 * reported, the per-MAC counter group, the reset counter and the two
 * words a reset clears. */
struct wal_pdev_tx_stats {
    uint32_t words1[2];
    uint32_t block2[8];
    uint32_t block3[81];
    uint32_t block43[9];
    uint64_t tsf;
    uint32_t mac_group[8];
    uint32_t resets;
    uint32_t cleared[2];
};
extern wal_pdev_tx_stats wal_pdev_tx_stats0;
/* The MAC's hardware-queue statistics record (the hardware counters add
 * up in it at each report), its reset counter, four words a reset clears,
 * and the ten words of per-MAC state type 5 reports. */
struct wal_mac_hwq_stats {
    uint32_t rec[48];
    uint32_t resets;
    uint32_t cleared[4];
    uint32_t state[10];
};
extern wal_mac_hwq_stats wal_mac_hwq_stats0;
/* The SRNG rings the statistics describe, in four groups of 28, 4, 7 and
 * 5; a ring without a name or without a record (not present) is
 * skipped.  A hardware-owned ring's head and tail are read from the
 * chip, the others' from the record. */
#define WAL_SRNG_GROUPS 4u
#define WAL_SRNG_GROUP_MAX 28u
extern const uint32_t wal_srng_group_rings[WAL_SRNG_GROUPS];
struct wal_srng_info {
    const char *name;
    uint8_t present;
    uint8_t hw_owned;
    uint32_t ring_id;
    uint64_t base;
    uint32_t entries;
    uint32_t entry_size;
    uint32_t hp;
    uint32_t tp;
};
extern wal_srng_info wal_srng_tbl[WAL_SRNG_GROUPS][WAL_SRNG_GROUP_MAX];
/* Which rings' name and configuration TLVs an answer has sent. */
struct wal_srng_publish {
    uint32_t name_sent[WAL_SRNG_GROUPS];
    uint32_t cfg_sent[WAL_SRNG_GROUPS];
};
extern wal_srng_publish wal_srng_pub;
/* The TSF the pdev statistics report (the BSS TSF of MAC 0). */
extern uint64_t wal_pdev_bss_tsf;
/* The source of type 52 (null: none). */
extern uint32_t *wal_stats52_block;
void wal_htt_stats_src_reset(void);
