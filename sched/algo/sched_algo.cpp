/*
 * The scheduler's entry points on the "WLAN_SCHED0" thread: the signal
 * dispatch that the thread's rows call, its park handler and its message
 * handlers; the scheduler's soc, pdev, vdev and TID set-up; the scheduling
 * round and the TID registration.
 *
 * All of them run on "WLAN_SCHED0" from its loop and return the loop's
 * result codes.  A lookup never returns null.
 *
 * Signals 0, 1, 2 and 12 drain the trigger rings and 11 runs the periodic
 * round (sched_algo_trigger.cpp); signal 10 runs the CBF MIMO control and
 * signal 7 (the uplink report ring) is counted; signal 3 drains the scheduler
 * completion ring (sched_algo_compl.cpp); messages 68 and 164 are the multi-link
 * block-ack trigger and the round on one transmit queue, message 50 runs
 * the completion of a TQM command the scheduler sent, messages 75 and 76
 * are the scheduler requests and their replies (sched_algo_req.cpp).  Every other signal
 * and message is served with nothing to do.
 */
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_ul_tpc.h"
#include "wal/wal_mlo_dev.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/ring_if.h"
#include "sched/ru_alloc.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_cbf.h"
#include "wal/blockack.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_dev.h"
#include "wal/wal_dfs.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_tx_ttl.h"
#include "wal/wal_wmm_prot.h"

namespace {

void sched_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

uint32_t g_sched_ul_report_sigs;

}  // namespace

uint32_t sched_algo_ul_report_sig_count(void) { return g_sched_ul_report_sigs; }

uint32_t sched_algo_sig_dispatch(void *arg, uint32_t flags)
{
    (void)flags;
    void *pdev = sched_algo_served_pdev();
    switch ((uint32_t)(uintptr_t)arg) {
    case SCHED_SIG_TQM_TRIGGER: return sched_algo_tqm_trigger_hdlr(pdev);
    case SCHED_SIG_DE_TRIGGER: return sched_algo_de_trigger_hdlr(pdev);
    case SCHED_SIG_RT_TRIGGER: return sched_algo_rt_trigger_hdlr(pdev);
    case SCHED_SIG_COMPL: return sched_algo_completion_hdlr(static_cast<wal_pdev *>(pdev));
    case SCHED_SIG_PERIODIC: return sched_algo_periodic_hdlr(pdev);
    case SCHED_SIG_BE_TRIGGER: return sched_algo_be_trigger_hdlr(pdev);
    case SCHED_SIG_UL_REPORT:
        /* the uplink rate and power reports of every pdev */
        g_sched_ul_report_sigs++;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            if (wal_pdev *p = wal_soc_get_pdev(i))
                (void)sched_algo_ul_rate_tpc_update(p);
        return CMNOS_SIG_RES_CONTINUE;
    case SCHED_SIG_CBF: cbf_mimo_ctrl(static_cast<wal_pdev *>(pdev)); return CMNOS_SIG_RES_CONTINUE;
    default: return CMNOS_SIG_RES_CONTINUE;
    }
}

uint32_t sched_park_handler(void *arg)
{
    return cmnos_thread_park_handler(arg);
}

namespace {

/* The messages "WLAN_SCHED0" serves, one row per id: a call handler or a
 * data handler.  Every other id is served with nothing to do. */
struct sched_msg_row {
    uint32_t id;
    cmnos_msg_call_fn_t call;
    cmnos_msg_data_fn_t data;
};

constexpr sched_msg_row k_sched_msgs[] = {
    {SCHED_ML_BA_MSG_ID, nullptr, sched_algo_ml_ba_msg_hdlr},
    {WAL_BA_LINK_MON_MSG_ID, wal_ba_link_monitor_msg, nullptr},
    {WAL_BA_ACTIVE_TID_MSG_ID, wal_ba_active_tid_msg, nullptr},
    {WAL_BA_ML_PAUSE_MSG_ID, nullptr, wal_ba_ml_pause_msg},
    {SCHED_RUN_TXQ_MSG_ID, sched_algo_run_txq_msg_hdlr, nullptr},
    /* the ESP report and sample periods of a pdev */
    {ESP_REPORT_PERIOD_MSG_ID, esp_report_period_msg, nullptr},
    {ESP_SAMPLE_PERIOD_MSG_ID, esp_sample_period_msg, nullptr},
    {PMLO_PERIOD_MSG_ID, pmlo_stats_timer_update_hdlr, nullptr},
    /* a radar on the operating channel: the scheduler stops at once */
    {WAL_DFS_SUSPEND_MSG_ID, wal_dfs_suspend_msg_hdlr, nullptr},
    {WAL_TQM_CB_MSG_ID, wal_tqm_cb_msg_hdlr, nullptr},
    {WAL_ML_TLT_UPDATE_STATUS_MSG_ID, wal_ml_peer_tlt_update_status_msg_hdlr, nullptr},
    {WAL_ML_OWNERSHIP_CLEAR_MSG_ID, ownership_clear_handler, nullptr},
    {WAL_ML_TLT_TID_INIT_MSG_ID, tid_init_hdlr, nullptr},
    {WAL_ML_TLT_PEER_UPDATE_MSG_ID, wal_ml_peer_tlt_peer_update_msg_hdlr, nullptr},
    {WAL_ML_TLT_VDEV_UPDATE_MSG_ID, wal_ml_peer_tlt_vdev_update_msg_hdlr, nullptr},
    /* the scheduler requests (the host's block-ack requests among them,
     * as type 6) and their replies */
    {SCHED_REQ_MSG_ID, nullptr, sched_algo_req_handler},
    {SCHED_REQ_REPLY_MSG_ID, nullptr, sched_algo_req_reply_hdlr},
    /* a vdev's delete-all: its queued peers' TIDs leave the scheduler */
    {SCHED_VDEV_PEER_FLUSH_MSG_ID, sched_algo_vdev_peer_flush_msg_hdlr, nullptr},
    {TX_CONG_SET_TID_LIMIT_MSG_ID, tx_cong_ctrl_set_tid_limit_hdlr, nullptr},
    /* the users that answered a manual uplink trigger: the host's event */
    {WAL_RX_MANUAL_UL_MSG_ID, nullptr, sched_algo_manual_ul_trig_rx_userinfo_evt},
    {WAL_WMMAC_MSG_ID, wal_wmmac_msg_hdlr, nullptr},
    {WAL_PRI_MIG_SCHED_MSG_ID, wal_pri_umac_mig_msg_hdlr, nullptr},
    {WAL_MLO_PING_START_MSG_ID, wal_mlo_wsi_ping_start_msg, nullptr},
    {WAL_MLO_PING_STOP_MSG_ID, wal_mlo_wsi_ping_stop_msg, nullptr},
};

/* One message, one handler: an id given twice, or a row with both or
 * neither kind of handler, does not build. */
constexpr bool sched_msg_rows_sound(const sched_msg_row *rows, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        if ((rows[i].call == nullptr) == (rows[i].data == nullptr) || rows[i].id >= CMNOS_THREAD_MSG_MAX_ID)
            return false;
        for (uint32_t j = i + 1; j < n; j++)
            if (rows[i].id == rows[j].id)
                return false;
    }
    return true;
}
static_assert(sched_msg_rows_sound(k_sched_msgs, sizeof k_sched_msgs / sizeof k_sched_msgs[0]),
              "each message id of the scheduler thread has exactly one handler");

}  // namespace

