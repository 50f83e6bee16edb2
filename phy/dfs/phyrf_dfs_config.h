/*
 * The radar detector's channel and domain set-up: the WAL's DFS domain
 * setter hands each DFS channel with its domain to phyrf_dfs_LogRegDomain,
 * which reconfigures the detector only when the PHY's channel frequency,
 * domain or width code changed.  The configuration builds the channel
 * record of each DFS instance the baseband names, selects the domain's
 * radar tables, builds the filters from them and enables radar detection
 * on a radar channel.
 *
 * Also here: the channel table and the 80 MHz group states the detector
 * and the factory test read, the pulse-matching routines of the detection
 * loop (bin check, PRI variance, load-scaled PRI margin, staggered and
 * multiple PRI tests) and the host's DFS dump and simulated-radar command.
 *
 * Everything runs on the channel-change, WMI and detection-loop threads
 * one at a time; no lock.  Every value from the host or the air is
 * checked before it indexes anything.
 */
#pragma once

#include <cstdint>

#include "phy/dfs/phyrf_dfs_radar.h"

struct phyrf_phy_ctx;

/* ---- the channel record of a DFS instance ------------------------------------------------ */

#define DFS_CHREC_F_5G 0x100u
#define DFS_CHREC_F_20 0x10000u
#define DFS_CHREC_F_40_ABOVE 0x20000u
#define DFS_CHREC_F_40_BELOW 0x40000u
#define DFS_CHREC_F_40_ABOVE_ALT 0x100000u
#define DFS_CHREC_F_40_BELOW_ALT 0x200000u
#define DFS_CHREC_F_40_OTHER_ALT 0x400000u
#define DFS_CHREC_F_80 0x800000u
#define DFS_CHREC_F_8080 0x1000000u
#define DFS_CHREC_F_160 0x2000000u
#define DFS_CHREC_STATUS_CONFIGURED 0x2u
/* The width code of an 80+80 MHz channel: low byte 65, upper bits 1. */
#define DFS_WIDTH_CODE_8080 ((1u << 8) | 65u)

struct phyrf_dfs_chan_rec {
    uint32_t freq;      /* channel frequency, MHz */
    uint32_t seg2_freq; /* second-segment centre (80+80 only) */
    uint32_t flags;     /* DFS_CHREC_F_* */
    uint8_t status;     /* DFS_CHREC_STATUS_CONFIGURED after each configuration */
    uint8_t ieee;
    uint8_t ieee_seg2;
    uint8_t spare0;
    uint32_t cf1;
    uint32_t cf2;
    int32_t freq_diff;  /* freq - cf1 */
    uint32_t avail8080; /* 1 when both 80 MHz groups are in DFS state 1 */
    uint32_t width_code;
    uint32_t spare[2];
};
static_assert(sizeof(phyrf_dfs_chan_rec) == 44, "channel record is 44 bytes");

/* The DFS instance (one, instance 0, in this image). */
#define DFS_INSTANCES 1u
struct phyrf_dfs_inst {
    phyrf_dfs_chan_rec *ic_curchan; /* set on the first configuration */
    uint32_t domain;
    uint32_t word4;     /* 4 after each configuration */
    uint32_t mode_word; /* 6 when the WAL's ninth word is 0 */
    uint8_t byte_field; /* the WAL's eighth word then */
    uint32_t radar_enabled;
    uint32_t enable_rec;       /* 80 when the enable answer was 0, else 72 */
    uint32_t chan_index;       /* of the primary's radar parameters */
    uint8_t prdd_test;         /* bits 3-5 domain, bit 6 set */
    uint32_t rows, chirp_rows; /* of the tables the filters came from */
    uint32_t configs;          /* configurations run */
};
phyrf_dfs_inst *phyrf_dfs_inst_get(uint32_t i);
/* Forgets the instances, the stored configuration and the debug flags. */
void phyrf_dfs_config_reset(void);

/* The bitmap of DFS instances the baseband names (command 0x1506): 1 at
 * start; tests may name others (which are then invalid here). */
void phyrf_dfs_instance_map_set(uint8_t map);
uint8_t phyrf_dfs_instance_map(void);

/* ---- configuration -------------------------------------------------------------------------- */

/* Logs the domain and reconfigures only when the PHY's stored (channel
 * frequency, domain, width code) differ; returns the stored result (0
 * success, 1 the configuration failed). */
uint32_t phyrf_dfs_LogRegDomain(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9, uint32_t domain);
uint32_t phyrf_dfs_configure_channel(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                     uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9, uint32_t domain);
/* Selects the instance's domain tables, builds the filters and enables
 * detection on a radar channel; 0 success, 1 the filters failed. */
uint32_t phyrf_dfs_Configure(phyrf_phy_ctx *phy, phyrf_dfs_inst *inst);
uint32_t dfs_GetConfiguration(void);
/* 1 when a channel of freq MHz and width MHz falls under the 13-row ETSI
 * table (an edge in 5726..5864 MHz, or an upper edge at 5725 MHz). */
uint32_t phyrf_dfs_EtsiUpperBand(uint32_t freq, uint32_t width);

/* ---- channel numbers and group states ---------------------------------------------------------- */

#define DFS_CHAN_TABLE 54u
#define DFS_CHAN_INDEX_NONE 0xBADu
uint32_t dfs_FreqToIeee(uint32_t freq);
uint32_t phyrf_dfs_GetChanIndex(uint32_t ieee);
/* The channel-state record: per channel-table entry, the low four bits of
 * byte 0 are its DFS state, bit 3 of byte 1 makes its own state count 0. */
