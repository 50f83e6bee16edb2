/*
 * The pdev's statistics sources read by the HTT statistics producers: the
 * main counters block (transmit and receive parts), the transmit-error
 * block, the hardware-queue and scheduler-queue records, the periodic
 * history, the per-pdev and per-vdev records of the vdev-selected types,
 * the control-path record with its filter address, the smaller records of
 * the other types, and the publishing bitmaps of the ring and SFM
 * information.
 *
 * The record is created zeroed, on first use, from the soc arena, with
 * per-vdev records for the pdev's max_vdevs slots; it lives for the life
 * of the image.  The WAL layers that count into it write its words
 * without locks; the producers read it on "WLAN_HIF" and clear parts of
 * it on a reset request.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_pdev;

#define WAL_HTT_SRC_TX_WORDS 1024u
#define WAL_HTT_SRC_RX_WORDS 1024u
#define WAL_HTT_SRC_HWQ 21u
#define WAL_HTT_SRC_HWQ_WORDS 49u /* 196 bytes */
#define WAL_HTT_SRC_SCHQ 17u
#define WAL_HTT_SRC_SCHQ_WORDS 120u /* 480 bytes */
#define WAL_HTT_SRC_HIST 10u
#define WAL_HTT_SRC_HIST_CNT 9u
#define WAL_HTT_SRC_VDEV_A 388u /* bytes of a vdev's type-17 record */
#define WAL_HTT_SRC_VDEV_B 540u /* bytes of a vdev's type-22 record */
#define WAL_HTT_SRC_CTRL_PATH 136u

/* One entry of the periodic history: nine counters. */
struct wal_htt_hist_entry {
    uint32_t cnt[WAL_HTT_SRC_HIST_CNT];
};

/* Spatial-reuse counters (64-byte block): the nine named counters first. */
struct wal_htt_sr_block {
    uint32_t non_srg_opportunities;
    uint32_t num_non_srg_ppdu_tried;
    uint32_t num_non_srg_ppdu_success;
    uint32_t srg_opportunities;
    uint32_t num_srg_ppdu_tried;
    uint32_t num_srg_ppdu_success;
    uint32_t psr_opportunities;
    uint32_t num_psr_ppdu_tried;
    uint32_t num_psr_ppdu_success;
    uint32_t rest[7];
};
static_assert(sizeof(wal_htt_sr_block) == 64, "the 64-byte spatial-reuse block");

struct wal_pdev_htt_src {
    uint32_t tx[WAL_HTT_SRC_TX_WORDS]; /* transmit part of the main counters block */
    uint32_t rx[WAL_HTT_SRC_RX_WORDS]; /* receive part */
    uint32_t tx_err[48];               /* the MAC's transmit-error block */
    uint32_t mac_tx_rec[16];           /* the MAC's 64-byte transmit record */
    uint32_t hwq[WAL_HTT_SRC_HWQ][WAL_HTT_SRC_HWQ_WORDS];
    uint32_t schq[WAL_HTT_SRC_SCHQ][WAL_HTT_SRC_SCHQ_WORDS];
    uint32_t reset_cnt; /* reset requests that cleared a part */
    /* Periodic history: 1000-ms and 100-ms entries, the cumulative one. */
    wal_htt_hist_entry hist_1000[WAL_HTT_SRC_HIST];
    wal_htt_hist_entry hist_100[WAL_HTT_SRC_HIST];
    wal_htt_hist_entry hist_cum;
    uint32_t hist_entries;
    uint32_t pdev_a[WAL_HTT_SRC_VDEV_A / 4]; /* the pdev's 388-byte record */
    uint32_t pdev_a2[1260 / 4];              /* and its 1260-byte record */
    uint32_t pdev_b[WAL_HTT_SRC_VDEV_B / 4]; /* the pdev's 540-byte record */
    wal_htt_sr_block sr;                     /* spatial reuse */
    uint32_t sr_b[18];                       /* the 72-byte spatial-reuse block */
    uint32_t ctrl_path[WAL_HTT_SRC_CTRL_PATH / 4];
    uint8_t filter_addr[6]; /* the control-path filter address */
    uint8_t filter_en;
    uint8_t pad0;
    uint32_t counter_sets[69];       /* three sets of 14 counters, 8 counters, further arrays */
    uint32_t soc_mac_words[5];       /* a per-MAC word, a soc word, three per-MAC words */
    uint32_t selector_arrays[345];   /* 69 counters for each of 5 selectors */
    uint32_t entry_table[126];       /* six 28-byte entries (504 bytes) */
    uint32_t interleaved_arrays[49]; /* one word and three interleaved arrays of 16 */
    uint32_t small_counters[4];      /* four counters */
    uint32_t hw_stats[72];      /* 4 x 18 hardware counters */
    uint32_t err_cnt[3];        /* the pdev's error counters */
    uint32_t soc_err[6];        /* the soc's 24-byte error counter block */
    uint32_t err_snapshot[171]; /* the MAC's 684-byte error snapshot */
    /* The two further pdev counter groups: the first's 216-byte main
     * block, two 44-byte blocks and a 1200-byte block; the second's
     * 264-byte block (220 bytes in its first TLV, 44 in its companion). */
    uint32_t grp_b_main[54];
    uint32_t grp_b_a[11];
    uint32_t grp_b_b[11];
    uint32_t grp_b_big[300];
    uint32_t grp_c[66];
    /* Publishing bitmaps of the ring and SFM information. */
    uint64_t sring_name0, sring_cfg0;
    uint32_t sring_name[3], sring_cfg[3]; /* groups 1 to 3 */
    uint32_t sfm_name, sfm_cfg;
    /* The last per-pdev vdev-statistics words of the host (H2T 26 mode 1). */
    uint32_t vdev_stats_cfg[2];
    /* Per-vdev records, max_vdevs of each. */
    uint32_t vdevs;
    uint8_t *vdev_a;
    uint8_t *vdev_b;
};

/* The pdev's record, created on first use (null only for a null pdev). */
wal_pdev_htt_src *wal_pdev_htt_src_get(wal_pdev *pdev);

/* The periodic vdev statistics' fillers: the payload after the header
 * word, which the caller writes.  The pdev TLV (8 bytes) carries the
 * pdev's MAC id and the number of vdevs its table holds; the vdev TLV (100
 * bytes) the vdev id, then zero counters (the WAL keeps no per-vdev
 * transmit and receive counters for it). */
void wal_htt_vdev_stats_pdev_fill(wal_pdev *pdev, uint8_t *payload);
void wal_htt_vdev_stats_vdev_fill(wal_pdev *pdev, uint32_t vdev_id, uint8_t *payload);
/* The per-pdev vdev-statistics operation of H2T 26 mode 1: keeps the
 * host's two words in the pdev's statistics sources. */
void wal_pdev_vdev_stats_cfg(wal_pdev *pdev, uint32_t w1, uint32_t w2);
