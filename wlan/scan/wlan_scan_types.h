/*
 * The scan module's records: the device scan channel list, a scan's
 * parameter block, the scheduler's requests and its internal events, and
 * the numbers the WMI commands, the scheduler, the manager, the engine and
 * the state machine share.
 *
 * Everything here is owned by "WLAN RT0": the WMI handlers, the
 * scheduler's timer, the engine's timers and the channel-request callback
 * all run there, so no record carries a lock.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

/* ---- sizes ---------------------------------------------------------------------------- */

#define WLAN_SCAN_MAX_CHANS 405u /* device list, a request's list, wide-band bytes */
#define WLAN_SCAN_MAX_SSIDS 16u
#define WLAN_SCAN_SSID_LEN 32u
#define WLAN_SCAN_MAX_BSSIDS 4u
#define WLAN_SCAN_IE_MAX 512u /* extra IE bytes a request may carry */
#define WLAN_SCAN_MAX_VENDOR_OUI 16u
#define WLAN_SCAN_MAX_HINTS 72u
#define WLAN_SCAN_MAX_SHORT_SSIDS 16u
#define WLAN_SCAN_6G_CHANS 60u
#define WLAN_SCAN_PROBE_CFG_ENTRIES 16u
#define WLAN_SCAN_REQS 8u        /* request pool */
#define WLAN_SCAN_REQUESTERS 16u /* requester table capacity */
#define WLAN_SCAN_PRIO_SLOTS 8u
#define WLAN_SCAN_PRIO_ROWS 4u   /* rows a slot holds at most */
#define WLAN_SCAN_PRIO_LEVELS 5u /* requested priorities 0-4 */

#define WLAN_SCAN_REQUESTOR_HOST 16u
#define WLAN_SCAN_ID_NONE 0xFFFFu
/* Scan ids that may reach the host have both bits set; firmware ids are
 * 0xC000 | counter. */
#define WLAN_SCAN_ID_HOST_BITS 0xA000u
#define WLAN_SCAN_ID_FW_BASE 0xC000u

/* Frequency bands. */
#define WLAN_SCAN_2G_MAX_MHZ 3000u
#define WLAN_SCAN_5G_MIN_MHZ 4900u
#define WLAN_SCAN_5G_MAX_MHZ 5920u
#define WLAN_SCAN_6G_MIN_MHZ 5925u
#define WLAN_SCAN_6G_MAX_MHZ 7125u

static inline bool wlan_scan_is_2g(uint32_t mhz) { return mhz != 0 && mhz < WLAN_SCAN_2G_MAX_MHZ; }
static inline bool wlan_scan_is_5g(uint32_t mhz) { return mhz >= WLAN_SCAN_5G_MIN_MHZ && mhz <= WLAN_SCAN_5G_MAX_MHZ; }
static inline bool wlan_scan_is_6g(uint32_t mhz) { return mhz >= WLAN_SCAN_6G_MIN_MHZ && mhz <= WLAN_SCAN_6G_MAX_MHZ; }

/* ---- the device scan channel list ------------------------------------------------------ */

/* wlan_scan_chan.flags */
#define WLAN_SCAN_CHAN_PASSIVE 0x1u
#define WLAN_SCAN_CHAN_INFO11 0x2u
#define WLAN_SCAN_CHAN_INFO12 0x4u
#define WLAN_SCAN_CHAN_INFO17 0x8u
#define WLAN_SCAN_CHAN_BCN_HEARD 0x10u
#define WLAN_SCAN_CHAN_DFS 0x20u
#define WLAN_SCAN_CHAN_PROBE_BAR 0x40u
#define WLAN_SCAN_CHAN_PSC 0x80u
#define WLAN_SCAN_CHAN_NAN_DISABLED 0x100u
#define WLAN_SCAN_CHAN_INFO21 0x200u

