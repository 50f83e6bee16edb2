/*
 * The off-channel manager (OCM): per device, it keeps one off-channel
 * scheduler instance and one dynamic home-channel scheduler per MAC, and
 * the pools every scheduler instance takes its channel requests,
 * allocations and windows from.
 *
 * resmgr_create builds it once on "WLAN RT0" during module init; it lives
 * for the life of the image.  The schedulers read and write it on
 * "WLAN RT0" only.
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"
#include "wlan/wlan_dev.h"

struct pool_mgr_pool;

/* Pool sizes: allocations by vdev count, requests by the device's maximum
 * vdevs. */
#define RESMGR_OCM_ALLOC_COUNT(vdevs) ((vdevs) + 5u)
#define RESMGR_OCM_CHREQ_COUNT(max_vdevs) (15u + 3u * (max_vdevs))
/* Bytes the allocation pools take per entry (logged at creation). */
#define RESMGR_OCM_ALLOC_BYTES_PER_ENTRY 40u

struct resmgr_ocm {
    uint8_t req_id;                   /* the next request's req_id (wraps at 8 bits) */
    uint8_t pause_req_bits;           /* one per MAC; cleared when the OCS acknowledges */
    uint8_t pad[2];
    resmgr_ocs *ocs[WLAN_NUM_MACS];   /* in MAC order */
    pool_mgr_pool *alloc_pool;        /* channel allocations */
    pool_mgr_pool *win_pool;          /* allocation windows */
    pool_mgr_pool *chreq_pool;        /* resmgr_chreq */
    pool_mgr_pool *chan_pool;         /* a request's channel record */
    pool_mgr_pool *sched_pool;        /* schedule entries */
    pool_mgr_pool *param_pool;        /* pending-parameter records */
    resmgr_dyn_sch_ctx *dyn_sch[WLAN_NUM_MACS];
    resmgr *rm;
    uint32_t one;                     /* 1 at creation */
    uint32_t paused;                  /* 1: no recomputation, no channel switch */
    pool_mgr_pool *prio_list_pool;    /* per-allocation priority-list arrays */
};

/* Builds the OCM of rm for num_vdevs vdevs: pools, then one scheduler
 * instance and one dynamic-scheduler context per MAC, in MAC order. */
resmgr_ocm *resmgr_ocm_create(resmgr *rm, uint32_t num_vdevs);

/* The instance of MAC i (null out of range). */
resmgr_ocs *resmgr_ocm_ocs_of_mac(const resmgr_ocm *ocm, uint32_t mac);

/* The minimum catch-up duration the configuration gives a MAC of band bits
 * (bit 0 band 0, bit 1 band 1): band 0, band 1, the smaller of both, or 0
 * when neither is set (the instance keeps its value). */
uint32_t resmgr_ocm_min_cat_dur_for_bands(const resmgr *rm, uint32_t band_bits);
