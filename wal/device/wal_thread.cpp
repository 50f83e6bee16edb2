/*
 * The WAL device core's handlers on the WLAN threads: what the thread
 * table binds to the signal bits and message ids of "WLAN RT0", the
 * transmit threads, "WLAN_MEM_DPD" and "PKTGEN".
 *
 * The thread inits ask for the handlers during start-up, on their own
 * thread; the handlers run on that thread from its loop with the argument
 * registered for them and return the loop's result codes.  A lookup never
 * returns null.
 *
 * The host interface's messages that reach "WLAN RT0" (a forwarded WMI
 * command, an event completion) go to the WMI layer; the pdev and global
 * resets (messages 32 and 150) to the device reset; pdev, peer and vdev
 * event deliveries and peer deletion steps to their modules; the abort,
 * completion and ring-pause messages of "WLAN TAC0" (28, 29, 107) and the
 * tx_status rings (signal 5 of "WLAN_TX_DE" and "WLAN RT0") to the
 * transmit completion.  Every other handler returns 0 and the park
 * handler joins the framework's rendezvous.
 */
#include "wal/wal_thread.h"

#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_ul_tpc.h"
#include "sched/sched_muedca.h"
#include "wal/wal_rx_user.h"

#include "hostif/htt/htt_chan.h"
#include "hostif/wmi/wmi.h"
#include "phy/phyrf_cbc.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/platform_host_access.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "wal/blockack.h"
#include "wal/pktgen.h"
#include "wal/umac_recovery.h"
#include "wal/wal_ast.h"
#include "wal/wal_cal_frame.h"
#include "wal/wal_cfir.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_dfs.h"
#include "wal/wal_intr.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_htt_stats.h"
#include "wal/wal_peer_migrate.h"
#include "wal/wal_peer_ops.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_spectral.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_migrate.h"
#include "wal/wal_wmm_prot.h"

namespace {

uint32_t wal_thread_sig_idle(void *arg)
{
    (void)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

/* Messages 40 and 41 of the platform's cold calibration. */
static void wal_cold_cal_init_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    phyrf_caldb_ColdCalInit();
}

static void wal_cold_cal_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    phyrf_caldb_ColdCalibration();
}

void wal_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

/* The one call on its way to the PHY's thread (its semaphore starts at
 * 0, zero-filled): callers take turns under the mutex. */
struct wal_phy_call_req {
    wal_phy_call_fn fn;
    void *arg;
    uint32_t result;
    kora_sem_t done;
};
wal_phy_call_req g_phy_call;
kora_mutex_t g_phy_call_lock; /* zero-filled: a free mutex */

/* Message 180: runs the call, answers and wakes the caller. */
void wal_phy_call_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_phy_call_req *r = (wal_phy_call_req *)(uintptr_t)p1;
    if (r == nullptr)
        return;
    /* the call is claimed once: here, or by a caller that stopped waiting */
    const wal_phy_call_fn fn = __atomic_exchange_n(&r->fn, (wal_phy_call_fn) nullptr, __ATOMIC_SEQ_CST);
    if (fn == nullptr)
        return;
    r->result = fn(r->arg);
    (void)kora_sem_up(&r->done);
}

/* "WLAN RT0" bit 5: the hand-off port's completions and the tx_status
 * ring of the pdev in slot 0 (RT0 is its completion thread). */
uint32_t wal_rt0_tx_status_sig(void *arg)
{
    const uint32_t a = wal_tx_air_status_sig(arg);
    const uint32_t b = tx_send_process_compl_status_hdlr(wal_soc_get()->pdevs[0]);
    return a != CMNOS_SIG_RES_CONTINUE ? a : b;
}

/* "WLAN RT0" bit 22: the address-search engine's event ring (interrupt
 * 38) and the CFR ring's captures (its capture interrupt); each pass
 * finds nothing to do when its own source did not raise the bit. */
uint32_t wal_rt0_ast_cfr_sig(void *arg)
{
    const uint32_t a = wal_ast_event_ring_sig(arg);
    (void)wal_cfir_sig_hdlr(arg);
    return a;
}

}  // namespace

