/*
 * The WAL's side of the WiFi-radar calibration: the training packets of
 * the PHY's calibration and their completions, and the report of a
 * calibration's end to the host side.  The calibration reaches them through
 * the operations the pdev attach registers with the PHY/RF layer.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_wifiradar.h"

struct wal_pdev;

/* Delay between a training packet's hand-over and its completions (µs). */
#define WAL_WIFIRADAR_PKT_US 200u

/* What the WAL keeps of the calibration: packets sent and completed, the
 * last packet, the last end report and the capture request built for it. */
struct wal_wifiradar_rec {
    uint32_t sent;
    uint32_t completed;
    uint32_t dropped; /* sent from a thread without timers: no completion */
    phyrf_wr_training_pkt last;
    uint32_t reports;
    uint32_t last_result;
    uint32_t last_not_tx_gain;
    uint32_t have_request;
    phyrf_wr_capture_req request;
};

/* Registers the operations for the pdev's PHY. */
void wal_wifiradar_attach(wal_pdev *pdev);
/* Sends one training packet on the MAC's pdev; its transmit-complete and
 * capture-complete reach the calibration WAL_WIFIRADAR_PKT_US later on
 * the sending thread. */
void wal_wifiradar_send_training_pkt(uint32_t mac_id, const phyrf_wr_training_pkt *pkt);
/* The end of a calibration: builds the capture request of the calibrated
 * channel and keeps the result. */
void wal_wifiradar_cal_complete(uint32_t mac_id, uint32_t result, uint32_t not_tx_gain);
/* 1 when the MAC has a pdev with a PHY. */
uint32_t wal_wifiradar_pdev_active(uint32_t mac_id);
const wal_wifiradar_rec *wal_wifiradar_rec_get(void);
