/*
 * MAC receive configuration: the receive filter word and the filter type.
 *
 * The WAL builds each new filter word from the current one (set or clear a
 * bit by requester) and passes the whole word; the WHAL maps its bits onto
 * the receive PCU's filter registers and keeps the word as the MAC's
 * current receive filter.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Programs the MAC's receive filter with the word and keeps it. */
void whal_recv_update_rx_filter(whal_dev *whal, uint32_t filter);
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

/* ---- the receive state record ------------------------------------------------- */

/* Stop and start reasons (1-5) and flush reasons index per-reason counters
 * below WHAL_RECV_REASONS; higher reasons are counted only in the totals. */
#define WHAL_RECV_REASONS 16u

/* Counters of the receive stop, start and flush (whal_recv_recipes.cpp). */
struct whal_recv_stop_stats {
    uint32_t start_count;
    uint32_t stop_count;
    uint32_t start_by_reason[WHAL_RECV_REASONS];
    uint32_t stop_by_reason[WHAL_RECV_REASONS];
    uint32_t phy_off_timeouts;
    uint32_t start_ack_fail;
    uint32_t drain_timeouts;
    uint32_t flush_fail;
    uint32_t flush_by_reason[WHAL_RECV_REASONS];
    uint32_t flush_status_fail;
    uint32_t pcu_cmd_fail;
    uint32_t pcu_cmd_attempts;
    uint32_t rxdma_kicks;
    uint32_t rxdma_cmd_fail[2]; /* receive DMA commands never done (whal_recv_rxdma_cmd9) */
    uint32_t last_start_ms;     /* time of the last receive start */
    uint32_t last_start_dur_ms; /* its duration */
};

/* What the receive recovery checks keep (whal_recv_recovery.cpp): the last
 * empty-ring head and when it was seen, and the receive PCU state-machine
 * cases the watchdog handler counted. */
struct whal_recv_recovery {
    uint32_t last_empty_hp;
    uint32_t last_empty_ms;
    uint32_t fsm_stuck_count; /* window 0xD0CC pattern 0x1240 */
    uint32_t fsm_idle_count;  /* windows 0xD0C8-0xD0D0 all 0 */
};

/* The receive PCU's state-machine capture. */
struct whal_recv_capture {
    uint32_t ppdu_id;
    uint32_t fsm_status[4];
};

/* One per MAC.  stop_skip_check and stop_skip_word, when non-zero, keep the
 * receive stop from checking the REO state after a failed flush. */
struct whal_recv_state {
    whal_recv_stop_stats stats;
    whal_recv_recovery recovery;
    whal_recv_capture capture;
    uint8_t stop_skip_check;
    uint32_t stop_skip_word;
    uint8_t *ba_buf;     /* block-ack dump buffer, allocated by the first dump */
    uint32_t ba_entries; /* its entries (148 bytes each) */
};

/* Initialises the record of every MAC (whal_attach). */
void whal_recv_state_alloc(void);
/* Zeroes a record's counters, recovery and capture data and settings; the
 * block-ack dump buffer stays. */
void whal_recv_state_init(whal_recv_state *state);
/* The record of mac_id, null for a MAC this image does not drive. */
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