cmnos_sig_handler_t wal_thread_sig_handler_get(uint32_t thread_id, uint32_t bit)
{
    /* the MAC's transmit-completion status interrupt: the hand-off port */
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_AIR_STATUS_SIG)
        return wal_rt0_tx_status_sig;
    /* the PHY's radar detectors */
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_DFS_RADAR_SIG)
        return wal_dfs_radar_sig_hdlr;
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_DFS_RADAR_SIG2)
        return wal_dfs_radar_sig2_hdlr;
    /* the PHY's spectral and wifi-radar capture rings */
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_SPECTRAL_SIG)
        return wal_spectral_sig_hdlr;
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_WIFIRADAR_SIG)
        return wal_wifiradar_sig_hdlr;
    /* the address-search engine's event ring and the CFR ring's feeder
     * share their bit */
    static_assert(WAL_AST_EVT_SIG == WAL_CFIR_SIG, "one handler serves both");
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_AST_EVT_SIG)
        return wal_rt0_ast_cfr_sig;
    /* the memory-DPD exchange of PAPRD: post-processing, then its result */
    if (thread_id == WLAN_THREAD_ID_MEM_DPD && bit == WAL_MEM_DPD_SIG)
        return wal_mem_dpd_thread_hdlr;
    if (thread_id == WLAN_THREAD_ID_RT0 && bit == WAL_MEM_DPD_RT_SIG)
        return wal_mem_dpd_rt_exchange;
    /* the tx_status rings of the data TIDs: MAC 0 on bit 1, MAC 1 on bit 2
     * (the attach gives each its pdev) */
    if (thread_id == WLAN_THREAD_ID_TX_DE && (bit == TX_SEND_DE_STATUS_SIG || bit == TX_SEND_DE_STATUS_SIG + 1u))
        return tx_send_process_compl_status_hdlr;
    /* host frames on the TCL's output ring (MAC interrupt 17) */
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 0)
        return wal_tx_de_input_sig_handler;
    /* buffers the WBM hands back (interrupt 21), ring 14 (22), the TCL's
     * GSE status (36) */
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 3)
        return wal_tx_de_wbm2fw_handler;
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 4)
        return wal_tx_de_unexpected_ring_handler;
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 9)
        return wal_tx_de_gse_status_handler;
    /* the UMAC panic lines of "WLAN_TX_DE" */
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 6)
        return wal_umac_tcl_panic_hdlr;
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 7)
        return wal_umac_tqm_panic_hdlr;
    if (thread_id == WLAN_THREAD_ID_TX_DE && bit == 8)
        return wal_umac_misc_panic_hdlr;
    /* the TQM threads' command dispatch, status and flush rows */
    cmnos_sig_handler_t tqm = wal_tqm_sig_handler_get(thread_id, bit);
    if (tqm != nullptr)
        return tqm;
    /* the producers' reap of the target-to-host ring channels */
    cmnos_sig_handler_t reap = htt_tgt_chan_reap_sig_handler_get(thread_id, bit);
    return reap != nullptr ? reap : wal_thread_sig_idle;
}

