/*
 * The WLAN device context: what the device knows about itself and reports
 * to the host (capability records, hardware modes, per-PHY capabilities,
 * chain-mask tables, DMA ring needs, service bitmaps), one device record
 * per MAC (GreenAP, TSF report, channels, power-arbiter vote), the vdev
 * pointer table, and the device's helpers: random addresses, channel
 * widths, the periodic vdev request, device event callbacks and the
 * unit-test command.
 *
 * The WLAN start-up runs the device attach (wlan_dev_ctx_create) once
 * before the host connects; the service-ready builders read the context
 * on the thread of the host's set-up complete.  Everything else runs on
 * "WLAN RT0", which owns the device records, or on the thread that raised
 * a WAL event; no lock is taken.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "types/wlan_phymode.h"
#include "types/wlan_res_cfg.h"
#include "types/wmi_svc_bits.h"

struct wlan_vdev;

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
/* A chain-mask table entry's capabilities, as bits 16 and up of caps. */
#define WLAN_CHAINMASK_TX_CAP (1u << 29)
#define WLAN_CHAINMASK_RX_CAP (1u << 30)
#define WLAN_DMA_RING_MODULES 4u      /* module ids 0, 1, 255, 2 */
#define WLAN_SCAN_RADIO_SUPPORTED 0x1u
#define WLAN_SCAN_RADIO_DFS 0x2u
#define WLAN_TPC_STATS_BUF_BYTES 2048u  /* the four TPC report events, one after another */

/* WMI service ids: legacy 0-127, extended 1 128-255, extended 2 256-383,
 * extended 3 from 384; ids above WLAN_SVC_MAX_ID are not reported. */
#define WLAN_SVC_LEGACY_WORDS WMI_SVC_LEGACY_WORDS
#define WLAN_SVC_EXT_WORDS WMI_SVC_GROUP_WORDS
#define WLAN_SVC_MAX_ID WMI_SVC_MAX_ID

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

/* ---- device records ----------------------------------------------------------- */

#define WLAN_MAX_VDEVS 32u            /* the vdev pointer table, by vdev id */
#define WLAN_NUM_MACS 2u              /* MACs of the hardware: the size of every per-MAC table */
#define WLAN_SOC_MACS 1u              /* MACs the WAL soc of this image attaches (dev_count) */
#define WLAN_GAP_HIST_LEN 16u
#define WLAN_EXT_CAP_BUF_BYTES 1900u  /* the extended service-ready event's buffer */
#define WLAN_HW_MODES 9u
#define WLAN_MAX_EXT_MACS 4u        /* extra addresses the ready event may carry */

/* A channel as the device keeps it (28 bytes). */
struct wlan_chan_rec {
    uint16_t mhz;
    uint16_t band_center_freq2;
    uint32_t flags;                   /* bit 0 DFS */
    uint32_t band_center_freq1;
    uint32_t phy_mode;
    uint32_t rsvd[3];
};
static_assert(sizeof(wlan_chan_rec) == 28, "channel record is 28 bytes");

struct wlan_greenap_hist_ent {
    uint8_t mode;
    uint8_t caller;
    uint16_t pad;
    uint32_t time_ms;
};

/* wlan_greenap.host_bits */
#define WLAN_GAP_HOST_EN 0x1u         /* the host asked for GreenAP */
#define WLAN_GAP_HOST_ZERO_CL 0x2u    /* ... with no client on the MAC */
/* wlan_greenap.saved_valid */
#define WLAN_GAP_VLD_TXCH 0x1u
#define WLAN_GAP_VLD_RXCH 0x2u
#define WLAN_GAP_VLD_PHY 0x4u
#define WLAN_GAP_VLD_CHAN 0x8u
#define WLAN_GAP_VLD_DFS 0x10u        /* the DFS dbw channel was saved */

/* GreenAP state of one MAC. */
struct wlan_greenap {
    uint8_t enable;                   /* the engine runs in mode 1 */
    uint8_t host_bits;                /* WLAN_GAP_HOST_* */
    uint8_t capable;                  /* the MAC may turn chains off */
    uint8_t fw_int_dis;               /* turned off internally (vdev stop) */
    uint8_t awgn_timer_on;            /* the AWGN detection timer runs */
    uint8_t pad[3];
    uint32_t saved_tx_chainmask;
    uint32_t saved_rx_chainmask;
    uint32_t saved_phymode;
    uint32_t saved_valid;             /* WLAN_GAP_VLD_* */
    uint32_t saved_freq;
    uint32_t hist_idx;                /* next history entry, 0..15 */
    wlan_greenap_hist_ent hist[WLAN_GAP_HIST_LEN];
    uint32_t skip_enable_cnt;         /* enables refused: not GreenAP capable */
    uint32_t already_disabled_cnt;    /* disables of a MAC that was off */
};

