/*
 * Spectral scan control of a pdev: enabling and disabling the scan per scan
 * mode with the receive filter, starting and stopping it, telling the host
 * the channel and detector layout of a scan (event 0x3002), aborting and
 * resuming it around channel changes, vdev stops and real-time pauses, the
 * host's force-disable events, the real-time thread's capture signals and
 * the capture-ring capabilities of the direct-DMA modules.
 *
 * Configuration runs on the WMI thread, the signal handlers, abort and
 * resume on the MAC's real-time thread; the PHY's spectral record is shared
 * between them without a lock.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_channel;

#define WAL_SPECTRAL_CTXS 2u
/* The real-time thread's capture signals. */
#define WAL_SPECTRAL_SIG 19u
#define WAL_WIFIRADAR_SIG 37u
/* Bit 16 of the receive filter: the PHY's spectral reports. */
#define WAL_SPECTRAL_RX_FILTER_BIT 0x10000u
#define WAL_SPECTRAL_CHAN_INFO_EVENTID 0x3002u

struct wal_spectral_state {
    uint32_t running; /* the scan of mode 0 is in progress */
    uint32_t aborts;
    uint32_t resumes;
    uint32_t ctx_stops[WAL_SPECTRAL_CTXS];
    uint32_t chan_info_lost; /* channel information events without a buffer */
    uint32_t bad_hif_events;
};

/* The pdev's spectral state, null for a MAC outside the soc. */
wal_spectral_state *wal_spectral_state_get(wal_pdev *pdev);
bool wal_spectral_scan_is_running(wal_pdev *pdev);
/* Stops spectral context ctx (0 or 1) of the pdev. */
void wal_spectral_ctx_stop(wal_pdev *pdev, uint32_t ctx);

/* The host's command: trigger 1 start, 2 stop; enable 1 enable, 2 disable;
 * other values do nothing for their part. */
void wal_spectral_scan_config(wal_pdev *pdev, uint32_t trigger, uint32_t enable, uint32_t scan_mode);
void wal_spectral_send_chan_info(wal_pdev *pdev, uint32_t scan_mode);
void wal_abort_spectral_scan(wal_pdev *pdev);
void wal_resume_spectral_scan(wal_pdev *pdev);
/* id 0 force-disable, 1 force-enable; any other id is logged. */
void wal_spectral_hif_event(uint32_t id, wal_pdev *pdev);
void wal_spectral_force_disable(wal_pdev *pdev);
void wal_spectral_force_enable(wal_pdev *pdev);
/* Signals 19 and 37 of the real-time thread; the argument is the PHY
 * handle.  Return 0. */
uint32_t wal_spectral_sig_hdlr(void *phy);
uint32_t wal_wifiradar_sig_hdlr(void *phy);
/* The pdev of a PHY handle (null when none). */
wal_pdev *wal_spectral_pdev_by_phy(const void *phy);

/* Host width code of a channel (the channel's width by PHY mode and flags). */
uint32_t wal_spectral_chan_width(const wal_channel *chan);
uint32_t wal_spectral_sscan_bw(uint32_t width_mhz, uint32_t cfreq2);

/* The capture-ring capability record of modules 0 and 3: six 16-bit
 * fields; fields not named keep what the caller put there. */
struct wal_ring_caps {
    uint16_t f[6];
};
void wal_spectral_ring_caps(uint32_t pdev_idx, wal_ring_caps *rec);
void wal_wifiradar_ring_caps(uint32_t pdev_idx, wal_ring_caps *rec);
