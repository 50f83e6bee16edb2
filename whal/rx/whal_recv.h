/*
 * MAC receive configuration: the receive filter word and the filter type,
 * the multicast hash, the BSS colour slots, spatial reuse with its
 * parameters, the smart-antenna receive setting, the UL-response slots and
 * single-register receive settings, and the per-MAC receive state record
 * that keeps a copy of each.
 *
 * The WAL builds each new filter word from the current one (set or clear a
 * bit by requester) and passes the whole word; the WHAL maps its bits onto
 * the receive PCU's filter registers and keeps the word as the MAC's
 * current receive filter.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct whal_dev;

/* Programs the MAC's receive filter with the word and keeps it. */
void whal_recv_update_rx_filter(whal_dev *whal, uint32_t filter);
/* Acknowledges the MAC's receive interrupt status: writes the bits read
 * (status, a write-1-to-clear register) back to it; nothing for 0. */
void whal_rx_intr_status_ack(whal_dev *whal, uint32_t status_reg, uint32_t bits);
/* The receive filter word last programmed (0 before any; 0 for no MAC). */
uint32_t whal_recv_get_rx_filter(whal_dev *whal);
/* Programs the receive filter type (2 bits) and frame type (6 bits): (1, 20) on, (0, 0) off. */
void whal_recv_set_filter_type(whal_dev *whal, uint32_t filter_type, uint32_t frame_type);
/* The register images last written for filter registers 0, 1 and 2
 * (the computed value of register 2). */
void whal_recv_get_filter_regs(whal_dev *whal, uint32_t out[3]);
/* The last filter type and frame type programmed. */
void whal_recv_get_filter_type(whal_dev *whal, uint32_t *filter_type, uint32_t *frame_type);

/* Multicast hash words (window 0xC064 and 0xC068), kept in the record. */
void whal_recv_set_mcast_filter(whal_dev *whal, uint32_t lo, uint32_t hi);
/* The miscellaneous receive word of the register window at regs; a and b
 * both non-zero select its second setting. */
void whal_recv_set_misc_cfg(uintptr_t regs, uint32_t a, uint32_t b);
/* Receive address filter 0-3; other indexes do nothing. */
void whal_recv_set_addr_filter(whal_dev *whal, uint32_t index, uint32_t lo, uint32_t hi);
/* BSS colour slot 0-3 (6-bit colour and enable) in window 0xC058; other
 * slots write the register back unchanged.  While spatial reuse is on the
 * PHY hears the colour of the highest enabled slot. */
void whalSetBssColor(whal_dev *whal, uint32_t bsscolor, uint32_t enable, uint32_t bss_id);
/* BSS colour slot 4-7 (6-bit colour and enable) of the window at regs;
 * other slots do nothing. */
void whal_set_bss_color_ext(uintptr_t regs, uint32_t color, uint32_t enable, uint32_t slot);
/* UL-response enable and its slot bits: slot 0-3 adds its bit, 0xFF clears
 * them all, any other slot leaves them. */
void whal_recv_set_ul_resp(whal_dev *whal, uint32_t enable, uint32_t slot);
/* The frame-subtype pass masks: window 0xC5B4/0xC5B8 take the inverted ORs
 * of the second set's pairs, and window 0xC29C bit 20 is cleared. */
void whal_recv_apply_subtype_masks(whal_dev *whal);
/* Stores the two sets of four subtype pass masks; the receive filter's
 * monitor bit applies the first set, whal_recv_apply_subtype_masks the second. */
void whal_recv_set_subtype_masks(whal_dev *whal, const uint32_t mask_a[4], const uint32_t mask_b[4]);
/* Receive DMA mode 0, 1 or 2 (other modes set only the common bit). */
void whal_recv_set_rxdma_mode(whal_dev *whal, uint32_t mode, uint32_t arg);
/* Receive configuration register: enable and two 9-bit fields. */
void whal_recv_set_rx_cfg(uint32_t mac_id, uint32_t enable, uint32_t a, uint32_t b);
/* The receive DMA's initial settings and the receive PCU's length limits. */
void whal_recv_init_rxdma_cfg(whal_dev *whal);
/* The smart-antenna receive value (24 bits), written when enable is
 * non-zero; the enable is kept either way. */