struct phyrf_dfs_state_rec {
    uint8_t ent[DFS_CHAN_TABLE][8];
};
phyrf_dfs_state_rec *phyrf_dfs_GetStateRecord(void);
uint32_t phyrf_dfs_GetGroupState(uint32_t ieee);

/* ---- pulse matching of the detection loop ------------------------------------------------------ */

#define DFS_DL_SLOTS 32u
/* One pulse of a filter's delay line (24 bytes). */
struct dfs_dl_elem {
    uint32_t pri; /* µs since the previous pulse; 0: to be taken from the reference */
    uint32_t dur;
    uint32_t flags;
    uint32_t rssi;
    uint32_t spread;
    uint32_t ts;
};
static_assert(sizeof(dfs_dl_elem) == 24, "delay-line element is 24 bytes");
/* A delay line: the oldest element at first, count elements (at most
 * DFS_DL_SLOTS; a larger count is read as DFS_DL_SLOTS), and what the
 * last bin check found. */
struct dfs_delayline {
    dfs_dl_elem e[DFS_DL_SLOTS];
    uint32_t first;
    uint32_t last; /* 31 when empty */
    uint32_t count;
    uint32_t last_pri;
    uint32_t matched;
    uint32_t rssi_min, rssi_max;
    uint32_t spread_count; /* accepted pulses with spread 4..16 */
    uint32_t flagged;      /* accepted pulses with flags */
    uint32_t first_ts, last_ts;
};
/* What the bin check reads of a filter. */
#define DFS_PATTERN_VARIABLE 0u
#define DFS_PATTERN_FIXED 1u
#define DFS_PATTERN_STAGGERED 2u
struct dfs_match_filter {
    uint32_t numpulses;
    uint32_t minpri, maxpri;
    uint32_t pattern; /* DFS_PATTERN_* */
    uint32_t variance;
    uint32_t ignore_pri_window;
    uint32_t maxdur;
};
/* The filter of a radar-table row with its derived PRI limits. */
dfs_match_filter dfs_MatchFilterOf(const dfs_radar_row *row);

/* The channel load the component reports (percent; below 0 when it has
 * none) and the DFS channel flags that make the margin follow it (6). */
#define DFS_LOAD_FLAGS 6u
#define DFS_LOAD_CURRENT_MS 1000u
void phyrf_dfs_load_report_set(int32_t load);
void phyrf_dfs_load_flags_set(uint32_t flags);
/* The load the margin uses now: the report, else the last good one while
 * it is current, else 0. */
uint32_t dfs_ChannelLoad(void);

uint32_t dfs_PriMargin(uint32_t pattern);
uint32_t dfs_ScaleByLoad(uint32_t v);
uint32_t dfs_IsStaggeredPri(uint32_t a, uint32_t b, uint32_t c, uint32_t p);
uint32_t dfs_IsPriMultiple(uint32_t p, uint32_t q);
int32_t dfs_RoundDiv100(int32_t x);
/* 1 when the mean squared distance of the PRIs after the first from the
 * nearest multiple of ref is below variance²; 0 for ref 0 or an empty
 * line.  The mean is exact in 64 bits. */
uint32_t IsVarianceCheckPassed(const dfs_delayline *dl, uint32_t variance, uint32_t ref);
/* The number of pulses of dl that match ref_pri and ref_dur for filter f
 * (0 when ref_pri lies outside the filter's PRI range); the counts, RSSI
 * range and times go into dl. */
uint32_t dfs_BinCheck(const dfs_match_filter *f, dfs_delayline *dl, uint32_t ref_pri, uint32_t ref_dur);
uint32_t dfs_BinCheckWrapper(const dfs_match_filter *f, dfs_delayline *dl, uint32_t ref_pri, uint32_t ref_dur);
/* Empties a delay line (last index 31). */
void dfs_DelayLineReset(dfs_delayline *dl);
/* Appends a pulse (the oldest drops out of a full line). */
void dfs_DelayLineAdd(dfs_delayline *dl, const dfs_dl_elem *e);

/* ---- the host's DFS dump and simulated-radar command -------------------------------------------- */

/* The command word: bits 11-12 the instance; bits 8-15 0x80 make bits
 * 0-7 a sub-command (0 .. 8; above 8 a simulated radar); any other word is
 * a simulated radar with a signed offset in bits 3-10 (bit 13 its ninth,
 * sign, bit with the extended support) and bit 2 the chirp and the
 * second segment. */
#define DFS_DUMP_SUBCMD 0x80u
#define DFS_DUMP_SUBCMD_MAX 8u
struct phyrf_dfs_dbg_flags {
    uint8_t flag_a, flag_b; /* sub-commands 0 and 1 */
    uint8_t test_mode;      /* g_dfs_test_mode */
    uint32_t bang_count;    /* simulated radars sent */
};
const phyrf_dfs_dbg_flags *phyrf_dfs_dbg_flags_get(void);
/* The extended bang-radar support (bit 13 as the ninth offset bit). */
void phyrf_dfs_ext_bangradar_set(uint8_t on);
/* 1 when the command was taken (a sub-command run or a radar sent); 0
 * without the instance or its channel. */
uint32_t phyrf_dfs_Dumps(phyrf_phy_ctx *phy, uint32_t cmd);
