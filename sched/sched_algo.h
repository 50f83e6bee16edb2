/*
 * The scheduler as the "WLAN_SCHED0" thread calls it.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"
#include "sched/sched_algo_trigger.h"

/* Serves one scheduler signal; arg is the row's argument (the bit). */
uint32_t sched_algo_sig_dispatch(void *arg, uint32_t flags);
/* The scheduler's park rendezvous (bit 59 of "WLAN_SCHED0"). */
uint32_t sched_park_handler(void *arg);
cmnos_msg_fn_t sched_thread_msg_handler_get(uint32_t msg_id);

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
struct wal_tqm_cmdq;
#define SCHED_TQM_CMDQ_ID 0u
#define SCHED_TQM_THREAD 8u
struct sched_tqm_cmdq_info {
    uint32_t mac_id;
    uint32_t chip_id;
    wal_tqm_cmdq *cmdq;
};
extern sched_tqm_cmdq_info *g_sched_tqm_cmdq_info[SCHED_TQM_CMDQ_MACS][SCHED_TQM_CMDQ_CHIPS];

/* ---- vdevs ---------------------------------------------------------------------- */

struct wal_vdev;

/* The scheduler's per-vdev init, the last step of vdev attach. */
void sched_algo_vdev_init(wal_vdev *vdev);
/* How often it ran and for which vdev last (tests, dumps). */
struct sched_algo_vdev_rec {
    uint32_t count;
    wal_vdev *last;
};
const sched_algo_vdev_rec *sched_algo_vdev_rec_get(void);
void sched_algo_vdev_rec_reset(void);

/* ---- TIDs ------------------------------------------------------------------------- */

struct wal_tid;

/* The scheduler's set-up of a new TID (under the peer's lock). */
void sched_algo_tid_init(wal_tid *tid);
/* How often it ran and for which TID last (tests, dumps). */
struct sched_algo_tid_rec {
    uint32_t count;
    wal_tid *last;
};
const sched_algo_tid_rec *sched_algo_tid_rec_get(void);
void sched_algo_tid_rec_reset(void);

/* ---- triggers, rounds and TID registration -------------------------------------------- */

struct sched_txq_ctxt;

/* A scheduling round on a transmit-queue context for the sources in
 * source (SCHED_SRC_*).  It records the round; it picks no users and
 * dispatches no schedule command. */
void sched_algo_run_scheduler(sched_txq_ctxt *txq, uint32_t source);
/* The rounds recorded, oldest first (the last 32), and how many ran. */
struct sched_algo_round_rec {
    sched_txq_ctxt *txq;
    uint32_t txq_id;
    uint32_t source;
};
#define SCHED_ROUND_RECS 32u
uint32_t sched_algo_round_count(void);
const sched_algo_round_rec *sched_algo_round_at(uint32_t i);
void sched_algo_round_rec_reset(void);

/* Registers a TID with the scheduler: sets its registered bit (state bit
 * 0) and scheduled mark, counts it on its transmit queue and its peer, and
 * arms the idle sweep when it is not armed.  Nothing for a TID registered
 * already. */
void sched_algo_tid_register(wal_tid *tid);
/* Takes a registered TID out (reason: 1 the idle sweep): clears what the
 * registration set.  Nothing for a TID not registered. */
void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason);
#define SCHED_UNREG_IDLE 1u
#define SCHED_UNREG_FREE 2u /* the TID is being freed */

/* ---- special queues ----------------------------------------------------------------- */

struct wal_pdev;
/* Removes an uplink TID (25-28) from the scheduler's special-queue table. */
void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid);
/* How often it ran and for which TID last (tests, dumps). */
struct sched_algo_special_rec {
    uint32_t count;
    wal_tid *last;
};
const sched_algo_special_rec *sched_algo_special_rec_get(void);
void sched_algo_special_rec_reset(void);

/* ---- peer deletion ------------------------------------------------------------ */

struct wal_peer;
/* Releases the scheduler's state of a deleting peer ("WLAN_SCHED0"). */
void sched_algo_peer_detach(wal_peer *peer);
/* How often it ran (tests, dumps). */
uint32_t sched_algo_peer_detach_count(void);

/* Suspends (mask: the scheduling kinds held) and resumes the pdev's
 * scheduling on "WLAN_SCHED0"; recorded (tests, dumps). */
void sched_algo_pdev_suspend(void *pdev, uint32_t mask);
void sched_algo_pdev_resume(void *pdev, uint32_t mask);
struct sched_algo_pdev_susp_rec {
    uint32_t suspends;
    uint32_t resumes;
    uint32_t last_mask;
    void *last_pdev;
};
sched_algo_pdev_susp_rec *sched_algo_pdev_susp_get(void);