void whal_recv_set_smart_antenna(whal_dev *whal, uint32_t value, uint32_t enable);
/* Sets, in the REO control register, the enable bit of each REO ring whose
 * size field is non-zero, and bit 0; bits already set stay. */
void whal_recv_set_ring_enables(whal_dev *whal);

/* ---- spatial reuse ---------------------------------------------------------------- */

/* The PHY's spatial-reuse flag; while spatial reuse is on the PHY hears it
 * at once. */
void whal_recv_set_sr_phy_flag(whal_dev *whal, uint32_t on);
/* Non-SRG, SRG and PSR spatial reuse on (non-zero) or off; spatial reuse
 * is active while any of the three is on. */
void whal_recv_sr_config(whal_dev *whal, uint32_t non_srg_en, uint32_t srg_en, uint32_t psr_en);
/* Receive parameter 0-19 (thresholds, spatial-reuse bitmaps, PSR
 * parameters, the packed OBSS-PD words); an index above 19 does nothing.
 * Registers are written from the record only while their mode is on. */
void whal_recv_set_param(whal_dev *whal, uint32_t value, uint32_t index);
#define WHAL_RECV_PARAMS 20u

/* ---- receive mode ------------------------------------------------------------------ */

/* The receive block's mode bits M1, M2 and M3 (each 0 or 1), and their
 * commit with its enable and M3.  The bits and the commits are kept in the
 * receive state record; no MAC register takes them in this image. */
void whal_recv_mode_set(whal_dev *whal, uint32_t m1, uint32_t m2, uint32_t m3);
void whal_recv_mode_commit(whal_dev *whal, uint32_t enable, uint32_t m3);

/* ---- the receive state record ------------------------------------------------- */

/* Stop and start reasons (1-5) and flush reasons index per-reason counters
 * below WHAL_RECV_REASONS; higher reasons are counted only in the totals. */
#define WHAL_RECV_REASONS 16u

/* Counters of the receive stop, start and flush (whal_recv_recipes.cpp).
 * The first five words, the block of seven and the per-reason stop
 * counters are what whal_recv_get_stats hands out. */
struct whal_recv_stop_stats {
    uint32_t start_count;
    uint32_t stop_count;
    uint32_t phy_off_timeouts;
    uint32_t start_ack_fail;
    uint32_t drain_timeouts;
    uint32_t flush_fail;
    uint32_t flush_status_fail;
    uint32_t pcu_cmd_fail;
    uint32_t pcu_cmd_attempts;
    uint32_t rxdma_kicks;
    uint32_t rxdma_cmd_fail[2]; /* receive DMA commands never done (whal_recv_rxdma_cmd9) */
    uint32_t stop_by_reason[WHAL_RECV_REASONS];
    uint32_t start_by_reason[WHAL_RECV_REASONS];
    uint32_t flush_by_reason[WHAL_RECV_REASONS];
    uint32_t last_start_ms;     /* time of the last receive start */
    uint32_t last_start_dur_ms; /* its duration */
};

/* What the receive recovery checks keep (whal_recv_recovery.cpp): the last
 * empty-ring head and when it was seen, and the receive PCU state-machine
 * cases the watchdog handler counted.  It opens the MAC's 224-byte
 * recovery record. */
struct whal_recv_recovery {
    uint32_t last_empty_hp;
    uint32_t last_empty_ms;
    uint32_t fsm_stuck_count; /* window 0xD0CC pattern 0x1240 */
    uint32_t fsm_idle_count;  /* windows 0xD0C8-0xD0D0 all 0 */
};
#define WHAL_RECV_RECOVERY_BYTES 224u
static_assert(sizeof(whal_recv_recovery) <= WHAL_RECV_RECOVERY_BYTES, "recovery record is 224 bytes");

