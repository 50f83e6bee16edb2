/*
 * vdev start and restart.
 *
 * The host starts a vdev on a channel with command 0x5003 and moves a
 * started vdev to another channel, or re-applies its parameters, with
 * restart 0x5004.  Both reach wlan_vdev_start_cmd_hdlr on "WLAN RT0"
 * through the vdev command table.  The handler checks the request (DFS
 * domain, non-occupancy list, regulatory capability, stream counts, one
 * plain station, MBSSID count), answers a refusal at once with the start
 * response 0x5001, copies what the vdev keeps, builds the 180-byte start
 * request and calls wlan_vdev_start.  That one stops the vdev's previous
 * activity, fills its channel record, runs the DFS steps, pauses AP vdevs
 * under module 8 and registers the channel with the resource manager as a
 * link; the success response follows when the resource manager reports the
 * channel ready.
 *
 * Everything here runs on "WLAN RT0"; the per-vdev start records are owned
 * by that thread.  Host input is never trusted: every length, count, index
 * and frequency is bounded before use, and a bad command gets a refusal or
 * is dropped with a log record, never an assertion.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wlan_vdev;
struct wmi_evt_buf;
struct wal_pdev;

/* ---- the start response (event 0x5001) -------------------------------------- */

#define WLAN_VDEV_START_RESP_EVENTID 0x5001u
#define WLAN_VDEV_START_RESP_LEN 60u
#define WLAN_VDEV_START_RESP_HDR 0x00280038u  /* tag 40, length 56 */

/* Response types. */
#define WLAN_VDEV_START_RESP_START 0u
#define WLAN_VDEV_START_RESP_RESTART 1u

/* Refusal statuses of a start or restart. */
#define WLAN_VDEV_START_OK 0
#define WLAN_VDEV_START_NOL 3             /* channel in the DFS non-occupancy list */
#define WLAN_VDEV_START_DFS_DOMAIN 4      /* DFS channel, domain differs from the MAC's */
#define WLAN_VDEV_START_REG 5             /* 5935/7115 MHz without the capability bit */
#define WLAN_VDEV_START_STREAMS 6         /* tx and rx streams both above 2 */
#define WLAN_VDEV_START_MBSSID 7          /* one transmitting MBSSID vdev too many */
#define WLAN_VDEV_START_REJECT (-1)       /* no BSS peer at restart; second plain STA */
/* Status of a bad command (out-of-range channel info, PHY mode, SSID
 * length); the layer's "invalid" code. */
#define WLAN_VDEV_START_INVALID 14

/* ---- the command's records -------------------------------------------------- */

/* Sizes of the command's TLVs as the host sends them (header included). */
#define WLAN_VDEV_START_FIXED_LEN 124u
#define WLAN_VDEV_START_CHAN_LEN 28u
#define WLAN_VDEV_START_ML_LEN 8u
#define WLAN_VDEV_START_PARTNER_LEN 24u

/* Parsed-command entries of the start and restart commands. */
#define WLAN_VDEV_START_ENT_FIXED 0u
#define WLAN_VDEV_START_ENT_CHAN 1u
#define WLAN_VDEV_START_ENT_ML 5u
#define WLAN_VDEV_START_ENT_PARTNER 6u

/* The channel TLV: {header, chan_mhz, band_center_freq1,
 * band_center_freq2, info, reg_info_1, reg_info_2}. */
struct wlan_vdev_chan_tlv {
    uint32_t tlv_header;
    uint32_t chan_mhz;
    uint32_t band_center_freq1;
    uint32_t band_center_freq2;
    uint32_t info;
    uint32_t reg_info_1;
    uint32_t reg_info_2;
};
static_assert(sizeof(wlan_vdev_chan_tlv) == 28, "channel TLV is 28 bytes");