cmnos_msg_fn_t wal_thread_msg_handler_get(uint32_t msg_id)
{
    switch (msg_id) {
    case PKTGEN_START_MSG_ID: return cmnos_msg_fn_call(pktgen_tx_msg_handler);
    case PKTGEN_STOP_MSG_ID: return cmnos_msg_fn_call(pktgen_tx_stop_hdlr);
    case WMI_MSG_FWD_RT0:
        /* a data message: the framework calls it with the payload */
        return cmnos_msg_fn_data(wmi_fwd_msg_rt0);
    case WMI_MSG_EVT_DONE: return cmnos_msg_fn_call(wmi_evt_done_msg);
    case WAL_HALPHY_REQ_MSG_ID:
        /* a data message: a DPD packet request ("WLAN TAC0") */
        return cmnos_msg_fn_data(wal_tx_halphy_send_req_hdlr);
    case WAL_HALPHY_COMPL_MSG_ID:
        /* a data message: a DPD packet's completion ("WLAN RT0") */
        return cmnos_msg_fn_data(wal_cal_frame_req_hdlr);
    case WAL_HALPHY_START_MSG_ID:
        /* a data message: a DPD packet's start ("WLAN RT0") */
        return cmnos_msg_fn_data(wal_cal_frame_done_hdlr);
    case WAL_PDEV_EVT_MSG_ID:
        /* a data message: a pdev event delivery */
        return cmnos_msg_fn_data(wal_pdev_event_msg_handler);
    case WAL_RTT_IND_MSG_ID:
        /* a data message: a ranging receive indication ("WLAN RT0") */
        return cmnos_msg_fn_data(_wal_rtt_mt_cb);
    case WAL_PEER_EVT_MSG_ID:
        /* a data message: a peer event delivery */
        return cmnos_msg_fn_data(wal_peer_event_msg_hdlr);
    case PN_ALLOC_REQ_MSG: return cmnos_msg_fn_call(pn_alloc_req_hdlr);
    case PN_ALLOC_CMPL_MSG: return cmnos_msg_fn_call(pn_alloc_complete);
    case WAL_TX_DE_PENDING_REQ_MSG:
        /* the UMAC recovery's re-issue of the pending marker frames */
        return cmnos_msg_fn_call(wal_tx_de_pending_req_msg);
    case WAL_TX_DE_PAUSE_RESUME_MSG:
        /* the TQM hold ("WLAN_SCHED0") and the sequence-number restore
         * ("WLAN_TX_DE") */
        return cmnos_msg_fn_call(wal_tx_de_pause_resume_msg_handler);
    case WAL_VDEV_DEL_ALL_PEER_MSG:
        /* a vdev's delete-all: "WLAN BE", "WLAN_TX_DE" and "WLAN_SCHED0"
         * each release their part */
        return cmnos_msg_fn_call(wal_vdev_delete_all_peer_msg_hdlr);
    case WAL_PEER_DEL_MSG:
        /* a peer deletion step on each thread that registers it */
        return cmnos_msg_fn_call(_wal_peer_del_msg_hdlr);
    case WAL_VDEV_EVT_MSG_ID:
        /* a data message: a vdev event delivery */
        return cmnos_msg_fn_data(wal_vdev_event_msg_hdlr);
    case WAL_DEV_RESET_MSG_ID: return cmnos_msg_fn_call(wal_dev_reset_msg_handler);
    /* the moves between pdevs: the threads' answers */
    case WAL_VDEV_MIGRATE_MSG_ID: return cmnos_msg_fn_call(wal_vdev_migrate_msg_hdlr);
    case WAL_VDEV_MIGRATE_SYNC_MSG_ID: return cmnos_msg_fn_call(wal_vdev_migrate_sync_msg_hdlr);
    case WAL_PEER_MIGRATE_MSG_ID: return cmnos_msg_fn_call(wal_peer_migrate_msg_hdlr);
    /* UMAC recovery: the pre-reset and the requests to the host */
    case UMAC_RECOVERY_MSG_PRE_RESET_ID: return cmnos_msg_fn_call(wal_umac_recovery_pre_reset_msg);
    case UMAC_RECOVERY_MSG_REQ_HOST_ID: return cmnos_msg_fn_call(wal_umac_recovery_request_host_msg);
    case UMAC_RECOVERY_MSG_REQ_HOST_MLO_ID: return cmnos_msg_fn_call(wal_umac_recovery_request_host_mlo_msg);
    case WAL_DEV_GLOBAL_RESET_MSG_ID: return cmnos_msg_fn_call(wal_dev_global_reset_msg_handler);
    case WAL_RX_RINGS_RESET_MSG_ID:
        /* "WLAN BE": the receive ring reset a mode-13 reset waits for */
        return cmnos_msg_fn_call(wal_rx_rings_reset);
    case WAL_RX_REMOTE_TIMERS_MSG_ID: return cmnos_msg_fn_call(wal_rx_remote_timers_restart);
    case WAL_WMMAC_MSG_ID: return cmnos_msg_fn_call(wal_wmmac_msg_hdlr);
    case WAL_PEER_TRIGGER_MSG_ID:
        /* "WLAN_TQM": a TQM trigger another pdev's scheduler handed back */
        return cmnos_msg_fn_call(wal_peer_trigger_msg_hdlr);
    case WAL_PEER_STATS_RESET_MSG_ID:
        /* a pdev's peer thread: a host's reset of a peer's statistics */
        return cmnos_msg_fn_call(wal_peer_stats_reset_msg_hdlr);
    /* the manual uplink trigger's feedback and the users that answered it
     * (data messages), as WMI events */
    case SCHED_MANUAL_UL_TRIG_MSG_ID: return cmnos_msg_fn_data(sched_algo_manual_ul_trig_feedback_evt);
    /* the dynamic MU EDCA decision of a pdev (a data message {pdev}) */
    case SCHED_MUEDCA_MSG_ID: return cmnos_msg_fn_data(sched_algo_dyn_mu_edca);
    case WAL_RX_MANUAL_UL_MSG_ID: return cmnos_msg_fn_data(sched_algo_manual_ul_trig_rx_userinfo_evt);
    case WAL_DFS_SUSPEND_MSG_ID:
        /* a radar's scheduler suspend (payload: the pdev); "WLAN TAC0" and
         * "WLAN_SCHED0" both list it, and the handler stops the image on any
         * thread but the scheduler's */
        return cmnos_msg_fn_call(wal_dfs_suspend_msg_hdlr);
    case WAL_THERMAL_MSG_ID: return cmnos_msg_fn_call(wal_thermal_msg_hdlr);
    case WAL_THERMAL_SUSPEND_MSG_ID: return cmnos_msg_fn_call(thermal_suspend_msg_hdlr);
    case WAL_THERMAL_RESUME_MSG_ID: return cmnos_msg_fn_call(thermal_resume_msg_hdlr);
    case WAL_THERMAL_STATS_MSG_ID: return cmnos_msg_fn_call(wal_thermal_stats_msg_hdlr);
    case WAL_THERMAL_CHAIN_MSG_ID: return cmnos_msg_fn_call(wal_thermal_chain_msg_hdlr);
    case WAL_TQM_CB_MSG_ID:
        /* a TQM callback: the function and context it carries */
        return cmnos_msg_fn_call(wal_tqm_cb_msg_hdlr);
    case WAL_TQM_STATUS_MSG_ID: return cmnos_msg_fn_call(wal_tqm_status_msg_hdlr);
    case WAL_LOCAL_SEND_MSG_ID:
        /* a data message: a local frame's send request */
        return cmnos_msg_fn_data(local_frame_send_msg_handler);
    case WAL_LOCAL_CMPL_MSG_ID:
        /* a data message: a local frame's completion */
        return cmnos_msg_fn_data(local_frame_completion_msg_handler);
    case WAL_TQM_DEFER_MSG_ID: return cmnos_msg_fn_call(wal_tqm_deferred_notify_msg_hdlr);
    case TX_SEND_ABORT_MSG_ID: return cmnos_msg_fn_call(tx_send_abort_msg_hdlr);
    case TX_SEND_MU_EDCA_START_MSG_ID: return cmnos_msg_fn_call(tx_send_mu_edca_start_msg_hdlr);
    case TX_SEND_MU_EDCA_STOP_MSG_ID: return cmnos_msg_fn_call(tx_send_mu_edca_stop_msg_hdlr);
    case TX_SEND_TAC_COMPL_MSG_ID: return cmnos_msg_fn_call(tx_send_tac_compl_msg_hdlr);
    case TX_SEND_PAUSE_RINGS_MSG_ID: return cmnos_msg_fn_call(tx_send_pause_rings_msg);
    case TX_SEND_TID_FLUSH_MSG_ID:
        /* "WLAN TAC0": the flush of a TID's hardware queues */
        return cmnos_msg_fn_call(tx_send_tid_flush_msg_hdlr);
    case WAL_MLO_LOR_MSG_ID:
        /* "WLAN TAC0": the clear of a TID's link ownership */
        return cmnos_msg_fn_call(wal_mlo_link_ownership_msg_handler);

    case WAL_PRI_MIG_TXDE_MSG_ID:
    case WAL_PRI_MIG_RT_MSG_ID:
        /* the primary UMAC migration's steps on "WLAN_TX_DE" and "WLAN RT0" */
        return cmnos_msg_fn_call(wal_pri_umac_mig_msg_hdlr);
    case WAL_ML_ANCHOR_SYNC_MSG_ID:
        /* the anchor-link migration's rendezvous ("WLAN BE" registers it
         * for every thread) */
        return cmnos_msg_fn_call(wal_ml_peer_anchor_sync_hdlr);
    case WAL_PRI_MIG_ABORT_MSG_ID: return cmnos_msg_fn_call(wal_pri_umac_mig_abort_msg_hdlr);
    case WAL_PRI_MIG_HOST_RESP_MSG_ID:
        /* a data message: the host's answer to the migration indication */
        return cmnos_msg_fn_data(wal_rx_primary_peer_migrate_msg_hdlr);

    case WAL_ENQ_RELAY_MSG_ID:
        /* a TID-31 request moved to "WLAN_TX_DE" */
        return cmnos_msg_fn_data(tx_q_enque_relay_hdlr);
    case WAL_BA_RX_SETUP_MSG_ID:
        /* a data message: a block-ack receive window set-up */
        return cmnos_msg_fn_data(wal_ba_rx_setup_msg);
    /* "WLAN RT0": the cold calibration's preparation and its run */
    case PLAT_MSG_COLD_CAL_INIT: return cmnos_msg_fn_call(wal_cold_cal_init_msg);
    case PLAT_MSG_COLD_CAL_PHY: return cmnos_msg_fn_call(wal_cold_cal_msg);
    case PLAT_BRELDIAG_MSG_ID:
        /* the host's register or memory access, run on this thread */
        return cmnos_msg_fn_call(plat_breldiag_msg_handler);
    case WAL_PHY_CALL_MSG_ID: return cmnos_msg_fn_call(wal_phy_call_msg);
    default: return cmnos_msg_fn_call(wal_thread_msg_idle);
    }
}

