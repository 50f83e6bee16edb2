/*
 * The coex scheduler, the system update and the sleep votes as the
 * managers call them (see wal_coex_main.h).
 *
 * The scheduler takes no request: it counts it and returns.  The system
 * update answers the MAC's status only: whether coex is needed on the MAC
 * (no algorithm, share, weight group or chain is recomputed).  A sleep vote is recorded per MAC; no MAC power state
 * follows from it.  All run on the coex owner thread.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_sched"

#include <cstdint>

#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"

#define WAL_COEX_SYS_NOT_RUNNING 0u
#define WAL_COEX_SYS_NO_2G 1u
#define WAL_COEX_SYS_NEEDED 3u
#define WAL_COEX_SYS_MAC_INACTIVE 5u
#define WAL_COEX_MAC_ACTIVE 2u

namespace {

uint32_t g_requests;
uint32_t g_votes[WAL_COEX_NUM_MACS];

}  // namespace

uint32_t WAL_COEX_SCHEDULER(wal_coex_mac_state *ms, uint32_t request, uint32_t duration, uint32_t period)
{
    (void)ms;
    (void)request;
    (void)duration;
    (void)period;
    g_requests++;
    return 0;
}

void wal_coex_sched_req(wal_coex_mac_state *ms, uint32_t request) { WAL_COEX_SCHEDULER(ms, request, 0, 0); }

void wal_coex_scheduler_kick(wal_coex_mac_state *ms) { wal_coex_sched_req(ms, 0); }

uint32_t wal_coex_sched_requests(void) { return g_requests; }

uint32_t COEX_SYSTEM_UPDATE(wal_coex_mac_state *ms, uint32_t stimulus)
{
    (void)stimulus;
    wal_coex_dev *d = wal_coex_dev_get();
    if (ms == nullptr || d == nullptr)
        return WAL_COEX_SYS_MAC_INACTIVE;
    if (ms->mac_id < WAL_COEX_NUM_MACS)
        d->coex_needed[ms->mac_id] = 0;
    if (whal_coex_log_enable_get() == 0)
        return WAL_COEX_SYS_NOT_RUNNING;
    if (ms->activity != WAL_COEX_MAC_ACTIVE)
        return WAL_COEX_SYS_MAC_INACTIVE;
    if ((d->cfg_state.state & WAL_COEX_CFG_ON_CHAINS) != 0)
        return WAL_COEX_SYS_NEEDED;
    uint8_t rec[12];
    wal_coex_wlan_summary_build(rec);
    return rec[11] != 0 ? WAL_COEX_SYS_NEEDED : WAL_COEX_SYS_NO_2G;
}

void WAL_COEX_SLEEP(uint32_t mac, uint32_t vote, uint32_t reason1, uint32_t reason2)
{
    (void)reason1;
    (void)reason2;
    if (mac < WAL_COEX_NUM_MACS)
        g_votes[mac] = vote;
}

uint32_t wal_coex_sleep_vote_get(uint32_t mac) { return mac < WAL_COEX_NUM_MACS ? g_votes[mac] : 0u; }

void wal_coex_send_group_prio(uint32_t id1, uint32_t p1, uint32_t id2, uint32_t p2)
{
    const uint8_t ids[2] = {(uint8_t)id1, (uint8_t)id2};
    const uint8_t prios[2] = {(uint8_t)p1, (uint8_t)p2};
    wal_mci_send_group_prio_config(2, ids, prios);
}

void wal_coex_weight_group_apply(uint32_t group, uint32_t reason)
{
    wal_coex_wght_block *w = wal_coex_wght_get();
    if (w == nullptr)
        return;
    w->cur_group = (uint8_t)group;
    w->reason = (uint8_t)reason;
    w->applies++;
}
