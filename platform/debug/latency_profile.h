/*
 * Latency profiling of WLAN code sections.
 *
 * WAL code brackets a section with latency_profile_enter/exit and a
 * profile id (0-102).  Enabled profiles collect count, minimum, maximum
 * and total duration, a three-bucket histogram against a per-profile
 * threshold and how many interrupts arrived inside the section.  The host
 * drives it with WMI commands 0x10001-0x10004 and reads the results as
 * event 0x1D008.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct wmi_parsed_ent;
struct wal_pdev;

#define PROF_MAX_ID 103u
#define LATENCY_PROFILE_WMI_LIMIT 32u
#define LATENCY_PROFILE_DEF_THRESHOLD 500u
#define LATENCY_PROFILE_MIN_US 5u

struct latency_profile_rec {
    uint32_t id;
    uint32_t enabled;
    uint32_t in_progress;
    uint32_t entries;
    alignas(8) uint64_t min;
    uint64_t max;
    uint64_t start;          /* then the last duration */
    uint64_t total;
    uint32_t threshold;
    uint32_t hist[3];        /* < thr, [thr, 2 thr), >= 2 thr */
    uint32_t spare[3];
    uint32_t discarded;
    uint32_t max_intr;
    uint32_t intr_at_entry;  /* the section's interrupt count after exit */
    uint32_t intr_none;
    uint32_t intr_1_4;
    uint32_t intr_more;
    uint32_t spare2;
};

struct latency_profile_snap {
    uint64_t start_us;       /* after stop: the elapsed time */
    uint32_t ctr[5];         /* after stop: the increases */
};

/* Opens and closes profile point id (0-102). */
void latency_profile_enter(uint32_t id);
void latency_profile_exit(uint32_t id);
void latency_profile_reset(uint32_t id);

/* Prepares the profile records and registers the WMI commands; the soc
 * attach runs it once. */
void latency_profile_init(void);
/* Non-zero once latency_profile_init has run. */
uint32_t latency_profile_ready(void);
void latency_profile_start(void);
void latency_profile_stop(void);
void profile_report(void);

/* Handler of WMI 0x10001-0x10004, and the table that registers it. */
struct wmi_dispatch_tbl;
const wmi_dispatch_tbl *latency_profile_wmi_tbl_get(void);
void latency_profile_wmi_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);

/* The five device counters of the report. */
uint32_t latency_profile_pdev_ctr_a(wal_pdev *pdev);
uint32_t latency_profile_pdev_ctr_b(wal_pdev *pdev);
uint32_t latency_profile_pdev_ctr_c(wal_pdev *pdev);
uint32_t latency_profile_soc_ctr_a(void);
uint32_t latency_profile_soc_ctr_b(void);

/* What the host's statistics report carries: the six configuration
 * words (on, enabled count, elapsed or start time, three device
 * counters), a profile's 32-byte name ("prof_<id>", zero-padded; an id
 * past the table gives an empty name), and the report's reset: the
 * snapshot cleared and profiling on. */
#define LATENCY_PROFILE_CFG_WORDS 6u
#define LATENCY_PROFILE_NAME_BYTES 32u
void latency_profile_cfg_words(uint32_t out[LATENCY_PROFILE_CFG_WORDS]);
void latency_profile_name(uint32_t id, char out[LATENCY_PROFILE_NAME_BYTES]);
void latency_profile_report_reset(void);

/* State, for tests and dumps. */
latency_profile_rec *latency_profile_rec_get(uint32_t id);
uint32_t latency_profile_on(void);
const latency_profile_snap *latency_profile_snap_get(void);
