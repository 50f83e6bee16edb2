/*
 * Thermal throttling: the per-MAC thermal context, the host's throttling
 * configuration, the duty-cycle timer with its level hysteresis, transmit
 * suspend and resume on the scheduler thread and the statistics event.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;
struct wmi_parsed_ent;

#define WAL_THERMAL_LEVELS_MAX 5u
#define WAL_THERMAL_STATS_LEVELS 6u

/* Thread messages, each carrying the pdev in its second word. */
#define WAL_THERMAL_MSG_ID 82u /* first word: kind */
#define WAL_THERMAL_SUSPEND_MSG_ID 83u
#define WAL_THERMAL_RESUME_MSG_ID 84u
#define WAL_THERMAL_STATS_MSG_ID 85u
#define WAL_THERMAL_CHAIN_MSG_ID 86u /* first word: flag */

/* Message 82 kinds. */
#define WAL_THERMAL_KIND_INIT 0u
#define WAL_THERMAL_KIND_ENABLE 1u
#define WAL_THERMAL_KIND_DISABLE 2u
#define WAL_THERMAL_KIND_RESUME 3u
#define WAL_THERMAL_KIND_SUSPEND 4u
#define WAL_THERMAL_KIND_PPDU_TEMP 5u

/* The host's command and event. */
#define WAL_THERMAL_WMI_CMDID 0x1D017u
#define WAL_THERMAL_STATS_EVENTID 0x1D01Au
/* TLV tags: the command's fixed part {pdev_id, enable, dc, dc_per_event,
 * levels} and level {lw, hw, dcoffpercent, prio, put_red_25db}; the
 * statistics event's fixed part {pdev, level, temperature, levels} and
 * level {entered, stayed}. */
#define WAL_THERMAL_TAG_CMD 0x3C4u
#define WAL_THERMAL_TAG_CMD_LEVEL 0x3C5u
#define WAL_THERMAL_TAG_STATS 0x28Du
#define WAL_THERMAL_TAG_STATS_LEVEL 0x28Eu

/* Returned for no pdev and for no qualifying chain. */
#define WAL_THERMAL_NO_PDEV 255
#define WAL_THERMAL_NO_TEMP (-255)

struct wal_thermal_level {
    int32_t lw;
    int32_t hw;
    uint32_t dcoffpercent; /* 0-100 */
    uint32_t prio;
    uint32_t put_red_25db;
};

struct wal_thermal_cfg {
    uint32_t pdev_id;
    uint32_t enable;
    uint32_t dc;          /* duty-cycle period, ms; never 0 once accepted */
    int32_t dc_per_event; /* -1: no statistics events */
    uint32_t num_levels;  /* at most 5 */
};

struct wal_thermal_ctx {
    wal_pdev *pdev;
    uint32_t stats_count;
    int32_t temp;
    uint32_t first_delay;
    cmnos_timer tt_timer;
    uint16_t init_word;
    uint32_t tx_on;
    uint32_t timer_armed;
    uint32_t level_stats[WAL_THERMAL_STATS_LEVELS][2]; /* {entered, stayed} */
    int16_t last_reported_temp;
    uint32_t cur_level;
    wal_thermal_cfg cfg;
    wal_thermal_level levels[WAL_THERMAL_LEVELS_MAX];
    uint32_t five_levels;
    uint32_t chain_temp[4];
    uint32_t ppdu_count;
    uint32_t rearm;    /* re-arm flag: a zero time still arms */
    uint32_t armed_ms; /* the duration of the last arm */
    uint32_t arm_count;
    uint32_t init_done;
    uint32_t test_temp_enable;
    int32_t test_temp; /* the host's per-MAC override */
    uint64_t suspend_us;
    uint64_t resume_us;
    uint32_t opt_work; /* working copy of the option byte */
};

/* The thermal option byte: bit 0 duty cycling on, bit 2 chain-mask
 * reduction instead of scheduler suspend.  The debug switches add logs. */
extern uint8_t wal_thermal_opt;
extern uint32_t wal_thermal_dbg;

/* Allocates the MAC's context and publishes it by MAC id. */
wal_thermal_ctx *wal_thermal_ctx_create(wal_pdev *pdev);
/* The context of a MAC, null before its pdev attach or out of range. */
wal_thermal_ctx *wal_thermal_ctx_get(uint32_t mac_id);
/* Sends the thermal init (message 82, kind 0) to the MAC's thermal
 * thread. */
void wal_thermal_init_request(wal_pdev *pdev);

/* The host's configuration (command 0x1D017) as the WMI parser lays it
 * out: entry 0 at the fixed part's TLV header, entry 1 at the first level
 * record (each behind its own header) with the record count.  0, or 1
 * when refused. */
uint32_t wal_thermal_cmd(const wmi_parsed_ent *tlvs, uint32_t ntlvs);

/* Message handlers (call form: p1 kind or flag, p2 the pdev). */
void wal_thermal_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void thermal_suspend_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void thermal_resume_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_thermal_stats_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_thermal_chain_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

void wal_thermal_pdev_evt_hdlr(void *pdev, void *evt, void *arg);
void wal_thermal_timer_arm(uint32_t ms, wal_pdev *pdev);
void wal_thermal_suspend_dispatch(wal_pdev *pdev);
void wal_thermal_resume_dispatch(wal_pdev *pdev);
/* The duty-cycle timer's handler (argument: the MAC id). */
void wal_thermal_temp_change(cmnos_timer *timer, uint32_t mac_id);
uint32_t wal_thermal_next_level(int32_t temp, uint32_t cur_level, wal_pdev *pdev);
int32_t wal_thermal_last_temp(wal_pdev *pdev);
/* Message 82 kind 5, a PPDU completion: counts it (wrapping after 30) and
 * keeps a new temperature sample (wal_thermal_get_chain_temp) unless it is
 * WAL_THERMAL_NO_TEMP.  The PHY's hardware-mode rule that skips a sample
 * of another MAC is not applied: each MAC reads its own PHY. */
void wal_thermal_ppdu_temp(wal_pdev *pdev);
/* The highest temperature among the chains of the transmit mask (each a
 * signed 16-bit reading, values above 254 ignored); -255 when none
 * qualifies, 255 for no pdev. */
int32_t wal_thermal_get_chain_temp(wal_pdev *pdev);
void wal_thermal_stats_event(wal_pdev *pdev);
/* The per-MAC override the host's thermal unit test sets: while enabled
 * the duty-cycle timer's level selection takes it in place of the chip's
 * reading. */
void wal_thermal_test_temp_set(uint32_t mac_id, uint32_t enable, int32_t temp);
/* The on and off times of a duty-cycle period (64-bit arithmetic, the
 * percentage at most 100). */
uint32_t wal_thermal_on_ms(uint32_t dc, uint32_t dcoffpercent);
uint32_t wal_thermal_off_ms(uint32_t dc, uint32_t dcoffpercent);