struct wal_pdev;

/* wlan_pdev.pwr_arb_flags */
#define WLAN_PDEV_PWR_ARB_HOST 0x1u
#define WLAN_PDEV_PWR_ARB_VOTE 0x2u
/* Module id of the device module's arbiter client. */
#define WLAN_PDEV_PWR_ARB_MODULE 33u

/* wlan_pdev.cca.counters: CCA busy, transmit and own-BSS receive time,
 * each WLAN_PDEV_CCA_SCALE units per microsecond the MAC counted. */
#define WLAN_PDEV_CCA_COUNTERS 3u
#define WLAN_PDEV_CCA_BUSY 0u
#define WLAN_PDEV_CCA_TX 1u
#define WLAN_PDEV_CCA_RX_BSS 2u
#define WLAN_PDEV_CCA_SCALE 320u
/* The MAC's five channel counters in the WHAL's order (busy, cycles,
 * transmit, receive, own-BSS receive). */
#define WLAN_PDEV_CCA_CHAN_COUNTERS 5u
/* The MAC's CCA record (64 bytes).  start: the WAL pdev's totals of the
 * five channel counters, times WLAN_PDEV_CCA_SCALE, that the device's
 * counters were last brought up to; counters: the device's CCA busy,
 * transmit and own-BSS receive time (WLAN_PDEV_CCA_*) in units of
 * 1/WLAN_PDEV_CCA_SCALE µs. */
struct wlan_pdev_cca_rec {
    uint64_t start[WLAN_PDEV_CCA_CHAN_COUNTERS];
    uint64_t counters[WLAN_PDEV_CCA_COUNTERS];
};
static_assert(sizeof(wlan_pdev_cca_rec) == 64, "the MAC's CCA record is 64 bytes");
/* The MAC's CCA timer: armed once at the snapshot, its expiry brings the
 * device's counters up to the MAC's (µs). */
#define WLAN_PDEV_CCA_TIMER_US 1000000u

/* One MAC's device record. */
struct wlan_pdev {
    uint8_t mac_id;
    uint8_t suspend_opt;
    uint8_t pwr_arb_flags;            /* WLAN_PDEV_PWR_ARB_* */
    uint8_t state;                    /* 2: channel statistics collected */
    wal_pdev *wal_dev;                /* null until the WAL device attaches */
    wlan_greenap gap;
    uint32_t pwr_arb_vote;
    uint32_t stream_pref[2];
    uint32_t restart_expected;
    uint32_t restart_progress;
    uint32_t fail_bitmap;
    uint32_t feature_flags;           /* bit 0 GreenAP in use, bit 1 held */
    wlan_chan_rec cur_chan;
    wlan_chan_rec home_chan;
    wlan_chan_rec gap_saved_chan;
    wlan_chan_rec dfs_dbw_chan;
    uint32_t saved_tx_chainmask;
    uint32_t saved_rx_chainmask;
    uint32_t saved_phymode;
    uint8_t tsf_report_en;            /* the periodic TSF report runs */
    uint8_t cca_post_pending;         /* a WLAN_PDEV_CHAN_STATS_MSG is on its way */
    uint8_t pad1[2];
    int32_t tsf_last_delta;           /* TSF minus timer at the last report */
    uint32_t tsf_reports;             /* reports that passed the delta check */
    int32_t rssi_temp_offset;
    /* The channel statistics (wlan_pdev_chan_stats_update), started afresh
     * by the snapshot at the first vdev up on the MAC
     * (wlan_pdev_cca_snapshot), and the MAC's CCA timer. */
    wlan_pdev_cca_rec cca;
    cmnos_timer cca_timer;
    /* Counts the snapshots: a reader that takes differences of cca.counters
     * across two reads sees by it whether the record was cleared between
     * them. */
    uint32_t cca_epoch;
    uint32_t res_w60;                 /* resource words 0x60 and 0x64 (first MAC) */
    uint32_t res_w64;
    uint32_t band_cap;                /* bit 0 band 0 (2.4 GHz), bit 1 band 1 (5 and 6 GHz) */
    uint32_t native_160;              /* above 2: the MAC serves 160 MHz natively */
    /* ---- the vdev manager's per-MAC state (wlan_vdev_migrate) ---- */
    struct wlan_pm_arbiter *pm_arb;                /* the MAC's power-management arbiter; null none */
    struct wlan_pm_arb_client *vdev_mgr_client[2]; /* the vdev manager's two clients */
    struct wlan_pm_arb_client *pwr_arb_client;     /* the device module's client (id 33) */
    uint32_t pm_client_bitmap;                     /* vdev ids with an arbiter client word */
    uint32_t pm_client_words[WLAN_MAX_VDEVS];
    cmnos_timer bcn_timer; /* the MAC's beacon timer (periodic) */
    uint8_t hw_link_id;
    uint8_t pad_mgr[3];
    uint32_t bcn_sched_word; /* third word of the last WAL pdev event 0x8000000 */
};

