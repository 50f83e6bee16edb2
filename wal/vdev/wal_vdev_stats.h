/*
 * A vdev's statistics record and the small TSF, proxy and flush services
 * of the vdev that the WLAN layer and the statistics requests call.
 *
 * The record holds five per-category rows (four counters and four error
 * counters each), a second block of 112 bytes, the 1248-byte block the
 * host's statistics buffer takes, the two beacon counters and the counters
 * a clear request zeroes.  The transmit and receive paths count into it on
 * their own threads; the statistics requests ("WLAN BE") clear and copy
 * it.  Counters are plain words: a copy may see one counter of a row
 * updated and the next not yet, as a statistics snapshot may.
 *
 * Copies are packed explicitly, little-endian word by word, and refused
 * (0 bytes) when the buffer is too small or the vdev unknown: nothing is
 * ever written past the caller's buffer.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_vdev;

#define WAL_VDEV_STAT_ROWS 5u
#define WAL_VDEV_STAT_COUNTERS 4u /* counters 0-3 of a row */
#define WAL_VDEV_STAT_ERRORS 4u   /* error counters, words 4-7 of a row */
#define WAL_VDEV_STAT_ROW_WORDS (WAL_VDEV_STAT_COUNTERS + WAL_VDEV_STAT_ERRORS)
#define WAL_VDEV_STAT_ROWS_BYTES (WAL_VDEV_STAT_ROWS * WAL_VDEV_STAT_ROW_WORDS * 4u)
#define WAL_VDEV_STAT_BLOCK2_WORDS 28u
#define WAL_VDEV_STAT_BLOCK2_BYTES (WAL_VDEV_STAT_BLOCK2_WORDS * 4u)
#define WAL_VDEV_STAT_ALL_BYTES 1248u
#define WAL_VDEV_STAT_BCN_COUNTERS 2u
#define WAL_VDEV_STAT_CTRS 10u
#define WAL_VDEV_STAT_GROUP9 9u

/* What wal_vdev_stats_copy copies. */
#define WAL_VDEV_STAT_COPY_ROWS 0u
#define WAL_VDEV_STAT_COPY_BLOCK2 1u

/* Flags of the clear message. */
#define WAL_VDEV_STAT_CLR_BCN 0x10u
#define WAL_VDEV_STAT_CLR_AC 0x40u
#define WAL_VDEV_STAT_CLR_AC_ERR 0x80u

struct wal_pdev_rate_pwr;

/* The vdev's cached management-rate powers: the pdev's rate power table
 * they were taken with, the beacon's power, rate index and table value,
 * and the power of the last CCK and OFDM management frames.  0xFFFF is
 * "none". */
#define WAL_VDEV_MGMT_PWR_NONE 0xFFFFu
struct wal_vdev_mgmt_pwr {
    const wal_pdev_rate_pwr *table;
    uint16_t bcn_power;
    uint16_t bcn_rix;
    uint16_t bcn_table_power;
    uint16_t cck_power;
    uint16_t ofdm_power;
};

/* A management frame's rate: its rate code, bandwidth index and flags
 * (bit 15: the 40 MHz column of the rate power table). */
#define WAL_MGMT_RATE_F_40MHZ (1u << 15)
struct wal_mgmt_rate_rec {
    uint32_t rate_code;
    uint32_t bw;
    uint32_t flags;
};

