/*
 * The scheduler's entry points on the "WLAN_SCHED0" thread: the signal
 * dispatch that the thread's rows call (TQM trigger, completion, rate and
 * power update, packet-log copy done, beamforming control, BE trigger,
 * monitor), its park handler and its message handlers.
 *
 * All of them run on "WLAN_SCHED0" from its loop and return the loop's
 * result codes.  A lookup never returns null.
 *
 * There is no scheduler state: every signal is served with nothing to do
 * and the park handler joins the framework's rendezvous.
 */
#include "sched/sched_algo.h"

namespace {

void sched_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

uint32_t sched_algo_sig_dispatch(void *arg, uint32_t flags)
{
    (void)arg, (void)flags;
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t sched_park_handler(void *arg)
{
    return cmnos_thread_park_handler(arg);
}

cmnos_msg_fn_t sched_thread_msg_handler_get(uint32_t msg_id)
{
    (void)msg_id;
    return cmnos_msg_fn_call(sched_thread_msg_idle);
}

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  Each allocates its context; no scheduler queues are built. */

#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"

sched_tqm_cmdq_info *g_sched_tqm_cmdq_info[SCHED_TQM_CMDQ_MACS][SCHED_TQM_CMDQ_CHIPS];

/* A new soc starts without command-queue records: the pdev attaches
 * create them with their queues. */
void *wal_sched_soc_init(wal_soc *soc)
{
    (void)soc;
    for (auto &row : g_sched_tqm_cmdq_info)
        for (sched_tqm_cmdq_info *&q : row)
            q = nullptr;
    return wal_alloc_soc_mem(64);
}

/* The pdev context, and the TQM command-queue record of the MAC on this
 * chip with the scheduler's command queue of that MAC (owned by
 * "WLAN_SCHED0", on command ring 0). */
void *wal_sched_pdev_attach(wal_pdev *pdev)
{
    const uint32_t mac = pdev->mac_id, chip = pdev->chip_id;
    if (mac < SCHED_TQM_CMDQ_MACS && chip < SCHED_TQM_CMDQ_CHIPS && g_sched_tqm_cmdq_info[mac][chip] == nullptr) {
        sched_tqm_cmdq_info *q = (sched_tqm_cmdq_info *)wal_alloc_soc_mem(sizeof(*q));
        q->mac_id = mac;
        q->chip_id = chip;
        q->cmdq = wal_tqm_cmdq_create(mac, SCHED_TQM_CMDQ_ID, mac, SCHED_TQM_THREAD, 0, 0);
        g_sched_tqm_cmdq_info[mac][chip] = q;
    }
    return wal_alloc_soc_mem(64);
}

/* ---- vdevs ---------------------------------------------------------------------- */

/* The scheduler keeps no per-vdev state: the init records that it ran. */
static sched_algo_vdev_rec sched_algo_vdev_calls;

void sched_algo_vdev_init(wal_vdev *vdev)
{
    sched_algo_vdev_calls.count++;
    sched_algo_vdev_calls.last = vdev;
}

const sched_algo_vdev_rec *sched_algo_vdev_rec_get(void)
{
    return &sched_algo_vdev_calls;
}

void sched_algo_vdev_rec_reset(void)
{
    sched_algo_vdev_calls = sched_algo_vdev_rec{};
}

/* ---- TIDs ------------------------------------------------------------------------- */

/* The scheduler keeps no per-TID state; the call is recorded. */
static sched_algo_tid_rec sched_algo_tid_calls;

void sched_algo_tid_init(wal_tid *tid)
{
    sched_algo_tid_calls.count++;
    sched_algo_tid_calls.last = tid;
}

const sched_algo_tid_rec *sched_algo_tid_rec_get(void)
{
    return &sched_algo_tid_calls;
}

void sched_algo_tid_rec_reset(void)
{
    sched_algo_tid_calls = sched_algo_tid_rec{};
}

#include "wal/wal_peer.h"

void sched_algo_tid_register(wal_tid *tid)
{
    if (tid != nullptr)
        __atomic_fetch_or(&tid->sched_state, WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST);
}

void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason)
{
    (void)reason;
    if (tid != nullptr)
        __atomic_fetch_and(&tid->sched_state, ~WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST);
}

/* The scheduler keeps no send-N state: the request is recorded. */
static sched_algo_sendn_rec sched_algo_sendn_calls;

uint32_t sched_algo_tid_send_n(wal_tid *tid, uint32_t num_frames, uint32_t flags)
{
    sched_algo_sendn_calls.count++;
    sched_algo_sendn_calls.tid = tid;
    sched_algo_sendn_calls.num_frames = num_frames;
    sched_algo_sendn_calls.flags = flags;
    return sched_algo_sendn_calls.result;
}

sched_algo_sendn_rec *sched_algo_sendn_rec_get(void) { return &sched_algo_sendn_calls; }

void sched_algo_sendn_rec_reset(void) { sched_algo_sendn_calls = sched_algo_sendn_rec{}; }

/* ---- triggers ------------------------------------------------------------------- */

static sched_algo_trigger_calls sched_algo_triggers;

/* Records the trigger; it is not posted to a scheduler thread. */
void sched_algo_send_trigger(wal_tid *tid, const sched_trigger_rec *rec)
{
    sched_algo_triggers.count++;
    sched_algo_triggers.tid = tid;
    sched_algo_triggers.rec = rec != nullptr ? *rec : sched_trigger_rec{};
}

const sched_algo_trigger_calls *sched_algo_trigger_calls_get(void)
{
    return &sched_algo_triggers;
}

void sched_algo_trigger_calls_reset(void)
{
    sched_algo_triggers = sched_algo_trigger_calls{};
}

/* ---- special queues ----------------------------------------------------------------- */

static sched_algo_special_rec sched_algo_special_calls;

/* Records the removal; there is no special-queue table. */
void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid)
{
    (void)pdev;
    sched_algo_special_calls.count++;
    sched_algo_special_calls.last = tid;
}

