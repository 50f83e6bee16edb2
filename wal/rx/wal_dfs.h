/*
 * The WAL's DFS: radar hits turned into non-occupancy-list (NOL) entries
 * and transmit suspensions, the NOL queries of the WLAN layer, and the
 * USE_NOL test mode.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "types/wal_channel.h"

struct wal_pdev;

/* The radar-detection callback of the WLAN layer (the radar event). */
typedef void (*wal_dfs_radar_cb_t)(void *radar_info);

/* The pulse-record operation a pulse capture installs: it takes each
 * pulse report of WAL_DFS_PULSE_WORDS words. */
#define WAL_DFS_PULSE_WORDS 11u
typedef void (*wal_dfs_pulse_record_t)(const uint32_t *report);

/* The WAL's DFS slot of pdev 0: the pdev, the WLAN layer's radar
 * callback and the pulse-record operation of a running pulse capture. */
struct wal_dfs_ctx {
    void *pdev; /* the pdev of slot 0; null before attach */
    wal_dfs_radar_cb_t radar_cb;
    wal_dfs_pulse_record_t pulse_record; /* null: pulses are not recorded */
};
/* Creates slot 0 on first use (soc arena), stores cb in it (when not
 * null) and returns it. */
wal_dfs_ctx *wal_dfs_ctx_get(wal_dfs_radar_cb_t cb);

/* A pulse report of the detector: handed to the installed pulse-record
 * operation (none: dropped). */
void wal_dfs_pulse_ind(const uint32_t *report);

/* ---- the radar event and the NOL ------------------------------------------------ */

#define WAL_DFS_EVT_F_NO_SUSPEND 0x100u /* flags bit 8: do not suspend scheduling */
/* Set by the segment correction: the radar detection corrects the event
 * it hands the WLAN layer, and the NOL update of that same event must not
 * move its segment and offset a second time. */
#define WAL_DFS_EVT_F_SEG_CORRECTED 0x80000000u
struct wal_dfs_radar_event {
    uint32_t pdev_idx;
    uint32_t flags;
    uint8_t detector_id;
    uint8_t seg_id;
    uint8_t subchan_idx;
    uint8_t chirp;
    int32_t freq_offset; /* MHz from the segment centre */
    /* What the detector reported besides: its detection mode, the
     * channel's frequency and width (MHz) and the pulse time. */
    uint32_t det_mode;
    uint32_t chan_mhz;
    uint32_t chan_width;
    uint32_t ts;
};

#define WAL_DFS_NOL_POOL 24u
#define WAL_DFS_NOL_PERIOD_MS 1800000u
#define WAL_DFS_NOL_CHECK_US 3000000u
#define WAL_DFS_CSA_US 550000u
#define WAL_DFS_USE_NOL_US 1200000000ull
#define WAL_DFS_BLOCK_ALL_US 60000000ull
#define WAL_DFS_NOL_CHECK_MAX 48u /* the list length the check was written for */
#define WAL_DFS_MAX_SUBCHANS 12u
#define WAL_DFS_HITS_MAX 3u
#define WAL_DFS_SUSPEND_MSG_ID 128u /* "WLAN_SCHED0" */
#define WAL_DFS_RADAR_SIG 16u       /* "WLAN RT0" */
#define WAL_DFS_RADAR_SIG2 17u
#define WAL_DFS_TX_MODULE 13u
#define WAL_DFS_USE_NOL_MODULE 43u
#define WAL_DFS_SCHED_SUSPEND_MASK 0xF0Fu

struct wal_dfs_nol_entry {
    wal_dfs_nol_entry *next;
    wal_dfs_nol_entry **back; /* the link that points here */
    cmnos_timer *timer;       /* the pdev's NOL timer */
    uint32_t freq;            /* MHz */
    uint32_t width;           /* MHz, always 20 */
    alignas(8) uint64_t start_ms;
    alignas(8) uint64_t expiry_ms;
    uint32_t cleared;
    uint32_t in_use;
    uint32_t spare[14];
};
static_assert(sizeof(wal_dfs_nol_entry) == 104, "NOL entry is 104 bytes");

/* What the DFS of a pdev counted (tests, dumps). */
struct wal_dfs_stats {
    uint32_t radar_inds;
    uint32_t suspend_msgs; /* message 128 runs on the scheduler thread */
    uint32_t radar_cb_calls;
    uint32_t abort_failures;
    uint32_t csa_timeouts;
    uint32_t nol_checks;
    uint32_t nol_hits;
    uint32_t nol_alloc_failures;
};

