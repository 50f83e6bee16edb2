/*
 * The coex scheduler as the managers call it (see wal_coex_main.h), and
 * the weight-group application.
 *
 * The scheduler runs no BT or WLAN intervals: it counts each request and
 * holds the weight group the system update selected, as a fixed interval
 * does.  Runs on the coex owner thread.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_sched"

#include <cstdint>

#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

#define WAL_COEX_REASON_FIXED 5u

namespace {

uint32_t g_requests;

}  // namespace

uint32_t WAL_COEX_SCHEDULER(wal_coex_mac_state *ms, uint32_t request, uint32_t duration, uint32_t period)
{
    (void)request;
    (void)duration;
    (void)period;
    g_requests++;
    const wal_coex_dev *d = wal_coex_dev_get();
    if (ms == nullptr || d == nullptr || ms->mac_id != wal_coex_mac())
        return 0;
    /* No intervals run: the weight group the system update selected holds
     * as a fixed interval's does. */
    if (d->wght_group < WAL_COEX_WGHT_GROUPS)
        wal_coex_weight_group_apply(d->wght_group, WAL_COEX_REASON_FIXED);
    return 0;
}

void wal_coex_sched_req(wal_coex_mac_state *ms, uint32_t request) { WAL_COEX_SCHEDULER(ms, request, 0, 0); }

void wal_coex_scheduler_kick(wal_coex_mac_state *ms) { wal_coex_sched_req(ms, 0); }

uint32_t wal_coex_sched_requests(void) { return g_requests; }

uint32_t wal_coex_sleep_vote_get(uint32_t mac)
{
    const wal_coex_vote_rec *r = wal_coex_vote_get(mac);
    return r != nullptr && r->reason_bm != 0 ? 1u : 0u;
}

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
    wal_coex_set_weights(group, reason);
    w->cur_group = (uint8_t)group;
    w->reason = (uint8_t)reason;
    w->applies++;
}
