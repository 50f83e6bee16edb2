/*
 * The radar pulse detector of the PHY/RF layer: PHY-error buffers of the
 * PCSS radar ring become pulse events (the intake), the events run through
 * the filters of the regulatory domain's radar tables (the detector), a
 * variable-pattern match is confirmed, and every detection goes to the
 * WAL as an eleven-word radar record through the report hook the WAL
 * installs (the PHY/RF layer does not call upward by name).
 *
 * Everything runs on the thread that services the PCSS rings ("WLAN RT0");
 * one detector context serves PHY 0.  Buffers and their fields come from
 * the hardware and are never trusted: every read stays inside the buffer's
 * size, a count or index out of range is refused, never followed.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* ---- the PHY-error buffer ------------------------------------------------------------- */

/* The size of each PHY-error buffer the firmware lends the PCSS on the
 * radar ring; every read of a buffer stays below it. */
#define DFS_PHYERR_BUF_BYTES 2096u
#define DFS_PHYERR_RING 2u     /* the radar ring; rings 3 and 4 carry no parsed reports here */
#define DFS_PHYERR_BUFS 24u    /* buffers lent on the radar ring */
#define DFS_SUMMARY_TAG 250u   /* the radar summary's tag byte */
#define DFS_FFT0_OFF 24u       /* the first FFT report */
#define DFS_FFT_LOOP_OFF 8240u /* FFT report k + 1 at 8240 + 8216 k */
#define DFS_FFT_LOOP_STEP 8216u
#define DFS_HOLDOFF_US 1000000ull /* no pulse is taken this long after a detection */

/* The radar summary as parsed (little-endian words at offset 0). */
struct dfs_radar_summary {
    uint32_t ts;
    uint16_t length;
    uint8_t tag;
    uint8_t det;
    uint8_t fft_count;
    uint16_t radar_check;
    uint8_t seg_id;
    uint8_t rssi;
    uint8_t is_chirp;
    uint8_t agc_event;
    int16_t sidx;
    uint16_t total_gain;
    uint8_t delta_peak;
    uint8_t delta_diff;
    uint8_t is_max_pw;
    uint16_t dur;
};
/* An FFT report as parsed. */
struct dfs_fft_report {
    uint32_t ts;
    uint8_t tag;
    uint8_t det;
    uint8_t fft_num;
    uint16_t radar_check;
    int16_t peak_sidx;
    uint16_t base_pwr;
    uint8_t total_gain;
    uint8_t num_str_bins_ib;
    uint16_t peak_mag;
    uint8_t relpwr;
};
void dfs_parse_radar_summary(const uint8_t *b, dfs_radar_summary *s);
void dfs_parse_fft_report(const uint8_t *b, dfs_fft_report *r);

/* ---- the pulse event ------------------------------------------------------------------ */

struct dfs_pulse_event {
    uint32_t re_ts;
    uint8_t re_rssi;
    uint8_t re_dur;
    uint8_t re_chanindex; /* the DFS context id */
    uint8_t re_flags;     /* always 8 from the intake */
    int32_t re_sidx;
    uint8_t re_seg;
    uint8_t re_delta_peak;
    uint8_t re_delta_diff;
    int16_t re_psidx_diff;
    uint32_t re_chirp;
    uint32_t re_det;
    dfs_pulse_event *next;
};

/* ---- the channel record and the current-channel settings -------------------------------- */

#define DFS_CHAN_F_NO_LP_MARGIN (1u << 4)
#define DFS_CHAN_F_DUR_CORR (1u << 23)
#define DFS_CHAN_F_8080 (1u << 24)
#define DFS_CHAN_F_160 (1u << 25)
#define DFS_CHAN_EXT_DFS 2u /* the extension byte masked with 0xA marks a DFS channel */
struct dfs_chan_rec {
    uint32_t freq;      /* channel frequency, MHz */
    uint32_t flags;     /* DFS_CHAN_F_* */
    uint8_t ext_flags;  /* DFS_CHAN_EXT_DFS on a radar channel */
    uint32_t pri_freq;  /* primary 20 MHz, MHz */
    uint32_t center;    /* centre frequency, MHz (0: use the primary) */
    int32_t separation; /* MHz */
    uint32_t seg2;      /* non-zero: a second segment */
    uint32_t seg_id;    /* segment of the last detection */
    uint32_t width;     /* MHz */
    uint32_t center2;   /* centre of the second segment (80+80), MHz */
};
/* The channel flags that name an extension channel above or below the
 * primary, and the pair that marks the primary centre for the segment. */