struct wlan_scan_chan {
    uint16_t mhz;
    uint16_t cf1;
    uint16_t cf2;
    uint8_t reg_byte;    /* bits 16-23 of reg_info_1 */
    uint8_t reg2_bits;   /* bits 1-7: bits 8-14 of reg_info_2 */
    uint32_t phy_mode;   /* bits 0-5 of info */
    uint32_t rate_flags; /* bit 0 info bit 14, bit 1 info bit 15 */
    uint32_t mark_time;  /* ms of the last probe-bar mark */
    uint16_t flags;      /* WLAN_SCAN_CHAN_* */
    uint16_t pad;
    uint32_t max_bd;
};

/* ---- a scan's parameters --------------------------------------------------------------- */

/* scan_flags (first flag word) bits named by the scan code. */
#define WLAN_SCAN_F_PASSIVE (1u << 0)
#define WLAN_SCAN_F_WILDCARD (1u << 1)
#define WLAN_SCAN_F_CHAN_STATS (1u << 4)
#define WLAN_SCAN_F_SKIP_DFS (1u << 6)
#define WLAN_SCAN_F_PROBE_DFS (1u << 9)
#define WLAN_SCAN_F_RANDOM_ADDR (1u << 12)
#define WLAN_SCAN_F_EVT_BIT13 (1u << 13)
#define WLAN_SCAN_F_EVT_BIT14 (1u << 14)
#define WLAN_SCAN_F_NO_PROBE_ON_HEARD (1u << 16)
#define WLAN_SCAN_F_FILTER_IES (1u << 20)
#define WLAN_SCAN_F_RANDOM_SEQ (1u << 24)
#define WLAN_SCAN_F_NO_ADJUST (1u << 28)
/* scan_flags2 */
/* the channels' counters are measured: each visit's entry is reported */
#define WLAN_SCAN_F2_MEASURE (1u << 0)
#define WLAN_SCAN_F2_CCA (1u << 1)
#define WLAN_SCAN_F2_BIT2 (1u << 2)

struct wlan_scan_ssid {
    uint8_t len;
    uint8_t ssid[WLAN_SCAN_SSID_LEN];
};

/* One hint of the 6 GHz cache: {frequency, flags (bits 0-2 origin, bit 3
 * short SSID, bit 4 BSSID, bits 5 and 6 the host's word0 bits 0 and 1,
 * bit 8 the RNR entry's same-SSID mark), short SSID, BSSID}.  An entry
 * with neither bit 3 nor bit 4 is a plain entry (a channel alone). */
#define WLAN_SCAN_HINT_ORIGIN_MASK 0x7u
#define WLAN_SCAN_HINT_ORIGIN_HOST 0u
#define WLAN_SCAN_HINT_ORIGIN_RNR 1u
#define WLAN_SCAN_HINT_ORIGIN_CUR 2u /* placed on the channel being scanned */
#define WLAN_SCAN_HINT_SHORT_SSID 0x8u
#define WLAN_SCAN_HINT_BSSID 0x10u
#define WLAN_SCAN_HINT_FLAG0 0x20u
#define WLAN_SCAN_HINT_FLAG1 0x40u
#define WLAN_SCAN_HINT_SAME_SSID 0x100u
struct wlan_scan_hint {
    uint16_t freq;
    uint16_t flags;
    uint32_t short_ssid;
    uint8_t bssid[6];
    uint8_t pad[2];
};

#define WLAN_SCAN_RNR_SET_BITS 448u
#define WLAN_SCAN_RNR_SET_WORDS (WLAN_SCAN_RNR_SET_BITS / 32u)
#define WLAN_SCAN_RNR_IDX_6G_BASE 200u
#define WLAN_SCAN_RNR_6G_BASE_MHZ 5950u
#define WLAN_SCAN_MLO_CACHE 128u

/* One multi-link device of the scan's cache (8 bytes). */
struct wlan_scan_mlo_ent {
    uint8_t ml_addr[6];
    uint16_t prof_bmap;  /* links whose complete profile is known */
    uint16_t asked_bmap; /* links a multi-link probe has asked for */
};

