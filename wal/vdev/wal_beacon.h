/*
 * Vdev beacon timing, TSF and TBTT reads, beacon RSSI and its thresholds,
 * beacon send and completion with the beacon buffers and statistics, the
 * pdev receive-filter mode and the pdev's home-channel record.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_channel;

#define WAL_BCN_INTVAL_DEFAULT 102400u   /* µs, when a vdev has none */

/* Status words of the beacon-timer configuration. */
#define WAL_BT_OK 0u
#define WAL_BT_EBADARG 2u       /* no vdev, configuration or pdev */
#define WAL_BT_EINVAL 3u        /* a sleep duration the timer cannot take */

/* A station's beacon-timer (sleep) configuration from power save. */
struct wal_sta_bt_cfg {
    uint64_t next_tsf;      /* TSF of the next wake-up */
    uint32_t first_word;
    uint32_t sleep_dur;     /* µs, non-zero */
    uint32_t kind;          /* 4: period = sleep_dur; 3: period2; else cfg_period */
    uint32_t period2;
    uint32_t cfg_period;
    uint32_t sleep_count;
    uint8_t flags;          /* bit 1: duration in TUs of listen interval */
};

/* Arms the vdev's beacon timing.  An access point or IBSS vdev starts its
 * beacon alerts with the duration as beacon period (the mode from pdev
 * parameter 4: 2 single period, 1 burst, else staggered).  A station
 * without a TSF slot re-arms its software timer.  A station on TSF slot 0
 * or 1 needs a non-zero duration that divides any larger duration already
 * programmed: anything else returns WAL_BT_EINVAL and changes nothing. */
uint32_t wal_sta_bt_sleep_config(wal_vdev *vdev, const wal_sta_bt_cfg *cfg);
/* The last configuration wal_sta_bt_sleep_config was given for the vdev,
 * whatever it answered (null before any, or for no vdev). */
const wal_sta_bt_cfg *wal_sta_bt_sleep_config_last(const wal_vdev *vdev);
/* Pdev parameter whose value picks the beacon mode of an access point. */
#define WAL_BCN_MODE_PARAM 4u
/* Lead of the beacon alert before the TBTT (µs). */
#define WAL_BCN_ALERT_LEAD_US 5120u

/* Keeps the three values and programs them for the vdev's TSF slot. */
void wal_vdev_bcn_rssi_thresh_set(wal_vdev *vdev, int32_t value, int32_t lo, int32_t hi);
/* The vdev's beacon interval, WAL_BCN_INTVAL_DEFAULT when none is set. */
uint32_t wal_vdev_beacon_intval(const wal_vdev *vdev);
/* Sets the vdev's beacon interval (µs; 0 unsets it). */
void wal_vdev_beacon_intval_set(wal_vdev *vdev, uint32_t us);
/* The last sleep duration the vdev's beacon timer accepted. */
uint32_t wal_vdev_sleep_dur(const wal_vdev *vdev);

/* ---- vdev beacon state ------------------------------------------------------ */

/* Vdev flag bits the beacon code reads or changes. */
#define WAL_BCN_VFLAG_TSF_ADJ (1u << 2)    /* next-send time follows the TSF */
#define WAL_BCN_VFLAG_23 (1u << 23)        /* burst restricted */
#define WAL_BCN_VFLAG_24 (1u << 24)

/* Counters of a vdev's beacons and management-frame completions. */
struct wal_vdev_bcn_stats {
    uint32_t tx_ok;
    uint32_t tx_fail;
    uint32_t fail_run_open;         /* a run of failures is open */
    uint64_t fail_run_start_tsf;    /* TSF of the run's first failure */
    uint64_t last_fail_tsf;
    uint64_t last_fail_run_us;      /* duration of the last closed run */
    uint32_t consec_fail;
    uint32_t last_run_fail;         /* failures of the last closed run */
    uint32_t status_cnt[7];         /* completion statuses 1 to 7 */
    uint32_t status_other;
    uint32_t send_fail;             /* beacons the transmit path refused */
    uint32_t prb_resp_ok;           /* management completions, kind 0 */
    uint32_t prb_resp_fail;
    uint32_t disc_ok;               /* kind 1 */
    uint32_t disc_fail;
};

/* Beacon state of a vdev (one per vdev id; vdev ids are unique in the
 * soc).  A fresh state is ready, with rate and power unset. */