#define DFS_CHAN_F_EXT_UPPER 0x220000u
#define DFS_CHAN_F_EXT_LOWER 0x440000u
#define DFS_CHAN_F_PRI_CENTRE 0x800100u
/* The current channel's frequency for a segment (use_ext: the second
 * segment of 80+80): the primary centre on 160 MHz or wider, the primary
 * or second centre on 80+80, the primary centre when both bits of
 * DFS_CHAN_F_PRI_CENTRE are set, else the channel frequency moved 10 MHz
 * towards an extension channel.  0 (and a log) without a channel. */
uint32_t tlv_calc_freq_info(uint32_t use_ext);
/* The WAL's channel at each change: the record is rebuilt from the
 * pdev's primary, centre and width (radar channels from 5260 to 5720 MHz
 * are marked DFS), and the settings' flags let the detector run on it. */
void phyrf_dfs_configure_channel(uint32_t pri_mhz, uint32_t center_mhz, uint32_t width_mhz);
const dfs_chan_rec *phyrf_dfs_chan_get(void);

/* The context's channel entries, one per DFS context id.  Each channel
 * change writes the entry of this context's id with the channel's
 * frequency and number; its flag byte is kept while the frequency stays
 * and starts at 0 on a new one.  The detector skips every pulse event whose
 * entry has DFS_CHAN_ENTRY_F_SKIP set, whose id has no entry, and every
 * event while the skip flag is set (events skipped are counted). */
#define DFS_CHAN_ENTRIES 64u
#define DFS_CHAN_ENTRY_F_SKIP 1u
struct dfs_chan_entry {
    uint32_t freq; /* MHz */
    uint8_t ieee;  /* channel number */
    uint8_t flags; /* DFS_CHAN_ENTRY_F_* */
};
/* The id the intake writes into each pulse event (one context: 0). */
uint8_t phyrf_dfs_ctx_id(void);
/* The entry of id, or null for an id of DFS_CHAN_ENTRIES or more. */
dfs_chan_entry *phyrf_dfs_chan_entry(uint32_t id);
void phyrf_dfs_skip_set(uint8_t on);
/* Direct forms for tests: the record and the settings halfword. */
void phyrf_dfs_chan_set(const dfs_chan_rec *rec);
void phyrf_dfs_cur_settings_set(uint32_t freq, uint16_t flags);

/* ---- the detector's set-up -------------------------------------------------------------- */

#define DFS_DOMAIN_FCC 1u
#define DFS_DOMAIN_ETSI 2u
#define DFS_DOMAIN_MKK 3u
#define DFS_DOMAIN_CN 4u
#define DFS_DOMAIN_KR 5u
#define DFS_DOMAIN_MKKN 6u

/* One row of a radar table. */
struct dfs_radar_row {
    int32_t numpulses, durclass, minprf, maxprf, pattern, pritol, thresh, mindur, maxdur, rssithr, meanoff, rssimargin,
        priwin;
    uint16_t spread;
    int8_t chkdp;
    uint16_t filterid;
};
/* The rows of domain d (ETSI: the 13-row table); count 0 for none. */
const dfs_radar_row *phyrf_dfs_radar_table(uint32_t domain, uint32_t *count);
/* A filter's PRI limits from its row, in µs. */
uint32_t phyrf_dfs_rf_minpri(const dfs_radar_row *r);
uint32_t phyrf_dfs_rf_maxpri(const dfs_radar_row *r);

/* Builds the filters, filter types and long-pulse rows of domain and
 * empties the queue, the pulse lines and the delay lines; 0 on success,
 * -1 for a domain without tables ("%s: DFS-UNINT domain"). */
int dfs_InitRadarFilters(uint32_t domain);
/* The same from n rows of a table (the domain's, or fewer of them):
 * 1 when the rows need more than 16 filter types or 16 filters. */
int dfs_InitRadarFilters(uint32_t domain, const dfs_radar_row *rows, uint32_t n);
/* The domain the filters were built for (0 before). */
uint32_t phyrf_dfs_domain_get(void);

/* ---- the radar sub-channel mask ---------------------------------------------------------- */

/* The margins the mask gives the detector: LM and RM from -1024 to 1024,
 * the status word (RM & 0xFF00) | (LM & 0xFF) and the PHY's answer. */
struct dfs_mask_margins {
    int32_t lm, rm;
    uint32_t status;
    uint32_t result;
};
/* The bitmap has a bit per 20 MHz sub-channel (bit 0 the lowest) of the
 * channel's phymode (1: 2 sub-channels, 2: 4, 3: 8, 4 and 5: 16); a
 * bitmap of none or all of them, or another phymode, is not supported
 * and answers 0 with the full band.  Otherwise the margins go to the PHY
 * and its answer's low byte is returned. */
