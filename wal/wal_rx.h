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

/* ---- DFS ------------------------------------------------------------------------ */

/* The radar-detection callback of the WLAN layer (radar detection record). */
typedef void (*wal_dfs_radar_cb_t)(void *radar_info);

/* The WAL's DFS context: per-pdev slots; slot 0 is created with the
 * WLAN layer's radar callback. */
struct wal_dfs_ctx {
    void *pdev;                   /* the pdev of slot 0; null before attach */
    wal_dfs_radar_cb_t radar_cb;
};
/* Creates the context on first use (soc arena), stores cb in it (when not
 * null) and returns it. */
wal_dfs_ctx *wal_dfs_ctx_get(wal_dfs_radar_cb_t cb);

/* ---- soc and pdev attach ------------------------------------------------------ */

struct wal_soc;
struct wal_pdev;

/* The receive path's soc context. */
void *wal_rx_soc_init(wal_soc *soc);
/* The receive path's pdev context, created by MAC 0 and shared. */
void *wal_rx_pdev_ctx_create(wal_pdev *pdev);
/* DFS context memory (soc arena). */
void *wal_dfs_alloc(uint32_t bytes);

/* Suspends the pdev's reception for a requester module: 1 or 2 when
 * suspended, 7 when the receive path did not drain, other values on other
 * failures. */
uint32_t wal_rx_suspend(wal_pdev *pdev, uint32_t module, uint32_t wait);
