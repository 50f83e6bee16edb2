/*
 * ESP air-time fraction estimation.
 *
 * Every sample period (WAL pdev parameter 72, ms) the pdev's scheduler
 * thread adds the differences of the MAC's CCA counters (cycles, CCA
 * busy, receive, transmit) to its sums and each AC queue's registered-TID
 * count to its AC record; every report period (parameter 71, s) it turns
 * the sums into one 8-bit estimated air-time fraction per AC, packed byte
 * i for AC i (best effort, background, video, voice), and hands the word
 * to the pdev's ESP update (wal_pdev_set_esp_info), which the beacons'
 * ESP element carries.  The parameters reach the thread as messages 112
 * and 113.  A counter that wrapped between two readings gives its 32-bit
 * difference; a share over no cycles, no samples or no elapsed time is 0.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

#define ESP_ACS 4u
#define ESP_REPORT_PERIOD_MSG_ID 112u
#define ESP_SAMPLE_PERIOD_MSG_ID 113u
#define ESP_SAMPLE_PERIOD_DFLT_MS 50u

struct esp_ac_rec {
    uint32_t air_time_us; /* AC air time since the last report */
    uint16_t tid_count_sum;
    uint16_t pad;
    uint32_t pad2[2];
};

struct esp_ctxt {
    wal_pdev *pdev;
    uint16_t report_period_ms;
    uint16_t sample_period_ms;
    uint16_t free_pct;
    uint16_t others_pct;
    uint64_t last_report_us;
    uint32_t last[6]; /* cycles, busy, receive, transmit, 0, own receive */
    uint64_t sum_cycles, sum_busy, sum_rx, sum_tx;
    cmnos_timer report_timer;
    cmnos_timer sample_timer;
    esp_ac_rec ac[ESP_ACS];
    uint16_t samples;
    uint16_t setting[3]; /* parameters 73, 74, 75 */
    uint32_t include;
    uint32_t reports;
};

struct esp_cfg {
    uint8_t free_threshold; /* 20 */
    uint8_t others_divisor; /* 3 */
    uint16_t tid_limit;     /* 250 */
    double weight;          /* 0.9 */
};
extern esp_cfg g_esp_cfg;

/* The ESP context of a pdev (null without a scheduler context). */
esp_ctxt *esp_ctxt_get(wal_pdev *pdev);

/* new - old of a 32-bit counter, (0xFFFFFFFF - old) + new when it wrapped. */
uint32_t esp_counter_delta(uint32_t old_v, uint32_t new_v);
/* sum x 100 / samples, 0 when either is 0. */
uint32_t esp_pct_of_samples(uint32_t sum, uint32_t samples);
/* ((air x 100) / (a + 100)) x 100 / (now - last): 0 for no air time or
 * no elapsed time. */
uint32_t esp_air_time_share(uint64_t air_time_us, uint32_t a, uint64_t now_us, uint64_t last_us);
/* The free and others' percentages of the sums. */
void esp_channel_pct(uint64_t cycles, uint64_t busy, uint64_t tx, uint16_t *free_pct, uint16_t *others_pct);
/* One AC's 8-bit value (at most 255: a value above 100 comes only from
 * the weighted formula and is capped at 100). */
uint32_t esp_ac_value(uint32_t free_pct, uint32_t others_pct, uint32_t share, uint32_t a);

void esp_timers_init(esp_ctxt *esp);
void esp_sample_timer(cmnos_timer *timer, uint32_t arg);
void esp_report_timer(cmnos_timer *timer, uint32_t arg);
/* The WAL parameter handler's senders (messages 112 and 113 to the pdev's
 * scheduler thread): 1 sent. */
uint32_t esp_report_period_set(wal_pdev *pdev, uint32_t period_ms, uint32_t include);
uint32_t esp_sample_period_set(wal_pdev *pdev, uint32_t period_ms);
void esp_report_period_msg(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t flags);
void esp_sample_period_msg(void *arg, uint64_t pdev, uint32_t period_ms, uint32_t unused);
/* Parameters 73-75: 0 stored, 3 no context or not one of them. */
uint32_t esp_setting_set(wal_pdev *pdev, uint32_t id, uint32_t value);