/* Channel info bits. */
#define WLAN_CHAN_INFO_PHY_MODE_MASK 0x3Fu
#define WLAN_CHAN_INFO_DFS (1u << 10)
#define WLAN_CHAN_INFO_DFS_CFG (1u << 12)
#define WLAN_CHAN_INFO_HALF_RATE (1u << 14)
#define WLAN_CHAN_INFO_QUARTER_RATE (1u << 15)
#define WLAN_CHAN_INFO_DFS_CFREQ2 (1u << 16)
#define WLAN_CHAN_INFO_STA_DFS (1u << 20)
/* Highest PHY mode the resource manager's PHY-mode table (33 x 33) holds. */
#define WLAN_VDEV_START_PHY_MODE_MAX 32u

/* A partner link: {header, vdev id, hardware link id, MAC address (two
 * words), flags}. */
struct wlan_vdev_partner_link {
    uint32_t tlv_header;
    uint32_t vdev_id;
    uint32_t hw_link_id;
    uint32_t mac_addr[2];
    uint32_t flags;
};
static_assert(sizeof(wlan_vdev_partner_link) == 24, "partner link is 24 bytes");
#define WLAN_PARTNER_F_FORCE_CREATE (1u << 14)

/* link_param_flags */
#define WLAN_ML_F_IS_MLO (1u << 0)
#define WLAN_ML_F_IS_ASSOC (1u << 1)
#define WLAN_ML_F_PRIMARY (1u << 5)
#define WLAN_ML_F_EMLSR (1u << 6)
#define WLAN_ML_F_DYN_ADD (1u << 8)
#define WLAN_ML_F_REPURPOSED (1u << 13)

/* Partner links the start request holds. */
#define WLAN_VDEV_START_MAX_PARTNERS 4u

/* Start flags of the request. */
#define WLAN_VDEV_START_F_NO_HW_ACK (1u << 0)
#define WLAN_VDEV_START_F_BCN_RATE (1u << 3)
#define WLAN_VDEV_START_F_BIT4 (1u << 4)
#define WLAN_VDEV_START_F_BIT5 (1u << 5)

/* The start request the handler gives wlan_vdev_start (zeroed first). */
struct wlan_vdev_start_req {
    uint32_t requestor_id;
    wlan_vdev_chan_tlv chan;
    uint32_t start_flags;                       /* WLAN_VDEV_START_F_* */
    uint32_t ml_tlv_header;
    uint32_t link_param_flags;                  /* WLAN_ML_F_* */
    uint32_t num_partner_links;                 /* at most WLAN_VDEV_START_MAX_PARTNERS */
    wlan_vdev_partner_link partner[WLAN_VDEV_START_MAX_PARTNERS];
    uint16_t puncture_bitmap;
    uint16_t puncture_bitmap2;
    wlan_vdev_chan_tlv link_chan;               /* the link's channel as the host sees it */
    uint32_t reserved;
};
static_assert(sizeof(wlan_vdev_start_req) == 180, "start request is 180 bytes");
static_assert(offsetof(wlan_vdev_start_req, partner) == 48, "partner links at 48");
static_assert(offsetof(wlan_vdev_start_req, link_chan) == 148, "link channel at 148");

/* ---- the vdev's channel record ------------------------------------------------ */

/* One channel description (28 bytes). */
struct wlan_vdev_chan_desc {
    uint16_t chan_mhz;
    uint16_t band_center_freq1;
    uint16_t band_center_freq2;
    uint8_t reg_max_power;        /* reg_info_1 bits 16-23 */
    uint8_t max_tx_power;         /* reg_info_2 bits 8-14, shifted left by one */
    uint32_t phy_mode;
    uint16_t chan_flags;          /* WLAN_CHAN_F_* */
    uint8_t antenna_max;          /* reg_info_2 bits 0-7 */
    uint8_t spare;
    uint16_t min_power;           /* reg_info_1 bits 0-7 */
    uint16_t max_power;           /* reg_info_1 bits 8-15 */
    uint8_t pad[4];
    uint32_t last;                /* cleared at start; bit 4 DFS monitor */
};
static_assert(sizeof(wlan_vdev_chan_desc) == 28, "channel description is 28 bytes");

