/*
 * The PHY/RF layer's spectral scan operations and its per-MAC spectral
 * record: enable and disable by scan mode, trigger, stop, the counters and
 * the record the WAL's spectral control and the direct-DMA report read.
 *
 * The scan of mode 0 runs the PCSS capture engine's spectral scan; other
 * modes are kept as states only.  Callers: the WAL on "WLAN BE" (the host's
 * commands) and on the real-time thread (signals, abort and resume); the
 * record is shared between them without a lock, as the WAL's Parts say.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

#define PHYRF_SPECTRAL_MODES 4u
#define PHYRF_SPECTRAL_CFG_BYTES 28u

struct phyrf_spectral_rec {
    uint8_t active; /* a scan of mode 0 was enabled by the host */
    uint32_t force_disabled;
    uint16_t cfreq1, cfreq2; /* the saved scan channel */
    uint32_t phy_mode;
    uint8_t saved_cfg[PHYRF_SPECTRAL_CFG_BYTES];
    uint32_t forceResumeCount;
    uint64_t resume_us;
    uint32_t forceAbortCount;
    uint32_t ScanCount;     /* cfg.ScanCount: 0 = without end */
    uint32_t ScanCountCopy; /* cfg.ScanCountCopy: what is left */
    uint64_t reset_us;      /* the last PHY reset */
    uint32_t enabled;       /* bit per scan mode */
    uint32_t running;       /* bit per scan mode */
    uint32_t num_bufs;
    uint8_t configured; /* a configuration of a kind other than 1 ran */
};

/* The settings profiles of the spectral requests. */
#define PHYRF_SPECTRAL_PROFILE_CONFIG 6u
#define PHYRF_SPECTRAL_PROFILE_CONFIG_K1 9u
#define PHYRF_SPECTRAL_PROFILE_ACTIVATE 10u
#define PHYRF_SPECTRAL_PROFILE_DEACTIVATE 11u
#define PHYRF_SPECTRAL_PROFILE_RESET 13u

/* The record of MAC mac_id (null outside the PHYs of this image). */
phyrf_spectral_rec *phyrf_spectral_rec_get(uint32_t mac_id);
void phyrf_spectral_enable(phyrf_phy_ctx *phy, uint32_t mode);
/* Disables the mode and sets its disabled mark (clears its enabled bit). */
void phyrf_spectral_disable(phyrf_phy_ctx *phy, uint32_t mode);
void phyrf_spectral_trigger(phyrf_phy_ctx *phy, uint32_t mode);
/* Logs "SSCAN: Deactivating spectral scan " and stops the mode. */
void phyrf_spectral_stop(phyrf_phy_ctx *phy, uint32_t mode);
uint32_t phyrf_spectral_is_running(phyrf_phy_ctx *phy, uint32_t mode);
/* The PHY's spectral state back to its start: scan 0 not enabled, not
 * forced off, not configured, not active. */
void phyrf_spectral_ResetState(uint32_t phy_id);
/* Runs the configuration profile (kind 1: its own) with value. */
void phyrf_spectral_RunConfigProfile(phyrf_phy_ctx *phy, uint32_t value, uint32_t kind);
/* Activates a configured scan unless the WAL forced spectral scan off. */
void phyrf_spectral_Activate(phyrf_phy_ctx *phy, uint32_t value);
void phyrf_spectral_Deactivate(phyrf_phy_ctx *phy, uint32_t value);
/* Every record back to its start (tests). */
void phyrf_spectral_reset_all(void);

struct wal_channel;
/* Baseband command 0xb0e: the frequency range in MHz of spectral detector
 * det on the channel, with the puncture bitmap.  0 when the channel has no
 * such detector: one detector spans a channel up to 80 MHz, two split a
 * wider one (the halves of a contiguous channel, the segments of 80+80). */
uint32_t hcaBbCmd_spectral_B0E(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t width_mhz, uint32_t det,
                               uint32_t puncture, uint32_t *start, uint32_t *end);
/* Baseband command 0xb08: a spectral capture interrupt in factory-test
 * mode drains the spectral report ring into the capture buffer. */
void hcaBbCmd_spectral_B08(phyrf_phy_ctx *phy, const void *intr);
