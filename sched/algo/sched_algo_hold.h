/*
 * TID hold decisions: whether a round keeps a TID (or all users of a
 * multi-user decision) back so that more data accumulates.  They read the
 * TIDs' queue depth, kind and last activity and run on "WLAN_SCHED0".
 */
#pragma once

#include <cstdint>

struct wal_tid;
struct sch_result;

struct sched_hold_cfg {
    uint8_t enable;             /* default 1 */
    uint32_t thresh_us;         /* age threshold, default 500 */
    uint32_t thresh_pending_us; /* with queue-manager frames pending, default 500 */
    uint32_t depth_limit;       /* frames, default 1000 */
    uint32_t hold_target;       /* frames that end the hold, default 64 */
    uint32_t su_counts[4];      /* hold-asked, target reached, aged, held */
    uint32_t mu_counts[3];      /* held, all asked, all aged */
};
extern sched_hold_cfg g_sched_hold_cfg;

/* 1 to hold tid back this round (SU). */
uint32_t sched_algo_su_hold_check(const wal_tid *tid);
/* 1 to hold all users of a multi-user decision back: neither all its
 * users ask for a hold nor all are older than the threshold (500 us, +500
 * for two users, +1000 for more). */
uint32_t sched_algo_mu_hold_check(const sch_result *res);
/* The decision of res: 0 with the feature off; the SU form for one user
 * of kind other than 1, the MU form otherwise. */
uint32_t sched_algo_tid_hold_check(const sch_result *res);
