/*
 * The per-AC air-time estimate's arithmetic: the OBSS share of a CCA
 * sample and its 15-sample window, the non-Wi-Fi share, the reset of the
 * channel-latency calibration on a large OBSS change, the payload ratio
 * of a busy share with its overhead, the latency-based share, and the
 * ordering that keeps a lower-priority AC's estimate from passing a
 * higher one's.  Every share over no cycles is 0 and every estimate is
 * at most 100.
 */
#pragma once

#include <cstdint>

#define PMLO_ACS 4u
#define PMLO_OBSS_WINDOW 15u

struct pmlo_obss_window {
    uint16_t sample[PMLO_OBSS_WINDOW];
    uint16_t prev_avg;
    uint16_t avg;
    uint32_t sum;
    uint16_t avg_fill; /* the average while the window fills */
    uint8_t count;
    uint8_t pos;
};

/* Others' receive share of a sample: (all-frames - own) x 100 / cycles,
 * 0 when the all-frames time is below the own or no cycles passed. */
uint32_t pmlo_obss_sample(uint32_t pre_rx, uint32_t my_rx, uint32_t cycles);
/* (busy - (all-frames + transmit)) x 100 / cycles when busy exceeds the
 * sum, else 0 (0 for no cycles). */
uint32_t pmlo_non_wifi_share(uint64_t busy, uint64_t pre_rx, uint64_t tx, uint64_t cycles);
/* Adds a sample to the window: the average is sum / count while it fills,
 * sum / 15 once full. */
void pmlo_obss_push(pmlo_obss_window *w, uint32_t sample);
/* True when the average moved more than 30 percent from the previous one
 * (never from a previous 0); the previous becomes the current. */
bool pmlo_obss_changed(pmlo_obss_window *w);
/* max((share - overhead) x 100 / share, 0); 0 for a share of 0. */
uint32_t pmlo_payload_ratio(uint32_t share, uint32_t overhead);
/* The effective share of a ratio between 1 and 90 (ratio x share / 100,
 * the rest added to *free_share, at most 100), else the share itself. */
uint32_t pmlo_effective_share(uint32_t ratio, uint32_t share, uint32_t *free_share);
/* The latency-based share of an average channel-access latency (µs). */
uint32_t pmlo_latency_share(uint32_t latency_us);
/* Orders the estimates (AC order best effort, background, video, voice)
 * over the pairs (VO, VI), (VI, BE), (BE, BK), each at most 100. */
void pmlo_order(uint8_t *est, const uint32_t *margin);