cmnos_msg_fn_t sched_thread_msg_handler_get(uint32_t msg_id)
{
    for (const sched_msg_row &r : k_sched_msgs)
        if (r.id == msg_id)
            return r.call != nullptr ? cmnos_msg_fn_call(r.call) : cmnos_msg_fn_data(r.data);
    return cmnos_msg_fn_call(sched_thread_msg_idle);
}

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  The pdev's context holds its trigger rings and transmit-queue
 * contexts; no scheduling policy is set up. */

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

namespace {

/* Descriptor-credit pools of a pdev: {credits, user limit}.  Pool 0 is
 * every queue's primary pool; pools 1 and 2 take multi-user commands. */
constexpr struct {
    uint16_t credits;
    uint8_t user_limit;
} k_desc_pools[] = {{64, 1}, {32, 4}, {16, 8}};
constexpr uint32_t k_user_recs[3] = {16, 64, 16};
constexpr uint32_t k_cmds = 64, k_params = 64;

/* Each queue's command ring is the transmit path's schedule-command ring
 * of its position (written by "WLAN_SCHED0", read by "WLAN TAC0" on
 * signal 3 + the queue, as the transmit attach set it up); the flag word
 * is the queue's hardware queue record's. */
void ring_ctxts_attach(wal_pdev *pdev, sched_pdev_ctxt *ctx)
{
    ctx->ring_ctxt = (sched_ring_ctxt *)wal_alloc_soc_mem(SCHED_TXQS * sizeof(sched_ring_ctxt));
    memset(ctx->ring_ctxt, 0, SCHED_TXQS * sizeof(sched_ring_ctxt));
    auto *tx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    for (uint32_t q = 0; q < SCHED_TXQS; q++) {
        sched_ring_ctxt &rc = ctx->ring_ctxt[q];
        rc.ring = wal_tx_sched_cmd_ring(q);
        if (rc.ring == nullptr)
            continue;
        const uint32_t hwq = wal_tx_hwq_of(pdev, q);
        rc.tx_flags = tx != nullptr && hwq < WAL_TX_HWQS ? &tx->hwqs[hwq].qflags : nullptr;
        rc.valid = 1;
    }
    if (tx != nullptr)
        tx->sched_ring_ctxt = ctx->ring_ctxt;
}

}  // namespace

sched_attach_cfg g_sched_attach_cfg = {{4, 4, 4, 4}};

namespace {

sched_attach_rec g_attach[SCHED_TQM_CMDQ_MACS];

}  // namespace

const sched_attach_rec *sched_algo_attach_rec_get(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < SCHED_TQM_CMDQ_MACS ? &g_attach[pdev->mac_id] : nullptr;
}

/* In order: the attach time; the TQM command-queue record of the MAC on
 * this chip with the scheduler's command queue of that MAC (owned by
 * "WLAN_SCHED0", on command ring 0); the pdev context with its seventeen
 * transmit-queue contexts, their timers and list heads
 * (sched_algo_pdev_ctxt_create); the count of active chains (of the
 * default transmit and receive chain masks) and the four
 * user-limit settings lowered to pdev parameter 123; the
 * descriptor-credit pools, the pools of user records, commands and
 * parameter records, and the ring contexts over the transmit attach's
 * schedule-command rings.  The scheduler completion ring is the one the
 * transmit completion attach made; the signals of "WLAN_SCHED0" (0, 1,
 * 2, 3, 7, 10, 11 and 12) are its thread table's rows, served by
 * sched_algo_sig_dispatch.  The policies' attach hooks, the CBF buffers
 * (made with the pdev's first beamformed peer, sched_txbf_pdev_ensure)
 * and the baseband commands are not set up. */
