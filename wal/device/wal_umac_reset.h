/*
 * The WAL services a UMAC recovery runs around the reset of the shared
 * upper MAC: the global reset's bookkeeping, the reset-step hook, the
 * pdev's resume and the transmit path's per-pdev and per-peer clean-up.
 *
 * Driven by the UMAC recovery (umac_recovery.cpp) on "WLAN RT0", one call
 * at a time; no lock.
 *
 * What they do: the global reset of a UMAC recovery sets the WHAL
 * global-reset flag and the pdev's bit in the soc's global-reset pdev
 * bitmap; it does not reset the MAC (the full device reset is
 * wal_dev_reset.cpp's).  The recovery then pauses "WLAN RT0": the pause
 * signal's row runs the registered reset steps and resumes the current
 * pdev, which goes on with the recovery's post-reset start.  The resume,
 * the transmit clean-up and the TQM queue re-initialisation count their
 * calls and change nothing else.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;

/* "WLAN RT0" pause reason 2: paused for a UMAC recovery. */
#define WAL_RT_PAUSE_UMAC_RECOVERY 2u
#define WAL_RT_PAUSE_SIG 12u

struct wal_umac_reset_state {
    uint32_t whal_global_reset_flag; /* set by the global reset, cleared by the recovery's re-open */
    uint32_t global_reset_pdev_bitmap;
    uint32_t rt_pause_reason;  /* wal_rt_pause_reason */
    uint32_t rt_pause_raised;  /* a pause waits for its signal's row */
    void (*reset_steps)(void); /* registered with wal_soc_reset_step_register */
    uint32_t global_resets;
    uint32_t resumes;
    uint32_t tx_cleanups;
    uint32_t peer_reinits;
    uint32_t pauses_served;
};
wal_umac_reset_state *wal_umac_reset_state_get(void);
void wal_umac_reset_state_clear(void);

/* The global reset of a UMAC recovery for pdev: the flag and the pdev's
 * bit; the reset steps run when the pause of "WLAN RT0" is served
 * (wal_soc_global_reset_run). */
void wal_dev_global_reset_umac(wal_pdev *pdev);
/* Runs the registered reset steps (none registered: nothing). */
void wal_soc_global_reset_run(void);
void wal_soc_reset_step_register(void (*steps)(void));
/* The UMAC recovery's pause of "WLAN RT0": records the reason and raises
 * the thread's pause signal (WAL_RT_PAUSE_SIG).  The signal's row serves
 * it (wal_rt_pause_serve): the global reset's steps, then the resume of
 * the current pdev. */
void wal_rt_pause(uint32_t reason);
/* "WLAN RT0", its pause signal: 1 when a raised pause was served, 0 when
 * none was pending (the signal came from the pipe that shares it). */
uint32_t wal_rt_pause_serve(void);
/* The pdev's resume after the reset; with the real-time thread paused for
 * a UMAC recovery it goes on with the recovery's post-reset start. */
void wal_pdev_resume(wal_pdev *pdev);
void wal_pdev_reset_resume(wal_pdev *pdev);
void wal_tx_pdev_umac_recovery_cleanup(wal_pdev *pdev);
void wal_tqm_peer_queues_reinit(wal_peer *peer);
