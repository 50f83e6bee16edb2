/*
 * The transmit data engine's watchdog and the dummy frames of the delete
 * paths, as the input path calls them.
 *
 * wal_tx_de_wdog_start and wal_tx_de_wdog_stop run on "WLAN_TX_DE" when a
 * probe frame comes back; wal_peer_queue_dummy_frame_into_tcl when a
 * per-peer dummy frame does.  They keep a record of each call (what the
 * watchdog was asked, which dummy frame was requested); they do not build
 * or queue a frame and arm no timer.
 */
#pragma once

#include <cstdint>

struct wal_peer;

struct wal_tx_de_mgmt_rec {
    uint32_t wdog_starts;
    uint32_t wdog_stops;
    uint32_t last_wdog_arg;
    uint32_t wdog_armed;
    uint32_t dummy_reqs;
    uint32_t last_dummy_kind;
    wal_peer *last_dummy_peer;
};

/* Stops the watchdog timer and clears the armed bit. */
void wal_tx_de_wdog_stop(void);
/* Records the request to queue the next probe frame and restart the
 * watchdog (arg: the panic interrupt status, 0 from a returning probe). */
void wal_tx_de_wdog_start(uint32_t arg);
/* Records a dummy frame of buffer kind for peer (null: none). */
void wal_peer_queue_dummy_frame_into_tcl(wal_peer *peer, uint32_t kind);
/* The record (never null) and its reset (tests, start-up). */
wal_tx_de_mgmt_rec *wal_tx_de_mgmt_rec_get(void);
void wal_tx_de_mgmt_reset(void);