/* A per-vdev periodic request of command 0x4039. */
struct wlan_vdev_periodic_req;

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
    /* ---- filled by the device attach ---- */
    uint8_t base_mac[6];              /* the device's own address */
    uint8_t base_mac_mask[6];         /* bits of it that random addresses keep */
    wlan_vdev *vdev_tbl[WLAN_MAX_VDEVS];  /* by vdev id; null: no vdev */
    wlan_pdev *pdevs[WLAN_NUM_MACS];  /* device records, in MAC order */
    wal_pdev *default_wal_dev;
    uint32_t ctl_regdmn;              /* regulatory word of the last CTL command */
    uint32_t interop_pattern;
    uint32_t dev_flags;               /* WLAN_DEV_F_* */
    uint32_t max_streams;             /* over all MACs */
    uint32_t max_streams_band[3];     /* 2.4, 5 and 6 GHz */
    uint32_t mac_cap_or;              /* OR of every MAC's capability flags */
    int32_t mlo_link_id;              /* this chip's hardware link, -1 without */
    uint8_t last_report_result;
    uint8_t pad2[3];
    uint32_t report_in_progress;
    uint32_t mode_1d014;              /* mode and parameters of command 0x1d014 */
    uint32_t param_1d014[2];
    uint64_t time_1d014;
    cmnos_timer tsf_report_timer;     /* the periodic report timer */
    cmnos_timer tick_timer;
    uint32_t tick_state;              /* 2: suspended, the tick does not count */
    uint32_t tick_count;
    uint32_t rand_state;              /* wlan_random_* generator */
    /* The extended service-ready event's buffer (arena 0), taken by the
     * start-up after HTC is set up; null until then. */
    uint8_t *ext_cap_buf;
    wlan_vdev_periodic_req *periodic_reqs;  /* one per vdev id, arena 3 */
    /* ---- set by the host's WMI init ---- */
    wlan_res_cfg res_cfg;             /* sizes every module attach reads */
    uint32_t peer_limit;              /* peers the device serves */
    uint32_t vdev_plus16;             /* total vdevs + 16 + extra peers */
    uint32_t vdev_bitmap_words;       /* 32-bit words of a vdev bitmap */
    uint8_t res_w38_lo;               /* low byte of resource word 0x38 */
    uint8_t pad3[3];
    uint32_t num_ext_macs;            /* extra MAC addresses (ready event) */
    uint8_t ext_macs[WLAN_MAX_EXT_MACS][6];
    /* ---- resource manager (WLAN_DEV_RESMGR_F_* of wlan/resmgr/resmgr.h) ---- */
    uint32_t resmgr_flags;
    /* ---- association (wlan_peer_assoc) ---- */
    uint32_t assoc_sta_cnt;           /* associated stations over every AP vdev */
    /* ---- vdev manager (wlan_vdev_migrate) ---- */
    uint32_t bcn_timer_period_us; /* the MACs' beacon timer period (1 000 000) */
    wal_pdev *cur_wal_pdev;       /* the WAL pdev the vdev manager works on */
    /* ---- beacon offload (wlan_beacon_tmpl_check) ---- */
    uint32_t prb_resp_mode; /* 1 while a scan is on a foreign channel */
    uint32_t bcn_fw_tx;     /* the firmware sends the beacons (from the first accepted template) */
};

