/*
 * The radar (DFS) detector of the PHY/RF layer as the board-data attach
 * creates it: the interface record g_dfs_ic with its callbacks, the
 * detector object and the records it owns, all taken from the baseband's
 * block command (0x1507) once, for the life of the image.
 */
#pragma once

#include <cstdint>

#define DFS_MAX_EVENTS 1024u
#define DFS_MAX_PULSE_BUFFER_SIZE 1024u
#define DFS_MAX_PULSE_BUFFER_MASK (DFS_MAX_PULSE_BUFFER_SIZE - 1u)
#define DFS_SIDX_BUF_SIZE 32u
#define DFS_SIDX_BUF_MASK (DFS_SIDX_BUF_SIZE - 1u)
#define DFS_MAX_FILTERS 256u
#define DFS_SEG_PARAM_DEFAULT 0x91u
#define DFS_CAP_BYTE_BIT 0x10u

struct dfs_event {
    uint64_t re_full_ts;
    uint32_t re_ts;
    uint8_t re_rssi, re_dur, re_chanindex, re_flags;
    uint32_t re_freq;
    dfs_event *re_next; /* the link is the record's last word */
};

struct dfs_event_q {
    dfs_event *first;
    dfs_event **last;
};

struct dfs_pulse {
    uint64_t p_time;
    uint32_t p_dur;
    uint32_t p_rssi;
};
struct dfs_pulseline {
    dfs_pulse pl_elems[DFS_MAX_PULSE_BUFFER_SIZE];
    uint32_t pl_firstelem;
    uint32_t pl_lastelem;
    uint32_t pl_numelems;
    uint32_t pl_mask;
};

struct dfs_sidx_buf {
    int32_t sidx[DFS_SIDX_BUF_SIZE];
    uint32_t idx;
    uint32_t mask;
};

struct dfs_filter {
    uint32_t rf_numpulses, rf_minpri, rf_maxpri, rf_threshold;
    uint32_t rf_filterlen, rf_patterntype, rf_minmaxpri_set, rf_mindur;
    uint32_t rf_maxdur, rf_ignore_pri_window;
    uint64_t rf_last_ts;
    uint32_t rf_pulseid, rf_spare;
};

struct dfs_status {
    uint32_t words[8];
};

struct dfs_ic;
struct ath_dfs {
    dfs_ic *dfs_ic_p;
    dfs_event_q dfs_eventq; /* free events */
    dfs_event_q dfs_radarq; /* working queues */
    dfs_event_q dfs_arq;
    uint8_t dfs_caps;
    uint32_t dfs_caps2;
    dfs_event *events;
    dfs_pulseline *pulses;
    dfs_pulseline *pulses_ext_seg;
    dfs_sidx_buf *sidx_buf;
    dfs_filter **filters;
    dfs_status status;
    uint64_t last_reset_tsf;
    uint32_t enable;
    uint64_t last_event_tsf[2];
    uint8_t state;
    uint32_t counter;
    uint8_t seg_param[2];
    /* Seeded after the radar filters are initialised. */
    uint32_t param_a; /* 50 */
    uint64_t param_b; /* 0 */
    uint64_t param_c; /* high word 0x7FFFFFFF */
    uint32_t param_d; /* 4 */
    uint64_t param_e; /* low word 2, high word 1800 */
    uint32_t param_f; /* 40 */
};

struct dfs_radar_info {
    uint32_t words[16];
};

struct dfs_ic {
    /* The interface callbacks. */
    int (*ic_dfs_attach)(dfs_ic *ic, void *caps, dfs_radar_info *info);
    uint64_t (*ic_get_TSF64)(dfs_ic *ic);
    const void *(*ic_find_channel)(dfs_ic *ic, uint32_t freq, uint32_t flags);
    uint32_t (*ic_ieee2mhz)(dfs_ic *ic, uint32_t chan, uint32_t flags);
    uint32_t (*ic_dfs_isdfsenabled)(dfs_ic *ic);
    ath_dfs *ic_dfs;
    uint8_t ic_single_segment; /* 1: the detector serves one segment */
};
extern dfs_ic *g_dfs_ic;

/* Attaches detector 0 (the attach's radar step); failures it survives
 * leave g_dfs_ic null or its detector partly set up as stated there. */
void phyrf_dfs_attach(void);

/* The attach notification installed as ic_dfs_attach. */
int ol_if_dfs_attach(dfs_ic *ic, void *caps, dfs_radar_info *info);

/* Initialises the radar filters of the detector; 0 on success. */
int dfs_init_radar_filters(dfs_ic *ic, dfs_radar_info *info);
/* What it runs: the pulse detector's filters for the domain they were
 * last built for, FCC's until the host names one. */
int dfs_init_radar_filters_run(void);

/* The detector serves one segment (1) or two (0); taken into the
 * interface record when it is created.  0 at start. */
void phyrf_dfs_single_segment_set(uint8_t on);

/* ---- the WAL's commands to the detector, the regulatory DFS tests ---------------- */