void *sched_algo_pdev_attach(wal_pdev *pdev)
{
    const uint32_t mac = pdev->mac_id, chip = pdev->chip_id;
    sched_attach_rec *rec = mac < SCHED_TQM_CMDQ_MACS ? &g_attach[mac] : nullptr;
    if (rec != nullptr) {
        *rec = sched_attach_rec{};
        rec->attach_ms = (uint32_t)cmnos_time_ms();
    }
    if (mac < SCHED_TQM_CMDQ_MACS && chip < SCHED_TQM_CMDQ_CHIPS && g_sched_tqm_cmdq_info[mac][chip] == nullptr) {
        sched_tqm_cmdq_info *q = (sched_tqm_cmdq_info *)wal_alloc_soc_mem(sizeof(*q));
        q->mac_id = mac;
        q->chip_id = chip;
        q->cmdq = wal_tqm_cmdq_create(mac, SCHED_TQM_CMDQ_ID, mac, SCHED_TQM_THREAD, 0, 0);
        g_sched_tqm_cmdq_info[mac][chip] = q;
    }
    sched_pdev_ctxt *ctx = sched_algo_pdev_ctxt_create(pdev);
    ctx->ru_ctx = ru_alloc_attach(pdev);
    if (ctx->qos != nullptr)
        ctx->qos->atf_cfg = g_sched_atf_cfg.atf_cfg;
    sched_atf_group_table_reset_ctx(ctx);
    /* The pdev takes its chain masks after this attach: they are the
     * defaults every pdev starts from. */
    ctx->active_chains = (uint32_t)__builtin_popcount(g_wal_chainmask_default[0] | g_wal_chainmask_default[1]);
    const uint32_t cap = wal_pdev_get_param_by_id(pdev, SCHED_PDEV_PARAM_USER_CAP);
    /* Each access category's limit is the user cap of its queue (0 to 3)
     * and the users the queue asks of the other descriptor pools. */
    for (uint32_t i = 0; i < SCHED_ATTACH_USER_LIMITS; i++) {
        const uint32_t v = g_sched_attach_cfg.user_limit[i];
        const uint8_t limit = (uint8_t)(cap < v ? cap : v);
        if (rec != nullptr)
            rec->user_limit[i] = limit;
        ctx->txq[i].user_cap = limit > 0 ? limit : 1u;
        ctx->txq[i].sec_user_limit = limit > 1 ? limit : 0u;
    }
    sched_algo_pdev_pools_attach(pdev, ctx);
    return ctx;
}

void sched_algo_pdev_pools_attach(wal_pdev *pdev, sched_pdev_ctxt *ctx)
{
    for (uint32_t i = 0; i < sizeof(k_desc_pools) / sizeof(k_desc_pools[0]); i++) {
        ctx->desc_pool[i].credits = k_desc_pools[i].credits;
        ctx->desc_pool[i].user_limit = k_desc_pools[i].user_limit;
        ctx->desc_pool_mask |= 1u << i;
    }
    ctx->user_pool =
        pool_mgr_pool_set_create(sizeof(sched_user_rec), k_user_recs[0], k_user_recs[1], k_user_recs[2], 0);
    ctx->cmd_pool = pool_mgr_pool_set_create(sizeof(sched_cmd), k_cmds, 0, 0, POOL_MGR_F_ZERO_ON_FREE);
    ctx->param_pool = pool_mgr_pool_set_create(sizeof(sched_param_rec), k_params, 0, 0, 0);
    ring_ctxts_attach(pdev, ctx);
}

/* ---- vdevs ---------------------------------------------------------------------- */

/* The scheduler's per-vdev state is the deterministic-scheduling probe
 * with its timer. */
void sched_algo_vdev_init(wal_vdev *vdev) { sched_algo_det_probe_init(vdev); }

/* ---- TIDs ------------------------------------------------------------------------- */

/* A new TID gets the transmit queue of its access category (TIDs above 16:
 * queue 4) and fresh scheduler times, under the peer's lock; it is on no
 * list of the scheduler until it registers
 * (sched_algo_tid_register). */
void sched_algo_tid_init(wal_tid *tid)
{
    if (tid == nullptr)
        return;
    sched_algo_tid_txq_set(tid);
    sched_algo_tid_times_reset(tid);
}

/* Takes the TID off its peer's list of TIDs with work, with a history
 * record of event 12 before and after (the unregistration comes here). */
#define SCHED_HIST_EMPTY 12u
void sched_algo_tid_empty_notify(wal_tid *tid)
{
    sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    if (ctx != nullptr)
        sched_algo_hist(ctx, SCHED_HIST_EMPTY, tid, __builtin_return_address(0));
    sched_algo_tid_peer_list_remove(tid);
    if (ctx != nullptr)
        sched_algo_hist(ctx, SCHED_HIST_EMPTY, tid, __builtin_return_address(0));
}

/* The send-N: sched_algo_send_n.cpp. */

/* ---- special queues ----------------------------------------------------------------- */

/* The removal of an uplink TID from the special-queue table sits in
 * sched_algo_special.cpp: the table is not kept, and the file is its own
 * so that a test can link its own ahead of the scheduler's library. */

/* ---- peer synchronisation ------------------------------------------------------------ */

/* A peer that came to the pdev by a move leaves the pdev's scheduler: its
 * synchronisation with the pdev's scheduler thread, with removal (the
 * reason is not read).  The synchronisation itself, which holds no
 * per-peer state of the scheduler, sits in sched_algo_peer_sync.cpp. */
void sched_algo_peer_flush(wal_pdev *pdev, wal_peer *peer, uint32_t reason)
{
    (void)reason;
    if (pdev == nullptr || peer == nullptr)
        return;
    const sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    sched_algo_peer_sync(ctx != nullptr ? ctx->sched_algo_thread_id : WLAN_THREAD_ID_SCHED0, peer, nullptr, nullptr, 1);
}

/* ---- rounds ------------------------------------------------------------------------------- */

namespace {

const sched_algo_round_cfg k_round_cfg_default = [] {
    sched_algo_round_cfg c{};
    c.two_list_pdev_mask = 1;
    for (uint8_t &l : c.ac_cmd_limit)
        l = 2;
    c.yield_window_ms = 3;
    c.yield_period[0] = 16;
    c.yield_period[1] = 1;
    c.yield_period[2] = 1;
    c.combined_total = 3;
    c.txop_limit = 0xFFFF;
    c.airtime_low_us = 500;
    c.airtime_high_us = 1000;
    c.delim_mult = 1;
    c.ul_prot_value = 1;
    c.probe_entry_us = 1;
    c.mode4_users = c.mode5_users = 4;
    c.extra_cap[0] = c.extra_cap[1] = 8;
    c.mode_8_10_11_users = 4;
    c.mode9_users = 4;
    return c;
}();

}  // namespace

