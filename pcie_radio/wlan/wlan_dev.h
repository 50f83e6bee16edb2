/*
 * The WLAN device of the PCIe-radio image (source wlan_dev): the one
 * device context, created at WLAN start by wlan_dev_init and kept in
 * g_wlan_dev, with what the host learns at the service-ready stage (MAC
 * and PHY counts, the MAC capability record of every (hardware mode, MAC),
 * the device-wide capability union and the WMI service bitmap) and what
 * the host's WMI init sets (the resource configuration, the MSDU-queue
 * mappings of the pdevs).
 *
 * wlan_dev_init runs on the platform thread before any WLAN thread
 * exists; the WMI init processing writes the resource part on the thread
 * of the WMI init command.  Nothing here is locked.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/wal/wal_phy_dev.h"
#include "types/wmi_svc_bits.h"

#define WLAN_DEV_CAP_RECS (WAL_PHY_HW_MODES * WAL_PHY_MAX_MACS)
#define WLAN_DEV_MAX_PDEVS WAL_PHY_MAX_MACS
#define WLAN_DEV_MSDUQ 8u
#define WLAN_DEV_HOST_RES_BYTES 336u
#define WLAN_DEV_HOST_RES_WORDS (WLAN_DEV_HOST_RES_BYTES / 4)
#define WLAN_DEV_EXT_BUF_BYTES 2048u

/* Limits of this image that the host's resource configuration is checked
 * against before anything is sized from it. */
#define WLAN_DEV_MAX_VDEVS 16u
#define WLAN_DEV_MAX_W63 64u
#define WLAN_DEV_MAX_W81 32u
#define WLAN_DEV_AST_MAX 1024u
/* The ready event's status for a configuration this image refuses (the
 * integrated image's invalid-configuration status). */
#define WLAN_DEV_STATUS_INVALID_CFG 0xFFFFFFFFu

/* One MAC capability record, in the order the service-ready extension
 * reports them. */
struct wlan_mac_cap_rec {
    uint32_t hw_mode_id;
    uint32_t pdev_id; /* MAC index + 1; 2 in hardware mode 7 */
    uint32_t phy_id;
    uint32_t bands; /* band flag bits 0-5, band group in bits 28-31 */
    struct {
        uint32_t max_bw;
        uint32_t cap[3];
        uint32_t tx_chainmask;
        uint32_t rx_chainmask;
        uint32_t he_phy;
    } grp[2];
    uint8_t ppet[2][WAL_PHY_PPET_BYTES];
    uint32_t id_word;
    uint8_t global_byte;
};

/* The firmware's resource configuration (filled from the host's words). */
struct wlan_resource_config {
    uint32_t num_vdevs;
    uint8_t self_peers;
    uint32_t num_peers;
    uint32_t offload_peers, offload_reorder_bufs;
    uint32_t peer_keys;
    uint32_t num_tids;
    uint32_t ast_size;
    uint32_t ast_skid;
    uint32_t fixed60, fixed8;
    uint32_t vdev_x12, peer_x5;
    uint32_t tx_chainmask, rx_chainmask;
    uint32_t rx_timeout[4];
    uint32_t rx_decap_mode;
    uint32_t scan_max_pending;
    uint32_t vdev_x2_25;
    uint32_t wds_entries;
    uint32_t copies[25]; /* w16-w22, w26-w28, w30, w31, w33-w37, w52, w55, w56, w58, w62, w64, w79, w80 */
    uint32_t fixed256;
    uint32_t tdls_conn;
    uint8_t w65, w70, w71, w72;
    uint16_t w77;
    uint32_t w63;
    uint8_t w81;
    uint32_t w57;
    uint32_t flags;  /* WLAN_RES_F_* */
    uint32_t fields; /* WLAN_RES_FLD_* */
    uint8_t afc_flags;
};
/* Flag word bits. */
#define WLAN_RES_F_REG_6G (1u << 14)
#define WLAN_RES_F_HTT_SHIFT 18u

struct wlan_pdev_msduq {
    uint8_t to_flowq[WLAN_DEV_MSDUQ];   /* MSDU queue -> flow-queue type, 0xFF unmapped */
    uint8_t from_flowq[WLAN_DEV_MSDUQ]; /* flow-queue type -> MSDU queue, 8 none */
    uint32_t words[2];                  /* the first WLAN pdev: w24, w25 */
    uint8_t reg_loading;
    uint32_t reg_loads; /* regulatory loads made */
};

struct wlan_dev {
    uint8_t band_bits; /* bit 1: a 2 GHz MAC, bit 0: a 5 GHz MAC */
    uint8_t mac_count;
    uint8_t phy_count;
    uint8_t ready;
    uint32_t dfs_count;
    uint32_t dfs_caps[FTMIF_DFS_CAP_ENTRIES];
    wal_phy_cap_blk *phy_caps;
    uint8_t max_nss[WAL_PHY_MAX_MACS][2];
    uint32_t caps[4];
    uint8_t identity[24];
    uint32_t ident[2];
    uint32_t svc_legacy[WMI_SVC_LEGACY_WORDS];
    uint32_t svc_ext1[WMI_SVC_GROUP_WORDS];
    uint32_t svc_ext2[WMI_SVC_GROUP_WORDS];
    uint32_t svc_ext3[WMI_SVC_GROUP_WORDS];
    wlan_mac_cap_rec cap_recs[WLAN_DEV_CAP_RECS];
    uint32_t cap_rec_count;
    uint32_t flags;       /* bit 1: cleared by WLAN main init */
    uint8_t *ext_svc_buf; /* the service-ready extension's buffer, WLAN_DEV_EXT_BUF_BYTES */
    void *wmi_ctx;
    uint32_t counters[2];
    uint64_t last_time;
    uint16_t half_word;
    /* ---- WMI init ---- */
    uint32_t host_res[WLAN_DEV_HOST_RES_WORDS]; /* the host's words, missing ones 0 */
    uint16_t init_count;
    wlan_resource_config res;
    uint32_t peer_cap;
    uint32_t extra_peers;
    uint32_t vdev_bitmap_words;
    uint32_t rx_decap_default;
    uint8_t default_msduq[WLAN_DEV_MSDUQ];
    uint8_t has_default_msduq;
    wlan_pdev_msduq pdevs[WLAN_DEV_MAX_PDEVS];
    uint32_t pdev_count;
    uint8_t soc_attached; /* module init has run for this WLAN start */
    uint32_t init_status; /* module init's status, reported again at a later WMI init */
};

extern wlan_dev *g_wlan_dev;

/* Creates the device (or returns the one of this WLAN start). */
wlan_dev *wlan_dev_init(void);
/* Forgets the device: the next wlan_dev_init lays a fresh one. */
void wlan_dev_forget(void);
/* The WLAN device's set-up is done: every WLAN thread with a signal-62 row
 * gets the WAL device record rec as that row's argument and the signal
 * raised (each runs its device-ready step on its own thread).  Returns the
 * number of threads raised. */
uint32_t wlan_dev_ready_raise(void *rec);

inline wmi_svc_bitmaps wlan_dev_svc(wlan_dev *d) { return {d->svc_legacy, d->svc_ext1, d->svc_ext2, d->svc_ext3}; }
/* Sets service id svc (ids above WMI_SVC_MAX_ID change nothing). */
void wlan_wmi_service_set(wlan_dev *dev, uint32_t svc);
bool wlan_wmi_service_is_set(wlan_dev *dev, uint32_t svc);
