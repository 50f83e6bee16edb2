/*
 * Dynamic home-channel scheduling: when a MAC serves two home channels,
 * measure how busy each is while the MAC is on it and move quota towards
 * the busier one every period (2048 ms).
 *
 * One context per MAC, built by the OCM.  The host enables it (command
 * 0x21001), firmware modules may veto it; the virtual-channel manager
 * restarts it whenever the home-channel count changes, the channel manager
 * reports arrivals and departures.  Everything, the timer included, runs on
 * "WLAN RT0".
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/resmgr/resmgr_types.h"

/* resmgr_dyn_sch_ctx.flags */
#define RESMGR_DYN_SCH_F_ACTIVE 0x01u     /* host enabled and nobody vetoes */
#define RESMGR_DYN_SCH_F_HOST_EN 0x02u    /* enabled by the host */
#define RESMGR_DYN_SCH_F_BALANCING 0x04u  /* two home channels being balanced */
#define RESMGR_DYN_SCH_F_SAMPLING 0x08u   /* the MAC is on one of the two */

#define RESMGR_DYN_SCH_PERIOD_MS 2048u
#define RESMGR_DYN_SCH_MAX_MODULE_ID 150u
/* Module id of the host's enable (command 0x21001). */
#define RESMGR_DYN_SCH_HOST_MODULE_ID 151u

/* Statistics of one of the two home channels over a period. */
struct resmgr_dyn_sch_stats {
    uint8_t quota;                    /* current quota, percent */
    uint8_t prev_util;                /* utilisation of the last period, percent */
    uint8_t pad[2];
    uint32_t busy;
    uint32_t total;
    uint32_t time_on_chan;            /* µs */
};

/* One of the two home channels. */
struct resmgr_dyn_sch_chan {
    uint16_t chan_mhz;
    uint16_t band_center_freq2;
    uint32_t dfs;                     /* DFS mark */
};

struct resmgr_dyn_sch_ctx {
    uint8_t flags;                    /* RESMGR_DYN_SCH_F_* */
    uint8_t pad;
    uint16_t period_ms;
    uint32_t cnt_snap[3];             /* CCA counters at arrival */
    uint32_t cnt_epoch;               /* the device's cca_epoch at arrival */
    uint32_t arrive_us;
    cmnos_timer timer;                /* periodic */
    resmgr *rm;
    wlan_ctx *dev;
    resmgr_dyn_sch_stats stats[2];
    resmgr_dyn_sch_chan chan[2];
    uint32_t fw_veto_bmap;            /* one bit per vetoing module */
    wal_pdev *pdev;
    cmnos_thread_blk *timer_blk;      /* thread whose list holds the timer ("WLAN RT0"); null: none */
};

/* The context of pdev's MAC (arena 3): active and host-enabled, no veto. */
resmgr_dyn_sch_ctx *resmgr_dyn_sch_create(resmgr *rm, wal_pdev *pdev);

/* by_fw 0: the host's enable.  by_fw 1: module_id (0-150) vetoes
 * (enable 0) or releases (enable 1). */
void resmgr_dyn_sch_enable(resmgr_dyn_sch_ctx *ctx, uint32_t by_fw, uint32_t enable, uint32_t module_id);
/* Restarts balancing: with two home channels both get the equal split
 * and the period timer starts. */
void resmgr_dyn_sch_restart(resmgr_dyn_sch_ctx *ctx);
/* The MAC arrived on / leaves chan (channel manager). */
void resmgr_dyn_sch_chan_arrive(resmgr_dyn_sch_ctx *ctx, const resmgr_chan *chan);
void resmgr_dyn_sch_chan_depart(resmgr_dyn_sch_ctx *ctx, const resmgr_chan *chan);
/* One period's step (the timer's work; tests call it directly). */
void resmgr_dyn_sch_period(resmgr_dyn_sch_ctx *ctx);

/* Whether it is active and balancing two home channels. */
bool resmgr_dyn_sch_is_balancing(const resmgr_dyn_sch_ctx *ctx);

/* The three CCA counters of the context's MAC (wlan_pdev.cca.counters:
 * CCA busy, transmit and own-BSS receive time), brought up to the MAC's
 * counters and taken back to microseconds, the unit of the elapsed time
 * they are set against; low 32 bits: what arrival and departure sample.
 * Returns the device's cca_epoch (0 when the MAC has no device record):
 * two samples are comparable only when it is the same in both. */
uint32_t resmgr_dyn_sch_read_counters(const resmgr_dyn_sch_ctx *ctx, uint32_t out[3]);