/* The receive PCU's state-machine capture (20 bytes). */
struct whal_recv_capture {
    uint32_t ppdu_id;
    uint32_t fsm_status[4];
};
static_assert(sizeof(whal_recv_capture) == 20, "capture record is 20 bytes");

/* Bytes of the record and of the sub-record it points to. */
#define WHAL_RECV_STATE_BYTES 608u
#define WHAL_RECV_SUB_BYTES 64u
/* Bytes whal_recv_copy_capture copies: the block after the counters. */
#define WHAL_RECV_CAPTURE_COPY_BYTES 164u
/* Filter word the WAL restores after a receive stop (0 in firmware mode 5). */
#define WHAL_RECV_RESET_FILTER 0x644487u
#define WHAL_RECV_PSR_TABLE_LEN 16u
#define WHAL_RECV_SR_BITMAP_WORDS 12u

/* The receive state of one MAC: the copies of what the receive
 * configuration wrote, the counters of the receive stop and start, and the
 * spatial-reuse state, in this order. */
struct whal_recv_state {
    uint32_t filter;       /* word last passed to whal_recv_update_rx_filter */
    uint32_t reset_filter; /* WHAL_RECV_RESET_FILTER, or 0 in firmware mode 5 */
    uint32_t filter_reg0;  /* last value written to window 0xC06C */
    uint32_t filter_reg1;  /* last value written to window 0xC070 */
    uint32_t filter_reg2;  /* last value computed for window 0xC2EC */
    uint32_t mcast_hash_lo, mcast_hash_hi;
    /* Frame-subtype pass masks of category 2 (a) and category 1 (b), each
     * a set computed from the codes (a[0], a[1]; b[0], b[2]) and a set from
     * the filter translation (a[2], a[3]; b[1], b[3]).  a[0], a[2], b[0]
     * and b[1] hold management subtypes in bits 0-15 and control subtypes
     * in bits 16-31; the other words data types. */
    uint32_t subtype_mask_a[4];
    uint32_t subtype_mask_b[4];
    uint32_t filter_type; /* 2 bits */
    uint32_t frame_type;  /* 6 bits */
    uint32_t rxdma_mode, rxdma_arg;
    uint8_t rx_cfg_enable;
    uint8_t smart_ant_enable;
    uint32_t rx_cfg_a, rx_cfg_b; /* 9 bits each */
    uint32_t smart_ant_value;    /* 24 bits */
    whal_recv_stop_stats stats;
    uint32_t sr_active;  /* 1 while any spatial-reuse mode is on */
    uint8_t obss_thresh; /* parameter 0; the PHY hears it with the BSS colour */
    uint8_t obss_thresh_hi;
    kora_mutex_t mutex;
    uint8_t sr_phy_flag;    /* bit 0: the PHY's spatial-reuse flag */
    uint8_t smart_ant_skip; /* non-zero: window 0xF028 keeps its value */
    uint32_t non_srg_en, srg_en, psr_en;
    uint16_t psr_param_a, psr_param_b;              /* parameters 14 and 15 */
    uint32_t sr_bitmaps[WHAL_RECV_SR_BITMAP_WORDS]; /* six 64-bit bitmaps, parameters 2-13 */
    uint8_t srg_thresh;                             /* parameter 1 */
    int8_t psr_table[WHAL_RECV_PSR_TABLE_LEN];      /* dBm by 4-bit spatial-reuse value */
    /* Bit 0, bits 1-8: parameter 16's enable and parameter 17's value;
     * bit 9, bits 10-17: parameter 18's enable and parameter 19's value. */
    uint32_t sr_packed;
    uint32_t init_word;      /* 0x310 after whal_recv_state_init; read by no receive operation */
    uint32_t init_zero[3];   /* 0 after whal_recv_state_init; read by no receive operation */
    uint8_t init_flag;       /* 0xFF after whal_recv_state_init; read by no receive operation */
    uint8_t stop_skip_check; /* non-zero: the receive stop skips its REO check */
    uint32_t stop_skip_word; /*   after a failed flush (also when non-zero) */
    uint8_t *sub;            /* WHAL_RECV_SUB_BYTES, zeroed; written by no receive operation */
    whal_recv_recovery *recovery;
    whal_recv_capture *capture;
    uint8_t *ba_buf;     /* block-ack dump buffer, allocated by the first dump */
    uint32_t ba_entries; /* its entries (148 bytes each) */
    uint32_t mgmt_rx_cfg[2]; /* the management receive path's two words */
    uint8_t rx_mode[3];      /* the receive mode bits M1, M2, M3 */
    uint8_t rx_mode_enable;  /* the last commit's enable */
    uint32_t rx_mode_commits;
    uint8_t spare[92];
};
static_assert(sizeof(whal_recv_state) == WHAL_RECV_STATE_BYTES, "receive state record is 608 bytes");
static_assert(__builtin_offsetof(whal_recv_state, stats) + sizeof(whal_recv_stop_stats) +
                      WHAL_RECV_CAPTURE_COPY_BYTES <=
                  WHAL_RECV_STATE_BYTES,
              "the capture copy stays inside the record");

