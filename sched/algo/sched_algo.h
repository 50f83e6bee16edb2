/*
 * The scheduler as the "WLAN_SCHED0" thread calls it.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"
#include "sched/sched_algo_compl.h"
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
/* The scheduler's pdev context (sched_algo.cpp), called by the WAL pdev
 * attach. */
void *sched_algo_pdev_attach(wal_pdev *pdev);
/* Settings the attach reads: the four user limits (default 4 each),
 * lowered to pdev parameter 123 when it is smaller. */
#define SCHED_ATTACH_USER_LIMITS 4u
#define SCHED_PDEV_PARAM_USER_CAP 123u
struct sched_attach_cfg {
    uint8_t user_limit[SCHED_ATTACH_USER_LIMITS];
};
extern sched_attach_cfg g_sched_attach_cfg;
/* What the last attach of a pdev's MAC set up. */
struct sched_attach_rec {
    uint32_t attach_ms;
    uint8_t user_limit[SCHED_ATTACH_USER_LIMITS];
};
const sched_attach_rec *sched_algo_attach_rec_get(const wal_pdev *pdev);
/* The pdev's scheduler setting (WAL pdev parameter 94): the scheduling
 * policy of the four access-category queues (0-3), 1 round robin or 2
 * QoS; any other value is refused with an error log and changes nothing.
 * Every queue keeps its policy until a round of its own finds no command
 * of it in flight; that round, on "WLAN_SCHED0", takes the new one.  A
 * TID is on the lists of both policies while it is registered, so a
 * switch moves nothing.  1 when taken, 0 when refused. */
#define SCHED_PDEV_PARAM_POLICY 94u
uint32_t sched_pdev_param_set(wal_pdev *pdev, uint32_t value);
/* The policy the access-category queues are to take (0 before the first
 * setting). */
uint32_t sched_pdev_param_policy(const wal_pdev *pdev);
/* Signals 7 (uplink report ring) and 10 (CBF MIMO control) of
 * "WLAN_SCHED0"; the signal-7 runs (tests, dumps). */
#define SCHED_SIG_UL_REPORT 7u
#define SCHED_SIG_CBF 10u
uint32_t sched_algo_ul_report_sig_count(void);
/* The descriptor-credit pools, the pools of user records, commands and
 * parameter records, and the ring contexts over the transmit path's
 * schedule-command rings (which must exist) of a context the pdev attach
 * creates. */
struct sched_pdev_ctxt;
void sched_algo_pdev_pools_attach(wal_pdev *pdev, sched_pdev_ctxt *ctx);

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
/* The scheduler's TQM command queue of the pdev's MAC, or null. */
wal_tqm_cmdq *sched_algo_tqm_cmdq(wal_pdev *pdev);

/* ---- vdevs ---------------------------------------------------------------------- */

struct wal_vdev;

/* The scheduler's per-vdev init, the last step of vdev attach. */
void sched_algo_vdev_init(wal_vdev *vdev);

/* ---- TIDs ------------------------------------------------------------------------- */

struct wal_tid;

/* The scheduler's set-up of a new TID (under the peer's lock): its
 * transmit queue and fresh scheduler times. */
void sched_algo_tid_init(wal_tid *tid);

/* Asks the scheduler to send num_frames frames of a paused TID with
 * flags: 0 when it takes the send, after a round on the TID's queue; 1
 * for a TID on its queue's list already or without a queue
 * (sched_algo_send_n.cpp). */
uint32_t sched_algo_tid_send_n(wal_tid *tid, uint32_t num_frames, uint32_t flags);

/* ---- triggers, rounds and TID registration -------------------------------------------- */

struct sched_txq_ctxt;

/* A scheduling round on a transmit-queue context for the sources in
 * source (SCHED_SRC_*): while the queue has command space, each pass asks
 * the context's policy for a decision and dispatches it as a schedule
 * command.  The entry (sched_algo_run_entry.cpp) hands every request to
 * the round (sched_algo.cpp), also one that a guard ends. */
void sched_algo_run_scheduler(sched_txq_ctxt *txq, uint32_t source);
void sched_algo_run_round(sched_txq_ctxt *txq, uint32_t source);

/* Registers a TID with the scheduler: a TID with frames pending (or an
 * uplink TID, or any TID of a single-list context) goes on its peer's list
 * of TIDs with work and, unless registered already, on its context's TID
 * list, with its registered bit (state bit 0) and scheduled mark, counted
 * on its transmit queue and its peer; the idle sweep is armed when it is
 * not.  A TID marked for delete is refused with an error trace; a TID of a
 * peer suspended for migration is marked to register again. */
void sched_algo_tid_register(wal_tid *tid);
/* Takes a TID out (reason: 1 the idle sweep, a suspension or a request,
 * 2 the TID is freed, 3 it is paused): off its context's list (the last
 * one off stops the context's timer) and its peer's list, clearing what
 * the registration set, and stamps the unregister time.  Reason 3 marks
 * the TID paused, registered or not.  A TID of a peer suspended for a
 * migration stays registered: only its deferred bits are marked (19, and
 * 20 for reason 3).  A TID of transmit queue 12 asks for a flush of its
 * hardware queue. */
void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason);
#define SCHED_UNREG_IDLE 1u
#define SCHED_UNREG_FREE 2u /* the TID is being freed */
#define SCHED_UNREG_PAUSE 3u
#define SCHED_TXQ_HWQ_FLUSH 12u
/* Takes the TID off its peer's list of TIDs with work, with two trace
 * records. */
void sched_algo_tid_empty_notify(wal_tid *tid);

/* ---- special queues ----------------------------------------------------------------- */

struct wal_pdev;
/* Removes an uplink TID (25-28) from the scheduler's special-queue table,
 * which is not kept (sched_algo_special.cpp). */
void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid);

/* ---- peer deletion ------------------------------------------------------------ */

/* sched_algo_peer_delete releases the scheduler's state of a deleting
 * peer (sched_algo_req.h). */

/* The pdev suspend and resume are sched_algo_compl.h's. */

/* ---- peer synchronisation ------------------------------------------------------------ */

struct wal_peer;
typedef void (*sched_algo_sync_done_t)(void *ctx);
/* Synchronises a peer with the scheduler of thread (remove: the peer
 * leaves it) and runs done(ctx).  The scheduler keeps no per-peer state
 * that needs the synchronisation here: done runs at once on the caller's
 * thread (sched_algo_peer_sync.cpp). */
void sched_algo_peer_sync(uint32_t thread, wal_peer *peer, sched_algo_sync_done_t done, void *ctx, uint32_t remove);
/* Takes the peer out of the scheduler of pdev (a peer that came to the
 * pdev by a move and must start afresh there): its synchronisation with
 * the pdev's scheduler thread with removal; the reason is not read. */
struct wal_pdev;
void sched_algo_peer_flush(wal_pdev *pdev, wal_peer *peer, uint32_t reason);