/* 6 GHz flag bits of wlan_scan_params.flags_6g. */
#define WLAN_SCAN_6G_F_ALL_PSC (1u << 0)
#define WLAN_SCAN_6G_F_ALL_NON_PSC (1u << 1)
#define WLAN_SCAN_6G_F_MATCH_HINT (1u << 2)
#define WLAN_SCAN_6G_F_SKIP_NON_RNR (1u << 3)
#define WLAN_SCAN_6G_F_CLIENT_PRIO (1u << 4)
#define WLAN_SCAN_6G_F_ALL_ACTIVE (1u << 5)
#define WLAN_SCAN_6G_F_LONG_DWELL (1u << 6)
#define WLAN_SCAN_6G_F_PRIOR_DISCOVERY (1u << 7)
/* chan_6g_flags bits. */
#define WLAN_SCAN_6G_CH_DISCOVER_ONLY 0x1u
#define WLAN_SCAN_6G_CH_PASSIVE 0x2u

struct wlan_scan_params {
    uint16_t dwell_time_active;
    uint16_t dwell_time_active_2g;
    uint16_t dwell_time_passive;
    uint16_t min_rest_time;
    uint16_t max_rest_time;
    uint16_t repeat_probe_time;
    uint16_t probe_spacing_time;
    uint16_t idle_time;
    uint16_t max_scan_time;
    uint16_t probe_delay;
    uint16_t burst_duration;
    uint16_t start_offset;
    uint8_t vdev_id;
    uint8_t n_probes;
    uint8_t n_probes_2g;
    uint8_t flags_6g;
    uint32_t scan_flags;
    uint32_t scan_flags2;
    uint16_t num_chan; /* 0: every device channel */
    uint16_t num_ssids;
    uint16_t num_bssid;
    uint16_t ie_len;
    uint16_t chan_list[WLAN_SCAN_MAX_CHANS];
    uint8_t wide_band[WLAN_SCAN_MAX_CHANS];
    uint8_t pad_wb;
    wlan_scan_ssid ssid[WLAN_SCAN_MAX_SSIDS];
    uint8_t bssid[WLAN_SCAN_MAX_BSSIDS][6];
    uint8_t mac_addr[6];
    uint8_t mac_mask[6];
    uint8_t ie_bitmap[32];
    uint8_t ie_present[32]; /* elements absent from the extra IEs */
    uint32_t num_vendor_oui;
    uint32_t vendor_oui[WLAN_SCAN_MAX_VENDOR_OUI];
    const uint8_t *ie_data; /* the extra IE bytes (ie_len) */
    uint16_t dtime_act_6g;
    uint16_t dtime_pas_6g;
    uint16_t min_dtime;
    uint16_t num_hints;
    uint16_t num_short_ssid;
    uint16_t pad_h;
    wlan_scan_hint hints[WLAN_SCAN_MAX_HINTS];
    uint32_t short_ssid[WLAN_SCAN_MAX_SHORT_SSIDS];
    uint16_t chan_6g_flags[WLAN_SCAN_6G_CHANS]; /* bit 0 only when discovered, bit 1 passive */
    uint32_t mlo_probe_word;
    /* Channels announced by reduced-neighbour reports during the scan:
     * bit 200 + n is 6 GHz channel n (5950 + 5n MHz). */
    uint32_t rnr_chan_set[WLAN_SCAN_RNR_SET_WORDS];
    /* Multi-link devices heard during the scan: {address, profile bits}. */
    uint16_t num_mlo_cache;
    uint16_t pad_ml;
    wlan_scan_mlo_ent mlo_cache[WLAN_SCAN_MLO_CACHE];
};

/* ---- requests and events --------------------------------------------------------------- */

/* wlan_scan_req.state */
#define WLAN_SCAN_REQ_QUEUED 0u
#define WLAN_SCAN_REQ_RUNNING 1u
#define WLAN_SCAN_REQ_PREEMPTED 2u
#define WLAN_SCAN_REQ_COMPLETED 3u
#define WLAN_SCAN_REQ_SUSPENDED 4u
/* wlan_scan_req.flags */
#define WLAN_SCAN_REQ_F_PREEMPT 0x1u
#define WLAN_SCAN_REQ_F_SUSPEND 0x2u
#define WLAN_SCAN_REQ_F_CANCELLED 0x4u
#define WLAN_SCAN_REQ_F_STARTED 0x8u
#define WLAN_SCAN_REQ_F_BSS_BCN 0x10u