sched_algo_round_cfg g_sched_round_cfg = k_round_cfg_default;

void sched_algo_round_cfg_reset(void)
{
    g_sched_round_cfg = k_round_cfg_default;
    sched_algo_elig_cfg_reset();
    sched_algo_aggr_cfg_reset();
    sched_algo_rr_cfg_reset();
    sched_algo_qos_cfg_reset();
    sched_algo_txmode_cfg_reset();
}

/* A round (sched_algo_run_scheduler) on one transmit-queue context: the
 * guards (TWT slot, paused, nested, yield), the command space, then one
 * pass per command the space allows: the descriptor credits give the
 * users possible, the context's policy fills the pdev's sch_result and
 * the dispatch turns it into a command.  The round's tail flushes the
 * TQM-managed TIDs its passes chose.  The round does not check the pdev's
 * transmit generation, a TDMA slot or the multi-AC EDCA override, and
 * keeps no airtime accounts. */

namespace {

/* The round's entry, sched_algo_run_scheduler, sits in sched_algo_run_entry.cpp;
 * the round below keeps no record of its calls. */

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_ERR 1u
#define SCHED_LOG_INFO 3u
#define SCHED_LP_PASS 40u
#define SCHED_LP_QOS 41u
#define SCHED_LP_RR 42u
#define SCHED_LP_DISPATCH 46u
#define SCHED_LP_TAIL 47u

bool twt_queue(uint32_t q) { return q >= SCHED_TXQ_TWT_FIRST && q <= SCHED_TXQ_TWT_LAST; }
bool ac_limited(uint32_t q) { return q <= 3 || (q >= 8 && q <= 11); }

/* Step 3: the commands the queue may still have in flight. */
uint32_t cmd_space(sched_txq_ctxt *q)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    sched_algo_round_cfg &c = g_sched_round_cfg;
    if (ctx->combined_ac && q->txq_id <= 3) {
        c.space_combined++;
        return sched_algo_sched_cmd_space(ctx);
    }
    uint32_t limit = q->cmd_limit;
    if (ac_limited(q->txq_id) && limit > c.ac_cmd_limit[q->txq_id & 3u])
        limit = c.ac_cmd_limit[q->txq_id & 3u];
    uint32_t used = q->cmds_in_flight;
    if (twt_queue(q->txq_id) && q->state == SCHED_TXQ_ACTIVE_ALT) {
        used = 0;
        for (uint32_t a = 0; a < 4; a++)
            used += ctx->txq[a].cmds_in_flight;
    }
    const uint32_t space = limit > used ? limit - used : 0u;
    c.space_own++;
    if (space == 0)
        c.space_none++;
    return space;
}

/* Step 9: whether the round of queue 0-2 goes on beside the queues above
 * it. */
bool yield_goes_on(sched_txq_ctxt *q)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    const uint64_t now_ms = cmnos_time_ms();
    bool higher = false;
    for (uint32_t h = q->txq_id + 1u; h <= 3 && !higher; h++) {
        const sched_txq_ctxt &o = ctx->txq[h];
        higher = o.num_active_tids != 0 || now_ms - o.last_activity_ms <= c.yield_window_ms;
    }
    if (!higher)
        return false;
    if (q->yield_cnt == c.yield_period[q->txq_id]) {
        q->yield_cnt = 0;
        return false;
    }
    q->yield_cnt++;
    return true;
}

/* Step 13: the disabled-mode bitmap of the pass. */
void disabled_modes_update(sched_txq_ctxt *q)
{
    sched_algo_round_cfg &c = g_sched_round_cfg;
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_disable_sched_mode_bmap_update: IN: txq_id: %d, disabled_sched_mode_bmap_req: 0x%08x, "
                 "disabled_sched_mode_bmap: 0x%08x",
                 q->txq_id,
                 q->disabled_req,
                 q->disabled_modes);
    q->disabled_modes = q->disabled_req != 0 ? q->disabled_modes | q->disabled_req : 0u;
    q->disabled_req = 0;
    static const uint32_t k_bits[4] = {0x40u, 0x100u, 0x80u, 0x200u};
    for (uint32_t i = 0; i < 4; i++)
        if (c.dis_mode_dbg[i] != 0) {
            q->disabled_req |= k_bits[i];
            c.dis_mode_dbg[i]--;
        }
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_disable_sched_mode_bmap_update: OUT: txq_id: %d, disabled_sched_mode_bmap_req: 0x%08x, "
                 "disabled_sched_mode_bmap: 0x%08x",
                 q->txq_id,
                 q->disabled_req,
                 q->disabled_modes);
}

uint32_t avail_of(const sched_desc_pool &p) { return p.credits > p.used ? (uint32_t)(p.credits - p.used) : 0u; }

/* Step 14 (sched_algo_get_max_usr_possible): the users the descriptor
 * credits allow in this pass; 0 ends the round. */
