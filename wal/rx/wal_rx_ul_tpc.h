/*
 * Uplink power-control tables: per-MCS target powers of a station by band
 * and bandwidth, per-RU power limits by band, and the per-MCS power
 * backoff in hundredths of a dB that the RU allocator's target-RSSI step
 * and the scheduler's uplink rate and power update read.
 *
 * Pure lookups over module tables (little-endian 32-bit floats, dBm) and
 * two switches (the channel mask that selects band tables for the backoff
 * and the 6 GHz standard-power flag).  Called on "WLAN_SCHED0" and "WLAN
 * BE"; every index from a caller is bounded before use, and nothing fails:
 * an MCS, bandwidth or RU size outside the tables answers the value named
 * for it below.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_UL_TPC_MCS 14u      /* MCS 0-13 per row */
#define WAL_UL_TPC_BWS 5u       /* bandwidth index 0 (20 MHz) .. 4 (320 MHz) */
#define WAL_UL_TPC_BWS_2G 2u    /* 20 and 40 MHz only on 2.4 GHz */
#define WAL_UL_TPC_RU_SIZES 16u /* RU size index 0-15 */
/* A backoff that is not a number. */
#define WAL_UL_TPC_NAN 0xFFFFu

/* The module switches (defaults as stored). */
struct wal_rx_ul_tpc_cfg {
    uint64_t chan_mask; /* 0x7F1FC751: bit n set, phy mode n takes the 5/6 GHz tables */
    uint8_t six_g_sp;   /* 0: 6 GHz low-power limits; 1 standard-power */
    uint8_t pad[7];
};
extern wal_rx_ul_tpc_cfg g_wal_rx_ul_tpc_cfg;

/* The bandwidth of a rate-table row (bits 21-23 of its rate flags). */
uint32_t wal_rx_ul_rate_bw(uint32_t rix);
/* The transceiver's board-data field of selector kind 8 for arg. */
uint32_t wal_rx_trx_bdf_field8(uint32_t arg);
/* Per-MCS target power (dBm) of the band of freq_mhz plus
 * 3 x ((rate_flags >> 6) & 7) - 3; NaN for an MCS or bandwidth the band's
 * table does not hold. */
float wal_rx_ul_mcs_power(uint32_t mcs, uint32_t bw, uint32_t freq_mhz, uint32_t rate_flags);
/* Per-RU power limit (dBm) of an RU size index at freq_mhz; NaN for a
 * size index above 15. */
float wal_rx_ul_ru_power_limit(uint32_t ru_size, uint32_t freq_mhz);
/* min(per-MCS power, per-RU limit) - 10 x log10(ru_size + 1), the minimum
 * taken as IEEE minNum. */
float wal_rx_ul_target_power(uint32_t ru_size, uint32_t mcs, uint32_t bw, uint32_t freq_mhz, uint32_t rate_flags);
/* Backoff of mcs relative to MCS 0 at bandwidth index bw in hundredths of
 * a dB, truncated, on the table the pdev's channel selects;
 * WAL_UL_TPC_NAN when the result is not a number (no pdev, or an MCS or
 * bandwidth the table does not hold). */
uint32_t wal_rx_ul_tpc_calc(wal_pdev *pdev, uint32_t bw, uint32_t mcs);