struct wal_vdev_bcn_state {
    uint8_t inited;
    uint8_t ready;          /* a beacon may be sent */
    uint8_t beaconing;      /* counted by the beacon alert */
    uint8_t timer_off;      /* a slot-less station's software timer stays off */
    uint32_t intval;        /* µs; 0 unset */
    uint32_t sleep_dur;     /* last sleep duration accepted */
    int8_t rssi_val;
    int8_t rssi_lo;
    int8_t rssi_hi;
    uint8_t power;          /* beacon transmit power byte; 0-63 valid */
    int32_t rate;           /* 16-bit beacon rate code; -1 unset */
    uint32_t one_shot;      /* 1: the next transmit word takes the beacon mask once */
    uint64_t offset;        /* TSF arithmetic: offset of the beacon times */
    uint64_t period;        /* TSF arithmetic: beacon period (0 none) */
    uint64_t next_send;     /* next beacon send time; the vdev's reference time */
    uint32_t slot_word;     /* last beacon-slot entry values */
    uint16_t slot_val[2];
    struct kbf *buf2; /* the vdev's second beacon buffer */
    uint32_t buf2_hold;
    wal_vdev_bcn_stats stats;
    uint8_t bcn_flags; /* WAL_BCN_F_*, set by the host beacon path */
    uint8_t pad_flags[7];
    uint64_t next_dtim; /* BSS TSF (µs) of the next DTIM beacon; 0 unknown */
    /* Beacon alert state (wal_swba.cpp). */
    uint8_t swba_flags; /* WAL_SWBA_VF_* and the slot number in bits 2-7 */
    uint8_t pad_swba[3];
    uint32_t countdown; /* alerts until the vdev's next beacon */
    uint32_t reload;    /* the vdev beacons every reload-th alert; 0 unassigned */
    uint64_t next_beacon_tsf;
    uint64_t cur_beacon_tsf;
    uint32_t swba_alerts;   /* alerts that served the vdev */
    uint32_t swba_late;     /* alerts that came too late for the TBTT */
    uint64_t swba_expected; /* TSF the last alert was expected at */
    /* A station's received beacons (wal_rx_frames.cpp): the vdev's TSF at
     * the last beacon or probe response of its peers, and the next target
     * beacon time (local TSF, µs) its own BSS's last beacon gives; 0 none. */
    uint64_t rx_bcn_tsf;
    uint64_t rx_next_tbtt;
    /* The beacon interval (µs) of its own BSS's last beacon; 0 none.  With
     * the beacon's TSF kept in the WHAL's BSS-slot record it places the
     * station's next TBTT (wal_vdev_next_tbtt). */
    uint64_t rx_bcn_period;
};
/* swba_flags: the vdev beacons at the base interval; a beacon is pending. */
#define WAL_SWBA_VF_BASE (1u << 0)
#define WAL_SWBA_VF_PENDING (1u << 1)
#define WAL_SWBA_VF_SLOT_SHIFT 2u
/* bcn_flags: group-addressed frames are buffered for the next DTIM. */
#define WAL_BCN_F_MCAST_BUFFERED (1u << 2)

/* The vdev's beacon state; null for no vdev or a vdev id above the limit. */
wal_vdev_bcn_state *wal_vdev_bcn_state_get(const wal_vdev *vdev);
/* Forgets what an earlier vdev of this id left in its beacon state and
 * beacon timing (the attach of a vdev calls it). */
void wal_vdev_bcn_state_clear(uint32_t vdev_id);
/* Whether the vdev is one the beacon alert serves. */
bool wal_vdev_is_beaconing(const wal_vdev *vdev);

/* ---- TSF, TBTT and beacon RSSI -------------------------------------------- */

/* Beacon RSSI of the vdev's beacon slot in dBm (slots 0 and 1; others 0). */
int8_t wal_vdev_get_bcn_rssi(wal_vdev *vdev);
/* The vdev's 64-bit BSS TSF (0 without a TSF id). */
uint64_t wal_vdev_get_bss_tsf64(wal_vdev *vdev);
/* The TSF of a hardware TSF slot of the pdev. */
uint64_t wal_vdev_get_tsf_by_slot(wal_pdev *pdev, uint32_t slot);
/* Enable: sets vdev flag bit 2 and takes TSF + offset as the next-send
 * time; disable: clears the bit. */
void wal_vdev_beacon_tsf_adjust(wal_vdev *vdev, uint32_t enable);
/* The next TBTT of a station from the MAC's stored TBTT of its TSF and the
 * beacon period: a stored TBTT already passed is moved past the TSF. */
