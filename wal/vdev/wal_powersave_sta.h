/*
 * The WAL's station power-save context of a vdev: what the offload
 * layer's station power save tells the WAL about a station vdev (enabled,
 * in power save or not, the mode flag, the U-APSD settings per access
 * category) and which receive hooks it wants (a mask of hook bits).
 *
 * The station power-save handle makes one context per station vdev at
 * vdev create (wal_ps_sta_ctx_attach) and releases it at delete; every
 * call comes from the vdev manager's thread, so no lock is taken.  The
 * context keeps what it is told and counts the hook changes; it does not
 * look at received frames (no first-frame counting, no leaky-AP
 * detection).
 */
#pragma once

#include <cstdint>

struct wal_vdev;

/* flags */
#define WAL_PS_STA_F_ENABLED (1u << 0)
#define WAL_PS_STA_F_IN_PS (1u << 17)
#define WAL_PS_STA_F_LEAKY_AP (1u << 18)
#define WAL_PS_STA_F_MODE (1u << 22)
#define WAL_PS_STA_CTX_MAX 32u
#define WAL_PS_STA_ACS 4u

struct wal_ps_sta_ctx {
    wal_vdev *vdev;
    uint32_t flags;
    uint32_t rx_hook_mask;
    uint32_t hook_changes;
    uint64_t ps_entry_ms; /* when power save was last entered */
    uint32_t sched_val;   /* a scheduled-PM value, 100 when reset */
    uint8_t uapsd_deliv[WAL_PS_STA_ACS];
    uint8_t uapsd_trig[WAL_PS_STA_ACS];
};

/* A context for vdev from the WAL's table (null when the table is full
 * or vdev is null). */
wal_ps_sta_ctx *wal_ps_sta_ctx_attach(wal_vdev *vdev);
/* Gives the context back (null ignored). */
void wal_ps_sta_ctx_release(wal_ps_sta_ctx *ctx);
/* Every setter ignores a null context. */
void wal_ps_sta_set_enable(wal_ps_sta_ctx *ctx, uint32_t enable);
/* Sets or clears the in-power-save flag, clears the leaky-AP flag and,
 * when on, stamps the entry time (ms). */
void wal_ps_sta_set_ps_state(wal_ps_sta_ctx *ctx, uint32_t on);
/* Mode flag: set for value 1, clear otherwise. */
void wal_ps_sta_set_mode(wal_ps_sta_ctx *ctx, uint32_t value);
void wal_ps_sta_set_uapsd(wal_ps_sta_ctx *ctx, uint32_t ac, uint32_t delivery, uint32_t trigger);
void wal_ps_sta_set_sched_val(wal_ps_sta_ctx *ctx, uint32_t value);
/* Adds or removes the bits of mask from the receive-hook mask. */
void wal_ps_sta_rx_hook_register(wal_ps_sta_ctx *ctx, uint32_t mask);
void wal_ps_sta_rx_hook_unregister(wal_ps_sta_ctx *ctx, uint32_t mask);