struct wal_dfs_pdev_ctx {
    wal_pdev *pdev; /* null before the pdev attach */
    wal_dfs_nol_entry pool[WAL_DFS_NOL_POOL];
    cmnos_timer nol_timer;
    cmnos_timer csa_timer;
    cmnos_thread_blk *nol_timer_blk; /* the thread whose list holds each timer */
    cmnos_thread_blk *csa_timer_blk;
    uint32_t csa_pending; /* the channel-switch timeout is due at csa_deadline_ms */
    uint64_t csa_deadline_ms;
    kora_sem_t suspend_done; /* given by message 128's handler */
    uint32_t nol_count;
    uint32_t nol_period_s;
    uint32_t dfs_use_nol;
    uint32_t subchan_marking;
    uint32_t tx_suspended;
    uint32_t sched_suspend_status;
    wal_dfs_nol_entry *head;
    wal_dfs_nol_entry **tail;
    uint32_t radar_in_progress;
    uint32_t skip;
    uint16_t enabled_subchans;   /* bit k: 20 MHz sub-channel k from the lowest is in use */
    uint16_t punct_override;     /* non-zero: the punctured mask in place of the above */
    wal_dfs_radar_cb_t radar_cb; /* the WLAN layer's callback of this pdev's slot */
    wal_dfs_stats stats;
};

/* Creates (or starts over) the pdev's DFS context: empty NOL, timers
 * prepared, dfs_use_nol 1, sub-channel marking on, every sub-channel in
 * use.  The pdev attach calls it on "WLAN BE". */
void wal_dfs_pdev_attach(wal_pdev *pdev);
/* The pdev's DFS context, or null (no pdev, or never attached). */
wal_dfs_pdev_ctx *wal_dfs_pdev_ctx_get(const wal_pdev *pdev);
/* Stores the pdev in its slot; unless keep_disabled, turns the PHY's radar
 * detection on (DFS command kind 1).  Called at vdev start and stop. */
void wal_dfs_set_pdev_ctx(wal_pdev *pdev, uint32_t keep_disabled);
/* The DFS domain of the pdev's radar detection, with the IEEE channel
 * number of the operating channel and the channel-info configuration bit:
 * the PHY's detector is configured for the channel (chan, else the pdev's
 * current channel) and the domain; the PHY reconfigures only when the
 * channel frequency, the domain or the width changed. */
void wal_dfs_set_domain(wal_pdev *pdev, uint32_t domain, uint32_t ieee_chan, uint32_t cfg,
                        const wal_channel *chan = nullptr);
/* The index of the pdev whose PHY DFS handle this is, or -1. */
int32_t wal_dfs_get_pdev_id(const void *phy_dfs_handle);
/* The id byte of the soc's pdev whose PHY handle this is, or -1 (no soc,
 * a null handle, or no pdev below the soc's pdev count has it; a soc whose
 * pdev count is still 0 is walked as one of one pdev).  It gives the radar
 * record its pdev id. */
int32_t wal_dfs_nol_timer_check(const void *phy_handle);

/* The PHY's DFS debug command, the PHY's DFS dump command
 * (phyrf_dfs_Dumps): a word whose bits 8-15 are 0x80 with a sub-command
 * 0-8 in bits 0-7 switches the PHY's debug flags; any other word is a
 * simulated radar on the channel of the DFS instance of bits 11-12 (bits
 * 3-10 the signed offset in MHz, bit 2 the chirp), which reaches the
 * radar path and the NOL as a detection does.  The dump's answer (0 when
 * the instance or its channel is missing), 0 without a pdev. */
uint32_t wal_dfs_debug_cmd(wal_pdev *pdev, uint32_t cmd);

/* "WLAN RT0" signals 16 and 17: the PHY detector's DFS command kinds 0
 * and 5; a radar event the detector gives goes to wal_dfs_radar_ind.  0. */
uint32_t wal_dfs_radar_sig_hdlr(void *arg);
uint32_t wal_dfs_radar_sig2_hdlr(void *arg);
/* A radar detection: sub-channels hit, the scheduler suspend (message
 * 128), the WLAN layer's callback. */
void wal_dfs_radar_ind(wal_dfs_radar_event *ev);
/* The NOL update of a radar event. */
void wal_dfs_process_radar_ind(wal_pdev *pdev, wal_dfs_radar_event *ev);
/* The radar detector's report: eleven words {pdev id (low byte), detection
 * mode, channel MHz, 0, channel width, detector id, pulse time, segment id,
 * chirp, signed frequency offset, sub-carrier index}.  The pdev of the
 * record (none: nothing) takes it as a radar event for its NOL update; the
 * host gets no report. */
#define WAL_DFS_NOL_REC_WORDS 11u
void wal_dfs_nol_add_chan(const uint32_t *rec);
/* The pulse detector's report hook: the record is the radar indication
 * (wal_dfs_radar_ind) and then the NOL entry (wal_dfs_nol_add_chan). */