/* Allocates the record of every MAC this image drives (MAC 0) with its
 * sub-record, recovery and capture records from arena 3, initialises its
 * mutex and runs whal_recv_state_init (whal_attach, once). */
void whal_recv_state_alloc(void);
/* Lays the record of mac_id out on the given blocks (record, sub-record,
 * recovery and capture records of the sizes above), initialises its mutex
 * and runs whal_recv_state_init.  whal_recv_state_alloc runs it on arena-3
 * memory; a MAC id this image does not drive is ignored. */
void whal_recv_state_setup(uint32_t mac_id, void *rec, void *sub, void *recovery, void *capture);
/* Forgets every record (whal_detach). */
void whal_recv_state_forget(void);
/* Starts a record over: counters, recovery and capture data and the stop
 * settings zeroed; the filter words 0, the reset filter by firmware mode,
 * the multicast hash all ones, the OBSS threshold halfword 0x2320, the
 * spatial-reuse bitmaps all ones and the PSR threshold table.  The
 * spatial-reuse enables and flags, the receive DMA, configuration and
 * smart-antenna copies, the sub-record and the block-ack dump buffer stay. */
void whal_recv_state_init(whal_recv_state *state);
/* The record of mac_id, null for a MAC this image does not drive or before
 * the allocation. */
whal_recv_state *whal_recv_state_get(uint32_t mac_id);
/* The sum of the per-reason stop counters. */
uint32_t whal_recv_stop_count_total(uint32_t mac_id);

/* WHAL settings of the receive recipes and checks (the WAL debug command
 * writes them; all 0 at start). */
struct whal_recv_cfg {
    uint32_t flags;         /* bit 2: a failed flush keeps the stop's result */
    uint8_t log_flags;      /* bit 2: log a stop that drained no ring */
    uint32_t pcu_cmd_dbg;   /* with pcu_cmd_dbg_b and MAC 0: a failed PCU */
    uint8_t pcu_cmd_dbg_b;  /*   command returns instead of stopping */
    uint8_t stop_skip_once; /* skips the stop's REO check; each start clears it */
    uint32_t recover_word;  /* W: flush instead of an error trace */
    uint32_t ba_dump_cfg;   /* bits 11-18: entries of the block-ack dump buffer */
    uint8_t ba_dump_count;  /* 1-14: entries the next dump reads (then cleared) */
    uint8_t ba_dump_flags;  /* bit 6: the dump asks the PCU to release it */
};
extern whal_recv_cfg g_whal_recv_cfg;
