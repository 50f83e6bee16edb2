/*
 * The uplink power-control computation the scheduler's uplink report
 * update asks for: the extra power (hundredths of a dB) a station needs at
 * its MCS and stream count beyond its reference.
 *
 * It answers 0 for every user: the per-MCS power tables it reads are not
 * kept in this image, so a station's reference follows its RSSI and power
 * headroom alone.  Called on "WLAN_SCHED0"; never fails.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

int32_t wal_rx_ul_tpc_calc(wal_pdev *pdev, uint32_t mcs, uint32_t nss, int32_t rssi, uint32_t headroom);