/* chan_flags of the vdev's description. */
#define WLAN_CHAN_F_HALF (1u << 0)
#define WLAN_CHAN_F_QUARTER (1u << 1)
#define WLAN_CHAN_F_DFS (1u << 2)
#define WLAN_CHAN_F_BIT3 (1u << 3)
#define WLAN_CHAN_F_DFS_AP4 (1u << 4)
#define WLAN_CHAN_F_DFS_AP5 (1u << 5)
#define WLAN_CHAN_F_DFS_CFREQ2 (1u << 8)
#define WLAN_CHAN_F_AP (1u << 15)

struct wlan_vdev_chan {
    uint32_t hdr[2];              /* bit 0 of hdr[0]: in use */
    wlan_vdev_chan_desc chan;     /* the vdev's own */
    wlan_vdev_chan_desc link;     /* the link's */
};

/* ---- what start keeps per vdev ----------------------------------------------------- */

/* The DFS context of a vdev. */
struct wlan_vdev_dfs_ctx {
    uint32_t cac_duration;
    uint32_t dfs_domain;
    uint32_t timer_restarts;      /* the CAC timer was restarted this often */
    uint32_t running;             /* bit 0 CAC running */
};

/* The resource-manager link request a start builds (40 bytes). */
struct wlan_vdev_link_req {
    wlan_vdev_chan_desc *chan;
    uint32_t flags;               /* bit 3 station, bit 6 DFS monitor */
    uint32_t duration;            /* 4000 for stations */
    uint32_t dev_link_word;
    uint32_t mac_link_param;
    uint32_t priority;            /* 0x6400 for a plain AP */
    uint32_t dbg_dbw;
    uint32_t reserved[3];
};
static_assert(sizeof(void *) != 4 || sizeof(wlan_vdev_link_req) == 40, "link request is 40 bytes");

struct wal_peer;
/* An action-frame sender of the SMPS callback record: (category << 8 |
 * action, the WAL peer, the body's byte) -> 1 sent, 0 not. */
typedef uint32_t (*wlan_vdev_smps_action_fn)(uint32_t subtype, wal_peer *peer, uint8_t byte);

/* The SMPS callback record: stations seven callbacks, IBSS and AP one.
 * A station that comes up with an SMPS-capable link also keeps its two
 * SMPS values and the action-frame sender its SMPS frames go out by. */
struct wlan_vdev_smps_cbs {
    uint32_t count;
    void (*cb[7])(void);
    uint32_t sta_val0; /* the SMPS mode: 2 dynamic, 3 static */
    wlan_vdev_smps_action_fn send_action;
    uint32_t sta_val1; /* the receive streams the station runs */
};

/* Fields of the vdev that start writes beyond those of wlan_vdev. */
struct wlan_vdev_start_info {
    uint8_t ssid[32];
    uint32_t ssid_len;
    uint8_t tx_streams[3];        /* current, configured, saved */
    uint8_t rx_streams[3];
    uint16_t pad;
    uint32_t requestor_id;
    uint32_t start_flags;
    uint32_t bcn_rate;            /* rate code of the WAL vdev's beacon parameters */
    uint32_t bcn_rate_words[2];   /* set by the band defaults (fresh start) */
    uint32_t bcn_mode_words[2];
    uint32_t ibss_interval;
    uint32_t vdev_flags_saved;    /* OR of the MBSSID flags replaced */
    uint32_t link_param_flags;
    uint32_t transition;          /* bit 0 was up, bit 1 reset, bit 2 HP window */
    wlan_vdev_dfs_ctx dfs;
    uint32_t has_dfs_ctx;
    uint32_t dfs_ap;              /* 1 DFS AP, 2 DFS monitor */
    wlan_vdev_chan chan;          /* valid when chan.hdr[0] bit 0 is set */
    wlan_vdev_chan_desc saved_chan;
    wlan_vdev_link_req link_req;
    wlan_vdev_smps_cbs smps;
    uint32_t max_tx_power;
    uint32_t chain_mask;          /* the hardware chain mask at HP start (16 bits used) */
    uint32_t mbssid_counted;      /* counted in its MAC's transmitting MBSSID vdevs */
    uint32_t wal_restart;         /* the WAL vdev's restart bit (during the restart's down) */
    uint32_t pm_state;            /* the power-management arbiter client's state: 3 from start */
    uint32_t bcn_flag_bit22;      /* bit 22 of the WAL vdev's beacon flag word */
    uint32_t link_exists_count;   /* starts that found a resource-manager link */
    /* multi-link request kept by a start: flag, parameters, partners */
    uint32_t ml_req_valid;
    uint32_t ml_num_partners;
    wlan_vdev_partner_link ml_partner[WLAN_VDEV_START_MAX_PARTNERS];
};

