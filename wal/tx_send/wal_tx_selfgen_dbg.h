/*
 * Debug statistics of the frames the MAC generates itself, and the
 * release of the per-user buffers a completed PPDU held.
 *
 * The self-generated frame completion ("WLAN TAC0", one thread per pdev)
 * calls whal_dbg_selfgen_stats for each completed frame and
 * whal_dbg_selfgen_stats_rx for each frame the MAC answered or received;
 * they count completions by status, failures by error class and tries
 * past the frame's retry limit, per frame family and direction, in the
 * pdev's debug block.  Counters are plain increments.
 *
 * Statuses, flags, kinds and indexes come from the MAC or a descriptor:
 * each is bounded by its table, a kind or status past it counts nothing.
 * Only the debug stop limits (off unless a test command sets them) stop
 * the image, by assertion.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct pool_mgr_set;

/* A completion as these counters read it. */
struct whal_selfgen_compl {
    uint8_t status; /* 0 success, 1-4 failures */
    uint8_t tries;
    uint8_t dir; /* the direction of the saved buffer pointer: 0 or 1 */
    uint8_t pad;
    uint32_t flags;     /* error bits of a transmit failure */
    uint32_t rx_flags;  /* error bits of a receive failure */
    uint32_t desc_word; /* bits 12-17 the retry limit (0 none), 27-31 a count */
    void *saved[2];     /* buffer pointers the completion still holds */
};

#define WHAL_SELFGEN_STATUSES 5u
#define WHAL_SELFGEN_ERR_CLASSES 8u
#define WHAL_SELFGEN_DIRS 3u
#define WHAL_SELFGEN_KINDS 34u
#define WHAL_SELFGEN_RX_KINDS 20u
#define WHAL_SELFGEN_DESC_BINS 9u
struct whal_selfgen_dir_cnt {
    uint32_t status[WHAL_SELFGEN_STATUSES];
    uint32_t err_class[WHAL_SELFGEN_ERR_CLASSES];
    uint32_t retry_excess;
};
/* The pdev's block: one bank per counting family and direction. */
struct whal_dbg_selfgen_block {
    whal_selfgen_dir_cnt err[WHAL_SELFGEN_DIRS];
    whal_selfgen_dir_cnt err_ext[WHAL_SELFGEN_DIRS];
    whal_selfgen_dir_cnt status[WHAL_SELFGEN_DIRS];
    whal_selfgen_dir_cnt status_ext[WHAL_SELFGEN_DIRS];
    whal_selfgen_dir_cnt in_place[WHAL_SELFGEN_DIRS]; /* kinds 18-19 and 22-23 */
    whal_selfgen_dir_cnt rx[WHAL_SELFGEN_DIRS];
    uint32_t desc_bins[2][6][WHAL_SELFGEN_DESC_BINS]; /* kinds 28-33 by bank */
    uint32_t fail_count;
    uint8_t fail_flag;
};
/* The debug switches of kinds 18 and 19 (0: off). */
struct whal_dbg_selfgen_cfg {
    uint32_t fail_threshold;
    uint32_t status1_limit[WHAL_SELFGEN_DIRS];
    uint32_t status2_limit[WHAL_SELFGEN_DIRS];
};
whal_dbg_selfgen_cfg *whal_dbg_selfgen_cfg_get(void);
/* The pdev's block (the first one for a pdev outside the soc's table). */
whal_dbg_selfgen_block *whal_dbg_selfgen_block_get(const wal_pdev *pdev);
void whal_dbg_selfgen_reset(void);

/* The error class of a failed completion, -1 for none. */
int32_t wal_tx_selfgen_err_class(uint32_t flags);
int32_t wal_tx_selfgen_rx_err_class(uint32_t rx_flags);
/* The direction (1-3, 0 none) of a frame kind. */
uint32_t whal_dbg_selfgen_dir(uint32_t kind);

void whal_dbg_selfgen_stats(wal_pdev *pdev, uint32_t target_type, uint32_t kind, const whal_selfgen_compl *rec);
void whal_dbg_selfgen_stats_rx(wal_pdev *pdev, uint32_t kind, const whal_selfgen_compl *rec, uint32_t flag);
void wal_tx_selfgen_err_stats(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t dir);
void wal_tx_selfgen_err_stats_ext(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t dir);
void wal_tx_selfgen_status_stats(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t target_type, uint32_t dir);
void wal_tx_selfgen_status_stats_ext(wal_pdev *pdev, const whal_selfgen_compl *rec, uint32_t flag, uint32_t dir);

/* One user slot of a PPDU: the buffers it holds, as global element
 * indexes of the transmit buffer pool set. */
#define WAL_TX_USER_BUFS_MAX 8u
struct wal_tx_user_bufs {
    uint8_t count;
    uint8_t idx[WAL_TX_USER_BUFS_MAX];
};
/* Frees the buffers of slot user of slots (n slots) to set; a saved
 * pointer of rec that lies inside a freed element is cleared.  The slot's
 * count becomes 0; a slot of count 0 is left as it is. */
void wal_tx_user_bufs_release(pool_mgr_set *set, wal_tx_user_bufs *slots, uint32_t n, uint32_t user,
                              whal_selfgen_compl *rec);
