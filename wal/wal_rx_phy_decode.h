/*
 * Received PHY signalling of a PPDU: preamble, rate, bandwidth, uplink
 * users and power reports, decoded into the per-PPDU record.
 *
 * wal_rc_rx_rate_decode runs on "WLAN BE" from the receive status walk.
 * It sets the PPDU rate to 1000 kbps and, for a PPDU without an RSSI TLV,
 * the reception type 2; it decodes no preamble, rate, bandwidth, uplink
 * user or power report.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_rx_ppdu_user;
struct wal_rx_ppdu_status;

#define WAL_RX_RATE_DEFAULT_KBPS 1000u
#define WAL_RX_RECEPTION_TYPE_NO_RSSI 2u

void wal_rc_rx_rate_decode(wal_pdev *pdev, wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec);