uint64_t wal_vdev_next_tbtt(wal_vdev *vdev);
/* A station: next TBTT + offset; other vdevs: reference time + offset. */
uint64_t wal_vdev_tbtt_plus(wal_vdev *vdev, uint64_t offset);
/* The TBTT timing of an access-point or IBSS vdev from its hardware link:
 * the beacon period (µs) and the TSF of a TBTT, which becomes the vdev's
 * reference time.  A station vdev, a period of 0 or a vdev without beacon
 * state changes nothing. */
void wal_vdev_set_tbtt_timing(wal_vdev *vdev, uint32_t period, uint64_t tbtt_tsf);
/* Keeps the values and writes them into the MAC's beacon-slot table entry
 * of the vdev's beacon slot (bit 0 set for an IBSS vdev). */
void wal_vdev_bcn_slot_entry_update(wal_vdev *vdev, uint32_t word, uint16_t v0, uint16_t v1);
/* Counts a management completion: kind 0 probe response, kind 1 discovery
 * frame, each as status 0 or failure; other kinds are not counted. */
void wal_vdev_mgmt_tx_done_count(wal_vdev *vdev, uint32_t status, uint32_t kind);
/* Stops the SWBA interrupt and the vdev's TBTT timer unless another
 * beaconing access point of the pdev is up. */
void wal_vdev_tbtt_stop(wal_vdev *vdev);
struct wal_swba_cfg;
/* With at least one access point up and the pdev not in TBTT tracking,
 * runs the beacon alert again: with cfg, or the stored configuration when
 * cfg is null. */
void wal_vdev_swba_restart(wal_vdev *vdev, wal_swba_cfg *cfg);
/* A slot-less station's software timer: off (1) or re-armed by the next
 * sleep configuration (0). */
void wal_vdev_sta_timer_disable(wal_vdev *vdev, uint32_t off);

/* ---- beacon send and completion (wal_beacon_tx.cpp) ------------------------ */

/* Result of a beacon send. */
#define WAL_BCN_SENT 0u
#define WAL_BCN_NOT_READY 1u       /* a beacon is in flight */
#define WAL_BCN_NO_BUF 2u          /* no beacon buffer to send */
#define WAL_BCN_NOT_QUEUED 3u      /* the transmit path refused the frame */

/* Send flags. */
#define WAL_BCN_SEND_F_BIT26 0x1u   /* low-word bit 26 for burst-restricted vdevs */
#define WAL_BCN_SEND_F_TSF_ADJ 0x2u /* set vdev flag bit 2 after the send */

/* Completion status that reaches the callbacks as itself; any other
 * completion status reaches them as WAL_BCN_DONE_OK. */
#define WAL_BCN_DONE_OK 1u
#define WAL_BCN_DONE_STATUS3 3u

/* Sends the vdev's held beacon when its beacon state is ready. */
uint32_t wal_vdev_bcn_send(wal_vdev *vdev, uint32_t flags);
/* Completion of a beacon: ready again, and every registered callback runs. */
void wal_vdev_bcn_send_done(wal_vdev *vdev, void *buf, uint32_t status);

/* A second beacon template with its own ready bit (flags bit 0). */
struct wal_bcn_tmpl {
    wal_vdev *vdev;
    uint8_t flags;
};
#define WAL_BCN_TMPL_READY 0x1u
/* The same send for a template, with the vdev's second buffer. */
uint32_t wal_vdev_bcn_requeue(wal_bcn_tmpl *tmpl, uint32_t flags);
void wal_vdev_bcn_requeue_done(wal_bcn_tmpl *tmpl, void *buf, uint32_t status);

/* Beacon-completion callbacks of a pdev: (vdev, 3 or 1, arg). */
typedef void (*wal_bcn_done_cb_t)(wal_vdev *vdev, uint32_t status, void *arg);
#define WAL_BCN_DONE_CBS 4u
/* 0, or 8 when the table is full (2 for no pdev). */
uint32_t wal_pdev_bcn_done_register(wal_pdev *pdev, wal_bcn_done_cb_t cb, void *arg);

/* The pdev's beacon buffer, a management buffer holding the beacon: the
 * beacon builder installs it; hold takes it for a send (null when none or
 * refused: byte 72 bit 0 of its header, KBF_HOLD_HANDED_ON, set), release
 * gives it back and forgets it when no hold is left.  In shared-buffer
 * mode a held buffer is taken again as it is.  A send keeps the buffer:
 * the completion does not free it. */
struct kbf;
#define WAL_BCN_BUF_MIN_BYTES 73u
#define WAL_BCN_BUF_BUSY_OFS 72u
void wal_bcn_buf_set(wal_pdev *pdev, kbf *buf);
kbf *wal_bcn_buf_hold(wal_pdev *pdev);
void wal_bcn_buf_release(wal_pdev *pdev, kbf *buf);
uint32_t wal_bcn_buf_hold_count(wal_pdev *pdev);
void wal_bcn_buf_shared_mode_set(uint32_t on);
/* The same for the vdev's second buffer; hold and release stop the image
 * when the vdev has none. */