#define WLAN_DEV_F_PAPRD 0x1u
#define WLAN_DEV_F_LPL 0x10u          /* low-power listen */
#define WLAN_DEV_F_FS_ONE_DEV 0x2u    /* the feature set reports one device */

/* The one device context; null until the WLAN start-up creates it. */
extern wlan_ctx *g_pdev_p;

/* The device's DMA ring module ids, in table order (255 is never reported). */
extern const uint32_t wlan_dma_ring_module_ids[WLAN_DMA_RING_MODULES];

/* ---- creation and the service-ready sender ---------------------------------- */

/* Sets the bit of service id svc in dev's bitmaps; ids above WLAN_SVC_MAX_ID
 * are ignored. */
void wlan_wmi_service_set(wlan_ctx *dev, uint32_t svc);
/* A service a module serves with the commands cmds (n of them): announced
 * only when every one of them has a handler in the WMI dispatch tables.
 * Each call is kept as a claim (the last WLAN_SVC_CLAIMS), so that what
 * the image announces can be checked against what it serves. */
struct wlan_wmi_svc_claim {
    uint32_t svc;
    const uint32_t *cmds;
    uint32_t n;
};
#define WLAN_SVC_CLAIMS 16u
void wlan_wmi_service_set_served(wlan_ctx *dev, uint32_t svc, const uint32_t *cmds, uint32_t n);
/* The claims made so far (at most WLAN_SVC_CLAIMS). */
uint32_t wlan_wmi_service_claims(const wlan_wmi_svc_claim **out);
/* Whether service id svc is set (false for a null dev or an id out of range). */
bool wlan_wmi_service_is_set(const wlan_ctx *dev, uint32_t svc);

/* The TPC statistics buffer of pdev index idx, taken from the soc arena on
 * first use and kept; null without a device context or room. */
uint8_t *wlan_dev_tpc_stats_buf(uint32_t idx);

/* Device memory for the life of the image: soc arena (3) or arena 0. */
void *wlan_dev_alloc(uint32_t bytes);
void *wlan_dev_alloc_pool0(uint32_t bytes);

/* The device attach: creates the context once (soc arena), attaches WHAL,
 * the device records and capabilities, announces the device's services
 * and returns it.  A later call returns the same context. */
wlan_ctx *wlan_dev_ctx_create(void);
/* HTC's set-up-complete callback: sends the events that describe the
 * target (service available 0x3, service ready 0x1, then 0x4009 and 0x4022
 * when services 77 and 220 ask for them) and marks them sent.  Only the
 * first call sends. */
void wlan_dev_service_ready_send(void);
uint32_t wlan_dev_service_ready_was_sent(void);

/* Takes the extended-capability buffer (WLAN_EXT_CAP_BUF_BYTES, arena 0)
 * once; the start-up calls it after HTC is set up.  Returns the buffer. */
uint8_t *wlan_dev_ext_cap_buf_alloc(wlan_ctx *dev);

/* ---- device attach --------------------------------------------------------------- */

/* The services a MAC adds by its frequency range (MHz) and configuration
 * flags: 402, 286 and 224 as they apply. */
void wlan_dev_freq_range_services(wlan_ctx *dev, uint32_t freq_low, uint32_t freq_high, uint32_t cfg_flags);
/* The services a MAC adds by its hardware capability flags: 8, 98, 289,
 * 355, 361. */
void wlan_dev_hw_cap_services(wlan_ctx *dev, uint32_t hw_flags);
/* The services the device announces at attach, in set order. */
extern const uint16_t wlan_dev_attach_services[];
extern const uint32_t wlan_dev_attach_service_count;

/* Chain-mask encodings of the capability records, from the number of
 * chains of a mask. */
uint32_t wlan_dev_chainmask_short_form(uint32_t chains);
uint32_t wlan_dev_chainmask_long_form(uint32_t chains);

/* The device record of MAC mac_id, or null. */
wlan_pdev *wlan_get_pdev(const wlan_ctx *dev, uint32_t mac_id);
/* The device record bound to a WAL device, or null. */
wlan_pdev *wlan_pdev_find_by_wal(const wlan_ctx *dev, const wal_pdev *wal_dev);

/* ---- GreenAP ---------------------------------------------------------------------- */