struct wal_vdev_stat_rec {
    uint32_t row[WAL_VDEV_STAT_ROWS][WAL_VDEV_STAT_ROW_WORDS];
    uint32_t block2[WAL_VDEV_STAT_BLOCK2_WORDS];
    uint8_t all[WAL_VDEV_STAT_ALL_BYTES];
    uint32_t bcn[WAL_VDEV_STAT_BCN_COUNTERS];
    uint32_t counters[2];
    uint32_t values[4];
    wal_vdev_mgmt_pwr mgmt_pwr;
    /* The host statistics' per-vdev counters: the airtime totals of the
     * MAC's 36-bit and 28-bit counters, ten 64-bit counters c0-c9, a
     * nine-word group and a word pair (the long and short form). */
    uint64_t airtime[2];
    uint64_t airtime_prev36; /* the MAC's readings the totals last took in */
    uint32_t airtime_prev28;
    uint64_t ctr[WAL_VDEV_STAT_CTRS];
    uint32_t group9[WAL_VDEV_STAT_GROUP9];
    uint32_t pair[2];
};
static_assert(sizeof(wal_vdev_stat_rec::row) == WAL_VDEV_STAT_ROWS_BYTES, "the rows are 160 bytes");
static_assert(WAL_VDEV_STAT_ROWS_BYTES == 160u && WAL_VDEV_STAT_BLOCK2_BYTES == 112u, "the copy sizes");

/* The vdev's record; null for no vdev or an id past the table. */
wal_vdev_stat_rec *wal_vdev_stat_rec_get(const wal_vdev *vdev);
/* At attach: the record of the vdev's id starts from zero counters and no
 * cached management-rate power, whatever its last user left; the MAC's
 * last airtime readings are kept, so the new vdev's airtime counts from
 * now. */
void wal_vdev_stats_attach_reset(wal_vdev *vdev);

/* The clear message ("WLAN BE"; p1 the vdev, p2 the flags): 0x10 the
 * beacon counters, 0x40 the per-category counters, 0x80 the per-category
 * error counters; other bits and a null vdev do nothing. */
void wal_vdev_stats_clear_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Copies the 160 bytes of rows (which 0) or the 112-byte second block
 * (which 1) into buffer; the bytes copied, 0 when the buffer is smaller,
 * which is unknown or the vdev has no record. */
uint32_t wal_vdev_stats_copy(const wal_vdev *vdev, uint8_t *buffer, uint32_t size, uint32_t which);
/* Copies the 1248-byte block into out (out_bytes at least 1248); the bytes
 * copied, 0 when refused. */
uint32_t wal_vdev_stats_copy_all(const wal_vdev *vdev, uint8_t *out, uint32_t out_bytes);
/* Clears the two counters and the four values; 0, or 3 for no vdev. */
uint32_t wal_vdev_stats_clear_counters(wal_vdev *vdev);
/* The sum over the pdev's vdevs and their five rows of row word index
 * (0-7); 0 for no pdev or an index past the row. */
uint32_t wal_pdev_vdev_stat_sum(wal_pdev *pdev, uint32_t index);

/* Sets every cached management-rate power to none and drops the table
 * reference. */
void wal_vdev_mgmt_rate_power_reset(wal_vdev_mgmt_pwr *stats);
/* Caches the power of a management rate: the rate's index by rate code
 * and bandwidth, the pdev's rate power table, and for a beacon its power,
 * index and table value (the 40 MHz column when the record asks), else
 * its power in the CCK or the OFDM slot by the code's preamble.  0, or 3
 * with nothing stored for no pdev, stats or record, a bandwidth past the
 * rate table's or a rate the table has no index for. */
uint32_t wal_vdev_mgmt_rate_power(wal_pdev *pdev, wal_vdev_mgmt_pwr *stats, const wal_mgmt_rate_rec *rate,
                                  uint32_t is_beacon);

/* Moves the vdev's TSF timer by delta (no-op without a TSF id). */
void wal_vdev_adjust_tsf(wal_vdev *vdev, int64_t delta);
/* While the pdev's proxy flag is set, re-applies the proxy-station set-up
 * of every started station of the pdev. */
void wal_vdev_sta_proxy_refresh(wal_pdev *pdev);
/* Flush requests for every TID of the vdev's BSS peer (when it is on this
 * pdev) and of the vdev's reserved peer of the pdev; the TIDs asked for. */
uint32_t wal_vdev_flush_bss_and_reserved_peer(wal_pdev *pdev, wal_vdev *vdev);
/* Frames pending in software on the TIDs of the peers of a list that are
 * on pdev. */
uint32_t wal_vdev_peers_pending_on_pdev(wal_peer *first_peer, const wal_pdev *pdev);
