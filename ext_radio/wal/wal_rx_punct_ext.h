/*
 * Receive rate and puncture statistics of the attached radio's EHT PPDUs.
 *
 * The receive status parsing of this build leaves, in the PPDU's rate
 * record, a two-bit field in bits 14-15 of the rate-info word (1: the
 * subchannel bitmap is valid) and the bitmap of occupied 20 MHz
 * subchannels.  From them the EHT rate decode derives the punctured mode:
 * the number of subchannels the bandwidth has (4 at 80 MHz, 8 at 160, 16 at
 * 320) less the occupied ones is the punctured count, which gives mode 0,
 * 1, 2, 3 or 4 for a count of 0, 1, 2, 4 or 6.  The rate is then looked up
 * on the row of the PPDU's bandwidth class, and every PPDU is counted in
 * its pdev's five counters by punctured mode.
 *
 * A count of no mode (3, 5, 7 or more) is invalid signalling: an error log
 * with the value 5, no lookup (the record's rate fields keep what they
 * held) and nothing counted.  A bitmap without a valid field, an empty
 * bitmap, a bandwidth below 80 MHz or more occupied subchannels than the
 * bandwidth has count under mode 0.  Every field comes from the air: a
 * bandwidth above 320 MHz never reaches the rate lookup's assertion.
 *
 * The receive status walk reaches this through the decode's EHT rate
 * step, which ext_wal_hooks_install selects at start.
 *
 * Runs on the receive thread ("WLAN BE"); the counters are plain words of
 * that thread.  wal_rx_punct_stats_forget clears all of them (tests that
 * lay a fresh soc).
 */
#pragma once

#include <cstdint>

#include "ext_radio/wal/wal_rate_ext.h"

#define WAL_RX_RATE_INFO_SUBCHAN_SHIFT 14u
#define WAL_RX_RATE_INFO_SUBCHAN_MASK 0x3u
#define WAL_RX_RATE_INFO_SUBCHAN_VALID 1u
#define WAL_RX_RATE_INFO_GI_SHIFT 7u
#define WAL_RX_RATE_INFO_GI_MASK 0x3u
#define WAL_RX_PUNCT_ERR_VALUE 5u
#define WAL_RX_PUNCT_PDEVS 3u

/* The rate record of a received PPDU as the rate decode reads and writes
 * it. */
struct wal_rx_rate_rec {
    uint16_t rate_info;      /* bits 7-8 GI code, bits 14-15 the bitmap field */
    uint16_t subchan_bitmap; /* occupied 20 MHz subchannels */
    uint8_t bw;              /* bandwidth index from the SIG */
    uint8_t mcs;
    uint8_t nss; /* streams less one */
    uint8_t punct_mode;
    uint16_t rix;
    uint16_t rate_code;
    uint32_t rate_kbps;
};

/* The pdev's puncture statistics: PPDUs by punctured mode. */
struct wal_rx_punct_stats {
    uint32_t by_mode[WAL_PUNCT_MODE_CNT];
};

/* The punctured mode of (rate_info, bitmap, bw) into *mode; false for a
 * punctured count of no mode. */
bool wal_rx_punct_mode_derive(uint32_t rate_info, uint32_t bitmap, uint32_t bw, uint32_t *mode);

/* The EHT part of the rate decode: derives the punctured mode, looks the
 * rate up at the PPDU's class and stores rix, rate code and kbit/s at the
 * GI of the rate-info word (an invalid count logs and keeps them), then
 * counts the PPDU (wal_rc_rx_punct_stats_update). */
void wal_rc_rx_rate_decode_eht(uint32_t pdev_id, wal_rx_rate_rec *rec);

/* Counts the PPDU under its punctured mode in pdev pdev_id's counters; a
 * count of no mode logs and counts nothing; a pdev id of
 * WAL_RX_PUNCT_PDEVS or more counts nothing. */
void wal_rc_rx_punct_stats_update(uint32_t pdev_id, const wal_rx_rate_rec *rec);

/* The receive decode's EHT rate step of this build (wal_rx_eht_rate_hook):
 * the PPDU's rate-info word (phy_flags) and subchannel bitmap, the rate
 * code's MCS and streams and the SIG's bandwidth go through
 * wal_rc_rx_rate_decode_eht for the pdev's MAC; true with the kbit/s of the
 * class's row, false when the punctured count has no mode or the class
 * has no row for the code. */
struct wal_pdev;
struct wal_rx_ppdu_status;
bool wal_rx_eht_rate_ext(wal_pdev *pdev, const wal_rx_ppdu_status *rec, uint16_t rate_code, uint32_t bw,
                         uint32_t *kbps);
/* Init group 1: selects wal_rx_eht_rate_ext for the receive decode, the
 * UMAC recovery's host interrupt over PCIe (wal_umac_rec_ext.h) and the
 * chip's pdev parameter get (wal_pdev_param_ext.h). */
void ext_wal_hooks_install(void);

const wal_rx_punct_stats *wal_rx_punct_stats_get(uint32_t pdev_id);
void wal_rx_punct_stats_forget(void);