#define WLAN_GAP_MODE_DISABLE 0u
#define WLAN_GAP_MODE_ENABLE 1u
#define WLAN_GAP_MODE_RESTORE 2u      /* after a channel change */
#define WLAN_GAP_MODE_REAPPLY 3u
/* The phy modes whose chain configuration depends on the baseband. */
#define WLAN_GAP_WIDE_PHYMODES 0x1818C000u

/* Runs one GreenAP mode on a MAC; state is the caller's id kept in the
 * history.  0, or -1 for an unknown mode or a missing device. */
int wlan_pdev_set_greenap_cmd(wlan_pdev *pdev, uint32_t state, uint32_t mode, uint32_t option);
/* The chain configuration (both masks) GreenAP uses for a phy mode. */
uint32_t wlan_greenap_chain_cfg(uint32_t phymode);
/* The host's GreenAP command for pdev id pdev_id (0: every device, else
 * MAC pdev_id - 1).  0, or 3 for a pdev id naming no device. */
int wlan_pdev_greenap_host_set(wlan_ctx *dev, uint32_t pdev_id, uint32_t enable);

/* ---- TSF report ------------------------------------------------------------------- */

#define WLAN_TSF_REPORT_EVENTID 0x5005u
#define WLAN_TSF_REPORT_LEN 60u
#define WLAN_TSF_REPORT_MIN_MOVE 10   /* a smaller move of the delta is not reported */

/* Reports TSF against the system timer to every reporting vdev of the MAC
 * when the delta moved (or when forced).  Returns the events sent. */
uint32_t wlan_pdev_tsf_auto_report(wlan_pdev *pdev, uint32_t force);
/* Turns the report on (reporting at once) or off for every MAC. */
void wlan_pdev_tsf_auto_report_enable(wlan_ctx *dev, uint32_t enable);

/* ---- random addresses ------------------------------------------------------------- */

uint32_t wlan_random_next(void);
uint32_t wlan_random_seq_num(void);
void wlan_random_mac_addr_gen(const uint8_t tmpl[6], const uint8_t mask[6], uint8_t out1[6], uint8_t out2[6],
                              uint8_t out3[6]);

/* ---- channel width ---------------------------------------------------------------- */

/* wlan_phymode_to_bw_mhz and the width flags are in types/wlan_phymode.h. */
/* The host's channel width code of a bandwidth in MHz. */
uint32_t wlan_bw_to_width_code(uint32_t mhz);
uint32_t wlan_phymode_to_width_code(uint32_t phymode, uint32_t flags);

/* ---- periodic vdev request (command 0x4039) ---------------------------------------- */

#define WLAN_PERIODIC_MODE_QOS_NULL 0u
#define WLAN_PERIODIC_MODE_ACTION 1u
#define WLAN_PERIODIC_ACTION_LEN 1024u

struct wlan_vdev_periodic_req {
    uint8_t active;
    uint8_t mode;
    uint8_t vdev_id;
    uint8_t pad;
    uint32_t period_ms;
    uint32_t frames_sent;
    cmnos_timer timer;
};

/* Starts (start != 0 and a period) or stops the periodic frames of an up
 * vdev.  0; 3 for an unknown vdev, 14 for a vdev that is not up or a mode
 * other than 0 and 1.  A start with period 0 stops. */
int wlan_pdev_periodic_vdev_req(wlan_ctx *dev, uint32_t vdev_id, uint32_t start, uint32_t mode, uint32_t period_ms);
/* Expiry of a request's timer: sends its frame. */
void wlan_vdev_periodic_timer_fn(cmnos_timer *timer, uint32_t arg);

/* ---- event callbacks and helpers -------------------------------------------------- */

#define WLAN_READY_IND_EVENTID 0x1d00eu
#define WLAN_RSSI_DBM_CONV_EVENTID 0x402bu
#define WLAN_WAL_PARAM_RSSI_TEMP_OFFSET 27u
#define WLAN_PWR_ARB_CLIENT_ID 33u

/* Sends the ready indication (value 1). */
void wlan_dev_ready_ind_send(void);
/* Sends each device's RSSI temperature offset when WAL's value changed;
 * returns the events sent. */