struct phyrf_phy_ctx;

/* Kinds of the detector command the WAL sends on "WLAN RT0". */
#define PHYRF_DFS_CMD_RADAR 0u  /* signal 16: take the detector's next radar record */
#define PHYRF_DFS_CMD_ENABLE 1u /* turn radar detection on */
#define PHYRF_DFS_CMD_RADAR2 5u /* signal 17: the second detector's record */

/* A radar record as the detector reports it. */
struct phyrf_dfs_radar_rec {
    uint32_t pdev_idx;
    uint32_t flags;
    uint8_t detector_id;
    uint8_t seg_id;
    uint8_t subchan_idx;
    uint8_t chirp;
    int32_t freq_offset;
};

/* Runs a detector command on the PHY.  Kinds 0 and 5 move the oldest
 * record the detector holds into out and answer 1, or answer 0 when it
 * holds none (out untouched); kind 1 turns detection on and answers 0.
 * Another kind, or a null phy, answers 0 and does nothing.  The detector
 * here holds the records the air's radar gave it (phyrf_dfs_radar_push)
 * and does no pulse analysis. */
uint32_t phyrf_dfs_cmd(phyrf_phy_ctx *phy, uint32_t kind, phyrf_dfs_radar_rec *out);
/* Gives the detector a radar record (at most 8 wait; a ninth is dropped,
 * answer 0).  1 taken. */
uint32_t phyrf_dfs_radar_push(const phyrf_dfs_radar_rec *rec);
/* What the WAL's commands did: enables and radar commands. */
struct phyrf_dfs_cmd_rec {
    uint32_t enables;
    uint32_t radar_cmds;
};
const phyrf_dfs_cmd_rec *phyrf_dfs_cmd_rec_get(void);
/* The detector's operating channel, as the WAL programs it on a channel
 * change: centre frequencies, phy mode and the caller's flags, kept here
 * and handed to the reset path's DFS operating channel
 * (phyrf_reset_SetDfsOperatingChan), which keeps the DFS programming flags. */
struct phyrf_dfs_op_chan {
    uint32_t programs;
    uint32_t mhz, cfreq1, cfreq2, phy_mode, flags;
};
void phyrf_dfs_prog(phyrf_phy_ctx *phy, uint32_t mhz, uint32_t cfreq1, uint32_t cfreq2, uint32_t phy_mode,
                    uint32_t flags);
const phyrf_dfs_op_chan *phyrf_dfs_op_chan_get(void);
/* Empties the detector's records and the command record. */
void phyrf_dfs_cmd_reset(void);

/* 1 when the 20 MHz channel of mhz needs radar detection: the 5 GHz
 * channels from 5260 to 5720 MHz. */
uint32_t phyrf_regulatory_IsDfsChan(uint32_t mhz);
/* The regulatory band-domain check of the 6 GHz recipe: 1 passes.  The
 * answer is what phyrf_regulatory_band_domain_set gave (1 at start). */
uint32_t phyrf_regulatory_IsBandDomain(uint32_t band);
void phyrf_regulatory_band_domain_set(uint32_t ok);

/* The AFC power grant of the PHY: the record's words are kept as the
 * PHY's current grant; 0, or -1 for a null phy or record, or more than
 * PHYRF_AFC_WORDS words. */
#define PHYRF_AFC_WORDS 8u
struct phyrf_afc_grant {
    uint32_t words[PHYRF_AFC_WORDS];
    uint32_t n_words;
    uint32_t updates;
};
int32_t phyrf_afc_power_update(phyrf_phy_ctx *phy, const uint32_t *words, uint32_t n_words);
const phyrf_afc_grant *phyrf_afc_grant_get(void);

/* ---- the PAPRD calibration frame's send hook ------------------------------------------- */

/* The PHY's calibration frame request the WAL fills on message 72. */
struct phyrf_paprd_req {
    uint16_t chan_words[2]; /* primary and centre frequency */
    uint8_t chan_flag;      /* 1 when bit 3 of the channel flags is clear */
    uint8_t mode_bit;       /* bit 0 of the pdev's mode word */
    uint32_t cfg_word;
    uint32_t count;         /* the global calibration count (0 above 7) */
    uint8_t completion[76]; /* the completion message as it arrived */
};
/* The calibration frame send of PHY command 44: keeps its arguments
 * (tests, dumps), hands the completion to the PAPRD layer and answers 0. */
#define PHYRF_PAPRD_SEND_CMD 44u
uint32_t phyrf_paprd_cal_frame_send(const phyrf_paprd_req *req, uint32_t cfg_word, void *desc, uint32_t count,
                                    uint32_t *count_p);
struct phyrf_paprd_send_rec {
    uint32_t calls;
    phyrf_paprd_req last;
    void *desc;
    uint32_t count;
};
const phyrf_paprd_send_rec *phyrf_paprd_send_rec_get(void);
void phyrf_paprd_send_rec_reset(void);
