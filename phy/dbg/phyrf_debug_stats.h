/*
 * The PHY debug module's reports to the host: the bodies of the PHY
 * statistics records the WAL sends on the host's request (reset
 * statistics, reset counters, transmit power and CTL, calibration timing),
 * the packet-log record of ANI statistics, and the PRDD report: per
 * channel a compact record of the PHY's resets and channel switches,
 * filled on the reset path and printed as lines of hexadecimal words on
 * the diagnostic channel.
 *
 * Bodies are arrays of u32 words; word 0 is the header the WAL writes and
 * is left alone, as is every word a body does not name.  The fillers run
 * on the WAL thread that serves the host request; the PRDD hooks run on
 * the reset and data paths without locks (a pointer update races only
 * with a full update, which happens on the reset path before the data
 * path resumes).
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_debug.h"

struct phyrf_phy_ctx;

/* ---- host record bodies ---------------------------------------------------------- */

#define PHYRF_DBG_RESET_STATS_WORDS 43u /* 172 bytes */
#define PHYRF_DBG_RESET_CTRS_WORDS 8u   /* 32 bytes */
#define PHYRF_DBG_CTL_POWER_WORDS 159u  /* 636 bytes; the WAL's words from 109 */
#define PHYRF_DBG_CTL_POWER_OWN_WORDS 109u
#define PHYRF_DBG_COLD_BOOT_CAL_WORDS 455u /* 1820 bytes */

/* The reset statistics carry each PHY's CCA value g_ani_cca (word 27,
 * phyrf_debug.h), which the debug command sets. */

/* The reset statistics: the current channel, the reset state and the
 * baseband's reset statistics.  While the PHY is not up (the baseband
 * says it is not ready, or its channel set-up does not run) the last body
 * taken while it was up is copied instead. */
void phyrf_debug_GetResetStats(phyrf_phy_ctx *phy, uint32_t *body);
/* The reset counters: PHY id, the PHY on/off counters, two reset counts
 * and the temperature recalibration count. */
void phyrf_debug_GetResetCounters(phyrf_phy_ctx *phy, uint32_t *body);
/* The transmit power and CTL record (words 1 to 102); logs the three
 * array-gain caps. */
void phyrf_debug_GetCtlPowerInfo(phyrf_phy_ctx *phy, uint32_t *body);
/* The calibration timing record: per calling context the number of active
 * calibration types, its name at byte 28 (32 bytes each) and from byte
 * 156 up to eight slots of 52 bytes (the record's first 12 words and the
 * calibration type). */
void phyrf_debug_ColdBootCal(phyrf_phy_ctx *phy, uint32_t *body);
#define PHYRF_DBG_CAL_NAME_BYTES 32u
#define PHYRF_DBG_CAL_SLOTS 8u

/* ---- packet-log ANI record -------------------------------------------------------- */

#define PHYRF_DBG_PKTLOG_ANI_TYPE 29u
#define PHYRF_DBG_PKTLOG_ANI_BYTES 264u
#define PHYRF_DBG_PKTLOG_ANI_WORDS 47u
/* Fills a type-29 record: byte 0 PHY id, byte 1 the ANI level, from byte
 * 4 the baseband's 47 ANI statistics words, the rest zero. */
void phyrf_debug_PktlogAniFill(phyrf_phy_ctx *phy, uint8_t rec[PHYRF_DBG_PKTLOG_ANI_BYTES]);
/* The packet log's side, installed by the WAL at soc attach: whether
 * packet logging with its event class is on, a record of type and bytes
 * (null when none), and the post of a filled record for a PHY. */
struct phyrf_debug_pktlog_ops {
    uint32_t (*enabled)(void);
    uint8_t *(*alloc)(uint32_t type, uint32_t bytes);
    void (*post)(uint8_t *rec, uint32_t phy_id);
};
void phyrf_debug_set_pktlog_ops(const phyrf_debug_pktlog_ops *ops);
/* The WAL's PHY statistics callback: a record per active PHY. */
void phyrf_debug_PktlogAniStats(void);

/* ---- PRDD ------------------------------------------------------------------------ */

#define PHYRF_PRDD_REPORT_MAX 4u
#define PHYRF_PRDD_STATUS_WORDS 18u
#define PHYRF_PRDD_HEX_LINE 200u
#define PHYRF_PRDD_LINE_BREAK 90u