uint32_t wlan_dev_rssi_temp_offset_update(wlan_ctx *dev);
/* WAL power-arbiter event (0x20000000): votes 3 when flag, else 0. */
void wlan_dev_pwr_arb_event(wlan_pdev *pdev, uint32_t flag);
/* Casts a device's power-arbiter vote. */
void wlan_pdev_pwr_arb_vote(wlan_pdev *pdev, uint32_t vote);
/* Whether a device runs: its WAL device is attached and its MAC active.
 * Only a running device collects channel statistics. */
bool wlan_pdev_chan_stats_running(const wlan_pdev *pdev);
/* Brings the WAL pdev's channel totals up to the MAC's counters (one read
 * of the frozen counters) and, for a running device, adds what its CCA
 * busy, transmit and own-BSS receive totals gained since the last update,
 * times WLAN_PDEV_CCA_SCALE, to cca.counters.  A device that does not run
 * only moves its baseline, so its counters never take in time it did not
 * collect.  0, or 3 without a WAL device or when the counters cannot be
 * read (nothing changes then). */
uint32_t wlan_pdev_chan_stats_update(wlan_pdev *pdev);
/* The snapshot at the first vdev up on a MAC: clears the MAC's CCA
 * record; for a running device the MAC's five channel counters, brought up
 * in one frozen read, times WLAN_PDEV_CCA_SCALE, become its starting
 * values, so the device's counters count from now (a device that does not
 * run starts from the totals the WAL pdev last took in, without a read);
 * then arms the MAC's CCA timer once for WLAN_PDEV_CCA_TIMER_US on the
 * calling thread, and steps cca_epoch.  Nothing for a null device. */
void wlan_pdev_cca_snapshot(wlan_pdev *pdev);
/* Expiry of the MAC's CCA timer (arg: the MAC id): brings the device's
 * counters up to the MAC's (wlan_pdev_chan_stats_update). */
void wlan_pdev_cca_timer_fn(cmnos_timer *timer, uint32_t arg);
/* The update between readers: the WAL pdev's periodic pass calls
 * wlan_pdev_chan_stats_tick for a running MAC (on the pass's thread), which
 * posts WLAN_PDEV_CHAN_STATS_MSG to "WLAN RT0"; its handler runs
 * wlan_pdev_chan_stats_update there, where the readers and the totals
 * live, so a counter that wraps more than once between two readers loses
 * nothing.  wlan_pdev_chan_stats_post sends the message for the device to
 * thread: 1 sent, 0 when the device does not run, a message is still on
 * its way, or the thread's FIFO is full.  The handler takes the device
 * record in p1. */
#define WLAN_PDEV_CHAN_STATS_MSG 193u
struct cmnos_thread_blk;
struct wal_pdev;
uint32_t wlan_pdev_chan_stats_post(wlan_pdev *pdev, cmnos_thread_blk *thread);
void wlan_pdev_chan_stats_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wlan_pdev_chan_stats_tick(wal_pdev *wal_dev);
/* Expiry of the device context's tick timer. */
void wlan_dev_tick_timer_fn(cmnos_timer *timer, uint32_t arg);

/* The preferred channel list: a ring of channel numbers. */
#define WLAN_PREF_CHAN_MAX 64u
struct wlan_pref_chan_list {
    uint16_t chan[WLAN_PREF_CHAN_MAX];
    uint16_t start;
    uint16_t count;
};
bool wlan_dev_pref_chan_find(const wlan_pref_chan_list *l, uint16_t chan);

/* Up vdevs of MAC mac_id; with flag, only those with any bit of flag in
 * their flags word. */
uint32_t wlan_pdev_up_vdev_count(const wlan_ctx *dev, uint32_t mac_id);
uint32_t wlan_pdev_up_vdev_count_flag(const wlan_ctx *dev, uint32_t mac_id, uint32_t flag);
/* Vdevs of MAC mac_id with flag bit 1. */
uint32_t wlan_pdev_vdev_count_bit1(const wlan_ctx *dev, uint32_t mac_id);
/* Whether an up monitor vdev has its feature flag. */
bool wlan_dev_monitor_feature_up(const wlan_ctx *dev);

/* ---- unit-test command ------------------------------------------------------------ */

#define WLAN_DEV_UT_CMDS 52u
/* Runs sub-command cmd with nargs argument words: 0, or 14 for an unknown
 * sub-command, too few arguments or one that does nothing here. */
int wlan_dev_unit_test(wlan_ctx *dev, uint32_t pdev_id, uint32_t cmd, uint32_t nargs, const uint32_t *args);
