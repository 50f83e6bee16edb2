/*
 * What a channel change does after the new channel is recorded: the
 * Bluetooth-coexistence band change (which band and which 2.4 GHz range
 * the WLAN now uses) and the calibration triggers (DPD, wifi radar,
 * PAPRD) of the new home channel.  Both run on the channel change's
 * thread, the band change before the resume, the triggers after it.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_chan_change_req;
struct phyrf_phy_ctx;

/* The coexistence band change; nothing without the coexistence context. */
void wal_chan_change_coex_band(wal_pdev *pdev, const wal_chan_change_req *req);
/* The calibration triggers for the PHY/RF layer's current channel. */
void wal_chan_change_cal_trigger(wal_pdev *pdev, phyrf_phy_ctx *phy);

/* The radar calibration period the triggers set (ms). */
#define WAL_CHAN_RADAR_PERIOD_MS 300u
