/*
 * TID hold decisions (see sched_algo_hold.h).  The age of a TID is the
 * time since its last activity stamp (the pdev TSF, microseconds).  The
 * short-PPDU history and the queue manager's pending frames are not kept,
 * so neither lowers a hold here.
 */
#include "sched/sched_algo_hold.h"

#include "sched/sched_algo_cmd.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_tid_acct.h"

namespace {

const sched_hold_cfg k_hold_default = {1, 500, 500, 1000, 64, {}, {}};

uint32_t age_us(const wal_tid *tid)
{
    const qcache_peer *e = tid->owner;
    wal_pdev *pdev = e != nullptr && e->peer != nullptr ? e->peer->pdev : nullptr;
    const uint32_t now = pdev != nullptr ? (uint32_t)wal_pdev_get_global_tsf64(pdev) : 0u;
    return now - tid->last_activity_us;
}

bool data_tid(const wal_tid *tid) { return WAL_TID_NO(tid) <= WAL_NON_QOS_TID; }
/* Kind 1 in the scheduler word's bits 23-25. */
bool kind1(const wal_tid *tid) { return ((tid->sched_word >> 23) & 7u) == 1u; }

}  // namespace

sched_hold_cfg g_sched_hold_cfg = k_hold_default;

void sched_algo_hold_cfg_reset(void) { g_sched_hold_cfg = k_hold_default; }

uint32_t sched_algo_su_hold_check(const wal_tid *tid)
{
    sched_hold_cfg &c = g_sched_hold_cfg;
    if (tid == nullptr)
        return 0;
    if (c.enable && (tid->flags & WAL_TID_F_BIT2)) {
        c.su_counts[0]++;
        return 0;
    }
    if (!data_tid(tid) || kind1(tid))
        return 0;
    const uint32_t frames = tx_send_tid_queue_depth(const_cast<wal_tid *>(tid), 0);
    if (frames >= c.hold_target) {
        c.su_counts[1]++;
        return 0;
    }
    if (age_us(tid) >= c.thresh_us) {
        c.su_counts[2]++;
        return 0;
    }
    if (frames < c.depth_limit) {
        c.su_counts[3]++;
        return 1;
    }
    return 0;
}

uint32_t sched_algo_mu_hold_check(const sch_result *res)
{
    sched_hold_cfg &c = g_sched_hold_cfg;
    const uint32_t n = res != nullptr ? res->num_users : 0u;
    if (n == 0 || n > SCHED_MAX_USERS || res->user_tidq[0] == nullptr)
        return 0;
    const uint32_t thresh = c.thresh_us + (n == 2 ? 500u : n > 2 ? 1000u : 0u);
    uint32_t asked = 0, aged = 0, all = 0;
    for (uint32_t i = 0; i < n && i < 32; i++) {
        const wal_tid *t = res->user_tidq[i];
        all |= 1u << i;
        if (t == nullptr)
            continue;
        if (t->flags & WAL_TID_F_BIT2)
            asked |= 1u << i;
        if (age_us(t) >= thresh)
            aged |= 1u << i;
    }
    const wal_tid *first = res->user_tidq[0];
    if (!data_tid(first) || kind1(first))
        return 0;
    if (asked == all) {
        c.mu_counts[1]++;
        return 0;
    }
    if (aged == all) {
        c.mu_counts[2]++;
        return 0;
    }
    c.mu_counts[0]++;
    return 1;
}

uint32_t sched_algo_tid_hold_check(const sch_result *res)
{
    if (!g_sched_hold_cfg.enable || res == nullptr || res->num_users == 0 || res->user_tidq[0] == nullptr)
        return 0;
    const wal_tid *first = res->user_tidq[0];
    if (res->num_users == 1 && !kind1(first))
        return sched_algo_su_hold_check(first);
    if (res->num_users > 1 && kind1(first))
        return 0;
    return sched_algo_mu_hold_check(res);
}
