/*
 * The WAL's MAC power management: the hook the platform runs around
 * accesses that need the MAC awake, and the two switches between the
 * MAC power-management block's interrupt sources.
 *
 * While a pdev's MAC is idle only source 0x100 is enabled; its interrupt
 * (pdev interrupt bit 8, wal_wmac_pm_get_state) reads the block, tells the
 * first started station vdev of the pdev (vdev event 0x200000 with the
 * block's two state bytes) and switches to the active state, where only
 * source 0x4000000 is enabled.  Its interrupt (bit 26,
 * wal_wmac_pm_get_state_active) reads and tells again and stays active
 * while the second state byte is at least the threshold share of the
 * first; below it the MAC goes back to idle and the sources switch back.
 * Both run on the pdev's interrupt thread, which alone changes the
 * context.
 */
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_pdev;
struct whal_dev;

/* Runs around accesses that need the MAC awake; 0. */
int wal_wmac_pm_hook(void);

/* Non-zero when the vdev's MAC is awake.  An access point's MAC does not
 * sleep here, so every vdev is awake. */
uint32_t wal_wmac_pm_vdev_is_awake(const wal_vdev *vdev);

/* The MAC interrupt sources of the two states (WHAL request bits). */
#define WAL_WMAC_PM_INTR_IDLE (1u << 8)
#define WAL_WMAC_PM_INTR_ACTIVE (1u << 26)
#define WAL_WMAC_PM_ACT_WORDS 8u
#define WAL_WMAC_PM_IDLE 0u
#define WAL_WMAC_PM_ACTIVE 1u
/* The highest threshold shift: 100 is compared unshifted. */
#define WAL_WMAC_PM_SHIFT_MAX 4u

/* What the MAC's power-management block reads. */
struct wal_wmac_pm_rec {
    uint8_t state_a; /* status word bits 31-24 */
    uint8_t state_b; /* status word bits 15-8 */
    uint8_t pad[2];
    uint32_t act[WAL_WMAC_PM_ACT_WORDS];
};

/* A pdev's context: its state, the threshold shift (0-4) and the last
 * read of the block. */
struct wal_wmac_pm_ctx {
    uint8_t state;
    uint8_t shift;
    uint8_t pad[2];
    wal_wmac_pm_rec last;
};

/* The pdev's context, null for a pdev outside the table. */
wal_wmac_pm_ctx *wal_wmac_pm_ctx_get(const wal_pdev *pdev);
/* 3 when the MAC (handle whal) has no power-management block, else 0
 * with the block's state bytes and activity words in *rec. */
uint32_t wal_wmac_pm_read(const whal_dev *whal, wal_wmac_pm_rec *rec);
/* Delivers vdev event 0x200000 with the two state bytes of rec to the
 * first started station vdev of the pdev; nothing without one. */
void wal_wmac_pm_notify(wal_pdev *pdev, const wal_wmac_pm_rec *rec);
/* Counts in *count the runs of at least three consecutive set bits among
 * the first bits bits of the context's activity words (at most 256) and
 * returns the value of the last bit read (0 when none was read). */
uint32_t wal_wmac_pm_count_runs(const wal_pdev *pdev, uint32_t *count, uint32_t bits);
/* The interrupt handlers of the two sources (pdev interrupt bits 8 and
 * 26): 0.  Each acts only in its own state. */
uint32_t wal_wmac_pm_get_state(wal_pdev *pdev, uint32_t first);
uint32_t wal_wmac_pm_get_state_active(wal_pdev *pdev, uint32_t first);