uint32_t max_users_possible(sched_txq_ctxt *q, sch_result *res)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    uint32_t m = q->txq_id == 5 && ctx->secondary_only ? 1u : q->max_users;
    const uint32_t w = q->desc_pool_word;
    if (w & SCHED_POOLW_PRI_PRESENT) {
        const sched_desc_pool &p = ctx->desc_pool[SCHED_POOLW_PRI_IDX(w) % SCHED_DESC_POOLS];
        const uint32_t avail = avail_of(p);
        if (m > avail) {
            if (!g_sched_round_cfg.relaxed_credit)
                cmnos_error_trace_record();
            return 0;
        }
        if (avail <= p.reserve) {
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_get_max_usr_possible: txqid=%d, resv / max_desc_credits %d max_desc_credits_extra %d "
                     "in_use %d",
                     q->txq_id,
                     p.credits,
                     p.reserve,
                     p.used);
            g_sched_round_cfg.resv_low++;
        }
        m = 1;
        res->credit_flags |= SCH_CREDIT_PRIMARY;
    }
    if (w & SCHED_POOLW_SEC_PRESENT) {
        const sched_desc_pool &s = ctx->desc_pool[SCHED_POOLW_SEC_IDX(w) % SCHED_DESC_POOLS];
        A_ASSERT(avail_of(s) >= q->sec_user_limit);
        m = s.user_limit;
        res->credit_flags |= SCH_CREDIT_SECONDARY;
    } else if (q->user_cap > 1) {
        uint32_t sum = 0;
        for (uint32_t i = SCHED_DESC_POOLS - 1u; i >= 1 && sum < q->sec_user_limit; i--) {
            if (!((ctx->desc_pool_mask >> i) & 1u) || i == SCHED_POOLW_PRI_IDX(w))
                continue;
            sum += avail_of(ctx->desc_pool[i]);
            m = q->user_cap < ctx->desc_pool[i].user_limit ? q->user_cap : ctx->desc_pool[i].user_limit;
        }
    }
    res->max_users = (uint8_t)m;
    return m;
}

/* Step 15.1: a queue without commands in flight waits for its hold-off. */
bool held_off(const sched_txq_ctxt *q, uint64_t now_us)
{
    if (q->cmds_in_flight != 0)
        return false;
    if ((q->flag_word & SCHED_TXQ_F_HOLDOFF_LIMIT) && q->holdoff_us > now_us + q->holdoff_limit)
        return true;
    return (q->flag_word & SCHED_TXQ_F_HOLDOFF_TIMER) && q->holdoff_us > now_us + g_sched_cfg.txq_timer_us;
}

/* An access-category queue with no command in flight takes the policy
 * the pdev's scheduler setting asks for; commands of the old policy
 * complete under it. */
void policy_take(sched_txq_ctxt *q)
{
    if (q->txq_id > 3 || q->cmds_in_flight != 0)
        return;
    const uint32_t want = __atomic_load_n(&q->pdev_ctxt->ac_policy_req, __ATOMIC_SEQ_CST);
    if (want == 0 || want == q->sched_policy)
        return;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "sched_algo_run_scheduler: txq_id=%d sched_policy %d -> %d",
             q->txq_id,
             q->sched_policy,
             want);
    q->sched_policy = want;
}

/* Step 15.3: the context's policy fills res. */
void run_policy(sched_txq_ctxt *q, sch_result *res, uint32_t space)
{
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    switch (q->sched_policy) {
    case SCHED_POLICY_RR: {
        latency_profile_enter(SCHED_LP_RR);
        const uint32_t pdev_id = ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u;
        const bool two =
            (q->flag_word & SCHED_TXQ_F_TWO_LIST) && ((g_sched_round_cfg.two_list_pdev_mask >> pdev_id) & 1u);
        if (!two) {
            q->list_sel = 0;
            ctx->txq_stats[q->txq_id].passes_list[0]++;
            sched_algo_run_rr_scheduler_tidq0(q, 0, res, space);
        } else if (q->list_sel == 0) {
            ctx->txq_stats[q->txq_id].passes_list[0]++;
            sched_algo_run_rr_scheduler_tidq0(q, 0, res, space);
            q->list_sel = 1;
        } else {
            ctx->txq_stats[q->txq_id].passes_list[1]++;
            res->second_list_decision = sched_algo_sched_mode_select(q, res);
            if (res->second_list_decision != SCHED_MODE_SELECT_NONE)
                sched_algo_run_rr_scheduler_tidq0(q, 1, res, space);
            q->list_sel = 0;
        }
        latency_profile_exit(SCHED_LP_RR);
        break;
    }
    case SCHED_POLICY_QOS:
        cbf_mimo_ctrl(ctx->pdev);
        latency_profile_enter(SCHED_LP_QOS);
        sched_algo_run_qos_scheduler(q, res, space);
        latency_profile_exit(SCHED_LP_QOS);
        break;
    case SCHED_POLICY_SINGLE: sched_algo_single_list_policy(q, 0, res); break;
    default: break;
    }
}

/* Step 17: the round's tail over the TIDs its passes chose. */
void round_tail(sched_txq_ctxt *q, sch_result *res)
{
    if (res->flush_cnt == 0)
        return;
    latency_profile_enter(SCHED_LP_TAIL);
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    for (uint32_t i = 0; i < res->flush_cnt && i < SCHED_FLUSH_LIST_MAX; i++) {
        wal_tid *t = res->flush_list[i];
        const uint32_t n = sched_algo_tqm_flush_peer(ctx->pdev, t, WAL_TID_THREAD(t), 0);
        ctx->flushed_per_thread[WAL_TID_THREAD(t) % SCHED_FLUSH_THREADS] += n;
    }
    if (q->flag_word & SCHED_TXQ_F_TQM_UPDATE) {
        q->flag_byte |= SCHED_TXQ_B_UPDATE_PENDING;
        ctx->txq_stats[q->txq_id].update_pending_word = 1;
        const wal_tqm_cmd_cb cb = {sched_algo_tqm_update_done, q, WLAN_THREAD_ID_SCHED0};
        wal_tqm_cmdq *cmdq = sched_algo_tqm_cmdq(ctx->pdev);
        if (cmdq == nullptr ||
            wal_tqm_send_cmd_cb(
                cmdq, WAL_TQM_SUB_TXQ_UPDATE, q->txq_id, 0, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE, &cb) != 0) {
            q->flag_byte &= (uint8_t)~SCHED_TXQ_B_UPDATE_PENDING;
            cmnos_error_trace_record();
        }
    }
    res->flush_cnt = 0;
    latency_profile_exit(SCHED_LP_TAIL);
}

}  // namespace

