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

/* Registers a TID with the scheduler: sets its registered bit (state bit
 * 0).  Nothing for a TID registered already. */
void sched_algo_tid_register(wal_tid *tid);
/* Takes a registered TID out (reason: the flush flag of the connection
 * pause): clears what the registration set.  Nothing for a TID not
 * registered. */
void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason);
/* Asks the scheduler to send num_frames frames of a paused TID with
 * flags: 0 when it takes the send.  It records the request and answers
 * the record's result (0 unless a test sets another); it sends no frame. */
uint32_t sched_algo_tid_send_n(wal_tid *tid, uint32_t num_frames, uint32_t flags);
struct sched_algo_sendn_rec {
    uint32_t count;
    wal_tid *tid;
    uint32_t num_frames;
    uint32_t flags;
    uint32_t result; /* what sched_algo_tid_send_n answers */
};
sched_algo_sendn_rec *sched_algo_sendn_rec_get(void);
void sched_algo_sendn_rec_reset(void);

/* ---- triggers ------------------------------------------------------------------- */

struct wal_tid;

/* What a trigger asks the scheduler to serve. */
struct sched_trigger_rec {
    uint32_t tidno;
    uint32_t ac_bits;       /* access classes to serve */
};

/* Posts a trigger for tid to the scheduler thread. */
void sched_algo_send_trigger(wal_tid *tid, const sched_trigger_rec *rec);
/* The latest trigger and the number sent (tests, dumps). */
struct sched_algo_trigger_calls {
    uint32_t count;
    wal_tid *tid;
    sched_trigger_rec rec;
};
const sched_algo_trigger_calls *sched_algo_trigger_calls_get(void);
void sched_algo_trigger_calls_reset(void);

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

/* ---- TQM queue announcements -------------------------------------------------------- */

/* An MSDU queue the TQM layer announces to the scheduler. */
struct sched_tqm_trigger {
    uint16_t peer_id;
    uint8_t qtype;
    uint8_t tid;
    uint32_t flag;
};
/* Takes a copy of the trigger: the slot it was recorded in, or null when
 * the scheduler refuses it (no room). */
const sched_tqm_trigger *sched_algo_trigger_msg_alloc(const sched_tqm_trigger *t);
/* The triggers taken, oldest first (tests, dumps); refuse makes the next
 * allocations refuse while non-zero; reset forgets them. */
#define SCHED_TQM_TRIGGER_SLOTS 64u
struct sched_tqm_trigger_rec {
    uint32_t count;
    uint32_t refused;
    uint32_t refuse;
    sched_tqm_trigger slot[SCHED_TQM_TRIGGER_SLOTS];
};
sched_tqm_trigger_rec *sched_tqm_trigger_rec_get(void);
void sched_tqm_trigger_rec_reset(void);
