/*
 * The WLAN device context: what the device knows about itself and reports
 * to the host (capability records, hardware modes, per-PHY capabilities,
 * chain-mask tables, DMA ring needs, service bitmaps), and the per-device
 * RSSI monitor.
 *
 * The WLAN start-up creates the one context (g_pdev_p) before the host
 * connects; after that it is read-only for the WMI service-ready builders,
 * which run on the thread of the host's WMI init command.  This first form
 * holds only the fields the service-ready events place; the device attach
 * fills them from the MACs' hardware capability blocks.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WLAN_HW_MODE_SLOTS 11u
#define WLAN_HW_MODES_REPORTED 2u     /* slots the extended service-ready looks at */
#define WLAN_MAX_PHYS 3u
#define WLAN_MAX_PDEVS 2u
#define WLAN_CAP_RECS_MAX 2u
#define WLAN_CAP_REC_WORDS 5u         /* 20 bytes */
#define WLAN_PHY_CAP_WORDS 60u        /* 240 bytes */
#define WLAN_PHY_CAP2_WORDS 48u       /* 192 bytes */
#define WLAN_CHAINMASK_TBLS 2u
#define WLAN_CHAINMASK_ENTRIES 128u
#define WLAN_DMA_RING_MODULES 4u      /* module ids 0, 1, 255, 2 */
#define WLAN_SCAN_RADIO_SUPPORTED 0x1u
#define WLAN_SCAN_RADIO_DFS 0x2u
#define WLAN_TPC_STATS_BUF_BYTES 2048u  /* the four TPC report events, one after another */

/* WMI service ids: legacy 0-127, extended 1 128-255, extended 2 256-383,
 * extended 3 from 384; ids above WLAN_SVC_MAX_ID are not reported. */
#define WLAN_SVC_LEGACY_WORDS 32u
#define WLAN_SVC_EXT_WORDS 4u
#define WLAN_SVC_MAX_ID 426u

struct wlan_hw_mode_slot {
    uint32_t mode_id;
    uint32_t phy_bitmap;              /* 0: slot unused */
    uint8_t cfg_byte;                 /* reported in bits 27-31 of the mode's configuration word */
    uint8_t pad[3];
    uint32_t phy_cap[WLAN_MAX_PHYS][WLAN_PHY_CAP_WORDS];  /* by PHY index */
};

struct wlan_chainmask_ent {
    uint32_t chainmask;
    uint16_t caps;
    uint16_t pad;
};

struct wlan_chainmask_tbl {
    uint32_t table_id;
    uint32_t count;                   /* at most WLAN_CHAINMASK_ENTRIES */
    wlan_chainmask_ent ent[WLAN_CHAINMASK_ENTRIES];
};

/* One DMA ring's needs: element count 0 means the module has no ring. */
struct wlan_dma_ring_cap {
    uint32_t ring_elems_min;
    uint32_t base_size;
    uint32_t size_step;
    uint32_t min_buf_align;
};

/* What a pdev response reports of the device or of one pdev: a 16-bit
 * value and the word eight bytes after it. */
struct wlan_pdev_info_rec {
    uint16_t val;
    uint16_t pad;
    uint32_t w4;
    uint32_t w8;
};

