/*
 * The WAL receive path and WAL features as the platform calls them.
 */
#pragma once

#include <cstdint>

/* Runs the WLAN start-up: creates the WLAN threads and returns when they
 * run.  In firmware mode 1 the "PKTGEN" row is started too. */
void mac_core_work_loop_init(void);
/* The packet generator's receive handler. */
uint32_t wal_rx_pktgen_mode(void *arg);
/* The packet generator's inline handler of interrupt 24. */
void wal_rx_pktgen_intr(uint32_t irq);
