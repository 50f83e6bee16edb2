/*
 * The scheduler as the "WLAN_SCHED0" thread calls it.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Serves one scheduler signal; arg is the row's argument (the bit). */
uint32_t sched_algo_sig_dispatch(void *arg, uint32_t flags);
/* The scheduler's park rendezvous (bit 59 of "WLAN_SCHED0"). */
uint32_t sched_park_handler(void *arg);
cmnos_msg_call_fn_t sched_thread_msg_handler_get(uint32_t msg_id);

/* ---- soc and pdev attach ------------------------------------------------------ */

struct wal_soc;
struct wal_pdev;

/* The scheduler's soc context. */
void *wal_sched_soc_init(wal_soc *soc);
/* The scheduler's pdev context. */
void *wal_sched_pdev_attach(wal_pdev *pdev);

/* The TQM command-queue record of each MAC on each chip of the group:
 * this chip's records are created by the scheduler's pdev attach. */
#define SCHED_TQM_CMDQ_MACS 2u
#define SCHED_TQM_CMDQ_CHIPS 4u
struct sched_tqm_cmdq_info {
    uint32_t mac_id;
    uint32_t chip_id;
};
extern sched_tqm_cmdq_info *g_sched_tqm_cmdq_info[SCHED_TQM_CMDQ_MACS][SCHED_TQM_CMDQ_CHIPS];