struct resmgr_vc_chan_param;
/* The vdev's channel description as a virtual channel's parameters (what a
 * resource-manager link is created or updated with). */
void wlan_vdev_chan_desc_to_vc(const wlan_vdev_chan_desc *d, resmgr_vc_chan_param *out);
/* The resource-manager channel flags of the description (the DFS mark of
 * its virtual channel): what the vdev's channel requests carry, so that the
 * OCS finds the virtual channel its links registered. */
uint32_t wlan_vdev_chan_desc_resmgr_flags(const wlan_vdev_chan_desc *d);

/* The record of the vdev (null for a null vdev or an id outside 0-31). */
wlan_vdev_start_info *wlan_vdev_start_info_get(const wlan_vdev *vdev);

/* ---- interfaces --------------------------------------------------------------------- */

/* Performs the start or restart; no result (missing objects are recorded
 * in the error trace and end the start without a response). */
void wlan_vdev_start(wlan_vdev *vdev, const wlan_vdev_start_req *req);
/* 0 or a refusal status (3, 5, -1).  chan by value. */
int32_t wlan_vdev_start_check(uint32_t vdev_id, uint32_t is_restart, wlan_vdev_chan_tlv chan);
/* Sends the refusal event (vdev id, type, status; the rest zero). */
void wlan_vdev_send_start_reject(uint32_t vdev_id, uint32_t is_restart, int32_t status);
/* The 60-byte event buffer of class 3, or null. */
wmi_evt_buf *wlan_vdev_start_resp_event_alloc(void);
/* Beacon mode/rate defaults of the vdev's PHY mode and band (fresh: not a
 * restart). */
void wlan_vdev_set_bcn_rate_defaults(wlan_vdev *vdev, uint32_t fresh);
/* The MAC's RSSI flag from the up station vdevs' beacon RSSI averages. */
void wlan_vdev_update_pdev_rssi_flag(wlan_vdev *vdev);

/* Band default beacon rate codes (2.4 GHz, 5 GHz, 6 GHz). */
void wlan_vdev_bcn_rate_defaults_set(uint32_t rate_2g, uint32_t rate_5g, uint32_t rate_6g);

/* IEEE channel number of frequency f (MHz): 0 and *chan written, or -1 for
 * a frequency with no channel number (below 2408, 2485-2511, below 5000
 * outside 2.4 GHz). */
int32_t wlan_vdev_freq_to_ieee(uint32_t f, uint32_t *chan);

/* The vdev manager's count of active vdevs. */
uint32_t wlan_vdev_count_active(void);
/* The MAC's count of transmitting MBSSID vdevs and its configured maximum. */
uint32_t wlan_vdev_mbssid_tx_count(uint32_t mac_id);
void wlan_vdev_mbssid_tx_max_set(uint32_t max);

/* ---- configuration and per-MAC state ---------------------------------------------- */

