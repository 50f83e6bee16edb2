/*
 * What the transmit path does with the bandwidth a PPDU actually used:
 * the sequence's bandwidth update, the 6 GHz bandwidth recipe, the
 * bandwidth hand-off of an FES status, and the pdev's channel segments.
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct wal_pdev;
struct tx_send_hwq;
struct seq_ctrl;

/* Bandwidth codes 0 (20 MHz) to 4 (320 MHz); 7 none recorded. */
#define TX_BW_CODE_MAX 4u
#define TX_BW_NONE 7u
#define TX_BW_RECIPE_LEVELS 4u
#define TX_BW_RECIPE_NO_LIMIT 7u
#define TX_BW_RECIPE_RECOVER_AFTER 3u
#define TX_BW_E_BAD_CODE 14
#define TX_BW_HALPHY_TXQ 7
#define TX_BW_SCHED_TYPE_A 12u
#define TX_BW_SCHED_TYPE_B 16u
#define TX_BW_SCHED_FLAG_KEEP 0x40u /* the schedule's flag byte: keep the sequence's bandwidth */

/* The recipe's settings of a pdev (the soc's transmit configuration and
 * the pdev's flag, feature and regulatory bytes as they apply to it). */
#define TX_BW_RECIPE_PDEV_ENABLE 0x10u  /* pdev flag byte bit 4 */
#define TX_BW_RECIPE_FEAT_PROGRAM 0x20u /* transmit feature bit 5: program the MAC */
#define TX_BW_RECIPE_FEAT_ENABLE 0x40u  /* transmit feature bit 6, with the regulatory bit */
#define TX_BW_RECIPE_REG_ENABLE 0x04u   /* regulatory byte bit 2 */
#define TX_BW_RECIPE_MODE_FORCE (1u << 27)
#define TX_BW_RECIPE_MODE_REG (1u << 28)
#define TX_BW_RECIPE_THRESHOLD 25u
#define TX_BW_RECIPE_WINDOW_US 300000u
struct tx_6g_bw_recipe_cfg {
    uint8_t pdev_flags;
    uint8_t tx_features;
    uint8_t reg_flags;
    uint8_t debug; /* non-zero: the recipe logs its state */
    uint32_t mode_word;
    uint32_t count_threshold;
    uint64_t window_us;
};

/* The recipe's state of a pdev. */
struct tx_6g_bw_recipe_state {
    uint32_t restricted_level; /* 7: none; else the highest level allowed */
    uint32_t num_intereference_at_sec[TX_BW_RECIPE_LEVELS];
    uint64_t first_intf_us[TX_BW_RECIPE_LEVELS];
    uint32_t recovery;
    uint32_t dpd_disabled;
    uint32_t bad_codes; /* bandwidth codes above 4 refused */
};

tx_6g_bw_recipe_cfg *tx_6g_bw_recipe_cfg_get(const wal_pdev *pdev);
tx_6g_bw_recipe_state *tx_6g_bw_recipe_state_get(const wal_pdev *pdev);
/* Both back to their start: no restriction, counters 0, the settings'
 * threshold and window, nothing enabled. */
void tx_6g_bw_recipe_reset(const wal_pdev *pdev);
/* 1 when the settings turn the recipe on for the pdev. */
uint32_t tx_6g_bw_recipe_enabled(const wal_pdev *pdev);

/* One transmission queued at max_queued_bw and sent at transmitted_bw,
 * at the current time (the _at form at now_us). */
void tx_6g_bw_recipe_update(wal_pdev *pdev, uint32_t max_queued_bw, uint32_t transmitted_bw);
void tx_6g_bw_recipe_update_at(wal_pdev *pdev, uint32_t max_queued_bw, uint32_t transmitted_bw, uint64_t now_us);

/* The bandwidth status of one FES. */
struct tx_bw_status {
    const uint32_t *status; /* the 0xED payload (handed on for the HALPHY queue) */
    uint32_t word;          /* payload word 0 of 0xED */
    uint16_t half;          /* low half of payload word 2 */
    uint16_t duration;      /* µs from 0x49, 0 without */
    uint8_t bw;             /* the transmitted bandwidth code */
};

/* The sequence's bandwidth update: 0, or TX_BW_E_BAD_CODE for a code
 * above 4 (error trace, counted). */
int32_t tx_seq_bw_status_update(wal_pdev *pdev, tx_send_hwq *txq, seq_ctrl *seq, tx_bw_status st);
/* The bandwidth hand-off of one FES: the TLVs are whole TLVs (header word
 * first); -1 when the first is missing or not 0xED, or an optional one
 * carries another tag; else tx_seq_bw_status_update's result.  A 0x4A
 * TLV is checked but gives no duration. */
int32_t tx_send_bw_status_handoff(wal_pdev *pdev, tx_send_hwq *txq, seq_ctrl *seq, const uint32_t *tlv_ed,
                                  const uint32_t *tlv_49, const uint32_t *tlv_4a);
/* Position of id in the count bytes of table; count - 1 (with an error
 * trace) when it is not there, and -1 for an empty or null table. */
int32_t tx_send_user_index_find(const uint8_t *table, uint32_t count, uint8_t id);

/* ---- the MU-EDCA switch at a trigger PPDU's start -------------------------------------------- */

/* Per pdev and access category: the last switch to MU-EDCA (ms), whether
 * the category was switched by a trigger PPDU's start, and the MU-EDCA
 * flag byte saved when a start found the category already switched. */
struct tx_seq_trig_edca_state {
    uint64_t last_switch_ms[4];
    uint8_t switched[4];
    uint8_t param[4];
    uint32_t switches;
    uint32_t reapplied;
    uint32_t held;
};
/* The start of a trigger PPDU (schedule types 15 and 16) whose FES the
 * status context names with mode 1: once per FES, the access category of
 * the sequence's first user takes its MU-EDCA parameters on the pdev's
 * uplink-response vdev (the _at form at now_ms). */
void tx_seq_trigger_ppdu_start_event_isr(wal_pdev *pdev, seq_ctrl *seq);
void tx_seq_trigger_ppdu_start_event_isr_at(wal_pdev *pdev, seq_ctrl *seq, uint64_t now_ms);
tx_seq_trig_edca_state *tx_seq_trig_edca_state_get(const wal_pdev *pdev);

/* ---- the pdev's channel segments ---------------------------------------------------------- */

#define WAL_CHAN_SEG_F_CF2_ABOVE 0x1u
#define WAL_CHAN_SEG_F_CHANGED 0x2u
struct wal_pdev_chan_segs {
    wal_channel chan; /* the record the segments were derived from */
    uint16_t flags;
    uint16_t primary;
    uint16_t centre40;
    uint16_t centre80;
    uint16_t centre160;
    uint16_t cf1;
};
/* Derives the segment centres of chan (null: the pdev's current channel);
 * an empty record (primary 0) or one equal to the last does nothing. */
void wal_pdev_chan_segments_update(wal_pdev *pdev, const wal_channel *chan);
const wal_pdev_chan_segs *wal_pdev_chan_segments_get(const wal_pdev *pdev);