/* The manager's per-request context: where a preempted or suspended
 * request resumes, and its pending bits. */
#define WLAN_SCAN_POS_NONE (-1)
struct wlan_scan_mgr_req_ctx {
    int32_t pos_2g;        /* last 2.4 GHz list position visited, or none */
    int32_t pos_5g;        /* last 5/6 GHz list position visited, or none */
    uint8_t start_pending; /* one bit per engine */
    uint8_t compl_pending;
    uint8_t cancel_pending;
    uint8_t state_6g;
    uint8_t restart_silent; /* the scheduler hides the restart and preemption */
    uint8_t valid;
    uint8_t pad[2];
};

struct wlan_scan_req {
    wlan_scan_req *next;
    wlan_scan_req *prev;
    wlan_vdev *vdev;
    uint32_t requestor;
    uint32_t req_sub_id;
    uint32_t priority; /* requested, 0-4 */
    uint32_t abs_priority;
    uint32_t scan_id;
    uint32_t state; /* WLAN_SCAN_REQ_* */
    uint32_t flags; /* WLAN_SCAN_REQ_F_* */
    uint32_t created_ms;
    uint32_t max_scan_time; /* ms */
    wlan_scan_mgr_req_ctx mgr;
    wlan_scan_params *params;
    uint8_t *ie; /* the request's copy of the extra IEs */
    uint8_t in_use;
    uint8_t pad[3];
};

/* Event types. */
#define WLAN_SCAN_EVT_STARTED 0x1u
#define WLAN_SCAN_EVT_COMPLETED 0x2u
#define WLAN_SCAN_EVT_BSS_CHAN 0x4u
#define WLAN_SCAN_EVT_FOREIGN_CHAN 0x8u
#define WLAN_SCAN_EVT_DEQUEUED 0x10u
#define WLAN_SCAN_EVT_PREEMPTED 0x20u
#define WLAN_SCAN_EVT_START_FAILED 0x40u
#define WLAN_SCAN_EVT_RESTARTED 0x80u
#define WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT 0x100u
#define WLAN_SCAN_EVT_SUSPENDED 0x200u
#define WLAN_SCAN_EVT_RESUMED 0x400u
/* Reasons. */
#define WLAN_SCAN_REASON_NONE 0u
#define WLAN_SCAN_REASON_CANCELLED 1u
#define WLAN_SCAN_REASON_PREEMPTED 2u
#define WLAN_SCAN_REASON_TIMEDOUT 3u
#define WLAN_SCAN_REASON_INTERNAL_FAILURE 4u
#define WLAN_SCAN_REASON_SUSPENDED 5u
#define WLAN_SCAN_REASON_DFS_VIOLATION 6u
#define WLAN_SCAN_REASON_MAX 7u
#define WLAN_SCAN_REASON_HIDDEN 255u
/* wlan_scan_event.flags: the completion came during a channel-list update,
 * so the scheduler does not start the next request itself. */
#define WLAN_SCAN_EVT_F_CHLIST_UPDATE (1u << 26)

struct wlan_scan_event {
    uint32_t type;
    uint32_t reason;
    uint32_t freq;
    uint32_t requestor;
    uint32_t req_sub_id;
    uint32_t scan_id;
    uint32_t vdev_id;
    uint32_t num_chan;
    const uint16_t *chan_list;
    uint32_t active;    /* foreign channel: probed */
    uint32_t dwell;     /* foreign channel: dwell; BSS channel: max_rest_time */
    uint32_t last_word; /* the host event's last field */
    uint32_t flags;     /* WLAN_SCAN_EVT_F_* and the request's flag bits 13, 14 */
};

/* Host scan event (0x3001): 36 bytes, tag 0x24, length 32. */
#define WLAN_SCAN_EVT_LEN 36u