/* Settable words of the vdev manager that start reads. */
struct wlan_vdev_start_cfg {
    uint32_t bcn_rate[3];         /* band default beacon rate: 2.4, 5, 6 GHz */
    uint32_t mbssid_tx_max;       /* transmitting MBSSID vdevs per MAC */
    uint32_t dev_link_word;       /* the device's link word of a link request */
    uint32_t mac_link_param;      /* the MAC's link parameter word */
    uint32_t smps_cfg;            /* bit 3: SMPS mode 2 in the response, else 3 */
    uint32_t dbg_dbw;             /* debug bandwidth override, 0 none */
};
/* Defaults: rates 0x103, 0x3, 0x3; one transmitting MBSSID vdev. */
wlan_vdev_start_cfg *wlan_vdev_start_cfg_get(void);

/* What start keeps per MAC (DFS domain and offload, counts). */
struct wlan_vdev_start_mac {
    uint32_t dfs_domain;          /* the MAC's DFS regulatory domain */
    uint32_t dfs_phyerr_offload;  /* DFS PHY-error offload enabled */
    uint32_t mbssid_tx_count;     /* transmitting MBSSID vdevs started */
    uint32_t dfs_suspended;       /* transmission and scheduling suspended after a NOL hit */
    uint32_t dfs_ap_users;        /* DFS AP vdevs counted on their channel */
    uint32_t rx_filter_ibss;      /* IBSS contributions to the receive filter */
    uint32_t rssi_flag;           /* the MAC's RSSI flag (wlan_vdev_update_pdev_rssi_flag) */
    int32_t rssi_upper;           /* thresholds of that flag */
    int32_t rssi_lower;
};
/* The record of MAC mac_id, or null for a MAC the device does not have. */
wlan_vdev_start_mac *wlan_vdev_start_mac_get(uint32_t mac_id);

/*
 * Neighbours of start, in one table so that tests can stand in:
 *   pause:        pause the vdev under a module (default _wlan_vdev_pause,
 *                 no callback);
 *   link_create:  register the vdev's channel with the resource manager as
 *                 a link; returns the link or null;
 *   hp_start:     the high-priority window after start (wlan_vdev_hp_start);
 *   stop, down:   the vdev stop and down of the previous activity;
 *   chan_mac:     the MAC that serves the channel (default the vdev's MAC).
 * wlan_vdev_start_ops_set(null) restores the defaults.
 */
struct wlan_vdev_start_ops {
    int32_t (*pause)(wlan_vdev *vdev, uint32_t timeout_us, uint32_t module_id);
    void *(*link_create)(wlan_vdev *vdev, wal_pdev *pdev, const wlan_vdev_link_req *req);
    void (*hp_start)(wlan_vdev *vdev);
    void (*stop)(wlan_vdev *vdev);
    void (*down)(wlan_vdev *vdev);
    uint32_t (*chan_mac)(wlan_vdev *vdev, const wlan_vdev_chan_tlv *chan);
};
void wlan_vdev_start_ops_set(const wlan_vdev_start_ops *ops);
/* The table in use. */
const wlan_vdev_start_ops *wlan_vdev_start_ops_get(void);

/* ---- records for tests and dumps ---------------------------------------------------- */

/* vdev parameters start passed through wlan_vdev_set_param, in order. */
#define WLAN_VDEV_START_PARAM_TRACE 32u
struct wlan_vdev_start_param {
    uint8_t vdev_id;
    uint8_t pad[3];
    uint32_t param_id;
    uint32_t value;
};
/* Copies up to max of the latest calls (oldest first); returns the count. */
uint32_t wlan_vdev_start_param_trace(wlan_vdev_start_param *out, uint32_t max);
/* The last start request given to wlan_vdev_start (null before any). */
const wlan_vdev_start_req *wlan_vdev_start_last_req(void);

/* Clears ifActive and uncounts the vdev (and its transmitting MBSSID
 * count); nothing for a vdev that is not active.  Used by stop and by a
 * refusal on a NOL channel. */
void wlan_vdev_start_deactivate(wlan_vdev *vdev);