wal_tqm_cmdq *sched_algo_tqm_cmdq(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= SCHED_TQM_CMDQ_MACS || pdev->chip_id >= SCHED_TQM_CMDQ_CHIPS)
        return nullptr;
    const sched_tqm_cmdq_info *i = g_sched_tqm_cmdq_info[pdev->mac_id][pdev->chip_id];
    return i != nullptr ? i->cmdq : nullptr;
}

uint8_t sched_algo_sched_cmd_space(sched_pdev_ctxt *ctx)
{
    const uint32_t total = g_sched_round_cfg.combined_total;
    uint32_t in_use = 0, limits = 0;
    for (uint32_t a = 0; a < 4; a++) {
        in_use += ctx->txq[a].cmds_in_flight + ctx->txq[a].pending_cmds;
        limits += ctx->txq[a].cmd_limit;
    }
    if (in_use >= limits)
        return 0;
    uint32_t space = 0, counted = 0;
    for (int32_t a = 3; a >= 0; a--) {
        const sched_txq_ctxt &q = ctx->txq[a];
        if (q.cmds_in_flight == 0 && q.pending_cmds == 0)
            continue;
        /* Once the commands counted fill the total budget nothing is left. */
        counted += q.cmds_in_flight + q.pending_cmds;
        if (counted >= total) {
            space = 0;
            break;
        }
        const uint32_t own = q.cmd_limit > q.cmds_in_flight ? q.cmd_limit - q.cmds_in_flight : 0u;
        space += own < total - counted ? own : total - counted;
        if (g_sched_cfg.debug_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "GRP_SSID_DBG: local_sched_cmd_space %d txq_id %d total_sched_cmds %d ",
                     space,
                     q.txq_id,
                     counted);
    }
    if (counted == 0)
        space = total;
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "GRP_SSID_DBG: sched_cmd_space %d", space);
    return (uint8_t)(space > 0xFFu ? 0xFFu : space);
}

void sched_algo_run_round(sched_txq_ctxt *q, uint32_t source)
{
    /* Every round the entry (sched_algo_run_entry.cpp) asks for comes
     * here, also one that a guard below ends at once: a missing queue or
     * context, a TWT slot that ended, a held queue, a round already
     * running on the pdev, or a queue that yields to the others its
     * access categories share. */
    if (q == nullptr || q->pdev_ctxt == nullptr)
        return;
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    if (c.start_done_log)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_run_scheduler_start: txq_id=%d", q->txq_id);
    g_sched_round_cfg.last_call_us = cmnos_time_us();
    uint32_t space = cmd_space(q);
    if (twt_queue(q->txq_id)) {
        /* The TWT queues follow the clock their slot windows are kept on. */
        const uint64_t tsf = sched_twt_ops_get()->pdev_tsf(ctx->pdev);
        if (tsf >= q->twt_slot_end) {
            if (c.twt_dbg_log)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "twt_dbg: twt_sched_algo_return (slot ended):txqid=%d, tsf_now_msb=%d, lsb=%d, curr_slot_end "
                         "msb=%d, lsb=%d slot_valid:%d",
                         q->txq_id,
                         (uint32_t)(tsf >> 32),
                         (uint32_t)tsf,
                         (uint32_t)(q->twt_slot_end >> 32),
                         (uint32_t)q->twt_slot_end,
                         q->twt_slot_end != 0);
            return;
        }
    }
    if (q->paused & (1u | SCHED_TXQ_PAUSED_SUSPENDED)) {
        if (c.paused_log && q->txq_id <= 3)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_run_scheduler: SCHED ALGO is in paused state, txqid=%d",
                     q->txq_id);
        return;
    }
    if (ctx->running & 1u) {
        ctx->num_sched_recursive_calls++;
        if (c.paused_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "sched_algo_run_scheduler: Either current or some other sched txq ctxt's run scheduler is already "
                     "running, num_sched_recursive_calls=%d",
                     ctx->num_sched_recursive_calls);
        return;
    }
    policy_take(q);
    if (q->txq_id <= 2 && q->num_active_tids != 0 && c.yield_enable && !ctx->combined_ac && !yield_goes_on(q))
        return;
    ctx->running_txq = q;
    ctx->running |= 1u;
    ctx->txq_stats[q->txq_id].rounds++;
    sch_result *res = &ctx->result;
    q->flag_byte &= (uint8_t)~SCHED_TXQ_B_DEFERRED_FLUSH;
    res->flush_cnt = 0;
    while (space != 0) {
        latency_profile_enter(SCHED_LP_PASS);
        disabled_modes_update(q);
        memset(res, 0, SCH_RESULT_PASS_BYTES);
        res->dl.tail = &res->dl.head;
        res->ul.tail = &res->ul.head;
        res->candidates = 1;
        if (max_users_possible(q, res) == 0) {
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_algo_run_scheduler: no avail desc for q=%d", q->txq_id);
            ctx->txq_stats[q->txq_id].no_desc++;
            latency_profile_exit(SCHED_LP_PASS);
            break;
        }
        res->pdev_tsf = res->global_tsf = wal_pdev_get_global_tsf64(ctx->pdev);
        res->pass_start_us = cmnos_time_us();
        res->time_ms = (uint32_t)cmnos_time_ms();
        res->source = (uint16_t)source;
        if (held_off(q, res->pass_start_us)) {
            latency_profile_exit(SCHED_LP_PASS);
            break;
        }
        run_policy(q, res, space);
        if (res->user_tidq[0] == nullptr) {
            sched_algo_free_result_lists(ctx, res);
            latency_profile_exit(SCHED_LP_PASS);
            break;
        }
        if (res->num_users == 1)
            A_ASSERT_CHECK_(
                res->user_pos[0] == 0, "Assertion sch_result->user_pos[0] == 0 failed", FW_SRC_NAME, __LINE__);
        latency_profile_enter(SCHED_LP_DISPATCH);
        const uint32_t d = sched_algo_dispatch_result(q, res);
        latency_profile_exit(SCHED_LP_DISPATCH);
        latency_profile_exit(SCHED_LP_PASS);
        space--;
        if (d != SCHED_DISP_OK)
            break;
    }
    round_tail(q, res);
    ctx->running &= (uint8_t)~1u;
    ctx->running_txq = nullptr;
    if (c.start_done_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_run_scheduler_done: txq_id=%d, sched_policy=%d, multi_ac_qos_sched_enable=%d",
                 q->txq_id,
                 q->sched_policy,
                 ctx->combined_ac);
}