/* A channel's record of updates (60 bytes; bytes 0 to 55 printed). */
struct phyrf_prdd_sub {
    uint16_t seq; /* 0: never updated */
    uint16_t updates;
    uint8_t rf_mode;
    uint8_t bw_class;
    uint8_t phy_mode;
    uint8_t rsv7;
    uint16_t chan_param;
    uint16_t bdf_value;
    uint32_t chan_flags;
    uint32_t reset_flags;
    uint16_t counter_incs;
    uint16_t rsv22;
    uint16_t t_first, t_last, t_min, t_max; /* ms */
    uint16_t dfs;
    int16_t pwr_min, pwr_max;
    uint16_t nf;
    uint16_t prev_seq[4];
    uint8_t ani_min, ani_max;
    uint8_t ani2_min, ani2_max;
    uint8_t lim_a, lim_b, lim_c;
    uint8_t rsv55;
    uint8_t ring_idx;
    uint8_t rsv57[3];
};
static_assert(sizeof(phyrf_prdd_sub) == 60, "PRDD sub-record is 60 bytes");
#define PHYRF_PRDD_SUB_PRINTED 56u

struct phyrf_prdd_slot {
    uint16_t freq;
    uint16_t first_switch_ms;
    uint8_t phy_id;
    uint8_t rsv[3];
    phyrf_prdd_sub off_home;
    phyrf_prdd_sub home;
    uint32_t status[PHYRF_PRDD_STATUS_WORDS];
};
static_assert(sizeof(phyrf_prdd_slot) == 200, "PRDD slot is 200 bytes");

struct phyrf_prdd_top {
    uint32_t pcss;
    uint16_t init0, init2;
    uint32_t bdf_value;
    uint32_t zero;
    uint32_t flags; /* bit 0: a master cal DB exists */
    uint8_t reset_if[4];
    uint16_t ffff;
    uint8_t bdf_id;
    uint8_t bdf_a[2];
    uint8_t bdf_b[2];
    uint8_t rsv;
};
static_assert(sizeof(phyrf_prdd_top) == 32, "PRDD top record is 32 bytes");

struct phyrf_prdd_phy {
    uint32_t trx[2];
    uint32_t cal[3];
    uint16_t last_counter;
    uint16_t companion;
    uint16_t rsv;
    uint16_t last_home_freq;
};
static_assert(sizeof(phyrf_prdd_phy) == 28, "PRDD PHY record is 28 bytes");

struct phyrf_prdd_state {
    uint32_t mode;
    /* The fields of the last fully updated sub-record the hot paths move. */
    uint16_t *p_nf;
    uint16_t *p_dfs;
    uint8_t *p_lim_a, *p_lim_b, *p_lim_c;
    uint8_t *p_ani_min, *p_ani_max;
    uint8_t *p_ani2_min, *p_ani2_max;
    int16_t *p_pwr_min, *p_pwr_max;
    uint32_t enable; /* 0: off */
    uint32_t capture_all[1];
    uint16_t rotation;
    uint16_t seq;
    uint32_t top_filled;
    phyrf_prdd_top top;
    uint32_t dfs_summary[7];
    uint32_t dfs_long[6];
    uint32_t dfs_short[5];
    phyrf_prdd_slot slot[PHYRF_PRDD_REPORT_MAX];
    phyrf_prdd_phy phy[1];
};
const phyrf_prdd_state *phyrf_prdd_state_get(void);
/* Disabled, slots empty, capture-all set, the given mode. */
void phyrf_debug_PrddInit(uint32_t mode);

uint32_t phyrf_debug_PrddUpdateBasicInfo(phyrf_phy_ctx *phy, uint32_t reset_flags, uint32_t full, uint32_t *out_slot);
void phyrf_debug_PrddResetTime(uint32_t freq, uint32_t reset_us, uint32_t counter, uint32_t value);
void phyrf_debug_PrddTxPower(phyrf_phy_ctx *phy, int32_t power);
void phyrf_debug_PrddAniLevel(phyrf_phy_ctx *phy, uint32_t level);
void phyrf_debug_PrddDfsSummary(const uint32_t words[6], uint32_t value);
void phyrf_debug_PrddDfsFft(const uint32_t *words, uint32_t count, uint32_t long_fft);
/* Sends data as lines of "0x%08lx " words after the header (size with its
 * terminating zero) on the diagnostic channel. */
void phyrf_debug_PrddPrintAHexStr(const void *data, uint32_t len, const char *header, uint32_t header_size);
/* The PRDD command (sub-command 24 of the PHY debug command). */
void phyrf_debug_PrddCmd(uint32_t n, const uint32_t *a);