const sched_algo_special_rec *sched_algo_special_rec_get(void)
{
    return &sched_algo_special_calls;
}

void sched_algo_special_rec_reset(void)
{
    sched_algo_special_calls = sched_algo_special_rec{};
}

/* ---- peer deletion ------------------------------------------------------------ */

/* No per-peer scheduler state is kept: it only counts. */
static uint32_t sched_algo_peer_detach_calls;

void sched_algo_peer_detach(wal_peer *peer)
{
    (void)peer;
    sched_algo_peer_detach_calls++;
}

uint32_t sched_algo_peer_detach_count(void)
{
    return sched_algo_peer_detach_calls;
}

static sched_algo_pdev_susp_rec sched_algo_pdev_susp;

void sched_algo_pdev_suspend(void *pdev, uint32_t mask)
{
    sched_algo_pdev_susp.suspends++;
    sched_algo_pdev_susp.last_mask = mask;
    sched_algo_pdev_susp.last_pdev = pdev;
}

void sched_algo_pdev_resume(void *pdev, uint32_t mask)
{
    sched_algo_pdev_susp.resumes++;
    sched_algo_pdev_susp.last_mask = mask;
    sched_algo_pdev_susp.last_pdev = pdev;
}

sched_algo_pdev_susp_rec *sched_algo_pdev_susp_get(void) { return &sched_algo_pdev_susp; }

/* ---- TQM queue announcements -------------------------------------------------------- */

static sched_tqm_trigger_rec sched_tqm_triggers;

/* The scheduler keeps no queue state: each trigger is recorded in a slot
 * of the record (the slots wrap); while the record's refuse word is set
 * the trigger is refused. */
const sched_tqm_trigger *sched_algo_trigger_msg_alloc(const sched_tqm_trigger *t)
{
    if (t == nullptr || sched_tqm_triggers.refuse != 0) {
        sched_tqm_triggers.refused++;
        return nullptr;
    }
    sched_tqm_trigger *s = &sched_tqm_triggers.slot[sched_tqm_triggers.count % SCHED_TQM_TRIGGER_SLOTS];
    *s = *t;
    sched_tqm_triggers.count++;
    return s;
}

sched_tqm_trigger_rec *sched_tqm_trigger_rec_get(void) { return &sched_tqm_triggers; }

void sched_tqm_trigger_rec_reset(void) { sched_tqm_triggers = sched_tqm_trigger_rec{}; }
