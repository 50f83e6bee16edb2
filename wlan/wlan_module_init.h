/*
 * The WLAN layer's module init: runs once, on "WLAN RT0", inside the host's
 * WMI init command.  It creates the pool manager's standing pools, runs the
 * resource init (peer pools, WAL soc and pdevs, hardware mode, vdev records)
 * and attaches every module of the layer in a fixed order.
 *
 * Its result is the status the ready event reports: 0, or the non-zero
 * status of the rate-control attach, which ends the init early.  A second
 * call does nothing and returns the first call's result: every record it
 * builds lives for the life of the image.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The items of the WMI init command the module init and the resource init
 * read; pointers to TLV payloads as the WMI parser hands them over (null,
 * or a count of 0, when the host left the item out). */
struct wlan_module_init_args {
    const uint8_t *host_params;    /* 20-byte elements (TLV 3) */
    uint32_t num_host_params;
    const uint8_t *hw_mode;        /* hardware-mode TLV (16 bytes incl. its header); null: none */
    const uint8_t *band_to_mac;    /* 16-byte elements {header, pdev id (1-based), start MHz, end MHz} */
    uint32_t num_band_to_mac;
};

/* Runs the module init for the device context; returns the ready status. */
uint32_t wlan_module_init(wlan_ctx *dev, const wlan_module_init_args *args);

/* True once the module init has run to its end (every module attached).
 * WMI tables of modules attached late check this before touching them:
 * a failed rate-control attach leaves those modules absent. */
bool wlan_module_init_done(void);

/* True once the module init has been entered (successfully or not). */
bool wlan_module_init_ran(void);

/* The resource init's result the ready event reports: the multi-link peer
 * count (0 before the resource init ran). */
uint32_t wlan_resource_ml_peer_count(void);

/* The WMI init's receive part: each of the first num_macs pdevs' host
 * receive ring 1 (WAL_RX_HOST_RING1_INIT_ENTRIES entries, with source
 * ring 3 and destination ring 0), then the duplicate check as every
 * pdev's receive frame hook. */
void wlan_resource_rx_rings(uint32_t num_macs);

/* The resource init (called by the module init; exposed for tests).
 * Returns 0, or a non-zero status when the resource configuration cannot
 * be served (the module init then reports it). */
uint32_t wlan_resource_init(wlan_ctx *dev, const uint8_t *hw_mode, const uint8_t *band_to_mac,
                            uint32_t num_band_to_mac);

/* ---- what the module init keeps ------------------------------------------------- */

struct pool_mgr_pool;

/* Steps of the module init, in their order (wlan_module_ctx.last_step). */
#define WLAN_MODINIT_STEP_POOL_MGR 1u
#define WLAN_MODINIT_STEP_RESOURCES 2u
#define WLAN_MODINIT_STEP_VDEV_CTX 3u
#define WLAN_MODINIT_STEP_RATE_CTRL 4u
#define WLAN_MODINIT_STEP_OFFLDMGR 5u
#define WLAN_MODINIT_STEP_BEACON 7u
#define WLAN_MODINIT_STEP_RESMGR 11u
#define WLAN_MODINIT_STEP_RTT 12u
#define WLAN_MODINIT_STEP_SCAN 13u
#define WLAN_MODINIT_STEP_VDEV_MAC_TBL 17u
#define WLAN_MODINIT_STEP_STATS 20u
#define WLAN_MODINIT_STEP_SWBMISS 22u
#define WLAN_MODINIT_STEP_INI_BUF 27u
#define WLAN_MODINIT_STEP_MGMT_TXRX 28u
#define WLAN_MODINIT_STEP_CSA 30u
#define WLAN_MODINIT_STEP_VDEV_MISC 32u
#define WLAN_MODINIT_STEP_DONE 33u

struct wlan_module_ctx {
    uint32_t ran;                     /* the module init was entered */
    uint32_t done;                    /* every module is attached */
    uint32_t status;                  /* the first run's result */
    uint32_t last_step;               /* WLAN_MODINIT_STEP_* reached */
    uint32_t num_host_rc;             /* TLV-3 elements asking for host rate control */
    pool_mgr_pool *vdev_ctx_pool;     /* V vdev contexts */
    void *bcn_offld;                  /* the beacon offload's records */
    void *resmgr;                     /* the resource manager (chan_mgr_init) */
    void *rtt;                        /* the ranging context */
    void *scan_mgr;                   /* the scan manager's handle */
    void *stats;
    void *mgmt_txrx;
    uint8_t *ini_buf[2];              /* per MAC: the firmware INI file buffer */
    uint8_t *vdev_misc;               /* the vdev miscellany table */
};

/* Bytes of a MAC's firmware INI file buffer. */
#define WLAN_MODINIT_INI_BUF_BYTES 1132u

/* The module init's record (all zero before it runs). */
const wlan_module_ctx *wlan_module_ctx_get(void);