uint32_t DfsRadarMaskUnmask(const dfs_chan_rec *chan, uint32_t phymode, uint32_t bitmap, dfs_mask_margins *out);

/* ---- the report hook -------------------------------------------------------------------- */

#define DFS_RADAR_REC_WORDS 11u
/* The context's forced-processing byte (1: the detector runs on a DFS
 * channel whatever the current-channel settings say) and its radar
 * injection byte (non-zero: the next detector call on a DFS channel
 * reports a radar at once, with no pulse, and clears it). */
void phyrf_dfs_forced_set(uint8_t on);
void phyrf_dfs_inject_set(uint8_t on);
/* The WAL's non-occupancy entry (wal_dfs_nol_add_chan); null reports nowhere. */
typedef void (*phyrf_dfs_report_fn)(const uint32_t *rec);
void phyrf_dfs_report_set(phyrf_dfs_report_fn fn);

/* ---- the intake ---------------------------------------------------------------------------- */

/* Runs one buffer of len bytes from ring for pdev; len is what the reads
 * are bounded by.  Returns 1 when a pulse was queued. */
uint32_t dfs_process_phyerr_buffer(uint8_t pdev_id, const uint8_t *buf, uint32_t len, uint32_t ring);
/* The ring handler of the radar rings (2, 3, 4): takes the ring's
 * completed elements through the baseband's pcssIf read (0x1107), runs
 * each buffer of ring 2 and gives them all back (0x1109); the number of
 * elements handled.  Without a baseband component it handles none. */
uint32_t dfs_process_ring(phyrf_phy_ctx *phy, uint8_t pdev_id, uint32_t ring);
/* Sets up PCSS 0's rings, the radar ring with its buffers among them
 * (once: a set-up area is kept). */
void phyrf_dfs_ring_prime(phyrf_phy_ctx *phy);

/* ---- state for tests, dumps and the fuzz target -------------------------------------------- */

/* Flow bits of the current buffer (kept until the next buffer ends). */
#define DFS_FLOW_RING 0u
#define DFS_FLOW_SUMMARY 1u
#define DFS_FLOW_DUP_TS 2u
#define DFS_FLOW_TAG 3u
#define DFS_FLOW_HOLDOFF 4u
#define DFS_FLOW_DETECTOR 6u
#define DFS_FLOW_CHIRP 7u
#define DFS_FLOW_RESTART 8u
#define DFS_FLOW_FRAC_PRI 18u
#define DFS_FLOW_DUR_SPREAD 19u
#define DFS_FLOW_SPREAD 20u
#define DFS_FLOW_FOUND 23u
#define DFS_FLOW_REFUSED 24u
#define DFS_FLOW_NOT_CHIRP 28u
struct dfs_stats {
    uint32_t buffers;
    uint32_t rejected;
    uint32_t queued;
    uint32_t no_region; /* elements whose address named no memory */
    uint32_t bad_ring;  /* ring accesses refused for a bad header */
    uint32_t detections;
    uint32_t false_radar;
    uint32_t last_flow; /* the flow word of the last buffer */
    uint16_t status;    /* filter id of the last detection, domain in bits 8-10 */
    uint32_t seq_num;   /* dfs_seq_num */
    uint32_t queue_len;
    uint32_t saturated; /* durations that saturated at 255 */
    uint32_t skipped;   /* events the skip flag or their channel entry skipped */
};
const dfs_stats *phyrf_dfs_stats_get(void);
/* The flow word as it stands now. */
uint32_t phyrf_dfs_flow_get(void);
/* The intake's debug switches (the PHY/RF layer's DFS dump command): the
 * summary lines of each pulse, the FFT report lines, the raw words of each
 * buffer (those inside it), and each pulse's summary reported as a radar
 * indication of detection mode 3. */
#define DFS_DBG_SUMMARY_DUMP (1u << 0)
#define DFS_DBG_FFT_DUMP (1u << 1)
#define DFS_DBG_RAW_DUMP (1u << 2)
#define DFS_DBG_SUMMARY_IND (1u << 3)
void phyrf_dfs_debug_set(uint32_t switches);
uint32_t phyrf_dfs_debug_get(void);
/* Duration scaling percentage (100 at start) and the factory-test mode. */
void phyrf_dfs_dur_scaling_set(uint32_t pct);
/* The detector's busy bit: while set (a buffer handled inside the
 * detector's own run), buffers are queued and the detector does not run. */
void phyrf_dfs_busy_set(uint32_t on);
/* Forgets every detector state (tests lay the soc afresh). */
void phyrf_dfs_radar_reset(void);