/* "WLAN_TX_DE" sets up the soc's MEC ageing timer as it starts. */
/* ---- the run-time thread table ---------------------------------------------------- */

static uint32_t g_rt_rows[WAL_RT_THREAD_ROWS][WAL_RT_THREAD_ROW_WORDS];

void wal_rt_thread_rows_reset(void)
{
    for (uint32_t r = 0; r < WAL_RT_THREAD_ROWS; r++) {
        for (uint32_t &w : g_rt_rows[r])
            w = 0;
        g_rt_rows[r][0] = r;
    }
}

static const bool g_rt_rows_laid = [] {
    wal_rt_thread_rows_reset();
    return true;
}();

uint32_t wal_rt_thread_row_id(uint32_t row)
{
    return row < WAL_RT_THREAD_ROWS ? g_rt_rows[row][0] : WAL_RT_THREAD_NONE;
}

void wal_rt_thread_row_set(uint32_t row, uint32_t thread_id)
{
    if (row < WAL_RT_THREAD_ROWS)
        g_rt_rows[row][0] = thread_id;
}

uint32_t wal_thread_post_wait(uint32_t thread_id, uint32_t msg_id, uint64_t p1, uint32_t p2, uint32_t p3,
                              kora_sem_t *done, uint32_t wait_us)
{
    cmnos_thread_blk *t = thread_id != WAL_RT_THREAD_NONE ? cmnos_thread_get_by_id(thread_id) : nullptr;
    if (t == nullptr || done == nullptr || cmnos_thread_msg_send(t, msg_id, 0, p1, p2, p3) == 0) {
        cmnos_error_trace_record();
        return 0;
    }
    if (kora_sem_down_timeout(done, kora_us_to_ticks(wait_us)) != KORA_EOK) {
        cmnos_error_trace_record();
        return 0;
    }
    return 1;
}