void wal_vdev_bcn_buf2_set(wal_vdev *vdev, kbf *buf);
kbf *wal_vdev_bcn_buf2_hold(wal_vdev *vdev);
void wal_vdev_bcn_buf2_release(wal_vdev *vdev, kbf *buf);

/* The pdev's beacon peer and TID-18 peer, through which local beacons and
 * TID-18 probe responses and action frames go out.  get marks the frame
 * pending (a use count) and returns the peer to send through: the stored
 * one when the pdev's option is set, else the given one; null for none or
 * a deleted peer.  release ends what get began (never below 0) and
 * forgets the stored peer when no use is left. */
struct wal_peer;
#define WAL_PDEV_PEER_BCN 0u
#define WAL_PDEV_PEER_TID18 1u
wal_peer *wal_pdev_send_peer_get(wal_pdev *pdev, uint32_t which, wal_peer *peer);
void wal_pdev_send_peer_release(wal_pdev *pdev, uint32_t which);
/* Stores the peer of the role (null: none) and the option to use it. */
void wal_pdev_send_peer_set(wal_pdev *pdev, uint32_t which, wal_peer *peer, uint32_t use_stored);
/* Frames of the role pending (tests, dumps). */
uint32_t wal_pdev_send_peer_pending(const wal_pdev *pdev, uint32_t which);

/* The 64-bit transmit-parameter word of the vdev's beacon (high word in
 * bits 32-63); all ones for no vdev. */
uint64_t wal_vdev_bcn_tx_param(wal_vdev *vdev);
/* Mask and default applied to the low word of a burst-restricted or
 * one-shot beacon. */
extern uint32_t g_wal_bcn_tx_mask;      /* 0xFFFFFFF9 */
extern uint32_t g_wal_bcn_tx_default;   /* 4 */
#define WAL_BCN_TX_LOW_BIT26 (1u << 26)
#define WAL_BCN_TX_HIGH_POWER_SHIFT 15u
#define WAL_BCN_TX_HIGH_BIT1 0x2u

/* Asks the scheduler to serve TID 18 of the vdev's own peer. */
#define WAL_BCN_TID 18u
void wal_vdev_bcn_tid_trigger(wal_vdev *vdev);

/* Counts a beacon completion in the vdev and in the MAC's beacon
 * statistics, with runs of failures. */
void wal_vdev_bcn_tx_stats(wal_vdev *vdev, uint32_t status);
/* Beacon statistics of a MAC. */
struct wal_pdev_bcn_stats {
    uint32_t tx_ok;
    uint32_t tx_fail;
    uint32_t send_fail; /* beacons the transmit path refused */
};
/* Counts a beacon the transmit path refused in the vdev (when given) and
 * in MAC pdev's statistics (when its MAC is one of the soc's). */
void wal_vdev_bcn_send_fail(wal_vdev *vdev, wal_pdev *pdev);
const wal_pdev_bcn_stats *wal_pdev_bcn_stats_get(uint32_t mac_id);
/* Forgets every pdev's beacon record (buffers, callbacks, statistics). */
void wal_pdev_bcn_reset(void);

/* Changes one bit of the MAC's receive filter by mode: 1 clears bit 21,
 * 2 clears bit 22, 3 sets bit 22, 4 sets bit 21, 5 clears bit 15, any
 * other mode sets bit 15. */
void wal_pdev_set_rx_filter(wal_pdev *pdev, uint32_t mode);
/* Mode 0 when the pdev's receive flag word has bit 2 or 8, else mode 5. */
void wal_pdev_rx_filter_restore(wal_pdev *pdev);
#define WAL_PDEV_RX_FLAG_KEEP_BIT15 0x104u

/* Home-channel history of a MAC: 10 entries of 56 bytes. */
#define WAL_HOME_CHAN_HIST 10u
struct wal_home_chan_ent {
    uint8_t chan[28];       /* the channel record (zero-padded) */
    uint32_t time_ms;
    uint32_t caller[3];
    uint8_t reserved[12];
};
static_assert(sizeof(wal_home_chan_ent) == 56, "home-channel entry is 56 bytes");

/* Records a home channel (flag 1 also marks the pdev as on a home channel). */
void wal_set_home_channel(wal_pdev *pdev, const wal_channel *chan, uint32_t flag);