struct wlan_ctx {
    uint8_t dev_count;
    uint8_t cap_byte;
    uint8_t plat_byte;
    uint8_t pad0;
    uint32_t cap_word;
    uint32_t chains[2];               /* transmit and receive chain counts */
    uint32_t combined_caps[3];        /* OR over every PHY and band */
    uint32_t cap_rec_count;           /* at most WLAN_CAP_RECS_MAX */
    uint32_t cap_recs[WLAN_CAP_RECS_MAX][WLAN_CAP_REC_WORDS];
    uint32_t default_hw_mode[5];
    wlan_hw_mode_slot hw_modes[WLAN_HW_MODE_SLOTS];
    uint32_t phy_count;               /* at most WLAN_MAX_PHYS */
    uint32_t phy_cap2[WLAN_MAX_PHYS][WLAN_PHY_CAP2_WORDS];
    uint32_t scan_radio[WLAN_MAX_PHYS];  /* WLAN_SCAN_RADIO_* */
    uint32_t ext_caps[2];             /* reported in the extended fixed words 13 and 19 */
    uint32_t ext2_caps[4];            /* reported in the second extension's words 4, 5, 9, 10 */
    uint8_t bdf_band_byte;            /* board data: bands 0-2 enabled */
    uint8_t bdf_feat_enable;          /* board data enables what bit 17 of the PHY words reports */
    uint8_t pad1[2];
    uint32_t chainmask_tbl_count;     /* at most WLAN_CHAINMASK_TBLS */
    wlan_chainmask_tbl chainmask_tbls[WLAN_CHAINMASK_TBLS];
    uint32_t pdev_count;
    uint32_t dma_ring_mult[WLAN_MAX_PDEVS];
    wlan_dma_ring_cap dma_rings[WLAN_MAX_PDEVS][WLAN_DMA_RING_MODULES];
    /* WMI service bits (wlan_wmi_service_set): the legacy area packs four
     * ids to a word (bits 0-3); the extended areas 32 to a word.  The
     * legacy area and the first two extended areas follow each other. */
    uint32_t wmi_svc_bitmap[WLAN_SVC_LEGACY_WORDS];
    uint32_t wmi_ext_svc_bitmap[WLAN_SVC_EXT_WORDS];
    uint32_t wmi_ext2_svc_bitmap[WLAN_SVC_EXT_WORDS];
    uint32_t flags;                   /* bit 0: WMI service attached */
    void *wmi_owner;
    uint32_t pdev_resp_word;          /* word 1 of a pdev response */
    wlan_pdev_info_rec own_info;      /* the device's own record for pdev responses */
    /* The TPC report's event buffers (WLAN_TPC_STATS_BUF_BYTES each) and
     * the report events still with the host, per pdev index. */
    uint8_t *tpc_stats_buf[WLAN_MAX_PDEVS];
    uint32_t tpc_inflight[WLAN_MAX_PDEVS];
    uint32_t wmi_ext3_svc_bitmap[WLAN_SVC_EXT_WORDS];
};

/* The one device context; null until the WLAN start-up creates it. */
extern wlan_ctx *g_pdev_p;

/* The device's DMA ring module ids, in table order (255 is never reported). */
extern const uint32_t wlan_dma_ring_module_ids[WLAN_DMA_RING_MODULES];

/* ---- RSSI monitor ---------------------------------------------------------- */

#define WLAN_RSSI_MON_CLIENTS 4u
#define WLAN_RSSI_MON_THRESH_LOW 0x1u
#define WLAN_RSSI_MON_THRESH_HIGH 0x2u

typedef void (*rssi_monitor_cb_t)(void *arg, uint32_t which, int32_t rssi);

struct rssi_monitor_client {
    uint32_t flags;                   /* WLAN_RSSI_MON_THRESH_* still armed */
    uint8_t thresh[2];
    uint8_t pad[2];
    rssi_monitor_cb_t cb;
    void *arg;
};

struct rssi_monitor {
    rssi_monitor_client clients[WLAN_RSSI_MON_CLIENTS];
    uint32_t count;
};

/* The device's monitor (one per image in this form). */
rssi_monitor *wlan_dev_rssi_monitor(void);
/* Registers a client with its armed flags and thresholds: 0, or -1 when the
 * monitor is full. */
int rssi_monitor_enable_thresholds(rssi_monitor *mon, uint32_t flags, const uint8_t thresh[2],
                                   rssi_monitor_cb_t cb, void *arg);
/* Feeds one RSSI reading: calls each client whose armed threshold it
 * crosses (low: at or below, high: at or above). */
void rssi_monitor_update(rssi_monitor *mon, int32_t rssi);
/* Forgets every client (WLAN off; tests). */
void rssi_monitor_reset(rssi_monitor *mon);

/* ---- creation and the service-ready sender ---------------------------------- */

/* Sets the bit of service id svc in dev's bitmaps; ids above WLAN_SVC_MAX_ID
 * are ignored. */
void wlan_wmi_service_set(wlan_ctx *dev, uint32_t svc);
/* Whether service id svc is set (false for a null dev or an id out of range). */
bool wlan_wmi_service_is_set(const wlan_ctx *dev, uint32_t svc);

/* The TPC statistics buffer of pdev index idx, taken from the soc arena on
 * first use and kept; null without a device context or room. */
uint8_t *wlan_dev_tpc_stats_buf(uint32_t idx);

/* Creates the device context once (soc arena) and returns it. */
wlan_ctx *wlan_dev_ctx_create(void);
/* HTC's set-up-complete callback: sends the events that describe the
 * target (service available, service ready) and marks them sent. */
void wlan_dev_service_ready_send(void);
uint32_t wlan_dev_service_ready_was_sent(void);
