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

/* Registers the operations for the pdev's PHY. */
void wal_wifiradar_attach(wal_pdev *pdev);
/* Sends one training packet on the MAC's pdev; its transmit-complete and
 * capture-complete reach the calibration WAL_WIFIRADAR_PKT_US later on
 * the sending thread (a thread without timers sends nothing). */
void wal_wifiradar_send_training_pkt(uint32_t mac_id, const phyrf_wr_training_pkt *pkt);
/* The end of a calibration: builds the capture request of the calibrated
 * channel, hands it to wal_wifiradar_capture_request, and logs the result
 * and whether there was a request. */
void wal_wifiradar_cal_complete(uint32_t mac_id, uint32_t result, uint32_t not_tx_gain);
/* The capture request of a calibrated channel.  This image runs no
 * capture: its entry (wal/tx/wal_wifiradar_capture_call.cpp) takes the
 * request and does nothing more. */
void wal_wifiradar_capture_request(uint32_t mac_id, const phyrf_wr_capture_req *req);
/* 1 when the MAC has a pdev with a PHY. */
uint32_t wal_wifiradar_pdev_active(uint32_t mac_id);
