/*
 * The virtual-channel manager: one list of virtual channels per MAC and the
 * pools of links, virtual channels and their sub-records.
 *
 * The resource manager creates it once during module init
 * (resmgr_vcm_create); vdev start, scan and the offloads then create and
 * delete links (virtual_channel.h), and the resource manager core and the
 * off-channel scheduler read the lists.  Runs on "WLAN RT0"; no lock.
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"
#include "wlan/resmgr/virtual_channel.h"

struct pool_mgr_pool;

/* One MAC's virtual channels. */
struct resmgr_vc_list {
    uint8_t home_chan_count;
    uint8_t flags;
    uint16_t vc_count;
    virtual_chan *cur_vc;         /* the MAC's current virtual channel (channel manager) */
    virtual_chan *head;
    virtual_chan *tail;
    resmgr_vcm *vcm;
    void *pools;                  /* the VCM's pools */
    wal_pdev *pdev;
    uint32_t mac_id;
    uint8_t cur_chain_count;      /* chain count applied to the MAC; 255 none */
    uint8_t in_latency_update;    /* latency-driven quotas being set */
    uint8_t pad[2];
};

/* resmgr_vc_list.flags */
#define RESMGR_VC_LIST_F_DYN_VETO 0x01u   /* dynamic scheduling vetoed by link latencies */

/* The VCM record (arena 3). */
struct resmgr_vcm {
    resmgr_vc_list *lists;        /* one per MAC */
    uint32_t num_macs;
    resmgr *rm;
    wlan_ctx *dev;
    /* (maximum vdevs + 10) entries each */
    pool_mgr_pool *link_pool;
    pool_mgr_pool *link_param_pool;
    pool_mgr_pool *link_chain_pool;
    pool_mgr_pool *link_chan_pool;
    /* min(3 x MACs, maximum vdevs) + 3 entries each */
    pool_mgr_pool *vc_pool;
    pool_mgr_pool *chan_param_pool;   /* the virtual channel's second parameter record */
    pool_mgr_pool *sub_rec_pool;
    pool_mgr_pool *ps_rec_pool;
    uint32_t link_entries;
    uint32_t vc_entries;
};

/* Builds the VCM for dev's MACs (one list per MAC, bound to the MAC's WAL
 * pdev) with pools sized by max_vdevs; called by resmgr_create.  Creation
 * failures stop the image through the pool manager. */
resmgr_vcm *resmgr_vcm_create(resmgr *rm, wlan_ctx *dev, uint32_t max_vdevs);

/* The resource manager's VCM (null before resmgr_create). */
resmgr_vcm *resmgr_vcm_get(resmgr *rm);

/* The MAC's virtual-channel list: the first when the device runs one
 * scheduler for all MACs, else the one whose pdev matches; null otherwise. */
resmgr_vc_list *resmgr_vcm_find_vc(resmgr *rm, wal_pdev *pdev);
/* The same lookup on the VCM itself. */
resmgr_vc_list *resmgr_vcm_list_of(resmgr_vcm *vcm, wal_pdev *pdev);

/* The virtual channel of a channel record in list, or null: MHz 0xFFFF
 * finds nothing; the representative channel's MHz must match; both second
 * centre frequencies nonzero must match unless the PHY mode is 30; the
 * record's DFS bit must equal the virtual channel's DFS mark. */
virtual_chan *resmgr_vcm_find_vc_by_chan(resmgr_vc_list *list, const resmgr_chan *chan);

/* Fills out (at most max entries) with the MAC's home channels {MHz,
 * band_center_freq2, DFS mark} in list order; returns the number of home
 * channels (which may exceed max). */
uint32_t resmgr_vcm_get_link_info(resmgr *rm, wal_pdev *pdev, resmgr_chan *out, uint32_t max);
/* Fills out (at most max) with the MAC's home virtual channels in list
 * order; returns their number. */
uint32_t resmgr_vcm_get_home_vcs(resmgr_vc_list *list, virtual_chan **out, uint32_t max);
/* Home-channel count of the MAC (0 without list). */
uint32_t resmgr_vcm_home_chan_count(resmgr *rm, wal_pdev *pdev);

/* Called by the channel manager when the MAC arrives on vc (null: none):
 * vc becomes the list's current virtual channel and its switch-pending
 * flag is cleared. */
void resmgr_vcm_set_current(resmgr_vc_list *list, virtual_chan *vc);

/* Home-channel count change of a MAC (up nonzero: +1, else -1 unless 0):
 * recomputes channel-time percentages, restarts the dynamic scheduler and,
 * when the count drops to 1, sends the quota-changed event with 100 % and
 * mode 0. */
void resmgr_vc_update_home_chan_info(resmgr_vc_list *list, uint32_t up);
/* Recomputes every virtual channel's channel-time percentage of the MAC
 * and asks the OCS for a quota recalculation. */
void resmgr_vc_update_chan_time_pct(resmgr_vc_list *list);
