/*
 * Uplink FDRSSI and MU-MIMO EVM reports.  For each trigger-based response
 * the baseband measures per responding user the received power of each
 * receive chain and, for MU-MIMO, the error vector magnitude per stream
 * and pilot, and writes them into a report buffer the firmware lent it on
 * ring 11 of the PCSS report interface.
 *
 * wal_rx_ul_report_bufs_post lends the pdev's 9 buffers (once at the
 * pdev's event 11, and again as each report is given back);
 * wal_rx_ul_fdrssi_process takes every returned report, turns it into
 * per-user per-chain power and per-stream EVM figures in the pdev's
 * statistics and in the trigger descriptor that solicited the response,
 * and completes that descriptor through the trigger completion.  Runs on
 * "WLAN BE" (signal 11, and the end of an uplink PPDU while the pdev's
 * report mode is on); one pass at a time per pdev.
 *
 * The reports are the baseband's: a ring element is accepted only at the
 * bus address of one of the 9 lent buffers, a descriptor index and check
 * byte must name a live descriptor of the pdev, user and stream counts
 * are bounded by the tables, and the raw EVM words are read only up to
 * the buffer's end.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tx_selfgen_desc;

#define WAL_UL_RPT_USERS 4u
#define WAL_UL_RPT_CHAINS 4u
#define WAL_UL_EVM_STREAMS 4u
#define WAL_UL_RPT_HISTORY 9u
/* "WLAN BE" signal of the baseband's report ring. */
#define WAL_RX_UL_FDRSSI_SIG 11u

struct wal_rx_ul_fdrssi_stats {
    uint32_t reports;        /* elements taken with a lent buffer */
    uint32_t bad_elems;      /* address 0 or no lent buffer's */
    uint32_t no_trig;        /* reports of no trigger descriptor */
    uint32_t no_desc;        /* index naming no descriptor */
    uint32_t check_fail;     /* check byte differs from the descriptor's */
    uint32_t no_users;       /* num_ul_user 0 */
    uint32_t too_many_users; /* num_ul_user above the descriptor's users */
    uint32_t no_fdrssi_opt;  /* the descriptor asked for no FDRSSI */
    uint32_t processed;      /* descriptors completed */
    uint32_t evm_cut;        /* EVM reads stopped at the buffer's end */
    uint32_t posts;          /* buffers lent */
    /* Per user the per-chain power bytes (a word each), single-user and
     * multi-user reports apart, and the multi-user EVM by user and stream. */
    uint32_t su_power[WAL_UL_RPT_USERS];
    uint32_t mu_power[WAL_UL_RPT_USERS];
    int8_t mu_evm[WAL_UL_RPT_USERS][WAL_UL_EVM_STREAMS];
    /* The last reports' first words, oldest overwritten. */
    uint32_t history[WAL_UL_RPT_HISTORY];
    uint32_t history_next;
};

/* The pdev's report state (null past the soc's pdevs). */
wal_rx_ul_fdrssi_stats *wal_rx_ul_fdrssi_stats_get(const wal_pdev *pdev);
/* The pdev's uplink MU-MIMO report mode (end-of-PPDU processing); turning
 * it on lends the report buffers. */
void wal_rx_ul_fdrssi_mode_set(wal_pdev *pdev, uint32_t on);
uint32_t wal_rx_ul_fdrssi_mode(const wal_pdev *pdev);
/* Allocates (once) and lends all 9 report buffers; nothing without them. */
void wal_rx_ul_report_bufs_post(wal_pdev *pdev);
/* The bus address of report buffer i (0 when it does not exist). */
uint64_t wal_rx_ul_report_buf_bus(const wal_pdev *pdev, uint32_t i);
void wal_rx_ul_fdrssi_process(wal_pdev *pdev);
/* The checks and the power and EVM work of one report of len bytes for
 * descriptor d, sent at bandwidth code bw, into st: 1 when processed, 0
 * when refused (counted) or shorter than a report. */
uint32_t wal_rx_ul_report_apply(wal_pdev *pdev, wal_rx_ul_fdrssi_stats *st, const uint8_t *r, uint32_t len,
                                wal_tx_selfgen_desc *d, uint32_t bw);
uint32_t wal_rx_ul_fdrssi_sig(void *arg);
/* The S reference of an EVM signal-power value, and the quarter-dB
 * signal power of a raw EVM word. */
int32_t wal_rx_ul_evm_sig_ref(uint32_t sig_pwr);
uint32_t wal_rx_ul_evm_sig_pwr_db4(uint32_t raw);
/* Forgets every pdev's state (buffers stay allocated and lent). */
void wal_rx_ul_fdrssi_reset(void);