void wal_dfs_radar_report(const uint32_t *rec);

/* The steps of the radar mapping (tests call them too).  The segment
 * correction runs once per event (WAL_DFS_EVT_F_SEG_CORRECTED). */
void wal_dfs_adjust_segment(const wal_channel *chan, uint32_t chan_flags, wal_dfs_radar_event *ev);
/* Up to WAL_DFS_HITS_MAX hit sub-channel centres (MHz) into out; count. */
uint32_t wal_dfs_radar_subchans(wal_pdev *pdev, const wal_dfs_radar_event *ev, uint32_t *out);
/* The current channel's sub-channel centres (up to WAL_DFS_MAX_SUBCHANS). */
uint32_t wal_dfs_chan_subchans(wal_pdev *pdev, uint32_t seg, uint32_t detector, uint32_t *out);
uint32_t wal_dfs_subchan_punctured(wal_pdev *pdev, uint32_t detector, uint32_t marking, uint32_t freq);
uint32_t wal_dfs_radar_in_obw(wal_pdev *pdev, uint32_t freq);

/* 1 when one of the n frequencies whose skip value is 0 (every one with
 * skip null) has a 20 MHz NOL entry; 0 otherwise, or without context,
 * with n 0, dfs_use_nol 0 or an empty list.  Every listed frequency is
 * looked at, however long the list. */
uint32_t wal_dfs_nol_check(wal_pdev *pdev, const uint32_t *freqs, uint32_t n, const uint32_t *skip);
/* Adds (or restarts) the 20 MHz entry of freq at now: 0 added or
 * restarted, 2 pool full, 1 no context. */
uint32_t wal_dfs_nol_add(wal_pdev *pdev, uint32_t freq);
/* Deletes every entry (not on 2.4 GHz). */
void wal_dfs_nol_clear(wal_pdev *pdev);
uint8_t wal_dfs_nol_count(wal_pdev *pdev);
/* Deletes every 20 MHz entry of freq. */
void wal_dfs_nol_del_freq(wal_pdev *pdev, uint32_t freq);
/* Deletes the entries that expired before now_ms; the expiry timer runs
 * it with the current time. */
void wal_dfs_nol_expire(wal_pdev *pdev, uint64_t now_ms);
void wal_dfs_nol_timer_hdlr(cmnos_timer *timer, uint32_t arg);

/* The PHY DFS layer's answers for the pdev. */
uint32_t wal_dfs_nol_chan_check(wal_pdev *pdev);
uint32_t wal_dfs_get_bw_flag(wal_pdev *pdev);
uint32_t wal_dfs_is_dfs_active(wal_pdev *pdev);

/* Transmission around the channel switch. */
void wal_dfs_suspend_tx(wal_pdev *pdev);
void wal_dfs_resume_tx(wal_pdev *pdev);
void wal_dfs_csa_timeout_hdlr(cmnos_timer *timer, uint32_t arg);
/* The scheduler resume after a DFS suspension; 0. */
uint32_t wal_dfs_sched_resume(wal_pdev *pdev);
/* The suspend pair the vdev start uses after a refusal on a NOL channel:
 * transmission (wal_dfs_suspend_tx), then scheduling (message 128 to
 * "WLAN_SCHED0", marked in sched_suspend_status).  0. */
uint32_t wal_dfs_tx_suspend(wal_pdev *pdev);
uint32_t wal_dfs_sched_suspend(wal_pdev *pdev);
/* Message 128 on "WLAN_SCHED0" (call form: p2 the pdev).  The sender
 * waits (bounded) for the pdev's suspend_done, which the handler gives. */
void wal_dfs_suspend_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* USE_NOL (pdev parameter 76) and its soc timers. */
void wal_dfs_set_use_nol(wal_pdev *pdev, uint32_t arg);
void wal_dfs_disable_nol_tx_timeout_hdlr(cmnos_timer *timer, uint32_t arg);
void wal_dfs_block_all_timeout_hdlr(cmnos_timer *timer, uint32_t arg);

/* How often the DFS entry points were called (tests, dumps). */
struct wal_dfs_calls {
    uint32_t nol_checks;
    uint32_t nol_hits;
    uint32_t bind_calls;
    uint32_t bind_last;
    uint32_t domain_calls;
    uint32_t domain_last;
    uint32_t domain_chan_last;
    uint32_t domain_cfg_last;
    uint32_t sched_resumes;
    uint32_t tx_suspends;
    uint32_t sched_suspends;
};
const wal_dfs_calls *wal_dfs_calls_get(void);
