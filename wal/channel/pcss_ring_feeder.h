/*
 * The PCSS capture ring feeder: keeps the PHY's capture rings supplied with
 * fresh host buffers from the direct-DMA input ring and moves the buffers
 * the capture engine filled to the direct-DMA output ring.
 *
 * One feeder lives in each direct-DMA ring object and serves one to three
 * capture rings.  Everything here runs on the pdev's real-time thread; the
 * busy flag covers a pass.  A feeder with no capture ring or more than
 * three is left alone by every operation.
 */
#pragma once

#include <cstdint>

struct ring_if;
struct phyrf_phy_ctx;

#define PCSS_FEEDER_MAX_RINGS 3u
#define PCSS_FEEDER_HIST 32u

/* Results of pcss_ring_feeder_prime. */
#define PCSS_FEED_OK 0
#define PCSS_FEED_DONE_ALREADY 11
#define PCSS_FEED_SHORT 15

/* Per capture ring: passes; reaps that found nothing completed; reaps
 * without fresh buffers; reaps without output-ring room; elements moved;
 * history index and the low 32 bits of the time at the start of passes. */
struct pcss_feeder_stats {
    uint32_t passes;
    uint32_t nothing;
    uint32_t no_fresh;
    uint32_t no_room;
    uint32_t moved;
    uint32_t hist_idx;
    uint32_t hist[PCSS_FEEDER_HIST];
};
static_assert(sizeof(pcss_feeder_stats) == 38 * 4, "38 words per capture ring");

typedef uint32_t (*pcss_feeder_done_fn)(void *arg, uint32_t count);

struct pcss_ring_feeder {
    ring_if *in_ring;
    ring_if *out_ring;
    phyrf_phy_ctx *phy;
    uint32_t phy_id;
    uint64_t *staging[PCSS_FEEDER_MAX_RINGS];
    pcss_feeder_done_fn done_cb;
    void *done_arg;
    uint32_t ring_id[PCSS_FEEDER_MAX_RINGS];
    uint32_t live[PCSS_FEEDER_MAX_RINGS];
    uint32_t parked[PCSS_FEEDER_MAX_RINGS];
    uint32_t posted[PCSS_FEEDER_MAX_RINGS];
    uint32_t num_rings;
    uint32_t busy;
    uint32_t in_sync;
    uint32_t pending_stale;
    uint32_t mode;
    uint8_t staged[PCSS_FEEDER_MAX_RINGS];
    pcss_feeder_stats stats[PCSS_FEEDER_MAX_RINGS];
};

/* The size value S of a capture ring id (it has S + 1 slots). */
uint32_t pcss_ring_size(uint32_t ring_id);

/* A pass over the capture rings; the done callback's result when elements
 * were moved, else 0. */
uint32_t pcss_ring_feeder_handle_ipc(pcss_ring_feeder *f);
/* The initial feed: 0 fed now, 15 the last ring lacked elements, 11 it
 * was fed already. */
int pcss_ring_feeder_prime(pcss_ring_feeder *f);
void pcss_ring_feeder_discard_stale(pcss_ring_feeder *f);
void pcss_ring_feeder_suspend(pcss_ring_feeder *f);
void pcss_ring_feeder_resume(pcss_ring_feeder *f);
/* event 0 before a reap, 1 after, 2 the initial feed. */
void pcss_ring_status_print(pcss_ring_feeder *f, uint32_t i, uint32_t value, uint32_t event);
/* The capture debug flag of pcss_ring_status_print. */
void pcss_ring_debug_set(uint32_t on);
