/*
 * The WLAN layer's resource init: the first step of the module init after
 * the pool manager.  It sizes the peer pools, computes the TID budget of
 * the transmit queues and the multi-link peer count, attaches the WAL soc
 * and its pdevs, applies the host's hardware mode and band-to-MAC choice,
 * links each MAC's record to its WAL pdev and builds the vdev records.
 *
 * Runs once, on "WLAN RT0", inside the host's WMI init command.  Every size
 * comes from the device's wlan_res_cfg, which the WMI init has checked;
 * the hardware-mode and band-to-MAC items come straight from the host and
 * are checked here.
 */
#pragma once

#include <cstdint>

#include "wal/wal_soc_cfg.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_module_init.h"

struct pool_mgr_set;

/* Host hardware modes the soc-mode table knows (0 to 10); any larger one
 * selects soc mode 10. */
#define WLAN_RES_HOST_HW_MODES 11u
/* The mode value a start channel carries. */
#define WLAN_RES_START_CHAN_MODE 0xA05u
/* The device's retry count after resource init. */
#define WLAN_RES_DEV_RETRIES 30u

/* Band flags of a MAC (wal_mac_hw_caps.supported_bands). */
#define WLAN_RES_BAND_2G 0x1u
#define WLAN_RES_BAND_5G 0x2u

/* Status of a resource init that cannot serve the configuration. */
#define WLAN_RES_STATUS_BAD_CFG WLAN_RES_CFG_INVALID

/* A MAC's frequency range after the band-to-MAC step (0-0: not set). */
struct wlan_res_mac_range {
    uint32_t start_mhz;
    uint32_t end_mhz;
};

/* What the resource init keeps for the device. */
struct wlan_resource_ctx {
    pool_mgr_set *peer_pool;          /* wlan_peer records */
    pool_mgr_set *peer_ext_pool;      /* the small per-peer record */
    uint32_t reserved_peers;          /* at the first priority level */
    uint32_t tqm_tids;
    uint32_t bypass_tids;
    uint32_t required_tids;
    uint32_t ml_peer_count;           /* reported in the ready event */
    uint32_t ml_link_entries;
    wal_soc_attach_cfg soc_cfg;       /* what wal_soc_attach was given */
    wal_soc_host_params host_params;
    uint32_t soc_attach_status;
    wal_soc *soc;
    uint32_t hw_mode;                 /* the host's mode as stored */
    uint32_t hw_mode_phy;             /* the mode whose PHY record was read */
    uint32_t soc_mode;                /* handed to wal_soc_switch_mode */
    uint32_t mac_bitmap;              /* MACs of the mode */
    wal_start_channel switch_chan;    /* channel of the switch (single-MAC mode) */
    uint32_t switch_chan_valid;
    wlan_res_mac_range mac_range[WLAN_NUM_MACS];
    int32_t mac_2g;                   /* MAC serving 2.4 GHz, -1: none */
    int32_t mac_5g;                   /* MAC serving 5 GHz, -1: none */
    uint32_t band_to_mac_skipped;     /* host entries refused */
    uint32_t retry_count;
    uint32_t done;
};

/* The resource init's record (all zero before it runs). */
const wlan_resource_ctx *wlan_resource_ctx_get(void);

/* ---- the rules, exposed for their tests ---------------------------------------- */

/* Soc mode of a host hardware mode. */
uint32_t wlan_resource_soc_mode(uint32_t host_mode);

/* The start channel of a PHY covering [low_mhz, high_mhz] with its band
 * flags; *band_word is 1 for a 2.4 GHz channel, else 0. */
uint32_t wlan_resource_start_chan(uint32_t low_mhz, uint32_t high_mhz, uint32_t band_flags,
                                  uint32_t *band_word);

/* Peers at the first priority level of the peer pools. */
uint32_t wlan_resource_reserved_peers(const wlan_res_cfg *cfg, uint32_t num_macs);

/* The multi-link peer count; *link_entries gets the link entries the soc
 * needs (count x extra links). */
uint32_t wlan_resource_ml_peers(const wlan_res_cfg *cfg, uint32_t *link_entries);

/* Fills the soc attach configuration from the resource record and the
 * values the resource init derived before the attach. */
void wlan_resource_soc_cfg_fill(const wlan_res_cfg *cfg, const wlan_resource_ctx *res, uint32_t num_macs,
                                wal_soc_attach_cfg *out);

/* Forgets the record so that a fresh device context can be set up (the
 * image never does: the resource init runs once). */
void wlan_resource_reset(void);