/* What a round leaves to be seen: the start stamp of every round taken
 * up (g_sched_round_cfg.last_call_us), the queue's statistics of the
 * rounds that got past the guards (rounds, no_desc, posted, disp_fail,
 * last_source, users), the pdev's pass result (its source and users),
 * the start and done logs when asked for (start_done_log), and the
 * schedule commands on the queue's ring.  Which rounds were asked for,
 * also those a guard ends, is the entry's to see: a test links its own
 * entry ahead of the scheduler's library
 * (sched_algo_run_entry.cpp). */

/* ---- TID registration ------------------------------------------------------------------------ */

/* A TID takes part in rounds while it is registered: it sits on the list
 * of its transmit queue's context and is counted there and on its peer.
 * Registration runs on "WLAN_SCHED0"; the unregistration of a TID being
 * freed runs on its peer's owner once nothing can trigger the TID. */

namespace {

#define SCHED_HIST_REG 4u
#define SCHED_HIST_UNREG 8u
#define SCHED_HIST_UNREG_DEFER 9u
/* SCHED_HIST_EMPTY: with sched_algo_tid_empty_notify. */

const wal_tid *g_last_unreg_tid; /* the last TID unregistered (dumps) */
#define SCHED_HIST_REG_DONE 0x6000Au
#define SCHED_HIST_REG_SKIP 0x6000Bu

bool ul_tid(uint32_t tidno) { return tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST; }

}  // namespace

/* ---- the access-category queues' policy ---------------------------------------------- */

uint32_t sched_pdev_param_set(wal_pdev *pdev, uint32_t value)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr)
        return 0;
    if (value != SCHED_POLICY_RR && value != SCHED_POLICY_QOS) {
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_ERR, "sched_pdev_param_set: sched_policy %d not valid", value);
        return 0;
    }
    __atomic_store_n(&ctx->ac_policy_req, value, __ATOMIC_SEQ_CST);
    WLAN_LOG(
        SCHED_LOG_MODULE, SCHED_LOG_INFO, "sched_pdev_param_set: pdev_id=%d ac sched_policy=%d", pdev->mac_id, value);
    return 1;
}

uint32_t sched_pdev_param_policy(const wal_pdev *pdev)
{
    const sched_pdev_ctxt *ctx = pdev != nullptr ? static_cast<const sched_pdev_ctxt *>(pdev->sched_ctx) : nullptr;
    return ctx != nullptr ? __atomic_load_n(&ctx->ac_policy_req, __ATOMIC_SEQ_CST) : 0u;
}

void sched_algo_tid_register(wal_tid *tid)
{
    if (tid == nullptr)
        return;
    const void *caller = __builtin_return_address(0);
    if (tid->sched_state & WAL_TID_SS_DELETE) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_ERR,
                 "SCHED_ALGO_ERR: Tid register is called by fn %x when TID is marked for delete",
                 (uint32_t)(uintptr_t)caller);
        cmnos_error_trace_record();
        return;
    }
    /* A multi-link link's TID is taken on the link its bitmap gives it. */
    if (tid->owner != nullptr && (tid->owner->qpeer_flags & QPEER_F_ML_LINK))
        (void)wal_ml_peer_tid_tx_link(tid);
    sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    const qcache_peer *e = tid->owner;
    if (ctx == nullptr || e == nullptr)
        return;
    if (e->qpeer_flags & QPEER_F_SCHED_SUSPENDED) {
        wal_tid_word_or(tid, &tid->sched_word, WAL_TID_SW_REREGISTER);
        wal_tid_word_and(tid, &tid->sched_word, ~(1u | WAL_TID_SW_WAS_PAUSED));
        sched_algo_hist(ctx, SCHED_HIST_SUSPENDED | sched_algo_thread_pdev_code(ctx), tid, caller);
        return;
    }
    /* The pause layer keeps the pause state itself: here it is marked set
     * up, so the TID is never registered while a pause is pending. */
    wal_tid_word_or(tid, &tid->sched_state2, WAL_TID_SS2_PAUSE_INIT);
    sched_txq_ctxt *q = sched_algo_tid_txq(tid);
    if (q == nullptr)
        return;
    if (tid->sched_state & WAL_TID_SS_PAUSED)
        wal_tid_word_and(tid, &tid->sched_state, ~(WAL_TID_SS_PAUSED | WAL_TID_SS_PAUSE_KIND));
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t frames = tx_send_tid_queue_depth(tid, 0);
    const bool pending = frames != 0 || (!(tid->sched_flags & WAL_TID_SF_TQM_MSDUQ) && tid->sweep_defer != 0);
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: sched_algo_tid_register sw_peer_id: %d, tid_num: %d, num_frames: %d",
                 e->sw_peer_id,
                 tidno,
                 frames);
    if (!pending && !ul_tid(tidno) && q->sched_policy != SCHED_POLICY_SINGLE) {
        sched_algo_hist(ctx, SCHED_HIST_REG_SKIP | sched_algo_thread_pdev_code(ctx), tid, caller);
        return;
    }
    sched_algo_tid_empty_list_add(tid);
    if (tid->sched_state & WAL_TID_SS_REGISTERED) {
        sched_algo_hist(ctx, SCHED_HIST_REG_SKIP | sched_algo_thread_pdev_code(ctx), tid, caller);
        return;
    }
    sched_algo_tid_insert(q, tid);
    sched_algo_txq_cmd_count_add(q, 1, q->txq_id, ul_tid(tidno) ? 0u : 1u);
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "TID REG:peer %d tidnum %d txqid %d flags %x num active %d\n",
                 e->sw_peer_id,
                 tidno,
                 q->txq_id,
                 tid->sched_state,
                 q->num_active_tids);
    sched_algo_hist(ctx, SCHED_HIST_REG | sched_algo_thread_pdev_code(ctx), tid, caller);
    sched_algo_hist(ctx, SCHED_HIST_REG_DONE | sched_algo_thread_pdev_code(ctx), tid, caller);
}