uint32_t wal_phy_thread_call(wal_phy_call_fn fn, void *arg, uint32_t fail)
{
    if (fn == nullptr)
        return fail;
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_RT0 || cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0) == nullptr)
        return fn(arg);
    (void)kora_mutex_lock(&g_phy_call_lock);
    g_phy_call.fn = fn;
    g_phy_call.arg = arg;
    g_phy_call.result = fail;
    const uint32_t answered = wal_thread_post_wait(WLAN_THREAD_ID_RT0,
                                                   WAL_PHY_CALL_MSG_ID,
                                                   (uint64_t)(uintptr_t)&g_phy_call,
                                                   0,
                                                   0,
                                                   &g_phy_call.done,
                                                   WAL_PHY_CALL_WAIT_US);
    /* No answer in time: a call still queued is withdrawn; one already
     * running is waited for, as it reads the caller's argument. */
    if (answered == 0 && __atomic_exchange_n(&g_phy_call.fn, (wal_phy_call_fn) nullptr, __ATOMIC_SEQ_CST) == nullptr)
        (void)kora_sem_down(&g_phy_call.done);
    const uint32_t result = g_phy_call.result;
    (void)kora_mutex_unlock(&g_phy_call_lock);
    return result;
}

void wal_thread_setup_cb(uint32_t thread_id, void *arg)
{
    (void)arg;
    wal_rt_thread_row_set(thread_id, thread_id);
    if (thread_id == WLAN_THREAD_ID_TX_DE)
        wal_ast_mec_timer_setup();
}

/* The argument is the pdev that pdev_intr_attach bound to the row. */
uint32_t wal_mac_intr_dispatch(void *arg)
{
    if (arg != nullptr)
        wal_pdev_intr_dsr((wal_pdev *)arg);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t wal_rt0_park_handler(void *arg) { return cmnos_thread_park_handler(arg); }