/* Takes the TID off the lists and counters the registration set.  Only
 * the scheduler's own state is released here; the flush of what the TID
 * still holds belongs to its caller.  A TID of a peer suspended for a
 * migration stays registered and is only marked (unless it is freed).
 * The TID's part of the per-AC block counters and of the QoS
 * bookkeeping is released; no airtime accounts are kept. */
void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason)
{
    if (tid == nullptr)
        return;
    const void *caller = __builtin_return_address(0);
    sched_pdev_ctxt *ctx = sched_algo_tid_pdev_ctxt(tid);
    qcache_peer *e = tid->owner;
    if (ctx != nullptr)
        sched_algo_hist(ctx, SCHED_HIST_UNREG | sched_algo_thread_pdev_code(ctx), tid, caller);
    if (reason != SCHED_UNREG_FREE && e != nullptr && (e->qpeer_flags & QPEER_F_SCHED_SUSPENDED)) {
        if (ctx != nullptr)
            sched_algo_hist(ctx, SCHED_HIST_UNREG_DEFER | sched_algo_thread_pdev_code(ctx), tid, caller);
        wal_tid_word_or(tid, &tid->sched_word, WAL_TID_SW_REREGISTER);
        if (reason == SCHED_UNREG_PAUSE)
            wal_tid_word_or(tid, &tid->sched_word, WAL_TID_SW_WAS_PAUSED);
        return;
    }
    const uint32_t frames = tx_send_tid_queue_depth(tid, 0);
    if (g_sched_cfg.debug_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "SCHED_ALGO_DBG: sched_algo_tid_unregister sw_peer_id: %d, tid_num: %d, num_frames: %d",
                 e != nullptr ? e->sw_peer_id : 0xFFFFu,
                 WAL_TID_NO(tid),
                 frames);
    g_last_unreg_tid = tid;
    /* A TID with frames of a peer whose delete or multi-link steps run
     * keeps its place on the peer's list; a freed TID never does. */
    const bool keep_listed = frames != 0 && e != nullptr && (e->qpeer_flags & (QPEER_F_DEL_STEP0 | QPEER_F_ML_LINK));
    if (reason == SCHED_UNREG_FREE || !keep_listed)
        sched_algo_tid_empty_notify(tid);
    if (wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_REGISTERED) & WAL_TID_SS_REGISTERED) {
        __atomic_fetch_and(&tid->q_state, (uint16_t)~WAL_TID_Q_SCHEDULED, __ATOMIC_SEQ_CST);
        if (e != nullptr && (e->sched_tid_word & QPEER_SCHED_TIDS_MASK) != 0)
            __atomic_fetch_sub(&e->sched_tid_word, 1u << QPEER_SCHED_TIDS_SHIFT, __ATOMIC_SEQ_CST);
        sched_txq_ctxt *q = sched_algo_tid_txq(tid);
        if (q != nullptr) {
            if (!sched_tid_list_remove(&q->list[0], tid))
                (void)sched_tid_list_remove(&q->list[1], tid);
            sched_algo_tid_unregister_qos(q->pdev_ctxt, tid, q);
            if (q->num_tids != 0)
                q->num_tids--;
            if (q->num_active_tids != 0)
                q->num_active_tids--;
            sched_txq_stats &st = q->pdev_ctxt->txq_stats[q->txq_id];
            st.unregistrations++;
            st.registered_mirror = q->num_tids;
            sched_algo_txq_cmd_count_add(q, -1, q->txq_id, ul_tid(WAL_TID_NO(tid)) ? 0u : 1u);
            /* The last TID off the context's lists stops its timer, on the
             * scheduler thread that owns it; elsewhere (a TID freed on its
             * peer's owner) the timer lapses at its expiry without TIDs. */
            if (q->list[0].head == nullptr && q->list[1].head == nullptr && q->timer.next != CMNOS_TIMER_NOT_LISTED &&
                cmnos_thread_get_current_id() == q->pdev_ctxt->sched_algo_thread_id &&
                cmnos_thread_has_timers(cmnos_thread_get_current()))
                (void)cmnos_timer_disarm(&q->timer);
        }
    }
    if (ctx != nullptr)
        sched_algo_tid_ac_unblock(ctx->pdev, tid);
    if (reason == SCHED_UNREG_PAUSE)
        wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_PAUSED);
    sched_algo_tid_times(tid)->unreg_ms = (uint32_t)cmnos_time_ms();
    if (ctx != nullptr && WAL_TID_TXQ(tid) == SCHED_TXQ_HWQ_FLUSH) {
        const uint32_t hwq = wal_tx_hwq_of(ctx->pdev, SCHED_TXQ_HWQ_FLUSH);
        if (hwq < TX_SEND_HWQS)
            (void)tx_send_hwq_flush_request(ctx->pdev, 1u << hwq);
    }
}
